// OcclusionCullingSettings: the per-scene manager that ties a scene to its baked occlusion data
// (the data asset, the scene's GUID in its scene table, the scene's static renderers and portals
// in bake order). Every load and destruction drops the renderer table's occlusion binding.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Utilities/GUID.h"

class OcclusionCullingData;
class OcclusionPortal;
class Renderer;

class OcclusionCullingSettings : public LevelGameManager
{
public:
    explicit OcclusionCullingSettings(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Whether the data reference resolves (loading it on demand).
    bool HasOcclusionData() const;
    OcclusionCullingData* GetOcclusionCullingData() const;
    int32_t GetOcclusionCullingDataID() const { return m_OcclusionCullingData.GetInstanceID(); }
    void SetOcclusionCullingData(int32_t instanceID) { m_OcclusionCullingData.SetInstanceID(instanceID); }
    const GUID& GetSceneGUID() const { return m_SceneGUID; }
    void SetSceneGUID(const GUID& guid) { m_SceneGUID = guid; }
    dynamic_array<PPtr<Renderer>>& GetStaticRenderers() { return m_StaticRenderers; }
    const dynamic_array<PPtr<Renderer>>& GetStaticRenderers() const { return m_StaticRenderers; }
    dynamic_array<PPtr<OcclusionPortal>>& GetPortals() { return m_Portals; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPortals() const { return m_Portals; }

private:
    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;
    GUID m_SceneGUID;
};

// The active scene's settings (manager slot 24), or null.
OcclusionCullingSettings* GetOcclusionCullingSettings();
OcclusionCullingSettings* GetOcclusionCullingSettingsIfExists();
