// TextureIDMap: the process-wide map from a texture identifier (or any device-side object id) to
// the device's record pointer, one map for every device. Writers serialise on the map's mutex;
// readers look ids up without a lock from any thread, also while a writer inserts. A table that
// must grow (or shrink) is copied into one of the new size and replaced; the old table is released through deferred
// destruction one frame later. A reader therefore never keeps a table (or a value found in it)
// across a frame boundary: it looks the id up again in the next frame.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

// The empty bucket's key: an id that can never be stored (AllocateTextureID stops before it).
inline constexpr uint32_t kTextureIDMapEmptyKey = 0xFEFEFEFEu;
inline constexpr uint32_t kTextureIDMapDeletedKey = 0xFFFFFFFFu;

struct TextureIDMapTable;

class TextureIDMap
{
public:
    TextureIDMap();
    ~TextureIDMap();
    TextureIDMap(const TextureIDMap&) = delete;
    TextureIDMap& operator=(const TextureIDMap&) = delete;

    // Lock-free; null for an id without an entry.
    void* Find(uint32_t id) const;
    // Inserts {id, value} unless the id is present (the present value stays); answers whether it
    // inserted. Ids equal to either reserved key are refused.
    bool Insert(uint32_t id, void* value);
    // Replaces the value of a present id; false when absent.
    bool Replace(uint32_t id, void* value);
    bool Erase(uint32_t id);
    uint32_t GetCount() const;
    uint32_t GetBucketCount() const;
    // Live and deleted buckets together.
    uint32_t GetUsedBucketCount() const;
    // Visits every live entry (under the mutex).
    template <typename Visitor>
    void ForEach(Visitor&& visit);

private:
    TextureIDMapTable* Current() const { return m_Table.load(std::memory_order_acquire); }
    void InsertLocked(TextureIDMapTable* table, uint32_t id, void* value, int32_t emptyOrDeleted);
    // Replaces the table by one sized for liveCount, without deleted buckets.
    void RebuildLocked(TextureIDMapTable* table, uint32_t liveCount);

    std::atomic<TextureIDMapTable*> m_Table;
    mutable Mutex m_Mutex;
};

// The same map under the names other devices and the render loops use.
using TextureIdMap = TextureIDMap;
using DeviceObjectIdMap = TextureIDMap;

TextureIDMap* CreateTextureIDMap();
void DestroyTextureIDMap(TextureIDMap* map);
// The process-wide map: made when the main device is set (or on first use before that) and
// destroyed after the device. Creating it again while it exists keeps the existing map;
// destroying it when there is none only clears the pointer.
void CreateDeviceObjectIdMap();
void DestroyDeviceObjectIdMap();
bool HasDeviceObjectIdMap();
TextureIDMap& GetTextureIDMap();
void DestroyGlobalTextureIDMap();

struct TextureIDMapBucket
{
    std::atomic<uint32_t> id;
    std::atomic<void*> value;
};

struct TextureIDMapTable
{
    uint32_t bucketCount;
    uint32_t usedCount; // live and deleted buckets
    uint32_t liveCount;
    uint32_t deletedCount;
    TextureIDMapBucket* buckets;
};

template <typename Visitor>
void TextureIDMap::ForEach(Visitor&& visit)
{
    Mutex::AutoLock lock(m_Mutex);
    TextureIDMapTable* table = Current();
    for (uint32_t i = 0; i < table->bucketCount; ++i)
    {
        const uint32_t id = table->buckets[i].id.load(std::memory_order_relaxed);
        if (id != kTextureIDMapEmptyKey && id != kTextureIDMapDeletedKey)
            visit(id, table->buckets[i].value.load(std::memory_order_relaxed));
    }
}
