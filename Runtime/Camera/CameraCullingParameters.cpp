// The culling record of a camera: its scene culling part (planes, masks, layer distances, LOD
// inputs), then the matrices, shadow culling frustum, orientation and stereo data; and the
// projection's near and far distances and the far plane's width that go into it.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Every direction of the record: zero rather than a blown-up near-zero vector.
    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        // The cut-off of 1e-5 is absolute, so a vector shorter than that gives zero and no
        // division by a vanishing length takes place.
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
    }

    // Length of the xyz part of row 3 plus (near plane, sign 1) or minus (far plane, sign -1) row
    // 2; dividing by it turns the plane's constant into a distance.
    float RowLength(const Matrix4x4f& m, float sign)
    {
        return Magnitude(Vector3f(m.Get(3, 0) + sign * m.Get(2, 0), m.Get(3, 1) + sign * m.Get(2, 1), m.Get(3, 2) + sign * m.Get(2, 2)));
    }

    // No skew and not off-centre: the distances can be read off the matrix.
    bool HasPlainDepthRows(const Matrix4x4f& m)
    {
        // Exact comparison: the slightest off-diagonal term here sends both distance getters back
        // to the clip planes.
        return m.Get(0, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 0) == 0.0f && m.Get(1, 2) == 0.0f && m.Get(2, 0) == 0.0f &&
               m.Get(2, 1) == 0.0f;
    }

    bool CustomRenderPipelineResolves()
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsIfPresent();
        // A zero ID means no pipeline is set, as do absent settings; a nonzero ID counts only
        // while an object with it can be found.
        const int32_t pipeline = graphics != nullptr ? graphics->GetCustomRenderPipeline().GetInstanceID() : 0;
        return pipeline != 0 && FindObjectByInstanceID(pipeline) != nullptr;
    }

    // Each near corner pushed out by far / near from the camera must land within a tenth of the
    // frustum edge of its far corner: false for oblique and off-axis projections.
    bool IsRegularFrustum(const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, float ratio)
    {
        Vector3f corners[8];
        ComputeFrustumCorners(clipToWorld, corners);
        for (int i = 0; i < 4; ++i)
        {
            // Corners 0 to 3 are near and 4 to 7 far, in matching order. An off-centre perspective
            // passes, since its edges still meet at the camera; the parallel edges of an
            // orthographic box generally do not.
            const Vector3f pushed = cameraPosition + (corners[i] - cameraPosition) * ratio;
            if (SqrMagnitude(pushed - corners[i + 4]) > 0.01f * SqrMagnitude(corners[i + 4] - corners[i]))
                return false;
        }
        return true;
    }
}

float Camera::GetProjectionNear()
{
    if (m_ImplicitProjection)
        return m_NearClip;
    const Matrix4x4f& m = GetProjectionMatrix();
    const float length = RowLength(m, 1.0f);
    // A row sum of zero length names no plane: the clip plane stands.
    if (!HasPlainDepthRows(m) || !(length > 0.0f))
        return m_NearClip;
    // For near 2 and far 80 the z sum is -160/78 and the constant -320/78, which gives 320 / 160 =
    // 2.
    return -(m.Get(2, 3) + m.Get(3, 3)) / length;
}

float Camera::GetProjectionFar()
{
    if (m_ImplicitProjection)
        return m_FarClip;
    const Matrix4x4f& m = GetProjectionMatrix();
    const float length = RowLength(m, -1.0f);
    if (!HasPlainDepthRows(m) || !(length > 0.0f))
        return m_FarClip;
    // For the same matrix the z difference is 4/78 and the constant 320/78, which gives 320 / 4 =
    // 80.
    return (m.Get(3, 3) - m.Get(2, 3)) / length;
}

float Camera::GetFarPlaneWorldWidth()
{
    const Rectf r = ComputePixelRect(true);
    // Measured between the two corners of the pixel rect's lower edge at the clip distance, not at
    // the distance read from the projection.
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip)) - ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip)));
}

float Camera::GetNearPlaneWorldWidth()
{
    const Rectf r = ComputePixelRect(true);
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x, r.y, m_NearClip)) - ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_NearClip)));
}

void Camera::CalculateSceneCullingParameters(SceneCullingParameters& out)
{
    const Matrix4x4f cullingMatrix = GetCullingMatrix();
    const Vector3f position = GetPosition();
    float baseFarDistance = 0.0f;
    // The base distance returned here is needed below to turn layer distances into plane
    // distances.
    CalculateCullingPlanes(out.cullingPlanes, cullingMatrix, m_FarClip, &baseFarDistance, false);

    const Rectf pixelRect = ComputePixelRect(true);
    out.lodParameters = CameraLODParameters{m_Orthographic ? 1u : 0u, position, GetFieldOfView(), m_OrthographicSize,
        static_cast<int32_t>(pixelRect.height)};
    out.cullingPlaneCount = 6;
    out.cullingMask = m_CullingMask;
    out.sceneCullingMask = kSceneCullingMaskDefault;
    out.cullingMatrix = cullingMatrix;
    out.position = position;
    // The camera looks down its negative z axis, hence the minus.
    out.forward = NormalizeOrZero(-GetCameraToWorldMatrix().GetAxisZ());
    out.cameraInstanceID = GetInstanceID();
    if (m_LayerCullSpherical)
    {
        // Spherical distances are radii around the camera, so they are copied raw and 0 stays 0.
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kCameraLayerCount, out.layerCullDistances);
        out.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        // With a base of 100 and a far clip of 200, a layer distance of 50 becomes 150 and one of
        // 0 becomes 300.
        GetLayerCullDistances(out.layerCullDistances, baseFarDistance);
        out.layerCullMode = kLayerCullPlanar;
    }
}

bool Camera::GetCullingParameters(bool stereo, CullingParameters& out)
{
    // Leaves before the first write, so a refused camera keeps the caller's record intact.
    if (!IsValidToRender())
        return false;

    bool stereoCombined = false;
    CameraMatrixState saved;
    Matrix4x4f stereoWorldToCamera, stereoProjection;
    float stereoSeparation = 0.0f;
    VRDeviceInterface* vr = GetVRDevice();
    // The device is asked last, and its matrices are put on the camera only if it supplies them.
    // From here to SetMatrixState there must be no early return, or the camera would keep them.
    if (stereo && vr != nullptr && GetStereoSingleCull() && vr->GetCombinedCullingMatrices(*this, stereoWorldToCamera, stereoProjection, stereoSeparation))
    {
        saved = GetMatrixState();
        SetWorldToCameraMatrix(stereoWorldToCamera);
        SetProjectionMatrix(stereoProjection);
        stereoCombined = true;
    }

    // Runs while any combined matrices are in place, so that planes and culling matrix cover both
    // eyes.
    CalculateSceneCullingParameters(out);
    out.farDistance = m_FarClip;
    out.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0u);
    out.reservedWord = 0;
    out.rendererSource.word = 0;
    GetCullingIdentity(out.rendererSource);
    // The stereo fields are written only here; readers must check the flag first.
    if (stereoCombined)
    {
        out.cullFlags |= kCullFlagStereoCombined;
        out.stereoSeparation = stereoSeparation;
        out.stereoWorldToCamera = stereoWorldToCamera;
        out.stereoProjection = stereoProjection;
        SetMatrixState(saved);
    }

    out.pixelRect = ComputePixelRect(true);
    const Matrix4x4f cameraToWorldNow = GetCameraToWorldMatrix();
    out.viewDirection = NormalizeOrZero(-cameraToWorldNow.GetAxisZ());
    out.projectionNear = GetProjectionNear();
    out.projectionFar = GetProjectionFar();
    out.nearClip = m_NearClip;
    out.farClip = m_FarClip;
    out.aspect = m_Aspect;

    if (stereoCombined)
    {
        // The camera has its own matrices back by now, so the combined ones come from the locals.
        out.worldToCamera = stereoWorldToCamera;
        MultiplyMatrices4x4(stereoProjection, stereoWorldToCamera, out.worldToClip);
    }
    else
    {
        out.worldToCamera = GetWorldToCameraMatrix();
        out.worldToClip = GetWorldToClipMatrix();
    }
    // Inverted from the matrices just stored, so each pair matches in the stereo case too.
    out.cameraToWorld = m_CameraToWorldMemo.InverseOf(out.worldToCamera);
    out.clipToWorld = m_ClipToWorldMemo.InverseOf(out.worldToClip);

    const Transform* transform = GetTransformPtr();
    Vector3f up(0, 1, 0);
    Vector3f backward(0, 0, -1);
    out.transformForward = Vector3f(0, 0, 1);
    out.eulerAngles = Vector3f(0, 0, 0);
    if (transform != nullptr)
    {
        // Dropping local z projects world up onto the view plane. Looking straight up or down
        // leaves nothing, and both billboard vectors become zero.
        up = transform->InverseTransformDirection(Vector3f(0, 1, 0));
        up.z = 0.0f;
        up = transform->TransformDirection(up);
        backward = transform->TransformDirection(Vector3f(0, 0, -1));
        out.transformForward = transform->TransformDirection(Vector3f(0, 0, 1));
        out.eulerAngles = QuaternionToEuler(transform->GetRotation(), kOrderZXY);
    }
    out.billboardUp = NormalizeOrZero(up);
    out.billboardRight = NormalizeOrZero(Cross(backward, out.billboardUp));
    out.farPlaneWorldWidth = GetFarPlaneWorldWidth();
    out.cameraVelocity = m_Velocity;

    const float fieldOfView = GetFieldOfView();
    out.shadowCullingMatrix = out.worldToClip;
    // The far to near ratio comes from the projection, so it must be stored before this test.
    if (!IsRegularFrustum(out.clipToWorld, out.position, out.projectionFar / out.projectionNear))
    {
        Matrix4x4f standard;
        CalculateCullingProjection(m_NearClip, m_FarClip, fieldOfView, m_Aspect, standard);
        MultiplyMatrices4x4(standard, out.worldToCamera, out.shadowCullingMatrix);
        // From here clipToWorld inverts the shadow matrix, no longer worldToClip, which keeps the
        // irregular projection.
        Matrix4x4f::Invert(out.shadowCullingMatrix, out.clipToWorld);
    }
    CalculateCullingProjection(out.projectionNear, out.projectionFar, fieldOfView, m_Aspect, out.projectionForProjectionRange);

    const float shadowDistance = CustomRenderPipelineResolves() ? m_FarClip : GetShadowDistance();
    float shadowBase = 0.0f;
    CalculateCullingPlanes(out.shadowCullingPlanes, out.shadowCullingMatrix, shadowDistance, &shadowBase, true);
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.shadowCullingPlanesCopy);
    // Measured as the scene part measures it.
    if (m_ImplicitWorldToCamera)
        out.baseFarDistance = shadowBase;
    else
    {
        Plane planes[6];
        // Only the base distance is wanted; the planes are discarded.
        CalculateCullingPlanes(planes, out.cullingMatrix, m_FarClip, &out.baseFarDistance, false);
    }

    std::copy(m_LayerCullDistances, m_LayerCullDistances + kCameraLayerCount, out.rawLayerCullDistances);
    out.sphericalLayerCulling = m_LayerCullSpherical ? 1u : 0u;
    for (int eye = 0; eye < 2; ++eye)
        out.stereoViewProjection[eye] = UpdateStereoViewProjection(eye);
    out.cameraType = m_CameraType;
    // Replaces the default mask set by the scene part, so it has to come after it. The handle must
    // point to a live Scene.
    if (m_Scene != 0)
        out.sceneCullingMask = reinterpret_cast<const Scene*>(m_Scene)->GetSceneCullingMask();
    return true;
}
