// DynamicGeometryBuffer: per-frame vertex and index memory for generated geometry, the interface
// the graphics devices create and drive, with the null buffer that hands out no memory.
#pragma once

#include <cstdint>

struct DynamicGeometryChunk
{
    void* vertices;
    void* indices;
    uint32_t vertexSlot;
    uint32_t indexSlot;
};

struct VertexDeclaration;
struct DrawBuffersRange;

class DynamicGeometryBuffer
{
public:
    virtual ~DynamicGeometryBuffer() {}

    // False when no memory could be had; the chunk is then left empty.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
        int32_t topology, DynamicGeometryChunk& outChunk) = 0;
    virtual void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount) = 0;
    virtual void NewFrame(int32_t frameIndex) = 0;
};

// Stands in until the meshes' client-memory buffer exists: hands out no memory, draws nothing and
// remembers the frame it was told about.
class NullDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    bool GetChunk(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, DynamicGeometryChunk& outChunk) override
    {
        outChunk = DynamicGeometryChunk{nullptr, nullptr, 0, 0};
        return false;
    }
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunk&, uint32_t, uint32_t, VertexDeclaration*, const DrawBuffersRange*, int32_t) override {}
    void NewFrame(int32_t frameIndex) override
    {
        m_FrameIndex = frameIndex;
        ++m_NewFrameCount;
    }

    int32_t GetFrameIndex() const { return m_FrameIndex; }
    int32_t GetNewFrameCount() const { return m_NewFrameCount; }

private:
    int32_t m_FrameIndex = -1;
    int32_t m_NewFrameCount = 0;
};
