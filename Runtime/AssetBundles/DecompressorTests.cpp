// The decompressor factory and the LZ4 block codec.
#include "Runtime/AssetBundles/Decompressor.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <string>
#include <vector>

namespace
{
    // Packs text into one raw LZ4 block, the input for the decompression tests below. The size of
    // text isn't stored in the block, so callers keep it themselves.
    std::vector<char> Compress(const std::string& text)
    {
        // LZ4_compressBound gives the worst-case packed size, so compression cannot run out of
        // room; the second resize trims the buffer to the bytes really written.
        std::vector<char> out(size_t(LZ4_compressBound(int(text.size()))));
        out.resize(size_t(LZ4_compress_default(text.data(), out.data(), int(text.size()), int(out.size()))));
        return out;
    }
}

TEST(Decompressor, BothLz4TypesRestoreTheBytes)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "shader program text " + std::to_string(i % 7);
    const std::vector<char> packed = Compress(text);
    // One packed block serves both types, because LZ4 HC differs only in how the compressor
    // searches and yields the same block format.
    for (int32_t type : {kCompressionLz4, kCompressionLz4HC})
    {
        Decompressor* d = CreateDecompressor(type, kMemTempAlloc);
        ASSERT_NE(nullptr, d);
        std::vector<char> out(text.size());
        // Both sizes are in-out arguments: room on the way in, bytes consumed and produced on the
        // way out.
        uint32_t sourceSize = uint32_t(packed.size());
        uint32_t destinationSize = uint32_t(out.size());
        EXPECT_TRUE(d->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize));
        EXPECT_EQ(text.size(), destinationSize);
        EXPECT_EQ(text, std::string(out.data(), out.size()));
        KAVRI_DELETE(d, kMemTempAlloc);
    }
}

TEST(Decompressor, CorruptOrTooLargeDataFails)
{
    // A thousand equal bytes pack well, so the data is valid and only the 100-byte destination
    // makes the call fail.
    const std::vector<char> packed = Compress(std::string(1000, 'x'));
    Decompressor* d = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    ASSERT_NE(nullptr, d);
    std::vector<char> small(100);
    uint32_t sourceSize = uint32_t(packed.size());
    uint32_t destinationSize = uint32_t(small.size());
    EXPECT_FALSE(d->Decompress(packed.data(), &sourceSize, small.data(), &destinationSize));
    EXPECT_EQ(0u, destinationSize);
    const std::vector<char> garbage(64, char(0xF0));
    std::vector<char> out(1000);
    // The failed call above wrote to both sizes, so they are set again before reuse.
    sourceSize = uint32_t(garbage.size());
    destinationSize = uint32_t(out.size());
    EXPECT_FALSE(d->Decompress(garbage.data(), &sourceSize, out.data(), &destinationSize));
    KAVRI_DELETE(d, kMemTempAlloc);
}

TEST(Decompressor, UnsupportedTypesReportAndGiveNull)
{
    LogTestCapture capture;
    EXPECT_EQ(nullptr, CreateDecompressor(kCompressionNone, kMemTempAlloc));
    EXPECT_TRUE(capture.listened.empty());
    // Type 1 is named in the enum but has no codec here; 4 and -1 lie outside the enum.
    for (int32_t type : {1, 4, -1})
    {
        EXPECT_EQ(nullptr, CreateDecompressor(type, kMemTempAlloc));
        // Stops the test before back() is called on an empty list. The list isn't cleared between
        // rounds, but the type number in the text tells a new report from an old one.
        ASSERT_FALSE(capture.listened.empty());
        EXPECT_EQ("Decompressing this format (" + std::to_string(type) + ") is not supported on this platform.\n", capture.listened.back().text);
    }
}
