// The render-target state on the fake driver: clears of the whole target become load actions,
// smaller ones are recorded inside the pass, the same targets set twice record nothing, a waiting
// clear still happens when the targets change, and framebuffers come from the compatible pass.
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLavapipeTargetTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A made-up handle shared by the fixture's objects; the Lavapipe test creates a real context and
// uses its device instead.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// One subpass over a 64 x 32 colour target (attachment 0) and a depth target (attachment 1), both
// loaded by default. Tests edit setup or viewport in place and call Bind again; the state holds a
// pointer to viewport, so an assignment to it is seen by the next clear.
class VulkanRenderTargetState : public ::testing::Test
{
protected:
    VulkanRenderTargetState()
    {
        color = Image(0x901, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT);
        depth = Image(0x902, VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT);
        colorSurface.textureID = {1};
        depthSurface.textureID = {2};
        setup.subPasses.resize_initialized(1);
        setup.subPasses[0].colorAttachments.push_back(0);
        setup.depthAttachmentIndex = 1;
        RenderPassAttachment attachment = {};
        attachment.loadAction = kRenderPassLoad;
        attachment.surface = &colorSurface;
        // The load-variant test expects this 0.5 back as the clear value once the colour
        // attachment's load action turns into a clear.
        attachment.clearColor[0] = 0.5f;
        setup.attachments.push_back(attachment);
        attachment.surface = &depthSurface;
        attachment.clearColor[0] = 0.25f;
        setup.attachments.push_back(attachment);
        // The tests record through this recorder at once, so it has to be begun before they start.
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    }
    ~VulkanRenderTargetState() override
    {
        // The fixture holds both images by raw pointer. A destructor's body runs before the
        // members go, so the fake driver still exists while the images are destroyed.
        VKResource::DestroyResourceNow(color);
        VKResource::DestroyResourceNow(depth);
    }
    VKImage* Image(uint64_t handle, VkFormat format, VkImageAspectFlags aspect)
    {
        // The fields are filled by hand with a given handle, so no image is created through the
        // driver; one layer, one mip and a 64 x 32 size are what the viewport cases below are
        // measured against.
        VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
        image->image = handle;
        image->format = format;
        image->aspectMask = aspect;
        image->width = 64;
        image->height = 32;
        image->depth = image->layerCount = image->mipCount = 1;
        return image;
    }
    // Filters the driver's log down to pass begins, pass ends and in-pass clears, in the order
    // recorded, so barriers and buffer commands do not disturb the comparisons.
    std::vector<std::string> Passes() const
    {
        std::vector<std::string> passes;
        for (const std::string& command : driver.commands)
            if (command == "BeginRenderPass" || command == "EndRenderPass" || command == "ClearAttachments")
                passes.push_back(command);
        return passes;
    }

    // Being declared first, the driver is constructed before and destroyed after the caches,
    // recorder and state below.
    FakeVulkanDriver driver;
    VKImage* color;
    VKImage* depth;
    RenderSurfaceBase colorSurface = {};
    RenderSurfaceBase depthSurface = {};
    // No image yet: Bind puts the fixture's images in. The second argument stands for the image
    // view.
    ScriptedAttachmentSurface colorTarget{nullptr, 0xA1};
    ScriptedAttachmentSurface depthTarget{nullptr, 0xA2};
    RenderPassSetup setup;
    VKViewportState viewport = {0, 0, 64, 32};
    VKFramebufferCache framebuffers{kDevice};
    RenderPassCache passes{kDevice};
    VKCommandRecorder recorder{kDevice, 0, true};
    // Takes the addresses of the caches and the viewport, so those members must stay declared
    // above it. The last argument is false here and true for the job states in the snapshot tests.
    RenderTargetState state{&framebuffers, &passes, &viewport, false};
    VKAttachmentSurface* surfaces[2] = {nullptr, nullptr};

    // The order of surfaces must match setup.attachments, colour first and depth second. The
    // wrappers keep their addresses between calls, so a second Bind with an unchanged setup hands
    // over the same binding.
    void Bind()
    {
        colorTarget = ScriptedAttachmentSurface(color, 0xA1);
        depthTarget = ScriptedAttachmentSurface(depth, 0xA2);
        surfaces[0] = &colorTarget;
        surfaces[1] = &depthTarget;
        state.SetRenderTargets(&recorder, setup, surfaces);
    }
};
}

TEST_F(VulkanRenderTargetState, AClearOfTheWholeTargetBecomesLoadActionsAndASmallerOneIsRecordedInThePass)
{
    Bind();
    const float red[4] = {1, 0, 0, 1};
    // The viewport covers the whole 64 x 32 target, so the clear is taken: it only waits in the
    // state, and becomes load actions when the pass begins.
    ASSERT_TRUE(state.TakeClear(kVKClearColor | kVKClearDepth, red, 0.25f, 3));
    state.BeginRenderPass(&recorder);
    EXPECT_EQ((std::vector<std::string>{"BeginRenderPass"}), Passes());
    ASSERT_EQ(1u, driver.renderPassBegins.size());
    const FakeVulkanDriver::RenderPassBegin& begin = driver.renderPassBegins[0];
    ASSERT_EQ(2u, begin.clearValueCount);
    EXPECT_EQ(1.0f, begin.clearValues[0].color.float32[0]);
    // Depth is reversed on its way to Vulkan: 0.25 becomes 1 - 0.25 = 0.75. Stencil goes through
    // unchanged.
    EXPECT_EQ(0.75f, begin.clearValues[1].depthStencil.depth);
    EXPECT_EQ(3u, begin.clearValues[1].depthStencil.stencil);
    EXPECT_EQ(64u, begin.renderArea.extent.width);
    // The low two bits of operations hold the load op, with the same values as VkAttachmentLoadOp.
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, state.GetKey().attachments[0].operations & 3);
    ASSERT_FALSE(driver.renderPasses.empty());
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, driver.renderPasses.back().attachments[0].loadOp);

    // Now only 16 x 16 of the target is covered and the pass is already open, so the clear can no
    // longer be a load action. TakeClear refuses it, and the caller has to record it with
    // ClearAttachments.
    viewport = {8, 4, 16, 16};
    EXPECT_FALSE(state.TakeClear(kVKClearColor, red, 1.0f, 0));
    state.ClearAttachments(&recorder, kVKClearColor | kVKClearDepth, red, 1.0f, 0);
    // Colour and depth each get an entry of their own, colour first. The depth of 1.0 arrives as 1
    // - 1.0 = 0.
    ASSERT_EQ(2u, driver.attachmentClears.size());
    EXPECT_EQ(VK_IMAGE_ASPECT_COLOR_BIT, driver.attachmentClears[0].aspectMask);
    EXPECT_EQ(VK_IMAGE_ASPECT_DEPTH_BIT, driver.attachmentClears[1].aspectMask);
    EXPECT_EQ(0.0f, driver.attachmentClears[1].clearValue.depthStencil.depth);
    EXPECT_EQ(8, driver.lastClearRect.rect.offset.x);
    EXPECT_EQ(16u, driver.lastClearRect.rect.extent.width);
    state.EndPass(&recorder, false, -1, 0);
    EXPECT_EQ((std::vector<std::string>{"BeginRenderPass", "ClearAttachments", "EndRenderPass"}), Passes());
    EXPECT_FALSE(state.IsPassOpen());
    EXPECT_FALSE(state.IsInsidePass());
}

// A viewport reaching past the 64 x 32 target (one set for a larger target, or off its corner)
// clears only what lies inside the pass's area; one wholly outside it clears nothing.
TEST_F(VulkanRenderTargetState, AClearOverAViewportPastTheTargetKeepsInsideThePassArea)
{
    Bind();
    state.BeginRenderPass(&recorder);
    const float red[4] = {1, 0, 0, 1};
    // Each row gives a viewport and the part of it inside 64 x 32. In the second, x runs from -8
    // to 16 and is cut to 0..16, y runs from 16 to 48 and is cut to 16..32, leaving 16 x 16 at (0,
    // 16). The last starts at x = 64, one column past the edge, so nothing is left. Vulkan
    // requires clear rectangles to lie within the render area.
    const struct
    {
        VKViewportState viewport;
        int32_t x, y;
        uint32_t width, height;
    } cases[] = {
        {{0, 0, 128, 128}, 0, 0, 64, 32},
        {{-8, 16, 24, 32}, 0, 16, 16, 16},
        {{48, 24, 32, 32}, 48, 24, 16, 8},
        {{64, 0, 16, 16}, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        viewport = c.viewport;
        // The driver's list grows from call to call, so it is emptied to make the count below
        // belong to this row alone.
        driver.attachmentClears.clear();
        state.ClearAttachments(&recorder, kVKClearColor, red, 1.0f, 0);
        // A width of 0 marks a row that expects no command at all, so there is no rectangle to
        // compare.
        if (c.width == 0)
        {
            EXPECT_TRUE(driver.attachmentClears.empty()) << c.viewport.x;
            continue;
        }
        ASSERT_EQ(1u, driver.attachmentClears.size()) << c.viewport.x;
        EXPECT_EQ(c.x, driver.lastClearRect.rect.offset.x);
        EXPECT_EQ(c.y, driver.lastClearRect.rect.offset.y);
        EXPECT_EQ(c.width, driver.lastClearRect.rect.extent.width);
        EXPECT_EQ(c.height, driver.lastClearRect.rect.extent.height);
    }
    state.EndPass(&recorder, false, -1, 0);
}

TEST_F(VulkanRenderTargetState, TheSameTargetsTwiceRecordNothingAndAWaitingClearStillHappensWhenTheyChange)
{
    Bind();
    // Same surfaces, same setup: the state must see no change, and the pass stays pending instead
    // of being begun.
    Bind();
    EXPECT_TRUE(Passes().empty());
    EXPECT_TRUE(state.IsPending());
    const float black[4] = {0, 0, 0, 0};
    // A taken clear exists only as a load action of a pass not yet begun. Were the targets changed
    // without beginning that pass, the clear would be lost.
    ASSERT_TRUE(state.TakeClear(kVKClearColor, black, 1.0f, 0));
    EXPECT_TRUE(state.HasPendingClear());
    // Only the placement of attachment 0 differs from the last binding; that alone makes it a
    // different target.
    setup.attachments[0].placement = RenderTargetPlacement::Make(0, 0, 1);
    Bind();
    EXPECT_EQ((std::vector<std::string>{"BeginRenderPass"}), Passes());
    EXPECT_TRUE(state.IsPending());
    // The clear belonged to the old targets, so the new ones must not inherit it.
    EXPECT_FALSE(state.HasPendingClear());
}

TEST_F(VulkanRenderTargetState, ARenderTargetSetupBindsThePassBuiltFromIt)
{
    RenderTargetSetup targets = {};
    targets.color[0] = &colorSurface;
    targets.depth = &depthSurface;
    targets.colorCount = 1;
    colorTarget = ScriptedAttachmentSurface(color, 0xA1);
    depthTarget = ScriptedAttachmentSurface(depth, 0xA2);
    // The slots after the first are null; the depth surface is passed on its own, not in this
    // array.
    VKAttachmentSurface* colorSurfaces[kMaxSupportedRenderTargets] = {&colorTarget};
    state.SetRenderTargets(&recorder, targets, colorSurfaces, &depthTarget);
    EXPECT_TRUE(state.IsPending());
    // The hand-made pass of the fixture is the same pass: binding it records nothing.
    Bind();
    EXPECT_TRUE(Passes().empty());
    state.BeginRenderPass(&recorder);
    ASSERT_EQ(1u, driver.renderPassBegins.size());
    // The colour and the depth target both became attachments of the pass built from the setup.
    EXPECT_EQ(2u, driver.renderPasses.back().attachments.size());
    state.EndPass(&recorder, false, -1, 0);
}

TEST_F(VulkanRenderTargetState, EveryLoadVariantSharesTheFramebufferOfTheCompatiblePass)
{
    Bind();
    state.BeginRenderPass(&recorder);
    state.EndPass(&recorder, false, -1, 0);
    // Kept to compare with the second variant, since GetRenderPass follows the latest pass.
    const VkRenderPass loading = state.GetRenderPass();
    // Only load actions change; formats and views stay the same, which keeps the two passes
    // compatible in Vulkan's sense.
    setup.attachments[0].loadAction = kRenderPassClear;
    setup.attachments[1].loadAction = kRenderPassDontCare;
    Bind();
    state.BeginRenderPass(&recorder);
    state.EndPass(&recorder, false, -1, 0);
    EXPECT_NE(loading, state.GetRenderPass());
    ASSERT_EQ(2u, driver.renderPassBegins.size());
    // Vulkan's render pass compatibility ignores load and store ops, so one framebuffer serves
    // both variants and the cache holds a single entry.
    EXPECT_EQ(driver.renderPassBegins[0].framebuffer, driver.renderPassBegins[1].framebuffer);
    EXPECT_EQ(1u, framebuffers.GetFramebufferCount());
    // The framebuffer's pass loads nothing and stores everything.
    ASSERT_EQ(1u, driver.framebufferInfos.size());
    const uint64_t compatible = HandleToU64(driver.framebufferInfos[0].renderPass);
    EXPECT_NE(HandleToU64(loading), compatible);
    // Three passes: the loading one, the clear and don't-care one, and the compatible one the
    // framebuffer was made with.
    EXPECT_EQ(3u, passes.GetPassCountForTests());
    // The clear values follow the description: colour as given, depth reversed.
    ASSERT_EQ(1u, driver.renderPassBegins[1].clearValueCount);
    EXPECT_EQ(0.5f, driver.renderPassBegins[1].clearValues[0].color.float32[0]);
}

// A graphics job continues the pass the core device has open: the job's state holds the same
// pass, subpass, key and framebuffer, its secondary command buffer inherits them, and the
// attachments load from then on even where the core pass began with a clear.
TEST_F(VulkanRenderTargetState, AJobContinuesTheOpenPassFromASnapshotAndLoadsEveryAttachment)
{
    Bind();
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(state.TakeClear(kVKClearColor | kVKClearDepth, red, 0.25f, 0));
    state.BeginRenderPass(&recorder);
    ASSERT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, state.GetKey().attachments[0].operations & 3);
    RenderTargetSnapshot snapshot;
    // Taken while the pass is open, which is what makes the restored job state start inside it.
    state.SaveSnapshot(snapshot);

    // Not begun here: RestoreSnapshot has to begin it, as a secondary buffer that inherits the
    // open pass.
    VKCommandRecorder jobRecorder{kDevice, 0, true};
    RenderTargetState job{&framebuffers, &passes, &viewport, true};
    job.RestoreSnapshot(snapshot, &jobRecorder);
    EXPECT_TRUE(job.IsPassOpen());
    EXPECT_TRUE(job.IsInsidePass());
    EXPECT_FALSE(job.IsPending());
    EXPECT_EQ(state.GetRenderPass(), job.GetRenderPass());
    EXPECT_EQ(0u, job.GetSubpass());
    // The keys match byte for byte, so at this point the job's key still says clear. It turns to
    // load only for the job's next pass.
    EXPECT_EQ(0, std::memcmp(&state.GetKey(), &job.GetKey(), sizeof(RenderPassKey)));
    EXPECT_EQ(state.GetFramebuffer().framebuffer, job.GetFramebuffer().framebuffer);
    EXPECT_EQ(VK_COMMAND_BUFFER_LEVEL_SECONDARY, driver.lastLevel);
    EXPECT_EQ(state.GetRenderPass(), driver.lastInheritance.renderPass);
    EXPECT_EQ(state.GetFramebuffer().framebuffer, HandleToU64(driver.lastInheritance.framebuffer));
    EXPECT_EQ(0u, driver.lastInheritance.subpass);

    // Inside the continued pass a clear is a command of the job's own buffer.
    job.ClearAttachments(&jobRecorder, kVKClearColor, red, 1.0f, 0);
    EXPECT_EQ(1u, driver.attachmentClears.size());

    // The job's next pass over the same targets loads what the core pass cleared.
    job.EndRenderPass(&jobRecorder, false, -1, 0);
    // vkCmdBeginRenderPass is allowed only in a primary buffer, so the recorder is begun again as
    // one before the job opens a pass of its own.
    jobRecorder.Begin(kVKRecordPrimary, 0, 0, 0);
    job.BeginRenderPass(&jobRecorder);
    // A key still asking for a clear here would wipe what has already been drawn into the targets.
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_LOAD, job.GetKey().attachments[0].operations & 3);
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_LOAD, job.GetKey().attachments[1].operations & 3);
    EXPECT_EQ(0u, driver.renderPassBegins.back().clearValueCount);
    // The core device's own state is untouched by the job.
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, state.GetKey().attachments[0].operations & 3);
    job.EndPass(&jobRecorder, false, -1, 0);
    state.EndPass(&recorder, false, -1, 0);
}

// A snapshot taken while the targets only wait for their pass begins nothing in the job's buffer.
TEST_F(VulkanRenderTargetState, ASnapshotOfAPendingPassBeginsNoSecondaryBuffer)
{
    Bind();
    RenderTargetSnapshot snapshot;
    state.SaveSnapshot(snapshot);
    // std::count compares whole strings, so "BeginRenderPass" entries are not counted. Comparing
    // before and after leaves out the buffers begun earlier.
    const size_t begins = std::count(driver.commands.begin(), driver.commands.end(), std::string("Begin"));
    VKCommandRecorder jobRecorder{kDevice, 0, true};
    RenderTargetState job{&framebuffers, &passes, &viewport, true};
    job.RestoreSnapshot(snapshot, &jobRecorder);
    EXPECT_TRUE(job.IsPending());
    EXPECT_FALSE(job.IsPassOpen());
    EXPECT_EQ(begins, size_t(std::count(driver.commands.begin(), driver.commands.end(), std::string("Begin"))));
    EXPECT_EQ(nullptr, jobRecorder.GetCommandBuffer());
}

// A clear through a render pass into an off-screen image, submitted by the submission thread and
// read back byte for byte, with the validation layer checking the pass, its framebuffer and the
// barriers.
TEST(VulkanLavapipe, AClearThroughARenderPassReadsBackInEveryByte)
{
    LavapipeTestHarness harness;
    // Where validation was asked for but the layer is absent, the test is skipped, as a pass
    // without the layer would prove less than requested.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    {
        // The inner scope ends the lives of the manager, caches, recorder and state before the
        // context and its device are destroyed below.
        constexpr uint32_t kWidth = 16;
        constexpr uint32_t kHeight = 8;
        VKBufferManager manager(vulkan->physicalDevice, vulkan->device);
        VKFramebufferCache framebuffers(vulkan->device);
        RenderPassCache passes(vulkan->device);
        const VKImageCreationContext creation = {vulkan->device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr,
            &framebuffers};
        VKImage* image = CreateColorTargetImage(creation, vulkan->device, kWidth, kHeight);
        ASSERT_NE(nullptr, image);
        VKBufferResource* readBack = CreateColorReadBackBuffer(manager, kWidth, kHeight);
        ASSERT_NE(nullptr, readBack);

        VKCommandRecorder recorder(vulkan->device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        // Recorded before the pass begins, so the image is already in the attachment layout when
        // the pass starts.
        image->Transition(&recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);

        RenderSurfaceBase surface = {};
        ScriptedAttachmentSurface target(image, image->mainView);
        VKAttachmentSurface* surfaces[] = {&target};
        RenderPassSetup setup;
        SetUpLoadedColorTarget(setup, &surface);
        const VKViewportState viewport = {0, 0, int32_t(kWidth), int32_t(kHeight)};
        RenderTargetState state(&framebuffers, &passes, &viewport, false);
        state.SetRenderTargets(&recorder, setup, surfaces);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        ASSERT_TRUE(state.TakeClear(kVKClearColor, color, 1.0f, 0));
        // Nothing is drawn between begin and end: the load action alone has to fill the image.
        state.BeginRenderPass(&recorder);
        ASSERT_NE(VK_NULL_HANDLE, state.GetRenderPass());
        state.EndPass(&recorder, false, -1, 0);

        RecordColorTargetReadBack(&recorder, image, readBack, kWidth, kHeight);

        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VkFence fence = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateFence(vulkan->device, &fenceInfo, nullptr, &fence));
        VKTaskExecutor executor(nullptr, vulkan, VKTaskExecutor::kModeThreaded, nullptr);
        executor.Start();
        executor.SetCurrentCommandBuffer(&recorder);
        executor.Submit(fence);
        executor.Sync();
        // The limit is 60 x 1,000,000,000 ns, one minute, so a hang fails the test instead of
        // blocking it.
        EXPECT_EQ(VK_SUCCESS, vk.vkWaitForFences(vulkan->device, 1, &fence, VK_TRUE, uint64_t(60) * 1000000000));
        executor.Stop();
        vk.vkDestroyFence(vulkan->device, fence, nullptr);
        // Memory that is not host coherent must be invalidated after the GPU has finished and
        // before the host reads it.
        if (!readBack->IsHostCoherent())
            InvalidateMappedRange(vulkan->device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);

        uint8_t expected[4];
        ColorToRGBA8(color, expected);
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        const int wrong = CountBytesOtherThanTexel(pixels, kWidth * kHeight, expected);
        EXPECT_EQ(0, wrong) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
        VKResource::DestroyResourceNow(readBack);
        VKResource::DestroyResourceNow(image);
    }
    // The callback was attached to the context's instance, so it has to go before that instance
    // does.
    harness.DetachCallback();
    DestroyVulkanContext();
}
