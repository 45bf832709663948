// The script component's lifecycle against the real latest runtime: the fixtures' scripts
// (KavriTest.Lifecycle) log every callback, and the tests compare whole sequences through
// attachment, the delayed Start call, the per-frame managers, disabling, deactivation and
// destruction, including scripts that destroy their own component inside a callback.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
MonoClass* LifecycleClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Lifecycle", name);
}

// KavriTest.Lifecycle.NativeTest::DestroyImmediate(Object)
void DestroyImmediateCall(MonoObject* target)
{
    DestroyObjectImmediate(GetNativeObjectOfWrapper(target), false);
}

typedef std::vector<std::string> Lines;

class ScriptComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        InstallScriptingRuntimeProvider();
        InstallFixtureImageTable(MonoTestRuntime::Get().GetCoreModuleImage());
        m_Manager = new MonoManager(kMemManager);
        FillCommonManagedClasses(m_Manager->GetCommonManagedClassTable());
        m_Manager->RebuildTypeTables();
        {
            LogTestCapture quiet;
            BuildCoreScriptingClasses();
        }
        g_MonoFunctions.mono_add_internal_call("KavriTest.Lifecycle.NativeTest::DestroyImmediate",
            reinterpret_cast<const void*>(&DestroyImmediateCall));
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        // Behaviours the tests did not destroy themselves.
        for (int32_t id : m_BehaviourIDs)
            if (Object* object = FindObjectByInstanceID(id))
            {
                if (GameObject* gameObject = static_cast<MonoBehaviour*>(object)->GetGameObjectPtr())
                    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(static_cast<Component*>(object))));
                DeleteObject(object);
            }
        m_Objects.reset();
        if (m_Delayed != nullptr)
            DeleteObject(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        delete m_Manager;
        SetScriptingImageTableProvider(nullptr);
        RemoveScriptingRuntimeProvider();
    }

    // A behaviour of the class, bound to a new instance, not yet attached.
    MonoBehaviour* MakeScript(const char* className, int32_t executionOrder = 0)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, behaviour);
        MonoClass* klass = LifecycleClass(className);
        EXPECT_NE(nullptr, klass) << className;
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, executionOrder));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        return behaviour;
    }
    MonoBehaviour* AttachScript(GameObject* gameObject, const char* className, int32_t executionOrder = 0)
    {
        MonoBehaviour* behaviour = MakeScript(className, executionOrder);
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }
    GameObject* MakeGameObject(bool active = true, GameObject* parent = nullptr)
    {
        return Objects().MakeGameObject("G", parent, active);
    }
    SceneObjects& Objects()
    {
        if (!m_Objects)
            m_Objects.reset(new SceneObjects());
        return *m_Objects;
    }
    // What the scripts logged since the last call.
    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }
    void RunStartPass() { m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate); }
    void RunFrame()
    {
        GetUpdateBehaviourManager()->Update();
        GetLateUpdateBehaviourManager()->Update();
    }
    bool Alive(int32_t id) const { return FindObjectByInstanceID(id) != nullptr; }

    MonoManager* m_Manager = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::unique_ptr<SceneObjects> m_Objects;
    std::vector<int32_t> m_BehaviourIDs;
};
}

TEST_F(ScriptComponent, FullLifecycleRunsEachCallbackInOrder)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Everything");
    EXPECT_EQ((Lines{"__internalAwake", "Awake", "OnEnable"}), Take());
    EXPECT_TRUE(behaviour->IsAwakeCalled());
    EXPECT_FALSE(behaviour->IsStartCalled());

    RunStartPass();
    EXPECT_EQ((Lines{"Main", "Start"}), Take());
    RunFrame();
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Update", "LateUpdate", "FixedUpdate"}), Take());

    behaviour->SetEnabled(false);
    EXPECT_EQ((Lines{"OnDisable"}), Take());
    RunFrame();
    EXPECT_EQ(Lines{}, Take());
    behaviour->SetEnabled(true);
    EXPECT_EQ((Lines{"OnEnable"}), Take());
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Update", "LateUpdate"}), Take()) << "Awake and Start run once";

    const int32_t id = behaviour->GetInstanceID();
    DestroyObjectImmediate(behaviour, false);
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    EXPECT_FALSE(Alive(id));
}

TEST_F(ScriptComponent, PerFrameCallBeforeTheDelayedPassRunsStartFirstAndOnlyOnce)
{
    GameObject* gameObject = MakeGameObject();
    AttachScript(gameObject, "Everything");
    Take();
    GetUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Main", "Start", "Update"}), Take());
    RunStartPass();
    GetUpdateBehaviourManager()->Update();
    EXPECT_EQ((Lines{"Update"}), Take());
}

TEST_F(ScriptComponent, EnabledAndDisabledBeforeThePassNeverStarts)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    behaviour->SetEnabled(false);
    EXPECT_EQ((Lines{"Awake", "OnEnable", "OnDisable"}), Take());
    RunStartPass();
    EXPECT_EQ(Lines{}, Take());
    behaviour->SetEnabled(true);
    RunStartPass();
    EXPECT_EQ((Lines{"OnEnable", "Start"}), Take());
}

// The edge cases of attachment and destruction: what each script logs from attaching it (after
// the given preparation) through one delayed pass and one frame, and whether it survives.
TEST_F(ScriptComponent, EdgeCaseSequences)
{
    struct Case
    {
        const char* name;
        const char* className;
        bool activeParent;
        bool disabledAtLoad;
        Lines expected;
        bool survives;
    } cases[] = {
        {"inactive parent", "Plain", false, false, {}, true},
        {"disabled at load", "Plain", true, true, {"Awake"}, true},
        // The Awake flag is set first, so the destruction inside Awake still disables and destroys.
        {"destroy inside Awake", "DestroyInAwake", true, false, {"Awake", "OnDisable", "OnDestroy", "Awake end"}, false},
        {"destroy inside OnEnable", "DestroyInOnEnable", true, false, {"Awake", "OnEnable", "OnDisable", "OnDestroy"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* parent = MakeGameObject(c.activeParent);
        GameObject* child = MakeGameObject(true, parent);
        MonoBehaviour* behaviour = MakeScript(c.className);
        if (c.disabledAtLoad)
            behaviour->SetEnabled(false);
        const int32_t id = behaviour->GetInstanceID();
        child->AddComponentInternal(behaviour);
        if (Alive(id))
        {
            RunStartPass();
            RunFrame();
        }
        EXPECT_EQ(c.expected, Take());
        EXPECT_EQ(c.survives, Alive(id));
    }
}

TEST_F(ScriptComponent, InactiveParentDefersTheWholeStartUntilActivation)
{
    GameObject* parent = MakeGameObject(false);
    GameObject* child = MakeGameObject(true, parent);
    AttachScript(child, "Plain");
    EXPECT_EQ(Lines{}, Take());
    parent->SetActive(true);
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Awake", "OnEnable", "Start", "Update"}), Take());
    parent->SetActive(false);
    EXPECT_EQ((Lines{"OnDisable"}), Take());
}

TEST_F(ScriptComponent, DisabledAtLoadGetsOnEnableAndStartWhenEnabledLater)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = MakeScript("Plain");
    behaviour->SetEnabled(false);
    gameObject->AddComponentInternal(behaviour);
    EXPECT_EQ((Lines{"Awake"}), Take());
    behaviour->SetEnabled(true);
    RunStartPass();
    EXPECT_EQ((Lines{"OnEnable", "Start"}), Take());
}

TEST_F(ScriptComponent, DestroyInsideOnDisableStopsTheRestOfTheSequence)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "DestroyInOnDisable");
    Take();
    const int32_t id = behaviour->GetInstanceID();
    LogTestCapture capture;
    behaviour->SetEnabled(false);
    // The destruction inside OnDisable runs OnDestroy; the outer sequence's OnDisableINTERNAL never runs.
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    EXPECT_FALSE(Alive(id));
}

TEST_F(ScriptComponent, ExceptionInAwakeDisablesTheBehaviour)
{
    GameObject* gameObject = MakeGameObject();
    LogTestCapture capture;
    MonoBehaviour* behaviour = AttachScript(gameObject, "ThrowInAwake");
    EXPECT_EQ((Lines{"Awake", "OnDisable"}), Take());
    EXPECT_FALSE(behaviour->GetEnabled());
    RunFrame();
    EXPECT_EQ(Lines{}, Take());
    int exceptions = 0;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("awake failed") != std::string::npos)
            ++exceptions;
    EXPECT_EQ(1, exceptions);
}

TEST_F(ScriptComponent, UpdateFollowsExecutionOrderThenAttachment)
{
    struct Case
    {
        const char* name;
        int32_t firstOrder;
        int32_t secondOrder;
        Lines expected;
    } cases[] = {
        {"ascending", -5, 5, {"First", "Second"}},
        {"descending", 5, -5, {"Second", "First"}},
        {"tie keeps attachment order", 0, 0, {"First", "Second"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = MakeGameObject();
        MonoBehaviour* first = AttachScript(gameObject, "FirstInOrder", c.firstOrder);
        MonoBehaviour* second = AttachScript(gameObject, "SecondInOrder", c.secondOrder);
        Take();
        GetUpdateBehaviourManager()->Update();
        EXPECT_EQ(c.expected, Take());
        DestroyObjectImmediate(first, false);
        DestroyObjectImmediate(second, false);
        Take();
    }
}

TEST_F(ScriptComponent, ScriptObjectLifecycleComesFromLoadingAndDestruction)
{
    MonoBehaviour* script = MakeScript("ScriptObject");
    ASSERT_TRUE(script->IsScriptableObjectScript());
    script->OnLoaded();
    EXPECT_EQ((Lines{"Awake", "OnEnable"}), Take());
    EXPECT_TRUE(script->CallScriptableObjectDisable());
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL"}), Take());
    script->OnWillDestroy();
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL", "OnDestroy"}), Take());
    {
        LogTestCapture capture;
        script->OnWillDestroy();
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos,
            capture.listened[0].text.find("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    }
    EXPECT_EQ(Lines{}, Take());
}

TEST_F(ScriptComponent, OnDestroyNeedsAwake)
{
    GameObject* gameObject = MakeGameObject(false);
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    DestroyObjectImmediate(behaviour, false);
    EXPECT_EQ(Lines{}, Take());
}

TEST_F(ScriptComponent, ComponentRulesBindTheAddedComponentToItsClass)
{
    InstallScriptingRuntimeSeams();
    GameObject* gameObject = MakeGameObject();
    EngineString error;
    Component* component = AddComponent(*gameObject, &kTypeRecordMonoBehaviour,
        reinterpret_cast<ScriptingClass*>(LifecycleClass("Plain")), &error);
    ASSERT_NE(nullptr, component) << error.c_str();
    m_BehaviourIDs.push_back(component->GetInstanceID());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    EXPECT_EQ(LifecycleClass("Plain"), behaviour->GetManagedClass());
    EXPECT_EQ(reinterpret_cast<ScriptingClass*>(LifecycleClass("Plain")), GetComponentScriptClass(component));
    EXPECT_EQ(std::string("KavriTest.Lifecycle.Plain"), behaviour->GetScriptFullClassName().c_str());
    EXPECT_EQ(behaviour, GetNativeObjectOfWrapper(behaviour->GetInstance()));
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Awake", "OnEnable", "Start", "Update"}), Take());
    EXPECT_FALSE(IsScriptComponentBeingDestroyed(component));
    DestroyObjectImmediate(component, false);
    EXPECT_EQ((Lines{"OnDisable", "OnDestroy"}), Take());
    RemoveScriptingRuntimeSeams();
}

TEST_F(ScriptComponent, RebindingToTheSameClassLeavesAndRejoinsTheManagers)
{
    GameObject* gameObject = MakeGameObject();
    MonoBehaviour* behaviour = AttachScript(gameObject, "Plain");
    MonoObject* first = behaviour->GetInstance();
    Take();
    behaviour->BindToClass(LifecycleClass("Everything"), nullptr);
    // Awake runs once per behaviour, so the new instance gets only OnEnable.
    EXPECT_EQ((Lines{"OnDisable", "OnEnable"}), Take());
    EXPECT_EQ(nullptr, GetNativeObjectOfWrapper(first)) << "the old instance no longer sees the behaviour";
    RunStartPass();
    RunFrame();
    EXPECT_EQ((Lines{"Main", "Start", "Update", "LateUpdate"}), Take());
}

TEST_F(ScriptComponent, MissingScriptWarnsWithTheGameObjectName)
{
    struct Case
    {
        bool withGameObject;
        const char* expected;
    } cases[] = {
        {true, "The referenced script on this Behaviour (Game Object 'G') is missing!"},
        {false, "The referenced script on this Behaviour (Game Object '<null>') is missing!"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_BehaviourIDs.push_back(behaviour->GetInstanceID());
        if (c.withGameObject)
            MakeGameObject()->AddComponentInternal(behaviour);
        LogTestCapture capture;
        behaviour->SetScriptClass(nullptr, nullptr);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(std::string::npos, capture.listened[0].text.find(c.expected)) << capture.listened[0].text;
        EXPECT_EQ(behaviour->GetInstanceID(), capture.listened[0].instanceID);
    }
}

TEST_F(ScriptComponent, ShutdownDisablesOnlyScriptObjectsOutsideTheManagers)
{
    MonoBehaviour::InitializeClass();
    MonoBehaviour* scriptObject = MakeScript("ScriptObject");
    scriptObject->OnLoaded();
    GameObject* gameObject = MakeGameObject();
    AttachScript(gameObject, "Plain");
    Take();
    CallScriptableObjectDisableOnAllScripts();
    EXPECT_EQ((Lines{"OnDisable", "OnDisableINTERNAL"}), Take());
    // The execution-order table answers a script component by its script.
    MonoBehaviour* ordered = MakeScript("FirstInOrder", 7);
    EXPECT_EQ(7, GetExecutionOrderTable().GetExecutionOrder(ordered->GetInstanceID(), &kTypeRecordMonoBehaviour));
    MonoBehaviour::CleanupClass();
}

TEST_F(ScriptComponent, ExecutionOrderComparisonsOfScriptComponents)
{
    MonoBehaviour::InitializeClass();
    MonoBehaviour* early = MakeScript("FirstInOrder", -3);
    MonoBehaviour* late = MakeScript("SecondInOrder", 4);
    MonoBehaviour* tieA = MakeScript("Plain", 4);
    MonoBehaviour* uncached = static_cast<MonoBehaviour*>(
        ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    m_BehaviourIDs.push_back(uncached->GetInstanceID());
    GetExecutionOrderTable().SetEntry(&kTypeRecordMonoBehaviour, kNoOwnAwakeGroup, 9);
    const int32_t e = early->GetInstanceID(), l = late->GetInstanceID(), t = tieA->GetInstanceID();
    struct Case
    {
        const char* name;
        int32_t a;
        int32_t b;
        bool less;
        bool stableLess;
    } cases[] = {
        {"lower order first", e, l, true, true},
        {"higher order after", l, e, false, false},
        {"tie: not less either way", l, t, false, l > t},
        {"tie reversed", t, l, false, t > l},
        {"id 0 orders as 0", 0, l, true, true},
        {"unknown id orders as 0", 0x7FFFFFF0, e, false, false},
        {"no cache orders as 0, not as the class entry", uncached->GetInstanceID(), l, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.less, CompareExecutionOrder(c.a, c.b));
        EXPECT_EQ(c.stableLess, CompareExecutionOrderStable(c.a, c.b));
    }
    EXPECT_EQ(0, GetExecutionOrderOfObject(uncached->GetInstanceID()));
    GetExecutionOrderTable().RemoveEntry(&kTypeRecordMonoBehaviour);
    MonoBehaviour::CleanupClass();
}
