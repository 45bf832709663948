// A reflection probe component as scripts meet it: named by the closest-probes query of a renderer
// together with its blend weight.
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ReflectionProbe : Behaviour
    {
    }
}

namespace KavriEngine.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}
