// A recording device for benchmarks whose buffers are plain memory: a buffer write maps straight
// into the buffer's bytes; nothing is logged or drawn.
#pragma once

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <cstdint>
#include <vector>

class MemoryBuffer : public GfxBuffer
{
public:
    explicit MemoryBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), bytes(desc.size) {}
    std::vector<uint8_t> bytes;
};

class MemoryDevice : public RecordingGfxDevice
{
public:
    MemoryDevice() { logCalls = false; }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t) override { return KAVRI_NEW(MemoryBuffer, kMemGfxDevice)(desc); }
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t) override { return static_cast<MemoryBuffer*>(buffer)->bytes.data() + offset; }
    void EndBufferWrite(GfxBuffer*, uint32_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override { KAVRI_DELETE(static_cast<MemoryBuffer*>(buffer), kMemGfxDevice); }
    void DrawBuffers(GfxBuffer*, int32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, uint32_t) override {}
};
