// Scripts of the lighting runtime tests: a light probe proxy volume's settings as a game script
// reads and writes them, and a renderer's closest reflection probes gathered into a list.
using System.Collections.Generic;
using KavriEngine;
using KavriEngine.Rendering;

namespace KavriTest.Lighting
{
    public static class LightingScripting
    {
        static string Catch(System.Action action)
        {
            try { action(); return "ok"; }
            catch (System.Exception e) { return e.GetType().Name; }
        }

        static string Show(Vector3 v) { return v.x + "," + v.y + "," + v.z; }

        public static void ReadVolume(LightProbeProxyVolume volume)
        {
            TestLog.Add("modes " + volume.boundingBoxMode + " " + volume.resolutionMode + " " + volume.probePositionMode + " " + volume.refreshMode);
            TestLog.Add("grid " + volume.gridResolutionX + " " + volume.gridResolutionY + " " + volume.gridResolutionZ + " density " + volume.probeDensity);
            TestLog.Add("custom " + Show(volume.sizeCustom) + " at " + Show(volume.originCustom));
            Bounds b = volume.boundsGlobal;
            TestLog.Add("bounds " + Show(b.center) + " / " + Show(b.extents));
        }

        // Every setter given the value the volume already holds.
        public static void SetSame(LightProbeProxyVolume volume)
        {
            volume.boundingBoxMode = volume.boundingBoxMode;
            volume.resolutionMode = volume.resolutionMode;
            volume.probePositionMode = volume.probePositionMode;
            volume.refreshMode = volume.refreshMode;
            volume.probeDensity = volume.probeDensity;
            volume.gridResolutionX = volume.gridResolutionX;
            volume.gridResolutionY = volume.gridResolutionY;
            volume.gridResolutionZ = volume.gridResolutionZ;
            volume.sizeCustom = volume.sizeCustom;
            volume.originCustom = volume.originCustom;
        }

        // One setter by its index, with a value the defaults do not hold.
        public static void SetOne(LightProbeProxyVolume volume, int which)
        {
            Vector3 v;
            v.x = 3; v.y = 4; v.z = 5;
            switch (which)
            {
                case 0: volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom; break;
                case 1: volume.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom; break;
                case 2: volume.probePositionMode = LightProbeProxyVolume.ProbePositionMode.CellCenter; break;
                case 3: volume.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting; break;
                case 4: volume.probeDensity = 5.0f; break;
                case 5: volume.gridResolutionX = 100; break;
                case 6: volume.gridResolutionY = 0; break;
                case 7: volume.gridResolutionZ = 7; break;
                case 8: volume.sizeCustom = v; break;
                case 9: volume.originCustom = v; break;
                case 10: volume.Update(); break;
                case 11: volume.probeDensity = float.NaN; break;
            }
        }

        public static void VolumeErrors()
        {
            LightProbeProxyVolume unbound = (LightProbeProxyVolume)System.Activator.CreateInstance(typeof(LightProbeProxyVolume), true);
            TestLog.Add("unbound: " + Catch(() => unbound.refreshMode = LightProbeProxyVolume.RefreshMode.EveryFrame));
            LightProbeProxyVolume none = null;
            TestLog.Add("null: " + Catch(() => none.Update()));
            TestLog.Add("supported " + LightProbeProxyVolume.isFeatureSupported);
        }

        static string ShowProbes(List<ReflectionProbeBlendInfo> list)
        {
            string text = list.Count.ToString();
            foreach (ReflectionProbeBlendInfo info in list)
                text += " " + (info.probe == null ? "null" : info.probe.name) + ":" + info.weight;
            return text;
        }

        // The list is handed in with room for eight: its array is kept; a short one is replaced.
        public static void ClosestProbes(Renderer renderer)
        {
            List<ReflectionProbeBlendInfo> roomy = new List<ReflectionProbeBlendInfo>(8);
            renderer.GetClosestReflectionProbes(roomy);
            TestLog.Add("roomy " + ShowProbes(roomy) + " capacity " + roomy.Capacity);
            List<ReflectionProbeBlendInfo> tight = new List<ReflectionProbeBlendInfo>(1);
            ReflectionProbeBlendInfo stale;
            stale.probe = null; stale.weight = 9;
            tight.Add(stale);
            renderer.GetClosestReflectionProbes(tight);
            TestLog.Add("tight " + ShowProbes(tight) + " grew " + (tight.Capacity >= tight.Count));
            TestLog.Add("null list: " + Catch(() => renderer.GetClosestReflectionProbes(null)));
        }

        public static void ClosestProbesCount(Renderer renderer)
        {
            List<ReflectionProbeBlendInfo> list = new List<ReflectionProbeBlendInfo>();
            ReflectionProbeBlendInfo stale;
            stale.probe = null; stale.weight = 9;
            list.Add(stale);
            renderer.GetClosestReflectionProbes(list);
            TestLog.Add("count " + ShowProbes(list));
        }
    }
}
