// Render textures as scripts see them: their description (size, colour format, depth bits, sRGB),
// and custom render textures, which the engine fills from a colour, a texture or a material and
// then updates with a material over update zones, at load, every frame or on request.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    // A surface of a render texture: the texture's instance id and the engine's surface.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        public IntPtr GetNativeRenderBufferPtr() { return m_BufferPtr; }
    }

    // A render texture's description, laid out as the engine's (twelve 32-bit words).
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTextureDescriptor
    {
        private int m_Width;
        private int m_Height;
        private int m_MsaaSamples;
        private int m_VolumeDepth;
        private int m_BindMS;
        private RenderTextureFormat m_ColorFormat;
        private int m_DepthFormat;
        private TextureDimension m_Dimension;
        private int m_ShadowSamplingMode;
        private int m_VRUsage;
        private int m_Flags;
        private int m_Memoryless;

        public RenderTextureDescriptor(int width, int height, RenderTextureFormat colorFormat, int depthBufferBits) : this()
        {
            m_Width = width;
            m_Height = height;
            m_MsaaSamples = 1;
            m_VolumeDepth = 1;
            m_ColorFormat = colorFormat;
            this.depthBufferBits = depthBufferBits;
            m_Dimension = TextureDimension.Tex2D;
            // A descriptor made while a stereo camera is set up asks for its eye textures.
            m_VRUsage = RenderTexture.GetActiveVRUsage();
            // Mip maps are generated automatically unless asked otherwise.
            m_Flags = 2;
        }

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int msaaSamples { get { return m_MsaaSamples; } set { m_MsaaSamples = value; } }
        public int volumeDepth { get { return m_VolumeDepth; } set { m_VolumeDepth = value; } }
        public bool bindMS { get { return m_BindMS != 0; } set { m_BindMS = value ? 1 : 0; } }
        public RenderTextureFormat colorFormat { get { return m_ColorFormat; } set { m_ColorFormat = value; } }
        // 0, 16 or 24 bits (24 with stencil).
        public int depthBufferBits
        {
            get { return m_DepthFormat == 2 ? 24 : (m_DepthFormat == 1 ? 16 : 0); }
            set { m_DepthFormat = value <= 0 ? 0 : (value <= 16 ? 1 : 2); }
        }
        public TextureDimension dimension { get { return m_Dimension; } set { m_Dimension = value; } }
        public int vrUsage { get { return m_VRUsage; } set { m_VRUsage = value; } }
        public int memoryless { get { return m_Memoryless; } set { m_Memoryless = value; } }
        public bool useMipMap { get { return (m_Flags & 1) != 0; } set { SetFlag(1, value); } }
        public bool autoGenerateMips { get { return (m_Flags & 2) != 0; } set { SetFlag(2, value); } }
        public bool sRGB { get { return (m_Flags & 4) != 0; } set { SetFlag(4, value); } }
        public bool enableRandomWrite { get { return (m_Flags & 16) != 0; } set { SetFlag(16, value); } }

        void SetFlag(int bit, bool value) { m_Flags = value ? m_Flags | bit : m_Flags & ~bit; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class RenderTexture : Texture
    {
        protected internal RenderTexture() {}

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
        }
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateRenderTexture(RenderTexture rt);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetWidth(RenderTexture mono, int width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetHeight(RenderTexture mono, int height);

        // The setters are refused, with the engine's message, once the texture has its surfaces.
        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }

        public extern RenderTextureFormat format
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Depth buffer bits: 0, 16 or 24 (24 with stencil).
        public extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool sRGB
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        // Read-write sRGB as the description states it (the constructors' read-write choice).
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_SetSRGBReadWrite(bool sRGB);

        public extern int antiAliasing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern int volumeDepth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern int memorylessMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool bindTextureMS
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool enableRandomWrite
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool useMipMap
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool autoGenerateMips
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool useDynamicScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool isCubemap
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool isVolume
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool isPowerOfTwo
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public int vrUsage { get { return Internal_GetVRUsage(this); } set { Internal_SetVRUsage(this, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetVRUsage(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetVRUsage(RenderTexture mono, int usage);

        public override TextureDimension dimension
        {
            get { return (TextureDimension)Internal_GetDimension(this); }
            set { Internal_SetDimension(this, (int)value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetDimension(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetDimension(RenderTexture mono, int dimension);

        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DiscardContents(bool discardColor, bool discardDepth);
        public void GenerateMips() { INTERNAL_CALL_GenerateMips(this); }
        // The contents are kept on purpose when the texture is rendered into again without a discard or clear.
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);
        // Publishes the texture as the global shader texture of that name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalShaderProperty(string propertyName);
        // The VR usage of the temporary textures handed out now (non-zero while a stereo camera is set up).
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetActiveVRUsage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Create(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Release(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GenerateMips(RenderTexture self);

        public RenderTextureDescriptor descriptor
        {
            get
            {
                RenderTextureDescriptor desc;
                INTERNAL_CALL_GetDescriptor(this, out desc);
                return desc;
            }
            set { INTERNAL_CALL_SetRenderTextureDescriptor(this, ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetDescriptor(RenderTexture self, out RenderTextureDescriptor value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetRenderTextureDescriptor(RenderTexture self, ref RenderTextureDescriptor desc);

        // Textures from the engine's pool: a released one with the same description is handed out again.
        public static RenderTexture GetTemporary(RenderTextureDescriptor desc) { return INTERNAL_CALL_GetTemporary_Internal(ref desc); }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(new RenderTextureDescriptor(width, height, format, depthBuffer));
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern RenderTexture INTERNAL_CALL_GetTemporary_Internal(ref RenderTextureDescriptor desc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReleaseTemporary(RenderTexture temp);

        // The current render target; null for the back buffer.
        public static extern RenderTexture active
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public IntPtr GetNativeDepthBufferPtr()
        {
            IntPtr pointer;
            INTERNAL_CALL_GetNativeDepthBufferPtr(this, out pointer);
            return pointer;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetNativeDepthBufferPtr(RenderTexture self, out IntPtr value);

        public void ResolveAntiAliasedSurface() { Internal_ResolveAntiAliasedSurface(null); }
        public void ResolveAntiAliasedSurface(RenderTexture target) { Internal_ResolveAntiAliasedSurface(target); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_ResolveAntiAliasedSurface(RenderTexture target);

        // The surfaces, made when missing; a destroyed texture gives an empty buffer.
        public RenderBuffer colorBuffer { get { RenderBuffer buffer; GetColorBuffer(out buffer); return buffer; } }
        public RenderBuffer depthBuffer { get { RenderBuffer buffer; GetDepthBuffer(out buffer); return buffer; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetColorBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetDepthBuffer(out RenderBuffer buffer);

        // Null asks about the back buffer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsStencil(RenderTexture rt);
    }

    public enum CustomRenderTextureInitializationSource
    {
        TextureAndColor = 0,
        Material = 1,
    }

    public enum CustomRenderTextureUpdateMode
    {
        OnLoad = 0,
        Realtime = 1,
        OnDemand = 2,
    }

    public enum CustomRenderTextureUpdateZoneSpace
    {
        Normalized = 0,
        Pixel = 1,
    }

    // One update zone, laid out as the engine's zone record (36 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct CustomRenderTextureUpdateZone
    {
        public Vector3 updateZoneCenter;
        public Vector3 updateZoneSize;
        public float rotation;
        public int passIndex;
        public bool needSwap;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CustomRenderTexture : RenderTexture
    {
        public CustomRenderTexture(int width, int height, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateCustomRenderTexture(this, readWrite);
            this.width = width;
            this.height = height;
            this.format = format;
        }
        public CustomRenderTexture(int width, int height, RenderTextureFormat format) : this(width, height, format, RenderTextureReadWrite.Default) {}
        public CustomRenderTexture(int width, int height) : this(width, height, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateCustomRenderTexture(CustomRenderTexture rt, RenderTextureReadWrite readWrite);

        // Requests; the engine carries them out at its next texture update.
        public void Update() { Update(1); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Initialize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearUpdateZones();
        public void GetUpdateZones(List<CustomRenderTextureUpdateZone> updateZones) { GetUpdateZonesInternal(updateZones); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetUpdateZonesInternal(object updateZones);
        public void SetUpdateZones(CustomRenderTextureUpdateZone[] updateZones) { SetUpdateZonesInternal(updateZones); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetUpdateZonesInternal(CustomRenderTextureUpdateZone[] updateZones);

        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern Material initializationMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern Texture initializationTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern CustomRenderTextureInitializationSource initializationSource
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Color initializationColor
        {
            get { Color color; INTERNAL_get_initializationColor(out color); return color; }
            set { INTERNAL_set_initializationColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_initializationColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_initializationColor(ref Color value);

        public extern CustomRenderTextureUpdateMode updateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern CustomRenderTextureUpdateMode initializationMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern CustomRenderTextureUpdateZoneSpace updateZoneSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        // A pass the material does not have is reported and pass 0 taken instead.
        public extern int shaderPass
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern uint cubemapFaceMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool doubleBuffered
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern bool wrapUpdateZones
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
