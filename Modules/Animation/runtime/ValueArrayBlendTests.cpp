// Tests of the value array blending kernels: accumulation with its hemisphere and int rules,
// default completion, override and additive blends, the int switch at half weight, reference
// subtraction and difference addition, and the TQS forms against the whole-array forms.
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // Copying the four bytes gives the exact bit pattern without breaking the aliasing rules.
    // Comparing patterns is stricter than comparing floats: 0.0 and -0.0 differ, while two NaNs of
    // the same pattern match.
    uint32_t Bits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    // Compares w as well, so for positions and scales the fourth component has to match too.
    void ExpectFloat4Bits(const float4& expected, const float4& actual)
    {
        EXPECT_EQ(Bits(expected.x), Bits(actual.x));
        EXPECT_EQ(Bits(expected.y), Bits(actual.y));
        EXPECT_EQ(Bits(expected.z), Bits(actual.z));
        EXPECT_EQ(Bits(expected.w), Bits(actual.w));
    }

    // The tolerance is absolute and applies to each component. A quaternion and its negation do
    // not match here although they are the same rotation, so an expected quaternion must have the
    // sign the kernel produces.
    void ExpectFloat4Near(const float4& expected, const float4& actual, float tolerance = 1e-6f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
        EXPECT_NEAR(expected.w, actual.w, tolerance);
    }

    // One entry of every blended type: position, quaternion, scale, float, int (and a bool).
    struct BlendFixture : public ::testing::Test
    {
        // Arrays, masks and weights of a test all come from here and no test hands one back, so
        // the allocator has to outlive them; as a fixture member it lasts until the test ends.
        PoisoningAllocator allocator;
        ValueArrayConstant* constant = nullptr;

        // Each type occurs once, so index 0 is the one valid index in every group.
        void SetUp() override
        {
            const uint32_t types[6] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt, kValueTypeBool};
            constant = CreateValueArrayConstant(types, 6, allocator);
        }
        ValueArray* Values() { return AllocateValueArray(*constant, allocator); }
        // Serves both roles of a mask: filled with 1 it selects every source entry, filled with 0
        // it is a written mask with no result in it yet.
        ValueArrayMask* Mask(uint8_t value)
        {
            ValueArrayMask* mask = AllocateValueArrayMask(*constant, allocator);
            mask->Fill(value);
            return mask;
        }
        // The weights are used as allocated, and the sums the tests expect hold only if they start
        // at 0.
        ValueArrayWeight* Weights() { return AllocateValueArrayWeight(*constant, allocator); }
    };
}

TEST_F(BlendFixture, AccumulatedFloatsOfFullWeightTakeNothingFromTheDefault)
{
    ValueArray* a = Values();
    ValueArray* b = Values();
    ValueArray* defaults = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayMask* written = Mask(0);
    ValueArrayWeight* weights = Weights();
    a->m_FloatValues[0] = 2.0f;
    b->m_FloatValues[0] = 10.0f;
    // A large default makes the smallest missing weight visible. If the sum were one step below 1,
    // about 6e-8, the default would add about 6e-5, over a hundred times the spacing of floats
    // near 7.6.
    defaults->m_FloatValues[0] = 1000.0f;
    // The first source goes through the float kernel and the second through the whole one. Both
    // continue from the same output, written mask and weights, so the two forms can be mixed on
    // one accumulation.
    ValueArrayAccumulateFloats(*a, *all, *out, *written, *weights, 0.3f);
    ValueArrayAccumulate(*b, *all, *out, *written, *weights, 0.7f);
    // Written in the order in which the kernel accumulates, 0.6 and then 7.0 more, because the
    // comparison below is exact and another order could round differently.
    const float expected = 0.0f + 2.0f * 0.3f + 10.0f * 0.7f;
    EXPECT_EQ(expected, out->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(1.0f, weights->m_FloatValues[0]);
    // 0.3 + 0.7 rounds to exactly 1 in single precision: nothing is missing.
    ValueArrayAccumulateDefault(defaults, *written, *weights, *out);
    EXPECT_EQ(expected, out->m_FloatValues[0]);
}

TEST_F(BlendFixture, OppositeQuaternionsAccumulateAsTheSameRotation)
{
    ValueArray* a = Values();
    ValueArray* b = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayMask* written = Mask(0);
    ValueArrayWeight* weights = Weights();
    const float4 q = QuaternionNormalize(float4{0.2f, 0.4f, -0.1f, 0.8f});
    a->m_QuaternionValues[0] = q;
    // Negating all four components keeps the rotation but moves it to the other hemisphere. Added
    // as it stands, 0.5 q - 0.5 q would cancel to zero, so the kernel has to flip the second
    // source before adding it.
    b->m_QuaternionValues[0] = float4{-q.x, -q.y, -q.z, -q.w};
    ValueArrayAccumulate(*a, *all, *out, *written, *weights, 0.5f);
    ValueArrayAccumulate(*b, *all, *out, *written, *weights, 0.5f);
    // No default completion has run, so nothing has normalised the sum: it has unit length because
    // both halves are the same quaternion once flipped. It also shows that the first accumulation
    // replaces the identity an allocated array holds instead of adding to it.
    ExpectFloat4Near(q, out->m_QuaternionValues[0]);
    EXPECT_EQ(1.0f, weights->m_QuaternionValues[0]);
}

TEST_F(BlendFixture, AQuarterWeightIsCompletedByThreeQuartersOfTheDefault)
{
    ValueArray* source = Values();
    ValueArray* defaults = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayMask* written = Mask(0);
    ValueArrayWeight* weights = Weights();
    // The fourth components 9 and 5 are there to be noticed: blended like the others they would
    // give 0.25 * 9 + 0.75 * 5 = 6 instead of 0.
    source->m_PositionValues[0] = float4{4.0f, 8.0f, -4.0f, 9.0f};
    defaults->m_PositionValues[0] = float4{0.0f, 4.0f, 4.0f, 5.0f};
    source->m_FloatValues[0] = 8.0f;
    defaults->m_FloatValues[0] = 4.0f;
    const float4 q = QuaternionNormalize(float4{0.0f, 0.6f, 0.0f, 0.8f});
    const float4 d = float4{0.0f, 0.0f, 0.0f, -1.0f}; // the identity, in the other hemisphere
    source->m_QuaternionValues[0] = q;
    defaults->m_QuaternionValues[0] = d;
    ValueArrayAccumulate(*source, *all, *out, *written, *weights, 0.25f);
    // The written mask of the accumulation is the mask here, so defaults complete just the entries
    // that received a source. For y of the position that is 0.25 * 8 + 0.75 * 4 = 5.
    ValueArrayAccumulateDefault(defaults, *written, *weights, *out);
    // The fourth components stay as accumulation left them (0).
    ExpectFloat4Near(float4{1.0f, 5.0f, 2.0f, 0.0f}, out->m_PositionValues[0]);
    EXPECT_FLOAT_EQ(5.0f, out->m_FloatValues[0]);
    // 0.25 q + 0.75 (-d) since dot(0.25 q, d) is negative, then normalised.
    const float4 sum{0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f};
    ExpectFloat4Near(QuaternionNormalize(sum), out->m_QuaternionValues[0]);
}

TEST_F(BlendFixture, IntsTakeTheValueOfTheLargestWeightAndKeepTheFirstOnTies)
{
    struct Case
    {
        float firstWeight;
        int32_t firstValue;
        float secondWeight;
        int32_t secondValue;
        int32_t expected;
    };
    // The last case has two zero weights and still expects 7: the first masked source is taken
    // because nothing is written yet, not because its weight exceeds the stored one. Later sources
    // need a strictly larger weight, hence 3 on the tie at 0.5.
    const Case cases[] = {{0.4f, 3, 0.6f, 5, 5}, {0.6f, 5, 0.4f, 3, 5}, {0.5f, 3, 0.5f, 5, 3}, {0.0f, 7, 0.0f, 9, 7}};
    for (const Case& c : cases)
    {
        // Fresh arrays for each case, since a written mask or weight left by the previous one
        // would decide which int wins.
        ValueArray* first = Values();
        ValueArray* second = Values();
        ValueArray* out = Values();
        ValueArrayMask* all = Mask(1);
        ValueArrayMask* written = Mask(0);
        ValueArrayWeight* weights = Weights();
        first->m_IntValues[0] = c.firstValue;
        second->m_IntValues[0] = c.secondValue;
        ValueArrayAccumulate(*first, *all, *out, *written, *weights, c.firstWeight);
        ValueArrayAccumulate(*second, *all, *out, *written, *weights, c.secondWeight);
        EXPECT_EQ(c.expected, out->m_IntValues[0]) << c.firstWeight << " " << c.secondWeight;
    }
}

TEST_F(BlendFixture, DefaultCompletionWithoutDefaultsOnlyNormalisesQuaternions)
{
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayWeight* weights = Weights();
    out->m_PositionValues[0] = float4{1, 2, 3, 4};
    out->m_QuaternionValues[0] = float4{0, 0, 2, 0};
    out->m_FloatValues[0] = 5.0f;
    // The weights are still 0, so the whole weight is missing, yet without defaults positions and
    // floats must not be scaled or cleared. The quaternion of length 2 becomes unit length all the
    // same.
    ValueArrayAccumulateDefault(nullptr, *all, *weights, *out);
    ExpectFloat4Bits(float4{1, 2, 3, 4}, out->m_PositionValues[0]);
    ExpectFloat4Near(float4{0, 0, 1, 0}, out->m_QuaternionValues[0]);
    EXPECT_EQ(5.0f, out->m_FloatValues[0]);
}

TEST_F(BlendFixture, OverrideBlendOfFullWeightCopiesAndOfNoWeightWritesTheBase)
{
    ValueArray* defaults = Values();
    ValueArray* source = Values();
    ValueArrayMask* all = Mask(1);
    defaults->m_QuaternionValues[0] = float4{0.0f, 0.0f, 3.0f, 4.0f};
    defaults->m_PositionValues[0] = float4{1, 1, 1, 1};
    // Its length is not 1, so the exact comparison below would fail if a blend of full weight
    // normalised instead of copying.
    source->m_QuaternionValues[0] = float4{1.0f, 2.0f, 3.0f, 4.0f}; // not normalised
    source->m_PositionValues[0] = float4{5, 6, 7, 8};
    source->m_FloatValues[0] = 0.1f;
    // Weights of 1 and above copy the source, and so does NaN: interpolation is for weights below
    // 1, and the comparison NaN < 1 is false.
    const float weights[] = {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float w : weights)
    {
        ValueArray* out = Values();
        ValueArrayMask* written = Mask(0);
        ValueArrayBlend(*defaults, *source, *all, w, false, *out, *written);
        ExpectFloat4Bits(source->m_QuaternionValues[0], out->m_QuaternionValues[0]);
        ExpectFloat4Bits(source->m_PositionValues[0], out->m_PositionValues[0]);
        EXPECT_EQ(Bits(0.1f), Bits(out->m_FloatValues[0]));
        EXPECT_EQ(1, written->m_QuaternionValues[0]);
    }
    ValueArray* out = Values();
    ValueArrayMask* written = Mask(0);
    // Nothing is written yet, so the base is the default. Its quaternion still goes through the
    // normalising path even at weight 0: (0, 0, 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8).
    ValueArrayBlend(*defaults, *source, *all, 0.0f, false, *out, *written);
    ExpectFloat4Near(float4{0.0f, 0.0f, 0.6f, 0.8f}, out->m_QuaternionValues[0]);
    ExpectFloat4Bits(float4{1, 1, 1, 1}, out->m_PositionValues[0]);
}

TEST_F(BlendFixture, BlendsStartFromTheDefaultsThenFromTheirOwnResult)
{
    ValueArray* defaults = Values();
    ValueArray* source = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayMask* written = Mask(0);
    defaults->m_FloatValues[0] = 10.0f;
    defaults->m_ScaleValues[0] = float4{2, 2, 2, 2};
    source->m_FloatValues[0] = 20.0f;
    source->m_ScaleValues[0] = float4{4, 6, 2, 2};
    out->m_FloatValues[0] = -1000.0f; // unwritten: ignored
    // The entry is unwritten, so the base is the default: 0.5 * 10 + 0.5 * 20 = 15. Starting from
    // the stale output would give -490.
    ValueArrayBlend(*defaults, *source, *all, 0.5f, false, *out, *written);
    EXPECT_EQ(15.0f, out->m_FloatValues[0]);
    ExpectFloat4Bits(float4{3, 4, 2, 2}, out->m_ScaleValues[0]);
    EXPECT_EQ(1, written->m_FloatValues[0]);
    // The first blend marked the entry as written, so the base is now its result: 0.5 * 15 + 0.5 *
    // 20 = 17.5. Going back to the default would give 15 again.
    ValueArrayBlendFloats(*defaults, *source, *all, 0.5f, false, *out, *written);
    EXPECT_EQ(17.5f, out->m_FloatValues[0]);
}

TEST_F(BlendFixture, AdditiveBlendAddsWeightedSourceAndComposesRotations)
{
    ValueArray* defaults = Values();
    ValueArray* source = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    ValueArrayMask* written = Mask(0);
    defaults->m_PositionValues[0] = float4{1, 2, 3, 0};
    source->m_PositionValues[0] = float4{2, 2, 2, 2};
    const float4 quarterY{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    defaults->m_QuaternionValues[0] = quarterY;
    source->m_QuaternionValues[0] = quarterY;
    source->m_FloatValues[0] = 3.0f;
    defaults->m_FloatValues[0] = 1.0f;
    ValueArrayBlend(*defaults, *source, *all, 0.5f, true, *out, *written);
    // Unlike accumulation, a blend works on the fourth component too: 0 + 0.5 * 2 = 1.
    ExpectFloat4Bits(float4{2, 3, 4, 1}, out->m_PositionValues[0]);
    EXPECT_EQ(2.5f, out->m_FloatValues[0]);
    // The weight scales x, y and z, keeps w and then normalises. This is not an exact fraction of
    // the angle: a quarter turn at weight 0.5 becomes 2 * atan(0.5), about 53 degrees, not 45. The
    // result is then multiplied onto the base from the right.
    const float4 half = QuaternionNormalize(float4{0.0f, 0.70710678f * 0.5f, 0.0f, 0.70710678f});
    ExpectFloat4Near(QuaternionMultiply(quarterY, half), out->m_QuaternionValues[0]);
}

TEST_F(BlendFixture, IntBlendsSwitchAboveHalfWeight)
{
    struct Case
    {
        float weight;
        int32_t expected;
        uint8_t written;
    };
    // The switch is strict, so exactly 0.5 still keeps the base. In the cases that keep it the
    // default 4 reaches the output, but the written flag stays 0.
    const Case cases[] = {{0.5f, 4, 0}, {0.51f, 9, 1}, {0.0f, 4, 0}, {1.0f, 9, 1}};
    for (const Case& c : cases)
    {
        ValueArray* defaults = Values();
        ValueArray* source = Values();
        ValueArray* out = Values();
        ValueArrayMask* all = Mask(1);
        ValueArrayMask* written = Mask(0);
        defaults->m_IntValues[0] = 4;
        source->m_IntValues[0] = 9;
        ValueArrayBlend(*defaults, *source, *all, c.weight, false, *out, *written);
        EXPECT_EQ(c.expected, out->m_IntValues[0]) << c.weight;
        EXPECT_EQ(c.written, written->m_IntValues[0]) << c.weight;
    }
}

TEST_F(BlendFixture, UnmaskedEntriesAreLeftAlone)
{
    ValueArray* defaults = Values();
    ValueArray* source = Values();
    ValueArray* out = Values();
    ValueArrayMask* none = Mask(0);
    ValueArrayMask* written = Mask(0);
    ValueArrayWeight* weights = Weights();
    source->m_FloatValues[0] = 5.0f;
    out->m_FloatValues[0] = 1.0f;
    // Both kernels get an empty source mask, so neither may change the output or mark it written,
    // whatever the weight.
    ValueArrayBlend(*defaults, *source, *none, 0.5f, false, *out, *written);
    ValueArrayAccumulate(*source, *none, *out, *written, *weights, 0.5f);
    EXPECT_EQ(1.0f, out->m_FloatValues[0]);
    EXPECT_EQ(0, written->m_FloatValues[0]);
}

TEST_F(BlendFixture, SubtractingAnArrayFromItselfLeavesIdentities)
{
    ValueArray* values = Values();
    ValueArrayMask* all = Mask(1);
    values->m_PositionValues[0] = float4{1.5f, -2.0f, 3.0f, 7.0f};
    values->m_ScaleValues[0] = float4{2.0f, 0.5f, 4.0f, 9.0f};
    values->m_QuaternionValues[0] = QuaternionNormalize(float4{0.3f, -0.2f, 0.5f, 0.7f});
    values->m_FloatValues[0] = 0.75f;
    ValueArray* reference = Values();
    // The subtraction works in place, so the reference has to be a copy taken beforehand.
    ValueArrayCopy(*values, *reference);
    ValueArraySubtractReference(*reference, *all, *values);
    ExpectFloat4Bits(float4{0, 0, 0, 7.0f}, values->m_PositionValues[0]);
    // Scales are subtracted by component like positions, not divided, so equal scales leave 0 and
    // not 1. The fourth component is kept as it was.
    ExpectFloat4Bits(float4{0, 0, 0, 9.0f}, values->m_ScaleValues[0]);
    ExpectFloat4Near(float4{0, 0, 0, 1}, values->m_QuaternionValues[0]);
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
}

TEST_F(BlendFixture, DifferenceAdditionAddsTheWeightedDifference)
{
    ValueArray* a = Values();
    ValueArray* b = Values();
    ValueArray* out = Values();
    ValueArrayMask* all = Mask(1);
    a->m_PositionValues[0] = float4{3, 3, 3, 3};
    b->m_PositionValues[0] = float4{1, 2, 3, 4};
    out->m_PositionValues[0] = float4{0, 0, 0, 5};
    a->m_FloatValues[0] = 4.0f;
    b->m_FloatValues[0] = 2.0f;
    out->m_FloatValues[0] = 1.0f;
    const float4 quarterZ{0.0f, 0.0f, 0.70710678f, 0.70710678f};
    // The quaternions of b and of the output stay at the identity they were allocated with, so the
    // difference is the whole quarter turn and the result is its weighted form alone.
    a->m_QuaternionValues[0] = quarterZ;
    ValueArrayAddDifference(*a, *b, *all, *out, 0.5f);
    // For x, (3 - 1) * 0.5 = 1. The fourth component stays 5; including it would give 5 + (3 - 4)
    // * 0.5 = 4.5.
    ExpectFloat4Bits(float4{1.0f, 0.5f, 0.0f, 5.0f}, out->m_PositionValues[0]);
    EXPECT_EQ(2.0f, out->m_FloatValues[0]);
    // Half of a quarter turn about z.
    ExpectFloat4Near(QuaternionNormalize(float4{0.0f, 0.0f, 0.70710678f * 0.5f, 0.70710678f}), out->m_QuaternionValues[0]);
    // The float form continues from the previous result: 2 + (4 - 2) * 1 = 4.
    ValueArrayAddDifferenceFloats(*a, *b, *all, *out, 1.0f);
    EXPECT_EQ(4.0f, out->m_FloatValues[0]);
}

TEST(ValueArrayBlendTQS, TheThreeEntriesOfATransformBehaveAsInTheWholeArray)
{
    PoisoningAllocator allocator;
    // Two entries in each group, so that a TQS call on one of them can be seen to leave the other
    // alone.
    const uint32_t types[6] = {kValueTypePosition, kValueTypePosition, kValueTypeQuaternion, kValueTypeQuaternion, kValueTypeScale, kValueTypeScale};
    ValueArrayConstant* constant = CreateValueArrayConstant(types, 6, allocator);
    ValueArray* defaults = AllocateValueArray(*constant, allocator);
    ValueArray* source = AllocateValueArray(*constant, allocator);
    for (uint32_t i = 0; i < 2; ++i)
    {
        source->m_PositionValues[i] = float4{1.0f + i, 2.0f, 3.0f, 0.0f};
        source->m_QuaternionValues[i] = QuaternionNormalize(float4{0.1f * i, 0.5f, 0.2f, 0.8f});
        source->m_ScaleValues[i] = float4{2.0f, 2.0f + i, 2.0f, 1.0f};
    }
    ValueArrayMask* all = AllocateValueArrayMask(*constant, allocator);
    all->Fill(1);

    // Entry 1 of each group through the TQS forms, and through the whole-array forms.
    ValueArray* tqs = AllocateValueArray(*constant, allocator);
    ValueArray* whole = AllocateValueArray(*constant, allocator);
    ValueArrayMask* tqsWritten = AllocateValueArrayMask(*constant, allocator);
    ValueArrayMask* wholeWritten = AllocateValueArrayMask(*constant, allocator);
    ValueArrayWeight* tqsWeights = AllocateValueArrayWeight(*constant, allocator);
    ValueArrayWeight* wholeWeights = AllocateValueArrayWeight(*constant, allocator);
    tqsWritten->Clear();
    wholeWritten->Clear();
    // The same index 1 is passed three times because each index counts within its own group, not
    // across the whole constant.
    ValueArrayAccumulateTQS(1, 1, 1, *source, *all, *tqs, *tqsWritten, *tqsWeights, 0.4f);
    ValueArrayAccumulateDefaultTQS(1, 1, 1, defaults, *tqsWritten, *tqsWeights, *tqs);
    ValueArrayAccumulate(*source, *all, *whole, *wholeWritten, *wholeWeights, 0.4f);
    ValueArrayAccumulateDefault(defaults, *wholeWritten, *wholeWeights, *whole);
    ExpectFloat4Bits(whole->m_PositionValues[1], tqs->m_PositionValues[1]);
    ExpectFloat4Bits(whole->m_QuaternionValues[1], tqs->m_QuaternionValues[1]);
    ExpectFloat4Bits(whole->m_ScaleValues[1], tqs->m_ScaleValues[1]);
    // Entry 0 was not visited by the TQS forms.
    EXPECT_EQ(0, tqsWritten->m_PositionValues[0]);
    ExpectFloat4Bits(float4{0, 0, 0, 1}, tqs->m_QuaternionValues[0]);

    const float4 quaternionBefore = tqs->m_QuaternionValues[1];
    const float4 scaleBefore = tqs->m_ScaleValues[1];
    // Entry 1 was written by the accumulation, so both forms blend from their earlier results,
    // which were just found equal. Each group has two entries, which puts scale index 7 out of
    // range.
    ValueArrayBlendTQS(1, -1, 7, *defaults, *source, *all, 0.5f, false, *tqs, *tqsWritten);
    ValueArrayBlend(*defaults, *source, *all, 0.5f, false, *whole, *wholeWritten);
    ExpectFloat4Bits(whole->m_PositionValues[1], tqs->m_PositionValues[1]);
    // -1 and an index past the group are skipped.
    ExpectFloat4Bits(quaternionBefore, tqs->m_QuaternionValues[1]);
    ExpectFloat4Bits(scaleBefore, tqs->m_ScaleValues[1]);

    xform reference;
    reference.t = float3{1.0f, 1.0f, 1.0f, 0.0f};
    // This form takes no mask, so the indices alone choose what changes. The position (1, 2, 3)
    // minus (1, 1, 1) leaves (0, 1, 2) in the source itself, where the next call picks it up.
    ValueArraySubtractReferenceTQS(0, -1, -1, reference, *source);
    ExpectFloat4Bits(float4{0.0f, 1.0f, 2.0f, 0.0f}, source->m_PositionValues[0]);
    xform a;
    a.t = float3{2.0f, 0.0f, 0.0f, 0.0f};
    // The identity has no translation, so x gains (2 - 0) * 0.5 = 1.
    ValueArrayAddDifferenceTQS(0, -1, -1, a, IdentityXform(), *source, 0.5f);
    ExpectFloat4Bits(float4{1.0f, 1.0f, 2.0f, 0.0f}, source->m_PositionValues[0]);

    ValueArrayCopyTQS(0, 0, -1, *source, *tqs);
    ExpectFloat4Bits(source->m_PositionValues[0], tqs->m_PositionValues[0]);
    ExpectFloat4Bits(source->m_QuaternionValues[0], tqs->m_QuaternionValues[0]);
    // The scale index was -1, so the allocated scale of 1 remains; a copy would have brought (2,
    // 2, 2, 1) from the source.
    ExpectFloat4Bits(float4{1, 1, 1, 1}, tqs->m_ScaleValues[0]);

    ValueArrayMaskClearTQS(1, 1, 1, *all);
    EXPECT_EQ(0, all->m_PositionValues[1]);
    EXPECT_EQ(1, all->m_PositionValues[0]);
    // Any byte can be stored: 7 is kept as given and not reduced to 1.
    ValueArrayMaskSetTQS(-1, 0, 1, *all, 7);
    EXPECT_EQ(7, all->m_QuaternionValues[0]);
    EXPECT_EQ(7, all->m_ScaleValues[1]);
    ValueArrayMaskCopyTQS(0, 0, 0, *all, *tqsWritten);
    EXPECT_EQ(7, tqsWritten->m_QuaternionValues[0]);
    // This flag was 0 until the copy, so the 1 must have come from the source mask.
    EXPECT_EQ(1, tqsWritten->m_PositionValues[0]);
}

TEST(ValueArrayBlendRuns, LongGroupsWithMixedMasksBlendEntryByEntry)
{
    // Runs of 16 set entries take a faster path than the others; every entry must come out as
    // if blended on its own.
    PoisoningAllocator allocator;
    // 53 is three runs of 16 and a remainder of 5, so the end of a group that does not fill a run
    // is covered too.
    constexpr uint32_t kCount = 53;
    std::vector<uint32_t> types;
    for (uint32_t kind : {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat})
        types.insert(types.end(), kCount, kind);
    ValueArrayConstant* constant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
    // The fixed seed gives the same sequence on each run. Draws depend on their order, so adding
    // or removing one changes all the values after it.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (bool additive : {false, true})
    {
        // 0.3 takes the interpolating path of override blends and 1.0 the copying one; additive
        // blends scale the source by the weight in both cases.
        for (float weight : {0.3f, 1.0f})
        {
            ValueArray* defaults = AllocateValueArray(*constant, allocator);
            ValueArray* source = AllocateValueArray(*constant, allocator);
            ValueArray* whole = AllocateValueArray(*constant, allocator);
            ValueArrayMask* mask = AllocateValueArrayMask(*constant, allocator);
            ValueArrayMask* written = AllocateValueArrayMask(*constant, allocator);
            for (uint32_t i = 0; i < kCount; ++i)
            {
                source->m_PositionValues[i] = float4{value(random), value(random), value(random), value(random)};
                source->m_QuaternionValues[i] = QuaternionNormalize(float4{value(random), value(random), value(random), value(random)});
                whole->m_QuaternionValues[i] = QuaternionNormalize(float4{value(random), value(random), value(random), value(random)});
                defaults->m_QuaternionValues[i] = QuaternionNormalize(float4{value(random), value(random), value(random), value(random)});
                source->m_FloatValues[i] = value(random);
                whole->m_FloatValues[i] = value(random);
                defaults->m_FloatValues[i] = value(random);
                // Mostly set, with a few holes, so that some runs of 16 are whole and some not.
                const bool set = i < 32 || random() % 4 != 0;
                mask->m_PositionValues[i] = mask->m_QuaternionValues[i] = mask->m_ScaleValues[i] = mask->m_FloatValues[i] = set ? 1 : 0;
                // The limits of the two flags differ on purpose. Entries 0 to 15 are masked and
                // written, 16 to 31 are all masked but mixed in their written flags, and from 32
                // on both are mixed. A whole run in the mask must therefore still choose between
                // output and default for each entry.
                const bool done = i < 16 || random() % 3 != 0;
                written->m_PositionValues[i] = written->m_QuaternionValues[i] = written->m_ScaleValues[i] = written->m_FloatValues[i] = done ? 1 : 0;
            }
            ValueArray* single = AllocateValueArray(*constant, allocator);
            // The single-entry blends need the same starting output and flags as the whole blend,
            // so both copies are taken before either changes anything.
            ValueArrayCopy(*whole, *single);
            ValueArrayMask* singleWritten = AllocateValueArrayMask(*constant, allocator);
            ValueArrayMaskCopy(*written, *singleWritten);
            std::vector<float> expectedFloats(kCount);
            for (uint32_t i = 0; i < kCount; ++i)
            {
                ValueArrayBlendTQS(int32_t(i), int32_t(i), int32_t(i), *defaults, *source, *mask, weight, additive, *single, *singleWritten);
                // Read while the whole array and its written mask still hold their starting state;
                // after the whole blend below, the base could no longer be found.
                const float base = written->m_FloatValues[i] != 0 ? whole->m_FloatValues[i] : defaults->m_FloatValues[i];
                const float src = source->m_FloatValues[i];
                // TQS calls do not touch floats, so the expected value is computed here. An
                // unmasked entry keeps its output, even if it is unwritten. With base 1, source 2
                // and weight 0.3, an override gives 0.7 + 0.6 = 1.3 and an additive blend 0.6 + 1
                // = 1.6. The bits are compared, so the operations must keep the kernel's order.
                expectedFloats[i] = mask->m_FloatValues[i] == 0 ? whole->m_FloatValues[i] : additive ? src * weight + base : weight < 1.0f ? (1.0f - weight) * base + weight * src : src;
            }
            ValueArrayBlend(*defaults, *source, *mask, weight, additive, *whole, *written);
            for (uint32_t i = 0; i < kCount; ++i)
            {
                ExpectFloat4Bits(single->m_PositionValues[i], whole->m_PositionValues[i]);
                ExpectFloat4Bits(single->m_QuaternionValues[i], whole->m_QuaternionValues[i]);
                ExpectFloat4Bits(single->m_ScaleValues[i], whole->m_ScaleValues[i]);
                EXPECT_EQ(Bits(expectedFloats[i]), Bits(whole->m_FloatValues[i])) << i;
                EXPECT_EQ(singleWritten->m_QuaternionValues[i], written->m_QuaternionValues[i]) << i;
                // The single-entry written mask still has its starting float flags, so an unmasked
                // entry must keep its flag while a masked one must become 1.
                EXPECT_EQ(mask->m_FloatValues[i] != 0 ? 1 : singleWritten->m_FloatValues[i], written->m_FloatValues[i]) << i;
            }
        }
    }
}
