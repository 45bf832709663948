// The persistent store over real data files written by our own writer: objects loaded by instance
// id and through references, references between two files, both byte orders, companion resource
// files, files inside containers, refused external paths and the player's start-up of the store.
#include "Runtime/Assets/SerializedFileAdapter.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TypeConversionRegistry.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
    // Runs the persistent store over data files that the tests write to a temporary folder
    // themselves. A row list becomes a file model, the writer stores it under Data, and Load turns
    // a path and local id into an instance id and loads the object through the store. DiskAsset is
    // the class that is read back, while StoredDiskAsset describes the same fields for the writer,
    // so the two must keep the same order. The fixture installs its own store, makes Data the
    // current directory and deletes whatever a test has loaded, so the tests do not affect each
    // other.
    TypeRecord g_DiskAssetType;
    const int32_t kDiskAssetPersistentTypeID = 900411;

    // A loadable asset with two references and, when read by the stream read, four bytes taken
    // from its file's "res" image at m_ImageOffset.
    class DiskAsset : public Object
    {
    public:
        explicit DiskAsset(MemLabel label) : Object(label), m_Text(kMemString) {}
        const TypeRecord* GetType() const override { return &g_DiskAssetType; }
        static const TypeRecord* GetTypeRecord() { return &g_DiskAssetType; }
        // Counts the calls, so that a test can tell an object loaded once from one that was loaded
        // again.
        void OnLoaded() override { ++loadedCount; }

        // A virtual method cannot be a template, so each transfer type has its own overload. All
        // of them end in the one Transfer below, which keeps the field order the same for reading,
        // writing, remapping and type trees.
        void VirtualTransfer(StreamWriteTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(StreamReadTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeBuildTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeReadTransfer& transfer) override { Transfer(transfer); }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            Object::Transfer(transfer);
            transfer.Transfer(m_Value, "m_Value");
            transfer.Transfer(m_Text, "m_Text");
            transfer.Transfer(m_First, "m_First");
            transfer.Transfer(m_Second, "m_Second");
            transfer.Transfer(m_ImageOffset, "m_ImageOffset");
            // Decided at compile time: for the other transfer types the block is not instantiated,
            // so they need no GetCachedReader.
            if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
            {
                // All ones means that the asset has no image data. Zero could not serve as the
                // mark, because it is a valid offset.
                if (m_ImageOffset != 0xFFFFFFFFu)
                {
                    const void* image = transfer.GetCachedReader().GetResourceImageData(kResourceImageDefault, m_ImageOffset);
                    // memcpy copies the four bytes whatever their alignment. The word is taken in
                    // the machine's own byte order, with no swap for big-endian files.
                    if (image != nullptr)
                        memcpy(&m_ImageWord, image, sizeof(m_ImageWord));
                }
            }
        }

        int32_t m_Value = 0;
        EngineString m_Text;
        PPtr<Object> m_First;
        PPtr<Object> m_Second;
        uint32_t m_ImageOffset = 0xFFFFFFFFu;
        uint32_t m_ImageWord = 0;
        int loadedCount = 0;
    };

    Object* ProduceDiskAsset(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(DiskAsset, label)(label);
    }

    void EnsureDiskAssetType()
    {
        EnsureLoadedTestTypes();
        // The type registry outlives a single test, so the type is registered by the first test
        // only. The runtime index assigned at the end of this method is what the check looks at.
        if (g_DiskAssetType.HasValidRuntimeTypeIndex())
            return;
        TypeRegistrationDesc desc = {};
        desc.init.base = &kTypeRecordObject;
        desc.init.factory = ProduceDiskAsset;
        desc.init.className = "DiskAsset";
        desc.init.persistentTypeID = kDiskAssetPersistentTypeID;
        desc.init.size = int32_t(sizeof(DiskAsset));
        desc.type = &g_DiskAssetType;
        GetTypeRegistry()->Register(desc);
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // The stored form of a reference, written as the file holds it.
    struct StoredReference
    {
        // File id 0 is the file that holds the reference, and 1 is the first entry of its external
        // table. So {0, 2} names object 2 of the same file, {1, 7} object 7 of the first external,
        // and {0, 0} nothing.
        int32_t fileID = 0;
        int64_t pathID = 0;
        // Gives the stored struct the type name of the reference it stands for, although it is no
        // PPtr itself.
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
        }
    };

    // DiskAsset's fields as the writer stores them.
    struct StoredDiskAsset
    {
        int32_t value = 0;
        EngineString text{kMemTempAlloc};
        StoredReference first;
        StoredReference second;
        uint32_t imageOffset = 0xFFFFFFFFu;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Keep this order and these types in step with DiskAsset::Transfer. The stream read
            // takes bytes by position and not by name, so a field moved on one side only would be
            // read as another.
            transfer.Transfer(value, "m_Value");
            transfer.Transfer(text, "m_Text");
            transfer.Transfer(first, "m_First");
            transfer.Transfer(second, "m_Second");
            transfer.Transfer(imageOffset, "m_ImageOffset");
        }
    };

    // One object of a test file, written as a brace list. The image offset comes last and has a
    // default, so that rows without image data can leave it out.
    struct AssetRow
    {
        int64_t localID;
        int32_t value;
        const char* text;
        StoredReference first;
        StoredReference second;
        uint32_t imageOffset = 0xFFFFFFFFu;
    };

    // Builds a file with a single type and one object for each row. Externals are added in the
    // order given, and that order decides the file ids which the rows use: the first path is 1,
    // the second 2.
    SerializedFileModel AssetFileModel(bool bigEndian, const std::vector<AssetRow>& rows, const std::vector<std::string>& externals)
    {
        SerializedFileModel model;
        model.bigEndian = bigEndian;
        // Needed only to derive the type tree from DiskAsset's own Transfer; it never becomes an
        // object of the file.
        DiskAsset prototype(kMemTempAlloc);
        SerializedFileTypeEntry type;
        type.persistentTypeID = kDiskAssetPersistentTypeID;
        type.typeTree.emplace(BuildTypeTree(prototype, "DiskAsset"));
        model.types.push_back(std::move(type));
        for (const AssetRow& row : rows)
        {
            StoredDiskAsset stored;
            stored.value = row.value;
            stored.text.Assign(row.text);
            stored.first = row.first;
            stored.second = row.second;
            stored.imageOffset = row.imageOffset;
            SerializedFileObjectEntry object;
            object.localIdentifier = row.localID;
            object.typeIndex = 0;
            // The object bytes must have the same byte order as the model, or the reader would
            // swap them wrongly.
            object.data = TransferToBytes(stored, bigEndian, 0);
            model.objects.push_back(std::move(object));
        }
        for (const std::string& path : externals)
        {
            SerializedFileExternal external;
            external.pathName = path;
            model.externals.push_back(external);
        }
        return model;
    }

    class PersistentStoreOnDisk : public FileSystemTestFixture
    {
    protected:
        void SetUp() override
        {
            FileSystemTestFixture::SetUp();
            // Creates a read manager only when there is none and remembers that, so TearDown
            // cleans up only what this fixture made.
            m_CreatedReadManager = GetAsyncReadManager() == nullptr;
            if (m_CreatedReadManager)
                InitializeAsyncReadManager();
            EnsureDiskAssetType();
            MakeDirectory("Data");
            // The store is given bare names such as level0, which are then found relative to this
            // folder.
            SetCurrentDirectory(Path("Data"));
            SetPersistentStore(&store);
            // Remembers the ids that exist before the test, so that TearDown can tell the objects
            // loaded by the test from those it must leave alone.
            if (InstanceIDMap* map = GetInstanceIDMap())
            {
                for (auto it = map->begin(); it != map->end(); ++it)
                    liveAtStart.push_back(it->key);
            }
        }

        void TearDown() override
        {
            InstanceIDMap* map = GetInstanceIDMap();
            std::vector<Object*> loaded;
            if (map != nullptr)
            {
                // Collects the pointers first and deletes afterwards, because deleting an object
                // takes it out of the map that this loop is walking.
                for (auto it = map->begin(); it != map->end(); ++it)
                {
                    if (std::find(liveAtStart.begin(), liveAtStart.end(), it->key) == liveAtStart.end() && it->value != nullptr)
                        loaded.push_back(it->value);
                }
            }
            // The loaded objects go while the fixture's store is still installed; only then is the
            // store detached.
            for (Object* object : loaded)
                DeleteObject(object);
            SetPersistentStore(nullptr);
            if (m_CreatedReadManager)
                CleanupAsyncReadManager();
            FileSystemTestFixture::TearDown();
        }

        void WriteData(const std::string& name, const SerializedFileModel& model)
        {
            SerializedFileWriter writer(model);
            // An ASSERT leaves only this helper and not the calling test, which goes on and fails
            // at its first load.
            ASSERT_TRUE(writer.WriteToPath(Full("Data/" + name))) << writer.GetError();
        }

        DiskAsset* Load(const char* path, int64_t localID)
        {
            const int32_t id = store.InstanceIDForPathAndLocalID(EngineString(path), localID);
            Object* object = LoadObjectByInstanceID(id);
            // Null stands for both an object that did not load and one of another type, so callers
            // can use DiskAsset's fields after a single null check.
            return object != nullptr && object->IsDerivedFrom(&g_DiskAssetType) ? static_cast<DiskAsset*>(object) : nullptr;
        }

        PlayerPersistentStore store;
        std::vector<int32_t> liveAtStart;
        bool m_CreatedReadManager = false;
    };
}

TEST_F(PersistentStoreOnDisk, ObjectsAndReferencesBetweenTwoFilesLoadInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // Each round has its own file names, because the same store serves both and must not
        // answer the second round from the first round's files.
        const std::string level = bigEndian ? "level1" : "level0";
        const std::string shared = bigEndian ? "sharedassets1.assets" : "sharedassets0.assets";
        // 1 -> 2 (same file) and -> 7 of the shared file; 2 -> nothing; the shared 7 -> back to 1.
        WriteData(level, AssetFileModel(bigEndian,
            {{1, 11, "first", {0, 2}, {1, 7}}, {2, 22, "second", {0, 0}, {0, 0}}}, {shared}));
        WriteData(shared, AssetFileModel(bigEndian, {{7, 77, "shared", {1, 1}, {0, 0}}}, {level}));

        DiskAsset* first = Load(level.c_str(), 1);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(11, first->m_Value);
        EXPECT_STREQ("first", first->m_Text.c_str());
        EXPECT_TRUE(first->IsPersistent());
        // The two files refer to each other, so this also shows that the circle does not load the
        // first object twice.
        EXPECT_EQ(1, first->loadedCount);

        const int32_t secondID = store.InstanceIDForPathAndLocalID(EngineString(level.c_str()), 2);
        const int32_t sharedID = store.InstanceIDForPathAndLocalID(EngineString(shared.c_str()), 7);
        // A PPtr holds an instance id, so the stored file and path ids must have been turned into
        // the store's own ids during the read. This can be compared before the targets are
        // fetched.
        EXPECT_EQ(secondID, first->m_First.GetInstanceID());
        EXPECT_EQ(sharedID, first->m_Second.GetInstanceID());

        // The referenced objects of both files load on demand through their references.
        Object* second = FindObjectByInstanceID(secondID);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(22, static_cast<DiskAsset*>(second)->m_Value);
        DiskAsset* sharedAsset = static_cast<DiskAsset*>(first->m_Second.Get());
        ASSERT_NE(nullptr, sharedAsset);
        EXPECT_EQ(77, sharedAsset->m_Value);
        EXPECT_STREQ("shared", sharedAsset->m_Text.c_str());
        // {1, 1} in the shared file names the level through the shared file's own table.
        EXPECT_EQ(first->GetInstanceID(), sharedAsset->m_First.GetInstanceID());
        EXPECT_EQ(1, sharedAsset->loadedCount);
    }
}

TEST_F(PersistentStoreOnDisk, ResGAndResImagesReachTheReadAndResSIsNotLoaded)
{
    // The last number is the image offset: the asset reads its four bytes from position 8 of the
    // 16-byte level0.res image.
    SerializedFileModel model = AssetFileModel(false, {{1, 5, "imaged", {0, 0}, {0, 0}, 8}}, {});
    std::vector<uint8_t> image(16, 0);
    // The bytes of 0x12345678 with the lowest first, so a little-endian machine gets that number
    // back from memcpy.
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    memcpy(image.data() + 8, word, 4);
    model.resources.push_back(SerializedFileResource{"level0.res", image});
    model.resources.push_back(SerializedFileResource{"level0.resG", std::vector<uint8_t>(8, 0xC3)});
    model.resources.push_back(SerializedFileResource{"level0.resS", std::vector<uint8_t>(8, 0x5A)});
    WriteData("level0", model);

    DiskAsset* asset = Load("level0", 1);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(0x12345678u, asset->m_ImageWord);

    // The store is locked around the call that opens or finds the file.
    store.Lock();
    PersistentSerializedFile* file = store.OpenStreamFile(EngineString("level0"));
    store.Unlock();
    ASSERT_NE(nullptr, file);
    // The store created this file through the default opener.
    SerializedFile& serialized = static_cast<SerializedFileAdapter*>(file)->GetSerializedFile();
    // The sizes tell the images apart: 8 bytes come from resG and 16 from res. The resS file was
    // written too, but must not be loaded as an image.
    ASSERT_NE(nullptr, serialized.GetResourceImage(kResourceImageGPU));
    EXPECT_EQ(8u, serialized.GetResourceImage(kResourceImageGPU)->GetSize());
    ASSERT_NE(nullptr, serialized.GetResourceImage(kResourceImageDefault));
    EXPECT_EQ(16u, serialized.GetResourceImage(kResourceImageDefault)->GetSize());
    EXPECT_EQ(nullptr, serialized.GetResourceImage(kResourceImageStreamed));
}

TEST_F(PersistentStoreOnDisk, OpenResultsBecomeTheLoadErrorMessages)
{
    SerializedFileModel newer = AssetFileModel(false, {{1, 1, "x", {0, 0}, {0, 0}}}, {});
    // Only the version number in the file is changed, which leads to the message about a higher
    // version.
    newer.faults.version = 18;
    WriteData("level0", newer);
    SerializedFileModel damaged = AssetFileModel(false, {{1, 1, "x", {0, 0}, {0, 0}}}, {});
    // Cuts the file to 19 bytes, so what it says about its size can no longer match what is there.
    damaged.faults.truncateAt = 19;
    WriteData("level1", damaged);
    WriteData("level2", AssetFileModel(false, {{1, 1, "x", {0, 0}, {0, 0}}}, {}));

    EXPECT_STREQ("Failed to load 'level0' because its serialized file version is higher than what this version of Kavri supports.",
        store.GetLoadErrorMessage(EngineString("level0")).c_str());
    {
        // The opener says beside it which check the damaged file failed, as one warning.
        LogTestCapture capture;
        EXPECT_STREQ("Unknown error occurred while loading 'level1'.", store.GetLoadErrorMessage(EngineString("level1")).c_str());
        int described = 0;
        for (const CapturedListenerCall& call : capture.listened)
        {
            // Other messages may be captured as well, so only the one about the size check is
            // counted.
            if (call.text.find("' failed its size check: ") == std::string::npos)
                continue;
            ++described;
            EXPECT_EQ(0u, call.text.find("Serialized file '")) << call.text;
            // The mode is a set of bits, so the warning bit is masked out before the comparison.
            EXPECT_EQ(kLogModeWarning, call.mode & kLogModeWarning) << call.text;
        }
        EXPECT_EQ(1, described);
    }
    // An empty message is the answer for a file that opens, which shows that the two messages
    // above come from the damage and not from the test setup.
    EXPECT_STREQ("", store.GetLoadErrorMessage(EngineString("level2")).c_str());
    EXPECT_EQ(nullptr, Load("level0", 1));
    EXPECT_NE(nullptr, Load("level2", 1));
}

TEST_F(PersistentStoreOnDisk, ExternalPathOutsideTheDataFolderIsLoggedAndNeverOpened)
{
    // A real file lies where the reference points, so only the refusal keeps it closed.
    SerializedFileWriter outside(AssetFileModel(false, {{7, 70, "outside", {0, 0}, {0, 0}}}, {}));
    ASSERT_TRUE(outside.WriteToPath(Full("outside.assets")));
    const std::string absolute = Full("outside.assets");
    // The same outside file is named once by a relative path with a step up and once by its
    // absolute path, as file ids 1 and 2. Both forms have to be refused.
    WriteData("level0", AssetFileModel(false, {{1, 1, "level", {1, 7}, {2, 7}}}, {"../outside.assets", absolute}));

    LogTestCapture capture;
    DiskAsset* level = Load("level0", 1);
    // A refused reference must not stop the object that holds it from loading; only the reference
    // itself gives null.
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(nullptr, level->m_First.Get());
    EXPECT_EQ(nullptr, level->m_Second.Get());
    const std::vector<std::string> expected = {
        "A data file refers to '../outside.assets', which lies outside the data folder, the mounted archives and the remapped resource files; it is not opened.\n",
        "A data file refers to '" + absolute + "', which lies outside the data folder, the mounted archives and the remapped resource files; it is not opened.\n",
    };
    std::vector<std::string> texts;
    for (const CapturedListenerCall& call : capture.listened)
        texts.push_back(call.text);
    // Comparing the whole list also proves that each path is reported exactly once and that
    // nothing else is logged.
    EXPECT_EQ(expected, texts);
    EXPECT_FALSE(store.IsStreamLoaded(EngineString("../outside.assets")));
    EXPECT_FALSE(store.IsStreamLoaded(EngineString(absolute.c_str())));
}

TEST_F(PersistentStoreOnDisk, ExternalPathInsideTheDataFolderOrRemappedIsOpened)
{
    MakeDirectory("Data/sub");
    MakeDirectory("Resources");
    WriteData("sub/shared.assets", AssetFileModel(false, {{7, 70, "sub", {0, 0}, {0, 0}}}, {}));
    SerializedFileWriter builtin(AssetFileModel(false, {{10001, 90, "builtin", {0, 0}, {0, 0}}}, {}));
    ASSERT_TRUE(builtin.WriteToPath(Full("Resources/kavri default resources")));
    // Has to come before the load: the second external is named library/ but its file lies in
    // Resources, so it is found only through the remap.
    RegisterStartupPathRemaps(store, Path(""));
    // Two allowed ways side by side: file id 1 is a path in a subfolder of the data folder, and
    // file id 2 is the built-in resource file, with local id 10001.
    WriteData("level0", AssetFileModel(false, {{1, 1, "level", {1, 7}, {2, 10001}}}, {"sub/shared.assets", "library/kavri default resources"}));

    LogTestCapture capture;
    DiskAsset* level = Load("level0", 1);
    ASSERT_NE(nullptr, level);
    DiskAsset* shared = static_cast<DiskAsset*>(level->m_First.Get());
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(70, shared->m_Value);
    DiskAsset* resource = static_cast<DiskAsset*>(level->m_Second.Get());
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(90, resource->m_Value);
    // Read from the built-in resources: hidden and kept.
    EXPECT_EQ(63u, resource->GetHideFlags());
    // The counterpart of the refusal test: neither of the allowed paths may cause a message.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(PersistentStoreOnDisk, LoadStreamFromPathReadsAFileInsideAContainer)
{
    std::string error;
    const std::vector<uint8_t> bytes = WriteSerializedFile(AssetFileModel(false, {{3, 33, "inside", {0, 0}, {0, 0}}}, {}), &error);
    ASSERT_FALSE(bytes.empty()) << error;
    // The file lies at offset 64, with 32 more bytes behind it. The filler 0xEE makes a read from
    // the wrong place fail, where zeros might pass for valid fields.
    std::vector<uint8_t> container(64 + bytes.size() + 32, 0xEE);
    memcpy(container.data() + 64, bytes.data(), bytes.size());
    FILE* out = fopen(Full("bundle.data").c_str(), "wb");
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(container.size(), fwrite(container.data(), 1, container.size(), out));
    fclose(out);

    const EngineString name("archive:/CAB-1/CAB-1");
    // The last two arguments are a start and an end, not a start and a length: the file covers the
    // bytes from 64 up to 64 plus its size.
    ASSERT_TRUE(store.LoadStreamFromPath(name, Path("bundle.data"), 0, 64, 64 + bytes.size()));
    EXPECT_TRUE(store.IsExplicitlyLoadedStream(name));
    DiskAsset* asset = Load("archive:/CAB-1/CAB-1", 3);
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(33, asset->m_Value);
    EXPECT_STREQ("inside", asset->m_Text.c_str());

    // A range the reader cannot address is refused without opening.
    EXPECT_FALSE(store.LoadStreamFromPath(EngineString("archive:/CAB-2/CAB-2"), Path("bundle.data"), 0, 0x100000000ull, ~uint64_t(0)));
    EXPECT_FALSE(store.IsStreamLoaded(EngineString("archive:/CAB-2/CAB-2")));
}

TEST_F(PersistentStoreOnDisk, PlayerStartUpCreatesTheStoreOverRealFilesWithItsRemaps)
{
    // Start-up creates a store of its own, so the fixture's store is detached first.
    SetPersistentStore(nullptr);
    WriteData("level0", AssetFileModel(false, {{1, 12, "started", {0, 0}, {0, 0}}}, {}));
    // Emptied so that the float to double conversion found below must have been registered by the
    // start-up and not by earlier code.
    ClearAllowedTypeConversions();
    InitializePlayerPersistentStore(Path("Data"));
    PersistentStore* created = GetCreatedPersistentStore();
    ASSERT_NE(nullptr, created);
    // The name is asked for in mixed case, while the file name in the result is lower case, so the
    // remap does not depend on the case.
    EXPECT_STREQ((Full("Data") + "/Resources/kavri default resources").c_str(),
        created->ResolveFilePath(EngineString("Library/Kavri Default Resources")).c_str());
    EXPECT_STREQ("Resources/kavri_builtin_extra", created->ResolveFilePath(EngineString("resources/kavri_builtin_extra")).c_str());
    EXPECT_TRUE(GetBuiltinResources().IsReady());
    EXPECT_NE(nullptr, FindTypeConversion("float", "double"));

    const int32_t id = created->InstanceIDForPathAndLocalID(EngineString("level0"), 1);
    Object* object = LoadObjectByInstanceID(id);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(12, static_cast<DiskAsset*>(object)->m_Value);
    // Deleted by hand while the store that loaded it still exists, since that store is destroyed
    // on the next line.
    DeleteObject(object);
    DestroyPersistentStore();
    EXPECT_EQ(nullptr, GetCreatedPersistentStore());
    // Puts the fixture's store back, so that TearDown finds the state it expects.
    SetPersistentStore(&store);
}

TEST_F(PersistentStoreOnDisk, ProgressOfAThreadedWholeFileLoadIsReadSafelyByTheMainThread)
{
    std::vector<AssetRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back(AssetRow{i, i, "row", {0, 0}, {0, 0}});
    WriteData("level0", AssetFileModel(false, rows, {}));

    // Written by the loading thread and read by the main thread at the same time, hence atomic.
    std::atomic<float> target{0.0f};
    LoadProgress progress;
    progress.progressTarget = &target;
    progress.maximum = 0.9f;
    std::atomic<bool> done{false};
    // Starts as true, so the false expected below must really have come from the call.
    bool result = true;
    std::thread loading([&] {
        result = store.LoadFileObjects(EngineString("level0"), nullptr, nullptr, -1, true, &progress);
        done.store(true);
    });
    float previous = 0.0f;
    bool ordered = true;
    // The time limit ends only the sampling. The join after the loop still waits for the thread,
    // so result and progress are read after it has finished.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
    {
        const float seen = target.load();
        // Samples may repeat but must not fall, and none may pass the maximum of 0.9. One bad
        // sample keeps ordered false for the rest of the loop.
        ordered = ordered && seen >= previous && seen <= 0.9f;
        previous = seen;
    }
    loading.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(ordered);
    // All 300 objects are through, so the progress has reached its full share of 0.9 and not 1.0.
    EXPECT_FLOAT_EQ(0.9f, target.load());
    EXPECT_EQ(300.0f, progress.loaded);

    // Read with the id block: pending and not persistent until the main thread takes them.
    dynamic_array<int32_t> pending(kMemTempAlloc);
    store.QueuePendingForIntegration(pending);
    // Every one of the 300 rows must be waiting for integration, with none lost or queued twice.
    EXPECT_EQ(300u, pending.size());
    for (int32_t id : pending)
    {
        store.GetIntegrationMutex().Lock();
        Object* object = store.IntegrateObjectLocked(id);
        ASSERT_NE(nullptr, object);
        EXPECT_FALSE(object->IsPersistent());
    }
}

TEST_F(PersistentStoreOnDisk, WritingAReferenceToAnUnlistedFileAppendsItToTheOpenFile)
{
    // The file lists one external at first, so sharedassets0.assets is file id 1 and the next one
    // added becomes 2.
    WriteData("level0", AssetFileModel(false, {{1, 1, "level", {0, 0}, {0, 0}}}, {"sharedassets0.assets"}));
    // No such file is written by this test. An instance id can be made from path and local id
    // alone, without opening anything.
    const int32_t elsewhere = store.InstanceIDForPathAndLocalID(EngineString("sharedassets5.assets"), 9);
    const int32_t listed = store.InstanceIDForPathAndLocalID(EngineString("sharedassets0.assets"), 4);
    store.Lock();
    PersistentSerializedFile* file = store.OpenStreamFile(EngineString("level0"));
    ASSERT_NE(nullptr, file);
    // File ids have a meaning only relative to one file's external table, so level0 is made the
    // active file before the ids are translated.
    store.SetActiveFile(1, store.IndexForPath(EngineString("level0"), false));
    const FileAndPathID first = store.FileAndPathIDFromInstanceID(elsewhere);
    // The second translation must find the entry that the first one appended and return 2 again,
    // not append another as 3.
    const FileAndPathID again = store.FileAndPathIDFromInstanceID(elsewhere);
    const FileAndPathID known = store.FileAndPathIDFromInstanceID(listed);
    // Resets the active file before the lock is given up, so later translations are not made
    // against level0.
    store.SetActiveFile(1, -1);
    store.Unlock();

    EXPECT_EQ(2, first.fileIndex);
    EXPECT_EQ(9, first.pathID);
    EXPECT_EQ(2, again.fileIndex);
    EXPECT_EQ(1, known.fileIndex);
    EXPECT_EQ(4, known.pathID);
    const ExternalReferenceList& externals = static_cast<SerializedFileAdapter*>(file)->GetSerializedFile().GetExternalReferences();
    // One listed and one appended entry: the repeated and the already known reference added
    // nothing. File id 2 is index 1 in this list.
    ASSERT_EQ(2u, externals.size());
    EXPECT_STREQ("sharedassets5.assets", externals[1].m_PathName.c_str());
    EXPECT_EQ(0, externals[1].m_Type);
}
