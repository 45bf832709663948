// Mesh vertex work against its plain baselines: channel conversion (float to half, float to byte
// colour) against memcpy of the same source bytes, and normal and tangent recalculation of a
// 100,000-vertex grid against a plain loop over the same triangles (tangents also against their
// scalar reference loop, on the grid moved irregularly, and with job workers).
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/NormalAndTangentCalculation.h"
#include "Runtime/Meshes/VertexFormatConversion.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const uint32_t kConvertVertexCount = 100000;
const uint32_t kGridSide = 317; // 317 x 317 = 100,489 vertices

struct OneChannel
{
    StreamInfo streams[4] = {};
    ChannelInfo channels[8] = {};
    OneChannel(uint8_t format, uint8_t dimension)
    {
        channels[kShaderChannelNormal] = ChannelInfo{0, 0, format, dimension};
        streams[0].channelMask = 1u << kShaderChannelNormal;
        streams[0].stride = uint8_t(channels[kShaderChannelNormal].GetByteSize());
    }
};

std::vector<float> SourceFloats()
{
    std::vector<float> values(kConvertVertexCount * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 1000) / 999.0f;
    return values;
}

void ConvertChannel(benchmark::State& state, uint8_t destinationFormat)
{
    const std::vector<float> source = SourceFloats();
    OneChannel from(kVertexFormatFloat, 4), to(destinationFormat, 4);
    std::vector<uint8_t> out(size_t(kConvertVertexCount) * to.streams[0].stride + 16);
    for (auto _ : state)
    {
        CopyVertexChannels(kConvertVertexCount, 1u << kShaderChannelNormal, from.streams, from.channels,
            reinterpret_cast<const uint8_t*>(source.data()), to.streams, to.channels, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() * sizeof(float)));
}

void BM_ConvertFloatToHalf(benchmark::State& state) { ConvertChannel(state, kVertexFormatFloat16); }
void BM_ConvertFloatToColor(benchmark::State& state) { ConvertChannel(state, kVertexFormatColor); }
void BM_ConvertBaselineMemcpy(benchmark::State& state)
{
    const std::vector<float> source = SourceFloats();
    std::vector<float> out(source.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() * sizeof(float)));
}
BENCHMARK(BM_ConvertFloatToHalf);
BENCHMARK(BM_ConvertFloatToColor);
BENCHMARK(BM_ConvertBaselineMemcpy);

struct Grid
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> triangles;
    Grid()
    {
        for (uint32_t y = 0; y < kGridSide; ++y)
            for (uint32_t x = 0; x < kGridSide; ++x)
            {
                positions.push_back(Vector3f(float(x), float((x * 7 + y * 3) % 5) * 0.1f, float(y)));
                uvs.push_back(Vector2f(float(x) / kGridSide, float(y) / kGridSide));
            }
        for (uint32_t y = 0; y + 1 < kGridSide; ++y)
            for (uint32_t x = 0; x + 1 < kGridSide; ++x)
            {
                const uint32_t a = y * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        normals.resize(positions.size());
        tangents.resize(positions.size());
    }
    uint32_t VertexCount() const { return uint32_t(positions.size()); }
    uint32_t TriangleCount() const { return uint32_t(triangles.size() / 3); }
};

StridedView View(void* data, uint32_t stride)
{
    return StridedView{static_cast<uint8_t*>(data), stride};
}

void BM_RecalculateNormals(benchmark::State& state)
{
    Grid grid;
    for (auto _ : state)
    {
        CalculateVertexNormals(View(grid.positions.data(), 12), grid.triangles.data(), grid.VertexCount(), grid.TriangleCount(),
            View(grid.normals.data(), 12));
        benchmark::ClobberMemory();
    }
}

// With irregular set, every position and texture coordinate of the grid is moved a little (fixed
// seed): no two corners share an angle, so no arc cosine is saved, as on a scanned or sculpted mesh.
void RecalculateTangents(benchmark::State& state, decltype(&CalculateVertexTangents) calculate, bool irregular = false)
{
    Grid grid;
    uint32_t seed = 12345;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 0.2f - 0.1f;
    };
    for (uint32_t v = 0; irregular && v < grid.VertexCount(); ++v)
    {
        grid.positions[v] += Vector3f(jitter(), jitter(), jitter());
        grid.uvs[v] += Vector2f(jitter() * 0.001f, jitter() * 0.001f);
    }
    CalculateVertexNormals(View(grid.positions.data(), 12), grid.triangles.data(), grid.VertexCount(), grid.TriangleCount(),
        View(grid.normals.data(), 12));
    for (auto _ : state)
    {
        calculate(View(grid.positions.data(), 12), View(grid.normals.data(), 12), View(grid.uvs.data(), 8),
            grid.triangles.data(), grid.VertexCount(), uint32_t(grid.triangles.size()), View(grid.tangents.data(), 16));
        benchmark::ClobberMemory();
    }
}

void BM_RecalculateTangents(benchmark::State& state) { RecalculateTangents(state, CalculateVertexTangents); }
void BM_RecalculateTangentsIrregular(benchmark::State& state) { RecalculateTangents(state, CalculateVertexTangents, true); }
// The same with four job workers (and with the one worker a player always has): triangle chunks'
// shares in the jobs, with the sums of the vertices each chunk names first; the other corners' sums
// on this thread.
void RecalculateTangentsInJobs(benchmark::State& state, bool irregular, int workers = 4)
{
    CreateJobQueue("Bench Tangents", "Bench Tangents Worker", workers);
    RecalculateTangents(state, CalculateVertexTangents, irregular);
    DestroyJobQueue();
}
void BM_RecalculateTangentsJobs(benchmark::State& state) { RecalculateTangentsInJobs(state, false); }
void BM_RecalculateTangentsIrregularJobs(benchmark::State& state) { RecalculateTangentsInJobs(state, true); }
void BM_RecalculateTangentsOneWorker(benchmark::State& state) { RecalculateTangentsInJobs(state, false, 1); }
void BM_RecalculateTangentsIrregularOneWorker(benchmark::State& state) { RecalculateTangentsInJobs(state, true, 1); }
// The per-triangle reference loop the fast path matches bit for bit, for the gain in one run.
void BM_RecalculateTangentsScalar(benchmark::State& state) { RecalculateTangents(state, CalculateVertexTangentsScalar); }

// The plain loop: one cross product per triangle added to its three vertices, no normalisation.
void BM_TriangleLoopBaseline(benchmark::State& state)
{
    Grid grid;
    for (auto _ : state)
    {
        std::memset(static_cast<void*>(grid.normals.data()), 0, grid.normals.size() * sizeof(Vector3f));
        for (size_t t = 0; t < grid.triangles.size(); t += 3)
        {
            const uint32_t i0 = grid.triangles[t], i1 = grid.triangles[t + 1], i2 = grid.triangles[t + 2];
            const Vector3f n = Cross(grid.positions[i1] - grid.positions[i0], grid.positions[i2] - grid.positions[i0]);
            grid.normals[i0] += n;
            grid.normals[i1] += n;
            grid.normals[i2] += n;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecalculateNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateTangents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateTangentsIrregular)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateTangentsJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecalculateTangentsIrregularJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecalculateTangentsOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecalculateTangentsIrregularOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecalculateTangentsScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleLoopBaseline)->Unit(benchmark::kMillisecond);
}

// Compressed-mesh decoding of a 100,000-vertex mesh at level 1 against copying its raw vertex and
// index bytes.
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
void MakeBenchMesh(Mesh& mesh)
{
    Grid grid;
    mesh.SetVertices(grid.positions.data(), grid.VertexCount());
    CalculateVertexNormals(View(grid.positions.data(), 12), grid.triangles.data(), grid.VertexCount(), grid.TriangleCount(),
        View(grid.normals.data(), 12));
    mesh.SetNormals(grid.normals.data(), grid.VertexCount());
    mesh.SetUV2D(0, grid.uvs.data(), grid.VertexCount());
    // Triangles of the first 65,536 vertices keep the indices 16-bit.
    std::vector<uint16_t> indices;
    for (uint32_t t = 0; t < grid.triangles.size(); t += 3)
        if (grid.triangles[t] < 65000 && grid.triangles[t + 1] < 65000 && grid.triangles[t + 2] < 65000)
            indices.insert(indices.end(), {uint16_t(grid.triangles[t]), uint16_t(grid.triangles[t + 1]), uint16_t(grid.triangles[t + 2])});
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false, 0);
}

void BM_CompressedMeshDecode(benchmark::State& state)
{
    Mesh mesh(kMemBaseObject);
    MakeBenchMesh(mesh);
    CompressedMesh record;
    record.Encode(mesh, GetMeshCompressionBits(1));
    for (auto _ : state)
    {
        Mesh target(kMemBaseObject);
        record.Decode(target);
        benchmark::DoNotOptimize(target.GetSharedData().vertexData.GetDataPtr());
        target.CleanupBeforeDestroy();
    }
    mesh.CleanupBeforeDestroy();
}

void BM_CompressedMeshRawCopyBaseline(benchmark::State& state)
{
    Mesh mesh(kMemBaseObject);
    MakeBenchMesh(mesh);
    const SharedMeshData& data = mesh.GetSharedData();
    std::vector<uint8_t> vertices(data.vertexData.GetDataSize()), indices(data.indexBuffer.size());
    for (auto _ : state)
    {
        std::memcpy(vertices.data(), data.vertexData.GetDataPtr(), vertices.size());
        std::memcpy(indices.data(), data.indexBuffer.data(), indices.size());
        benchmark::ClobberMemory();
    }
    mesh.CleanupBeforeDestroy();
}
BENCHMARK(BM_CompressedMeshDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedMeshRawCopyBaseline)->Unit(benchmark::kMillisecond);
}
