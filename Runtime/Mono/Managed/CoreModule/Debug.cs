// Script log messages into the engine's log.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class Debug
    {
        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, ToText(message), null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, ToText(message), context);
        }

        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), null);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, ToText(message), null);
        }

        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, ToText(message), context);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, ToText(message), null);
        }

        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, ToText(message), context);
        }

        static string ToText(object message)
        {
            return message != null ? message.ToString() : "Null";
        }
    }

    internal sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
    }
}
