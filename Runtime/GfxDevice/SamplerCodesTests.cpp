// The built-in sampler codes of compute kernels: which sampler word a texture takes, and what a
// code decodes to.
#include "Runtime/GfxDevice/SamplerCodes.h"

#include <gtest/gtest.h>

TEST(SamplerCodes, ATextureTakesTheCodeAtItsOwnBindingAndAnOutOfRangeCodeIsNone)
{
    // Code 0x54 at binding 2, code 0x1FF at binding 3, an impossible code 0x200 at binding 4.
    const uint32_t samplers[3] = {(0x54u << 16) | 2u, (0x1FFu << 16) | 3u, (0x200u << 16) | 4u};
    struct Case
    {
        uint32_t textureWord;
        int32_t count;
        uint32_t expected;
    };
    const Case cases[] = {
        {2u, 3, 0x54u},
        // The texture word's high half is not its binding.
        {(0xE4u << 16) | 2u, 3, 0x54u},
        {3u, 3, 0x1FFu},
        {4u, 3, kNoSamplerCode},
        {5u, 3, kNoSamplerCode},
        // Only the listed samplers count.
        {3u, 1, kNoSamplerCode},
        {2u, 0, kNoSamplerCode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FindComputeSamplerCode(c.textureWord, c.count, samplers)) << std::hex << c.textureWord << " of " << c.count;
    EXPECT_EQ(kNoSamplerCode, FindComputeSamplerCode(2u, 3, nullptr));
}

TEST(SamplerCodes, FilterWrapModesAndComparisonDecodeFromTheirBits)
{
    struct Case
    {
        uint32_t code;
        SamplerCodeSettings expected;
    };
    const Case cases[] = {
        {0x000u, {0, 0, 0, 0, false}},
        {0x001u, {1, 0, 0, 0, false}},
        {0x002u, {2, 0, 0, 0, false}},
        // Filter 3 reads as point.
        {0x003u, {0, 0, 0, 0, false}},
        {0x054u, {0, 1, 1, 1, false}},
        {0x0E4u, {0, 1, 2, 3, false}},
        {0x1A9u, {1, 2, 2, 2, true}},
    };
    for (const Case& c : cases)
    {
        const SamplerCodeSettings got = DecodeSamplerCode(c.code);
        EXPECT_EQ(c.expected.filterMode, got.filterMode) << std::hex << c.code;
        EXPECT_EQ(c.expected.wrapU, got.wrapU) << std::hex << c.code;
        EXPECT_EQ(c.expected.wrapV, got.wrapV) << std::hex << c.code;
        EXPECT_EQ(c.expected.wrapW, got.wrapW) << std::hex << c.code;
        EXPECT_EQ(c.expected.depthCompare, got.depthCompare) << std::hex << c.code;
    }
}
