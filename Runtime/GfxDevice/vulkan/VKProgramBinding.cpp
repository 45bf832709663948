// Joining a Vulkan program to the draw state, the texture manager and the compute layout.
#include "Runtime/GfxDevice/vulkan/VKProgramBinding.h"

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>

// Lookup callback that SetTextures hands to the draw state for turning texture ids into images and
// samplers. The pointers in the result are borrowed from the manager. A result with a null image
// means that not even a fallback was available.
VKBindableTexture FindManagedTexture(void* textureManager, int32_t textureId, int32_t dimension)
{
    VKBindableTexture found = {nullptr, nullptr, 0};
    if (textureManager == nullptr)
        return found;
    const VKTextureManager& manager = *static_cast<VKTextureManager*>(textureManager);
    const VKTexture* texture = manager.FindTexture(TextureID(textureId));
    if (texture == nullptr || texture->image == nullptr)
    {
        // An id without an image (0 with no built-in of this dimension, a failed upload) samples
        // the stand-in rather than leaving the descriptor unwritten.
        VKImage* fallback = manager.GetFallbackImage(dimension);
        VKSampler* sampler = manager.GetDefaultSampler();
        // Both are needed: the fallback image is of no use without a sampler, and the sampler is
        // dereferenced here. Otherwise the empty result is returned.
        if (fallback != nullptr && sampler != nullptr)
            found = {fallback, sampler, sampler->sampler};
        return found;
    }
    found.image = texture->image;
    found.samplerObject = texture->sampler;
    // A texture with an image but no sampler object is still returned, with a sampler handle of 0.
    found.sampler = texture->sampler != nullptr ? texture->sampler->sampler : 0;
    return found;
}

// Resolves the id to a buffer, gets the resource that currently backs it and writes that into the
// descriptor slot named by the binding word. An unknown id, a negative word or a buffer without a
// resource leaves the slot as it was.
void VKDrawResourceBindings::BindBuffer(int32_t bindingWord, uint32_t bufferId)
{
    VKBuffer* buffer = static_cast<VKBuffer*>(m_Textures.FindBuffer(bufferId));
    // The sign must be tested before the casts to unsigned below, which would turn a negative word
    // into a large, seemingly valid one.
    if (buffer == nullptr || bindingWord < 0)
        return;
    // Shaders of any stage may read it, and write it when the binding is writable (bit 25).
    const uint32_t stages = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    const uint32_t access = VK_ACCESS_SHADER_READ_BIT | ((uint32_t(bindingWord) & (1u << 25)) != 0 ? VK_ACCESS_SHADER_WRITE_BIT : 0u);
    // With a recorder, the buffer is told which stages and accesses follow; without one there is
    // no command buffer to record into, so only the resource is fetched.
    VKBufferResource* resource = m_Recorder != nullptr ? buffer->AccessBuffer(m_Recorder, stages, access) : buffer->GetResource();
    if (resource == nullptr)
        return;
    m_DrawState.GetDescriptors().SetBuffer(uint32_t(bindingWord), *resource, m_Recorder);
}

void VKDrawResourceBindings::SetTextures(uint32_t count, const SamplerTextureBinding* textures)
{
    // Bound in small batches so the stream's records need no allocation.
    constexpr uint32_t kBatch = 16;
    VKTextureBinding batch[kBatch];
    for (uint32_t first = 0; first < count; first += kBatch)
    {
        // The last batch takes what is left: 40 textures are bound as 16, 16 and 8.
        const uint32_t n = count - first < kBatch ? count - first : kBatch;
        for (uint32_t i = 0; i < n; ++i)
            batch[i] = {textures[first + i].textureUnit, textures[first + i].textureID};
        // The manager travels as a void pointer and FindManagedTexture casts it back, so the
        // callback and this argument must change together.
        m_DrawState.BindTextures(n, batch, &FindManagedTexture, &m_Textures, m_Recorder);
    }
}

void VKDrawResourceBindings::SetSamplers(uint32_t count, const uint32_t* pairs)
{
    // count is the number of pairs, so the array holds twice as many words: pair i has its binding
    // word at 2 * i and its sampler code right after it.
    for (uint32_t i = 0; i < count; ++i)
    {
        const VKSampler* sampler = m_Textures.GetSamplerByCode(pairs[2 * i + 1]);
        DescriptorPayload payload;
        // Only the sampler handle is written, so clearing first gives the rest of the payload a
        // defined value.
        std::memset(&payload, 0, sizeof(payload));
        payload.image.sampler = U64ToHandle<VkSampler>(sampler->sampler);
        m_DrawState.GetDescriptors().SetDescriptor(pairs[2 * i], VK_DESCRIPTOR_TYPE_SAMPLER, payload);
    }
}

namespace
{
// Callback installed by BindDrawProgram, with the VKBoundProgram as its context. It writes the
// value stream through the draw state's constant buffers and the resource bindings, and returns
// the variant mask, which starts from the seed.
uint64_t ApplyBoundProgramParameters(void* context, const GpuProgramParameters* params, const void* valueStream,
    uint64_t variantSeed)
{
    VKBoundProgram& bound = *static_cast<VKBoundProgram*>(context);
    uint64_t mask = variantSeed;
    // BindDrawProgram leaves drawState and bindings null, so until the caller sets them this
    // applies nothing and returns the seed unchanged.
    if (params == nullptr || valueStream == nullptr || bound.drawState == nullptr || bound.bindings == nullptr)
        return mask;
    ConstantBufferWriter writer = {&bound.drawState->GetConstantBuffers(), bound.fenceValue, -1};
    // The stream's size comes from the bound program, not from an argument, so streamSize must
    // match the valueStream passed in.
    ApplyProgramParameters(*bound.program, *params, writer, *bound.bindings, static_cast<const uint8_t*>(valueStream),
        bound.streamSize, mask);
    return mask;
}
}

// Fills out with what a draw needs from the program. Afterwards draw.constantBuffers and
// draw.applyContext point into out itself, so out must stay at its address while the draw is used;
// a copy would still refer to the original. The caller sets drawState, bindings, streamSize and
// fenceValue after this call, which clears them.
bool BindDrawProgram(GpuProgramVK& program, VKBoundProgram& out)
{
    // Everything is cleared before the check below, so a refused program leaves no draw data from
    // the one bound before.
    std::memset(&out.draw, 0, sizeof(out.draw));
    out.constantBuffers.clear();
    out.program = &program;
    out.parameters = nullptr;
    out.drawState = nullptr;
    out.bindings = nullptr;
    out.streamSize = 0;
    out.fenceValue = 0;
    if (program.IsPlaceholder() || !program.IsSupported() || program.layout.pipelineLayout == 0)
        return false;

    VKDrawProgram& draw = out.draw;
    const VKProgramLayout& layout = program.layout;
    draw.program = &program;
    // One bit per stage that has a module: modules in stages 0 and 1 give a mask of 3.
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        if (program.modules[stage] != 0)
            draw.stageMask |= 1u << stage;
    // Limited to the number of sets the descriptor state has, which keeps the loop below within
    // range.
    draw.setLayoutCount = layout.setLayoutCount < VKDescriptorState::kSetCount ? layout.setLayoutCount : VKDescriptorState::kSetCount;
    for (uint32_t s = 0; s < draw.setLayoutCount; ++s)
    {
        const VKDescriptorSetProvider* provider = layout.providers[s];
        // A set without a provider gets layout 0 and null tables, so its stale layout data is
        // never used. The tables are pointed to, not copied, so the program must outlive the draw.
        draw.sets[s].layout = provider != nullptr ? HandleToU64(provider->GetLayout()) : 0;
        draw.sets[s].declaredTypes = provider != nullptr ? layout.declaredTypes[s] : nullptr;
        draw.sets[s].maxBinding = provider != nullptr ? layout.maxBinding[s] : 0;
        draw.sets[s].textureDimensions = provider != nullptr ? layout.textureDimensions[s] : nullptr;
    }
    draw.pipelineLayout = layout.pipelineLayout;
    draw.pushConstantWord = layout.pushConstantWord;

    const size_t count = program.constantBufferNames.size();
    // The new elements have no values yet, so the loop must write each one. Names, sizes and words
    // are parallel arrays sharing one index.
    out.constantBuffers.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        out.constantBuffers[i] = {program.constantBufferNames[i], program.constantBufferSizes[i], program.constantBufferWords[i]};
    // Taken only after the resize, which may move the array's storage.
    draw.constantBuffers = out.constantBuffers.data();
    draw.constantBufferCount = int(count);
    draw.constantBufferBytes = program.constantBufferBytes;
    draw.applyParameters = &ApplyBoundProgramParameters;
    draw.applyContext = &out;
    return true;
}

// Copies which bindings are set, and of what kind, into a plain value that holds no pointers to
// the descriptors.
ComputeBindingLayout ComputeBindingLayoutOf(const VKDescriptorState& descriptors)
{
    // The loops below run to the descriptor state's limits but index arrays of the program-side
    // layout, so the two pairs of constants have to agree.
    static_assert(uint32_t(kVKProgramSetCount) == VKDescriptorState::kSetCount, "the same sets");
    static_assert(uint32_t(kVKProgramBindingsPerSet) == VKDescriptorSetState::kBindingCount, "the same bindings");
    ComputeBindingLayout result;
    std::memset(&result, 0, sizeof(result));
    result.usedSetMask = descriptors.GetUsedSetMask() & 0xFu;
    for (uint32_t s = 0; s < VKDescriptorState::kSetCount; ++s)
    {
        const VKDescriptorSetState& set = descriptors.GetSet(s);
        result.validMasks[s] = set.validMask;
        // Only set bindings get a kind; the others stay 0 from the memset, so validMasks must be
        // consulted before a kind. A mask of binary 101 fills entries 0 and 2.
        for (uint32_t b = 0; b < VKDescriptorSetState::kBindingCount; ++b)
            if ((set.validMask >> b) & 1u)
                result.kinds[s][b] = uint8_t(set.bindings[b].kind & 0xF);
    }
    return result;
}
