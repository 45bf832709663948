// What camera culling and the occlusion data ask of the occlusion culling module, which the module
// installs with SetOcclusionCullingModule (Runtime/Objects/ModuleInterfaces.h). Without one
// GetOcclusionCullingModule answers null and cameras cull by frustum alone; the occlusion culling
// module (Modules/OcclusionCulling/) publishes one from engine initialisation to cleanup; the
// engine's stand-in (Runtime/Camera/Occlusion/) holds the data and portal states and answers no
// visibility query.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct AABB;
struct BlockRange;
struct LightCullingRangeJob;
struct SceneCullingOutput;
struct SceneCullingParameters;
struct Vector3f;
struct Vector4f;
struct VisibleList;

// The module's loaded occlusion data and its portal (gate) states: one bit per portal, set = open.
struct BakedOcclusionData;
struct OcclusionPortalStates;

// The output of one camera query job: its object and cluster lists and its occlusion buffer.
struct OcclusionVisibility;
// What the module tests bounds against; opaque to the camera code.
struct OcclusionBuffer;

// Operations in the order of the module's table; the query operations may run on several job
// threads at once, each writing only its own output.
class OcclusionCullingModuleInterface
{
public:
    virtual ~OcclusionCullingModuleInterface() {}

    // The data: the module copies the bytes; the block it holds starts at the handle. Null bytes or
    // size 0 give null.
    virtual BakedOcclusionData* LoadOcclusionData(const uint8_t*, size_t) { return nullptr; }
    virtual void UnloadOcclusionData(BakedOcclusionData*) {}
    virtual size_t GetOcclusionDataSize(const BakedOcclusionData*) { return 0; }
    virtual int GetObjectCount(const BakedOcclusionData*) { return 0; }
    // The object's index in the renderer slice space; -1 when the data keeps none.
    virtual int32_t GetObjectUserID(const BakedOcclusionData*, int) { return -1; }

    // Shadow casters of one directional light: the light's culling data (0: none, the light's
    // planes decide), made from the camera's occlusion data and released with
    // DestroyShadowCullingData.
    virtual uintptr_t CreateShadowCullingData(uintptr_t) { return 0; }
    virtual void DestroyShadowCullingData(uintptr_t) {}

    virtual const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility* visibility) = 0;
    virtual OcclusionVisibility* CreateVisibility(uintptr_t occlusionData, MemLabel label) = 0;
    virtual void DestroyVisibility(OcclusionVisibility* visibility, MemLabel label) = 0;

    // Portal gates 0..gateCount-1 of every loaded scene sharing the data, all open.
    virtual OcclusionPortalStates* CreatePortalStates(const BakedOcclusionData*, int32_t) { return nullptr; }
    virtual void ReleasePortalStates(OcclusionPortalStates*) {}
    // "Invalid portal index" for a portal outside the data.
    virtual void SetPortalState(OcclusionPortalStates*, const BakedOcclusionData*, int, bool) {}

    // The light-visibility step of one light culling range: the range's visible indices are
    // job.visibleIndices[range.startIndex, + range.rangeSize); the module may only shorten the range
    // (the lights it keeps at its front). Without the camera's occlusion (job.cameraOcclusion null
    // or its flag clear) the range stays as it is.
    virtual void CullLights(const LightCullingRangeJob&, BlockRange&) {}
    // The casters of one renderer list (its boxes and its size) in [start, end) that the light's
    // culling data keeps, appended to out; false: no answer, the planes decide.
    virtual bool CullShadowCasters(uintptr_t, const AABB*, int32_t, int32_t, int32_t, VisibleList&) { return false; }

    // Merges visibilities[1..count) into visibilities[0].
    virtual void MergeVisibilities(OcclusionVisibility** visibilities, int count, uintptr_t occlusionData) = 0;
    // After every query job: merges the visibilities and writes the static renderers the query
    // found into output.visible[0].
    virtual void CombineVisibility(SceneCullingOutput&, uintptr_t occlusionData, OcclusionVisibility** visibilities, int count)
    {
        MergeVisibilities(visibilities, count, occlusionData);
    }
    // True when the query failed (no baked cell holds the camera).
    virtual bool QueryPortalVisibility(OcclusionVisibility* visibility, const SceneCullingParameters& parameters, uintptr_t extraArgument,
        int jobIndex, int jobCount) = 0;

    // Fills the light's culling data from the camera's visibility (null: no answer) and the
    // scene's renderer boxes (min/max pairs under one global index over the first four lists)
    // along the light's direction; runs once, before the light's caster batches.
    virtual void PrepareShadowCulling(uintptr_t, const OcclusionVisibility*, const Vector3f*, const int32_t*, int32_t, const Vector3f&) {}

    // Removes from the list the indices whose bounds are hidden, keeping the order.
    virtual void CullIndexedBoxes(const AABB* bounds, const OcclusionBuffer* buffer, VisibleList& list) = 0;
    // The sphere query of culling groups for a camera (its occlusion data, position, planes and
    // portal states), made before the camera's own cull and released with ReleaseCullingGroupQuery
    // once the groups' jobs are done; null: the groups test by planes.
    virtual const void* CreateCullingGroupQuery(const SceneCullingParameters&) { return nullptr; }
    virtual void ReleaseCullingGroupQuery(const void*) {}
    // Sets bit in states[start..end) for the spheres the query sees; clears it for the others
    // when clear is set, else leaves their bytes alone. Called from several jobs at once.
    virtual void CullSpheres(const Vector4f*, const void*, int, int, uint8_t*, uint8_t, bool) {}
};
