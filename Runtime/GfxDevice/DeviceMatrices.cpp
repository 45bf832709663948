// Device matrix backups, projection set-ups and the built-in clip planes.
#include "Runtime/GfxDevice/DeviceMatrices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Plane.h"

// Saves and restores the device's matrices and sets simple projections for drawing outside a
// camera. The backups copy the matrices when built; one puts them back in its destructor, the
// other when Restore is called, and both then recompute the clip planes. The projection helpers
// only set matrices, so after them the planes stay as they were until a restore or
// RefreshBuiltinMatrices.
DeviceMatricesBackup::DeviceMatricesBackup() : DeviceMatricesBackup(*GetGfxDevice()) {}

DeviceMatricesBackup::DeviceMatricesBackup(GfxDevice& device)
    : m_Device(&device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatricesBackup::~DeviceMatricesBackup()
{
    // Setting the view resets the world matrix, so the world goes last.
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    m_Device->SetWorldMatrix(m_World);
    UpdateDeviceFrustumPlanes(*m_Device);
}

DeviceViewProjectionBackup::DeviceViewProjectionBackup(GfxDevice& device)
    : m_Device(&device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is not saved, and setting the view resets it, so a caller that needs a world
// matrix sets it again afterwards.
void DeviceViewProjectionBackup::Restore()
{
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    UpdateDeviceFrustumPlanes(*m_Device);
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f worldToClip;
    // The product maps world space to clip space, so the planes extracted from it are in world
    // space.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), worldToClip);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(worldToClip, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The normal goes into xyz and the distance into w, six consecutive vectors from
    // kShaderVecCameraWorldClipPlanes0 on.
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        values.vectors[kShaderVecCameraWorldClipPlanes0 + i] = Vector4f(planes[i].m_Normal.x, planes[i].m_Normal.y, planes[i].m_Normal.z, planes[i].m_Distance);
    values.dirty = 1;
}

void RefreshBuiltinMatrices(GfxDevice& device)
{
    device.UpdateViewProjectionMatrix();
    UpdateDeviceFrustumPlanes(device);
}

// The view is set last and resets the world matrix, so a world matrix for the draw has to be set
// after this call.
void SetUnitOrthoProjection(float zNear, float zFar, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0, 1, 0, 1, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

// The rectangle's size is turned into far edges: (10, 20, 100, 50) spans x from 10 to 110 and y
// from 20 to 70.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

Rectf GetMainScreenRect()
{
    // The camera's screen query is the screen manager's answer, installed above.
    int32_t width = 0, height = 0;
    QueryCameraScreenSize(&width, &height);
    return Rectf(0, 0, static_cast<float>(width), static_cast<float>(height));
}

void SetupScreenPixelMatrix(int display)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Other displays are not known to the player: they answer as the main window.
    (void)display;
    const Rectf rect = GetMainScreenRect();
    device->SetViewport(RectfToRectIntRounded(rect));
    LoadPixelMatrix(rect, *device, true);
}

// Does nothing when there is no current device.
void SetViewportFromRect(const Rectf& rect)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewport(RectfToRectIntRounded(rect));
}

void CameraToWorldFromViewMatrix(const Matrix4x4f& worldToCamera, Matrix4x4f& out)
{
    Matrix4x4f flipped;
    const Matrix4x4f flipZ{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // Negates the z row first; the result is still affine, which InvertAffine needs. If the view
    // is flipZ * W, the two flips cancel and the inverse of W comes out.
    MultiplyMatrices4x4(flipZ, worldToCamera, flipped);
    Matrix4x4f::InvertAffine(flipped, out);
}
