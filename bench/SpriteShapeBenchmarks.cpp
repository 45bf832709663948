// The sprite periphery's speed targets: generating a 64-point closed shape at detail 16 against
// the tessellator alone on the same outline; fence allocate and release pairs against the same
// through a mutex-guarded free list; 10^6 texture format queries against a plain array lookup;
// the vertex-cache triangle order on 10,000 triangles (its scan is quadratic).
#include "Modules/SpriteShape/SpriteShapeUtility.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Math/OutlineTessellator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace
{
// Shared by the shape and the tessellator baseline, so both work on the same number of points.
constexpr int kShapePoints = 64;

// Returns the points of a closed outline without repeating the first one at the end; closing it is
// left to the user, by closedLoop in one benchmark and by a modulo in the other.
std::vector<SpriteShapeUtility::ControlPoint> Circle()
{
    std::vector<SpriteShapeUtility::ControlPoint> points;
    for (int i = 0; i < kShapePoints; ++i)
    {
        // The points divide a full turn evenly: point 16 is at a quarter turn, close to (0, 5, 0).
        const float a = float(i) * 6.2831853f / float(kShapePoints);
        // Alternating radii make the outline non-convex: the chord between two outer points passes
        // at about 4.98 from the centre, outside the inner point at 4.5.
        const float r = i % 2 == 0 ? 5.0f : 4.5f;
        points.push_back({Vector3f(r * std::cos(a), r * std::sin(a), 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
    }
    return points;
}

// Holds the engine objects and input arrays that are set up once and reused, so that none of this
// is part of the timing.
struct ShapeWorld
{
    ShapeWorld()
    {
        EnsureEngineClassesNumbered();
        // A null device is installed only when no backend device exists; otherwise the device
        // member stays null.
        if (GetBackendGfxDevice() == nullptr)
        {
            device = KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(device);
            SetBackendGfxDevice(device);
        }
        fill = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        // The texture needs its instance ID because the shape parameters refer to it by ID and not
        // by pointer.
        Object::AssignInstanceID(fill);
        fill->Reset();
        fill->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
        mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(mesh);
        mesh->Reset();
        points = Circle();
        // One metadata entry is made for each point, since the benchmark passes the same number as
        // both counts.
        meta.assign(points.size(), SpriteShapeUtility::PointMetaData{1.0f, 0, 0, 0, false, {}});
    }
    NullGfxDevice* device = nullptr;
    Texture2D* fill = nullptr;
    Mesh* mesh = nullptr;
    std::vector<SpriteShapeUtility::ControlPoint> points;
    std::vector<SpriteShapeUtility::PointMetaData> meta;
};

ShapeWorld& World()
{
    // Built on the first call and never deleted, so no destructor of these objects runs at program
    // exit and the pointers taken from it stay valid.
    static ShapeWorld* s_World = new ShapeWorld();
    return *s_World;
}

void BM_SpriteShapeGenerateFilledCircle(benchmark::State& state)
{
    ShapeWorld& world = World();
    SpriteShapeUtility::Input input;
    // Clearing all parameters first gives every field not set below a defined value.
    input.params = {};
    input.params.transform = Matrix4x4f::identity;
    input.params.fillTexture = world.fill->GetInstanceID();
    input.params.splineDetail = 16;
    input.params.closedLoop = true;
    // The input only points into the world's vectors, so these must not be resized while it is in
    // use.
    input.points = world.points.data();
    input.pointCount = input.metaDataCount = uint32_t(world.points.size());
    input.metaData = world.meta.data();
    SpriteShapeUtility::Failure failure;
    // Every iteration generates into the same mesh again, and reading the size of the result keeps
    // the call from being optimized away.
    for (auto _ : state)
        benchmark::DoNotOptimize(SpriteShapeUtility::Generate(world.mesh, input, failure).size());
}
BENCHMARK(BM_SpriteShapeGenerateFilledCircle);

// Baseline: the same sampled outline (64 curved segments of 16 samples) tessellated alone.
void BM_SpriteShapeTessellatorAlone(benchmark::State& state)
{
    const std::vector<SpriteShapeUtility::ControlPoint> points = Circle();
    std::vector<Vector2f> outline;
    for (int e = 0; e < kShapePoints; ++e)
    {
        const Vector3f& a = points[e].position;
        // The modulo closes the outline: segment 63 runs from point 63 back to point 0.
        const Vector3f& b = points[(e + 1) % kShapePoints].position;
        for (int k = 0; k < 16; ++k)
        {
            // t runs from 0 to 1 inclusive, so each corner appears twice, as the end of one
            // segment and the start of the next. The outline has 64 x 16 = 1,024 points.
            const float t = float(k) / 15.0f;
            outline.push_back(Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
        }
    }
    for (auto _ : state)
    {
        // The tessellator is created and deleted in each iteration, so its allocations count
        // towards the time; the null argument selects the library's default allocator.
        TESStesselator* tess = tessNewTess(nullptr);
        tessAddContour(tess, 2, outline.data(), int(sizeof(Vector2f)), int(outline.size()));
        // Asks for polygons of at most 3 corners, that is triangles, with 2 coordinates per
        // vertex; the null normal lets the library work it out.
        benchmark::DoNotOptimize(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr));
        benchmark::DoNotOptimize(tessGetElementCount(tess));
        tessDeleteTess(tess);
    }
}
BENCHMARK(BM_SpriteShapeTessellatorAlone);

void BM_GpuFenceAllocateRelease(benchmark::State& state)
{
    SetBackendGfxDevice(nullptr);
    CreateGPUFencePool();
    GpuFencePool* pool = GetGPUFencePool();
    for (auto _ : state)
    {
        GpuFence* fence = pool->Allocate();
        // Each Allocate is paired with one pass over the pending fences. After that pass the
        // pointer is only handed to DoNotOptimize and never dereferenced.
        pool->ProcessPending();
        benchmark::DoNotOptimize(fence);
    }
    DestroyGPUFencePool();
}
BENCHMARK(BM_GpuFenceAllocateRelease);

// Baseline: the same records through a mutex-guarded free list and pending list.
void BM_GpuFenceMutexFreeList(benchmark::State& state)
{
    // One next pointer serves both lists, so a record can be in the free list or the pending list
    // but never in both.
    struct Record
    {
        Record* next = nullptr;
        std::atomic<int32_t> refs{0};
        std::atomic<int32_t> passes{1};
    };
    std::mutex lock;
    Record* free = nullptr;
    Record* pending = nullptr;
    std::vector<Record> records(32);
    // Links all 32 records through their next pointers; the last one becomes the head and the
    // first one ends the list with null.
    for (Record& r : records)
    {
        r.next = free;
        free = &r;
    }
    for (auto _ : state)
    {
        Record* r;
        {
            // Taking a record and draining the pending list lock separately, as two independent
            // calls would. The free list can't run empty, because each iteration returns its
            // record before the next one takes it.
            std::lock_guard<std::mutex> guard(lock);
            r = free;
            free = r->next;
            r->refs.store(1);
            r->next = pending;
            pending = r;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            while (Record* p = pending)
            {
                // The successor is read before the record is relinked, since putting it on the
                // free list overwrites next.
                pending = p->next;
                p->passes.fetch_add(1);
                // The count was set to 1 above, so fetch_sub returns 1 and the record goes back to
                // the head of the free list, where the next iteration picks it up again.
                if (p->refs.fetch_sub(1) == 1)
                {
                    p->next = free;
                    free = p;
                }
            }
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GpuFenceMutexFreeList);

constexpr int kQueries = 1000000;

void BM_TextureFormatQueries(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint32_t sum = 0;
        // The mask cycles through the values 0 to 63, and 1,000,000 queries are exactly 15,625
        // rounds. Summing the results keeps the calls from being dropped.
        for (int i = 0; i < kQueries; ++i)
            sum += uint32_t(GetTextureFormatBytesPerPixel(TextureFormat(i & 63)));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TextureFormatQueries);

void BM_TextureFormatPlainArray(benchmark::State& state)
{
    // Filled from the queried function itself, so both benchmarks add up the same values; the 64
    // entries match the mask in the loop.
    uint8_t table[64];
    for (int i = 0; i < 64; ++i)
        table[i] = uint8_t(GetTextureFormatBytesPerPixel(TextureFormat(i)));
    // Makes the compiler assume that the table was read and may have changed, so it can't compute
    // the sum ahead of the loop.
    benchmark::DoNotOptimize(table);
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < kQueries; ++i)
            sum += table[i & 63];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TextureFormatPlainArray);

void BM_MeshOptimizeTriangleOrder10000(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    // 50 x 100 quads: 10,000 triangles.
    const uint32_t columns = 51, rows = 101;
    std::vector<Vector3f> positions;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            positions.push_back(Vector3f(float(x), float(y), 0));
    std::vector<uint32_t> triangles;
    // Quads are listed column by column while vertices are numbered row by row, so consecutive
    // quads start 51 vertices apart.
    for (uint32_t x = 0; x + 1 < columns; ++x)
        for (uint32_t y = 0; y + 1 < rows; ++y)
        {
            // The quad at x = 0, y = 1 has corners 51, 52, 102 and 103 and gives the triangles 51,
            // 102, 52 and 52, 102, 103.
            const uint32_t a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    for (auto _ : state)
    {
        // The mesh is rebuilt with the original order for every iteration, because the call
        // reorders it in place and a second pass would start from already ordered triangles. The
        // pause keeps this setup out of the time.
        state.PauseTiming();
        Mesh mesh(kMemBaseObject);
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false, 0);
        state.ResumeTiming();
        mesh.OptimizeTriangleOrder();
    }
}
BENCHMARK(BM_MeshOptimizeTriangleOrder10000)->Unit(benchmark::kMillisecond);
}
