// The system tessellator through our declarations: the odd winding rule makes an inner contour a
// hole where the non-zero rule fills it, and convex elements of up to 8 corners come out whole.
#include "Runtime/Math/OutlineTessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Runs contours through the tessellator and boils the result down to an element count, corner
    // counts and a summed area, which the tests compare with areas worked out by hand. The helper
    // copies everything it needs before deleting the tessellator, so the results outlive it.
    struct Tessellated
    {
        int elements = 0;
        float area = 0.0f;
        std::vector<int> cornerCounts;
    };

    Tessellated Tessellate(const std::vector<std::vector<float>>& contours, int windingRule, int polySize)
    {
        Tessellated out;
        TESStesselator* tessellator = tessNewTess(nullptr);
        for (const std::vector<float>& contour : contours)
            tessAddContour(tessellator, 2, contour.data(), int(2 * sizeof(float)), int(contour.size() / 2));
        EXPECT_TRUE(tessTesselate(tessellator, windingRule, TESS_POLYGONS, polySize, 2, nullptr));
        out.elements = tessGetElementCount(tessellator);
        const int* elements = tessGetElements(tessellator);
        const float* vertices = tessGetVertices(tessellator);
        for (int e = 0; e < out.elements; ++e)
        {
            const int* element = elements + e * polySize;
            int corners = 0;
            // Every element occupies polySize slots, and a shorter polygon ends at the first
            // undefined index.
            while (corners < polySize && element[corners] != kTessUndefinedIndex)
                ++corners;
            out.cornerCounts.push_back(corners);
            for (int k = 0; k < corners; ++k)
            {
                const float* a = vertices + 2 * element[k];
                const float* b = vertices + 2 * element[(k + 1) % corners];
                // The shoelace sum is signed by the direction of the corners, so the tests compare
                // its absolute value.
                out.area += 0.5f * (a[0] * b[1] - a[1] * b[0]);
            }
        }
        tessDeleteTess(tessellator);
        return out;
    }
}

TEST(OutlineTessellator, TheOddRuleMakesAnInnerContourAHole)
{
    const std::vector<float> outer = {0, 0, 4, 0, 4, 4, 0, 4};
    // Both squares run the same way round, so the inner one is covered twice: even, hence empty
    // under the odd rule, but not zero. The areas are 16 and 4.
    const std::vector<float> inner = {1, 1, 3, 1, 3, 3, 1, 3};
    const Tessellated odd = Tessellate({outer, inner}, TESS_WINDING_ODD, 3);
    EXPECT_NEAR(16.0f - 4.0f, std::fabs(odd.area), 1e-4f);
    const Tessellated nonZero = Tessellate({outer, inner}, TESS_WINDING_NONZERO, 3);
    EXPECT_NEAR(16.0f, std::fabs(nonZero.area), 1e-4f) << "the same winding fills the inner square under the non-zero rule";
}

TEST(OutlineTessellator, ConvexElementsOfUpToEightCornersComeOutWhole)
{
    std::vector<float> octagon;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = 6.2831853f * float(i) / 8.0f;
        octagon.push_back(std::cos(angle));
        octagon.push_back(std::sin(angle));
    }
    const Tessellated whole = Tessellate({octagon}, TESS_WINDING_ODD, kTessMaxConvexPolygonSize);
    // Stops the test on failure, because the next line reads the first corner count.
    ASSERT_EQ(1, whole.elements);
    EXPECT_EQ(8, whole.cornerCounts[0]);
    // Eight triangles with two sides of length 1 and a 45 degree angle: 8 * 0.5 * sin(45°) =
    // 2.828.
    EXPECT_NEAR(2.0f * std::sqrt(2.0f), std::fabs(whole.area), 1e-4f);
}
