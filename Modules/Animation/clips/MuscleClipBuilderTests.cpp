// Tests of the muscle-clip builder: curve classification (constant, dense, streamed, rejected) by
// the sizes of the two forms, the muscle index of humanoid float curves, and clips built from
// transform, float and object-reference curves whose three storage kinds give back the curves.
#include "Modules/Animation/clips/MuscleClipBuilder.h"

#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClipBindingConstant.h"
#include "Modules/Animation/clips/AnimationClipCurves.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The tests take curves through the builder in the order its calls need: classify or add, then
// PrepareMuscleClip, then BuildMuscleClip, then sampling of the result. The helpers here make
// curves and bindings from literal keys. The builder's groups store pointers to the curves, so
// each test keeps its curves in named locals that outlive the last builder call. Expected kinds
// come from comparing the byte sizes of the dense and streamed forms at the default rate of 30
// samples per second, and expected value positions from the layout streamed, dense, constant.
AnimationCurveVector3f MakeVector3Curve(std::initializer_list<KeyframeTpl<Vector3f>> keys)
{
    AnimationCurveVector3f curve;
    for (const auto& key : keys)
        curve.AddKey(key);
    return curve;
}

AnimationCurve FloatCurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

// The binding is zeroed first, so the fields not passed in stay 0. With the default custom type 0
// a float on the Animator class is an ordinary curve; the muscle test has to pass its custom type
// explicitly.
GenericBinding FloatBinding(int32_t typeID, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding = {};
    binding.typeID = typeID;
    binding.attribute = attribute;
    binding.customType = customType;
    return binding;
}
}

TEST(MuscleClipBuilder, Classification)
{
    MuscleClipBuilder builder;
    const KeyframeTpl<Vector3f> a(0.0f, Vector3f(1, 2, 3));
    // A turn of 45 degrees about y: the sine and cosine of 22.5 degrees. Odd keys negate all four
    // components, so a plain component comparison would see a moving curve.
    const Quaternionf q(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    AnimationCurveQuaternionf flipping;
    for (int i = 0; i < 4; ++i)
        flipping.AddKey(KeyframeTpl<Quaternionf>(float(i), i % 2 == 0 ? q : Quaternionf(-q.x, -q.y, -q.z, -q.w)));
    EXPECT_EQ(kMuscleClipCurveConstant, ClassifyQuaternionCurve(flipping, builder, false)) << "q and -q are one rotation";

    struct Case
    {
        const char* name;
        AnimationCurveVector3f curve;
        bool forceStreamed;
        MuscleClipCurveKind kind;
    };
    // The second case moves x from 1 to 2 over one second: 30 frames x 3 components x 4 bytes make
    // the 360 dense bytes. The single key shows that a curve needs no second key to be constant,
    // while a curve without keys is rejected.
    const Case cases[] = {
        {"two equal keys", MakeVector3Curve({a, KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3))}), false, kMuscleClipCurveConstant},
        {"360 dense bytes against 120 streamed", MakeVector3Curve({a, KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 3))}), false, kMuscleClipCurveStreamed},
        {"no keys", AnimationCurveVector3f(), false, kMuscleClipCurveRejected},
        {"one key", MakeVector3Curve({a}), false, kMuscleClipCurveConstant},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, ClassifyVector3Curve(c.curve, builder, c.forceStreamed));
    }

    // 31 keys one frame apart over a second: 120 dense bytes against 868 streamed.
    AnimationCurve dense;
    // The values cycle through 0, 1, 2 so that the curve can't pass as constant. The streamed size
    // is 31 keys x 28 bytes, the dense one 30 frames x 4 bytes.
    for (int i = 0; i <= 30; ++i)
        dense.AddKey(Keyframe(float(i) / 30.0f, float(i % 3), 0.5f, 0.5f));
    EXPECT_EQ(kMuscleClipCurveDense, ClassifyFloatCurve(dense, builder, false));
    // The same curve again: forceStreamed overrides the size comparison that has just chosen
    // dense.
    EXPECT_EQ(kMuscleClipCurveStreamed, ClassifyFloatCurve(dense, builder, true));
    // Keys closer than a frame by at most 0.0005 s still count as dense; closer makes it streamed.
    struct Spacing
    {
        float gap;
        MuscleClipCurveKind kind;
    };
    // Both gaps give 40 keys within about 1.3 s, near 160 dense bytes against 40 x 28 = 1120
    // streamed. Size alone would pick dense twice, so the differing result comes from the key
    // spacing.
    for (const Spacing& s : {Spacing{1.0f / 30.0f - 0.0004f, kMuscleClipCurveDense}, Spacing{1.0f / 30.0f - 0.001f, kMuscleClipCurveStreamed}})
    {
        AnimationCurve close;
        for (int i = 0; i < 40; ++i)
            close.AddKey(Keyframe(float(i) * s.gap, float(i % 2), 0.0f, 0.0f));
        EXPECT_EQ(s.kind, ClassifyFloatCurve(close, builder, false)) << s.gap;
    }
    // Over 0.1 s the dense form would take a few floats, less than two streamed keys, so it is the
    // infinite slope leaving the first key that forces streaming.
    AnimationCurve stepped = FloatCurveOf({Keyframe(0.0f, 0.0f, 0.0f, INFINITY), Keyframe(0.1f, 1.0f)});
    EXPECT_EQ(kMuscleClipCurveStreamed, ClassifyFloatCurve(stepped, builder, false)) << "an infinite first slope";
    // An infinite key time gives the curve no finite length to sample, and it is rejected instead
    // of falling back to streamed.
    AnimationCurve endless = FloatCurveOf({Keyframe(0.0f, 0.0f), Keyframe(INFINITY, 1.0f)});
    EXPECT_EQ(kMuscleClipCurveRejected, ClassifyFloatCurve(endless, builder, false));
}

TEST(MuscleClipBuilder, PrepareCountsAndTheMuscleIndex)
{
    EnsureEngineClassesNumbered();
    MuscleClipBuilder empty;
    EXPECT_FALSE(PrepareMuscleClip(empty));
    // The builder still has no curves, so the changed result comes from forceBuild alone.
    empty.forceBuild = true;
    EXPECT_TRUE(PrepareMuscleClip(empty));

    MuscleClipBuilder builder;
    AnimationCurveVector3f moving = MakeVector3Curve({KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)), KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0))});
    AddPositionCurve(moving, "Hips", builder, false);
    // Two keys one frame apart: one dense float against two streamed keys, so the muscle lands in
    // the dense group while the position is streamed.
    AnimationCurve muscle = FloatCurveOf({Keyframe(0.0f, 0.25f, 0.0f, 0.0f), Keyframe(1.0f / 30.0f, 0.5f, 0.0f, 0.0f)});
    AddFloatCurve(muscle, FloatBinding(kTypeRecordAnimator.persistentTypeID, 5, kBindAnimatorMuscle), builder, false);
    {
        LogTestCapture capture;
        AnimationCurve ignored = FloatCurveOf({Keyframe(0.0f, 1.0f)});
        // The refused curve must leave no trace but the warning. Had it been stored, the totals
        // checked below would be 3 bindings and 5 values instead of 2 and 4.
        AddFloatCurve(ignored, FloatBinding(kTypeRecordTransform.persistentTypeID, 1), builder, false);
        EXPECT_EQ((std::vector<std::string>{kGenericCurveOnTransformMessage}), capture.ListenedTexts());
    }
    ASSERT_TRUE(PrepareMuscleClip(builder));
    EXPECT_EQ(3, builder.groups[kMuscleClipCurveStreamed].valueCount);
    EXPECT_EQ(1, builder.groups[kMuscleClipCurveDense].valueCount);
    // The muscle is value 0 of the dense group, and that group starts after the streamed values: 3
    // + 0 = 3. The array is indexed by the binding's attribute, here 5.
    EXPECT_EQ(3, builder.muscleIndexArray[5]) << "after the streamed position's three values";
    EXPECT_EQ(2, builder.totalBindingCount);
    EXPECT_EQ(4, builder.totalValueCount);
}

// A clip from a streamed position, a dense float, a constant scale and an object-reference curve:
// the bindings in value order, the three storage kinds evaluated against the curves.
TEST(MuscleClipBuilder, BuiltClipGivesTheCurvesBack)
{
    EnsureEngineClassesNumbered();
    MuscleClipBuilder builder;
    // The clip range matches the curves' keys, 0 to 1 s, and starts at 0 so that the dense sample
    // number below is simply time x 30.
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    AnimationCurveVector3f position = MakeVector3Curve({KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 1, 2), Vector3f(0, 0, 0), Vector3f(1, 0, 0)),
        KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0))});
    AnimationCurveVector3f scale = MakeVector3Curve({KeyframeTpl<Vector3f>(0.0f, Vector3f(2, 2, 2)), KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2))});
    AnimationCurve weight;
    for (int i = 0; i <= 30; ++i)
        weight.AddKey(Keyframe(float(i) / 30.0f, std::sin(float(i) * 0.2f), 0.0f, 0.0f));
    PPtrCurve sprites;
    for (int i = 0; i < 3; ++i)
    {
        // Keys at 0, 0.4 and 0.8 s refer to the instance IDs 100, 101 and 102, all different, so
        // that each needs its own mapping entry.
        PPtrKeyframe& key = sprites.curve.push_back(PPtrKeyframe());
        key.time = 0.4f * float(i);
        key.value = PPtr<Object>(100 + i);
    }
    // The calls follow the kind order the builder expects: position, scale, float, object
    // reference. Storage regroups them, which is why the bindings checked below come out in
    // another order.
    AddPositionCurve(position, "Body", builder, false);
    AddScaleCurve(scale, "Body", builder, false);
    AddFloatCurve(weight, FloatBinding(kTypeRecordAnimator.persistentTypeID, 77), builder, false);
    AddPPtrCurve(sprites, FloatBinding(212, 9), builder);
    ASSERT_TRUE(PrepareMuscleClip(builder));

    PoisoningAllocator allocator;
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* constant = BuildMuscleClip(builder, bindings, allocator);
    ASSERT_NE(nullptr, constant);
    // The sizes are asserted, not just expected, because the lines after them index into the
    // arrays.
    ASSERT_EQ(4u, bindings.genericBindings.size());
    EXPECT_EQ(uint32_t(kBindTransformPosition), bindings.genericBindings[0].attribute);
    EXPECT_EQ(9u, bindings.genericBindings[1].attribute) << "the object-reference curve is streamed, after the position";
    EXPECT_EQ(77u, bindings.genericBindings[2].attribute) << "then the dense float";
    EXPECT_EQ(uint32_t(kBindTransformScale), bindings.genericBindings[3].attribute) << "then the constant scale";
    ASSERT_EQ(3u, bindings.pptrCurveMapping.size());
    EXPECT_EQ(101, bindings.pptrCurveMapping[1].GetInstanceID());

    const Clip& clip = *constant->m_Clip;
    // Three position components plus one value for the object reference, whose mapping index is
    // streamed as a float.
    EXPECT_EQ(4u, clip.m_StreamedClip.curveCount);
    EXPECT_EQ(1u, clip.m_DenseClip.m_CurveCount);
    // The ceiling of 30 frames is taken as truncation after adding just under one, which single
    // precision rounds up: one extra frame past the stop time.
    EXPECT_EQ(32, clip.m_DenseClip.m_FrameCount);
    ASSERT_EQ(3u, clip.m_ConstantClip.m_DataCount);
    EXPECT_EQ(2.0f, clip.m_ConstantClip.data[1]);
    // The float curve has custom type 0, so the clip has no muscle values and the muscle entry
    // stays at -1.
    EXPECT_EQ(-1, constant->m_IndexArray[0]);

    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ASSERT_NE(nullptr, memory);
    for (float t : {0.0f, 0.1f, 0.35f, 0.5f, 0.8f, 1.0f})
    {
        SCOPED_TRACE(t);
        // One slot per streamed curve, which must match the curveCount of 4 checked above: x, y,
        // z, then the mapping index.
        float streamed[4];
        SampleStreamedClip(clip.m_StreamedClip, *memory, t, streamed);
        const Vector3f p = position.Evaluate(t);
        EXPECT_NEAR(p.x, streamed[0], 1e-4f);
        EXPECT_NEAR(p.y, streamed[1], 1e-4f);
        EXPECT_NEAR(p.z, streamed[2], 1e-4f);
        // The value steps exactly at a key: 0.35 s gives 0, 0.5 s gives 1, and 0.8 s, equal to the
        // third key's time, already gives 2. It is compared exactly since a step has no
        // interpolation.
        EXPECT_EQ(float(t >= 0.8f ? 2 : t >= 0.4f ? 1 : 0), streamed[3]) << "the mapping index of the key in force";
        const float frame = t * 30.0f;
        // Only times on a frame can be read straight from the sample array: 0.1 s is sample 3 and
        // 0.8 s is sample 24, but 0.35 s falls at 10.5 and is skipped. With one dense curve the
        // sample index equals the frame.
        if (std::fabs(frame - std::round(frame)) < 1e-4f)
            EXPECT_NEAR(weight.EvaluateClamp(t), clip.m_DenseClip.m_SampleArray[size_t(std::round(frame))], 1e-5f);
    }
}
