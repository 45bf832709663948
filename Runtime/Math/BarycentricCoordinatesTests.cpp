// Barycentric weights: the corners and centre of triangles facing each axis, either winding; points
// outside give signed weights; the point is projected along the dropped axis (ties go to x before
// y); a degenerate triangle gives non-finite weights without failing.
#include "Runtime/Math/BarycentricCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Case
    {
        const char* what;
        Vector3f triangle[3];
        Vector3f point;
        Vector3f weights;
    };

    const Case kCases[] = {
        {"x-y plane, first corner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 0}, {1, 0, 0}},
        {"x-y plane, third corner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 2, 0}, {0, 0, 1}},
        {"x-y plane, off the plane along z", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {1, 1, 7}, {0, 0.5f, 0.5f}},
        {"x-y plane, other winding", {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, {1, 0, 0}, {0.5f, 0, 0.5f}},
        {"y-z plane, second corner", {{3, 0, 0}, {3, 4, 0}, {3, 0, 4}}, {3, 4, 0}, {0, 1, 0}},
        {"y-z plane, off the plane along x", {{3, 0, 0}, {3, 4, 0}, {3, 0, 4}}, {-9, 1, 2}, {0.25f, 0.25f, 0.5f}},
        {"x-z plane (its normal is negative y)", {{0, 1, 0}, {4, 1, 0}, {0, 1, 4}}, {1, 1, 1}, {0.5f, 0.25f, 0.25f}},
        {"x-z plane, other winding", {{0, 1, 0}, {0, 1, 4}, {4, 1, 0}}, {1, 5, 1}, {0.5f, 0.25f, 0.25f}},
        {"outside, past the first edge", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {1, -1, 0}, {1, 0.5f, -0.5f}},
        {"outside, beyond the long edge", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {2, 2, 0}, {-1, 1, 1}},
        // |nx| = |ny|: the y-z plane is kept, so x plays no part (along y it would give -4.25, 0.25, 5).
        {"tie between x and y", {{0, 0, 0}, {0, 0, 1}, {1, -1, 0}}, {5, -0.5f, 0.25f}, {0.25f, 0.25f, 0.5f}},
    };
}

TEST(BarycentricCoordinates, WeightsOfCornersCentresAndOutsidePoints)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const Vector3f w = ComputeBarycentricCoordinates(c.triangle, c.point);
        EXPECT_NEAR(c.weights.x, w.x, 1e-6f);
        EXPECT_NEAR(c.weights.y, w.y, 1e-6f);
        EXPECT_NEAR(c.weights.z, w.z, 1e-6f);
    }
}

TEST(BarycentricCoordinates, ThirdWeightCompletesTheSumAndTheCentroidIsEven)
{
    const Vector3f triangle[3] = {{1.5f, -2, 0.25f}, {-3, 0.5f, 4}, {2, 6, -1}};
    const Vector3f centroid((1.5f - 3 + 2) / 3, (-2 + 0.5f + 6) / 3, (0.25f + 4 - 1) / 3);
    const Vector3f w = ComputeBarycentricCoordinates(triangle, centroid);
    EXPECT_NEAR(1.0f / 3, w.x, 1e-5f);
    EXPECT_NEAR(1.0f / 3, w.y, 1e-5f);
    EXPECT_NEAR(1.0f / 3, w.z, 1e-5f);
    const Vector3f far = ComputeBarycentricCoordinates(triangle, Vector3f(100, -40, 3));
    EXPECT_EQ((1.0f - far.x) - far.y, far.z);
}

TEST(BarycentricCoordinates, DegenerateTriangleGivesNonFiniteWeights)
{
    const Vector3f line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    const Vector3f w = ComputeBarycentricCoordinates(line, Vector3f(1, 0, 0));
    EXPECT_FALSE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
}
