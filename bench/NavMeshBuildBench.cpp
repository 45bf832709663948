// Runtime navigation builds: a 100 m x 100 m scene of boxes built by the engine's builder on one
// thread (our heightfield stage, Recast's later steps, our tile writer) against the raw Recast
// pipeline on the same triangles and configuration; and a rebuild with unchanged inputs against
// that full build.
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <vector>

namespace
{
    // Boxes are described by centre and full size with an identity rotation, which AppendBox
    // relies on when it reads nothing but the translation.
    std::vector<NavMeshBuildSource> SceneOfBoxes()
    {
        std::vector<NavMeshBuildSource> sources;
        auto box = [&](float x, float y, float z, float sx, float sy, float sz) {
            NavMeshBuildSource s = {};
            s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
            s.transform[12] = x;
            s.transform[13] = y;
            s.transform[14] = z;
            s.size[0] = sx;
            s.size[1] = sy;
            s.size[2] = sz;
            s.shape = kNavMeshSourceBox;
            sources.push_back(s);
        };
        box(0, -0.1f, 0, 100, 0.2f, 100);
        // The fixed seed gives the same scene on each call, so the raw pipeline and the engine's
        // builder work on identical boxes.
        uint32_t seed = 12345;
        auto next = [&seed] {
            // The multiplication wraps modulo 2^32 as unsigned arithmetic. Dropping the low 8 bits
            // leaves 24, which a float holds exactly, so the quotient lies in [0, 1).
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        for (int i = 0; i < 60; ++i)
        {
            // Footprints are 2 to 6 m and heights 0.5 to 3 m. Lifting the centre by half the
            // height rests the box on y = 0, and centres within 45 m plus at most 3 m of half
            // width stay on the ground, which ends at 50 m.
            const float sx = 2 + 4 * next(), sz = 2 + 4 * next(), sy = 0.5f + 2.5f * next();
            box(-45 + 90 * next(), sy * 0.5f, -45 + 90 * next(), sx, sy, sz);
        }
        return sources;
    }

    // Centre and half extents: 60 m to each side of the origin, 10 m more than the ground reaches.
    const AABB kBounds(Vector3f(0, 0, 0), Vector3f(60, 20, 60));

    // The same 12 triangles per box the tile job rasterises, in the data's space.
    void AppendBox(const NavMeshBuildSource& s, std::vector<float>& verts, std::vector<int>& tris)
    {
        // Indices of this box start after the vertices already present: the third box begins at
        // vertex 16.
        const int base = int(verts.size() / 3);
        const float h[3] = {0.5f * s.size[0], 0.5f * s.size[1], 0.5f * s.size[2]};
        // Bits 0, 1 and 2 of k choose the negative side in x, y and z. Corner 0 is (+, +, +) and
        // corner 5 is (-, +, -).
        for (int k = 0; k < 8; ++k)
        {
            verts.push_back(s.transform[12] + ((k & 1) ? -h[0] : h[0]));
            verts.push_back(s.transform[13] + ((k & 2) ? -h[1] : h[1]));
            verts.push_back(s.transform[14] + ((k & 4) ? -h[2] : h[2]));
        }
        // The winding makes the face normals point outwards, and it has to stay so, because the
        // slope test takes a triangle's normal from its vertex order. Triangle 5, 1, 4 on the top
        // face, for example, has a normal along +y and counts as walkable ground.
        static const int kTris[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
        for (int t : kTris)
            tris.push_back(base + t);
    }

    // The raw library pipeline for one tile configuration.
    void RawRecastTile(rcContext& ctx, const rcConfig& cfg, const std::vector<float>& verts, const std::vector<int>& tris)
    {
        // All five objects are allocated up front and freed at the end on each path, whichever
        // step stops the pipeline.
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        const int nt = int(tris.size() / 3);
        // Zero is Recast's unwalkable area. Marking changes just the triangles that are flat
        // enough, so steep ones keep this value.
        std::vector<unsigned char> areas(size_t(nt), 0);
        if (rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        {
            rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), int(verts.size() / 3), tris.data(), nt, areas.data());
            rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(), nt, *hf, cfg.walkableClimb);
            // The first filter can make a low obstacle walkable again, while the two after it take
            // walkability away from ledges and low ceilings, so their order matters.
            rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
            rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
            rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
            // Each step reads what the one before it wrote, and the && chain stops at the first
            // failure. Monotone regions need no distance field, so none is built. A tile without
            // contours ends before the polygon mesh.
            if (rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) && rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)
                && rcBuildRegionsMonotone(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, 1)
                && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES) && cset->nconts > 0
                && rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
                rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        }
        benchmark::DoNotOptimize(pmesh->npolys);
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
}

static void BM_NavMeshBuild_RawRecastPipeline(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    const std::vector<NavMeshBuildSource> sources = SceneOfBoxes();
    NavMeshData data(kMemTempAlloc);
    // The configuration and tile grid the builder derives, from its own planning.
    NavMeshBuildTask* task = CreateNavMeshBuildTask();
    CollectBuildInputs(task, sources.data(), int(sources.size()), data.GetPosition(), data.GetRotation(), kBounds);
    NavMeshBuildSettings validated;
    // Validation starts from the same default settings and bounds that the full build passes, so
    // both benchmarks share one configuration.
    ValidateNavMeshBuildSettings(validated, nullptr, NavMeshBuildSettings(), kBounds);
    task->cancelled.store(true);
    PlanNavMeshBuild(&data, task, validated, kBounds);
    // The configuration is copied out by value because the task is destroyed on the next line.
    const rcConfig build = task->config;
    DestroyNavMeshBuildTask(task);
    std::vector<float> verts;
    std::vector<int> tris;
    for (const NavMeshBuildSource& s : sources)
        AppendBox(s, verts, tris);
    // Tile width in world units: cells per tile times cell size.
    const float tw = float(build.tileSize) * build.cs;
    std::vector<rcConfig> tiles;
    // floor is needed for the negative half of the grid. If a tile were 51.2 m wide, -60 / 51.2 =
    // -1.17 would floor to tile -2, where a plain cast would give -1 and lose a row; 60 would fall
    // in tile 1.
    for (int tz = int(std::floor(build.bmin[2] / tw)); tz <= int(std::floor(build.bmax[2] / tw)); ++tz)
        for (int tx = int(std::floor(build.bmin[0] / tw)); tx <= int(std::floor(build.bmax[0] / tw)); ++tx)
        {
            rcConfig tile;
            if (ComputeTileConfig(tile, tx, tz, build))
                tiles.push_back(tile);
        }
    // Created with logging and timers off, so the context adds little to the measured steps.
    rcContext ctx(false);
    for (auto _ : state)
        for (const rcConfig& tile : tiles)
            RawRecastTile(ctx, tile, verts, tris);
    state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_NavMeshBuild_RawRecastPipeline)->Unit(benchmark::kMillisecond);

static void BM_NavMeshBuild_FullBuild(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    const std::vector<NavMeshBuildSource> sources = SceneOfBoxes();
    for (auto _ : state)
    {
        // Starting from empty data on each pass forces the complete build, in contrast to the
        // unchanged rebuild below.
        NavMeshData data(kMemTempAlloc);
        UpdateNavMeshData(&data, NavMeshBuildSettings(), sources.data(), int(sources.size()), kBounds);
        benchmark::DoNotOptimize(data.GetNavMeshTiles().size());
    }
}
BENCHMARK(BM_NavMeshBuild_FullBuild)->Unit(benchmark::kMillisecond);

static void BM_NavMeshBuild_UnchangedRebuild(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    const std::vector<NavMeshBuildSource> sources = SceneOfBoxes();
    NavMeshData data(kMemTempAlloc);
    // The first build fills the data before timing starts. The loop then passes the same sources,
    // settings and bounds to the same object.
    UpdateNavMeshData(&data, NavMeshBuildSettings(), sources.data(), int(sources.size()), kBounds);
    for (auto _ : state)
    {
        UpdateNavMeshData(&data, NavMeshBuildSettings(), sources.data(), int(sources.size()), kBounds);
        benchmark::DoNotOptimize(data.GetNavMeshTiles().size());
    }
}
BENCHMARK(BM_NavMeshBuild_UnchangedRebuild)->Unit(benchmark::kMillisecond);
