// Scripts of the scriptable cull tests: the record layouts the engine shares with scripts, and the
// CullResults calls on a native cull the test hands in (or none).
using System;
using System.Collections.Generic;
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

        public static unsafe void Layouts()
        {
            Log("ScriptableCullingParameters " + sizeof(ScriptableCullingParameters) + " stereo separation at "
                + Marshal.OffsetOf(typeof(ScriptableCullingParameters), "m_StereoSeparation"));
            Log("ShadowSplitData " + sizeof(ShadowSplitData) + " sphere at " + Marshal.OffsetOf(typeof(ShadowSplitData), "cullingSphere"));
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

        // A camera's parameters culled twice into one context, then refused: no planes, no context.
        public static void CullCamera(Camera camera, ScriptableRenderContext context)
        {
            ScriptableCullingParameters parameters;
            bool filled = CullResults.GetCullingParameters(camera, out parameters);
            Log("parameters " + filled + " planes " + parameters.cullingPlaneCount + " flags " + (int)parameters.cullingFlags
                + " shadow distance " + parameters.shadowDistance);
            // The script's own far plane and layer 3 distance reach the cull.
            Plane far = parameters.GetCullingPlane(5);
            parameters.SetCullingPlane(5, new Plane(far.normal, far.distance - 500));
            parameters.SetLayerCullDistance(3, 42);
            Log("far " + (parameters.GetCullingPlane(5).distance - far.distance) + " layer 3 " + parameters.GetLayerCullDistance(3));
            CullResults results = new CullResults();
            bool culled = CullResults.Cull(ref parameters, context, ref results);
            Log("cull " + culled + " lights " + results.visibleLights.Count + " offscreen " + results.visibleOffscreenVertexLights.Count
                + " probes " + results.visibleReflectionProbes.Count);
            VisibleLight light = results.visibleLights[0];
            Log("light type " + light.lightType + " range " + light.range + " indices " + results.GetLightIndicesCount());
            List<VisibleLight> first = results.visibleLights;
            culled = CullResults.Cull(ref parameters, context, ref results);
            Log("again " + culled + " same list " + ReferenceEquals(first, results.visibleLights) + " lights " + results.visibleLights.Count);

            CullResults failed = new CullResults();
            Log("no context " + CullResults.Cull(ref parameters, new ScriptableRenderContext(), ref failed));
            parameters.cullingPlaneCount = 0;
            Log("no planes " + CullResults.Cull(ref parameters, context, ref failed) + " lights " + failed.visibleLights.Count);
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
            Matrix4x4 view, projection;
            ShadowSplitData split;
            bool spot = results.ComputeSpotShadowMatricesAndCullingPrimitives(5, out view, out projection, out split);
            Log("spot " + spot + " " + view.m00 + " " + projection.m11 + " " + split.cullingPlaneCount + " " + split.cullingSphere.w);
            bool directional = results.ComputeDirectionalShadowMatricesAndCullingPrimitives(5, 0, 1, new Vector3(), 512, 0, out view, out projection,
                out split);
            Log("directional " + directional + " " + view.m00);
            results.SetLightIndexMap(new int[] { 1 });
            Log("renumbered " + Show(results.GetLightIndexMap()) + " count " + results.GetLightIndicesCount());
            results.SetLightIndexMap(null);
            Log("dropped " + Show(results.GetLightIndexMap()) + " count " + results.GetLightIndicesCount());
        }
    }
}
