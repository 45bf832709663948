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

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;

        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;

        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SliderJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useLimits { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public JointMotor2D motor
        {
            get { JointMotor2D value; get_motor_Injected(out value); return value; }
            set { set_motor_Injected(ref value); }
        }

        public JointTranslationLimits2D limits
        {
            get { JointTranslationLimits2D value; get_limits_Injected(out value); return value; }
            set { set_limits_Injected(ref value); }
        }

        public extern JointLimitState2D limitState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float referenceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointTranslation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The slide speed times the degree factor (57.29578), as existing scripts read it.
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorForce(float timeStep);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_motor_Injected(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_motor_Injected(ref JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_limits_Injected(out JointTranslationLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_limits_Injected(ref JointTranslationLimits2D value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WheelJoint2D : AnchoredJoint2D
    {
        public JointSuspension2D suspension
        {
            get { JointSuspension2D value; get_suspension_Injected(out value); return value; }
            set { set_suspension_Injected(ref value); }
        }

        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public JointMotor2D motor
        {
            get { JointMotor2D value; get_motor_Injected(out value); return value; }
            set { set_motor_Injected(ref value); }
        }

        public extern float jointTranslation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointLinearSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorTorque(float timeStep);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_suspension_Injected(out JointSuspension2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_suspension_Injected(ref JointSuspension2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_motor_Injected(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_motor_Injected(ref JointMotor2D value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DistanceJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float distance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool maxDistanceOnly { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SpringJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float distance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dampingRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class FixedJoint2D : AnchoredJoint2D
    {
        public extern float dampingRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float referenceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class FrictionJoint2D : AnchoredJoint2D
    {
        public extern float maxForce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxTorque { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RelativeJoint2D : Joint2D
    {
        public extern float maxForce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxTorque { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float correctionScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoConfigureOffset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularOffset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 linearOffset
        {
            get { Vector2 value; get_linearOffset_Injected(out value); return value; }
            set { set_linearOffset_Injected(ref value); }
        }

        public Vector2 target
        {
            get { Vector2 value; get_target_Injected(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_linearOffset_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_linearOffset_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_target_Injected(out Vector2 value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TargetJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; get_anchor_Injected(out value); return value; }
            set { set_anchor_Injected(ref value); }
        }

        public Vector2 target
        {
            get { Vector2 value; get_target_Injected(out value); return value; }
            set { set_target_Injected(ref value); }
        }

        public extern bool autoConfigureTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxForce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dampingRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_anchor_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_anchor_Injected(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_target_Injected(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_target_Injected(ref Vector2 value);
    }
}
