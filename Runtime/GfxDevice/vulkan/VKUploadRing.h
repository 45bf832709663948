// VKUploadRing: short-lived, CPU-writable pieces of GPU buffer memory (per-frame geometry,
// constant-buffer contents, staging data). Allocation bumps an offset in the current chunk with
// one atomic add; a full chunk is retired under the ring's mutex and reused once the GPU has
// passed it. Non-coherent writes go to the flush batcher; a ring with a device-local copy also
// records the copy of each written range into a device-local buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class VKBufferManager;
class VKBufferResource;
class VKCommandRecorder;
class VKFlushBatcher;

struct UploadChunk
{
    uint32_t capacity;
    // May run past capacity after failed attempts; the usable end is min(allocated, capacity).
    std::atomic<uint32_t> allocated;
    uint32_t copied;
    uint32_t flushed;
    VKBufferResource* hostBuffer;
    VKBufferResource* deviceBuffer;
    uint8_t* mapped;
    // The handle allocations name (the device-local buffer's when there is one), so that the fast
    // path reads only fields that stay put while the chunk is discarded under it.
    uint64_t allocationBuffer;
    // The fence value the chunk was retired or discarded with: the record is reset or reused only
    // once the GPU has passed it.
    uint64_t retiredFence;
};

// A null pointer means failure.
struct UploadAllocation
{
    void* mapped;
    uint64_t buffer;
    uint64_t offset;
    // What the caller asked for, before rounding.
    uint64_t size;
};

class VKUploadRing
{
public:
    enum Kind : int32_t
    {
        kVertexRing = 0,
        kConstantRing = 1,
    };

    VKUploadRing(VKBufferManager* bufferManager, VkBufferUsageFlags usage, uint32_t chunkSize, bool deviceLocalCopy,
        uint32_t alignment, int32_t kind, VKFlushBatcher* flushBatcher);
    // Every thread has stopped allocating; buffers go through deferred release.
    ~VKUploadRing();
    VKUploadRing(const VKUploadRing&) = delete;
    VKUploadRing& operator=(const VKUploadRing&) = delete;

    // Any thread. recorder receives a retiring chunk's copy to the device-local buffer;
    // fenceValue is the fence of the work that reads the memory.
    UploadAllocation Allocate(uint32_t size, VKCommandRecorder* recorder, uint64_t fenceValue);
    // Only for rings without a device-local copy, which needs a recorder.
    UploadAllocation Allocate(uint32_t size, uint64_t fenceValue);
    // Before each submission: hands current's unflushed range to the batcher and records the copy
    // of its uncopied range.
    void FlushAndRecordCopies(VKCommandRecorder* recorder);
    // The batcher's deferred flush: hands current's unflushed range over (non-coherent rings only).
    void FlushWritten();

    bool NeedsFlush() const { return m_NeedsFlush; }
    bool HasDeviceLocalCopy() const { return m_DeviceLocalCopy; }
    // For tests and statistics; take no lock, so only while nothing allocates.
    const UploadChunk* GetCurrentChunk() const { return m_Current.load(std::memory_order_acquire); }
    size_t GetRetiredCount() const { return m_RetiredCount; }
    const UploadChunk* GetRetiredChunk(size_t index) const { return m_Retired[(m_RetiredHead + index) % m_Retired.size()]; }

private:
    bool FitsRequest(UploadChunk* chunk, uint32_t aligned, uint32_t size, UploadAllocation* result);
    UploadAllocation AllocateSlow(uint32_t aligned, uint32_t size, VKCommandRecorder* recorder, uint64_t fenceValue);
    UploadChunk* AcquireChunk(uint32_t size);
    UploadChunk* CreateChunk(uint32_t size);
    void DiscardChunk(UploadChunk* chunk);
    void FlushAndCopyChunk(UploadChunk* chunk, VKCommandRecorder* recorder, bool copy);
    // The fence a retiring chunk waits for: its retirer's, or a later one some thread that may
    // still hold the chunk is allocating for.
    uint64_t RetireFence(uint64_t fenceValue) const;
    void PushRetired(UploadChunk* chunk);
    UploadChunk* PopRetired();

    std::atomic<UploadChunk*> m_Current;
    // The highest fence value any allocation announced before reading the current chunk.
    std::atomic<uint64_t> m_HighestFence;
    // Retired chunks oldest first: a ring of pointers that grows in blocks of 128.
    dynamic_array<UploadChunk*> m_Retired;
    size_t m_RetiredHead;
    size_t m_RetiredCount;
    int32_t m_Kind;
    bool m_DeviceLocalCopy;
    VKBufferManager* m_BufferManager;
    VkBufferUsageFlags m_Usage;
    Mutex m_Mutex;
    uint32_t m_Alignment;
    bool m_NeedsFlush;
    VKFlushBatcher* m_FlushBatcher;
    uint32_t m_ChunkSize;
    // Chunk records live until the ring ends. A discarded one is only reused once the GPU has
    // passed its retire fence: a thread that read the current pointer just before the chunk left
    // may still read its fields until its own work is submitted.
    dynamic_array<UploadChunk*> m_AllChunks;
    dynamic_array<UploadChunk*> m_SpareChunks;
};
