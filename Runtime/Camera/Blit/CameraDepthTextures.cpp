// Depth and depth-normals textures of a camera.
#include "Runtime/Camera/Blit/CameraDepthTextures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Shadows/ShadowSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cmath>

namespace
{
    // Shared by all cameras. While it is null, ApplySetup falls back to DefaultSetup.
    CameraDepthTextureSetupFunction s_Setup = nullptr;

    void DefaultSetup(Camera& camera, ShaderPassState&)
    {
        if (GfxDevice* device = GetGfxDevice())
        {
            // The projection first: setting the view recomputes the view-projection.
            device->SetProjectionMatrix(camera.GetProjectionMatrix());
            device->SetViewMatrix(camera.GetWorldToCameraMatrix());
        }
    }

    // Reads s_Setup at each call, so a newly installed function takes effect from the next texture
    // drawn. An installed function replaces DefaultSetup entirely and must then set the view and
    // projection itself if the draws need them.
    void ApplySetup(Camera& camera, ShaderPassState& state)
    {
        (s_Setup != nullptr ? s_Setup : DefaultSetup)(camera, state);
    }

    bool IsDeferred(int32_t renderingPath)
    {
        return renderingPath == 2 || renderingPath == 3;
    }

    bool IsOpenGLFamily(const GfxDevice& device)
    {
        const int32_t renderer = int32_t(device.GetRenderer());
        return renderer == 8 || renderer == 11 || renderer == 17;
    }

    // Takes the pointer by reference so that the caller's own member becomes null. A second call
    // on the same member then does nothing, and a texture goes back to the pool once only.
    void ReleasePooled(RenderTexture*& texture)
    {
        if (texture != nullptr)
            GetTempBufferManager().ReleaseTempBuffer(texture);
        texture = nullptr;
    }

    void RunEvent(const RenderEventCommandBuffers* buffers, int32_t event, ShaderPassState& state, const Camera& camera)
    {
        // With no buffers for the event, the function returns before a node queue is built.
        if (buffers == nullptr || buffers->GetCount(event) == 0)
            return;
        RenderNodeQueue queue(kMemTempJobAlloc);
        buffers->ExecuteEvent(event, ~0u, state, &queue, camera.GetInstanceID());
    }

    // The VR device a stereo camera draws for; null for a mono camera.
    VRDeviceInterface* StereoDevice(const Camera& camera)
    {
        VRDeviceInterface* vr = GetVRDevice();
        return vr != nullptr && camera.GetStereoEnabled() ? vr : nullptr;
    }

    // A pooled texture of the camera's size (the eye texture's share for a stereo camera, both
    // slices of it when the eyes share one texture array), or null.
    RenderTexture* GetCameraTemporary(Camera& camera, int32_t depthBufferCode, int32_t colorFormat)
    {
        // A mono camera leaves both sizes at -1, which asks the pool for the camera's own size.
        // Only a stereo camera gives explicit pixels.
        int32_t width = -1, height = -1;
        uint32_t options = camera.IsScaledByDynamicResolution() ? kTempBufferDynamicScale : 0u;
        int32_t volumeDepth = 1;
        if (VRDeviceInterface* vr = StereoDevice(camera))
        {
            int32_t eyeWidth = 0, eyeHeight = 0;
            vr->GetEyeTextureSize(eyeWidth, eyeHeight);
            const Rectf& viewport = camera.GetNormalizedViewportRect();
            // Rounds to the nearest pixel instead of cutting off: an eye 101 wide with a viewport
            // width of 0.5 gives 50.5, so 51. An eye 128 wide gives exactly 64.
            width = int32_t(std::lround(float(eyeWidth) * viewport.width));
            height = int32_t(std::lround(float(eyeHeight) * viewport.height));
            if (vr->GetEyeTextureDimension() == kTexDim2DArray)
            {
                options |= kTempBuffer2DArray;
                volumeDepth = 2;
            }
        }
        RenderTexture* texture = AsPooledRenderTexture(GetTempBufferManager().GetTempBuffer(width, height, depthBufferCode, colorFormat,
            options, volumeDepth, kTempBufferReadWriteLinear, 0, 1, 0));
        return texture;
    }

    // Named, point filtered, made the active target and cleared.
    void PrepareTarget(RenderTexture& texture, const char* name, const float clearColor[4])
    {
        texture.SetName(name);
        texture.SetFilterMode(0);
        texture.ApplySettings();
        // An array texture passes -1 where a plain one passes slice 0, so the target is not
        // narrowed to one eye. The clear below acts on whatever is active, so this call has to
        // come first.
        RenderTexture::SetActive(&texture, 0, -1, texture.GetDimension() == kTexDim2DArray ? -1 : 0, 0);
        if (GfxDevice* device = GetGfxDevice())
            device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }

    // The render setup, then the VR device hears of the stereo camera's viewport.
    void ApplySetupAndViewport(Camera& camera, ShaderPassState& state)
    {
        ApplySetup(camera, state);
        if (VRDeviceInterface* vr = StereoDevice(camera))
            vr->NotifyCameraViewport(camera.GetNormalizedViewportRect());
    }

    void Publish(ShaderPassState& state, const char* name, const char* lastName, RenderTexture* texture)
    {
        state.properties.SetTextureByName(FastPropertyName(name).index, texture);
        state.properties.SetTextureByName(FastPropertyName(lastName).index, texture);
    }
}

void SetCameraDepthTextureSetupFunction(CameraDepthTextureSetupFunction function)
{
    // Passing null brings DefaultSetup back.
    s_Setup = function;
}

// Works on its inputs alone, without touching the camera or the device. It starts from the bits
// the camera asked for, lets the rendering path or the shadows add and remove some, and then
// applies the conditions that can veto everything. For path 3 with native depth and a request of
// 3, the depth bit goes (3 to 2), then the depth-normals bit (2 to 0), and nothing is rendered.
CameraDepthTextureChoice ChooseCameraDepthTextures(const CameraDepthTextureInputs& in)
{
    CameraDepthTextureChoice choice;
    const bool deferred = IsDeferred(in.renderingPath);
    const bool softParticles = !in.orthographic && in.qualitySoftParticles;
    uint32_t mode = in.depthTextureMode;
    // For a deferred path this holds even when no texture is rendered, because the early return
    // below hands back the choice with this value in it. A forward camera has to wait for the
    // check at the end.
    choice.softParticles = softParticles && deferred;
    if (deferred)
    {
        // Without native depth the bit is forced on, even if the camera never asked for it. A
        // request of 2 on path 2 becomes 3 here and 1 after the depth-normals bit is removed.
        if (in.nativeDepthTexture)
            mode &= ~uint32_t(kDepthTextureModeDepth);
        else
            mode |= kDepthTextureModeDepth;
        mode &= ~uint32_t(kDepthTextureModeDepthNormals);
    }
    else if (in.cascadedShadowMaps && in.replacementAllowsShadowDepth && in.screenSpaceShadowShader && in.mainLightCastsShadows &&
             in.shadowsEnabled)
    {
        // Screen-space shadows read the camera's depth, so a forward camera gets the texture
        // unasked. One condition missing is enough to leave the mode as the camera requested it.
        mode |= kDepthTextureModeDepth;
    }
    // Drops the motion vector bit, which has no texture here. A request of 4 becomes 0 and takes
    // the early return.
    mode &= kDepthTextureModeDepth | kDepthTextureModeDepthNormals;
    if (mode == 0 || !in.depthFormatSupported || !in.validToRender)
        return choice;
    choice.render = mode;
    if ((mode & kDepthTextureModeDepth) != 0 && softParticles)
        choice.softParticles = true;
    return choice;
}

// Collects the inputs without changing the choice's rules. Where a settings manager is absent, the
// fields it would fill stay false, so neither soft particles nor cascaded shadows can be chosen
// through it.
CameraDepthTextureInputs GatherCameraDepthTextureInputs(Camera& camera, const CullResults& cullResults)
{
    CameraDepthTextureInputs in;
    in.depthTextureMode = camera.GetDepthTextureMode();
    in.renderingPath = camera.CalculateRenderingPath();
    in.orthographic = camera.GetOrthographic();
    QualitySettings* quality = GetQualitySettingsIfPresent();
    in.qualitySoftParticles = quality != nullptr && quality->GetCurrent().softParticles;
    const GraphicsCaps& caps = GetGraphicsCaps();
    in.nativeDepthTexture = caps.hasNativeDepthTexture;
    // Index 1 is the same colour format that RenderDepthTexture requests from the pool. The two
    // have to change together.
    in.depthFormatSupported = caps.supportsRenderTextureFormat[1];
    if (GraphicsSettings* settings = GetGraphicsSettingsIfPresent())
    {
        in.cascadedShadowMaps = settings->GetActiveTierSettings().useCascadedShadowMaps;
        in.screenSpaceShadowShader = !settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader.IsNull();
    }
    // The parsed shader data keeps no flag for the shadow depth yet: any replacement shader
    // leaves it out.
    in.replacementAllowsShadowDepth = cullResults.replacementShader == nullptr;
    const VisibleLightList& lights = cullResults.lightCulling.visibleLights;
    // Only the first entry is looked at, as the main light is expected there when mainLightPresent
    // is set. The count and the light data are checked before they are used.
    if (lights.mainLightPresent && lights.GetCount() > 0 && lights.entries[0].lightData != nullptr)
        in.mainLightCastsShadows = lights.entries[0].lightType == 1 && lights.entries[0].lightData->m_Shadows.m_Type != 0;
    in.shadowsEnabled = AreShadowsEnabled(true);
    in.validToRender = camera.IsValidToRender();
    return in;
}

void Camera::ReleaseDepthTextures()
{
    ReleasePooled(m_DepthTexture);
    ReleasePooled(m_DepthNormalsTexture);
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
}

void ReleaseCameraDepthTextures(Camera& camera) { camera.ReleaseDepthTextures(); }

// Motion vectors never get stored without depth: a mode of 4 is logged and stored as 5, and 6 as
// 7. Other modes are kept as given.
void Camera::SetDepthTextureMode(uint32_t mode)
{
    if ((mode & kDepthTextureModeMotionVectors) != 0 && (mode & kDepthTextureModeDepth) == 0)
    {
        ReportLogEntry("Motion vectors require depth texture. Adding this flag to depthTexureMode", 0, __FILE__, __LINE__,
            kLogModeWarning, GetInstanceID());
        mode |= kDepthTextureModeDepth;
    }
    m_DepthTextureMode = mode;
}

// Makes the choice once, then draws the depth texture before the depth-normals texture. Each
// drawing function handles its own pool texture and events, so one of them giving up does not stop
// the other.
void Camera::RenderDepthTextures(CullResults& cullResults, SharedSceneRenderData* sceneData, uint32_t renderFlags,
    const RenderEventCommandBuffers* commandBuffers)
{
    ShaderPassState& state = GetDefaultPassContext();
    const CameraDepthTextureChoice choice = ChooseCameraDepthTextures(GatherCameraDepthTextureInputs(*this, cullResults));
    // The default pass context is shared, so the keyword is written both ways and before the early
    // return. Otherwise a camera that renders no texture would inherit the value of the one before
    // it.
    if (choice.softParticles)
        state.keywords.Enable(kKeywordSoftParticlesOn);
    else
        state.keywords.Disable(kKeywordSoftParticlesOn);
    if (choice.render == 0)
        return;
    if ((choice.render & kDepthTextureModeDepth) != 0)
        RenderDepthTexture(cullResults, sceneData, state, renderFlags, commandBuffers);
    if ((choice.render & kDepthTextureModeDepthNormals) != 0)
        RenderDepthNormalsTexture(cullResults, sceneData, state, renderFlags, commandBuffers);
    // Drawing leaves a depth texture as the active target. On the OpenGL renderers the camera's
    // current target is bound again here; on the others the last texture drawn stays bound.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && IsOpenGLFamily(*device))
        RenderTexture::SetActive(PPtr<RenderTexture>(GetCurrentTargetID()).Get(), 0, -1, 0, 0);
}

void Camera::RenderDepthTexture(CullResults& cullResults, SharedSceneRenderData* sceneData, ShaderPassState& state, uint32_t,
    const RenderEventCommandBuffers* commandBuffers)
{
    // The previous texture goes back before a new one is requested, so the camera holds at most
    // one. If the pool then returns null, the member stays null, no event runs and nothing is
    // published.
    ReleasePooled(m_DepthTexture);
    RenderTexture* texture = GetCameraTemporary(*this, 2, 1);
    if (texture == nullptr)
        return;
    m_DepthTexture = texture;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    PrepareTarget(*texture, kCameraDepthTextureName, white);
    ApplySetupAndViewport(*this, state);
    RunEvent(commandBuffers, kCameraEventBeforeDepthTexture, state, *this);
    // Without scene data the texture is still cleared, published and surrounded by its events; it
    // just holds no geometry.
    if (sceneData != nullptr)
    {
        const ReplacementShader replacement = {cullResults.replacementShader, cullResults.replacementTag};
        RenderDepthPassFromQueue(sceneData, replacement, GetWorldToCameraMatrix(), state, false);
    }
    // Resets the winding after the draws, so that the following event's command buffers and later
    // passes start from the unflipped state.
    if (GfxDevice* device = GetGfxDevice())
        device->SetNegativeScaleWinding(false, 0);
    // Published ahead of the after-event, so that command buffers attached there can already read
    // the texture by its global name.
    Publish(state, "_CameraDepthTexture", "_LastCameraDepthTexture", texture);
    RunEvent(commandBuffers, kCameraEventAfterDepthTexture, state, *this);
}

void Camera::RenderDepthNormalsTexture(CullResults&, SharedSceneRenderData* sceneData, ShaderPassState& state, uint32_t,
    const RenderEventCommandBuffers* commandBuffers)
{
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    // The shader is looked up before a texture is taken, so a missing one ends the function with
    // no event run and nothing published.
    Shader* shader = settings != nullptr ? settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return;
    ReleasePooled(m_DepthNormalsTexture);
    VRDeviceInterface* vr = GetVRDevice();
    // The depth code comes from the VR device whenever one is set, even for a mono camera;
    // otherwise it is 2, as for the depth texture.
    RenderTexture* texture = GetCameraTemporary(*this, vr != nullptr ? vr->GetEyeTextureDepthBufferCode() : 2, 0);
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture;
    const float flatNormal[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    PrepareTarget(*texture, kCameraDepthNormalsTextureName, flatNormal);
    // Unlike the depth texture, this one does not notify the VR device of the viewport.
    ApplySetup(*this, state);
    RunEvent(commandBuffers, kCameraEventBeforeDepthNormalsTexture, state, *this);
    // Objects are drawn with the depth-normals shader in place of their own, matched through the
    // "RenderType" tag.
    if (sceneData != nullptr)
        RenderReplacementFromQueue(sceneData, shader, "RenderType", GetWorldToCameraMatrix(), state);
    if (GfxDevice* device = GetGfxDevice())
        device->SetNegativeScaleWinding(false, 0);
    Publish(state, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture", texture);
    RunEvent(commandBuffers, kCameraEventAfterDepthNormalsTexture, state, *this);
}
