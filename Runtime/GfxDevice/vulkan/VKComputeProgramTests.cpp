// Compute programs on the fake driver: layouts and the pipeline made from the first dispatch's
// bindings and kept, shared set providers, a set without bindings below the highest one, module
// and pipeline failures, and teardown after draining the device; and a kernel dispatched on
// lavapipe.
#include "Runtime/GfxDevice/vulkan/VKComputeProgram.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// No real device stands behind this handle, so tests using it need the fixture's fake driver in
// place.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// The member order matters: the cache is destroyed first, while the fake driver it calls still
// exists. Tests delete their programs before the fixture ends, because those hold references to
// the cache's providers.
struct ComputeFixture
{
    FakeVulkanDriver driver;
    FakeProgramDriver programs{driver};
    DescriptorSetLayoutCache cache{kDevice};

    // The caller owns the program and deletes it with the kMemGfxDevice label. The result is null
    // when the fake driver refuses the module.
    VKComputeProgram* Kernel()
    {
        const VKTestShader& shader = FindVKTestShader("Fill_comp_plain");
        return VKComputeProgram::Create(kDevice, shader.words, shader.wordCount * 4);
    }
};

// Bindings by (set, binding, type).
ComputeBindingLayout Bound(std::vector<std::tuple<uint32_t, uint32_t, VkDescriptorType>> bound)
{
    // Starts from all zeros, so only listed bindings count as bound. The entry {1, 2, combined
    // image sampler} sets usedSetMask to 0b10, validMasks[1] to 0b100 and kinds[1][2] to 1 | 0x40
    // = 0x41.
    ComputeBindingLayout layout = {};
    for (const auto& [set, binding, type] : bound)
    {
        layout.usedSetMask |= 1u << set;
        layout.validMasks[set] |= 1u << binding;
        // The kind's high bits carry other facts of the binding record.
        layout.kinds[set][binding] = uint8_t(type | 0x40);
    }
    return layout;
}
}

// Follows one kernel through its whole life: module, first dispatch, a second dispatch with other
// bindings, and deletion, checking at each stage what reached the driver.
TEST(VulkanComputeProgram, TheFirstDispatchFixesTheLayoutsAndThePipeline)
{
    ComputeFixture f;
    VKComputeProgram* program = f.Kernel();
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, f.programs.moduleSizes.size());
    EXPECT_EQ(FindVKTestShader("Fill_comp_plain").wordCount * 4, f.programs.moduleSizes[0]);

    const VkPipeline pipeline = program->GetPipeline(
        Bound({{0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}, {1, 2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}}), f.cache);
    ASSERT_NE(VK_NULL_HANDLE, pipeline);
    // Sets 0 and 1 are used, so the highest is 1 and the count is 2.
    EXPECT_EQ(2u, program->layout.setLayoutCount);
    ASSERT_EQ(1u, f.programs.pipelineLayouts.size());
    EXPECT_EQ(2u, f.programs.pipelineLayouts[0].setLayouts.size());
    EXPECT_TRUE(f.programs.pipelineLayouts[0].pushRanges.empty());
    ASSERT_EQ(2u, f.driver.setLayoutBindings.size());
    ASSERT_EQ(1u, f.driver.setLayoutBindings[0].size());
    EXPECT_EQ(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, f.driver.setLayoutBindings[0][0].descriptorType);
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT), f.driver.setLayoutBindings[0][0].stageFlags);
    EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER), program->layout.declaredTypes[0][0]);
    EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER), program->layout.declaredTypes[1][2]);
    // Slots of a used set that were not bound read -1, which keeps them apart from descriptor type
    // 0.
    EXPECT_EQ(-1, program->layout.declaredTypes[0][1]);

    ASSERT_EQ(1u, f.programs.computePipelines.size());
    const VkComputePipelineCreateInfo& info = f.programs.computePipelines[0];
    EXPECT_EQ(VK_SHADER_STAGE_COMPUTE_BIT, info.stage.stage);
    EXPECT_EQ(program->module, HandleToU64(info.stage.module));
    // Null because GetPipeline zeroes the whole create info and does not set this field.
    EXPECT_EQ(nullptr, info.stage.pSpecializationInfo);
    EXPECT_EQ(program->layout.pipelineLayout, HandleToU64(info.layout));

    // Later dispatches with other bindings keep the first pipeline.
    EXPECT_EQ(pipeline, program->GetPipeline(Bound({{2, 5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}}), f.cache));
    EXPECT_EQ(1u, f.programs.computePipelines.size());

    // Taken just before the delete, so that only the destructor's own wait is counted.
    const int waitsBefore = f.driver.deviceWaitIdleCalls;
    // Saved now because the program is gone by the time the destroyed handles are compared.
    const uint64_t module = program->module;
    KAVRI_DELETE(program, kMemGfxDevice);
    EXPECT_EQ(waitsBefore + 1, f.driver.deviceWaitIdleCalls);
    EXPECT_EQ(std::vector<uint64_t>{HandleToU64(pipeline)}, f.programs.destroyedPipelines);
    EXPECT_EQ(1u, f.programs.destroyedPipelineLayouts.size());
    EXPECT_EQ(std::vector<uint64_t>{module}, f.programs.destroyedModules);
    // The cache is still alive here, so the layouts went because the program gave back the last
    // references to their providers.
    EXPECT_EQ(2u, f.driver.destroyedSetLayouts.size());
}

// Only set 1 is used, so GetPipeline makes no key for set 0 and leaves that gap to
// CreateProgramPipelineLayout.
TEST(VulkanComputeProgram, ASetWithoutBindingsBelowTheHighestGetsAnEmptyLayout)
{
    ComputeFixture f;
    VKComputeProgram* program = f.Kernel();
    ASSERT_NE(VK_NULL_HANDLE, program->GetPipeline(Bound({{1, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}), f.cache));
    ASSERT_EQ(1u, f.programs.pipelineLayouts.size());
    const std::vector<uint64_t>& sets = f.programs.pipelineLayouts[0].setLayouts;
    ASSERT_EQ(2u, sets.size());
    // The gap has to be filled with a real set layout handle, not 0.
    EXPECT_NE(0u, sets[0]);
    ASSERT_NE(nullptr, program->layout.providers[0]);
    EXPECT_EQ(0, program->layout.providers[0]->GetKey().bindingCount);
    KAVRI_DELETE(program, kMemGfxDevice);
}

// Equal keys must lead to the same provider, so two kernels with matching bindings cost one set
// layout and hold one reference each.
TEST(VulkanComputeProgram, KernelsBindingTheSameKindsShareTheirSetProviders)
{
    ComputeFixture f;
    VKComputeProgram* first = f.Kernel();
    VKComputeProgram* second = f.Kernel();
    const ComputeBindingLayout bound = Bound({{0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}, {0, 3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}});
    first->GetPipeline(bound, f.cache);
    second->GetPipeline(bound, f.cache);
    EXPECT_EQ(first->layout.providers[0], second->layout.providers[0]);
    EXPECT_EQ(2, first->layout.providers[0]->GetReferenceCount());
    // The second kernel's GetPipeline found the provider in the cache, so the driver made a single
    // set layout.
    EXPECT_EQ(1u, f.driver.setLayoutBindings.size());
    KAVRI_DELETE(first, kMemGfxDevice);
    KAVRI_DELETE(second, kMemGfxDevice);
    // Deleting the first kernel leaves the second one's reference. The layout goes with the second
    // delete, and only once.
    EXPECT_EQ(1u, f.driver.destroyedSetLayouts.size());
}

TEST(VulkanComputeProgram, FailuresGiveNoProgramOrNoPipelineAndARetryLeaksNothing)
{
    {
        ComputeFixture f;
        // Makes the first module creation fail, which is the one Kernel() asks for.
        f.programs.failModuleAt = 1;
        LogTestCapture capture;
        EXPECT_EQ(nullptr, f.Kernel());
        EXPECT_EQ("", capture.AllPrinted());
    }
    ComputeFixture f;
    // Module and pipeline layout still succeed, so GetPipeline fails at its very last step, with
    // providers and a pipeline layout already made.
    f.programs.createComputePipelineResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    VKComputeProgram* program = f.Kernel();
    const ComputeBindingLayout bound = Bound({{0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}});
    {
        LogTestCapture capture;
        EXPECT_EQ(VK_NULL_HANDLE, program->GetPipeline(bound, f.cache));
        // The searched text ends before the line number, so moving code within the source file
        // does not break the test.
        EXPECT_NE(std::string::npos,
            capture.AllPrinted().find("Vulkan error VK_ERROR_OUT_OF_HOST_MEMORY (-1) file: Runtime/GfxDevice/vulkan/ComputeProgramVK, line: "))
            << capture.AllPrinted();
        EXPECT_EQ(VK_NULL_HANDLE, program->GetPipeline(bound, f.cache));
    }
    // Both calls reached the driver: a failure is not remembered as a result.
    EXPECT_EQ(2u, f.programs.computePipelines.size());
    // The first attempt's layout and provider reference were given back before the second.
    EXPECT_EQ(1u, f.programs.destroyedPipelineLayouts.size());
    EXPECT_EQ(1, program->layout.providers[0]->GetReferenceCount());

    f.programs.createComputePipelineResult = VK_SUCCESS;
    EXPECT_NE(VK_NULL_HANDLE, program->GetPipeline(bound, f.cache));
    KAVRI_DELETE(program, kMemGfxDevice);
    // Every set layout made on the way is gone with the program.
    EXPECT_EQ(f.driver.setLayoutBindings.size(), f.driver.destroyedSetLayouts.size());
    // Three attempts made three pipeline layouts. The second and third attempt each released the
    // one before, and the delete released the last.
    EXPECT_EQ(3u, f.programs.destroyedPipelineLayouts.size());
}

// Here the failure comes one step earlier than a refused pipeline. GetPipeline has to return
// before it fills in the create info, and the error is reported under the same source name.
TEST(VulkanComputeProgram, ARefusedPipelineLayoutIsReportedAndNoPipelineIsMade)
{
    ComputeFixture f;
    f.programs.createPipelineLayoutResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    VKComputeProgram* program = f.Kernel();
    LogTestCapture capture;
    EXPECT_EQ(VK_NULL_HANDLE, program->GetPipeline(Bound({{0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}), f.cache));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("file: Runtime/GfxDevice/vulkan/ComputeProgramVK, line: "));
    EXPECT_TRUE(f.programs.computePipelines.empty());
    // The destructor must also cope with a layout that has providers but no pipeline layout.
    KAVRI_DELETE(program, kMemGfxDevice);
}

// Runs a real kernel from upload to readback: the program supplies the pipeline and the set
// layout, the provider a descriptor set, and the CPU checks each value the shader wrote.
TEST(VulkanLavapipe, AComputeKernelFillsAStorageBufferWithWhatTheCpuComputes)
{
    LavapipeTestHarness harness;
    // The library has to be loaded before its layers can be asked for, so the order of these
    // conditions matters.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    const VkDevice device = context->device;
    constexpr uint32_t kCount = 256;
    {
        // The inner scope destroys the cache and the buffer manager before the context, whose
        // device they use, goes away.
        DescriptorSetLayoutCache cache(device);
        VKBufferManager manager(context->physicalDevice, device);
        const VKTestShader& shader = FindVKTestShader("Squares_comp_plain");
        VKComputeProgram* program = VKComputeProgram::Create(device, shader.words, shader.wordCount * 4);
        ASSERT_NE(nullptr, program);
        const VkPipeline pipeline = program->GetPipeline(Bound({{0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}), cache);
        ASSERT_NE(VK_NULL_HANDLE, pipeline);

        // Only host-visible memory is asked for, so it may not be coherent. That is why the CPU's
        // writes are flushed and its reads preceded by an invalidate.
        VKBufferResource* target = manager.CreateBufferResource(kCount * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, target);
        // Zero is a wrong value everywhere, since the smallest expected one is 7. An element the
        // shader skipped is therefore counted as an error.
        std::memset(target->GetMappedPointer(), 0, kCount * 4);
        if (!target->IsHostCoherent())
            FlushMappedRange(device, &target->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        // The provider exists only after GetPipeline has made the layouts, so the set cannot be
        // written earlier.
        VKDescriptorSetProvider* provider = program->layout.providers[0];
        DescriptorWriteDescription description;
        std::memset(&description, 0, sizeof(description));
        description.payloads[0].buffer = {U64ToHandle<VkBuffer>(target->GetBuffer()), 0, kCount * 4};
        description.types[0] = uint8_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
        // Bit 0 stands for binding 0, the only binding described; the length below therefore
        // covers a single payload.
        description.mask = 1;
        description.layout = HandleToU64(provider->GetLayout());
        description.length = uint16_t(sizeof(DescriptorPayload));
        const VkDescriptorSet set = provider->GetDescriptorSet(description);
        ASSERT_NE(VK_NULL_HANDLE, set);

        VkCommandPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = context->queueFamilyIndex;
        VkCommandPool pool = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateCommandPool(device, &poolInfo, nullptr, &pool));
        VkCommandBuffer commands = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, AllocatePrimaryCommandBuffer(device, pool, &commands));
        BeginOneTimeCommands(commands);
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, U64ToHandle<VkPipelineLayout>(program->layout.pipelineLayout),
            0, 1, &set, 0, nullptr);
        // 256 / 64 gives 4 groups, so each group has to fill 64 values for the whole buffer to be
        // covered.
        vk.vkCmdDispatch(commands, kCount / 64, 1, 1);
        // Waiting for the submission does not by itself make shader writes visible to the CPU;
        // this barrier makes them available to host reads.
        VkMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0, nullptr);
        vk.vkEndCommandBuffer(commands);
        SubmitAndWait(*context, commands);

        // Without coherent memory the CPU could still see its own zeros from the cache, so the
        // range is invalidated before reading.
        if (!target->IsHostCoherent())
            InvalidateMappedRange(device, &target->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        const uint32_t* values = static_cast<const uint32_t*>(target->GetMappedPointer());
        // Counts mismatches instead of reporting each of up to 256. Element 3, for example, must
        // hold 3 * 3 + 7 = 16.
        int wrong = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            wrong += values[i] != i * i + 7u;
        EXPECT_EQ(0, wrong);

        // Destroying the pool also frees its command buffer. SubmitAndWait has returned, so the
        // GPU no longer uses it, the pipeline or the buffer.
        vk.vkDestroyCommandPool(device, pool, nullptr);
        KAVRI_DELETE(program, kMemGfxDevice);
        VKResource::DestroyResourceNow(target);
    }
    // The callback was attached to the context's instance, so it is detached before that instance
    // is destroyed.
    harness.DetachCallback();
    DestroyVulkanContext();
}
