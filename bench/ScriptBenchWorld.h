// The script component's world the benchmarks of scripts share (script manager, behaviour
// managers, delayed calls, game objects with script components on the real runtime), and the
// timer of their compared passes.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <chrono>
#include <memory>
#include <vector>

// The script component's world: script manager, behaviour managers, delayed calls, game objects.
class ScriptWorld
{
public:
    // The runtime is kept by reference, so it must outlive the world. The script manager's class
    // table is filled before the type tables are rebuilt, and the clocks are set last.
    explicit ScriptWorld(MonoTestRuntime& runtime) : m_Runtime(runtime)
    {
        InstallScriptingRuntimeProvider();
        InstallFixtureImageTable(runtime.GetCoreModuleImage());
        m_Manager = new MonoManager(kMemManager);
        FillCommonManagedClasses(m_Manager->GetCommonManagedClassTable());
        m_Manager->RebuildTypeTables();
        BuildCoreScriptingClasses();
        RegisterCoroutineInternalCalls();
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        // Made by hand and owned by the world: it gets an instance ID, then its place in the
        // manager table, which the destructor empties again after deleting it.
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        m_Objects.reset(new SceneObjects());
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        // All three clocks start equal at 1.0 in frame 1, so the first NextFrame gives 1.02 in
        // frame 2.
        clocks.fixedTime = clocks.frameTime = clocks.currentTime = 1.0;
        clocks.frameCount = 1;
    }
    // Scripts go first, while their game objects still exist to be asked for the component's
    // index; the game objects, the delayed calls and the script manager follow.
    ~ScriptWorld()
    {
        for (MonoBehaviour* behaviour : m_Scripts)
        {
            GameObject* gameObject = behaviour->GetGameObjectPtr();
            // Detached before deletion, so the game object, destroyed later, holds no pointer to a
            // deleted component.
            gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(behaviour)));
            DeleteObject(behaviour);
        }
        m_Objects.reset();
        DeleteObject(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        delete m_Manager;
        SetScriptingImageTableProvider(nullptr);
        RemoveScriptingRuntimeProvider();
    }
    // count script components of the class, perGameObject on each new game object; Start runs now.
    bool AddScripts(const char* className, int count, const char* nameSpace = "KavriTest.Lifecycle", int perGameObject = 100)
    {
        MonoClass* klass = m_Runtime.FindClass(m_Runtime.GetFixturesImage(), nameSpace, className);
        if (klass == nullptr)
            return false;
        GameObject* gameObject = nullptr;
        for (int i = 0; i < count; ++i)
        {
            // With count 250 and perGameObject 100, objects are made at i = 0, 100 and 200, the
            // last holding 50 scripts. As i = 0 makes one, gameObject is set before its first use;
            // perGameObject must not be 0.
            if (i % perGameObject == 0)
                gameObject = MakeGameObject();
            // A failure midway keeps the scripts added so far, which the destructor removes, but
            // returns before the pass that runs Start.
            if (AddScript(gameObject, klass) == nullptr)
                return false;
        }
        // Start runs now, not inside the timed passes.
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        return true;
    }
    GameObject* MakeGameObject() { return m_Objects->MakeGameObject("B"); }
    MonoBehaviour* AddScript(GameObject* gameObject, MonoClass* klass)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        if (!behaviour->CreateManagedInstance(true))
        {
            // The behaviour is not yet on the game object nor in m_Scripts, so nothing else would
            // delete it.
            DeleteObject(behaviour);
            return nullptr;
        }
        gameObject->AddComponentInternal(behaviour);
        m_Scripts.push_back(behaviour);
        return behaviour;
    }
    // Steps the frame by hand, with no link to real time: call it before each delayed-call pass
    // that should count as a new frame.
    void NextFrame()
    {
        TimeManagerClocks& clocks = GetTimeManagerClocks();
        ++clocks.frameCount;
        clocks.frameTime += 0.02;
        clocks.currentTime = clocks.fixedTime = clocks.frameTime;
    }
    DelayedCallManager& Delayed() { return *m_Delayed; }
    // This is the live list: AddScript may reallocate it, so add no scripts while iterating.
    const std::vector<MonoBehaviour*>& Scripts() const { return m_Scripts; }

private:
    MonoTestRuntime& m_Runtime;
    MonoManager* m_Manager = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::unique_ptr<SceneObjects> m_Objects;
    std::vector<MonoBehaviour*> m_Scripts;
};

// Runs f once on the calling thread and returns its wall time in seconds, so a pass of 1.5 ms
// gives 0.0015.
template<class F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
