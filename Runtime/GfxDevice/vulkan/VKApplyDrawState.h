// Bringing the current command buffer up to date with the draw state right before a draw: the
// dynamic scissor, viewport and stencil reference, the pipeline of the current key, the
// random-write targets and the current subpass's framebuffer inputs. Each piece is recorded only
// when it differs from what the applied-state record says the command buffer already has.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

class GpuProgramVK;
class VKAttachmentSurface;
class VKCommandRecorder;
class VKDrawState;
struct FramebufferInput;
struct RenderPassSetup;
struct VKPipelineKey;
struct VKPipelineStateRecord;

// Where pipelines come from: the program's pipeline map (through the device's pipeline cache and
// render passes). 0 when the key has no pipeline (creation failed, the program cannot draw).
struct VKPipelineSource
{
    VkPipeline (*getPipeline)(void* context, GpuProgramVK* program, const VKPipelineKey& key);
    void* context;
};

// False when the draw must be skipped: no pipeline for the key. Nothing is recorded then, and
// the dynamic state stays owed to the next draw.
bool ApplyDrawState(VKPipelineStateRecord& applied, VkCommandBuffer commandBuffer, const VKDrawState& draw,
    const VKPipelineSource& pipelines);

// Recording starts over (a new command buffer, a render pass begun or left, a subpass change):
// nothing counts as applied, and every descriptor set is written again at the next flush.
void ClearAppliedState(VKPipelineStateRecord& applied, VKDrawState& draw);

// The draw state's random-write slots onto the program's random-write binding words (8 of them;
// 0 = the program does not use that slot). Nothing while no slot has received a target.
void BindRandomWriteTargets(VKDrawState& draw, const int32_t* bindingWords, VKCommandRecorder* recorder);

// The render target a subpass reads its framebuffer inputs from: the description being rendered,
// the device's surface of each of its attachments, the subpass and the acquired swap-chain image.
struct VKFramebufferInputTarget
{
    const RenderPassSetup* description;
    VKAttachmentSurface* const* surfaces;
    uint32_t subpass;
    int32_t imageIndex;
};

// Input i of the program reads the subpass's i-th input attachment; inputs the target has no
// attachment for stay unbound.
void BindFramebufferInputs(VKDrawState& draw, const FramebufferInput* inputs, uint32_t inputCount,
    const VKFramebufferInputTarget& target, VKCommandRecorder* recorder);

// A framebuffer input's binding word from its record (binding description and binding).
uint32_t FramebufferInputBindingWord(const FramebufferInput& input);
