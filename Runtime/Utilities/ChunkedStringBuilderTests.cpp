// Tests of the chunked string builder's append step, chunk layout and number texts.
#include "Runtime/Utilities/ChunkedStringBuilder.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks how appended and directly written text is laid out in chunks, and which texts the number
// appends produce. Chunk sizes of 4 and 8 bytes make short inputs cross chunk borders. This helper
// copies each chunk by its used length, since chunk data carries no terminator, so a test can
// compare the whole layout at once.
static std::vector<std::string> ChunkTexts(const ChunkedStringBuilder& builder)
{
    std::vector<std::string> texts;
    for (const ChunkedStringBuilder::Chunk& chunk : builder.GetChunks())
        texts.emplace_back(chunk.data, chunk.used);
    return texts;
}

TEST(ChunkedStringBuilder, FirstAppendStartsOneChunk)
{
    ChunkedStringBuilder builder(512, kMemTempAlloc);
    builder.AppendInt(42);
    ASSERT_EQ(1u, builder.GetChunks().size());
    const ChunkedStringBuilder::Chunk& chunk = builder.GetChunks()[0];
    EXPECT_EQ(2u, chunk.used);
    EXPECT_EQ(512u, chunk.capacity);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(chunk.data) % 16);
    // Zero although two bytes are held: the only chunk is also the last, and the last is not
    // counted.
    EXPECT_EQ(0u, builder.GetFullLength());
    EXPECT_EQ(EngineString("42"), builder.ToString());
    EXPECT_EQ(kMemTempAlloc, builder.ToString().GetLabel());
}

TEST(ChunkedStringBuilder, TextSplitsAcrossChunksAtAnyByte)
{
    struct Case { const char* first; const char* second; std::vector<std::string> chunks; size_t fullLength; };
    // The full length leaves out the last chunk even when that one is full: "123" and "456789abc"
    // make 12 bytes in three chunks, of which 8 are counted. In the third case "1234" fills its
    // chunk exactly, and only the "5" opens the next.
    const Case cases[] = {
        {"12", "345", {"1234", "5"}, 4},
        {"12", "123456", {"1212", "3456"}, 4},
        {"1234", "5", {"1234", "5"}, 4},
        {"123", "456789abc", {"1234", "5678", "9abc"}, 8},
    };
    for (const Case& c : cases)
    {
        ChunkedStringBuilder builder(4, kMemTempAlloc);
        builder.Append(c.first).Append(c.second);
        EXPECT_EQ(c.chunks, ChunkTexts(builder)) << c.first << "+" << c.second;
        EXPECT_EQ(c.fullLength, builder.GetFullLength()) << c.first << "+" << c.second;
        EXPECT_EQ(std::string(c.first) + c.second, std::string(builder.ToString().c_str()));
    }
}

TEST(ChunkedStringBuilder, FullChunkIsFollowedByANewOneNeverMoved)
{
    ChunkedStringBuilder builder(4, kMemDefault);
    builder.Append("abcd");
    ASSERT_EQ(1u, builder.GetChunks().size());
    const char* firstStorage = builder.GetChunks()[0].data;
    // Twenty single bytes fill five more chunks of 4, giving 6 chunks and 24 bytes with the first
    // "abcd".
    for (int i = 0; i < 20; ++i)
        builder.Append("x");
    EXPECT_EQ(6u, builder.GetChunks().size());
    EXPECT_EQ(firstStorage, builder.GetChunks()[0].data);
    EXPECT_EQ(4u, builder.GetChunks()[0].capacity);
    EXPECT_EQ(24u, builder.GetLength());
}

TEST(ChunkedStringBuilder, NumberAppendsUseTheNumberTexts)
{
    ChunkedStringBuilder builder(8, kMemTempAlloc);
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would give a wider type. 1e20f prints as the nearest float,
    // 100000002004087734272.
    builder.AppendSInt8(-128).Append(",").AppendUInt8(255).Append(",").AppendFloat(0.1f).Append(",")
        .AppendSInt16(-32768).Append(",").AppendUInt16(65535).Append(",").AppendInt(-2147483647 - 1).Append(",")
        .AppendUInt32(4294967295u).Append(",").AppendSInt64(INT64_MIN).Append(",").AppendUInt64(UINT64_MAX).Append(",")
        .AppendDouble(0.5).Append(",").AppendFloat(1e20f);
    EXPECT_EQ(EngineString("-128,255,0.100000,-32768,65535,-2147483648,4294967295,-9223372036854775808,"
                           "18446744073709551615,0.500000,100000002004087734272.000000"),
        builder.ToString());
}

TEST(ChunkedStringBuilder, EmptyAppendLeavesBuilderWithoutChunks)
{
    ChunkedStringBuilder builder(4, kMemTempAlloc);
    // A zero length returns before any chunk is started, so nothing is allocated.
    builder.Append("");
    EXPECT_TRUE(builder.GetChunks().empty());
    EXPECT_TRUE(builder.ToString().empty());
}

TEST(ChunkedStringBuilder, WriteRangesCommitTheCursorAndStartChunksOnlyWhenFull)
{
    ChunkedStringBuilder builder(4, kMemTempAlloc);
    char* cursor = nullptr;
    // No chunk yet: a first one is started whatever the flag.
    char* room = builder.GetWriteRange(cursor, false);
    ASSERT_NE(nullptr, room);
    ASSERT_EQ(1u, builder.GetChunks().size());
    EXPECT_EQ(builder.GetChunks()[0].data, room);
    EXPECT_EQ(room + 4, cursor);

    // Writing two bytes and asking again commits them and continues after them.
    room[0] = 'a';
    room[1] = 'b';
    // The cursor has to be pulled back from the chunk's end to the end of the written text;
    // otherwise all four bytes would be committed instead of two.
    cursor = room + 2;
    char* next = builder.GetWriteRange(cursor, true);
    EXPECT_EQ(room + 2, next);
    EXPECT_EQ(room + 4, cursor);
    EXPECT_EQ(2u, builder.GetChunks()[0].used);

    // A full chunk: without need of space it is handed back with no room; with need, a new chunk.
    next[0] = 'c';
    next[1] = 'd';
    cursor = next + 2;
    char* none = builder.GetWriteRange(cursor, false);
    EXPECT_EQ(room + 4, none);
    EXPECT_EQ(room + 4, cursor);
    EXPECT_EQ(1u, builder.GetChunks().size());
    // The cursor still stands at the end of the first chunk, so this call commits the same 4 bytes
    // again, without effect, and then starts the second chunk.
    char* fresh = builder.GetWriteRange(cursor, true);
    ASSERT_EQ(2u, builder.GetChunks().size());
    EXPECT_EQ(builder.GetChunks()[1].data, fresh);
    EXPECT_EQ(fresh + 4, cursor);
    EXPECT_EQ(4u, builder.GetFullLength());
    fresh[0] = 'e';
    cursor = fresh + 1;
    // Called only to commit the "e"; the returned position is not needed, and the false flag rules
    // out a further chunk.
    builder.GetWriteRange(cursor, false);
    EXPECT_EQ((std::vector<std::string>{"abcd", "e"}), ChunkTexts(builder));
    EXPECT_EQ(EngineString("abcde"), builder.ToString());

    // Appends after direct writing go on at the committed end.
    builder.Append("fg");
    // The second chunk held one committed byte, so "fg" follows it there and brings its used
    // length to 3.
    EXPECT_EQ(EngineString("abcdefg"), builder.ToString());
}
