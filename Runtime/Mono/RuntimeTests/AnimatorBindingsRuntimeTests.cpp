// The Animator's script calls against the real latest runtime, one table per calling convention:
// every call on a destroyed Animator (NullReferenceException with an empty message, except the
// calls that never look at `this`), a null System.Type refused with "(null)" before `this`,
// vectors and rotations through references, layers, states and clip records (arrays and a
// caller's list), parameter and behaviour arrays, object results, the recorder, and the
// registration table in its order.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/animator/HumanoidSceneTestSupport.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/AnimatorBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/RuntimeTests/AnimationScriptingTest.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Calls C# fixture methods on live, destroyed and graphless Animators and compares what they print
// with expected text. The fixture builds an Animator on a small Idle and Run controller, hands its
// script wrapper to a named fixture method and, for labelled output, turns the printed lines into
// a map that a test compares whole. Some tests then read the native Animator as well, to show that
// both sides hold the same values. A wrapper must be fetched before its Animator is destroyed, and
// a destroyed Animator must leave the list that the teardown walks.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The base fixture destroys what is in m_Animators first and deletes what is in m_Owned after it,
// so whatever a test makes by hand has to go into one of the two lists.
class AnimatorBindings : public AnimatorScriptingTest
{
protected:
    AnimatorBindings() : AnimatorScriptingTest(RegisterAnimationModuleInternalCalls) {}
    void SetUp() override
    {
        AnimatorScriptingTest::SetUp();
        // The base's early return leaves only the base's SetUp, so the check is repeated here;
        // without it the class lookups below would run with no manager.
        if (m_Manager == nullptr)
            return;
        // As an assembly load does: the list layout that clip records are filled through.
        const CommonManagedClasses common = GetCommonManagedClasses();
        // A fatal failure in SetUp keeps the test body from running, so no clip record is filled
        // through a list layout that was not confirmed.
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    }
    // Idle and Run with parameters under their names' hashes; one QuietState on Idle.
    AnimatorController* MakeController()
    {
        // Each call stores its own clips in m_Idle and m_Run; after two controllers the fields
        // name the clips of the second.
        AnimatorController* controller = AnimatorTestSupport::MakeIdleRunController(m_Objects, &m_Idle, &m_Run);
        controller->GetStateMachineBehaviourList().push_back(PPtr<MonoBehaviour>(MakeBehaviour("QuietState")->GetInstanceID()));
        // Two steps lead to the behaviour: a state's range selects entries of this index list, and
        // each entry is a position in the behaviour list. Start 0 and count 1 select the entry 0,
        // which is the QuietState pushed above.
        controller->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0);
        // The key is kIdleState plus 2000, not the bare kIdleState that scripts read back as the
        // current state.
        StateRange& range = controller->GetBehaviourDescription().m_StateMachineBehaviourRanges[StateKey{AnimatorTestSupport::kIdleState + 2000, 0}];
        range.m_StartIndex = 0;
        range.m_Count = 1;
        // Runs after the behaviour, its index and its range are in place, so that loading sees the
        // finished description.
        controller->OnLoaded();
        return controller;
    }
    Animator* MakeAnimator()
    {
        Animator* animator = AnimatorTestSupport::AddAnimatorWithChild(m_Objects, "Root");
        // The controller is set before loading, and the update of zero seconds then evaluates it
        // without advancing time. The state test relies on this: it expects Idle as the current
        // state and no next one.
        animator->SetRuntimeAnimatorController(MakeController());
        animator->OnLoaded();
        animator->Update(0.0f);
        m_Animators.push_back(animator);
        return animator;
    }
    // The fixture's lines for one Animator; the label before ": " keys the outcome after it.
    std::map<std::string, std::string> Outcomes(const char* method, Animator* animator, MonoObject* managed = nullptr)
    {
        // A destroyed Animator can be tested only through a wrapper fetched earlier, so such
        // callers pass the wrapper and leave the Animator null.
        MonoObject* self = managed != nullptr ? managed : GetOrCreateScriptingWrapper(animator);
        // Drops lines left by an earlier call; they would otherwise be read as outcomes of this
        // one.
        Take();
        EXPECT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorConventions", method, {self}));
        std::map<std::string, std::string> outcomes;
        for (const std::string& line : Take())
        {
            // The first ": " splits the line, so an outcome may contain another. "GetLayerIndex
            // missing: -1" gives the key "GetLayerIndex missing" and the value "-1"; the 2 skips
            // the colon and the space.
            const size_t colon = line.find(": ");
            EXPECT_NE(std::string::npos, colon) << line;
            // A repeated label overwrites the earlier outcome, so tests that count the outcomes
            // need a distinct label for each call.
            if (colon != std::string::npos)
                outcomes[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return outcomes;
    }

    AnimationClip* m_Idle = nullptr;
    AnimationClip* m_Run = nullptr;
};

// Exception type, then the message in quotes. The empty quotes tell a destroyed Animator apart
// from a refused null type, whose message is "(null)".
const char* const kNullReference = "NullReferenceException ''";

// Two decimals, as the fixture prints its numbers, so native and script values can be compared as
// text.
std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0, where a cast
// would give 1065353216.
float AsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// The native records as the scripts' fields print them: the managed layouts must read the same words.
std::string TransitionText(const Animator& animator)
{
    uint32_t info[8] = {};
    animator.GetAnimatorTransitionInfo(0, info);
    // The signed casts print a hash as a C# int does: 0xFFFFFFFF reads -1, not 4294967295. Only
    // the low byte of word 6 counts as the flag. Words 3 and 7 are not compared.
    return std::to_string(int32_t(info[0])) + " " + std::to_string(int32_t(info[1])) + " " + std::to_string(int32_t(info[2])) + " " + Fixed(AsFloat(info[4])) + " " +
        Fixed(AsFloat(info[5])) + " " + ((info[6] & 0xFF) != 0 ? "True" : "False");
}

std::string NextStateText(const Animator& animator)
{
    uint32_t info[9] = {};
    animator.GetNextAnimatorStateInfo(0, info);
    // Words 1 and 6 are left out of the comparison. The flag in word 8 is tested as a whole word,
    // unlike the transition's.
    return std::to_string(int32_t(info[0])) + " " + std::to_string(int32_t(info[2])) + " " + Fixed(AsFloat(info[3])) + " " + Fixed(AsFloat(info[4])) + " " +
        Fixed(AsFloat(info[5])) + " " + std::to_string(int32_t(info[7])) + " " + (info[8] != 0 ? "True" : "False");
}
}

TEST_F(AnimatorBindings, TheTableRegistersEveryCallOnceInItsOrder)
{
    // The clip information's lookup first, then the Animator's calls: a few landmarks of the order.
    ASSERT_STREQ("KavriEngine.AnimatorClipInfo::ClipInstanceToScriptingObject", kAnimatorBindingNames[0]);
    // Rows pinned along the table: a call inserted or removed before a landmark shifts it and
    // fails that row. Row 1, for example, must read "KavriEngine.Animator::get_isOptimizable".
    const std::pair<int, const char*> landmarks[] = {{1, "get_isOptimizable"}, {24, "get_gravityWeight"}, {43, "INTERNAL_CALL_SetBoneLocalRotationInternal"},
        {54, "GetCurrentAnimatorStateInfo"}, {63, "get_parameters"}, {81, "IsControlled"}, {103, "StringToHash"}, {109, "SetFloatString"},
        {128, "SetFloatIDDamp"}, {140, "set_fireEvents"}};
    for (const auto& [row, method] : landmarks)
        EXPECT_EQ(std::string("KavriEngine.Animator::") + method, kAnimatorBindingNames[row]) << row;
    std::set<std::string> names;
    int count = 0;
    // The names end with a null entry, and the functions are read at the same index, so the two
    // arrays must stay in step.
    for (; kAnimatorBindingNames[count] != nullptr; ++count)
    {
        // The insertion reports false for a name already in the set, which is how a call
        // registered twice is caught.
        EXPECT_TRUE(names.insert(kAnimatorBindingNames[count]).second) << kAnimatorBindingNames[count];
        EXPECT_NE(nullptr, kAnimatorBindingFunctions[count]) << kAnimatorBindingNames[count];
    }
    EXPECT_EQ(kAnimatorBindingCount, count);
}

TEST_F(AnimatorBindings, EveryCallOnADestroyedAnimatorRaisesExceptTheCallsThatNeverLookAtThis)
{
    Animator* animator = MakeAnimator();
    // Fetched while the Animator is alive; the wrapper outlives it and is what the script calls
    // are made on.
    MonoObject* managed = GetOrCreateScriptingWrapper(animator);
    ASSERT_NE(nullptr, managed);
    // Emptied before the destruction, or the teardown would destroy the same Animator again.
    m_Animators.clear();
    DestroyObjectImmediate(animator, false);
    const std::map<std::string, std::string> outcomes = Outcomes("EveryCall", nullptr, managed);
    const std::map<std::string, std::string> unchecked = {
        {"IsControlled", "False"}, {"set recorderStartTime", "done"}, {"set recorderStopTime", "done"}};
    // The 139 instance calls (StringToHash is static and the clip record's lookup is not the Animator's).
    EXPECT_EQ(139u, outcomes.size());
    for (const auto& [label, outcome] : outcomes)
    {
        const auto special = unchecked.find(label);
        // The three labels above must give their own outcome; the others must give the null
        // reference with its empty message.
        EXPECT_EQ(special != unchecked.end() ? special->second : std::string(kNullReference), outcome) << label;
    }
}

TEST_F(AnimatorBindings, ANullTypeIsRefusedBeforeTheAnimatorIsLookedAt)
{
    Animator* live = MakeAnimator();
    Animator* gone = MakeAnimator();
    MonoObject* goneManaged = GetOrCreateScriptingWrapper(gone);
    // Takes off the Animator made last, which is the one destroyed next; the live one stays for
    // the teardown.
    m_Animators.pop_back();
    DestroyObjectImmediate(gone, false);
    for (MonoObject* managed : {GetOrCreateScriptingWrapper(live), goneManaged})
    {
        const std::map<std::string, std::string> outcomes = Outcomes("NullTypes", nullptr, managed);
        // Without the count, an empty map would pass the loop below unchecked.
        ASSERT_EQ(3u, outcomes.size());
        for (const auto& [label, outcome] : outcomes)
            EXPECT_EQ("NullReferenceException '(null)'", outcome) << label;
    }
}

TEST_F(AnimatorBindings, VectorsAndRotationsCrossThroughReferences)
{
    Animator* animator = MakeAnimator();
    const std::map<std::string, std::string> outcomes = Outcomes("Vectors", animator);
    // The expected root rotation has unit length (0.36 + 0.64 = 1), so normalising it would not
    // change the printed numbers.
    const std::map<std::string, std::string> expected = {
        {"rootPosition", "1.00,2.00,3.00"},
        {"rootRotation", "0.00,0.60,0.00,0.80"},
        {"deltaPosition", "0.00,0.00,0.00"},
        {"deltaRotation", "0.00,0.00,0.00,1.00"},
        {"pivotPosition", "0.00,0.00,0.00"},
        {"targetRotation", "0.00,0.00,0.00,1.00"},
        // A generic Animator has no body or goals: nothing is stored.
        {"generic bodyPosition", "0.00,0.00,0.00"},
        {"generic GetIKPosition", "0.00,0.00,0.00"},
    };
    EXPECT_EQ(expected, outcomes);
    EXPECT_EQ(Vector3f(1, 2, 3), animator->GetRootPosition());
}

TEST_F(AnimatorBindings, LayersStatesAndClipRecordsReachScriptsAsArraysAndInTheCallersList)
{
    Animator* animator = MakeAnimator();
    // Read after MakeAnimator, because building the controller is what sets m_Idle.
    const std::string idle = std::to_string(m_Idle->GetInstanceID());
    const std::map<std::string, std::string> outcomes = Outcomes("States", animator);
    // Built after the fixture has run: the last two entries read the native records as the
    // cross-fade left them, and before the call they would describe an Animator with no next
    // state.
    const std::map<std::string, std::string> expected = {
        {"layerCount", "1"},
        {"GetLayerName", "Base Layer"},
        {"GetLayerIndex", "0"},
        {"GetLayerIndex missing", "-1"},
        {"GetLayerIndex null", "-1"},
        {"current", std::to_string(AnimatorTestSupport::kIdleState)},
        {"next", "0"},
        {"transition", "0"},
        {"in transition", "False"},
        {"current clips", "1"},
        {"current clip", idle + " 1.00"},
        // The list keeps its longer array; only the count and the version move.
        {"list", "1 " + idle + " same array True version +1"},
        {"next list", "0 version +2"},
        {"grown list", "1 " + idle},
        // CrossFade (hash, duration, layer, offset, transition): Run is the next state, played by its clip.
        {"after cross-fade", "True " + std::to_string(AnimatorTestSupport::kRunState) + " 1"},
        {"transition record", TransitionText(*animator)},
        {"next record", NextStateText(*animator)},
    };
    EXPECT_EQ(expected, outcomes);
}

TEST_F(AnimatorBindings, TheClipRecordsObjectIsNullForAnIdThatResolvesToNothing)
{
    Animator* animator = MakeAnimator();
    AnimationClip* gone = KAVRI_NEW(AnimationClip, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gone);
    // Taken before the deletion, so the id once belonged to a real object and now resolves to
    // nothing.
    const int32_t goneID = gone->GetInstanceID();
    DeleteObject(gone);
    // The live id is an Animator's, not a clip's, and still yields its object. Integers are passed
    // to the method by address, hence the named variables.
    int32_t liveID = animator->GetInstanceID();
    int32_t deadID = goneID;
    Take();
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorConventions", "ClipObjects", {&liveID, &deadID}));
    EXPECT_EQ((Lines{"live Animator", "null", "null"}), Take());
}

TEST_F(AnimatorBindings, ParameterAndBehaviourArraysHoldOneObjectPerRecord)
{
    Animator* animator = MakeAnimator();
    Take();
    // Called directly because these lines have no ": " label ("Speed:Float" lacks the space), and
    // Outcomes fails such a line.
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorConventions", "Arrays", {GetOrCreateScriptingWrapper(animator)}));
    EXPECT_EQ((Lines{"parameters Speed:Float Flag:Bool Count:Int Jump:Trigger count 4 class KavriEngine.AnimatorControllerParameter",
                  "behaviours QuietState 1 QuietState 0"}),
        Take());
}

TEST_F(AnimatorBindings, ObjectResultsAndTheControllerAndAvatarArguments)
{
    Animator* animator = MakeAnimator();
    // The transform's wrapper goes in as a second argument for the script to compare with.
    // Outcomes passes only one, so the splitting is repeated below, where unlabelled lines are
    // skipped.
    MonoObject* own = GetOrCreateScriptingWrapper(animator->GetGameObjectPtr()->GetTransform());
    ASSERT_NE(nullptr, own);
    Take();
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AnimatorConventions", "Objects", {GetOrCreateScriptingWrapper(animator), own}));
    std::map<std::string, std::string> outcomes;
    for (const std::string& line : Take())
        if (line.find(": ") != std::string::npos)
            outcomes[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
    const std::map<std::string, std::string> expected = {
        {"avatarRoot is own transform", "True"},
        {"controller", "RuntimeAnimatorController"},
        {"avatar", "null"},
        {"bone", "null"},
        {"graph", "True"},
        // Without a controller there is no controller playable to ask: -1 and no parameters.
        {"without controller", " False -1 0"},
        {"controller back", "True True"},
    };
    EXPECT_EQ(expected, outcomes);
}

TEST_F(AnimatorBindings, AnAnimatorWithoutAGraphGivesAZeroGraphHandle)
{
    // Not on a game object: it never made a graph.
    Animator* bare = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(bare);
    // With no game object to go with, this Animator is left to the list that is deleted directly.
    m_Owned.push_back(bare);
    ASSERT_FALSE(bare->GetGraphHandle().IsValid());
    EXPECT_EQ((std::map<std::string, std::string>{{"graph", "False False"}}), Outcomes("Graph", bare));
    Animator* bound = MakeAnimator();
    ASSERT_TRUE(bound->GetGraphHandle().IsValid());
    EXPECT_EQ((std::map<std::string, std::string>{{"graph", "True True"}}), Outcomes("Graph", bound));
}

TEST_F(AnimatorBindings, ThePlaybackTimeIsMinusOneOutsidePlaybackAndTheRecorderTimesCannotBeSet)
{
    Animator* animator = MakeAnimator();
    const std::map<std::string, std::string> outcomes = Outcomes("Recorder", animator);
    const std::map<std::string, std::string> expected = {
        {"idle", "Offline -1.00"},
        {"recording", "Record -1.00"},
        {"times unchanged", "True True"},
        {"stopped", "Offline"},
    };
    EXPECT_EQ(expected, outcomes);
    // The native mode must agree with the "Offline" that the script read after stopping.
    EXPECT_EQ(int32_t(kRecorderOffline), animator->GetRecorderMode());
}

TEST_F(AnimatorBindings, AHumansGoalsHintsBonesAndLookAtWeightsByTheirScriptNumbers)
{
    HumanoidRig rig;
    const HumanoidScene scene = MakeHumanoidScene(rig, m_Objects, "H");
    ASSERT_NE(nullptr, scene.avatar);
    Avatar* avatar = scene.avatar;
    GameObject* root = scene.Root();
    const std::vector<GameObject*>& nodes = scene.nodes;
    // Assembled by hand because MakeAnimator gives no avatar, and the avatar has to be set before
    // loading and the first update.
    Animator* human = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(human);
    root->AddComponentInternal(human);
    human->SetAvatar(avatar);
    human->SetRuntimeAnimatorController(MakeController());
    human->OnLoaded();
    human->Update(0.0f);
    m_Animators.push_back(human);
    // The goal, hint and bone checks below need an initialized human, so the test stops here
    // otherwise.
    ASSERT_TRUE(human->IsInitialized());
    MonoObject* head = GetOrCreateScriptingWrapper(nodes[rig.Node(kHead)]->GetTransform());
    MonoObject* leftHand = GetOrCreateScriptingWrapper(nodes[rig.Node(kLeftHand)]->GetTransform());
    Take();
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "HumanCalls", "Human", {GetOrCreateScriptingWrapper(human), head, leftHand}));
    EXPECT_EQ((Lines{"human True", "body 1.00,2.00,3.00", "goals 4.00,0.00,0.00 0.25 0.00 0.75",
                  "hints 0.00,5.00,0.00 0.50", "bones True True True"}),
        Take());
    // The script numbers are the native goals and hints: right hand 3, left hand 2, right foot 1,
    // right elbow 3, left knee 0.
    EXPECT_EQ(Vector3f(4, 0, 0), human->GetGoalPosition(3));
    // The other three goals must not hold the position, which would show script numbers landing on
    // the wrong goal.
    for (int32_t goal = 0; goal < 3; ++goal)
        EXPECT_NE(Vector3f(4, 0, 0), human->GetGoalPosition(goal)) << goal;
    EXPECT_FLOAT_EQ(0.25f, human->GetGoalWeightPosition(2));
    EXPECT_FLOAT_EQ(0.75f, human->GetGoalWeightRotation(1));
    EXPECT_EQ(Vector3f(0, 5, 0), human->GetHintPosition(3));
    EXPECT_FLOAT_EQ(0.5f, human->GetHintWeightPosition(0));
    // Body, head and eyes scaled by the overall weight 0.5; the clamp as given.
    const Vector4f weights = human->GetLookAtWeights();
    // Undoing the overall 0.5 gives the weights before scaling: body 0.6, head 0.5 and eyes 1.0,
    // so 0.6 * 0.5 = 0.3. The clamp's 0.2 would read 0.1 if it were scaled too.
    EXPECT_FLOAT_EQ(0.3f, weights.x);
    EXPECT_FLOAT_EQ(0.25f, weights.y);
    EXPECT_FLOAT_EQ(0.5f, weights.z);
    EXPECT_FLOAT_EQ(0.2f, weights.w);
}
