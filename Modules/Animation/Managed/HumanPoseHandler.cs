// A humanoid's pose read from and written to its transforms without an Animator.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            if (avatar == null)
                throw new ArgumentNullException("avatar");
            if (root == null)
                throw new ArgumentNullException("root");
            if (!avatar.isHuman)
                throw new ArgumentException("HumanPoseHandler avatar is invalid or not human.");
            Internal_HumanPoseHandler(avatar, root);
        }

        ~HumanPoseHandler() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_HumanPoseHandler(Avatar avatar, Transform root);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool INTERNAL_CALL_Internal_GetHumanPose(out Vector3 bodyPosition, out Quaternion bodyRotation, float[] muscles);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool INTERNAL_CALL_Internal_SetHumanPose(ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles);

        internal bool Internal_GetHumanPose(ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles)
        {
            return INTERNAL_CALL_Internal_GetHumanPose(out bodyPosition, out bodyRotation, muscles);
        }

        internal bool Internal_SetHumanPose(ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles)
        {
            return INTERNAL_CALL_Internal_SetHumanPose(ref bodyPosition, ref bodyRotation, muscles);
        }

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!Internal_GetHumanPose(ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles))
                Debug.LogWarning("HumanPoseHandler is not initialized properly");
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!Internal_SetHumanPose(ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles))
                Debug.LogWarning("HumanPoseHandler is not initialized properly");
        }
    }
}
