// A GUI container's record of its control ids, for containers that managed code drives.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal class ObjectGUIState : IDisposable
    {
        internal IntPtr m_Ptr;

        public ObjectGUIState() { m_Ptr = Internal_Create(); }
        ~ObjectGUIState() { Dispose(); }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
                Internal_Destroy(m_Ptr);
            m_Ptr = IntPtr.Zero;
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Internal_Create();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr ptr);
    }
}
