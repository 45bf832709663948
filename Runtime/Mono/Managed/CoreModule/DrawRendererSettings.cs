// What a scriptable pipeline's DrawRenderers call asks for: the sort camera and order, up to 16
// shader pass names, the per-object data, batching and an override material, in the engine's
// record layout (292 bytes).
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Experimental.Rendering
{
    [Flags]
    public enum SortFlags
    {
        None = 0,
        SortingLayer = 1,
        RenderQueue = 2,
        BackToFront = 4,
        QuantizedFrontToBack = 8,
        OptimizeStateChanges = 16,
        CanvasOrder = 32,
    }

    [Flags]
    public enum RendererConfiguration
    {
        None = 0,
        PerObjectLightProbe = 1,
        PerObjectReflectionProbes = 2,
        PerObjectLightProbeProxyVolume = 4,
        PerObjectLightmaps = 8,
        ProvideLightIndices = 16,
        PerObjectMotionVectors = 32,
        ProvideEightLightIndices = 64,
    }

    [Flags]
    public enum DrawRendererFlags
    {
        None = 0,
        EnableDynamicBatching = 1,
        EnableInstancing = 2,
    }

    // A "LIGHTMODE" value as the engine's shader tag id.
    public struct ShaderPassName
    {
        int m_NameIndex;

        public ShaderPassName(string name) { m_NameIndex = Init(name); }
        internal int nameIndex { get { return m_NameIndex; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Init(string name);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSortSettings
    {
        public Matrix4x4 worldToCameraMatrix;
        public Vector3 cameraPosition;
        public SortFlags flags;
        int m_SortOrthographic;
        public Matrix4x4 previousVPMatrix;
        public Matrix4x4 nonJitteredVPMatrix;

        public bool sortOrthographic
        {
            get { return m_SortOrthographic != 0; }
            set { m_SortOrthographic = value ? 1 : 0; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct DrawRendererSettings
    {
        public const int maxShaderPasses = 16;

        public DrawRendererSortSettings sorting;
        fixed int m_ShaderPassNames[16];
        public RendererConfiguration rendererConfiguration;
        public DrawRendererFlags flags;
        int m_OverrideMaterialInstanceId;
        int m_OverrideMaterialPassIndex;

        // The camera's sort values, the name in slot 0 and every other slot empty.
        public DrawRendererSettings(Camera camera, ShaderPassName shaderPassName)
        {
            rendererConfiguration = RendererConfiguration.None;
            flags = DrawRendererFlags.EnableInstancing;
            m_OverrideMaterialInstanceId = 0;
            m_OverrideMaterialPassIndex = 0;
            fixed (int* names = m_ShaderPassNames)
            {
                for (int i = 0; i < maxShaderPasses; ++i)
                    names[i] = -1;
                names[0] = shaderPassName.nameIndex;
            }
            InitializeSortSettings(camera, out sorting);
        }

        public void SetShaderPassName(int index, ShaderPassName shaderPassName)
        {
            if (index < 0 || index >= maxShaderPasses)
                throw new ArgumentOutOfRangeException("index", "Index should range from 0 to DrawRendererSettings.maxShaderPasses - 1");
            fixed (int* names = m_ShaderPassNames)
                names[index] = shaderPassName.nameIndex;
        }

        public void SetOverrideMaterial(Material material, int materialPassIndex)
        {
            m_OverrideMaterialInstanceId = material != null ? material.GetInstanceID() : 0;
            m_OverrideMaterialPassIndex = materialPassIndex;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitializeSortSettings(Camera camera, out DrawRendererSortSettings sortSettings);
    }
}
