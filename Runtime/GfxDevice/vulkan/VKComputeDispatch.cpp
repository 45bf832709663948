/*
 * Records compute work in two steps. The setters first fill the device's compute binding state
 * with constants, textures, buffers and storage resources. A dispatch then picks the kernel's
 * pipeline from that state, flushes the descriptor sets and records the command, reporting false
 * when it cannot. Both steps go through the device's callback that leaves the render pass, and
 * both rely on the binding state having been reset to the compute bind point. The random-write
 * functions are separate: they put textures and buffers into the slots of the graphics
 * pipeline-state record and track how many slots are in use.
 */
#include "Runtime/GfxDevice/vulkan/VKComputeDispatch.h"

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKComputeProgram.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKProgramBinding.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
// A device without the callback is treated like one that cannot record, so callers need a single
// null check.
VKCommandRecorder* OutsideRenderPass(const VKComputeDevice& device)
{
    return device.ensureOutsideRenderPass != nullptr ? device.ensureOutsideRenderPass(device.self) : nullptr;
}

// The cast down is unchecked: it relies on the buffers registered with the texture manager being
// VKBuffer objects.
VKBuffer* FindComputeBuffer(const VKComputeDevice& device, uint32_t id)
{
    return device.textures != nullptr ? static_cast<VKBuffer*>(device.textures->FindBuffer(id)) : nullptr;
}

// The kernel's pipeline for what is bound, its set layouts and pipeline layout set in the
// compute binding state, the pipeline bound and the changed sets flushed. Null when nothing can be
// dispatched.
VKCommandRecorder* PrepareDispatch(const VKComputeDevice& device, VKComputeProgram& program)
{
    if (device.bindings == nullptr || device.layoutCache == nullptr)
        return nullptr;
    // Asked for before the recorder, so a kernel without a pipeline fails while the render pass is
    // still untouched.
    const VkPipeline pipeline = program.GetPipeline(ComputeBindingLayoutOf(*device.bindings), *device.layoutCache);
    if (pipeline == VK_NULL_HANDLE)
        return nullptr;
    VKCommandRecorder* recorder = OutsideRenderPass(device);
    if (recorder == nullptr || recorder->GetCommandBuffer() == VK_NULL_HANDLE)
        return nullptr;
    const VkCommandBuffer commands = recorder->GetCommandBuffer();
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    VKProgramLayout& layout = program.layout;
    // The set layouts and the pipeline layout have to be in the binding state before Flush, which
    // binds the sets against them. A set without a provider is passed over.
    for (uint32_t set = 0; set < kVKProgramSetCount; ++set)
        if (layout.providers[set] != nullptr)
            device.bindings->SetSetLayout(set, HandleToU64(layout.providers[set]->GetLayout()), layout.declaredTypes[set],
                layout.maxBinding[set]);
    device.bindings->SetPipelineLayout(layout.pipelineLayout, layout.setLayoutCount);
    device.bindings->Flush(commands, layout.providers);
    return recorder;
}
}

bool FindVKComputeBufferId(const VKTextureManager* textures, const GfxBuffer* buffer, uint32_t& outId)
{
    if (textures == nullptr || buffer == nullptr)
        return false;
    // The description's flags field carries the id. Comparing the found pointer with the buffer
    // itself is what rejects an id that leads to another buffer. outId is written on success
    // alone.
    const uint32_t id = buffer->GetDesc().flags;
    if (textures->FindBuffer(id) != static_cast<const VKBuffer*>(buffer))
        return false;
    outId = id;
    return true;
}

VKComputeProgram* CreateVKComputeProgram(VkDevice device, const void* code, size_t size)
{
    return VKComputeProgram::Create(device, code, size);
}

void DestroyVKComputeProgram(VKComputeProgram*& program)
{
    // The pointer is taken by reference and nulled below, so calling this twice on the same
    // variable does nothing the second time.
    if (program == nullptr)
        return;
    KAVRI_DELETE(program, kMemGfxDevice);
    program = nullptr;
}

void CreateVKComputeConstantBufferIds(int32_t count, uint32_t* outIds)
{
    // A count of 3 writes 1, 2, 3. The value 0 is never handed out, and a count of 0 or less
    // writes nothing.
    for (int32_t i = 0; i < count; ++i)
        outIds[i] = uint32_t(i + 1);
}

void SetVKComputeConstantBuffers(const VKComputeDevice& device, int32_t count, const void* dataBase, const uint32_t* sizes,
    const uint32_t* offsets, const int32_t* bindingWords)
{
    if (device.bindings == nullptr)
        return;
    // Done ahead of the early return, so that a call without constants still drops those of the
    // previous dispatch.
    device.bindings->InvalidateBufferBindings();
    if (count <= 0 || device.constantRing == nullptr || dataBase == nullptr)
    {
        // The render pass is left even when there is nothing to bind; the recorder itself is not
        // needed here.
        OutsideRenderPass(device);
        return;
    }
    // The frame's first acquisition submits and replaces the current command buffer: the copies
    // of the constants go into the one current after it.
    if (device.ensureBackBufferAcquired != nullptr)
        device.ensureBackBufferAcquired(device.self);
    VKCommandRecorder* recorder = OutsideRenderPass(device);
    const uint8_t* base = static_cast<const uint8_t*>(dataBase);
    for (int32_t i = 0; i < count; ++i)
    {
        // A zero size is skipped along with the unbound word, so the ring is never asked for an
        // empty block.
        if (bindingWords[i] == -1 || sizes[i] == 0)
            continue;
        const UploadAllocation block = device.constantRing->Allocate(sizes[i], recorder, device.nextFenceValue);
        // A failed allocation costs this entry its binding, while the remaining entries are still
        // handled.
        if (block.mapped == nullptr || block.buffer == 0)
            continue;
        // Offsets count bytes from dataBase: an entry with offset 16 and size 16 copies bytes 16
        // to 31.
        std::memcpy(block.mapped, base + offsets[i], sizes[i]);
        VkDescriptorBufferInfo info = {};
        info.buffer = U64ToHandle<VkBuffer>(block.buffer);
        info.offset = block.offset;
        info.range = sizes[i];
        device.bindings->SetUniformBuffer(uint32_t(bindingWords[i]), info, block.mapped);
    }
    // Runs once after the loop, so one flush covers the blocks written above.
    if (device.constantRing->NeedsFlush() && recorder != nullptr)
        device.constantRing->FlushAndRecordCopies(recorder);
}

void SetVKComputeResources(const VKComputeDevice& device, const VKComputeResources& resources)
{
    if (device.bindings == nullptr)
        return;
    // Taken before anything is bound, because making resources ready can record barriers, and
    // these belong outside a render pass.
    VKCommandRecorder* recorder = OutsideRenderPass(device);
    device.bindings->InvalidateNonBufferBindings();
    VKDescriptorState& bindings = *device.bindings;
    for (int32_t i = 0; i < resources.textureCount; ++i)
    {
        VKBindableTexture texture = FindManagedTexture(device.textures, resources.textureIds[i], kVKImageDimensionNone);
        if (texture.image == nullptr)
            continue;
        // Code 511 is still looked up, 512 is not. When the lookup finds no sampler, the texture
        // is bound with a null sampler object and handle 0, not with its own sampler.
        if (resources.samplerCodes != nullptr && resources.samplerCodes[i] <= 511)
        {
            VKSampler* sampler = device.textures->GetSamplerByCode(resources.samplerCodes[i]);
            texture.samplerObject = sampler;
            texture.sampler = sampler != nullptr ? sampler->sampler : 0;
        }
        bindings.SetTexture(resources.textureWords[i], *texture.image, texture.samplerObject, texture.sampler, recorder);
    }
    for (int32_t i = 0; i < resources.bufferCount; ++i)
    {
        VKBuffer* buffer = FindComputeBuffer(device, resources.bufferIds[i]);
        if (buffer == nullptr || recorder == nullptr)
            continue;
        const uint32_t word = resources.bufferWords[i];
        // The access comes first: it makes the buffer ready for the stages encoded in the word,
        // and the resource it returns is the one bound.
        VKBufferResource* resource = buffer->AccessBuffer(recorder, PipelineStagesOfWord(word), VK_ACCESS_SHADER_READ_BIT);
        if (resource != nullptr)
            bindings.SetBuffer(word, *resource, recorder);
    }
    const uint32_t readWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    for (int32_t i = 0; i < resources.storageCount; ++i)
    {
        const int32_t word = resources.storageWords[i];
        // The sign bit is the image flag. As an example, 0x80000003 is negative as a signed word
        // and is masked to 3 before binding.
        if (word < 0)
        {
            const VKBindableTexture texture = FindManagedTexture(device.textures, resources.storageTextureIds[i], kVKImageDimensionNone);
            if (texture.image != nullptr)
                bindings.SetStorageImage(uint32_t(word) & 0x7FFFFFFFu, *texture.image, recorder);
            continue;
        }
        VKBuffer* buffer = FindComputeBuffer(device, resources.storageBufferIds[i]);
        if (buffer == nullptr || recorder == nullptr)
            continue;
        const uint32_t stages = PipelineStagesOfWord(uint32_t(word));
        if (VKBufferResource* resource = buffer->AccessBuffer(recorder, stages, readWrite))
            bindings.SetBuffer(uint32_t(word), *resource, recorder);
        // Checked first so that a buffer without a counter leaves the following binding alone.
        if (buffer->GetCounterResource() != nullptr)
            if (VKBufferResource* counter = buffer->AccessCounter(recorder, stages, readWrite))
                bindings.SetBuffer(uint32_t(word) + 1, *counter, recorder);
    }
}

bool DispatchVKCompute(const VKComputeDevice& device, VKComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr)
        return false;
    VKCommandRecorder* recorder = PrepareDispatch(device, *program);
    if (recorder == nullptr)
        return false;
    // The group counts are passed on as given. True means that the command was recorded, not that
    // it has run.
    vk.vkCmdDispatch(recorder->GetCommandBuffer(), x, y, z);
    return true;
}

bool DispatchVKComputeIndirect(const VKComputeDevice& device, VKComputeProgram* program, uint32_t argumentBufferId,
    uint32_t byteOffset)
{
    if (program == nullptr)
        return false;
    // Looked up before PrepareDispatch, so an unknown id returns with nothing bound or recorded.
    VKBuffer* arguments = FindComputeBuffer(device, argumentBufferId);
    if (arguments == nullptr)
        return false;
    VKCommandRecorder* recorder = PrepareDispatch(device, *program);
    if (recorder == nullptr)
        return false;
    // Comes after PrepareDispatch, which has left the render pass, and before the dispatch that
    // reads the arguments. A false return below this point leaves the pipeline and sets bound in
    // the command buffer.
    VKBufferResource* resource = arguments->AccessBuffer(recorder, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    if (resource == nullptr || resource->GetBuffer() == 0)
        return false;
    // Ties the argument buffer to the fence value of the command buffer that reads it.
    resource->SetLastUse(recorder->GetFenceValue());
    // Vulkan reads three 32-bit group counts at byteOffset, so offset 12 selects the second
    // command of a tightly packed array. The offset must be a multiple of 4.
    vk.vkCmdDispatchIndirect(recorder->GetCommandBuffer(), U64ToHandle<VkBuffer>(resource->GetBuffer()), byteOffset);
    return true;
}

// Asks the engine buffer at each access instead of keeping its resource, so the slot follows the
// buffer's current one. An emptied slot answers null.
VKBufferResource* VKBufferRandomWrite::AccessBuffer(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access)
{
    return buffer != nullptr && recorder != nullptr ? buffer->AccessBuffer(recorder, stages, access) : nullptr;
}

VKBufferResource* VKBufferRandomWrite::AccessCounter(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access)
{
    return buffer != nullptr && recorder != nullptr ? buffer->AccessCounter(recorder, stages, access) : nullptr;
}

namespace
{
// Guards the slot arrays of both the record and the targets, so it must run before either is
// indexed.
bool RandomWriteSlotInRange(int32_t index)
{
    if (index >= 0 && index < VKPipelineStateRecord::kRandomWriteSlotCount)
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}
}

void SetVKRandomWriteTargetTexture(VKPipelineStateRecord& record, VKRandomWriteTargets& targets, VKTextureManager* textures,
    int32_t index, int32_t textureId)
{
    if (!RandomWriteSlotInRange(index))
        return;
    const VKBindableTexture texture = FindManagedTexture(textures, textureId, kVKImageDimensionNone);
    record.SetRandomWriteSlotTexture(index, texture.image);
    // The slot now belongs to the texture, so the adapter lets go of a buffer set there earlier.
    targets.buffers[index].buffer = nullptr;
    // Rises even when the id has no image, and never falls here; ClearVKRandomWriteTargets is what
    // resets it.
    if (index > targets.highest)
        targets.highest = index;
}

void SetVKRandomWriteTargetBuffer(VKPipelineStateRecord& record, VKRandomWriteTargets& targets, int32_t index, VKBuffer* buffer)
{
    if (!RandomWriteSlotInRange(index))
        return;
    targets.buffers[index].buffer = buffer;
    // The record receives the address of the adapter inside targets, so targets must stay in place
    // while the record uses the slot. A null buffer empties the slot but still counts towards the
    // highest.
    record.SetRandomWriteSlotBuffer(index, buffer != nullptr ? &targets.buffers[index] : nullptr);
    if (index > targets.highest)
        targets.highest = index;
}

void ClearVKRandomWriteTargets(VKPipelineStateRecord& record, VKRandomWriteTargets& targets)
{
    // Both sides are cleared: the record points at the adapters, and the adapters point at the
    // buffers.
    record.ClearRandomWriteSlots();
    for (VKBufferRandomWrite& slot : targets.buffers)
        slot.buffer = nullptr;
    targets.highest = -1;
}

int32_t GetVKRandomWriteTargetCount(const VKRandomWriteTargets& targets)
{
    // Empty slots below the highest are included: slots 2 and 4 set give 5, and -1 after a clear
    // gives 0.
    return targets.highest + 1;
}
