// Culling groups: the script-facing state, the list of enabled groups, the culling jobs of one
// camera and the events sent to the managed objects afterwards.
#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <new>

namespace
{
    // Kept as the caller's own pointer, not a copy, so the table must outlive its use here. While
    // it is null no handle is released and no event goes out.
    const CullingGroupScriptingHooks* s_Hooks = nullptr;

    // Handle 0 stands for no handle and is skipped.
    void ReleaseHandle(uint32_t handle)
    {
        if (handle != 0 && s_Hooks != nullptr && s_Hooks->releaseHandle != nullptr)
            s_Hooks->releaseHandle(handle);
    }

    // A function-local static is built on its first call, from whichever thread that comes, so the
    // queue does not depend on the initialisation order of other globals.
    Mutex& PendingMutex()
    {
        static Mutex mutex;
        return mutex;
    }

    // Each access holds PendingMutex, because finaliser threads push here while the main thread
    // drains.
    dynamic_array<CullingGroup*>& PendingGroups()
    {
        static dynamic_array<CullingGroup*> pending(kMemCulling);
        return pending;
    }
}

void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks) { s_Hooks = hooks; }

CullingGroup::CullingGroup(uint32_t objectHandle)
    : m_ObjectHandle(objectHandle)
    , m_ListIndex(-1)
    , m_TargetCamera(0)
    , m_Spheres(nullptr)
    , m_SphereArrayLength(0)
    , m_SphereCount(0)
    , m_States(kMemDynamicArray)
    , m_PreviousStates(kMemDynamicArray)
    , m_ReferencePoint(0, 0, 0, 0)
    , m_ReferenceTransform(0)
    , m_Distances(kMemDynamicArray)
    , m_LastDistanceInfinite(0)
    , m_SphereArrayHandle(0)
{
    // Comes after the members are set, since from here on a cull can reach the group through the
    // list. Add replaces the -1 in m_ListIndex with a real slot.
    GetCullingGroupRegistry().Add(*this);
}

CullingGroup::~CullingGroup() { Dispose(); }

void CullingGroup::Dispose()
{
    // The test also keeps a late Dispose from creating a fresh registry: Destroy leaves its listed
    // groups at index -1, so they count as disabled here.
    if (IsEnabled())
        GetCullingGroupRegistry().Remove(*this);
    ReleaseHandle(m_ObjectHandle);
    ReleaseHandle(m_SphereArrayHandle);
    // Zeroed so that the destructor, which runs Dispose again, does not release the same handles
    // twice.
    m_ObjectHandle = 0;
    m_SphereArrayHandle = 0;
    // The released handle was what kept this memory in place, so the pointer must not outlive it.
    // With the length at 0, a later count above 0 is refused.
    m_Spheres = nullptr;
    m_SphereArrayLength = 0;
    m_SphereCount = 0;
    m_States.clear_dealloc();
    m_PreviousStates.clear_dealloc();
    m_Distances.clear_dealloc();
}

void CullingGroup::SetEnabled(bool enabled)
{
    // Only a change of state acts. Adding a listed group again would give it two slots while
    // m_ListIndex knows one, and Remove would leave the other behind.
    if (enabled && !IsEnabled())
        GetCullingGroupRegistry().Add(*this);
    else if (!enabled && IsEnabled())
        GetCullingGroupRegistry().Remove(*this);
}

void CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int32_t length, uint32_t arrayHandle)
{
    if (spheres == nullptr)
        length = 0;
    // A new array brings its own handle, which the group then owns and releases on the next change
    // of array or in Dispose. A null array is stored with handle 0.
    if (spheres != m_Spheres)
    {
        ReleaseHandle(m_SphereArrayHandle);
        m_SphereArrayHandle = spheres != nullptr ? arrayHandle : 0;
        m_Spheres = spheres;
    }
    else if (arrayHandle != m_SphereArrayHandle)
        ReleaseHandle(arrayHandle); // the same array: the handle already held keeps it
    // Must be set before the count, which is checked against it. An array of 8 puts all 8 spheres
    // in use, even if a smaller count was set earlier.
    m_SphereArrayLength = length < 0 ? 0 : length;
    SetBoundingSphereCount(m_SphereArrayLength);
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    // A negative count is refused like one past the array.
    if (count < 0 || count > m_SphereArrayLength)
    {
        WarningString(kCullingGroupSphereCountMessage);
        return;
    }
    // Both arrays hold one byte per sphere in use, because the culling jobs and the event pass
    // index them up to the count. New entries start at 0, hidden in band 0, so a new sphere first
    // culled as visible is reported as a change.
    m_States.resize_initialized(static_cast<size_t>(count), 0);
    m_PreviousStates.resize_initialized(static_cast<size_t>(count), 0);
    m_SphereCount = count;
}

// Removes a sphere in constant time by moving the last one into its place, so order is not kept.
// With 5 spheres, erasing index 1 copies sphere 4 to slot 1 and leaves 4. Callers with data of
// their own per sphere must make the same move.
void CullingGroup::EraseSwapBack(int32_t index)
{
    // A negative index is as far out of bounds as one past the count.
    if (index < 0 || index >= m_SphereCount)
    {
        ErrorString(kCullingGroupIndexMessage);
        return;
    }
    const int32_t last = m_SphereCount - 1;
    m_States[index] = m_States[last];
    // The previous state moves along with the current one; otherwise the moved sphere would be
    // compared with the erased sphere's history and raise a false event.
    m_PreviousStates[index] = m_PreviousStates[last];
    // The sphere array is the script's: it is pinned and ours to write only through this call.
    const_cast<Vector4f*>(m_Spheres)[index] = m_Spheres[last];
    m_States.resize_uninitialized(static_cast<size_t>(last));
    m_PreviousStates.resize_uninitialized(static_cast<size_t>(last));
    m_SphereCount = last;
}

bool CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    // Null removes the distances, after which GetCullingMode no longer asks for bands.
    if (distances == nullptr)
    {
        m_Distances.clear();
        m_LastDistanceInfinite = 0;
        return true;
    }
    // With 127 limits the highest band is 127, or 0x7F, which just fills the band bits. A 128th
    // limit could carry a band to 0x80, the visible bit.
    if (count > kCullingGroupMaxDistances)
    {
        char message[128];
        snprintf(message, sizeof(message), kCullingGroupMaxDistancesFormat, kCullingGroupMaxDistances);
        ErrorString(message);
        return false;
    }
    // The checks finish before anything is stored, so a refusal leaves the old distances in force.
    // Equal neighbours pass: with 5, 5 a sphere goes from band 0 straight to band 2.
    for (int32_t i = 1; i < count; ++i)
    {
        if (distances[i - 1] > distances[i])
        {
            ErrorString(kCullingGroupUnsortedMessage);
            return false;
        }
    }
    const int32_t stored = count < 0 ? 0 : count;
    m_Distances.resize_uninitialized(static_cast<size_t>(stored));
    for (int32_t i = 0; i < stored; ++i)
    {
        // Squared once here so that the jobs can compare squared lengths without a square root.
        const float squared = distances[i] * distances[i];
        m_Distances[i] = Vector4f(squared, squared, squared, squared);
    }
    // Only infinity exceeds FLT_MAX. With 10, infinity, everything past 10 stays in band 1 and
    // distance hides nothing; with 10, 50, a sphere past 50 lands in band 2 and is culled.
    m_LastDistanceInfinite = stored != 0 && distances[stored - 1] > FLT_MAX ? 1 : 0;
    return true;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    // A transform takes precedence in GetReferencePoint, so it has to be cleared for the point to
    // count.
    m_ReferenceTransform = 0;
    m_ReferencePoint = Vector4f(point.x, point.y, point.z, 0);
}

Vector3f CullingGroup::GetReferencePoint() const
{
    if (m_ReferenceTransform != 0)
    {
        // Looked up by ID on each call, so a transform that no longer exists is not followed
        // through a stale pointer; the stored point is used instead.
        Object* object = FindObjectByInstanceID(m_ReferenceTransform);
        if (object != nullptr && object->IsDerivedFrom(&kTypeRecordTransform))
            return static_cast<Transform*>(object)->GetPosition();
    }
    return Vector3f(m_ReferencePoint.x, m_ReferencePoint.y, m_ReferencePoint.z);
}

// The window limits the indices tested, not the matches. With 10 spheres, firstIndex 2 and
// resultLength 3, only spheres 2, 3 and 4 are looked at, so the matches cannot overrun the result.
int32_t CullingGroup::QueryIndices(bool visible, int32_t distanceIndex, int32_t options, int32_t* result, int32_t firstIndex, int32_t resultLength) const
{
    if (firstIndex < 0)
        return 0;
    // first + length in 64 bits: a large length must not wrap below first.
    int64_t end = m_SphereCount;
    // Without a result array this is a pure count up to the last sphere, and resultLength is
    // ignored.
    if (result != nullptr)
        end = std::min<int64_t>(end, int64_t(firstIndex) + std::max<int64_t>(resultLength, 0));
    if (end <= firstIndex)
        return 0;
    const bool ignoreVisibility = (options & kCullingGroupQueryIgnoreVisibility) != 0;
    const bool ignoreDistance = (options & kCullingGroupQueryIgnoreDistance) != 0;
    int32_t found = 0;
    for (int32_t i = firstIndex; i < static_cast<int32_t>(end); ++i)
    {
        const uint8_t state = m_States[i];
        if (!ignoreVisibility && ((state & kCullingGroupVisibleBit) != 0) != visible)
            continue;
        // The band is between 0 and 127, so a distanceIndex outside that range matches nothing
        // unless distance is ignored.
        if (!ignoreDistance && (state & kCullingGroupDistanceMask) != distanceIndex)
            continue;
        if (result != nullptr)
            result[found] = i;
        ++found;
    }
    return found;
}

uint8_t CullingGroup::GetCullingMode(int32_t cameraInstanceID) const
{
    // For a group with distances the target camera gets 3 and other cameras get 2. Without
    // distances the values are 1 and 0.
    uint8_t mode = m_Distances.size() != 0 ? kCullingGroupModeBoth : kCullingGroupModeVisibility;
    if (m_TargetCamera != cameraInstanceID)
        mode &= ~kCullingGroupModeVisibility;
    return mode;
}

// Compares each state with the one last reported and sends the differences in one call. With
// visibleOnly, only spheres visible now are taken, including one that was already visible and
// merely changed band.
void CullingGroup::SendChangedEvents(bool visibleOnly)
{
    const int32_t count = m_SphereCount;
    // Sized for the worst case, a change in every sphere. With no spheres the pointer stays null
    // and the hook gets a count of 0.
    CullingGroupEvent* events = count != 0 ? static_cast<CullingGroupEvent*>(KAVRI_MALLOC(kMemTempAlloc, sizeof(CullingGroupEvent) * size_t(count))) : nullptr;
    int32_t eventCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t state = m_States[i];
        if (state == m_PreviousStates[i] || (visibleOnly && (state & kCullingGroupVisibleBit) == 0))
            continue;
        CullingGroupEvent& event = events[eventCount++];
        event.index = i;
        event.previousState = m_PreviousStates[i];
        event.currentState = state;
        event.padding[0] = event.padding[1] = 0;
        // Marks the change as reported, so the second pass skips it. A change from 0x00 to 0x81
        // goes out in the visible pass; one from 0x82 to 0x02 is left for the other pass.
        m_PreviousStates[i] = state;
    }
    // Sent also without changes: scripts see one call per culling.
    if (s_Hooks != nullptr && s_Hooks->sendEvents != nullptr)
        s_Hooks->sendEvents(m_ObjectHandle, events, eventCount);
    // The script may have disposed the group during the call, so only the local buffer is touched
    // from here on.
    if (events != nullptr)
        KAVRI_FREE(kMemTempAlloc, events);
}

// Has to run before SendOtherChangedEvents, which takes every difference still open and would
// swallow the visible ones too.
void CullingGroup::SendVisibleChangedEvents() { SendChangedEvents(true); }
void CullingGroup::SendOtherChangedEvents() { SendChangedEvents(false); }

CullingGroupRegistry::CullingGroupRegistry() : m_Groups(kMemDynamicArray) {}

namespace
{
CullingGroupRegistry* s_CullingGroupRegistry = nullptr;
RegisterRuntimeInitializeAndCleanup s_CullingGroupRegistryLifetime([](void*) { CullingGroupRegistry::Create(); }, [](void*) { CullingGroupRegistry::Destroy(); }, 0);
}

void CullingGroupRegistry::Create()
{
    // Built with placement new in aligned memory, which is why Destroy calls the destructor by
    // hand before freeing it.
    if (s_CullingGroupRegistry == nullptr)
        s_CullingGroupRegistry = new (KAVRI_MALLOC_ALIGNED(kMemCulling, sizeof(CullingGroupRegistry), 16)) CullingGroupRegistry();
}

void CullingGroupRegistry::Destroy()
{
    CullingGroupRegistry* registry = s_CullingGroupRegistry;
    if (registry == nullptr)
        return;
    // Cleared before the teardown, so the global does not point at a registry being destroyed.
    s_CullingGroupRegistry = nullptr;
    for (CullingGroup* group : registry->m_Groups)
        group->SetListIndex(-1);
    registry->~CullingGroupRegistry();
    KAVRI_FREE(kMemCulling, registry);
}

void CullingGroupRegistry::Add(CullingGroup& group)
{
    group.SetListIndex(static_cast<int32_t>(m_Groups.size()));
    m_Groups.push_back(&group);
}

// Constant-time removal that relies on each group knowing its own slot. In a list A, B, C,
// removing A moves C to slot 0 and leaves C, B.
void CullingGroupRegistry::Remove(CullingGroup& group)
{
    const int32_t index = group.GetListIndex();
    // An index that does not lead back to this very group is ignored, so a stale one cannot evict
    // another group.
    if (index < 0 || static_cast<size_t>(index) >= m_Groups.size() || m_Groups[index] != &group)
        return;
    CullingGroup* last = m_Groups[m_Groups.size() - 1];
    m_Groups[index] = last;
    last->SetListIndex(index);
    m_Groups.resize_uninitialized(m_Groups.size() - 1);
    // Must come last: when the group is itself the final entry, the SetListIndex call on last has
    // just given it its old index again.
    group.SetListIndex(-1);
}

CullingGroupRegistry& GetCullingGroupRegistry()
{
    if (s_CullingGroupRegistry == nullptr)
        CullingGroupRegistry::Create();
    return *s_CullingGroupRegistry;
}

void CullingGroupFinalizerFailure(CullingGroup* group)
{
    ErrorString(kCullingGroupNotDisposedMessage);
    if (group == nullptr)
        return;
    // The finaliser thread must not touch the list or free spheres a culling job may be reading.
    Mutex::AutoLock lock(PendingMutex());
    // The queue now owns the group and DisposePendingCullingGroups deletes it.
    PendingGroups().push_back(group);
}

void DisposePendingCullingGroups()
{
    dynamic_array<CullingGroup*> groups(kMemTempAlloc);
    {
        Mutex::AutoLock lock(PendingMutex());
        // The queue is copied out and emptied under the lock, and the groups are deleted after it
        // is dropped. Deleting runs Dispose, which calls the scripting hook and changes the list,
        // and finaliser threads need not wait for that.
        groups.assign(PendingGroups().begin(), PendingGroups().end());
        PendingGroups().clear_dealloc();
    }
    // The destructor runs Dispose, so a group still enabled also leaves the registry here.
    for (CullingGroup* group : groups)
        KAVRI_DELETE(group, kMemCulling);
}

size_t GetPendingCullingGroupCount()
{
    Mutex::AutoLock lock(PendingMutex());
    return PendingGroups().size();
}

// ---- The culling jobs ----

void FlagSpheresInsidePlanes(const Vector4f* spheres, int32_t count, const Plane* planes, int32_t planeCount, uint8_t* states)
{
    // A sphere is hidden as soon as it lies wholly behind one plane; the remaining planes are then
    // skipped. The band bits of its state are kept.
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector4f& sphere = spheres[i];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        bool outside = false;
        // Four planes per step; the last step may repeat none (planes past the count are skipped).
        for (int32_t p = 0; p < planeCount && !outside; p += 4)
        {
            float distances[4];
            // With the 6 camera planes the first step tests 4 and the second the remaining 2.
            const int32_t lanes = std::min<int32_t>(4, planeCount - p);
            for (int32_t lane = 0; lane < lanes; ++lane)
                distances[lane] = planes[p + lane].GetDistanceToPoint(centre);
            for (int32_t lane = 0; lane < lanes; ++lane)
                outside |= distances[lane] < -sphere.w;
        }
        if (outside)
            states[i] &= ~kCullingGroupVisibleBit;
        else
            states[i] |= kCullingGroupVisibleBit;
    }
}

// A sphere's band is the number of limits it lies beyond, so band 0 is nearest and a band equal to
// distanceCount is past the last limit. The whole state byte is overwritten, the visible bit
// included.
void ComputeDistanceBands(const Vector4f* spheres, int32_t count, const Vector3f& reference, const Vector4f* squaredDistances, int32_t distanceCount,
    uint8_t* states)
{
    for (int32_t i = 0; i < count; i += 4)
    {
        const int32_t lanes = std::min<int32_t>(4, count - i);
        float q[4] = {0, 0, 0, 0};
        uint8_t bands[4] = {0, 0, 0, 0};
        for (int32_t lane = 0; lane < lanes; ++lane)
        {
            const Vector4f& sphere = spheres[i + lane];
            // Squared distance to the centre less the squared radius. A centre 10 away with radius
            // 6 gives 100 - 36 = 64; against limits 5 and 10, stored as 25 and 100, only the first
            // is smaller, so the band is 1. With the reference inside the sphere the value is
            // negative and the band 0.
            q[lane] = SqrMagnitude(Vector3f(sphere.x, sphere.y, sphere.z) - reference) - sphere.w * sphere.w;
        }
        for (int32_t d = 0; d < distanceCount; ++d)
        {
            const Vector4f& limit = squaredDistances[d];
            // Each comparison adds 0 or 1. Lanes past the end of a short last step are counted
            // too, but their bands are not written back.
            bands[0] += limit.x < q[0];
            bands[1] += limit.y < q[1];
            bands[2] += limit.z < q[2];
            bands[3] += limit.w < q[3];
        }
        // The band alone: visibility is decided after it.
        for (int32_t lane = 0; lane < lanes; ++lane)
            states[i + lane] = bands[lane];
    }
}

namespace
{
    // What a job needs of one group, copied on the scheduling thread. The arrays are borrowed, not
    // copied, so spheres, states and distances must not be resized or released until the fence has
    // been waited for.
    struct CullingGroupJobEntry
    {
        const Vector4f* spheres;
        uint8_t* states;
        const Vector4f* distances;
        Vector3f reference;
        int32_t distanceCount;
        uint8_t mode;
        uint8_t cullBeyondLastDistance;
    };

    struct alignas(16) CullingGroupJobData
    {
        CullingGroupJobData() : entries(kMemTempJobAlloc), workItems(kMemTempJobAlloc), workItemGroups(kMemTempJobAlloc), jobs(kMemTempJobAlloc) {}

        Plane planes[6];
        const void* occlusionQuery;
        const uint8_t* occlusionEnabled;
        dynamic_array<CullingGroupJobEntry> entries;
        // {start sphere, count, 0} per slice, the group of each slice, {first slice, slice count, 0} per job.
        dynamic_array<BlockRange> workItems;
        dynamic_array<int> workItemGroups;
        dynamic_array<BlockRange> jobs;
    };

    // Serves both as the batch's completion callback and as the direct way out when there is
    // nothing to test, so the occlusion query is released on either path.
    void FreeCullingGroupJobData(void* userData)
    {
        CullingGroupJobData* data = static_cast<CullingGroupJobData*>(userData);
        if (data->occlusionQuery != nullptr)
            if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
                module->ReleaseCullingGroupQuery(data->occlusionQuery);
        data->~CullingGroupJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    // Slices do not overlap, so jobs can write to one group's state array without a lock.
    void CullSlice(const CullingGroupJobData& data, const CullingGroupJobEntry& entry, int32_t start, int32_t count)
    {
        uint8_t* states = entry.states + start;
        const Vector4f* spheres = entry.spheres + start;
        // Bands come first because they overwrite the whole byte and would wipe a visible bit set
        // earlier.
        if ((entry.mode & kCullingGroupModeDistance) != 0)
            ComputeDistanceBands(spheres, count, entry.reference, entry.distances, entry.distanceCount, states);
        if ((entry.mode & kCullingGroupModeVisibility) != 0)
        {
            OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
            // The flag is read again here because it may have been cleared since scheduling.
            // Without a query, a module or a set flag, the plain plane test is used.
            const bool occlusion = data.occlusionQuery != nullptr && module != nullptr && data.occlusionEnabled != nullptr && *data.occlusionEnabled != 0;
            if (occlusion)
                // Clear: without distance bands nothing else resets the bit of a sphere gone hidden.
                module->CullSpheres(entry.spheres, data.occlusionQuery, start, start + count, entry.states, kCullingGroupVisibleBit, true);
            else
                FlagSpheresInsidePlanes(spheres, count, data.planes, 6, states);
        }
        else
        {
            // For a camera that is not the target the spheres count as hidden, while any bands
            // just computed stay.
            for (int32_t i = 0; i < count; ++i)
                states[i] &= ~kCullingGroupVisibleBit;
        }
        // Runs last so that it can take back visibility. With 2 finite limits, band 2 is past
        // both, so the sphere is hidden even inside the view.
        if (entry.cullBeyondLastDistance != 0)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                if ((states[i] & kCullingGroupDistanceMask) >= entry.distanceCount)
                    states[i] &= ~kCullingGroupVisibleBit;
            }
        }
    }

    void CullingGroupJob(void* userData, unsigned jobIndex)
    {
        const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
        const BlockRange& job = data.jobs[jobIndex];
        // One job may cover slices of several groups, and workItemGroups tells which entry each
        // slice belongs to.
        for (int32_t item = job.startIndex; item < job.startIndex + job.rangeSize; ++item)
        {
            const BlockRange& slice = data.workItems[item];
            CullSlice(data, data.entries[data.workItemGroups[item]], slice.startIndex, slice.rangeSize);
        }
    }
}

bool ScheduleCullingGroupJobs(JobFence& outFence, CullingGroupRegistry& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    const uint8_t* occlusionEnabled, const JobFence* dependency)
{
    ClearJobFence(outFence);
    if (list.GetCount() == 0)
        return false;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CullingGroupJobData), 16);
    CullingGroupJobData* data = new (memory) CullingGroupJobData();
    for (int i = 0; i < 6; ++i)
        data->planes[i] = parameters.cullingPlanes[i];
    data->occlusionEnabled = occlusionEnabled;
    data->occlusionQuery = nullptr;
    OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
    // The query is made only if occlusion is on at scheduling time; switching the flag on later
    // has no effect on these jobs.
    if (module != nullptr && occlusionEnabled != nullptr && *occlusionEnabled != 0)
        data->occlusionQuery = module->CreateCullingGroupQuery(parameters);

    int64_t totalSpheres = 0;
    // The entries start uninitialised, so both branches below must fill every field. Entry g
    // matches list slot g, and the list must not change before the slices are built.
    data->entries.resize_uninitialized(list.GetCount());
    for (size_t g = 0; g < list.GetCount(); ++g)
    {
        CullingGroup& group = *list.GetGroup(g);
        CullingGroupJobEntry& entry = data->entries[g];
        entry.spheres = group.GetSpheres();
        entry.states = group.GetStates();
        entry.mode = group.GetCullingMode(cameraInstanceID);
        if ((entry.mode & kCullingGroupModeDistance) != 0)
        {
            // Read here, not in the jobs, so that all slices of a group use one position and no
            // job looks up a transform.
            entry.reference = group.GetReferencePoint();
            entry.distances = group.GetSquaredDistances();
            entry.distanceCount = group.GetDistanceCount();
            entry.cullBeyondLastDistance = group.IsLastDistanceInfinite() ? 0 : 1;
        }
        else
        {
            entry.reference = Vector3f(0, 0, 0);
            entry.distances = nullptr;
            entry.distanceCount = 0;
            entry.cullBeyondLastDistance = 0;
        }
        // A group without a sphere array counts as 0, the same rule as in the slicing loop below,
        // so the slices add up to this total.
        totalSpheres += entry.spheres != nullptr ? group.GetSphereCount() : 0;
    }
    // The slicing works with int counts, so a total beyond that range is turned down as well as an
    // empty one.
    if (totalSpheres == 0 || totalSpheres > INT32_MAX)
    {
        FreeCullingGroupJobData(data);
        return false;
    }
    const int sphereCount = static_cast<int>(totalSpheres);
    const int jobCount = CalculateJobCountNoMinimum(sphereCount, kCullingGroupSpheresPerJob);
    JobRangeChunkState state;
    state.chunks = &data->jobs;
    // Rounded up so that jobCount chunks are enough: 1000 spheres in 3 jobs give 1002 / 3 = 334
    // each, where rounding down to 333 would leave one over.
    state.maxItemsPerChunk = (sphereCount + jobCount - 1) / jobCount;
    for (size_t g = 0; g < list.GetCount(); ++g)
    {
        const int count = data->entries[g].spheres != nullptr ? list.GetGroup(g)->GetSphereCount() : 0;
        AppendToJobRangeChunks(state, count, data->workItems, data->workItemGroups);
    }
    // The batch owns the data from here and frees it when done, so it must not be touched after
    // this call.
    ScheduleJobBatchWithDependency(outFence, CullingGroupJob, data, static_cast<int>(data->jobs.size()), dependency, FreeCullingGroupJobData);
    return true;
}

void UpdateCullingGroupsForCamera(CullingGroupRegistry& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    const uint8_t* occlusionEnabled, const JobFence* dependency)
{
    // Groups whose finaliser ran are freed here, before any job can read them.
    DisposePendingCullingGroups();
    JobFence fence;
    // The wait must finish before any event goes out: scripts called below may resize or dispose
    // the very arrays the jobs use.
    if (ScheduleCullingGroupJobs(fence, list, parameters, cameraInstanceID, occlusionEnabled, dependency))
        WaitForJobFence(fence);
    // The count is read anew at each step because event handlers can change the list.
    for (size_t i = 0; i < list.GetCount();)
    {
        CullingGroup* group = list.GetGroup(i);
        // All listed groups were culled for this camera, but only those that target it report,
        // since the others had their visible bits cleared.
        if (group->GetTargetCamera() == cameraInstanceID)
        {
            group->SendVisibleChangedEvents();
            // A script may have disabled or disposed the group in its first call.
            if (i < list.GetCount() && list.GetGroup(i) == group)
                group->SendOtherChangedEvents();
        }
        // A group that left the list put the last one in its slot, which is still to visit.
        if (i < list.GetCount() && list.GetGroup(i) == group)
            ++i;
    }
}
