// VKCommandRecorder: one command pool with its command buffers and the deferred command stream.
// Kind 0 records straight into a primary command buffer; the secondary kinds record draws into a
// secondary one and write what it cannot hold into the stream; with nothing begun (kind 3) every
// command goes to the stream. The submission side replays the stream in order.
#pragma once

#include "Runtime/Containers/AlignedGrowBuffer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

class VKCommandPoolAllocator;
class VKGeometryStageImageSet;

// Where the driver takes the host memory of the pool's recorded commands.
enum VKCommandHostMemory : int32_t
{
    kVKCommandMemoryDriver = 0,
    // A VKCommandPoolAllocator of the recorder's own (a CPU driver).
    kVKCommandMemoryPooled = 1,
};

enum VKRecordingKind : int32_t
{
    kVKRecordPrimary = 0,
    kVKRecordSecondaryInPass = 1,
    kVKRecordSecondaryOutsidePass = 2,
    kVKRecordNothingBegun = 3,
};

enum VKStreamCommand : uint32_t
{
    kVKStreamExecuteCommandBuffer = 0,
    kVKStreamBeginRenderPass = 1,
    kVKStreamEndRenderPass = 2,
    kVKStreamNextSubpass = 3,
    kVKStreamImageBarriers = 4,
    kVKStreamBufferBarriers = 5,
    kVKStreamClearDepthStencilImage = 6,
    kVKStreamClearColorImage = 7,
    kVKStreamCopyBuffer = 8,
    kVKStreamCopyImage = 9,
    kVKStreamCopyBufferToImage = 10,
    kVKStreamCopyImageToBuffer = 11,
    kVKStreamBlitImage = 12,
    kVKStreamResolveImage = 13,
    kVKStreamReserved14 = 14,
    kVKStreamReserved15 = 15,
    kVKStreamWriteTimestamp = 16,
    kVKStreamCopyQueryResults = 17,
};

// The stream copies Vulkan structures whole; these are their sizes in the 32-bit product.
#if defined(__i386__)
static_assert(sizeof(VkRenderPassBeginInfo) == 48 && sizeof(VkClearValue) == 16, "render-pass begin payload");
static_assert(sizeof(VkImageMemoryBarrier) == 60 && sizeof(VkBufferMemoryBarrier) == 48, "barrier payloads");
static_assert(sizeof(VkClearDepthStencilValue) == 8 && sizeof(VkClearColorValue) == 16 &&
    sizeof(VkImageSubresourceRange) == 20, "clear payloads");
static_assert(sizeof(VkBufferCopy) == 24 && sizeof(VkImageCopy) == 68 && sizeof(VkBufferImageCopy) == 56 &&
    sizeof(VkImageBlit) == 80 && sizeof(VkImageResolve) == 68, "copy payloads");
#endif

// The 28 bytes of the reserved stream command 14.
struct VKReserved14Record
{
    uint8_t bytes[28];
};

class VKCommandRecorder
{
public:
    VKCommandRecorder(VkDevice device, uint32_t queueFamilyIndex, bool primaryPool, VKCommandHostMemory hostMemory = kVKCommandMemoryDriver);
    ~VKCommandRecorder();
    VKCommandRecorder(const VKCommandRecorder&) = delete;
    VKCommandRecorder& operator=(const VKCommandRecorder&) = delete;

    void Reset(uint64_t fenceValue);
    // Recorded first into every primary command buffer begun from now on (null: nothing).
    void SetPrimaryStartSet(const VKGeometryStageImageSet* set) { m_PrimaryStartSet = set; }
    void Begin(int32_t kind, uint64_t renderPass, uint64_t framebuffer, uint32_t subpass);
    VkCommandBuffer End();
    void FlushPendingBarrier();
    VkCommandBuffer AcquireCommandBuffer();

    void ImageBarriers(uint32_t srcStageMask, uint32_t dstStageMask, uint32_t count, const VkImageMemoryBarrier* barriers);
    void BufferBarriers(uint32_t srcStageMask, uint32_t dstStageMask, uint32_t count, const VkBufferMemoryBarrier* barriers);
    void ClearDepthStencilImage(uint64_t image, VkImageLayout layout, const VkClearDepthStencilValue* value,
        uint32_t rangeCount, const VkImageSubresourceRange* ranges);
    void ClearColorImage(uint64_t image, VkImageLayout layout, const VkClearColorValue* value, uint32_t rangeCount,
        const VkImageSubresourceRange* ranges);
    void CopyBuffer(uint64_t source, uint64_t destination, uint32_t regionCount, const VkBufferCopy* regions);
    void CopyImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageCopy* regions);
    void CopyBufferToImage(uint64_t buffer, uint64_t image, VkImageLayout layout, uint32_t regionCount,
        const VkBufferImageCopy* regions);
    void CopyImageToBuffer(uint64_t image, VkImageLayout layout, uint64_t buffer, uint32_t regionCount,
        const VkBufferImageCopy* regions);
    void BlitImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageBlit* regions, VkFilter filter);
    void ResolveImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageResolve* regions);
    void WriteTimestamp(VkPipelineStageFlagBits stage, uint64_t queryPool, uint32_t query);
    void CopyQueryResults(uint64_t queryPool, uint32_t queryCount, uint64_t buffer);
    void AppendReserved14(const VKReserved14Record* record);
    void AppendReserved15();
    void BeginRenderPass(const VkRenderPassBeginInfo* info, VkSubpassContents contents);
    void EndRenderPass(uint64_t firstRenderPass, uint64_t secondRenderPass);
    void NextSubpass();

    VkCommandBuffer GetCommandBuffer() const { return m_CommandBuffer; }
    int32_t GetKind() const { return m_Kind; }
    int32_t GetPoolKind() const { return m_PoolKind; }
    uint64_t GetFenceValue() const { return m_FenceValue; }
    uint64_t GetCurrentRenderPass() const { return m_CurrentRenderPass; }
    uint64_t GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    bool IsDeferredPassOpen() const { return m_DeferredPassOpen; }
    bool HasNoPassSinceEnd() const { return m_NoPassSinceEnd; }
    uint32_t GetPendingDstStages() const { return m_PendingDstStages; }
    uint32_t GetPendingDstAccess() const { return m_PendingDstAccess; }
    const uint8_t* GetStreamData() const { return m_Stream.data; }
    size_t GetStreamSize() const { return m_Stream.usedSize; }
    size_t GetFreeCommandBufferCount() const { return m_FreeCommandBuffers.size(); }
    size_t GetUsedCommandBufferCount() const { return m_UsedCommandBuffers.size(); }

private:
    // Direct recording: a command buffer is begun and the kind records transfers into it.
    bool RecordsDirectly() const;
    void CreatePool();
    void DestroyPool();
    void RecordPendingBarrier();

    // Stream writes. Positions count from the 64-byte aligned start of the storage: a u32 or a
    // structure goes to the next multiple of 4, a u64 to the next multiple of 8. Padding is zero.
    uint8_t* Reserve(size_t size, size_t alignment);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WritePointer(const void* value);
    void WriteBytes(const void* data, size_t size);

    VkCommandBuffer m_CommandBuffer;
    VkDevice m_Device;
    uint32_t m_QueueFamilyIndex;
    int32_t m_Kind;
    dynamic_array<VkCommandBuffer> m_FreeCommandBuffers;
    dynamic_array<VkCommandBuffer> m_UsedCommandBuffers;
    VkCommandPool m_CommandPool;
    AlignedGrowBuffer m_Stream;
    bool m_DeferredPassOpen;
    int32_t m_PoolKind;
    bool m_NoPassSinceEnd;
    uint64_t m_CurrentRenderPass;
    uint64_t m_CurrentFramebuffer;
    // How the open pass of a primary takes its commands; each next subpass takes them the same way.
    VkSubpassContents m_PassContents;
    uint64_t m_FenceValue;
    uint32_t m_PendingDstStages;
    uint32_t m_PendingDstAccess;
    const VKGeometryStageImageSet* m_PrimaryStartSet;
    // Null: the driver's own host memory.
    VKCommandPoolAllocator* m_HostMemory;
};
