// 2D shapes and queries against the libraries they stand on, each pair over the same input:
// 10,000 ray casts through the module against the library's world ray cast collecting every hit;
// circle overlaps against the library's box query with its exact overlap test; a 200-point concave
// path into polygon shapes against the tessellator alone; a composite of 100 boxes against the
// clipper's union of the same boxes.
#include "Modules/Physics2D/ColliderPathGeometry.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Math/OutlineTessellator.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Times ray casts, circle overlaps, polygon building and composite merging against direct calls to
// the library each one rests on. Every pair draws its input from one shared source: QueryScene,
// ConcavePath or CompositeBoxes. Input is prepared before the measured loop, so a pass holds the
// query or the geometry work alone. The running totals are handed to DoNotOptimize to keep the
// compiler from dropping that work; the two sides of a pair need not count the same things.
const int kRayCount = 10000;
const int kBoxCount = 300;

struct QueryScene
{
    struct Ray2
    {
        Vector2f from, to;
    };

    QueryScene()
    {
        world.settings->SetGravity(Vector2f(0, 0));
        // The fixed seed gives every QueryScene in one build the same boxes and rays, which is
        // what makes separate runs comparable. Adding or moving a draw changes all the values
        // after it.
        std::mt19937 random(2017);
        std::uniform_real_distribution<float> place(-40.0f, 40.0f);
        std::uniform_real_distribution<float> size(0.3f, 2.0f);
        for (int i = 0; i < kBoxCount; ++i)
        {
            const Vector2f at(place(random), place(random));
            const Vector2f extent(size(random), size(random));
            GameObject* gameObject = world.MakeObject("Box", Vector3f(at.x, at.y, 0));
            world.Add<BoxCollider2D>(gameObject)->SetSize(extent);
        }
        for (int i = 0; i < kRayCount; ++i)
            rays.push_back(Ray2{Vector2f(place(random), place(random)), Vector2f(place(random), place(random))});
        // Outside every box, so the start rule finds nothing and both sides cast the same segments.
        world.settings->m_QueriesStartInColliders = false;
        world.Steps(1);
    }

    Physics2DWorld world;
    std::vector<Ray2> rays;
};

void BM_Physics2DRaycast10000(benchmark::State& state)
{
    QueryScene scene;
    const QueryFilter2D filter = GetDefaultQueryFilter2D();
    PhysicsQuery2D& queries = scene.world.manager->GetQueries();
    int hits = 0;
    for (auto _ : state)
        for (const QueryScene::Ray2& ray : scene.rays)
        {
            RaycastHit2D hit;
            const Vector2f direction = ray.to - ray.from;
            // The length is passed apart from the direction, so the cast covers the same stretch
            // as the two end points on the raw side. The result buffer has room for one hit.
            hits += queries.Raycast2D(ray.from, direction, Magnitude(direction), filter, nullptr, false, &hit, 1);
        }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Physics2DRaycast10000)->Unit(benchmark::kMillisecond);

// The library's world ray cast of the same rays in the same world (the same tree), every hit along
// the ray collected.
void BM_Physics2DRaycast10000_RawWorldRayCast(benchmark::State& state)
{
    QueryScene scene;
    struct Collect : b2RayCastCallback
    {
        std::vector<float> fractions;
        float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
        {
            fractions.push_back(fraction);
            // Returning 1 leaves the ray at full length and goes on, so every fixture along it is
            // reported. Returning the fraction would cut the ray at this hit, and 0 would end the
            // cast. The fractions arrive in tree order, not sorted by distance.
            return 1.0f;
        }
    } collect;
    size_t hits = 0;
    for (auto _ : state)
        for (const QueryScene::Ray2& ray : scene.rays)
        {
            collect.fractions.clear();
            scene.world.manager->GetWorld()->RayCast(&collect, b2Vec2(ray.from.x, ray.from.y), b2Vec2(ray.to.x, ray.to.y));
            hits += collect.fractions.size();
        }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Physics2DRaycast10000_RawWorldRayCast)->Unit(benchmark::kMillisecond);

void BM_Physics2DOverlapCircleAll(benchmark::State& state)
{
    QueryScene scene;
    const QueryFilter2D filter = GetDefaultQueryFilter2D();
    PhysicsQuery2D& queries = scene.world.manager->GetQueries();
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    size_t total = 0;
    for (auto _ : state)
        for (int i = 0; i < kRayCount; ++i)
        {
            found.clear();
            // Ray starts double as circle centres, so both overlap runs ask about the same 10,000
            // places.
            total += size_t(queries.OverlapCircleAll2D(scene.rays[size_t(i)].from, 1.5f, filter, nullptr, found));
        }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Physics2DOverlapCircleAll)->Unit(benchmark::kMillisecond);

// The library's box query over the circle's bounds in the same world, with its exact overlap test
// per fixture.
void BM_Physics2DOverlapCircleAll_RawQueryAndTestOverlap(benchmark::State& state)
{
    QueryScene scene;
    struct Query : b2QueryCallback
    {
        b2CircleShape circle;
        b2Transform identity;
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* fixture) override
        {
            // A fixture already accepted is skipped, so it counts once even if the query reports
            // it again. The cheap list search comes before the exact test, which is needed because
            // the query compares boxes only: a fixture near a corner of the bounds can miss the
            // circle.
            if (std::find(found.begin(), found.end(), fixture) == found.end() &&
                b2TestOverlap(&circle, 0, fixture->GetShape(), 0, identity, fixture->GetBody()->GetTransform()))
                found.push_back(fixture);
            return true;
        }
    } query;
    query.identity.SetIdentity();
    query.circle.m_radius = 1.5f;
    size_t total = 0;
    for (auto _ : state)
        for (int i = 0; i < kRayCount; ++i)
        {
            query.found.clear();
            // The centre goes into the shape itself and the transform stays identity, so local and
            // world positions agree. A centre of (3, 4) gives bounds from (1.5, 2.5) to (4.5,
            // 5.5).
            query.circle.m_p.Set(scene.rays[size_t(i)].from.x, scene.rays[size_t(i)].from.y);
            b2AABB bounds;
            query.circle.ComputeAABB(&bounds, query.identity, 0);
            scene.world.manager->GetWorld()->QueryAABB(&query, bounds);
            total += query.found.size();
        }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Physics2DOverlapCircleAll_RawQueryAndTestOverlap)->Unit(benchmark::kMillisecond);

// A star of 200 points: 100 deep notches make it concave all round.
std::vector<Vector2f> ConcavePath()
{
    std::vector<Vector2f> points;
    for (int i = 0; i < 200; ++i)
    {
        // Points are 1.8 degrees apart, with even ones at radius 10 and odd ones at radius 6.
        // Point 0 is (10, 0) and point 1 about (6.0, 0.19). The first point is not repeated at the
        // end; the path closes from the last point back to it.
        const float angle = 6.2831853f * float(i) / 200.0f;
        const float radius = i % 2 == 0 ? 10.0f : 6.0f;
        points.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return points;
}

void BM_Physics2DCreatePolygonShapesFromPaths(benchmark::State& state)
{
    Physics2DWorld world;
    const std::vector<Vector2f> points = ConcavePath();
    Polygon2D polygon(kMemTempAlloc);
    polygon.SetPoints(points.data(), points.size());
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    size_t made = 0;
    for (auto _ : state)
    {
        int status = 0;
        CreatePolygonShapesFromPaths(shapes, polygon, Matrix4x4f::identity, Vector2f(0, 0), 0.0025f, &status);
        made += shapes.size();
        // The list holds pointers to shapes made in this pass. They are released on every pass,
        // but with the clock paused, so only the making of them is measured.
        state.PauseTiming();
        DestroyShapeList(shapes);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(made);
}
BENCHMARK(BM_Physics2DCreatePolygonShapesFromPaths)->Unit(benchmark::kMicrosecond);

// The tessellator alone over the same path, convex pieces of 8 read out.
void BM_Physics2DCreatePolygonShapesFromPaths_RawTessellate(benchmark::State& state)
{
    const std::vector<Vector2f> points = ConcavePath();
    size_t elements = 0;
    for (auto _ : state)
    {
        TESStesselator* tessellator = tessNewTess(nullptr);
        // The points are read in place as pairs of floats, with the size of Vector2f as the
        // stride. This depends on x and y being the first two floats of the type.
        tessAddContour(tessellator, 2, points.data(), int(sizeof(Vector2f)), int(points.size()));
        tessTesselate(tessellator, TESS_WINDING_ODD, TESS_POLYGONS, 8, 2, nullptr);
        elements += size_t(tessGetElementCount(tessellator));
        // The results belong to the tessellator, so they must be read before tessDeleteTess.
        // Creating and deleting it is part of the measured time here.
        benchmark::DoNotOptimize(tessGetElements(tessellator));
        benchmark::DoNotOptimize(tessGetVertices(tessellator));
        tessDeleteTess(tessellator);
    }
    benchmark::DoNotOptimize(elements);
}
BENCHMARK(BM_Physics2DCreatePolygonShapesFromPaths_RawTessellate)->Unit(benchmark::kMicrosecond);

// 100 boxes in a loose grid, each overlapping its neighbours.
std::vector<std::pair<Vector2f, Vector2f>> CompositeBoxes()
{
    std::vector<std::pair<Vector2f, Vector2f>> boxes;
    // Each pair is a centre and a size. Columns are 0.9 apart, so unit boxes overlap sideways by
    // 0.1. The small lift by i % 3 staggers the edges, and boxes above one another overlap by 0.05
    // or 0.2. Box 14 has its centre at (3.6, 1.0).
    for (int i = 0; i < 100; ++i)
        boxes.push_back({Vector2f(float(i % 10) * 0.9f, float(i / 10) * 0.9f + (i % 3) * 0.05f), Vector2f(1.0f, 1.0f)});
    return boxes;
}

void BM_Physics2DComposite100Boxes(benchmark::State& state)
{
    Physics2DWorld world;
    GameObject* owner = world.MakeObject("Composite", Vector3f(0, 0, 0));
    world.Add<Rigidbody2D>(owner)->SetBodyType(kRigidbodyStatic, false);
    CompositeCollider2D* composite = world.Add<CompositeCollider2D>(owner);
    // Manual generation leaves the merging to the explicit GenerateGeometry call in the measured
    // loop. It is set before the boxes join, so adding the hundred members is kept apart from the
    // merge.
    composite->SetGenerationType(kCompositeGenerationManual);
    for (const auto& box : CompositeBoxes())
    {
        BoxCollider2D* member = world.Add<BoxCollider2D>(owner);
        member->SetSize(box.second);
        // All boxes sit on the one owner object, so the offset alone tells them apart.
        member->SetOffset(box.first);
        member->SetUsedByComposite(true);
    }
    size_t paths = 0;
    for (auto _ : state)
    {
        composite->GenerateGeometry();
        paths += size_t(composite->GetPathCount());
    }
    benchmark::DoNotOptimize(paths);
}
BENCHMARK(BM_Physics2DComposite100Boxes)->Unit(benchmark::kMicrosecond);

// The clipper's non-zero union of the same boxes, scaled as the composite scales them.
void BM_Physics2DComposite100Boxes_RawClipperExecute(benchmark::State& state)
{
    ClipperLib::Paths boxes;
    for (const auto& box : CompositeBoxes())
    {
        // The half size 0.5 is written out and box.second is not read, so a new size in
        // CompositeBoxes must be carried over here.
        const float x0 = box.first.x - 0.5f, y0 = box.first.y - 0.5f, x1 = box.first.x + 0.5f, y1 = box.first.y + 0.5f;
        ClipperLib::Path path;
        // The corners run counter-clockwise for every box. Where two boxes overlap the winding
        // adds up to 2, which the non-zero rule keeps filled; an even-odd rule would turn the
        // overlaps into holes.
        for (Vector2f p : {Vector2f(x0, y0), Vector2f(x1, y0), Vector2f(x1, y1), Vector2f(x0, y1)})
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(p.x * 1e7f), ClipperLib::cInt(p.y * 1e7f)));
        boxes.push_back(path);
    }
    size_t paths = 0;
    for (auto _ : state)
    {
        // A new clipper for each pass, because AddPaths adds to the paths it already holds and a
        // reused one would merge more boxes every time.
        ClipperLib::Clipper clipper;
        clipper.AddPaths(boxes, ClipperLib::ptClip, true);
        ClipperLib::Paths result;
        clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        paths += result.size();
    }
    benchmark::DoNotOptimize(paths);
}
BENCHMARK(BM_Physics2DComposite100Boxes_RawClipperExecute)->Unit(benchmark::kMicrosecond);
}
