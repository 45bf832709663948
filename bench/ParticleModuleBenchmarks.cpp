// The particle modules' hot paths against hand loops over the same data: the main module's start
// values for 10,000 particles against a loop writing the same arrays from the same stream; the
// shape's sphere and box emission against loops drawing the same points; the area-table sort
// against std::sort of the same records; emission counting of 1,000 systems per frame against a
// plain rate × dt loop.
#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Times the particle modules against plain loops that fill the same arrays or do the same
// counting. Each benchmark builds its modules, buffers and random streams before the timed loop,
// so later iterations go on from the state earlier ones left. The spawn and shape benchmarks work
// on a BenchParticles buffer of kSpawnCount live particles, and the two area-table benchmarks
// share the mesh from FanMesh. The hand loops repeat the module settings as literal numbers, so a
// change to a setting must be made on both sides for a pair to stay comparable.
const size_t kSpawnCount = 10000;

// Owns one particle buffer for the length of a benchmark: the constructor creates it and the
// destructor gives it back with Release, so p is valid only while this object lives.
struct BenchParticles
{
    BenchParticles() : p(ParticleSystemParticles::Create(kMemParticles))
    {
        // Capacity is 10,032 slots for 10,000 live particles, set before Resize so that the resize
        // finds its room already reserved.
        p->Reserve(kSpawnCount + 32);
        p->Resize(kSpawnCount);
    }
    ~BenchParticles() { p->Release(); }
    ParticleSystemParticles* p;
};

void ConfigureInitial(InitialModule& module)
{
    // Reset takes the upper bound and minScalar the lower, so lifetimes run from 1 to 3, sizes
    // from 0.5 to 2 and rotations from 0 to 1. The hand loop writes these ranges as 1 + 2u, 0.5 +
    // 1.5u and u.
    module.startLifetime.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    module.startLifetime.minScalar = 1.0f;
    module.startSize.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    module.startSize.minScalar = 0.5f;
    module.startRotation.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    module.startRotation.minScalar = 0.0f;
}
} // namespace

static void BM_ParticleSpawn_InitialModule(benchmark::State& state)
{
    InitialModule module(kMemParticles);
    ConfigureInitial(module);
    BenchParticles particles;
    for (auto _ : state)
    {
        module.SpawnParticles(*particles.p, 0, kSpawnCount, Matrix4x4f::identity, 0.5f);
        // Passing the array's address to the library makes its contents count as observed, which
        // stops the compiler from dropping the writes.
        benchmark::DoNotOptimize(particles.p->randomSeed.data());
    }
    // The count is widened to 64 bits before the product, since iterations times 10,000 can pass
    // the 32-bit range. The reported rate is then particles per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSpawnCount));
}
BENCHMARK(BM_ParticleSpawn_InitialModule);

// The baseline: the same arrays and the same draws from the same stream, written without the
// module's bookkeeping (constant-between-two curves, white colour, no optional arrays).
static void BM_ParticleSpawn_HandLoop(benchmark::State& state)
{
    RandomSimd4 random;
    const uint32_t seed = 0;
    random.InitState(&seed);
    BenchParticles particles;
    ParticleSystemParticles& p = *particles.p;
    for (auto _ : state)
    {
        for (size_t group = 0; group < kSpawnCount; group += 4)
        {
            // The aligned SSE stores below need 16-byte addresses and may fault on anything less.
            alignas(16) uint32_t seeds[4];
            alignas(16) float life[4], size[4], rotation[4], colour[4];
            // The order of the draws decides which value each attribute gets: seeds, lifetime,
            // size, rotation, colour. The colour draw is not read, as the colour is plain white,
            // but it still moves the stream on by one step per group.
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), random.Next4());
            _mm_store_ps(life, random.NextFloat4());
            _mm_store_ps(size, random.NextFloat4());
            _mm_store_ps(rotation, random.NextFloat4());
            _mm_store_ps(colour, random.NextFloat4());
            // The second test stops a last, partial group from writing past the live particles.
            // With 10,000 particles there are 2,500 full groups and it does not cut in; with
            // 10,002 the last group would stop after two.
            for (size_t k = 0; k < 4 && group + k < kSpawnCount; ++k)
            {
                const size_t i = group + k;
                for (int c = 0; c < 3; ++c)
                {
                    p.position[c][i] = 0.0f;
                    p.velocity[c][i] = c == 2 ? 1.0f : 0.0f;
                    p.animatedVelocity[c][i] = 0.0f;
                }
                p.agePercent[i] = 0.0f;
                // The lifetime is stored as its inverse: a draw of 0.5 gives a lifetime of 2 and
                // stores 0.5.
                p.invStartLifetime[i] = 1.0f / (1.0f + 2.0f * life[k]);
                p.startSize[0][i] = 0.5f + 1.5f * size[k];
                p.rotation[2][i] = rotation[k];
                p.color[i] = ColorRGBA32(255, 255, 255, 255);
                p.randomSeed[i] = seeds[k];
            }
        }
        benchmark::DoNotOptimize(p.randomSeed.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSpawnCount));
}
BENCHMARK(BM_ParticleSpawn_HandLoop);

static void BM_ShapeEmit(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    shape.type = int32_t(state.range(0));
    // Full thickness matches the 0.01 in the hand loop's cube root, which is the inner bound of
    // the sphere's volume.
    shape.radiusThickness = 1.0f;
    BenchParticles particles;
    for (auto _ : state)
    {
        shape.Emit(*particles.p, Vector3f(1.0f, 1.0f, 1.0f), Matrix4x4f::identity, 0, kSpawnCount, true, uint32_t(kSpawnCount));
        benchmark::DoNotOptimize(particles.p->position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSpawnCount));
}
BENCHMARK(BM_ShapeEmit)->Arg(kParticleShapeSphere)->Arg(kParticleShapeBox);

// The baselines: the same draws into the same arrays, with exact library functions and no
// finishing step.
static void BM_ShapeEmit_HandLoop(benchmark::State& state)
{
    const bool sphere = state.range(0) == kParticleShapeSphere;
    RandomSimd4 random;
    const uint32_t seed = 0;
    random.InitState(&seed);
    BenchParticles particles;
    ParticleSystemParticles& p = *particles.p;
    for (auto _ : state)
    {
        for (size_t group = 0; group < kSpawnCount; group += 4)
        {
            alignas(16) float u1[4], u2[4], u3[4];
            _mm_store_ps(u1, random.NextFloat4());
            _mm_store_ps(u2, random.NextFloat4());
            _mm_store_ps(u3, random.NextFloat4());
            for (size_t k = 0; k < 4 && group + k < kSpawnCount; ++k)
            {
                const size_t i = group + k;
                Vector3f v;
                // The sphere takes height from u1, angle from u2 and radius from u3. The box uses
                // the draws in reverse axis order, x from u3 and z from u1, each mapped to -0.5 to
                // 0.5.
                if (sphere)
                {
                    const float z = 1.0f - 2.0f * u1[k];
                    // This is the radius of the unit sphere's circle at height z: u1 = 0.25 gives
                    // z = 0.5 and rho of about 0.866. The clamp keeps rounding near the poles from
                    // handing sqrt a negative number.
                    const float rho = std::sqrt(std::max(0.0f, 1.0f - z * z));
                    const float a = 6.2831853f * u2[k];
                    // The cube root spreads points evenly through the volume instead of crowding
                    // the centre. u3 = 0 gives the surface, r = 1, and u3 = 1 gives r of about
                    // 0.215.
                    const float r = std::cbrt(0.01f * u3[k] + (1.0f - u3[k]));
                    v = Vector3f(std::cos(a) * rho * r, std::sin(a) * rho * r, z * r);
                }
                else
                    v = Vector3f(0.5f - u3[k], 0.5f - u2[k], 0.5f - u1[k]);
                // Positions are added to, not replaced, and nothing clears them between
                // iterations, so they drift while the work per particle stays the same.
                for (int c = 0; c < 3; ++c)
                    p.position[c][i] += v[c];
                const Vector3f d = sphere ? v / std::max(Magnitude(v), 1e-15f) : Vector3f(0.0f, 0.0f, 1.0f);
                for (int c = 0; c < 3; ++c)
                    p.velocity[c][i] = d[c];
            }
        }
        benchmark::DoNotOptimize(p.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSpawnCount));
}
BENCHMARK(BM_ShapeEmit_HandLoop)->Arg(kParticleShapeSphere)->Arg(kParticleShapeBox);

namespace
{
// A fan of 20,000 triangles of repeating sizes.
Mesh& FanMesh()
{
    // Built on the first call and kept for the rest of the process, so both area benchmarks see
    // one mesh and its construction is not timed by their loops.
    static Mesh* mesh = [] {
        Mesh* made = new Mesh(kMemBaseObject);
        std::vector<Vector3f> positions = {Vector3f(0, 0, 0)};
        std::vector<uint32_t> indices;
        // Triangle i joins the shared vertex 0 to two new ones, at right angles. For i = 100 the
        // legs are 4 and 10, the area is 20 and the indices are 0, 201 and 202. The sizes repeat
        // after 97 × 13 = 1,261 triangles, so the sort meets many equal keys.
        for (uint32_t i = 0; i < 20000; ++i)
        {
            positions.push_back(Vector3f(float(i % 97) + 1.0f, 0, 0));
            positions.push_back(Vector3f(0, float(i % 13) + 1.0f, 0));
            indices.insert(indices.end(), {0, 1 + 2 * i, 2 + 2 * i});
        }
        made->SetVertices(positions.data(), uint32_t(positions.size()));
        made->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false, 0);
        return made;
    }();
    return *mesh;
}
} // namespace

static void BM_ShapeAreaTables_Build(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    shape.type = kParticleShapeMesh;
    shape.placementMode = 2;
    Mesh& mesh = FanMesh();
    for (auto _ : state)
    {
        shape.cachedMesh = &mesh;
        shape.BuildMeshAreaTables();
        benchmark::DoNotOptimize(shape.areaRecords.data());
    }
}
BENCHMARK(BM_ShapeAreaTables_Build);

// The sort alone on the same records: the tables' introsort against std::sort.
static void BM_ShapeAreaSort(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    shape.type = kParticleShapeMesh;
    shape.placementMode = 2;
    shape.cachedMesh = &FanMesh();
    shape.BuildMeshAreaTables();
    std::vector<ShapeModule::AreaRecord> source(shape.areaRecords.begin(), shape.areaRecords.end());
    // Reversing keeps the sort from being handed the very order the table build left behind.
    std::reverse(source.begin(), source.end());
    std::vector<ShapeModule::AreaRecord> work;
    const bool tables = state.range(0) != 0;
    for (auto _ : state)
    {
        // Restores the unsorted input, as every iteration after the first would otherwise sort
        // sorted data. The copy is timed, but equally for both sorts.
        work = source;
        const auto larger = [](const ShapeModule::AreaRecord& a, const ShapeModule::AreaRecord& b) { return a.size > b.size; };
        if (tables)
            ShapeModule::SortAreaRecords(work.data(), work.data() + work.size());
        else
            std::sort(work.begin(), work.end(), larger);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_ShapeAreaSort)->Arg(1)->Arg(0);

static void BM_EmissionCounting_1000Systems(benchmark::State& state)
{
    std::vector<EmissionModule*> modules;
    std::vector<EmissionState> states(1000);
    for (int i = 0; i < 1000; ++i)
    {
        modules.push_back(new EmissionModule(kMemParticles));
        modules.back()->rateOverTime.Reset(kMinMaxCurveScalar, 10.0f + float(i % 7));
        // Every fourth system, 250 in all, also has one burst at 0.5 seconds, so the burst path is
        // timed along with the steady rate.
        if (i % 4 == 0)
        {
            modules.back()->m_BurstCount = 1;
            modules.back()->m_Bursts[0].time = 0.5f;
        }
        states[i].Init(uint32_t(i));
    }
    float t = 0.0f;
    for (auto _ : state)
    {
        uint32_t total = 0;
        for (int i = 0; i < 1000; ++i)
        {
            uint32_t continuous = 0;
            total += modules[i]->ComputeEmissionCountOverTime(states[i], continuous, t, t + 0.02f, 5.0f);
        }
        // Time advances by one 0.02 second frame and returns to 0 on reaching 5, so a pass takes
        // about 250 iterations and crosses the burst time once.
        t = t + 0.02f < 5.0f ? t + 0.02f : 0.0f;
        benchmark::DoNotOptimize(total);
    }
    for (EmissionModule* module : modules)
        delete module;
}
BENCHMARK(BM_EmissionCounting_1000Systems);

static void BM_EmissionCounting_PlainRateLoop(benchmark::State& state)
{
    std::vector<float> rates(1000), carries(1000, 0.0f);
    for (int i = 0; i < 1000; ++i)
        rates[i] = 10.0f + float(i % 7);
    for (auto _ : state)
    {
        uint32_t total = 0;
        for (int i = 0; i < 1000; ++i)
        {
            // The carry holds the fraction of a particle still owed and stays below 1 after each
            // frame. At a rate of 16 it grows by 0.32 a frame: 0.32, 0.64, 0.96, then 1.28, which
            // emits one particle and keeps 0.28.
            carries[i] += rates[i] * 0.02f;
            const uint32_t n = uint32_t(carries[i]);
            carries[i] -= float(n);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EmissionCounting_PlainRateLoop);
