// The GL class's native side: thin calls over the device's immediate mode, matrices and clears.
#include "Runtime/GfxDevice/ScriptGL.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/Shaders/ShaderPassContext.h"


namespace
{
// Depth range shared by the unit ortho projection and the pixel matrix with explicit edges. The
// negative near value keeps depth 0 inside the range.
constexpr float kPixelMatrixNear = -1.0f;
constexpr float kPixelMatrixFar = 100.0f;
}

// Mode 4 maps to 0, a valid primitive, so callers must test for a negative result and not for
// zero. Modes outside the five listed, such as 0, 3 or 6, give -1.
int32_t GLModeToPrimitive(int32_t mode)
{
    switch (mode)
    {
        case 1: return 3;
        case 2: return 4;
        case 4: return 0;
        case 5: return 1;
        case 7: return 2;
        default: return -1;
    }
}

// On false the device has not been touched and no immediate batch was begun.
bool GLBegin(GfxDevice& device, int32_t mode, int32_t channels)
{
    const int32_t primitive = GLModeToPrimitive(mode);
    if (primitive < 0)
        return false;
    device.ImmediateBegin(primitive, channels);
    return true;
}

void GLPushMatrix(GfxDevice& device)
{
    PushDeviceMatrices(device);
}

void GLPopMatrix(GfxDevice& device)
{
    PopDeviceMatrices(device);
}

// Replaces the view matrix only; the projection stays as it was.
void GLLoadIdentity(GfxDevice& device)
{
    device.SetViewMatrix(Matrix4x4f::identity);
}

void GLLoadOrtho(GfxDevice& device)
{
    SetUnitOrthoProjection(kPixelMatrixNear, kPixelMatrixFar, device);
}

// On false, out keeps its previous contents.
bool GetCurrentCameraPixelRect(Rectf& out)
{
    const Camera* camera = GetCameraRegistry().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    const RectInt pixels = camera->GetPixelRectInt(true);
    out = Rectf(float(pixels.x), float(pixels.y), float(pixels.width), float(pixels.height));
    return true;
}

// Without a current camera this does nothing, and the matrices already set stay in force.
void GLLoadPixelMatrix(GfxDevice& device)
{
    Rectf rect;
    if (GetCurrentCameraPixelRect(rect))
        LoadPixelMatrix(rect, device, true);
}

void GLLoadPixelMatrix(GfxDevice& device, float left, float right, float bottom, float top)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, kPixelMatrixNear, kPixelMatrixFar);
    device.SetProjectionMatrix(projection);
    // An identity view lets vertex positions reach the projection directly, in the units of the
    // given edges.
    device.SetViewMatrix(Matrix4x4f::identity);
}

void GLLoadProjectionMatrix(GfxDevice& device, const Matrix4x4f& projection)
{
    device.SetProjectionMatrix(projection);
    // Has to follow the new projection, since the combined matrix is derived from it.
    device.UpdateViewProjectionMatrix();
}

// The push and pop around the invalidation put the caller's matrices back afterwards.
void GLInvalidateState(GfxDevice& device)
{
    PushDeviceMatrices(device);
    device.InvalidateState();
    PopDeviceMatrices(device);
}

// Works on a copy, so the caller's matrix is unchanged. The backend device is preferred, then the
// current one; with neither, the projection comes back unadjusted.
Matrix4x4f GLGetGPUProjectionMatrix(const Matrix4x4f& projection, bool renderIntoTexture)
{
    Matrix4x4f adjusted = projection;
    GfxDevice* device = GetBackendGfxDevice();
    if (device == nullptr)
        device = GetGfxDevice();
    if (device == nullptr)
        return adjusted;
    const bool keepClipDepth = GetGraphicsCaps().usesMinusOneToOneClipDepth;
    // The render-into-texture request only counts where clip depth does not run from minus one to
    // one; elsewhere the last argument is always false.
    device->AdjustProjectionMatrixForDevice(adjusted, keepClipDepth, renderIntoTexture && !keepClipDepth);
    return adjusted;
}

void GLClear(bool clearDepth, bool clearColor, const float color[4], float depth)
{
    // Depth contributes two bits and colour one: both give 7, depth alone 6, and neither still
    // makes the call with 0.
    const uint32_t flags = (clearDepth ? 6u : 0u) | (clearColor ? 1u : 0u);
    GraphicsClear(flags, color, depth, 0, GetDefaultPassContext());
}

void GLViewport(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RectfToRectIntRounded(rect));
}
