// What a coroutine may yield. The engine reads the first field of each directly, right after the
// object header, so the layouts are sequential and YieldInstruction itself has no fields.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        Coroutine() {}

        // The engine keeps the native record alive while this object refers to it.
        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
        Action<AsyncOperation> m_OnFinished;

        public event Action<AsyncOperation> finished
        {
            add { m_OnFinished += value; }
            remove { m_OnFinished -= value; }
        }

        // Called by the engine when the operation finishes: the handlers run once.
        internal void InvokeCompletionEvent()
        {
            Action<AsyncOperation> handlers = m_OnFinished;
            m_OnFinished = null;
            if (handlers != null)
                handlers(this);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class ResourceRequest : AsyncOperation
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleCreateRequest : AsyncOperation
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleRequest : AsyncOperation
    {
    }
}
