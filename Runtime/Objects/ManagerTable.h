// The fixed table of the 28 global and per-scene managers, with the class each slot holds.
#pragma once

#include <cstdint>

class GameManager;
struct TypeRecord;

enum ManagerSlot : int32_t
{
    kManagerPlayerSettings = 0,
    kManagerInputManager = 1,
    kManagerTagManager = 2,
    kManagerAudioManager = 3,
    kManagerScriptMapper = 4,
    kManagerMonoManager = 5,
    kManagerGraphicsSettings = 6,
    kManagerTimeManager = 7,
    kManagerDelayedCallManager = 8,
    kManagerPhysicsManager = 9,
    kManagerBuildSettings = 10,
    kManagerQualitySettings = 11,
    kManagerResourceManager = 12,
    kManagerNetworkManager = 13,
    kManagerMasterServerInterface = 14,
    kManagerNavMeshProjectSettings = 15,
    kManagerPhysics2DSettings = 16,
    kManagerClusterInputManager = 17,
    kManagerRuntimeInitializeOnLoadManager = 18,
    kManagerCloudWebServicesManager = 19,
    kManagerAnalyticsManager = 20,
    kManagerConnectSettings = 21,
    kManagerCrashReportManager = 22,
    kManagerPerformanceReportingManager = 23,
    // Managers of the active scene.
    kManagerOcclusionCullingSettings = 24,
    kManagerRenderSettings = 25,
    kManagerLightmapSettings = 26,
    kManagerNavMeshSettings = 27,
};

struct ManagerContext
{
    static constexpr int kManagerCount = 28;
    static constexpr int kGlobalManagerCount = 24;

    GameManager* managers[kManagerCount];
    const TypeRecord* types[kManagerCount];
};

// The class name of a slot; null outside 0..27.
const char* GetManagerSlotClassName(int slot);
void InitializeManagerTypeTable();
// Slots outside 0..27 read as empty and are not written.
GameManager* GetManagerByIndex(int slot);
GameManager* GetManagerByIndexOrNull(int slot);
bool ManagerExists(int slot);
void SetManagerByIndex(int slot, GameManager* manager);
ManagerContext& GetManagerTable();
