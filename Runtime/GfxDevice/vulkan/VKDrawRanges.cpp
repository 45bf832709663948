// Recording draws of draw ranges.
#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"

#include "Runtime/GfxDevice/DrawRangeStatistics.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"
#include "Runtime/Meshes/MeshTopology.h"

namespace
{
// Whether each of the streams is what the command buffer already has at its binding.
bool HasStreamsBound(const VKPipelineStateRecord& applied, uint32_t streamCount, const VkBuffer* buffers, const VkDeviceSize* offsets)
{
    if (streamCount > applied.boundStreamCount)
        return false;
    for (uint32_t i = 0; i < streamCount; ++i)
        if (applied.boundStreamBuffers[i] != HandleToU64(buffers[i]) || applied.boundStreamOffsets[i] != offsets[i])
            return false;
    return true;
}
}

bool RecordDrawRanges(const VKDrawRecording& recording, const VKDrawStream* streams, uint32_t streamCount,
    const VKVertexDeclaration* layout, const VKDrawStream& indices, uint32_t indexSize, const DrawBuffersRange* ranges,
    int32_t rangeCount)
{
    VKDrawState& draw = *recording.draw;
    if (streamCount > kMaxPipelineVertexStreams)
        streamCount = kMaxPipelineVertexStreams;
    uint16_t strides[kMaxPipelineVertexStreams];
    VkBuffer buffers[kMaxPipelineVertexStreams];
    VkDeviceSize offsets[kMaxPipelineVertexStreams];
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        strides[i] = uint16_t(streams[i].stride);
        buffers[i] = U64ToHandle<VkBuffer>(streams[i].buffer);
        offsets[i] = streams[i].offset;
    }
    draw.SetVertexStreams(streamCount, strides, layout);
    if (rangeCount > 0)
        draw.SetTopology(uint8_t(ranges[0].topology));
    if (!ApplyDrawState(*recording.applied, recording.commandBuffer, draw, recording.pipelines))
        return false;
    BindRandomWriteTargets(draw, recording.randomWriteWords, recording.recorder);
    draw.GetDescriptors().Flush(recording.commandBuffer, recording.providers);

    const VkCommandBuffer commands = recording.commandBuffer;
    VKPipelineStateRecord& applied = *recording.applied;
    if (streamCount != 0 && !(recording.keepsBoundStreams && HasStreamsBound(applied, streamCount, buffers, offsets)))
    {
        vk.vkCmdBindVertexBuffers(commands, 0, streamCount, buffers, offsets);
        // Bindings past the new count stay in the command buffer but are not known to match.
        applied.boundStreamCount = streamCount;
        for (uint32_t i = 0; i < streamCount; ++i)
        {
            applied.boundStreamBuffers[i] = HandleToU64(buffers[i]);
            applied.boundStreamOffsets[i] = offsets[i];
        }
    }
    const bool indexed = indices.buffer != 0;
    const uint32_t indexBytes = indexSize == 4 ? 4 : 2;
    const VkIndexType indexType = indexBytes == 4 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
    // Draws of one mesh's sub-meshes, and of every renderer sharing a mesh, keep its index
    // buffer: the driver pays for each bind, so one already in the command buffer is not bound
    // again. An indirect draw (no ranges) always binds its own.
    if (indexed && (rangeCount <= 0 || applied.boundIndexBuffer != indices.buffer ||
                       applied.boundIndexOffset != indices.offset || applied.boundIndexType != indexType))
    {
        vk.vkCmdBindIndexBuffer(commands, U64ToHandle<VkBuffer>(indices.buffer), indices.offset, indexType);
        applied.boundIndexBuffer = indices.buffer;
        applied.boundIndexOffset = indices.offset;
        applied.boundIndexType = indexType;
    }
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const uint32_t instances = range.instanceCount == 0 ? 1 : range.instanceCount;
        if (indexed)
            vk.vkCmdDrawIndexed(commands, range.indexCount, instances, range.firstIndexByte / indexBytes, int32_t(range.baseVertex), 0);
        else
            vk.vkCmdDraw(commands, range.vertexCount, instances, range.firstVertex, 0);
        if (recording.stats != nullptr)
            CountDrawRange(*recording.stats, range, indexed, instances, r == 0);
    }
    return true;
}
