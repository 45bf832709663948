// The shadow views scripted render loops ask for: view and projection matrices and culling
// primitives of one cascade split of a directional light, of a spot light's single view and of
// one cube face of a point light. No state; every call starts from reset outputs.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class SharedLightData;

// The culling primitives of one shadow view, in the order scripts exchange them.
struct ShadowSplitData
{
    int32_t cullingPlaneCount;
    Plane cullingPlanes[10];
    // Centre and radius; a negative infinite radius means no sphere.
    Vector4f cullingSphere;

    // No planes, all planes zero, sphere (0, 0, 0) with radius -inf.
    void Reset();
};

struct ShadowCascadeSplits
{
    int32_t splitCount;
    float nearPlaneOffset;
    float splitFractions[5];
};

// What the shadow views read of the camera that culled.
struct CameraShadowCullingData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f projection;
    bool orthographic;
    float shadowDistance;
    float nearPlane;
    float farPlane;
    float fieldOfView; // vertical, degrees
};

// The numbers of the four edge directions (kCubeEdgeDirections) bounding each cube face.
inline constexpr uint8_t kCubemapFacePlaneNormals[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 8, 9}, {1, 5, 10, 11}, {2, 6, 8, 10}, {3, 7, 9, 11}};

// Split fractions 0, ratio x, y, z below the split count and 1 at it.
ShadowCascadeSplits MakeShadowCascadeSplits(int32_t splitCount, const Vector3f& splitRatio, float nearPlaneOffset);

// The fraction of the camera's depth range the shadow distance covers, stretched towards the frustum
// corners of a wide-angle camera; at most 1e-5 leaves no slice to fit.
float ComputeShadowDistanceSliceFraction(const CameraShadowCullingData& camera);

// One cascade split of a directional light fitted around the sphere of its slice of the camera
// frustum, its depth range around the casters, its position snapped to whole shadow texels.
// casterMin/casterMax are the world bounds of the visible casters. A split index outside the split
// count, or more than four splits, gives false with identity matrices. Without casters: identity view,
// the fallback orthographic projection and no sphere, false; with a shadow distance that leaves
// no slice, identity matrices, false.
bool ComputeDirectionalShadowCascade(const Vector3f& casterMin, const Vector3f& casterMax, const CameraShadowCullingData& camera,
    const SharedLightData& light, int32_t splitIndex, int32_t shadowResolution, const ShadowCascadeSplits& splits,
    Matrix4x4f& view, Matrix4x4f& projection, Vector4f& cullingSphere);

// Both check the light's type first (spot 0, point 2) and answer false with identity matrices and
// reset split data for another type, or for a face above 5.
bool ComputeSpotShadowView(const SharedLightData& light, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split);
bool ComputePointShadowView(const SharedLightData& light, int32_t face, float fieldOfViewBias, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split);
