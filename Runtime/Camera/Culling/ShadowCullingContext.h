// ShadowCullingContext: the camera facts that light culling, shadow-caster culling and the shadow
// stages read, gathered once per camera render (matrices, both frustum plane sets, near and far
// values, the shadow distance and the culling sphere of stable shadow fitting); and the small shadow
// functions the render loops call with it.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Capsule.h"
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

inline constexpr int kMaxShadowCascades = 4;
inline constexpr int kMaxCascadeCullingPlanes = 10;

// What the cascade caster masks read of one directional shadow cascade.
struct ShadowCascadeInfo
{
    uint8_t enabled;
    // World space.
    Vector3f sphereCenter;
    float sphereRadius;
    float nearDistance;
    float farDistance;
};

struct ShadowCasterCascadeEntry
{
    const AABB* bounds;
    // Bit i: the caster may throw a shadow into cascade i.
    uint32_t cascadeMask;
};

// Mode 0 keeps every cascade and culls by the cascades' planes; mode 1 starts from the cascade
// spheres in light space (worldToLightRotation: the light's rotation, inverse) swept along the
// light. Returns how many casters end with a non-zero mask; with one cascade in mode 0 nothing is
// done and 0 is returned.
int32_t ComputeCascadeCasterMasks(ShadowCasterCascadeEntry* casters, int32_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode);
// The same masks for casters whose boxes lie in one array: caster c's mask goes to the uint32_t
// maskStride * c bytes past firstMask (a field of the caller's own records). Nothing is written where
// the entry form writes nothing.
int32_t ComputeCascadeCasterMasks(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode);
// The same masks one caster at a time (the array form takes eight or four at a time with the same
// float steps): the reference the wide steps are held to.
int32_t ComputeCascadeCasterMasksOneByOne(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode);
// The array form four at a time whatever the processor, and whether the array form takes eight at
// a time here (AVX, x86-64 builds): the tests hold both widths to the one-by-one reference.
int32_t ComputeCascadeCasterMasksFourAtATime(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount,
    const ShadowCascadeInfo* cascades, int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection,
    const ShadowCullingContext& context, int32_t mode);
bool CascadeCasterMasksTakeEightAtATime();
// The culling planes of cascade index of count: the shadow culling planes with the far plane at the
// cascade's far distance and the near plane at its near distance, the side planes left out, the near
// plane for the first cascade and the far plane for the last; the planes facing the light, then the
// silhouette planes along the near and far faces' edges where facing changes. Returns the count
// written (at most kMaxCascadeCullingPlanes).
int32_t BuildCascadeCullingPlanes(const ShadowCullingContext& context, const ShadowCascadeInfo& cascade, int32_t index, int32_t count,
    const Vector3f& lightDirection, Plane* outPlanes);
// How far along direction from origin a sphere of radius margin stays inside the planes: the nearest
// exit t plus the margin's reach along the exited plane; 0 when no plane is met.
float ExtendDistanceToPlanes(const Vector3f& direction, const Vector3f& origin, float margin, const Plane* planes, int32_t count);
bool SphereContainsCapsule(const Capsule& capsule, const Vector3f& center, float radius);
