// The process-wide registry of named profiler samplers: static markers and samplers created at run
// time by name, found by name, numbered from the process's marker ids, with sampler-created callbacks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <cstdint>

class ReadWriteLock;

// Sampler names are hashed with XXH32 and this seed.
inline constexpr uint32_t kSamplerNameHashSeed = 0x8f37154b;
uint32_t HashSamplerName(const char* name, size_t length);

struct SamplerNameHash
{
    uint32_t operator()(const EngineString& name) const { return HashSamplerName(name.c_str(), name.size()); }
};

class SamplerRegistry
{
public:
    typedef FixedCallbackList<ProfilerMarker*> CallbackList;
    typedef CallbackList::Function SamplerCreatedCallback;
    typedef CallbackList::FunctionWithUserData SamplerCreatedCallbackWithUserData;
    static constexpr int kMaxCallback = FixedCallbackListCore::kMaxCallback;
    // Bit 0 of a sampler's flags: created at run time.
    static constexpr int16_t kRuntimeSamplerFlag = 1;

    explicit SamplerRegistry(MemLabel label);
    ~SamplerRegistry();
    SamplerRegistry(const SamplerRegistry&) = delete;
    SamplerRegistry& operator=(const SamplerRegistry&) = delete;

    // Enters every marker of the global static list; a name already present shares its id.
    void RegisterStaticSamplers() { RegisterStaticSamplers(GetGlobalProfilerMarkerList()); }
    // The same for a list linked through nextMarker.
    void RegisterStaticSamplers(ProfilerMarker* list);
    ProfilerMarker* GetOrCreateSampler(const char* name, int16_t group, int16_t flags);
    // Null when no sampler has the name.
    ProfilerMarker* FindSampler(const char* name);

    void RegisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData);
    void UnregisterSamplerCreatedCallback(SamplerCreatedCallbackWithUserData function, void* userData);
    // Appends the samplers whose id is greater than the given one (in table order); returns the
    // highest id present (at least the given one).
    uint32_t GetSamplersCreatedSince(uint32_t id, dynamic_array<ProfilerMarker*>& output);

    int GetSamplerCount();
    uint32_t GetBucketCount();
    int GetCallbackCount() const { return static_cast<int>(m_Callbacks.GetCount()); }

private:
    typedef HashMap<EngineString, ProfilerMarker*, SamplerNameHash> SamplerMap;

    MemLabel m_Label;
    SamplerMap m_Samplers;
    // Run-time samplers, freed with the registry.
    dynamic_array<ProfilerMarker*> m_OwnedSamplers;
    CallbackList m_Callbacks;
    ReadWriteLock* m_Lock;
};

// Creates the registry (label "Profiler") once and enters the static samplers.
void CreateSamplerRegistry();
void DestroySamplerRegistry();
// Null before CreateSamplerRegistry and after DestroySamplerRegistry.
SamplerRegistry* GetSamplerRegistry();
