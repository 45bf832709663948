// Dynamic batching of 1,000 cubes (24 vertices, 36 indices, position, normal and uv) through the
// mesh draw path on the recording device, against a plain loop that transforms the same vertices
// and offsets the same indices into one array.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/MeshNodeTestSupport.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr int kCubeCount = 1000;
// Four vertices for each of six faces, and two triangles a face make the 36 indices. A thousand
// cubes come to 24,000 vertices, which 16-bit indices can still address.
constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kCubeIndices = 36;
// One bit per channel. The same mask lays out the cube's vertices in MakeCube and is passed to the
// draw call, so the two have to change together.
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

void MakeCube(Mesh& mesh)
{
    mesh.ResizeVertices(kCubeVertices, kChannels);
    std::vector<Vector3f> positions(kCubeVertices), normals(kCubeVertices, Vector3f(0, 0, 1));
    std::vector<Vector2f> uvs(kCubeVertices);
    for (uint32_t v = 0; v < kCubeVertices; ++v)
    {
        // The low three bits of v pick the corner: v = 5 gives (1, 0, 1). The eight corners
        // therefore repeat three times over the 24 vertices.
        positions[v] = Vector3f(float(v & 1), float((v >> 1) & 1), float((v >> 2) & 1));
        uvs[v] = Vector2f(float(v & 1), float((v >> 1) & 1));
    }
    mesh.SetVertices(positions.data(), kCubeVertices);
    mesh.SetNormals(normals.data(), kCubeVertices);
    mesh.SetUV2D(0, uvs.data(), kCubeVertices);
    std::vector<uint16_t> indices(kCubeIndices);
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Each face owns four consecutive vertices, so face 2 starts at 8 and gets the indices 8,
        // 9, 10, 8, 10, 11.
        const uint16_t base = uint16_t(face * 4);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[face * 6 + i] = uint16_t(base + quad[i]);
    }
    mesh.SetIndices(indices.data(), kCubeIndices, 0, kPrimitiveTriangles, true, 0);
}

// Places cube i on a grid 32 wide with a step of 2, through the translation elements of a
// column-major matrix. Cube 33 lands at (2, 2, 0) and cube 999 at (14, 62, 0).
Matrix4x4f CubeMatrix(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = float(i % 32) * 2.0f;
    m.m_Data[13] = float(i / 32) * 2.0f;
    return m;
}

void BM_DynamicBatchingOf1000Cubes(benchmark::State& state)
{
    RecordingGfxDevice device;
    for (int32_t& mask : device.EditCaps().vertexFormatDimensionMask)
        mask = 0xF;
    // The recording device is a local, so both global pointers are saved here and put back at the
    // end. Otherwise they would dangle once this function returns.
    GfxDevice* savedDevice = GetGfxDevice();
    GfxDevice* savedBackend = GetBackendGfxDevice();
    SetThreadGfxDevice(&device);
    SetBackendGfxDevice(&device);
    device.GetRecordingGeometryBuffer().keepReleased = false;
    {
        // The inner scope ends the mesh, the providers and the queue while the recording device is
        // still installed.
        Mesh cube(kMemBaseObject);
        MakeCube(cube);
        cube.CreateMesh();
        std::vector<MeshNodeProvider> providers;
        // The list keeps pointers into this vector. Without the full reservation, growth would
        // move the elements and leave the earlier pointers dangling.
        providers.reserve(kCubeCount);
        std::vector<RenderNodeProvider*> list;
        std::vector<RenderNodeBatchPair> pairs;
        for (int i = 0; i < kCubeCount; ++i)
        {
            providers.emplace_back(cube, CubeMatrix(i));
            list.push_back(&providers.back());
            pairs.push_back(RenderNodeBatchPair{i, 0});
        }
        RenderNodeQueue queue(kMemRenderer);
        // The queue is filled once, ahead of the timed loop, so the result covers drawing and not
        // the gathering of nodes.
        AddRenderNodesImmediate(list.data(), kCubeCount, queue);
        RenderNodeBatchState batchState = {1, {0, 0}, nullptr};
        // The batch only points at the pairs and the state, so both must outlive the loop.
        const RenderNodeBatch batch = {pairs.data(), kCubeCount, &batchState};
        for (auto _ : state)
        {
            DrawMeshNodesBatched(queue, batch, int32_t(kChannels));
            // This runs inside the timing, so its cost is part of the result.
            device.ClearLog();
        }
        queue.Clear();
        cube.ReleaseGpuBuffers();
    }
    SetThreadGfxDevice(savedDevice);
    SetBackendGfxDevice(savedBackend);
    // An item is one cube, here and in the plain loop, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kCubeCount);
}
BENCHMARK(BM_DynamicBatchingOf1000Cubes);

// The same vertices (position and normal through the matrix, uv copied) and indices, written by
// one loop into one array.
void BM_PlainTransformOf1000Cubes(benchmark::State& state)
{
    struct Vertex
    {
        float position[3];
        float normal[3];
        float uv[2];
    };
    std::vector<Vertex> source(kCubeVertices);
    for (uint32_t v = 0; v < kCubeVertices; ++v)
        source[v] = Vertex{{float(v & 1), float((v >> 1) & 1), float((v >> 2) & 1)}, {0, 0, 1}, {float(v & 1), float((v >> 1) & 1)}};
    std::vector<uint16_t> indices(kCubeIndices);
    // The values count up and wrap at 24, so i = 35 gives 11. The loop below does the same work
    // whatever the value.
    for (uint32_t i = 0; i < kCubeIndices; ++i)
        indices[i] = uint16_t(i % kCubeVertices);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kCubeCount; ++i)
        matrices.push_back(CubeMatrix(i));
    // Both outputs are sized before timing starts, which keeps allocation out of the measured
    // loop.
    std::vector<Vertex> out(size_t(kCubeCount) * kCubeVertices);
    std::vector<uint16_t> outIndices(size_t(kCubeCount) * kCubeIndices);
    for (auto _ : state)
    {
        Vertex* write = out.data();
        uint16_t* writeIndex = outIndices.data();
        uint32_t base = 0;
        for (int c = 0; c < kCubeCount; ++c)
        {
            const float* m = matrices[size_t(c)].m_Data;
            for (const Vertex& v : source)
            {
                for (int r = 0; r < 3; ++r)
                {
                    // Column-major product with the translation added. For cube 33, a position
                    // with x = 1 gets x = 1 + 2 = 3.
                    write->position[r] = m[r] * v.position[0] + m[4 + r] * v.position[1] + m[8 + r] * v.position[2] + m[12 + r];
                    // Normals are directions, so the translation elements are left out.
                    write->normal[r] = m[r] * v.normal[0] + m[4 + r] * v.normal[1] + m[8 + r] * v.normal[2];
                }
                std::memcpy(write->uv, v.uv, sizeof(v.uv));
                ++write;
            }
            for (uint16_t index : indices)
                *writeIndex++ = uint16_t(index + base);
            // The mask keeps the base within 16 bits. At these counts it changes nothing: the last
            // cube starts at 23,976 and its highest index is 23,999.
            base = (base + kCubeVertices) & 0xFFFF;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(outIndices.data());
    }
    state.SetItemsProcessed(state.iterations() * kCubeCount);
}
BENCHMARK(BM_PlainTransformOf1000Cubes);
}
