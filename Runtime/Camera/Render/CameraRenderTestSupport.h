// Test helper: a camera over a 640 x 480 screen on the recording device, its command buffers at
// every camera event, a scene skybox, and a log of camera events, the skybox draw, script
// messages ("PreCull", "PreRender", "PostRender") and callback lists ("39", "40") in the order
// they came. Per-test script actions run inside the messages.
#pragma once

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Hooks that a test fills in. Each handler of the fixture below writes its log entry first and
// then calls the matching hook, so an event is in the log even when its hook destroys the camera.
// An unset hook is skipped, because calling an empty std::function throws.
struct CameraRenderScript
{
    std::function<void(Camera&)> onPreCull;
    std::function<void(Camera&)> onPreRender;
    std::function<void(Camera&)> onPostRender;
    std::function<void(Camera&)> list39;
    std::function<void(Camera&)> list40;
};

// The screen's back buffers, 640 x 480; viewports go to the current device.
inline const CameraSurfaceQueries& CameraRenderTestSurfaces()
{
    // Static so that the captureless lambdas below can reach it. Its address also serves as the
    // non-null handle that both surface getters return; the surface query ignores the handle and
    // fills in this record.
    static CameraSurfaceInfo s_Screen = {640, 480, true, false};
    static const CameraSurfaceQueries s_Queries = {
        [](const RenderSurfaceBase*, CameraSurfaceInfo* out) {
            *out = s_Screen;
            return true;
        },
        []() { return reinterpret_cast<RenderSurfaceBase*>(&s_Screen); },
        []() { return reinterpret_cast<RenderSurfaceBase*>(&s_Screen); },
        [](int32_t, RenderSurfaceBase**, RenderSurfaceBase**) { return false; },
        [](float* w, float* h) { *w = 1.0f, *h = 1.0f; },
        []() { return false; },
        [](Matrix4x4f&) {},
        [](int32_t, RenderSurfaceBase* const*, RenderSurfaceBase*, const int32_t*) {},
        [](const RectInt& rect) {
            // The device is looked up at each call, so the viewport goes to whichever device is
            // current then, and is dropped when there is none.
            if (GfxDevice* device = GetGfxDevice())
                device->SetViewport(rect);
        },
    };
    return s_Queries;
}

inline std::vector<std::string>& CameraRenderLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// The scene's skybox: a stand-in material whose draw is logged as "skybox".
inline const CameraRenderProvider& CameraRenderTestSkybox()
{
    // Only the address is used, as a non-null material; the draw below ignores it.
    static int s_Material = 0;
    static const CameraRenderProvider s_Provider = {
        .sceneSkyboxMaterial = []() { return reinterpret_cast<Material*>(&s_Material); },
        .drawSkybox = [](Camera&, Material*) { CameraRenderLog().push_back("skybox"); },
    };
    return s_Provider;
}
// The handlers are plain functions without a fixture pointer, so the test and the handlers meet
// through this shared object.
inline CameraRenderScript& CameraRenderScriptActions()
{
    static CameraRenderScript s_Script;
    return s_Script;
}

class CameraRenderTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are process-wide, so entries or hooks of an earlier test would otherwise show up in
        // this one.
        CameraRenderLog().clear();
        CameraRenderScriptActions() = CameraRenderScript();
        CreateJobQueue("Camera Render", "Camera Render Worker", 2);
        // Read before the recording device goes in, so that TearDown can put both earlier devices
        // back.
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        device.EditCaps().clearHonorsViewport = true;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
        SetCameraSurfaceQueries(&CameraRenderTestSurfaces());
        SetCameraRenderProvider(&CameraRenderTestSkybox());

        MessageHandlers* handlers = GetMessageHandlers();
        // The order matters: the table is emptied, the engine's own handlers are registered again,
        // the three logging handlers are added, and only then is the table built.
        handlers->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        handlers->RegisterMessageHandler(Camera::GetTypeRecord(), kPreCullMessage, OnMessage, nullptr);
        handlers->RegisterMessageHandler(Camera::GetTypeRecord(), kPreRenderMessage, OnMessage, nullptr);
        handlers->RegisterMessageHandler(Camera::GetTypeRecord(), kPostRenderMessage, OnMessage, nullptr);
        handlers->BuildMessageHandlerTable();
        // This list logs "39", which comes between PreCull and PreRender; the one below logs "40",
        // which comes first and only in standalone renders.
        GetEngineEventCallbacks().cameraPreRender.Register(OnList39);
        GetEngineEventCallbacks().cameraRenderStarted.Register(OnList40);
        SetCommandBufferExecuteProvider(OnCameraEvent);

        camera = MakeTestCamera(objects, Vector3f(0, 0, -5));
        // A null buffer per event is enough: the execute provider is called for it and
        // OnCameraEvent logs the event's number without touching the buffer.
        for (int32_t event = 0; event < kCameraEventCount; ++event)
            camera->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);
    }
    void TearDown() override
    {
        SetCommandBufferExecuteProvider(nullptr);
        GetEngineEventCallbacks().cameraPreRender.Unregister(OnList39);
        GetEngineEventCallbacks().cameraRenderStarted.Unregister(OnList40);
        GetMessageHandlers()->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        SetCameraRenderProvider(nullptr);
        SetCameraScreenSizeQuery(nullptr);
        SetCameraSurfaceQueries(nullptr);
        GetCameraRegistry().SetCurrentCamera(nullptr);
        // Null when the test destroyed the camera through DestroyCamera. The clean-up comes before
        // the devices are switched back, so it still runs on the recording device.
        if (camera != nullptr)
            camera->CleanupBeforeDestroy();
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
        DestroyJobQueue();
        CameraRenderScriptActions() = CameraRenderScript();
        device.RestoreCaps();
    }

public:
    // The frame loop's cull and render of the camera.
    void RenderFrame(uint32_t flags = 0)
    {
        // The results live for one frame: Cull fills them and RenderDefault draws from them. The
        // flags reach the render only.
        CullResults results;
        camera->Cull(results, 0);
        // The frame loop looks its cameras up again: a script may have destroyed this one.
        if (camera != nullptr)
            camera->RenderDefault(results, GetDefaultPassContext(), flags, nullptr);
    }
    // A script destroyed the test's camera: the objects no longer own it.
    void DestroyCamera()
    {
        // Disowned first so that the objects don't release it a second time. The member is nulled
        // before the destruction, because RenderFrame and TearDown test it to learn whether the
        // camera still exists.
        objects.Disown(camera);
        Camera* doomed = camera;
        camera = nullptr;
        DestroyObjectImmediate(doomed, true);
    }

    // Declared before the objects, so it is destroyed after them.
    RecordingGfxDevice device;
    SceneObjects objects;
    Camera* camera = nullptr;

private:
    // One handler serves all three messages and tells them apart by ID.
    static void OnMessage(Object* receiver, int messageID, MessageData*)
    {
        Camera& target = *static_cast<Camera*>(receiver);
        CameraRenderScript& script = CameraRenderScriptActions();
        if (messageID == kPreCullMessage.messageID)
        {
            CameraRenderLog().push_back("PreCull");
            if (script.onPreCull)
                script.onPreCull(target);
        }
        else if (messageID == kPreRenderMessage.messageID)
        {
            CameraRenderLog().push_back("PreRender");
            if (script.onPreRender)
                script.onPreRender(target);
        }
        else if (messageID == kPostRenderMessage.messageID)
        {
            CameraRenderLog().push_back("PostRender");
            if (script.onPostRender)
                script.onPostRender(target);
        }
    }
    static void OnList39(Camera* target)
    {
        CameraRenderLog().push_back("39");
        if (CameraRenderScriptActions().list39)
            CameraRenderScriptActions().list39(*target);
    }
    static void OnList40(Camera* target)
    {
        CameraRenderLog().push_back("40");
        if (CameraRenderScriptActions().list40)
            CameraRenderScriptActions().list40(*target);
    }
    // Logs the event number as decimal text, so event 10 becomes "10" in the expected logs.
    static void OnCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
    {
        CameraRenderLog().push_back(std::to_string(event));
    }

    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};
