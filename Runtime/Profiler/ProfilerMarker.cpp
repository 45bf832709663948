// Profiler markers, the global marker list and the marker registry.
#include "Runtime/Profiler/ProfilerMarker.h"

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

#include <atomic>
#include <cstring>

// Constant-initialised, so markers of any static initialiser can be listed.
static std::atomic<ProfilerMarker*> s_GlobalMarkers{nullptr};
// Ids are unique for the whole process, so a marker keeps its id across registries.
static std::atomic<uint32_t> s_NextMarkerId{1};
static ProfilerMarkerRegistry* s_Registry = nullptr;

// Nothing takes a marker off the global list again, so the marker and its name text must outlive
// every walk of it. Passing the head marker a second time would link it to itself.
void ProfilerMarker::Init(ProfilerMarker& marker, const char* name, int16_t category, int16_t flags)
{
    marker.flags = flags;
    marker.category = category;
    marker.id = 0;
    marker.name.SetReference(name, strlen(name));
    marker.metadata = nullptr;
    ProfilerMarker* head = s_GlobalMarkers.load(std::memory_order_acquire);
    // A failed exchange loads the current head into head, so the link is set again on each try: if
    // B is pushed after A was read, the retry links this marker to B. The release side publishes
    // the fields set above to threads that load the head with acquire.
    do
        marker.nextMarker = head;
    while (!s_GlobalMarkers.compare_exchange_weak(head, &marker, std::memory_order_acq_rel, std::memory_order_acquire));
}

ProfilerMarker* GetGlobalProfilerMarkerList()
{
    return s_GlobalMarkers.load(std::memory_order_acquire);
}

uint32_t NextProfilerMarkerId()
{
    return s_NextMarkerId.fetch_add(1, std::memory_order_relaxed);
}

ProfilerMarkerRegistry::ProfilerMarkerRegistry(MemLabel label)
    : m_Label(label)
    , m_Lock(KAVRI_NEW(ReadWriteLock, label)())
    , m_Markers(label)
    , m_OwnedMarkers(label)
    , m_Callbacks()
{
    m_Callbacks.SetFullListLogMode(kLogModeError);
    // No lock is taken, as no other thread can know the registry yet. The list is walked just this
    // once, so markers passed to Init later are not adopted here.
    for (ProfilerMarker* marker = GetGlobalProfilerMarkerList(); marker != nullptr; marker = marker->nextMarker)
        AdoptMarker(marker);
}

ProfilerMarkerRegistry::~ProfilerMarkerRegistry()
{
    // Just the markers made by CreateMarker are deleted; the adopted static ones in m_Markers
    // belong to their declarers.
    for (ProfilerMarker* marker : m_OwnedMarkers)
    {
        ProfilerMarkerMetadataDescriptor* descriptor = marker->metadata;
        while (descriptor != nullptr)
        {
            ProfilerMarkerMetadataDescriptor* next = descriptor->next;
            KAVRI_DELETE(descriptor, m_Label);
            descriptor = next;
        }
        KAVRI_DELETE(marker, m_Label);
    }
    KAVRI_DELETE(m_Lock, m_Label);
    if (s_Registry == this)
        s_Registry = nullptr;
}

// Outside the constructor the caller must hold the write lock.
void ProfilerMarkerRegistry::AdoptMarker(ProfilerMarker* marker)
{
    if (marker->id == 0)
        marker->id = NextProfilerMarkerId();
    m_Markers.push_back(marker);
}

ProfilerMarker* ProfilerMarkerRegistry::CreateMarker(const char* name, int16_t category, int16_t flags,
    const ProfilerMarkerMetadataDesc* descriptors, uint32_t descriptorCount)
{
    ProfilerMarker* marker = KAVRI_NEW(ProfilerMarker, m_Label)();
    // Out of memory (already reported): no marker.
    if (marker == nullptr)
        return nullptr;
    marker->flags = flags;
    marker->category = category;
    marker->id = 0;
    marker->name = EngineString(name, m_Label);
    marker->metadata = nullptr;
    // Left off the global list, so registries built later do not adopt a marker that this one
    // deletes.
    marker->nextMarker = nullptr;
    // Address of the link to fill next: first marker->metadata, then the next field of the
    // descriptor just added, which keeps the given order without a special case for the first.
    ProfilerMarkerMetadataDescriptor** tail = &marker->metadata;
    for (uint32_t i = 0; i < descriptorCount; ++i)
    {
        ProfilerMarkerMetadataDescriptor* descriptor = KAVRI_NEW(ProfilerMarkerMetadataDescriptor, m_Label)();
        // Out of memory (already reported): the marker keeps the descriptors made so far.
        if (descriptor == nullptr)
            break;
        descriptor->next = nullptr;
        descriptor->valueType = descriptors[i].valueType;
        descriptor->name = EngineString(descriptors[i].name, m_Label);
        *tail = descriptor;
        tail = &descriptor->next;
    }

    {
        // The marker is complete before it is listed, so CollectMarkers cannot return a
        // half-filled one. The scope ends the write lock before the shared lock is taken below.
        ReadWriteLock::AutoWriteLock lock(*m_Lock);
        m_OwnedMarkers.push_back(marker);
        AdoptMarker(marker);
    }

    // Under the shared lock, so that a callback cannot be removed (and its owner destroyed)
    // while it runs.
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    m_Callbacks.Invoke(marker);
    return marker;
}

void ProfilerMarkerRegistry::AddMarkerCreatedCallback(MarkerCreatedCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(*m_Lock);
    m_Callbacks.Register(callback, userData);
}

void ProfilerMarkerRegistry::RemoveMarkerCreatedCallback(MarkerCreatedCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(*m_Lock);
    m_Callbacks.Unregister(callback, userData);
}

// The result can serve as the next minimumId: with ids 1, 2 and 5, a minimum of 2 appends 5 and
// returns 5, and a further call with 5 appends nothing and returns 5.
uint32_t ProfilerMarkerRegistry::CollectMarkers(uint32_t minimumId, dynamic_array<ProfilerMarker*>& out)
{
    uint32_t largest = minimumId;
    ReadWriteLock::AutoReadLock lock(*m_Lock);
    for (ProfilerMarker* marker : m_Markers)
    {
        if (marker->id > minimumId)
            out.push_back(marker);
        if (marker->id > largest)
            largest = marker->id;
    }
    return largest;
}

ProfilerMarkerRegistry* GetProfilerMarkerRegistry()
{
    return s_Registry;
}

void SetProfilerMarkerRegistry(ProfilerMarkerRegistry* registry)
{
    s_Registry = registry;
}
