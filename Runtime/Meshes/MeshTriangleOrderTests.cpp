// Triangle reordering for the 16-entry vertex cache: on a grid mesh the optimised order misses the
// cache less often than the worst order (and than the order as built), and both keep every triangle.
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace
{
constexpr int kGrid = 24;

void MakeGrid(Mesh& mesh)
{
    const uint32_t side = kGrid + 1;
    std::vector<Vector3f> positions;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            positions.push_back(Vector3f(float(x), float(y), 0));
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    // Built column-major with a stride, so the order as built already thrashes the cache.
    std::vector<uint32_t> triangles;
    for (uint32_t x = 0; x < kGrid; ++x)
        for (uint32_t y = 0; y < kGrid; ++y)
        {
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    ASSERT_TRUE(mesh.SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, true, 0));
}

std::vector<int32_t> Triangles(const Mesh& mesh)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, 0, true);
    return std::vector<int32_t>(out.begin(), out.end());
}

int CacheMisses(const std::vector<int32_t>& indices)
{
    std::deque<int32_t> cache;
    int misses = 0;
    for (int32_t v : indices)
    {
        if (std::find(cache.begin(), cache.end(), v) != cache.end())
            continue;
        ++misses;
        cache.push_back(v);
        if (cache.size() > 16)
            cache.pop_front();
    }
    return misses;
}

std::vector<std::array<int32_t, 3>> SortedTriangles(const std::vector<int32_t>& indices)
{
    std::vector<std::array<int32_t, 3>> out;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        std::array<int32_t, 3> t = {indices[i], indices[i + 1], indices[i + 2]};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}
}

TEST(MeshTriangleOrder, TheOptimisedOrderMissesTheCacheLessThanTheWorstOrder)
{
    Mesh optimised(kMemBaseObject), worst(kMemBaseObject);
    MakeGrid(optimised);
    MakeGrid(worst);
    const std::vector<int32_t> built = Triangles(optimised);
    optimised.OptimizeTriangleOrder();
    worst.WorstCaseTriangleOrder();
    const std::vector<int32_t> best = Triangles(optimised), bad = Triangles(worst);
    EXPECT_EQ(SortedTriangles(best), SortedTriangles(built));
    EXPECT_EQ(SortedTriangles(bad), SortedTriangles(built));
    EXPECT_LT(CacheMisses(best), CacheMisses(bad));
    EXPECT_LT(CacheMisses(best), CacheMisses(built));
}
