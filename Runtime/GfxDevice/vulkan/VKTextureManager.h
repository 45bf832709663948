// VKTextureManager: the Vulkan device's owner of what every recording thread shares about images:
// the image memory pool, the sampler cache keyed by the packed sampler key with its table for the
// engine's 9-bit sampler codes, the default sampler, the engine buffers registered by id, and the
// texture records registered under engine texture ids in the process-wide texture-id map. Image
// creation and upload (VKTextureUpload.h) go through it with its creation context.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/GfxDevice/vulkan/VKTextureUpload.h"

#include <atomic>
#include <cstdint>

class TextureIDMap;
class VKBufferManager;
class VKCommandRecorder;
class VKFramebufferCache;
class VKTexture;

// One cached VkSampler; it lives in the manager's cache until the manager goes.
class VKSampler : public VKResource
{
public:
    VKSampler(const SamplerKey& samplerKey, VkDevice samplerDevice);
    ~VKSampler() override;

    SamplerKey key;
    uint64_t sampler;
    VkDevice device;
};

// The sampling settings of a 9-bit sampler code: bits 0-1 filter (3 reads as point), 2-3 wrap U,
// 4-5 wrap V, 6-7 wrap W, bit 8 depth comparison; anisotropy 1, no mip bias.
SamplerSettings SamplerSettingsFromCode(uint32_t code);
// Bilinear, repeat on every axis, anisotropy 1, no bias, no comparison.
SamplerSettings DefaultSamplerSettings();

// The value a texture-id map entry holds for an id reserved without a record.
inline void* const kReservedTextureRecord = reinterpret_cast<void*>(uintptr_t(1));

class VKTextureManager
{
public:
    static constexpr uint32_t kSamplerCodeCount = 512;

    // Records are registered in textureIds, the process-wide map when null.
    VKTextureManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferManager* bufferManager,
        VKFramebufferCache* framebufferCache, VKReleaseQueue* releaseQueue, TextureIDMap* textureIds = nullptr);
    // Releases every sampler; the records still registered are the device's to delete first.
    ~VKTextureManager();
    VKTextureManager(const VKTextureManager&) = delete;
    VKTextureManager& operator=(const VKTextureManager&) = delete;

    // Never null: when vkCreateSampler fails the key answers the point sampler made at start-up.
    // Any thread.
    VKSampler* GetOrCreateSampler(const SamplerKey& key, VkDevice device);
    VKSampler* GetSampler(const SamplerKey& key) { return GetOrCreateSampler(key, m_Device); }
    // Codes at or above 512 are masked to nine bits.
    VKSampler* GetSamplerByCode(uint32_t code);
    VKSampler* GetDefaultSampler() const { return m_DefaultSampler; }
    // The point sampler failed creations fall back on (code 0).
    VKSampler* GetFallbackSampler() const { return m_FallbackSampler; }

    // Device thread only. The first registration of an id wins.
    void RegisterBuffer(uint32_t id, void* buffer);
    void* FindBuffer(uint32_t id) const;
    void UnregisterBuffer(uint32_t id);

    // Lock-free; null for id 0, absent or reserved ids.
    VKTexture* FindTexture(TextureID id) const;
    // Null for id 0 and for reserved ids (nothing is made for them).
    VKTexture* GetOrCreateTexture(TextureID id);
    void ReserveTextureId(TextureID id);
    // Unregisters the id and destroys its record, if any.
    void DeleteTexture(TextureID id);

    // The creators and uploads of VKTextureUpload.h with this manager's context.
    VKImage* CreateTextureImage(VKCommandRecorder* recorder, int32_t dimension, const VKTextureSourceData& source,
        VkExtent3D extent, int32_t textureFormat, bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples);
    VKImage* CreateRenderTextureImage(int32_t dimension, uint32_t layerCount, VkExtent3D extent, int32_t renderTextureFormat,
        bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples);
    VKImage* CreateReformattedCopy(VKCommandRecorder* recorder, VKImage* source, int32_t dimension, int32_t textureFormat, bool sRGB);
    bool UploadSubImage(VKCommandRecorder* recorder, VKImage* image, const VKSubImageData& data, uint32_t mip, VkOffset2D offset,
        VkExtent3D extent);

    VKTextureUploadContext GetUploadContext() const;
    const VKImageCreationContext& GetImageCreationContext() const { return m_CreationContext; }
    VkDevice GetDevice() const { return m_Device; }
    VkPhysicalDevice GetPhysicalDevice() const { return m_PhysicalDevice; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }
    VKBufferManager* GetBufferManager() const { return m_BufferManager; }
    TextureIDMap& GetTextureIds() const { return *m_TextureIds; }
    uint32_t GetCachedSamplerCountForTests() const { return m_SamplerCache.GetLiveCountForTests(); }
    // The fence value of the submission the device is recording now: every command recorded so
    // far goes out with it or earlier, so an image replaced now must live until it has passed,
    // whatever stamp the image carries. Any thread; 0 until the device sets it.
    void SetRecordingFence(uint64_t fenceValue) { m_RecordingFence.store(fenceValue, std::memory_order_release); }
    uint64_t GetRecordingFence() const { return m_RecordingFence.load(std::memory_order_acquire); }

    // One opaque black texel of each image dimension (2D, 3D, cube, 2D array, cube array), bound
    // where a program's texture slot has no image: a descriptor left unwritten is undefined
    // behaviour the driver may crash on. Made once, device thread, through an upload recorder;
    // a dimension the device cannot make stays null.
    void CreateFallbackImages(VKCommandRecorder* recorder);
    // Null for dimensions outside 2-6 and those not made.
    VKImage* GetFallbackImage(int32_t dimension) const;

private:
    struct BufferEntry
    {
        uint32_t id;
        void* buffer;
    };
    static void* CreateSamplerObject(const void* key, void* context);
    static void ReleaseSamplerObject(const void* key, void* object);
    size_t LowerBoundBuffer(uint32_t id) const;

    VkPhysicalDevice m_PhysicalDevice;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties;
    VkDevice m_Device;
    VKPooledMemoryAllocator m_ImageMemory;
    VKMemoryAllocator* m_MemoryAllocator;
    VKBufferManager* m_BufferManager;
    VKSampler* m_DefaultSampler;
    VKSampler* m_FallbackSampler;
    VKFramebufferCache* m_FramebufferCache;
    VKReleaseQueue* m_ReleaseQueue;
    std::atomic<uint64_t> m_RecordingFence{0};
    VKImageCreationContext m_CreationContext;
    VKStateCache m_SamplerCache;
    // Written without a lock: racing first uses store the same cached sampler.
    std::atomic<VKSampler*> m_SamplerTable[kSamplerCodeCount];
    // Sorted by id.
    dynamic_array<BufferEntry> m_BuffersById;
    TextureIDMap* m_TextureIds;
    // Indexed by dimension - 2.
    static constexpr int kFallbackImageCount = 5;
    VKImage* m_FallbackImages[kFallbackImageCount] = {};
};
