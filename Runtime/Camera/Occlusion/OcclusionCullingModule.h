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
    bool QueryVisibility(OcclusionQueryBuffer*, const SceneCullingParameters&, uintptr_t, int, int) override { return true; }
    void MergeBuffers(OcclusionQueryBuffer**, int, uintptr_t) override {}
    OcclusionQueryBuffer* CreateBuffer(uintptr_t, MemLabel) override { return nullptr; }
    void ReleaseBuffer(OcclusionQueryBuffer*, MemLabel) override {}
    const OcclusionVisibility* GetVisibility(const OcclusionQueryBuffer*) override { return nullptr; }
    void CullByOcclusion(const AABB*, const OcclusionVisibility*, VisibleList&) override {}

    // A copy of the bytes in one 16-byte aligned block (label "Culling").
    OcclusionTome* LoadTome(const uint8_t* bytes, size_t size) override;
    void UnloadTome(OcclusionTome* tome) override;
    size_t GetTomeSize(const OcclusionTome* tome) override;
    // No object of the data is known to this module.
    int GetObjectCount(const OcclusionTome*) override { return 0; }
    int32_t GetObjectUserID(const OcclusionTome*, int) override { return -1; }
    OcclusionGateStates* CreateGateStates(const OcclusionTome* tome, int32_t gateCount) override;
    void ReleaseGateStates(OcclusionGateStates* states) override;
    // "Invalid portal index" for a gate outside the buffer.
    void SetGateState(OcclusionGateStates* states, const OcclusionTome* tome, int portalIndex, bool open) override;
    // No occlusion of its own to test lights against: every light of the range stays visible.
    void CullLights(const LightCullingRangeJob&, BlockRange&) override {}

    static int32_t GetGateCount(const OcclusionGateStates* states);
    static bool IsGateOpen(const OcclusionGateStates* states, int32_t gate);
};

// Installs the module and the table's occlusion provider (the occlusion settings' class start-up);
// uninstalling puts null back for both.
void InstallOcclusionCullingModule();
void UninstallOcclusionCullingModule();
