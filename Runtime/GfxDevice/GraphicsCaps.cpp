// The capability record, its defaults, the shader-level rule and the format queries.
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

// Keeps the one record of graphics limits and features and answers questions from it. The
// constructor writes defaults, a device fills in what it finds, and
// FinishGraphicsCapsInitialization then works out the deferred flags and tells listeners. The
// format queries share one path: usage bits are looked up in formatUsage, and a walk along the
// installed fallback chain may follow when they are missing. formatUsage must therefore be filled
// before ComputeFormatSupportTables or a format query can give a useful answer.
GraphicsCaps::GraphicsCaps()
    : rendererString(kMemGfxDevice), vendorString(kMemGfxDevice), versionString(kMemGfxDevice),
      fixedVersionString(kMemGfxDevice), driverVersionString(kMemGfxDevice)
{
    // Zero everything after the strings, then the defaults every later device builds on.
    unsigned char* first = reinterpret_cast<unsigned char*>(&vendorID);
    // The range runs from vendorID to the end of the object, so a plain field declared after
    // vendorID is zeroed without further work. A member with its own constructor must stay above
    // vendorID, or this would wipe it after construction.
    unsigned char* end = reinterpret_cast<unsigned char*>(this + 1);
    std::memset(first, 0, static_cast<size_t>(end - first));

    shaderCaps = kShaderRequireBaseShaders;
    activeTier = 2;
    defaultVertexChannelMask = 4;
    videoMemoryMB = 16.0f;
    maxAnisoLevel = 1;
    maxTexUnits = 8;
    maxTextureSize = 256;
    maxCubemapSize = 64;
    maxRenderTextureSize = 128;
    maxTextureArraySlices = 1;
    maxMRTs = 1;
    has32BitIndexBuffer = true;
    hasMipMappedRenderTextures = true;
    supportsMultisampledTextures = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    for (bool& blend : supportsBlendingOnRenderTextureFormat)
        blend = true;
    supportsTextureWrapMirrorOnce = true;
    clearHonorsViewport = true;
    hasRenderToCubemap = true;
    hasRawShadowDepth = true;
    std::memset(deviceTable0, 0xFF, sizeof(deviceTable0));
    std::memset(deviceTable1, 0xFF, sizeof(deviceTable1));
    for (int32_t& limit : deviceLimits)
        limit = -1;
}

bool GraphicsCaps::HasShaderCaps(uint32_t mask) const
{
    if ((shaderCaps & mask) != mask)
        return false;
    // The sparse bit alone is not enough: with shaderCaps 0x40001 and sparseTextures 0, mask
    // 0x40000 fails while mask 0x1 passes.
    if ((mask & kShaderRequireSparseTex) != 0 && sparseTextures == 0)
        return false;
    return true;
}

static GraphicsFormatFallbackProvider s_FallbackProvider = nullptr;

void SetGraphicsFormatFallbackProvider(GraphicsFormatFallbackProvider provider)
{
    s_FallbackProvider = provider;
}

static GfxFormat FallbackOf(GfxFormat format)
{
    return s_FallbackProvider != nullptr ? s_FallbackProvider(format) : GfxFormat::kNone;
}

// First format along the chain, starting with the format itself, that has every bit of usage.
static GfxFormat WalkFallbackChain(const GraphicsCaps& caps, GfxFormat format, uint32_t usage)
{
    // A chain longer than the format table has a loop in it.
    for (int steps = 0; steps <= kGraphicsFormatCount && format != GfxFormat::kNone && IsValidGfxFormat(format); ++steps)
    {
        // All requested bits must be set on the same format; bits spread over several links of the
        // chain do not add up.
        if ((caps.formatUsage[ToInt(format)] & usage) == usage)
            return format;
        format = FallbackOf(format);
    }
    return GfxFormat::kNone;
}

// Mode 1 accepts a format when some format along its fallback chain has the usage; other modes
// look at the format alone.
static bool IsFormatUsageSupported(const GraphicsCaps& caps, GfxFormat format, uint32_t usage, int32_t mode)
{
    // This has to come before the lookup, since the number indexes formatUsage.
    if (!IsValidGfxFormat(format))
        return false;
    if ((caps.formatUsage[ToInt(format)] & usage) == usage && format != GfxFormat::kNone)
        return true;
    if (mode != 1 || format == GfxFormat::kNone)
        return false;
    return WalkFallbackChain(caps, FallbackOf(format), usage) != GfxFormat::kNone;
}

// Index 0 to 3 means 1, 2, 4 or 8 samples, so 2 gives 0x40; an index outside that range, such as
// -1 or 4, is treated as one sample.
static uint32_t RenderUsageBit(int32_t renderUsageIndex)
{
    static const uint32_t kRenderUsage[4] = {kFormatUsageRender1x, kFormatUsageRender2x, kFormatUsageRender4x, kFormatUsageRender8x};
    return renderUsageIndex >= 0 && renderUsageIndex < 4 ? kRenderUsage[renderUsageIndex] : kFormatUsageRender1x;
}

bool GraphicsCaps::IsFormatSupported(GfxFormat format, int32_t renderUsageIndex, int32_t mode) const
{
    return IsFormatUsageSupported(*this, format, RenderUsageBit(renderUsageIndex), mode);
}

bool GraphicsCaps::IsFormatSampleSupported(GfxFormat format, int32_t mode) const
{
    return IsFormatUsageSupported(*this, format, kFormatUsageSample, mode);
}

bool GraphicsCaps::IsFormatSupportedUsage4(GfxFormat format, int32_t mode) const
{
    return IsFormatUsageSupported(*this, format, kFormatUsageSecond, mode);
}

bool GraphicsCaps::IsFormatBlendSupported(GfxFormat format, int32_t mode) const
{
    return IsFormatUsageSupported(*this, format, kFormatUsageBlend, mode);
}

GfxFormat GraphicsCaps::GetFallbackFormat(GfxFormat format) const
{
    return WalkFallbackChain(*this, format, kFormatUsageSample);
}

GfxFormat GraphicsCaps::GetFallbackFormatUsage4(GfxFormat format) const
{
    return WalkFallbackChain(*this, format, kFormatUsageSecond);
}

GfxFormat GraphicsCaps::GetCompatibleFormat(GfxFormat format, int32_t renderUsageIndex) const
{
    return WalkFallbackChain(*this, format, RenderUsageBit(renderUsageIndex));
}

// The record lives in static storage constructed at runtime initialisation, so it is there before
// any device and is never freed by one.
alignas(GraphicsCaps) static unsigned char s_CapsStorage[sizeof(GraphicsCaps)];
static GraphicsCaps* s_Caps = nullptr;

GraphicsCaps& GetGraphicsCaps()
{
    if (s_Caps == nullptr)
        s_Caps = new (s_CapsStorage) GraphicsCaps();
    return *s_Caps;
}

bool HasShaderCaps(uint32_t mask)
{
    return GetGraphicsCaps().HasShaderCaps(mask);
}

static void CreateGraphicsCaps(void*)
{
    // An earlier GetGraphicsCaps call may have built a record here. It is destroyed first so that
    // its strings let go of their memory before the storage is reused, and values written to it
    // are lost.
    if (s_Caps != nullptr)
        s_Caps->~GraphicsCaps();
    s_Caps = new (s_CapsStorage) GraphicsCaps();
}

static void DestroyGraphicsCaps(void*)
{
    if (s_Caps == nullptr)
        return;
    s_Caps->~GraphicsCaps();
    // Without this, a later GetGraphicsCaps would hand out a destroyed record instead of building
    // a new one.
    s_Caps = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_GraphicsCapsRegistration(CreateGraphicsCaps, DestroyGraphicsCaps, 0);

static bool HasAll(uint32_t caps, uint32_t mask)
{
    return (caps & mask) == mask;
}

// Turns capability bits into a level by picking an index into kLevels. Full sets of bits are tried
// first, then single bits may raise the index, and some combinations return at once.
int32_t GetShaderLevel(uint32_t c)
{
    static const int32_t kLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    int i;
    if (HasAll(c, 0x1 | 0x20))
        i = 1;
    else if (HasAll(c, 0x1))
        i = 0;
    else
        i = -1;
    if (HasAll(c, 0xE3))
        i = 2;
    if (HasAll(c, 0xFF7))
        i = 3;

    bool skipToFinal = false;
    if (HasAll(c, 0x1FF7))
    {
        if (HasAll(c, 0x3DFF7))
            return kLevels[7];
        i = 4;
    }
    else
    {
        if (HasAll(c, 0x3DFF7))
            return kLevels[7];
        if (HasAll(c, 0xCFF7))
            i = 5;
    }
    if (HasAll(c, 0x31FF7))
    {
        if (HasAll(c, 0x4000 | 0x20000))
            return kLevels[7];
        i = 6;
        skipToFinal = true;
    }
    if (!skipToFinal)
    {
        // These two bits together give 50 whatever else is missing, so 0x24001 yields 50.
        if (HasAll(c, 0x4000 | 0x20000))
            return kLevels[7];
        // Single bits raise the index, each only up to the level it stands for.
        if ((c & 0x10) != 0 && i <= 1)
            i = 2;
        // The raises run upwards and never lower i: 0x1801 goes from 0 to 3 here, then to 4 below,
        // giving 40, while the index 5 of 0xCFF7 stays.
        if ((c & (0x400 | 0x800)) != 0 && i <= 3)
            i = 3;
        if ((c & 0x1000) != 0 && i <= 4)
            i = 4;
        if ((c & 0x4000) != 0 && i <= 5)
            i = 5;
        if ((c & 0x20000) != 0)
            return (c & 0x40000) != 0 ? kLevels[7] : kLevels[6];
    }
    if ((c & 0x40000) != 0)
        return kLevels[7];
    // Index -1 means bit 0x1 was absent and nothing raised it. It reads as 30, so 0x20 gives 30
    // while 0x1 alone gives 20.
    return kLevels[i < 0 ? 2 : i];
}

EngineString CheckGraphicsRequirements(const GraphicsCaps& caps, int32_t rendererKind)
{
    const char* renderer = caps.rendererString.c_str();
    const int major = caps.glCaps.majorVersion;
    const int minor = caps.glCaps.minorVersion;
    const int v = major * 10 + minor;
    if (!caps.hasSRGBReadWrite && GetActiveColorSpace() == 1)
    {
        if (rendererKind == kGfxRendererNull)
            return EngineString();
        return Format("Your GPU (%s) or driver doesn't support linear rendering", renderer);
    }
    if (rendererKind == kGfxRendererOpenGLES20 || rendererKind == kGfxRendererOpenGLES3x)
    {
        // The needed version follows glLevel, not the renderer kind: level 1 needs 2.0, level 2
        // needs 3.0, levels 3 and 4 need 3.1, and other levels pass.
        const int level = caps.glCaps.glLevel;
        if (level == 1 && v <= 19)
            return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer, major, minor);
        // Zero has to be caught before the test below, which would also match and print the
        // version as 0.0.
        if (level == 2 && v == 0)
            return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer);
        if (level == 2 && v <= 29)
            return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer, major, minor);
        if ((level == 3 || level == 4) && v <= 30)
            return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer, major, minor);
        return EngineString();
    }
    if (rendererKind == kGfxRendererOpenGLCore && v <= 31)
        return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", renderer, major, minor);
    return EngineString();
}

EngineString CheckGraphicsRequirements(const GraphicsCaps& caps)
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    return CheckGraphicsRequirements(caps, device != nullptr ? device->GetRenderer() : kGfxRendererNull);
}

static PhysicalMemoryMBProvider s_PhysicalMemoryProvider = nullptr;

void SetPhysicalMemoryMBProvider(PhysicalMemoryMBProvider provider)
{
    s_PhysicalMemoryProvider = provider;
}

void FinishGraphicsCapsInitialization(GraphicsCaps& caps)
{
    // Without a provider the size counts as 64 MB, which does not reach the 450 MB that the
    // deferred flags need.
    int32_t memoryMB = s_PhysicalMemoryProvider != nullptr ? s_PhysicalMemoryProvider() : 64;
    if (memoryMB < 64)
        memoryMB = 64;
    if ((caps.shaderCaps & kShaderRequireDeferredFeatures) != 0 && caps.supportsRenderTextureFormat[1] && memoryMB >= 450)
    {
        caps.hasDeferredLighting = true;
        // Shading needs at least four render targets on top of the lighting conditions; with
        // three, only lighting is on.
        caps.hasDeferredShading = caps.maxMRTs > 3;
    }
    // Listeners run last so that they see the final flags, and they run whether or not deferred
    // rendering is available.
    GetEngineEventCallbacks().graphicsCapabilitiesComputed.Invoke();
}

void ReleaseGraphicsCapsStrings(GraphicsCaps& caps)
{
    // Fresh strings give back their heap storage; assigning "" would keep it.
    caps.rendererString = EngineString(kMemGfxDevice);
    caps.vendorString = EngineString(kMemGfxDevice);
    caps.versionString = EngineString(kMemGfxDevice);
    caps.fixedVersionString = EngineString(kMemGfxDevice);
    caps.driverVersionString = EngineString(kMemGfxDevice);
}

// Mode 0 is used throughout, so a fallback never counts as support. A null mapping leaves its
// tables as they were.
void ComputeFormatSupportTables(GraphicsCaps& caps, FormatToGraphicsFormatFunction textureFormatToGraphics,
    FormatToGraphicsFormatFunction renderTextureFormatToGraphics)
{
    if (textureFormatToGraphics != nullptr)
        for (int32_t t = 0; t < kTextureFormatCount; ++t)
            caps.supportsTextureFormat[t] = caps.IsFormatSampleSupported(textureFormatToGraphics(t), 0);
    if (renderTextureFormatToGraphics != nullptr)
        for (int32_t i = 0; i < kRenderTextureFormatCount; ++i)
        {
            const GfxFormat g = renderTextureFormatToGraphics(i);
            caps.supportsRenderTextureFormat[i] = caps.IsFormatSupported(g, 0, 0);
            // Blending is looked up apart from rendering: a format with only the blend bit gets
            // false above and true here.
            caps.supportsBlendingOnRenderTextureFormat[i] = caps.IsFormatBlendSupported(g, 0);
        }
}
