// The engine's own occlusion culling module: it keeps baked data as one aligned block and the
// portals' gate states, and binds the loaded scenes' portals to gates; it answers no visibility
// query (the query reports failure, so cameras cull by frustum, and lights, casters and culling
// groups keep everything). Also the scene renderer table's occlusion provider.
#pragma once

#include "Runtime/Camera/OcclusionCullingModuleInterface.h"

inline constexpr const char kInvalidPortalIndexMessage[] = "Invalid portal index";

class EngineOcclusionCullingModule : public OcclusionCullingModuleInterface
{
public:
    bool QueryPortalVisibility(OcclusionVisibility*, const SceneCullingParameters&, uintptr_t, int, int) override { return true; }
    void MergeVisibilities(OcclusionVisibility**, int, uintptr_t) override {}
    OcclusionVisibility* CreateVisibility(uintptr_t, MemLabel) override { return nullptr; }
    void DestroyVisibility(OcclusionVisibility*, MemLabel) override {}
    const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility*) override { return nullptr; }
    void CullIndexedBoxes(const AABB*, const OcclusionBuffer*, VisibleList&) override {}

    // A copy of the bytes in one 16-byte aligned block (label "Culling").
    BakedOcclusionData* LoadOcclusionData(const uint8_t* bytes, size_t size) override;
    void UnloadOcclusionData(BakedOcclusionData* baked) override;
    size_t GetOcclusionDataSize(const BakedOcclusionData* baked) override;
    // No object of the data is known to this module.
    int GetObjectCount(const BakedOcclusionData*) override { return 0; }
    int32_t GetObjectUserID(const BakedOcclusionData*, int) override { return -1; }
    OcclusionPortalStates* CreatePortalStates(const BakedOcclusionData* baked, int32_t gateCount) override;
    void ReleasePortalStates(OcclusionPortalStates* states) override;
    // "Invalid portal index" for a gate outside the buffer.
    void SetPortalState(OcclusionPortalStates* states, const BakedOcclusionData* baked, int portalIndex, bool open) override;
    // No occlusion of its own to test lights against: every light of the range stays visible.
    void CullLights(const LightCullingRangeJob&, BlockRange&) override {}

    static int32_t GetGateCount(const OcclusionPortalStates* states);
    static bool IsGateOpen(const OcclusionPortalStates* states, int32_t gate);
};

// Installs the module and the table's occlusion provider (the occlusion settings' class start-up);
// uninstalling puts null back for both.
void InstallOcclusionCullingModule();
void UninstallOcclusionCullingModule();
