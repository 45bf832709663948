// NavMeshProjectSettings: the project's 32 navigation areas (name and cost) and its agent types
// (build settings and a display name each). One instance, global manager slot 15.
#pragma once

#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"

// Holds the navigation areas in a fixed array and the agent types in two growing lists matched by
// index. An area starts unnamed with cost 1 and is stored as a name and a cost. Agent types are
// addressed by ID, which FindSettingsIndex turns into the shared index for both lists. Methods
// that add or remove an agent type must therefore change both lists together, and pointers handed
// out earlier may then no longer hold.
struct NavMeshAreaData
{
    EngineString name;
    float cost;

    NavMeshAreaData() : name(kMemString), cost(1.0f) {}
    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshProjectSettings : public GlobalGameManager
{
public:
    explicit NavMeshProjectSettings(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetAreaCost(uint32_t areaIndex, float cost);
    float GetAreaCost(uint32_t areaIndex) const;
    int32_t GetAreaFromName(const EngineString& name) const;
    dynamic_array<EngineString> GetAreaNames() const;
    // No range check here, unlike GetAreaCost: the caller must pass 0 to kNavMeshAreaCount - 1.
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

    int GetSettingsCount() const { return int(m_Settings.size()); }
    const NavMeshBuildSettings* GetSettingsByIndex(int index) const;
    const NavMeshBuildSettings* GetSettingsByID(int32_t agentTypeID) const;
    const EngineString* GetSettingsNameFromID(int32_t agentTypeID) const;
    void SetSettings(const NavMeshBuildSettings& settings);
    void SetSettingsNameForID(int32_t agentTypeID, const EngineString& name);
    NavMeshBuildSettings* CreateSettings();
    void RemoveSettings(int32_t agentTypeID);
    int32_t GenerateAgentTypeID();
    int32_t GetLastAgentTypeID() const { return m_LastAgentTypeID; }

private:
    int FindSettingsIndex(int32_t agentTypeID) const;

    NavMeshAreaData m_Areas[kNavMeshAreaCount];
    // Last value of the ID sequence, stored with the project so that numbering continues after a
    // load.
    int32_t m_LastAgentTypeID;
    dynamic_array<NavMeshBuildSettings> m_Settings;
    // Entry i names m_Settings[i]; the list may be shorter.
    dynamic_array<EngineString> m_SettingNames;
};

// The project's settings (manager slot 15), or null.
NavMeshProjectSettings* GetNavMeshProjectSettings();
