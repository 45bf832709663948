// The clip, legacy animation and animation state calls against the real latest runtime, from C#:
// a clip made by a script (settings, bounds through the pointer, events with a null element, curves
// by type with the missing-script error), sampling onto a game object, the component's calls with
// one wrapper per state and the out-of-bounds index, and the calls on a destroyed clip, component
// or state (empty message; "GetRef" for a state).
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/LegacyAnimationBindings.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/TransformBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Mono/RuntimeTests/AnimationScriptingTest.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

// Exercises legacy animation from managed code and checks both what the scripts saw and what the
// native objects hold. Native helpers build clips and components, the fixture's managed methods
// act on their wrappers, and the lines those methods record are taken and compared as a whole. Two
// internal calls let the managed side build a curve and read back a sampled position. The
// animation class is set up only when no manager exists yet, and components are cleaned up before
// that class is. Each scenario ends by using wrappers whose native object is gone, except the one
// on event senders.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Adds a straight line from (0,0) to (time,value) by giving both keys the line's slope as their
// tangents. For time 1 and value 3 the slope is 3, so the curve reads 1.5 at 0.5. The time must
// not be zero because the slope divides by it.
void ProbeLine(MonoObject* curve, float time, float value)
{
    AnimationCurve* native = static_cast<AnimationCurve*>(GetNativeOfTrackedReference(curve));
    if (native == nullptr)
        return;
    const float slope = value / time;
    native->AddKey(AnimationCurve::Keyframe(0.0f, 0.0f, slope, slope));
    native->AddKey(AnimationCurve::Keyframe(time, value, slope, slope));
}

// Returns -1 when the wrapper has no native object, so that a lost object shows up in the recorded
// line instead of crashing the call.
float ProbeLocalY(MonoObject* gameObject)
{
    GameObject* native = NativeOrNull<GameObject>(gameObject);
    return native != nullptr ? native->GetTransform()->GetLocalPosition().y : -1.0f;
}

void RegisterLegacyProbes()
{
    RegisterAnimationModuleInternalCalls();
    RegisterGradientBindings();
    RegisterObjectBindings();
    RegisterTransformBindings();
    // The names must match the class and method declared in the managed fixture, since the runtime
    // finds an internal call by this text.
    RegisterInternalCall("KavriTest.Animation.LegacyProbe::Line", reinterpret_cast<const void*>(&ProbeLine));
    RegisterInternalCall("KavriTest.Animation.LegacyProbe::LocalY", reinterpret_cast<const void*>(&ProbeLocalY));
}

class LegacyScripting : public AnimationScriptingTest
{
protected:
    LegacyScripting() : AnimationScriptingTest(RegisterLegacyProbes) {}
    void SetUp() override
    {
        AnimationScriptingTest::SetUp();
        // A null manager after the base set-up means there is nothing to run against, so the
        // animation class is left alone; TearDown makes the same check.
        if (m_Manager == nullptr)
            return;
        // The manager may already exist. Only a set-up that created it takes ownership, so that
        // TearDown does not clean up a class somebody else still uses.
        if (GetAnimationManager() == nullptr)
        {
            Animation::InitClass();
            m_OwnsClass = true;
        }
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            // The components must let go of their state while the animation manager is still
            // there, so this loop comes before the class clean-up.
            for (Animation* animation : m_Animations)
                animation->CleanupBeforeDestroy();
            if (m_OwnsClass)
                Animation::CleanupClass();
        }
        ModuleScriptingTest::TearDown();
    }
    // The returned text is the failure of the call itself and is empty when the method ran
    // through. Exceptions the managed method catches are recorded as lines instead, which tests
    // fetch with Take.
    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.Animation", "LegacyCalls", method, arguments); }
    MonoObject* Returned(const char* method, std::initializer_list<void*> arguments) { return ReturnedByFixtureMethod("KavriTest.Animation", "LegacyCalls", method, arguments); }
    // Makes a legacy clip whose position moves from x 0 to x 1 over the given length. For a length
    // of 2 the slope is 0.5, which keeps the motion linear and makes the clip two seconds long.
    // The length must not be zero.
    AnimationClip* MakeClip(const char* name, float length)
    {
        AnimationClip* clip = m_Objects.Make<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->GetPositionCurves().push_back(Vector3Curve());
        Vector3Curve& curve = clip->GetPositionCurves().back();
        const Vector3f slope(1.0f / length, 0, 0);
        curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), slope, slope));
        curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(length, Vector3f(1, 0, 0), slope, slope));
        // The keys were pushed straight into the curve's array, so its cached data has to be
        // dropped by hand, and the clip is then told that it changed.
        curve.curve.InvalidateCache();
        clip->NotifyModified();
        return clip;
    }
    // The component refers to its clips by instance ID, so they must stay registered for as long
    // as it uses them. Automatic play is switched off so that only the test's own calls start
    // anything.
    Animation* MakeAnimation(GameObject* gameObject, std::initializer_list<AnimationClip*> clips)
    {
        Animation* animation = m_Objects.Make<Animation>();
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
        animation->SetAnimations(list);
        animation->SetPlayAutomatically(false);
        gameObject->AddComponentInternal(animation);
        m_Animations.push_back(animation);
        return animation;
    }

    // Declared before the scene objects, so it is destroyed after them and outlives every object
    // that may still use a binding.
    ScopedTestBindingCache m_Cache;
    SceneObjects m_Objects;
    // Components that TearDown still has to clean up. A test that destroys one itself must take it
    // out of this list first.
    std::vector<Animation*> m_Animations;
    bool m_OwnsClass = false;
};
}

TEST_F(LegacyScripting, AClipMadeByAScriptKeepsItsSettingsEventsAndCurves)
{
    MonoObject* managed = nullptr;
    {
        // The managed method provokes two errors on purpose, a frame rate of zero and a curve for
        // a missing script class. Capturing keeps them out of the test output and lets both be
        // checked.
        LogTestCapture log;
        managed = Returned("Clip", {});
        EXPECT_NE(std::string::npos, log.AllPrinted().find("Framerate of 0 or less is not allowed"));
        EXPECT_NE(std::string::npos, log.AllPrinted().find("The script class couldn't be found"));
    }
    EXPECT_EQ((Lines{
                  "new True False False 60.00 Default",
                  "set 30.00 PingPong True bounds 1.00,2.00,3.00 4.00,6.00,8.00",
                  // Events stay sorted by time.
                  "events Zero@0.00/2/Zero! First@0.50/1/First!",
                  "null element NullReferenceException 'Element 3 is null' kept Zero@0.00/2/Zero! First@0.50/1/First!",
                  "replaced Only@0.25/7/Only!",
                  "null array 0",
                  "null type NullReferenceException '(null)'",
                  // A clip without curves spans one second; the refused three-second curve left it so.
                  "no script length 1.00",
                  "curve length 2.00",
                  "cleared length 1.00",
              }),
        Take());
    // Goes from the wrapper to the native clip, to confirm that the settings made by the script
    // arrived there and are not just managed copies.
    AnimationClip* clip = static_cast<AnimationClip*>(GetNativeObjectOfWrapper(managed));
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(kWrapPingPong, clip->GetWrapMode());
    EXPECT_FLOAT_EQ(30.0f, clip->GetSampleRate());

    // The last curve drives the root's local y: 1.5 at half its second.
    GameObject* root = m_Objects.MakeGameObject("Root");
    MonoObject* managedRoot = GetOrCreateScriptingWrapper(root);
    EXPECT_EQ("", Call("SampleOnto", {managed, managedRoot}));
    EXPECT_EQ((Lines{"sampled y 1.50", "null go NullReferenceException ''"}), Take());

    // Destroys only the native clip. The managed wrapper stays in use, and each call on it has to
    // raise an exception with an empty message.
    DestroyObjectImmediate(clip, false);
    EXPECT_EQ("", Call("DeadClip", {managed}));
    EXPECT_EQ((Lines{"length NullReferenceException ''", "events NullReferenceException ''", "bounds NullReferenceException ''", "sample NullReferenceException ''"}), Take());
}

TEST_F(LegacyScripting, TheComponentsCallsHandOneWrapperPerStateAndRaiseOutOfBounds)
{
    GameObject* root = m_Objects.MakeGameObject("Root");
    GameObject* child = m_Objects.MakeGameObject("Child", root);
    AnimationClip* walk = MakeClip("walk", 2.0f);
    AnimationClip* run = MakeClip("run", 1.0f);
    AnimationClip* extra = MakeClip("extra", 1.0f);
    Animation* animation = MakeAnimation(root, {walk, run});
    MonoObject* managed = GetOrCreateScriptingWrapper(animation);
    ASSERT_NE(nullptr, managed);
    {
        // Several of the calls are deliberately wrong and may log; the capture keeps that out of
        // the output, and the recorded lines below are what counts.
        LogTestCapture quiet;
        EXPECT_EQ("", Call("Component", {managed, GetOrCreateScriptingWrapper(extra), GetOrCreateScriptingWrapper(child->GetTransform())}));
    }
    EXPECT_EQ((Lines{
                  "clips 2 states 2 default null",
                  "default extra",
                  "default cleared True",
                  "play True True True False",
                  // A null name is the empty one: the play request is taken, nothing plays.
                  "null name play True playing False",
                  "same wrapper True walk missing True",
                  "index -1 KavriException 'Animation State out of bounds!'",
                  "index count KavriException 'Animation State out of bounds!'",
                  "state 0.50 0.25 2.00 2.00 1.00 3 0.25 Loop Additive True clip walk",
                  "normalized 1.50 1.00",
                  "renamed stroll found True",
                  "disabled False",
                  "mix null NullReferenceException ''",
                  // A queued play runs on a clone of the state.
                  "queued True run - Queued Clone missing True",
                  "culling BasedOnRenderers True",
                  "settings AlwaysAnimate True bounds 0.00 0.00",
                  "wrap ClampForever auto True",
                  "stopped False",
                  "add null NullReferenceException ''",
                  "remove null NullReferenceException ''",
                  "added 3",
              }),
        Take());
    EXPECT_EQ(3, animation->GetStates()[0]->GetLayer());
    // Tests a single bit of the mask, so other changes recorded on the same state do not matter.
    EXPECT_TRUE(animation->GetStates()[0]->GetDirtyMask() & 2) << "the layer was set from a script";

    // Removing the clip ends its state; the wrapper a script kept raises "GetRef".
    MonoObject* state = Returned("Keep", {managed, reinterpret_cast<void*>(MonoTestRuntime::Get().NewString("run"))});
    ASSERT_NE(nullptr, state);
    animation->RemoveClip(*run);
    EXPECT_EQ(nullptr, animation->GetState("run"));
    EXPECT_EQ("", Call("DeadState", {state}));
    EXPECT_EQ((Lines{"time NullReferenceException 'GetRef'", "name NullReferenceException 'GetRef'", "mix null transform NullReferenceException ''"}), Take());

    // A default clip that no longer exists reads as null, not as an exception.
    AnimationClip* gone = MakeClip("gone", 1.0f);
    // The component keeps the ID, not the clip, so destroying the clip leaves an ID that resolves
    // to nothing.
    animation->SetClip(PPtr<AnimationClip>(gone->GetInstanceID()));
    EXPECT_EQ("", Call("DefaultClip", {managed}));
    DestroyObjectImmediate(gone, false);
    EXPECT_EQ("", Call("DefaultClip", {managed}));
    EXPECT_EQ((Lines{"default gone", "default null"}), Take());

    // The component is destroyed here, so it leaves the list first; otherwise TearDown would call
    // the clean-up on a deleted object. That clean-up therefore has to be made by hand on the next
    // line.
    m_Animations.clear();
    animation->CleanupBeforeDestroy();
    DestroyObjectImmediate(animation, false);
    EXPECT_EQ("", Call("DeadComponent", {managed}));
    EXPECT_EQ((Lines{"play NullReferenceException ''", "state NullReferenceException ''", "bounds NullReferenceException ''"}), Take());
}

TEST_F(LegacyScripting, AnEventFromALegacyStateCarriesTheStatesOneWrapper)
{
    GameObject* root = m_Objects.MakeGameObject("Root");
    Animation* animation = MakeAnimation(root, {MakeClip("walk", 1.0f)});
    // Nothing has played or asked for a state yet, so the states are built explicitly before one
    // is looked up by name.
    animation->BuildAnimationStates();
    AnimationState* state = animation->GetState("walk");
    ASSERT_NE(nullptr, state);
    MonoObject* wrapper = AnimationStateToScripting(state);
    // Asking twice must give the same managed object; a second wrapper for the same state would
    // break reference comparisons in scripts.
    EXPECT_EQ(wrapper, AnimationStateToScripting(state));
    AnimationEvent event;
    event.functionName = "Step";
    // The event carries the native state, and the conversion has to find the wrapper that already
    // exists. The managed side then compares the sender with the wrapper passed in and records
    // "same True".
    event.stateSender = state;
    MonoObject* managed = AnimationEventToScripting(event);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ("", Call("Sender", {managed, wrapper}));
    EXPECT_EQ(Lines{"legacy True same True name walk"}, Take());
}
