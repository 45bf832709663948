// Texture atlases over the recording device: placement of small generated textures read back
// from the atlas, unique and null entries, the maximum size rounding and device limit, growth by
// powers of two and shrinking, block copies of DXT inputs, mixed mip maps, unreadable inputs and
// the finishing upload.
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Builds small textures with known contents, packs them through PackTextures on the test
    // device and compares the atlas with the inputs. Make sets up an input, MakeFilled and
    // MakeBlocks write its CPU pixels, and AtlasTexel reads the result back. Plain inputs are
    // compared by colour, because the atlas may use another channel order. DXT inputs are compared
    // byte by byte, because their blocks should arrive unchanged.
    class TextureAtlasTest : public Texture2DDeviceTest
    {
    protected:
        Texture2D* Make(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0)
        {
            Texture2D* texture = NewTexture();
            // EXPECT is used because gtest's ASSERT macros work only in functions returning void.
            // A failed initialisation is therefore recorded, and the test goes on with the
            // texture.
            EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1, nullptr, 2));
            texture->SetName("Source");
            return texture;
        }

        // Every level of a plain texture filled with one colour.
        Texture2D* MakeFilled(int32_t width, int32_t height, ColorRGBA32 color, uint32_t flags = 0)
        {
            Texture2D* texture = Make(width, height, TextureFormat::kRGBA32, flags);
            // Every level gets the colour, so an input with mip maps has no level left unwritten,
            // whichever one the packing reads.
            for (int32_t level = 0; level < texture->GetMipmapCount(); ++level)
            {
                ImageBuffer image;
                EXPECT_TRUE(texture->GetWritableImage(image, 0, level));
                image.Fill(color, 3);
            }
            return texture;
        }

        // A block-compressed texture whose bytes count up from the seed.
        Texture2D* MakeBlocks(int32_t width, int32_t height, TextureFormat format, uint8_t seed)
        {
            Texture2D* texture = Make(width, height, format);
            uint8_t* data = texture->GetUniquePixelData();
            const size_t size = size_t(ComputeImageByteSize(width, height, format));
            // The byte value wraps at 256. An 8 x 8 DXT1 texture has four blocks of 8 bytes, so
            // seed 0 gives 0 to 31 and seed 100 gives 100 to 131. The two inputs share no byte
            // value, and a swapped copy would show.
            for (size_t i = 0; i < size; ++i)
                data[i] = uint8_t(seed + i);
            return texture;
        }

        // Takes atlas pixels, not the 0..1 values of a rect, so callers multiply by the atlas size
        // first. It reads a single texel of level 0.
        ColorRGBA32 AtlasTexel(Texture2D* atlas, int32_t x, int32_t y)
        {
            ColorRGBA32 texel;
            EXPECT_TRUE(atlas->GetPixels32Rect(x, y, 1, 1, 0, &texel, 0));
            return texel;
        }
    };

    bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
    {
        // Compares exactly, alpha included, so the inputs must survive the format change without
        // any rounding.
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
}

TEST_F(TextureAtlasTest, FourQuadrantsReadBackWithTheirColours)
{
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
        ColorRGBA32(255, 255, 0, 128)};
    Texture2D* inputs[4];
    // Four 64 x 64 squares cover 128 x 128 completely, so the expected size leaves no spare room.
    for (int i = 0; i < 4; ++i)
        inputs[i] = MakeFilled(64, 64, colors[i]);
    Texture2D* atlas = NewTexture();
    Rectf rects[4];
    ASSERT_TRUE(PackTextures(atlas, 2048, 4, inputs, rects, 0, false, false));
    EXPECT_EQ(128, atlas->GetWidth());
    EXPECT_EQ(128, atlas->GetHeight());
    EXPECT_EQ(TextureFormat::kARGB32, atlas->GetTextureFormat());
    std::vector<bool> quadrantSeen(4, false);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(0.5f, rects[i].width);
        EXPECT_FLOAT_EQ(0.5f, rects[i].height);
        // These must be ASSERTs: the quadrant index below is valid only for 0 and 0.5. A rect at
        // (1, 1) would give 2 + 4 = 6, past the end of the four flags.
        ASSERT_TRUE(rects[i].x == 0.0f || rects[i].x == 0.5f);
        ASSERT_TRUE(rects[i].y == 0.0f || rects[i].y == 0.5f);
        // Numbers the quadrants 0 to 3: x = 0.5 and y = 0.5 give 1 + 2 = 3. A flag already set
        // means that two textures share a place.
        const int quadrant = int(rects[i].x * 2) + 2 * int(rects[i].y * 2);
        EXPECT_FALSE(quadrantSeen[quadrant]);
        quadrantSeen[quadrant] = true;
        const int32_t x = int32_t(rects[i].x * 128);
        const int32_t y = int32_t(rects[i].y * 128);
        EXPECT_TRUE(SameColor(colors[i], AtlasTexel(atlas, x, y)));
        // The opposite corner, 63 pixels on, shows that the copy reaches its last texel and was
        // neither shifted nor cut.
        EXPECT_TRUE(SameColor(colors[i], AtlasTexel(atlas, x + 63, y + 63)));
    }
}

TEST_F(TextureAtlasTest, RepeatedAndNullEntries)
{
    Texture2D* a = MakeFilled(16, 16, ColorRGBA32(10, 20, 30, 255));
    Texture2D* b = MakeFilled(16, 16, ColorRGBA32(40, 50, 60, 255));
    Texture2D* inputs[4] = {a, nullptr, b, a};
    Rectf rects[4];
    Texture2D* atlas = NewTexture();
    ASSERT_TRUE(PackTextures(atlas, 2048, 4, inputs, rects, 0, false, false));
    // The repeated texture has to report the very same rect, which is how a caller sees that it
    // was packed once.
    EXPECT_EQ(rects[0], rects[3]);
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[1]);
    EXPECT_FALSE(rects[0] == rects[2]);
    // Two 16 x 16 textures once each: a 32 x 16 atlas.
    EXPECT_EQ(32, atlas->GetWidth());
    EXPECT_EQ(16, atlas->GetHeight());

    // Only null entries: nothing packed, the atlas still finished.
    Texture2D* nulls[2] = {nullptr, nullptr};
    // The atlas starts as a valid 4 x 4 texture, because with nothing to pack its own contents are
    // what gets finished and uploaded.
    Texture2D* empty = MakeFilled(4, 4, ColorRGBA32(0, 0, 0, 255));
    m_Device.ClearLog();
    ASSERT_TRUE(PackTextures(empty, 2048, 2, nulls, rects, 0, true, false));
    // The array still holds the rect of the first call here, which had a width, so zeros prove
    // that the null entry was written.
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[0]);
    EXPECT_TRUE(empty->IsUploaded());
}

TEST_F(TextureAtlasTest, MaximumSizeIsRoundedUpAndLimitedByTheDevice)
{
    struct Case
    {
        // The maximum passed in, the device's limit, the side of the one square input and the side
        // the atlas must end with.
        int32_t maximum, deviceMaximum, side, expectedSide;
        TextureFormat input, expectedFormat;
    };
    // Traces: 5 rounds up to 8, so the 16 pixel input shrinks to 8. 100 rounds up to 128, and 512
    // is already a power of two and stays. 2048 is cut to the device's 64.
    const Case cases[] = {
        {5, 16384, 16, 8, TextureFormat::kRGBA32, TextureFormat::kARGB32},
        {100, 16384, 256, 128, TextureFormat::kRGBA32, TextureFormat::kARGB32},
        {512, 16384, 512, 512, TextureFormat::kRGBA32, TextureFormat::kARGB32},
        {2048, 64, 256, 64, TextureFormat::kRGBA32, TextureFormat::kARGB32},
        // A halved DXT1 input makes the atlas uncompressed.
        {256, 16384, 1024, 256, TextureFormat::kDXT1, TextureFormat::kARGB32},
        {2048, 16384, 64, 64, TextureFormat::kDXT1, TextureFormat::kDXT1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        SCOPED_TRACE(c.side);
        // Set anew for each case, since the limit stays in the device's caps: the 64 of the fourth
        // case would otherwise hold back the 256 expected by the fifth.
        m_Device.EditCaps().maxTextureSize = c.deviceMaximum;
        Texture2D* input = c.input == TextureFormat::kDXT1 ? MakeBlocks(c.side, c.side, c.input, 0) : MakeFilled(c.side, c.side, ColorRGBA32(1, 2, 3, 4));
        Texture2D* atlas = NewTexture();
        Rectf rect;
        ASSERT_TRUE(PackTextures(atlas, c.maximum, 1, &input, &rect, 0, false, false));
        EXPECT_EQ(c.expectedSide, atlas->GetWidth());
        EXPECT_EQ(c.expectedSide, atlas->GetHeight());
        EXPECT_EQ(c.expectedFormat, atlas->GetTextureFormat());
        // A single input covers the whole atlas even after shrinking, because the rect is relative
        // to the atlas and not to the input's own size.
        EXPECT_EQ(Rectf(0, 0, 1, 1), rect);
    }
}

TEST_F(TextureAtlasTest, GrowsByPowersOfTwoAndShrinksAtTheMaximum)
{
    // Five 100 x 100 textures: 256 x 256 holds four, so the height doubles.
    std::vector<Texture2D*> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(MakeFilled(100, 100, ColorRGBA32(uint8_t(i * 40), 0, 0, 255)));
    Texture2D* atlas = NewTexture();
    Rectf rects[5];
    ASSERT_TRUE(PackTextures(atlas, 1024, 5, five.data(), rects, 0, false, false));
    EXPECT_EQ(256, atlas->GetWidth());
    EXPECT_EQ(512, atlas->GetHeight());

    // Five 64 x 64 textures into at most 64 x 64: shrunk by three quarters until they fit,
    // 48, 36, 27 and then 20 pixels a side.
    std::vector<Texture2D*> large;
    for (int i = 0; i < 5; ++i)
        large.push_back(MakeFilled(64, 64, ColorRGBA32(0, uint8_t(i * 40), 0, 255)));
    Texture2D* small = NewTexture();
    ASSERT_TRUE(PackTextures(small, 64, 5, large.data(), rects, 0, false, false));
    EXPECT_EQ(64, small->GetWidth());
    EXPECT_EQ(64, small->GetHeight());
    // 27 is still too large, as only two fit along 64 pixels, giving four places for five
    // textures. The next step, 20.25, is cut to 20, and three fit along each side. The colour
    // check below reads 10 pixels in, the middle of a copy, away from its edges.
    for (const Rectf& rect : rects)
    {
        EXPECT_FLOAT_EQ(20.0f / 64.0f, rect.width);
        EXPECT_FLOAT_EQ(20.0f / 64.0f, rect.height);
    }
    // Scaled copies keep their colour.
    EXPECT_TRUE(SameColor(ColorRGBA32(0, 80, 0, 255), AtlasTexel(small, int32_t(rects[2].x * 64) + 10, int32_t(rects[2].y * 64) + 10)));
}

// Random sizes, paddings and input orders: every rect inside the atlas, any two at least the
// padding apart, each the size of its texture.
TEST_F(TextureAtlasTest, EveryInputOrderGivesAValidAtlas)
{
    // A fixed seed makes a failing layout repeat on the same standard library. The distribution
    // and the shuffle are not specified exactly, so another library may produce other sizes and
    // orders.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(1, 40);
    std::vector<Texture2D*> inputs;
    // The red value is the input's number, so a texture copied into another's place is noticed.
    // The order in which the two side calls are evaluated is unspecified, which is why the checks
    // below ask the texture for its size.
    for (int i = 0; i < 24; ++i)
        inputs.push_back(MakeFilled(side(random), side(random), ColorRGBA32(uint8_t(i), 0, 0, 255)));
    for (int32_t padding : {0, 1, 3})
    {
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(padding);
            SCOPED_TRACE(round);
            // The inputs themselves are shuffled, so rects[i] still belongs to inputs[i] in every
            // round.
            std::shuffle(inputs.begin(), inputs.end(), random);
            Texture2D* atlas = NewTexture();
            std::vector<Rectf> rects(inputs.size());
            ASSERT_TRUE(PackTextures(atlas, 2048, int32_t(inputs.size()), inputs.data(), rects.data(), padding, false, false));
            const float w = float(atlas->GetWidth());
            const float h = float(atlas->GetHeight());
            // A power of two has one bit set, so n & (n - 1) is zero: 256 & 255 is 0, while 320 &
            // 319 is 256.
            EXPECT_EQ(0, atlas->GetWidth() & (atlas->GetWidth() - 1));
            EXPECT_EQ(0, atlas->GetHeight() & (atlas->GetHeight() - 1));
            std::vector<Rectf> pixels;
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                // Turns the rect back into pixels. The small tolerances in the checks below allow
                // for float rounding in the division and this product.
                const Rectf p(rects[i].x * w, rects[i].y * h, rects[i].width * w, rects[i].height * h);
                EXPECT_NEAR(float(inputs[i]->GetWidth()), p.width, 1e-3f);
                EXPECT_NEAR(float(inputs[i]->GetHeight()), p.height, 1e-3f);
                EXPECT_GE(p.x, 0.0f);
                EXPECT_GE(p.y, 0.0f);
                EXPECT_LE(p.GetXMax(), w + 1e-3f);
                EXPECT_LE(p.GetYMax(), h + 1e-3f);
                // Compares with the rects already accepted, so each pair is tested once.
                for (const Rectf& q : pixels)
                {
                    // Two rects are apart when the gap on at least one axis reaches the padding.
                    // With padding 3 and q covering 0 to 10, p has to start at 13 on that axis;
                    // with padding 0 it may start at 10.
                    const bool apart = p.x >= q.GetXMax() + padding - 1e-3f || q.x >= p.GetXMax() + padding - 1e-3f ||
                                       p.y >= q.GetYMax() + padding - 1e-3f || q.y >= p.GetYMax() + padding - 1e-3f;
                    // Padding is given up only at the atlas's right and top sides, where no
                    // neighbour lies.
                    EXPECT_TRUE(apart) << i;
                }
                pixels.push_back(p);
                const ColorRGBA32 texel = AtlasTexel(atlas, int32_t(p.x), int32_t(p.y));
                ColorRGBA32 expected;
                ASSERT_TRUE(inputs[i]->GetPixels32Rect(0, 0, 1, 1, 0, &expected, 0));
                EXPECT_TRUE(SameColor(expected, texel)) << i;
            }
        }
    }
}

TEST_F(TextureAtlasTest, DXTInputsAreCopiedAsBlocks)
{
    // All DXT1: a DXT1 atlas holding the very bytes.
    Texture2D* dxt1[2] = {MakeBlocks(8, 8, TextureFormat::kDXT1, 0), MakeBlocks(8, 8, TextureFormat::kDXT1, 100)};
    Texture2D* atlas = NewTexture();
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, dxt1, rects, 0, false, false));
    // These ASSERTs guard the offsets below, which assume 8 byte blocks, four blocks to an atlas
    // row and both textures starting at row 0.
    ASSERT_EQ(TextureFormat::kDXT1, atlas->GetTextureFormat());
    ASSERT_EQ(16, atlas->GetWidth());
    ASSERT_EQ(8, atlas->GetHeight());
    const uint8_t* atlasBytes = atlas->GetSharedTextureData()->GetData();
    for (int i = 0; i < 2; ++i)
    {
        // A rect starting at 0.5 begins at pixel 8, which is block 2 of the four in a row.
        const int32_t blockX = int32_t(rects[i].x * 16) / 4;
        const uint8_t* source = dxt1[i]->GetSharedTextureData()->GetData();
        // A block row is 16 bytes in the source and 32 in the atlas. Row 1 of a texture at block 2
        // therefore starts at (4 + 2) * 8 = 48.
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(0, std::memcmp(source + row * 16, atlasBytes + (row * 4 + blockX) * 8, 16)) << i << " " << row;
    }

    // One DXT5 among them: a DXT5 atlas, the DXT1 blocks given opaque alpha blocks.
    Texture2D* mixed[2] = {dxt1[0], MakeBlocks(8, 8, TextureFormat::kDXT5, 50)};
    Texture2D* atlas5 = NewTexture();
    ASSERT_TRUE(PackTextures(atlas5, 2048, 2, mixed, rects, 0, false, false));
    ASSERT_EQ(TextureFormat::kDXT5, atlas5->GetTextureFormat());
    const uint8_t* bytes5 = atlas5->GetSharedTextureData()->GetData();
    const int32_t blockX1 = int32_t(rects[0].x * 16) / 4;
    const uint8_t* source1 = dxt1[0]->GetSharedTextureData()->GetData();
    const uint8_t opaque[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int block = 0; block < 4; ++block)
    {
        // DXT5 blocks take 16 bytes, 8 of alpha and then 8 of colour. Source blocks are numbered
        // row by row, two to a row, so block 3 lies in row 1, column 1, at (4 + blockX1 + 1) * 16.
        const uint8_t* destination = bytes5 + ((block / 2) * 4 + blockX1 + block % 2) * 16;
        EXPECT_EQ(0, std::memcmp(opaque, destination, 8)) << block;
        EXPECT_EQ(0, std::memcmp(source1 + block * 8, destination + 8, 8)) << block;
    }
    const int32_t blockX5 = int32_t(rects[1].x * 16) / 4;
    const uint8_t* source5 = mixed[1]->GetSharedTextureData()->GetData();
    // The DXT5 input needs no conversion, so whole block rows of 2 * 16 = 32 bytes are compared.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(0, std::memcmp(source5 + row * 32, bytes5 + (row * 4 + blockX5) * 16, 32)) << row;
}

TEST_F(TextureAtlasTest, MixedMipMapsGiveAnUncompressedAtlasWithMipMaps)
{
    Texture2D* inputs[2] = {MakeBlocks(16, 16, TextureFormat::kDXT1, 0), nullptr};
    // Both inputs are DXT1 and neither needs scaling, so the mip maps on only one of them are what
    // rules out block copying.
    Texture2D* withMips = Make(16, 16, TextureFormat::kDXT1, kTexture2DMipMaps);
    inputs[1] = withMips;
    Texture2D* atlas = NewTexture();
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ(TextureFormat::kARGB32, atlas->GetTextureFormat());
    EXPECT_TRUE(atlas->HasMipMap());

    // Every input plain without mip maps, all 4:4:4:4: the atlas keeps the 16-bit format the device has.
    Texture2D* plain[2] = {Make(8, 8, TextureFormat::kRGBA4444), Make(8, 8, TextureFormat::kARGB4444)};
    // Turned off once both inputs exist. Of the two 4:4:4:4 formats only RGBA4444 is left, which
    // makes the expected format certain.
    m_Device.EditCaps().supportsTextureFormat[ToInt(TextureFormat::kARGB4444)] = false;
    Texture2D* atlas16 = NewTexture();
    ASSERT_TRUE(PackTextures(atlas16, 2048, 2, plain, rects, 0, false, false));
    EXPECT_EQ(TextureFormat::kRGBA4444, atlas16->GetTextureFormat());
    EXPECT_FALSE(atlas16->HasMipMap());
}

TEST_F(TextureAtlasTest, CompressedInputWithoutPixelsIsReportedAndLeftEmpty)
{
    Texture2D* readable = MakeBlocks(8, 8, TextureFormat::kDXT1, 1);
    Texture2D* unreadable = Make(8, 8, TextureFormat::kDXT1);
    unreadable->SetName("Hidden");
    // The texture keeps its size and format without pixels, so it still gets a place in the atlas.
    unreadable->SetSharedTextureData(nullptr);
    Texture2D* inputs[2] = {readable, unreadable};
    Texture2D* atlas = NewTexture();
    Rectf rects[2];
    // Must exist before the packing to catch its message. Comparing the whole list also proves
    // that nothing else was logged.
    LogTestCapture capture;
    ASSERT_TRUE(PackTextures(atlas, 2048, 2, inputs, rects, 0, false, false));
    EXPECT_EQ((std::vector<std::string>{"Could not read texture data for texture 'Hidden'. Make sure that Read/Write access is "
                                        "enabled in the texture importer advanced settings\n"}),
        capture.ListenedTexts());
    ASSERT_EQ(TextureFormat::kDXT1, atlas->GetTextureFormat());
    const uint8_t* bytes = atlas->GetSharedTextureData()->GetData();
    const int32_t blockX = int32_t(rects[1].x * 16) / 4;
    // Checks both block rows of the reserved place, 16 bytes each; they must be zero rather than
    // leftover memory.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0, bytes[(row * 4 + blockX) * 8 + i]);
}

TEST_F(TextureAtlasTest, FinishingRebuildsMipMapsUploadsAndDropsTheCopyWhenAsked)
{
    Texture2D* input = MakeFilled(16, 16, ColorRGBA32(200, 100, 50, 255), kTexture2DMipMaps);
    Texture2D* atlas = NewTexture();
    Rectf rect;
    ASSERT_TRUE(PackTextures(atlas, 2048, 1, &input, &rect, 0, true, true));
    EXPECT_TRUE(atlas->HasMipMap());
    EXPECT_TRUE(atlas->IsUploaded());
    EXPECT_FALSE(atlas->IsReadable());
    // Dropping the CPU copy must release the pixel block too, not just mark the texture
    // unreadable.
    EXPECT_EQ(nullptr, atlas->GetSharedTextureData());

    Texture2D* kept = NewTexture();
    ASSERT_TRUE(PackTextures(kept, 2048, 1, &input, &rect, 0, true, false));
    EXPECT_TRUE(kept->IsReadable());
    // The smallest level comes from the rebuilt chain.
    ColorRGBA32 texel;
    // A 16 x 16 chain has five levels, 16, 8, 4, 2 and 1, so the last is a single texel. Averaging
    // one uniform colour gives that colour again, so the exact comparison holds.
    ASSERT_TRUE(kept->GetPixels32Rect(0, 0, 1, 1, kept->GetMipmapCount() - 1, &texel, 0));
    EXPECT_TRUE(SameColor(ColorRGBA32(200, 100, 50, 255), texel));
}
