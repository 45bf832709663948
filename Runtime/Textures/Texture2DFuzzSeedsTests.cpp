// The seed corpus of the Texture2D read fuzzer, made by our own writer: every seed must read as
// the fuzzer reads it. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them
// to FuzzCorpus/Texture2D/ there.
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture2DTransferTestSupport.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // Builds stored textures in memory, turns each into fuzzer input and checks that a texture
    // reads it to the end. Stored makes a consistent texture, Texture2DSeeds alters some of them,
    // and Seed serialises the result behind one mode byte. The test strips that byte again before
    // reading, and the optional export writes the bytes with it.
    struct NamedSeed
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool hasPixels;
    };

    StoredTexture2D Stored(int32_t width, int32_t height, int32_t format, int32_t mipCount)
    {
        StoredTexture2D stored;
        stored.m_Name = "Seed";
        stored.m_Width = width;
        stored.m_Height = height;
        stored.m_TextureFormat = format;
        stored.m_MipCount = mipCount;
        // The size covers the whole chain: 8 x 8 with 4 levels is 64 + 16 + 4 + 1 = 85 texels, 340
        // bytes at 4 bytes each.
        stored.m_CompleteImageSize = int32_t(ComputeMipChainByteSize64(width, height, TextureFormat(format), mipCount));
        stored.m_ImageCount = 1;
        // The pattern wraps at 256: byte 37 is 259 - 256 = 3.
        for (int32_t i = 0; i < stored.m_CompleteImageSize; ++i)
            stored.imageData.bytes.push_back(uint8_t(i * 7));
        return stored;
    }

    std::vector<uint8_t> Seed(uint8_t mode, StoredTexture2D& stored)
    {
        std::vector<uint8_t> bytes = TransferToBytes(stored, false, 0);
        // The fuzzer takes its steps from this first byte: 3 uploads, extracts and rebuilds mips,
        // 1 only uploads, and 0 only reads.
        bytes.insert(bytes.begin(), mode);
        return bytes;
    }

    std::vector<NamedSeed> Texture2DSeeds()
    {
        std::vector<NamedSeed> seeds;
        StoredTexture2D square = Stored(8, 8, 4, 4);
        seeds.push_back({"rgba32-mips", Seed(3, square), true});
        StoredTexture2D npot = Stored(10, 6, 4, 1);
        seeds.push_back({"rgba32-npot", Seed(3, npot), true});
        // 6 is no multiple of the 4-texel block, so each axis takes 2 blocks, the second partly
        // outside the image.
        StoredTexture2D dxt = Stored(6, 6, 10, 1);
        seeds.push_back({"dxt1-off-blocks", Seed(3, dxt), true});
        StoredTexture2D oversized = Stored(4, 4, 4, 1);
        // The recorded size stays 4 * 4 * 4 = 64 bytes while 80 are stored; the mismatch must
        // leave the texture without a pixel block.
        oversized.imageData.bytes.resize_initialized(80);
        seeds.push_back({"image-data-too-large", Seed(1, oversized), false});
        StoredTexture2D streamed = Stored(4, 4, 4, 1);
        // The pixels are named by path instead of stored inline, yet a block is still expected
        // after the read.
        streamed.imageData.bytes.clear();
        streamed.m_IsReadable = false;
        streamed.m_StreamData.path = "sharedassets0.resS";
        seeds.push_back({"streamed", Seed(0, streamed), true});
        return seeds;
    }

    class Texture2DFuzzSeeds : public Texture2DDeviceTest
    {
    };
}

TEST_F(Texture2DFuzzSeeds, SeedsReadTheirTexture)
{
    for (const NamedSeed& seed : Texture2DSeeds())
    {
        SCOPED_TRACE(seed.name);
        Texture2D* texture = NewTexture();
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        LogTestCapture capture;
        // Holds for the mismatched seed too: its bytes are consumed to the end even though its
        // pixels are not kept.
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*texture, data));
        EXPECT_EQ(seed.hasPixels, texture->GetSharedTextureData() != nullptr);
        EXPECT_STREQ("Seed", texture->GetName());
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : Texture2DSeeds())
        {
            // The folder has to exist already, since fopen creates no directories.
            const std::string path = std::string(folder) + "/FuzzCorpus/Texture2D/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
