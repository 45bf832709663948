// The sampler registry: lookups under the read lock, insertions and callback changes under the write lock.
#include "Runtime/Profiler/SamplerRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash32.h"

#include <atomic>
#include <cstring>

// Keeps one marker per name in a hash map behind a read-write lock and publishes one process-wide
// instance through an atomic pointer. Creating a sampler searches under the read lock, builds a
// candidate with no lock held, then inserts under the write lock, which settles races between
// threads. Map keys only refer to the names inside the markers, so a marker must outlive its
// entry. Static markers stay with whoever defined them, while run-time samplers are also listed as
// owned and are freed with the registry.
static std::atomic<SamplerRegistry*> s_SamplerRegistry{nullptr};

uint32_t HashSamplerName(const char* name, size_t length)
{
    // ComputeHash32 is given no seed here, so this ties the header's constant to the engine's:
    // changing only one stops the build.
    static_assert(kSamplerNameHashSeed == kEngineHash32Seed, "sampler names use the engine's 32-bit hash");
    return ComputeHash32(name, length);
}

SamplerRegistry::SamplerRegistry(MemLabel label)
    : m_Label(label)
    , m_Samplers(label)
    , m_OwnedSamplers(label)
    , m_Callbacks()
    , m_Lock(KAVRI_NEW(ReadWriteLock, label)())
{
    m_Callbacks.SetFullListLogMode(kLogModeError);
}

SamplerRegistry::~SamplerRegistry()
{
    // Keys refer to the samplers' own names, so the map goes first.
    m_Samplers.clear();
    // Only run-time samplers are freed. Static markers live on and keep their ids for a later
    // registry.
    for (ProfilerMarker* sampler : m_OwnedSamplers)
        KAVRI_DELETE(sampler, m_Label);
    KAVRI_DELETE(m_Lock, m_Label);
}

void SamplerRegistry::RegisterStaticSamplers(ProfilerMarker* list)
{
    ReadWriteLock::AutoWriteLock lock(*m_Lock);
    for (ProfilerMarker* marker = list; marker != nullptr; marker = marker->nextMarker)
    {
        EngineString key = EngineString::MakeReference(marker->name.c_str(), marker->name.size(), m_Label);
        bool inserted = false;
        // A null slot means the table could not take the name. That marker is skipped and the walk
        // goes on.
        SamplerMap::Slot* slot = m_Samplers.Insert(key, &inserted);
        if (slot == nullptr)
            continue;
        if (inserted)
        {
            // The first marker with a name owns the slot, and later ones copy its id. If the first
            // gets 7, a second of the same name also becomes 7, while FindSampler keeps returning
            // the first. Entering the same list twice changes nothing, since the slot then already
            // holds that marker.
            slot->value = marker;
            // A marker numbered by another registry keeps its process-wide id.
            if (marker->id == 0)
                marker->id = NextProfilerMarkerId();
        }
        else if (slot->value != marker)
            marker->id = slot->value->id;
    }
}

ProfilerMarker* SamplerRegistry::FindSampler(const char* name)
{
    // The key borrows the caller's characters for the lookup only. The name must be a non-null,
    // terminated string.
    EngineString key = EngineString::MakeReference(name, strlen(name), m_Label);
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    SamplerMap::Slot* slot = m_Samplers.Find(key);
    return slot != nullptr ? slot->value : nullptr;
}

ProfilerMarker* SamplerRegistry::GetOrCreateSampler(const char* name, int16_t group, int16_t flags)
{
    size_t length = strlen(name);
    // Hashed once, outside the locks, and used for both the lookup and the insertion.
    uint32_t hash = HashSamplerName(name, length);
    EngineString key = EngineString::MakeReference(name, length, m_Label);

    ProfilerMarker* existing = nullptr;
    {
        ReadWriteLock::AutoReadLock lock(*m_Lock);
        SamplerMap::Slot* slot = m_Samplers.FindWithHash(key, hash);
        existing = slot != nullptr ? slot->value : nullptr;
    }
    if (existing != nullptr)
    {
        // A group mismatch is only reported. The caller still gets the existing sampler, whose
        // group and flags stay as they were.
        if (existing->category != group)
            ErrorString(Format("Profiler sampler %s exists but has a different group", name).c_str());
        return existing;
    }

    ProfilerMarker* sampler = KAVRI_NEW(ProfilerMarker, m_Label)();
    // Out of memory (already reported): no sampler.
    if (sampler == nullptr)
        return nullptr;
    // Flags 0x10 are stored as 0x11.
    sampler->flags = static_cast<int16_t>(flags | kRuntimeSamplerFlag);
    sampler->category = group;
    sampler->id = NextProfilerMarkerId();
    sampler->name = EngineString(name, length, m_Label);
    sampler->metadata = nullptr;
    sampler->nextMarker = nullptr;
    // The entry outlives this call, so its key must refer to the sampler's own copy of the name
    // and not to the caller's buffer.
    EngineString ownKey = EngineString::MakeReference(sampler->name.c_str(), length, m_Label);

    // Copied under the lock so that the calls, made outside it, see a consistent list.
    CallbackList callbacks{};
    bool inserted = false;
    {
        ReadWriteLock::AutoWriteLock lock(*m_Lock);
        // The insertion looks the name up again, because the lock was free since the first search.
        SamplerMap::Slot* slot = m_Samplers.InsertWithHash(ownKey, hash, &inserted);
        if (slot != nullptr && inserted)
        {
            slot->value = sampler;
            m_OwnedSamplers.push_back(sampler);
            callbacks = m_Callbacks;
        }
        else
            existing = slot != nullptr ? slot->value : nullptr;
    }
    if (!inserted)
    {
        // Another thread entered the name meanwhile (its id stays used), or the table could not grow.
        KAVRI_DELETE(sampler, m_Label);
        return existing;
    }
    // With the lock released, a callback can use the registry itself. One unregistered after the
    // copy was taken still runs this time.
    callbacks.Invoke(sampler);
    return sampler;
}

void SamplerRegistry::RegisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(*m_Lock);
    m_Callbacks.Register(function, userData);
}

void SamplerRegistry::UnregisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(*m_Lock);
    m_Callbacks.Unregister(function, userData);
}

uint32_t SamplerRegistry::GetSamplersCreatedSince(uint32_t id, dynamic_array<ProfilerMarker*>& output)
{
    // Starting from the given id makes an empty registry return it unchanged. With ids 7, 8 and 9
    // and a given id of 7, the samplers 8 and 9 are appended and 9 is returned, ready to be passed
    // next time.
    uint32_t highest = id;
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    for (const SamplerMap::Slot& slot : m_Samplers)
    {
        ProfilerMarker* sampler = slot.value;
        if (sampler->id > id)
            output.push_back(sampler);
        if (sampler->id > highest)
            highest = sampler->id;
    }
    return highest;
}

int SamplerRegistry::GetSamplerCount()
{
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    return m_Samplers.size();
}

uint32_t SamplerRegistry::GetBucketCount()
{
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    return m_Samplers.GetSlotCount();
}

void CreateSamplerRegistry()
{
    if (s_SamplerRegistry.load(std::memory_order_acquire) != nullptr)
        return;
    SamplerRegistry* registry = KAVRI_NEW(SamplerRegistry, kMemProfiler)(kMemProfiler);
    if (registry == nullptr)
        return;
    // The release store pairs with the acquire load in GetSamplerRegistry, so a thread that sees
    // the pointer also sees the constructed object.
    s_SamplerRegistry.store(registry, std::memory_order_release);
    registry->RegisterStaticSamplers();
}

void DestroySamplerRegistry()
{
    // Taking the pointer out first makes GetSamplerRegistry return null before the object is
    // freed, and a second call finds nothing to delete. Pointers fetched earlier must no longer be
    // in use.
    SamplerRegistry* registry = s_SamplerRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry != nullptr)
        KAVRI_DELETE(registry, kMemProfiler);
}

SamplerRegistry* GetSamplerRegistry()
{
    return s_SamplerRegistry.load(std::memory_order_acquire);
}
