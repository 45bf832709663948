// The pipeline-state record's lifecycle and its random-write slots.
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"

#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"

#include <cstring>

// Holds the pipeline key being assembled, the record of applied and bound state, and the
// random-write slots. Init clears only the applied and bound part; Reset also clears the key and
// slots, and Invalidate is a Reset that keeps the render pass and vertex input.
void VKPipelineStateRecord::Init()
{
    std::memset(&appliedViewport, 0, sizeof(appliedViewport));
    std::memset(&appliedScissor, 0, sizeof(appliedScissor));
    // Lies outside the 0 to 255 range of an 8-bit stencil reference.
    appliedStencilRef = ~0u;
    appliedFlags = 0;
    boundPipeline = 0;
    boundIndexType = VK_INDEX_TYPE_UINT16;
    boundIndexBuffer = 0;
    boundIndexOffset = 0;
    boundStreamCount = 0;
}

void VKPipelineStateRecord::Reset()
{
    // The key is hashed and compared as bytes: its gaps must be zero too.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    // Must follow the memset: zero is a real cull mode and would force culling off.
    key.forcedCullMode = kNoForcedCullMode;
    ClearRandomWriteSlots();
    Init();
}

void VKPipelineStateRecord::Invalidate()
{
    // These fields are copied out first because Reset zeroes the whole key.
    const RenderPassKey renderPass = key.renderPass;
    const uint32_t streamCount = key.streamCount;
    uint16_t strides[kMaxPipelineVertexStreams];
    std::memcpy(strides, key.strides, sizeof(strides));
    const VKVertexDeclaration* vertexLayout = key.vertexLayout;
    Reset();
    key.renderPass = renderPass;
    key.streamCount = streamCount;
    std::memcpy(key.strides, strides, sizeof(strides));
    key.vertexLayout = vertexLayout;
}

void VKPipelineStateRecord::RefreshRenderPassPart(const RenderPassSetup& description, const RenderPassSurfaceFormat* formats)
{
    BuildRenderPassKey(description, formats, key.renderPass);
    // Returns to subpass 0 while keeping the winding and wireframe bits.
    key.flags = uint8_t(key.flags & ~kPipelineKeySubpassMask);
}

void VKPipelineStateRecord::SetRandomWriteSlotTexture(int slot, VKImage* texture)
{
    if (slot < 0 || slot >= kRandomWriteSlotCount)
        return;
    randomWrites[slot] = {kRandomWriteTexture, texture};
    if (texture != nullptr)
        randomWritesDirty = 1;
}

void VKPipelineStateRecord::SetRandomWriteSlotBuffer(int slot, VKRandomWriteBuffer* buffer)
{
    if (slot < 0 || slot >= kRandomWriteSlotCount)
        return;
    randomWrites[slot] = {kRandomWriteBuffer, buffer};
    if (buffer != nullptr)
        randomWritesDirty = 1;
}

void VKPipelineStateRecord::ClearRandomWriteSlots()
{
    std::memset(randomWrites, 0, sizeof(randomWrites));
    randomWritesDirty = 0;
}
