// The test programs' window into managed code: lines added here land in the native test's log
// (the internal call is registered by the harness through the module callback list).
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public static class TestLog
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Add(string line);
    }
}
