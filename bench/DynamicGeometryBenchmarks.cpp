// Dynamic geometry: a frame of chunk requests, writes, releases and draws through the pooled buffer
// (sub-allocating mode) on a device whose buffers are plain memory, against copying the same
// bytes into one mapped buffer at increasing offsets.
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"
#include "bench/MemoryGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// A chunk is 64 * 24 = 1,536 vertex bytes and 96 * 2 = 192 index bytes. A frame of 256 chunks is
// thus 393,216 and 49,152 bytes, within the 1,048,576 and 65,536 bytes given to each buffer.
constexpr int kChunksPerFrame = 256;
constexpr uint32_t kVertexStride = 24;
constexpr uint32_t kVerticesPerChunk = 64;
constexpr uint32_t kIndicesPerChunk = 96;

struct SourceGeometry
{
    // The parentheses matter: they make 1,536 copies of 7, where braces would make a list of two
    // elements.
    std::vector<uint8_t> vertices = std::vector<uint8_t>(kVertexStride * kVerticesPerChunk, 7);
    std::vector<uint16_t> indices = std::vector<uint16_t>(kIndicesPerChunk, 3);
};

void BM_DynamicGeometryChunks(benchmark::State& state)
{
    MemoryDevice device;
    const SourceGeometry source;
    {
        // Works on the device declared above it, which therefore has to outlive it.
        PooledDynamicGeometryBuffer buffer(device, 2, 1048576, 65536);
        DynamicGeometryChunk chunks[kChunksPerFrame];
        for (DynamicGeometryChunk& chunk : chunks)
            chunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
        for (auto _ : state)
        {
            // Each iteration counts as a new frame with its own number, taken before any chunk is
            // requested.
            buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
            for (DynamicGeometryChunk& chunk : chunks)
            {
                if (!buffer.RequestChunk(kVertexStride, kVerticesPerChunk, kIndicesPerChunk, kPrimitiveTriangles, chunk))
                {
                    state.SkipWithError("no chunk");
                    return;
                }
                // The chunk's pointers are written between the request and the release. The
                // release passes the counts really used, here the full request, and the draw comes
                // after it.
                std::memcpy(chunk.vertices, source.vertices.data(), source.vertices.size());
                std::memcpy(chunk.indices, source.indices.data(), source.indices.size() * 2);
                buffer.ReleaseChunk(chunk, kVerticesPerChunk, kIndicesPerChunk);
                buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}
BENCHMARK(BM_DynamicGeometryChunks);

// The baseline: the same bytes copied into one mapped vertex and one mapped index buffer.
void BM_DynamicGeometryMemcpyIntoOneBuffer(benchmark::State& state)
{
    const SourceGeometry source;
    std::vector<uint8_t> vertexBuffer(1048576);
    std::vector<uint8_t> indexBuffer(65536);
    for (auto _ : state)
    {
        // Both offsets start over in each iteration, so a frame writes the same addresses as the
        // one before.
        size_t vertexOffset = 0;
        size_t indexOffset = 0;
        for (int i = 0; i < kChunksPerFrame; ++i)
        {
            if (vertexOffset + source.vertices.size() > vertexBuffer.size())
                vertexOffset = 0;
            if (indexOffset + source.indices.size() * 2 > indexBuffer.size())
                indexOffset = 0;
            std::memcpy(vertexBuffer.data() + vertexOffset, source.vertices.data(), source.vertices.size());
            std::memcpy(indexBuffer.data() + indexOffset, source.indices.data(), source.indices.size() * 2);
            vertexOffset += source.vertices.size();
            // Indices are 16-bit, so the offset moves by twice their count, 192 bytes.
            indexOffset += source.indices.size() * 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}
BENCHMARK(BM_DynamicGeometryMemcpyIntoOneBuffer);
}
