// CRC-32 against the standard check value, fed whole and in pieces.
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks CRC-32 results both from the one-call function and from the init, update, finish
// sequence, where the running value returned by one update is passed to the next.
TEST(CRC32, StandardCheckValues)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    };
    static const Case kCases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.crc, ComputeCRC32(c.text, strlen(c.text))) << c.text;
}

TEST(CRC32, PiecesGiveTheSameValueAsOneUpdate)
{
    const char* text = "The quick brown fox jumps over the lazy dog";
    size_t length = strlen(text);
    // The bound is inclusive, so the 43-byte text gets 44 splits; 0 and 43 make one of the two
    // pieces empty.
    for (size_t split = 0; split <= length; ++split)
    {
        uint32_t crc = CRC32Init();
        crc = CRC32Update(crc, text, split);
        crc = CRC32Update(crc, text + split, length - split);
        EXPECT_EQ(0x414FA339u, CRC32Finish(crc)) << split;
    }
}
