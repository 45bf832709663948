// Vulkan graphics programs on the fake driver: modules per stage, placeholders for what the device
// cannot run, the reflected descriptor sets, pipeline layout and push constants, expressions and
// their specialization constants, destruction; and on lavapipe, one program made and expression
// variants drawn.
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

namespace
{
// Checks program creation by filling a parameter description by hand, packing test shaders into a
// blob and comparing the finished program with what the driver was asked for. The fake-driver
// tests go through ProgramFixture, which installs the fake entry points and the process-wide
// inputs, so a program has to be destroyed while its fixture is still alive. Failures are
// expressed through IsSupported and not through a null program, and a refused program still has to
// be deleted. The lavapipe tests send the same blobs and descriptions through a real device, and
// the last one draws with four settings of the specialization data and compares the pixels.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Member order carries the lifetimes. The program entry points are installed over the driver
// declared before them, and destruction runs backwards: the scope clears the process-wide device,
// cache and caps first, then the cache goes, and the fake driver goes last.
struct ProgramFixture
{
    FakeVulkanDriver driver;
    FakeProgramDriver programs{driver};
    DescriptorSetLayoutCache cache{kDevice};
    // Starts with the optional features of FullProgramDeviceCaps. A test that wants a weaker or
    // different device changes it before Create, which hands it to program creation.
    VKProgramDeviceCaps caps = FullProgramDeviceCaps();
    std::unique_ptr<ProgramCreationScope> scope;

    // The caller owns the returned program and gives it back through Destroy. The scope stays in
    // place after the call, so the device and cache are still set while the test inspects and
    // destroys the program.
    GpuProgramVK* Create(const dynamic_array<uint8_t>& blob, GpuProgramCreationData& data)
    {
        // One Create per fixture: make_unique builds the new scope before the assignment destroys
        // the old one, and the old one's destructor would clear the device, cache and caps just
        // set. Tests that loop over cases therefore make a fixture per pass.
        scope = std::make_unique<ProgramCreationScope>(kDevice, &cache, caps);
        return static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob, data, kMemGfxDevice));
    }
    GpuProgramVK* CreatePair(GpuProgramCreationData& data)
    {
        // The number in each pair is the stage slot: 0 is vertex and 1 is fragment. Flags 0 ask
        // for no extra device capability, unlike the flagged case of the placeholder test.
        return Create(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Material_frag_plain"}}), data);
    }
};

// Deletes with the same memory label that Create passed to CreateGpuProgramVK; the two have to
// stay in step.
void Destroy(GpuProgramVK* program)
{
    KAVRI_DELETE(program, kMemGfxDevice);
}
}

TEST(VulkanGpuProgram, VertexAndFragmentCodeGiveTwoModulesAndTheOtherStagesStayOut)
{
    ProgramFixture f;
    GpuProgramCreationData data;
    GpuProgramVK* program = f.CreatePair(data);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_FALSE(program->IsPlaceholder());
    const VkShaderStageFlagBits bits[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        const VkPipelineShaderStageCreateInfo& info = GetStageCreateInfo(*program, stage);
        // Slots from 2 on have no code in this blob. Their create info stays zeroed: sType 0
        // differs from the 18 of a shader stage create info, so an unused slot can be told from a
        // filled one.
        if (stage >= 2)
        {
            EXPECT_EQ(0u, program->modules[stage]);
            EXPECT_EQ(0, int(info.sType));
            continue;
        }
        // Modules are made in slot order. The fake numbers them from its creation count, so the
        // vertex module is 0x5001 and the fragment module 0x5002.
        EXPECT_EQ(f.programs.createdModules[size_t(stage)], program->modules[stage]);
        EXPECT_EQ(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, info.sType);
        EXPECT_EQ(bits[stage], info.stage);
        EXPECT_STREQ("main", info.pName);
        // The description holds no expression parameters, so there is nothing to specialize.
        EXPECT_EQ(nullptr, info.pSpecializationInfo);
    }
    // Whole SPIR-V words reach the driver.
    ASSERT_EQ(2u, f.programs.moduleSizes.size());
    // The driver's codeSize counts bytes while wordCount counts 32-bit words, hence the factor of
    // 4.
    EXPECT_EQ(FindVKTestShader("Transform_vert_plain").wordCount * 4, f.programs.moduleSizes[0]);
    // A parameter description was handed back, and the channel targets became built-in bits.
    EXPECT_NE(nullptr, data.reflectedParameters);

    VKPipelineProgram inputs;
    ASSERT_TRUE(GetProgramPipelineInputs(*program, inputs));
    EXPECT_TRUE(inputs.supported);
    ASSERT_NE(nullptr, inputs.stages[1]);
    EXPECT_EQ(VK_SHADER_STAGE_FRAGMENT_BIT, inputs.stages[1]->stage);
    // The stage array keeps its slots, with null where a stage is absent. Whoever builds a
    // pipeline from it has to skip the gaps, as CreateTestPipeline does.
    EXPECT_EQ(nullptr, inputs.stages[2]);
    EXPECT_EQ(program->layout.pipelineLayout, HandleToU64(inputs.pipelineLayout));
    EXPECT_EQ(program->builtinMask, inputs.builtinMask);
    // Transform.vert reads position, normal and uv at locations 0-2.
    EXPECT_EQ(0x7u, program->vertexInputMask);

    const std::vector<uint64_t> created = f.programs.createdModules;
    Destroy(program);
    // Equal lists mean that each module was destroyed exactly once, in the order of creation.
    EXPECT_EQ(created, f.programs.destroyedModules);
    EXPECT_EQ(1u, f.programs.destroyedPipelineLayouts.size());
}

TEST(VulkanGpuProgram, WhatTheDeviceCannotRunComesBackAsAPlaceholderThatNeverReachesPipelines)
{
    // The last column shows how far creation gets before it gives up. The cube-array texture and
    // the flagged capability are refused before a module exists, so 0. The hull and geometry
    // stages, slots 2 and 4, are refused after the vertex module was made, so 1. A refused
    // fragment module also leaves 1, since the fake lists a handle only when creation succeeds.
    const struct
    {
        const char* what;
        uint32_t flags;
        std::vector<std::pair<int, const char*>> stages;
        int dimension;
        void (*limit)(VKProgramDeviceCaps& caps);
        int failModuleAt;
        size_t modulesCreated;
    } cases[] = {
        {"geometry stage without geometry shaders", 0, {{0, "Transform_vert_plain"}, {4, "Transform_vert_plain"}}, 2,
            [](VKProgramDeviceCaps& c) { c.geometry = false; }, 0, 1},
        {"hull stage without tessellation", 0, {{0, "Transform_vert_plain"}, {2, "Transform_vert_plain"}}, 2,
            [](VKProgramDeviceCaps& c) { c.tessellation = false; }, 0, 1},
        {"cube-array texture without cube arrays", 0, {{0, "Transform_vert_plain"}}, 6,
            [](VKProgramDeviceCaps& c) { c.cubeArrays = false; }, 0, 0},
        {"flagged capability missing", 4, {{0, "Transform_vert_plain"}}, 2,
            [](VKProgramDeviceCaps& c) { c.manyInterpolators = false; }, 0, 0},
        {"fragment module refused", 0, {{0, "Transform_vert_plain"}, {1, "Material_frag_plain"}}, 2,
            [](VKProgramDeviceCaps&) {}, 2, 1},
    };
    for (const auto& c : cases)
    {
        ProgramFixture f;
        // Has to run before Create, which is where the caps are handed over.
        c.limit(f.caps);
        // The fake counts creations from 1, so 0 refuses none and 2 refuses the fragment module
        // after the vertex module has succeeded.
        f.programs.failModuleAt = c.failModuleAt;
        GpuProgramCreationData data;
        // Every case gets this texture, and its dimension is what varies: 6 is the cube array, 2
        // needs no special capability. The word for set 0, binding 1, fragment stage is 1 | 2 <<
        // 26 = 0x08000001.
        data.parameters.AddTextureParam("_MainTex", BindingWord(0, 1, 2), 0, 0, c.dimension, nullptr);
        GpuProgramVK* program = f.Create(MakeVulkanProgramBlob(c.flags, c.stages), data);
        // Creation gives an object even when it refuses the program, so callers have to ask
        // IsSupported instead of testing the pointer.
        ASSERT_NE(nullptr, program) << c.what;
        EXPECT_FALSE(program->IsSupported()) << c.what;
        EXPECT_TRUE(program->IsPlaceholder()) << c.what;
        EXPECT_EQ(c.modulesCreated, f.programs.createdModules.size()) << c.what;
        // Every module made on the way is gone again.
        EXPECT_EQ(f.programs.createdModules, f.programs.destroyedModules) << c.what;
        EXPECT_TRUE(f.programs.pipelineLayouts.empty()) << c.what;
        VKPipelineProgram inputs;
        EXPECT_FALSE(GetProgramPipelineInputs(*program, inputs)) << c.what;
        EXPECT_FALSE(inputs.supported) << c.what;
        EXPECT_EQ(nullptr, inputs.stages[0]) << c.what;
        Destroy(program);
    }
}

TEST(VulkanGpuProgram, ThePerInstanceArrayIsSizedByTheInstanceCountOfTheDescription)
{
    // The hook gets the whole parameter description and answers with an instance count. A null
    // hook and an answer of 0 have the same result: the array keeps the length it was compiled
    // with.
    const struct
    {
        ProgramInstanceCountFunction count;
        uint32_t expected;
    } cases[] = {
        {[](const GpuProgramParameters&) { return 100u; }, 100},
        // Without the instancing code, or for a description it does not instance, the compiled two stay.
        {nullptr, 2},
        {[](const GpuProgramParameters&) { return 0u; }, 2},
    };
    // The hook is process-wide, so the installed one is remembered before the first case replaces
    // it.
    const ProgramInstanceCountFunction installed = GetProgramInstanceCountFunction();
    for (const auto& c : cases)
    {
        ProgramFixture f;
        // Creation consults the hook while it prepares the module, so it has to be in place before
        // Create.
        SetProgramInstanceCountFunction(c.count);
        GpuProgramCreationData data;
        data.parameters.GetConstantBuffers().emplace_back();
        data.parameters.GetConstantBuffers()[0].nameId = PropertyNameToID("KavriInstancingProps");
        data.parameters.GetConstantBuffers()[0].kind = 1;
        data.parameters.GetConstantBuffers()[0].bindIndex = BindingWord(0, 1, 1);
        data.parameters.GetConstantBuffers()[0].size = 128;
        GpuProgramVK* program = f.Create(MakeVulkanProgramBlob(0, {{0, "Instanced_vert_plain"}}), data);
        // Put back right after creation and ahead of the assertions, because a failing ASSERT
        // returns from the test and would otherwise leave the case's hook installed for later
        // tests.
        SetProgramInstanceCountFunction(installed);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_EQ(1u, f.programs.moduleCodes.size());
        // The new length constant: OpConstant {type, the old id bound, count}.
        const std::vector<uint32_t>& words = f.programs.moduleCodes[0];
        // Word 3 of a SPIR-V header is the id bound, which lies above every id in use. It is
        // therefore the first free id, the one an added constant takes.
        const uint32_t newId = FindVKTestShader("Instanced_vert_plain").words[3];
        bool found = false;
        // Starts behind the five header words and tests every word position instead of stepping by
        // instruction. 0x0004002B is a length of 4 words in the high half and opcode 43,
        // OpConstant, in the low half. Comparing the result id as well picks out the added
        // constant. It is expected in all three cases, so even an unchanged length of 2 is written
        // through it.
        for (size_t i = 5; i + 3 < words.size(); ++i)
            if (words[i] == 0x0004002Bu && words[i + 2] == newId)
            {
                found = true;
                EXPECT_EQ(c.expected, words[i + 3]);
            }
        EXPECT_TRUE(found);
        Destroy(program);
    }
}

TEST(VulkanProgramReflection, ParameterKindsGiveTheirDescriptorTypesAndSetsBelowTheHighestGetEmptyLayouts)
{
    ProgramFixture f;
    GpuProgramCreationData data;
    GpuProgramParameters& p = data.parameters;
    // Stage masks as BindingWord takes them: bit 0 is vertex, bit 1 is fragment.
    const uint32_t vertex = 1, fragment = 2;
    p.GetConstantBuffers().emplace_back();
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("PerDraw");
    p.GetConstantBuffers()[0].size = 96;
    // Packs to 2 << 16 | 1 << 26 = 0x04020000. All the resources of this test sit in set 2, which
    // leaves sets 0 and 1 as gaps.
    p.GetConstantBuffers()[0].bindIndex = BindingWord(2, 0, vertex);
    // The texel-view kind in the word decides between the two buffer types: kind 1 here gives a
    // uniform texel buffer, while the next parameter has kind 0 and becomes a storage buffer.
    p.AddBufferParam("_Texels", BindingWord(2, 4, fragment, 1), nullptr, -1, -1);
    p.AddBufferParam("_Records", BindingWord(2, 5, fragment), nullptr, -1, -1);
    p.AddTextureParam("_MainTex", BindingWord(2, 1, fragment), 0, 0, 2, nullptr);
    // The number at the end of the name makes this an input attachment and gives its index, 3. The
    // next parameter has the same prefix but no number and stays an ordinary sampled texture.
    p.AddTextureParam("hlslcc_fbinput3", BindingWord(2, 2, fragment), 0, 0, 2, nullptr);
    p.AddTextureParam("hlslcc_fbinput", BindingWord(2, 3, fragment), 0, 0, 2, nullptr);
    // Three random-write parameters, three descriptor types: a plain word gives a storage image,
    // texel-view kind 2 a storage texel buffer, and the buffer flag a storage buffer. The argument
    // after the word is the slot, here 1, 2 and 5, under which the program later files the word.
    p.AddUAVParam("_Image", BindingWord(2, 6, fragment), 1, nullptr);
    p.AddUAVParam("_TexelTarget", BindingWord(2, 7, fragment, 2), 2, nullptr);
    p.AddUAVParam("_BufferTarget", BindingWord(2, 8, fragment, 0, true), 5, nullptr);
    GpuProgramVK* program = f.CreatePair(data);
    ASSERT_TRUE(program->IsSupported());

    const VKProgramLayout& layout = program->layout;
    // The count is the highest used set plus one, 2 + 1, and not the number of sets that hold
    // something. In the same way bindings 0 to 8 give a highest binding of 8 and a count of 9.
    EXPECT_EQ(3u, layout.setLayoutCount);
    EXPECT_EQ(8u, layout.maxBinding[2]);
    EXPECT_EQ(9u, layout.bindingCount[2]);
    const struct
    {
        uint32_t binding;
        VkDescriptorType type;
    } expected[] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {2, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT},
        {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {4, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER},
        {5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {6, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {7, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER},
        {8, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
    };
    for (const auto& e : expected)
        EXPECT_EQ(int32_t(e.type), layout.declaredTypes[2][e.binding]) << e.binding;
    // -1 marks a binding that no parameter declares.
    EXPECT_EQ(-1, layout.declaredTypes[2][9]);
    // A pipeline layout names its sets by position, so the resources can only be at set 2 if
    // something stands at positions 0 and 1. Those two get providers whose keys have no bindings.
    for (int set = 0; set < 2; ++set)
    {
        ASSERT_NE(nullptr, layout.providers[set]);
        EXPECT_EQ(0, layout.providers[set]->GetKey().bindingCount);
        EXPECT_EQ(-1, layout.declaredTypes[set][0]);
    }
    // The two empty sets share one provider; the stage flags reach the driver.
    EXPECT_EQ(layout.providers[0], layout.providers[1]);
    // Three sets but two driver layouts: one serves both empty sets and the other is for set 2.
    ASSERT_EQ(2u, f.driver.setLayoutBindings.size());
    for (const VkDescriptorSetLayoutBinding& binding : f.driver.setLayoutBindings[0])
        EXPECT_EQ(binding.binding == 0 ? VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT) : VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT),
            binding.stageFlags);
    ASSERT_EQ(1u, f.programs.pipelineLayouts.size());
    const std::vector<uint64_t> setLayouts = {HandleToU64(layout.providers[0]->GetLayout()), HandleToU64(layout.providers[1]->GetLayout()),
        HandleToU64(layout.providers[2]->GetLayout())};
    EXPECT_EQ(setLayouts, f.programs.pipelineLayouts[0].setLayouts);
    // The fixture's caps do not switch on uniforms as push constants, so PerDraw remains an
    // ordinary descriptor.
    EXPECT_TRUE(f.programs.pipelineLayouts[0].pushRanges.empty());

    // Framebuffer input 3 and the random-write slots by their index.
    ASSERT_EQ(4u, program->framebufferInputs.size());
    EXPECT_EQ(2, program->framebufferInputs[3].binding);
    // The entry keeps a description derived from the binding word as well as the bare binding
    // number.
    EXPECT_EQ(BindingDescriptionOf(uint32_t(BindingWord(2, 2, fragment))), program->framebufferInputs[3].description);
    // The words are filed by random-write slot and kept unchanged, flags included: slot 5 holds 8
    // | 2 << 16 | 1 << 25 | 2 << 26 = 0x0A020008. A slot without a parameter, such as 0, holds -1.
    EXPECT_EQ(BindingWord(2, 6, fragment), program->randomWriteWords[1]);
    EXPECT_EQ(BindingWord(2, 7, fragment, 2), program->randomWriteWords[2]);
    EXPECT_EQ(BindingWord(2, 8, fragment, 0, true), program->randomWriteWords[5]);
    EXPECT_EQ(-1, program->randomWriteWords[0]);
    // 96 bytes rounded up to the 256-byte offset alignment.
    EXPECT_EQ(256u, program->constantBufferBytes);
    Destroy(program);
    // Its references given back, each provider went with the program.
    EXPECT_EQ(2u, f.driver.destroyedSetLayouts.size());
}

TEST(VulkanProgramReflection, AProgramWithoutResourcesGetsALayoutWithoutSets)
{
    ProgramFixture f;
    GpuProgramCreationData data;
    // Entries 1 and 6 get a target and the others get -1, for none. The mask has a bit for each
    // entry that has a target, whatever the target is: 1 << 1 | 1 << 6 = 0x42.
    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
        data.channelTargets[i] = i == 1 || i == 6 ? 3 : -1;
    GpuProgramVK* program = f.CreatePair(data);
    EXPECT_EQ(0u, program->layout.setLayoutCount);
    // A pipeline layout is still made, with zero sets, because a pipeline needs one even when its
    // shaders read no resources.
    ASSERT_EQ(1u, f.programs.pipelineLayouts.size());
    EXPECT_TRUE(f.programs.pipelineLayouts[0].setLayouts.empty());
    EXPECT_TRUE(f.driver.setLayoutBindings.empty());
    EXPECT_EQ(0x42u, program->builtinMask);
    Destroy(program);
}

TEST(VulkanProgramReflection, TheFragmentUniformBufferBecomesThePushConstantBlockWithoutABinding)
{
    ProgramFixture f;
    // Off unless a test asks for it, and read during creation, so it is set before CreatePair.
    f.caps.pushConstantUniforms = true;
    GpuProgramCreationData data;
    GpuProgramParameters& p = data.parameters;
    // Material.frag: a 64-byte block at set 1, binding 3; its texture at set 0, binding 1.
    p.GetConstantBuffers().emplace_back();
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("Material");
    p.GetConstantBuffers()[0].size = 64;
    // The word is 3 | 1 << 16 | 2 << 26 = 0x08010003. The layout keeps it below as the mark of the
    // block that became push constants.
    p.GetConstantBuffers()[0].bindIndex = BindingWord(1, 3, 2);
    p.AddTextureParam("mainTexture", BindingWord(0, 1, 2), 0, 0, 2, nullptr);
    GpuProgramVK* program = f.CreatePair(data);
    ASSERT_TRUE(program->IsSupported());
    const VKProgramLayout& layout = program->layout;
    EXPECT_EQ(BindingWord(1, 3, 2), layout.pushConstantWord);
    // An index into the description's constant buffers. This description has a single buffer, so
    // it is 0.
    EXPECT_EQ(0, layout.pushConstantBuffer);
    // The block was the only resource in set 1. Once it is pushed instead of bound, that set has
    // nothing left, gets no provider, and the count falls to the one set that holds the texture.
    EXPECT_EQ(1u, layout.setLayoutCount);
    EXPECT_EQ(0u, layout.maxBinding[1]);
    EXPECT_EQ(nullptr, layout.providers[1]);
    ASSERT_EQ(1u, f.programs.pipelineLayouts.size());
    ASSERT_EQ(1u, f.programs.pipelineLayouts[0].pushRanges.size());
    const VkPushConstantRange& range = f.programs.pipelineLayouts[0].pushRanges[0];
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT), range.stageFlags);
    EXPECT_EQ(0u, range.offset);
    // The range has the buffer's own size, which fits in the 128 bytes of push constants that the
    // fixture's caps allow.
    EXPECT_EQ(64u, range.size);
    Destroy(program);
}

TEST(VulkanProgramReflection, ARefusedPipelineLayoutIsReportedAndMakesTheProgramUnsupported)
{
    ProgramFixture f;
    f.programs.createPipelineLayoutResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    GpuProgramCreationData data;
    // Has to exist before the program is created, since the message is printed during creation.
    LogTestCapture capture;
    GpuProgramVK* program = f.CreatePair(data);
    // The text is compared to the letter, with its source position and the numeric result, so a
    // change to how the error is reported shows up here.
    EXPECT_NE(std::string::npos,
        capture.AllPrinted().find("Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY (-2) file: Runtime/GfxDevice/vulkan/GpuProgramsVK, line: 601\n"))
        << capture.AllPrinted();
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(0u, program->layout.pipelineLayout);
    VKPipelineProgram inputs;
    EXPECT_FALSE(GetProgramPipelineInputs(*program, inputs));
    EXPECT_FALSE(inputs.supported);
    // No pipeline is ever asked of the driver for it.
    VKPipelineKey key;
    // memset also clears padding bytes, which an empty initializer need not do. The program is set
    // afterwards because the clearing would wipe it.
    std::memset(&key, 0, sizeof(key));
    key.program = program;
    const VKPipelineDeviceState deviceState = {};
    EXPECT_EQ(VK_NULL_HANDLE, GetProgramPipeline(*program, key, deviceState));
    // The failed request leaves no entry behind in the program's pipeline cache.
    EXPECT_EQ(0u, program->pipelines.GetEntryCount());
    // The modules are still the program's to destroy.
    Destroy(program);
    EXPECT_EQ(f.programs.createdModules, f.programs.destroyedModules);
    // The driver never gave out a layout handle, so there is none to destroy, although the modules
    // were real and are released.
    EXPECT_TRUE(f.programs.destroyedPipelineLayouts.empty());
}

TEST(VulkanProgramReflection, ExpressionNamesDecodeTheirEscapes)
{
    // The texts are picked for what their encodings contain. "a >= b?" encodes as "YSA+PSBiPw=="
    // and is written "YSAXAPSBiPwXCXC". The first text starts with "ZXF1", whose own X has to be
    // doubled to "ZXXF1".
    const char* texts[] = {"equals(_Mode, 1.0)", "a >= b?", "x/y", "XX", ""};
    for (const char* text : texts)
        EXPECT_STREQ(text, DecodeExpressionName(ExpressionParameterName(text).c_str()).c_str()) << ExpressionParameterName(text);
    // "a>>?" encodes as "YT4+Pw==" and "a??" as "YT8/": the escapes stand for '+', '/' and '='.
    EXPECT_STREQ("a>>?", DecodeExpressionName("YT4XAPwXCXC").c_str());
    EXPECT_STREQ("a??", DecodeExpressionName("YT8XB").c_str());
}

TEST(VulkanProgramReflection, ExpressionsBecomeSpecializationConstantsOfTheStagesThatReadThem)
{
    ProgramFixture f;
    GpuProgramCreationData data;
    GpuProgramParameters& p = data.parameters;
    const std::string first = ExpressionParameterName("_Mode == 1.0");
    const std::string second = ExpressionParameterName("_Tint.x > 0.5");
    const std::string third = ExpressionParameterName("_Mode == 2.0");
    // An expression parameter carries its word where a plain parameter carries a byte offset, and
    // -1 where a plain one names its constant buffer. Here slot 0 is read by vertex and fragment,
    // 3 << 26 = 0x0C000000; the next two are slots 1 and 2 for the fragment stage alone.
    p.AddVectorParam(first.c_str(), ExpressionWord(0, 3), 0, 0, 1, -1, -1, nullptr);
    p.AddVectorParam(second.c_str(), ExpressionWord(1, 2), 0, 0, 1, -1, -1, nullptr);
    p.AddVectorParam(third.c_str(), ExpressionWord(2, 2), 0, 0, 1, -1, -1, nullptr);
    p.GetConstantBuffers().emplace_back();
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("Globals");
    p.GetConstantBuffers()[0].size = 32;
    p.GetConstantBuffers()[0].bindIndex = BindingWord(0, 0, 3);
    // Sits in the same buffer, but no expression mentions it, so it must not appear among the
    // inputs. _Mode is read by two expressions and must appear once, which makes two inputs in
    // all.
    p.AddVectorParam("_Unread", 0, 0, 0, 4, 0, -1, nullptr);
    p.AddVectorParam("_Tint", 16, 0, 0, 4, 0, -1, nullptr);
    p.AddVectorParam("_Mode", 4, 0, 1, 1, 0, -1, nullptr);
    GpuProgramVK* program = f.CreatePair(data);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(3u, program->expressions.size());
    for (ShaderExpression* expression : program->expressions)
        EXPECT_TRUE(expression != nullptr && expression->IsParsed());
    // Bit n stands for the expression in slot n. Slot 0 has both stage bits, so it is in both
    // masks; slots 1 and 2 add 0x2 and 0x4 to the fragment mask, giving 0x7.
    EXPECT_EQ(0x1u, program->specializationMasks[0]);
    EXPECT_EQ(0x7u, program->specializationMasks[1]);
    EXPECT_EQ(0u, program->specializationMasks[2]);

    // Both read names are found in the constant buffer with their offsets and types.
    ASSERT_EQ(2u, program->expressionInputs.size());
    // The order of the inputs is left open: the ordinal leads to the name, and the name selects
    // the expected values. The offsets 4 and 16 are those given when the parameters were added.
    for (const ExpressionInput& input : program->expressionInputs)
    {
        const std::string name = program->expressionNames[size_t(input.ordinal)].c_str();
        EXPECT_EQ(PropertyNameToID(name.c_str()), input.nameId);
        EXPECT_EQ(0, input.constantBuffer) << name;
        EXPECT_EQ(name == "_Mode" ? 4 : 16, input.offset) << name;
        EXPECT_EQ(name == "_Mode" ? 2 : 3, input.type) << name;
        EXPECT_EQ(name == "_Mode" ? 1 : 4, input.componentCount) << name;
    }

    // The fragment stage's map: constants 0, 1, 2 at 4-byte steps over all expressions' data.
    const VkSpecializationInfo* info = GetStageCreateInfo(*program, 1).pSpecializationInfo;
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(3u, info->mapEntryCount);
    for (uint32_t n = 0; n < 3; ++n)
    {
        EXPECT_EQ(n, info->pMapEntries[n].constantID);
        EXPECT_EQ(4 * n, info->pMapEntries[n].offset);
        EXPECT_EQ(4u, info->pMapEntries[n].size);
    }
    // Three expressions of 4 bytes. The vertex stage reads one of them, so its map has a single
    // entry.
    EXPECT_EQ(12u, info->dataSize);
    ASSERT_NE(nullptr, GetStageCreateInfo(*program, 0).pSpecializationInfo);
    EXPECT_EQ(1u, GetStageCreateInfo(*program, 0).pSpecializationInfo->mapEntryCount);

    // Mask bits 0 and 2 give the data 1, 0, 1.
    FillSpecializationData(*program, 0x5);
    // The pointer leads to the data that the fills write, so the same values can be read again
    // after the second fill without fetching the info anew.
    const int32_t* values = static_cast<const int32_t*>(info->pData);
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(0, values[1]);
    EXPECT_EQ(1, values[2]);
    // The builder writes a key's variant through the inputs' hook.
    VKPipelineProgram inputs;
    ASSERT_TRUE(GetProgramPipelineInputs(*program, inputs));
    EXPECT_EQ(info, inputs.stages[1]->pSpecializationInfo);
    // Mask 0x2 has bit 1 alone. The 1 left at index 0 by the first fill has to turn into 0, so a
    // fill writes the cleared bits too and does not just add set ones.
    inputs.fillSpecializationData(inputs.specializationContext, 0x2);
    EXPECT_EQ(0, values[0]);
    EXPECT_EQ(1, values[1]);
    Destroy(program);
}

TEST(VulkanProgramReflection, AProgramWithMoreThanSixtyFourExpressionsIsRefused)
{
    // The limit comes from the 64-bit masks: 64 expressions use bits 0 to 63, and a 65th would
    // have no bit.
    const struct
    {
        int count;
        bool supported;
    } cases[] = {{64, true}, {65, false}};
    for (const auto& c : cases)
    {
        ProgramFixture f;
        GpuProgramCreationData data;
        for (int i = 0; i < c.count; ++i)
        {
            // The number in the text makes each expression different, and the parameter's slot is
            // the same number.
            const std::string name = ExpressionParameterName(("_Flag" + std::to_string(i) + " > 0.0").c_str());
            data.parameters.AddVectorParam(name.c_str(), ExpressionWord(uint32_t(i), 2), 0, 0, 1, -1, -1, nullptr);
        }
        LogTestCapture capture;
        GpuProgramVK* program = f.CreatePair(data);
        EXPECT_EQ(c.supported, program->IsSupported()) << c.count;
        // The accepted case looks at the top bit, which would be missing if a mask or a shift were
        // 32 bits wide. The refused case must say why in the log.
        if (c.supported)
            EXPECT_EQ(uint64_t(1) << 63, program->specializationMasks[1] & (uint64_t(1) << 63));
        else
            EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan: a program with 65 expressions is not supported (at most 64)\n"));
        Destroy(program);
    }
}

TEST(VulkanLavapipe, ProgramModulesAndLayoutsAreMadeOnARealDevice)
{
    LavapipeTestHarness harness;
    // Skips when validation was requested and the loader works but the layer is absent. A loader
    // that cannot be loaded does not lead to a skip; the test goes on to create the context.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    // The callback hangs on the instance, so it is attached once the context exists and detached
    // before the context is destroyed.
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> graphicsCaps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*graphicsCaps, *context);
    {
        // The cache and the scope live in a block of their own so that both are gone before the
        // context, and with it the device, is destroyed.
        DescriptorSetLayoutCache cache(context->device);
        VKProgramDeviceCaps caps = ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits());
        // The other caps are those of the real device; this one is switched on so that the
        // fragment code goes through the push constant rewrite.
        caps.pushConstantUniforms = true;
        ProgramCreationScope scope(context->device, &cache, caps);
        GpuProgramCreationData data;
        GpuProgramParameters& p = data.parameters;
        p.GetConstantBuffers().emplace_back();
        p.GetConstantBuffers()[0].nameId = PropertyNameToID("PerDraw");
        p.GetConstantBuffers()[0].size = 96;
        p.GetConstantBuffers()[0].bindIndex = BindingWord(0, 0, 1);
        p.GetConstantBuffers().emplace_back();
        p.GetConstantBuffers()[1].nameId = PropertyNameToID("Material");
        p.GetConstantBuffers()[1].size = 64;
        p.GetConstantBuffers()[1].bindIndex = BindingWord(1, 3, 2);
        p.AddTextureParam("mainTexture", BindingWord(0, 1, 2), 0, 0, 2, nullptr);
        GpuProgramVK* program = static_cast<GpuProgramVK*>(
            CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Material_frag_plain"}}), data, kMemGfxDevice));
        ASSERT_TRUE(program->IsSupported());
        // The rewritten fragment module was accepted with the material block as push constants.
        EXPECT_EQ(BindingWord(1, 3, 2), program->layout.pushConstantWord);
        // The index in the description, where PerDraw is 0 and Material is 1. The vertex buffer
        // stays a descriptor although it comes first.
        EXPECT_EQ(1, program->layout.pushConstantBuffer);
        EXPECT_NE(0u, program->modules[0]);
        EXPECT_NE(0u, program->modules[1]);
        EXPECT_NE(0u, program->layout.pipelineLayout);
        VKPipelineProgram inputs;
        EXPECT_TRUE(GetProgramPipelineInputs(*program, inputs));
        // Deleted inside the block, while the cache that supplied its set layouts is still there.
        KAVRI_DELETE(program, kMemGfxDevice);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}

TEST(VulkanLavapipe, VertexOnlyBuffersOfAMixedFirstSetMoveToASetOfTheirOwnWhenTheDeviceAsks)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> graphicsCaps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*graphicsCaps, *context);
    struct Case
    {
        const char* what;
        bool separate;
        const char* fragment;
        // The fragment stage's block and texture words; the vertex block is at set 0, binding 0.
        int32_t fragmentBlock;
        // -1 means the case adds no texture.
        int32_t texture;
        // The word the vertex block should have after creation, which differs from the word it was
        // declared with if the block was moved.
        int32_t vertexWord;
        uint32_t setCount;
    };
    // In the first case both blocks share set 0, so the vertex block moves from 0x04000000 (set 0,
    // binding 0) to 0x04010000 (set 1, binding 0), and one set becomes two. Without the request it
    // stays. In the third case the fragment block already occupies set 1, so the vertex block
    // stays beside the texture and the count of 2 comes from the description itself.
    const Case cases[] = {
        {"a mixed first set", true, "FlatColor_frag_plain", BindingWord(0, 1, 2), -1, BindingWord(1, 0, 1), 2},
        {"the device does not ask", false, "FlatColor_frag_plain", BindingWord(0, 1, 2), -1, BindingWord(0, 0, 1), 1},
        {"bindings already in another set", true, "Material_frag_plain", BindingWord(1, 3, 2), BindingWord(0, 1, 2),
            BindingWord(0, 0, 1), 2},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so no set layout or cap of an earlier case can influence the
        // next one.
        DescriptorSetLayoutCache cache(context->device);
        VKProgramDeviceCaps caps = ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits());
        caps.separateVertexUniformSet = c.separate;
        ProgramCreationScope scope(context->device, &cache, caps);
        GpuProgramCreationData data;
        GpuProgramParameters& p = data.parameters;
        // The order fixes the indices: the vertex block becomes constant buffer 0 and the fragment
        // block 1, which the checks on constantBufferWords rely on. Both tuples have to deduce to
        // the same type for the braced list to compile.
        for (const auto& [name, size, word] : {std::tuple("PerDraw", 96, BindingWord(0, 0, 1)), std::tuple("FragmentGlobals", 64, c.fragmentBlock)})
        {
            p.GetConstantBuffers().emplace_back();
            p.GetConstantBuffers().back().nameId = PropertyNameToID(name);
            p.GetConstantBuffers().back().size = size;
            p.GetConstantBuffers().back().bindIndex = word;
        }
        if (c.texture != -1)
            p.AddTextureParam("mainTexture", c.texture, 0, 0, 2, nullptr);
        GpuProgramVK* program = static_cast<GpuProgramVK*>(
            CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, c.fragment}}), data, kMemGfxDevice));
        ASSERT_TRUE(program->IsSupported()) << c.what;
        ASSERT_EQ(2u, program->constantBufferWords.size()) << c.what;
        EXPECT_EQ(c.vertexWord, program->constantBufferWords[0]) << c.what;
        // The fragment block keeps its word in every case; the vertex block is the one that may
        // move.
        EXPECT_EQ(c.fragmentBlock, program->constantBufferWords[1]) << c.what;
        EXPECT_EQ(c.setCount, program->layout.setLayoutCount) << c.what;
        EXPECT_NE(0u, program->modules[0]) << c.what;
        EXPECT_NE(0u, program->layout.pipelineLayout) << c.what;
        KAVRI_DELETE(program, kMemGfxDevice);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}

namespace
{
// A graphics pipeline of the program's inputs for one 64x64 RGBA8 colour target, built by hand
// the way the pipeline builder will: no vertex input, one triangle, everything else default.
VkPipeline CreateTestPipeline(VkDevice device, const VKPipelineProgram& inputs, VkRenderPass renderPass)
{
    // Vulkan takes the stages as a dense array, so the filled slots are copied to the front and
    // the gaps dropped. The copies still point to the program's specialization data, which
    // therefore has to be filled before this function is called.
    VkPipelineShaderStageCreateInfo stages[kPipelineStageSlotCount];
    uint32_t stageCount = 0;
    for (const VkPipelineShaderStageCreateInfo* stage : inputs.stages)
        if (stage != nullptr)
            stages[stageCount++] = *stage;
    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    // A local, because it points into itself and has to stay put until the pipeline has been
    // created.
    const FixedTargetPipelineStates fixedStates;
    VkPipelineColorBlendAttachmentState blendAttachment = {};
    // All four channels. With the zero left by the initializer the draw would write no colour at
    // all.
    blendAttachment.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend = {};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    VkGraphicsPipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = stageCount;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    fixedStates.Apply(info);
    info.pColorBlendState = &blend;
    info.layout = inputs.pipelineLayout;
    info.renderPass = renderPass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // A failure is reported here and a null handle returned, which the caller tests. The pipeline
    // is the caller's to destroy.
    EXPECT_EQ(VK_SUCCESS, vk.vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
    return pipeline;
}
}

TEST(VulkanLavapipe, ExpressionVariantsSelectTheFragmentStagesSpecialization)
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
        DescriptorSetLayoutCache cache(device);
        VKBufferManager manager(context->physicalDevice, device);
        VKFramebufferCache framebuffers(device);
        ProgramCreationScope scope(device, &cache, ProgramDeviceCapsFrom(*graphicsCaps, GetVulkanPhysicalDeviceLimits()));
        GpuProgramCreationData data;
        // The expressions are not evaluated in this test. They supply two slots for the fragment
        // stage, 0 and 1, and the loop below sets their bits directly.
        const std::string red = ExpressionParameterName("_Mode == 1.0 || _Mode == 3.0");
        const std::string blue = ExpressionParameterName("_Mode >= 2.0");
        data.parameters.AddVectorParam(red.c_str(), ExpressionWord(0, 2), 0, 0, 1, -1, -1, nullptr);
        data.parameters.AddVectorParam(blue.c_str(), ExpressionWord(1, 2), 0, 0, 1, -1, -1, nullptr);
        GpuProgramVK* program = static_cast<GpuProgramVK*>(
            CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), data, kMemGfxDevice));
        ASSERT_TRUE(program->IsSupported());

        const VKImageCreationContext imageContext = {device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &framebuffers};
        // The usage covers both steps of a pass: the image is drawn to as a colour attachment and
        // then copied out as a transfer source.
        VKImage* target = CreateImage(imageContext, kVKImageDimension2D, 1, VkExtent3D{64, 64, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 1, false, VK_FORMAT_UNDEFINED);
        ASSERT_NE(nullptr, target);
        target->CreateViews(device, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
            VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_UNDEFINED);
        // 64 * 64 texels of 4 bytes, 16384 in all, in memory the CPU can map.
        VKBufferResource* readBack = manager.CreateBufferResource(64 * 64 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, readBack);

        VkAttachmentDescription attachment = {};
        attachment.format = VK_FORMAT_R8G8B8A8_UNORM;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Undefined lets the pass begin whatever layout the image is in, which matters from the
        // second case on, when the image was left in the transfer layout. The contents may be
        // discarded since the pass clears them.
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The pass itself moves the image into the layout the copy expects, so no image barrier is
        // recorded between the two.
        attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        const VkAttachmentReference colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &colorReference;
        // Makes the copy after the pass wait for the colour writes and see them. Without it the
        // transfer could read the image before the drawing is finished.
        VkSubpassDependency toTransfer = {};
        toTransfer.srcSubpass = 0;
        toTransfer.dstSubpass = VK_SUBPASS_EXTERNAL;
        toTransfer.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        toTransfer.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        toTransfer.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        toTransfer.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        VkRenderPassCreateInfo passInfo = {};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        passInfo.attachmentCount = 1;
        passInfo.pAttachments = &attachment;
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        passInfo.dependencyCount = 1;
        passInfo.pDependencies = &toTransfer;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateRenderPass(device, &passInfo, nullptr, &renderPass));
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
        VkCommandPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = context->queueFamilyIndex;
        VkCommandPool pool = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateCommandPool(device, &poolInfo, nullptr, &pool));

        // Bit 0 turns on red and bit 1 blue, so the four masks cover both constants separately,
        // together and off.
        const struct
        {
            uint64_t mask;
            uint8_t pixel[4];
        } cases[] = {
            {0x0, {0, 0, 0, 255}},
            {0x1, {255, 0, 0, 255}},
            {0x2, {0, 0, 255, 255}},
            {0x3, {255, 0, 255, 255}},
        };
        for (const auto& c : cases)
        {
            VKPipelineProgram inputs;
            ASSERT_TRUE(GetProgramPipelineInputs(*program, inputs));
            // Has to come before the pipeline is created, because the driver reads the constants
            // at that point. The inputs fetched above refer to the same data, and each mask needs
            // a pipeline of its own.
            FillSpecializationData(*program, c.mask);
            const VkPipeline pipeline = CreateTestPipeline(device, inputs, renderPass);
            ASSERT_NE(VK_NULL_HANDLE, pipeline);
            VkCommandBuffer commands = VK_NULL_HANDLE;
            ASSERT_EQ(VK_SUCCESS, AllocatePrimaryCommandBuffer(device, pool, &commands));
            BeginOneTimeCommands(commands);
            VkClearValue clear = {};
            // Clears to green, which no expected pixel contains, so a texel the triangle missed
            // cannot pass for a drawn one.
            clear.color.float32[1] = 1.0f;
            VkRenderPassBeginInfo passBegin = {};
            passBegin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            passBegin.renderPass = renderPass;
            passBegin.framebuffer = framebuffer;
            passBegin.renderArea = {{0, 0}, {64, 64}};
            passBegin.clearValueCount = 1;
            passBegin.pClearValues = &clear;
            vk.vkCmdBeginRenderPass(commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
            vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            // Three vertices without a vertex buffer, so the vertex shader has to produce the
            // positions itself. The triangle must cover the whole target, since every texel is
            // compared.
            vk.vkCmdDraw(commands, 3, 1, 0, 0);
            vk.vkCmdEndRenderPass(commands);
            VkBufferImageCopy region = {};
            // Row length and image height stay 0, which means tightly packed: 256 bytes per row
            // and no gaps, as the comparison of the pixels assumes.
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {64, 64, 1};
            vk.vkCmdCopyImageToBuffer(commands, U64ToHandle<VkImage>(target->image), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, U64ToHandle<VkBuffer>(readBack->GetBuffer()),
                1, &region);
            // Waiting for the submission to finish does not by itself make the copied bytes
            // visible to the CPU; this barrier makes the transfer writes available for host reads.
            VkMemoryBarrier toHost = {};
            toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
            vk.vkEndCommandBuffer(commands);
            SubmitAndWait(*context, commands);
            // Memory that is not host-coherent may still show stale bytes through the mapping,
            // including those of the previous case, so the range is invalidated before it is read.
            if (!readBack->IsHostCoherent())
                InvalidateMappedRange(device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
            const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
            EXPECT_EQ(0, CountBytesOtherThanTexel(pixels, 64 * 64, c.pixel))
                << "mask " << c.mask << ": " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
            // Allowed at this point because SubmitAndWait has returned and the GPU no longer uses
            // the commands or the pipeline.
            vk.vkFreeCommandBuffers(device, pool, 1, &commands);
            vk.vkDestroyPipeline(device, pipeline, nullptr);
        }
        vk.vkDestroyCommandPool(device, pool, nullptr);
        // The framebuffer refers to the target's view, so it goes before the target does.
        vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
        vk.vkDestroyRenderPass(device, renderPass, nullptr);
        // The buffer and the image were made with the manager's memory, so both are destroyed
        // while the manager still exists, at the latest before this block ends.
        VKResource::DestroyResourceNow(readBack);
        VKResource::DestroyResourceNow(target);
        KAVRI_DELETE(program, kMemGfxDevice);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
