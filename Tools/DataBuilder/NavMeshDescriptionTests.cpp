// The navigation bake of the data builder on the NavMeshBake showcase's own description: the
// scene's file holds the baked NavMeshData and the NavMeshSettings after the scene's objects,
// the global managers hold the project settings, and the baked tiles load as one data instance.
#include "Tools/DataBuilder/DataBuilder.h"

#include "KavriBuildPaths.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
    class NavMeshBakeTest : public FileSystemWithReadManagerFixture
    {
    };

    std::string ShowcaseDescription()
    {
        std::string demo = KAVRI_DEMO_DESCRIPTION;
        std::ifstream file(demo.substr(0, demo.rfind('/')) + "/Showcases/NavMeshBake/NavMeshBake.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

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
    EXPECT_EQ(&kTypeRecordNavMeshProjectSettings, managers.file->GetTypeOfObject(kManagerNavMeshProjectSettings + 1));

    NavMeshTest::NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    level.file->ReadObject(dataID, kCreateObjectDefault, true, nullptr, nullptr, *data);
    const size_t baked = data->GetNavMeshTiles().size();
    ASSERT_GT(baked, 0u);
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, id);
    EXPECT_EQ(1, world.manager->GetDataInstanceCount());
    const NavMeshDataInstance* instance = world.manager->FindInstance(id);
    ASSERT_EQ(baked, instance->tileRefs.size());
    for (uint64_t ref : instance->tileRefs)
        EXPECT_NE(0u, ref);
    // The ground's top at its centre is on the mesh.
    NavMeshHit hit;
    EXPECT_TRUE(world.manager->SamplePosition(hit, Vector3f(0, 0.2f, 0), NavMeshQueryFilter(), 0.5f));
}
