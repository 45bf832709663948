// Shadow-caster culling: the caster planes against the region they must bound (every point whose
// shadow ray reaches the frustum), the silhouette planes of a box, the caster filters and the culling
// volume, the renderer visibility tests' stated answers, and the caster jobs against a serial pass.
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/OcclusionCullingModuleInterface.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace LightCullingTest;

namespace
{
// A renderer with the fields the caster filters read: static lightmap, matrix and local box.
class FakeCaster : public RenderNodeProvider
{
public:
    // The matrix only translates and the local box is centred on the origin, so matrix and local
    // box together give back the world box. The spot filter tests the local box and the others the
    // world box, so both have to describe the same place for one expected result to hold. The
    // default lightmap index 0xFFFF means no static lightmap.
    explicit FakeCaster(const AABB& worldBox, uint16_t lightmap = 0xFFFF) : RenderNodeProvider(1)
    {
        m_LightmapIndex[0] = lightmap;
        RendererTransformInfo& info = GetTransformInfoForUpdate();
        info.worldMatrix = Matrix4x4f::identity;
        info.worldMatrix.SetTranslate(worldBox.m_Center);
        info.localAABB = AABB(Vector3f(0, 0, 0), worldBox.m_Extent);
        info.worldAABB = worldBox;
    }
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

// Builds an entry that passes admission unless a caller changes it. The shadow mode goes into the
// high bits of lodGroupWord, which leaves the low bits, the LOD group, at 0: no LOD test. Mode 0
// casts nothing and 3 is shadows only. The entry keeps a plain pointer, so the provider has to
// outlive it.
SceneRendererEntry MakeEntry(const RenderNodeProvider* provider, int layer = 0, uint32_t shadowMode = 1)
{
    SceneRendererEntry entry = {};
    entry.sceneCullingMask = kDefaultSceneCullingMask;
    entry.provider = const_cast<RenderNodeProvider*>(provider);
    entry.layer = layer;
    entry.flags = kSceneRendererEnabled;
    entry.lodGroupWord = shadowMode << kSceneRendererShadowShift;
    return entry;
}

// A point counts as inside when its distance to each plane is at least margin: a positive margin
// shrinks the region and a negative one grows it. With no planes the answer is true.
bool InsidePlanes(const Plane* planes, int count, const Vector3f& p, float margin)
{
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(p) < margin)
            return false;
    return true;
}

// Whether p + t v (t >= 0) meets the convex region of the planes, each moved out by margin.
bool RayMeetsPlanes(const Plane planes[6], const Vector3f& p, const Vector3f& v, float margin)
{
    // The ray is clipped to an interval [lo, hi] of t. Its distance to a plane at t is a + b t,
    // which must not be negative. With a = -5 and b = 0.5 the ray enters at t = 10, so lo rises to
    // 10; with b negative the same formula gives the exit and lowers hi. Starting lo at 0 leaves
    // out what lies behind p.
    float lo = 0.0f, hi = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 6; ++i)
    {
        const float a = planes[i].GetDistanceToPoint(p) + margin;
        const float b = Dot(planes[i].m_Normal, v);
        if (std::fabs(b) < 1e-9f)
        {
            // A ray parallel to the plane keeps its distance, so it is either outside for good or
            // not limited by this plane. Dividing by b here would give a huge or undefined t.
            if (a < 0.0f)
                return false;
            continue;
        }
        const float t = -a / b;
        if (b > 0.0f)
            lo = std::max(lo, t);
        else
            hi = std::min(hi, t);
    }
    // The interval is empty when the ray leaves through one plane before it has entered through
    // another.
    return lo <= hi;
}

struct PlaneRegionCase
{
    const char* name;
    bool orthographic;
    int32_t lightType;
    // A direction for directional lights and a position for the others, as
    // ComputeShadowCasterCullingPlanes takes it.
    Vector3f light;
};

// Random points: inside the caster planes exactly when their shadow ray meets the shadow frustum
// (points within a small margin of either answer changing are left out).
void ExpectPlanesBoundCasterRegion(const PlaneRegionCase& c)
{
    ShadowCullingContext context;
    MakeCameraContext(context);
    if (c.orthographic)
    {
        context.orthographic = 1;
        // World space is taken as view space here, so the projection alone is the world to clip
        // matrix. The inverse and the planes derive from it and have to be recomputed after it;
        // otherwise the edge corners would still come from the perspective frustum.
        context.projection.SetOrtho(-10, 10, -10, 10, 0.3f, 100.0f);
        context.worldToClip = context.projection;
        Matrix4x4f::Invert(context.worldToClip, context.clipToWorld);
        ExtractFrustumPlanes(context.worldToClip, context.cameraPlanes);
        std::copy(context.cameraPlanes, context.cameraPlanes + 6, context.shadowCullingPlanes);
        context.shadowCullingPlanes[kFrustumPlaneFar].m_Distance = context.shadowDistance;
    }
    // The corners slide to the shadow distance for a perspective camera; an orthographic box keeps
    // its corners, so its planes there are the far clip's.
    const float farFactor = context.shadowDistance / context.projectionFar;
    const Plane* region = c.orthographic ? context.cameraPlanes : context.shadowCullingPlanes;
    Plane planes[kMaxShadowCasterCullingPlanes];
    // The same region planes go into the function and into the ray test below, so the two answers
    // describe one volume. The far factor matters only for the perspective cases: 0.5 when the
    // shadow distance is half the far clip distance.
    const int32_t count = ComputeShadowCasterCullingPlanes(c.orthographic, region, context.clipToWorld, context.cameraPosition, 1.0f,
        farFactor, c.lightType, c.light, planes, kSkipNoPlanes);
    ASSERT_GT(count, 0) << c.name;
    ASSERT_LE(count, kMaxShadowCasterCullingPlanes) << c.name;

    // The fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-120.0f, 120.0f);
    int inside = 0, outside = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // Depth is squeezed and shifted to the range -112 to 32, which covers points behind the
        // camera, which looks along -z, as well as points beyond the far plane.
        const Vector3f p(coordinate(random), coordinate(random), coordinate(random) * 0.6f - 40.0f);
        // A shadow travels away from the light: along the light's direction for a directional
        // light, and from the light through p for a local one. The second vector is not unit
        // length, which is harmless because only the sign of t and the order of crossings count.
        const Vector3f v = c.lightType == kLightDirectional ? c.light : p - c.light;
        // The first call shrinks the region by 0.05 and the second grows it by 0.05. A ray that
        // gets different answers only grazes the region, where rounding decides, so the point is
        // skipped. The caster planes get the same treatment below.
        const bool surely = RayMeetsPlanes(region, p, v, -0.05f);
        const bool maybe = RayMeetsPlanes(region, p, v, 0.05f);
        if (surely != maybe)
            continue;
        const bool inPlanes = InsidePlanes(planes, count, p, -0.05f);
        if (inPlanes != InsidePlanes(planes, count, p, 0.05f))
            continue;
        EXPECT_EQ(surely, inPlanes) << c.name << " at " << p.x << ", " << p.y << ", " << p.z;
        // HasFailure looks at the whole running test, so the first mismatch ends this case, and
        // each later case stops at its first clear-cut point instead of printing thousands of
        // errors.
        if (::testing::Test::HasFailure())
            return;
        (surely ? inside : outside) += 1;
    }
    // Without enough points on both sides the loop could pass while proving nothing, for example
    // if nearly all samples were skipped or fell outside.
    EXPECT_GT(inside, 100) << c.name;
    EXPECT_GT(outside, 100) << c.name;
}
}

TEST(ShadowCasterPlanes, BoundExactlyTheRegionWhoseShadowsReachTheFrustum)
{
    // Gives the (-s, -s, -s) direction unit length, since 3 * 1/3 = 1. The other directions are
    // unit length or within rounding of it. Positive z points back toward the camera, negative z
    // away from it.
    const float s = std::sqrt(1.0f / 3.0f);
    const PlaneRegionCase cases[] = {
        {"directional straight down, perspective", false, kLightDirectional, Vector3f(0, -1, 0)},
        {"directional slanted toward the camera", false, kLightDirectional, Vector3f(0.3f, -0.8f, 0.52f)},
        {"directional slanted away", false, kLightDirectional, Vector3f(-s, -s, -s)},
        {"directional, orthographic box", true, kLightDirectional, Vector3f(0.6f, -0.64f, 0.48f)},
        {"point light above the frustum", false, kLightPoint, Vector3f(5, 60, -20)},
        {"spot light behind the camera", false, kLightSpot, Vector3f(3, 4, 30)},
        {"point light inside the frustum", false, kLightPoint, Vector3f(0, 0, -20)},
        {"point light beside an orthographic box", true, kLightPoint, Vector3f(40, 5, -30)},
    };
    for (const PlaneRegionCase& c : cases)
        ExpectPlanesBoundCasterRegion(c);
}

TEST(ShadowCasterPlanes, FacingRulesAndTheirEdgeCases)
{
    ShadowCullingContext context;
    MakeCameraContext(context);
    Plane planes[kMaxShadowCasterCullingPlanes];
    // Each call overwrites the shared planes array, so its contents have to be checked before the
    // next call. Both factors are 1, which leaves the edge corners at the near and far clip
    // distances.
    auto compute = [&](int32_t type, const Vector3f& light, const Plane* camera, uint32_t skip = kSkipNoPlanes) {
        return ComputeShadowCasterCullingPlanes(false, camera, context.clipToWorld, context.cameraPosition, 1.0f, 1.0f, type, light, planes, skip);
    };

    // An orthographic box |x|, |y| <= 10 lit along +x: the planes it meets edge-on (dot exactly 0)
    // do not face the light; they come back only as the silhouettes of their edges with the right face.
    Matrix4x4f boxToClip, clipToBox;
    boxToClip.SetOrtho(-10, 10, -10, 10, 0.3f, 100.0f);
    Matrix4x4f::Invert(boxToClip, clipToBox);
    Plane box[6];
    ExtractFrustumPlanes(boxToClip, box);
    // Plane normals point inward, and a plane faces the light when its normal runs against the
    // light's direction. The right plane (-1, 0, 0) gives -1 and is kept. The left plane gives +1
    // and is dropped, which leaves the region open toward -x, where the casters stand. The
    // remaining four planes are the silhouettes of the right face's edges.
    ASSERT_EQ(5, ComputeShadowCasterCullingPlanes(true, box, clipToBox, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional, Vector3f(1, 0, 0), planes,
        kSkipNoPlanes));
    const Plane sweptBox[5] = {Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10), Plane(Vector3f(0, -1, 0), 10),
        Plane(Vector3f(0, 0, -1), -0.3f), Plane(Vector3f(0, 0, 1), 100)};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(0.0f, Magnitude(planes[i].m_Normal - sweptBox[i].m_Normal), 1e-5f) << i;
        EXPECT_NEAR(sweptBox[i].m_Distance, planes[i].m_Distance, 1e-3f) << i;
    }

    // Inside the frustum by at least 0.01 from every plane: the six planes, no silhouette plane.
    ASSERT_EQ(6, compute(kLightPoint, Vector3f(0, 0, -20), context.cameraPlanes));
    // The distances are compared exactly: a camera plane that the light lies well inside has to be
    // copied unchanged, not recomputed.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(context.cameraPlanes[i].m_Distance, planes[i].m_Distance) << i;

    // Slightly behind the near plane (by 0.005): it is moved through the light and forms no edge.
    const Vector3f justBehind(0, 0, -0.295f);
    ASSERT_EQ(6, compute(kLightPoint, justBehind, context.cameraPlanes));
    EXPECT_NEAR(0.0f, planes[kFrustumPlaneNear].GetDistanceToPoint(justBehind), 1e-6f) << "the near plane passes through the light";
    // Just in front of it the plane stays where it is.
    ASSERT_EQ(6, compute(kLightPoint, Vector3f(0, 0, -0.305f), context.cameraPlanes));
    EXPECT_EQ(context.cameraPlanes[kFrustumPlaneNear].m_Distance, planes[kFrustumPlaneNear].m_Distance);

    // Straight down: the bottom plane faces the light, with three edges; skipping the side planes
    // leaves only the bottom edges of the near and far faces.
    EXPECT_EQ(5, compute(kLightDirectional, Vector3f(0, -1, 0), context.shadowCullingPlanes));
    // The mask 0xF covers left, right, bottom and top. It removes the bottom plane itself and the
    // edges whose first plane is left or right. The two edges that pair near and far with the
    // bottom have an unmasked first plane and stay.
    EXPECT_EQ(2, compute(kLightDirectional, Vector3f(0, -1, 0), context.shadowCullingPlanes, kSkipSidePlanes));
}

TEST(ShadowCasterPlanes, SilhouettePlanesOfABox)
{
    // An orthographic box |x|, |y| <= 1, 1 <= -z <= 10, the light shining toward +x and -y.
    Matrix4x4f worldToClip, clipToWorld;
    worldToClip.SetOrtho(-1, 1, -1, 1, 1, 10);
    Matrix4x4f::Invert(worldToClip, clipToWorld);
    Plane camera[6];
    ExtractFrustumPlanes(worldToClip, camera);
    const float r = std::sqrt(0.5f);
    // This unit direction faces the right and bottom planes, runs against neither left nor top,
    // and is edge-on to near and far. Of the box's twelve edges six lie between a facing and a
    // non-facing plane, so with the two faces eight planes come out. The right-bottom edge is no
    // silhouette because both of its planes face the light.
    const Vector3f light(r, -r, 0);
    Plane planes[kMaxShadowCasterCullingPlanes];
    const int32_t count = ComputeShadowCasterCullingPlanes(true, camera, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional, light, planes,
        kSkipNoPlanes);
    // Results are matched by position, so the table also fixes the output order: facing planes
    // first, in frustum order, then the silhouettes. A plane x + y >= -2 normalizes to (r, r, 0)
    // with distance 2r, about 1.414.
    struct Expected
    {
        const char* what;
        Vector3f normal;
        float distance;
    } expected[] = {
        {"right face", Vector3f(-1, 0, 0), 1},
        {"bottom face", Vector3f(0, 1, 0), 1},
        {"left-bottom edge: x + y >= -2", Vector3f(r, r, 0), 2 * r},
        {"right-top edge: x + y <= 2", Vector3f(-r, -r, 0), 2 * r},
        // The light runs along the near and far faces: their edges give those faces again.
        {"near face's bottom edge", Vector3f(0, 0, -1), -1},
        {"near face's right edge", Vector3f(0, 0, -1), -1},
        {"far face's bottom edge", Vector3f(0, 0, 1), 10},
        {"far face's right edge", Vector3f(0, 0, 1), 10},
    };
    ASSERT_EQ(int32_t(std::size(expected)), count);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(expected[i].normal.x, planes[i].m_Normal.x, 1e-5f) << expected[i].what;
        EXPECT_NEAR(expected[i].normal.y, planes[i].m_Normal.y, 1e-5f) << expected[i].what;
        EXPECT_NEAR(expected[i].normal.z, planes[i].m_Normal.z, 1e-5f) << expected[i].what;
        EXPECT_NEAR(expected[i].distance, planes[i].m_Distance, 1e-4f) << expected[i].what;
    }

    // One edge alone, and the cases that form none.
    Plane plane;
    // The left-bottom edge is the line x = -1, y = -1. Computed alone it has to give the same
    // distance as the third plane of the table above.
    ASSERT_TRUE(ComputeSilhouetteEdgePlane(true, camera, clipToWorld, 1, 1, Vector3f(0, 0, 0), kFrustumPlaneLeft, kFrustumPlaneBottom,
        kFrustumPlaneFar, kLightDirectional, light, plane));
    EXPECT_NEAR(2 * r, plane.m_Distance, 1e-4f);
    EXPECT_FALSE(ComputeSilhouetteEdgePlane(true, camera, clipToWorld, 1, 1, Vector3f(0, 0, 0), kFrustumPlaneLeft, kFrustumPlaneBottom,
        kFrustumPlaneFar, kLightDirectional, Vector3f(0, 0, 1), plane))
        << "a light along the edge";
    // The light is on the line x = -1, y = -1 but past the box's end at z = -10. Light and edge
    // then lie on one line, which fixes no plane, so the function has to refuse.
    EXPECT_FALSE(ComputeSilhouetteEdgePlane(true, camera, clipToWorld, 1, 1, Vector3f(0, 0, 0), kFrustumPlaneLeft, kFrustumPlaneBottom,
        kFrustumPlaneFar, kLightPoint, Vector3f(-1, -1, -20), plane))
        << "a point light on the edge's line";
    // The pull toward the camera: a perspective edge from the near plane to half way.
    ShadowCullingContext context;
    MakeCameraContext(context);
    // The near factor 1 and far factor 0.5 take the edge from the near corner to half the far
    // distance of 100. With a half angle of 30 degrees the corner there is 50 * tan 30, about
    // 28.9, to the left and down.
    ASSERT_TRUE(ComputeSilhouetteEdgePlane(false, context.cameraPlanes, context.clipToWorld, 1.0f, 0.5f, context.cameraPosition, kFrustumPlaneLeft,
        kFrustumPlaneBottom, kFrustumPlaneFar, kLightPoint, Vector3f(0, 0, 10), plane));
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(0.0f, plane.GetDistanceToPoint(Vector3f(-50 * t, -50 * t, -50)), 1e-3f) << "through the edge's point at half the far distance";
    EXPECT_NEAR(0.0f, plane.GetDistanceToPoint(Vector3f(0, 0, 10)), 1e-3f) << "and through the light";
}

TEST(ShadowCasterPlanes, NeverMoreThanTen)
{
    // Lights anywhere: a point light far off a corner faces three planes and sees six edges.
    ShadowCullingContext context;
    MakeCameraContext(context);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int i = 0; i < 500; ++i)
    {
        Plane planes[kMaxShadowCasterCullingPlanes];
        const Vector3f light(coordinate(random), coordinate(random), coordinate(random));
        // The index drives two choices at once: even ones are point lights, and multiples of three
        // use the orthographic path. Over six steps each light kind meets both projections. Only
        // directional lights get a normalized vector, because a position must keep its length.
        const int32_t type = i % 2 == 0 ? kLightPoint : kLightDirectional;
        const Vector3f vector = type == kLightPoint ? light : Normalize(light);
        const int32_t count = ComputeShadowCasterCullingPlanes(i % 3 == 0, context.shadowCullingPlanes, context.clipToWorld, context.cameraPosition, 1.0f,
            0.5f, type, vector, planes, kSkipNoPlanes);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, kMaxShadowCasterCullingPlanes);
    }
}

TEST(ShadowCasterFilters, EachStepDropsAtItsTest)
{
    ShadowCullingContext context;
    MakeCameraContext(context);
    // Layer 5 is limited to 20. The case at depth 11 is inside it, while the one at depth 25 has
    // even its nearest face, at 24.5, beyond it.
    context.layerCullDistances[5] = 20.0f;
    struct Case
    {
        const char* name;
        Vector3f center;
        int layer;
        uint32_t shadowMode;
        uint16_t lightmap;
        // What each of the three filters should answer for this caster. The first false steps do
        // not depend on the light's shape, so those rows drop in all three; only the last two rows
        // tell the shapes apart.
        bool directional, point, spot;
    } cases[] = {
        {"casts shadows", Vector3f(0, 0, -10), 0, 1, 0xFFFF, true, true, true},
        {"shadows only still casts", Vector3f(0, 0, -10), 0, 3, 0xFFFF, true, true, true},
        {"casts no shadows", Vector3f(0, 0, -10), 0, 0, 0xFFFF, false, false, false},
        {"static lightmap while those are excluded", Vector3f(0, 0, -10), 0, 1, 3, false, false, false},
        {"layer outside the light mask", Vector3f(0, 0, -10), 2, 1, 0xFFFF, false, false, false},
        {"before its layer's distance", Vector3f(0, 0, -11), 5, 1, 0xFFFF, true, true, true},
        {"beyond its layer's distance", Vector3f(0, 0, -25), 5, 1, 0xFFFF, false, false, false},
        {"outside the point light's sphere, inside the cone's box", Vector3f(0, 0, -18), 0, 1, 0xFFFF, true, false, true},
        {"beside the cone", Vector3f(6, 0, -10), 0, 1, 0xFFFF, true, true, false},
    };
    LightScene scene;
    SharedLightData& spot = scene.Add(kLightSpot, Vector3f(0, 0, 0), 20.0f, kFacingMinusZ);
    ShadowCasterFilter filter = {};
    filter.context = &context;
    filter.excludeLightmapped = 1;
    filter.lightMask = ~(1u << 2);
    // Smaller than the spot's range of 20, so the two shapes disagree in both directions. The
    // caster at depth 18 is outside the sphere but within the spot's range. The one at (6, 0,
    // -10), about 11.7 away, is inside the sphere but outside the cone.
    filter.lightSphere = Vector4f(0, 0, 0, 12.0f);
    ComputeSpotShadowFilter(spot, filter);

    // Entries hold plain pointers to the casters. Owning each through a unique_ptr keeps its
    // address fixed while this vector grows.
    std::vector<std::unique_ptr<FakeCaster>> casters;
    std::vector<SceneRendererEntry> entries;
    std::vector<AABB> bounds;
    for (const Case& c : cases)
    {
        bounds.push_back(AABB(c.center, Vector3f(0.5f, 0.5f, 0.5f)));
        casters.push_back(std::make_unique<FakeCaster>(bounds.back(), c.lightmap));
        entries.push_back(MakeEntry(casters.back().get(), c.layer, c.shadowMode));
    }
    typedef void (*Filter)(VisibleList&, const SceneRendererEntry*, const AABB*, const ShadowCasterFilter&);
    const Filter filters[3] = {FilterDirectionalShadowCasters, FilterPointShadowCasters, FilterSpotShadowCasters};
    for (int f = 0; f < 3; ++f)
    {
        // The filters work in place and shrink the list, so each needs a fresh one. The comparison
        // below also requires the survivors to keep their order.
        std::vector<int32_t> indices;
        for (size_t i = 0; i < std::size(cases); ++i)
            indices.push_back(int32_t(i));
        VisibleList list = {indices.data(), int32_t(indices.size()), 0};
        filters[f](list, entries.data(), bounds.data(), filter);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < std::size(cases); ++i)
            if (f == 0 ? cases[i].directional : f == 1 ? cases[i].point : cases[i].spot)
                expected.push_back(int32_t(i));
        EXPECT_EQ(expected, std::vector<int32_t>(list.indices, list.indices + list.count)) << "filter " << f;
    }
    // Spherical layer culling measures from the camera.
    context.layerCullSpherical = 1;
    int32_t index = 6;
    VisibleList list = {&index, 1, 0};
    FilterDirectionalShadowCasters(list, entries.data(), bounds.data(), filter);
    EXPECT_EQ(0, list.count) << "25 from the camera";
    bounds[6] = AABB(Vector3f(12, 0, -12), Vector3f(0.5f, 0.5f, 0.5f));
    // The filter before this one left the count at 0, so the list is made again. The box at (12,
    // 0, -12) is sqrt(288), about 17, from the camera and within the limit of 20.
    list = {&index, 1, 0};
    FilterDirectionalShadowCasters(list, entries.data(), bounds.data(), filter);
    EXPECT_EQ(1, list.count) << "17 from the camera";
}

TEST(ShadowCasterFilters, BoundsInTheShadowCullingVolume)
{
    ShadowCullingContext context;
    MakeCameraContext(context);
    // The boxes reach 1 to each side. At z = -51 the near face just touches the far plane at 50,
    // which keeps the box; at -52 a gap of 1 drops it. The far plane sets no sideways limit, so x
    // = 500 passes. The sphere ends at 13.3 + 36.7 = 50 straight ahead and does limit sideways: a
    // box centred at x = 38 has its near face at 37, past 36.7.
    const struct Case
    {
        bool sphere;
        Vector3f center;
        bool inside;
    } cases[] = {
        {false, Vector3f(0, 0, -49), true},
        {false, Vector3f(0, 0, -51), true},
        {false, Vector3f(0, 0, -52), false},
        {false, Vector3f(500, 0, -10), true},
        // fov 60: the sphere's centre 13.3 ahead, radius 36.7.
        {true, Vector3f(0, 0, -13), true},
        {true, Vector3f(0, 0, -50), true},
        {true, Vector3f(0, 0, -52), false},
        {true, Vector3f(36.0f, 0, -13.3f), true},
        {true, Vector3f(38.0f, 0, -13.3f), false},
    };
    for (const Case& c : cases)
    {
        SetupShadowCullingSphere(context, c.sphere);
        EXPECT_EQ(c.inside, ShadowBoundsInCullingVolume(context, AABB(c.center, Vector3f(1, 1, 1))))
            << (c.sphere ? "sphere " : "far plane ") << c.center.x << ", " << c.center.z;
    }
}

TEST(RendererVisibilityTests, StatedAnswers)
{
    FakeCaster provider(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    SceneCullingParameters parameters = {};
    parameters.cullingMask = ~(1u << 9);
    // Shares bit 0x2 with the entries built below and nothing with 0x8, which is why the entry
    // with 0x8 is refused.
    parameters.sceneCullingMask = 0x6;
    parameters.layerCullMode = kLayerCullPlanar;
    parameters.forward = Vector3f(0, 0, -1);
    for (float& d : parameters.layerCullDistances)
        d = 50.0f;
    // Active LOD levels by group. Group 2 has mask 2, so an entry with lodMask 2 is active and one
    // with lodMask 1 is not. Group 0 means no LOD group, and its zero mask must not reject
    // anything. The parameters point at these locals, which therefore have to live as long as the
    // checks.
    const uint8_t lodMasks[4] = {0, 1, 2, 4};
    const float fades[4] = {};
    const CullingLODData lod = {lodMasks, fades};
    parameters.lodData = &lod;

    auto entry = [&](auto change) {
        SceneRendererEntry e = MakeEntry(&provider);
        e.sceneCullingMask = 0x2;
        change(e);
        return e;
    };
    // The two answers differ only for the shadows-only renderer: it is admitted, since it can
    // cast, but not collected, since the camera does not draw it.
    const struct Case
    {
        const char* name;
        SceneRendererEntry entry;
        bool admitted;
        bool collected;
    } cases[] = {
        {"plain", entry([](SceneRendererEntry&) {}), true, true},
        {"layer not culled for", entry([](SceneRendererEntry& e) { e.layer = 9; }), false, false},
        {"no scene bit shared", entry([](SceneRendererEntry& e) { e.sceneCullingMask = 0x8; }), false, false},
        {"no renderer", entry([](SceneRendererEntry& e) { e.provider = nullptr; }), false, false},
        {"disabled", entry([](SceneRendererEntry& e) { e.flags = 0; }), false, false},
        {"excluded from culling", entry([](SceneRendererEntry& e) { e.lodGroupWord |= kSceneRendererExcludedFromCulling; }), false, false},
        {"LOD group 0 whatever its mask", entry([](SceneRendererEntry& e) { e.lodMask = 0; }), true, true},
        {"LOD active", entry([](SceneRendererEntry& e) { e.lodGroupWord |= 2; e.lodMask = 2; }), true, true},
        {"LOD inactive", entry([](SceneRendererEntry& e) { e.lodGroupWord |= 2; e.lodMask = 1; }), false, false},
        {"shadows only", entry([](SceneRendererEntry& e) { e.lodGroupWord = kSceneRendererShadowsOnly; }), true, false},
    };
    std::vector<SceneRendererEntry> entries;
    std::vector<int32_t> expectedCollected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.admitted, IsRendererAdmitted(c.entry, parameters)) << c.name;
        if (c.collected)
            expectedCollected.push_back(int32_t(entries.size()));
        entries.push_back(c.entry);
    }
    std::vector<int32_t> storage(entries.size());
    VisibleList list = {storage.data(), 0, 0};
    CollectCullableRenderers(parameters, entries.data(), 0, int(entries.size()), list);
    EXPECT_EQ(expectedCollected, std::vector<int32_t>(list.indices, list.indices + list.count));
    // Candidates (for shadow casters) keep the shadows-only renderer.
    std::vector<AABB> near(entries.size(), AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)));
    std::vector<int32_t> all;
    for (size_t i = 0; i < entries.size(); ++i)
        all.push_back(int32_t(i));
    VisibleList candidates = {all.data(), int32_t(all.size()), 0};
    FilterRendererCandidates(parameters, entries.data(), near.data(), candidates);
    EXPECT_EQ(expectedCollected.size() + 1, size_t(candidates.count));
    std::vector<int32_t> visible(all);
    // The copy was taken after the filter above had compacted its list in place, so the front no
    // longer counts 0, 1, 2. The loop restores the full sequence.
    for (size_t i = 0; i < visible.size(); ++i)
        visible[i] = int32_t(i);
    VisibleList visibleList = {visible.data(), int32_t(visible.size()), 0};
    FilterVisibleRenderers(parameters, entries.data(), near.data(), visibleList);
    EXPECT_EQ(expectedCollected, std::vector<int32_t>(visibleList.indices, visibleList.indices + visibleList.count));

    // Layer distances by mode: planar 50 along -z, the box touching the plane from behind passes.
    const SceneRendererEntry plain = cases[0].entry;
    // Planar mode measures to the box's nearest point: at z = -51 with extent 1 that is exactly 50
    // and passes. Spherical mode measures to the centre: (30, 0, -39) is 49.2 away and stays, (30,
    // 0, -41) is 50.8 away and goes, although its nearest point is closer than 50. A distance of 0
    // means no limit.
    const struct DistanceCase
    {
        int32_t mode;
        float distance;
        Vector3f center;
        bool kept;
    } distances[] = {
        {kLayerCullPlanar, 50, Vector3f(0, 0, -51), true},
        {kLayerCullPlanar, 50, Vector3f(0, 0, -51.001f), false},
        {kLayerCullSpherical, 50, Vector3f(30, 0, -39), true},
        {kLayerCullSpherical, 50, Vector3f(30, 0, -41), false},
        {kLayerCullSpherical, 0, Vector3f(3000, 0, -4000), true},
        {kLayerCullNone, 50, Vector3f(0, 0, -5000), true},
    };
    for (const DistanceCase& c : distances)
    {
        parameters.layerCullMode = c.mode;
        parameters.layerCullDistances[0] = c.distance;
        EXPECT_EQ(c.kept, IsRendererVisibleByDistance(plain, AABB(c.center, Vector3f(1, 1, 1)), parameters)) << c.mode << " " << c.center.z;
        int32_t index = 0;
        VisibleList one = {&index, 1, 0};
        const AABB box(c.center, Vector3f(1, 1, 1));
        FilterByLayerCullDistance(parameters, &plain, &box, one);
        EXPECT_EQ(c.kept ? 1 : 0, one.count);
    }

    // Plane tests over the used count, in place and over a range, touching from behind passes.
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    parameters.cullingPlanes[1] = Plane(Vector3f(0, 1, 0), 0);
    // The second plane is already written but must be ignored until the count includes it. With x
    // >= 0 alone only box 1 drops, by 0.001; box 0 touches the plane and stays. Adding y >= 0 then
    // removes boxes 0 and 2, whose tops are at y = -4.
    parameters.cullingPlaneCount = 1;
    const AABB boxes[4] = {AABB(Vector3f(-1, -5, 0), Vector3f(1, 1, 1)), AABB(Vector3f(-1.001f, 0, 0), Vector3f(1, 1, 1)),
        AABB(Vector3f(3, -5, 0), Vector3f(1, 1, 1)), AABB(Vector3f(3, 5, 0), Vector3f(1, 1, 1))};
    int32_t out[4];
    VisibleList ranged = {out, 0, 0};
    CullRenderersInPlanesSoA(parameters, boxes, 0, 4, ranged);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), std::vector<int32_t>(out, out + ranged.count));
    parameters.cullingPlaneCount = 2;
    FilterRenderersInPlanesSoA(parameters, boxes, ranged);
    EXPECT_EQ((std::vector<int32_t>{3}), std::vector<int32_t>(out, out + ranged.count));
    parameters.cullingPlaneCount = 0;
    ranged = {out, 0, 0};
    CullRenderersInPlanesSoA(parameters, boxes, 1, 3, ranged);
    EXPECT_EQ(2, ranged.count) << "no planes keep everything";

    // List bounds, and the split by flag keeping both orders.
    VisibleList empty = {out, 0, 0};
    EXPECT_TRUE(IsEmptyBounds(ComputeRendererListBounds(boxes, empty)));
    // Box 0 supplies the minimum (-2, -6, -1) and box 3 the maximum (4, 6, 1).
    int32_t some[2] = {0, 3};
    const BoundsMinMax box = ComputeRendererListBounds(boxes, VisibleList{some, 2, 0});
    EXPECT_EQ(Vector3f(-2, -6, -1), box.m_Min);
    EXPECT_EQ(Vector3f(4, 6, 1), box.m_Max);
    SceneRendererEntry flagged[4] = {plain, plain, plain, plain};
    flagged[1].dynamicOccludee = 1;
    flagged[3].dynamicOccludee = 1;
    int32_t order[4] = {3, 0, 1, 2};
    // The list already holds the index 9, and the split has to append after it. Five slots leave
    // room for that entry plus all four in case none is flagged.
    int32_t others[5] = {9};
    VisibleList kept = {order, 4, 0};
    VisibleList rest = {others, 1, 0};
    SplitRenderersByFlag(flagged, kept, rest);
    EXPECT_EQ((std::vector<int32_t>{3, 1}), std::vector<int32_t>(order, order + kept.count));
    EXPECT_EQ((std::vector<int32_t>{9, 0, 2}), std::vector<int32_t>(others, others + rest.count));
}

namespace
{
// A scene of renderers in five lists and shadowed lights of every kind, culled by the light step.
class CasterScene
{
public:
    explicit CasterScene(unsigned seed, bool everyRendererCasts = true)
    {
        MakeCameraContext(context);
        context.layerCullDistances[4] = 30.0f;
        MakeFrustumParameters(context, parameters);
        parameters.wantShadowCasters = 1;
        parameters.wantCasterBounds = 1;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-80.0f, 80.0f);
        std::uniform_real_distribution<float> depth(-130.0f, 40.0f);
        std::uniform_real_distribution<float> size(0.2f, 3.0f);
        // The first list is more than four times kMinimumRenderersPerShadowCasterJob, so it can be
        // split over several range jobs. The others cover a list just over one minimum range, an
        // empty one, a small one and a single renderer.
        const int counts[kRendererListCount] = {20000, 5000, 0, 300, 1};
        for (int list = 0; list < kRendererListCount; ++list)
        {
            for (int i = 0; i < counts[list]; ++i)
            {
                const AABB box(Vector3f(position(random), position(random) * 0.5f, depth(random)), Vector3f(size(random), size(random), size(random)));
                bounds[list].push_back(box);
                casters.push_back(std::make_unique<FakeCaster>(box, random() % 9 == 0 ? 2 : 0xFFFF));
                const uint32_t mode = everyRendererCasts ? 1 + random() % 3 : 0;
                SceneRendererEntry entry = MakeEntry(casters.back().get(), int(random() % 32), mode);
                if (random() % 13 == 0)
                    entry.flags = 0;
                entries[list].push_back(entry);
            }
            // The pointers are taken only after the list is full, because growing the vectors
            // could move their storage.
            parameters.renderers[list] = RendererList{bounds[list].data(), entries[list].data(), counts[list]};
        }
        // The output and the parameters point at this object's own members and arrays, so a scene
        // has to stay where it was built and must not be copied or moved.
        output.context = &context;
    }

    // Shadowed: a slanted directional light, a spot and a point light on screen; not: a directional
    // light without shadows and a point light beyond the shadow distance.
    void AddLights()
    {
        // The quaternions turn the light's z axis about x, by 60 degrees for the first light and
        // 90 for the second, giving roughly (0, -0.87, 0.5) and (0, -1, 0). The spot uses the 90
        // degree turn too and shines straight down.
        const float r = std::sqrt(0.5f);
        scene.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, Quaternionf(0.5f, 0.0f, 0.0f, 0.8660254f)).m_Shadows.m_Type = 1;
        scene.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, Quaternionf(r, 0.0f, 0.0f, r));
        SharedLightData& spot = scene.Add(kLightSpot, Vector3f(4, 10, -20), 25.0f, Quaternionf(r, 0.0f, 0.0f, r));
        spot.m_Shadows.m_Type = 2;
        // Clears layers 4 to 7. Renderers use all 32 layers, so the light mask really removes
        // casters from this light's lists.
        spot.m_CullingMask = ~0xF0u;
        scene.Add(kLightPoint, Vector3f(-5, 0, -25), 15.0f).m_Shadows.m_Type = 1;
        scene.Add(kLightPoint, Vector3f(0, 0, -90), 5.0f).m_Shadows.m_Type = 1;
    }

    void Cull()
    {
        // This call only has to start the caster jobs. Lists and bounds may be read once the wait
        // below has returned.
        CullVisibleLights(parameters, output);
        WaitForShadowCasterCulling(output);
    }

    // The same tests over each whole list in one pass.
    // occludedEven: the directional casters' candidates are the even indices an occlusion query gave.
    void ExpectEntryEqualsSerialPass(const ShadowCasterCullingEntry& entry, bool occludedEven = false) const
    {
        const VisibleLightEntry& light = output.visibleLights.entries[entry.visibleLightIndex];
        const Vector3f vector = light.lightType == kLightDirectional ? light.lightData->m_LightToWorld.GetAxisZ() : light.lightData->m_LightToWorld.GetPosition();
        Plane planes[kMaxShadowCasterCullingPlanes];
        // The inputs have to be the very ones the culling uses, far factor included, because the
        // planes are compared bit by bit below and a rounding difference would already fail.
        const int32_t planeCount = ComputeShadowCasterCullingPlanes(false, context.shadowCullingPlanes, context.clipToWorld, context.cameraPosition, 1.0f,
            context.shadowDistance / context.projectionFar, light.lightType, vector, planes, kSkipNoPlanes);
        ASSERT_EQ(planeCount, entry.parameters.cullingPlaneCount);
        for (int32_t i = 0; i < planeCount; ++i)
            EXPECT_EQ(0, std::memcmp(&planes[i], &entry.parameters.cullingPlanes[i], sizeof(Plane))) << "plane " << i;

        // Leaving excludeLightmapped at 0 means the renderers with a static lightmap, about one in
        // nine, are expected to stay in the lists.
        ShadowCasterFilter filter = {};
        filter.context = &context;
        filter.lightMask = light.lightData->m_CullingMask & parameters.cullingMask;
        filter.lightSphere = Vector4f(light.sphereCenter.x, light.sphereCenter.y, light.sphereCenter.z, light.sphereRadius);
        if (light.lightType == kLightSpot)
            ComputeSpotShadowFilter(*light.lightData, filter);
        BoundsMinMax expectedBounds = MakeEmptyBounds();
        for (int list = 0; list < kRendererListCount; ++list)
        {
            const int32_t count = parameters.renderers[list].count;
            // At least one element, so that the empty list still hands over a real buffer.
            std::vector<int32_t> storage(size_t(std::max(count, 1)));
            VisibleList expected = {storage.data(), 0, 0};
            const bool fromQuery = occludedEven && light.lightType == kLightDirectional;
            // The query takes the place of the plane test for directional lights; the candidate
            // and light filters still run on what it returns.
            if (fromQuery)
            {
                for (int32_t i = 0; i < count; i += 2)
                    expected.indices[expected.count++] = i;
            }
            else
                CullRenderersInPlanesSoA(entry.parameters, bounds[list].data(), 0, count, expected);
            FilterRendererCandidates(entry.parameters, entries[list].data(), bounds[list].data(), expected);
            if (light.lightType == kLightDirectional)
            {
                FilterDirectionalShadowCasters(expected, entries[list].data(), bounds[list].data(), filter);
                // The custom filter applies to directional casters only and runs after their own
                // filter. The null user data keeps this serial call out of the count of calls made
                // by the jobs.
                if (parameters.customCull != nullptr)
                    DropOddIndices(entries[list].data(), bounds[list].data(), expected, nullptr);
            }
            else if (light.lightType == kLightPoint)
                FilterPointShadowCasters(expected, entries[list].data(), bounds[list].data(), filter);
            else
                FilterSpotShadowCasters(expected, entries[list].data(), bounds[list].data(), filter);
            MergeBounds(expectedBounds, ComputeRendererListBounds(bounds[list].data(), expected));
            const ShadowCasterIndexList& got = entry.casterLists[list];
            // Order is compared as well as content, so the results of the range jobs have to be
            // joined in list order, whichever job finishes first.
            EXPECT_EQ(std::vector<int32_t>(expected.indices, expected.indices + expected.count), std::vector<int32_t>(got.indices, got.indices + got.size))
                << "light type " << light.lightType << ", list " << list;
            EXPECT_EQ(count, got.capacity);
            // Every kept caster casts and lies inside the light's planes.
            for (int32_t k = 0; k < got.size; ++k)
            {
                EXPECT_NE(0u, entries[list][size_t(got.indices[k])].lodGroupWord >> kSceneRendererShadowShift);
                // Indices from the query have not been tested against the planes, so they are
                // exempt from this check.
                EXPECT_TRUE(fromQuery || IntersectsPlaneList(bounds[list][size_t(got.indices[k])], planes, planeCount));
            }
        }
        EXPECT_EQ(expectedBounds, entry.casterBounds) << "light type " << light.lightType;
    }

    // Keeps even indices, in place and in order: 0, 3, 4, 7, 8 becomes 0, 4, 8. The decision
    // depends on each index alone, so split ranges and one whole pass agree. The counter is atomic
    // because jobs may call this at the same time.
    static void DropOddIndices(const SceneRendererEntry*, const AABB*, VisibleList& list, void* calls)
    {
        if (calls != nullptr)
            static_cast<std::atomic<int>*>(calls)->fetch_add(1);
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
            if (list.indices[i] % 2 == 0)
                list.indices[kept++] = list.indices[i];
        list.count = kept;
    }

    ShadowCullingContext context;
    SceneCullingParameters parameters;
    std::vector<std::unique_ptr<FakeCaster>> casters;
    std::vector<SceneRendererEntry> entries[kRendererListCount];
    std::vector<AABB> bounds[kRendererListCount];
    LightScene scene;
    // Declared last and so destroyed first, while the lights, arrays and context its entries refer
    // to still exist.
    LightCullingOutput output;
};

class ShadowCasterJobsTest : public JobWorkersTest
{
};
}

TEST_P(ShadowCasterJobsTest, EntriesEqualASerialPass_RaceCheck)
{
    for (unsigned seed : {5u, 6u})
    {
        CasterScene world(seed);
        world.AddLights();
        std::atomic<int> filterCalls{0};
        world.parameters.customCull = CasterScene::DropOddIndices;
        world.parameters.customCullUserData = &filterCalls;
        world.Cull();

        // Which lights got entries, and the indices both ways.
        const VisibleLightList& lights = world.output.visibleLights;
        int shadowed = 0;
        for (int32_t i = 0; i < lights.GetCount(); ++i)
        {
            const VisibleLightEntry& light = lights.entries[i];
            // The condition for an entry, restated from the light's own fields. The index test
            // below fails in both directions: for a shadowed light without an entry and for an
            // entry given to a light that should have none.
            const bool wanted = light.lightData->m_Shadows.m_Type != 0 && light.onScreen != 0 && light.inShadowRange != 0;
            ASSERT_EQ(wanted, light.shadowEntryIndex >= 0) << "light " << i;
            if (!wanted)
                continue;
            ++shadowed;
            ASSERT_LT(size_t(light.shadowEntryIndex), world.output.shadowCasters.size());
            EXPECT_EQ(i, world.output.shadowCasters[size_t(light.shadowEntryIndex)].visibleLightIndex);
        }
        EXPECT_EQ(3, shadowed) << "the directional, spot and near point lights; not the unshadowed or distant ones";
        ASSERT_EQ(size_t(shadowed), world.output.shadowCasters.size());
        EXPECT_GT(filterCalls.load(), 0) << "the culling filter also serves the directional casters";
        for (const ShadowCasterCullingEntry& entry : world.output.shadowCasters)
        {
            world.ExpectEntryEqualsSerialPass(entry);
            EXPECT_FALSE(IsEmptyBounds(entry.casterBounds));
        }
        world.output.Clear();
        for (int32_t count : world.scene.GetRefCounts())
            EXPECT_EQ(2, count) << "every reference the culling took is dropped once";
    }
}

// Each test of the suite runs once for each of the values 0, 1 and 7. GoogleTest applies this to
// the tests of the suite defined further down as well.
INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterJobsTest, ::testing::Values(0, 1, 7));

TEST_P(ShadowCasterJobsTest, NoCastersKeepEmptyBoundsAndUnwantedCastersCullNothing)
{
    // Each scene's lights leave the light manager with it.
    {
    CasterScene world(9, false);
    world.AddLights();
    world.Cull();
    ASSERT_EQ(3u, world.output.shadowCasters.size());
    for (const ShadowCasterCullingEntry& entry : world.output.shadowCasters)
    {
        // Lights decide whether an entry exists and renderers only what goes into it, so three
        // entries are made even though each list ends up empty.
        EXPECT_TRUE(IsEmptyBounds(entry.casterBounds)) << "no renderer casts shadows";
        for (const ShadowCasterIndexList& list : entry.casterLists)
            EXPECT_EQ(0, list.size);
    }

    }
    // Casters not wanted: the entries are made, nothing is culled into them.
    {
    CasterScene unwanted(9);
    unwanted.AddLights();
    unwanted.parameters.wantShadowCasters = 0;
    unwanted.Cull();
    ASSERT_EQ(3u, unwanted.output.shadowCasters.size());
    for (const ShadowCasterCullingEntry& entry : unwanted.output.shadowCasters)
    {
        EXPECT_TRUE(IsEmptyBounds(entry.casterBounds));
        EXPECT_EQ(nullptr, entry.listStorage);
        EXPECT_EQ(JobFence(), entry.fence);
    }

    }
    // A quality level without shadows: the local lights keep their entries and cull nothing; the
    // directional light's casters are culled with the camera.
    {
    // Locals are destroyed in reverse order: the scene first, then the installed manager, then the
    // settings it points to. Keep this order so that the settings outlive their use.
    QualitySettings quality(kMemDefault);
    ScopedManager installed(kManagerQualitySettings, &quality);
    quality.GetCurrent().shadows = 0;
    CasterScene world(9);
    world.AddLights();
    world.Cull();
    ASSERT_EQ(3u, world.output.shadowCasters.size());
    for (const ShadowCasterCullingEntry& entry : world.output.shadowCasters)
    {
        const bool directional = world.output.visibleLights.entries[entry.visibleLightIndex].lightType == kLightDirectional;
        // Storage is allocated only when casters are culled for the entry, which makes it the sign
        // that the local lights were left out.
        EXPECT_EQ(directional, entry.listStorage != nullptr);
        EXPECT_EQ(directional, !IsEmptyBounds(entry.casterBounds));
    }
    }
    // Bounds not wanted: the lists are filled, the bounds stay empty.
    CasterScene noBounds(9);
    noBounds.AddLights();
    noBounds.parameters.wantCasterBounds = 0;
    noBounds.Cull();
    ASSERT_EQ(3u, noBounds.output.shadowCasters.size());
    int32_t kept = 0;
    for (const ShadowCasterCullingEntry& entry : noBounds.output.shadowCasters)
    {
        EXPECT_TRUE(IsEmptyBounds(entry.casterBounds));
        for (const ShadowCasterIndexList& list : entry.casterLists)
            kept += list.size;
    }
    // Separates bounds that were not wanted from lists that were simply empty, which would leave
    // the same empty bounds.
    EXPECT_GT(kept, 0);
}

namespace
{
// Answers the directional lights' caster queries with the even indices of each range.
class ShadowQueryModule : public OcclusionCullingModuleInterface
{
public:
    bool QueryPortalVisibility(OcclusionVisibility*, const SceneCullingParameters&, uintptr_t, int, int) override { return false; }
    void MergeVisibilities(OcclusionVisibility**, int, uintptr_t) override {}
    OcclusionVisibility* CreateVisibility(uintptr_t, MemLabel) override { return nullptr; }
    void DestroyVisibility(OcclusionVisibility*, MemLabel) override {}
    const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility*) override { return nullptr; }
    void CullIndexedBoxes(const AABB*, const OcclusionBuffer*, VisibleList&) override {}

    // Hands out 1, 2 and so on. The first handle is not 0 because an entry with occlusionQuery 0
    // has no query.
    uintptr_t CreateShadowCullingData(uintptr_t data) override
    {
        EXPECT_EQ(uintptr_t(0x51), data);
        return uintptr_t(++created);
    }
    // Records what it is given for the test to check after the wait. The plain fields hold one
    // call's arguments, which is enough because a single query is expected. The answered mark is
    // set last and lets CullShadowCasters see that the query came first.
    void PrepareShadowCulling(uintptr_t query, const OcclusionVisibility* camera, const Vector3f* boxes, const int32_t* indices, int32_t count,
        const Vector3f& direction) override
    {
        queried.fetch_add(1);
        cameraVisibility = camera;
        boxCount = count;
        lastIndex = count > 0 ? indices[count - 1] : -1;
        firstBoxMin = count > 0 ? boxes[0] : Vector3f(0, 0, 0);
        lightDirection = direction;
        answered[query] = 1;
    }
    bool CullShadowCasters(uintptr_t query, const AABB*, int32_t size, int32_t start, int32_t end, VisibleList& out) override
    {
        // The light's query has run before its batches, and the range lies inside its list.
        if (answered[query] != 1 || end > size)
            return false;
        // Rounds an odd start up, so a range from 5 begins at 6. However a list is split, the
        // ranges together give exactly the even indices that the serial pass builds.
        for (int32_t i = start + (start & 1); i < end; i += 2)
            out.indices[out.count++] = i;
        return true;
    }
    void DestroyShadowCullingData(uintptr_t) override { ++released; }

    int created = 0;
    int released = 0;
    std::atomic<int> queried{0};
    int32_t boxCount = 0;
    int32_t lastIndex = 0;
    Vector3f firstBoxMin;
    Vector3f lightDirection;
    const OcclusionVisibility* cameraVisibility = nullptr;
    // Indexed by the handle, which starts at 1, so slot 0 stays unused and handles up to 7 fit.
    int answered[8] = {};
};
}

TEST_P(ShadowCasterJobsTest, DirectionalCastersAskTheOcclusionModuleFirst)
{
    // Outside the inner scope so that it outlives the scene, whose entries hold queries to be
    // released through it.
    ShadowQueryModule module;
    {
        CasterScene world(12);
        world.AddLights();
        world.parameters.occlusionData = 0x51;
        world.output.occlusionCulling = 1;
        // The camera's query result, which the light's query reads its receivers from.
        SceneCullingOutput camera = {};
        // A marker value, not a real object: this module only stores the pointer and the test
        // compares it.
        camera.occlusionBuffer = reinterpret_cast<OcclusionVisibility*>(uintptr_t(0x70));
        world.output.cameraOcclusion = &camera;
        // Without a module every light takes its planes.
        world.Cull();
        for (const ShadowCasterCullingEntry& entry : world.output.shadowCasters)
        {
            EXPECT_EQ(0u, entry.occlusionQuery);
            world.ExpectEntryEqualsSerialPass(entry);
        }

        SetOcclusionCullingModule(&module);
        world.Cull();
        EXPECT_EQ(1, module.created) << "one query, for the one shadowed directional light";
        EXPECT_EQ(1, module.queried.load());
        EXPECT_EQ(20000 + 5000 + 0 + 300, module.boxCount) << "the first four lists";
        // The four lists hold 25300 boxes, so the last index is 25299. The fifth list's single
        // renderer is not among them.
        EXPECT_EQ(25299, module.lastIndex) << "one index space, each list after the ones before it";
        EXPECT_EQ(world.bounds[0][0].GetMin(), module.firstBoxMin);
        EXPECT_EQ(world.scene.GetData(0).m_LightToWorld.GetAxisZ(), module.lightDirection);
        EXPECT_EQ(camera.occlusionBuffer, module.cameraVisibility) << "the camera's visibility";
        for (const ShadowCasterCullingEntry& entry : world.output.shadowCasters)
            world.ExpectEntryEqualsSerialPass(entry, true);
        world.output.Clear();
        EXPECT_EQ(1, module.released);
    }
    // The module is a local, so it has to be uninstalled before it goes out of scope or later
    // tests would reach a destroyed object. The checks in this body are all EXPECT, so a failure
    // does not skip this line.
    SetOcclusionCullingModule(nullptr);
}
