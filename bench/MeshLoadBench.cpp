// Loading a 20 MB mesh file against read(2) of the same bytes. The file load goes through the
// block cache a serialized file reads with, so the vertex bytes, indices and skin (single block
// reads) land straight in the mesh's own storage; the in-memory load runs the mesh's stream reader
// over the whole file read beforehand (one more copy); the baseline only reads the file.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Positions, normals, tangents and one texcoord (48 bytes a vertex) with weights (32 bytes)
// and three 32-bit indices per vertex: about 20 MB.
constexpr uint32_t kVertexCount = 220000;

// Builds the mesh, serializes it into memory and writes it to a temporary file, all within the
// initializer of a static. The work therefore happens once, on the first call, and later callers
// share the same path. An empty string means the file could not be created or fully written, so
// callers must check for it.
const std::string& MeshFilePath()
{
    static const std::string path = [] {
        Mesh mesh(kMemBaseObject);
        std::vector<Vector3f> positions(kVertexCount), normals(kVertexCount, Vector3f(0, 0, 1));
        std::vector<Vector4f> tangents(kVertexCount, Vector4f(1, 0, 0, 1));
        std::vector<Vector2f> uvs(kVertexCount);
        std::vector<BoneWeights4> weights(kVertexCount, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
        for (uint32_t v = 0; v < kVertexCount; ++v)
        {
            // The vertices form rows of 512: v = 513 lies at (1, 1, 0).
            positions[v] = Vector3f(float(v % 512), float(v / 512), 0);
            uvs[v] = Vector2f(float(v % 512) / 512.0f, float(v / 512) / 512.0f);
        }
        mesh.SetVertices(positions.data(), kVertexCount);
        mesh.SetNormals(normals.data(), kVertexCount);
        mesh.SetTangents(tangents.data(), kVertexCount);
        mesh.SetUV2D(0, uvs.data(), kVertexCount);
        mesh.SetBoneWeights(weights.data(), kVertexCount);
        // 220,000 vertices are more than a 16-bit index can reach, so the format is switched
        // before the 32-bit indices are set.
        mesh.SetIndexFormat(kMeshIndexFormat32);
        std::vector<uint32_t> indices(size_t(kVertexCount) * 3);
        // Triangle t uses vertices t, t + 1 and t + 2: i = 7 is the second corner of triangle 2
        // and gives 3. The modulo wraps the end, so the last triangle is 219999, 0, 1.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint32_t((i / 3 + i % 3) % kVertexCount);
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false, 0);

        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer writer(0);
        writer.GetCachedWriter().Init(cache);
        mesh.Transfer(writer);
        // The writer has to be completed before the bytes are written to the file below.
        writer.GetCachedWriter().CompleteWriting();
        mesh.CleanupBeforeDestroy();

        // mkstemp replaces the X characters in place, so this must be a writable array. Afterwards
        // it holds the real path.
        char name[] = "/tmp/kavri-mesh-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            return std::string();
        // A short write counts as failure, since a truncated file could not be loaded as a mesh.
        const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        close(fd);
        if (!written)
            return std::string();
        std::atexit([] { unlink(MeshFilePath().c_str()); });
        return std::string(name);
    }();
    return path;
}

// Sizes the buffer from the end offset of the file, then reads until it is full. Returns true only
// when every byte has arrived.
bool ReadWholeFile(const std::string& path, dynamic_array<uint8_t>& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    bytes.resize_uninitialized(size_t(size));
    size_t done = 0;
    // One read may return fewer bytes than asked for, so the loop continues from where the last
    // one stopped.
    while (done < bytes.size())
    {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        // Zero is an early end of file and a negative value an error. Both leave done short, which
        // the final comparison reports.
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    return done == bytes.size();
}

// The mesh's stream reader over the cached bytes; the mesh is destroyed outside the timing.
void LoadMesh(benchmark::State& state, CacheReaderBase& cache, uint32_t size)
{
    Mesh mesh(kMemBaseObject);
    StreamReadTransfer reader(0, kMemTempAlloc);
    // The reader is limited to the first size bytes of the cache, which for these callers is the
    // whole file.
    reader.GetCachedReader().Init(cache, 0, size);
    mesh.Transfer(reader);
    reader.GetCachedReader().End();
    benchmark::DoNotOptimize(mesh.GetVertexCount());
    // The timer must be running again when this returns, because the caller's benchmark loop
    // carries on with it.
    state.PauseTiming();
    mesh.CleanupBeforeDestroy();
    state.ResumeTiming();
}

void BM_MeshLoad20MB(benchmark::State& state)
{
    // Fetched ahead of the loop, so creating the file on first use is not timed.
    const std::string& path = MeshFilePath();
    // Both services are created only when absent, so the benchmark also runs when something
    // earlier in the process has set them up.
    if (!HasFileSystem())
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        InitializeAsyncReadManager();
    size_t fileBytes = 0;
    for (auto _ : state)
    {
        // A new reader in each iteration means that no blocks cached by the previous one are
        // reused. Opening the file is part of the measured time.
        FileCacheReader cache(kMemFile, EngineString(path.c_str()), kSerializedFileCacheBlockSize, false);
        fileBytes = cache.GetFileLength();
        if (path.empty() || fileBytes == 0)
        {
            state.SkipWithError("the mesh file could not be written or read");
            return;
        }
        // The size is passed as 32 bits, which is ample: 220,000 vertices at 48 + 32 + 12 bytes
        // make about 20.2 million.
        LoadMesh(state, cache, uint32_t(fileBytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));
}

void BM_MeshLoad20MBFromMemory(benchmark::State& state)
{
    const std::string& path = MeshFilePath();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        // The file is read again in each iteration, inside the timing. This result is thus the
        // baseline's work plus the load from memory.
        if (path.empty() || !ReadWholeFile(path, bytes))
        {
            state.SkipWithError("the mesh file could not be written or read");
            return;
        }
        // The reader is given the address of the buffer, which must stay untouched until LoadMesh
        // returns.
        MemoryCacheReader cache(&bytes);
        LoadMesh(state, cache, uint32_t(bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MeshLoad20MBReadBaseline(benchmark::State& state)
{
    const std::string& path = MeshFilePath();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        // The same read into the same kind of buffer as the in-memory benchmark, so the difference
        // between the two is the cost of the mesh load.
        if (path.empty() || !ReadWholeFile(path, bytes))
        {
            state.SkipWithError("the mesh file could not be written or read");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    // All three benchmarks count file bytes, so their throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
}

BENCHMARK(BM_MeshLoad20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoad20MBFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoad20MBReadBaseline)->Unit(benchmark::kMillisecond);
