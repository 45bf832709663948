// Render targets on the fake driver: clears taken as load actions or recorded inside the pass,
// the load and store actions of a set-up, resolves and copies, the read-back regions, formats and
// refusals, and the active-surface queries. On lavapipe: a 64x64 multisampled target cleared,
// partly cleared again, resolved and read back, compared with the computed pixels.
#include "Runtime/GfxDevice/vulkan/VKRenderTargets.h"

#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Images/ImageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The recording device as the render-target operations see it: counts every call, ends the pass
// when asked to leave it, and on lavapipe submits and waits for real.
struct RecordingDevice
{
    // The tests set these inputs by hand; the counters further down are what they check
    // afterwards. The recorder is borrowed from the fixture and shared by the ordinary and the
    // upload callback.
    VKCommandRecorder* recorder = nullptr;
    RenderTargetState* state = nullptr;
    // Null on the fake driver, where a submission is only counted; set on lavapipe, where it makes
    // submitAndWaitIdle run the recorded commands.
    const VKContext* vulkan = nullptr;
    bool hasCommandBuffer = true;
    // Index 0 stands for a held swap-chain image; a test stores kVKNoImageAcquired or
    // kVKImageAcquireFailed here to play the missing one.
    int32_t acquired = 0;
    int32_t recordingState = 0;
    int acquires = 0;
    int leaves = 0;
    int passesBegun = 0;
    int submits = 0;
    int backBufferBinds = 0;
    int invalidations = 0;
    int uploadRequests = 0;
    bool statistics = true;
    uint32_t targetChanges = 0;

    // The callbacks are plain function pointers and cannot capture, so each finds its object again
    // through the device pointer, which Make sets to this.
    static RecordingDevice& Of(void* device) { return *static_cast<RecordingDevice*>(device); }

    // The result holds pointers to this object and to its statistics and targetChanges members, so
    // the object must stay where it is and outlive the VKRenderTargets built from it. Both
    // fixtures and the job-device test declare it ahead of the targets for that reason.
    VKRenderTargetDevice Make(RenderTargetState* renderTargets, VKTextureManager* textures, VKBufferManager* bufferManager,
        bool jobDevice = false)
    {
        state = renderTargets;
        // Zeroed first, so renderPassChanged, which is not assigned below, stays null as the
        // interface allows.
        VKRenderTargetDevice d = {};
        d.device = this;
        d.renderTargets = renderTargets;
        d.textureManager = textures;
        d.bufferManager = bufferManager;
        d.isJobDevice = jobDevice;
        // Answers null while hasCommandBuffer is false, which is how a test plays a device that
        // has not begun a command buffer; the recorder itself stays usable for the other
        // callbacks.
        d.currentRecorder = [](void* device) { return Of(device).hasCommandBuffer ? Of(device).recorder : nullptr; };
        d.uploadRecorder = [](void* device) {
            ++Of(device).uploadRequests;
            return Of(device).recorder;
        };
        d.ensureBackBufferAcquired = [](void* device) { ++Of(device).acquires; };
        // Ends the pass on the stored recorder directly and not through currentRecorder, so it
        // works even while hasCommandBuffer is false. The recording state falls back to 0, which a
        // later check of the state relies on.
        d.ensureOutsideRenderPass = [](void* device) {
            RecordingDevice& self = Of(device);
            ++self.leaves;
            if (self.recorder != nullptr)
                self.state->EndPass(self.recorder, false, -1, 0);
            self.recordingState = 0;
        };
        d.enterPassRecording = [](void* device) { Of(device).recordingState = 1; };
        d.recordingState = [](void* device) { return Of(device).recordingState; };
        d.passBegun = [](void* device) { ++Of(device).passesBegun; };
        d.invalidateDescriptorSets = [](void* device) { ++Of(device).invalidations; };
        // Ends the command buffer, which Vulkan allows only outside a render pass, so the caller
        // must have left the pass before it asks for this.
        d.submitAndWaitIdle = [](void* device) {
            RecordingDevice& self = Of(device);
            ++self.submits;
            if (self.vulkan == nullptr)
                return;
            // The wait has to come before the reset, because a command buffer still in use by the
            // queue may not be reset. The recorder then takes the next fence value and is begun
            // again, so the caller can go on recording as if nothing had happened.
            SubmitAndWait(*self.vulkan, self.recorder->End());
            self.recorder->Reset(self.recorder->GetFenceValue() + 1);
            self.recorder->Begin(kVKRecordPrimary, 0, 0, 0);
        };
        d.acquiredImageIndex = [](void* device) { return Of(device).acquired; };
        // Only counted: the targets are not changed, so a test sees that the back buffer was asked
        // for, not that it was bound.
        d.bindBackBufferAsRenderTarget = [](void* device) { ++Of(device).backBufferBinds; };
        d.statisticsEnabled = &statistics;
        d.renderTargetChanges = &targetChanges;
        return d;
    }
};

// A null colour gives colorCount 0: OneTarget(nullptr) describes no targets at all and
// OneTarget(nullptr, depth) a depth-only set-up. Load and store actions keep their zeroed values
// unless the test assigns them.
RenderTargetSetup OneTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
{
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}

// Vulkan demands the blit source and destination features for a blit and the linear-filter feature
// for a filtered one; the resolve test counts blits on surfaces created under these features.
constexpr VkFormatFeatureFlags kRenderable = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
    VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;

// Runs the operations against the fake driver, whose logs of commands, passes and regions the
// tests inspect. The base fixture supplies driver, manager, buffers and recorder; this one adds a
// real RenderTargetState and the surfaces, which it owns.
class VulkanRenderTargets : public TextureManagerTest
{
protected:
    VulkanRenderTargets()
    {
        // Formats and sample counts are reported before a surface is created, since creation
        // depends on what the driver says it supports. Four samples must be listed for the
        // multisampled tests to get a 4x image.
        Support(VK_FORMAT_R8G8B8A8_UNORM, kRenderable);
        Support(VK_FORMAT_D16_UNORM, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
        driver.imageSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
        device.recorder = &recorder;
        targets.reset(new VKRenderTargets(device.Make(&state, manager.get(), buffers.get())));
    }
    // The pass is ended first because it may still refer to the surfaces released next. Released
    // images wait in the release queue for the GPU work to be complete, hence CompleteGpuWork
    // before Collect.
    ~VulkanRenderTargets() override
    {
        state.EndPass(&recorder, false, -1, 0);
        for (VKRenderSurface* surface : m_Surfaces)
        {
            surface->ReleaseVulkanData(manager.get());
            delete surface;
        }
        // The images go while the manager that made them is still there.
        CompleteGpuWork();
        releaseQueue.Collect();
    }

    // Creates the image directly on the surface and not through VKRenderTargets, so uploadRequests
    // stays untouched by the set-up of a test. EXPECT is used because gtest's ASSERT macros cannot
    // stand in a function that returns a value.
    VKRenderSurface* Color(TextureID id, int32_t size, int32_t samples, uint32_t flags = 0)
    {
        VKRenderSurface* surface = Make(id, size, samples, flags, true);
        EXPECT_TRUE(surface->CreateColor(&recorder, manager.get(), 0));
        return surface;
    }
    VKRenderSurface* Depth(TextureID id, int32_t size)
    {
        VKRenderSurface* surface = Make(id, size, 1, 0, false);
        EXPECT_TRUE(surface->CreateDepth(&recorder, manager.get(), 1));
        return surface;
    }
    // Makes the surface record without an image and hands its ownership to the fixture, so tests
    // must not delete it. Width and height are both size.
    VKRenderSurface* Make(TextureID id, int32_t size, int32_t samples, uint32_t flags, bool color)
    {
        VKRenderSurface* surface = new VKRenderSurface();
        surface->textureID = id;
        surface->width = surface->height = size;
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->colorSurface = color ? 1 : 0;
        m_Surfaces.push_back(surface);
        return surface;
    }
    // Counts over the whole log, so a test clears driver.commands just before the operation it
    // wants to measure.
    size_t CountCommand(const char* name) const { return size_t(std::count(driver.commands.begin(), driver.commands.end(), name)); }
    // What the last begun pass was created with (handles count from 0xF001).
    const FakeVulkanDriver::RenderPassInfo* LastBegunPass() const
    {
        // Null when no pass was begun since the log was last cleared.
        if (driver.renderPassBegins.empty())
            return nullptr;
        // The handle is turned into an index into the created passes: 0xF003 gives 2. A handle
        // below 0xF001 wraps to a huge unsigned number and is refused by the bounds check below.
        const uint64_t index = driver.renderPassBegins.back().renderPass - 0xF001;
        return index < driver.renderPasses.size() ? &driver.renderPasses[index] : nullptr;
    }

    // The state keeps the address of this viewport, so assigning to it changes the area the next
    // clear covers. The default covers a 16x16 target whole.
    VKViewportState viewport = {0, 0, 16, 16};
    VKFramebufferCache framebuffers{kDevice};
    RenderPassCache passes{kDevice};
    // Holds pointers to the three members above and so must be declared after them: it is then
    // constructed last and destroyed first.
    RenderTargetState state{&framebuffers, &passes, &viewport, false};
    RecordingDevice device;
    std::unique_ptr<VKRenderTargets> targets;

private:
    std::vector<VKRenderSurface*> m_Surfaces;
};
}

TEST(VulkanReadbackFormats, OnlyTheListedFormatsCanBeRead)
{
    // Each pair is a Vulkan format and the engine format expected for it. The sRGB and UNORM
    // variants share one answer, and R16G16_UNORM is refused although R16G16_SFLOAT, of the same
    // texel size, is accepted.
    const std::pair<VkFormat, int32_t> cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, int32_t(TextureFormat::kRGBA32)},
        {VK_FORMAT_R8G8B8A8_SRGB, int32_t(TextureFormat::kRGBA32)},
        {VK_FORMAT_B8G8R8A8_UNORM, int32_t(TextureFormat::kBGRA32)},
        {VK_FORMAT_B8G8R8A8_SRGB, int32_t(TextureFormat::kBGRA32)},
        {VK_FORMAT_R16G16B16A16_SFLOAT, int32_t(TextureFormat::kRGBAHalf)},
        {VK_FORMAT_R32G32B32A32_SFLOAT, int32_t(TextureFormat::kRGBAFloat)},
        {VK_FORMAT_R16G16_SFLOAT, int32_t(TextureFormat::kRGHalf)},
        {VK_FORMAT_R32G32_SFLOAT, int32_t(TextureFormat::kRGFloat)},
        // Unpacked to RGBA8 by the read.
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, int32_t(TextureFormat::kRGBA32)},
        {VK_FORMAT_A2R10G10B10_UNORM_PACK32, int32_t(TextureFormat::kRGBA32)},
        {VK_FORMAT_R16G16_UNORM, -1},
        {VK_FORMAT_R8_UNORM, -1},
        {VK_FORMAT_D24_UNORM_S8_UINT, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ReadbackTextureFormat(c.first)) << c.first;
}

// A clear of the whole target before its pass begins becomes the pass's load action; a clear of
// part of it, or one inside a running pass, is an attachment clear.
TEST_F(VulkanRenderTargets, AWholeTargetClearBecomesLoadActionsAndAnyOtherIsRecordedInThePass)
{
    struct Case
    {
        const char* name;
        VKViewportState viewport;
        bool clearTwice;
        size_t attachmentClears;
        VkAttachmentLoadOp firstLoad;
    };
    // All targets are 16x16. A 16x16 viewport covers one whole, so its clear needs no command; an
    // 8x8 viewport covers a quarter, so the pass loads the old contents and one attachment clear
    // follows. In the third case the first clear has already begun the pass, which leaves the
    // second only the attachment clear.
    const Case cases[] = {
        {"whole target", {0, 0, 16, 16}, false, 0, VK_ATTACHMENT_LOAD_OP_CLEAR},
        {"part of the target", {0, 0, 8, 8}, false, 1, VK_ATTACHMENT_LOAD_OP_LOAD},
        {"second clear inside the pass", {0, 0, 16, 16}, true, 1, VK_ATTACHMENT_LOAD_OP_CLEAR},
    };
    const float color[4] = {1, 0, 0, 1};
    for (const Case& c : cases)
    {
        VKRenderSurface* surface = Color(0, 16, 1);
        viewport = c.viewport;
        // The logs are emptied after the surface is created, so commands recorded by its creation
        // are not counted.
        driver.commands.clear();
        driver.renderPassBegins.clear();
        device.passesBegun = 0;
        targets->SetRenderTargetsNative(OneTarget(surface));
        targets->Clear(kGfxClearColor, color, 1.0f, 0);
        if (c.clearTwice)
            targets->Clear(kGfxClearColor, color, 1.0f, 0);
        EXPECT_EQ(c.attachmentClears, CountCommand("ClearAttachments")) << c.name;
        // One pass even in the case that clears twice: the second clear stays in the pass the
        // first one began.
        EXPECT_EQ(1, device.passesBegun) << c.name;
        EXPECT_EQ(1, device.recordingState) << c.name;
        const FakeVulkanDriver::RenderPassInfo* pass = LastBegunPass();
        ASSERT_NE(nullptr, pass) << c.name;
        EXPECT_EQ(c.firstLoad, pass->attachments[0].loadOp) << c.name;
        // Dropping the targets and ending the pass keeps the next case from inheriting a running
        // pass or a bound surface.
        targets->SetRenderTargetsNative(OneTarget(nullptr));
        state.EndPass(&recorder, false, -1, 0);
    }
    // Each of the three cases sets targets twice, once to its surface and once to none, which
    // gives 6: a set-up without targets is counted as well.
    EXPECT_EQ(uint32_t(2 * 3), device.targetChanges) << "every set-up counts one change while statistics are on";
}

// With no command buffer begun, a waiting clear makes the device leave the pass first, so the
// clear still happens before the targets change.
TEST_F(VulkanRenderTargets, SettingTargetsWithAWaitingClearAndNoCommandBufferLeavesThePass)
{
    VKRenderSurface* first = Color(0, 16, 1);
    VKRenderSurface* second = Color(0, 16, 1);
    const float color[4] = {0, 1, 0, 1};
    targets->SetRenderTargetsNative(OneTarget(first));
    // The clear is given to the state directly because targets->Clear would begin the pass at once
    // and leave nothing waiting.
    ASSERT_TRUE(state.TakeClear(kVKClearColor, color, 1.0f, 0));
    device.hasCommandBuffer = false;
    targets->SetRenderTargetsNative(OneTarget(second));
    // The waiting clear belongs to the first surface; had the targets changed before the device
    // left the pass, it would have been lost or have hit the second one.
    EXPECT_EQ(1, device.leaves);
    device.hasCommandBuffer = true;
    device.leaves = 0;
    targets->SetRenderTargetsNative(OneTarget(first));
    EXPECT_EQ(0, device.leaves) << "nothing waits";
}

// The set-up's load and store actions reach the render pass; a discarded surface marks its
// contents state and a null one is ignored.
TEST_F(VulkanRenderTargets, LoadAndStoreActionsOfTheSetupReachTheRenderPass)
{
    struct Case
    {
        uint8_t load;
        uint8_t store;
        VkAttachmentLoadOp loadOp;
        VkAttachmentStoreOp storeOp;
    };
    // Each of the last two rows changes one action against the first, so a mix-up of load and
    // store shows in the failing row.
    const Case cases[] = {
        {kRenderPassLoad, kRenderPassStore, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE},
        {kRenderPassDontCare, kRenderPassStore, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE},
        {kRenderPassLoad, kRenderPassStoreDontCare, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_DONT_CARE},
    };
    for (const Case& c : cases)
    {
        VKRenderSurface* surface = Color(0, 16, 1);
        RenderTargetSetup setup = OneTarget(surface);
        setup.colorLoadAction[0] = c.load;
        setup.colorStoreAction[0] = c.store;
        driver.renderPassBegins.clear();
        targets->SetRenderTargetsNative(setup);
        const float color[4] = {};
        // No clear flag is set, so nothing is cleared; the call is made because it begins the
        // pending pass, and only then is there a render pass whose actions can be inspected.
        targets->Clear(0, color, 1.0f, 0);
        const FakeVulkanDriver::RenderPassInfo* pass = LastBegunPass();
        ASSERT_NE(nullptr, pass) << int(c.load) << "/" << int(c.store);
        EXPECT_EQ(c.loadOp, pass->attachments[0].loadOp) << int(c.load);
        EXPECT_EQ(c.storeOp, pass->attachments[0].storeOp) << int(c.store);
        state.EndPass(&recorder, false, -1, 0);
    }
    // This surface was never bound: the discard only marks the surface, for the pass that uses it
    // next.
    VKRenderSurface* discarded = Color(0, 16, 1);
    targets->DiscardSurfaceContents(discarded);
    EXPECT_EQ(kVKSurfaceContentsDiscarded, discarded->loadAction);
    targets->DiscardSurfaceContents(nullptr);
}

// A multisampled source is resolved (and the destination's mips regenerated when it asks for
// it); a single-sampled one is copied; missing or depth surfaces record nothing.
TEST_F(VulkanRenderTargets, ResolvesResolveMultisampledSourcesAndCopySingleSampledOnes)
{
    VKRenderSurface* multisampled = Color(0, 16, 4);
    VKRenderSurface* single = Color(0, 16, 1);
    // The 16x16 image has levels of 16, 8, 4, 2 and 1, so regenerating its mips takes four blits,
    // one for each level below the first.
    VKRenderSurface* mipmapped = Color(0, 16, 1, kVKSurfaceMipmapped | kVKSurfaceRegenerateMips);
    VKRenderSurface* depth = Depth(0, 16);
    // Guards the cases below: had the image been created with fewer samples, the resolves would
    // turn into copies.
    ASSERT_EQ(4u, multisampled->GetImage(0)->samples);

    struct Case
    {
        const char* name;
        VKRenderSurface* source;
        VKRenderSurface* destination;
        size_t resolves;
        size_t copies;
        size_t blits;
    };
    // The two rows with the mipmapped destination differ on purpose: the copy from a
    // single-sampled source leaves the mips alone, while the resolve is followed by the four
    // blits.
    const Case cases[] = {
        {"multisampled", multisampled, single, 1, 0, 0},
        {"single-sampled", single, mipmapped, 0, 1, 0},
        {"multisampled into a mipmapped texture", multisampled, mipmapped, 1, 0, 4},
        {"depth source", depth, single, 0, 0, 0},
        {"no destination", multisampled, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        driver.commands.clear();
        targets->ResolveColorSurface(c.source, c.destination);
        EXPECT_EQ(c.resolves, CountCommand("ResolveImage")) << c.name;
        EXPECT_EQ(c.copies, CountCommand("CopyImage")) << c.name;
        EXPECT_EQ(c.blits, CountCommand("BlitImage")) << c.name;
    }

    // The current depth attachment copies into a depth texture, never into a colour one.
    VKRenderSurface* depthTexture = Depth(0, 16);
    // The source of the depth resolve is the depth attachment bound here; the colour argument is
    // passed as null in both calls and is not needed to find it.
    targets->SetRenderTargetsNative(OneTarget(single, depth));
    driver.commands.clear();
    targets->ResolveDepthSurface(nullptr, single);
    EXPECT_EQ(0u, CountCommand("CopyImage"));
    targets->ResolveDepthSurface(nullptr, depthTexture);
    EXPECT_EQ(1u, CountCommand("CopyImage"));
    // The copy leaves the binding as it was, so the depth surface is still the active one.
    EXPECT_EQ(depth, targets->GetActiveDepthSurface());
}

// The copy of the current target into a texture flips its rows; a multisampled target is resolved
// into a temporary first; refused destinations and a missing back-buffer image record nothing.
TEST_F(VulkanRenderTargets, CopyingTheCurrentTargetFlipsTheRegionAndRefusesWhatItCannotCopy)
{
    VKRenderSurface* target = Color(0, 16, 1);
    VKRenderSurface* multisampled = Color(0, 16, 4);
    VKRenderSurface* texture = Color(0, 8, 1);
    VKRenderSurface* unreadable = Color(0, 8, 1, kVKSurfaceNoReadback);

    targets->SetRenderTargetsNative(OneTarget(target));
    driver.copyRegions.clear();
    // The rectangle starts 3 rows above the bottom and is 5 high. Counted from the top of the
    // 16-row target, that is 16 - 3 - 5 = 8, so rows 8 to 12 are copied.
    targets->CopyCurrentTargetToSurface(texture, 2, 3, 4, 5);
    ASSERT_EQ(1u, driver.copyRegions.size());
    EXPECT_EQ(2, driver.copyRegions[0].srcOffset.x);
    EXPECT_EQ(16 - 3 - 5, driver.copyRegions[0].srcOffset.y);
    // The copy lands at row 0 of the destination whatever the source offset is.
    EXPECT_EQ(0, driver.copyRegions[0].dstOffset.y);
    EXPECT_EQ(4u, driver.copyRegions[0].extent.width);

    // The second value is the acquired image index. The first two pairs are refused for their
    // destination while an image is held, the last two for the missing image although the texture
    // itself was accepted above.
    const std::pair<VKRenderSurface*, int32_t> refused[] = {
        {unreadable, 0}, {nullptr, 0}, {texture, kVKNoImageAcquired}, {texture, kVKImageAcquireFailed}};
    for (const auto& r : refused)
    {
        device.acquired = r.second;
        driver.commands.clear();
        targets->CopyCurrentTargetToSurface(r.first, 0, 0, 4, 4);
        EXPECT_EQ(0u, CountCommand("CopyImage") + CountCommand("BlitImage")) << r.second;
    }
    // An image is held again, so the refusal below can come only from the rectangle, which is
    // 32x32 on a 16x16 target.
    device.acquired = 0;
    driver.commands.clear();
    targets->CopyCurrentTargetToSurface(texture, 0, 0, 32, 32);
    EXPECT_EQ(0u, CountCommand("CopyImage")) << "a region outside the target is refused";

    // On a job device inside a pass, the pass is entered again afterwards.
    RecordingDevice jobDevice;
    // The job device records with the fixture's recorder and state but has its own counters and
    // recording state.
    jobDevice.recorder = &recorder;
    VKRenderTargets jobTargets(jobDevice.Make(&state, manager.get(), buffers.get(), true));
    jobTargets.SetRenderTargetsNative(OneTarget(multisampled));
    // Set by hand to play a job that runs inside a pass, since no clear or draw has begun one
    // here.
    jobDevice.recordingState = 1;
    driver.commands.clear();
    jobTargets.CopyCurrentTargetToSurface(texture, 0, 0, 8, 8);
    // The multisampled target cannot be copied straight into a single-sampled image, so there is
    // one resolve into the temporary and then one copy of the rectangle.
    EXPECT_EQ(1u, CountCommand("ResolveImage"));
    EXPECT_EQ(1u, CountCommand("CopyImage"));
    // Leaving the pass sets the state to 0 and only enterPassRecording sets it back to 1, so a
    // copy that left the pass without entering it again would show 0 here.
    EXPECT_EQ(1, jobDevice.recordingState);
    EXPECT_FALSE(jobTargets.CreateColorSurfaceImages(Make(0, 8, 1, 0, true), 0)) << "job devices make no surface images";
}

// ReadPixels reads the flipped region, resolving a multisampled target first, after one
// synchronous submission; it refuses what it cannot read without submitting.
TEST_F(VulkanRenderTargets, ReadPixelsReadsTheFlippedRegionAndRefusesWhatItCannotRead)
{
    VKRenderSurface* target = Color(0, 16, 1);
    // Exactly the 64 bytes a 4x4 RGBA32 rectangle needs. Their contents are not checked, because
    // the fake driver's submission runs nothing; the lavapipe tests compare pixels.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    targets->SetRenderTargetsNative(OneTarget(target));
    ASSERT_TRUE(targets->ReadPixelsToMemory({0, 0, 4, 4}, pixels.data(), int32_t(pixels.size())));
    ASSERT_EQ(1u, driver.imageToBufferRegions.size());
    // The flip gives 16 - 0 - 4 = 12 as the first row counted from the top.
    EXPECT_EQ(12, driver.imageToBufferRegions[0].imageOffset.y) << "rows 12-15 of a 16-row target";
    EXPECT_EQ(4u, driver.imageToBufferRegions[0].imageExtent.height);
    EXPECT_EQ(1, device.submits);

    VKRenderSurface* multisampled = Color(0, 16, 4);
    targets->SetRenderTargetsNative(OneTarget(multisampled));
    driver.commands.clear();
    ASSERT_TRUE(targets->ReadPixelsToMemory({0, 0, 4, 4}, pixels.data(), int32_t(pixels.size())));
    EXPECT_EQ(1u, CountCommand("ResolveImage"));

    // An intermediate copy when the driver cannot read at an offset.
    GetGraphicsCaps().vulkanCaps.readbackNeedsIntermediateCopy = true;
    // The single-sampled target is bound again, so the one copy counted below is the intermediate
    // one and no resolve is mixed in.
    targets->SetRenderTargetsNative(OneTarget(target));
    driver.commands.clear();
    driver.imageToBufferRegions.clear();
    ASSERT_TRUE(targets->ReadPixelsToMemory({1, 1, 4, 4}, pixels.data(), int32_t(pixels.size())));
    EXPECT_EQ(1u, CountCommand("CopyImage"));
    ASSERT_EQ(1u, driver.imageToBufferRegions.size());
    // Read directly, the rectangle would start at row 16 - 1 - 4 = 11. It was copied into an
    // intermediate image first, so the buffer read starts at that image's origin.
    EXPECT_EQ(0, driver.imageToBufferRegions[0].imageOffset.y);
    // The caps are global and outlast this test, so the flag is put back for the reads and tests
    // that follow.
    GetGraphicsCaps().vulkanCaps.readbackNeedsIntermediateCopy = false;

    // Counting starts again so that the final check covers the refusals alone: each must be
    // decided before the costly submit and wait.
    device.submits = 0;
    // Columns 14 to 17 of a target 16 wide: the rectangle begins inside but ends outside, and it
    // is refused whole instead of being cut.
    const RectInt outside = {14, 0, 4, 4};
    EXPECT_FALSE(targets->ReadPixelsToMemory(outside, pixels.data(), int32_t(pixels.size())));
    EXPECT_FALSE(targets->ReadPixelsToMemory({0, 0, 4, 4}, pixels.data(), 8)) << "destination too small";
    VKRenderSurface* unreadable = Color(0, 16, 1, kVKSurfaceNoReadback);
    targets->SetRenderTargetsNative(OneTarget(unreadable));
    EXPECT_FALSE(targets->ReadPixelsToMemory({0, 0, 4, 4}, pixels.data(), int32_t(pixels.size())));
    targets->SetRenderTargetsNative(OneTarget(nullptr, Depth(0, 16)));
    EXPECT_FALSE(targets->ReadPixelsToMemory({0, 0, 4, 4}, pixels.data(), int32_t(pixels.size()))) << "no colour attachment";
    EXPECT_EQ(0, device.submits);
}

TEST_F(VulkanRenderTargets, TheActiveSurfaceQueriesFollowTheCurrentSubpass)
{
    EXPECT_EQ(0u, targets->GetActiveColorCount()) << "no subpasses";
    VKRenderSurface* first = Color(0, 16, 1);
    VKRenderSurface* second = Color(0, 16, 1);
    VKRenderSurface* depth = Depth(0, 16);
    RenderTargetSetup setup = OneTarget(first, depth);
    setup.color[1] = second;
    setup.colorCount = 2;
    targets->SetRenderTargetsNative(setup);
    EXPECT_EQ(2u, targets->GetActiveColorCount());
    EXPECT_EQ(first, targets->GetActiveColorSurface(0));
    EXPECT_EQ(second, targets->GetActiveColorSurface(1));
    // Two colours are bound, so index 2 is the first past the end; it and a negative index answer
    // null.
    EXPECT_EQ(nullptr, targets->GetActiveColorSurface(2));
    EXPECT_EQ(nullptr, targets->GetActiveColorSurface(-1));
    EXPECT_EQ(depth, targets->GetActiveDepthSurface());
    EXPECT_EQ(16, targets->GetCurrentTargetWidth());
    EXPECT_EQ(16, targets->GetCurrentTargetHeight());

    targets->SetRenderTargetsNative(OneTarget(nullptr, depth));
    // The count alone does not promise a surface: with only depth bound it is 1 while surface 0 is
    // null, so a caller has to check the pointer.
    EXPECT_EQ(1u, targets->GetActiveColorCount()) << "a depth-only target counts one colour";
    EXPECT_EQ(nullptr, targets->GetActiveColorSurface(0));

    // Releasing a bound surface binds the back buffer first; an unbound one does not.
    targets->ReleaseSurfaceImages(first);
    // The first surface gave way to the depth-only set-up above and is no longer bound.
    EXPECT_EQ(0, device.backBufferBinds);
    targets->ReleaseSurfaceImages(depth);
    EXPECT_EQ(1, device.backBufferBinds);
    // Both releases ask for the descriptor sets to be rewritten, bound or not, since a set may
    // still refer to the released image.
    EXPECT_EQ(2, device.invalidations);
    // A released surface can be given images again. The initial transition goes through the upload
    // recorder, and this is the test's only request for it.
    EXPECT_TRUE(targets->CreateColorSurfaceImages(first, 0));
    EXPECT_EQ(1, device.uploadRequests);
}

namespace
{
// Runs the same operations on a real Vulkan device, so the pixels can be compared. The members are
// pointers because the caches need the device handle, which exists only after the base SetUp.
class VulkanLavapipeRenderTargets : public LavapipeTextureTest
{
protected:
    void SetUp() override
    {
        // A null vulkan afterwards means there is no device to build on; nothing is made then, and
        // TearDown makes the same check before it undoes anything.
        LavapipeTextureTest::SetUp();
        if (vulkan == nullptr)
            return;
        // The completed fence value and the caps are global; both are changed for these tests and
        // saved here so that TearDown can restore them.
        m_SavedCompleted = VKFence::GetCompletedValue();
        m_SavedCaps = GetGraphicsCaps().vulkanCaps;
        VKFence::SetCompletedValueForTests(0);
        // As on the device: the pass resolves into the texture; the explicit resolve comes on top.
        GetGraphicsCaps().vulkanCaps.hasMultiSampleAutoResolve = true;
        passes = new RenderPassCache(vulkan->device);
        state = new RenderTargetState(framebuffers, passes, &viewport, false);
        device.recorder = recorder;
        // With the device set, submitAndWaitIdle really submits, which a read-back needs before it
        // can look at the pixels.
        device.vulkan = vulkan;
        targets = new VKRenderTargets(device.Make(state, manager, buffers));
    }
    // The order matters: the pass is ended and the recorded work finished before anything it uses
    // is freed, the state goes before the pass cache it points to, and the surfaces are released
    // while the manager still exists, which is why the base TearDown comes last.
    void TearDown() override
    {
        if (vulkan != nullptr)
        {
            state->EndPass(recorder, false, -1, 0);
            SubmitAndWait(*vulkan, recorder->End());
            recorder->Reset(recorder->GetFenceValue() + 1);
            delete targets;
            delete state;
            for (VKRenderSurface* surface : m_Surfaces)
            {
                surface->ReleaseVulkanData(manager);
                delete surface;
            }
            delete passes;
            GetGraphicsCaps().vulkanCaps = m_SavedCaps;
            VKFence::SetCompletedValueForTests(m_SavedCompleted);
        }
        LavapipeTextureTest::TearDown();
    }

    // Gives each surface its own texture id, counted from 500, and passes the engine format
    // through as a number. Tests that depend on the resulting Vulkan format check it on the image.
    VKRenderSurface* Color(int32_t samples, int32_t renderTextureFormat = 0)
    {
        VKRenderSurface* surface = new VKRenderSurface();
        surface->textureID = TextureID(500 + m_Surfaces.size());
        surface->width = surface->height = 64;
        surface->depth = 1;
        surface->samples = samples;
        surface->colorSurface = 1;
        m_Surfaces.push_back(surface);
        EXPECT_TRUE(surface->CreateColor(recorder, manager, renderTextureFormat));
        return surface;
    }

    VKViewportState viewport = {0, 0, 64, 64};
    RenderPassCache* passes = nullptr;
    RenderTargetState* state = nullptr;
    RecordingDevice device;
    VKRenderTargets* targets = nullptr;

private:
    std::vector<VKRenderSurface*> m_Surfaces;
    uint64_t m_SavedCompleted = 0;
    GraphicsCapsVulkan m_SavedCaps = {};
};
}

// A 4x multisampled 64x64 target cleared red, its top-left quarter (Vulkan rows 0-31, the
// engine's upper rows) cleared blue inside the pass, resolved into a texture and read back; the
// read rows run bottom-up, and ReadPixels of the multisampled target resolves it itself.
TEST_F(VulkanLavapipeRenderTargets, ClearResolveAndReadBackMatchTheComputedPixels)
{
    VKRenderSurface* multisampled = Color(4);
    VKRenderSurface* resolved = Color(1);
    ASSERT_EQ(4u, multisampled->GetImage(0)->samples);
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    targets->SetRenderTargetsNative(OneTarget(multisampled));
    // Covers the whole target, so it is taken as the load action; it also begins the pass that the
    // blue clear is recorded into.
    targets->Clear(kGfxClearColor, red, 1.0f, 0);
    // The state reads the viewport through a pointer, so shrinking it confines the next clear to
    // the quarter at the origin. It is widened again afterwards so that later work sees the whole
    // target.
    viewport = {0, 0, 32, 32};
    targets->Clear(kGfxClearColor, blue, 1.0f, 0);
    viewport = {0, 0, 64, 64};
    targets->ResolveColorSurface(multisampled, resolved);

    uint8_t redTexel[4];
    uint8_t blueTexel[4];
    ColorToRGBA8(red, redTexel);
    ColorToRGBA8(blue, blueTexel);
    // Row r of the read-back is the engine's row r, Vulkan row 63 - r.
    std::vector<uint8_t> expected(64 * 64 * 4);
    // Row 40 of the read-back is Vulkan row 23, which is below 32, so its first 32 columns are
    // blue; row 10 is Vulkan row 53 and red throughout.
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 64; ++column)
            std::memcpy(&expected[(row * 64 + column) * 4], (63 - row) < 32 && column < 32 ? blueTexel : redTexel, 4);

    for (VKRenderSurface* source : {resolved, multisampled})
    {
        targets->SetRenderTargetsNative(OneTarget(source));
        // The filler 0x55 occurs in neither the red nor the blue texel, so a byte the read left
        // unwritten shows up as a difference.
        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(targets->ReadPixelsToMemory({0, 0, 64, 64}, read.data(), int32_t(read.size()))) << source->samples;
        EXPECT_EQ(std::string::npos, FirstDifference(expected, read)) << "samples " << source->samples << " byte "
                                                                      << FirstDifference(expected, read);
    }

    // A region: engine rows 40-47, columns 8-15 lie in the blue quarter, read into a larger image.
    std::vector<uint8_t> region(16 * 16 * 4, 0);
    ImageBuffer destination = {};
    destination.InitWithData(16, 16, 16 * 4, TextureFormat::kRGBA32, region.data());
    // The multisampled target is still bound from the loop. Engine rows 40 to 47 are Vulkan rows
    // 16 to 23, and the block is placed at column 4, row 2 of the 16x16 image.
    ASSERT_TRUE(targets->ReadPixels(destination, 8, 40, 8, 8, 4, 2));
    // Texel (4, 2) is number 2 * 16 + 4 = 36, at byte 144; eight texels from there are the block's
    // first row.
    EXPECT_EQ(0, CountBytesOtherThanTexel(&region[(2 * 16 + 4) * 4], 8, blueTexel));
    EXPECT_EQ(0, region[0]) << "outside the blit nothing changes";
    // Two reads in the loop and one for the region: each read submits once, and neither the clears
    // nor the explicit resolve submit.
    EXPECT_EQ(3, device.submits);
}

// A BGRA target reads back into RGBA memory with its channels in place; a target of a format that
// cannot be read back answers false.
TEST_F(VulkanLavapipeRenderTargets, ReadPixelsConvertsBgraAndRefusesOtherFormats)
{
    VKRenderSurface* bgra = Color(1, 20);
    // Guards the test's purpose: with an RGBA image the read would need no swap and would pass
    // without testing one.
    ASSERT_EQ(VK_FORMAT_B8G8R8A8_UNORM, bgra->GetImage(0)->format);
    // Red and blue differ, 51 against 153 in eight bits, so channels left in BGRA order cannot
    // pass.
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    targets->SetRenderTargetsNative(OneTarget(bgra));
    targets->Clear(kGfxClearColor, color, 1.0f, 0);
    std::vector<uint8_t> read(8 * 8 * 4, 0);
    ASSERT_TRUE(targets->ReadPixelsToMemory({4, 4, 8, 8}, read.data(), int32_t(read.size())));
    uint8_t texel[4];
    ColorToRGBA8(color, texel);
    EXPECT_EQ(0, CountBytesOtherThanTexel(read.data(), 8 * 8, texel));

    VKRenderSurface* refused = Color(1, 23);
    // Makes sure the format is one without a read-back format, so that the refusal below has that
    // cause and not another.
    ASSERT_EQ(-1, ReadbackTextureFormat(refused->GetImage(0)->format));
    targets->SetRenderTargetsNative(OneTarget(refused));
    targets->Clear(kGfxClearColor, color, 1.0f, 0);
    EXPECT_FALSE(targets->ReadPixelsToMemory({0, 0, 8, 8}, read.data(), int32_t(read.size())));
}

// A target of ten bits a colour channel (the G-buffer's normals, the LDR lighting buffer) reads
// back as RGBA8 rounded from its bits, whichever order the device packs them in.
TEST_F(VulkanLavapipeRenderTargets, ReadPixelsUnpacksTenBitTargets)
{
    VKRenderSurface* packed = Color(1, 8);
    const VkFormat format = packed->GetImage(0)->format;
    ASSERT_TRUE(format == VK_FORMAT_A2B10G10R10_UNORM_PACK32 || format == VK_FORMAT_A2R10G10B10_UNORM_PACK32) << format;
    // The colour channels differ from each other, so a read that took one packing order for the
    // other would swap red and blue and fail.
    const float color[4] = {0.2f, 0.4f, 0.9f, 1.0f};
    targets->SetRenderTargetsNative(OneTarget(packed));
    targets->Clear(kGfxClearColor, color, 1.0f, 0);
    std::vector<uint8_t> read(8 * 8 * 4, 0);
    ASSERT_TRUE(targets->ReadPixelsToMemory({0, 0, 8, 8}, read.data(), int32_t(read.size())));
    // The value is rounded to ten bits and then to eight, so one step of difference is allowed.
    // For 0.2 the stored value is 205 of 1023, which comes back as 51. Alpha has only two bits,
    // but 1.0 is exact in them.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(int(std::lround(color[c] * 255.0f)), int(read[size_t(c)]), 1) << "channel " << c;
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 4, read.end() - 4)) << "every texel alike";
}
