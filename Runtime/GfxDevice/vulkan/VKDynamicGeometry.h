// VKDynamicGeometryBuffer: the dynamic geometry buffer of the Vulkan device. Chunk memory comes
// from the device's vertex upload ring, tagged with the fence value of the frame being recorded,
// so the ring reuses it once the GPU has passed that frame; chunks are drawn through the device's
// range drawing. Chunk records live in process-wide paged tables (pages of 64 that never move, so
// a record stays put while other threads add chunks), one per frame parity for the main side and
// one for the render side, all emptied by NewFrame of the frame they belong to.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <atomic>
#include <cstdint>

struct VKDynamicChunkInfo : DynamicChunkInfo
{
    UploadAllocation vertexAllocation;
    UploadAllocation indexAllocation;
};

// Frame statistics of chunk memory, counted while `enabled` is set. Atomic: chunks are allocated
// on whichever thread fills them (graphics jobs included).
struct VKDynamicGeometryStats
{
    std::atomic<bool> enabled{false};
    std::atomic<uint32_t> vertexAllocations{0};
    std::atomic<uint64_t> vertexBytes{0};
    std::atomic<uint32_t> indexAllocations{0};
    std::atomic<uint64_t> indexBytes{0};

    // The counters only; `enabled` stays.
    void ResetCounters();
};

// What the buffer needs of the device that draws its chunks.
struct VKDynamicGeometryDevice
{
    // The device's range drawing (RecordDrawRanges after the draw's preparation); indexSize 0
    // and index buffer 0 when the chunk has no indices.
    void (*drawRanges)(void* context, const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices,
        uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
        uint32_t channelMask);
    // A stream of the device's default vertex data for one channel, covering vertexCount vertices.
    VKDrawStream (*defaultChannelStream)(void* context, uint32_t channel, uint32_t vertexCount);
    void* context;
    // The channels the device can supply defaults for.
    uint32_t vertexChannelMask;
    // Where allocations are counted; null counts nothing.
    VKDynamicGeometryStats* stats;
};

class VKDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    static constexpr uint32_t kRecordsPerPage = 64;

    // The ring must have no device-local copy (its chunks are written where they are read).
    VKDynamicGeometryBuffer(VKUploadRing* vertexRing, uint64_t fenceValue, const VKDynamicGeometryDevice& device);
    // Frees every chunk record.
    ~VKDynamicGeometryBuffer() override;

    // The fence value of the frame now recorded; the device sets it when a frame starts.
    void SetFenceValue(uint64_t fenceValue) { m_FenceValue.store(fenceValue, std::memory_order_relaxed); }
    uint64_t GetFenceValue() const { return m_FenceValue.load(std::memory_order_relaxed); }

    void NewFrame(int32_t frame) override;

    // The chunk's record (null when it has none and create is false).
    VKDynamicChunkInfo* GetChunkRecord(const DynamicGeometryChunk& chunk, bool create);

    // Test support: table 0 and 1 the main side by frame parity, 2 the render side.
    static uint32_t GetRecordCountForTests(int table);
    static uint32_t GetPageCountForTests(int table);

protected:
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunk& chunk, bool create) override { return GetChunkRecord(chunk, create); }
    void* AllocateVertexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void* AllocateIndexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk) override;
    void DrawChunkRanges(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
        VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t vertexStride,
        uint32_t indexSize) override;

private:
    void CountAllocation(bool index, uint32_t bytes);

    VKUploadRing* m_VertexRing;
    std::atomic<uint64_t> m_FenceValue;
    VKDynamicGeometryDevice m_Device;
};
