// The engine stages: the graphics stage's idempotence and the phases of the object clean-up.
#include "Runtime/Player/EngineInitialization.h"

#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EngineInitialization, SecondGraphicsInitializationReturnsTrueWithoutPrintingTheVersionAgain)
{
    // Another test in this process may have registered the classes already. A valid type index
    // tells so, and the registration is skipped.
    if (!kTypeRecordPlayerSettings.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    LogTestCapture capture;
    // The stage creates the device: the null one, as a player without graphics does.
    GetGfxDeviceRequests().forcedRenderer = 4;
    EXPECT_TRUE(InitializeEngineGraphics(true));
    // A copy of the text printed so far. The comparison at the end proves that the second call
    // added nothing to it.
    const std::string first = capture.AllPrinted();
    EXPECT_TRUE(InitializeEngineGraphics(true));
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_NE(nullptr, GetGfxDevice());
    // The graphics stage makes the frame-timing singleton.
    EXPECT_NE(nullptr, GetFrameTimingManager());
    // Position 0 means that the version line comes before anything else the stage prints.
    EXPECT_EQ(0u, first.find("Initialize engine version: 2017.4.2f2 (000000000000)\n"));
    EXPECT_NE(std::string::npos, first.find("Forcing GfxDevice: Null\n"));
    EXPECT_EQ(first, capture.AllPrinted());
    // Engine event list 37 empties the global intermediate renderers.
    EXPECT_TRUE(GetEngineEventCallbacks().neverRaised37.IsRegistered(PlayerLoopClearIntermediateRenderers));
    // CleanupEngine is not run here, so the device, its requests and the job system are taken down
    // one by one. The workers stop before the job system they belong to is destroyed.
    DestroyGfxDevice();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    ResetGfxDeviceRequests();
    StopJobSystemWorkers();
    DestroyJobSystem();
}

namespace
{
// What the three clean-up hooks saw, checked once CleanupAllObjects has returned. Each bool starts
// at the opposite of its expected value, so a hook that never ran fails the test.
struct CleanupObservation
{
    std::vector<std::string> phases;
    int32_t gameObjectID = 0;
    bool gameObjectAliveAtFirst = false;
    bool gameObjectAliveAtSecond = true;
    bool managerAliveAtSecond = false;
    bool managerSlotClearedAtThird = false;
    bool playerSettingsGoneAtThird = false;
    int32_t managerID = 0;
    int32_t playerSettingsID = 0;
};

// The hooks take no arguments and reach the test's local observation through this pointer. They do
// not check it for null, so they may be registered only while it is set.
CleanupObservation* s_Observation = nullptr;

// Runs before the root game objects are destroyed, so the child must still be found.
void ObserveFirst()
{
    s_Observation->phases.push_back("18");
    s_Observation->gameObjectAliveAtFirst = FindObjectByInstanceID(s_Observation->gameObjectID) != nullptr;
}

// Runs between the two sweeps of everything that is not a global manager, with the object lock
// held by CleanupAllObjects. The scene objects are gone by now, while the managers still sit in
// their slots.
void ObserveSecond()
{
    s_Observation->phases.push_back("19");
    s_Observation->gameObjectAliveAtSecond = FindObjectByInstanceID(s_Observation->gameObjectID) != nullptr;
    s_Observation->managerAliveAtSecond = FindObjectByInstanceID(s_Observation->managerID) != nullptr;
}

// Runs last, after the manager slots were emptied and the final sweep deleted whatever was left,
// and after the object lock was released.
void ObserveThird()
{
    s_Observation->phases.push_back("20");
    s_Observation->managerSlotClearedAtThird = GetManagerByIndexOrNull(kManagerTimeManager) == nullptr;
    s_Observation->playerSettingsGoneAtThird = FindObjectByInstanceID(s_Observation->playerSettingsID) == nullptr;
}

// Makes a manager and puts it into the slot. Returns its instance id, or 0 with the slot unchanged
// if no object was produced. The type must derive from GameManager for the cast to hold. The
// caller does not delete the manager: CleanupAllObjects does.
int32_t InstallManager(int slot, TypeRecord& type)
{
    Object* object = ProduceObject(&kTypeRecordGameManager, &type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    object->Reset();
    SetManagerByIndex(slot, static_cast<GameManager*>(object));
    return object->GetInstanceID();
}
}

TEST(EngineInitialization, CleanupAllObjectsDeletesSceneObjectsBeforeManagersAndRunsItsListsInOrder)
{
    SceneObjects objects;
    if (!kTypeRecordTimeManager.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    CleanupObservation observation;
    s_Observation = &observation;
    GameObject* root = objects.MakeGameObject("root");
    GameObject* child = objects.MakeGameObject("child", root);
    // The child is watched instead of the root because the pass over the roots skips objects with
    // a parent. It has to go with its parent or in the sweep that follows.
    observation.gameObjectID = child->GetInstanceID();
    // Gathered now, since the transforms cannot be asked for once the clean-up has deleted their
    // game objects.
    Object* const made[4] = { root, child, root->GetTransform(), child->GetTransform() };
    observation.managerID = InstallManager(kManagerTimeManager, kTypeRecordTimeManager);
    observation.playerSettingsID = InstallManager(kManagerPlayerSettings, kTypeRecordPlayerSettings);
    ASSERT_NE(0, observation.managerID);
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.engineCleanupFirst.Register(ObserveFirst);
    events.engineCleanupSecond.Register(ObserveSecond);
    events.engineCleanupThird.Register(ObserveThird);

    CleanupAllObjects();

    // The lists are global. A hook left in them would run in the next test's clean-up, when
    // s_Observation is null.
    events.engineCleanupFirst.Unregister(ObserveFirst);
    events.engineCleanupSecond.Unregister(ObserveSecond);
    events.engineCleanupThird.Unregister(ObserveThird);
    // Every object the test made is gone: none may be deleted again.
    dynamic_array<int32_t> remaining(kMemTempAlloc);
    CollectInstanceIDsOfType(&kTypeRecordObject, remaining);
    EXPECT_EQ(0u, remaining.size());
    for (Object* object : made)
        objects.Disown(object);
    // CleanupAllObjects empties slots 27 down to 1 only, so the test clears this one itself and no
    // pointer to the deleted settings stays in the table.
    SetManagerByIndex(kManagerPlayerSettings, nullptr);
    s_Observation = nullptr;

    // Comparing the whole sequence also catches a list that was raised twice, which separate flags
    // would not show.
    EXPECT_EQ((std::vector<std::string>{ "18", "19", "20" }), observation.phases);
    EXPECT_TRUE(observation.gameObjectAliveAtFirst);
    EXPECT_FALSE(observation.gameObjectAliveAtSecond);
    EXPECT_TRUE(observation.managerAliveAtSecond);
    EXPECT_TRUE(observation.managerSlotClearedAtThird);
    EXPECT_TRUE(observation.playerSettingsGoneAtThird);
}

namespace
{
// Ids and not pointers, because the textures are already deleted when the hook looks for them.
int32_t s_PooledIDs[2] = {0, 0};
bool s_PooledGoneAtFirst = false;

// The pool is emptied before the first list is raised, so here both ids must be unknown and both
// counts zero. The manager itself still exists, which GetTempBufferManager relies on.
void ObservePooledAtFirst()
{
    s_PooledGoneAtFirst = FindObjectByInstanceID(s_PooledIDs[0]) == nullptr && FindObjectByInstanceID(s_PooledIDs[1]) == nullptr &&
        GetTempBufferManager().GetFreeCount() == 0 && GetTempBufferManager().GetInUseCount() == 0;
}
}

TEST(EngineInitialization, CleanupAllObjectsDestroysPooledTemporaryTexturesFirst)
{
    CreateTempBufferManager();
    TempBufferManager& pool = GetTempBufferManager();
    Object* inUse = pool.GetTempBuffer(8, 8, 0, 0, 0, 1, 1, 0, 1, 0);
    Object* free = pool.GetTempBuffer(8, 8, 0, 0, 0, 1, 1, 0, 1, 0);
    ASSERT_TRUE(inUse != nullptr && free != nullptr);
    s_PooledIDs[0] = inUse->GetInstanceID();
    s_PooledIDs[1] = free->GetInstanceID();
    // The first texture is still held, so the pool now has one in use and one free, and the
    // clean-up has to destroy both kinds.
    pool.ReleaseTempBuffer(free);
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.engineCleanupFirst.Register(ObservePooledAtFirst);
    CleanupAllObjects();
    events.engineCleanupFirst.Unregister(ObservePooledAtFirst);
    EXPECT_TRUE(s_PooledGoneAtFirst);
    // CleanupAllObjects only empties the pool. The manager outlives it and is destroyed here, as
    // CleanupEngine does at quit.
    DestroyTempBufferManager();
    EXPECT_EQ(nullptr, GetTempBufferManagerPtr());
}
