// PooledDynamicGeometryBuffer: the dynamic geometry buffer over the device's own buffer objects,
// kept across frames and reused. Mode 1 gives each chunk a buffer of exactly its size; mode 2
// sub-allocates chunks from power-of-two buffers of at least the minimum sizes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;

struct PooledDynamicChunkInfo : DynamicChunkInfo
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexByteOffset;
    uint32_t indexByteOffset;
};

class PooledDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    PooledDynamicGeometryBuffer(GfxDevice& device, int32_t bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~PooledDynamicGeometryBuffer() override;

    void NewFrame(int32_t frame) override;

    // What the tests look at: the buffer lists.
    const dynamic_array<GfxBuffer*>& GetVertexBuffers() const { return m_VertexBuffers; }
    const dynamic_array<GfxBuffer*>& GetIndexBuffers() const { return m_IndexBuffers; }

protected:
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunk& chunk, bool create) override;
    void* AllocateVertexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void* AllocateIndexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void DrawChunkRanges(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t vertexStride, uint32_t indexSize) override;
    void CommitChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void CompletePendingChunk() override;
    bool DeviceDrawsQuads() const override;

private:
    struct BufferList
    {
        dynamic_array<GfxBuffer*>* buffers;
        uint32_t* bytesUsed;
        int32_t* current;
        uint32_t minSize;
        uint32_t target;
    };
    void* AllocateMemory(const BufferList& list, uint32_t bytes, uint32_t alignment, GfxBuffer*& outBuffer);

    GfxDevice* m_Device;
    int32_t m_BufferMode;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexBytesUsed;
    uint32_t m_IndexBytesUsed;
    int32_t m_CurrentVertexBuffer;
    int32_t m_CurrentIndexBuffer;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
};
