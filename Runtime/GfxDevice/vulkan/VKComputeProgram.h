// VKComputeProgram: the Vulkan form of a compute kernel. It holds the shader module; its
// descriptor set layouts, pipeline layout and compute pipeline are made at the first dispatch from
// what is bound at that moment, and kept for the program's life.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKProgramReflection.h"

#include <cstddef>
#include <cstdint>

class DescriptorSetLayoutCache;

// What the compute binding state holds at a dispatch, as the kernel's layout is made from it: the
// sets in use (bits 0-3), per set the bound bindings, and per binding its record kind (the low 4
// bits are the VkDescriptorType).
struct ComputeBindingLayout
{
    uint32_t usedSetMask;
    uint32_t validMasks[kVKProgramSetCount];
    uint8_t kinds[kVKProgramSetCount][kVKProgramBindingsPerSet];
};

class VKComputeProgram
{
public:
    // Copies the SPIR-V; no module yet.
    VKComputeProgram(VkDevice device, const void* code, size_t size);
    // Drains the device first: the kernel may still run.
    virtual ~VKComputeProgram();
    VKComputeProgram(const VKComputeProgram&) = delete;
    VKComputeProgram& operator=(const VKComputeProgram&) = delete;

    // Null when the module cannot be made (nothing is reported).
    static VKComputeProgram* Create(VkDevice device, const void* code, size_t size);

    bool CreateModule();
    // The pipeline, made on the first call that succeeds; 0 after a failure (reported), and the
    // next call tries again.
    VkPipeline GetPipeline(const ComputeBindingLayout& bindings, DescriptorSetLayoutCache& cache);

    VKProgramLayout layout;
    dynamic_array<uint8_t> code{kMemGfxDevice};
    uint64_t module;
    uint64_t pipeline;
};
