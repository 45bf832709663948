// The per-program pipeline map.
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Utilities/Hash32.h"

#include <cstring>
#include <new>

namespace
{
// Key bytes of a bucket never written.
constexpr uint8_t kEmptyKeyByte = 0xFE;

struct PipelineBucket
{
    VKPipelineKey key;
    // 0 when creation failed.
    uint64_t pipeline;
    // Set (release) after key and pipeline are written; never cleared while readers may look.
    std::atomic<uint32_t> published;
};

std::atomic<uint32_t> s_ReleasedTables{0};

uint32_t HashKey(const VKPipelineKey& key)
{
    return ComputeHash32(&key, sizeof(key), kEngineHash32Seed);
}
}

struct VKPipelineTable
{
    uint32_t bucketCount;
    uint32_t entryCount;
    PipelineBucket* buckets;
};

namespace
{
void FreeTable(VKPipelineTable* table)
{
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table->bucketCount; ++i)
        table->buckets[i].~PipelineBucket();
    KAVRI_FREE(kMemGfxDevice, table->buckets);
    KAVRI_FREE(kMemGfxDevice, table);
}

VKPipelineTable* CreateTable(uint32_t bucketCount)
{
    VKPipelineTable* table =
        static_cast<VKPipelineTable*>(KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKPipelineTable), 16));
    if (table == nullptr)
        return nullptr;
    table->buckets =
        static_cast<PipelineBucket*>(KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(PipelineBucket) * bucketCount, 16));
    if (table->buckets == nullptr)
    {
        KAVRI_FREE(kMemGfxDevice, table);
        return nullptr;
    }
    table->bucketCount = bucketCount;
    table->entryCount = 0;
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        PipelineBucket* bucket = new (&table->buckets[i]) PipelineBucket;
        std::memset(static_cast<void*>(&bucket->key), kEmptyKeyByte, sizeof(bucket->key));
        bucket->pipeline = 0;
        bucket->published.store(0, std::memory_order_relaxed);
    }
    return table;
}

// The bucket holding the key, or the unpublished bucket that ended its probe; null only when
// every bucket is taken (never at the load the map keeps).
PipelineBucket* Probe(const VKPipelineTable& table, const VKPipelineKey& key, uint32_t hash)
{
    const uint32_t mask = table.bucketCount - 1;
    uint32_t index = hash & mask;
    for (uint32_t n = 1; n <= table.bucketCount; ++n)
    {
        PipelineBucket& bucket = table.buckets[index];
        if (bucket.published.load(std::memory_order_acquire) == 0 ||
            std::memcmp(&bucket.key, &key, sizeof(key)) == 0)
            return &bucket;
        index = (index + n) & mask;
    }
    return nullptr;
}

// Callers hold the map's mutex; the bucket came from Probe and is unpublished.
void Publish(VKPipelineTable& table, PipelineBucket& bucket, const VKPipelineKey& key, uint64_t pipeline)
{
    std::memcpy(static_cast<void*>(&bucket.key), &key, sizeof(key));
    bucket.pipeline = pipeline;
    ++table.entryCount;
    bucket.published.store(1, std::memory_order_release);
}

bool CanTakeOneMore(const VKPipelineTable& table)
{
    return table.entryCount + 1 <= table.bucketCount / 2;
}

// The smallest power of two, at least 32, that holds the entries plus one at half load.
VKPipelineTable* GrownCopy(const VKPipelineTable& table)
{
    uint32_t bucketCount = VKPipelineMap::kInitialBucketCount;
    while (table.entryCount + 1 > bucketCount / 2)
        bucketCount *= 2;
    VKPipelineTable* grown = CreateTable(bucketCount);
    if (grown == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < table.bucketCount; ++i)
    {
        const PipelineBucket& bucket = table.buckets[i];
        if (bucket.published.load(std::memory_order_relaxed) == 0)
            continue;
        PipelineBucket* target = Probe(*grown, bucket.key, HashKey(bucket.key));
        Publish(*grown, *target, bucket.key, bucket.pipeline);
    }
    return grown;
}

// A table replaced by a larger copy: readers that loaded it before the swap may still probe it,
// so it is freed at the end of the next frame. The pipelines belong to the copy.
class RetiredPipelineTable : public DeferredDestructionObject
{
public:
    explicit RetiredPipelineTable(VKPipelineTable* table) : m_Table(table) {}
    ~RetiredPipelineTable() = default;

    void Release() override
    {
        FreeTable(m_Table);
        s_ReleasedTables.fetch_add(1);
        KAVRI_DELETE(this, kMemGfxDevice);
    }

private:
    VKPipelineTable* m_Table;
};

VkPipeline CreatePipeline(const VKPipelineKey& key, const VKPipelineProgram& program, const VKPipelineDeviceState& device)
{
    PipelineStateBuilder builder;
    const VkGraphicsPipelineCreateInfo* info = builder.Build(key, program, device);
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreateGraphicsPipelines(device.device, device.pipelineCache, 1, info, nullptr, &pipeline);
    if (result != VK_SUCCESS)
    {
        PrintConsole("Vulkan: could not create a pipeline object [%d]\n", int(result));
        return VK_NULL_HANDLE;
    }
    return pipeline;
}
}

VKPipelineMap::VKPipelineMap() : m_Table(CreateTable(kInitialBucketCount))
{
}

VKPipelineMap::~VKPipelineMap()
{
    FreeTable(m_Table.load());
}

uint32_t VKHashPipelineKey(const VKPipelineKey& key)
{
    return HashKey(key);
}

uint32_t VKPipelineKeyHashMemo::HashOf(const VKPipelineKey& key)
{
    if (m_Valid && std::memcmp(&m_Key, &key, sizeof(key)) == 0)
        return m_Hash;
    std::memcpy(static_cast<void*>(&m_Key), &key, sizeof(key));
    m_Hash = HashKey(key);
    m_Valid = true;
    return m_Hash;
}

VkPipeline VKPipelineMap::Find(const VKPipelineKey& key) const
{
    return Find(key, HashKey(key));
}

VkPipeline VKPipelineMap::Find(const VKPipelineKey& key, uint32_t hash) const
{
    const VKPipelineTable* table = m_Table.load(std::memory_order_acquire);
    if (table == nullptr || table->bucketCount == 0)
        return VK_NULL_HANDLE;
    const PipelineBucket* bucket = Probe(*table, key, hash);
    if (bucket == nullptr || bucket->published.load(std::memory_order_acquire) == 0)
        return VK_NULL_HANDLE;
    // The probe may have stopped at an empty bucket that a creation filled with another key just
    // after: only a bucket holding this key answers, anything else takes the locked path.
    if (std::memcmp(&bucket->key, &key, sizeof(key)) != 0)
        return VK_NULL_HANDLE;
    return U64ToHandle<VkPipeline>(bucket->pipeline);
}

VkPipeline VKPipelineMap::GetGraphicsPipeline(const VKPipelineKey& key, const VKPipelineProgram& program,
    const VKPipelineDeviceState& device)
{
    return GetGraphicsPipeline(key, HashKey(key), program, device);
}

VkPipeline VKPipelineMap::GetGraphicsPipeline(const VKPipelineKey& key, uint32_t hash, const VKPipelineProgram& program,
    const VKPipelineDeviceState& device)
{
    // A placeholder, or a program whose pipeline layout failed, has nothing a driver could link.
    if (!program.supported || program.pipelineLayout == VK_NULL_HANDLE || program.stages[0] == nullptr)
        return VK_NULL_HANDLE;
    if (const VkPipeline found = Find(key, hash))
        return found;

    Mutex::AutoLock lock(m_Mutex);
    VKPipelineTable* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return VK_NULL_HANDLE;
    PipelineBucket* bucket = Probe(*table, key, hash);
    // A failed key stays failed: no second attempt, no second message.
    if (bucket != nullptr && bucket->published.load(std::memory_order_relaxed) != 0)
        return U64ToHandle<VkPipeline>(bucket->pipeline);

    const VkPipeline pipeline = CreatePipeline(key, program, device);
    if (!CanTakeOneMore(*table))
    {
        if (VKPipelineTable* grown = GrownCopy(*table))
        {
            m_Table.store(grown, std::memory_order_release);
            RetiredPipelineTable* retired = KAVRI_NEW(RetiredPipelineTable, kMemGfxDevice)(table);
            // Without the record the old table is kept rather than freed under a reader.
            if (retired != nullptr)
                ScheduleDeferredDestruction(retired, true);
            table = grown;
            bucket = Probe(*table, key, hash);
        }
        else if (table->entryCount + 1 >= table->bucketCount)
        {
            // Out of memory (already reported) and no room left: the pipeline is not kept.
            if (pipeline != VK_NULL_HANDLE)
                vk.vkDestroyPipeline(device.device, pipeline, nullptr);
            return VK_NULL_HANDLE;
        }
    }
    Publish(*table, *bucket, key, HandleToU64(pipeline));
    return pipeline;
}

void VKPipelineMap::DestroyPipelines(VkDevice device)
{
    dynamic_array<uint64_t> pipelines(kMemTempAlloc);
    TakePipelines(pipelines);
    for (uint64_t pipeline : pipelines)
        vk.vkDestroyPipeline(device, U64ToHandle<VkPipeline>(pipeline), nullptr);
}

void VKPipelineMap::TakePipelines(dynamic_array<uint64_t>& out)
{
    Mutex::AutoLock lock(m_Mutex);
    VKPipelineTable* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table->bucketCount; ++i)
    {
        const PipelineBucket& bucket = table->buckets[i];
        if (bucket.published.load(std::memory_order_relaxed) != 0 && bucket.pipeline != 0)
            out.push_back(bucket.pipeline);
    }
    FreeTable(table);
    m_Table.store(CreateTable(kInitialBucketCount), std::memory_order_release);
}

uint32_t VKPipelineMap::GetBucketCount() const
{
    const VKPipelineTable* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->bucketCount : 0;
}

uint32_t VKPipelineMap::GetEntryCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    const VKPipelineTable* table = m_Table.load(std::memory_order_relaxed);
    return table != nullptr ? table->entryCount : 0;
}

uint32_t GetReleasedPipelineTableCountForTests()
{
    return s_ReleasedTables.load();
}
