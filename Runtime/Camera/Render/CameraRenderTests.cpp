// The camera's cull and render entry points on the recording device: the order of camera events,
// script messages and callback lists for the frame loop, Camera.Render and RenderWithShader; the
// guards (recursive cull, re-entrant render, nested standalone render, a camera made invalid or
// disabled by its scripts, a camera destroyed by them); the standalone render's saved state; the
// stereo eyes.
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"

#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
typedef std::vector<std::string> Log;

// The stages of a complete drawing pass. The numbers are camera events and don't rise steadily: 12
// and 13 come after the skybox pair 14 and 15. A camera that runs no skybox pass loses "14",
// "skybox" and "15" together.
const Log kFrameStages = {"10", "11", "14", "skybox", "15", "12", "13", "16", "17"};

// Concatenates the parts in the order given, so that an expected log can be written as a prefix,
// the shared stages and a tail.
Log Join(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Counts entries equal to the whole text, not entries that merely contain it.
int CountOf(const Log& log, const char* text)
{
    return int(std::count(log.begin(), log.end(), std::string(text)));
}

class CameraRenderTest : public CameraRenderTestBase
{
};
}

// Runs one camera through the three entry points and compares the whole log. List "40" belongs to
// the standalone entry points. A camera disabled in OnPreRender still finishes drawing and gets
// its PostRender, but in the frame loop it loses the events after that, while a standalone render
// keeps them.
TEST_F(CameraRenderTest, StagesMessagesAndEventsComeInTheirOrder)
{
    TestShaders shaders;
    Shader* replacement = MakeRenderLoopTestShader(shaders, "Test/Replacement");
    struct Case
    {
        const char* name;
        // Kinds 1 and 2 both go through StandaloneRenderDefault and differ only in the replacement
        // shader and its tag.
        int kind; // 0 frame loop, 1 Camera.Render, 2 RenderWithShader
        bool disableInPreRender;
        Log expected;
    };
    // The events that follow PostRender. A render with a replacement shader skips 23 and 24 and
    // ends with 18, 19 and 20; it also leaves out PreRender and PostRender, though PreCull still
    // comes.
    const Log late = {"23", "24", "18", "19", "20"};
    const Case cases[] = {
        {"frame loop", 0, false, Join({{"PreCull", "39", "PreRender"}, kFrameStages, {"PostRender"}, late})},
        {"disabled in OnPreRender: drawn, nothing after drawing", 0, true, Join({{"PreCull", "39", "PreRender"}, kFrameStages, {"PostRender"}})},
        {"Camera.Render", 1, false, Join({{"40", "PreCull", "39", "PreRender"}, kFrameStages, {"PostRender"}, late})},
        {"Camera.Render of a camera disabled in OnPreRender", 1, true,
            Join({{"40", "PreCull", "39", "PreRender"}, kFrameStages, {"PostRender"}, late})},
        {"RenderWithShader: no messages, no flares", 2, false, Join({{"40", "PreCull", "39"}, kFrameStages, {"18", "19", "20"}})},
    };
    for (const Case& c : cases)
    {
        CameraRenderLog().clear();
        // The case before may have left the camera disabled, and the frame loop's cull gives up on
        // a disabled camera.
        camera->SetEnabled(true);
        // Set anew for each case, since it holds the current case by reference.
        CameraRenderScriptActions().onPreRender = [&c](Camera& target) {
            if (c.disableInPreRender)
                target.SetEnabled(false);
        };
        if (c.kind == 0)
            RenderFrame();
        else
            camera->StandaloneRenderDefault(kRenderFlagApplyViewport, c.kind == 2 ? replacement : nullptr,
                EngineString(c.kind == 2 ? "RenderType" : ""));
        EXPECT_EQ(c.expected, CameraRenderLog()) << c.name;
        // The three state flags must be down again after every entry point; one left up would make
        // the next cull or render look nested.
        EXPECT_FALSE(camera->IsRendering()) << c.name;
        EXPECT_FALSE(camera->IsCulling()) << c.name;
        EXPECT_FALSE(camera->IsInStandaloneRender()) << c.name;
    }
}

// The camera as the fixture makes it clears to a skybox, which the other tests rely on. Each of
// the values 2, 3 and 4 must drop the skybox draw together with the events 14 and 15 around it,
// and change nothing else in the frame.
TEST_F(CameraRenderTest, OnlyACameraClearingToASkyboxRunsTheSkyboxPass)
{
    const Log noSkybox = {"10", "11", "12", "13", "16", "17"};
    for (uint32_t clearFlags : {2u, 3u, 4u})
    {
        camera->SetClearFlags(clearFlags);
        CameraRenderLog().clear();
        RenderFrame();
        EXPECT_EQ(Join({{"PreCull", "39", "PreRender"}, noSkybox, {"PostRender", "23", "24", "18", "19", "20"}}), CameraRenderLog())
            << clearFlags;
    }
}

// Each case misuses the camera from inside OnPreRender. The test then checks the reported
// messages, whether the outer render reached its last event, and that no state flag stays up.
TEST_F(CameraRenderTest, GuardsReportAndClearOnEveryPath)
{
    struct Case
    {
        const char* name;
        std::function<void(CameraRenderTestBase&)> run;
        // Texts that must be logged exactly once. An empty list checks nothing about the log's
        // messages.
        std::vector<std::string> messages;
        // Whether the outer render drew its stages to the end.
        bool completes;
    };
    const Case cases[] = {
        {"Camera.Render from OnPreRender of a frame render",
            [](CameraRenderTestBase& test) {
                // The inner call arrives while the frame render is under way: it is refused with a
                // message, and the outer render goes on to event 20.
                CameraRenderScriptActions().onPreRender = [](Camera& target) {
                    target.StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
                };
                test.RenderFrame();
            },
            {kCameraCurrentlyRenderingMessage}, true},
        {"a nested standalone render is ignored",
            [](CameraRenderTestBase& test) {
                // Here the outer render is a standalone one too. The inner call must return before
                // it reaches list "40", so that entry appears once, from the outer render.
                CameraRenderScriptActions().onPreRender = [](Camera& target) {
                    target.StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
                };
                test.camera->StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
                EXPECT_EQ(1, CountOf(CameraRenderLog(), "40"));
            },
            {}, true},
        {"viewport width 0 in OnPreRender",
            [](CameraRenderTestBase& test) {
                // The camera is valid when it is culled and loses its viewport between PreRender
                // and drawing. The render has to check again after the scripts, report the camera
                // and stop before its stages.
                CameraRenderScriptActions().onPreRender = [](Camera& target) { target.SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); };
                test.RenderFrame();
            },
            {kCameraInvalidAfterPreRenderMessage}, false},
    };
    for (const Case& c : cases)
    {
        CameraRenderLog().clear();
        CameraRenderScriptActions() = CameraRenderScript();
        // A new capture for each case, so that the counts below cover that case alone.
        LogTestCapture capture;
        c.run(*this);
        const Log listened = capture.ListenedTexts();
        for (const std::string& message : c.messages)
            EXPECT_EQ(1, CountOf(listened, message.c_str())) << c.name << ": " << message;
        // Event 20 is the last entry of a complete render. The test for an empty log comes first
        // because back() on an empty vector is undefined.
        EXPECT_EQ(c.completes, !CameraRenderLog().empty() && CameraRenderLog().back() == "20") << c.name;
        EXPECT_FALSE(camera->IsRendering()) << c.name;
        EXPECT_FALSE(camera->IsCulling()) << c.name;
        EXPECT_FALSE(camera->IsInStandaloneRender()) << c.name;
        // Undoes the zero width of the last case. With that viewport still set, the normal frame
        // after the loop would be rejected as well.
        camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    }

    // The camera whose viewport a script emptied renders normally in the next frame.
    CameraRenderLog().clear();
    CameraRenderScriptActions() = CameraRenderScript();
    RenderFrame();
    EXPECT_EQ(Join({{"PreCull", "39", "PreRender"}, kFrameStages, {"PostRender", "23", "24", "18", "19", "20"}}), CameraRenderLog());
}

namespace
{
// The scene culling callback gets nothing from the test, so the camera and the outcome of the
// inner cull travel through these two variables.
Camera* s_CullTarget = nullptr;
// Starts as true so that the test fails if the callback never runs; only a refused inner cull sets
// it to false.
bool s_InnerCulled = true;
// Culls the same camera again while its first cull is still running. The inner results are
// separate, so the refusal can't disturb those of the outer cull.
void CullAgainAfterSceneCulling(void*, void*)
{
    CullResults inner;
    s_CullTarget->Cull(inner, 0);
    s_InnerCulled = inner.culled;
}
}

// The inner cull must leave its results unculled and report the recursion once, while the outer
// cull completes and lowers the culling flag at its end.
TEST_F(CameraRenderTest, ACullFromInsideTheCullIsRefused)
{
    ScopedSceneRendererTable scene;
    s_CullTarget = camera;
    // The list is shared by the process, so the callback is registered for this one cull and
    // removed straight after it.
    GetEngineEventCallbacks().sceneCulling.Register(CullAgainAfterSceneCulling);
    LogTestCapture capture;
    CullResults outer;
    camera->Cull(outer, 0);
    GetEngineEventCallbacks().sceneCulling.Unregister(CullAgainAfterSceneCulling);
    EXPECT_FALSE(s_InnerCulled);
    EXPECT_TRUE(outer.culled);
    EXPECT_FALSE(camera->IsCulling());
    EXPECT_EQ(1, CountOf(capture.ListenedTexts(), kRecursiveCullingMessage));
    // One OnPreCull: the refused cull sends none.
    EXPECT_EQ(Log{"PreCull"}, CameraRenderLog());
}

// Disabling the camera in OnPreCull cancels a cull of the frame loop, which draws enabled cameras,
// but not CullWithReplacement, which works on a disabled camera too.
TEST_F(CameraRenderTest, DisablingInOnPreCullStopsTheFrameCullButNotAScriptCull)
{
    CameraRenderScriptActions().onPreCull = [](Camera& target) { target.SetEnabled(false); };
    CullResults frame;
    camera->Cull(frame, 0);
    EXPECT_FALSE(frame.culled);
    // The hook is still in place, so the second cull also starts enabled and is disabled on the
    // way; the entry point is all that differs.
    camera->SetEnabled(true);
    CullResults script;
    camera->CullWithReplacement(nullptr, EngineString(), script);
    EXPECT_TRUE(script.culled);
    // Nothing is drawn from results that were not culled.
    CameraRenderLog().clear();
    camera->RenderDefault(frame, GetDefaultPassContext(), 0, nullptr);
    EXPECT_TRUE(CameraRenderLog().empty());
}

// Each case destroys the camera at a different point, and the expected log ends at the entry whose
// script did it. Any later entry would mean that the entry point went on with a destroyed camera.
TEST_F(CameraRenderTest, AScriptDestroyingTheCameraEndsTheEntryPoint)
{
    struct Case
    {
        const char* name;
        // List 40 is reached only through a standalone render, so case 3 takes that path and the
        // other cases render a frame.
        int where; // 0 OnPreCull, 1 list 39, 2 OnPostRender, 3 list 40, 4 OnPreRender
        Log expected;
    };
    const Case cases[] = {
        {"OnPreCull", 0, {"PreCull"}},
        {"list 39", 1, {"PreCull", "39"}},
        {"OnPostRender", 2, Join({{"PreCull", "39", "PreRender"}, kFrameStages, {"PostRender"}})},
        {"list 40", 3, {"40"}},
        {"OnPreRender", 4, {"PreCull", "39", "PreRender"}},
    };
    for (const Case& c : cases)
    {
        // Each case leaves the member null, so every case after the first needs a new camera, with
        // a command buffer at every event as in SetUp. Without the buffers the event numbers would
        // be missing from the log.
        if (camera == nullptr)
        {
            camera = MakeTestCamera(objects, Vector3f(0, 0, -5));
            for (int32_t event = 0; event < kCameraEventCount; ++event)
                camera->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);
        }
        CameraRenderLog().clear();
        CameraRenderScript& script = CameraRenderScriptActions();
        // Drops the hook of the case before; otherwise the camera could be destroyed earlier than
        // this case intends.
        script = CameraRenderScript();
        // Ignores its argument and destroys the fixture's camera. DestroyCamera nulls the member,
        // which is how RenderFrame and the check below learn of it.
        auto destroy = [this](Camera&) { DestroyCamera(); };
        if (c.where == 0)
            script.onPreCull = destroy;
        else if (c.where == 1)
            script.list39 = destroy;
        else if (c.where == 2)
            script.onPostRender = destroy;
        else if (c.where == 4)
            script.onPreRender = destroy;
        else
            script.list40 = destroy;
        if (c.where == 3)
            camera->StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
        else
            RenderFrame();
        EXPECT_EQ(nullptr, camera) << c.name;
        EXPECT_EQ(c.expected, CameraRenderLog()) << c.name;
        EXPECT_NE(this, nullptr);
    }
    // A destroyed camera must not stay registered as the current one, where later code would find
    // a dangling pointer.
    EXPECT_EQ(nullptr, GetCameraRegistry().GetCurrentCamera());
}

// Puts a known viewport, projection and view on the device, renders, and looks at what is left. By
// default all three come back; with kRenderFlagNoStateSave the camera's own state stays.
TEST_F(CameraRenderTest, StandaloneRenderRestoresTheGraphicsStateUnlessAskedNotTo)
{
    // A viewport smaller than the screen, so that the camera's pixel rect differs from the one set
    // on the device.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.5f, 9.0f);
    Matrix4x4f view = Matrix4x4f::identity;
    // One element away from identity is enough to tell this matrix from the camera's view.
    view.m_Data[12] = 3.0f;
    const RectInt viewport = {1, 2, 30, 40};
    struct Case
    {
        uint32_t flags;
        bool restored;
    };
    for (const Case& c : {Case{kRenderFlagApplyViewport, true}, Case{kRenderFlagApplyViewport | kRenderFlagNoStateSave, false}})
    {
        // Set again for each case, so that both start from the same state.
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.DisableScissor();
        camera->StandaloneRenderDefault(c.flags, nullptr, EngineString());
        const RectInt after = device.GetViewport();
        // The fields are compared together, because the unsaved case expects the whole rect to
        // differ and not each single field.
        const bool viewportBack = after.x == viewport.x && after.y == viewport.y && after.width == viewport.width && after.height == viewport.height;
        EXPECT_EQ(c.restored, viewportBack) << c.flags;
        EXPECT_EQ(c.restored, Matrix4x4f::NearlyEqual(device.GetViewMatrix(), view, 1e-6f)) << c.flags;
        EXPECT_EQ(c.restored, Matrix4x4f::NearlyEqual(device.GetProjectionMatrix(), projection, 1e-6f)) << c.flags;
        // Scissoring was off before the render and has to be off after it in both cases.
        EXPECT_FALSE(device.IsScissorEnabled());
        if (!c.restored)
        {
            // As the render left them: the camera's pixel rect and its matrices.
            EXPECT_EQ(160, after.x);
            EXPECT_EQ(120, after.y);
            EXPECT_EQ(320, after.width);
            EXPECT_EQ(240, after.height);
            EXPECT_TRUE(Matrix4x4f::NearlyEqual(device.GetViewMatrix(), camera->GetWorldToCameraMatrix(), 1e-6f));
        }
    }
    EXPECT_EQ(nullptr, GetCameraRegistry().GetCurrentCamera()) << "the render-target scope gives the current camera back";
}

// The IDs 11 and 12 stand for textures set before the render, 77 and 78 for the ones set during
// it. A normal render gives the first pair back; with kRenderFlagNoStateSave the second pair
// stays.
TEST_F(CameraRenderTest, StandaloneRenderPutsTheCameraDepthTexturesBackUnlessAskedNotTo)
{
    // Static, so that the hook below can use both names without capturing them.
    static const FastPropertyName s_Depth("_CameraDepthTexture");
    static const FastPropertyName s_DepthNormals("_CameraDepthNormalsTexture");
    ShaderPassContext& context = GetDefaultPassContext();
    // Reads the texture ID bound to a name in the shared pass context. A name without an entry
    // gives 0, which none of the checks expects, so a lost property fails the test.
    auto textureOf = [&context](const FastPropertyName& name) {
        const int entry = context.properties.FindEntry(name.index, kPropertyKindTexture);
        return entry < 0 ? 0u : reinterpret_cast<const TexturePropertyValue*>(context.properties.GetValueAt(entry))->slot.textureID;
    };
    // Runs after the render has saved its state and before it restores it, which makes the
    // overwrite visible to the restore.
    CameraRenderScriptActions().onPreRender = [&context](Camera&) {
        // What the depth textures of this render would leave behind.
        context.properties.SetTextureProperty(s_Depth.index, 77, 2, 0);
        context.properties.SetTextureProperty(s_DepthNormals.index, 78, 2, 0);
    };
    for (uint32_t flags : {uint32_t(kRenderFlagApplyViewport), uint32_t(kRenderFlagApplyViewport | kRenderFlagNoStateSave)})
    {
        // Seeded for each case, because the case without restoring leaves 77 and 78 behind.
        context.properties.SetTextureProperty(s_Depth.index, 11, 2, 0);
        context.properties.SetTextureProperty(s_DepthNormals.index, 12, 2, 0);
        camera->StandaloneRenderDefault(flags, nullptr, EngineString());
        const bool restore = (flags & kRenderFlagNoStateSave) == 0;
        EXPECT_EQ(restore ? 11u : 77u, textureOf(s_Depth)) << flags;
        EXPECT_EQ(restore ? 12u : 78u, textureOf(s_DepthNormals)) << flags;
    }
}

namespace
{
// A VR device that is always active, returns fixed eye data and records the calls that matter
// here: the begin and end of each eye, and the combined-culling switch.
class EyeVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    // An unusual aspect, neither 1 nor the screen's 4:3, so that RecordingEyes can tell that the
    // camera took it from the device.
    float GetEyeViewportAspect(Camera&, int32_t) override { return 0.9f; }
    void SetCombinedCulling(bool value) override { combined.push_back(value); }
    void BeginEyeRender(int32_t eye) override { events.push_back("begin " + std::to_string(eye)); }
    void EndEyeRender(int32_t eye) override { events.push_back("end " + std::to_string(eye)); }
    bool IsActive() const override { return true; }
    Matrix4x4f GetStereoViewMatrix(Camera&, int32_t eye) override
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // Eye 0 gets a positive offset, eye 1 a negative one and any other index none.
        // RecordingEyes recognizes the eye by this sign.
        m.m_Data[12] = eye == 0 ? 0.5f : eye == 1 ? -0.5f : 0.0f;
        return m;
    }
    Matrix4x4f GetStereoProjectionMatrix(Camera&, int32_t eye) override
    {
        Matrix4x4f m;
        // The eyes have different fields of view, and neither matches the 70 degrees the stereo
        // test gives the camera, so a projection that isn't restored shows.
        m.SetPerspective(eye == 0 ? 90.0f : 100.0f, 1.0f, 0.1f, 50.0f);
        return m;
    }
    void GetEyeTextureSize(int32_t& width, int32_t& height) const override { width = 640, height = 480; }
    std::vector<std::string> events;
    std::vector<bool> combined;
};

// Stands in for the drawing of an eye: it notes what the camera looks like when an eye is rendered
// and draws nothing.
class RecordingEyes : public CameraEyeRenderer
{
public:
    void RenderEye(Camera& camera, CullResults& results, uint32_t flags) override
    {
        // The eye is worked out from the camera's view matrix, not from a parameter, so the
        // recorded list also shows that the device's matrix was on the camera: 0.5 gives eye 0 and
        // -0.5 gives eye 1.
        eyes.push_back(camera.GetWorldToCameraMatrix().m_Data[12] > 0 ? 0 : 1);
        culled.push_back(results.culled);
        EXPECT_TRUE(camera.IsInStereoRender());
        // The same value the test passes to CullAndRenderStereo, which must reach the eye
        // unchanged.
        EXPECT_EQ(4u, flags);
        EXPECT_FLOAT_EQ(0.9f, camera.GetAspect()) << "the device's eye aspect";
    }
    std::vector<int32_t> eyes;
    std::vector<bool> culled;
};
}

namespace
{
// An eye-texture device as camera stacks see it: its eye textures, their description and mode,
// and the stack's end, logged in the order it is told.
class StackVRDevice : public EyeVRDevice
{
public:
    // Indices outside 0 and 1 give null, as does an eye whose texture the test has not set.
    RenderTexture* GetEyeTexture(int32_t eye) override { return eye >= 0 && eye < 2 ? eyes[eye] : nullptr; }
    bool GetEyeTextureDesc(RenderTextureDesc& out) const override
    {
        out.width = 640;
        out.height = 480;
        out.dimension = 2;
        return true;
    }
    int32_t GetStereoTextureMode() const override { return mode; }
    void SetRenderViewportScaleSupported(bool supported) override { events.push_back(supported ? "scale supported" : "scale unsupported"); }
    void FinishStereoTargets(StereoRenderTexture&, bool resolve) override { events.push_back(resolve ? "finish resolving" : "finish"); }
    void CheckCameraMSAA(Camera* checked) override { events.push_back(checked != nullptr ? "check camera" : "check nothing"); }
    void EndCameraStack() override { events.push_back("end stack"); }
    RenderTexture* eyes[2] = {};
    // Returned as the texture mode; the test here leaves it at 0.
    int32_t mode = 0;
};
}

// Walks one stack through begin, target lookup and finish by hand, first with eye textures and
// then without, and reads the choices from the target type and the device's log.
TEST_F(CameraRenderTest, AStereoStackDrawsStraightIntoTheVRDevicesEyeTexturesAndEndsWithTheDevice)
{
    StackVRDevice vr;
    // Stand-ins the stack hands on without looking inside.
    int eyeTextures[2] = {};
    vr.eyes[0] = reinterpret_cast<RenderTexture*>(&eyeTextures[0]);
    vr.eyes[1] = reinterpret_cast<RenderTexture*>(&eyeTextures[1]);
    // With an active device installed the camera counts as stereo, which the assertion below
    // confirms before the stacks are built.
    SetVRDevice(&vr);
    // Command buffers would send the stack through an intermediate pair.
    camera->GetCommandBuffers().ClearAll();
    ASSERT_TRUE(camera->GetStereoEnabled());
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(camera->GetInstanceID());
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    // One camera ID has to give a single stack, and its target must be marked as stereo for the
    // rest of the test to mean anything.
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(1u, stacks.size());
    ASSERT_TRUE(stacks[0].target.stereo);

    CameraStackRenderingState state;
    ResetCameraStackRenderingState(state);
    BeginCameraStack(state, stacks[0], true);
    EXPECT_EQ(kStackTargetStereoDirect, state.targetType) << "a full-screen first stack with an eye texture draws into it";
    SetStackCurrentCamera(state, camera);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        // The eye index selects the texture: the lookup has to hand back the device's own texture
        // for each eye and not allocate one.
        SetStackEyeIndex(state, eye);
        EXPECT_EQ(vr.eyes[eye], GetOrAllocateStackTarget(state)) << eye;
    }
    FinishCameraStackVR(state);
    ReleaseStackTextures(state);
    // The first entry comes from the stack's beginning and the rest from its end, where the
    // targets are finished without resolving before the device is told that the stack is over.
    EXPECT_EQ((std::vector<std::string>{"scale supported", "finish", "check camera", "end stack"}), vr.events);

    vr.events.clear();
    // Taking away the texture of eye 0 alone is enough to send the whole stack to the intermediate
    // pair, although eye 1 still has one.
    vr.eyes[0] = nullptr;
    ResetCameraStackRenderingState(state);
    BeginCameraStack(state, stacks[0], true);
    EXPECT_EQ(kStackTargetStereoIntermediate, state.targetType) << "without an eye texture the stack draws into its own pair";
    // Removed between begin and finish, so the log keeps just the entry written at the beginning;
    // finishing must cope with a device that is gone.
    SetVRDevice(nullptr);
    FinishCameraStackVR(state);
    EXPECT_EQ((std::vector<std::string>{"scale supported"}), vr.events) << "no device, no stack end";
}

// The target eye works as a bit mask: 1 selects eye 0, 2 selects eye 1, 3 selects both and 0
// selects none. Each case checks the eyes drawn, the device calls and that the camera comes out as
// it went in.
TEST_F(CameraRenderTest, StereoRendersTheTargetEyesAndRestoresTheCamera)
{
    EyeVRDevice vr;
    SetVRDevice(&vr);
    camera->SetFieldOfView(70.0f);
    struct Case
    {
        int32_t targetEye;
        std::vector<int32_t> eyes;
    };
    for (const Case& c : {Case{3, {0, 1}}, Case{1, {0}}, Case{2, {1}}, Case{0, {}}})
    {
        camera->SetStereoTargetEye(c.targetEye);
        // The render ends by recomputing the implicit aspect over the eye texture.
        camera->ResetAspect();
        // Taken before the render, because the device's matrices replace the camera's while the
        // eyes are drawn.
        const Matrix4x4f view = camera->GetWorldToCameraMatrix();
        const Matrix4x4f projection = camera->GetProjectionMatrix();
        RecordingEyes eyes;
        // Events are cleared here and the combined-culling record after its check, so each case
        // sees only its own calls.
        vr.events.clear();
        camera->CullAndRenderStereo(4, 0, &eyes);
        EXPECT_EQ(c.eyes, eyes.eyes) << c.targetEye;
        for (bool culled : eyes.culled)
            EXPECT_TRUE(culled) << c.targetEye;
        std::vector<std::string> expectedEvents;
        // Begin and end enclose one eye at a time. For mask 3 the calls are begin 0, end 0, begin
        // 1, end 1; for mask 0 there are none.
        for (int32_t eye : c.eyes)
        {
            expectedEvents.push_back("begin " + std::to_string(eye));
            expectedEvents.push_back("end " + std::to_string(eye));
        }
        EXPECT_EQ(expectedEvents, vr.events) << c.targetEye;
        // Both eyes from the device's matrices share one cull.
        EXPECT_EQ(std::vector<bool>{c.targetEye == 3}, vr.combined) << c.targetEye;
        vr.combined.clear();
        EXPECT_FALSE(camera->IsInStereoRender());
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(view, camera->GetWorldToCameraMatrix(), 1e-6f)) << c.targetEye;
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(projection, camera->GetProjectionMatrix(), 1e-6f)) << c.targetEye;
        EXPECT_TRUE(camera->IsImplicitAspect());
    }
    // Without an eye renderer nothing changes.
    camera->CullAndRenderStereo(4, 0, nullptr);
    // The device is a local object, so the global pointer must be dropped before the test returns.
    SetVRDevice(nullptr);
}

namespace
{
// Each eye renders through the camera like the frame loop's eyes, after adding a shadow map of
// its own light.
class ShadowCachingEyes : public CameraEyeRenderer
{
public:
    void RenderEye(Camera& camera, CullResults& results, uint32_t flags) override
    {
        CameraShadowCache& cache = *camera.GetShadowMapCache();
        // Counted before this eye adds its own entry, so the value shows what the previous eye
        // left behind.
        countsBefore.push_back(cache.GetCount());
        // The vector has just grown, so the last argument is 1 for the first eye and 2 for the
        // second.
        AddCameraShadowEntry(cache, CameraShadowEntry(), int32_t(countsBefore.size()));
        // The matrices are taken from the camera at this point, while it carries those of the eye
        // being drawn.
        CameraRenderMatrices matrices = camera.GetRenderMatrices();
        camera.RenderDefaultWithMatrices(results, GetDefaultPassContext(), &matrices, flags, nullptr);
    }
    std::vector<size_t> countsBefore;
};
}

// A frame render empties the camera's shadow cache when it ends. A stereo render has to wait until
// both eyes are done, although each eye runs a full render of its own.
TEST_F(CameraRenderTest, ShadowMapsLastOneRenderOrBothEyesOfAStereoRender)
{
    // An entry added before the frame must be gone after it.
    AddCameraShadowEntry(*camera->GetShadowMapCache(), CameraShadowEntry(), 1);
    RenderFrame();
    EXPECT_EQ(0u, camera->GetShadowMapCache()->GetCount());

    EyeVRDevice vr;
    SetVRDevice(&vr);
    camera->SetStereoTargetEye(3);
    ShadowCachingEyes eyes;
    camera->CullAndRenderStereo(4, 0, &eyes);
    // The first eye starts with 0 because the frame above emptied the cache; the second finds 1,
    // so the end of the first eye's render did not clear it.
    EXPECT_EQ((std::vector<size_t>{0, 1}), eyes.countsBefore) << "the second eye finds the first eye's shadow map";
    EXPECT_EQ(0u, camera->GetShadowMapCache()->GetCount());
    SetVRDevice(nullptr);
}

namespace
{
// Counts destroyed requests, which shows that they are deleted and not just unlinked from their
// list. The tests that use it reset it first.
int s_DroppedDrawRequests = 0;

// A draw request without nodes; the camera's list owns and destroys it.
class QueuedDrawRequest : public IntermediateRenderer
{
public:
    ~QueuedDrawRequest() override { ++s_DroppedDrawRequests; }
    // Returns -1 and adds no node, so the request can sit in the queue during a render without
    // drawing.
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

// A camera without a list counts as having nothing queued, so callers needn't care whether the
// list was emptied or erased.
size_t QueuedForCamera(const Camera& camera)
{
    const IntermediateRenderers* list = GetPerCameraIntermediateRenderers()->Find(camera.GetInstanceID());
    return list != nullptr ? list->GetRendererCount() : 0;
}

// Each eye renders through the camera like the frame loop's eyes and notes what is queued.
class DrawRequestEyes : public CameraEyeRenderer
{
public:
    void RenderEye(Camera& camera, CullResults& results, uint32_t flags) override
    {
        // Noted before the eye's render, so a request dropped at the end of the first eye would
        // show as 0 for the second.
        queuedBefore.push_back(QueuedForCamera(camera));
        CameraRenderMatrices matrices = camera.GetRenderMatrices();
        camera.RenderDefaultWithMatrices(results, GetDefaultPassContext(), &matrices, flags, nullptr);
    }
    std::vector<size_t> queuedBefore;
};
}

// The request count runs through the test: 1 after a frame, 2 after a stereo render, 3 after a
// removal during iteration and 4 after a removal outside one.
TEST_F(CameraRenderTest, ACamerasOwnDrawRequestsLastOneRenderOrBothEyesAndGoWhenTheCameraIsRemoved)
{
    PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, cameras);
    const int32_t id = camera->GetInstanceID();
    s_DroppedDrawRequests = 0;
    // The list takes ownership of the request, so the test never deletes it.
    cameras->GetOrCreate(id).Add(new QueuedDrawRequest());
    RenderFrame();
    EXPECT_EQ(0u, QueuedForCamera(*camera));
    EXPECT_EQ(1, s_DroppedDrawRequests);

    EyeVRDevice vr;
    SetVRDevice(&vr);
    camera->SetStereoTargetEye(3);
    cameras->GetOrCreate(id).Add(new QueuedDrawRequest());
    DrawRequestEyes eyes;
    camera->CullAndRenderStereo(4, 0, &eyes);
    // Both eyes must see the one request; it goes when the stereo render ends.
    EXPECT_EQ((std::vector<size_t>{1, 1}), eyes.queuedBefore) << "the second eye still draws the request";
    EXPECT_EQ(0u, QueuedForCamera(*camera));
    SetVRDevice(nullptr);

    // Removed while the frame walks its cameras, the list goes once the walk ends.
    cameras->GetOrCreate(id).Add(new QueuedDrawRequest());
    CameraRegistry& registry = GetCameraRegistry();
    // Inside an iteration, disabling the camera only marks the change: the list is still found
    // until EndCameraIteration applies it.
    registry.BeginCameraIteration();
    camera->SetEnabled(false);
    EXPECT_NE(nullptr, cameras->Find(id));
    registry.EndCameraIteration();
    EXPECT_EQ(nullptr, cameras->Find(id));
    // Three in all: one from the frame, one from the stereo render and one from this removal.
    EXPECT_EQ(3, s_DroppedDrawRequests);
    camera->SetEnabled(true);
    cameras->GetOrCreate(id).Add(new QueuedDrawRequest());
    // The same removal with no iteration running takes effect at once, so the list is gone without
    // a further call.
    camera->SetEnabled(false);
    EXPECT_EQ(nullptr, cameras->Find(id));
    EXPECT_EQ(4, s_DroppedDrawRequests);
    camera->SetEnabled(true);
}

namespace
{
// Records the layer mask of each terrain cull and whether both parameter records carry the same
// one.
class RecordingTerrainModule : public TerrainModuleInterface
{
public:
    void CullAllTerrains(const CullingParameters& culling, SceneCullingParameters& scene) override
    {
        cullingMasks.push_back(scene.cullingMask);
        sameRecordMask.push_back(culling.cullingMask == scene.cullingMask);
    }
    std::vector<uint32_t> cullingMasks;
    std::vector<bool> sameRecordMask;
};

// Logs its drawing into the shared camera log, so that its place among the messages can be
// checked. The flag lets a test switch the debug view off while the module stays installed.
class RecordingGIModule : public RealtimeGIModuleInterface
{
public:
    bool HasGIDebugVisualisation() override { return present; }
    void DrawGIDebugVisualisation(Camera&) override { CameraRenderLog().push_back("GI debug"); }
    void OnSceneLoaded(int32_t, int32_t) override {}
    void UpdateSystems(int32_t, bool, const char*) override {}
    bool HasHDROutput() override { return false; }
    bool present = true;
};
}

// Covers two modules that hook into a camera's render: terrains join the cull, and the GI debug
// view is drawn directly after PostRender. Both are local objects and are taken out again before
// the test ends.
TEST_F(CameraRenderTest, TerrainsJoinACullWithLayersAndTheGIDebugViewFollowsOnPostRender)
{
    RecordingTerrainModule terrain;
    SetTerrainModule(&terrain);
    camera->SetCullingMask(0);
    RenderFrame();
    EXPECT_TRUE(terrain.cullingMasks.empty()) << "no layers, no terrains";
    camera->SetCullingMask(0x30u);
    RenderFrame();
    // One entry means one terrain cull for the frame. It carries the camera's mask 0x30, and the
    // frame with mask 0 added nothing.
    EXPECT_EQ(std::vector<uint32_t>{0x30u}, terrain.cullingMasks);
    EXPECT_EQ(std::vector<bool>{true}, terrain.sameRecordMask);
    SetTerrainModule(nullptr);

    RecordingGIModule gi;
    SetRealtimeGIModule(&gi);
    // Returns the entry directly behind the first PostRender, or an empty string when there is no
    // PostRender or nothing follows it.
    auto afterPostRender = [](const Log& log) {
        const auto post = std::find(log.begin(), log.end(), "PostRender");
        return post != log.end() && post + 1 != log.end() ? *(post + 1) : std::string();
    };
    CameraRenderLog().clear();
    RenderFrame();
    EXPECT_EQ("GI debug", afterPostRender(CameraRenderLog()));
    gi.present = false;
    CameraRenderLog().clear();
    RenderFrame();
    EXPECT_EQ(0, std::count(CameraRenderLog().begin(), CameraRenderLog().end(), "GI debug")) << "none set up";
    // A camera disabled in OnPreRender draws it only when a script renders it.
    gi.present = true;
    // Stays in place for both renders below. The frame render then leaves the debug view out,
    // while the standalone render draws it although the camera is disabled on the way again.
    CameraRenderScriptActions().onPreRender = [](Camera& target) { target.SetEnabled(false); };
    CameraRenderLog().clear();
    RenderFrame();
    EXPECT_EQ(0, std::count(CameraRenderLog().begin(), CameraRenderLog().end(), "GI debug"));
    // The hook has disabled the camera, so it is enabled again to make both renders start alike.
    camera->SetEnabled(true);
    CameraRenderLog().clear();
    camera->StandaloneRenderDefault(kRenderFlagExplicit, nullptr, EngineString());
    EXPECT_EQ("GI debug", afterPostRender(CameraRenderLog()));
    SetRealtimeGIModule(nullptr);
    camera->SetEnabled(true);
}

// Disabling a camera drops its request list, but a request can still be queued afterwards. The
// clean-up before destruction has to remove that list itself.
TEST_F(CameraRenderTest, ADisabledCamerasOwnDrawRequestsGoWithItsCleanUp)
{
    PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, cameras);
    const int32_t id = camera->GetInstanceID();
    camera->SetEnabled(false);
    s_DroppedDrawRequests = 0;
    // Queued while the camera is not listed: leaving the registry cannot drop them.
    cameras->GetOrCreate(id).Add(new QueuedDrawRequest());
    // TearDown calls this again on the same camera, so a second clean-up has to be harmless.
    camera->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, cameras->Find(id));
    EXPECT_EQ(1, s_DroppedDrawRequests);
}

// Motion vectors compare against last frame's matrices: the frame's end makes them previous, per
// eye for a stereo camera, which is no longer inside its stereo render then.
TEST_F(CameraRenderTest, TheFramesEndMakesEveryListedCamerasViewProjectionThePreviousOne)
{
    // A disabled camera isn't listed in the registry, so the frame's end must leave its previous
    // matrices alone.
    Camera* unlisted = MakeTestCamera(objects, Vector3f(0, 0, -5));
    unlisted->SetEnabled(false);
    Matrix4x4f current;
    current.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f eyes[2];
    eyes[0].SetTranslate(Vector3f(-1, 0, 0));
    eyes[1].SetTranslate(Vector3f(1, 0, 0));
    for (bool stereo : {false, true})
    {
        // The unary plus turns the lambda into a function pointer, which lets the conditional
        // expression combine it with nullptr.
        SetCameraStereoscopicScreenQuery(stereo ? +[] { return true; } : nullptr);
        for (Camera* each : {camera, unlisted})
        {
            // Both cameras get the same history and the same current matrices on each pass, so
            // being listed is the one difference between them.
            each->ResetPreviousViewProjection();
            each->SetCurrentViewProjection(current);
            each->SetCurrentStereoViewProjection(0, eyes[0]);
            each->SetCurrentStereoViewProjection(1, eyes[1]);
        }
        // Kept for comparison: after the store the unlisted camera must still have exactly this
        // matrix.
        const Matrix4x4f unlistedBefore = unlisted->GetPreviousViewProjection();
        GetCameraRegistry().StorePreviousFrameMatrices();
        if (stereo)
        {
            // The tolerance is zero because the matrices should be copied, not recomputed. In
            // stereo each eye has to keep its own; swapped eyes would fail, since their offsets
            // are -1 and 1.
            EXPECT_TRUE(MatricesNear(eyes[0], camera->GetPreviousStereoViewProjection(0), 0.0f));
            EXPECT_TRUE(MatricesNear(eyes[1], camera->GetPreviousStereoViewProjection(1), 0.0f));
        }
        else
            EXPECT_TRUE(MatricesNear(current, camera->GetPreviousViewProjection(), 0.0f));
        EXPECT_TRUE(MatricesNear(unlistedBefore, unlisted->GetPreviousViewProjection(), 0.0f));
    }
    SetCameraStereoscopicScreenQuery(nullptr);
    unlisted->CleanupBeforeDestroy();
}

// Lower depth renders first: back at -1, the fixture's camera, late at 0.5, then front at 1. The
// list of cameras is fixed when the pass begins, so one enabled during it waits.
TEST_F(CameraRenderTest, TheFramesCamerasRenderByDepthAndCamerasEnabledMeanwhileWaitForTheNextFrame)
{
    Camera* front = MakeTestCamera(objects, Vector3f(0, 0, -5));
    Camera* back = MakeTestCamera(objects, Vector3f(0, 0, -5));
    Camera* late = MakeTestCamera(objects, Vector3f(0, 0, -5));
    front->SetDepth(1.0f);
    back->SetDepth(-1.0f);
    late->SetDepth(0.5f);
    late->SetEnabled(false);
    std::vector<Camera*> rendered;
    // List 39 runs once for each rendered camera, which makes it a convenient place to record the
    // order.
    CameraRenderScriptActions().list39 = [&](Camera& target) {
        rendered.push_back(&target);
        // Each renders as the current camera with a render-target state of its own.
        EXPECT_EQ(&target, GetCameraRegistry().GetCurrentCamera());
        ASSERT_NE(nullptr, GetCurrentCameraStackState());
        EXPECT_EQ(&target, GetCurrentCameraStackState()->currentCamera);
    };
    // Enables the late camera during the very first render. Its depth of 0.5 has not been reached
    // by then, so only the fixed list keeps it out of this frame.
    CameraRenderScriptActions().onPreRender = [&](Camera& target) {
        if (&target == back)
            late->SetEnabled(true);
    };
    // A draw aimed at one camera lasts that camera's render.
    ASSERT_NE(nullptr, AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 0, false, 0, kDefaultSceneCullingMask, front->GetInstanceID()));
    GetCameraRegistry().RenderOffscreenCameras();
    GetCameraRegistry().RenderScreenCameras(0, nullptr);
    EXPECT_EQ((std::vector<Camera*>{back, camera, front}), rendered);
    EXPECT_EQ(front, GetCameraRegistry().GetCurrentCamera()) << "the last camera rendered stays current";
    // The stack state exists only while a stack renders, unlike the current camera, which stays
    // set.
    EXPECT_EQ(nullptr, GetCurrentCameraStackState());
    const IntermediateRenderers* frontDraws = GetPerCameraIntermediateRenderers()->Find(front->GetInstanceID());
    // The request aimed at this camera is used up by its render; either an empty list or no list
    // is accepted.
    EXPECT_TRUE(frontDraws == nullptr || frontDraws->GetRendererCount() == 0);
    GetPerCameraIntermediateRenderers()->Erase(front->GetInstanceID());
    rendered.clear();
    CameraRenderScriptActions().onPreRender = nullptr;
    GetCameraRegistry().RenderOffscreenCameras();
    GetCameraRegistry().RenderScreenCameras(0, nullptr);
    // In the second frame the late camera takes its place by depth, between the fixture's camera
    // and front.
    EXPECT_EQ((std::vector<Camera*>{back, camera, late, front}), rendered);

    // A display's pass takes the screen cameras that target it, while that display is active.
    front->SetTargetDisplay(1);
    rendered.clear();
    GetCameraRegistry().RenderScreenCameras(1, nullptr);
    EXPECT_TRUE(rendered.empty()) << "display 1 is not active";
    // Makes display 1 the only active one. The same pass that drew nothing before now draws the
    // camera that targets it.
    SetDisplayActiveQuery([](int32_t display) { return display == 1; });
    GetCameraRegistry().RenderScreenCameras(1, nullptr);
    SetDisplayActiveQuery(nullptr);
    EXPECT_EQ(std::vector<Camera*>{front}, rendered);
    for (Camera* extra : {front, back, late})
        extra->CleanupBeforeDestroy();
}

// Changes scripts make during the screen pass: a camera disabled by an earlier camera's script is
// skipped at its turn and leaves the lists when the pass ends; a camera given a target texture
// moves to the texture list then and renders in the next frame's texture pass, before the screen
// cameras; a camera of an inactive display is never rendered.
TEST_F(CameraRenderTest, ScriptChangesDuringAPassTakeEffectWhenItEnds)
{
    // Created after the fixture's camera and given greater depths, so that camera's script runs
    // while these two still wait for their turn. The third camera targets display 2, which is not
    // active.
    Camera* later = MakeTestCamera(objects, Vector3f(0, 0, -5));
    Camera* retargeted = MakeTestCamera(objects, Vector3f(0, 0, -5));
    Camera* elsewhere = MakeTestCamera(objects, Vector3f(0, 0, -5));
    later->SetDepth(1.0f);
    retargeted->SetDepth(2.0f);
    elsewhere->SetTargetDisplay(2);
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    std::vector<Camera*> rendered;
    CameraRenderScriptActions().list39 = [&](Camera& target) { rendered.push_back(&target); };
    CameraRenderScriptActions().onPreRender = [&](Camera& target) {
        // Only the first camera's script makes the changes; without this check they would be
        // repeated on every render.
        if (&target != camera)
            return;
        later->SetEnabled(false);
        // Changes the target in the middle of the screen pass. The camera keeps its turn in this
        // pass and changes lists at its end.
        retargeted->SetTargetBuffers(texture->GetInstanceID(), 0, nullptr, nullptr, nullptr);
    };
    CameraRegistry& registry = GetCameraRegistry();
    registry.RenderOffscreenCameras();
    registry.RenderScreenCameras(0, nullptr);
    registry.RenderScreenCameras(2, nullptr);
    EXPECT_EQ((std::vector<Camera*>{camera, retargeted}), rendered) << "the disabled camera is skipped, the retargeted one keeps its turn";
    EXPECT_FALSE(registry.IsCameraListed(later->GetInstanceID())) << "the disabled camera left the lists";
    const auto listedIn = [](const dynamic_array<int32_t>& list, const Camera* c) {
        return std::find(list.begin(), list.end(), c->GetInstanceID()) != list.end();
    };
    EXPECT_TRUE(listedIn(registry.GetTextureCameras(), retargeted)) << "moved to the texture cameras when the pass ended";
    EXPECT_FALSE(listedIn(registry.GetScreenCameras(), retargeted));

    // Without the hook the second frame shows just the effect of the changes made in the first.
    CameraRenderScriptActions().onPreRender = nullptr;
    rendered.clear();
    registry.RenderOffscreenCameras();
    registry.RenderScreenCameras(0, nullptr);
    registry.RenderScreenCameras(2, nullptr);
    EXPECT_EQ((std::vector<Camera*>{retargeted, camera}), rendered) << "texture cameras first; display 2 is not active";
    // Being used depends on what cameras target, not on whether the display is active: display 2
    // has a camera that is never drawn, and display 1 has none.
    EXPECT_FALSE(registry.IsDisplayUsedByCamera(1));
    EXPECT_TRUE(registry.IsDisplayUsedByCamera(2));
    for (Camera* extra : {later, retargeted, elsewhere})
        extra->CleanupBeforeDestroy();
    // Deleted after the clean-up of the camera that targets it.
    DeleteObject(texture);
}

// A stereo camera renders only through a device that can render both eyes: a stereoscopic screen
// without a VR device draws nothing; the eye callback with no target renders nothing either.
TEST_F(CameraRenderTest, AStereoCameraWithoutADeviceThatCanRenderDrawsNothing)
{
    std::vector<Camera*> rendered;
    CameraRenderScriptActions().list39 = [&](Camera& target) { rendered.push_back(&target); };
    // Makes the camera count as stereo although no VR device is installed.
    SetCameraStereoscopicScreenQuery(+[] { return true; });
    ASSERT_TRUE(camera->GetStereoEnabled());
    // The camera is listed and enabled, so the missing device is the reason that nothing is drawn.
    GetCameraRegistry().RenderScreenCameras(0, nullptr);
    EXPECT_TRUE(rendered.empty());
    SetCameraStereoscopicScreenQuery(nullptr);

    StereoEyeRenderCallback eyes;
    // The log is compared by size, so any message, event or skybox draw from the two calls below
    // would show.
    const size_t logged = CameraRenderLog().size();
    eyes.Invoke(camera, nullptr, 4);
    eyes.Invoke(nullptr, nullptr, 4);
    EXPECT_EQ(logged, CameraRenderLog().size());
    EXPECT_TRUE(rendered.empty());
}

namespace
{
// The function table takes plain functions, so the switch and the camera count are kept outside
// the test.
bool s_PipelineActive = false;
int s_PipelineCameras = 0;
// Adds up the cameras handed over and renders none of them. The hooks that are not needed stay
// null.
const ScriptableRenderPipelineFunctions kRecordingPipeline = {
    [](const dynamic_array<Camera*>& cameras, ScriptableRenderCallback, void*) { s_PipelineCameras += int(cameras.size()); },
    [] { return s_PipelineActive; }, nullptr, nullptr};
}

// With a scriptable pipeline active the texture pass does nothing at all (no texture camera, no
// reflection probe update) and the screen pass hands the display's cameras to the pipeline.
TEST_F(CameraRenderTest, AScriptablePipelineLeavesTheTexturePassEmpty)
{
    SetScriptableRenderPipelineFunctions(&kRecordingPipeline);
    // The refresh's captures are recorded, not rendered.
    const ReflectionProbeRenderFunctions savedProbeFunctions = GetReflectionProbeRenderFunctions();
    ReflectionProbeRenderFunctions recording;
    recording.renderFaces = [](ReflectionProbeRenderData&, const ReflectionProbeCaptureSettings*, uint32_t, bool) {};
    SetReflectionProbeRenderFunctions(&recording);
    ReflectionProbeManager& probes = GetReflectionProbeManager();
    GameObject* probeObject = objects.MakeGameObject("Probe", nullptr, false);
    ReflectionProbe* probe = objects.Make<ReflectionProbe>();
    probeObject->AddComponentInternal(probe);
    // A realtime probe refreshed every frame gives the texture pass work to do, so skipping the
    // update has a visible effect.
    probe->m_Mode = kReflectionProbeModeRealtime;
    probe->m_RefreshMode = kReflectionProbeRefreshEveryFrame;
    probeObject->Activate();
    ASSERT_TRUE(probes.IsRegistered(*probe));
    // Its enabling asked for an immediate refresh; the update runs it (or keeps it while nothing
    // renders) and asks for the next frame's.
    const size_t queuedBefore = probes.GetQueuedSteps().size() + probes.GetImmediateSteps().size();
    std::vector<Camera*> rendered;
    CameraRenderScriptActions().list39 = [&](Camera& target) { rendered.push_back(&target); };
    s_PipelineActive = true;
    s_PipelineCameras = 0;
    GetCameraRegistry().RenderOffscreenCameras();
    EXPECT_EQ(queuedBefore, probes.GetQueuedSteps().size() + probes.GetImmediateSteps().size()) << "no probe update";
    // The ID still has its starting value, so no refresh has completed.
    EXPECT_EQ(-9999, probe->m_LastCompletedRefreshID);
    GetCameraRegistry().RenderScreenCameras(0, nullptr);
    // List 39 stayed silent: with the pipeline active the cameras are handed over and not rendered
    // here.
    EXPECT_TRUE(rendered.empty());
    EXPECT_EQ(1, s_PipelineCameras) << "the screen camera went to the pipeline";
    // The same call with the pipeline off is the counter-check: now the probe's refresh completes,
    // so the earlier silence came from the pipeline.
    s_PipelineActive = false;
    GetCameraRegistry().RenderOffscreenCameras();
    EXPECT_NE(-9999, probe->m_LastCompletedRefreshID) << "without the pipeline the update ran the immediate refresh";
    SetScriptableRenderPipelineFunctions(nullptr);
    // The probe is deactivated while the recording functions are still installed, and the earlier
    // ones go back after that.
    probeObject->Deactivate(0);
    SetReflectionProbeRenderFunctions(&savedProbeFunctions);
}

// Each rendered camera as "name[first last]", with "*" on the frame's first stack.
TEST_F(CameraRenderTest, TheFramesCamerasRenderInStacksOfTheSameTargetEachWithItsOwnTemporaries)
{
    // Neighbouring cameras with the same viewport and target share a stack. In the second case b
    // has the half viewport, so the row splits into a, b and the pair c and d, and the star stays
    // with a.
    const Rectf full(0, 0, 1, 1);
    const Rectf half(0, 0, 0.5f, 0.5f);
    struct Case
    {
        Rectf viewports[4];
        bool enabled[4];
        // Which camera draws into the render texture (-1: none).
        int textured;
        const char* expected;
    };
    const Case cases[] = {
        {{full, full, full, full}, {true, true, true, true}, -1, "a[ad]* b[ad]* c[ad]* d[ad]* "},
        {{full, half, full, full}, {true, true, true, true}, -1, "a[aa]* b[bb] c[cd] d[cd] "},
        {{full, half, half, full}, {true, true, true, true}, -1, "a[aa]* b[bc] c[bc] d[dd] "},
        // A camera left out before the grouping does not split a stack.
        {{full, full, half, full}, {true, true, false, true}, -1, "a[ad]* b[ad]* d[ad]* "},
        {{full, full, full, full}, {true, false, true, true}, -1, "a[ad]* c[ad]* d[ad]* "},
        // The texture cameras come first, each list's first stack is the first of its pass.
        {{full, full, full, full}, {true, true, true, true}, 2, "c[cc]* a[ad]* b[ad]* d[ad]* "},
    };
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    texture->SetWidth(16);
    texture->SetHeight(16);
    Camera* cameras[4] = {camera, MakeTestCamera(objects, Vector3f(0, 0, -5)), MakeTestCamera(objects, Vector3f(0, 0, -5)),
        MakeTestCamera(objects, Vector3f(0, 0, -5))};
    // Depths 0 to 3 make the cameras render in the order a, b, c, d.
    for (int i = 0; i < 4; ++i)
        cameras[i]->SetDepth(float(i));
    // Gives a camera its letter by position; a pointer that isn't one of the four becomes '?',
    // which no expected text contains.
    auto name = [&](const Camera* target) {
        for (int i = 0; i < 4; ++i)
        {
            if (cameras[i] == target)
                return char('a' + i);
        }
        return '?';
    };
    // The temporaries requested below come from the render texture pool, so it needs a provider
    // and a device that reports a usable size limit and supported formats.
    InstallRenderTexturePoolProvider();
    device.EditCaps().maxRenderTextureSize = 16384;
    for (bool& supported : device.EditCaps().supportsRenderTextureFormat)
        supported = true;
    std::string rendered;
    // Kept outside the hook, because the later cameras of a stack compare against what the first
    // one created.
    Object* stackTemporary = nullptr;
    // Checks from inside the render that the registry, the global accessor and the stack state
    // agree on the camera, then writes the stack's first and last letters.
    CameraRenderScriptActions().list39 = [&](Camera& target) {
        CameraStackRenderingState* state = GetCameraRegistry().GetCurrentStackState();
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(state, GetCurrentCameraStackState());
        EXPECT_EQ(&target, state->currentCamera);
        EXPECT_EQ(&target, GetCameraRegistry().GetCurrentCamera());
        rendered += std::string(1, name(&target)) + "[" + name(state->firstCamera) + name(state->lastCamera) + "]" +
                    (state->firstStack ? "* " : " ");
        // The first camera of a stack finds no temporary and asks for one; the others of the stack get it.
        if (state->firstCamera == &target)
        {
            // A temporary left over from the previous stack would be found here, so this also
            // checks that each stack gives its temporaries back.
            EXPECT_EQ(nullptr, target.GetBuiltinRenderTexture(7));
            stackTemporary = GetOrCreateBuiltinTempRT(*state, 7, 16, 16, 0, 0, 0, 0, 0, 1);
            ASSERT_NE(nullptr, stackTemporary);
        }
        // Holds for the first camera as well, which now finds the texture it has just asked for.
        EXPECT_EQ(stackTemporary, static_cast<Object*>(target.GetBuiltinRenderTexture(7))) << name(&target);
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 4; ++i)
        {
            cameras[i]->SetNormalizedViewportRect(c.viewports[i]);
            // Enabled again, a camera joins the list its target asks for.
            cameras[i]->SetEnabled(false);
            // The target is changed while the camera is disabled, so that enabling it sorts it
            // into the texture list or the screen list.
            cameras[i]->SetTargetTextureID(i == c.textured ? texture->GetInstanceID() : 0);
            cameras[i]->SetEnabled(c.enabled[i]);
        }
        rendered.clear();
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderScreenCameras(0, nullptr);
        EXPECT_EQ(c.expected, rendered);
        EXPECT_EQ(nullptr, GetCameraRegistry().GetCurrentStackState()) << c.expected;
        // With the passes over no temporary may still be in use; one that was not released would
        // be counted here.
        EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount()) << c.expected;
    }
    // The pooled buffers are destroyed while the provider is still there to take them back.
    GetTempBufferManager().DestroyAll();
    RemoveRenderTexturePoolProvider();
    // No camera may refer to the texture when it is deleted at the end.
    for (int i = 0; i < 4; ++i)
        cameras[i]->SetTargetTextureID(0);
    for (int i = 1; i < 4; ++i)
        cameras[i]->CleanupBeforeDestroy();
    DeleteObject(texture);
}

// The stack reads the camera's wishes against the device, the active tier and the quality level.
TEST_F(CameraRenderTest, AStacksTargetFollowsTheDevicesMultisamplingAndTheTiersHDR)
{
    // Local settings objects are installed as the managers for this test, so the changes below
    // don't reach those used elsewhere.
    GraphicsSettings settings{kMemDefault};
    ScopedManager manager(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = device.EditCaps();
    QualitySettings qualitySettings(kMemDefault);
    ScopedManager qualityInstalled(kManagerQualitySettings, &qualitySettings);
    QualitySetting& quality = qualitySettings.GetCurrent();
    const bool savedMultiSample = caps.hasMultiSample;
    struct Case
    {
        const char* name;
        bool tierHDR;
        bool deviceMSAA;
        int32_t antiAliasing;
        bool hdr;
        bool msaa;
        int32_t targetType;
    };
    // The camera asks for HDR and multisampling in every case. HDR then depends on the tier, and
    // multisampling needs both a capable device and more than one sample. Either of them moves the
    // stack to an intermediate target; with neither it draws to the back buffer.
    const Case cases[] = {
        {"nothing asked of the target", false, false, 1, false, false, kStackTargetBackBuffer},
        {"HDR camera on an HDR tier", true, false, 1, true, false, kStackTargetIntermediate},
        {"multisampling", false, true, 4, false, true, kStackTargetIntermediate},
        {"one sample in the quality level", false, true, 1, false, false, kStackTargetBackBuffer},
        {"a device without multisampling", false, false, 4, false, false, kStackTargetBackBuffer},
    };
    const CameraStackRenderingState* seen = nullptr;
    CameraStackRenderingState copy;
    // The state is copied during the render because it is gone when the pass has ended. Afterwards
    // the pointer only tells whether the hook ran and is not followed.
    CameraRenderScriptActions().list39 = [&](Camera&) {
        seen = GetCameraRegistry().GetCurrentStackState();
        if (seen != nullptr)
            copy = *seen;
    };
    camera->SetHDR(true);
    camera->SetAllowMSAA(true);
    for (const Case& c : cases)
    {
        settings.GetTierSettings(caps.activeTier).useHDR = c.tierHDR;
        caps.hasMultiSample = c.deviceMSAA;
        quality.antiAliasing = c.antiAliasing;
        // Reset so that a case in which the camera doesn't render fails at the assertion and can't
        // pass on the copy of the case before.
        seen = nullptr;
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderScreenCameras(0, nullptr);
        ASSERT_NE(nullptr, seen) << c.name;
        EXPECT_EQ(c.hdr, copy.hdr) << c.name;
        EXPECT_EQ(c.msaa, copy.msaa) << c.name;
        EXPECT_EQ(c.targetType, copy.targetType) << c.name;
        // The test camera has command buffers at every event.
        EXPECT_TRUE(copy.hasCommandBuffers) << c.name;
    }
    caps.hasMultiSample = savedMultiSample;
}

// Expects one clear call for clear flags 2 and 3, which differ in its first argument, and none at
// all for 4. A second clear anywhere in the frame would lengthen the list and fail.
TEST_F(CameraRenderTest, TheForwardPathClearsTheCameraOnceBeforeItsOpaqueObjects)
{
    // The components are exact in binary, so they appear in the call log as the plain decimals
    // compared below.
    camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    struct Case
    {
        uint32_t clearFlags;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{2, {"Clear(7, 0.25 0.5 0.75 1, 1, 0)"}}, Case{3, {"Clear(6, 0.25 0.5 0.75 1, 1, 0)"}}, Case{4, {}}})
    {
        camera->SetClearFlags(c.clearFlags);
        // Empties the device's call log so that only the calls of this frame are searched.
        device.ClearLog();
        RenderFrame();
        EXPECT_EQ(c.expected, device.CallsStartingWith("Clear(")) << c.clearFlags;
    }
}

// The table counts cameras inside their pre-render scripts, down again on every way out.
TEST_F(CameraRenderTest, PreRenderScriptsRunInsideTheTablesCallbackNesting)
{
    SceneRendererTable* saved = GetSceneRendererTable();
    SceneRendererTable local;
    // Uses the table that is already installed, or a local one when there is none. The earlier
    // pointer goes back at the end, so the local table is never left installed.
    SceneRendererTable* table = saved != nullptr ? saved : &local;
    SetSceneRendererTable(table);
    // Nesting is measured against this value, since an existing table need not start at 0.
    const int32_t before = table->GetCallbackNesting();
    std::vector<int32_t> seen;
    CameraRenderScriptActions().onPreRender = [&](Camera&) { seen.push_back(table->GetCallbackNesting() - before); };
    RenderFrame();
    // Camera.Render counts the same way.
    camera->StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
    // One entry per render, each exactly one level deep: the frame render and the standalone
    // render both raise the count around the script.
    EXPECT_EQ((std::vector<int32_t>{1, 1}), seen);
    EXPECT_EQ(before, table->GetCallbackNesting());
    // The hardest way out: the script destroys its own camera. The count belongs to the table and
    // has to come down again although the camera no longer exists.
    CameraRenderScriptActions().onPreRender = [this](Camera&) { DestroyCamera(); };
    RenderFrame();
    EXPECT_EQ(nullptr, camera);
    EXPECT_EQ(before, table->GetCallbackNesting());
    SetSceneRendererTable(saved);
}

namespace
{
// Notes the eye its camera stack holds while each eye renders.
class StackEyes : public CameraEyeRenderer
{
public:
    // Reads the eye from the current stack and not from the camera, so it shows what code that
    // asks the stack would see.
    void RenderEye(Camera&, CullResults&, uint32_t) override { eyes.push_back(GetCurrentCameraStackState()->eyeIndex); }
    std::vector<int32_t> eyes;
};
}

TEST_F(CameraRenderTest, EachEyeOfAStereoRenderIsTheEyeOfItsCameraStack)
{
    EyeVRDevice vr;
    SetVRDevice(&vr);
    CameraStackRenderingState state;
    ResetCameraStackRenderingState(state);
    state.currentCamera = camera;
    // A value that no eye has, so an index that was never written can be recognized.
    state.eyeIndex = 5;
    GetCameraRegistry().SetCurrentStackState(&state);
    camera->SetStereoTargetEye(3);
    StackEyes eyes;
    camera->CullAndRenderStereo(4, 0, &eyes);
    // The stereo render writes the eye into the stack before each eye is drawn, replacing the 5.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), eyes.eyes);
    // Another camera's stack is left alone.
    state.currentCamera = nullptr;
    state.eyeIndex = 5;
    eyes.eyes.clear();
    camera->SetStereoTargetEye(2);
    camera->CullAndRenderStereo(4, 0, &eyes);
    EXPECT_EQ((std::vector<int32_t>{5}), eyes.eyes);
    // State and device are local objects, so both global pointers are cleared before they go out
    // of scope.
    GetCameraRegistry().SetCurrentStackState(nullptr);
    SetVRDevice(nullptr);
}
