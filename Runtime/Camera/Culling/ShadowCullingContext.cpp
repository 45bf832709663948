#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Ray.h"

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedLightData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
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

}

namespace
{
    // A box against one cascade's planes, four planes at a time (padded with planes no box is behind):
    // each lane sums n.c, the distance and |n|.e in that order, so the box is kept exactly when no
    // plane, tested one by one, has it wholly behind.
    struct CascadePlanePackets
    {
        void Build(const Plane* planes, int32_t count)
        {
            packetCount = (count + 3) / 4;
            for (int32_t k = 0; k < packetCount * 4; ++k)
            {
                const int32_t packet = k / 4, lane = k % 4;
                const bool real = k < count;
                const Vector3f n = real ? planes[k].m_Normal : Vector3f(0, 0, 0);
                nx[packet][lane] = n.x;
                ny[packet][lane] = n.y;
                nz[packet][lane] = n.z;
                ax[packet][lane] = std::fabs(n.x);
                ay[packet][lane] = std::fabs(n.y);
                az[packet][lane] = std::fabs(n.z);
                // NaN is never below zero, so a padding lane never drops a box.
                d[packet][lane] = real ? planes[k].m_Distance : std::numeric_limits<float>::quiet_NaN();
            }
        }

        bool Contains(const AABB& box) const
        {
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
            __m128 behind = _mm_setzero_ps();
            for (int32_t p = 0; p < packetCount; ++p)
            {
                __m128 t = _mm_mul_ps(_mm_load_ps(nx[p]), cx);
                t = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(ny[p]), cy));
                t = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(nz[p]), cz));
                t = _mm_add_ps(t, _mm_load_ps(d[p]));
                t = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(ax[p]), ex));
                t = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(ay[p]), ey));
                t = _mm_add_ps(t, _mm_mul_ps(_mm_load_ps(az[p]), ez));
                behind = _mm_or_ps(behind, _mm_cmplt_ps(t, _mm_setzero_ps()));
            }
            return _mm_movemask_ps(behind) == 0;
        }

        alignas(16) float nx[3][4], ny[3][4], nz[3][4], ax[3][4], ay[3][4], az[3][4], d[3][4];
        int32_t packetCount = 0;
    };
    static_assert(kMaxCascadeCullingPlanes <= 12, "three packets hold a cascade's planes");

    template<class BoxAt, class StoreMask>
    int32_t ComputeCascadeCasterMasksOver(int32_t casterCount, BoxAt boxAt, StoreMask storeMask, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
        const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
    {
        cascadeCount = std::clamp(cascadeCount, 0, kMaxShadowCascades);
        if (cascadeCount == 1 && mode == 0)
            return 0;
        Vector3f lightSpaceCenters[kMaxShadowCascades];
        CascadePlanePackets packets[kMaxShadowCascades];
        for (int32_t i = 0; i < cascadeCount; ++i)
        {
            if (cascades[i].enabled == 0)
                continue;
            if (mode == 1)
                lightSpaceCenters[i] = worldToLightRotation.MultiplyVector3(cascades[i].sphereCenter);
            if (cascadeCount > 1)
            {
                Plane planes[kMaxCascadeCullingPlanes];
                packets[i].Build(planes, BuildCascadeCullingPlanes(context, cascades[i], i, cascadeCount, lightDirection, planes));
            }
        }
        static const uint32_t kInitialMasks[kMaxShadowCascades + 1] = {0, 1, 3, 7, 15};
        const uint32_t initialMask = kInitialMasks[cascadeCount];

        const DirectionPlanes lightPlanes(lightDirection, context.shadowCullingPlanes);
        int32_t withMask = 0;
        for (int32_t c = 0; c < casterCount; ++c)
        {
            const AABB& box = boxAt(c);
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
                    if (cascades[i].enabled != 0 && (mask & (1u << i)) != 0 && !packets[i].Contains(box))
                        mask &= ~(1u << i);
                }
            }
            storeMask(c, mask);
            if (mask != 0)
                ++withMask;
        }
        return withMask;
    }
}

int32_t ComputeCascadeCasterMasks(ShadowCasterCascadeEntry* casters, int32_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    return ComputeCascadeCasterMasksOver(
        casterCount, [&](int32_t c) -> const AABB& { return *casters[c].bounds; }, [&](int32_t c, uint32_t mask) { casters[c].cascadeMask = mask; },
        cascades, cascadeCount, worldToLightRotation, lightDirection, context, mode);
}

int32_t ComputeCascadeCasterMasks(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    char* maskBytes = reinterpret_cast<char*>(firstMask);
    return ComputeCascadeCasterMasksOver(
        casterCount, [&](int32_t c) -> const AABB& { return boxes[c]; },
        [&](int32_t c, uint32_t mask) { std::memcpy(maskBytes + size_t(c) * maskStride, &mask, sizeof(mask)); }, cascades, cascadeCount,
        worldToLightRotation, lightDirection, context, mode);
}
