// The bindings without a runtime: what each call does to the engine, the log entries of script
// messages, and what the registration pass hands the runtime.
#include "Runtime/Bindings/ApplicationBindings.h"
#include "Runtime/Bindings/DebugBindings.h"
#include "Runtime/Bindings/GraphicsSettingsBindings.h"
#include "Runtime/Bindings/LightBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/QualitySettingsBindings.h"
#include "Runtime/Bindings/TimeBindings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<std::string, const void*>> s_Registered;

void RecordInternalCall(const char* name, const void* function)
{
    s_Registered.emplace_back(name, function);
}

// A managed wrapper as the bindings read it: the two header words, then the native pointer.
struct FakeWrapper
{
    void* header[2] = {nullptr, nullptr};
    Object* native = nullptr;
    MonoObject* AsManaged() { return reinterpret_cast<MonoObject*>(this); }
};
} // namespace

TEST(ApplicationBindings, QuitSetsBothFlagsAndCancelQuitClearsThem)
{
    InputQuitState& quit = GetInputQuitState();
    const InputQuitState saved = quit;
    quit.shouldQuit = false;
    quit.quitAccepted = false;
    Application_Quit();
    EXPECT_TRUE(quit.shouldQuit);
    EXPECT_TRUE(quit.quitAccepted);
    Application_CancelQuit();
    EXPECT_FALSE(quit.shouldQuit);
    EXPECT_FALSE(quit.quitAccepted);
    // Cancelling when no quit was asked for leaves the flags clear.
    Application_CancelQuit();
    EXPECT_FALSE(quit.shouldQuit);
    quit = saved;
}

TEST(DebugBindings, EachLogTypeReportsItsModeWithTheScriptFlag)
{
    struct Case
    {
        int32_t logType;
        uint32_t mode;
        LogType reported;
        const char* listened; // the text the log's listeners receive
    };
    const Case cases[] = {
        {0, 0x100 | 0x4000, kLogTypeError, "hi\n"},
        {1, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
        {2, 0x200 | 0x4000, kLogTypeWarning, "hi\n"},
        {3, 0x400 | 0x4000, kLogTypeLog, "hi\n"},
        {4, 0x20000 | 0x4000, kLogTypeException, "hi\n"},
        {5, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
        {-1, 0x200000 | 0x4000, kLogTypeAssert, "Assertion failed: hi\n"},
    };
    FakeScriptingStrings strings;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mode, ScriptLogModeOfLogType(c.logType)) << c.logType;
        EXPECT_EQ(c.reported, LogTypeFromMode(ScriptLogModeOfLogType(c.logType))) << c.logType;
        LogTestCapture capture;
        DebugLogHandler_Internal_Log(c.logType, strings.Make({'h', 'i'}, "hi"), nullptr);
        ASSERT_EQ(1u, capture.listened.size()) << c.logType;
        const CapturedListenerCall& entry = capture.listened[0];
        EXPECT_EQ(c.listened, entry.text);
        EXPECT_EQ(c.mode, entry.mode);
        EXPECT_EQ(kDebugBindingsFile, entry.file);
        EXPECT_EQ(kDebugBindingsLogLine, entry.line);
        EXPECT_EQ(0, entry.instanceID);
    }
}

TEST(DebugBindings, NullMessageLogsAnEmptyOne)
{
    FakeScriptingStrings strings;
    LogTestCapture capture;
    DebugLogHandler_Internal_Log(3, nullptr, nullptr);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("\n", capture.listened[0].text);
}

TEST(DebugBindings, ContextIDRidesAlongOnTheMainThreadOnly)
{
    FakeScriptingStrings strings;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    Object* native = ProduceObject(&kTypeRecordEditorExtension, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, native);
    FakeWrapper bound;
    bound.native = native;
    FakeWrapper unbound;
    ScriptingStringPtr message = strings.Make({'m'}, "m");
    LogTestCapture capture;
    DebugLogHandler_Internal_Log(3, message, bound.AsManaged());
    DebugLogHandler_Internal_Log(3, message, unbound.AsManaged());
    std::thread worker([&]() { DebugLogHandler_Internal_Log(3, message, bound.AsManaged()); });
    worker.join();
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ(native->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(0, capture.listened[1].instanceID);
    EXPECT_EQ(0, capture.listened[2].instanceID);
    DeleteObject(native);
}

TEST(TimeBindings, FrameCountIsZeroWithoutATimeManager)
{
    EXPECT_EQ(0, Time_get_frameCount());
}

TEST(Bindings, RegistrationPassHandsEveryNameWithItsFunctionOnce)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    s_Registered.clear();
    RegisterAllInternalCalls();
    const std::pair<const char*, const void*> expected[] = {
        {"KavriEngine.Application::Quit", reinterpret_cast<const void*>(&Application_Quit)},
        {"KavriEngine.Application::CancelQuit", reinterpret_cast<const void*>(&Application_CancelQuit)},
        {"KavriEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log)},
        {"KavriEngine.Time::get_frameCount", reinterpret_cast<const void*>(&Time_get_frameCount)},
        {"KavriEngine.QualitySettings::GetQualityLevel", reinterpret_cast<const void*>(&QualitySettings_GetQualityLevel)},
        {"KavriEngine.QualitySettings::get_masterTextureLimit", reinterpret_cast<const void*>(&QualitySettings_get_masterTextureLimit)},
        {"KavriEngine.QualitySettings::INTERNAL_set_shadowCascade4Split",
            reinterpret_cast<const void*>(&QualitySettings_INTERNAL_set_shadowCascade4Split)},
        {"KavriEngine.QualitySettings::set_blendWeights", reinterpret_cast<const void*>(&QualitySettings_set_blendWeights)},
        {"KavriEngine.Light::set_pixelLightCount", reinterpret_cast<const void*>(&Light_set_pixelLightCount)},
        {"KavriEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&Mesh_Internal_Create)},
        {"KavriEngine.Mesh::GetBaseVertexImpl", reinterpret_cast<const void*>(&Mesh_GetBaseVertexImpl)},
        {"KavriEngine.Mesh::AddBlendShapeFrame", reinterpret_cast<const void*>(&Mesh_AddBlendShapeFrame)},
        {"KavriEngine.Mesh::set_bindposes", reinterpret_cast<const void*>(&Mesh_set_bindposes)},
        {"KavriEngine.Rendering.GraphicsSettings::SetShaderMode", reinterpret_cast<const void*>(&GraphicsSettings_SetShaderMode)},
        {"KavriEngine.Rendering.GraphicsSettings::INTERNAL_set_transparencySortAxis",
            reinterpret_cast<const void*>(&GraphicsSettings_INTERNAL_set_transparencySortAxis)},
    };
    for (const auto& pair : expected)
    {
        int found = 0;
        for (const auto& registered : s_Registered)
            if (registered.first == pair.first)
            {
                ++found;
                EXPECT_EQ(pair.second, registered.second) << pair.first;
            }
        EXPECT_EQ(1, found) << pair.first;
    }
}

TEST(Bindings, RegistrarsDoNothingWithoutARuntime)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = nullptr;
    RegisterApplicationBindings();
    RegisterDebugLogHandlerBindings();
    RegisterTimeBindings();
    RegisterQualitySettingsBindings();
    RegisterGraphicsSettingsBindings();
    RegisterLightBindings();
    RegisterMeshBindings();
}

namespace
{
// A quality settings manager of the six default levels in its slot, the pushes recorded away.
class QualitySettingsBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayerPrefs::ResetStoreForTests();
        savedTargets = GetQualitySettingsTargetsProvider();
        SetQualitySettingsTargetsProvider(QualitySettingsTargetsProvider{});
        savedManager = GetManagerByIndexOrNull(kManagerQualitySettings);
        settings.Reset();
        SetManagerByIndex(kManagerQualitySettings, &settings);
    }
    void TearDown() override
    {
        SetManagerByIndex(kManagerQualitySettings, savedManager);
        SetQualitySettingsTargetsProvider(savedTargets);
        PlayerPrefs::ResetStoreForTests();
    }
    QualitySettings settings{kMemDefault};
    GameManager* savedManager = nullptr;
    QualitySettingsTargetsProvider savedTargets;
};
}

TEST_F(QualitySettingsBindingsTest, LevelCallsStepAndClampTheCurrentLevel)
{
    EXPECT_EQ(5, QualitySettings_GetQualityLevel());
    QualitySettings_IncreaseLevel(false);
    EXPECT_EQ(5, QualitySettings_GetQualityLevel()) << "no level above the last";
    QualitySettings_DecreaseLevel(true);
    EXPECT_EQ(4, QualitySettings_GetQualityLevel());
    QualitySettings_SetQualityLevel(-7, false);
    EXPECT_EQ(0, QualitySettings_GetQualityLevel());
    QualitySettings_DecreaseLevel(false);
    EXPECT_EQ(0, QualitySettings_GetQualityLevel());
    QualitySettings_SetQualityLevel(2, false);
    EXPECT_EQ(settings.GetLevel(2).pixelLightCount, QualitySettings_get_pixelLightCount()) << "getters read the current level";
    EXPECT_EQ(settings.GetLevel(2).lodBias, QualitySettings_get_lodBias());
    EXPECT_EQ(nullptr, QualitySettings_get_names()) << "no runtime, no array";
    Light_set_pixelLightCount(7);
    EXPECT_EQ(7, settings.GetLevel(2).pixelLightCount) << "the light's calls reach the current level";
    EXPECT_EQ(7, Light_get_pixelLightCount());
}

TEST_F(QualitySettingsBindingsTest, SettersWriteTheCurrentLevelThroughTheManager)
{
    QualitySettings_SetQualityLevel(1, false);
    QualitySettings_set_masterTextureLimit(2);
    QualitySettings_set_anisotropicFiltering(2);
    QualitySettings_set_shadowDistance(37.5f);
    QualitySettings_set_softParticles(true);
    QualitySettings_set_asyncUploadTimeSlice(7);
    QualitySettings_set_shadows(9);
    const Vector3f split(0.1f, 0.2f, 0.4f);
    QualitySettings_INTERNAL_set_shadowCascade4Split(&split);
    const QualitySetting& level = settings.GetLevel(1);
    EXPECT_EQ(2, level.textureQuality);
    EXPECT_EQ(2, level.anisotropicTextures);
    EXPECT_EQ(37.5f, level.shadowDistance);
    EXPECT_TRUE(level.softParticles);
    EXPECT_EQ(7, level.asyncUploadTimeSlice);
    EXPECT_EQ(2, level.shadows) << "the manager's clamp";
    EXPECT_EQ(2, QualitySettings_get_masterTextureLimit());
    EXPECT_EQ(2, QualitySettings_get_anisotropicFiltering());
    EXPECT_TRUE(QualitySettings_get_softParticles());
    Vector3f read(0, 0, 0);
    QualitySettings_INTERNAL_get_shadowCascade4Split(&read);
    EXPECT_EQ(split.y, read.y);
    EXPECT_EQ(settings.GetLevel(0).textureQuality, MakeDefaultQualityLevel(0).textureQuality) << "other levels untouched";
}

namespace
{
class GraphicsSettingsBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedManager = GetManagerByIndexOrNull(kManagerGraphicsSettings);
        SetManagerByIndex(kManagerGraphicsSettings, &settings);
    }
    void TearDown() override { SetManagerByIndex(kManagerGraphicsSettings, savedManager); }
    GraphicsSettings settings{kMemDefault};
    GameManager* savedManager = nullptr;
};
}

TEST_F(GraphicsSettingsBindingsTest, SortAxisIsStoredOnlyWhenAComponentDiffers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f axis(0, 1, 0);
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&axis);
    Vector3f read(9, 9, 9);
    GraphicsSettings_INTERNAL_get_transparencySortAxis(&read);
    EXPECT_EQ(1.0f, read.y);
    const Vector3f withNaN(0, nan, 0);
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&withNaN);
    EXPECT_TRUE(std::isnan(settings.m_TransparencySortAxis.y)) << "NaN counts as a change";
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&withNaN);
    EXPECT_TRUE(std::isnan(settings.m_TransparencySortAxis.y));
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&axis);
    EXPECT_EQ(axis.y, settings.m_TransparencySortAxis.y) << "and a NaN is replaced again";
    GraphicsSettings_set_transparencySortMode(3);
    EXPECT_EQ(3, GraphicsSettings_get_transparencySortMode());
}

TEST_F(GraphicsSettingsBindingsTest, ShaderModesAreStoredAsGivenAndOutOfRangeTypesNameTheDeferredRecord)
{
    GraphicsSettings_SetShaderMode(4, 0);
    EXPECT_EQ(0, settings.m_BuiltinShaders[4].m_Mode);
    GraphicsSettings_SetShaderMode(5, 77);
    EXPECT_EQ(77, GraphicsSettings_GetShaderMode(5)) << "no check of the mode";
    GraphicsSettings_SetShaderMode(-1, 2);
    EXPECT_EQ(2, settings.m_BuiltinShaders[0].m_Mode);
    EXPECT_EQ(2, GraphicsSettings_GetShaderMode(8));
    GraphicsSettings_set_lightsUseLinearIntensity(true);
    GraphicsSettings_set_lightsUseColorTemperature(true);
    EXPECT_TRUE(GraphicsSettings_get_lightsUseLinearIntensity());
    EXPECT_TRUE(GraphicsSettings_get_lightsUseColorTemperature());
    EXPECT_EQ(settings.HasShaderDefine(1, 3), GraphicsSettings_HasShaderDefineImpl(1, 3));
}
