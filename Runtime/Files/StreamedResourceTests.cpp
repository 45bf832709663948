// Tests of the StreamedResource record's transfer functions.
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Serialization/TransferKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the record's transfer functions against exact bytes and nodes as well as against each
// other. One test writes a record and reads it back, one feeds the stream reader bad input, one
// compares the built type tree with a table, and the last reads hand-made big-endian fields
// through the tree reader.
TEST(StreamedResource, StreamWriteAndReadRoundTripWithPaddingAfterTheCharacters)
{
    StreamedResource written;
    written.m_Source = "a.res";
    written.m_Offset = 0x123456789ull;
    written.m_Size = 4096;
    StreamWriteTransfer writer;
    written.Transfer(writer);
    const dynamic_array<uint8_t>& bytes = writer.GetBytes();
    // Count, five characters, three padding bytes that bring 9 up to 12, then two 8-byte numbers:
    // 28 bytes.
    ASSERT_EQ(4u + 5u + 3u + 16u, bytes.size());
    // The first byte holds the 5 because the count is written in the machine's own order, low byte
    // first here.
    EXPECT_EQ(5, bytes[0]);
    EXPECT_EQ(0, memcmp(bytes.data() + 4, "a.res", 5));
    EXPECT_EQ(0, bytes[9] | bytes[10] | bytes[11]);

    StreamedResource read;
    StreamReadTransfer reader(bytes.data(), bytes.size());
    ASSERT_TRUE(read.Transfer(reader));
    EXPECT_STREQ("a.res", read.m_Source.c_str());
    EXPECT_EQ(written.m_Offset, read.m_Offset);
    EXPECT_EQ(written.m_Size, read.m_Size);
}

TEST(StreamedResource, TruncatedOrBogusStreamFails)
{
    // The count reads as 0xFFFFFFFF, above the 0x7FFFFFFF limit, so it is refused before the
    // string is resized.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    StreamedResource read;
    StreamReadTransfer reader(huge, sizeof(huge));
    EXPECT_FALSE(read.Transfer(reader));
    // This count of 8 is plausible but only two characters follow, which reaches the path that
    // clears the string.
    const uint8_t shortText[] = {8, 0, 0, 0, 'a', 'b'};
    StreamReadTransfer second(shortText, sizeof(shortText));
    EXPECT_FALSE(read.Transfer(second));
    EXPECT_TRUE(read.m_Source.empty());
}

TEST(StreamedResource, TypeTreeHasTheStringArrayAndTwoUInt64Fields)
{
    StreamedResource resource;
    TypeTreeBuildTransfer builder;
    resource.Transfer(builder);
    const dynamic_array<TypeTreeNode>& nodes = builder.GetNodes();
    struct Expected { const char* name; const char* type; int32_t byteSize; uint32_t metaFlags; int32_t depth; };
    // A byteSize of -1 stands for the nodes whose size is not set; the character node alone has
    // flags 0.
    const Expected expected[] = {
        {"m_Source", "string", -1, 1, 0},
        {"Array", "Array", -1, 1, 1},
        {"data", "char", 1, 0, 2},
        {"m_Offset", "UInt64", 8, 1, 0},
        {"m_Size", "UInt64", 8, 1, 0},
    };
    ASSERT_EQ(5u, nodes.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(expected[i].name, nodes[i].name.c_str()) << i;
        EXPECT_STREQ(expected[i].type, nodes[i].typeName.c_str()) << i;
        EXPECT_EQ(expected[i].byteSize, nodes[i].byteSize) << i;
        EXPECT_EQ(expected[i].metaFlags, nodes[i].metaFlags) << i;
        EXPECT_EQ(expected[i].depth, nodes[i].depth) << i;
    }
    EXPECT_TRUE(nodes[1].isArray);
    EXPECT_TRUE(nodes[1].alignAfter);
}

TEST(StreamedResource, StoredTreeIsReadWithSwappingAndConversion)
{
    // The big-endian count 3 takes four bytes, leaving exactly the three characters.
    const uint8_t source[] = {0, 0, 0, 3, 'b', 'i', 'g'};
    const uint8_t offset[] = {0, 0, 0, 0, 0, 0, 1, 2};
    // Stored as a 32-bit size in an older layout.
    const uint8_t size[] = {0, 0, 0x10, 0};
    const StoredField fields[] = {
        {"m_Source", "string", source, sizeof(source)},
        {"m_Offset", "UInt64", offset, sizeof(offset)},
        {"m_Size", "UInt32", size, sizeof(size)},
    };
    // With swapping on, the offset bytes ending in 1, 2 become 0x102, while the 4-byte size goes
    // through the converter and widens to 0x1000.
    TypeTreeReadTransfer reader(fields, 3, StreamReadTransfer::kSwapEndianFlag);
    StreamedResource resource;
    resource.Transfer(reader);
    EXPECT_STREQ("big", resource.m_Source.c_str());
    EXPECT_EQ(0x102u, resource.m_Offset);
    EXPECT_EQ(0x1000u, resource.m_Size);
}
