// The xorshift generator and the start-up seeding of the global one.
#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <ctime>

// Checks RandomState against values worked out from the seeding and xorshift formulas, and the
// global generator against the clock. The global tests work on one process-wide state, which every
// draw changes.
TEST(Random, SeedingRule)
{
    RandomState state;
    state.InitState(0);
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
    state.InitState(12345);
    EXPECT_EQ(state.y, 12345u * 1812433253u + 1u);
    EXPECT_EQ(state.w, 12345u * 1790253981u + 1900727103u);
}

TEST(Random, GlobalGeneratorIsSeededFromCalendarTimeAtStartUp)
{
    // x still equals the seed only while nothing has drawn from the global generator, because Get
    // moves y into x.
    RandomState* global = GetGlobalRandom();
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Seeded at start-up of this process, at most a few minutes ago.
    EXPECT_LE(global->x, now);
    EXPECT_GE(global->x, now - 600u);
    RandomState expected;
    expected.InitState(global->x);
    EXPECT_EQ(global->w, expected.w);
}

TEST(Random, StartsInTheSameSecondDrawTheSameSequence)
{
    // Reseeding below overwrites the shared state, so it is put back at the end for whatever runs
    // next.
    RandomState saved = *GetGlobalRandom();
    SeedGlobalRandomFromTime(1700000000u);
    RandomState first = *GetGlobalRandom();
    uint32_t drawn = GetGlobalRandom()->Get();
    SeedGlobalRandomFromTime(1700000000u);
    EXPECT_EQ(GetGlobalRandom()->x, first.x);
    EXPECT_EQ(GetGlobalRandom()->w, first.w);
    EXPECT_EQ(GetGlobalRandom()->Get(), drawn);
    SeedGlobalRandomFromTime(1700000001u);
    EXPECT_NE(GetGlobalRandom()->Get(), drawn);
    *GetGlobalRandom() = saved;
}

TEST(Random, StepAndFloatDraw)
{
    RandomState state = {1, 2, 3, 4};
    uint32_t t = 1u ^ (1u << 11);
    // t is 2049, t >> 8 is 8 and 4 >> 19 is 0, so the result is 4 ^ 2049 ^ 8 = 2061.
    uint32_t expected = 4u ^ (4u >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(state.Get(), expected);
    EXPECT_EQ(state.x, 2u);

    RandomState allOnes = {0, 0, 0, 0x7FFFFF};
    // t = 0, so the new w is w ^ (w >> 19).
    uint32_t w = 0x7FFFFFu ^ (0x7FFFFFu >> 19);
    // The shift gives 15, so w is 0x7FFFF0, just short of the mask's maximum.
    EXPECT_EQ(allOnes.GetFloat(), static_cast<float>(w & 0x7FFFFF) * 1.19209304e-7f);
    EXPECT_EQ(static_cast<float>(0x7FFFFF) * 1.19209304e-7f, 1.0f);
}
