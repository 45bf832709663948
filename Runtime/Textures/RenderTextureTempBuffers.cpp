// The temporary pool's provider over RenderTexture.
#include "Runtime/Textures/RenderTextureTempBuffers.h"

#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
    // Lets the temporary pool work on RenderTexture objects by passing its requests on to the
    // texture's own methods. The pool deals in plain Object references, which the helper casts
    // down unchecked, so the provider may only be given render textures such as those
    // NewRenderTexture produces. The single static provider holds no data, and its address also
    // serves AsPooledRenderTexture as the test for which provider is installed.
    RenderTexture& AsRenderTexture(Object& texture)
    {
        return static_cast<RenderTexture&>(texture);
    }

    class RenderTextureProvider final : public TempBufferTextureProvider
    {
    public:
        Object* NewRenderTexture() override
        {
            return ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemBaseObject, kCreateObjectDefault);
        }
        void SetRenderTextureDesc(Object& texture, const RenderTextureDesc& desc) override { AsRenderTexture(texture).SetRenderTextureDesc(desc); }
        void SetUseDynamicScale(Object& texture, bool dynamicScale) override { AsRenderTexture(texture).SetUseDynamicScale(dynamicScale); }
        bool Create(Object& texture) override { return AsRenderTexture(texture).Create(); }
        void DiscardContents(Object& texture) override
        {
            RenderTexture& rt = AsRenderTexture(texture);
            // A texture created on demand can come back to the pool without ever having had
            // surfaces, and then there is nothing to discard.
            if (rt.IsCreated())
                rt.DiscardContents();
        }
        void ResetSamplingSettings(Object& texture) override
        {
            RenderTexture& rt = AsRenderTexture(texture);
            rt.SetFilterMode(1);
            rt.SetAnisoLevel(0);
            rt.SetMipMapBias(0.0f);
            rt.SetWrapMode(1);
            // Applied last, so that the device ends up with the complete reset state and not a mix
            // with the previous user's settings.
            rt.ApplySettings();
        }
        void SetCreateOnDemandFlag(Object& texture, bool set) override { AsRenderTexture(texture).SetFlagBits(kRTFlagCreateOnDemand, set); }
        void SetTexelHeightSign(Object& texture, bool positive) override { AsRenderTexture(texture).SetTexelHeightSign(positive); }
        void NotifyReusedFromPool(Object& texture) override { AsRenderTexture(texture).NotifyReusedFromPool(0x1E, nullptr, 0); }
        void NotifyReleasedToPool(Object& texture) override { AsRenderTexture(texture).NotifyReleasedToPool(false); }
        RenderTextureDesc GetRenderTextureDesc(Object& texture) override { return AsRenderTexture(texture).GetDesc(); }
        RenderSurfaceHandle GetCopyColorSurface(Object& texture) override
        {
            RenderTexture& rt = AsRenderTexture(texture);
            // From 2 samples up a copy reads the resolved surface; at 1 sample the colour surface
            // is itself single-sampled.
            return RenderSurfaceHandle(rt.GetAntiAliasing() >= 2 ? rt.GetResolvedColorSurface() : rt.GetColorSurface());
        }
        TextureID GetTextureID(Object& texture) override { return AsRenderTexture(texture).GetTextureID(); }
        void SetFilterMode(Object& texture, int32_t mode) override { AsRenderTexture(texture).SetFilterMode(mode); }
    };

    RenderTextureProvider s_Provider;
}

TempBufferTextureProvider& GetRenderTextureTempBufferProvider()
{
    return s_Provider;
}

RenderTexture* AsPooledRenderTexture(Object* texture)
{
    // Null is ruled out first because the type test calls into the object. With another provider
    // installed the answer is null, even for a render texture.
    if (texture == nullptr || &GetTempBufferTextureProvider() != &s_Provider || !texture->IsDerivedFrom(&kTypeRecordRenderTexture))
        return nullptr;
    return static_cast<RenderTexture*>(texture);
}
