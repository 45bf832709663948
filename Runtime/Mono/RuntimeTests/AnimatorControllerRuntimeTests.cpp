// Animator controllers against the real latest runtime: the behaviours of a controller found by
// their script class (derived classes included, stored order kept, ids of nothing skipped), the
// error for a class that is no state machine behaviour, a controller parameter turned into the
// managed AnimatorControllerParameter and back, and an Animator's generic bindings on the fields
// of a real script instance (floats, a bool, an int, an enum, an object reference).
#include "Modules/Animation/animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds script behaviours, controllers, curve bindings and playables by hand, runs the engine's
// code on them, and compares the outcome with what C# methods report, with engine state or with
// the captured log. The fixture turns class names into behaviours and owns them with the
// controllers in one list, deleted before the base class's teardown. A small behaviour source
// feeds the dispatcher and can turn invalid partway, and an internal call lets a C# Awake take the
// controller from its playable. Shared engine state, such as the binding cache and the director
// manager, is set up and put back inside the test that uses it.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The base fixture wants a registration step. Nothing is added through it here; the one test whose
// C# class needs an internal call registers that call itself.
void RegisterNothing() {}

class AnimatorControllerScripting : public ModuleScriptingTest
{
protected:
    AnimatorControllerScripting()
        : ModuleScriptingTest("KavriEngine.AnimationModule.dll", "KavriTestAnimationFixtures.dll", RegisterNothing, InvalidateAnimationScriptingClasses)
    {
    }
    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        // Without a manager the engine classes and the class table are left alone, since there is
        // no managed side to look them up in.
        if (m_Manager == nullptr)
            return;
        EnsureEngineClassesNumbered();
        // Drops class pointers cached earlier, so that the table used by the test is looked up
        // again in the images this fixture has loaded.
        InvalidateAnimationScriptingClasses();
    }
    void TearDown() override
    {
        // Runs front to back and before the base teardown: the behaviours have script caches and
        // partly managed instances, which belong to the runtime the base class is about to give
        // up.
        for (Object* object : m_Owned)
            DeleteObject(object);
        ModuleScriptingTest::TearDown();
    }

    MonoClass* Class(const char* name)
    {
        // Searches the animation fixtures' image and namespace only. A class from another image,
        // like AnimatedFields below, has to be looked up directly.
        return MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Animation", name);
    }
    // A behaviour asset running the class, as a loaded controller holds them.
    int32_t MakeBehaviour(const char* className)
    {
        // ProduceObject is given id 0 and the object has its own instance id afterwards, which is
        // what the function returns. A controller made with KAVRI_NEW needs the separate
        // AssignInstanceID call.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        // The script cache is what ties the behaviour to its class. No managed instance is made
        // here, so a search over these behaviours can only go by the class.
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class(className), false, behaviour, 0));
        m_Owned.push_back(behaviour);
        return behaviour->GetInstanceID();
    }
    AnimatorController* MakeController()
    {
        AnimatorController* controller = KAVRI_NEW(AnimatorController, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(controller);
        // Put at the front whenever it is made, so that teardown deletes the controller before the
        // behaviours its list refers to.
        m_Owned.insert(m_Owned.begin(), controller);
        return controller;
    }
    // Has a static C# method print the parameter, hence the null target. An exception fails the
    // test through the failure text, and a null result comes back as "(null)" instead of being
    // converted.
    std::string Describe(MonoObject* parameter)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        void* arguments[] = {parameter};
        MonoObject* text = runtime.Invoke(runtime.FindMethod(Class("ParameterFixtures"), "Describe", 1), nullptr, arguments, &failure);
        EXPECT_EQ("", failure);
        return text != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(text)) : std::string("(null)");
    }

    // Owning pointers, each to be listed once. An object that a test deletes itself must stay out,
    // as the behaviour in the generic bindings test does.
    std::vector<Object*> m_Owned;
};
}

TEST_F(AnimatorControllerScripting, BehavioursAreFoundByTheirClassOrOneDerivedFromIt)
{
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().stateMachineBehaviour);
    AnimatorController* controller = MakeController();
    const int32_t wave = MakeBehaviour("Wave");
    const int32_t footsteps = MakeBehaviour("Footsteps");
    const int32_t bigWave = MakeBehaviour("BigWave");
    const int32_t spinner = MakeBehaviour("Spinner");
    StateMachineBehaviourList& list = controller->GetStateMachineBehaviourList();
    // The order differs from the order of creation, so the results show that the list decides. Id
    // 0 and 987654, which names no object here, sit between the real entries to show that the
    // search goes on past them.
    for (int32_t id : {bigWave, 0, footsteps, 987654, wave, spinner})
        list.push_back(PPtr<MonoBehaviour>(id));

    struct Case
    {
        const char* className;
        std::vector<int32_t> found;
    };
    // BigWave derives from Wave, so asking for Wave gives bigWave first and wave second, as in the
    // list. The relation does not work the other way: asking for BigWave leaves wave out.
    const Case cases[] = {
        {"Wave", {bigWave, wave}},
        {"BigWave", {bigWave}},
        {"Footsteps", {footsteps}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        // A new capture for each case, so that a line logged for one class cannot count against
        // the next. The two ids that name nothing must not be reported either.
        LogTestCapture capture;
        const dynamic_array<int32_t> found = controller->GetBehaviours(Class(c.className));
        EXPECT_EQ(c.found, std::vector<int32_t>(found.begin(), found.end()));
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }

    LogTestCapture capture;
    // The list does hold a Spinner, so an empty answer comes from the check of the class and not
    // from a search that found no match.
    const dynamic_array<int32_t> none = controller->GetBehaviours(Class("Spinner"));
    EXPECT_TRUE(none.empty()) << "a component that is no state machine behaviour";
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::vector<std::string>{"'Spinner' is not a sub class of 'StateMachineBehaviour'"}, capture.ListenedTexts());
    // The error carries the controller's id, which ties the log line to the controller that was
    // asked and not to the Spinner behaviour.
    EXPECT_EQ(controller->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(AnimatorControllerScripting, AParameterBecomesTheManagedClassAndBack)
{
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().animatorControllerParameter);
    AnimatorControllerParameter parameter;
    parameter.SetName("Speed");
    parameter.SetType(kAnimatorControllerParameterTypeTrigger);
    parameter.SetDefaultBool(true);
    MonoObject* managed = AnimatorControllerParameterToManaged(parameter);
    ASSERT_NE(nullptr, managed);
    // The two numeric defaults were never set and print as 0; only the bool set above shows as
    // True.
    EXPECT_EQ("Speed Trigger 0 0 True", Describe(managed));

    AnimatorController* controller = MakeController();
    parameter.SetController(controller);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string failure;
    // The runtime's invoke takes a reference argument as the object itself and a value type as the
    // address of its value. The string goes in directly, while the other four slots are filled
    // below with the addresses of locals that must live until the call returns.
    void* arguments[] = {NewManagedString("Lean"), nullptr, nullptr, nullptr, nullptr};
    int32_t type = kAnimatorControllerParameterTypeFloat, defaultInt = 7;
    float defaultFloat = -2.5f;
    bool defaultBool = false;
    arguments[1] = &type;
    arguments[2] = &defaultFloat;
    arguments[3] = &defaultInt;
    arguments[4] = &defaultBool;
    MonoObject* made = runtime.Invoke(runtime.FindMethod(Class("ParameterFixtures"), "Make", 5), nullptr, arguments, &failure);
    ASSERT_EQ("", failure);
    // Reads into the parameter that still holds Speed, Trigger and True, so the values checked
    // next can only come from the managed object. The controller set above has no part in the copy
    // and must survive it.
    ASSERT_TRUE(AnimatorControllerParameterFromManaged(made, parameter));
    EXPECT_STREQ("Lean", parameter.GetName());
    EXPECT_EQ(kAnimatorControllerParameterTypeFloat, parameter.GetType());
    EXPECT_EQ(-2.5f, parameter.GetDefaultFloat());
    EXPECT_EQ(controller, parameter.GetController()) << "the controller stays";

    EXPECT_FALSE(AnimatorControllerParameterFromManaged(nullptr, parameter));
    // A string is a valid managed object of the wrong class, so this passes the null check and has
    // to be refused by its class. The name checked afterwards shows that a refusal leaves the
    // earlier contents in place.
    EXPECT_FALSE(AnimatorControllerParameterFromManaged(reinterpret_cast<MonoObject*>(NewManagedString("x")), parameter)) << "another class";
    EXPECT_STREQ("Lean", parameter.GetName());
}

TEST_F(AnimatorControllerScripting, GenericBindingsReadAndWriteTheFieldsOfARealScript)
{
    CreateSerializationHandlerSets();
    // The binding cache is global. The test remembers whether it made the cache, so that at the
    // end it releases only its own and leaves one that was already there.
    const bool ownsCache = GetBindingCache() == nullptr;
    if (ownsCache)
        InitializeBindingCache(nullptr);
    MonoClass* fields = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.AnimationBinding", "AnimatedFields");
    ASSERT_NE(nullptr, fields);
    MonoScript* script = CreateMonoScriptForClass(fields);
    ASSERT_NE(nullptr, script);
    m_Owned.push_back(script);
    {
        // This scope ends before the binding cache and the handler sets are given up, so the scene
        // objects and the clip are gone by then.
        SceneObjects objects;
        GameObject* root = objects.MakeGameObject("root");
        GameObject* child = objects.MakeGameObject("child", root);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(fields, false, behaviour, 0));
        behaviour->SetScriptInstanceID(script->GetInstanceID());
        // The bindings write into fields of the managed object, so it has to exist before they are
        // created. Unlike in the tests further down, true is passed here and the constructor runs.
        ASSERT_TRUE(behaviour->CreateManagedInstance(true));
        child->AddComponentInternal(behaviour);

        // One clip: the speed, the bool and the active flag as floats, the count and the mood as
        // ints, the target as an object reference.
        AnimationClip clip(kMemAnimation);
        struct Curve
        {
            const char* property;
            bool pptr, integer;
        };
        // Together with the active flag added below these make six bindings: speed, lit and the
        // flag as floats (3), count and mood as ints (2), target as an object reference (1). The
        // counts are checked after the set is built.
        const Curve curves[] = {{"speed", false, false}, {"lit", false, false}, {"count", false, true}, {"mood", false, true}, {"target", true, false}};
        for (const Curve& c : curves)
        {
            GenericBinding binding{};
            GetBindingCache()->GenerateBinding("child", &kTypeRecordMonoBehaviour, script->GetInstanceID(), c.property, c.pptr, binding);
            // GenerateBinding is told about object references but not about ints, so the int mark
            // is added to its result before the binding goes into the clip.
            binding.isIntCurve = c.integer ? 1 : 0;
            clip.GetBindingConstant().genericBindings.push_back(binding);
        }
        GenericBinding active{};
        // The active flag belongs to the game object and not to a script, hence the GameObject
        // type record and a script id of 0.
        GetBindingCache()->GenerateBinding("child", &kTypeRecordGameObject, 0, "m_IsActive", false, active);
        clip.GetBindingConstant().genericBindings.push_back(active);
        BlobAllocator& blob = clip.GetBlobAllocator();
        Clip* data = CreateClip(blob);
        // One curve for each of the six bindings pushed above. Adding a binding to this test means
        // raising this count too.
        data->m_DenseClip.m_CurveCount = 6;
        clip.SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
        MemLabelAllocatorAdapter allocator(kMemAnimation);
        AnimationClip* clips[] = {&clip};
        AnimationSetBindings* set = CreateAnimationSetBindings(clips, 1, allocator);
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(3u, set->floatBindingCount);
        ASSERT_EQ(2u, set->intBindingCount);
        ASSERT_EQ(1u, set->pptrBindingCount);

        AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root->GetTransform(), nullptr, false, allocator);
        ASSERT_NE(nullptr, bindings);
        // Only checks that each float is bound at all: one of the three is the active flag, whose
        // target is the game object and not the behaviour.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_NE(uint32_t(kUnbound), bindings->floatBoundCurves[i].bindType) << i;
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(behaviour, bindings->intBoundCurves[i].targetObject) << i;
        EXPECT_EQ(behaviour, bindings->pptrBoundCurves[0].targetObject);

        ValueArray* values = AllocateValueArray(*bindings->bindingValues->valueConstant, allocator);
        // Starting from the defaults matters for the active flag, which the loop below leaves
        // alone. Writing all floats then gives the flag the value it already had, and the child
        // stays active.
        ValueArrayCopy(*bindings->bindingValues->defaultValues, *values);
        // Float slots follow the set's order; find them by their fields.
        for (uint32_t i = 0; i < 3; ++i)
        {
            const BoundCurve& curve = bindings->floatBoundCurves[i];
            // A bool field is animated by a float curve, so 1.0 has to arrive as True in lit while
            // speed receives 2.5. Comparing the target leaves the active flag out.
            if (curve.targetObject == behaviour)
                values->m_FloatValues[i] = curve.bindType == kBindBool ? 1.0f : 2.5f;
        }
        for (uint32_t i = 0; i < 2; ++i)
        {
            const bool isMood = bindings->intBoundCurves[i].bindType == kBindEnum;
            values->m_IntValues[i] = isMood ? 5 : 3;
        }
        // Object references travel as instance ids in the int array, behind the int curves. With
        // two of those, slots 0 and 1 hold count and mood, and the target is in slot 2.
        values->m_IntValues[bindings->intBoundCurveCount] = child->GetTransform()->GetInstanceID();
        WriteFloatValues(*bindings, *values);
        WriteIntValues(*bindings, *values);
        WritePPtrValues(*bindings, *values);

        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        // Describe is an instance method here, so it runs on the behaviour's managed object and
        // prints the fields as C# sees them after the three writes.
        MonoObject* text = runtime.Invoke(runtime.FindMethod(fields, "Describe", 0), behaviour->GetManagedWrapper().GetTarget(), nullptr, &failure);
        EXPECT_EQ("", failure);
        EXPECT_EQ("2.5 True 3 Wild", text != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(text)) : std::string()) << "the enum holds 5";
        MonoClassField* target = FindManagedField(fields, "target");
        // The field offset counts from the start of the managed object, so the reference can be
        // read straight from memory. Comparing pointers is enough because the transform's existing
        // wrapper is handed out again.
        MonoObject* held = *reinterpret_cast<MonoObject**>(static_cast<uint8_t*>(behaviour->GetManagedWrapper().GetTarget()) + GetManagedFieldOffset(target));
        EXPECT_EQ(GetOrCreateScriptingWrapper(child->GetTransform()), held) << "the reference field holds the transform's wrapper";

        // The defaults read back what the writes left.
        ReadDefaultValues(*bindings, nullptr, true);
        // The same slot 2 as above: reading turns the wrapper held in the field back into the
        // transform's instance id.
        EXPECT_EQ(child->GetTransform()->GetInstanceID(), bindings->bindingValues->defaultValues->m_IntValues[bindings->intBoundCurveCount]);

        // Freed in the reverse order of creation, because the values were laid out from the
        // bindings and the bindings were built from the set.
        FreeValueArray(values, allocator);
        DestroyAnimatorGenericBindings(bindings, allocator);
        DestroyAnimationSetBindings(set, allocator);
        // The behaviour leaves its game object before it is deleted, so the scene objects do not
        // meet a deleted component when their scope ends.
        child->RemoveComponentAtIndex(size_t(child->GetComponentIndex(behaviour)));
        DeleteObject(behaviour);
    }
    // Done even when the cache is not this test's own, so that a cache which lives on keeps no
    // tables for the script used here.
    GetBindingCache()->DropScriptTables();
    if (ownsCache)
        ReleaseBindingCache(nullptr);
    DestroySerializationHandlerSets();
}

namespace
{
// The ids and ranges a controller playable hands its dispatcher, read from a real controller.
struct ControllerBehaviourSource final : StateMachineBehaviourPlayer
{
    AnimatorController* controller = nullptr;
    // The dispatcher gets a pointer to this array, so the source has to outlive it. The indices in
    // the controller's description count into this array.
    dynamic_array<int32_t> ids{kMemDynamicArray};
    // IsValid answers false from this query on (counting from 1); 0: always valid.
    int invalidFrom = 0;
    mutable int queries = 0;

    // With invalidFrom at 2 the first query counts to 1 and answers true, the second counts to 2
    // and answers false. At 0 the left side decides and queries is not counted, so calls made
    // before invalidFrom is set do not use up the limit.
    bool IsValid() const override { return invalidFrom <= 0 || ++queries < invalidFrom; }
    bool HasStateMachineBehaviours() const override { return !ids.empty(); }
    const dynamic_array<int32_t>* GetStateMachineBehaviours() const override { return &ids; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override { return &controller->GetStateMachineBehaviourVectorDescription(); }
};
}

TEST_F(AnimatorControllerScripting, DispatcherWarnsOfAnUnknownMessageOncePerEnabledBehaviour)
{
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().stateMachineBehaviour);
    AnimatorController* controller = MakeController();
    MonoScript* script = CreateMonoScriptForClass(Class("Wave"));
    ASSERT_NE(nullptr, script);
    m_Owned.push_back(script);
    ControllerBehaviourSource source;
    source.controller = controller;
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < 3; ++i)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class("Wave"), false, behaviour, 0));
        behaviour->SetScriptInstanceID(script->GetInstanceID());
        // The engine makes behaviours without running their managed constructor.
        ASSERT_TRUE(behaviour->CreateManagedInstance(false));
        m_Owned.push_back(behaviour);
        behaviours.push_back(behaviour);
        source.ids.push_back(behaviour->GetInstanceID());
    }
    // Leaves the behaviours at indices 0 and 2 enabled, which is where the two expected warnings
    // come from.
    behaviours[1]->SetEnabled(false);
    // State 77 of layer 0 has the three behaviours; a fourth entry names nothing.
    source.ids.push_back(0);
    StateMachineBehaviourVectorDescription& description = controller->GetBehaviourDescription();
    // The key is a state hash with a layer. The range picks a run of the index array, and those
    // indices in turn pick the behaviour ids: start 0 and count 4 cover all entries pushed here.
    StateRange& range = description.m_StateMachineBehaviourRanges[StateKey{77, 0}];
    range.m_StartIndex = 0;
    range.m_Count = 4;
    for (uint32_t index : {0u, 1u, 2u, 3u})
        description.m_StateMachineBehaviourIndices.push_back(index);

    StateMachineBehaviourDispatcher dispatcher(&source);
    StateMachineBehaviourDispatcher::StateInfo state{};
    // The third word of the state info is the one compared with the key's 77. With any other word
    // set, no range would be found and the test would see no warnings.
    state.words[2] = 77;
    {
        LogTestCapture capture;
        EXPECT_FALSE(dispatcher.SendStateMessage(state, 0, 3));
        ASSERT_EQ(2u, capture.listened.size()) << "the disabled behaviour and the empty id receive nothing";
        // Compares the beginning only, so whatever the message says after the id is left open.
        for (const auto& entry : capture.listened)
            EXPECT_EQ(0u, std::string(entry.text).find("Unknow Message ID: 3"));
    }
    {
        LogTestCapture capture;
        // The behaviours have no OnStateEnter: skipped silently; another layer has no range.
        EXPECT_FALSE(dispatcher.SendStateMessage(state, 0, 1));
        EXPECT_FALSE(dispatcher.SendStateMessage(state, 1, 3));
        EXPECT_TRUE(capture.listened.empty());
    }
    {
        // The controller goes away after the first behaviour: the loop ends there.
        LogTestCapture capture;
        // The earlier messages did not count as queries, so the count starts at 0 here. One
        // warning instead of two shows that the dispatcher asks again between behaviours.
        source.invalidFrom = 2;
        EXPECT_FALSE(dispatcher.SendStateMessage(state, 0, 3));
        EXPECT_EQ(1u, capture.listened.size());
    }
}

namespace
{
    // The C# call passes no arguments, so the playable to reset is handed over through this
    // global. While it is null the call only counts.
    AnimatorControllerPlayable* g_ResettingPlayable = nullptr;
    int g_ResetCalls = 0;
    // A behaviour's Awake taking the controller away, as a reset of the animator does.
    void ResetAnimatorFromAwake()
    {
        ++g_ResetCalls;
        if (g_ResettingPlayable != nullptr)
            g_ResettingPlayable->SetAnimatorController(nullptr);
    }
}

TEST_F(AnimatorControllerScripting, AwakeResettingTheAnimatorStopsTheBehaviourCopiesSafely)
{
    // The static makes the registration run once per process, however often the test repeats. The
    // comma expression drops the call's result and gives true.
    static const bool registered =
        (RegisterInternalCall("KavriTest.Animation.Resetter::ResetAnimator", reinterpret_cast<const void*>(&ResetAnimatorFromAwake)), true);
    ASSERT_TRUE(registered);
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().stateMachineBehaviour);
    AnimatorController* controller = MakeController();
    {
        using namespace StateMachineTest;
        // The controller's data is one layer with one state machine of a single state. It is put
        // together in this scratch allocator, which ends with the block, so the controller
        // receives a copy in its own allocator.
        BlobAllocator scratch(kMemTempAlloc);
        MachinePlan plan;
        plan.states = {StatePlan{10, -1}};
        plan.motionSets = 0;
        StateMachineConstant* machine = BuildStateMachine(plan, scratch);
        ValueArrayConstant* parameters = BuildParameters({}, scratch);
        ValueArray* defaults = AllocateValueArray(*parameters, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, scratch);
        uint32_t size = 0;
        controller->SetControllerConstant(CopyConstantBlob(*built, controller->GetBlobAllocator(), &size), size);
    }
    MonoScript* script = CreateMonoScriptForClass(Class("Resetter"));
    ASSERT_NE(nullptr, script);
    m_Owned.push_back(script);
    // Two behaviours: the first one's copy resets, the second is never reached.
    for (int i = 0; i < 2; ++i)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class("Resetter"), false, behaviour, 0));
        behaviour->SetScriptInstanceID(script->GetInstanceID());
        ASSERT_TRUE(behaviour->CreateManagedInstance(false));
        m_Owned.push_back(behaviour);
        controller->GetStateMachineBehaviourList().push_back(PPtr<MonoBehaviour>(behaviour->GetInstanceID()));
    }
    // Comes after the constant and the behaviour list are in place, as it would for a loaded
    // asset.
    controller->OnLoaded();

    // A new manager means that no graph from an earlier test is around. The same is done at the
    // end for the tests that follow.
    DestroyDirectorManager();
    CreateDirectorManager();
    const PlayableGraphHandle handle = GetDirectorManager()->CreateGraph();
    PlayableGraph& graph = *handle.Resolve();
    AnimatorControllerPlayable* playable = ::NewPlayable<AnimatorControllerPlayable>();
    graph.AddPlayable(*playable);
    // Has to be set before the controller is, because Awake already runs inside
    // SetAnimatorController.
    g_ResettingPlayable = playable;
    g_ResetCalls = 0;
    {
        LogTestCapture capture;
        // Setting the controller copies its behaviours, and the first copy's Awake calls
        // SetAnimatorController(nullptr) on the same playable while this call is still running.
        // The outer call has to notice that on return: one reset is counted, not two.
        playable->SetAnimatorController(controller);
        EXPECT_EQ(1, g_ResetCalls) << "the loop stops after the Awake that reset";
        bool reported = false;
        for (const auto& entry : capture.listened)
            reported = reported || std::string(entry.text).find("An animator Reset was caused during Resetter::Awake. This will lead to undefined behaviour") == 0;
        EXPECT_TRUE(reported);
    }
    // The playable is destroyed with its graph below, while the internal call stays registered, so
    // the pointer must not outlive this point.
    g_ResettingPlayable = nullptr;
    EXPECT_FALSE(playable->IsValid());
    EXPECT_EQ(nullptr, playable->GetControllerMemory());
    EXPECT_FALSE(playable->HasStateMachineBehaviours());
    // The copy made before the reset is not left behind.
    size_t copies = 0;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordMonoBehaviour, behaviours);
    // The collected list also holds the two source behaviours, which live until teardown. The
    // copies are told apart by their hide flags value of 61.
    for (Object* object : behaviours)
        copies += object->GetHideFlags() == 61 ? 1 : 0;
    EXPECT_EQ(0u, copies);
    {
        LogTestCapture quiet;
        // The graph is destroyed and the manager's pending commands are run before the manager
        // itself is replaced. The capture only keeps what this logs away from the checks.
        GetDirectorManager()->DestroyGraph(handle);
        GetDirectorManager()->ProcessCommands();
    }
    DestroyDirectorManager();
    CreateDirectorManager();
}
