// The texture id map: open addressing with triangular probing (steps 1, 2, 3, ...) over a
// power-of-two bucket array, hashed with the engine's 32-bit hash of the id's four bytes.
#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Utilities/Hash32.h"

#include <new>

namespace
{
constexpr uint32_t kMinimumBuckets = 32;
constexpr uint32_t kBucketAlignment = 16;

uint32_t HashID(uint32_t id) { return ComputeHash32(&id, sizeof(id)); }

bool IsReservedKey(uint32_t id) { return id == kTextureIDMapEmptyKey || id == kTextureIDMapDeletedKey; }

// Half the buckets may hold live or deleted entries: every probe of an absent id ends on an empty
// bucket long before it has walked the table.
uint32_t GrowThreshold(uint32_t bucketCount) { return bucketCount / 2; }
// Below a fifth live the table is rebuilt smaller (never below the initial 32).
uint32_t ShrinkThreshold(uint32_t bucketCount) { return bucketCount / 5; }

// The smallest power of two, at least 32, whose half exceeds the live count.
uint32_t BucketCountFor(uint32_t liveCount)
{
    uint32_t count = kMinimumBuckets;
    while (GrowThreshold(count) <= liveCount)
        count *= 2;
    return count;
}

// The replaced table, released one frame after the switch.
class RetiredTable : public DeferredDestructionObject
{
public:
    explicit RetiredTable(TextureIDMapTable* table) : m_Table(table) {}
    void Release() override;
    TextureIDMapTable* m_Table;
};

TextureIDMapTable* CreateTable(uint32_t bucketCount)
{
    TextureIDMapTable* table = KAVRI_NEW(TextureIDMapTable, kMemGfxDevice)();
    table->bucketCount = bucketCount;
    table->usedCount = 0;
    table->liveCount = 0;
    table->deletedCount = 0;
    table->buckets = static_cast<TextureIDMapBucket*>(
        KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(TextureIDMapBucket) * bucketCount, kBucketAlignment));
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        new (&table->buckets[i].id) std::atomic<uint32_t>(kTextureIDMapEmptyKey);
        new (&table->buckets[i].value) std::atomic<void*>(nullptr);
    }
    return table;
}

void FreeTable(TextureIDMapTable* table)
{
    if (table == nullptr)
        return;
    KAVRI_FREE(kMemGfxDevice, table->buckets);
    KAVRI_DELETE(table, kMemGfxDevice);
}

void RetiredTable::Release()
{
    FreeTable(m_Table);
    RetiredTable* self = this;
    KAVRI_DELETE(self, kMemGfxDevice);
}

// The bucket holding the id, or -1; with firstFree the first deleted bucket met or else the
// empty bucket that ended the probe.
int32_t Probe(const TextureIDMapTable* table, uint32_t id, int32_t* firstFree)
{
    const uint32_t mask = table->bucketCount - 1;
    uint32_t index = HashID(id) & mask;
    int32_t deleted = -1;
    for (uint32_t step = 1; step <= table->bucketCount; ++step)
    {
        const uint32_t key = table->buckets[index].id.load(std::memory_order_acquire);
        if (key == id)
            return int32_t(index);
        if (key == kTextureIDMapEmptyKey)
        {
            if (firstFree != nullptr)
                *firstFree = deleted >= 0 ? deleted : int32_t(index);
            return -1;
        }
        if (key == kTextureIDMapDeletedKey && deleted < 0)
            deleted = int32_t(index);
        index = (index + step) & mask;
    }
    if (firstFree != nullptr)
        *firstFree = deleted;
    return -1;
}

TextureIDMap* s_GlobalMap = nullptr;
}

TextureIDMap::TextureIDMap() : m_Table(CreateTable(kMinimumBuckets)) {}

TextureIDMap::~TextureIDMap()
{
    FreeTable(m_Table.load(std::memory_order_relaxed));
}

void* TextureIDMap::Find(uint32_t id) const
{
    if (IsReservedKey(id))
        return nullptr;
    const TextureIDMapTable* table = Current();
    const int32_t index = Probe(table, id, nullptr);
    return index >= 0 ? table->buckets[index].value.load(std::memory_order_acquire) : nullptr;
}

void TextureIDMap::InsertLocked(TextureIDMapTable* table, uint32_t id, void* value, int32_t freeIndex)
{
    TextureIDMapBucket& bucket = table->buckets[freeIndex];
    const bool wasDeleted = bucket.id.load(std::memory_order_relaxed) == kTextureIDMapDeletedKey;
    // The value first: a reader that sees the id also sees its value.
    bucket.value.store(value, std::memory_order_release);
    bucket.id.store(id, std::memory_order_release);
    if (wasDeleted)
        --table->deletedCount;
    else
        ++table->usedCount;
    ++table->liveCount;
}

void TextureIDMap::RebuildLocked(TextureIDMapTable* table, uint32_t liveCount)
{
    TextureIDMapTable* rebuilt = CreateTable(BucketCountFor(liveCount));
    for (uint32_t i = 0; i < table->bucketCount; ++i)
    {
        const uint32_t key = table->buckets[i].id.load(std::memory_order_relaxed);
        if (IsReservedKey(key))
            continue;
        int32_t slot = -1;
        Probe(rebuilt, key, &slot);
        InsertLocked(rebuilt, key, table->buckets[i].value.load(std::memory_order_relaxed), slot);
    }
    m_Table.store(rebuilt, std::memory_order_release);
    // Readers that fetched the old table before the switch may still be probing it.
    ScheduleDeferredDestruction(KAVRI_NEW(RetiredTable, kMemGfxDevice)(table), true);
}

bool TextureIDMap::Insert(uint32_t id, void* value)
{
    if (IsReservedKey(id))
    {
        // Such an id would read as an empty or deleted bucket: it could never be found again.
        KAVRI_REPORT("TextureIDMap: the reserved keys 0xFEFEFEFE and 0xFFFFFFFF are never inserted", kLogModeAssert);
        return false;
    }
    Mutex::AutoLock lock(m_Mutex);
    TextureIDMapTable* table = Current();
    int32_t freeIndex = -1;
    if (Probe(table, id, &freeIndex) >= 0)
        return false;
    // Deleted buckets count as used: only a rebuild drops them.
    const bool reusesDeleted = freeIndex >= 0 && table->buckets[freeIndex].id.load(std::memory_order_relaxed) == kTextureIDMapDeletedKey;
    if (freeIndex < 0 || (!reusesDeleted && table->usedCount + 1 > GrowThreshold(table->bucketCount)))
    {
        RebuildLocked(table, table->liveCount + 1);
        table = Current();
        Probe(table, id, &freeIndex);
    }
    InsertLocked(table, id, value, freeIndex);
    return true;
}

bool TextureIDMap::Replace(uint32_t id, void* value)
{
    Mutex::AutoLock lock(m_Mutex);
    TextureIDMapTable* table = Current();
    const int32_t index = Probe(table, id, nullptr);
    if (index < 0)
        return false;
    table->buckets[index].value.store(value, std::memory_order_release);
    return true;
}

bool TextureIDMap::Erase(uint32_t id)
{
    if (IsReservedKey(id))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    TextureIDMapTable* table = Current();
    const int32_t index = Probe(table, id, nullptr);
    if (index < 0)
        return false;
    table->buckets[index].id.store(kTextureIDMapDeletedKey, std::memory_order_release);
    table->buckets[index].value.store(nullptr, std::memory_order_release);
    --table->liveCount;
    ++table->deletedCount;
    if (table->bucketCount > kMinimumBuckets && table->liveCount < ShrinkThreshold(table->bucketCount))
        RebuildLocked(table, table->liveCount);
    return true;
}

uint32_t TextureIDMap::GetCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return Current()->liveCount;
}

uint32_t TextureIDMap::GetBucketCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return Current()->bucketCount;
}

uint32_t TextureIDMap::GetUsedBucketCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return Current()->usedCount;
}

TextureIDMap* CreateTextureIDMap() { return KAVRI_NEW(TextureIDMap, kMemRenderer)(); }
void DestroyTextureIDMap(TextureIDMap* map) { KAVRI_DELETE(map, kMemRenderer); }

void CreateDeviceObjectIdMap()
{
    if (s_GlobalMap == nullptr)
        s_GlobalMap = CreateTextureIDMap();
}

void DestroyDeviceObjectIdMap()
{
    DestroyTextureIDMap(s_GlobalMap);
    s_GlobalMap = nullptr;
}

bool HasDeviceObjectIdMap() { return s_GlobalMap != nullptr; }

TextureIDMap& GetTextureIDMap()
{
    // Normally made with the device; users that run before one exists (tests, tools) get it here.
    CreateDeviceObjectIdMap();
    return *s_GlobalMap;
}

void DestroyGlobalTextureIDMap() { DestroyDeviceObjectIdMap(); }
