// DynamicGeometryBuffer: per-frame vertex and index memory for generated geometry. A caller gets a
// chunk, writes into it, releases it with the counts it wrote and draws it, all within one frame.
// The base keeps what every back end shares (chunk handles stamped per frame and side, quad
// emulation, range conversion); the device-specific half is the protected operations below, which
// hand out no memory and draw nothing until an implementation replaces them (a buffer that
// replaces the chunk operations themselves needs none of them).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/MeshTopology.h"

#include <cstdint>

// The caller's handle, usually kept across frames. Start it as {nullptr, nullptr, -1, 0}.
struct DynamicGeometryChunk
{
    void* vertices;
    void* indices;
    int32_t id;     // number of the chunk within its frame; -1 = no chunk
    uint32_t stamp; // bits 0-30: the issuing side's frame; bit 31: issued by a render-side buffer
};

#if defined(__i386__)
static_assert(sizeof(DynamicGeometryChunk) == 16, "a chunk handle is four words on the product");
#endif

inline constexpr uint32_t kDynamicChunkRenderSideBit = 0x80000000u;

// Per-chunk bookkeeping; implementations extend it with their own fields.
struct DynamicChunkInfo
{
    bool hasIndices;
    uint32_t vertexStride;
    uint32_t indexSize;
    uint32_t vertexCount; // the maximum at GetChunk, the count written after ReleaseChunk
    uint32_t indexCount;
    int32_t topology;     // -1 in a fresh record
};

// One part of a chunk to draw, in bytes from the start of the chunk's data.
struct DynamicChunkRange
{
    uint32_t vertexStride;
    uint32_t firstVertexByte;
    uint32_t vertexCount;
    uint32_t indexSize;
    uint32_t firstIndexByte;
    uint32_t indexCount;
};

struct VertexDeclaration;

class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer();
    virtual ~DynamicGeometryBuffer();

    // False, with both pointers null, when no memory could be had; callers skip drawing then.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int32_t topology,
        DynamicGeometryChunk& chunk);
    bool RequestChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology, DynamicGeometryChunk& chunk)
    {
        return GetChunk(vertexStride, maxVertices, 2, maxIndices, topology, chunk);
    }
    // The counts actually written, at most the requested maxima.
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount);
    // channelMask: the shader's channels; formatChannels: those of the layout written. Without
    // ranges the whole chunk is drawn.
    virtual void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount);
    virtual void NewFrame(int32_t frame);

    // A handle stamped on this buffer's side, pointers null.
    DynamicGeometryChunk NewChunkHandle() const;
    bool IsChunkValid(const DynamicGeometryChunk& chunk) const;
    bool IsRenderSide() const { return m_RenderSide; }

protected:
    virtual DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunk& chunk, bool create) { return nullptr; }
    virtual void* AllocateVertexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) { return nullptr; }
    virtual void* AllocateIndexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) { return nullptr; }
    // Ranges in device form, vertex starts still in bytes.
    virtual void DrawChunkRanges(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t vertexStride, uint32_t indexSize) {}
    virtual void CommitChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) {}

    // What the base asks of the device it belongs to: finishing an asynchronously filled chunk
    // before another is handed out or drawn, and whether quads can be drawn as they are.
    virtual void CompletePendingChunk() {}
    virtual bool DeviceDrawsQuads() const { return false; }

private:
    dynamic_array<uint16_t> m_QuadIndices;
    bool m_RenderSide;
};

// Moves the main side to the next frame and returns the frame it leaves; the caller passes that
// number to the current device's NewDynamicGeometryFrame.
uint32_t AdvanceDynamicGeometryFrame();

// The frame numbers of both sides, for tests and the render thread's bookkeeping.
uint32_t GetDynamicGeometryFrame(bool renderSide);

// A buffer that hands out no memory and draws nothing; it remembers the frames it was told about.
class NullDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    bool GetChunk(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, DynamicGeometryChunk& chunk) override
    {
        chunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
        return false;
    }
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunk&, uint32_t, uint32_t, VertexDeclaration*, const DynamicChunkRange*, int32_t) override {}
    void NewFrame(int32_t frame) override
    {
        DynamicGeometryBuffer::NewFrame(frame);
        m_FrameIndex = frame;
        ++m_NewFrameCount;
    }

    int32_t GetFrameIndex() const { return m_FrameIndex; }
    int32_t GetNewFrameCount() const { return m_NewFrameCount; }

private:
    int32_t m_FrameIndex = -1;
    int32_t m_NewFrameCount = 0;
};
