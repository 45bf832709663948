// What a scriptable pipeline's DrawRenderers call asks for: the sort camera and order, up to 16
// shader pass names, the per-object data, batching and an override material (292 bytes); the
// queue range and layer filter (12 bytes); and render state blocks (108 bytes) by render type. All
// in the engine's record layouts.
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

    // The renderers a cull found visible: the native cull itself.
    public struct FilterResults
    {
        IntPtr m_CullResults;

        internal FilterResults(IntPtr cullResults) { m_CullResults = cullResults; }
    }

    // One DrawShadows request, in the engine's record layout: the cull, the visible light and the split.
    [StructLayout(LayoutKind.Sequential)]
    public struct DrawShadowsSettings
    {
        IntPtr m_CullResults;
        public int lightIndex;
        public ShadowSplitData splitData;

        public DrawShadowsSettings(CullResults cullResults, int lightIndex)
        {
            m_CullResults = cullResults.cullResults;
            this.lightIndex = lightIndex;
            splitData = new ShadowSplitData();
            splitData.cullingSphere = new Vector4 { x = 0, y = 0, z = 0, w = float.NegativeInfinity };
        }

        public CullResults cullResults { set { m_CullResults = value.cullResults; } }
    }

    // Both queue bounds inclusive.
    [StructLayout(LayoutKind.Sequential)]
    public struct FilterSettings
    {
        public int renderQueueMin;
        public int renderQueueMax;
        public int layerMask;

        public FilterSettings(int renderQueueMin, int renderQueueMax, int layerMask)
        {
            this.renderQueueMin = renderQueueMin;
            this.renderQueueMax = renderQueueMax;
            this.layerMask = layerMask;
        }
    }

    [Flags]
    public enum RenderStateMask
    {
        Nothing = 0,
        Blend = 1,
        Raster = 2,
        Depth = 4,
        Stencil = 8,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetBlendState
    {
        public byte writeMask;
        public byte sourceColorBlendMode;
        public byte destinationColorBlendMode;
        public byte sourceAlphaBlendMode;
        public byte destinationAlphaBlendMode;
        public byte colorBlendOperation;
        public byte alphaBlendOperation;
        byte m_Padding;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BlendState
    {
        public RenderTargetBlendState blendState0;
        public RenderTargetBlendState blendState1;
        public RenderTargetBlendState blendState2;
        public RenderTargetBlendState blendState3;
        public RenderTargetBlendState blendState4;
        public RenderTargetBlendState blendState5;
        public RenderTargetBlendState blendState6;
        public RenderTargetBlendState blendState7;
        public byte separateMRTBlendStates;
        public byte alphaToMask;
        short m_Padding;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RasterState
    {
        public int cullingMode;
        public int offsetUnits;
        public float offsetFactor;
        public byte depthClip;
        byte m_Padding0;
        short m_Padding1;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DepthState
    {
        public byte writeEnabled;
        public byte compareFunction;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct StencilState
    {
        public byte enabled;
        public byte readMask;
        public byte writeMask;
        byte m_Padding;
        public byte compareFunctionFront;
        public byte passOperationFront;
        public byte failOperationFront;
        public byte zFailOperationFront;
        public byte compareFunctionBack;
        public byte passOperationBack;
        public byte failOperationBack;
        public byte zFailOperationBack;
    }

    // The states of the parts the mask names replace a drawn pass's.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateBlock
    {
        public BlendState blendState;
        public RasterState rasterState;
        public DepthState depthState;
        public StencilState stencilState;
        public int stencilReference;
        public RenderStateMask mask;

        public RenderStateBlock(RenderStateMask mask)
        {
            blendState = new BlendState();
            rasterState = new RasterState();
            depthState = new DepthState();
            stencilState = new StencilState();
            stencilReference = 0;
            this.mask = mask;
        }
    }

    // A block for the shaders whose "RenderType" tag has the value; the empty value matches every
    // other shader.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateMapEntry
    {
        int m_RenderTypeKey;
        public RenderStateBlock stateBlock;

        public RenderStateMapEntry(string renderType, RenderStateBlock stateBlock)
        {
            m_RenderTypeKey = string.IsNullOrEmpty(renderType) ? 0 : new ShaderPassName(renderType).nameIndex;
            this.stateBlock = stateBlock;
        }
    }
}
