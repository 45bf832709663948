// Shader variant collections as scripts see them: per shader, the pass types and keyword sets to
// prepare before they are first drawn, and their warm-up; Shader.WarmupAllShaders prepares every
// variant of every loaded shader.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine.Rendering;

namespace KavriEngine.Rendering
{
    // The pass types a variant is prepared for, by the light mode of the pass.
    public enum PassType
    {
        Normal = 0,
        Vertex = 1,
        VertexLM = 2,
        [Obsolete("VertexLMRGBM PassType is obsolete. Please use VertexLM PassType together with DecodeLightmap shader function.")]
        VertexLMRGBM = 3,
        ForwardBase = 4,
        ForwardAdd = 5,
        LightPrePassBase = 6,
        LightPrePassFinal = 7,
        ShadowCaster = 8,
        Deferred = 10,
        Meta = 11,
        MotionVectors = 12,
    }
}

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ShaderVariantCollection : Object
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            private static extern void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(ShaderVariantCollection self);

        public extern int shaderCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int variantCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWarmedUp { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WarmUp();

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool AddInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool RemoveInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool ContainsInternal(Shader shader, PassType passType, string[] keywords);
    }
}
