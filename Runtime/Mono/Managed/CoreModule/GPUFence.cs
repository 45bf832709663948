// GPU fences as scripts see them: a value naming a pooled native fence and the version that fence
// had when it was handed out. The pool moves a fence's version on once the fence has passed and
// again when it recycles the record, so a script holding an old fence sees it passed instead of
// reading another fence's state.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Rendering
{
    public enum SynchronisationStage
    {
        VertexProcessing = 0,
        PixelProcessing = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GPUFence
    {
        internal IntPtr m_Ptr;
        internal int m_Version;

        // A fence for a native pointer (zero on devices without GPU fences).
        internal static GPUFence Wrap(IntPtr fencePtr)
        {
            GPUFence fence = new GPUFence();
            fence.m_Ptr = fencePtr;
            if (fencePtr != IntPtr.Zero)
                fence.m_Version = GetVersionNumber(ref fence, fencePtr);
            return fence;
        }

        // True while the native fence is still the one this value was given.
        internal bool IsPending
        {
            get { return m_Ptr != IntPtr.Zero && GetVersionNumber(ref this, m_Ptr) == m_Version; }
        }

        // True on devices without GPU fences; false for a fence never created on one with them.
        public bool passed
        {
            get
            {
                if (m_Ptr != IntPtr.Zero && !IsPending)
                    return true;
                return HasFencePassed_Internal(ref this, m_Ptr);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool HasFencePassed_Internal(ref GPUFence self, IntPtr fencePtr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetVersionNumber(ref GPUFence self, IntPtr fencePtr);
    }
}

namespace KavriEngine
{
    public sealed partial class Graphics
    {
        public static KavriEngine.Rendering.GPUFence CreateGPUFence(
            KavriEngine.Rendering.SynchronisationStage stage = KavriEngine.Rendering.SynchronisationStage.PixelProcessing)
        {
            IntPtr fencePtr;
            INTERNAL_CALL_Internal_CreateGPUFence((int)stage, out fencePtr);
            return KavriEngine.Rendering.GPUFence.Wrap(fencePtr);
        }

        // A fence that has moved on is not waited for: its record may name another fence by now.
        public static void WaitOnGPUFence(KavriEngine.Rendering.GPUFence fence,
            KavriEngine.Rendering.SynchronisationStage stage = KavriEngine.Rendering.SynchronisationStage.VertexProcessing)
        {
            if (fence.IsPending)
                WaitOnGPUFence_Internal(fence.m_Ptr, (int)stage);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CreateGPUFence(int stage, out IntPtr fencePtr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void WaitOnGPUFence_Internal(IntPtr fencePtr, int stage);
    }
}
