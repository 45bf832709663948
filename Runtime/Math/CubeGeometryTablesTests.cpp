#include "Runtime/Math/CubeGeometryTables.h"

#include <gtest/gtest.h>

#include <cmath>

// Compile-time: every basis is right-handed (back = right x up).
static_assert([] {
    for (const CubemapFaceBasis& face : kCubemapFaceBases)
        if (!(Cross(face.right, face.up) == face.back))
            return false;
    return true;
}());

TEST(CubeGeometryTables, FaceBasesAreOrthonormalAndBackIsRightCrossUp)
{
    for (int f = 0; f < 6; ++f)
    {
        const CubemapFaceBasis& face = kCubemapFaceBases[f];
        const Vector3f axes[3] = {face.right, face.up, face.back};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(i == j ? 1.0f : 0.0f, Dot(axes[i], axes[j])) << "face " << f;
        EXPECT_EQ(face.back, Cross(face.right, face.up)) << "face " << f;
    }
    // Face k looks along its own axis: +X looks down +X, so back is -X.
    const Vector3f views[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1),
        Vector3f(0, 0, -1)};
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(-views[f], kCubemapFaceBases[f].back) << f;
}

TEST(CubeGeometryTables, EdgeDirectionsAreTheTwelveDistinctUnitEdgeMidpoints)
{
    EXPECT_EQ(0.70710677f, float(std::sqrt(0.5)));
    for (int i = 0; i < 12; ++i)
    {
        const Vector3f& d = kCubeEdgeDirections[i];
        EXPECT_NEAR(1.0f, Magnitude(d), 1e-6f) << i;
        // One zero component: the midpoint of an edge, not of a face or a corner.
        EXPECT_EQ(1, (d.x == 0) + (d.y == 0) + (d.z == 0)) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(kCubeEdgeDirections[j], d) << i << " " << j;
    }
}
