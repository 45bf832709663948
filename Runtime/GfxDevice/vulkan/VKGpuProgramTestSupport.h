// Test support for Vulkan programs: sub-program blobs made from the project's test shaders
// (VKProgramBlobSupport.h; here an unknown shader fails the test), expression parameter names as
// the shader data writes them, and the program entry points of the fake driver (modules, pipeline
// layouts, compute pipelines), and the fixed-function states of hand-built pipelines over a 64x64
// target and the one-time command buffers that draw or dispatch with them.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKProgramBlobSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Utilities/Base64.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The fixed-function states of a hand-built graphics pipeline over one 64x64 target: triangle
// lists, the whole target as viewport and scissor, no culling, one sample. Holds pointers into
// itself: keep it where it was made while the pipeline is created.
struct FixedTargetPipelineStates
{
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    VkViewport viewport = {0, 0, 64, 64, 0, 1};
    VkRect2D scissor = {{0, 0}, {64, 64}};
    VkPipelineViewportStateCreateInfo viewportState = {};
    VkPipelineRasterizationStateCreateInfo raster = {};
    VkPipelineMultisampleStateCreateInfo multisample = {};

    FixedTargetPipelineStates()
    {
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    }
    FixedTargetPipelineStates(const FixedTargetPipelineStates&) = delete;
    FixedTargetPipelineStates& operator=(const FixedTargetPipelineStates&) = delete;

    // Points the pipeline's assembly, viewport, rasterization and multisample states here.
    void Apply(VkGraphicsPipelineCreateInfo& info) const
    {
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
    }
};

// One primary command buffer from the pool; the allocation's result.
inline VkResult AllocatePrimaryCommandBuffer(VkDevice device, VkCommandPool pool, VkCommandBuffer* commands)
{
    VkCommandBufferAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    return vk.vkAllocateCommandBuffers(device, &allocateInfo, commands);
}

// Begins recording commands that are submitted once.
inline void BeginOneTimeCommands(VkCommandBuffer commands)
{
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkBeginCommandBuffer(commands, &begin);
}

inline const VKTestShader& FindVKTestShader(const char* name)
{
    if (const VKTestShader* shader = LookUpVKTestShader(name))
        return *shader;
    ADD_FAILURE() << "no test shader " << name;
    return kVKTestShaders[0];
}

// BuildVulkanProgramBlob, failing the test when a stage's shader is unknown or does not encode.
inline dynamic_array<uint8_t> MakeVulkanProgramBlob(uint32_t flags, const std::vector<std::pair<int, const char*>>& stages)
{
    dynamic_array<uint8_t> blob = BuildVulkanProgramBlob(flags, stages);
    EXPECT_FALSE(blob.empty()) << "a stage's test shader is unknown or does not encode";
    return blob;
}

// The name an expression parameter carries: the text in base64 with '+', '/', '=' and 'X'
// escaped as XA, XB, XC and XX.
inline std::string ExpressionParameterName(const char* text)
{
    EngineString encoded;
    Base64EncodeWrapped(reinterpret_cast<const uint8_t*>(text), std::strlen(text), &encoded, 0, EngineString());
    std::string name;
    for (char c : std::string(encoded.c_str()))
    {
        switch (c)
        {
            case '+': name += "XA"; break;
            case '/': name += "XB"; break;
            case '=': name += "XC"; break;
            case 'X': name += "XX"; break;
            default: name += c;
        }
    }
    return name;
}

// The expression parameter word: slot in bits 0-15, stages (bit 0 vertex .. bit 4 geometry) in 26-30.
inline int ExpressionWord(uint32_t slot, uint32_t stages)
{
    return int(slot | stages << 26);
}
// A resource binding word for the given set, binding and stages, with optional texel-view kind and buffer flag.
inline int BindingWord(uint32_t set, uint32_t binding, uint32_t stages, uint32_t texelViewKind = 0, bool buffer = false)
{
    return int(binding | set << 16 | texelViewKind << 23 | uint32_t(buffer) << 25 | stages << 26);
}

// The fake driver's program entry points, installed over an existing FakeVulkanDriver.
class FakeProgramDriver
{
public:
    explicit FakeProgramDriver(FakeVulkanDriver& driver) : fake(driver)
    {
        s_Current = this;
        vk.vkCreateShaderModule = CreateShaderModule;
        vk.vkDestroyShaderModule = DestroyShaderModule;
        vk.vkCreatePipelineLayout = CreatePipelineLayout;
        vk.vkDestroyPipelineLayout = DestroyPipelineLayout;
        vk.vkCreateComputePipelines = CreateComputePipelines;
        vk.vkDestroyPipeline = DestroyPipeline;
    }
    ~FakeProgramDriver() { s_Current = nullptr; }
    FakeProgramDriver(const FakeProgramDriver&) = delete;
    FakeProgramDriver& operator=(const FakeProgramDriver&) = delete;

    struct PipelineLayoutInfo
    {
        std::vector<uint64_t> setLayouts;
        std::vector<VkPushConstantRange> pushRanges;
    };

    FakeVulkanDriver& fake;
    // Modules: handles count up from 0x5000; creation n (from 1) fails when it is failModuleAt.
    int failModuleAt = 0;
    std::vector<size_t> moduleSizes;
    std::vector<std::vector<uint32_t>> moduleCodes;
    std::vector<uint64_t> createdModules;
    std::vector<uint64_t> destroyedModules;
    // Pipeline layouts: handles count up from 0x4000.
    VkResult createPipelineLayoutResult = VK_SUCCESS;
    std::vector<PipelineLayoutInfo> pipelineLayouts;
    std::vector<uint64_t> destroyedPipelineLayouts;
    // Compute pipelines: handles count up from 0x3800.
    VkResult createComputePipelineResult = VK_SUCCESS;
    std::vector<VkComputePipelineCreateInfo> computePipelines;
    std::vector<uint64_t> destroyedPipelines;

private:
    static FakeProgramDriver& Current() { return *s_Current; }

    static VkResult VKAPI_PTR CreateShaderModule(VkDevice, const VkShaderModuleCreateInfo* info, const VkAllocationCallbacks*,
        VkShaderModule* out)
    {
        FakeProgramDriver& d = Current();
        d.moduleSizes.push_back(info->codeSize);
        d.moduleCodes.emplace_back(info->pCode, info->pCode + info->codeSize / 4);
        if (int(d.moduleSizes.size()) == d.failModuleAt)
            return VK_ERROR_OUT_OF_HOST_MEMORY;
        *out = U64ToHandle<VkShaderModule>(uint64_t(0x5000 + d.moduleSizes.size()));
        d.createdModules.push_back(HandleToU64(*out));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyShaderModule(VkDevice, VkShaderModule module, const VkAllocationCallbacks*)
    {
        Current().destroyedModules.push_back(HandleToU64(module));
    }
    static VkResult VKAPI_PTR CreatePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo* info, const VkAllocationCallbacks*,
        VkPipelineLayout* out)
    {
        FakeProgramDriver& d = Current();
        PipelineLayoutInfo record;
        for (uint32_t i = 0; i < info->setLayoutCount; ++i)
            record.setLayouts.push_back(HandleToU64(info->pSetLayouts[i]));
        record.pushRanges.assign(info->pPushConstantRanges, info->pPushConstantRanges + info->pushConstantRangeCount);
        d.pipelineLayouts.push_back(record);
        if (d.createPipelineLayoutResult != VK_SUCCESS)
            return d.createPipelineLayoutResult;
        *out = U64ToHandle<VkPipelineLayout>(uint64_t(0x4000 + d.pipelineLayouts.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyPipelineLayout(VkDevice, VkPipelineLayout layout, const VkAllocationCallbacks*)
    {
        Current().destroyedPipelineLayouts.push_back(HandleToU64(layout));
    }
    static VkResult VKAPI_PTR CreateComputePipelines(VkDevice, VkPipelineCache, uint32_t count, const VkComputePipelineCreateInfo* infos,
        const VkAllocationCallbacks*, VkPipeline* out)
    {
        FakeProgramDriver& d = Current();
        for (uint32_t i = 0; i < count; ++i)
        {
            d.computePipelines.push_back(infos[i]);
            out[i] = d.createComputePipelineResult == VK_SUCCESS ? U64ToHandle<VkPipeline>(uint64_t(0x3800 + d.computePipelines.size()))
                                                                 : VK_NULL_HANDLE;
        }
        return d.createComputePipelineResult;
    }
    static void VKAPI_PTR DestroyPipeline(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*)
    {
        Current().destroyedPipelines.push_back(HandleToU64(pipeline));
    }

    static inline FakeProgramDriver* s_Current = nullptr;
};

// Program creation's process-wide inputs for one test, put back afterwards.
class ProgramCreationScope
{
public:
    ProgramCreationScope(VkDevice device, DescriptorSetLayoutCache* cache, const VKProgramDeviceCaps& caps)
    {
        SetProgramDevice(device);
        SetProgramDescriptorSetLayoutCache(cache);
        SetProgramDeviceCaps(caps);
    }
    ~ProgramCreationScope()
    {
        SetProgramDevice(nullptr);
        SetProgramDescriptorSetLayoutCache(nullptr);
        SetProgramDeviceCaps(VKProgramDeviceCaps{});
    }
    ProgramCreationScope(const ProgramCreationScope&) = delete;
    ProgramCreationScope& operator=(const ProgramCreationScope&) = delete;
};

inline VKProgramDeviceCaps FullProgramDeviceCaps()
{
    VKProgramDeviceCaps caps = {};
    caps.cubeArrays = caps.tessellation = caps.geometry = caps.manyInterpolators = true;
    caps.maxPushConstantsSize = 128;
    caps.minUniformBufferOffsetAlignment = 256;
    return caps;
}
