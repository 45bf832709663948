// Tests of the StreamedResource record's transfer functions.
#include "Runtime/Serialization/StreamedResource.h"

#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

// Pins down the stored form of StreamedResource by its exact bytes, by its type tree nodes and by
// reading data that another struct laid out. The byte test and the older-layout test share a path:
// Transfer on a StreamWriteTransfer fills a byte array through a MemoryCacheWriter, then a reader
// over that array fills a fresh record. Init must tie the writer or reader to its cache before
// fields are transferred, and CompleteWriting must succeed before the array is examined.
TEST(StreamedResource, StreamWriteLaysOutTheStringWithPaddingThenTwoUInt64)
{
    StreamedResource written;
    written.m_Source = "a.res";
    written.m_Offset = 0x123456789ull;
    written.m_Size = 4096;
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer writer;
    writer.GetCachedWriter().Init(cache);
    written.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    // Count 5 and five characters make 9 bytes, padded with three zeros to 12. The two 8-byte
    // numbers follow low byte first, so 4096 (0x1000) is 0, 0x10 and six zeros, 28 bytes in all.
    // This order assumes a little-endian machine, as StreamWriteTransfer does not swap.
    const uint8_t expected[] = {5, 0, 0, 0, 'a', '.', 'r', 'e', 's', 0, 0, 0,
                                0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, memcmp(expected, bytes.data(), sizeof(expected)));

    StreamedResource read;
    MemoryCacheReader readCache(&bytes);
    StreamReadTransfer reader;
    reader.GetCachedReader().Init(readCache, 0, uint32_t(bytes.size()));
    read.Transfer(reader);
    // An end position equal to the array size shows that the reader consumed the string's padding
    // too.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_STREQ("a.res", read.m_Source.c_str());
    EXPECT_EQ(written.m_Offset, read.m_Offset);
    EXPECT_EQ(written.m_Size, read.m_Size);
}

TEST(StreamedResource, TypeTreeHasTheStringArrayAndTwoUInt64Fields)
{
    StreamedResource resource;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer builder(tree, 0, &resource, int32_t(sizeof(resource)));
    builder.Transfer(resource, "m_Resource");
    struct Expected
    {
        const char* name;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
        uint8_t level;
    };
    // Nodes are listed parent first, with the level giving the depth: the string at level 1 holds
    // an Array at 2, whose size and data sit at 3.
    const Expected expected[] = {
        {"m_Resource", "StreamedResource", -1, 0x8000, 0},
        {"m_Source", "string", -1, 0x8001, 1},
        {"Array", "Array", -1, 0x4001, 2},
        {"size", "int", 4, 1, 3},
        {"data", "char", 1, 1, 3},
        {"m_Offset", "UInt64", 8, 1, 1},
        {"m_Size", "UInt64", 8, 1, 1},
    };
    // Stops the test on a count mismatch, so the loop cannot index past expected.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), tree.GetNodes().size());
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node{&tree, uint32_t(i)};
        EXPECT_STREQ(expected[i].name, TypeTreeFieldName(node)) << i;
        EXPECT_STREQ(expected[i].type, TypeTreeTypeName(node)) << i;
        EXPECT_EQ(expected[i].byteSize, TypeTreeNodeAt(node)->m_ByteSize) << i;
        EXPECT_EQ(expected[i].metaFlags, TypeTreeNodeAt(node)->m_MetaFlag) << i;
        EXPECT_EQ(expected[i].level, TypeTreeNodeAt(node)->m_Level) << i;
    }
    // Node 5 is m_Offset in the list above.
    EXPECT_EQ(int32_t(offsetof(StreamedResource, m_Offset)), TypeTreeByteOffset(TypeTreeIterator{&tree, 5}));
}

namespace
{
// An older layout: the fields in another order, without m_Size.
struct OlderStreamedResource
{
    uint64_t m_Offset = 0x102;
    EngineString m_Source{"old.res"};
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stored as 8 bytes of offset, then 4 + 7 + 1 bytes of string and padding, 20 in all.
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Source, "m_Source");
    }
};
}

TEST(StreamedResource, OlderStoredLayoutIsReadThroughItsTypeTree)
{
    OlderStreamedResource older;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer builder(tree, 0, &older, int32_t(sizeof(older)));
    builder.Transfer(older, "Base");
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writeCache(&bytes);
    StreamWriteTransfer writer;
    writer.GetCachedWriter().Init(writeCache);
    older.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());

    StreamedResource read;
    // The stored tree has no m_Size, so this non-default value must survive the read.
    read.m_Size = 77;
    MemoryCacheReader readCache(&bytes);
    TypeTreeReadTransfer reader;
    reader.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault).Init(readCache, 0, uint32_t(bytes.size()));
    reader.TransferRoot(read, "Base");
    reader.GetReader().End();
    EXPECT_STREQ("old.res", read.m_Source.c_str());
    EXPECT_EQ(0x102u, read.m_Offset);
    EXPECT_EQ(77u, read.m_Size);
}
