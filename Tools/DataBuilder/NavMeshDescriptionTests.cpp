// The navigation bake of the data builder on the NavMeshBake showcase's own description: the
// scene's file holds the baked NavMeshData and the NavMeshSettings after the scene's objects,
// the global managers hold the project settings, and the baked tiles load as one data instance.
#include "Tools/DataBuilder/DataBuilder.h"

#include "KavriBuildPaths.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
    // Takes the file system and read manager from its base, and gives these tests their own suite
    // name.
    class NavMeshBakeTest : public FileSystemWithReadManagerFixture
    {
    };

    // Reads the showcase's text from disk, so the tests bake the same description as the showcase.
    // A file that cannot be opened gives an empty string.
    std::string ShowcaseDescription()
    {
        // Only the directory of this path is used: "/a/Demo/Demo.json" is cut at the last slash to
        // "/a/Demo" before the showcase's path is joined on.
        std::string demo = KAVRI_DEMO_DESCRIPTION;
        std::ifstream file(demo.substr(0, demo.rfind('/')) + "/Showcases/NavMeshBake/NavMeshBake.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Holds an opened scene file for a scope and releases it at the end, also when a failed
    // assertion leaves the test early.
    struct OpenedLevel
    {
        explicit OpenedLevel(const std::string& path)
        {
            result = OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file);
        }
        ~OpenedLevel()
        {
            if (file != nullptr)
                file->Release();
        }
        SerializedFile* file = nullptr;
        // Starts as a value other than 0, the result the tests take as success.
        int result = -2;
    };
}

TEST_F(NavMeshBakeTest, TheShowcaseSceneCarriesItsBakedDataAndLoadsAsOneInstance)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(ShowcaseDescription(), description, error)) << error;
    ASSERT_EQ(1u, description.scenes.size());
    ASSERT_TRUE(description.scenes[0].navMesh.present);
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, nullptr)) << error;

    OpenedLevel level(Full("") + "/level0");
    ASSERT_EQ(0, level.result);
    // Zero stands for "not found", which the assertion after the loop relies on.
    int64_t dataID = 0, settingsID = 0;
    for (const auto& entry : level.file->GetObjects())
    {
        const TypeRecord* type = level.file->GetTypeOfObject(entry.m_LocalIdentifier);
        if (type == &kTypeRecordNavMeshData)
            dataID = entry.m_LocalIdentifier;
        else if (type == &kTypeRecordNavMeshSettings)
            settingsID = entry.m_LocalIdentifier;
    }
    ASSERT_NE(0, dataID);
    ASSERT_EQ(dataID + 1, settingsID) << "the settings follow the data they name";

    OpenedLevel managers(Full("") + "/globalgamemanagers");
    ASSERT_EQ(0, managers.result);
    // The builder stores a manager under its index plus one, so the project settings are looked up
    // at that identifier.
    EXPECT_EQ(&kTypeRecordNavMeshProjectSettings, managers.file->GetTypeOfObject(kManagerNavMeshProjectSettings + 1));

    NavMeshTest::NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    // Reads the stored object into one that belongs to the test world, which the manager can then
    // use like loaded data.
    level.file->ReadObject(dataID, kCreateObjectDefault, true, nullptr, nullptr, *data);
    const size_t baked = data->GetNavMeshTiles().size();
    ASSERT_GT(baked, 0u);
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, id);
    EXPECT_EQ(1, world.manager->GetDataInstanceCount());
    const NavMeshDataInstance* instance = world.manager->FindInstance(id);
    // Matching counts show that every baked tile got a reference, and the loop then checks that
    // none of them is zero.
    ASSERT_EQ(baked, instance->tileRefs.size());
    for (uint64_t ref : instance->tileRefs)
        EXPECT_NE(0u, ref);
    // The ground's top at its centre is on the mesh.
    NavMeshHit hit;
    // The query starts at height 0.2 and reaches 0.5, so straight below it the mesh may lie as low
    // as y = -0.3.
    EXPECT_TRUE(world.manager->SamplePosition(hit, Vector3f(0, 0.2f, 0), NavMeshQueryFilter(), 0.5f));
}

namespace
{
    // Either pointer stays null when the file holds no object of that type, so callers assert on
    // the ones they use.
    struct BakedScene
    {
        NavMeshData* data = nullptr;
        NavMeshSettings* settings = nullptr;
    };

    // The baked data and the settings of a built scene file, read into live objects; the settings
    // name the data read beside them.
    BakedScene ReadBakedScene(NavMeshTest::NavigationWorld& world, const std::string& path)
    {
        BakedScene scene;
        OpenedLevel level(path);
        // An EXPECT is used because a googletest ASSERT cannot return from a function with a
        // result; the null test below does the early return instead.
        EXPECT_EQ(0, level.result) << path;
        if (level.file == nullptr)
            return scene;
        for (const auto& entry : level.file->GetObjects())
        {
            const TypeRecord* type = level.file->GetTypeOfObject(entry.m_LocalIdentifier);
            if (type == &kTypeRecordNavMeshData)
            {
                scene.data = world.Make<NavMeshData>();
                level.file->ReadObject(entry.m_LocalIdentifier, kCreateObjectDefault, true, nullptr, nullptr, *scene.data);
            }
            else if (type == &kTypeRecordNavMeshSettings)
            {
                scene.settings = world.Make<NavMeshSettings>();
                level.file->ReadObject(entry.m_LocalIdentifier, kCreateObjectDefault, true, nullptr, nullptr, *scene.settings);
            }
        }
        // Linked after the loop, when both objects exist, so the order in which the file lists
        // them does not matter. The ID set is the one of the live data object.
        if (scene.data != nullptr && scene.settings != nullptr)
            scene.settings->SetNavMeshDataID(scene.data->GetInstanceID());
        return scene;
    }
}

// Two built scenes through the engine's scene events: a single load takes the current settings,
// additive loads the loaded objects' settings; a third scene naming the first one's data shares its
// instance; unloads release only what no other scene uses; a merge moves the entries; the unused
// asset walk marks the data of every instance.
TEST_F(NavMeshBakeTest, BuiltScenesFollowLoadsUnloadsMergesAndTheUnusedAssetWalk)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(ShowcaseDescription(), description, error)) << error;
    ASSERT_EQ(1u, description.scenes.size());
    // The second scene is a full copy, so both bake from equal input. Only its path is changed, to
    // tell the two apart.
    description.scenes.push_back(description.scenes[0]);
    description.scenes[1].path = "Assets/Scenes/Second.kavri";
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, nullptr)) << error;

    NavMeshTest::NavigationWorld world;
    const BakedScene first = ReadBakedScene(world, Full("") + "/level0");
    const BakedScene second = ReadBakedScene(world, Full("") + "/level1");
    ASSERT_NE(nullptr, first.data);
    ASSERT_NE(nullptr, second.data);
    ASSERT_NE(nullptr, second.settings);
    EXPECT_EQ(first.data->GetNavMeshTiles().size(), second.data->GetNavMeshTiles().size()) << "the same description bakes the same tiles";

    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // The single load below passes no object queue, so the settings must already be in the
    // manager's slot when the event runs.
    SetManagerByIndex(kManagerNavMeshSettings, first.settings);
    events.sceneActivating.Invoke(int32_t(11), static_cast<void*>(nullptr), int32_t(SceneManager::kLoadSingle));
    // This load brings its own objects, and the settings are found in the queue, not in the
    // manager's slot.
    AwakeFromLoadQueue secondObjects(kMemTempAlloc);
    secondObjects.Add(*second.data);
    secondObjects.Add(*second.settings);
    events.sceneActivating.Invoke(int32_t(12), static_cast<void*>(&secondObjects), int32_t(SceneManager::kLoadAdditive));
    // Holds only the first scene's settings. They name data that scene 11 already shows, so scene
    // 13 adds an entry but no new instance.
    AwakeFromLoadQueue sharingObjects(kMemTempAlloc);
    sharingObjects.Add(*first.settings);
    events.sceneActivating.Invoke(int32_t(13), static_cast<void*>(&sharingObjects), int32_t(5));
    // Three scenes and two distinct data objects: 11 and 13 share the first, and 12 has the
    // second.
    ASSERT_EQ(2, world.manager->GetDataInstanceCount());
    EXPECT_EQ(3, world.manager->GetSceneEntryCount());
    for (int i = 0; i < world.manager->GetDataInstanceCount(); ++i)
    {
        const NavMeshData* data = world.manager->GetDataInstanceNavMeshData(i);
        EXPECT_TRUE(data == first.data || data == second.data);
    }

    // The unused-asset walk keeps the data of every instance; a data object no instance shows goes.
    for (const BakedScene* scene : {&first, &second})
        scene->settings->SetHideFlags(scene->settings->GetHideFlags() | kHideFlagDontUnloadUnusedAsset);
    // Belongs to no instance, so the walk should remove it. The keep flag above was set on the
    // settings only, not on the two baked data objects, so their survival comes from being shown
    // by an instance.
    NavMeshData* unused = KAVRI_NEW(NavMeshData, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(unused);
    // Taken before the walk, because the pointer may not be used once the object is gone; the
    // lookup by ID afterwards shows that it went.
    const int32_t unusedID = unused->GetInstanceID();
    {
        LogTestCapture capture;
        UnloadUnusedAssets(false);
    }
    EXPECT_EQ(nullptr, FindObjectByInstanceID(unusedID));
    EXPECT_EQ(first.data, FindObjectByInstanceID(first.data->GetInstanceID()));
    EXPECT_EQ(second.data, FindObjectByInstanceID(second.data->GetInstanceID()));
    EXPECT_EQ(2, world.manager->GetDataInstanceCount());

    // Drops the entry of scene 11, leaving those of 12 and 13. The first data stays because 13
    // still names it.
    events.sceneUnloading.Invoke(int32_t(11));
    EXPECT_EQ(2, world.manager->GetDataInstanceCount()) << "scene 13 still shows the first data";
    // The source comes first and the target second: the entry of 13 moves to 12. The count stays
    // at 2, and both entries now belong to scene 12.
    events.scenesMerged.Invoke(int32_t(13), int32_t(12));
    EXPECT_EQ(2, world.manager->GetSceneEntryCount());
    // Unloading the one remaining scene removes both entries, and with them the last users of both
    // instances.
    events.sceneUnloading.Invoke(int32_t(12));
    EXPECT_EQ(0, world.manager->GetDataInstanceCount()) << "the merged scene's unload takes both";
    EXPECT_EQ(0, world.manager->GetSceneEntryCount());
    EXPECT_EQ(nullptr, world.manager->GetNavMesh()) << "nothing uses the mesh any more";
}
