// Tests of the animation numerics: the estimate-based normalisation and reciprocal against double
// precision, their exact and non-number cases, the sign-bit test, quaternion algebra and the
// composition of transforms with its inverse.
#include "Modules/Animation/runtime/AnimationMath.h"

#include "Runtime/Math/FloatToInteger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    // Double-precision reference against which the float quaternion products are judged.
    struct QuaternionD
    {
        double x, y, z, w;
    };

    // The Hamilton product written out component by component, without the shuffles and sign masks
    // of QuaternionMultiply, so a wrong lane or sign there is not repeated here. For example (1,
    // 0, 0, 0) times (0, 1, 0, 0) has only a.x * b.y left and gives (0, 0, 1, 0).
    QuaternionD MultiplyD(const QuaternionD& a, const QuaternionD& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    QuaternionD ToD(const float4& q) { return {q.x, q.y, q.z, q.w}; }

    // The result is not of unit length. The braces fix the order of the draws as x, y, z, w, so a
    // seed gives the same quaternions on each run.
    float4 RandomQuaternion(std::mt19937& random, float scale)
    {
        std::uniform_real_distribution<float> component(-scale, scale);
        return float4{component(random), component(random), component(random), component(random)};
    }

    // Comparing bit patterns tells -0 from 0 and lets a NaN equal itself, which a float comparison
    // does not.
    uint32_t Bits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    void ExpectBitsEqual(const float4& expected, const float4& actual)
    {
        EXPECT_EQ(Bits(expected.x), Bits(actual.x));
        EXPECT_EQ(Bits(expected.y), Bits(actual.y));
        EXPECT_EQ(Bits(expected.z), Bits(actual.z));
        EXPECT_EQ(Bits(expected.w), Bits(actual.w));
    }
}

TEST(AnimationMath, QuaternionNormalizeIsWithinItsErrorBound)
{
    std::mt19937 random(1234);
    // Even 1e15 keeps the squared length at 4e30 or less, inside the float range, so the dot
    // product cannot overflow.
    const float scales[] = {1e-3f, 1.0f, 1e3f, 1e15f};
    for (float scale : scales)
    {
        for (int i = 0; i < 2000; ++i)
        {
            const float4 q = RandomQuaternion(random, scale);
            const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
            // The expected values divide by the length; the zero quaternion has a test of its own.
            if (length == 0.0)
                continue;
            const float4 n = QuaternionNormalize(q);
            // Each pair holds the computed component first and the exact one second.
            const double components[4][2] = {{n.x, q.x / length}, {n.y, q.y / length}, {n.z, q.z / length}, {n.w, q.w / length}};
            for (const auto& pair : components)
                ASSERT_NEAR(pair[1], pair[0], 2e-6) << "scale " << scale;
            // Four component errors of 2e-6 could add up to a length error of 4e-6, so this check
            // is the tighter one.
            const double normalizedLength = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z + double(n.w) * n.w);
            ASSERT_NEAR(1.0, normalizedLength, 2e-6);
        }
    }
}

TEST(AnimationMath, QuaternionNormalizeOfZeroIsNotANumber)
{
    // The squared length is 0 and its estimate infinite, which the cap lowers to the largest
    // float. Squaring that overflows to infinity again, and 0 times infinity is the NaN that
    // spreads to all four lanes.
    const float4 n = QuaternionNormalize(float4{0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z) && std::isnan(n.w));
}

TEST(AnimationMath, SafeReciprocalIsWithinItsErrorBoundAndAgreesWithTheScalarForm)
{
    std::mt19937 random(99);
    // Exponents of ten: magnitudes from 1e-8 stay above the 1e-9 cutoff, and reciprocals down to
    // 1e-30 stay normal floats.
    std::uniform_real_distribution<float> exponent(-8.0f, 30.0f);
    std::uniform_int_distribution<int> sign(0, 1);
    for (int i = 0; i < 4000; ++i)
    {
        float values[4];
        for (float& value : values)
            value = std::pow(10.0f, exponent(random)) * (sign(random) != 0 ? -1.0f : 1.0f);
        float results[4];
        _mm_storeu_ps(results, SafeReciprocal(_mm_loadu_ps(values)));
        for (int lane = 0; lane < 4; ++lane)
        {
            const double exact = 1.0 / double(values[lane]);
            // The tolerance is relative because the results span some 38 decades: for 1e-8 the
            // reciprocal is 1e8 and may be off by 40.
            ASSERT_NEAR(exact, results[lane], std::fabs(exact) * 4e-7) << values[lane];
            // The scalar and vector forms must agree to the bit, not just within the tolerance.
            ASSERT_EQ(Bits(SafeReciprocal(values[lane])), Bits(results[lane])) << values[lane];
        }
    }
}

TEST(AnimationMath, SafeReciprocalSpecialValues)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x;
        float expected;
    };
    // Below 1e-9 in magnitude gives 0 (also -0 and the denormals); an infinity keeps the
    // estimate (0) since the refinement is not a number; exact powers of two stay exact.
    const Case cases[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {9.9e-10f, 0.0f}, {-5e-10f, 0.0f}, {1e-45f, 0.0f}, {infinity, 0.0f}, {-infinity, -0.0f}, {1.0f, 1.0f}, {2.0f, 0.5f}, {-4.0f, -0.25f}};
    for (const Case& c : cases)
    {
        const float scalar = SafeReciprocal(c.x);
        float lanes[4];
        _mm_storeu_ps(lanes, SafeReciprocal(_mm_set1_ps(c.x)));
        // This comparison takes 0 and -0 as equal; the bit comparison after it also ties the sign
        // of the scalar zero to the vector one.
        EXPECT_EQ(c.expected, scalar) << c.x;
        EXPECT_EQ(Bits(scalar), Bits(lanes[0])) << c.x;
        EXPECT_EQ(Bits(lanes[0]), Bits(lanes[3])) << c.x;
    }
    // A NaN fails the cutoff comparison, and the fallback estimate is a NaN as well.
    EXPECT_TRUE(std::isnan(SafeReciprocal(std::numeric_limits<float>::quiet_NaN())));
}

TEST(AnimationMath, SignBitCountsNegativeZeroAsNegative)
{
    // A plain value < 0 would miss -0 and the NaN with its sign bit set.
    const struct
    {
        float value;
        bool negative;
    } cases[] = {{-0.0f, true}, {0.0f, false}, {-1e-40f, true}, {1.0f, false}, {-std::numeric_limits<float>::infinity(), true}, {-std::numeric_limits<float>::quiet_NaN(), true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.negative, SignBitSet(c.value)) << c.value;
        // The vector overload reads lane 0 alone, which is where _mm_set_ss puts the value.
        EXPECT_EQ(c.negative, SignBitSet(_mm_set_ss(c.value))) << c.value;
    }
}

TEST(AnimationMath, QuaternionMultiplyIsTheHamiltonProduct)
{
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float4 a = RandomQuaternion(random, 2.0f);
        const float4 b = RandomQuaternion(random, 2.0f);
        const float4 product = QuaternionMultiply(a, b);
        const QuaternionD expected = MultiplyD(ToD(a), ToD(b));
        // Each component sums four products of up to 4, so it can near 16, where floats lie about
        // 1e-6 apart; the tolerance is some ten such steps.
        ASSERT_NEAR(expected.x, product.x, 1e-5);
        ASSERT_NEAR(expected.y, product.y, 1e-5);
        ASSERT_NEAR(expected.z, product.z, 1e-5);
        ASSERT_NEAR(expected.w, product.w, 1e-5);
    }
    // The identity on either side changes nothing, bit for bit.
    const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    // No component is zero, since adding a zero of either sign leaves other numbers untouched,
    // while a -0 could come out as +0.
    const float4 q{0.1f, -0.7f, 0.3f, 0.6f};
    ExpectBitsEqual(q, QuaternionMultiply(identity, q));
    ExpectBitsEqual(q, QuaternionMultiply(q, identity));
}

TEST(AnimationMath, RotationTurnsAxesAndKeepsTheFourthComponent)
{
    // A quarter turn about +y takes +x to -z and +z to +x.
    const float half = 0.70710678f;
    // The quaternion holds the half angle: sine and cosine of 45 degrees, in x, y, z, w order.
    const __m128 quarterY = _mm_setr_ps(0.0f, half, 0.0f, half);
    float rotated[4];
    _mm_storeu_ps(rotated, QuaternionRotate(quarterY, _mm_setr_ps(1.0f, 0.0f, 0.0f, 7.0f)));
    EXPECT_NEAR(0.0f, rotated[0], 1e-6f);
    EXPECT_NEAR(0.0f, rotated[1], 1e-6f);
    EXPECT_NEAR(-1.0f, rotated[2], 1e-6f);
    // Exact, because the fourth lane is masked out before the products and copied back from the
    // input.
    EXPECT_EQ(7.0f, rotated[3]);
    _mm_storeu_ps(rotated, QuaternionRotate(quarterY, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_NEAR(1.0f, rotated[0], 1e-6f);
    EXPECT_NEAR(0.0f, rotated[2], 1e-6f);
}

TEST(AnimationMath, RelativeUndoesCompose)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // A scale of at least 0.25 keeps the reciprocal at 4 or less, which limits how far Relative
    // magnifies rounding errors.
    std::uniform_real_distribution<float> scale(0.25f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        xform parent;
        parent.t = float3{value(random), value(random), value(random), 0.0f};
        // Relative uses the conjugate as the inverse, which holds for unit length only: a parent
        // quaternion of length 2 would return the child's rotation four times too large.
        parent.q = QuaternionNormalize(RandomQuaternion(random, 1.0f));
        parent.s = float3{scale(random), scale(random), scale(random), 1.0f};
        xform child;
        child.t = float3{value(random), value(random), value(random), 0.0f};
        child.q = QuaternionNormalize(RandomQuaternion(random, 1.0f));
        child.s = float3{scale(random), scale(random), scale(random), 1.0f};
        const xform back = Relative(parent, Compose(parent, child));
        ASSERT_NEAR(child.t.x, back.t.x, 1e-4f);
        ASSERT_NEAR(child.t.y, back.t.y, 1e-4f);
        ASSERT_NEAR(child.t.z, back.t.z, 1e-4f);
        ASSERT_EQ(0.0f, back.t.w);
        // The conjugate cancels the parent's rotation without flipping the sign, so the components
        // compare directly rather than up to negation.
        ASSERT_NEAR(child.q.x, back.q.x, 1e-5f);
        ASSERT_NEAR(child.q.w, back.q.w, 1e-5f);
        ASSERT_NEAR(child.s.y, back.s.y, 1e-5f);
        ASSERT_EQ(1.0f, back.s.w);
    }
}

TEST(AnimationMath, ComposeWithTheIdentityIsExact)
{
    xform child;
    child.t = float3{1.5f, -2.25f, 3.0f, 0.0f};
    child.q = float4{0.5f, 0.5f, -0.5f, 0.5f};
    child.s = float3{2.0f, 1.0f, 0.5f, 1.0f};
    // Multiplying by 1 and adding 0 round nothing, so the results are compared by bits. Compose
    // does not renormalise the quaternion either.
    const xform composed = Compose(IdentityXform(), child);
    ExpectBitsEqual(float4{child.t.x, child.t.y, child.t.z, child.t.w}, float4{composed.t.x, composed.t.y, composed.t.z, composed.t.w});
    ExpectBitsEqual(child.q, composed.q);
    ExpectBitsEqual(float4{child.s.x, child.s.y, child.s.z, child.s.w}, float4{composed.s.x, composed.s.y, composed.s.z, composed.s.w});
}

TEST(AnimationMath, RelativeToAZeroScaleGivesZeroComponents)
{
    xform parent;
    parent.s = float3{2.0f, 0.0f, 1.0f, 1.0f};
    xform global;
    global.t = float3{4.0f, 3.0f, 1.0f, 0.0f};
    global.s = float3{2.0f, 5.0f, 1.0f, 1.0f};
    // The guarded reciprocal of the scale is (0.5, 0, 1, 1), so t.x is 4 * 0.5 = 2, s.x is 2 * 0.5
    // = 1, and the y components 3 and 5 become 0 instead of infinite.
    const xform local = Relative(parent, global);
    EXPECT_FLOAT_EQ(2.0f, local.t.x);
    EXPECT_EQ(0.0f, local.t.y);
    EXPECT_FLOAT_EQ(1.0f, local.s.x);
    EXPECT_EQ(0.0f, local.s.y);
}

TEST(AnimationMath, TruncationGivesTheConversionInstructionsValues)
{
    // 2147483520 is the largest float below 2^31 and still converts, while 2^31 itself does not.
    // -2147483648 is in range and converts to INT32_MIN, the same value that the next float below
    // it, -2147483904, gives for being out of range.
    const float cases[] = {0.0f, -0.0f, 0.99f, -0.99f, 2.5f, -2.5f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 1e20f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float value : cases)
        EXPECT_EQ(TruncateToInt32(value), TruncateToInt(value)) << value;
}
