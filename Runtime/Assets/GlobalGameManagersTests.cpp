// The global game managers loaded from a "globalgamemanagers" and "globalgamemanagers.assets"
// pair written by our own writer (stand-in managers for the classes whose code is not in the
// build), the class checks and messages of the loads, registering, creating, listing and checking.
#include "Runtime/Assets/GlobalGameManagers.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Stands in for a manager class whose code is not in the build; stores one number.
    template<class Base>
    class StandInManager : public Base
    {
    public:
        // The class record comes in as an argument because one template stands in for many
        // classes, and only this record tells them apart.
        StandInManager(MemLabel label, const TypeRecord* type) : Base(label), m_Type(type), m_Name(kMemString) {}
        const TypeRecord* GetType() const override { return m_Type; }
        // Notes the awake mode while the wake-up is still running, since the mode is read as the
        // one in progress. The count lets tests tell woken once from never woken or woken twice.
        void OnLoaded() override
        {
            ++loadedCount;
            lastAwakeMode = GetAwakeModeInProgress();
        }
        void SetName(const char* name) override { m_Name.Assign(name); }
        bool IsCollectedWithSceneManagers() const override { return collected; }

        // Virtual functions cannot be templates, so each kind of transfer needs its own override.
        // They share one Transfer body, which keeps the written bytes, the generated type tree and
        // the reading in step.
        void VirtualTransfer(StreamWriteTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(StreamReadTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeBuildTransfer& transfer) override { Transfer(transfer); }
        void VirtualTransfer(TypeTreeReadTransfer& transfer) override { Transfer(transfer); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(setting, "m_Setting");
        }

        const TypeRecord* m_Type;
        EngineString m_Name;
        int32_t setting = 0;
        int loadedCount = 0;
        int32_t lastAwakeMode = -1;
        bool collected = true;
    };
    typedef StandInManager<GlobalGameManager> StandInGlobal;
    typedef StandInManager<LevelGameManager> StandInLevel;

    // A factory is told a label and a creation mode but not which class is wanted, so the slot is
    // compiled in and there is one function per slot. The class record is looked up only when an
    // object is made.
    template<int Slot>
    Object* ProduceStandIn(MemLabel label, ObjectCreationMode)
    {
        const TypeRecord* type = GetManagerSlotType(Slot);
        // Decided at compile time: slots below kGlobalManagerCount derive from GlobalGameManager,
        // the rest from LevelGameManager. SetUp uses the same boundary when it picks the size, so
        // the two must change together.
        if constexpr (Slot < ManagerContext::kGlobalManagerCount)
            return KAVRI_NEW(StandInGlobal, label)(label, type);
        else
            return KAVRI_NEW(StandInLevel, label)(label, type);
    }

    // Expands the slot numbers into an array whose element n is the ProduceStandIn of slot n,
    // which lets SetUp pick a function by a slot known only at run time.
    template<int... Slots>
    constexpr std::array<ObjectFactoryFunction, sizeof...(Slots)> StandInFactories(std::integer_sequence<int, Slots...>)
    {
        return {ProduceStandIn<Slots>...};
    }
    constexpr auto kStandInFactories = StandInFactories(std::make_integer_sequence<int, ManagerContext::kManagerCount>());

    const char kManagersFile[] = "globalgamemanagers";
    const char kAssetsFile[] = "globalgamemanagers.assets";

    // Builds the expected message: QualitySettings and 11 give a first line of "Failed to load
    // QualitySettings (internal index #11)." The text is compared in full, so its carriage returns
    // and line feeds count too.
    std::string CriticalFailure(const char* className, int slot)
    {
        return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot)
            + ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
    }

    // The stored form of a reference.
    struct StoredReference
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
        }
    };

    // Carries only the data of a PreloadData object. WriteAssets pairs its bytes with a type tree
    // generated from a real PreloadData, so the names and order here have to follow that class's
    // layout.
    struct StoredPreloadData
    {
        EngineString name{kMemTempAlloc};
        dynamic_array<StoredReference> assets{kMemTempAlloc};
        dynamic_array<EngineString> dependencies{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(assets, "m_Assets");
            transfer.Transfer(dependencies, "m_Dependencies");
        }
    };

    class GlobalGameManagersTest : public FileSystemTestFixture
    {
    protected:
        // Prepares process-wide state that TearDown has to undo: read manager, manager table,
        // class records and store. The list of live objects is taken last, so that whatever
        // appears afterwards counts as made by the test.
        void SetUp() override
        {
            FileSystemTestFixture::SetUp();
            m_CreatedReadManager = GetAsyncReadManager() == nullptr;
            if (m_CreatedReadManager)
                InitializeAsyncReadManager();
            EnsureLoadedTestTypes();
            // A copy by value, taken before the type table is initialised and the slots are
            // cleared, so assigning it back undoes both.
            m_SavedTable = GetManagerTable();
            InitializeManagerTypeTable();
            for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            {
                SetManagerByIndex(slot, nullptr);
                TypeRecord* type = const_cast<TypeRecord*>(GetManagerSlotType(slot));
                // A slot without a known class has nothing to patch, and a class with its own
                // factory keeps it, so the tests exercise the real manager where the build has
                // one.
                if (type == nullptr || type->factory != nullptr)
                    continue;
                // Only the size needs saving: a record reaches this point with a null factory, and
                // null is what TearDown puts back.
                m_Patched.push_back({type, type->size});
                type->factory = kStandInFactories[slot];
                type->size = int32_t(slot < ManagerContext::kGlobalManagerCount ? sizeof(StandInGlobal) : sizeof(StandInLevel));
            }
            MakeDirectory("Data");
            // The loads are given bare file names while Write puts the files under Data, so Data
            // has to be the current directory.
            SetCurrentDirectory(Path("Data"));
            SetPersistentStore(&store);
            if (InstanceIDMap* map = GetInstanceIDMap())
            {
                for (auto it = map->begin(); it != map->end(); ++it)
                    m_LiveAtStart.push_back(it->key);
            }
        }

        void TearDown() override
        {
            // Objects are gathered first and deleted in a second loop, so the map is not walked
            // while objects are being deleted. Those already live at the end of SetUp are left
            // alone.
            std::vector<Object*> created;
            if (InstanceIDMap* map = GetInstanceIDMap())
            {
                for (auto it = map->begin(); it != map->end(); ++it)
                {
                    if (std::find(m_LiveAtStart.begin(), m_LiveAtStart.end(), it->key) == m_LiveAtStart.end() && it->value != nullptr)
                        created.push_back(it->value);
                }
            }
            for (Object* object : created)
                DeleteObject(object);
            for (const auto& patched : m_Patched)
            {
                patched.first->factory = nullptr;
                patched.first->size = patched.second;
            }
            GetManagerTable() = m_SavedTable;
            SetPersistentStore(nullptr);
            if (m_CreatedReadManager)
                CleanupAsyncReadManager();
            FileSystemTestFixture::TearDown();
        }

        // One type entry per class, with the tree of the class's own layout.
        static int32_t TypeIndexFor(SerializedFileModel& model, Object& prototype)
        {
            // Looks for an entry of the same class before making one, so objects share it: in the
            // default assets file the PreloadData gets index 0 and the three objects after it all
            // get index 1.
            const int32_t id = prototype.GetType()->persistentTypeID;
            for (size_t i = 0; i < model.types.size(); ++i)
            {
                if (model.types[i].persistentTypeID == id)
                    return int32_t(i);
            }
            SerializedFileTypeEntry type;
            type.persistentTypeID = id;
            TypeTree tree(kMemTypeTree);
            // Uses the same flags as the StreamWriteTransfer in AddObjectOfClass; a tree made with
            // others could describe a different layout from the stored bytes.
            GenerateTypeTree(prototype, tree, kReadWriteFromSerializedFile);
            type.typeTree.emplace(std::move(tree));
            model.types.push_back(std::move(type));
            return int32_t(model.types.size() - 1);
        }

        // A freshly produced object of the class, stored as the local id.
        static void AddObjectOfClass(SerializedFileModel& model, int64_t localID, const TypeRecord* type)
        {
            // The prototype lives only long enough to be serialized. ASSERT_NE needs a function
            // returning void and leaves only this helper, not the test that called it.
            Object* prototype = ProduceObject(&kTypeRecordObject, type, 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, prototype) << type->className;
            // Build settings older than the oldest supported ones end the player.
            if (type == &kTypeRecordBuildSettings)
                static_cast<BuildSettings*>(prototype)->m_Version.Assign(kWriterDefaultEngineVersion);
            SerializedFileObjectEntry object;
            object.localIdentifier = localID;
            object.typeIndex = TypeIndexFor(model, *prototype);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            {
                // CompleteWriting has to run before the bytes are used, and the block ends the
                // writer and its cache before they are copied into the entry.
                MemoryCacheWriter cache(&bytes);
                StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
                transfer.GetCachedWriter().Init(cache);
                prototype->VirtualTransfer(transfer);
                transfer.GetCachedWriter().CompleteWriting();
            }
            object.data.assign(bytes.begin(), bytes.end());
            model.objects.push_back(std::move(object));
            DeleteObject(prototype);
        }

        // Local id n + 1 holds the manager of slot n, for every global slot unless replaced.
        void WriteManagers(const std::vector<std::pair<int, const TypeRecord*>>& replaced = {}, const std::vector<int>& missing = {})
        {
            SerializedFileModel model;
            for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
            {
                // Leaves a gap and does not shift the later ids: without slot 18 there is no local
                // id 19, while slot 11 is still id 12.
                if (std::find(missing.begin(), missing.end(), slot) != missing.end())
                    continue;
                const TypeRecord* type = GetManagerSlotType(slot);
                for (const auto& replacement : replaced)
                {
                    // Changes the class but not the id: an input manager given for slot 10 is
                    // stored as local id 11, where the load looks for the build settings.
                    if (replacement.first == slot)
                        type = replacement.second;
                }
                AddObjectOfClass(model, slot + 1, type);
            }
            Write(kManagersFile, model);
        }

        // Local id 1: the PreloadData listing 2 and 3; 2, 3 and 4 are assets (4 listed nowhere).
        void WriteAssets(const TypeRecord* firstObjectType = &kTypeRecordPreloadData)
        {
            SerializedFileModel model;
            if (firstObjectType == &kTypeRecordPreloadData)
            {
                Object* prototype = ProduceObject(&kTypeRecordObject, &kTypeRecordPreloadData, 0, kMemBaseObject, kCreateObjectDefault);
                ASSERT_NE(nullptr, prototype);
                StoredPreloadData stored;
                // Object 4 is not listed, so finding it live after a load shows that the rest of
                // the file was read too. File id 0 refers to the file the reference is stored in.
                stored.assets.push_back(StoredReference{0, 2});
                stored.assets.push_back(StoredReference{0, 3});
                SerializedFileObjectEntry object;
                object.localIdentifier = 1;
                object.typeIndex = TypeIndexFor(model, *prototype);
                object.data = TransferToBytes(stored, false, 0);
                model.objects.push_back(std::move(object));
                DeleteObject(prototype);
            }
            else
            {
                AddObjectOfClass(model, 1, firstObjectType);
            }
            for (int64_t localID : {2, 3, 4})
                AddObjectOfClass(model, localID, &g_LoadedTestType);
            Write(kAssetsFile, model);
        }

        void Write(const char* name, const SerializedFileModel& model)
        {
            SerializedFileWriter writer(model);
            ASSERT_TRUE(writer.WriteToPath(Full(std::string("Data/") + name))) << writer.GetError();
        }

        Object* Live(const char* path, int64_t localID)
        {
            // Only looks the object up and does not load it, so null means that it is not live.
            // The id comes from the fixture's store, which fits tests that load through that store
            // and not through one of their own.
            const int32_t id = store.InstanceIDForPathAndLocalID(EngineString(path), localID);
            InstanceIDMap::Slot* slot = GetInstanceIDMap()->Find(id);
            return slot != nullptr ? slot->value : nullptr;
        }

        static std::vector<std::string> Texts(const LogTestCapture& capture)
        {
            std::vector<std::string> texts;
            for (const CapturedListenerCall& call : capture.listened)
                texts.push_back(call.text);
            return texts;
        }

        PlayerPersistentStore store;
        ManagerContext m_SavedTable;
        std::vector<std::pair<TypeRecord*, int32_t>> m_Patched;
        std::vector<int32_t> m_LiveAtStart;
        bool m_CreatedReadManager = false;
    };

    // In the order the load takes them: a failure at slot 10 finds only 0 and 1 already filled,
    // and slot 6 comes later. The array itself is used just for membership, but the filled lists
    // of the failure test depend on this order.
    const int kCriticalSlots[] = {0, 1, 10, 6, 11, 18};
}

TEST_F(GlobalGameManagersTest, CriticalManagersFillTheirSixSlotsWithTheStoredManagers)
{
    WriteManagers();
    EXPECT_STREQ("", LoadCriticalGlobalManagers(EngineString(kManagersFile)).c_str());
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const bool critical = std::find(std::begin(kCriticalSlots), std::end(kCriticalSlots), slot) != std::end(kCriticalSlots);
        GameManager* manager = GetManagerByIndexOrNull(slot);
        EXPECT_EQ(critical, manager != nullptr) << slot;
        if (manager == nullptr)
            continue;
        EXPECT_EQ(GetManagerSlotType(slot), manager->GetType()) << slot;
        EXPECT_EQ(manager, Live(kManagersFile, slot + 1)) << slot;
        EXPECT_TRUE(manager->IsPersistent());
    }
    EXPECT_EQ(GetManagerByIndex(kManagerBuildSettings), GetManagerAs<BuildSettings>(kManagerBuildSettings));
    EXPECT_EQ(GetManagerByIndex(kManagerPlayerSettings), GetManagerAs<PlayerSettings>(kManagerPlayerSettings));
}

TEST_F(GlobalGameManagersTest, CriticalLoadStopsAtTheFirstSlotOfTheWrongClassOrWithoutObject)
{
    struct Case
    {
        std::vector<std::pair<int, const TypeRecord*>> replaced;
        std::vector<int> missing;
        const char* className;
        int slot;
        std::vector<int> filled;
    };
    const Case kCases[] = {
        // An input manager where the build settings belong: found and kept, but refused.
        {{{10, &kTypeRecordInputManager}}, {}, "BuildSettings", 10, {0, 1, 10}},
        // Something that is not a manager never enters the table.
        {{{10, &g_LoadedTestType}}, {}, "BuildSettings", 10, {0, 1}},
        {{}, {18}, "RuntimeInitializeOnLoadManager", 18, {0, 1, 10, 6, 11}},
        {{}, {0}, "PlayerSettings", 0, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.className);
        // A fresh store per case, so that every case reads its own file.
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerByIndex(slot, nullptr);
        WriteManagers(c.replaced, c.missing);
        // Lives for one pass of the loop only, so its objects are deleted and the fixture's store
        // is installed again before the pass ends.
        PlayerPersistentStore caseStore;
        SetPersistentStore(&caseStore);
        EXPECT_EQ(CriticalFailure(c.className, c.slot), LoadCriticalGlobalManagers(EngineString(kManagersFile)).c_str());
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        {
            // Refusing a slot stops the load but takes nothing back, so slots filled earlier stay
            // filled and later ones stay empty.
            const bool filled = std::find(c.filled.begin(), c.filled.end(), slot) != c.filled.end();
            EXPECT_EQ(filled, GetManagerByIndexOrNull(slot) != nullptr) << slot;
        }
        // The typed lookups answer null for a slot holding another class.
        const bool buildSettingsLoaded = c.slot > kManagerBuildSettings;
        // The rows fail at 10, 10, 18 and 0, so only the third expects build settings. The
        // comparison is by slot number, not by load order: a row failing at slot 6, which is
        // loaded after slot 10, would need another condition.
        EXPECT_EQ(buildSettingsLoaded, GetManagerAs<BuildSettings>(kManagerBuildSettings) != nullptr);
        EXPECT_EQ(buildSettingsLoaded, GetManagerOfSlotClass(kManagerBuildSettings) != nullptr);
        EXPECT_EQ(buildSettingsLoaded, GetBuildSettingsIfPresent() != nullptr);
        // Whatever was loaded goes before the next case's store.
        std::vector<Object*> loaded;
        for (auto it = GetInstanceIDMap()->begin(); it != GetInstanceIDMap()->end(); ++it)
        {
            if (it->value != nullptr && it->value->IsPersistent())
                loaded.push_back(it->value);
        }
        for (Object* object : loaded)
            DeleteObject(object);
        SetPersistentStore(&store);
    }
}

TEST_F(GlobalGameManagersTest, AllManagersAndTheAssetsOfThePreloadDataLoadTogether)
{
    WriteManagers();
    WriteAssets();
    ASSERT_STREQ("", LoadCriticalGlobalManagers(EngineString(kManagersFile)).c_str());
    // Kept to show that the full load, whose mask covers the critical slots again, leaves the same
    // object in place.
    GameManager* playerSettings = GetManagerByIndex(kManagerPlayerSettings);
    EXPECT_STREQ("", LoadGlobalManagers(EngineString(kManagersFile), EngineString(kAssetsFile), 0xFFFFFFFFu).c_str());
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        ASSERT_NE(nullptr, GetManagerOfSlotClass(slot)) << slot;
        EXPECT_EQ(GetManagerByIndex(slot), Live(kManagersFile, slot + 1)) << slot;
    }
    // The critical managers are found again, not read twice.
    EXPECT_EQ(playerSettings, GetManagerByIndex(kManagerPlayerSettings));
    // A manager class without code of its own stands in (the audio manager has its code now).
    EXPECT_EQ(1, static_cast<StandInGlobal*>(GetManagerByIndex(kManagerMasterServerInterface))->loadedCount);
    // Ids 2 and 3 are listed by the PreloadData; 4 is reached only through the pass over the rest
    // of the file.
    for (int64_t localID : {1, 2, 3, 4})
    {
        Object* asset = Live(kAssetsFile, localID);
        ASSERT_NE(nullptr, asset) << localID;
        EXPECT_TRUE(asset->IsPersistent());
    }
    EXPECT_EQ(1, static_cast<LoadedTestObject*>(Live(kAssetsFile, 4))->loadedCount);
    EXPECT_TRUE(store.IsPendingEmpty());
}

TEST_F(GlobalGameManagersTest, SlotMaskChoosesTheSlotsThatAreLoaded)
{
    WriteManagers();
    WriteAssets();
    // Bit n stands for slot n. No critical load runs first, so the critical slots, which this mask
    // leaves out, must be empty as well.
    const uint32_t mask = (1u << kManagerTagManager) | (1u << kManagerTimeManager);
    EXPECT_STREQ("", LoadGlobalManagers(EngineString(kManagersFile), EngineString(kAssetsFile), mask).c_str());
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        EXPECT_EQ((mask & (1u << slot)) != 0, GetManagerByIndexOrNull(slot) != nullptr) << slot;
    EXPECT_NE(nullptr, GetManagerAs<TimeManager>(kManagerTimeManager));
}

TEST_F(GlobalGameManagersTest, AssetsFileWithoutPreloadDataFirstIsRefused)
{
    WriteManagers();
    struct Case
    {
        const char* name;
        bool write;
    };
    // The order matters: the first row writes the assets file and the second removes it again.
    const Case kCases[] = {{"texture first", true}, {"no assets file", false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        PlayerPersistentStore caseStore;
        SetPersistentStore(&caseStore);
        if (c.write)
            WriteAssets(&g_LoadedTestType);
        else
            unlink(Full(std::string("Data/") + kAssetsFile).c_str());
        // An object of another class at local id 1 and a file that does not exist end in the same
        // message.
        EXPECT_STREQ("PreloadData is missing. It should always be there.",
            LoadGlobalManagers(EngineString(kManagersFile), EngineString(kAssetsFile), 0xFFFFFFFFu).c_str());
        // The managers loaded before the refusal stay.
        EXPECT_NE(nullptr, GetManagerOfSlotClass(kManagerTimeManager));
        std::vector<Object*> loaded;
        for (auto it = GetInstanceIDMap()->begin(); it != GetInstanceIDMap()->end(); ++it)
        {
            if (it->value != nullptr && it->value->IsPersistent())
                loaded.push_back(it->value);
        }
        for (Object* object : loaded)
            DeleteObject(object);
        SetPersistentStore(&store);
    }
}

TEST_F(GlobalGameManagersTest, AssetsFileThatCannotBeOpenedAfterItsPreloadDataIsReported)
{
    // The PreloadData is live already (loaded earlier), the file itself is gone.
    WriteManagers();
    // Asks the store for the id that local id 1 of the assets file would have. Producing a
    // PreloadData under that id makes the lookup find a live object, so the load gets past the
    // check for a missing PreloadData and fails only when it needs the file, which this test never
    // writes.
    const int32_t id = store.InstanceIDForPathAndLocalID(EngineString(kAssetsFile), 1);
    ASSERT_NE(nullptr, ProduceObject(&kTypeRecordObject, &kTypeRecordPreloadData, id, kMemBaseObject, kCreateObjectDefault));
    EXPECT_STREQ("PlayerInitEngineGraphics: Loading game manager assets failed",
        LoadGlobalManagers(EngineString(kManagersFile), EngineString(kAssetsFile), 0xFFFFFFFFu).c_str());
}

TEST_F(GlobalGameManagersTest, PlayerFormsFillTheErrorText)
{
    WriteManagers({}, {11});
    // The old text shows that the error is replaced and not added to.
    EngineString error("stale");
    LoadGlobalGameManagersForPlayer(error, kManagersFile);
    EXPECT_EQ(CriticalFailure("QualitySettings", 11), error.c_str());
    // No assets file exists, so this load fails as well. Its message is about the PreloadData and
    // not about slot 11: the full load does not stop at a manager it cannot find.
    LoadGlobalGameManagerAssetsForPlayer(error, kManagersFile, kAssetsFile);
    EXPECT_STREQ("PreloadData is missing. It should always be there.", error.c_str());
}

TEST_F(GlobalGameManagersTest, SecondManagerOfAClassReplacesTheFirstAndIsReported)
{
    Object* first = ProduceObject(&kTypeRecordObject, &kTypeRecordTimeManager, 0, kMemBaseObject, kCreateObjectDefault);
    Object* second = ProduceObject(&kTypeRecordObject, &kTypeRecordTimeManager, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    LogTestCapture capture;
    RegisterGlobalGameManager(static_cast<GameManager*>(first));
    EXPECT_EQ(first, GetManagerByIndex(kManagerTimeManager));
    RegisterGlobalGameManager(static_cast<GameManager*>(first));
    EXPECT_TRUE(capture.listened.empty());
    // A different object of the class takes the slot over. Exactly one message is expected,
    // although the capture has been running since before the first registration.
    RegisterGlobalGameManager(static_cast<GameManager*>(second));
    EXPECT_EQ(second, GetManagerByIndex(kManagerTimeManager));
    EXPECT_EQ(std::vector<std::string>{"GlobalGameManager of type 'TimeManager' already exists.\n"}, Texts(capture));
    EXPECT_EQ(0, capture.listened[0].instanceID);

    // A per-scene manager has no global slot.
    Object* level = ProduceObject(&kTypeRecordObject, &kTypeRecordRenderSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, level);
    // The search covers the global slots only, so nothing is stored. The loop goes through the
    // per-scene slots as well, where this class does belong.
    RegisterGlobalGameManager(static_cast<GameManager*>(level));
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_NE(level, GetManagerByIndexOrNull(slot)) << slot;
}

TEST_F(GlobalGameManagersTest, MissingManagersAreCreatedResetWokenAndNamed)
{
    WriteManagers();
    ASSERT_STREQ("", LoadCriticalGlobalManagers(EngineString(kManagersFile)).c_str());
    // A loaded manager must survive, since only empty slots get a new one.
    GameManager* loaded = GetManagerByIndex(kManagerPlayerSettings);
    CreateMissingGlobalManagers();
    EXPECT_EQ(loaded, GetManagerByIndex(kManagerPlayerSettings));
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        ASSERT_NE(nullptr, GetManagerOfSlotClass(slot)) << slot;
    // The cast holds only while this class has no factory of its own in the build and is made by
    // the patched one.
    StandInGlobal* standIn = static_cast<StandInGlobal*>(GetManagerByIndex(kManagerMasterServerInterface));
    EXPECT_STREQ("MasterServerInterface", standIn->m_Name.c_str());
    EXPECT_EQ(1, standIn->loadedCount);
    EXPECT_EQ(kDefaultAwake, standIn->lastAwakeMode);
    EXPECT_FALSE(standIn->IsPersistent());
}

TEST_F(GlobalGameManagersTest, ValidationNamesMissingAndDuplicatedClassesInSlotOrder)
{
    // Leaves one live object per global class, the state that validation accepts without a
    // message.
    CreateMissingGlobalManagers();
    LogTestCapture capture;
    ValidateGlobalManagers();
    EXPECT_TRUE(capture.listened.empty());

    // Never put into the table: validation counts the live objects of a class, so an extra one is
    // found although its slot looks right.
    Object* secondQuality = ProduceObject(&kTypeRecordObject, &kTypeRecordQualitySettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, secondQuality);
    DeleteObject(GetManagerByIndex(kManagerAudioManager));
    EXPECT_EQ(nullptr, GetManagerByIndexOrNull(kManagerAudioManager));
    ValidateGlobalManagers();
    // Both findings come in one message, in slot order: the audio manager is named first although
    // the duplicate was made before it was deleted.
    EXPECT_EQ(std::vector<std::string>{"No managers are loaded of type: AudioManager\nMultiple managers are loaded of type: QualitySettings\n\n"},
        Texts(capture));
    EXPECT_EQ(0, capture.listened[0].instanceID);
}

TEST_F(GlobalGameManagersTest, LevelManagerIdsAreListedInSlotOrderAndFiltered)
{
    // With the global slots filled, the exact comparisons below also prove that no global manager
    // is listed.
    CreateMissingGlobalManagers();
    Object* render = ProduceObject(&kTypeRecordObject, &kTypeRecordRenderSettings, 0, kMemBaseObject, kCreateObjectDefault);
    // The real lightmap settings are always collected: a stand-in of that slot's class that is not.
    Object* lightmap = Object::AssignInstanceID(KAVRI_NEW(StandInLevel, kMemBaseObject)(kMemBaseObject, &kTypeRecordLightmapSettings));
    Object* navMesh = ProduceObject(&kTypeRecordObject, &kTypeRecordNavMeshSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, render);
    ASSERT_NE(nullptr, lightmap);
    ASSERT_NE(nullptr, navMesh);
    static_cast<StandInLevel*>(lightmap)->collected = false;
    // Stored as nav mesh, render, lightmap but expected as render, lightmap, nav mesh, so the
    // order has to come from the slots.
    SetManagerByIndex(kManagerNavMeshSettings, static_cast<GameManager*>(navMesh));
    SetManagerByIndex(kManagerRenderSettings, static_cast<GameManager*>(render));
    SetManagerByIndex(kManagerLightmapSettings, static_cast<GameManager*>(lightmap));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    // A value already in the list has to stay in front, since ids are appended.
    ids.push_back(-1);
    CollectLevelManagerIDs(ids, false);
    EXPECT_EQ((std::vector<int32_t>{-1, render->GetInstanceID(), lightmap->GetInstanceID(), navMesh->GetInstanceID()}),
        std::vector<int32_t>(ids.begin(), ids.end()));
    ids.clear();
    CollectLevelManagerIDs(ids, true);
    EXPECT_EQ((std::vector<int32_t>{render->GetInstanceID(), navMesh->GetInstanceID()}), std::vector<int32_t>(ids.begin(), ids.end()));
}
