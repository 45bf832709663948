// The Vulkan tables of the built-in shaders: read back as the Vulkan renderer reads them, each
// pass's vertex entry holds both stages' SMOL-V (decoding to the committed modules) with its
// channels, uniform blocks and textures; on lavapipe every pass becomes a supported program whose
// stages and layout make a graphics pipeline.
#include "Tools/DataWriter/CubeFilterShaders.h"
#include "Tools/DataWriter/ErrorShader.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/SpirvPreparation.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The Shader object as a Vulkan device reads it (its running platform's table unpacked).
    Shader* ReadShader(ShaderFileData data)
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordShader.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        return shader;
    }

    // The sub-program record of one blob entry, null when it is missing or does not read.
    std::unique_ptr<SerializedSubProgram, void (*)(SerializedSubProgram*)> ReadEntry(const Shader& shader, uint32_t index)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        size_t codeOffset = 0;
        SerializedSubProgram* record = shader.GetProgramBlobEntry(index, &data, &size) ? ReadSubProgramBlob(data, data + size, codeOffset) : nullptr;
        return {record, DeleteSubProgramFromBlob};
    }

    std::vector<uint32_t> StageWords(const dynamic_array<uint8_t>& code, int stage)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        DecodeStageSpirv(code.data(), code.size(), stage, words);
        return std::vector<uint32_t>(words.begin(), words.end());
    }

    std::vector<uint32_t> ModuleWords(const char* name)
    {
        size_t count = 0;
        const uint32_t* words = FindVulkanBuiltinModule(name, count);
        return words != nullptr ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>();
    }

    // Every built-in shader with a Vulkan form.
    std::vector<ShaderFileData> MakeBuiltinShaders()
    {
        std::vector<ShaderFileData> shaders;
        for (const char* name : GetHiddenShaderNames())
            shaders.push_back(MakeHiddenShaderData(name));
        for (const char* name : kCubeFilterShaderNames)
            shaders.push_back(MakeCubeFilterShaderData(name));
        shaders.push_back(MakeErrorShaderData());
        return shaders;
    }

    // The passes in sub-shader order, as the blob entries follow them.
    std::vector<const SerializedPass*> Passes(const ShaderFileData& data)
    {
        std::vector<const SerializedPass*> passes;
        for (const SerializedSubShader& subShader : data.m_ParsedForm.m_SubShaders)
            for (const SerializedPass& pass : subShader.m_Passes)
                passes.push_back(&pass);
        return passes;
    }

    uint32_t PassCount(const ShaderFileData& data)
    {
        return uint32_t(Passes(data).size());
    }

    // The byte offsets of the module's named struct members (OpMemberName and OpMemberDecorate
    // Offset), by member name: what the compiler laid the uniform blocks out as.
    std::map<std::string, uint32_t> MemberOffsets(const std::vector<uint32_t>& words)
    {
        std::map<std::pair<uint32_t, uint32_t>, std::string> names;
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets;
        for (size_t at = 5; at < words.size();)
        {
            const uint32_t count = words[at] >> 16;
            const uint32_t opcode = words[at] & 0xFFFFu;
            if (count == 0 || at + count > words.size())
                break;
            if (opcode == 6 && count >= 4)
            {
                const char* text = reinterpret_cast<const char*>(&words[at + 3]);
                names[{words[at + 1], words[at + 2]}] = std::string(text, strnlen(text, (count - 3) * 4));
            }
            if (opcode == 72 && count >= 5 && words[at + 3] == 35)
                offsets[{words[at + 1], words[at + 2]}] = words[at + 4];
            at += count;
        }
        std::map<std::string, uint32_t> result;
        for (const auto& [member, name] : names)
            if (offsets.count(member) != 0)
                result[name] = offsets[member];
        return result;
    }

    bool HasPlatform(const ShaderFileData& data, int32_t renderer)
    {
        for (uint32_t platform : data.platforms)
            if (platform == uint32_t(GetShaderCompilerPlatform(renderer)))
                return true;
        return false;
    }
}

TEST(VulkanBuiltinShaders, EveryHiddenShaderPassReadsBackWithBothStagesAndItsParameters)
{
    ScopedProgramTestDevice device;
    for (const char* name : GetHiddenShaderNames())
    {
        SCOPED_TRACE(name);
        ShaderFileData data = MakeHiddenShaderData(name);
        ASSERT_TRUE(HasPlatform(data, kGfxRendererVulkan));
        EXPECT_TRUE(HasPlatform(data, kGfxRendererOpenGLCore));
        Shader* shader = ReadShader(data);
        const std::vector<GLSLPassText> passes = GetHiddenShaderPrograms(name);
        ASSERT_FALSE(passes.empty());
        for (uint32_t k = 0; k < passes.size(); ++k)
        {
            const VulkanPassProgram& vulkan = *passes[k].vulkan;
            auto vertex = ReadEntry(*shader, 2 * k);
            ASSERT_NE(nullptr, vertex);
            EXPECT_EQ(kShaderGpuProgramSPIRV, vertex->m_GpuProgramType);
            const std::vector<uint32_t> vertexModule = ModuleWords(vulkan.vertexModule);
            const std::vector<uint32_t> fragmentModule = ModuleWords(vulkan.fragmentModule);
            ASSERT_FALSE(vertexModule.empty());
            ASSERT_FALSE(fragmentModule.empty());
            EXPECT_EQ(vertexModule, StageWords(vertex->m_ProgramCode, 0));
            EXPECT_EQ(fragmentModule, StageWords(vertex->m_ProgramCode, 1));
            for (int stage = 2; stage < kVKProgramStageCount; ++stage)
                EXPECT_TRUE(StageWords(vertex->m_ProgramCode, stage).empty());
            EXPECT_EQ(int32_t(vulkan.channelMask), vertex->m_Channels.m_SourceMap);
            ASSERT_EQ(vulkan.buffers.size(), vertex->m_ConstantBuffers.size());
            ASSERT_EQ(vulkan.buffers.size(), vertex->m_ConstantBufferBindings.size());
            for (size_t b = 0; b < vulkan.buffers.size(); ++b)
            {
                EXPECT_STREQ(vulkan.buffers[b].name, vertex->m_ConstantBuffers[b].m_Name.c_str());
                EXPECT_EQ(int32_t(vulkan.buffers[b].bindingWord), vertex->m_ConstantBufferBindings[b].m_Index);
                EXPECT_EQ(vulkan.buffers[b].values.size(),
                    vertex->m_ConstantBuffers[b].m_VectorParams.size() + vertex->m_ConstantBuffers[b].m_MatrixParams.size());
            }
            ASSERT_EQ(vulkan.textures.size(), vertex->m_TextureParams.size());
            for (size_t t = 0; t < vulkan.textures.size(); ++t)
            {
                EXPECT_STREQ(vulkan.textures[t].name, vertex->m_TextureParams[t].m_Name.c_str());
                EXPECT_EQ(int32_t(vulkan.textures[t].bindingWord), vertex->m_TextureParams[t].m_Index);
                EXPECT_EQ(vulkan.textures[t].dimension, vertex->m_TextureParams[t].m_Dim);
                EXPECT_EQ(vulkan.textures[t].multisampled, vertex->m_TextureParams[t].m_MultiSampled);
            }
            // The fragment slot's entry is empty: the vertex entry carries the whole program.
            auto fragment = ReadEntry(*shader, 2 * k + 1);
            ASSERT_NE(nullptr, fragment);
            EXPECT_EQ(kShaderGpuProgramSPIRV, fragment->m_GpuProgramType);
            EXPECT_TRUE(fragment->m_ProgramCode.empty());
        }
        DeleteObject(shader);
    }
}

TEST(VulkanBuiltinShaders, EveryBuiltinShaderHasAVulkanTableWhoseValuesSitWhereTheModulesReadThem)
{
    ScopedProgramTestDevice device;
    for (ShaderFileData& data : MakeBuiltinShaders())
    {
        SCOPED_TRACE(data.m_Name.c_str());
        ASSERT_TRUE(HasPlatform(data, kGfxRendererVulkan));
        EXPECT_TRUE(HasPlatform(data, kGfxRendererOpenGLCore));
        EXPECT_TRUE(HasPlatform(data, kGfxRendererOpenGLES3x));
        Shader* shader = ReadShader(data);
        ASSERT_NE(0u, PassCount(data));
        for (uint32_t k = 0; k < PassCount(data); ++k)
        {
            auto vertex = ReadEntry(*shader, 2 * k);
            ASSERT_NE(nullptr, vertex);
            EXPECT_EQ(kShaderGpuProgramSPIRV, vertex->m_GpuProgramType);
            for (int stage = 0; stage < 2; ++stage)
            {
                const std::vector<uint32_t> words = StageWords(vertex->m_ProgramCode, stage);
                ASSERT_FALSE(words.empty());
                EXPECT_EQ(0x07230203u, words[0]);
            }
            // Each block's values at the offsets of the members of that name in the module of
            // the stage the block's binding names.
            ASSERT_EQ(vertex->m_ConstantBuffers.size(), vertex->m_ConstantBufferBindings.size());
            for (size_t b = 0; b < vertex->m_ConstantBuffers.size(); ++b)
            {
                const ConstantBuffer& buffer = vertex->m_ConstantBuffers[b];
                const uint32_t word = uint32_t(vertex->m_ConstantBufferBindings[b].m_Index);
                const int stage = (word >> 26) & 1u ? 0 : 1;
                const std::map<std::string, uint32_t> offsets = MemberOffsets(StageWords(vertex->m_ProgramCode, stage));
                std::vector<std::pair<std::string, int32_t>> values;
                for (const VectorParameter& value : buffer.m_VectorParams)
                    values.emplace_back(value.m_Name.c_str(), value.m_Index);
                for (const MatrixParameter& value : buffer.m_MatrixParams)
                    values.emplace_back(value.m_Name.c_str(), value.m_Index);
                ASSERT_FALSE(values.empty());
                for (const auto& [valueName, offset] : values)
                {
                    SCOPED_TRACE(valueName);
                    ASSERT_EQ(1u, offsets.count(valueName));
                    EXPECT_EQ(uint32_t(offset), offsets.at(valueName));
                }
            }
        }
        DeleteObject(shader);
    }
}

// A Vulkan table is all or nothing: a pass without a Vulkan form, or one naming a module that is
// not among the built-in ones, leaves the Shader with its GL tables only.
TEST(VulkanBuiltinShaders, APassWithoutAUsableVulkanFormLeavesOutTheVulkanTable)
{
    const VulkanPassProgram known = {"Error_vert_plain", "Error_frag_plain", 1u, {}, {}};
    const VulkanPassProgram unknown = {"Error_vert_plain", "Missing_frag_plain", 1u, {}, {}};
    const struct
    {
        const char* label;
        const VulkanPassProgram* first;
        const VulkanPassProgram* second;
        bool vulkan;
    } cases[] = {
        {"both passes", &known, &known, true},
        {"second pass without a form", &known, nullptr, false},
        {"unknown fragment module", &known, &unknown, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        SerializedShader parsed = MakeSimpleParsedShader("Test/TwoPasses");
        parsed.m_SubShaders[0].m_Passes.push_back(parsed.m_SubShaders[0].m_Passes[0]);
        const ShaderFileData data = MakeGLSLShaderData("Test/TwoPasses", parsed,
            {GLSLPassText{"void main() {}\n", "void main() {}\n", 300, c.first}, GLSLPassText{"void main() {}\n", "void main() {}\n", 300, c.second}});
        EXPECT_EQ(c.vulkan, HasPlatform(data, kGfxRendererVulkan));
        EXPECT_EQ(c.vulkan ? 3u : 2u, data.platforms.size());
    }
}

namespace
{
    // One RGBA8 colour and one 32-bit float depth attachment: what the built-in passes write.
    VkRenderPass CreateColorDepthRenderPass(VkDevice device)
    {
        VkAttachmentDescription attachments[2] = {};
        const VkFormat formats[2] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT};
        for (int i = 0; i < 2; ++i)
        {
            attachments[i].format = formats[i];
            attachments[i].samples = VK_SAMPLE_COUNT_1_BIT;
            attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            attachments[i].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            attachments[i].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            attachments[i].finalLayout = i == 0 ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        }
        const VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depth;
        VkRenderPassCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        return vk.vkCreateRenderPass(device, &info, nullptr, &renderPass) == VK_SUCCESS ? renderPass : VK_NULL_HANDLE;
    }

    // A pipeline of the program's inputs: one four-float vertex attribute per location the vertex
    // stage reads, everything else default. Creating it checks the stages' interface and the
    // layout against the modules' resources.
    VkPipeline CreatePassPipeline(VkDevice device, const VKProgramPipelineInputs& inputs, VkRenderPass renderPass, bool writesColor)
    {
        std::vector<VkVertexInputAttributeDescription> attributes;
        for (uint32_t location = 0; location < 32; ++location)
            if ((inputs.vertexInputMask >> location) & 1u)
                attributes.push_back({location, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * uint32_t(attributes.size())});
        const VkVertexInputBindingDescription binding = {0, 16 * uint32_t(attributes.size()), VK_VERTEX_INPUT_RATE_VERTEX};
        VkPipelineVertexInputStateCreateInfo vertexInput = {};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &binding;
        vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
        vertexInput.pVertexAttributeDescriptions = attributes.data();
        VkPipelineInputAssemblyStateCreateInfo assembly = {};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        const VkViewport viewport = {0, 0, 64, 64, 0, 1};
        const VkRect2D scissor = {{0, 0}, {64, 64}};
        VkPipelineViewportStateCreateInfo viewportState = {};
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo raster = {};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample = {};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo depth = {};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        VkPipelineColorBlendAttachmentState blendAttachment = {};
        blendAttachment.colorWriteMask = writesColor ? 0xF : 0;
        VkPipelineColorBlendStateCreateInfo blend = {};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
        VkGraphicsPipelineCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = inputs.stageCount;
        info.pStages = inputs.stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.layout = inputs.layout;
        info.renderPass = renderPass;
        VkPipeline pipeline = VK_NULL_HANDLE;
        return vk.vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) == VK_SUCCESS ? pipeline : VK_NULL_HANDLE;
    }
}

TEST(VulkanLavapipe, EveryBuiltinShaderPassBecomesASupportedProgramAndPipeline)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> graphicsCaps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*graphicsCaps, *context);
    {
        ScopedProgramTestDevice device;
        DescriptorSetLayoutCache cache(context->device);
        const VkRenderPass renderPass = CreateColorDepthRenderPass(context->device);
        ASSERT_NE(VK_NULL_HANDLE, renderPass);
        // Both forms of the fragment stage's uniform block: a descriptor, and push constants.
        for (bool pushConstants : {false, true})
        {
            VKProgramDeviceCaps caps = ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits());
            caps.pushConstantUniforms = pushConstants;
            ProgramCreationScope scope(context->device, &cache, caps);
            for (const ShaderFileData& builtin : MakeBuiltinShaders())
            {
                Shader* shader = ReadShader(builtin);
                for (uint32_t k = 0; k < PassCount(builtin); ++k)
                {
                    SCOPED_TRACE(std::string(builtin.m_Name.c_str()) + " pass " + std::to_string(k) + (pushConstants ? " push constants" : ""));
                    auto record = ReadEntry(*shader, 2 * k);
                    ASSERT_NE(nullptr, record);
                    SubProgram* variant = SubProgram::CreateFromSerialized(*record, nullptr, shader);
                    ASSERT_NE(nullptr, variant);
                    GpuProgramCreationData data;
                    data.parameters = variant->GetParameters();
                    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
                        data.channelTargets[i] = variant->GetChannelTargets()[i];
                    GpuProgramVK* program = static_cast<GpuProgramVK*>(CreateGpuProgramVK(variant->GetCode(), data, kMemGfxDevice));
                    ASSERT_NE(nullptr, program);
                    EXPECT_TRUE(program->IsSupported());
                    EXPECT_NE(0u, program->modules[0]);
                    EXPECT_NE(0u, program->modules[1]);
                    EXPECT_NE(0u, program->layout.pipelineLayout);
                    // The vertex stage reads the locations of the channels the entry names.
                    EXPECT_EQ(record->m_Channels.m_SourceMap, int32_t(program->vertexInputMask));
                    VKProgramPipelineInputs inputs;
                    EXPECT_TRUE(GetProgramPipelineInputs(*program, 0, inputs));
                    EXPECT_EQ(2u, inputs.stageCount);
                    const bool writesColor = Passes(builtin)[k]->m_State.rtBlend[0].colMask.val != 0.0f;
                    const VkPipeline pipeline = CreatePassPipeline(context->device, inputs, renderPass, writesColor);
                    EXPECT_NE(VK_NULL_HANDLE, pipeline);
                    vk.vkDestroyPipeline(context->device, pipeline, nullptr);
                    KAVRI_DELETE(program, kMemGfxDevice);
                    KAVRI_DELETE(variant, kSubProgramLabel);
                }
                DeleteObject(shader);
            }
        }
        vk.vkDestroyRenderPass(context->device, renderPass, nullptr);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
