// The device-wide cache of descriptor set layouts: programs describe each of their sets in a
// fixed-size key and share one reference-counted provider (layout plus its descriptor sets) per
// distinct key. Any thread that creates or destroys programs may use it.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstdint>

class VKDescriptorSetProvider;

// Compared and hashed as raw bytes: every byte beyond the used binding words is zero. Byte 0 of a
// real key is at most 32; 255 and 254 are the map's reserved empty and deleted keys.
struct DescriptorSetLayoutKey
{
    static constexpr uint32_t kMaxBindings = 32;

    uint8_t bindingCount;
    uint8_t zero[3];
    // Bits 0-4 binding number, 8-11 descriptor type, 12-18 shader stages.
    uint32_t bindings[kMaxBindings];
};
static_assert(sizeof(DescriptorSetLayoutKey) == 132, "132-byte layout keys");

uint32_t PackDescriptorBinding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages);
// Appends one binding word; false when the key is full.
bool AddDescriptorBinding(DescriptorSetLayoutKey& key, uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages);

// The bucket count an erasable map is rebuilt to before one more insertion, 0 to keep it: a
// shrink first when erasures asked for it, then growth past half full. Shared by the layout
// cache and the providers' set maps.
uint32_t BucketsBeforeInsertion(uint32_t buckets, uint32_t entries, uint32_t live, uint32_t shrinkThreshold,
    uint32_t enlargeThreshold, bool considerShrink);
// The smallest power of two, at least 32, that is more than twice the count.
uint32_t BucketsForCount(uint32_t count);

class DescriptorSetLayoutCache
{
public:
    explicit DescriptorSetLayoutCache(VkDevice device);
    // Destroys every provider still cached, whatever its reference count.
    ~DescriptorSetLayoutCache();
    DescriptorSetLayoutCache(const DescriptorSetLayoutCache&) = delete;
    DescriptorSetLayoutCache& operator=(const DescriptorSetLayoutCache&) = delete;

    // Never null; the caller owns one reference, given back with VKDescriptorSetProvider::Release.
    VKDescriptorSetProvider* GetOrCreate(const DescriptorSetLayoutKey& key);

    VkDevice GetDevice() const { return m_Device; }
    uint32_t GetBucketCountForTests();
    uint32_t GetLiveCountForTests();
    uint32_t GetDeletedCountForTests();

private:
    friend class VKDescriptorSetProvider;
    // The provider's last release: its bucket takes the deleted key, then it is destroyed.
    void EraseAndDestroy(VKDescriptorSetProvider* provider);
    // Called with the write lock held.
    void MakeRoomForOneMore();
    void Rebuild(uint32_t bucketCount);

    VkDevice m_Device;
    ReadWriteLock m_Lock;
    VKStateMap* m_Map;
    uint32_t m_ShrinkThreshold;
    uint32_t m_EnlargeThreshold;
    bool m_ConsiderShrink;
};
