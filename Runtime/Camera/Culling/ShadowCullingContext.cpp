#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include "Runtime/Math/FrustumGeometry.h"

#include "Runtime/Camera/SceneCulling.h"

#include <algorithm>
#include <cstring>
#include <limits>

void BuildShadowCullingContext(Camera& camera, Shader* replacementShader, int32_t replacementTag, const SceneCullingParameters& parameters,
    float shadowDistance, bool useSphere, ShadowCullingContext& out)
{
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::Invert(out.worldToClip, out.clipToWorld);
    out.cullingMatrix = camera.GetCullingMatrix();
    out.nearClip = out.projectionNear = camera.GetNearClipPlane();
    out.farClip = out.projectionFar = camera.GetFarClipPlane();
    out.fieldOfView = camera.GetFieldOfView();
    out.aspect = camera.GetAspect();
    camera.CalculateCullingProjection(out.projectionNear, out.projectionFar, out.fieldOfView, out.aspect, out.projection);
    Matrix4x4f shadowProjection;
    camera.CalculateCullingProjection(out.projectionNear, shadowDistance, out.fieldOfView, out.aspect, shadowProjection);
    MultiplyMatrices4x4Scalar(shadowProjection, camera.GetWorldToCameraMatrix(), out.shadowCullingWorldToClip);
    out.stereo = camera.GetStereoEnabled() ? 1 : 0;
    if (out.stereo != 0)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            const Matrix4x4f view = camera.GetStereoViewMatrix(eye);
            MultiplyMatrices4x4Scalar(camera.GetStereoProjectionMatrix(eye), view, out.eyeViewProjection[eye]);
        }
    }
    out.cullingMask = camera.GetCullingMask();
    out.cameraPosition = camera.GetPosition();
    Vector3f forward = -out.cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    out.viewDirection = length > 0.00001f ? forward / length : Vector3f(0, 0, 0);
    const RectInt pixels = camera.GetPixelRectInt(false);
    out.pixelRectWidth = static_cast<float>(pixels.width);
    out.pixelRectHeight = static_cast<float>(pixels.height);
    out.cameraPixelHeight = static_cast<float>(pixels.height);
    out.orthographic = camera.GetOrthographic() ? 1 : 0;
    out.orthographicSize = camera.GetOrthographicSize();
    camera.CalculateCullingPlanes(out.cameraPlanes, out.worldToClip, out.farClip, &out.baseDistance, false);
    out.cameraPlanes[kFrustumPlaneFar].m_Distance = out.baseDistance + out.farClip;
    std::copy(out.cameraPlanes, out.cameraPlanes + 6, out.shadowCullingPlanes);
    out.shadowCullingPlanes[kFrustumPlaneFar].m_Distance = out.baseDistance + shadowDistance;
    std::copy(parameters.layerCullDistances, parameters.layerCullDistances + kCameraLayerCount, out.layerCullDistances);
    out.layerCullSpherical = parameters.layerCullSpherical ? 1 : 0;
    out.shadowDistance = shadowDistance;
    SetupShadowCullingSphere(out, useSphere);
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    out.sceneCullingParameters = &parameters;
}

float GetShadowSphereCenterFraction(bool orthographic, float fieldOfViewDegrees)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfViewDegrees / 180.0f, 0.0f, 1.0f);
}

void SetupShadowCullingSphere(ShadowCullingContext& context, bool useSphere)
{
    context.farRatio = context.shadowDistance / context.projectionFar;
    if (useSphere)
    {
        const float fraction = GetShadowSphereCenterFraction(context.orthographic != 0, context.fieldOfView);
        const Vector3f forward = -context.cameraToWorld.GetAxisZ();
        context.shadowSphereCenter = context.cameraPosition + forward * (fraction * context.shadowDistance);
        context.shadowSphereRadius = (1.0f - fraction) * context.shadowDistance;
        context.useShadowSphere = 1;
    }
    else
    {
        context.shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
        context.shadowSphereRadius = 1e15f;
        context.useShadowSphere = 0;
    }
    context.shadowSphereRadiusSquared = context.shadowSphereRadius * context.shadowSphereRadius;
}

Vector4f ComputeLightShadowData(float cameraFarClip, float shadowStrength, float shadowDistance, float fadeDistance)
{
    if (fadeDistance > 0.0f)
    {
        const float z = 1.0f / (0.2f * shadowDistance);
        return Vector4f(1.0f - shadowStrength, cameraFarClip / shadowDistance, z, -(fadeDistance - 0.2f * shadowDistance) * z);
    }
    return Vector4f(1.0f - shadowStrength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

void GetShadowFadeParameters(const ShadowCullingContext& context, Vector4f* sphere, float* shadowDistance, float* fadeDistance)
{
    const bool use = context.useShadowSphere != 0;
    *shadowDistance = context.shadowDistance;
    *fadeDistance = use ? context.shadowSphereRadius : context.shadowDistance;
    *sphere = Vector4f(context.shadowSphereCenter.x, context.shadowSphereCenter.y, context.shadowSphereCenter.z, use ? 1.0f : 0.0f);
}
