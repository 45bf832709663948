// Scene teardown: destroying the earlier scenes' game objects (roots first), unloading the scenes,
// and the housekeeping after a level was loaded.
#include "Runtime/Assets/SceneTeardown.h"

#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/LogOnce.h"

#include <atomic>

namespace
{
    // Destroys the game objects of the earlier scenes and runs the housekeeping after a level
    // load. The teardown first gathers instance ids, then destroys by id in two passes, looking
    // each id up again because destroying one object can take others with it. UnloadGameScene and
    // DestroyWorldObjects share these steps but differ in whether the scenes go before or after
    // the objects event. Graphics and quality work is reached through the table in s_Hooks, stored
    // with release and loaded with acquire, so a thread that sees the pointer also sees what was
    // written to the table before it was set.
    std::atomic<const AfterLevelLoadedProvider*> s_Hooks{nullptr};

    // The live object of an id, without loading.
    Object* FindLiveObject(int32_t instanceID)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        if (map == nullptr || instanceID == 0)
            return nullptr;
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        return slot != nullptr ? slot->value : nullptr;
    }

    void CallHook(void (*hook)())
    {
        if (hook != nullptr)
            hook();
    }

    void DestroyRootsThenRest(const dynamic_array<int32_t>& instanceIDs)
    {
        // This pass takes only game objects whose Transform has no parent, so each hierarchy is
        // destroyed from its top. A listed child under a persistent parent is passed over here and
        // left to the second loop.
        for (int32_t instanceID : instanceIDs)
        {
            Object* object = FindLiveObject(instanceID);
            if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordGameObject))
                continue;
            Transform* transform = static_cast<GameObject*>(object)->GetTransform();
            if (transform != nullptr && transform->GetParent() == nullptr)
                DestroyObjectHighLevel(object);
        }
        for (int32_t instanceID : instanceIDs)
        {
            if (Object* object = FindLiveObject(instanceID))
                DestroyObjectHighLevel(object);
        }
    }
}

void SetAfterLevelLoadedProvider(const AfterLevelLoadedProvider* hooks)
{
    s_Hooks.store(hooks, std::memory_order_release);
}

void CollectNonPersistentGameObjects(dynamic_array<int32_t>& instanceIDs)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordGameObject, gameObjects);
    for (Object* object : gameObjects)
    {
        // Only bit 4 protects: flags 5 (4 | 1) keep the object, flags 1 do not.
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagKeepThroughSceneLoad) == 0)
            instanceIDs.push_back(object->GetInstanceID());
    }
}

void DestroyGameObjects(const dynamic_array<int32_t>& instanceIDs)
{
    DestroyRootsThenRest(instanceIDs);
    GetEngineEventCallbacks().didUnloadSceneObjects.Invoke();
}

void DestroyWorldObjects()
{
    dynamic_array<int32_t> instanceIDs(kMemDynamicArray);
    CollectNonPersistentGameObjects(instanceIDs);
    DestroyGameObjects(instanceIDs);
    if (SceneManager* manager = GetSceneManager())
        manager->UnloadAllScenes();
}

void UnloadGameScene()
{
    const AfterLevelLoadedProvider* hooks = s_Hooks.load(std::memory_order_acquire);
    // Runs before the clock is read, so waiting for the graphics jobs does not count towards the
    // printed time.
    if (hooks != nullptr)
        CallHook(hooks->finishAsyncGraphicsJobs);
    const int64_t start = GetPreloadTimeMicroseconds();

    dynamic_array<int32_t> instanceIDs(kMemDynamicArray);
    CollectNonPersistentGameObjects(instanceIDs);
    // Calls the helper, not DestroyGameObjects, which would fire didUnloadSceneObjects while the
    // scenes still exist.
    DestroyRootsThenRest(instanceIDs);
    if (SceneManager* manager = GetSceneManager())
        manager->UnloadAllScenes();
    GetEngineEventCallbacks().didUnloadSceneObjects.Invoke();
    OnLevelLoadFinished();

    const int64_t elapsed = GetPreloadTimeMicroseconds() - start;
    // Microseconds go through nanoseconds and seconds to milliseconds: 2500 becomes 2500000 ns,
    // then 0.0025 s, then 2.5 ms.
    const double milliseconds = double(PreloadMicrosecondsToNanoseconds(elapsed)) * 1e-9 * 1000.0;
    PrintConsole("UnloadTime: %f ms\n", milliseconds);
}

void AfterLevelLoaded()
{
    // Loaded once, so all hook calls below use the same table even if another is set meanwhile.
    const AfterLevelLoadedProvider* hooks = s_Hooks.load(std::memory_order_acquire);
    GetEngineEventCallbacks().finishingSceneLoad.Invoke();
    if (hooks != nullptr)
    {
        CallHook(hooks->collectTemporaryRenderTextures);
        CallHook(hooks->invalidateGraphicsState);
    }
    // Lets a message that was already reported once appear again in the new level.
    ClearLogOnceHistory();
    CollectManagedGarbage(GetGCMaxGeneration());
    if (hooks != nullptr)
        CallHook(hooks->updateSceneBeforeRendering);
    if (GameManager* physics = GetManagerByIndexOrNull(kManagerPhysicsManager))
        CallOnLoaded(*physics, kDefaultAwake);
    GameManager* delayed = GetManagerByIndexOrNull(kManagerDelayedCallManager);
    // The slot holds a plain GameManager pointer, so the type is checked before the cast. Only
    // calls queued for kAfterLoadingCompleted run here; others keep waiting.
    if (delayed != nullptr && delayed->IsDerivedFrom(DelayedCallManager::GetTypeRecord()))
        static_cast<DelayedCallManager*>(delayed)->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (hooks != nullptr)
        CallHook(hooks->applyQualitySettings);
}

void OnLevelLoadStarted(Scene*)
{
}

void OnLevelLoadFinished()
{
}

bool ExecutionOrderLess(int32_t instanceIDA, int32_t instanceIDB)
{
    return CompareExecutionOrder(instanceIDA, instanceIDB);
}
