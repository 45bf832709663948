// What camera culling and the occlusion data ask of the occlusion culling module, which the module
// installs with SetOcclusionCullingModule (Runtime/Objects/ModuleInterfaces.h). Without one
// GetOcclusionCullingModule answers null and cameras cull by frustum alone; the engine's own module
// (Runtime/Camera/Occlusion/) holds the data and gate states but answers no visibility query.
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

// The module's loaded occlusion data and its portal gate states; opaque outside the module.
struct OcclusionTome;
struct OcclusionGateStates;

// A per-job result buffer of the occlusion query; opaque to the camera code.
struct OcclusionQueryBuffer;
// What the module tests bounds against; opaque to the camera code.
struct OcclusionVisibility;

class OcclusionCullingModuleInterface
{
public:
    virtual ~OcclusionCullingModuleInterface() {}

    // True when the query failed.
    virtual bool QueryVisibility(OcclusionQueryBuffer* buffer, const SceneCullingParameters& parameters, uintptr_t extraArgument,
        int jobIndex, int jobCount) = 0;
    // Merges buffers[0..count) into buffers[0].
    virtual void MergeBuffers(OcclusionQueryBuffer** buffers, int count, uintptr_t occlusionData) = 0;
    // After every query job: merges the buffers and writes the static renderers the query found
    // into output.visible[0].
    virtual void CombineVisibility(SceneCullingOutput&, uintptr_t occlusionData, OcclusionQueryBuffer** buffers, int count)
    {
        MergeBuffers(buffers, count, occlusionData);
    }
    virtual OcclusionQueryBuffer* CreateBuffer(uintptr_t occlusionData, MemLabel label) = 0;
    virtual void ReleaseBuffer(OcclusionQueryBuffer* buffer, MemLabel label) = 0;
    virtual const OcclusionVisibility* GetVisibility(const OcclusionQueryBuffer* buffer) = 0;
    // Removes from the list the indices whose bounds are hidden, keeping the order.
    virtual void CullByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleList& list) = 0;

    // The data: the module copies the bytes; the block it holds starts at the handle.
    virtual OcclusionTome* LoadTome(const uint8_t*, size_t) { return nullptr; }
    virtual void UnloadTome(OcclusionTome*) {}
    virtual size_t GetTomeSize(const OcclusionTome*) { return 0; }
    virtual int GetObjectCount(const OcclusionTome*) { return 0; }
    // The object's index in the renderer slice space.
    virtual int32_t GetObjectUserID(const OcclusionTome*, int) { return -1; }
    // Portal gates 0..gateCount-1 of every loaded scene sharing the data, all open.
    virtual OcclusionGateStates* CreateGateStates(const OcclusionTome*, int32_t) { return nullptr; }
    virtual void ReleaseGateStates(OcclusionGateStates*) {}
    virtual void SetGateState(OcclusionGateStates*, const OcclusionTome*, int, bool) {}
    // The light-visibility step of one light culling range: the range's visible indices are
    // job.visibleIndices[range.startIndex, + range.rangeSize); the module may only shorten the range
    // (the lights it keeps at its front). Without the camera's occlusion (job.cameraOcclusion null
    // or its flag clear) the range stays as it is.
    virtual void CullLights(const LightCullingRangeJob&, BlockRange&) {}
    // The sphere query of culling groups for a camera (its occlusion data, position, planes and
    // portal states), made before the camera's own cull and released with ReleaseCullingGroupQuery
    // once the groups' jobs are done; null: the groups test by planes.
    virtual const void* CreateCullingGroupQuery(const SceneCullingParameters&) { return nullptr; }
    virtual void ReleaseCullingGroupQuery(const void*) {}
    // Sets bit in states[start..end) for the spheres the query sees; clears it for the others
    // when clear is set, else leaves their bytes alone. Called from several jobs at once.
    virtual void SetSphereVisibilityBits(const Vector4f*, const void*, int, int, uint8_t*, uint8_t, bool) {}
    // Shadow casters of one directional light: a query handle (0: none, the light's planes decide),
    // the query over the scene's renderer boxes (min/max point pairs, global indices) along the
    // light's direction, and the casters it keeps of renderer list listIndex in [start, end),
    // appended to out (false: no answer, the planes decide).
    virtual uintptr_t CreateShadowCasterQuery(uintptr_t) { return 0; }
    virtual void QueryShadowCasters(uintptr_t, const Vector3f*, const int32_t*, int32_t, const Vector3f&) {}
    virtual bool GetShadowCasters(uintptr_t, int32_t, int32_t, int32_t, VisibleList&) { return false; }
    virtual void ReleaseShadowCasterQuery(uintptr_t) {}
};
