// The animation assets' calls against the real latest runtime, from C#: override controllers over a
// compiled controller (clips by name and by clip, the overrides list, an override of an override
// bound to the base), the controller's clip list with a clip that is gone, avatar masks (the 0.5
// weight threshold), motion queries (the two that never read their object), an avatar without a
// rig and the human traits; calls on destroyed objects raise with an empty message. The human pose
// handler on a humanoid hierarchy: pose out and in, arrays one float short refused, and a handler
// whose avatar is gone or that was disposed answering false.
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/animator/HumanoidSceneTestSupport.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Mono/RuntimeTests/AnimationScriptingTest.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterAssetCalls()
{
    RegisterAnimationModuleInternalCalls();
    RegisterObjectBindings();
}

class AnimationAssetScripting : public AnimationScriptingTest
{
protected:
    AnimationAssetScripting() : AnimationScriptingTest(RegisterAssetCalls) {}
    void SetUp() override
    {
        AnimationScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        HumanTrait::InitializeTables();
    }
    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.Animation", "AssetCalls", method, arguments); }
    MonoObject* Returned(const char* method, std::initializer_list<void*> arguments) { return ReturnedByFixtureMethod("KavriTest.Animation", "AssetCalls", method, arguments); }
    AnimationClip* MakeClip(const char* name, float to)
    {
        AnimationClip* clip = m_Objects.Make<AnimationClip>();
        AnimatorTestSupport::MakeMoveClip(*clip, to);
        clip->SetName(name);
        return clip;
    }

    ScopedTestBindingCache m_Cache;
    SceneObjects m_Objects;
};
}

TEST_F(AnimationAssetScripting, OverrideControllersAndTheControllersClipList)
{
    AnimationClip* idle = MakeClip("idle", 2.0f);
    AnimationClip* run = MakeClip("run", 10.0f);
    AnimationClip* replacement = MakeClip("replacement", 1.0f);
    AnimatorController* controller = m_Objects.Make<AnimatorController>();
    AnimatorTestSupport::AttachConstant(*controller, true);
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(idle->GetInstanceID()));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(run->GetInstanceID()));
    controller->OnLoaded();

    MonoObject* managed = nullptr;
    {
        LogTestCapture quiet;
        managed = Returned("Overrides", {GetOrCreateScriptingWrapper(controller), GetOrCreateScriptingWrapper(idle), GetOrCreateScriptingWrapper(replacement)});
    }
    EXPECT_EQ((Lines{
                  "override base True count 2 clips idle run",
                  "by name replacement by clip replacement missing null null name null",
                  // The controller's distinct clips in ascending id order.
                  "overrides run=null idle=replacement",
                  "override of override base True none True",
                  "cleared idle effective",
              }),
        Take());

    // A clip that no longer exists leaves its place in the list, as null.
    DestroyObjectImmediate(run, false);
    EXPECT_EQ("", Call("ControllerClips", {GetOrCreateScriptingWrapper(controller)}));
    EXPECT_EQ(Lines{"clips idle null"}, Take());

    Object* native = GetNativeObjectOfWrapper(managed);
    ASSERT_NE(nullptr, native);
    DestroyObjectImmediate(native, false);
    EXPECT_EQ("", Call("DeadOverride", {managed}));
    EXPECT_EQ((Lines{"count NullReferenceException ''", "clip NullReferenceException ''"}), Take());
}

TEST_F(AnimationAssetScripting, MasksMotionsAvatarsAndHumanTraits)
{
    GameObject* root = m_Objects.MakeGameObject("Root");
    GameObject* child = m_Objects.MakeGameObject("Arm", root);
    MonoObject* mask = Returned("Mask", {GetOrCreateScriptingWrapper(child->GetTransform())});
    EXPECT_EQ((Lines{"mask 0 True", "paths Hips '' True False head False", "added 3 Arm", "null transform NullReferenceException ''"}), Take());
    AvatarMask* native = static_cast<AvatarMask*>(GetNativeObjectOfWrapper(mask));
    ASSERT_NE(nullptr, native);
    // Active only above one half.
    int32_t index = 1;
    native->SetTransformWeight(1, 0.5f);
    EXPECT_EQ("", Call("MaskActive", {mask, &index}));
    native->SetTransformWeight(1, 0.51f);
    EXPECT_EQ("", Call("MaskActive", {mask, &index}));
    EXPECT_EQ((Lines{"active False", "active True"}), Take());

    AnimationClip* clip = MakeClip("move", 2.0f);
    MonoObject* motion = GetOrCreateScriptingWrapper(clip);
    EXPECT_EQ("", Call("Motions", {motion}));
    const Lines lines = Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("motion ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(" False False")) << "never an editor motion, never retargetable: " << lines[0];
    DestroyObjectImmediate(clip, false);
    EXPECT_EQ("", Call("DeadMotion", {motion}));
    EXPECT_EQ((Lines{"unchecked False False", "duration NullReferenceException ''", "speed NullReferenceException ''"}), Take());

    Avatar* empty = m_Objects.Make<Avatar>();
    EXPECT_EQ("", Call("Humans", {GetOrCreateScriptingWrapper(empty)}));
    // An avatar without a rig answers the identity and zero lengths through the pointers.
    EXPECT_EQ((Lines{
                  "traits 95 95 55 55 Hips required " + std::to_string(HumanTrait::RequiredBoneCount()),
                  "parents -1 0 muscle " + std::to_string(HumanTrait::MuscleFromBone(HumanTrait::BoneIndexFromHumanId(1), 0)) + " bone 1 required True bad -1",
                  "limits -40.00 40.00",
                  "empty avatar False False axis 0.00 pre 0.00,1.00 collider False",
                  "null avatar NullReferenceException ''",
              }),
        Take());
}

TEST_F(AnimationAssetScripting, HumanPoseHandlerReadsAndWritesAHumanoidsPose)
{
    HumanoidRig rig;
    const HumanoidScene scene = MakeHumanoidScene(rig, m_Objects, "Humanoid");
    ASSERT_NE(nullptr, scene.avatar);
    ASSERT_TRUE(scene.avatar->IsHuman());
    MonoObject* avatar = GetOrCreateScriptingWrapper(scene.avatar);
    MonoObject* root = GetOrCreateScriptingWrapper(scene.Root()->GetTransform());
    Transform* arm = scene.nodes[rig.Node(kLeftUpperArm)]->GetTransform();
    const Quaternionf armBefore = arm->GetLocalRotation();

    MonoObject* handler = Returned("Poses", {avatar, root});
    ASSERT_NE(nullptr, handler);
    const Lines lines = Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find("out 95 body ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(" unit 1.00")) << lines[0];
    EXPECT_EQ("round trip within 0.01 True body moved 0.00", lines[1]);
    EXPECT_NE(armBefore, arm->GetLocalRotation()) << "the set pose reached the transforms";

    EXPECT_EQ("", Call("ShortArrays", {handler}));
    EXPECT_EQ(Lines{"94 floats get False set False kept True null False"}, Take());

    Avatar* generic = m_Objects.Make<Avatar>();
    EXPECT_EQ("", Call("Refusals", {avatar, GetOrCreateScriptingWrapper(generic), root}));
    EXPECT_EQ((Lines{"null avatar ArgumentNullException 'Value cannot be null.\nParameter name: avatar'",
                  "null root ArgumentNullException 'Value cannot be null.\nParameter name: root'",
                  "generic ArgumentException 'HumanPoseHandler avatar is invalid or not human.'"}),
        Take());

    EXPECT_EQ("", Call("Gone", {handler}));
    EXPECT_EQ((Lines{"live get True set True", "disposed get False set False"}), Take());

    // A handler whose avatar is destroyed holds nothing that dangles: its calls answer false.
    MonoObject* second = Returned("Poses", {avatar, root});
    Take();
    DestroyObjectImmediate(scene.avatar, false);
    EXPECT_EQ("", Call("Gone", {second}));
    EXPECT_EQ((Lines{"live get False set False", "disposed get False set False"}), Take());
}
