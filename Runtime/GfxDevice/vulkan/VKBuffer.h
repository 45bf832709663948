// VKBuffer: the Vulkan device's engine buffer (vertex, index and compute). It owns no memory
// itself but points to a VKBufferResource; a CPU write the GPU may still read switches it to
// another resource instead of waiting (static buffers release the old one, dynamic buffers keep
// theirs in a first-in first-out queue and reuse the oldest the GPU has passed). It remembers how
// the GPU last accessed its resource and records the buffer barriers Vulkan needs between a write
// and what follows it. Not locked: used on the thread that records the device's current command
// buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

class VKBufferManager;
class VKBufferResource;
class VKCommandRecorder;
class VKTextureManager;
class VKUploadRing;

// Target bits of a buffer description.
enum VKBufferTargetBits : uint32_t
{
    kVKBufferVertex = 0x1,
    kVKBufferIndex = 0x2,
    kVKBufferStructured = 0x4,
    kVKBufferRaw = 0x8,
    kVKBufferAppend = 0x10,
    kVKBufferCounter = 0x20,
    kVKBufferIndirectArguments = 0x40,
    kVKBufferCompute = 0x7c,
    kVKBufferWithCounter = 0x30,
};

// The access kinds that write and those that only read.
inline constexpr uint32_t kVKWriteAccessMask = 0x15540;
inline constexpr uint32_t kVKReadAccessMask = 0xaabf;

// What buffers take of the device they belong to; it outlives them.
struct VKBufferDevice
{
    void* device;
    // Compute buffers are found by id here.
    VKTextureManager* textureManager;
    // Submits what was recorded and waits until the GPU is idle (synchronous read-back).
    void (*finishRendering)(void* device);
};

// Writes length bytes (zeros for a null source) at offset: through the mapping when the memory is
// host-visible (flushed at once when not coherent), else through the scratch ring and a copy
// recorded into recorder. False when nothing was written.
bool UploadToBufferResource(VkDevice device, VKBufferResource* resource, const void* source, uint64_t length, uint64_t offset,
    VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue);

class VKBuffer : public GfxBuffer
{
public:
    // With initial data the buffer gets its resource and the data now (copies into recorder); a
    // compute buffer gets its resource at once; others at their first write.
    VKBuffer(const VKBufferDevice* device, VKBufferManager* bufferManager, const GfxBufferDesc& desc, const void* initialData,
        VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue);
    ~VKBuffer() override;
    VKBuffer(const VKBuffer&) = delete;
    VKBuffer& operator=(const VKBuffer&) = delete;

    // A resource the CPU may overwrite now; false when none could be made.
    bool EnsureResource();
    // length 0: the whole buffer. Out-of-range lengths and offsets are clamped to the buffer.
    void Update(const void* source, VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue, uint64_t length,
        uint64_t offset);
    // Only for buffers in host-visible memory; null without one or past the end.
    void* BeginWrite(uint64_t offset);
    void EndWrite();
    // Reads length bytes at offset; false (destination untouched) when the range is outside the
    // buffer or nothing could be read.
    bool GetData(void* destination, uint64_t length, uint64_t offset, VKCommandRecorder* recorder);
    void SetCounterValue(uint32_t value, VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue);
    void CopyCounterTo(VKBuffer* destination, uint64_t offset, VKCommandRecorder* recorder);

    // The current resource after any barrier the access needs; null without one.
    VKBufferResource* AccessBuffer(VKCommandRecorder* recorder, uint32_t stageMask, uint32_t accessMask);
    VKBufferResource* AccessCounter(VKCommandRecorder* recorder, uint32_t stageMask, uint32_t accessMask);
    // The VkBuffer for binding, stamped with the recorder's fence value; no barrier.
    uint64_t UseForDraw(VKCommandRecorder* recorder);
    // The low 32 bits of the VkBuffer, or 0.
    uint32_t GetNativeBuffer() const;
    uint64_t GetTexelView(int kind) const;

    VKBufferResource* GetResource() const { return m_Resource; }
    VKBufferResource* GetCounterResource() const { return m_CounterResource; }
    bool IsCompute() const { return (GetDesc().target & kVKBufferCompute) != 0; }
    bool IsDynamic() const { return m_IsDynamic; }
    size_t GetRetiredCount() const { return m_Retired.size(); }
    uint32_t GetStageMask() const { return m_StageMask; }
    uint32_t GetAccessMask() const { return m_AccessMask; }

private:
    bool CreateResource();
    void ReleaseRetired();
    void WriteCounter(uint32_t value, VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue);

    const VKBufferDevice* m_Device;
    VKBufferResource* m_Resource;
    VKBufferResource* m_CounterResource;
    VKBufferManager* m_BufferManager;
    uint32_t m_StageMask;
    uint32_t m_AccessMask;
    uint32_t m_CounterStageMask;
    uint32_t m_CounterAccessMask;
    bool m_IsDynamic;
    bool m_Registered;
    // Oldest first.
    dynamic_array<VKBufferResource*> m_Retired;
};
