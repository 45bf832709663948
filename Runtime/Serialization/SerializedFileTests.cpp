// Serialized file metadata: hand-assembled blocks of every layout family in both byte orders, the
// per-object rules (type keys, class reconciliation, scripts, stripped flags, bounds), the engine
// version and target platform checks, refusal of damaged blocks, and the header.
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Containers/SharedString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFileTestFixtures.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/SweepPositions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The path shows up inside the texts these tests compare whole, so the stream has to report
    // exactly this name.
    const char kTestPath[] = "archive:/CAB-test/level0";
    // Log texts are compared in full, closing line break included, so a change of wording in the
    // reader has to be repeated here.
    const char kNoTypes[] = "Unable to load type information from this file.\n";
    const char kScriptExtraction[] = "Script extraction failure\n";
    // Spells out the value of kTestPath by hand; change the two together or the stripped-flag test
    // fails.
    const char kInvalidFile[] = "Invalid serialized file. File: \"archive:/CAB-test/level0\"\n";

    // A stream in memory that names itself like a file inside an archive.
    class NamedMemoryReader : public MemoryCacheReader
    {
    public:
        explicit NamedMemoryReader(dynamic_array<uint8_t>* bytes) : MemoryCacheReader(bytes) {}
        // The reader's error messages name the file, and in these tests the name they show is the
        // one returned here.
        EngineString GetPathName() const override { return EngineString(kTestPath); }
    };

    // Gives each test its own block to patch, so the shared fixture tables stay as they are for
    // the tests that follow.
    std::vector<uint8_t> Copy(const MetadataFixture& fixture)
    {
        return std::vector<uint8_t>(fixture.bytes, fixture.bytes + fixture.size);
    }

    // The name must match in full, including the " little" or " big" ending. An unknown name marks
    // the test as failed and still returns the first fixture: the function has to return a
    // reference, so an ASSERT, which returns nothing, cannot be used here.
    const MetadataFixture& Fixture(const char* name)
    {
        for (const MetadataFixture& fixture : kMetadataFixtures)
        {
            if (strcmp(fixture.name, name) == 0)
                return fixture;
        }
        ADD_FAILURE() << name;
        return kMetadataFixtures[0];
    }

    // Overwrites four bytes in the byte order of the block being patched. With 0x01020304 the big
    // form shifts by 24, 16, 8, 0 and stores 01 02 03 04, while the little form shifts by 0, 8,
    // 16, 24 and stores 04 03 02 01. The caller must leave four bytes of room at the position.
    void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value, bool big)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (big ? 24 - 8 * i : 8 * i));
    }

    // A file object over a stream that holds the object data the format 10 scripts are read from.
    struct TestFile
    {
        // The members are built in the order they are declared, and each takes the address of the
        // one before it: the reader points at the stream and the file at the reader. Reordering
        // the declarations would hand over objects that do not exist yet, and would also destroy
        // them in the wrong order.
        explicit TestFile(uint32_t loadOptions = 0) : stream(kMemSerialization), reader(&stream), file(&reader, 0, loadOptions) {}

        bool Read(const MetadataFixture& fixture, const std::vector<uint8_t>& block)
        {
            return Read(fixture.formatVersion, fixture.bigEndian, block, fixture.dataOffset, fixture.dataLimit);
        }

        // Big-endian blocks go to the swapping reader and little-endian ones to the plain one, so
        // the tests take the host to be little-endian.
        bool Read(uint32_t version, bool big, const std::vector<uint8_t>& block, uint32_t dataOffset, uint32_t dataLimit)
        {
            return big ? file.ReadMetadataSwapped(version, dataOffset, block.data(), block.size(), dataLimit)
                       : file.ReadMetadata(version, dataOffset, block.data(), block.size(), dataLimit);
        }

        // Stays empty unless a test fills it. A block that makes the reader fetch object data then
        // finds nothing, which the format 10 failure cases rely on.
        dynamic_array<uint8_t> stream;
        NamedMemoryReader reader;
        SerializedFile file;
    };

    // The format 10 objects' data: both refer to script {0, 77} 12 bytes in.
    void FillFormat10Stream(dynamic_array<uint8_t>& stream, bool big, uint32_t secondLocalIdentifier = 77)
    {
        stream.resize_initialized(kFormat10DataLimit, 0);
        std::vector<uint8_t> words(8, 0);
        for (int object = 0; object < 2; ++object)
        {
            Put32(words, 0, 0, big);
            Put32(words, 4, object == 0 ? 77 : secondLocalIdentifier, big);
            memcpy(stream.data() + kFormat10DataOffset + object * 20 + kFormat10ScriptOffset, words.data(), 8);
        }
    }

    // Entries without a type record give -1, so a test that expects a class id fails with a
    // readable number instead of reading through a null pointer.
    int32_t IDOf(const StoredTypeEntry& entry)
    {
        return entry.m_Type != nullptr ? entry.m_Type->persistentTypeID : -1;
    }

    // The position counts nodes in the order of GetNodes(), so a name can be checked next to the
    // other fields of the same node.
    const char* NodeTypeName(const TypeTree& tree, uint32_t position)
    {
        return TypeTreeTypeName(TypeTreeIterator{&tree, position});
    }

    const char* NodeFieldName(const TypeTree& tree, uint32_t position)
    {
        return TypeTreeFieldName(TypeTreeIterator{&tree, position});
    }

    // Format 10 is the layout whose script references are read from the objects' own data, so its
    // block alone is not enough to read it.
    bool FixtureUsesScriptsInData(const MetadataFixture& fixture)
    {
        return fixture.formatVersion == 10;
    }

    // Must run before Read. A format 10 block read over an empty stream fails with the script
    // extraction message; for the other formats the stream is left empty.
    void PrepareStream(TestFile& test, const MetadataFixture& fixture)
    {
        if (FixtureUsesScriptsInData(fixture))
            FillFormat10Stream(test.stream, fixture.bigEndian);
    }
}

// ---- the golden blocks ----

TEST(SerializedFileMetadata, EveryGoldenBlockReadsInBothByteOrders)
{
    // The counts are those after reading, so they include what the reader adds. Format 16 ends
    // with two types although its block stores one, and the single script type of format 10 comes
    // from the object data.
    struct Expected
    {
        const char* name;
        size_t types, objects, scriptTypes, externals;
        int32_t targetPlatform;
        bool hasTypeTrees;
    };
    // A platform of -2 is what the reader reports for the formats below 8, which store none.
    // Format 2 is the row without any objects.
    const Expected kCases[] = {
        {"Format17", 2, 2, 1, 1, 19, true}, {"Format16", 2, 2, 2, 0, 19, true}, {"Format15", 1, 2, 0, 1, 19, false},
        {"Format14", 1, 2, 1, 0, 19, true}, {"Format13", 2, 2, 1, 0, 19, false}, {"Format11", 1, 1, 1, 0, 19, true},
        {"Format10", 1, 2, 1, 0, 19, true}, {"Format9", 1, 1, 0, 1, 5, true}, {"Format7", 1, 1, 0, 0, -2, true},
        {"Format5", 1, 1, 0, 1, -2, true}, {"Format3", 1, 1, 0, 1, -2, true}, {"Format2", 1, 0, 0, 0, -2, true},
    };
    // One capture spans all the blocks, so the check after the loop shows that none of the
    // successful reads logged a message.
    LogTestCapture capture;
    for (const Expected& expected : kCases)
    {
        for (const char* order : {" little", " big"})
        {
            std::string name = std::string(expected.name) + order;
            SCOPED_TRACE(name);
            const MetadataFixture& fixture = Fixture(name.c_str());
            TestFile test;
            PrepareStream(test, fixture);
            ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
            EXPECT_EQ(expected.types, test.file.GetTypes().size());
            EXPECT_EQ(expected.objects, test.file.GetObjects().size());
            EXPECT_EQ(expected.scriptTypes, test.file.GetScriptTypes().size());
            EXPECT_EQ(expected.externals, test.file.GetExternalReferences().size());
            EXPECT_EQ(expected.targetPlatform, test.file.GetTargetPlatform());
            EXPECT_EQ(expected.hasTypeTrees, test.file.HasTypeTrees());
            // The tree flag holds for the whole file: either all entries carry a tree or none
            // does.
            for (const StoredTypeEntry& entry : test.file.GetTypes())
                EXPECT_EQ(expected.hasTypeTrees, entry.m_TypeTree != nullptr);
        }
    }
    EXPECT_TRUE(capture.listened.empty());
}

// Reads both twins and compares the results field by field, so a field that the swapping path
// forgets to swap, or swaps with the wrong width, shows up even where no other test names its
// value.
TEST(SerializedFileMetadata, BigEndianBlockGivesTheSameFileAsItsLittleEndianTwin)
{
    // Relies on the order of the fixture table: each little-endian block sits at an even index
    // with its big-endian twin right after it. A fixture added without its twin would pair
    // unrelated blocks from there on.
    for (size_t i = 0; i < sizeof(kMetadataFixtures) / sizeof(kMetadataFixtures[0]); i += 2)
    {
        const MetadataFixture& little = kMetadataFixtures[i];
        const MetadataFixture& big = kMetadataFixtures[i + 1];
        SCOPED_TRACE(little.name);
        TestFile a, b;
        PrepareStream(a, little);
        PrepareStream(b, big);
        ASSERT_TRUE(a.Read(little, Copy(little)));
        ASSERT_TRUE(b.Read(big, Copy(big)));
        const SerializedFile& x = a.file;
        const SerializedFile& y = b.file;
        ASSERT_EQ(x.GetTypes().size(), y.GetTypes().size());
        for (size_t t = 0; t < x.GetTypes().size(); ++t)
        {
            const StoredTypeEntry& p = x.GetTypes()[t];
            const StoredTypeEntry& q = y.GetTypes()[t];
            // Compares pointers, not class ids: two files that store the same class must end up
            // with the same type record.
            EXPECT_EQ(p.m_Type, q.m_Type);
            EXPECT_EQ(p.m_ScriptIdHash, q.m_ScriptIdHash);
            EXPECT_EQ(p.m_TypeHash, q.m_TypeHash);
            EXPECT_EQ(p.m_Stripped, q.m_Stripped);
            EXPECT_EQ(p.m_LayoutCheckAllowed, q.m_LayoutCheckAllowed);
            EXPECT_EQ(p.m_ScriptTypeIndex, q.m_ScriptTypeIndex);
            // Once both sides agree on having a tree, the null check on the first is enough to
            // follow both pointers below.
            ASSERT_EQ(p.m_TypeTree != nullptr, q.m_TypeTree != nullptr);
            if (p.m_TypeTree != nullptr)
            {
                EXPECT_TRUE(TypeTreesIdentical(p.m_TypeTree->Root(), q.m_TypeTree->Root()));
            }
        }
        ASSERT_EQ(x.GetObjects().size(), y.GetObjects().size());
        // Compares the raw bytes of the entries, so a field added to ObjectTableEntry is covered
        // without a change here. Padding added to it would be compared too and would have to hold
        // the same bytes in both files.
        for (size_t o = 0; o < x.GetObjects().size(); ++o)
            EXPECT_EQ(0, memcmp(&x.GetObjects()[o], &y.GetObjects()[o], sizeof(ObjectTableEntry)));
        ASSERT_EQ(x.GetScriptTypes().size(), y.GetScriptTypes().size());
        for (size_t s = 0; s < x.GetScriptTypes().size(); ++s)
            EXPECT_TRUE(x.GetScriptTypes()[s] == y.GetScriptTypes()[s]);
        ASSERT_EQ(x.GetExternalReferences().size(), y.GetExternalReferences().size());
        for (size_t e = 0; e < x.GetExternalReferences().size(); ++e)
        {
            EXPECT_STREQ(x.GetExternalReferences()[e].m_PathName.c_str(), y.GetExternalReferences()[e].m_PathName.c_str());
            EXPECT_EQ(x.GetExternalReferences()[e].m_GUID, y.GetExternalReferences()[e].m_GUID);
            EXPECT_EQ(x.GetExternalReferences()[e].m_Type, y.GetExternalReferences()[e].m_Type);
        }
    }
}

TEST(SerializedFileMetadata, Format17TypesObjectsScriptsAndExternalsHoldTheStoredValues)
{
    for (const char* name : {"Format17 little", "Format17 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const dynamic_array<StoredTypeEntry>& types = test.file.GetTypes();
        ASSERT_EQ(2u, types.size());
        EXPECT_EQ(1, IDOf(types[0]));
        EXPECT_EQ(0, types[0].m_Stripped);
        // A type that belongs to no script has script index -1 and no valid script hash. The
        // second entry, of class 114, shows the opposite: index 0 and a filled hash.
        EXPECT_EQ(-1, types[0].m_ScriptTypeIndex);
        EXPECT_FALSE(types[0].m_ScriptIdHash.IsValid());
        // All four bytes of such a word are equal, so these values show that the words of the hash
        // land in the right places, whatever the byte order.
        EXPECT_EQ(0x11111111u, types[0].m_TypeHash.hashData.u32[0]);
        EXPECT_EQ(0x44444444u, types[0].m_TypeHash.hashData.u32[3]);
        EXPECT_EQ(1, types[0].m_LayoutCheckAllowed);
        EXPECT_EQ(-1, types[0].m_LayoutState);
        ASSERT_NE(nullptr, types[0].m_TypeTree);
        ASSERT_EQ(2u, types[0].m_TypeTree->GetNodes().size());
        EXPECT_STREQ("GameObject", NodeTypeName(*types[0].m_TypeTree, 0));
        EXPECT_STREQ("Base", NodeFieldName(*types[0].m_TypeTree, 0));
        EXPECT_EQ(0x8000u, types[0].m_TypeTree->GetNodes()[0].m_MetaFlag);
        EXPECT_STREQ("int", NodeTypeName(*types[0].m_TypeTree, 1));
        EXPECT_STREQ("m_Foo", NodeFieldName(*types[0].m_TypeTree, 1));
        EXPECT_EQ(4, types[0].m_TypeTree->GetNodes()[1].m_ByteSize);

        EXPECT_EQ(114, IDOf(types[1]));
        EXPECT_EQ(1, types[1].m_Stripped);
        EXPECT_EQ(0, types[1].m_ScriptTypeIndex);
        EXPECT_EQ(0xA1A1A1A1u, types[1].m_ScriptIdHash.hashData.u32[0]);
        EXPECT_EQ(0xA4A4A4A4u, types[1].m_ScriptIdHash.hashData.u32[3]);
        EXPECT_EQ(0xB2B2B2B2u, types[1].m_TypeHash.hashData.u32[1]);
        ASSERT_NE(nullptr, types[1].m_TypeTree);
        EXPECT_EQ(2, types[1].m_TypeTree->GetNodes()[0].m_Version);
        EXPECT_STREQ("MonoBehaviour", NodeTypeName(*types[1].m_TypeTree, 0));
        EXPECT_STREQ("ab", NodeFieldName(*types[1].m_TypeTree, 0));

        const dynamic_array<ObjectTableEntry>& objects = test.file.GetObjects();
        ASSERT_EQ(2u, objects.size());
        EXPECT_EQ(1, objects[0].m_LocalIdentifier);
        // The block stores starts relative to the data offset, here 0 and 16. The reader adds the
        // offset, so the entries hold positions counted from the start of the file.
        EXPECT_EQ(kFormat17DataOffset, objects[0].m_ByteStart);
        EXPECT_EQ(16u, objects[0].m_ByteSize);
        EXPECT_EQ(0, objects[0].m_TypeIndex);
        // Needs more than 32 bits, so it shows that the identifier is read and swapped as one
        // 64-bit value. Swapping its halves separately would give 0x3456789A00000012.
        EXPECT_EQ(0x123456789ALL, objects[1].m_LocalIdentifier);
        EXPECT_EQ(kFormat17DataOffset + 16, objects[1].m_ByteStart);
        EXPECT_EQ(12u, objects[1].m_ByteSize);
        EXPECT_EQ(1, objects[1].m_TypeIndex);

        ASSERT_EQ(1u, test.file.GetScriptTypes().size());
        EXPECT_EQ(0, test.file.GetScriptTypes()[0].m_FileIndex);
        EXPECT_EQ(11500000, test.file.GetScriptTypes()[0].m_LocalIdentifier);

        const ExternalReferenceList& externals = test.file.GetExternalReferences();
        ASSERT_EQ(1u, externals.size());
        EXPECT_STREQ("Library/extra.asset", externals[0].m_PathName.c_str());
        EXPECT_EQ(3, externals[0].m_Type);
        // The bytes of this value all differ, so a word that is not swapped, or that lands in
        // another place, cannot go unnoticed.
        EXPECT_EQ(GUID(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10), externals[0].m_GUID);
    }
}

// A type entry holds a single script index, so two objects of one stored type with different
// indexes cannot share the entry. The first object keeps entry 0, and the second is moved to a new
// entry that takes over class, type hash and tree.
TEST(SerializedFileMetadata, Format16ObjectWithAnotherScriptIndexGetsACopyOfItsTypeWithTreeAndHash)
{
    for (const char* name : {"Format16 little", "Format16 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const dynamic_array<StoredTypeEntry>& types = test.file.GetTypes();
        ASSERT_EQ(2u, types.size());
        EXPECT_EQ(114, IDOf(types[0]));
        EXPECT_EQ(0xC1u, types[0].m_ScriptIdHash.hashData.u32[0]);
        EXPECT_EQ(0, types[0].m_ScriptTypeIndex);
        EXPECT_EQ(114, IDOf(types[1]));
        EXPECT_EQ(1, types[1].m_ScriptTypeIndex);
        EXPECT_EQ(types[0].m_TypeHash, types[1].m_TypeHash);
        // The script hash belongs to the script of the first entry and is not carried over to an
        // entry made for another script.
        EXPECT_FALSE(types[1].m_ScriptIdHash.IsValid());
        ASSERT_NE(nullptr, types[1].m_TypeTree);
        // The new entry has a tree of its own with equal content. Sharing the pointer would tie
        // the lifetimes of the two entries together.
        EXPECT_NE(types[0].m_TypeTree, types[1].m_TypeTree);
        EXPECT_TRUE(TypeTreesIdentical(types[0].m_TypeTree->Root(), types[1].m_TypeTree->Root()));
        ASSERT_EQ(2u, test.file.GetObjects().size());
        EXPECT_EQ(0, test.file.GetObjects()[0].m_TypeIndex);
        EXPECT_EQ(1, test.file.GetObjects()[1].m_TypeIndex);
        EXPECT_EQ(8u, test.file.GetObjects()[1].m_ByteStart);
        ASSERT_EQ(2u, test.file.GetScriptTypes().size());
        EXPECT_EQ(100, test.file.GetScriptTypes()[0].m_LocalIdentifier);
        EXPECT_EQ(200, test.file.GetScriptTypes()[1].m_LocalIdentifier);
    }
}

// Stripped flags follow another rule than script indexes: where a different index leads to a
// second entry, a different flag on objects of one type makes the whole block invalid.
TEST(SerializedFileMetadata, Format15ObjectsOfOneTypeWithDifferentStrippedFlagsAreRefusedNamingTheFile)
{
    for (const char* name : {"Format15 little", "Format15 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        std::vector<uint8_t> block = Copy(fixture);
        block[kFormat15SecondStrippedAt] = 1;
        TestFile test;
        LogTestCapture capture;
        EXPECT_FALSE(test.Read(fixture, block));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(kInvalidFile, capture.listened[0].text);
        EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
        // The fault is found at the second object, when the first has already been added, so a
        // refused file can still hold part of its table.
        EXPECT_EQ(1u, test.file.GetObjects().size());
    }
}

TEST(SerializedFileMetadata, Format15ObjectsOfOneTypeWithDifferentScriptIndexesEndUpInTwoTypes)
{
    for (const char* name : {"Format15 little", "Format15 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        std::vector<uint8_t> block = Copy(fixture);
        // The golden block gives both objects the index -1. The field is 16 bits wide, and two
        // zero bytes mean index 0 in either byte order, so no separate patch is needed for the
        // big-endian block.
        block[kFormat15SecondScriptIndexAt] = 0;
        block[kFormat15SecondScriptIndexAt + 1] = 0;
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, block));
        const dynamic_array<StoredTypeEntry>& types = test.file.GetTypes();
        ASSERT_EQ(2u, types.size());
        EXPECT_EQ(-1, types[0].m_ScriptTypeIndex);
        EXPECT_EQ(0, types[1].m_ScriptTypeIndex);
        EXPECT_EQ(1, IDOf(types[1]));
        // The new entry was made from the stored type the object names, so it keeps the hash of
        // that type's layout.
        EXPECT_EQ(types[0].m_TypeHash, types[1].m_TypeHash);
        EXPECT_EQ(0, test.file.GetObjects()[0].m_TypeIndex);
        EXPECT_EQ(1, test.file.GetObjects()[1].m_TypeIndex);
    }
}

TEST(SerializedFileMetadata, Format14RecordsAreAlignedFromTheBlockStartAndUnknownTypeKeysGiveTypeZero)
{
    for (const char* name : {"Format14 little", "Format14 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const dynamic_array<ObjectTableEntry>& objects = test.file.GetObjects();
        ASSERT_EQ(2u, objects.size());
        // A negative identifier and, below, one whose low 32 bits are all zero: the first would
        // lose its sign and the second would become 0 if the reader kept only half of the value or
        // widened it wrongly.
        EXPECT_EQ(-2, objects[0].m_LocalIdentifier);
        EXPECT_EQ(0x100000000LL, objects[1].m_LocalIdentifier);
        EXPECT_EQ(4u, objects[1].m_ByteStart);
        // The type key of this object matches no stored type. The reader settles for entry 0 and
        // goes on, unlike format 16, where a type index outside the list is refused.
        EXPECT_EQ(0, objects[1].m_TypeIndex);
        EXPECT_EQ(1u, test.file.GetTypes().size());
        EXPECT_STREQ("a", NodeFieldName(*test.file.GetTypes()[0].m_TypeTree, 0));
        ASSERT_EQ(1u, test.file.GetScriptTypes().size());
        EXPECT_EQ(-7, test.file.GetScriptTypes()[0].m_LocalIdentifier);
    }
}

// The block stores a negative id for the script type, which names no class. The class is known
// once an object using the type has been read, so the entry is complete only after the object
// table.
TEST(SerializedFileMetadata, Format13ScriptTypeWithNegativeIdTakesItsClassFromItsFirstObject)
{
    for (const char* name : {"Format13 little", "Format13 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const dynamic_array<StoredTypeEntry>& types = test.file.GetTypes();
        ASSERT_EQ(2u, types.size());
        EXPECT_EQ(1, IDOf(types[0]));
        EXPECT_EQ(1, types[0].m_LayoutCheckAllowed);
        EXPECT_FALSE(types[0].m_ScriptIdHash.IsValid());
        EXPECT_EQ(114, IDOf(types[1]));
        // The entry that got its class from an object is not open to the layout check, while the
        // ordinary entry above is.
        EXPECT_EQ(0, types[1].m_LayoutCheckAllowed);
        EXPECT_EQ(0xE1u, types[1].m_ScriptIdHash.hashData.u32[0]);
        EXPECT_EQ(0xF4u, types[1].m_TypeHash.hashData.u32[3]);
        EXPECT_EQ(0, types[1].m_ScriptTypeIndex);
        // This block has no type trees, so the hash is all that describes the stored layout.
        EXPECT_EQ(nullptr, types[1].m_TypeTree);
        EXPECT_EQ(1, test.file.GetObjects()[1].m_TypeIndex);
        ASSERT_EQ(1u, test.file.GetScriptTypes().size());
        EXPECT_EQ(1, test.file.GetScriptTypes()[0].m_FileIndex);
        EXPECT_EQ(42, test.file.GetScriptTypes()[0].m_LocalIdentifier);
    }
}

TEST(SerializedFileMetadata, ObjectWhoseClassDiffersFromItsTypeGetsAnEntryOfItsOwnClass)
{
    // Format 13, object 0 stored with class id 4 under the type of class 1.
    for (const char* name : {"Format13 little", "Format13 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        std::vector<uint8_t> block = Copy(fixture);
        // The first object's record starts at byte 84 of the block and its 16-bit class id lies 16
        // bytes into it. The value 4 is stored as 04 00 or 00 04, depending on the byte order.
        const size_t classAt = 84 + 16;
        block[classAt] = fixture.bigEndian ? 0 : 4;
        block[classAt + 1] = fixture.bigEndian ? 4 : 0;
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, block));
        const dynamic_array<StoredTypeEntry>& types = test.file.GetTypes();
        // The block's own two types keep their places and the entry for class 4 is appended as the
        // third. Indexes already given to other objects therefore stay valid.
        ASSERT_EQ(3u, types.size());
        EXPECT_EQ(1, IDOf(types[0]));
        EXPECT_EQ(1, types[0].m_LayoutCheckAllowed);
        EXPECT_EQ(4, IDOf(types[2]));
        EXPECT_EQ(0, types[2].m_LayoutCheckAllowed);
        // The stored layout is the one the object's record named, so the type hash comes along.
        EXPECT_EQ(types[0].m_TypeHash, types[2].m_TypeHash);
        EXPECT_EQ(2, test.file.GetObjects()[0].m_TypeIndex);
    }
}

TEST(SerializedFileMetadata, Format11LegacyTreeRenamesSizedIntegerTypesAndSignExtendsIds)
{
    for (const char* name : {"Format11 little", "Format11 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const TypeTree& tree = *test.file.GetTypes()[0].m_TypeTree;
        ASSERT_EQ(2u, tree.GetNodes().size());
        EXPECT_STREQ("GameObject", NodeTypeName(tree, 0));
        EXPECT_EQ(5, tree.GetNodes()[0].m_Version);
        EXPECT_EQ(0x8000u, tree.GetNodes()[0].m_MetaFlag);
        // The names expected here are the ones the reader hands out after renaming, not the ones
        // stored in the block.
        EXPECT_STREQ("int", NodeTypeName(tree, 1));
        EXPECT_STREQ("m_Layer", NodeFieldName(tree, 1));
        EXPECT_EQ(1, tree.GetNodes()[1].m_Index);
        // Identifiers of this format are 32 bits wide. -5 is stored as 0xFFFFFFFB and has to be
        // widened with its sign; without it the result would be 4294967291. The script identifier
        // -3 below follows the same rule.
        EXPECT_EQ(-5, test.file.GetObjects()[0].m_LocalIdentifier);
        EXPECT_EQ(8u, test.file.GetObjects()[0].m_ByteStart);
        ASSERT_EQ(1u, test.file.GetScriptTypes().size());
        EXPECT_EQ(1, test.file.GetScriptTypes()[0].m_FileIndex);
        EXPECT_EQ(-3, test.file.GetScriptTypes()[0].m_LocalIdentifier);
    }
}

TEST(SerializedFileMetadata, Format10ScriptComponentsFindTheirScriptInTheirDataAndShareIt)
{
    for (const char* name : {"Format10 little", "Format10 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        FillFormat10Stream(test.stream, fixture.bigEndian);
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        // Both objects lead to the pair {0, 77}. The second finds the script type the first one
        // added, so there is one script type, and one type entry serves both objects.
        ASSERT_EQ(1u, test.file.GetScriptTypes().size());
        EXPECT_EQ(0, test.file.GetScriptTypes()[0].m_FileIndex);
        EXPECT_EQ(77, test.file.GetScriptTypes()[0].m_LocalIdentifier);
        ASSERT_EQ(1u, test.file.GetTypes().size());
        EXPECT_EQ(0, test.file.GetTypes()[0].m_ScriptTypeIndex);
        EXPECT_EQ(0, test.file.GetObjects()[1].m_TypeIndex);
        EXPECT_EQ(kFormat10DataOffset + 20, test.file.GetObjects()[1].m_ByteStart);
    }
}

TEST(SerializedFileMetadata, Format10ScriptComponentsWithDifferentScriptsGetTwoScriptTypesAndTwoTypes)
{
    const MetadataFixture& fixture = Fixture("Format10 little");
    TestFile test;
    // Changes the second reference to 78. The first object has already tied type 0 to script 0, so
    // the second needs a new script type and, with it, a new type entry.
    FillFormat10Stream(test.stream, false, 78);
    ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
    ASSERT_EQ(2u, test.file.GetScriptTypes().size());
    EXPECT_EQ(78, test.file.GetScriptTypes()[1].m_LocalIdentifier);
    ASSERT_EQ(2u, test.file.GetTypes().size());
    EXPECT_EQ(1, test.file.GetTypes()[1].m_ScriptTypeIndex);
    EXPECT_EQ(1, test.file.GetObjects()[1].m_TypeIndex);
}

// The reader finds the reference by adding up the sizes of the root's children that come before
// m_Script. Each case breaks one step of this: the name is not there, a size is not fixed, or the
// computed position has no data behind it.
TEST(SerializedFileMetadata, Format10ScriptExtractionFailuresAreReported)
{
    struct Case
    {
        const char* what;
        // Position 0 means that the block is left as it is; the case then differs from a good read
        // in its stream alone.
        size_t at;
        uint32_t value;
        bool fillStream;
    };
    const Case kCases[] = {
        {"no m_Script among the root's children", kFormat10ScriptNameAt, KV_COMMON_M_NAME, true},
        {"a field of variable size before m_Script", kFormat10FirstChildSizeAt, 0xFFFFFFFFu, true},
        {"m_Script past the end of the stream", 0, 0, false},
    };
    for (const Case& c : kCases)
    {
        for (bool big : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (big ? " big" : " little"));
            const MetadataFixture& fixture = Fixture(big ? "Format10 big" : "Format10 little");
            std::vector<uint8_t> block = Copy(fixture);
            if (c.at != 0)
                Put32(block, c.at, c.value, big);
            TestFile test;
            if (c.fillStream)
                FillFormat10Stream(test.stream, big);
            LogTestCapture capture;
            EXPECT_FALSE(test.Read(fixture, block));
            ASSERT_EQ(1u, capture.listened.size());
            EXPECT_EQ(kScriptExtraction, capture.listened[0].text);
            // The script is looked up before the object joins the table, so a failure at the first
            // object leaves the table empty.
            EXPECT_TRUE(test.file.GetObjects().empty());
        }
    }
}

TEST(SerializedFileMetadata, Format9ExternalReferencesHoldGuidTypeAndPath)
{
    for (const char* name : {"Format9 little", "Format9 big"})
    {
        SCOPED_TRACE(name);
        const MetadataFixture& fixture = Fixture(name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const ExternalFileReference& reference = test.file.GetExternalReferences()[0];
        EXPECT_STREQ("sharedassets0.assets", reference.m_PathName.c_str());
        EXPECT_EQ(2, reference.m_Type);
        // The same four words are expected from both byte orders.
        EXPECT_EQ(GUID(0xAABBCCDD, 0x11223344, 0x55667788, 0x99000000), reference.m_GUID);
        EXPECT_EQ(4, IDOf(test.file.GetTypes()[0]));
        EXPECT_EQ(40, test.file.GetTypes()[0].m_TypeTree->GetNodes()[0].m_ByteSize);
        EXPECT_EQ(3, test.file.GetObjects()[0].m_LocalIdentifier);
    }
}

TEST(SerializedFileMetadata, OldLegacyFormatsReadTheirOwnNodeFields)
{
    struct Case
    {
        const char* name;
        size_t nodes;
        // Meaningful only in rows that name a child type. The other trees have just a root, and
        // their 0 is not compared.
        int32_t childIndex;
        uint16_t rootVersion;
        const char* childType;
    };
    const Case kCases[] = {
        {"Format5 little", 1, 0, 1, nullptr}, {"Format5 big", 1, 0, 1, nullptr},
        // Format 3 stores no index and no meta flags.
        {"Format3 little", 2, -1, 1, "unsigned int"}, {"Format3 big", 2, -1, 1, "unsigned int"},
        {"Format2 little", 1, 0, 3, nullptr}, {"Format2 big", 1, 0, 3, nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const MetadataFixture& fixture = Fixture(c.name);
        TestFile test;
        ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
        const TypeTree& tree = *test.file.GetTypes()[0].m_TypeTree;
        ASSERT_EQ(c.nodes, tree.GetNodes().size());
        EXPECT_STREQ("GameObject", NodeTypeName(tree, 0));
        EXPECT_EQ(c.rootVersion, tree.GetNodes()[0].m_Version);
        // A null child type marks a tree with a single node, where reading node 1 would run past
        // the list.
        if (c.childType != nullptr)
        {
            EXPECT_STREQ(c.childType, NodeTypeName(tree, 1));
            EXPECT_EQ(c.childIndex, tree.GetNodes()[1].m_Index);
            // Since the format 3 block has no meta flags, the node must show 0 and not a leftover
            // value; the missing index shows as -1.
            EXPECT_EQ(0u, tree.GetNodes()[1].m_MetaFlag);
        }
    }
}

TEST(SerializedFileMetadata, FormatsBeforeEightLeaveTheTargetPlatformUnknown)
{
    const MetadataFixture& fixture = Fixture("Format7 little");
    TestFile test;
    ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
    // The unknown platform does not count as a wrong one: the block is read although -2 is not a
    // platform a file could name and pass with.
    EXPECT_EQ(-2, test.file.GetTargetPlatform());
    EXPECT_EQ(1, test.file.GetObjects()[0].m_LocalIdentifier);
}

// ---- checks of the whole file ----

TEST(SerializedFileMetadata, TargetPlatformsOutsideTheAcceptedListAreRefusedShowingTheNumber)
{
    struct Case
    {
        int32_t platform;
        bool accepted;
    };
    // 19 is the value stored in the fixture. Its neighbours 18 and 20 are refused, so the check
    // works on single values and not on a range around it.
    const Case kCases[] = {{19, true}, {18, false}, {20, false}, {2, true}, {27, true}, {-1, false}, {1, false}};
    for (const Case& c : kCases)
    {
        for (bool big : {false, true})
        {
            SCOPED_TRACE(c.platform);
            const MetadataFixture& fixture = Fixture(big ? "Format17 big" : "Format17 little");
            std::vector<uint8_t> block = Copy(fixture);
            // The platform follows the engine version, which takes ten characters and a closing
            // zero: bytes 0 to 10.
            Put32(block, 11, uint32_t(c.platform), big);
            TestFile test;
            LogTestCapture capture;
            EXPECT_EQ(c.accepted, test.Read(fixture, block));
            // The number is kept even when the file is refused, so a caller can still ask which
            // platform the file was built for.
            EXPECT_EQ(c.platform, test.file.GetTargetPlatform());
            if (c.accepted)
            {
                EXPECT_TRUE(capture.listened.empty());
            }
            else
            {
                ASSERT_EQ(1u, capture.listened.size());
                // The platform is printed as a signed number: the case -1 must appear as "-1".
                std::string expected = "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                       "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                                       "File's Build target is: " + std::to_string(c.platform) + "\n\n";
                EXPECT_EQ(expected, capture.listened[0].text);
                // The refusal comes before the type list is read.
                EXPECT_TRUE(test.file.GetTypes().empty());
            }
        }
    }
}

TEST(SerializedFileMetadata, BlocksWithoutTypesAreRefusedBeforeFormat16)
{
    // Engine version, platform 19, no type trees, then the type count and nothing else.
    const uint8_t kFormat16Empty[] = {KV_ENGINE_VERSION, KV_LE32(19), 0, KV_LE32(0), /* objects */ KV_LE32(0),
        /* script types */ KV_LE32(0), /* externals */ KV_LE32(0), /* user information */ 0};
    const uint8_t kFormat15Empty[] = {KV_ENGINE_VERSION, KV_LE32(19), 0, KV_LE32(0), KV_LE32(0), KV_LE32(0), KV_LE32(0), 0};
    {
        TestFile test;
        std::vector<uint8_t> block(kFormat16Empty, kFormat16Empty + sizeof(kFormat16Empty));
        LogTestCapture capture;
        EXPECT_TRUE(test.Read(16, false, block, 0, 0));
        EXPECT_TRUE(capture.listened.empty());
    }
    // A negative count gets the same message as an empty list; it must not be taken for a huge
    // unsigned number.
    for (int32_t count : {0, -1})
    {
        TestFile test;
        std::vector<uint8_t> block(kFormat15Empty, kFormat15Empty + sizeof(kFormat15Empty));
        Put32(block, 16, uint32_t(count), false);
        LogTestCapture capture;
        EXPECT_FALSE(test.Read(15, false, block, 0, 0));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(kNoTypes, capture.listened[0].text);
    }
}

TEST(SerializedFileMetadata, EngineVersionIsComparedOnlyForFilesWithoutTypeTrees)
{
    struct Case
    {
        const char* version; // ten characters, the stored length
        uint32_t loadOptions;
        bool keepObjects;
        bool accepted;
    };
    // When the version text contains a line break, what follows it decides. "5.6.0f3a\n2" passes
    // although its first part differs from the expected version, and the same text ending in 3 is
    // refused. Without a line break the whole text must match, unless the load option skips the
    // comparison or the file has no objects.
    const Case kCases[] = {
        {"2017.4.2f2", 0, true, true},
        {"2017.4.2f3", 0, true, false},
        {"5.6.0f3a\n2", 0, true, true},
        {"5.6.0f3a\n3", 0, true, false},
        {"2017.4.2\n2", 0, true, true},
        {"2017.4.2f3", kSkipVersionCheckOption, true, true},
        {"2017.4.2f3", 0, false, true},
    };
    for (const Case& c : kCases)
    {
        for (bool big : {false, true})
        {
            SCOPED_TRACE(c.version);
            // This block carries no type trees, so the version comparison applies to it.
            const MetadataFixture& fixture = Fixture(big ? "Format15 big" : "Format15 little");
            std::vector<uint8_t> block = Copy(fixture);
            // Copies ten characters and leaves the closing zero at byte 10 alone. A shorter or
            // longer version would shift every field behind it.
            memcpy(block.data(), c.version, 10);
            if (!c.keepObjects)
            {
                // No objects: the object records go, the count becomes 0.
                block.erase(block.begin() + 44, block.begin() + 97);
                Put32(block, 40, 0, big);
            }
            TestFile test(c.loadOptions);
            LogTestCapture capture;
            EXPECT_EQ(c.accepted, test.Read(fixture, block));
            if (c.accepted)
            {
                EXPECT_TRUE(capture.listened.empty());
            }
            else
            {
                ASSERT_EQ(1u, capture.listened.size());
                std::string expected = std::string("Invalid serialized file version. File: \"") + kTestPath +
                                       "\". Expected version: 2017.4.2f2. Actual version: " + c.version + ".\n";
                EXPECT_EQ(expected, capture.listened[0].text);
            }
        }
    }
}

TEST(SerializedFileMetadata, EngineVersionIsNotComparedForFilesBeforeFormat13)
{
    const MetadataFixture& fixture = Fixture("Format11 little");
    std::vector<uint8_t> block = Copy(fixture);
    // Would match no engine version, so the read can succeed only if the text is not compared for
    // this format.
    memcpy(block.data(), "0000000000", 10);
    TestFile test;
    EXPECT_TRUE(test.Read(fixture, block));
    EXPECT_TRUE(test.file.HasTypeTrees());
}

TEST(SerializedFileMetadata, ObjectDataMustEndInsideTheDataLimitAndInside32Bits)
{
    struct Case
    {
        uint32_t dataOffset;
        uint32_t dataLimit;
        bool accepted;
    };
    // The second object starts 16 bytes past the data offset and is 12 bytes long, so it ends
    // exactly at the data limit. Lowering the limit by one or raising the offset by one each
    // leaves a single byte outside.
    const Case kCases[] = {
        {kFormat17DataOffset, kFormat17DataLimit, true},
        {kFormat17DataOffset, kFormat17DataLimit - 1, false},
        {kFormat17DataOffset + 1, kFormat17DataLimit, false},
        // The offset pushes the second object's end past 32 bits.
        {0xFFFFFFF0u, 0xFFFFFFFFu, false},
    };
    for (const Case& c : kCases)
    {
        for (bool big : {false, true})
        {
            SCOPED_TRACE(c.dataLimit);
            const MetadataFixture& fixture = Fixture(big ? "Format17 big" : "Format17 little");
            TestFile test;
            LogTestCapture capture;
            EXPECT_EQ(c.accepted, test.Read(17, big, Copy(fixture), c.dataOffset, c.dataLimit));
            EXPECT_TRUE(capture.listened.empty());
        }
    }
}

TEST(SerializedFileMetadata, BlockWithASpareByteAtItsEndIsRefused)
{
    for (const MetadataFixture& fixture : kMetadataFixtures)
    {
        SCOPED_TRACE(fixture.name);
        std::vector<uint8_t> block = Copy(fixture);
        // Reading must end exactly at the end of the block. A leftover byte means that the block
        // and its stated size disagree, even if all the fields were read without trouble.
        block.push_back(0);
        TestFile test;
        PrepareStream(test, fixture);
        LogTestCapture capture;
        EXPECT_FALSE(test.Read(fixture, block));
        EXPECT_TRUE(capture.listened.empty());
    }
}

TEST(SerializedFileMetadata, Format16TypeIndexOutsideTheTypeListIsRefused)
{
    // The block stores one type, so 1 is the first index past the list; the second entry of the
    // finished file appears later, when the second object is read. -1 has to be caught as a
    // negative number, not just by comparing with the size.
    for (int32_t index : {1, -1, 0x7FFFFFFF})
    {
        const MetadataFixture& fixture = Fixture("Format16 little");
        std::vector<uint8_t> block = Copy(fixture);
        // The type index lies 16 bytes into the first object's record, which starts at byte 96.
        // That is why no object is left in the table after the refusal.
        Put32(block, 96 + 16, uint32_t(index), false);
        TestFile test;
        EXPECT_FALSE(test.Read(fixture, block)) << index;
        EXPECT_TRUE(test.file.GetObjects().empty());
    }
}

// Both readers must stop at the same object, record the same check and give the same description.
// A change to one path's order of checks has to be made in the other as well.
TEST(SerializedFileMetadata, Format17ObjectTableRefusalsMatchInBothByteOrders)
{
    // The little-endian table is read in one piece, the big-endian one field by field: refusals
    // of the second object keep the first and say the same thing.
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        uint32_t dataLimit;
        SerializedFileCheck check;
    };
    // The second record starts at byte 204, with the size 12 bytes and the type index 16 bytes
    // into it. Index 2 is the first one past the two stored types. Size 13 ends the object at 16 +
    // 13 = 29, one past the 28 bytes of data; the last case stores the unchanged size 12 and
    // lowers the limit instead.
    const Case kCases[] = {
        {"type index past the list", 204 + 16, 2, kFormat17DataLimit, SerializedFileCheck::kTable},
        {"negative type index", 204 + 16, 0xFFFFFFFFu, kFormat17DataLimit, SerializedFileCheck::kTable},
        {"data past the limit", 204 + 12, 13, kFormat17DataLimit, SerializedFileCheck::kRange},
        {"data limit one short", 204 + 12, 12, kFormat17DataLimit - 1, SerializedFileCheck::kRange},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Slot 0 holds the text from the little-endian read and slot 1 the one from the big-endian
        // read.
        std::string details[2];
        for (bool big : {false, true})
        {
            const MetadataFixture& fixture = Fixture(big ? "Format17 big" : "Format17 little");
            std::vector<uint8_t> block = Copy(fixture);
            Put32(block, c.at, c.value, big);
            TestFile test;
            LogTestCapture capture;
            EXPECT_FALSE(test.Read(17, big, block, kFormat17DataOffset, c.dataLimit));
            EXPECT_TRUE(capture.listened.empty());
            EXPECT_EQ(c.check, test.file.GetFailedCheck());
            ASSERT_EQ(1u, test.file.GetObjects().size());
            EXPECT_EQ(1, test.file.GetObjects()[0].m_LocalIdentifier);
            EXPECT_EQ(kFormat17DataOffset, test.file.GetObjects()[0].m_ByteStart);
            details[big ? 1 : 0] = test.file.DescribeFailedCheck().c_str();
        }
        // Without this check two empty descriptions would count as equal and hide a reader that
        // reports nothing.
        EXPECT_FALSE(details[0].empty());
        EXPECT_EQ(details[0], details[1]);
    }
}

// A count has to be measured against the bytes left in the block before it is used as a size.
// Otherwise a few damaged bytes could make the reader ask for gigabytes.
TEST(SerializedFileMetadata, CountsLargerThanTheBlockCanHoldAreRefusedBeforeAnythingIsSized)
{
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Positions of the counts in the format 17 block.
    const Case kCases[] = {
        {"type count", 16, 0x7FFFFFFFu},
        {"negative type count", 16, 0x80000000u},
        {"object count", 179, 0x7FFFFFFFu},
        {"negative object count", 179, 0xFFFFFFFFu},
        {"script type count", 224, 0x10000000u},
        {"negative script type count", 224, 0xFFFFFFFEu},
        {"external count", 240, 0x7FFFFFFFu},
        {"negative external count", 240, 0x80000000u},
        {"blob node count", 43, 0x7FFFFFFFu},
        {"blob string size", 47, 0x7FFFFFFFu},
    };
    for (const Case& c : kCases)
    {
        for (bool big : {false, true})
        {
            SCOPED_TRACE(c.what);
            const MetadataFixture& fixture = Fixture(big ? "Format17 big" : "Format17 little");
            std::vector<uint8_t> block = Copy(fixture);
            Put32(block, c.at, c.value, big);
            // Taken after the block is built and before the file exists, so the difference is what
            // the file and its reader hold.
            size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            {
                TestFile test;
                EXPECT_FALSE(test.Read(fixture, block));
                // Nothing near the announced size was ever held.
                EXPECT_LT(GetMemoryManager().GetTotalAllocatedMemory(), before + 64 * 1024);
            }
        }
    }
}

// ---- damaged blocks ----

// One instance per golden block, so that each sweep stays short.
class SerializedFileMetadataSweep : public testing::TestWithParam<size_t>
{
protected:
    // The test parameter is an index into the fixture table, not a format number.
    const MetadataFixture& GetFixture() const { return kMetadataFixtures[GetParam()]; }
};

// Cuts the block at many places, so the end of the data falls inside different fields. Each cut
// must be refused, and what was built up to that point must be released.
TEST_P(SerializedFileMetadataSweep, EveryTruncationIsRefusedWithoutLeaking)
{
    const MetadataFixture& fixture = GetFixture();
    // Lives as long as the whole sweep. Its message count is compared before and after each read,
    // so it must not be replaced inside the loop.
    LogTestCapture capture;
    {
        // Warm up: the placeholder type records of the stored ids are created once and kept.
        TestFile warm;
        PrepareStream(warm, fixture);
        ASSERT_TRUE(warm.Read(fixture, Copy(fixture)));
    }
    // The positions have to lie below the block size. The full length would be an undamaged block,
    // which reads without error, and the byte flip sweep uses the same positions to index the
    // block.
    for (size_t length : SweepPositions(fixture.size))
    {
        std::vector<uint8_t> block(fixture.bytes, fixture.bytes + length);
        size_t messages = capture.listened.size();
        size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        {
            TestFile test;
            PrepareStream(test, fixture);
            EXPECT_FALSE(test.Read(fixture, block)) << length;
        }
        // The log keeps memory of its own for each message, so only silent refusals are weighed.
        if (capture.listened.size() == messages)
        {
            // The file is destroyed by now, so any difference is memory that a refused read did
            // not give back.
            EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory()) << length;
        }
    }
}

// A flipped byte may go unnoticed, for instance inside a name, so both outcomes are allowed. What
// is checked is that an accepted file can be used without further bounds checks on its object
// table.
TEST_P(SerializedFileMetadataSweep, EveryByteFlipGivesAConsistentFileOrARefusal)
{
    const MetadataFixture& fixture = GetFixture();
    LogTestCapture capture;
    for (size_t at : SweepPositions(fixture.size))
    {
        // The masks flip the lowest bit, the highest bit and all bits of a byte. The highest bit
        // matters most in the top byte of a count or index, where it turns the number negative.
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)})
        {
            std::vector<uint8_t> block = Copy(fixture);
            block[at] ^= mask;
            TestFile test;
            PrepareStream(test, fixture);
            if (!test.Read(fixture, block))
                continue;
            for (const ObjectTableEntry& object : test.file.GetObjects())
            {
                ASSERT_GE(object.m_TypeIndex, 0) << at;
                ASSERT_LT(size_t(object.m_TypeIndex), test.file.GetTypes().size()) << at;
                // Adds in 64 bits, so a start and size whose sum passes 32 bits cannot wrap and
                // slip under the limit.
                ASSERT_LE(uint64_t(object.m_ByteStart) + object.m_ByteSize, fixture.dataLimit) << at;
            }
        }
    }
}

// The suite has one instance for each entry of the fixture table, and a new fixture is swept
// without a change here. The upper end of the range is not included.
INSTANTIATE_TEST_SUITE_P(GoldenBlocks, SerializedFileMetadataSweep,
    testing::Range(size_t(0), sizeof(kMetadataFixtures) / sizeof(kMetadataFixtures[0])),
    [](const testing::TestParamInfo<size_t>& info) {
        std::string name = kMetadataFixtures[info.param].name;
        for (char& c : name)
        {
            // Test names may hold only letters, digits and underscores, so the space in "Format17
            // little" has to go.
            if (c == ' ')
                c = '_';
        }
        return name;
    });

// Record padding depends on the offset within the block. In the format 17 block the object count
// ends at offset 183 and the records start at 184. Shifted by one in a buffer aligned to 4, offset
// 183 lies at an address that is already a multiple of 4, so aligning the address would skip
// nothing and read the records one byte early.
TEST(SerializedFileMetadata, AlignmentCountsFromTheBlockStartNotFromTheAddress)
{
    for (size_t shift : {1u, 2u, 3u})
    {
        for (const char* name : {"Format14 little", "Format16 big", "Format17 little"})
        {
            SCOPED_TRACE(std::string(name) + " shifted by " + std::to_string(shift));
            const MetadataFixture& fixture = Fixture(name);
            // The shift also puts multi-byte fields at odd addresses, so the reader cannot count
            // on an aligned pointer for them.
            std::vector<uint8_t> buffer(fixture.size + shift);
            memcpy(buffer.data() + shift, fixture.bytes, fixture.size);
            TestFile test;
            const uint8_t* block = buffer.data() + shift;
            bool read = fixture.bigEndian ? test.file.ReadMetadataSwapped(fixture.formatVersion, fixture.dataOffset, block, fixture.size, fixture.dataLimit)
                                          : test.file.ReadMetadata(fixture.formatVersion, fixture.dataOffset, block, fixture.size, fixture.dataLimit);
            ASSERT_TRUE(read);
            EXPECT_EQ(2u, test.file.GetObjects().size());
        }
    }
}

// 1 and 18 lie just outside the accepted range; 0 and the largest value cover the ends of the
// type.
TEST(SerializedFileMetadata, FormatVersionsOutsideTwoToSeventeenAreRefused)
{
    const MetadataFixture& fixture = Fixture("Format2 little");
    for (uint32_t version : {0u, 1u, 18u, 0xFFFFFFFFu})
    {
        TestFile test;
        EXPECT_FALSE(test.Read(version, false, Copy(fixture), 0, 0)) << version;
    }
}

// ---- helpers of the reader ----

TEST(SerializedFileMetadata, TextThatRunsToTheEndOfTheBlockIsCopiedWholeAndRefused)
{
    struct Case
    {
        const char* bytes;
        size_t size;
        const char* text;
        size_t consumed;
        bool terminated;
    };
    // The sizes are given by hand because the bytes contain zeros. The second and fourth rows give
    // the same empty text, and only the returned flag and the cursor tell a stored empty string
    // from having no bytes left.
    const Case kCases[] = {
        {"abc\0de", 6, "abc", 4, true},
        {"\0", 1, "", 1, true},
        {"abc", 3, "abc", 3, false},
        {"", 0, "", 0, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.bytes);
        const uint8_t* cursor = begin;
        EngineString text;
        EXPECT_EQ(c.terminated, ReadNullTerminatedString(text, cursor, begin + c.size));
        EXPECT_STREQ(c.text, text.c_str());
        // The cursor moves past the closing zero when there is one: "abc" takes 4 bytes. Without
        // one it stops at the end of the block and no further.
        EXPECT_EQ(c.consumed, size_t(cursor - begin));
    }
}

TEST(SerializedFileMetadata, StoredTypeOfAnotherClassThanTheExistingEntryIsNeverShared)
{
    // Format 13: type 0 has class 1; format 13's second type becomes class 114 from its object.
    const MetadataFixture& fixture = Fixture("Format13 little");
    // The calls below build on each other, since a call that finds no match appends an entry. The
    // block supplies entries 0 (class 1, no script) and 1 (class 114, script 0); the added ones
    // become 2 and 3 in the order of the calls.
    TestFile test;
    ASSERT_TRUE(test.Read(fixture, Copy(fixture)));
    const TypeRecord* classOne = test.file.GetTypes()[0].m_Type;
    const TypeRecord* classScript = test.file.GetTypes()[1].m_Type;
    // Same class as the existing entry: the matching entry is found.
    EXPECT_EQ(0, test.file.FindOrAddType(classOne, false, -1, 0));
    EXPECT_EQ(1, test.file.FindOrAddType(classScript, false, 0, 1));
    // Another class than the existing entry's: its stored layout may differ, so a new entry.
    EXPECT_EQ(2, test.file.FindOrAddType(classScript, false, 0, 0));
    EXPECT_EQ(test.file.GetTypes()[0].m_TypeHash, test.file.GetTypes()[2].m_TypeHash);
    // Without an existing entry any match counts.
    EXPECT_EQ(1, test.file.FindOrAddType(classScript, false, 0, -1));
    EXPECT_EQ(3, test.file.FindOrAddType(nullptr, true, -1, -1));
    // With no existing entry there is no stored layout to take over, so the hash stays unset.
    EXPECT_FALSE(test.file.GetTypes()[3].m_TypeHash.IsValid());
    EXPECT_EQ(1, test.file.GetTypes()[3].m_LayoutCheckAllowed);
}

// ---- the header ----

namespace
{
    // The header words are big-endian whatever the byte order of the block behind them.
    void AppendBig32(dynamic_array<uint8_t>& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (24 - 8 * i)));
    }

    // A format 17 file: header, the golden block, padding up to the data offset, object data.
    dynamic_array<uint8_t> Format17File(bool big, uint32_t prefix)
    {
        const MetadataFixture& fixture = Fixture(big ? "Format17 big" : "Format17 little");
        dynamic_array<uint8_t> bytes(kMemSerialization);
        // The prefix stands for whatever precedes the file in its stream. It is filled with a
        // value other than zero, so a reader that ignores the start offset finds a wrong header
        // and not an empty one.
        bytes.resize_initialized(prefix, 0xEE);
        AppendBig32(bytes, uint32_t(fixture.size));
        // The file size does not include the prefix. It equals the data limit because the second
        // object's data ends with the file.
        AppendBig32(bytes, kFormat17DataLimit);
        AppendBig32(bytes, 17);
        AppendBig32(bytes, kFormat17DataOffset);
        const uint8_t tail[4] = {uint8_t(big ? 1 : 0), 0, 0, 0};
        for (uint8_t b : tail)
            bytes.push_back(b);
        for (size_t i = 0; i < fixture.size; ++i)
            bytes.push_back(fixture.bytes[i]);
        // Fills both the gap before the data offset and the object data with zeros, up to the size
        // the header announces.
        bytes.resize_initialized(prefix + kFormat17DataLimit, 0);
        return bytes;
    }

    // A format 7 file: header (data offset ignored), object data, then endianness and the block.
    dynamic_array<uint8_t> Format7File(bool big)
    {
        const MetadataFixture& fixture = Fixture(big ? "Format7 big" : "Format7 little");
        const uint32_t dataSize = 24;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        AppendBig32(bytes, uint32_t(fixture.size + 1));
        AppendBig32(bytes, uint32_t(dataSize + fixture.size + 1));
        AppendBig32(bytes, 7);
        // A value far from any real position: if the reader used it, the object starts would show
        // it at once.
        AppendBig32(bytes, 12345);
        // The old header has four words and no endianness field, so zeros run from byte 16 up to
        // the end of the data part.
        bytes.resize_initialized(dataSize, 0);
        bytes.push_back(big ? 1 : 0);
        for (size_t i = 0; i < fixture.size; ++i)
            bytes.push_back(fixture.bytes[i]);
        return bytes;
    }
}

TEST(SerializedFileHeader, Format17FileReadsItsBlockInTheByteOrderItNames)
{
    for (bool big : {false, true})
    {
        for (uint32_t prefix : {0u, 100u})
        {
            dynamic_array<uint8_t> bytes = Format17File(big, prefix);
            NamedMemoryReader reader(&bytes);
            SerializedFile file(&reader, prefix, 0);
            ASSERT_EQ(0, file.ReadHeader()) << big << prefix;
            EXPECT_EQ(big ? 1 : 0, file.GetFileEndianness());
            ASSERT_EQ(2u, file.GetObjects().size());
            // The start is the same for both prefixes: it counts from the beginning of the file,
            // not of the stream.
            EXPECT_EQ(kFormat17DataOffset + 16, file.GetObjects()[1].m_ByteStart);
            EXPECT_STREQ("Library/extra.asset", file.GetExternalReferences()[0].m_PathName.c_str());
        }
    }
}

TEST(SerializedFileHeader, OldFormatFindsItsBlockAndEndiannessAtTheEndOfTheFile)
{
    for (bool big : {false, true})
    {
        dynamic_array<uint8_t> bytes = Format7File(big);
        NamedMemoryReader reader(&bytes);
        SerializedFile file(&reader, 0, 0);
        ASSERT_EQ(0, file.ReadHeader()) << big;
        EXPECT_EQ(big ? 1 : 0, file.GetFileEndianness());
        ASSERT_EQ(1u, file.GetObjects().size());
        // The header's data offset is not used before format 9.
        EXPECT_EQ(0u, file.GetObjects()[0].m_ByteStart);
    }
}

TEST(SerializedFileHeader, DamagedHeadersAreRefusedAndNewerFormatsReportedApart)
{
    struct Case
    {
        const char* what;
        size_t at; // byte of the header to overwrite (big-endian word), or the new stream size
        uint32_t value;
        bool truncate;
        // ReadHeader gives 0 for a file it has read, -1 for a damaged one and 1 for a format newer
        // than it knows, so a caller can tell the last two apart.
        int result;
    };
    // The words lie at 0 (metadata size), 4 (file size), 8 (format version) and 12 (data offset),
    // with the endianness in the byte at 16. The value 0x02000000 puts 2 into that byte and keeps
    // the three after it at zero. 19 bytes are one short of a full header.
    const Case kCases[] = {
        {"metadata size of all ones", 0, 0xFFFFFFFFu, false, -1},
        {"metadata running past the file", 0, kFormat17DataLimit, false, -1},
        {"file size 0", 4, 0, false, -1},
        {"file size of all ones", 4, 0xFFFFFFFFu, false, -1},
        {"file larger than the stream", 4, kFormat17DataLimit + 1, false, -1},
        {"format version 1", 8, 1, false, -1},
        {"format version 0", 8, 0, false, -1},
        {"format version 18", 8, 18, false, 1},
        {"data offset past the file size", 12, kFormat17DataLimit + 1, false, -1},
        {"endianness 2", 16, 0x02000000u, false, -1},
        {"stream shorter than a header", 19, 0, true, -1},
        {"empty stream", 0, 0, true, -1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> bytes = Format17File(false, 0);
        if (c.truncate)
            bytes.resize_initialized(c.at);
        else
        {
            for (int i = 0; i < 4; ++i)
                bytes[c.at + i] = uint8_t(c.value >> (24 - 8 * i));
        }
        NamedMemoryReader reader(&bytes);
        SerializedFile file(&reader, 0, 0);
        LogTestCapture capture;
        EXPECT_EQ(c.result, file.ReadHeader());
        EXPECT_TRUE(file.GetObjects().empty());
    }
}

TEST(SerializedFileHeader, OldFormatWithMetadataSizeZeroOrLargerThanTheFileIsRefused)
{
    // With size 0 the block would start at the end of the file and have no endianness byte. With
    // 1000, more than the whole file, file size minus metadata size would fall below zero.
    for (uint32_t metadataSize : {0u, 1000u})
    {
        dynamic_array<uint8_t> bytes = Format7File(false);
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(metadataSize >> (24 - 8 * i));
        NamedMemoryReader reader(&bytes);
        SerializedFile file(&reader, 0, 0);
        EXPECT_EQ(-1, file.ReadHeader()) << metadataSize;
    }
}

TEST(SerializedFileHeader, EveryTruncationOfAFileIsRefused)
{
    dynamic_array<uint8_t> whole = Format17File(true, 0);
    // Steps of 7 bytes keep the test short while still cutting through the header, the block, the
    // padding and the object data. The header goes on announcing the full size, so even a cut in
    // the zeros at the end has to be noticed.
    for (size_t length = 0; length < whole.size(); length += 7)
    {
        dynamic_array<uint8_t> bytes(whole);
        bytes.resize_initialized(length);
        NamedMemoryReader reader(&bytes);
        SerializedFile file(&reader, 0, 0);
        EXPECT_EQ(-1, file.ReadHeader()) << length;
    }
}

// ---- the fuzz corpus ----

// Writes the golden blocks as seeds of the metadata fuzzer: run with
// --gtest_also_run_disabled_tests and KAVRI_FUZZ_CORPUS_DIR naming the corpus folder.
TEST(SerializedFileMetadata, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    for (const MetadataFixture& fixture : kMetadataFixtures)
    {
        std::string name = fixture.name;
        for (char& c : name)
        {
            if (c == ' ')
                c = '-';
        }
        std::string path = std::string(folder) + "/" + name;
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out) << path;
        // The fuzzer's input: format version, byte order, then the block.
        const uint8_t head[2] = {uint8_t(fixture.formatVersion), uint8_t(fixture.bigEndian ? 1 : 0)};
        fwrite(head, 1, sizeof(head), out);
        fwrite(fixture.bytes, 1, fixture.size, out);
        fclose(out);
    }
    // Whole files, read through their header (bit 1 of the second byte).
    struct WholeFile
    {
        const char* name;
        dynamic_array<uint8_t> bytes;
        bool big;
    };
    const WholeFile kFiles[] = {{"File17-little", Format17File(false, 0), false}, {"File7-big", Format7File(true), true}};
    for (const WholeFile& whole : kFiles)
    {
        std::string path = std::string(folder) + "/" + whole.name;
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out) << path;
        // The first byte is 0 because the file's own header names the version. The second is 2 for
        // the little-endian file and 2 | 1 = 3 for the big-endian one.
        const uint8_t head[2] = {0, uint8_t(2 | (whole.big ? 1 : 0))};
        fwrite(head, 1, sizeof(head), out);
        fwrite(whole.bytes.data(), 1, whole.bytes.size(), out);
        fclose(out);
    }
}
