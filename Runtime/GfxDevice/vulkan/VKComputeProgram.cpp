// The Vulkan compute program: module creation, the lazily made layouts and pipeline, teardown.
#include "Runtime/GfxDevice/vulkan/VKComputeProgram.h"

#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    // Vulkan errors of compute pipeline creation are reported under this source.
    const char kComputeProgramSource[] = "Runtime/GfxDevice/vulkan/ComputeProgramVK";
}

// Leaves module and pipeline at 0, the value the destructor and GetPipeline read as "not made".
// The device is kept in the layout, where the destructor and CreateModule look it up.
VKComputeProgram::VKComputeProgram(VkDevice device, const void* data, size_t size)
    : module(0)
    , pipeline(0)
{
    InitProgramLayout(layout, device);
    code.resize_uninitialized(size);
    // An empty program may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(code.data(), data, size);
}

VKComputeProgram::~VKComputeProgram()
{
    const VkDevice device = layout.device;
    vk.vkDeviceWaitIdle(device);
    if (pipeline != 0)
        vk.vkDestroyPipeline(device, U64ToHandle<VkPipeline>(pipeline), nullptr);
    pipeline = 0;
    ReleaseProgramLayout(layout);
    if (module != 0)
        vk.vkDestroyShaderModule(device, U64ToHandle<VkShaderModule>(module), nullptr);
    module = 0;
}

VKComputeProgram* VKComputeProgram::Create(VkDevice device, const void* data, size_t size)
{
    VKComputeProgram* program = KAVRI_NEW(VKComputeProgram, kMemGfxDevice)(device, data, size);
    if (!program->CreateModule())
    {
        // The destructor copes with a half-made program: it skips handles that are 0, though it
        // still drains the device.
        KAVRI_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    return program;
}

bool VKComputeProgram::CreateModule()
{
    module = CreateShaderModule(layout.device, code.data(), code.size());
    return module != 0;
}

// Until a pipeline exists, each call builds the layouts from the bindings passed in. After that
// the bindings are ignored, so later dispatches must fit the first layout.
VkPipeline VKComputeProgram::GetPipeline(const ComputeBindingLayout& bindings, DescriptorSetLayoutCache& cache)
{
    if (pipeline != 0)
        return U64ToHandle<VkPipeline>(pipeline);
    const uint32_t used = bindings.usedSetMask & 0xFu;
    int highest = 0;
    for (int set = 0; set < kVKProgramSetCount; ++set)
        if ((used >> set) & 1u)
            highest = set;
    // A failed earlier attempt left its references and layout behind: start over.
    ReleaseProgramLayout(layout);
    // Set numbers index the pipeline layout, so unused lower sets count too: mask 0b0010 gives
    // highest 1 and two sets. An empty mask still gives one set.
    layout.setLayoutCount = uint32_t(highest + 1);
    for (int set = 0; set <= highest; ++set)
    {
        for (int32_t& type : layout.declaredTypes[set])
            type = -1;
        // The sets are written up to their highest binding: bindings past 0 stay empty without it.
        layout.maxBinding[set] = 0;
        if (((used >> set) & 1u) == 0)
            continue;
        DescriptorSetLayoutKey key;
        // AddDescriptorBinding adds to the key, so it has to start out cleared.
        std::memset(&key, 0, sizeof(key));
        for (uint32_t binding = 0; binding < uint32_t(kVKProgramBindingsPerSet); ++binding)
        {
            if (((bindings.validMasks[set] >> binding) & 1u) == 0)
                continue;
            // Only the low four bits are the descriptor type: 0x47 becomes 7, a storage buffer.
            const uint8_t kind = bindings.kinds[set][binding] & 0xFu;
            AddDescriptorBinding(key, binding, VkDescriptorType(kind), VK_SHADER_STAGE_COMPUTE_BIT);
            layout.declaredTypes[set][binding] = kind;
            // Bindings are visited in ascending order, so the last assignment leaves the highest
            // one.
            layout.maxBinding[set] = binding;
        }
        // The provider comes with a reference that this program holds until ReleaseProgramLayout
        // gives it back.
        layout.providers[set] = cache.GetOrCreate(key);
    }
    // Sets in the middle without bindings get the layout without bindings.
    if (!CreateProgramPipelineLayout(layout, cache, nullptr, kComputeProgramSource, __LINE__))
        return VK_NULL_HANDLE;

    VkComputePipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = U64ToHandle<VkShaderModule>(module);
    // The SPIR-V must have an entry point of this name.
    info.stage.pName = "main";
    info.layout = U64ToHandle<VkPipelineLayout>(layout.pipelineLayout);
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = 0;
    VkPipeline created = VK_NULL_HANDLE;
    if (!VK_CHECK_RESULT(vk.vkCreateComputePipelines(layout.device, VK_NULL_HANDLE, 1, &info, nullptr, &created), kComputeProgramSource))
        return VK_NULL_HANDLE;
    // Stored only on success: after a failure it stays 0, and that is what lets the next call try
    // again.
    pipeline = HandleToU64(created);
    return created;
}
