// Throughput of the geometry tests: culling boxes against a view frustum's planes (one plane at a
// time and four at a time) and ray-triangle tests.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
    const int kCullBoxCount = 100000;

    struct Lcg
    {
        // Each fresh generator starts from this fixed seed, so both culling benchmarks build the
        // same boxes and their times and counters can be compared.
        uint32_t state = 0x9E3779B9u;
        float Next(float lo, float hi)
        {
            // The product wraps modulo 2^32, which unsigned arithmetic defines. The top 24 bits
            // over 2^24 then give a fraction in [0, 1), and 24 bits convert to float without
            // rounding. If state >> 8 is 8388608, the fraction is 0.5 and Next(-10, 10) returns 0.
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(state >> 8) / 16777216.0f;
        }
    };

    // The six planes (normals pointing inwards) of a 60-degree perspective camera at the origin.
    void CameraPlanes(Plane planes[6])
    {
        Matrix4x4f m;
        m.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        for (int i = 0; i < 3; ++i)
        {
            // Each row gives a pair of opposite planes, minus first: i = 1 fills planes[2] with
            // row 3 minus row 1 and planes[3] with row 3 plus row 1.
            for (int sign = -1; sign <= 1; sign += 2)
            {
                // Row 3 plus or minus row i of the clip matrix.
                Vector3f n(m.Get(3, 0) + sign * m.Get(i, 0), m.Get(3, 1) + sign * m.Get(i, 1), m.Get(3, 2) + sign * m.Get(i, 2));
                float d = m.Get(3, 3) + sign * m.Get(i, 3);
                float length = Magnitude(n);
                // The distance is divided by the same length as the normal, since scaling only one
                // of them would move the plane.
                planes[i * 2 + (sign + 1) / 2] = Plane(n / length, d / length);
            }
        }
    }

    std::vector<AABB> SceneBoxes()
    {
        std::vector<AABB> boxes(kCullBoxCount);
        Lcg random;
        for (AABB& box : boxes)
            box = AABB(Vector3f(random.Next(-500, 500), random.Next(-50, 50), random.Next(-1000, 100)),
                Vector3f(random.Next(0.1f, 5), random.Next(0.1f, 5), random.Next(0.1f, 5)));
        return boxes;
    }
}

static void BM_GeometryCullBoxesAgainstFrustum(benchmark::State& state)
{
    Plane planes[6];
    CameraPlanes(planes);
    std::vector<AABB> boxes = SceneBoxes();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
            visible += IntersectsPlanes(box, planes) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
        // Overwritten in every iteration with the same count; the SoA benchmark reports a counter
        // of the same name, so a difference between the two shows that the tests disagree.
        state.counters["visible"] = visible;
    }
    state.SetItemsProcessed(state.iterations() * kCullBoxCount);
}
BENCHMARK(BM_GeometryCullBoxesAgainstFrustum);

static void BM_GeometryCullBoxesAgainstFrustumSoA(benchmark::State& state)
{
    Plane planes[6];
    CameraPlanes(planes);
    // Six planes at four to a group need two groups, the second only partly filled, which is why
    // the count 6 is passed along with them.
    PlaneGroupSoA groups[2];
    PreparePlanesSoA(planes, 6, groups);
    std::vector<AABB> boxes = SceneBoxes();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
            visible += IntersectsPlanesSoA(box, groups, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
        state.counters["visible"] = visible;
    }
    state.SetItemsProcessed(state.iterations() * kCullBoxCount);
}
BENCHMARK(BM_GeometryCullBoxesAgainstFrustumSoA);

static void BM_GeometryRayTriangle(benchmark::State& state)
{
    const int kTriangles = 4096;
    std::vector<Vector3f> corners(kTriangles * 3);
    Lcg random;
    for (Vector3f& v : corners)
        v = Vector3f(random.Next(-10, 10), random.Next(-10, 10), random.Next(5, 15));
    // The ray runs almost straight along +z through the region that holds the corners: at z = 10
    // it passes (0.1, -0.2).
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0.01f, -0.02f, 1.0f));
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kTriangles; ++i)
        {
            float t;
            hits += IntersectRayTriangleDistance(ray, corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2], &t) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_GeometryRayTriangle);
