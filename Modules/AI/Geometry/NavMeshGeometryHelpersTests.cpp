// The obstacle shape helpers: capsule and box bounds, corners, footprints within a band,
// penetration depths, hulls and thinning, and clipping by many planes.
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Absolute slack for values that go through square roots or turned axes. Results expected to
    // come out exactly use EXPECT_EQ instead.
    constexpr float kTol = 1e-5f;
    const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

    // The name is streamed into both checks, so a failure in a table loop tells which row it came
    // from. In these 2D points y holds the world z.
    void ExpectNear(const Vector2f& expected, const Vector2f& actual, const char* name)
    {
        EXPECT_NEAR(expected.x, actual.x, kTol) << name;
        EXPECT_NEAR(expected.y, actual.y, kTol) << name;
    }
}

TEST(NavMeshGeometryHelpers, CapsuleAndBoxBounds)
{
    float r, h;
    // The radius is the larger of the x and z extents and the half length is what remains of y:
    // max(0.5, 0.4) = 0.5, then 1 - 0.5 = 0.5.
    CapsuleRadiusAndHalfLength(r, h, Vector3f(0.5f, 1, 0.4f));
    EXPECT_EQ(0.5f, r);
    EXPECT_EQ(0.5f, h);
    // Here the radius 0.6 exceeds the y extent 0.2. The half length must stop at 0 rather than
    // become -0.4.
    CapsuleRadiusAndHalfLength(r, h, Vector3f(0.3f, 0.2f, 0.6f));
    EXPECT_EQ(0.6f, r);
    EXPECT_EQ(0.0f, h) << "a sphere";
    Vector3f out;
    // The z result is 0.5 although the z extent is 0.4, because the capsule is round and uses its
    // one radius on both sides.
    CapsuleBoundsExtents(out, Vector3f(0.5f, 1, 0.4f), kX, kY);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), out);
    const float s = std::sqrt(0.5f);
    // The half length is 1.5 - 0.5 = 1, so the tilted core reaches s along x and along y, and the
    // radius adds 0.5 in every direction. Along z only the radius is left.
    CapsuleBoundsExtents(out, Vector3f(0.5f, 1.5f, 0.5f), kX, Vector3f(s, s, 0));
    EXPECT_NEAR(s + 0.5f, out.x, kTol);
    EXPECT_NEAR(s + 0.5f, out.y, kTol);
    EXPECT_NEAR(0.5f, out.z, kTol);
    BoxBoundsExtents(out, Vector3f(1, 2, 3), kX, kY, kZ);
    EXPECT_EQ(Vector3f(1, 2, 3), out);
    // Each extent follows its own axis: 1 goes along z, 2 along x and 3 along y, which gives (2,
    // 3, 1).
    BoxBoundsExtents(out, Vector3f(1, 2, 3), kZ, kX, kY);
    EXPECT_EQ(Vector3f(2, 3, 1), out);
}

TEST(NavMeshGeometryHelpers, BoxCornersFollowTheirIndexBits)
{
    Vector3f corners[8];
    GetBoxCorners(corners, Vector3f(10, 20, 30), Vector3f(1, 2, 3), kX, kY, kZ);
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 of the index picks the side along the first axis, bit 1 the second and bit 2 the
        // third; a set bit means centre plus extent. Corner 5 (binary 101) is therefore (11, 18,
        // 33).
        EXPECT_EQ((i & 1) ? 11.0f : 9.0f, corners[i].x) << i;
        EXPECT_EQ((i & 2) ? 22.0f : 18.0f, corners[i].y) << i;
        EXPECT_EQ((i & 4) ? 33.0f : 27.0f, corners[i].z) << i;
    }
}

TEST(NavMeshGeometryHelpers, CapsuleFootprintsWithinABand)
{
    const struct
    {
        const char* name;
        Vector3f centre, extents, axis;
        float b0, b1;
        // The expected return value of SliceCapsuleByBand. Rows of kind 0 leave radius and ends
        // unchecked, and rows of kind 1 leave end1 unchecked. An upright core inside the band
        // still counts as kind 2, with both ends at the same point.
        int kind;
        float radius;
        Vector2f end0, end1;
    } cases[] = {
        {"upright through the band", Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), kY, 0, 2, 2, 0.5f, Vector2f(0, 0), Vector2f(0, 0)},
        {"upright, its cap just reaching the band from below", Vector3f(0, -1.0f, 0), Vector3f(0.5f, 1, 0.5f), kY, 0, 2, 1, 0.0f, Vector2f(0, 0), Vector2f(0, 0)},
        {"upright, its cap 0.3 into the band from below: a circle", Vector3f(0, -0.8f, 0), Vector3f(0.5f, 1, 0.5f), kY, 0, 2, 1, std::sqrt(0.25f - 0.09f), Vector2f(0, 0), Vector2f(0, 0)},
        {"far below", Vector3f(0, -5, 0), Vector3f(0.5f, 1, 0.5f), kY, 0, 2, 0, 0, Vector2f(0, 0), Vector2f(0, 0)},
        {"far above", Vector3f(0, 9, 0), Vector3f(0.5f, 1, 0.5f), kY, 0, 2, 0, 0, Vector2f(0, 0), Vector2f(0, 0)},
        {"lying along x", Vector3f(0, 1, 0), Vector3f(0.5f, 2.5f, 0.5f), kX, 0, 2, 2, 0.5f, Vector2f(-2, 0), Vector2f(2, 0)},
        {"axis pointing down is turned up", Vector3f(0, 1, 0), Vector3f(0.5f, 2.5f, 0.5f), Vector3f(-1, 0, 0), 0, 2, 2, 0.5f, Vector2f(2, 0), Vector2f(-2, 0)},
    };
    for (const auto& c : cases)
    {
        // Starting values that no row expects, so an output the function failed to write would
        // show up. In the row with centre -0.8 the core ends at height -0.3; the band plane at 0
        // cuts the round cap 0.3 above that, leaving a circle of radius sqrt(0.25 - 0.09) = 0.4.
        Vector2f ends[2] = {Vector2f(99, 99), Vector2f(99, 99)};
        float radius = -1;
        EXPECT_EQ(c.kind, SliceCapsuleByBand(ends, radius, c.centre, c.extents, c.axis, c.b0, c.b1)) << c.name;
        if (c.kind == 0)
            continue;
        EXPECT_NEAR(c.radius, radius, kTol) << c.name;
        ExpectNear(c.end0, ends[0], c.name);
        if (c.kind == 2)
            ExpectNear(c.end1, ends[1], c.name);
    }
    // A tilted capsule cut by the band top ends where the core point's height plus the rim reach meets the top.
    const float s = std::sqrt(0.5f);
    // Its upper end: the core point whose height plus the rim reach meets the top.
    Vector2f ends[2];
    float radius;
    // The half length is 4.5 - 0.5 = 4, so the core runs from -4s to 4s in both x and y. The band
    // bottom at -10 is far below it, so only the top at 1 cuts.
    ASSERT_EQ(2, SliceCapsuleByBand(ends, radius, Vector3f::zero, Vector3f(0.5f, 4.5f, 0.5f), Vector3f(s, s, 0), -10, 1));
    const float m = (1 - s) * 0.5f;
    // Turns a height on the core into a parameter from 0 to 1 over its rise of 8s. With m about
    // 0.146, t is about 0.703 and the expected x about 1.146.
    const float t = (1 - (-4 * s) + m) / (8 * s);
    EXPECT_NEAR(-4 * s + t * 8 * s, ends[1].x, kTol);
}

TEST(NavMeshGeometryHelpers, PenetrationDepths)
{
    const struct
    {
        const char* name;
        Vector3f point;
        float rho;
        bool hit;
        float depth;
    } capsule[] = {
        {"outside", Vector3f(2, 0, 0), 0.5f, false, 0},
        {"touching the rim", Vector3f(1, 0, 0), 0.5f, true, 0},
        {"overlapping", Vector3f(0.8f, 0, 0), 0.5f, true, 0.2f},
        {"inside", Vector3f(0.1f, 0, 0), 0.5f, true, 0.9f},
    };
    for (const auto& c : capsule)
    {
        // Starts at -1 because a miss must also write the depth: the outside row expects 0.
        float depth = -1;
        // The capsule stands upright with radius 0.5, so the depth is 0.5 + rho minus the distance
        // from the axis. At x = 0.8 that is 1 - 0.8 = 0.2. Exact contact at x = 1 is a hit of
        // depth 0.
        EXPECT_EQ(c.hit, CapsuleBandPenetration(depth, Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0.5f), kY, c.point, c.rho, 0, 2)) << c.name;
        EXPECT_NEAR(c.depth, depth, kTol) << c.name;
    }
    Vector3f corners[8];
    // Within the band this box has a square outline from -1 to 1 in x and z.
    GetBoxCorners(corners, Vector3f(0, 1, 0), Vector3f(1, 1.5f, 1), kX, kY, kZ);
    const struct
    {
        const char* name;
        Vector3f point;
        bool hit;
        float depth;
    } box[] = {
        {"outside", Vector3f(2, 0, 0), false, 0},
        {"overlapping a face", Vector3f(1.3f, 0, 0), true, 0.2f},
        {"inside", Vector3f(0.5f, 0, 0), true, 1.0f},
        {"near a corner outside", Vector3f(1.3f, 0, 1.3f), true, 0.5f - std::sqrt(0.18f)},
    };
    for (const auto& c : box)
    {
        float depth = -1;
        // Outside the outline the depth is the radius minus the distance to it, as in 0.5 - 0.3 =
        // 0.2 next to a face. Inside, the distance to the nearest side is added: at x = 0.5 it is
        // 0.5 + 0.5 = 1. Near a corner the distance is the diagonal, sqrt(0.09 + 0.09).
        EXPECT_EQ(c.hit, BoxBandPenetration(depth, corners, c.point, 0.5f, 0, 2)) << c.name;
        EXPECT_NEAR(c.depth, depth, kTol) << c.name;
    }
    float depth = -1;
    EXPECT_FALSE(BoxBandPenetration(depth, corners, Vector3f(0, 0, 0), 0.5f, 5, 7)) << "the band misses the box";
    EXPECT_EQ(0.0f, depth);
}

TEST(NavMeshGeometryHelpers, BoxCrossSectionsAndOffsetEdges)
{
    Vector3f corners[8];
    GetBoxCorners(corners, Vector3f(0, 1, 0), Vector3f(1, 1.5f, 2), kX, kY, kZ);
    dynamic_array<Vector2f> slice(kMemTempAlloc);
    SliceBoxByBand(slice, corners, 0, 2);
    // The box spans heights -0.5 to 2.5, so no corner lies within the band 0 to 2, and the
    // crossings alone make up the slice.
    EXPECT_EQ(8u, slice.size()) << "four vertical edges cross each band plane";
    NavMeshEdge2D edges[kBoxBandMaxPoints];
    Vector2f points[kBoxBandMaxPoints];
    // The eight slice points coincide in pairs when seen from above, so the outline has four
    // corners. Edge k belongs to the side from points[k] to the next point.
    ASSERT_EQ(4, BoxBandOffsetEdges(edges, points, corners, 0, 2, 0.5f));
    for (int k = 0; k < 4; ++k)
    {
        // Every edge moves outwards by the offset: its middle lies 0.5 farther from the centre.
        const Vector2f a = points[k], b = points[(k + 1) % 4];
        const Vector2f middle = (a + b) * 0.5f;
        const Vector2f moved = (edges[k].from + edges[k].to) * 0.5f;
        // Comparing lengths works because the outline is centred on the origin: a side's middle at
        // distance 1 or 2 has to move to 1.5 or 2.5. An inward offset would shorten it.
        EXPECT_NEAR(Magnitude(middle) + 0.5f, Magnitude(moved), kTol) << k;
    }
    // A box turned 45 degrees about y and one lying on an edge (a hexagonal section).
    const float s = std::sqrt(0.5f);
    GetBoxCorners(corners, Vector3f(0, 1, 0), Vector3f(1, 1, 1), Vector3f(s, s, 0), Vector3f(-s, s, 0), kZ);
    // Four corners lie at height 1, inside the band, and the other four at 1 - 1.414 and 1 +
    // 1.414, outside it. The slice thus mixes corners with edge crossings.
    EXPECT_GE(BoxBandOffsetEdges(edges, points, corners, 0.5f, 1.5f, 0.1f), 4);
    EXPECT_EQ(0, BoxBandOffsetEdges(edges, points, corners, 10, 12, 0.1f)) << "nothing in the band";
}

TEST(NavMeshGeometryHelpers, HullsAndThinning)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    const Vector2f input[] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 1), Vector2f(2, 2), Vector2f(0, 2), Vector2f(1, 0), Vector2f(2, 2)};
    points.assign(std::begin(input), std::end(input));
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ConvexHull2D(hull, points);
    // (1, 0) lies on the bottom side, (1, 1) is inside and (2, 2) comes twice, so of seven points
    // only the square's corners remain.
    ASSERT_EQ(4u, hull.size()) << "collinear, inner and repeated points dropped";
    for (size_t i = 0; i < hull.size(); ++i)
    {
        // Clockwise: the hull's centre lies on each edge's inner (negative cross) side.
        const Vector2f a = hull[i], b = hull[(i + 1) % hull.size()];
        const Vector2f d = b - a, p = Vector2f(1, 1) - a;
        EXPECT_LT(d.x * p.y - d.y * p.x, 0.0f) << i;
    }
    const Vector2f two[] = {Vector2f(3, 1), Vector2f(0, 0)};
    points.assign(std::begin(two), std::end(two));
    ConvexHull2D(hull, points);
    EXPECT_EQ(2u, hull.size());
    // Takes only the first of the two points. A single point gives an empty hull, and the two
    // points left in hull by the previous call must be gone.
    points.assign(std::begin(two), std::begin(two) + 1);
    ConvexHull2D(hull, points);
    EXPECT_EQ(0u, hull.size());

    dynamic_array<Vector2f> outline(kMemTempAlloc);
    const Vector2f ring[] = {Vector2f(0, 0), Vector2f(1, 0.01f), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)};
    outline.assign(std::begin(ring), std::end(ring));
    // The point (1, 0.01) lies 0.01 from the line between its neighbours, under the tolerance of
    // 0.05, while the corners lie far beyond it.
    SimplifyPolygon2D(outline, 0.05f);
    ASSERT_EQ(4u, outline.size()) << "the nearly straight point goes";
    EXPECT_EQ(Vector2f(2, 0), outline[1]);
    outline.assign(std::begin(ring), std::begin(ring) + 2);
    // The tolerance is ten times the distance between the points, yet an outline this short must
    // not be thinned further.
    SimplifyPolygon2D(outline, 10.0f);
    EXPECT_EQ(2u, outline.size()) << "two points stay";
}

TEST(NavMeshGeometryHelpers, ClippingByManyPlanesNeverOverrunsItsTable)
{
    // A square clipped by 40 planes tangent to a circle: each adds a point, far past 35.
    dynamic_array<Vector3f> points(kMemTempAlloc);
    const Vector3f square[] = {Vector3f(-2, 0, -2), Vector3f(-2, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, -2)};
    points.assign(std::begin(square), std::end(square));
    std::vector<NavMeshHalfSpace> planes;
    for (int i = 0; i < 40; ++i)
    {
        const float a = 6.2831855f * float(i) / 40.0f;
        // With d = -1 and a unit normal each plane keeps the side that holds the origin and
        // touches the unit circle.
        planes.push_back(NavMeshHalfSpace{Vector3f(std::cos(a), 0, std::sin(a)), -1.0f});
    }
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    ClipPolygonByHalfSpaces(points, planes.data(), int(planes.size()), scratch);
    EXPECT_EQ(40u, points.size());
    // The planes enclose a regular polygon of 40 sides around the unit circle, whose corners lie
    // at 1 / cos(pi / 40), about 1.003. A larger distance would mean that a plane did not cut.
    for (const Vector3f& p : points)
        EXPECT_LE(std::hypot(p.x, p.z), 1.0f / std::cos(3.14159265f / 40.0f) + kTol);
    // Clipped again by the same planes: a 40-point input, beyond the 35-entry table.
    ClipPolygonByHalfSpaces(points, planes.data(), int(planes.size()), scratch);
    EXPECT_EQ(40u, points.size());
    // A plane with everything outside empties it; one with everything inside changes nothing.
    const NavMeshHalfSpace away{Vector3f(1, 0, 0), 5.0f};
    const NavMeshHalfSpace keep{Vector3f(1, 0, 0), -5.0f};
    ClipPolygonByHalfSpaces(points, &keep, 1, scratch);
    EXPECT_EQ(40u, points.size());
    ClipPolygonByHalfSpaces(points, &away, 1, scratch);
    EXPECT_TRUE(points.empty());
}
