/*
 * Checks the pixel conversion against a table of expected bytes, then the image function's row
 * stepping and its early exits. The image tests fill memory with a known byte and look for it
 * afterwards, which shows what was left untouched.
 */
#include "Runtime/Images/NormalMapUnpacking.h"

#include "Runtime/Images/ImageBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
struct NormalCase
{
    std::array<uint8_t, 4> in;
    std::array<uint8_t, 4> out;
};

TEST(NormalMapUnpacking, PixelTable)
{
    // The first row has x = y = 0.0039, so z * 255 is 254.996 and is cut to 254. In the second, x
    // = -0.498 and y = 0.506 give 179.6, cut to 179. The red and blue inputs have no effect on the
    // result.
    const NormalCase cases[] = {
        {{9, 128, 9, 128}, {128, 128, 254, 255}},
        {{0, 192, 0, 64}, {64, 192, 179, 255}},
        // Outside the unit disc (or on its rim): blue saturates instead of wrapping.
        {{1, 128, 1, 255}, {255, 128, 255, 255}},
        {{1, 128, 1, 0}, {0, 128, 255, 255}},
        {{1, 255, 1, 255}, {255, 255, 255, 255}},
    };
    for (const NormalCase& c : cases)
    {
        std::array<uint8_t, 4> pixel = c.in;
        UnpackNormalMapPixels(pixel.data(), 1);
        EXPECT_EQ(pixel, c.out) << int(c.in[1]) << "," << int(c.in[3]);
    }
}

TEST(NormalMapUnpacking, ImageRowsStayInsideTheirMemory)
{
    // Two rows of 2 pixels with 4 bytes of padding each, then a guard row.
    std::vector<uint8_t> memory(3 * 12, 0xEE);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2; ++x)
        {
            // Red and blue keep the 0xEE fill, since the conversion does not read them.
            uint8_t* p = memory.data() + row * 12 + x * 4;
            p[1] = 128;
            p[3] = 128;
        }
    ImageBuffer image{};
    image.InitWithData(2, 2, 12, TextureFormat::kRGBA32, memory.data());
    EXPECT_TRUE(UnpackNormalMapImage(image));
    for (int row = 0; row < 2; ++row)
    {
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(memory[row * 12 + x * 4 + 2], 254);
        for (int pad = 8; pad < 12; ++pad)
            EXPECT_EQ(memory[row * 12 + pad], 0xEE);
    }
    // Bytes 24 to 35 are the guard row, which a step past the second row would change.
    for (int i = 24; i < 36; ++i)
        EXPECT_EQ(memory[i], 0xEE);
}

TEST(NormalMapUnpacking, EmptyAndForeignImagesAreLeftAlone)
{
    std::vector<uint8_t> memory(16, 0x11);
    ImageBuffer empty{};
    empty.InitWithData(0, 4, 0, TextureFormat::kRGBA32, memory.data());
    // An image without pixels in the right format counts as success, unlike the refusals below.
    EXPECT_TRUE(UnpackNormalMapImage(empty));
    ImageBuffer argb{};
    argb.InitWithData(2, 2, 8, TextureFormat::kARGB32, memory.data());
    EXPECT_FALSE(UnpackNormalMapImage(argb));
    // A row length shorter than its pixels would run past the memory.
    ImageBuffer shortRows{};
    // Two pixels need 8 bytes, so a row length of 4 must be refused before anything is written.
    shortRows.InitWithData(2, 2, 4, TextureFormat::kRGBA32, memory.data());
    EXPECT_FALSE(UnpackNormalMapImage(shortRows));
    // All three images share this memory, so one check at the end covers them.
    for (uint8_t b : memory)
        EXPECT_EQ(b, 0x11);
}
} // namespace
