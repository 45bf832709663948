// Mip chains of 2D and volume images: level placement, bilinear reductions, slice-pair averages in
// each element class, and the refusals.
#include "Runtime/Images/MipMaps.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(MipMaps, TwoDimensionalLevelsFollowEachOther)
{
    // 4x4 RGBA32: level 1 (2x2) at byte 64, level 2 (1x1) at byte 80; nothing after it.
    std::vector<uint8_t> chain(64 + 16 + 4 + 8, 0xCD);
    for (int i = 0; i < 64; ++i)
        chain[size_t(i)] = uint8_t(i * 4);
    LogTestCapture capture;
    CreateMipMaps(chain.data(), 4, 4, 1, TextureFormat::kRGBA32);
    EXPECT_TRUE(capture.listened.empty());
    // Level 1 pixel (0, 0): centre of source pixels 0, 1, 4 and 5 (bytes 0, 16, 64 and 80 of red).
    EXPECT_EQ((0 + 16 + 64 + 80) / 4, chain[64]);
    EXPECT_NE(0xCD, chain[80]);
    for (size_t i = 84; i < chain.size(); ++i)
        EXPECT_EQ(0xCD, chain[i]) << i;

    // 4x1: levels 2x1 and 1x1.
    std::vector<uint8_t> row = {0, 100, 200, 250, 0xCD, 0xCD, 0xCD, 0xCD};
    CreateMipMaps(row.data(), 4, 1, 1, TextureFormat::kAlpha8);
    EXPECT_EQ(50, row[4]);
    EXPECT_EQ(225, row[5]);
    EXPECT_EQ((50 * 128 + 225 * 128) >> 8, row[6]);
    EXPECT_EQ(0xCD, row[7]);
}

TEST(MipMaps, NothingToDoOrRefused)
{
    uint8_t one[4] = {1, 2, 3, 4};
    LogTestCapture capture;
    CreateMipMaps(one, 1, 1, 1, TextureFormat::kRGBA32);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(1, one[0]);

    std::vector<uint8_t> chain(64, 0xCD);
    CreateMipMaps(chain.data(), 0, 16, 1, TextureFormat::kRGBA32);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(0u, std::string(capture.listened[0].text.c_str()).find("Invalid width (0) or height (16) used for creating mipmaps."));
    EXPECT_EQ(0x200u, capture.listened[0].mode);
    EXPECT_EQ(std::vector<uint8_t>(64, 0xCD), chain);

    // A DXT1 chain is not an image format: left unchanged, 2D and volume alike.
    std::vector<uint8_t> blocks(128, 0x5A);
    CreateMipMaps(blocks.data(), 8, 8, 1, TextureFormat::kDXT1);
    CreateMipMaps(blocks.data(), 4, 4, 4, TextureFormat::kDXT1);
    EXPECT_EQ(std::vector<uint8_t>(128, 0x5A), blocks);
}

TEST(MipMaps, VolumeSlicePairsAreAveraged)
{
    // 4x4x4 RGBA32 with uniform slices 0, 255, 10, 20: level 1 (2x2x2 at 256) holds 127 and 15,
    // level 2 (1x1x1 at 288) their average 71.
    std::vector<uint8_t> chain(256 + 32 + 4 + 4, 0xCD);
    const uint8_t sliceValues[4] = {0, 255, 10, 20};
    for (int s = 0; s < 4; ++s)
        std::memset(chain.data() + s * 64, sliceValues[s], 64);
    CreateMipMaps(chain.data(), 4, 4, 4, TextureFormat::kRGBA32);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(127, chain[256 + size_t(i)]) << i;
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(15, chain[256 + size_t(i)]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((127 + 15) / 2, chain[288 + size_t(i)]);
    EXPECT_EQ(0xCD, chain[292]);

    // 4x4x3: level 1 has depth 1, from slices 0 and 1 only.
    std::vector<uint8_t> odd(192 + 16 + 4, 0xCD);
    std::memset(odd.data(), 100, 64);
    std::memset(odd.data() + 64, 50, 64);
    std::memset(odd.data() + 128, 255, 64);
    CreateMipMaps(odd.data(), 4, 4, 3, TextureFormat::kRGBA32);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(75, odd[192 + size_t(i)]) << i;
}

TEST(MipMaps, VolumeAveragesOfHalvesAndFloats)
{
    // RHalf 2x2x2 slices of 1.0 and 2.0 give 1.5.
    std::vector<uint16_t> halves(8 + 1, 0);
    for (int i = 0; i < 4; ++i)
    {
        halves[size_t(i)] = FloatToHalf(1.0f);
        halves[size_t(4 + i)] = FloatToHalf(2.0f);
    }
    CreateMipMaps(reinterpret_cast<uint8_t*>(halves.data()), 2, 2, 2, TextureFormat::kRHalf);
    EXPECT_EQ(FloatToHalf(1.5f), halves[8]);

    std::vector<float> floats(8 + 1, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        floats[size_t(i)] = 0.25f;
        floats[size_t(4 + i)] = 1.0f;
    }
    CreateMipMaps(reinterpret_cast<uint8_t*>(floats.data()), 2, 2, 2, TextureFormat::kRFloat);
    EXPECT_EQ(0.625f, floats[8]);
}
}
