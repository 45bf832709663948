// What cameras ask of the layers above them: the active tier's rendering path and the device's
// support for the deferred paths, the size of the screen they render to without a target texture,
// the frame time their velocity is measured over, and the steps of a camera render that other
// areas draw (the GUI layer). Installed by static registration, so the linked player always has
// them.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/SkyboxDrawing.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/RenderLoops/Common/SkyboxAmbientProbe.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
int32_t TierRenderingPathForCameras()
{
    const GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    return settings != nullptr ? settings->GetActiveTierSettings().renderingPath : kRenderingPathForward;
}

bool DeviceSupportsRenderingPath(int32_t path)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (path == kRenderingPathDeferredLighting)
        return caps.hasDeferredLighting;
    if (path == kRenderingPathDeferredShading)
        return caps.hasDeferredShading;
    return true;
}

const CameraGraphicsQueries kCameraGraphicsQueries = {TierRenderingPathForCameras, DeviceSupportsRenderingPath};

void QueryScreenSizeForCameras(int32_t* width, int32_t* height)
{
    const ScreenManager* screen = GetScreenManager();
    *width = screen != nullptr ? screen->GetWidth() : 0;
    *height = screen != nullptr ? screen->GetHeight() : 0;
}

float QueryInverseFrameTimeForCameras()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

// Flares fade over the frame's delta time, a whole second per visibility step outside play mode.
float QueryDeltaTimeForFlares()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr && IsInPlayMode() ? time->GetDeltaTime() : 1.0f;
}

void DrawCameraSkybox(Camera& camera, Material* material)
{
    DrawSkybox(material, camera);
}

// Cameras go through the scriptable pipeline whenever the project names one.
const CameraRenderProvider kCameraRenderSteps = {.skyboxComponentMaterial = GetCameraSkyboxComponentMaterial,
    .sceneSkyboxMaterial = GetSceneSkyboxMaterial,
    .drawSkybox = DrawCameraSkybox,
    .renderGUILayer = RenderCameraGUILayer,
    .hasCustomPipeline = IsScriptableRenderPipelineActive};

// The render context's camera commands are the camera's own render steps.
void SetupCameraForPipeline(Camera& camera)
{
    camera.SetupRender(GetDefaultPassContext(), 4);
}
bool SetupCameraStereoForPipeline(Camera& camera)
{
    return camera.SetupRenderStereo(GetDefaultPassContext(), 4);
}
void RenderCameraSkyboxForPipeline(Camera& camera)
{
    camera.RenderSkybox();
}
void EndCameraStereoForPipeline(Camera& camera)
{
    camera.StereoEndRender();
}
void StartCameraMultiEyeForPipeline(Camera& camera)
{
    camera.StartMultiEye();
}
void StopCameraMultiEyeForPipeline(Camera& camera)
{
    camera.StopMultiEye();
}
const ScriptableRenderCameraFunctions kPipelineCameraFunctions = {
    SetupCameraForPipeline,
    SetupCameraStereoForPipeline,
    RenderCameraSkyboxForPipeline,
    EndCameraStereoForPipeline,
    StartCameraMultiEyeForPipeline,
    StopCameraMultiEyeForPipeline,
};

bool IsDisplayActiveForScreenPass(int32_t display) { return IsDisplayActive(display); }

// The skybox's ambient probe draws the sky's faces with these.
void DrawSkyboxForProbe(Material& material, int32_t pass)
{
    if (pass >= 0)
        DrawSkyboxCubeFace(&material, pass);
    else
        DrawSkyboxMaterial(&material);
}
bool SunDirectionForProbe(Vector3f& direction)
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr || sun->GetTransform() == nullptr)
        return false;
    direction = sun->GetTransform()->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    return true;
}

bool InstallCameraServices()
{
    SetDisplayActiveQuery(IsDisplayActiveForScreenPass);
    SkyboxAmbientProbeServices probeServices = GetSkyboxAmbientProbeServices();
    probeServices.drawSkybox = DrawSkyboxForProbe;
    probeServices.getSunDirection = SunDirectionForProbe;
    SetSkyboxAmbientProbeServices(probeServices);
    SetCameraGraphicsQueries(&kCameraGraphicsQueries);
    SetCameraScreenSizeQuery(QueryScreenSizeForCameras);
    SetCameraInverseFrameTimeQuery(QueryInverseFrameTimeForCameras);
    SetFlareDeltaTimeFunction(QueryDeltaTimeForFlares);
    SetCameraRenderProvider(&kCameraRenderSteps);
    SetScriptableRenderCameraFunctions(&kPipelineCameraFunctions);
    return true;
}

const bool s_CameraServicesInstalled = InstallCameraServices();
}
