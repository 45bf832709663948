// The Animator against the real latest runtime: the animation module's 18-class table and its
// rebuild around an assembly reload, the registration steps in order without a name twice and
// with exactly the module assembly's externs, the
// signature checks of the seven behaviour methods, the name hash through the script call, and a
// whole frame with real C# state machine behaviours and a root-motion callback (main thread,
// immediate destruction forbidden), including a behaviour that takes the controller away; animation
// events into C# methods (every accepted parameter kind, the refused signatures, disabled scripts,
// inactive game objects; clips played by an Animator and by a legacy state; an event's place
// among the frame's callbacks); the Animator's
// parameter calls from C#.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/RuntimeTests/AnimationScriptingTest.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Plays animators, clips and legacy states with fixed time steps and compares the lines the C#
// fixtures log with the expected ones; Take returns the lines gathered since the last call and
// empties the list. The fixture builds a controller with behaviours on its Idle state, then a game
// object with an optional script and an Animator bound to that controller. Two probe calls let the
// C# side report the disallowed-call flags and drop the controller from inside a callback. Other
// tests compare the engine's tables of classes, internal calls, method slots and record layouts
// with the loaded module assembly.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Names the controller that the drop probe acts on, since the C# call has no argument for it. It
// is null except during one update of one test.
AnimatorController* g_DroppedController = nullptr;

int32_t ProbeDisallowedFlags()
{
    return int32_t(GetDisallowedCallFlags());
}

// As a destroyed controller does: every user is told it changed.
void ProbeDropController()
{
    // The null check lets ControllerDropper behaviours run harmlessly in updates and tests that do
    // not want the controller dropped.
    if (g_DroppedController != nullptr)
        g_DroppedController->SendMessageToUsers(kDidModifyAnimatorControllerMessage);
}

// Handed to the base fixture as its registration step: the module's own calls first, then the two
// that exist only for these fixtures.
void RegisterAnimatorProbes()
{
    RegisterAnimationModuleInternalCalls();
    RegisterInternalCall("KavriTest.Animation.AnimatorProbe::DisallowedFlags", reinterpret_cast<const void*>(&ProbeDisallowedFlags));
    RegisterInternalCall("KavriTest.Animation.AnimatorProbe::DropController", reinterpret_cast<const void*>(&ProbeDropController));
}

class AnimatorScripting : public AnimatorScriptingTest
{
protected:
    AnimatorScripting() : AnimatorScriptingTest(RegisterAnimatorProbes) {}
    // The two-state controller of the Animator tests with the behaviours on Idle (layer 0).
    AnimatorController* MakeController(std::initializer_list<const char*> behaviours, bool hashedNames = false)
    {
        AnimationClip* idle = m_Objects.Make<AnimationClip>();
        AnimationClip* run = m_Objects.Make<AnimationClip>();
        AnimatorTestSupport::MakeMoveClip(*idle, 2.0f);
        AnimatorTestSupport::MakeMoveClip(*run, 10.0f);
        AnimatorController* controller = m_Objects.Make<AnimatorController>();
        AnimatorTestSupport::AttachConstant(*controller, hashedNames);
        // Idle comes first and Run second. Tests that put events on the Idle clip rely on it being
        // entry 0 of this list.
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(idle->GetInstanceID()));
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(run->GetInstanceID()));
        uint32_t index = 0;
        for (const char* name : behaviours)
        {
            controller->GetStateMachineBehaviourList().push_back(PPtr<MonoBehaviour>(MakeBehaviour(name)->GetInstanceID()));
            // Numbers the behaviours in the order they were added, so n names give the indices 0
            // to n-1, and the range below covers them with start 0 and count n.
            controller->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(index++);
        }
        // Behaviours are filed under the Idle hash plus 2000, while the scripts log kIdleState
        // itself, so a state is known by more than one hash. With no behaviours the range is
        // stored with a count of 0.
        StateRange& range = controller->GetBehaviourDescription().m_StateMachineBehaviourRanges[StateKey{AnimatorTestSupport::kIdleState + 2000, 0}];
        range.m_StartIndex = 0;
        range.m_Count = index;
        // Runs last, when clips, behaviours and their range are all in place.
        controller->OnLoaded();
        return controller;
    }
    Animator* MakeAnimator(AnimatorController* controller, const char* moveReceiver)
    {
        GameObject* root = m_Objects.MakeGameObject("Root");
        m_Objects.MakeGameObject("Child", root);
        // Added before the Animator, so the script is component 1, right behind the transform. The
        // event test fetches it by that index.
        if (moveReceiver != nullptr)
            root->AddComponentInternal(MakeBehaviour(moveReceiver));
        Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(animator);
        root->AddComponentInternal(animator);
        // The controller is given before OnLoaded, and the Animator comes out of this function
        // already initialized, which the frame test checks.
        animator->SetRuntimeAnimatorController(controller);
        animator->OnLoaded();
        // Hands the Animator to the fixture for its cleanup. A test that destroys one itself has
        // to take it out of this list first.
        m_Animators.push_back(animator);
        return animator;
    }
};
}

TEST_F(AnimatorScripting, ClassTableHoldsEighteenClassesAndIsRebuiltAroundAReload)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // Reads the struct as a plain array, which works only while it holds nothing but class
    // pointers, in the same order as the table of names. A class added to one has to be added to
    // the other at the same place.
    MonoClass* const* slots = reinterpret_cast<MonoClass* const*>(&classes);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    for (int i = 0; i < kAnimationScriptingClassCount; ++i)
    {
        const AnimationScriptingClassName& name = kAnimationScriptingClassNames[i];
        EXPECT_EQ(runtime.FindClass(m_ModuleImage, name.nameSpace, name.className), slots[i]) << name.className;
        // Needed beside the comparison: a class absent from the assembly would give null on both
        // sides and pass as equal.
        EXPECT_NE(nullptr, slots[i]) << name.className;
    }
    // Peek returns the table only if it exists. That makes it the way to see the release below,
    // which a call that builds the table on demand would hide.
    EXPECT_EQ(&classes, PeekAnimationScriptingClasses());
    // The script manager's reload runs the release before unloading and the build after loading.
    CommonManagedClasses common = GetCommonManagedClasses();
    RunBeforeAssemblyUnloadCallbacks(common);
    EXPECT_EQ(nullptr, PeekAnimationScriptingClasses());
    RunAfterAssemblyLoadCallbacks(common);
    ASSERT_NE(nullptr, PeekAnimationScriptingClasses());
    // No assembly is really unloaded here, only the callbacks run, so the rebuilt table must find
    // the class in the same image as before.
    EXPECT_EQ(runtime.FindClass(m_ModuleImage, "KavriEngine", "StateMachineBehaviour"), PeekAnimationScriptingClasses()->stateMachineBehaviour);
}

TEST_F(AnimatorScripting, RegistrationRunsTheStepsInOrderWithoutANameTwice)
{
    struct Record
    {
        std::vector<int> steps;
        std::set<std::string> names;
        int repeats = 0;
    };
    // The recorder is a plain function pointer, so the lambda cannot capture anything. It reaches
    // the record because the record is static, and the record is cleared first in case the test
    // repeats in one process.
    static Record record;
    record = Record{};
    SetAnimationInternalCallRecorderForTests([](int step, const char* name, const void*) {
        // Calls of one step in a row are kept as a single entry. Steps 1, 1, 2, 1 would be
        // recorded as 1, 2, 1, so a step that runs again later shows up as a wrong sequence.
        if (record.steps.empty() || record.steps.back() != step)
            record.steps.push_back(step);
        // insert reports false in second when the name is already in the set. A null name still
        // marks its step but is not counted as a call.
        if (name != nullptr && !record.names.insert(name).second)
            ++record.repeats;
    });
    RegisterAnimationModuleInternalCalls();
    // The recorder is taken away again before anything else registers calls, or those would be
    // added to this record.
    SetAnimationInternalCallRecorderForTests(nullptr);
    std::vector<int> expected;
    for (int step = 1; step <= kAnimationRegistrationStepCount; ++step)
        expected.push_back(step);
    EXPECT_EQ(expected, record.steps);
    EXPECT_EQ(0, record.repeats);
    EXPECT_EQ(1u, record.names.count("KavriEngine.Animator::StringToHash"));

    // The registered names and the module assembly's externs are one set: no extern without its
    // call, no call under a name no extern has.
    Take();
    // Reads the externs from the assembly itself, one log line for each, so the comparison needs
    // no second list kept by hand.
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorProbe", "LogModuleExterns", {}));
    const Lines externs = Take();
    const std::set<std::string> declared(externs.begin(), externs.end());
    EXPECT_EQ(externs.size(), declared.size()) << "an extern declared twice";
    // The sets are compared in both directions and name by name, so a failure says which call is
    // concerned and on which side it is absent.
    for (const std::string& name : declared)
        EXPECT_EQ(1u, record.names.count(name)) << "not registered: " << name;
    for (const std::string& name : record.names)
        EXPECT_EQ(1u, declared.count(name)) << "no extern: " << name;
}

TEST_F(AnimatorScripting, BehaviourMethodsAreAcceptedOnlyWithTheListedSignatures)
{
    // Fills in the method checkers and registers the refresh callback looked at below.
    // CleanupClass at the end undoes the callback.
    Animator::InitializeClass();
    struct Case
    {
        const char* className;
        const char* method;
        bool accepted;
    };
    const Case cases[] = {
        {"StateLogger", "OnStateEnter", true},
        {"PlayableStateLogger", "OnStateEnter", true},
        {"TwoParameterState", "OnStateEnter", false},
        {"WrongTypesState", "OnStateEnter", false},
        // Five parameters would be called with three or four arguments: refused.
        {"FiveParameterState", "OnStateEnter", false},
        {"MachineLogger", "OnStateMachineEnter", true},
        {"MachineLogger", "OnStateMachineExit", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + "." + c.method);
        MonoClass* klass = Class(c.className);
        ASSERT_NE(nullptr, klass);
        // The count of -1 accepts any number of parameters. The methods with two and five
        // parameters must be found here, so that it is the validator that turns them down.
        MonoMethod* method = FindManagedMethodByName(klass, c.method, -1);
        ASSERT_NE(nullptr, method);
        LogTestCapture quiet;
        const bool machine = std::string(c.method).find("StateMachine") != std::string::npos;
        // The name picks the checker: OnStateMachineEnter contains "StateMachine", OnStateEnter
        // does not. A checker hands back the method it accepts and null for one it refuses.
        MonoMethod* kept = machine ? ValidateStateMachineMessage(method, klass, nullptr) : ValidateStateMessage(method, klass, nullptr);
        EXPECT_EQ(c.accepted, kept != nullptr);
    }
    // The Animator's slot numbers and the script method table are kept apart, so the names are
    // compared to make sure both mean the same method.
    for (const AnimatorBehaviourSlot& slot : kAnimatorBehaviourSlots)
        EXPECT_STREQ(slot.methodName, GetScriptMethodSlotName(slot.slot));
    EXPECT_EQ(&ValidateStateMessage, GetScriptMethodSlotChecker(22));
    EXPECT_EQ(&ValidateStateMachineMessage, GetScriptMethodSlotChecker(28));
    EXPECT_TRUE(GetEngineEventCallbacks().neverRaised25.IsRegistered(Animator::RefreshAllAnimators));
    Animator::CleanupClass();
    EXPECT_FALSE(GetEngineEventCallbacks().neverRaised25.IsRegistered(Animator::RefreshAllAnimators));
}

TEST_F(AnimatorScripting, StringToHashThroughTheScriptCall)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* hash = runtime.FindMethod(Class("AnimatorProbe"), "Hash", 1);
    ASSERT_NE(nullptr, hash);
    struct Case
    {
        const char* utf8;
        bool null;
    };
    // The literal for the accented word is split before its last letter. An escape such as \x9F
    // takes in every hex digit that follows, and the letter e is one.
    for (const Case& c : {Case{"", false}, Case{"Speed", false}, Case{"Base Layer.Idle", false}, Case{"Gr\xC3\xBC\xC3\x9F" "e", false}, Case{nullptr, true}})
    {
        SCOPED_TRACE(c.null ? "(null)" : c.utf8);
        // The null case passes a null reference itself and not a managed string made from a null
        // pointer.
        void* arguments[] = {c.null ? nullptr : NewManagedString(c.utf8)};
        std::string failure;
        MonoObject* boxed = runtime.Invoke(hash, nullptr, arguments, &failure);
        ASSERT_EQ("", failure);
        const int32_t value = *static_cast<int32_t*>(runtime.Table().mono_object_unbox(boxed));
        // A null string has to hash to 0 without an exception. The other cases must match the
        // engine's own hash of the same UTF-8 bytes, although the managed string holds UTF-16.
        EXPECT_EQ(c.null ? 0 : Animator::StringToHash(c.utf8), value) << "UTF-8 bytes for letters above 127";
    }
}

TEST_F(AnimatorScripting, FrameRunsCSharpBehavioursAndRootMotionOnTheMainThreadWithFlagOne)
{
    AnimatorController* controller = MakeController({"StateLogger"});
    Animator* animator = MakeAnimator(controller, "MoveLogger");
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->HasStateMachineBehaviours());
    // Throws away whatever the scripts logged during setup, so the counts below are those of
    // single frames.
    Take();
    const std::string idle = std::to_string(AnimatorTestSupport::kIdleState);
    // Per frame: the state message (the step enters Idle in the first frame that advances), then
    // root motion: the component's callback before the behaviour's move message. Every callback with flag 1
    // (no immediate destruction).
    struct Step
    {
        float deltaTime;
        const char* stateMessage;
    };
    // The zero step comes first and gives an update message; the first step of 0.1 enters Idle,
    // and the next gives an update again.
    for (const Step& step : {Step{0.0f, "update "}, Step{0.1f, "enter "}, Step{0.1f, "update "}})
    {
        SCOPED_TRACE(step.deltaTime);
        animator->Update(step.deltaTime);
        const Lines lines = Take();
        ASSERT_EQ(3u, lines.size());
        // Only the beginning is compared here. The flags at the end of the line are covered by the
        // loop over all three lines.
        EXPECT_EQ(0u, lines[0].find(step.stateMessage + idle));
        EXPECT_EQ("animator move flags 1", lines[1]);
        EXPECT_EQ("state move " + idle + " flags 1", lines[2]);
        for (const std::string& line : lines)
            EXPECT_NE(std::string::npos, line.find("flags 1")) << line;
    }
    // The flag holds only during the callbacks. Were it left set, immediate destruction would stay
    // forbidden after the frame.
    EXPECT_EQ(0u, GetDisallowedCallFlags() & 1u);
}

TEST_F(AnimatorScripting, ABehaviourTakingTheControllerAwayEndsTheFrameSafely)
{
    AnimatorController* controller = MakeController({"ControllerDropper", "StateLogger"});
    Animator* animator = MakeAnimator(controller, "MoveLogger");
    // The controller to drop is still null here, so the dropper's callbacks in this frame leave
    // the Animator alone.
    animator->Update(0.0f);
    Take();
    // Set for exactly one update. The dropper is first in the behaviour list, so the StateLogger
    // behind it would log a line if the dispatch went on.
    g_DroppedController = controller;
    animator->Update(0.1f);
    g_DroppedController = nullptr;
    const Lines lines = Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("dropping flags 1", lines[0]);
    // The Animator lost its bindings in the callback: the second behaviour and the root motion of
    // that frame are skipped.
    EXPECT_EQ(1u, lines.size());
    EXPECT_FALSE(animator->IsInitialized());
    // The controller was only reported as changed and not deleted, so the Animator can bind to it
    // again.
    animator->Update(0.1f);
    EXPECT_TRUE(animator->IsInitialized()) << "bound again at its next update";
}

TEST_F(AnimatorScripting, ManagedRecordsHaveTheFieldOrderTheEngineWrites)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    const int pointer = int(sizeof(void*));
    struct Case
    {
        const char* className;
        std::vector<const char*> fields;
        // The fields' bytes after the object header; 0 when it depends on the pointer size only
        // beyond what the 32-bit product fixes.
        int size32;
        int sizeAny;
    };
    // On 32 bits AnimationEvent has nine fields of 4 bytes (36), then the state info (36) and the
    // clip info (8), 80 in all. Records with references grow with the pointer size and have 0 in
    // the last column, while the first three have the same size everywhere.
    const Case cases[] = {
        {"AnimatorStateInfo", {"m_Name", "m_Path", "m_FullPath", "m_NormalizedTime", "m_Length", "m_Speed", "m_SpeedMultiplier", "m_Tag", "m_Loop"}, 36, 36},
        {"AnimatorClipInfo", {"m_ClipInstanceID", "m_Weight"}, 8, 8},
        {"AnimatorTransitionInfo", {"m_FullPath", "m_UserName", "m_Name", "m_HasFixedDuration", "m_Duration", "m_NormalizedTime", "m_AnyState", "m_TransitionType"}, 32, 32},
        {"HumanBone", {"m_BoneName", "m_HumanName", "limit"}, 52, 0},
        {"SkeletonBone", {"name", "parentName", "position", "rotation", "scale"}, 48, 0},
        {"AnimationEvent",
            {"m_Time", "m_FunctionName", "m_StringParameter", "m_ObjectReferenceParameter", "m_FloatParameter", "m_IntParameter", "m_MessageOptions", "m_Source", "m_StateSender",
                "m_AnimatorStateInfo", "m_AnimatorClipInfo"},
            80, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        MonoClass* klass = runtime.FindClass(m_ModuleImage, "KavriEngine", c.className);
        ASSERT_NE(nullptr, klass);
        int previous = -1;
        for (const char* name : c.fields)
        {
            MonoClassField* field = FindManagedField(klass, name);
            ASSERT_NE(nullptr, field) << name;
            const int offset = GetManagedFieldOffset(field);
            // Starting from -1 lets the first field sit at offset 0. The engine fills these
            // records as blocks of memory, so a field moved in the C# source would receive its
            // neighbour's value.
            EXPECT_GT(offset, previous) << name << " follows the field before it";
            previous = offset;
        }
        // The runtime's instance size includes the object header of two pointers, also for
        // structs, so it is taken off to get the size of the fields alone.
        const int size = runtime.Table().mono_class_instance_size(klass) - 2 * pointer;
        // The 32-bit size is checked for every record. With larger pointers only the records that
        // have a fixed size can be compared.
        if (pointer == 4)
            EXPECT_EQ(c.size32, size);
        else if (c.sizeAny != 0)
            EXPECT_EQ(c.sizeAny, size);
    }
}

TEST_F(AnimatorScripting, BehavioursAreFoundByClassAndByStateOnTheAnimatorsOwnCopies)
{
    AnimatorController* controller = MakeController({"ControllerDropper", "StateLogger", "DerivedStateLogger"});
    Animator* animator = MakeAnimator(controller, nullptr);
    ASSERT_TRUE(animator->HasStateMachineBehaviours());
    // Remembers the ids of the controller's own behaviours, so that every id found on the Animator
    // can be shown to be a different object.
    std::set<int32_t> assets;
    for (const PPtr<MonoBehaviour>& behaviour : controller->GetStateMachineBehaviourList())
        assets.insert(behaviour.GetInstanceID());
    struct Case
    {
        MonoClass* klass;
        size_t count;
    };
    // StateLogger counts 2 because the derived logger is one as well, and the common base class
    // finds all three. A class not on this controller and a null class both give an empty result.
    const Case cases[] = {
        {Class("StateLogger"), 2},
        {Class("DerivedStateLogger"), 1},
        {Class("ControllerDropper"), 1},
        {Class("MachineLogger"), 0},
        {GetAnimationScriptingClasses().stateMachineBehaviour, 3},
        {nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.klass != nullptr ? GetManagedClassName(c.klass) : "null");
        dynamic_array<int32_t> ids(kMemTempAlloc);
        animator->GetBehaviours(c.klass, ids);
        ASSERT_EQ(c.count, ids.size());
        Object* first = animator->GetBehaviour(c.klass);
        // The single search must agree with the first entry of the full one. When nothing is
        // found, null is mapped to id 0 so that both cases fit one comparison.
        EXPECT_EQ(c.count != 0 ? ids[0] : 0, first != nullptr ? first->GetInstanceID() : 0);
        for (int32_t id : ids)
            EXPECT_EQ(0u, assets.count(id)) << "the Animator's copies, not the controller's assets";
    }

    struct KeyCase
    {
        uint32_t hash;
        int32_t layer;
        size_t count;
    };
    // Both parts of the key have to match: the Idle key finds its three behaviours on layer 0
    // only, and Run, which was given none, finds nothing.
    for (const KeyCase& c : {KeyCase{AnimatorTestSupport::kIdleState + 2000, 0, 3}, KeyCase{AnimatorTestSupport::kIdleState + 2000, 1, 0},
             KeyCase{AnimatorTestSupport::kRunState + 2000, 0, 0}})
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        animator->GetBehavioursByKey(int32_t(c.hash), c.layer, ids);
        EXPECT_EQ(c.count, ids.size()) << c.hash << " layer " << c.layer;
    }

    // Without behaviours nothing is bound or found.
    Animator* plain = MakeAnimator(MakeController({}), nullptr);
    dynamic_array<int32_t> none(kMemTempAlloc);
    plain->GetBehaviours(Class("StateLogger"), none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(nullptr, plain->GetBehaviour(Class("StateLogger")));
}

TEST_F(AnimatorScripting, AnimationEventsCallTheScriptMethodWithTheArgumentItsParameterTakes)
{
    Animator* animator = MakeAnimator(MakeController({}), "EventReceiver");
    GameObject* root = animator->GetGameObjectPtr();
    // A second script on the same game object. It logs a line only for NoArgs, which shows that an
    // event goes to every script with the method and not just to the first.
    MonoBehaviour* second = MakeBehaviour("SecondReceiver");
    root->AddComponentInternal(second);
    MonoBehaviour* first = static_cast<MonoBehaviour*>(root->GetComponentAtIndex(1));
    ASSERT_EQ(&kTypeRecordMonoBehaviour, first->GetType());
    Transform* transform = root->GetTransform();
    // The first word, 10, is the hash that the WithEvent script prints back, which proves that the
    // state info reached the managed event.
    const uint32_t stateInfo[9] = {10, 11, 12, 0, 0, 0, 0, 0, 0};
    // Mirrors the managed clip record, an instance id followed by a weight, because Fire is given
    // the bare address. The id 42 comes back in the WithEvent line.
    const struct
    {
        int32_t id;
        float weight;
    } clipInfo{42, 1.0f};
    const std::string refused = "Failed to call AnimationEvent %s of class EventReceiver.\nThe function must have either 0 or 1 parameters and the parameter can "
                                "only be: string, float, int, enum, Object and AnimationEvent.";
    struct Case
    {
        const char* method;
        float f;
        int32_t i;
        const char* data;
        int32_t object;
        Lines lines;
        bool error;
    };
    // The method's parameter type decides which of the event's values is passed and the rest are
    // ignored: WithInt gets 7 although a float and a string are set as well. Id 0 passes null to
    // an object parameter, while a transform for a GameObject parameter is an error and no call.
    // An unknown method name is passed over silently.
    const Case cases[] = {
        {"NoArgs", 2.5f, 7, "x", transform->GetInstanceID(), {"first none flags 1", "second none"}, false},
        {"WithFloat", 2.5f, 7, "x", 0, {"first float 2.5"}, false},
        {"WithInt", 2.5f, 7, "x", 0, {"first int 7"}, false},
        {"WithString", 2.5f, 7, "words", 0, {"first string words"}, false},
        {"WithEnum", 0.0f, 2, "", 0, {"first enum Second"}, false},
        {"WithEnum", 0.0f, 2, "", transform->GetInstanceID(), {"first enum Second"}, false},
        {"WithGameObject", 0.0f, 0, "", 0, {"first gameobject null"}, false},
        {"WithGameObject", 0.0f, 0, "", root->GetInstanceID(), {"first gameobject GameObject"}, false},
        {"WithGameObject", 0.0f, 0, "", transform->GetInstanceID(), {}, true},
        {"WithObject", 0.0f, 0, "", transform->GetInstanceID(), {"first object Transform"}, false},
        {"WithObject", 0.0f, 0, "", first->GetInstanceID(), {"first object EventReceiver"}, false},
        {"WithEvent", 0.0f, 3, "s", 0, {"first event WithEvent s 3 legacy False animator True clip 42 hash 10 object null"}, false},
        {"TwoParameters", 0.0f, 0, "", 0, {}, true},
        {"WithVector", 0.0f, 0, "", 0, {}, true},
        {"NoSuchMethod", 0.0f, 0, "", 0, {}, false},
    };
    Take();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " object " + std::to_string(c.object));
        AnimationEvent event;
        event.functionName = c.method;
        event.floatParameter = c.f;
        event.intParameter = c.i;
        event.data = c.data;
        event.objectReferenceParameter = PPtr<Object>(c.object);
        LogTestCapture capture;
        // The result is true even when the method is refused or unknown. Only the inactive game
        // object at the end of this test gives false.
        EXPECT_TRUE(AnimationEvent::Fire(event, animator, nullptr, stateInfo, &clipInfo));
        EXPECT_EQ(c.lines, Take());
        // The scripts' own lines reach the log too: only the dispatch's error counts here.
        std::vector<CapturedListenerCall> errors;
        // Picks out the dispatcher's errors by how they begin, since the fixtures' own log lines
        // end up in the same capture.
        for (const CapturedListenerCall& call : capture.listened)
            if (call.text.find("Failed to call AnimationEvent") == 0)
                errors.push_back(call);
        ASSERT_EQ(c.error ? 1u : 0u, errors.size());
        if (c.error)
        {
            char expected[512];
            std::snprintf(expected, sizeof(expected), refused.c_str(), c.method);
            std::string text = errors[0].text;
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            EXPECT_EQ(expected, text) << "without the line end the log adds";
            EXPECT_EQ(128, errors[0].line);
            EXPECT_EQ("", errors[0].file);
            // The error points to the script component whose method was refused and not to the
            // Animator that fired the event.
            EXPECT_EQ(first->GetInstanceID(), errors[0].instanceID);
        }
        EXPECT_EQ(nullptr, event.animatorClipInfo) << "the stored record keeps no dispatch pointer";
    }
    EXPECT_EQ(0u, GetDisallowedCallFlags() & 1u);

    // A disabled script is called too; an inactive game object calls nothing.
    second->SetEnabled(false);
    AnimationEvent event;
    event.functionName = "NoArgs";
    // State and clip info may be null. NoArgs takes no event, so nothing of them is needed in the
    // call.
    EXPECT_TRUE(AnimationEvent::Fire(event, animator, nullptr, nullptr, nullptr));
    EXPECT_EQ((Lines{"first none flags 1", "second none"}), Take());
    root->SetActive(false);
    // The early false comes with no script called at all, unlike for the disabled script just
    // above.
    EXPECT_FALSE(AnimationEvent::Fire(event, animator, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Take().empty());
    root->SetActive(true);
}

TEST_F(AnimatorScripting, AClipEventReachesTheScriptWhenTheAnimatorPlaysPastIt)
{
    AnimatorController* controller = MakeController({});
    AnimationClip* idle = PPtr<AnimationClip>(controller->GetAnimationClipList()[0]).Get();
    ASSERT_NE(nullptr, idle);
    AnimationEvent event;
    // Lies between two frame ends, 0.1 and 0.2, so it is clear which step passes it and rounding
    // of the time cannot matter.
    event.time = 0.15f;
    event.functionName = "WithEvent";
    event.data = "idle";
    std::vector<AnimationEvent> events{event};
    idle->SetEvents(events.data(), events.size());
    Animator* animator = MakeAnimator(controller, "EventReceiver");
    animator->Update(0.0f);
    Take();
    Lines lines;
    // Four steps go on well past the event, and the lines of all frames are collected, so a second
    // firing would show as an extra line.
    for (int frame = 0; frame < 4; ++frame)
    {
        animator->Update(0.1f);
        for (const std::string& line : Take())
            lines.push_back(line);
    }
    // The clip id and the hash come from the playing state, so the event is delivered with the
    // state and clip it belongs to. The 0 is the int parameter that was never set.
    const std::string expected = "first event WithEvent idle 0 legacy False animator True clip " + std::to_string(idle->GetInstanceID()) + " hash " +
        std::to_string(AnimatorTestSupport::kIdleState) + " object null";
    EXPECT_EQ(Lines{expected}, lines) << "fired once, as the Idle state passes 0.15 s";
}

TEST_F(AnimatorScripting, ParameterCallsFromCSharpByNameAndByIdAndTheNullAnimatorException)
{
    // Parameters under their names' hashes, as scripts name them.
    Animator* animator = MakeAnimator(MakeController({}, true), nullptr);
    animator->Update(0.0f);
    // The C# methods are given the Animator's managed object, so each call crosses from script to
    // engine the way it does in a game.
    MonoObject* managed = GetOrCreateScriptingWrapper(animator);
    ASSERT_NE(nullptr, managed);
    Take();
    EXPECT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorCalls", "Parameters", {managed}));
    // The damped set moves half way from 0.5 towards 1 in a quarter of the half-second damping.
    float damped = 0.0f;
    const Lines lines = Take();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("float 0.50 0.50", lines[0]);
    // Only the beginning of the damped value is fixed here. The exact float is read below and has
    // to lie strictly between 0.5, the start, and 1, the target.
    EXPECT_EQ(0u, lines[1].find("damped 0.")) << lines[1];
    EXPECT_EQ("bool True int 3 3", lines[2]);
    EXPECT_EQ("wrong type 0.00 missing 0 null 0.00", lines[3]);
    EXPECT_EQ("curve False initialized True", lines[4]);
    EXPECT_EQ("speed 2.00", lines[5]);
    animator->GetFloat(Animator::StringToHash("Speed"), damped);
    EXPECT_GT(damped, 0.5f);
    EXPECT_LT(damped, 1.0f);
    // Starts as true, so a GetBool that wrote nothing would fail the check below.
    bool jump = true;
    animator->GetBool(Animator::StringToHash("Jump"), jump);
    EXPECT_FALSE(jump) << "set, then reset by id";

    // The settings through their calls, and Play reaching the state machine: Run at half its second.
    EXPECT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorCalls", "Settings", {managed}));
    EXPECT_EQ((Lines{"settings True True UnscaledTime True False CullCompletely False False", "states True False False"}), Take());
    EXPECT_TRUE(animator->GetApplyRootMotion());
    EXPECT_FALSE(animator->GetFireEvents());
    // Nine words for the state info record, whose first one is the short name hash. The hash shows
    // that Play from C# changed the state and not just that the call returned.
    uint32_t info[9] = {};
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(AnimatorTestSupport::kRunState, info[0]) << "the short name hash of the played state";
    // The Settings call left event firing off, so the Animator gets its usual settings back before
    // the last part.
    animator->SetFireEvents(true);
    animator->SetLogWarnings(true);

    // A destroyed Animator raises with an empty message (a null reference never reaches the
    // engine: the managed call checks it first).
    m_Animators.clear();
    DestroyObjectImmediate(animator, false);
    // The managed object outlives the engine object. Every call through it has to raise the
    // exception, and none may reach the destroyed Animator.
    EXPECT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorCalls", "Exceptions", {managed}));
    EXPECT_EQ((Lines{"set float NullReferenceException ''", "get float NullReferenceException ''", "trigger NullReferenceException ''",
                  "speed NullReferenceException ''", "update NullReferenceException ''", "play NullReferenceException ''",
                  "culling NullReferenceException ''"}),
        Take());
}

TEST_F(AnimatorScripting, ALegacyStatePassingAnEventCallsTheScriptAsTheLegacySource)
{
    // The legacy state hands itself as the sender; the owner's game object carries the script.
    Animator* owner = MakeAnimator(MakeController({}), "EventReceiver");
    AnimationClip* clip = m_Objects.Make<AnimationClip>();
    clip->SetName("walk");
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    clip->GetPositionCurves().push_back(Vector3Curve());
    Vector3Curve& curve = clip->GetPositionCurves().back();
    // The keys at 0 and 1 second, one unit apart and with slopes of 1, give a straight movement
    // and a clip one second long, so the event at 0.25 falls inside it.
    curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    // The keys were added directly to the array, so anything the curve had cached about them must
    // be dropped.
    curve.curve.InvalidateCache();
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "WithEvent";
    event.data = "step";
    event.intParameter = 4;
    clip->SetEvents(&event, 1);
    AnimationState state;
    state.Init(EngineString("walk", kMemTempAlloc), clip, 0.0, kWrapLoop, false);
    state.SetEnabled(true);
    Take();
    // The first update stays short of the event at 0.25 and the second goes past it, so the event
    // is seen in exactly one of them.
    state.Update(0.1, owner);
    EXPECT_TRUE(Take().empty());
    state.Update(0.3, owner);
    // A legacy source has no state or clip info to offer, so the script reads 0 for the clip and
    // the hash, and the flags name the legacy side.
    EXPECT_EQ(Lines{"first event WithEvent step 4 legacy True animator False clip 0 hash 0 object null"}, Take());
}

// Where a clip's event falls in the frame's callbacks: in the frame that passes it, the event
// comes first, then the state machine behaviours' messages, then root motion (the component's
// callback before the behaviour's move message); every one on the main thread with flag 1.
TEST_F(AnimatorScripting, AClipEventComesBeforeTheBehavioursAndRootMotionOfItsFrame)
{
    AnimatorController* controller = MakeController({"StateLogger"});
    AnimationClip* idle = PPtr<AnimationClip>(controller->GetAnimationClipList()[0]).Get();
    ASSERT_NE(nullptr, idle);
    AnimationEvent event;
    event.time = 0.15f;
    event.functionName = "NoArgs";
    idle->SetEvents(&event, 1);
    Animator* animator = MakeAnimator(controller, "MoveLogger");
    // Added after the Animator and the move script, so its line comes first because of the frame's
    // own order and not because of the order of components.
    animator->GetGameObjectPtr()->AddComponentInternal(MakeBehaviour("EventReceiver"));
    animator->Update(0.0f);
    animator->Update(0.1f);
    // Discards the first two frames. The Animator is now in Idle at 0.1, and the next step goes
    // from there to 0.2 and past the event at 0.15.
    Take();
    animator->Update(0.1f);
    const std::string idleHash = std::to_string(AnimatorTestSupport::kIdleState);
    EXPECT_EQ((Lines{"first none flags 1", "update " + idleHash + " flags 1", "animator move flags 1", "state move " + idleHash + " flags 1"}), Take());
    // From 0.2 to 0.3 the event lies behind the playing time, so the frame has the same callbacks
    // without the event's line.
    animator->Update(0.1f);
    EXPECT_EQ((Lines{"update " + idleHash + " flags 1", "animator move flags 1", "state move " + idleHash + " flags 1"}), Take()) << "passed once";
}
