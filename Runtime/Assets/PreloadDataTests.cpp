// PreloadData: the stored form against hand-written bytes and type-tree text, file-reference round
// trips through the store, reference remapping and counts the data cannot hold.
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The lookup of GameObject tells whether the core classes were already registered in this
    // process, since another test may have done it. The second branch covers a registry that is
    // filled while the PreloadData record still lacks its runtime index. Calling this repeatedly
    // is therefore harmless to tests that share the process.
    void EnsureEngineClasses()
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordPreloadData.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // Collects the instance ids in stored order without resolving the references, so the tests can
    // use ids such as 12 and -4 that belong to no object.
    std::vector<int32_t> AssetIDs(const PreloadData& data)
    {
        std::vector<int32_t> ids;
        for (const PPtr<Object>& asset : data.GetAssets())
            ids.push_back(asset.GetInstanceID());
        return ids;
    }

    std::vector<std::string> DependencyNames(const PreloadData& data)
    {
        std::vector<std::string> names;
        for (const SharedString& name : data.GetDependencies())
            names.push_back(name.c_str());
        return names;
    }

    // Name "Globals", assets with ids 12 and -4 (stored as they are: no file references),
    // dependencies "bundle_a" and "ui".
    const uint8_t kGoldenBytes[] = {
        // m_Name
        7, 0, 0, 0, 'G', 'l', 'o', 'b', 'a', 'l', 's', 0,
        // m_Assets: count, then {m_FileID, m_PathID}
        2, 0, 0, 0,
        12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
        // m_Dependencies
        2, 0, 0, 0,
        8, 0, 0, 0, 'b', 'u', 'n', 'd', 'l', 'e', '_', 'a',
        2, 0, 0, 0, 'u', 'i', 0, 0,
    };

    std::vector<uint8_t> GoldenBytes() { return std::vector<uint8_t>(kGoldenBytes, kGoldenBytes + sizeof(kGoldenBytes)); }

    // Builds in memory the same content that kGoldenBytes spells out, so the two must change
    // together. The id -4 appears there as FC FF FF FF, its little-endian two's complement form,
    // and "ui" is followed by two zero bytes that bring its text to a multiple of four.
    void FillGolden(PreloadData& data)
    {
        data.SetName("Globals");
        data.GetAssets().push_back(PPtr<Object>(12));
        data.GetAssets().push_back(PPtr<Object>(-4));
        data.GetDependencies().push_back(SharedString("bundle_a", kMemString));
        data.GetDependencies().push_back(SharedString("ui", kMemString));
    }

    // Tabs give the depth and the node index counts in depth-first order. A ByteSize of -1 marks
    // nodes whose size depends on the content, while PPtr<Object> has a fixed 12: 4 for m_FileID
    // plus 8 for m_PathID. The text is compared exactly, so renaming or reordering a transferred
    // field breaks it.
    const char kGoldenTypeTree[] =
        "Base Type:PreloadData ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 2)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 3)\n"
        "\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 4)\n"
        "\tm_Assets Type:vector ByteSize:-1 MetaFlag:32768 (node index: 5)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:16384 IsArray (node index: 6)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 7)\n"
        "\t\t\tdata Type:PPtr<Object> ByteSize:12 MetaFlag:0 (node index: 8)\n"
        "\t\t\t\tm_FileID Type:int ByteSize:4 MetaFlag:8388609 (node index: 9)\n"
        "\t\t\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:8388609 (node index: 10)\n"
        "\tm_Dependencies Type:vector ByteSize:-1 MetaFlag:32768 (node index: 11)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 12)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 13)\n"
        "\t\t\tdata Type:string ByteSize:-1 MetaFlag:32768 (node index: 14)\n"
        "\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 15)\n"
        "\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 16)\n"
        "\t\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 17)\n";
}

TEST(PreloadData, WritesTheHandWrittenBytes)
{
    PreloadData data(kMemBaseObject);
    FillGolden(data);
    EXPECT_EQ(GoldenBytes(), WriteWithStreamTransfer(data));
}

TEST(PreloadData, ReadsTheHandWrittenBytes)
{
    PreloadData data(kMemBaseObject);
    // The whole input of 64 bytes must be consumed: 12 for the name, 4 + 2 * 12 = 28 for the
    // assets and 4 + 12 + 8 = 24 for the dependencies. The padding after the last string counts
    // too.
    EXPECT_EQ(sizeof(kGoldenBytes), ReadWithStreamTransfer(data, GoldenBytes()));
    EXPECT_STREQ("Globals", data.GetName());
    EXPECT_EQ((std::vector<int32_t>{12, -4}), AssetIDs(data));
    EXPECT_EQ((std::vector<std::string>{"bundle_a", "ui"}), DependencyNames(data));
}

TEST(PreloadData, EmptyWritesTheNameAndTwoZeroCounts)
{
    PreloadData data(kMemBaseObject);
    // Three 32-bit zeros: the name's length, the asset count and the dependency count. An empty
    // string adds neither a terminator nor padding.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, WriteWithStreamTransfer(data));
}

TEST(PreloadData, ReadingReplacesEarlierContent)
{
    PreloadData data(kMemBaseObject);
    // Three entries go into each array while the golden data holds two, so both appending and
    // failing to shrink would show in the comparisons.
    data.GetAssets().push_back(PPtr<Object>(99));
    data.GetAssets().push_back(PPtr<Object>(98));
    data.GetAssets().push_back(PPtr<Object>(97));
    data.GetDependencies().push_back(SharedString("old", kMemString));
    data.GetDependencies().push_back(SharedString("older", kMemString));
    data.GetDependencies().push_back(SharedString("oldest", kMemString));
    ReadWithStreamTransfer(data, GoldenBytes());
    EXPECT_EQ((std::vector<int32_t>{12, -4}), AssetIDs(data));
    EXPECT_EQ((std::vector<std::string>{"bundle_a", "ui"}), DependencyNames(data));
}

TEST(PreloadData, TypeTreeOfTheStoredForm)
{
    EnsureEngineClasses();
    PreloadData data(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(data, tree, 0);
    EXPECT_EQ(kGoldenTypeTree, DumpTree(tree));
}

TEST(PreloadData, TypeTreeReadMatchesTheStreamRead)
{
    EnsureEngineClasses();
    PreloadData source(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    // The tree comes from an empty object on purpose: the layout has to describe the array
    // elements even when there are none to visit.
    GenerateTypeTree(source, tree, 0);
    PreloadData data(kMemBaseObject);
    ReadWithTypeTree(data, tree, GoldenBytes());
    EXPECT_STREQ("Globals", data.GetName());
    EXPECT_EQ((std::vector<int32_t>{12, -4}), AssetIDs(data));
    EXPECT_EQ((std::vector<std::string>{"bundle_a", "ui"}), DependencyNames(data));
    // Writing the result back also checks what the accessors above might miss, as the bytes must
    // match in full.
    EXPECT_EQ(GoldenBytes(), WriteWithStreamTransfer(data));
}

TEST(PreloadData, RemappingReplacesEveryAssetWhenWritingBack)
{
    // Records the ids in the order they are asked for and answers with the negated id, so a
    // replaced reference is easy to tell from an untouched one.
    struct NegatingFunctor : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return -instanceID;
        }
    };
    struct Case
    {
        bool writeBack;
        std::vector<int32_t> expected;
    };
    // With write-back, 12 and -4 become -12 and 4; without it the same ids are visited but the
    // data stays as it was.
    const Case kCases[] = {{true, {-12, 4}}, {false, {12, -4}}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.writeBack);
        PreloadData data(kMemBaseObject);
        FillGolden(data);
        NegatingFunctor functor;
        PPtrRemapTransfer remap(0, c.writeBack);
        remap.SetGenerateIDFunctor(&functor);
        data.VirtualTransfer(remap);
        // Holds in both cases: the functor sees the original ids once, in stored order, whether or
        // not its answers are kept.
        EXPECT_EQ((std::vector<int32_t>{12, -4}), functor.seen);
        EXPECT_EQ(c.expected, AssetIDs(data));
    }
}

// Every case starts with an empty name. "huge assets" claims 0x7FFFFFFF references, whose byte
// size would overflow 32 bits. "dependencies" claims three strings with 8 bytes left, though their
// length fields alone need 12. "dependency length" has a believable count of one, but that string
// claims 0x40000000 characters with nothing after it.
TEST(PreloadData, CountsThatTheDataCannotHoldReadAsEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Two references need 24 bytes; 12 single bytes would fit.
    const Case kCases[] = {
        {"assets", {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"huge assets", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"dependencies", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"dependency length", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        LogTestCapture capture;
        PreloadData data(kMemBaseObject);
        ReadWithStreamTransfer(data, c.bytes);
        // Checked before the loop, which would pass without testing anything if no message had
        // been logged.
        ASSERT_FALSE(capture.listened.empty());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_NE(std::string::npos, call.text.find("[Position out of bounds!]")) << call.text;
        EXPECT_TRUE(data.GetAssets().empty());
        // The array itself may keep an entry, as the count of one in the last case is valid and
        // the string's length is what fails. Hence the text is tested and not the array's size.
        for (const SharedString& name : data.GetDependencies())
            EXPECT_STREQ("", name.c_str());
    }
}

TEST(PreloadData, SetNameKeepsEqualText)
{
    PreloadData data(kMemBaseObject);
    data.SetName("Level");
    const char* before = data.GetName();
    data.SetName("Level");
    // For two const char pointers EXPECT_EQ compares addresses, not text, so this checks that the
    // buffer stayed in place. The pointer must not be used after the next SetName, which may
    // replace the buffer.
    EXPECT_EQ(before, data.GetName());
    data.SetName("Other");
    EXPECT_STREQ("Other", data.GetName());
}

TEST(PreloadData, IsProducedByTheRegistryAsAPreloadData)
{
    EnsureEngineClasses();
    Object* produced = ProduceObject(&kTypeRecordNamedObject, &kTypeRecordPreloadData, 0, kMemBaseObject, kCreateObjectDefault);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(&kTypeRecordPreloadData, produced->GetType());
    EXPECT_EQ(150, kTypeRecordPreloadData.persistentTypeID);
    EXPECT_TRUE(produced->HasCustomTransfer());
    // Matches the alignment of 16 that the producer asks for.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(produced) % 16);
    // The C++ class derives directly from Object; the relation to the named object exists in the
    // type records, and that is what is tested here.
    EXPECT_TRUE(produced->IsDerivedFrom(&kTypeRecordNamedObject));
    DeleteObject(produced);
}

// Adds nothing to the base fixture, which supplies the source and store used below; it gives these
// tests a suite name of their own.
class PreloadDataFileReferences : public PersistentStoreTest
{
};

TEST_F(PreloadDataFileReferences, RoundTripKeepsTheInstanceIDsInOrder)
{
    EnsureEngineClasses();
    source.Add("/data/sharedassets0.assets");
    source.Add("/data/level0");
    // Two ids share one file and the third lies in another, so the round trip covers references
    // inside the active file as well as across files. The list below repeats the first id, since
    // duplicates must survive in place.
    const int32_t a = store.InstanceIDForPathAndLocalID(EngineString("sharedassets0.assets"), 7);
    const int32_t b = store.InstanceIDForPathAndLocalID(EngineString("level0"), 3);
    const int32_t c = store.InstanceIDForPathAndLocalID(EngineString("sharedassets0.assets"), 2);
    PreloadData data(kMemBaseObject);
    for (int32_t id : {a, b, c, a})
        data.GetAssets().push_back(PPtr<Object>(id));
    // References are stored relative to the file being written and read.
    const int32_t fileIndex = store.IndexForPath(EngineString("sharedassets0.assets"), false);
    ASSERT_GE(fileIndex, 0);
    ASSERT_NE(nullptr, store.OpenStreamFile(EngineString("sharedassets0.assets")));
    // Slot 1 is set around the write and slot 0 around the read further down. Both use the same
    // file index, because file id 0 means the active file and would otherwise resolve to a
    // different one. Each is put back to -1 afterwards.
    store.SetActiveFile(1, fileIndex);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(data, kReadWriteFromSerializedFile);
    store.SetActiveFile(1, -1);
    // Same-file references are stored with file id 0 and their local id.
    const uint8_t kFirst[] = {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    // The first reference starts at byte 8, after the empty name's length and the asset count, and
    // takes 12 bytes. The size is asserted first so that memcmp cannot read past the end.
    ASSERT_GE(bytes.size(), size_t(20));
    EXPECT_EQ(0, memcmp(kFirst, bytes.data() + 8, sizeof(kFirst)));

    PreloadData read(kMemBaseObject);
    store.SetActiveFile(0, fileIndex);
    ReadWithStreamTransfer(read, bytes, kReadWriteFromSerializedFile);
    store.SetActiveFile(0, -1);
    // Equal ids show that file id and local id were mapped back to the same instances, including
    // the one from level0 and the repeated first entry.
    EXPECT_EQ((std::vector<int32_t>{a, b, c, a}), AssetIDs(read));
}
