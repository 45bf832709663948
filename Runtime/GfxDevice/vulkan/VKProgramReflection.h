// What a Vulkan program binds and how: the binding words its parameters carry, the per-set
// descriptor layouts and the pipeline layout built from them (VKProgramLayout, shared with compute
// programs), and the reflection that turns a program's parameter description into all of it.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

class DescriptorSetLayoutCache;
class GpuProgramParameters;
class GpuProgramVK;
class VKDescriptorSetProvider;

inline constexpr int kVKProgramSetCount = 4;
inline constexpr int kVKProgramBindingsPerSet = 32;

// A resource parameter's binding word: bits 0-15 binding, 16-22 set, 23-24 texel-view kind, 25
// buffer flag, 26-30 the stages vertex, fragment, hull, domain, geometry, 31 carried along. An
// expression parameter's word keeps its slot (0-63) in bits 0-15 and its stages in 26-30.
// BindingOfWord and SetOfWord: VKDescriptorBindingState.h.
inline uint32_t TexelViewKindOfWord(uint32_t word) { return (word >> 23) & 3u; }
inline bool IsBufferWord(uint32_t word) { return (word >> 25) & 1u; }
inline uint32_t StagesOfWord(uint32_t word) { return (word >> 26) & 0x1Fu; }

// The 16-bit binding description: bit 0 word bit 31, bits 1-5 the stages, bit 6 the buffer flag,
// bits 7-8 the texel-view kind, bits 9-15 the set.
uint16_t BindingDescriptionOf(uint32_t word);
// The description's stages as Vulkan stage flags; no stage at all means compute.
VkShaderStageFlags ShaderStageFlagsOf(uint16_t description);

// The declared descriptor type of each kind of resource parameter.
VkDescriptorType DescriptorTypeOfBuffer(uint32_t word);
VkDescriptorType DescriptorTypeOfTexture(const char* name);
VkDescriptorType DescriptorTypeOfRandomWrite(uint32_t word);
// The framebuffer-input number of a texture named "hlslcc_fbinput<digit>...", else -1.
int FramebufferInputIndexOf(const char* name);

// An expression parameter's name is its expression text, base64-encoded with '+', '/' and '='
// escaped as XA, XB and XC (X followed by anything else stands for that character).
EngineString DecodeExpressionName(const char* name);

struct VKProgramLayout
{
    // One reference held on each set's provider; null when the set is absent.
    VKDescriptorSetProvider* providers[kVKProgramSetCount];
    // VkDescriptorType per binding, -1 where the set has no such binding.
    int32_t declaredTypes[kVKProgramSetCount][kVKProgramBindingsPerSet];
    uint32_t maxBinding[kVKProgramSetCount];
    // The image dimension a texture binding samples (2-6), 0 where unknown or not a texture.
    int8_t textureDimensions[kVKProgramSetCount][kVKProgramBindingsPerSet];
    uint32_t bindingCount[kVKProgramSetCount];
    uint32_t setLayoutCount;
    uint64_t pipelineLayout;
    int32_t pushConstantWord;
    int32_t pushConstantBuffer;
    VkDevice device;
};

void InitProgramLayout(VKProgramLayout& layout, VkDevice device);
// Gives back the providers and destroys the pipeline layout.
void ReleaseProgramLayout(VKProgramLayout& layout);

// The descriptor set layouts in set order, a layout without bindings standing in for every set
// below the last one that has no provider (Vulkan accepts no null layout there), and the pipeline
// layout over them with an optional push-constant range. False (layout 0, reported under file and
// line) when the driver refuses it.
bool CreateProgramPipelineLayout(VKProgramLayout& layout, DescriptorSetLayoutCache& cache, const VkPushConstantRange* pushRange,
    const char* file, int line);

// Fills the program from its parameter description: expressions and their specialization
// constants, descriptor sets and the pipeline layout, framebuffer inputs, the built-in mask. A
// program the device cannot bind (a refused pipeline layout, more than 64 expressions) is marked
// not supported.
void ReflectProgram(GpuProgramVK& program, const GpuProgramParameters& parameters, DescriptorSetLayoutCache& cache,
    uint32_t minUniformBufferOffsetAlignment);
