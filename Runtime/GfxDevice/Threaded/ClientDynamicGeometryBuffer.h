// ClientDynamicGeometryBuffer: the dynamic geometry buffer a device client hands out. The real
// buffer is the backend device's, on the render thread; this one stages each chunk in memory of
// the recording thread and sends its contents through the command stream when the chunk is
// released, and the draw after it. Not recording, every operation goes to the backend's buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <cstdint>

class GfxDeviceClient;

class ClientDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit ClientDynamicGeometryBuffer(GfxDeviceClient& client);
    ~ClientDynamicGeometryBuffer() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t topology,
        DynamicGeometryChunk& outChunk) override;
    // A chunk without vertices, or requested with indices and released with none, is dropped.
    void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    // A first range with neither indices nor vertices draws nothing and records nothing.
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels, VertexDeclaration* declaration,
        const DynamicChunkRange* ranges, int32_t rangeCount) override;
    // The frame reaches the backend's buffer through the device's own frame command.
    void NewFrame(int32_t frameIndex) override;
    // A chunk that geometry jobs fill on the render thread was recorded: the next draw without
    // ranges draws it (the render thread knows whether the backend had memory for it).
    void NoteJobChunk() { m_JobChunk = true; }

private:
    DynamicGeometryBuffer* BackendBuffer() const;

    GfxDeviceClient* m_Client;
    dynamic_array<uint8_t> m_VertexStaging;
    dynamic_array<uint8_t> m_IndexStaging;
    int32_t m_ReleasedVertexCount;
    int32_t m_ReleasedIndexCount;
    int32_t m_VertexStride;
    int32_t m_IndexStride;
    int32_t m_Topology;
    bool m_ChunkValid;
    bool m_JobChunk = false;
};
