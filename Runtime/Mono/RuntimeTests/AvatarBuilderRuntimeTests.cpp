// Scripts building avatars and optimising an Animator's hierarchy through the real latest runtime:
// generic and human avatars from real hierarchies (a failed build logs its one message and still
// returns an avatar), "go is null" for a missing game object, the human description's round trip
// through the engine's form, and optimise / de-optimise on real game objects.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/AvatarBuilderBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Each test builds a small bone hierarchy from a table, calls static methods of the managed class
// AvatarBuilderProbe on it, and checks the resulting avatar, Animator or log from the native side.
// The fixture first brings up the managed side and a fresh director manager, then supplies helpers
// that turn table rows into game objects, wrap them, invoke the script and unwrap what it returns.
// Rigs and avatars made through those helpers are remembered by instance ID and destroyed before
// the base teardown. A rig must exist before its wrapper is passed, and the Animator needs its
// avatar before the hierarchy is optimised.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Converts the managed description to the native form and writes the result back over the same
// struct, so the calling script sees in its own variable what both conversions made of its values.
void ProbeRoundTrip(ManagedHumanDescription* description)
{
    HumanDescription native;
    HumanDescriptionFromScripting(*description, native);
    HumanDescriptionToScripting(native, *description);
}

// Handed to the fixture's base class as a callback. The string must match the namespace, class and
// method of the managed declaration exactly, and the cast drops the signature, so a changed
// parameter list on either side goes unnoticed by the C++ compiler.
void RegisterAvatarBuilderProbes()
{
    RegisterAnimationModuleInternalCalls();
    RegisterInternalCall("KavriTest.Animation.AvatarBuilderProbe::RoundTrip", reinterpret_cast<const void*>(&ProbeRoundTrip));
}

// {transform, parent, x, y, z}: the humanoid the fixture script describes, root first.
struct RigBone
{
    const char* name;
    // Matched by name against the bones made earlier; null marks the root.
    const char* parent;
    // Position relative to the parent, not to the root: HeadBone ends up at height 1 + 0.2 + 0.4 =
    // 1.6.
    float x, y, z;
};
// A row must come after its parent's row, because MakeRig searches only the bones already made.
// Names must stay unique, as parents are found by name alone. The human test expects exactly these
// 16 nodes and also uses the name HipsBone.
const RigBone kHumanoid[] = {
    {"Root", nullptr, 0, 0, 0},
    {"HipsBone", "Root", 0, 1, 0},
    {"SpineBone", "HipsBone", 0, 0.2f, 0},
    {"HeadBone", "SpineBone", 0, 0.4f, 0},
    {"LeftArm", "SpineBone", 0.2f, 0.3f, 0},
    {"LeftForeArm", "LeftArm", 0.3f, 0, 0},
    {"LeftHandBone", "LeftForeArm", 0.25f, 0, 0},
    {"RightArm", "SpineBone", -0.2f, 0.3f, 0},
    {"RightForeArm", "RightArm", -0.3f, 0, 0},
    {"RightHandBone", "RightForeArm", -0.25f, 0, 0},
    {"LeftThigh", "HipsBone", 0.1f, -0.05f, 0},
    {"LeftShin", "LeftThigh", 0, -0.45f, 0},
    {"LeftFootBone", "LeftShin", 0, -0.45f, 0.05f},
    {"RightThigh", "HipsBone", -0.1f, -0.05f, 0},
    {"RightShin", "RightThigh", 0, -0.45f, 0},
    {"RightFootBone", "RightShin", 0, -0.45f, 0.05f},
};
// The order matters to the tests: RightHand is row 3, counting from 0, and is expected at skeleton
// index 3 of 5.
const RigBone kGeneric[] = {
    {"Root", nullptr, 0, 0, 0},
    {"Hips", "Root", 0, 1, 0},
    {"Spine", "Hips", 0, 0.3f, 0},
    {"RightHand", "Spine", 0.3f, 0.2f, 0},
    {"LeftLeg", "Hips", -0.1f, -0.5f, 0},
};

// Shared state for these tests. Going through MakeRig and AvatarOf is what registers an object for
// cleanup; one created by other means needs its own owner.
class AvatarBuilderScripting : public ModuleScriptingTest
{
protected:
    AvatarBuilderScripting() : ModuleScriptingTest("KavriEngine.AnimationModule.dll", "KavriTestAnimationFixtures.dll", RegisterAvatarBuilderProbes, InvalidateAnimationScriptingClasses) {}
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        // As the module's registration does: run-time avatars get the module's managed class.
        TypeRecord* const types[] = {&kTypeRecordAvatar, &kTypeRecordAnimator};
        SetModuleOfTypes("Animation", types, 2);
        ModuleScriptingTest::SetUp();
        // Without a manager there is no managed runtime to prepare; TearDown tests the same
        // pointer, so it skips the matching cleanup.
        if (m_Manager == nullptr)
            return;
        HumanTrait::InitializeTables();
        InvalidateAnimationScriptingClasses();
        // Replacing the director manager keeps playables left by an earlier test out of this one.
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            // Looking each ID up again skips objects that a test has already destroyed; a stored
            // pointer would dangle there.
            for (int32_t id : m_Roots)
                if (Object* root = FindObjectByInstanceID(id))
                    DestroyObjectImmediate(root, false);
            for (int32_t id : m_Avatars)
                if (Object* avatar = FindObjectByInstanceID(id))
                    DestroyObjectImmediate(avatar, false);
            {
                // The capture lives only for this block, so messages logged while pending commands
                // are processed stay out of the test's output.
                LogTestCapture quiet;
                GetDirectorManager()->ProcessCommands();
            }
            DestroyDirectorManager();
            CreateDirectorManager();
        }
        ModuleScriptingTest::TearDown();
    }

    // Makes one game object per row, parents it, then sets its local position, so the table's
    // numbers are final whatever parenting does. A misspelt parent name leaves the bone unparented
    // without an error. Only the first object is remembered for teardown, since the others are
    // expected to hang below it.
    template<size_t N>
    GameObject* MakeRig(const RigBone (&bones)[N])
    {
        std::vector<GameObject*> made;
        for (const RigBone& bone : bones)
        {
            GameObject& object = CreateGameObject(EngineString(bone.name, kMemString), "Transform", nullptr);
            for (GameObject* parent : made)
                if (bone.parent != nullptr && std::string(parent->GetName()) == bone.parent)
                    Transform::SetParent(object.GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
            object.GetTransform()->SetLocalPosition(Vector3f(bone.x, bone.y, bone.z));
            made.push_back(&object);
        }
        m_Roots.push_back(made[0]->GetInstanceID());
        return made[0];
    }
    MonoObject* Wrapper(Object* object) { return GetOrCreateScriptingWrapper(object); }
    // Finds the probe method by name and argument count, then invokes it as a static. References
    // go in as the object pointer itself and value types as the address of the value, which is why
    // bools are passed with &. When the caller gives no failure string, any exception text fails
    // the test here.
    MonoObject* Call(const char* method, std::initializer_list<void*> arguments, std::string* failure = nullptr)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(m_FixturesImage, "KavriTest.Animation", "AvatarBuilderProbe"), method, int(arguments.size()));
        EXPECT_NE(nullptr, found) << method;
        if (found == nullptr)
            return nullptr;
        std::vector<void*> values(arguments);
        std::string local;
        MonoObject* result = runtime.Invoke(found, nullptr, values.data(), failure != nullptr ? failure : &local);
        if (failure == nullptr)
        {
            EXPECT_EQ("", local) << method;
        }
        return result;
    }
    // The avatar behind a returned wrapper, remembered for the teardown.
    Avatar* AvatarOf(MonoObject* managed)
    {
        Object* native = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        if (native == nullptr || !native->Is<Avatar>())
            return nullptr;
        // Recorded on every call without removing duplicates; the generic test relies on this to
        // notice an avatar returned twice.
        m_Avatars.push_back(native->GetInstanceID());
        return static_cast<Avatar*>(native);
    }
    // Elements are references, hence the pointer-sized stride. They are stored through
    // StoreManagedReference and not by plain assignment, so that the garbage collector can be told
    // of the write.
    MonoArray* Strings(std::initializer_list<const char*> texts)
    {
        MonoArray* array = static_cast<MonoArray*>(NewManagedArray(GetCommonManagedClasses().stringClass, int(sizeof(void*)), uint32_t(texts.size())));
        uint32_t i = 0;
        for (const char* text : texts)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i++, int(sizeof(void*)))), NewManagedString(text));
        return array;
    }
    // Direct children only; deeper bones don't appear.
    static std::vector<std::string> ChildNames(Transform& transform)
    {
        std::vector<std::string> names;
        for (Transform* child : transform.GetChildren())
            names.push_back(child->GetGameObjectPtr()->GetName());
        return names;
    }

    ScopedTestBindingCache m_Cache;
    SceneObjects m_Objects;
    // Instance IDs, not pointers, so that a destroyed object can be recognised by a failed lookup.
    std::vector<int32_t> m_Roots;
    std::vector<int32_t> m_Avatars;
};
}

TEST_F(AvatarBuilderScripting, GenericAvatarsFromAScript)
{
    GameObject* root = MakeRig(kGeneric);
    Avatar* avatar = AvatarOf(Call("Generic", {Wrapper(root), NewManagedString("RightHand")}));
    ASSERT_NE(nullptr, avatar);
    EXPECT_LT(avatar->GetInstanceID(), 0) << "a run-time object";
    ASSERT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    const AvatarConstant& constant = *avatar->GetAsset();
    EXPECT_EQ(5u, constant.m_AvatarSkeleton->m_Count);
    EXPECT_EQ(3, constant.m_RootMotionBoneIndex) << "the named transform carries root motion";
    // Nodes hold IDs, which the avatar's table turns into paths. Paths are relative to the root,
    // so "Root" itself is absent.
    EXPECT_EQ("Hips/Spine/RightHand", std::string(LookupTOS(avatar->GetTOS(), constant.m_AvatarSkeleton->m_ID[3]).c_str()));

    // A null name: no root motion. A name that is not there: the builder's message, an avatar all
    // the same.
    Avatar* plain = AvatarOf(Call("Generic", {Wrapper(root), nullptr}));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(-1, plain->GetAsset()->m_RootMotionBoneIndex);
    // Opened after the two successful builds, so the single expected message can only come from
    // the failed one.
    LogTestCapture log;
    Avatar* missing = AvatarOf(Call("Generic", {Wrapper(root), NewManagedString("Tail")}));
    EXPECT_NE(nullptr, missing);
    const std::vector<std::string> texts = log.ListenedTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find("AvatarBuilder 'Root': ")) << texts[0];
    // Three calls recorded three IDs. Had two calls shared an avatar, the set would hold two and
    // the difference would be 1.
    EXPECT_EQ(0u, m_Avatars.size() - std::set<int32_t>(m_Avatars.begin(), m_Avatars.end()).size()) << "a new avatar per call";
}

TEST_F(AvatarBuilderScripting, HumanAvatarsFromAScript)
{
    GameObject* root = MakeRig(kHumanoid);
    bool yes = true;
    Avatar* human = AvatarOf(Call("Human", {Wrapper(root), &yes, &yes}));
    ASSERT_NE(nullptr, human);
    EXPECT_TRUE(human->IsHuman());
    EXPECT_EQ(16u, human->GetAsset()->m_AvatarSkeleton->m_Count);
    EXPECT_GE(human->HumanBoneToSkeletonNode(0), 0) << "the hips are mapped";

    struct Case
    {
        const char* name;
        bool humanBones, skeleton;
    };
    // Each case switches off one of the two flags that the successful build above had on.
    const Case failures[] = {{"no human bones", false, true}, {"no skeleton to collect transforms from", true, false}};
    for (const Case& c : failures)
    {
        // A new capture per case keeps the count at one; a shared one would reach two on the
        // second pass.
        LogTestCapture log;
        bool humanBones = c.humanBones, skeleton = c.skeleton;
        Avatar* avatar = AvatarOf(Call("Human", {Wrapper(root), &humanBones, &skeleton}));
        ASSERT_NE(nullptr, avatar) << c.name;
        EXPECT_FALSE(avatar->IsHuman()) << c.name;
        const std::vector<std::string> texts = log.ListenedTexts();
        ASSERT_EQ(1u, texts.size()) << c.name;
        EXPECT_EQ(0u, texts[0].find("AvatarBuilder 'Root': ")) << texts[0];
    }

    // Optimised with the hips exposed: the human's bones answer through the exposed transforms.
    Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(animator);
    root->AddComponentInternal(animator);
    AnimationClip* clip = m_Objects.Make<AnimationClip>();
    AnimatorTestSupport::MakeMoveClip(*clip, 1.0f, "HipsBone/SpineBone/HeadBone");
    AnimatorController* controller = m_Objects.Make<AnimatorController>();
    AnimatorTestSupport::AttachConstant(*controller);
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
    controller->OnLoaded();
    animator->SetRuntimeAnimatorController(controller);
    animator->SetAvatar(human);
    animator->OnLoaded();
    // Kept across the optimisation, so the later comparison asks for this very transform and not
    // merely one with the same name.
    Transform* hips = Transform::FindRelativeAny(root->GetTransform(), "HipsBone");
    ASSERT_TRUE(animator->EnsureBound());
    EXPECT_EQ(hips, animator->GetBoneTransform(0));
    Call("Optimize", {Wrapper(root), Strings({"HipsBone"})});
    ASSERT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ((std::vector<std::string>{"HipsBone"}), ChildNames(*root->GetTransform()));
    // Optimising changed the hierarchy under the Animator, so binding is requested again before
    // bones are queried.
    ASSERT_TRUE(animator->EnsureBound());
    EXPECT_EQ(hips, animator->GetBoneTransform(0)) << "the exposed hips";
    EXPECT_TRUE(animator->IsBoneTransform(hips));
    EXPECT_EQ(nullptr, animator->GetBoneTransform(2)) << "a bone that was not exposed";
    EXPECT_EQ(nullptr, animator->GetBoneTransform(55));
}

TEST_F(AvatarBuilderScripting, AMissingGameObjectIsANullReference)
{
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AvatarBuilderProbe", "BuildWithoutAGameObject", {}));
    // Take must also empty the recorded lines, or the next count of two would include these.
    EXPECT_EQ((Lines{"NullReferenceException: go is null", "NullReferenceException: go is null"}), Take());
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AvatarBuilderProbe", "OptimizeWithoutAGameObject", {}));
    const Lines lines = Take();
    ASSERT_EQ(2u, lines.size());
    // The exception text is left open here; the check is only that neither line contains
    // "returned".
    for (const std::string& line : lines)
        EXPECT_EQ(std::string::npos, line.find("returned")) << line;
}

TEST_F(AvatarBuilderScripting, TheDescriptionSurvivesTheRoundTripThroughTheEngine)
{
    ASSERT_EQ("", CallFixtureMethod("KavriTest.Animation", "AvatarBuilderProbe", "RoundTripKeepsEveryValue", {}));
    // Comparing the whole list means that any extra line from the script fails the test too.
    EXPECT_EQ((Lines{"round trip done"}), Take());
}

TEST_F(AvatarBuilderScripting, OptimiseAndDeoptimiseFromAScript)
{
    GameObject* root = MakeRig(kGeneric);
    Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(animator);
    root->AddComponentInternal(animator);
    animator->OnLoaded();
    Avatar* avatar = AvatarOf(Call("Generic", {Wrapper(root), nullptr}));
    ASSERT_NE(nullptr, avatar);
    animator->SetAvatar(avatar);
    Transform& rootTransform = *root->GetTransform();
    // Taken as an ID because the hips are about to be destroyed, and the lookup must then find
    // nothing.
    const int32_t hipsID = Transform::FindRelativeAny(&rootTransform, "Hips")->GetGameObjectPtr()->GetInstanceID();

    // "Nowhere" matches no bone in the rig. The call must still succeed and expose the spine
    // alone, which moves from below Hips to directly below the root.
    Call("Optimize", {Wrapper(root), Strings({"Hips/Spine", "Nowhere"})});
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ((std::vector<std::string>{"Spine"}), ChildNames(rootTransform)) << "the exposed spine kept, the rest destroyed";
    EXPECT_EQ(nullptr, FindObjectByInstanceID(hipsID));

    Call("Deoptimize", {Wrapper(root)});
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    Transform* hand = Transform::FindRelativeAny(&rootTransform, "Hips/Spine/RightHand");
    ASSERT_NE(nullptr, hand) << "the bones rebuilt from the avatar";
    // 0.3 is RightHand's own x in kGeneric. The bone had been destroyed, so the value has to come
    // back from the avatar's stored pose.
    EXPECT_NEAR(0.3f, hand->GetLocalPosition().x, 1e-5f);

    // A null array exposes nothing.
    Call("Optimize", {Wrapper(root), nullptr});
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(ChildNames(rootTransform).empty());
    Call("Deoptimize", {Wrapper(root)});
    // LeftLeg lies on the branch the first rebuild didn't check, and this time no exposed bone was
    // left to build on.
    EXPECT_NE(nullptr, Transform::FindRelativeAny(&rootTransform, "Hips/LeftLeg"));
}
