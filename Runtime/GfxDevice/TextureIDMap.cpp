// The texture id map: open addressing with quadratic probing over a power-of-two bucket array,
// XXH32 of the id's four bytes with the engine's seed.
#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"

#include <xxhash.h>

#include <new>

namespace
{
constexpr uint32_t kMinimumBuckets = 32;
constexpr uint32_t kHashSeed = 0x8f37154bu;

uint32_t HashID(uint32_t id) { return XXH32(&id, sizeof(id), kHashSeed); }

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
    table->buckets = static_cast<TextureIDMapBucket*>(KAVRI_MALLOC(kMemGfxDevice, sizeof(TextureIDMapBucket) * bucketCount));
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
    if (id == kTextureIDMapEmptyKey || id == kTextureIDMapDeletedKey)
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

bool TextureIDMap::Insert(uint32_t id, void* value)
{
    if (id == kTextureIDMapEmptyKey || id == kTextureIDMapDeletedKey)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    TextureIDMapTable* table = Current();
    int32_t freeIndex = -1;
    if (Probe(table, id, &freeIndex) >= 0)
        return false;
    if (table->usedCount + 1 > table->bucketCount / 2 || freeIndex < 0)
    {
        uint32_t count = kMinimumBuckets;
        while (count <= 2 * (table->liveCount + 1))
            count *= 2;
        TextureIDMapTable* grown = CreateTable(count);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            const uint32_t key = table->buckets[i].id.load(std::memory_order_relaxed);
            if (key == kTextureIDMapEmptyKey || key == kTextureIDMapDeletedKey)
                continue;
            int32_t slot = -1;
            Probe(grown, key, &slot);
            InsertLocked(grown, key, table->buckets[i].value.load(std::memory_order_relaxed), slot);
        }
        int32_t slot = -1;
        Probe(grown, id, &slot);
        InsertLocked(grown, id, value, slot);
        m_Table.store(grown, std::memory_order_release);
        // Readers that fetched the old table before the switch may still be probing it.
        ScheduleDeferredDestruction(KAVRI_NEW(RetiredTable, kMemGfxDevice)(table), true);
        return true;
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
    if (id == kTextureIDMapEmptyKey || id == kTextureIDMapDeletedKey)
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

TextureIDMap* CreateTextureIDMap() { return KAVRI_NEW(TextureIDMap, kMemGfxDevice)(); }
void DestroyTextureIDMap(TextureIDMap* map) { KAVRI_DELETE(map, kMemGfxDevice); }

TextureIDMap& GetTextureIDMap()
{
    if (s_GlobalMap == nullptr)
        s_GlobalMap = CreateTextureIDMap();
    return *s_GlobalMap;
}

void DestroyGlobalTextureIDMap()
{
    DestroyTextureIDMap(s_GlobalMap);
    s_GlobalMap = nullptr;
}
