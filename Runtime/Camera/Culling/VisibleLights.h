// Visible lights: which lights of the scene can affect a camera's image, in the order the render loops
// and the shadow code read them: directional lights (main light first), on-screen spot lights,
// on-screen point lights, off-screen spot lights, off-screen point lights. Gathering (with each local
// light's distance behind the culling planes), the main light and the directional entries run on
// the culling thread; the local lights' sphere test and rects run by ranges, compacted in order, and
// the local entries follow: on the culling thread for a small set, else in range jobs whose combine
// step compacts the results and a dependent job that makes the entries.
#pragma once

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class Light;
struct SceneCullingOutput;
struct SceneCullingParameters;
struct SceneCullingResults;
struct ShadowCullingContext;

inline constexpr int kMinimumLightsPerCullingJob = 16;
inline constexpr int kMaxLightCullingJobRanges = 16;
// Up to this many gathered local lights a camera without an occlusion query culls them on its own
// thread (BM_LightCullingJobsByCount against the same count on the jobs): at every count measured
// up to this one, with one and with four workers, handing the set to the jobs cost more than the
// workers saved.
inline constexpr int kMaxLightsCulledOnCullingThread = 4096;

struct LightBoundingSphere
{
    Vector3f center;
    float radius;
};

struct VisibleLightEntry
{
    // One reference held by the list.
    SharedLightData* lightData;
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    int32_t lightmapBakeType;
    int32_t mixedLightingMode;
    uint8_t isBaked;
    // -1 until shadow-caster culling makes an entry for the light.
    int32_t shadowEntryIndex;
    uint8_t inShadowRange;
    uint8_t onScreen;
    int32_t lightmapUsage;
    uint32_t cullingMask;
    uint8_t intersectsNearPlane;
    uint8_t intersectsFarPlane;
    AABB bounds;
    // Normalised viewport units; the second one only in stereo.
    Rectf screenRects[2];
    uint8_t hasSecondRect;
    uint8_t hasCookie;
    LightCookieDescription cookie;
    int32_t renderMode;
    int32_t lightType;
    // Spot and point lights only.
    Vector3f sphereCenter;
    float sphereRadius;
    Vector3f position;
    float range;
    float importance;
    uint8_t offScreen;
    float visibilityFade;
};

class VisibleLightList
{
public:
    explicit VisibleLightList(MemLabel label = kMemTempJobAlloc);
    ~VisibleLightList();
    VisibleLightList(const VisibleLightList&) = delete;
    VisibleLightList& operator=(const VisibleLightList&) = delete;

    // Room for one more entry (the array doubles); the caller fills it completely.
    VisibleLightEntry& Grow();
    // Drops every entry's reference and empties the list.
    void Clear();
    int32_t GetCount() const { return static_cast<int32_t>(entries.size()); }
    int32_t GetOnScreenLocalCount() const { return onScreenSpotCount + onScreenPointCount; }
    int32_t GetOffScreenLocalCount() const { return offScreenSpotCount + offScreenPointCount; }

    dynamic_array<VisibleLightEntry> entries;
    uint8_t mainLightPresent;
    int32_t directionalCount;
    int32_t onScreenSpotCount;
    int32_t onScreenPointCount;
    int32_t offScreenSpotCount;
    int32_t offScreenPointCount;
    uint8_t anyDirectionalShadows;
    uint8_t directionalMixedLight;
    uint8_t localMixedLight;
};

// What one camera's light culling writes and reads besides the scene culling parameters.
struct LightCullingOutput
{
    explicit LightCullingOutput(MemLabel label = kMemTempJobAlloc);
    // Waits for the jobs before the list drops its references.
    ~LightCullingOutput();
    LightCullingOutput(const LightCullingOutput&) = delete;
    LightCullingOutput& operator=(const LightCullingOutput&) = delete;
    // Waits for the jobs, then drops the list's references.
    void Clear();

    VisibleLightList visibleLights;
    // One per local light in gather order: shadows on with strength at least 1.
    dynamic_array<uint8_t> fullShadowFlags;
    // Finished when the local entries are made.
    JobFence fence;
    // Read by the jobs; must outlive the fence.
    const ShadowCullingContext* context;
    // Lights of game objects whose scene mask shares no bit with this one are left out.
    uint64_t sceneCullingMask;
    // One per shadowed visible light: the directional ones made while culling, the local ones by
    // the job that makes the local entries (wait for fence before reading the array). Room for
    // every gathered light is reserved up front, so entries never move.
    dynamic_array<ShadowCasterCullingEntry> shadowCasters;
    // The camera's scene culling parameters the local shadow casters copy; set by CullVisibleLights
    // and read by its jobs: must outlive the fence.
    const SceneCullingParameters* cullingParameters;
    // The local lights' caster batches wait for it (the scene culling's fence).
    JobFence cullingFence;
    // The camera culls with occlusion data: the directional lights' casters ask the occlusion
    // module first, over the renderer boxes gathered once (global index and min/max pair each).
    uint8_t occlusionCulling;
    // With occlusionCulling: the camera's occlusion query result, which the local lights' jobs
    // hand the occlusion module (they wait for cullingFence, which follows the query).
    const SceneCullingOutput* cameraOcclusion;
    dynamic_array<int32_t> occlusionShadowIndices;
    dynamic_array<Vector3f> occlusionShadowBoxes;
    JobFence occlusionInputsFence;
};

struct LightCullingViewPlane
{
    Vector3f normal;
    float distance;
    float farDistance;
    uint8_t shadowsPossible;
    uint32_t cullingMask;
};

struct LightCullingJobData
{
    LightCullingViewPlane viewPlane;
    int32_t localCount;
    SharedLightData** lightData;
    // Each local light's type, beside its sphere, so that the loops need not open the light's record;
    // null: read from the record.
    uint8_t* lightTypes;
    // Set by AddLocalVisibleLights when an entry takes over the gather's reference on light i;
    // null: every entry takes a reference of its own.
    uint8_t* referenceTaken;
    LightBoundingSphere* spheres;
    // Each local light's distance behind the nearest culling plane, from the gather; the sphere
    // test reads it, so that the gather's choice of the lights to hold is the test's own.
    float* behindDistances;
    float* fades;
    // One rect per light, two in stereo.
    Rectf* rects;
    // Bit i: eye i has a non-empty rect.
    uint32_t* rectValid;
    int32_t* visibleIndices;
    int32_t visibleCount;
    int32_t* offScreenIndices;
    int32_t offScreenCount;
    // One per local light: the entry the range job made for a light it kept (on or off screen),
    // so that the entries are made in parallel beside the rects they copy; null: made by
    // AddLocalVisibleLights.
    VisibleLightEntry* preparedEntries;
    // Lights added by the event callbacks: spot extras first, then point extras.
    VisibleLightList* extraLights;
    int32_t extraSpotCount;
    int32_t extraPointCount;
    MemLabel label;
};

// The record engine event list 57 hands its callbacks as its first word (the list carries two
// words): append fully filled entries of lightType to extraLights, each with a light data
// reference taken, and add one to *counter per entry. The second word is extraLights.
struct ExtraVisibleLightsEvent
{
    LightCullingJobData* jobData;
    LightCullingOutput* results;
    VisibleLightList* extraLights;
    int32_t* counter;
    int32_t lightType;
};

struct alignas(16) LightCullingRangeJob
{
    // The camera's; they outlive the jobs.
    const SceneCullingParameters* parameters;
    // The camera's occlusion query result, null when the camera culls without occlusion; the jobs
    // run after the query, so its flag is final when the occlusion module reads it.
    const SceneCullingOutput* cameraOcclusion;
    Plane cullingPlanes[6];
    const LightBoundingSphere* spheres;
    int32_t localCount;
    const uint8_t* fullShadowFlags;
    SharedLightData* const* lightData;
    // Null: the types are read from the records.
    const uint8_t* lightTypes;
    const ShadowCullingContext* context;
    int32_t* visibleIndices;
    int32_t* offScreenIndices;
    float* fades;
    Rectf* rects;
    uint32_t* rectValid;
    // The gather's distances behind the nearest plane; null: computed from the planes.
    const float* behindDistances;
    // With preparedEntries (one per light), each range makes the entries of the lights it keeps.
    const LightCullingViewPlane* viewPlane;
    VisibleLightEntry* preparedEntries;
    BlockRange ranges[kMaxLightCullingJobRanges];
    int32_t visibleCounts[kMaxLightCullingJobRanges];
    int32_t offScreenCounts[kMaxLightCullingJobRanges];
    int32_t rangeCount;
    // Where the combine step stores the compacted counts.
    int32_t* outVisibleCount;
    int32_t* outOffScreenCount;
};

// Sorts the light manager's lights into directional Light components and the arrays of local
// lights (a reference taken on each local light data); the local arrays hold capacity lights.
// With cullingPlanes (six) each local light's distance behind the nearest plane lands in
// behindDistances, and a light the sphere test drops outright (neither on screen nor in the
// off-screen band) takes no reference and gets a null record: the range jobs read only its sphere.
void GatherCameraLights(dynamic_array<Light*>& directionalLights, SharedLightData** localLightData, LightBoundingSphere* localSpheres,
    int32_t capacity, dynamic_array<uint8_t>& fullShadowFlags, const ShadowCullingContext& context, uint32_t cullingMask, uint64_t sceneCullingMask,
    int32_t& localCount, uint8_t* localTypes = nullptr, const Plane* cullingPlanes = nullptr, float* behindDistances = nullptr);
// Returns the entry count.
int32_t SelectMainLightAndAddDirectionals(Light* const* directionalLights, int32_t count, VisibleLightList& list);
void FillDirectionalVisibleLight(Light& light, VisibleLightEntry& entry);
void SetupLightCullingViewPlane(const ShadowCullingContext& context, LightCullingJobData& jobData);
void CallExtraVisibleLightCallbacks(LightCullingJobData& jobData, LightCullingOutput& results, VisibleLightList& extraLights);
// The job record of the local lights' sphere test in ranges (null for a count of 0 or no memory;
// the two out counts are zeroed first); the compaction frees it. cameraOcclusion (may be null)
// goes to the occlusion module's light step; ranges run as jobs must then wait for the camera's
// occlusion query.
LightCullingRangeJob* CreateLocalLightCullingJob(const SceneCullingParameters& parameters, int32_t count, const LightBoundingSphere* spheres,
    const uint8_t* fullShadowFlags, SharedLightData* const* lightData, const ShadowCullingContext& context, int32_t* visibleIndices,
    int32_t* outVisibleCount, int32_t* offScreenIndices, int32_t* outOffScreenCount, float* fades, Rectf* rects, uint32_t* rectValid,
    const SceneCullingOutput* cameraOcclusion, const uint8_t* lightTypes);
// Every range of the job in order, then the compaction, on this thread.
void RunLocalLightCullingHere(LightCullingRangeJob* job);
// The sphere test of one range; then, when an occlusion module is installed, its light step,
// which may shorten the range's visible list.
void CullLocalLightsJob(LightCullingRangeJob* job, unsigned rangeIndex);
void CompactLocalLightResults(LightCullingRangeJob* job);
// rects: one per eye (two in stereo); bit i of rectValid is set for a non-empty rect of eye i.
void ComputeLightScreenRect(const ShadowCullingContext& context, const SharedLightData& light, Rectf* rects, uint32_t* rectValid);
// The eyes' world-to-clip matrices of ComputeLightScreenRect with each element in four lanes, made
// once for a run of lights.
struct alignas(16) LightScreenRectMatrices
{
    float elements[2][16][4];
    int32_t eyes;
};
void SetupLightScreenRectMatrices(const ShadowCullingContext& context, LightScreenRectMatrices& matrices);
// The rects and bits of ComputeLightScreenRect for a spot or point light, the same floats. When an
// eye sees every corner of the point light's box (every point of the spot light's pyramid) in front
// of it and of its near plane, neither clipping stage cuts a polygon and the bounds are the
// extremes of those points, taken four at a time; otherwise the light is clipped by
// ComputeLightScreenRect.
void ComputeLocalLightScreenRect(const ShadowCullingContext& context, const LightScreenRectMatrices& matrices, const SharedLightData& light,
    Rectf* rects, uint32_t* rectValid);
void FillLocalVisibleLight(const LightCullingViewPlane& viewPlane, const ShadowCullingContext& context, SharedLightData& light,
    const LightBoundingSphere& sphere, const Rectf* rects, bool stereo, bool onScreen, float visibilityFade, VisibleLightEntry& entry);
// Whether a light an event callback adds may light this camera.
bool IsExtraLightVisibleForCamera(const SharedLightData& light, uint32_t cullingMask);
// The job's off-screen list must have room for every local light: on-screen lights with no valid
// rect move to it. With referenceTaken each entry takes over the reference the gather holds on its
// light and marks it (a light already marked gets a reference of its own).
void AddLocalVisibleLights(const LightCullingJobData& jobData, const ShadowCullingContext& context, VisibleLightList& list);

// The whole light culling of one camera, in the order above, with the shadow casters of the
// shadowed lights: the directional ones scheduled here, the on-screen local ones where the local
// entries are made (when the quality level has shadows). The fence of the output finishes when the
// local entries are made (empty when they were made here); each caster entry has its own fence.
// The scratch data is freed by the step that makes the local entries.
void CullVisibleLights(const SceneCullingParameters& parameters, LightCullingOutput& output);

// Installs light culling as the scene culling's light step (false uninstalls); it writes where
// SceneCullingResults::lightOutput points and does nothing without it. Installed from the runtime
// initialisers until their cleanup.
void InstallVisibleLightCulling(bool install);
