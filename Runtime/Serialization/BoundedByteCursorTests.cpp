// BoundedByteCursor: reads in both byte orders, alignment from the block start, and refusals that
// leave the cursor where it was.
#include "Runtime/Serialization/BoundedByteCursor.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

TEST(BoundedByteCursor, ReadsFieldsInEitherByteOrder)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    struct Case
    {
        bool swap;
        uint16_t u16;
        uint32_t u32;
        int64_t i64;
    };
    const Case kCases[] = {
        {false, 0x0201, 0x06050403u, int64_t(0x0E0D0C0B0A090807ull)},
        {true, 0x0102, 0x03040506u, int64_t(0x0708090A0B0C0D0Eull)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.swap);
        BoundedByteCursor cursor(bytes, sizeof(bytes), c.swap);
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0;
        ASSERT_TRUE(cursor.ReadUInt8(u8));
        EXPECT_EQ(0x01, u8);
        cursor = BoundedByteCursor(bytes, sizeof(bytes), c.swap);
        ASSERT_TRUE(cursor.ReadUInt16(u16));
        ASSERT_TRUE(cursor.ReadUInt32(u32));
        ASSERT_TRUE(cursor.ReadInt64(i64));
        EXPECT_EQ(c.u16, u16);
        EXPECT_EQ(c.u32, u32);
        EXPECT_EQ(c.i64, i64);
        EXPECT_EQ(14u, cursor.Position());
        EXPECT_EQ(1u, cursor.Left());
    }
}

TEST(BoundedByteCursor, FieldsThatDoNotFitAreRefusedWithoutMoving)
{
    const uint8_t bytes[6] = {};
    BoundedByteCursor cursor(bytes, sizeof(bytes), false);
    ASSERT_TRUE(cursor.Skip(3));
    uint32_t u32 = 7;
    int64_t i64 = 7;
    uint32_t words[4] = {};
    EXPECT_FALSE(cursor.ReadUInt32(u32));
    EXPECT_FALSE(cursor.ReadInt64(i64));
    EXPECT_FALSE(cursor.ReadWords(words));
    EXPECT_FALSE(cursor.Skip(4));
    EXPECT_EQ(3u, cursor.Position());
    EXPECT_EQ(7u, u32);
    // From 3 the next multiple of 4 lies inside the block; from 5 it would not.
    EXPECT_TRUE(cursor.Align());
    EXPECT_EQ(4u, cursor.Position());
    ASSERT_TRUE(cursor.Skip(1));
    EXPECT_FALSE(cursor.Align());
    EXPECT_EQ(5u, cursor.Position());
}

TEST(BoundedByteCursor, CountsAreBoundedByTheBytesLeft)
{
    const uint8_t bytes[8] = {};
    BoundedByteCursor cursor(bytes, sizeof(bytes), false);
    EXPECT_TRUE(cursor.CountFits(2, 4));
    EXPECT_FALSE(cursor.CountFits(3, 4));
    EXPECT_FALSE(cursor.CountFits(-1, 1));
    EXPECT_FALSE(cursor.CountFits(INT32_MAX, 0x7FFFFFFF));
}

TEST(BoundedByteCursor, TextsStopAtTheirNulOrAtTheEnd)
{
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
    BoundedByteCursor cursor(bytes, sizeof(bytes), false);
    EngineString text;
    ASSERT_TRUE(cursor.ReadText(text));
    EXPECT_STREQ("ab", text.c_str());
    EXPECT_EQ(3u, cursor.Position());
    // In place, an unterminated text is refused and the cursor stays.
    EXPECT_EQ(nullptr, cursor.ReadTextInPlace());
    EXPECT_EQ(3u, cursor.Position());
    // Copied, it is taken whole and the cursor stops at the end.
    EXPECT_FALSE(cursor.ReadText(text));
    EXPECT_STREQ("cd", text.c_str());
    EXPECT_TRUE(cursor.AtEnd());

    BoundedByteCursor inPlace(bytes, sizeof(bytes), false);
    EXPECT_STREQ("ab", inPlace.ReadTextInPlace());
    EXPECT_EQ(3u, inPlace.Position());
}

TEST(BoundedByteCursor, RangeWithItsEndBeforeItsBeginningHoldsNothing)
{
    const uint8_t bytes[4] = {};
    BoundedByteCursor cursor = BoundedByteCursor::Between(bytes + 3, bytes + 1, false);
    EXPECT_EQ(0u, cursor.Size());
    EXPECT_EQ(bytes + 3, cursor.Current());
    uint8_t value;
    EXPECT_FALSE(cursor.ReadUInt8(value));
}
