// Scene culling in jobs: the five renderer lists culled over index ranges by layer, LOD, frustum,
// occlusion and distance, each list's ranges compacted into its visible list in ascending order;
// and the occlusion query in one or six jobs ahead of it.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Plane.h"

#include <cstdint>

struct OcclusionQueryBuffer;

// Per LOD group of one LOD data record: the current LOD masks and fade values.
struct CullingLODData
{
    const uint8_t* currentMasks;
    const float* fades;
};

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

struct SceneCullingParameters
{
    RendererList renderers[kRendererListCount];
    uintptr_t occlusionData;
    // Non-zero forces one occlusion query job.
    int32_t singleQueryJob;
    uintptr_t occlusionExtraArgument;
    CustomCullingFunction customCull;
    void* customCullUserData;
    uint32_t cullingMask;
    // Indexed by an entry's LOD data index; null passes every entry.
    const CullingLODData* lodData;
    CameraLODParameters lodParameters;
    Plane cullingPlanes[6];
    // A camera fills all six.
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
};

struct SceneCullingOutput
{
    VisibleList visible[kRendererListCount];
    uint8_t occlusionEnabled;
    OcclusionQueryBuffer* occlusionBuffer;
};

inline constexpr int kOcclusionQueryJobCount = 6;

int CountNonEmptyRendererLists(const RendererList lists[kRendererListCount]);

// The fence completes after the combine step; a failed job clears the output's occlusion byte.
void ScheduleOcclusionQueryJobs(JobFence& outFence, const SceneCullingParameters& parameters, SceneCullingOutput& output);
// Each list's batch depends on the occlusion fence; the list's fence closes over every batch.
void ScheduleSceneCullingJobs(JobFenceList& fences, const JobFence& occlusionFence, const SceneCullingParameters& parameters, SceneCullingOutput& output);

// The culling tests, in the order the range job applies them; each keeps the list's order.
// Writes the indices of [first, end) that pass the layer, enabled and LOD tests.
void FilterRenderersByCullingParameters(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, int first, int end, VisibleList& out);
void CullRenderersByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, VisibleList& list);
void CullRenderersByDistance(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
// Keeps the dynamic occludees and appends the others to others.
void SplitDynamicOccludees(const SceneRendererEntry* entries, VisibleList& list, VisibleList& others);
// The filter and distance culling over an existing list, also dropping entries flagged for it.
void FilterOcclusionResults(const SceneCullingParameters& parameters, const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list);
