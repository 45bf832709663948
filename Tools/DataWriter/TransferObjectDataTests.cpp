// Tests of object data and type entries made through a class's own Transfer.
#include "Tools/DataWriter/TransferObjectData.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks that one templated Transfer yields both the object bytes and the type tree, and that the
// model's settings decide the byte order and whether a tree is kept. This struct is the sample:
// two bools, an alignment, an integer and a string, which together exercise padding, byte swapping
// and variable length. The order of its Transfer calls fixes both the byte layout and the order of
// the tree's children, so changing it means changing the expected tables below.
struct Flags
{
    bool m_First = true;
    bool m_Second = false;
    int32_t m_Count = 42;
    EngineString m_Name{"abc"};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
        // Pads the two bool bytes to four, so m_Count starts at offset 4.
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Name, "m_Name");
    }
};
} // namespace

TEST(TransferObjectData, BytesFollowTheStreamLayoutInBothByteOrders)
{
    Flags flags;
    // Bools and padding fill bytes 0 to 3, 42 sits at 4, the string length 3 at 8, the letters at
    // 12 to 14, and one padding byte ends it at 16.
    const std::vector<uint8_t> little = {1, 0, 0, 0, 42, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Only the two four-byte numbers differ from the little-endian bytes.
    const std::vector<uint8_t> big = {1, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 3, 'a', 'b', 'c', 0};
    EXPECT_EQ(little, TransferToBytes(flags, false));
    EXPECT_EQ(big, TransferToBytes(flags, true));
}

TEST(TransferObjectData, TypeTreeHasBaseRootAndOneNodePerField)
{
    Flags flags;
    TypeTree tree = BuildTypeTree(flags, "Flags");
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", TypeTreeFieldName(root));
    EXPECT_STREQ("Flags", TypeTreeTypeName(root));
    struct Field
    {
        const char* name;
        const char* typeName;
        int32_t byteSize;
    };
    static const Field fields[] = {{"m_First", "bool", 1}, {"m_Second", "bool", 1}, {"m_Count", "int", 4}, {"m_Name", "string", -1}};
    TypeTreeIterator child = TypeTreeFirstChild(root);
    for (const Field& field : fields)
    {
        // Fatal, since the node is dereferenced below.
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(field.name, TypeTreeFieldName(child));
        EXPECT_STREQ(field.typeName, TypeTreeTypeName(child));
        EXPECT_EQ(field.byteSize, TypeTreeNodeAt(child)->m_ByteSize);
        child = TypeTreeNextSibling(child);
    }
    EXPECT_TRUE(child.IsNull());
}

TEST(TransferObjectData, AddedTypeCarriesTreeOnlyWhenTheFileStoresTrees)
{
    struct Row
    {
        int version;
        bool hasTypeTrees;
        bool expectTree;
    };
    // Version 12 is below 13, so it gets a tree even with the flag off; from 13 on the flag
    // decides.
    static const Row rows[] = {{12, false, true}, {13, false, false}, {17, true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        SerializedFileModel model;
        model.formatVersion = row.version;
        model.hasTypeTrees = row.hasTypeTrees;
        Flags flags;
        EXPECT_EQ(0, AddTransferredType(model, 49, flags, "Flags"));
        EXPECT_EQ(row.expectTree, model.types[0].typeTree.has_value());
        EXPECT_EQ(49, model.types[0].persistentTypeID);
    }
}

TEST(TransferObjectData, AddedObjectUsesTheModelByteOrder)
{
    SerializedFileModel model;
    model.bigEndian = true;
    Flags flags;
    AddTransferredObject(model, 7, 0, flags);
    ASSERT_EQ(1u, model.objects.size());
    EXPECT_EQ(7, model.objects[0].localIdentifier);
    EXPECT_EQ(TransferToBytes(flags, true), model.objects[0].data);
}
