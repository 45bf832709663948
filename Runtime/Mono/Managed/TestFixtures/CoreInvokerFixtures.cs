// Engine events whose handlers throw, for the core invokers' exception channel.
using System;
using System.Runtime.CompilerServices;
using KavriEngine;
using KavriEngine.D2U;

namespace KavriTest.Invokers
{
    public static class ThrowingHandlers
    {
        static void LowMemory() { throw new InvalidOperationException("memoryLow handler threw"); }
        static void AtlasNeeded(string tag, Action<SpriteAtlas> register) { throw new InvalidOperationException("atlasNeeded handler threw for " + tag); }
        static void BeforeRender() { TestLog.Add("beforeRender"); }

        // An engine warning reported from inside a script's call: its script stack trace names the
        // script's method.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void NativeWarning();
        public static void WarnFromScript() { NativeWarning(); }

        // The native stack captured inside an internal call that this method makes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CaptureNativeFrames();
        public static void CaptureFromScript() { CaptureNativeFrames(); }

        public static void Install()
        {
            Application.memoryLow += LowMemory;
            SpriteAtlasManager.atlasRequested += AtlasNeeded;
            Application.beforeRender += BeforeRender;
        }

        public static void Remove()
        {
            Application.memoryLow -= LowMemory;
            SpriteAtlasManager.atlasRequested -= AtlasNeeded;
            Application.beforeRender -= BeforeRender;
        }
    }
}
