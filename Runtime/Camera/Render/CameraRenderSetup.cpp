// A camera's render setup: the matrices handed to the device, the viewport, the built-in shader
// values every pass reads (camera position, projection, screen and depth-buffer parameters, camera
// matrices), the camera's clear, the skybox projection and GL.ClearWithSkybox.
#include "Runtime/Camera/Render/CameraRender.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <cmath>

namespace
{
    // 1 / value, with 1 for an exact zero so that no built-in value becomes infinite.
    float SafeInverse(float value) { return value == 0.0f ? 1.0f : 1.0f / value; }

    // Used with factors of 1 and -1 to mirror a single axis.
    Matrix4x4f ScaleMatrix(float x, float y, float z)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(x, y, z));
        return scale;
    }

    // The device's view-projection and the camera's clip planes in world space from the view and
    // projection just set.
    void UpdateDeviceFrustum(GfxDevice& device)
    {
        // Both matrices are read back from the device, so the caller has to set projection and
        // view first. Otherwise the planes would belong to the previous camera.
        device.UpdateViewProjectionMatrix();
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        Matrix4x4f worldToClip;
        // Projection times view takes a world position straight to clip space, which is why the
        // planes extracted from the product are in world space.
        MultiplyMatrices4x4(device.GetProjectionMatrix(), device.GetViewMatrix(), worldToClip);
        Plane planes[6];
        ExtractFrustumPlanes(worldToClip, planes);
        for (int i = 0; i < 6; ++i)
        {
            const Vector3f& n = planes[i].GetNormal();
            // The plane vectors are reached by adding the index to the first one, so the six
            // entries must stay consecutive in the enumeration. The normal goes to xyz and the
            // distance to w.
            values.vectors[kShaderVecCameraWorldClipPlanes0 + i] = Vector4f(n.x, n.y, n.z, planes[i].GetDistance());
        }
        values.dirty = 1;
    }

    // Billboards face the camera's position or its plane as the quality level says.
    void SetupBillboards(GfxDevice& device, ShaderPassContext& context, const CameraRenderMatrices& matrices)
    {
        // Without quality settings the billboards face the camera's plane.
        QualitySettings* quality = GetQualitySettingsIfPresent();
        const bool facePosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
        SetupBillboardCameraParams(context.keywords, device.GetBuiltinParamValues(), facePosition, matrices.worldToCamera, matrices.position);
    }

    // The camera's standard projection with its own near plane and the far clip.
    void BuildStandardProjection(Camera& camera, float zNear, Matrix4x4f& out)
    {
        const float zFar = camera.GetFarClipPlane();
        if (camera.GetOrthographic())
        {
            // The orthographic size is half the height of the view. A size of 5 on a 640 by 480
            // target spans -5 to 5 vertically and about -6.67 to 6.67 horizontally.
            const float halfHeight = camera.GetOrthographicSize();
            const float halfWidth = halfHeight * camera.GetAspect();
            out.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, zNear, zFar);
        }
        else
            out.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), zNear, zFar);
    }
}

// The position is the translation of the inverted view matrix, so it always agrees with the view
// that is being rendered with. The inverse used here holds for affine matrices only.
CameraRenderMatrices Camera::GetRenderMatrices()
{
    CameraRenderMatrices matrices;
    matrices.worldToCamera = GetWorldToCameraMatrix();
    matrices.projection = GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(matrices.worldToCamera, cameraToWorld);
    matrices.position = cameraToWorld.GetPosition();
    return matrices;
}

void Camera::SetupRender(ShaderPassContext& context, uint32_t flags)
{
    ApplyRenderSetup(context, GetRenderMatrices(), flags);
}

bool Camera::SetupRenderStereo(ShaderPassContext&, uint32_t)
{
    return false;
}

// The keyword, the HDR state and the viewport are dealt with before the device is checked, so they
// are updated even without one. After that the order is fixed: the matrices must be on the device
// before the shader values are set, because the clip planes are computed from what the device
// holds.
void Camera::ApplyRenderSetup(ShaderPassContext& context, const CameraRenderMatrices& matrices, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    // The temporary-texture pool takes no stereo mode yet: its stereo textures are not built.
    const bool hdrTarget = IsCurrentTargetHDR();
    m_HDRActive = hdrTarget;
    // The keyword is switched in both directions because the context outlives the camera. Without
    // the second branch, an HDR camera would leave it on for the next one.
    if (hdrTarget)
        context.keywords.Enable(kKeywordHDROn);
    else
        context.keywords.Disable(kKeywordHDROn);
    if ((flags & kRenderFlagApplyViewport) != 0)
        ApplyViewport();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(matrices.projection);
    device->SetViewMatrix(matrices.worldToCamera);
    SetCameraShaderProperties(context, matrices);
    SetupBillboards(*device, context, matrices);
}

void Camera::SetupCurrent(ShaderPassContext& context)
{
    // Unlike SetupRender, this also changes the registry's current camera, and it always applies
    // the viewport.
    GetCameraRegistry().SetCurrentCamera(this);
    ApplyRenderSetup(context, GetRenderMatrices(), kRenderFlagExplicit | kRenderFlagApplyViewport);
}

void Camera::SetCameraShaderProperties(ShaderPassContext& context, const CameraRenderMatrices& matrices)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    SetShaderTimeParams(-1.0f);
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    values.vectors[kShaderVecWorldSpaceCameraPos] = Vector4f(matrices.position.x, matrices.position.y, matrices.position.z, 0.0f);
    Matrix4x4f worldToCamera;
    // Multiplying from the left negates the z of the result, so shaders see the view with its z
    // axis mirrored. The matrix given to the device itself stays unmirrored.
    MultiplyMatrices4x4(ScaleMatrix(1, 1, -1), matrices.worldToCamera, worldToCamera);
    values.matrices[kShaderMatWorldToCamera] = worldToCamera;
    Matrix4x4f::InvertAffine(worldToCamera, values.matrices[kShaderMatCameraToWorld]);
    Matrix4x4f reflection;
    // Here the mirror stands on the right, so the world's y is negated before the view is applied.
    MultiplyMatrices4x4(worldToCamera, ScaleMatrix(1, -1, 1), reflection);
    static const FastPropertyName s_Reflection("_Reflection");
    context.properties.SetMatrix(s_Reflection.index, reflection.m_Data);
    values.dirty = 1;

    UpdateDeviceFrustum(*device);

    const float projectionNear = GetProjectionNear();
    const float projectionFar = GetProjectionFar();
    // The sign tells shaders whether the device flips the projection. With near 0.3, far 1000 and
    // no flip the vector is (1, 0.3, 1000, 0.001).
    const float flip = device->GetInvertProjectionMatrix() ? -1.0f : 1.0f;
    values.vectors[kShaderVecProjectionParams] = Vector4f(flip, projectionNear, projectionFar, SafeInverse(projectionFar));

    const Rectf rect = ComputePixelRect(true);
    // A rectangle of 640 by 480 gives (640, 480, 1 + 1/640, 1 + 1/480). An empty one gives 2 in
    // the last two places, not infinity.
    values.vectors[kShaderVecScreenParams] =
        Vector4f(rect.width, rect.height, 1.0f + SafeInverse(rect.width), 1.0f + SafeInverse(rect.height));

    // With n and f the projection's planes; the reversed form keeps the linear depth from 0 at the
    // near plane. A zero near plane gives no ratio: the terms fall back to 1 / 0 := 1 as above.
    const float ratio = projectionFar * SafeInverse(projectionNear);
    const float inverseFar = SafeInverse(projectionFar);
    // With near 0.5 and far 200 the ratio is 400. Reversed depth then gives (399, 1, 1.995,
    // 0.005), and the usual direction gives (-399, 400, -1.995, 2).
    if (GetGraphicsCaps().usesReversedZBuffer)
        values.vectors[kShaderVecZBufferParams] = Vector4f(ratio - 1.0f, 1.0f, (ratio - 1.0f) * inverseFar, inverseFar);
    else
        values.vectors[kShaderVecZBufferParams] = Vector4f(1.0f - ratio, ratio, (1.0f - ratio) * inverseFar, ratio * inverseFar);

    const Matrix4x4f& projection = matrices.projection;
    // A last row of 0, 0, 0, 1 leaves w at 1, so there is no perspective division. The matrix is
    // asked and not the camera's own flag, because a script may have set a projection of the other
    // kind.
    const bool orthographic = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f &&
        projection.Get(3, 3) == 1.0f;
    values.vectors[kShaderVecOrthoParams] =
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f);
    values.matrices[kShaderMatCameraProjection] = projection;
    Matrix4x4f::Invert(projection, values.matrices[kShaderMatCameraInvProjection]);
    values.dirty = 1;
}

namespace
{
    // The clear by the camera's clear flags over the given rectangle of the active target.
    void ClearCameraByFlags(Camera& camera, bool colourOnly, const Rectf& rect)
    {
        if (GetGfxDevice() == nullptr)
            return;
        const uint32_t cameraClearFlags = camera.GetClearFlags();
        const ColorRGBAf& background = camera.GetBackgroundColor();
        const bool skybox = camera.GetSkyboxMaterial() != nullptr;
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The colour stays transparent black only when a skybox will cover it. A skybox camera
        // without a material falls back to the background colour.
        if (!(skybox && cameraClearFlags == 1))
        {
            color[0] = background.r;
            color[1] = background.g;
            color[2] = background.b;
            color[3] = background.a;
            if (GetActiveColorSpace() == 1)
                for (int i = 0; i < 3; ++i)
                    color[i] = GammaToLinearSpace(color[i]);
        }
        // Starts from clearing everything and takes parts away. Flags 3 keep the colour, flags 4
        // clear nothing, and flags 1 with a material keep the colour unless the GPU is tile-based.
        uint32_t clearFlags = kGfxClearAll;
        if (cameraClearFlags == 3)
            clearFlags = (kGfxClearDepth | kGfxClearStencil);
        else if (cameraClearFlags == 4)
            return;
        // Only the Vulkan device tells tile-based GPUs apart; there a skybox camera clears its colour
        // too, which is cheaper than loading it.
        else if (cameraClearFlags == 1 && skybox && !GetGraphicsCaps().vulkanCaps.hasTiledGPU)
            clearFlags = (kGfxClearDepth | kGfxClearStencil);
        // A camera that would clear only depth and stencil has nothing left after this, and the
        // check below then skips the device call.
        if (colourOnly)
            clearFlags &= ~uint32_t(kGfxClearDepth | kGfxClearStencil);
        if (clearFlags == 0)
            return;
        ClearCameraRect(clearFlags, rect, color);
    }
}

void Camera::Clear(bool colourOnly)
{
    ClearCameraByFlags(*this, colourOnly, GetRenderTargetRect());
}

// The scissor confines the clear to the rectangle. It is switched off afterwards, so a scissor
// that was set before the call is not restored.
void ClearCameraRect(uint32_t clearFlags, const Rectf& rect, const float color[4])
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetScissorRect(RectfToRectIntRounded(rect));
    GfxDeviceStats& stats = device->GetFrameStats();
    // Read once, so the start and the end of the measurement follow the same decision and the
    // clock is not touched when nobody is counting.
    const bool timed = stats.capturing != 0;
    const double start = timed ? GetElapsedRealtime() : 0.0;
    GraphicsClear(clearFlags, color, 1.0f, 0, GetDefaultPassContext());
    // Seconds become whole microseconds, rounded per clear: 0.00025 s adds 250.
    if (timed)
        stats.clearMicroseconds += std::llround((GetElapsedRealtime() - start) * 1e6);
    device->DisableScissor();
}

void Camera::ClearAndDrawSkybox()
{
    // Clears over the camera's pixel rectangle, where Clear uses the render target rectangle. The
    // sky comes second, as the clear would otherwise wipe it.
    ClearCameraByFlags(*this, false, ComputePixelRect(true));
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    Material* skybox = GetSkyboxMaterial();
    if (provider.drawSkybox != nullptr && skybox != nullptr)
        provider.drawSkybox(*this, skybox);
}

void Camera::GetProjectionMatrixWithNear(float zNear, Matrix4x4f& out)
{
    BuildStandardProjection(*this, zNear, out);
}

void Camera::GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out)
{
    // Only the two terms of the depth row depend on the near plane, so the rest of the standard
    // projection can be kept. The near plane passed in must differ from the far clip, since both
    // terms divide by their distance.
    out = GetStandardProjectionMatrix();
    const float zFar = m_FarClip;
    const float depth = zFar - zNear;
    if (m_Orthographic)
    {
        out.Get(2, 2) = -2.0f / depth;
        out.Get(2, 3) = -(zFar + zNear) / depth;
    }
    else
    {
        // With near 2 and far 100 the terms are -102/98 and -400/98.
        out.Get(2, 2) = -(zFar + zNear) / depth;
        out.Get(2, 3) = -2.0f * zFar * zNear / depth;
    }
}

void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    GfxDevice* device = GetGfxDevice();
    const CameraRenderProvider& provider = GetCameraRenderProvider();
    Material* skybox = camera != nullptr ? camera->GetSkyboxMaterial() : nullptr;
    // Without a skybox the whole call does nothing, so even a requested depth clear is left out.
    if (device == nullptr || skybox == nullptr)
        return;
    // The device keeps this projection and view after the call, so whoever renders next has to set
    // its own.
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(camera->GetNearClipPlane(), projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    UpdateDeviceFrustum(*device);
    if (clearDepth)
    {
        // The colour is only there to fill the parameter, as the flags name depth and stencil
        // alone.
        const float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GraphicsClear((kGfxClearDepth | kGfxClearStencil), color, 1.0f, 0, GetDefaultPassContext());
    }
    if (provider.drawSkybox != nullptr)
        provider.drawSkybox(*camera, skybox);
}
