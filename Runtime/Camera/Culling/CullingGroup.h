// CullingGroup: script-owned bounding spheres that every camera cull tests in jobs, each sphere
// getting a visible bit and a distance band in one state byte; the group's target camera then
// reports the changes to its managed object. CullingGroupRegistry holds the enabled groups.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct JobFence;
struct Plane;
struct SceneCullingParameters;

// A sphere's state byte: bit 7 visible, bits 0..6 the distance band.
inline constexpr uint8_t kCullingGroupVisibleBit = 0x80;
inline constexpr uint8_t kCullingGroupDistanceMask = 0x7F;
inline constexpr int32_t kCullingGroupMaxDistances = 127;
// At least this many spheres per culling job.
inline constexpr int kCullingGroupSpheresPerJob = 256;

inline constexpr const char kCullingGroupNotDisposedMessage[] =
    "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.";
inline constexpr const char kCullingGroupSphereCountMessage[] = "Bounding sphere count must be less or equal to the bounding sphere array.";
inline constexpr const char kCullingGroupIndexMessage[] = "CullingGroup index is out of bounds";
inline constexpr const char kCullingGroupMaxDistancesFormat[] = "CullingGroup only supports a maximum of %i bounding distances.";
inline constexpr const char kCullingGroupUnsortedMessage[] = "CullingGroup bounding distances must be sorted in ascending order.";

// The record handed to the managed SendEvents, packed one after another.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed CullingGroupEvent is 8 bytes");

// Culling modes: bit 0 visibility, bit 1 distance bands.
enum CullingGroupMode : uint8_t
{
    kCullingGroupModeNone = 0,
    kCullingGroupModeVisibility = 1,
    kCullingGroupModeDistance = 2,
    kCullingGroupModeBoth = 3,
};

enum : int32_t
{
    kCullingGroupQueryIgnoreVisibility = 1,
    kCullingGroupQueryIgnoreDistance = 2,
};

// What a group needs of the scripting runtime, installed by the group's bindings: none in tests
// that do not ask (events then go nowhere, handles are plain numbers).
struct CullingGroupScriptingHooks
{
    // Calls the managed object's SendEvents(events, count).
    void (*sendEvents)(uint32_t objectHandle, CullingGroupEvent* events, int32_t count);
    void (*releaseHandle)(uint32_t handle);
};
void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks);

class CullingGroup
{
public:
    // Registered (enabled), with no spheres and no distances. The handle is the managed object's.
    explicit CullingGroup(uint32_t objectHandle);
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Leaves the list, releases both managed handles and frees the arrays; a second call does nothing.
    void Dispose();

    bool IsEnabled() const { return m_ListIndex != -1; }
    void SetEnabled(bool enabled);
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    // The pinned array (null for none) with its length and the strong handle that keeps it in place.
    void SetBoundingSpheres(const Vector4f* spheres, int32_t length, uint32_t arrayHandle);
    void SetBoundingSphereCount(int32_t count);
    void EraseSwapBack(int32_t index);
    // False (and reported) when refused; the group is then unchanged.
    bool SetBoundingDistances(const float* distances, int32_t count);
    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(int32_t transformInstanceID) { m_ReferenceTransform = transformInstanceID; }
    Vector3f GetReferencePoint() const;

    // The index is checked by the caller.
    bool IsVisible(int32_t index) const { return (m_States[index] & kCullingGroupVisibleBit) != 0; }
    int32_t GetDistance(int32_t index) const { return m_States[index] & kCullingGroupDistanceMask; }
    // Matching indices of [first, end) in ascending order (written when result is not null) and their count.
    int32_t QueryIndices(bool visible, int32_t distanceIndex, int32_t options, int32_t* result, int32_t firstIndex, int32_t resultLength) const;

    // The changes that made a sphere visible, then every other change, each as one SendEvents call.
    void SendVisibleChangedEvents();
    void SendOtherChangedEvents();

    int32_t GetSphereCount() const { return m_SphereCount; }
    int32_t GetSphereCapacity() const { return m_SphereArrayLength; }
    const Vector4f* GetSpheres() const { return m_Spheres; }
    uint8_t* GetStates() { return m_States.data(); }
    const uint8_t* GetStates() const { return m_States.data(); }
    const uint8_t* GetPreviousStates() const { return m_PreviousStates.data(); }
    int32_t GetDistanceCount() const { return static_cast<int32_t>(m_Distances.size()); }
    const Vector4f* GetSquaredDistances() const { return m_Distances.data(); }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite != 0; }
    // Visibility and distance bands when there are distances; without the visibility bit for
    // cameras other than the target.
    uint8_t GetCullingMode(int32_t cameraInstanceID) const;
    uint32_t GetObjectHandle() const { return m_ObjectHandle; }
    int32_t GetListIndex() const { return m_ListIndex; }
    void SetListIndex(int32_t index) { m_ListIndex = index; }

private:
    void SendChangedEvents(bool visibleOnly);

    uint32_t m_ObjectHandle;
    int32_t m_ListIndex;
    int32_t m_TargetCamera;
    const Vector4f* m_Spheres;
    int32_t m_SphereArrayLength;
    int32_t m_SphereCount;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector4f m_ReferencePoint;
    int32_t m_ReferenceTransform;
    // Each distance squared, four times over, for the four-lane comparison.
    dynamic_array<Vector4f, 16> m_Distances;
    uint8_t m_LastDistanceInfinite;
    uint32_t m_SphereArrayHandle;
};

// The enabled groups. Removal moves the last group into the freed slot. One registry, made at
// start-up and freed at clean-up (runtime callbacks of order 0); reached before start-up (tests,
// tools) it is made on first use.
class CullingGroupRegistry
{
public:
    CullingGroupRegistry();
    static void Create();
    // Groups still listed are left unlisted (index -1): a later registry never sees a stale slot.
    static void Destroy();
    void Add(CullingGroup& group);
    void Remove(CullingGroup& group);
    size_t GetCount() const { return m_Groups.size(); }
    CullingGroup* GetGroup(size_t index) const { return m_Groups[index]; }

private:
    dynamic_array<CullingGroup*> m_Groups;
};

CullingGroupRegistry& GetCullingGroupRegistry();

// A finaliser found the group not disposed: reports it and queues the group, which the main thread
// disposes and frees outside any culling pass. Any thread.
void CullingGroupFinalizerFailure(CullingGroup* group);
// Disposes and frees the queued groups; main thread, never while culling jobs run.
void DisposePendingCullingGroups();
size_t GetPendingCullingGroupCount();

// The job part of a camera cull: every enabled group's spheres tested in jobs after the dependency;
// false (and outFence empty) when there is nothing to test. occlusionEnabled is read when the jobs
// run (a failed occlusion query clears it); null means no occlusion.
bool ScheduleCullingGroupJobs(JobFence& outFence, CullingGroupRegistry& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    const uint8_t* occlusionEnabled, const JobFence* dependency);
// Called once per culled camera on the main thread: the jobs, the wait, then the events of the
// groups that target the camera, in list order.
void UpdateCullingGroupsForCamera(CullingGroupRegistry& list, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    const uint8_t* occlusionEnabled, const JobFence* dependency);

// The sphere tests on a slice of states (four spheres or planes per step).
void FlagSpheresInsidePlanes(const Vector4f* spheres, int32_t count, const Plane* planes, int32_t planeCount, uint8_t* states);
void ComputeDistanceBands(const Vector4f* spheres, int32_t count, const Vector3f& reference, const Vector4f* squaredDistances, int32_t distanceCount,
    uint8_t* states);
