// The legacy component's blends on real objects: material properties of a real renderer through
// its own copy of the material, the general path over 33 states against the masked path,
// quaternion sign alignment, Euler curves, additive states, events through a recording fire
// function, culling by renderer visibility, and the stopped pose sampled once.
#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/LegacyAnimationTestSupport.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
class LegacyBlendTest : public LegacyAnimationFixture
{
protected:
    AnimationClip* NewClip(const char* name, int32_t wrap = kWrapLoop)
    {
        AnimationClip* clip = objects.Make<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(wrap);
        return clip;
    }
    static void AddVector(AnimationClip::Vector3Curves& list, const char* path, float length, Vector3f v0, Vector3f v1)
    {
        list.push_back(Vector3Curve());
        Vector3Curve& curve = list.back();
        curve.path = EngineString(path, kMemAnimation);
        const Vector3f slope = (v1 - v0) * (1.0f / length);
        curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(0.0f, v0, slope, slope));
        curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(length, v1, slope, slope));
        curve.curve.InvalidateCache();
    }
    // A root animated on a looping clip, culled by the renderer on its child.
    Animation* CulledByRenderer(Renderer* renderer)
    {
        GameObject* root = objects.MakeGameObject("root");
        GameObject* child = objects.MakeGameObject("child", root);
        child->AddComponentInternal(renderer);
        AnimationClip* clip = NewClip("walk");
        AddVector(clip->GetPositionCurves(), "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
        Animation* animation = AddAnimation(root, {clip});
        animation->SetCullingType(kBasedOnRenderers);
        animation->BuildAnimationStates();
        return animation;
    }
    static void AddConstantRotation(AnimationClip& clip, const char* path, const Quaternionf& q)
    {
        clip.GetRotationCurves().push_back(QuaternionCurve());
        QuaternionCurve& curve = clip.GetRotationCurves().back();
        curve.path = EngineString(path, kMemAnimation);
        const Quaternionf zero(0, 0, 0, 0);
        curve.curve.GetKeys().push_back(KeyframeTpl<Quaternionf>(0.0f, q, zero, zero));
        curve.curve.GetKeys().push_back(KeyframeTpl<Quaternionf>(1.0f, q, zero, zero));
        curve.curve.InvalidateCache();
    }
    static void AddFloat(AnimationClip& clip, const char* path, const TypeRecord* type, const char* attribute, float v0, float v1)
    {
        clip.GetFloatCurves().push_back(FloatCurve());
        FloatCurve& curve = clip.GetFloatCurves().back();
        curve.path = EngineString(path, kMemAnimation);
        curve.attribute = EngineString(attribute, kMemAnimation);
        curve.classID = type;
        curve.curve.AddKey(Keyframe(0.0f, v0, v1 - v0, v1 - v0));
        curve.curve.AddKey(Keyframe(1.0f, v1, v1 - v0, v1 - v0));
    }
    // Every state enabled at time t with the given weight.
    static void EnableAll(Animation& animation, float weight, double t)
    {
        animation.BuildAnimationStates();
        for (AnimationState* state : animation.GetStates())
        {
            state->SetEnabled(true);
            state->SetWeightImmediate(weight, false);
            state->SetTime(t);
        }
    }
};

TestShaderRecipe Recipe()
{
    TestShaderRecipe recipe;
    recipe.floats.push_back({"_Glossiness", 0.0f});
    recipe.vectors.push_back({"_Color", {1, 1, 1, 1}});
    return recipe;
}

TEST_F(LegacyBlendTest, MaterialCurvesWriteTheRenderersOwnCopy)
{
    TestRendererType();
    ScopedSceneRendererTable table;
    TestShaders shaders;
    Material* shared = shaders.MakeMaterial(shaders.MakeShader("Test/LegacyMaterial", Recipe()), "Shared");
    GameObject* root = objects.MakeGameObject("root");
    GameObject* child = objects.MakeGameObject("child", root);
    TestRenderer* renderer = objects.Make<TestRenderer>();
    child->AddComponentInternal(renderer);
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, shared->GetInstanceID());
    renderer->SetMaterial(1, shared->GetInstanceID());

    AnimationClip* clip = NewClip("fade");
    AddFloat(*clip, "child", &kTypeRecordMaterial, "[1]._Color.a", 0.0f, 1.0f);
    AddFloat(*clip, "child", &kTypeRecordMaterial, "_Glossiness", 0.0f, 0.8f);
    AddFloat(*clip, "child", &kTypeRecordMaterial, "[7]._Color.r", 0.0f, 1.0f);
    Animation* animation = AddAnimation(root, {clip});
    EnableAll(*animation, 1.0f, 0.5);
    animation->Sample();

    ASSERT_NE(shared->GetInstanceID(), renderer->GetMaterial(0)) << "slot 0 got its own copy";
    ASSERT_NE(shared->GetInstanceID(), renderer->GetMaterial(1));
    Material* first = static_cast<Material*>(FindObjectByInstanceID(renderer->GetMaterial(0)));
    Material* second = static_cast<Material*>(FindObjectByInstanceID(renderer->GetMaterial(1)));
    shaders.Own(first);
    shaders.Own(second);
    EXPECT_NEAR(0.4f, first->GetFloat(PropertyID("_Glossiness")), 1e-5f);
    float color[4] = {};
    second->GetVector(PropertyID("_Color"), color);
    EXPECT_NEAR(0.5f, color[3], 1e-5f);
    shared->GetVector(PropertyID("_Color"), color);
    EXPECT_EQ(1.0f, color[3]) << "the shared material stays as it was";
}

TEST_F(LegacyBlendTest, TheGeneralPathOver33StatesGivesTheMaskedPose)
{
    // The same 32 clips drive the root in both passes; the second adds a 33rd state on a child,
    // which takes the blend off the masks.
    Vector3f poses[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        const int count = pass == 0 ? 32 : 33;
        GameObject* root = objects.MakeGameObject("root");
        GameObject* child = objects.MakeGameObject("child", root);
        std::vector<AnimationClip*> clips;
        for (int i = 0; i < count; ++i)
        {
            // The child's clip sorts last, after every state that drives the root.
            AnimationClip* clip = NewClip(i < 32 ? ("c" + std::to_string(100 + i)).c_str() : "a-child");
            AddVector(clip->GetPositionCurves(), i < 32 ? "" : "child", 1.0f, Vector3f(0, 0, 0), Vector3f(float(i % 3), float(i % 5), 1));
            clips.push_back(clip);
        }
        Animation* animation = AddAnimation(root, clips);
        EnableAll(*animation, 0.5f, 0.5);
        // Two layers, so that the remaining-weight rule takes part.
        for (int i = 0; i < 4; ++i)
        {
            animation->GetStates()[size_t(i)]->SetLayer(1);
            animation->GetStates()[size_t(i)]->SetWeightImmediate(0.1f, false);
        }
        animation->Sample();
        poses[pass] = root->GetTransform()->GetLocalPosition();
        EXPECT_EQ(count == 33 ? 0 : 32, animation->GetActiveStateCount()) << count;
        if (count == 33)
        {
            EXPECT_NEAR(0.5f * float(32 % 5), child->GetTransform()->GetLocalPosition().y, 1e-4f);
        }
    }
    EXPECT_NEAR(poses[0].x, poses[1].x, 1e-5f);
    EXPECT_NEAR(poses[0].y, poses[1].y, 1e-5f);
    EXPECT_NEAR(poses[0].z, poses[1].z, 1e-5f);
}

TEST_F(LegacyBlendTest, OppositeQuaternionsBlendToOneRotationAndEulerMatchesQuaternion)
{
    GameObject* root = objects.MakeGameObject("root");
    const float h = std::sqrt(0.5f);
    AnimationClip* a = NewClip("a");
    AddConstantRotation(*a, "", Quaternionf(0, h, 0, h));
    AnimationClip* b = NewClip("b");
    AddConstantRotation(*b, "", Quaternionf(0, -h, 0, -h));
    Animation* animation = AddAnimation(root, {a, b});
    EnableAll(*animation, 1.0f, 0.5);
    animation->Sample();
    const Quaternionf q = root->GetTransform()->GetLocalRotation();
    EXPECT_NEAR(h, std::fabs(q.y), 1e-4f) << "not a zero quaternion";

    GameObject* other = objects.MakeGameObject("other");
    AnimationClip* euler = NewClip("euler");
    AddVector(euler->GetEulerCurves(), "", 1.0f, Vector3f(0, 90, 0), Vector3f(0, 90, 0));
    Animation* eulerAnimation = AddAnimation(other, {euler});
    EnableAll(*eulerAnimation, 1.0f, 0.5);
    eulerAnimation->Sample();
    const Quaternionf e = other->GetTransform()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(q.y), std::fabs(e.y), 1e-4f);
    EXPECT_NEAR(std::fabs(q.w), std::fabs(e.w), 1e-4f);
}

TEST_F(LegacyBlendTest, AnAdditiveStateAddsItsChangeFromTheFirstKey)
{
    GameObject* root = objects.MakeGameObject("root");
    AnimationClip* base = NewClip("base");
    AddVector(base->GetPositionCurves(), "", 1.0f, Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    AnimationClip* add = NewClip("add", kWrapOnce);
    AddVector(add->GetPositionCurves(), "", 1.0f, Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    Animation* animation = AddAnimation(root, {base, add});
    EnableAll(*animation, 1.0f, 1.0);
    animation->GetState("add")->SetBlendMode(1);
    animation->GetState("add")->SetWeightImmediate(0.5f, false);
    animation->GetState("base")->SetTime(0.5);
    animation->Sample();
    const Vector3f p = root->GetTransform()->GetLocalPosition();
    EXPECT_NEAR(1.0f, p.x, 1e-4f);
    EXPECT_NEAR(1.0f, p.y, 1e-4f);
}

std::vector<std::string>& FiredEvents()
{
    static std::vector<std::string> fired;
    return fired;
}

bool RecordEvent(const AnimationEvent& event, Object*, const void* state, const void*, const void*)
{
    FiredEvents().push_back(event.functionName.c_str());
    AnimationState& playing = *static_cast<AnimationState*>(const_cast<void*>(state));
    if (std::string(event.functionName.c_str()) == "Halt")
        playing.SetSpeed(0.0f);
    if (std::string(event.functionName.c_str()) == "Stop")
        playing.Stop();
    return true;
}

TEST_F(LegacyBlendTest, EventsFireInOrderAndACallbackMayHaltOrStopTheState)
{
    SetAnimationEventFireFunctionForTests(RecordEvent);
    AnimationClip* clip = NewClip("walk");
    AddVector(clip->GetPositionCurves(), "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    const struct
    {
        const char* first;
        const char* second;
        std::vector<std::string> expected;
        bool enabledAfter;
        float speedAfter;
    } cases[] = {
        {"A", "B", {"A", "B"}, true, 1.0f},
        {"Halt", "B", {"Halt"}, true, 0.0f},
        {"Stop", "B", {"Stop"}, false, 1.0f},
    };
    for (const auto& c : cases)
    {
        AnimationEvent events[2];
        events[0].time = 0.25f;
        events[0].functionName = EngineString(c.first, kMemAnimation);
        events[1].time = 0.5f;
        events[1].functionName = EngineString(c.second, kMemAnimation);
        clip->SetEvents(events, 2);
        AnimationState state;
        state.Init(EngineString("walk", kMemTempAlloc), clip, 0.0, kWrapLoop, false);
        state.SetEnabled(true);
        FiredEvents().clear();
        state.Update(0.1, nullptr);
        state.Update(0.75, nullptr);
        EXPECT_EQ(c.expected, FiredEvents()) << c.first;
        EXPECT_EQ(c.enabledAfter, state.IsEnabled()) << c.first;
        EXPECT_EQ(c.speedAfter, state.GetSpeed()) << c.first;
    }
    // Looping past the end fires the rest of the events, then those from the start.
    AnimationEvent events[2];
    events[0].time = 0.05f;
    events[0].functionName = EngineString("Start", kMemAnimation);
    events[1].time = 0.95f;
    events[1].functionName = EngineString("End", kMemAnimation);
    clip->SetEvents(events, 2);
    AnimationState looping;
    looping.Init(EngineString("walk", kMemTempAlloc), clip, 0.0, kWrapLoop, false);
    looping.SetEnabled(true);
    looping.SetTime(0.9);
    FiredEvents().clear();
    looping.Update(0.2, nullptr);
    EXPECT_EQ((std::vector<std::string>{"End", "Start"}), FiredEvents());
    EXPECT_NEAR(1.1, looping.GetTime(), 1e-6);
    EXPECT_NEAR(0.1f, looping.GetWrappedTime(), 1e-5f);
    SetAnimationEventFireFunctionForTests(nullptr);
}

TEST_F(LegacyBlendTest, CullingFollowsTheRenderersVisibilityEvents)
{
    TestRendererType();
    TestRenderer* renderer = objects.Make<TestRenderer>();
    Animation* animation = CulledByRenderer(renderer);
    AnimationManager& manager = *GetAnimationManager();
    ASSERT_EQ(1u, animation->GetContainedRenderers().size());
    EXPECT_FALSE(manager.IsInFrameList(*animation)) << "nothing visible";
    renderer->InvokeEvent(Object::kRendererBecameVisible);
    EXPECT_TRUE(manager.IsInFrameList(*animation));
    renderer->InvokeEvent(Object::kRendererBecameInvisible);
    EXPECT_FALSE(manager.IsInFrameList(*animation));
    renderer->InvokeEvent(Object::kWillDestroyEvent);
    EXPECT_TRUE(animation->GetContainedRenderers().empty());
    // A renderer's callbacks go with it; this one lives on in the test.
    renderer->RemoveEventCallback(Animation::OnRendererEvent, animation);
    animation->SetCullingType(5);
    EXPECT_FALSE(manager.IsInFrameList(*animation));
    animation->SetCullingType(kAlwaysAnimate);
    EXPECT_TRUE(manager.IsInFrameList(*animation));
}

TEST_F(LegacyBlendTest, CullingFollowsARealRenderersBecameVisibleAndBecameInvisible)
{
    MeshRenderer* renderer = objects.Make<MeshRenderer>();
    Animation* animation = CulledByRenderer(renderer);
    AnimationManager& manager = *GetAnimationManager();
    ASSERT_EQ(1u, animation->GetContainedRenderers().size());
    const struct
    {
        bool visible;
        bool animated;
    } steps[] = {{true, true}, {true, true}, {false, false}, {true, true}, {false, false}};
    for (const auto& step : steps)
    {
        if (step.visible)
            renderer->BecameVisible();
        else
            renderer->BecameInvisible();
        EXPECT_EQ(step.animated, manager.IsInFrameList(*animation)) << "visible " << step.visible;
    }
    renderer->BecameVisible();
    // The renderer's destruction tells the component, which forgets it before it is gone.
    objects.Disown(renderer);
    DestroyObjectImmediate(renderer, true);
    EXPECT_TRUE(animation->GetContainedRenderers().empty());
    EXPECT_FALSE(manager.IsInFrameList(*animation)) << "no visible renderer is left";
}

TEST_F(LegacyBlendTest, AOnceStateEndingIsAppliedOnceAtItsStopTime)
{
    GameObject* root = objects.MakeGameObject("root");
    AnimationClip* clip = NewClip("once", kWrapOnce);
    AddVector(clip->GetPositionCurves(), "", 1.0f, Vector3f(0, 0, 0), Vector3f(3, 0, 0));
    Animation* animation = AddAnimation(root, {clip});
    animation->Play("once", kStopAll);
    AnimationState* state = animation->GetState("once");
    animation->UpdateAnimation(0.0);
    animation->UpdateAnimation(0.8);
    animation->UpdateAnimation(1.5);
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_NEAR(3.0f, root->GetTransform()->GetLocalPosition().x, 1e-4f) << "the end pose, sampled at weight 0.0001001";
    EXPECT_EQ(0.0f, state->GetWeight());
}
}

namespace
{
// Counts the writes each Animation component makes through a custom-bound "tick" property, so
// that a test sees how often each component was updated and sampled.
class TickBinding : public IAnimationBinding
{
public:
    mutable std::map<const Object*, int> writes;
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve& curve, float) const override { ++writes[curve.targetObject]; }
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool BindPath(GenericBinding&, const EngineString& path, bool isPPtrCurve) const override
    {
        return !isPPtrCurve && std::strcmp(path.c_str(), "tick") == 0;
    }
    const TypeRecord* GetBoundType(Object* target, const GenericBinding&, BoundCurve&) const override
    {
        return target != nullptr ? &kTypeRecordFloat : nullptr;
    }
};

TickBinding& Ticks()
{
    static TickBinding binding;
    static bool registered = false;
    if (!registered)
    {
        GetBindingCache()->RegisterCustomBinding(&kTypeRecordAnimation, kBindRendererSecond, &binding);
        registered = true;
    }
    return binding;
}

double s_LoopNow = 0.0;
double LoopNow() { return s_LoopNow; }
void LoopNoSleep(double) {}
bool LoopHuman() { return true; }
void LoopAdvanceClock() { GetTimeManager().Update(); }

Animation* s_DestroyedByEvent = nullptr;
GameObject* s_SpawnOwner = nullptr;
Animation* s_Spawned = nullptr;
SceneObjects* s_SpawnObjects = nullptr;

Animation* s_DisabledByEvent = nullptr;
Animation* s_EnabledByEvent = nullptr;

bool DisableAndEnable(const AnimationEvent&, Object*, const void*, const void*, const void*)
{
    if (s_DisabledByEvent != nullptr)
        s_DisabledByEvent->SetEnabled(false);
    if (s_EnabledByEvent != nullptr)
        s_EnabledByEvent->SetEnabled(true);
    s_DisabledByEvent = s_EnabledByEvent = nullptr;
    return true;
}

bool DestroyAndSpawn(const AnimationEvent&, Object*, const void*, const void*, const void*)
{
    if (s_DestroyedByEvent != nullptr)
    {
        s_DestroyedByEvent->CleanupBeforeDestroy();
        s_DestroyedByEvent = nullptr;
    }
    if (s_SpawnOwner != nullptr && s_Spawned == nullptr)
    {
        s_Spawned = s_SpawnObjects->Make<Animation>();
        s_Spawned->SetPlayAutomatically(false);
        s_SpawnOwner->AddComponentInternal(s_Spawned);
    }
    return true;
}
}

class LegacyManagerTest : public LegacyBlendTest
{
protected:
    AnimationClip* TickClip(const char* name, bool withEvent)
    {
        AnimationClip* clip = NewClip(name);
        AddFloat(*clip, "", &kTypeRecordAnimation, "tick", 0.0f, 1.0f);
        clip->GetFloatCurves().back().curve.AddKey(Keyframe(100.0f, 1.0f));
        if (withEvent)
        {
            AnimationEvent event;
            event.time = 0.01f;
            event.functionName = EngineString("Spawn", kMemAnimation);
            clip->SetEvents(&event, 1);
        }
        return clip;
    }
    // A game object of that name playing its tick clip.
    Animation* Ticking(const char* name, bool withEvent)
    {
        Animation* animation = AddAnimation(objects.MakeGameObject(name), {TickClip(name, withEvent)});
        animation->Play(name, kStopAll);
        return animation;
    }
};

TEST_F(LegacyManagerTest, ThePlayerLoopTicksPhysicsModeOnlyInFixedStepsAndTheOthersOncePerFrame)
{
    TickBinding& ticks = Ticks();
    GameObject* a = objects.MakeGameObject("frame");
    GameObject* b = objects.MakeGameObject("physics");
    Animation* frame = AddAnimation(a, {TickClip("f", false)});
    Animation* physics = AddAnimation(b, {TickClip("p", false)});
    physics->SetAnimatePhysics(true);
    frame->Play("f", kStopAll);
    physics->Play("p", kStopAll);

    const PlayerLoopSlots saved = GetPlayerLoopSlots();
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    PlayerLoopSlot(kPlayerLoopFramePacing) = LoopAdvanceClock;
    PlayerLoopSlot(kPlayerLoopLegacyAnimationPhysics) = &AnimationManager::FixedUpdate;
    PlayerLoopSlot(kPlayerLoopLegacyAnimationUpdate) = &AnimationManager::FrameUpdate;
    TimeManager time(kMemDefault);
    s_LoopNow = 100.0;
    SetTimeManagerClock(TimeManagerClock{LoopNow, LoopNoSleep, LoopHuman});
    SetManagerByIndex(kManagerTimeManager, &time);
    time.SetFixedDeltaTime(0.02f);
    time.ResetTime(true);
    // The reset frame, then one whole step, so that the fixed clock has caught up.
    PlayerLoop();
    s_LoopNow += 0.02;
    PlayerLoop();

    const struct
    {
        double advance;
        int fixedSteps;
    } frames[] = {{0.005, 0}, {0.06, 3}, {0.005, 0}, {0.02, 1}};
    for (const auto& f : frames)
    {
        ticks.writes.clear();
        s_LoopNow += f.advance;
        PlayerLoop();
        EXPECT_EQ(1, ticks.writes[frame]) << "advance " << f.advance;
        EXPECT_EQ(f.fixedSteps, ticks.writes[physics]) << "advance " << f.advance;
    }
    SetManagerByIndex(kManagerTimeManager, nullptr);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
    GetPlayerLoopSlots() = saved;
}

TEST_F(LegacyManagerTest, TheSafePassSkipsComponentsDestroyedAndJoinedByAnEventCallback)
{
    TickBinding& ticks = Ticks();
    SetAnimationEventFireFunctionForTests(DestroyAndSpawn);
    Animation* first = Ticking("a", true);
    Animation* second = Ticking("b", false);
    s_DestroyedByEvent = second;
    s_SpawnOwner = objects.MakeGameObject("c");
    s_SpawnObjects = &objects;
    s_Spawned = nullptr;
    ticks.writes.clear();
    GetAnimationManager()->Update(false, 0.0);
    GetAnimationManager()->Update(false, 0.5);
    EXPECT_EQ(2, ticks.writes[first]);
    EXPECT_EQ(1, ticks.writes[second]) << "destroyed during the second pass before its turn";
    ASSERT_NE(nullptr, s_Spawned);
    m_Animations.push_back(s_Spawned);
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    PPtr<AnimationClip> entry;
    entry.SetInstanceID(TickClip("c", false)->GetInstanceID());
    list.push_back(entry);
    s_Spawned->SetAnimations(list);
    s_Spawned->Play("c", kStopAll);
    EXPECT_EQ(0, ticks.writes[s_Spawned]);
    GetAnimationManager()->Update(false, 1.0);
    EXPECT_EQ(1, ticks.writes[s_Spawned]) << "a joiner is updated from the next pass";
    EXPECT_EQ(1, ticks.writes[second]);
    s_SpawnOwner = nullptr;
    SetAnimationEventFireFunctionForTests(nullptr);
}

TEST_F(LegacyManagerTest, TheSafePassSkipsComponentsDisabledByAnEventAndJoinsTheEnabledOnesNextPass)
{
    TickBinding& ticks = Ticks();
    SetAnimationEventFireFunctionForTests(DisableAndEnable);
    Animation* first = Ticking("a", true);
    Animation* second = Ticking("b", false);
    Animation* third = Ticking("c", false);
    third->SetEnabled(false);
    AnimationManager& manager = *GetAnimationManager();
    ASSERT_FALSE(manager.IsInFrameList(*third));
    s_DisabledByEvent = second;
    s_EnabledByEvent = third;
    ticks.writes.clear();
    const struct
    {
        double time;
        int first, second, third;
    } passes[] = {
        {0.0, 1, 1, 0},
        // The event of the first disables the second before its turn and enables the third.
        {0.5, 2, 1, 0},
        {1.0, 3, 1, 1},
    };
    for (const auto& pass : passes)
    {
        manager.Update(false, pass.time);
        EXPECT_EQ(pass.first, ticks.writes[first]) << pass.time;
        EXPECT_EQ(pass.second, ticks.writes[second]) << pass.time;
        EXPECT_EQ(pass.third, ticks.writes[third]) << pass.time;
    }
    EXPECT_FALSE(manager.IsInFrameList(*second));
    EXPECT_TRUE(manager.IsInFrameList(*third));
    second->SetEnabled(true);
    manager.Update(false, 1.5);
    EXPECT_EQ(2, ticks.writes[second]) << "enabled again between passes";
    SetAnimationEventFireFunctionForTests(nullptr);
}
