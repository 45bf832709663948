// Compute dispatch on the fake driver: the kernel's pipeline bound at the compute bind point, the
// bound sets flushed and the buffers made ready before the dispatch; nothing recorded without a
// program, a pipeline or a registered argument buffer; constants skipped for an unbound word. On
// lavapipe: a kernel dispatched through the compute binding state fills a buffer read back against
// the CPU.
#include "Runtime/GfxDevice/vulkan/VKComputeDispatch.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKComputeProgram.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One dispatch seen by the fake driver. A direct one fills the group counts and leaves buffer and
// offset 0; an indirect one does the reverse.
struct DispatchCall
{
    uint32_t x, y, z;
    uint64_t buffer, offset;
};
// Vulkan entry points are plain functions without a user pointer, so they reach the running
// fixture's list through this. It is set in the fixture's constructor and cleared in its
// destructor.
std::vector<DispatchCall>* s_Dispatches = nullptr;

// Logs a name that depends on the bind point, so a kernel bound at the graphics point would show
// up as a different command in the compared sequences.
void VKAPI_PTR CmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint point, VkPipeline)
{
    FakeVulkanDriver::Current().commands.push_back(point == VK_PIPELINE_BIND_POINT_COMPUTE ? "BindComputePipeline" : "BindPipeline");
}
// The bind point is that of the binding state being flushed, which makes a state reset for the
// wrong point visible in the log.
void VKAPI_PTR CmdBindDescriptorSets(VkCommandBuffer, VkPipelineBindPoint point, VkPipelineLayout, uint32_t, uint32_t, const VkDescriptorSet*,
    uint32_t, const uint32_t*)
{
    FakeVulkanDriver::Current().commands.push_back(point == VK_PIPELINE_BIND_POINT_COMPUTE ? "BindComputeSets" : "BindSets");
}
// Written both to the shared command log, for the order, and to s_Dispatches, for the arguments.
void VKAPI_PTR CmdDispatch(VkCommandBuffer, uint32_t x, uint32_t y, uint32_t z)
{
    FakeVulkanDriver::Current().commands.push_back("Dispatch");
    s_Dispatches->push_back({x, y, z, 0, 0});
}
void VKAPI_PTR CmdDispatchIndirect(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset)
{
    FakeVulkanDriver::Current().commands.push_back("DispatchIndirect");
    s_Dispatches->push_back({0, 0, 0, HandleToU64(buffer), offset});
}

// The id goes into flags, the field under which the texture manager later finds the buffer.
GfxBufferDesc Desc(uint32_t size, uint32_t target, uint32_t id)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = target;
    desc.stride = 4;
    desc.flags = id;
    return desc;
}

// Runs compute setters and dispatches against a fake driver. The compute device is wired to the
// fixture's own binding state, layout cache, texture manager and recorder, and each test then
// changes the part it is about.
class VulkanComputeDispatch : public TextureManagerTest
{
public:
    VulkanComputeDispatch()
    {
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        s_Dispatches = &dispatches;
        // These entry points are replaced by the logging functions above, which need s_Dispatches
        // to be set first.
        vk.vkCmdBindPipeline = CmdBindPipeline;
        vk.vkCmdBindDescriptorSets = CmdBindDescriptorSets;
        vk.vkCmdDispatch = CmdDispatch;
        vk.vkCmdDispatchIndirect = CmdDispatchIndirect;
        // Without the compute bind point the flush would log BindSets instead of BindComputeSets.
        bindings.Reset(VK_PIPELINE_BIND_POINT_COMPUTE);
        bufferDevice.device = this;
        bufferDevice.textureManager = manager.get();
        compute.device = kDevice;
        compute.bindings = &bindings;
        compute.layoutCache = &cache;
        compute.textures = manager.get();
        compute.nextFenceValue = recorder.GetFenceValue();
        // A lambda without captures converts to the plain function pointer the device holds; the
        // fixture comes back through self. Calls are counted so a test can check that the render
        // pass was left.
        compute.ensureOutsideRenderPass = [](void* self) {
            VulkanComputeDispatch& test = *static_cast<VulkanComputeDispatch*>(self);
            ++test.outsidePassCalls;
            return &test.recorder;
        };
        compute.self = this;
        const VKTestShader& shader = FindVKTestShader("Squares_comp_plain");
        // The test shader's length is in 32-bit words while the program takes bytes, hence the
        // factor 4.
        program = CreateVKComputeProgram(kDevice, shader.words, shader.wordCount * 4);
    }
    ~VulkanComputeDispatch() override
    {
        DestroyVKComputeProgram(program);
        buffersMade.clear();
        // The list is a member of this fixture, so the pointer must not outlive it.
        s_Dispatches = nullptr;
    }

    // Filled by the host, so the first GPU use must wait for that write.
    VKBuffer* Make(uint32_t target, uint32_t id)
    {
        const std::vector<uint8_t> data(256, 1);
        // The fixture keeps ownership in buffersMade; callers get a plain pointer that is valid
        // until the destructor clears that list.
        buffersMade.emplace_back(new VKBuffer(&bufferDevice, buffers.get(), Desc(256, target, id), data.data(), &recorder, nullptr,
            recorder.GetFenceValue()));
        return buffersMade.back().get();
    }
    // The storage buffer of id 40 at set 0, binding 0, as the kernel reads it.
    void BindStorage(bool make = true)
    {
        // False binds the buffer of id 40 made earlier. A second one under the same id would not
        // be found, as the first registration keeps the id.
        if (make)
            Make(kVKBufferStructured, 40);
        // The word is not negative, so SetVKComputeResources takes its storage buffer branch.
        const int32_t word = int32_t(MakeBindingWord(0, 0, 0));
        const uint32_t id = 40;
        VKComputeResources resources = {};
        resources.storageCount = 1;
        resources.storageWords = &word;
        resources.storageBufferIds = &id;
        // Texture ids are read for negative words alone; the array is supplied so that the struct
        // is complete. Pointers to locals are enough, because the arrays are read during the call.
        const int32_t noTexture = 0;
        resources.storageTextureIds = &noTexture;
        SetVKComputeResources(compute, resources);
    }
    // Tests note the size of the log before a step and pass it here, which leaves out what the
    // setup recorded.
    std::vector<std::string> CommandsFrom(size_t first) const
    {
        return std::vector<std::string>(driver.commands.begin() + first, driver.commands.end());
    }

    FakeProgramDriver programs{driver};
    DescriptorSetLayoutCache cache{kDevice};
    VKDescriptorState bindings;
    VKBufferDevice bufferDevice = {};
    VKComputeDevice compute = {};
    VKComputeProgram* program = nullptr;
    std::vector<DispatchCall> dispatches;
    std::vector<std::unique_ptr<VKBuffer>> buffersMade;
    int outsidePassCalls = 0;
};
}

TEST_F(VulkanComputeDispatch, ADispatchBindsTheComputePipelineAndFlushesTheSetsAndAWriteIsWaitedFor)
{
    ASSERT_NE(nullptr, program);
    // Taken before BindStorage, so the exact list compared below also covers making and binding
    // the buffer: a barrier logged there would fail the comparison.
    const size_t first = driver.commands.size();
    BindStorage();
    ASSERT_TRUE(DispatchVKCompute(compute, program, 4, 2, 1));
    EXPECT_EQ((std::vector<std::string>{"BindComputePipeline", "BindComputeSets", "Dispatch"}), CommandsFrom(first));
    ASSERT_EQ(1u, dispatches.size());
    EXPECT_EQ(4u, dispatches[0].x);
    EXPECT_EQ(2u, dispatches[0].y);
    EXPECT_EQ(1u, dispatches[0].z);
    // One call comes from SetVKComputeResources and one from the dispatch itself.
    EXPECT_GE(outsidePassCalls, 2);

    // The kernel wrote the buffer: binding it again waits for that write at the compute stage,
    // and the kernel keeps the pipeline made at its first dispatch.
    const size_t second = driver.commands.size();
    BindStorage(false);
    ASSERT_TRUE(DispatchVKCompute(compute, program, 1, 1, 1));
    const std::vector<std::string> again = CommandsFrom(second);
    // Stops here on an empty list, since front and back below need at least one element.
    ASSERT_FALSE(again.empty());
    // The barrier comes from binding the buffer, ahead of the pipeline bind and the dispatch.
    EXPECT_EQ("BufferBarrier", again.front());
    EXPECT_EQ("Dispatch", again.back());
    // Source is the stage of the first dispatch's write, destination the stage of the new use;
    // both are compute.
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT), driver.lastBarrierSrc);
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT), driver.lastBarrierDst);
    EXPECT_EQ(1, int(programs.computePipelines.size()));
}

TEST_F(VulkanComputeDispatch, NothingIsRecordedWithoutAProgramAPipelineOrAnArgumentBuffer)
{
    ASSERT_NE(nullptr, program);
    // With the storage buffer bound, each case below lacks just the thing it names.
    BindStorage();
    const size_t first = driver.commands.size();
    // The lambdas capture nothing and get the fixture as an argument, so they fit in a plain
    // function pointer.
    struct Case
    {
        const char* what;
        bool (*dispatch)(VulkanComputeDispatch& test);
    };
    const Case cases[] = {
        {"null program", [](VulkanComputeDispatch& t) { return DispatchVKCompute(t.compute, nullptr, 1, 1, 1); }},
        {"null program, indirect", [](VulkanComputeDispatch& t) { return DispatchVKComputeIndirect(t.compute, nullptr, 40, 0); }},
        {"unregistered argument buffer", [](VulkanComputeDispatch& t) { return DispatchVKComputeIndirect(t.compute, t.program, 99, 0); }},
        {"no command buffer", [](VulkanComputeDispatch& t) {
             // A copy of the device, so that the callback of the fixture's own one is not changed
             // for the checks that follow.
             VKComputeDevice none = t.compute;
             none.ensureOutsideRenderPass = [](void*) -> VKCommandRecorder* { return nullptr; };
             return DispatchVKCompute(none, t.program, 1, 1, 1);
         }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.dispatch(*this)) << c.what;
    // Checked once after the loop: none of the cases may have logged even a pipeline bind.
    EXPECT_TRUE(CommandsFrom(first).empty());
    EXPECT_TRUE(dispatches.empty());

    // A kernel whose pipeline the driver refuses dispatches nothing either.
    const VKTestShader& shader = FindVKTestShader("Squares_comp_plain");
    // A new program is needed. The case without a command buffer has already given the fixture's
    // program its pipeline, because PrepareDispatch asks for that before the recorder, and a
    // kernel keeps its pipeline.
    VKComputeProgram* refused = CreateVKComputeProgram(kDevice, shader.words, shader.wordCount * 4);
    ASSERT_NE(nullptr, refused);
    programs.createComputePipelineResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    {
        // The refusal is intended, so whatever is logged about it is captured here.
        LogTestCapture capture;
        EXPECT_FALSE(DispatchVKCompute(compute, refused, 1, 1, 1));
    }
    EXPECT_TRUE(dispatches.empty());
    DestroyVKComputeProgram(refused);
    // Destroying also clears the caller's pointer.
    EXPECT_EQ(nullptr, refused);
}

TEST_F(VulkanComputeDispatch, AnIndirectDispatchMakesTheArgumentsReadyForTheIndirectStage)
{
    ASSERT_NE(nullptr, program);
    BindStorage();
    // Made with an id of its own, since id 40 already leads to the storage buffer.
    VKBuffer* arguments = Make(kVKBufferIndirectArguments, 41);
    ASSERT_NE(nullptr, arguments->GetResource());
    // A kernel wrote the arguments.
    arguments->AccessBuffer(&recorder, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    // Offset 12 lies just past one set of three 32-bit group counts, so a dropped offset would be
    // noticed.
    ASSERT_TRUE(DispatchVKComputeIndirect(compute, program, 41, 12));
    // The argument buffer is made ready after the sets are flushed, so the last barrier is the one
    // for its indirect read.
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT), driver.lastBarrierDst);
    // The read has replaced the earlier shader write as the buffer's tracked access.
    EXPECT_EQ(uint32_t(VK_ACCESS_INDIRECT_COMMAND_READ_BIT), arguments->GetAccessMask());
    ASSERT_EQ(1u, dispatches.size());
    EXPECT_EQ(arguments->GetResource()->GetBuffer(), dispatches[0].buffer);
    EXPECT_EQ(12u, dispatches[0].offset);
    EXPECT_EQ("DispatchIndirect", driver.commands.back());
}

TEST_F(VulkanComputeDispatch, ConstantsForAnUnboundWordAreSkippedAndTheOthersCopied)
{
    VKUploadRing ring(buffers.get(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, 256, VKUploadRing::kConstantRing, nullptr);
    compute.constantRing = &ring;
    int acquired = 0;
    compute.ensureBackBufferAcquired = [](void* self) { ++*static_cast<int*>(self); };
    // The acquisition callback shares the self pointer; point it at a counter here.
    compute.self = &acquired;
    // The fixture's callback would cast self to the fixture, but self is a counter here, so it
    // must not be called. The recorder is then null, and the constants are still copied into the
    // ring's mapped memory.
    compute.ensureOutsideRenderPass = nullptr;
    const uint32_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Entry 0 covers bytes 0 to 7, the values 1 and 2. Entry 1 covers 3 and 4 but has word -1.
    // Entry 2 covers bytes 16 to 31, the values 5 to 8.
    const uint32_t sizes[] = {8, 8, 16};
    const uint32_t offsets[] = {0, 8, 16};
    const int32_t words[] = {int32_t(MakeBindingWord(0, 1, 0)), -1, int32_t(MakeBindingWord(0, 3, 0))};
    SetVKComputeConstantBuffers(compute, 3, data, sizes, offsets, words);
    EXPECT_EQ(1, acquired);
    const VKDescriptorSetState& set = bindings.GetSet(0);
    // Bits 1 and 3 are set, which makes 10; the skipped entry leaves no bit behind.
    EXPECT_EQ((1u << 1) | (1u << 3), set.validMask);
    // Each bound block holds its entry's bytes in the ring.
    const UploadChunk* chunk = ring.GetCurrentChunk();
    ASSERT_NE(nullptr, chunk);
    struct Bound
    {
        uint32_t binding, size, firstValue;
    };
    // The expected values run on from firstValue: binding 3 has 16 bytes, so four values, 5, 6, 7
    // and 8.
    for (const Bound& b : {Bound{1, 8, 1}, Bound{3, 16, 5}})
    {
        const VkDescriptorBufferInfo& info = set.bindings[b.binding].payload.buffer;
        EXPECT_EQ(chunk->allocationBuffer, HandleToU64(info.buffer)) << b.binding;
        EXPECT_EQ(b.size, info.range) << b.binding;
        std::vector<uint32_t> copied(b.size / 4);
        // The descriptor's offset counts from the start of the chunk's buffer, so it also locates
        // the block in the chunk's mapped memory.
        std::memcpy(copied.data(), chunk->mapped + info.offset, b.size);
        for (uint32_t i = 0; i < b.size / 4; ++i)
            EXPECT_EQ(b.firstValue + i, copied[i]) << b.binding;
    }

    // A later call with nothing clears the earlier constants and acquires nothing.
    SetVKComputeConstantBuffers(compute, 0, data, sizes, offsets, words);
    // The bindings are dropped before the check of the count, and the early return comes before
    // the acquisition, so the counter stays at 1.
    EXPECT_EQ(0u, bindings.GetSet(0).validMask);
    EXPECT_EQ(1, acquired);
}

TEST(VulkanComputeConstantBufferIds, AreOneToCount)
{
    uint32_t ids[4] = {};
    CreateVKComputeConstantBufferIds(4, ids);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), std::vector<uint32_t>(ids, ids + 4));
}

namespace
{
// Runs on a real Vulkan device. Caps and the completed fence value are shared by the whole
// process, so they are saved in SetUp and put back in TearDown.
class VulkanLavapipeCompute : public LavapipeTextureTest
{
protected:
    void SetUp() override
    {
        LavapipeTextureTest::SetUp();
        // Without a device nothing more is set up; TearDown tests the same pointer and then has
        // nothing of this class to undo.
        if (vulkan == nullptr)
            return;
        m_SavedCaps = GetGraphicsCaps().vulkanCaps;
        m_SavedCompleted = VKFence::GetCompletedValue();
        VKFence::SetCompletedValueForTests(0);
        GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap = false;
        bufferDevice.device = this;
        bufferDevice.textureManager = manager;
        // Ends and submits what has been recorded, waits for it, marks its fence value as
        // completed and starts recording again under the next value. The completed value must be
        // taken before Reset, which changes the recorder's own.
        bufferDevice.finishRendering = [](void* self) {
            VulkanLavapipeCompute& test = *static_cast<VulkanLavapipeCompute*>(self);
            SubmitAndWait(*test.vulkan, test.recorder->End());
            VKFence::SetCompletedValueForTests(test.recorder->GetFenceValue());
            test.recorder->Reset(test.recorder->GetFenceValue() + 1);
            test.recorder->Begin(kVKRecordPrimary, 0, 0, 0);
        };
        cache = new DescriptorSetLayoutCache(vulkan->device);
    }
    // The compute device's way to the current command buffer.
    static VKCommandRecorder* OutsidePass(void* self) { return static_cast<VulkanLavapipeCompute*>(self)->recorder; }
    void TearDown() override
    {
        if (vulkan != nullptr)
        {
            // The last commands have to finish before the layout cache they may depend on is
            // deleted.
            SubmitAndWait(*vulkan, recorder->End());
            recorder->Reset(recorder->GetFenceValue() + 1);
            delete cache;
            GetGraphicsCaps().vulkanCaps = m_SavedCaps;
            VKFence::SetCompletedValueForTests(m_SavedCompleted);
        }
        // Comes last, as the steps above still use the base fixture's device and recorder.
        LavapipeTextureTest::TearDown();
    }

    VKBufferDevice bufferDevice = {};
    DescriptorSetLayoutCache* cache = nullptr;

private:
    GraphicsCapsVulkan m_SavedCaps = {};
    uint64_t m_SavedCompleted = 0;
};
}

TEST_F(VulkanLavapipeCompute, AKernelDispatchedThroughTheComputeBindingsFillsABufferAsTheCpuDoes)
{
    constexpr uint32_t kCount = 256;
    VKDescriptorState bindings;
    bindings.Reset(VK_PIPELINE_BIND_POINT_COMPUTE);
    // The constant ring stays null: this test binds a storage buffer and sets no constants.
    VKComputeDevice compute = {};
    compute.device = vulkan->device;
    compute.bindings = &bindings;
    compute.layoutCache = cache;
    compute.textures = manager;
    compute.nextFenceValue = recorder->GetFenceValue();
    compute.ensureOutsideRenderPass = &OutsidePass;
    compute.self = this;

    const VKTestShader& shader = FindVKTestShader("Squares_comp_plain");
    VKComputeProgram* program = CreateVKComputeProgram(vulkan->device, shader.words, shader.wordCount * 4);
    ASSERT_NE(nullptr, program);
    {
        // Zero can never be a right result, since the smallest expected value is 7, so an element
        // the kernel did not write counts as wrong.
        std::vector<uint8_t> zeros(kCount * 4, 0);
        VKBuffer target(&bufferDevice, buffers, Desc(kCount * 4, kVKBufferStructured, 50), zeros.data(), recorder, nullptr,
            recorder->GetFenceValue());
        ASSERT_NE(nullptr, target.GetResource());
        const int32_t word = int32_t(MakeBindingWord(0, 0, 0));
        const uint32_t id = 50;
        const int32_t noTexture = 0;
        VKComputeResources resources = {};
        resources.storageCount = 1;
        resources.storageWords = &word;
        resources.storageBufferIds = &id;
        resources.storageTextureIds = &noTexture;
        SetVKComputeResources(compute, resources);
        // 256 / 64 gives 4 groups, so the check of all 256 values holds if each group fills 64 of
        // them.
        ASSERT_TRUE(DispatchVKCompute(compute, program, kCount / 64, 1, 1));

        std::vector<uint32_t> values(kCount, 0);
        // The recorder is passed along because the dispatch is so far only recorded; the values
        // can be read once it has been submitted and has finished.
        ASSERT_TRUE(target.GetData(values.data(), kCount * 4, 0, recorder));
        int wrong = 0;
        // Element 3 must hold 3 * 3 + 7 = 16. Counting the mismatches gives one failure message
        // instead of up to 256.
        for (uint32_t i = 0; i < kCount; ++i)
            wrong += values[i] != i * i + 7u;
        EXPECT_EQ(0, wrong);
    }
    DestroyVKComputeProgram(program);
}

TEST_F(VulkanComputeDispatch, RandomWriteTargetsFillTheRecordsSlotsAndCountToTheHighest)
{
    VKPipelineStateRecord record;
    record.Reset();
    VKRandomWriteTargets targets;
    EXPECT_EQ(0, GetVKRandomWriteTargetCount(targets));
    VKBuffer* buffer = Make(kVKBufferStructured, 42);
    // Slot 2 is set first, so the count of 3 includes the empty slots 0 and 1.
    SetVKRandomWriteTargetBuffer(record, targets, 2, buffer);
    EXPECT_EQ(3, GetVKRandomWriteTargetCount(targets));
    ASSERT_EQ(uint8_t(kRandomWriteBuffer), record.randomWrites[2].kind);
    EXPECT_EQ(1, record.randomWritesDirty);
    // The slot's buffer answers the engine buffer's resource, made ready for the asked access.
    VKRandomWriteBuffer* slot = static_cast<VKRandomWriteBuffer*>(record.randomWrites[2].target);
    EXPECT_EQ(buffer->GetResource(), slot->AccessBuffer(&recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT));
    EXPECT_EQ(uint32_t(VK_ACCESS_SHADER_WRITE_BIT), buffer->GetAccessMask());
    // The buffer was made without a counter, so the slot has none to give.
    EXPECT_EQ(nullptr, slot->AccessCounter(&recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT));

    // An unknown texture id leaves its slot empty but counts; indices outside the slots are refused.
    SetVKRandomWriteTargetTexture(record, targets, manager.get(), 4, 12345);
    EXPECT_EQ(nullptr, record.randomWrites[4].target);
    // Slot 4 raises the highest although it holds nothing: 4 + 1 = 5.
    EXPECT_EQ(5, GetVKRandomWriteTargetCount(targets));
    // The two indices just outside the valid range, one on either side.
    for (int32_t index : {-1, VKPipelineStateRecord::kRandomWriteSlotCount})
    {
        LogTestCapture capture;
        SetVKRandomWriteTargetBuffer(record, targets, index, buffer);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Random write target index out of bounds")) << index;
    }
    // The range check returns before the highest is touched, so refused indices do not count.
    EXPECT_EQ(5, GetVKRandomWriteTargetCount(targets));

    // Must undo both sides: the count kept in targets, and the slots and dirty mark kept in the
    // record.
    ClearVKRandomWriteTargets(record, targets);
    EXPECT_EQ(0, GetVKRandomWriteTargetCount(targets));
    EXPECT_EQ(nullptr, record.randomWrites[2].target);
    EXPECT_EQ(0, record.randomWritesDirty);
}
