// The integral and double-integral ranges of MinMaxCurve over normalized time, through the
// two-segment forms and the segmented forms, against dense sampling of the curve itself; and the
// test of whether a curve fits the segmented form.
#include "Modules/ParticleSystem/MinMaxCurve.h"

#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace ParticleTest;

namespace
{
// Checks the analytic integrals against a numeric reference: Sample walks a curve in small
// trapezoid steps, and ExpectRangesMatchSampling merges the slots' results and compares them with
// the two range methods. RandomKeys supplies curves from fixed random seeds, shaped so that a test
// can steer them to the two-segment or the segmented path. The other tests pin closed-form values,
// the limits that CheckCurve sets, the integrated forms at single times, and a curve with too many
// segments. Tests that write keys straight into a curve record refresh its polynomial forms before
// asking for ranges.
const MemLabel kLabel = kMemParticles;
// Must stay a multiple of 20 and of 500, because the checks pick out steps by division: 10000 / 20
// = 500 steps are 0.05 of time.
const int kSamples = 10000;

// What one curve slot should give. The bounds start at 0 because the running integral is 0 at t =
// 0, so a curve that stays positive keeps a low bound of 0.
struct SampledRanges
{
    float integralLo = 0.0f, integralHi = 0.0f;
    // The double integral at t = 0.05, 0.10, ..., 1.0, the times the double range samples.
    float doubleAt[21] = {};
};

// The running integral and double integral of one curve slot (times the scalar) by the trapezoid
// rule over kSamples steps.
SampledRanges Sample(const AnimationCurve& curve, float scalar)
{
    // The sums are kept in double and narrowed to float only when stored, so that rounding over
    // 10000 additions stays far below the tests' tolerances.
    SampledRanges ranges;
    double integral = 0.0, doubleIntegral = 0.0;
    double previous = double(curve.Evaluate(0.0f)) * scalar;
    for (int i = 1; i <= kSamples; ++i)
    {
        const double value = double(curve.Evaluate(float(i) / kSamples)) * scalar;
        const double step = 1.0 / kSamples;
        const double next = integral + 0.5 * (previous + value) * step;
        // Needs the integral at both ends of the step, so it has to run before integral is
        // overwritten with next.
        doubleIntegral += 0.5 * (integral + next) * step;
        integral = next;
        previous = value;
        ranges.integralLo = std::min(ranges.integralLo, float(integral));
        ranges.integralHi = std::max(ranges.integralHi, float(integral));
        // Step 500 fills entry 1 (t = 0.05) and step 10000 entry 20 (t = 1); entry 0 keeps its 0.
        if (i % (kSamples / 20) == 0)
            ranges.doubleAt[i / (kSamples / 20)] = float(doubleIntegral);
    }
    return ranges;
}

// Expects a curve mode with its records present, since it reads maxCurve directly, and minCurve
// too when the mode uses it. The expected range is the union over the slots, because a random
// blend between two curves lies between them. Only x and y of each result are compared.
void ExpectRangesMatchSampling(const MinMaxCurve& curve, float tolerance)
{
    std::vector<SampledRanges> slots = {Sample(curve.maxCurve->curve, curve.scalar)};
    if (curve.UsesMinCurve())
        slots.push_back(Sample(curve.minCurve->curve, curve.scalar));
    float lo = 0.0f, hi = 0.0f, doubleLo = 0.0f, doubleHi = 0.0f;
    for (size_t s = 0; s < slots.size(); ++s)
    {
        lo = s == 0 ? slots[s].integralLo : std::min(lo, slots[s].integralLo);
        hi = s == 0 ? slots[s].integralHi : std::max(hi, slots[s].integralHi);
        for (int k = 1; k <= 20; ++k)
        {
            // Takes the extremes at the 20 stored times only, starting from 0. A peak between two
            // of those times is left out here, as the range under test samples the same times.
            doubleLo = std::min(doubleLo, slots[s].doubleAt[k]);
            doubleHi = std::max(doubleHi, slots[s].doubleAt[k]);
        }
    }
    const Vector4f integral = curve.GetIntegralRange();
    EXPECT_NEAR(lo, integral.x, tolerance);
    EXPECT_NEAR(hi, integral.y, tolerance);
    const Vector4f doubleIntegral = curve.GetDoubleIntegralRange();
    EXPECT_NEAR(doubleLo, doubleIntegral.x, tolerance);
    EXPECT_NEAR(doubleHi, doubleIntegral.y, tolerance);
}

// Makes count keys in time order with random values and slopes; count must be at least 1, since
// front() is read. The two flags pin the ends to exactly 0 and 1. The spacing pass runs left to
// right, so each key is compared with a neighbour that has already been moved.
std::vector<Keyframe> RandomKeys(std::mt19937& random, int count, bool firstAtZero, bool lastAtOne)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_real_distribution<float> time(0.02f, 0.98f);
    std::vector<float> times;
    for (int i = 0; i < count; ++i)
        times.push_back(time(random));
    // Sorting comes before pinning, so the earliest and latest keys are the ones replaced. Drawn
    // times lie between 0.02 and 0.98, so 0 and 1 cannot break the order.
    std::sort(times.begin(), times.end());
    if (firstAtZero)
        times.front() = 0.0f;
    // A single key is left alone, otherwise it would lose the 0 it may just have been given.
    if (lastAtOne && count > 1)
        times.back() = 1.0f;
    std::vector<Keyframe> keys;
    for (float t : times)
        keys.push_back(Keyframe(t, value(random), value(random), value(random)));
    // Keys closer than the curve's own segment floor would make the two evaluations differ.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].time - keys[i - 1].time < 0.01f)
            keys[i].time = keys[i - 1].time + 0.01f;
    return keys;
}
} // namespace

TEST(MinMaxCurveIntegrals, ConstantsAndTheRampHaveTheirClosedForms)
{
    struct Case
    {
        const char* name;
        std::function<void(MinMaxCurve&)> setUp;
        Vector2f integral;
        Vector2f doubleIntegral;
    };
    // The expected values are those of c * t and c * t * t / 2 at t = 1, so scalar 4 gives 4 and
    // 2. The ramp t integrates to 1/2 and then to 1/6. Its second case turns the two-segment form
    // off, so the segmented pair must reach the same numbers. The random scalars are given with
    // the larger as minScalar, which shows that the range is put in order.
    const Case cases[] = {
        {"scalar 4", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, 4.0f); }, Vector2f(0.0f, 4.0f), Vector2f(0.0f, 2.0f)},
        {"scalar -4", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, -4.0f); }, Vector2f(-4.0f, 0.0f), Vector2f(-2.0f, 0.0f)},
        {"random scalars 3, 1", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f); c.minScalar = 3.0f; }, Vector2f(1.0f, 3.0f), Vector2f(0.5f, 1.5f)},
        {"ramp", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveCurve, 1.0f); }, Vector2f(0.0f, 0.5f), Vector2f(0.0f, 1.0f / 6.0f)},
        {"ramp without its form", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveCurve, 1.0f); c.SetPolynomialFormsUsable(false); }, Vector2f(0.0f, 0.5f),
            Vector2f(0.0f, 1.0f / 6.0f)},
        {"mode beyond the known ones", [](MinMaxCurve& c) { c.scalar = 2.0f; c.minMaxState = 8; }, Vector2f(0.0f, 2.0f), Vector2f(0.0f, 1.0f)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MinMaxCurve curve(kLabel);
        test.setUp(curve);
        const Vector4f integral = curve.GetIntegralRange();
        const Vector4f doubleIntegral = curve.GetDoubleIntegralRange();
        EXPECT_NEAR(test.integral.x, integral.x, 1e-6f);
        EXPECT_NEAR(test.integral.y, integral.y, 1e-6f);
        EXPECT_NEAR(test.doubleIntegral.x, doubleIntegral.x, 1e-6f);
        EXPECT_NEAR(test.doubleIntegral.y, doubleIntegral.y, 1e-6f);
    }
}

TEST(MinMaxCurveIntegrals, CheckCurveNamesWhatTheSegmentedFormCannotHold)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        int preWrap, postWrap;
        SegmentedPolynomialSupport expected;
    };
    // Seven segments between the keys, plus a constant before 0.1 and another after 0.8, make
    // nine, one more than the form holds.
    std::vector<Keyframe> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back(Keyframe(0.1f * float(i), float(i)));
    // Nine keys from exactly 0 to 1 make eight segments with no constant at either end, which just
    // fits.
    std::vector<Keyframe> nineFromZero;
    for (int i = 0; i <= 8; ++i)
        nineFromZero.push_back(Keyframe(float(i) / 8.0f, float(i)));
    // A wrap mode matters only where the keys leave part of 0 to 1 uncovered: the same keys from
    // 0.2 fail when looping and pass when clamped. With no keys at all, looping is accepted.
    const Case cases[] = {
        {"no keys", {}, kScriptingWrapLoop, kScriptingWrapLoop, kSegmentedPolynomialSupported},
        {"first key at 0.2, looping", {Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)}, kScriptingWrapLoop, kScriptingWrapClampForever, kSegmentedPolynomialPreWrapLoops},
        {"first key at 0.2, clamped", {Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)}, kScriptingWrapClampForever, kScriptingWrapClampForever, kSegmentedPolynomialSupported},
        {"last key at 0.7, ping-pong", {Keyframe(0.0f, 1.0f), Keyframe(0.7f, 2.0f)}, kScriptingWrapClampForever, kScriptingWrapPingPong, kSegmentedPolynomialPostWrapLoops},
        {"eight clamped keys from 0.1 to 0.8", eight, kScriptingWrapClampForever, kScriptingWrapClampForever, kSegmentedPolynomialTooManySegments},
        {"nine keys spanning 0 to 1", nineFromZero, kScriptingWrapClampForever, kScriptingWrapClampForever, kSegmentedPolynomialSupported},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AnimationCurve curve;
        SetKeys(curve, test.keys);
        curve.SetPreWrapMode(test.preWrap);
        curve.SetPostWrapMode(test.postWrap);
        EXPECT_EQ(test.expected, SegmentedPolynomial::CheckCurve(curve));

        MinMaxCurve owner(kLabel);
        owner.Reset(kMinMaxCurveRandomBetweenCurves, 1.0f);
        // The min curve is still the one Reset made, so the answer here depends on the max curve
        // alone.
        owner.maxCurve->curve = curve;
        EXPECT_EQ(test.expected == kSegmentedPolynomialSupported, owner.SupportsSegmentedPolynomials());
        // The min curve is asked only when the max curve passes.
        owner.minCurve->curve = curve;
        // Keys at 0 and 1 leave no gap for a wrap mode to fill, so the max curve passes and the
        // min curve decides.
        SetKeys(owner.maxCurve->curve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)});
        EXPECT_EQ(test.expected == kSegmentedPolynomialSupported, owner.SupportsSegmentedPolynomials());
    }
    MinMaxCurve constant(kLabel);
    EXPECT_TRUE(constant.SupportsSegmentedPolynomials());
}

TEST(MinMaxCurveIntegrals, RangesMatchSamplingOfRandomCurvesInBothForms)
{
    std::uniform_real_distribution<float> scalar(-3.0f, 3.0f);
    for (bool twoSegment : {true, false})
    {
        // Fixed seeds make a failing trial number repeatable.
        std::mt19937 random(twoSegment ? 99 : 7);
        for (int trial = 0; trial < 300; ++trial)
        {
            SCOPED_TRACE(testing::Message() << (twoSegment ? "two-segment " : "segmented ") << trial);
            MinMaxCurve curve(kLabel);
            curve.Reset(trial % 3 == 0 ? kMinMaxCurveRandomBetweenCurves : kMinMaxCurveCurve, scalar(random));
            // Two or three keys spanning [0, 1]; or four to seven, some not reaching 0 or 1, which
            // have no two-segment form.
            const int count = twoSegment ? 2 + trial % 2 : 4 + trial % 4;
            SetKeys(curve.maxCurve->curve, RandomKeys(random, count, twoSegment || trial % 2 == 0, twoSegment || trial % 5 == 0));
            // In the two-segment run, trials 0, 3, 6 and 9 pair max and min key counts as 2 and 2,
            // 3 and 3, 2 and 3, 3 and 2, so both equal and unequal splits are blended.
            if (curve.UsesMinCurve())
                SetKeys(curve.minCurve->curve, RandomKeys(random, twoSegment ? 2 + (trial / 2) % 2 : count, true, twoSegment));
            // The keys were written straight into the records, so the stored forms still describe
            // the curves from Reset until this call.
            curve.RefreshPolynomialForms();
            // Proves that the trial takes the intended path; without it both runs could test the
            // same form unnoticed.
            ASSERT_EQ(twoSegment, curve.GetPolynomialFormsUsable());
            // Holds even for seven keys that reach neither end: six segments and two constants
            // make exactly eight.
            ASSERT_TRUE(curve.SupportsSegmentedPolynomials());
            ExpectRangesMatchSampling(curve, 1e-4f);
        }
    }
}

TEST(MinMaxCurveIntegrals, IntegratedFormsEvaluateTheRunningIntegrals)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial)
    {
        AnimationCurve curve;
        SetKeys(curve, RandomKeys(random, 3, true, true));
        TwoSegmentPolynomial integral, doubleIntegral;
        ASSERT_TRUE(integral.Build(curve, 1.5f));
        // Copied before Integrate, which changes the form in place; DoubleIntegrate has to start
        // from the original polynomial.
        doubleIntegral = integral;
        integral.Integrate();
        doubleIntegral.DoubleIntegrate();
        SegmentedPolynomial segmented, segmentedDouble;
        segmented.Build(curve, 1.5f);
        segmentedDouble = segmented;
        segmented.Integrate();
        segmentedDouble.DoubleIntegrate();

        double running = 0.0, runningDouble = 0.0;
        double previous = curve.Evaluate(0.0f) * 1.5;
        for (int i = 1; i <= kSamples; ++i)
        {
            const double value = curve.Evaluate(float(i) / kSamples) * 1.5;
            const double next = running + 0.5 * (previous + value) / kSamples;
            runningDouble += 0.5 * (running + next) / kSamples;
            running = next;
            previous = value;
            // Compares at every 500th step, which gives 20 times from 0.05 to 1 in each trial.
            if (i % 500 != 0)
                continue;
            const float t = float(i) / kSamples;
            EXPECT_NEAR(running, integral.EvaluateIntegral(t), 1e-4) << trial << " at " << t;
            EXPECT_NEAR(running, segmented.EvaluateIntegral(t), 1e-4) << trial << " at " << t;
            EXPECT_NEAR(runningDouble, doubleIntegral.EvaluateDoubleIntegral(t), 1e-4) << trial << " at " << t;
            EXPECT_NEAR(runningDouble, segmentedDouble.EvaluateDoubleIntegral(t), 1e-4) << trial << " at " << t;
        }
    }
}

TEST(MinMaxCurveIntegrals, ACurveBeyondEightSegmentsKeepsItsFirstEight)
{
    AnimationCurve curve;
    std::vector<Keyframe> keys;
    // Keys from 0.07 to 0.84 need eleven segments and two constants. The eight kept are the
    // leading constant and seven segments, up to the key at 0.56.
    for (int i = 1; i <= 12; ++i)
        keys.push_back(Keyframe(0.07f * float(i), float(i)));
    SetKeys(curve, keys);
    ASSERT_EQ(kSegmentedPolynomialTooManySegments, SegmentedPolynomial::CheckCurve(curve));
    SegmentedPolynomial form;
    form.Build(curve, 1.0f);
    EXPECT_EQ(SegmentedPolynomial::kMaxSegments, form.segmentCount);
    // The last kept segment is made to end past 1, so a lookup at t = 1 still falls inside it.
    EXPECT_EQ(1.01f, form.segmentEndTimes[form.segmentCount - 1]);
    EXPECT_NEAR(1.0f, form.Evaluate(0.0f), 1e-6f) << "the constant before the first key";
    MinMaxCurve owner(kLabel);
    owner.Reset(kMinMaxCurveCurve, 1.0f);
    owner.maxCurve->curve = curve;
    owner.RefreshPolynomialForms();
    const Vector4f range = owner.GetIntegralRange();
    // Asks only for finite numbers, since the shortened form no longer follows the curve to its
    // end.
    EXPECT_TRUE(std::isfinite(range.x) && std::isfinite(range.y));
}
