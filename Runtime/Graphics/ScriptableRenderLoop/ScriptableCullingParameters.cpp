// The scriptable culling parameters record and the engine's CullingParameters, both ways.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullingParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
// The fields both records carry under the same names.
template<typename From, typename To>
void CopyCameraValues(const From& from, To& to)
{
    // The one template serves both directions, so a field listed here must exist under the same
    // name in both records. Values whose names or types differ, such as farDistance and
    // shadowDistance, are left to the two callers.
    to.lodParameters = from.lodParameters;
    // Copies the full array, not just cullingPlaneCount planes, so slots past the count carry over
    // too.
    std::copy(from.cullingPlanes, from.cullingPlanes + kMaxCullingPlanes, to.cullingPlanes);
    to.cullingPlaneCount = from.cullingPlaneCount;
    to.cullingMask = from.cullingMask;
    to.sceneCullingMask = from.sceneCullingMask;
    std::copy(from.layerCullDistances, from.layerCullDistances + kCameraLayerCount, to.layerCullDistances);
    to.layerCullMode = from.layerCullMode;
    to.cullingMatrix = from.cullingMatrix;
    to.position = from.position;
    to.pixelRect = from.pixelRect;
    to.viewDirection = from.viewDirection;
    to.projectionNear = from.projectionNear;
    to.projectionFar = from.projectionFar;
    to.nearClip = from.nearClip;
    to.farClip = from.farClip;
    to.aspect = from.aspect;
    to.cameraToWorld = from.cameraToWorld;
    to.worldToClip = from.worldToClip;
    to.clipToWorld = from.clipToWorld;
    to.shadowCullingMatrix = from.shadowCullingMatrix;
    to.projectionForProjectionRange = from.projectionForProjectionRange;
    to.stereoViewProjection[0] = from.stereoViewProjection[0];
    to.stereoViewProjection[1] = from.stereoViewProjection[1];
    to.worldToCamera = from.worldToCamera;
    to.billboardUp = from.billboardUp;
    to.billboardRight = from.billboardRight;
    to.transformForward = from.transformForward;
    to.eulerAngles = from.eulerAngles;
    to.cameraVelocity = from.cameraVelocity;
    to.farPlaneWorldWidth = from.farPlaneWorldWidth;
    to.reservedWord = from.reservedWord;
    std::copy(from.shadowCullingPlanes, from.shadowCullingPlanes + 6, to.shadowCullingPlanes);
    std::copy(from.shadowCullingPlanesCopy, from.shadowCullingPlanesCopy + 6, to.shadowCullingPlanesCopy);
    std::copy(from.rawLayerCullDistances, from.rawLayerCullDistances + kCameraLayerCount, to.rawLayerCullDistances);
    to.sphericalLayerCulling = from.sphericalLayerCulling;
    to.rendererSource = from.rendererSource;
    to.cameraType = from.cameraType;
    to.stereoSeparation = from.stereoSeparation;
}
} // namespace

void ToScriptableCullingParameters(const CullingParameters& parameters, ScriptableCullingParameters& out)
{
    // Clears what has no source in CullingParameters: unusedWord, reflectionProbeSortOption and
    // shadowCullingSetup[1] to [3] stay 0. It has to come before the copies, which it would
    // otherwise wipe.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    CopyCameraValues(parameters, out);
    // The far distance travels under another name: a farDistance of 150 becomes a shadowDistance
    // of 150 and returns to farDistance on the way back.
    out.shadowDistance = parameters.farDistance;
    // The cast keeps the bits, so flags with the top bit set read as a negative number here and
    // come back unchanged through the uint32_t cast.
    out.cullingFlags = int32_t(parameters.cullFlags);
    out.shadowCullingSetup[0] = parameters.baseFarDistance;
    out.stereoView = parameters.stereoWorldToCamera;
    out.stereoProjection = parameters.stereoProjection;
}

// Undoes ToScriptableCullingParameters, except that the reflection probe sort option is dropped:
// nothing here reads it, so a caller that needs it must take it from the record.
void FromScriptableCullingParameters(const ScriptableCullingParameters& parameters, CullingParameters& out)
{
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    CopyCameraValues(parameters, out);
    out.farDistance = parameters.shadowDistance;
    out.cullFlags = uint32_t(parameters.cullingFlags);
    out.baseFarDistance = parameters.shadowCullingSetup[0];
    out.stereoWorldToCamera = parameters.stereoView;
    out.stereoProjection = parameters.stereoProjection;
    // What the camera fill derives: the viewing direction and the camera of the per-camera lists.
    out.forward = parameters.viewDirection;
    // Read from the same rendererSource that was just copied, so the id and the source can't name
    // different cameras.
    out.cameraInstanceID = parameters.rendererSource.cameraInstanceID;
}
