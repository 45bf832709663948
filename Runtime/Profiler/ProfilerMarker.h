// Profiler markers (named sample kinds with ids and metadata descriptors) and the registry that
// numbers them and tells interested outputs about markers created later.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/FixedCallbackList.h"

#include <cstdint>

class ReadWriteLock;

// One metadata value a marker's samples carry, in list order.
struct ProfilerMarkerMetadataDescriptor
{
    ProfilerMarkerMetadataDescriptor* next;
    uint16_t valueType;
    EngineString name;
};

struct ProfilerMarker
{
    int16_t flags;
    int16_t category;
    // 0 until a registry assigns one; ids start at 1.
    uint32_t id;
    // Static markers point at their text without owning it.
    EngineString name;
    ProfilerMarkerMetadataDescriptor* metadata;
    ProfilerMarker* nextMarker;

    // Clears the marker, points its name at the text and pushes it on the global marker list.
    static void Init(ProfilerMarker& marker, const char* name, int16_t category, int16_t flags);
};

// A marker declared at file scope: initialised and listed by a static initialiser.
struct StaticProfilerMarker
{
    StaticProfilerMarker(const char* name, int16_t category, int16_t flags = 0) { ProfilerMarker::Init(marker, name, category, flags); }
    ProfilerMarker marker;
};

// Head of the list of every marker passed to Init (newest first).
ProfilerMarker* GetGlobalProfilerMarkerList();

// The next marker id of the process (1 first); every registry numbers its markers from it, so a
// marker's id is the same wherever it is listed.
uint32_t NextProfilerMarkerId();

struct ProfilerMarkerMetadataDesc
{
    uint16_t valueType;
    const char* name;
};

class ProfilerMarkerRegistry
{
public:
    typedef FixedCallbackList<ProfilerMarker*> CallbackList;
    typedef CallbackList::FunctionWithUserData MarkerCreatedCallback;
    static constexpr int kMaxCallback = FixedCallbackListCore::kMaxCallback;

    // Adopts every marker of the global list, giving an id to those that have none.
    explicit ProfilerMarkerRegistry(MemLabel label);
    ~ProfilerMarkerRegistry();
    ProfilerMarkerRegistry(const ProfilerMarkerRegistry&) = delete;
    ProfilerMarkerRegistry& operator=(const ProfilerMarkerRegistry&) = delete;

    // A new marker owned by the registry (name copied, descriptors in the given order); the
    // marker-created callbacks run on the calling thread.
    ProfilerMarker* CreateMarker(const char* name, int16_t category, int16_t flags,
        const ProfilerMarkerMetadataDesc* descriptors = nullptr, uint32_t descriptorCount = 0);

    void AddMarkerCreatedCallback(MarkerCreatedCallback callback, void* userData);
    void RemoveMarkerCreatedCallback(MarkerCreatedCallback callback, void* userData);
    // Appends every marker whose id is greater than minimumId; returns the largest id seen.
    uint32_t CollectMarkers(uint32_t minimumId, dynamic_array<ProfilerMarker*>& out);
    int GetCallbackCount() const { return static_cast<int>(m_Callbacks.GetCount()); }

private:
    void AdoptMarker(ProfilerMarker* marker);

    MemLabel m_Label;
    ReadWriteLock* m_Lock;
    dynamic_array<ProfilerMarker*> m_Markers;
    dynamic_array<ProfilerMarker*> m_OwnedMarkers;
    CallbackList m_Callbacks;
};

// The process-wide registry, or null when none has been installed.
ProfilerMarkerRegistry* GetProfilerMarkerRegistry();
void SetProfilerMarkerRegistry(ProfilerMarkerRegistry* registry);
