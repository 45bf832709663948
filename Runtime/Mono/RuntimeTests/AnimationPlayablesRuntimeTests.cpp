// The animation playables' calls against the real latest runtime, from C#: a controller playable
// built on a compiled controller (parameters by name and by id with the controller's warnings,
// layers, states, zero-filled records of a missing layer), a handle of another class taken as a
// controller playable, a destroyed controller playable whose parameter calls do nothing; the clip,
// offset (vectors and quaternions through pointers), mixer and layer mixer playables; animation
// outputs and the graph's output calls.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/PlayableGraphBindings.h"
#include "Runtime/Bindings/PlayableHandleBindings.h"
#include "Runtime/Bindings/PlayableOutputHandleBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Mono/RuntimeTests/AnimationScriptingTest.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterPlayableCalls()
{
    RegisterAnimationModuleInternalCalls();
    RegisterObjectBindings();
    RegisterPlayableGraphBindings();
    RegisterPlayableHandleBindings();
    RegisterPlayableOutputHandleBindings();
}

class AnimationPlayableScripting : public AnimationScriptingTest
{
protected:
    AnimationPlayableScripting() : AnimationScriptingTest(RegisterPlayableCalls) {}
    void SetUp() override
    {
        AnimationScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        // As an assembly load does: the list layout that clip records are filled through.
        const CommonManagedClasses common = GetCommonManagedClasses();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            for (Animator* animator : m_Animators)
                DestroyObjectImmediate(animator, false);
            {
                LogTestCapture quiet;
                GetDirectorManager()->ProcessCommands();
            }
            DestroyDirectorManager();
            CreateDirectorManager();
        }
        ModuleScriptingTest::TearDown();
    }
    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.Animation", "PlayableCalls", method, arguments); }

    AnimatorController* MakeController()
    {
        AnimatorController* controller = AnimatorTestSupport::MakeIdleRunController(m_Objects);
        controller->OnLoaded();
        return controller;
    }
    Animator* MakeAnimator()
    {
        Animator* animator = AnimatorTestSupport::AddAnimatorWithChild(m_Objects, "Root");
        animator->OnLoaded();
        m_Animators.push_back(animator);
        return animator;
    }

    ScopedTestBindingCache m_Cache;
    SceneObjects m_Objects;
    std::vector<Animator*> m_Animators;
};
}

TEST_F(AnimationPlayableScripting, ControllerPlayableCallsAndADestroyedOrForeignHandle)
{
    // As the player's start-up does: the list-filling call needs the list's field offsets.
    const CommonManagedClasses& common = GetCommonManagedClasses();
    ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    AnimatorController* controller = MakeController();
    AnimationClip* clip = m_Objects.Make<AnimationClip>();
    std::string printed;
    {
        LogTestCapture log;
        EXPECT_EQ("", Call("Controller", {GetOrCreateScriptingWrapper(controller), GetOrCreateScriptingWrapper(clip)}));
        printed = log.AllPrinted();
    }
    const std::string speed = std::to_string(Animator::StringToHash("Speed"));
    EXPECT_EQ((Lines{
                  "controller True layers 1 name Base Layer index 0 null index -1 parameters 4",
                  "hash True 0",
                  "set 0.50 True 3 0.50",
                  "wrong type 0.00 missing 0 curve False False",
                  "jump False",
                  "states True False transition False weight 0.75",
                  "bad layer 0 0.00 False 0 0.00 clips 0",
                  // The list's element array is reused; only its size changes.
                  "parameter names Speed Flag Count Jump list 0 null list ArgumentNullException 'Value cannot be null.\nParameter name: clips'",
                  "other class 0 0.00 True 0",
                  "destroyed 0.00 False 0 0.00 False",
                  "destroyed layers InvalidOperationException 'The playable passed as an argument is invalid. It may have been deleted.' parameters InvalidOperationException 'The playable passed as an argument is invalid. It may have been deleted.'",
              }),
        Take());
    // The warnings name the parameter as the script did; the destroyed playable reported nothing.
    EXPECT_NE(std::string::npos, printed.find("Parameter type 'Flag' does not match.")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Parameter 'Nope' does not exist.")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Parameter '' does not exist.")) << printed;
}

TEST_F(AnimationPlayableScripting, ClipOffsetMixerPlayablesAndAnimationOutputs)
{
    AnimationClip* clip = m_Objects.Make<AnimationClip>();
    Animator* animator = MakeAnimator();
    {
        LogTestCapture quiet;
        EXPECT_EQ("", Call("Others", {GetOrCreateScriptingWrapper(clip), GetOrCreateScriptingWrapper(animator)}));
    }
    EXPECT_EQ((Lines{
                  "clip True foot True null clip True",
                  "offset 1.00 2.00 3.00 0.60 0.80",
                  "moved -5.00",
                  "mixer 3 negative ArgumentException 'Playable Input Count cannot be a negative number.'",
                  "layers False True mask none null mask ArgumentNullException 'Value cannot be null.\nParameter name: mask'",
                  "output True count 2 beyond False",
                  "unscaled UnscaledGameTime",
                  "physics GameTime",
                  "after destroy 1",
                  "dead graph InvalidOperationException 'This PlayableGraph is invalid. It may have been deleted.'",
              }),
        Take());
}
