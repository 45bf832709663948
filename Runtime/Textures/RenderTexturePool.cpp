// The pool's operations on its textures, carried out by RenderTexture: the description is applied
// through the texture's own setter, surfaces come from RenderTexture::Create, sampler resets and
// filter modes reach the device through ApplySettings, hints go through the texture's surfaces.
#include "Runtime/Textures/RenderTexturePool.h"

#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Textures/RenderTexture.h"

#include <new>

namespace
{
// The cast is unchecked, so the object must really be a RenderTexture, as those made by
// NewRenderTexture are. AsPooledRenderTexture is the checked way in.
RenderTexture& AsRenderTexture(Object& texture)
{
    return static_cast<RenderTexture&>(texture);
}

// What the pool selects when it hands a texture out again: colour, resolved colour and depth.
constexpr uint32_t kReusedSurfaces = 0x2 | 0x4 | 0x8;

// The provider has no state of its own; each call works on the texture passed in, so one instance
// serves the whole pool.
class RenderTexturePoolProvider : public TempBufferTextureProvider
{
public:
    Object* NewRenderTexture() override
    {
        // Memory and construction are separate steps: a failed allocation returns null before the
        // constructor runs. The 16 is the alignment in bytes.
        void* memory = KavriMallocAligned(sizeof(RenderTexture), kMemBaseObject, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return Object::AssignInstanceID(new (memory) RenderTexture(kMemBaseObject, kCreateObjectDefault));
    }
    void SetRenderTextureDesc(Object& texture, const RenderTextureDesc& desc) override
    {
        // Has to come before Create, because a created texture refuses a new description.
        AsRenderTexture(texture).SetRenderTextureDesc(desc);
    }
    void SetUseDynamicScale(Object& texture, bool dynamicScale) override { AsRenderTexture(texture).SetUseDynamicScale(dynamicScale); }
    bool Create(Object& texture) override { return AsRenderTexture(texture).Create(); }
    void DiscardContents(Object& texture) override { AsRenderTexture(texture).DiscardContents(); }
    // A pooled texture may still carry the sampler settings of its last user; this puts filter,
    // anisotropy, mip bias and all three wrap modes back to fixed values.
    void ResetSamplingSettings(Object& texture) override
    {
        RenderTexture& rt = AsRenderTexture(texture);
        GLTextureSettings& settings = rt.GetSettingsForWriting();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        // The writes above only change the stored settings, so this call must come after them.
        rt.ApplySettings();
    }
    // SetFlagBits makes no check, so the flag can be switched on a texture that is already
    // created, where the ordinary setters would refuse.
    void SetCreateOnDemandFlag(Object& texture, bool set) override { AsRenderTexture(texture).SetFlagBits(kRTFlagCreateOnDemand, set); }
    void SetTexelHeightSign(Object& texture, bool positive) override { AsRenderTexture(texture).SetTexelHeightSign(positive); }
    // Passes all three surface bits (0xE together), with no clear values and no hint flags.
    void NotifyReusedFromPool(Object& texture) override { AsRenderTexture(texture).NotifyReusedFromPool(kReusedSurfaces, nullptr, 0); }
    void NotifyReleasedToPool(Object& texture) override { AsRenderTexture(texture).NotifyReleasedToPool(false); }
    RenderTextureDesc GetRenderTextureDesc(Object& texture) override { return AsRenderTexture(texture).GetDesc(); }
    // Copies need single-sample texels: with two or more samples the resolved surface is handed
    // out, with one sample the colour surface itself.
    RenderSurfaceHandle GetCopyColorSurface(Object& texture) override
    {
        const RenderTexture& rt = AsRenderTexture(texture);
        return RenderSurfaceHandle(rt.GetAntiAliasing() >= 2 ? rt.GetResolvedColorSurface() : rt.GetColorSurface());
    }
    TextureID GetTextureID(Object& texture) override { return AsRenderTexture(texture).GetTextureID(); }
    void SetFilterMode(Object& texture, int32_t mode) override { AsRenderTexture(texture).SetFilterMode(mode); }
    // Unlike the copy surface, this is the colour surface whatever the sample count, since
    // rendering goes into the multisampled one.
    RenderSurfaceHandle GetRenderColorSurface(Object& texture) override { return RenderSurfaceHandle(AsRenderTexture(texture).GetColorSurface()); }
    RenderSurfaceHandle GetRenderDepthSurface(Object& texture) override { return RenderSurfaceHandle(AsRenderTexture(texture).GetDepthSurface()); }
};

// The address of this single object also serves as its identity: the functions below compare
// against it to tell whether this provider is the installed one.
RenderTexturePoolProvider s_Provider;
}

TempBufferTextureProvider& GetRenderTexturePoolProvider()
{
    return s_Provider;
}

void InstallRenderTexturePoolProvider()
{
    SetTempBufferTextureProvider(&s_Provider);
}

void RemoveRenderTexturePoolProvider()
{
    // Removes the provider only while it is the installed one, so a different provider set in the
    // meantime stays in place.
    if (&GetTempBufferTextureProvider() == &s_Provider)
        SetTempBufferTextureProvider(nullptr);
}

RenderTexture* AsPooledRenderTexture(Object* texture)
{
    // The null test must come first, as IsDerivedFrom is called on the object. The type test is
    // what makes the static_cast below valid.
    if (texture == nullptr || &GetTempBufferTextureProvider() != &s_Provider || !texture->IsDerivedFrom(&kTypeRecordRenderTexture))
        return nullptr;
    return static_cast<RenderTexture*>(texture);
}
