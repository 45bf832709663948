// Tests of the blend tree weight functions: the 1D thresholds, the directional cases, the
// gradient bands (weights at a child, the polar fallback), and properties over random inputs:
// 1D and normalised 2D weights sum to 1, directional weights reproduce the input.
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/BlendTreeWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Resizes the caller's child vector to the thresholds and overwrites it. The returned data
    // belongs to a node built through the allocator, so it must not be used after the allocator's
    // memory is gone.
    Blend1dDataConstant* Thresholds(const std::vector<float>& thresholds, std::vector<uint32_t>& children, AnimationAllocator& allocator)
    {
        children.resize(thresholds.size());
        // Child i is numbered i + 1, so three thresholds give children 1, 2 and 3, and 0 is not
        // used.
        for (size_t i = 0; i < children.size(); ++i)
            children[i] = uint32_t(i + 1);
        return CreateBlend1dNode(1, uint32_t(thresholds.size()), children.data(), thresholds.data(), allocator)->m_Blend1dData.Get();
    }

    // The type chooses which blend kind the node is built for. Some tests then edit the returned
    // data in place, so each call builds a fresh node.
    Blend2dDataConstant* Positions(uint32_t type, const std::vector<Vector2f>& positions, AnimationAllocator& allocator)
    {
        std::vector<uint32_t> children(positions.size());
        for (size_t i = 0; i < children.size(); ++i)
            children[i] = uint32_t(i + 1);
        return CreateBlend2dNode(1, 2, type, uint32_t(positions.size()), children.data(), positions.data(), allocator)->m_Blend2dData.Get();
    }

    std::vector<float> Directional(const std::vector<Vector2f>& positions, Vector2f input, AnimationAllocator& allocator)
    {
        // The fill of -7 lies outside the range of any expected weight, so an entry the function
        // fails to write shows up as a mismatch.
        std::vector<float> weights(positions.size(), -7.0f);
        ComputeDirectional2dWeights(*Positions(kBlendTreeDirectional2D, positions, allocator), weights.data(), input.x, input.y);
        return weights;
    }

    // Runs either gradient-band function in weights mode, since both share one signature. The type
    // has to match the function passed in, because the polar kind also needs the child magnitudes.
    template<class Compute>
    std::vector<float> GradientBand(uint32_t type, const std::vector<Vector2f>& positions, Vector2f input, AnimationAllocator& allocator, Compute compute)
    {
        Blend2dDataConstant* data = Positions(type, positions, allocator);
        std::vector<float> weights(positions.size(), -7.0f);
        std::vector<Vector2f> scratch(positions.size());
        // The null limiting-neighbour array goes with the final false: weights mode fills weights
        // only.
        compute(*data, weights.data(), nullptr, scratch.data(), input.x, input.y, false);
        return weights;
    }

    float Sum(const std::vector<float>& weights)
    {
        float sum = 0.0f;
        for (float weight : weights)
            sum += weight;
        return sum;
    }

    // A centre child and six around it at 0, 45, 90, 180, 225 and 270 degrees. The widest gap is
    // 90 degrees, so every direction has a child on both sides, which the directional property
    // below depends on.
    const std::vector<Vector2f> kRing = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {0.7f, 0.7f}, {-0.7f, -0.7f}};
}

// Covers values between, on and outside the thresholds. At 1.5 in {0, 1, 2} the value is halfway
// from 1 to 2, giving 0.5 each. The doubled threshold 0.5 gives both of its children 1, a sum of
// 2, because 1D weights are not normalised.
TEST(BlendTreeWeights, Linear1DThresholds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float value;
        std::vector<float> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{0, 1, 2}, -3.0f, {1, 0, 0}},
        {{0, 1, 2}, 7.0f, {0, 0, 1}},
        {{0, 1, 2}, 1.0f, {0, 1, 0}},
        {{0, 1, 2}, nan, {1, 0, 0}},
        {{0, 0.5f, 0.5f, 1}, 0.5f, {0, 1, 1, 0}},
        {{2}, 0.0f, {1}},
    };
    PoisoningAllocator allocator;
    for (const Case& c : cases)
    {
        std::vector<uint32_t> children;
        std::vector<float> weights(c.thresholds.size(), -7.0f);
        ComputeBlend1dWeights(*Thresholds(c.thresholds, children, allocator), weights.data(), c.value);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ(c.expected[i], weights[i]) << "value " << c.value << " child " << i;
    }
    // One child's weight takes the value as it is, unclamped.
    const float thresholds[] = {0, 1, 2};
    // Below the first threshold child 0 still gets 1 without any clamping, and past the last one
    // (9 against 2) the last child does, while a middle child drops to 0.
    EXPECT_FLOAT_EQ(1.0f, ComputeBlend1dWeight(thresholds, 3, 0, -1.0f));
    EXPECT_FLOAT_EQ(0.0f, ComputeBlend1dWeight(thresholds, 3, 1, 2.5f));
    EXPECT_FLOAT_EQ(0.5f, ComputeBlend1dWeight(thresholds, 3, 2, 1.5f));
    EXPECT_FLOAT_EQ(1.0f, ComputeBlend1dWeight(thresholds, 3, 2, 9.0f));
    // Child 7 of three must give 0 rather than index past the threshold array.
    EXPECT_FLOAT_EQ(0.0f, ComputeBlend1dWeight(thresholds, 3, 7, 0.5f)) << "a child beyond the thresholds";
}

// Each case names the branch it exercises. At (0.25, 0.25) the children at (1, 0) and (0, 1) take
// 0.25 each and the centre child the remaining 0.5; at (2, 2) the two would need 2 each, so they
// are scaled down to 0.5. The input (1, -1) lies clockwise of every outer child, so no pair
// encloses it.
TEST(BlendTreeWeights, Directional2DCases)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> positions;
        Vector2f input;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"one child", {{3, 4}}, {-1, 2}, {1}},
        {"input at the origin, no child there", {{1, 0}, {0, 1}, {-1, 0}}, {0, 0}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"input at the origin, a child there", {{1, 0}, {0, 0}}, {0, 0}, {0, 1}},
        {"two children at the origin", {{0, 0}, {1, 0}, {0, 0}}, {1, 1}, {0, 0, 0}},
        {"centre weight above 1 spreads evenly", {{1, 0}, {0, 1}}, {-1, -1}, {0.5f, 0.5f}},
        {"between two children", {{1, 0}, {0, 1}}, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"beyond two children", {{1, 0}, {0, 1}}, {2, 2}, {0.5f, 0.5f}},
        {"one side only, with a centre child", {{0, 0}, {1, 0}, {1, 1}}, {1, -1}, {1, 0, 0}},
        {"one side only, no centre child", {{1, 0}, {1, 1}}, {1, -1}, {0.5f, 0.5f}},
        {"a centre child takes the rest", {{0, 0}, {1, 0}, {0, 1}}, {0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}},
    };
    PoisoningAllocator allocator;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> weights = Directional(c.positions, c.input, allocator);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(c.expected[i], weights[i], 1e-6f) << "child " << i;
    }
}

// With the input on a child's position, the child's weight is 1 before normalisation and every
// child limited by it gets 0.
TEST(BlendTreeWeights, CartesianInputAtAChild)
{
    PoisoningAllocator allocator;
    const std::vector<Vector2f> positions = {{-1, 0}, {0, 0}, {1, 0}, {0, 1}};
    // Every child takes a turn as the input, so the expected weights are 1 for that child and 0
    // for the rest. Incomplete tables would leave the -7 fill and fail here too.
    for (size_t at = 0; at < positions.size(); ++at)
    {
        const std::vector<float> weights = GradientBand(kBlendTreeCartesianGradientBand2D, positions, positions[at], allocator, ComputeCartesianGradientBandWeights);
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_NEAR(i == at ? 1.0f : 0.0f, weights[i], 1e-6f) << "input at " << at << ", child " << i;
    }
}

// Polar kind: at the origin every angle is 0 and the magnitudes alone decide; when every weight
// comes out 0 the children share equally.
TEST(BlendTreeWeights, PolarOriginAndFallback)
{
    PoisoningAllocator allocator;
    Blend2dDataConstant* data = Positions(kBlendTreePolarGradientBand2D, {{0, 0}, {1, 0}, {0, 2}}, allocator);
    std::vector<Vector2f> scratch(3);
    ComputePolarDifferences(*data, scratch.data(), 0.0f, 0.0f);
    for (const Vector2f& difference : scratch)
        EXPECT_EQ(0.0f, difference.x);
    // The radius of the point is 0, so each difference is minus the child's magnitude: 0 - 1 and 0
    // - 2.
    EXPECT_FLOAT_EQ(-1.0f, scratch[1].y);
    EXPECT_FLOAT_EQ(-2.0f, scratch[2].y);
    std::vector<float> weights(3);
    ComputePolarGradientBandWeights(*data, weights.data(), nullptr, scratch.data(), 0.0f, 0.0f, false);
    EXPECT_NEAR(1.0f, weights[0], 1e-6f) << "the child at the origin";

    // Pair tables under which each child limits the other to 0 at the input: equal shares.
    Blend2dDataConstant* opposed = Positions(kBlendTreePolarGradientBand2D, {{1, 0}, {-1, 0}}, allocator);
    // Gives each of the two children a list holding only the other one, replacing whatever the
    // builder produced.
    for (uint32_t i = 0; i < 2; ++i)
    {
        MotionNeighborList& list = opposed->m_ChildNeighborListArray[i];
        // Taken from the allocator that built the node, so the list lives as long as the data that
        // points to it.
        uint32_t* neighbour = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t), 4));
        *neighbour = 1 - i;
        list.m_NeighborArray.Set(neighbour);
        list.m_Count = 1;
        // The index i + j * n with j = 1 - i and n = 2 reaches entries 2 and 1, the two
        // off-diagonal pairs. The input (0, 5) is a quarter turn counter-clockwise from child 0
        // and clockwise from child 1, so the opposite signs of the vectors make both products
        // positive and both influences small.
        opposed->m_ChildPairVectorArray[i + (1 - i) * 2] = Vector2f(i == 0 ? 1.0f : -1.0f, 0.0f);
    }
    std::vector<Vector2f> polar(2);
    // The weight vector still has three entries from the first node; only the first two belong to
    // this one.
    ComputePolarGradientBandWeights(*opposed, weights.data(), nullptr, polar.data(), 0.0f, 5.0f, false);
    EXPECT_EQ(0.5f, weights[0]);
    EXPECT_EQ(0.5f, weights[1]);
}

// The cases fix the sign (counter-clockwise is positive), the half turn at +pi and independence
// from length. From (0, 3) at 90 degrees to (-1, -1) at 225 degrees is 135 degrees, 0.75 pi.
TEST(BlendTreeWeights, SignedAngles)
{
    const float pi = 3.14159265f;
    struct Case
    {
        Vector2f a, b;
        float angle;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, pi / 2}, {{1, 0}, {0, -1}, -pi / 2}, {{1, 0}, {-1, 0}, pi}, {{2, 2}, {1, 1}, 0.0f}, {{1, 0}, {1, 1}, pi / 4}, {{0, 3}, {-1, -1}, 0.75f * pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, SignedAngle(c.a, c.b), 2e-6f);
    // The arc cosine against the double-precision one over the whole range.
    for (int i = -1000; i <= 1000; ++i)
    {
        // Dividing a whole number avoids the drift of a repeated step and hits -1, 0 and 1
        // exactly, so the argument stays inside the arc cosine's domain.
        const float x = float(i) / 1000.0f;
        EXPECT_NEAR(std::acos(double(x)), double(ArcCos(x)), 4e-7) << x;
    }
}

// Properties over random inputs: 1D weights and normalised 2D weights sum to 1; directional
// weights, where the input lies inside the children's fan, reproduce it.
TEST(BlendTreeWeights, WeightsSumToOneAndDirectionalReproducesTheInput)
{
    PoisoningAllocator allocator;
    // A fixed seed repeats the same sequence on each run, so a failing input can be reproduced.
    std::mt19937 random(93);
    // The range reaches below the first 1D threshold of -1 and outside the ring, so clamped values
    // and far inputs are covered as well.
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    std::vector<uint32_t> children;
    Blend1dDataConstant* thresholds = Thresholds({-1.0f, -0.25f, 0.5f, 2.0f}, children, allocator);
    Blend2dDataConstant* cartesian = Positions(kBlendTreeCartesianGradientBand2D, kRing, allocator);
    Blend2dDataConstant* polar = Positions(kBlendTreePolarGradientBand2D, kRing, allocator);
    Blend2dDataConstant* directional = Positions(kBlendTreeDirectional2D, kRing, allocator);
    std::vector<float> weights(kRing.size());
    std::vector<Vector2f> scratch(kRing.size());
    for (int i = 0; i < 2000; ++i)
    {
        const float x = coordinate(random);
        const float y = coordinate(random);
        ComputeBlend1dWeights(*thresholds, weights.data(), x);
        // The vector is sized for the seven ring children and the 1D node writes four, so those
        // four are added by hand; Sum would include leftovers.
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2] + weights[3], 1e-5f) << x;
        for (Blend2dDataConstant* data : {cartesian, polar})
        {
            const bool isPolar = data == polar;
            if (isPolar)
                ComputePolarGradientBandWeights(*data, weights.data(), nullptr, scratch.data(), x, y, false);
            else
                ComputeCartesianGradientBandWeights(*data, weights.data(), nullptr, scratch.data(), x, y, false);
            EXPECT_NEAR(1.0f, Sum(weights), 1e-5f) << (isPolar ? "polar " : "cartesian ") << x << ", " << y;
            // A sum of 1 could hide a negative weight balanced by one above 1, so the sign is
            // checked separately.
            for (float weight : weights)
                EXPECT_GE(weight, 0.0f);
        }
        // Inside the unit ring every direction has children on both sides.
        const float length = std::sqrt(x * x + y * y);
        // Shrinks the input to a length of at most 0.7, then 0.63 after the factor 0.9. The ring's
        // nearest edge, between (-1, 0) and (0, 1), is about 0.707 from the origin, so the input
        // can be reproduced without scaling weights down. An input of (1.4, 0) becomes (0.63, 0).
        // Zero length takes the other branch and is not divided by.
        const float inside = length > 0.7f ? 0.7f / length : 1.0f;
        const float ix = x * inside * 0.9f;
        const float iy = y * inside * 0.9f;
        ComputeDirectional2dWeights(*directional, weights.data(), ix, iy);
        float rx = 0.0f;
        float ry = 0.0f;
        // Rebuilds the input as the weighted sum of positions. The centre child adds nothing to
        // it, so its share is checked only by the sum of 1.
        for (size_t c = 0; c < kRing.size(); ++c)
        {
            rx += weights[c] * kRing[c].x;
            ry += weights[c] * kRing[c].y;
        }
        EXPECT_NEAR(ix, rx, 1e-5f);
        EXPECT_NEAR(iy, ry, 1e-5f);
        EXPECT_NEAR(1.0f, Sum(weights), 1e-5f);
    }
}

// Data that does not match its children writes nothing; a neighbour index beyond the children is
// passed over.
TEST(BlendTreeWeights, IncompleteDataWritesNothing)
{
    PoisoningAllocator allocator;
    Blend2dDataConstant* data = Positions(kBlendTreeCartesianGradientBand2D, {{0, 0}, {1, 0}, {0, 1}}, allocator);
    std::vector<float> expected(3);
    std::vector<Vector2f> scratch(3);
    // Taken before the data is damaged, as the reference for the run that has to skip the bad
    // index.
    ComputeCartesianGradientBandWeights(*data, expected.data(), nullptr, scratch.data(), 0.5f, 0.25f, false);
    MotionNeighborList& list = data->m_ChildNeighborListArray[1];
    // One entry longer than the current list: the valid neighbours are copied and 7, beyond the
    // three children, goes last.
    uint32_t* damaged = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * (list.m_Count + 1), 4));
    for (uint32_t k = 0; k < list.m_Count; ++k)
        damaged[k] = list.m_NeighborArray[k];
    damaged[list.m_Count] = 7;
    list.m_NeighborArray.Set(damaged);
    ++list.m_Count;
    // The strict check rejects the list while the weights mode still runs on it, so the two must
    // not be used interchangeably.
    EXPECT_FALSE(IsGradientBandDataComplete(*data, false));
    std::vector<float> weights(3, -7.0f);
    ComputeCartesianGradientBandWeights(*data, weights.data(), nullptr, scratch.data(), 0.5f, 0.25f, false);
    // Exact equality is wanted, as skipping an index must leave the arithmetic of the valid
    // neighbours unchanged.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(expected[i], weights[i]) << i;

    weights.assign(3, -7.0f);
    // Two lists for three children must stop the function before its first write, so the fresh -7
    // fill survives.
    data->m_ChildNeighborListCount = 2;
    ComputeCartesianGradientBandWeights(*data, weights.data(), nullptr, scratch.data(), 0.5f, 0.5f, false);
    EXPECT_EQ(-7.0f, weights[0]) << "fewer lists than children";
    Blend2dDataConstant* polar = Positions(kBlendTreePolarGradientBand2D, {{0, 0}, {1, 0}}, allocator);
    // One magnitude for two children. The weights still hold -7 from the refused call above, so
    // they need no refill.
    polar->m_ChildMagnitudeCount = 1;
    ComputePolarGradientBandWeights(*polar, weights.data(), nullptr, scratch.data(), 0.5f, 0.5f, false);
    EXPECT_EQ(-7.0f, weights[0]);
    // The magnitudes are made whole again so that the next refusal can only come from the pair
    // table, which has 3 entries instead of 2 x 2 = 4.
    polar->m_ChildMagnitudeCount = 2;
    polar->m_ChildPairAvgMagInvCount = 3;
    ComputePolarGradientBandWeights(*polar, weights.data(), nullptr, scratch.data(), 0.5f, 0.5f, false);
    EXPECT_EQ(-7.0f, weights[0]) << "pair tables not n x n";
    BlendDirectDataConstant direct;
    ClearDirectWeights(direct, weights.data());
    EXPECT_EQ(-7.0f, weights[0]) << "no children to clear";
}
