// Gradient noise symmetry, lattice zeros, known values and out-of-range coordinates.
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the noise through properties that hold without a stored table of results: lattice zeros,
// mirroring, the period, continuity, range and finite results. Exact comparison is used where both
// sides must go through the same arithmetic, and tolerances where they differ. The last two tests
// check how the four-lane random generator seeds and lays out its state.
TEST(PerlinNoise, IsZeroAtIntegerCoordinates)
{
    // Covers negative x and values past 255, where the cell index wraps. At a lattice point both
    // fractions are 0, so the result is exactly zero.
    for (int x = -3; x <= 300; x += 7)
        for (int y = 0; y <= 20; y += 3)
            EXPECT_EQ(PerlinNoise(static_cast<float>(x), static_cast<float>(y)), 0.0f) << x << " " << y;
}

TEST(PerlinNoise, IsMirroredAtBothAxes)
{
    const float points[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.9f, 0.01f}, {255.5f, 256.5f}};
    for (const auto& p : points)
    {
        const float value = PerlinNoise(p[0], p[1]);
        EXPECT_EQ(PerlinNoise(-p[0], p[1]), value);
        EXPECT_EQ(PerlinNoise(p[0], -p[1]), value);
        EXPECT_EQ(PerlinNoise(-p[0], -p[1]), value);
    }
}

TEST(PerlinNoise, RepeatsEvery256Units)
{
    // The fractions are sums of powers of two, so adding 256 or 512 loses no bits and exact
    // equality can be asked for. A value such as 0.1 would round differently after the shift.
    const float points[][2] = {{0.25f, 0.75f}, {3.5f, 7.125f}, {100.0625f, 9.5f}};
    for (const auto& p : points)
    {
        EXPECT_EQ(PerlinNoise(p[0] + 256.0f, p[1]), PerlinNoise(p[0], p[1]));
        EXPECT_EQ(PerlinNoise(p[0], p[1] + 512.0f), PerlinNoise(p[0], p[1]));
    }
}

TEST(PerlinNoise, IsContinuousAcrossCellBorders)
{
    // Wrong corner hashes or gradients show as jumps where two cells meet.
    for (int cell = 1; cell < 260; cell += 13)
    {
        const float border = static_cast<float>(cell);
        for (float y = 0.05f; y < 3.0f; y += 0.37f)
        {
            // The samples lie 0.002 apart, so the tolerance allows a slope of about 5. Swapping
            // the arguments checks borders in the other direction.
            EXPECT_NEAR(PerlinNoise(border - 1e-3f, y), PerlinNoise(border + 1e-3f, y), 1e-2f) << cell << " " << y;
            EXPECT_NEAR(PerlinNoise(y, border - 1e-3f), PerlinNoise(y, border + 1e-3f), 1e-2f) << cell << " " << y;
        }
    }
}

TEST(PerlinNoise, StaysWithinTheGradientNoiseRange)
{
    float smallest = 0.0f, largest = 0.0f;
    for (float x = 0.0f; x < 40.0f; x += 0.173f)
        for (float y = 0.0f; y < 10.0f; y += 0.219f)
        {
            const float value = PerlinNoise(x, y);
            smallest = value < smallest ? value : smallest;
            largest = value > largest ? value : largest;
        }
    EXPECT_GE(smallest, -1.01f);
    EXPECT_LE(largest, 1.01f);
    // It is not a constant: both signs occur.
    EXPECT_LT(smallest, -0.2f);
    // Without these two checks a function returning 0 everywhere would pass the range test.
    EXPECT_GT(largest, 0.2f);
}

TEST(PerlinNoise, StaysDefinedBeyondTheIntegerRange)
{
    // Truncation gives the integer-indefinite value: cell 0 with a fraction not below 1.
    const float values[] = {3.0e9f, 1.0e20f};
    // Both values exceed 2147483647, the largest 32-bit integer. Each is tried on both axes, and
    // only finiteness is asked for, not the usual range.
    for (float x : values)
    {
        EXPECT_TRUE(std::isfinite(PerlinNoise(x, 0.5f))) << x;
        EXPECT_TRUE(std::isfinite(PerlinNoise(0.5f, x))) << x;
    }
}

TEST(RandomSimd4, LanesAreSeededAs367Apart)
{
    RandomSimd4 simd;
    const uint32_t seed = 12345;
    simd.InitState(&seed);
    for (uint32_t k = 0; k < 4; ++k)
    {
        RandomState expected;
        // The lanes get seeds 12345, 12712, 13079 and 13446, each compared with a scalar generator
        // seeded the same way.
        expected.InitState(seed + 367u * k);
        RandomState lane = simd.GetLane(static_cast<int>(k));
        EXPECT_EQ(lane.x, expected.x);
        EXPECT_EQ(lane.y, expected.y);
        EXPECT_EQ(lane.z, expected.z);
        EXPECT_EQ(lane.w, expected.w);
        // Word j of lane k sits at 4j + k.
        EXPECT_EQ(simd.state[4 * 3 + k], expected.w);
    }
}

TEST(RandomSimd4, SeedZeroLaneZeroHasTheDocumentedState)
{
    RandomSimd4 simd;
    const uint32_t seed = 0;
    simd.InitState(&seed);
    // Lane 0 holds its four words at 0, 4, 8 and 12. Each expected word is the previous one times
    // 1812433253 plus 1, modulo 2^32.
    EXPECT_EQ(simd.state[0], 0u);
    EXPECT_EQ(simd.state[4], 1u);
    EXPECT_EQ(simd.state[8], 1812433254u);
    EXPECT_EQ(simd.state[12], 1900727103u);
}
