// Classes whose data is a native value that the object owns: the pointer is the first field, the
// constructor creates the value and the finalizer frees it. A constructor whose native half is
// missing leaves the pointer zero, which the engine treats as no value.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve()
        {
            m_Ptr = Internal_Create();
        }

        ~AnimationCurve()
        {
            if (m_Ptr != IntPtr.Zero)
                Internal_Destroy(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Internal_Create();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Destroy(IntPtr ptr);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient()
        {
            m_Ptr = Init();
        }

        ~Gradient()
        {
            if (m_Ptr != IntPtr.Zero)
                Cleanup(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Cleanup(IntPtr ptr);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        internal IntPtr m_Ptr;

        public RectOffset()
        {
            m_Ptr = InternalCreate();
        }

        ~RectOffset()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalDestroy(IntPtr ptr);
    }
}
