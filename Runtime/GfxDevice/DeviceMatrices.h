// Saving and restoring the device matrices around a draw, and the unit orthographic projection
// used by full-target quads.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

// Saves world, view and projection of the calling thread's device; restores them when it ends.
class DeviceMatricesBackup
{
public:
    DeviceMatricesBackup();
    ~DeviceMatricesBackup();
    DeviceMatricesBackup(const DeviceMatricesBackup&) = delete;
    DeviceMatricesBackup& operator=(const DeviceMatricesBackup&) = delete;

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Projection = orthographic (0, 1, 0, 1, near, far), view = identity.
void SetUnitOrthoProjection(float zNear, float zFar, GfxDevice& device);
