// Tests of the serialized file writer against byte sequences assembled by hand from the stored
// layout: header, metadata block per format version, legacy and blob trees, fault knobs.
#include "Tools/DataWriter/SerializedFileWriter.h"

#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{
// Assembles expected bytes field by field, independently of the writer.
class Expected
{
public:
    // The chosen byte order governs U16, U32 and U64. BE32 ignores it, and Text, Zeros and Raw
    // append single bytes that have no order. Each append returns the object so that a whole
    // record reads as one chain.
    explicit Expected(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    Expected& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Expected& U16(uint16_t value) { return Value(value, 2); }
    Expected& U32(uint32_t value) { return Value(value, 4); }
    Expected& U64(uint64_t value) { return Value(value, 8); }
    // Header integers are big-endian in files of either byte order, so this bypasses m_BigEndian:
    // BE32(77) appends 00 00 00 4D whatever the constructor was given.
    Expected& BE32(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    // The terminating zero is part of the stored text, so Text("") still adds one byte and
    // "2017.4.2f2" takes 11.
    Expected& Text(const char* text)
    {
        for (const char* c = text; *c; ++c)
            bytes.push_back(static_cast<uint8_t>(*c));
        bytes.push_back(0);
        return *this;
    }
    Expected& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Expected& Raw(std::initializer_list<uint8_t> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    Expected& Append(const std::vector<uint8_t>& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    // Appends the low width bytes of value. The parameter is 64 bits wide so that the shift of 56
    // needed for U64 is defined.
    Expected& Value(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            // For U16(0x1234) the shifts are 0 then 8 in little-endian order, giving 34 12, and 8
            // then 0 in big-endian order, giving 12 34.
            int shift = m_BigEndian ? (width - 1 - i) * 8 : i * 8;
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    bool m_BigEndian;
};

// Root "TestRoot"/"Base" of 4 bytes with one "int" child "m_Value".
TypeTree MakeIntTree()
{
    // Hand-assembled sizes and offsets across these tests depend on this exact tree: its names
    // take 9 + 5 and 4 + 8 bytes with their terminators. Changing a name or adding a node moves
    // the metadata sizes and fault offsets that are written out as numbers.
    TypeTree tree(kMemTypeTree);
    TypeTreeIterator root = tree.Root();
    tree.SetNodeTypeName(root, "TestRoot");
    tree.SetNodeName(root, "Base");
    tree.GetNode(root).m_ByteSize = 4;
    tree.GetNode(root).m_Index = 0;
    TypeTreeIterator child = tree.AddChildNode(root);
    tree.SetNodeTypeName(child, "int");
    tree.SetNodeName(child, "m_Value");
    tree.GetNode(child).m_ByteSize = 4;
    tree.GetNode(child).m_Index = 1;
    return tree;
}

// Bytes 1 to 16 in order, all different, so a swapped, shifted or missing part of a stored hash
// shows up in a comparison.
Hash128 CountingHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(i + 1);
    return hash;
}

// Format 17 without type trees: one type (GameObject) and one 3-byte object.
SerializedFileModel MinimalFormat17(bool bigEndian)
{
    SerializedFileModel model;
    model.formatVersion = 17;
    model.bigEndian = bigEndian;
    model.hasTypeTrees = false;
    SerializedFileTypeEntry type;
    type.persistentTypeID = 1;
    type.typeHash = CountingHash();
    model.types.push_back(type);
    SerializedFileObjectEntry object;
    // Both 32-bit halves are set and differ, which makes the order of the two words visible in the
    // big-endian file.
    object.localIdentifier = 0x0000000100000002ll;
    object.data = {0xAA, 0xBB, 0xCC};
    model.objects.push_back(object);
    return model;
}

// The metadata size of 77 adds up as version text 11, platform 4, type-tree byte 1, type count 4,
// type record 23, object count 4, padding 1, object record 20, two empty counts 8 and the user
// text's terminator 1. Several fault tests patch this result at offsets derived from that sum, so
// a change of layout here has to be carried over to them.
std::vector<uint8_t> ExpectedMinimalFormat17(bool bigEndian)
{
    Expected e(bigEndian);
    // The block ends at 20 + 77 = 97, which rounds up to the 16-byte data alignment at 112; three
    // object bytes then give a file size of 115.
    e.BE32(77).BE32(115).BE32(17).BE32(112).U8(bigEndian ? 1 : 0).Zeros(3);
    e.Text("2017.4.2f2").U32(19).U8(0);
    e.U32(1);
    // Type id, stripped byte, then the default script type index -1 as 0xFFFF. Id 1 is no script
    // type, so a single hash follows.
    e.U32(1).U8(0).U16(0xFFFF);
    // A hash is stored as four 32-bit words that follow the file's byte order: the first word is
    // 01 02 03 04 in a little-endian file and 04 03 02 01 in a big-endian one.
    e.U32(0x04030201).U32(0x08070605).U32(0x0C0B0A09).U32(0x100F0E0D);
    e.U32(1).Zeros(1); // object count, then the record aligns from block offset 47 to 48
    // Local id, start, size and type index. The start is 0 because it is relative to the data
    // offset, not to the file.
    e.U64(0x0000000100000002ull).U32(0).U32(3).U32(0);
    e.U32(0); // script types
    e.U32(0); // externals
    e.Text("");
    e.Zeros(112 - 97).Raw({0xAA, 0xBB, 0xCC});
    return e.bytes;
}

// Format 8 with its legacy tree, one object and one external reference.
SerializedFileModel LegacyFormat8(bool bigEndian)
{
    SerializedFileModel model;
    model.formatVersion = 8;
    model.bigEndian = bigEndian;
    SerializedFileTypeEntry type;
    type.persistentTypeID = 1;
    type.typeTree.emplace(MakeIntTree());
    model.types.push_back(type);
    SerializedFileObjectEntry object;
    object.localIdentifier = 1;
    object.data = {0x2A, 0, 0, 0};
    model.objects.push_back(object);
    SerializedFileExternal external;
    external.guid = GUID(1, 2, 3, 4);
    external.type = 3;
    external.pathName = "lib";
    model.externals.push_back(external);
    return model;
}

std::vector<uint8_t> ExpectedLegacyFormat8(bool bigEndian)
{
    // The trailing area is the byte-order byte plus a 155-byte block, hence a metadata size of
    // 156. It begins at 28, after the 20-byte header, 4 bytes of padding and 4 object bytes, so
    // the file size is 28 + 156 = 184.
    Expected e(bigEndian);
    // Header: sizes only; bytes 12 to 19 are unused before format 9.
    e.BE32(156).BE32(184).BE32(8).BE32(0).Zeros(4);
    e.Zeros(4).Raw({0x2A, 0, 0, 0}); // the object at 24
    e.U8(bigEndian ? 1 : 0);          // the trailing area opens with the byte order
    e.Text("2017.4.2f2").U32(19);
    e.U32(1).U32(1);
    // Each legacy node is type name, name, byte size, index, type flags, version, meta flag and
    // child count. Children follow their parent directly, so the root's final 1 announces the
    // "int" node that comes next.
    e.Text("TestRoot").Text("Base").U32(4).U32(0).U32(0).U32(1).U32(0).U32(1);
    e.Text("int").Text("m_Value").U32(4).U32(1).U32(0).U32(1).U32(0).U32(0);
    e.U32(0); // skipped value
    e.U32(1);
    // With a data offset of 0 the stored start of 24 is also the absolute position. The type key
    // and the 16-bit class id are both 1, taken from the type's stored id because the model leaves
    // them unset.
    e.U32(1).U32(24).U32(4).U32(1).U16(1).U16(0);
    e.U32(1);
    e.Text("").U32(1).U32(2).U32(3).U32(4).U32(3).Text("lib");
    e.Text("");
    return e.bytes;
}

// A refused model yields an empty vector and a non-fatal failure carrying the writer's message, so
// the calling test goes on with the empty result.
std::vector<uint8_t> Write(const SerializedFileModel& model)
{
    std::string error;
    std::vector<uint8_t> bytes = WriteSerializedFile(model, &error);
    EXPECT_EQ("", error);
    return bytes;
}

// The block without header, padding or object data, which lets expectations count offsets from 0.
std::vector<uint8_t> Block(const SerializedFileModel& model)
{
    SerializedFileWriter writer(model);
    std::vector<uint8_t> block;
    EXPECT_TRUE(writer.WriteMetadataBlock(block)) << writer.GetError();
    return block;
}

// The caller must make sure that offset + 3 lies inside bytes; nothing is checked here. The casts
// come before the shifts because a byte promoted to int would overflow when its top bit is shifted
// by 24.
uint32_t ReadBE32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
}
} // namespace

// Header 20 and block 33 end at 53, and the data offset rounds that up to 64. The file is padded
// to the data offset although no object follows, so its size is 64 as well.
TEST(SerializedFileWriter, HeaderOfEmptyFormat17FileIsBigEndianSizesVersionOffsetAndByteOrder)
{
    SerializedFileModel model;
    model.hasTypeTrees = false;
    std::vector<uint8_t> bytes = Write(model);
    // Block: version text 11, platform 4, type-tree byte 1, four counts 16, user text 1 = 33.
    const std::vector<uint8_t> header = {0, 0, 0, 33, 0, 0, 0, 64, 0, 0, 0, 17, 0, 0, 0, 64, 0, 0, 0, 0};
    // Fatal on purpose: the next check takes the first 20 bytes and needs them to exist.
    ASSERT_EQ(64u, bytes.size());
    EXPECT_EQ(header, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
}

TEST(SerializedFileWriter, MinimalFormat17FileMatchesHandAssembledBytes)
{
    EXPECT_EQ(ExpectedMinimalFormat17(false), Write(MinimalFormat17(false)));
}

TEST(SerializedFileWriter, MinimalFormat17BigEndianFileReversesEveryMetadataInteger)
{
    std::vector<uint8_t> bytes = Write(MinimalFormat17(true));
    EXPECT_EQ(ExpectedMinimalFormat17(true), bytes);
    // The local id is stored high word first.
    const std::vector<uint8_t> localID = {0, 0, 0, 1, 0, 0, 0, 2};
    // The object record starts at block offset 48, after one padding byte, and the block itself
    // follows the 20-byte header.
    EXPECT_EQ(localID, std::vector<uint8_t>(bytes.begin() + 20 + 48, bytes.begin() + 20 + 56));
}

TEST(SerializedFileWriter, Format8FileKeepsMetadataAtTheEndWithLegacyTree)
{
    EXPECT_EQ(ExpectedLegacyFormat8(false), Write(LegacyFormat8(false)));
}

TEST(SerializedFileWriter, Format8BigEndianFileReversesLegacyTreeValues)
{
    EXPECT_EQ(ExpectedLegacyFormat8(true), Write(LegacyFormat8(true)));
}

// The reported offset of 29 skips the byte-order byte at 28, while the size of 156 still counts
// it. Offset plus size is therefore 185, one more than the file size of 184.
TEST(SerializedFileWriter, LayoutReportsWherePiecesWent)
{
    SerializedFileWriter writer(LegacyFormat8(false));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    EXPECT_EQ(29u, writer.GetLayout().metadataOffset);
    EXPECT_EQ(156u, writer.GetLayout().metadataSize);
    EXPECT_EQ(0u, writer.GetLayout().dataOffset);
    EXPECT_EQ(184u, writer.GetLayout().fileSize);
    EXPECT_EQ(std::vector<uint32_t>{24}, writer.GetLayout().objectStarts);
}

// One record of each kind, with values chosen so that every field is told apart; no types, so
// that the rows show only the per-version field presence and record layouts.
TEST(SerializedFileWriter, MetadataBlockFieldsPerFormatVersion)
{
    // Besides fields that come and go, the rows pin down some values. A zero follows the type
    // count from format 7 to 13. The second 16-bit field of the object record is 0 up to format 10
    // and the script type index from 11 to 15. From format 16 the type index 0 takes the place of
    // the key 7, and the class id 8 disappears.
    struct Row
    {
        int version;
        // A lambda without captures converts to this plain pointer. It receives an Expected whose
        // byte order is already set, so one row describes both the little-endian and the
        // big-endian block.
        void (*expect)(Expected& e);
    };
    // 20-byte object records of formats 2 to 13; start 24 before format 9 (past the header), else 0.
    static const Row rows[] = {
        {2, [](Expected& e) { e.U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("p"); }},
        {3, [](Expected& e) { e.U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("p"); }},
        {4, [](Expected& e) { e.U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("p"); }},
        {5, [](Expected& e) { e.U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {6, [](Expected& e) { e.U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {7, [](Expected& e) { e.Text("v").U32(0).U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {8, [](Expected& e) { e.Text("v").U32(19).U32(0).U32(0).U32(1).U32(0x11223344).U32(24).U32(2).U32(7).U16(8).U16(0).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {9, [](Expected& e) { e.Text("v").U32(19).U32(0).U32(0).U32(1).U32(0x11223344).U32(0).U32(2).U32(7).U16(8).U16(0).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {10, [](Expected& e) { e.Text("v").U32(19).U32(0).U32(0).U32(1).U32(0x11223344).U32(0).U32(2).U32(7).U16(8).U16(0).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {11, [](Expected& e) { e.Text("v").U32(19).U32(0).U32(0).U32(1).U32(0x11223344).U32(0).U32(2).U32(7).U16(8).U16(3).U32(1).U32(6).U32(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {12, [](Expected& e) { e.Text("v").U32(19).U32(0).U32(0).U32(1).U32(0x11223344).U32(0).U32(2).U32(7).U16(8).U16(3).U32(1).U32(6).U32(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {13, [](Expected& e) { e.Text("v").U32(19).U8(0).U32(0).U32(0).U32(1).U32(0x11223344).U32(0).U32(2).U32(7).U16(8).U16(3).U32(1).U32(6).U32(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        // From 14 the record aligns: "v\0", platform, type-tree byte, two counts end at 15.
        {14, [](Expected& e) { e.Text("v").U32(19).U8(0).U32(0).U32(1).Zeros(1).U64(0x0000000511223344ull).U32(0).U32(2).U32(7).U16(8).U16(3)
                 .U32(1).U32(6).U64(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        // A 25-byte record ends at 41: script count, file index at 45, its id aligned to 52.
        {15, [](Expected& e) { e.Text("v").U32(19).U8(0).U32(0).U32(1).Zeros(1).U64(0x0000000511223344ull).U32(0).U32(2).U32(7).U16(8).U16(3).U8(1)
                 .U32(1).U32(6).Zeros(3).U64(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        // A 23-byte record ends at 39: the script type's id aligns from 47 to 48.
        {16, [](Expected& e) { e.Text("v").U32(19).U8(0).U32(0).U32(1).Zeros(1).U64(0x0000000511223344ull).U32(0).U32(2).U32(0).U16(3).U8(1)
                 .U32(1).U32(6).Zeros(1).U64(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
        {17, [](Expected& e) { e.Text("v").U32(19).U8(0).U32(0).U32(1).Zeros(1).U64(0x0000000511223344ull).U32(0).U32(2).U32(0)
                 .U32(1).U32(6).U64(9).U32(1).Text("t").U32(1).U32(2).U32(3).U32(4).U32(5).Text("p").Text("u"); }},
    };
    for (const Row& row : rows)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "format " << row.version << (bigEndian ? " big-endian" : ""));
            SerializedFileModel model;
            model.formatVersion = row.version;
            model.bigEndian = bigEndian;
            model.engineVersion = "v";
            model.hasTypeTrees = false;
            model.userInformation = "u";
            SerializedFileObjectEntry object;
            // The nonzero high word shows the cut before format 14, where only 0x11223344 is
            // stored, and the full 64-bit id from then on.
            object.localIdentifier = 0x0000000511223344ll;
            // Key and class id are set explicitly because the model has no type from which they
            // could be derived.
            object.typeKey = 7;
            object.classID = 8;
            object.scriptTypeIndex = 3;
            object.stripped = true;
            object.data = {1, 2};
            model.objects.push_back(object);
            // File index 6 and local id 9. The id takes 32 bits in the rows for 11 to 13 and 64
            // bits, aligned to 4, from 14 on; in format 17 it falls on block offset 44 and needs
            // no padding.
            model.scriptTypes.push_back(SerializedFileScriptType{6, 9});
            SerializedFileExternal external;
            external.tempEmpty = "t";
            external.guid = GUID(1, 2, 3, 4);
            external.type = 5;
            external.pathName = "p";
            model.externals.push_back(external);

            Expected e(bigEndian);
            row.expect(e);
            EXPECT_EQ(e.bytes, Block(model));
        }
    }
}

TEST(SerializedFileWriter, ObjectRecordsOfFormats14And15FollowTheFieldList)
{
    // The field lists give 24 and 25 bytes (8 + 4 + 4 + 4 + 2 + 2, plus the stripped byte).
    struct Row
    {
        int version;
        size_t recordBytes;
    };
    static const Row rows[] = {{14, 24}, {15, 25}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        SerializedFileModel model;
        model.formatVersion = row.version;
        // A three-letter version makes the object count end at 17, so the record needs real
        // padding. A text that happened to end on a multiple of 4 would not show whether the
        // writer aligns.
        model.engineVersion = "abc";
        model.hasTypeTrees = false;
        model.objects.resize(1);
        model.objects[0].typeKey = 1;
        std::vector<uint8_t> block = Block(model);
        // Version text 4, platform 4, byte 1, type count 4, object count 4 = 17, aligned to 20.
        EXPECT_EQ(20 + row.recordBytes + 4 + 4 + 1, block.size());
    }
}

// The size of a type record is measured as the difference between two blocks that are equal except
// for the type. The model has no objects or script types, so no alignment padding can blur the
// difference.
TEST(SerializedFileWriter, ScriptHashPresenceFollowsTypeIDAndFormat)
{
    struct Row
    {
        int version;
        int32_t persistentTypeID;
        bool hasScriptHash;
    };
    static const Row rows[] = {
        {12, 114, false}, // no hashes at all before 13
        {13, 114, true},
        {13, 1, false},
        {15, -2, true}, // before 16 every negative id is a script type
        {16, -2, false},
        {16, -1, true},
        {17, 114, true},
        {17, 28, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.version << " id " << row.persistentTypeID);
        SerializedFileModel model;
        model.formatVersion = row.version;
        model.hasTypeTrees = false;
        SerializedFileTypeEntry type;
        type.persistentTypeID = row.persistentTypeID;
        // For formats 13 and up hasTypeTrees is false, so this tree is present in the model but
        // adds nothing to the block.
        type.typeTree.emplace(MakeIntTree()); // required before 13
        model.types.push_back(type);
        size_t withType = Block(model).size();
        model.types.clear();
        size_t withoutType = Block(model).size();

        size_t tree = 0;
        if (row.version < 13)
        {
            std::vector<uint8_t> treeBytes;
            WriteStoredTypeTree(*type.typeTree, row.version, false, treeBytes);
            tree = treeBytes.size();
        }
        // Id, stripped byte, script type index, type hash, script hash and tree. Format 17 with id
        // 114 gives 4 + 1 + 2 + 16 + 16 = 39 bytes, and with id 28 it gives 23.
        size_t expected = 4 + (row.version >= 16 ? 1 : 0) + (row.version >= 17 ? 2 : 0) + (row.version >= 13 ? 16 : 0) + (row.hasScriptHash ? 16 : 0) + tree;
        EXPECT_EQ(expected, withType - withoutType);
    }
}

// The script hash comes before the type hash. The first is the counting pattern and the second is
// left at zero, so exchanging them would fail the comparison.
TEST(SerializedFileWriter, Format17TypeRecordCarriesBlobTree)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        SerializedFileModel model;
        model.bigEndian = bigEndian;
        model.engineVersion = "";
        SerializedFileTypeEntry type;
        type.persistentTypeID = 114;
        type.scriptTypeIndex = 0;
        type.stripped = true;
        type.scriptIDHash = CountingHash();
        type.typeTree.emplace(MakeIntTree());
        model.types.push_back(type);

        Expected e(bigEndian);
        e.Text("").U32(19).U8(1).U32(1);
        e.U32(114).U8(1).U16(0);
        e.U32(0x04030201).U32(0x08070605).U32(0x0C0B0A09).U32(0x100F0E0D).Zeros(16);
        // Two nodes and 17 bytes of strings. A name offset with its high bit set refers to the
        // common strings; the other names lie in the local buffer, "TestRoot" at 0 and "m_Value"
        // at 9, which ends at 9 + 8 = 17.
        e.U32(2).U32(17);
        e.U16(1).U8(0).U8(0).U32(0).U32(0x80000037).U32(4).U32(0).U32(0);  // "TestRoot" at 0, common "Base"
        e.U16(1).U8(1).U8(0).U32(0x800000DE).U32(9).U32(4).U32(1).U32(0);  // common "int", "m_Value" at 9
        e.Text("TestRoot").Text("m_Value");
        e.U32(0).U32(0).U32(0).Text("");
        EXPECT_EQ(e.bytes, Block(model));
    }
}

// Every node field that is set has its own value, so the rows show which ones a format keeps.
// Format 2 has an extra zero between byte size and index; format 3 drops the index and the meta
// flag; formats 4 and 11 share one form.
TEST(SerializedFileWriter, LegacyTreeFieldsOfFormats2And3)
{
    TypeTree tree(kMemTypeTree);
    tree.SetNodeTypeName(tree.Root(), "T");
    tree.SetNodeName(tree.Root(), "n");
    TypeTreeNode& root = tree.GetNode(tree.Root());
    root.m_ByteSize = 8;
    root.m_Index = 5;
    root.m_TypeFlags = 1;
    root.m_Version = 2;
    root.m_MetaFlag = 0x4000;

    struct Row
    {
        int version;
        void (*expect)(Expected& e);
    };
    static const Row rows[] = {
        {2, [](Expected& e) { e.Text("T").Text("n").U32(8).U32(0).U32(5).U32(1).U32(2).U32(0x4000).U32(0); }},
        {3, [](Expected& e) { e.Text("T").Text("n").U32(8).U32(1).U32(2).U32(0); }},
        {4, [](Expected& e) { e.Text("T").Text("n").U32(8).U32(5).U32(1).U32(2).U32(0x4000).U32(0); }},
        {11, [](Expected& e) { e.Text("T").Text("n").U32(8).U32(5).U32(1).U32(2).U32(0x4000).U32(0); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        Expected e;
        row.expect(e);
        std::vector<uint8_t> bytes;
        WriteLegacyTypeTree(tree, row.version, false, bytes);
        EXPECT_EQ(e.bytes, bytes);
    }
}

TEST(SerializedFileWriter, StoredTreeFormIsBlobFor10And12On)
{
    struct Row
    {
        int version;
        bool blob;
    };
    static const Row rows[] = {{2, false}, {9, false}, {10, true}, {11, false}, {12, true}, {17, true}};
    TypeTree tree = MakeIntTree();
    // WriteBlob fills a dynamic_array, so its bytes are copied into a std::vector below before
    // they are compared.
    dynamic_array<uint8_t> blob(kMemTypeTree);
    tree.WriteBlob(blob, false);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(row.blob, FormatUsesBlobTypeTrees(row.version));
        std::vector<uint8_t> bytes;
        WriteStoredTypeTree(tree, row.version, false, bytes);
        // Checks both directions: blob formats must match WriteBlob exactly, and legacy formats
        // must differ from it.
        EXPECT_EQ(row.blob, bytes == std::vector<uint8_t>(blob.begin(), blob.end()));
    }
}

// Objects of 3, 5 and 3 bytes start at 0, 8 and 16 from the data offset, and the file ends right
// after the last one, at 16 + 3 = 19, without trailing padding.
TEST(SerializedFileWriter, ObjectsStartAtMultiplesOfTheObjectAlignment)
{
    SerializedFileModel model = MinimalFormat17(false);
    model.objects.push_back(model.objects[0]);
    model.objects[1].data = {1, 2, 3, 4, 5};
    model.objects[1].localIdentifier = 9;
    model.objects.push_back(model.objects[0]);
    model.objects[2].localIdentifier = 10;
    SerializedFileWriter writer(model);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    uint32_t data = writer.GetLayout().dataOffset;
    EXPECT_EQ(0u, data % 16);
    EXPECT_EQ((std::vector<uint32_t>{data, data + 8, data + 16}), writer.GetLayout().objectStarts);
    EXPECT_EQ(data + 19, bytes.size());
    EXPECT_EQ(0, bytes[data + 3]); // padding is zero
    // The fifth byte of the second object: 8 + 4 = 12.
    EXPECT_EQ(5, bytes[data + 12]);
}

// The overrides change no placement. The object data stays at 112 although the header claims a
// data offset of 1000 (0x03E8), so every byte past the first 20 must equal the normal file.
TEST(SerializedFileWriter, HeaderOverridesReplaceOnlyTheirField)
{
    SerializedFileModel model = MinimalFormat17(false);
    model.faults.metadataSize = 0xFFFFFFFFu;
    model.faults.fileSize = 7;
    model.faults.version = 18;
    model.faults.dataOffset = 1000;
    model.faults.endianness = 2;
    std::vector<uint8_t> bytes = Write(model);
    std::vector<uint8_t> expected = ExpectedMinimalFormat17(false);
    const uint8_t header[20] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 18, 0, 0, 0x03, 0xE8, 2, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), expected.begin());
    EXPECT_EQ(expected, bytes);
}

TEST(SerializedFileWriter, EndiannessOverrideBeforeFormat9LandsInTrailingArea)
{
    SerializedFileModel model = LegacyFormat8(false);
    model.faults.endianness = 7;
    std::vector<uint8_t> bytes = Write(model);
    // The trailing area starts at 184 - 156 = 28. Header byte 16 is unused before format 9 and has
    // to stay zero.
    EXPECT_EQ(7, bytes[28]);
    EXPECT_EQ(0, bytes[16]);
}

// An override has the width of the count it replaces, so nothing after it moves and patching 4
// bytes in each place is enough.
TEST(SerializedFileWriter, CountOverridesReplaceCountsButKeepRecords)
{
    SerializedFileModel model = LegacyFormat8(false);
    model.faults.typeCount = -1;
    model.faults.objectCount = 1000;
    model.faults.externalCount = 2;
    std::vector<uint8_t> bytes = Write(model);
    std::vector<uint8_t> expected = ExpectedLegacyFormat8(false);
    // Block offsets 15, 101 and 125 of the block that starts at 29.
    const uint8_t typeCount[4] = {0xFF, 0xFF, 0xFF, 0xFF}, objectCount[4] = {0xE8, 0x03, 0, 0}, externalCount[4] = {2, 0, 0, 0};
    // Version text 11 and platform 4 put the type count at 15. The type record of 4 + 38 + 36
    // bytes and the skipped value lead to the object count at 101, and the 20-byte object record
    // to the external count at 125.
    std::copy(std::begin(typeCount), std::end(typeCount), expected.begin() + 29 + 15);
    std::copy(std::begin(objectCount), std::end(objectCount), expected.begin() + 29 + 101);
    std::copy(std::begin(externalCount), std::end(externalCount), expected.begin() + 29 + 125);
    EXPECT_EQ(expected, bytes);
}

TEST(SerializedFileWriter, ScriptTypeCountOverrideIsWrittenInItsByteOrder)
{
    SerializedFileModel model = MinimalFormat17(true);
    model.faults.scriptTypeCount = 0x01020304;
    std::vector<uint8_t> bytes = Write(model);
    // The object record occupies block offsets 48 to 68, and the script type count follows it
    // directly.
    EXPECT_EQ(0x01020304u, ReadBE32(bytes, 20 + 68));
}

TEST(SerializedFileWriter, NodeCountOverrideChangesBlobHeadAndLegacyRootChildCount)
{
    TypeTree tree = MakeIntTree();
    std::vector<uint8_t> blob;
    WriteStoredTypeTree(tree, 17, true, blob, 5000);
    EXPECT_EQ(5000u, ReadBE32(blob, 0));
    EXPECT_EQ(17u, ReadBE32(blob, 4));
    // A head of 8 bytes, two nodes of 24 and 17 bytes of strings: the records of both real nodes
    // are still written under the false count of 5000.
    EXPECT_EQ(8u + 48 + 17, blob.size());

    std::vector<uint8_t> legacy;
    WriteStoredTypeTree(tree, 8, true, legacy, 5001);
    // Root: "TestRoot\0Base\0", five values, then its child count.
    EXPECT_EQ(5001u, ReadBE32(legacy, 14 + 20));
    // The child keeps its own count of 0.
    EXPECT_EQ(0u, ReadBE32(legacy, legacy.size() - 4));
}

TEST(SerializedFileWriter, FlipsAndTruncationApplyLast)
{
    SerializedFileModel model = MinimalFormat17(false);
    // The file has 115 bytes, so the flip at 5000 lies past the end and must be skipped without
    // enlarging the file or failing the write.
    model.faults.flips = {{0, 0x80}, {114, 0xFF}, {5000, 0xFF}};
    model.faults.truncateAt = 115 - 1;
    std::vector<uint8_t> expected = ExpectedMinimalFormat17(false);
    expected[0] ^= 0x80;
    expected.pop_back(); // the flip of byte 114 went with the cut
    EXPECT_EQ(expected, Write(model));
}

// The block grows from 77 to 78 bytes, with the trailer byte at block offset 77, after the user
// text.
TEST(SerializedFileWriter, TrailerBytesCountInMetadataSize)
{
    SerializedFileModel model = MinimalFormat17(false);
    model.faults.metadataTrailer = {0x55};
    std::vector<uint8_t> bytes = Write(model);
    EXPECT_EQ(78u, ReadBE32(bytes, 0));
    EXPECT_EQ(0x55, bytes[20 + 77]);
}

TEST(SerializedFileWriter, ByteStartAndSizeOverridesGoIntoTheRecordOnly)
{
    SerializedFileModel model = MinimalFormat17(false);
    model.objects[0].byteStartOverride = 0x10;
    model.objects[0].byteSizeOverride = 0x20;
    std::vector<uint8_t> bytes = Write(model);
    std::vector<uint8_t> expected = ExpectedMinimalFormat17(false);
    // The start field is at block offset 56, after the 8-byte local id, and the size field at 60.
    // Both values fit in one byte, so in this little-endian file only the first byte of each field
    // changes.
    expected[20 + 56] = 0x10;
    expected[20 + 60] = 0x20;
    EXPECT_EQ(expected, bytes);
}

// Each row makes a single change to a model that can be written, so the error can come only from
// that change. The format 12 row fails although hasTypeTrees is false, because trees are always
// stored before 13.
TEST(SerializedFileWriter, RefusesModelsItCannotWrite)
{
    struct Row
    {
        const char* what;
        void (*change)(SerializedFileModel& model);
        const char* error;
    };
    static const Row rows[] = {
        {"format 1", [](SerializedFileModel& m) { m.formatVersion = 1; }, "format version 1 is outside 2..17"},
        {"format 18", [](SerializedFileModel& m) { m.formatVersion = 18; }, "format version 18 is outside 2..17"},
        {"tree missing with type trees", [](SerializedFileModel& m) { m.hasTypeTrees = true; }, "type 0 has no type tree but the file stores type trees"},
        {"tree missing before 13", [](SerializedFileModel& m) { m.formatVersion = 12; }, "type 0 has no type tree but the file stores type trees"},
        {"alignment", [](SerializedFileModel& m) { m.objectAlignment = 3; }, "alignments must be powers of two"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileModel model = MinimalFormat17(false);
        row.change(model);
        SerializedFileWriter writer(model);
        // Starts out non-empty so that the check below proves a refused write clears the caller's
        // buffer.
        std::vector<uint8_t> bytes = {1};
        EXPECT_FALSE(writer.WriteToBuffer(bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(row.error, writer.GetError());
    }
}

TEST(SerializedFileWriter, WriteToPathPutsResourceFilesBesideTheFile)
{
    TemporaryFolder folder("DataWriterTests");
    ASSERT_TRUE(folder.IsValid());
    std::string path = folder.Full("level0");

    SerializedFileModel model = MinimalFormat17(false);
    SerializedFileResource resource;
    // The resource name is used as given and must equal what CompanionResourcePath builds, the
    // file's name plus ".resS", or the read below finds no file.
    resource.name = "level0.resS";
    resource.bytes = {9, 8, 7};
    model.resources.push_back(resource);
    SerializedFileWriter writer(model);
    ASSERT_TRUE(writer.WriteToPath(path)) << writer.GetError();

    auto readAll = [](const std::string& name) {
        std::ifstream file(name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(ExpectedMinimalFormat17(false), readAll(path));
    EXPECT_EQ(resource.bytes, readAll(CompanionResourcePath(path, kStreamedResourceExtension)));
}

// The parent folder does not exist, so the path cannot be opened for writing. The model itself is
// valid, which leaves the path as the cause of the failure.
TEST(SerializedFileWriter, WriteToPathReportsUnwritableFile)
{
    SerializedFileWriter writer(MinimalFormat17(false));
    EXPECT_FALSE(writer.WriteToPath("/nonexistent-folder/x/level0"));
    EXPECT_EQ("could not write \"/nonexistent-folder/x/level0\"", writer.GetError());
}

// Format 3 is not in the list of versions: its legacy form stores neither the index nor the meta
// flag, and this tree sets both.
TEST(SerializedFileWriter, StoredTreesReadBackThroughTheTypeTreeReader)
{
    // Root, an int, and a string whose "Array" holds "size" and "data": three levels and an array.
    TypeTree tree = MakeIntTree();
    TypeTreeIterator name = tree.AddChildNode(tree.Root());
    tree.SetNodeTypeName(name, "string");
    tree.SetNodeName(name, "m_Name");
    tree.GetNode(name).m_MetaFlag = kTypeTreeAlignBytesFlag;
    tree.GetNode(name).m_Index = 2;
    TypeTreeIterator array = tree.AddChildNode(name);
    tree.SetNodeTypeName(array, "Array");
    tree.SetNodeName(array, "Array");
    tree.GetNode(array).m_TypeFlags = kTypeTreeNodeIsArray;
    tree.GetNode(array).m_Index = 3;
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetNodeTypeName(size, "int");
    tree.SetNodeName(size, "size");
    tree.GetNode(size).m_ByteSize = 4;
    tree.GetNode(size).m_Index = 4;
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetNodeTypeName(data, "char");
    tree.SetNodeName(data, "data");
    tree.GetNode(data).m_ByteSize = 1;
    tree.GetNode(data).m_Index = 5;
    tree.GetNode(data).m_Version = 3;

    for (int version : {2, 4, 7, 9, 10, 11, 12, 17})
    {
        for (bool swap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "format " << version << (swap ? " swapped" : ""));
            std::vector<uint8_t> bytes;
            WriteStoredTypeTree(tree, version, swap, bytes);
            TypeTree read(kMemTypeTree);
            const uint8_t* cursor = bytes.data();
            ASSERT_TRUE(ReadTypeTree(read, cursor, bytes.data() + bytes.size(), version, swap));
            // The reader advances cursor, so this proves that it consumed exactly the bytes
            // written, with none left over.
            EXPECT_EQ(bytes.data() + bytes.size(), cursor);
            EXPECT_TRUE(TypeTreesIdentical(tree.Root(), read.Root()));
            ASSERT_EQ(tree.GetNodes().size(), read.GetNodes().size());
            // Nodes are numbered root 0, "m_Value" 1, "m_Name" 2, "Array" 3, so index 3 is the
            // node that carries the array flag.
            EXPECT_EQ(kTypeTreeNodeIsArray, read.GetNodes()[3].m_TypeFlags);
        }
    }
}
