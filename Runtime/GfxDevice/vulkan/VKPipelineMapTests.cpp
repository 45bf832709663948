// The per-program pipeline map through a fake pipeline-creation entry: one creation per key,
// growth with the old table retired a frame later, failed keys cached, placeholders refused and
// lock-free lookups from several threads.
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"

#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct CreatedPipeline
{
    VkPrimitiveTopology topology;
    VkCullModeFlags cull;
    float depthBias;
    VkCompareOp depthCompare;
    uint64_t layout;
};

// What the fake creation entry saw; reset by each fixture.
struct PipelineDriver
{
    std::atomic<int> creations{0};
    std::atomic<int> destructions{0};
    VkResult result = VK_SUCCESS;
    std::vector<CreatedPipeline> created;
    std::mutex lock;
};
PipelineDriver* s_Driver = nullptr;

VkResult VKAPI_PTR CreateGraphicsPipelines(VkDevice, VkPipelineCache, uint32_t count,
    const VkGraphicsPipelineCreateInfo* infos, const VkAllocationCallbacks*, VkPipeline* pipelines)
{
    PipelineDriver& d = *s_Driver;
    const int n = d.creations.fetch_add(1) + 1;
    EXPECT_EQ(1u, count);
    {
        std::lock_guard<std::mutex> guard(d.lock);
        d.created.push_back({infos->pInputAssemblyState->topology, infos->pRasterizationState->cullMode,
            infos->pRasterizationState->depthBiasConstantFactor, infos->pDepthStencilState->depthCompareOp,
            HandleToU64(infos->layout)});
    }
    if (d.result != VK_SUCCESS)
    {
        pipelines[0] = VK_NULL_HANDLE;
        return d.result;
    }
    pipelines[0] = U64ToHandle<VkPipeline>(0x50000 + uint64_t(n));
    return VK_SUCCESS;
}

void VKAPI_PTR DestroyPipeline(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*)
{
    if (pipeline != VK_NULL_HANDLE)
        s_Driver->destructions.fetch_add(1);
}

class VulkanPipelineMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Driver = &driver;
        vk.vkCreateGraphicsPipelines = CreateGraphicsPipelines;
        vk.vkDestroyPipeline = DestroyPipeline;
        InitDeferredDestruction();
        // Nothing of an earlier test may be released during this one.
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
        vertexStage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        vertexStage.stage = VK_SHADER_STAGE_VERTEX_BIT;
        vertexStage.pName = "main";
        fragmentStage = vertexStage;
        fragmentStage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        program.stages[0] = &vertexStage;
        program.stages[1] = &fragmentStage;
        program.pipelineLayout = U64ToHandle<VkPipelineLayout>(0x4400);
        program.supported = true;
        program.fillSpecializationData = [](void* context, uint64_t mask) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(mask);
        };
        program.specializationContext = &variantMasks;
        device.maxVertexInputBindingStride = 2048;
        std::memset(&raster, 0, sizeof(raster));
        raster.sourceState.cullMode = 2;
        raster.sourceState.depthClip = 1;
    }
    void TearDown() override { s_Driver = nullptr; }

    VKPipelineKey Key(uint32_t seed = 0)
    {
        VKPipelineKey key;
        std::memset(&key, 0, sizeof(key));
        key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        key.rasterState = &raster;
        key.forcedCullMode = kNoForcedCullMode;
        key.renderPass.attachmentCount = 1;
        key.renderPass.attachments[0].format = uint8_t(VK_FORMAT_R8G8B8A8_UNORM);
        key.renderPass.subpassCount = 1;
        key.renderPass.subpasses[0].colorCount = 1;
        key.strides[0] = uint16_t(seed);
        return key;
    }

    FakeVulkanDriver fake;
    PipelineDriver driver;
    VkPipelineShaderStageCreateInfo vertexStage = {};
    VkPipelineShaderStageCreateInfo fragmentStage = {};
    VKPipelineProgram program = {};
    VKPipelineDeviceState device = {};
    DeviceRasterState raster;
    std::vector<uint64_t> variantMasks;
};
}

TEST_F(VulkanPipelineMap, IdenticalKeysShareOnePipeline)
{
    VKPipelineMap map;
    const VKPipelineKey a = Key();
    const VKPipelineKey b = Key();
    const VkPipeline first = map.GetGraphicsPipeline(a, program, device);
    EXPECT_NE(VK_NULL_HANDLE, first);
    EXPECT_EQ(first, map.GetGraphicsPipeline(b, program, device));
    EXPECT_EQ(first, map.Find(b));
    EXPECT_EQ(1, driver.creations.load());
    EXPECT_EQ(1u, map.GetEntryCount());
    EXPECT_EQ(0x4400u, driver.created[0].layout);
}

TEST_F(VulkanPipelineMap, EachKeyFieldChangeCreatesAnotherPipeline)
{
    struct Case
    {
        const char* name;
        void (*change)(VKPipelineKey&);
    };
    const Case cases[] = {
        {"depth bias", [](VKPipelineKey& k) { k.depthBias = 1.0f; }},
        {"slope bias", [](VKPipelineKey& k) { k.slopeDepthBias = 1.0f; }},
        {"forced cull", [](VKPipelineKey& k) { k.forcedCullMode = 0; }},
        {"topology", [](VKPipelineKey& k) { k.topology = 3; }},
        {"variant mask", [](VKPipelineKey& k) { k.variantMask = uint64_t(1) << 40; }},
        {"wireframe", [](VKPipelineKey& k) { k.flags = kPipelineKeyWireframe; }},
    };
    VKPipelineMap map;
    const VkPipeline base = map.GetGraphicsPipeline(Key(), program, device);
    int expected = 1;
    for (const Case& c : cases)
    {
        VKPipelineKey key = Key();
        c.change(key);
        const VkPipeline other = map.GetGraphicsPipeline(key, program, device);
        EXPECT_NE(base, other) << c.name;
        EXPECT_EQ(++expected, driver.creations.load()) << c.name;
        EXPECT_EQ(other, map.GetGraphicsPipeline(key, program, device)) << c.name;
    }
    ASSERT_EQ(7u, driver.created.size());
    EXPECT_EQ(-1.0f, driver.created[1].depthBias);
    EXPECT_EQ(VkCullModeFlags(VK_CULL_MODE_BACK_BIT), driver.created[0].cull);
    EXPECT_EQ(VkCullModeFlags(VK_CULL_MODE_NONE), driver.created[3].cull);
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_LINE_LIST, driver.created[4].topology);
    // The variant mask reached the program's specialization data before creation.
    ASSERT_EQ(7u, variantMasks.size());
    EXPECT_EQ(uint64_t(1) << 40, variantMasks[5]);
}

TEST_F(VulkanPipelineMap, GrowthRetiresTheOldTableAFrameLater)
{
    VKPipelineMap map;
    std::vector<VkPipeline> pipelines;
    for (uint32_t i = 0; i < 16; ++i)
        pipelines.push_back(map.GetGraphicsPipeline(Key(i + 1), program, device));
    EXPECT_EQ(32u, map.GetBucketCount());
    const uint32_t releasedBefore = GetReleasedPipelineTableCountForTests();
    pipelines.push_back(map.GetGraphicsPipeline(Key(17), program, device));
    EXPECT_EQ(64u, map.GetBucketCount());
    EXPECT_EQ(17u, map.GetEntryCount());
    EXPECT_EQ(17, driver.creations.load());
    // Readers that loaded the old table may still probe it until the next frame has ended.
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(releasedBefore, GetReleasedPipelineTableCountForTests());
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(releasedBefore + 1, GetReleasedPipelineTableCountForTests());
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(pipelines[i], map.Find(Key(i + 1))) << i;
    EXPECT_EQ(17, driver.creations.load());

    map.DestroyPipelines(VK_NULL_HANDLE);
    EXPECT_EQ(17, driver.destructions.load());
    EXPECT_EQ(32u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetEntryCount());
}

TEST_F(VulkanPipelineMap, FailedKeyStaysFailedWithOneMessage)
{
    VKPipelineMap map;
    driver.result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    LogTestCapture capture;
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(1, driver.creations.load());
    EXPECT_EQ("Vulkan: could not create a pipeline object [-2]\n", capture.AllPrinted());
    EXPECT_EQ(1u, map.GetEntryCount());
    // Another key is tried (and reported) on its own.
    driver.result = VK_SUCCESS;
    EXPECT_NE(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(5), program, device));
    map.DestroyPipelines(VK_NULL_HANDLE);
    EXPECT_EQ(1, driver.destructions.load());
}

TEST_F(VulkanPipelineMap, ProgramsThatCannotDrawNeverReachTheDriver)
{
    struct Case
    {
        const char* name;
        void (*spoil)(VKPipelineProgram&);
    };
    const Case cases[] = {
        {"placeholder", [](VKPipelineProgram& p) { p.supported = false; }},
        {"failed pipeline layout", [](VKPipelineProgram& p) { p.pipelineLayout = VK_NULL_HANDLE; }},
        {"failed vertex module", [](VKPipelineProgram& p) { p.stages[0] = nullptr; }},
    };
    for (const Case& c : cases)
    {
        VKPipelineMap map;
        VKPipelineProgram spoilt = program;
        c.spoil(spoilt);
        LogTestCapture capture;
        EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), spoilt, device)) << c.name;
        EXPECT_EQ(0, driver.creations.load()) << c.name;
        EXPECT_EQ("", capture.AllPrinted()) << c.name;
    }
}

TEST_F(VulkanPipelineMap, LockFreeLookupsFromSeveralThreads)
{
    VKPipelineMap map;
    constexpr uint32_t kKeys = 80;
    constexpr int kThreads = 4;
    std::vector<std::vector<VkPipeline>> seen(kThreads, std::vector<VkPipeline>(kKeys));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            // Every thread walks the keys in its own order, so lookups race creations and growth.
            for (int round = 0; round < 3; ++round)
                for (uint32_t i = 0; i < kKeys; ++i)
                {
                    const uint32_t k = (i * 7 + uint32_t(t) * 13) % kKeys;
                    const VkPipeline pipeline = map.GetGraphicsPipeline(Key(k + 1), program, device);
                    if (round == 0)
                        seen[t][k] = pipeline;
                    else
                        EXPECT_EQ(seen[t][k], pipeline);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(int(kKeys), driver.creations.load());
    EXPECT_EQ(256u, map.GetBucketCount());
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[0], seen[t]);
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}

namespace
{
VkShaderModule CreateModule(VkDevice device, const char* name)
{
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
        {
            VkShaderModuleCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            info.codeSize = shader.wordCount * sizeof(uint32_t);
            info.pCode = shader.words;
            VkShaderModule module = VK_NULL_HANDLE;
            EXPECT_EQ(VK_SUCCESS, vk.vkCreateShaderModule(device, &info, nullptr, &module));
            return module;
        }
    ADD_FAILURE() << "no test shader " << name;
    return VK_NULL_HANDLE;
}

VkDescriptorSetLayout CreateSetLayout(VkDevice device, std::vector<VkDescriptorSetLayoutBinding> bindings)
{
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(VK_SUCCESS, vk.vkCreateDescriptorSetLayout(device, &info, nullptr, &layout));
    return layout;
}

RenderPassKey ColorPassKey()
{
    RenderPassKey key;
    std::memset(&key, 0, sizeof(key));
    key.attachmentCount = 1;
    key.attachments[0].format = uint8_t(VK_FORMAT_R8G8B8A8_UNORM);
    key.subpassCount = 1;
    key.subpasses[0].colorCount = 1;
    key.subpasses[0].colors[0] = 0;
    std::memset(key.subpasses[0].resolves, RenderPassKey::kNone, sizeof(key.subpasses[0].resolves));
    return key;
}

// Depth only: the attachment's samples byte marks a depth format.
RenderPassKey DepthPassKey()
{
    RenderPassKey key;
    std::memset(&key, 0, sizeof(key));
    key.attachmentCount = 1;
    key.attachments[0].format = uint8_t(VK_FORMAT_D32_SFLOAT);
    key.attachments[0].samples = 0x10;
    key.subpassCount = 1;
    key.subpasses[0].depthAndPreserveCount = 0x80;
    key.subpasses[0].depth = 0;
    std::memset(key.subpasses[0].resolves, RenderPassKey::kNone, sizeof(key.subpasses[0].resolves));
    return key;
}
}

// Real pipelines from the project's test shaders: a colour pass with vertex input from a mesh
// layout, a second key for another depth bias, and a depth-only pass without the fragment stage,
// each accepted by the driver (and the validation layer when it runs).
TEST(VulkanLavapipe, PipelinesFromKeysAreCreatedOncePerKey)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    const VkDevice device = vulkan->device;
    {
        const VkShaderModule vertex = CreateModule(device, "Transform_vert_plain");
        const VkShaderModule fragment = CreateModule(device, "Material_frag_plain");
        const VkDescriptorSetLayout set0 = CreateSetLayout(device,
            {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        const VkDescriptorSetLayout set1 =
            CreateSetLayout(device, {{3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        const VkDescriptorSetLayout setLayouts[] = {set0, set1};
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 2;
        layoutInfo.pSetLayouts = setLayouts;
        VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout));

        VkPipelineShaderStageCreateInfo stages[2] = {};
        for (VkPipelineShaderStageCreateInfo& stage : stages)
        {
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.pName = "main";
        }
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        VKPipelineProgram program = {};
        program.stages[0] = &stages[0];
        program.stages[1] = &stages[1];
        program.pipelineLayout = pipelineLayout;
        program.supported = true;
        // Position, normal and the first texture coordinate at locations 0, 1 and 2.
        program.builtinMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        program.builtinLocations[kShaderChannelNormal] = 1;
        program.builtinLocations[kShaderChannelTexCoord0] = 2;

        ChannelInfo channels[kShaderChannelCount] = {};
        channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
        channels[kShaderChannelTexCoord0] = {0, 24, kVertexFormatFloat, 2};
        VKVertexDeclaration* declaration = CreateVKVertexDeclaration(channels);

        RenderPassCache passes(device);
        VkPhysicalDeviceProperties properties = {};
        vk.vkGetPhysicalDeviceProperties(vulkan->physicalDevice, &properties);
        VKPipelineDeviceState state = {};
        state.device = device;
        state.renderPasses = &passes;
        state.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;

        VKPipelineKey key;
        std::memset(&key, 0, sizeof(key));
        key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        key.streamCount = 1;
        key.strides[0] = 32;
        key.vertexLayout = declaration;
        key.renderPass = ColorPassKey();
        key.forcedCullMode = 2;

        VKPipelineMap map;
        LogTestCapture capture;
        const VkPipeline first = map.GetGraphicsPipeline(key, program, state);
        EXPECT_NE(VK_NULL_HANDLE, first);
        EXPECT_EQ(first, map.GetGraphicsPipeline(key, program, state));
        key.depthBias = 2.0f;
        const VkPipeline biased = map.GetGraphicsPipeline(key, program, state);
        EXPECT_NE(VK_NULL_HANDLE, biased);
        EXPECT_NE(first, biased);
        key.renderPass = DepthPassKey();
        EXPECT_NE(VK_NULL_HANDLE, map.GetGraphicsPipeline(key, program, state));
        EXPECT_EQ(3u, map.GetEntryCount());
        EXPECT_EQ("", capture.AllPrinted());

        map.DestroyPipelines(device);
        KAVRI_DELETE(declaration, kMemGfxDevice);
        vk.vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vk.vkDestroyDescriptorSetLayout(device, set0, nullptr);
        vk.vkDestroyDescriptorSetLayout(device, set1, nullptr);
        vk.vkDestroyShaderModule(device, vertex, nullptr);
        vk.vkDestroyShaderModule(device, fragment, nullptr);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
