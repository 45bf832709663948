// Keyframe curve evaluation, caches, wrap modes, segment search and key container operations.
#include "Runtime/Math/AnimationCurve.h"

#include "Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
    // Found as a cache's start time it marks the cache as invalid; used as a slope it makes a
    // segment step.
    const float kInfinity = std::numeric_limits<float>::infinity();

    // The wrap arguments are scripting numbers, which the setters translate into the stored modes.
    // They are not the values found in m_PreInfinity and m_PostInfinity.
    AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int preScripting = kScriptingWrapClampForever, int postScripting = kScriptingWrapClampForever)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        curve.SetPreWrapMode(preScripting);
        curve.SetPostWrapMode(postScripting);
        return curve;
    }

    // Both slopes are 0, so this is the ease 3t^2 - 2t^3 and not a straight ramp: 0.25 gives
    // 0.15625 and 0.5 gives 0.5.
    AnimationCurve ZeroToOne(int pre, int post)
    {
        return MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, pre, post);
    }
}

TEST(AnimationCurve, KeyframeLayoutIsTimeValueInOut)
{
    // The offsets pin four packed floats. Code that reads keys as raw memory would break if a
    // field moved.
    EXPECT_EQ(offsetof(Keyframe, time), 0u);
    EXPECT_EQ(offsetof(Keyframe, value), 4u);
    EXPECT_EQ(offsetof(Keyframe, inSlope), 8u);
    EXPECT_EQ(offsetof(Keyframe, outSlope), 12u);
    // One float and three quaternions of four floats: 4 + 3 * 16 = 52, so there is no padding.
    EXPECT_EQ(sizeof(KeyframeTpl<Quaternionf>), 52u);
    Keyframe key(2.0f, 3.0f);
    EXPECT_EQ(key.inSlope, 0.0f);
    EXPECT_EQ(key.outSlope, 0.0f);
}

TEST(AnimationCurve, NewCurveHasNoKeysAndInvalidCaches)
{
    AnimationCurve curve(kMemAnimation);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetKeys().get_memory_label(), kMemAnimation);
    EXPECT_EQ(curve.m_Cache.index, 0);
    // No finite time reaches an infinite start, so the first evaluation cannot mistake the empty
    // cache for a filled one.
    EXPECT_EQ(curve.m_Cache.time, kInfinity);
    EXPECT_EQ(curve.m_ClampCache.time, kInfinity);
}

TEST(AnimationCurve, WrapModesMapScriptingNumbers)
{
    // The round trip is not exact: 1 is stored as clamp and reported as 8, and the unknown numbers
    // 3 and -5 end up as clamp too. 0 keeps a stored mode of its own.
    struct Case { int scripting; int stored; int reported; };
    const Case cases[] = {{0, WrapDefault, 0}, {1, WrapClamp, 8}, {2, WrapRepeat, 2}, {4, WrapPingPong, 4}, {8, WrapClamp, 8}, {3, WrapClamp, 8}, {-5, WrapClamp, 8}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreWrapMode(c.scripting);
        curve.SetPostWrapMode(c.scripting);
        EXPECT_EQ(curve.m_PreInfinity, c.stored) << c.scripting;
        EXPECT_EQ(curve.m_PostInfinity, c.stored) << c.scripting;
        EXPECT_EQ(curve.GetPreWrapMode(), c.reported) << c.scripting;
        EXPECT_EQ(curve.GetPostWrapMode(), c.reported) << c.scripting;
    }
    AnimationCurve odd;
    // Written directly, past the setter, to show that the getter also falls back to 8 for a stored
    // value it does not know.
    odd.m_PostInfinity = 17;
    EXPECT_EQ(odd.GetPostWrapMode(), 8);
}

TEST(AnimationCurve, EmptyCurveEvaluatesToZero)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 0.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(0.5f), 0.0f);
    AnimationCurveQuaternionf rotation;
    // The result is all zeros, not the identity rotation, so a caller must not use it as a
    // rotation without checking for keys.
    EXPECT_EQ(rotation.Evaluate(1.0f), Quaternionf(0, 0, 0, 0));
    AnimationCurveVector3f position;
    EXPECT_EQ(position.EvaluateClamp(1.0f), Vector3f(0, 0, 0));
}

TEST(AnimationCurve, NonFiniteEndTimeEvaluatesToZero)
{
    // The infinite last time leaves no usable range. The result is 0 even at 0.5, not the first
    // key's 5.
    AnimationCurve curve = MakeCurve({Keyframe(0, 5), Keyframe(kInfinity, 7)});
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
}

TEST(AnimationCurve, OneKeyGivesItsValueForEveryWrapMode)
{
    for (int mode : {0, 1, 2, 4, 8})
    {
        // One key spans a range of length zero, which cannot be repeated or reflected, so the wrap
        // mode must not matter. The value comes back exactly, hence the comparison without
        // tolerance.
        AnimationCurve curve = MakeCurve({Keyframe(2, 3.5f)}, mode, mode);
        for (float t : {-100.0f, 1.0f, 2.0f, 2.5f, 1e6f})
        {
            EXPECT_EQ(curve.Evaluate(t), 3.5f);
            EXPECT_EQ(curve.EvaluateClamp(t), 3.5f);
            EXPECT_EQ(curve.EvaluateWithoutCache(t), 3.5f);
        }
    }
}

TEST(AnimationCurve, ClampHoldsEndValues)
{
    AnimationCurve curve = ZeroToOne(8, 8);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(curve.Evaluate(-5.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(7.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(-5.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(7.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(-5.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(7.0f), 1.0f);
}

TEST(AnimationCurve, ClampedLeadInCacheStartsThousandSecondsEarly)
{
    AnimationCurve curve = ZeroToOne(8, 8);
    // No segment starts before the first key, so the cached stretch begins 1000 before the asked
    // time, -5 - 1000 = -1005, and ends at the first key. Somewhat earlier times can then still
    // use it.
    curve.Evaluate(-5.0f);
    EXPECT_EQ(curve.m_Cache.time, -1005.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, 0.0f);
    // Past the last key the cached stretch is open ended: every later time gives the same value.
    curve.Evaluate(3.0f);
    EXPECT_EQ(curve.m_Cache.time, 1.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, kInfinity);
}

TEST(AnimationCurve, RepeatWrapsAfterLastKey)
{
    // The first value is 0 and the last 0.5, so the curve jumps where one loop of length 2 meets
    // the next.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 0, 2), Keyframe(1, 1, -1, 0), Keyframe(2, 0.5f)}, 2, 2);
    const float times[] = {0.25f, 0.8f, 1.5f, 1.9f};
    for (float t : times)
    {
        // The times lie between the end keys, so the reference value needs no wrapping.
        float base = curve.EvaluateWithoutCache(t);
        EXPECT_NEAR(curve.Evaluate(t + 2.0f), base, 1e-5f) << t;
        // Floats near 12 are spaced more coarsely than those near 2, so the wrapped time is less
        // exact and the tolerance wider.
        EXPECT_NEAR(curve.Evaluate(t + 10.0f), base, 1e-4f) << t;
        EXPECT_NEAR(curve.Evaluate(t - 4.0f), base, 1e-5f) << t;
        EXPECT_NEAR(curve.EvaluateWithoutCache(t + 6.0f), base, 1e-5f) << t;
    }
}

TEST(AnimationCurve, RepeatAtLastKeyGivesFirstValue)
{
    AnimationCurve curve = ZeroToOne(2, 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), curve.EvaluateWithoutCache(0.25f));
    // For cached evaluation the last key's time already belongs to the next loop: 1.0 wraps to 0
    // and gives the first value.
    EXPECT_EQ(curve.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(1.0f), 1.0f) << "times at the end keys are used as they are";
}

TEST(AnimationCurve, PingPongReflects)
{
    AnimationCurve curve = ZeroToOne(4, 4);
    // Past the end the time runs backwards, 2 - 1.25 = 0.75, and the pattern repeats every 2, so
    // 2.25 is 0.25 again. Before the start it mirrors at 0.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), curve.Evaluate(0.75f));
    EXPECT_FLOAT_EQ(curve.Evaluate(2.25f), curve.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(curve.Evaluate(-0.25f), curve.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(curve.EvaluateWithoutCache(1.25f), curve.EvaluateWithoutCache(0.75f));
}

TEST(AnimationCurve, ScriptingDefaultEvaluatesLikeRepeat)
{
    AnimationCurve curve = ZeroToOne(0, 0);
    EXPECT_EQ(curve.m_PostInfinity, WrapDefault);
    EXPECT_EQ(curve.GetPostWrapMode(), 0);
    // Reflection would map both 1.25 and -0.75 to 0.75, where the value is 0.84375 instead of
    // 0.15625, so these two checks tell repeating from reflecting.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), curve.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(curve.Evaluate(-0.75f), curve.Evaluate(0.25f));
}

TEST(AnimationCurve, CachedAndUncachedEvaluationAgree)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 0, 3), Keyframe(0.5f, 2, -1, -1), Keyframe(1.5f, -1, 2, 2), Keyframe(3, 0, 0, 0)});
    // Steps of 0.01 put dozens of samples in each segment, so reuse of a filled cache is tested as
    // well as the change to the next segment.
    for (float t = 0.0f; t < 3.0f; t += 0.01f)
    {
        ASSERT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 1e-4f) << t;
        ASSERT_NEAR(curve.EvaluateClamp(t), curve.EvaluateWithoutCache(t), 1e-4f) << t;
    }
    // Backwards too, so the hint moves the other way.
    for (float t = 2.99f; t >= 0.0f; t -= 0.013f)
        ASSERT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 1e-4f) << t;
}

TEST(AnimationCurve, CallerCacheLeavesCurveCacheAlone)
{
    AnimationCurve curve = ZeroToOne(8, 8);
    // With a cache of its own the caller gets the segment stored there, and the curve's m_Cache
    // stays invalid. Several threads can share one curve only in this way.
    AnimationCurve::CurveCache own;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, &own), 0.5f);
    EXPECT_EQ(own.index, 0);
    EXPECT_EQ(own.time, 0.0f);
    EXPECT_EQ(curve.m_Cache.time, kInfinity);
}

TEST(AnimationCurve, StaleHintPastKeyCountIsNotTrusted)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0), Keyframe(3, 1)});
    // With four keys, the hints 4, 7 and 1000 lie past the end and -3 before the start. Using any
    // of them as an index would read outside the key array, so the search has to do without it.
    for (int hint : {4, 7, 1000, -3})
    {
        AnimationCurve::CurveCache cache;
        cache.index = hint;
        // Starting at -1 makes the checks fail if the call leaves an output unset.
        int lhs = -1, rhs = -1;
        curve.FindSegment(cache, 2.5f, lhs, rhs);
        EXPECT_EQ(lhs, 2) << hint;
        EXPECT_EQ(rhs, 3) << hint;
        int hinted = hint;
        EXPECT_EQ(curve.FindSegmentIndexHinted(hinted, 1.5f), 1) << hint;
    }
    // The curve's own cache left from before keys were removed.
    curve.Evaluate(2.5f);
    ASSERT_EQ(curve.m_Cache.index, 2);
    // Only (0, 0) and (3, 1) remain, so time 1.5 is the middle of the single segment and gives
    // 0.5.
    curve.RemoveKeys(curve.GetKeys().begin() + 1, curve.GetKeys().end() - 1);
    // Set by hand so that the index surely lies past the two remaining keys, whatever the removal
    // left in the cache.
    curve.m_Cache.index = 3;
    EXPECT_NEAR(curve.EvaluateWithoutCache(1.5f), 0.5f, 1e-6f);
}

TEST(AnimationCurve, FindSegmentProbesNearTheHint)
{
    // Keys sit at whole numbers, so the expected left index is the whole part of the time.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, 0), Keyframe(3, 0), Keyframe(4, 0), Keyframe(5, 0), Keyframe(6, 0)});
    // The cases move zero, two and three segments forward from the hint and one, two and four
    // back. A time exactly on a key belongs to the segment on its right; at or past the last key
    // both indices name that key.
    struct Case { int hint; float time; int lhs; int rhs; };
    const Case cases[] = {
        {2, 2.5f, 2, 3}, {2, 4.5f, 4, 5}, {2, 5.5f, 5, 6}, {2, 2.0f, 2, 3}, {4, 3.5f, 3, 4}, {4, 2.0f, 2, 3},
        {4, 0.5f, 0, 1}, {0, 6.0f, 6, 6}, {-1, 0.0f, 0, 1}, {6, 6.5f, 6, 6},
    };
    for (const Case& c : cases)
    {
        AnimationCurve::CurveCache hint;
        hint.index = c.hint;
        int lhs, rhs;
        curve.FindSegment(hint, c.time, lhs, rhs);
        EXPECT_EQ(lhs, c.lhs) << c.hint << " " << c.time;
        EXPECT_EQ(rhs, c.rhs) << c.hint << " " << c.time;
    }
}

TEST(AnimationCurve, FindSegmentIndexAtEndKeysIsMinusOne)
{
    // The end keys themselves count as outside, so 0 and 2 give -1 just as -1.0 does, while the
    // inner key at 1 starts segment 1. Callers must handle -1 before using the result as an index.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, 0)});
    EXPECT_EQ(curve.FindSegmentIndex(0.0f), -1);
    EXPECT_EQ(curve.FindSegmentIndex(2.0f), -1);
    EXPECT_EQ(curve.FindSegmentIndex(-1.0f), -1);
    EXPECT_EQ(curve.FindSegmentIndex(0.5f), 0);
    EXPECT_EQ(curve.FindSegmentIndex(1.0f), 1);
    EXPECT_EQ(curve.FindSegmentIndex(1.99f), 1);
}

TEST(AnimationCurve, FindSegmentIndexHintedStaysInRange)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, 0), Keyframe(3, 0), Keyframe(4, 0), Keyframe(5, 0)});
    // Six keys make five segments, and the result stays within 0 to 4: time 9 gives 4, -9 gives 0.
    // The last key's own time 5 also gives 4, where FindSegmentIndex would give -1.
    struct Case { int hint; float time; int expected; };
    const Case cases[] = {{0, 1.5f, 1}, {0, 2.5f, 2}, {1, 3.5f, 3}, {4, 3.5f, 3}, {5, 1.5f, 1}, {-1, 9.0f, 4}, {-1, -9.0f, 0}, {3, 5.0f, 4}};
    for (const Case& c : cases)
    {
        int hint = c.hint;
        EXPECT_EQ(curve.FindSegmentIndexHinted(hint, c.time), c.expected) << c.hint << " " << c.time;
    }
}

TEST(AnimationCurve, BuildSegmentCacheCoefficients)
{
    AnimationCurve curve = MakeCurve({Keyframe(1, 2, 0, 3), Keyframe(3, 4, 5, 0)});
    AnimationCurve::CurveCache cache;
    // The last argument shifts the cached stretch, as needed for a later loop: 1 + 10 = 11 to 3 +
    // 10 = 13. The coefficients count from the segment's start and do not depend on it.
    curve.BuildSegmentCache(cache, 0, 1, 10.0f);
    EXPECT_EQ(cache.index, 0);
    EXPECT_EQ(cache.time, 11.0f);
    EXPECT_EQ(cache.timeEnd, 13.0f);
    // dx 2, dy 2: a = (6 + 10 - 4)/8, b = (6 - 12 - 10)/4.
    EXPECT_EQ(cache.coeff[0], 1.5f);
    EXPECT_EQ(cache.coeff[1], -4.0f);
    // The last two coefficients are the left key's outgoing slope and value. At the segment's end
    // the cubic gives 1.5 * 8 - 4 * 4 + 3 * 2 + 2 = 4, the right key's value.
    EXPECT_EQ(cache.coeff[2], 3.0f);
    EXPECT_EQ(cache.coeff[3], 2.0f);
}

TEST(AnimationCurve, CloseKeysUseMinimumDistanceOnlyInCache)
{
    // The keys are 0.00005 apart, half the minimum distance used when the coefficients are built.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 0, 1), Keyframe(0.00005f, 1, 1, 0)});
    AnimationCurve::CurveCache cache;
    curve.BuildSegmentCache(cache, 0, 1, 0.0f);
    // Dividing by the cube of the true distance would give still larger coefficients. The price is
    // that at the right key's real time the cached cubic is only halfway, at 0.5.
    float dx = 0.0001f;
    EXPECT_FLOAT_EQ(cache.coeff[0], (dx + dx - 2.0f) / (dx * dx * dx));
    // The uncached form interpolates over the true distance: the middle is the middle.
    EXPECT_NEAR(curve.EvaluateWithoutCache(0.000025f), 0.5f, 1e-3f);
}

TEST(AnimationCurve, PositiveInfiniteSlopeSteps)
{
    AnimationCurve stepped = MakeCurve({Keyframe(0, 1, 0, kInfinity), Keyframe(1, 5, 0, 0)});
    // The left value holds right up to the next key and changes only at time 1 itself.
    EXPECT_EQ(stepped.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(stepped.EvaluateWithoutCache(0.5f), 1.0f);
    EXPECT_EQ(stepped.Evaluate(1.0f), 5.0f);
    // An infinite incoming slope on the right key steps the segment just as an infinite outgoing
    // slope on the left key does.
    AnimationCurve steppedIn = MakeCurve({Keyframe(0, 1, 0, 0), Keyframe(1, 5, kInfinity, 0)});
    EXPECT_EQ(steppedIn.Evaluate(0.5f), 1.0f);

    // Only positive infinity means a step. The negative one goes into the interpolation like any
    // other slope, so the value is not held at 1.
    AnimationCurve negative = MakeCurve({Keyframe(0, 1, 0, -kInfinity), Keyframe(1, 5, 0, 0)});
    EXPECT_NE(negative.EvaluateWithoutCache(0.5f), 1.0f);
}

TEST(AnimationCurve, VectorCurveStepsPerComponent)
{
    AnimationCurveVector3f curve;
    // Only x has an infinite slope. It holds 0, while y and z run from 0 to 2 with flat ends and
    // reach 1 halfway.
    curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(kInfinity, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 2, 2)));
    Vector3f v = curve.Evaluate(0.5f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
    Vector3f uncached = curve.EvaluateWithoutCache(0.5f);
    EXPECT_EQ(uncached.x, 0.0f);
    EXPECT_FLOAT_EQ(uncached.y, 1.0f);
}

TEST(AnimationCurve, QuaternionCurveStepsAllComponents)
{
    AnimationCurveQuaternionf curve;
    // The infinity is in z alone, but all four components hold the left key. Stepping z by itself
    // would mix parts of two rotations.
    curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, kInfinity, 0)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(1, 1, 1, 0)));
    EXPECT_EQ(curve.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(curve.EvaluateWithoutCache(0.5f), Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, QuaternionCurveInterpolatesComponentsWithoutRenormalising)
{
    AnimationCurveQuaternionf curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(1, 0, 0, 0)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 1, 0, 0)));
    // The result has length of about 0.707, so a caller that needs a unit quaternion has to
    // normalise it.
    EXPECT_TRUE(QuaternionsNear(curve.Evaluate(0.5f), Quaternionf(0.5f, 0.5f, 0, 0), 1e-6f));
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesDuplicateTime)
{
    AnimationCurve curve = MakeCurve({Keyframe(1, 10), Keyframe(3, 30)});
    // Fills the cache first; otherwise the check for invalidation after AddKey would pass without
    // proving anything.
    curve.Evaluate(2.0f);
    EXPECT_EQ(curve.AddKey(Keyframe(2, 20)), 1);
    EXPECT_EQ(curve.m_Cache.time, kInfinity) << "caches are invalidated";
    // A key put in front shifts all later indices by one, so the key at time 2 moves from index 1
    // to 2.
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(5, 50)), 4);
    // The refused key must not overwrite the old one: index 2 still has the value 20 below.
    EXPECT_EQ(curve.AddKey(Keyframe(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 5);
    const float times[] = {0, 1, 2, 3, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(curve.GetKey(i).time, times[i]);
    EXPECT_EQ(curve.GetKey(2).value, 20.0f);
}

TEST(AnimationCurve, GetRange)
{
    float first, last;
    AnimationCurve empty;
    // Without keys the range comes back inverted, first above last, so no time lies inside it.
    empty.GetRange(first, last);
    EXPECT_EQ(first, kInfinity);
    EXPECT_EQ(last, -kInfinity);
    AnimationCurve curve = MakeCurve({Keyframe(-1, 0), Keyframe(4, 0)});
    curve.GetRange(first, last);
    EXPECT_EQ(first, -1.0f);
    EXPECT_EQ(last, 4.0f);
}

TEST(AnimationCurve, RemoveInvalidKeysTestsTimeAndValueOnly)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationCurve curve;
    // The keys are pushed into m_Curve directly to have them stored exactly as given, including
    // the ones to be removed.
    curve.m_Curve.push_back(Keyframe(0, 1));
    curve.m_Curve.push_back(Keyframe(1, nan));
    // This key stays although neither slope is finite. An infinite slope is a legal step, and
    // slopes are not tested at all.
    curve.m_Curve.push_back(Keyframe(2, 3, nan, kInfinity));
    curve.m_Curve.push_back(Keyframe(kInfinity, 4));
    curve.m_Curve.push_back(Keyframe(4, -kInfinity));
    curve.RemoveInvalidKeys();
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);

    AnimationCurveVector3f vectors;
    // One component that is not a number is enough to remove the key.
    vectors.m_Curve.push_back(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, nan)));
    vectors.m_Curve.push_back(KeyframeTpl<Vector3f>(1, Vector3f(0, 0, 0)));
    vectors.RemoveInvalidKeys();
    ASSERT_EQ(vectors.GetKeyCount(), 1);
    EXPECT_EQ(vectors.GetKey(0).time, 1.0f);
}

TEST(AnimationCurve, HermiteBasisWeights)
{
    // At 0.5 the cubes and squares are exact in binary, for example h10 = 0.125 - 0.5 + 0.5 =
    // 0.125, so the weights can be compared without tolerance.
    HermiteWeights h = HermiteBasis(0.5);
    EXPECT_EQ(h.h00, 0.5);
    EXPECT_EQ(h.h10, 0.125);
    EXPECT_EQ(h.h11, -0.125);
    EXPECT_EQ(h.h01, 0.5);
    HermiteWeights start = HermiteBasis(0.0);
    EXPECT_EQ(start.h00, 1.0);
    EXPECT_EQ(start.h01, 0.0);
}

TEST(AnimationCurve, HermiteInterpolateIgnoresSteps)
{
    // The keys lie on the line value = time. The slopes must be scaled by the segment length 2: at
    // 0.5 the slope terms give 0.28125 - 0.09375 and the right value 0.3125, together 0.5.
    Keyframe lhs(0, 0, 0, 1), rhs(2, 2, 1, 0);
    EXPECT_FLOAT_EQ(HermiteInterpolate(lhs, rhs, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(HermiteInterpolate(lhs, rhs, 0.5f), 0.5f);
}

TEST(AnimationCurve, WrapTimeMapsIntoRange)
{
    AnimationCurveVector3f curve;
    curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(3, Vector3f(1, 1, 1)));
    // The range is 1 to 3, length 2. Repeating takes 3.5 to 1.5 and 0.5 to 2.5; reflecting takes
    // 3.5 to 6 - 3.5 = 2.5 and 0.5 to 2 - 0.5 = 1.5. Starting at 1 and not 0 shows that the first
    // time is taken into account.
    struct Case { int pre, post; float time, expected; };
    const Case cases[] = {{8, 8, 0, 1}, {8, 8, 5, 3}, {2, 2, 3.5f, 1.5f}, {2, 2, 0.5f, 2.5f}, {4, 4, 3.5f, 2.5f}, {4, 4, 0.5f, 1.5f}, {8, 8, 2, 2}};
    for (const Case& c : cases)
    {
        curve.SetPreWrapMode(c.pre);
        curve.SetPostWrapMode(c.post);
        EXPECT_FLOAT_EQ(curve.WrapTime(c.time), c.expected) << c.time;
    }
}

TEST(AnimationCurve, ThreadsEvaluatingWithTheirOwnCachesAgree)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 0, 1), Keyframe(1, 2, -1, -1), Keyframe(2, 1, 0, 0), Keyframe(4, 3, 1, 1)}, 2, 2);
    // Each thread writes only its own element, and the array is read after the joins, so no lock
    // is needed.
    bool mismatch[4] = {};
    std::thread threads[4];
    for (int k = 0; k < 4; ++k)
    {
        threads[k] = std::thread([&curve, &mismatch, k]() {
            // Local to the thread. Evaluating through the curve's own cache would have all four
            // threads writing to the same memory.
            AnimationCurve::CurveCache cache;
            for (int i = 0; i < 2000; ++i)
            {
                // Never exactly on the last key, where repeating evaluation gives the first value.
                float t = float((i * (k + 3)) % 977) * 0.01f - 0.995f;
                if (std::fabs(curve.Evaluate(t, &cache) - curve.EvaluateWithoutCache(t)) > 1e-4f)
                    mismatch[k] = true;
            }
        });
    }
    // All threads must be joined before the results are read and before the curve they refer to
    // goes away.
    for (std::thread& thread : threads)
        thread.join();
    for (bool m : mismatch)
        EXPECT_FALSE(m);
}

TEST(AnimationCurve, VectorAndQuaternionCurvesAgreeWithUncachedEvaluation)
{
    AnimationCurveVector3f vectors;
    vectors.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 1, 2), Vector3f(0, 0, 0), Vector3f(1, -1, 0.5f)));
    vectors.AddKey(KeyframeTpl<Vector3f>(1.5f, Vector3f(2, -1, 0), Vector3f(0, 2, 1), Vector3f(0, 2, 1)));
    vectors.AddKey(KeyframeTpl<Vector3f>(2, Vector3f(1, 1, 1)));
    vectors.SetPostWrapMode(2);
    AnimationCurveQuaternionf rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0.3f, 0, 0, -0.1f)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0.6f, 0, 0, 0.8f)));
    rotations.SetPreWrapMode(4);
    // The samples run from before the first key to well past the last of both curves. They step
    // over 2 and 4, where the repeating vector curve would give the first value when cached and
    // the last when not.
    for (float t = -1.0f; t < 5.0f; t += 0.037f)
    {
        ASSERT_TRUE(VectorsNear(vectors.Evaluate(t), vectors.EvaluateWithoutCache(t), 1e-4f)) << t;
        ASSERT_TRUE(QuaternionsNear(rotations.Evaluate(t), rotations.EvaluateWithoutCache(t), 1e-4f)) << t;
    }
}
