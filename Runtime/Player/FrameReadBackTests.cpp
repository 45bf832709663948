#include "Runtime/Player/FrameReadBack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The device reads rows bottom up with alpha; the picture holds them top down without it.
TEST(FrameReadBack, ThePictureHoldsTheRowsTopDownWithoutAlpha)
{
    // Two rows of three pixels: the bottom row first.
    const uint8_t rgba[] = {
        1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
        10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0,
    };
    const dynamic_array<uint8_t> bytes = EncodeFramePPM(rgba, 3, 2);
    const std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(header.size() + 18, bytes.size());
    EXPECT_EQ(header, std::string(bytes.begin(), bytes.begin() + header.size()));
    const std::vector<uint8_t> pixels(bytes.begin() + header.size(), bytes.end());
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}), pixels);
}
