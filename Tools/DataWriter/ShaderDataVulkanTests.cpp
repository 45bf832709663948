// The Vulkan tables of the hidden built-in shaders: read back as the Vulkan renderer reads them,
// each pass's vertex entry holds both stages' SMOL-V (decoding to the committed modules) with its
// channels, uniform blocks and textures; on lavapipe every pass becomes a supported program with
// its modules and pipeline layout.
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

TEST(VulkanLavapipe, EveryHiddenShaderPassBecomesASupportedProgram)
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
        // Both forms of the fragment stage's uniform block: a descriptor, and push constants.
        for (bool pushConstants : {false, true})
        {
            VKProgramDeviceCaps caps = ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits());
            caps.pushConstantUniforms = pushConstants;
            ProgramCreationScope scope(context->device, &cache, caps);
            for (const char* name : GetHiddenShaderNames())
            {
                Shader* shader = ReadShader(MakeHiddenShaderData(name));
                const size_t passCount = GetHiddenShaderPrograms(name).size();
                for (uint32_t k = 0; k < passCount; ++k)
                {
                    SCOPED_TRACE(std::string(name) + " pass " + std::to_string(k) + (pushConstants ? " push constants" : ""));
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
                    KAVRI_DELETE(program, kMemGfxDevice);
                    KAVRI_DELETE(variant, kSubProgramLabel);
                }
                DeleteObject(shader);
            }
        }
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
