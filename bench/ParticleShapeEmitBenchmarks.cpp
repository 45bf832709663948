// The shape module's cone and mesh (vertex, perimeter and triangle placement) emission of 10,000
// particles, each against a hand loop drawing the same random values (the module's four
// generators, particle j on generator j mod 4) and doing the same placement a particle at a
// time, in the same run.
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Meshes/Mesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Times cone and mesh emission against loops that place one particle at a time. The setup
// functions configure the module for each shape; the cone loop reads its settings back from such a
// module, while the mesh loop works from the arrays BenchMesh keeps. All benchmarks write into the
// one buffer from Particles, and the hand loops finish each particle through StoreParticle.
// Positions are added to and never cleared between runs, so only timings, not final positions, can
// be compared.
const size_t kCount = 10000;
// Both ResetSeed and HandGenerators start from this value, which is what lets the two sides draw
// from the same streams.
const uint32_t kSeed = 4242u;

struct BenchParticles
{
    BenchParticles() : p(ParticleSystemParticles::Create(kMemParticles))
    {
        p->Reserve(kCount);
        p->Resize(kCount);
        Clear();
    }
    // Gives the later additions to position a defined start, and white lets the mesh loop's colour
    // product leave every channel at 255.
    void Clear()
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int c = 0; c < 3; ++c)
                p->position[c][i] = p->velocity[c][i] = 0.0f;
            p->color[i] = ColorRGBA32(255, 255, 255, 255);
        }
    }
    ~BenchParticles() { p->Release(); }
    ParticleSystemParticles* p;
};

// Made on the first call and shared by every benchmark here, so its allocation falls outside the
// timed loops.
BenchParticles& Particles()
{
    static BenchParticles particles;
    return particles;
}

// The module's four generators as plain states: lane k from seed + 367 k.
struct HandGenerators
{
    HandGenerators()
    {
        // The four lanes start from 4242, 4609, 4976 and 5343.
        for (uint32_t k = 0; k < 4; ++k)
            lanes[k].InitState(kSeed + 367u * k);
    }
    // Keeps the low 23 bits, which a float holds exactly, and scales them by 1 / 8,388,607, so the
    // result runs from 0 up to 1 with both ends possible. Each call advances the lane of particle
    // j, so the order of calls for a particle decides what each draw is used for.
    float Unit(size_t j) { return float(lanes[j & 3].Get() & 0x7FFFFFu) * 1.19209304e-7f; }
    RandomState lanes[4];
};

// Compares the squared length, so a vector too short to divide by returns the fallback without a
// square root being taken.
Vector3f Normalized(const Vector3f& v, const Vector3f& fallback)
{
    const float q = Dot(v, v);
    return q > 1e-30f ? v / std::sqrt(q) : fallback;
}

// The position goes through the matrix as a point and the direction as a vector. The direction is
// normalised after the transform, because a scale in the matrix would change its length. Position
// is added to what is there, while velocity is replaced.
void StoreParticle(ParticleSystemParticles& particles, size_t i, const Matrix4x4f& shape, const Vector3f& p, const Vector3f& d)
{
    const Vector3f position = shape.MultiplyPoint3(p);
    const Vector3f direction = Normalized(shape.MultiplyVector3(d), Vector3f(0, 0, 1));
    for (int c = 0; c < 3; ++c)
    {
        particles.position[c][i] += position[c];
        particles.velocity[c][i] = direction[c];
    }
}

// Used by the module's benchmark and by the hand loop, which reads radius, angle and thickness
// back from the shape, so a change here reaches both.
void SetUpCone(ShapeModule& shape)
{
    shape.type = kParticleShapeCone;
    shape.radius.value = 1.5f;
    shape.angle = 25.0f;
    shape.radiusThickness = 1.0f;
    shape.m_Rotation = Vector3f(10, 20, 30);
    shape.ResetSeed(kSeed);
}

void BM_ConeEmit(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    SetUpCone(shape);
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        shape.Emit(particles, Vector3f(1, 1, 1), Matrix4x4f::identity, 0, kCount, false, uint32_t(kCount));
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ConeEmit);

// The cone in Random mode a particle at a time: angle, then radius, the base point's direction.
void BM_ConeHandLoop(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    SetUpCone(shape);
    // The scale of ones is the same as the one BM_ConeEmit passes to Emit.
    const Matrix4x4f matrix = shape.GetShapeMatrix(Vector3f(1, 1, 1));
    ParticleSystemParticles& particles = *Particles().p;
    HandGenerators generators;
    const float range = 2.0f * 3.14159274f;
    // The squared inner radius, as a share of the full one, is kept at 0.01 or more. A thickness
    // of 1 would give 0 and so becomes 0.01.
    const float inner = 1.0f - shape.radiusThickness > 0.01f ? 1.0f - shape.radiusThickness : 0.01f;
    const float a = shape.angle * 0.017453292f;
    const float sinA = std::sin(a), cosA = std::cos(a);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float theta = generators.Unit(i) * range;
            const float u = generators.Unit(i);
            // The square root spreads points evenly over the disc's area: u = 0 gives the rim, r =
            // 1, and u = 1 gives r = 0.1.
            const float r = std::sqrt(u * inner + (1.0f - u));
            const float bx = r * std::cos(theta), by = r * std::sin(theta);
            const Vector3f p(shape.radius.value * bx, shape.radius.value * by, 0.0f);
            // The tilt grows with the distance from the axis. At the rim it is the full 25
            // degrees, and at r = 0.1 about 2.7.
            const Vector3f d = Normalized(Vector3f(bx * sinA, by * sinA, cosA), Vector3f(0, 0, 1));
            StoreParticle(particles, i, matrix, p, d);
        }
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ConeHandLoop);

// A grid of 2,000 triangles of varying size, with normals.
struct BenchMesh
{
    BenchMesh() : mesh(kMemBaseObject)
    {
        for (uint32_t t = 0; t < 2000; ++t)
        {
            // Leg lengths run from 0.1 to 1.9 in 37 steps. Triangle 120 has legs of 0.55 and sits
            // at column 20, row 2 of a grid of 50 by 40.
            const float s = 0.1f + float(t % 37) * 0.05f;
            const float x = float(t % 50), y = float(t / 50);
            positions.insert(positions.end(), {Vector3f(x, y, 0), Vector3f(x + s, y, 0), Vector3f(x, y + s, 0)});
            normals.insert(normals.end(), {Vector3f(0, 0, 1), Vector3f(0, 0.6f, 0.8f), Vector3f(0.6f, 0, 0.8f)});
            indices.insert(indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
        }
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetNormals(normals.data(), uint32_t(normals.size()));
        mesh.SetSubMeshCount(1, false);
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false, 0);
        // Builds the running sum of areas that the hand loop searches. Each entry is larger than
        // the one before, and the last is the total area.
        float sum = 0.0f;
        for (uint32_t t = 0; t < 2000; ++t)
        {
            const Vector3f& a = positions[3 * t];
            sum += 0.5f * Magnitude(Cross(positions[3 * t + 1] - a, positions[3 * t + 2] - a));
            cumulative.push_back(sum);
        }
    }
    Mesh mesh;
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    std::vector<float> cumulative;
};

// The mesh shapes keep a plain pointer to this mesh, so it lives in a static object whose address
// does not change.
BenchMesh& TheMesh()
{
    static BenchMesh mesh;
    return mesh;
}

// The mesh is set before the tables are built from it. The data retained here must be given back
// with ReleaseMeshData, as BM_MeshEmit does after its loop. The 0.1 normal offset appears again as
// a literal in the hand loop.
void SetUpMeshShape(ShapeModule& shape, int32_t placement)
{
    shape.type = kParticleShapeMesh;
    shape.placementMode = placement;
    shape.m_MeshNormalOffset = 0.1f;
    shape.cachedMesh = &TheMesh().mesh;
    shape.BuildMeshAreaTables();
    shape.retainedMeshData = TheMesh().mesh.RetainSharedData();
    shape.ResetSeed(kSeed);
}

// The argument is the placement: 0 vertices, 1 perimeters, 2 triangles.
void BM_MeshEmit(benchmark::State& state)
{
    ShapeModule shape(kMemParticles);
    SetUpMeshShape(shape, int32_t(state.range(0)));
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        shape.Emit(particles, Vector3f(1, 1, 1), Matrix4x4f::identity, 0, kCount, false, uint32_t(kCount));
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    // Gives back the retained data, then clears the pointer to a mesh that belongs to TheMesh and
    // not to the shape.
    shape.ReleaseMeshData();
    shape.cachedMesh = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_MeshEmit)->DenseRange(0, 2);

// The same placement a particle at a time: vertices by two raw words (element, corner), the
// weighted element by a binary search of the running areas, the perimeter point by x = 3u or the
// triangle point by the folded pair; then the normal offset and the colour product with white.
void BM_MeshHandLoop(benchmark::State& state)
{
    const int placement = int(state.range(0));
    const BenchMesh& mesh = TheMesh();
    ParticleSystemParticles& particles = *Particles().p;
    HandGenerators generators;
    const float total = mesh.cumulative.back();
    const uint32_t elements = uint32_t(mesh.cumulative.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            float a = 0.0f, b = 0.0f, c = 0.0f;
            size_t t = 0;
            if (placement == kMeshShapeVertex)
            {
                t = generators.lanes[i & 3].Get() % elements;
                const uint32_t corner = generators.lanes[i & 3].Get() % 3u;
                // One weight is 1 and the others 0, so the blend below returns exactly the chosen
                // corner.
                a = corner == 0 ? 1.0f : 0.0f;
                b = corner == 1 ? 1.0f : 0.0f;
                c = corner == 2 ? 1.0f : 0.0f;
            }
            else
            {
                const float target = generators.Unit(i) * total;
                // Picks the first triangle whose running sum reaches the target, so larger
                // triangles are picked more often. With sums 1, 3 and 6, a target of 2.5 picks
                // index 1.
                const size_t e = size_t(std::lower_bound(mesh.cumulative.begin(), mesh.cumulative.end(), target) - mesh.cumulative.begin());
                // If rounding puts the target above the last sum, the search returns the end, and
                // the last triangle is used instead.
                t = e < mesh.cumulative.size() ? e : mesh.cumulative.size() - 1;
                if (placement == kMeshShapeEdge)
                {
                    // x walks the outline from corner a to b to c and back to a, one unit per side
                    // whatever its length. x = 1.5 gives weights 0, 0.5, 0.5 and x = 2.5 gives
                    // 0.5, 0, 0.5.
                    const float x = 3.0f * generators.Unit(i);
                    const float k = std::min(1.0f, std::max(0.0f, x - 1.0f));
                    const float l = std::min(1.0f, std::max(0.0f, x - 2.0f));
                    a = std::min(1.0f, std::max(0.0f, 1.0f - x)) + l;
                    b = std::min(1.0f, std::max(0.0f, x)) - k;
                    c = k - l;
                }
                else
                {
                    a = generators.Unit(i);
                    b = generators.Unit(i);
                    // Pairs outside the triangle are mirrored back in, which keeps c from going
                    // negative: 0.8 and 0.6 become 0.2 and 0.4, leaving c = 0.4.
                    if (a + b > 1.0f)
                    {
                        a = 1.0f - a;
                        b = 1.0f - b;
                    }
                    c = 1.0f - a - b;
                }
            }
            const uint32_t* v = &mesh.indices[3 * t];
            // The blended normal is not normalised before the offset, so inside a triangle the
            // shift can be a little under 0.1. StoreParticle normalises it for the velocity only.
            const Vector3f n = mesh.normals[v[0]] * a + mesh.normals[v[1]] * b + mesh.normals[v[2]] * c;
            const Vector3f p = mesh.positions[v[0]] * a + mesh.positions[v[1]] * b + mesh.positions[v[2]] * c + n * 0.1f;
            StoreParticle(particles, i, Matrix4x4f::identity, p, n);
            const ColorRGBA32 white(255, 255, 255, 255);
            ColorRGBA32& out = particles.color[i];
            // The products are computed as int, so 255 × 255 does not overflow a byte, and
            // dividing by 255 brings each channel back to its range.
            out = ColorRGBA32(uint8_t(out.r * white.r / 255), uint8_t(out.g * white.g / 255), uint8_t(out.b * white.b / 255), uint8_t(out.a * white.a / 255));
        }
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_MeshHandLoop)->DenseRange(0, 2);
} // namespace
