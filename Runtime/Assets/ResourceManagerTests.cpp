// ResourceManager: the stored form against hand-written bytes and type-tree text, path lookups with
// their order and case rules, and the dependency walks (scripts first, cycles, missing records).
#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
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
    // Can be called by each test that needs type records: classes are registered once, and runtime
    // indices are assigned also when the classes were registered earlier without them.
    void EnsureEngineClasses()
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordResourceManager.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // Short form for keys and queries in the temporary label; the container makes its own copy on
    // insertion.
    EngineString S(const char* text) { return EngineString(text, kMemTempAlloc); }

    // Little-endian stream pieces assembled by hand.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Lowest byte first: 0x10000000 becomes 00 00 00 10. Returns the builder so that pieces
        // can be chained.
        Bytes& Int(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        Bytes& String(const char* text)
        {
            size_t length = strlen(text);
            // The stored length leaves out the padding that follows.
            Int(uint32_t(length));
            data.insert(data.end(), text, text + length);
            // Pads the whole buffer to a multiple of four, which equals padding the string because
            // every other piece is a multiple of four long. "a/b" takes 4 + 3 + 1 bytes.
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
        // A reference stored without file references: the id, then path id 0.
        Bytes& Pointer(int32_t id) { return Int(uint32_t(id)).Int(0).Int(0); }
        // One path entry; "a" and "a/b" both take 20 bytes, 8 for the padded string and 12 for the
        // reference.
        Bytes& Entry(const char* path, int32_t id) { return String(path).Pointer(id); }
        // One dependency record: the owner, the count, then the references. Without dependencies
        // it takes 16 bytes, the minimum that SerializeTraits declares for a record.
        Bytes& Record(int32_t object, const std::vector<int32_t>& dependencies)
        {
            Pointer(object).Int(uint32_t(dependencies.size()));
            for (int32_t id : dependencies)
                Pointer(id);
            return *this;
        }
    };

    // "a" -> 11, "a/b" -> 10 then 12 (file order), "a/c" -> 13; records of 5 (no dependencies)
    // and 20 (21, 22), in id order.
    std::vector<uint8_t> GoldenBytes()
    {
        Bytes bytes;
        // Paths are already in order here, so that writing the manager back can give the same
        // bytes.
        bytes.Int(4).Entry("a", 11).Entry("a/b", 10).Entry("a/b", 12).Entry("a/c", 13);
        bytes.Int(2).Record(5, {}).Record(20, {21, 22});
        return bytes.data;
    }

    // The entry count and the first two entries spelled out byte by byte, 44 in all. They check
    // the Bytes builder itself, which otherwise would only be compared with its own output.
    const uint8_t kGoldenHead[] = {
        4, 0, 0, 0,
        1, 0, 0, 0, 'a', 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 0, 0, 0, 'a', '/', 'b', 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };

    // The node names and their order must follow the Transfer calls. Each reference is 12 bytes, 4
    // for m_FileID and 8 for m_PathID, matching what Bytes::Pointer writes.
    const char kGoldenTypeTree[] =
        "Base Type:ResourceManager ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_Container Type:map ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:32768 IsArray (node index: 2)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 3)\n"
        "\t\t\tdata Type:pair ByteSize:-1 MetaFlag:32768 (node index: 4)\n"
        "\t\t\t\tfirst Type:string ByteSize:-1 MetaFlag:32768 (node index: 5)\n"
        "\t\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 6)\n"
        "\t\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 7)\n"
        "\t\t\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 8)\n"
        "\t\t\t\tsecond Type:PPtr<Object> ByteSize:12 MetaFlag:0 (node index: 9)\n"
        "\t\t\t\t\tm_FileID Type:int ByteSize:4 MetaFlag:8388609 (node index: 10)\n"
        "\t\t\t\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:8388609 (node index: 11)\n"
        "\tm_DependentAssets Type:vector ByteSize:-1 MetaFlag:32768 (node index: 12)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 13)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 14)\n"
        "\t\t\tdata Type:ResourceManager_Dependency ByteSize:-1 MetaFlag:32768 (node index: 15)\n"
        "\t\t\t\tm_Object Type:PPtr<Object> ByteSize:12 MetaFlag:0 (node index: 16)\n"
        "\t\t\t\t\tm_FileID Type:int ByteSize:4 MetaFlag:8388609 (node index: 17)\n"
        "\t\t\t\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:8388609 (node index: 18)\n"
        "\t\t\t\tm_Dependencies Type:vector ByteSize:-1 MetaFlag:32768 (node index: 19)\n"
        "\t\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16384 IsArray (node index: 20)\n"
        "\t\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 21)\n"
        "\t\t\t\t\t\tdata Type:PPtr<Object> ByteSize:12 MetaFlag:0 (node index: 22)\n"
        "\t\t\t\t\t\t\tm_FileID Type:int ByteSize:4 MetaFlag:8388609 (node index: 23)\n"
        "\t\t\t\t\t\t\tm_PathID Type:SInt64 ByteSize:8 MetaFlag:8388609 (node index: 24)\n";

    // Copies a range into plain pairs that gtest can compare and print. The key is built from
    // pointer and size, so its bytes are taken over exactly.
    std::vector<std::pair<std::string, int32_t>> Entries(ResourceManager::range range)
    {
        std::vector<std::pair<std::string, int32_t>> entries;
        for (const ResourceContainerEntry& entry : range)
            entries.emplace_back(std::string(entry.key.c_str(), entry.key.size()), entry.value.GetInstanceID());
        return entries;
    }

    // Keeps the order in which the manager holds the records, so the tests can see the sorting.
    std::vector<int32_t> RecordIDs(const ResourceManager& manager)
    {
        std::vector<int32_t> ids;
        for (const ResourceManager_Dependency& record : manager.GetDependentAssets())
            ids.push_back(record.m_Object.GetInstanceID());
        return ids;
    }

    // Appends without sorting; call SortDependentAssets after the last record and before any
    // lookup or walk.
    void AddRecord(ResourceManager& manager, int32_t object, const std::vector<int32_t>& dependencies)
    {
        ResourceManager_Dependency& record = manager.GetDependentAssets().emplace_back();
        record.m_Object = PPtr<Object>(object);
        for (int32_t id : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>(id));
    }

    typedef std::vector<std::pair<std::string, int32_t>> EntryList;
}

TEST(ResourceManager, ReadsTheHandWrittenBytesAndWritesThemBackUnchanged)
{
    ResourceManager manager(kMemBaseObject);
    const std::vector<uint8_t> golden = GoldenBytes();
    // The reader must consume exactly the whole buffer; a matching content with bytes left over
    // would still fail.
    EXPECT_EQ(golden.size(), ReadWithStreamTransfer(manager, golden));
    EXPECT_EQ((EntryList{{"a", 11}, {"a/b", 10}, {"a/b", 12}, {"a/c", 13}}), Entries(manager.GetContainerRange()));
    EXPECT_EQ((std::vector<int32_t>{5, 20}), RecordIDs(manager));
    EXPECT_EQ(golden, WriteWithStreamTransfer(manager));
    // Guards the memcmp below against reading past the end of a shorter buffer.
    ASSERT_GE(golden.size(), sizeof(kGoldenHead));
    EXPECT_EQ(0, memcmp(kGoldenHead, golden.data(), sizeof(kGoldenHead)));
}

TEST(ResourceManager, ReadingOrdersPathsByteWiseAndKeepsEqualPathsInFileOrder)
{
    Bytes bytes;
    // Upper-case "B" (0x42) sorts before "a" (0x61), "a" before its extension "a/b", and the two
    // "a/b" entries keep 2 before 4. The final zero is the count of dependency records.
    bytes.Int(5).Entry("b", 1).Entry("a/b", 2).Entry("a", 3).Entry("a/b", 4).Entry("B", 5).Int(0);
    ResourceManager manager(kMemBaseObject);
    ReadWithStreamTransfer(manager, bytes.data);
    EXPECT_EQ((EntryList{{"B", 5}, {"a", 3}, {"a/b", 2}, {"a/b", 4}, {"b", 1}}), Entries(manager.GetContainerRange()));
}

TEST(ResourceManager, ReadingSortsTheRecordsByAssetID)
{
    Bytes bytes;
    // No path entries, then three records out of order. The negative id shows that the comparison
    // is signed.
    bytes.Int(0).Int(3).Record(40, {1}).Record(-6, {2, 3}).Record(7, {});
    ResourceManager manager(kMemBaseObject);
    ReadWithStreamTransfer(manager, bytes.data);
    EXPECT_EQ((std::vector<int32_t>{-6, 7, 40}), RecordIDs(manager));
    // Sorting moves a whole record: -6 comes first and still owns 2 and 3, in their stored order.
    ASSERT_EQ(2u, manager.GetDependentAssets()[0].m_Dependencies.size());
    EXPECT_EQ(3, manager.GetDependentAssets()[0].m_Dependencies[1].GetInstanceID());
}

TEST(ResourceManager, TypeTreeOfTheStoredForm)
{
    EnsureEngineClasses();
    ResourceManager manager(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    // Generated from an empty manager, yet the tree includes the element nodes of both arrays,
    // because it describes the layout and not the contents.
    GenerateTypeTree(manager, tree, 0);
    EXPECT_EQ(kGoldenTypeTree, DumpTree(tree));
}

TEST(ResourceManager, TypeTreeReadMatchesTheStreamReadAndSorts)
{
    EnsureEngineClasses();
    ResourceManager source(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    // The tree of one manager drives the read of another, so only the layout is shared.
    GenerateTypeTree(source, tree, 0);
    Bytes bytes;
    // Two equal paths and two records in descending order, so this read path must show both the
    // insertion order and the sort after reading.
    bytes.Int(2).Entry("x", 1).Entry("x", 2).Int(2).Record(9, {1}).Record(3, {});
    ResourceManager manager(kMemBaseObject);
    ReadWithTypeTree(manager, tree, bytes.data);
    EXPECT_EQ((EntryList{{"x", 1}, {"x", 2}}), Entries(manager.GetContainerRange()));
    EXPECT_EQ((std::vector<int32_t>{3, 9}), RecordIDs(manager));
}

// Each buffer announces more elements than its remaining bytes can hold. The read must log that
// and leave the affected array empty instead of allocating for the announced count.
TEST(ResourceManager, CountsThatTheDataCannotHoldReadAsEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    Bytes container;
    // Announces three entries but holds the 20 bytes of one.
    container.Int(3).Entry("a", 1);
    Bytes records;
    // Announces two records, at least 32 bytes, with only a 12-byte reference behind the count.
    records.Int(0).Int(2).Pointer(1);
    Bytes dependencies;
    // One record whose dependency count is 268435456 with nothing behind it; at 12 bytes each,
    // that would be over 3 GB.
    dependencies.Int(0).Int(1).Pointer(1).Int(0x10000000);
    const Case kCases[] = {
        {"container", container.data},
        {"records", records.data},
        {"dependencies", dependencies.data},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // Declared before the read so that it catches the messages the read produces.
        LogTestCapture capture;
        ResourceManager manager(kMemBaseObject);
        ReadWithStreamTransfer(manager, c.bytes);
        // At least one message is required, because the loop below would pass on an empty list.
        ASSERT_FALSE(capture.listened.empty());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_NE(std::string::npos, call.text.find("[Position out of bounds!]")) << call.text;
        // Holds in all three cases: the first count is refused, the other two buffers store zero
        // entries.
        EXPECT_TRUE(manager.GetContainer().empty());
        // Does not fix how many records survive, only that none of them has dependencies.
        for (const ResourceManager_Dependency& record : manager.GetDependentAssets())
            EXPECT_TRUE(record.m_Dependencies.empty());
    }
}

TEST(ResourceManager, RemappingVisitsValuesThenEveryRecordAndItsDependencies)
{
    // Notes each id in the order the transfer asks for it and hands back the id plus 100, so a
    // replaced id is easy to tell from an old one.
    struct RecordingFunctor : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 100;
        }
    };
    ResourceManager manager(kMemBaseObject);
    ReadWithStreamTransfer(manager, GoldenBytes());
    RecordingFunctor functor;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    manager.VirtualTransfer(remap);
    // Container values in path order, then for each record its owner followed by its dependencies.
    // Record 5 has none, so 20 comes straight after it.
    EXPECT_EQ((std::vector<int32_t>{11, 10, 12, 13, 5, 20, 21, 22}), functor.seen);
    // Only the references change; the paths and their order stay. Adding the same amount to every
    // id also keeps the records sorted.
    EXPECT_EQ((EntryList{{"a", 111}, {"a/b", 110}, {"a/b", 112}, {"a/c", 113}}), Entries(manager.GetContainerRange()));
    EXPECT_EQ((std::vector<int32_t>{105, 120}), RecordIDs(manager));
}

TEST(ResourceManager, PathLookupLowerCasesTheQueryOnly)
{
    ResourceManager manager(kMemBaseObject);
    ResourceContainer& container = manager.GetContainer();
    container.Insert(S("textures/logo"), PPtr<Object>(1));
    // Lookups lower-case the query but not this key, so neither "Textures/Upper" nor
    // "textures/upper" finds it.
    container.Insert(S("Textures/Upper"), PPtr<Object>(2));
    container.Insert(S("textures/logo2"), PPtr<Object>(3));
    container.Insert(S("textures/logo"), PPtr<Object>(4));
    container.Insert(S("textures"), PPtr<Object>(5));
    // The bytes C3 84 followed by "pfel"; the hex escape ends at 'p', which is not a hex digit.
    container.Insert(S("\xC3\x84pfel"), PPtr<Object>(6));
    struct Case
    {
        const char* query;
        EntryList expected;
    };
    // "textures/log" is a prefix of stored keys and still finds nothing: lookups match whole
    // paths.
    const Case kCases[] = {
        {"textures/logo", {{"textures/logo", 1}, {"textures/logo", 4}}},
        {"TEXTURES/Logo", {{"textures/logo", 1}, {"textures/logo", 4}}},
        {"textures", {{"textures", 5}}},
        {"textures/log", {}},
        {"Textures/Upper", {}},
        {"textures/upper", {}},
        // Only A-Z change: other bytes are compared as they are.
        {"\xC3\x84PFEL", {{"\xC3\x84pfel", 6}}},
        {"\xC3\xA4pfel", {}},
        {"", {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(c.expected, Entries(manager.GetPathRange(S(c.query))));
    }
    // The key starting with byte C3 comes last, which shows that bytes are compared as unsigned.
    // "Textures/Upper" comes first because 'T' (0x54) is below 't' (0x74).
    EXPECT_EQ((EntryList{{"Textures/Upper", 2}, {"textures", 5}, {"textures/logo", 1}, {"textures/logo", 4}, {"textures/logo2", 3}, {"\xC3\x84pfel", 6}}),
        Entries(manager.GetContainerRange()));
}

TEST(ResourceManager, CollectDependenciesIsDepthFirstPreOrderWithoutDuplicates)
{
    ResourceManager manager(kMemBaseObject);
    // 1 -> 2, 3; 2 -> 4, 1 (a cycle); 3 -> 4; 4 has no record.
    AddRecord(manager, 3, {4});
    // The records go in as 3, 1, 2, so the walks below depend on the sort after them.
    AddRecord(manager, 1, {2, 3});
    AddRecord(manager, 2, {4, 1});
    manager.SortDependentAssets();
    struct Case
    {
        // Ids already in the output before the call.
        std::vector<int32_t> start;
        int32_t id;
        std::vector<int32_t> expected;
    };
    // From 1 the walk adds 1, then 2 and its dependency 4, skips 1 as seen, returns to add 3 and
    // skips 4. With 3 present beforehand, its record is not walked, and 4 arrives through 2. Id 9
    // has no record and yields only itself.
    const Case kCases[] = {
        {{}, 1, {1, 2, 4, 3}},
        {{}, 2, {2, 4, 1, 3}},
        {{}, 4, {4}},
        {{}, 9, {9}},
        {{3}, 1, {3, 1, 2, 4}},
        {{1}, 1, {1}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        dynamic_array<int32_t> collected(kMemTempAlloc);
        for (int32_t id : c.start)
            collected.push_back(id);
        manager.CollectDependencies(c.id, collected);
        // The ids put in at the start stay in front, since the walk only appends.
        EXPECT_EQ(c.expected, std::vector<int32_t>(collected.begin(), collected.end()));
    }
}

TEST(ResourceManager, ADeepChainIsWalkedWithoutRecursion)
{
    ResourceManager manager(kMemBaseObject);
    // Deep enough that a walk with one call per level would put heavy demands on the thread's
    // stack.
    const int32_t kDepth = 20000;
    // Ids 1 to 19999 each have a record pointing to the next; 20000 appears only as a dependency,
    // so 20000 ids are collected.
    for (int32_t id = 1; id < kDepth; ++id)
        AddRecord(manager, id, {id + 1});
    manager.SortDependentAssets();
    dynamic_array<int32_t> collected(kMemTempAlloc);
    manager.CollectDependencies(1, collected);
    ASSERT_EQ(size_t(kDepth), collected.size());
    EXPECT_EQ(kDepth, collected.back());
}

TEST(ResourceManager, ClearDependentAssetsEmptiesTheRecords)
{
    ResourceManager manager(kMemBaseObject);
    ReadWithStreamTransfer(manager, GoldenBytes());
    manager.ClearDependentAssets();
    EXPECT_TRUE(manager.GetDependentAssets().empty());
    dynamic_array<int32_t> collected(kMemTempAlloc);
    // With its record gone, 20 yields only itself, no longer 21 and 22.
    manager.CollectDependencies(20, collected);
    EXPECT_EQ(1u, collected.size());
    // The path entries are separate from the records and must survive the clearing.
    EXPECT_EQ(4u, manager.GetContainer().size());
}

TEST(ResourceManager, LivesInSlotTwelveOfTheManagerTable)
{
    EnsureEngineClasses();
    // Goes through the registered factory instead of the constructor, so the registration at
    // static initialization is tested as well.
    Object* produced = ProduceObject(&kTypeRecordGlobalGameManager, &kTypeRecordResourceManager, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, produced);
    ResourceManager* manager = static_cast<ResourceManager*>(produced);
    EXPECT_STREQ("ResourceManager", manager->GetName());
    EXPECT_EQ(147, kTypeRecordResourceManager.persistentTypeID);
    EXPECT_TRUE(manager->HasCustomTransfer());
    // The test fills the slot itself, since producing the object is not expected to do that here.
    SetManagerByIndex(kManagerResourceManager, manager);
    EXPECT_EQ(manager, &GetResourceManager());
    EXPECT_EQ(manager, GetResourceManagerIfPresent());
    // Deleting the manager must empty its slot too, or later lookups would get a dangling pointer.
    DeleteObject(manager);
    EXPECT_EQ(nullptr, GetResourceManagerIfPresent());
}

// Dependencies read from a file of the store: scripts come in a first pass.
class ResourceManagerPreload : public PersistentStoreTest
{
protected:
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        // Scripts of exactly the script class must be loadable for the first pass to show.
        m_SavedScriptFactory = kTypeRecordMonoScript.factory;
        // The type record is shared by the whole process, so the replaced factory is put back in
        // TearDown.
        kTypeRecordMonoScript.factory = ProduceTypedTestObject<&kTypeRecordMonoScript>;
        TestDataFile& file = source.Add("/data/resources.assets");
        // The local id is also each object's index in the ids array, so tests can name objects by
        // small numbers.
        for (int64_t localID : {1, 2, 4, 5})
            file.objects.push_back(TestStoredObject{localID, &g_LoadedTestType, int(localID), {}});
        file.objects.push_back(TestStoredObject{3, &kTypeRecordMonoScript, 3, {}});
        file.objects.push_back(TestStoredObject{6, &kTypeRecordMonoScript, 6, {}});
        // Id 7 gets an instance id although nothing is stored under it, which provides a reference
        // that cannot be loaded.
        for (int64_t localID = 1; localID <= 7; ++localID)
            ids[localID] = store.InstanceIDForPathAndLocalID(EngineString("resources.assets"), localID);
    }
    void TearDown() override
    {
        PersistentStoreTest::TearDown();
        // Restores the factory for tests outside this fixture that use the same type record.
        kTypeRecordMonoScript.factory = m_SavedScriptFactory;
    }

    // Local ids in the order the store read them from the file; an object that was already loaded
    // does not appear again.
    std::vector<int64_t>& ReadOrder() { return source.files["/data/resources.assets"].readOrder; }

    int32_t ids[8] = {};
    ObjectFactoryFunction m_SavedScriptFactory = nullptr;
};

TEST_F(ResourceManagerPreload, ScriptsAreLoadedBeforeEverythingElse)
{
    ResourceManager manager(kMemBaseObject);
    // 1 -> 2, 3; 2 -> 4, 1, 6 (a cycle back to 1); 4 -> 7 (nothing stored there), 5.
    AddRecord(manager, ids[1], {ids[2], ids[3]});
    AddRecord(manager, ids[2], {ids[4], ids[1], ids[6]});
    AddRecord(manager, ids[4], {ids[7], ids[5]});
    manager.SortDependentAssets();
    // The script pass walks 1, 2 and 4 without loading them, takes 6 from the end of 2's record,
    // then returns to 1 for 3. The second pass loads 2, 4, 5 and 1, finding both scripts in
    // memory.
    manager.PreloadDependencies(ids[1]);
    // Scripts in walk order, then the rest; 1 comes in as a dependency of 2, 7 is skipped.
    EXPECT_EQ((std::vector<int64_t>{6, 3, 2, 4, 5, 1}), ReadOrder());
    for (int64_t localID : {1, 2, 3, 4, 5, 6})
        EXPECT_NE(nullptr, Loaded(ids[localID])) << localID;
}

TEST_F(ResourceManagerPreload, AResourceWithoutARecordLoadsNothing)
{
    ResourceManager manager(kMemBaseObject);
    // A record exists, but for another asset. The walk from 1 ends at once and does not load 1
    // itself either.
    AddRecord(manager, ids[2], {ids[4]});
    manager.SortDependentAssets();
    manager.PreloadDependencies(ids[1]);
    EXPECT_TRUE(ReadOrder().empty());
}

TEST_F(ResourceManagerPreload, LoadedDependenciesAreNotReadAgain)
{
    ResourceManager manager(kMemBaseObject);
    AddRecord(manager, ids[1], {ids[2], ids[3]});
    manager.SortDependentAssets();
    // Reads 2 ahead of time, so the first preload only has 3 left to read and the second has
    // nothing.
    ASSERT_NE(nullptr, LoadObjectByInstanceID(ids[2]));
    manager.PreloadDependencies(ids[1]);
    manager.PreloadDependencies(ids[1]);
    EXPECT_EQ((std::vector<int64_t>{2, 3}), ReadOrder());
}

TEST_F(ResourceManagerPreload, LoadingByPathReturnsTheFirstEntryOfTheType)
{
    ResourceManager manager(kMemBaseObject);
    // "ui/logo" holds a script (3), nothing loadable (7), then an asset (2) that needs 4.
    manager.GetContainer().Insert(S("ui/logo"), PPtr<Object>(ids[3]));
    // Equal paths keep insertion order, so each lookup tries 3, then 7, then 2.
    manager.GetContainer().Insert(S("ui/logo"), PPtr<Object>(ids[7]));
    manager.GetContainer().Insert(S("ui/logo"), PPtr<Object>(ids[2]));
    AddRecord(manager, ids[2], {ids[4]});
    manager.SortDependentAssets();
    struct Case
    {
        const char* path;
        const TypeRecord* type;
        // Zero stands for an expected null result.
        int64_t expectedLocalID;
    };
    // The first case needs both the slash and the case conversion, passes 3 for its type and 7
    // because it cannot be loaded, and returns 2. A null type accepts 3 at once, while no entry is
    // a mesh.
    const Case kCases[] = {
        {"UI\\Logo", &g_LoadedTestType, 2},
        {"ui/logo", &kTypeRecordMonoScript, 3},
        {"ui/logo", nullptr, 3},
        {"ui/logo", &kTypeRecordMesh, 0},
        {"ui/other", &g_LoadedTestType, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path);
        Object* found = LoadResourceAtPath(manager, S(c.path), c.type);
        // Compares with the object in memory, so the lookup must return that same instance and not
        // a second copy.
        EXPECT_EQ(c.expectedLocalID == 0 ? nullptr : Loaded(ids[c.expectedLocalID]), found);
    }
    // The asset's dependency came in with it.
    EXPECT_NE(nullptr, Loaded(ids[4]));
}
