#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Ray.h"

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedLightData.h"

#include <algorithm>
#include <cmath>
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
    out.layerCullSpherical = parameters.layerCullMode == kLayerCullSpherical ? 1 : 0;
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

float ExtendDistanceToPlanes(const Vector3f& direction, const Vector3f& origin, float margin, const Plane* planes, int32_t count)
{
    int index = -1;
    const float t = IntersectRayPlanesNearest(Ray(origin, direction), planes, count, &index);
    if (index < 0)
        return 0.0f;
    const float e = std::fabs(planes[index].GetDistanceToPoint(origin)) / (t + 1e-4f);
    const float f = std::sqrt(std::max(0.0f, 1.0f - e * e));
    return margin / (e / f + 1e-4f) + t;
}

bool SphereContainsCapsule(const Capsule& capsule, const Vector3f& center, float radius)
{
    const float r2 = radius * radius;
    const float c2 = capsule.m_Radius * capsule.m_Radius;
    return r2 > SqrMagnitude(capsule.m_Start - center) + c2 && r2 > SqrMagnitude(capsule.m_End - center) + c2;
}

static_assert(kMaxCascadeCullingPlanes == kMaxShadowCasterCullingPlanes, "a cascade's planes are built by the caster planes' routine");

int32_t BuildCascadeCullingPlanes(const ShadowCullingContext& context, const ShadowCascadeInfo& cascade, int32_t index, int32_t count,
    const Vector3f& lightDirection, Plane* outPlanes)
{
    Plane planes[6];
    std::copy(context.shadowCullingPlanes, context.shadowCullingPlanes + 6, planes);
    // Receivers pick a cascade by its sphere, which reaches past the slice's far distance: casters
    // that shadow that part of the sphere belong to the cascade too.
    float farDistance = cascade.farDistance;
    if (cascade.sphereRadius > 0.0f)
        farDistance = std::max(farDistance, Dot(cascade.sphereCenter - context.cameraPosition, context.viewDirection) + cascade.sphereRadius);
    planes[kFrustumPlaneFar].m_Distance += farDistance - context.shadowDistance;
    // At the cascade's own near distance: the plane is only used when it faces the light, and then
    // nothing nearer the camera can throw a shadow past it.
    planes[kFrustumPlaneNear].m_Distance -= cascade.nearDistance - context.nearClip;
    // The side planes are the whole shadow frustum's; they only shape the silhouette edges.
    uint32_t skip = kSkipSidePlanes;
    if (index == 0)
        skip |= 1u << kFrustumPlaneNear;
    if (index == count - 1)
        skip |= 1u << kFrustumPlaneFar;
    const float nearFactor = cascade.nearDistance / context.projectionNear;
    const float farFactor = farDistance / context.projectionFar;
    return ComputeShadowCasterCullingPlanes(context.orthographic != 0, planes, context.clipToWorld, context.cameraPosition, nearFactor, farFactor,
        kLightDirectional, lightDirection, outPlanes, skip);
}

namespace
{
    // ExtendDistanceToPlanes for one direction and many origins: which planes the direction meets
    // from the front, and the denominators, are the same for every origin.
    struct DirectionPlanes
    {
        const Plane* planes;
        int32_t indices[6];
        float denominators[6];
        int32_t count;

        DirectionPlanes(const Vector3f& direction, const Plane* cameraPlanes) : planes(cameraPlanes), count(0)
        {
            for (int32_t i = 0; i < 6; ++i)
            {
                const float den = Dot(planes[i].m_Normal, direction);
                if (!(den < 0.0f) || std::fabs(den) <= 1e-6f)
                    continue;
                indices[count] = i;
                denominators[count++] = den;
            }
        }

        // The same steps as IntersectRayPlanesNearest and ExtendDistanceToPlanes after it.
        float ExtendDistance(const Vector3f& origin, float margin) const
        {
            float best = -1.0f;
            int index = -1;
            for (int32_t k = 0; k < count; ++k)
            {
                const Plane& plane = planes[indices[k]];
                const float t = (-Dot(plane.m_Normal, origin) - plane.m_Distance) / denominators[k];
                if (t > 0.0f && (index < 0 || t < best))
                {
                    best = t;
                    index = indices[k];
                }
            }
            if (index < 0)
                return 0.0f;
            const float e = std::fabs(planes[index].GetDistanceToPoint(origin)) / (best + 1e-4f);
            const float f = std::sqrt(std::max(0.0f, 1.0f - e * e));
            return margin / (e / f + 1e-4f) + best;
        }
    };

    // The plane list's box test, here so that the caster loop keeps it inline.
    inline bool BoxInPlanes(const AABB& box, const Plane* planes, int32_t count)
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector3f& n = planes[i].m_Normal;
            const float s = Dot(n, c) + planes[i].m_Distance + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
            if (s < 0.0f)
                return false;
        }
        return true;
    }
}

int32_t ComputeCascadeCasterMasks(ShadowCasterCascadeEntry* casters, int32_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    cascadeCount = std::clamp(cascadeCount, 0, kMaxShadowCascades);
    if (cascadeCount == 1 && mode == 0)
        return 0;
    Vector3f lightSpaceCenters[kMaxShadowCascades];
    Plane planes[kMaxShadowCascades][kMaxCascadeCullingPlanes];
    int32_t planeCounts[kMaxShadowCascades] = {0, 0, 0, 0};
    for (int32_t i = 0; i < cascadeCount; ++i)
    {
        if (cascades[i].enabled == 0)
            continue;
        if (mode == 1)
            lightSpaceCenters[i] = worldToLightRotation.MultiplyVector3(cascades[i].sphereCenter);
        if (cascadeCount > 1)
            planeCounts[i] = BuildCascadeCullingPlanes(context, cascades[i], i, cascadeCount, lightDirection, planes[i]);
    }
    static const uint32_t kInitialMasks[kMaxShadowCascades + 1] = {0, 1, 3, 7, 15};
    const uint32_t initialMask = kInitialMasks[cascadeCount];

    const DirectionPlanes lightPlanes(lightDirection, context.shadowCullingPlanes);
    int32_t withMask = 0;
    for (int32_t c = 0; c < casterCount; ++c)
    {
        const AABB& box = *casters[c].bounds;
        uint32_t mask = initialMask;
        if (mode == 1)
        {
            mask = 0;
            const float t = Magnitude(box.GetExtent());
            const float length = lightPlanes.ExtendDistance(box.GetCenter(), t);
            const Capsule capsule(box.GetCenter(), box.GetCenter() + lightDirection * length, t);
            const Vector3f p = worldToLightRotation.MultiplyVector3(box.GetCenter());
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                if (cascades[i].enabled == 0)
                    continue;
                const Vector3f& s = lightSpaceCenters[i];
                const float h = cascades[i].sphereRadius + t;
                const float across = (p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y);
                if (h * h >= across && !(p.z > s.z + std::sqrt(h * h - across)))
                {
                    mask |= 1u << i;
                    if (SphereContainsCapsule(capsule, cascades[i].sphereCenter, cascades[i].sphereRadius))
                        break;
                }
            }
        }
        if (cascadeCount > 1)
        {
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                if (cascades[i].enabled != 0 && (mask & (1u << i)) != 0 && !BoxInPlanes(box, planes[i], planeCounts[i]))
                    mask &= ~(1u << i);
            }
        }
        casters[c].cascadeMask = mask;
        if (mask != 0)
            ++withMask;
    }
    return withMask;
}
