// Slope computation and key editing of keyframe curves.
#include "Runtime/Math/AnimationCurve.h"

#include "Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // As an outgoing slope, positive infinity makes a segment hold its left value instead of
    // interpolating.
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Keys go in through AddKey, which sorts them by time and refuses a time already taken. The
    // returned index is dropped here, so a duplicate in the list would vanish silently.
    AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }

    void ExpectSlopes(const Keyframe& key, float inSlope, float outSlope)
    {
        EXPECT_FLOAT_EQ(key.inSlope, inSlope);
        EXPECT_FLOAT_EQ(key.outSlope, outSlope);
    }
}

TEST(AnimationCurveEditing, AddKeySmoothedRecomputesNeighbours)
{
    // The new key (1, 5) has slope 5 to its left and (2 - 5) / 1 = -3 to its right; the mean is 1.
    // Each end key has one segment and takes that segment's slope, 5 and -3.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(2, 2)});
    EXPECT_EQ(curve.AddKeySmoothed(1, 5), 1);
    ExpectSlopes(curve.GetKey(1), 1, 1);
    ExpectSlopes(curve.GetKey(0), 5, 5);
    ExpectSlopes(curve.GetKey(2), -3, -3);
    // Time 1 is taken, so the call reports -1 and the key already there keeps its value 5.
    EXPECT_EQ(curve.AddKeySmoothed(1, 7), -1);
    EXPECT_EQ(curve.GetKey(1).value, 5.0f);
}

TEST(AnimationCurveEditing, RecalculateSplineSlopeNeedsTwoKeys)
{
    // A single key has no segment to take a slope from, so its own slopes 3 and 4 must survive
    // both calls.
    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 3, 4)});
    curve.RecalculateSplineSlope(0);
    ExpectSlopes(curve.GetKey(0), 3, 4);
    curve.RecalculateAllSplineSlopes();
    ExpectSlopes(curve.GetKey(0), 3, 4);
}

TEST(AnimationCurveEditing, RecalculateAllSplineSlopesOfVectorCurve)
{
    AnimationCurveVector3f curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 2, 3)));
    curve.AddKey(KeyframeTpl<Vector3f>(3, Vector3f(3, 2, -1)));
    // Slopes are worked out per component. The segments give (1, 2, 3) and (2, 0, -4) / 2 = (1, 0,
    // -2); the middle key gets their mean (1, 1, 0.5).
    curve.RecalculateAllSplineSlopes();
    EXPECT_TRUE(VectorsNear(curve.GetKey(0).outSlope, Vector3f(1, 2, 3), 1e-6f));
    EXPECT_TRUE(VectorsNear(curve.GetKey(1).inSlope, Vector3f(1, 1, 0.5f), 1e-6f));
    EXPECT_TRUE(VectorsNear(curve.GetKey(2).outSlope, Vector3f(1, 0, -2), 1e-6f));
}

TEST(AnimationCurveEditing, SmoothTangentsWeightsPickSides)
{
    // The weight blends the two slopes as left * (1 + w) / 2 + right * (1 - w) / 2. For 0.5 that
    // is 4 * 0.75 - 1 * 0.25 = 2.75.
    struct Case { float weight; float expected; };
    // Left slope 4, right slope -1.
    const Case cases[] = {{1, 4}, {-1, -1}, {0, 1.5f}, {0.5f, 2.75f}};
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 4), Keyframe(3, 2)});
        curve.SmoothTangents(1, c.weight);
        ExpectSlopes(curve.GetKey(1), c.expected, c.expected);
        // An end key has a slope on one side only, so the weight has no effect and it gets 4 in
        // each case.
        curve.SmoothTangents(0, c.weight);
        ExpectSlopes(curve.GetKey(0), 4, 4);
    }
}

TEST(AnimationCurveEditing, SegmentSlopeOfNearlyEqualTimesIsZero)
{
    // Pushing into m_Curve bypasses AddKey, so the keys must be listed in time order here.
    AnimationCurve curve;
    curve.m_Curve.push_back(Keyframe(0, 0));
    curve.m_Curve.push_back(Keyframe(0.000005f, 4));
    curve.m_Curve.push_back(Keyframe(1, 6));
    // A plain division would make the left slope 4 / 0.000005 = 800000 and swamp the mean.
    curve.SmoothTangents(1, 0);
    // Half of the right slope (6 - 4) / (1 - 0.000005); the left one counts as 0.
    EXPECT_NEAR(curve.GetKey(1).outSlope, 1.0f, 1e-5f);
}

TEST(AnimationCurveEditing, ClampedAutoSlope)
{
    // In the two limited cases the neighbouring slopes are 1.5 and 0.5 in one order or the other,
    // and the result equals the flatter one rather than their mean of 1.
    struct Case { float v0, v1, v2; float expected; };
    const Case cases[] = {
        {0, 1, 2, 1},      // straight: the plain slope
        {0, 2, 1, 0},      // local maximum
        {0, 0, 1, 0},      // flat side
        {0, 1.5f, 2, 0.5f}, // close to the right value: limited
        {0, 0.5f, 2, 0.5f}, // close to the left value: limited
        {2, 1, 0, -1},     // falling
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, c.v0), Keyframe(1, c.v1), Keyframe(2, c.v2)});
        curve.SetClampedAutoSlope(1, 0);
        ExpectSlopes(curve.GetKey(1), c.expected, c.expected);
        // With a neighbour on one side only, the slope becomes 0. SmoothTangents differs here: it
        // gives an end key the slope of its segment.
        curve.SetClampedAutoSlope(0, 0);
        ExpectSlopes(curve.GetKey(0), 0, 0);
    }
}

TEST(AnimationCurveEditing, MoveKeyKeepsOldTimeNextToAnotherKey)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2)});
    // The wanted time is only 0.000005 from the key at 2, too close to count as free. The key
    // stays at time 1 but still takes the new value and slopes.
    EXPECT_EQ(curve.MoveKey(1, Keyframe(2.000005f, 9, 3, 4)), 1);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 9.0f);
    ExpectSlopes(curve.GetKey(1), 3, 4);

    EXPECT_EQ(curve.MoveKey(1, Keyframe(0, 5)), 1) << "exactly onto the first key";
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 5.0f);
}

TEST(AnimationCurveEditing, MoveKeyToFreeTimeResorts)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2)});
    // The moved key passes both others, leaving times 1, 2 and 3. The result is its new index, so
    // indices held from before the call may name other keys.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(3, 7)), 2);
    EXPECT_EQ(curve.GetKey(0).time, 1.0f);
    EXPECT_EQ(curve.GetKey(2).time, 3.0f);
    EXPECT_EQ(curve.GetKey(2).value, 7.0f);
    // An index past the end gives -1 and neither adds nor removes a key.
    EXPECT_EQ(curve.MoveKey(5, Keyframe(4, 7)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
}

TEST(AnimationCurveEditing, ReplaceKeyOverwritesBetweenNeighbours)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2)});
    // Time 1.5 still lies between the neighbours at 0 and 2, so the order and the index stay the
    // same.
    EXPECT_EQ(curve.ReplaceKey(1, Keyframe(1.5f, 8)), 1);
    EXPECT_EQ(curve.GetKey(1).time, 1.5f);
    EXPECT_EQ(curve.ReplaceKey(2, Keyframe(10, 3)), 2) << "the last key has no right bound";
    EXPECT_EQ(curve.GetKey(2).time, 10.0f);
    // Time 11 is beyond the right neighbour at 1.5, so the key cannot stay at index 0. It ends up
    // last, and the others each move down by one.
    EXPECT_EQ(curve.ReplaceKey(0, Keyframe(11, 4)), 2);
    EXPECT_EQ(curve.GetKey(2).time, 11.0f);
    EXPECT_EQ(curve.GetKey(0).time, 1.5f);
}

TEST(AnimationCurveEditing, LinearSlopes)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(2, 4), Keyframe(3, 1)});
    // Each segment sets the slopes facing it: 4 / 2 = 2 for the first and (1 - 4) / 1 = -3 for the
    // second.
    curve.SetLinearSlopes();
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, -3.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -3.0f);
    // No segment lies left of the first key, so its incoming slope keeps the 0 it was built with.
    EXPECT_EQ(curve.GetKey(0).inSlope, 0.0f);
    EXPECT_NEAR(curve.Evaluate(1.0f), 2.0f, 1e-5f);
}

TEST(AnimationCurveEditing, LinearSegmentSlopesOfLastKeyChangesNothing)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 1, 2), Keyframe(2, 4, 3, 5)});
    // The index names the left key of a segment. The last key starts none, and -1 names no key, so
    // both calls leave the slopes alone.
    curve.SetLinearSegmentSlopes(1);
    ExpectSlopes(curve.GetKey(0), 1, 2);
    ExpectSlopes(curve.GetKey(1), 3, 5);
    curve.SetLinearSegmentSlopes(-1);
    ExpectSlopes(curve.GetKey(0), 1, 2);
}

// The first and last keys are the same point of the loop, so the search for a neighbour steps over
// the twin: key 0 looks back to key 2, and key 3 looks ahead to key 1.
TEST(AnimationCurveEditing, SmoothTangentsLoopedUsesWrappedNeighbours)
{
    // A loop of length 4 whose last key repeats the first.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 2), Keyframe(3, 2), Keyframe(4, 0)});
    curve.SmoothTangentsLooped(0, 0);
    // Left neighbour: the key at 3 one loop earlier (time -1, value 2): slope -2; right: 2.
    ExpectSlopes(curve.GetKey(0), 0, 0);
    curve.SmoothTangentsLooped(3, 0);
    // Left: (0 - 2)/1 = -2; right: the key at 1 one loop later (time 5): 2.
    ExpectSlopes(curve.GetKey(3), 0, 0);

    AnimationCurve rising = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    rising.SmoothTangentsLooped(0, 1);
    // Weight 1: the left slope only, from (1, 1) shifted to time -1.
    ExpectSlopes(rising.GetKey(0), -1, -1);
}

TEST(AnimationCurveEditing, AddLoopKeyClosesTheCurve)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 0, 3), Keyframe(1, 2)});
    // The added key (2, 1) repeats the first value. Around the loop the slopes at that point are
    // -1 and 1, so both twins get 0 and the old outgoing slope 3 is replaced.
    curve.AddLoopKey(2);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(2).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, curve.GetKey(2).outSlope);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.0f);

    AnimationCurve empty;
    // Without a first key there is no value to repeat, so nothing is added.
    empty.AddLoopKey(1);
    EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST(AnimationCurveEditing, AlignLastKeyAndSmoothFlipsOppositeLastKey)
{
    AnimationCurveQuaternionf curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0.6f, 0, 0.8f)));
    // This is the identity rotation with its sign reversed. Its dot product with the first key is
    // -1 and with the second -0.8; interpolating components towards it would pass through
    // unsuitable values, so the sign is flipped.
    curve.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(0, 0, 0, -1)));
    curve.AlignLastKeyAndSmooth();
    EXPECT_EQ(curve.GetKey(2).value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(curve.GetKey(2).inSlope, curve.GetKey(2).outSlope);
}

TEST(AnimationCurveEditing, SplitSegmentOfStraightSegment)
{
    // The segment is the line value = 2 * time, so the split at 1 must give value 2 and slope 2 on
    // both sides.
    Keyframe lhs(0, 0, 2, 2), rhs(2, 4, 2, 2);
    Keyframe split = SplitSegmentAtTime(lhs, rhs, 1.0f);
    EXPECT_EQ(split.time, 1.0f);
    EXPECT_FLOAT_EQ(split.value, 2.0f);
    ExpectSlopes(split, 2, 2);

    Keyframe flat = SplitSegmentAtTime(Keyframe(0, 3), Keyframe(5, 3), 2.0f);
    EXPECT_EQ(flat.value, 3.0f);
    ExpectSlopes(flat, 0, 0);
}

TEST(AnimationCurveEditing, SplitSegmentOutsideSegmentTakesEndValue)
{
    Keyframe lhs(1, 2, 1, 1), rhs(2, 5, 1, 1);
    Keyframe before = SplitSegmentAtTime(lhs, rhs, 0.0f);
    EXPECT_EQ(before.value, 2.0f);
    // Outside the segment the slopes are 0, although both keys carry slope 1.
    ExpectSlopes(before, 0, 0);
    Keyframe after = SplitSegmentAtTime(lhs, rhs, 3.0f);
    EXPECT_EQ(after.value, 5.0f);
}

TEST(AnimationCurveEditing, SplitSegmentKeepsCurveShape)
{
    // Value and slope at both ends determine a cubic. A split key with the curve's own value and
    // slope therefore leaves both halves on the old curve, with no change to the outer keys.
    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 0, 3), Keyframe(2, -1, 2, 0)});
    for (float at = 0.1f; at < 2.0f; at += 0.3f)
    {
        Keyframe split = SplitSegmentAtTime(curve.GetKey(0), curve.GetKey(1), at);
        // A fresh copy for each split time keeps earlier split keys from affecting the result.
        AnimationCurve merged = curve;
        merged.AddKey(split);
        for (float t = 0; t <= 2.0f; t += 0.05f)
            ASSERT_NEAR(merged.EvaluateWithoutCache(t), curve.EvaluateWithoutCache(t), 2e-4f) << at << " " << t;
    }
}

TEST(AnimationCurveEditing, SplitSegmentOfSteppedSegment)
{
    Keyframe split = SplitSegmentAtTime(Keyframe(0, 1, 0, kInfinity), Keyframe(1, 3), 0.5f);
    EXPECT_EQ(split.value, 1.0f);
    // The infinite outgoing slope makes the right half hold 1 as well, up to the old right key.
    EXPECT_EQ(split.outSlope, kInfinity);

    // Only x is infinite, yet the whole quaternion is held. In the split key the infinity stays in
    // x and does not spread to y.
    KeyframeTpl<Quaternionf> lhs(0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(kInfinity, 0, 0, 0));
    KeyframeTpl<Quaternionf> rhs(1, Quaternionf(1, 1, 1, 0));
    KeyframeTpl<Quaternionf> q = SplitSegmentAtTime(lhs, rhs, 0.5f);
    EXPECT_EQ(q.value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(q.outSlope.x, kInfinity);
    EXPECT_NE(q.outSlope.y, kInfinity);
}

TEST(AnimationCurveEditing, FitHermiteSlopesPassesThroughSamples)
{
    Keyframe lhs(1, 0), rhs(3, 2);
    AnimationCurve truth = MakeCurve({Keyframe(1, 0, 0, 1.5f), Keyframe(3, 2, 0, -0.5f)});
    // The fit looks for the slope entering the right key, which the list above left at 0.
    truth.GetKey(1).inSlope = -0.5f;
    // The fractions 0.25 and 0.75 of the length 2 are times 1.5 and 2.5, with values 0.78125 and
    // 1.96875. Two samples are enough to settle the two unknown slopes.
    float p1 = truth.EvaluateWithoutCache(1.5f), p2 = truth.EvaluateWithoutCache(2.5f);
    FitHermiteSlopes(lhs, rhs, 0.25f, 0.75f, p1, p2);
    EXPECT_NEAR(lhs.outSlope, 1.5f, 1e-4f);
    EXPECT_NEAR(rhs.inSlope, -0.5f, 1e-4f);

    // Both keys are at time 1, so there is no length to divide by. The slopes come out as 0, and
    // the starting 7s show that they are really written.
    Keyframe a(1, 0, 0, 7), b(1, 2, 7, 0);
    FitHermiteSlopes(a, b, 0.25f, 0.75f, 1.0f, 1.0f);
    EXPECT_EQ(a.outSlope, 0.0f);
    EXPECT_EQ(b.inSlope, 0.0f);
}

TEST(AnimationCurveEditing, ScaleAndOffset)
{
    AnimationCurve curve = MakeCurve({Keyframe(1, 2, 4, 6), Keyframe(3, 5, 8, 10)});
    // Stretching time by 2 halves the slopes, since they are value per time: 8 and 10 become 4 and
    // 5.
    curve.ScaleTime(2);
    EXPECT_EQ(curve.GetKey(1).time, 6.0f);
    EXPECT_EQ(curve.GetKey(1).value, 5.0f);
    ExpectSlopes(curve.GetKey(1), 4, 5);
    curve.OffsetTime(-1);
    EXPECT_EQ(curve.GetKey(0).time, 1.0f);
    // Values and slopes scale together: key 0 had slopes 2 and 3 after the time scaling and now
    // has 6 and 9.
    curve.ScaleValues(3);
    EXPECT_EQ(curve.GetKey(0).value, 6.0f);
    ExpectSlopes(curve.GetKey(0), 6, 9);
    curve.OffsetValues(1);
    EXPECT_EQ(curve.GetKey(0).value, 7.0f);
    ExpectSlopes(curve.GetKey(0), 6, 9);
}
