// Hash128 text form (bytes in memory order, high nibble first) and parsing.
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    Hash128 HashOfBytes(const uint8_t (&bytes)[16])
    {
        Hash128 hash;
        memcpy(hash.hashData.bytes, bytes, 16);
        return hash;
    }
}

TEST(Hash128, DefaultIsZeroAndFold32XorsTheFourWords)
{
    Hash128 hash;
    for (uint8_t b : hash.hashData.bytes)
        EXPECT_EQ(0, b);
    hash.hashData.u32[0] = 0x11110000u;
    hash.hashData.u32[1] = 0x00002222u;
    hash.hashData.u32[2] = 0x01010101u;
    hash.hashData.u32[3] = 0x10000001u;
    EXPECT_EQ(0x11110000u ^ 0x00002222u ^ 0x01010101u ^ 0x10000001u, hash.Fold32());
}

TEST(Hash128, TextRoundTripWritesBytesInMemoryOrder)
{
    const uint8_t bytes[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
    Hash128 hash = HashOfBytes(bytes);
    EngineString text = Hash128ToString(hash);
    EXPECT_STREQ("0102030405060708090a0b0c0d0e0f10", text.c_str());
    EXPECT_EQ(kMemString.identifier, text.GetLabel().identifier);
    EXPECT_STREQ("0102030405060708090a0b0c0d0e0f10", Hash128ToStringByValue(hash).c_str());
    EXPECT_EQ(hash, StringToHash128(text));
}

TEST(Hash128, TextDiffersFromTheGUIDFormOfTheSameBytes)
{
    const uint8_t bytes[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    Hash128 hash = HashOfBytes(bytes);
    GUID guid;
    memcpy(guid.data, bytes, 16);
    EXPECT_STREQ("123456789abcdef00000000000000000", Hash128ToString(hash).c_str());
    EXPECT_STREQ("21436587a9cbed0f0000000000000000", GUIDToString(guid).c_str());
}

TEST(Hash128, ParsingShortLongAndMalformedText)
{
    struct Case
    {
        const char* text;
        uint8_t bytes[16];
    };
    static const Case kCases[] = {
        {"", {}},
        {"A", {}},
        {"ABC", {0xAB}},
        {"abCD", {0xAB, 0xCD}},
        {"zz1g", {0x00, 0x10}},
        {"0102030405060708090a0b0c0d0e0f10ffffffff", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"0102030405060708090a0b0c0d0e0f1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
    };
    for (const Case& c : kCases)
    {
        Hash128 parsed = StringToHash128(c.text, strlen(c.text));
        EXPECT_EQ(0, memcmp(c.bytes, parsed.hashData.bytes, 16)) << c.text;
        EXPECT_EQ(parsed, StringToHash128(EngineString(c.text))) << c.text;
    }
}

TEST(Hash128, Fill16BytesZeroPadded)
{
    const uint8_t source[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (size_t length : {0u, 1u, 15u, 16u, 20u})
    {
        uint8_t destination[18];
        memset(destination, 0xEE, sizeof(destination));
        Fill16BytesZeroPadded(destination, source, length);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(i < length ? source[i] : 0, destination[i]) << length << " " << i;
        EXPECT_EQ(0xEE, destination[16]);
    }
}
