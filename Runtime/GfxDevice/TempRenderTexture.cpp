// The stand-in render texture of the temporary-texture pool and the provider seam.
#include "Runtime/GfxDevice/TempRenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>

// Keeps a render texture's description and device surfaces, and lets the pool work on it through a
// replaceable provider. A description is stored first, Create then makes the surfaces from it on
// the calling thread's device, and the hints and discards act on whichever handles are valid.
// ReleaseSurfaces gives the surfaces back, at the latest from the destructor. The default provider
// casts each object it is given to TempRenderTexture, so it must only receive objects of that
// type.
TempRenderTexture::TempRenderTexture(MemLabel label)
    : Object(label), flags(0), dynamicScale(false), texelHeightPositive(true), filterMode(1), aniso(1), mipBias(0.0f),
      wrapU(0), wrapV(0), wrapW(0), applySettingsCount(0), discardCount(0), m_Name(kMemTexture), m_TextureID(0)
{
    std::memset(&desc, 0, sizeof(desc));
}

TempRenderTexture::~TempRenderTexture()
{
    ReleaseSurfaces();
}

// Clears the description and its derived state only. Surfaces, sampling settings and the counters
// stay as they are.
void TempRenderTexture::Reset()
{
    std::memset(&desc, 0, sizeof(desc));
    flags = 0;
    dynamicScale = false;
}

bool TempRenderTexture::Create()
{
    // A second call keeps the existing surfaces, so a description changed after creation has no
    // effect until they are released.
    if (IsCreated())
        return true;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // The default formats are resolved in a local copy. The description keeps the requested value,
    // which the pool compares when it looks for a match.
    int32_t format = desc.colorFormat;
    if (format == kRTFormatDefault)
        format = device->GetDefaultColorFormat();
    else if (format == kRTFormatDefaultHDR)
        format = device->GetDefaultHDRColorFormat();
    m_TextureID = device->AllocateTextureID();
    m_Color = device->CreateRenderColorSurface(m_TextureID, desc.width, desc.height, desc.antiAliasing, desc.volumeDepth,
        desc.dimension, format, desc.flags);
    // With 4 samples, for example, the colour surface has 4 and a second one of the same size has
    // 1 to receive the resolved image. With 1 sample the colour surface serves both purposes.
    if (desc.antiAliasing > 1)
        m_Resolve = device->CreateRenderColorSurface(m_TextureID, desc.width, desc.height, 1, desc.volumeDepth, desc.dimension,
            format, desc.flags);
    if (desc.depthBufferBits > 0)
        m_Depth = device->CreateRenderDepthSurface(m_TextureID, desc.width, desc.height, desc.antiAliasing, desc.volumeDepth,
            desc.dimension, desc.depthBufferBits, desc.flags);
    return m_Color.IsValid();
}

void TempRenderTexture::ReleaseSurfaces()
{
    if (!IsCreated() && !m_Resolve.IsValid())
        return;
    // Surfaces belong to the device that made them; the stand-in is only ever used with the
    // calling thread's device.
    if (GfxDevice* device = GetGfxDevice())
    {
        device->DestroyRenderSurface(m_Color);
        device->DestroyRenderSurface(m_Resolve);
        device->DestroyRenderSurface(m_Depth);
    }
    // With the handles cleared, a later call, such as the one from the destructor, returns early
    // instead of destroying the surfaces twice.
    m_Color = m_Resolve = m_Depth = RenderSurfaceHandle();
}

namespace
{
TempRenderTexture& AsStandIn(Object& texture)
{
    return static_cast<TempRenderTexture&>(texture);
}

class StandInTextureProvider : public TempBufferTextureProvider
{
public:
    // Returns an object registered under a new instance ID but without surfaces, or null when the
    // allocation fails. The memory is allocated separately, so the object is constructed in place.
    Object* NewRenderTexture() override
    {
        void* memory = KavriMallocAligned(sizeof(TempRenderTexture), kMemBaseObject, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return Object::AssignInstanceID(new (memory) TempRenderTexture(kMemBaseObject));
    }
    void SetRenderTextureDesc(Object& texture, const RenderTextureDesc& desc) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        rt.desc = desc;
        // A separate copy, so that SetCreateOnDemandFlag can change the live flags while the
        // description keeps those it was given.
        rt.flags = desc.flags;
    }
    void SetUseDynamicScale(Object& texture, bool dynamicScale) override { AsStandIn(texture).dynamicScale = dynamicScale; }
    bool Create(Object& texture) override { return AsStandIn(texture).Create(); }
    void DiscardContents(Object& texture) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        // Counted before the device and surface checks, so a texture with no surfaces yet still
        // records the call.
        ++rt.discardCount;
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        if (rt.GetColorSurface().IsValid())
            device->DiscardSurfaceContents(rt.GetColorSurface());
        if (rt.GetResolveSurface().IsValid())
            device->DiscardSurfaceContents(rt.GetResolveSurface());
        if (rt.GetDepthSurface().IsValid())
            device->DiscardSurfaceContents(rt.GetDepthSurface());
    }
    void ResetSamplingSettings(Object& texture) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        rt.filterMode = 1;
        // Anisotropy 0 and wrap mode 1 differ from the constructor's 1 and 0, which makes a reset
        // texture distinguishable from a new one.
        rt.aniso = 0;
        rt.mipBias = 0.0f;
        rt.wrapU = rt.wrapV = rt.wrapW = 1;
        ++rt.applySettingsCount;
    }
    void SetCreateOnDemandFlag(Object& texture, bool set) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        rt.flags = set ? (rt.flags | kRTFlagCreateOnDemand) : (rt.flags & ~uint32_t(kRTFlagCreateOnDemand));
    }
    void SetTexelHeightSign(Object& texture, bool positive) override { AsStandIn(texture).texelHeightPositive = positive; }
    // Sends one hint per existing surface: a multisampled texture with depth gives two colour
    // hints and one depth hint, and a texture not yet created gives none.
    void NotifyReusedFromPool(Object& texture) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        if (rt.GetColorSurface().IsValid())
            device->HintColorSurfaceAcquired(rt.GetColorSurface().object, nullptr, 0);
        if (rt.GetResolveSurface().IsValid())
            device->HintColorSurfaceAcquired(rt.GetResolveSurface().object, nullptr, 0);
        if (rt.GetDepthSurface().IsValid())
            device->HintDepthSurfaceAcquired(rt.GetDepthSurface().object, nullptr, 0);
    }
    void NotifyReleasedToPool(Object& texture) override
    {
        TempRenderTexture& rt = AsStandIn(texture);
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr || !rt.IsCreated())
            return;
        if (rt.GetColorSurface().IsValid())
            device->HintColorSurfaceReleased(rt.GetColorSurface().object, false);
        if (rt.GetResolveSurface().IsValid())
            device->HintColorSurfaceReleased(rt.GetResolveSurface().object, false);
        if (rt.GetDepthSurface().IsValid())
            device->HintDepthSurfaceReleased(rt.GetDepthSurface().object, false);
    }
    RenderTextureDesc GetRenderTextureDesc(Object& texture) override { return AsStandIn(texture).desc; }
    RenderSurfaceHandle GetCopyColorSurface(Object& texture) override
    {
        const TempRenderTexture& rt = AsStandIn(texture);
        // Copies need single-sample contents, so a multisampled texture offers its resolve
        // surface. The limit agrees with Create, which makes that surface for more than one
        // sample.
        return rt.desc.antiAliasing >= 2 ? rt.GetResolveSurface() : rt.GetColorSurface();
    }
    TextureID GetTextureID(Object& texture) override { return AsStandIn(texture).GetTextureID(); }
    void SetFilterMode(Object& texture, int32_t mode) override { AsStandIn(texture).filterMode = mode; }
    RenderSurfaceHandle GetRenderColorSurface(Object& texture) override { return AsStandIn(texture).GetColorSurface(); }
    RenderSurfaceHandle GetRenderDepthSurface(Object& texture) override { return AsStandIn(texture).GetDepthSurface(); }
};

StandInTextureProvider s_StandInProvider;
TempBufferTextureProvider* s_Provider = &s_StandInProvider;
}

// Only the pointer is stored, so the caller keeps ownership and must install another provider, or
// null, before destroying this one.
void SetTempBufferTextureProvider(TempBufferTextureProvider* provider)
{
    s_Provider = provider != nullptr ? provider : &s_StandInProvider;
}

TempBufferTextureProvider& GetTempBufferTextureProvider()
{
    return *s_Provider;
}
