// The render-state object caches: per kind one open-addressing map from a description's bytes to
// the device state object made for it, under a reader/writer lock. Equal descriptions always give
// the same object for the life of the device; objects are freed only with the caches.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstddef>
#include <cstdint>

// The map of one cache, over keys of keySize bytes (type-independent, so one implementation serves
// every kind). The reserved empty key is every byte 0xFE unless the owner names its own; an owner
// that erases names a deleted key too, which lookups pass over and insertions reuse.
class VKStateMap
{
public:
    // The reserved keys are the caller's and outlive the map.
    VKStateMap(size_t keySize, uint32_t bucketCount, const void* emptyKey = nullptr, const void* deletedKey = nullptr);
    ~VKStateMap();
    VKStateMap(const VKStateMap&) = delete;
    VKStateMap& operator=(const VKStateMap&) = delete;

    // The bucket holding the key; else the first deleted bucket its probe met, or the empty one
    // that ended it.
    uint32_t Probe(const void* key, uint32_t hash) const;
    // Empty or deleted.
    bool IsFree(uint32_t bucket) const;
    bool IsDeleted(uint32_t bucket) const;
    void* ObjectAt(uint32_t bucket) const;
    void Insert(uint32_t bucket, const void* key, void* object);
    void SetObject(uint32_t bucket, void* object);
    // The key becomes the deleted key; the object pointer stays.
    void Erase(uint32_t bucket);
    // Buckets holding a real or a deleted key, and of those the deleted ones.
    uint32_t GetEntryCount() const { return m_EntryCount; }
    uint32_t GetDeletedCount() const { return m_DeletedCount; }
    uint32_t GetLiveCount() const { return m_EntryCount - m_DeletedCount; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetEnlargeThreshold() const { return m_BucketCount / 2; }
    const void* KeyAt(uint32_t bucket) const;

private:
    uint8_t* Bucket(uint32_t index) const { return m_Buckets + size_t(index) * m_BucketSize; }
    bool IsEmpty(uint32_t bucket) const;

    size_t m_KeySize;
    size_t m_BucketSize;
    uint32_t m_BucketCount;
    uint32_t m_EntryCount;
    uint32_t m_DeletedCount;
    const uint8_t* m_EmptyKey;
    const uint8_t* m_DeletedKey;
    uint8_t* m_Buckets;
};

class VKStateCache
{
public:
    typedef void* (*CreateFunction)(const void* desc);
    // A create step that needs more than the description (a device, a fallback object).
    typedef void* (*CreateWithContextFunction)(const void* desc, void* context);

    explicit VKStateCache(size_t keySize);
    ~VKStateCache();
    VKStateCache(const VKStateCache&) = delete;
    VKStateCache& operator=(const VKStateCache&) = delete;

    // The object for the description, made by create exactly once per distinct description.
    void* GetOrCreate(const void* desc, CreateFunction create);
    void* GetOrCreate(const void* desc, CreateWithContextFunction create, void* context);
    // Frees every object (label GfxDevice) and returns to an empty map of 32 buckets.
    void FreeObjectsAndReset();
    // Hands every bucket's key and object to release instead of freeing, then the same reset.
    void ReleaseObjectsAndReset(void (*release)(const void* key, void* object));

    uint32_t GetBucketCountForTests() const { return m_Map->GetBucketCount(); }
    uint32_t GetLiveCountForTests() const { return m_Map->GetLiveCount(); }

private:
    size_t m_KeySize;
    VKStateMap* m_Map;
    ReadWriteLock m_Lock;
};

// The four caches of a device, blend, depth, stencil, raster; the Create operations answer the
// device's CreateBlendState and its siblings. Callers fill every byte of a description, padding
// included (debug builds check the padding).
class VKStateCaches
{
public:
    VKStateCaches();
    ~VKStateCaches();
    VKStateCaches(const VKStateCaches&) = delete;
    VKStateCaches& operator=(const VKStateCaches&) = delete;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& desc);
    const DeviceDepthState* CreateDepthState(const GfxDepthState& desc);
    const DeviceStencilState* CreateStencilState(const GfxStencilState& desc);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& desc);

    VKStateCache& GetBlendCacheForTests() { return m_Blend; }
    VKStateCache& GetRasterCacheForTests() { return m_Raster; }

private:
    VKStateCache m_Blend;
    VKStateCache m_Depth;
    VKStateCache m_Stencil;
    VKStateCache m_Raster;
};

// The raster description has three bytes after its last field; a key's padding must be zero.
bool RasterStatePaddingIsZero(const GfxRasterState& desc);
