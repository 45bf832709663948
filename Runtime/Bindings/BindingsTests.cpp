// The bindings without a runtime: what each call does to the engine, the log entries of script
// messages, and what the registration pass hands the runtime.
#include "Runtime/Bindings/ApplicationBindings.h"
#include "Runtime/Bindings/CameraBindings.h"
#include "Runtime/Bindings/DebugBindings.h"
#include "Runtime/Bindings/GLBindings.h"
#include "Runtime/Bindings/GraphicsSettingsBindings.h"
#include "Runtime/Bindings/LightBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/QualitySettingsBindings.h"
#include "Runtime/Bindings/SceneComponentBindings.h"
#include "Runtime/Bindings/TimeBindings.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Scene/SceneTestObjects.h"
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
// Calls the binding functions directly, as scripts would reach them, and checks what changes in
// the engine objects, the log and a recording graphics device. A FakeWrapper plays the managed
// object: a test points it at a native object and passes it as the binding's self or argument. The
// bindings find managers, devices, providers and callbacks through global slots, so fixtures and
// tests put their own there first and restore or clear them at the end. Plain function callbacks
// cannot carry state, so their results collect in file-level vectors that a test clears before
// use.
std::vector<std::pair<std::string, const void*>> s_Registered;

// Takes the place of the runtime's mono_add_internal_call, so its signature has to match that
// table entry. The name is copied into a std::string and stays readable after the registration
// pass.
void RecordInternalCall(const char* name, const void* function)
{
    s_Registered.emplace_back(name, function);
}

// A managed wrapper as the bindings read it: the two header words, then the native pointer.
struct FakeWrapper
{
    // Field order and size are the contract here: with 8-byte pointers the native pointer lies at
    // offset 16. A field added before it would make the bindings take something else for the
    // object.
    void* header[2] = {nullptr, nullptr};
    // Left null, it plays a managed object that has no native object behind it.
    Object* native = nullptr;
    // Only a cast, so the result is valid no longer than this wrapper lives, and the wrapper does
    // not own the native object.
    MonoObject* AsManaged() { return reinterpret_cast<MonoObject*>(this); }
};
} // namespace

// Both flags are cleared first, so the values seen after the quit call come from that call and not
// from an earlier test.
TEST(ApplicationBindings, QuitSetsBothFlagsAndCancelQuitClearsThem)
{
    InputQuitState& quit = GetInputQuitState();
    // The quit state is shared by the whole process. This copy goes back in the last line, and the
    // checks between are EXPECTs, which do not return early, so the restore is reached even when
    // one fails.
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

// Checks each row in three steps: the log type gives the mode, the mode maps back to the reported
// type, and a full log call delivers both to a listener. Type 3, for example, gives 0x400 | 0x4000
// = 0x4400, is reported as kLogTypeLog and arrives as "hi" with a line break added. Types 5 and -1
// lie outside 0 to 4 and share the result of type 1, the assert.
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
        // A new capture for each row, so that it holds this row's call alone and entry 0 is the
        // right one.
        LogTestCapture capture;
        DebugLogHandler_Internal_Log(c.logType, strings.Make({'h', 'i'}, "hi"), nullptr);
        // An ASSERT, because the next line takes element 0 and an empty list would make that
        // access invalid.
        ASSERT_EQ(1u, capture.listened.size()) << c.logType;
        const CapturedListenerCall& entry = capture.listened[0];
        EXPECT_EQ(c.listened, entry.text);
        EXPECT_EQ(c.mode, entry.mode);
        EXPECT_EQ(kDebugBindingsFile, entry.file);
        EXPECT_EQ(kDebugBindingsLogLine, entry.line);
        // The context argument was null, which is reported as instance id 0.
        EXPECT_EQ(0, entry.instanceID);
    }
}

// A null string is still logged and not dropped: the listener gets one entry whose text is just
// the line break added to each message.
TEST(DebugBindings, NullMessageLogsAnEmptyOne)
{
    FakeScriptingStrings strings;
    LogTestCapture capture;
    DebugLogHandler_Internal_Log(3, nullptr, nullptr);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("\n", capture.listened[0].text);
}

// Logs the same message three times: with a bound wrapper, with an unbound one, and with the bound
// one again from a worker thread. The first and third calls differ in their thread alone, so the 0
// in the third entry comes from the thread and not from the object.
TEST(DebugBindings, ContextIDRidesAlongOnTheMainThreadOnly)
{
    FakeScriptingStrings strings;
    // The type registry is shared by the process, so the core classes are registered only if no
    // earlier test has done it. The runtime indices are assigned after registration, when the
    // types are known, and before an object is produced.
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
    // Joining before the capture is read means the worker's entry has arrived. It also fixes the
    // order of the entries: bound, unbound, worker.
    worker.join();
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ(native->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(0, capture.listened[1].instanceID);
    EXPECT_EQ(0, capture.listened[2].instanceID);
    DeleteObject(native);
}

// Needs an empty time manager slot, so a test that installs a time manager has to take it out
// again. The getters then answer 0 instead of reading through a null manager.
TEST(TimeBindings, FrameCountAndTimeAreZeroWithoutATimeManager)
{
    EXPECT_EQ(0, Time_get_frameCount());
    EXPECT_EQ(0.0f, Time_get_time());
}

// The expected list is a selection of names from the binding groups, not the full table. Names and
// functions are matched by position, so an entry added to just one of the two arrays shifts those
// behind it; the pointer comparison then fails for a listed name after that place.
TEST(Bindings, RegistrationPassHandsEveryNameWithItsFunctionOnce)
{
    ScopedMonoFunctionTable runtime;
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    // The vector outlives the test, and entries left from an earlier pass would make the counts
    // below come out as 2.
    s_Registered.clear();
    RegisterAllInternalCalls();
    const std::pair<const char*, const void*> expected[] = {
        {"KavriEngine.Application::Quit", reinterpret_cast<const void*>(&Application_Quit)},
        {"KavriEngine.Application::CancelQuit", reinterpret_cast<const void*>(&Application_CancelQuit)},
        {"KavriEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log)},
        {"KavriEngine.Time::get_frameCount", reinterpret_cast<const void*>(&Time_get_frameCount)},
        {"KavriEngine.Time::get_time", reinterpret_cast<const void*>(&Time_get_time)},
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
        {"KavriEngine.MeshFilter::get_mesh", reinterpret_cast<const void*>(&MeshFilter_get_mesh)},
        {"KavriEngine.MeshRenderer::set_additionalVertexStreams", reinterpret_cast<const void*>(&MeshRenderer_set_additionalVertexStreams)},
        {"KavriEngine.Rendering.GraphicsSettings::SetShaderMode", reinterpret_cast<const void*>(&GraphicsSettings_SetShaderMode)},
        {"KavriEngine.Rendering.GraphicsSettings::INTERNAL_set_transparencySortAxis",
            reinterpret_cast<const void*>(&GraphicsSettings_INTERNAL_set_transparencySortAxis)},
        {"KavriEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", reinterpret_cast<const void*>(&Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint)},
        {"KavriEngine.Camera::INTERNAL_CALL_ViewportPointToRay", reinterpret_cast<const void*>(&Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay)},
        {"KavriEngine.Camera::get_scaledPixelHeight", reinterpret_cast<const void*>(&Camera_Get_Custom_PropScaledPixelHeight)},
        {"KavriEngine.Camera::INTERNAL_set_pixelRect", reinterpret_cast<const void*>(&Camera_CUSTOM_INTERNAL_set_pixelRect)},
        {"KavriEngine.Camera::CopyFrom", reinterpret_cast<const void*>(&Camera_CUSTOM_CopyFrom)},
        {"KavriEngine.Camera::SetTargetBuffersMRTImpl", reinterpret_cast<const void*>(&Camera_CUSTOM_SetTargetBuffersMRTImpl)},
        {"KavriEngine.Camera::Render", reinterpret_cast<const void*>(&Camera_CUSTOM_Render)},
        {"KavriEngine.Camera::RenderWithShader", reinterpret_cast<const void*>(&Camera_CUSTOM_RenderWithShader)},
        {"KavriEngine.Camera::SetupCurrent", reinterpret_cast<const void*>(&Camera_CUSTOM_SetupCurrent)},
        {"KavriEngine.Camera::GetAllCameras", reinterpret_cast<const void*>(&Camera_CUSTOM_GetAllCameras)},
    };
    for (const auto& pair : expected)
    {
        // The inner loop goes on after a match, so a name registered twice gives 2 and fails just
        // like a missing one, which gives 0.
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

// There is no expectation to read: the test passes when the registrars return. One that called
// through the null entry would crash the run.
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
    RegisterCameraBindings();
}

namespace
{
// A quality settings manager of the six default levels in its slot, the pushes recorded away.
class QualitySettingsBindingsTest : public ::testing::Test
{
protected:
    // Stored preferences are wiped before and after each test, so a quality level saved by one
    // cannot reach the next. The old provider and manager are read before their slots are
    // overwritten, and the settings are reset to their defaults before they go into the manager
    // table.
    void SetUp() override
    {
        PlayerPrefs::ResetStoreForTests();
        savedTargets = GetQualitySettingsTargetsProvider();
        // An empty provider, so that changing a level has no engine targets to push values to.
        SetQualitySettingsTargetsProvider(QualitySettingsTargetsProvider{});
        savedManager = GetManagerByIndexOrNull(kManagerQualitySettings);
        settings.Reset();
        SetManagerByIndex(kManagerQualitySettings, &settings);
    }
    void TearDown() override
    {
        // The settings object is a member of the fixture and dies with it; without this restore
        // the manager table would keep a pointer to a destroyed object.
        SetManagerByIndex(kManagerQualitySettings, savedManager);
        SetQualitySettingsTargetsProvider(savedTargets);
        PlayerPrefs::ResetStoreForTests();
    }
    QualitySettings settings{kMemDefault};
    GameManager* savedManager = nullptr;
    QualitySettingsTargetsProvider savedTargets;
};
}

// The six levels are numbered 0 to 5 and the test starts at the last. The current level then goes
// 5, 5 (nothing above), 4, 0 (-7 is clamped), 0 (nothing below) and 2.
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
    // Compared with the level's own fields and not with fixed numbers, so the test holds when the
    // default values are changed.
    EXPECT_EQ(settings.GetLevel(2).pixelLightCount, QualitySettings_get_pixelLightCount()) << "getters read the current level";
    EXPECT_EQ(settings.GetLevel(2).lodBias, QualitySettings_get_lodBias());
    EXPECT_EQ(nullptr, QualitySettings_get_names()) << "no runtime, no array";
    // The light's pixel light count has no storage of its own: the 7 lands in level 2, which was
    // made current above.
    Light_set_pixelLightCount(7);
    EXPECT_EQ(7, settings.GetLevel(2).pixelLightCount) << "the light's calls reach the current level";
    EXPECT_EQ(7, Light_get_pixelLightCount());
}

TEST_F(QualitySettingsBindingsTest, SettersWriteTheCurrentLevelThroughTheManager)
{
    // Makes level 1 current first, because the setters take no level argument and write to
    // whichever is current.
    QualitySettings_SetQualityLevel(1, false);
    QualitySettings_set_masterTextureLimit(2);
    QualitySettings_set_anisotropicFiltering(2);
    QualitySettings_set_shadowDistance(37.5f);
    QualitySettings_set_softParticles(true);
    QualitySettings_set_asyncUploadTimeSlice(7);
    // Outside the accepted range on purpose: the level holds 2 afterwards, not 9.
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
    // Starts at zero, so a getter that wrote nothing would leave y at 0 and fail against 0.2.
    Vector3f read(0, 0, 0);
    QualitySettings_INTERNAL_get_shadowCascade4Split(&read);
    EXPECT_EQ(split.y, read.y);
    EXPECT_EQ(settings.GetLevel(0).textureQuality, MakeDefaultQualityLevel(0).textureQuality) << "other levels untouched";
}

namespace
{
// Puts a new GraphicsSettings in the manager slot for each test. The bindings take no manager
// argument and find it there, so the tests can read its fields directly to see what was stored.
// The old manager has to go back in TearDown, since this one is destroyed with the fixture.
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

// Follows the y component through 1, NaN, NaN and 1. NaN is unequal to every number and to itself,
// so a test for inequality treats each of these steps as a change and stores it. A test built on
// less-than or greater-than would be false for NaN and could leave the old value in place.
TEST_F(GraphicsSettingsBindingsTest, SortAxisIsStoredOnlyWhenAComponentDiffers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f axis(0, 1, 0);
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&axis);
    // The nines differ from the stored axis, so a getter that writes nothing is noticed.
    Vector3f read(9, 9, 9);
    GraphicsSettings_INTERNAL_get_transparencySortAxis(&read);
    EXPECT_EQ(1.0f, read.y);
    const Vector3f withNaN(0, nan, 0);
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&withNaN);
    // Uses isnan because an equality check against NaN fails even when the NaN was stored.
    EXPECT_TRUE(std::isnan(settings.m_TransparencySortAxis.y)) << "NaN counts as a change";
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&withNaN);
    EXPECT_TRUE(std::isnan(settings.m_TransparencySortAxis.y));
    GraphicsSettings_INTERNAL_set_transparencySortAxis(&axis);
    EXPECT_EQ(axis.y, settings.m_TransparencySortAxis.y) << "and a NaN is replaced again";
    GraphicsSettings_set_transparencySortMode(3);
    EXPECT_EQ(3, GraphicsSettings_get_transparencySortMode());
}

// Types 4 and 5 reach their own records, while the out-of-range types -1 and 8 both end at record
// 0. The mode is stored as given, even 77, so a caller cannot count on reading back a known mode.
TEST_F(GraphicsSettingsBindingsTest, ShaderModesAreStoredAsGivenAndOutOfRangeTypesNameTheDeferredRecord)
{
    GraphicsSettings_SetShaderMode(4, 0);
    EXPECT_EQ(0, settings.m_BuiltinShaders[4].m_Mode);
    GraphicsSettings_SetShaderMode(5, 77);
    EXPECT_EQ(77, GraphicsSettings_GetShaderMode(5)) << "no check of the mode";
    GraphicsSettings_SetShaderMode(-1, 2);
    EXPECT_EQ(2, settings.m_BuiltinShaders[0].m_Mode);
    // Reads through another out-of-range type than the one written, which shows that 8 and -1
    // share record 0: the 2 stored through -1 comes back.
    EXPECT_EQ(2, GraphicsSettings_GetShaderMode(8));
    GraphicsSettings_set_lightsUseLinearIntensity(true);
    GraphicsSettings_set_lightsUseColorTemperature(true);
    EXPECT_TRUE(GraphicsSettings_get_lightsUseLinearIntensity());
    EXPECT_TRUE(GraphicsSettings_get_lightsUseColorTemperature());
    // Whatever the answer is, the binding has to agree with the direct call, with the two
    // arguments in the same order.
    EXPECT_EQ(settings.HasShaderDefine(1, 3), GraphicsSettings_HasShaderDefineImpl(1, 3));
}

namespace
{
// Camera 7 is a 256 x 128 render texture, 128 x 64 at its dynamic-resolution size.
const CameraTargetQueries kBindingTargets = {
    [](int32_t id, bool scaled, int32_t* w, int32_t* h) {
        *w = scaled ? 128 : 256, *h = scaled ? 64 : 128;
        // The sizes are written for other ids too, so a caller must go by this result and not by
        // the numbers.
        return id == 7;
    },
    [](int32_t) { return 0; },
    [](int32_t) { return false; },
    []() { return false; },
    [](int32_t) {},
    [](int32_t, bool*) { return false; },
};

// Gives each test a camera at (1, 2, 3) and a wrapper bound to it. The target queries are replaced
// after the base class has set up, so the fixture's own table is the one in force when the tests
// ask for target sizes.
class CameraBindingsTest : public CameraTestBase
{
protected:
    void SetUp() override
    {
        CameraTestBase::SetUp();
        SetCameraTargetQueries(&kBindingTargets);
        camera = MakeCamera(Vector3f(1, 2, 3));
        wrapper.native = camera;
    }
    Camera* camera = nullptr;
    FakeWrapper wrapper;
};
} // namespace

// The world point (2, 3, 13) lies (1, 1, 10) from the camera. It is sent to screen and viewport
// space and back, and then both rays through it are compared.
TEST_F(CameraBindingsTest, ConversionsAndRaysAreTheCamerasOwn)
{
    MonoObject* self = wrapper.AsManaged();
    const Vector3f world(2, 3, 13);
    Vector3f screen, viewport, back;
    Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(self, world, screen);
    // Tolerance 0, because the binding should pass on the camera's own result unchanged. The round
    // trips below go through an inverse and collect rounding error, so they are given some room.
    EXPECT_TRUE(VectorsNear(camera->WorldToScreenPoint(world), screen, 0));
    Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(self, screen, back);
    EXPECT_TRUE(VectorsNear(world, back, 1e-3f));
    Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(self, world, viewport);
    Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(self, viewport, back);
    EXPECT_TRUE(VectorsNear(world, back, 1e-3f));
    Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(self, screen, back);
    EXPECT_TRUE(VectorsNear(viewport, back, 1e-5f));
    Camera_CUSTOM_INTERNAL_CALL_ViewportToScreenPoint(self, viewport, back);
    EXPECT_TRUE(VectorsNear(screen, back, 1e-3f));

    Ray ray, viewportRay;
    // Only x and y go in, so the ray has a direction but no depth.
    Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(self, Vector2f(screen.x, screen.y), ray);
    Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(self, Vector2f(viewport.x, viewport.y), viewportRay);
    // The offset (1, 1, 10) has length sqrt(102), about 10.1, so the expected direction is about
    // (0.099, 0.099, 0.990). It is normalized because a ray keeps no distance to the point.
    EXPECT_TRUE(VectorsNear(Normalize(world - Vector3f(1, 2, 3)), ray.GetDirection(), 1e-4f));
    EXPECT_TRUE(VectorsNear(ray.GetDirection(), viewportRay.GetDirection(), 1e-4f));
}

namespace
{
// At file level because the registered callback is a plain function and has nowhere else to put
// what it saw.
std::vector<Camera*> s_RenderStarted;
void RecordRenderStarted(Camera* camera) { s_RenderStarted.push_back(camera); }
}

// Counts the render-started callback to show that each of the two render bindings starts one
// render of this very camera.
TEST_F(CameraBindingsTest, RenderCallsRunTheStandaloneRenderAndSetupCurrentMakesTheCameraCurrent)
{
    MonoObject* self = wrapper.AsManaged();
    // The job queue exists before the first render and is destroyed after the last use of the
    // camera here, so jobs issued by a render have a worker.
    CreateJobQueue("Camera Bindings", "Camera Bindings Worker", 1);
    s_RenderStarted.clear();
    GetEngineEventCallbacks().cameraRenderStarted.Register(RecordRenderStarted);
    Camera_CUSTOM_Render(self);
    Camera_CUSTOM_RenderDontRestore(self);
    // Has to name the same function that was registered. It comes before the checks, so renders in
    // later tests no longer reach the vector.
    GetEngineEventCallbacks().cameraRenderStarted.Unregister(RecordRenderStarted);
    EXPECT_EQ((std::vector<Camera*>{camera, camera}), s_RenderStarted);
    // The standalone state must be over once the calls return, not just while they run.
    EXPECT_FALSE(camera->IsInStandaloneRender());
    Camera_CUSTOM_SetupCurrent(self);
    EXPECT_EQ(camera, GetCameraRegistry().GetCurrentCamera());
    // The registry is global, so the camera is taken out before the fixture is done with it.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    DestroyJobQueue();
}

namespace
{
// Only the address is used, as a Material pointer that is not null. There is no material behind
// it, so nothing may read through that pointer; the drawSkybox below ignores it.
int s_SkyboxMaterial = 0;
Material* s_SceneSkybox = nullptr;
std::vector<Camera*> s_SkyboxDrawn;
// The lambdas capture nothing and work on the file-level variables instead. The material is looked
// up at each call, so a test can switch the skybox on halfway by setting s_SceneSkybox.
const CameraRenderProvider kGLSkyboxes = {
    .sceneSkyboxMaterial = []() { return s_SceneSkybox; },
    .drawSkybox = [](Camera& camera, Material*) { s_SkyboxDrawn.push_back(&camera); },
};
}

// Goes from no material, to a draw without a clear, to a draw with one. The recorded lists are not
// emptied in between, so the counts are running totals.
TEST_F(CameraBindingsTest, ClearWithSkyboxDrawsTheCamerasSkyboxOverItsSkyboxProjection)
{
    RecordingGfxDevice device;
    GfxDevice* savedDevice = GetGfxDevice();
    // The device is a local object, so the saved one has to be put back before the test returns.
    SetThreadGfxDevice(&device);
    SetCameraRenderProvider(&kGLSkyboxes);
    s_SkyboxDrawn.clear();
    s_SceneSkybox = nullptr;

    GL_ClearWithSkybox(true, wrapper.AsManaged());
    GL_ClearWithSkybox(true, nullptr);
    EXPECT_TRUE(s_SkyboxDrawn.empty()) << "no skybox material, or no camera: nothing is drawn";
    EXPECT_TRUE(device.CallsStartingWith("Clear(").empty());

    s_SceneSkybox = reinterpret_cast<Material*>(&s_SkyboxMaterial);
    GL_ClearWithSkybox(false, wrapper.AsManaged());
    EXPECT_EQ(std::vector<Camera*>{camera}, s_SkyboxDrawn);
    EXPECT_TRUE(device.CallsStartingWith("Clear(").empty()) << "depth kept when not asked";
    // The call leaves its matrices on the device, so they can be read afterwards. The expected
    // projection is the camera's skybox one for its own near plane, not its ordinary projection.
    Matrix4x4f skybox;
    camera->GetSkyboxProjectionMatrix(camera->GetNearClipPlane(), skybox);
    EXPECT_TRUE(MatricesNear(skybox, device.GetProjectionMatrix(), 1e-6f));
    EXPECT_TRUE(MatricesNear(camera->GetWorldToCameraMatrix(), device.GetViewMatrix(), 1e-6f));

    GL_ClearWithSkybox(true, wrapper.AsManaged());
    // The second draw in total: the first came from the call that kept the depth, which also
    // recorded no clear. That is why the clear count below is 1 and not 2.
    EXPECT_EQ(2u, s_SkyboxDrawn.size());
    EXPECT_EQ(1u, device.CallsStartingWith("Clear(").size()) << "depth and stencil cleared first";

    // Takes the test's provider out again, so later renders do not use its skybox functions.
    SetCameraRenderProvider(nullptr);
    SetThreadGfxDevice(savedDevice);
}

// Target 7 gives round numbers to follow. Half the width and the full height of 256 x 128 is 128 x
// 128, an aspect of 1. The same rectangle on the scaled 128 x 64 target is 64 x 64.
TEST_F(CameraBindingsTest, RectanglesAspectDisplayAndCopy)
{
    MonoObject* self = wrapper.AsManaged();
    camera->SetTargetTextureID(7);
    Camera_CUSTOM_INTERNAL_set_rect(self, Rectf(0, 0, 0.5f, 1));
    EXPECT_EQ(128, Camera_Get_Custom_PropPixelWidth(self));
    EXPECT_EQ(128, Camera_Get_Custom_PropPixelHeight(self));
    EXPECT_EQ(64, Camera_Get_Custom_PropScaledPixelWidth(self));
    EXPECT_EQ(64, Camera_Get_Custom_PropScaledPixelHeight(self));
    Rectf rect;
    Camera_CUSTOM_INTERNAL_get_pixelRect(self, rect);
    EXPECT_EQ(128.0f, rect.width);
    EXPECT_EQ(1.0f, Camera_Get_Custom_PropAspect(self));

    // Here pixels are turned back into fractions of the unscaled target: x is 64 / 256 = 0.25 and
    // the height is 64 / 128 = 0.5.
    Camera_CUSTOM_INTERNAL_set_pixelRect(self, Rectf(64, 32, 128, 64));
    Camera_CUSTOM_INTERNAL_get_rect(self, rect);
    EXPECT_EQ(0.25f, rect.x);
    EXPECT_EQ(0.5f, rect.height);
    // Setting an aspect makes it explicit, so it no longer follows the rectangle until the reset
    // below.
    Camera_Set_Custom_PropAspect(self, 3.0f);
    EXPECT_FALSE(camera->IsImplicitAspect());
    Camera_CUSTOM_ResetAspect(self);
    EXPECT_TRUE(camera->IsImplicitAspect());
    Camera_Set_Custom_PropTargetDisplay(self, 2);
    EXPECT_EQ(2, Camera_Get_Custom_PropTargetDisplay(self));
    Camera_Set_Custom_PropDepthTextureMode(self, 3);
    EXPECT_EQ(3u, camera->GetDepthTextureMode());
    EXPECT_EQ(3, Camera_Get_Custom_PropDepthTextureMode(self));

    Matrix4x4f culling = Matrix4x4f::identity;
    // This entry is 0 in the identity matrix, so reading back 4 proves that the given matrix was
    // stored.
    culling.Get(1, 3) = 4.0f;
    Camera_CUSTOM_INTERNAL_set_cullingMatrix(self, culling);
    Matrix4x4f read;
    Camera_CUSTOM_INTERNAL_get_cullingMatrix(self, read);
    EXPECT_EQ(4.0f, read.Get(1, 3));
    // After the reset the getter returns the camera's world-to-clip matrix again, compared
    // exactly.
    Camera_CUSTOM_ResetCullingMatrix(self);
    Camera_CUSTOM_INTERNAL_get_cullingMatrix(self, read);
    EXPECT_TRUE(MatricesNear(camera->GetWorldToClipMatrix(), read, 0));

    Camera* copy = MakeCamera();
    FakeWrapper copyWrapper;
    copyWrapper.native = copy;
    // The destination comes first and the source second. The copy takes over the target and
    // display as well as the position, although it was created without one being given.
    Camera_CUSTOM_CopyFrom(copyWrapper.AsManaged(), self);
    EXPECT_EQ(7, copy->GetTargetTextureID());
    EXPECT_EQ(2, copy->GetTargetDisplay());
    EXPECT_TRUE(VectorsNear(Vector3f(1, 2, 3), copy->GetPosition(), 1e-6f));
}

// Values are set through the bindings and read back through them or from the camera, so a binding
// wired to the wrong property shows up.
TEST_F(CameraBindingsTest, ProjectionSettingsMatricesAndReplacementReachTheCamera)
{
    MonoObject* self = wrapper.AsManaged();
    Camera_Set_Custom_PropFieldOfView(self, 90.0f);
    Camera_Set_Custom_PropNearClipPlane(self, 1.0f);
    Camera_Set_Custom_PropFarClipPlane(self, 50.0f);
    EXPECT_EQ(90.0f, Camera_Get_Custom_PropFieldOfView(self));
    Matrix4x4f projection;
    Camera_CUSTOM_INTERNAL_get_projectionMatrix(self, projection);
    Matrix4x4f expected;
    expected.SetPerspective(90.0f, camera->GetAspect(), 1.0f, 50.0f);
    EXPECT_TRUE(MatricesNear(expected, projection, 1e-6f));
    // An explicit projection holds until it is reset.
    Camera_CUSTOM_INTERNAL_set_projectionMatrix(self, Matrix4x4f::identity);
    // Changed while the explicit projection is in force. The getter must still return the
    // identity, yet the 30 is kept and shows in the matrix after the reset.
    Camera_Set_Custom_PropFieldOfView(self, 30.0f);
    Camera_CUSTOM_INTERNAL_get_projectionMatrix(self, projection);
    EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, projection, 0));
    Camera_CUSTOM_ResetProjectionMatrix(self);
    Camera_CUSTOM_INTERNAL_get_projectionMatrix(self, projection);
    expected.SetPerspective(30.0f, camera->GetAspect(), 1.0f, 50.0f);
    EXPECT_TRUE(MatricesNear(expected, projection, 1e-6f));

    Matrix4x4f view, inverse;
    Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(self, view);
    Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix(self, inverse);
    // The inverse of the view matrix places the camera in the world, so its position is the
    // camera's own, up to rounding.
    EXPECT_TRUE(VectorsNear(Vector3f(1, 2, 3), inverse.GetPosition(), 1e-5f));
    EXPECT_TRUE(MatricesNear(camera->GetWorldToCameraMatrix(), view, 0));

    Camera_Set_Custom_PropClearFlags(self, 2);
    Camera_CUSTOM_INTERNAL_set_backgroundColor(self, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    ColorRGBAf colour;
    Camera_CUSTOM_INTERNAL_get_backgroundColor(self, colour);
    EXPECT_EQ(2, Camera_Get_Custom_PropClearFlags(self));
    EXPECT_EQ(0.5f, colour.g);
    // The script side passes a signed int and the camera keeps 32 unsigned bits, so -1 selects
    // every layer.
    Camera_Set_Custom_PropCullingMask(self, -1);
    EXPECT_EQ(0xFFFFFFFFu, camera->GetCullingMask());

    // Objects of the wrong class store nothing.
    camera->SetTargetTextureID(7);
    // Passes the camera itself where a texture belongs. The target goes from 7 to 0, so an object
    // of the wrong class counts as none and does not leave the old target standing.
    Camera_Set_Custom_PropTargetTexture(self, self);
    EXPECT_EQ(0, camera->GetTargetTextureID());
    Camera_CUSTOM_SetReplacementShader(self, self, nullptr);
    EXPECT_EQ(0, camera->GetReplacementShaderID());
}

// A null array counts as zero buffers, which is below the minimum of 1. The camera logs one
// message and changes nothing: target 7, set beforehand to make this visible, is still there.
TEST_F(CameraBindingsTest, ANullArrayOfColourBuffersIsRefusedByTheCamera)
{
    camera->SetTargetTextureID(7);
    LogTestCapture capture;
    Camera_CUSTOM_SetTargetBuffersMRTImpl(wrapper.AsManaged(), nullptr, CameraRenderBuffer{0, nullptr});
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Camera.SetTargetBuffers takes 1 to 8 color buffers, not 0.\n", capture.listened[0].text);
    EXPECT_EQ(7, camera->GetTargetTextureID());
    EXPECT_FALSE(camera->HasExplicitBuffers());
}

// Each projector setter is followed by a read, because the stored value can differ from the one
// given. The limits replace values that are too close to zero or to each other, as with a field of
// view of 0, which reads back as 1e-8.
TEST(SceneComponentBindings, ProjectorStoresRunItsConsistencyCheckAndLensFlareValuesRoundTrip)
{
    SceneObjects objects;
    Projector* projector = objects.Make<Projector>();
    projector->Reset();
    FakeWrapper projectorWrapper;
    projectorWrapper.native = projector;
    MonoObject* self = projectorWrapper.AsManaged();
    Projector_set_nearClipPlane(self, 0.0f);
    EXPECT_FLOAT_EQ(0.01f, Projector_get_nearClipPlane(self)) << "a perspective near plane of 0";
    Projector_set_fieldOfView(self, 0.0f);
    EXPECT_FLOAT_EQ(1e-8f, Projector_get_fieldOfView(self));
    // Orthographic mode is switched on before the near plane is set to 5. The far plane is then
    // given the same value and moves to 5 + 0.01 = 5.01, so the two planes cannot coincide.
    Projector_set_orthographic(self, true);
    Projector_set_nearClipPlane(self, 5.0f);
    Projector_set_farClipPlane(self, 5.0f);
    EXPECT_TRUE(Projector_get_orthographic(self));
    EXPECT_FLOAT_EQ(5.01f, Projector_get_farClipPlane(self));
    // The size 1e-9 is below the smallest one kept, 1e-8, so the value grows to that size.
    Projector_set_aspectRatio(self, -1e-9f);
    EXPECT_FLOAT_EQ(-1e-8f, Projector_get_aspectRatio(self)) << "the sign is kept";
    Projector_set_orthographicSize(self, 3.0f);
    EXPECT_FLOAT_EQ(3.0f, Projector_get_orthographicSize(self));
    // Scripts see the mask as a signed int and the field holds it unsigned; all 32 bits survive
    // both ways, so -1 reads back as -1.
    Projector_set_ignoreLayers(self, -1);
    EXPECT_EQ(-1, Projector_get_ignoreLayers(self));
    EXPECT_EQ(0xFFFFFFFFu, projector->m_IgnoreLayers);
    Projector_set_material(self, nullptr);
    EXPECT_EQ(nullptr, Projector_get_material(self));

    LensFlare* lens = objects.Make<LensFlare>();
    lens->Reset();
    FakeWrapper lensWrapper;
    lensWrapper.native = lens;
    MonoObject* source = lensWrapper.AsManaged();
    // Brightness and fade speed get different values, so two bindings that were swapped or shared
    // one field would fail the reads below.
    LensFlare_set_brightness(source, 2.5f);
    LensFlare_set_fadeSpeed(source, 7.0f);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    LensFlare_set_color_Injected(source, &color);
    ColorRGBAf read;
    LensFlare_get_color_Injected(source, &read);
    EXPECT_EQ(2.5f, LensFlare_get_brightness(source));
    EXPECT_EQ(7.0f, LensFlare_get_fadeSpeed(source));
    EXPECT_EQ(0.75f, read.b);
    // Null is a valid argument that clears the reference, and the getter then returns null too.
    LensFlare_set_flare(source, nullptr);
    EXPECT_EQ(nullptr, LensFlare_get_flare(source));
}
