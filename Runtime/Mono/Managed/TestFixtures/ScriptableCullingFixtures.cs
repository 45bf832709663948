// Scripts of the scriptable cull tests: the record layouts the engine shares with scripts, and the
// CullResults calls on a native cull the test hands in (or none).
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using KavriEngine;
using KavriEngine.Experimental.Rendering;

namespace KavriTest.Graphics
{
    public static class ScriptableCullingScripting
    {
        static void Log(string line)
        {
            TestLog.Add(line);
        }

        public static void Layouts()
        {
            Log("VisibleLight " + Marshal.SizeOf(typeof(VisibleLight)) + " flags at " + Marshal.OffsetOf(typeof(VisibleLight), "flags"));
            Log("VisibleReflectionProbe " + Marshal.SizeOf(typeof(VisibleReflectionProbe)) + " textureId at "
                + Marshal.OffsetOf(typeof(VisibleReflectionProbe), "textureId"));
        }

        static CullResults WithHandle(IntPtr handle)
        {
            object boxed = new CullResults();
            typeof(CullResults).GetField("cullResults", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, handle);
            return (CullResults)boxed;
        }

        static string Show(int[] values)
        {
            if (values == null)
                return "null";
            return values.Length == 0 ? "empty" : string.Join(",", Array.ConvertAll(values, v => v.ToString()));
        }

        public static void Calls(IntPtr handle)
        {
            CullResults results = WithHandle(handle);
            Log("count " + results.GetLightIndicesCount());
            Log("map " + Show(results.GetLightIndexMap()));
            Bounds bounds;
            for (int light = 0; light < 3; ++light)
            {
                bool found = results.GetShadowCasterBounds(light, out bounds);
                Log("light " + light + " " + found + " " + bounds.center.x + " " + bounds.center.y + " " + bounds.extents.x);
            }
            results.SetLightIndexMap(new int[] { 1 });
            Log("renumbered " + Show(results.GetLightIndexMap()) + " count " + results.GetLightIndicesCount());
            results.SetLightIndexMap(null);
            Log("dropped " + Show(results.GetLightIndexMap()) + " count " + results.GetLightIndicesCount());
        }
    }
}
