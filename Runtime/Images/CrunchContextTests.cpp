// Crunch palettes and level decoding: files from the test writer decode to the blocks it meant,
// a hand-assembled file guards against a misreading the writer shares, damaged files are refused.
#include "Runtime/Images/CrunchContext.h"
#include "Runtime/Images/CrunchTestWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace crunch_test;

namespace
{
// Decodes every level of every face at the minimal pitch; empty on failure.
std::vector<std::vector<std::vector<uint8_t>>> DecodeAll(const std::vector<uint8_t>& bytes, const File& f)
{
    std::vector<std::vector<std::vector<uint8_t>>> levels;
    crnd_context* context = crnd_open_context(bytes.data(), uint32_t(bytes.size()));
    if (context == nullptr)
        return levels;
    for (uint32_t level = 0; level < f.levels; ++level)
    {
        const uint32_t size = f.BlocksX(level) * f.BlocksY(level) * f.BlockBytes();
        std::vector<std::vector<uint8_t>> faces(f.faces, std::vector<uint8_t>(size, 0xCD));
        void* destinations[6] = {};
        for (uint32_t face = 0; face < f.faces; ++face)
            destinations[face] = faces[face].data();
        if (!crnd_decode_file_level(context, destinations, size, 0, level))
        {
            crnd_close_context(context);
            return {};
        }
        levels.push_back(std::move(faces));
    }
    EXPECT_TRUE(crnd_close_context(context));
    return levels;
}

std::array<uint8_t, 16> Pattern(uint32_t seed, uint32_t mask)
{
    std::array<uint8_t, 16> p;
    for (uint32_t i = 0; i < 16; ++i)
        p[i] = uint8_t(((i * 7 + seed * 5 + (i >> 2) * seed) ^ (seed >> 1)) & mask);
    return p;
}

// A deterministic mixture of reference codes and indices; codes 3 only for ETC.
void Mixed(File& f)
{
    const uint32_t colors = uint32_t(f.colorEndpoints.size()), alphas = uint32_t(f.alphaEndpoints.size());
    const uint32_t colorSelectors = uint32_t(f.colorSelectors.size()), alphaSelectors = uint32_t(f.alphaSelectors.size());
    const bool etc = f.IsETC();
    f.FillBlocks([&](uint32_t level, uint32_t face, uint32_t x, uint32_t y, Block& b) {
        const uint32_t n = level * 131 + face * 37 + y * 11 + x * 5;
        b.code = (n / 3) % (etc ? 4 : 4);
        b.mode = etc ? (n / 2) % 4 : 0;
        if (colors)
        {
            b.color = (n * 7) % colors;
            b.color2 = (n * 3 + 1) % colors;
        }
        if (alphas)
        {
            b.alpha[0] = (n * 5) % alphas;
            b.alpha[1] = (n * 9 + 2) % alphas;
        }
        if (colorSelectors)
            b.colorSelector = (n * 13) % colorSelectors;
        if (alphaSelectors)
        {
            b.alphaSelector[0] = (n * 3) % alphaSelectors;
            b.alphaSelector[1] = (n * 7 + 1) % alphaSelectors;
        }
    });
}

File MakeFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    File f = File::Of(format, width, height, levels, faces);
    const bool etc = f.IsETC();
    if (f.HasColor())
    {
        for (uint32_t i = 0; i < 10; ++i)
            f.colorEndpoints.push_back(etc ? ((i * 3) & 31) | ((i * 5 + 2) & 31) << 8 | ((31 - i) & 31) << 16 | (i & 7) << 24
                                           : (i * 0x1357u + 0x0841u) | (0xFFFFu - i * 0x0921u) << 16);
        // ETC neighbours within and just outside the differential range.
        if (etc)
        {
            f.colorEndpoints.push_back(0x03101010u);
            f.colorEndpoints.push_back(0x04101014u); // red +4: individual
            f.colorEndpoints.push_back(0x0510100Cu); // red -4: differential
        }
        for (uint32_t i = 0; i < 7; ++i)
            f.colorSelectors.push_back(Pattern(i, 3));
        // Every pixel a different index order.
        f.colorSelectors.push_back({0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2});
    }
    if (f.HasAlpha())
    {
        for (uint32_t i = 0; i < 6; ++i)
            f.alphaEndpoints.push_back(uint16_t((i * 40 + 7) | ((255 - i * 31) << 8)));
        for (uint32_t i = 0; i < 5; ++i)
            f.alphaSelectors.push_back(Pattern(i + 3, 7));
        f.alphaSelectors.push_back({0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0});
    }
    Mixed(f);
    return f;
}
}

TEST(CrunchContext, HandAssembledDXT1FileDecodes)
{
    // A 4x4 DXT1 file with one level. Every model is a single symbol with an 8-bit code of zeros,
    // except the palettes' own: the 5-bit difference model codes only symbol 19, the 6-bit one only
    // 44 and the selector model only 9, so each decodes to that symbol on eight zero bits.
    const uint8_t file[] = {
        // header: signature, header size 74, header checksum, data size 130, data checksum
        0x48, 0x78, 0x00, 0x4A, 0x8F, 0xA3, 0x00, 0x00, 0x00, 0x82, 0x2C, 0x01,
        // 4 x 4, 1 level, 1 face, format 0, flags 0, reserved
        0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // user data 0 = 1, user data 1 = 0
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        // colour endpoints at 89, 18 bytes, 1 entry; colour selectors at 107, 14 bytes, 1 entry
        0x00, 0x00, 0x59, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x6B, 0x00, 0x00, 0x0E, 0x00, 0x01,
        // no alpha palettes
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // tables: 15 bytes at 74; level 0 at 121
        0x00, 0x0F, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00, 0x79,
        // tables: three times {count 1 (14 bits), k = 6 (5 bits), code-length lengths 0 0 0 0 0 1
        // (the last is symbol 8), then symbol 8 on one bit '0': the symbol has length 8}
        0x00, 0x04, 0xC0, 0x00, 0x08, 0x00, 0x13, 0x00, 0x00, 0x20, 0x00, 0x4C, 0x00, 0x00, 0x80,
        // colour endpoints: {count 20, k = 6, lengths 0 1 0 0 0 1 (symbols 18 and 8), '1' 18 with
        // extra 8 (19 zeros), '0' length 8}, the same with count 45 and extra 33, 48 zero bits
        0x00, 0x50, 0xC0, 0x80, 0x0C, 0x40, 0x02, 0xD3, 0x02, 0x00, 0x34, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // colour selectors: {count 10, k = 6, lengths 1 0 0 0 0 1 (symbols 17 and 8), '1' 17 with
        // extra 6 (9 zeros), '0' length 8}, 64 zero bits
        0x00, 0x28, 0xC4, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // level 0: nine symbols of eight zero bits
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    static_assert(sizeof(file) == 130);
    EXPECT_TRUE(crnd_check_file(file, sizeof(file), nullptr));
    crnd_context* context = crnd_open_context(file, sizeof(file));
    ASSERT_NE(nullptr, context);
    uint8_t block[8] = {};
    void* faces[1] = {block};
    ASSERT_TRUE(crnd_decode_file_level(context, faces, sizeof(block), 0, 0));
    EXPECT_TRUE(crnd_close_context(context));
    // Both colours (19, 44, 19): each component adds to the same component of the previous entry,
    // all zero before the first. The selector's running word 0x99999999 holds linear values
    // 1, 2, 1, 2, ... which index as 2, 3, 2, 3, ...
    const uint8_t expected[8] = {0x93, 0x9D, 0x93, 0x9D, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(expected, block, 8));
}

TEST(CrunchContext, WrittenFilesDecodeToTheMeantBlocks)
{
    struct Case
    {
        const char* name;
        uint32_t format, width, height, levels, faces;
    };
    const Case cases[] = {
        {"DXT1 1x1", cCRNFmtDXT1, 1, 1, 1, 1},
        {"DXT1 5x3 full chain", cCRNFmtDXT1, 5, 3, 3, 1},
        {"DXT1 six block columns", cCRNFmtDXT1, 24, 8, 2, 1},
        {"DXT1 five block columns", cCRNFmtDXT1, 20, 12, 1, 1},
        {"DXT1 cube", cCRNFmtDXT1, 8, 8, 4, 6},
        {"DXT5 odd", cCRNFmtDXT5, 13, 9, 4, 1},
        {"DXT5 xGBR", cCRNFmtDXT5_xGBR, 8, 4, 1, 1},
        {"DXN", cCRNFmtDXN_XY, 12, 8, 2, 1},
        {"DXT5A", cCRNFmtDXT5A, 16, 4, 3, 1},
        {"ETC1", cCRNFmtETC1, 16, 16, 5, 1},
        {"ETC2 five columns", cCRNFmtETC2, 20, 8, 1, 1},
        {"ETC2 with alpha", cCRNFmtETC2A, 12, 12, 2, 1},
        {"ETC2 with alpha cube", cCRNFmtETC2A, 8, 8, 1, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const File f = MakeFile(c.format, c.width, c.height, c.levels, c.faces);
        const Output out = Write(f);
        const auto decoded = DecodeAll(out.bytes, f);
        ASSERT_EQ(out.expected.size(), decoded.size());
        for (uint32_t level = 0; level < c.levels; ++level)
            for (uint32_t face = 0; face < c.faces; ++face)
                EXPECT_EQ(out.expected[level][face], decoded[level][face]) << "level " << level << " face " << face;
    }
}

TEST(CrunchContext, EndpointRulesOfSingleBlocks)
{
    // One row pair of a DXT1 level: new endpoints wrap once (size 10: 8 then +3 gives 1), left
    // keeps the index, codes 2 and 3 both take the column's.
    File f = MakeFile(cCRNFmtDXT1, 16, 8, 1, 1);
    f.FillBlocks([](uint32_t, uint32_t, uint32_t x, uint32_t y, Block& b) {
        static const uint32_t codes[2][4] = {{0, 0, 1, 0}, {3, 2, 2, 3}};
        static const uint32_t colors[2][4] = {{8, 1, 0, 5}, {0, 0, 0, 0}};
        b.code = codes[y][x];
        b.color = colors[y][x];
        b.colorSelector = x;
    });
    Output out = Write(f);
    auto decoded = DecodeAll(out.bytes, f);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(out.expected[0][0], decoded[0][0]);
    // Block (1, 0) is colour entry 1 and block (2, 0), coded left, the same.
    EXPECT_EQ(0, std::memcmp(&decoded[0][0][8], &decoded[0][0][16], 4));

    // ETC: mode 0 keeps one endpoint, sets the flip bit and takes the untransposed selector; the
    // red +4 neighbour is individual, -4 differential.
    File e = MakeFile(cCRNFmtETC1, 12, 4, 1, 1);
    e.FillBlocks([](uint32_t, uint32_t, uint32_t x, uint32_t, Block& b) {
        b.code = 0;
        b.color = 10;
        b.color2 = x == 1 ? 11 : 12;
        b.mode = x == 0 ? 0 : 2;
        b.colorSelector = 7;
    });
    out = Write(e);
    decoded = DecodeAll(out.bytes, e);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(out.expected[0][0], decoded[0][0]);
    const uint8_t* blocks = decoded[0][0].data();
    EXPECT_EQ(0x10 << 3, blocks[2]);
    EXPECT_EQ(0x03 << 5 | 0x03 << 2 | 2 | 1, blocks[3]);
    EXPECT_EQ(0, blocks[8 + 3] & 2);
    EXPECT_EQ(0, blocks[8 + 3] & 1);
    EXPECT_EQ(0x10 << 3 | 4, blocks[16 + 0]);
    EXPECT_EQ(2, blocks[16 + 3] & 2);
}

TEST(CrunchContext, FormatsWithoutColourAndDXT3)
{
    // Alpha endpoints but no colour: opens without any colour palette.
    File a = MakeFile(cCRNFmtDXT5A, 4, 4, 1, 1);
    Output out = Write(a);
    EXPECT_EQ(0u, crnd_header_view{out.bytes.data()}.PaletteCount(0));
    ASSERT_EQ(1u, DecodeAll(out.bytes, a).size());

    // DXT3 opens, but no level decodes.
    File d = MakeFile(cCRNFmtDXT1, 4, 4, 1, 1);
    out = Write(d);
    out.bytes[kCrnOffsetFormat] = cCRNFmtDXT3;
    crnd_context* context = crnd_open_context(out.bytes.data(), uint32_t(out.bytes.size()));
    ASSERT_NE(nullptr, context);
    uint8_t block[16];
    void* faces[1] = {block};
    EXPECT_FALSE(crnd_decode_file_level(context, faces, sizeof(block), 0, 0));
    EXPECT_TRUE(crnd_close_context(context));
}

TEST(CrunchContext, DecodeArgumentsAreChecked)
{
    const File f = MakeFile(cCRNFmtDXT1, 8, 4, 1, 1);
    const Output out = Write(f);
    crnd_context* context = crnd_open_context(out.bytes.data(), uint32_t(out.bytes.size()));
    ASSERT_NE(nullptr, context);
    std::vector<uint8_t> buffer(64, 0);
    void* faces[1] = {buffer.data()};
    EXPECT_FALSE(crnd_decode_file_level(context, faces, 15, 0, 0)) << "smaller than the level";
    EXPECT_FALSE(crnd_decode_file_level(context, faces, 64, 14, 0)) << "pitch below the minimum";
    EXPECT_FALSE(crnd_decode_file_level(context, faces, 64, 18, 0)) << "pitch not a multiple of 4";
    EXPECT_FALSE(crnd_decode_file_level(context, nullptr, 64, 0, 0));
    EXPECT_FALSE(crnd_decode_file_level(context, faces, 7, 0, 0));
    EXPECT_FALSE(crnd_decode_file_level(context, faces, 64, 0, 16));
    EXPECT_FALSE(crnd_decode_level_from(context, out.bytes.data(), 0, faces, 64, 0, 0)) << "empty level";
    // A wider pitch leaves the gap untouched.
    ASSERT_TRUE(crnd_decode_file_level(context, faces, 64, 20, 0));
    EXPECT_EQ(out.expected[0][0], std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16));
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(crnd_query_data(context, &data, &size));
    EXPECT_EQ(out.bytes.data(), data);
    EXPECT_EQ(out.bytes.size(), size);
    EXPECT_TRUE(crnd_close_context(context));
    EXPECT_FALSE(crnd_close_context(nullptr));
}

TEST(CrunchContext, DamagedFilesAreRefused)
{
    File f = MakeFile(cCRNFmtDXT5, 8, 8, 1, 1);
    f.FillBlocks([](uint32_t, uint32_t, uint32_t x, uint32_t y, Block& b) {
        b.color = x;
        b.alpha[0] = y;
        b.colorSelector = 7;
        b.alphaSelector[0] = 5;
    });
    const Output good = Write(f);
    ASSERT_EQ(1u, DecodeAll(good.bytes, f).size());

    struct Case
    {
        const char* name;
        uint32_t offset, width, value;
        bool opens;
    };
    const Case cases[] = {
        {"signature", kCrnOffsetSignature, 2, 0x4879, false},
        {"header size", kCrnOffsetHeaderSize, 2, 73, false},
        {"data size beyond the bytes", kCrnOffsetDataSize, 4, 0x10000, false},
        {"no model tables", kCrnOffsetTablesSize, 2, 0, false},
        {"tables outside the file", kCrnOffsetTablesOffset, 3, 0xFFFFF0, false},
        {"palette outside the file", kCrnOffsetColorEndpoints, 3, 0xFFFFF0, false},
        {"alpha endpoints without bytes", kCrnOffsetAlphaEndpoints + 3, 3, 0, false},
        // Fewer selectors than the blocks use: the level is refused, not read out of bounds.
        {"colour selector beyond the palette", kCrnOffsetColorSelectors + 6, 2, 7, true},
        {"alpha selector beyond the palette", kCrnOffsetAlphaSelectors + 6, 2, 5, true},
        {"colour endpoint beyond the palette", kCrnOffsetColorEndpoints + 6, 2, 1, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good.bytes;
        PutBE(bytes, c.offset, c.value, c.width);
        crnd_context* context = crnd_open_context(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(c.opens, context != nullptr) << c.name;
        if (context == nullptr)
            continue;
        std::vector<uint8_t> buffer(64);
        void* faces[1] = {buffer.data()};
        EXPECT_FALSE(crnd_decode_file_level(context, faces, 64, 0, 0)) << c.name;
        crnd_close_context(context);
    }
    EXPECT_EQ(nullptr, crnd_open_context(good.bytes.data(), 61));
    EXPECT_EQ(nullptr, crnd_open_context(nullptr, 100));
}
