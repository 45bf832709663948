// Legacy animation against real hierarchies: bound values, the key hashes and set, material
// binding words, states over every wrap mode, the component's playback and blending, and the
// manager's lists.
#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Modules/Animation/legacy/LegacyAnimationTestSupport.h"
#include "Modules/Animation/legacy/SampleAnimation.h"
#include "Runtime/Objects/AnimationStateSyncModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RuntimeRegistrationRows.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>
#include <xxhash.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Feeds the NaN rows below. Since NaN compares unequal even to itself, reading it back has to be
// tested with isnan and not with equality.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each row stores a starting value in a local field, writes through a BoundCurve aimed at that
// field, then checks both the reported change and the value read back as a float.
TEST(LegacyBoundValues, WritesConvertAndReportChangesByKind)
{
    // The integer rows follow floor(x + 0.5), not rounding away from zero: 2.5 gives floor(3.0) =
    // 3, -2.5 gives floor(-2.0) = -2 and -1.5 gives floor(-1.0) = -1. NaN and 3e9 have no int32
    // value, so a plain cast would be undefined; the rows pin the result to -2147483648. For bools
    // the magnitude counts, not the sign: 0.0005 reads as false, while -0.002 reads as true.
    const struct
    {
        const char* name;
        uint32_t kind;
        float before;
        float written;
        float readBack;
        bool changed;
    } cases[] = {
        {"float equal", kBindFloat, 2.0f, 2.0f, 2.0f, false},
        {"float NaN over NaN counts as a change", kBindFloat, kNaN, kNaN, kNaN, true},
        {"bool below the threshold is false", kBindBool, 1.0f, 0.0005f, 0.0f, true},
        {"bool -0.002 is true", kBindBool, 0.0f, -0.002f, 1.0f, true},
        {"int 2.5 rounds up", kBindInt, 0.0f, 2.5f, 3.0f, true},
        {"int -2.5 rounds to -2", kBindInt, 0.0f, -2.5f, -2.0f, true},
        {"int 0.49999 is 0", kBindInt, 0.0f, 0.49999f, 0.0f, false},
        {"int -1.5 is -1", kBindEnum, 0.0f, -1.5f, -1.0f, true},
        {"int NaN is the defined minimum", kBindInt, 0.0f, kNaN, -2147483648.0f, true},
        {"int beyond the range is the defined minimum", kBindInt, 0.0f, 3e9f, -2147483648.0f, true},
    };
    for (const auto& c : cases)
    {
        // One piece of storage serves every kind. The empty braces zero the float member and with
        // it all four bytes, so a bool row, which sets a single byte, starts from known contents.
        union
        {
            float f;
            int32_t i;
            uint8_t b;
        } field{};
        BoundCurve curve{&field, c.kind, nullptr, nullptr};
        // The starting value must be stored in the form the kind reads, or the change test would
        // compare against foreign bits. The last branch takes both kBindInt and kBindEnum.
        if (c.kind == kBindFloat)
            field.f = c.before;
        else if (c.kind == kBindBool)
            field.b = c.before != 0.0f ? 1 : 0;
        else
            field.i = int32_t(c.before);
        // A change is judged on the converted value, not on the float passed in: 0.49999 over an
        // int 0 converts to 0 again and reports false, while 0.0005 over a true bool turns it
        // false and reports true.
        EXPECT_EQ(c.changed, SetBoundCurveFloat(curve, c.written)) << c.name;
        const float read = GetBoundCurveFloat(curve);
        if (std::isnan(c.readBack))
            EXPECT_TRUE(std::isnan(read)) << c.name;
        else
            EXPECT_EQ(c.readBack, read) << c.name;
    }
}

using RecordingBinding = RecordingCustomBinding;

// The return value is false even though the write goes through and moves the recorded value from 0
// to 5, so a caller must not read false as "nothing was written" for a custom binding.
TEST(LegacyBoundValues, CustomWritesNeverAskForTheNotification)
{
    RecordingBinding binding;
    // There is no field address here: reads and writes both go to the binding object, which keeps
    // the value itself.
    BoundCurve curve{nullptr, kBindMonoBehaviour, &binding, nullptr};
    EXPECT_FALSE(SetBoundCurveFloat(curve, 5.0f));
    EXPECT_EQ(5.0f, binding.last);
    EXPECT_EQ(5.0f, GetBoundCurveFloat(curve));
}

// Refused types leave no registration behind, so the list is still empty after 31 and 200 are
// tried.
TEST(LegacyBindingCache, CustomTypesOf31OrMoreAreRefusedAndReplacementKeepsBothPairs)
{
    BindingCache cache;
    RecordingBinding first, second;
    cache.RegisterCustomBinding(&kTypeRecordRenderer, 31, &first);
    cache.RegisterCustomBinding(&kTypeRecordRenderer, 200, &first);
    EXPECT_TRUE(cache.GetRegistrations().empty());
    // Registering the same type number twice adds a second pair to the list instead of overwriting
    // the first, while the lookup by number answers with the later binding.
    cache.RegisterCustomBinding(&kTypeRecordRenderer, 21, &first);
    cache.RegisterCustomBinding(&kTypeRecordRenderer, 21, &second);
    EXPECT_EQ(2u, cache.GetRegistrations().size());
    EXPECT_EQ(&second, cache.GetCustomBinding(21));
    EXPECT_EQ(nullptr, cache.GetCustomBinding(31));
}

TEST(LegacyBindingCache, PathsAndAttributesHashWithTheCommonCrc)
{
    BindingCache cache;
    GenericBinding binding{};
    // The expected values come straight from zlib with a start value of 0. The lengths 10 and 9
    // count the characters without the terminating zero, so a hash that included the terminator
    // would fail here.
    cache.GenerateBinding("Hips/Spine", &kTypeRecordTransform, 0, "m_Color.r", false, binding);
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("Hips/Spine"), 10)), binding.path);
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("m_Color.r"), 9)), binding.attribute);
    // A CRC over no bytes leaves the start value 0 unchanged, which is why path hash 0 stands for
    // the object the animation sits on.
    cache.GenerateBinding("", &kTypeRecordTransform, 0, "x", false, binding);
    EXPECT_EQ(0u, binding.path) << "the root itself";
    EXPECT_EQ(cache.GetIsActiveHash(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>("m_IsActive"), 10)));
}

// The expected hash is computed independently: path and attribute are hashed separately with the
// same seed, then combined by XOR together with 4.
TEST(LegacyCurveIDs, HashIsXxh32OfPathAndAttributeWithFourAndNeverZeroOrOne)
{
    const char* const paths[] = {"", "Coin", "a/b/c"};
    for (const char* path : paths)
    {
        CurveID key;
        key.path = path;
        key.attribute = "m_LocalPosition";
        key.ComputeTransformHash();
        uint32_t expected = XXH32(path, std::strlen(path), 0x8f37154b) ^ XXH32("m_LocalPosition", 15, 0x8f37154b) ^ 4u;
        // The values 0 and 1 are kept out of key hashes, and both are moved to 2. Code that
        // compares or stores these hashes can rely on the smallest one being 2.
        if (expected <= 1)
            expected = 2;
        EXPECT_EQ(expected, key.hash) << path;
    }
}

// An index returned by the set is the key's position in insertion order, and it has to survive
// growth: the numbering runs on from 0 to 199 while the slot table is enlarged underneath it.
TEST(LegacyCurveIDs, SetNumbersKeysInInsertionOrderAndGrowsAtTwoThirds)
{
    CurveIDSet set;
    EXPECT_EQ(0u, set.GetSlotCount());
    // All names are built before the first key is made. Growing the vector later could move the
    // strings and leave the character pointers given to earlier keys dangling.
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i)
        paths.push_back("bone" + std::to_string(i));
    for (int i = 0; i < 200; ++i)
    {
        CurveID key;
        key.path = paths[size_t(i)].c_str();
        key.attribute = "m_LocalRotation";
        key.type = &kTypeRecordTransform;
        key.ComputeTransformHash();
        EXPECT_EQ(i, set.FindOrInsert(key));
        // An empty set has no slots at all; the first insertion allocates 64.
        if (i == 0)
        {
            EXPECT_EQ(64u, set.GetSlotCount());
        }
        // Two thirds of 64 is 42.67, so 42 keys (indices 0 to 41) fit and the next one doubles the
        // table to 128.
        if (i == 41)
        {
            EXPECT_EQ(64u, set.GetSlotCount()) << "two thirds of 64 fit";
        }
        if (i == 42)
        {
            EXPECT_EQ(128u, set.GetSlotCount()) << "the 43rd key grows the set";
        }
        // The repeated lookup is left out when exactly 42 keys are held. That way the 128 slots
        // seen at i == 42 can be put down to inserting the 43rd key, not to a second lookup made
        // at the limit.
        if (i != 41)
        {
            EXPECT_EQ(i, set.FindOrInsert(key)) << "a key present keeps its index";
        }
    }
    EXPECT_EQ(200u, set.GetCount());
}

// The bind word is split into three parts: the kind in the low 5 bits, the property in the 24 bits
// above them and the component in the top 3. The material index travels separately, in the address
// output.
TEST(LegacyCurveBinder, MaterialAttributesPackKindPropertyAndComponent)
{
    AnimationBinder binder;
    SceneObjects objects;
    GameObject* owner = objects.MakeGameObject("owner");
    // Scale and offset share one run of components, scale x and y first, so "offset.y" is
    // component 3 and "scale.x" is 0. Without a bracketed prefix the material index is 0. The row
    // with 4294967297 is 2^32 + 1: cut to 32 bits it would pass as index 1, so the parser has to
    // detect the overflow and refuse.
    const struct
    {
        const char* attribute;
        bool binds;
        uint32_t kind;
        uint32_t component;
        uintptr_t materialIndex;
    } cases[] = {
        {"[1]._Color.a", true, kBindMaterialColorComponent, 3, 1},
        {"_MainTex_ST.x", true, kBindMaterialColorComponent, 0, 0},
        {"_MainTex.offset.y", true, kBindMaterialScaleOffsetComponent, 3, 0},
        {"_MainTex.scale.x", true, kBindMaterialScaleOffsetComponent, 0, 0},
        {"_Glossiness", true, kBindMaterialFloat, 0, 0},
        {"_Color.r", true, kBindMaterialColorComponent, 0, 0},
        {"_Color.rgb", false, 0, 0, 0},
        {"[1]_Color", false, 0, 0, 0},
        {"[99999999999]._Color.a", false, 0, 0, 0},
        {"[4294967297]._Color.a", false, 0, 0, 0},
        // Built-in per-draw names carry ids of 2^30 and more, beyond the 24 bits of the word.
        {"_Time", false, 0, 0, 0},
        {"_Time.x", false, 0, 0, 0},
        {"_Color.q", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        void* address = nullptr;
        uint32_t bindType = 0;
        EXPECT_EQ(c.binds, binder.BindProperty(&kTypeRecordMaterial, *owner, c.attribute, address, bindType)) << c.attribute;
        // For a refused attribute just the return value is checked; the two outputs are not part
        // of what this test promises.
        if (!c.binds)
            continue;
        // Masking with 31 keeps the 5 kind bits, and shifting by 29 in the next check leaves the 3
        // component bits.
        EXPECT_EQ(c.kind, bindType & 31u) << c.attribute;
        EXPECT_EQ(c.component, bindType >> 29) << c.attribute;
        // The address output holds a small integer here, not a pointer, and must not be
        // dereferenced for material bindings.
        EXPECT_EQ(c.materialIndex, reinterpret_cast<uintptr_t>(address)) << c.attribute;
    }
}

TEST(LegacyWrapTime, EveryModeOverTheRange)
{
    // Ping-pong at 1.3 is 0.3 into the second, reversed pass, so it gives 1 - 0.3 = 0.7.
    // kWrapDefault and the unknown mode 77 hand the time back unwrapped, even at 5.0 outside the
    // range. The last two rows have start equal to stop, where dividing by the length is not
    // possible; the start comes back instead.
    const struct
    {
        int32_t mode;
        float time, start, stop, expected;
    } cases[] = {
        {kWrapLoop, 2.25f, 0, 1, 0.25f},
        {kWrapOnce, 2.25f, 0, 1, 1.0f},
        {kWrapHold, -1.0f, 0, 1, 0.0f},
        {kWrapPingPong, 1.3f, 0, 1, 0.7f},
        {kWrapDefault, 5.0f, 0, 1, 5.0f},
        {77, 5.0f, 0, 1, 5.0f},
        {kWrapLoop, 3.0f, 2, 2, 2.0f},
        {kWrapPingPong, 3.0f, 2, 2, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, WrapTime(c.time, c.start, c.stop, c.mode), 1e-5f) << c.mode << " " << c.time;
}

// Legacy clips with one position curve on a path, keyed (0, v0) and (length, v1).
AnimationClip* MakeClip(SceneObjects& objects, const char* name, const char* path, float length, Vector3f v0, Vector3f v1, int32_t wrap = kWrapOnce)
{
    AnimationClip* clip = objects.Make<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(wrap);
    clip->GetPositionCurves().push_back(Vector3Curve());
    Vector3Curve& curve = clip->GetPositionCurves().back();
    curve.path = EngineString(path, kMemAnimation);
    // Both tangents equal the slope between the two keys, which makes the curve a straight line.
    // The tests count on this: from 0 to 2 over one second, time 0.5 gives exactly halfway, 1. The
    // length must not be zero.
    const Vector3f slope = (v1 - v0) * (1.0f / length);
    curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(0.0f, v0, slope, slope));
    curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(length, v1, slope, slope));
    // The keys were pushed directly into the container, so anything the curve cached before has to
    // be dropped by hand.
    curve.curve.InvalidateCache();
    // This keeps the clip's range current for tests that hand the clip straight to a state or to
    // SampleAnimation, without going through AddAnimation, which notifies again.
    clip->NotifyModified();
    return clip;
}

using LegacyAnimationTest = LegacyAnimationFixture;

TEST_F(LegacyAnimationTest, AStateAdvancesWrapsAndStopsByItself)
{
    AnimationClip* clip = MakeClip(objects, "walk", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    // The steps are points in time, not deltas: looping at 1.1 gives 0.1, where adding 0.9 and 1.1
    // would give 0. After passing its end, a once state is rewound to 0 and disabled, while a hold
    // state stays enabled at the last moment, 1.0.
    const struct
    {
        int32_t mode;
        double firstStep, secondStep;
        float wrapped;
        bool stops;
    } cases[] = {
        {kWrapLoop, 0.9, 1.1, 0.1f, false},
        {kWrapPingPong, 0.9, 1.3, 0.7f, false},
        {kWrapOnce, 0.9, 1.1, 0.0f, true},
        {kWrapHold, 0.9, 1.1, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        AnimationState state;
        state.Init(EngineString("walk", kMemTempAlloc), clip, 0.0, c.mode, false);
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
        EXPECT_FALSE(state.Update(c.firstStep, nullptr));
        // Update answers true when the state has stopped itself in this step; of the four modes,
        // that is kWrapOnce. The first step at 0.9 lies inside the clip, so it stops none of them.
        EXPECT_EQ(c.stops, state.Update(c.secondStep, nullptr)) << c.mode;
        EXPECT_NEAR(c.wrapped, state.GetWrappedTime(), 1e-5f) << c.mode;
        EXPECT_EQ(!c.stops, state.IsEnabled()) << c.mode;
    }
}

TEST_F(LegacyAnimationTest, PingPongOverARangeNextToZeroStaysDefined)
{
    // Cycle numbers of such a range lie far beyond any integer: only their parity is used.
    AnimationClip* clip = MakeClip(objects, "tiny", "", 1e-30f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), kWrapPingPong);
    AnimationState state;
    state.Init(EngineString("tiny", kMemTempAlloc), clip, 0.0, kWrapPingPong, false);
    state.SetEnabled(true);
    // With a length of 1e-30, time 1.0 is about 1e30 cycles in, far past what a 64-bit integer
    // holds.
    EXPECT_FALSE(state.Update(1.0, nullptr));
    EXPECT_FALSE(state.Update(2.5, nullptr));
    // Reversing the speed while the state is that many cycles in must still leave a finite wrapped
    // time.
    state.SetSpeed(-1.0f);
    EXPECT_TRUE(std::isfinite(state.GetWrappedTime()));
}

TEST_F(LegacyAnimationTest, PlayMovesTheBoundChildAndBlendsTwoStatesByWeight)
{
    GameObject* root = objects.MakeGameObject("root");
    GameObject* child = objects.MakeGameObject("child", root);
    AnimationClip* right = MakeClip(objects, "right", "child", 1.0f, Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    AnimationClip* up = MakeClip(objects, "up", "child", 1.0f, Vector3f(0, 0, 0), Vector3f(0, 2, 0));
    Animation* animation = AddAnimation(root, {right, up});
    EXPECT_TRUE(animation->Play("right", kStopAll));
    // The time is set by hand and Sample poses the object at it, so the expected positions do not
    // depend on any frame time.
    animation->GetState("right")->SetTime(0.5);
    animation->Sample();
    EXPECT_NEAR(1.0f, child->GetTransform()->GetLocalPosition().x, 1e-5f);

    animation->Blend("up", 1.0f, 0.0f);
    animation->GetState("up")->SetTime(0.5);
    // No update runs in this test, so no fade is advanced; the weight is put in place directly to
    // have both states at 1 when sampling.
    animation->GetState("up")->SetWeightImmediate(1.0f, false);
    animation->Sample();
    const Vector3f blended = child->GetTransform()->GetLocalPosition();
    // Two weights of 1 in one layer are normalised to a half each. At time 0.5 "right" holds (1,
    // 0, 0) and "up" holds (0, 1, 0), which blend to (0.5, 0.5, 0).
    EXPECT_NEAR(0.5f, blended.x, 1e-4f);
    EXPECT_NEAR(0.5f, blended.y, 1e-4f);

    // A higher layer whose weights sum to 1 leaves nothing for the layer below.
    animation->GetState("up")->SetLayer(1);
    animation->Sample();
    // "up" now takes the full weight from the higher layer, and its own x is 0, so x falls from
    // 0.5 to 0 while y rises to 1.
    EXPECT_NEAR(0.0f, child->GetTransform()->GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(1.0f, child->GetTransform()->GetLocalPosition().y, 1e-4f);
}

TEST_F(LegacyAnimationTest, ATargetDestroyedBetweenSamplesIsBoundAgainBeforeTheNextWrite)
{
    GameObject* root = objects.MakeGameObject("root");
    GameObject* child = objects.MakeGameObject("child", root);
    GameObject* bystander = objects.MakeGameObject("bystander");
    Animation* animation = AddAnimation(root, {MakeClip(objects, "right", "child", 1.0f, Vector3f(0, 0, 0), Vector3f(2, 0, 0))});
    animation->Play("right", kStopAll);
    animation->GetState("right")->SetTime(0.5);
    animation->Sample();
    // The later checks compare against this binding, so the test stops here if the curve was not
    // bound to the child in the first place.
    ASSERT_EQ(child->GetTransform(), animation->GetBoundCurves()[0].curve.targetObject);

    // Another object going leaves the bindings as they are.
    objects.Disown(bystander);
    DestroyObjectImmediate(bystander, true);
    animation->Sample();
    EXPECT_EQ(child->GetTransform(), animation->GetBoundCurves()[0].curve.targetObject);

    // The bound child goes and one of the same name comes: the curve moves the newcomer.
    objects.Disown(child->GetTransform());
    objects.Disown(child);
    DestroyObjectImmediate(child, true);
    GameObject* newcomer = objects.MakeGameObject("child", root);
    // A time other than the earlier 0.5 gives the newcomer a position of its own to reach: 2 *
    // 0.25 = 0.5, where the destroyed child stood at 1.
    animation->GetState("right")->SetTime(0.25);
    animation->Sample();
    // Rebinding replaces the bound curves, so the list is checked again before its first element
    // is read.
    ASSERT_FALSE(animation->GetBoundCurves().empty());
    EXPECT_EQ(newcomer->GetTransform(), animation->GetBoundCurves()[0].curve.targetObject);
    EXPECT_NEAR(0.5f, newcomer->GetTransform()->GetLocalPosition().x, 1e-5f);
}

// The three calls fail in different ways: Play still answers true, PlayQueued returns null, and
// CrossFade with a state the component does not own has no effect. After all of them nothing is
// playing.
TEST_F(LegacyAnimationTest, PlaybackCallsReportUnknownAndForeignStates)
{
    GameObject* root = objects.MakeGameObject("root");
    Animation* animation = AddAnimation(root, {MakeClip(objects, "walk", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0))});
    EXPECT_TRUE(animation->Play("missing", kStopSameLayer)) << "Play answers true for an unknown name";
    EXPECT_EQ(nullptr, animation->PlayQueued("missing", 0.0f, kCompleteOthers, kStopSameLayer));
    AnimationState foreign;
    animation->CrossFade(foreign, 0.0f, kStopSameLayer, true);
    EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(LegacyAnimationTest, RemovingAClipDropsTheQueueEntriesOfItsClones)
{
    GameObject* root = objects.MakeGameObject("root");
    // The looping clip does not end by itself, so the jump queued behind it with kCompleteOthers
    // stays in the queue until the clip is removed.
    AnimationClip* walk = MakeClip(objects, "walk", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), kWrapLoop);
    AnimationClip* jump = MakeClip(objects, "jump", "", 1.0f, Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    Animation* animation = AddAnimation(root, {walk, jump});
    animation->Play("walk", kStopSameLayer);
    AnimationState* clone = animation->PlayQueued("jump", 0.0f, kCompleteOthers, kStopSameLayer);
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("jump - Queued Clone", clone->GetName().c_str());
    EXPECT_EQ(1u, animation->GetQueue().size());
    // The queued clone counts as a state of its own beside "walk" and "jump". Removing the jump
    // clip takes both the jump state and the clone, which leaves one.
    EXPECT_EQ(3u, animation->GetStates().size());
    animation->RemoveClip(*jump);
    EXPECT_TRUE(animation->GetQueue().empty()) << "no entry may point at the destroyed clone";
    EXPECT_EQ(1u, animation->GetStates().size());
    // An update with the clone gone shows that the queue pass no longer reaches for it; a leftover
    // entry would be a dangling pointer here.
    animation->UpdateAnimation(0.1);
}

// A component is listed with the manager once it has states, and in one list at a time: switching
// to physics mode moves it from the frame list to the fixed list.
TEST_F(LegacyAnimationTest, ManagerListsFollowPhysicsModeAndDestructionLeavesThem)
{
    GameObject* root = objects.MakeGameObject("root");
    Animation* animation = AddAnimation(root, {MakeClip(objects, "walk", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), kWrapLoop)});
    AnimationManager& manager = *GetAnimationManager();
    EXPECT_FALSE(manager.IsInFrameList(*animation)) << "no states yet";
    animation->BuildAnimationStates();
    EXPECT_TRUE(manager.IsInFrameList(*animation));
    animation->SetAnimatePhysics(true);
    EXPECT_FALSE(manager.IsInFrameList(*animation));
    EXPECT_TRUE(manager.IsInFixedList(*animation));
    animation->Play("walk", kStopAll);
    // The first argument selects the list to visit, false for the per-frame pass and true for the
    // fixed one, so the same component stays at time 0 in the first call and advances in the
    // second.
    manager.Update(false, 0.5);
    EXPECT_EQ(0.0, animation->GetState("walk")->GetTime()) << "the per-frame pass leaves physics-mode components alone";
    manager.Update(true, 0.5);
    EXPECT_GT(animation->GetState("walk")->GetTime(), 0.0);
    // The fixture calls this again for the same component in TearDown, so the cleanup has to
    // tolerate a second call.
    animation->CleanupBeforeDestroy();
    EXPECT_FALSE(manager.IsInFixedList(*animation)) << "a destroyed component is never visited";
    EXPECT_EQ(PlayerLoopSlot(kPlayerLoopLegacyAnimationPhysics), &AnimationManager::FixedUpdate);
    EXPECT_EQ(PlayerLoopSlot(kPlayerLoopLegacyAnimationUpdate), &AnimationManager::FrameUpdate);
}

TEST_F(LegacyAnimationTest, StateAccessBuildsStatesAndExchangesRecords)
{
    GameObject* root = objects.MakeGameObject("root");
    Animation* animation = AddAnimation(root, {MakeClip(objects, "a", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
                                                  MakeClip(objects, "b", "", 2.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0))});
    AnimationStateSyncModuleInterface* access = GetAnimationStateSyncModule();
    ASSERT_NE(nullptr, access);
    // Nothing has played or built states yet; asking for the count is what builds them, one for
    // each clip.
    EXPECT_EQ(2, access->GetStateCount(*animation));
    // The numbers are exact in binary and the times lie within the clips' lengths of 1 and 2
    // seconds, so the round trip can be compared with plain equality.
    const AnimationStateRecord written[2] = {{1, 0.25f, 0.5f}, {0, 1.0f, 1.5f}};
    access->SetStates(*animation, written, 2);
    AnimationStateRecord read[2] = {};
    access->GetStates(*animation, read, 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(written[i].enabled, read[i].enabled);
        EXPECT_EQ(written[i].weight, read[i].weight);
        EXPECT_EQ(written[i].time, read[i].time);
    }
}

TEST_F(LegacyAnimationTest, SamplingAClipPosesTheObjectAtTheWrappedTime)
{
    GameObject* root = objects.MakeGameObject("root");
    AnimationClip* clip = MakeClip(objects, "walk", "", 1.0f, Vector3f(0, 0, 0), Vector3f(4, 0, 0));
    // No Animation component is involved; the empty path makes the curve drive the root itself.
    // Looping turns 2.25 into 0.25, so x is 4 * 0.25 = 1, while kWrapOnce clamps to the end and
    // gives 4.
    SampleAnimation(*root, *clip, 2.25f, kWrapLoop);
    EXPECT_NEAR(1.0f, root->GetTransform()->GetLocalPosition().x, 1e-4f);
    SampleAnimation(*root, *clip, 2.25f, kWrapOnce);
    EXPECT_NEAR(4.0f, root->GetTransform()->GetLocalPosition().x, 1e-4f);
}
}

// This test does not use the fixture, which would create a missing binding cache itself and hide a
// start-up that failed to do so.
TEST(LegacyAnimationStartUp, TheBinderAndTheBindingCacheExistFromTheirRegistrationRows)
{
    for (int position : {93, 94})
    {
        const RuntimeRegistrationRow* row = GetRuntimeRegistrationRow(position);
        ASSERT_NE(nullptr, row);
        EXPECT_TRUE(row->presentInBuild) << position;
        EXPECT_EQ(0, row->order) << position;
    }
    EXPECT_NE(nullptr, GetAnimationBinder());
    EXPECT_NE(nullptr, GetBindingCache());
}

namespace
{
TEST_F(LegacyAnimationTest, MixingTransformsLimitWhatAStateDrives)
{
    GameObject* root = objects.MakeGameObject("root");
    GameObject* arm = objects.MakeGameObject("arm", root);
    GameObject* hand = objects.MakeGameObject("hand", arm);
    GameObject* leg = objects.MakeGameObject("leg", root);
    AnimationClip* clip = MakeClip(objects, "wave", "", 1.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    AnimationState state;
    state.Init(EngineString("wave", kMemTempAlloc), clip, 0.0, kWrapLoop, false);
    EXPECT_TRUE(state.ShouldMixTransform(*leg->GetTransform())) << "an empty map drives everything";
    // Adding a transform that is already in the map leaves its entry alone, so the second call
    // does not turn the recursive flag off.
    state.AddMixingTransform(*arm->GetTransform(), true);
    state.AddMixingTransform(*arm->GetTransform(), false);
    EXPECT_TRUE(state.ShouldMixTransform(*arm->GetTransform()));
    EXPECT_TRUE(state.ShouldMixTransform(*hand->GetTransform())) << "the first, recursive flag stays";
    EXPECT_FALSE(state.ShouldMixTransform(*leg->GetTransform()));
    // To change the flag the entry has to be removed and added anew. After that the arm is still
    // driven, but its child, the hand, is not.
    state.RemoveMixingTransform(*arm->GetTransform());
    state.AddMixingTransform(*arm->GetTransform(), false);
    EXPECT_FALSE(state.ShouldMixTransform(*hand->GetTransform()));
    // The capture starts right before the failing call, so the first message it holds belongs to
    // that call. "leg" was never added, and removing it logs a message with its name.
    LogTestCapture capture;
    state.RemoveMixingTransform(*leg->GetTransform());
    ASSERT_FALSE(capture.listened.empty());
    EXPECT_NE(std::string::npos, std::string(capture.listened.front().text).find("RemoveMixingTransform couldn't find transform 'leg'"));
}

TEST_F(LegacyAnimationTest, AddClipWithFramesCopiesTheRangeIntoAClipTheComponentOwns)
{
    GameObject* root = objects.MakeGameObject("root");
    AnimationClip* source = MakeClip(objects, "run", "", 1.0f, Vector3f(0, 0, 0), Vector3f(3, 0, 0), kWrapLoop);
    // Frame numbers are turned into seconds through this rate, so it must be set before AddClip:
    // at 30 per second, frames 10 and 20 are 1/3 and 2/3 of a second.
    source->SetSampleRate(30.0f);
    Animation* animation = AddAnimation(root, {source});
    animation->AddClip(*source, "middle", 10, 20, false);
    ASSERT_EQ(1u, animation->GetOwnedClips().size());
    AnimationClip* middle = animation->GetClip("middle");
    ASSERT_NE(nullptr, middle);
    ASSERT_EQ(1u, middle->GetPositionCurves().size());
    float start = 0, stop = 0;
    // The copied range is shifted to begin at 0, so it runs to 2/3 - 1/3 = 1/3. Its first key is
    // the source's value at 1/3 second, 3 * 1/3 = 1.
    middle->GetPositionCurves()[0].curve.GetRange(start, stop);
    EXPECT_NEAR(0.0f, start, 1e-5f);
    EXPECT_NEAR(1.0f / 3.0f, stop, 1e-4f);
    EXPECT_NEAR(1.0f, middle->GetPositionCurves()[0].curve.GetKey(0).value.x, 1e-4f) << "the key at a third of a second";
    // "run" is already listed from AddAnimation, so this replaces that entry, and together with
    // "middle" the count stays at 2.
    animation->AddClip(*source);
    EXPECT_EQ(2, animation->GetClipCount()) << "the source itself under its own name replaces its entry";
    animation->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(middle->GetInstanceID())) << "owned clips go with the component";
}
}
