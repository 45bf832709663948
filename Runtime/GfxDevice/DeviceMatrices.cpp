#include "Runtime/GfxDevice/DeviceMatrices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

DeviceMatricesBackup::DeviceMatricesBackup()
{
    GfxDevice& device = *GetGfxDevice();
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

DeviceMatricesBackup::~DeviceMatricesBackup()
{
    GfxDevice& device = *GetGfxDevice();
    // Setting the view resets the world matrix, so the view goes first.
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
    device.SetProjectionMatrix(m_Projection);
}

void SetUnitOrthoProjection(float zNear, float zFar, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}
