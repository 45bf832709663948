// BufferGLES: the OpenGL device's GfxBuffer. It owns no GL name itself: its storage is a
// DataBufferGLES borrowed from the buffer pool (plus a 4-byte counter for append and counter
// buffers), swapped for another from the pool when too small or still read by the GPU.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

// Target bits of a buffer description as the OpenGL device reads them.
inline constexpr uint32_t kGLBufferFlagVertex = 0x1;
inline constexpr uint32_t kGLBufferFlagIndex = 0x2;
inline constexpr uint32_t kGLBufferFlagsCompute = 0x7C;
inline constexpr uint32_t kGLBufferFlagsCounter = 0x30;

// The pool kind of a description, -1 for a compute buffer the device cannot back.
int32_t GetBufferUsageGLES(const GfxBufferDesc& desc, bool hasComputeBuffers);

class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    ~BufferGLES() override;

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }
    int32_t GetUsage() const { return m_Usage; }
    uint32_t GetBufferID() const { return GetDesc().flags; }

    // Uploads the whole buffer from data.
    void Update(const void* data);
    // A pointer to write size bytes at offset into (0 = to the end): mapped GL memory for modes 1
    // and 2 where mapping is usable, else a CPU shadow; null for a mapped buffer of another mode.
    void* BeginWrite(uint32_t offset, uint32_t size);
    void EndWrite(uint32_t bytesWritten);
    // Storage to write length bytes at offset into at once (compute data): one that is missing,
    // too small or still read by the GPU is replaced by a pooled one, which takes over the old
    // bytes outside the range where GL can copy them (else a partial write goes in place; GL
    // orders it after the earlier reads). Null for a buffer without storage.
    DataBufferGLES* PrepareRangeWrite(uint32_t offset, uint32_t length);

    // The barrier serial of the last shader write (the device's write ordering).
    uint64_t writeSerial = 0;
    // Counter emulation (ComputeGLES.cpp): the serial of the last counter write and the slot of
    // the device's shared atomic-counter buffer that holds the live counter, -1 when none does.
    uint64_t counterWriteSerial = 0;
    int32_t counterSlot = -1;
    // The buffer seen as a texture, for bindings that address it so: its id (0 until first such
    // use) and the GL buffer whose data store is attached to it.
    TextureID bufferTexture = 0;
    GLuint bufferTextureSource = 0;

private:
    // Makes the storage hold at least `needed` bytes the GPU no longer reads, replacing it by a
    // pooled one otherwise.
    void EnsureWritableStorage(uint32_t needed);

    DataBufferGLES* m_DataBuffer;
    DataBufferGLES* m_CounterBuffer;
    int32_t m_Usage;
    dynamic_array<uint8_t> m_WriteBuffer;
    uint32_t m_WriteOffset;
    bool m_WriteMapped;
};
