// The sampler registry: lookups under the read lock, insertions and callback changes under the write lock.
#include "Runtime/Profiler/SamplerRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Format.h"

#include <xxhash.h>

#include <atomic>
#include <cstring>

static std::atomic<SamplerRegistry*> s_SamplerRegistry{nullptr};

uint32_t HashSamplerName(const char* name, size_t length)
{
    return XXH32(name, length, kSamplerNameHashSeed);
}

SamplerRegistry::SamplerRegistry(MemLabel label)
    : m_Label(label)
    , m_Samplers(label)
    , m_OwnedSamplers(label)
    , m_Callbacks()
    , m_CallbackCount(0)
    , m_Lock(KAVRI_NEW(ReadWriteLock, label)())
{
}

SamplerRegistry::~SamplerRegistry()
{
    // Keys refer to the samplers' own names, so the map goes first.
    m_Samplers.clear();
    for (ProfilerMarker* sampler : m_OwnedSamplers)
        KAVRI_DELETE(sampler, m_Label);
    KAVRI_DELETE(m_Lock, m_Label);
}

void SamplerRegistry::RegisterStaticSamplers(ProfilerMarker* list)
{
    m_Lock->WriteLock();
    for (ProfilerMarker* marker = list; marker != nullptr; marker = marker->nextMarker)
    {
        EngineString key = EngineString::MakeReference(marker->name.c_str(), marker->name.size(), m_Label);
        bool inserted = false;
        SamplerMap::Slot* slot = m_Samplers.Insert(key, &inserted);
        if (slot == nullptr)
            continue;
        if (inserted)
        {
            slot->value = marker;
            // A marker numbered by another registry keeps its process-wide id.
            if (marker->id == 0)
                marker->id = NextProfilerMarkerId();
        }
        else if (slot->value != marker)
            marker->id = slot->value->id;
    }
    m_Lock->WriteUnlock();
}

ProfilerMarker* SamplerRegistry::FindSampler(const char* name)
{
    EngineString key = EngineString::MakeReference(name, strlen(name), m_Label);
    m_Lock->ReadLock();
    SamplerMap::Slot* slot = m_Samplers.Find(key);
    ProfilerMarker* found = slot != nullptr ? slot->value : nullptr;
    m_Lock->ReadUnlock();
    return found;
}

ProfilerMarker* SamplerRegistry::GetOrCreateSampler(const char* name, int16_t group, int16_t flags)
{
    size_t length = strlen(name);
    uint32_t hash = HashSamplerName(name, length);
    EngineString key = EngineString::MakeReference(name, length, m_Label);

    m_Lock->ReadLock();
    SamplerMap::Slot* slot = m_Samplers.FindWithHash(key, hash);
    ProfilerMarker* existing = slot != nullptr ? slot->value : nullptr;
    m_Lock->ReadUnlock();
    if (existing != nullptr)
    {
        if (existing->category != group)
            ErrorString(Format("Profiler sampler %s exists but has a different group", name).c_str());
        return existing;
    }

    ProfilerMarker* sampler = KAVRI_NEW(ProfilerMarker, m_Label)();
    // Out of memory (already reported): no sampler.
    if (sampler == nullptr)
        return nullptr;
    sampler->flags = static_cast<int16_t>(flags | kRuntimeSamplerFlag);
    sampler->category = group;
    sampler->id = NextProfilerMarkerId();
    sampler->name = EngineString(name, length, m_Label);
    sampler->metadata = nullptr;
    sampler->nextMarker = nullptr;
    EngineString ownKey = EngineString::MakeReference(sampler->name.c_str(), length, m_Label);

    m_Lock->WriteLock();
    bool inserted = false;
    slot = m_Samplers.InsertWithHash(ownKey, hash, &inserted);
    if (slot == nullptr || !inserted)
    {
        // Another thread entered the name meanwhile (its id stays used), or the table could not grow.
        existing = slot != nullptr ? slot->value : nullptr;
        m_Lock->WriteUnlock();
        KAVRI_DELETE(sampler, m_Label);
        return existing;
    }
    slot->value = sampler;
    m_OwnedSamplers.push_back(sampler);
    // Copied under the lock so that the calls, made outside it, see a consistent list.
    CallbackEntry callbacks[kMaxCallback];
    int callbackCount = m_CallbackCount;
    for (int i = 0; i < callbackCount; ++i)
        callbacks[i] = m_Callbacks[i];
    m_Lock->WriteUnlock();

    for (int i = 0; i < callbackCount; ++i)
    {
        if (callbacks[i].hasUserData)
            reinterpret_cast<SamplerCreatedCallbackWithUserData>(callbacks[i].function)(callbacks[i].userData, sampler);
        else
            reinterpret_cast<SamplerCreatedCallback>(callbacks[i].function)(sampler);
    }
    return sampler;
}

void SamplerRegistry::RegisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData)
{
    m_Lock->WriteLock();
    if (m_CallbackCount >= kMaxCallback)
    {
        m_Lock->WriteUnlock();
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return;
    }
    CallbackEntry& entry = m_Callbacks[m_CallbackCount++];
    entry.function = reinterpret_cast<void (*)()>(function);
    entry.userData = userData;
    entry.hasUserData = 1;
    m_Lock->WriteUnlock();
}

void SamplerRegistry::UnregisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData)
{
    m_Lock->WriteLock();
    for (int i = 0; i < m_CallbackCount; ++i)
    {
        if (m_Callbacks[i].function == reinterpret_cast<void (*)()>(function) && m_Callbacks[i].userData == userData)
        {
            for (int j = i + 1; j < m_CallbackCount; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            --m_CallbackCount;
            break;
        }
    }
    m_Lock->WriteUnlock();
}

uint32_t SamplerRegistry::GetSamplersCreatedSince(uint32_t id, dynamic_array<ProfilerMarker*>& output)
{
    uint32_t highest = id;
    m_Lock->ReadLock();
    for (const SamplerMap::Slot& slot : m_Samplers)
    {
        ProfilerMarker* sampler = slot.value;
        if (sampler->id > id)
            output.push_back(sampler);
        if (sampler->id > highest)
            highest = sampler->id;
    }
    m_Lock->ReadUnlock();
    return highest;
}

int SamplerRegistry::GetSamplerCount()
{
    m_Lock->ReadLock();
    int count = m_Samplers.size();
    m_Lock->ReadUnlock();
    return count;
}

uint32_t SamplerRegistry::GetBucketCount()
{
    m_Lock->ReadLock();
    uint32_t count = m_Samplers.GetSlotCount();
    m_Lock->ReadUnlock();
    return count;
}

void CreateSamplerRegistry()
{
    if (s_SamplerRegistry.load(std::memory_order_acquire) != nullptr)
        return;
    SamplerRegistry* registry = KAVRI_NEW(SamplerRegistry, kMemProfiler)(kMemProfiler);
    if (registry == nullptr)
        return;
    s_SamplerRegistry.store(registry, std::memory_order_release);
    registry->RegisterStaticSamplers();
}

void DestroySamplerRegistry()
{
    SamplerRegistry* registry = s_SamplerRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry != nullptr)
        KAVRI_DELETE(registry, kMemProfiler);
}

SamplerRegistry* GetSamplerRegistry()
{
    return s_SamplerRegistry.load(std::memory_order_acquire);
}
