// Descriptor set providers: the layout, the pools that sets come from, and the lock-free cache of
// sets by description (published copy-on-write, old maps freed at a later frame end).
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"

#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Utilities/CityHash.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // Passed to VK_CHECK_RESULT so that a failed call is logged with this path.
    // AFailedLayoutIsReportedAndLeftNull compares the printed text, so the two change together.
    constexpr const char* kSourceFile = "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider";
    // Also the floor for shrinking: ReplacementBuckets stops halving here.
    constexpr uint32_t kInitialBuckets = 32;
    // This and kDeletedWord mark a bucket's state in the first four payload bytes, so probing
    // tells free buckets from real ones by reading one word.
    constexpr uint32_t kEmptyWord = 0xFEFEFEFEu;
    constexpr uint32_t kDeletedWord = 0xFFFFFFFFu;
    constexpr uint16_t kMaxLength = DescriptorWriteDescription::kMaxBindings * sizeof(DescriptorPayload);

    // Clamps to the payload array, 32 x 24 = 768 bytes, so that a larger length cannot make
    // hashing or comparison run on into the fields behind it.
    uint16_t UsedLength(const DescriptorWriteDescription& description)
    {
        return description.length < kMaxLength ? description.length : kMaxLength;
    }
}

// Trusts a stored hash, so whoever changes a payload must set the hash back to 0. A hash that
// really comes out as 0 is merely computed again on the next call, with the same result.
uint32_t HashDescriptorWriteDescription(const DescriptorWriteDescription& description)
{
    if (description.hash != 0)
        return description.hash;
    return static_cast<uint32_t>(CityHash64(description.payloads, UsedLength(description)));
}

// The set field is atomic: the fast path reads it while a writer fills an entry found empty.
struct DescriptorSetMapEntry
{
    DescriptorWriteDescription description;
    std::atomic<uint64_t> set;
};

// An open-addressed table that readers reach through m_Map without a lock. A new description goes
// into a copy, which then replaces the table, so size changes happen only while copying. The
// bucket count must be a power of two because probing wraps with bucketCount - 1.
struct DescriptorSetMap
{
    DescriptorSetMapEntry* buckets;
    uint32_t bucketCount;
    // Buckets holding a real or a deleted description.
    uint32_t entryCount;
    // Deleted buckets stay counted in entryCount: they still lengthen probe paths, so they have to
    // push the map towards its enlarge threshold like real ones.
    uint32_t deletedCount;
    uint32_t shrinkThreshold;
    uint32_t enlargeThreshold;
    // Set by DropSetsNaming and read at the next new description, whose copy may then be smaller.
    bool considerShrink;

    uint32_t Live() const { return entryCount - deletedCount; }
};

namespace
{
    uint32_t FirstWord(const DescriptorSetMapEntry& entry)
    {
        uint32_t word;
        std::memcpy(&word, entry.description.payloads, sizeof(word));
        return word;
    }

    // Clears the whole description, so the old mask, types and hash go as well. The set becomes 0,
    // which the lock-free path takes as nothing to hand out.
    void WriteReservedKey(DescriptorSetMapEntry& entry, uint32_t word)
    {
        std::memset(&entry.description, 0, sizeof(entry.description));
        std::memcpy(entry.description.payloads, &word, sizeof(word));
        entry.description.length = 4;
        entry.set.store(0, std::memory_order_release);
    }

    DescriptorSetMap* NewSetMap(uint32_t bucketCount)
    {
        DescriptorSetMap* map = KAVRI_NEW(DescriptorSetMap, kMemGfxDevice)();
        map->buckets = static_cast<DescriptorSetMapEntry*>(
            KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(DescriptorSetMapEntry) * bucketCount, 16));
        for (uint32_t i = 0; i < bucketCount; ++i)
        {
            // The block comes raw from the allocator, so each entry has to be constructed before
            // its atomic is stored to.
            new (&map->buckets[i]) DescriptorSetMapEntry();
            // Zeroed memory could not stand for an empty bucket: a description that leaves binding
            // 0 unbound starts with zero bytes too.
            WriteReservedKey(map->buckets[i], kEmptyWord);
        }
        map->bucketCount = bucketCount;
        map->entryCount = 0;
        map->deletedCount = 0;
        // With 32 buckets the thresholds are 16 and 6, with 128 they are 64 and 25. At most half
        // full keeps probe paths short and leaves empty buckets to end them.
        map->enlargeThreshold = bucketCount / 2;
        map->shrinkThreshold = uint32_t(bucketCount * 0.2f);
        map->considerShrink = false;
        return map;
    }

    // Frees the buckets without running entry destructors, so an entry must not come to own
    // anything. The map must not be null.
    void DeleteSetMap(DescriptorSetMap* map)
    {
        KAVRI_FREE(kMemGfxDevice, map->buckets);
        KAVRI_DELETE(map, kMemGfxDevice);
    }

    // Frees a replaced map once no recording thread can still be reading it.
    class RetiredSetMap : public DeferredDestructionObject
    {
    public:
        explicit RetiredSetMap(DescriptorSetMap* map) : m_Map(map) {}
        // Deletes the map and then the object itself; nothing may use either afterwards.
        void Release() override
        {
            DeleteSetMap(m_Map);
            RetiredSetMap* self = this;
            KAVRI_DELETE(self, kMemGfxDevice);
        }

    private:
        DescriptorSetMap* m_Map;
    };

    // The bucket holding an equal description; else the first deleted bucket on the probe path
    // or the empty one ending it. found tells which.
    uint32_t ProbeSetMap(const DescriptorSetMap& map, const DescriptorWriteDescription& description, uint32_t hash, bool& found)
    {
        const uint32_t mask = map.bucketCount - 1;
        const uint16_t length = UsedLength(description);
        uint32_t index = hash & mask;
        uint32_t firstDeleted = UINT32_MAX;
        found = false;
        for (uint32_t step = 1; step <= map.bucketCount; ++step)
        {
            const DescriptorSetMapEntry& entry = map.buckets[index];
            const uint32_t word = FirstWord(entry);
            // An insertion of this description would have taken this bucket, so nothing that
            // matches can lie further along the path.
            if (word == kEmptyWord)
                break;
            if (word == kDeletedWord)
            {
                // Only remembered, not returned: the description may sit beyond the deleted
                // bucket, and stopping here would store it twice.
                if (firstDeleted == UINT32_MAX)
                    firstDeleted = index;
            }
            else if (std::memcmp(entry.description.payloads, description.payloads, length) == 0)
            {
                found = true;
                return index;
            }
            // The step grows by one each time, so from bucket 30 of 32 the path is 30, 31, 1, 4.
            // Over a power of two these steps reach every bucket within bucketCount tries.
            index = (index + step) & mask;
        }
        return firstDeleted != UINT32_MAX ? firstDeleted : index;
    }

    // Meant for a map that is not published yet, since the description is written in plain stores.
    // The map must have a free bucket, which the callers see to by sizing it first.
    void InsertIntoSetMap(DescriptorSetMap& map, const DescriptorWriteDescription& description, uint32_t hash, uint64_t set)
    {
        bool found;
        const uint32_t index = ProbeSetMap(map, description, hash, found);
        DescriptorSetMapEntry& entry = map.buckets[index];
        if (!found)
        {
            // A deleted bucket is already part of entryCount, so reusing it only lowers the
            // deleted count; an empty one is new to the total. Either way Live() rises by one.
            if (FirstWord(entry) == kDeletedWord)
                --map.deletedCount;
            else
                ++map.entryCount;
        }
        entry.description = description;
        // Kept with the entry so that CopySetMap can place it again without hashing the payloads.
        entry.description.hash = hash;
        entry.set.store(set, std::memory_order_release);
    }

    // A copy of the map's live entries at the given size.
    DescriptorSetMap* CopySetMap(const DescriptorSetMap& map, uint32_t bucketCount)
    {
        // The copy starts with no deleted buckets and no shrink request, so copying at the same
        // size is also how old deletions are cleared out.
        DescriptorSetMap* copy = NewSetMap(bucketCount);
        for (uint32_t i = 0; i < map.bucketCount; ++i)
        {
            const DescriptorSetMapEntry& entry = map.buckets[i];
            const uint32_t word = FirstWord(entry);
            if (word == kEmptyWord || word == kDeletedWord)
                continue;
            // Sets are stored under m_MapMutex, which the caller holds, so a relaxed load already
            // sees the latest value.
            InsertIntoSetMap(*copy, entry.description, entry.description.hash, entry.set.load(std::memory_order_relaxed));
        }
        return copy;
    }

    // The replacement's size: at least 32, more than twice the live entries, and at least the
    // shrunk or grown size the current map asks for.
    uint32_t ReplacementBuckets(const DescriptorSetMap& map)
    {
        const uint32_t live = map.Live();
        uint32_t target = 0;
        if (map.considerShrink && live < map.shrinkThreshold && map.bucketCount > kInitialBuckets)
        {
            // Halves until the live entries no longer fall below a fifth. With 128 buckets and 1
            // live entry it goes to 64, where 1 < 12, and stops at 32.
            target = map.bucketCount / 2;
            while (target > kInitialBuckets && live < uint32_t(target * 0.2f))
                target /= 2;
        }
        else if (map.entryCount + 1 > map.enlargeThreshold && BucketsForCount(map.entryCount + 1) > map.bucketCount)
            target = BucketsForCount(live + 1);
        // Makes sure that the live entries and one more fit in half the buckets. A map of 32 with
        // 10 live and 6 deleted entries asks for room for 11 and stays at 32, while 16 live ones
        // lead to 64.
        const uint32_t least = BucketsForCount(live);
        return target > least ? target : least;
    }

    // Turns the packed words into driver bindings and counts them by type. It only adds to
    // typeCounts, so the caller clears the array first. Returns null after logging when the driver
    // fails.
    VkDescriptorSetLayout CreateDescriptorSetLayout(VkDevice device, const DescriptorSetLayoutKey& key, uint32_t* typeCounts)
    {
        const uint32_t count = key.bindingCount < DescriptorSetLayoutKey::kMaxBindings ? key.bindingCount : DescriptorSetLayoutKey::kMaxBindings;
        VkDescriptorSetLayoutBinding bindings[DescriptorSetLayoutKey::kMaxBindings];
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t word = key.bindings[i];
            VkDescriptorSetLayoutBinding& binding = bindings[i];
            // The word 0x25903, for example, gives binding 3, type 9 and stages 0x25.
            binding.binding = word & 0x1Fu;
            binding.descriptorType = VkDescriptorType((word >> 8) & 0xFu);
            binding.descriptorCount = 1;
            binding.stageFlags = (word >> 12) & 0x7Fu;
            binding.pImmutableSamplers = nullptr;
            // The type field is four bits wide and can hold up to 15, while the count array has 11
            // elements.
            if (binding.descriptorType < kDescriptorTypeCount)
                ++typeCounts[binding.descriptorType];
        }
        // Gives the driver ascending binding numbers whatever the order in the key. The key itself
        // is left alone, so the same bindings in another order are still another cache entry.
        std::sort(bindings, bindings + count,
            [](const VkDescriptorSetLayoutBinding& a, const VkDescriptorSetLayoutBinding& b) { return a.binding < b.binding; });
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = count;
        // A set without bindings is a valid layout, and the array is then uninitialized.
        info.pBindings = count != 0 ? bindings : nullptr;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        if (!VK_CHECK_RESULT(vk.vkCreateDescriptorSetLayout(device, &info, nullptr, &layout), kSourceFile))
            layout = VK_NULL_HANDLE;
        return layout;
    }

    // Pool sizes in creation order with the first pool's capacity and a later pool's least one.
    // Samplers, sampled images and dynamic storage buffers get room too, so that a layout using
    // them is served instead of adding a pool at every attempt.
    struct PoolSizeRule
    {
        VkDescriptorType type;
        // Used for the provider's first pool only; later pools are sized from what the full one
        // handed out, with least as the floor.
        uint32_t first;
        uint32_t least;
    };
    constexpr PoolSizeRule kPoolSizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024, 256},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024, 256},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512, 128},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32, 8},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32, 8},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32, 8},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32, 8},
        {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32, 8},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 32, 8},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 32, 8},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 32, 8},
    };
    constexpr uint32_t kFirstPoolMaxSets = 256;
    constexpr uint32_t kLeastMaxSets = 64;
}

// ------------------------------------------------------------------------------------------------
// Pools

VKDescriptorPoolManager::VKDescriptorPoolManager(VkDevice device) : m_Device(device), m_Pools(kMemGfxDevice), m_Current(0)
{
    // There is always at least one pool, which lets Allocate index m_Pools without checking.
    m_Pools.push_back(CreatePool(nullptr, nullptr));
}

namespace
{
    // The pools of a provider that went: sets allocated from them may still be bound by commands
    // recorded or submitted before, so they are destroyed once the GPU is past those.
    struct RetiredDescriptorPools : VKResource
    {
        RetiredDescriptorPools(VKReleaseQueue* queue, VkDevice owner) : VKResource(queue), device(owner), pools(kMemGfxDevice) {}
        ~RetiredDescriptorPools() override
        {
            for (VkDescriptorPool pool : pools)
                vk.vkDestroyDescriptorPool(device, pool, nullptr);
        }
        VkDevice device;
        dynamic_array<VkDescriptorPool> pools;
    };
}

// Collects the pools in one resource for the release queue. Without a queue for this device there
// is nothing to wait on, and they are destroyed at once.
VKDescriptorPoolManager::~VKDescriptorPoolManager()
{
    VKReleaseQueue* queue = GetCurrentReleaseQueue();
    RetiredDescriptorPools* retired = nullptr;
    if (queue != nullptr && queue->GetDevice() == m_Device && m_Device != nullptr)
        retired = KAVRI_NEW(RetiredDescriptorPools, kMemGfxDevice)(queue, m_Device);
    for (Pool* pool : m_Pools)
    {
        if (pool->pool != VK_NULL_HANDLE)
        {
            if (retired != nullptr)
                retired->pools.push_back(pool->pool);
            else
                vk.vkDestroyDescriptorPool(m_Device, pool->pool, nullptr);
        }
        // Only the bookkeeping goes here; the driver's handle has been passed on or destroyed
        // above.
        KAVRI_DELETE(pool, kMemGfxDevice);
    }
    if (retired != nullptr)
    {
        // Set before the release, so that the resource carries the fence of the commands now being
        // recorded, which may still bind these sets.
        retired->SetLastUse(queue->GetRecordingFence());
        retired->Release(true);
    }
}

// Sizes a later pool by real use, not by the old capacity. A type with 255 used and 1 needed gets
// 256 x 3 / 2 = 384, and one never used drops to its least value. With full null, need is not
// read.
VKDescriptorPoolManager::Pool* VKDescriptorPoolManager::CreatePool(const Pool* full, const uint32_t* need)
{
    Pool* pool = KAVRI_NEW(Pool, kMemGfxDevice)();
    std::memset(pool, 0, sizeof(*pool));
    VkDescriptorPoolSize sizes[sizeof(kPoolSizes) / sizeof(kPoolSizes[0])];
    uint32_t sizeCount = 0;
    for (const PoolSizeRule& rule : kPoolSizes)
    {
        uint32_t capacity = rule.first;
        if (full != nullptr)
        {
            capacity = (need[rule.type] + full->used[rule.type]) * 3 / 2;
            if (capacity < rule.least)
                capacity = rule.least;
        }
        pool->capacity[rule.type] = capacity;
        sizes[sizeCount++] = {rule.type, capacity};
    }
    pool->maxSets = kFirstPoolMaxSets;
    if (full != nullptr)
    {
        // Same rule for sets: a first pool that gave out 255 is followed by one for 384.
        pool->maxSets = (1 + full->setsAllocated) * 3 / 2;
        if (pool->maxSets < kLeastMaxSets)
            pool->maxSets = kLeastMaxSets;
    }
    VkDescriptorPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = pool->maxSets;
    info.poolSizeCount = sizeCount;
    info.pPoolSizes = sizes;
    pool->pool = VK_NULL_HANDLE;
    vk.vkCreateDescriptorPool(m_Device, &info, nullptr, &pool->pool);
    return pool;
}

// Works on this class's own counts, so a full pool is noticed before the driver is asked.
bool VKDescriptorPoolManager::CanServe(const Pool& pool, const uint32_t* need)
{
    // Stops one short of the limit: a pool with maxSets 256 serves 255 sets.
    if (pool.setsAllocated + 1 >= pool.maxSets)
        return false;
    for (int type = 0; type < kDescriptorTypeCount; ++type)
        if (pool.used[type] + need[type] > pool.capacity[type])
            return false;
    return true;
}

VkDescriptorSet VKDescriptorPoolManager::AllocateFrom(Pool& pool, VkDescriptorSetLayout layout, const uint32_t* need)
{
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool.pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vk.vkAllocateDescriptorSets(m_Device, &info, &set);
    ++pool.setsAllocated;
    for (int type = 0; type < kDescriptorTypeCount; ++type)
        pool.used[type] += need[type];
    return set;
}

// Only moves forward: once a pool cannot serve a request, it is not tried again, even if a smaller
// need would still fit. The replacement is sized from that pool and this need, so its counts cover
// the request.
VkDescriptorSet VKDescriptorPoolManager::Allocate(VkDescriptorSetLayout layout, const uint32_t need[kDescriptorTypeCount])
{
    Mutex::AutoLock lock(m_Mutex);
    Pool* pool = m_Pools[m_Current];
    if (CanServe(*pool, need))
        return AllocateFrom(*pool, layout, need);
    ++m_Current;
    if (m_Current >= m_Pools.size())
        m_Pools.push_back(CreatePool(pool, need));
    Pool* next = m_Pools[m_Current];
    if (CanServe(*next, need))
        return AllocateFrom(*next, layout, need);
    return VK_NULL_HANDLE;
}

// ------------------------------------------------------------------------------------------------
// Provider

VKDescriptorSetProvider::VKDescriptorSetProvider(DescriptorSetLayoutCache* cache, const DescriptorSetLayoutKey& key, VkDevice device)
    : m_Map(NewSetMap(kInitialBuckets)), m_FreeSets(kMemDynamicArray), m_Layout(VK_NULL_HANDLE), m_Pools(device), m_Key(key),
      m_Device(device), m_ReferenceCount(1), m_Cache(cache)
{
    // m_Map is filled in the initializer list, so an event that arrives right after registration
    // finds an empty map to scan.
    GetResourceListeners().Register(this, kVKEventShaderBufferDestroyed | kVKEventImageViewDestroyed | kVKEventBufferViewDestroyed);
    // CreateDescriptorSetLayout only increments these, so they have to be zero before the call.
    std::memset(m_TypeCounts, 0, sizeof(m_TypeCounts));
    m_Layout = CreateDescriptorSetLayout(device, m_Key, m_TypeCounts);
}

VKDescriptorSetProvider::~VKDescriptorSetProvider()
{
    {
        Mutex::AutoLock lock(m_MapMutex);
        // An empty map takes the old one's place because the provider is still registered: an
        // event during the layout's teardown then finds no entries.
        DescriptorSetMap* map = m_Map.exchange(NewSetMap(kInitialBuckets));
        DeleteSetMap(map);
    }
    // Listeners hear of the layout while the handle still exists, before the driver is free to
    // give the same value to a new layout.
    GetResourceListeners().NotifyDescriptorSetLayoutDestroyed(HandleToU64(m_Layout));
    vk.vkDestroyDescriptorSetLayout(m_Device, m_Layout, nullptr);
    DeleteSetMap(m_Map.exchange(nullptr));
    GetResourceListeners().Unregister(this);
}

// A plain increment could revive a provider whose last reference is gone and whose destruction has
// begun. The loop retries with the count that the failed exchange read back, and gives up at 0.
bool VKDescriptorSetProvider::TryAddReference()
{
    int count = m_ReferenceCount.load(std::memory_order_relaxed);
    while (count > 0)
        if (m_ReferenceCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

void VKDescriptorSetProvider::Release(VKDescriptorSetProvider* provider)
{
    // fetch_sub returns the count before the call, so 1 means this was the last reference. The
    // caller must not use the provider afterwards.
    if (provider == nullptr || provider->m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    provider->m_Cache->EraseAndDestroy(provider);
}

// Call with m_MapMutex held, which guards m_FreeSets. Dropped sets come first: they have this same
// layout, so writing new descriptors makes them fit. The pools are created without the flag for
// freeing single sets, so this list is how a set gets used again.
VkDescriptorSet VKDescriptorSetProvider::AllocateAndWriteSet(const DescriptorWriteDescription& description)
{
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!m_FreeSets.empty())
    {
        set = m_FreeSets.back();
        m_FreeSets.pop_back();
    }
    else
        set = m_Pools.Allocate(m_Layout, m_TypeCounts);
    if (set != VK_NULL_HANDLE)
        WriteDescriptorSet(set, description.mask, description.types, description.payloads, m_Device);
    return set;
}

// Tries the published map without a lock, then looks again under m_MapMutex. A description seen
// for the first time costs a copy of the whole map, which keeps later hits free of locking.
VkDescriptorSet VKDescriptorSetProvider::GetDescriptorSet(const DescriptorWriteDescription& description)
{
    const uint32_t hash = HashDescriptorWriteDescription(description);
    bool found;
    {
        const DescriptorSetMap* map = m_Map.load(std::memory_order_acquire);
        if (map->Live() != 0)
        {
            const uint32_t index = ProbeSetMap(*map, description, hash, found);
            // An entry with set 0 is left from a failed allocation. It is not a hit; the locked
            // part below tries the allocation again.
            if (found)
                if (const uint64_t set = map->buckets[index].set.load(std::memory_order_acquire))
                    return U64ToHandle<VkDescriptorSet>(set);
        }
    }
    Mutex::AutoLock lock(m_MapMutex);
    DescriptorSetMap* current = m_Map.load(std::memory_order_relaxed);
    // Another thread may have added the description between the first lookup and taking the lock.
    // Without this second probe it would get two sets.
    const uint32_t index = ProbeSetMap(*current, description, hash, found);
    if (found)
    {
        DescriptorSetMapEntry& entry = current->buckets[index];
        if (const uint64_t set = entry.set.load(std::memory_order_acquire))
            return U64ToHandle<VkDescriptorSet>(set);
        const VkDescriptorSet set = AllocateAndWriteSet(description);
        // The key is already in place, so filling the set needs no new map. Release order makes
        // the set visible to readers only after its descriptors were written.
        entry.set.store(HandleToU64(set), std::memory_order_release);
        return set;
    }
    DescriptorSetMap* replacement = CopySetMap(*current, ReplacementBuckets(*current));
    // The copy has neither deleted entries nor a shrink request, so only growth is left to ask
    // for.
    const uint32_t buckets = BucketsBeforeInsertion(replacement->bucketCount, replacement->entryCount, replacement->Live(),
        replacement->shrinkThreshold, replacement->enlargeThreshold, replacement->considerShrink);
    if (buckets != 0)
    {
        DescriptorSetMap* resized = CopySetMap(*replacement, buckets);
        DeleteSetMap(replacement);
        replacement = resized;
    }
    // The new entry is complete before the map is published, so no reader meets it half written.
    const VkDescriptorSet set = AllocateAndWriteSet(description);
    InsertIntoSetMap(*replacement, description, hash, HandleToU64(set));
    m_Map.store(replacement, std::memory_order_release);
    // Other threads may be probing the old map at this moment, so it is handed over for later
    // instead of being deleted here.
    ScheduleDeferredDestruction(KAVRI_NEW(RetiredSetMap, kMemGfxDevice)(current), true);
    return set;
}

// Scans every bucket, because entries are placed by the hash of all their payloads and cannot be
// found by one handle.
void VKDescriptorSetProvider::DropSetsNaming(uint64_t handle, uint32_t typeMask, size_t offset)
{
    Mutex::AutoLock lock(m_MapMutex);
    DescriptorSetMap* map = m_Map.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < map->bucketCount; ++i)
    {
        DescriptorSetMapEntry& entry = map->buckets[i];
        const uint32_t word = FirstWord(entry);
        if (word == kEmptyWord || word == kDeletedWord)
            continue;
        bool names = false;
        for (uint32_t binding = 0; binding < DescriptorWriteDescription::kMaxBindings && !names; ++binding)
        {
            const uint8_t type = entry.description.types[binding];
            // Skips bindings that were not written and types outside the mask. The check against
            // 32 comes before the shift, which would be undefined for larger values.
            if ((entry.description.mask >> binding & 1u) == 0 || type >= 32 || (typeMask >> type & 1u) == 0)
                continue;
            uint64_t named;
            std::memcpy(&named, entry.description.payloads[binding].bytes + offset, sizeof(named));
            names = named == handle;
        }
        if (!names)
            continue;
        // A set never allocated is not handed out again.
        if (const uint64_t set = entry.set.load(std::memory_order_relaxed))
            m_FreeSets.push_back(U64ToHandle<VkDescriptorSet>(set));
        // Marked deleted, not empty: an empty bucket would cut the probe paths running through it
        // and hide the entries behind.
        WriteReservedKey(entry, kDeletedWord);
        ++map->deletedCount;
        // Nothing is resized here; the next new description copies the map and picks the size.
        map->considerShrink = true;
    }
}

void VKDescriptorSetProvider::OnShaderBufferDestroyed(uint64_t buffer)
{
    // Offset 0 is where VkDescriptorBufferInfo holds its buffer handle.
    DropSetsNaming(buffer, 1u << VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER | 1u << VK_DESCRIPTOR_TYPE_STORAGE_BUFFER |
        1u << VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 0);
}

void VKDescriptorSetProvider::OnBufferViewDestroyed(uint64_t view)
{
    DropSetsNaming(view, 1u << VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER | 1u << VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 0);
}

void VKDescriptorSetProvider::OnImageViewDestroyed(uint64_t view)
{
    // Input attachments name the view too, so their sets go as well.
    DropSetsNaming(view, 1u << VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER | 1u << VK_DESCRIPTOR_TYPE_STORAGE_IMAGE |
        1u << VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, offsetof(VkDescriptorImageInfo, imageView));
}

// Counts descriptions, including one whose allocation failed and whose set is still 0.
uint32_t VKDescriptorSetProvider::GetCachedSetCountForTests()
{
    Mutex::AutoLock lock(m_MapMutex);
    return m_Map.load(std::memory_order_relaxed)->Live();
}
