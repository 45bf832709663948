// What a scriptable pipeline's cull hands to scripts: the visible lights and reflection probes in
// the engine's own record layouts, and the calls on the native cull behind a CullResults value.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Experimental.Rendering
{
    [Flags]
    public enum VisibleLightFlags
    {
        None = 0,
        IntersectsNearPlane = 1,
        IntersectsFarPlane = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleLight
    {
        public int lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        internal int instanceId;
        public VisibleLightFlags flags;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 boxOffset;
        public float blendDistance;
        public int importance;
        public int boxProjection;
        internal int instanceId;
        internal int textureId;
    }

    // The lists are filled by the cull; the handle words name the native cull, which the render
    // context owns and destroys.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullResults
    {
        public List<VisibleLight> visibleLights;
        public List<VisibleLight> visibleOffscreenVertexLights;
        public List<VisibleReflectionProbe> visibleReflectionProbes;
        internal IntPtr cullResults;
        internal IntPtr cullResultsHandle;

        public int GetLightIndicesCount()
        {
            return GetLightIndicesCount(cullResults);
        }

        public int[] GetLightIndexMap()
        {
            return GetLightIndexMap(cullResults);
        }

        public void SetLightIndexMap(int[] mapping)
        {
            SetLightIndexMap(cullResults, mapping);
        }

        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds)
        {
            return GetShadowCasterBounds(cullResults, lightIndex, out outBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLightIndicesCount(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] GetLightIndexMap(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLightIndexMap(IntPtr cullResults, int[] mapping);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetShadowCasterBounds(IntPtr cullResults, int lightIndex, out Bounds outBounds);
    }
}
