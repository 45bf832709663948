// NavMeshProjectSettings: defaults, the agent type id sequence, lookups and the stored form. The
// 32 fixed areas travel through a temporary vector; stored data with fewer areas fills only those,
// and names are looked up only where a name exists for the settings entry.
#include "Modules/AI/Data/NavMeshProjectSettings.h"

#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
    // The flag exists so that its initialiser runs during static initialisation and registers the
    // factory and the object size for this class record.
    const bool s_NavMeshProjectSettingsFunctions =
        SetEngineClassFunctions(kTypeRecordNavMeshProjectSettings, ProduceEngineObject<NavMeshProjectSettings>, sizeof(NavMeshProjectSettings));

    // Compares exact bytes, so case matters. The size check comes first and keeps memcmp within
    // both buffers.
    bool SameText(const EngineString& a, const EngineString& b) { return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0; }
}

const TypeRecord* NavMeshProjectSettings::GetTypeRecord() { return &kTypeRecordNavMeshProjectSettings; }

// Leaves both agent arrays empty; the first agent type arrives through Reset or through Transfer.
NavMeshProjectSettings::NavMeshProjectSettings(MemLabel label)
    : GlobalGameManager(label), m_LastAgentTypeID(0), m_Settings(kMemAI), m_SettingNames(kMemAI)
{
}

// Restores every cost but only the first three names; areas 3 to 31 keep the names they had.
void NavMeshProjectSettings::Reset()
{
    GlobalGameManager::Reset();
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = EngineString("Walkable");
    m_Areas[1].name = EngineString("Not Walkable");
    m_Areas[2].name = EngineString("Jump");
    m_Areas[2].cost = 2.0f;
    // An entry must exist before index 0 is written below. The resize then cuts surplus agent
    // types, and an entry that was already there keeps all its fields except agentClimb.
    if (m_Settings.empty())
        m_Settings.push_back(NavMeshBuildSettings());
    m_Settings.resize_initialized(1);
    m_Settings[0].agentClimb = 0.75f;
    if (m_SettingNames.empty())
        m_SettingNames.push_back(EngineString());
    m_SettingNames.resize_initialized(1);
    m_SettingNames[0] = EngineString("Humanoid");
    // Starting value for GenerateAgentTypeID. The cast stores the same 32 bits as a signed value,
    // -887442657.
    m_LastAgentTypeID = int32_t(0xCB1AB31Fu);
}

template<typename TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    // A vector carries its own length into the stored form, so a reader can meet a count other
    // than the fixed array's.
    dynamic_array<NavMeshAreaData> areas(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        areas.resize_initialized(kNavMeshAreaCount);
        for (int i = 0; i < kNavMeshAreaCount; ++i)
            areas[i] = m_Areas[i];
    }
    transfer.Transfer(areas, "areas");
    transfer.Transfer(m_LastAgentTypeID, "m_LastAgentTypeID");
    // Settings and names are two lists paired only by index. Nothing here evens out their lengths
    // after a read, which is why the name lookups check their own bound.
    transfer.Transfer(m_Settings, "m_Settings");
    transfer.Transfer(m_SettingNames, "m_SettingNames");
    if constexpr (TransferFunction::IsReading())
    {
        // Only the stored areas are filled; more than 32 are dropped.
        const size_t count = areas.size() < size_t(kNavMeshAreaCount) ? areas.size() : size_t(kNavMeshAreaCount);
        // With 5 stored areas, entries 0 to 4 are overwritten and 5 to 31 keep their earlier
        // values.
        for (size_t i = 0; i < count; ++i)
            m_Areas[i] = areas[i];
    }
}

// The template body lives in this source file, so other files can link only to the instantiations
// listed here.
template void NavMeshProjectSettings::Transfer(StreamWriteTransfer& transfer);
template void NavMeshProjectSettings::Transfer(StreamReadTransfer& transfer);
template void NavMeshProjectSettings::Transfer(PPtrRemapTransfer& transfer);
template void NavMeshProjectSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void NavMeshProjectSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(NavMeshProjectSettings)

void NavMeshProjectSettings::SetAreaCost(uint32_t areaIndex, float cost)
{
    // The index is unsigned, so a negative value converted by a caller becomes huge and fails this
    // same test.
    if (areaIndex >= uint32_t(kNavMeshAreaCount))
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Areas[areaIndex].cost = cost;
    // The stored cost is the lasting one. A running manager gets the change at once; without one,
    // only the stored value changes.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(areaIndex, cost);
}

// An index out of range logs an error and yields 0, which a caller can't tell from a stored cost
// of 0.
float NavMeshProjectSettings::GetAreaCost(uint32_t areaIndex) const
{
    if (areaIndex >= uint32_t(kNavMeshAreaCount))
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[areaIndex].cost;
}

// Returns the lowest matching index, or -1 when nothing matches.
int32_t NavMeshProjectSettings::GetAreaFromName(const EngineString& name) const
{
    for (int i = 0; i < kNavMeshAreaCount; ++i)
    {
        if (SameText(m_Areas[i].name, name))
            return i;
    }
    // Tested only after the loop, so an area really named "Default" wins and gives no warning.
    if (SameText(name, EngineString("Default")))
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

// Positions in the result are not area indices, because unnamed areas are skipped. With names at
// 0, 1, 2 and 5, the last one comes back at position 3.
dynamic_array<EngineString> NavMeshProjectSettings::GetAreaNames() const
{
    dynamic_array<EngineString> names(kMemTempAlloc);
    for (const NavMeshAreaData& area : m_Areas)
    {
        if (area.name.size() != 0)
            names.push_back(area.name);
    }
    return names;
}

// The ID-based methods all go through this linear search. It stops at the first match, so a
// duplicate ID further on would never be reached.
int NavMeshProjectSettings::FindSettingsIndex(int32_t agentTypeID) const
{
    for (size_t i = 0; i < m_Settings.size(); ++i)
    {
        if (m_Settings[i].agentTypeID == agentTypeID)
            return int(i);
    }
    return -1;
}

// The pointer leads into the array itself, so adding or removing settings can invalidate it.
const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int index) const
{
    return index >= 0 && size_t(index) < m_Settings.size() ? &m_Settings[index] : nullptr;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    return index >= 0 ? &m_Settings[index] : nullptr;
}

const EngineString* NavMeshProjectSettings::GetSettingsNameFromID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    // Stored data may hold fewer names than settings.
    return index >= 0 && size_t(index) < m_SettingNames.size() ? &m_SettingNames[index] : nullptr;
}

// Replaces the whole entry with the same ID. An unknown ID is ignored without a message; new
// entries come from CreateSettings.
void NavMeshProjectSettings::SetSettings(const NavMeshBuildSettings& settings)
{
    const int index = FindSettingsIndex(settings.agentTypeID);
    if (index >= 0)
        m_Settings[index] = settings;
}

void NavMeshProjectSettings::SetSettingsNameForID(int32_t agentTypeID, const EngineString& name)
{
    const int index = FindSettingsIndex(agentTypeID);
    if (index >= 0 && size_t(index) < m_SettingNames.size())
        m_SettingNames[index] = name;
}

// Steps a linear congruential sequence until it meets a usable ID. Unsigned arithmetic wraps at 32
// bits, and these constants give a full period, so each 32-bit value turns up once before any
// repeats. From a last ID of 0 the next value is 1013904223.
int32_t NavMeshProjectSettings::GenerateAgentTypeID()
{
    for (;;)
    {
        const uint32_t x = uint32_t(m_LastAgentTypeID) * 1664525u + 1013904223u;
        // Saved before the checks, so a rejected value still moves the sequence on and the loop
        // can't get stuck on it.
        m_LastAgentTypeID = int32_t(x);
        // Zero is the default agent type that RemoveSettings protects, and 0xFFFFFFFF would read
        // as -1 when signed.
        if (x == 0 || x == 0xFFFFFFFFu)
            continue;
        if (FindSettingsIndex(int32_t(x)) >= 0)
            continue;
        return int32_t(x);
    }
}

// Adds an agent type with a fresh ID and an unused name. The returned pointer leads into
// m_Settings and lasts only until that array changes.
NavMeshBuildSettings* NavMeshProjectSettings::CreateSettings()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = GenerateAgentTypeID();
    m_Settings.push_back(settings);
    // Names short of the settings get empty ones first, so the new name sits at the new index.
    while (m_SettingNames.size() + 1 < m_Settings.size())
        m_SettingNames.push_back(EngineString());
    EngineString candidate("New Agent");
    int counter = 0;
    // Each clash changes the candidate and restarts the scan, since names already passed must be
    // compared with the new text too. With "New Agent" and "New Agent 1" taken, the result is "New
    // Agent 2".
    for (size_t i = 0; i < m_SettingNames.size();)
    {
        if (SameText(m_SettingNames[i], candidate))
        {
            candidate = Format("New Agent %d", ++counter);
            i = 0;
        }
        else
            ++i;
    }
    // With 3 earlier settings and 1 name, the padding brings the names to 3, and this one lands at
    // index 3 beside its settings.
    m_SettingNames.push_back(candidate);
    return &m_Settings[m_Settings.size() - 1];
}

// Erases the settings and the name at the same index so that later pairs stay aligned. The ID
// sequence is not wound back.
void NavMeshProjectSettings::RemoveSettings(int32_t agentTypeID)
{
    if (agentTypeID == 0)
    {
        ErrorString("Default Agent type cannot be removed");
        return;
    }
    const int index = FindSettingsIndex(agentTypeID);
    if (index < 0)
        return;
    m_Settings.erase(m_Settings.begin() + index);
    if (size_t(index) < m_SettingNames.size())
        m_SettingNames.erase(m_SettingNames.begin() + index);
}

NavMeshProjectSettings* GetNavMeshProjectSettings() { return GetManagerAs<NavMeshProjectSettings>(kManagerNavMeshProjectSettings); }
