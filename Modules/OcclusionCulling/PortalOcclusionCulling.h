// The occlusion culling module over our own portal kit: the engine's data and portal-state
// handling, with the kit loading the baked data and answering the camera's visibility query.
#pragma once

#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"

inline constexpr const char kDeprecatedOcclusionDataMessage[] =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
// One query's scratch block and one visibility's occlusion buffer.
inline constexpr size_t kOcclusionQueryScratchBytes = 102400;
inline constexpr size_t kOcclusionBufferBytes = 67584;

class PortalOcclusionCullingModule : public EngineOcclusionCullingModule
{
public:
    // Data the kit does not accept (unknown magic, other version, damaged counts) gives the
    // deprecation warning and null; null bytes or size 0 give null without a message.
    OcclusionTome* LoadTome(const uint8_t* bytes, size_t size) override;
    void UnloadTome(OcclusionTome* tome) override;
    size_t GetTomeSize(const OcclusionTome* tome) override;
    int GetObjectCount(const OcclusionTome* tome) override;
    int32_t GetObjectUserID(const OcclusionTome* tome, int object) override;
    // The count the scenes' portal slices ask for, capped at the gates the data has: slice
    // numbers from a file must not size the allocation.
    OcclusionGateStates* CreateGateStates(const OcclusionTome* tome, int32_t gateCount) override;

    OcclusionQueryBuffer* CreateBuffer(uintptr_t occlusionData, MemLabel label) override;
    void ReleaseBuffer(OcclusionQueryBuffer* buffer, MemLabel label) override;
    // True when the query failed: no buffer, or no baked cell holds the camera.
    bool QueryVisibility(OcclusionQueryBuffer* buffer, const SceneCullingParameters& parameters, uintptr_t extraArgument, int jobIndex,
        int jobCount) override;
    // Cells and objects of buffers 1.. are added to buffer 0 where not yet there, first seen first.
    void MergeBuffers(OcclusionQueryBuffer** buffers, int count, uintptr_t occlusionData) override;
    void CombineVisibility(SceneCullingOutput& output, uintptr_t occlusionData, OcclusionQueryBuffer** buffers, int count) override;
    const OcclusionVisibility* GetVisibility(const OcclusionQueryBuffer* buffer) override;
    // Keeps, in order, the indices whose box meets a visible cell.
    void CullByOcclusion(const AABB* bounds, const OcclusionVisibility* visibility, VisibleList& list) override;
    // With the camera's occlusion on, the range keeps (in order, at its front) the lights whose
    // sphere's box meets a visible cell.
    void CullLights(const LightCullingRangeJob& job, BlockRange& range) override;
    // The camera's flood in one job, with its planes kept: a sphere is seen when its box meets a
    // visible cell and the sphere meets every plane. Null when the query fails (no camera cell).
    const void* CreateCullingGroupQuery(const SceneCullingParameters& parameters) override;
    void ReleaseCullingGroupQuery(const void* query) override;
    void SetSphereVisibilityBits(const Vector4f* spheres, const void* query, int start, int end, uint8_t* states, uint8_t bit, bool clear) override;

    // The buffer's visible cells and objects (tests and tools).
    static bool IsCellVisible(const OcclusionQueryBuffer* buffer, int32_t cell);
    static int32_t GetVisibleObjectCount(const OcclusionQueryBuffer* buffer);
    static const int32_t* GetVisibleObjects(const OcclusionQueryBuffer* buffer);
};

// Publishes the module (engine initialisation) and takes it away again (engine cleanup).
void InitializeOcclusionCullingModule();
void CleanupOcclusionCullingModule();
