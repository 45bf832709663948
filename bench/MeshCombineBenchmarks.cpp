// Mesh combining, tolerance welding and rotation curve compression against their plain
// baselines: combining 1,000 small meshes against memcpy of the same vertex and index bytes;
// welding 100,000 vertices against a std::sort-based exact weld; compressing and decompressing
// curve keys against copying the raw keys.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VertexWelding.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
const int kCombineMeshCount = 1000;
// Must stay even: WeldInput writes the first half and mirrors it into the second, so an odd count
// would leave the last position unwritten.
const uint32_t kWeldVertexCount = 100000;
const int kCurveKeyCount = 10000;

// A 24-vertex box with normals, tangents and one uv set, 36 16-bit indices.
void MakeBox(Mesh& mesh)
{
    Vector3f positions[24], normals[24];
    Vector4f tangents[24];
    Vector2f uvs[24];
    uint16_t indices[36];
    for (int v = 0; v < 24; ++v)
    {
        // s runs from 0 to 2.3, so the points climb a helix and no two of the 24 share a position.
        const float s = float(v) * 0.1f;
        positions[v] = Vector3f(std::sin(s), std::cos(s), s);
        normals[v] = Vector3f(0, 0, 1);
        tangents[v] = Vector4f(1, 0, 0, 1);
        uvs[v] = Vector2f(s, 1 - s);
    }
    // 7 and 24 have no common factor, so the first 24 indices name each vertex once and the last
    // 12 repeat the first 12. The triangles begin 0, 7, 14 and 21, 4, 11, and none names a vertex
    // twice.
    for (int i = 0; i < 36; ++i)
        indices[i] = uint16_t((i * 7) % 24);
    mesh.SetVertices(positions, 24);
    mesh.SetNormals(normals, 24);
    mesh.SetTangents(tangents, 24);
    mesh.SetUV2D(0, uvs, 24);
    mesh.SetIndices(indices, 36, 0, kPrimitiveTriangles, true, 0);
}

// The input shared by the combine benchmark and its memcpy baseline. The scene owns the meshes
// while the instances hold plain pointers to them, so the instances are usable only as long as the
// scene lives.
struct CombineScene
{
    std::vector<std::unique_ptr<Mesh>> meshes;
    CombineInstances instances;
    size_t vertexBytes = 0;
    size_t indexBytes = 0;

    CombineScene()
    {
        for (int m = 0; m < kCombineMeshCount; ++m)
        {
            // Each mesh has its own heap allocation, so its address stays the same when the vector
            // grows. The pointers already stored in instances depend on that.
            meshes.emplace_back(new Mesh(kMemBaseObject));
            MakeBox(*meshes.back());
            CombineInstance instance;
            instance.mesh = meshes.back().get();
            // Spreads the meshes over a grid 10 wide and 100 high: mesh 237 gets 7 here and, by
            // integer division, 23 in the next row.
            instance.transform.Get(0, 3) = float(m % 10);
            instance.transform.Get(1, 3) = float(m / 10);
            instances.push_back(instance);
            vertexBytes += meshes.back()->GetSharedData().vertexData.GetDataSize();
            indexBytes += meshes.back()->GetSharedData().indexBuffer.size();
        }
    }
};

// Building the scene falls outside the timed loop. The target is kept between iterations, so every
// combine after the first writes into a mesh that already holds an earlier result.
void BM_CombineThousandMeshes(benchmark::State& state)
{
    CombineScene scene;
    Mesh target(kMemBaseObject);
    for (auto _ : state)
    {
        CombineMeshes(scene.instances, target, true, true);
        benchmark::DoNotOptimize(target.GetSharedData().vertexData.GetDataPtr());
    }
    // Counts the source bytes, not the size of the combined mesh, so the rate compares directly
    // with the baseline's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.vertexBytes + scene.indexBytes));
}

void BM_CombineBaselineMemcpy(benchmark::State& state)
{
    CombineScene scene;
    std::vector<uint8_t> vertices(scene.vertexBytes), indices(scene.indexBytes);
    for (auto _ : state)
    {
        // The offsets restart each iteration and grow by each mesh's sizes, ending exactly at
        // vertexBytes and indexBytes, the sizes the two buffers were given.
        size_t v = 0, i = 0;
        for (const std::unique_ptr<Mesh>& mesh : scene.meshes)
        {
            const SharedMeshData& data = mesh->GetSharedData();
            std::memcpy(vertices.data() + v, data.vertexData.GetDataPtr(), data.vertexData.GetDataSize());
            v += data.vertexData.GetDataSize();
            std::memcpy(indices.data() + i, data.indexBuffer.data(), data.indexBuffer.size());
            i += data.indexBuffer.size();
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.vertexBytes + scene.indexBytes));
}

// 50,000 distinct positions, each twice, in a scrambled order.
std::vector<Vector3f> WeldInput()
{
    std::vector<Vector3f> positions(kWeldVertexCount);
    // A fixed start value gives both weld benchmarks the same positions in the same order.
    uint32_t state = 7;
    for (uint32_t i = 0; i < kWeldVertexCount / 2; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The first half fills a lattice of 50 by 50 by 20 points: i = 2603 gives x 3, y 2 and z 1
        // plus an offset. The offset stays below 0.017, far less than the spacing of 1, so no two
        // lattice points can meet.
        positions[i] = Vector3f(float(i % 50), float((i / 50) % 50), float(i / 2500) + float(state >> 8) * 1e-9f);
        positions[i + kWeldVertexCount / 2] = positions[i];
    }
    // A Fisher-Yates shuffle from the end: slot i swaps with a slot from 0 to i. The shift drops
    // the generator's low bits, which repeat with short periods.
    for (uint32_t i = kWeldVertexCount - 1; i > 0; --i)
    {
        state = state * 1664525u + 1013904223u;
        std::swap(positions[i], positions[(state >> 8) % (i + 1)]);
    }
    return positions;
}

void BM_WeldVertices100k(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WeldInput();
    dynamic_array<WeldChannel> channels;
    channels.push_back(WeldChannel{0, 3, positions.data(), int32_t(sizeof(Vector3f)), 0.0f});
    // Kept outside the loop, so every weld after the first reuses a result that was filled before.
    WeldResult result;
    for (auto _ : state)
    {
        WeldVertices(channels, kWeldVertexCount, result);
        benchmark::DoNotOptimize(result.remap.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWeldVertexCount);
}

// The reference: indices sorted by position, equal runs given the smallest index of the run,
// then the runs renumbered in input order.
void BM_WeldBaselineStdSort(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WeldInput();
    std::vector<uint32_t> order(kWeldVertexCount), representative(kWeldVertexCount), remap(kWeldVertexCount), kept;
    std::vector<int32_t> output(kWeldVertexCount);
    const auto less = [&](uint32_t a, uint32_t b) {
        const Vector3f& p = positions[a];
        const Vector3f& q = positions[b];
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y < q.y;
        if (p.z != q.z)
            return p.z < q.z;
        // Breaking ties by index puts the smallest index first in each run of equal positions,
        // which is why order[s] can represent the run.
        return a < b;
    };
    for (auto _ : state)
    {
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), less);
        for (uint32_t s = 0; s < kWeldVertexCount;)
        {
            uint32_t e = s + 1;
            // The bound is tested first, so order is not read past its end. Comparing bytes agrees
            // with the float comparison in less because the input holds no negative zero and no
            // NaN.
            while (e < kWeldVertexCount && std::memcmp(&positions[order[e]], &positions[order[s]], sizeof(Vector3f)) == 0)
                ++e;
            for (uint32_t k = s; k < e; ++k)
                representative[order[k]] = order[s];
            s = e;
        }
        // -1 marks a representative without an output number, so the previous iteration's numbers
        // must be wiped before the renumbering.
        std::fill(output.begin(), output.end(), -1);
        kept.clear();
        for (uint32_t i = 0; i < kWeldVertexCount; ++i)
        {
            const uint32_t r = representative[i];
            // A representative is the smallest index of its run, so it is reached before its
            // duplicates and takes the next number. Representatives 0, 1, 0, 3 give remap 0, 1, 0,
            // 2 and kept 0, 1, 3.
            if (output[r] < 0)
            {
                output[r] = int32_t(kept.size());
                kept.push_back(r);
            }
            remap[i] = uint32_t(output[r]);
        }
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWeldVertexCount);
}

AnimationCurveQuaternionf MakeCurve()
{
    std::vector<KeyframeTpl<Quaternionf>> keys;
    for (int k = 0; k < kCurveKeyCount; ++k)
    {
        const float a = float(k) * 0.01f;
        // Unit length for every a: the squares of x and y add up to 0.36, and w squared is the
        // remaining 0.64.
        const Quaternionf q(std::sin(a) * 0.6f, std::cos(a) * 0.6f, 0.0f, std::sqrt(1.0f - 0.36f));
        const Quaternionf slope(std::cos(a), -std::sin(a), 0.0f, 0.0f);
        // Keys are 1/30 apart in time, the last one at 333.3, and the same slope is passed for
        // both slope arguments.
        keys.push_back(KeyframeTpl<Quaternionf>(float(k) / 30.0f, q, slope, slope));
    }
    AnimationCurveQuaternionf curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

void BM_CompressRotationCurve(benchmark::State& state)
{
    const AnimationCurveQuaternionf curve = MakeCurve();
    const EngineString path("Root/Bone");
    for (auto _ : state)
    {
        // A new record per iteration, so its construction and destruction are timed along with the
        // encoding.
        CompressedAnimationCurve record;
        CompressedAnimationCurve::EncodeRotationCurve(record, curve, path);
        benchmark::DoNotOptimize(record.values.data.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurveKeyCount);
}

void BM_DecompressRotationCurve(benchmark::State& state)
{
    CompressedAnimationCurve record;
    // Encoding happens once, before the loop, so only decoding is timed; curve and path are
    // overwritten by each pass.
    CompressedAnimationCurve::EncodeRotationCurve(record, MakeCurve(), EngineString("Root/Bone"));
    AnimationCurveQuaternionf curve;
    EngineString path;
    for (auto _ : state)
    {
        CompressedAnimationCurve::DecodeRotationCurve(record, curve, path);
        benchmark::DoNotOptimize(curve.GetKeys().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurveKeyCount);
}

void BM_CurveBaselineCopyKeys(benchmark::State& state)
{
    const AnimationCurveQuaternionf curve = MakeCurve();
    AnimationCurveQuaternionf copy;
    for (auto _ : state)
    {
        copy.Assign(curve.GetKeys().begin(), curve.GetKeys().end());
        benchmark::DoNotOptimize(copy.GetKeys().data());
        // Makes the compiler treat the copied keys as observed, so the copy cannot be dropped as
        // unused work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurveKeyCount);
}
}

// No arguments are given, so each benchmark runs at the fixed sizes above; the unit only changes
// how its time is shown.
BENCHMARK(BM_CombineThousandMeshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombineBaselineMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeldVertices100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldBaselineStdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRotationCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressRotationCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveBaselineCopyKeys)->Unit(benchmark::kMicrosecond);
