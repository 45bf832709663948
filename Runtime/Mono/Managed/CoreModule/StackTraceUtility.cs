// Managed stack traces in the engine's log form: "Class:Method(Arguments) (at File:Line)", one
// frame per line, with the frames of this helper and the project folder prefix removed.
using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace KavriEngine
{
    public static class StackTraceUtility
    {
        static string s_ProjectFolder = "";

        // Paths in traces are shown relative to the project folder.
        internal static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            // Skip this frame: the caller wants its own trace.
            return FormatFrames(new StackTrace(1, true));
        }

        internal static string FormatFrames(StackTrace stackTrace)
        {
            StringBuilder text = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type declaring = method.DeclaringType;
                if (declaring == null)
                    continue;
                if (declaring == typeof(StackTraceUtility))
                    continue;
                if (!string.IsNullOrEmpty(declaring.Namespace))
                {
                    text.Append(declaring.Namespace);
                    text.Append('.');
                }
                text.Append(declaring.Name);
                text.Append(':');
                text.Append(method.Name);
                text.Append('(');
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p > 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(')');
                string file = frame.GetFileName();
                if (file != null)
                {
                    text.Append(" (at ");
                    text.Append(StripProjectFolder(file.Replace('\\', '/')));
                    text.Append(':');
                    text.Append(frame.GetFileLineNumber());
                    text.Append(')');
                }
                text.Append('\n');
            }
            return text.ToString();
        }

        static string StripProjectFolder(string path)
        {
            if (s_ProjectFolder.Length > 0 && path.StartsWith(s_ProjectFolder, StringComparison.Ordinal))
                return path.Substring(s_ProjectFolder.Length);
            return path;
        }

        // Drops the engine's own frames (with strip set) and the project folder from a trace.
        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder text = new StringBuilder(oldString.Length);
            foreach (string raw in lines)
            {
                string line = raw.TrimEnd('\r');
                if (line.Length == 0)
                    continue;
                if (stripEngineInternalInformation && IsEngineInternalFrame(line))
                    continue;
                text.Append(s_ProjectFolder.Length > 0 ? line.Replace(s_ProjectFolder, "") : line);
                text.Append('\n');
            }
            return text.ToString();
        }

        static bool IsEngineInternalFrame(string line)
        {
            string trimmed = line.TrimStart();
            return trimmed.StartsWith("KavriEngine.StackTraceUtility", StringComparison.Ordinal)
                || trimmed.StartsWith("KavriEngine.SetupCoroutine", StringComparison.Ordinal)
                || trimmed.StartsWith("System.Reflection.", StringComparison.Ordinal)
                || trimmed.StartsWith("(wrapper ", StringComparison.Ordinal);
        }

        // The message ("Type: text", inner exceptions after) and trace of an exception, for the log.
        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is not an exception");
            StringBuilder trace = new StringBuilder(512);
            message = "";
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                string line = current.GetType().Name;
                if (!string.IsNullOrEmpty(current.Message))
                    line += ": " + current.Message;
                if (current == exception)
                    message = line;
                else
                {
                    trace.Append("Caused by ");
                    trace.Append(line);
                    trace.Append('\n');
                }
                if (current.StackTrace != null)
                {
                    trace.Append(current.StackTrace);
                    trace.Append('\n');
                }
            }
            stackTrace = PostprocessStacktrace(trace.ToString(), true);
        }
    }
}
