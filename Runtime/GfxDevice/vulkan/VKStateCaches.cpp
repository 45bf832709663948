// The render-state object caches and their dense open-addressing map.
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Hash32.h"

#include <cassert>
#include <cstring>
#include <new>

// Keeps one device state object per distinct description, finding it by hashing and comparing the
// description's raw bytes. VKStateCaches sends each kind of state to its own VKStateCache, which
// looks in its VKStateMap under a read lock first and takes the write lock only to add an entry or
// reset. The map is plain bucket storage with no locking of its own, so its owner must serialise
// changes. Callers probe for a bucket, test whether it is free, and only then read or insert. A
// real key must never equal a reserved key, since the bucket would then count as free.
static constexpr uint32_t kInitialBucketCount = 32;
static constexpr uint8_t kEmptyKeyByte = 0xFE;

static bool IsEmptyKey(const uint8_t* key, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (key[i] != kEmptyKeyByte)
            return false;
    return true;
}

// The bucket count must be a power of two, because Probe masks with count - 1. The key is padded
// to a multiple of the pointer size: with 8-byte pointers, a 12-byte key takes 16 bytes and the
// whole bucket 24.
VKStateMap::VKStateMap(size_t keySize, uint32_t bucketCount, const void* emptyKey, const void* deletedKey)
    : m_KeySize(keySize), m_BucketCount(bucketCount), m_EntryCount(0), m_DeletedCount(0),
      m_EmptyKey(static_cast<const uint8_t*>(emptyKey)), m_DeletedKey(static_cast<const uint8_t*>(deletedKey))
{
    // Each bucket: the key inline, then the object pointer at pointer alignment.
    m_BucketSize = (keySize + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*) + sizeof(void*);
    m_Buckets = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemGfxDevice, m_BucketSize * bucketCount, 16));
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        if (m_EmptyKey != nullptr)
            std::memcpy(Bucket(i), m_EmptyKey, m_KeySize);
        else
            std::memset(Bucket(i), kEmptyKeyByte, m_KeySize);
        void* null = nullptr;
        std::memcpy(Bucket(i) + m_BucketSize - sizeof(void*), &null, sizeof(void*));
    }
}

VKStateMap::~VKStateMap()
{
    KAVRI_FREE(kMemGfxDevice, m_Buckets);
}

bool VKStateMap::IsEmpty(uint32_t bucket) const
{
    return m_EmptyKey != nullptr ? std::memcmp(Bucket(bucket), m_EmptyKey, m_KeySize) == 0 : IsEmptyKey(Bucket(bucket), m_KeySize);
}

bool VKStateMap::IsDeleted(uint32_t bucket) const
{
    return m_DeletedKey != nullptr && std::memcmp(Bucket(bucket), m_DeletedKey, m_KeySize) == 0;
}

// With 32 buckets, hash 35 starts at bucket 3 and goes on to 4, 6 and 9. A deleted bucket is
// remembered but does not end the search, as the key may sit further along. The result may
// therefore be a free bucket, which the caller has to check with IsFree.
uint32_t VKStateMap::Probe(const void* key, uint32_t hash) const
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = hash & mask;
    uint32_t firstDeleted = UINT32_MAX;
    // Quadratic probing: offsets 0, 1, 3, 6, 10 ... reach every bucket of a power-of-two table.
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        if (IsEmpty(index))
            return firstDeleted != UINT32_MAX ? firstDeleted : index;
        if (IsDeleted(index))
        {
            if (firstDeleted == UINT32_MAX)
                firstDeleted = index;
        }
        else if (std::memcmp(Bucket(index), key, m_KeySize) == 0)
            return index;
        index = (index + step) & mask;
    }
    // Reached only when no bucket is empty, which the owners' thresholds prevent.
    return firstDeleted != UINT32_MAX ? firstDeleted : index;
}

bool VKStateMap::IsFree(uint32_t bucket) const
{
    return IsEmpty(bucket) || IsDeleted(bucket);
}

void* VKStateMap::ObjectAt(uint32_t bucket) const
{
    void* object;
    std::memcpy(&object, Bucket(bucket) + m_BucketSize - sizeof(void*), sizeof(void*));
    return object;
}

const void* VKStateMap::KeyAt(uint32_t bucket) const
{
    return Bucket(bucket);
}

// The bucket must be a free one that Probe returned for this key. Reusing a deleted bucket leaves
// the entry count alone: 5 entries with 1 deleted become 5 with 0, so the live count goes from 4
// to 5. The test has to come before the key is overwritten.
void VKStateMap::Insert(uint32_t bucket, const void* key, void* object)
{
    if (IsDeleted(bucket))
        --m_DeletedCount;
    else
        ++m_EntryCount;
    std::memcpy(Bucket(bucket), key, m_KeySize);
    SetObject(bucket, object);
}

// Marking the bucket deleted rather than empty keeps probes going to keys that were placed beyond
// it. The entry count stays and the live count drops by one. Without a deleted key, as in the maps
// NewMap makes, this does nothing.
void VKStateMap::Erase(uint32_t bucket)
{
    if (m_DeletedKey == nullptr || IsFree(bucket))
        return;
    std::memcpy(Bucket(bucket), m_DeletedKey, m_KeySize);
    ++m_DeletedCount;
}

void VKStateMap::SetObject(uint32_t bucket, void* object)
{
    std::memcpy(Bucket(bucket) + m_BucketSize - sizeof(void*), &object, sizeof(void*));
}

static VKStateMap* NewMap(size_t keySize, uint32_t bucketCount)
{
    return new (KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKStateMap), 16)) VKStateMap(keySize, bucketCount);
}

// Placement new built the map, so its destructor is run by hand, freeing the buckets before the
// map's own memory goes.
static void DeleteMap(VKStateMap* map)
{
    map->~VKStateMap();
    KAVRI_FREE(kMemGfxDevice, map);
}

VKStateCache::VKStateCache(size_t keySize) : m_KeySize(keySize), m_Map(NewMap(keySize, kInitialBucketCount))
{
}

VKStateCache::~VKStateCache()
{
    FreeObjectsAndReset();
    DeleteMap(m_Map);
}

// The context is the address of the caller's function pointer, a local of GetOrCreate. It stays
// valid because create is called before that method returns.
static void* CreateWithoutContext(const void* desc, void* context)
{
    return (*static_cast<VKStateCache::CreateFunction*>(context))(desc);
}

void* VKStateCache::GetOrCreate(const void* desc, CreateFunction create)
{
    return GetOrCreate(desc, CreateWithoutContext, &create);
}

void* VKStateCache::GetOrCreate(const void* desc, CreateWithContextFunction create, void* context)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        if (m_Map->GetLiveCount() != 0)
        {
            const uint32_t bucket = m_Map->Probe(desc, ComputeHash32(desc, m_KeySize));
            if (!m_Map->IsFree(bucket))
                if (void* object = m_Map->ObjectAt(bucket))
                    return object;
        }
    }
    // Another thread may have added the same description between the two locks, so the probe is
    // repeated. A stored null is returned as it is, which means a create that gave null is not run
    // again.
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    const uint32_t hash = ComputeHash32(desc, m_KeySize);
    uint32_t bucket = m_Map->Probe(desc, hash);
    if (!m_Map->IsFree(bucket))
        return m_Map->ObjectAt(bucket);
    const uint32_t live = m_Map->GetLiveCount();
    if (live + 1 > m_Map->GetEnlargeThreshold())
    {
        // Growth starts when the new entry would pass half the buckets. At 16 live entries in 32
        // buckets, the 17th doubles the count to 64, since 17 is below 32; the 33rd leads to 128.
        uint32_t count = kInitialBucketCount;
        while (live + 1 >= count / 2)
            count *= 2;
        if (count > m_Map->GetBucketCount())
        {
            VKStateMap* grown = NewMap(m_KeySize, count);
            for (uint32_t i = 0; i < m_Map->GetBucketCount(); ++i)
            {
                if (m_Map->IsFree(i))
                    continue;
                const void* key = m_Map->KeyAt(i);
                grown->Insert(grown->Probe(key, ComputeHash32(key, m_KeySize)), key, m_Map->ObjectAt(i));
            }
            DeleteMap(m_Map);
            m_Map = grown;
            // The earlier index belonged to the old map, and the key's place depends on the bucket
            // count.
            bucket = m_Map->Probe(desc, hash);
        }
    }
    // The null is not visible to other threads, because the write lock is held until create has
    // returned and its object is stored. Other lookups in this cache wait meanwhile.
    m_Map->Insert(bucket, desc, nullptr);
    void* object = create(desc, context);
    m_Map->SetObject(bucket, object);
    return object;
}

static void FreeObject(const void*, void* object)
{
    KAVRI_FREE(kMemGfxDevice, object);
}

void VKStateCache::FreeObjectsAndReset()
{
    ReleaseObjectsAndReset(FreeObject);
}

// The key passed to release points into the map's buckets, which are freed right after the loop,
// so it must not be kept. The callback runs under the write lock and also receives null objects.
void VKStateCache::ReleaseObjectsAndReset(void (*release)(const void* key, void* object))
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (uint32_t i = 0; i < m_Map->GetBucketCount(); ++i)
        if (!m_Map->IsFree(i))
            release(m_Map->KeyAt(i), m_Map->ObjectAt(i));
    DeleteMap(m_Map);
    m_Map = NewMap(m_KeySize, kInitialBucketCount);
}

// Device state objects are immutable heap copies of every byte of their description.
template <typename Device, typename Desc>
static void* CopyDescription(const void* desc)
{
    static_assert(sizeof(Device) == sizeof(Desc), "a state object is its description");
    void* object = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Device), 16);
    std::memcpy(object, desc, sizeof(Desc));
    return object;
}

VKStateCaches::VKStateCaches()
    : m_Blend(sizeof(GfxBlendState)), m_Depth(sizeof(GfxDepthState)), m_Stencil(sizeof(GfxStencilState)),
      m_Raster(sizeof(GfxRasterState))
{
}

// The member destructors run the same reset again afterwards and find empty maps.
VKStateCaches::~VKStateCaches()
{
    m_Blend.FreeObjectsAndReset();
    m_Depth.FreeObjectsAndReset();
    m_Stencil.FreeObjectsAndReset();
    m_Raster.FreeObjectsAndReset();
}

// Padding has no name, so it is read as bytes from just after depthClip to the end of the struct.
// The + 1 relies on depthClip being one byte wide and the last field.
bool RasterStatePaddingIsZero(const GfxRasterState& desc)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&desc);
    for (size_t i = offsetof(GfxRasterState, depthClip) + 1; i < sizeof(GfxRasterState); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

const DeviceBlendState* VKStateCaches::CreateBlendState(const GfxBlendState& desc)
{
    return static_cast<const DeviceBlendState*>(m_Blend.GetOrCreate(&desc, CopyDescription<DeviceBlendState, GfxBlendState>));
}

const DeviceDepthState* VKStateCaches::CreateDepthState(const GfxDepthState& desc)
{
    return static_cast<const DeviceDepthState*>(m_Depth.GetOrCreate(&desc, CopyDescription<DeviceDepthState, GfxDepthState>));
}

const DeviceStencilState* VKStateCaches::CreateStencilState(const GfxStencilState& desc)
{
    return static_cast<const DeviceStencilState*>(
        m_Stencil.GetOrCreate(&desc, CopyDescription<DeviceStencilState, GfxStencilState>));
}

const DeviceRasterState* VKStateCaches::CreateRasterState(const GfxRasterState& desc)
{
    // A stray padding byte would make an equal description a second key.
    assert(RasterStatePaddingIsZero(desc));
    return static_cast<const DeviceRasterState*>(m_Raster.GetOrCreate(&desc, CopyDescription<DeviceRasterState, GfxRasterState>));
}
