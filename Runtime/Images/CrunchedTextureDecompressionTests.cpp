// Crunched texture decompression: the unpacked layout of faces and levels, the format mapping and
// every refusal with its log line.
#include "Runtime/Images/CrunchedTextureDecompression.h"

#include "Runtime/Images/CrunchTestWriter.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace crunch_test;

namespace
{
// Builds small Crunch files with the test writer, decompresses them and checks the bytes, size,
// format and log. SmallFile describes a file, and Write turns it into the file's bytes plus the
// expected blocks for each level and face. The success test walks the returned block with the same
// size functions the decompressor uses, while the refusal tests capture the log and compare text,
// line and file name. The message texts are repeated here on purpose of comparison, so a changed
// message in the decompressor fails these tests.
const char kLevelFailed[] = "Failed unpacking crunch mip level.";

// Makes a file whose block indices vary with level, face and position, so that mixed-up faces,
// levels or blocks are likely to change the compared bytes. Alpha palettes are added for ETC2A
// only; a DXT5 caller has to supply its own, as the layout test does.
File SmallFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    File f = File::Of(format, width, height, levels, faces);
    const bool etc = f.IsETC();
    // Three endpoints go with the % 3 in the block pattern, and the two selectors below with its %
    // 2. Palette sizes and moduli have to change together, or blocks would point outside the
    // palettes.
    f.colorEndpoints = {etc ? 0x02030405u : 0xF81F07E0u, etc ? 0x01100F0Eu : 0x001FF800u, etc ? 0x05040506u : 0x12344321u};
    f.colorSelectors = {{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3, 0, 3}, {}};
    if (format == cCRNFmtETC2A)
    {
        f.alphaEndpoints = {0x1234, 0xFF00};
        f.alphaSelectors = {{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}};
    }
    f.FillBlocks([](uint32_t level, uint32_t face, uint32_t x, uint32_t y, Block& b) {
        // For level 1, face 2, x 1, y 0 this gives color (1 + 2 + 1 + 0) % 3 = 1, color2 (1 + 4 +
        // 1) % 3 = 0, mode 3 % 4 = 3 and selector 3 % 2 = 1.
        b.color = (level + face + x + y) % 3;
        b.color2 = (level + 2 * face + x) % 3;
        b.mode = (x + face) % 4;
        b.colorSelector = (x + y + face) % 2;
    });
    return f;
}
}

TEST(CrunchedTextureDecompression, UnpacksEveryFaceAndLevelInTextureLayout)
{
    struct Case
    {
        const char* name;
        uint32_t crunchFormat;
        // textureFormat is the crunched format handed in; unpackedFormat is the value that must
        // replace it.
        int32_t textureFormat, width, height, levels, faces;
        int32_t unpackedFormat;
    };
    // The 5x3 case covers sizes that are not whole blocks, the cube covers the spacing between
    // faces, and 16x4 covers a chain whose height reaches 1 before its width does.
    const Case cases[] = {
        {"DXT1 5x3", cCRNFmtDXT1, 28, 5, 3, 3, 1, 10},
        {"DXT1 cube", cCRNFmtDXT1, 28, 8, 8, 4, 6, 10},
        {"DXT5", cCRNFmtDXT5, 29, 16, 4, 5, 1, 12},
        {"ETC1", cCRNFmtETC1, 64, 8, 8, 4, 1, 34},
        {"ETC2 with alpha", cCRNFmtETC2A, 65, 4, 8, 4, 1, 47},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        File f = SmallFile(c.crunchFormat, uint32_t(c.width), uint32_t(c.height), uint32_t(c.levels), uint32_t(c.faces));
        if (c.crunchFormat == cCRNFmtDXT5)
        {
            // SmallFile gives DXT5 no alpha, so one endpoint and one selector are added here and
            // the blocks are filled again with a pattern that sets just the color index.
            f.alphaEndpoints = {0x8040};
            f.alphaSelectors = {{7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0}};
            f.FillBlocks([](uint32_t, uint32_t, uint32_t x, uint32_t, Block& b) { b.color = x % 3; });
        }
        const Output out = Write(f);
        // Goes in as the file's length and must come back as the block's size, which is checked
        // below.
        uint32_t size = uint32_t(out.bytes.size());
        TextureFormat format = TextureFormat(c.textureFormat);
        LogTestCapture capture;
        uint8_t* block = static_cast<uint8_t*>(DecompressCrunchedTexture(out.bytes.data(), size, format, c.levels, c.width,
            c.height, c.faces, kMemTempAlloc));
        ASSERT_NE(nullptr, block);
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_EQ(c.unpackedFormat, int32_t(format));
        // Has to be computed after the call, since it depends on the unpacked format that the call
        // stores in format.
        const uint32_t faceSize = uint32_t(ComputeFullMipChainByteSize(c.width, c.height, format));
        EXPECT_EQ(faceSize * uint32_t(c.faces), size);
        // The low four address bits are zero exactly when the block is aligned to 16.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) & 15);
        for (int32_t face = 0; face < c.faces; ++face)
        {
            uint32_t offset = 0;
            for (int32_t level = 0; level < c.levels; ++level)
            {
                const std::vector<uint8_t>& expected = out.expected[level][face];
                // ETC levels narrower than a block run on into the next level: check the last
                // level fully and the others as far as they are not overwritten.
                const int32_t w = std::max(1, c.width >> level), h = std::max(1, c.height >> level);
                const uint32_t levelSize = uint32_t(ComputeImageByteSize(w, h, format));
                const size_t compared = std::min<size_t>(expected.size(), levelSize);
                EXPECT_EQ(0, std::memcmp(expected.data(), block + face * faceSize + offset, compared))
                    << "face " << face << " level " << level;
                // Levels follow each other without gaps. For DXT1 at 5x3 the levels take 16, 8 and
                // 8 bytes, so they start at 0, 16 and 24 within their face.
                offset += levelSize;
            }
        }
        KavriFree(block, kMemTempAlloc);
    }
}

// Only the pointer and the size are checked, because the block's content is left unset when no
// level is decoded.
TEST(CrunchedTextureDecompression, ZeroLevelsGiveAnUnwrittenBlock)
{
    const Output out = Write(SmallFile(cCRNFmtDXT1, 8, 8, 1, 1));
    uint32_t size = uint32_t(out.bytes.size());
    TextureFormat format = TextureFormat(28);
    void* block = DecompressCrunchedTexture(out.bytes.data(), size, format, 0, 8, 8, 1, kMemTempAlloc);
    ASSERT_NE(nullptr, block);
    // The size is that of the whole chain in the unpacked format, although zero levels were asked
    // for.
    EXPECT_EQ(uint32_t(ComputeFullMipChainByteSize(8, 8, TextureFormat(10))), size);
    KavriFree(block, kMemTempAlloc);
}

// Each case breaks one condition and expects null, a single log entry and a known format value
// afterwards.
TEST(CrunchedTextureDecompression, RefusalsReportTheirLine)
{
    const File good = SmallFile(cCRNFmtDXT1, 8, 8, 2, 1);
    const Output out = Write(good);
    // Differs from the good file in userData0 alone, so the refusal can only come from that field.
    File old = good;
    old.userData0 = 0;
    const Output oldFile = Write(old);
    File cube = SmallFile(cCRNFmtDXT1, 8, 8, 1, 6);
    const Output cubeFile = Write(cube);
    // The format is patched in the finished bytes, which leaves the DXT1 level data behind a DXT3
    // header. The format mapping still runs, hence the 11 expected afterwards.
    std::vector<uint8_t> dxt3 = out.bytes;
    dxt3[kCrnOffsetFormat] = cCRNFmtDXT3;
    std::vector<uint8_t> badSignature = out.bytes;
    badSignature[0] = 0;

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t mips, width, height, faces;
        const char* message;
        int line;
        // Shows how far the call got: 28 is the value passed in and means a refusal before the
        // mapping, while 10 or 11 means the mapping had already been stored.
        int32_t formatAfter;
    };
    const Case cases[] = {
        {"no header", &badSignature, 2, 8, 8, 1, "Failed getting crunch texture info.", 26, 28},
        {"older encoder", &oldFile.bytes, 2, 8, 8, 1,
            "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen "
            "when loading AssetBundles containing Crunch-compressed textures built with Kavri version prior to 2017.3",
            32, 28},
        {"more levels than the file", &out.bytes, 3, 8, 8, 1, kLevelFailed, 73, 10},
        {"other width", &out.bytes, 1, 16, 8, 1, kLevelFailed, 73, 10},
        {"other height", &out.bytes, 1, 8, 4, 1, kLevelFailed, 73, 10},
        {"more faces than asked for", &cubeFile.bytes, 1, 8, 8, 1, kLevelFailed, 73, 10},
        {"DXT3 levels", &dxt3, 1, 8, 8, 1, kLevelFailed, 73, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogTestCapture capture;
        uint32_t size = uint32_t(c.bytes->size());
        TextureFormat format = TextureFormat(28);
        EXPECT_EQ(nullptr, DecompressCrunchedTexture(c.bytes->data(), size, format, c.mips, c.width, c.height, c.faces, kMemTempAlloc))
            << c.name;
        // Exactly one entry is wanted, so a failure path that reported twice would fail here. The
        // assert also guards the indexing of entry 0 below.
        ASSERT_EQ(1u, capture.listened.size()) << c.name;
        // The captured text ends in a line break that the message itself does not have.
        EXPECT_EQ(std::string(c.message) + "\n", capture.listened[0].text) << c.name;
        EXPECT_EQ(c.line, capture.listened[0].line) << c.name;
        EXPECT_EQ("", capture.listened[0].file) << c.name;
        EXPECT_EQ(c.formatAfter, int32_t(format)) << c.name;
    }
}

TEST(CrunchedTextureDecompression, OtherCrunchFormatsKeepTheCallersFormat)
{
    // ETC2 without alpha has no unpacked format of its own: the caller's crunched format stays,
    // which has no image size, so nothing is unpacked.
    const Output out = Write(SmallFile(cCRNFmtETC2, 8, 4, 1, 1));
    uint32_t size = uint32_t(out.bytes.size());
    TextureFormat format = TextureFormat(64);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, DecompressCrunchedTexture(out.bytes.data(), size, format, 1, 8, 4, 1, kMemTempAlloc));
    // Unchanged, because the mapping falls through to its default case.
    EXPECT_EQ(64, int32_t(format));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::string(kLevelFailed) + "\n", capture.listened[0].text);
}
