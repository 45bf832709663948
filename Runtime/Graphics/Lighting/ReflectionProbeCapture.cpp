// The capture counter and the probe manager's capture camera.
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"

namespace
{
    int32_t s_CaptureCount = 0;
    int32_t s_CaptureCameraID = 0;
    // Whether the camera was made here (and so is destroyed here).
    bool s_OwnsCaptureCamera = false;

    // Hidden from the hierarchy, never saved or unloaded.
    constexpr uint32_t kCaptureCameraHideFlags = 61;

    Camera* ResolveCaptureCamera()
    {
        Object* object = s_CaptureCameraID != 0 ? FindObjectByInstanceID(s_CaptureCameraID) : nullptr;
        return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    }
}

int32_t GetReflectionProbeCaptureCount() { return s_CaptureCount; }
void IncrementReflectionProbeCaptureCount() { ++s_CaptureCount; }
void DecrementReflectionProbeCaptureCount() { --s_CaptureCount; }

Camera* GetReflectionProbeCaptureCamera()
{
    if (Camera* camera = ResolveCaptureCamera())
        return camera;
    GameObject& gameObject =
        CreateGameObjectWithHideFlags(EngineString(kReflectionProbeCaptureCameraName), true, kCaptureCameraHideFlags, "Camera", nullptr);
    Component* component = gameObject.GetComponentOfType(Camera::GetTypeRecord());
    if (component == nullptr)
        return nullptr;
    Camera* camera = static_cast<Camera*>(component);
    // Only captures render it, never the frame's camera loop.
    camera->SetEnabled(false);
    camera->SetCameraType(kCameraTypeReflection);
    s_CaptureCameraID = camera->GetInstanceID();
    s_OwnsCaptureCamera = true;
    return camera;
}

void SetReflectionProbeCaptureCamera(Camera* camera)
{
    s_CaptureCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    s_OwnsCaptureCamera = false;
}

void DestroyReflectionProbeCaptureCamera()
{
    Camera* camera = s_OwnsCaptureCamera ? ResolveCaptureCamera() : nullptr;
    s_CaptureCameraID = 0;
    s_OwnsCaptureCamera = false;
    if (camera != nullptr && camera->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(camera->GetGameObjectPtr(), true);
}
