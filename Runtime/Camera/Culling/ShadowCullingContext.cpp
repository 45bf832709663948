/*
 * Gathers a camera's matrices, planes and shadow sphere into one context, then uses it to decide
 * which shadow cascades each caster box belongs to, as a bit mask per box. The context is built
 * first, because the plane and mask code below reads its shadow planes, clip distances, view
 * direction and shadow distance. For a batch of boxes, the cascade planes and spheres are prepared
 * once and then shared by an eight-box, a four-box and a one-box path. The three paths repeat the
 * same float operations in the same order, so a change to one has to be made in the others too.
 */
#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include "Runtime/Math/BoxLanes.h"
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

#include "Runtime/Math/BoxLanes8.h"
#if KAVRI_AVX_BOX_LANES
// The cascade masks take eight boxes a step on processors with AVX (checked at run time).
#define KAVRI_CASCADE_MASKS_AVX 1
#include "Runtime/Utilities/ProcessorFeatures.h"
#endif

// Fills the whole context from the camera. The order matters: the sphere setup near the end reads
// fields written earlier, and the shadow planes are copied from camera planes that must already be
// final.
void BuildShadowCullingContext(Camera& camera, Shader* replacementShader, int32_t replacementTag, const SceneCullingParameters& parameters,
    float shadowDistance, bool useSphere, ShadowCullingContext& out)
{
    // Clears before anything is written, so fields that are filled only under a condition, such as
    // the eye matrices of a camera without stereo, read as zero.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    camera.GetClipToWorldMatrix(out.clipToWorld);
    out.cullingMatrix = camera.GetCullingMatrix();
    out.nearClip = out.projectionNear = camera.GetNearClipPlane();
    out.farClip = out.projectionFar = camera.GetFarClipPlane();
    out.fieldOfView = camera.GetFieldOfView();
    out.aspect = camera.GetAspect();
    camera.CalculateCullingProjection(out.projectionNear, out.projectionFar, out.fieldOfView, out.aspect, out.projection);
    Matrix4x4f shadowProjection;
    // Same projection as above but with the shadow distance as its far plane, which gives a
    // world-to-clip matrix that ends where shadows end.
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
    // The camera looks down its negative Z axis. A degenerate matrix with an axis shorter than
    // 0.00001 gives a zero view direction instead of a division by almost nothing.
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
    // Writes the far plane as base distance plus range, the form the shadow planes use below.
    // Later code can then move the plane by adding a difference of ranges: with a base of b, the
    // camera plane is at b + 1000 and the shadow plane at b + 150 for a far clip of 1000 and a
    // shadow distance of 150.
    out.cameraPlanes[kFrustumPlaneFar].m_Distance = out.baseDistance + out.farClip;
    std::copy(out.cameraPlanes, out.cameraPlanes + 6, out.shadowCullingPlanes);
    out.shadowCullingPlanes[kFrustumPlaneFar].m_Distance = out.baseDistance + shadowDistance;
    std::copy(parameters.layerCullDistances, parameters.layerCullDistances + kCameraLayerCount, out.layerCullDistances);
    out.layerCullSpherical = parameters.layerCullMode == kLayerCullSpherical ? 1 : 0;
    out.shadowDistance = shadowDistance;
    // Has to follow the shadow distance, projection far, orthographic flag, field of view,
    // position and camera matrix, all of which it reads back from the context.
    SetupShadowCullingSphere(out, useSphere);
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    // Keeps a pointer, not a copy, so the parameters must stay alive for as long as this pointer
    // is used.
    out.sceneCullingParameters = &parameters;
}

// Gives the sphere centre's place along the view as a share of the shadow distance, between 0 and
// 0.4. A wider view pulls the centre back towards the camera: 60 degrees gives 0.4 * (1 - 60 /
// 180), about 0.267, and 180 degrees gives 0.
float GetShadowSphereCenterFraction(bool orthographic, float fieldOfViewDegrees)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfViewDegrees / 180.0f, 0.0f, 1.0f);
}

// Places the sphere so that centre offset plus radius equals the shadow distance. At distance 150
// and 60 degrees the centre lies 40 ahead with a radius of 110, so the sphere's far point on the
// view axis is exactly 150 from the camera.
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
        // Stands for no limit. The square taken below is about 1e30, which still fits in a float,
        // so a squared-distance comparison stays finite and ordinary points pass it.
        context.shadowSphereRadius = 1e15f;
        context.useShadowSphere = 0;
    }
    context.shadowSphereRadiusSquared = context.shadowSphereRadius * context.shadowSphereRadius;
}

// Packs fade values so that v * z + w climbs from 0 to 1 over the last fifth of the shadow
// distance before the fade distance. With both distances at 100, z is 0.05 and w is -4: a v of 80
// gives 0 and a v of 100 gives 1. The shadow distance must not be zero when fading.
Vector4f ComputeLightShadowData(float cameraFarClip, float shadowStrength, float shadowDistance, float fadeDistance)
{
    if (fadeDistance > 0.0f)
    {
        const float z = 1.0f / (0.2f * shadowDistance);
        return Vector4f(1.0f - shadowStrength, cameraFarClip / shadowDistance, z, -(fadeDistance - 0.2f * shadowDistance) * z);
    }
    // Without a fade distance the slope is 0 and the offset 1, so v * z + w is 1 at whatever
    // finite distance.
    return Vector4f(1.0f - shadowStrength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

// Supplies the two distances in the form ComputeLightShadowData takes them. With a sphere, the
// fade ends at its radius rather than at the shadow distance, and w of the sphere vector says
// which case applies. All three outputs are written unconditionally, so none may be null.
void GetShadowFadeParameters(const ShadowCullingContext& context, Vector4f* sphere, float* shadowDistance, float* fadeDistance)
{
    const bool use = context.useShadowSphere != 0;
    *shadowDistance = context.shadowDistance;
    *fadeDistance = use ? context.shadowSphereRadius : context.shadowDistance;
    *sphere = Vector4f(context.shadowSphereCenter.x, context.shadowSphereCenter.y, context.shadowSphereCenter.z, use ? 1.0f : 0.0f);
}

// Finds how far something of half size margin must travel along a unit direction to be fully past
// the nearest plane. The ratio e is the sine of the angle between path and plane and f its cosine,
// so margin / (e / f) is the extra path for the part that lags behind. With t = 10, a plane
// distance of 6 and a margin of 3, e is 0.6, f is 0.8 and the result is about 10 + 4 = 14.
float ExtendDistanceToPlanes(const Vector3f& direction, const Vector3f& origin, float margin, const Plane* planes, int32_t count)
{
    int index = -1;
    const float t = IntersectRayPlanesNearest(Ray(origin, direction), planes, count, &index);
    // With no plane ahead there is nothing to reach, so the sweep has no length.
    if (index < 0)
        return 0.0f;
    const float e = std::fabs(planes[index].GetDistanceToPoint(origin)) / (t + 1e-4f);
    // The clamp keeps rounding from putting a negative number under the root. On a head-on path f
    // nears zero, e / f grows very large and the margin term fades away, leaving about t.
    const float f = std::sqrt(std::max(0.0f, 1.0f - e * e));
    return margin / (e / f + 1e-4f) + t;
}

// Tests both ends with squared lengths, so no root is needed, and with strict comparisons, so
// equality or a NaN fails. MasksOfFour and MasksOfEight spell out these same sums and must stay in
// step with them.
bool SphereContainsCapsule(const Capsule& capsule, const Vector3f& center, float radius)
{
    const float r2 = radius * radius;
    const float c2 = capsule.m_Radius * capsule.m_Radius;
    return r2 > SqrMagnitude(capsule.m_Start - center) + c2 && r2 > SqrMagnitude(capsule.m_End - center) + c2;
}

static_assert(kMaxCascadeCullingPlanes == kMaxShadowCasterCullingPlanes, "a cascade's planes are built by the caster planes' routine");

// Moves the near and far planes of the shadow frustum to one cascade's range, then has the caster
// routine derive the planes that bound casters for this light. Returns the number of planes
// written; outPlanes needs room for kMaxCascadeCullingPlanes.
int32_t BuildCascadeCullingPlanes(const ShadowCullingContext& context, const ShadowCascadeInfo& cascade, int32_t index, int32_t count,
    const Vector3f& lightDirection, Plane* outPlanes)
{
    Plane planes[6];
    std::copy(context.shadowCullingPlanes, context.shadowCullingPlanes + 6, planes);
    // Receivers pick a cascade by its sphere, which reaches past the slice's far distance: casters
    // that shadow that part of the sphere belong to the cascade too.
    float farDistance = cascade.farDistance;
    // Projects the sphere onto the view direction and takes its deepest point. A slice ending at
    // 40 whose sphere is centred 30 ahead with radius 18 is extended to 48. A zero radius leaves
    // the slice's own far distance.
    if (cascade.sphereRadius > 0.0f)
        farDistance = std::max(farDistance, Dot(cascade.sphereCenter - context.cameraPosition, context.viewDirection) + cascade.sphereRadius);
    // The stored plane already includes the shadow distance, so only the difference is added. With
    // a shadow distance of 150 and a far distance of 48, b + 150 becomes b + 48.
    planes[kFrustumPlaneFar].m_Distance += farDistance - context.shadowDistance;
    // At the cascade's own near distance: the plane is only used when it faces the light, and then
    // nothing nearer the camera can throw a shadow past it.
    planes[kFrustumPlaneNear].m_Distance -= cascade.nearDistance - context.nearClip;
    // The side planes are the whole shadow frustum's; they only shape the silhouette edges.
    uint32_t skip = kSkipSidePlanes;
    // The first cascade also skips the near plane and the last one the far plane, so cascades in
    // between are the ones that leave both to the caster routine.
    if (index == 0)
        skip |= 1u << kFrustumPlaneNear;
    if (index == count - 1)
        skip |= 1u << kFrustumPlaneFar;
    // Cascade distances are passed as multiples of the projection's near and far distances. The
    // extended far distance is used here too, so that the factor agrees with the far plane moved
    // above.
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
        // Borrowed, not copied: the six planes must outlive this object.
        const Plane* planes;
        // Runs parallel to denominators: entry k of both describes the same plane, and only the
        // first count entries are set.
        int32_t indices[6];
        float denominators[6];
        int32_t count;

        DirectionPlanes(const Vector3f& direction, const Plane* cameraPlanes) : planes(cameraPlanes), count(0)
        {
            for (int32_t i = 0; i < 6; ++i)
            {
                const float den = Dot(planes[i].m_Normal, direction);
                // Keeps planes the direction runs into against their normal. The negated test also
                // drops a NaN, and nearly parallel planes are dropped because dividing by such a
                // small denominator would give a huge, unstable distance.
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
                // For a plane with normal (0, 1, 0) and distance 0, an origin at height 10 and a
                // straight downward direction, this is -10 / -1 = 10. An origin already behind the
                // plane gives a negative value and is passed over.
                const float t = (-Dot(plane.m_Normal, origin) - plane.m_Distance) / denominators[k];
                // The strict comparison keeps the earlier plane on a tie, and the four- and
                // eight-lane versions do the same.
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
            // Rounds up to whole packets: 9 planes take 3 packets, with the last 3 lanes padded.
            // The arrays hold at most 12 planes.
            packetCount = (count + 3) / 4;
            for (int32_t k = 0; k < packetCount * 4; ++k)
            {
                const int32_t packet = k / 4, lane = k % 4;
                const bool real = k < count;
                const Vector3f n = real ? planes[k].m_Normal : Vector3f(0, 0, 0);
                nx[packet][lane] = n.x;
                ny[packet][lane] = n.y;
                nz[packet][lane] = n.z;
                // Absolute normals turn the box extent into its half size along the normal, so the
                // full sum is the signed distance of the corner furthest in front. With normal
                // (0.6, 0.8, 0) and extent (5, 5, 1) the half size is 7: a centre 6 behind the
                // plane gives 1 and is kept, one 8 behind gives -1 and is dropped.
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
            // A box that just touches a plane sums to zero and is kept, and with no planes at all
            // each box is contained.
            return _mm_movemask_ps(behind) == 0;
        }

        // Indexed by packet, then lane. The alignment is required, because _mm_load_ps faults on
        // an address that is not a multiple of 16.
        alignas(16) float nx[3][4], ny[3][4], nz[3][4], ax[3][4], ay[3][4], az[3][4], d[3][4];
        int32_t packetCount = 0;
    };
    static_assert(kMaxCascadeCullingPlanes <= 12, "three packets hold a cascade's planes");

    // A cascade's planes spread over four lanes, for four boxes at a time.
    struct CascadePlaneLanes
    {
        void Build(const Plane* planes, int32_t count)
        {
            planeCount = count;
            for (int32_t k = 0; k < count; ++k)
                lanes[k].Set(planes[k]);
        }

        // Lanes whose box some plane has wholly behind it (the sums of CascadePlanePackets, in its order).
        __m128 Behind(const BoxLanes& boxes) const
        {
            __m128 behind = _mm_setzero_ps();
            // Joins the planes' results, so one plane is enough to mark a lane, and zero planes
            // mark none.
            for (int32_t k = 0; k < planeCount; ++k)
                behind = _mm_or_ps(behind, lanes[k].Behind(boxes));
            return behind;
        }

        PlaneLanes lanes[kMaxCascadeCullingPlanes];
        int32_t planeCount = 0;
    };

    inline __m128 Lanes(float value) { return _mm_set1_ps(value); }
    // Each mask lane must be all ones or all zeros, as comparisons produce them, since the choice
    // is made bit by bit.
    inline __m128 Select(__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }
    // Negative zero has only the sign bit set, so clearing that bit gives the absolute value.
    inline __m128 AbsLanes(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

    // What the masks of one call read, built once: the cascades' light-space centres and planes.
    struct CascadeMaskRules
    {
        // Does the work that doesn't depend on a box. The count must already lie between 0 and
        // kMaxShadowCascades, because it indexes the table below and sizes the loops over fixed
        // arrays. The light planes are picked from the context's shadow planes, so lengths are
        // measured to the edge of the shadow frustum.
        CascadeMaskRules(const ShadowCascadeInfo* cascadeInfos, int32_t count, const Matrix4x4f& rotation, const Vector3f& direction,
            const ShadowCullingContext& context, int32_t cullMode)
            : cascades(cascadeInfos), cascadeCount(count), mode(cullMode), worldToLightRotation(rotation), lightDirection(direction),
              lightPlanes(direction, context.shadowCullingPlanes)
        {
            // Bit i stands for cascade i, so three cascades start as 7. Unless mode is 1 this is
            // the starting mask, and a disabled cascade keeps its bit there, since the plane tests
            // pass over it.
            static const uint32_t kInitialMasks[kMaxShadowCascades + 1] = {0, 1, 3, 7, 15};
            initialMask = kInitialMasks[cascadeCount];
            for (int32_t k = 0; k < lightPlanes.count; ++k)
            {
                const Plane& plane = lightPlanes.planes[lightPlanes.indices[k]];
                // The order is a contract with ExtendDistances and ExtendDistancesOfEight, which
                // read rows 0 to 2 as the normal, 3 as the distance and 4 as the denominator.
                const float values[5] = {plane.m_Normal.x, plane.m_Normal.y, plane.m_Normal.z, plane.m_Distance, lightPlanes.denominators[k]};
                for (int32_t v = 0; v < 5; ++v)
                    SpreadOverLanes(values[v], lightPlaneLanes[k][v]);
            }
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                if (cascades[i].enabled == 0)
                    continue;
                // Ends as the highest enabled index, which lets the wide paths leave the sphere
                // loop without a containment test that could no longer matter.
                lastEnabled = i;
                if (mode == 1)
                {
                    // Only a rotation is applied, with no translation. Box centres go through the
                    // same rotation, so differences between the two are still true offsets, now
                    // measured along the light's axes.
                    lightSpaceCenters[i] = worldToLightRotation.MultiplyVector3(cascades[i].sphereCenter);
                    const Vector3f& s = lightSpaceCenters[i];
                    const Vector3f& centre = cascades[i].sphereCenter;
                    const float radius = cascades[i].sphereRadius;
                    const float values[kSphereLaneCount] = {s.x, s.y, s.z, radius, radius * radius, centre.x, centre.y, centre.z};
                    for (int32_t v = 0; v < kSphereLaneCount; ++v)
                        SpreadOverLanes(values[v], sphereLanes[i][v]);
                }
                // A lone cascade gets no planes. The mask functions check the same condition
                // before they read packets or planeLanes, so the checks must change together.
                if (cascadeCount > 1)
                {
                    Plane planes[kMaxCascadeCullingPlanes];
                    const int32_t planeCount = BuildCascadeCullingPlanes(context, cascades[i], i, cascadeCount, lightDirection, planes);
                    packets[i].Build(planes, planeCount);
                    planeLanes[i].Build(planes, planeCount);
                }
            }
        }

        // Builds the mask in two passes. In mode 1 the sphere pass sets bits from nothing,
        // otherwise all cascades start set; the plane pass then only clears bits. The wide
        // versions reproduce this function, which makes it the one to read first.
        uint32_t MaskOf(const AABB& box) const
        {
            uint32_t mask = initialMask;
            if (mode == 1)
            {
                mask = 0;
                // The length of the extent is the radius of the sphere around the box, and that
                // sphere stands in for the box throughout this pass.
                const float t = Magnitude(box.GetExtent());
                const float length = lightPlanes.ExtendDistance(box.GetCenter(), t);
                // The capsule is the caster's sphere swept along the light until it is past the
                // shadow frustum, that is, the space its shadow can fall in.
                const Capsule capsule(box.GetCenter(), box.GetCenter() + lightDirection * length, t);
                const Vector3f p = worldToLightRotation.MultiplyVector3(box.GetCenter());
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (cascades[i].enabled == 0)
                        continue;
                    const Vector3f& s = lightSpaceCenters[i];
                    const float h = cascades[i].sphereRadius + t;
                    // The squared offset between the centres seen along the light, where only x
                    // and y count.
                    const float across = (p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y);
                    // The box is out when its centre lies beyond the cascade sphere's far side
                    // along light-space z, as its shadow runs onward, not back. With a sphere of
                    // radius 10 at z 50, a box radius of 2 and no sideways offset, the limit is 50
                    // + 12 = 62. The first comparison must come first, because it keeps a negative
                    // value out of the root.
                    if (h * h >= across && !(p.z > s.z + std::sqrt(h * h - across)))
                    {
                        mask |= 1u << i;
                        // Once one cascade's sphere passes this test, later cascades are not
                        // tried. A box that hits cascade 0 and then passes here on cascade 1 gets
                        // mask 3, even if it also touches cascade 2.
                        if (SphereContainsCapsule(capsule, cascades[i].sphereCenter, cascades[i].sphereRadius))
                            break;
                    }
                }
            }
            if (cascadeCount > 1)
            {
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    // Clearing a bit here does not reopen the sphere search, so a cascade that the
                    // early exit left out stays out.
                    if (cascades[i].enabled != 0 && (mask & (1u << i)) != 0 && !packets[i].Contains(box))
                        mask &= ~(1u << i);
                }
            }
            return mask;
        }

        // MaskOf for four boxes at once: every lane takes MaskOf's float operations in MaskOf's
        // order (no contraction, the same square roots and divisions), so the masks are the same
        // bits; a lane that left the sphere loop early is held out of the later cascades.
        void MasksOfFour(const BoxLanes& boxes, uint32_t* outMasks) const
        {
            const __m128 cx = boxes.cx, cy = boxes.cy, cz = boxes.cz, ex = boxes.ex, ey = boxes.ey, ez = boxes.ez;
            __m128i mask = _mm_set1_epi32(int32_t(initialMask));
            if (mode == 1)
            {
                mask = _mm_setzero_si128();
                const __m128 t = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez)));
                const __m128 length = ExtendDistances(cx, cy, cz, t);
                const __m128 endX = _mm_add_ps(cx, _mm_mul_ps(Lanes(lightDirection.x), length));
                const __m128 endY = _mm_add_ps(cy, _mm_mul_ps(Lanes(lightDirection.y), length));
                const __m128 endZ = _mm_add_ps(cz, _mm_mul_ps(Lanes(lightDirection.z), length));
                // The elements are stored by column, so a row of the rotation is read at steps of
                // four, and the translation elements are not used.
                const float* m = worldToLightRotation.m_Data;
                const __m128 px = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lanes(m[0]), cx), _mm_mul_ps(Lanes(m[4]), cy)), _mm_mul_ps(Lanes(m[8]), cz));
                const __m128 py = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lanes(m[1]), cx), _mm_mul_ps(Lanes(m[5]), cy)), _mm_mul_ps(Lanes(m[9]), cz));
                const __m128 pz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lanes(m[2]), cx), _mm_mul_ps(Lanes(m[6]), cy)), _mm_mul_ps(Lanes(m[10]), cz));
                const __m128 capsuleRadiusSquared = _mm_mul_ps(t, t);
                // All ones in a lane means that box is still looking; a lane is cleared where
                // MaskOf would leave its loop.
                __m128 searching = _mm_castsi128_ps(_mm_set1_epi32(-1));
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (cascades[i].enabled == 0)
                        continue;
                    const float(*sphere)[4] = sphereLanes[i];
                    const __m128 h = _mm_add_ps(_mm_load_ps(sphere[kSphereRadius]), t);
                    const __m128 dx = _mm_sub_ps(px, _mm_load_ps(sphere[kSphereLightX])), dy = _mm_sub_ps(py, _mm_load_ps(sphere[kSphereLightY]));
                    const __m128 across = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
                    const __m128 hh = _mm_mul_ps(h, h);
                    // Where hh < across the root is NaN, but the first test already failed there.
                    const __m128 reach = _mm_add_ps(_mm_load_ps(sphere[kSphereLightZ]), _mm_sqrt_ps(_mm_sub_ps(hh, across)));
                    // The not-greater comparison is true for a NaN, just like the negated test in
                    // MaskOf. An ordinary less-or-equal would give other masks for such values.
                    const __m128 hit = _mm_and_ps(searching, _mm_and_ps(_mm_cmpge_ps(hh, across), _mm_cmpngt_ps(pz, reach)));
                    mask = _mm_or_si128(mask, _mm_and_si128(_mm_castps_si128(hit), _mm_set1_epi32(int32_t(1u << i))));
                    // Leaving the loop after the last cascade changes nothing.
                    if (i == lastEnabled)
                        break;
                    // SphereContainsCapsule, both ends.
                    const __m128 radiusSquared = _mm_load_ps(sphere[kSphereRadiusSquared]);
                    const __m128 centreX = _mm_load_ps(sphere[kSphereCentreX]), centreY = _mm_load_ps(sphere[kSphereCentreY]),
                                 centreZ = _mm_load_ps(sphere[kSphereCentreZ]);
                    const __m128 startX = _mm_sub_ps(cx, centreX), startY = _mm_sub_ps(cy, centreY), startZ = _mm_sub_ps(cz, centreZ);
                    const __m128 toEndX = _mm_sub_ps(endX, centreX), toEndY = _mm_sub_ps(endY, centreY), toEndZ = _mm_sub_ps(endZ, centreZ);
                    const __m128 startSquared =
                        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(startX, startX), _mm_mul_ps(startY, startY)), _mm_mul_ps(startZ, startZ)), capsuleRadiusSquared);
                    const __m128 endSquared =
                        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(toEndX, toEndX), _mm_mul_ps(toEndY, toEndY)), _mm_mul_ps(toEndZ, toEndZ)), capsuleRadiusSquared);
                    const __m128 contained = _mm_and_ps(_mm_cmpgt_ps(radiusSquared, startSquared), _mm_cmpgt_ps(radiusSquared, endSquared));
                    // A lane stops only where it both hit and was contained, because MaskOf tests
                    // containment only after a hit.
                    searching = _mm_andnot_ps(_mm_and_ps(hit, contained), searching);
                    if (_mm_movemask_ps(searching) == 0)
                        break;
                }
            }
            if (cascadeCount > 1)
            {
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (cascades[i].enabled == 0)
                        continue;
                    const __m128i bit = _mm_set1_epi32(int32_t(1u << i));
                    const __m128i hasBit = _mm_cmpeq_epi32(_mm_and_si128(mask, bit), bit);
                    // Saves the plane tests when none of the four boxes still has this cascade.
                    if (_mm_movemask_epi8(hasBit) == 0)
                        continue;
                    const __m128 behind = planeLanes[i].Behind(boxes);
                    // Clears this cascade's bit in the lanes that lie behind a plane and leaves
                    // their other bits alone.
                    mask = _mm_andnot_si128(_mm_and_si128(_mm_castps_si128(behind), bit), mask);
                }
            }
            // The output needs room for four masks but no alignment; lane k holds the mask of box
            // k.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outMasks), mask);
        }

        // DirectionPlanes::ExtendDistance for four origins.
        __m128 ExtendDistances(__m128 ox, __m128 oy, __m128 oz, __m128 margin) const
        {
            __m128 best = Lanes(-1.0f);
            __m128 found = _mm_setzero_ps();
            __m128 distance = _mm_setzero_ps();
            for (int32_t k = 0; k < lightPlanes.count; ++k)
            {
                const float(*plane)[4] = lightPlaneLanes[k];
                const __m128 dot = _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_load_ps(plane[0]), ox), _mm_mul_ps(_mm_load_ps(plane[1]), oy)), _mm_mul_ps(_mm_load_ps(plane[2]), oz));
                const __m128 d = _mm_load_ps(plane[3]);
                // Flipping the sign bit negates exactly as the scalar code does. Subtracting dot
                // from zero would differ for a zero.
                const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_xor_ps(dot, Lanes(-0.0f)), d), _mm_load_ps(plane[4]));
                // A lane of found is either zero or all ones, and all ones read as a float is NaN,
                // which never equals zero. The equality therefore means that no plane has been
                // taken yet, in which case the first positive t wins whatever best holds.
                const __m128 take = _mm_and_ps(_mm_cmpgt_ps(t, _mm_setzero_ps()), _mm_or_ps(_mm_cmpeq_ps(found, _mm_setzero_ps()), _mm_cmplt_ps(t, best)));
                best = Select(take, t, best);
                // The sum is the origin's signed distance to the chosen plane, kept now because
                // each lane may have chosen a different one.
                distance = Select(take, _mm_add_ps(dot, d), distance);
                found = _mm_or_ps(found, take);
            }
            const __m128 e = _mm_div_ps(AbsLanes(distance), _mm_add_ps(best, Lanes(1e-4f)));
            // The operand order matters: _mm_max_ps returns its second operand when either is NaN,
            // so a NaN becomes zero, as with std::max and zero as its first argument.
            const __m128 f = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(Lanes(1.0f), _mm_mul_ps(e, e)), _mm_setzero_ps()));
            const __m128 length = _mm_add_ps(_mm_div_ps(margin, _mm_add_ps(_mm_div_ps(e, f), Lanes(1e-4f))), best);
            // Lanes without a plane have computed with the starting -1, so their result is
            // meaningless; the mask turns it into the zero that the scalar version returns.
            return _mm_and_ps(found, length);
        }

#if KAVRI_CASCADE_MASKS_AVX
        // MasksOfFour for eight boxes, the two halves' lanes side by side: the same operations in
        // the same order on 256-bit lanes (no multiply-add: only "avx" is enabled), and a
        // cascade's bit is kept as a lane mask until the end.
        KAVRI_AVX void MasksOfEight(const BoxLanes& low, const BoxLanes& high, uint32_t* outMasks) const
        {
            const BoxLanes8 boxes(low, high);
            const __m256 cx = boxes.cx, cy = boxes.cy, cz = boxes.cz, ex = boxes.ex, ey = boxes.ey, ez = boxes.ez;
            const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            __m256 hits[kMaxShadowCascades];
            // Holds a full-lane yes or no per cascade instead of bits. In mode 1 they start empty,
            // so a cascade that is disabled or never reached keeps no box; otherwise they start
            // full and only the planes remove boxes.
            for (int32_t i = 0; i < kMaxShadowCascades; ++i)
                hits[i] = mode == 1 ? _mm256_setzero_ps() : all;
            if (mode == 1)
            {
                const __m256 t = _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez)));
                const __m256 length = ExtendDistancesOfEight(cx, cy, cz, t);
                const __m256 endX = _mm256_add_ps(cx, _mm256_mul_ps(_mm256_set1_ps(lightDirection.x), length));
                const __m256 endY = _mm256_add_ps(cy, _mm256_mul_ps(_mm256_set1_ps(lightDirection.y), length));
                const __m256 endZ = _mm256_add_ps(cz, _mm256_mul_ps(_mm256_set1_ps(lightDirection.z), length));
                const float* m = worldToLightRotation.m_Data;
                const __m256 px = _mm256_add_ps(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), cx), _mm256_mul_ps(_mm256_set1_ps(m[4]), cy)), _mm256_mul_ps(_mm256_set1_ps(m[8]), cz));
                const __m256 py = _mm256_add_ps(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[1]), cx), _mm256_mul_ps(_mm256_set1_ps(m[5]), cy)), _mm256_mul_ps(_mm256_set1_ps(m[9]), cz));
                const __m256 pz = _mm256_add_ps(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[2]), cx), _mm256_mul_ps(_mm256_set1_ps(m[6]), cy)), _mm256_mul_ps(_mm256_set1_ps(m[10]), cz));
                const __m256 capsuleRadiusSquared = _mm256_mul_ps(t, t);
                __m256 searching = all;
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (cascades[i].enabled == 0)
                        continue;
                    const float(*sphere)[4] = sphereLanes[i];
                    // Reads one of the four equal copies and repeats it over eight lanes, so the
                    // rows prepared for the four-box path serve here as well.
                    const __m256 h = _mm256_add_ps(_mm256_broadcast_ss(&sphere[kSphereRadius][0]), t);
                    const __m256 dx = _mm256_sub_ps(px, _mm256_broadcast_ss(&sphere[kSphereLightX][0]));
                    const __m256 dy = _mm256_sub_ps(py, _mm256_broadcast_ss(&sphere[kSphereLightY][0]));
                    const __m256 across = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
                    const __m256 hh = _mm256_mul_ps(h, h);
                    const __m256 reach = _mm256_add_ps(_mm256_broadcast_ss(&sphere[kSphereLightZ][0]), _mm256_sqrt_ps(_mm256_sub_ps(hh, across)));
                    // The unordered form of not-greater is true for a NaN, which matches the
                    // comparison in the four-box path.
                    const __m256 hit = _mm256_and_ps(searching, _mm256_and_ps(_mm256_cmp_ps(hh, across, _CMP_GE_OS), _mm256_cmp_ps(pz, reach, _CMP_NGT_US)));
                    hits[i] = hit;
                    if (i == lastEnabled)
                        break;
                    const __m256 radiusSquared = _mm256_broadcast_ss(&sphere[kSphereRadiusSquared][0]);
                    const __m256 centreX = _mm256_broadcast_ss(&sphere[kSphereCentreX][0]), centreY = _mm256_broadcast_ss(&sphere[kSphereCentreY][0]),
                                 centreZ = _mm256_broadcast_ss(&sphere[kSphereCentreZ][0]);
                    const __m256 startX = _mm256_sub_ps(cx, centreX), startY = _mm256_sub_ps(cy, centreY), startZ = _mm256_sub_ps(cz, centreZ);
                    const __m256 toEndX = _mm256_sub_ps(endX, centreX), toEndY = _mm256_sub_ps(endY, centreY), toEndZ = _mm256_sub_ps(endZ, centreZ);
                    const __m256 startSquared = _mm256_add_ps(
                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(startX, startX), _mm256_mul_ps(startY, startY)), _mm256_mul_ps(startZ, startZ)),
                        capsuleRadiusSquared);
                    const __m256 endSquared = _mm256_add_ps(
                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(toEndX, toEndX), _mm256_mul_ps(toEndY, toEndY)), _mm256_mul_ps(toEndZ, toEndZ)),
                        capsuleRadiusSquared);
                    const __m256 contained =
                        _mm256_and_ps(_mm256_cmp_ps(radiusSquared, startSquared, _CMP_GT_OS), _mm256_cmp_ps(radiusSquared, endSquared, _CMP_GT_OS));
                    searching = _mm256_andnot_ps(_mm256_and_ps(hit, contained), searching);
                    if (_mm256_movemask_ps(searching) == 0)
                        break;
                }
            }
            if (cascadeCount > 1)
            {
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (cascades[i].enabled == 0 || _mm256_movemask_ps(hits[i]) == 0)
                        continue;
                    __m256 behind = _mm256_setzero_ps();
                    // A plane loop as in CascadePlaneLanes::Behind, run over the same prepared
                    // planes with eight boxes to each.
                    for (int32_t k = 0; k < planeLanes[i].planeCount; ++k)
                        behind = _mm256_or_ps(behind, BehindPlaneOfEight(planeLanes[i].lanes[k], boxes));
                    hits[i] = _mm256_andnot_ps(behind, hits[i]);
                }
            }
            __m256 mask = _mm256_setzero_ps();
            // Turns the lane masks into cascade bits: a box that hit cascades 0 and 2 gets 1 | 4 =
            // 5. The float forms of and and or are used because AVX alone has no 256-bit integer
            // versions.
            for (int32_t i = 0; i < cascadeCount; ++i)
                mask = _mm256_or_ps(mask, _mm256_and_ps(hits[i], _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(1u << i)))));
            // Writes eight masks, those of the low half's boxes first.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(outMasks), _mm256_castps_si256(mask));
        }

        // Bitwise: a blend would be rewritten through the integer lanes AVX lacks.
        static KAVRI_AVX __m256 SelectOfEight(__m256 mask, __m256 yes, __m256 no) { return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no)); }

        // ExtendDistances for eight origins.
        KAVRI_AVX __m256 ExtendDistancesOfEight(__m256 ox, __m256 oy, __m256 oz, __m256 margin) const
        {
            __m256 best = _mm256_set1_ps(-1.0f);
            __m256 found = _mm256_setzero_ps();
            __m256 distance = _mm256_setzero_ps();
            for (int32_t k = 0; k < lightPlanes.count; ++k)
            {
                const float(*plane)[4] = lightPlaneLanes[k];
                const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_broadcast_ss(&plane[0][0]), ox), _mm256_mul_ps(_mm256_broadcast_ss(&plane[1][0]), oy)),
                    _mm256_mul_ps(_mm256_broadcast_ss(&plane[2][0]), oz));
                const __m256 d = _mm256_broadcast_ss(&plane[3][0]);
                const __m256 t = _mm256_div_ps(_mm256_sub_ps(_mm256_xor_ps(dot, _mm256_set1_ps(-0.0f)), d), _mm256_broadcast_ss(&plane[4][0]));
                // As in the four-box version, an all-ones lane of found is a NaN, so the ordered
                // equality holds only until the first plane is taken.
                const __m256 take = _mm256_and_ps(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GT_OS),
                    _mm256_or_ps(_mm256_cmp_ps(found, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_cmp_ps(t, best, _CMP_LT_OS)));
                best = SelectOfEight(take, t, best);
                distance = SelectOfEight(take, _mm256_add_ps(dot, d), distance);
                found = _mm256_or_ps(found, take);
            }
            const __m256 e = _mm256_div_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), distance), _mm256_add_ps(best, _mm256_set1_ps(1e-4f)));
            const __m256 f = _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(e, e)), _mm256_setzero_ps()));
            const __m256 length = _mm256_add_ps(_mm256_div_ps(margin, _mm256_add_ps(_mm256_div_ps(e, f), _mm256_set1_ps(1e-4f))), best);
            return _mm256_and_ps(found, length);
        }
#endif

        // Names the rows of sphereLanes. The order has to match the values array in the
        // constructor, which fills the rows by position.
        enum SphereLane
        {
            kSphereLightX,
            kSphereLightY,
            kSphereLightZ,
            kSphereRadius,
            kSphereRadiusSquared,
            kSphereCentreX,
            kSphereCentreY,
            kSphereCentreZ,
            kSphereLaneCount
        };

        static void SpreadOverLanes(float value, float* lanes)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
                lanes[lane] = value;
        }

        // Borrowed, like the two references below: the cascades, rotation and light direction must
        // outlive this object, and changing them after construction would leave the prepared
        // values stale.
        const ShadowCascadeInfo* cascades;
        int32_t cascadeCount;
        int32_t mode;
        // Stays -1 when no cascade is enabled.
        int32_t lastEnabled = -1;
        uint32_t initialMask;
        const Matrix4x4f& worldToLightRotation;
        const Vector3f& lightDirection;
        const DirectionPlanes lightPlanes;
        Vector3f lightSpaceCenters[kMaxShadowCascades];
        // Holds the same planes as planeLanes in another layout: here one box meets four planes at
        // a time, for MaskOf, while there several boxes meet one plane at a time.
        CascadePlanePackets packets[kMaxShadowCascades];
        CascadePlaneLanes planeLanes[kMaxShadowCascades];
        // Each light-space centre, radius, its square and world centre of a cascade's sphere, and
        // each met plane's normal, distance and denominator, spread over four lanes.
        alignas(16) float sphereLanes[kMaxShadowCascades][kSphereLaneCount][4];
        alignas(16) float lightPlaneLanes[6][5][4];
    };

    enum CascadeMaskSteps
    {
        // Eight at a time where the processor has AVX, then four, then one.
        kCascadeMasksWidest,
        kCascadeMasksFourAtATime,
        kCascadeMasksOneByOne,
    };

    // The check at run time is needed even where the AVX code is compiled in, because its
    // instructions would stop the program on a processor without them.
    bool HasEightMaskLanes()
    {
#if KAVRI_CASCADE_MASKS_AVX
        return GetProcessorFeatures().hasAVX != 0;
#else
        return false;
#endif
    }

    // Runs the widest path that steps and the processor allow, then narrower ones for the rest.
    // boxAt supplies a box by index and storeMask receives each mask in rising index order, which
    // lets one loop serve different layouts. Returns how many casters got a mask other than zero.
    template<class BoxAt, class StoreMask>
    int32_t ComputeCascadeCasterMasksOver(int32_t casterCount, BoxAt boxAt, StoreMask storeMask, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
        const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode, CascadeMaskSteps steps)
    {
        // Bounds the count to what the tables and fixed arrays of CascadeMaskRules hold, so
        // further cascades are ignored. A count of zero makes each stored mask zero.
        cascadeCount = std::clamp(cascadeCount, 0, kMaxShadowCascades);
        // With one cascade and mode 0 there is neither a sphere nor a plane test to make. No mask
        // is stored, so the 0 returned here says nothing about what the masks contain.
        if (cascadeCount == 1 && mode == 0)
            return 0;
        const CascadeMaskRules rules(cascades, cascadeCount, worldToLightRotation, lightDirection, context, mode);
        // Boxes side by side in one array are read whole and transposed.
        const auto fourBoxes = [&](int32_t first) {
            // boxAt must return a reference to a box that stays in place, since the addresses are
            // compared below and may be read as an array.
            const AABB& b0 = boxAt(first);
            const AABB& b1 = boxAt(first + 1);
            const AABB& b2 = boxAt(first + 2);
            const AABB& b3 = boxAt(first + 3);
            const bool adjacent = &b1 == &b0 + 1 && &b2 == &b0 + 2 && &b3 == &b0 + 3;
            return adjacent ? BoxLanes(&b0) : BoxLanes(b0, b1, b2, b3);
        };
        int32_t withMask = 0;
        const auto storeMasks = [&](int32_t first, const uint32_t* masks, int32_t count) {
            for (int32_t k = 0; k < count; ++k)
            {
                storeMask(first + k, masks[k]);
                withMask += masks[k] != 0 ? 1 : 0;
            }
        };
        // Shared by the loops, each of which goes on where the one before stopped. With AVX, 23
        // casters are done as 16 in eights, 4 as a four and 3 singly; without it, as 20 in fours
        // and 3 singly.
        int32_t c = 0;
#if KAVRI_CASCADE_MASKS_AVX
        if (steps == kCascadeMasksWidest && HasEightMaskLanes())
        {
            for (; c + 8 <= casterCount; c += 8)
            {
                uint32_t masks[8];
                rules.MasksOfEight(fourBoxes(c), fourBoxes(c + 4), masks);
                storeMasks(c, masks, 8);
            }
        }
#endif
        if (steps != kCascadeMasksOneByOne)
        {
            for (; c + 4 <= casterCount; c += 4)
            {
                uint32_t masks[4];
                rules.MasksOfFour(fourBoxes(c), masks);
                storeMasks(c, masks, 4);
            }
        }
        for (; c < casterCount; ++c)
        {
            const uint32_t mask = rules.MaskOf(boxAt(c));
            storeMasks(c, &mask, 1);
        }
        return withMask;
    }

    // Reads packed boxes and writes masks maskStride bytes apart, so the masks can be a field
    // inside larger records: with a stride of 16, caster 3's mask goes to byte 48. Copying the
    // bytes means the target needs no particular alignment.
    int32_t ComputeCascadeCasterMasksInArray(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
        int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode,
        CascadeMaskSteps steps)
    {
        char* maskBytes = reinterpret_cast<char*>(firstMask);
        return ComputeCascadeCasterMasksOver(
            casterCount, [&](int32_t c) -> const AABB& { return boxes[c]; },
            [&](int32_t c, uint32_t mask) { std::memcpy(maskBytes + size_t(c) * maskStride, &mask, sizeof(mask)); }, cascades, cascadeCount,
            worldToLightRotation, lightDirection, context, mode, steps);
    }
}

// Takes each box through the entry's bounds pointer, which must not be null, and writes the mask
// back into the same entry. The boxes may lie anywhere in memory; four that happen to be
// neighbours are loaded together.
int32_t ComputeCascadeCasterMasks(ShadowCasterCascadeEntry* casters, int32_t casterCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
    const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    return ComputeCascadeCasterMasksOver(
        casterCount, [&](int32_t c) -> const AABB& { return *casters[c].bounds; }, [&](int32_t c, uint32_t mask) { casters[c].cascadeMask = mask; },
        cascades, cascadeCount, worldToLightRotation, lightDirection, context, mode, kCascadeMasksWidest);
}

int32_t ComputeCascadeCasterMasks(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    return ComputeCascadeCasterMasksInArray(boxes, firstMask, maskStride, casterCount, cascades, cascadeCount, worldToLightRotation, lightDirection,
        context, mode, kCascadeMasksWidest);
}

// Keeps to the four-box path and the single-box remainder even where AVX is present, so the paths
// can be run separately on the same input.
int32_t ComputeCascadeCasterMasksFourAtATime(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount,
    const ShadowCascadeInfo* cascades, int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection,
    const ShadowCullingContext& context, int32_t mode)
{
    return ComputeCascadeCasterMasksInArray(boxes, firstMask, maskStride, casterCount, cascades, cascadeCount, worldToLightRotation, lightDirection,
        context, mode, kCascadeMasksFourAtATime);
}

// Sends each box through MaskOf, the scalar form that the wide paths follow.
int32_t ComputeCascadeCasterMasksOneByOne(const AABB* boxes, uint32_t* firstMask, size_t maskStride, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& worldToLightRotation, const Vector3f& lightDirection, const ShadowCullingContext& context, int32_t mode)
{
    return ComputeCascadeCasterMasksInArray(boxes, firstMask, maskStride, casterCount, cascades, cascadeCount, worldToLightRotation, lightDirection,
        context, mode, kCascadeMasksOneByOne);
}

// Reports whether ComputeCascadeCasterMasks will use the eight-box path here. Batches of fewer
// than eight casters still go through the narrower ones.
bool CascadeCasterMasksTakeEightAtATime() { return HasEightMaskLanes(); }
