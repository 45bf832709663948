// Render textures: the description and its setters, the checks after loading, the memory
// estimate, creation with its ordered checks against the device's abilities, release, and making
// a render texture (or the back buffer) the current render target.
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Keeps a description in m_Desc and turns it into device surfaces on demand. Setters that
    // change the layout refuse once surfaces exist; CreateWithSurfaces checks the description
    // against the device, corrects some fields and decides which surface carries m_TextureID.
    // SetActive creates when needed, BuildSetup gathers surfaces with their load and store
    // actions, and ApplyRenderTargetSetup resolves outgoing targets, binds the new ones and sets
    // viewport and flip. Release binds the back buffer if the texture is still in use, then
    // DestroySurfaces drops the surfaces. Loaded textures are chained in a static list that the
    // statistics and ReleaseAll walk.
    Object* ProduceRenderTexture(MemLabel label, ObjectCreationMode mode)
    {
        // The object is constructed in place in 16-byte aligned memory; a failed allocation
        // answers null and no constructor runs.
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(RenderTexture), 16);
        return memory != nullptr ? new (memory) RenderTexture(label, mode) : nullptr;
    }

    const bool s_RenderTextureFunctions = SetEngineClassFunctions(kTypeRecordRenderTexture, ProduceRenderTexture, sizeof(RenderTexture));

    // The query's answer for a texture whose class is exactly Texture2D (most textures drawn): its
    // own getters, called directly, are what the virtual calls would reach.
    void QueryTexture2DBinding(const Texture2D& texture, TextureBindingFacts& out)
    {
        out.ownTextureID = texture.GetOwnTextureID();
        // The qualified names skip virtual dispatch, which is right only because the caller has
        // checked for exactly Texture2D. An override in a derived class would be passed over here.
        out.boundTextureID = texture.Texture2D::GetTextureID();
        out.dimension = texture.Texture2D::GetDimension();
        out.vrUsage = texture.Texture2D::GetVRUsage();
        out.multisampled = texture.Texture2D::IsBoundMultisampled() ? 1 : 0;
        out.colorMemoryless = texture.Texture2D::IsColorBufferMemoryless();
        texture.Texture2D::GetTexelSize(out.texelWidth, out.texelHeight);
        out.width = texture.Texture2D::GetWidth();
        out.height = texture.Texture2D::GetHeight();
        out.dataWidth = texture.Texture2D::GetDataWidth();
        out.dataHeight = texture.Texture2D::GetDataHeight();
        out.lightmapFormat = texture.GetLightmapFormat();
        out.colorSpace = texture.GetColorSpace();
    }

    // What property sheets read of any texture; render textures add their second (depth) id.
    void QueryTextureBinding(const Texture& texture, TextureBindingFacts& out)
    {
        // Compares the class itself and not IsDerivedFrom, so a class derived from Texture2D takes
        // the virtual path below and its overrides count.
        if (texture.GetType() == Texture2D::GetTypeRecord())
        {
            QueryTexture2DBinding(static_cast<const Texture2D&>(texture), out);
            return;
        }
        out.ownTextureID = texture.GetOwnTextureID();
        out.boundTextureID = texture.GetTextureID();
        out.dimension = texture.GetDimension();
        out.vrUsage = texture.GetVRUsage();
        out.multisampled = texture.IsBoundMultisampled() ? 1 : 0;
        out.colorMemoryless = texture.IsColorBufferMemoryless();
        texture.GetTexelSize(out.texelWidth, out.texelHeight);
        out.width = texture.GetWidth();
        out.height = texture.GetHeight();
        out.dataWidth = texture.GetDataWidth();
        out.dataHeight = texture.GetDataHeight();
        out.lightmapFormat = texture.GetLightmapFormat();
        out.colorSpace = texture.GetColorSpace();
        if (texture.IsDerivedFrom(&kTypeRecordRenderTexture))
        {
            const RenderTexture& renderTexture = static_cast<const RenderTexture&>(texture);
            // The second id is written for render textures alone; for other textures these fields
            // keep what the caller put in them.
            out.secondTextureID = renderTexture.GetDepthTextureID();
            out.secondMultisampled = renderTexture.IsDepthBoundMS() ? 1 : 0;
        }
    }

    const bool s_TextureBindingQuery = (SetTextureBindingQuery(QueryTextureBinding), true);

    // Indexed by the colour format number. The entries must keep pace with
    // kRenderTextureFormatCount, because an entry left out at the end would be 0 and that format
    // would count as free of memory.
    const int32_t kColorBytesPerPixel[kRenderTextureFormatCount] = {
        4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4,
    };
    // Indexed by m_Desc.depthBufferBits, which despite its name holds a format index and not a
    // number of bits: index 1 costs 2 bytes a pixel and index 2 costs 4.
    const int32_t kDepthBytesPerPixel[kRenderTextureDepthFormatCount] = {0, 2, 4};

    // The registry of render textures that have completed OnLoaded, in that order.
    RenderTexture* s_RegistryFirst = nullptr;
    RenderTexture* s_RegistryLast = nullptr;

    RenderTargetViewportServices s_ViewportServices;

    // The description of a new texture, and the source of the fallback values when OnLoaded or
    // Create meets a format or dimension outside the tables.
    const RenderTextureDesc kDefaultDesc = {256, 256, 1, 1, 0, 0, 2, 2, 2, 0, kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip, 0};

    void ReportError(const char* message, int32_t instanceID) { ReportLogEntry(message, 0, "", 0, kLogModeError, instanceID); }
    void ReportWarning(const char* message, int32_t instanceID) { ReportLogEntry(message, 0, "", 0, kLogModeWarning, instanceID); }

    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero passes as
    // well, so Create refuses sizes below 1 before it asks.
    bool IsPow2(int32_t v) { return (v & (v - 1)) == 0; }
    // Formats 1 and 3 are the depth and the shadow map format, the two whose contents can live in
    // a native depth surface.
    bool IsDepthFormat(int32_t format) { return format == 1 || format == 3; }
    bool IsValidDimension(int32_t dimension) { return dimension >= kTexDim2D && dimension <= kTexDimCubeArray; }

    // Falls back to the backend device when no current one is set. Both can be missing, so callers
    // test the result for null.
    GfxDevice* CurrentDevice()
    {
        GfxDevice* device = GetGfxDevice();
        return device != nullptr ? device : GetBackendGfxDevice();
    }

    // Memory bytes for a description; 0 for formats outside the tables.
    uint32_t MemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat, int32_t depthFormat, int32_t dimension,
        bool mipMap, int32_t samples)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        uint32_t bytes = colorFormat >= 0 && colorFormat < kRenderTextureFormatCount ? uint32_t(kColorBytesPerPixel[colorFormat]) : 0;
        // With native support the contents are in the depth surface, so the colour part costs
        // nothing and only the depth bytes below count.
        if ((colorFormat == 1 && caps.hasNativeDepthTexture) || (colorFormat == 3 && caps.hasNativeShadowMap))
            bytes = 0;
        uint32_t size = bytes * uint32_t(width) * uint32_t(height);
        if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
            size *= uint32_t(volumeDepth);
        else if (dimension == kTexDimCube)
            size *= 6;
        // A full mip chain adds about a third: 256 x 256 at 4 bytes is 262144, and 262144 / 3 adds
        // 87381, giving 349525.
        if (mipMap && caps.hasMipMappedRenderTextures)
            size += size / 3;
        const uint32_t depthBytes = depthFormat >= 0 && depthFormat < kRenderTextureDepthFormatCount ? uint32_t(kDepthBytesPerPixel[depthFormat]) : 0;
        // Depth is counted for one image without mips or slices, and the sample count multiplies
        // both parts. 256 x 256 with 4 colour bytes, 4 depth bytes and 4 samples gives (262144 +
        // 262144) x 4 = 2097152.
        return (size + uint32_t(width) * uint32_t(height) * depthBytes) * uint32_t(samples);
    }

    // Rounds up, so a positive size with a positive factor does not reach 0: 5 at 0.5 gives 3.
    int32_t ScaleUp(int32_t value, float factor) { return int32_t(std::ceil(float(value) * factor)); }

    // The setup's colour and depth entries with their one-shot actions taken from the surfaces.
    void TakeActions(RenderSurfaceBase* surface, bool forceDontCare, uint8_t& load, uint8_t& store)
    {
        load = forceDontCare ? uint8_t(kSurfaceDontCare) : surface->loadAction;
        store = surface->storeAction;
        // The actions serve one bind: once read they return to 0, so a later bind does not repeat
        // them. A memoryless surface keeps its actions for every bind.
        if ((surface->flags & kSurfaceMemoryless) == 0)
        {
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }

    // Turns the callers' kRT bits into the bits of RenderTargetSetup. ApplyRenderTargetSetup reads
    // two of them back: 0x20 skips the automatic resolve and 0x8 resolves even targets that stay
    // bound.
    uint32_t SetupFlagsFromCallerFlags(uint32_t callerFlags)
    {
        uint32_t flags = 0;
        if (callerFlags & kRTResolveBoundTargets)
            flags |= 0x8;
        if (callerFlags & kRTColorLoadDontCare)
            flags |= 0x1;
        if (callerFlags & kRTDepthLoadDontCare)
            flags |= 0x2;
        if (callerFlags & kRTDeviceFlag)
            flags |= 0x10;
        if (callerFlags & kRTNoAutoResolve)
            flags |= 0x20;
        return flags;
    }

    // Gathers what the device needs for one bind. A null colour or depth entry stands for the back
    // buffer's surface. Building a set-up uses up the surfaces' one-shot actions through
    // TakeActions, so build it once for each bind and then apply it.
    void BuildSetup(GfxDevice& device, RenderTargetSetup& setup, int32_t colorCount, RenderSurfaceBase* const* colors,
        RenderSurfaceBase* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t callerFlags)
    {
        setup = RenderTargetSetup{};
        // The arrays in the set-up hold kMaxSupportedRenderTargets entries, so the count is
        // limited before the loop writes to them.
        colorCount = std::clamp(colorCount, 0, kMaxSupportedRenderTargets);
        setup.colorCount = colorCount;
        for (int32_t i = 0; i < colorCount; ++i)
        {
            RenderSurfaceBase* color = colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface().object;
            setup.color[i] = color;
            if (color != nullptr)
                TakeActions(color, (callerFlags & kRTColorLoadDontCare) != 0, setup.colorLoadAction[i], setup.colorStoreAction[i]);
        }
        setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface().object;
        if (setup.depth != nullptr)
            TakeActions(setup.depth, (callerFlags & kRTDepthLoadDontCare) != 0, setup.depthLoadAction, setup.depthStoreAction);
        setup.cubemapFace = cubeFace;
        setup.depthSlice = depthSlice;
        const RenderSurfaceBase* first = colorCount > 0 ? setup.color[0] : nullptr;
        // The mip level is held inside the first colour surface's chain: 9 levels allow 0 to 8.
        // The back buffer, or no colour at all, counts as one level, which forces level 0.
        const int32_t levels = first == nullptr || first->backBuffer != 0 ? 1 : ComputeMipLevelCount(first->width, first->height, 1);
        setup.mipLevel = std::clamp(mipLevel, 0, std::max(levels - 1, 0));
        setup.flags = SetupFlagsFromCallerFlags(callerFlags);
    }

    // The installed service decides the size when there is one; otherwise it is the back buffer's,
    // or 0 x 0 without a back buffer surface.
    void DefaultScreenSize(GfxDevice& device, int32_t& width, int32_t& height)
    {
        if (s_ViewportServices.getScreenSize != nullptr)
        {
            s_ViewportServices.getScreenSize(width, height);
            return;
        }
        const RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
        width = back != nullptr ? back->width : 0;
        height = back != nullptr ? back->height : 0;
    }
}

void SetRenderTargetViewportServices(const RenderTargetViewportServices& services)
{
    s_ViewportServices = services;
}

// Answers 0 while no service is installed, which ApplyRenderTargetSetup treats as not rendering in
// stereo.
int32_t GetTempBufferStereoSetupMode()
{
    return s_ViewportServices.getStereoSetupMode != nullptr ? s_ViewportServices.getStereoSetupMode() : 0;
}

bool IsHDRRenderTextureFormat(int32_t format)
{
    return format == 2 || format == kRTFormatDefaultHDR || (format >= 11 && format <= 15) || format == 22;
}

// Replaces the two placeholder formats by the device's choice and passes other numbers through
// unchecked. Without a device the answers are 0 and 2.
int32_t ResolveDefaultRenderTextureFormat(int32_t format)
{
    GfxDevice* device = CurrentDevice();
    if (format == kRTFormatDefault)
        return device != nullptr ? device->GetDefaultColorFormat() : 0;
    if (format == kRTFormatDefaultHDR)
        return device != nullptr ? device->GetDefaultHDRColorFormat() : 2;
    return format;
}

// Lowers samples, in place, to a count the device can do for this mix of formats and dimension.
// The result is at least 1 and at most 32.
void ValidateAntiAliasing(int32_t& samples, bool sRGB, int32_t format, int32_t depthFormat, int32_t dimension)
{
    samples = std::clamp(samples, 1, 32);
    // Without a depth format the count is only clamped; the device's masks are not consulted.
    if (depthFormat == 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample || (dimension != kTexDim2D && dimension != kTexDim2DArray) ||
        (dimension == kTexDim2DArray && !caps.supportsMultisampled2DArrayTextures))
    {
        samples = 1;
        return;
    }
    // Bit n of a mask means that n samples work. The mask stays 0 for a colour format outside the
    // table, which brings the count down to 1.
    uint64_t mask = 0;
    if (format >= 0 && format < kRenderTextureFormatCount)
        mask = sRGB ? caps.msaaSampleMaskSRGB[format] : caps.msaaSampleMask[format];
    if (depthFormat > 0 && depthFormat < kRenderTextureDepthFormatCount)
        mask &= caps.depthMsaaSampleMask[depthFormat];
    // Steps down to the nearest count both masks allow: asked for 8 with bits 2 and 4 set, it
    // tries 8, 7, 6 and 5 and stops at 4. A count of 1 needs no bit.
    while (samples > 1 && (mask & (uint64_t(1) << samples)) == 0)
        --samples;
}

const TypeRecord* RenderTexture::GetTypeRecord()
{
    return &kTypeRecordRenderTexture;
}

// The second texture id is reserved for the object's whole life, whether or not depth is ever
// sampled; m_DepthHasTextureID tells if it is in use. The destructor gives it back.
RenderTexture::RenderTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode), m_Desc(kDefaultDesc)
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    if (GfxDevice* device = CurrentDevice())
        m_DepthTextureID = device->AllocateTextureID();
}

RenderTexture::~RenderTexture()
{
    if (m_DepthTextureID != 0)
    {
        if (GfxDevice* device = CurrentDevice())
            device->FreeTextureID(m_DepthTextureID);
    }
}

// Cuts every tie to the texture while its id and members are still valid. Release comes first
// because it may have to bind the back buffer, and the base clean-up comes last.
void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    // Cameras drawing into the texture go back to the screen; the stack being rendered forgets it.
    OnRenderTextureDestroyed(GetInstanceID());
    if (CameraRegistry* registry = GetCameraRegistryIfPresent())
    {
        CameraStackRenderingState* state = registry->GetCurrentStackState();
        if (state != nullptr && state->target.targetTexture == this)
            state->target.targetTexture = nullptr;
    }
    // ReleaseAll and the statistics follow the list's raw pointers, so a texture left in it would
    // be reached after its destruction.
    UnlinkFromRegistry();
    UnregisterTextureID(m_DepthTextureID);
    Texture::CleanupBeforeDestroy();
}

// Appends at the tail. Unlinking first makes a repeated call, such as a second OnLoaded, move the
// texture instead of linking it twice.
void RenderTexture::LinkIntoRegistry()
{
    UnlinkFromRegistry();
    m_RegistryPrev = s_RegistryLast;
    m_RegistryNext = nullptr;
    if (s_RegistryLast != nullptr)
        s_RegistryLast->m_RegistryNext = this;
    else
        s_RegistryFirst = this;
    s_RegistryLast = this;
    m_InRegistry = true;
}

void RenderTexture::UnlinkFromRegistry()
{
    // A sole member has no neighbours either, so null links do not tell whether the texture is in
    // the list. Without this flag, unlinking a texture that is not in it would clear both ends and
    // lose the others.
    if (!m_InRegistry)
        return;
    if (m_RegistryPrev != nullptr)
        m_RegistryPrev->m_RegistryNext = m_RegistryNext;
    else
        s_RegistryFirst = m_RegistryNext;
    if (m_RegistryNext != nullptr)
        m_RegistryNext->m_RegistryPrev = m_RegistryPrev;
    else
        s_RegistryLast = m_RegistryPrev;
    m_RegistryPrev = m_RegistryNext = nullptr;
    m_InRegistry = false;
}

void RenderTexture::OnLoaded()
{
    // Loaded values are stored unchecked; the tables below are indexed by them, so out-of-range
    // formats and dimensions fall back to the defaults with the setters' messages.
    if (m_Desc.colorFormat < 0 || m_Desc.colorFormat >= kRenderTextureFormatCount)
    {
        ReportError("Invalid RenderTextureFormat!", 0);
        m_Desc.colorFormat = kDefaultDesc.colorFormat;
    }
    // The unsigned cast turns a negative value into a large one, so a single comparison catches
    // both sides of the range.
    if (uint32_t(m_Desc.depthBufferBits) >= uint32_t(kRenderTextureDepthFormatCount))
    {
        ReportError("Invalid DepthBufferFormat!", 0);
        m_Desc.depthBufferBits = kDefaultDesc.depthBufferBits;
    }
    if (!IsValidDimension(m_Desc.dimension))
    {
        ReportError(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", m_Desc.dimension).c_str(),
            GetInstanceID());
        m_Desc.dimension = kDefaultDesc.dimension;
    }
    m_Desc.width = std::max(m_Desc.width, 1);
    m_Desc.height = std::max(m_Desc.height, 1);
    m_Desc.volumeDepth = std::max(m_Desc.volumeDepth, 1);
    m_Desc.antiAliasing = std::clamp(m_Desc.antiAliasing, 1, 32);
    // Depth formats carry no mip chain, so a loaded flag is cleared before the mip count is worked
    // out below.
    if (IsDepthFormat(m_Desc.colorFormat))
        m_Desc.flags &= ~uint32_t(kRTFlagMipMap);
    // Cube faces are square, so the width decides and a differing loaded height is dropped.
    if (m_Desc.dimension == kTexDimCube)
        m_Desc.height = m_Desc.width;
    if (IsDepthFormat(m_Desc.colorFormat))
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    // The texture joins the list after its description is repaired, so walkers of the list do not
    // meet the raw loaded values.
    LinkIntoRegistry();
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

// Computed from the description and not asked of the device. Create records this figure and adds
// it to the device's counter.
size_t RenderTexture::GetRuntimeMemorySize() const
{
    return MemorySize(m_Desc.width, m_Desc.height, m_Desc.volumeDepth, m_Desc.colorFormat, m_Desc.depthBufferBits, m_Desc.dimension,
        (m_Desc.flags & kRTFlagMipMap) != 0, m_Desc.antiAliasing);
}

int32_t RenderTexture::EstimateMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat, int32_t depthFormat,
    int32_t dimension, bool mipMap)
{
    return int32_t(MemorySize(width, height, volumeDepth, colorFormat, depthFormat, dimension, mipMap, 1));
}

int32_t RenderTexture::GetImageCount() const
{
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        return m_Desc.volumeDepth;
    return m_Desc.dimension == kTexDimCube ? 6 : 1;
}

// Limits the sampler settings to what the format allows and sends them to the device for the main
// id, and for the depth id when that is in use. Anisotropy is switched off for depth formats, for
// textures with sampled depth and for eye textures.
void RenderTexture::ApplySettings()
{
    if (IsDepthFormat(m_Desc.colorFormat) || m_DepthHasTextureID || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
    if (m_Desc.colorFormat >= 0 && m_Desc.colorFormat < kRenderTextureFormatCount)
        ClampFilterForRenderTextureFormat(m_TextureSettings, RenderTextureFormat(m_Desc.colorFormat));
    const bool nonPowerOfTwo = !IsPow2(m_Desc.width) || !IsPow2(m_Desc.height);
    m_TextureSettings.Apply(m_TextureID, TextureDimension(GetDimension()), HasMipMap(), GetActiveColorSpaceValue(),
        TextureComparisonMode(GetSamplerKind()), nonPowerOfTwo);
    if (m_DepthHasTextureID)
        m_TextureSettings.Apply(m_DepthTextureID, TextureDimension(GetDimension()), HasMipMap(), GetActiveColorSpaceValue(),
            TextureComparisonMode(GetSamplerKind()), nonPowerOfTwo);
}

// ---- Description and setters ----

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    // True means the caller must leave the description alone. Setters that compare with the
    // current value do so before asking here, so setting an unchanged value on a created texture
    // logs nothing.
    if (!IsCreated())
        return false;
    ReportError(message, GetInstanceID());
    return true;
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMap)
{
    // The count is set to 1 first, so the early return for a zero size, which also avoids dividing
    // by zero, leaves a valid count behind.
    SetMipCount(1);
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    SetMipCount(mipMap ? ComputeMipLevelCount(m_Desc.width, m_Desc.height, 1) : 1);
}

void RenderTexture::SetWidth(int32_t width)
{
    // There is no test for an unchanged width, so on a created texture even the same value is
    // reported and refused.
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

// Refuses counts below 1 but sets no upper limit; Create lowers the count through
// ValidateAntiAliasing when it makes the surfaces.
void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1)
    {
        ReportError("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_Desc.antiAliasing || RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetDepthFormat(int32_t depthFormat)
{
    // Through the unsigned cast negative values fail too. Valid are the indices 0 to 2, not
    // numbers of bits.
    if (uint32_t(depthFormat) > 2)
    {
        ReportError("Invalid DepthBufferFormat!", 0);
        return;
    }
    if (depthFormat == m_Desc.depthBufferBits || RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthBufferBits = depthFormat;
}

// May change the caller's variable: kRTFormatDefault becomes the device's colour format before the
// range check. kRTFormatDefaultHDR is not resolved here; Create does that when it makes the
// surfaces.
bool RenderTexture::CheckColorFormat(int32_t& format) const
{
    if (format == kRTFormatDefault)
        format = ResolveDefaultRenderTextureFormat(format);
    if (uint32_t(format) > 27)
    {
        ReportError("Invalid RenderTextureFormat!", 0);
        return false;
    }
    return true;
}

// Makes no check of its own: callers have already validated the format and made sure that no
// surfaces exist.
void RenderTexture::StoreColorFormat(int32_t format)
{
    m_Desc.colorFormat = format;
    if (IsDepthFormat(format) || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (!CheckColorFormat(format) || RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    StoreColorFormat(format);
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (!IsValidDimension(dimension))
    {
        ReportError(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension).c_str(),
            GetInstanceID());
        return;
    }
    if (dimension == m_Desc.dimension || RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetUseMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // The flag records what the device can do and not what was asked, so it can stay clear after a
    // request for mip maps.
    SetFlagBits(kRTFlagMipMap, CanHaveMipMaps(mipMap));
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (generate == ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) ||
        RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    SetFlagBits(kRTFlagAutoGenerateMips, generate);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (sRGB == ((m_Desc.flags & kRTFlagSRGB) != 0) || RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    SetFlagBits(kRTFlagSRGB, sRGB);
}

void RenderTexture::SetEyeTexture(bool eye)
{
    if (eye == ((m_Desc.flags & kRTFlagEyeTexture) != 0) || RefuseWhenCreated("Setting eye texture of already created render texture is not supported!"))
        return;
    SetFlagBits(kRTFlagEyeTexture, eye);
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (enable == ((m_Desc.flags & kRTFlagEnableRandomWrite) != 0) ||
        RefuseWhenCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    SetFlagBits(kRTFlagEnableRandomWrite, enable);
}

void RenderTexture::SetUseDynamicScale(bool dynamicScale)
{
    if (dynamicScale == ((m_Desc.flags & kRTFlagUseDynamicScale) != 0) ||
        RefuseWhenCreated("Setting dynamic scaling of already created render texture is not supported!"))
        return;
    SetFlagBits(kRTFlagUseDynamicScale, dynamicScale);
}

void RenderTexture::SetBindTextureMS(bool bindMS)
{
    // Binding the samples directly is accepted for plain 2D textures only; switching it off is
    // allowed for any dimension.
    if (bindMS && m_Desc.dimension != kTexDim2D)
    {
        ReportError("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    // m_Desc.mipCount serves as the flag for binding the multisampled texture directly and is no
    // count of levels. Create reads it as bindMS; the real level count is kept through
    // SetMipCount.
    if (bindMS == (m_Desc.mipCount != 0) ||
        RefuseWhenCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    m_Desc.mipCount = bindMS ? 1 : 0;
}

void RenderTexture::SetVRUsage(int32_t usage)
{
    if (usage == m_Desc.perEye || RefuseWhenCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_Desc.perEye = usage;
}

void RenderTexture::SetMemorylessMode(int32_t mode)
{
    if (mode == m_Desc.memoryless || RefuseWhenCreated("Setting memoryless of already created render texture is not supported!"))
        return;
    m_Desc.memoryless = mode;
}

void RenderTexture::SetVRAllocation(bool color, bool depth)
{
    // Colour and depth are handled apart, so on a created texture each changed value gives its own
    // message.
    if (color != m_VRAllocateColor && !RefuseWhenCreated("Setting allocate color with VR device of already created render texture is not supported!"))
        m_VRAllocateColor = color;
    if (depth != m_VRAllocateDepth && !RefuseWhenCreated("Setting allocate depth with VR device of already created render texture is not supported!"))
        m_VRAllocateDepth = depth;
}

void RenderTexture::SetShadowComparisonMode(int32_t mode)
{
    // Applies to shadow maps (format 3) alone. Unlike the layout setters it works on a created
    // texture, since it changes sampler state, which ApplySettings sends on at once.
    if (mode == m_Desc.mode || m_Desc.colorFormat != 3)
        return;
    m_Desc.mode = mode;
    ApplySettings();
}

// Takes the whole description, then checks it field by field and returns refused fields to their
// old values. It is not all or nothing: a description of width 512 with antiAliasing 0 logs an
// error and keeps the old sample count, but the new width stays.
void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    const RenderTextureDesc old = m_Desc;
    m_Desc = desc;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
    // Checked in a local copy because CheckColorFormat may replace a default format by the real
    // one, which is then what gets stored.
    int32_t format = desc.colorFormat;
    if (CheckColorFormat(format))
        StoreColorFormat(format);
    else
        m_Desc.colorFormat = old.colorFormat;
    if (uint32_t(desc.depthBufferBits) > 2)
    {
        ReportError("Invalid DepthBufferFormat!", 0);
        m_Desc.depthBufferBits = old.depthBufferBits;
    }
    // The mip request is filtered against the dimension just copied in, and the mip count is then
    // worked out again from the filtered flag.
    SetFlagBits(kRTFlagMipMap, CanHaveMipMaps((desc.flags & kRTFlagMipMap) != 0));
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
    if (desc.antiAliasing < 1)
    {
        ReportError("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        m_Desc.antiAliasing = old.antiAliasing;
    }
    if (desc.mipCount != 0 && desc.dimension != kTexDim2D)
    {
        ReportError("Invalid operation for this texture type", GetInstanceID());
        m_Desc.mipCount = old.mipCount;
    }
    if (!IsValidDimension(desc.dimension))
    {
        ReportError(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", desc.dimension).c_str(),
            GetInstanceID());
        m_Desc.dimension = old.dimension;
    }
    if (m_Desc.mode != old.mode && m_Desc.colorFormat == 3)
        ApplySettings();
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    // Added after the call, because copying the description replaces all the flags.
    m_Desc.flags |= kRTFlagCreatedFromScript;
}

// Mip maps need the request, device support for them on render textures and, for volume textures,
// a device that does not rule them out there.
bool RenderTexture::CanHaveMipMaps(bool requested) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return requested && caps.hasMipMappedRenderTextures && !(m_Desc.dimension == kTexDim3D && caps.noMipMapsOn3DRenderTextures);
}

bool RenderTexture::UsesSRGBReadWrite() const
{
    // The flag alone is not enough: conversion takes place in linear colour space only, and not
    // for the device's default HDR format.
    if ((m_Desc.flags & kRTFlagSRGB) == 0 || GetActiveColorSpace() != kLinearColorSpace)
        return false;
    GfxDevice* device = CurrentDevice();
    const int32_t hdr = device != nullptr ? device->GetDefaultHDRColorFormat() : 2;
    return m_Desc.colorFormat != hdr;
}

bool RenderTexture::IsRenderedFlipped() const
{
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 && !GetGraphicsCaps().noRenderTextureFlip;
}

int32_t RenderTexture::GetScaledWidth() const
{
    // The description keeps the unscaled size; the scaled one is worked out on each call, so it
    // follows the current scale factor.
    if ((m_Desc.flags & kRTFlagUseDynamicScale) != 0 && GetGraphicsCaps().supportsDynamicResolution)
        return ScaleUp(m_Desc.width, GetScalableBufferManager().GetWidthScaleFactor());
    return m_Desc.width;
}

int32_t RenderTexture::GetScaledHeight() const
{
    if ((m_Desc.flags & kRTFlagUseDynamicScale) != 0 && GetGraphicsCaps().supportsDynamicResolution)
        return ScaleUp(m_Desc.height, GetScalableBufferManager().GetHeightScaleFactor());
    return m_Desc.height;
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    // Depth index 2 is the one with stencil; index 1 has depth alone. A null texture stands for
    // the back buffer.
    if (texture != nullptr)
        return texture->m_Desc.depthBufferBits > 1;
    // The back buffer is made with depth and stencil whenever it has a depth surface.
    GfxDevice* device = CurrentDevice();
    return device != nullptr && device->GetBackBufferDepthSurface().object != nullptr;
}

void* RenderTexture::GetNativeDepthBufferPtr() const
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return nullptr;
    // A native depth or shadow map texture has its depth surface under m_TextureID itself, so that
    // id is asked when the second one is not in use.
    return device->GetNativeTexturePointer(m_DepthHasTextureID ? m_DepthTextureID : m_TextureID);
}

// ---- Creation and release ----

bool RenderTexture::Create()
{
    return CreateWithSurfaces(nullptr, nullptr);
}

// Works in stages: checks that return false before any surface exists, corrections to the
// description, the choice of texture ids, the creation flags, the surfaces, and last the
// registration. A texture that is already created answers true at once, so callers can ask before
// each use. sharedColor and sharedDepth, when given, are surfaces to alias instead of making new
// ones.
bool RenderTexture::CreateWithSurfaces(RenderSurfaceBase* sharedColor, RenderSurfaceBase* sharedDepth)
{
    if (IsCreated())
        return true;
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t id = GetInstanceID();
    // A reference, so the corrections below, such as a smaller size or dropped memoryless bits,
    // stay in m_Desc after the call, even when a later check fails.
    RenderTextureDesc& d = m_Desc;
    if (d.width < 1 || d.height < 1)
    {
        ReportError("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (d.dimension == kTexDimCube && (!IsPow2(d.width) || !IsPow2(d.height) || d.width != d.height))
    {
        ReportError("RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    if (!device->IsTextureSizeSupported(d.width, d.height))
    {
        // Only power-of-two sizes are fitted to the device; other sizes that are too large are
        // refused.
        if (!IsPow2(d.width) || !IsPow2(d.height))
        {
            ReportError("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            ReportError(Format("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize).c_str(), id);
            return false;
        }
        while (!device->IsTextureSizeSupported(d.width, d.height))
        {
            // A device that refuses even the smallest size ends the fitting.
            if (d.width <= 4 && d.height <= 4)
            {
                ReportError("RenderTexture.Create failed: requested size is too large.", id);
                return false;
            }
            // Both sides are halved, with 4 as the floor, so the shape holds until a side reaches
            // 4: 4096 x 1024 becomes 2048 x 512, while 8192 x 8 goes to 4096 x 4 and then 2048 x
            // 4.
            d.width = std::max(d.width / 2, 4);
            d.height = std::max(d.height / 2, 4);
        }
    }
    const bool validFormat = d.colorFormat >= 0 && d.colorFormat < kRenderTextureFormatCount;
    // The range test comes first because the format indexes the device's tables here and further
    // down.
    if (!validFormat || !caps.supportsRenderTextureFormat[d.colorFormat])
    {
        ReportError(Format("RenderTexture.Create failed: format unsupported - %d.", d.colorFormat).c_str(), id);
        return false;
    }
    const bool randomWrite = (d.flags & kRTFlagEnableRandomWrite) != 0;
    if (caps.supportsRandomWrite && randomWrite && !caps.supportsRandomWriteFormat[d.colorFormat])
    {
        ReportError(Format("RenderTexture.Create failed: format unsupported for random writes - %d.", d.colorFormat).c_str(), id);
        return false;
    }
    const bool pow2 = IsPow2(d.width) && IsPow2(d.height);
    if (!pow2 && caps.npotSupport == 0)
    {
        ReportError("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (d.dimension == kTexDimCube && (!caps.hasRenderToCubemap || (IsDepthFormat(d.colorFormat) && !caps.supportsDepthCubemapRenderTextures)))
    {
        ReportError("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    // A device that cannot render into volume textures may still have one made for random writes,
    // since shaders write that without binding it as a target.
    if (d.dimension == kTexDim3D && (!caps.has3DTextures || (!caps.has3DRenderTextures && !randomWrite)))
    {
        ReportError("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    if (d.dimension == kTexDim2DArray && !caps.supports2DArrayTextures)
    {
        ReportError("RenderTexture.Create failed: 2DArray textures are not supported.", id);
        return false;
    }
    if (d.dimension == kTexDimCubeArray && !caps.supportsCubemapArrayTextures)
    {
        ReportError("RenderTexture.Create failed: CubeArray textures are not supported.", id);
        return false;
    }
    if (d.depthBufferBits < 0 || d.depthBufferBits >= kRenderTextureDepthFormatCount)
        d.depthBufferBits = kDefaultDesc.depthBufferBits;

    // Random writes win over memoryless colour, with a warning. Multisampled colour loses the bit
    // silently, and the MSAA bit below stays only with more than one sample and device support.
    if (randomWrite && (d.memoryless & kRTMemorylessColor) != 0)
    {
        ReportWarning("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding RenderTextureMemoryles.Color.", id);
        d.memoryless &= ~kRTMemorylessColor;
    }
    else if ((d.memoryless & kRTMemorylessColor) != 0 && d.antiAliasing > 1)
        d.memoryless &= ~kRTMemorylessColor;
    if ((d.memoryless & kRTMemorylessMSAA) != 0 && (d.antiAliasing <= 1 || !caps.supportsMemorylessMSAA))
        d.memoryless &= ~kRTMemorylessMSAA;

    const bool nativeDepth = (d.colorFormat == 1 && caps.hasNativeDepthTexture) || (d.colorFormat == 3 && caps.hasNativeShadowMap);
    // In these formats the depth surface is the texture's contents, so there has to be one: index
    // 0 is raised to 1, the 2-byte format.
    if (nativeDepth && d.depthBufferBits == 0)
    {
        ReportWarning("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.", id);
        d.depthBufferBits = 1;
    }
    bool mips = CanHaveMipMaps((d.flags & kRTFlagMipMap) != 0);
    // npotSupport has three grades for sizes that are no power of two: 0 was refused above, 2
    // allows mip maps, and a value between allows the texture without them.
    if (!pow2 && caps.npotSupport != 2)
        mips = false;

    const int32_t format = ResolveDefaultRenderTextureFormat(d.colorFormat);
    const bool sRGB = UsesSRGBReadWrite();
    // The lowered count stays in this local and goes to the surfaces; m_Desc.antiAliasing keeps
    // the number that was asked for.
    int32_t samples = d.antiAliasing;
    ValidateAntiAliasing(samples, sRGB, format, d.depthBufferBits, d.dimension);
    const bool multisampled = samples > 1;
    const bool bindMS = d.mipCount != 0;
    bool noResolve = false;
    if (multisampled)
    {
        mips = false;
        // noResolve means shaders read the colour surface itself, either because the device
        // resolves on its own or because the samples are bound directly. A multisampled texture
        // has no mip chain.
        noResolve = (d.dimension == kTexDim2DArray ? caps.multisampleAutoResolve2DArray : caps.multisampleAutoResolve) || bindMS;
    }

    // These ids decide which surface shaders see under m_TextureID. For ordinary formats it is the
    // colour surface, or the resolved one when a separate resolve is needed. For native depth it
    // is the depth surface, or none when that is multisampled and not kept. An id of 0 means the
    // surface cannot be sampled.
    TextureID colorID = 0, resolvedID = 0, depthID = 0;
    if (nativeDepth)
    {
        const bool keep = bindMS || (d.flags & kRTFlagKeepTextureOnMultisampledDepth) != 0;
        depthID = multisampled && !keep ? 0 : m_TextureID;
        m_DepthHasTextureID = false;
    }
    else
    {
        if (multisampled && !noResolve)
            resolvedID = m_TextureID;
        else
            colorID = m_TextureID;
        // Depth gets the second id when the flag demands it. Otherwise the device must support
        // sampled depth, and the texture must have a depth format and be a single-sampled 2D
        // texture or array, or a per-eye array without a separate resolve.
        const bool sampledDepth = (d.flags & kRTFlagBindDepthAsTexture) != 0 ||
            (d.depthBufferBits != 0 && caps.supportsDepthBufferTextures &&
                ((!multisampled && (d.dimension == kTexDim2D || d.dimension == kTexDim2DArray)) ||
                    (d.dimension == kTexDim2DArray && d.perEye != 0 && noResolve)));
        depthID = sampledDepth ? m_DepthTextureID : 0;
        m_DepthHasTextureID = sampledDepth;
    }

    // These flags go to the colour and the depth surface alike; the two sets are extended
    // separately afterwards.
    uint32_t shared = 0;
    if ((d.flags & kRTFlagUseDynamicScale) != 0 && caps.supportsDynamicResolution)
        shared |= kSurfaceCreateDynamicScale;
    if (d.perEye != 0)
        shared |= kSurfaceCreateVRUsage;
    if ((d.flags & kRTFlagAllowVerticalFlip) == 0)
        shared |= kSurfaceCreateNoFlip;
    uint32_t colorFlags = shared;
    if (mips)
        colorFlags |= kSurfaceCreateMipMaps;
    if (sRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (randomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    // A multisampled colour surface can have id 0 and still need storage, as it is the source of
    // the resolve. Native depth formats get a colour surface without storage, so there is still an
    // object to bind.
    if ((colorID == 0 && !multisampled) || nativeDepth)
        colorFlags |= kSurfaceCreateNoStorage;
    if ((d.flags & kRTFlagAutoGenerateMips) != 0)
        colorFlags |= kSurfaceCreateAutoGenerateMips;
    if (m_VRAllocateColor)
        colorFlags |= kSurfaceCreateVRAllocate;
    if ((d.memoryless & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        colorFlags |= kSurfaceCreateMemoryless;
    if (bindMS)
        colorFlags |= kSurfaceCreateBindMS;

    // A shared surface without storage has nothing to alias, so a surface of our own is made in
    // that case.
    if (sharedColor != nullptr && (sharedColor->flags & kSurfaceNoStorage) == 0)
        m_ColorSurface = device->AliasRenderSurface(colorID, sharedColor);
    else
        m_ColorSurface = device->CreateRenderColorSurface(colorID, d.width, d.height, samples, d.volumeDepth, d.dimension, format, colorFlags).object;
    // The colour surface holds the samples, and this single-sample surface under m_TextureID
    // receives the resolve when the target is switched. It is skipped when the flag says the
    // texture does without one.
    if (multisampled && !noResolve && (d.flags & kRTFlagNoResolvedColorSurface) == 0 && !bindMS)
        m_ResolvedColorSurface = device->CreateRenderColorSurface(resolvedID, d.width, d.height, 1, d.volumeDepth, d.dimension, format, colorFlags).object;

    // A shadow map starts with comparison mode 0, whatever was set before; SetShadowComparisonMode
    // can change it after creation.
    if (d.colorFormat == 3)
        d.mode = 0;
    m_DepthBoundMS = bindMS || ((d.flags & kRTFlagBindDepthAsTexture) != 0 && samples > 1);
    uint32_t depthFlags = shared;
    if (d.colorFormat == 3)
        depthFlags |= kSurfaceCreateShadowMap;
    if ((d.flags & kRTFlagExtraDepthSurface) != 0)
        depthFlags |= kSurfaceCreateExtraDepth;
    if (depthID == 0 && d.depthBufferBits == 0)
        depthFlags |= kSurfaceCreateNoStorage;
    if (m_VRAllocateDepth && d.perEye != 0)
        depthFlags |= kSurfaceCreateVRAllocate;
    if (d.depthBufferBits == 0)
        depthFlags |= kSurfaceCreateNoDepth;
    if ((d.memoryless & kRTMemorylessDepth) != 0)
        depthFlags |= kSurfaceCreateMemoryless;
    if (m_DepthBoundMS)
        depthFlags |= kSurfaceCreateBindMS;
    if (sharedDepth != nullptr && (sharedDepth->flags & kSurfaceNoStorage) == 0)
        m_DepthSurface = device->AliasRenderSurface(depthID, sharedDepth);
    else
        m_DepthSurface = device->CreateRenderDepthSurface(depthID, d.width, d.height, samples, d.volumeDepth, d.dimension, d.depthBufferBits, depthFlags).object;

    // Both surfaces are required. Even a texture without depth has a depth surface, made with the
    // no-depth and no-storage flags, so null here means a failure.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ReportError("RenderTexture.Create failed", id);
        // The memory counter was not raised yet: DestroySurfaces subtracts what was registered.
        DestroySurfaces();
        // A lone resolved surface (no colour, no depth) is not reached by DestroySurfaces.
        if (m_ResolvedColorSurface != nullptr)
        {
            RenderSurfaceHandle handle(m_ResolvedColorSurface);
            device->DestroyRenderSurface(handle);
            m_ResolvedColorSurface = nullptr;
        }
        m_DepthHasTextureID = false;
        return false;
    }

    // The amount is remembered, so DestroySurfaces takes off exactly what was added here.
    m_RegisteredMemory = uint32_t(GetRuntimeMemorySize());
    device->AddRenderTextureMemory(int64_t(m_RegisteredMemory));
    RegisterTextureID(m_TextureID, this);
    if (m_DepthHasTextureID)
        RegisterTextureID(m_DepthTextureID, this);
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    // The owner entries let GetActive and the resolve step find the texture from a bound surface.
    // The resolved surface gets no entry, as it is not the one bound for drawing.
    RegisterRenderSurfaceOwner(m_ColorSurface, this);
    RegisterRenderSurfaceOwner(m_DepthSurface, this);
    SetStoredColorSpace(sRGB ? 1 : 0);
    UpdateTexelSizeAndMipCount(mips);
    // The settings are sent last, once the texture ids, the colour space and the mip count they go
    // with are decided.
    ApplySettings();
    return true;
}

// Creates the surfaces on demand and answers null when that fails, so a non-null result can be
// used at once.
RenderTexture* RenderTexture::GetCreatedRenderTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::Release()
{
    GfxDevice* device = CurrentDevice();
    if (device != nullptr && IsCreated())
    {
        const int32_t id = GetInstanceID();
        // GetActive(0) finds the texture by its owner entry. The other branch looks through all
        // colour slots and the depth slot for surfaces that are bound without the texture being
        // the first target.
        if (GetActive(0) == this)
        {
            ReportWarning("Releasing render texture that is set to be RenderTexture.active!", id);
            SetActive(nullptr, 0, -1, 0, 0);
        }
        else
        {
            bool matched = false;
            for (int32_t i = 0; i < kMaxSupportedRenderTargets && !matched; ++i)
            {
                RenderSurfaceBase* active = device->GetActiveColorSurface(i).object;
                if (active != nullptr && (active == m_ColorSurface || active == m_ResolvedColorSurface || active == m_DepthSurface))
                {
                    ReportWarning("Releasing render texture that has a target bound as an active color surface!", id);
                    SetActive(nullptr, 0, -1, 0, 0);
                    // One switch to the back buffer unbinds everything, so the search stops after
                    // the first match and a single warning is given.
                    matched = true;
                }
            }
            if (!matched && m_DepthSurface != nullptr && device->GetActiveDepthSurface().object == m_DepthSurface)
            {
                ReportWarning("Releasing render texture that has a target bound as an active depth surface!", id);
                SetActive(nullptr, 0, -1, 0, 0);
            }
        }
    }
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    if (m_ColorSurface == nullptr && m_DepthSurface == nullptr)
        return;
    // The owner entries go before the surfaces do, so a lookup cannot lead from a destroyed
    // surface back to this texture.
    UnregisterRenderSurfaceOwner(m_ColorSurface);
    UnregisterRenderSurfaceOwner(m_DepthSurface);
    GfxDevice* device = CurrentDevice();
    if (device != nullptr)
        device->AddRenderTextureMemory(-int64_t(m_RegisteredMemory));
    // Reset so that the same memory is not subtracted twice. After a failed Create the figure is
    // still 0, so nothing is taken off then.
    m_RegisteredMemory = 0;
    RenderSurfaceBase** surfaces[] = {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface};
    for (RenderSurfaceBase** surface : surfaces)
    {
        if (*surface == nullptr)
            continue;
        // Cameras holding the surface among a script's buffers must not bind it once it is gone.
        OnRenderSurfaceDestroyed(*surface);
        // Without a device the pointers are still cleared, so the texture counts as not created.
        if (device != nullptr)
        {
            RenderSurfaceHandle handle(*surface);
            device->DestroyRenderSurface(handle);
        }
        *surface = nullptr;
    }
}

void RenderTexture::ReleaseAll()
{
    // The back buffer is bound first, so the releases below do not find their textures active and
    // warn.
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture = s_RegistryFirst; texture != nullptr;)
    {
        // Release drops the surfaces but leaves the texture in the list, so it can be created
        // again later.
        RenderTexture* next = texture->m_RegistryNext;
        texture->Release();
        texture = next;
    }
}

// Tells the device that a pooled texture's surfaces are idle; the surfaces themselves stay.
// NotifyReusedFromPool is the counterpart when the texture is handed out again.
void RenderTexture::NotifyReleasedToPool(bool flag)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr || !IsCreated())
        return;
    if (m_ColorSurface != nullptr)
        device->HintColorSurfaceReleased(m_ColorSurface, flag);
    if (m_ResolvedColorSurface != nullptr)
        device->HintColorSurfaceReleased(m_ResolvedColorSurface, flag);
    if (m_DepthSurface != nullptr)
        device->HintDepthSurfaceReleased(m_DepthSurface, flag);
}

void RenderTexture::NotifyReusedFromPool(uint32_t selection, const float* clearValues, uint32_t hintFlags)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr || !IsCreated())
        return;
    // The bits of selection pick the surfaces: 0x2 colour, 0x4 resolved colour, and 0x8 and 0x10
    // both the depth surface, told apart by the last argument.
    if ((selection & 0x2) != 0 && m_ColorSurface != nullptr)
        device->HintColorSurfaceAcquired(m_ColorSurface, clearValues, hintFlags);
    if ((selection & 0x4) != 0 && m_ResolvedColorSurface != nullptr)
        device->HintColorSurfaceAcquired(m_ResolvedColorSurface, clearValues, hintFlags);
    if ((selection & 0x8) != 0 && m_DepthSurface != nullptr)
        device->HintDepthSurfaceAcquired(m_DepthSurface, clearValues, 0);
    if ((selection & 0x10) != 0 && m_DepthSurface != nullptr)
        device->HintDepthSurfaceAcquired(m_DepthSurface, clearValues, 1);
}

// ---- Registry statistics ----

int32_t RenderTexture::CountRenderTextures()
{
    int32_t count = 0;
    for (RenderTexture* t = s_RegistryFirst; t != nullptr; t = t->m_RegistryNext)
        ++count;
    return count;
}

// Walks the textures that have been through OnLoaded, so one that was created without it is not
// counted.
int32_t RenderTexture::CountCreatedRenderTextures()
{
    int32_t count = 0;
    for (RenderTexture* t = s_RegistryFirst; t != nullptr; t = t->m_RegistryNext)
        count += t->IsCreated() ? 1 : 0;
    return count;
}

int32_t RenderTexture::SumCreatedRenderTextureMemory()
{
    int64_t sum = 0;
    for (RenderTexture* t = s_RegistryFirst; t != nullptr; t = t->m_RegistryNext)
        if (t->IsCreated())
            sum += int64_t(t->GetRuntimeMemorySize());
    // The sum is kept in 64 bits and limited at the end, so a large total answers INT32_MAX
    // instead of turning negative.
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

// ---- Render targets ----

RenderTexture* RenderTexture::GetActive(int32_t colorIndex)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceBase* surface = device->GetActiveColorSurface(colorIndex).object;
    // With no colour surface in the slot, the depth surface names the texture instead. A surface
    // without an owner entry gives null.
    if (surface == nullptr)
        surface = device->GetActiveDepthSurface().object;
    return surface != nullptr ? FindRenderSurfaceOwner(surface) : nullptr;
}

// A null texture, and also one whose creation fails, binds the back buffer instead. The answer is
// true even then, so callers who need to know must ask IsCreated.
bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t callerFlags)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return true;
    if (texture != nullptr)
    {
        texture->CreateWithSurfaces(nullptr, nullptr);
        if (!texture->IsCreated())
            texture = nullptr;
    }
    RenderSurfaceBase* color = texture != nullptr ? texture->m_ColorSurface : nullptr;
    RenderSurfaceBase* depth = texture != nullptr ? texture->m_DepthSurface : nullptr;
    // A texture without mip maps has only level 0, and so does the back buffer.
    if (texture == nullptr || !texture->HasMipMap())
        mipLevel = 0;
    RenderTargetSetup setup;
    BuildSetup(*device, setup, 1, &color, depth, mipLevel, cubeFace, depthSlice, callerFlags);
    RenderTexture* owners[1] = {texture};
    return ApplyRenderTargetSetup(setup, owners, callerFlags);
}

// Binds several surfaces at once. A null colour entry means the back buffer. owners may be null;
// of its entries only the first is read, for viewport and flip.
bool SetRenderTargetSurfaces(int32_t colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
    RenderTexture* const* owners, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t callerFlags)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return true;
    RenderTargetSetup setup;
    BuildSetup(*device, setup, colorCount, colorSurfaces, depthSurface, mipLevel, cubeFace, depthSlice, callerFlags);
    return ApplyRenderTargetSetup(setup, owners, callerFlags);
}

// Four steps in a fixed order: resolve the targets being left, bind the new ones, set the
// viewport, set the projection flip. The resolve has to come first, while the device still reports
// the old targets.
bool ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* owners, uint32_t callerFlags)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return true;
    if ((setup.flags & 0x20) == 0)
    {
        const int32_t activeCount = std::min(device->GetActiveRenderTargetCount(), kMaxSupportedRenderTargets);
        const int32_t setupCount = std::min(setup.colorCount, kMaxSupportedRenderTargets);
        for (int32_t i = 0; i < activeCount; ++i)
        {
            RenderSurfaceBase* active = device->GetActiveColorSurface(i).object;
            // A target that is also in the new set-up is still being drawn to, so its resolve
            // waits until it is left, unless flag 0x8 asks for it now.
            if ((setup.flags & 0x8) == 0 && active != nullptr &&
                std::find(setup.color, setup.color + setupCount, active) != setup.color + setupCount)
                continue;
            RenderSurfaceBase* lookup = active != nullptr ? active : device->GetActiveDepthSurface().object;
            RenderTexture* owner = lookup != nullptr ? FindRenderSurfaceOwner(lookup) : nullptr;
            // Only textures with a separate resolved surface need this: multisampled ones that
            // neither bind their samples directly nor do without that surface.
            if (owner != nullptr && owner->GetAntiAliasing() > 1 && (owner->GetFlags() & kRTFlagNoResolvedColorSurface) == 0 &&
                !owner->IsBoundMultisampled() && owner->GetResolvedColorSurface() != nullptr)
                device->ResolveColorSurface(RenderSurfaceHandle(owner->GetColorSurface()), RenderSurfaceHandle(owner->GetResolvedColorSurface()));
        }
    }
    // The device refuses a set-up with a depth surface among the colours; viewport and flip still follow.
    device->SetRenderTargets(setup);

    const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0] : nullptr;
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    RenderTexture* owner = owners != nullptr ? owners[0] : nullptr;
    if ((callerFlags & kRTKeepViewport) == 0)
    {
        // The size of the chosen mip level: 256 at level 3 is 256 >> 3 = 32. The floor of 1 covers
        // the long side's last levels, where 64 >> 8 would give 0.
        int32_t w = first != nullptr ? std::max(first->width >> setup.mipLevel, 1) : 1;
        int32_t h = first != nullptr ? std::max(first->height >> setup.mipLevel, 1) : 1;
        if (first != nullptr && (first->flags & kSurfaceDynamicallyScalable) != 0)
        {
            w = ScaleUp(w, GetScalableBufferManager().GetWidthScaleFactor());
            h = ScaleUp(h, GetScalableBufferManager().GetHeightScaleFactor());
        }
        const int32_t stereoMode = GetTempBufferStereoSetupMode();
        Camera* camera = GetCameraRegistry().GetCurrentCamera();
        RectInt viewport = {0, 0, w, h};
        // Outside stereo a texture target gets its full size. For the back buffer, or in stereo,
        // the current camera's rectangle comes first, then in stereo the owner's size, and last
        // the screen size.
        if (stereoMode == 0 && !backBuffer)
            viewport = RectInt{0, 0, w, h};
        else if (camera != nullptr)
            viewport = camera->GetPixelRectInt(true);
        else if (stereoMode != 0 && owner != nullptr)
            viewport = RectInt{0, 0, owner->GetDesc().width, owner->GetDesc().height};
        else
        {
            int32_t screenWidth = 0, screenHeight = 0;
            DefaultScreenSize(*device, screenWidth, screenHeight);
            viewport = RectInt{0, 0, screenWidth, screenHeight};
        }
        device->SetViewport(viewport);
    }
    // The back buffer is not flipped, nor is a target without an owner or one whose flag forbids
    // it.
    const bool flip = !backBuffer && owner != nullptr && (owner->GetFlags() & kRTFlagAllowVerticalFlip) != 0 &&
        !GetGraphicsCaps().noRenderTextureFlip;
    device->SetInvertProjectionMatrix(flip);
    return true;
}

// Clears colour to 0 and depth to 1. If the texture is already among the bound targets it is
// cleared in place, and everything bound beside it is cleared with it. Otherwise it is bound for
// the clear and the earlier targets are bound again.
void ClearRenderTexture(RenderTexture* texture)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr || texture == nullptr)
        return;
    const float black[4] = {0, 0, 0, 0};
    const int32_t count = std::min(device->GetActiveRenderTargetCount(), kMaxSupportedRenderTargets);
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    RenderTexture* owners[kMaxSupportedRenderTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        colors[i] = device->GetActiveColorSurface(i).object;
        RenderSurfaceBase* lookup = colors[i] != nullptr ? colors[i] : device->GetActiveDepthSurface().object;
        owners[i] = lookup != nullptr ? FindRenderSurfaceOwner(lookup) : nullptr;
        if (owners[i] == texture)
        {
            device->Clear(kGfxClearAll, black, 1.0f, 0);
            return;
        }
    }
    // Depth, cube face and viewport are read before SetActive replaces them.
    RenderSurfaceBase* depth = device->GetActiveDepthSurface().object;
    const int32_t cubeFace = device->GetBuiltinState().cubemapFace;
    const RectInt viewport = device->GetViewport();
    RenderTexture::SetActive(texture, 0, -1, texture->GetDimension() == kTexDim2DArray ? -1 : 0, 0);
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    // Arrays are bound with slice -1 and other targets with slice 0, for the restored target here
    // as for the cleared one above.
    const int32_t slice = count > 0 && colors[0] != nullptr && colors[0]->dimension == kTexDim2DArray ? -1 : 0;
    SetRenderTargetSurfaces(count, colors, depth, owners, 0, cubeFace, slice, 0);
    // Binding the old targets has just set a viewport of its own, so the saved one has to be put
    // back last.
    device->SetViewport(viewport);
}

void RenderTexture::DiscardContents()
{
    DiscardColorAndDepth(true, true);
}

void RenderTexture::DiscardColorAndDepth(bool color, bool depth)
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr || !IsCreated())
        return;
    if (color && m_ColorSurface != nullptr)
        device->DiscardSurfaceContents(RenderSurfaceHandle(m_ColorSurface));
    if (color && m_ResolvedColorSurface != nullptr)
        device->DiscardSurfaceContents(RenderSurfaceHandle(m_ResolvedColorSurface));
    if (depth && m_DepthSurface != nullptr)
        device->DiscardSurfaceContents(RenderSurfaceHandle(m_DepthSurface));
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return;
    device->ExpectSurfaceRestore(m_ColorSurface);
    device->ExpectSurfaceRestore(m_DepthSurface);
    device->ExpectSurfaceRestore(m_ResolvedColorSurface);
}

void RenderTexture::SetGlobalShaderProperty(const Texture* texture, int32_t name, ShaderPassState& state)
{
    TexturePropertyNameSet names;
    names.name = name;
    // Scale 1 and offset 0 are set along with the texture, so the property does not keep those of
    // a texture used before.
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    state.properties.SetTextureWithScaleOffset(names, texture, scale, offset);
}

void DiscardRenderTargetContents(RenderTexture* texture, bool color, bool depth)
{
    // A null texture stands for the back buffer, whose two surfaces are discarded directly.
    if (texture != nullptr)
    {
        texture->DiscardColorAndDepth(color, depth);
        return;
    }
    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return;
    if (color)
        device->DiscardSurfaceContents(device->GetBackBufferColorSurface());
    if (depth)
        device->DiscardSurfaceContents(device->GetBackBufferDepthSurface());
}

void RenderTexture::GenerateMips()
{
    const int32_t id = GetInstanceID();
    if (m_ColorSurface == nullptr)
    {
        ReportError("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", id);
        return;
    }
    if ((m_Desc.flags & kRTFlagMipMap) == 0)
    {
        ReportError("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", id);
        return;
    }
    // Mip maps the device makes by itself are not made by hand as well, so this is refused, as are
    // textures without a colour surface or without the mip flag.
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
    {
        ReportError("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable that behavior).", id);
        return;
    }
    if (GfxDevice* device = CurrentDevice())
        device->GenerateMips(m_ColorSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    GfxDevice* device = CurrentDevice();
    // Resolves on request, without waiting for a change of target. Without a separate resolved
    // surface there is nothing to do.
    if (device != nullptr && m_ResolvedColorSurface != nullptr)
        device->ResolveColorSurface(RenderSurfaceHandle(m_ColorSurface), RenderSurfaceHandle(m_ResolvedColorSurface));
}

void RenderTexture::ResolveAntiAliasedSurfaceInto(RenderTexture* target)
{
    GfxDevice* device = CurrentDevice();
    // Writes into the target's colour surface, which must exist already: neither texture is
    // created here.
    if (device != nullptr && target != nullptr && target->m_ColorSurface != nullptr && m_ColorSurface != nullptr)
        device->ResolveColorSurface(RenderSurfaceHandle(m_ColorSurface), RenderSurfaceHandle(target->m_ColorSurface));
}

// Moves a negative origin to 0 and takes the part cut off from the size: x -10 with width 100
// becomes x 0 with width 90. The size is then limited to the texture's own width and height.
void RenderTexture::ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabFromCurrentTarget(int32_t x, int32_t y, int32_t width, int32_t height)
{
    CreateWithSurfaces(nullptr, nullptr);
    // The copy needs a single-sample destination, so a multisampled texture receives it in its
    // resolved surface. When it has none, or creation failed, nothing is copied.
    RenderSurfaceBase* destination = m_Desc.antiAliasing < 2 ? m_ColorSurface : m_ResolvedColorSurface;
    if (destination == nullptr)
        return;
    ClampRectToSize(x, y, width, height);
    GrabIntoRenderSurface(destination, m_DepthSurface, x, y, width, height);
}

void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (GfxDevice* device = CurrentDevice())
        device->GrabIntoRenderTexture(RenderSurfaceHandle(color), RenderSurfaceHandle(depth), x, y, width, height);
}

namespace
{
// The device's resource reload (after a lost GL context) reaches the textures here.
void ReloadAllTexturesForDevice()
{
    Texture::ReloadAllTextures(true, true, false);
}

// Hands the device one function that reloads textures and one that releases all render textures.
// Those are not refilled here: SetActive creates their surfaces again at the next use.
const bool s_ResourceReloadInstalled = [] {
    SetGfxResourceReloadFunctions(GfxResourceReloadFunctions{ReloadAllTexturesForDevice, RenderTexture::ReleaseAll});
    return true;
}();
}
