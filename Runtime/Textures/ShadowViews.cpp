/*
 * Builds the matrices that render a light's shadow map, together with the data for culling its
 * casters. The entry points set both matrices to identity first and fill them in only once the
 * input has passed its checks, so a refusal leaves usable matrices. The directional path turns the
 * shadow distance into a fraction of the camera's depth, cuts that split's slice out of the
 * frustum, wraps it in a sphere and fits an orthographic box around the sphere, moved in whole
 * texels. Spot and point views come straight from the light and share one rule for the near plane.
 */
#include "Runtime/Textures/ShadowViews.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Math/FrustumGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // One corner is enough, but all three of its components must be infinite: a minimum of +inf or
    // a maximum of -inf, where an empty box starts before any point is added.
    bool IsNoCasterBounds(const Vector3f& casterMin, const Vector3f& casterMax)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return (casterMin.x == inf && casterMin.y == inf && casterMin.z == inf) ||
            (casterMax.x == -inf && casterMax.y == -inf && casterMax.z == -inf);
    }

    // One percent of the range, capped at 0.1, unless the light's own near plane is larger. Range
    // 5 with a setting of 0.01 gives 0.05; range 50 with 0.02 gives 0.1.
    float ShadowNearPlane(const SharedLightData& light)
    {
        return std::max(std::min(0.01f * light.m_Range, 0.1f), light.m_Shadows.m_NearPlane);
    }
}

void ShadowSplitData::Reset()
{
    cullingPlaneCount = 0;
    for (Plane& plane : cullingPlanes)
        plane = Plane(Vector3f(0, 0, 0), 0);
    cullingSphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
}

// Split i runs from fraction i to fraction i + 1. Three splits with ratios 0.1 and 0.4 give 0,
// 0.1, 0.4, 1, and the z ratio is not used.
ShadowCascadeSplits MakeShadowCascadeSplits(int32_t splitCount, const Vector3f& splitRatio, float nearPlaneOffset)
{
    ShadowCascadeSplits splits = {};
    splits.splitCount = splitCount;
    splits.nearPlaneOffset = nearPlaneOffset;
    const float fractions[4] = {0.0f, splitRatio.x, splitRatio.y, splitRatio.z};
    for (int32_t i = 0; i < splitCount && i < 4; ++i)
        splits.splitFractions[i] = fractions[i];
    // The array has five entries, so a count outside 0 to 4 must not be used as an index. The
    // count is stored unchanged and the cascade function refuses it later.
    if (splitCount >= 0 && splitCount <= 4)
        splits.splitFractions[splitCount] = 1.0f;
    return splits;
}

float ComputeShadowDistanceSliceFraction(const CameraShadowCullingData& camera)
{
    // How far the shadow distance reaches into the frustum: a wide-angle camera's distance is
    // measured along its corner rays, so it is stretched towards the corner.
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert(camera.projection, inverseProjection);
    float c[4];
    // Summing the columns multiplies the matrix by (1, 1, 1, 1), which unprojects the far corner
    // of clip space.
    for (int i = 0; i < 4; ++i)
        c[i] = inverseProjection.Get(i, 0) + inverseProjection.Get(i, 1) + inverseProjection.Get(i, 2) + inverseProjection.Get(i, 3);
    float a = 1.0f;
    if (std::fabs(c[3]) > 1e-7f)
    {
        // The far corner's distance in units of the far plane. At l = 1 the formula gives a = 1,
        // no change. A square 60 degree view has l of about 1.29 and f of about 0.267, so a is
        // about 0.713.
        const float l = Magnitude(Vector3f(c[0], c[1], c[2]) / c[3]) / camera.farPlane;
        const float f = camera.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - camera.fieldOfView / 180.0f, 0.0f, 1.0f);
        const float l2 = l * l;
        a = (f + std::sqrt(-l2 * f * f + l2 * (1 - f) * (1 - f) + f * f)) / l2;
    }
    // With that a, shadow distance 40 and planes 0.3 and 100 give (28.5 - 0.3) / 99.7, about
    // 0.283. The result is negative when the stretched distance ends before the near plane.
    return (a * camera.shadowDistance - camera.nearPlane) / (camera.farPlane - camera.nearPlane);
}

bool ComputeDirectionalShadowCascade(const Vector3f& casterMin, const Vector3f& casterMax, const CameraShadowCullingData& camera,
    const SharedLightData& light, int32_t splitIndex, int32_t shadowResolution, const ShadowCascadeSplits& splits,
    Matrix4x4f& view, Matrix4x4f& projection, Vector4f& cullingSphere)
{
    view.SetIdentity();
    projection.SetIdentity();
    // Checked before the fractions are read, so splitIndex + 1 is at most 4, the last entry.
    if (splits.splitCount > 4 || splitIndex < 0 || splitIndex >= splits.splitCount)
        return false;
    // Must come before the bounds are used: infinite corners would make the centre and radius
    // below infinite or NaN.
    if (IsNoCasterBounds(casterMin, casterMax))
    {
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
        cullingSphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
        return false;
    }

    const float v = ComputeShadowDistanceSliceFraction(camera);
    if (v <= 1e-5f)
        return false;

    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert(camera.projection, inverseProjection);
    Vector3f corners[8], slice[8];
    ComputeFrustumCorners(inverseProjection, corners);
    // Scaling by v divides the shadow distance, not the whole frustum, among the splits: with v =
    // 0.283, fractions 0.1 to 0.4 become about 0.028 to 0.113.
    GetFrustumSliceCorners(corners, v * splits.splitFractions[splitIndex], v * splits.splitFractions[splitIndex + 1], slice);
    Vector3f sliceCentre;
    float radius;
    // The sphere is found in camera space, so its radius depends on the projection and the split
    // but not on where the camera stands or looks. That keeps the texel size constant between
    // frames.
    ComputeFrustumSliceBoundingSphere(slice, &sliceCentre, &radius);
    const Vector3f sphereCentre = camera.cameraToWorld.MultiplyPoint3(sliceCentre);
    cullingSphere = Vector4f(sphereCentre.x, sphereCentre.y, sphereCentre.z, radius);

    const Vector3f axisX = light.m_LightToWorld.GetAxisX();
    const Vector3f axisY = light.m_LightToWorld.GetAxisY();
    const Vector3f axisZ = light.m_LightToWorld.GetAxisZ();
    const Vector3f casterCentre = (casterMin + casterMax) * 0.5f;
    const float casterRadius = Magnitude(casterMax - casterMin) * 0.5f;
    const Vector3f origin = casterCentre - axisZ * (casterRadius * 1.2f);
    Matrix4x4f lightFrame;
    lightFrame.SetPositionAndAxes(origin, axisX, axisY, axisZ);

    const Vector3f d = sphereCentre - origin;
    const float px = Dot(axisX, d), py = Dot(axisY, d), pz = Dot(axisZ, d);
    float ex = (px + radius) - (px - radius);
    float ey = (py + radius) - (py - radius);
    const float ez = (pz + radius) - (pz - radius);
    // A single split has no neighbouring cascade and keeps the sphere's exact width. At 512 texels
    // the margin adds 10 / 512, about 2 percent.
    if (splits.splitCount >= 2)
    {
        // Ten texels of margin, so that filtering near a cascade's edge stays inside it.
        ex += ex / float(shadowResolution) * 10.0f;
        ey += ey / float(shadowResolution) * 10.0f;
    }
    const Vector3f centre = lightFrame.MultiplyPoint3(Vector3f(px, py, pz));
    // Whole texels only, so that the shadow does not crawl as the camera moves.
    const float texelX = ex / float(shadowResolution);
    // Taken after the margin is added, because the snapping must use the texel size of the final
    // box.
    const float texelY = ey / float(shadowResolution);
    // fmod keeps the sign of its first argument, so positions snap towards zero: with a texel of
    // 0.25, 1.1 becomes 1.0 and -1.1 becomes -1.0.
    const double fx = std::fmod(double(Dot(axisX, centre)), double(texelX));
    const double fy = std::fmod(double(Dot(axisY, centre)), double(texelY));
    const Vector3f position = centre - axisX * float(fx) - axisY * float(fy) - axisZ * (ez * 0.5f * 1.2f);

    // The view stands 1.2 radii behind the centre, so for radius 10 the sphere lies at depths 2 to
    // 22 and the planes at 1 and 23. A positive offset moves the near plane back by ten times its
    // value; a negative one counts as zero.
    projection.SetOrtho(-ex * 0.5f, ex * 0.5f, -ey * 0.5f, ey * 0.5f, 0.1f * ez * 0.5f - std::max(splits.nearPlaneOffset, 0.0f) * 10.0f,
        2.3f * ez * 0.5f);
    Matrix4x4f shadowToWorld;
    // The z axis is negated because a view looks down its own -z, which has to be the light's
    // direction.
    shadowToWorld.SetPositionAndAxes(position, axisX, axisY, -axisZ);
    Matrix4x4f::Invert(shadowToWorld, view);
    return true;
}

// The split data stays reset on success too: this view supplies neither planes nor a sphere.
bool ComputeSpotShadowView(const SharedLightData& light, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    view.SetIdentity();
    projection.SetIdentity();
    split.Reset();
    if (light.m_Type != kLightSpot)
        return false;
    // Light space looks along +z and view space along -z. Multiplying from the left negates only
    // the z row.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4Scalar(flip, light.m_WorldToLight, view);
    projection.SetPerspectiveCotan(light.m_SpotCotangent, ShadowNearPlane(light), light.m_Range);
    return true;
}

bool ComputePointShadowView(const SharedLightData& light, int32_t face, float fieldOfViewBias, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split)
{
    view.SetIdentity();
    projection.SetIdentity();
    split.Reset();
    // The cast turns a negative face into a huge number, so one comparison refuses both -1 and 6.
    if (light.m_Type != kLightPoint || uint32_t(face) > 5)
        return false;
    // Only the light's position is read, so turning a point light does not turn its faces.
    const Vector3f position = light.m_LightToWorld.GetPosition();
    const CubemapFaceBasis& basis = kCubemapFaceBases[face];
    Matrix4x4f rotation, translation;
    rotation.SetBasisTransposed(basis.right, basis.up, basis.back);
    translation.SetTranslate(-position);
    MultiplyMatrices4x4Scalar(rotation, translation, view);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& normal = kCubeEdgeDirections[kCubemapFacePlaneNormals[face][i]];
        // Each plane passes through the light, which puts the light at distance zero from all
        // four.
        split.cullingPlanes[i] = Plane(normal, -Dot(normal, position));
    }
    split.cullingPlaneCount = 4;
    // A face spans 90 degrees; the bias widens it so that neighbouring faces overlap. The far
    // plane lies one percent past the range.
    projection.SetPerspective(fieldOfViewBias + 90.0f, 1.0f, ShadowNearPlane(light), light.m_Range * 1.01f);
    return true;
}
