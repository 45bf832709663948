// Gradient key quantisation, sorting, validation, evaluation and baking.
#include "Runtime/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // The alpha of 1 has no effect on the gradient, since SetColorKeys ignores it.
    GradientColorKey ColorKey(float r, float g, float b, float time) { return GradientColorKey{ColorRGBAf(r, g, b, 1.0f), time}; }
    const ColorRGBAf kRed(1, 0, 0, 1);
    const ColorRGBAf kBlue(0, 0, 1, 1);

    // Comparing bit patterns shows whether a float slot still holds the exact fill bytes; memcpy
    // reads them without breaking aliasing rules.
    uint32_t Bits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
}

TEST(Gradient, NewGradientIsTwoWhiteKeys)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Mode, 0);
    EXPECT_EQ(g.m_Keys[0], ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(g.m_Keys[1], ColorRGBAf(1, 1, 1, 1));
    // Slots past the active count are zeroed too, not left indeterminate.
    EXPECT_EQ(g.m_Keys[2], ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.m_ColorTimes[2], 0);
}

TEST(Gradient, QuantizeTimeRoundsAndClamps)
{
    const float nan = std::nanf("");
    struct Case { float time; uint16_t expected; };
    // The last two cases sit either side of half a unit, about 7.62951e-6: one scales to just
    // under 0.5 and truncates to 0, the other to just over and gives 1.
    const Case cases[] = {{0.2f, 13107}, {0.5f, 32768}, {0.7f, 45875}, {-1.0f, 0}, {2.0f, 65535}, {1.0f, 65535}, {0.0f, 0}, {nan, 0}, {7.6295e-6f, 0}, {7.63e-6f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Gradient::QuantizeTime(c.time), c.expected) << c.time;
}

TEST(Gradient, SetColorKeysSortsByQuantisedTime)
{
    Gradient g;
    // Each red value equals its key's time, so a swap that moved times without colours would show.
    const GradientColorKey keys[] = {ColorKey(0.7f, 0, 0, 0.7f), ColorKey(0.2f, 0, 0, 0.2f), ColorKey(0.5f, 0, 0, 0.5f)};
    g.SetColorKeys(keys, 3);
    ASSERT_EQ(g.m_NumColorKeys, 3);
    EXPECT_EQ(g.m_ColorTimes[0], 13107);
    EXPECT_EQ(g.m_ColorTimes[1], 32768);
    EXPECT_EQ(g.m_ColorTimes[2], 45875);
    EXPECT_EQ(g.m_Keys[0].r, 0.2f);
    EXPECT_EQ(g.m_Keys[1].r, 0.5f);
    EXPECT_EQ(g.m_Keys[2].r, 0.7f);
    // Alpha is stored independently of colour.
    EXPECT_EQ(g.m_Keys[0].a, 1.0f);
}

TEST(Gradient, EqualTimesKeepTheirOrder)
{
    Gradient g;
    // Red holds the expected final position. Keys 1 and 2 share time 0.5 and must not trade places
    // while 0.9 moves up and 0.1 moves down past them.
    const GradientColorKey keys[] = {ColorKey(3, 0, 0, 0.9f), ColorKey(1, 0, 0, 0.5f), ColorKey(2, 0, 0, 0.5f), ColorKey(0, 0, 0, 0.1f)};
    g.SetColorKeys(keys, 4);
    const float expected[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.m_Keys[i].r, expected[i]) << i;
}

TEST(Gradient, SingleKeyBecomesConstantOverWholeRange)
{
    Gradient g;
    // The time 0.3 is expected to vanish: the lone key is copied to slot 1 and the pair is pinned
    // to 0 and 65535.
    const GradientColorKey key = ColorKey(1, 0, 0, 0.3f);
    g.SetColorKeys(&key, 1);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[0].r, 1.0f);
    EXPECT_EQ(g.m_Keys[1].r, 1.0f);
    EXPECT_EQ(g.m_Keys[1].g, 0.0f);

    // The alpha path follows the same rule, with 0.8 discarded.
    const GradientAlphaKey alpha = {0.25f, 0.8f};
    g.SetAlphaKeys(&alpha, 1);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1].a, 0.25f);
    EXPECT_EQ(g.m_AlphaTimes[0], 0);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
}

TEST(Gradient, ZeroKeysKeepTheOldFirstColour)
{
    Gradient g;
    const GradientColorKey keys[] = {ColorKey(0.1f, 0.2f, 0.3f, 0.4f), ColorKey(0.5f, 0.5f, 0.5f, 0.9f)};
    g.SetColorKeys(keys, 2);
    // A null pointer is fine here because a count of zero skips the copy loop. Key 0 keeps 0.1 red
    // from the earlier call and is copied over key 1.
    g.SetColorKeys(nullptr, 0);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_Keys[1].r, 0.1f);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
}

TEST(Gradient, OnlyTheFirstEightKeysAreUsed)
{
    Gradient g;
    GradientColorKey keys[9];
    // Times fall from 1 for key 0 to 0 for key 8, so sorting before truncating would have kept key
    // 8 and lost key 0.
    for (int i = 0; i < 9; ++i)
        keys[i] = ColorKey(static_cast<float>(i), 0, 0, (8 - i) / 8.0f);
    g.SetColorKeys(keys, 9);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    // Key 8 (time 0) was dropped; the rest are sorted.
    EXPECT_EQ(g.m_Keys[0].r, 7.0f);
    EXPECT_EQ(g.m_ColorTimes[0], Gradient::QuantizeTime(1.0f / 8.0f));
    EXPECT_EQ(g.m_Keys[7].r, 0.0f);
}

TEST(Gradient, ConstantColourEvaluatesToWhite)
{
    Gradient g;
    g.SetConstantColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(g.m_NumColorKeys, 1);
    EXPECT_EQ(g.m_NumAlphaKeys, 1);
    // One key of each kind is below the minimum Evaluate uses, so the result is its white default,
    // not the constant colour.
    EXPECT_EQ(g.Evaluate(0.5f), ColorRGBAf(1, 1, 1, 1));
    // Validation copies key 0 into key 1 over the whole range, after which blending two equal keys
    // returns the constant.
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
    EXPECT_EQ(g.Evaluate(0.5f), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
}

TEST(Gradient, BlendAndFixedEvaluation)
{
    Gradient blend;
    const GradientColorKey blackToWhite[] = {ColorKey(0, 0, 0, 0), ColorKey(1, 1, 1, 1)};
    blend.SetColorKeys(blackToWhite, 2);
    ColorRGBAf mid = blend.Evaluate(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-5f);
    EXPECT_EQ(mid.a, 1.0f);
    // Times outside 0..1 clamp to the first and last key.
    EXPECT_EQ(blend.Evaluate(-3.0f).r, 0.0f);
    EXPECT_EQ(blend.Evaluate(7.0f).r, 1.0f);

    Gradient fixed;
    // SetColorKeys does not read the mode, so setting it before the keys makes no difference.
    fixed.m_Mode = kGradientModeFixed;
    const GradientColorKey redBlue[] = {GradientColorKey{kRed, 0.5f}, GradientColorKey{kBlue, 1.0f}};
    fixed.SetColorKeys(redBlue, 2);
    struct Case { float time; ColorRGBAf expected; };
    // Red holds through 0.5 itself: 0.5 scales to 32767.5, still below the key's quantised 32768.
    // At 0.6 the search has passed it and lands on blue.
    const Case cases[] = {{0.25f, kRed}, {0.5f, kRed}, {0.6f, kBlue}, {1.0f, kBlue}};
    for (const Case& c : cases)
        EXPECT_EQ(fixed.Evaluate(c.time), c.expected) << c.time;
}

TEST(Gradient, BlendUsesTheQuantisedTimes)
{
    Gradient g;
    const GradientColorKey keys[] = {ColorKey(0, 0, 0, 0.25f), ColorKey(1, 0, 0, 0.75f)};
    g.SetColorKeys(keys, 2);
    const float T = 0.5f * 65535.0f;
    // 0.25 scales to 16383.75 and rounds to 16384; 0.75 scales to 49151.25 and rounds to 49151. T
    // stays unrounded at 32767.5, and the expected value repeats the code's float operations so
    // that exact equality can hold.
    const float t0 = 16384.0f, t1 = 49151.0f;
    EXPECT_EQ(g.Evaluate(0.5f).r, 0.0f + (T - t0) / (t1 - t0) * 1.0f);
    // 0.1 lies before the first key, so it clamps to that key's black.
    EXPECT_EQ(g.Evaluate(0.1f).r, 0.0f);
}

TEST(Gradient, BakingTheDefaultGradient)
{
    Gradient g;
    BakedGradient baked;
    // A recognisable fill makes the slots that baking leaves alone visible afterwards.
    std::memset(&baked, 0xAB, sizeof(baked));
    BakeGradient(g, &baked);
    // Colour and alpha both have times 0 and 1, which reduce to two samples; the appended end
    // sample makes three, and the fourth entry is filler.
    EXPECT_EQ(baked.count, 3);
    const float times[] = {0.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(baked.times[i], times[i]) << i;
        EXPECT_EQ(baked.colors[i], 0xFFFFFFFFu) << i;
    }
    EXPECT_EQ(baked.invIntervals[1], 1.0f);
    // Samples 1 and 2 both lie at 1.0, so the interval is zero and its reciprocal infinite.
    EXPECT_EQ(baked.invIntervals[2], __builtin_inff());
    // Slot 32 and the slots after the filler are not written.
    EXPECT_EQ(Bits(baked.invIntervals[0]), 0xABABABABu);
    EXPECT_EQ(Bits(baked.times[4]), 0xABABABABu);
    // Index 5 opens the second group of four, which is skipped because 5 is not below the count of
    // 3.
    EXPECT_EQ(Bits(baked.invIntervals[5]), 0xABABABABu);
    EXPECT_EQ(baked.unused[0], 0xABABABABu);
}

TEST(Gradient, BakingSixteenDistinctTimesKeepsTheCountSlot)
{
    Gradient g;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = ColorKey(i / 7.0f, 0, 0, i / 15.0f);
        // Colour keys take 0/15 to 7/15 and alpha keys follow from 8/15, shifted by 0.01; the last
        // one exceeds 1 and clamps to 65535. That gives sixteen distinct times, the case where the
        // end sample must replace an entry instead of being appended.
        alphas[i] = GradientAlphaKey{1.0f, (8 + i) / 15.0f + 0.01f};
    }
    g.SetKeys(colors, 8, alphas, 8);
    BakedGradient baked;
    BakeGradient(g, &baked);
    EXPECT_EQ(baked.count, 16);
    EXPECT_EQ(baked.times[15], 1.0f);
    for (int i = 1; i < 16; ++i)
    {
        // Strictly rising times also mean that each reciprocal checked below is finite.
        EXPECT_LT(baked.times[i - 1], baked.times[i]) << i;
        EXPECT_EQ(baked.invIntervals[i], 1.0f / (baked.times[i] - baked.times[i - 1])) << i;
    }
}

TEST(Gradient, BakedColoursPackBytesAndSortedTimes)
{
    Gradient g;
    // Keys are given out of time order: green belongs at 0, blue at 0.5 and red at 1, while alpha
    // ramps from 0 to 1.
    const GradientColorKey keys[] = {ColorKey(1, 0, 0, 1.0f), ColorKey(0, 1, 0, 0.0f), ColorKey(0, 0, 1, 0.5f)};
    const GradientAlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(keys, 3, alphas, 2);
    BakedGradient baked;
    BakeGradient(g, &baked);
    // Three distinct times remain after merging with the alpha times, plus the end sample.
    ASSERT_EQ(baked.count, 4);
    const float times[] = {0.0f, 32768 * 1.52590219e-5f, 1.0f, 1.0f};
    // Red is the lowest byte and alpha the highest. Halfway, alpha is about 32768 / 65535, which
    // scales to 127.502 and rounds to 128, or 0x80, over full blue.
    const uint32_t colors[] = {0x0000FF00u, 0x80FF0000u, 0xFF0000FFu, 0xFF0000FFu};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(baked.times[i], times[i]) << i;
        EXPECT_EQ(baked.colors[i], colors[i]) << i;
    }
}

TEST(Gradient, BakingFixedModePlacesSamplesOneUnitBeforeKeys)
{
    Gradient g;
    g.m_Mode = kGradientModeFixed;
    const GradientColorKey keys[] = {GradientColorKey{kRed, 0.5f}, GradientColorKey{kBlue, 1.0f}};
    g.SetColorKeys(keys, 2);
    BakedGradient baked;
    BakeGradient(g, &baked);
    // Repeats the value of kInverseTimeScale, which is local to the source file and cannot be
    // named here.
    const float unit = 1.52590219e-5f;
    // Colour times 0.5 and 1, alpha times 0 and 1: 0.5, 1 and 0 remain, each one unit earlier.
    ASSERT_EQ(baked.count, 4);
    // The time goes slightly negative; Evaluate clamps it to 0.
    EXPECT_EQ(baked.times[0], 0.0f - unit);
    EXPECT_EQ(baked.times[1], 32768 * unit - unit);
    EXPECT_EQ(baked.times[2], 65535 * unit - unit);
    // The end sample is appended after the shift, so it stays at exactly 1.0.
    EXPECT_EQ(baked.times[3], 1.0f);
    // Unit 32767 is still at or before red's key at 32768; alpha is full from the default alpha
    // keys.
    EXPECT_EQ(baked.colors[1], 0xFF0000FFu); // red just before its key
    EXPECT_EQ(baked.colors[2], 0xFFFF0000u); // blue
}
