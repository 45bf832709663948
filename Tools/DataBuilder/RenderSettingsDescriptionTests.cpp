// The builder's lighting entries: a scene's render settings and sky reach the player's loader with
// their values and references, a camera clears with the sky, and bad entries are refused with
// their place.
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GameDescription.h"
#include "Tools/DataWriter/SkyboxShader.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks the lighting entries end to end: a JSON game description is parsed, built into a data
// folder, and read back through the player's loading code or directly from the level file. The
// fixture's Full gives the path of the folder that is built into and read from. Tests that load
// through the manager install a local store globally and must take it out again before they end.
// The refusal cases need no files, so they stop after parsing and compare the complete message.
class RenderSettingsDescriptionTest : public FileSystemWithReadManagerFixture
{
};

// Holds an opened level file for the length of a scope and releases it at the end. The result of
// opening is not examined here, so a test must assert that file is not null before using it.
struct OpenedFile
{
    explicit OpenedFile(const std::string& path)
    {
        OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file);
    }
    ~OpenedFile()
    {
        if (file != nullptr)
            file->Release();
    }
    SerializedFile* file = nullptr;
};

// A parse failure is reported but does not stop the test; the description is returned as far as it
// was filled.
GameDescription Parse(const char* json)
{
    GameDescription description;
    std::string error;
    EXPECT_TRUE(ParseGameDescription(json, description, error)) << error;
    return description;
}

// Some values are left out on purpose: ambientIntensity and the fog density should come back as
// engine defaults, and the back, right and left faces as black.
const char kSkyScene[] = R"({"scenes": [{"path": "a",
    "renderSettings": {"ambientMode": "flat", "ambientSkyColor": [0.3, 0.2, 0.1, 1],
        "fog": {"mode": "linear", "color": [0.6, 0.7, 0.8, 1], "start": 5, "end": 25},
        "sky": {"front": [0.1, 0.2, 0.9, 1], "up": [1, 1, 1, 1], "down": [0, 0.5, 0, 1]}},
    "objects": [{"name": "Eye", "camera": {"clearFlags": "skybox"}}]}]})";
} // namespace

// Over a player store on the built folder: the camera clears with the sky, the scene's render
// settings hold the described ambient and fog, and their sky material resolves, over the sky
// shader of the built-in extra resources (which the name map lists), with each face's colour in
// its property and black where the description names none.
TEST_F(RenderSettingsDescriptionTest, SceneSettingsAndTheirSkyReachTheLoader)
{
    std::string error;
    ASSERT_TRUE(BuildDataFolder(Parse(kSkyScene), Full(""), error)) << error;
    SetCurrentDirectory(Path(""));
    PlayerPersistentStore store;
    // The store is a local object installed globally, so it has to be replaced by null before this
    // function returns.
    SetPersistentStore(&store);
    RegisterStartupPathRemaps(store, Path(""));
    // The capture starts after the build, so the check for an empty log covers only what is loaded
    // from here on.
    LogTestCapture capture;
    const EngineString level((Full("") + "/level0").c_str());

    // The game object, its transform and camera, then the sky material and the settings.
    std::vector<Object*> loaded;
    // Local IDs start at 1, so ID n lands in loaded[n - 1]: the camera, ID 3, is loaded[2] and the
    // settings, ID 5, are loaded[4]. The order in which the builder writes the scene is therefore
    // part of what is tested.
    for (int64_t id = 1; id <= 5; ++id)
    {
        loaded.push_back(LoadObjectByInstanceID(store.InstanceIDForPathAndLocalID(level, id)));
        ASSERT_NE(nullptr, loaded.back()) << id;
    }
    ASSERT_TRUE(loaded[2]->IsDerivedFrom(&kTypeRecordCamera));
    // "skybox" is stored as 1.
    EXPECT_EQ(1u, static_cast<Camera*>(loaded[2])->GetClearFlags());
    ASSERT_TRUE(loaded[4]->IsDerivedFrom(&kTypeRecordRenderSettings));
    const RenderSettings& settings = *static_cast<RenderSettings*>(loaded[4]);
    // "flat" is stored as 3, not as its position in the list of names.
    EXPECT_EQ(3, settings.m_AmbientMode);
    EXPECT_FLOAT_EQ(0.3f, settings.m_AmbientSkyColor.r);
    EXPECT_FLOAT_EQ(0.1f, settings.m_AmbientSkyColor.b);
    EXPECT_FLOAT_EQ(1.0f, settings.m_AmbientIntensity) << "left out: the engine's default";
    EXPECT_TRUE(settings.GetFog());
    EXPECT_EQ(1, settings.GetFogMode());
    EXPECT_FLOAT_EQ(0.7f, settings.GetFogColor().g);
    EXPECT_FLOAT_EQ(5.0f, settings.GetLinearFogStart());
    EXPECT_FLOAT_EQ(25.0f, settings.GetLinearFogEnd());
    // The scene gives no density, so this is the engine's default.
    EXPECT_FLOAT_EQ(0.01f, settings.GetFogDensity());

    Object* skyObject = settings.GetSkyboxMaterial();
    // Compares pointers: the settings' reference must lead to the very material loaded above as ID
    // 4, not to a second copy.
    ASSERT_EQ(loaded[3], skyObject);
    const Material& sky = *static_cast<Material*>(skyObject);
    Shader* shader = sky.GetShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_STREQ(kFlatFaceSkyShaderName, shader->GetShaderName().c_str());
    // The rows are in the order front, back, right, left, up, down, so the three colours named in
    // the scene are rows 0, 4 and 5.
    const float faces[6][3] = {{0.1f, 0.2f, 0.9f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0.5f, 0}};
    for (int face = 0; face < 6; ++face)
    {
        const auto& colors = sky.GetSavedProperties().m_Colors;
        const auto found = colors.find(PropertyNameToID(kFlatFaceSkyColorNames[face]));
        // Faces the description does not name must be stored too. The ASSERT keeps the lines below
        // from reading through the end iterator.
        ASSERT_NE(colors.end(), found) << kFlatFaceSkyColorNames[face];
        EXPECT_FLOAT_EQ(faces[face][0], found->second.r) << kFlatFaceSkyColorNames[face];
        EXPECT_FLOAT_EQ(faces[face][1], found->second.g) << kFlatFaceSkyColorNames[face];
        EXPECT_FLOAT_EQ(faces[face][2], found->second.b) << kFlatFaceSkyColorNames[face];
    }

    // The name map finds the same shader by its name.
    Object* mapperObject = LoadObjectByInstanceID(store.InstanceIDForPathAndLocalID(EngineString((Full("") + "/globalgamemanagers").c_str()), 5));
    ASSERT_NE(nullptr, mapperObject);
    ASSERT_TRUE(mapperObject->IsDerivedFrom(&kTypeRecordScriptMapper));
    // The same pointer is expected as through the material, so both routes give one shader object.
    EXPECT_EQ(shader, static_cast<ScriptMapper*>(mapperObject)->LookUpShader(EngineString(kFlatFaceSkyShaderName)));
    EXPECT_TRUE(capture.listened.empty());

    DestroyObjectImmediate(mapperObject, true);
    // The transform and camera, loaded[1] and loaded[2], are not listed because they belong to the
    // game object and go with loaded[0].
    for (Object* object : {static_cast<Object*>(shader), loaded[4], loaded[3], loaded[0]})
        DestroyObjectImmediate(object, true);
    // Must come before the end of the scope, where store is destroyed; otherwise the global
    // pointer would outlive it.
    SetPersistentStore(nullptr);
}

// Without an entry the scene has no settings of its own (the player makes the default ones) and
// the camera clears to its colour; without a sky no sky shader is written.
TEST_F(RenderSettingsDescriptionTest, WithoutTheEntryNothingIsWritten)
{
    const GameDescription description = Parse(R"({"scenes": [{"path": "a", "objects": [{"name": "Eye", "camera": {}}]}]})");
    // 2 is "color". The key is absent, and ReadCameraClearFlags then leaves the description's
    // initial value as it is.
    EXPECT_EQ(2, description.scenes[0].roots[0].camera.clearFlags);
    std::string error;
    ASSERT_TRUE(BuildDataFolder(description, Full(""), error)) << error;
    OpenedFile level(Full("") + "/level0");
    ASSERT_NE(nullptr, level.file);
    // The game object, its transform and its camera make three; render settings or a sky material
    // would raise the count.
    EXPECT_EQ(3u, level.file->GetObjects().size());

    ASSERT_TRUE(BuildDataFolder(Parse(R"({"scenes": [{"path": "a", "renderSettings": {"fog": {}}}]})"), Full(""), error)) << error;
    OpenedFile fogged(Full("") + "/level0");
    ASSERT_NE(nullptr, fogged.file);
    // This scene has no game objects and no sky, so the settings are the only object and get local
    // ID 1.
    ASSERT_EQ(1u, fogged.file->GetObjects().size());
    EXPECT_EQ(&kTypeRecordRenderSettings, fogged.file->GetTypeOfObject(1));
    // Read into a standalone object straight from the file, so no persistent store is needed.
    RenderSettings settings(kMemBaseObject);
    fogged.file->ReadObject(1, kCreateObjectDefault, true, nullptr, nullptr, settings);
    EXPECT_TRUE(settings.GetFog());
    EXPECT_EQ(3, settings.GetFogMode()) << "the engine's default mode";
    EXPECT_EQ(nullptr, settings.GetSkyboxMaterial());
}

// The place is built up through the whole parser, so each message starts at
// "description.scenes[0]" and gains a part for each level down to the bad key.
TEST(RenderSettingsDescription, BadEntriesAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* json;
        const char* error;
    };
    // The cases cover wrong JSON types, unknown names, a colour with three channels, a colour with
    // a string as its third channel, an intensity below the range and an unknown sky face.
    const Case cases[] = {
        {R"({"scenes": [{"path": "a", "renderSettings": []}]})", "description.scenes[0].renderSettings: expected an object"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"ambientMode": "custom"}}]})",
            "description.scenes[0].renderSettings.ambientMode: expected \"skybox\", \"trilight\" or \"flat\""},
        {R"({"scenes": [{"path": "a", "renderSettings": {"ambientSkyColor": [1, 1, 1]}}]})",
            "description.scenes[0].renderSettings.ambientSkyColor: expected 4 numbers"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"ambientIntensity": -1}}]})",
            "description.scenes[0].renderSettings.ambientIntensity: expected a number from 0 to 8"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"fog": true}}]})", "description.scenes[0].renderSettings.fog: expected an object"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"fog": {"mode": 1}}}]})",
            "description.scenes[0].renderSettings.fog.mode: expected \"linear\", \"exponential\" or \"exponentialSquared\""},
        {R"({"scenes": [{"path": "a", "renderSettings": {"fog": {"end": "far"}}}]})",
            "description.scenes[0].renderSettings.fog.end: expected a number"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"sky": {"north": [0, 0, 0, 1]}}}]})",
            "description.scenes[0].renderSettings.sky.north: expected front, back, right, left, up or down"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"sky": {"up": [0, 0, "x", 1]}}}]})",
            "description.scenes[0].renderSettings.sky.up: expected 4 numbers"},
        {R"({"scenes": [{"path": "a", "renderSettings": {"sky": 1}}]})",
            "description.scenes[0].renderSettings.sky: expected an object of face colours"},
        {R"({"scenes": [{"path": "a", "objects": [{"camera": {"clearFlags": "sky"}}]}]})",
            "description.scenes[0].objects[0].camera.clearFlags: expected \"skybox\", \"color\", \"depth\" or \"nothing\""},
    };
    for (const Case& c : cases)
    {
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(c.json, description, error)) << c.json;
        // The whole message must match, so rewording an error in the readers means changing it
        // here as well.
        EXPECT_EQ(c.error, error) << c.json;
    }
}
