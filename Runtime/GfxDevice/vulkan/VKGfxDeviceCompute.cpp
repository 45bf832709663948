// Compute on the core Vulkan device through VKComputeDispatch: kernels made from SPIR-V, constants
// allocated per dispatch from the constant ring, the kernel's resources bound into the device's
// compute binding state (engine buffers found by their compute buffer id), direct and indirect
// dispatches recorded outside any render pass; and the pixel shaders' random-write targets of every
// recording device, kept in its draw state's pipeline-state record.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKComputeDispatch.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

#include <algorithm>

namespace
{
VulkanGfxDevice& Core(void* device)
{
    return *static_cast<VulkanGfxDevice*>(device);
}

VKCommandRecorder* OutsidePassRecorder(void* device)
{
    Core(device).EnsureOutsideRenderPass();
    return Core(device).GetCurrentCommandBuffer();
}

void AcquireBackBuffer(void* device)
{
    Core(device).EnsureBackBufferAcquired();
}

VKComputeProgram* ProgramOf(ComputeProgramHandle handle)
{
    return static_cast<VKComputeProgram*>(handle.object);
}

// The engine's tables hold at most kMaxComputeBindings entries a kind.
int32_t ClampedCount(int32_t count)
{
    return std::clamp<int32_t>(count, 0, kMaxComputeBindings);
}

// A built-in sampler names its binding in the low 16 bits and its sampler code above; a texture
// takes the code of the sampler at its own binding, else keeps its own sampler (a code past 511).
uint32_t SamplerCodeFor(uint32_t textureWord, int32_t samplerCount, const uint32_t* samplers)
{
    for (int32_t i = 0; samplers != nullptr && i < samplerCount; ++i)
        if ((samplers[i] & 0xFFFFu) == (textureWord & 0xFFFFu))
            return samplers[i] >> 16;
    return 0xFFFFFFFFu;
}
}

void VulkanGfxDevice::CreateComputeUnit()
{
    DestroyComputeUnit();
    m_ComputeBindings = KAVRI_NEW(VKDescriptorState, kMemGfxDevice)();
    m_ComputeBindings->Reset(VK_PIPELINE_BIND_POINT_COMPUTE);
}

void VulkanGfxDevice::DestroyComputeUnit()
{
    if (m_ComputeBindings != nullptr)
        KAVRI_DELETE(m_ComputeBindings, kMemGfxDevice);
    m_ComputeBindings = nullptr;
}

VKComputeDevice VulkanGfxDevice::ComputeDevice()
{
    VKComputeDevice device = {};
    device.device = m_Context->device;
    device.bindings = m_ComputeBindings;
    device.layoutCache = m_DescriptorSetLayoutCache;
    device.textures = m_TextureManager;
    device.constantRing = m_ConstantUploadRing;
    device.nextFenceValue = m_NextFenceValue;
    device.ensureOutsideRenderPass = OutsidePassRecorder;
    device.ensureBackBufferAcquired = AcquireBackBuffer;
    device.self = this;
    return device;
}

ComputeProgramHandle VulkanGfxDevice::CreateComputeProgram(const uint8_t* code, int32_t size)
{
    ComputeProgramHandle handle;
    if (code != nullptr && size > 0)
        handle.object = CreateVKComputeProgram(m_Context->device, code, size_t(size));
    return handle;
}

void VulkanGfxDevice::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    VKComputeProgram* program = ProgramOf(handle);
    DestroyVKComputeProgram(program);
    handle = ComputeProgramHandle();
}

void VulkanGfxDevice::CreateComputeConstantBuffers(int32_t count, const int32_t*, int32_t* outIDs)
{
    if (outIDs == nullptr || count <= 0)
        return;
    uint32_t ids[kMaxComputeBindings];
    const int32_t made = ClampedCount(count);
    CreateVKComputeConstantBufferIds(made, ids);
    for (int32_t i = 0; i < made; ++i)
        outIDs[i] = int32_t(ids[i]);
    for (int32_t i = made; i < count; ++i)
        outIDs[i] = 0;
}

void VulkanGfxDevice::UpdateComputeConstantBuffers(int32_t count, const int32_t*, uint32_t, int32_t dataSize, const uint8_t* data,
    const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    // Every used buffer is uploaded at each dispatch (the ring's earlier blocks may be reused by
    // then), so the dirty mask and the handles carry nothing here.
    count = data != nullptr && sizes != nullptr && offsets != nullptr && bindPoints != nullptr ? ClampedCount(count) : 0;
    uint32_t byteSizes[kMaxComputeBindings];
    uint32_t byteOffsets[kMaxComputeBindings];
    int32_t words[kMaxComputeBindings];
    for (int32_t i = 0; i < count; ++i)
    {
        // A block reaching outside the constant data is not bound rather than read past its end.
        const bool inside = offsets[i] >= 0 && sizes[i] > 0 && int64_t(offsets[i]) + sizes[i] <= int64_t(dataSize);
        byteSizes[i] = inside ? uint32_t(sizes[i]) : 0;
        byteOffsets[i] = inside ? uint32_t(offsets[i]) : 0;
        words[i] = inside ? bindPoints[i] : -1;
    }
    // The acquisition may submit and so advance the fence value the constants are stamped with.
    if (count > 0)
        EnsureBackBufferAcquired();
    SetVKComputeConstantBuffers(ComputeDevice(), count, data, byteSizes, byteOffsets, words);
}

void VulkanGfxDevice::UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t*,
    const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount,
    GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter*, int32_t outputCount,
    GfxBuffer* const* outputBuffers, const TextureID* outputTextures, const int32_t*, const int32_t* outputBindPoints,
    const ComputeBufferCounter*)
{
    int32_t textureIds[kMaxComputeBindings];
    uint32_t textureWords[kMaxComputeBindings];
    uint32_t samplerCodes[kMaxComputeBindings];
    uint32_t bufferIds[kMaxComputeBindings];
    uint32_t bufferWords[kMaxComputeBindings];
    int32_t storageWords[kMaxComputeBindings];
    int32_t storageTextureIds[kMaxComputeBindings];
    uint32_t storageBufferIds[kMaxComputeBindings];

    VKComputeResources resources = {};
    if (textures != nullptr && textureBindPoints != nullptr)
        for (int32_t i = 0; i < ClampedCount(textureCount); ++i)
        {
            const int32_t at = resources.textureCount++;
            textureIds[at] = int32_t(textures[i]);
            textureWords[at] = uint32_t(textureBindPoints[i]);
            samplerCodes[at] = SamplerCodeFor(textureWords[at], samplerCount, samplers);
        }
    // Engine buffers the texture manager cannot name are left unbound.
    if (inputBuffers != nullptr && inputBindPoints != nullptr)
        for (int32_t i = 0; i < ClampedCount(inputCount); ++i)
        {
            uint32_t id = 0;
            if (!FindVKComputeBufferId(m_TextureManager, inputBuffers[i], id))
                continue;
            const int32_t at = resources.bufferCount++;
            bufferIds[at] = id;
            bufferWords[at] = uint32_t(inputBindPoints[i]);
        }
    if (outputBindPoints != nullptr)
        for (int32_t i = 0; i < ClampedCount(outputCount); ++i)
        {
            // Bit 31 of an output's bind point: a texture holds the slot (a storage image).
            const int32_t word = outputBindPoints[i];
            uint32_t id = 0;
            if (word < 0 ? outputTextures == nullptr
                         : outputBuffers == nullptr || !FindVKComputeBufferId(m_TextureManager, outputBuffers[i], id))
                continue;
            const int32_t at = resources.storageCount++;
            storageWords[at] = word;
            storageTextureIds[at] = word < 0 ? int32_t(outputTextures[i]) : 0;
            storageBufferIds[at] = id;
        }
    resources.textureIds = textureIds;
    resources.textureWords = textureWords;
    resources.samplerCodes = samplerCodes;
    resources.bufferIds = bufferIds;
    resources.bufferWords = bufferWords;
    resources.storageWords = storageWords;
    resources.storageTextureIds = storageTextureIds;
    resources.storageBufferIds = storageBufferIds;
    SetVKComputeResources(ComputeDevice(), resources);
}

void VulkanGfxDevice::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    DispatchVKCompute(ComputeDevice(), ProgramOf(handle), x, y, z);
}

void VulkanGfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset)
{
    uint32_t id = 0;
    if (FindVKComputeBufferId(m_TextureManager, arguments, id))
        DispatchVKComputeIndirect(ComputeDevice(), ProgramOf(handle), id, byteOffset);
}

namespace
{
VKRandomWriteTargets& TargetsOf(VKRandomWriteTargets*& targets)
{
    if (targets == nullptr)
        targets = KAVRI_NEW(VKRandomWriteTargets, kMemGfxDevice)();
    return *targets;
}
}

void VulkanGfxDeviceBase::DestroyRandomWriteTargets()
{
    if (m_RandomWriteTargets != nullptr)
        KAVRI_DELETE(m_RandomWriteTargets, kMemGfxDevice);
    m_RandomWriteTargets = nullptr;
}

void VulkanGfxDeviceBase::SetRandomWriteTargetTexture(int32_t index, TextureID textureID)
{
    if (m_DrawState != nullptr)
        SetVKRandomWriteTargetTexture(m_DrawState->GetPipelineState(), TargetsOf(m_RandomWriteTargets), m_TextureManager, index,
            int32_t(textureID));
}

void VulkanGfxDeviceBase::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    if (m_DrawState != nullptr)
        SetVKRandomWriteTargetBuffer(m_DrawState->GetPipelineState(), TargetsOf(m_RandomWriteTargets), index,
            static_cast<VKBuffer*>(buffer));
}

void VulkanGfxDeviceBase::ClearRandomWriteTargets()
{
    if (m_DrawState != nullptr && m_RandomWriteTargets != nullptr)
        ClearVKRandomWriteTargets(m_DrawState->GetPipelineState(), *m_RandomWriteTargets);
}

bool VulkanGfxDeviceBase::HasActiveRandomWriteTarget() const
{
    return m_RandomWriteTargets != nullptr && GetVKRandomWriteTargetCount(*m_RandomWriteTargets) > 0;
}
