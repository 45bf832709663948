// The data builder: descriptions parse or are refused with a reason, the folder holds the files
// the player reads, and the damage knobs produce files the reader refuses.
#include "Tools/DataBuilder/DataBuilder.h"

#include "KavriGameScripts.h"
#include "KavriManagedRuntimeFiles.h"
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"
#include "Tools/DataWriter/UIShaders.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Modules/TextRendering/Font.h"
#include "Tools/DataWriter/BuiltinFont.h"
#include "Tools/DataWriter/BuiltinSpotCookie.h"
#include "Tools/DataWriter/SkinningComputeShader.h"
#include "Tools/DataWriter/CubeFilterShaders.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Settings/BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The tests below count on these contents: scene 0 has Root and its Child, scene 1 has five
// generated objects, which makes seven game objects. The tag "Enemy" has to be listed because
// Child uses it, and the one bootConfig entry becomes the first line of boot.config.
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
class DataBuilderTest : public FileSystemWithReadManagerFixture
{
};

// stat follows links, so a link whose target is gone counts as absent. IsPlainFile below looks at
// the link itself.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The opened file, released at the end of the scope.
struct OpenedFile
{
    // The result is 0 when the reader accepts the file; the tests treat any other value as a
    // refusal. The file pointer can still be null then, so check result before using file.
    explicit OpenedFile(const std::string& path)
    {
        result = OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file);
    }
    // The guard covers an open that produced no file. Keep instances as plain locals: a copy would
    // hold the same pointer and release it a second time.
    ~OpenedFile()
    {
        if (file != nullptr)
            file->Release();
    }
    SerializedFile* file = nullptr;
    // Starts at a value other than 0 so that it cannot be taken for a successful open.
    int result = -2;
};

// Uses EXPECT because gtest's ASSERT macros can only be used in functions returning void. A bad
// description therefore marks the test as failed but still returns whatever was parsed.
GameDescription Parse(const char* json)
{
    GameDescription description;
    std::string error;
    EXPECT_TRUE(ParseGameDescription(json, description, error)) << error;
    return description;
}
} // namespace

// Builds the small game, then opens each serialized file with the engine's reader and compares the
// object types and a few stored values with the description.
TEST_F(DataBuilderTest, WritesTheFilesThePlayerReadsWithTheirObjects)
{
    GameDescription description = Parse(kSmallGame);
    std::string error;
    DataBuildSummary summary;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, &summary)) << error;
    // Root and Child from the first scene plus five generated objects from the second: 2 + 5 = 7.
    // Transforms are not counted.
    EXPECT_EQ(7, summary.sceneObjectCount);
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1", "boot.config"})
        EXPECT_TRUE(Exists(Full("") + "/" + name)) << name;

    // The number in the file name is the scene's index in the description, so level0 is
    // Assets/One.kavri.
    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    // Two game objects, each followed by its transform.
    ASSERT_EQ(4u, level0.file->GetObjects().size());
    // Local ids run from 1 in the order of writing: Root is 1, its transform 2, Child 3 and the
    // child's transform 4.
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(1));
    EXPECT_EQ(&kTypeRecordTransform, level0.file->GetTypeOfObject(2));
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(3));
    EXPECT_TRUE(level0.file->HasTypeTrees());

    OpenedFile managers(Full("") + "/globalgamemanagers");
    ASSERT_EQ(0, managers.result);
    // Slot n is local id n + 1.
    EXPECT_EQ(&kTypeRecordPlayerSettings, managers.file->GetTypeOfObject(1));
    // By the same rule id 3 is slot 2, id 8 is slot 7 and id 11 is slot 10. A change in the order
    // of the manager slots breaks these numbers.
    EXPECT_EQ(&kTypeRecordTagManager, managers.file->GetTypeOfObject(3));
    EXPECT_EQ(&kTypeRecordTimeManager, managers.file->GetTypeOfObject(8));
    EXPECT_EQ(&kTypeRecordBuildSettings, managers.file->GetTypeOfObject(11));

    // Reading into a fresh manager shows that the value came from the file: 0.01 is the
    // description's fixedTimestep.
    TimeManager time(kMemManager);
    managers.file->ReadObject(8, kCreateObjectDefault, true, nullptr, nullptr, time);
    EXPECT_FLOAT_EQ(0.01f, time.GetFixedDeltaTime());
    BuildSettings build(kMemManager);
    managers.file->ReadObject(11, kCreateObjectDefault, true, nullptr, nullptr, build);
    // The scene list keeps the description's order, so scenes[1] has the path of the scene stored
    // in level1.
    ASSERT_EQ(2, build.GetSceneCount());
    EXPECT_STREQ("Assets/Two.kavri", build.scenes[1].c_str());

    OpenedFile assets(Full("") + "/globalgamemanagers.assets");
    ASSERT_EQ(0, assets.result);
    EXPECT_EQ(&kTypeRecordPreloadData, assets.file->GetTypeOfObject(1));

    // The JSON pair "gfx-enable-gfx-jobs": "0" has to appear as one key=value line without quotes
    // or spaces.
    std::ifstream boot(Full("") + "/boot.config");
    std::string line;
    std::getline(boot, line);
    EXPECT_EQ("gfx-enable-gfx-jobs=0", line);
}

// The stored player settings show the splash screen unless the description turns it off.
TEST_F(DataBuilderTest, SplashScreenIsStoredOnUnlessDescribedOff)
{
    // One row per way to state the setting: left out, true and false. Leaving it out has to give
    // the same result as true.
    struct Case
    {
        const char* json;
        bool shown;
    };
    const Case cases[] = {{R"({"scenes": []})", true}, {R"({"splashScreen": true, "scenes": []})", true},
        {R"({"splashScreen": false, "scenes": []})", false}};
    for (const Case& c : cases)
    {
        // The cases share one folder, so each build replaces the files of the one before.
        // OpenedFile lives inside the loop body and releases its file before the next build
        // writes.
        std::string error;
        ASSERT_TRUE(BuildDataFolder(Parse(c.json), Full(""), error)) << error;
        OpenedFile managers(Full("") + "/globalgamemanagers");
        ASSERT_EQ(0, managers.result);
        PlayerSettings settings(kMemManager);
        // Player settings are slot 0 and so local id 1.
        managers.file->ReadObject(1, kCreateObjectDefault, true, nullptr, nullptr, settings);
        EXPECT_EQ(c.shown, settings.GetSplashScreenSettings().m_ShowKavriSplashScreen) << c.json;
    }
}

// A new game object is inactive until activated: the builder stores each object active unless the
// description says otherwise.
TEST_F(DataBuilderTest, GameObjectsAreStoredActiveUnlessDescribedInactive)
{
    // Builds one object that leaves "active" out and one that sets it to false, then reads both
    // back from the scene file.
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": [{"path": "a", "objects": [{"name": "On"}, {"name": "Off", "active": false}]}]})"), Full(""),
        error)) << error;
    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    const bool active[] = {true, false};
    for (int i = 0; i < 2; ++i)
    {
        // Each object takes two ids, itself and its transform, so object i has id 1 + 2 * i: "On"
        // is 1 and "Off" is 3.
        ASSERT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(1 + 2 * i));
        GameObject gameObject(kMemBaseObject);
        level0.file->ReadObject(1 + 2 * i, kCreateObjectDefault, true, nullptr, nullptr, gameObject);
        EXPECT_STREQ(i == 0 ? "On" : "Off", gameObject.GetName());
        EXPECT_EQ(active[i], gameObject.IsSelfActive()) << gameObject.GetName();
    }
}

// A drawn scene: the camera, the light and each shape's mesh filter and mesh renderer follow the
// transform; shapes of one colour share a material over the lit shader, which the built-in extra
// resources hold under its name, and the mesh filters name the built-in meshes.
TEST_F(DataBuilderTest, DrawnScenesStoreCameraLightShapesAndTheirMaterials)
{
    // Compares the whole type sequence of the scene file, then follows the references into the
    // resource files.
    std::string error;
    const char json[] = R"({"scenes": [{"path": "a", "objects": [
        {"name": "Eye", "camera": {"fieldOfView": 30, "background": [0.1, 0.2, 0.3, 1]}},
        {"name": "Sun", "light": {"type": "directional", "color": [1, 1, 0, 1], "intensity": 0.5}},
        {"name": "A", "mesh": "Cube", "color": [1, 0, 0, 1]},
        {"name": "B", "mesh": "Quad", "color": [1, 0, 0, 1]}]}]})";
    ASSERT_TRUE(BuildDataFolder(Parse(json), Full(""), error)) << error;
    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    std::vector<const TypeRecord*> types;
    // Collects the types in id order, which relies on the ids being contiguous from 1 to the
    // object count.
    for (int64_t id = 1; id <= int64_t(level0.file->GetObjects().size()); ++id)
        types.push_back(level0.file->GetTypeOfObject(id));
    // Eye takes ids 1 to 3 and Sun 4 to 6. The material is written once as id 7, ahead of the
    // first shape that needs it; A takes 8 to 11 and B 12 to 15. B has the same colour as A, so no
    // second material appears between them.
    const std::vector<const TypeRecord*> expected = {&kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordCamera,
        &kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordLight,
        &kTypeRecordMaterial, &kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordMeshFilter, &kTypeRecordMeshRenderer,
        &kTypeRecordGameObject, &kTypeRecordTransform, &kTypeRecordMeshFilter, &kTypeRecordMeshRenderer};
    EXPECT_EQ(expected, types);

    LightComponent light(kMemBaseObject);
    // Id 6 is the light, after Sun's game object (4) and transform (5).
    level0.file->ReadObject(6, kCreateObjectDefault, true, nullptr, nullptr, light);
    EXPECT_EQ(int32_t(kLightDirectional), light.GetData().m_Type);
    EXPECT_FLOAT_EQ(0.5f, light.GetData().m_Intensity);
    // Blue is the zero in the colour [1, 1, 0, 1]; the two ones beside it would not reveal swapped
    // channels.
    EXPECT_FLOAT_EQ(0.0f, light.GetData().m_Color.b);
    // External 1 is the first file a reference named: the material's shader, then the meshes.
    const ExternalReferenceList& externals = level0.file->GetExternalReferences();
    // Exactly two: the shapes' meshes share one file and add one entry between them, and the
    // shared material adds the shader's file.
    ASSERT_EQ(2u, externals.size());
    EXPECT_STREQ("Resources/kavri_builtin_extra", externals[0].m_PathName.c_str());
    EXPECT_STREQ("Library/kavri default resources", externals[1].m_PathName.c_str());

    OpenedFile extra(Full("") + "/Resources/kavri_builtin_extra");
    ASSERT_EQ(0, extra.result);
    // The lit shader is expected as the last object of the file, and with ids starting at 1 the
    // last id equals the object count. A shader written after it would break this lookup.
    const int64_t last = int64_t(extra.file->GetObjects().size());
    // Made on the heap through the engine's factory, so the test owns it and has to delete it
    // below.
    Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
    extra.file->ReadObject(last, kCreateObjectDefault, true, nullptr, nullptr, *shader);
    ASSERT_NE(nullptr, shader->GetParsedForm());
    EXPECT_STREQ("Kavri/Lit", shader->GetParsedForm()->m_Name.c_str());
    DeleteObject(shader);

    // A mesh name is checked when the folder is built, not when the text is parsed, so Parse
    // succeeds here. The message gives the scene's path, then the object's name, then the problem.
    EXPECT_FALSE(BuildDataFolder(Parse(R"({"scenes": [{"path": "a", "objects": [{"name": "A", "mesh": "Teapot"}]}]})"), Full(""), error));
    EXPECT_EQ("a: A: no built-in mesh \"Teapot\"", error);
}

TEST_F(DataBuilderTest, DamagedFilesAreRefusedByTheReader)
{
    // Four of the kinds a description may name; "missing" has its own test because it leaves no
    // file to open.
    for (const char* kind : {"truncated", "wrong-version", "bad-type-tree", "object-past-end"})
    {
            GameDescription description = Parse(kSmallGame);
        description.damage.push_back(DataDamage{"globalgamemanagers", kind});
        std::string error;
        // Damage is a requested result, not a failure: the build still has to return true.
        ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << kind << ": " << error;
        OpenedFile managers(Full("") + "/globalgamemanagers");
        // The tests require a refusal but not a particular code, since each kind may fail at a
        // different point of the reading.
        EXPECT_NE(0, managers.result) << kind;
        // The undamaged scene file has to open as usual, which shows that the damage stays within
        // the named file.
        OpenedFile level0(Full("") + "/level0");
        EXPECT_EQ(0, level0.result) << kind;
    }
}

// With "components": 2 each generated object carries a plain component besides its transform.
TEST_F(DataBuilderTest, GeneratedObjectsCanCarryASecondComponent)
{
    GameDescription description = Parse(R"({"scenes": [{"path": "Assets/Many.kavri", "generate": {"count": 3, "components": 2}}]})");
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    OpenedFile level0(Full("") + "/level0");
    ASSERT_EQ(0, level0.result);
    // Each game object is followed by its transform and its plain component.
    ASSERT_EQ(9u, level0.file->GetObjects().size());
    // Three objects of three entries give nine. The second object therefore starts at id 4, with
    // its transform at 5 and its component at 6.
    EXPECT_EQ(&kTypeRecordGameObject, level0.file->GetTypeOfObject(4));
    EXPECT_EQ(&kTypeRecordTransform, level0.file->GetTypeOfObject(5));
    EXPECT_EQ(&kTypeRecordComponent, level0.file->GetTypeOfObject(6));
}

// The "missing" kind works both for a serialized scene file and for the plain text boot.config,
// and several entries can apply to one build.
TEST_F(DataBuilderTest, MissingFilesAreLeftOut)
{
    GameDescription description = Parse(kSmallGame);
    description.damage.push_back(DataDamage{"level0", "missing"});
    description.damage.push_back(DataDamage{"boot.config", "missing"});
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    EXPECT_FALSE(Exists(Full("") + "/level0"));
    EXPECT_FALSE(Exists(Full("") + "/boot.config"));
    // Leaving level0 out does not renumber the scenes: the second one is still written as level1.
    EXPECT_TRUE(Exists(Full("") + "/level1"));
}

// The parser accepts any tag string; only the build compares it with the known tags. The error
// therefore begins with the scene's path and not with a place in the JSON.
TEST_F(DataBuilderTest, UnknownTagIsAnError)
{
    GameDescription description = Parse(R"({"scenes": [{"path": "Assets/A.kavri", "objects": [{"name": "X", "tag": "Nope"}]}]})");
    std::string error;
    EXPECT_FALSE(BuildDataFolder(description, Full(""), error));
    EXPECT_EQ("Assets/A.kavri: unknown tag \"Nope\"", error);
}

// Each refusal has to name the exact place as a path from the root, with array indices counted
// from 0, so the messages are compared in full.
TEST(GameDescription, MalformedDescriptionsAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* json;
        const char* error;
    };
    // Each row breaks one rule. Several sit on a boundary: a field of view of 180 is already
    // refused, "Game." has a namespace but no class after the dot, and "lib/" is a folder without
    // a file name. For graphicsAPIs, a value that is no array and a number out of range give
    // different messages.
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
        {R"({"scripting": [], "scenes": []})", "description.scripting: expected an object"},
        {R"({"scripting": {"assemblies": "Game.dll"}, "scenes": []})", "description.scripting.assemblies: expected an array of assembly paths"},
        {R"({"scripting": {"assemblies": ["lib/Game.so"]}, "scenes": []})", "description.scripting.assemblies[0]: expected the path of a .dll"},
        {R"({"scripting": {"assemblies": ["lib/"]}, "scenes": []})", "description.scripting.assemblies[0]: expected the path of a .dll"},
        {R"({"graphicsAPIs": 17, "scenes": []})", "description.graphicsAPIs: expected an array of renderer numbers"},
        {R"({"graphicsAPIs": [17, 40], "scenes": []})", "description.graphicsAPIs: expected an array of renderer numbers from 0 to 23"},
        {R"({"graphicsJobs": 1, "scenes": []})", "description.graphicsJobs: expected true or false"},
        {R"({"splashScreen": "off", "scenes": []})", "description.splashScreen: expected true or false"},
        {R"({"enableNativePlatformBackendsForNewInputSystem": "yes", "scenes": []})", "description.enableNativePlatformBackendsForNewInputSystem: expected true or false"},
        {R"({"disableOldInputManagerSupport": 0, "scenes": []})", "description.disableOldInputManagerSupport: expected true or false"},
        {R"({"scenes": [{"path": "a", "objects": [{"scripts": {}}]}]})", "description.scenes[0].objects[0].scripts: expected an array of script components"},
        {R"({"scenes": [{"path": "a", "objects": [{"scripts": [{"script": ""}]}]}]})",
            "description.scenes[0].objects[0].scripts[0].script: expected the script's class"},
        {R"({"scenes": [{"path": "a", "objects": [{"scripts": [{"script": "Game.", "fields": {}}]}]}]})",
            "description.scenes[0].objects[0].scripts[0].script: expected the script's class"},
        {R"({"scenes": [{"path": "a", "objects": [{"scripts": [{"script": "A", "assembly": "../A.dll"}]}]}]})",
            "description.scenes[0].objects[0].scripts[0].assembly: expected the file name of a .dll"},
        {R"({"scenes": [{"path": "a", "objects": [{"scripts": [{"script": "A", "fields": {"n": [1]}}]}]}]})",
            "description.scenes[0].objects[0].scripts[0].fields.n: expected a number, true, false or a string"},
        {R"({"scenes": [{"path": "a", "generate": {"count": 2, "scripts": [7]}}]})", "description.scenes[0].generate.scripts[0]: expected {\"script\": \"<class>\"}"},
        {R"({"scenes": [{"path": "a", "objects": [{"camera": true}]}]})", "description.scenes[0].objects[0].camera: expected an object"},
        {R"({"scenes": [{"path": "a", "objects": [{"camera": {"fieldOfView": 180}}]}]})",
            "description.scenes[0].objects[0].camera.fieldOfView: expected degrees between 0 and 180"},
        {R"({"scenes": [{"path": "a", "objects": [{"camera": {"background": [0, 0, 0]}}]}]})",
            "description.scenes[0].objects[0].camera.background: expected 4 numbers"},
        {R"({"scenes": [{"path": "a", "objects": [{"light": {"type": "area"}}]}]})",
            "description.scenes[0].objects[0].light.type: expected \"directional\", \"point\" or \"spot\""},
        {R"({"scenes": [{"path": "a", "objects": [{"light": {"intensity": "high"}}]}]})",
            "description.scenes[0].objects[0].light.intensity: expected a number"},
        {R"({"scenes": [{"path": "a", "objects": [{"mesh": ""}]}]})", "description.scenes[0].objects[0].mesh: expected a built-in mesh name"},
        {R"({"scenes": [{"path": "a", "objects": [{"mesh": "Cube", "color": [1, 0, 0]}]}]})",
            "description.scenes[0].objects[0].color: expected 4 numbers"},
    };
    for (const Case& c : cases)
    {
        // A fresh description and error for each row, so nothing left by an earlier refusal can
        // affect the next.
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.json;
        EXPECT_EQ(c.error, error) << c.json;
    }
    // Text that is not JSON at all is reported by offset instead of by place. A find result of 0
    // means the message starts with these words; the offset itself is not fixed by the test.
    GameDescription description;
    std::string error;
    EXPECT_FALSE(ParseGameDescription("{\"scenes\": [", description, error));
    EXPECT_EQ(0u, error.find("JSON error at offset"));
}

// A description that says nothing about graphics leaves the list empty, jobs off and the job mode
// 0.
TEST(GameDescription, GraphicsApisAndJobsAreReadAndDefaultToNone)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": []})", description, error)) << error;
    EXPECT_TRUE(description.graphicsAPIs.empty());
    EXPECT_FALSE(description.graphicsJobs);
    EXPECT_EQ(0, description.graphicsJobMode);
    ASSERT_TRUE(ParseGameDescription(R"({"graphicsAPIs": [21, 17, 4], "graphicsJobs": true, "graphicsJobMode": 1, "scenes": []})",
        description, error)) << error;
    // The renderers keep the order in which they are listed, unsorted. The extra parentheses keep
    // the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int32_t>{21, 17, 4}), description.graphicsAPIs);
    EXPECT_TRUE(description.graphicsJobs);
    EXPECT_EQ(1, description.graphicsJobMode);
}

// Both texts nest 200000 arrays. A reader that used one call per level would crash here instead of
// returning an error.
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
    // The flag parses speaks of the JSON syntax alone. "unclosed" ends in the middle of the arrays
    // and is a syntax error, while "closed" is valid JSON whose tags have the wrong type. Both are
    // refused, for different reasons.
    const Case cases[] = {
        {"unclosed", "{\"scenes\": " + std::string(kDepth, '['), false},
        {"closed", "{\"scenes\": [], \"tags\": " + std::string(kDepth, '[') + std::string(kDepth, ']') + "}", true},
    };
    for (const Case& c : cases)
    {
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.name;
        // Getting the message about tags proves that the whole nested value was read and then
        // examined, not dropped for its depth.
        if (c.parses)
            EXPECT_EQ("description.tags: expected an array of strings", error) << c.name;
        else
            EXPECT_EQ(0u, error.find("JSON error at offset")) << c.name;
    }
}

namespace
{
// Reads in binary so that libraries compare byte for byte. A file that cannot be opened gives an
// empty string, so a comparison of two files says something only when at least one is known to
// exist.
std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// lstat does not follow links, so a symbolic link fails this test even when its target is a
// regular file.
bool IsPlainFile(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

// Builds with one game assembly and checks that the managed folder and both runtime folders hold
// real copies with the expected contents.
TEST_F(DataBuilderTest, ScriptingLaysOutTheManagedFolderAndBothRuntimeFolders)
{
    // The empty "scripting" object is enough to turn scripting on. The assembly is added in code
    // because its path is a macro of this build, and a macro is not expanded inside a raw string.
    GameDescription description = Parse(R"({"scenes": [], "scripting": {}})");
    description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_FIXTURES);
    std::string error;
    DataBuildSummary summary;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, &summary)) << error;
    // The source files of this build; the copies in the folder are compared with them further
    // down.
    const ManagedRuntimeFiles files = GetBuiltManagedRuntimeFiles();
    // These names are relative to the data folder, and the summary has to list them in the same
    // form for the search below to find them.
    for (const char* name : {"Managed/mscorlib.dll", "Managed/KavriEngine.dll", "Managed/KavriEngine.CoreModule.dll", "Managed/KavriTestFixtures.dll",
             "Mono/x86/libmono.so", "MonoBleedingEdge/x86/libmonobdwgc-2.0.so", "Mono/etc/mono/config", "MonoBleedingEdge/etc/mono/config",
             "Mono/libmono-native.so", "MonoBleedingEdge/libmono-native.so"})
    {
        // Copies, never links: the folder is moved and shipped as it is.
        EXPECT_TRUE(IsPlainFile(Full(name))) << name;
        EXPECT_NE(summary.filesWritten.end(), std::find(summary.filesWritten.begin(), summary.filesWritten.end(), name)) << name;
    }
    // Every module assembly of this build ships beside the engine's.
    for (const std::string& module : GetEngineModuleAssemblyNames())
    {
        EXPECT_TRUE(IsPlainFile(Full(("Managed/" + module).c_str()))) << module;
        // The contents are compared as well, since a file of the right name could still be empty
        // or come from another module.
        EXPECT_EQ(ReadFileText(files.engineAssemblyFolder + "/" + module), ReadFileText(Full(("Managed/" + module).c_str()))) << module;
    }
    // One adapter library serves both runtime folders: the same bytes are stored under two
    // different file names.
    EXPECT_EQ(ReadFileText(files.adapterLibrary), ReadFileText(Full("Mono/x86/libmono.so")));
    EXPECT_EQ(ReadFileText(files.adapterLibrary), ReadFileText(Full("MonoBleedingEdge/x86/libmonobdwgc-2.0.so")));
    EXPECT_EQ(ReadFileText(files.classLibrary), ReadFileText(Full("Managed/mscorlib.dll")));
    // The collector's path may be empty, and then the test expects nothing of it. When there is
    // one, both runtime folders need their own copy.
    if (!files.collectorLibrary.empty())
    {
        // The i386 collector is not installed on the system: it travels beside the adapter.
        EXPECT_TRUE(IsPlainFile(Full("Mono/x86/libmonoboehm-2.0.so.1")));
        EXPECT_TRUE(IsPlainFile(Full("MonoBleedingEdge/x86/libmonoboehm-2.0.so.1")));
    }
    // Each folder's config maps the native helper to its own copy, relative to the managed folder.
    for (const char* folder : {"Mono", "MonoBleedingEdge"})
    {
        // For "Mono" the target has to read ../Mono/libmono-native.so. The second check makes sure
        // that no entry going through $mono_libdir is left in the text.
        const std::string config = ReadFileText(Full(std::string(folder) + "/etc/mono/config"));
        EXPECT_NE(std::string::npos, config.find("target=\"../" + std::string(folder) + "/libmono-native.so\"")) << folder;
        EXPECT_EQ(std::string::npos, config.find("$mono_libdir/libmono-native.so")) << folder;
    }
}

// A script refers to its assembly by position in this list, so the test fixes the positions and
// not only the names.
TEST_F(DataBuilderTest, ScriptManagerListsTheAssembliesByIndex)
{
    GameDescription description = Parse(R"({"scenes": [], "scripting": {}})");
    description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_FIXTURES);
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    OpenedFile managers(Full("") + "/globalgamemanagers");
    ASSERT_EQ(0, managers.result);
    // Slot 5, local id 6.
    ASSERT_EQ(&kTypeRecordMonoManager, managers.file->GetTypeOfObject(6));
    MonoManager manager(kMemManager);
    managers.file->ReadObject(6, kCreateObjectDefault, true, nullptr, nullptr, manager);
    const dynamic_array<EngineString>& names = manager.GetAssemblyNames();
    // 48 places belong to the engine: 0 and 1 for the two fixed assemblies and 2 to 47 for the
    // modules. The one game assembly comes after them at index 48, which makes 49.
    ASSERT_EQ(49u, names.size());
    EXPECT_STREQ("KavriEngine.dll", names[0].c_str());
    EXPECT_STREQ("KavriEngine.CoreModule.dll", names[1].c_str());
    // The modules' assemblies of this build follow at the module indices; the rest stay empty.
    const std::vector<std::string> modules = GetEngineModuleAssemblyNames();
    // The module range has 46 places. Requiring fewer modules than that means the loop below meets
    // at least one empty place as well as the filled ones.
    ASSERT_LT(modules.size(), 46u);
    // Index i holds module i - 2. With 10 modules, for example, index 11 would hold the last one,
    // modules[9], and index 12 would be the first empty name.
    for (size_t i = 2; i < 48; ++i)
        EXPECT_EQ(i - 2 < modules.size() ? modules[i - 2] : std::string(), names[i].c_str()) << i;
    EXPECT_STREQ("KavriTestFixtures.dll", names[48].c_str());
    // The list of assembly types runs parallel to the names, so both need the same length.
    EXPECT_EQ(49u, manager.GetAssemblyTypes().size());

    // Without scripting the manager lists the engine's assemblies and no game assembly.
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": []})"), Full("plain"), error)) << error;
    // This build goes into a folder of its own because the first folder's managers file is still
    // open in this scope.
    OpenedFile plain(Full("plain") + "/globalgamemanagers");
    ASSERT_EQ(0, plain.result);
    MonoManager engineOnly(kMemManager);
    plain.file->ReadObject(6, kCreateObjectDefault, true, nullptr, nullptr, engineOnly);
    // Only the 48 engine places remain, so a game without scripts keeps the same engine indices.
    ASSERT_EQ(48u, engineOnly.GetAssemblyNames().size());
    EXPECT_STREQ("KavriEngine.dll", engineOnly.GetAssemblyNames()[0].c_str());
    EXPECT_STREQ("KavriEngine.CoreModule.dll", engineOnly.GetAssemblyNames()[1].c_str());
}

// Checks the stored mapper object and the file it refers to; the next test resolves the names
// themselves.
TEST_F(DataBuilderTest, ShaderNameMapIsWrittenInItsSlot)
{
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": []})"), Full(""), error)) << error;
    OpenedFile managers(Full("") + "/globalgamemanagers");
    ASSERT_EQ(0, managers.result);
    // Slot 4, local id 5.
    ASSERT_EQ(&kTypeRecordScriptMapper, managers.file->GetTypeOfObject(5));
    // Read straight from the file without a persistent store, so the shader references are not
    // followed here.
    ScriptMapper mapper(kMemManager);
    managers.file->ReadObject(5, kCreateObjectDefault, true, nullptr, nullptr, mapper);
    EXPECT_FALSE(mapper.GetPreloadShaders());
    // The map names the hidden built-in shaders of the built-in extra resources.
    const ExternalReferenceList& externals = managers.file->GetExternalReferences();
    // Searches the whole list because the position of the entry depends on which reference was
    // written first.
    bool namesExtra = false;
    for (size_t i = 0; i < externals.size(); ++i)
        namesExtra = namesExtra || std::string(externals[i].m_PathName.c_str()) == "Resources/kavri_builtin_extra";
    EXPECT_TRUE(namesExtra);
}

// The engine looks its hidden shaders (cube filters, blits, GUI textures and the rest) up by
// name: over a player store on the built folder, the stored name map finds each one in the
// built-in extra resources, and the graphics settings' built-in records (depth-normals, lens flare,
// light halo, the deferred paths', motion vectors, screen-space shadows) resolve to theirs.
TEST_F(DataBuilderTest, HiddenShadersAreFoundByNameThroughTheStoredMap)
{
    // Goes through the engine's own loading path: a persistent store is set up on the built
    // folder, the mapper and the graphics settings are loaded from it, and each name is then
    // resolved.
    std::string error;
    DataBuildSummary summary;
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": []})"), Full(""), error, &summary)) << error;
    EXPECT_NE(summary.filesWritten.end(), std::find(summary.filesWritten.begin(), summary.filesWritten.end(), "Resources/kavri_builtin_extra"));
    // The player works in its data folder, where the remapped extra resources lie.
    SetCurrentDirectory(Path(""));
    // A local object that is made the process-wide store by the next line. The pointer has to be
    // cleared before the test ends, because the store dies with this scope.
    PlayerPersistentStore store;
    SetPersistentStore(&store);
    // Registered before the first load, since references to the built-in resource files are found
    // through these remaps.
    RegisterStartupPathRemaps(store, Path(""));
    // Starts after the build and the set-up, so the final check covers only messages logged while
    // loading and looking up.
    LogTestCapture capture;
    const EngineString managersPath((Full("") + "/globalgamemanagers").c_str());
    // Local id 5 is slot 4, the mapper. The type is checked before the cast below because loading
    // returns a plain Object.
    Object* loaded = LoadObjectByInstanceID(store.InstanceIDForPathAndLocalID(managersPath, 5));
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->IsDerivedFrom(&kTypeRecordScriptMapper));
    const ScriptMapper& mapper = *static_cast<ScriptMapper*>(loaded);
    // Gathers the names from the same constants and lists the writer's headers provide, so a
    // shader added to one of those lists is covered without a change here.
    std::vector<const char*> names(std::begin(kCubeFilterShaderNames), std::end(kCubeFilterShaderNames));
    for (const char* name : GetHiddenShaderNames())
        names.push_back(name);
    names.push_back(kBlitCopyWithDepthShaderName);
    names.push_back(kCompositingShaderDataName);
    names.push_back(kUIDefaultShaderName);
    // Equal counts, together with the lookup of each name below, show that the map holds no
    // further entries.
    EXPECT_EQ(names.size(), mapper.GetShaders().GetObjectToName().size());
    std::vector<Object*> shaders;
    for (const char* name : names)
    {
        // Each lookup has to return a loaded shader, not just a stored name. The pointers are kept
        // so the shaders can be destroyed at the end.
        Shader* shader = mapper.LookUpShader(EngineString(name));
        ASSERT_NE(nullptr, shader) << name;
        shaders.push_back(shader);
        // Named by its parsed form once loaded (no device here runs its programs).
        EXPECT_STREQ(name, shader->GetShaderName().c_str());
    }
    // An unknown name gives null instead of some substitute shader.
    EXPECT_EQ(nullptr, mapper.LookUpShader(EngineString("Hidden/CubeNone")));

    // Slot 6, local id 7.
    Object* settingsObject = LoadObjectByInstanceID(store.InstanceIDForPathAndLocalID(managersPath, 7));
    ASSERT_NE(nullptr, settingsObject);
    ASSERT_TRUE(settingsObject->IsDerivedFrom(&kTypeRecordGraphicsSettings));
    // The cast relies on the type check just above.
    GraphicsSettings& settings = *static_cast<GraphicsSettings*>(settingsObject);
    const std::vector<BuiltinShaderRecord> records = GetBuiltinShaderRecords();
    // Fixes the number of records, so a record that disappears is noticed even though the loop
    // below would simply run one time fewer.
    EXPECT_EQ(8u, records.size());
    for (const BuiltinShaderRecord& record : records)
    {
        // Resolving the stored reference loads its target if needed.
        Shader* shader = settings.GetBuiltinShaderSettings(record.type).m_Shader.Get();
        ASSERT_NE(nullptr, shader) << record.shaderName;
        // Compares pointers: the name and the settings' reference have to lead to the same loaded
        // object, not to two copies of one shader.
        EXPECT_EQ(mapper.LookUpShader(EngineString(record.shaderName)), shader);
    }
    // Loading must be silent: even when all lookups succeed, a captured message fails the test.
    EXPECT_TRUE(capture.listened.empty());
    // The loaded objects go while the store is still set, and the store pointer is cleared last.
    // Each shader is in the list once because the names differ, so none is destroyed twice.
    for (Object* shader : shaders)
        DestroyObjectImmediate(shader, true);
    DestroyObjectImmediate(settingsObject, true);
    DestroyObjectImmediate(loaded, true);
    SetPersistentStore(nullptr);
}

// The player always starts the runtime: a game without scripts ships it with the engine's
// assemblies and no game assembly.
TEST_F(DataBuilderTest, WithoutScriptingTheRuntimeShipsWithoutGameAssemblies)
{
    // This description has no "scripting" entry at all, unlike the empty one used elsewhere, which
    // turns scripting on.
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": []})"), Full(""), error)) << error;
    for (const char* name : {"Managed/mscorlib.dll", "Managed/KavriEngine.dll", "Managed/KavriEngine.CoreModule.dll", "Mono/x86/libmono.so",
             "MonoBleedingEdge/x86/libmonobdwgc-2.0.so"})
        EXPECT_TRUE(IsPlainFile(Full(name))) << name;
    // Assembly-CSharp.dll is the default assembly name for script components, so it is the file
    // that would appear if a game assembly had been added.
    EXPECT_FALSE(Exists(Full("Managed/Assembly-CSharp.dll")));
}

// Parsing checks only that the path names a .dll; whether the file exists is found out when it is
// copied. The error repeats the path as it was given.
TEST_F(DataBuilderTest, MissingScriptAssemblyIsAnError)
{
    GameDescription description = Parse(R"({"scenes": [], "scripting": {"assemblies": ["/nonexistent/Game.dll"]}})");
    std::string error;
    EXPECT_FALSE(BuildDataFolder(description, Full(""), error));
    EXPECT_EQ("missing /nonexistent/Game.dll", error);
}

// A layout over an earlier one replaces a link with a copy and leaves the link's target alone.
TEST_F(DataBuilderTest, LayoutNeverWritesThroughALinkLeftInTheFolder)
{
    // Lies in the test's folder but outside Managed, and holds text that can be recognised if it
    // survives.
    const std::string outside = Full("outside.dll");
    {
        // The inner scope closes the stream, so the text is on disk before the build starts.
        std::ofstream file(outside);
        file << "not an assembly";
    }
    ASSERT_EQ(0, mkdir(Full("Managed").c_str(), 0755));
    // Opening this path for writing would follow the link and overwrite the outside file. The link
    // therefore has to be removed or replaced before the assembly is copied.
    ASSERT_EQ(0, symlink(outside.c_str(), Full("Managed/KavriEngine.dll").c_str()));
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": [], "scripting": {}})"), Full(""), error)) << error;
    // Both halves are needed: the path is now a regular file, and the old target still has its own
    // text.
    EXPECT_TRUE(IsPlainFile(Full("Managed/KavriEngine.dll")));
    EXPECT_EQ("not an assembly", ReadFileText(outside));
}

// Covers how scripts are read from the text; nothing is built, so the classes need not exist.
TEST(GameDescription, ScriptComponentsNameTheirClassAssemblyAndFieldValues)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": [{"path": "a", "objects": [{"name": "G", "scripts": [
        {"script": "Game.Counter", "fields": {"n": 300, "speed": 1.5, "on": true, "label": "x", "big": 4294967296}},
        {"script": "Other", "assembly": "Tools.dll"}]}],
        "generate": {"count": 3, "scripts": [{"script": "Counter"}]}}]})", description, error)) << error;
    const std::vector<ScriptComponentDescription>& scripts = description.scenes[0].roots[0].scripts;
    ASSERT_EQ(2u, scripts.size());
    EXPECT_EQ("Game.Counter", scripts[0].script);
    // The first script names no assembly and gets the default one; the second keeps its
    // "Tools.dll".
    EXPECT_EQ("Assembly-CSharp.dll", scripts[0].assembly);
    // Fields keep the order of the text, which is why the checks below can go by index.
    ASSERT_EQ(5u, scripts[0].fields.size());
    // The kind follows from how the value is written: 300 is a whole number and becomes an
    // integer, while 1.5 becomes a number.
    EXPECT_EQ(ScriptFieldValue::kInteger, scripts[0].fields[0].kind);
    EXPECT_EQ(300, scripts[0].fields[0].integer);
    EXPECT_EQ(ScriptFieldValue::kNumber, scripts[0].fields[1].kind);
    EXPECT_EQ(1.5, scripts[0].fields[1].number);
    EXPECT_EQ(ScriptFieldValue::kBoolean, scripts[0].fields[2].kind);
    EXPECT_TRUE(scripts[0].fields[2].boolean);
    EXPECT_EQ(ScriptFieldValue::kText, scripts[0].fields[3].kind);
    EXPECT_EQ("x", scripts[0].fields[3].text);
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit value can hold, so
    // integers have to be kept in 64 bits.
    EXPECT_EQ(4294967296, scripts[0].fields[4].integer);
    EXPECT_EQ("Tools.dll", scripts[1].assembly);
    EXPECT_EQ(1u, description.scenes[0].generated.scripts.size());
    EXPECT_TRUE(HasScriptComponents(description));
    // The script sits on a child, so the search has to go down the hierarchy and not stop at the
    // root objects.
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": [{"path": "a", "objects": [{"children": [{"scripts": [{"script": "A"}]}]}]}]})", description, error));
    EXPECT_TRUE(HasScriptComponents(description));
    // Scripts on a generator count only if it makes objects; with a count of 0 no script component
    // would be written.
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": [{"path": "a", "generate": {"count": 0, "scripts": [{"script": "A"}]}}]})", description, error));
    EXPECT_FALSE(HasScriptComponents(description));
}

// Scripts are written by the runtime of the folder being built; a game that has none cannot
// carry script components.
TEST_F(DataBuilderTest, ScriptComponentsNeedTheGamesScripting)
{
    // The description parses without error, since the rule links two separate parts of it. The
    // build makes the check and refuses the scene.
    std::string error;
    EXPECT_FALSE(BuildDataFolder(Parse(R"({"scenes": [{"path": "a", "objects": [{"scripts": [{"script": "FrameCounter"}]}]}]})"), Full(""), error));
    EXPECT_EQ("scene objects carry script components, but the game has no \"scripting\"", error);
}

// Tests the loading of a description from a file, which unlike parsing plain text has a folder to
// resolve relative paths against.
TEST_F(DataBuilderTest, ScriptAssembliesAreFoundBesideTheDescription)
{
    const std::string path = Full("game.json");
    {
        // The block ends before the load so that the stream is closed and its text written out.
        std::ofstream file(path);
        file << R"({"scenes": [], "scripting": {"assemblies": ["Scripts/Game.dll", "/abs/Other.dll"]}})";
    }
    GameDescription description;
    std::string error;
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;
    EXPECT_TRUE(description.scripting.enabled);
    // The relative path is joined to the description's folder and the absolute one stays as it is.
    // Neither file exists, so loading does not look for them as an error.
    EXPECT_EQ((std::vector<std::string>{Full("Scripts/Game.dll"), "/abs/Other.dll"}), description.scripting.assemblies);
    // A game assembly this build compiled is taken from the build unless one lies beside the
    // description.
    {
        std::ofstream file(path);
        file << R"({"scenes": [], "scripting": {"assemblies": ["Assembly-CSharp.dll"]}})";
    }
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;
    // Here no such file lies beside the description, so the bare name resolves to the scripts
    // folder of this build.
    EXPECT_EQ((std::vector<std::string>{std::string(KAVRI_GAME_SCRIPTS_FOLDER) + "/Assembly-CSharp.dll"}), description.scripting.assemblies);
    {
        // The content is no assembly, and that does not matter: the choice depends on the file
        // being there, and loading a description does not read the assembly.
        std::ofstream file(Full("Assembly-CSharp.dll"));
        file << "beside";
    }
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;
    // With the same text as before, the file beside the description now takes precedence over the
    // one from the build.
    EXPECT_EQ((std::vector<std::string>{Full("Assembly-CSharp.dll")}), description.scripting.assemblies);
}

// The names the scene's primitives, the render paths and the render settings ask for, through the
// provider the primitives use, over a player store with the start-up remaps on the built folder.
TEST_F(DataBuilderTest, BuiltinMeshesOfTheBuiltFolderAreFoundByTheirResourceNames)
{
    // Follows the route of the running player: build the folder, set up a store with the remaps,
    // register the built-in resources, then ask for them by name.
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(kSmallGame), Full(""), error)) << error;
    // As this is a local object, the global pointer to it has to be cleared before the test
    // returns.
    PlayerPersistentStore store;
    SetPersistentStore(&store);
    RegisterStartupPathRemaps(store, Path(""));
    // Destroyed and made again so that the registration starts from an empty table, whatever an
    // earlier test left there.
    DestroyBuiltinResources();
    CreateBuiltinResources();
    RegisterBuiltinResources();
    // The provider has to be set by now, because the loop below calls it directly.
    ASSERT_NE(nullptr, GetBuiltinResourceProvider());
    std::vector<std::string> names;
    // Takes the names from the primitives' own descriptions, so a primitive that asks for a mesh
    // the folder lacks fails here. Names repeated by the list below do no harm; they are just
    // looked up again.
    for (uint32_t type = 0; type < kPrimitiveTypeCount; ++type)
        names.push_back(GetPrimitiveDescription(type)->builtinMesh);
    for (const char* name : {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx", "Sphere.fbx", "Cylinder.fbx", "Plane.fbx", "Capsule.fbx"})
        names.push_back(name);
    LogTestCapture capture;
    for (const std::string& name : names)
    {
        // Looks up by type and name together and returns a plain Object, so the type is checked
        // before the cast.
        Object* object = GetBuiltinResourceProvider()(&kTypeRecordMesh, EngineString(name.c_str()));
        ASSERT_NE(nullptr, object) << name;
        ASSERT_TRUE(object->IsDerivedFrom(&kTypeRecordMesh)) << name;
        const Mesh& mesh = *static_cast<Mesh*>(object);
        // At least 4 vertices and 6 indices, which is what a quad of two triangles needs. The
        // bound rules out an empty mesh without fixing the detail of the shapes.
        EXPECT_GT(mesh.GetVertexCount(), 3u) << name;
        EXPECT_GT(mesh.GetTotalIndexCount(), 5u) << name;
    }
    // A scene's render settings start with the spot cookie, which loads as the texture it names.
    RenderSettings settings;
    // Reset fills in the defaults, among them the reference to the cookie that is resolved on the
    // next line.
    settings.Reset();
    Object* cookie = FindOrLoadPPtrTarget(settings.m_SpotCookie);
    ASSERT_NE(nullptr, cookie);
    ASSERT_TRUE(cookie->IsDerivedFrom(&kTypeRecordTexture2D));
    EXPECT_STREQ("Soft.psd", static_cast<Texture2D*>(cookie)->GetName());
    EXPECT_EQ(kBuiltinSpotCookieSize, static_cast<Texture2D*>(cookie)->GetDataWidth());
    // The device's compute skinning finds its kernels the same way.
    ComputeShaderBase* skinning = FindBuiltinSkinningComputeShader();
    ASSERT_NE(nullptr, skinning);
    // Twelve kernels in the first variant: the lookup has to return the complete shader and not an
    // empty one.
    EXPECT_EQ(12u, static_cast<ComputeShader*>(skinning)->GetVariants()[0].kernels.size());
    EXPECT_TRUE(capture.listened.empty());
    // Unloading comes first, while the store is still set. The resources are then made again, so
    // later tests find a fresh object without this folder's registrations.
    GetBuiltinResources().UnloadAll();
    DestroyBuiltinResources();
    CreateBuiltinResources();
    SetPersistentStore(nullptr);
}

// Opens the default resources file directly and checks its fixed local ids, because built-in
// objects are referred to by these numbers and moving one would break the references.
TEST_F(DataBuilderTest, DefaultResourcesHoldTheErrorAndClearShadersAndTheBuiltinMeshes)
{
    GameDescription description = Parse(kSmallGame);
    std::string error;
    DataBuildSummary summary;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error, &summary)) << error;
    OpenedFile resources(Full("") + "/Resources/kavri default resources");
    ASSERT_EQ(0, resources.result);
    // Also the built-in font's four objects.
    EXPECT_EQ(8u + GetBuiltinMeshRows().size(), resources.file->GetObjects().size());
    {
        // The font needs all four parts at their own ids, so the types are checked one by one
        // before the font is read.
        EXPECT_EQ(&kTypeRecordMaterial, resources.file->GetTypeOfObject(kBuiltinFontMaterialLocalID));
        EXPECT_EQ(&kTypeRecordShader, resources.file->GetTypeOfObject(kBuiltinFontShaderLocalID));
        EXPECT_EQ(&kTypeRecordTexture2D, resources.file->GetTypeOfObject(kBuiltinFontTextureLocalID));
        ASSERT_EQ(&kTypeRecordFont, resources.file->GetTypeOfObject(kBuiltinFontLocalID));
        Font font(kMemBaseObject);
        resources.file->ReadObject(kBuiltinFontLocalID, kCreateObjectDefault, true, nullptr, nullptr, font);
        EXPECT_TRUE(font.GetImpl().IsDynamic());
        // A dynamic font draws its glyphs from the font data at run time, so the file has to carry
        // that data. The bound only tells a real font from an empty or cut one.
        EXPECT_GT(font.GetImpl().m_FontData.size(), 100000u);
        ASSERT_FALSE(font.GetImpl().m_FontNames.empty());
        EXPECT_STREQ("Arial", font.GetImpl().m_FontNames[0].c_str());
    }
    {
        // The default spot cookie: the engine's own falloff, clamped, black on its border.
        ASSERT_EQ(&kTypeRecordTexture2D, resources.file->GetTypeOfObject(kBuiltinSpotCookieLocalID));
        Texture2D cookie(kMemBaseObject, kCreateObjectDefault);
        // Read into a local texture without a persistent store, so the texels examined below come
        // from this file alone.
        resources.file->ReadObject(kBuiltinSpotCookieLocalID, kCreateObjectDefault, true, nullptr, nullptr, cookie);
        EXPECT_STREQ("Soft.psd", cookie.GetName());
        EXPECT_EQ(TextureFormat::kAlpha8, cookie.GetTextureFormat());
        // Both sizes are asserted, not just expected, because the sampling below computes indices
        // from this size and would otherwise read outside the data.
        ASSERT_EQ(kBuiltinSpotCookieSize, cookie.GetDataWidth());
        ASSERT_EQ(kBuiltinSpotCookieSize, cookie.GetDataHeight());
        EXPECT_EQ(1, cookie.GetSettings().m_WrapU);
        EXPECT_EQ(1, cookie.GetSettings().m_WrapV);
        const SharedTextureData* data = cookie.GetSharedTextureData();
        ASSERT_NE(nullptr, data);
        const uint8_t* texels = data->GetData();
        // Half the size is the texel next to the centre, since an even size has no exact middle
        // texel.
        const int32_t size = kBuiltinSpotCookieSize, middle = size / 2;
        struct Texel
        {
            int32_t x, y;
            uint8_t low, high;
        };
        // Each row gives a position and the range allowed there: almost full at the centre, zero
        // on two edges and near a corner, and a middling value eight texels from the centre.
        // Ranges are used so that small changes in rounding pass, while a flat or hard-edged image
        // fails.
        const Texel samples[] = {{middle, middle, 250, 255}, {0, middle, 0, 0}, {middle, size - 1, 0, 0}, {1, 1, 0, 0}, {middle + 8, middle, 100, 220}};
        for (const Texel& t : samples)
        {
            // Alpha8 has one byte per texel, stored row by row. With a width of 64, for example,
            // texel (40, 32) would be at 32 * 64 + 40 = 2088.
            const uint8_t value = texels[size_t(t.y) * size_t(size) + size_t(t.x)];
            EXPECT_LE(t.low, value) << t.x << "," << t.y;
            EXPECT_GE(t.high, value) << t.x << "," << t.y;
        }
    }
    // The mesh table supplies the ids, so a row without a mesh object in the file is reported with
    // its number.
    for (const BuiltinMeshRow& row : GetBuiltinMeshRows())
        EXPECT_EQ(&kTypeRecordMesh, resources.file->GetTypeOfObject(row.localID)) << row.localID;
    {
        Mesh cube(kMemBaseObject);
        // Local id 10202 is the cube. It has 24 vertices because each of the 6 faces keeps its own
        // 4, so that normals stay flat, and 36 indices from 6 faces of 2 triangles with 3 corners.
        resources.file->ReadObject(10202, kCreateObjectDefault, true, nullptr, nullptr, cube);
        EXPECT_STREQ("Cube", cube.GetName());
        EXPECT_EQ(24u, cube.GetVertexCount());
        EXPECT_EQ(36u, cube.GetTotalIndexCount());
        EXPECT_TRUE(cube.GetIsReadable());
        // The mesh is a local and does not go through the engine's delete function, so its cleanup
        // step is called by hand before the destructor runs.
        cube.CleanupBeforeDestroy();
    }
    // The ids of the error shader (17) and the clear shader (68); the types are checked before
    // either is read.
    EXPECT_EQ(&kTypeRecordShader, resources.file->GetTypeOfObject(17));
    EXPECT_EQ(&kTypeRecordShader, resources.file->GetTypeOfObject(68));
    // A shader has two names: the object's own, such as "Internal-Clear", and the one in its
    // parsed form, such as "Hidden/Kavri/Clear". Both are stored and both are checked.
    struct Case
    {
        int64_t localID;
        const char* objectName;
        const char* shaderName;
    };
    for (const Case& c : {Case{17, "Internal-ErrorShader", "Hidden/Kavri/ErrorShader"}, Case{68, "Internal-Clear", "Hidden/Kavri/Clear"}})
    {
        Shader shader(kMemShader, kCreateObjectDefault);
        resources.file->ReadObject(c.localID, kCreateObjectDefault, true, nullptr, nullptr, shader);
        // The qualified call asks for the name stored on the object, whatever Shader itself may
        // offer under that name.
        EXPECT_STREQ(c.objectName, shader.NamedObject::GetName());
        ASSERT_NE(nullptr, shader.GetParsedForm());
        EXPECT_STREQ(c.shaderName, shader.GetParsedForm()->m_Name.c_str());
        // One subshader each, so there is no fallback list to choose from.
        EXPECT_EQ(1u, shader.GetParsedForm()->m_SubShaders.size());
        shader.CleanupBeforeDestroy();
    }
    // The skinning kernels: an OpenGL core variant from 4.3 on and a Vulkan one, each with the
    // twelve kernels in the order the device picks them by.
    ASSERT_EQ(&kTypeRecordComputeShader, resources.file->GetTypeOfObject(kSkinningComputeShaderLocalID));
    // Read without a graphics device, so the checks concern the stored data and no kernel is run.
    ComputeShader kernels(kMemShader, kCreateObjectDefault);
    resources.file->ReadObject(kSkinningComputeShaderLocalID, kCreateObjectDefault, true, nullptr, nullptr, kernels);
    EXPECT_STREQ("internalskinning", kernels.GetName());
    ASSERT_EQ(2u, kernels.GetVariants().size());
    // The order of the variants is part of the check: OpenGL core first, Vulkan second.
    EXPECT_EQ(int32_t(kGfxRendererOpenGLCore), kernels.GetVariants()[0].targetRenderer);
    EXPECT_EQ(10, kernels.GetVariants()[0].targetLevel);
    EXPECT_EQ(int32_t(kGfxRendererVulkan), kernels.GetVariants()[1].targetRenderer);
    EXPECT_TRUE(kernels.GetVariants()[1].resourcesResolved);
    for (const ComputeShaderVariant& variant : kernels.GetVariants())
    {
        ASSERT_EQ(12u, variant.kernels.size());
        EXPECT_STREQ("Skin1", variant.kernels[0].name.GetName());
        // The index comes from the engine's own function for a channel mask and a bone count. This
        // ties the stored order to the one the device uses: position and normal with 2 bones has
        // to land on "Skin2N", and adding tangents with 4 bones on "Skin4NT".
        EXPECT_STREQ("Skin2N", variant.kernels[GetSkinningKernelIndex(kSkinChannelPosition | kSkinChannelNormal, 2)].name.GetName());
        EXPECT_STREQ("Skin4NT",
            variant.kernels[GetSkinningKernelIndex(kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent, 4)].name.GetName());
        // Names in the right order are not enough, so each kernel of both variants also has to
        // carry program code.
        for (const ComputeShaderKernel& kernel : variant.kernels)
            EXPECT_FALSE(kernel.code.empty()) << kernel.name.GetName();
    }
}
