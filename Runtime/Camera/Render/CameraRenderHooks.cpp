// The hooks around one camera render: the pre-cull and post-render script messages with their
// managed callbacks, the lens flares and halos between camera events 23 and 24, the per-render
// state dropped afterwards, and the graphics state a standalone render saves and puts back.
#include "Runtime/Camera/Render/CameraRender.h"

#include "Runtime/Camera/Blit/CameraDepthTextures.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

// A camera's script callbacks can destroy the camera in the middle of its own render, so
// FireOnPreCull, FireOnPostRender and RenderFlaresAndHalos take the instance id first and ask
// IsAlive again after running outside code. FireOnPreCull also decides whether the cull goes on,
// while CleanupAfterRender holds back what the two eyes of a stereo render share.
// SaveCameraRenderState and RestoreSavedCameraRenderState work as a pair around a nested render,
// remembering the camera and the render texture by id so that one destroyed in between is simply
// not found.
MessageIdentifier kPreCullMessage("OnPreCull", MessageIdentifier::kSendToScripts);
MessageIdentifier kPreRenderMessage("OnPreRender", MessageIdentifier::kSendToScripts);
MessageIdentifier kPostRenderMessage("OnPostRender", MessageIdentifier::kSendToScripts);

namespace
{
    // The id comes in separately because it must be read while the camera still exists; the
    // pointer alone may be stale by the time of the question.
    bool IsAlive(int32_t instanceID, const Camera* camera) { return IsCameraAlive(instanceID, camera); }

    // The static inside the function is built at the first call, so the name does not depend on
    // the order in which globals of different source files are initialised.
    const FastPropertyName& DepthTextureName()
    {
        static const FastPropertyName s_Name("_CameraDepthTexture");
        return s_Name;
    }
    const FastPropertyName& DepthNormalsTextureName()
    {
        static const FastPropertyName s_Name("_CameraDepthNormalsTexture");
        return s_Name;
    }

    // Without a texture entry of that name this returns false and leaves the output untouched, so
    // the result, not the output, tells whether there is something to restore.
    bool SaveTextureValue(const PropertySheet& sheet, int32_t name, TexturePropertyValue& out)
    {
        const int entry = sheet.FindEntry(name, kPropertyKindTexture);
        if (entry < 0)
            return false;
        // The lookup asked for the texture kind, which is what makes this cast fit. The value is
        // copied, so later writes to the sheet do not change the saved one.
        out = *reinterpret_cast<const TexturePropertyValue*>(sheet.GetValueAt(entry));
        return true;
    }
}

namespace
{
    CameraShadowSettingsComputation s_ShadowSettingsComputation = nullptr;
}

// A null table is accepted with any count, and a count of zero or less calls nothing.
void CallCameraCallbacks(void* argument, const uint32_t* record, CameraCallbackObject* const* callbacks, int32_t count)
{
    if (callbacks == nullptr)
        return;
    // Read once before the loop, so every object gets the same word. A record starting 7, 9 passes
    // 7 together with the pointer to both numbers.
    const uint32_t word = record != nullptr ? record[0] : 0u;
    for (int32_t i = 0; i < count; ++i)
        if (callbacks[i] != nullptr)
            callbacks[i]->Call(argument, word, record);
}

void SetCameraShadowSettingsComputation(CameraShadowSettingsComputation computation) { s_ShadowSettingsComputation = computation; }

void ComputeShadowSettingsDefault()
{
    if (s_ShadowSettingsComputation != nullptr)
        s_ShadowSettingsComputation(1);
}

// Types 2, 3 and 4 are answered from this camera's own members; any other type is looked up among
// the temporary textures of the camera stack now rendering. Callers must expect null.
RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    Object* texture = nullptr;
    switch (type)
    {
        case 2:
            // The target is kept as an id, where 0 means none, so it is looked up anew at each
            // call.
            texture = m_CurrentTargetID != 0 ? FindObjectByInstanceID(m_CurrentTargetID) : nullptr;
            break;
        case 3:
            return m_DepthTexture;
        case 4:
            return m_DepthNormalsTexture;
        default:
        {
            // The temporary textures hang on the current stack state, so outside a stack render
            // there is nothing to look in.
            const CameraStackRenderingState* stack = GetCameraRegistry().GetCurrentStackState();
            if (stack == nullptr)
                return nullptr;
            texture = GetBuiltinTempRT(*stack, type);
            break;
        }
    }
    // Both lookups yield a plain Object, and one that is not a render texture becomes null here.
    // Types 3 and 4 have already returned and need no check.
    return texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
}

void InvokeManagedCameraCallback(ManagedCameraCallback callback, Camera& camera)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // Any value other than the first two counts as post-render, here and in the dispatch below;
    // the two chains must stay in step, or the method tested would not be the one invoked.
    const bool present = callback == kManagedCameraPreCull ? classes.cameraFireOnPreCull != nullptr
                         : callback == kManagedCameraPreRender ? classes.cameraFireOnPreRender != nullptr
                                                               : classes.cameraFireOnPostRender != nullptr;
    if (!present)
        return;
    MonoObject* managed = GetScriptingWrapperForInstanceID(camera.GetInstanceID());
    if (managed == nullptr)
        return;
    if (callback == kManagedCameraPreCull)
        InvokeCameraFireOnPreCull(managed);
    else if (callback == kManagedCameraPreRender)
        InvokeCameraFireOnPreRender(managed);
    else
        InvokeCameraFireOnPostRender(managed);
}

// False means the cull must stop, either because the camera is gone or because it is no longer
// usable, so after false the caller cannot assume this object still exists.
bool Camera::FireOnPreCull(const CameraCullingSource& source)
{
    const int32_t instanceID = GetInstanceID();
    CameraRegistry& registry = GetCameraRegistry();
    // Noted before any callback runs, since a callback may make another camera current.
    Camera* current = registry.GetCurrentCamera();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(kPreCullMessage, nullptr);
    // Asked before the managed callback, which needs a living camera to be passed to it.
    if (!IsAlive(instanceID, this))
        return false;
    InvokeManagedCameraCallback(kManagedCameraPreCull, *this);
    if (!IsAlive(instanceID, this))
        return false;
    // Fetched and tested only now, because the callbacks may have deactivated the object or
    // disabled the camera. For such a camera, cull flags 2 stop here (2 & 1 is 0), while flags 3
    // go on.
    GameObject* gameObject = GetGameObjectPtr();
    const bool usable = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (!usable && (source.cullFlags & kCullFlagExplicit) == 0)
        return false;
    // A callback that rendered another camera leaves the one being culled current again; a
    // camera it destroyed is not put back.
    if (registry.GetCurrentCamera() != current)
    {
        const bool currentAlive = current == nullptr || IsAlive(current->GetInstanceID(), current);
        registry.SetCurrentCamera(currentAlive ? current : nullptr);
    }
    return true;
}

// The no-messages flag skips both the script message and the managed callback; the debug drawing,
// the winding reset and the shader changes below do not depend on it.
void Camera::FireOnPostRender(uint32_t flags)
{
    const int32_t instanceID = GetInstanceID();
    if ((flags & kRenderFlagNoScriptMessages) == 0)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            gameObject->SendMessage(kPostRenderMessage, nullptr);
        if (!IsAlive(instanceID, this))
            return;
        InvokeManagedCameraCallback(kManagedCameraPostRender, *this);
        if (!IsAlive(instanceID, this))
            return;
    }
    // The enabled state is read after the callbacks, so a camera disabled in OnPostRender gets no
    // debug drawing unless the render was explicit. Flags 0x41 send no messages yet still draw for
    // a disabled camera.
    if ((flags & kRenderFlagExplicit) != 0 || GetEnabled())
        if (RealtimeGIModuleInterface* gi = GetRealtimeGIModule())
            if (gi->HasGIDebugVisualisation())
            {
                gi->DrawGIDebugVisualisation(*this);
                if (!IsAlive(instanceID, this))
                    return;
            }
    // The winding is device state that outlives this camera, so it is set back before something
    // else draws.
    if (GfxDevice* device = GetGfxDevice())
        device->SetNegativeScaleWinding(false, 0);
    // Shaders this render found unsupported are dropped before the next camera draws.
    ProcessPendingShaderChanges();
}

// The camera's own skybox component wins; the scene's material is used when the component lookup
// is not installed or finds nothing.
Material* Camera::GetSkyboxMaterial()
{
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    if (provider.skyboxComponentMaterial != nullptr)
        if (Material* own = provider.skyboxComponentMaterial(*this))
            return own;
    return provider.sceneSkyboxMaterial != nullptr ? provider.sceneSkyboxMaterial() : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != 1)
        return;
    // Resolved before the first event, so a camera without a skybox material runs neither the
    // before-skybox nor the after-skybox command buffers.
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    ShaderPassContext& context = GetDefaultPassContext();
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderEventCommandBuffers& buffers = GetCommandBuffers();
    buffers.ExecuteEvent(kCameraEventBeforeSkybox, 0xFFFFFFFFu, context, &queue, instanceID);
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    // Only the drawing depends on the installed function; the events on both sides run either way.
    if (provider.drawSkybox != nullptr)
        provider.drawSkybox(*this, material);
    buffers.ExecuteEvent(kCameraEventAfterSkybox, 0xFFFFFFFFu, context, &queue, instanceID);
}

// Flares need an enabled FlareLayer on the camera's own game object, and are drawn with this
// camera's view matrix.
void Camera::RenderLensFlares()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Component* layer = gameObject->GetComponentOfType(FlareLayer::GetTypeRecord());
    if (layer != nullptr && static_cast<FlareLayer*>(layer)->GetEnabled())
        GetFlareManager().RenderFlares(GetWorldToCameraMatrix());
}

// The order is fixed: before-event, flares, halos, after-event, then the render objects. The
// culling results and the flags are not used.
void Camera::RenderFlaresAndHalos(CullResults&, ShaderPassContext& context, uint32_t, CameraHaloCallback haloCallback)
{
    const int32_t instanceID = GetInstanceID();
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderEventCommandBuffers& buffers = GetCommandBuffers();
    buffers.ExecuteEvent(kCameraEventBeforeHaloAndLensFlares, 0xFFFFFFFFu, context, &queue, instanceID);
    GetWorldToCameraMatrix();
    RenderLensFlares();
    if (haloCallback != nullptr)
        haloCallback(*this);
    // The halo callback is outside code; if the camera is gone, the after-event and the render
    // objects are skipped.
    if (!IsAlive(instanceID, this))
        return;
    buffers.ExecuteEvent(kCameraEventAfterHaloAndLensFlares, 0xFFFFFFFFu, context, &queue, instanceID);
    GetCameraRegistry().CallRenderObjects();
}

// The render loop's context and the depth textures are released after each eye; the shadow maps
// and the draw requests wait while a stereo render is under way.
void Camera::CleanupAfterRender(CullResults&)
{
    if (m_RenderLoop != nullptr)
        m_RenderLoop->ReleaseContext();
    ReleaseDepthTextures();
    // Both eyes of a stereo render share the shadow maps; the stereo render empties the cache
    // after the second.
    if (m_ShadowMapCache != nullptr && !m_InStereoRender)
        ReleaseCameraShadowCache(*m_ShadowMapCache);
    // The draw requests aimed at this camera alone last one render; the stereo render keeps
    // them for the second eye and empties the list itself.
    if (!m_InStereoRender)
        if (PerCameraIntermediateRenderers* renderers = GetPerCameraIntermediateRenderers())
            renderers->ClearCamera(GetInstanceID(), false);
}

void SaveCameraRenderState(SavedCameraRenderState& out, const ShaderPassContext& context)
{
    // Cleared first, so that without a device the device fields still hold defined values.
    out = SavedCameraRenderState();
    Camera* current = GetCameraRegistry().GetCurrentCamera();
    // Id 0 stands for no current camera, and likewise for no active texture below.
    out.cameraInstanceID = current != nullptr ? current->GetInstanceID() : 0;
    RenderTexture* active = RenderTexture::GetActive(0);
    out.activeTextureID = active != nullptr ? active->GetInstanceID() : 0;
    if (GfxDevice* device = GetGfxDevice())
    {
        out.viewport = device->GetViewport();
        out.scissorEnabled = device->IsScissorEnabled();
        out.scissor = device->GetScissorRect();
        out.sRGBWrite = device->GetSRGBWrite();
        out.worldMatrix = device->GetWorldMatrix();
        out.viewMatrix = device->GetViewMatrix();
        out.projectionMatrix = device->GetProjectionMatrix();
    }
    out.hasDepthTexture = SaveTextureValue(context.properties, DepthTextureName().index, out.depthTexture);
    out.hasDepthNormalsTexture = SaveTextureValue(context.properties, DepthNormalsTextureName().index, out.depthNormalsTexture);
}

// Order matters: the camera's setup and the active texture come first and the saved device values
// after them, so whatever those two steps change on the device, the saved values have the last
// word.
void RestoreSavedCameraRenderState(const SavedCameraRenderState& saved, ShaderPassContext& context)
{
    CameraRegistry& registry = GetCameraRegistry();
    Object* object = saved.cameraInstanceID != 0 ? FindObjectByInstanceID(saved.cameraInstanceID) : nullptr;
    // A camera destroyed since the save leaves no current camera, and its setup is skipped.
    Camera* camera = object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    registry.SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->ApplyRenderSetup(context, camera->GetRenderMatrices(), 0);
    Object* texture = saved.activeTextureID != 0 ? FindObjectByInstanceID(saved.activeTextureID) : nullptr;
    RenderTexture::SetActive(texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr, 0, -1, 0, 0);
    if (GfxDevice* device = GetGfxDevice())
    {
        device->SetSRGBWrite(saved.sRGBWrite);
        device->SetViewport(saved.viewport);
        // The saved rectangle is applied only if scissoring was on; otherwise scissoring is just
        // switched off.
        if (saved.scissorEnabled)
            device->SetScissorRect(saved.scissor);
        else
            device->DisableScissor();
        device->SetProjectionMatrix(saved.projectionMatrix);
        device->SetViewMatrix(saved.viewMatrix);
        device->SetWorldMatrix(saved.worldMatrix);
        // Comes after the projection and view matrices, so that the combined matrix is built from
        // the restored pair.
        device->UpdateViewProjectionMatrix();
    }
    // The flag is needed because the saved value alone cannot show whether the context held a
    // texture at the time of the save.
    if (saved.hasDepthTexture)
        context.properties.SetTextureValue(DepthTextureName().index, saved.depthTexture);
    if (saved.hasDepthNormalsTexture)
        context.properties.SetTextureValue(DepthNormalsTextureName().index, saved.depthNormalsTexture);
}
