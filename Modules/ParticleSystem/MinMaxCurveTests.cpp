// MinMaxCurve: the value of every mode through the polynomial forms and the keyed fallback, the
// records it makes (only for curves in use), its value ranges, RangeToScaleOffset, and its stored
// form through both writers and both readers, older data and damaged data included.
#include "Modules/ParticleSystem/MinMaxCurve.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace ParticleTest;

namespace
{
const MemLabel kLabel = kMemParticles;

// Sends one input through both entry points, four equal lanes and the single call, and demands
// bit-equal answers. The number a test gets back therefore stands for both. In keyed fallback mode
// this runs the fallback more than once per call.
float Value(const MinMaxCurve& curve, float t, float r)
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    float out[4];
    curve.Evaluate4(times, randoms, out);
    EXPECT_EQ(out[0], curve.Evaluate(t, r));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(out[0], out[i]);
    return out[0];
}

// Lays each word out low byte first, so 0x01020304 becomes 04 03 02 01. That is the layout of the
// unswapped stream writer, which lets the expected data be listed as plain numbers.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
    return bytes;
}

// The float's bit pattern as an integer, so that a float field can stand among the integer words
// given to Words. The copy through memcpy avoids reading a float through a pointer of another
// type.
uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}
} // namespace

// Each row sets up a new curve, evaluates it at one time and one random value, and also states
// whether the polynomial forms can serve it. The second check matters because a wrong choice of
// path could still give the right number.
TEST(MinMaxCurve, EachModeEvaluatesByItsRule)
{
    struct Case
    {
        const char* name;
        std::function<void(MinMaxCurve&)> setUp;
        float t, r, expected;
        // Constants expect false here as well: they need no forms, so false does not by itself
        // mean that keys are evaluated.
        bool formsUsable;
    };
    // Random modes go from the minimum at r 0 to the maximum at r 1: scalars 2 and 6 at r 0.25
    // give 2 + 4 * 0.25 = 3. For the two curves at t 0.5 the flat one gives 1 * 2 = 2 and the ramp
    // 0.5 * 2 = 1, so r 0.5 gives 1.5.
    const Case cases[] = {
        {"fresh", [](MinMaxCurve&) {}, 0.3f, 0.7f, 1.0f, false},
        {"scalar", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, -2.5f); }, 0.9f, 0.1f, -2.5f, false},
        {"random scalars", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveRandomBetweenScalars, 6.0f); c.minScalar = 2.0f; }, 0.5f, 0.25f, 3.0f, false},
        {"random scalars at r 0", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveRandomBetweenScalars, 6.0f); c.minScalar = 2.0f; }, 0.5f, 0.0f, 2.0f, false},
        {"ramp times 5", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveCurve, 5.0f); }, 0.25f, 0.9f, 1.25f, true},
        {"one key of 2 times 3", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveCurve, 3.0f);
             // With a single key the curve has its value at all times: 2 times the scalar 3 is 6,
             // and the forms can still express it.
             SetKeys(c.maxCurve->curve, {Keyframe(0.4f, 2.0f)});
             c.RefreshPolynomialForms();
         }, 0.9f, 0.5f, 6.0f, true},
        {"random curves", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
             SetKeys(c.minCurve->curve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)});
             c.RefreshPolynomialForms();
         }, 0.5f, 0.5f, 1.5f, true},
        {"four keys fall back", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveCurve, 2.0f);
             // Four keys make three segments, one more than the two-segment form holds. All of
             // them lie on the line value = time, so the fallback must give 0.375 * 2 = 0.75.
             SetKeys(c.maxCurve->curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(0.25f, 0.25f, 1.0f, 1.0f), Keyframe(0.5f, 0.5f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
             c.RefreshPolynomialForms();
         }, 0.375f, 0.0f, 0.75f, false},
        {"first key at 0.001 falls back", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveCurve, 1.0f);
             // Two keys would fit the forms, but the first one does not sit at time 0. The
             // fallback then has to hold the first key's value, 4, for the time before it.
             SetKeys(c.maxCurve->curve, {Keyframe(0.001f, 4.0f), Keyframe(1.0f, 4.0f)});
             c.RefreshPolynomialForms();
         }, 0.0f, 0.0f, 4.0f, false},
        {"mode beyond the known ones is the scalar", [](MinMaxCurve& c) { c.scalar = 7.0f; c.minScalar = -3.0f; c.minMaxState = 9; }, 0.5f, 0.5f, 7.0f, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new curve for each row, so that "fresh" sees the constructor's defaults and no row
        // inherits records from the one before.
        MinMaxCurve curve(kLabel);
        test.setUp(curve);
        EXPECT_EQ(test.formsUsable, curve.GetPolynomialFormsUsable());
        EXPECT_NEAR(test.expected, Value(curve, test.t, test.r), 1e-6f);
    }
}

// Follows one curve through constant, one-curve, two-curve and constant modes again. Records
// appear when a mode first needs them and are kept afterwards, so a null pointer tells only that
// no mode has needed the slot yet.
TEST(MinMaxCurve, RecordsExistOnlyForTheCurvesInUse)
{
    MinMaxCurve curve(kLabel);
    EXPECT_EQ(nullptr, curve.minCurve);
    EXPECT_EQ(nullptr, curve.maxCurve);
    // Asking for polynomials in a constant mode answers false and must not create a record as a
    // side effect.
    EXPECT_FALSE(curve.BuildPolynomials());
    curve.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    EXPECT_FALSE(curve.BuildPolynomials());
    EXPECT_EQ(nullptr, curve.maxCurve) << "constants cost no allocation";

    curve.Reset(kMinMaxCurveCurve, 5.0f);
    ASSERT_NE(nullptr, curve.maxCurve);
    EXPECT_EQ(nullptr, curve.minCurve);
    // The record has to start on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(curve.maxCurve) % 16);
    ASSERT_EQ(2, curve.maxCurve->curve.GetKeyCount());
    // The default keys form a straight ramp: slope 1 out of the first key and value 1 at the
    // second. With the scalar 5 the curve therefore runs from 0 to 5.
    EXPECT_EQ(1.0f, curve.maxCurve->curve.GetKey(0).outSlope);
    EXPECT_EQ(1.0f, curve.maxCurve->curve.GetKey(1).value);

    curve.Reset(kMinMaxCurveRandomBetweenCurves, 5.0f);
    ASSERT_NE(nullptr, curve.minCurve);

    // Back to a constant: the records stay, with flat keys of the new value's kind.
    curve.Reset(kMinMaxCurveScalar, 0.0f);
    ASSERT_NE(nullptr, curve.maxCurve);
    ASSERT_EQ(2, curve.maxCurve->curve.GetKeyCount());
    // For a scalar of 0 the flat keys are 0, while any other constant tested here gets keys of 1.
    // The scalar carries the size and sign, so -4 is stored as 1 * -4.
    EXPECT_EQ(0.0f, curve.maxCurve->curve.GetKey(0).value);
    EXPECT_EQ(0.0f, curve.maxCurve->curve.GetKey(1).value);
    EXPECT_EQ(0.0f, curve.minCurve->curve.GetKey(0).value);
    curve.Reset(kMinMaxCurveScalar, -4.0f);
    EXPECT_EQ(1.0f, curve.maxCurve->curve.GetKey(1).value) << "flat keys of 1 times the scalar give the constant";
    EXPECT_FALSE(curve.GetPolynomialFormsUsable());

    // A mode beyond the known ones is a constant: nothing is made for it.
    MinMaxCurve unknown(kLabel);
    // The mode is assigned directly, without Reset, so that BuildPolynomials alone meets the
    // unknown value.
    unknown.minMaxState = 4;
    EXPECT_FALSE(unknown.BuildPolynomials());
    EXPECT_EQ(nullptr, unknown.maxCurve);
}

// Changing the source after the copy is what proves ownership; equal values right after copying
// would also hold for shared records.
TEST(MinMaxCurve, CopiesOwnTheirRecords)
{
    MinMaxCurve source(kLabel);
    source.Reset(kMinMaxCurveRandomBetweenCurves, 3.0f);
    MinMaxCurve copy(source);
    ASSERT_NE(nullptr, copy.maxCurve);
    EXPECT_NE(source.maxCurve, copy.maxCurve);
    EXPECT_EQ(Value(source, 0.5f, 0.5f), Value(copy, 0.5f, 0.5f));
    // The source's maximum becomes 9 * 3 = 27 at every time, while its minimum at 0.5 is 1.5. A
    // copy sharing the record would now give 14.25 at r 0.5 instead of its own 1.5.
    SetKeys(source.maxCurve->curve, {Keyframe(0.0f, 9.0f)});
    source.RefreshPolynomialForms();
    EXPECT_NEAR(1.5f, Value(copy, 0.5f, 0.5f), 1e-6f);
    MinMaxCurve assigned(kLabel);
    // The target has no records yet, so the assignment must create both before it can take over
    // the keys.
    assigned = source;
    EXPECT_NEAR(Value(source, 0.5f, 0.5f), Value(assigned, 0.5f, 0.5f), 1e-6f);
}

// Random cubics check the forms against the keyed curve, which serves as the reference. The fixed
// seed repeats the same 200 curves on each run, so a reported trial number can be found again.
TEST(MinMaxCurve, PolynomialFormsAgreeWithTheKeyedCurve)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // The middle key stays at least 0.1 away from either end, which keeps both segments from
    // becoming so short that rounding dominates.
    std::uniform_real_distribution<float> middle(0.1f, 0.9f);
    for (int trial = 0; trial < 200; ++trial)
    {
        MinMaxCurve curve(kLabel);
        curve.Reset(kMinMaxCurveCurve, value(random));
        // Keys start at exactly 0 and end at exactly 1. Even trials add a middle key and use both
        // segments of the form; odd trials have one segment.
        std::vector<Keyframe> keys = {Keyframe(0.0f, value(random), value(random), value(random))};
        if (trial % 2 == 0)
            keys.push_back(Keyframe(middle(random), value(random), value(random), value(random)));
        keys.push_back(Keyframe(1.0f, value(random), value(random), value(random)));
        SetKeys(curve.maxCurve->curve, keys);
        curve.RefreshPolynomialForms();
        // Without this check a curve that fell back to its keys would be compared with itself and
        // pass.
        ASSERT_TRUE(curve.GetPolynomialFormsUsable());
        for (int i = 0; i <= 100; ++i)
        {
            const float t = float(i) / 100.0f;
            const float keyed = curve.maxCurve->curve.Evaluate(t) * curve.scalar;
            // The tolerance grows with the value: near 0 it is 2e-5, at a value of 9 it is 2e-4. A
            // fixed limit would be too strict for large values or too loose for small ones.
            EXPECT_NEAR(keyed, Value(curve, t, 0.0f), 2e-5f * (1.0f + std::fabs(keyed))) << trial << " at " << t;
        }
    }
}

// A curve with no keys must not read a first key that does not exist. Each of the three ways to
// evaluate it is checked in turn, and the scalar of 4 shows that 0 does not come from a zero
// multiplier.
TEST(MinMaxCurve, AKeylessCurveIsZeroInEveryForm)
{
    MinMaxCurve curve(kLabel);
    curve.Reset(kMinMaxCurveCurve, 4.0f);
    curve.maxCurve->curve.GetKeys().clear();
    // The keys were cleared directly in the container, so the cached segment has to be dropped by
    // hand, and the forms rebuilt after it, before anything is evaluated.
    curve.maxCurve->curve.InvalidateCache();
    curve.RefreshPolynomialForms();
    ASSERT_TRUE(curve.GetPolynomialFormsUsable());
    EXPECT_EQ(0.0f, Value(curve, 0.5f, 0.5f)) << "two-segment form";
    // Only the flag changes; the forms stay built. This sends the same curve down the keyed path.
    curve.SetPolynomialFormsUsable(false);
    EXPECT_EQ(0.0f, Value(curve, 0.5f, 0.5f)) << "keyed fallback";
    SegmentedPolynomial segmented;
    segmented.Build(curve.maxCurve->curve, curve.scalar);
    // Even an empty curve yields one segment, so a lookup has something to land on.
    EXPECT_EQ(1, segmented.segmentCount);
    EXPECT_EQ(0.0f, segmented.Evaluate(0.5f)) << "segmented form";
}

// The keyed fallback uses a cache inside the curve, so two evaluators at once would disturb each
// other. The record counts who is inside, and the test sets that counter by hand instead of
// needing a second thread and lucky timing.
TEST(MinMaxCurve, TwoEvaluatorsInTheKeyedFallbackAreReported)
{
    MinMaxCurve curve(kLabel);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    curve.SetPolynomialFormsUsable(false);
    {
        LogTestCapture capture;
        // Value enters the fallback several times one after another, which must stay silent: only
        // overlapping use counts.
        Value(curve, 0.5f, 0.0f);
        EXPECT_TRUE(capture.ListenedTexts().empty()) << "one evaluator alone";
    }
    // Another evaluator is inside the fallback of the same curve.
    curve.maxCurve->fallbackEvaluators.store(1);
    {
        LogTestCapture capture;
        // A direct call rather than Value, so that exactly one evaluation meets the raised
        // counter.
        curve.Evaluate(0.5f, 0.0f);
        EXPECT_TRUE(Reported(capture, "two evaluators run the keyed curve of one MinMaxCurve at once"));
    }
    // The forms read no cache: no report.
    curve.maxCurve->fallbackEvaluators.store(1);
    curve.RefreshPolynomialForms();
    LogTestCapture capture;
    curve.Evaluate(0.5f, 0.0f);
    EXPECT_TRUE(capture.ListenedTexts().empty());
}

// Checks the expected bounds first, then samples the curve to see that no value leaves them. The
// sampling catches a range that matches the table but not what evaluation really returns.
TEST(MinMaxCurve, ValueRangesHoldEveryValueTheCurveTakes)
{
    struct Case
    {
        const char* name;
        std::function<void(MinMaxCurve&)> setUp;
        // x is the lowest and y the highest value.
        Vector4f expected;
        // Set for the constant modes, where z and w are compared as well. In the other rows the
        // zeros in z and w are fillers that are not looked at.
        bool allFour;
    };
    // A single constant's range reaches to zero: 3 gives 0 to 3 and -2 gives -2 to 0. Two random
    // constants span only the values between them, and come out in ascending order even when the
    // minimum is the larger, as with 5 and 2.
    const Case cases[] = {
        {"scalar -2", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, -2.0f); }, Vector4f(-2.0f, 0.0f, -2.0f, 0.0f), true},
        {"scalar 3", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, 3.0f); }, Vector4f(0.0f, 3.0f, 0.0f, 3.0f), true},
        {"random scalars 5, 2", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f); c.minScalar = 5.0f; }, Vector4f(2.0f, 5.0f, 2.0f, 5.0f), true},
        {"ramp times -2", [](MinMaxCurve& c) { c.Reset(kMinMaxCurveCurve, -2.0f); }, Vector4f(-2.0f, 0.0f, 0.0f, 0.0f), false},
        {"hump between the keys", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveCurve, 1.0f);
             // Both keys are 0, so looking at key values alone would give an empty range. The
             // slopes 4 and -4 make the value 4t(1 - t), which peaks at 1 for t 0.5.
             SetKeys(c.maxCurve->curve, {Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(1.0f, 0.0f, -4.0f, -4.0f)});
         }, Vector4f(0.0f, 1.0f, 0.0f, 0.0f), false},
        {"random curves", [](MinMaxCurve& c) {
             c.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
             // The bounds must join both curves: the flat one gives -1 * 2 = -2 and the ramp
             // reaches 1 * 2 = 2.
             SetKeys(c.minCurve->curve, {Keyframe(0.0f, -1.0f), Keyframe(1.0f, -1.0f)});
         }, Vector4f(-2.0f, 2.0f, 0.0f, 0.0f), false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MinMaxCurve curve(kLabel);
        test.setUp(curve);
        const Vector4f range = curve.GetValueRange();
        EXPECT_NEAR(test.expected.x, range.x, 1e-5f);
        EXPECT_NEAR(test.expected.y, range.y, 1e-5f);
        if (test.allFour)
        {
            EXPECT_EQ(test.expected.z, range.z);
            EXPECT_EQ(test.expected.w, range.w);
        }
        for (int i = 0; i <= 64; ++i)
        {
            // The random input cycles through 0, 0.25, 0.5, 0.75 and 1 while the time goes from 0
            // to 1, so both limits of each input are visited.
            const float v = Value(curve, float(i) / 64.0f, float(i % 5) / 4.0f);
            EXPECT_GE(v, range.x - 1e-5f);
            EXPECT_LE(v, range.y + 1e-5f);
        }
    }
}

// An input v maps to v * x + y of the result. For the range 2 to 6 the scale is 1/4 and the offset
// -2/4: 2 gives 0 and 6 gives 1.5 - 0.5 = 1.
TEST(MinMaxCurve, RangeToScaleOffsetMapsTheRangeOntoZeroToOne)
{
    struct Case
    {
        Vector2f range;
        Vector2f expected;
    };
    // A reversed range keeps its direction: 6 maps to 0 and 2 to 1. When the ends are equal or
    // nearly so, the scale is the first end itself and the offset minus its square, so 3 gives 3 *
    // 3 - 9 = 0 and nothing is divided by a vanishing width.
    const Case cases[] = {
        {Vector2f(2.0f, 6.0f), Vector2f(0.25f, -0.5f)},
        {Vector2f(6.0f, 2.0f), Vector2f(-0.25f, 1.5f)},
        {Vector2f(3.0f, 3.0f), Vector2f(3.0f, -9.0f)},
        {Vector2f(2.0f, 2.0f), Vector2f(2.0f, -4.0f)},
        {Vector2f(1.0f, 1.0f + 1e-10f), Vector2f(1.0f, -1.0f)},
        {Vector2f(0.0f, 1e-10f), Vector2f(0.0f, -0.0f)},
    };
    for (const Case& test : cases)
    {
        const Vector2f result = RangeToScaleOffset(test.range);
        // Exact comparison is possible because the expected numbers have exact binary forms. It
        // also accepts either sign of zero in the last row.
        EXPECT_EQ(test.expected.x, result.x) << test.range.x << ", " << test.range.y;
        EXPECT_EQ(test.expected.y, result.y) << test.range.x << ", " << test.range.y;
        EXPECT_TRUE(std::isfinite(test.range.x * result.x + result.y));
    }
}

// The second Reset leaves both records from the first one in place. The writer must therefore
// decide by mode and not by whether a pointer is set, or the leftover flat keys would end up in
// the data.
TEST(MinMaxCurve, AConstantIsWrittenAsTwoEmptyCurvesEvenWithRecords)
{
    MinMaxCurve curve(kLabel);
    curve.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    curve.Reset(kMinMaxCurveScalar, 1.5f);
    ASSERT_NE(nullptr, curve.maxCurve);
    // The words are the mode, the scalar, the minimum scalar, and then for each curve a key count
    // of 0, the two wrap modes 2 and 2, and the rotation order 4.
    const std::vector<uint8_t> expected = Words({0, Bits(1.5f), Bits(1.5f), 0, 2, 2, 4, 0, 2, 2, 4});
    EXPECT_EQ(expected, WriteThroughTransfer(curve));
}

// Every combination of four modes, two readers and two byte orders must give back an equal curve,
// including which records exist.
TEST(MinMaxCurve, EveryModeRoundTripsThroughBothWritersAndBothReaders)
{
    const std::function<void(MinMaxCurve&)> setUps[] = {
        [](MinMaxCurve& c) { c.Reset(kMinMaxCurveScalar, 2.5f); },
        [](MinMaxCurve& c) { c.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f); c.minScalar = -1.0f; },
        [](MinMaxCurve& c) {
            c.Reset(kMinMaxCurveCurve, 3.0f);
            // Three keys with a bend in the middle fit the forms, so this source loads with usable
            // forms.
            SetKeys(c.maxCurve->curve, {Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(0.5f, 2.0f), Keyframe(1.0f, 0.0f, -1.0f, 0.0f)});
            c.RefreshPolynomialForms();
        },
        [](MinMaxCurve& c) {
            c.Reset(kMinMaxCurveRandomBetweenCurves, -1.0f);
            // Four keys do not fit the forms, so this source checks that the fallback is chosen
            // after reading too.
            SetKeys(c.minCurve->curve, {Keyframe(0.0f, 1.0f), Keyframe(0.2f, 3.0f), Keyframe(0.6f, 1.0f), Keyframe(1.0f, 2.0f)});
            c.RefreshPolynomialForms();
        },
    };
    for (const auto& setUp : setUps)
    {
        MinMaxCurve source(kLabel);
        setUp(source);
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "mode " << source.minMaxState << ", " << ReaderName(reader) << (bigEndian ? ", big-endian" : ""));
                // The byte order is decided by the writer used here, and the same flag is passed
                // to the reader below so that the two agree.
                ParticleStoredForm form{TypeTree(kMemTempAlloc), bigEndian ? WriteThroughTransfer<StreamWriteTransferSwapped>(source) : WriteThroughTransfer(source)};
                BuildTypeTreeOf(form.tree, source, "Base");
                MinMaxCurve copy(kLabel);
                ReadForm(copy, form, reader, bigEndian);
                EXPECT_EQ(source.minMaxState, copy.minMaxState);
                EXPECT_EQ(source.scalar, copy.scalar);
                EXPECT_EQ(source.minScalar, copy.minScalar);
                EXPECT_EQ(source.GetPolynomialFormsUsable(), copy.GetPolynomialFormsUsable()) << "the readers rebuild the forms";
                // The copy starts without records, so the ones it has now were made by the reader
                // for the slots its mode uses.
                EXPECT_EQ(source.UsesMaxCurve(), copy.maxCurve != nullptr);
                EXPECT_EQ(source.UsesMinCurve(), copy.minCurve != nullptr);
                for (int i = 0; i <= 20; ++i)
                    EXPECT_EQ(Value(source, float(i) / 20.0f, 0.3f), Value(copy, float(i) / 20.0f, 0.3f));
            }
        }
    }
}

// The bytes come from a separate stored structure and not from the curve's own writer. A mistake
// shared by writer and reader, which a round trip cannot see, shows up here.
TEST(MinMaxCurve, StoredFixturesReadThroughBothReaders)
{
    StoredMinMaxCurve stored;
    stored.minMaxState = kMinMaxCurveCurve;
    stored.scalar = 2.0f;
    stored.maxCurve = MakeStoredCurve({Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 0.0f)});
    // An unused slot's data is read and dropped.
    stored.minCurve = MakeStoredCurve({Keyframe(0.0f, 5.0f), Keyframe(0.5f, 5.0f), Keyframe(1.0f, 5.0f)});
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << ReaderName(reader) << (bigEndian ? ", big-endian" : ""));
            MinMaxCurve curve(kLabel);
            ReadForm(curve, MakeParticleStoredForm(stored, bigEndian), reader, bigEndian);
            EXPECT_EQ(kMinMaxCurveCurve, curve.minMaxState);
            EXPECT_EQ(nullptr, curve.minCurve);
            EXPECT_TRUE(curve.GetPolynomialFormsUsable());
            // The stored keys form a ramp with slope 1, so time 0.25 gives 0.25 * 2. The dropped
            // minimum data, which is 5 throughout, must have no influence.
            EXPECT_NEAR(0.5f, Value(curve, 0.25f, 0.0f), 1e-6f);
        }
    }
}

// In version 1 the two constants are the first keys of the curves times the stored scalar. Only
// the type-tree reader is used, as it alone looks at the stored version.
TEST(MinMaxCurve, VersionOneRandomConstantsComeFromTheCurvesFirstKeys)
{
    StoredMinMaxCurve stored;
    stored.version = 1;
    stored.minMaxState = kMinMaxCurveRandomBetweenScalars;
    stored.scalar = 3.0f;
    stored.minCurve = MakeStoredCurve({Keyframe(0.0f, 0.5f), Keyframe(1.0f, 9.0f)});
    stored.maxCurve = MakeStoredCurve({Keyframe(0.0f, 2.0f)});
    for (bool bigEndian : {false, true})
    {
        MinMaxCurve curve(kLabel);
        ReadForm(curve, MakeParticleStoredForm(stored, bigEndian), Reader::kTypeTree, bigEndian);
        EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, curve.minMaxState);
        // 0.5 * 3 = 1.5 and 2 * 3 = 6. Both need the multiplier as it was stored, so the reader
        // must keep it before overwriting the scalar; the second key of 9 is ignored.
        EXPECT_EQ(1.5f, curve.minScalar);
        EXPECT_EQ(6.0f, curve.scalar);
        EXPECT_EQ(nullptr, curve.maxCurve);
    }
    // Curves without keys give 0; the same data in version 2 keeps its constants.
    stored.minCurve = MakeStoredCurve({});
    MinMaxCurve empty(kLabel);
    ReadForm(empty, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
    // Each constant is handled on its own: the empty minimum gives 0 while the maximum still comes
    // from its key.
    EXPECT_EQ(0.0f, empty.minScalar);
    EXPECT_EQ(6.0f, empty.scalar);
    stored.version = 2;
    stored.minScalar = -1.0f;
    MinMaxCurve current(kLabel);
    ReadForm(current, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
    // The same curves are now plain unused slots, so the constants are the stored fields, not
    // multiplied by anything.
    EXPECT_EQ(-1.0f, current.minScalar);
    EXPECT_EQ(3.0f, current.scalar);
}

// A missing field must leave the object's value alone and must not disturb the fields around it.
TEST(MinMaxCurve, TypeTreeFieldsThatAreNotStoredKeepTheirValues)
{
    StoredMinMaxCurve stored;
    stored.minMaxState = kMinMaxCurveRandomBetweenScalars;
    stored.scalar = 4.0f;
    ParticleStoredForm form = MakeParticleStoredForm(stored, false);
    // Rename the stored "minScalar": the reader no longer finds it.
    for (uint32_t position = 0; position < uint32_t(form.tree.GetNodes().size()); ++position)
    {
        TypeTreeIterator node{&form.tree, position};
        if (std::strcmp(TypeTreeFieldName(node), "minScalar") == 0)
            form.tree.SetNodeName(node, "gone");
    }
    MinMaxCurve curve(kLabel);
    // A value unlike the default, so that a reader which reset the field would be noticed.
    curve.minScalar = -7.0f;
    ReadForm(curve, form, Reader::kTypeTree, false);
    EXPECT_EQ(4.0f, curve.scalar);
    EXPECT_EQ(-7.0f, curve.minScalar);
}

// An unknown mode must survive loading and saving unchanged while the curve behaves as a constant.
// Its stored keys are read past and not kept.
TEST(MinMaxCurve, AModeBeyondTheKnownOnesIsKeptAndStoredWithEmptyCurves)
{
    StoredMinMaxCurve stored;
    stored.minMaxState = 11;
    stored.scalar = 2.0f;
    stored.maxCurve = MakeStoredCurve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)});
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        MinMaxCurve curve(kLabel);
        ReadForm(curve, MakeParticleStoredForm(stored, false), reader, false);
        EXPECT_EQ(11, curve.minMaxState);
        EXPECT_EQ(nullptr, curve.maxCurve);
        EXPECT_FALSE(curve.GetPolynomialFormsUsable());
        EXPECT_EQ(2.0f, Value(curve, 0.5f, 0.5f));
        EXPECT_EQ(2.0f, curve.GetValueRange().y);
        // The mode 11 and both scalars come back, but the two keys that were stored are gone: both
        // curves are written empty.
        EXPECT_EQ(Words({11, Bits(2.0f), Bits(1.0f), 0, 2, 2, 4, 0, 2, 2, 4}), WriteThroughTransfer(curve));
    }
}

// Damaged data has to be reported, and the curve left behind must still work in every operation a
// caller may try next.
TEST(MinMaxCurve, TruncatedDataGivesTheReadersErrorAndAUsableCurve)
{
    StoredMinMaxCurve stored;
    stored.minMaxState = kMinMaxCurveRandomBetweenCurves;
    stored.maxCurve = MakeStoredCurve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)});
    stored.minCurve = MakeStoredCurve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)});
    const ParticleStoredForm whole = MakeParticleStoredForm(stored, false);
    // The cuts fall inside the first word, inside the key count of the maximum curve (which starts
    // at byte 12), inside its first key (which starts at byte 16), and inside the very last word.
    for (size_t keep : {size_t(2), size_t(14), size_t(30), whole.bytes.size() - 3})
    {
        SCOPED_TRACE(keep);
        ParticleStoredForm cut{TypeTree(kMemTempAlloc), std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + ptrdiff_t(keep))};
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            // The tree describes the whole layout although the bytes end early. It is filled in
            // only when the type-tree reader's turn comes, after the stream reader.
            if (reader == Reader::kTypeTree)
                BuildTypeTreeOf(cut.tree, stored, "Base");
            LogTestCapture capture;
            MinMaxCurve curve(kLabel);
            ReadForm(curve, cut, reader, false);
            EXPECT_TRUE(Reported(capture, "is corrupted!")) << ReaderName(reader);
            // The results of these calls are not compared with expected numbers, since what was
            // read depends on the cut. They only have to complete on the partly read curve.
            Value(curve, 0.5f, 0.5f);
            curve.GetValueRange();
            curve.GetIntegralRange();
            WriteThroughTransfer(curve);
        }
    }
}

// This transfer has no references to visit in a curve, yet it still promises that the records of
// the mode exist afterwards. The mode is set without Reset so that none exist before.
TEST(MinMaxCurve, TheRemapKindMakesTheUsedRecords)
{
    MinMaxCurve curve(kLabel);
    curve.minMaxState = kMinMaxCurveRandomBetweenCurves;
    PPtrRemapTransfer remap(0, true);
    curve.Transfer(remap);
    ASSERT_NE(nullptr, curve.maxCurve);
    ASSERT_NE(nullptr, curve.minCurve);
    EXPECT_EQ(2, curve.maxCurve->curve.GetKeyCount());
}

// Compares three routes on the same inputs: the single evaluation, the four-wide call that looks
// at its kind at run time, and the one with the kind fixed as a template argument.
TEST(MinMaxCurve, TheFourWideKernelsMatchTheSingleEvaluation)
{
    MinMaxCurve curve(kLabel);
    curve.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    SetKeys(curve.maxCurve->curve, {Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(0.4f, 2.0f), Keyframe(1.0f, 0.0f)});
    curve.RefreshPolynomialForms();
    // The middle key sits at 0.4, so 0.39 and 0.41 need different segments within one group. The
    // alignment is required by _mm_load_ps.
    alignas(16) const float t[4] = {0.0f, 0.39f, 0.41f, 1.0f};
    alignas(16) const float r[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (bool forms : {true, false})
    {
        curve.SetPolynomialFormsUsable(forms);
        // Built after the flag is set, because the evaluator's kind follows from the state of the
        // curve it is given.
        const MinMaxCurveEvaluator evaluator(curve);
        EXPECT_EQ(forms ? kMinMaxEvaluateRandomBetweenCurveForms : kMinMaxEvaluateRandomBetweenCurveKeys, evaluator.kind);
        alignas(16) float out[4];
        alignas(16) float specialised[4];
        _mm_store_ps(out, evaluator.Evaluate4(_mm_load_ps(t), _mm_load_ps(r)));
        if (forms)
            _mm_store_ps(specialised, evaluator.Evaluate4<kMinMaxEvaluateRandomBetweenCurveForms>(_mm_load_ps(t), _mm_load_ps(r)));
        else
            _mm_store_ps(specialised, evaluator.Evaluate4<kMinMaxEvaluateRandomBetweenCurveKeys>(_mm_load_ps(t), _mm_load_ps(r)));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(curve.Evaluate(t[i], r[i]), out[i], 1e-6f) << i;
            // Both calls run the same kernel, so they must agree exactly, whereas the single
            // evaluation above is allowed a small rounding difference.
            EXPECT_EQ(out[i], specialised[i]) << i;
        }
    }
}

// The segments a kernel builds once per call give the curve's own values bit for bit: ages inside
// the keys, on the keys, groups reaching outside them (clamped and repeated), a curve with more
// segments than the table holds and a missing record.
TEST(KeyedCurveSegments, MatchTheCurveBitForBit)
{
    struct Case
    {
        const char* name;
        int keyCount;
        int postWrap;
        // Bounds of the random times. Values below 0 or above 1 lie outside the keys, which always
        // run from 0 to 1.
        float lowest, highest;
    };
    // A curve has one segment fewer than keys, so 17 keys just fill the table of sixteen and 18
    // are one too many.
    const Case cases[] = {
        {"five keys, ages inside", 5, kScriptingWrapClampForever, 0.0f, 0.999f},
        {"sixteen segments, ages inside", 17, kScriptingWrapClampForever, 0.0f, 0.999f},
        {"seventeen segments (the curve's own evaluation)", 18, kScriptingWrapClampForever, 0.0f, 0.999f},
        {"ages before and after the keys, clamped", 5, kScriptingWrapClampForever, -0.5f, 1.5f},
        {"ages after the keys, repeated", 5, kScriptingWrapLoop, 0.0f, 2.5f},
    };
    std::mt19937 random(4242u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve(kLabel);
        curve.Reset(kMinMaxCurveCurve, 1.5f);
        std::vector<Keyframe> keys;
        // Evenly spaced times: five keys land on 0, 0.25, 0.5, 0.75 and 1.
        for (int k = 0; k < c.keyCount; ++k)
            keys.push_back(Keyframe(float(k) / float(c.keyCount - 1), unit(random) * 2.0f - 1.0f, unit(random) - 0.5f, unit(random) - 0.5f));
        AnimationCurve& keyed = curve.GetOrCreateMaxCurve()->curve;
        keyed.Assign(keys.data(), keys.data() + keys.size());
        keyed.SetPostWrapMode(c.postWrap);
        keyed.InvalidateCache();
        // Built only after the keys and the wrap mode are final, since the segments are gathered
        // once here.
        const KeyedCurveSegments segments(curve.maxCurve);
        std::vector<float> times;
        // The exact key times come first, because the boundary between two segments is where the
        // choice of segment can differ.
        for (const Keyframe& key : keys)
            times.push_back(key.time);
        // Random times fill up to at least 400 and to whole groups of four, so the loop below
        // never loads past the end.
        while (times.size() % 4 != 0 || times.size() < 400)
            times.push_back(c.lowest + (c.highest - c.lowest) * unit(random));
        for (size_t g = 0; g < times.size(); g += 4)
        {
            alignas(16) float got[4];
            _mm_store_ps(got, segments.Evaluate4(_mm_loadu_ps(times.data() + g), curve.scalar));
            for (int i = 0; i < 4; ++i)
            {
                const float expected = keyed.Evaluate(times[g + i]) * curve.scalar;
                // Compares the bits, so 0 and -0 count as different, which a float comparison
                // would let pass.
                EXPECT_EQ(0, std::memcmp(&expected, &got[i], sizeof(float))) << "t " << times[g + i] << ": " << expected << " vs " << got[i];
            }
        }
    }
    // Without a record the segments must still be usable and give 0 whatever the scale, here 2.
    const KeyedCurveSegments missing(nullptr);
    alignas(16) float zero[4];
    _mm_store_ps(zero, missing.Evaluate4(_mm_set1_ps(0.5f), 2.0f));
    for (float v : zero)
        EXPECT_EQ(0.0f, v);
}
