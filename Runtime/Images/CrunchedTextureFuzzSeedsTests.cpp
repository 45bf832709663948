// The seed corpus of the crunched texture fuzzer, made by the test writer: every seed unpacks.
// With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/CrunchedTexture/ there.
#include "Runtime/Images/CrunchTestWriter.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace crunch_test;

namespace
{
// Builds a fixed set of small Crunch files and checks that each one decompresses to a block. Seeds
// pairs a name with a File from Seed, and the test writes each to bytes and unpacks it with the
// file's own size, levels and faces. When the environment variable is set, the list is built again
// and the bytes are saved, with the seed's name as the file name.
struct NamedSeed
{
    const char* name;
    File file;
};

File Seed(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    File f = File::Of(format, width, height, levels, faces);
    const bool etc = f.IsETC();
    // Palettes are filled only for the channels the format has: three endpoints and two selectors
    // each, matching the moduli used for the blocks.
    if (f.HasColor())
    {
        f.colorEndpoints = {etc ? 0x03101010u : 0xF81F07E0u, etc ? 0x02111213u : 0x001FF800u, etc ? 0x07001F00u : 0x55AA33CCu};
        f.colorSelectors = {{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3, 0, 3}, {2, 2, 2, 2}};
    }
    if (f.HasAlpha())
    {
        f.alphaEndpoints = {0x10F0, 0xF010, 0x7777};
        f.alphaSelectors = {{0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0}, {1, 1, 1, 1}};
    }
    f.FillBlocks([&](uint32_t level, uint32_t face, uint32_t x, uint32_t y, Block& b) {
        // One number drives all the indices. Level 1, face 2, x 1, y 1 gives n = 1 + 6 + 5 + 7 =
        // 19, so mode is 3, color 1, color2 2 and colorSelector 1.
        const uint32_t n = level + face * 3 + x * 5 + y * 7;
        b.code = n % (etc ? 4 : 3);
        b.mode = n % 4;
        b.color = n % 3;
        b.color2 = (n + 1) % 3;
        b.alpha[0] = n % 3;
        b.alpha[1] = (n + 2) % 3;
        b.colorSelector = n % 2;
        b.alphaSelector[0] = (n + 1) % 2;
        b.alphaSelector[1] = n % 2;
    });
    return f;
}

std::vector<NamedSeed> Seeds()
{
    return {
        {"dxt1-1x1", Seed(cCRNFmtDXT1, 1, 1, 1, 1)},
        {"dxt1-odd-chain", Seed(cCRNFmtDXT1, 13, 7, 4, 1)},
        {"dxt1-cube", Seed(cCRNFmtDXT1, 8, 8, 2, 6)},
        {"dxt5-wide", Seed(cCRNFmtDXT5, 24, 8, 2, 1)},
        {"etc1-chain", Seed(cCRNFmtETC1, 16, 16, 5, 1)},
        {"etc2a-cube", Seed(cCRNFmtETC2A, 8, 8, 1, 6)},
    };
}
}

TEST(CrunchedTextureFuzzSeeds, SeedsUnpack)
{
    for (const NamedSeed& seed : Seeds())
    {
        SCOPED_TRACE(seed.name);
        const Output out = Write(seed.file);
        uint32_t size = uint32_t(out.bytes.size());
        // The same starting value serves every seed, because each seed's Crunch format has its own
        // unpacked format that replaces it.
        TextureFormat format = TextureFormat(28);
        void* block = DecompressCrunchedTexture(out.bytes.data(), size, format, int32_t(seed.file.levels),
            int32_t(seed.file.width), int32_t(seed.file.height), int32_t(seed.file.faces), kMemTempAlloc);
        ASSERT_NE(nullptr, block);
        KavriFree(block, kMemTempAlloc);
    }

    // Without the variable nothing is written, so an ordinary run leaves the disk alone.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : Seeds())
        {
            const Output out = Write(seed.file);
            const std::string path = std::string(folder) + "/FuzzCorpus/CrunchedTexture/" + seed.name;
            // Opening for writing does not create folders: the target folder has to exist already,
            // or the assert below stops the test.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(out.bytes.data(), 1, out.bytes.size(), file);
            std::fclose(file);
        }
}
