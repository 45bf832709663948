// Everything culling needs to know of one camera, gathered before it is culled: the scene culling
// part the culling jobs read, then the matrices between world, camera and clip space, the shadow
// culling frustum, orientation vectors and stereo data. Built on the caller's stack per cull.
#pragma once

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

enum CullingParameterFlags : uint32_t
{
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereoCombined = 8,
};

// Where the renderer lists come from: the scene renderer table unless the custom flag is set.
struct CullingRendererSource
{
    uint32_t word;
    uint32_t cullingMask;
    int32_t cameraInstanceID;
    uint32_t customRendererLists;
};

struct CullingParameters : SceneCullingParameters
{
    float farDistance;
    uint32_t cullFlags;
    uint32_t reservedWord;
    Rectf pixelRect;
    Vector3f viewDirection;
    float projectionNear;
    float projectionFar;
    float nearClip;
    float farClip;
    float aspect;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    // The inverse of worldToClip, or of shadowCullingMatrix when that was rebuilt.
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullingMatrix;
    Matrix4x4f projectionForProjectionRange;
    Matrix4x4f stereoViewProjection[2];
    Matrix4x4f worldToCamera;
    Vector3f billboardUp;
    Vector3f billboardRight;
    // The transform's +z; the scene part's forward is the viewing direction.
    Vector3f transformForward;
    Vector3f eulerAngles;
    Vector3f cameraVelocity;
    float farPlaneWorldWidth;
    Plane shadowCullingPlanes[6];
    Plane shadowCullingPlanesCopy[6];
    // Where planar layer cull distances are measured from along the view direction.
    float baseFarDistance;
    // The camera's distances as set, 0 meaning the far plane.
    float rawLayerCullDistances[kCameraLayerCount];
    uint32_t sphericalLayerCulling;
    CullingRendererSource rendererSource;
    int32_t cameraType;
    // Written for a combined stereo cull only.
    Matrix4x4f stereoWorldToCamera;
    Matrix4x4f stereoProjection;
    float stereoSeparation;
};
