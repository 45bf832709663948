// Manager table storage (all null before anything runs) and its type slots.
#include "Runtime/Objects/ManagerTable.h"

#include "Runtime/Objects/TypeRegistry.h"

// One static table pairs each slot with a manager pointer and a type record.
// InitializeManagerTypeTable fills the types by class name, so the classes have to be registered
// before it runs, while managers come and go through SetManagerByIndex. The accessors by index
// check the range first; GetManagerTable hands out the raw table without that check.
static ManagerContext s_ManagerContext = {};

// Position is the slot number, so the order must follow ManagerSlot: index 5 is "MonoManager" and
// kManagerMonoManager is 5.
static const char* const kManagerSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface",
    "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "KavriAnalyticsManager", "KavriConnectSettings", "CrashReportManager",
    "PerformanceReportingManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
    "NavMeshSettings",
};

static bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < ManagerContext::kManagerCount;
}

const char* GetManagerSlotClassName(int slot)
{
    return IsValidSlot(slot) ? kManagerSlotClassNames[slot] : nullptr;
}

void InitializeManagerTypeTable()
{
    // Emptying every type first means no record from an earlier call is visible while the lookups
    // run.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        s_ManagerContext.types[slot] = nullptr;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        s_ManagerContext.types[slot] = FindTypeByName(kManagerSlotClassNames[slot], false);
}

GameManager* GetManagerByIndex(int slot)
{
    return IsValidSlot(slot) ? s_ManagerContext.managers[slot] : nullptr;
}

GameManager* GetManagerByIndexOrNull(int slot)
{
    return GetManagerByIndex(slot);
}

bool ManagerExists(int slot)
{
    return GetManagerByIndex(slot) != nullptr;
}

void SetManagerByIndex(int slot, GameManager* manager)
{
    // Stores the pointer only: a manager already in the slot is replaced without being deleted,
    // and null empties the slot.
    if (IsValidSlot(slot))
        s_ManagerContext.managers[slot] = manager;
}

ManagerContext& GetManagerTable()
{
    return s_ManagerContext;
}
