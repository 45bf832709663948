// Tests of the scene manager: resolution against the build settings and asset bundles, lookups,
// the active scene rules, unloading, merging and "DontDestroyOnLoad".
#include "Runtime/Scene/SceneManager.h"

#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/UnloadOperations.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ReferenceCollector.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The engine callbacks registered below are plain functions without a context argument, so
    // they share this list. The texts keep the order in which the events were raised, which is
    // what the tests compare.
    std::vector<std::string> s_Events;

    // Registered for the sceneUnloading event, so the text "unloaded" marks the moment the event
    // is raised, not the moment the scene's record is freed.
    void RecordUnloaded(int32_t handle) { s_Events.push_back("unloaded " + std::to_string(handle)); }
    // A previous handle of 0 means that no scene was active: the first activation of a scene with
    // handle -4 gives "active 0 -4".
    void RecordActiveChanged(int32_t previous, int32_t next) { s_Events.push_back("active " + std::to_string(previous) + " " + std::to_string(next)); }
    void RecordMerged(int32_t source, int32_t destination) { s_Events.push_back("merged " + std::to_string(source) + " " + std::to_string(destination)); }

    // Records the scene events for the length of a test.
    class SceneEvents
    {
    public:
        // Starts from an empty list, so a test sees just its own events. Tests that are not
        // interested in the events of their set-up clear the list once more before the step they
        // check.
        SceneEvents()
        {
            s_Events.clear();
            EngineEventCallbacks& events = GetEngineEventCallbacks();
            events.sceneUnloading.Register(RecordUnloaded);
            events.activeSceneChanged.Register(RecordActiveChanged);
            events.scenesMerged.Register(RecordMerged);
        }
        // Without the unregistering, scenes of later tests would still be recorded. Tests declare
        // this object before their manager, so it is destroyed after it and the callbacks stay
        // registered through the manager's destruction.
        ~SceneEvents()
        {
            EngineEventCallbacks& events = GetEngineEventCallbacks();
            events.scenesMerged.Unregister(RecordMerged);
            events.activeSceneChanged.Unregister(RecordActiveChanged);
            events.sceneUnloading.Unregister(RecordUnloaded);
            s_Events.clear();
        }
    };

    // The handle as the recorders write it. It reads the scene, so a test that unloads a scene
    // must take this text beforehand and keep it.
    std::string H(const Scene* scene) { return std::to_string(scene->GetHandle()); }

    // Build settings with the given scene paths in manager slot 10 for the length of a test.
    class TestBuildSettings
    {
    public:
        // The order of the paths gives the build indices: the first path is scene 0, the second
        // scene 1. OnLoaded runs once the list is complete and before the settings can be found
        // through the table.
        explicit TestBuildSettings(std::initializer_list<const char*> paths)
        {
            m_Previous = GetManagerByIndexOrNull(kManagerBuildSettings);
            m_Settings = KAVRI_NEW(BuildSettings, kMemBaseObject)(kMemBaseObject);
            for (const char* path : paths)
                m_Settings->scenes.push_back(EngineString(path));
            m_Settings->OnLoaded();
            SetManagerByIndex(kManagerBuildSettings, m_Settings);
        }
        // The previous manager goes back into the table before the delete, so the slot never
        // points at a destroyed object. The previous one is borrowed and is not deleted here.
        ~TestBuildSettings()
        {
            SetManagerByIndex(kManagerBuildSettings, m_Previous);
            KAVRI_DELETE(m_Settings, kMemBaseObject);
        }

    private:
        BuildSettings* m_Settings;
        GameManager* m_Previous;
    };

    struct BundleScene
    {
        const char* name;
        const char* path;
        const char* sceneFile;
        const char* sharedAssetsFile;
    };
    // FindInTestBundles reads this list because the provider consists of plain function pointers.
    // It outlives a test, so the test that fills it has to empty it again.
    std::vector<BundleScene> s_BundleScenes;

    // Compares the name alone, although a provider may also answer for paths. The three output
    // strings are written only on a match, so a miss leaves the caller's values alone.
    bool FindInTestBundles(const EngineString& name, EngineString& path, EngineString& sceneFile, EngineString& sharedAssetsFile)
    {
        for (const BundleScene& scene : s_BundleScenes)
        {
            if (name == scene.name)
            {
                path = scene.path;
                sceneFile = scene.sceneFile;
                sharedAssetsFile = scene.sharedAssetsFile;
                return true;
            }
        }
        return false;
    }
    // The second entry may be null by the provider's contract. The object is static because a
    // pointer to it is handed to SetSceneBundleProvider.
    const SceneBundleProvider kTestBundles = {FindInTestBundles, nullptr};

    // An object that is neither a game object nor a component, for checking that DontDestroyOnLoad
    // turns down such an object without a message.
    class PlainObject : public Object
    {
    public:
        explicit PlainObject(MemLabel label) : Object(label) {}
        const TypeRecord* GetType() const override { return &kTypeRecordObject; }
    };
}

TEST(FindSceneInfo, ResolvesBuildSettingsScenesByNameIndexAndPath)
{
    TestBuildSettings settings({"Assets/Scenes/Menu.kavri", "Assets/Scenes/Level.kavri"});
    struct Case
    {
        const char* name;
        int buildIndex;
        bool found;
        int expectedIndex;
    };
    // A name matches without regard to case, with or without folders and extension. An index of 0
    // or more wins over the name: "ignored" with index 1 finds the Level scene. With -1 the name
    // decides.
    const Case kCases[] = {
        {"Level", -1, true, 1},
        {"level", -1, true, 1},
        {"Scenes/Menu", -1, true, 0},
        {"assets/scenes/menu.kavri", -1, true, 0},
        {"Nowhere", -1, false, -1},
        {"", 0, true, 0},
        {"ignored", 1, true, 1},
        {"", 2, false, 2},
        {"", -7, false, -7},
    };
    for (const Case& c : kCases)
    {
        SceneInfo info;
        EXPECT_EQ(c.found, FindSceneInfo(EngineString(c.name), c.buildIndex, info)) << c.name << " " << c.buildIndex;
        // The index is filled in on failure too: asking for 2 among two scenes (0 and 1) returns
        // false and leaves 2 in the info, and -7 stays -7. A name that is not found leaves -1.
        EXPECT_EQ(c.expectedIndex, info.buildIndex) << c.name << " " << c.buildIndex;
        if (c.found)
        {
            // The path comes back as the build settings spell it, not as the query did:
            // "assets/scenes/menu.kavri" yields "Assets/Scenes/Menu.kavri".
            EXPECT_EQ(std::string(c.expectedIndex == 0 ? "Assets/Scenes/Menu.kavri" : "Assets/Scenes/Level.kavri"), info.path.c_str());
            // The file names are derived from the index alone: scene 1 is stored in "level1" with
            // its shared assets in "sharedassets1.assets".
            EXPECT_EQ("level" + std::to_string(c.expectedIndex), info.sceneFile.c_str());
            EXPECT_EQ("sharedassets" + std::to_string(c.expectedIndex) + ".assets", info.sharedAssetsFile.c_str());
        }
        else
        {
            EXPECT_TRUE(info.sharedAssetsFile.empty());
        }
    }
}

TEST(FindSceneInfo, BundleSceneNeedsBothFilesKnownToTheStore)
{
    TestBuildSettings settings({"Assets/Bundled.kavri"});
    // The bundle scene has the same name as the build settings scene but another path and other
    // files, so the result tells which of the two sources answered.
    s_BundleScenes = {{"Bundled", "Assets/Bundles/Bundled.kavri", "BuildPlayer-Bundled", "BuildPlayer-Bundled.sharedAssets"}};
    SetSceneBundleProvider(&kTestBundles);
    // The default store knows no file: the build settings answer instead.
    SceneInfo info;
    EXPECT_TRUE(FindSceneInfo(EngineString("Bundled"), -1, info));
    EXPECT_EQ(0, info.buildIndex);
    EXPECT_STREQ("level0", info.sceneFile.c_str());
    // The provider does find the name, but that alone is not enough: the bundle's files must be
    // known to the store as well.
    EXPECT_FALSE(CanLoadSceneFromBundle(EngineString("Bundled")));
    // The provider and the list are global, so both are reset for the tests that follow. The
    // checks above are all EXPECT, which lets a failing test still reach these lines.
    SetSceneBundleProvider(nullptr);
    s_BundleScenes.clear();
}

TEST(SceneManagerLoad, UnresolvableScenesLogOneErrorAndCreateNothing)
{
    TestBuildSettings settings({"Assets/Only.kavri"});
    struct Case
    {
        const char* name;
        int buildIndex;
        const char* message;
    };
    // Each kind of failure has its own text: an unknown name, no name with a negative index, and
    // an index beyond the list. "Only" exists as a name, yet index 4 is what gets looked up and
    // reported.
    const Case kCases[] = {
        {"Missing", -1,
            "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
            "To add a scene to the build settings use the menu File->Build Settings...\n"},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1\n"},
        {"", -3, "Cannot load scene: Invalid scene name (empty string) and invalid build index -3\n"},
        {"Only", 4,
            "Scene with build index: 4 couldn't be loaded because it has not been added to the build settings.\n"
            "To add a scene to the build settings use the menu File->Build Settings...\n"},
    };
    SceneManager manager;
    for (const Case& c : kCases)
    {
        LogTestCapture capture;
        EXPECT_EQ(nullptr, manager.LoadSceneAsyncByNameOrIndex(EngineString(c.name), c.buildIndex, SceneManager::kLoadAdditive, false));
        // ASSERT rather than EXPECT, because the next check reads element 0 and must not run on an
        // empty capture.
        ASSERT_EQ(1u, capture.listened.size()) << c.name;
        EXPECT_EQ(c.message, capture.listened[0].text);
        // The mode is a set of flags, so the error bits are masked out and compared; other bits
        // may be set alongside them.
        EXPECT_EQ(kLogModeError, capture.listened[0].mode & kLogModeError);
        EXPECT_EQ(0u, manager.GetSceneCount());
        EXPECT_EQ(0u, manager.GetLoadingSceneCount());
    }
    // The failed requests must not have left an operation in the process's loading queue either.
    EXPECT_FALSE(GetPreloadQueue().IsLoading());
}

namespace
{
    // Records what the scene manager asks of the asset loader, with the scene's state at the time.
    class RecordingSceneLoading : public SceneLoadingProvider
    {
    public:
        // Remembers the scene so that the later queue call can report its state. The returned
        // pointer is only the address of a member: it may be compared with Token() but never
        // dereferenced.
        LoadSceneOperation* CreateLoadSceneOperation(Scene* scene, const EngineString& sceneFile, int loadMode, bool mustCompleteNextFrame) override
        {
            m_Scene = scene;
            calls.push_back("create " + std::string(sceneFile.c_str()) + " mode " + std::to_string(loadMode) + (mustCompleteNextFrame ? " now" : ""));
            return reinterpret_cast<LoadSceneOperation*>(&m_Token);
        }
        void QueueLoadSceneOperation(LoadSceneOperation* operation) override
        {
            // The state is read at the moment of queuing, which makes the order visible: "state 1"
            // is kLoading, so the manager had marked the scene before it handed over the
            // operation.
            calls.push_back(std::string("queue load") + (operation == Token() ? "" : " other") + " state " + std::to_string(m_Scene->GetLoadingState()));
        }
        void ReleaseLoadSceneOperation(LoadSceneOperation* operation) override { calls.push_back(operation == Token() ? "release" : "release other"); }
        UnloadSceneOperation* CreateUnloadSceneOperation(Scene* scene) override
        {
            m_Scene = scene;
            calls.push_back("create unload");
            return reinterpret_cast<UnloadSceneOperation*>(&m_Token);
        }
        // As with loads, the scene's state is taken when the operation is queued; a scene already
        // marked for unloading would give "state 3".
        void QueueUnloadSceneOperation(UnloadSceneOperation*) override { calls.push_back("queue unload state " + std::to_string(m_Scene->GetLoadingState())); }
        void QueueUnloadUnusedAssets() override { calls.push_back("collect"); }
        void WaitForAllOperations() override { calls.push_back("wait"); }
        bool IsStreamLoaded(const EngineString&) override { return false; }
        bool IsExplicitlyLoadedStream(const EngineString&) override { return false; }

        std::vector<std::string> calls;

    private:
        // The one address that stands for every operation made here. Calls that arrive with a
        // different pointer are recorded with "other" and so fail the comparison with the expected
        // list.
        LoadSceneOperation* Token() { return reinterpret_cast<LoadSceneOperation*>(&m_Token); }
        int m_Token = 0;
        Scene* m_Scene = nullptr;
    };
}

TEST(SceneManagerLoad, SceneIsLoadingBeforeItsOperationIsQueuedAndOnlyASingleLoadCollectsUnusedAssets)
{
    // Held so that the provider in place before the test can be put back at the end. The inner
    // block destroys the manager first, while the recorder is still installed and alive.
    SceneLoadingProvider& installed = GetSceneLoadingProvider();
    RecordingSceneLoading recording;
    SetSceneLoadingProvider(&recording);
    {
        SceneManager manager;
        Scene* additive = nullptr;
        LoadSceneOperation* operation = manager.LoadSceneAsync(EngineString("Assets/A.kavri"), EngineString("level1"), EngineString("sharedassets1.assets"),
            GUID(), 1, SceneManager::kLoadAdditive, false, &additive);
        ASSERT_NE(nullptr, additive);
        EXPECT_NE(nullptr, operation);
        EXPECT_EQ(1u, manager.GetLoadingSceneCount());
        manager.LoadSceneImmediate(EngineString("Assets/B.kavri"), EngineString("level2"), EngineString("sharedassets2.assets"), GUID(), 2,
            SceneManager::kLoadSingle);
        // The first two entries belong to the additive load, which collects nothing. The single
        // load then adds "now" for its next-frame demand, the collection, the wait and the
        // release. There is one "release" because LoadSceneImmediate gives up its own reference,
        // while LoadSceneAsync leaves its reference to the caller.
        const std::vector<std::string> expected = {"create level1 mode 1", "queue load state 1", "create level2 mode 0 now", "queue load state 1",
            "collect", "wait", "release"};
        EXPECT_EQ(expected, recording.calls);
        // The recorder never completes a load, so the scenes would stay in the loading list; they
        // are dropped before the manager goes.
        manager.AbortLoadingScenes();
    }
    SetSceneLoadingProvider(&installed);
}

TEST(SceneManagerLoad, WithoutTheAssetLoaderNoLoadOrUnloadStarts)
{
    SceneLoadingProvider& installed = GetSceneLoadingProvider();
    // Null selects the default provider, which makes no operations. This is the state before the
    // asset loader has installed itself.
    SetSceneLoadingProvider(nullptr);
    {
        SceneManager manager;
        Scene* scene = nullptr;
        EXPECT_EQ(nullptr, manager.LoadSceneAsync(EngineString("Assets/A.kavri"), EngineString("level1"), EngineString("sharedassets1.assets"), GUID(),
                               1, SceneManager::kLoadSingle, false, &scene));
        // The scene record is handed out even though no operation could be made, so callers have
        // to check the returned operation and not just the scene.
        ASSERT_NE(nullptr, scene);
        // A load that did not start must leave the scene as kNotLoaded; otherwise it would count
        // as loading with nothing in the queue to ever finish it.
        EXPECT_EQ(Scene::kNotLoaded, scene->GetLoadingState());
        EXPECT_EQ(0u, manager.GetLoadingSceneCount());
        // A second, loaded scene keeps the rule about the last loaded scene out of play, so the
        // null below comes from the provider making no unload operation.
        manager.CreateScene();
        EXPECT_EQ(nullptr, manager.UnloadSceneAsync(scene));
        // The state must not be left at kUnloading when there is no operation, since a scene in
        // that state is refused by later unload requests.
        EXPECT_EQ(Scene::kNotLoaded, scene->GetLoadingState());
    }
    SetSceneLoadingProvider(&installed);
}

TEST(SceneManager, CreatedScenesAreLoadedWithFreshNegativeHandles)
{
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    EXPECT_EQ(Scene::kLoaded, a->GetLoadingState());
    EXPECT_LT(a->GetHandle(), 0);
    EXPECT_NE(a->GetHandle(), b->GetHandle());
    // Handles of created scenes are even as well as negative. The remainder of a negative even
    // number is 0 in C++, so the check works for them: -6 % 2 is 0.
    EXPECT_EQ(0, a->GetHandle() % 2);
    EXPECT_EQ(-1, a->GetBuildIndex());
    // A new scene's culling mask has bit 63 set and no other bit.
    EXPECT_EQ(uint64_t(1) << 63, a->GetSceneCullingMask());
    EXPECT_EQ(2, manager.CountLoadedScenes());
    EXPECT_EQ(a, manager.FindSceneByHandle(a->GetHandle()));
    // 0 stands for "no scene", as in the active-scene event, and must never match one.
    EXPECT_EQ(nullptr, manager.FindSceneByHandle(0));
    EXPECT_TRUE(manager.RemoveScene(a));
    // The first call has already dropped the list's reference. The second answer therefore has to
    // come from searching the list for the pointer, without reading the scene's record.
    EXPECT_FALSE(manager.RemoveScene(a));
    EXPECT_TRUE(manager.RemoveScene(b));
}

TEST(SceneManager, DontDestroyOnLoadSceneIsFoundOnlyByHandleAndCanBeActive)
{
    SceneEvents events;
    SceneManager manager;
    // A reference to a member of the manager, so unlike created scenes it is not taken out with
    // RemoveScene at the end of the test.
    Scene& keep = manager.GetDontDestroyOnLoadScene();
    EXPECT_STREQ("DontDestroyOnLoad", keep.GetPath().c_str());
    EXPECT_STREQ("DontDestroyOnLoad", keep.GetName().c_str());
    EXPECT_EQ(Scene::kLoaded, keep.GetLoadingState());
    EXPECT_EQ(&keep, manager.FindSceneByHandle(keep.GetHandle()));
    // Lookups by name, path and build index go through the list of scenes, which this scene is not
    // part of. FindSceneByHandle is the one that also considers it.
    EXPECT_EQ(nullptr, manager.FindSceneByName(EngineString("DontDestroyOnLoad")));
    EXPECT_EQ(nullptr, manager.FindSceneByPath(EngineString("DontDestroyOnLoad")));
    EXPECT_EQ(nullptr, manager.FindSceneByBuildIndex(-1));
    EXPECT_EQ(0u, manager.GetSceneCount());
    EXPECT_FALSE(manager.CanUnloadScene(&keep));
    // Being unlisted does not stop it from becoming active: it is loaded, and SetActiveScene
    // accepts it although CanUnloadScene does not.
    EXPECT_TRUE(manager.SetActiveScene(&keep));
    EXPECT_EQ(&keep, manager.GetActiveScene());
    EXPECT_EQ(std::vector<std::string>{"active 0 " + H(&keep)}, s_Events);
}

TEST(SceneManager, SetActiveSceneRefusesTheActiveAndNotLoadedScenesSilently)
{
    SceneEvents events;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    EXPECT_TRUE(manager.SetActiveScene(a));
    EXPECT_FALSE(manager.SetActiveScene(a));
    // Any state but kLoaded would do as a reason for refusal; the state is then set back to show
    // that nothing else kept the scene from being activated.
    b->SetLoadingState(Scene::kLoading);
    EXPECT_FALSE(manager.SetActiveScene(b));
    b->SetLoadingState(Scene::kLoaded);
    EXPECT_TRUE(manager.SetActiveScene(b));
    // Two entries for four calls: the refused ones raise no event. The second entry carries the
    // handle of a as the previous scene.
    const std::vector<std::string> expected = {"active 0 " + H(a), "active " + H(a) + " " + H(b)};
    EXPECT_EQ(expected, s_Events);
    manager.RemoveScene(a);
    manager.RemoveScene(b);
}

TEST(SceneManager, GetActiveSceneFallsBackToTheIntegratingScene)
{
    SceneManager manager;
    Scene* a = manager.CreateScene();
    EXPECT_EQ(nullptr, manager.GetActiveScene());
    // The scene is loaded but was never activated, so the answer can only come from the top of the
    // integration stack. Popping it brings back null, which shows that the fallback does not set
    // the active scene.
    manager.PushIntegratingScene(a);
    EXPECT_EQ(a, manager.GetActiveScene());
    manager.PopIntegratingScene();
    EXPECT_EQ(nullptr, manager.GetActiveScene());
    manager.RemoveScene(a);
}

TEST(SceneManager, CanUnloadSceneByState)
{
    SceneManager manager;
    Scene* a = manager.CreateScene();
    // It stays loaded throughout, so that the kLoaded case for a is not refused as an attempt to
    // unload the last loaded scene.
    Scene* b = manager.CreateScene();
    struct Case
    {
        int state;
        bool expected;
    };
    // Only the two states with an operation in progress, kLoading and kUnloading, block an unload.
    const Case kCases[] = {{Scene::kNotLoaded, true}, {Scene::kLoading, false}, {Scene::kLoaded, true}, {Scene::kUnloading, false}};
    for (const Case& c : kCases)
    {
        LogTestCapture capture;
        a->SetLoadingState(c.state);
        EXPECT_EQ(c.expected, manager.CanUnloadScene(a)) << c.state;
        // A refusal because of the state is silent, in contrast to the refusal of the last loaded
        // scene, which logs a warning.
        EXPECT_TRUE(capture.listened.empty());
    }
    a->SetLoadingState(Scene::kLoaded);
    SceneManager other;
    // The scene is loaded, but this manager does not list it: a manager unloads just the scenes in
    // its own list.
    EXPECT_FALSE(other.CanUnloadScene(a));
    manager.RemoveScene(a);
    manager.RemoveScene(b);
}

TEST(SceneManager, UnloadingTheLastLoadedSceneIsRefusedWithAWarning)
{
    SceneEvents events;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    a->SetName(EngineString("Alone"));
    LogTestCapture capture;
    EXPECT_FALSE(manager.UnloadSceneImmediate(a));
    EXPECT_EQ(nullptr, manager.UnloadSceneAsync(a));
    // One warning from each of the two calls: the immediate and the asynchronous unload apply the
    // same rule.
    ASSERT_EQ(2u, capture.listened.size());
    // The text identifies the scene by its build index, -1 for a created scene; the name given
    // above does not appear in it.
    EXPECT_EQ("Unloading the last loaded scene (build index: -1), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.\n",
        capture.listened[0].text);
    EXPECT_EQ(kLogModeWarning, capture.listened[0].mode & kLogModeWarning);
    // A refused unload must change nothing: the scene keeps its state and its place in the list,
    // and no event is raised.
    EXPECT_EQ(Scene::kLoaded, a->GetLoadingState());
    EXPECT_EQ(1u, manager.GetSceneCount());
    EXPECT_TRUE(s_Events.empty());
    manager.RemoveScene(a);
}

TEST(SceneManager, UnloadingTheActiveSceneActivatesTheNextLoadedOneFirst)
{
    SceneEvents events;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    ASSERT_TRUE(manager.SetActiveScene(a));
    s_Events.clear();
    // Taken before the unload, which frees the record; from then on the pointer must not be used.
    const std::string handleA = H(a);
    EXPECT_TRUE(manager.UnloadSceneImmediate(a));
    // The active scene changes before the unload is announced, so listeners to the unload event
    // already find the next loaded scene as the active one.
    const std::vector<std::string> expected = {"active " + handleA + " " + H(b), "unloaded " + handleA};
    EXPECT_EQ(expected, s_Events);
    EXPECT_EQ(b, manager.GetActiveScene());
    EXPECT_EQ(1u, manager.GetSceneCount());
    EXPECT_EQ(b, manager.GetSceneAt(0));
    manager.RemoveScene(b);
}

TEST(SceneManager, UnloadDestroysOnlyThatScenesRoots)
{
    SceneObjects objects;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    GameObject* inA = objects.MakeGameObject("InA");
    GameObject* childInA = objects.MakeGameObject("ChildInA", inA);
    GameObject* inB = objects.MakeGameObject("InB");
    // AddRoot ignores a transform that is already in some root list, so each root is first taken
    // out of whatever list it may be in. The child is no root and follows its parent.
    RemoveRootFromScene(*inA->GetTransform());
    RemoveRootFromScene(*inB->GetTransform());
    a->AddRoot(*inA->GetTransform());
    b->AddRoot(*inB->GetTransform());
    // The pointers dangle once the scene is unloaded, so the destruction is checked through the
    // instance IDs.
    const int32_t idA = inA->GetInstanceID();
    const int32_t idChild = childInA->GetInstanceID();
    // The unload destroys these objects, so the test fixture gives up its ownership of both game
    // objects and all their components beforehand. The objects of the other scene stay with the
    // fixture.
    objects.Disown(inA);
    objects.Disown(childInA);
    for (size_t i = 0; i < inA->GetComponentCount(); ++i)
        objects.Disown(inA->GetComponentAtIndex(i));
    for (size_t i = 0; i < childInA->GetComponentCount(); ++i)
        objects.Disown(childInA->GetComponentAtIndex(i));

    EXPECT_TRUE(manager.UnloadSceneImmediate(a));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(idA));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(idChild));
    EXPECT_EQ(b, inB->GetTransform()->GetScene());
    EXPECT_EQ(1, b->GetRootCount());
    // The fixture still owns this object and outlives the manager, so its transform is unlinked
    // before the scene with the list head is freed.
    b->DetachAllRoots();
    manager.RemoveScene(b);
}

TEST(SceneManager, UnloadAsyncMarksTheSceneAndTheQueueRemovesIt)
{
    SceneEvents events;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    const int32_t handleA = a->GetHandle();
    UnloadSceneOperation* operation = manager.UnloadSceneAsync(a);
    ASSERT_NE(nullptr, operation);
    // The state changes as soon as the operation is queued, not when it runs, which is why a
    // second request is refused straight away.
    EXPECT_EQ(Scene::kUnloading, a->GetLoadingState());
    EXPECT_FALSE(manager.CanUnloadScene(a));
    // The queue's unload step reaches the process's manager; take the scene out here the same way.
    manager.UnloadSceneContents(a);
    EXPECT_TRUE(manager.RemoveScene(a));
    EXPECT_EQ(nullptr, manager.FindSceneByHandle(handleA));
    EXPECT_EQ(std::vector<std::string>{"unloaded " + std::to_string(handleA)}, s_Events);
    // The operation is in the process's queue, so the queue is run to its end before the test
    // gives back its own reference to the operation.
    GetPreloadQueue().WaitForAll();
    operation->Release();
    manager.RemoveScene(b);
}

TEST(SceneManager, MergeAppendsRootsInOrderAndUnloadsTheSource)
{
    SceneEvents events;
    SceneObjects objects;
    SceneManager manager;
    Scene* source = manager.CreateScene();
    Scene* destination = manager.CreateScene();
    GameObject* d1 = objects.MakeGameObject("D1");
    GameObject* s1 = objects.MakeGameObject("S1");
    GameObject* s2 = objects.MakeGameObject("S2");
    // Each transform must be unlinked first, since AddRoot does nothing for one that is still in a
    // root list.
    for (GameObject* gameObject : {d1, s1, s2})
        RemoveRootFromScene(*gameObject->GetTransform());
    destination->AddRoot(*d1->GetTransform());
    source->AddRoot(*s1->GetTransform());
    source->AddRoot(*s2->GetTransform());
    const std::string handleSource = H(source);
    s_Events.clear();

    // The source is unloaded as part of the merge, so its pointer must not be used afterwards; its
    // handle was noted above for that reason.
    manager.MergeScenes(source, destination);
    EXPECT_EQ(3, destination->GetRootCount());
    EXPECT_EQ(d1->GetTransform(), destination->GetFirstRoot());
    EXPECT_EQ(s1->GetTransform(), destination->GetNextRoot(*d1->GetTransform()));
    // The destination held D1 and the source S1, S2; the result is D1, S1, S2. The moved
    // transforms also point to their new scene, which the next check reads.
    EXPECT_EQ(s2->GetTransform(), destination->GetNextRoot(*s1->GetTransform()));
    EXPECT_EQ(destination, s2->GetTransform()->GetScene());
    // The merge is announced before the source's unload, so listeners can act on the move while
    // the source's handle has not yet been reported as gone.
    const std::vector<std::string> expected = {"merged " + handleSource + " " + H(destination), "unloaded " + handleSource};
    EXPECT_EQ(expected, s_Events);
    EXPECT_EQ(1u, manager.GetSceneCount());
    destination->DetachAllRoots();
    manager.RemoveScene(destination);
}

TEST(SceneManager, DontDestroyOnLoadMovesRootGameObjects)
{
    SceneObjects objects;
    SceneManager manager;
    Scene* scene = manager.CreateScene();
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    GameObject* other = objects.MakeGameObject("Other");
    RecordingComponent* component = objects.AddRecorder(other, "c");
    for (GameObject* gameObject : {root, other})
    {
        RemoveRootFromScene(*gameObject->GetTransform());
        scene->AddRoot(*gameObject->GetTransform());
    }
    Scene& keep = manager.GetDontDestroyOnLoadScene();

    EXPECT_TRUE(manager.DontDestroyOnLoad(root));
    // Repeating the call for an object that has already moved succeeds and adds nothing: the root
    // count below is 2, one for each game object.
    EXPECT_TRUE(manager.DontDestroyOnLoad(root));
    EXPECT_EQ(&keep, root->GetTransform()->GetScene());
    // A component stands for its game object, so the whole object moves, not just the component.
    EXPECT_TRUE(manager.DontDestroyOnLoad(component));
    EXPECT_EQ(&keep, other->GetTransform()->GetScene());
    EXPECT_EQ(2, keep.GetRootCount());
    EXPECT_EQ(0, scene->GetRootCount());

    {
        LogTestCapture capture;
        // A child cannot move on its own because its place is decided by its parent, even though
        // the parent is already in the kept scene. This refusal warns; those for null and for a
        // plain object are silent.
        EXPECT_FALSE(manager.DontDestroyOnLoad(child));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.\n", capture.listened[0].text);
        EXPECT_EQ(kLogModeWarning, capture.listened[0].mode & kLogModeWarning);
    }
    {
        LogTestCapture capture;
        PlainObject* plain = objects.Make<PlainObject>();
        EXPECT_FALSE(manager.DontDestroyOnLoad(plain));
        EXPECT_FALSE(manager.DontDestroyOnLoad(nullptr));
        EXPECT_TRUE(capture.listened.empty());
    }

    // The collection goes from the roots down: it holds the child, which is in no root list, and
    // components such as the child's transform, not just the two roots.
    InstanceIDSet kept;
    manager.CollectDontDestroyOnLoadObjects(kept);
    for (Object* object : {static_cast<Object*>(root), static_cast<Object*>(child), static_cast<Object*>(other), static_cast<Object*>(component),
             static_cast<Object*>(child->GetTransform())})
        EXPECT_TRUE(kept.Contains(object->GetInstanceID()));
    keep.DetachAllRoots();
    manager.RemoveScene(scene);
}

TEST(SceneManager, FindSceneByNameIgnoresCaseAndByPathDoesNot)
{
    SceneManager manager;
    Scene* a = manager.CreateScene();
    a->SetName(EngineString("Forest"));
    EXPECT_EQ(a, manager.FindSceneByName(EngineString("forest")));
    EXPECT_EQ(a, manager.FindSceneByName(EngineString("FOREST")));
    // The whole name has to match; a leading part is not enough, and neither is a name with a
    // folder in front of it, as the next check shows.
    EXPECT_EQ(nullptr, manager.FindSceneByName(EngineString("Fores")));
    EXPECT_EQ(nullptr, manager.FindSceneByName(EngineString("Levels/Forest")));
    EXPECT_EQ(a, manager.FindSceneByPath(EngineString("")));
    EXPECT_EQ(nullptr, manager.FindSceneByPath(EngineString("forest")));
    manager.RemoveScene(a);
}

TEST(SceneManager, UnloadAllScenesKeepsOnlyLoadingScenes)
{
    SceneEvents events;
    SceneObjects objects;
    SceneManager manager;
    Scene* loaded = manager.CreateScene();
    Scene* loading = manager.CreateScene();
    // A scene that is still loading belongs to an operation in progress, so it has to survive the
    // call.
    loading->SetLoadingState(Scene::kLoading);
    GameObject* root = objects.MakeGameObject("Root");
    RemoveRootFromScene(*root->GetTransform());
    loaded->AddRoot(*root->GetTransform());
    ASSERT_TRUE(manager.SetActiveScene(loaded));
    const std::string handleLoaded = H(loaded);
    s_Events.clear();

    manager.UnloadAllScenes();
    // The unloaded scene was the active one, yet there is no "active" entry: the active scene is
    // cleared without an event, even though another scene remains in the list.
    EXPECT_EQ(std::vector<std::string>{"unloaded " + handleLoaded}, s_Events);
    ASSERT_EQ(1u, manager.GetSceneCount());
    EXPECT_EQ(loading, manager.GetSceneAt(0));
    EXPECT_EQ(nullptr, manager.GetActiveScene());
    // The roots are detached, not destroyed: the caller decides what goes.
    EXPECT_EQ(nullptr, root->GetTransform()->GetScene());
    EXPECT_EQ(root, FindObjectByInstanceID(root->GetInstanceID()));
    manager.RemoveScene(loading);
}

namespace
{
    // Filled in by the registration below and then referred to by the type registry, so it must
    // live as long as the process.
    TypeRecord g_TestLevelManagerType;

    // Keeps the name it is given, so a test can see which name a manager created by default
    // receives.
    class TestLevelManager : public LevelGameManager
    {
    public:
        explicit TestLevelManager(MemLabel label) : LevelGameManager(label) {}
        const TypeRecord* GetType() const override { return &g_TestLevelManagerType; }
        void SetName(const char* name) override { m_Name = name; }
        const char* GetName() const override { return m_Name.c_str(); }
        std::string m_Name;
    };

    Object* ProduceTestLevelManager(MemLabel label, ObjectCreationMode)
    {
        return KAVRI_NEW(TestLevelManager, label)(label);
    }

    // A level-manager class in slot 24 for the length of a test.
    class TestLevelManagerSlot
    {
    public:
        TestLevelManagerSlot()
        {
            EnsureTransformClasses();
            // The type remains registered after a test, so later instances of this class must not
            // register it a second time.
            static bool registered = false;
            if (!registered)
            {
                registered = true;
                TypeRegistrationDesc desc = {};
                desc.init.base = &kTypeRecordLevelGameManager;
                desc.init.factory = ProduceTestLevelManager;
                desc.init.className = "TestLevelSettings";
                desc.init.persistentTypeID = 931002;
                desc.type = &g_TestLevelManagerType;
                GetTypeRegistry()->Register(desc);
                // A type added to the registry has no runtime index of its own until the indices
                // are assigned anew.
                GetTypeRegistry()->AssignRuntimeTypeIndices();
            }
            ManagerContext& table = GetManagerTable();
            for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            {
                // All four slots are saved and their classes cleared, so that in a test only slot
                // 24 has a class to create. Otherwise scenes would also make managers of the
                // engine's own classes.
                m_SavedTypes[i] = table.types[Scene::kFirstLevelManagerSlot + i];
                m_SavedManagers[i] = GetManagerByIndexOrNull(Scene::kFirstLevelManagerSlot + i);
                table.types[Scene::kFirstLevelManagerSlot + i] = nullptr;
            }
            table.types[Scene::kFirstLevelManagerSlot] = &g_TestLevelManagerType;
        }
        ~TestLevelManagerSlot()
        {
            ManagerContext& table = GetManagerTable();
            for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            {
                table.types[Scene::kFirstLevelManagerSlot + i] = m_SavedTypes[i];
                // Puts back the manager as well as the class, because activating a scene's
                // managers in a test overwrites the table's entries.
                SetManagerByIndex(Scene::kFirstLevelManagerSlot + i, m_SavedManagers[i]);
            }
        }

    private:
        const TypeRecord* m_SavedTypes[Scene::kLevelManagerCount];
        GameManager* m_SavedManagers[Scene::kLevelManagerCount];
    };
}

TEST(SceneLevelManagers, CollectKeepsTheFirstLoadedManagerAndReportsTheOthers)
{
    TestLevelManagerSlot slot;
    SceneObjects objects;
    TestLevelManager* first = objects.Make<TestLevelManager>();
    TestLevelManager* second = objects.Make<TestLevelManager>();
    AwakeFromLoadQueue::Group managers(kMemTempAlloc);
    // The order in the group matters: the entry that comes first is the one the scene keeps.
    managers.push_back(AwakeFromLoadQueueEntry{first, first->GetInstanceID(), &g_TestLevelManagerType});
    managers.push_back(AwakeFromLoadQueueEntry{second, second->GetInstanceID(), &g_TestLevelManagerType});
    // Lives on the stack and belongs to no manager, so its reference count must not be brought to
    // zero through Release, which would free it.
    Scene scene(NextInstanceID(), kMemSceneManager, EngineString("Assets/Level.kavri"), EngineString(), GUID(), 3);
    LogTestCapture capture;
    scene.CollectLevelManagers(managers);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Multiple managers are loaded of type: TestLevelSettings\n", capture.listened[0].text);
    EXPECT_EQ(first->GetInstanceID(), scene.GetLevelManagerID(Scene::kFirstLevelManagerSlot));
    EXPECT_TRUE(scene.IsLevelManager(first));
    EXPECT_FALSE(scene.IsLevelManager(second));
    // Resolves the recorded ID and puts the object into the table. The slot holds the first
    // manager, not the one that was merely reported.
    scene.ActivateLevelManagers();
    EXPECT_EQ(first, GetManagerByIndexOrNull(Scene::kFirstLevelManagerSlot));
}

TEST(SceneLevelManagers, MissingManagersAreCreatedWithDefaultsAndDestroyedWithTheScene)
{
    TestLevelManagerSlot slot;
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    Object* created = a->GetLevelManager(Scene::kFirstLevelManagerSlot);
    ASSERT_NE(nullptr, created);
    // A manager made by default is named after its class.
    EXPECT_STREQ("TestLevelSettings", created->GetName());
    // Slot 25 has no class in this test, so nothing is created for it and its ID remains 0.
    EXPECT_EQ(0, a->GetLevelManagerID(Scene::kFirstLevelManagerSlot + 1));
    EXPECT_TRUE(manager.IsLevelManagerOfLoadedScene(created));
    // Each scene gets a manager of its own for the slot; they are not shared, so destroying one
    // scene's managers leaves the other's intact.
    EXPECT_NE(created, b->GetLevelManager(Scene::kFirstLevelManagerSlot));
    const int32_t createdID = created->GetInstanceID();
    // The active scene's managers are installed; an additive neighbour leaves them alone.
    ASSERT_TRUE(manager.SetActiveScene(a));
    EXPECT_EQ(created, GetManagerByIndexOrNull(Scene::kFirstLevelManagerSlot));
    EXPECT_TRUE(manager.UnloadSceneImmediate(a));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(createdID));
    // This scene is only taken out of the list and never unloaded, so its manager is destroyed by
    // hand.
    b->DestroyLevelManagers();
    manager.RemoveScene(b);
}

TEST(SceneManager, ListQueriesSkipUnloadedScenesAndUnknownHandles)
{
    SceneManager manager;
    Scene* a = manager.CreateScene();
    Scene* b = manager.CreateScene();
    b->SetLoadingState(Scene::kNotLoaded);
    dynamic_array<Scene*> all(kMemTempAlloc);
    manager.GetAllScenes(all);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(a, all[0]);
    // A listed scene that is not loaded, a handle nobody has, and the unlisted "DontDestroyOnLoad"
    // scene.
    const int32_t handles[] = {b->GetHandle(), 12345, manager.GetDontDestroyOnLoadScene().GetHandle()};
    dynamic_array<Scene*> found(kMemTempAlloc);
    manager.GetScenesForHandles(handles, 3, found);
    // Unknown handles are left out instead of giving null, so results do not line up with the
    // input: handle 2 ends up at position 1. Unlike GetAllScenes, this query does not look at the
    // loading state.
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(b, found[0]);
    EXPECT_EQ(&manager.GetDontDestroyOnLoadScene(), found[1]);
    // Only the first scene counts: the second is not loaded, and the "DontDestroyOnLoad" scene is
    // loaded but not in the list.
    EXPECT_EQ(1, manager.CountLoadedScenes());
    manager.RemoveScene(a);
    manager.RemoveScene(b);
}
