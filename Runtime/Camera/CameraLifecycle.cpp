// The camera's life beyond its fields: the list of every constructed camera, clean-up before
// destruction, loading, joining the managers, copying another camera, the render callbacks and
// the reset of cameras whose target texture is released.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/CameraRegistry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>

namespace
{
    // The awake mode's bit of objects read from disk.
    const int32_t kLoadedFromDiskBit = 1;

    // One hook shared by all cameras. While it is null, OnLoaded skips the image effect step.
    Camera::ImageEffectRegistration s_ImageEffectRegistration = nullptr;

    // Made on first use, so that cameras of static objects and tests find it; cameras may be
    // produced on a loading thread, so changes are locked.
    dynamic_array<Camera*>& AllCameras()
    {
        static dynamic_array<Camera*> s_Cameras(kMemDynamicArray);
        return s_Cameras;
    }

    Mutex& AllCamerasMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }

    // Holds the mutex until the end of the enclosing scope, so the early returns in the functions
    // below release it too.
    class ScopedAllCamerasLock
    {
    public:
        ScopedAllCamerasLock() { AllCamerasMutex().Lock(); }
        ~ScopedAllCamerasLock() { AllCamerasMutex().Unlock(); }
    };
}

const dynamic_array<Camera*>& Camera::GetAllCameras() { return AllCameras(); }

void Camera::AddToAllCameras(Camera* camera)
{
    ScopedAllCamerasLock lock;
    AllCameras().push_back(camera);
}

// Does nothing for a camera that isn't listed. That matters because both CleanupBeforeDestroy and
// the destructor call it for the same camera.
void Camera::RemoveFromAllCameras(Camera* camera)
{
    ScopedAllCamerasLock lock;
    dynamic_array<Camera*>& cameras = AllCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        // Removing A from A, B, C leaves C, B, so the list keeps no order to rely on. Removing C
        // copies it onto itself and then drops it.
        if (cameras[i] != camera)
            continue;
        // The last entry moves into the gap.
        cameras[i] = cameras[cameras.size() - 1];
        cameras.pop_back();
        return;
    }
}

// Also covers a camera deleted without CleanupBeforeDestroy, which would otherwise leave a
// dangling pointer in the list of all cameras. After a normal clean-up ReleaseRenderResources runs
// here a second time, so it has to bear repeated calls.
Camera::~Camera()
{
    RemoveFromAllCameras(this);
    // A camera destroyed while it was rendered each frame leaves the registry's lists.
    RemoveFromManager();
    ReleaseRenderResources();
    DestroyRenderResources();
}

void Camera::CleanupBeforeDestroy()
{
    // Out of the list first: releasing the target texture below must not find this camera.
    RemoveFromAllCameras(this);
    // An ID of 0 means the camera has no target texture. The list's lock was given back when
    // RemoveFromAllCameras returned, so the release may end in OnRenderTextureDestroyed, which
    // takes that lock itself.
    if (m_TargetTextureID != 0)
    {
        GetCameraTargetQueries().releaseTextureSurfaces(m_TargetTextureID);
    }
    m_CurrentTargetID = 0;
    m_IsRendering = false;
    m_InStereoRender = false;
    ReleaseRenderResources();
    Behaviour::CleanupBeforeDestroy();
}

// Fills in these three fields only; whatever else the caller has put in the record stays as it
// was.
void Camera::GetCullingIdentity(CullingRendererSource& record) const
{
    record.cullingMask = m_CullingMask;
    record.cameraInstanceID = GetInstanceID();
    record.customRendererLists = 0;
}

void Camera::SetImageEffectRegistration(ImageEffectRegistration registration) { s_ImageEffectRegistration = registration; }

void Camera::OnLoaded()
{
    // Taken before the base class runs, so the decisions below rest on the mode this load began
    // with.
    const int32_t mode = GetAwakeModeInProgress();
    Behaviour::OnLoaded();
    // Settings changed after the camera joined (a depth, a target texture) re-sort it; a camera
    // read from disk has just joined by the settings it was read with.
    if ((mode & kLoadedFromDiskBit) == 0)
    {
        // Asks for the registry without making one, and re-adds only a camera that is already
        // listed. Joining for the first time is left to AddToManager.
        CameraRegistry* registry = GetCameraRegistryIfPresent();
        if (registry != nullptr && registry->IsCameraListed(GetInstanceID()))
            registry->AddCamera(this);
    }
    // A camera added to an object whose scripts are already running finds their image effects.
    if ((mode & kInstantiateOrCreateFromCodeAwake) != 0 && s_ImageEffectRegistration != nullptr)
        s_ImageEffectRegistration(*this);
    if (GetStereoEnabled())
        if (VRDeviceInterface* vr = GetVRDevice())
            vr->AttachCamera(*this);
    SetDirty();
    UpdateImplicitAspect();
}

// Lists the camera and starts its motion afresh. Velocity is measured from m_LastPosition, so that
// is set to the present position; otherwise the first update after joining would count the way
// from an old position as movement.
void Camera::AddToManager()
{
    GetCameraRegistry().AddCamera(this);
    UpdateImplicitAspect();
    m_Velocity = Vector3f(0, 0, 0);
    m_LastPosition = GetPosition();
    ResetPreviousViewProjection();
}

void Camera::SetDepth(float depth)
{
    // The new depth has to be stored before the camera is added again, because the registry places
    // it by its current settings.
    m_Depth = depth;
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    if (registry != nullptr && registry->IsCameraListed(GetInstanceID()))
        registry->AddCamera(this);
}

// A camera can outlive the registry, and taking it out must not create a new one.
void Camera::RemoveFromManager()
{
    if (CameraRegistry* registry = GetCameraRegistryIfPresent())
        registry->RemoveCamera(this);
}

// Takes over the placement, the layer and the settings of another camera. The render callbacks,
// the current target and the flags of a render in progress are left alone, since they belong to
// what each camera is doing and not to how it is set up.
void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = GetTransformPtr();
    const Transform* source = other.GetTransformPtr();
    // Without a transform on either side the placement is skipped, but the settings below are
    // still copied. Moving the transform comes before the matrices and flags, so anything the move
    // changes in this camera's cached state is then overwritten by the source's.
    if (transform != nullptr && source != nullptr)
    {
        // The scale is local while position and rotation are in world space. Under another parent
        // the copy still stands in the same place, though its world scale may differ.
        transform->SetLocalScale(source->GetLocalScale());
        transform->SetPosition(source->GetPosition());
        transform->SetRotation(NormalizeSafe(source->GetRotation()));
    }
    GameObject* gameObject = GetGameObjectPtr();
    const GameObject* sourceObject = other.GetGameObjectPtr();
    if (gameObject != nullptr && sourceObject != nullptr)
        gameObject->SetLayer(sourceObject->GetLayer());

    m_WorldToCamera = other.m_WorldToCamera;
    m_Projection = other.m_Projection;
    m_StandardProjection = other.m_StandardProjection;
    m_CullingMatrix = other.m_CullingMatrix;
    m_WorldToClip = other.m_WorldToClip;
    m_FieldOfView = other.m_FieldOfView;
    m_SavedFieldOfView = other.m_SavedFieldOfView;
    m_TargetTextureID = other.m_TargetTextureID;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    std::copy(other.m_LayerCullDistances, other.m_LayerCullDistances + kCameraLayerCount, m_LayerCullDistances);
    m_Aspect = other.m_Aspect;
    m_StereoViewMode = other.m_StereoViewMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_ImplicitTransparencySort = other.m_ImplicitTransparencySort;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_AllowDynamicResolution = other.m_AllowDynamicResolution;
    m_ForceIntoRT = other.m_ForceIntoRT;
    // The dirty flags must travel with the matrices above. A matrix that was out of date in the
    // source is then still known to be out of date here.
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_DerivedDirty = other.m_DerivedDirty;
    // These flags tell derived values from those set by hand. Copied along, they keep an explicit
    // aspect or culling matrix of the source explicit in the copy.
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_ImplicitStandardProjection = other.m_ImplicitStandardProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_ImplicitStereoProjection = other.m_ImplicitStereoProjection;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoViewMatrices[eye] = other.m_StereoViewMatrices[eye];
        m_StereoProjectionMatrices[eye] = other.m_StereoProjectionMatrices[eye];
    }
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    m_Scene = other.m_Scene;
}

// Ignores a null callback and an entry that is already listed. The same callback with other user
// data or another stage is a separate entry.
void Camera::AddRenderCallback(CameraRenderCallback callback, void* userData, int32_t stage)
{
    const CameraRenderCallbackEntry entry = {callback, userData, stage};
    if (callback == nullptr || std::find(m_RenderCallbacks.begin(), m_RenderCallbacks.end(), entry) != m_RenderCallbacks.end())
        return;
    m_RenderCallbacks.push_back(entry);
}

void Camera::RemoveRenderCallback(CameraRenderCallback callback, void* userData, int32_t stage)
{
    const CameraRenderCallbackEntry entry = {callback, userData, stage};
    CameraRenderCallbackEntry* found = std::find(m_RenderCallbacks.begin(), m_RenderCallbacks.end(), entry);
    if (found == m_RenderCallbacks.end())
        return;
    // Later entries move down by one instead of the last one filling the gap as in
    // RemoveFromAllCameras, because the order here is the order of the calls.
    std::copy(found + 1, m_RenderCallbacks.end(), found);
    m_RenderCallbacks.pop_back();
}

void Camera::InvokeStageCallbacks(int32_t stage)
{
    // Indexed: a callback may add or remove entries.
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
    {
        // Copied out of the list, since an entry added by the callback can make the array move in
        // memory. The size is read again on each turn, so an entry added for this stage is still
        // called in the same pass.
        const CameraRenderCallbackEntry entry = m_RenderCallbacks[i];
        if (entry.stage == stage)
            entry.callback(entry.userData, *this);
    }
}

// Resets each listed camera that draws into the texture, whether as its target texture or through
// one of its colour buffers, and reports the enabled ones.
void OnRenderTextureDestroyed(int32_t textureInstanceID)
{
    // An ID of 0 stands for no texture and would match each camera that draws to the screen.
    if (textureInstanceID == 0)
        return;
    // Held for the whole walk, so no camera can join or leave the list while its pointers are in
    // use.
    ScopedAllCamerasLock lock;
    const dynamic_array<Camera*>& cameras = AllCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        Camera* camera = cameras[i];
        const bool target = camera->GetTargetTextureID() == textureInstanceID;
        // A script's SetTargetBuffers may have bound the texture's surfaces without making it the
        // target texture.
        bool buffer = false;
        for (int32_t b = 0; b < camera->GetTargetColorCount(); ++b)
            buffer = buffer || camera->GetTargetColorOwner(b) == textureInstanceID;
        if (!target && !buffer)
        {
            // The texture is only what the camera is rendering into at present. That ID is
            // cleared, but its own target settings stay and nothing is reported.
            if (camera->GetCurrentTargetID() == textureInstanceID)
                camera->SetCurrentTargetID(0);
            continue;
        }
        // Has to be asked before ResetTargetBuffers, which clears the target texture. It decides
        // whether a match by buffer alone is reported below: a camera that also had some other
        // target texture is reset silently.
        const bool hadTargetTexture = camera->GetTargetTextureID() != 0;
        camera->ResetTargetBuffers();
        // Disabled cameras are reset as well, so they hold no released texture when enabled later,
        // but they give no error.
        if (!camera->GetEnabled())
            continue;
        if (target)
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
        else if (!hadTargetTexture)
            ErrorStringObject("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
                camera->GetInstanceID());
    }
}

void OnRenderSurfaceDestroyed(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    ScopedAllCamerasLock lock;
    const dynamic_array<Camera*>& cameras = AllCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        Camera* camera = cameras[i];
        // DropDestroyedSurface has to stand first in the condition. With the enabled test in
        // front, a disabled camera would skip the call and keep its pointer to the destroyed
        // surface.
        if (camera->DropDestroyedSurface(surface) && camera->GetEnabled())
            ErrorStringObject("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
                camera->GetInstanceID());
    }
}
