// The renderer base as scripts see it: its materials (material and materials give the renderer's
// own copies, made on first use; the shared forms the assets themselves), the static lightmap
// scale and offset, its world bounds and the reflection probes that reach it.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Renderer : Component
    {
        // Renderers of modules (the sprite mask) derive from it too.
        protected internal Renderer() {}

        public Material material
        {
            get { return GetMaterial(); }
            set { SetMaterial(value); }
        }
        public Material sharedMaterial
        {
            get { return GetSharedMaterial(); }
            set { SetMaterial(value); }
        }
        public Material[] materials
        {
            get { return GetMaterialArray(); }
            set { SetMaterialArrayImpl(value); }
        }
        public Material[] sharedMaterials
        {
            get { return GetSharedMaterialArray(); }
            set { SetMaterialArrayImpl(value); }
        }
        // Statically batched renderers keep the value without showing it (the engine warns).
        public Vector4 lightmapScaleOffset
        {
            set { SetStaticLightmapST_Injected(ref value); }
        }
        public Bounds bounds
        {
            get { Bounds b; get_bounds_Injected(out b); return b; }
        }

        // The probes by the renderer's reflection probe usage, bounds and anchor, best first, with
        // their blend weights; the list's array is kept when it is long enough.
        public void GetClosestReflectionProbes(List<KavriEngine.Rendering.ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetClosestReflectionProbesInternal(object result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Material GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Material GetSharedMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetMaterial(Material m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Material[] GetMaterialArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Material[] GetSharedMaterialArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetMaterialArrayImpl(Material[] m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetStaticLightmapST_Injected(ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void get_bounds_Injected(out Bounds ret);
    }
}
