// The culling parameters a scriptable pipeline fills and hands to its cull: the record shared with
// managed code, and its conversions from and to the engine's own CullingParameters (which the
// camera fills and the cull reads).
#pragma once

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

// The managed ScriptableCullingParameters record, field for field.
struct ScriptableCullingParameters
{
    int32_t unusedWord;
    CameraLODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount;
    uint32_t cullingMask;
    uint64_t sceneCullingMask;
    float layerCullDistances[kCameraLayerCount];
    int32_t layerCullMode;
    Matrix4x4f cullingMatrix;
    Vector3f position;
    float shadowDistance;
    // CullingParameterFlags.
    int32_t cullingFlags;
    // ReflectionProbeSortOption; the camera fill writes 0.
    int32_t reflectionProbeSortOption;

    // The camera values the shadow culling reads, passed on unchanged.
    Rectf pixelRect;
    Vector3f viewDirection;
    float projectionNear;
    float projectionFar;
    float nearClip;
    float farClip;
    float aspect;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullingMatrix;
    Matrix4x4f projectionForProjectionRange;
    Matrix4x4f stereoViewProjection[2];
    Matrix4x4f worldToCamera;
    Vector3f billboardUp;
    Vector3f billboardRight;
    Vector3f transformForward;
    Vector3f eulerAngles;
    Vector3f cameraVelocity;
    float farPlaneWorldWidth;
    uint32_t reservedWord;
    Plane shadowCullingPlanes[6];
    Plane shadowCullingPlanesCopy[6];
    // The first is where planar layer distances are measured from; the others are 0.
    float shadowCullingSetup[4];
    float rawLayerCullDistances[kCameraLayerCount];
    uint32_t sphericalLayerCulling;

    CullingRendererSource rendererSource;
    int32_t cameraType;

    // Meaningful with kCullFlagStereoCombined only.
    Matrix4x4f stereoView;
    Matrix4x4f stereoProjection;
    float stereoSeparation;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(ScriptableCullingParameters) == 1548, "the managed ScriptableCullingParameters record");
#endif

// The record of a camera's culling parameters (sort option 0).
void ToScriptableCullingParameters(const CullingParameters& parameters, ScriptableCullingParameters& out);
// The engine's parameters from the record: the renderer lists, occlusion data and LOD data empty
// (the cull fills the lists).
void FromScriptableCullingParameters(const ScriptableCullingParameters& parameters, CullingParameters& out);
