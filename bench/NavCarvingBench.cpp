// Navigation carving: one 256-cell tile of our own runtime build carved by 4 obstacles against
// rebuilding that tile from its sources with the runtime builder; and a carve whose one shape
// touches nothing against a plain copy of the tile.
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // A 40 m ground with a few blocks, inside the first tile of the default 256-cell grid.
    std::vector<NavMeshBuildSource> TileSources()
    {
        std::vector<NavMeshBuildSource> sources;
        auto box = [&](float x, float y, float z, float sx, float sy, float sz) {
            NavMeshBuildSource s = {};
            // Ones on the diagonal of the zeroed matrix give identity rotation and scale, and
            // elements 12 to 14 hold the translation. A box is therefore placed by its centre and
            // sized by its full side lengths.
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
        // A centre at y = -0.1 with height 0.2 puts the top of the ground at y = 0, and it spans 1
        // to 41 in x and z. The three blocks have centre y 1 and height 2, so they stand on it
        // from 0 to 2.
        box(21, -0.1f, 21, 40, 0.2f, 40);
        box(10, 1, 12, 3, 2, 4);
        box(30, 1, 28, 5, 2, 2);
        box(14, 1, 32, 2, 2, 6);
        return sources;
    }

    // Centre and half extents: 0.5 to 41.5 in x and z, -2 to 6 in y, which leaves half a metre
    // around the ground.
    const AABB kTileBounds(Vector3f(21, 2, 21), Vector3f(20.5f, 4, 20.5f));

    // Runs one full build and keeps its own copy of the first tile's bytes, so that the timed
    // loops start from finished input.
    struct BuiltTile
    {
        NavMeshData data{kMemTempAlloc};
        const std::vector<uint8_t>* bytes = nullptr;
        std::vector<uint8_t> copy;
        BuiltTile()
        {
            EnsureEngineClassesNumbered();
            const std::vector<NavMeshBuildSource> sources = TileSources();
            UpdateNavMeshData(&data, NavMeshBuildSettings(), sources.data(), int(sources.size()), kTileBounds);
            const dynamic_array<uint8_t>& tile = data.GetNavMeshTiles()[0].m_MeshData;
            copy.assign(tile.begin(), tile.end());
        }
    };

    // The box axes are the world axes, which is why the bounds are simply centre plus and minus
    // extents; a turned box would need wider ones. Centre (20, 0.5, 20) with extents (1, 0.5, 0.6)
    // gives (19, 0, 19.4) to (21, 1, 20.6).
    CarveShape Box(const Vector3f& centre, const Vector3f& extents)
    {
        CarveShape s{};
        s.kind = kCarveShapeBox;
        s.center = centre;
        s.extents = extents;
        s.axis0 = Vector3f(1, 0, 0);
        s.axis1 = Vector3f(0, 1, 0);
        s.axis2 = Vector3f(0, 0, 1);
        s.boundsMin = centre - extents;
        s.boundsMax = centre + extents;
        return s;
    }

    void Carve(benchmark::State& state, std::vector<CarveShape> shapes)
    {
        BuiltTile tile;
        const NavMeshBuildSettings settings;
        // The shapes are put in CompareCarveShapes order once, outside the timed loop; the vector
        // is taken by value so that it can be reordered here.
        std::sort(shapes.begin(), shapes.end(), CompareCarveShapes);
        int status = -1;
        for (auto _ : state)
        {
            // The output starts empty on each pass, and the buffer is freed inside the loop, so
            // the measured time includes releasing it.
            void* data = nullptr;
            int size = 0;
            status = CarveTile(data, size, tile.copy.data(), int(tile.copy.size()), shapes.data(), int(shapes.size()), settings.agentHeight, settings.agentRadius,
                settings.cellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
            benchmark::DoNotOptimize(data);
            KAVRI_FREE(kMemAI, data);
        }
        state.counters["status"] = double(status);
        state.counters["bytes"] = double(tile.copy.size());
    }
}

static void BM_NavCarving_RebuildTileFromSources(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    const std::vector<NavMeshBuildSource> sources = TileSources();
    for (auto _ : state)
    {
        // A fresh object per pass leaves no earlier tiles to reuse; its construction and
        // destruction are timed as well.
        NavMeshData data(kMemTempAlloc);
        UpdateNavMeshData(&data, NavMeshBuildSettings(), sources.data(), int(sources.size()), kTileBounds);
        benchmark::DoNotOptimize(data.GetNavMeshTiles().size());
    }
}
BENCHMARK(BM_NavCarving_RebuildTileFromSources)->Unit(benchmark::kMicrosecond);

static void BM_NavCarving_CarveTileFourObstacles(benchmark::State& state)
{
    // The four boxes rest on the ground, from y = 0 to 1, and stand clear of the three blocks, so
    // each one cuts open floor.
    Carve(state, {Box(Vector3f(6, 0.5f, 6), Vector3f(0.5f, 0.5f, 0.5f)), Box(Vector3f(20, 0.5f, 20), Vector3f(1, 0.5f, 0.6f)),
                     Box(Vector3f(34, 0.5f, 10), Vector3f(0.8f, 0.5f, 0.8f)), Box(Vector3f(25, 0.5f, 36), Vector3f(0.6f, 0.5f, 1.2f))});
}
BENCHMARK(BM_NavCarving_CarveTileFourObstacles)->Unit(benchmark::kMicrosecond);

static void BM_NavCarving_CopyTile(benchmark::State& state)
{
    BuiltTile tile;
    std::vector<uint8_t> out(tile.copy.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), tile.copy.data(), tile.copy.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NavCarving_CopyTile)->Unit(benchmark::kMicrosecond);

static void BM_NavCarving_CarveTileTouchingNothing(benchmark::State& state)
{
    // This box spans y 29.5 to 30.5, far above the build bounds, which end at y = 6.
    Carve(state, {Box(Vector3f(21, 30, 21), Vector3f(0.5f, 0.5f, 0.5f))});
}
BENCHMARK(BM_NavCarving_CarveTileTouchingNothing)->Unit(benchmark::kMicrosecond);
