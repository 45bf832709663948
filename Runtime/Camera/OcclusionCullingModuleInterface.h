// What camera culling asks of the occlusion culling module, which the module installs with
// SetOcclusionCullingModule (Runtime/Objects/ModuleInterfaces.h). The product has no such module:
// GetOcclusionCullingModule answers null and cameras cull by frustum alone.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

struct AABB;
struct SceneCullingParameters;
struct VisibleList;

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
    virtual OcclusionQueryBuffer* CreateBuffer(uintptr_t occlusionData, MemLabel label) = 0;
    virtual void ReleaseBuffer(OcclusionQueryBuffer* buffer, MemLabel label) = 0;
    virtual const OcclusionVisibility* GetVisibility(const OcclusionQueryBuffer* buffer) = 0;
    // Removes from the list the indices whose bounds are hidden, keeping the order.
    virtual void CullByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleList& list) = 0;
};
