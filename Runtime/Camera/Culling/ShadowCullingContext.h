// ShadowCullingContext: the camera facts that light culling, shadow-caster culling and the shadow
// stages read, gathered once per camera render (matrices, both frustum plane sets, near and far
// values, the shadow distance and the culling sphere of stable shadow fitting); and the small shadow
// functions the render loops call with it.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Shader;
struct SceneCullingParameters;

struct ShadowCullingContext
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullingWorldToClip;
    Matrix4x4f worldToClip;
    // Written only for stereo cameras.
    Matrix4x4f eyeViewProjection[2];
    Matrix4x4f projection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    float pixelRectWidth;
    float pixelRectHeight;
    uint8_t stereo;
    uint8_t orthographic;
    float orthographicSize;
    float cameraPixelHeight;
    // The far plane's distance term less the far clip.
    float baseDistance;
    // Left, right, bottom, top, near, far; normals inward, the far plane at the far clip.
    Plane cameraPlanes[6];
    // The same frustum with the far plane at the shadow culling distance.
    Plane shadowCullingPlanes[6];
    Vector3f shadowSphereCenter;
    float shadowSphereRadius;
    float shadowSphereRadiusSquared;
    uint8_t useShadowSphere;
    float shadowDistance;
    float projectionNear;
    float projectionFar;
    float nearClip;
    float farClip;
    float fieldOfView;
    float aspect;
    // shadowDistance / projectionFar.
    float farRatio;
    // Raw per-layer distances, 0 for none.
    float layerCullDistances[kCameraLayerCount];
    uint8_t layerCullSpherical;
    Shader* replacementShader;
    int32_t replacementTag;
    const SceneCullingParameters* sceneCullingParameters;
};

// Gathers the camera's facts once per cull. shadowDistance: min(far clip, the quality level's shadow
// distance); useSphere: the quality level's stable shadow fitting. The layer distances and their
// spherical flag are the scene culling parameters' own.
void BuildShadowCullingContext(Camera& camera, Shader* replacementShader, int32_t replacementTag, const SceneCullingParameters& parameters,
    float shadowDistance, bool useSphere, ShadowCullingContext& out);

// Where along the shadow distance the culling sphere's centre sits: 0.4 for orthographic cameras,
// else 0.4 x clamp(1 - fov / 180, 0, 1).
float GetShadowSphereCenterFraction(bool orthographic, float fieldOfViewDegrees);

// Places the shadow culling sphere (or the "everything" sphere without it) and the far ratio from the
// fields already set: camera position and -Z axis of cameraToWorld, shadow distance, orthographic
// flag, field of view and projection far.
void SetupShadowCullingSphere(ShadowCullingContext& context, bool useSphere);

// (1 - strength, far clip / D, 1 / (0.2 D), -(F - 0.2 D) / (0.2 D)), or (1 - strength, +inf, 0, 1)
// without a fade distance F.
Vector4f ComputeLightShadowData(float cameraFarClip, float shadowStrength, float shadowDistance, float fadeDistance);

// sphere: the culling sphere's centre and 1 when it is used, else 0.
void GetShadowFadeParameters(const ShadowCullingContext& context, Vector4f* sphere, float* shadowDistance, float* fadeDistance);
