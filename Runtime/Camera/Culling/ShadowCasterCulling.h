// Shadow-caster culling: for every visible light that casts shadows into a camera's view, the
// renderers that can throw a shadow into it. Each light gets at most ten planes bounding the region
// between it and the camera frustum (the frustum planes that face the light and the silhouette
// planes along the frustum edges where facing changes); the five renderer lists are culled against
// them in range jobs, filtered by layer, shadow casting, lightmapping and the light's shape, and the
// kept casters' bounds accumulated. The shadow-map code draws exactly these lists.
#pragma once

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct ShadowCullingContext;
struct VisibleLightEntry;
class VisibleLightList;
struct LightCullingOutput;
class SharedLightData;
template<typename T, size_t Alignment> class dynamic_array;

inline constexpr int kMaxShadowCasterCullingPlanes = kMaxCullingPlanes;
inline constexpr int kMinimumRenderersPerShadowCasterJob = 4096;
inline constexpr int kMaxShadowCasterJobRanges = 16;
// A local light this close to a frustum plane faces it but forms no silhouette edge with it.
inline constexpr float kShadowPlaneLightTolerance = 0.01f;

// The planes in the frustum order: left, right, bottom, top, near, far.
enum : uint32_t
{
    kSkipNoPlanes = 0,
    kSkipSidePlanes = 0xF,
};

// Indices into one renderer list; the storage holds the list's whole count so jobs never grow it.
struct ShadowCasterIndexList
{
    int32_t* indices;
    int32_t size;
    int32_t capacity;
};

// One per shadowed visible light. The lists, bounds and private parameters are final once fence
// has completed.
struct ShadowCasterCullingEntry
{
    // The VisibleLightEntry; its shadowEntryIndex points back here.
    int32_t visibleLightIndex;
    // Empty (min +inf, max -inf) until casters are kept and bounds are wanted.
    BoundsMinMax casterBounds;
    ShadowCasterIndexList casterLists[kRendererListCount];
    // The shadow rendering stage's own.
    uint8_t renderStageFlag;
    uint32_t renderStageWord;
    JobFence fence;
    // The camera's scene culling parameters with this light's planes, LOD parameters, culling
    // mask, culling matrix and position.
    SceneCullingParameters parameters;
    // Set only when occlusion culling serves the light.
    uintptr_t occlusionQuery;
    // One block for the five lists.
    void* listStorage;
};

// The renderer side of the light-specific caster tests.
struct ShadowCasterFilter
{
    const ShadowCullingContext* context;
    uint8_t excludeLightmapped;
    uint32_t lightMask;
    // Point lights: centre and radius.
    Vector4f lightSphere;
    // Spot lights: world to the spot's clip space and its six planes.
    Matrix4x4f spotWorldToClip;
    Plane spotPlanes[6];
};

// Writes the planes (at most kMaxShadowCasterCullingPlanes) and returns their count. Directional
// lights: lightVector is the light's direction; others: its position. skipMask bit i leaves camera
// plane i out (its silhouette edges too, where it is the first plane of the pair).
int32_t ComputeShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
    float nearFactor, float farFactor, int32_t lightType, const Vector3f& lightVector, Plane outPlanes[kMaxShadowCasterCullingPlanes], uint32_t skipMask);
// The plane through the frustum edge of planes a and b (from cap plane c's negative to its positive
// side) and the light; false for a degenerate edge or a light on the edge's line.
bool ComputeSilhouetteEdgePlane(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld, float nearFactor, float farFactor,
    const Vector3f& cameraPosition, int a, int b, int c, int32_t lightType, const Vector3f& lightVector, Plane& outPlane);

// Light shape filters, in place, in the order the steps are tested: casts shadows, no static
// lightmap when those are excluded, layer in the light mask, the context's layer cull distance,
// then the shape (directional: none; point: the light sphere; spot: the spot planes, then its
// frustum against the renderer's local bounds).
void FilterDirectionalShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter);
void FilterPointShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter);
void FilterSpotShadowCasters(VisibleList& list, const SceneRendererEntry* entries, const AABB* bounds, const ShadowCasterFilter& filter);
// The spot light's world to clip: its cone as a perspective from 1e-4 to its range.
void ComputeSpotShadowFilter(const SharedLightData& light, ShadowCasterFilter& filter);
// Inside the shadow culling sphere when it is used, else not entirely behind the shadow far plane.
bool ShadowBoundsInCullingVolume(const ShadowCullingContext& context, const AABB& bounds);

// Makes entries for the lights of [first, end) of the list that are on screen, in shadow range and
// whose shadow type is not none; the others get shadow entry index -1, as do lights past the
// array's reserved room (entries never move once made: jobs hold them).
void CreateShadowCasterCullingEntries(VisibleLightList& lights, int32_t first, int32_t end, dynamic_array<ShadowCasterCullingEntry, 0>& entries);
// Allocates the entry's lists and gives its private parameters this light's planes and the camera's
// LOD inputs; the caller has just copied the camera's parameters into it.
void SetupShadowCasterCulling(const VisibleLightEntry& light, const ShadowCullingContext& context, SceneCullingParameters& parameters,
    ShadowCasterCullingEntry& entry);
// Frees the entry's lists after waiting for it.
void ReleaseShadowCasterCullingEntry(ShadowCasterCullingEntry& entry);

// The directional (early) entries [0, entryCount) of the output; nothing when the parameters want no
// casters or hold no renderers.
void ScheduleEarlyShadowCasterCulling(int32_t entryCount, const SceneCullingParameters& parameters, LightCullingOutput& output);
// The local (late) entries [first, end), each batch after the output's culling fence.
void ScheduleLocalShadowCasterCulling(int32_t first, int32_t end, LightCullingOutput& output);
// Waits for the local entries to be made and then for every entry's casters.
void WaitForShadowCasterCulling(LightCullingOutput& output);
