// The camera being rendered: the registry names the current one (none while no camera renders);
// the device layer asks it for its viewport in whole pixels.
#pragma once

#include "Runtime/Camera/Camera.h"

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
