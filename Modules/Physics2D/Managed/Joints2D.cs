// The 2D joint components as scripts see them, with their value records in the native layouts.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;

        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;

        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    public enum JointLimitState2D
    {
        Inactive = 0,
        LowerLimit = 1,
        UpperLimit = 2,
        EqualLimits = 3,
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Joint2D : Behaviour
    {
        public extern Rigidbody2D attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Rigidbody2D connectedBody { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enableCollision { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float breakForce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float breakTorque { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float reactionTorque { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector2 reactionForce { get { Vector2 value; get_reactionForce_Injected(out value); return value; } }

        public Vector2 GetReactionForce(float timeStep)
        {
            Vector2 value;
            GetReactionForce_Injected(timeStep, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetReactionTorque(float timeStep);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_reactionForce_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetReactionForce_Injected(float timeStep, out Vector2 value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AnchoredJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; get_anchor_Injected(out value); return value; }
            set { set_anchor_Injected(ref value); }
        }

        public Vector2 connectedAnchor
        {
            get { Vector2 value; get_connectedAnchor_Injected(out value); return value; }
            set { set_connectedAnchor_Injected(ref value); }
        }

        public extern bool autoConfigureConnectedAnchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_anchor_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_anchor_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_connectedAnchor_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_connectedAnchor_Injected(ref Vector2 value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class HingeJoint2D : AnchoredJoint2D
    {
        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useLimits { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public JointMotor2D motor
        {
            get { JointMotor2D value; get_motor_Injected(out value); return value; }
            set { set_motor_Injected(ref value); }
        }

        public JointAngleLimits2D limits
        {
            get { JointAngleLimits2D value; get_limits_Injected(out value); return value; }
            set { set_limits_Injected(ref value); }
        }

        public extern JointLimitState2D limitState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float referenceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorTorque(float timeStep);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_motor_Injected(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_motor_Injected(ref JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_limits_Injected(out JointAngleLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_limits_Injected(ref JointAngleLimits2D value);
    }
}
