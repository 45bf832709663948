// Polyline simplification: the kept indices of both forms for short, collinear, closed,
// all-equal and long lines, with zero and negative tolerances.
#include "Runtime/Math/LineUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<int32_t> Keep2D(const std::vector<Vector2f>& points, float tolerance)
    {
        const float t[4] = {tolerance, tolerance, tolerance, tolerance};
        dynamic_array<int32_t> out(kMemTempAlloc);
        LineUtility::GeneratePointsToKeep2D(points.data(), int32_t(points.size()), t, out);
        return std::vector<int32_t>(out.begin(), out.end());
    }

    std::vector<int32_t> Keep3D(const std::vector<Vector2f>& points, float tolerance, float z = 0.0f)
    {
        std::vector<Vector3f> points3;
        for (const Vector2f& p : points)
            points3.push_back(Vector3f(p.x, z, p.y));
        const float t[4] = {tolerance, tolerance, tolerance, tolerance};
        dynamic_array<int32_t> out(kMemTempAlloc);
        LineUtility::GeneratePointsToKeep3D(points3.data(), int32_t(points3.size()), t, out);
        return std::vector<int32_t>(out.begin(), out.end());
    }
}

TEST(LineUtility, KeepsThePointsThatMatterInBothForms)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        float tolerance;
        std::vector<int32_t> kept;
    };
    const std::vector<Vector2f> zigzag = {{0, 0}, {1, 0.05f}, {2, 0}, {3, 1}, {4, 0}};
    const Case cases[] = {
        {"one point", {{1, 1}}, 0.1f, {}},
        {"two points", {{0, 0}, {5, 5}}, 100.0f, {0, 1}},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0.0f, {0, 2}},
        {"closed square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 0.6f, {0, 1, 2, 3, 4}},
        {"all on the start", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0.1f, {0, 3}},
        {"small bump dropped", zigzag, 0.1f, {0, 2, 3, 4}},
        {"zero tolerance keeps the bump", zigzag, 0.0f, {0, 1, 2, 3, 4}},
        {"large tolerance", zigzag, 2.0f, {0, 4}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.kept, Keep2D(c.points, c.tolerance)) << c.name;
        EXPECT_EQ(c.kept, Keep3D(c.points, c.tolerance, 3.0f)) << c.name;
    }
    // A negative tolerance: the 3D form compares squares (its magnitude), the 2D form keeps the
    // farthest point of every range with a point off the line.
    const std::vector<Vector2f> bump = {{0, 0}, {1, 0.001f}, {2, 0}};
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Keep2D(bump, -0.5f));
    EXPECT_EQ((std::vector<int32_t>{0, 2}), Keep3D(bump, -0.5f));
}

TEST(LineUtility, LongLinesNeedNoRecursion)
{
    // A sine of 50,000 points: every kept index ascending, the ends kept, far fewer points.
    std::vector<Vector2f> sine;
    for (int i = 0; i < 50000; ++i)
        sine.push_back(Vector2f(float(i) * 0.001f, std::sin(float(i) * 0.001f)));
    const std::vector<int32_t> kept = Keep2D(sine, 0.001f);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(0, kept.front());
    EXPECT_EQ(49999, kept.back());
    EXPECT_LT(kept.size(), sine.size() / 10);
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_LT(kept[i - 1], kept[i]);
}
