// The curve edits that make a curve fit the two-segment form, the two-key curves, the segments the
// segmented form needs, and its offset passes against 10,000-point sampling of the curve.
#include "Modules/ParticleSystem/ParticleCurveForms.h"

#include "Modules/ParticleSystem/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace ParticleTest;

namespace
{
const int kSamples = 10000;

AnimationCurve MakeCurve(const std::vector<Keyframe>& keys, int preWrap = kScriptingWrapClampForever, int postWrap = kScriptingWrapClampForever)
{
    AnimationCurve curve;
    SetKeys(curve, keys);
    curve.SetPreWrapMode(preWrap);
    curve.SetPostWrapMode(postWrap);
    return curve;
}

std::vector<Keyframe> EvenKeys(int count, float first, float last)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(Keyframe(first + (last - first) * float(i) / float(count - 1), float(i % 3)));
    return keys;
}

// The integral of the curve from 0 to t by the trapezoid rule.
double SampledIntegral(const AnimationCurve& curve, float t)
{
    double sum = 0.0;
    double previous = curve.Evaluate(0.0f);
    const int steps = int(kSamples * t + 0.5f);
    for (int i = 1; i <= steps; ++i)
    {
        const double value = curve.Evaluate(t * float(i) / float(steps));
        sum += 0.5 * (previous + value) * t / steps;
        previous = value;
    }
    return sum;
}

TEST(ParticleCurveForms, TheTwoSegmentFitAndTheTrimThatForcesIt)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        bool fits;
        int keysAfterTrim;
    };
    const Case cases[] = {
        {"no key", {}, true, 0},
        {"one key anywhere", {Keyframe(0.4f, 3.0f)}, true, 1},
        {"two keys spanning 0 to 1", {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f)}, true, 2},
        {"within the tolerance", {Keyframe(0.00009f, 1.0f), Keyframe(0.5f, 0.0f), Keyframe(0.99991f, 2.0f)}, true, 3},
        {"first key late", {Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)}, false, 2},
        {"last key early", {Keyframe(0.0f, 1.0f), Keyframe(0.5f, 0.0f), Keyframe(0.9f, 2.0f)}, false, 3},
        {"four keys", EvenKeys(4, 0.0f, 1.0f), false, 3},
        {"ten keys", EvenKeys(10, 0.1f, 0.9f), false, 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AnimationCurve curve = MakeCurve(test.keys);
        EXPECT_EQ(test.fits, IsTwoSegmentCompatible(curve));
        TwoSegmentPolynomial form;
        // A curve that does not fit keeps its keyframed evaluation: the build says so.
        EXPECT_EQ(test.fits, BuildTwoSegmentPolynomial(form, curve, 1.0f));

        TrimToTwoSegments(curve);
        ASSERT_EQ(test.keysAfterTrim, curve.GetKeyCount());
        EXPECT_TRUE(IsTwoSegmentCompatible(curve));
        EXPECT_TRUE(BuildTwoSegmentPolynomial(form, curve, 1.0f));
        if (test.keysAfterTrim > 1)
        {
            EXPECT_EQ(0.0f, curve.GetKey(0).time);
            EXPECT_EQ(1.0f, curve.GetKey(test.keysAfterTrim - 1).time);
            // The keys kept are the first three, values unchanged.
            for (int i = 0; i < test.keysAfterTrim; ++i)
                EXPECT_EQ(test.keys[i].value, curve.GetKey(i).value);
        }
    }
}

TEST(ParticleCurveForms, TwoKeyCurvesAndTheirRanges)
{
    AnimationCurve curve = MakeCurve(EvenKeys(5, 0.0f, 1.0f));
    TwoSegmentPolynomial form;
    BuildTwoKeyCurve(curve, form, 2.0f);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(0).value);
    EXPECT_EQ(0.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(1.0f, curve.GetKey(1).time);
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_NEAR(2.0f, form.Evaluate(t), 1e-6f) << t;
    // A constant velocity of 2 moves 2 in the unit time; its double integral peaks at 1.
    TwoSegmentPolynomial integral = form, doubleIntegral = form;
    IntegrateTwoSegment(integral);
    DoubleIntegrateTwoSegment(doubleIntegral);
    const Vector4f range = GetIntegralRangeTwoSegment(integral);
    const Vector4f doubleRange = GetDoubleIntegralRangeTwoSegment(doubleIntegral);
    EXPECT_NEAR(0.0f, range.x, 1e-6f);
    EXPECT_NEAR(2.0f, range.y, 1e-6f);
    EXPECT_NEAR(0.0f, doubleRange.x, 1e-6f);
    EXPECT_NEAR(1.0f, doubleRange.y, 1e-6f);

    // The ramp: both segments are t and the split sits at the end.
    BuildTwoKeyRampCurve(curve, form);
    ASSERT_EQ(2, curve.GetKeyCount());
    const float ramp[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NEAR(ramp[j], form.segment0[j], 1e-6f) << j;
        EXPECT_NEAR(ramp[j], form.segment1[j], 1e-6f) << j;
    }
    EXPECT_EQ(1.0f, form.splitTime);

    // A value that is not finite leaves no key: the form is zero, never NaN.
    BuildTwoKeyCurve(curve, form, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(0.0f, form.Evaluate(0.5f));
}

TEST(ParticleCurveForms, SegmentsBeforeTheFirstKeyAndTooManyOfThem)
{
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        int support;
        int segments;
    };
    const Case cases[] = {
        {"first key at 0.2, looping", MakeCurve({Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)}, kScriptingWrapLoop), 1, 2},
        {"first key at 0.2, clamped", MakeCurve({Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)}), 0, 2},
        {"last key at 0.6, ping-pong", MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(0.6f, 2.0f)}, kScriptingWrapClampForever, kScriptingWrapPingPong), 2, 2},
        {"ten keys", MakeCurve(EvenKeys(10, 0.0f, 1.0f)), 3, 8},
        {"eight keys inside", MakeCurve(EvenKeys(8, 0.1f, 0.9f)), 3, 8},
        {"seven keys inside", MakeCurve(EvenKeys(7, 0.1f, 0.9f)), 0, 8},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.support, GetPolynomialSupport(test.curve));
        SegmentedPolynomial form;
        BuildMultiSegmentPolynomial(form, test.curve, 1.0f);
        EXPECT_EQ(test.segments, form.segmentCount);
        EXPECT_EQ(1.01f, form.segmentEndTimes[form.segmentCount - 1]);
        if (test.support != 0)
            continue;
        // What the form holds is the clamped curve, leading and trailing constants included.
        for (int i = 0; i <= 20; ++i)
        {
            const float t = float(i) / 20.0f;
            EXPECT_NEAR(test.curve.Evaluate(t), form.Evaluate(t), 1e-4f) << t;
        }
    }
}

TEST(ParticleCurveForms, OffsetPassesMatchSampledIntegrals)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE(trial);
        // Three to six keys, the first after 0 and the last before 1 on every other trial, so the
        // constant end segments are summed too.
        const int count = 3 + trial % 4;
        const bool inside = trial % 2 == 1;
        std::vector<Keyframe> keys;
        for (int i = 0; i < count; ++i)
        {
            const float t = (inside ? 0.1f : 0.0f) + (inside ? 0.8f : 1.0f) * float(i) / float(count - 1);
            keys.push_back(Keyframe(t, value(random), value(random), value(random)));
        }
        const AnimationCurve curve = MakeCurve(keys);
        ASSERT_EQ(0, GetPolynomialSupport(curve));

        SegmentedPolynomial form;
        BuildMultiSegmentPolynomial(form, curve, 1.0f);
        float coefficients[SegmentedPolynomial::kMaxSegments][4];
        std::memcpy(coefficients, form.coefficients, sizeof(coefficients));
        ComputeIntegralOffsets(form);
        EXPECT_EQ(0, std::memcmp(coefficients, form.coefficients, sizeof(coefficients))) << "the offsets alone";

        SegmentedPolynomial integrated = form;
        IntegrateMultiSegment(integrated);
        ComputeRunningIntegrals(integrated);
        for (int i = 0; i < form.segmentCount; ++i)
        {
            const float start = form.GetSegmentStart(i);
            const double expected = SampledIntegral(curve, start);
            EXPECT_NEAR(expected, form.integralOffsets[i], 1e-4) << "segment " << i;
            EXPECT_NEAR(expected, integrated.integralOffsets[i], 1e-4) << "segment " << i;
            // On the integrated form the running sum of value x length is the same integral.
            EXPECT_NEAR(expected, integrated.doubleIntegralOffsets[i], 1e-4) << "segment " << i;
        }
    }
}
} // namespace
