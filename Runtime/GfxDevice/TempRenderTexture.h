// What the temporary render-texture pool needs of a render texture, as a seam the textures
// install (`TempBufferTextureProvider`), and the small render texture that stands in until they do:
// it keeps its description, name and flags and makes its surfaces on the calling thread's device.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Objects/BaseObject.h"

// Every object the pool hands these operations is one the same provider created.
class TempBufferTextureProvider
{
public:
    virtual ~TempBufferTextureProvider() {}
    // A new render texture (label BaseObject, aligned to 16) with its instance id; null on failure.
    virtual Object* NewRenderTexture() = 0;
    // Applies a description to a texture whose surfaces do not exist yet.
    virtual void SetRenderTextureDesc(Object& texture, const RenderTextureDesc& desc) = 0;
    virtual void SetUseDynamicScale(Object& texture, bool dynamicScale) = 0;
    // Creates the GPU surfaces when not yet created.
    virtual bool Create(Object& texture) = 0;
    virtual void DiscardContents(Object& texture) = 0;
    // Filter mode 1, no anisotropy or mip bias, wrap mode 1 on every axis, applied to the device.
    virtual void ResetSamplingSettings(Object& texture) = 0;
    virtual void SetCreateOnDemandFlag(Object& texture, bool set) = 0;
    virtual void SetTexelHeightSign(Object& texture, bool positive) = 0;
    // Forward the pool's hints about the texture's surfaces to the calling thread's device.
    virtual void NotifyReusedFromPool(Object& texture) = 0;
    virtual void NotifyReleasedToPool(Object& texture) = 0;
    // What a grab into a pooled texture reads and sets: its description, the colour surface a
    // copy lands in (the resolved one of an anti-aliased texture), the id shaders bind it by.
    virtual RenderTextureDesc GetRenderTextureDesc(Object& texture) = 0;
    virtual RenderSurfaceHandle GetCopyColorSurface(Object& texture) = 0;
    virtual TextureID GetTextureID(Object& texture) = 0;
    virtual void SetFilterMode(Object& texture, int32_t mode) = 0;
    // The surfaces a command buffer renders into when it targets a pooled texture.
    virtual RenderSurfaceHandle GetRenderColorSurface(Object& texture) { return GetCopyColorSurface(texture); }
    virtual RenderSurfaceHandle GetRenderDepthSurface(Object& texture) { return RenderSurfaceHandle(); }
};

// The stand-in's provider until the textures install theirs; null restores it.
void SetTempBufferTextureProvider(TempBufferTextureProvider* provider);
TempBufferTextureProvider& GetTempBufferTextureProvider();

// The stand-in render texture.
class TempRenderTexture : public Object
{
public:
    explicit TempRenderTexture(MemLabel label);
    ~TempRenderTexture() override;

    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name != nullptr ? name : ""; }

    bool Create();
    void ReleaseSurfaces();
    bool IsCreated() const { return m_Color.IsValid() || m_Depth.IsValid(); }

    RenderTextureDesc desc;
    uint32_t flags;
    bool dynamicScale;
    bool texelHeightPositive;
    int32_t filterMode;
    int32_t aniso;
    float mipBias;
    int32_t wrapU, wrapV, wrapW;
    int32_t applySettingsCount;
    int32_t discardCount;

    RenderSurfaceHandle GetColorSurface() const { return m_Color; }
    RenderSurfaceHandle GetResolveSurface() const { return m_Resolve; }
    RenderSurfaceHandle GetDepthSurface() const { return m_Depth; }
    TextureID GetTextureID() const { return m_TextureID; }

private:
    EngineString m_Name;
    TextureID m_TextureID;
    RenderSurfaceHandle m_Color;
    RenderSurfaceHandle m_Resolve;
    RenderSurfaceHandle m_Depth;
};
