// DXT compression: exact blocks of uniform colours, which texels the edge blocks of 5, 6 and 7
// texel sizes are built from, the output layout, and a round trip through the software decoder.
#include "Runtime/Images/DXTCompression.h"

#include "Runtime/Images/ImageDecompression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    std::vector<uint8_t> Uniform(int32_t width, int32_t height, const uint8_t rgba[4])
    {
        std::vector<uint8_t> image(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < image.size(); i += 4)
            std::memcpy(&image[i], rgba, 4);
        return image;
    }

    // Every texel different: red is the column, green the row.
    std::vector<uint8_t> Coordinates(int32_t width, int32_t height)
    {
        std::vector<uint8_t> image(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* texel = &image[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // The factors keep every channel inside a byte for images up to 8 x 8. At x = y =
                // 7 red and green are 252, blue is 238 and alpha is 45, so no value wraps round to
                // that of another column or row.
                texel[0] = uint8_t(x * 36);
                texel[1] = uint8_t(y * 36);
                texel[2] = uint8_t((x + y) * 17);
                texel[3] = uint8_t(255 - x * 20 - y * 10);
            }
        return image;
    }

    // Peak signal to noise ratio in decibels over all bytes of a, which must not be empty; b must
    // be at least as long. Alpha, every fourth byte, can be left out of both the sum and the
    // count.
    double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool withAlpha)
    {
        double sum = 0.0;
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (!withAlpha && i % 4 == 3)
                continue;
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
            ++count;
        }
        const double mse = sum / double(count);
        // Equal images have no error to divide by, so they score a fixed 99.
        return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }
}

TEST(DXTCompression, UniformBlocksEncodeThroughTheSingleColourPath)
{
    struct Row
    {
        uint8_t rgba[4];
        // The expected DXT5 block. Its last 8 bytes are the colour half, which also serves as the
        // expected DXT1 block.
        std::vector<uint8_t> dxt5;
    };
    const std::vector<Row> rows = {
        {{0, 0, 0, 255}, {0xff, 0xff, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0x00, 0x00, 0x00, 0xaa, 0xaa, 0xaa, 0xaa}},
        {{255, 255, 255, 255}, {0xff, 0xff, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xff, 0xff, 0xff, 0xff, 0xaa, 0xaa, 0xaa, 0xaa}},
        {{255, 0, 0, 255}, {0xff, 0xff, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0xf8, 0x00, 0xf8, 0xaa, 0xaa, 0xaa, 0xaa}},
        {{0, 255, 0, 128}, {0x80, 0x80, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xe0, 0x07, 0xe0, 0x07, 0xaa, 0xaa, 0xaa, 0xaa}},
        // Grey 128 has no exact 5:6:5 form: two endpoints a third apart, every texel the third colour.
        {{128, 128, 128, 0}, {0x00, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xf1, 0x8b, 0x0f, 0x7c, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const Row& row : rows)
    {
        // A 1 x 1 image is its texel sixteen times over: the same block as a uniform 4 x 4.
        for (int32_t size : {1, 4})
        {
            const std::vector<uint8_t> image = Uniform(size, size, row.rgba);
            // The DXT1 buffer has one byte more than a block. It must keep its fill value, which
            // shows that no more than 8 bytes were written.
            std::vector<uint8_t> dxt5(16, 0x5A), dxt1(9, 0x5A);
            CompressImageDXT(size, size, image.data(), dxt5.data(), true, false);
            CompressImageDXT(size, size, image.data(), dxt1.data(), false, false);
            EXPECT_EQ(row.dxt5, dxt5) << int(row.rgba[0]) << " size " << size;
            EXPECT_EQ(std::vector<uint8_t>(row.dxt5.begin() + 8, row.dxt5.end()), std::vector<uint8_t>(dxt1.begin(), dxt1.begin() + 8));
            EXPECT_EQ(0x5A, dxt1[8]);
            const uint16_t color0 = uint16_t(dxt1[0] | (dxt1[1] << 8)), color1 = uint16_t(dxt1[2] | (dxt1[3] << 8));
            // The endpoints are stored low byte first. In DXT1 a smaller first endpoint selects
            // the mode with a transparent black entry, so the order matters; equal endpoints are
            // accepted, since a uniform colour may need just one.
            EXPECT_GE(color0, color1);
        }
    }
}

TEST(DXTCompression, EdgeBlocksRepeatColumnsThenRows)
{
    struct Row
    {
        int32_t width, height;
        // The source columns of the right-hand blocks and the source rows of the bottom blocks.
        int columns[4];
        // With three texels left the two directions differ: size 7 takes columns 4, 5, 6, 5 but
        // rows 4, 5, 6, 4. The two lists must therefore stay separate.
        int rows[4];
    };
    const Row rows[] = {
        {5, 5, {4, 4, 4, 4}, {4, 4, 4, 4}},
        {6, 6, {4, 5, 4, 5}, {4, 5, 4, 5}},
        {7, 7, {4, 5, 6, 5}, {4, 5, 6, 4}},
    };
    for (const Row& row : rows)
    {
        for (bool alpha : {false, true})
        {
            const std::vector<uint8_t> image = Coordinates(row.width, row.height);
            const size_t blockBytes = alpha ? 16 : 8;
            // Sizes 5 to 7 all need two blocks each way, so four blocks, plus one byte behind them
            // to catch writing too far.
            std::vector<uint8_t> compressed(4 * blockBytes + 1, 0x77);
            CompressImageDXT(row.width, row.height, image.data(), compressed.data(), alpha, false);
            EXPECT_EQ(0x77, compressed[4 * blockBytes]);
            // Block order: (0,0), (1,0), (0,1), (1,1).
            for (int32_t b = 0; b < 4; ++b)
            {
                const int32_t bx = b % 2, by = b / 2;
                uint8_t block[64];
                for (int32_t j = 0; j < 4; ++j)
                    for (int32_t i = 0; i < 4; ++i)
                    {
                        // Left and upper blocks lie wholly inside the image and use their own
                        // positions. The right and lower ones go through the lists, so block 3 of
                        // a 6 x 6 image starts with texel (4, 4), then (5, 4), then (4, 4) again.
                        const int32_t x = bx == 0 ? i : row.columns[i];
                        const int32_t y = by == 0 ? j : row.rows[j];
                        std::memcpy(block + (j * 4 + i) * 4, &image[(size_t(y) * size_t(row.width) + size_t(x)) * 4], 4);
                    }
                uint8_t expected[16];
                // The expected bytes come from the same encoder, so this test checks the choice of
                // texels and the block order, not the quality of the encoding.
                CompressBlockDXT(expected, block, alpha, false);
                // For DXT1 only the first 8 bytes of the expected buffer are filled, hence the
                // length of one block.
                EXPECT_EQ(0, std::memcmp(expected, &compressed[size_t(b) * blockBytes], blockBytes))
                    << row.width << " block " << b << (alpha ? " dxt5" : " dxt1");
            }
        }
    }
}

TEST(DXTCompression, NothingIsWrittenForAnEmptyImage)
{
    const uint8_t texel[4] = {1, 2, 3, 4};
    const std::vector<uint8_t> image = Uniform(4, 4, texel);
    std::vector<uint8_t> destination(16, 0x33);
    CompressImageDXT(4, 0, image.data(), destination.data(), true, false);
    CompressImageDXT(0, 4, image.data(), destination.data(), true, true);
    // A negative width has to be turned away before it is converted to size_t, where it would
    // become a huge row size.
    CompressImageDXT(-3, 4, image.data(), destination.data(), false, false);
    EXPECT_EQ(std::vector<uint8_t>(16, 0x33), destination);
}

TEST(DXTCompression, RoundTripThroughTheDecoderKeepsASmoothImage)
{
    const int32_t size = 64;
    std::vector<uint8_t> image(size_t(size) * size * 4);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            uint8_t* texel = &image[(size_t(y) * size + size_t(x)) * 4];
            // At 63 the colour ramps reach 252 and alpha falls to 129, and blue swings between 28
            // and 228. Nothing wraps, so neighbouring texels stay close, as block compression
            // needs.
            texel[0] = uint8_t(x * 4);
            texel[1] = uint8_t(y * 4);
            texel[2] = uint8_t(128 + 100 * std::sin(double(x + y) / 10.0));
            texel[3] = uint8_t(255 - (x + y));
        }
    for (bool alpha : {false, true})
        for (bool dither : {false, true})
        {
            std::vector<uint8_t> compressed(size_t(size / 4) * size_t(size / 4) * (alpha ? 16 : 8));
            CompressImageDXT(size, size, image.data(), compressed.data(), alpha, dither);
            std::vector<uint8_t> decoded(image.size());
            if (alpha)
                DecodeDXT5Blocks(size / 4, size / 4, size, compressed.data(), decoded.data());
            else
                DecodeDXT1Blocks(size / 4, size / 4, size, compressed.data(), decoded.data());
            // 34 dB allows a mean squared error of about 25.9, roughly 5 levels per channel. Alpha
            // counts for DXT5 alone, because the DXT1 blocks do not carry the alpha ramp.
            EXPECT_GT(PSNR(image, decoded, alpha), 34.0) << alpha << dither;
        }
}
