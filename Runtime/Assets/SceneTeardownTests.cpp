// Tests of the scene teardown: which game objects go (roots first), what survives, the order of
// the engine events, the after-load housekeeping and the shutdown's execution-order comparator.
#include "Runtime/Assets/SceneTeardown.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/LogOnce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Checks the teardown against live game objects, the real SceneManager and the engine's event
    // lists. The event callbacks append a word each to s_Events, so a test can compare both which
    // events fired and in what order. Objects that a teardown is going to destroy are first
    // disowned from SceneObjects, their owner in the test, while survivors stay with it. Several
    // tests change process-wide state, such as the execution order table or a manager slot, and
    // put it back before they end.
    std::vector<std::string> s_Events;
    void RecordSceneUnloaded(int32_t) { s_Events.push_back("scene unloaded"); }
    void RecordObjectsDestroyed() { s_Events.push_back("objects destroyed"); }
    void RecordLevelLoaded() { s_Events.push_back("level loaded"); }

    // Registers the three recorders for the length of a test and removes them in the destructor,
    // so a test that leaves early through an ASSERT does not leave callbacks behind. The list is
    // emptied at both ends, which keeps events of one test out of the next.
    class TeardownEvents
    {
    public:
        TeardownEvents()
        {
            s_Events.clear();
            EngineEventCallbacks& events = GetEngineEventCallbacks();
            events.sceneUnloading.Register(RecordSceneUnloaded);
            events.didUnloadSceneObjects.Register(RecordObjectsDestroyed);
            events.finishingSceneLoad.Register(RecordLevelLoaded);
        }
        ~TeardownEvents()
        {
            EngineEventCallbacks& events = GetEngineEventCallbacks();
            events.finishingSceneLoad.Unregister(RecordLevelLoaded);
            events.didUnloadSceneObjects.Unregister(RecordObjectsDestroyed);
            events.sceneUnloading.Unregister(RecordSceneUnloaded);
            s_Events.clear();
        }
    };

    bool IsLive(int32_t instanceID)
    {
        return FindObjectByInstanceID(instanceID) != nullptr;
    }

    // Forgets a destroyed game object and its components in the owner.
    void DisownHierarchy(SceneObjects& objects, GameObject* gameObject)
    {
        // Recurses through the live Transform tree, so it has to be called before the teardown
        // destroys that tree.
        for (Transform* child : gameObject->GetTransform()->GetChildren())
            DisownHierarchy(objects, child->GetGameObjectPtr());
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            objects.Disown(gameObject->GetComponentAtIndex(i));
        objects.Disown(gameObject);
    }
}

TEST(SceneTeardown, CollectSkipsPersistentAndProtectedGameObjects)
{
    SceneObjects objects;
    GameObject* plain = objects.MakeGameObject("Plain");
    GameObject* persistent = objects.MakeGameObject("Persistent");
    GameObject* flagged = objects.MakeGameObject("Flagged");
    Object::SetIsPersistent(persistent, true);
    // The extra bit 1 shows that the flag is tested as a bit: the value 5 is protected although it
    // does not equal 4.
    flagged->SetHideFlags(kHideFlagKeepThroughSceneLoad | 1);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectNonPersistentGameObjects(ids);
    // Looks for single ids and does not compare the whole list, since the collection covers every
    // live game object and not just the three made here.
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), plain->GetInstanceID()));
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), persistent->GetInstanceID()));
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), flagged->GetInstanceID()));
    // Taken back before the SceneObjects owner goes out of scope at the end of the test.
    Object::SetIsPersistent(persistent, false);
}

TEST(SceneTeardown, UnloadGameSceneDestroysTheWorldButKeepsWhatIsPersistentOrProtected)
{
    TeardownEvents events;
    SceneObjects objects;
    SceneManager* manager = GetSceneManager();
    ASSERT_NE(nullptr, manager);
    manager->CreateScene();
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    GameObject* persistent = objects.MakeGameObject("Persistent");
    // Not persistent itself, so it is collected, but it has a parent. The roots pass skips it and
    // the second pass destroys it.
    GameObject* childOfPersistent = objects.MakeGameObject("ChildOfPersistent", persistent);
    GameObject* flagged = objects.MakeGameObject("Flagged");
    Object::SetIsPersistent(persistent, true);
    flagged->SetHideFlags(kHideFlagKeepThroughSceneLoad);
    const int32_t rootID = root->GetInstanceID();
    const int32_t childID = child->GetInstanceID();
    const int32_t childOfPersistentID = childOfPersistent->GetInstanceID();
    // Only the two hierarchies that the teardown will destroy are disowned. Persistent and Flagged
    // survive and remain the owner's to clean up.
    DisownHierarchy(objects, root);
    DisownHierarchy(objects, childOfPersistent);

    LogTestCapture capture;
    UnloadGameScene();
    EXPECT_FALSE(IsLive(rootID));
    EXPECT_FALSE(IsLive(childID));
    EXPECT_FALSE(IsLive(childOfPersistentID));
    EXPECT_TRUE(IsLive(persistent->GetInstanceID()));
    // The destroyed child must also be unlinked from its surviving parent, or the parent would
    // keep a pointer to a dead Transform.
    EXPECT_TRUE(persistent->GetTransform()->GetChildren().empty());
    EXPECT_TRUE(IsLive(flagged->GetInstanceID()));
    EXPECT_EQ(0u, manager->GetSceneCount());
    EXPECT_EQ(nullptr, manager->GetActiveScene());
    // The scenes go before the destroyed-objects event here.
    const std::vector<std::string> expected = {"scene unloaded", "objects destroyed"};
    EXPECT_EQ(expected, s_Events);
    const std::string printed = capture.AllPrinted();
    // A find result of 0 means the printed text starts with the prefix, so nothing was printed
    // before it.
    EXPECT_EQ(0u, printed.find("UnloadTime: ")) << printed;
    EXPECT_NE(std::string::npos, printed.find(" ms\n"));
    Object::SetIsPersistent(persistent, false);
}

TEST(SceneTeardown, DestroyWorldObjectsFiresTheObjectsEventBeforeUnloadingScenes)
{
    TeardownEvents events;
    SceneObjects objects;
    SceneManager* manager = GetSceneManager();
    manager->CreateScene();
    GameObject* gone = objects.MakeGameObject("Gone");
    const int32_t goneID = gone->GetInstanceID();
    DisownHierarchy(objects, gone);
    DestroyWorldObjects();
    EXPECT_FALSE(IsLive(goneID));
    // The reverse of the order that UnloadGameScene gives: here the objects event fires while the
    // scene still exists.
    const std::vector<std::string> expected = {"objects destroyed", "scene unloaded"};
    EXPECT_EQ(expected, s_Events);
    EXPECT_EQ(0u, manager->GetSceneCount());
}

TEST(SceneTeardown, UnloadGameSceneWithNothingToDestroyStillUnloadsAndReports)
{
    TeardownEvents events;
    LogTestCapture capture;
    UnloadGameScene();
    // No scene was created, so no scene event is expected, yet the objects event and the time
    // report still come.
    EXPECT_EQ(std::vector<std::string>{"objects destroyed"}, s_Events);
    EXPECT_EQ(0u, capture.AllPrinted().find("UnloadTime: "));
}

TEST(SceneTeardown, AfterLevelLoadedFiresLevelLoadedAndForgetsReportedOnceMessages)
{
    TeardownEvents events;
    LogTestCapture capture;
    const EngineString message("Reported once per level");
    LogOnce(message, kLogModeWarning, 0);
    LogOnce(message, kLogModeWarning, 0);
    // The baseline after two equal reports. Only growth from here is compared: the third report
    // adds one entry because AfterLevelLoaded cleared the history in between.
    const size_t afterTwo = capture.listened.size();
    AfterLevelLoaded();
    LogOnce(message, kLogModeWarning, 0);
    EXPECT_EQ(afterTwo + 1, capture.listened.size());
    EXPECT_EQ(std::vector<std::string>{"level loaded"}, s_Events);
}

TEST(SceneTeardown, ExecutionOrderLessComparesScriptExecutionOrders)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Ordered");
    Transform* transform = gameObject->GetTransform();
    CreateExecutionOrderTable();
    ExecutionOrderTable& table = *GetExecutionOrderTable();
    // Transform gets order -5 while GameObject has no entry and is expected to compare higher.
    // Once the entry is removed the two no longer differ, so neither is less.
    table.SetEntry(&kTypeRecordTransform, kNoOwnAwakeGroup, -5);
    EXPECT_TRUE(ExecutionOrderLess(transform->GetInstanceID(), gameObject->GetInstanceID()));
    EXPECT_FALSE(ExecutionOrderLess(gameObject->GetInstanceID(), transform->GetInstanceID()));
    EXPECT_FALSE(ExecutionOrderLess(gameObject->GetInstanceID(), gameObject->GetInstanceID()));
    table.RemoveEntry(&kTypeRecordTransform);
    EXPECT_FALSE(ExecutionOrderLess(transform->GetInstanceID(), gameObject->GetInstanceID()));
    DestroyExecutionOrderTable();
}

namespace
{
    std::vector<std::string> s_DelayedCalls;
    int32_t RecordDelayedCall(Object*, void* userData)
    {
        s_DelayedCalls.push_back(static_cast<const char*>(userData));
        return 1;
    }
}

TEST(SceneTeardown, AfterLevelLoadedRunsOnlyTheDelayedCallsWaitingForTheLoad)
{
    SceneObjects objects;
    GameObject* target = objects.MakeGameObject("Target");
    // Remembered so that the slot can be given back at the end; the test puts its own manager
    // there meanwhile.
    GameManager* previous = GetManagerByIndexOrNull(kManagerDelayedCallManager);
    DelayedCallManager* delayed = KAVRI_NEW(DelayedCallManager, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(delayed);
    SetManagerByIndex(kManagerDelayedCallManager, delayed);
    s_DelayedCalls.clear();
    // Static arrays, because the manager keeps only the pointer until the call runs. The recorder
    // only reads the text, which makes the const_cast below harmless.
    static const char kAfterLoad[] = "after load";
    static const char kEndOfFrame[] = "end of frame";
    delayed->CallDelayed(RecordDelayedCall, target->GetInstanceID(), 0.0f, const_cast<char*>(kAfterLoad), 0.0f, nullptr, DelayedCallManager::kAfterLoadingCompleted);
    // Both calls have the same target and a delay of 0, so only the mode decides which one
    // AfterLevelLoaded runs.
    delayed->CallDelayed(RecordDelayedCall, target->GetInstanceID(), 0.0f, const_cast<char*>(kEndOfFrame), 0.0f, nullptr, DelayedCallManager::kEndOfFrame);
    AfterLevelLoaded();
    EXPECT_EQ(std::vector<std::string>{"after load"}, s_DelayedCalls);
    // The end-of-frame call is still queued; it is cleared before the manager is deleted.
    EXPECT_EQ(1, delayed->GetCallCount());
    delayed->ClearAll();
    DeleteObject(delayed);
    SetManagerByIndex(kManagerDelayedCallManager, previous);
}
