// The GL and global shader property calls from managed code against the real latest runtime,
// drawing on the recording device: Begin's mode check, a quad between Begin and End, the matrix
// stacks' messages, the viewport, the skybox clear, the global values and arrays with their list forms, the
// geometry tests and a renderer's materials.
#include "Runtime/Bindings/CameraBindings.h"
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/ComputeShaderBindings.h"
#include "Runtime/Bindings/GLBindings.h"
#include "Runtime/Bindings/GUIBindings.h"
#include "Runtime/Bindings/GraphicsBlitBindings.h"
#include "Runtime/Bindings/GraphicsCommandBindings.h"
#include "Runtime/Bindings/RenderTextureBindings.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Bindings/OcclusionBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/RendererBindings.h"
#include "Runtime/Bindings/ScriptableCullingBindings.h"
#include "Runtime/Bindings/ScriptableRenderContextBindings.h"
#include "Runtime/Bindings/ScriptableRenderPipelineEntry.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawShadows.h"
#include "Runtime/Graphics/ScriptableRenderLoop/LightIndices.h"
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullingParameters.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Runs scripts of a managed fixture assembly against the native bindings and compares both ends of
// each call. A fixture's SetUp brings up the script manager, registers the binding groups its
// tests need and puts a recording device in place. A test then builds native objects, hands them
// over as wrappers or raw handles and invokes a managed method by name. The script writes its
// findings to the runtime's test log, which is compared line by line before the recorded device
// calls and native state are examined. Devices, hooks, property sheets and queues are
// process-wide, so what a test installs is taken out again afterwards.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// An ordered transcript: comparing two of these compares the sequence too, so an expected list
// also fixes the order in which a script's steps or the device's calls happened.
typedef std::vector<std::string> Lines;

// The object must be a managed string or null, since the cast is not checked. Null becomes the
// text "(null)", so a failed call shows up in a comparison and is not confused with an empty
// string.
std::string StringOf(MonoObject* text)
{
    // Both branches are C strings, and the std::string is built from them before the converted
    // temporary dies at the end of the return statement.
    return text != nullptr ? ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(text)).c_str() : "(null)";
}

// Messages raised inside a managed call carry its stack trace after the text.
long CountStartingWith(const Lines& texts, const char* text)
{
    // rfind with position 0 can match nowhere but at the start, which makes this a prefix test
    // that does not scan the rest of the line.
    return std::count_if(texts.begin(), texts.end(), [text](const std::string& line) { return line.rfind(text, 0) == 0; });
}

// What the fixtures here share: the fixtures' script manager on the managed runtime with the
// engine's seams installed, after the list layout the engine checks when it loads the scripts (the
// list forms need it). Start is false when the test was skipped or failed and must go no further.
class ScriptingSession
{
public:
    // GoogleTest's fatal macros return from the function they stand in, not from its caller. The
    // set-up therefore sits in a helper, and its outcome is read back here from the manager
    // pointer and the test's skip and failure state.
    bool Start()
    {
        StartScripting();
        // All three conditions count: a layout assertion that fails comes after the manager was
        // made, so a non-null manager alone does not mean that the session is usable.
        return m_Manager != nullptr && !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
    }
    // Undoes StartScripting in reverse: the seams go before the manager they were installed over.
    // Clearing the pointer makes a second call do nothing.
    void Stop()
    {
        // A skipped test never made a manager, so there is nothing to take down; this lets a
        // fixture call Stop unconditionally.
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
        m_Manager = nullptr;
    }
    // Asks whether there is something to tear down, which differs from Start's result: after a
    // failed layout assertion Start returned false, yet this is true and the manager still has to
    // be destroyed.
    bool IsStarted() const { return m_Manager != nullptr; }

private:
    // Returns void because the fatal assertion and skip macros used inside need a function without
    // a result.
    void StartScripting()
    {
        // Comes first so that under the emulator neither the runtime nor a manager is touched, and
        // m_Manager stays null for Stop.
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        const CommonManagedClasses& common = GetCommonManagedClasses();
        // The manager is already stored at this point, so a failure here leaves the seams
        // uninstalled but still lets Stop destroy the manager.
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        InstallScriptingRuntimeSeams();
        // Lines written while the manager was being created would otherwise stand at the head of
        // the first transcript a test compares.
        MonoTestRuntime::Get().ClearTestLog();
    }

    // Owned by the session. Null means that nothing was started or that Stop has already run.
    MonoManager* m_Manager = nullptr;
};

// The fixture for calls that need no native scene: a script session plus a recording device set as
// the thread's device. A test calls Run with a method name, compares the lines and then looks into
// m_Device.
class GraphicsScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Leaving here keeps the bindings and the device uninstalled; GoogleTest then goes on to
        // TearDown without running the test's body.
        if (!m_Scripting.Start())
            return;
        RegisterGLBindings();
        RegisterShaderBindings();
        // The matrix stacks are shared by the process. A depth left behind by another test would
        // shift the point at which pushes and pops are refused, so they are reset here and again
        // in TearDown.
        ResetMatrixStacks();
        m_Device.shaderActive = true;
        // Asking for the geometry buffer now, ahead of ClearLog, keeps anything this first request
        // records out of the calls the tests count.
        m_Device.GetDynamicGeometryBuffer();
        SetThreadGfxDevice(&m_Device);
        // From here on the device log belongs to the test: what set-up recorded is dropped, so
        // exact counts such as one GetChunk hold.
        m_Device.ClearLog();
        MonoTestRuntime::Get().ClearTestLog();
    }
    // The device is a member of the fixture, so the thread must stop pointing at it before the
    // fixture is destroyed. The script session ends last.
    void TearDown() override
    {
        if (!m_Scripting.IsStarted())
            return;
        SetThreadGfxDevice(nullptr);
        ResetMatrixStacks();
        // Globals set by a script live in one process-wide sheet. Left there, they would break
        // later tests that expect a name to be missing.
        GetGlobalPropertySheet().Clear(false);
        m_Scripting.Stop();
    }

    // Invokes a static managed method without arguments and takes its transcript. The log is
    // emptied after reading, so a second Run in the same test starts from nothing. An exception
    // that escapes the script fails the test here under the method's name; the exceptions in the
    // expected lines were caught by the script itself.
    Lines Run(const char* method)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The last argument is the parameter count, which is part of the lookup: methods that take
        // wrappers are looked up with their own counts in the tests below.
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), method, 0);
        runtime.Invoke(found, nullptr, nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    ScriptingSession m_Scripting;
    RecordingGfxDevice m_Device;
};
}

TEST_F(GraphicsScripting, BeginRefusesOtherModesAndDrawsAQuad)
{
    // The two refused modes are raised as exceptions before any geometry is asked for, which is
    // why the device checks below can expect exactly one chunk from three Begin calls.
    const Lines expected = {
        "begin 0: System.ArgumentException: Invalid mode for GL.Begin: 0",
        "begin 3: System.ArgumentException: Invalid mode for GL.Begin: 3",
        "begin quads: ok",
    };
    EXPECT_EQ(expected, Run("GLModes"));
    // Only the quad asked for geometry: one chunk of quads (topology 2), four vertices drawn.
    const Lines chunks = m_Device.CallsStartingWith("GetChunk");
    ASSERT_EQ(1u, chunks.size());
    // Only the tail of the recorded call is matched, because its last argument is the topology;
    // the chunk's other arguments are left open.
    EXPECT_NE(std::string::npos, chunks[0].find(", 2)")) << chunks[0];
    RecordingDynamicGeometryBuffer& buffer = m_Device.GetRecordingGeometryBuffer();
    ASSERT_EQ(1u, buffer.released.size());
    // The expected size uses the stride recorded with the chunk, so the test fixes the number of
    // vertices without fixing the vertex format.
    EXPECT_EQ(4 * buffer.released[0].vertexStride, buffer.released[0].vertices.size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("DrawChunk").size());
}

TEST_F(GraphicsScripting, MatrixStacksReportTheirLimitsAndLoadsReachTheDevice)
{
    LogTestCapture capture;
    const Lines expected = {"ortho view identity: True", "wireframe: True"};
    EXPECT_EQ(expected, Run("GLMatrices"));
    // Fifteen pushes went in: fifteen pops succeed, the sixteenth and the extra one are refused.
    EXPECT_EQ(3, CountStartingWith(capture.ListenedTexts(), "Matrix stack full depth reached"));
    // Two refused pops go with each refused push: three pushes past the full depth give 3 messages
    // above, and 3 * 2 = 6 empty messages here.
    EXPECT_EQ(6, CountStartingWith(capture.ListenedTexts(), "Matrix stack empty"));
    EXPECT_EQ(Lines{"SetViewport(10, 21, 101, 50)"}, m_Device.CallsStartingWith("SetViewport"));
    // The pixel matrix over (0, 200) x (0, 100): its upper right corner is clip (1, 1).
    const Vector3f corner = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(200, 100, 0));
    // The matrix is read back from the device, so this also shows that the load got there. An axis
    // of 0..200 maps to -1..1, so x = 200 * 2 / 200 - 1 = 1, and for 0..100 y = 100 * 2 / 100 - 1
    // = 1. The tolerance takes up float rounding.
    EXPECT_NEAR(1.0f, corner.x, 1e-5f);
    EXPECT_NEAR(1.0f, corner.y, 1e-5f);
}

TEST_F(GraphicsScripting, GlobalValuesRoundTripAndBuiltinsReachTheDevice)
{
    // Besides plain round trips, the lines fix what a reader gets across kinds and for unset
    // names: an int reads as a float, a float as an int, a missing vector is all zero and a
    // missing matrix is the identity.
    const Lines expected = {
        "null id: -1",
        "same id: True",
        "int as float: 7",
        "float as int: -2",
        "missing vector: 0 0 0 0",
        "missing matrix identity: True",
        "vector: 1 2 3 4",
        "color: 0.5 0.25 1 0",
        "matrix: 2 3 4 5",
        "builtin vector: 9 8 7 1",
    };
    EXPECT_EQ(expected, Run("GlobalValues"));
    // The name belongs to a built-in parameter, so the value is looked up in the device's own
    // parameter block instead of in the global sheet.
    const Vector4f& builtin = m_Device.GetBuiltinParams().vectors[kShaderVecWorldSpaceCameraPos];
    EXPECT_EQ(9.0f, builtin.x);
    EXPECT_EQ(7.0f, builtin.z);
    // A built-in value must not leave a second copy on the global sheet as well, where it could go
    // out of step with the one the device holds.
    EXPECT_FALSE(GetGlobalPropertySheet().HasProperty(PropertyNameToID("_WorldSpaceCameraPos")));
}

TEST_F(GraphicsScripting, GlobalArraysAndListsFollowTheirSizes)
{
    // Null and zero-sized input raise before anything is stored. The list lines fix that a list
    // which is large enough keeps its storage and a smaller one grows, and that a count larger
    // than the array is cut to the array's length.
    const Lines expected = {
        "null array: System.ArgumentNullException: Value cannot be null.\nParameter name: values",
        "empty array: System.ArgumentException: Zero-sized array is not allowed.",
        "floats: 4 1 4",
        "list: 4 1 4 capacity kept True",
        "missing list: 0 capacity kept True",
        "grown list: 4 4",
        "plain as array: True",
        "one-element array: 1",
        "missing array: True",
        "vectors: 2 0 2 0 0",
        "vector list: 2 1 0 0 0",
        "vectors after longer: 2",
        "count past the array: 2 6",
        "matrices: 2 6",
        "matrix list: 2 1",
    };
    EXPECT_EQ(expected, Run("GlobalArrays"));
}

TEST_F(GraphicsScripting, PropertyBlocksKeepValuesAndArraysOnTheirOwnSheet)
{
    // A name the block does not hold reads as zero, the identity matrix or a null array, not as an
    // error. A block without its native sheet raises the GetRef exception instead of reaching
    // native code with a null pointer.
    const Lines expected = {
        "new block empty: True",
        "missing: 0, 0 0 0 0, identity True, array null True",
        "values: 2.5 9 1 2 3 4 0.5 0.25 1 0.5 7",
        "null array: System.ArgumentNullException: Value cannot be null.\nParameter name: values",
        "vectors: 3 3",
        "matrix list: 1 5",
        "cleared empty: True, float 0",
        "no sheet: System.NullReferenceException: GetRef",
    };
    EXPECT_EQ(expected, Run("PropertyBlocks"));
    // The block's values never reach the global sheet.
    EXPECT_FALSE(GetGlobalPropertySheet().HasProperty(PropertyNameToID("_BlockF")));
}

TEST_F(GraphicsScripting, GeometryTestsRunOnTheMathLayer)
{
    // A plane's four numbers read as normal and distance: "1 0 0 1" keeps points with x + 1 >= 0,
    // and "0 0 -1 1" keeps points with 1 - z >= 0. A box that merely touches a plane counts as
    // inside.
    const Lines expected = {
        // Six planes are written: a shorter array is refused instead of written past.
        "five planes: System.ArgumentException: Planes array must be of length 6.",
        "null planes: System.ArgumentNullException: Value cannot be null.\nParameter name: planes",
        "left: 1 0 0 1, far: 0 0 -1 1",
        "no planes: True",
        "inside: True, outside: False, touching: True",
        "bounds: 1 2 3, 1 2 3",
        "moved: 11 2 3",
    };
    EXPECT_EQ(expected, Run("Geometry"));
}

TEST_F(GraphicsScripting, GlobalTexturesComeBackAsTheirWrappers)
{
    // The texture takes its device id from the backend device when it is made.
    GfxDevice* backend = GetBackendGfxDevice();
    // The backend pointer is process-wide, so it is swapped just for the creation below and put
    // back at once, before an assertion can leave the test with the fixture's device still
    // installed.
    SetBackendGfxDevice(&m_Device);
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    SetBackendGfxDevice(backend);
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    texture->Upload();
    ASSERT_NE(0u, texture->GetTextureID());
    // A managed object is passed as the reference itself. A value type such as an IntPtr is passed
    // as the address of its value instead, as the plugin event test does with its callback.
    void* arguments[] = {GetOrCreateScriptingWrapper(texture)};
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "GlobalTextures", 1),
        nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {"missing: True", "same: True", "cleared: True"};
    // "same: True" means that the getter returned the very wrapper that was passed in, not a
    // second managed object for the same texture.
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // The script has set the global back to nothing by now, so deleting the texture leaves no
    // global property that refers to it.
    DeleteObject(texture);
}

namespace
{
// The plugin interface takes a bare function pointer, which cannot carry any state, so the
// received event ids are collected in a static. Each test that reads it has to clear it first.
std::vector<int32_t> s_ScriptPluginEvents;
void RecordScriptPluginEvent(int32_t eventId)
{
    s_ScriptPluginEvents.push_back(eventId);
}
}

TEST_F(GraphicsScripting, PluginEventsRefuseANullCallbackAndReachTheDevice)
{
    s_ScriptPluginEvents.clear();
    // The address of a local function with the event signature, carried to the script as a native
    // pointer value.
    void* callback = reinterpret_cast<void*>(&RecordScriptPluginEvent);
    // The extra address-of matters: the runtime reads the IntPtr argument from the place it is
    // given, so passing callback itself would make it read the function's machine code as the
    // pointer.
    void* arguments[] = {&callback};
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "PluginEvents", 1),
        nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {"null callback: System.ArgumentException: Null callback specified.", "callback: ok"};
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // Comparing the whole vector shows both that the id arrived unchanged and that the callback
    // ran just once, with nothing coming from the refused null callback.
    EXPECT_EQ(std::vector<int32_t>{7}, s_ScriptPluginEvents);
}

TEST_F(GraphicsScripting, APluginEventByIdReachesTheLoadedPluginsInsideThePluginBracket)
{
    // The program itself stands in for a loaded plug-in; unloading closes only that reference.
    s_ScriptPluginEvents.clear();
    // The other entry points stay null; only the render event function is given, so that is the
    // one way in which the loaded plugin can be seen here.
    PluginEntryPoints entryPoints = {};
    entryPoints.renderEvent = &RecordScriptPluginEvent;
    RegisterPluginEntryPoints(dlopen(nullptr, RTLD_NOW), entryPoints);
    // Cleared after the registration, so the bracket counts below cover the script's event alone.
    m_Device.ClearLog();
    EXPECT_EQ(Lines{"event 9: ok"}, Run("PluginEventById"));
    // Unloading before the expectations takes the entry point out of the process-wide list even
    // when one of them fails.
    UnloadAllPlugins();
    EXPECT_EQ(std::vector<int32_t>{9}, s_ScriptPluginEvents);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("BeforePluginCall").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("AfterPluginCall").size());
}

namespace
{
// Only the address of this integer is used, as a Material pointer that is not null. The draw hook
// below ignores that argument, so nothing reads it as a material.
int s_ScriptSkyboxMaterial = 0;
// Cameras in the order in which their skybox was drawn. The provider's hooks are lambdas without
// captures, so they need a static to report to.
std::vector<Camera*> s_ScriptSkyboxesDrawn;
// Must outlive its installation, because the setter is given its address. Members that are not
// named here are null.
const CameraRenderProvider kScriptSkyboxes = {
    .sceneSkyboxMaterial = []() { return reinterpret_cast<Material*>(&s_ScriptSkyboxMaterial); },
    .drawSkybox = [](Camera& camera, Material*) { s_ScriptSkyboxesDrawn.push_back(&camera); },
};
}

TEST_F(GraphicsScripting, ClearWithSkyboxDrawsTheCamerasSkyboxAndClearsDepthWhenAsked)
{
    SceneObjects objects;
    GameObject* cameraObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    cameraObject->AddComponentInternal(camera);
    camera->Reset();
    // Process-wide, so it is taken back right after the script call, ahead of the expectations.
    SetCameraRenderProvider(&kScriptSkyboxes);
    s_ScriptSkyboxesDrawn.clear();
    void* arguments[] = {GetOrCreateScriptingWrapper(camera)};
    // A null wrapper would turn the camera calls into further null camera calls, and the test
    // would no longer exercise the skybox at all.
    ASSERT_NE(nullptr, arguments[0]);
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "ClearWithSkybox", 1),
        nullptr, arguments, &failure);
    SetCameraRenderProvider(nullptr);
    EXPECT_EQ("", failure);
    const Lines expected = {"null camera: ok", "keep depth: ok", "clear depth: ok"};
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // The null camera draws nothing; the camera's skybox is drawn twice, depth cleared once.
    EXPECT_EQ((std::vector<Camera*>{camera, camera}), s_ScriptSkyboxesDrawn);
    // The opening bracket in the prefix keeps out other recorded calls whose names merely begin
    // with Clear. Of two skybox draws, only the one that asks for a depth clear adds a call.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("Clear(").size());
    Matrix4x4f skybox;
    // The projection is still the skybox's own after the call. The expected matrix is computed
    // from the same near plane, so the comparison needs no fixed numbers.
    camera->GetSkyboxProjectionMatrix(camera->GetNearClipPlane(), skybox);
    EXPECT_TRUE(MatricesNear(skybox, m_Device.GetProjectionMatrix(), 1e-6f));
}

namespace
{
// Renderers and materials made natively, handed to the script as their wrappers.
class RendererScripting : public ::testing::Test
{
protected:
    // The native helpers are made only once scripting is up. They are held by pointer so that
    // TearDown can destroy them at a chosen moment, which plain members would not allow.
    void SetUp() override
    {
        if (!m_Scripting.Start())
            return;
        RegisterMeshBindings();
        m_Objects = std::make_unique<SceneObjects>();
        m_Shaders = std::make_unique<TestShaders>();
        TestRendererType();
    }
    // Shaders and scene objects go first, while the script manager that made wrappers for them
    // still exists; the session stops last.
    void TearDown() override
    {
        if (!m_Scripting.IsStarted())
            return;
        m_Shaders.reset();
        m_Objects.reset();
        m_Scripting.Stop();
    }

    ScriptingSession m_Scripting;
    // Holds the renderer table for the whole test. As a member it is destroyed after TearDown, so
    // it outlives the scene objects that are released there.
    ScopedSceneRendererTable m_Table;
    std::unique_ptr<SceneObjects> m_Objects;
    std::unique_ptr<TestShaders> m_Shaders;
};
}

TEST_F(RendererScripting, MaterialSlotsOwnCopiesAndTheStaticLightmapValue)
{
    Material* shared = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/RendererScripting", TestShaderRecipe{}), "Shared");
    TestRenderer* empty = MakeTestRenderer(*m_Objects, "empty");
    TestRenderer* threeSlots = MakeTestRenderer(*m_Objects, "three");
    threeSlots->SetMaterialCount(3);
    // Puts the renderer into a static batch, which is what draws the message counted at the end of
    // the test. The value the script sets is still stored.
    threeSlots->SetStaticBatchInfo(0, 1);
    // The order is the order of the managed method's three parameters: the renderer without slots,
    // the one with three and the shared material.
    void* arguments[] = {GetOrCreateScriptingWrapper(empty), GetOrCreateScriptingWrapper(threeSlots), GetOrCreateScriptingWrapper(shared)};
    ASSERT_NE(nullptr, arguments[0]);
    ASSERT_NE(nullptr, arguments[2]);

    LogTestCapture capture;
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "RendererMaterials", 3);
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {
        "empty shared: True, own: True, slots 0",
        "empty after set: 1 shared",
        "three after set: 3 shared null null",
        "own is a copy True, again same True, shared now own True",
        // Empty slots get copies of the default material.
        "own array: 3 shared other other",
        "array set: 2 shared null",
        "unbound: System.NullReferenceException: ",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // The stored scale and offset are read on the native side, which shows that the setter warned
    // about the batch and did not refuse the value.
    EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), threeSlots->GetLightmapST(0));
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "The renderer three is a part of a static batch."));
}

TEST_F(RendererScripting, VariantCollectionsByKeywordNamesAndTheirWarmUp)
{
    // The fixture registers the mesh bindings only, so a test that uses the shader calls has to
    // register them before its script runs.
    RegisterShaderBindings();
    Shader* shader = m_Shaders->MakeShader("Test/Variants", TestShaderRecipe{});
    void* arguments[] = {GetOrCreateScriptingWrapper(shader)};
    ASSERT_NE(nullptr, arguments[0]);
    LogTestCapture capture;
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "VariantCollectionScripting"), "Collect", 1),
        nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // Adding the same set twice is refused the second time, so the count stays at one shader.
    // Removing it succeeds once and then fails, and clearing brings both counts to zero.
    const Lines expected = {
        "add: True, same set again: False",
        "contains: True False",
        "refused: False False False",
        "counts: 1 2 False",
        "warmed: True",
        "remove: True False False 1",
        "cleared: 0 0",
        "every shader warmed up",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
}

TEST_F(RendererScripting, BlitsCheckTheirArgumentsAndDrawThroughTheMaterial)
{
    RegisterGraphicsBlitBindings();
    Material* material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/Blit", TestShaderRecipe{}), "Blit");
    void* arguments[] = {GetOrCreateScriptingWrapper(material)};
    // The cast is not checked. It relies on the test shaders having put a recording device in
    // place as the current device, so it has to follow their creation.
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(*GetGfxDevice());
    device.ClearLog();
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "Blits", 1);
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {
        "no material: System.ArgumentException: material is null",
        "no offsets: System.ArgumentException: offsets is null",
        "screen pass: ok",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // The two refused blits raise before they draw, so the single chunk belongs to the screen
    // pass.
    EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk").size());
}

TEST_F(RendererScripting, RenderTargetsFromRenderBuffersAndMeshesDrawnNowOrQueued)
{
    RegisterShaderBindings();
    RegisterGraphicsCommandBindings();
    RegisterRenderTextureBindings();
    // The process-wide last pass starts empty in every test.
    ResetLastScriptPass();
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(*GetGfxDevice());
    // The capabilities are raised before the texture is created, because creation depends on what
    // the device claims to support. A size limit of 16384 leaves ample room for the 16 x 16
    // target.
    GraphicsCaps& caps = device.EditCaps();
    caps.maxRenderTextureSize = 16384;
    caps.npotSupport = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    CreateRenderSurfaceOwnerMap();
    // Own hands the texture to the test shaders, which delete it with their other objects. The
    // mesh below is handled the same way, so the test deletes neither of them.
    RenderTexture* texture = static_cast<RenderTexture*>(m_Shaders->Own(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault)));
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetDepthFormat(2);
    ASSERT_TRUE(texture->Create());
    Material* material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/DrawNow", TestShaderRecipe{}), "DrawNow");
    Mesh* mesh = static_cast<Mesh*>(m_Shaders->Own(ProduceObject(&kTypeRecordMesh, &kTypeRecordMesh, 0, kMemGeometry, kCreateObjectDefault)));
    MakeBuiltinMesh(kBuiltinMeshQuad, *mesh);
    mesh->CreateMesh();
    Camera* camera = MakeTestCamera(*m_Objects);
    Transform* anchor = m_Objects->MakeGameObject("Anchor")->GetTransform();
    // Five wrappers in the order of the managed method's parameters; the lookup below asks for the
    // overload with five.
    void* arguments[] = {GetOrCreateScriptingWrapper(texture), GetOrCreateScriptingWrapper(material), GetOrCreateScriptingWrapper(mesh),
        GetOrCreateScriptingWrapper(camera), GetOrCreateScriptingWrapper(anchor)};
    // The script tests null arguments on purpose with values of its own. A null that came from
    // here would change which of its calls are refused.
    for (void* argument : arguments)
        ASSERT_NE(nullptr, argument);
    // Creating the texture and the mesh may have recorded calls of their own; they are dropped so
    // that the target and draw lists below hold the script's calls only.
    device.ClearLog();
    LogTestCapture capture;
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "TargetsAndDraws", 5),
        nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // Refused calls and accepted ones alternate on purpose: each exception is followed by work
    // that has to go on as if the refused call had not been made.
    const Lines expected = {
        "null colours: System.ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.",
        "no colours: System.ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.",
        "no depth: System.ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer.",
        "no colour: System.ArgumentException: Graphics.SetRenderTarget called with bad color RenderBuffer.",
        "nine colours: ok",
        "texture level and face: ok",
        "setup without actions: System.ArgumentException: Color LoadAction and StoreAction arrays must have the same number of elements as the "
        "color buffers",
        "setup without colours: System.ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.",
        "setup: ok",
        "draw before a pass: ok",
        "pass -1: False",
        "draw after a refused pass: ok",
        "pass 0: True",
        "draw: ok",
        "draw at: ok",
        "null mesh now: System.ArgumentNullException: Value cannot be null.\nParameter name: mesh",
        "queued: ok",
        "queued for the camera: ok",
        "queued without material: System.ArgumentNullException: Value cannot be null.\nParameter name: material",
        "instanced past the array: ok",
        "instanced without matrices: System.ArgumentNullException: Value cannot be null.\nParameter name: matrices",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();

    // Eight of the nine colour buffers were bound; the level and face, then the set-up's actions.
    EXPECT_EQ((Lines{"SetRenderTargetsNative(8, 0, -1, 0)", "SetRenderTargetsNative(1, 1, 2, 0)", "SetRenderTargetsNative(1, 0, -1, 0)"}),
        device.CallsStartingWith("SetRenderTargetsNative"));
    // GetBoundSetup holds the most recent binding, which here is the one made with explicit load
    // and store actions.
    EXPECT_EQ(kSurfaceDontCare, device.GetBoundSetup().colorLoadAction[0]);
    EXPECT_EQ(kSurfaceDiscard, device.GetBoundSetup().colorStoreAction[0]);
    EXPECT_EQ(kSurfaceDiscard, device.GetBoundSetup().depthStoreAction);
    // A refused pass leaves the last pass as it was: still none.
    EXPECT_EQ(2, CountStartingWith(capture.ListenedTexts(), "DrawMesh requires material.SetPass before!"));
    // The pass number is checked against the material's passes. With one pass, 0 is the only valid
    // index, so -1 is reported and the script gets False.
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "Trying to access pass -1, but material 'DrawNow' subshader (0) has only 1 valid passes."));
    // Pass 0 was the one that succeeded, so the remembered pass now names this material, and the
    // two draws after it had something to draw with.
    EXPECT_EQ(material->GetInstanceID(), GetLastScriptPass().materialID);
    // Of the four immediate draws with a mesh, the first two came before a valid pass and were
    // refused; "draw" and "draw at" are the two that reached the device.
    EXPECT_EQ(2u, device.CallsStartingWith("DrawBuffers(").size());

    // Queued: the plain and instanced draws for every camera, the camera's own with its probes.
    IntermediateRenderers& global = m_Table.table.GetIntermediateRenderers();
    // Asserted, not merely expected, because the lines below index into the list and cast its
    // second entry.
    ASSERT_EQ(2u, global.GetRendererCount());
    EXPECT_EQ(3, global.GetRenderer(0)->GetLayer());
    EXPECT_EQ(4.0f, global.GetRenderer(0)->PeekTransformInfo().worldMatrix.GetPosition().x);
    // The cast relies on the queueing order: the plain draw was queued first and the instanced one
    // second.
    const PropertySheet* instances = static_cast<const InstancedMeshIntermediateRenderer*>(global.GetRenderer(1))->GetInstanceProperties();
    ASSERT_NE(nullptr, instances);
    // FindEntry gives a negative number when the sheet has no such property, so the index is
    // tested before it is used.
    const int entry = instances->FindEntry(FastPropertyName("kavri_ObjectToWorldArray").index, kPropertyKindMatrix);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(3, PropertySheet::GetElementCount(instances->GetDescriptionAt(entry))) << "the count is cut to the array";
    ASSERT_NE(nullptr, GetPerCameraIntermediateRenderers());
    // The per-camera lists are keyed by the camera's instance id. The renderer drawn for one
    // camera lands here and is absent from the global list, which holds the other two.
    IntermediateRenderers* own = GetPerCameraIntermediateRenderers()->Find(camera->GetInstanceID());
    ASSERT_NE(nullptr, own);
    ASSERT_EQ(1u, own->GetRendererCount());
    EXPECT_EQ(2, own->GetRenderer(0)->GetLayer());
    EXPECT_EQ(anchor->GetInstanceID(), own->GetRenderer(0)->GetProbeAnchor());
    // The mask keeps the low two bits, the part of the byte compared here; the bits above it are
    // left open.
    EXPECT_EQ(1, own->GetRenderer(0)->GetProbeUsageByte() & 3);
    // The per-camera registry and the last pass are process-wide. They are emptied while the
    // camera, the material and the mesh that the queued draws refer to are still alive.
    GetPerCameraIntermediateRenderers()->Erase(camera->GetInstanceID());
    m_Table.table.ClearIntermediateRenderers();
    ResetLastScriptPass();
    // Gives up the device surface while the recording device is still there; the texture object
    // itself is deleted later by its owner.
    texture->Release();
}

TEST_F(RendererScripting, MaterialArraysTakeAtMostTheArrayAndFillLists)
{
    Material* material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/MaterialArrays", TestShaderRecipe{}), "Arrays");
    // From here the binding functions are called directly from native code, so no managed method
    // stands between the test and the argument handling.
    MonoObject* wrapper = GetOrCreateScriptingWrapper(material);
    ASSERT_NE(nullptr, wrapper);
    const int32_t floats = PropertyNameToID("_MaterialFloats");
    const int32_t colors = PropertyNameToID("_MaterialColors");

    // Three floats with a count of ten: the array's three are taken.
    MonoArray* values = static_cast<MonoArray*>(NewManagedArray(GetCommonManagedClasses().singleClass, 4, 3));
    ASSERT_NE(nullptr, values);
    // Fills in 0.5, 1.5 and 2.5, so the last element read back below has to be 2.5. Elements are
    // addressed by index and a size of 4 bytes.
    for (uint32_t i = 0; i < 3; ++i)
        *static_cast<float*>(GetManagedArrayElementAddress(values, i, 4)) = float(i) + 0.5f;
    Material_SetFloatArrayImpl(wrapper, floats, values, 10);
    MonoArray* read = Material_GetFloatArrayImpl(wrapper, floats);
    ASSERT_EQ(3u, GetManagedArrayLength(read));
    EXPECT_EQ(2.5f, *static_cast<float*>(GetManagedArrayElementAddress(read, 2, 4)));
    // An array that was never set comes back as null, which a caller can tell apart from an array
    // of length zero.
    EXPECT_EQ(nullptr, Material_GetFloatArrayImpl(wrapper, PropertyNameToID("_MaterialNeverSet")));

    // Colours go in through the vector setter and come back as vectors too.
    MonoArray* colorValues = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().color), 16, 2));
    ASSERT_NE(nullptr, colorValues);
    // Element 1 at 16 bytes each is the second colour, and index 0 is its first float. The other
    // seven floats keep the zero of a new managed array.
    static_cast<float*>(GetManagedArrayElementAddress(colorValues, 1, 16))[0] = 0.75f;
    Material_SetColorArrayImpl(wrapper, colors, colorValues, 2);
    EXPECT_EQ(2u, GetManagedArrayLength(Material_GetColorArrayImpl(wrapper, colors)));
    // One stored array is read in two ways: a colour and a vector are both four floats, so the
    // first float of element 1 is 0.75 in either form.
    EXPECT_EQ(0.75f, static_cast<float*>(GetManagedArrayElementAddress(Material_GetVectorArrayImpl(wrapper, colors), 1, 16))[0]);

    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClass* fixtures = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting");
    std::string failure;
    int32_t capacity = 10;
    // The capacity is a value type, so its address is passed.
    void* listArguments[] = {&capacity};
    MonoObject* list = runtime.Invoke(runtime.FindMethod(fixtures, "NewVectorList", 1), nullptr, listArguments, &failure);
    ASSERT_NE(nullptr, list) << failure;
    // Invokes the script's describing method again on every call, so each comparison shows the
    // list as it is then, not as it was when the lambda was made.
    auto describe = [&]() {
        void* arguments[] = {list};
        return StringOf(runtime.Invoke(runtime.FindMethod(fixtures, "DescribeVectorList", 1), nullptr, arguments, &failure));
    };
    Material_GetVectorArrayImplList(wrapper, colors, list);
    // Two vectors are printed as eight numbers. The second vector starts at the fifth, which is
    // where the 0.75 written above has to appear.
    EXPECT_EQ("2 of 16: 0 0 0 0 0.75 0 0 0", describe());
    // For a name that was never set, the list form empties the list where the array form returns
    // null. The storage stays: the text still says 16.
    Material_GetVectorArrayImplList(wrapper, PropertyNameToID("_MaterialNeverSet"), list);
    EXPECT_EQ("0 of 16:", describe());
}

TEST_F(RendererScripting, MaterialTexturesComeBackAsTheirWrappers)
{
    TestShaderRecipe recipe;
    // The recipe declares the property, so the shader behind the material has a texture slot of
    // this name to set.
    recipe.textures = {"_MaterialTexture"};
    Material* material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/MaterialTextures", recipe), "Textures");
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    const int32_t name = PropertyNameToID("_MaterialTexture");
    material->SetTexture(name, texture);
    MonoObject* wrapper = GetOrCreateScriptingWrapper(material);
    ASSERT_NE(nullptr, wrapper);
    // Compares managed references: the getter must find the texture's existing wrapper and must
    // not make another one.
    EXPECT_EQ(GetOrCreateScriptingWrapper(texture), Material_GetTextureImpl(wrapper, name));
    DeleteObject(texture);
    // A texture destroyed since is gone from the material too.
    EXPECT_EQ(nullptr, Material_GetTextureImpl(wrapper, name));
}

TEST_F(RendererScripting, MaterialArraysFromScriptsRoundTripAndFillLists)
{
    RegisterShaderBindings();
    Material* material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/ScriptMaterialArrays", TestShaderRecipe{}), "Arrays");
    void* arguments[] = {GetOrCreateScriptingWrapper(material)};
    ASSERT_NE(nullptr, arguments[0]);
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GraphicsScripting"), "MaterialArrays", 1),
        nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // The same refusals and list rules as for the global arrays, now on one material. A missing
    // name gives a null array, or a list of length 0.
    const Lines expected = {
        "null array: System.ArgumentNullException: Value cannot be null.\nParameter name: values",
        "empty list: System.ArgumentException: Zero-sized array is not allowed.",
        "floats: 3 3",
        "float list: 3 1 capacity kept True",
        "colors: 2 0.25 0.5",
        "colors as vectors: 2 0.5",
        "matrices: 2 3 4",
        "missing: True list 0",
        "null list: System.ArgumentNullException: Value cannot be null.\nParameter name: values",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // Looks at the material's own sheet, so it shows that the floats were stored natively under
    // the float kind and were not merely handed back to the script.
    EXPECT_GE(material->PeekStateBlock()->sheet.FindEntry(PropertyNameToID("_MatFloats"), kPropertyKindFloat), 0);
}

namespace
{
// GUI elements made natively on an 800 x 600 screen, handed to the script as their wrappers.
class GUIScripting : public ::testing::Test
{
protected:
    // Brings scripting up by itself instead of through ScriptingSession, so TearDown has to mirror
    // each step here, the device and the screen size hook included.
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterOcclusionBindings();
        RegisterRectOffsetBindings();
        SetThreadGfxDevice(&m_Device);
        // The element positions are fractions of the screen, so a fixed size makes the expected
        // pixel rectangles exact. The lambda captures nothing and so converts to the plain
        // function pointer.
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 800, *h = 600; });
        // Starts with a new registry, so no element left by another test takes part in layout or
        // hit tests.
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        MonoTestRuntime::Get().ClearTestLog();
        m_Objects = std::make_unique<SceneObjects>();
    }
    // The elements go first because they use the registry, the materials and the texture. The
    // shared GUI materials follow, then the texture, then the hooks, and the script manager goes
    // last.
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        m_Objects.reset();
        // The shared materials may not exist if the test drew nothing, hence the null test for
        // each of them.
        for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
            if (material != nullptr)
                DeleteObject(material);
        // Has to follow the deletion: the getters in the loop read the cached pointers, and
        // keeping these afterwards would hand deleted materials to the next test.
        ForgetGUIMaterials();
        if (m_Texture != nullptr)
            DeleteObject(m_Texture);
        SetCameraScreenSizeQuery(nullptr);
        SetThreadGfxDevice(nullptr);
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    // With a zero scale the element's rectangle comes from the pixel inset alone, placed around
    // its position. At (0.5, 0.5) on 800 x 600 the anchor is (400, 300), so an inset of (-32, -32,
    // 64, 64) gives the rectangle 368 268 64 64 expected below. The object is activated last, once
    // the element is complete.
    GUITexture* MakeElement(const Rectf& inset)
    {
        GameObject* gameObject = m_Objects->MakeGameObject("Element", nullptr, false);
        gameObject->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        gameObject->GetTransform()->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* element = m_Objects->Make<GUITexture>();
        element->Reset();
        gameObject->AddComponentInternal(element);
        element->m_PixelInset = inset;
        gameObject->Activate();
        return element;
    }

    MonoManager* m_Manager = nullptr;
    RecordingGfxDevice m_Device;
    std::unique_ptr<SceneObjects> m_Objects;
    // A test stores its texture here to have TearDown delete it after the elements that use it;
    // null when the test made none.
    Texture2D* m_Texture = nullptr;
};
}

TEST_F(GUIScripting, ElementCallsReachTheNativeElementsAndTheLayer)
{
    m_Texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Texture);
    GUITexture* square = MakeElement(Rectf(-32, -32, 64, 64));
    square->SetTexture(m_Texture);
    // Four different numbers, so that a swapped side shows when the script copies these borders to
    // the other element: left has to arrive as 1 and bottom as 4.
    square->m_LeftBorder = 1, square->m_RightBorder = 2, square->m_TopBorder = 3, square->m_BottomBorder = 4;
    GUITexture* other = MakeElement(Rectf(0, 0, 0, 0));
    GameObject* cameraObject = m_Objects->MakeGameObject("Camera", nullptr, false);
    Camera* camera = m_Objects->Make<Camera>();
    cameraObject->AddComponentInternal(camera);
    camera->Reset();
    GUILayer* layer = m_Objects->Make<GUILayer>();
    cameraObject->AddComponentInternal(layer);
    cameraObject->Activate();
    // The hit test sees the elements once a render has applied the queued adds.
    GUILayer::RenderGUILayer(Rectf(0, 0, 800, 600), ~0u, GetDefaultPassContext());

    // The order follows the managed method's parameters: two elements, the layer and the camera.
    void* arguments[] = {GetOrCreateScriptingWrapper(square), GetOrCreateScriptingWrapper(other), GetOrCreateScriptingWrapper(layer),
        GetOrCreateScriptingWrapper(camera)};
    for (void* argument : arguments)
        ASSERT_NE(nullptr, argument);
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GUIScripting"), "Elements", 4);
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {
        "camera rect: 368 268 64 64, screen rect: 368 268 64 64",
        "edges: True False False",
        "layer: True, outside: True",
        "color: 2 0.5",
        "inset: -32 -32 80 64",
        "border not shared: True",
        "null border: System.NullReferenceException",
        "texture: True, True",
        "cleared: True",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // The first channel is above 1 and has to survive as it is, which shows that the colour setter
    // does not clamp.
    EXPECT_EQ(ColorRGBAf(2, 0.5f, 0, 1), square->GetColor());
    EXPECT_EQ(1, other->m_LeftBorder);
    EXPECT_EQ(4, other->m_BottomBorder);
    // The script moved the texture from one element to the other. Instance ids are compared, and 0
    // stands for no texture on the element it was cleared from.
    EXPECT_EQ(m_Texture->GetInstanceID(), other->GetTextureInstanceID());
    EXPECT_EQ(0, square->GetTextureInstanceID());
}

TEST_F(GUIScripting, DrawTextureRecordsReachTheNineSliceDraw)
{
    m_Texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Texture);
    ASSERT_TRUE(m_Texture->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    TestShaders shaders;
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/DrawTexture", TestShaderRecipe{}), "Drawn");
    // Creating the test shaders can change the current device, so the fixture's is put back before
    // anything is drawn.
    SetThreadGfxDevice(&m_Device);
    void* arguments[] = {GetOrCreateScriptingWrapper(m_Texture), GetOrCreateScriptingWrapper(material)};
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method =
        runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GUIScripting"), "DrawTextureRecord", 2);
    MonoObject* boxed = runtime.Invoke(method, nullptr, arguments, &failure);
    ASSERT_EQ("", failure);
    ASSERT_NE(nullptr, boxed);
    // A boxed value carries an object header in front of its fields, so the record starts at a
    // fixed offset into the object. The pointer leads into managed memory and is only good while
    // the boxed object is alive.
    const ScriptDrawTextureArguments* record =
        reinterpret_cast<const ScriptDrawTextureArguments*>(reinterpret_cast<const uint8_t*>(boxed) + kManagedBoxedValueOffset);
    EXPECT_EQ(Rectf(10, 20, 100, 50), record->screenRect);
    EXPECT_EQ(-1, record->pass);
    EXPECT_EQ(arguments[1], record->material) << "the engine's record layout matches the managed one";

    // Empties the list of finished chunks, so the one chunk found below has to come from the
    // direct call on the next line.
    m_Device.GetRecordingGeometryBuffer().released.clear();
    Graphics_Internal_DrawTexture(record);
    RecordingDynamicGeometryBuffer& buffer = m_Device.GetRecordingGeometryBuffer();
    ASSERT_EQ(1u, buffer.released.size());
    // Nine slices share a grid of 4 x 4 points, which makes 16 vertices where a plain quad has 4.
    ASSERT_EQ(16 * sizeof(GUIVertex), buffer.released[0].vertices.size());
    GUIVertex second;
    // Copies the vertex out of the byte array, so the test does not depend on the bytes being
    // aligned for the vertex type. Index 1 is the next point along the first row.
    std::memcpy(&second, buffer.released[0].vertices.data() + sizeof(GUIVertex), sizeof(GUIVertex));
    // Border scale 1: the left border of 8 spans 8 texels of 64.
    EXPECT_FLOAT_EQ(18.0f, second.x);
    // The rectangle starts at x = 10, so the left border ends at 10 + 8 = 18; in the texture it
    // ends at 8 / 64 = 0.125.
    EXPECT_FLOAT_EQ(0.125f, second.u);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), second.color);
    const int entry = material->PeekStateBlock()->sheet.FindEntry(GetGUIBorderWidthsName(), kPropertyKindFloat);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(1.0f, reinterpret_cast<const float*>(material->PeekStateBlock()->sheet.GetValueAt(entry))[0]);
}

TEST_F(GUIScripting, DrawTextureFormsFillTheRecordAndDrawAtOnce)
{
    RegisterGUIBindings();
    m_Texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Texture);
    ASSERT_TRUE(m_Texture->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    TestShaders shaders;
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/DrawTextureForms", TestShaderRecipe{}), "Drawn");
    // The test shaders above may have installed another device, and the draws have to land in the
    // fixture's.
    SetThreadGfxDevice(&m_Device);
    void* arguments[] = {GetOrCreateScriptingWrapper(m_Texture), GetOrCreateScriptingWrapper(material)};
    m_Device.GetRecordingGeometryBuffer().released.clear();
    LogTestCapture capture;
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "GUIScripting"), "DrawTextures", 2),
        nullptr, arguments, &failure);
    ASSERT_EQ("", failure);

    // Plain quad, nine slices, a coloured half of the texture, the bad pass's quad (filled, never drawn);
    // the null texture asks for nothing.
    const auto& drawn = m_Device.GetRecordingGeometryBuffer().released;
    ASSERT_EQ(4u, drawn.size());
    // In the order of the script's calls: a quad has 4 vertices and the nine slices have 16.
    const size_t counts[] = {4, 16, 4, 4};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(counts[i] * sizeof(GUIVertex), drawn[i].vertices.size()) << i;
    // The first vertex of the three drawn chunks. The fourth chunk belongs to the refused pass, so
    // its contents are of no interest.
    GUIVertex first[3];
    for (size_t i = 0; i < 3; ++i)
        std::memcpy(&first[i], drawn[i].vertices.data(), sizeof(GUIVertex));
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 128), first[0].color) << "the half-grey default tint";
    // Worked through: a channel above 1 becomes 255, one below 0 becomes 0, and 0.5 * 255 = 127.5
    // is rounded to 128.
    EXPECT_EQ(ColorRGBA32(255, 255, 0, 128), first[2].color) << "channels clamped to 0..1";
    EXPECT_FLOAT_EQ(0.0f, first[0].u);
    EXPECT_FLOAT_EQ(0.5f, first[2].u);
    GUIVertex second;
    std::memcpy(&second, drawn[1].vertices.data() + sizeof(GUIVertex), sizeof(GUIVertex));
    // The same numbers as in the record test: this path fills the record from the managed call's
    // parameters, so it has to end at the same second vertex.
    EXPECT_FLOAT_EQ(18.0f, second.x);
    EXPECT_FLOAT_EQ(0.125f, second.u);
    const Lines texts = capture.ListenedTexts();
    // The material has one pass, so index 3 is refused and reported with the material's name; the
    // chunk was filled by then, which explains the fourth entry above.
    EXPECT_EQ(1, CountStartingWith(texts, "Invalid pass number (3) for Graphics.DrawTexture. Material=Drawn, npasses=1"));
    EXPECT_EQ(1, CountStartingWith(texts, "DrawGUITexture: texture is null"));
}

namespace
{
class ScriptableCullScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (m_Scripting.Start())
            RegisterScriptableCullingBindings();
    }
    // Needs no test for a started session, because Stop does nothing when there is no manager.
    void TearDown() override { m_Scripting.Stop(); }

    // Like the other Run, but for methods that take a native handle. The count selects both the
    // managed overload and whether an argument array is passed at all.
    Lines Run(const char* method, void* handle, int argumentCount, void* first = nullptr)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found =
            runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "ScriptableCullingScripting"), method, argumentCount);
        // The handle is an IntPtr on the managed side, so its address is passed; a null handle is
        // thus a valid argument holding zero. With first given, parameter 0 becomes that object
        // and the handle moves to parameter 1.
        void* arguments[] = {&handle, &handle};
        if (first != nullptr)
            arguments[0] = first;
        runtime.Invoke(found, nullptr, argumentCount != 0 ? arguments : nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    ScriptingSession m_Scripting;
};
}

TEST_F(ScriptableCullScripting, TheCullingAndVisibleRecordsHaveTheEnginesLayout)
{
    // The native sizes and offsets are written in the same words the script uses for its own
    // structs. The records cross the border as raw memory, so a field added on one side only fails
    // here with both numbers visible.
    const Lines expected = {
        "ScriptableCullingParameters " + std::to_string(sizeof(ScriptableCullingParameters)) + " stereo separation at "
            + std::to_string(offsetof(ScriptableCullingParameters, stereoSeparation)),
        "ShadowSplitData " + std::to_string(sizeof(ShadowSplitData)) + " sphere at " + std::to_string(offsetof(ShadowSplitData, cullingSphere)),
        "VisibleLight " + std::to_string(sizeof(VisibleLight)) + " flags at " + std::to_string(offsetof(VisibleLight, flags)),
        "VisibleReflectionProbe " + std::to_string(sizeof(VisibleReflectionProbe)) + " textureId at "
            + std::to_string(offsetof(VisibleReflectionProbe, textureInstanceID)),
    };
    EXPECT_EQ(expected, Run("Layouts", nullptr, 0));
}

TEST_F(ScriptableCullScripting, CullResultsCallsReachTheNativeCullAndANullHandleIsRefused)
{
    // Two visible lights: 0 without shadows, 1 with casters; three objects' light entries.
    ScriptableCullResults results;
    LightCullingOutput& lights = results.common.lightCulling;
    // -1 means that the light has no shadow entry; 0 points at the first and only shadow caster
    // entry made below.
    const int32_t shadowIndices[2] = {-1, 0};
    for (int32_t shadowIndex : shadowIndices)
    {
        VisibleLightEntry& entry = lights.visibleLights.Grow();
        // Sets the whole entry to zero, so the fields the test does not fill have a known value
        // when the calls read them.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.lightData = SharedLightData::Create(kMemTempAlloc);
        entry.shadowEntryIndex = shadowIndex;
    }
    lights.shadowCasters.resize_initialized(1);
    // A list that is not empty is what gives light 1 casters, and so a True with bounds in the
    // transcript.
    lights.shadowCasters[0].casterLists[1].size = 4;
    // These corners have the centre (1, 2, 1) and half sizes (2, 2, 1); they are the source of the
    // 1 2 2 printed for light 1, where the other lights print zeros.
    lights.shadowCasters[0].casterBounds = BoundsMinMax(Vector3f(-1, 0, 0), Vector3f(3, 4, 2));
    // Starts as the identity over two lights, printed as "map 0,1"; the renumbering steps of the
    // script change it from there.
    InitLightIndexMap(results.lightIndexMap, 2);
    PerObjectLightLists& objectLights = results.common.perObjectLights;
    // Three pairs of light number and weight, stored back to back for all objects; their total is
    // the "count 3" in the transcript.
    objectLights.pairs.push_back(ObjectLightPair{0, 1.0f});
    objectLights.pairs.push_back(ObjectLightPair{1, 1.0f});
    objectLights.pairs.push_back(ObjectLightPair{1, 0.5f});
    // An object's pairs run from its offset up to the next one: the first object has pair 0, the
    // second has pairs 1 and 2, and at offset 3 nothing is left.
    for (uint32_t offset : {0u, 1u, 3u})
        objectLights.offsets.push_back(offset);

    LogTestCapture capture;
    const Lines expected = {"count 3", "map 0,1", "light 0 False 0 0 0", "light 1 True 1 2 2", "light 2 False 0 0 0",
        "spot False 1 1 0 -Infinity", "directional False 1", "renumbered 1,-1 count 1", "dropped -1,-1 count 0"};
    EXPECT_EQ(expected, Run("Calls", &results, 1));
    EXPECT_EQ(3, CountStartingWith(capture.ListenedTexts(), kOutOfRangeLightIndexMessage));

    // With a null handle the same script has to get through all its steps. Each call gives the
    // defaults of a light that was not found, an empty count or a null map, and no exception.
    const Lines refused = {"count 0", "map null", "light 0 False 0 0 0", "light 1 False 0 0 0", "light 2 False 0 0 0",
        "spot False 1 1 0 -Infinity", "directional False 1", "renumbered null count 0", "dropped null count 0"};
    EXPECT_EQ(refused, Run("Calls", nullptr, 1));
    EXPECT_EQ(13, CountStartingWith(capture.ListenedTexts(), kInvalidCullResultsMessage)) << "every call on the null handle";
}

TEST_F(ScriptableCullScripting, DrawRendererSettingsTakeTheCamerasSortValuesAndTagIds)
{
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    // A test camera set to orthographic gives the script's last sort line a True that the camera's
    // value has to supply.
    camera->SetOrthographic(true);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "DrawRendererScripting"), "Settings", 1);
    void* arguments[] = {GetOrCreateScriptingWrapper(camera)};
    std::string failure;
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // The native sizes and tag ids are put into the text, so the comparison covers the record
    // layouts together with the ids the script got for its pass names.
    const Lines expected = {
        "DrawRendererSettings " + std::to_string(sizeof(DrawRendererSettings)) + " pass names at "
            + std::to_string(offsetof(DrawRendererSettings, shaderPassNames)) + " sort settings " + std::to_string(offsetof(DrawRendererSettings, shaderPassNames)),
        "FilterSettings " + std::to_string(sizeof(FilterSettings)) + " RenderStateBlock " + std::to_string(sizeof(RenderStateBlock)) + " stencil reference at "
            + std::to_string(offsetof(RenderStateBlock, stencilReference)) + " RenderStateMapEntry " + std::to_string(sizeof(RenderStateMapEntry)),
        "key " + std::to_string(TagID("Opaque")) + " default 0",
        "names " + std::to_string(TagID("SRPDEFAULTUNLIT")) + " -1 " + std::to_string(TagID("Forward")) + " flags 2",
        "sort flags 0 orthographic True",
        "slot 16 refused",
    };
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
}

TEST_F(ScriptableCullScripting, CameraPropertiesSetByAScriptReachTheCamera)
{
    RegisterCameraBindings();
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    // Starts from a non-zero target, so that the 0 expected at the end shows that the script
    // cleared it, and not that it was never set.
    camera->SetTargetTextureID(7);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "CameraScripting"), "Properties", 1);
    void* arguments[] = {GetOrCreateScriptingWrapper(camera)};
    std::string failure;
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    const Lines expected = {"fov 45 clip 0.5 200 depth 3 mask 16 clear 2 colour 0.25 0.5 0.75 hdr False ortho True 2",
        "projection of size 2 True", "target True"};
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // Each value is read once more from the camera itself: a getter and setter that agreed only
    // with each other would already satisfy the transcript.
    EXPECT_EQ(45.0f, camera->GetFieldOfView());
    EXPECT_EQ(2u, camera->GetClearFlags());
    EXPECT_EQ(0.75f, camera->GetBackgroundColor().b);
    EXPECT_EQ(16u, camera->GetCullingMask());
    EXPECT_FALSE(camera->GetHDR());
    EXPECT_EQ(0, camera->GetTargetTextureID());
}

TEST_F(ScriptableCullScripting, APipelineCullsItsCameraIntoItsContextAndReadsTheVisibleLights)
{
    // Another part of the test program may own a job queue already. Only a queue made here is
    // destroyed at the end.
    const bool ownQueue = !HasJobQueue();
    if (ownQueue)
        CreateJobQueue("Cull Jobs", "Cull Worker", 2);
    // The camera's aspect ratio and planes depend on the screen size, so it is fixed before the
    // parameters are computed here and again by the script.
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
    {
        ScopedSceneRendererTable table;
        SceneObjects objects;
        Camera* camera = MakeTestCamera(objects);
        LightCullingTest::LightScene lights;
        // Cameras look down their +Z: one light in view, one behind.
        lights.Add(kLightPoint, Vector3f(0, 0, 5), 4.0f);
        lights.Add(kLightPoint, Vector3f(0, 0, -30), 2.0f);
        // The native answer for the same camera is the reference. It is cleared first, so that
        // fields the call leaves alone have a known value.
        CullingParameters expected;
        std::memset(static_cast<void*>(&expected), 0, sizeof(expected));
        ASSERT_TRUE(camera->GetCullingParameters(false, expected));

        LogTestCapture capture;
        // Allocated by hand under a label, so it has to be deleted with the same label below, once
        // the cull results it owns have been read.
        ScriptableRenderContext* context = KAVRI_NEW(ScriptableRenderContext, kMemTempJobAlloc)();
        const std::string flags = std::to_string(expected.cullFlags);
        // The camera's wrapper is parameter 0 and the context's handle is parameter 1.
        const Lines lines = Run("CullCamera", context, 2, GetOrCreateScriptingWrapper(camera));
        // The light at z = 5 with range 4 reaches from 1 to 9 in front of the camera and is kept;
        // the one at z = -30 with range 2 ends at -28, behind it, which leaves "lights 1".
        const Lines wanted = {"parameters True planes 6 flags " + flags + " shadow distance " + std::to_string(int(expected.farDistance)),
            "far -500 layer 3 42", "cull True lights 1 offscreen 0 probes 0", "light type 2 range 4 indices 0", "again True same list True lights 1", "no context False",
            "no planes False lights 0"};
        EXPECT_EQ(wanted, lines);
        // Two of the script's culls succeeded. The ones without a context or without planes are
        // refused and add no result, and each logs its own message below.
        ASSERT_EQ(2u, context->GetCullResults().size()) << "both culls belong to the context";
        const SceneCullingParameters& culled = context->GetCullResults()[0]->common.sceneCullingParameters;
        // The script moved plane 5 by -500 before it culled. The result holds the moved distance
        // with the old normal, so the cull used the script's parameters and did not compute them
        // from the camera again.
        EXPECT_FLOAT_EQ(expected.cullingPlanes[5].m_Distance - 500.0f, culled.cullingPlanes[5].m_Distance);
        EXPECT_EQ(expected.cullingPlanes[5].m_Normal, culled.cullingPlanes[5].m_Normal);
        EXPECT_EQ(42.0f, culled.layerCullDistances[3]);
        const Lines texts = capture.ListenedTexts();
        EXPECT_EQ(1, CountStartingWith(texts, kCullNeedsContextMessage));
        EXPECT_EQ(1, CountStartingWith(texts, kNoValidCullingPlanesMessage));
        KAVRI_DELETE(context, kMemTempJobAlloc);
    }
    SetCameraScreenSizeQuery(nullptr);
    if (ownQueue)
        DestroyJobQueue();
}

namespace
{
// The order in which the context asked for per-camera work. It is static because the function
// table takes plain function pointers.
std::vector<std::string> s_PipelineCameraCalls;
}

TEST_F(ScriptableCullScripting, AManagedPipelineDrawsThroughItsContextAndSubmits)
{
    RegisterCommandBufferBindings();
    RegisterRenderPassAttachmentBindings();
    // The pipeline names its pass target with Shader.PropertyToID.
    RegisterShaderBindings();
    RecordingGfxDevice device;
    // Saved by pointer and put back at the end. The local device dies with this test, so no
    // process-wide pointer may keep its address.
    GfxDevice* const savedDevice = GetGfxDevice();
    SetGfxDevice(&device);
    SetBackendGfxDevice(&device);
    // Temporary targets are created on this device, so it has to claim the size and the formats
    // before the pipeline asks for one.
    GraphicsCaps& caps = device.EditCaps();
    caps.maxRenderTextureSize = 16384;
    caps.npotSupport = 2;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // Creates the temporary buffer manager only when the process has none, and remembers that for
    // the end of the test.
    const bool ownPool = GetTempBufferManagerPtr() == nullptr;
    if (ownPool)
        CreateTempBufferManager();
    // The texture provider is replaced for the pipeline's temporary textures; the old one is
    // restored after the block below.
    TempBufferTextureProvider* const savedProvider = &GetTempBufferTextureProvider();
    InstallRenderTexturePoolProvider();
    // Two slots of the table are filled and the rest are null. It is static, so the address given
    // to the setter stays valid for as long as the table is installed.
    static const ScriptableRenderCameraFunctions functions = {
        [](Camera&) { s_PipelineCameraCalls.push_back("SetupRender"); },
        nullptr,
        [](Camera&) { s_PipelineCameraCalls.push_back("RenderSkybox"); },
        nullptr, nullptr, nullptr,
    };
    SetScriptableRenderCameraFunctions(&functions);
    s_PipelineCameraCalls.clear();
    {
        SceneObjects objects;
        Camera* camera = MakeTestCamera(objects);
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        MonoObject* source = runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics",
            "ScriptableRenderContextScripting"), "MakeSource", 0), nullptr, nullptr, &failure);
        ASSERT_EQ("", failure);
        ASSERT_NE(nullptr, source);
        // The native form of the camera list; it is converted to a managed array when the pipeline
        // is called.
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        cameras.push_back(camera);
        LogTestCapture capture;
        // The number in use before the pipeline runs. The same number afterwards means that each
        // temporary surface went back to the pool.
        const size_t pooled = GetTempBufferManager().GetInUseCount();
        {
            ScriptableRenderContext context;
            device.ClearLog();
            // The way the engine calls a pipeline: the managed manager gets the source, the
            // cameras and the context's address. The context is a local, so it has to stay alive
            // until this call returns.
            InvokeRenderPipelineManagerDoRenderLoop_Internal(source, MakeManagedCameraArray(cameras), &context);
            EXPECT_TRUE(context.GetCommands().empty()) << "the pipeline submitted";
        }
        // Releases the pipeline instance and so produces the transcript's last line, which is why
        // the log is read only after it.
        InvokeRenderPipelineManagerCleanupRenderPipeline();
        const Lines expected = {"make instance", "render 1", "null camera NullReferenceException", "null buffer GetRef", "attachment 1 3 0 0.5 7",
            "bound 0 0 True", "resolve 2 Type CameraTarget NameID -1 InstanceID 0", "rebound 2 1", "release instances"};
        EXPECT_EQ(expected, MonoTestRuntime::Get().GetTestLogLines());
        MonoTestRuntime::Get().ClearTestLog();
        // The script's 32 x 16 viewport was recorded once. The 1 x 1 one went into the command
        // buffer after it was handed to the context, so it must not appear on the device.
        EXPECT_EQ(1u, device.CallsStartingWith("SetViewport(0, 0, 32, 16)").size());
        EXPECT_TRUE(device.CallsStartingWith("SetViewport(0, 0, 1, 1)").empty()) << "the context ran its copy";
        EXPECT_EQ((std::vector<std::string>{"SetupRender", "RenderSkybox"}), s_PipelineCameraCalls);
        // Each pass reached the device in one call, the transient surface back in the pool; the
        // last one draws into the command buffer's temporary texture.
        ASSERT_EQ(1u, device.GetActiveRenderPass().attachments.size());
        ASSERT_EQ(1u, device.GetActiveRenderPass().subPasses.size());
        EXPECT_EQ(0, device.GetActiveRenderPass().subPasses[0].colorAttachments[0]);
        EXPECT_NE(nullptr, device.GetActiveRenderPass().attachments[0].surface);
        EXPECT_EQ(-1, device.GetCurrentSubPass()) << "the pass ended";
        // Back to the count taken before the pipeline ran: the transient surfaces were not leaked.
        EXPECT_EQ(pooled, GetTempBufferManager().GetInUseCount());
        // Reports about a wrongly used pass begin with RenderPass, so none of the captured
        // messages may start that way.
        for (const std::string& text : capture.ListenedTexts())
            EXPECT_NE(0u, text.rfind("RenderPass", 0)) << text;
    }
    // Taken down while the local device still exists: provider, buffer manager and hooks first,
    // then the two device pointers.
    SetTempBufferTextureProvider(savedProvider);
    if (ownPool)
        DestroyTempBufferManager();
    SetScriptableRenderCameraFunctions(nullptr);
    SetBackendGfxDevice(nullptr);
    SetGfxDevice(savedDevice);
}

namespace
{
// A managed pipeline drawing a real cull on the recording device: the test camera sees two meshes
// drawn for it with a material of one untagged pass.
class ScriptablePipelineDrawing : public DrawingTest
{
protected:
    // The base class sets up the device and the drawing state, and this adds scripting, a job
    // queue, a camera and a one-pass material. The steps that can skip the test come before the
    // base SetUp, so a skipped test has nothing to undo.
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        DrawingTest::SetUp();
        // Set directly after the base SetUp, because from here on TearDown has to run the base
        // TearDown even if a later step fails.
        m_Started = true;
        m_Manager = CreateFixtureScriptManager();
        const CommonManagedClasses& common = GetCommonManagedClasses();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        InstallScriptingRuntimeSeams();
        RegisterScriptableCullingBindings();
        MonoTestRuntime::Get().ClearTestLog();
        m_OwnQueue = !HasJobQueue();
        if (m_OwnQueue)
            CreateJobQueue("Pipeline Jobs", "Pipeline Worker", 2);
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
        m_Shaders = std::make_unique<TestShaders>();
        TestShaderRecipe recipe;
        // One subshader with one pass that has no tags: the pass the pipeline's draw has to pick.
        recipe.subShaderPasses = {{"P0"}};
        m_Material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/PipelineDrawn", recipe), "PipelineDrawn");
        // A single triangle of three vertices; the meshes made by the base class are owned there,
        // so only the address is kept.
        m_Mesh = &MakeMesh(3, {{0, 1, 2}}, kPrimitiveTriangles);
        m_Camera = MakeTestCamera(m_Objects);
        // The context draws on the process's device (the script manager installs its own).
        m_SavedMainDevice = GetGfxDevice();
        SetGfxDevice(&device);
    }
    // The queued renderers go first, since they refer to the mesh and the material. The device is
    // restored after the manager is gone, and the shaders are released after the base class.
    void TearDown() override
    {
        if (!m_Started)
            return;
        // The registry is process-wide and may not exist when nothing was queued for a single
        // camera.
        if (PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers())
            cameras->Erase(m_Camera->GetInstanceID());
        m_Table.table.ClearIntermediateRenderers();
        SetCameraScreenSizeQuery(nullptr);
        if (m_OwnQueue)
            DestroyJobQueue();
        if (m_Manager != nullptr)
        {
            RemoveScriptingRuntimeSeams();
            DestroyFixtureScriptManager(m_Manager);
        }
        SetGfxDevice(m_SavedMainDevice);
        DrawingTest::TearDown();
        m_Shaders.reset();
    }
    // Queues the mesh for the next cull of the fixture's camera only: the last argument is the
    // camera's id, and other cameras do not see the draw. The assertion catches a renderer that
    // was not made.
    void Draw(const Vector3f& position)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.SetTranslate(position);
        ASSERT_NE(nullptr, AddMeshIntermediateRenderer(matrix, m_Mesh, m_Material->GetInstanceID(), 0, 1, true, 0, kDefaultSceneCullingMask,
                               m_Camera->GetInstanceID()));
    }
    // Finds an overload of the pipeline fixture class by its name and parameter count; the caller
    // invokes it.
    MonoMethod* Method(const char* name, int argumentCount)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        return runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "ScriptableRenderContextScripting"), name,
            argumentCount);
    }

    bool m_Started = false;
    bool m_OwnQueue = false;
    GfxDevice* m_SavedMainDevice = nullptr;
    MonoManager* m_Manager = nullptr;
    std::unique_ptr<TestShaders> m_Shaders;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    SceneObjects m_Objects;
    Camera* m_Camera = nullptr;
    // Declared last and therefore destroyed first, before the objects whose renderers it may list.
    ScopedSceneRendererTable m_Table;
};
} // namespace

TEST_F(ScriptablePipelineDrawing, APipelineCullsItsCameraAndDrawsBothMeshesThroughDrawRenderers)
{
    // Both meshes are in front of the camera, one to each side and at different depths, so a cull
    // has to keep the two of them.
    Draw(Vector3f(-1, 0, 5));
    Draw(Vector3f(1, 0, 8));
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string failure;
    runtime.Invoke(Method("ShadowSettingsLayout", 0), nullptr, nullptr, &failure);
    ASSERT_EQ("", failure);
    // Compares the managed shadow settings struct with the native record before the pipeline
    // passes one by pointer.
    const Lines layout = {"DrawShadowsSettings " + std::to_string(sizeof(DrawShadowsRecord)) + " split at "
        + std::to_string(offsetof(DrawShadowsRecord, splitData))};
    EXPECT_EQ(layout, runtime.GetTestLogLines());
    runtime.ClearTestLog();

    MonoObject* source = runtime.Invoke(Method("MakeDrawingSource", 0), nullptr, nullptr, &failure);
    ASSERT_EQ("", failure);
    ASSERT_NE(nullptr, source);
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    cameras.push_back(m_Camera);
    LogTestCapture capture;
    {
        ScriptableRenderContext context;
        device.ClearLog();
        InvokeRenderPipelineManagerDoRenderLoop_Internal(source, MakeManagedCameraArray(cameras), &context);
        EXPECT_TRUE(context.GetCommands().empty()) << "the pipeline submitted";
        // One cull for the one camera, owned by the context even after the submit has emptied its
        // command list.
        EXPECT_EQ(1u, context.GetCullResults().size());
    }
    InvokeRenderPipelineManagerCleanupRenderPipeline();
    const Lines expected = {"culled True lights 0", "submitted"};
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    EXPECT_EQ(2u, device.CallsStartingWith("DrawBuffers").size()) << "each mesh once";
    // The scene has no lights: the shadow request is refused with its message and draws nothing.
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), kDrawShadowsInvalidLightMessage));
}

TEST_F(ScriptablePipelineDrawing, AStateMapCountNeverRunsPastItsArray)
{
    ScriptableRenderContext context;
    ScriptableRenderContext* handle = &context;
    // The managed parameter is an IntPtr, so the array holds the address of the variable that
    // contains the context's address.
    void* arguments[] = {&handle};
    std::string failure;
    MonoTestRuntime::Get().Invoke(Method("OverlongStateMap", 1), nullptr, arguments, &failure);
    ASSERT_EQ("", failure);
    const DrawRenderersRecordList& records = context.GetDrawRenderersRecords();
    // Asserted because the records are read by index below; the script made three draw calls with
    // different state overrides.
    ASSERT_EQ(3u, records.GetCount());
    ASSERT_EQ(1u, records.GetRecord(0).stateOverrides.size()) << "five asked, one in the array";
    EXPECT_EQ(kOverrideDepth, records.GetRecord(0).stateOverrides[0].stateBlock.mask);
    EXPECT_EQ(0u, records.GetRecord(1).stateOverrides.size());
    ASSERT_EQ(1u, records.GetRecord(2).stateOverrides.size());
    // The third record has a valid map of its own, so the cut in the first one did not disturb the
    // records after it.
    EXPECT_EQ(kOverrideBlend, records.GetRecord(2).stateOverrides[0].stateBlock.mask);
    // Nothing was submitted in this test, so the three recorded draws are still waiting in the
    // context.
    EXPECT_EQ(3u, context.GetCommands().size());
}

namespace
{
// Compute buffers whose device buffers keep their bytes, so data set from a script reads back.
class StoringComputeDevice : public ComputeRecordingDevice
{
public:
    // Lets the base class make and record the buffer, then gives it a zeroed byte store of the
    // same size. Initial data is not copied into the store; the bytes come from
    // SetComputeBufferData alone.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        GfxBuffer* buffer = ComputeRecordingDevice::CreateBuffer(desc, data, flags);
        contents[buffer].assign(desc.size, 0);
        // The tests treat this number as the buffer's id: it is the value the property sheets hold
        // for a bound buffer. The list keeps creation order and is not shortened on deletion.
        ids.push_back(desc.flags);
        return buffer;
    }
    // The map is keyed by the pointer, so the entry goes before the base class deletes the buffer.
    // A later buffer at the same address then starts with its own bytes.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        contents.erase(buffer);
        ComputeRecordingDevice::DeleteBuffer(buffer);
    }
    // Keeps the recorded call and also stores the bytes, so a range the binding lets through by
    // mistake fails in the assertion and does not write past the store.
    void SetComputeBufferData(GfxBuffer* buffer, const void* source, uint32_t size, uint32_t offset) override
    {
        ComputeRecordingDevice::SetComputeBufferData(buffer, source, size, offset);
        std::vector<uint8_t>& bytes = contents[buffer];
        // Widened to 64 bits before adding: an offset and a size near the 32-bit limit would
        // otherwise wrap to a small sum and pass. A buffer the map does not know has an empty
        // store and fails here too.
        ASSERT_LE(uint64_t(offset) + size, bytes.size());
        std::memcpy(bytes.data() + offset, source, size);
    }
    // The reading half of the round trip. The range is tested in the same way, so a short store is
    // never read past its end.
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) override
    {
        ComputeRecordingDevice::GetComputeBufferData(buffer, destination, size, offset);
        const std::vector<uint8_t>& bytes = contents[buffer];
        ASSERT_LE(uint64_t(offset) + size, bytes.size());
        std::memcpy(destination, bytes.data() + offset, size);
    }

    std::map<GfxBuffer*, std::vector<uint8_t>> contents;
    std::vector<uint32_t> ids;
};

// The buffer id a sheet holds for the name; ~0 when the sheet has no such buffer property.
uint32_t SheetBufferID(const PropertySheet& sheet, const char* name)
{
    // Tells two cases apart that the tests need: a property set to a null or released buffer is
    // present with id 0, while a name that was never set gives ~0.
    const int entry = sheet.FindEntry(PropertyNameToID(name), kPropertyKindBuffer);
    uint32_t id = ~0u;
    if (entry >= 0)
        std::memcpy(&id, sheet.GetValueAt(entry), sizeof(id));
    return id;
}

// The fixture for compute calls from scripts: the storing device is both the process device and
// the backend device. Call runs a script and leaves its log, TakeLines reads and empties the log,
// and ComputeCalls filters the device's record.
class ComputeBufferScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_Scripting.Start())
            return;
        RegisterComputeShaderBindings();
        RegisterShaderBindings();
        RegisterCommandBufferBindings();
        RegisterScriptableCullingBindings();
        // Both pointers are saved before they are replaced; TearDown restores these and not null,
        // because other fixtures in the same process may rely on them.
        m_PreviousDevice = GetGfxDevice();
        m_PreviousBackend = GetBackendGfxDevice();
        GraphicsCaps& caps = m_Device.EditCaps();
        // Set before any script runs: compute has to be claimed for buffers to be created, and the
        // four random write targets give the limit in the message that refuses index 4.
        caps.shaderCaps |= kShaderRequireCompute;
        caps.maxRandomWriteTargets = 4;
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
    }
    // The device is a member, so both process-wide pointers leave it before it is destroyed. The
    // global sheet is cleared because it may still hold ids of its buffers.
    void TearDown() override
    {
        if (!m_Scripting.IsStarted())
            return;
        SetBackendGfxDevice(m_PreviousBackend);
        SetGfxDevice(m_PreviousDevice);
        GetGlobalPropertySheet().Clear(false);
        m_Scripting.Stop();
    }

    // Unlike Run in the other fixtures this returns the managed result and leaves the log alone,
    // since several tests need the returned object as well as the lines.
    MonoObject* Call(const char* method, int argumentCount = 0, void** arguments = nullptr)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found =
            runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics", "ComputeBufferScripting"), method, argumentCount);
        MonoObject* result = runtime.Invoke(found, nullptr, arguments, &failure);
        EXPECT_EQ("", failure) << method;
        return result;
    }
    Lines TakeLines()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }
    // Matches anywhere in the text, not just at the start, so that setting and copying calls are
    // both found; the order of the calls is kept.
    Lines ComputeCalls()
    {
        Lines calls;
        for (const std::string& call : m_Device.calls)
            if (call.find("ComputeBuffer") != std::string::npos)
                calls.push_back(call);
        return calls;
    }

    ScriptingSession m_Scripting;
    StoringComputeDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousBackend = nullptr;
};
}

TEST_F(ComputeBufferScripting, ShapesAreCheckedAndAReleasedBufferRaisesGetRef)
{
    Call("Shapes");
    const Lines expected = {
        "zero count: System.ArgumentException: A compute buffer needs at least one element\nParameter name: count",
        "negative stride: System.ArgumentException: A compute buffer's stride must be positive\nParameter name: stride",
        "shape: 10 16 valid True",
        "released valid: False",
        "released count: System.NullReferenceException: GetRef",
        "released set: System.NullReferenceException: GetRef",
        "released get: System.NullReferenceException: GetRef",
        "released counter: System.NullReferenceException: GetRef",
        "released pointer: System.NullReferenceException: GetRef",
        "release again: ok",
    };
    EXPECT_EQ(expected, TakeLines());
    // One device buffer of 160 bytes with the append target bits, deleted once.
    EXPECT_EQ(Lines{"CreateBuffer(160, 20, 0)"}, m_Device.CallsStartingWith("CreateBuffer"));
    // The script releases the buffer twice and the device sees one deletion, so the second release
    // finds nothing to do.
    EXPECT_EQ(Lines{"DeleteBuffer(160)"}, m_Device.CallsStartingWith("DeleteBuffer"));
    // The head of the list of live buffers is null when none is left, so this catches a native
    // buffer that the script's release missed.
    EXPECT_EQ(nullptr, ComputeBuffer::GetFirstLiveBuffer());
}

TEST_F(ComputeBufferScripting, DataRoundTripsAndRangesOutsideTheArrayAreRefusedBeforeAnyCopy)
{
    Call("Data");
    const char* const kNegative = "System.ArgumentException: ComputeBuffer data range refused: start indices and count must not be negative";
    const char* const kPastEnd = "System.ArgumentException: ComputeBuffer data range refused: array start";
    const Lines lines = TakeLines();
    // The first eight lines are the accepted forms and are compared in full; the refusals after
    // them are compared by prefix.
    const Lines accepted(lines.begin(), lines.begin() + 8);
    const Lines expected = {
        "round trip: 1 2 3 4",
        "ranged: 1 2 8 9",
        "ranged read: 0 2 8",
        "list: 5 6 8 9",
        "cut at the end: 5 6 8 0",
        // Sixteen bytes into a buffer of four ints: the whole buffer.
        "wider elements: ok",
        "enum elements: ok",
        "null: System.ArgumentNullException: Value cannot be null.\nParameter name: data",
    };
    EXPECT_EQ(expected, accepted);
    struct Refusal
    {
        const char* what;
        const char* message;
    };
    const Refusal kRefusals[] = {
        {"null list", "System.ArgumentNullException: Value cannot be null.\nParameter name: data"},
        {"negative count", kNegative},
        {"negative array start", kNegative},
        {"negative buffer start", kNegative},
        {"past the array", kPastEnd},
        {"read past the array", kPastEnd},
        {"wrapping sum", kPastEnd},
        {"bools", "System.ArgumentException: ComputeBuffer data element size 4 does not match the array's element size 1"},
        {"strings", "System.ArgumentException: A compute buffer copies arrays of plain values only"},
    };
    // 8 accepted lines, 9 refusals and 2 closing lines make 19. Asserted first, because the loop
    // and the last two checks index by position.
    ASSERT_EQ(8u + std::size(kRefusals) + 2u, lines.size());
    for (size_t i = 0; i < std::size(kRefusals); ++i)
    {
        const std::string prefix = std::string(kRefusals[i].what) + ": " + kRefusals[i].message;
        // The range messages go on with the numbers involved, so only their beginning is compared;
        // the whole line is printed on a failure.
        EXPECT_EQ(0u, lines[8 + i].rfind(prefix, 0)) << lines[8 + i];
    }
    // The array and the buffer still hold their old values after all the refusals, so no refused
    // call copied a part before it raised.
    EXPECT_EQ("kept: 1 2 3 4", lines[lines.size() - 2]);
    EXPECT_EQ("untouched: 11 12 13 14", lines.back());
    // The cut write moved one element at the last slot; the starts at and past the end moved nothing.
    const Lines sets = m_Device.CallsStartingWith("SetComputeBufferData");
    // Sizes and offsets are in bytes for ints of 4: two ints from slot 2 are (8, 8), and one int
    // at slot 3 is (4, 12). No refused call appears in the list.
    const Lines expectedSets = {"SetComputeBufferData(16, 0)", "SetComputeBufferData(8, 8)", "SetComputeBufferData(8, 0)",
        "SetComputeBufferData(4, 12)", "SetComputeBufferData(16, 0)"};
    EXPECT_EQ(expectedSets, sets);
}

TEST_F(ComputeBufferScripting, CountersOnlyForCounterTypesAndCopiesTakeNullBuffers)
{
    LogTestCapture capture;
    Call("Counters");
    const Lines expected = {"null source: ok", "null destination: ok", "released source: ok"};
    EXPECT_EQ(expected, TakeLines());
    // 6 is not a multiple of 4, which draws the one message counted below, and the copy is still
    // passed on to the device. The null and released buffers add no call.
    const Lines calls = {"SetComputeBufferCounterValue(5)", "CopyComputeBufferCount(6)"};
    EXPECT_EQ(calls, ComputeCalls());
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "dstOffsetBytes must be a multiple of 4"));
}

TEST_F(ComputeBufferScripting, GlobalMaterialAndBlockPropertiesHoldTheBufferID)
{
    TestShaders shaders;
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/ComputeBuffers", TestShaderRecipe{}), "Buffers");
    void* arguments[] = {GetOrCreateScriptingWrapper(material)};
    ASSERT_NE(nullptr, arguments[0]);
    // Making the shader and material can leave another device on the thread: the fixture's comes back.
    SetGfxDevice(&m_Device);
    MonoObject* block = Call("PropertyBuffers", 1, arguments);
    ASSERT_NE(nullptr, block);
    // Two buffers were made, the live one first and the one that is released second, so ids[0] is
    // the id to look for.
    ASSERT_EQ(2u, m_Device.ids.size());
    const uint32_t live = m_Device.ids[0];
    ASSERT_NE(0u, live);
    const PropertySheet& global = GetGlobalPropertySheet();
    EXPECT_EQ(live, SheetBufferID(global, "_GlobalBuf"));
    // Setting a null or released buffer stores id 0. The property is there and names nothing,
    // where ~0 would mean that the call stored no property.
    EXPECT_EQ(0u, SheetBufferID(global, "_GlobalNull"));
    EXPECT_EQ(0u, SheetBufferID(global, "_GlobalReleased"));
    // Acquiring takes a reference to the material's state block, which the Release below gives
    // back after the sheet has been read.
    MaterialStateBlock* state = material->AcquireStateBlock();
    EXPECT_EQ(live, SheetBufferID(state->sheet, "_MaterialBuf"));
    EXPECT_EQ(0u, SheetBufferID(state->sheet, "_MaterialNull"));
    state->Release();
    PropertySheet* blockSheet = nullptr;
    // The block's native pointer is its first managed field, so it is read from a fixed offset
    // behind the object header.
    std::memcpy(&blockSheet, reinterpret_cast<uint8_t*>(block) + kManagedFirstFieldOffset, sizeof(blockSheet));
    ASSERT_NE(nullptr, blockSheet);
    EXPECT_EQ(live, SheetBufferID(*blockSheet, "_BlockBuf"));
    EXPECT_EQ(0u, SheetBufferID(*blockSheet, "_BlockReleased"));
}

TEST_F(ComputeBufferScripting, CommandBufferCallsCheckTheirArgumentsAndRunOnTheDevice)
{
    LogTestCapture capture;
    MonoObject* commands = Call("Commands");
    ASSERT_NE(nullptr, commands);
    // Each refused call raises before it records, which the two lines about nothing being recorded
    // confirm from the buffer's size.
    const Lines expected = {
        "negative index: System.IndexOutOfRangeException: index must be positive",
        "index past the targets: System.IndexOutOfRangeException: index (4) must be less than the number of random write targets (4)",
        "null buffer: System.ArgumentNullException: Value cannot be null.\nParameter name: uav",
        "released buffer: System.ArgumentNullException: Value cannot be null.\nParameter name: uav",
        "recorded: True",
        "procedural without arguments: System.NullReferenceException: GetRef",
        "instanced with released arguments: System.NullReferenceException: GetRef",
        "nothing recorded: True",
        "indirect draws recorded: True",
        "released commands draw: System.NullReferenceException: GetRef",
        "released commands: System.NullReferenceException: GetRef",
    };
    EXPECT_EQ(expected, TakeLines());
    RenderingCommandBuffer* native = nullptr;
    // Reads the native command buffer out of the managed object's first field, so the test can run
    // it without going through a script.
    std::memcpy(&native, reinterpret_cast<uint8_t*>(commands) + kManagedFirstFieldOffset, sizeof(native));
    ASSERT_NE(nullptr, native);
    // Recording alone must not be mixed up with running: the log is emptied here, so the calls
    // below come from Execute.
    m_Device.ClearLog();
    ShaderPassContext passState;
    RenderNodeQueue queue(kMemRenderer);
    native->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    native->CleanupAfterExecute();
    ASSERT_GE(m_Device.ids.size(), 2u);
    // A global buffer set by the commands goes into the pass context given to Execute, which is a
    // local here and so leaves the global sheet alone.
    EXPECT_EQ(m_Device.ids[0], SheetBufferID(passState.properties, "_CommandBuf"));
    // The counter copy into the null destination does nothing; the first random write target's
    // counter is reset, the preserving one's is not.
    const Lines calls = {"CopyComputeBufferCount(8)", "SetComputeBufferCounterValue(0)"};
    EXPECT_EQ(calls, ComputeCalls());
    EXPECT_EQ((Lines{"SetRandomWriteTargetBuffer(1)", "SetRandomWriteTargetBuffer(2)"}), m_Device.CallsStartingWith("SetRandomWriteTargetBuffer"));
    // The script had kept its buffers alive for the run above. They and the command buffer are
    // released now, so the live list has to be empty.
    Call("ReleaseKept");
    CommandBuffer_ReleaseBuffer(commands);
    EXPECT_EQ(nullptr, ComputeBuffer::GetFirstLiveBuffer());
}

TEST_F(ComputeBufferScripting, FillLightIndicesWritesIntoTheBufferAndRefusesShortOnes)
{
    ScriptableCullResults results;
    InitLightIndexMap(results.lightIndexMap, 2);
    PerObjectLightLists& objectLights = results.common.perObjectLights;
    // Three entries for light numbers 0, 1 and 1, the order in which the buffer has to receive
    // them.
    objectLights.pairs.push_back(ObjectLightPair{0, 1.0f});
    objectLights.pairs.push_back(ObjectLightPair{1, 1.0f});
    objectLights.pairs.push_back(ObjectLightPair{1, 0.5f});
    // Offsets mark where an object's pairs begin: the first has one pair, the second two, and 3 is
    // the end of the list.
    for (uint32_t offset : {0u, 1u, 3u})
        objectLights.offsets.push_back(offset);
    LogTestCapture capture;
    void* handle = &results;
    void* arguments[] = {&handle};
    Call("LightIndices", 1, arguments);
    // The buffer that is large enough receives 0 1 1 for the three pairs; the fourth number stays
    // 0 because no pair is left for it.
    const Lines expected = {"null buffer: ok", "too small: ok", "enough: ok", "indices: 0 1 1 0", "released: ok"};
    EXPECT_EQ(expected, TakeLines());
    // The null, the short and the released buffer are each refused with the size message.
    EXPECT_EQ(3, CountStartingWith(capture.ListenedTexts(), kFillLightIndicesBufferTooSmall));
}

TEST_F(ComputeBufferScripting, ComputeShaderCallsWriteParametersBindAndDispatch)
{
    // Has to equal the variant's target renderer below, since a compute shader picks its variant
    // by the device in use.
    m_Device.SetRendererKind(kGfxRendererVulkan);
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererVulkan;
    variant.resourcesResolved = true;
    ComputeShaderCB params;
    // The kernel refers to this block by the same name, "Params", further down.
    params.name.InitFromName("Params");
    params.byteSize = 48;
    // A float at byte 0, a vector at 16 and two ints at 32 inside 48 bytes; the uploaded block is
    // later read back at these same offsets.
    params.params.push_back(MakeComputeParam("_Value", 0, 1, 1));
    params.params.push_back(MakeComputeParam("_Vec", 16, 1, 4));
    params.params.push_back(MakeComputeParam("_Ints", 32, 1, 1, 2));
    variant.constantBuffers.push_back(params);
    // The last three numbers are the thread group size that the script reads back as "sizes: 8 4
    // 2".
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", "main code", 8, 4, 2);
    kernel.cbs.push_back(MakeComputeResource("Params", 0));
    kernel.textures.push_back(MakeComputeResource("Tex", 1));
    kernel.inBuffers.push_back(MakeComputeResource("Input", 2));
    variant.kernels.push_back(kernel);
    ComputeShader* shader = NewComputeShader("Scripted");
    ASSERT_NE(nullptr, shader);
    shader->GetVariants().push_back(variant);
    // The variant has to be in the list before this call, because the kernels are set up from it;
    // the count below confirms that one was found.
    shader->OnLoaded();
    ASSERT_EQ(1u, shader->GetKernelCount());

    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    texture->Upload();
    ASSERT_NE(0u, texture->GetTextureID());
    void* arguments[] = {GetOrCreateScriptingWrapper(shader), GetOrCreateScriptingWrapper(texture)};
    ASSERT_NE(nullptr, arguments[0]);
    LogTestCapture capture;
    // Only the compute log is emptied, so that dispatches are counted from the script's first call
    // on.
    m_Device.compute.clear();
    Call("Kernels", 2, arguments);
    const Lines expected = {
        "find: 0, has CSNone False",
        "missing: KavriEngine.KavriException: FindKernel failed",
        "sizes: 8 4 2",
        "bad kernel sizes: KavriEngine.KavriException: Invalid kernel index passed. 000",
        "released buffer: System.NullReferenceException: GetRef",
        "null texture: System.NullReferenceException: ",
        "texture on a missing kernel: KavriEngine.KavriException: SetTexture failed",
        "missing global: KavriEngine.KavriException: SetTexture failed",
        "indirect without arguments: System.NullReferenceException: GetRef",
    };
    EXPECT_EQ(expected, TakeLines());
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "Kernel 'CSNone' not found"));
    const Lines dispatches = {"DispatchComputeProgram(3, 2, 1)", "DispatchComputeProgramIndirect(12)"};
    // The compute log also holds the other recorded work, so the dispatches are filtered out by
    // prefix in their order.
    Lines seen;
    for (const std::string& call : m_Device.compute)
        if (call.rfind("Dispatch", 0) == 0)
            seen.push_back(call);
    EXPECT_EQ(dispatches, seen);
    // The values landed in the one constant block; the texture from the global sheet and the input
    // buffer reached the device with the dispatch.
    ASSERT_EQ(48u, m_Device.uploaded.size());
    float value = 0;
    float vector[4] = {};
    int32_t ints[2] = {};
    std::memcpy(&value, m_Device.uploaded.data(), sizeof(value));
    std::memcpy(vector, m_Device.uploaded.data() + 16, sizeof(vector));
    std::memcpy(ints, m_Device.uploaded.data() + 32, sizeof(ints));
    // Read at byte offsets 0, 16 and 32 of the upload. The last vector component and the second
    // int are compared, since an error in size or stride shows there first.
    EXPECT_EQ(2.5f, value);
    EXPECT_EQ(4.0f, vector[3]);
    EXPECT_EQ(8, ints[1]);
    EXPECT_EQ(std::vector<TextureID>{texture->GetTextureID()}, m_Device.lastTextures);
    ASSERT_EQ(1u, m_Device.lastInputs.size());
    EXPECT_NE(nullptr, m_Device.lastInputs[0]);
    // The script released the bound buffer last: a later dispatch hands the device nothing there.
    EXPECT_EQ(nullptr, shader->GetKernelState(0)->inputBuffers[0]);
    // Dispatching natively after the script's release shows that the kernel dropped its pointer:
    // the device gets a null input, not a deleted buffer.
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ((std::vector<GfxBuffer*>{nullptr}), m_Device.lastInputs);

    // The same work recorded into a command buffer and run.
    MonoObject* commands = Call("ComputeCommands", 1, arguments);
    // The script kept its buffers alive for this command buffer, so the commands can be run below
    // and once more after their release.
    ASSERT_NE(nullptr, commands);
    const Lines refused = {
        "null shader: System.NullReferenceException: computeShader is null",
        "null shader first: System.NullReferenceException: computeShader is null",
        "null buffer: System.NullReferenceException: GetRef",
        "negative kernel: System.ArgumentException: kernelIndex is negative",
        "negative kernel indirect: System.ArgumentException: kernelIndex is negative",
        "indirect without arguments: System.NullReferenceException: GetRef",
        "nothing recorded: True",
    };
    EXPECT_EQ(refused, TakeLines());
    // The first managed field holds the native pointer, as for the command buffer test above.
    RenderingCommandBuffer* native = nullptr;
    std::memcpy(&native, reinterpret_cast<uint8_t*>(commands) + kManagedFirstFieldOffset, sizeof(native));
    ASSERT_NE(nullptr, native);
    // Both logs are emptied, so what is compared next comes from the recorded commands and not
    // from the direct dispatches before.
    m_Device.compute.clear();
    m_Device.lastInputs.clear();
    ShaderPassContext passState;
    RenderNodeQueue queue(kMemRenderer);
    native->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    native->CleanupAfterExecute();
    seen.clear();
    for (const std::string& call : m_Device.compute)
        if (call.rfind("Dispatch", 0) == 0)
            seen.push_back(call);
    EXPECT_EQ((Lines{"DispatchComputeProgram(4, 5, 6)", "DispatchComputeProgramIndirect(8)"}), seen);
    ASSERT_EQ(48u, m_Device.uploaded.size());
    std::memcpy(&value, m_Device.uploaded.data(), sizeof(value));
    std::memcpy(vector, m_Device.uploaded.data() + 16, sizeof(vector));
    std::memcpy(ints, m_Device.uploaded.data() + 32, sizeof(ints));
    // Other numbers than in the direct calls, so values left in the block by the earlier
    // dispatches cannot pass for those the commands set.
    EXPECT_EQ(6.5f, value);
    EXPECT_EQ(9.0f, vector[3]);
    EXPECT_EQ(4, ints[1]);
    ASSERT_EQ(1u, m_Device.lastInputs.size());
    EXPECT_NE(nullptr, m_Device.lastInputs[0]);

    // The script releases both buffers and the commands run again: the released buffers are no
    // longer read, the plain dispatch still runs.
    Call("ReleaseKept");
    // Emptied again, so this run's record can be compared without the one before it.
    m_Device.compute.clear();
    m_Device.lastInputs.clear();
    native->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    native->CleanupAfterExecute();
    seen.clear();
    for (const std::string& call : m_Device.compute)
        if (call.rfind("Dispatch", 0) == 0)
            seen.push_back(call);
    // The indirect dispatch needs its argument buffer to know the group counts. That buffer is
    // gone, so the command is left out, while the plain one carries its counts itself.
    EXPECT_EQ((Lines{"DispatchComputeProgram(4, 5, 6)"}), seen);
    ASSERT_EQ(1u, m_Device.lastInputs.size());
    EXPECT_EQ(nullptr, m_Device.lastInputs[0]);
    // The commands refer to the shader, so they are released before it; the shader then gives up
    // its own resources before the object is deleted.
    CommandBuffer_ReleaseBuffer(commands);
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
    DeleteObject(texture);
}

TEST_F(ComputeBufferScripting, GraphicsCallsBindDrawAndRunCommandsAtOnce)
{
    GraphicsCaps& caps = m_Device.EditCaps();
    // Procedural and indirect draws are claimed here on top of the fixture's compute support,
    // before the script issues them.
    caps.shaderCaps |= kShaderRequireInstancing;
    caps.hasIndirectArguments = true;
    LogTestCapture capture;
    m_Device.ClearLog();
    Call("GraphicsCalls");
    const Lines expected = {
        "negative index: System.IndexOutOfRangeException: index must be positive",
        "index past the targets: System.IndexOutOfRangeException: index (4) must be less than the number of random write targets (4)",
        "null buffer: System.NullReferenceException: GetRef",
        "null commands: System.ArgumentNullException: Value cannot be null.\nParameter name: buffer",
        "released commands: System.ArgumentNullException: Value cannot be null.\nParameter name: buffer",
    };
    EXPECT_EQ(expected, TakeLines());
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "Graphics.DrawProceduralIndirect with null buffer"));
    // Keeps three kinds of calls in one list, so their order relative to each other is compared
    // and not just their number.
    Lines calls;
    for (const std::string& call : m_Device.calls)
        if (call.find("RandomWrite") != std::string::npos || call.find("Count") != std::string::npos || call.rfind("DrawProcedural", 0) == 0)
            calls.push_back(call);
    // The counter is reset only for the binding that does not preserve it; the command buffer's
    // counter copy ran with it.
    // A command buffer run after the script released its buffers touches neither.
    const Lines expectedCalls = {"SetComputeBufferCounterValue(0)", "SetRandomWriteTargetBuffer(1)", "SetRandomWriteTargetBuffer(2)",
        "ClearRandomWriteTargets", "DrawProceduralIndirect(0, 4)", "DrawProcedural(0, 6, 1)", "CopyComputeBufferCount(4)",
        "DrawProceduralIndirect(0, 4)"};
    EXPECT_EQ(expectedCalls, calls);
    ASSERT_FALSE(m_Device.ids.empty());
    // Commands run at once by the script write their globals into the default pass context, so the
    // buffer's id is looked up there.
    EXPECT_EQ(m_Device.ids[0], SheetBufferID(GetDefaultPassContext().properties, "_RunNow"));
}

// The managed command buffer's procedural draws, run by Graphics.ExecuteCommandBuffer, reach the
// device with their topology, counts and argument offset; a pass outside the shader's is reported.
TEST_F(ComputeBufferScripting, ProceduralCommandsFromAScriptDrawOnTheDevice)
{
    GraphicsCaps& caps = m_Device.EditCaps();
    caps.shaderCaps |= kShaderRequireInstancing;
    caps.hasIndirectArguments = true;
    TestShaders shaders;
    TestShaderRecipe recipe;
    // One pass, so pass index 7 in the script's commands is out of range and is the one reported.
    recipe.subShaderPasses = {{"P0"}};
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/ProceduralDraws", recipe), "Procedural");
    // The test shaders install a device of their own: the draws go to the fixture's.
    SetGfxDevice(&m_Device);
    void* arguments[] = {GetOrCreateScriptingWrapper(material)};
    ASSERT_NE(nullptr, arguments[0]);
    LogTestCapture capture;
    m_Device.ClearLog();
    Call("ProceduralCommands", 1, arguments);
    // The script logs only what goes wrong, so an empty transcript is the expected outcome; the
    // evidence is in the device's calls.
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(1, CountStartingWith(capture.ListenedTexts(), "RenderingCommandBuffer: invalid pass index 7 in DrawProcedural"))
        << ::testing::PrintToString(capture.ListenedTexts());
    Lines draws;
    for (const std::string& call : m_Device.calls)
        if (call.rfind("DrawProcedural", 0) == 0)
            draws.push_back(call);
    EXPECT_EQ((Lines{"DrawProcedural(0, 6, 2)", "DrawProceduralIndirect(0, 8)"}), draws);
    // The script released its buffers itself, so none may still be on the live list.
    EXPECT_EQ(nullptr, ComputeBuffer::GetFirstLiveBuffer());
}

TEST_F(ComputeBufferScripting, IndirectMeshDrawsCheckInOrderAndQueueForTheirCamera)
{
    ScopedSceneRendererTable table;
    TestShaders shaders;
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/IndirectDraws", TestShaderRecipe{}), "Indirect");
    // Creating the shaders can leave another device in place; the buffers the script creates have
    // to be made on the fixture's.
    SetGfxDevice(&m_Device);
    // Not handed to an owner, so the test deletes it itself at the end, after the queued draws
    // that use it are gone.
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&kTypeRecordMesh, &kTypeRecordMesh, 0, kMemGeometry, kCreateObjectDefault));
    ASSERT_NE(nullptr, mesh);
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    void* arguments[] = {GetOrCreateScriptingWrapper(mesh), GetOrCreateScriptingWrapper(material), GetOrCreateScriptingWrapper(camera)};
    ASSERT_NE(nullptr, arguments[0]);
    ASSERT_NE(nullptr, arguments[2]);
    Call("IndirectMeshDraws", 3, arguments);
    // The argument buffer is tested before the mesh and the material, so a released one raises
    // GetRef whatever the other arguments are.
    const Lines expected = {
        "released arguments first: System.NullReferenceException: GetRef",
        "null material: System.NullReferenceException: ",
        "null mesh: System.NullReferenceException: ",
    };
    EXPECT_EQ(expected, TakeLines());
    IntermediateRenderers& global = table.table.GetIntermediateRenderers();
    // Refused draws queue nothing. One accepted draw is for all cameras and lands here; the other
    // is for a single camera and is found in that camera's list.
    ASSERT_EQ(1u, global.GetRendererCount());
    ASSERT_NE(nullptr, GetPerCameraIntermediateRenderers());
    IntermediateRenderers* own = GetPerCameraIntermediateRenderers()->Find(camera->GetInstanceID());
    ASSERT_NE(nullptr, own);
    ASSERT_EQ(1u, own->GetRendererCount());
    const IntermediateRenderer* drawn = own->GetRenderer(0);
    ASSERT_NE(nullptr, drawn);
    EXPECT_EQ(3, drawn->GetLayer());
    // The script released the arguments before any camera drew: both queued draws let go of them.
    const IntermediateRenderer* const queuedDraws[] = {global.GetRenderer(0), drawn};
    for (const IntermediateRenderer* queued : queuedDraws)
        EXPECT_EQ(nullptr, static_cast<const IndirectMeshIntermediateRenderer*>(queued)->GetArguments());
    // The queued draws refer to the mesh, the material and the camera, so both lists are emptied
    // before any of these is destroyed.
    GetPerCameraIntermediateRenderers()->Erase(camera->GetInstanceID());
    table.table.ClearIntermediateRenderers();
    DeleteObject(mesh);
}
