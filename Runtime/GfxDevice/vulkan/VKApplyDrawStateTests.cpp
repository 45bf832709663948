// Applying the draw state on the fake driver: an unchanged state records nothing, each changed
// piece is recorded once, a key without a pipeline records nothing and skips the draw, and the
// random-write targets and framebuffer inputs reach the descriptor state with the right stages.
#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
const VkCommandBuffer kCommands = FakeVulkanDriver::FakeHandle<VkCommandBuffer>(0x30);
// ApplyDrawState just tests this pointer for null and hands it to the lookup, so a made-up address
// is enough.
GpuProgramVK* const kProgram = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));

// Counts the commands of one draw and keeps the arguments of the last command of each kind, so a
// test can check both how often and with what values a piece was recorded.
struct Recorded
{
    int scissors = 0;
    int viewports = 0;
    int stencilRefs = 0;
    int pipelineBinds = 0;
    VkRect2D scissor = {};
    VkViewport viewport = {};
    uint32_t stencilRef = 0;
    VkStencilFaceFlags stencilFaces = 0;
    uint64_t pipeline = 0;
};
// Vulkan entry points carry no user pointer, so the hooks find their fixture's record through this
// global. It is valid from the fixture's constructor to its destructor, and no hook may run
// outside that span.
Recorded* s_Recorded = nullptr;

void VKAPI_PTR CmdSetScissor(VkCommandBuffer, uint32_t first, uint32_t count, const VkRect2D* rects)
{
    EXPECT_EQ(0u, first);
    EXPECT_EQ(1u, count);
    ++s_Recorded->scissors;
    // The rectangle is copied out during the call because the pointer refers to a local variable
    // of ApplyDrawState.
    s_Recorded->scissor = rects[0];
}
void VKAPI_PTR CmdSetViewport(VkCommandBuffer, uint32_t first, uint32_t count, const VkViewport* viewports)
{
    EXPECT_EQ(0u, first);
    EXPECT_EQ(1u, count);
    ++s_Recorded->viewports;
    s_Recorded->viewport = viewports[0];
}
// The faces are stored rather than checked here; the first-draw test verifies that both are
// covered.
void VKAPI_PTR CmdSetStencilReference(VkCommandBuffer, VkStencilFaceFlags faces, uint32_t reference)
{
    ++s_Recorded->stencilRefs;
    s_Recorded->stencilFaces = faces;
    s_Recorded->stencilRef = reference;
}
void VKAPI_PTR CmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint point, VkPipeline pipeline)
{
    // A compute bind point would leave draws without the pipeline, so the hook checks the point at
    // each bind.
    EXPECT_EQ(VK_PIPELINE_BIND_POINT_GRAPHICS, point);
    ++s_Recorded->pipelineBinds;
    s_Recorded->pipeline = HandleToU64(pipeline);
}

// Answers the pipeline the test names for the current key (0: creation failed).
struct ScriptedPipelines
{
    // A non-zero default makes the lookup succeed unless a test sets it to 0.
    uint64_t pipeline = 0x7001;
    // Lets a test tell a lookup that failed from one that was never made.
    int lookups = 0;
    // Static so that it fits the plain function pointer in VKPipelineSource; the object itself
    // travels through the context argument. The program passed separately must be the one inside
    // the key.
    static VkPipeline Get(void* context, GpuProgramVK* program, const VKPipelineKey& key)
    {
        ScriptedPipelines& self = *static_cast<ScriptedPipelines*>(context);
        EXPECT_EQ(key.program, program);
        ++self.lookups;
        return U64ToHandle<VkPipeline>(self.pipeline);
    }
};

// Puts the four recording hooks into the global function table and drives ApplyDrawState with a
// real draw state, a scripted pipeline lookup and an applied record that persists from one Apply
// to the next within a test.
class VulkanApplyDrawState : public UploadRingTest
{
protected:
    VulkanApplyDrawState()
    {
        s_Recorded = &recorded;
        vk.vkCmdSetScissor = CmdSetScissor;
        vk.vkCmdSetViewport = CmdSetViewport;
        vk.vkCmdSetStencilReference = CmdSetStencilReference;
        vk.vkCmdBindPipeline = CmdBindPipeline;
        // Starts from a record in which nothing counts as applied, so the first successful draw is
        // expected to record the four pieces.
        applied.Reset();
        // Without a program in the key ApplyDrawState would return before any lookup, and each
        // test would see a skipped draw.
        draw.GetPipelineState().key.program = kProgram;
        // The scissor is disabled at this point and follows the viewport, which is why the first
        // draw expects a 64 by 32 scissor too.
        draw.SetViewport({0, 0, 64, 32});
    }
    ~VulkanApplyDrawState() override { s_Recorded = nullptr; }

    bool Apply()
    {
        // Resets the counts in place, so they cover one draw while s_Recorded keeps pointing at
        // the same object. The applied record is left alone, as it carries the state being tested.
        recorded = Recorded();
        return ApplyDrawState(applied, kCommands, draw, {ScriptedPipelines::Get, &pipelines});
    }
    // The label is added to each failure message, which tells the table-driven cases apart.
    void ExpectCounts(int scissors, int viewports, int stencilRefs, int binds, const char* what)
    {
        EXPECT_EQ(scissors, recorded.scissors) << what;
        EXPECT_EQ(viewports, recorded.viewports) << what;
        EXPECT_EQ(stencilRefs, recorded.stencilRefs) << what;
        EXPECT_EQ(binds, recorded.pipelineBinds) << what;
    }

public:
    // The ring takes the manager's address and the draw state takes the ring's. Members are
    // constructed in declaration order and destroyed in reverse, so this order keeps each one
    // alive for as long as its user.
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, 256, VKUploadRing::kConstantRing, nullptr};
    VKDrawState draw{&ring, 256, true};
    VKPipelineStateRecord applied;
    ScriptedPipelines pipelines;
    Recorded recorded;
};
}

TEST_F(VulkanApplyDrawState, TheFirstDrawRecordsEverythingAndAnUnchangedOneNothing)
{
    // A distinctive reference makes sure that the value itself reaches the driver, not just that
    // some command was recorded.
    draw.SetStencilState(nullptr, 5);
    ASSERT_TRUE(Apply());
    ExpectCounts(1, 1, 1, 1, "first draw");
    EXPECT_EQ(0, recorded.scissor.offset.x);
    EXPECT_EQ(64u, recorded.scissor.extent.width);
    EXPECT_EQ(32u, recorded.scissor.extent.height);
    EXPECT_EQ(64.0f, recorded.viewport.width);
    EXPECT_EQ(0.0f, recorded.viewport.minDepth);
    EXPECT_EQ(1.0f, recorded.viewport.maxDepth);
    EXPECT_EQ(VkStencilFaceFlags(VK_STENCIL_FACE_FRONT_AND_BACK), recorded.stencilFaces);
    EXPECT_EQ(5u, recorded.stencilRef);
    EXPECT_EQ(0x7001u, recorded.pipeline);

    // The second draw has the same inputs, so any command counted here means a piece was not
    // stored in the applied record.
    ASSERT_TRUE(Apply());
    ExpectCounts(0, 0, 0, 0, "same state again");
}

TEST_F(VulkanApplyDrawState, EachChangedPieceIsRecordedOnce)
{
    // Each case names one change and the number of commands of each kind that the next draw should
    // record for it.
    struct Case
    {
        const char* what;
        std::function<void(VulkanApplyDrawState&)> change;
        int scissors, viewports, stencilRefs, binds;
    };
    // The fixture is not reset between cases, so the changes add up and their order matters. The
    // viewport case must precede the scissor case: once a scissor is set it no longer follows the
    // viewport, and the expected scissor count of 1 would not hold.
    const Case cases[] = {
        // The scissor follows the viewport while it is disabled.
        {"viewport", [](VulkanApplyDrawState& t) { t.draw.SetViewport({0, 0, 32, 32}); }, 1, 1, 0, 0},
        {"scissor", [](VulkanApplyDrawState& t) { t.draw.SetScissorRect({4, 4, 8, 8}); }, 1, 0, 0, 0},
        {"stencil reference", [](VulkanApplyDrawState& t) { t.draw.SetStencilState(nullptr, 9); }, 0, 0, 1, 0},
        {"pipeline", [](VulkanApplyDrawState& t) { t.pipelines.pipeline = 0x7002; }, 0, 0, 0, 1},
        {"key change to the same pipeline", [](VulkanApplyDrawState& t) { t.draw.SetGlobalDepthBias(1.0f, 1.0f); }, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Settles whatever is still owed, the full first draw or the state left by the previous
        // case, so the next counts show this change alone.
        ASSERT_TRUE(Apply());
        c.change(*this);
        ASSERT_TRUE(Apply()) << c.what;
        ExpectCounts(c.scissors, c.viewports, c.stencilRefs, c.binds, c.what);
        // A third draw shows that the change was also written to the applied record and is not
        // recorded again.
        ASSERT_TRUE(Apply());
        ExpectCounts(0, 0, 0, 0, c.what);
    }
}

TEST_F(VulkanApplyDrawState, ScissorsReachingPastTheOriginOrInvertedStayInsideTheTarget)
{
    struct Case
    {
        RectInt rect;
        VkRect2D expected;
    };
    // The first rectangle loses the 4 columns left of the origin and keeps width 6. In the second,
    // height 4 minus 10 gives -6 and ends as 0, with y moved to 0. The third has a negative width,
    // which becomes 0 while its offset stays. The last is inside and passes unchanged.
    const Case cases[] = {
        {{-4, 2, 10, 8}, {{0, 2}, {6, 8}}},
        {{3, -10, 8, 4}, {{3, 0}, {8, 0}}},
        {{5, 5, -2, 3}, {{5, 5}, {0, 3}}},
        {{1, 2, 3, 4}, {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases)
    {
        draw.SetScissorRect(c.rect);
        ASSERT_TRUE(Apply());
        // Each rectangle differs from the one before, so exactly one scissor is recorded. The
        // check is fatal because the values compared below would otherwise be the zeroes left by
        // Apply.
        ASSERT_EQ(1, recorded.scissors);
        EXPECT_EQ(c.expected.offset.x, recorded.scissor.offset.x) << c.rect.x;
        EXPECT_EQ(c.expected.offset.y, recorded.scissor.offset.y) << c.rect.y;
        EXPECT_EQ(c.expected.extent.width, recorded.scissor.extent.width) << c.rect.width;
        EXPECT_EQ(c.expected.extent.height, recorded.scissor.extent.height) << c.rect.height;
    }
}

TEST_F(VulkanApplyDrawState, AKeyWithoutPipelineRecordsNothingAndOwesTheStateToTheNextDraw)
{
    // A zero handle is how the source reports that the key has no pipeline.
    pipelines.pipeline = 0;
    EXPECT_FALSE(Apply());
    ExpectCounts(0, 0, 0, 0, "failed pipeline");
    // The failed draw must leave the applied record as it was, or the next draw would skip state
    // that never reached the command buffer.
    EXPECT_EQ(0u, applied.boundPipeline);

    draw.GetPipelineState().key.program = nullptr;
    pipelines.pipeline = 0x7001;
    // Clears the lookup made by the first failing draw, so the zero expected below belongs to the
    // draw without a program.
    pipelines.lookups = 0;
    EXPECT_FALSE(Apply());
    EXPECT_EQ(0, pipelines.lookups) << "no program, no lookup";

    draw.GetPipelineState().key.program = kProgram;
    ASSERT_TRUE(Apply());
    // The four pieces are still owed after two skipped draws, which shows that neither of them was
    // taken as applied.
    ExpectCounts(1, 1, 1, 1, "after the failure");
}

TEST_F(VulkanApplyDrawState, ClearingTheAppliedStateRecordsEverythingAgainAndRewritesTheSets)
{
    // An explicit scissor sets the enabled flag, so the test can follow that bit into the applied
    // record and out again.
    draw.SetScissorRect({1, 2, 3, 4});
    ASSERT_TRUE(Apply());
    EXPECT_EQ(kDrawStateScissorEnabled, applied.appliedFlags & kDrawStateScissorEnabled);
    ClearAppliedState(applied, draw);
    // Checks each set by index, since one set left undirtied would not be written again after the
    // restart.
    for (uint32_t s = 0; s < VKDescriptorState::kSetCount; ++s)
        EXPECT_TRUE(draw.GetDescriptors().GetSet(s).dirty) << s;
    ASSERT_TRUE(Apply());
    // No draw state changed since the last draw, so these commands come from the cleared record
    // alone.
    ExpectCounts(1, 1, 1, 1, "after a clear");
    // The flag must be cleared as well as set: ApplyDrawState replaces the bit from the draw state
    // rather than only adding it.
    draw.DisableScissor();
    ASSERT_TRUE(Apply());
    EXPECT_EQ(0, applied.appliedFlags & kDrawStateScissorEnabled);
}

namespace
{
// One request made by the binding code. The vector keeps the requests in call order, so entry 0 is
// the storage buffer and entry 1 its counter.
struct AccessCall
{
    bool counter;
    VkPipelineStageFlags stages;
    VkAccessFlags access;
};

// Logs the requested stages and accesses and returns the resources the test assigned. It records
// no barrier and ignores the recorder, which is why the test can pass null. A null counter stands
// for a buffer without one.
class ScriptedRandomWriteBuffer : public VKRandomWriteBuffer
{
public:
    VKBufferResource* AccessBuffer(VKCommandRecorder*, VkPipelineStageFlags stages, VkAccessFlags access) override
    {
        calls.push_back({false, stages, access});
        return buffer;
    }
    VKBufferResource* AccessCounter(VKCommandRecorder*, VkPipelineStageFlags stages, VkAccessFlags access) override
    {
        calls.push_back({true, stages, access});
        return counter;
    }
    VKBufferResource* buffer = nullptr;
    VKBufferResource* counter = nullptr;
    std::vector<AccessCall> calls;
};
}

TEST_F(VulkanApplyDrawState, RandomWriteBuffersAreAccessedAtTheStagesOfTheirBindingWord)
{
    VKBufferResource* storage = manager.CreateBufferResource(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VKBufferResource* counter = manager.CreateBufferResource(16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    ASSERT_TRUE(storage != nullptr && counter != nullptr);
    struct Case
    {
        uint32_t stageBits;
        VkPipelineStageFlags expected;
        bool hasCounter;
    };
    // The stage bits map 1 to vertex, 2 to fragment, 4 to tessellation control, 8 to tessellation
    // evaluation and 16 to geometry. No bits at all means compute, and combined bits yield the
    // union of their stages.
    const Case cases[] = {
        {2, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, false},
        {0, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, true},
        {1 | 16, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT, false},
        {4 | 8, VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT | VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT, false},
    };
    for (const Case& c : cases)
    {
        ScriptedRandomWriteBuffer buffer;
        buffer.buffer = storage;
        buffer.counter = c.hasCounter ? counter : nullptr;
        // Slots left at zero count as unused by the program.
        int32_t words[VKPipelineStateRecord::kRandomWriteSlotCount] = {};
        // Set 1, binding 4 goes into slot 3, so slot index and binding number differ and a mix-up
        // between them would show.
        words[3] = int32_t(MakeBindingWord(1, 4, c.stageBits));
        VKPipelineStateRecord& record = draw.GetPipelineState();
        record.ClearRandomWriteSlots();
        record.SetRandomWriteSlotBuffer(3, &buffer);
        // A slot the program does not use is left alone.
        record.SetRandomWriteSlotBuffer(5, &buffer);
        // Drops the bindings of the previous case. Otherwise the counter bound at binding 5 by the
        // compute case would still look valid in the following case, which expects none.
        draw.GetDescriptors().InvalidateAll();
        BindRandomWriteTargets(draw, words, nullptr);
        // Two calls are one for the buffer and one for its counter, which is asked for even when
        // it turns out null. Binding slot 5 as well would have made four.
        ASSERT_EQ(2u, buffer.calls.size()) << c.stageBits;
        EXPECT_EQ(c.expected, buffer.calls[0].stages) << c.stageBits;
        EXPECT_EQ(VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT), buffer.calls[0].access);
        const VKDescriptorSetState& set = draw.GetDescriptors().GetSet(1);
        EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER), set.bindings[4].kind);
        EXPECT_EQ(storage->GetBuffer(), HandleToU64(set.bindings[4].payload.buffer.buffer));
        // Bit 5 stands for binding 5, one past the buffer's binding 4.
        EXPECT_EQ(c.hasCounter, (set.validMask & (1u << 5)) != 0) << "the counter binds next to the buffer";

        // Cleared slots bind nothing until one is set again.
        record.ClearRandomWriteSlots();
        // Empties the log so that any entry found afterwards comes from the second bind.
        buffer.calls.clear();
        BindRandomWriteTargets(draw, words, nullptr);
        EXPECT_TRUE(buffer.calls.empty());
        record.SetRandomWriteSlotBuffer(3, nullptr);
        EXPECT_EQ(0, record.randomWritesDirty) << "a null target does not mark the slots";
    }
    VKResource::DestroyResourceNow(storage);
    VKResource::DestroyResourceNow(counter);
}

TEST_F(VulkanApplyDrawState, RandomWriteTexturesBindTheirStorageView)
{
    // The image is built by hand without a manager, and the fields that the binding path may read
    // are filled in below with made-up handles.
    VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
    image->image = 0x901;
    image->format = VK_FORMAT_R8G8B8A8_UNORM;
    image->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    image->width = image->height = 16;
    image->depth = image->layerCount = image->mipCount = 1;
    // A preset storage view with its own value lets the test recognise it in the descriptor.
    image->storageView = 0xB7;
    VKCommandRecorder recorder(kDevice, 0, true);
    // An image binding may need a layout transition, so this test passes a recorder that has begun
    // recording instead of null.
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    int32_t words[VKPipelineStateRecord::kRandomWriteSlotCount] = {};
    words[0] = int32_t(MakeBindingWord(0, 2, 2));
    draw.GetPipelineState().SetRandomWriteSlotTexture(0, image);
    BindRandomWriteTargets(draw, words, &recorder);
    const VKBindingRecord& binding = draw.GetDescriptors().GetSet(0).bindings[2];
    EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE), binding.kind);
    EXPECT_EQ(0xB7u, HandleToU64(binding.payload.image.imageView));
    // Vulkan shaders access storage images in the general layout, so the descriptor must name it.
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, binding.payload.image.imageLayout);
    recorder.End();
    VKResource::DestroyResourceNow(image);
}

TEST(VulkanFramebufferInputs, TheBindingWordIsRebuiltFromTheRecord)
{
    // Covers the empty word, an ordinary one, one with a full 16-bit binding and its stage and
    // texel-view bits set, and one with the largest 7-bit set number and bit 31 added by hand.
    const uint32_t words[] = {MakeBindingWord(0, 0, 0), MakeBindingWord(2, 7, 2), MakeBindingWord(3, 0xFFFF, 0x1F, 3, true),
        MakeBindingWord(0x7F, 1, 1) | 0x80000000u};
    for (uint32_t word : words)
    {
        // Splits the word into a description and a 16-bit binding; rebuilding it must give back
        // the same bits, so a field shifted to the wrong place fails the comparison.
        const FramebufferInput input = {BindingDescriptionOf(word), uint16_t(BindingOfWord(word))};
        EXPECT_EQ(word, FramebufferInputBindingWord(input)) << std::hex << word;
    }
}

TEST_F(VulkanApplyDrawState, FramebufferInputsReadTheCurrentSubpassInputAttachments)
{
    VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
    image->image = 0x902;
    image->format = VK_FORMAT_R8G8B8A8_UNORM;
    image->width = image->height = 16;
    image->depth = image->layerCount = image->mipCount = 1;
    image->mainView = 0xC1;
    // Deliberately not the layout expected in the descriptor, so the final check can tell whether
    // the tracked layout leaked into the binding.
    image->layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The first surface has no image, so taking attachment 0 instead of 1 could not produce the
    // expected view.
    ScriptedAttachmentSurface first(nullptr, 0xA1);
    ScriptedAttachmentSurface second(image, 0xA2);
    VKAttachmentSurface* surfaces[] = {&first, &second};
    RenderPassSetup setup;
    setup.attachments.resize_initialized(2);
    setup.subPasses.resize_initialized(2);
    // Subpass 0 writes attachment 1, and subpass 1 reads it back as its input while writing
    // attachment 0.
    setup.subPasses[0].colorAttachments.push_back(1);
    setup.subPasses[1].inputAttachments.push_back(1);
    setup.subPasses[1].colorAttachments.push_back(0);
    const uint32_t word = MakeBindingWord(1, 6, 2);
    // The program declares two inputs, at bindings 6 and 7, while subpass 1 offers one attachment.
    const FramebufferInput inputs[] = {{BindingDescriptionOf(word), 6}, {BindingDescriptionOf(MakeBindingWord(1, 7, 2)), 7}};

    struct Case
    {
        uint32_t subpass;
        bool bound;
    };
    // Subpass 0 exists but has no inputs, 5 lies past the two subpasses, and 1 has the input. The
    // bound case comes last, after both cases that must bind nothing.
    for (const Case c : {Case{0, false}, Case{5, false}, Case{1, true}})
    {
        // Forgets earlier bindings, so the valid bits show what this call did.
        draw.GetDescriptors().InvalidateAll();
        BindFramebufferInputs(draw, inputs, 2, {&setup, surfaces, c.subpass, 0}, nullptr);
        const VKDescriptorSetState& set = draw.GetDescriptors().GetSet(1);
        EXPECT_EQ(c.bound, (set.validMask & (1u << 6)) != 0) << c.subpass;
        // The subpass has one input attachment: the program's second input stays unbound.
        EXPECT_EQ(0u, set.validMask & (1u << 7)) << c.subpass;
        if (c.bound)
        {
            EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT), set.bindings[6].kind);
            EXPECT_EQ(0xC1u, HandleToU64(set.bindings[6].payload.image.imageView));
            // Read in the layout the pass gives inputs, whatever the record tracks outside it.
            EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, set.bindings[6].payload.image.imageLayout);
        }
    }
    VKResource::DestroyResourceNow(image);
}
