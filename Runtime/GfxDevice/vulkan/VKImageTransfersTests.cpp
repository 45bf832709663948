// Image transfers on the fake driver: barriers into the transfer layouts and back with the stage
// rule, tracked layouts untouched, copied extents at a mip, converting copies and their refusals,
// mip generation, resolves, clears, whole-image copies and read-back buffers. On lavapipe:
// copies, converting copies, blits, mip generation and resolves of known patterns against the CPU.
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
// Declared as uint32_t rather than the Vulkan enum so that std::make_pair deduces a pair of
// uint32_t for the stage comparisons, also for the combined mask kAllGraphics | kTransfer.
constexpr uint32_t kAllGraphics = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
constexpr uint32_t kTransfer = VK_PIPELINE_STAGE_TRANSFER_BIT;

// Fixture for the tests that inspect what was recorded instead of running it: images are
// hand-filled records, the recorder is already recording when a test body starts, and the
// expectations read the lists the fake driver collects. Those lists grow over the whole test, so a
// test that counts or indexes from zero either clears the list first or knows nothing was added
// before.
class VulkanImageTransfers : public UploadRingTest
{
protected:
    VulkanImageTransfers() { recorder.Begin(kVKRecordPrimary, 0, 0, 0); }
    ~VulkanImageTransfers() override
    {
        // Runs in the destructor body, so the recorder and the base fixture still exist while the
        // images are destroyed.
        for (VKImage* image : m_Images)
            VKResource::DestroyResourceNow(image);
        // Drops the features set through SetFormatFeaturesForTests, so they do not carry over into
        // the next test. Being in the destructor, it also runs after a failed ASSERT.
        ResetFormatFeaturesForTests();
    }

    // A record by hand, without a Vulkan image behind it, in the given layout.
    VKImage* Image(uint64_t handle, VkFormat format, uint32_t size, uint32_t mips, VkImageLayout layout,
        VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT)
    {
        VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
        image->image = handle;
        image->dimension = kVKImageDimension2D;
        image->format = format;
        image->width = image->height = size;
        image->depth = 1;
        image->mipCount = mips;
        image->layerCount = 1;
        image->aspectMask = aspect;
        image->layout = layout;
        // Has to agree with the layout: the tests expect the barrier out of a layout to name that
        // layout's access as its source, and the barrier back to name it as its destination.
        image->accessMask = AccessMaskForLayout(layout);
        m_Images.push_back(image);
        return image;
    }

    // The old and new layout of every image barrier the driver has collected so far, in recording
    // order. Clearing driver.commands does not shorten this list.
    std::vector<std::pair<VkImageLayout, VkImageLayout>> Layouts() const
    {
        std::vector<std::pair<VkImageLayout, VkImageLayout>> layouts;
        for (const VkImageMemoryBarrier& barrier : driver.imageBarriers)
            layouts.emplace_back(barrier.oldLayout, barrier.newLayout);
        return layouts;
    }

    VKCommandRecorder recorder{kDevice, 0, true};

private:
    // The fixture owns these; tests use the pointers and do not destroy them.
    std::vector<VKImage*> m_Images;
};
}

TEST_F(VulkanImageTransfers, CopiesGoThroughTheTransferLayoutsAndBackWithTheStageRule)
{
    VKImage* source = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* destination = Image(0x92, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.commands.clear();
    // All offsets differ, so a swap of source and destination or of x and y shows up in the region
    // checks below. The destination layer of -1 selects every layer, which is one here, hence the
    // layerCount of 1.
    CopyImageRegion(&recorder, source, 0, 0, {1, 2, 0}, {16, 8, 1}, destination, -1, 0, {3, 4, 0});
    EXPECT_EQ((std::vector<std::string>{"ImageBarrier", "ImageBarrier", "CopyImage", "ImageBarrier", "ImageBarrier"}), driver.commands);
    // The two guards nest: the source is moved first and returned last, so the barriers after the
    // copy come in the reverse order of those before it.
    const std::vector<std::pair<VkImageLayout, VkImageLayout>> expected = {
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    };
    EXPECT_EQ(expected, Layouts());
    ASSERT_EQ(4u, driver.imageBarrierStages.size());
    // Barrier 0 leaves a shader-read layout, which counts as ALL_GRAPHICS, for a transfer layout;
    // barrier 3 is the same step backwards, so its pair is mirrored.
    EXPECT_EQ(std::make_pair(kAllGraphics, kTransfer), driver.imageBarrierStages[0]);
    EXPECT_EQ(std::make_pair(kTransfer, kAllGraphics), driver.imageBarrierStages[3]);
    // These are Vulkan access bits: 0x20 is shader read, 0x800 transfer read and 0x1000 transfer
    // write. Barrier 0 makes the source readable for the copy, and barrier 2 makes the copy's
    // write to the destination visible to shaders again.
    EXPECT_EQ(0x20u, driver.imageBarriers[0].srcAccessMask);
    EXPECT_EQ(0x800u, driver.imageBarriers[0].dstAccessMask);
    EXPECT_EQ(0x1000u, driver.imageBarriers[2].srcAccessMask);
    EXPECT_EQ(0x20u, driver.imageBarriers[2].dstAccessMask);
    EXPECT_EQ(0x92u, HandleToU64(driver.imageBarriers[1].image));
    // The records keep the old layout although barriers were recorded, because the last barrier of
    // each image returns it there. Code that later reads the layout field therefore still matches
    // the state on the device.
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, source->layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, destination->layout);
    ASSERT_EQ(1u, driver.copyRegions.size());
    const VkImageCopy& region = driver.copyRegions[0];
    EXPECT_EQ(1, region.srcOffset.x);
    EXPECT_EQ(4, region.dstOffset.y);
    EXPECT_EQ(16u, region.extent.width);
    EXPECT_EQ(1u, region.dstSubresource.layerCount);

    // A source already in TRANSFER_SRC goes TRANSFER -> TRANSFER.
    VKImage* staged = Image(0x93, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Only the stage list is cleared, so that indices 0 and 3 mean the first and last barrier of
    // this second copy.
    driver.imageBarrierStages.clear();
    CopyImageRegion(&recorder, staged, 0, 0, {0, 0, 0}, {8, 8, 1}, destination, 0, 0, {0, 0, 0});
    EXPECT_EQ(std::make_pair(kTransfer, kTransfer), driver.imageBarrierStages[0]);
    EXPECT_EQ(std::make_pair(kTransfer, kTransfer), driver.imageBarrierStages[3]);
}

TEST_F(VulkanImageTransfers, RegionExtentsAreTakenAtTheSourceMipAndRaisedToTheBlock)
{
    VKImage* source = Image(0x91, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 64, 7, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* destination = Image(0x92, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 64, 7, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Pairs of mip and expected size for a request of 64x64 at each level. A 64 texel image is 8
    // wide at mip 3 and exactly one 4x4 BC1 block at mip 5's neighbour, mip 4; mips 5 and 6 are 2
    // and 1 texels wide and are raised to 4. Depth is not raised and stays 1.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 64}, {3, 8}, {5, 4}, {6, 4}};
    for (const auto& [mip, size] : cases)
    {
        CopyImageRegion(&recorder, source, 0, mip, {0, 0, 0}, {64, 64, 1}, destination, 0, mip, {0, 0, 0});
        EXPECT_EQ(size, driver.copyRegions.back().extent.width) << mip;
        EXPECT_EQ(size, driver.copyRegions.back().extent.height) << mip;
        EXPECT_EQ(1u, driver.copyRegions.back().extent.depth) << mip;
        EXPECT_EQ(mip, driver.copyRegions.back().srcSubresource.mipLevel);
    }
}

TEST_F(VulkanImageTransfers, ConvertingCopiesBlitWithNearestFilteringOrRefuseWithoutRecording)
{
    // The converting copy depends on the blit features of both formats, so they are set here for
    // source and destination use instead of relying on what the driver reports.
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, 0, VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT, 0);
    SetFormatFeaturesForTests(VK_FORMAT_B8G8R8A8_UNORM, 0, VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT, 0);
    VKImage* rgba = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* bgra = Image(0x92, VK_FORMAT_B8G8R8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_TRUE(CopyImageRegionConverting(&recorder, rgba, 0, 0, {2, 2, 0}, {10, 6, 1}, bgra, 0, 0, {4, 4, 0}));
    ASSERT_EQ(1u, driver.blitRegions.size());
    EXPECT_EQ(VK_FILTER_NEAREST, driver.blitFilters[0]);
    // A blit region holds two corners, not an offset and an extent, so the second corner is their
    // sum: 2 + 10 = 12 in x for the source and 4 + 6 = 10 in y for the destination.
    EXPECT_EQ(12, driver.blitRegions[0].srcOffsets[1].x);
    EXPECT_EQ(10, driver.blitRegions[0].dstOffsets[1].y);
    EXPECT_EQ(4u, driver.imageBarriers.size());

    VKImage* depth16 = Image(0x93, VK_FORMAT_D16_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT);
    VKImage* depth32 = Image(0x94, VK_FORMAT_D32_SFLOAT, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT);
    // Cleared so that the empty check after the three refusals also proves that no guard barrier
    // was left behind. A barrier into a transfer layout without its way back would break the
    // tracked layout.
    driver.commands.clear();
    EXPECT_FALSE(CopyImageRegionConverting(&recorder, depth16, 0, 0, {0, 0, 0}, {8, 8, 1}, depth32, 0, 0, {0, 0, 0}));
    EXPECT_FALSE(CopyWholeImageConverting(&recorder, depth16, depth32));
    // One depth image is enough for a refusal, even though the colour source can be blitted.
    EXPECT_FALSE(CopyWholeImageConverting(&recorder, rgba, depth32));
    EXPECT_TRUE(driver.commands.empty());
    // Equal formats copy.
    EXPECT_TRUE(CopyImageRegionConverting(&recorder, depth16, 0, 0, {0, 0, 0}, {8, 8, 1}, depth16, 0, 0, {0, 0, 0}));
    // The list was still empty after the refusals, so index 2 is the command after the two
    // barriers into the transfer layouts. Equal formats take the plain copy even for depth, which
    // the blit path turns down.
    EXPECT_EQ("CopyImage", driver.commands[2]);
}

TEST_F(VulkanImageTransfers, MipGenerationBlitsEachLevelFromTheOneBeforeBetweenTheGuardBarriers)
{
    // With one mip there is no level to fill, so not even the guard's barriers may be recorded.
    // The command list was not cleared before this call, which is why only its last entry is
    // looked at.
    VKImage* single = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    GenerateMips(&recorder, single, -1);
    EXPECT_TRUE(driver.commands.empty() || driver.commands.back() != "BlitImage");
    EXPECT_TRUE(driver.imageBarriers.empty());

    VKImage* image = Image(0x92, VK_FORMAT_R8G8B8A8_UNORM, 64, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.commands.clear();
    GenerateMips(&recorder, image, -1);
    // Four mips give three blits, each followed by its own barrier, between the two guard
    // barriers: 1 + 3 * 2 + 1 = 8 commands, of which five are barriers. The last blit is followed
    // by a barrier too.
    std::vector<std::string> expected = {"ImageBarrier"};
    for (int i = 0; i < 3; ++i)
    {
        expected.push_back("BlitImage");
        expected.push_back("ImageBarrier");
    }
    expected.push_back("ImageBarrier");
    EXPECT_EQ(expected, driver.commands);
    ASSERT_EQ(3u, driver.blitRegions.size());
    for (uint32_t mip = 1; mip <= 3; ++mip)
    {
        const VkImageBlit& blit = driver.blitRegions[mip - 1];
        EXPECT_EQ(mip - 1, blit.srcSubresource.mipLevel);
        EXPECT_EQ(mip, blit.dstSubresource.mipLevel);
        // Each blit reads the full size of the level before and writes the full size of its own:
        // for mip 3 that is 64 >> 2 = 16 down to 64 >> 3 = 8.
        EXPECT_EQ(int32_t(64 >> (mip - 1)), blit.srcOffsets[1].x);
        EXPECT_EQ(int32_t(64 >> mip), blit.dstOffsets[1].x);
        EXPECT_EQ(1, blit.dstOffsets[1].z);
    }
    EXPECT_EQ(VK_FILTER_LINEAR, driver.blitFilters[0]);
    ASSERT_EQ(5u, driver.imageBarriers.size());
    // The guard moves the whole image at once, while each blit reads one level and writes another
    // of the same image. GENERAL is a layout that allows both.
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, driver.imageBarriers[0].newLayout);
    // The guard's barriers order the blits' transfer stage too, and between levels only the blits'
    // own accesses are named (the full GENERAL mask is invalid at the transfer stage).
    EXPECT_EQ(std::make_pair(kAllGraphics, kAllGraphics | kTransfer), driver.imageBarrierStages[0]);
    EXPECT_EQ(std::make_pair(kAllGraphics | kTransfer, kAllGraphics), driver.imageBarrierStages[4]);
    // Barrier 2 is the one after the second blit. It makes the level just written visible to the
    // next blit's read; without it that blit could read texels that are not finished.
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, driver.imageBarriers[2].oldLayout);
    EXPECT_EQ(uint32_t(VK_ACCESS_TRANSFER_WRITE_BIT), driver.imageBarriers[2].srcAccessMask);
    EXPECT_EQ(uint32_t(VK_ACCESS_TRANSFER_READ_BIT), driver.imageBarriers[2].dstAccessMask);
    EXPECT_EQ(std::make_pair(kTransfer, kTransfer), driver.imageBarrierStages[2]);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, driver.imageBarriers[4].newLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, image->layout);
}

TEST_F(VulkanImageTransfers, ClearsResolvesAndWholeImageCopies)
{
    VKImage* target = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 32, 3, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    const uint32_t color[4] = {1, 2, 3, 4};
    driver.commands.clear();
    ClearImageColor(&recorder, target, color);
    VKImage* depth = Image(0x92, VK_FORMAT_D32_SFLOAT, 32, 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT);
    ClearImageDepthStencil(&recorder, depth, 1.0f, 0);
    // Each clear has its own pair of barriers. The depth image is made between the two clears and
    // adds no command, since its record is only filled by hand.
    EXPECT_EQ((std::vector<std::string>{"ImageBarrier", "ClearColorImage", "ImageBarrier", "ImageBarrier", "ClearDepthStencilImage",
                  "ImageBarrier"}),
        driver.commands);
    EXPECT_EQ(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, driver.imageBarriers[0].newLayout);
    // Barrier 1 returns the target to its attachment layout, and 0x180 is the Vulkan mask for
    // colour attachment read and write together.
    EXPECT_EQ(0x180u, driver.imageBarriers[1].dstAccessMask);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, target->layout);

    VKImage* multisampled = Image(0x93, VK_FORMAT_R8G8B8A8_UNORM, 32, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // Layer -1 again means every layer, and mip 0 gives the full 32 texels as the resolved extent.
    ResolveImageLevel(&recorder, multisampled, target, -1, 0);
    ASSERT_EQ(1u, driver.resolveRegions.size());
    EXPECT_EQ(32u, driver.resolveRegions[0].extent.width);
    EXPECT_EQ(1u, driver.resolveRegions[0].srcSubresource.layerCount);

    // Every mip the destination has, all layers, the source's extents.
    VKImage* smaller = Image(0x94, VK_FORMAT_R8G8B8A8_UNORM, 32, 2, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.copyRegions.clear();
    // The target has three mips and the destination two, so two regions are recorded. The second
    // is mip 1 with 32 >> 1 = 16 texels.
    CopyWholeImage(&recorder, target, smaller);
    ASSERT_EQ(2u, driver.copyRegions.size());
    EXPECT_EQ(16u, driver.copyRegions[1].extent.width);
    EXPECT_EQ(1u, driver.copyRegions[1].dstSubresource.mipLevel);
}

TEST_F(VulkanImageTransfers, ReadBackGivesATightlyPackedHostBufferOrNothing)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    // The fixture's constructor has already begun recording, so the recorder is reset to carry the
    // value 42 and then begun again. The buffer's last use is checked against that value below.
    recorder.Reset(42);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    VKImage* image = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKBufferResource* buffer = ReadbackImageRegion(&recorder, image, &manager, {8, 8, 0}, {16, 16, 1});
    ASSERT_NE(nullptr, buffer);
    // 16 * 16 texels of 4 bytes each make 1024 bytes: the buffer is sized for the region, not for
    // the 64x64 image.
    EXPECT_EQ(1024u, driver.bufferSizes.back().second);
    EXPECT_EQ(uint32_t(VK_BUFFER_USAGE_TRANSFER_DST_BIT), driver.bufferUsages.back());
    EXPECT_EQ(42u, buffer->GetLastUse());
    ASSERT_EQ(1u, driver.imageToBufferRegions.size());
    const VkBufferImageCopy& region = driver.imageToBufferRegions[0];
    // In Vulkan a row length of 0 means that the rows follow each other at the width of the image
    // extent, which is what makes the buffer tightly packed.
    EXPECT_EQ(0u, region.bufferRowLength);
    EXPECT_EQ(8, region.imageOffset.x);
    EXPECT_EQ(16u, region.imageExtent.height);
    EXPECT_EQ(2u, driver.imageBarriers.size());
    // The caller has to destroy the returned buffer, here before the local manager goes out of
    // scope.
    VKResource::DestroyResourceNow(buffer);

    // Makes the next buffer creation fail. The buffer has to be made before the first barrier is
    // recorded, or the failed call would leave commands behind.
    driver.createBufferResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    driver.commands.clear();
    EXPECT_EQ(nullptr, ReadbackImageRegion(&recorder, image, &manager, {0, 0, 0}, {16, 16, 1}));
    EXPECT_TRUE(driver.commands.empty());
}

namespace
{
// Image transfers on lavapipe under the validation layer: each test uploads known patterns,
// records the transfers, reads the results back and compares them with the same operation
// computed on the CPU.
class VulkanLavapipeTransfers : public ::testing::Test
{
protected:
    // Four bytes in memory order, whatever the format calls them: c[0] is red in an RGBA image and
    // blue in a BGRA one. The size of 4 is what lets whole vectors be copied to and from mapped
    // buffers.
    struct Pixel
    {
        uint8_t c[4];
    };
    using Pixels = std::vector<Pixel>;

    void SetUp() override
    {
        // Skips only when validation was asked for and the loader works but lacks the layer. A
        // library that does not load is not skipped and goes on to the context check below.
        if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
            GTEST_SKIP() << "the loader finds no validation layer here";
        vulkan = InitializeVulkanContext();
        ASSERT_NE(nullptr, vulkan);
        harness.AttachCallback(vulkan->instance);
        manager = new VKBufferManager(vulkan->physicalDevice, vulkan->device);
        framebuffers = new VKFramebufferCache(vulkan->device);
        recorder = new VKCommandRecorder(vulkan->device, vulkan->queueFamilyIndex, true);
        recorder->Reset(1);
        recorder->Begin(kVKRecordPrimary, 0, 0, 0);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp was skipped or failed, and then there may be
        // no context and nothing to release.
        if (vulkan == nullptr)
            return;
        // Buffers and images go before the manager and the framebuffer cache they were created
        // with, and the context goes last because everything here uses its device. They can be
        // destroyed at once: Submit has waited for the work, and a test that stopped before it has
        // submitted none.
        for (VKBufferResource* buffer : m_Buffers)
            VKResource::DestroyResourceNow(buffer);
        for (VKImage* image : m_Images)
            VKResource::DestroyResourceNow(image);
        delete recorder;
        delete framebuffers;
        delete manager;
        harness.DetachCallback();
        DestroyVulkanContext();
    }

    VKImage* NewImage(VkFormat format, uint32_t width, uint32_t height, uint32_t mips, uint32_t samples = 1)
    {
        const VKImageCreationContext creation = {vulkan->device, &manager->GetMemoryProperties(), &manager->GetSubAllocator(), nullptr,
            framebuffers};
        VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        // Vulkan allows SHADER_READ_ONLY_OPTIMAL, the layout Upload leaves an image in, only for
        // images with a usage such as this one. A multisampled image is never uploaded and does
        // without it.
        if (samples == 1)
            usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        VKImage* image = CreateImage(creation, kVKImageDimension2D, 1, VkExtent3D{width, height, 1}, format, mips, usage, samples, false,
            VK_FORMAT_UNDEFINED);
        if (image != nullptr)
            m_Images.push_back(image);
        return image;
    }
    VKBufferResource* NewBuffer(uint64_t size, uint32_t usage)
    {
        // Only host-visible memory is asked for, not coherent memory, so Upload and Read check
        // IsHostCoherent and flush or invalidate when needed.
        VKBufferResource* buffer = manager->CreateBufferResource(size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }

    // Level 0 of the image gets the pixels; the image is left where sampling expects it, so every
    // transfer under test has to move it into its transfer layouts and back.
    void Upload(VKImage* image, const Pixels& pixels)
    {
        VKBufferResource* staging = NewBuffer(pixels.size() * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        // In a helper, ASSERT returns from the helper alone and the calling test carries on. The
        // staging buffer stays in m_Buffers until TearDown because the copy reads it only after
        // Submit.
        ASSERT_NE(nullptr, staging);
        std::memcpy(staging->GetMappedPointer(), pixels.data(), pixels.size() * 4);
        if (!staging->IsHostCoherent())
            FlushMappedRange(vulkan->device, &staging->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {image->width, image->height, 1};
        // Relies on Transition having updated the tracked layout to TRANSFER_DST_OPTIMAL, unlike
        // LayoutGuard, which leaves the record's fields as they were. Only level 0 gets data.
        recorder->CopyBufferToImage(staging->GetBuffer(), image->image, image->layout, 1, &region);
        // The next guard's barrier waits on ALL_GRAPHICS, which includes the fragment shader stage
        // named here, so the upload is finished before the transfer under test starts.
        image->Transition(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }

    // Records the copy of one level into a host buffer, read after Submit.
    VKBufferResource* ReadBack(VKImage* image, uint32_t mip)
    {
        // Level sizes are halved per mip and never drop below 1.
        const uint32_t width = std::max(1u, image->width >> mip);
        const uint32_t height = std::max(1u, image->height >> mip);
        VKBufferResource* buffer = NewBuffer(uint64_t(width) * height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        if (buffer == nullptr)
            return nullptr;
        // ReadbackImageRegion reads mip 0 only, so the copy is recorded by hand here to reach the
        // other levels.
        LayoutGuard guard;
        guard.Begin(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        region.imageExtent = {width, height, 1};
        // The temporary layout is spelled out because image->layout still holds the layout from
        // before the guard began.
        recorder->CopyImageToBuffer(image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
        guard.End();
        RecordHostReadBarrier(recorder, buffer->GetBuffer());
        return buffer;
    }

    void Submit()
    {
        // Ends the one recording that holds the test's uploads, transfers and read-backs. SetUp
        // alone begins it, so a test submits once, and buffers have their contents only after
        // this.
        SubmitAndWait(*vulkan, recorder->End());
    }

    Pixels Read(VKBufferResource* buffer, size_t count) const
    {
        // Memory that is not coherent must be invalidated before the host reads it, or stale data
        // may be seen.
        if (!buffer->IsHostCoherent())
            InvalidateMappedRange(vulkan->device, &buffer->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        Pixels pixels(count);
        std::memcpy(pixels.data(), buffer->GetMappedPointer(), count * 4);
        return pixels;
    }

    // A pattern in which no two neighbouring texels and no two channels agree.
    static Pixels Pattern(uint32_t width, uint32_t height, uint32_t seed)
    {
        Pixels pixels(size_t(width) * height);
        // The casts keep the low 8 bits, so values wrap instead of saturating: at x = 0, y = 7 the
        // second channel is 200 + 77 = 277, stored as 21.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixels[y * width + x] = Pixel{{uint8_t(x * 13 + y * 3 + seed), uint8_t(200 - x * 5 + y * 11), uint8_t(y * 17 + seed * 3),
                    uint8_t(255 - x - y)}};
        return pixels;
    }

    // Texels further than tolerance from the expected ones, with the first one described.
    static int Differences(const Pixels& expected, const Pixels& actual, int tolerance, std::string& first)
    {
        int wrong = 0;
        for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(expected[i].c[c]) - int(actual[i].c[c])) > tolerance)
                {
                    // Counts channels, not texels. The text is written for the first mismatch of a
                    // call and otherwise left as it was, so one string can serve several
                    // comparisons.
                    if (wrong++ == 0)
                        first = "texel " + std::to_string(i) + " channel " + std::to_string(c) + ": expected " +
                            std::to_string(expected[i].c[c]) + ", got " + std::to_string(actual[i].c[c]);
                }
        // A size mismatch counts as one more difference, so a result that is too short cannot pass
        // on its matching part.
        return wrong + int(expected.size() != actual.size());
    }

    // Each texel of the half-sized level is the rounded mean of the 2x2 block it covers.
    static Pixels Halve(const Pixels& from, uint32_t width, uint32_t height)
    {
        const uint32_t w = std::max(1u, width / 2);
        const uint32_t h = std::max(1u, height / 2);
        Pixels to(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Clamped to the last column and row, so a side of length 1 uses the same
                    // texel twice instead of reading past the edge.
                    const uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                    const uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                    const int sum = from[y0 * width + x0].c[c] + from[y0 * width + x1].c[c] + from[y1 * width + x0].c[c] +
                        from[y1 * width + x1].c[c];
                    // Adding 2 before dividing by 4 rounds to the nearest value, with halves going
                    // up: a sum of 7 gives 9 / 4 = 2, and a sum of 6 also gives 2.
                    to[y * w + x].c[c] = uint8_t((sum + 2) / 4);
                }
        return to;
    }

    LavapipeTestHarness harness;
    VKContext* vulkan = nullptr;
    VKBufferManager* manager = nullptr;
    VKFramebufferCache* framebuffers = nullptr;
    VKCommandRecorder* recorder = nullptr;

private:
    std::vector<VKImage*> m_Images;
    std::vector<VKBufferResource*> m_Buffers;
};
}

// A region copy lands at its destination offset and leaves every other texel; the converting copy
// between RGBA and BGRA swaps the red and blue channels of exactly that region.
TEST_F(VulkanLavapipeTransfers, CopiedRegionsMatchTheCpuCopyByteForByte)
{
    constexpr uint32_t kWidth = 16;
    constexpr uint32_t kHeight = 8;
    VKImage* source = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, 1);
    VKImage* copy = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, 1);
    VKImage* converted = NewImage(VK_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight, 1);
    ASSERT_TRUE(source != nullptr && copy != nullptr && converted != nullptr);
    const Pixels pattern = Pattern(kWidth, kHeight, 1);
    const Pixels background = Pattern(kWidth, kHeight, 90);
    Upload(source, pattern);
    Upload(copy, background);
    Upload(converted, background);

    // The region is not square and its offsets differ, and it fits both images: columns 2 to 6 and
    // rows 1 to 4 go to columns 9 to 13 and rows 3 to 6, so no clamping is involved.
    const VkOffset3D from = {2, 1, 0};
    const VkExtent3D extent = {5, 4, 1};
    const VkOffset3D to = {9, 3, 0};
    CopyImageRegion(recorder, source, 0, 0, from, extent, copy, 0, 0, to);
    ASSERT_TRUE(CopyImageRegionConverting(recorder, source, 0, 0, from, extent, converted, 0, 0, to));
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, source->layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, copy->layout);
    VKBufferResource* copyBack = ReadBack(copy, 0);
    VKBufferResource* convertedBack = ReadBack(converted, 0);
    ASSERT_TRUE(copyBack != nullptr && convertedBack != nullptr);
    Submit();

    Pixels expectedCopy = background;
    Pixels expectedConverted = background;
    for (uint32_t y = 0; y < extent.height; ++y)
        for (uint32_t x = 0; x < extent.width; ++x)
        {
            // The first texel is read at 1 * 16 + 2 = 18 and lands at 3 * 16 + 9 = 57.
            const Pixel texel = pattern[(from.y + y) * kWidth + from.x + x];
            const size_t at = (to.y + y) * kWidth + to.x + x;
            expectedCopy[at] = texel;
            // The blit keeps red as red, but a BGRA texel stores it in byte 2, so bytes 0 and 2
            // change places in the buffer.
            expectedConverted[at] = Pixel{{texel.c[2], texel.c[1], texel.c[0], texel.c[3]}};
        }
    std::string first;
    EXPECT_EQ(0, Differences(expectedCopy, Read(copyBack, kWidth * kHeight), 0, first)) << "copy, " << first;
    EXPECT_EQ(0, Differences(expectedConverted, Read(convertedBack, kWidth * kHeight), 0, first)) << "converting copy, " << first;
}

// A linear blit to half size averages each 2x2 block; generated mips are each the average of
// the level before, down to 1x1 (texels within one step of the CPU's rounding).
TEST_F(VulkanLavapipeTransfers, BlitsAndGeneratedMipsAverageTheLevelBefore)
{
    constexpr uint32_t kSize = 16;
    // 16, 8, 4, 2 and 1 texels: the full chain, so the last step down to a single texel is
    // covered.
    constexpr uint32_t kMips = 5;
    VKImage* source = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1);
    VKImage* half = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kSize / 2, kSize / 2, 1);
    VKImage* mipped = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, kMips);
    ASSERT_TRUE(source != nullptr && half != nullptr && mipped != nullptr);
    const Pixels pattern = Pattern(kSize, kSize, 7);
    Upload(source, pattern);
    // Filled with another pattern first, so a blit that wrote nothing would not pass by chance.
    Upload(half, Pattern(kSize / 2, kSize / 2, 60));
    Upload(mipped, pattern);

    BlitImageRegion(recorder, source, 0, 0, {0, 0, 0}, {int32_t(kSize), int32_t(kSize), 1}, half, 0, 0, {0, 0, 0},
        {int32_t(kSize / 2), int32_t(kSize / 2), 1});
    GenerateMips(recorder, mipped, -1);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, mipped->layout);
    VKBufferResource* halfBack = ReadBack(half, 0);
    ASSERT_NE(nullptr, halfBack);
    VKBufferResource* levels[kMips] = {};
    for (uint32_t mip = 0; mip < kMips; ++mip)
    {
        levels[mip] = ReadBack(mipped, mip);
        ASSERT_NE(nullptr, levels[mip]);
    }
    Submit();

    std::string first;
    EXPECT_EQ(0, Differences(Halve(pattern, kSize, kSize), Read(halfBack, (kSize / 2) * (kSize / 2)), 1, first)) << "blit, " << first;
    // Level 0 is only read by the mip generation and must come back unchanged, so no tolerance is
    // given.
    Pixels before = Read(levels[0], kSize * kSize);
    EXPECT_EQ(0, Differences(pattern, before, 0, first)) << "level 0, " << first;
    for (uint32_t mip = 1; mip < kMips; ++mip)
    {
        const uint32_t size = kSize >> mip;
        const uint32_t previous = kSize >> (mip - 1);
        Pixels level = Read(levels[mip], size * size);
        // The expected level is computed from the level read back before it, not from the CPU's
        // own chain. Rounding differences therefore do not add up over the levels, and one step of
        // tolerance is enough for each.
        EXPECT_EQ(0, Differences(Halve(before, previous, previous), level, 1, first)) << "level " << mip << ", " << first;
        before = level;
    }
}

// A 4x multisampled image cleared to one colour resolves into the given rectangle of a patterned
// single-sample image and nowhere else.
TEST_F(VulkanLavapipeTransfers, AResolvedRegionReplacesExactlyItsRectangle)
{
    constexpr uint32_t kSize = 8;
    VKImage* multisampled = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, 4);
    VKImage* destination = NewImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1);
    ASSERT_TRUE(multisampled != nullptr && destination != nullptr);
    const Pixels background = Pattern(kSize, kSize, 33);
    Upload(destination, background);
    // Vulkan copies buffers only into single-sample images, so Upload cannot fill this one. It is
    // moved to the attachment layout and gets its contents from the clear.
    multisampled->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    uint32_t bits[4];
    // ClearImageColor takes raw 32-bit words, so the floats are passed by their bits. Converting
    // them to integers would turn all four into 0.
    std::memcpy(bits, color, sizeof(bits));
    ClearImageColor(recorder, multisampled, bits);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, multisampled->layout);

    // The rectangle goes to columns 3 to 6 and rows 4 to 6 of the 8x8 destination, which leaves
    // background on every side to show a write that strays.
    const VkOffset3D from = {1, 2, 0};
    const VkExtent3D extent = {4, 3, 1};
    const VkOffset3D to = {3, 4, 0};
    ResolveImageRegion(recorder, multisampled, 0, 0, from, extent, destination, 0, 0, to);
    VKBufferResource* back = ReadBack(destination, 0);
    ASSERT_NE(nullptr, back);
    Submit();

    Pixels expected = background;
    Pixel cleared;
    // The chosen colours fall on whole steps, 51, 102, 153 and 204, and all samples of a texel are
    // equal. The resolved value has no rounding to disagree on, so the comparison allows no
    // difference.
    for (int c = 0; c < 4; ++c)
        cleared.c[c] = uint8_t(color[c] * 255.0f + 0.5f);
    for (uint32_t y = 0; y < extent.height; ++y)
        for (uint32_t x = 0; x < extent.width; ++x)
            expected[(to.y + y) * kSize + to.x + x] = cleared;
    std::string first;
    EXPECT_EQ(0, Differences(expected, Read(back, kSize * kSize), 0, first)) << first;
}
