// The Vulkan tables of the built-in shaders: read back as the Vulkan renderer reads them, each
// pass's (or keyword variant's) vertex entry holds both stages' SMOL-V (decoding to the committed modules) with its
// channels, uniform blocks and textures at the offsets and bindings the modules read; on lavapipe
// every pass becomes a supported program whose stages and layout make a graphics pipeline, and the
// blit copy draws its source into a target read back.
#include "Tools/DataWriter/BillboardShader.h"
#include "Tools/DataWriter/CubeFilterShaders.h"
#include "Tools/DataWriter/ErrorShader.h"
#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/LitShader.h"
#include "Tools/DataWriter/SkyboxShader.h"
#include "Tools/DataWriter/ProjectorShader.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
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

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The Shader object as a Vulkan device reads it (its running platform's table unpacked).
    Shader* ReadShader(ShaderFileData data)
    {
        // Class registration is global to the process, so the lookup by name keeps a second call,
        // or an earlier test in the same binary, from registering the core classes again.
        if (FindTypeByName("GameObject") == nullptr)
        {
            // The indices are assigned after registration because producing the Shader below needs
            // its type record to have a runtime index. The other branch covers types that were
            // registered without having been indexed yet.
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordShader.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        // The object belongs to the caller, who hands it to DeleteObject when done. The ASSERT
        // checks that follow in the tests return from the test body at once.
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        // The data goes through its serialized bytes instead of being copied across, so the tests
        // check what survives writing and reading, not the builder's own tables.
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        return shader;
    }

    // The sub-program record of one blob entry, null when it is missing or does not read.
    std::unique_ptr<SerializedSubProgram, void (*)(SerializedSubProgram*)> ReadEntry(const Shader& shader, uint32_t index)
    {
        // GetProgramBlobEntry fills the pointer and the size, and the record is parsed only if it
        // succeeds. The code offset is a required output that nothing here uses.
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        size_t codeOffset = 0;
        SerializedSubProgram* record = shader.GetProgramBlobEntry(index, &data, &size) ? ReadSubProgramBlob(data, data + size, codeOffset) : nullptr;
        // The record is released by the blob's own delete function. A unique_ptr does not call its
        // deleter on null, so a missing entry needs no special case.
        return {record, DeleteSubProgramFromBlob};
    }

    // Decodes one stage of an entry's code, where stage 0 is the vertex stage and stage 1 the
    // fragment stage. A stage that yields no words gives an empty vector, which the first test
    // relies on to show that the later stages are absent.
    std::vector<uint32_t> StageWords(const dynamic_array<uint8_t>& code, int stage)
    {
        // The decoder needs an engine array, here from the temporary allocator. The words are
        // copied into a std::vector so that they outlive this call and compare directly with
        // EXPECT_EQ.
        dynamic_array<uint32_t> words(kMemTempAlloc);
        DecodeStageSpirv(code.data(), code.size(), stage, words);
        return std::vector<uint32_t>(words.begin(), words.end());
    }

    // Copies out the committed module of that name. An unknown name gives an empty vector, so
    // callers must assert that it is not empty before comparing, or two empty results would count
    // as a match.
    std::vector<uint32_t> ModuleWords(const char* name)
    {
        size_t count = 0;
        const uint32_t* words = FindVulkanBuiltinModule(name, count);
        return words != nullptr ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>();
    }

    // Every built-in shader with a Vulkan form, and the lit and billboard shaders the data builder
    // writes.
    std::vector<ShaderFileData> MakeBuiltinShaders()
    {
        // The two name lists are walked in full, so a shader added to either is picked up by the
        // tests that use this function. The shaders pushed one at a time below have to be extended
        // by hand.
        std::vector<ShaderFileData> shaders;
        for (const char* name : GetHiddenShaderNames())
            shaders.push_back(MakeHiddenShaderData(name));
        for (const char* name : kCubeFilterShaderNames)
            shaders.push_back(MakeCubeFilterShaderData(name));
        shaders.push_back(MakeErrorShaderData());
        shaders.push_back(MakeProjectorShaderData("Kavri/Test/Projector"));
        shaders.push_back(MakeLitShaderData("Kavri/Lit"));
        shaders.push_back(MakeFlatFaceSkyShaderData());
        shaders.push_back(MakeShadowedLitShaderData("Kavri/Test/ShadowedLit"));
        shaders.push_back(MakeCopyDepthShaderData());
        shaders.push_back(MakeCompositingShaderData());
        shaders.push_back(MakeBillboardShaderData());
        return shaders;
    }

    // The pass of each vertex entry (2k) in sub-shader order, as the blob entries follow them: a
    // pass with keyword variants once per variant.
    std::vector<const SerializedPass*> Passes(const ShaderFileData& data)
    {
        // The pointers refer into the data passed in, so the result is valid only while that data
        // lives and its pass lists stay unchanged.
        std::vector<const SerializedPass*> passes;
        // A pass is repeated once per sub-program in its m_Programs[1] list, and at least once
        // when that list is empty. A plain pass followed by one with three variants gives four
        // items, whose vertex entries are 0, 2, 4 and 6.
        for (const SerializedSubShader& subShader : data.m_ParsedForm.m_SubShaders)
            for (const SerializedPass& pass : subShader.m_Passes)
                passes.insert(passes.end(), std::max<size_t>(1, pass.m_Programs[1].m_SubPrograms.size()), &pass);
        return passes;
    }

    // Counts vertex entries, not passes: a pass with three variants adds three. Loops over k up to
    // this number read blob entry 2k.
    uint32_t PassCount(const ShaderFileData& data)
    {
        return uint32_t(Passes(data).size());
    }

    // The byte offsets of the module's named struct members (OpMemberName and OpMemberDecorate
    // Offset), by member name: what the compiler laid the uniform blocks out as.
    std::map<std::string, uint32_t> MemberOffsets(const std::vector<uint32_t>& words)
    {
        // Both maps are keyed by the struct's type id and the member's index, the pair that the
        // two kinds of instruction share. Names and offsets come from separate instructions, so
        // they are gathered first and joined after the walk.
        std::map<std::pair<uint32_t, uint32_t>, std::string> names;
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets;
        // A SPIR-V module starts with a five-word header, so the first instruction is at word 5.
        for (size_t at = 5; at < words.size();)
        {
            // The first word of an instruction holds its length in words in the upper half,
            // counting itself, and its opcode in the lower half. For example 0x00050048 is five
            // words of opcode 72.
            const uint32_t count = words[at] >> 16;
            const uint32_t opcode = words[at] & 0xFFFFu;
            // A length of zero would keep the loop in place forever, and one that runs past the
            // end would read outside the vector. Either ends the walk with what has been found so
            // far.
            if (count == 0 || at + count > words.size())
                break;
            // Opcode 6 is OpMemberName: the type id, the member index, then the name. Four words
            // is the least that leaves room for any text.
            if (opcode == 6 && count >= 4)
            {
                // The name is packed into the remaining words and ended by a zero byte. The bound
                // keeps the scan inside the instruction: a length of 5 leaves two words, so at
                // most 8 bytes.
                const char* text = reinterpret_cast<const char*>(&words[at + 3]);
                names[{words[at + 1], words[at + 2]}] = std::string(text, strnlen(text, (count - 3) * 4));
            }
            // Opcode 72 is OpMemberDecorate and decoration 35 is Offset, whose value is the fifth
            // word. Other member decorations, such as the matrix stride, fail the last test.
            if (opcode == 72 && count >= 5 && words[at + 3] == 35)
                offsets[{words[at + 1], words[at + 2]}] = words[at + 4];
            at += count;
        }
        // Members without an Offset are left out, since they are not part of a laid out block. The
        // result is keyed by name alone, so if two structs share a member name, the one with the
        // higher type id is kept.
        std::map<std::string, uint32_t> result;
        for (const auto& [member, name] : names)
            if (offsets.count(member) != 0)
                result[name] = offsets[member];
        return result;
    }

    // Tells whether the data carries a table for the renderer. The renderer is first mapped to its
    // shader compiler platform, because that is what the list of platforms stores.
    bool HasPlatform(const ShaderFileData& data, int32_t renderer)
    {
        for (uint32_t platform : data.platforms)
            if (platform == uint32_t(GetShaderCompilerPlatform(renderer)))
                return true;
        return false;
    }
}

// Compares the loaded record field by field with the pass description it was built from. It shows
// that nothing is lost or reordered between description and record; whether the offsets suit the
// modules is checked by the next test.
TEST(VulkanBuiltinShaders, EveryHiddenShaderPassReadsBackWithBothStagesAndItsParameters)
{
    // The test device has to be in place before ReadShader, since the table that gets unpacked is
    // the one for the running platform.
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
        // Blob entries come in pairs, the vertex entry at 2k and the fragment entry at 2k + 1, so
        // pass 1 uses entries 2 and 3. Indexing by pass works here as long as a hidden shader's
        // pass has a single variant.
        for (uint32_t k = 0; k < passes.size(); ++k)
        {
            // The pointer can be followed without a check because the Vulkan platform was asserted
            // above, and that table is written only if each pass has a Vulkan form.
            const VulkanPassProgram& vulkan = *passes[k].vulkan;
            auto vertex = ReadEntry(*shader, 2 * k);
            ASSERT_NE(nullptr, vertex);
            EXPECT_EQ(kShaderGpuProgramSPIRV, vertex->m_GpuProgramType);
            const std::vector<uint32_t> vertexModule = ModuleWords(vulkan.vertexModule);
            const std::vector<uint32_t> fragmentModule = ModuleWords(vulkan.fragmentModule);
            // Without these two checks a misspelt module name would give an empty vector, which
            // would equal a stage that failed to decode.
            ASSERT_FALSE(vertexModule.empty());
            ASSERT_FALSE(fragmentModule.empty());
            // The whole module is compared word for word, so the stored SMOL-V must decode to
            // exactly the committed SPIR-V.
            EXPECT_EQ(vertexModule, StageWords(vertex->m_ProgramCode, 0));
            EXPECT_EQ(fragmentModule, StageWords(vertex->m_ProgramCode, 1));
            // The built-in passes use just the vertex and fragment stages, so the entry must hold
            // no code for the remaining ones.
            for (int stage = 2; stage < kVKProgramStageCount; ++stage)
                EXPECT_TRUE(StageWords(vertex->m_ProgramCode, stage).empty());
            EXPECT_EQ(int32_t(vulkan.channelMask), vertex->m_Channels.m_SourceMap);
            // The sizes are asserted, not just expected, because the loop below indexes the
            // buffers and their bindings with the description's count.
            ASSERT_EQ(vulkan.buffers.size(), vertex->m_ConstantBuffers.size());
            ASSERT_EQ(vulkan.buffers.size(), vertex->m_ConstantBufferBindings.size());
            for (size_t b = 0; b < vulkan.buffers.size(); ++b)
            {
                EXPECT_STREQ(vulkan.buffers[b].name, vertex->m_ConstantBuffers[b].m_Name.c_str());
                // The index of a binding holds the packed binding word, not a plain binding
                // number. The tests below take the stage and the binding out of it.
                EXPECT_EQ(int32_t(vulkan.buffers[b].bindingWord), vertex->m_ConstantBufferBindings[b].m_Index);
                // The description keeps a block's values in one list while the record splits them
                // into vectors and matrices, so it is the sum of the two that must match.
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

// Compares each uniform value's offset in the record with the Offset decorations inside the
// decoded modules. A wrong offset would not fail at load time; the shader would simply read other
// bytes, so it has to be caught here.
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
        // A shader without passes would skip the loop below and pass without having checked
        // anything.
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
                // This is the SPIR-V magic number, the first word of a module in the host's byte
                // order. It shows that the decoder produced a real module and not just some words.
                EXPECT_EQ(0x07230203u, words[0]);
            }
            // Each block's values at the offsets of the members of that name in the module of
            // the stage the block's binding names.
            ASSERT_EQ(vertex->m_ConstantBuffers.size(), vertex->m_ConstantBufferBindings.size());
            for (size_t b = 0; b < vertex->m_ConstantBuffers.size(); ++b)
            {
                const ConstantBuffer& buffer = vertex->m_ConstantBuffers[b];
                const uint32_t word = uint32_t(vertex->m_ConstantBufferBindings[b].m_Index);
                // Bit 26 of the binding word marks a block of the vertex stage. With the bit set,
                // as in 0x04000000, the module of stage 0 is searched, and with it clear the
                // module of stage 1.
                const int stage = (word >> 26) & 1u ? 0 : 1;
                const std::map<std::string, uint32_t> offsets = MemberOffsets(StageWords(vertex->m_ProgramCode, stage));
                // Vectors and matrices are checked alike: for both, m_Index is the byte offset
                // inside the block.
                std::vector<std::pair<std::string, int32_t>> values;
                for (const VectorParameter& value : buffer.m_VectorParams)
                    values.emplace_back(value.m_Name.c_str(), value.m_Index);
                for (const MatrixParameter& value : buffer.m_MatrixParams)
                    values.emplace_back(value.m_Name.c_str(), value.m_Index);
                // A block with no values would otherwise pass without one comparison.
                ASSERT_FALSE(values.empty());
                for (const auto& [valueName, offset] : values)
                {
                    SCOPED_TRACE(valueName);
                    // This has to be an assertion, since at() on the next line throws for a name
                    // the module does not have. It also catches a value whose name differs from
                    // the member's.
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
    // The two forms differ only in the fragment module's name, so the unknown name alone accounts
    // for the different result. Neither declares uniform blocks or textures.
    const VulkanPassProgram known = {"Error_vert_plain", "Error_frag_plain", 1u, {}, {}};
    const VulkanPassProgram unknown = {"Error_vert_plain", "Missing_frag_plain", 1u, {}, {}};
    // The first pass has a usable form in each case, so the failing cases show that one bad pass
    // is enough to drop the table for the whole shader.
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
        // The pass is doubled because two program texts are given below, one for each pass.
        parsed.m_SubShaders[0].m_Passes.push_back(parsed.m_SubShaders[0].m_Passes[0]);
        const ShaderFileData data = MakeGLSLShaderData("Test/TwoPasses", parsed,
            {GLSLPassText{"void main() {}\n", "void main() {}\n", 300, c.first}, GLSLPassText{"void main() {}\n", "void main() {}\n", 300, c.second}});
        EXPECT_EQ(c.vulkan, HasPlatform(data, kGfxRendererVulkan));
        // The count shows that the two GL tables are still there when the Vulkan one is left out:
        // three platforms with it, two without.
        EXPECT_EQ(c.vulkan ? 3u : 2u, data.platforms.size());
    }
}

namespace
{
    // One RGBA8 colour (left ready to copy from) and, when asked, one 32-bit float depth
    // attachment: what the built-in passes write.
    VkRenderPass CreateTargetRenderPass(VkDevice device, bool depthAttachment)
    {
        // Zeroing leaves the initial layout as undefined, so the old contents may be dropped. That
        // fits the clear on load below and lets a new image be used without a barrier before the
        // pass.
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
            // The pass itself moves the colour image to the transfer source layout when it ends,
            // so a caller can record a copy right after it without a layout transition.
            attachments[i].finalLayout = i == 0 ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        }
        const VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        // Without depth the reference is null and the attachment count below is 1, so the second
        // description is filled in but ignored.
        subpass.pDepthStencilAttachment = depthAttachment ? &depth : nullptr;
        // Makes the colour writes visible to a copy recorded after the pass. The dependency Vulkan
        // adds by itself at the end of a pass gives no access to later transfers, so the copy
        // could otherwise read the target too early.
        VkSubpassDependency toTransfer = {};
        toTransfer.srcSubpass = 0;
        toTransfer.dstSubpass = VK_SUBPASS_EXTERNAL;
        toTransfer.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        toTransfer.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        toTransfer.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        toTransfer.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        VkRenderPassCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.dependencyCount = 1;
        info.pDependencies = &toTransfer;
        info.attachmentCount = depthAttachment ? 2 : 1;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        // A failure is returned as a null handle for the caller to assert on. On success the
        // caller destroys the render pass.
        return vk.vkCreateRenderPass(device, &info, nullptr, &renderPass) == VK_SUCCESS ? renderPass : VK_NULL_HANDLE;
    }

    // A pipeline of the program's inputs: one four-float vertex attribute per location the vertex
    // stage reads, everything else default. Creating it checks the stages' interface and the
    // layout against the modules' resources.
    VkPipeline CreatePassPipeline(VkDevice device, const VKPipelineProgram& inputs, VkRenderPass renderPass, bool writesColor)
    {
        // Attributes are packed in the order of the channels, 16 bytes each. The offset is worked
        // out from the size before the push, so the first attribute lies at 0 and the second at
        // 16.
        std::vector<VkVertexInputAttributeDescription> attributes;
        for (uint32_t channel = 0; channel < kMaxPipelineVertexAttributes; ++channel)
            if ((inputs.builtinMask >> channel) & 1u)
                attributes.push_back({uint32_t(inputs.builtinLocations[channel]), 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * uint32_t(attributes.size())});
        // Slots that the program does not use are null and skipped, because Vulkan wants a dense
        // array of stages.
        std::vector<VkPipelineShaderStageCreateInfo> stages;
        for (uint32_t slot = 0; slot < kPipelineStageSlotCount; ++slot)
            if (inputs.stages[slot] != nullptr)
                stages.push_back(*inputs.stages[slot]);
        // The stride is the sum of the attributes: two channels give 32 bytes. A caller that draws
        // must lay out its vertices the same way, four floats per channel in channel order.
        const VkVertexInputBindingDescription binding = {0, 16 * uint32_t(attributes.size()), VK_VERTEX_INPUT_RATE_VERTEX};
        VkPipelineVertexInputStateCreateInfo vertexInput = {};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &binding;
        vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
        vertexInput.pVertexAttributeDescriptions = attributes.data();
        // Kept as a local that lives until the create call, since the create info refers to its
        // sub-states by pointer.
        const FixedTargetPipelineStates fixedStates;
        // The depth test passes for any value but still writes depth, so the state is valid for
        // depth-only passes too. Vulkan ignores it when the subpass has no depth attachment.
        VkPipelineDepthStencilStateCreateInfo depth = {};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        VkPipelineColorBlendAttachmentState blendAttachment = {};
        // The mask is closed for a pass that writes no colour, because an attachment the fragment
        // stage does not write would receive undefined values. The blend state itself stays, as
        // its count must match the subpass's one colour attachment.
        blendAttachment.colorWriteMask = writesColor ? 0xF : 0;
        VkPipelineColorBlendStateCreateInfo blend = {};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
        VkGraphicsPipelineCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = uint32_t(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &vertexInput;
        fixedStates.Apply(info);
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.layout = inputs.pipelineLayout;
        info.renderPass = renderPass;
        VkPipeline pipeline = VK_NULL_HANDLE;
        // No pipeline cache is used, so each call builds the pipeline from its inputs. Failure
        // gives a null handle, and the caller destroys what it gets.
        return vk.vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) == VK_SUCCESS ? pipeline : VK_NULL_HANDLE;
    }
}

// Takes each vertex entry through the steps a renderer would: blob record, sub-program, GPU
// program, pipeline inputs, pipeline. Nothing is drawn; the checks are that each step succeeds and
// that the vertex inputs agree with the record.
TEST(VulkanLavapipe, EveryBuiltinShaderPassBecomesASupportedProgramAndPipeline)
{
    LavapipeTestHarness harness;
    // The test is skipped only if validation was asked for and the loader works but has no such
    // layer. The loader is loaded first because the layer query goes through it. If it cannot be
    // loaded, the test goes on and fails at the context instead.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> graphicsCaps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*graphicsCaps, *context);
    {
        // The inner scope makes the test device and the layout cache go away before the context
        // they depend on is destroyed at the end of the test.
        ScopedProgramTestDevice device;
        DescriptorSetLayoutCache cache(context->device);
        // One render pass with depth serves every pipeline, as passes that write colour and passes
        // that write only depth both fit it.
        const VkRenderPass renderPass = CreateTargetRenderPass(context->device, true);
        ASSERT_NE(VK_NULL_HANDLE, renderPass);
        // Both forms of the fragment stage's uniform block: a descriptor, and push constants.
        for (bool pushConstants : {false, true})
        {
            // The capabilities are built anew each round and just this one flag is overridden. The
            // scope that hands them to program creation lasts for the round, so each program is
            // created under the form being tested.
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
                    // Creation needs the parameters and channel targets beside the code: they say
                    // which binding each resource has and which input each channel feeds.
                    GpuProgramCreationData data;
                    data.parameters = variant->GetParameters();
                    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
                        data.channelTargets[i] = variant->GetChannelTargets()[i];
                    GpuProgramVK* program = static_cast<GpuProgramVK*>(CreateGpuProgramVK(variant->GetCode(), data, kMemGfxDevice));
                    ASSERT_NE(nullptr, program);
                    // These are expectations and not assertions, so one bad pass is reported and
                    // the remaining shaders are still checked.
                    EXPECT_TRUE(program->IsSupported());
                    EXPECT_NE(0u, program->modules[0]);
                    EXPECT_NE(0u, program->modules[1]);
                    EXPECT_NE(0u, program->layout.pipelineLayout);
                    // The vertex stage reads the locations of the channels the entry names.
                    EXPECT_EQ(record->m_Channels.m_SourceMap, int32_t(program->vertexInputMask));
                    VKPipelineProgram inputs = {};
                    EXPECT_TRUE(GetProgramPipelineInputs(*program, inputs));
                    EXPECT_NE(nullptr, inputs.stages[0]);
                    EXPECT_NE(nullptr, inputs.stages[1]);
                    // The callback is optional. When there is one it must run before the pipeline
                    // is created, because that is when Vulkan reads specialization constants.
                    if (inputs.fillSpecializationData != nullptr)
                        inputs.fillSpecializationData(inputs.specializationContext, 0);
                    // Passes repeats a pass for each of its variants, so index k here names the
                    // same pass as blob entry 2k. A colour mask of zero marks a pass that writes
                    // only depth.
                    const bool writesColor = Passes(builtin)[k]->m_State.rtBlend[0].colMask.val != 0.0f;
                    const VkPipeline pipeline = CreatePassPipeline(context->device, inputs, renderPass, writesColor);
                    EXPECT_NE(VK_NULL_HANDLE, pipeline);
                    // Destroying a null handle does nothing, so this also holds after a failed
                    // creation.
                    vk.vkDestroyPipeline(context->device, pipeline, nullptr);
                    // The program goes before the sub-program whose code and parameters it was
                    // created from, and both go before the Shader.
                    KAVRI_DELETE(program, kMemGfxDevice);
                    KAVRI_DELETE(variant, kSubProgramLabel);
                }
                DeleteObject(shader);
            }
        }
        vk.vkDestroyRenderPass(context->device, renderPass, nullptr);
    }
    // The callback was created on the context's instance, so it has to be detached while that
    // instance still exists.
    harness.DetachCallback();
    DestroyVulkanContext();
}

namespace
{
    // Barrier of a whole single-level colour image from one layout to another.
    void TransitionImage(VkCommandBuffer commands, uint64_t image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
        VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
    {
        // The image must have been created with a single mip level and layer, as the range covers
        // just those. The caller gives the access masks and stages, since they depend on what
        // comes before and after.
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        // Ignoring the families states that the image stays with the same queue family and only
        // its layout changes.
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = U64ToHandle<VkImage>(image);
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vk.vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    }

    // Copies to the start of a buffer that must be host visible, mapped and at least as large as
    // the data.
    void WriteBuffer(VkDevice device, VKBufferResource* buffer, const void* data, size_t size)
    {
        std::memcpy(buffer->GetMappedPointer(), data, size);
        // On memory that is not coherent the device may not see host writes until they are
        // flushed. Flushing the whole range avoids having to round the size to the device's flush
        // granularity.
        if (!buffer->IsHostCoherent())
            FlushMappedRange(device, &buffer->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
    }
}

// "Hidden/BlitCopy" as written: its uniform block filled at the record's offsets, a 2x2 source
// through its texture binding and the unit quad through its channels' locations cover the 64x64
// target with the four texels, one per quadrant.
TEST(VulkanLavapipe, TheBlitCopyDrawsItsSourceTexelsOverTheTarget)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> graphicsCaps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*graphicsCaps, *context);
    const VkDevice device = context->device;
    {
        ScopedProgramTestDevice testDevice;
        // These helpers are destroyed in reverse order at the end of the scope, while the device
        // still exists. The images and buffers they helped create are destroyed by hand before
        // that.
        DescriptorSetLayoutCache cache(device);
        VKBufferManager manager(context->physicalDevice, device);
        VKFramebufferCache framebuffers(device);
        // The capabilities are left as the device reports them. The code below supplies the
        // uniform block through a descriptor, so it depends on the program having been created in
        // that form.
        ProgramCreationScope scope(device, &cache, ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits()));
        Shader* shader = ReadShader(MakeHiddenShaderData("Hidden/BlitCopy"));
        auto record = ReadEntry(*shader, 0);
        ASSERT_NE(nullptr, record);
        SubProgram* variant = SubProgram::CreateFromSerialized(*record, nullptr, shader);
        ASSERT_NE(nullptr, variant);
        GpuProgramCreationData data;
        data.parameters = variant->GetParameters();
        for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
            data.channelTargets[i] = variant->GetChannelTargets()[i];
        GpuProgramVK* program = static_cast<GpuProgramVK*>(CreateGpuProgramVK(variant->GetCode(), data, kMemGfxDevice));
        ASSERT_TRUE(program->IsSupported());
        VKPipelineProgram inputs = {};
        ASSERT_TRUE(GetProgramPipelineInputs(*program, inputs));
        if (inputs.fillSpecializationData != nullptr)
            inputs.fillSpecializationData(inputs.specializationContext, 0);
        // The provider supplies the layout of descriptor set 0 further down, so it must exist
        // before anything is allocated from it.
        ASSERT_NE(nullptr, program->layout.providers[0]);

        // The block: the unit square onto the whole target, the texture coordinates as they come.
        ASSERT_EQ(1u, record->m_ConstantBuffers.size());
        const ConstantBuffer& block = record->m_ConstantBuffers[0];
        // Exactly one matrix and one vector are required, because the values below are written to
        // the first of each without looking at names.
        ASSERT_EQ(1u, block.m_MatrixParams.size());
        ASSERT_EQ(1u, block.m_VectorParams.size());
        // The block has the size the record states and starts at zero, so any padding between the
        // values is defined.
        std::vector<uint8_t> uniforms(size_t(block.m_Size), 0);
        // The matrix is stored by columns: scale by 2, then move by -1. The corner 0 goes to -1
        // and the corner 1 to 1, so the unit square fills clip space.
        const float matrixVP[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
        const float scaleOffset[4] = {1, 1, 0, 0};
        // The values are placed at the offsets read back from the record, so a wrong offset would
        // show up in the drawn image.
        std::memcpy(uniforms.data() + block.m_MatrixParams[0].m_Index, matrixVP, sizeof(matrixVP));
        std::memcpy(uniforms.data() + block.m_VectorParams[0].m_Index, scaleOffset, sizeof(scaleOffset));
        // Position and texture coordinate of each vertex, four floats each.
        std::vector<float> vertices;
        // Two triangles that share the diagonal from (1, 0) to (0, 1). Both run the same way
        // round, so they face the same side.
        const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        // Eight floats make a vertex of 32 bytes, the stride CreatePassPipeline works out for two
        // channels. The position gets w = 1 so that the matrix's translation applies.
        for (const float* corner : corners)
            vertices.insert(vertices.end(), {corner[0], corner[1], 0, 1, corner[0], corner[1], 0, 0});
        // The first two texels are the row at v = 0 and the last two the row below it. Four
        // different colours make a flipped or swapped axis visible.
        const uint8_t texels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

        // The four buffers are requested as host visible because the test writes or reads them
        // through mapped pointers. Coherent memory is not requested, which is why the flush and
        // the invalidate are conditional.
        VKBufferResource* uniformBuffer = manager.CreateBufferResource(uniforms.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        VKBufferResource* vertexBuffer = manager.CreateBufferResource(vertices.size() * 4, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        VKBufferResource* staging = manager.CreateBufferResource(sizeof(texels), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        // Room for 64 x 64 pixels of four bytes, 16384 in all, packed without row padding.
        VKBufferResource* readBack = manager.CreateBufferResource(64 * 64 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_TRUE(uniformBuffer != nullptr && vertexBuffer != nullptr && staging != nullptr && readBack != nullptr);
        WriteBuffer(device, uniformBuffer, uniforms.data(), uniforms.size());
        WriteBuffer(device, vertexBuffer, vertices.data(), vertices.size() * 4);
        WriteBuffer(device, staging, texels, sizeof(texels));

        const VKImageCreationContext imageContext = {device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &framebuffers};
        VKImage* source = CreateImage(imageContext, kVKImageDimension2D, 1, VkExtent3D{2, 2, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1, false, VK_FORMAT_UNDEFINED);
        VKImage* target = CreateImage(imageContext, kVKImageDimension2D, 1, VkExtent3D{64, 64, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 1, false, VK_FORMAT_UNDEFINED);
        ASSERT_TRUE(source != nullptr && target != nullptr);
        // The main views are used by the descriptor and the framebuffer below. The identity
        // swizzle is required for a view used as an attachment.
        for (VKImage* image : {source, target})
            image->CreateViews(device, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_UNDEFINED);

        VkSamplerCreateInfo samplerInfo = {};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        // Nearest filtering keeps the source texels unblended, so the read back pixels can be
        // compared for equality.
        samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_NEAREST;
        samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        VkSampler sampler = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateSampler(device, &samplerInfo, nullptr, &sampler));
        // The pool holds exactly what one set needs, and freeing the pool later frees the set.
        const VkDescriptorPoolSize poolSizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
        VkDescriptorPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = poolSizes;
        VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool));
        const VkDescriptorSetLayout setLayout = program->layout.providers[0]->GetLayout();
        VkDescriptorSetAllocateInfo setInfo = {};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = descriptorPool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &setLayout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkAllocateDescriptorSets(device, &setInfo, &set));
        // The range covers the whole block, so the only dynamic offset that stays inside the
        // buffer is 0, the one given when the set is bound.
        const VkDescriptorBufferInfo bufferInfo = {U64ToHandle<VkBuffer>(uniformBuffer->GetBuffer()), 0, uniforms.size()};
        // The layout named here must be the one the image is in when the draw runs. The second
        // barrier on the source image puts it there.
        const VkDescriptorImageInfo imageInfo = {sampler, U64ToHandle<VkImageView>(source->mainView), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[2] = {};
        for (VkWriteDescriptorSet& write : writes)
        {
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.descriptorCount = 1;
        }
        // The record stores a packed word, so the binding number is taken out of it. Writing to
        // the bindings found in the record tests that they match the program's set layout.
        writes[0].dstBinding = BindingOfWord(uint32_t(record->m_ConstantBufferBindings[0].m_Index));
        // The type must be the one in the program's set layout, and as a dynamic buffer it needs
        // an offset at bind time.
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].dstBinding = BindingOfWord(uint32_t(record->m_TextureParams[0].m_Index));
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &imageInfo;
        vk.vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

        // The target has no depth, so the single-attachment form is used. The pipeline and the
        // framebuffer are both made with this same render pass, which keeps them compatible.
        const VkRenderPass renderPass = CreateTargetRenderPass(device, false);
        ASSERT_NE(VK_NULL_HANDLE, renderPass);
        const VkPipeline pipeline = CreatePassPipeline(device, inputs, renderPass, true);
        ASSERT_NE(VK_NULL_HANDLE, pipeline);
        const VkImageView view = U64ToHandle<VkImageView>(target->mainView);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = framebufferInfo.height = 64;
        framebufferInfo.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer));
        VkCommandPoolCreateInfo commandPoolInfo = {};
        commandPoolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Command buffers may be submitted only to queues of their pool's family, so the pool
        // takes the context's.
        commandPoolInfo.queueFamilyIndex = context->queueFamilyIndex;
        VkCommandPool commandPool = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateCommandPool(device, &commandPoolInfo, nullptr, &commandPool));
        VkCommandBuffer commands = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, AllocatePrimaryCommandBuffer(device, commandPool, &commands));

        BeginOneTimeCommands(commands);
        // Starting from the undefined layout drops the old contents, which is fine because the
        // copy overwrites the whole image.
        TransitionImage(commands, source->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // The row length and image height are left at zero, which means tightly packed texels: 2 x
        // 2 x 4 is the 16 bytes of the staging buffer.
        VkBufferImageCopy upload = {};
        upload.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        upload.imageExtent = {2, 2, 1};
        vk.vkCmdCopyBufferToImage(commands, U64ToHandle<VkBuffer>(staging->GetBuffer()), U64ToHandle<VkImage>(source->image),
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &upload);
        // Makes the copied texels visible to the fragment stage before it samples them, and moves
        // the image to the layout given in the descriptor.
        TransitionImage(commands, source->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        // The clear is zero in all four channels, while the four texels have an alpha of 255. A
        // quadrant the quad misses can therefore not pass as drawn.
        VkClearValue clear = {};
        VkRenderPassBeginInfo passBegin = {};
        passBegin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passBegin.renderPass = renderPass;
        passBegin.framebuffer = framebuffer;
        passBegin.renderArea = {{0, 0}, {64, 64}};
        passBegin.clearValueCount = 1;
        passBegin.pClearValues = &clear;
        vk.vkCmdBeginRenderPass(commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const uint32_t dynamicOffset = 0;
        // The set has one dynamic uniform buffer, so exactly one offset must be given.
        vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, inputs.pipelineLayout, 0, 1, &set, 1, &dynamicOffset);
        const VkBuffer vertexHandle = U64ToHandle<VkBuffer>(vertexBuffer->GetBuffer());
        const VkDeviceSize vertexOffset = 0;
        vk.vkCmdBindVertexBuffers(commands, 0, 1, &vertexHandle, &vertexOffset);
        // No viewport or scissor is recorded in this command buffer, so the pipeline has to carry
        // them as fixed state.
        vk.vkCmdDraw(commands, 6, 1, 0, 0);
        vk.vkCmdEndRenderPass(commands);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {64, 64, 1};
        // The target is already in the transfer source layout through the render pass's final
        // layout, and the pass's dependency orders the copy after the colour writes.
        vk.vkCmdCopyImageToBuffer(commands, U64ToHandle<VkImage>(target->image), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            U64ToHandle<VkBuffer>(readBack->GetBuffer()), 1, &region);
        // Waiting for the submission does not by itself make the copy's writes visible to the
        // host; this barrier does.
        VkMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
        vk.vkEndCommandBuffer(commands);
        SubmitAndWait(*context, commands);
        // Memory that is not coherent may still show the host old data, so its range is
        // invalidated after the device has finished and before the pixels are read.
        if (!readBack->IsHostCoherent())
            InvalidateMappedRange(device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);

        // Row 0 is the top of the target, where the quad's v = 0 edge lies.
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        for (int quadrant = 0; quadrant < 4; ++quadrant)
        {
            // Samples the middle of each quadrant, away from the edges between texels. Quadrant 3
            // gives x = 48 and y = 48, which is byte 4 * (48 * 64 + 48) = 12480.
            const int x = 16 + 32 * (quadrant % 2), y = 16 + 32 * (quadrant / 2);
            const uint8_t* pixel = pixels + 4 * (y * 64 + x);
            EXPECT_EQ(0, std::memcmp(texels[quadrant], pixel, 4)) << "quadrant " << quadrant << ": " << int(pixel[0]) << " " << int(pixel[1])
                                                                   << " " << int(pixel[2]) << " " << int(pixel[3]);
        }

        // The submission has been waited for, so the device no longer uses any of these and they
        // can be destroyed at once. The command buffer goes with its pool.
        vk.vkDestroyCommandPool(device, commandPool, nullptr);
        vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
        vk.vkDestroyPipeline(device, pipeline, nullptr);
        vk.vkDestroyRenderPass(device, renderPass, nullptr);
        vk.vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        vk.vkDestroySampler(device, sampler, nullptr);
        // The images are destroyed after the framebuffer and the descriptor pool that referred to
        // their views, and while the manager that supplied their memory still exists.
        for (VKResource* resource : std::initializer_list<VKResource*>{uniformBuffer, vertexBuffer, staging, readBack, source, target})
            VKResource::DestroyResourceNow(resource);
        KAVRI_DELETE(program, kMemGfxDevice);
        KAVRI_DELETE(variant, kSubProgramLabel);
        DeleteObject(shader);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
