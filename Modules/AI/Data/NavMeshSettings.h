// NavMeshSettings: the per-scene manager that names the scene's navigation data. Its class
// initialisation creates the navigation manager and hooks the scene events that hand a loaded
// scene's data to it, take an unloaded scene's data out, follow merges and keep data in use
// through the collection of unused assets.
#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class NavMeshData;

class NavMeshSettings : public LevelGameManager
{
public:
    explicit NavMeshSettings(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Whether the data reference resolves to an existing object (loading it on demand).
    bool HasSceneContent() const;
    NavMeshData* GetNavMeshData() const;
    int32_t GetNavMeshDataID() const { return m_NavMeshData.GetInstanceID(); }
    void SetNavMeshDataID(int32_t instanceID) { m_NavMeshData.SetInstanceID(instanceID); }

    static void InitializeClass();
    static void CleanupClass();

private:
    PPtr<NavMeshData> m_NavMeshData;
};

// The current scene's settings (manager slot 27), or null.
NavMeshSettings* GetNavMeshSettings();

// The scene hook: modes 1 and 5 take the settings from the queue of loaded objects, every other
// mode the current settings; the resolved data goes to the manager with the scene handle.
void OnNavMeshSceneLoaded(int32_t sceneHandle, void* awakeQueue, int32_t loadMode);
