// The PlayableDirector against the real latest runtime with real playable assets: its lifecycle
// (build and play when added, requests on inactive objects, disable and enable keeping the graph,
// deactivation rebuilding from the initial time, the end check of wrap mode 2), the default "root"
// output, the refused rebuild during evaluation, an asset that makes no playable, the scripting
// calls on references and bindings, and a destroyed director raising NullReferenceException.
#include "Modules/Director/Bindings/PlayableDirectorBindings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/clips/Motion.h"
#include "Modules/Animation/playables/AnimationPlayableOutput.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/PlayableGraphBindings.h"
#include "Runtime/Bindings/PlayableHandleBindings.h"
#include "Runtime/Bindings/PlayableOutputHandleBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterDirectorCalls()
{
    RegisterObjectBindings();
    RegisterPlayableGraphBindings();
    RegisterPlayableHandleBindings();
    RegisterPlayableOutputHandleBindings();
    RegisterPlayableDirectorBindings();
}

void FreeNothing() {}

class DirectorScripting : public ModuleScriptingTest
{
protected:
    DirectorScripting() : ModuleScriptingTest("KavriEngine.DirectorModule.dll", "KavriTestDirectorFixtures.dll", RegisterDirectorCalls, FreeNothing) {}

    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        CreateManagedAttributeManager();
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            LogTestCapture quiet;
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                    DestroyObjectImmediate(object, true);
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            CreateDirectorManager();
            DestroyManagedAttributeManager();
        }
        ModuleScriptingTest::TearDown();
    }

    Object* NewAsset(const char* className)
    {
        MonoClass* klass = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Playables", className);
        MonoObject* created = CreateScriptableObjectFromType(GetSystemTypeOfClass(klass), false);
        Object* native = created != nullptr ? GetNativeObjectOfWrapper(created) : nullptr;
        if (native != nullptr)
            m_Objects.push_back(native->GetInstanceID());
        return native;
    }
    GameObject* NewGameObject(bool active)
    {
        GameObject* gameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName("Director");
        AddComponent(*gameObject, &kTypeRecordTransform, nullptr, nullptr);
        if (active)
            gameObject->Activate();
        m_Objects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // A director with the asset on a game object that becomes active afterwards (so it wakes with it).
    PlayableDirector* NewDirector(Object* asset, bool playOnAwake = true, bool activate = true)
    {
        GameObject* gameObject = NewGameObject(false);
        PlayableDirector* director = static_cast<PlayableDirector*>(AddComponent(*gameObject, &kTypeRecordPlayableDirector, nullptr, nullptr));
        director->SetPlayableAsset(asset);
        director->SetPlayOnAwake(playOnAwake);
        if (activate)
            gameObject->Activate();
        return director;
    }
    static PlayableGraph* GraphOf(const PlayableDirector& director) { return director.GetGraphHandle().ResolveOrNull(); }
    static Playable* RootOf(const PlayableDirector& director) { return director.GetPlayableHandle().ResolveOrNull(); }
    std::string Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallFixtureMethod("KavriTest.Director", "DirectorFixtures", method, arguments);
    }

    std::vector<int32_t> m_Objects;
};
}

TEST_F(DirectorScripting, TheLifecycleBuildsPlaysStopsAndRebuildsTheGraph)
{
    Object* asset = NewAsset("TimedAsset");
    ASSERT_NE(nullptr, asset);
    PlayableDirector* director = NewDirector(asset);
    GameObject* owner = director->GetGameObjectPtr();

    // Added to its manager with the requested state 1: built and played.
    ASSERT_NE(nullptr, GraphOf(*director));
    GetDirectorManager()->ProcessCommands();
    EXPECT_TRUE(GraphOf(*director)->IsPlaying());
    EXPECT_EQ(kDirectorPlaying, director->GetPlayState());
    EXPECT_EQ(2.5, RootOf(*director)->GetDuration()) << "the asset's duration";

    // The asset made no output: the default script output "root" reads the root playable.
    PlayableGraph* graph = GraphOf(*director);
    ASSERT_EQ(1, graph->GetOutputCount());
    PlayableOutput* root = graph->GetOutput(0);
    EXPECT_EQ(ComputeOutputNameHash("root"), root->GetNameHash());
    EXPECT_EQ(RootOf(*director), root->GetSourcePlayable());
    EXPECT_EQ(-1, root->GetSourceInputPort());
    EXPECT_EQ(asset->GetInstanceID(), root->GetReferenceObjectInstanceID());

    // Disabling stops the graph and keeps it; enabling plays it again.
    director->SetEnabled(false);
    GetDirectorManager()->ProcessCommands();
    EXPECT_EQ(graph, GraphOf(*director));
    EXPECT_FALSE(graph->IsPlayingFlagSet());
    EXPECT_EQ(1, director->GetRequestedState());
    director->SetEnabled(true);
    GetDirectorManager()->ProcessCommands();
    EXPECT_TRUE(GraphOf(*director)->IsPlaying());

    // Deactivation destroys the graph after saving time and state; activation rebuilds it from the
    // initial time.
    director->SetInitialTime(0.5);
    director->SetTime(1.25);
    owner->SetActive(false);
    EXPECT_EQ(nullptr, GraphOf(*director));
    EXPECT_EQ(1.25, director->GetTime()) << "the saved time while inactive";
    director->Play();
    EXPECT_EQ(nullptr, GraphOf(*director)) << "play on an inactive object only records the request";
    EXPECT_EQ(1, director->GetRequestedState());
    owner->SetActive(true);
    ASSERT_NE(nullptr, GraphOf(*director));
    EXPECT_EQ(0.5, director->GetTime()) << "rebuilt from the initial time";

    // Wrap mode 2: the graph that reached its end goes in the next late update.
    director->SetTime(2.4);
    GraphOf(*director)->Evaluate(0.0);
    GraphOf(*director)->Evaluate(0.2);
    ASSERT_TRUE(RootOf(*director)->IsDone());
    EXPECT_EQ(kDirectorPaused, director->GetPlayState());
    GetDirectorManager()->ProcessCommands();
    director->LateUpdate();
    EXPECT_EQ(nullptr, GraphOf(*director));
    EXPECT_EQ(0.5, director->GetTime());
}

TEST_F(DirectorScripting, WithoutPlayOnAwakeNothingIsBuiltUntilPlay)
{
    PlayableDirector* director = NewDirector(NewAsset("TimedAsset"), false);
    EXPECT_EQ(nullptr, GraphOf(*director));
    director->Play();
    ASSERT_NE(nullptr, GraphOf(*director));
    GetDirectorManager()->ProcessCommands();
    EXPECT_EQ(kDirectorPlaying, director->GetPlayState());

    // A rebuild from inside the graph's evaluation is refused and changes nothing.
    PlayableGraph* graph = GraphOf(*director);
    graph->SetEvaluating(true);
    {
        LogTestCapture capture;
        director->RebuildGraph();
        EXPECT_TRUE(capture.AllPrinted().find(kRebuildWhileEvaluatingMessage) != std::string::npos);
    }
    EXPECT_EQ(graph, GraphOf(*director));
    graph->SetEvaluating(false);
    director->SetUpdateMode(0);
    EXPECT_EQ(1, GraphOf(*director)->GetTimeUpdateMode()) << "an existing graph keeps its mode";
    director->RebuildGraph();
    ASSERT_NE(nullptr, GraphOf(*director));
    EXPECT_EQ(0, GraphOf(*director)->GetTimeUpdateMode());
    EXPECT_EQ(1, director->GetRequestedState()) << "it was playing, so it plays again";
}

TEST_F(DirectorScripting, AnAssetWithoutAPlayableReportsAndBuildsNothing)
{
    LogTestCapture capture;
    PlayableDirector* director = NewDirector(NewAsset("SilentAsset"));
    EXPECT_TRUE(capture.AllPrinted().find(kNullPlayableOnInstantiateMessage) != std::string::npos);
    EXPECT_EQ(nullptr, GraphOf(*director));
    EXPECT_EQ(kDirectorPaused, director->GetPlayState());
}

TEST_F(DirectorScripting, ScriptsReachReferencesAndBindingsAndADestroyedDirectorRaises)
{
    PlayableDirector* director = NewDirector(nullptr, false);
    MonoObject* managed = GetOrCreateScriptingWrapper(director);
    MonoObject* value = GetOrCreateScriptingWrapper(director->GetGameObjectPtr());
    EXPECT_EQ("", Call("References", {managed, value}));
    EXPECT_EQ((Lines{"absent False True", "null True True", "value True True", "cleared False True", "binding True False"}), Take());

    DestroyObjectImmediate(director, true);
    EXPECT_EQ("", Call("CallEverything", {managed}));
    const std::string raised = "NullReferenceException: ''";
    EXPECT_EQ((Lines{"Play " + raised, "time " + raised, "SetGenericBinding " + raised, "GetReferenceValue " + raised, "state " + raised}), Take());
}

TEST_F(DirectorScripting, TheManagedClassCellHoldsTheDirectorsClassOfTheModuleAssembly)
{
    MonoClass* klass = GetPlayableDirectorManagedClass();
    ASSERT_NE(nullptr, klass);
    EXPECT_STREQ("KavriEngine.Playables", GetManagedClassNamespace(klass));
    EXPECT_STREQ("PlayableDirector", GetManagedClassName(klass));
    EXPECT_EQ(klass, GetPlayableDirectorManagedClass()) << "made once";
}

// An animation output of the director's graph bound to a game object with an Animator: the output
// drives that Animator, both are linked, a motion change of the Animator destroys the director's
// graph, and rebinding or destroying the director leaves no link behind.
TEST_F(DirectorScripting, AnAnimatorBoundToAnAnimationOutputIsLinkedAndItsMotionChangesDropTheGraph)
{
    Object* asset = NewAsset("TimedAsset");
    ASSERT_NE(nullptr, asset);
    PlayableDirector* director = NewDirector(asset);
    ASSERT_NE(nullptr, GraphOf(*director));
    GameObject* animated = NewGameObject(true);
    Animator* animator = static_cast<Animator*>(AddComponent(*animated, &kTypeRecordAnimator, nullptr, nullptr));
    ASSERT_NE(nullptr, animator);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*GraphOf(*director), ComputeOutputNameHash("animation"));
    ASSERT_NE(nullptr, output);
    output->SetReferenceObject(asset);

    // Bound to the game object: its Animator is the target, linked once however often bindings apply.
    director->SetGenericBinding(asset, animated);
    director->ApplyBindings();
    director->ApplyBindings();
    EXPECT_EQ(animator, output->GetTarget());
    EXPECT_EQ(1u, director->GetBoundAnimators().size());
    EXPECT_EQ(1u, animator->GetDirectorLinks().size());

    // Bound to an object without an Animator: no target and no link.
    GameObject* plain = NewGameObject(true);
    director->SetGenericBinding(asset, plain);
    director->ApplyBindings();
    EXPECT_EQ(nullptr, output->GetTarget());
    EXPECT_TRUE(director->GetBoundAnimators().empty());
    EXPECT_TRUE(animator->GetDirectorLinks().empty());

    director->SetGenericBinding(asset, animator);
    director->ApplyBindings();
    EXPECT_EQ(animator, output->GetTarget());
    ASSERT_EQ(1u, animator->GetDirectorLinks().size());

    // The Animator hears of a modified motion and passes it on: the director drops its graph. The
    // two classes' handlers are in the table as the engine's start-up puts them there.
    MessageHandlers* table = GetMessageHandlers();
    table->ClearMessageHandlers();
    InitializeEngineMessageHandlers();
    Animator::RegisterMessageHandlers(*table);
    PlayableDirector::InitializeClass();
    table->BuildMessageHandlerTable();
    SendMessageToReceiver(*table, animator, kDidModifyMotionMessage, nullptr);
    table->ClearMessageHandlers();
    InitializeEngineMessageHandlers();
    EXPECT_EQ(nullptr, GraphOf(*director));
    GetDirectorManager()->ProcessCommands();

    // A rebuilt graph binds again; the director's destruction unlinks it from the Animator.
    director->RebuildGraph();
    ASSERT_NE(nullptr, GraphOf(*director));
    AnimationPlayableOutput* again = CreateAnimationPlayableOutput(*GraphOf(*director), ComputeOutputNameHash("animation"));
    again->SetReferenceObject(asset);
    director->ApplyBindings();
    EXPECT_EQ(1u, animator->GetDirectorLinks().size());
    DestroyObjectImmediate(director, true);
    EXPECT_TRUE(animator->GetDirectorLinks().empty());
}
