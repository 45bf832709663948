// A humanoid's pose read from and written onto its transforms without an Animator.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    // The body's place and turn and the 95 muscle values: the body's 55, then each hand's 20.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;
    }

    // Owns a native handler for one humanoid avatar and the root of the hierarchy it poses; Dispose
    // frees it. An avatar that is no usable humanoid gives a handler whose pose calls change nothing.
    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public const int MuscleCount = 95;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            m_Ptr = IntPtr.Zero;
            // A destroyed avatar or root compares equal to null and never reaches the engine.
            if (avatar == null)
                throw new ArgumentNullException("avatar");
            if (root == null)
                throw new ArgumentNullException("root");
            Internal_HumanPoseHandler(avatar, root);
        }

        // Frees the native handler and clears m_Ptr; a second call does nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        // Fills the pose from the transforms; a pose without muscles gets an array of MuscleCount.
        // An array shorter than that is left as it is, and so is the rest of the pose.
        public void GetHumanPose(ref HumanPose humanPose)
        {
            if (humanPose.muscles == null)
                humanPose.muscles = new float[MuscleCount];
            Vector3 position = humanPose.bodyPosition;
            Quaternion rotation = humanPose.bodyRotation;
            if (INTERNAL_CALL_Internal_GetHumanPose(this, out position, out rotation, humanPose.muscles))
            {
                humanPose.bodyPosition = position;
                humanPose.bodyRotation = rotation;
            }
        }

        // Writes the pose onto the transforms; a pose of fewer than MuscleCount muscles writes nothing.
        public void SetHumanPose(ref HumanPose humanPose)
        {
            INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_HumanPoseHandler(Avatar avatar, Transform root);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_GetHumanPose(HumanPoseHandler self, out Vector3 bodyPosition, out Quaternion bodyRotation, float[] muscles);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_SetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles);
    }
}
