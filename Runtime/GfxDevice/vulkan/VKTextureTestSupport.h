// Test support for textures on the fake driver: sampler creation and destruction counted (with a
// switch that makes creation fail), the regions of every buffer-to-image copy captured, and a
// fixture with a buffer manager, a texture manager over a private texture-id map and a recorder.
#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct FakeSamplerRecord
{
    std::vector<VkSamplerCreateInfo> created;
    std::vector<uint64_t> destroyed;
    VkResult createResult = VK_SUCCESS;
    struct Copy
    {
        uint64_t buffer;
        uint64_t image;
        VkImageLayout layout;
        std::vector<VkBufferImageCopy> regions;
    };
    std::vector<Copy> bufferToImageCopies;
    PFN_vkCmdCopyBufferToImage driverCopy = nullptr;

    static inline FakeSamplerRecord* s_Current = nullptr;

    static VkResult VKAPI_PTR CreateSampler(VkDevice, const VkSamplerCreateInfo* info, const VkAllocationCallbacks*, VkSampler* out)
    {
        s_Current->created.push_back(*info);
        if (s_Current->createResult != VK_SUCCESS)
            return s_Current->createResult;
        *out = U64ToHandle<VkSampler>(uint64_t(0x5000 + s_Current->created.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroySampler(VkDevice, VkSampler sampler, const VkAllocationCallbacks*)
    {
        s_Current->destroyed.push_back(HandleToU64(sampler));
    }
    static void VKAPI_PTR CopyBufferToImage(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image, VkImageLayout layout,
        uint32_t count, const VkBufferImageCopy* regions)
    {
        s_Current->bufferToImageCopies.push_back({HandleToU64(buffer), HandleToU64(image), layout,
            std::vector<VkBufferImageCopy>(regions, regions + count)});
        s_Current->driverCopy(commandBuffer, buffer, image, layout, count, regions);
    }

    // Call after the fake driver is installed; its destructor restores the whole table.
    void Install()
    {
        s_Current = this;
        vk.vkCreateSampler = CreateSampler;
        vk.vkDestroySampler = DestroySampler;
        driverCopy = vk.vkCmdCopyBufferToImage;
        vk.vkCmdCopyBufferToImage = CopyBufferToImage;
    }
};

class TextureManagerTest : public UploadRingTest
{
protected:
    static inline const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
    static inline const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

    TextureManagerTest() : m_SavedQueue(GetCurrentReleaseQueue())
    {
        samplers.Install();
        SetCurrentReleaseQueue(&releaseQueue);
        buffers.reset(new VKBufferManager(kPhysicalDevice, kDevice));
        manager.reset(new VKTextureManager(kPhysicalDevice, kDevice, buffers.get(), nullptr, &releaseQueue, &textureIds));
        recorder.Reset(5);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    }
    ~TextureManagerTest() override
    {
        manager.reset();
        VKFence::SetCompletedValueForTests(~uint64_t(0));
        releaseQueue.Collect();
        buffers.reset();
        SetCurrentReleaseQueue(m_SavedQueue);
        ResetFormatFeaturesForTests();
    }

    // The GPU has passed every recorded use.
    void CompleteGpuWork() { VKFence::SetCompletedValueForTests(recorder.GetFenceValue()); }

    static void Support(VkFormat format, VkFormatFeatureFlags optimal)
    {
        SetFormatFeaturesForTests(format, 0, optimal, 0);
    }

    std::vector<VkImageLayout> NewLayouts() const
    {
        std::vector<VkImageLayout> layouts;
        for (const VkImageMemoryBarrier& barrier : driver.imageBarriers)
            layouts.push_back(barrier.newLayout);
        return layouts;
    }

    FakeSamplerRecord samplers;
    VKReleaseQueue releaseQueue{kDevice};
    TextureIDMap textureIds;
    std::unique_ptr<VKBufferManager> buffers;
    std::unique_ptr<VKTextureManager> manager;
    VKCommandRecorder recorder{kDevice, 0, true};

private:
    VKReleaseQueue* m_SavedQueue;
};
