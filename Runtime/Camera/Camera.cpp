// The camera's state, its derived matrices with their implicit and dirty flags, culling planes,
// point projection and the validity and rendering-path rules.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Nothing reads this constant; it exists so that its initialiser runs at program start and
    // ties the camera's type record to its producer, size and class initialiser. Removing it as
    // unused would drop that registration.
    const bool s_CameraFunctions = SetEngineClassFunctions(kTypeRecordCamera, ProduceEngineObject<Camera>, sizeof(Camera),
        Camera::InitializeClass, nullptr, nullptr);

    // The fallback queries answer forward and support no other path, so until real ones are
    // installed a deferred setting ends up as forward in CalculateRenderingPath.
    int32_t DefaultTierRenderingPath() { return kRenderingPathForward; }
    bool DefaultSupportsRenderingPath(int32_t) { return false; }
    const CameraGraphicsQueries kDefaultGraphicsQueries = {DefaultTierRenderingPath, DefaultSupportsRenderingPath};
    // Never null: it starts at the defaults and the setter maps null back to them, which is why
    // callers use it without a check.
    const CameraGraphicsQueries* s_GraphicsQueries = &kDefaultGraphicsQueries;
    CameraScreenSizeQuery s_ScreenSizeQuery = nullptr;
    CameraInverseFrameTimeQuery s_InverseFrameTimeQuery = nullptr;

    // A transform looks along its +z while view space looks along -z. Negating z after the
    // world-to-local step turns a point 5 units ahead from z = 5 into z = -5.
    const Matrix4x4f kFlipZ{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

    // Multiplies a point with an implied w of 1. Elements are stored column by column, so row r of
    // column c is m[c * 4 + r] and the translation sits in 12 to 14. The result is not divided by
    // w; callers test w first.
    Vector4f MultiplyPoint4(const Matrix4x4f& m, const Vector3f& p)
    {
        return Vector4f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
    }
}

void SetCameraGraphicsQueries(const CameraGraphicsQueries* queries)
{
    // The pointer is kept, not the contents, so the caller's table must outlive its use here. Null
    // restores the defaults.
    s_GraphicsQueries = queries != nullptr ? queries : &kDefaultGraphicsQueries;
}

void SetCameraScreenSizeQuery(CameraScreenSizeQuery query) { s_ScreenSizeQuery = query; }

void SetCameraInverseFrameTimeQuery(CameraInverseFrameTimeQuery query) { s_InverseFrameTimeQuery = query; }
// Without a query the answer is 0, which makes a velocity computed from it zero instead of
// undefined.
float GetCameraInverseFrameTime() { return s_InverseFrameTimeQuery != nullptr ? s_InverseFrameTimeQuery() : 0.0f; }

void QueryCameraScreenSize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    // Both outputs were zeroed above, so without a query the caller sees a 0 by 0 screen and not
    // uninitialised values.
    if (s_ScreenSizeQuery != nullptr)
        s_ScreenSizeQuery(width, height);
}

const TypeRecord* Camera::GetTypeRecord() { return &kTypeRecordCamera; }

void Camera::InitializeClass() { RegisterFieldRename("Camera", "is ortho graphic", "orthographic"); }

Camera::Camera(MemLabel label)
    : Behaviour(label)
    , m_FieldOfView(60.0f)
    , m_SavedFieldOfView(0.0f)
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_ReplacementShader(0)
    , m_ReplacementTag(label)
    , m_ClearFlags(1)
    , m_BackGroundColor(0, 0, 0, 0)
    , m_NormalizedViewPortRect(0, 0, 1, 1)
    , m_CullingMask(0xFFFFFFFFu)
    , m_EventMask(0xFFFFFFFFu)
    , m_Depth(0.0f)
    , m_OrthographicSize(5.0f)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_RenderingPath(kRenderingPathUseGraphicsSettings)
    , m_Aspect(1.0f)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0, 0, 1)
    , m_ImplicitTransparencySort(true)
    , m_ProjectionDirty(true)
    , m_DerivedDirty(true)
    , m_ImplicitWorldToCamera(true)
    , m_ImplicitProjection(true)
    , m_ImplicitStandardProjection(true)
    , m_ImplicitCullingMatrix(true)
    , m_ImplicitAspect(true)
    , m_Orthographic(false)
    , m_OcclusionCulling(true)
    , m_HDR(true)
    , m_AllowMSAA(true)
    , m_AllowDynamicResolution(false)
    , m_ForceIntoRT(false)
    , m_IsRendering(false)
    , m_InStereoRender(false)
    , m_NonJitteredProjectionSet(false)
    , m_StereoSeparation(0.022f)
    , m_StereoConvergence(10.0f)
    , m_CameraType(kCameraTypeGame)
    , m_Scene(0)
    , m_StereoNonJitteredSet{false, false}
    , m_StereoViewMode(0)
    , m_ImplicitStereoProjection(true)
    , m_TargetTextureID(0)
    , m_CurrentTargetID(0)
    , m_LayerCullSpherical(false)
    , m_Velocity(0, 0, 0)
    , m_LastPosition(0, 0, 0)
    , m_RenderCallbacks(label)
    , m_TargetColorSurfaces{}
    , m_TargetColorOwners{}
    , m_TargetColorCount(1)
    , m_TargetDepthSurface(nullptr)
    , m_ExplicitBuffers(false)
    , m_PendingFieldOfView(0.0f)
{
    // The matrices are given defined values here because some getters return the stored matrix
    // without computing it, for example a stereo matrix when stereo is off.
    m_WorldToCamera.SetIdentity();
    m_Projection.SetIdentity();
    m_StandardProjection.SetIdentity();
    m_CullingMatrix.SetIdentity();
    m_WorldToClip.SetIdentity();
    m_PreviousViewProjection.SetIdentity();
    m_CurrentViewProjection.SetIdentity();
    m_NonJitteredProjection.SetIdentity();
    for (int eye = 0; eye < 2; ++eye)
    {
        m_PreviousStereoViewProjection[eye].SetIdentity();
        m_CurrentStereoViewProjection[eye].SetIdentity();
        m_StereoViewMatrices[eye].SetIdentity();
        m_StereoProjectionMatrices[eye].SetIdentity();
        m_StereoViewProjection[eye].SetIdentity();
        m_StereoNonJitteredProjection[eye].SetIdentity();
    }
    // Zero means no distance of its own for a layer: GetLayerCullDistances then substitutes the
    // far clip plane.
    std::fill(m_LayerCullDistances, m_LayerCullDistances + kCameraLayerCount, 0.0f);
    CreateRenderResources();
    // Registration comes last, so code walking the camera list does not meet this camera with its
    // matrices still unset.
    AddToAllCameras(this);
}

void Camera::Reset()
{
    Behaviour::Reset();
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_Depth = 0.0f;
    m_Aspect = 1.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = kRenderingPathUseGraphicsSettings;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    const GraphicsSettings* graphics = GetGraphicsSettingsIfPresent();
    // These copies are a fallback. While the sort is implicit the getters read the graphics
    // settings directly and use the copies when there are none.
    m_TransparencySortMode = graphics != nullptr ? graphics->m_TransparencySortMode : 0;
    m_TransparencySortAxis = graphics != nullptr ? graphics->m_TransparencySortAxis : Vector3f(0, 0, 1);
    m_ImplicitTransparencySort = true;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_SavedFieldOfView = 0.0f;
    m_ClearFlags = 1;
    SetDirty();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_Scene = 0;
}

// Brings stored values back into range. A path above the last known one becomes deferred shading,
// and a negative one becomes the graphics settings' choice. The setters do not apply these limits,
// so IsValidToRender still checks the clip planes.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_RenderingPath > kRenderingPathDeferredShading)
        m_RenderingPath = kRenderingPathDeferredShading;
    else if (m_RenderingPath < 0)
        m_RenderingPath = kRenderingPathUseGraphicsSettings;
    // Perspective needs a near plane in front of the eye, while an orthographic camera may have it
    // at or behind zero.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Must follow the near clamp, because it builds on its result: near 0.001 and far 0.005 in
    // perspective become 0.01 and 0.02.
    m_FarClip = std::max(m_FarClip, m_NearClip + 0.01f);
}

Transform* Camera::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

int32_t Camera::GetTransparencySortMode() const
{
    // Asking for the settings only when the sort is implicit lets one null test cover both an
    // explicit mode and absent settings; either way the camera's own value is returned.
    const GraphicsSettings* graphics = m_ImplicitTransparencySort ? GetGraphicsSettingsIfPresent() : nullptr;
    return graphics != nullptr ? graphics->m_TransparencySortMode : m_TransparencySortMode;
}

Vector3f Camera::GetTransparencySortAxis() const
{
    const GraphicsSettings* graphics = m_ImplicitTransparencySort ? GetGraphicsSettingsIfPresent() : nullptr;
    return graphics != nullptr ? graphics->m_TransparencySortAxis : m_TransparencySortAxis;
}

// Velocity is the movement since the previous call times the inverse frame time: 0.5 units at 60
// frames per second gives 30 units per second. It has to run once per frame, since a second call
// in the same frame finds no movement and sets the velocity to zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const float inverseFrameTime = s_InverseFrameTimeQuery != nullptr ? s_InverseFrameTimeQuery() : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseFrameTime;
    m_LastPosition = position;
}

float Camera::GetShadowDistance() const
{
    // Without quality settings nothing limits shadows short of the far plane.
    QualitySettings* quality = GetQualitySettingsIfPresent();
    return quality != nullptr ? std::min(quality->GetCurrent().shadowDistance, m_FarClip) : m_FarClip;
}

// The device decides the field of view when it claims to override it, stereo is on for this
// camera, and the camera is a game or VR one. Other camera types keep their own angle.
bool Camera::IsDrivenByVR() const
{
    const VRDeviceInterface* vr = GetVRDevice();
    return vr != nullptr && vr->OverridesFieldOfView() && GetStereoEnabled()
        && (m_CameraType == kCameraTypeGame || m_CameraType == kCameraTypeVR);
}

// Not a plain getter: while a VR device drives the camera, this writes the device's angle into
// m_FieldOfView.
float Camera::GetFieldOfView()
{
    if (IsDrivenByVR())
    {
        const float deviceFieldOfView = GetVRDevice()->GetFieldOfView();
        // The comparison protects the saved angle. With 60 set and a device at 95, the first call
        // saves 60 and stores 95; the second finds them equal and does not overwrite the saved 60
        // with 95.
        if (deviceFieldOfView != m_FieldOfView)
        {
            m_SavedFieldOfView = m_FieldOfView;
            m_FieldOfView = deviceFieldOfView;
        }
    }
    return m_FieldOfView;
}

void Camera::SetFieldOfView(float degrees)
{
    if (IsDrivenByVR())
        ReportLogEntry("Cannot set field of view on this camera while VR is enabled.", 0, __FILE__, __LINE__, kLogModeWarning,
            GetInstanceID());
    // The value is stored even after the warning. While the device still drives the camera, the
    // next GetFieldOfView puts the device's angle back and keeps this one in m_SavedFieldOfView.
    m_FieldOfView = degrees;
    SetDirty();
}

void Camera::SetNearClipPlane(float value)
{
    m_NearClip = value;
    SetDirty();
}

void Camera::SetFarClipPlane(float value)
{
    m_FarClip = value;
    SetDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    SetDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    SetDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    SetDirty();
    // From here on the aspect counts as set by hand. GetProjectionParameters carries this flag
    // along with the value, so a restore brings back both.
    m_ImplicitAspect = false;
}

// An implicit matrix is rebuilt on every call, without a dirty flag, so it follows the transform's
// current state. The reference is to the member, so a later call can change what the caller sees
// through it.
const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCamera)
    {
        Transform* transform = GetTransformPtr();
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        MultiplyMatrices4x4(kFlipZ, worldToLocal, m_WorldToCamera);
    }
    return m_WorldToCamera;
}

// Remembers one input and its inverse, so repeated queries with an unchanged matrix skip the
// inversion. A different input replaces the pair, and with it the contents behind a reference
// returned earlier; the callers here copy the result at once.
const Matrix4x4f& Camera::InverseMatrixMemo::InverseOf(const Matrix4x4f& matrix)
{
    // Compared bit for bit: a NaN or a signed zero is the same input only with the same bits.
    if (!valid || std::memcmp(&source, &matrix, sizeof(Matrix4x4f)) != 0)
    {
        source = matrix;
        Matrix4x4f::Invert(source, inverse);
        valid = true;
    }
    return inverse;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    return m_CameraToWorldMemo.InverseOf(GetWorldToCameraMatrix());
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
}

void Camera::BuildProjection(Matrix4x4f& out)
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, m_NearClip, m_FarClip);
    else
        out.SetPerspective(GetFieldOfView(), m_Aspect, m_NearClip, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    // Both conditions matter: the dirty flag avoids needless rebuilding, and the implicit flag
    // keeps a matrix set by hand from being overwritten when another camera value changes.
    if (m_ProjectionDirty && m_ImplicitProjection)
    {
        BuildProjection(m_Projection);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetStandardProjectionMatrix()
{
    // This matrix has its own dirty flag because either projection may be asked for first. With a
    // shared flag, building one would leave the other stale.
    if (m_DerivedDirty && m_ImplicitStandardProjection)
    {
        BuildProjection(m_StandardProjection);
        m_DerivedDirty = false;
    }
    return m_StandardProjection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    // Without skew of x and y by depth the matrix is still a standard one (an off-centre one too).
    if (matrix[2] == 0.0f && matrix[6] == 0.0f)
    {
        // Elements 2 and 6 are the weights of x and y in clip z, which an oblique near plane makes
        // non-zero. A matrix with such weights skips this block and leaves the standard projection
        // as it was.
        m_StandardProjection = matrix;
        m_ImplicitStandardProjection = false;
    }
}

// Both implicit flags are raised, because SetProjectionMatrix may have cleared both.
void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitStandardProjection = true;
    SetDirty();
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    // Until a separate matrix is set, the ordinary projection stands in for the one without
    // jitter.
    return m_NonJitteredProjectionSet ? m_NonJitteredProjection : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjection = matrix;
    m_NonJitteredProjectionSet = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    // The product is formed anew on every call because either factor may have changed. The view
    // matrix is on the right, so it is applied to a point first.
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClip);
    return m_WorldToClip;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out) { out = m_ClipToWorldMemo.InverseOf(GetWorldToClipMatrix()); }

const Matrix4x4f& Camera::GetCullingMatrix()
{
    // Culling follows the rendering matrix until SetCullingMatrix takes it over; after that,
    // moving the camera no longer changes what is culled.
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::StorePreviousViewProjection()
{
    // Called at the end of the frame, after the eyes have rendered: a stereo camera is no longer
    // inside its stereo render then.
    if (m_InStereoRender || GetStereoEnabled())
    {
        m_PreviousStereoViewProjection[0] = m_CurrentStereoViewProjection[0];
        m_PreviousStereoViewProjection[1] = m_CurrentStereoViewProjection[1];
    }
    else
        m_PreviousViewProjection = m_CurrentViewProjection;
}

void Camera::SetReplacementShader(int32_t shaderInstanceID, const char* tag)
{
    m_ReplacementShader = shaderInstanceID;
    // A null tag is stored as an empty string, the same state ResetReplacementShader leaves.
    m_ReplacementTag = tag != nullptr ? tag : "";
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag.clear();
}

CameraProjectionParameters Camera::GetProjectionParameters() const
{
    // Reads m_FieldOfView directly and not through GetFieldOfView, so taking a snapshot does not
    // pull in a VR device's angle or alter the camera.
    return CameraProjectionParameters{m_RenderingPath, m_FieldOfView, m_Aspect, m_ImplicitAspect};
}

void Camera::SetProjectionParameters(const CameraProjectionParameters& parameters)
{
    m_RenderingPath = parameters.renderingPath;
    m_FieldOfView = parameters.fieldOfView;
    m_Aspect = parameters.aspect;
    m_ImplicitAspect = parameters.implicitAspect;
    SetDirty();
}

CameraMatrixState Camera::GetMatrixState() const
{
    // The matrices are copied as stored, without being brought up to date. The implicit flags
    // travel with them, so after a restore the getters still know which ones they may recompute.
    return CameraMatrixState{m_WorldToCamera, m_Projection, m_StandardProjection, m_ImplicitWorldToCamera, m_ImplicitProjection,
        m_ImplicitStandardProjection};
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_StandardProjection = state.standardProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitStandardProjection = state.implicitStandardProjection;
    SetDirty();
}

void Camera::SetLayerCullDistances(const float distances[kCameraLayerCount])
{
    std::copy(distances, distances + kCameraLayerCount, m_LayerCullDistances);
}

void Camera::GetLayerCullDistances(float out[kCameraLayerCount], float offset) const
{
    // A zero distance stands for the far clip plane, and the offset is added in both cases. With
    // far 1000 and offset 10, a layer at 0 gives 1010 and a layer at 50 gives 60.
    for (int i = 0; i < kCameraLayerCount; ++i)
        out[i] = (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip) + offset;
}

// Builds a projection for other clip planes without touching the cached ones. An orthographic
// camera ignores the given field of view and aspect and uses its own size and m_Aspect.
void Camera::CalculateCullingProjection(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    else
        out.SetPerspective(fieldOfView, aspect, zNear, zFar);
}

// Resolves the graphics settings' choice first, so the deferred checks apply to it as well. Paths
// other than the two deferred ones are returned without asking whether they are supported.
int32_t Camera::CalculateRenderingPath()
{
    const int32_t path = m_RenderingPath == kRenderingPathUseGraphicsSettings ? s_GraphicsQueries->getTierRenderingPath() : m_RenderingPath;
    if (path != kRenderingPathDeferredLighting && path != kRenderingPathDeferredShading)
        return path;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // The two elements mix x and y into clip z. A deferred path is kept for a perspective camera
    // without that mix and with support for the path; otherwise forward is used.
    const bool plainProjection = projection[2] == 0.0f && projection[6] == 0.0f;
    if (s_GraphicsQueries->supportsRenderingPath(path) && !m_Orthographic && plainProjection)
        return path;
    return kRenderingPathForward;
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    // Rejects a viewport wholly outside the target, while a partly visible one passes. With x =
    // -0.5, a width of 0.5 ends exactly at the edge and fails; a width of 0.6 still shows a strip.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    // Orthographic cameras return here, before the near plane test, because zero or negative near
    // values are valid for them. The absolute value lets a negative size through and stops one so
    // small that the projection would divide by nearly zero.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    if (m_NearClip <= 0.0f)
        return false;
    return std::fabs(m_FieldOfView) >= 1e-6f;
}

// Takes the six planes from the matrix, then replaces near and far with planes built from the
// camera's position and direction, so that farDistance can differ from the far plane in the
// matrix. baseDistance receives the camera's position measured along its view direction.
void Camera::CalculateCullingPlanes(Plane outPlanes[6], const Matrix4x4f& worldToClip, float farDistance, float* baseDistance, bool force)
{
    ExtractFrustumPlanes(worldToClip, outPlanes);
    // With a view matrix set by hand the transform may not match it, so the extracted planes stay
    // unless the caller forces the rebuild. The far plane's distance is the camera's position
    // along the view plus the far distance, hence the subtraction.
    if (!m_ImplicitWorldToCamera && !force)
    {
        *baseDistance = outPlanes[kFrustumPlaneFar].m_Distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f forward = -cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    // A degenerate axis gives a zero direction here, where dividing by its length would spread NaN
    // into the planes.
    forward = length > 0.00001f ? forward / length : Vector3f(0, 0, 0);
    const Vector3f position = GetPosition();
    const float along = Dot(forward, position);
    // Both normals point into the frustum. For a camera at z = 10 looking along +z, with near 0.3
    // and farDistance 100, along is 10, the near plane lies at z = 10.3 and the far plane at z =
    // 110.
    outPlanes[kFrustumPlaneNear] = Plane(forward, -along - m_NearClip);
    outPlanes[kFrustumPlaneFar] = Plane(-forward, along + farDistance);
    *baseDistance = along;
}

Vector3f Camera::ViewportToCameraPoint(float x, float y, float z)
{
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert(GetProjectionMatrix(), inverseProjection);
    const Vector3f ndc(2.0f * x - 1.0f, 2.0f * y - 1.0f, 2.0f * (z - m_NearClip) / m_FarClip - 1.0f);
    const Vector4f p = MultiplyPoint4(inverseProjection, ndc);
    Vector3f result(0, 0, 0);
    // When w is almost zero the division is skipped and x and y stay 0; z is the caller's value in
    // either case.
    if (std::fabs(p.w) > 1e-7f)
        result = Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    result.z = z;
    return result;
}

// Maps a world point to pixels in the rectangle, with its depth along the view in out->z. A point
// behind the camera still returns true with a negative depth, so callers who care must test the
// sign.
bool ProjectPoint(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& rect, Vector3f* out)
{
    const Vector4f clip = MultiplyPoint4(worldToClip, world);
    // Here w is zero for a point in the plane through a perspective camera, which has no place on
    // the screen.
    if (std::fabs(clip.w) <= 1e-7f)
    {
        *out = Vector3f(0, 0, 0);
        return false;
    }
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    // Normalised coordinates run from -1 to 1, so adding 1 and halving gives the fraction of the
    // rectangle: 0 in a rectangle 800 wide starting at 100 lands on 500.
    out->x = rect.x + (clip.x / clip.w + 1.0f) * rect.width * 0.5f;
    out->y = rect.y + (clip.y / clip.w + 1.0f) * rect.height * 0.5f;
    out->z = -Dot(world - cameraPosition, cameraToWorld.GetAxisZ());
    return true;
}

// The reverse of ProjectPoint: screen.z is the wanted distance along the view. The output is
// zeroed first, so each failing return leaves a defined value.
bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& rect, Vector3f* out)
{
    *out = Vector3f(0, 0, 0);
    if (rect.width == 0 || rect.height == 0)
        return false;
    // The depth 0.95 is merely a sample inside the clip range that fixes a second point on the
    // pixel's ray; the real depth is applied below.
    const Vector3f ndc((screen.x - rect.x) * 2.0f / rect.width - 1.0f, (screen.y - rect.y) * 2.0f / rect.height - 1.0f, 0.95f);
    const Vector4f h = MultiplyPoint4(clipToWorld, ndc);
    if (std::fabs(h.w) <= 1e-7f)
        return false;
    const Vector3f q(h.x / h.w, h.y / h.w, h.z / h.w);
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    // The sample's depth along the view. It is a divisor in the perspective case, so a value near
    // zero is refused.
    const float d = Dot(q - cameraPosition, forward);
    if (std::fabs(d) < 1e-6f)
        return false;
    // Orthographic rays are parallel, so the sample slides along the view direction. Perspective
    // rays meet at the camera, so the offset from it is scaled: a sample at depth 20 and a wanted
    // depth of 5 give a quarter of the offset.
    if (clipToWorld.IsOrthographic())
        *out = q + forward * (screen.z - d) / SqrMagnitude(forward);
    else
        *out = cameraPosition + (q - cameraPosition) * (screen.z / d);
    return true;
}

// ---- Stereo ----

namespace
{
CameraStereoscopicScreenQuery g_StereoscopicScreenQuery = nullptr;

const VRDeviceInterface* ActiveVRDevice()
{
    const VRDeviceInterface* vr = GetVRDevice();
    return vr != nullptr && vr->IsActive() ? vr : nullptr;
}
}

void SetCameraStereoscopicScreenQuery(CameraStereoscopicScreenQuery query)
{
    g_StereoscopicScreenQuery = query;
}

// Stereo needs a stereoscopic screen, or an active VR device together with a target eye other than
// 0. Even then a camera drawing into a target texture counts as mono, except during its own stereo
// render.
bool Camera::GetStereoEnabled() const
{
    const bool stereoScreen = g_StereoscopicScreenQuery != nullptr && g_StereoscopicScreenQuery();
    if (!stereoScreen && !(ActiveVRDevice() != nullptr && m_TargetEye != 0))
        return false;
    // The player always plays, so a VR camera outside play mode never occurs here.
    return m_TargetTextureID == 0 || m_InStereoRender;
}

void Camera::SetStereoTargetEye(int32_t eyes)
{
    if (eyes == m_TargetEye)
        return;
    // Stored before the device is told, so a device that looks at the camera while attaching sees
    // the new value. The early return above keeps an unchanged value from attaching the camera
    // again.
    m_TargetEye = eyes;
    if (VRDeviceInterface* vr = GetVRDevice())
    {
        if (eyes != 0)
            vr->AttachCamera(*this);
        else
            vr->DetachCamera(*this);
    }
}

float Camera::GetDeviceStereoSeparation() const
{
    const VRDeviceInterface* vr = GetVRDevice();
    return vr != nullptr && vr->HasStereoSeparation() ? vr->GetStereoSeparation() : m_StereoSeparation;
}

float Camera::GetStereoSeparation() const
{
    // Once the view matrices are set by hand through SetStereoViewMatrix, the camera's own
    // separation applies and the device's is ignored.
    return m_StereoViewMode == 1 ? m_StereoSeparation : GetDeviceStereoSeparation();
}

const Matrix4x4f& Camera::GetStereoViewMatrix(int32_t eye)
{
    // Masking with 1 keeps the index within the two entries. The device's matrix is written into
    // the same slot, so when stereo ends the last one fetched remains.
    Matrix4x4f& stored = m_StereoViewMatrices[eye & 1];
    if (m_StereoViewMode == 0 && GetStereoEnabled())
        if (VRDeviceInterface* vr = GetVRDevice())
            stored = vr->GetStereoViewMatrix(*this, eye & 1);
    return stored;
}

void Camera::SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye & 1] = matrix;
    // The mode is shared by both eyes: setting one eye also stops the other from following the
    // device, and it keeps its last stored matrix until it is set too.
    m_StereoViewMode = 1;
}

void Camera::SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right, int32_t mode)
{
    m_StereoViewMatrices[0] = left;
    m_StereoViewMatrices[1] = right;
    // The mode is the caller's. A value other than 0 and 1 holds these matrices while the
    // separation still comes from the device and single culling stays possible.
    m_StereoViewMode = mode;
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int32_t eye)
{
    Matrix4x4f& stored = m_StereoProjectionMatrices[eye & 1];
    if (m_ImplicitStereoProjection && GetStereoEnabled())
        if (VRDeviceInterface* vr = GetVRDevice())
            stored = vr->GetStereoProjectionMatrix(*this, eye & 1);
    return stored;
}

void Camera::SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[eye & 1] = matrix;
    // One flag serves both eyes, so the other eye is frozen at its stored projection as well.
    m_ImplicitStereoProjection = false;
}

void Camera::GetStereoProjectionMatrixNearFar(int32_t eye, float zNear, Matrix4x4f& out)
{
    out = GetStereoProjectionMatrix(eye);
    // Works on the caller's copy, so the stored projection keeps its own near and far planes.
    SetProjectionNearFar(out, zNear, m_FarClip);
}

const Matrix4x4f& Camera::UpdateStereoViewProjection(int32_t eye)
{
    const Matrix4x4f projection = GetStereoProjectionMatrix(eye);
    MultiplyMatrices4x4(projection, GetStereoViewMatrix(eye), m_StereoViewProjection[eye & 1]);
    return m_StereoViewProjection[eye & 1];
}

const Matrix4x4f& Camera::GetStereoNonJitteredProjectionMatrix(int32_t eye)
{
    return m_StereoNonJitteredSet[eye & 1] ? m_StereoNonJitteredProjection[eye & 1] : GetStereoProjectionMatrix(eye);
}

void Camera::CopyStereoDeviceProjectionMatrixToNonJittered(int32_t eye)
{
    if (!GetStereoEnabled())
        return;
    m_StereoNonJitteredSet[eye & 1] = true;
    if (VRDeviceInterface* vr = GetVRDevice())
        m_StereoNonJitteredProjection[eye & 1] = vr->GetStereoProjectionMatrix(*this, eye & 1);
}

// Tells whether one culling pass can serve both eyes. Both must be drawn, the views must not have
// been set one by one, and the projections must come from the device or have a non-jittered
// version for each eye.
bool Camera::GetStereoSingleCull()
{
    if (!GetStereoEnabled())
        return false;
    const VRDeviceInterface* vr = GetVRDevice();
    const bool bothEyes = m_TargetEye == 3 || (vr != nullptr && vr->IsSinglePass());
    const bool deviceProjections = m_ImplicitStereoProjection || (m_StereoNonJitteredSet[0] && m_StereoNonJitteredSet[1]);
    return bothEyes && m_StereoViewMode != 1 && deviceProjections;
}

// Checks the stored eye matrices against the device's centre view, which is requested as eye 2. It
// does not refresh them, so they must already hold the views to be tested.
bool Camera::AreStereoViewMatricesWithinSingleCullTolerance()
{
    VRDeviceInterface* vr = GetVRDevice();
    if (vr == nullptr)
        return false;
    const float separation = GetDeviceStereoSeparation();
    const Matrix4x4f centre = vr->GetStereoViewMatrix(*this, 2);
    const Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    // An eye should sit half the separation from the centre, with 0.001 of slack: a separation of
    // 0.022 gives a limit of 0.012.
    const float limit = separation * 0.5f + 0.001f;
    for (int eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f& view = m_StereoViewMatrices[eye];
        // Compares the rotation part, the upper three by three elements. A turned eye sees in
        // another direction, which a tolerance on position would not catch.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                if (std::fabs(view.m_Data[column * 4 + row] - centre.m_Data[column * 4 + row]) >= 0.001f)
                    return false;
        Vector3f offset(view.m_Data[12] - centre.m_Data[12], view.m_Data[13] - centre.m_Data[13], view.m_Data[14] - centre.m_Data[14]);
        offset = Vector3f(offset.x / scale.x, offset.y / scale.y, offset.z / scale.z);
        // Squared lengths are compared, which saves a square root.
        if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > limit * limit)
            return false;
    }
    return true;
}

bool Camera::UsesSinglePassStereo() const
{
    const VRDeviceInterface* vr = GetVRDevice();
    return GetStereoEnabled() && vr != nullptr && vr->IsSinglePass();
}

Rectf Camera::GetNormalizedViewportRect(const uint32_t* targetTextureFlags, bool useVR) const
{
    const VRDeviceInterface* vr = GetVRDevice();
    // The device's rectangle is used when flags are given, VR is wanted, bit 0x8 is clear and a
    // device exists; otherwise the camera's own rectangle is returned.
    if (targetTextureFlags != nullptr && useVR && (*targetTextureFlags & 0x8u) == 0 && vr != nullptr)
        return vr->GetEyeViewportRect();
    return m_NormalizedViewPortRect;
}

void Camera::CalculateFrustumCornersInternal(const Rectf& viewport, float distance, int32_t eye, Vector3f outCorners[4])
{
    Matrix4x4f clipToCamera;
    // Eye 2 selects the mono projection, while 0 and 1 select that eye's stereo projection.
    Matrix4x4f::Invert(eye == 2 ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye), clipToCamera);
    // Read together, u and v walk round the viewport: lower left, upper left, upper right, lower
    // right. Callers receive the corners in this order.
    const float u[4] = {viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width};
    const float v[4] = {viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f clip(2.0f * u[i] - 1.0f, 2.0f * v[i] - 1.0f, 0.95f, 1.0f);
        const float* m = clipToCamera.m_Data;
        float p[4];
        for (int r = 0; r < 4; ++r)
            p[r] = m[r] * clip.x + m[4 + r] * clip.y + m[8 + r] * clip.z + m[12 + r] * clip.w;
        Vector3f corner = std::fabs(p[3]) > 1e-7f ? Vector3f(p[0] / p[3], p[1] / p[3], p[2] / p[3]) : Vector3f(0, 0, 0);
        // Scaled to the distance in front of the camera; a corner at the camera stays there.
        if (corner.z != 0.0f)
        {
            // View space has negative z ahead, hence the sign. A corner at x = 5, z = -10 with
            // distance 2 is scaled by 0.2 to x = 1, and its z is then stored as positive 2.
            const float scale = distance / -corner.z;
            corner.x *= scale;
            corner.y *= scale;
        }
        corner.z = distance;
        outCorners[i] = corner;
    }
}
