// Scene culling in jobs: the five renderer lists culled over index ranges by layer, LOD, frustum,
// occlusion and distance, each list's ranges compacted into its visible list in ascending order;
// and the occlusion query in one or six jobs ahead of it.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Plane.h"

#include <cstdint>

struct OcclusionVisibility;
struct OcclusionBuffer;

// Per LOD group of one LOD data record: the current LOD masks and fade values.
struct CullingLODData
{
    const uint8_t* currentMasks;
    const float* fades;
};

struct CameraLODParameters;
// The LOD masks and fades of every LOD group manager for one camera, indexed by manager id: the
// LOD code installs the provider at its start-up. Without it a cull has no LOD data and every
// renderer passes the LOD test.
typedef void (*CameraLODDataProvider)(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out);
void SetCameraLODDataProvider(CameraLODDataProvider provider);
// Fills out for the camera and returns its data; null without a provider.
const CullingLODData* PrepareCullingLODData(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out);

// A filter that may shorten a list of visible renderers (rendering into a cubemap sets one): scene
// culling runs it after its own tests, and so do the directional lights' shadow casters.
typedef void (*CustomCullingFunction)(const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list, void* userData);

// What level-of-detail selection needs of a camera.
struct CameraLODParameters
{
    uint32_t isOrthographic;
    Vector3f cameraPosition;
    // Degrees, as the camera answers it.
    float fieldOfView;
    float orthographicSize;
    // The scaled pixel rect's height, truncated.
    int32_t cameraPixelHeight;
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

inline constexpr uint64_t kSceneCullingMaskDefault = 0x8000000000000000ull;
// A camera culls by its six frustum planes; a shadowed light by up to ten.
inline constexpr int kMaxCullingPlanes = 10;

struct SceneCullingParameters
{
    RendererList renderers[kRendererListCount];
    uintptr_t occlusionData;
    // The portals' open states of the data, as the scene renderer table keeps them; null: all open.
    const void* portalState;
    // Non-zero forces one occlusion query job.
    int32_t singleQueryJob;
    uintptr_t occlusionExtraArgument;
    CustomCullingFunction customCull;
    void* customCullUserData;
    uint32_t cullingMask;
    // Indexed by an entry's LOD data index; null passes every entry.
    const CullingLODData* lodData;
    CameraLODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    // The planes the tests use: 6 from a camera, up to 10 for a shadowed light.
    int32_t cullingPlaneCount;
    // The camera's scene's mask, kSceneCullingMaskDefault outside a scene.
    uint64_t sceneCullingMask;
    // Per layer the distance beyond which renderers are culled: for planar culling a plane
    // distance along the forward direction (a world point p is beyond it when Dot(p, forward)
    // exceeds it), for spherical culling a distance from the position.
    float layerCullDistances[kCameraLayerCount];
    int32_t layerCullMode;
    Matrix4x4f cullingMatrix;
    Vector3f position;
    Vector3f forward;
    int32_t cameraInstanceID;
    // Shadow-caster culling: the lightmaps' shadow-mask flag and whether the casters' bounds and the
    // casters themselves are wanted. (customCull also filters the directional lights' casters.)
    uint8_t shadowMaskEnabled;
    uint8_t wantCasterBounds;
    uint8_t wantShadowCasters;
};

// A list is culled in at most this many ranges.
inline constexpr int kMaxSceneCullingRanges = 16;

// Handed each culling range's final survivors (after the custom filter) from the job that culled
// them, so that work on the visible renderers can run while their entries are still in cache.
// Ranges of a list ascend with rangeIndex and together make up its visible list, in order.
typedef void (*CulledRangeFunction)(void* userData, int listIndex, int rangeIndex, const VisibleList& survivors);
// After culledRange, from the same job: the entries [start, end) of the list that the range
// covered, with the same survivors (list 0 under an occlusion query is one range of the whole list).
typedef void (*CulledSpanFunction)(void* userData, int listIndex, int rangeIndex, int start, int end, const VisibleList& survivors);

struct SceneCullingOutput
{
    VisibleList visible[kRendererListCount];
    uint8_t occlusionEnabled;
    OcclusionVisibility* occlusionBuffer;
    // Read when the jobs are scheduled; null: none.
    CulledRangeFunction culledRange = nullptr;
    // Handed culledRangeUserData as well.
    CulledSpanFunction culledSpan = nullptr;
    void* culledRangeUserData = nullptr;
};

inline constexpr int kOcclusionQueryJobCount = 6;

int CountNonEmptyRendererLists(const RendererList lists[kRendererListCount]);

// The fence completes after the combine step; a failed job clears the output's occlusion byte.
void ScheduleOcclusionQueryJobs(JobFence& outFence, const SceneCullingParameters& parameters, SceneCullingOutput& output);
// Each list's batch depends on the occlusion fence; the list's fence closes over every batch.
void ScheduleSceneCullingJobs(JobFenceList& fences, const JobFence& occlusionFence, const SceneCullingParameters& parameters, SceneCullingOutput& output);

// The renderer visibility tests: each either writes the indices of a range that pass or filters a
// list in place, keeping the order of the survivors.
inline constexpr uint32_t kSceneRendererExcludedFromCulling = kSceneRendererRemovalPending;
inline constexpr uint32_t kSceneRendererShadowsOnly = 3u << kSceneRendererShadowShift;

// Layer in the culling mask, a scene mask bit shared, a renderer present and enabled, not excluded
// from culling, and outside a LOD group or with its LOD active.
bool IsRendererAdmitted(const SceneRendererEntry& entry, const SceneCullingParameters& parameters);
// Planar mode: the box is not entirely behind the layer's plane (the far plane's normal at the
// layer's distance); spherical mode: a distance of 0, or the box centre within it; any other mode passes.
bool IsRendererVisibleByDistance(const SceneRendererEntry& entry, const AABB& bounds, const SceneCullingParameters& parameters);
// Appends the admitted renderers of [start, end) that are not shadows only.
void CollectCullableRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, int start, int end, VisibleList& out);
// Admission, layer distance and not shadows only.
void FilterVisibleRenderers(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
// Admission and layer distance.
void FilterRendererCandidates(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
void FilterByLayerCullDistance(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
// The first cullingPlaneCount planes, four at a time: appends the renderers of [start, end) whose
// box is not entirely behind one of them.
void CullRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, int start, int end, VisibleList& out);
void FilterRenderersInPlanesSoA(const SceneCullingParameters& parameters, const AABB* bounds, VisibleList& list);
// The occlusion module's renderer test; without a module or visibility the list stays.
void CullRenderersWithOcclusion(const AABB* bounds, const OcclusionBuffer* visibility, VisibleList& list);
// Keeps the renderers whose split flag (the dynamic occludee word) is set and appends the others to others.
void SplitRenderersByFlag(const SceneRendererEntry* entries, VisibleList& list, VisibleList& others);
// The min/max box of the listed renderers; the empty box (min +inf, max -inf) for none.
BoundsMinMax ComputeRendererListBounds(const AABB* bounds, const VisibleList& list);
BoundsMinMax MakeEmptyBounds();
// Grows box by other (both min/max).
void MergeBounds(BoundsMinMax& box, const BoundsMinMax& other);
bool IsEmptyBounds(const BoundsMinMax& box);

// The names the culling jobs were first written with.
inline void FilterRenderersByCullingParameters(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, int first, int end, VisibleList& out)
{
    CollectCullableRenderers(parameters, entries, first, end, out);
}
inline void CullRenderersByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, VisibleList& list) { FilterRenderersInPlanesSoA(parameters, bounds, list); }
inline void CullRenderersByDistance(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list)
{
    FilterByLayerCullDistance(parameters, entries, bounds, list);
}
inline void SplitDynamicOccludees(const SceneRendererEntry* entries, VisibleList& list, VisibleList& others) { SplitRenderersByFlag(entries, list, others); }
// The filter and distance culling over an existing list, also dropping entries flagged for it.
void FilterOcclusionResults(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
