// Applying the draw state before a draw.
#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"

namespace
{
// Rectangles are compared as the draw state gives them, before clamping. Two different requests
// that clamp to the same device scissor therefore still record a command each.
bool SameRect(const VKViewportState& a, const VKViewportState& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Vulkan takes no negative scissor offset or size: a rectangle reaching past the target's origin
// keeps only its part inside, an inverted one becomes empty.
VkRect2D DeviceScissor(const VKViewportState& scissor)
{
    // The sums run in 64 bits so that adding a large negative offset to a 32-bit size cannot
    // overflow. With x = -5 and width = 20, the rectangle becomes x = 0 and width = 15, so its
    // right edge stays at 15.
    int64_t x = scissor.x, y = scissor.y, width = scissor.width, height = scissor.height;
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The size is clamped last because the shifts above can push it below zero. With y = -10 and
    // height = 4 the height becomes -6, which would turn into a huge extent if cast to unsigned
    // directly.
    return {{int32_t(x), int32_t(y)}, {uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0)}};
}

// Both bits are claimed for each buffer and counter, since the binding word gives the stages but
// not whether the shader reads or writes.
constexpr VkAccessFlags kRandomWriteAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
}

bool ApplyDrawState(VKPipelineStateRecord& applied, VkCommandBuffer commandBuffer, const VKDrawState& draw,
    const VKPipelineSource& pipelines)
{
    const VKPipelineKey& key = draw.GetKey();
    // The pipeline is looked up first so that a draw that cannot happen records nothing.
    const VkPipeline pipeline =
        key.program != nullptr && pipelines.getPipeline != nullptr ? pipelines.getPipeline(pipelines.context, key.program, key) : 0;
    if (pipeline == 0)
        return false;

    // Replaces just the scissor bit and keeps the other applied flags. The bit does not decide
    // whether a scissor is recorded; the rectangle comparison below does.
    applied.appliedFlags = uint8_t((applied.appliedFlags & ~kDrawStateScissorEnabled) | (draw.GetFlags() & kDrawStateScissorEnabled));

    const VKViewportState& scissor = draw.GetDeviceScissor();
    if (!SameRect(scissor, applied.appliedScissor))
    {
        const VkRect2D rect = DeviceScissor(scissor);
        vk.vkCmdSetScissor(commandBuffer, 0, 1, &rect);
        applied.appliedScissor = scissor;
    }
    const VKViewportState& viewport = draw.GetDeviceViewport();
    if (!SameRect(viewport, applied.appliedViewport))
    {
        // The depth range is fixed at 0 to 1, so comparing the rectangle is enough to detect a
        // viewport change.
        const VkViewport rect = {float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height), 0.0f, 1.0f};
        vk.vkCmdSetViewport(commandBuffer, 0, 1, &rect);
        applied.appliedViewport = viewport;
    }
    // Front and back faces share one reference, so a single value in the record covers both.
    if (draw.GetStencilRef() != applied.appliedStencilRef)
    {
        vk.vkCmdSetStencilReference(commandBuffer, VK_STENCIL_FACE_FRONT_AND_BACK, draw.GetStencilRef());
        applied.appliedStencilRef = draw.GetStencilRef();
    }
    // The handle is compared and not the key, so a key change that resolves to the same pipeline
    // causes no second bind.
    if (HandleToU64(pipeline) != applied.boundPipeline)
    {
        vk.vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        applied.boundPipeline = HandleToU64(pipeline);
    }
    return true;
}

// Descriptor dirtiness lives in the draw state and not in the applied record, so resetting the
// record alone would leave the sets unwritten in the new recording.
void ClearAppliedState(VKPipelineStateRecord& applied, VKDrawState& draw)
{
    applied.Init();
    draw.GetDescriptors().MarkAllSetsDirty();
}

void BindRandomWriteTargets(VKDrawState& draw, const int32_t* bindingWords, VKCommandRecorder* recorder)
{
    // The record is read-only here and the dirty mark stays set, so each call binds the slots
    // again until they are cleared. The word array must hold kRandomWriteSlotCount entries.
    const VKPipelineStateRecord& record = draw.GetPipelineState();
    if (record.randomWritesDirty == 0 || bindingWords == nullptr)
        return;
    VKDescriptorState& descriptors = draw.GetDescriptors();
    for (int slot = 0; slot < VKPipelineStateRecord::kRandomWriteSlotCount; ++slot)
    {
        const uint32_t word = uint32_t(bindingWords[slot]);
        const VKRandomWriteSlot& target = record.randomWrites[slot];
        if (word == 0 || target.target == nullptr)
            continue;
        // The kind decides which type the untyped target pointer is cast to, so it must match what
        // was stored in the slot.
        if (target.kind == kRandomWriteTexture)
            descriptors.SetStorageImage(word, *static_cast<VKImage*>(target.target), recorder);
        else if (target.kind == kRandomWriteBuffer)
        {
            VKRandomWriteBuffer& buffer = *static_cast<VKRandomWriteBuffer*>(target.target);
            const VkPipelineStageFlags stages = PipelineStagesOfWord(word);
            if (VKBufferResource* resource = buffer.AccessBuffer(recorder, stages, kRandomWriteAccess))
                descriptors.SetBuffer(word, *resource, recorder);
            // The binding number sits in the low 16 bits of the word, so adding 1 selects the next
            // binding in the same set with the same stages: a buffer at binding 4 has its counter
            // at 5.
            if (VKBufferResource* counter = buffer.AccessCounter(recorder, stages, kRandomWriteAccess))
                descriptors.SetBuffer(word + 1, *counter, recorder);
        }
    }
}

uint32_t FramebufferInputBindingWord(const FramebufferInput& input)
{
    // The inverse of the binding description: bit 0 -> 31, 1-5 -> stages 26-30, 6 -> 25,
    // 7-8 -> texel-view kind 23-24, 9-15 -> set 16-22.
    const uint32_t d = input.description;
    // Set 1, binding 6 and stage bits 2 arrive as description 0x204, which gives 0x08000000 for
    // the stages, 0x10000 for the set and 6 for the binding: 0x08010006.
    return ((d & 1u) << 31) | (((d >> 1) & 0x1Fu) << 26) | (((d >> 6) & 1u) << 25) | (((d >> 7) & 3u) << 23) |
        (((d >> 9) & 0x7Fu) << 16) | input.binding;
}

void BindFramebufferInputs(VKDrawState& draw, const FramebufferInput* inputs, uint32_t inputCount,
    const VKFramebufferInputTarget& target, VKCommandRecorder* recorder)
{
    if (inputs == nullptr || inputCount == 0 || target.description == nullptr || target.surfaces == nullptr)
        return;
    const RenderPassSetup& description = *target.description;
    if (target.subpass >= description.subPasses.size())
        return;
    const dynamic_array<int32_t>& attachments = description.subPasses[target.subpass].inputAttachments;
    // Stops at the shorter of the two lists. An entry skipped inside the loop does not shift the
    // later ones, so input i keeps matching attachment i.
    for (uint32_t i = 0; i < inputCount && i < attachments.size(); ++i)
    {
        const int32_t index = attachments[i];
        // The negative test must come before the cast, which would turn -1 into a huge index.
        if (index < 0 || size_t(index) >= description.attachments.size() || target.surfaces[index] == nullptr)
            continue;
        const RenderTargetPlacement placement = description.attachments[size_t(index)].placement;
        draw.GetDescriptors().SetInputAttachment(FramebufferInputBindingWord(inputs[i]), *target.surfaces[index],
            placement.CubemapFace(), placement.DepthSlice(), placement.MipLevel(), target.imageIndex, recorder);
    }
}
