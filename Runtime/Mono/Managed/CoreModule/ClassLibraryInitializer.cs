// Runs once after the class library is loaded, before any script code.
using System;
using System.Globalization;
using System.Threading;

namespace KavriEngine
{
    internal static class ClassLibraryInitializer
    {
        static bool s_Initialized;

        // Scripts format and parse numbers the same way on every machine: the main thread and
        // every thread the class library starts later use the invariant culture.
        static void Init()
        {
            if (s_Initialized)
                return;
            s_Initialized = true;
            CultureInfo.DefaultThreadCurrentCulture = CultureInfo.InvariantCulture;
            Thread.CurrentThread.CurrentCulture = CultureInfo.InvariantCulture;
        }

        internal static bool IsInitialized { get { return s_Initialized; } }
    }
}
