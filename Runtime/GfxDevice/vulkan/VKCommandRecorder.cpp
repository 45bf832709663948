// The command recorder: direct recording, the deferred command stream and the pending global
// barrier of primary recorders.
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandPoolAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKGeometryStageImageSet.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Records Vulkan commands in one of two ways. With a command buffer open in a primary or
// outside-pass secondary recorder, transfer commands go straight to Vulkan; otherwise they are
// appended to m_Stream as an opcode followed by its arguments. Render pass commands choose by the
// recorder kind alone. A cycle runs Reset, Begin, commands, End, and the GPU must be done with the
// command buffers before the next Reset. Primary recorders also gather the destinations of buffer
// barriers and turn them into one global barrier before a render pass or at the end.
VKCommandRecorder::VKCommandRecorder(VkDevice device, uint32_t queueFamilyIndex, bool primaryPool, VKCommandHostMemory hostMemory)
    : m_CommandBuffer(nullptr), m_Device(device), m_QueueFamilyIndex(queueFamilyIndex), m_Kind(kVKRecordNothingBegun),
      m_FreeCommandBuffers(kMemGfxDevice), m_UsedCommandBuffers(kMemGfxDevice), m_CommandPool(VK_NULL_HANDLE),
      m_DeferredPassOpen(false), m_PoolKind(primaryPool ? 0 : 2), m_NoPassSinceEnd(true), m_CurrentRenderPass(0),
      m_CurrentFramebuffer(0), m_PassContents(VK_SUBPASS_CONTENTS_INLINE), m_FenceValue(0), m_PendingDstStages(0), m_PendingDstAccess(0),
      m_PrimaryStartSet(nullptr), m_HostMemory(nullptr)
{
    // Has to exist before CreatePool, which hands its callbacks to Vulkan. Without it the pool is
    // created with null callbacks and the driver uses its own allocation.
    if (hostMemory == kVKCommandMemoryPooled)
        m_HostMemory = KAVRI_NEW(VKCommandPoolAllocator, kMemGfxDevice)();
    m_Stream.Init(kMemGfxDevice, 1024, 1024);
    CreatePool();
}

VKCommandRecorder::~VKCommandRecorder()
{
    // The pool takes its command buffers with it, then the memory they were recorded into goes.
    DestroyPool();
    if (m_HostMemory != nullptr)
        KAVRI_DELETE(m_HostMemory, kMemGfxDevice);
    m_Stream.Free();
}

void VKCommandRecorder::DestroyPool()
{
    // Vulkan requires a pool created with callbacks to be destroyed with compatible ones, so this
    // choice must match the one in CreatePool.
    if (m_CommandPool != VK_NULL_HANDLE)
        vk.vkDestroyCommandPool(m_Device, m_CommandPool, m_HostMemory != nullptr ? m_HostMemory->GetCallbacks() : nullptr);
    m_CommandPool = VK_NULL_HANDLE;
}

void VKCommandRecorder::CreatePool()
{
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Without the reset-command-buffer flag, buffers of this pool cannot be reset one by one;
    // Reset recycles them all through the pool.
    info.flags = 0;
    info.queueFamilyIndex = m_QueueFamilyIndex;
    m_CommandPool = VK_NULL_HANDLE;
    vk.vkCreateCommandPool(m_Device, &info, m_HostMemory != nullptr ? m_HostMemory->GetCallbacks() : nullptr, &m_CommandPool);
}

void VKCommandRecorder::Reset(uint64_t fenceValue)
{
    // Both branches invalidate everything recorded so far, so no command buffer of this pool may
    // still be pending on the GPU here.
    if (GetGraphicsCaps().vulkanCaps.qualcommOldDriverWorkaround)
    {
        // These drivers do not recycle pooled command buffers reliably: a new pool instead.
        DestroyPool();
        CreatePool();
    }
    else
    {
        // Resetting the pool returns its command buffers to the initial state but keeps them
        // allocated, so the used ones can serve AcquireCommandBuffer again.
        vk.vkResetCommandPool(m_Device, m_CommandPool, 0);
        for (VkCommandBuffer commandBuffer : m_UsedCommandBuffers)
            m_FreeCommandBuffers.push_back(commandBuffer);
    }
    m_Stream.usedSize = 0;
    // After a pool swap these handles died with the old pool; after a plain reset they have just
    // moved to the free list. Either way the used list must start empty.
    m_UsedCommandBuffers.clear();
    m_CurrentRenderPass = 0;
    m_CurrentFramebuffer = 0;
    m_Kind = kVKRecordNothingBegun;
    m_DeferredPassOpen = false;
    m_NoPassSinceEnd = true;
    m_FenceValue = fenceValue;
}

VkCommandBuffer VKCommandRecorder::AcquireCommandBuffer()
{
    VkCommandBuffer commandBuffer = nullptr;
    if (!m_FreeCommandBuffers.empty())
    {
        commandBuffer = m_FreeCommandBuffers.back();
        m_FreeCommandBuffers.pop_back();
    }
    else
    {
        VkCommandBufferAllocateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        info.commandPool = m_CommandPool;
        // The level comes from m_Kind, which is why Begin stores the kind before it acquires a
        // buffer.
        info.level = m_Kind == kVKRecordPrimary ? VK_COMMAND_BUFFER_LEVEL_PRIMARY : VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        info.commandBufferCount = 1;
        VK_ASSERT_SUCCESS(vk.vkAllocateCommandBuffers(m_Device, &info, &commandBuffer));
    }
    // Listed as used from the moment it is handed out, so that the next Reset can find it even if
    // End is never called.
    m_UsedCommandBuffers.push_back(commandBuffer);
    return commandBuffer;
}

void VKCommandRecorder::Begin(int32_t kind, uint64_t renderPass, uint64_t framebuffer, uint32_t subpass)
{
    m_Kind = kind;
    m_CommandBuffer = AcquireCommandBuffer();
    VkCommandBufferInheritanceInfo inheritance = {};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    VkCommandBufferBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (kind != kVKRecordPrimary)
    {
        // Both handles are needed to continue a render pass. If either is 0, the secondary buffer
        // still gets an inheritance structure, which Vulkan demands, but with null handles and
        // without the continue flag.
        if (renderPass != 0 && framebuffer != 0)
        {
            inheritance.renderPass = U64ToHandle<VkRenderPass>(renderPass);
            inheritance.subpass = subpass;
            inheritance.framebuffer = U64ToHandle<VkFramebuffer>(framebuffer);
            info.flags |= VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
        }
        info.pInheritanceInfo = &inheritance;
    }
    VK_ASSERT_SUCCESS(vk.vkBeginCommandBuffer(m_CommandBuffer, &info));
    // Goes in right after the buffer opens, ahead of any command the caller records.
    if (kind == kVKRecordPrimary && m_PrimaryStartSet != nullptr)
        m_PrimaryStartSet->Record(m_CommandBuffer);
    // For a secondary buffer this is the inherited pass. A primary one passing 0 counts as outside
    // a pass, which BufferBarriers checks.
    m_CurrentRenderPass = renderPass;
    m_CurrentFramebuffer = framebuffer;
}

VkCommandBuffer VKCommandRecorder::End()
{
    // Must come before vkEndCommandBuffer, since the barrier is itself a command in this buffer.
    RecordPendingBarrier();
    const VkCommandBuffer ended = m_CommandBuffer;
    if (ended != nullptr)
    {
        vk.vkEndCommandBuffer(ended);
        // The ended buffer is also noted in the recorder's own stream, as an opcode and the
        // handle. With no buffer open, nothing is written and null is returned.
        WriteU32(kVKStreamExecuteCommandBuffer);
        WritePointer(ended);
    }
    m_NoPassSinceEnd = true;
    // From here until the next Begin, RecordsDirectly is false and transfer commands go to the
    // stream.
    m_CommandBuffer = nullptr;
    return ended;
}

void VKCommandRecorder::FlushPendingBarrier()
{
    RecordPendingBarrier();
}

void VKCommandRecorder::RecordPendingBarrier()
{
    // Returning early keeps the pending masks, so a barrier gathered earlier is not lost when no
    // primary buffer is open.
    if (m_PendingDstStages == 0 || m_CommandBuffer == nullptr || m_Kind != kVKRecordPrimary)
        return;
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // The stages and accesses that earlier buffer barriers made the data available to become the
    // source side here, which chains this barrier after them and extends their reach to indirect
    // reads and shader access in the graphics stages.
    barrier.srcAccessMask = m_PendingDstAccess;
    barrier.dstAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vk.vkCmdPipelineBarrier(m_CommandBuffer, m_PendingDstStages, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, 0, 1, &barrier, 0,
        nullptr, 0, nullptr);
    // Clearing the masks keeps a second flush from recording the same barrier again.
    m_PendingDstStages = 0;
    m_PendingDstAccess = 0;
}

bool VKCommandRecorder::RecordsDirectly() const
{
    // A null command buffer or any other kind, such as a secondary buffer inside a pass, means the
    // stream is used.
    return m_CommandBuffer != nullptr && (m_Kind == kVKRecordPrimary || m_Kind == kVKRecordSecondaryOutsidePass);
}

uint8_t* VKCommandRecorder::Reserve(size_t size, size_t alignment)
{
    const size_t start = m_Stream.usedSize;
    // Rounds up to a power-of-two alignment, measured from the start of the stream. With 12 bytes
    // used, an 8-byte value goes to offset 16, bytes 12 to 15 become padding and usedSize ends at
    // 24.
    const size_t offset = (start + alignment - 1) & ~(alignment - 1);
    // If growing fails, usedSize stays as it was and the Write functions skip their copy.
    if (offset + size > m_Stream.capacity && !m_Stream.Grow(start, offset + size))
        return nullptr;
    // Padding is written as zero, so equal commands give equal bytes.
    if (offset > start)
        std::memset(m_Stream.data + start, 0, offset - start);
    m_Stream.usedSize = offset + size;
    // The pointer is good until the next Reserve, which may grow the stream; the Write functions
    // therefore copy at once and do not keep it.
    return m_Stream.data + offset;
}

void VKCommandRecorder::WriteU32(uint32_t value)
{
    if (uint8_t* at = Reserve(4, 4))
        std::memcpy(at, &value, 4);
}

void VKCommandRecorder::WriteU64(uint64_t value)
{
    if (uint8_t* at = Reserve(8, 8))
        std::memcpy(at, &value, 8);
}

void VKCommandRecorder::WritePointer(const void* value)
{
    // A dispatchable handle: u32 in the product, the host's own pointer width on the host.
    if (uint8_t* at = Reserve(sizeof(value), sizeof(value) == 8 ? 8 : 4))
        std::memcpy(at, &value, sizeof(value));
}

void VKCommandRecorder::WriteBytes(const void* data, size_t size)
{
    // An empty array adds neither bytes nor padding; the count written before it tells a reader
    // that nothing follows.
    if (size == 0)
        return;
    // Payloads are aligned to 4 bytes only, so structures with 64-bit members may sit off their
    // natural boundary and should be copied out before use.
    if (uint8_t* at = Reserve(size, 4))
        std::memcpy(at, data, size);
}

void VKCommandRecorder::ImageBarriers(uint32_t srcStageMask, uint32_t dstStageMask, uint32_t count,
    const VkImageMemoryBarrier* barriers)
{
    if (RecordsDirectly())
    {
        vk.vkCmdPipelineBarrier(m_CommandBuffer, srcStageMask, dstStageMask, 0, 0, nullptr, 0, nullptr, count, barriers);
        return;
    }
    WriteU32(kVKStreamImageBarriers);
    WriteU32(srcStageMask);
    WriteU32(dstStageMask);
    // The count precedes the array because a reader needs it to find where the next command
    // starts. The barriers are raw copies, so a pNext pointer is stored as a pointer, without what
    // it points to.
    WriteU32(count);
    WriteBytes(barriers, sizeof(VkImageMemoryBarrier) * count);
}

void VKCommandRecorder::BufferBarriers(uint32_t srcStageMask, uint32_t dstStageMask, uint32_t count,
    const VkBufferMemoryBarrier* barriers)
{
    if (!RecordsDirectly())
    {
        WriteU32(kVKStreamBufferBarriers);
        WriteU32(srcStageMask);
        WriteU32(dstStageMask);
        WriteU32(count);
        WriteBytes(barriers, sizeof(VkBufferMemoryBarrier) * count);
        return;
    }
    // Deferred barriers and those of secondary buffers leave the pending masks alone; just primary
    // recorders gather them.
    if (m_Kind == kVKRecordPrimary)
    {
        // Inside a render pass a primary command buffer cannot take the barrier: nothing happens.
        if (m_CurrentRenderPass != 0)
            return;
        // Masks add up over calls: one barrier towards transfer and another towards compute leave
        // both stages pending. This comes on top of the barrier recorded below, which takes effect
        // at once.
        m_PendingDstStages |= dstStageMask;
        for (uint32_t i = 0; i < count; ++i)
            m_PendingDstAccess |= barriers[i].dstAccessMask;
    }
    vk.vkCmdPipelineBarrier(m_CommandBuffer, srcStageMask, dstStageMask, 0, 0, nullptr, count, barriers, 0, nullptr);
}

void VKCommandRecorder::ClearDepthStencilImage(uint64_t image, VkImageLayout layout, const VkClearDepthStencilValue* value,
    uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vk.vkCmdClearDepthStencilImage(m_CommandBuffer, U64ToHandle<VkImage>(image), layout, value, rangeCount, ranges);
        return;
    }
    WriteU32(kVKStreamClearDepthStencilImage);
    WriteU64(image);
    WriteU32(layout);
    // The clear value has a fixed size and needs no count. With the opcode at offset 0, the image
    // is at 8 after 4 bytes of padding, the layout at 16, the value at 20, the range count at 28
    // and the ranges at 32.
    WriteBytes(value, sizeof(VkClearDepthStencilValue));
    WriteU32(rangeCount);
    WriteBytes(ranges, sizeof(VkImageSubresourceRange) * rangeCount);
}

void VKCommandRecorder::ClearColorImage(uint64_t image, VkImageLayout layout, const VkClearColorValue* value,
    uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vk.vkCmdClearColorImage(m_CommandBuffer, U64ToHandle<VkImage>(image), layout, value, rangeCount, ranges);
        return;
    }
    WriteU32(kVKStreamClearColorImage);
    WriteU64(image);
    WriteU32(layout);
    // The union is copied whole, 16 bytes, so the stream need not know whether the colour is
    // float, signed or unsigned.
    WriteBytes(value, sizeof(VkClearColorValue));
    WriteU32(rangeCount);
    WriteBytes(ranges, sizeof(VkImageSubresourceRange) * rangeCount);
}

void VKCommandRecorder::CopyBuffer(uint64_t source, uint64_t destination, uint32_t regionCount, const VkBufferCopy* regions)
{
    if (RecordsDirectly())
    {
        vk.vkCmdCopyBuffer(m_CommandBuffer, U64ToHandle<VkBuffer>(source), U64ToHandle<VkBuffer>(destination), regionCount, regions);
        return;
    }
    WriteU32(kVKStreamCopyBuffer);
    WriteU64(source);
    WriteU64(destination);
    WriteU32(regionCount);
    // With the opcode at offset 0, the handles take 8 to 23, the count 24 and the regions start at
    // 28, a case where their 64-bit members are not 8-byte aligned.
    WriteBytes(regions, sizeof(VkBufferCopy) * regionCount);
}

void VKCommandRecorder::CopyImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vk.vkCmdCopyImage(m_CommandBuffer, U64ToHandle<VkImage>(source), sourceLayout, U64ToHandle<VkImage>(destination),
            destinationLayout, regionCount, regions);
        return;
    }
    WriteU32(kVKStreamCopyImage);
    WriteU64(source);
    WriteU32(sourceLayout);
    // The 64-bit handle after a single 32-bit layout can bring padding: with the opcode at offset
    // 0 the source layout ends at 20 and the destination goes to 24. A reader must apply the same
    // rounding.
    WriteU64(destination);
    WriteU32(destinationLayout);
    WriteU32(regionCount);
    WriteBytes(regions, sizeof(VkImageCopy) * regionCount);
}

void VKCommandRecorder::CopyBufferToImage(uint64_t buffer, uint64_t image, VkImageLayout layout, uint32_t regionCount,
    const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vk.vkCmdCopyBufferToImage(m_CommandBuffer, U64ToHandle<VkBuffer>(buffer), U64ToHandle<VkImage>(image), layout,
            regionCount, regions);
        return;
    }
    WriteU32(kVKStreamCopyBufferToImage);
    // Arguments follow the order of the parameters, buffer first; CopyImageToBuffer writes the
    // image and its layout first, so the two records cannot share one reader.
    WriteU64(buffer);
    WriteU64(image);
    WriteU32(layout);
    WriteU32(regionCount);
    WriteBytes(regions, sizeof(VkBufferImageCopy) * regionCount);
}

void VKCommandRecorder::CopyImageToBuffer(uint64_t image, VkImageLayout layout, uint64_t buffer, uint32_t regionCount,
    const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vk.vkCmdCopyImageToBuffer(m_CommandBuffer, U64ToHandle<VkImage>(image), layout, U64ToHandle<VkBuffer>(buffer),
            regionCount, regions);
        return;
    }
    WriteU32(kVKStreamCopyImageToBuffer);
    WriteU64(image);
    WriteU32(layout);
    WriteU64(buffer);
    WriteU32(regionCount);
    WriteBytes(regions, sizeof(VkBufferImageCopy) * regionCount);
}

void VKCommandRecorder::BlitImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageBlit* regions, VkFilter filter)
{
    if (RecordsDirectly())
    {
        vk.vkCmdBlitImage(m_CommandBuffer, U64ToHandle<VkImage>(source), sourceLayout, U64ToHandle<VkImage>(destination),
            destinationLayout, regionCount, regions, filter);
        return;
    }
    WriteU32(kVKStreamBlitImage);
    WriteU64(source);
    WriteU32(sourceLayout);
    WriteU64(destination);
    WriteU32(destinationLayout);
    WriteU32(regionCount);
    WriteBytes(regions, sizeof(VkImageBlit) * regionCount);
    // The filter comes after the regions, so a reader reaches it only by stepping over regionCount
    // entries.
    WriteU32(filter);
}

void VKCommandRecorder::ResolveImage(uint64_t source, VkImageLayout sourceLayout, uint64_t destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageResolve* regions)
{
    if (RecordsDirectly())
    {
        vk.vkCmdResolveImage(m_CommandBuffer, U64ToHandle<VkImage>(source), sourceLayout, U64ToHandle<VkImage>(destination),
            destinationLayout, regionCount, regions);
        return;
    }
    WriteU32(kVKStreamResolveImage);
    WriteU64(source);
    WriteU32(sourceLayout);
    WriteU64(destination);
    WriteU32(destinationLayout);
    WriteU32(regionCount);
    WriteBytes(regions, sizeof(VkImageResolve) * regionCount);
}

void VKCommandRecorder::WriteTimestamp(VkPipelineStageFlagBits stage, uint64_t queryPool, uint32_t query)
{
    if (RecordsDirectly())
    {
        vk.vkCmdWriteTimestamp(m_CommandBuffer, stage, U64ToHandle<VkQueryPool>(queryPool), query);
        return;
    }
    WriteU32(kVKStreamWriteTimestamp);
    WriteU32(stage);
    WriteU64(queryPool);
    WriteU32(query);
}

void VKCommandRecorder::CopyQueryResults(uint64_t queryPool, uint32_t queryCount, uint64_t buffer)
{
    if (RecordsDirectly())
    {
        const VkQueryPool pool = U64ToHandle<VkQueryPool>(queryPool);
        // Copies queries 0 to queryCount - 1 from the start of the buffer, 16 bytes apart. A
        // timestamp fills the first 8 bytes of its slot, so query 3 is found at byte 48. The wait
        // flag holds the copy until the results are available.
        vk.vkCmdCopyQueryPoolResults(m_CommandBuffer, pool, 0, queryCount, U64ToHandle<VkBuffer>(buffer), 0, 16,
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
        // The reset must follow the copy, as it discards the results; it makes the queries ready
        // for new writes.
        vk.vkCmdResetQueryPool(m_CommandBuffer, pool, 0, queryCount);
        return;
    }
    // The record leaves out the stride, the flags and the reset, so whoever replays it has to
    // supply them.
    WriteU32(kVKStreamCopyQueryResults);
    WriteU64(queryPool);
    WriteU32(queryCount);
    WriteU64(buffer);
}

void VKCommandRecorder::AppendReserved14(const VKReserved14Record* record)
{
    // There is no direct form: when commands go straight to Vulkan, the record is dropped.
    if (RecordsDirectly())
        return;
    WriteU32(kVKStreamReserved14);
    WriteBytes(record, sizeof(VKReserved14Record));
}

void VKCommandRecorder::AppendReserved15()
{
    if (RecordsDirectly())
        return;
    WriteU32(kVKStreamReserved15);
}

void VKCommandRecorder::BeginRenderPass(const VkRenderPassBeginInfo* info, VkSubpassContents contents)
{
    if (m_Kind == kVKRecordPrimary)
    {
        // Returns before the pass state is touched, so the recorder does not believe itself inside
        // a pass that was never begun.
        if (m_CommandBuffer == nullptr)
            return;
        // Has to be recorded before the pass opens, because inside one Vulkan allows pipeline
        // barriers only under a subpass self-dependency.
        RecordPendingBarrier();
        vk.vkCmdBeginRenderPass(m_CommandBuffer, info, contents);
        // Kept for NextSubpass, whose caller does not pass the contents again.
        m_PassContents = contents;
    }
    else
    {
        WriteU32(kVKStreamBeginRenderPass);
        WriteBytes(info, sizeof(VkRenderPassBeginInfo));
        // The copied info still holds the caller's pClearValues pointer, which may be gone at
        // replay, so the values themselves follow; clearValueCount in the info gives their number.
        WriteBytes(info->pClearValues, sizeof(VkClearValue) * info->clearValueCount);
        m_DeferredPassOpen = true;
    }
    m_NoPassSinceEnd = false;
    // A nonzero pass is what makes BufferBarriers ignore barriers on a primary recorder until
    // EndRenderPass clears it.
    m_CurrentRenderPass = HandleToU64(info->renderPass);
    m_CurrentFramebuffer = HandleToU64(info->framebuffer);
}

void VKCommandRecorder::EndRenderPass(uint64_t firstRenderPass, uint64_t secondRenderPass)
{
    if (m_Kind == kVKRecordPrimary)
    {
        if (m_CommandBuffer != nullptr)
            vk.vkCmdEndRenderPass(m_CommandBuffer);
    }
    else
    {
        // The two render pass values travel only in the stream; a primary recorder ignores them.
        WriteU32(kVKStreamEndRenderPass);
        WriteU64(firstRenderPass);
        WriteU64(secondRenderPass);
        m_DeferredPassOpen = false;
    }
    // Cleared for both kinds, even when no command buffer is open. m_NoPassSinceEnd stays false,
    // since it tells whether a pass was begun, not whether one is open.
    m_CurrentRenderPass = 0;
    m_CurrentFramebuffer = 0;
}

void VKCommandRecorder::NextSubpass()
{
    if (m_Kind == kVKRecordPrimary)
    {
        // Every subpass reuses the contents given to BeginRenderPass, so one pass cannot mix
        // inline and secondary subpasses here.
        if (m_CommandBuffer != nullptr)
            vk.vkCmdNextSubpass(m_CommandBuffer, m_PassContents);
        return;
    }
    // The opcode stands alone, without the subpass contents.
    WriteU32(kVKStreamNextSubpass);
}
