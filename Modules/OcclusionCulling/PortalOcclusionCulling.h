// The occlusion culling module over our own portal kit: the engine's data and portal-state
// handling, with the kit loading the baked data and answering the camera's visibility query.
#pragma once

#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"

inline constexpr const char kDeprecatedOcclusionDataMessage[] =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
// One query's scratch block and one visibility's occlusion buffer.
inline constexpr size_t kOcclusionQueryScratchBytes = 102400;
inline constexpr size_t kOcclusionBufferBytes = 67584;
// One directional light's shadow culling data.
inline constexpr size_t kShadowCullingDataBytes = 53248;

class PortalOcclusionCullingModule : public EngineOcclusionCullingModule
{
public:
    // Data the kit does not accept (unknown magic, other version, damaged counts) gives the
    // deprecation warning and null; null bytes or size 0 give null without a message.
    BakedOcclusionData* LoadOcclusionData(const uint8_t* bytes, size_t size) override;
    void UnloadOcclusionData(BakedOcclusionData* baked) override;
    size_t GetOcclusionDataSize(const BakedOcclusionData* baked) override;
    int GetObjectCount(const BakedOcclusionData* baked) override;
    int32_t GetObjectUserID(const BakedOcclusionData* baked, int object) override;
    // The count the scenes' portal slices ask for, capped at the gates the data has: slice
    // numbers from a file must not size the allocation.
    OcclusionPortalStates* CreatePortalStates(const BakedOcclusionData* baked, int32_t gateCount) override;

    OcclusionVisibility* CreateVisibility(uintptr_t occlusionData, MemLabel label) override;
    void DestroyVisibility(OcclusionVisibility* buffer, MemLabel label) override;
    // True when the query failed: no buffer, or no baked cell holds the camera.
    bool QueryPortalVisibility(OcclusionVisibility* buffer, const SceneCullingParameters& parameters, uintptr_t extraArgument, int jobIndex,
        int jobCount) override;
    // Cells and objects of buffers 1.. are added to buffer 0 where not yet there, first seen first.
    void MergeVisibilities(OcclusionVisibility** buffers, int count, uintptr_t occlusionData) override;
    void CombineVisibility(SceneCullingOutput& output, uintptr_t occlusionData, OcclusionVisibility** buffers, int count) override;
    const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility* buffer) override;
    // Keeps, in order, the indices whose box meets a visible cell.
    void CullIndexedBoxes(const AABB* bounds, const OcclusionBuffer* visibility, VisibleList& list) override;
    // With the camera's occlusion on, the range keeps (in order, at its front) the lights whose
    // sphere's box meets a visible cell.
    void CullLights(const LightCullingRangeJob& job, BlockRange& range) override;
    // The camera's flood in one job, with its planes kept: a sphere is seen when its box meets a
    // visible cell and the sphere meets every plane. Null when the query fails (no camera cell).
    const void* CreateCullingGroupQuery(const SceneCullingParameters& parameters) override;
    void ReleaseCullingGroupQuery(const void* query) override;
    void CullSpheres(const Vector4f* spheres, const void* query, int start, int end, uint8_t* states, uint8_t bit, bool clear) override;

    // The light's 53,248-byte block (label "TempAlloc"): the receivers are the renderer boxes that
    // meet a cell the camera sees; a caster stays when its box swept along the light's direction
    // meets a receiver's box. More receivers than the block holds, or no camera visibility: no
    // answer, the light's planes decide.
    uintptr_t CreateShadowCullingData(uintptr_t occlusionData) override;
    void DestroyShadowCullingData(uintptr_t shadowData) override;
    void PrepareShadowCulling(uintptr_t shadowData, const OcclusionVisibility* camera, const Vector3f* boxes, const int32_t* indices, int32_t count,
        const Vector3f& lightDirection) override;
    bool CullShadowCasters(uintptr_t shadowData, const AABB* bounds, int32_t size, int32_t start, int32_t end, VisibleList& out) override;
    // The receivers the light's block holds (-1 when it gives no answer).
    static int32_t GetShadowReceiverCount(uintptr_t shadowData);

    // The buffer's visible cells and objects (tests and tools).
    static bool IsCellVisible(const OcclusionVisibility* buffer, int32_t cell);
    static int32_t GetVisibleObjectCount(const OcclusionVisibility* buffer);
    static const int32_t* GetVisibleObjects(const OcclusionVisibility* buffer);
};

// Publishes the module (engine initialisation) and takes it away again (engine cleanup).
void InitializeOcclusionCullingModule();
void CleanupOcclusionCullingModule();
