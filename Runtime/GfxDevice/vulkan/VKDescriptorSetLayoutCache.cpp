// The descriptor set layout cache: an erasable open-addressing map from layout keys to providers
// under a reader/writer lock; lookups of known keys share the read lock.
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"

#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Hash32.h"

#include <cstring>

namespace
{
    // Maps a layout key to a shared provider. GetOrCreate tries a probe under the read lock and,
    // failing that, takes the write lock, makes a provider, makes room and inserts it.
    // EraseAndDestroy removes a provider and only notes that shrinking may pay; the table is
    // resized by the next insertion. Resizing replaces m_Map, so it needs the write lock.
    constexpr uint32_t kInitialBuckets = 32;

    // Marker keys for empty and deleted buckets. A real key must not have 255 or 254 bindings, or
    // it would be taken for a marker.
    struct ReservedKeys
    {
        DescriptorSetLayoutKey empty;
        DescriptorSetLayoutKey deleted;
        ReservedKeys()
        {
            std::memset(&empty, 0, sizeof(empty));
            std::memset(&deleted, 0, sizeof(deleted));
            empty.bindingCount = 255;
            deleted.bindingCount = 254;
        }
    };
    const ReservedKeys s_Reserved;

    // Hashes every byte, so a key must be zeroed before it is filled; stray bytes would make equal
    // layouts differ.
    uint32_t HashKey(const DescriptorSetLayoutKey& key)
    {
        return ComputeHash32(&key, sizeof(key), kEngineHash32Seed);
    }

    VKStateMap* NewMap(uint32_t buckets)
    {
        return KAVRI_NEW(VKStateMap, kMemNewDelete)(sizeof(DescriptorSetLayoutKey), buckets, &s_Reserved.empty, &s_Reserved.deleted);
    }
}

// The smallest doubling of 32 that is more than twice the count: 15 gives 32, 16 gives 64.
uint32_t BucketsForCount(uint32_t count)
{
    uint32_t buckets = kInitialBuckets;
    while (buckets <= 2 * count)
        buckets *= 2;
    return buckets;
}

// Returns 0 to keep the table, else the bucket count to rebuild with. With 128 buckets, 5 live
// entries and a shrink threshold of 25, it halves to 64, then, as 5 is below 12, to 32.
uint32_t BucketsBeforeInsertion(uint32_t buckets, uint32_t entries, uint32_t live, uint32_t shrinkThreshold,
    uint32_t enlargeThreshold, bool considerShrink)
{
    uint32_t result = 0;
    if (considerShrink && live < shrinkThreshold && buckets > kInitialBuckets)
    {
        uint32_t shrunk = buckets / 2;
        while (shrunk > kInitialBuckets && live < uint32_t(shrunk * 0.2f))
            shrunk /= 2;
        // The shrink rebuild keeps the live entries only.
        result = buckets = shrunk;
        entries = live;
        enlargeThreshold = shrunk / 2;
    }
    if (buckets >= kInitialBuckets && entries + 1 <= enlargeThreshold)
        return result;
    if (BucketsForCount(entries + 1) <= buckets)
        return result;
    // Sized by live entries, so the count may stay the same: 32 buckets with 16 entries but 3 live
    // give 32 again, a rebuild that just drops deleted ones.
    return BucketsForCount(live + 1);
}

// Binding 3, type 6 and stages 0x11 pack to 0x11603. Bindings above 31 would wrap.
uint32_t PackDescriptorBinding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages)
{
    return (binding & 0x1Fu) | ((uint32_t(type) & 0xFu) << 8) | ((uint32_t(stages) & 0x7Fu) << 12);
}

// Bindings are stored in call order, so the same ones added in another order make a different key.
bool AddDescriptorBinding(DescriptorSetLayoutKey& key, uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages)
{
    if (key.bindingCount >= DescriptorSetLayoutKey::kMaxBindings)
        return false;
    key.bindings[key.bindingCount++] = PackDescriptorBinding(binding, type, stages);
    return true;
}

// The thresholds are what Rebuild computes for 32 buckets: 6.4 cut to 6, and 16.
DescriptorSetLayoutCache::DescriptorSetLayoutCache(VkDevice device)
    : m_Device(device), m_Map(NewMap(kInitialBuckets)), m_ShrinkThreshold(6), m_EnlargeThreshold(16), m_ConsiderShrink(false)
{
}

DescriptorSetLayoutCache::~DescriptorSetLayoutCache()
{
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        // Deletes whatever the reference counts are, so users must be done with their providers by
        // now.
        for (uint32_t i = 0; i < m_Map->GetBucketCount(); ++i)
        {
            if (m_Map->IsFree(i))
                continue;
            VKDescriptorSetProvider* provider = static_cast<VKDescriptorSetProvider*>(m_Map->ObjectAt(i));
            KAVRI_DELETE(provider, kMemGfxDevice);
            m_Map->SetObject(i, nullptr);
        }
    }
    KAVRI_DELETE(m_Map, kMemNewDelete);
}

VKDescriptorSetProvider* DescriptorSetLayoutCache::GetOrCreate(const DescriptorSetLayoutKey& key)
{
    const uint32_t hash = HashKey(key);
    {
        // The reference is taken under this lock, so EraseAndDestroy, which needs the write lock,
        // cannot delete the provider in between.
        ReadWriteLock::AutoReadLock lock(m_Lock);
        if (m_Map->GetLiveCount() != 0)
        {
            const uint32_t bucket = m_Map->Probe(&key, hash);
            if (!m_Map->IsFree(bucket))
            {
                // A provider whose last reference is being given back is not taken again.
                VKDescriptorSetProvider* provider = static_cast<VKDescriptorSetProvider*>(m_Map->ObjectAt(bucket));
                if (provider->TryAddReference())
                    return provider;
            }
        }
    }
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Made before looking again: a provider another thread inserted meanwhile wins the bucket,
    // and this one lives outside the map until its last release.
    VKDescriptorSetProvider* provider = KAVRI_NEW(VKDescriptorSetProvider, kMemGfxDevice)(this, key, m_Device);
    // Must come before the probe, since a rebuild moves entries and would make the bucket index
    // stale.
    MakeRoomForOneMore();
    const uint32_t bucket = m_Map->Probe(&key, hash);
    if (m_Map->IsFree(bucket))
        m_Map->Insert(bucket, &key, provider);
    else if (static_cast<VKDescriptorSetProvider*>(m_Map->ObjectAt(bucket))->GetReferenceCount() == 0)
        m_Map->SetObject(bucket, provider);
    return provider;
}

void DescriptorSetLayoutCache::EraseAndDestroy(VKDescriptorSetProvider* provider)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (m_Map->GetLiveCount() != 0)
    {
        const uint32_t bucket = m_Map->Probe(&provider->GetKey(), HashKey(provider->GetKey()));
        // Only its own bucket: a provider that lost the insertion race must not erase the winner.
        if (!m_Map->IsFree(bucket) && m_Map->ObjectAt(bucket) == provider)
        {
            m_Map->Erase(bucket);
            m_ConsiderShrink = true;
        }
    }
    KAVRI_DELETE(provider, kMemGfxDevice);
}

// The caller holds the write lock.
void DescriptorSetLayoutCache::MakeRoomForOneMore()
{
    const uint32_t buckets = BucketsBeforeInsertion(m_Map->GetBucketCount(), m_Map->GetEntryCount(), m_Map->GetLiveCount(),
        m_ShrinkThreshold, m_EnlargeThreshold, m_ConsiderShrink);
    m_ConsiderShrink = false;
    if (buckets != 0)
        Rebuild(buckets);
}

void DescriptorSetLayoutCache::Rebuild(uint32_t bucketCount)
{
    VKStateMap* rebuilt = NewMap(bucketCount);
    for (uint32_t i = 0; i < m_Map->GetBucketCount(); ++i)
    {
        if (m_Map->IsFree(i))
            continue;
        const DescriptorSetLayoutKey* key = static_cast<const DescriptorSetLayoutKey*>(m_Map->KeyAt(i));
        rebuilt->Insert(rebuilt->Probe(key, HashKey(*key)), key, m_Map->ObjectAt(i));
    }
    KAVRI_DELETE(m_Map, kMemNewDelete);
    m_Map = rebuilt;
    // For 64 buckets these are 32 and 12.
    m_EnlargeThreshold = uint32_t(bucketCount * 0.5f);
    m_ShrinkThreshold = uint32_t(bucketCount * 0.2f);
}

uint32_t DescriptorSetLayoutCache::GetBucketCountForTests()
{
    // A rebuild deletes the old map under the write lock, so even a count is read under the lock.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Map->GetBucketCount();
}

uint32_t DescriptorSetLayoutCache::GetLiveCountForTests()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Map->GetLiveCount();
}

uint32_t DescriptorSetLayoutCache::GetDeletedCountForTests()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Map->GetDeletedCount();
}
