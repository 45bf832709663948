#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/MainThread.h"

#include <atomic>

namespace
{
// The frame counters of the two sides: buffers made on the main thread count frames with the main
// side, those made elsewhere (the render thread) with the render side. Frame numbers are written
// by their own side only; chunk ids may be drawn from any thread of the side.
struct DynamicGeometrySide
{
    uint32_t frame;
    std::atomic<int32_t> chunkCounter;
};
DynamicGeometrySide g_MainSide{0, {0}};
DynamicGeometrySide g_RenderSide{0, {0}};

DynamicGeometrySide& Side(bool renderSide)
{
    return renderSide ? g_RenderSide : g_MainSide;
}

constexpr uint32_t kFrameBits = 0x7FFFFFFFu;

// Ranges converted on the stack up to this many; more go to temporary memory.
constexpr int32_t kStackRanges = 62;
}

uint32_t AdvanceDynamicGeometryFrame()
{
    g_MainSide.chunkCounter.store(0, std::memory_order_relaxed);
    return g_MainSide.frame++;
}

uint32_t GetDynamicGeometryFrame(bool renderSide)
{
    return Side(renderSide).frame;
}

DynamicGeometryBuffer::DynamicGeometryBuffer() : m_QuadIndices(kMemTempAlloc), m_RenderSide(!CurrentThreadIsMainThread())
{
}

DynamicGeometryBuffer::~DynamicGeometryBuffer()
{
    m_QuadIndices.clear_dealloc();
}

DynamicGeometryChunk DynamicGeometryBuffer::NewChunkHandle() const
{
    DynamicGeometrySide& side = Side(m_RenderSide);
    const int32_t id = side.chunkCounter.fetch_add(1, std::memory_order_relaxed);
    return DynamicGeometryChunk{nullptr, nullptr, id, (side.frame & kFrameBits) | (m_RenderSide ? kDynamicChunkRenderSideBit : 0u)};
}

bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunk& chunk) const
{
    return chunk.id != -1 && (chunk.stamp & kFrameBits) == (Side(m_RenderSide).frame & kFrameBits);
}

void DynamicGeometryBuffer::NewFrame(int32_t frame)
{
    g_RenderSide.frame = uint32_t(frame) + 1;
    g_RenderSide.chunkCounter.store(0, std::memory_order_relaxed);
}

bool DynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices,
    int32_t topology, DynamicGeometryChunk& chunk)
{
    CompletePendingChunk();
    if (!IsChunkValid(chunk))
        chunk = NewChunkHandle();
    else
        chunk.vertices = chunk.indices = nullptr;

    bool ok = true;
    DynamicChunkInfo* info = GetChunkInfo(chunk, true);
    if (info == nullptr)
        ok = false;
    else
    {
        info->hasIndices = maxIndices != 0;
        info->vertexStride = vertexStride;
        info->indexSize = indexSize;
        info->vertexCount = maxVertices;
        info->indexCount = maxIndices;
        info->topology = topology;
    }

    // Quads the device cannot draw: the caller's indices go to scratch memory and become
    // triangles at release; only 16-bit indices are converted.
    const bool emulateQuads = ok && topology == kPrimitiveQuads && !DeviceDrawsQuads();
    if (emulateQuads)
    {
        // Bare vertices (immediate mode asks with no index size at all) get their triangles at
        // release; only indices of another width cannot be converted.
        if (maxIndices != 0 && indexSize != 2)
            ok = false;
        else if (maxIndices != 0)
        {
            if (!m_QuadIndices.owns_data())
                m_QuadIndices.clear_dealloc();
            if (m_QuadIndices.capacity() != maxIndices)
            {
                m_QuadIndices.clear_dealloc();
                m_QuadIndices.reserve(maxIndices);
            }
            m_QuadIndices.resize_uninitialized(maxIndices);
            chunk.indices = m_QuadIndices.data();
            ok = chunk.indices != nullptr;
        }
    }
    if (ok && uint64_t(vertexStride) * maxVertices != 0)
    {
        chunk.vertices = AllocateVertexMemory(vertexStride * maxVertices, chunk);
        ok = chunk.vertices != nullptr;
    }
    if (ok && !emulateQuads && uint64_t(indexSize) * maxIndices != 0)
    {
        chunk.indices = AllocateIndexMemory(indexSize * maxIndices, chunk);
        ok = chunk.indices != nullptr;
    }
    if (ok)
        return true;
    if (info != nullptr)
        CommitChunk(chunk, 0, 0);
    chunk.vertices = chunk.indices = nullptr;
    return false;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr)
        return;
    info->vertexCount = vertexCount;
    info->indexCount = indexCount;
    if (info->topology == kPrimitiveQuads && !DeviceDrawsQuads())
    {
        const bool fromIndices = info->hasIndices && !m_QuadIndices.empty();
        uint32_t n = info->hasIndices ? indexCount : vertexCount;
        if (fromIndices && n > m_QuadIndices.size())
            n = uint32_t(m_QuadIndices.size()); // never read past the indices the caller had room for
        const uint32_t quads = n / 4; // a partial quad is dropped
        uint16_t* out = nullptr;
        if (quads != 0)
            out = static_cast<uint16_t*>(AllocateIndexMemory(quads * 12, chunk));
        chunk.indices = out;
        if (out != nullptr)
        {
            for (uint32_t q = 0; q < quads; ++q, out += 6)
            {
                uint16_t a, b, c, d;
                if (fromIndices)
                {
                    a = m_QuadIndices[q * 4];
                    b = m_QuadIndices[q * 4 + 1];
                    c = m_QuadIndices[q * 4 + 2];
                    d = m_QuadIndices[q * 4 + 3];
                }
                else
                {
                    a = uint16_t(q * 4);
                    b = uint16_t(q * 4 + 1);
                    c = uint16_t(q * 4 + 2);
                    d = uint16_t(q * 4 + 3);
                }
                out[0] = a;
                out[1] = b;
                out[2] = c;
                out[3] = a;
                out[4] = c;
                out[5] = d;
            }
        }
        info->topology = kPrimitiveTriangles;
        // Without memory for the triangles the chunk draws nothing rather than unconverted quads.
        info->indexCount = out != nullptr ? quads * 6 : 0;
        info->hasIndices = true;
        m_QuadIndices.clear_dealloc();
    }
    CommitChunk(chunk, info->vertexCount, info->indexCount);
}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
    VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount)
{
    CompletePendingChunk();
    const DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr || (info->hasIndices && info->indexCount == 0) || info->vertexCount == 0)
        return;
    DynamicChunkRange whole;
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole = DynamicChunkRange{info->vertexStride, 0, info->vertexCount, info->indexSize, 0, info->indexCount};
        ranges = &whole;
        rangeCount = 1;
    }
    DrawBuffersRange stackRanges[kStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* converted = stackRanges;
    if (rangeCount > kStackRanges)
    {
        heapRanges.resize_uninitialized(size_t(rangeCount));
        converted = heapRanges.data();
    }
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DynamicChunkRange& r = ranges[i];
        DrawBuffersRange& out = converted[i];
        out = DrawBuffersRange{info->topology, 0, 0, 0, 0, r.vertexCount, 0, 0};
        if (info->hasIndices)
        {
            out.firstIndexByte = r.firstIndexByte;
            out.indexCount = r.indexCount;
            out.baseVertex = r.firstVertexByte; // still bytes: the implementation divides
        }
        else
            out.firstVertex = r.firstVertexByte;
    }
    DrawChunkRanges(chunk, channelMask, formatChannels, declaration, converted, rangeCount, ranges[0].vertexStride, ranges[0].indexSize);
}
