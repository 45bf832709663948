// The camera being rendered, as the layers below the camera code see it: a camera answers its
// viewport in whole pixels, and the registry names the current one (none while no camera renders).
#pragma once

#include "Runtime/Math/AABB.h"

class Camera
{
public:
    virtual ~Camera() {}
    // The viewport in whole pixels; scaled applies the dynamic-resolution factors.
    virtual RectInt GetPixelRectInt(bool scaled) const = 0;
};

class CameraRegistry
{
public:
    // Null when no camera is set.
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }

private:
    Camera* m_CurrentCamera = nullptr;
};

CameraRegistry& GetCameraRegistry();
