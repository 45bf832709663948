// CRC-32 against zlib's crc32 as an outside oracle, over many lengths, contents and piece splits.
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

TEST(CRC32, MatchesZlibForEveryLengthAndSplit)
{
    std::vector<unsigned char> data(1500);
    // A fixed seed gives the same bytes on each run. It must not be zero, because these shifts and
    // xors would then produce zeros forever.
    uint32_t state = 2463534242u;
    for (unsigned char& byte : data)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state);
    }
    static const size_t kLengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 63, 64, 255, 256, 1023, 1500};
    for (size_t length : kLengths)
    {
        // With a null buffer zlib's crc32 returns its starting value, which the outer call
        // continues from.
        uLong expected = crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(length));
        EXPECT_EQ(static_cast<uint32_t>(expected), ComputeCRC32(data.data(), length)) << length;
        static const size_t kPieces[] = {1, 3, 64};
        for (size_t piece : kPieces)
        {
            uint32_t crc = CRC32Init();
            // The last piece is cut to what is left: length 7 in pieces of 3 is fed as 3, 3 and 1.
            // For length 0 the loop does not run and the start value is finished directly.
            for (size_t offset = 0; offset < length; offset += piece)
                crc = CRC32Update(crc, data.data() + offset, length - offset < piece ? length - offset : piece);
            EXPECT_EQ(static_cast<uint32_t>(expected), CRC32Finish(crc)) << length << " " << piece;
        }
    }
}

TEST(CRC32, MatchesZlibOnConstantBytes)
{
    // Uniform data, which the generated bytes above do not offer, including runs of zeros and of
    // 0xFF.
    static const unsigned char kValues[] = {0x00, 0xFF, 0x80, 0x01};
    for (unsigned char value : kValues)
    {
        std::vector<unsigned char> data(333, value);
        uLong expected = crc32(0L, data.data(), static_cast<uInt>(data.size()));
        EXPECT_EQ(static_cast<uint32_t>(expected), ComputeCRC32(data.data(), data.size())) << int(value);
    }
}
