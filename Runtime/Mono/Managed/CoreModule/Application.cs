// The application's run state (quit requests) and the events the engine raises: log messages, low
// memory, before rendering.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    public class Application
    {
        public delegate void LogHandler(string message, string stackTrace, LogType type);

        static LogHandler s_OnMainThread;
        static LogHandler s_OnAnyThread;
        static Action s_MemoryLow;
        static Action s_BeforeRender;
        static readonly object s_Gate = new object();

        // Asks the player to quit at the end of this frame; the scripts' OnApplicationQuit may
        // still cancel it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Withdraws the quit request (from OnApplicationQuit, the request being answered).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        // Messages logged on the main thread.
        public static event LogHandler logReceived
        {
            add { s_OnMainThread += value; }
            remove { s_OnMainThread -= value; }
        }

        // Messages logged on any thread; the handlers run on the logging thread.
        public static event LogHandler logReceivedOnAnyThread
        {
            add { lock (s_Gate) s_OnAnyThread += value; }
            remove { lock (s_Gate) s_OnAnyThread -= value; }
        }

        public static event Action memoryLow
        {
            add { s_MemoryLow += value; }
            remove { s_MemoryLow -= value; }
        }

        public static event Action beforeRender
        {
            add { s_BeforeRender += value; }
            remove { s_BeforeRender -= value; }
        }

#if !KAVRI_CORE_MODULE_WITHOUT_LOG_CALLBACK
        // Left out of the test variant that checks the core class table's one report per missing entry.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogHandler mainThread = s_OnMainThread;
                if (mainThread != null)
                    mainThread(logString, stackTrace, type);
            }
            LogHandler anyThread = s_OnAnyThread;
            if (anyThread != null)
                anyThread(logString, stackTrace, type);
        }
#endif

        static void CallLowMemory()
        {
            Action handler = s_MemoryLow;
            if (handler != null)
                handler();
        }

        static void InvokeOnBeforeRender()
        {
            Action handler = s_BeforeRender;
            if (handler != null)
                handler();
        }
    }
}
