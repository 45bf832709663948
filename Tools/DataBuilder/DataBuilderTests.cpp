// The data builder: descriptions parse or are refused with a reason, the folder holds the files
// the player reads, and the damage knobs produce files the reader refuses.
#include "Tools/DataBuilder/DataBuilder.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
const char kSmallGame[] = R"({
  "productName": "Tiny", "companyName": "Us",
  "time": {"fixedTimestep": 0.01},
  "tags": ["Enemy"],
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scenes": [
    {"path": "Assets/One.kavri", "objects": [
      {"name": "Root", "children": [{"name": "Child", "tag": "Enemy", "position": [1, 2, 3]}]}]},
    {"path": "Assets/Two.kavri", "generate": {"count": 5}}
  ]})";

// A temporary folder, the engine's file system and its read manager, which the reader opens
// files through.
class DataBuilderTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        m_CreatedReadManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedReadManager)
            InitializeAsyncReadManager();
    }
    void TearDown() override
    {
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        FileSystemTestFixture::TearDown();
    }

private:
    bool m_CreatedReadManager = false;
};

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The opened file, released at the end of the scope.
struct OpenedFile
{
    explicit OpenedFile(const std::string& path)
    {
        result = OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file);
    }
    ~OpenedFile()
    {
        if (file != nullptr)
            file->Release();
    }
    SerializedFile* file = nullptr;
    int result = -2;
};

GameDescription Parse(const char* json)
{
    GameDescription description;
    std::string error;
    EXPECT_TRUE(ParseGameDescription(json, description, error)) << error;
    return description;
}
} // namespace

TEST_F(DataBuilderTest, WritesTheFilesThePlayerReadsWithTheirObjects)
{
    GameDescription description = Parse(kSmallGame);
    std::string error;
    DataBuildSummary summary;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, &summary)) << error;
    EXPECT_EQ(7, summary.sceneObjectCount);
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1", "boot.config"})
        EXPECT_TRUE(Exists(Full("") + "/" + name)) << name;

    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    // Two game objects, each followed by its transform.
    ASSERT_EQ(4u, level0.file->GetObjects().size());
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(1));
    EXPECT_EQ(&kTypeRecordTransform, level0.file->GetTypeOfObject(2));
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(3));
    EXPECT_TRUE(level0.file->HasTypeTrees());

    OpenedFile managers(Full("") + "/globalgamemanagers");
    ASSERT_EQ(0, managers.result);
    // Slot n is local id n + 1.
    EXPECT_EQ(&kTypeRecordPlayerSettings, managers.file->GetTypeOfObject(1));
    EXPECT_EQ(&kTypeRecordTagManager, managers.file->GetTypeOfObject(3));
    EXPECT_EQ(&kTypeRecordTimeManager, managers.file->GetTypeOfObject(8));
    EXPECT_EQ(&kTypeRecordBuildSettings, managers.file->GetTypeOfObject(11));

    TimeManager time(kMemManager);
    managers.file->ReadObject(8, kCreateObjectDefault, true, nullptr, nullptr, time);
    EXPECT_FLOAT_EQ(0.01f, time.GetFixedDeltaTime());
    BuildSettings build(kMemManager);
    managers.file->ReadObject(11, kCreateObjectDefault, true, nullptr, nullptr, build);
    ASSERT_EQ(2, build.GetSceneCount());
    EXPECT_STREQ("Assets/Two.kavri", build.scenes[1].c_str());

    OpenedFile assets(Full("") + "/globalgamemanagers.assets");
    ASSERT_EQ(0, assets.result);
    EXPECT_EQ(&kTypeRecordPreloadData, assets.file->GetTypeOfObject(1));

    std::ifstream boot(Full("") + "/boot.config");
    std::string line;
    std::getline(boot, line);
    EXPECT_EQ("gfx-enable-gfx-jobs=0", line);
}

TEST_F(DataBuilderTest, DamagedFilesAreRefusedByTheReader)
{
    for (const char* kind : {"truncated", "wrong-version", "bad-type-tree", "object-past-end"})
    {
            GameDescription description = Parse(kSmallGame);
        description.damage.push_back(DataDamage{"globalgamemanagers", kind});
        std::string error;
        ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << kind << ": " << error;
        OpenedFile managers(Full("") + "/globalgamemanagers");
        EXPECT_NE(0, managers.result) << kind;
        OpenedFile level0(Full("") + "/level0");
        EXPECT_EQ(0, level0.result) << kind;
    }
}

TEST_F(DataBuilderTest, GeneratedObjectsCanCarryASecondComponent)
{
    GameDescription description = Parse(R"({"scenes": [{"path": "Assets/Many.kavri", "generate": {"count": 3, "components": 2}}]})");
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    // Each game object is followed by its transform and its plain component.
    ASSERT_EQ(9u, level0.file->GetObjects().size());
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(4));
    EXPECT_EQ(&kTypeRecordTransform, level0.file->GetTypeOfObject(5));
    EXPECT_EQ(&kTypeRecordComponent, level0.file->GetTypeOfObject(6));
}

TEST_F(DataBuilderTest, MissingFilesAreLeftOut)
{
    GameDescription description = Parse(kSmallGame);
    description.damage.push_back(DataDamage{"level0", "missing"});
    description.damage.push_back(DataDamage{"boot.config", "missing"});
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    EXPECT_FALSE(Exists(Full("") + "/level0"));
    EXPECT_FALSE(Exists(Full("") + "/boot.config"));
    EXPECT_TRUE(Exists(Full("") + "/level1"));
}

TEST_F(DataBuilderTest, UnknownTagIsAnError)
{
    GameDescription description = Parse(R"({"scenes": [{"path": "Assets/A.kavri", "objects": [{"name": "X", "tag": "Nope"}]}]})");
    std::string error;
    EXPECT_FALSE(BuildDataFolder(description, Full(""), error));
    EXPECT_EQ("Assets/A.kavri: unknown tag \"Nope\"", error);
}

TEST(GameDescription, MalformedDescriptionsAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"[]", "description: expected an object"},
        {"{}", "description.scenes: expected an array of scenes"},
        {R"({"scenes": [{}]})", "description.scenes[0].path: expected the scene's path"},
        {R"({"scenes": [{"path": "a", "objects": [{"layer": 40}]}]})", "description.scenes[0].objects[0].layer: expected a layer 0 to 31"},
        {R"({"scenes": [{"path": "a", "objects": [{"position": [1, 2]}]}]})", "description.scenes[0].objects[0].position: expected 3 numbers"},
        {R"({"scenes": [{"path": "a", "generate": {"count": 1, "components": 3}}]})", "description.scenes[0].generate.components: expected 1 or 2"},
        {R"({"layers": {"3": "Low"}, "scenes": []})", "description.layers.3: expected a user layer 8 to 31 with a name"},
        {R"({"damage": [{"file": "../x", "kind": "missing"}], "scenes": []})", "description.damage[0].file: expected a file name inside the data folder"},
        {R"({"damage": [{"file": "level0", "kind": "burnt"}], "scenes": []})",
            "description.damage[0].kind: expected missing, truncated, wrong-version, bad-type-tree or object-past-end"},
    };
    for (const Case& c : cases)
    {
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.json;
        EXPECT_EQ(c.error, error) << c.json;
    }
    GameDescription description;
    std::string error;
    EXPECT_FALSE(ParseGameDescription("{\"scenes\": [", description, error));
    EXPECT_EQ(0u, error.find("JSON error at offset"));
}

TEST(GameDescription, DeeplyNestedTextIsReadWithoutExhaustingTheCallStack)
{
    // Far deeper than any call stack holds one frame per level for.
    const size_t kDepth = 200000;
    struct Case
    {
        const char* name;
        std::string json;
        bool parses;
    };
    const Case cases[] = {
        {"unclosed", "{\"scenes\": " + std::string(kDepth, '['), false},
        {"closed", "{\"scenes\": [], \"tags\": " + std::string(kDepth, '[') + std::string(kDepth, ']') + "}", true},
    };
    for (const Case& c : cases)
    {
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.name;
        if (c.parses)
            EXPECT_EQ("description.tags: expected an array of strings", error) << c.name;
        else
            EXPECT_EQ(0u, error.find("JSON error at offset")) << c.name;
    }
}
