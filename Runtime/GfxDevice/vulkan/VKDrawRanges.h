// Recording a draw of vertex streams and draw ranges into the current command buffer: the vertex
// input and topology go into the draw state, the state is applied (nothing is drawn or counted
// without a pipeline), the random-write targets and the changed descriptor sets are bound, then
// the streams (unless kept, see keepsBoundStreams), the index buffer (unless the command buffer already has it) and each range, counted
// in the frame statistics.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"

#include <cstdint>

class VKCommandRecorder;
class VKDescriptorSetProvider;
class VKDrawState;
struct VKVertexDeclaration;
struct DrawBuffersRange;
struct GfxDeviceStats;
struct VKPipelineStateRecord;

// A vertex stream to draw from, or the index stream (stride unused); buffer 0 for none.
struct VKDrawStream
{
    uint64_t buffer;
    uint64_t offset;
    uint32_t stride;
};

// The recording device object's pieces a draw records with.
struct VKDrawRecording
{
    VkCommandBuffer commandBuffer;
    VKCommandRecorder* recorder;
    VKDrawState* draw;
    VKPipelineStateRecord* applied;
    VKPipelineSource pipelines;
    // The current program's descriptor-set providers by set (null where it has none) and its
    // random-write binding words (null: none).
    VKDescriptorSetProvider* const* providers;
    const int32_t* randomWriteWords;
    // Null while the frame statistics are off.
    GfxDeviceStats* stats;
    // Streams the command buffer already has at the same offsets are not bound again (for a
    // driver that pays for each bind); otherwise every draw binds its streams.
    bool keepsBoundStreams;
};

// Runs after the device's preparation of the draw (pending pass, built-in matrices, constant
// buffers, framebuffer inputs). Streams beyond the pipeline key's stream limit are dropped.
// Range starts are in vertices from each stream's offset and index starts in bytes from the
// index stream's; without an index buffer every range is drawn unindexed. False when the draw
// was skipped for want of a pipeline.
bool RecordDrawRanges(const VKDrawRecording& recording, const VKDrawStream* streams, uint32_t streamCount,
    const VKVertexDeclaration* layout, const VKDrawStream& indices, uint32_t indexSize, const DrawBuffersRange* ranges,
    int32_t rangeCount);
