// Image transfers on the fake driver: barriers into the transfer layouts and back with the stage
// rule, tracked layouts untouched, copied extents at a mip, converting copies and their refusals,
// mip generation, resolves, clears, whole-image copies and read-back buffers.
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
constexpr uint32_t kAllGraphics = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
constexpr uint32_t kTransfer = VK_PIPELINE_STAGE_TRANSFER_BIT;

class VulkanImageTransfers : public UploadRingTest
{
protected:
    VulkanImageTransfers() { recorder.Begin(kVKRecordPrimary, 0, 0, 0); }
    ~VulkanImageTransfers() override
    {
        for (VKImage* image : m_Images)
            VKResource::DestroyResourceNow(image);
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
        image->accessMask = AccessMaskForLayout(layout);
        m_Images.push_back(image);
        return image;
    }

    std::vector<std::pair<VkImageLayout, VkImageLayout>> Layouts() const
    {
        std::vector<std::pair<VkImageLayout, VkImageLayout>> layouts;
        for (const VkImageMemoryBarrier& barrier : driver.imageBarriers)
            layouts.emplace_back(barrier.oldLayout, barrier.newLayout);
        return layouts;
    }

    VKCommandRecorder recorder{kDevice, 0, true};

private:
    std::vector<VKImage*> m_Images;
};
}

TEST_F(VulkanImageTransfers, CopiesGoThroughTheTransferLayoutsAndBackWithTheStageRule)
{
    VKImage* source = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* destination = Image(0x92, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.commands.clear();
    CopyImageRegion(&recorder, source, 0, 0, {1, 2, 0}, {16, 8, 1}, destination, -1, 0, {3, 4, 0});
    EXPECT_EQ((std::vector<std::string>{"ImageBarrier", "ImageBarrier", "CopyImage", "ImageBarrier", "ImageBarrier"}), driver.commands);
    const std::vector<std::pair<VkImageLayout, VkImageLayout>> expected = {
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    };
    EXPECT_EQ(expected, Layouts());
    ASSERT_EQ(4u, driver.imageBarrierStages.size());
    EXPECT_EQ(std::make_pair(kAllGraphics, kTransfer), driver.imageBarrierStages[0]);
    EXPECT_EQ(std::make_pair(kTransfer, kAllGraphics), driver.imageBarrierStages[3]);
    EXPECT_EQ(0x20u, driver.imageBarriers[0].srcAccessMask);
    EXPECT_EQ(0x800u, driver.imageBarriers[0].dstAccessMask);
    EXPECT_EQ(0x1000u, driver.imageBarriers[2].srcAccessMask);
    EXPECT_EQ(0x20u, driver.imageBarriers[2].dstAccessMask);
    EXPECT_EQ(0x92u, HandleToU64(driver.imageBarriers[1].image));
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
    driver.imageBarrierStages.clear();
    CopyImageRegion(&recorder, staged, 0, 0, {0, 0, 0}, {8, 8, 1}, destination, 0, 0, {0, 0, 0});
    EXPECT_EQ(std::make_pair(kTransfer, kTransfer), driver.imageBarrierStages[0]);
    EXPECT_EQ(std::make_pair(kTransfer, kTransfer), driver.imageBarrierStages[3]);
}

TEST_F(VulkanImageTransfers, RegionExtentsAreTakenAtTheSourceMipAndRaisedToTheBlock)
{
    VKImage* source = Image(0x91, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 64, 7, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* destination = Image(0x92, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 64, 7, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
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
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, 0, VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT, 0);
    SetFormatFeaturesForTests(VK_FORMAT_B8G8R8A8_UNORM, 0, VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT, 0);
    VKImage* rgba = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKImage* bgra = Image(0x92, VK_FORMAT_B8G8R8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_TRUE(CopyImageRegionConverting(&recorder, rgba, 0, 0, {2, 2, 0}, {10, 6, 1}, bgra, 0, 0, {4, 4, 0}));
    ASSERT_EQ(1u, driver.blitRegions.size());
    EXPECT_EQ(VK_FILTER_NEAREST, driver.blitFilters[0]);
    EXPECT_EQ(12, driver.blitRegions[0].srcOffsets[1].x);
    EXPECT_EQ(10, driver.blitRegions[0].dstOffsets[1].y);
    EXPECT_EQ(4u, driver.imageBarriers.size());

    VKImage* depth16 = Image(0x93, VK_FORMAT_D16_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT);
    VKImage* depth32 = Image(0x94, VK_FORMAT_D32_SFLOAT, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT);
    driver.commands.clear();
    EXPECT_FALSE(CopyImageRegionConverting(&recorder, depth16, 0, 0, {0, 0, 0}, {8, 8, 1}, depth32, 0, 0, {0, 0, 0}));
    EXPECT_FALSE(CopyWholeImageConverting(&recorder, depth16, depth32));
    EXPECT_FALSE(CopyWholeImageConverting(&recorder, rgba, depth32));
    EXPECT_TRUE(driver.commands.empty());
    // Equal formats copy.
    EXPECT_TRUE(CopyImageRegionConverting(&recorder, depth16, 0, 0, {0, 0, 0}, {8, 8, 1}, depth16, 0, 0, {0, 0, 0}));
    EXPECT_EQ("CopyImage", driver.commands[2]);
}

TEST_F(VulkanImageTransfers, MipGenerationBlitsEachLevelFromTheOneBeforeBetweenTheGuardBarriers)
{
    VKImage* single = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    GenerateMips(&recorder, single, -1);
    EXPECT_TRUE(driver.commands.empty() || driver.commands.back() != "BlitImage");
    EXPECT_TRUE(driver.imageBarriers.empty());

    VKImage* image = Image(0x92, VK_FORMAT_R8G8B8A8_UNORM, 64, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.commands.clear();
    GenerateMips(&recorder, image, -1);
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
        EXPECT_EQ(int32_t(64 >> (mip - 1)), blit.srcOffsets[1].x);
        EXPECT_EQ(int32_t(64 >> mip), blit.dstOffsets[1].x);
        EXPECT_EQ(1, blit.dstOffsets[1].z);
    }
    EXPECT_EQ(VK_FILTER_LINEAR, driver.blitFilters[0]);
    ASSERT_EQ(5u, driver.imageBarriers.size());
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, driver.imageBarriers[0].newLayout);
    EXPECT_EQ(std::make_pair(kAllGraphics, kAllGraphics), driver.imageBarrierStages[0]);
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, driver.imageBarriers[2].oldLayout);
    EXPECT_EQ(0x19E0u, driver.imageBarriers[2].dstAccessMask);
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
    EXPECT_EQ((std::vector<std::string>{"ImageBarrier", "ClearColorImage", "ImageBarrier", "ImageBarrier", "ClearDepthStencilImage",
                  "ImageBarrier"}),
        driver.commands);
    EXPECT_EQ(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, driver.imageBarriers[0].newLayout);
    EXPECT_EQ(0x180u, driver.imageBarriers[1].dstAccessMask);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, target->layout);

    VKImage* multisampled = Image(0x93, VK_FORMAT_R8G8B8A8_UNORM, 32, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    ResolveImageLevel(&recorder, multisampled, target, -1, 0);
    ASSERT_EQ(1u, driver.resolveRegions.size());
    EXPECT_EQ(32u, driver.resolveRegions[0].extent.width);
    EXPECT_EQ(1u, driver.resolveRegions[0].srcSubresource.layerCount);

    // Every mip the destination has, all layers, the source's extents.
    VKImage* smaller = Image(0x94, VK_FORMAT_R8G8B8A8_UNORM, 32, 2, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    driver.copyRegions.clear();
    CopyWholeImage(&recorder, target, smaller);
    ASSERT_EQ(2u, driver.copyRegions.size());
    EXPECT_EQ(16u, driver.copyRegions[1].extent.width);
    EXPECT_EQ(1u, driver.copyRegions[1].dstSubresource.mipLevel);
}

TEST_F(VulkanImageTransfers, ReadBackGivesATightlyPackedHostBufferOrNothing)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    recorder.Reset(42);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    VKImage* image = Image(0x91, VK_FORMAT_R8G8B8A8_UNORM, 64, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VKBufferResource* buffer = ReadbackImageRegion(&recorder, image, &manager, {8, 8, 0}, {16, 16, 1});
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(1024u, driver.bufferSizes.back().second);
    EXPECT_EQ(uint32_t(VK_BUFFER_USAGE_TRANSFER_DST_BIT), driver.bufferUsages.back());
    EXPECT_EQ(42u, buffer->GetLastUse());
    ASSERT_EQ(1u, driver.imageToBufferRegions.size());
    const VkBufferImageCopy& region = driver.imageToBufferRegions[0];
    EXPECT_EQ(0u, region.bufferRowLength);
    EXPECT_EQ(8, region.imageOffset.x);
    EXPECT_EQ(16u, region.imageExtent.height);
    EXPECT_EQ(2u, driver.imageBarriers.size());
    VKResource::DestroyResourceNow(buffer);

    driver.createBufferResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    driver.commands.clear();
    EXPECT_EQ(nullptr, ReadbackImageRegion(&recorder, image, &manager, {0, 0, 0}, {16, 16, 1}));
    EXPECT_TRUE(driver.commands.empty());
}
