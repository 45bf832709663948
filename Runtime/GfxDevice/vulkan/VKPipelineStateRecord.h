// VKPipelineStateRecord: a draw state's pipeline key with its random-write targets, and what the
// draw code has already recorded into the current command buffer (viewport, scissor, stencil
// reference, pipeline, index buffer, vertex streams). Each recording device object holds two: its draw state's,
// and the applied-state record that remembers what the command buffer has, so that a draw records
// only what changed.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"

#include <cstdint>

class VKBufferResource;
class VKCommandRecorder;
class VKImage;
struct RenderPassSetup;
struct RenderPassSurfaceFormat;

// A buffer bound for random writes. Access records what the GPU needs before the stages use the
// buffer that way and answers the resource to bind; the engine-facing buffer implements it.
class VKRandomWriteBuffer
{
public:
    virtual VKBufferResource* AccessBuffer(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access) = 0;
    // Null for a buffer without a counter.
    virtual VKBufferResource* AccessCounter(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access) = 0;

protected:
    ~VKRandomWriteBuffer() = default;
};

enum VKRandomWriteKind : uint8_t
{
    kRandomWriteNone = 0,
    kRandomWriteTexture = 1,
    kRandomWriteBuffer = 2,
};

struct VKRandomWriteSlot
{
    uint8_t kind;
    // VKImage for textures, VKRandomWriteBuffer for buffers.
    void* target;
};

struct VKPipelineStateRecord
{
    static constexpr int kRandomWriteSlotCount = 8;

    VKPipelineKey key;
    VKRandomWriteSlot randomWrites[kRandomWriteSlotCount];
    // Set when a slot receives a target; only then do draws bind the slots.
    uint8_t randomWritesDirty;
    VKViewportState appliedViewport;
    VKViewportState appliedScissor;
    // ~0u: none applied yet.
    uint32_t appliedStencilRef;
    uint8_t appliedFlags;
    uint64_t boundPipeline;
    // The index buffer the command buffer has; 0: none bound yet (an indexed draw's buffer is never 0).
    VkIndexType boundIndexType;
    uint64_t boundIndexBuffer;
    uint64_t boundIndexOffset;
    // The vertex streams the command buffer has from binding 0 on; a count of 0: none bound yet.
    uint32_t boundStreamCount;
    uint64_t boundStreamBuffers[kMaxPipelineVertexStreams];
    uint64_t boundStreamOffsets[kMaxPipelineVertexStreams];

    // Nothing applied yet.
    void Init();
    // Every key byte zero (padding included), no forced cull mode, no random-write targets, then Init.
    void Reset();
    // As Reset, keeping the key's render-pass part and its vertex streams and layout.
    void Invalidate();
    // The key's render-pass part from a new render-target description (formats: one per
    // attachment), at subpass 0.
    void RefreshRenderPassPart(const RenderPassSetup& description, const RenderPassSurfaceFormat* formats);

    // Slots outside 0-7 are ignored.
    void SetRandomWriteSlotTexture(int slot, VKImage* texture);
    void SetRandomWriteSlotBuffer(int slot, VKRandomWriteBuffer* buffer);
    void ClearRandomWriteSlots();
};
