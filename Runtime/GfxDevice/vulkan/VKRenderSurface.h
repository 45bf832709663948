// The Vulkan side of textures and render surfaces: VKTexture, the record the texture manager keeps
// per texture id (the current image and its sampler), and VKRenderSurface, a colour or depth
// target that takes its image from its texture record, from an image of its own (multisampled,
// memoryless, or without texture) or from the swap chain, and hands attachment views to the
// framebuffer cache. Changed on the render thread; graphics-job devices only read and record uses.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"
#include "Runtime/GfxDevice/vulkan/VKTextureUpload.h"

#include <atomic>
#include <cstdint>

class VKCommandRecorder;
class VKSampler;
class VKSwapChain;
class VKTextureManager;

class VKTexture
{
public:
    // Starts with the manager's default sampler and no image.
    explicit VKTexture(VKTextureManager* textureManager);
    // Releases the image.
    ~VKTexture();
    VKTexture(const VKTexture&) = delete;
    VKTexture& operator=(const VKTexture&) = delete;

    void Release();
    // Each creator replaces the image; false (and no image) when the new one could not be made,
    // an unsupported format included.
    bool UploadTexture(VKCommandRecorder* recorder, const VKTextureSourceData& source, int32_t dimension, VkExtent3D extent,
        int32_t textureFormat, uint32_t textureFormatFlags, uint32_t mipCount);
    bool CreateRenderTextureImage(VKCommandRecorder* recorder, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
        int32_t renderTextureFormat, bool sRGB, uint32_t mipCount, bool randomWrite, uint32_t samples);
    bool CreateDepthTextureImage(VKCommandRecorder* recorder, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
        int32_t depthKind, bool sampled, uint32_t mipCount, uint32_t samples);
    // Needs an uploaded image. An image the GPU still reads is replaced first (whole single-mip
    // regions by a new upload, others by a copy), so pending draws keep the old pixels. False when
    // nothing was written.
    bool UpdateSubImage(VKCommandRecorder* recorder, const VKSubImageData& data, int32_t dimension, uint32_t mip, VkOffset2D offset,
        VkExtent3D extent);
    void SetTextureParams(const SamplerSettings& settings);
    // The sampler for samplerKey, point-filtered while the image's format cannot be filtered.
    void RefreshSampler();
    VKImage* GetImageForUse(VKCommandRecorder* recorder);
    // All zero without an image.
    VkDescriptorImageInfo BindSampled(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages);
    VkDescriptorImageInfo BindStorage(VKCommandRecorder* recorder, VkPipelineStageFlags dstStages);
    void SetName(const char* name);

    VKTextureManager* manager;
    VKSampler* sampler;
    SamplerKey samplerKey;
    VKImage* image;
    // -1 for render textures and after a release.
    int32_t formatCode;
    // The sRGB choice of the last upload.
    uint32_t formatFlags;

private:
    void ReplaceImage(VKImage* newImage);
};

// Flags of the engine surface record read here.
enum VKSurfaceFlags : uint32_t
{
    kVKSurfaceMipmapped = 0x2,
    kVKSurfaceSRGB = 0x4,
    // 0x8 on a depth surface: a shadow map (sampled like every depth surface with a texture id).
    kVKSurfaceShadowMapDepth = 0x8,
    kVKSurfaceRandomWrite = 0x10,
    kVKSurfaceNoImage = 0x40,
    kVKSurfaceRegenerateMips = 0x80,
    kVKSurfaceReportToVR = 0x400,
    kVKSurfaceMemoryless = 0x2000,
    kVKSurfaceTextureMultisampled = 0x4000,
};

// Up to a power of two, 1 to 64.
uint32_t RoundSampleCount(int32_t samples);

// Layers, depth and mips of a surface's images by its dimension and flags.
struct VKSurfaceImageShape
{
    VkExtent3D extent;
    uint32_t layerCount;
    uint32_t mipCount;
};
VKSurfaceImageShape ComputeSurfaceImageShape(const RenderSurfaceBase& surface);

// What a surface and its clones hold together: each holder lets go on release, and the last one
// releases the own image and the texture record the images were made under.
struct VKSurfaceShare
{
    std::atomic<int32_t> holders;
    TextureID textureID;
};

struct VKRenderSurface : RenderSurfaceBase, VKAttachmentSurface
{
    // Every field zero, one sample, 2D.
    VKRenderSurface();
    ~VKRenderSurface() override = default;

    static VKRenderSurface* FromBase(RenderSurfaceBase* surface) { return static_cast<VKRenderSurface*>(surface); }

    void BindToSwapChain(VKSwapChain* chain);
    void DetachFromSwapChain();

    // Each answers false when the surface should have an image and none could be made.
    bool CreateColor(VKCommandRecorder* recorder, VKTextureManager* manager, int32_t renderTextureFormat);
    bool CreateDepth(VKCommandRecorder* recorder, VKTextureManager* manager, int32_t depthKind);
    bool CreateBackBufferColor(VKCommandRecorder* recorder, VKTextureManager* manager, uint32_t imageIndex, int32_t sampleCount);
    bool CreateBackBufferDepth(VKCommandRecorder* recorder, VKTextureManager* manager, VKSwapChain* chain, int32_t depthKind,
        int32_t sampleCount);
    // A shared surface only lets go of its holding unless it is the last holder.
    void ReleaseVulkanData(VKTextureManager* manager);
    // Keeps the images this record holds (its texture's and its own, not a swap chain's) until the
    // GPU is past fenceValue. Called before a release with the value the next submission signals:
    // commands recorded so far may name the images under an older, already passed value.
    void RetainUntil(uint64_t fenceValue);
    // Makes this record a copy of source that holds source's images with it (a clone or an alias);
    // what this record held before is let go first.
    void CopyFrom(const VKRenderSurface& source, VKTextureManager* manager);

    VkFormat GetVkFormat() const override;
    uint32_t GetLayerCount() const;
    uint32_t GetMipCount() const;
    VkExtent3D GetExtent() const;
    VKImage* GetImage(int32_t imageIndex) const override;
    VKImage* GetImageForUse(VKCommandRecorder* recorder, int32_t imageIndex);
    uint32_t GetSampleCount() const override { return samples > 0 ? uint32_t(samples) : 1u; }

    bool NeedsResolve() const override;
    VKImage* GetResolveImage(int32_t imageIndex) const;
    VKImage* GetResolveImageForUse(VKCommandRecorder* recorder, int32_t imageIndex);

    AttachmentView GetAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t imageIndex, int32_t mip) override;
    AttachmentView GetResolveAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t imageIndex,
        int32_t mip) override;

    void SetName(const char* name);

    VKTexture* texture;
    // A multisampled or memoryless image, or a depth buffer without texture.
    VKImage* ownImage;
    VKSwapChain* swapChain;
    bool swapChainBacked;
    // Null while no copy shares the images; set on the source by the first copy.
    mutable VKSurfaceShare* share;

private:
    VKImage* SwapChainImage(int32_t imageIndex) const;
    void ReleaseOwnImage();
    AttachmentView TextureAttachmentView(VKCommandRecorder* recorder, int32_t face, int32_t slice, int32_t mip);
};
