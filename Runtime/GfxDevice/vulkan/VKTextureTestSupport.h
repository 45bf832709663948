// Test support for textures. On the fake driver: sampler creation and destruction counted (with a
// switch that makes creation fail), the regions of every buffer-to-image copy captured, and a
// fixture with a buffer manager, a texture manager over a private texture-id map and a recorder.
// On lavapipe: the same managers over a real device, with read-back of whole chains.
#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Sets up the two environments the texture tests run in. For the fake driver, static functions
// replace three entries of the global Vulkan table and write into the current FakeSamplerRecord;
// the buffer-to-image copy then goes on to the driver's own function. TextureManagerTest installs
// that record before it builds its managers and recorder. LavapipeTextureTest builds the same
// objects over a real context, records uploads and read-backs into one recorder and submits them
// together. Both install their own release queue as the current one, put the old one back at the
// end, and collect released images while the manager still lives.
struct FakeSamplerRecord
{
    std::vector<VkSamplerCreateInfo> created;
    std::vector<uint64_t> destroyed;
    // Set to an error to make the next creations fail; the output handle is then left unwritten.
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

    // Vulkan entry points carry no user pointer, so the replacements find their record here. One
    // record can be in use at a time.
    static inline FakeSamplerRecord* s_Current = nullptr;

    static VkResult VKAPI_PTR CreateSampler(VkDevice, const VkSamplerCreateInfo* info, const VkAllocationCallbacks*, VkSampler* out)
    {
        // Stored before the result is considered, so failed attempts are counted too. The handle
        // comes from the new count, 0x5001 for the first sampler, which makes it non-null and
        // distinct.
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
        // The regions are copied because the caller's array need only live as long as the call.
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
        // Read before the entry is replaced. Otherwise, or if Install ran twice, the copy function
        // would forward to itself without end.
        driverCopy = vk.vkCmdCopyBufferToImage;
        vk.vkCmdCopyBufferToImage = CopyBufferToImage;
    }
};

// The records a test left registered, deleted with their images.
inline void DeleteTextureRecords(VKTextureManager& manager, TextureIDMap& textureIds)
{
    // The ids are gathered first so that deleting does not change the map while ForEach walks it.
    std::vector<uint32_t> ids;
    textureIds.ForEach([&ids](uint32_t id, void*) { ids.push_back(id); });
    for (uint32_t id : ids)
        manager.DeleteTexture(id);
}

class TextureManagerTest : public UploadRingTest
{
protected:
    static inline const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
    static inline const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

    // The previous queue is saved before the body installs this fixture's own, which has to be
    // current before the managers are built.
    TextureManagerTest() : m_SavedQueue(GetCurrentReleaseQueue())
    {
        samplers.Install();
        SetCurrentReleaseQueue(&releaseQueue);
        buffers.reset(new VKBufferManager(kPhysicalDevice, kDevice));
        // The null argument is the framebuffer cache; these tests run the manager without one.
        manager.reset(new VKTextureManager(kPhysicalDevice, kDevice, buffers.get(), nullptr, &releaseQueue, &textureIds));
        recorder.Reset(5);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    }
    ~TextureManagerTest() override
    {
        // A test that took the manager down itself left no records to delete.
        if (manager != nullptr)
            DeleteTextureRecords(*manager, textureIds);
        // Released images free their memory through the manager's allocator: collect them while
        // the manager lives, then what its own destruction releases.
        VKFence::SetCompletedValueForTests(~uint64_t(0));
        releaseQueue.Collect();
        manager.reset();
        releaseQueue.Collect();
        buffers.reset();
        // releaseQueue is a member and dies soon after this body, so the global pointer must no
        // longer refer to it.
        SetCurrentReleaseQueue(m_SavedQueue);
        // Features set through Support live outside the fixture and would otherwise carry over
        // into later tests.
        ResetFormatFeaturesForTests();
    }

    // The GPU has passed every recorded use.
    void CompleteGpuWork() { VKFence::SetCompletedValueForTests(recorder.GetFenceValue()); }

    // Only the optimal-tiling features are given; the other two feature sets are passed as 0. Call
    // it before the upload that needs the format.
    static void Support(VkFormat format, VkFormatFeatureFlags optimal)
    {
        SetFormatFeaturesForTests(format, 0, optimal, 0);
    }

    // One entry for each image barrier the driver captured, in captured order, so a test can
    // compare a whole sequence of transitions.
    std::vector<VkImageLayout> NewLayouts() const
    {
        std::vector<VkImageLayout> layouts;
        for (const VkImageMemoryBarrier& barrier : driver.imageBarriers)
            layouts.push_back(barrier.newLayout);
        return layouts;
    }

    FakeSamplerRecord samplers;
    // Declared before the managers, so it outlives the texture manager that holds its address.
    VKReleaseQueue releaseQueue{kDevice};
    TextureIDMap textureIds;
    std::unique_ptr<VKBufferManager> buffers;
    std::unique_ptr<VKTextureManager> manager;
    VKCommandRecorder recorder{kDevice, 0, true};

private:
    VKReleaseQueue* m_SavedQueue;
};

// Textures on lavapipe under the harness: a texture manager over a private texture-id map, a
// release queue installed as the current one, uploads kept until teardown, and the read-back of
// a whole RGBA8 chain in upload order.
class LavapipeTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips only when validation was asked for and the Vulkan library loads but has no layer.
        // It comes before the context is made, so vulkan stays null and TearDown has nothing to
        // undo.
        if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
            GTEST_SKIP() << "the loader finds no validation layer here";
        vulkan = InitializeVulkanContext();
        ASSERT_NE(nullptr, vulkan);
        harness.AttachCallback(vulkan->instance);
        m_SavedQueue = GetCurrentReleaseQueue();
        releaseQueue = new VKReleaseQueue(vulkan->device);
        SetCurrentReleaseQueue(releaseQueue);
        buffers = new VKBufferManager(vulkan->physicalDevice, vulkan->device);
        framebuffers = new VKFramebufferCache(vulkan->device);
        manager = new VKTextureManager(vulkan->physicalDevice, vulkan->device, buffers, framebuffers, releaseQueue, &textureIds);
        recorder = new VKCommandRecorder(vulkan->device, vulkan->queueFamilyIndex, true);
        recorder->Reset(1);
        recorder->Begin(kVKRecordPrimary, 0, 0, 0);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped or failed SetUp as well; none of the objects
        // below exist then.
        if (vulkan == nullptr)
            return;
        for (VKImage* image : m_Images)
            image->Release();
        for (VKBufferResource* buffer : m_Buffers)
            buffer->Release();
        DeleteTextureRecords(*manager, textureIds);
        delete recorder;
        // Released images free their memory through the manager's allocator, so the queue is
        // emptied before the manager is deleted.
        releaseQueue->DrainAll();
        delete manager;
        // The manager was given pointers to the framebuffer cache and the buffer manager, so both
        // go after it.
        delete framebuffers;
        delete buffers;
        SetCurrentReleaseQueue(m_SavedQueue);
        delete releaseQueue;
        // The callback was attached to the context's instance and has to be detached before that
        // instance is destroyed.
        harness.DetachCallback();
        DestroyVulkanContext();
        // A test may have taken a format's features away.
        ResetFormatFeaturesForTests();
    }

    // Makes an image straight from the manager, without a texture id. The fixture keeps it and
    // releases it in TearDown, so the caller must not; null when creation failed.
    VKImage* Upload(int32_t dimension, VkExtent3D extent, uint32_t layers, uint32_t mips, int32_t format, const std::vector<uint8_t>& pixels,
        VkImageUsageFlags usage = 0)
    {
        VKImage* image = manager->CreateTextureImage(recorder, dimension, VKTextureSourceData{pixels.data(), uint32_t(pixels.size()), layers},
            extent, format, false, mips, usage, 1);
        if (image != nullptr)
            m_Images.push_back(image);
        return image;
    }

    // Every layer and mip of an RGBA8 image, tightly packed in upload order.
    VKBufferResource* ReadBackChain(VKImage* image, uint64_t& size)
    {
        std::vector<VkBufferImageCopy> regions;
        size = 0;
        const VkExtent3D extent = {image->width, image->height, image->depth};
        for (uint32_t layer = 0; layer < image->layerCount; ++layer)
            for (uint32_t mip = 0; mip < image->mipCount; ++mip)
            {
                const VkExtent3D at = ComputeMipExtent(extent, image->format, mip);
                // A row length and image height of 0 tell Vulkan that the texels are tightly
                // packed.
                VkBufferImageCopy region = {};
                // Each region starts where the last one ended. For one 8x8 layer with two mips,
                // mip 0 takes bytes 0 to 255, mip 1 starts at 256, and size ends at 320.
                region.bufferOffset = size;
                region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
                region.imageExtent = at;
                regions.push_back(region);
                size += ComputeRegionByteSize(image->format, at);
            }
        // Host-visible memory need not be coherent, which is why SubmitAndRead may have to
        // invalidate it.
        VKBufferResource* buffer = buffers->CreateBufferResource(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (buffer == nullptr)
            return nullptr;
        m_Buffers.push_back(buffer);
        LayoutGuard guard;
        // The copy names the transfer-source layout, so the image must be in it when the copy
        // runs.
        guard.Begin(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        recorder->CopyImageToBuffer(image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), uint32_t(regions.size()),
            regions.data());
        guard.End();
        // Waiting for the submission does not by itself make the transfer's writes visible to the
        // CPU; this barrier does.
        RecordHostReadBarrier(recorder, buffer->GetBuffer());
        return buffer;
    }

    // Ends the recorder, so it comes after all recording. Pass the size that ReadBackChain
    // returned: that many bytes are copied out of the mapping.
    std::vector<uint8_t> SubmitAndRead(VKBufferResource* buffer, uint64_t size)
    {
        SubmitAndWait(*vulkan, recorder->End());
        if (!buffer->IsHostCoherent())
            InvalidateMappedRange(vulkan->device, &buffer->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        const uint8_t* mapped = static_cast<const uint8_t*>(buffer->GetMappedPointer());
        return std::vector<uint8_t>(mapped, mapped + size);
    }

    // 7 * 256 is a multiple of 256, so without the i / 251 term the bytes would repeat every 256.
    // With seed 3, byte 0 is 3 and byte 256 is 4.
    static std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + seed + i / 251);
        return bytes;
    }

    // Returns the first differing index, or npos for equal vectors. When one is a prefix of the
    // other, the result is the shorter length.
    static size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                return i;
        return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
    }

    LavapipeTestHarness harness;
    VKContext* vulkan = nullptr;
    VKReleaseQueue* releaseQueue = nullptr;
    VKBufferManager* buffers = nullptr;
    VKFramebufferCache* framebuffers = nullptr;
    TextureIDMap textureIds;
    VKTextureManager* manager = nullptr;
    VKCommandRecorder* recorder = nullptr;

private:
    VKReleaseQueue* m_SavedQueue = nullptr;
    std::vector<VKImage*> m_Images;
    std::vector<VKBufferResource*> m_Buffers;
};
