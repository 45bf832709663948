// ComputeBuffer: the native side of a script's compute buffer: a device buffer of a fixed number
// of fixed-size elements that kernels read and write, with ranged data copies, a hidden counter
// for append and counter buffers, and one global list of all live buffers so that every device
// buffer can be released and created again together (device loss and reset).
#pragma once

#include "Runtime/Utilities/FixedCallbackList.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;

enum ComputeBufferTypeBits : uint32_t
{
    kComputeBufferRaw = 1u << 0,
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArguments = 1u << 8,
    // The types with a hidden counter.
    kComputeBufferHasCounter = kComputeBufferAppend | kComputeBufferCounter,
};

// The device buffer's target bits of a buffer type (bits of other types ignored).
uint32_t ComputeBufferTypeToBufferTarget(uint32_t type);

class ComputeBuffer
{
public:
    // A negative count or stride, or a total size the device cannot describe, is refused (logged):
    // the buffer then holds nothing (count and stride 0, no device buffer) and every operation
    // does nothing.
    ComputeBuffer(int32_t count, int32_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    int32_t GetCount() const { return m_Count; }
    int32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    // count x stride, without overflow.
    uint64_t GetTotalSize() const { return uint64_t(uint32_t(m_Count)) * uint64_t(uint32_t(m_Stride)); }
    GfxBuffer* GetBufferHandle() const { return m_Buffer; }
    // The device buffer's id, which property sheets store for a buffer property: 0 without one.
    uint32_t GetBufferID() const;

    // Null when the device has no compute shaders.
    void CreateGpuBuffer();
    void ReleaseGpuBuffer();
    static void ReleaseAllGpuBuffers();
    static void RecreateAllGpuBuffers();

    // Whole elements from the offset (a multiple of the stride) up to the buffer's end.
    void SetData(const void* source, size_t byteCount, size_t byteOffset);
    void GetData(void* destination, size_t byteCount, size_t byteOffset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationByteOffset);
    void* GetNativeBufferPointer();

    // Scripts' buffers: made on the main thread. Destroy deletes at once there; from another thread
    // (a script's finalizer) the buffer is queued, since the device and the global list belong to
    // the main thread, and deleted by the main thread's next Create, Destroy or DeletePending.
    static ComputeBuffer* Create(int32_t count, int32_t stride, uint32_t type);
    static void Destroy(ComputeBuffer* buffer);
    static void DeletePending();
    static size_t GetPendingCount();

    // Commands recorded with a buffer outlive it when a script releases the buffer first, and a
    // device reset replaces every device buffer: a recorded pointer is used only while these find it.
    static bool IsLive(const ComputeBuffer* buffer);
    // The device buffer when it is the current one of a live compute buffer; null otherwise.
    static GfxBuffer* FindLiveDeviceBuffer(const GfxBuffer* buffer);

    // Run on the main thread with a device buffer just before it is deleted (a script's release, a
    // device reset), so that what uses it without owning it (a kernel's bindings, a queued indirect
    // draw) lets go of it. Only released compute buffers are announced: device buffers bound from
    // elsewhere (skinning's) are never touched.
    typedef FixedCallbackList<const GfxBuffer*> ReleaseListeners;
    static ReleaseListeners& GetReleaseListeners();

    // The live buffers, newest first (for tests and the device reset).
    static ComputeBuffer* GetFirstLiveBuffer() { return s_Head; }
    ComputeBuffer* GetNextLiveBuffer() const { return m_Next; }

private:
    bool HasUsableBuffer() const;
    // The byte count a ranged copy moves: 0 when the range is refused.
    size_t GetCopySize(const void* memory, size_t byteCount, size_t byteOffset) const;

    int32_t m_Count;
    int32_t m_Stride;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Next = nullptr;
    ComputeBuffer** m_PrevNext = nullptr;

    static ComputeBuffer* s_Head;
};
