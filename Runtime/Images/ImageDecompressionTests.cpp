// The DXT, BC4 and BC5 block decoders on blocks built by hand from the format rules, the
// dispatcher's handling of formats and sizes, and the decompression warning lines.
#include "Runtime/Images/ImageDecompression.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Checks the decoders against pixels given as literals or taken from the palette function. Blocks
// are put together with PutWord for 16-bit words and PutAlphaIndices for 3-bit index fields,
// decoded into a vector and read back through PixelOf. The palette tests cover both endpoint
// orderings; the block tests cover bit order, channel handling and placement. Where a buffer
// starts as 0xCD, pixels that were left alone can be told from decoded ones. The last test
// compares printed warnings with whole strings.
struct RGBA
{
    int r, g, b, a;
};

// The channels widen from bytes to int, so a failed comparison prints numbers and not characters.
// destWidth is the row pitch in pixels, which may exceed the image width.
RGBA PixelOf(const std::vector<uint8_t>& pixels, int destWidth, int x, int y)
{
    const uint8_t* p = pixels.data() + (size_t(y) * destWidth + x) * 4;
    return RGBA{p[0], p[1], p[2], p[3]};
}

void PutWord(uint8_t* bytes, uint16_t word)
{
    // Low byte first, matching how the decoders read their 16-bit words.
    bytes[0] = uint8_t(word);
    bytes[1] = uint8_t(word >> 8);
}

TEST(DXT1Palette, EndpointOrderingAndRounding)
{
    struct Case
    {
        uint16_t c0, c1;
        RGBA colors[4];
    };
    const Case cases[] = {
        // Four colours, interpolants truncate: red 255 and 0 give 170 and 85.
        {0xF800, 0x0000, {{255, 0, 0, 255}, {0, 0, 0, 255}, {170, 0, 0, 255}, {85, 0, 0, 255}}},
        // Bit replication: 5-bit 16 is 132, 6-bit 32 is 130.
        {0x8410, 0x0000, {{132, 130, 132, 255}, {0, 0, 0, 255}, {88, 86, 88, 255}, {44, 43, 44, 255}}},
        // Equal words take the three-colour rule: colour 2 is the mean, colour 3 transparent black.
        {0x07E0, 0x07E0, {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}}},
        // c0 < c1: the mean truncates.
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        uint8_t block[8] = {};
        PutWord(block, c.c0);
        PutWord(block + 2, c.c1);
        uint8_t palette[16];
        DecodeDXT1Palette(block, palette);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.colors[i].r, palette[i * 4 + 0]) << std::hex << c.c0 << " " << c.c1 << " colour " << i;
            EXPECT_EQ(c.colors[i].g, palette[i * 4 + 1]) << std::hex << c.c0 << " " << c.c1 << " colour " << i;
            EXPECT_EQ(c.colors[i].b, palette[i * 4 + 2]) << std::hex << c.c0 << " " << c.c1 << " colour " << i;
            EXPECT_EQ(c.colors[i].a, palette[i * 4 + 3]) << std::hex << c.c0 << " " << c.c1 << " colour " << i;
        }
    }
}

TEST(DXT1Blocks, IndexBitsRunLowestFirstAlongEachRow)
{
    // Each row holds the four indices in a different order, so a swapped bit pair or row shows.
    const uint8_t rowIndices[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
    uint8_t block[8] = {};
    // 0xF800 is above 0x001F, so four-colour mode applies: red is 255, 0, 170, 85 and blue 0, 255,
    // 85, 170. No two colours match, so a wrong index fails.
    PutWord(block, 0xF800);
    PutWord(block + 2, 0x001F);
    for (int y = 0; y < 4; ++y)
    {
        // ORs into zeroed bytes, the first pixel lowest; row 0 with 0, 1, 2, 3 becomes 0xE4.
        for (int x = 0; x < 4; ++x)
            block[4 + y] |= uint8_t(rowIndices[y][x] << (2 * x));
    }
    uint8_t palette[16];
    DecodeDXT1Palette(block, palette);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xCD);
    DecodeDXT1Blocks(1, 1, 4, block, pixels.data());
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const RGBA p = PixelOf(pixels, 4, x, y);
            const uint8_t* expected = palette + rowIndices[y][x] * 4;
            EXPECT_EQ(expected[0], p.r) << x << "," << y;
            EXPECT_EQ(expected[2], p.b) << x << "," << y;
        }
    }
}

TEST(DXT3Blocks, AlphaNibblesReplaceAlphaAndKeepThreeColourRule)
{
    uint8_t block[16] = {};
    // Row y, pixel x gets nibble (4y + x) so every nibble value appears once.
    for (int y = 0; y < 4; ++y)
    {
        // Row 1 holds 4, 5, 6, 7 and becomes the word 0x7654, stored as bytes 0x54, 0x76.
        uint16_t word = 0;
        for (int x = 0; x < 4; ++x)
            word |= uint16_t((4 * y + x) << (4 * x));
        PutWord(block + 2 * y, word);
    }
    // Colour half with c0 <= c1 and every index 3: transparent black colour, alpha still from nibbles.
    PutWord(block + 8, 0x001F);
    PutWord(block + 10, 0xF800);
    // Index 3 gives alpha 0 from the colour half, so the nibble alphas must overwrite it. In
    // four-colour mode the same index would show red 170 and blue 85.
    std::memset(block + 12, 0xFF, 4);
    std::vector<uint8_t> pixels(64, 0);
    DecodeDXT3Blocks(1, 1, 4, block, pixels.data());
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const RGBA p = PixelOf(pixels, 4, x, y);
            EXPECT_EQ((4 * y + x) * 17, p.a) << x << "," << y;
            EXPECT_EQ(0, p.r);
            EXPECT_EQ(0, p.b);
        }
    }
    // Literal values check the scaling apart from the formula above: nibble 15 gives 255 and
    // nibble 1 gives 17.
    EXPECT_EQ(255, PixelOf(pixels, 4, 3, 3).a);
    EXPECT_EQ(17, PixelOf(pixels, 4, 1, 0).a);
}

// A 48-bit index field with pixel p holding index values[p].
void PutAlphaIndices(uint8_t* block, const uint8_t values[16])
{
    // Does the reverse of the decoder's gathering: pixel 2 takes bits 6 to 8, split between block
    // bytes 2 and 3. Endpoint bytes 0 and 1 are not touched.
    uint64_t bits = 0;
    for (int p = 0; p < 16; ++p)
        bits |= uint64_t(values[p] & 7) << (3 * p);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
}

TEST(AlphaPalette, BothEndpointOrderingsThroughDXT5)
{
    struct Case
    {
        uint8_t a0, a1;
        int expected[8];
    };
    // Together the pairs cover a0 above, below and equal to a1. Equal endpoints must take the
    // branch with the fixed 0 and 255. The pair 10 and 3 differs by 7, so its interpolants are
    // whole steps.
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
        {10, 3, {10, 3, 9, 8, 7, 6, 5, 4}},
    };
    // Indices 0..7 twice; index fields 2, 5, 10 and 13 straddle a byte boundary.
    const uint8_t indices[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    for (const Case& c : cases)
    {
        uint8_t block[16] = {};
        block[0] = c.a0;
        block[1] = c.a1;
        PutAlphaIndices(block, indices);
        // Colour half c0 <= c1, index 3 everywhere: black.
        PutWord(block + 8, 0x0000);
        // 0x0000 is below 0xFFFF, so index 3 means black, and its alpha of 0 must give way to the
        // value from the alpha half.
        PutWord(block + 10, 0xFFFF);
        std::memset(block + 12, 0xFF, 4);
        std::vector<uint8_t> pixels(64, 0xCD);
        DecodeDXT5Blocks(1, 1, 4, block, pixels.data());
        for (int p = 0; p < 16; ++p)
        {
            const RGBA pixel = PixelOf(pixels, 4, p % 4, p / 4);
            EXPECT_EQ(c.expected[indices[p]], pixel.a) << int(c.a0) << "/" << int(c.a1) << " pixel " << p;
            EXPECT_EQ(0, pixel.r);
            EXPECT_EQ(0, pixel.g);
            EXPECT_EQ(0, pixel.b);
        }
    }
}

TEST(BC4BC5Blocks, UnusedChannelsAreZero)
{
    const uint8_t indices[16] = {1, 0, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 2, 2, 7, 6};
    uint8_t bc4[8] = {};
    bc4[0] = 200;
    bc4[1] = 4;
    PutAlphaIndices(bc4, indices);
    uint8_t bc5[16] = {};
    // The red half equals the BC4 block, so both calls must give the same reds.
    std::memcpy(bc5, bc4, 8);
    // 7 is below 70, so green follows the other rule from red: its first interpolant is (4 * 7 +
    // 70 + 2) / 5 = 20, while red's is (6 * 200 + 4 + 3) / 7 = 172.
    bc5[8] = 7;
    bc5[9] = 70;
    PutAlphaIndices(bc5 + 8, indices);

    std::vector<uint8_t> red(64, 0xCD);
    DecodeBC4BC5Blocks(1, 1, 4, bc4, red.data(), false);
    std::vector<uint8_t> redGreen(64, 0xCD);
    DecodeBC4BC5Blocks(1, 1, 4, bc5, redGreen.data(), true);
    // The two palettes differ at every index, so swapped channels would fail at each pixel.
    const int redPalette[8] = {200, 4, 172, 144, 116, 88, 60, 32};
    const int greenPalette[8] = {7, 70, 20, 32, 45, 57, 0, 255};
    for (int p = 0; p < 16; ++p)
    {
        const RGBA r = PixelOf(red, 4, p % 4, p / 4);
        EXPECT_EQ(redPalette[indices[p]], r.r) << p;
        EXPECT_EQ(0, r.g);
        EXPECT_EQ(0, r.b);
        EXPECT_EQ(0, r.a);
        const RGBA rg = PixelOf(redGreen, 4, p % 4, p / 4);
        EXPECT_EQ(redPalette[indices[p]], rg.r) << p;
        EXPECT_EQ(greenPalette[indices[p]], rg.g) << p;
        EXPECT_EQ(0, rg.b);
        EXPECT_EQ(0, rg.a);
    }
    // The dispatcher's paths write exactly the same.
    std::vector<uint8_t> viaDispatcher(64, 0xCD);
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kBC5, TextureFormat::kRGBA32, 4, 4, bc5, 4, 4, viaDispatcher.data()));
    EXPECT_EQ(redGreen, viaDispatcher);
}

TEST(DecodeCompressedImage, FormatsAndSizes)
{
    struct Case
    {
        TextureFormat format;
        bool handled;
    };
    const Case cases[] = {
        {TextureFormat::kDXT1, true}, {TextureFormat::kDXT3, true}, {TextureFormat::kDXT5, true},
        {TextureFormat::kBC6H, true}, {TextureFormat::kBC7, true}, {TextureFormat::kBC4, true},
        {TextureFormat::kBC5, true}, {TextureFormat::kPVRTC_RGB4, false}, {TextureFormat::kETC_RGB4, false},
        {TextureFormat::kDXT1Crunched, false}, {TextureFormat::kASTC_RGB_4x4, false}, {TextureFormat::kRGBA32, false},
        {TextureFormat(9999), false},
    };
    // Enough for the two 16-byte blocks of an 8x4 image in the largest block size. The content
    // does not matter, as only the return value and, for refused formats, the unchanged
    // destination are checked.
    const std::vector<uint8_t> source(16 * 4, 0x5A);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> destination(8 * 4 * 4, 0xCD);
        const std::vector<uint8_t> before = destination;
        EXPECT_EQ(c.handled, DecodeCompressedImage(c.format, TextureFormat::kRGBA32, 8, 4, source.data(), 8, 4, destination.data())) << int(c.format);
        if (!c.handled)
            EXPECT_EQ(before, destination) << int(c.format);
        // Zero and negative sizes decode no block.
        std::vector<uint8_t> untouched(64, 0xCD);
        // These calls use the overload with a source size. The refused formats must still answer
        // false, because the format is judged before the size.
        EXPECT_EQ(c.handled, DecodeCompressedImage(c.format, TextureFormat::kRGBA32, 0, 4, 16 * 4, source.data(), 4, 4, untouched.data()));
        EXPECT_EQ(c.handled, DecodeCompressedImage(c.format, TextureFormat::kRGBA32, 4, -3, source.data(), 4, 4, untouched.data()));
        EXPECT_EQ(std::vector<uint8_t>(64, 0xCD), untouched);
    }
}

TEST(DecodeCompressedImage, SmallImagesFillWholeBlocksAtTheirPlaces)
{
    // A 2x2 image writes a whole block; a 6x1 image two blocks side by side, the second from source byte 8.
    uint8_t blocks[16] = {};
    PutWord(blocks, 0xF800);
    PutWord(blocks + 2, 0xF800); // red everywhere (index 0)
    PutWord(blocks + 8, 0x001F);
    PutWord(blocks + 10, 0x001F); // blue everywhere
    std::vector<uint8_t> small(6 * 4 * 4, 0xCD);
    // destWidth 6 is wider than the one block of a 2x2 image, so columns 4 and 5 lie outside what
    // is written.
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kDXT1, TextureFormat::kRGBA32, 2, 2, blocks, 6, 4, small.data()));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(255, PixelOf(small, 6, x, y).r) << x << "," << y;
        EXPECT_EQ(0xCD, PixelOf(small, 6, 4, y).r) << "beyond the block, row " << y;
    }
    std::vector<uint8_t> wide(8 * 4 * 4, 0xCD);
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kDXT1, TextureFormat::kRGBA32, 6, 1, blocks, 8, 4, wide.data()));
    // Row 3 lies outside the one-row image but within its block, so it is written too.
    EXPECT_EQ(255, PixelOf(wide, 8, 3, 3).r);
    EXPECT_EQ(255, PixelOf(wide, 8, 4, 0).b);
    // Red 0 in place of 0xCD shows that the last pixel of the second block was reached.
    EXPECT_EQ(0, PixelOf(wide, 8, 7, 3).r);
}

TEST(DecompressionWarning, NamesTheFormatFamily)
{
    struct Case
    {
        int code;
        const char* line;
    };
    // Each named code is the first or last of its family's values; 60 is one past the ASTC range
    // and falls to the numbered line.
    const Case cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {12, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {24, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {27, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {33, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {64, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {36, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {41, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {65, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        PrintDecompressionWarning(TextureFormat(c.code));
        EXPECT_EQ(c.line, capture.AllPrinted()) << c.code;
    }
}
}
