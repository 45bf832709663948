// Saving and restoring the device matrices around a draw, and the projection set-ups that code
// drawing outside a camera's pass (blits, full-target quads, cubemap filtering, pixel-space
// drawing) puts in their place. Every restore ends by bringing the device's built-in world-space
// clip planes up to date.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class GfxDevice;

// World, view and projection as they were at construction; put back at destruction.
class DeviceMatricesBackup
{
public:
    // The calling thread's device.
    DeviceMatricesBackup();
    explicit DeviceMatricesBackup(GfxDevice& device);
    ~DeviceMatricesBackup();
    DeviceMatricesBackup(const DeviceMatricesBackup&) = delete;
    DeviceMatricesBackup& operator=(const DeviceMatricesBackup&) = delete;

private:
    GfxDevice* m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// View and projection only, put back by Restore.
class DeviceViewProjectionBackup
{
public:
    explicit DeviceViewProjectionBackup(GfxDevice& device);
    void Restore();

private:
    GfxDevice* m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

#if defined(__i386__)
static_assert(sizeof(DeviceMatricesBackup) == 196, "the device pointer and three matrices");
static_assert(sizeof(DeviceViewProjectionBackup) == 132, "the device pointer and two matrices");
#endif

// The six planes of the device projection times the view, into the built-in parameters.
void UpdateDeviceFrustumPlanes(GfxDevice& device);
// After world, view or projection were set outside a camera's set-up (a projection alone leaves
// the view-projection product stale): the product and the clip planes again.
void RefreshBuiltinMatrices(GfxDevice& device);
// Projection = ortho(0, 1, 0, 1, near, far); view = identity.
void SetUnitOrthoProjection(float zNear, float zFar, GfxDevice& device);
// Projection = ortho over the rectangle, depth -1 to 100; the view becomes identity when asked.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView);
// The display's rectangle (only the main window, display 0, is known) rounded as the viewport,
// and the pixel projection over it on the current device.
void SetupScreenPixelMatrix(int display);
// (0, 0, screen width, screen height).
Rectf GetMainScreenRect();
// The rounded rectangle as the current device's viewport.
void SetViewportFromRect(const Rectf& rect);
// Inverse of Scale(1, 1, -1) × world-to-camera.
void CameraToWorldFromViewMatrix(const Matrix4x4f& worldToCamera, Matrix4x4f& out);
