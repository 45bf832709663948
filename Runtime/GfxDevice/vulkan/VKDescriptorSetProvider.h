// VKDescriptorSetProvider: one descriptor set layout and the descriptor sets of that layout,
// cached by what they hold. Lookups take no lock: a miss publishes a whole new map and the old one
// is freed at a later frame end. Sets whose buffer, buffer view or image view is destroyed go
// back to the provider for reuse; all sets go with its pools.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

// What is bound to one set, zeroed before it is filled. Only the first `length` bytes take part
// in hashing and comparison: (highest binding + 1) x 24.
struct DescriptorWriteDescription
{
    static constexpr uint32_t kMaxBindings = 32;

    DescriptorPayload payloads[kMaxBindings];
    uint64_t layout;
    // Bit i set when binding i is written.
    uint32_t mask;
    uint16_t length;
    uint16_t zero;
    // Low 32 bits of CityHash64 over the leading bytes; 0 = not computed yet.
    uint32_t hash;
    uint8_t types[kMaxBindings];
};
#if defined(__i386__)
static_assert(sizeof(DescriptorWriteDescription) == 820, "820-byte descriptions on i386");
#endif

// The number of VkDescriptorType values a pool tracks (0 to 10).
constexpr int kDescriptorTypeCount = 11;

class VKDescriptorPoolManager
{
public:
    // Creates the first pool.
    explicit VKDescriptorPoolManager(VkDevice device);
    ~VKDescriptorPoolManager();
    VKDescriptorPoolManager(const VKDescriptorPoolManager&) = delete;
    VKDescriptorPoolManager& operator=(const VKDescriptorPoolManager&) = delete;

    // A set of the layout from the current pool, or from a new one when it cannot serve the
    // need; 0 when no pool could.
    VkDescriptorSet Allocate(VkDescriptorSetLayout layout, const uint32_t need[kDescriptorTypeCount]);
    size_t GetPoolCountForTests() const { return m_Pools.size(); }

private:
    struct Pool
    {
        VkDescriptorPool pool;
        uint32_t used[kDescriptorTypeCount];
        uint32_t setsAllocated;
        uint32_t capacity[kDescriptorTypeCount];
        uint32_t maxSets;
    };
    Pool* CreatePool(const Pool* full, const uint32_t* need);
    static bool CanServe(const Pool& pool, const uint32_t* need);
    VkDescriptorSet AllocateFrom(Pool& pool, VkDescriptorSetLayout layout, const uint32_t* need);

    VkDevice m_Device;
    dynamic_array<Pool*> m_Pools;
    size_t m_Current;
    Mutex m_Mutex;
};

struct DescriptorSetMap;

class VKDescriptorSetProvider : public VKResourceListener
{
public:
    // Made by DescriptorSetLayoutCache::GetOrCreate with one reference.
    VKDescriptorSetProvider(DescriptorSetLayoutCache* cache, const DescriptorSetLayoutKey& key, VkDevice device);
    virtual ~VKDescriptorSetProvider();

    // The set holding exactly the description's descriptors; 0 when none could be allocated
    // (such a set must not be bound). Any recording thread.
    VkDescriptorSet GetDescriptorSet(const DescriptorWriteDescription& description);
    // Gives back one reference; the last one erases the provider from its cache and destroys it.
    static void Release(VKDescriptorSetProvider* provider);
    // One more reference unless the count already reached zero (the provider is on its way out).
    bool TryAddReference();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    void OnShaderBufferDestroyed(uint64_t buffer) override;
    void OnImageViewDestroyed(uint64_t view) override;
    void OnBufferViewDestroyed(uint64_t view) override;

    VkDescriptorSetLayout GetLayout() const { return m_Layout; }
    const DescriptorSetLayoutKey& GetKey() const { return m_Key; }
    const uint32_t* GetTypeCounts() const { return m_TypeCounts; }
    uint32_t GetCachedSetCountForTests();
    size_t GetPoolCountForTests() const { return m_Pools.GetPoolCountForTests(); }
    size_t GetFreeSetCountForTests() const { return m_FreeSets.size(); }

private:
    VkDescriptorSet AllocateAndWriteSet(const DescriptorWriteDescription& description);
    // Drops every cached set whose description names the handle at payload bytes [offset, offset
    // + 8) of a binding of one of the types (a bit mask over VkDescriptorType).
    void DropSetsNaming(uint64_t handle, uint32_t typeMask, size_t offset);

    std::atomic<DescriptorSetMap*> m_Map;
    Mutex m_MapMutex;
    dynamic_array<VkDescriptorSet> m_FreeSets;
    VkDescriptorSetLayout m_Layout;
    VKDescriptorPoolManager m_Pools;
    DescriptorSetLayoutKey m_Key;
    uint32_t m_TypeCounts[kDescriptorTypeCount];
    VkDevice m_Device;
    std::atomic<int> m_ReferenceCount;
    DescriptorSetLayoutCache* m_Cache;
};

// The hash a description is cached under.
uint32_t HashDescriptorWriteDescription(const DescriptorWriteDescription& description);
