// Type trees: golden stored forms in both byte orders, round trips, refusal of damaged data,
// navigation, comparison, copying and the diagnostic texts.
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Compared in full, including the closing newline, so a change to the wording in the reader
    // shows up in the legacy tests. The blob tests instead expect a refusal with nothing logged.
    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!\n";

    // Assembles stored bytes field by field in either byte order.
    struct Bytes
    {
        explicit Bytes(bool bigEndian) : big(bigEndian) {}
        void U8(uint8_t value) { data.push_back(value); }
        void U16(uint16_t value)
        {
            if (big)
            {
                U8(uint8_t(value >> 8));
                U8(uint8_t(value));
            }
            else
            {
                U8(uint8_t(value));
                U8(uint8_t(value >> 8));
            }
        }
        // Big order shifts by 24, 16, 8, 0 and little order by 0, 8, 16, 24. The value 5 becomes
        // 00 00 00 05 or 05 00 00 00.
        void U32(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                U8(uint8_t(value >> (big ? 24 - 8 * i : 8 * i)));
        }
        // The + 1 copies the terminating zero as well, since stored names are found by their end
        // and carry no length. Single bytes have no byte order, so text is the same in both forms.
        void Text(const char* text) { data.insert(data.end(), text, text + strlen(text) + 1); }
        // One blob node takes 24 bytes: version at 0, level at 2, flags at 3, type offset at 4,
        // name offset at 8, size at 12, index at 16 and meta flag at 20. The damage test patches
        // bytes at these positions, so a change of order here must be carried over there.
        void Node(uint16_t version, uint8_t level, uint8_t flags, uint32_t type, uint32_t name, int32_t size, int32_t index, uint32_t meta)
        {
            U16(version);
            U8(level);
            U8(flags);
            U32(type);
            U32(name);
            U32(uint32_t(size));
            U32(uint32_t(index));
            U32(meta);
        }
        // A legacy node carries its names inline and its child count last, and its children follow
        // directly after it. The layout depends on the format version: version 2 has an additional
        // word after the size, while version 3 has neither index nor meta flag. With version 9 a
        // node takes the two texts plus 24 bytes.
        void LegacyNode(int formatVersion, const char* type, const char* name, int32_t size, int32_t index, uint32_t isArray, uint32_t version, uint32_t meta, uint32_t children)
        {
            Text(type);
            Text(name);
            U32(uint32_t(size));
            if (formatVersion == 2)
                U32(0xDEADBEEF);
            if (formatVersion != 3)
                U32(uint32_t(index));
            U32(isArray);
            U32(version);
            if (formatVersion != 3)
                U32(meta);
            U32(children);
        }
        bool big;
        std::vector<uint8_t> data;
    };

    // The top bit of a name offset selects the table of common names; with the bit clear the
    // offset counts into the tree's own string buffer. Common(222) gives 0x800000DE, which is
    // "int".
    uint32_t Common(uint32_t offset) { return offset | 0x80000000u; }

    // Base(GameObject) { m_Name(string), myField(MyType, array) { size(int), data(MyType) } }
    // with "myField" at 0 and "MyType" at 8 of the tree's own strings.
    Bytes GoldenBlob(bool big)
    {
        Bytes bytes(big);
        // The header is the node count and the size of the string buffer: 5 nodes, then 8 + 7 = 15
        // bytes for the two names with their terminators. The whole blob is 8 + 5 * 24 + 15 = 143
        // bytes.
        bytes.U32(5);
        bytes.U32(15);
        bytes.Node(1, 0, 0, Common(172), Common(55), -1, 0, 0x8000);
        bytes.Node(1, 1, 0, Common(840), Common(427), -1, 1, 0x4000);
        bytes.Node(2, 1, 1, 8, 0, -1, 2, 0);
        bytes.Node(1, 2, 0, Common(222), Common(795), 4, 3, 0);
        // This node mixes both kinds of offset: its type is the tree's own string at 8 and its
        // name the common string at 106. Each offset therefore has to be resolved by its own top
        // bit.
        bytes.Node(1, 2, 0, 8, Common(106), 12, 4, 0x4000);
        bytes.Text("myField");
        bytes.Text("MyType");
        return bytes;
    }

    // Names are held as text and not as offsets, so one expectation fits trees whose string
    // buffers are laid out differently.
    struct ExpectedNode
    {
        uint16_t version;
        uint8_t level;
        uint8_t flags;
        const char* type;
        const char* name;
        int32_t size;
        int32_t index;
        uint32_t meta;
    };

    const ExpectedNode kGoldenBlobNodes[] = {
        {1, 0, 0, "GameObject", "Base", -1, 0, 0x8000},
        {1, 1, 0, "string", "m_Name", -1, 1, 0x4000},
        {2, 1, 1, "MyType", "myField", -1, 2, 0},
        {1, 2, 0, "int", "size", 4, 3, 0},
        {1, 2, 0, "MyType", "data", 12, 4, 0x4000},
    };

    // Checks nodes in storage order, resolving names through the iterator so that own and common
    // offsets are both followed. The count is asserted first because the loop indexes the tree by
    // the expected count. A failed ASSERT leaves this helper but not the calling test, which then
    // runs on.
    void ExpectNodes(const TypeTree& tree, const ExpectedNode* expected, size_t count)
    {
        ASSERT_EQ(count, tree.GetNodes().size());
        for (size_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(i);
            TypeTreeIterator it{&tree, uint32_t(i)};
            const TypeTreeNode* node = TypeTreeNodeAt(it);
            EXPECT_EQ(expected[i].version, node->m_Version);
            EXPECT_EQ(expected[i].level, node->m_Level);
            EXPECT_EQ(expected[i].flags, node->m_TypeFlags);
            EXPECT_STREQ(expected[i].type, TypeTreeTypeName(it));
            EXPECT_STREQ(expected[i].name, TypeTreeFieldName(it));
            EXPECT_EQ(expected[i].size, node->m_ByteSize);
            EXPECT_EQ(expected[i].index, node->m_Index);
            EXPECT_EQ(expected[i].meta, node->m_MetaFlag);
        }
    }

    // Describes the state of a newly constructed tree: one root with default fields and no
    // strings. The tests for refused blobs use it too, to show that a failed read leaves none of
    // the rejected nodes or names behind.
    void ExpectFresh(const TypeTree& tree)
    {
        ASSERT_EQ(1u, tree.GetNodes().size());
        const TypeTreeNode& root = tree.GetNodes()[0];
        EXPECT_EQ(0, root.m_Level);
        EXPECT_EQ(1, root.m_Version);
        EXPECT_EQ(0, root.m_TypeFlags);
        EXPECT_EQ(0u, root.m_TypeNameOffset);
        EXPECT_EQ(0u, root.m_NameOffset);
        EXPECT_EQ(-1, root.m_ByteSize);
        EXPECT_EQ(-1, root.m_Index);
        EXPECT_EQ(0u, root.m_MetaFlag);
        EXPECT_EQ(0u, tree.GetStringBuffer().size());
    }

    // Appends one node and fills it in. The returned iterator names the tree and a position, so it
    // can still be used as a parent after further nodes have been added, even if the node array
    // has moved in memory.
    TypeTreeIterator AddNamed(TypeTree& tree, TypeTreeIterator parent, const char* type, const char* name, int32_t size)
    {
        TypeTreeIterator it = tree.AddChildNode(parent);
        tree.SetNodeTypeName(it, type);
        tree.SetNodeName(it, name);
        tree.GetNode(it).m_ByteSize = size;
        return it;
    }

    // Base(MyThing) { position(Vector3f) { x, y, z (float) }, list(vector) { Array(Array) { size(int), data(SomeName) } } }
    void BuildSample(TypeTree& tree)
    {
        tree.SetNodeTypeName(tree.Root(), "MyThing");
        tree.SetNodeName(tree.Root(), "Base");
        TypeTreeIterator position = AddNamed(tree, tree.Root(), "Vector3f", "position", 12);
        AddNamed(tree, position, "float", "x", 4);
        AddNamed(tree, position, "float", "y", 4);
        AddNamed(tree, position, "float", "z", 4);
        TypeTreeIterator list = AddNamed(tree, tree.Root(), "vector", "list", -1);
        TypeTreeIterator array = AddNamed(tree, list, "Array", "Array", -1);
        tree.GetNode(array).m_TypeFlags = kTypeTreeNodeIsArray;
        AddNamed(tree, array, "int", "size", 4);
        AddNamed(tree, array, "SomeName", "data", 8);
        // The counter is passed by reference and supplies the indices, so starting at 0 on the
        // root makes each node's index equal to its position. Nodes start with index -1 until this
        // call.
        int32_t counter = 0;
        tree.RenumberAndResize(tree.Root(), counter);
    }
}

TEST(TypeTree, FreshTreeHasOnlyADefaultRoot)
{
    TypeTree tree(kMemTypeTree);
    ExpectFresh(tree);
    // The label given to the constructor has to reach the node array too, so that its memory is
    // accounted under the same label.
    EXPECT_EQ(kMemTypeTree.identifier, tree.GetNodes().get_memory_label().identifier);
}

TEST(TypeTree, AddChildNodeAppendsOneLevelDeeper)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeIterator child = tree.AddChildNode(tree.Root());
    // The reference points into the node array, so it is written to at once; adding another node
    // could move the array and leave the reference dangling.
    TypeTreeNode& grandchild = tree.AddChildNodeAndGet(child);
    grandchild.m_ByteSize = 4;
    ASSERT_EQ(3u, tree.GetNodes().size());
    EXPECT_EQ(1u, child.position);
    const TypeTreeNode& added = tree.GetNodes()[1];
    EXPECT_EQ(1, added.m_Level);
    EXPECT_EQ(1, added.m_Version);
    EXPECT_EQ(-1, added.m_ByteSize);
    EXPECT_EQ(-1, added.m_Index);
    EXPECT_EQ(2, tree.GetNodes()[2].m_Level);
    EXPECT_EQ(4, tree.GetNodes()[2].m_ByteSize);
}

// Stored blobs contain these offsets as raw numbers, so moving or renaming an entry would change
// the meaning of data already written. Each offset is the previous one plus the name's length and
// its terminator: "AABB" at 0 takes 5 bytes, so "AnimationClip" starts at 5 and, with 13 + 1
// bytes, the next name at 19.
TEST(TypeTree, CommonNamesHaveTheirStoredOffsets)
{
    struct Case
    {
        uint32_t offset;
        const char* name;
    };
    const Case cases[] = {
        {0, "AABB"}, {5, "AnimationClip"}, {19, "AnimationCurve"}, {34, "AnimationState"},
        {49, "Array"}, {55, "Base"}, {60, "BitField"}, {69, "bitset"}, {76, "bool"}, {81, "char"},
        {86, "ColorRGBA"}, {96, "Component"}, {106, "data"}, {111, "deque"}, {117, "double"},
        {124, "dynamic_array"}, {138, "FastPropertyName"}, {155, "first"}, {161, "float"},
        {167, "Font"}, {172, "GameObject"}, {183, "Generic Mono"}, {196, "GradientNEW"}, {208, "GUID"},
        {213, "GUIStyle"}, {222, "int"}, {226, "list"}, {231, "long long"}, {241, "map"},
        {245, "Matrix4x4f"}, {256, "MdFour"}, {263, "MonoBehaviour"}, {277, "MonoScript"},
        {288, "m_ByteSize"}, {299, "m_Curve"}, {307, "m_EditorClassIdentifier"},
        {331, "m_EditorHideFlags"}, {349, "m_Enabled"}, {359, "m_ExtensionPtr"}, {374, "m_GameObject"},
        {387, "m_Index"}, {395, "m_IsArray"}, {405, "m_IsStatic"}, {416, "m_MetaFlag"}, {427, "m_Name"},
        {434, "m_ObjectHideFlags"}, {452, "m_PrefabInternal"}, {469, "m_PrefabParentObject"},
        {490, "m_Script"}, {499, "m_StaticEditorFlags"}, {519, "m_Type"}, {526, "m_Version"},
        {536, "Object"}, {543, "pair"}, {548, "PPtr<Component>"}, {564, "PPtr<GameObject>"},
        {581, "PPtr<Material>"}, {596, "PPtr<MonoBehaviour>"}, {616, "PPtr<MonoScript>"},
        {633, "PPtr<Object>"}, {646, "PPtr<Prefab>"}, {659, "PPtr<Sprite>"}, {672, "PPtr<TextAsset>"},
        {688, "PPtr<Texture>"}, {702, "PPtr<Texture2D>"}, {718, "PPtr<Transform>"}, {734, "Prefab"},
        {741, "Quaternionf"}, {753, "Rectf"}, {759, "RectInt"}, {767, "RectOffset"}, {778, "second"},
        {785, "set"}, {789, "short"}, {795, "size"}, {800, "SInt16"}, {807, "SInt32"}, {814, "SInt64"},
        {821, "SInt8"}, {827, "staticvector"}, {840, "string"}, {847, "TextAsset"}, {857, "TextMesh"},
        {866, "Texture"}, {874, "Texture2D"}, {884, "Transform"}, {894, "TypelessData"},
        {907, "UInt16"}, {914, "UInt32"}, {921, "UInt64"}, {928, "UInt8"}, {934, "unsigned int"},
        {947, "unsigned long long"}, {966, "unsigned short"}, {981, "vector"}, {988, "Vector2f"},
        {997, "Vector3f"}, {1006, "Vector4f"}, {1015, "m_ScriptingClassIdentifier"}, {1042, "Gradient"},
        {1051, "Type*"}, {1057, "int2_storage"}, {1070, "int3_storage"}, {1083, "BoundsInt"},
    };
    TypeTree tree(kMemTypeTree);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, CommonTypeNames + c.offset);
        EXPECT_EQ(c.offset | 0x80000000u, tree.GetStringOffset(c.name));
    }
    // Looking up a common name must not copy it into the tree; the buffer stays empty after the
    // whole table has been tried.
    EXPECT_EQ(0u, tree.GetStringBuffer().size());
}

// A repeated lookup returns the existing offset instead of appending again. "myField" takes bytes
// 0 to 7, so "other" lands at 8 and the buffer ends at 8 + 6 = 14. "int" is common and adds
// nothing, which is why the first own name still gets offset 0.
TEST(TypeTree, GetStringOffsetStoresEachOwnNameOnce)
{
    TypeTree tree(kMemTypeTree);
    EXPECT_EQ(0x800000DEu, tree.GetStringOffset("int"));
    EXPECT_EQ(0u, tree.GetStringOffset("myField"));
    EXPECT_EQ(0u, tree.GetStringOffset("myField"));
    EXPECT_EQ(8u, tree.GetStringOffset("other"));
    EXPECT_EQ(8u, tree.GetStringOffset("other"));
    EXPECT_EQ(14u, tree.GetStringBuffer().size());
    EXPECT_EQ(0, memcmp("myField\0other\0", tree.GetStringBuffer().data(), 14));
}

TEST(TypeTree, ReadBlobGoldenBytesInBothByteOrders)
{
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        Bytes bytes = GoldenBlob(big);
        TypeTree tree(kMemTypeTree);
        // The cursor is passed by reference: a successful read moves it just past the blob, and a
        // refused read leaves it where it was.
        const uint8_t* cursor = bytes.data.data();
        ASSERT_TRUE(tree.ReadBlob(cursor, bytes.data.data() + bytes.data.size(), big));
        EXPECT_EQ(bytes.data.data() + bytes.data.size(), cursor);
        ExpectNodes(tree, kGoldenBlobNodes, 5);
        // Byte offsets are not part of the stored form, so a tree that has just been read has
        // none.
        EXPECT_TRUE(tree.GetByteOffsets().empty());
    }
}

TEST(TypeTree, WriteBlobReproducesGoldenBytes)
{
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        Bytes bytes = GoldenBlob(big);
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = bytes.data.data();
        ASSERT_TRUE(tree.ReadBlob(cursor, bytes.data.data() + bytes.data.size(), big));
        dynamic_array<uint8_t> written(kMemTypeTree);
        // A byte already in the output shows that WriteBlob appends and does not overwrite or
        // clear the array. The comparison below therefore starts at written.data() + 1.
        written.push_back(0xAA);
        tree.WriteBlob(written, big);
        ASSERT_EQ(bytes.data.size() + 1, written.size());
        EXPECT_EQ(0xAA, written[0]);
        EXPECT_EQ(0, memcmp(bytes.data.data(), written.data() + 1, bytes.data.size()));
    }
}

TEST(TypeTree, BuiltTreeRoundTripsThroughBlob)
{
    TypeTree built(kMemTypeTree);
    BuildSample(built);
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        dynamic_array<uint8_t> bytes(kMemTypeTree);
        built.WriteBlob(bytes, big);
        TypeTree read(kMemTypeTree);
        const uint8_t* cursor = bytes.data();
        // Format version 17 selects the blob form, so this also covers the dispatch in
        // ReadTypeTree.
        ASSERT_TRUE(ReadTypeTree(read, cursor, bytes.data() + bytes.size(), 17, big));
        EXPECT_EQ(bytes.data() + bytes.size(), cursor);
        EXPECT_TRUE(TypeTreesIdentical(built.Root(), read.Root()));
        ASSERT_EQ(built.GetNodes().size(), read.GetNodes().size());
        // The raw comparison is stricter than TypeTreesIdentical, which overlooks type flags and
        // most meta flag bits and compares names by text. Here even the string offsets must match,
        // since the blob carries the string buffer over unchanged.
        EXPECT_EQ(0, memcmp(built.GetNodes().data(), read.GetNodes().data(), built.GetNodes().size() * sizeof(TypeTreeNode)));
    }
}

// Cuts the 143-byte blob at each length from 0 to 142, so that the end falls within the header,
// within each node and within the strings. One capture spans all the lengths, so a message from
// any one of them fails the check after the loop.
TEST(TypeTree, BlobEveryTruncatedPrefixIsRefusedSilently)
{
    for (bool big : {false, true})
    {
        Bytes bytes = GoldenBlob(big);
        LogTestCapture capture;
        for (size_t length = 0; length < bytes.data.size(); ++length)
        {
            SCOPED_TRACE(length);
            TypeTree tree(kMemTypeTree);
            const uint8_t* cursor = bytes.data.data();
            EXPECT_FALSE(tree.ReadBlob(cursor, bytes.data.data() + length, big));
            EXPECT_EQ(bytes.data.data(), cursor);
            ExpectFresh(tree);
        }
        EXPECT_TRUE(capture.listened.empty());
    }
}

// Each case overwrites a few bytes of a good little-endian blob, leaving the total length
// unchanged, so the refusal has to come from checking the content. The tree must end up fresh and
// the cursor unmoved, as with a truncated blob.
TEST(TypeTree, BlobDamagedContentIsRefused)
{
    struct Case
    {
        const char* what;
        // Byte position in the blob where the patch is written. Patch bytes are in little-endian
        // order, to match GoldenBlob(false).
        size_t at;
        std::vector<uint8_t> patch;
    };
    // Nodes start after the two header words, 2 * 4 = 8 bytes, and are 24 bytes each. The level of
    // node 3 is thus at 8 + 3 * 24 + 2 = 82. Node 3 follows a node at level 1, so the value 3
    // patched in there would leave it without a parent at level 2. The strings start at 8 + 5 * 24
    // = 128, and the last patch hits byte 142, the terminator of "MyType".
    const size_t node = 8, nodeSize = 24;
    // The offset cases sit right at the edges. An own offset of 15 equals the buffer size and is
    // the first one outside it. The common offset 1 points at the second letter of "AABB", so
    // being within the table is not enough: an offset must be the start of a name. The value 0x446
    // is 1094, while "BoundsInt", the last name at 1083, has its terminator at 1092.
    const Case cases[] = {
        {"node count 0", 0, {0, 0, 0, 0}},
        {"negative node count", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge node count", 0, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative string size", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge string size", 4, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"root not at level 0", node + 2, {1}},
        {"second level 0 node", node + nodeSize + 2, {0}},
        {"level skips a generation", node + 3 * nodeSize + 2, {3}},
        {"own name offset at buffer end", node + 2 * nodeSize + 8, {15, 0, 0, 0}},
        {"own name offset far outside", node + 2 * nodeSize + 4, {0, 0, 0, 0x40}},
        {"common offset inside a name", node + 2 * nodeSize + 4, {1, 0, 0, 0x80}},
        {"common offset past the block", node + 2 * nodeSize + 4, {0x46, 0x04, 0, 0x80}},
        {"unterminated own name", 8 + 5 * nodeSize + 14, {'X'}},
    };
    LogTestCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes bytes = GoldenBlob(false);
        memcpy(bytes.data.data() + c.at, c.patch.data(), c.patch.size());
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = bytes.data.data();
        EXPECT_FALSE(tree.ReadBlob(cursor, bytes.data.data() + bytes.data.size(), false));
        EXPECT_EQ(bytes.data.data(), cursor);
        ExpectFresh(tree);
    }
    EXPECT_TRUE(capture.listened.empty());
}

// The end pointer is a limit and not the expected size. Bytes after the blob belong to whatever
// follows it in the stream, so the cursor must stop at blobSize and leave the four additional
// bytes unread.
TEST(TypeTree, BlobThatFitsExactlyIsAcceptedWithDataAfterIt)
{
    Bytes bytes = GoldenBlob(false);
    size_t blobSize = bytes.data.size();
    bytes.U32(0x12345678);
    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = bytes.data.data();
    ASSERT_TRUE(tree.ReadBlob(cursor, bytes.data.data() + bytes.data.size(), false));
    EXPECT_EQ(bytes.data.data() + blobSize, cursor);
}

namespace
{
    // Base(GameObject) { SInt32(SInt32), myCount(UInt32) } in the legacy form.
    Bytes GoldenLegacy(int formatVersion, bool big)
    {
        Bytes bytes(big);
        bytes.LegacyNode(formatVersion, "GameObject", "Base", -1, 0, 0, 1, 0x8000, 2);
        bytes.LegacyNode(formatVersion, "SInt32", "SInt32", 4, 1, 0, 1, 0, 0);
        // Only the low 16 bits of the version are kept, so 0x00050003 is expected back as 3. The
        // array field of 1 becomes type flag 1.
        bytes.LegacyNode(formatVersion, "UInt32", "myCount", 4, 2, 1, 0x00050003, 0x4000, 0);
        return bytes;
    }
}

// Type names are replaced on reading, "SInt32" by "int" and "UInt32" by "unsigned int", but field
// names are not: the second node keeps the name "SInt32" although its type changes.
TEST(TypeTree, ReadLegacyGoldenBytesPerFormatVersion)
{
    const ExpectedNode full[] = {
        {1, 0, 0, "GameObject", "Base", -1, 0, 0x8000},
        {1, 1, 0, "int", "SInt32", 4, 1, 0},
        {3, 1, 1, "unsigned int", "myCount", 4, 2, 0x4000},
    };
    // Version 3 stores neither index nor meta flag, so these fields keep the defaults of a new
    // node, -1 and 0.
    const ExpectedNode version3[] = {
        {1, 0, 0, "GameObject", "Base", -1, -1, 0},
        {1, 1, 0, "int", "SInt32", 4, -1, 0},
        {3, 1, 1, "unsigned int", "myCount", 4, -1, 0},
    };
    struct Case
    {
        int formatVersion;
        const ExpectedNode* expected;
    };
    const Case cases[] = {{2, full}, {3, version3}, {5, full}, {9, full}, {11, full}};
    for (const Case& c : cases)
    {
        for (bool big : {false, true})
        {
            // Joins both loop variables into one number for the failure message: 90 is version 9
            // in little-endian order, 91 the same version in big-endian order.
            SCOPED_TRACE(c.formatVersion * 10 + big);
            Bytes bytes = GoldenLegacy(c.formatVersion, big);
            TypeTree tree(kMemTypeTree);
            const uint8_t* cursor = bytes.data.data();
            ASSERT_TRUE(ReadTypeTree(tree, cursor, bytes.data.data() + bytes.data.size(), c.formatVersion, big));
            EXPECT_EQ(bytes.data.data() + bytes.data.size(), cursor);
            ExpectNodes(tree, c.expected, 3);
            // The replaced type names are the common ones; only "myCount" enters the buffer.
            EXPECT_EQ(CommonTypeNames + 222, TypeTreeTypeName(TypeTreeIterator{&tree, 1}));
            EXPECT_EQ(CommonTypeNames + 934, TypeTreeTypeName(TypeTreeIterator{&tree, 2}));
            // "myCount" and its terminator are 8 bytes; the other names all resolve to common
            // ones.
            EXPECT_EQ(8u, tree.GetStringBuffer().size());
        }
    }
}

// In contrast to the blob form, a refused legacy read may leave the cursor advanced, so the test
// requires just that it has not passed the end. The capture is created anew for each length
// because one message is expected per attempt, however deep in the tree the data ran out.
TEST(TypeTree, LegacyEveryTruncatedPrefixIsRefusedWithOneMessage)
{
    for (bool big : {false, true})
    {
        Bytes bytes = GoldenLegacy(9, big);
        for (size_t length = 0; length < bytes.data.size(); ++length)
        {
            SCOPED_TRACE(length);
            LogTestCapture capture;
            TypeTree tree(kMemTypeTree);
            const uint8_t* cursor = bytes.data.data();
            EXPECT_FALSE(tree.ReadLegacy(cursor, bytes.data.data() + length, 9, big));
            EXPECT_LE(cursor, bytes.data.data() + length);
            ASSERT_EQ(1u, capture.listened.size());
            EXPECT_EQ(kHeaderInvalid, capture.listened[0].text);
        }
    }
}

namespace
{
    // Builds a single line of descent from level 0 to deepestLevel, so deepestLevel + 1 nodes.
    // Each node announces one child apart from the last, which announces none and so ends the data
    // properly.
    Bytes LegacyChain(int deepestLevel)
    {
        Bytes bytes(false);
        for (int level = 0; level <= deepestLevel; ++level)
            bytes.LegacyNode(9, "Node", "n", -1, level, 0, 1, 0, level == deepestLevel ? 0 : 1);
        return bytes;
    }

    // All the announced children are really present, so a refusal of this data is due to their
    // number and not to missing bytes.
    Bytes LegacyWide(uint32_t children)
    {
        Bytes bytes(false);
        bytes.LegacyNode(9, "Wide", "Base", -1, 0, 0, 1, 0, children);
        for (uint32_t i = 0; i < children; ++i)
            bytes.LegacyNode(9, "int", "a", 4, int32_t(i + 1), 0, 1, 0, 0);
        return bytes;
    }
}

TEST(TypeTree, LegacyLimitsOnNestingAndChildCount)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool accepted;
        // Number of nodes in the tree after the call, also when the read is refused.
        size_t nodes;
    };
    // The two limits act at different moments. The node at level 50 has already been appended when
    // it is refused, which leaves 51 nodes. Too many children are noticed on reading the parent's
    // count, before the first child is added, which leaves just the root.
    const Case cases[] = {
        {"node at level 49", LegacyChain(49), true, 50},
        {"node at level 50", LegacyChain(50), false, 51},
        {"5000 children", LegacyWide(5000), true, 5001},
        {"5001 children", LegacyWide(5001), false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogTestCapture capture;
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = c.bytes.data.data();
        EXPECT_EQ(c.accepted, tree.ReadLegacy(cursor, c.bytes.data.data() + c.bytes.data.size(), 9, false));
        EXPECT_EQ(c.nodes, tree.GetNodes().size());
        if (c.accepted)
            EXPECT_TRUE(capture.listened.empty());
        else
        {
            ASSERT_EQ(1u, capture.listened.size());
            EXPECT_EQ(kHeaderInvalid, capture.listened[0].text);
        }
    }
}

// A count of 4000 is below the limit of 5000, so it is refused because of the data: the 30 bytes
// that follow hold a single child. Checking this before adding nodes keeps a false count from
// growing the tree.
TEST(TypeTree, LegacyChildCountBeyondTheDataIsRefusedBeforeAddingNodes)
{
    Bytes bytes(false);
    bytes.LegacyNode(9, "Wide", "Base", -1, 0, 0, 1, 0, 4000);
    bytes.LegacyNode(9, "int", "a", 4, 1, 0, 1, 0, 0);
    LogTestCapture capture;
    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = bytes.data.data();
    EXPECT_FALSE(tree.ReadLegacy(cursor, bytes.data.data() + bytes.data.size(), 9, false));
    EXPECT_EQ(1u, tree.GetNodes().size());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(kHeaderInvalid, capture.listened[0].text);
}

// The choice is not a plain threshold: version 10 uses the blob form, 11 goes back to the legacy
// form, and 12 and 17 are blobs again. Replacing the condition with a simple "10 or later" would
// misread version 11.
TEST(TypeTree, ReadTypeTreeChoosesFormByVersion)
{
    struct Case
    {
        int formatVersion;
        bool blob;
    };
    const Case cases[] = {{9, false}, {10, true}, {11, false}, {12, true}, {17, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.formatVersion);
        Bytes bytes = c.blob ? GoldenBlob(false) : GoldenLegacy(c.formatVersion, false);
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = bytes.data.data();
        EXPECT_TRUE(ReadTypeTree(tree, cursor, bytes.data.data() + bytes.data.size(), c.formatVersion, false));
        EXPECT_EQ(c.blob ? 5u : 3u, tree.GetNodes().size());
    }
}

TEST(TypeTree, ReadVersionedTypeTreeReportsTheLegacyResult)
{
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        Bytes good(big);
        // The format version precedes the tree as one 32-bit word in the same byte order as the
        // rest.
        good.U32(9);
        Bytes legacy = GoldenLegacy(9, big);
        good.data.insert(good.data.end(), legacy.data.begin(), legacy.data.end());
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = good.data.data();
        EXPECT_TRUE(ReadVersionedTypeTree(tree, cursor, good.data.data() + good.data.size(), big));
        EXPECT_EQ(3u, tree.GetNodes().size());

        // A damaged node stream fails the whole read.
        LogTestCapture capture;
        TypeTree damaged(kMemTypeTree);
        // The successful read above moved the cursor to the end, so it has to be set back. The end
        // is then given one byte early, which cuts into the child count of the last node.
        cursor = good.data.data();
        EXPECT_FALSE(ReadVersionedTypeTree(damaged, cursor, good.data.data() + good.data.size() - 1, big));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(kHeaderInvalid, capture.listened[0].text);
    }
}

// Start and end are the same address, so not even the version word can be read. The tree is filled
// beforehand to show that its former content is dropped, and this case is refused without a
// message, unlike a damaged legacy tree.
TEST(TypeTree, ReadVersionedTypeTreeAtEndResetsTheTree)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    uint8_t none = 0;
    const uint8_t* cursor = &none;
    LogTestCapture capture;
    EXPECT_FALSE(ReadVersionedTypeTree(tree, cursor, &none, false));
    ExpectFresh(tree);
    EXPECT_TRUE(capture.listened.empty());
}

// Uses the positions of BuildSample. The sibling of position (1) is list (5), since the nodes 2 to
// 4 in between lie one level deeper. Where there is no such relative, the result is a null
// iterator.
TEST(TypeTree, NavigationFollowsLevels)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator position = TypeTreeFirstChild(root);
    TypeTreeIterator list = TypeTreeNextSibling(position);
    EXPECT_EQ(1u, position.position);
    EXPECT_EQ(5u, list.position);
    EXPECT_TRUE(TypeTreeNextSibling(list).IsNull());
    EXPECT_TRUE(TypeTreeNextSibling(root).IsNull());
    EXPECT_TRUE(TypeTreeParent(root).IsNull());
    EXPECT_EQ(root, TypeTreeParent(list));
    EXPECT_EQ(position, TypeTreeParent(TypeTreeIterator{&tree, 4}));
    EXPECT_EQ(list, TypeTreeLastSibling(position));
    EXPECT_EQ(list, TypeTreeLastSibling(list));
    EXPECT_EQ(2, TypeTreeChildCount(root));
    EXPECT_EQ(3, TypeTreeChildCount(position));
    EXPECT_EQ(0, TypeTreeChildCount(TypeTreeIterator{&tree, 2}));
    EXPECT_TRUE(TypeTreeFirstChild(TypeTreeIterator{&tree, 4}).IsNull());
    // The element of an array field is found through its Array child: from list (5) to Array (6),
    // whose children are size (7) and data (8), and the result is data. A field without an array
    // child, such as position, gives a null iterator.
    TypeTreeIterator element = TypeTreeArrayElement(list);
    EXPECT_EQ(8u, element.position);
    EXPECT_STREQ("data", TypeTreeFieldName(element));
    EXPECT_TRUE(TypeTreeArrayElement(position).IsNull());
}

// Setting the offset of node 3 grows the array to 4 entries, 0 to 3. Node 2 lies inside it but was
// not set and node 7 lies beyond its end; both read as -1.
TEST(TypeTree, ByteOffsetsReadMinusOneUntilSet)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 3}));
    // The offset goes in as an unsigned value and comes back as a signed one, so values from
    // 0x80000000 up read as negative numbers and not as an error.
    tree.SetByteOffset(TypeTreeIterator{&tree, 3}, 0x80000010);
    EXPECT_EQ(int32_t(0x80000010), TypeTreeByteOffset(TypeTreeIterator{&tree, 3}));
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 2}));
    EXPECT_EQ(-1, TypeTreeByteOffset(TypeTreeIterator{&tree, 7}));
    EXPECT_EQ(4u, tree.GetByteOffsets().size());
}

// position is 4 + 4 + 4 = 12. Array stays at -1 although its children have the fixed sizes 4 and
// 8, because its element count varies. That -1 carries up through list to the root, so one child
// of variable size makes its parents variable too.
TEST(TypeTree, RenumberAndResizeSumsFixedChildren)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    const int32_t sizes[] = {-1, 12, 4, 4, 4, -1, -1, 4, 8};
    ASSERT_EQ(9u, tree.GetNodes().size());
    for (uint32_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i], tree.GetNodes()[i].m_ByteSize);
        EXPECT_EQ(int32_t(i), tree.GetNodes()[i].m_Index);
    }
}

// Equal and identical differ in one respect here: identical also compares the index. Both overlook
// type flags, and of the meta flag bits tried, 0x4000 matters while 0x8000 does not. Names are
// compared by text, since the two trees hold them at different offsets.
TEST(TypeTree, EqualityIgnoresIndexAndTypeFlagsButNotShape)
{
    struct Case
    {
        const char* what;
        void (*change)(TypeTree&);
        bool equal;
        bool identical;
    };
    const Case cases[] = {
        {"unchanged", [](TypeTree&) {}, true, true},
        {"index", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 2}).m_Index = 40; }, true, false},
        {"type flags", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 2}).m_TypeFlags = 1; }, true, true},
        {"other meta flag", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 2}).m_MetaFlag = 0x8000; }, true, true},
        {"align flag", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 2}).m_MetaFlag = 0x4000; }, false, false},
        {"version", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 2}).m_Version = 2; }, false, false},
        {"byte size", [](TypeTree& t) { t.GetNode(TypeTreeIterator{&t, 8}).m_ByteSize = 9; }, false, false},
        {"field name", [](TypeTree& t) { t.SetNodeName(TypeTreeIterator{&t, 2}, "w"); }, false, false},
        {"type name", [](TypeTree& t) { t.SetNodeTypeName(TypeTreeIterator{&t, 8}, "OtherName"); }, false, false},
        {"extra trailing child", [](TypeTree& t) { AddNamed(t, t.Root(), "int", "extra", 4); }, false, false},
    };
    TypeTree reference(kMemTypeTree);
    BuildSample(reference);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree other(kMemTypeTree);
        // An own name first, so that equal own names sit at different offsets in the two trees.
        other.GetStringOffset("padding");
        BuildSample(other);
        c.change(other);
        EXPECT_EQ(c.equal, TypeTreesEqual(reference.Root(), other.Root()));
        // Asking in both directions matters for the additional trailing child: the longer tree is
        // once the first argument and once the second, so a comparison that stopped at the end of
        // one side would be caught.
        EXPECT_EQ(c.equal, TypeTreesEqual(other.Root(), reference.Root()));
        EXPECT_EQ(c.identical, TypeTreesIdentical(reference.Root(), other.Root()));
    }
}

// The sum is added to what the variable already holds, hence the 100. The leaves are x, y and z
// with 4 each, then size with 4 and data with 8. The 12 of position itself is not added, as that
// would count its children twice.
TEST(TypeTree, SumLeafByteSizesAddsPositiveLeaves)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    int32_t total = 100;
    SumLeafByteSizes(tree.Root(), total);
    EXPECT_EQ(100 + 12 + 4 + 8, total);
}

TEST(TypeTree, CopyChildRangeCopiesChosenChildrenAndRenumbers)
{
    TypeTree source(kMemTypeTree);
    BuildSample(source);
    TypeTree copy(kMemTypeTree);
    // Selects the child at index 1, list, along with everything below it. The root's names come
    // over too, and indices are given anew: list had 5 in the source and has 1 here.
    copy.CopyChildRange(source.Root(), 1, 2, true);
    const ExpectedNode expected[] = {
        {1, 0, 0, "MyThing", "Base", -1, 0, 0},
        {1, 1, 0, "vector", "list", -1, 1, 0},
        {1, 2, 1, "Array", "Array", -1, 2, 0},
        {1, 3, 0, "int", "size", 4, 3, 0},
        {1, 3, 0, "SomeName", "data", 8, 4, 0},
    };
    ExpectNodes(copy, expected, 5);
    // The own names are stored afresh in the copy, "MyThing" at 0 and "SomeName" at 8, 17 bytes in
    // all. Names of the nodes left out, such as "position", do not appear between them, so string
    // offsets of the source are not valid in the copy.
    EXPECT_EQ(0, memcmp("MyThing\0SomeName\0", copy.GetStringBuffer().data(), 17));

    TypeTree children(kMemTypeTree);
    children.CopyChildren(source.Root());
    EXPECT_EQ(source.GetNodes().size(), children.GetNodes().size());
    // The root keeps its own (unset) fields.
    EXPECT_EQ(0u, children.GetNodes()[0].m_TypeNameOffset);
    EXPECT_EQ(-1, children.GetNodes()[0].m_ByteSize);
    // The comparison starts at the first child because the two roots differ in their names.
    EXPECT_TRUE(TypeTreesEqual(TypeTreeFirstChild(source.Root()), TypeTreeFirstChild(children.Root())));
}

TEST(TypeTree, DumpTypeTreeTextListsNodesWithTabs)
{
    TypeTree tree(kMemTypeTree);
    tree.SetNodeTypeName(tree.Root(), "GameObject");
    tree.SetNodeName(tree.Root(), "Base");
    TypeTreeIterator array = AddNamed(tree, tree.Root(), "Array", "m_Component", -1);
    tree.GetNode(array).m_TypeFlags = kTypeTreeNodeIsArray;
    // The dump prints the meta flag as a signed number, so 0x80004000 appears as -2147483648 +
    // 16384 = -2147467264.
    tree.GetNode(array).m_MetaFlag = 0x80004000;
    AddNamed(tree, array, "int", "size", 4);
    EngineString text;
    // This tree has not been renumbered and its m_Index fields are still -1, so the "node index"
    // in the text is the position of the node. One tab is written per level.
    DumpTypeTreeText(tree.Root(), 0, text);
    EXPECT_STREQ("Base Type:GameObject ByteSize:-1 MetaFlag:0 (node index: 0)\n"
                 "\tm_Component Type:Array ByteSize:-1 MetaFlag:-2147467264 IsArray (node index: 1)\n"
                 "\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 2)\n",
                 text.c_str());

    LogTestCapture capture;
    PrintTypeTree(tree);
    // PrintTypeTree logs the same text as the dump, followed by one more newline.
    EXPECT_EQ(std::string(text.c_str()) + "\n", capture.AllPrinted());
}

// Each part ends with a space and the separator is " -> ", so two spaces stand before each arrow,
// while the root alone has just its closing space.
TEST(TypeTree, DescribeNodePathJoinsAncestors)
{
    TypeTree tree(kMemTypeTree);
    BuildSample(tree);
    EngineString root;
    DescribeNodePath(tree.Root(), root);
    EXPECT_STREQ("Base(MyThing) ", root.c_str());
    EngineString path;
    DescribeNodePath(TypeTreeIterator{&tree, 3}, path);
    EXPECT_STREQ("Base(MyThing)  -> position(Vector3f)  -> y(float) ", path.c_str());
}

// A "$" after "PPtr<" marks a script class, and the two functions exclude each other: for a given
// type at most one returns a name. A type without the closing ">" yields an empty string from
// both, as does a type that is not a PPtr.
TEST(TypeTree, PPtrClassNames)
{
    struct Case
    {
        const char* type;
        const char* className;
        const char* scriptClassName;
    };
    const Case cases[] = {
        {"PPtr<Texture2D>", "Texture2D", ""},
        {"PPtr<$MyScript>", "", "MyScript"},
        {"PPtr<", "", ""},
        {"PPtr<X", "", ""},
        {"PPtr<$", "", ""},
        {"PPtr<$X", "", ""},
        {"int", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        TypeTree tree(kMemTypeTree);
        tree.SetNodeTypeName(tree.Root(), c.type);
        EXPECT_STREQ(c.className, GetPPtrClassName(tree.Root()).c_str());
        EXPECT_STREQ(c.scriptClassName, GetPPtrScriptClassName(tree.Root()).c_str());
    }
}

// The dot is not counted, and without a dot the length is that of the whole text. A leading dot
// gives 0, so a caller stepping through a path by this length has to step over the dot itself.
TEST(TypeTree, PathComponentLengthStopsAtFirstDot)
{
    EXPECT_EQ(6u, PathComponentLength("m_Name.x"));
    EXPECT_EQ(6u, PathComponentLength("m_Name"));
    EXPECT_EQ(0u, PathComponentLength(".x"));
    EXPECT_EQ(0u, PathComponentLength(""));
}

TEST(TypeTree, LegacyReadsOnTwoThreadsKeepTheirOwnNesting)
{
    // Each thread's chain sits just under the nesting limit, so any shared count would refuse one.
    Bytes bytes = LegacyChain(49);
    // Both threads may add to the count, so it is atomic. The threads just count failures, and the
    // check is made on the main thread after both have ended.
    std::atomic<int> failures{0};
    auto reader = [&bytes, &failures]() {
        for (int i = 0; i < 40; ++i)
        {
            TypeTree tree(kMemTypeTree);
            const uint8_t* cursor = bytes.data.data();
            if (!tree.ReadLegacy(cursor, bytes.data.data() + bytes.data.size(), 9, false) || tree.GetNodes().size() != 50)
                failures.fetch_add(1);
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    // Both joins must come before the end of the test, because the threads use bytes and failures
    // by reference, and destroying a std::thread that has not been joined ends the program.
    first.join();
    second.join();
    EXPECT_EQ(0, failures.load());
}
