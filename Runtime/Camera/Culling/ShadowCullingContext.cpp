#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include <algorithm>
#include <limits>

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
