// Scene loads end to end over data files held in memory ("level%d" with game objects, transforms
// and recording components, "sharedassets%d.assets" with its preload list): progress, activation
// timing, wake order, "OnLevelWasLoaded", "DontDestroyOnLoad", additive loads and unloading.
#include "Runtime/Assets/LoadSceneOperation.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/SceneTeardown.h"
#include "Runtime/Assets/UnloadOperations.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Runs scene loads through the scene manager and preload queue, with an in-memory file source
    // supplying the objects, and checks what woke, what survived and what was reported. AddScene
    // turns a list of StoredGameObject into stored entries with computed local ids; when an entry
    // is read, ReadSceneObject turns the id back into a list position and fills the object.
    // Recorders and the message handler append lines to s_Log, which tests read by prefix through
    // Filter. The log and SceneRecorder::expectedScene outlive a single test, so SetUp resets both
    // before a load can write to them.
    std::vector<std::string> s_Log;
    // Filled in by EnsureSceneRecorderType. Its address identifies the class in the stored
    // entries, in GetType and in the message table, so registration has to come before a scene
    // holding recorders is built.
    TypeRecord g_SceneRecorderType;

    // A component of the loaded scenes that records its wake-up and the messages it receives.
    class SceneRecorder : public Component
    {
    public:
        explicit SceneRecorder(MemLabel label) : Component(label) {}
        const TypeRecord* GetType() const override { return &g_SceneRecorderType; }
        // Writes one line such as "awake 3 r active in-scene": the awake mode, the tag, the game
        // object's state at that moment, and a suffix when the active scene is the expected one.
        // The tag must already have been read and the component attached for the line to be right;
        // without a game object it says "inactive".
        void OnLoaded() override
        {
            GameObject* gameObject = GetGameObjectPtr();
            SceneManager* manager = GetSceneManager();
            Scene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
            s_Log.push_back("awake " + std::to_string(GetAwakeModeInProgress()) + " " + tag + (gameObject != nullptr && gameObject->IsActive() ? " active" : " inactive")
                + (active != nullptr && active == expectedScene ? " in-scene" : ""));
        }
        std::string tag;
        // Set by a test once the operation has created its scene and before the queue activates
        // it. While it is null the " in-scene" suffix cannot appear, because the comparison also
        // demands a non-null active scene.
        static inline Scene* expectedScene = nullptr;
    };

    Object* ProduceSceneRecorder(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(SceneRecorder, label)(label);
    }

    // The cast holds because SetUp registers this handler for the recorder type. The message's
    // data is read as an integer, matching the kTypeRecordInt given at registration, so build
    // index 1 sent to recorder "b" becomes "OnLevelWasLoaded b 1".
    void HandleLevelWasLoaded(Object* receiver, int, MessageData* data)
    {
        s_Log.push_back("OnLevelWasLoaded " + static_cast<SceneRecorder*>(receiver)->tag + " " + std::to_string(int(data->data)));
    }

    void EnsureSceneRecorderType()
    {
        // Each test's SetUp comes through here, but the type record is a global that lives as long
        // as the process, so the flag keeps later tests from registering the same class and id
        // again.
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        TypeRegistrationDesc desc = {};
        desc.init.base = &kTypeRecordComponent;
        desc.init.factory = ProduceSceneRecorder;
        desc.init.className = "SceneLoadRecorder";
        desc.init.persistentTypeID = 931001;
        desc.type = &g_SceneRecorderType;
        GetTypeRegistry()->Register(desc);
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // One game object of a test scene: its transform and recorders follow it in the file.
    struct StoredGameObject
    {
        std::string name;
        bool active;
        int parent; // index of the parent game object, -1 for a root
        std::vector<std::string> recorders;
    };

    // Each game object owns a block of ten ids: index 2 gives 21 for the game object, 22 for its
    // transform and 23 onward for its recorders. Slots 3 to 9 leave room for seven recorders; an
    // eighth would get id 30, which ReadSceneObject would take for index 3, slot 0.
    constexpr int64_t kLocalIDStride = 10;
    int64_t GameObjectLocalID(size_t index) { return int64_t(index) * kLocalIDStride + 1; }
    int64_t TransformLocalID(size_t index) { return int64_t(index) * kLocalIDStride + 2; }
    int64_t RecorderLocalID(size_t index, size_t recorder) { return int64_t(index) * kLocalIDStride + 3 + int64_t(recorder); }

    // The stored fields of a game object without its component list: layer, name, tag, active.
    std::vector<uint8_t> GameObjectBytes(const std::string& name, bool active)
    {
        std::vector<uint8_t> bytes;
        // Appends raw bytes in the machine's own order, with no alignment of its own; the padding
        // below is written by hand and must match what GameObject::Transfer reads.
        auto put = [&bytes](const void* data, size_t size) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), p, p + size);
        };
        const uint32_t layer = 0;
        put(&layer, 4);
        const int32_t length = int32_t(name.size());
        put(&length, 4);
        put(name.data(), name.size());
        // Pads the name to a four-byte boundary. "Root" ends at byte 12 (layer 4, length 4, text
        // 4) and needs nothing, while "First" ends at 13 and gets three zero bytes.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        const uint16_t tag = 0;
        put(&tag, 2);
        bytes.push_back(active ? 1 : 0);
        // Two tag bytes and the active byte make three, so this filler brings the record back to a
        // multiple of four: 16 bytes in all for "Root".
        bytes.push_back(0);
        return bytes;
    }

    // Returns null when the pair maps to instance id 0. Callers cast the result without checking
    // its type, so the local id must come from the helper that matches the cast.
    Object* ResolveLocal(int64_t localID)
    {
        const int32_t id = InstanceIDFromFileAndPathID(0, localID);
        return id != 0 ? FindOrLoadObject(id, true) : nullptr;
    }

    // Reads a scene's stored objects as their transfers would: fields, then links.
    void ReadSceneObject(const std::vector<StoredGameObject>& objects, int64_t localID, Object* object)
    {
        // Reverses the local id formulas: 12 gives index 1 and slot 2, the transform of the second
        // game object.
        const size_t index = size_t(localID / kLocalIDStride);
        const int64_t slot = localID % kLocalIDStride;
        // Ids beyond the list belong to objects a test put into the file by itself. They must be
        // left alone here, since the branches below cast by slot number without looking at the
        // object's real type.
        if (index >= objects.size())
            return;
        const StoredGameObject& entry = objects[index];
        if (slot == 1)
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            std::vector<uint8_t> stored = GameObjectBytes(entry.name, entry.active);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            // The reader is given a pointer to this array, so the array is declared before the
            // reader and the transfer and outlives both.
            data.assign(stored.data(), stored.data() + stored.size());
            MemoryCacheReader cache(&data);
            StreamReadTransfer transfer(kSerializeForCopyOption, gameObject.GetMemoryLabel());
            transfer.GetCachedReader().Init(cache, 0, uint32_t(data.size()));
            gameObject.Transfer(transfer);
            transfer.GetCachedReader().End();
            // The stored bytes carry no component list, so it is rebuilt here. The transform goes
            // in first and the recorders follow in list order, the order in which the wake-up test
            // expects p1 before p2.
            gameObject.AppendComponentWithoutNotification(static_cast<Component*>(ResolveLocal(TransformLocalID(index))));
            for (size_t r = 0; r < entry.recorders.size(); ++r)
                gameObject.AppendComponentWithoutNotification(static_cast<Component*>(ResolveLocal(RecorderLocalID(index, r))));
        }
        else if (slot == 2)
        {
            Transform& transform = *static_cast<Transform*>(object);
            // Both directions of the hierarchy are derived from the one parent index, so they
            // always agree. With "Child" naming parent 0, its transform (id 12) points to id 2,
            // and the transform with id 2 lists id 12 among its children.
            transform.SetParentInternal(entry.parent >= 0 ? static_cast<Transform*>(ResolveLocal(TransformLocalID(size_t(entry.parent)))) : nullptr);
            // Emptied before the loop appends, so that filling the same transform twice would not
            // list a child twice. Children end up in file order.
            transform.GetChildrenInternal().clear();
            for (size_t i = 0; i < objects.size(); ++i)
            {
                if (objects[i].parent == int(index))
                    transform.GetChildrenInternal().push_back(static_cast<Transform*>(ResolveLocal(TransformLocalID(i))));
            }
        }
        else
        {
            // Recorder slots start at 3, so local id 14 (index 1, slot 4) takes the second tag of
            // the second game object.
            static_cast<SceneRecorder*>(object)->tag = entry.recorders[size_t(slot - 3)];
        }
    }

    // Copies the matching lines in the order they were logged. A line shorter than the prefix does
    // not match, and an empty result means nothing of that kind happened since the log was last
    // cleared.
    std::vector<std::string> Filter(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : s_Log)
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        }
        return out;
    }

    // Waits for the loading thread alone and never updates the queue, so a caller can then step
    // integration and activation by hand. The thread must have been started first. The deadline
    // uses real time, not the frozen preload clock, so a stuck load fails after 20 seconds instead
    // of hanging the run.
    bool WaitForThread(PreloadOperation* operation)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (operation->GetPreloadState() != kPreloadOperationPerformed && operation->GetPreloadState() != kPreloadOperationDone)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::vector<std::string> s_Timings;
    // Produces lines such as "1 Level1 ok". The total must be at least the loading thread's share;
    // equal times count as ok, so a load too quick to measure still passes.
    void RecordTiming(const SceneLoadTiming& timing, const EngineString& name)
    {
        s_Timings.push_back(std::to_string(timing.buildIndex) + " " + name.c_str() + (timing.totalMilliseconds >= timing.threadMilliseconds ? " ok" : " bad"));
    }
}

class LoadSceneOperationTest : public PersistentStoreTest
{
protected:
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        EnsureTransformClasses();
        if (GetGameObjectLists() == nullptr)
            GameObject::InitializeClass();
        // Has to precede the handler registration below, which refers to the recorder's type
        // record.
        EnsureSceneRecorderType();
        MessageHandlers* table = GetMessageHandlers();
        table->Initialize(&kTypeRecordObject, GetTypeRegistry());
        // Handlers registered by the engine are dropped for the test, leaving the recorder's as
        // the one entry when the table is built. TearDown puts the engine's back.
        table->ClearMessageHandlers();
        table->RegisterMessageHandler(&g_SceneRecorderType, kLevelWasLoaded, HandleLevelWasLoaded, &kTypeRecordInt);
        table->BuildMessageHandlerTable();
        s_Log.clear();
        SceneRecorder::expectedScene = nullptr;
        // A clock that stands still: a frame's budget never runs out, so one step integrates all.
        SetPreloadClockFunctionForTests([]() -> int64_t { return 0; });

        // The manager table is shared by the whole process, so the entry found here is remembered
        // and put back by TearDown.
        m_PreviousBuildSettings = GetManagerByIndexOrNull(kManagerBuildSettings);
        m_BuildSettings = KAVRI_NEW(BuildSettings, kMemBaseObject)(kMemBaseObject);
        // The position in this list is the build index: Level0 is 0 and Level1 is 1. AddScene
        // names its files by the same numbers, and the expected "OnLevelWasLoaded" arguments
        // depend on them.
        m_BuildSettings->scenes.push_back(EngineString("Assets/Level0.kavri"));
        m_BuildSettings->scenes.push_back(EngineString("Assets/Level1.kavri"));
        m_BuildSettings->OnLoaded();
        SetManagerByIndex(kManagerBuildSettings, m_BuildSettings);
        manager = GetSceneManager();
        ASSERT_NE(nullptr, manager);
        // Several tests compare exact scene counts, so a scene left over from an earlier test is
        // caught here rather than in a confusing later check.
        ASSERT_EQ(0u, manager->GetSceneCount());
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave a load in progress. It has to finish
        // before the objects, the build settings and the stored lists its read callbacks use go
        // away.
        GetPreloadQueue().WaitForAll();
        SetPreloadClockFunctionForTests(nullptr);
        // Everything the scenes made goes, so that later tests meet an empty world.
        for (Transform* root = manager->GetDontDestroyOnLoadScene().GetFirstRoot(); root != nullptr; root = manager->GetDontDestroyOnLoadScene().GetFirstRoot())
            RemoveRootFromScene(*root);
        {
            LogTestCapture capture;
            DestroyWorldObjects();
        }
        // The table gets its former entry back before the test's settings are deleted, so it never
        // points to a freed object.
        SetManagerByIndex(kManagerBuildSettings, m_PreviousBuildSettings);
        KAVRI_DELETE(m_BuildSettings, kMemBaseObject);
        // The recorder's handler goes first and the engine's own handlers are then installed
        // again, undoing the clearing done in SetUp.
        GetMessageHandlers()->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        s_Log.clear();
        PersistentStoreTest::TearDown();
    }

    // "level<index>" with the game objects, and "sharedassets<index>.assets" with a preload list
    // naming local id 2 and one more asset (local id 3) that only the whole-file load reads.
    void AddScene(int index, const std::vector<StoredGameObject>& objects)
    {
        // Kept in the fixture because the read callback holds a pointer to this element and runs
        // later, during the load. The index must be 0 or 1, and a second call for the same index
        // replaces what an earlier callback would read.
        m_SceneObjects[index] = objects;
        TestDataFile& scene = source.Add("/data/level" + std::to_string(index));
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // The order of these entries is the file order: game object, transform, recorders,
            // then the next game object. The wake-up test and the insertion at offset 3 in the
            // split test both rely on it.
            scene.objects.push_back(TestStoredObject{GameObjectLocalID(i), &kTypeRecordGameObject, 0, {}});
            scene.objects.push_back(TestStoredObject{TransformLocalID(i), &kTypeRecordTransform, 0, {}});
            for (size_t r = 0; r < objects[i].recorders.size(); ++r)
                scene.objects.push_back(TestStoredObject{RecorderLocalID(i, r), &g_SceneRecorderType, 0, {}});
        }
        const std::vector<StoredGameObject>* stored = &m_SceneObjects[index];
        scene.onRead = [stored](int64_t localID, Object* object) { ReadSceneObject(*stored, localID, object); };

        TestDataFile& shared = source.Add("/data/sharedassets" + std::to_string(index) + ".assets");
        shared.objects.push_back(TestStoredObject{1, PreloadData::GetTypeRecord(), 0, {}});
        // The values tell the assets apart after loading: for scene 0 the preloaded asset holds
        // 100 and the one left to the whole-file load holds 200.
        shared.objects.push_back(TestStoredObject{2, &g_LoadedTestType, 100 + index, {}});
        shared.objects.push_back(TestStoredObject{3, &g_LoadedTestType, 200 + index, {}});
        // Only the preload holder needs filling in; the two assets are complete without a
        // callback. It captures nothing, so unlike the scene's callback it does not depend on the
        // fixture.
        shared.onRead = [](int64_t localID, Object* object) {
            if (localID == 1)
                static_cast<PreloadData*>(object)->GetAssets().push_back(PPtr<Object>(InstanceIDFromFileAndPathID(0, 2)));
        };
    }

    // Searches all game objects in memory, whichever scene they belong to, and returns the first
    // with that name. Tests therefore give their objects distinct names. Null means that none
    // exists, which is also how a destroyed object shows up.
    GameObject* FindGameObject(const char* name)
    {
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        CollectObjectsOfType(&kTypeRecordGameObject, gameObjects);
        for (Object* object : gameObjects)
        {
            if (std::string(object->GetName()) == name)
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }

    // Finishes the load before returning, so the caller sees the activated result and must release
    // the operation; null means that no load was started. Tests that need expectedScene cannot use
    // this helper, because they must set it between creating the operation and waiting.
    LoadSceneOperation* LoadAndWait(const char* name, int mode)
    {
        LogTestCapture capture;
        LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString(name), -1, mode, false);
        if (operation != nullptr)
            GetPreloadQueue().WaitForAll();
        return operation;
    }

    SceneManager* manager = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    GameManager* m_PreviousBuildSettings = nullptr;
    // The read callbacks point into these two elements, so they must stay in place until the last
    // load has ended.
    std::vector<StoredGameObject> m_SceneObjects[2];
};

TEST_F(LoadSceneOperationTest, ActivationComesOneStepAfterIntegrationWithProgressNineTenthsUntilThen)
{
    AddScene(0, {{"Root", true, -1, {"r"}}});
    LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString("Level0"), -1, SceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, operation);
    Scene* scene = operation->GetScene();
    // The scene already exists while it is still loading, so it can be named as the expected one
    // before its recorders wake.
    SceneRecorder::expectedScene = scene;
    EXPECT_EQ(Scene::kLoading, scene->GetLoadingState());
    EXPECT_EQ(1u, manager->GetLoadingSceneCount());
    // The loading thread may already be running and reading.
    EXPECT_LE(operation->GetProgress(), 0.9f);
    EXPECT_STREQ("level0", operation->GetScenePath().c_str());
    EXPECT_STREQ("sharedassets0.assets", scene->GetSharedAssetsFile().c_str());

    LogTestCapture capture;
    GetPreloadQueue().StartThreadIfNeeded();
    ASSERT_TRUE(WaitForThread(operation));
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());

    // With the clock standing still, this one update integrates all objects. Activation is held
    // back for a further step, so nothing has woken and progress stays at 0.9.
    GetPreloadQueue().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_EQ(Scene::kLoading, scene->GetLoadingState());
    EXPECT_TRUE(Filter("awake").empty());

    // The second update activates the scene: recorders wake, progress jumps to 1 and the scene
    // leaves the loading count.
    GetPreloadQueue().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(Scene::kLoaded, scene->GetLoadingState());
    // An additive load becomes the active scene here because no other scene was loaded. When one
    // already is, that one stays active, as the additive test below checks.
    EXPECT_EQ(scene, manager->GetActiveScene());
    EXPECT_EQ(0u, manager->GetLoadingSceneCount());
    EXPECT_EQ(std::vector<std::string>{"awake 3 r active in-scene"}, Filter("awake"));
    GameObject* root = FindGameObject("Root");
    ASSERT_NE(nullptr, root);
    // Objects read from a scene file are not persistent, unlike the shared asset checked in the
    // preload list test.
    EXPECT_FALSE(root->IsPersistent());
    EXPECT_EQ(scene, root->GetTransform()->GetScene());
    operation->Release();
}

namespace
{
    TypeRecord g_SceneFileManagerType;
    TypeRecord g_SceneFileStandaloneType;

    // A manager class and a class loaded as an asset of its own, for a scene file that holds one
    // of each between its game objects.
    void EnsureSceneSplitTypes()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        // The two classes differ in their base, one a global manager and the other a material, and
        // the test expects the load to treat them differently on that account.
        const TestTypeRow rows[] = {
            {&g_SceneFileManagerType, &kTypeRecordGlobalGameManager, "SceneLoadFileManager", 931002, ProduceTypedTestObject<&g_SceneFileManagerType>, false},
            {&g_SceneFileStandaloneType, &kTypeRecordMaterial, "SceneLoadStandaloneAsset", 931003, ProduceTypedTestObject<&g_SceneFileStandaloneType>, false},
        };
        RegisterTestTypes(rows, sizeof(rows) / sizeof(rows[0]));
    }
}

TEST_F(LoadSceneOperationTest, ManagersInTheSceneFileAreLeftUnreadAndStandaloneAssetsAreReadOutsideTheScene)
{
    EnsureSceneSplitTypes();
    AddScene(0, {{"First", true, -1, {"a"}}, {"Second", true, -1, {"b", "c"}}});
    // Placed between the two game objects, so that the scene's own objects after them are found
    // at the right places of the split lists. Their local ids name no scene entry when read.
    constexpr int64_t kManagerLocalID = 91;
    // Dividing 91 and 92 by the stride gives index 9, past the two stored game objects. Without
    // that, their last digits 1 and 2 would make ReadSceneObject treat them as a game object and a
    // transform.
    constexpr int64_t kStandaloneLocalID = 92;
    TestDataFile& scene = source.Add("/data/level0");
    const TestStoredObject between[] = {{kManagerLocalID, &g_SceneFileManagerType, 0, {}}, {kStandaloneLocalID, &g_SceneFileStandaloneType, 0, {}}};
    // Offset 3 is the place right after First's game object, transform and single recorder, so
    // Second's four objects come after the two foreign entries.
    scene.objects.insert(scene.objects.begin() + 3, std::begin(between), std::end(between));

    // The objects the scene wakes as its own: the awake queue's when it is activated.
    static std::vector<int32_t> s_Activated;
    s_Activated.clear();
    // Captures nothing, so the unary plus can turn it into a plain function pointer, the same one
    // for registering and unregistering. The ids are copied out during the call, while the queue
    // still belongs to the activation in progress.
    const auto recordActivated = [](int32_t, void* queue, int32_t) {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        static_cast<AwakeFromLoadQueue*>(queue)->CollectInstanceIDs(ids);
        s_Activated.assign(ids.begin(), ids.end());
    };
    GetEngineEventCallbacks().sceneActivated.Register(+recordActivated);
    LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString("Level0"), -1, SceneManager::kLoadAdditive, false);
    // A null operation is tolerated until the callback has been removed; an assertion here would
    // return early and leave it registered for later tests.
    Scene* loaded = operation != nullptr ? operation->GetScene() : nullptr;
    SceneRecorder::expectedScene = loaded;
    {
        LogTestCapture capture;
        GetPreloadQueue().WaitForAll();
    }
    GetEngineEventCallbacks().sceneActivated.Unregister(+recordActivated);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(operation->IsDone());
    // The manager is never read from the scene file. The standalone asset is read exactly once,
    // yet must be missing from the activated ids compared below.
    EXPECT_EQ(0, scene.readsOf[kManagerLocalID]);
    EXPECT_EQ(1, scene.readsOf[kStandaloneLocalID]);
    // The scene's own: both game objects and their components, neither of the two between them.
    std::vector<int32_t> expectedOwn;
    for (const char* name : {"First", "Second"})
    {
        GameObject* gameObject = FindGameObject(name);
        ASSERT_NE(nullptr, gameObject) << name;
        expectedOwn.push_back(gameObject->GetInstanceID());
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            expectedOwn.push_back(gameObject->GetComponentAtIndex(i)->GetInstanceID());
    }
    // First contributes three ids (itself, transform, a) and Second four (itself, transform, b,
    // c).
    EXPECT_EQ(7u, expectedOwn.size());
    // Both lists are sorted because this test is about which objects belong to the scene; the
    // order of waking has its own test.
    std::sort(expectedOwn.begin(), expectedOwn.end());
    std::sort(s_Activated.begin(), s_Activated.end());
    EXPECT_EQ(expectedOwn, s_Activated);
    // Every recorder was woken while the scene was the active one, and the game objects'
    // transforms are its roots.
    std::vector<std::string> awake = Filter("awake");
    std::sort(awake.begin(), awake.end());
    EXPECT_EQ((std::vector<std::string>{"awake 3 a active in-scene", "awake 3 b active in-scene", "awake 3 c active in-scene"}), awake);
    for (const char* name : {"First", "Second"})
    {
        GameObject* gameObject = FindGameObject(name);
        ASSERT_NE(nullptr, gameObject) << name;
        EXPECT_TRUE(gameObject->IsActive()) << name;
        EXPECT_EQ(loaded, gameObject->GetTransform()->GetScene()) << name;
    }
    operation->Release();
}

TEST_F(LoadSceneOperationTest, SharedAssetsAndPreloadListAreReadAndIntegratedBeforeActivation)
{
    AddScene(0, {{"Root", true, -1, {}}});
    LoadSceneOperation* operation = LoadAndWait("Level0", SceneManager::kLoadSingle);
    ASSERT_NE(nullptr, operation);
    TestDataFile& shared = source.files["/data/sharedassets0.assets"];
    // The preload list first (its holder, then what it names), then the rest of the file.
    ASSERT_GE(shared.readOrder.size(), 3u);
    EXPECT_EQ(1, shared.readOrder[0]);
    EXPECT_EQ(2, shared.readOrder[1]);
    const int32_t assetID = store.InstanceIDForPathAndLocalID(EngineString("sharedassets0.assets"), 3);
    LoadedTestObject* asset = Loaded(assetID);
    ASSERT_NE(nullptr, asset);
    // 200 is the value of local id 3, which the preload list does not name, so finding it loaded
    // shows that the rest of the shared file was read as well.
    EXPECT_EQ(200, asset->value);
    EXPECT_TRUE(asset->IsPersistent());
    EXPECT_EQ(3, asset->lastAwakeMode);
    operation->Release();
}

TEST_F(LoadSceneOperationTest, SceneObjectsWakeGroupByGroupInFileOrderAtActivation)
{
    AddScene(0, {{"Parent", true, -1, {"p1", "p2"}}, {"Child", true, 0, {"c"}}, {"Off", false, -1, {"o"}}});
    LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString("Level0"), -1, SceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, operation);
    SceneRecorder::expectedScene = operation->GetScene();
    {
        LogTestCapture capture;
        GetPreloadQueue().WaitForAll();
    }
    // The recorder on the switched-off game object is woken too, in its file position, and sees
    // itself as inactive.
    const std::vector<std::string> expected = {"awake 3 p1 active in-scene", "awake 3 p2 active in-scene", "awake 3 c active in-scene", "awake 3 o inactive in-scene"};
    EXPECT_EQ(expected, Filter("awake"));
    Scene* scene = operation->GetScene();
    // Parent and Off are the roots; Child hangs below Parent and is not counted.
    EXPECT_EQ(2, scene->GetRootCount());
    GameObject* child = FindGameObject("Child");
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(FindGameObject("Parent")->GetTransform(), child->GetTransform()->GetParent());
    operation->Release();
}

TEST_F(LoadSceneOperationTest, OnLevelWasLoadedGoesOutForSingleLoadsOnly)
{
    AddScene(0, {{"A", true, -1, {"a"}}});
    AddScene(1, {{"B", true, -1, {"b"}}});
    struct Case
    {
        const char* scene;
        int mode;
        std::vector<std::string> expected;
    };
    // The order matters. The additive load in the middle runs with Level1 still present, so
    // neither recorder may hear anything. The last single load removes both earlier scenes, so one
    // message arrives, from the new "a", and none from "b".
    const Case kCases[] = {
        {"Level1", SceneManager::kLoadSingle, {"OnLevelWasLoaded b 1"}},
        {"Level0", SceneManager::kLoadAdditive, {}},
        {"Level0", SceneManager::kLoadSingle, {"OnLevelWasLoaded a 0"}},
    };
    for (const Case& c : kCases)
    {
        s_Log.clear();
        LoadSceneOperation* operation = LoadAndWait(c.scene, c.mode);
        ASSERT_NE(nullptr, operation);
        EXPECT_EQ(c.expected, Filter("OnLevelWasLoaded")) << c.scene << " mode " << c.mode;
        operation->Release();
    }
}

TEST_F(LoadSceneOperationTest, FirstSceneOfThePlayerGetsNoLevelMessage)
{
    AddScene(0, {{"A", true, -1, {"a"}}});
    Scene* scene = nullptr;
    LoadSceneOperation* operation;
    {
        LogTestCapture capture;
        operation = manager->LoadSceneAsync(EngineString("Assets/Level0.kavri"), EngineString("level0"), EngineString("sharedassets0.assets"), GUID(), 0,
            SceneManager::kLoadFirstScene, false, &scene);
        GetPreloadQueue().WaitForAll();
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(Scene::kLoaded, scene->GetLoadingState());
    EXPECT_EQ(scene, manager->GetActiveScene());
    // The recorder did wake, so the empty message list below means that no message was sent, not
    // that nobody was there to receive it.
    EXPECT_EQ(1u, Filter("awake").size());
    EXPECT_TRUE(Filter("OnLevelWasLoaded").empty());
    operation->Release();
}

TEST_F(LoadSceneOperationTest, DisallowedActivationHoldsAtNineTenths)
{
    AddScene(0, {{"A", true, -1, {"a"}}});
    LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString("Level0"), -1, SceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, operation);
    // Must be set before the queue is updated, or the scene could activate in the ordinary way.
    operation->SetAllowSceneActivation(false);
    LogTestCapture capture;
    GetPreloadQueue().StartThreadIfNeeded();
    ASSERT_TRUE(WaitForThread(operation));
    // Two updates would normally finish a load, so five show that it is really being held. The
    // queue counts as loading all the while.
    for (int frame = 0; frame < 5; ++frame)
    {
        GetPreloadQueue().UpdatePreloading();
        EXPECT_FALSE(operation->IsDone());
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
        EXPECT_TRUE(GetPreloadQueue().IsLoading());
    }
    EXPECT_TRUE(Filter("awake").empty());
    operation->SetAllowSceneActivation(true);
    // One update is enough now: the step between integration and activation was already used up
    // while the operation was held.
    GetPreloadQueue().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(1u, Filter("awake").size());
    operation->Release();
}

TEST_F(LoadSceneOperationTest, SingleLoadKeepsDontDestroyOnLoadObjectsAndDestroysTheRest)
{
    AddScene(0, {{"Kept", true, -1, {"k"}}, {"KeptChild", true, 0, {}}, {"Flagged", true, -1, {}}, {"Gone", true, -1, {}}});
    AddScene(1, {{"Next", true, -1, {}}});
    LoadSceneOperation* first = LoadAndWait("Level0", SceneManager::kLoadSingle);
    ASSERT_NE(nullptr, first);
    Scene* firstScene = first->GetScene();
    first->Release();
    GameObject* kept = FindGameObject("Kept");
    GameObject* keptChild = FindGameObject("KeptChild");
    GameObject* flagged = FindGameObject("Flagged");
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, keptChild);
    ASSERT_NE(nullptr, flagged);
    // Survival is checked by instance id, because a pointer to a destroyed object could not be
    // looked at after the second load.
    const int32_t keptID = kept->GetInstanceID();
    const int32_t keptChildID = keptChild->GetInstanceID();
    const int32_t goneID = FindGameObject("Gone")->GetInstanceID();
    // Two ways of surviving are set up side by side: Kept moves to the DontDestroyOnLoad scene and
    // takes its child along, while Flagged stays in its scene and carries the hide flag.
    ASSERT_TRUE(manager->DontDestroyOnLoad(kept));
    flagged->SetHideFlags(kHideFlagKeepThroughSceneLoad);
    // Drops the lines of the first load, including its own level message, so the final check sees
    // the second load alone.
    s_Log.clear();

    LoadSceneOperation* second = LoadAndWait("Level1", SceneManager::kLoadSingle);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(kept, FindObjectByInstanceID(keptID));
    EXPECT_EQ(keptChild, FindObjectByInstanceID(keptChildID));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(goneID));
    // Kept survived through the scene it was moved to and never received the flag; Flagged still
    // has its flag after the load.
    EXPECT_EQ(0u, kept->GetHideFlags() & kHideFlagKeepThroughSceneLoad);
    EXPECT_EQ(kHideFlagKeepThroughSceneLoad, flagged->GetHideFlags() & kHideFlagKeepThroughSceneLoad);
    EXPECT_EQ(&manager->GetDontDestroyOnLoadScene(), kept->GetTransform()->GetScene());
    // The DontDestroyOnLoad scene is not part of this count, even though Kept lives in it.
    ASSERT_EQ(1u, manager->GetSceneCount());
    EXPECT_NE(firstScene, manager->GetSceneAt(0));
    EXPECT_EQ(second->GetScene(), manager->GetActiveScene());
    EXPECT_NE(nullptr, FindGameObject("Next"));
    // The kept object is still in the world and receives the message of the new level.
    EXPECT_EQ(std::vector<std::string>{"OnLevelWasLoaded k 1"}, Filter("OnLevelWasLoaded"));
    second->Release();
}

TEST_F(LoadSceneOperationTest, AdditiveLoadJoinsAndUnloadRemovesOnlyThatScene)
{
    AddScene(0, {{"Base", true, -1, {}}});
    AddScene(1, {{"Extra", true, -1, {}}, {"ExtraChild", true, 0, {}}});
    LoadSceneOperation* base = LoadAndWait("Level0", SceneManager::kLoadSingle);
    LoadSceneOperation* extra = LoadAndWait("Level1", SceneManager::kLoadAdditive);
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, extra);
    Scene* baseScene = base->GetScene();
    Scene* extraScene = extra->GetScene();
    EXPECT_EQ(2u, manager->GetSceneCount());
    EXPECT_EQ(2, manager->CountLoadedScenes());
    EXPECT_EQ(baseScene, manager->GetActiveScene());
    EXPECT_EQ(extraScene, FindGameObject("Extra")->GetTransform()->GetScene());
    // Ids and handle are taken while the scene still exists; after the unload they are the means
    // of asking whether anything is left of it.
    const int32_t extraID = FindGameObject("Extra")->GetInstanceID();
    const int32_t extraChildID = FindGameObject("ExtraChild")->GetInstanceID();
    const int32_t extraHandle = extraScene->GetHandle();
    base->Release();
    extra->Release();

    UnloadSceneOperation* unload = manager->UnloadSceneAsync(extraScene);
    ASSERT_NE(nullptr, unload);
    GetPreloadQueue().WaitForAll();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(nullptr, manager->FindSceneByHandle(extraHandle));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(extraID));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(extraChildID));
    EXPECT_NE(nullptr, FindGameObject("Base"));
    EXPECT_EQ(1u, manager->GetSceneCount());
    unload->Release();
}

TEST_F(LoadSceneOperationTest, ImmediateLoadReturnsTheLoadedSceneAndReportsItsTiming)
{
    AddScene(1, {{"B", true, -1, {"b"}}});
    s_Timings.clear();
    GetSceneLoadTimingCallbacks().Register(RecordTiming);
    Scene* scene;
    {
        LogTestCapture capture;
        // The immediate form returns the scene instead of an operation, so there is nothing to
        // release and the queue must be idle again on return.
        scene = manager->LoadSceneImmediate(EngineString("Assets/Level1.kavri"), EngineString("level1"), EngineString("sharedassets1.assets"), GUID(), 1,
            SceneManager::kLoadSingle);
    }
    GetSceneLoadTimingCallbacks().Unregister(RecordTiming);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(Scene::kLoaded, scene->GetLoadingState());
    EXPECT_STREQ("Level1", scene->GetName().c_str());
    // Comparing the whole list also shows that the load was reported once. The name is the scene
    // path without its folder and extension.
    EXPECT_EQ(std::vector<std::string>{"1 Level1 ok"}, s_Timings);
    EXPECT_EQ(1u, Filter("awake").size());
    EXPECT_FALSE(GetPreloadQueue().IsLoading());
}

TEST_F(LoadSceneOperationTest, MissingSceneFilesStillCompleteWithAnEmptyActiveScene)
{
    LogTestCapture capture;
    // Build index 1 is listed in the settings, but this test adds no files for it. The load must
    // still run to its end, or whoever waits for it would never see it finish.
    LoadSceneOperation* operation = manager->LoadSceneAsyncByNameOrIndex(EngineString(""), 1, SceneManager::kLoadSingle, false);
    ASSERT_NE(nullptr, operation);
    GetPreloadQueue().WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    Scene* scene = operation->GetScene();
    EXPECT_EQ(Scene::kLoaded, scene->GetLoadingState());
    EXPECT_EQ(scene, manager->GetActiveScene());
    EXPECT_EQ(0, scene->GetRootCount());
    operation->Release();
}

namespace
{
    std::vector<std::string> s_UnusedAssetUnloads;
    // Notes the flag it was called with and whether a scene was still loading at that moment, so
    // the test can check the timing of the call as well as the fact.
    void RecordUnusedAssetUnload(bool unloadFlag)
    {
        s_UnusedAssetUnloads.push_back(std::string(unloadFlag ? "unload(true)" : "unload(false)") + (GetSceneManager()->GetLoadingSceneCount() == 0 ? " after load" : " during load"));
    }
}

TEST_F(LoadSceneOperationTest, SingleLoadsAreFollowedByUnloadingUnusedAssets)
{
    AddScene(0, {{"A", true, -1, {}}});
    AddScene(1, {{"B", true, -1, {}}});
    s_UnusedAssetUnloads.clear();
    SetUnloadUnusedAssetsProvider(RecordUnusedAssetUnload);
    LoadSceneOperation* additive = LoadAndWait("Level0", SceneManager::kLoadAdditive);
    EXPECT_TRUE(s_UnusedAssetUnloads.empty());
    LoadSceneOperation* single = LoadAndWait("Level1", SceneManager::kLoadSingle);
    // Removed before the assertions that can end the test early, so the recorder does not stay
    // installed for later tests.
    SetUnloadUnusedAssetsProvider(nullptr);
    // One entry in all: the additive load added none, and the single load asked once, after its
    // scene had left the loading count.
    EXPECT_EQ(std::vector<std::string>{"unload(true) after load"}, s_UnusedAssetUnloads);
    ASSERT_NE(nullptr, additive);
    ASSERT_NE(nullptr, single);
    additive->Release();
    single->Release();
}
