// Splitting, merging, Euler and quaternion conversions, sign continuity and range extraction of curves.
#include "Runtime/Math/AnimationCurveConversions.h"

#include "Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Key spacing is uneven, the first key's in and out slopes differ, and the modes and rotation
    // order are set explicitly, so a swapped slope, a mixed-up component or a forgotten setting
    // shows up.
    AnimationCurveVector3f SampleVectorCurve()
    {
        AnimationCurveVector3f curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(0.5f, 1, -1)));
        curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(-1, 0, 2), Vector3f(2, 0, 1), Vector3f(2, 0, 1)));
        curve.AddKey(KeyframeTpl<Vector3f>(2, Vector3f(0, 4, -3), Vector3f(1, 1, 1), Vector3f(0, 0, 0)));
        // These are scripting numbers: 2 is loop and 4 is ping-pong.
        curve.SetPreWrapMode(2);
        curve.SetPostWrapMode(4);
        curve.m_RotationOrder = kOrderYZX;
        return curve;
    }

    // Compares exactly, which suits splitting because it copies floats without arithmetic.
    void ExpectSameKey(const Keyframe& a, const Keyframe& b)
    {
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.inSlope, b.inSlope);
        EXPECT_EQ(a.outSlope, b.outSlope);
    }

    AnimationCurve FloatCurve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }
}

TEST(AnimationCurveConversions, SplitVectorCurveCopiesComponentsAndModes)
{
    AnimationCurveVector3f curve = SampleVectorCurve();
    AnimationCurve x, y, z;
    AnimationCurve* parts[3] = {&x, &y, &z};
    SplitVector3Curve(curve, parts);
    ASSERT_EQ(y.GetKeyCount(), 3);
    // The middle key's y is 0 in value and both slopes, while its x and z slopes are not, so
    // reading the wrong component fails here.
    ExpectSameKey(y.GetKey(1), Keyframe(0.5f, 0, 0, 0));
    // The first key's z has in slope 0 and out slope -1, which tells the two sides apart.
    ExpectSameKey(z.GetKey(0), Keyframe(0, 3, 0, -1));
    EXPECT_EQ(x.GetPreWrapMode(), 2);
    EXPECT_EQ(x.GetPostWrapMode(), 4);
    EXPECT_EQ(z.m_RotationOrder, kOrderYZX);
}

// The first merge finds an empty output and copies x's keys; the next two find a key at each input
// time and write just their own component. No segment is split, so exact equality holds.
TEST(AnimationCurveConversions, SplitThenMergeGivesBackVectorCurve)
{
    AnimationCurveVector3f curve = SampleVectorCurve();
    AnimationCurve x, y, z;
    AnimationCurve* parts[3] = {&x, &y, &z};
    SplitVector3Curve(curve, parts);
    AnimationCurveVector3f merged;
    for (int c = 0; c < 3; ++c)
        MergeIntoVector3Curve(*parts[c], c, merged, Vector3f(0, 0, 0));
    ASSERT_EQ(merged.GetKeyCount(), curve.GetKeyCount());
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        EXPECT_EQ(merged.GetKey(i).time, curve.GetKey(i).time);
        EXPECT_EQ(merged.GetKey(i).value, curve.GetKey(i).value);
        EXPECT_EQ(merged.GetKey(i).inSlope, curve.GetKey(i).inSlope);
        EXPECT_EQ(merged.GetKey(i).outSlope, curve.GetKey(i).outSlope);
    }
    // Both settings arrive through the merge of component 0, which copies the wrap modes and, into
    // an empty output, the rotation order.
    EXPECT_EQ(merged.GetPreWrapMode(), 2);
    EXPECT_EQ(merged.m_RotationOrder, kOrderYZX);
}

TEST(AnimationCurveConversions, SplitThenMergeGivesBackQuaternionCurve)
{
    AnimationCurveQuaternionf curve;
    // In slope 0.1 and out slope 0.2 differ, so returning either one for both sides would be
    // noticed.
    curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1), Quaternionf(0.1f, 0, 0, 0), Quaternionf(0.2f, 0, 0, 0)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0.6f, 0, 0.8f)));
    AnimationCurve parts[4];
    AnimationCurve* pointers[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    SplitQuaternionCurve(curve, pointers);
    AnimationCurveQuaternionf merged;
    // The defaults put 1 in w for the first three merges; the fourth replaces it with the real w
    // values and slopes.
    for (int c = 0; c < 4; ++c)
        MergeIntoQuaternionCurve(parts[c], c, merged, Quaternionf(0, 0, 0, 1));
    ASSERT_EQ(merged.GetKeyCount(), 2);
    EXPECT_EQ(merged.GetKey(0).outSlope, Quaternionf(0.2f, 0, 0, 0));
    EXPECT_EQ(merged.GetKey(1).value, Quaternionf(0, 0.6f, 0, 0.8f));
}

// All three input times lie about 0.000001 from an existing key, inside the 0.000002 tolerance.
// The keys are therefore reused: y takes the new values while x and the key count stay.
TEST(AnimationCurveConversions, MergeAddsNoKeyForNearlyEqualTimes)
{
    AnimationCurveVector3f curve = SampleVectorCurve();
    AnimationCurve shifted = FloatCurve({Keyframe(0.000001f, 7), Keyframe(0.5f + 0.000001f, 8), Keyframe(2.000001f, 9)});
    MergeIntoVector3Curve(shifted, 1, curve, Vector3f(0, 0, 0));
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).value.y, 7.0f);
    EXPECT_EQ(curve.GetKey(1).value.y, 8.0f);
    EXPECT_EQ(curve.GetKey(2).value.y, 9.0f);
    EXPECT_EQ(curve.GetKey(0).value.x, 1.0f);
}

// The input's one key at 1.25 falls between the output keys at 0.5 and 2, so that segment is split
// and the new key lands at index 2.
TEST(AnimationCurveConversions, MergeSplitsOutputAtNewTimesKeepingItsShape)
{
    AnimationCurveVector3f curve = SampleVectorCurve();
    AnimationCurveVector3f original = curve;
    AnimationCurve extra = FloatCurve({Keyframe(1.25f, 5)});
    MergeIntoVector3Curve(extra, 2, curve, Vector3f(0, 0, 0));
    ASSERT_EQ(curve.GetKeyCount(), 4);
    EXPECT_EQ(curve.GetKey(2).time, 1.25f);
    for (float t = 0; t <= 2.0f; t += 0.1f)
    {
        // x isn't the merged component, so the split has to leave its path alone; the small
        // tolerance covers the rounding of the split cubic.
        EXPECT_NEAR(curve.EvaluateWithoutCache(t).x, original.EvaluateWithoutCache(t).x, 1e-4f);
        // z becomes 5 with zero slopes at all four keys, because a one-key input is sampled as a
        // constant at each output time.
        EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(t).z, 5.0f) << "a one-key curve is constant";
    }
}

// An empty input adds no key times, but its samples are zero, so y's values and slopes are
// overwritten. The defaults argument plays no part, since the output already has keys.
TEST(AnimationCurveConversions, MergeOfEmptyFloatCurveWritesZero)
{
    AnimationCurveVector3f curve = SampleVectorCurve();
    AnimationCurve empty;
    MergeIntoVector3Curve(empty, 1, curve, Vector3f(0, 0, 0));
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        EXPECT_EQ(curve.GetKey(i).value.y, 0.0f);
        EXPECT_EQ(curve.GetKey(i).outSlope.y, 0.0f);
    }
}

TEST(AnimationCurveConversions, EulerCurvesCollectEveryKeyTime)
{
    // x has keys at 0 and 1, y only at 0.5 and z none, so the output needs three keys drawn from
    // two curves.
    AnimationCurve x = FloatCurve({Keyframe(0, 0), Keyframe(1, 90)});
    AnimationCurve y = FloatCurve({Keyframe(0.5f, 30)});
    AnimationCurve z;
    AnimationCurveQuaternionf q;
    EulerCurvesToQuaternionCurve(x, y, z, q);
    ASSERT_EQ(q.GetKeyCount(), 3);
    EXPECT_EQ(q.GetKey(0).time, 0.0f);
    EXPECT_EQ(q.GetKey(1).time, 0.5f);
    EXPECT_EQ(q.GetKey(2).time, 1.0f);
    // At time 1 x gives 90, y holds its single value 30 and the empty z counts as 0. The
    // comparison is by rotation, since the continuity step may have negated the quaternion.
    EXPECT_TRUE(SameRotation(q.GetKey(2).value, EulerToQuaternion(Vector3f(90, 30, 0) * kCurveRadiansPerDegree, kOrderZXY), 1e-6f));
    // No segment lies before the first key or after the last, so those outer slopes keep the zeros
    // the keys were created with.
    EXPECT_EQ(q.GetKey(0).inSlope, Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(q.GetKey(2).outSlope, Quaternionf(0, 0, 0, 0));
}

TEST(AnimationCurveConversions, EulerCurvesReplaceWhatTheOutputHeld)
{
    AnimationCurve x = FloatCurve({Keyframe(0, 0), Keyframe(1, 45)});
    AnimationCurve y, z;
    AnimationCurveQuaternionf q;
    // Neither 0.25 nor 7 is a key time of the inputs, so a leftover key would change the count.
    q.AddKey(KeyframeTpl<Quaternionf>(0.25f, Quaternionf(1, 0, 0, 0)));
    q.AddKey(KeyframeTpl<Quaternionf>(7, Quaternionf(1, 0, 0, 0)));
    EulerCurvesToQuaternionCurve(x, y, z, q);
    ASSERT_EQ(q.GetKeyCount(), 2);
    EXPECT_EQ(q.GetKey(1).time, 1.0f);
}

// Key times shared between the inputs must give one output key each, here 0, 1 and 2.
TEST(AnimationCurveConversions, EulerCurvesGiveQuaternionCurveThatFollowsThem)
{
    AnimationCurve x = FloatCurve({Keyframe(0, 0), Keyframe(1, 60), Keyframe(2, 10)});
    AnimationCurve y = FloatCurve({Keyframe(0, 20), Keyframe(2, -40)});
    AnimationCurve z = FloatCurve({Keyframe(0, 5)});
    x.RecalculateAllSplineSlopes();
    y.RecalculateAllSplineSlopes();
    // Set on x alone, because evaluation takes the order from that curve.
    x.m_RotationOrder = kOrderXYZ;
    AnimationCurveQuaternionf q;
    EulerCurvesToQuaternionCurve(x, y, z, q);
    for (int i = 0; i < q.GetKeyCount(); ++i)
        EXPECT_TRUE(SameRotation(q.GetKey(i).value, EvaluateEulerCurvesAsQuaternion(x, y, z, q.GetKey(i).time), 1e-6f));
    // Between keys the cubic in quaternion components approximates the Euler path.
    for (float t = 0; t <= 2.0f; t += 0.05f)
    {
        Quaternionf expected = EvaluateEulerCurvesAsQuaternion(x, y, z, t);
        EXPECT_LT(QuaternionAngle(Normalize(q.Evaluate(t)), expected), 0.03f) << t;
    }
}

// The source rotations are built from radians and the curves must hold degrees: 0.6 becomes about
// 34.38 and -0.3 about -17.19.
TEST(AnimationCurveConversions, QuaternionCurveToEulerCurvesInDegrees)
{
    AnimationCurveQuaternionf q;
    q.m_RotationOrder = kOrderXYZ;
    q.AddKey(KeyframeTpl<Quaternionf>(0, EulerToQuaternion(Vector3f(0.2f, 0.1f, 0), kOrderXYZ)));
    q.AddKey(KeyframeTpl<Quaternionf>(1, EulerToQuaternion(Vector3f(0.6f, -0.3f, 0.5f), kOrderXYZ)));
    q.SetPostWrapMode(2);
    AnimationCurve x, y, z;
    AnimationCurve* euler[3] = {&x, &y, &z};
    QuaternionCurveToEulerCurves(q, euler);
    ASSERT_EQ(x.GetKeyCount(), 2);
    EXPECT_NEAR(x.GetKey(1).value, 0.6f * 57.295776f, 1e-3f);
    EXPECT_NEAR(y.GetKey(1).value, -0.3f * 57.295776f, 1e-3f);
    EXPECT_NEAR(z.GetKey(0).value, 0.0f, 1e-4f);
    EXPECT_EQ(y.GetPostWrapMode(), 2);
    // Zero quaternion slopes stay zero Euler slopes.
    EXPECT_NEAR(x.GetKey(0).outSlope, 0.0f, 1e-3f);
}

// Goes to quaternions and back along a straight 60 degrees per time unit.
TEST(AnimationCurveConversions, QuaternionCurveToEulerCurvesSlopesFollowRotation)
{
    AnimationCurve x = FloatCurve({Keyframe(0, 10), Keyframe(1, 70)});
    x.SetLinearSlopes();
    AnimationCurve y, z;
    AnimationCurveQuaternionf q;
    EulerCurvesToQuaternionCurve(x, y, z, q);
    AnimationCurve ex, ey, ez;
    AnimationCurve* euler[3] = {&ex, &ey, &ez};
    QuaternionCurveToEulerCurves(q, euler);
    EXPECT_NEAR(ex.GetKey(0).value, 10.0f, 1e-3f);
    // The way back steps a third of the interval along the tangent and normalises. That turns
    // about 19.8 degrees instead of 20, and three times that is 59.4, so the tolerance is a whole
    // degree.
    EXPECT_NEAR(ex.GetKey(0).outSlope, 60.0f, 1.0f);
    EXPECT_NEAR(ex.GetKey(1).inSlope, 60.0f, 1.0f);
}

TEST(AnimationCurveConversions, OneKeyQuaternionCurveConvertsWithZeroSlopes)
{
    AnimationCurveQuaternionf q;
    // The slopes are deliberately not zero: with no second key there is no interval to measure
    // them over, and the result must drop them.
    q.AddKey(KeyframeTpl<Quaternionf>(3, EulerToQuaternion(Vector3f(0.5f, 0, 0), kOrderZXY), Quaternionf(1, 1, 1, 1), Quaternionf(1, 1, 1, 1)));
    AnimationCurve x, y, z;
    AnimationCurve* euler[3] = {&x, &y, &z};
    QuaternionCurveToEulerCurves(q, euler);
    ASSERT_EQ(x.GetKeyCount(), 1);
    EXPECT_NEAR(x.GetKey(0).value, 0.5f * 57.295776f, 1e-3f);
    EXPECT_EQ(x.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(x.GetKey(0).outSlope, 0.0f);
}

// Only the middle key opposes its neighbours. Its slopes must be negated with its value, or the
// curve would leave the key in the wrong direction. Negation is exact in floats, so equality is
// exact as well.
TEST(AnimationCurveConversions, EnsureContinuityFlipsOppositeKeys)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    AnimationCurveQuaternionf curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, -q, Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8)));
    curve.AddKey(KeyframeTpl<Quaternionf>(2, q));
    curve.EnsureContinuity();
    EXPECT_EQ(curve.GetKey(0).value, q);
    EXPECT_EQ(curve.GetKey(1).value, q);
    EXPECT_EQ(curve.GetKey(2).value, q);
    EXPECT_EQ(curve.GetKey(1).inSlope, Quaternionf(-1, -2, -3, -4));
    EXPECT_EQ(curve.GetKey(1).outSlope, Quaternionf(-5, -6, -7, -8));
}

// The middle key flips to (0, 0, 0.6, 0.8). Then z runs 0, 0.6, 1 and w runs 1, 0.8, 0, so the end
// slopes are (0.6, -0.2) and (0.4, -0.8), and the middle one is their mean (0.5, -0.5).
TEST(AnimationCurveConversions, EnsureContinuityAndSmoothSetsSmoothSlopes)
{
    AnimationCurveQuaternionf curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, -0.6f, -0.8f)));
    curve.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(0, 0, 1, 0)));
    curve.EnsureContinuityAndSmooth();
    EXPECT_EQ(curve.GetKey(1).value, Quaternionf(0, 0, 0.6f, 0.8f));
    EXPECT_TRUE(QuaternionsNear(curve.GetKey(0).outSlope, Quaternionf(0, 0, 0.6f, -0.2f), 1e-6f));
    EXPECT_TRUE(QuaternionsNear(curve.GetKey(1).inSlope, Quaternionf(0, 0, 0.5f, -0.5f), 1e-6f));
    EXPECT_TRUE(QuaternionsNear(curve.GetKey(2).inSlope, Quaternionf(0, 0, 0.4f, -0.8f), 1e-6f));
}

TEST(AnimationCurveConversions, ComponentCurvesContinuity)
{
    AnimationCurve parts[4];
    const Quaternionf values[3] = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, -0.6f, -0.8f), Quaternionf(0, 0, 1, 0)};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 3; ++i)
            parts[c].AddKey(Keyframe(float(i), values[i][c]));
    AnimationCurve* pointers[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    EnsureQuaternionComponentCurvesContinuity(pointers);
    EXPECT_EQ(parts[2].GetKey(1).value, 0.6f);
    EXPECT_EQ(parts[3].GetKey(1).value, 0.8f);
    EXPECT_FLOAT_EQ(parts[2].GetKey(1).inSlope, 0.5f);

    // The w curve now has four keys against three in the others. Putting the negative z back makes
    // a change visible, should the function go on regardless of the count.
    parts[3].AddKey(Keyframe(5, 1));
    parts[2].GetKey(1).value = -0.6f;
    EnsureQuaternionComponentCurvesContinuity(pointers);
    EXPECT_EQ(parts[2].GetKey(1).value, -0.6f) << "unequal key counts change nothing";
}

// The source is the line value = time. The start falls on the key at 1, which moves to time 0; the
// end at 2 splits the segment from 1 to 3 and gives value 2 at time 1.
TEST(AnimationCurveConversions, ExtractRangeCopiesAndSplitsEnds)
{
    AnimationCurve source = FloatCurve({Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1), Keyframe(3, 3, 1, 1)});
    AnimationCurve out;
    ASSERT_TRUE(source.ExtractRange(out, 1, 2));
    ASSERT_EQ(out.GetKeyCount(), 2);
    EXPECT_EQ(out.GetKey(0).time, 0.0f);
    EXPECT_EQ(out.GetKey(0).value, 1.0f);
    EXPECT_EQ(out.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(out.GetKey(1).value, 2.0f);

    // A start just past a key reuses that key instead of splitting, so its shifted time is 1 -
    // 1.0005 = -0.0005, slightly before 0.
    ASSERT_TRUE(source.ExtractRange(out, 1.0005f, 2));
    EXPECT_NEAR(out.GetKey(0).time, -0.0005f, 1e-7f);
}

// The ends at 0.5 and 3.5 are split and the keys at 1, 2 and 3 are kept. All times move back by
// 0.5, which gives 0, 0.5, 1.5, 2.5 and 3.
TEST(AnimationCurveConversions, ExtractRangeKeepsInnerKeys)
{
    AnimationCurve source = FloatCurve({Keyframe(0, 0), Keyframe(1, 5), Keyframe(2, 1), Keyframe(3, 4), Keyframe(4, 2)});
    source.RecalculateAllSplineSlopes();
    AnimationCurve out;
    ASSERT_TRUE(source.ExtractRange(out, 0.5f, 3.5f));
    ASSERT_EQ(out.GetKeyCount(), 5);
    const float times[] = {0, 0.5f, 1.5f, 2.5f, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(out.GetKey(i).time, times[i]);
    // Output time is source time minus the start, and the split ends must leave the path between
    // them unchanged.
    for (float t = 0.5f; t <= 3.5f; t += 0.1f)
        EXPECT_NEAR(out.EvaluateWithoutCache(t - 0.5f), source.EvaluateWithoutCache(t), 1e-4f) << t;
}

TEST(AnimationCurveConversions, ExtractRangeRefusesShortOrEmptyRange)
{
    AnimationCurve source = FloatCurve({Keyframe(0, 0), Keyframe(1, 1)});
    // The key at 5 serves as a marker: a refused extraction must leave the output as it was.
    AnimationCurve out = FloatCurve({Keyframe(5, 5)});
    EXPECT_FALSE(source.ExtractRange(out, 0.5f, 0.5f));
    EXPECT_FALSE(source.ExtractRange(out, 2.0f, 3.0f)) << "both ends clamp to the last key";
    AnimationCurve empty;
    EXPECT_FALSE(empty.ExtractRange(out, 0, 1));
    // Checked after all three refusals, so a change made by any of them would be caught.
    ASSERT_EQ(out.GetKeyCount(), 1);
    EXPECT_EQ(out.GetKey(0).time, 5.0f);
}
