// Upload image chains: level views, the mip match, and the blit from plain, block-compressed and
// crunched chains with edge extension in copy mode.
#include "Runtime/Images/UploadImageDesc.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Packs four bytes with red lowest, whatever the host's byte order; it fits formats of 4 bytes per
// pixel only.
uint32_t PixelAt(const ImageBuffer& image, int32_t x, int32_t y)
{
    const uint8_t* p = image.GetRowPtr(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}

TEST(UploadImageDesc, ViewsAddressEachImageAndLevel)
{
    // Two images of 88 bytes: 64 + 16 + 4 for levels 0 to 2, then 4 bytes that level 3 falls on.
    std::vector<uint8_t> bytes(2 * 88);
    UploadImageDesc desc{bytes.data(), 88, 4, 4, 2, int32_t(TextureFormat::kRGBA32), 3};
    // 4 >> 3 is 0, so both sides are raised to 1; the offset is the 84 bytes before it.
    const ImageBuffer level3 = desc.GetImageView(0, 3);
    EXPECT_EQ(1, level3.m_Width);
    EXPECT_EQ(1, level3.m_Height);
    EXPECT_EQ(bytes.data() + 84, level3.m_Data);
    const ImageBuffer second = desc.GetImageView(1, 1);
    EXPECT_EQ(2, second.m_Width);
    EXPECT_EQ(8, second.m_RowBytes);
    EXPECT_EQ(bytes.data() + 88 + 64, second.m_Data);
    desc.Clear();
    EXPECT_EQ(nullptr, desc.data);
    EXPECT_EQ(0, desc.mipCount);
    // Clear leaves the format as it was.
    EXPECT_EQ(int32_t(TextureFormat::kRGBA32), desc.format);
}

TEST(UploadImageDesc, MipMatchComparesPowerOfTwoExponents)
{
    struct Case
    {
        int32_t sw, sh, dw, dh, expected;
    };
    // Sizes round up to powers of two: 17 to 16 is 5 - 4 = 1, and 100 to 13 is 7 - 4 = 3. In the
    // last case only the height differs, 6 - 4 = 2, so the larger difference must win.
    const Case cases[] = {
        {16, 16, 4, 4, 2}, {16, 16, 16, 16, 0}, {4, 4, 16, 16, 0}, {100, 20, 13, 20, 3}, {17, 8, 16, 8, 1}, {8, 64, 8, 16, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MatchMipLevelToSize(c.sw, c.sh, c.dw, c.dh)) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
}

TEST(UploadImageDesc, CopyModeExtendsTheEdgesAndMatchPicksTheLevel)
{
    // 2 x 2 RGBA32 pixels 1, 2 / 3, 4 (red byte), into a 4 x 4 destination.
    std::vector<uint8_t> small = {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255};
    UploadImageDesc desc{small.data(), 16, 2, 2, 1, int32_t(TextureFormat::kRGBA32), 1};
    std::vector<uint8_t> target(64, 0);
    ImageBuffer destination;
    destination.InitWithData(4, 4, 16, TextureFormat::kRGBA32, target.data());
    ASSERT_TRUE(desc.BlitToImage(destination, 0, false, 0));
    // Red bytes only. The copy fills the top left 2 x 2; column 1 then repeats to the right and
    // row 1 downwards, so the far corner holds 4.
    const uint32_t expected[4][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x] | 0xFF000000u, PixelAt(destination, x, y)) << x << "," << y;

    // A 16 x 16 chain of three levels, each level a flat red of 10, 20, 30: a 4 x 4 destination
    // with the match takes level 2.
    const int32_t chain = (256 + 64 + 16) * 4;
    // Every byte starts at 255 and only red is overwritten, hence the 0xFFFFFF00 in the expected
    // pixels.
    std::vector<uint8_t> levels(size_t(chain), 255);
    for (int i = 0; i < 256; ++i)
        levels[size_t(i) * 4] = 10;
    // Level 1 starts after the 256 pixels of level 0, and level 2 after 256 + 64 = 320.
    for (int i = 0; i < 64; ++i)
        levels[size_t(256 + i) * 4] = 20;
    for (int i = 0; i < 16; ++i)
        levels[size_t(320 + i) * 4] = 30;
    UploadImageDesc mipped{levels.data(), uint32_t(chain), 16, 16, 1, int32_t(TextureFormat::kRGBA32), 3};
    // The exponents differ by 4 - 2 = 2, which is within the three levels. Each level is one flat
    // colour, so scaling cannot blur which one was read.
    ASSERT_TRUE(mipped.BlitToImage(destination, 2, true, 0));
    EXPECT_EQ(30u | 0xFFFFFF00u, PixelAt(destination, 2, 1));
    // Without the match, level 0 is read whatever the destination size.
    ASSERT_TRUE(mipped.BlitToImage(destination, 2, false, 0));
    EXPECT_EQ(10u | 0xFFFFFF00u, PixelAt(destination, 2, 1));
}

TEST(UploadImageDesc, BlockLevelsDecodeIntoWholeBlocksAndCrunchFailuresReport)
{
    // 5 x 5 DXT1: 2 x 2 blocks of pure red (c0 = 0xF800 > c1 = 0, every index 0).
    std::vector<uint8_t> blocks;
    // The first two bytes are 0xF800 stored low byte first, then c1 and four bytes of indices.
    for (int b = 0; b < 4; ++b)
        blocks.insert(blocks.end(), {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0});
    UploadImageDesc desc{blocks.data(), 32, 5, 5, 1, int32_t(TextureFormat::kDXT1), 1};
    // The target has room for exactly 5 x 5 pixels, while the blocks decode to 8 x 8; the padding
    // has to be clipped before the copy.
    std::vector<uint8_t> target(5 * 5 * 4, 0);
    ImageBuffer destination;
    destination.InitWithData(5, 5, 20, TextureFormat::kRGBA32, target.data());
    ASSERT_TRUE(desc.BlitToImage(destination, 0, false, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(0xFF0000FFu, PixelAt(destination, x, y)) << x << "," << y;

    std::vector<uint8_t> junk(64, 0x5A);
    // Format 28 takes the crunched path, as the expected error shows, and the junk bytes cannot be
    // unpacked.
    UploadImageDesc crunched{junk.data(), 64, 8, 8, 1, 28, 1};
    LogTestCapture capture;
    EXPECT_FALSE(crunched.BlitToImage(destination, 0, false, 0));
    const std::vector<std::string> texts = capture.ListenedTexts();
    // Must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Decrunching failed.", texts.back());
}
