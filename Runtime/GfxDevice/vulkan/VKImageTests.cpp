// Image records: the access-mask rule, tracked and untracked transitions, the views and their
// lookup, binding for sampling, the creators' flags, usage and aspects, destruction with the
// framebuffers built on its views, and a cleared image read back on lavapipe.
#include "Runtime/GfxDevice/vulkan/VKImage.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the image records against a fake Vulkan driver that logs the barriers, create infos and
// destroy calls it receives, and ends with one run on a real device. Records come from MakeRecord
// when only barriers or views matter, and from the creators through the VulkanImageCreation
// fixture when flags, memory or destruction do. The tests call the record's methods and compare
// the driver's log and the record's tracked state with values worked out by hand. Most release
// queues here are null, so the tests destroy their records directly with DestroyResourceNow.
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
constexpr VkImageUsageFlags kColorTarget = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// A record made by hand, without a Vulkan image behind it.
VKImage* MakeRecord(int32_t dimension, uint32_t mips, uint32_t layers, VkImageUsageFlags usage, VkFormat format = VK_FORMAT_R8G8B8A8_UNORM)
{
    // With no queue, cache or allocator, destruction uses kDevice, erases no framebuffers and
    // frees no memory.
    VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
    // Any non-zero value will do; the barrier test looks for it to see that the right image was
    // named.
    image->image = 0x9999;
    image->dimension = dimension;
    image->mipCount = mips;
    image->layerCount = layers;
    image->usage = usage;
    image->format = format;
    // The colour aspect is set whatever the format, so a test that looks at depth aspects has to
    // overwrite it.
    image->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    return image;
}

// The storage format differs from the record's own, so a test can tell the storage view from the
// main one by its format.
void Identity(VKImage* image)
{
    image->CreateViews(kDevice, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
        VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_R32_UINT);
}

// Writes what it hears into the driver's own command log, so notifications and Vulkan calls land
// in one sequence and their order can be compared. It holds a reference to the driver and must be
// destroyed before it.
class LoggingListener : public VKResourceListener
{
public:
    explicit LoggingListener(FakeVulkanDriver& driver) : m_Driver(driver)
    {
        GetResourceListeners().Register(this, kVKEventImageDestroyed | kVKEventImageViewDestroyed);
    }
    ~LoggingListener() { GetResourceListeners().Unregister(this); }
    void OnImageDestroyed(uint64_t image) override { m_Driver.commands.push_back("heard Image " + std::to_string(image)); }
    void OnImageViewDestroyed(uint64_t view) override { m_Driver.commands.push_back("heard View " + std::to_string(view)); }

private:
    FakeVulkanDriver& m_Driver;
};
}

// Pins the table value by value, since a changed mask would alter all tracked barriers. UNDEFINED
// and PREINITIALIZED have no case of their own and check the fallback of 0.
TEST(VulkanImage, AccessMaskFollowsTheTargetLayout)
{
    const std::pair<VkImageLayout, VkAccessFlags> cases[] = {
        {VK_IMAGE_LAYOUT_GENERAL, 0x19E0},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0x180},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0x600},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, 0x200},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0x20},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0x800},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0x1000},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0x8000},
        {VK_IMAGE_LAYOUT_UNDEFINED, 0},
        {VK_IMAGE_LAYOUT_PREINITIALIZED, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, AccessMaskForLayout(c.first)) << c.first;
}

// The same transition is made twice. The first must start from the fresh record's UNDEFINED layout
// and access 0, the second from what the first one stored, and neither may be skipped.
TEST(VulkanImage, TrackedTransitionsCoverTheWholeImageAndAlwaysRecord)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    // Five mips and one layer, so the level count in the barrier cannot be mistaken for the layer
    // count.
    VKImage* texture = MakeRecord(kVKImageDimension2D, 5, 1, VK_IMAGE_USAGE_SAMPLED_BIT);
    texture->Transition(&recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    texture->Transition(&recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    ASSERT_EQ(2u, driver.imageBarriers.size());
    const VkImageMemoryBarrier& first = driver.imageBarriers[0];
    EXPECT_EQ(0u, first.srcAccessMask);
    EXPECT_EQ(0x20u, first.dstAccessMask);
    EXPECT_EQ(VK_IMAGE_LAYOUT_UNDEFINED, first.oldLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, first.newLayout);
    EXPECT_EQ(VK_QUEUE_FAMILY_IGNORED, first.srcQueueFamilyIndex);
    EXPECT_EQ(0x9999u, HandleToU64(first.image));
    EXPECT_EQ(0u, first.subresourceRange.baseMipLevel);
    EXPECT_EQ(5u, first.subresourceRange.levelCount);
    EXPECT_EQ(0u, first.subresourceRange.baseArrayLayer);
    EXPECT_EQ(1u, first.subresourceRange.layerCount);
    EXPECT_EQ(std::make_pair(uint32_t(VK_PIPELINE_STAGE_TRANSFER_BIT), uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)),
        driver.imageBarrierStages[0]);
    // Already there: still a dependency, from the stored mask.
    EXPECT_EQ(0x20u, driver.imageBarriers[1].srcAccessMask);
    EXPECT_EQ(0x20u, driver.imageBarriers[1].dstAccessMask);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, driver.imageBarriers[1].oldLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, texture->layout);
    EXPECT_EQ(0x20u, texture->accessMask);

    // Layered kinds take all their layers; a 2D image with stray layers takes one.
    VKImage* cube = MakeRecord(kVKImageDimensionCube, 1, 6, VK_IMAGE_USAGE_SAMPLED_BIT);
    // The stages play no part in this check; it is about the six faces that reach the layer count.
    cube->Transition(&recorder, VK_IMAGE_LAYOUT_GENERAL, 0x1, 0x1);
    EXPECT_EQ(6u, driver.imageBarriers.back().subresourceRange.layerCount);
    VKImage* plain = MakeRecord(kVKImageDimension2D, 1, 4, VK_IMAGE_USAGE_SAMPLED_BIT);
    plain->Transition(&recorder, VK_IMAGE_LAYOUT_GENERAL, 0x1, 0x1);
    EXPECT_EQ(1u, driver.imageBarriers.back().subresourceRange.layerCount);
    for (VKImage* image : {texture, cube, plain})
        VKResource::DestroyResourceNow(image);
}

// Covers which of face, slice and mip counts for which dimension, and that the record's own state
// does not move. The indices that should be ignored are given odd values on purpose, so that using
// the wrong one would show.
TEST(VulkanImage, SubresourceTransitionsNarrowTheRangeAndLeaveTheRecord)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    struct Case
    {
        int32_t dimension;
        int32_t face, slice, mip;
        uint32_t baseLayer, layers, baseMip, mips;
    };
    // The rows in turn: a cube face at one mip; a cube with face -1, where slice 2 is ignored and
    // everything is covered; an array that takes slice 2 and ignores face 4; an array with slice
    // -1, giving all 6 layers at mip 2; and a 2D image that ignores both and gets one layer.
    const Case cases[] = {
        {kVKImageDimensionCube, 3, -1, 1, 3, 1, 1, 1},
        {kVKImageDimensionCube, -1, 2, -1, 0, 6, 0, 3},
        {kVKImageDimension2DArray, 4, 2, 0, 2, 1, 0, 1},
        {kVKImageDimension2DArray, 0, -1, 2, 0, 6, 2, 1},
        {kVKImageDimension2D, 3, 3, -1, 0, 1, 0, 3},
    };
    for (const Case& c : cases)
    {
        // All cases use 3 mips and 6 layers, so a whole range reads 3 levels or 6 layers in the
        // table above.
        VKImage* image = MakeRecord(c.dimension, 3, 6, kColorTarget);
        const VkAccessFlags access = image->TransitionSubresource(&recorder, 0x100, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0x400, 0x1000, c.face, c.slice, c.mip);
        // The returned value is the mask for the transfer-source layout; the caller needs it as
        // the source access of its next barrier.
        EXPECT_EQ(0x800u, access);
        const VkImageMemoryBarrier& barrier = driver.imageBarriers.back();
        EXPECT_EQ(0x100u, barrier.srcAccessMask);
        EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, barrier.oldLayout);
        EXPECT_EQ(c.baseLayer, barrier.subresourceRange.baseArrayLayer) << c.dimension << " " << c.face << " " << c.slice;
        EXPECT_EQ(c.layers, barrier.subresourceRange.layerCount) << c.dimension << " " << c.face << " " << c.slice;
        EXPECT_EQ(c.baseMip, barrier.subresourceRange.baseMipLevel);
        EXPECT_EQ(c.mips, barrier.subresourceRange.levelCount);
        // The record still says UNDEFINED with access 0 although the barrier named other states,
        // because the caller tracks subresources itself.
        EXPECT_EQ(VK_IMAGE_LAYOUT_UNDEFINED, image->layout);
        EXPECT_EQ(0u, image->accessMask);
        VKResource::DestroyResourceNow(image);
    }
}

// Builds views for several kinds of record and checks both the create infos and the lookup. The
// create infos come in the order main, storage, depth, per-mip, single, with the kinds that do not
// apply left out, and the indices below follow from that.
TEST(VulkanImage, ViewsAndAttachmentLookups)
{
    FakeVulkanDriver driver;
    {
        // Cube render target with 3 mips: 3 per-mip views over all faces, then 6 x 3 single views.
        VKImage* cube = MakeRecord(kVKImageDimensionCube, 3, 6, kColorTarget);
        Identity(cube);
        // 3 per-mip views plus 6 faces times 3 mips make 21 sub-views; the main view brings the
        // create infos to 22.
        ASSERT_EQ(21u, cube->subViews.size());
        ASSERT_EQ(22u, driver.viewInfos.size());
        EXPECT_EQ(VK_IMAGE_VIEW_TYPE_CUBE, driver.viewInfos[0].viewType);
        EXPECT_EQ(3u, driver.viewInfos[0].subresourceRange.levelCount);
        EXPECT_EQ(6u, driver.viewInfos[0].subresourceRange.layerCount);
        // Entry 0 is the main view, so the per-mip view of level 2 is at 1 + 2.
        const VkImageViewCreateInfo& perMip = driver.viewInfos[1 + 2];
        EXPECT_EQ(VK_IMAGE_VIEW_TYPE_CUBE, perMip.viewType);
        EXPECT_EQ(2u, perMip.subresourceRange.baseMipLevel);
        EXPECT_EQ(1u, perMip.subresourceRange.levelCount);
        EXPECT_EQ(6u, perMip.subresourceRange.layerCount);
        // Skips the main view and the 3 per-mip views, then two faces of 3 mips, and takes mip 1
        // of face 2: entry 11 here, and entry 10 in subViews, which lacks the main view.
        const VkImageViewCreateInfo& single = driver.viewInfos[1 + 3 + 2 * 3 + 1];
        EXPECT_EQ(VK_IMAGE_VIEW_TYPE_2D, single.viewType);
        EXPECT_EQ(2u, single.subresourceRange.baseArrayLayer);
        EXPECT_EQ(1u, single.subresourceRange.layerCount);
        EXPECT_EQ(1u, single.subresourceRange.baseMipLevel);
        EXPECT_EQ(cube->subViews[3 + 2 * 3 + 1], cube->GetView(kVKImageViewAttachment, 2, -1, 1));
        // Face -1 asks for all faces, which is the per-mip view of level 1.
        EXPECT_EQ(cube->subViews[1], cube->GetView(kVKImageViewAttachment, -1, -1, 1));
        // A colour image has no depth view, so sampling falls back on the main view.
        EXPECT_EQ(cube->mainView, cube->GetView(kVKImageViewSampled, -1, -1, 0));
        EXPECT_EQ(0u, cube->storageView);
        VKResource::DestroyResourceNow(cube);
    }
    {
        VKImage* single = MakeRecord(kVKImageDimension2D, 1, 1, kColorTarget);
        Identity(single);
        // One mip and one layer need no sub-views, and the lookup gives the main view with or
        // without explicit indices.
        EXPECT_TRUE(single->subViews.empty());
        EXPECT_EQ(single->mainView, single->GetView(kVKImageViewAttachment, -1, -1, 0));
        EXPECT_EQ(single->mainView, single->GetView(kVKImageViewAttachment, 0, 0, 0));
        VKResource::DestroyResourceNow(single);
    }
    {
        VKImage* mips = MakeRecord(kVKImageDimension2D, 4, 1, kColorTarget);
        Identity(mips);
        // A single layer needs no per-mip block: the 4 entries are the mips themselves, so mip 2
        // is entry 2 even though slice is -1.
        ASSERT_EQ(4u, mips->subViews.size());
        EXPECT_EQ(mips->subViews[2], mips->GetView(kVKImageViewAttachment, -1, -1, 2));
        VKResource::DestroyResourceNow(mips);
    }
    {
        // A sampled texture with mips gets no sub-views; storage usage a view in its format.
        VKImage* texture = MakeRecord(kVKImageDimension2D, 4, 1, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
        // Drops what the earlier records left in the log, so that the counts and indices belong to
        // this record alone.
        driver.viewInfos.clear();
        Identity(texture);
        EXPECT_TRUE(texture->subViews.empty());
        // The main view and the storage view; four mips alone give no sub-views without an
        // attachment usage.
        ASSERT_EQ(2u, driver.viewInfos.size());
        EXPECT_EQ(VK_FORMAT_R32_UINT, driver.viewInfos[1].format);
        EXPECT_EQ(texture->storageView, texture->GetView(kVKImageViewStorage, -1, -1, 0));
        VKResource::DestroyResourceNow(texture);
    }
    {
        VKImage* depth = MakeRecord(kVKImageDimension2D, 1, 1, VK_IMAGE_USAGE_SAMPLED_BIT, VK_FORMAT_D24_UNORM_S8_UINT);
        // MakeRecord set the colour aspect, which does not fit this format.
        depth->aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        driver.viewInfos.clear();
        Identity(depth);
        ASSERT_NE(0u, depth->depthView);
        ASSERT_EQ(2u, driver.viewInfos.size());
        // The second view must name depth without stencil, although the record's mask has both, so
        // that it can be sampled.
        EXPECT_EQ(uint32_t(VK_IMAGE_ASPECT_DEPTH_BIT), driver.viewInfos[1].subresourceRange.aspectMask);
        EXPECT_EQ(depth->depthView, depth->GetView(kVKImageViewSampled, -1, -1, 0));
        VKResource::DestroyResourceNow(depth);
    }
}

// Follows the barrier count through a series of binds: 1 after the first, still 1 after a repeat
// for the fragment shader, 2 after one for the vertex shader, 3 after the storage bind and 4 after
// the depth target. Each step depends on the state the earlier ones left in the record.
TEST(VulkanImage, ASampledRenderTargetMovesToShaderReadWhenTheStagesNeedIt)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, true);
    // The recorder now reports fence value 9, which the image and the sampler object must both
    // take as their last use.
    recorder.Reset(9);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    VKImage* target = MakeRecord(kVKImageDimension2D, 1, 1, kColorTarget);
    Identity(target);
    // Any resource can be passed as the sampler object, as only its last use is set, so an image
    // record does here.
    VKImage* sampler = MakeRecord(kVKImageDimension2D, 1, 1, 0);
    VkDescriptorImageInfo info = target->BindSampled(sampler, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0x55);
    ASSERT_EQ(1u, driver.imageBarriers.size());
    EXPECT_EQ(std::make_pair(0x1C00u, uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)), driver.imageBarrierStages[0]);
    EXPECT_EQ(0x55u, HandleToU64(info.sampler));
    EXPECT_EQ(target->mainView, HandleToU64(info.imageView));
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, info.imageLayout);
    EXPECT_EQ(9u, target->GetLastUse());
    EXPECT_EQ(9u, sampler->GetLastUse());
    // The target is already in the shader-read layout and the first barrier covered this stage, so
    // nothing is recorded.
    target->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0x55);
    EXPECT_EQ(1u, driver.imageBarriers.size());
    // The layout is right, but the vertex stage was not covered by the first barrier, so a second
    // one is needed.
    target->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0x55);
    EXPECT_EQ(2u, driver.imageBarriers.size());

    // A texture is never moved here; storage always goes to general.
    VKImage* texture = MakeRecord(kVKImageDimension2D, 1, 1, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    Identity(texture);
    // Without an attachment usage the texture stays where it is, even for a stage other than the
    // fragment shader.
    texture->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0x55);
    EXPECT_EQ(2u, driver.imageBarriers.size());
    info = texture->BindStorage(&recorder, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    ASSERT_EQ(3u, driver.imageBarriers.size());
    EXPECT_EQ(std::make_pair(0x8800u, uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT)), driver.imageBarrierStages[2]);
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, info.imageLayout);
    EXPECT_EQ(texture->storageView, HandleToU64(info.imageView));
    // A storage image is read without a sampler, so the field stays null.
    EXPECT_EQ(0u, HandleToU64(info.sampler));
    // A depth target's barrier waits for the fragment tests that write it as well.
    VKImage* depth = MakeRecord(kVKImageDimension2D, 1, 1, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
        VK_FORMAT_D24_UNORM_S8_UINT);
    Identity(depth);
    depth->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0x55);
    ASSERT_EQ(4u, driver.imageBarriers.size());
    EXPECT_EQ(std::make_pair(0x1C00u | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                  uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)),
        driver.imageBarrierStages[3]);
    // The depth of the running subpass that samples it: no barrier inside the pass, the pass's
    // layout in the descriptor, and the tracked layout left as the pass keeps it.
    depth->layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // The tracked layout and the in-pass layout are given different values, so the checks can tell
    // which one the descriptor took.
    depth->sampledInPassLayout = VK_IMAGE_LAYOUT_GENERAL;
    info = depth->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0x55);
    EXPECT_EQ(4u, driver.imageBarriers.size());
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, info.imageLayout);
    EXPECT_EQ(depth->GetView(kVKImageViewSampled, -1, -1, 0), HandleToU64(info.imageView));
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depth->layout);
    for (VKImage* image : {target, sampler, texture, depth})
        VKResource::DestroyResourceNow(image);
}

namespace
{
// Gives the creators what they take from the device: memory properties, an allocator and a
// framebuffer cache. The release queue in the context is null.
class VulkanImageCreation : public ::testing::Test
{
protected:
    VulkanImageCreation() : manager(kPhysicalDevice, kDevice), cache(kDevice)
    {
        // The context holds pointers into the manager and the cache and owns neither, so images
        // made from it must be destroyed before the fixture goes.
        context = {kDevice, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &cache};
    }

    // Members are built in this order and destroyed in reverse, so the driver is there before the
    // manager and the cache and outlives both.
    FakeVulkanDriver driver;
    VKBufferManager manager;
    VKFramebufferCache cache;
    VKImageCreationContext context;
};
}

// Runs one creator over a table of formats and dimensions and compares what Vulkan was asked for
// with what the record keeps. The two differ in the row with another view format: the image is
// created as UNORM while the record says SRGB.
TEST_F(VulkanImageCreation, FlagsFormatsUsageAndAspectsFollowTheCreator)
{
    const VkExtent3D extent = {16, 16, 1};
    struct Case
    {
        const char* what;
        int32_t dimension;
        VkFormat format;
        VkFormat viewFormat;
        VkImageCreateFlags flags;
        VkFormat recordFormat;
        VkImageAspectFlags aspect;
    };
    // The 3D row expects no flags because its usage is sampling only; a volume gets the 2D-array
    // flag only when it can be drawn into. The row with an equal view format checks that the
    // mutable flag is not set needlessly.
    const Case cases[] = {
        {"cube", kVKImageDimensionCube, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_UNDEFINED, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT,
            VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT},
        {"cube array", kVKImageDimensionCubeArray, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_UNDEFINED,
            VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT},
        {"3D", kVKImageDimension3D, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_UNDEFINED, 0, VK_FORMAT_R8G8B8A8_UNORM,
            VK_IMAGE_ASPECT_COLOR_BIT},
        {"same view format", kVKImageDimension2D, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 0,
            VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT},
        {"other view format", kVKImageDimension2D, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB,
            VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_ASPECT_COLOR_BIT},
        {"depth and stencil", kVKImageDimension2D, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_UNDEFINED, 0,
            VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
        {"stencil only", kVKImageDimension2D, VK_FORMAT_S8_UINT, VK_FORMAT_UNDEFINED, 0, VK_FORMAT_S8_UINT,
            VK_IMAGE_ASPECT_STENCIL_BIT},
    };
    for (const Case& c : cases)
    {
        // Just the plain cube gets six layers; the cube array keeps one, as this test looks at the
        // create flags and not at the layer count.
        VKImage* image = CreateImage(context, c.dimension, c.dimension == kVKImageDimensionCube ? 6 : 1, extent, c.format, 3,
            VK_IMAGE_USAGE_SAMPLED_BIT, 1, false, c.viewFormat);
        ASSERT_NE(nullptr, image) << c.what;
        const VkImageCreateInfo& info = driver.imageInfos.back();
        EXPECT_EQ(c.flags, info.flags) << c.what;
        EXPECT_EQ(c.dimension == kVKImageDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D, info.imageType) << c.what;
        // The driver must see the image's own format, not the view format the record keeps.
        EXPECT_EQ(c.format, info.format) << c.what;
        EXPECT_EQ(VK_IMAGE_TILING_OPTIMAL, info.tiling);
        EXPECT_EQ(c.recordFormat, image->format) << c.what;
        EXPECT_EQ(c.aspect, image->aspectMask) << c.what;
        EXPECT_EQ(VK_IMAGE_LAYOUT_UNDEFINED, image->layout);
        EXPECT_EQ(3u, image->mipCount);
        EXPECT_EQ(c.dimension, image->dimension);
        EXPECT_FALSE(image->memory.IsEmpty()) << c.what;
        // The caller makes the views of a plain image.
        EXPECT_EQ(0u, image->mainView);
        VKResource::DestroyResourceNow(image);
    }
}

// Checks what the special creators add to the caller's usage, that they make their views at once,
// and the two ways a creator answers null: a missing format feature and a failed image creation.
TEST_F(VulkanImageCreation, DepthAndMultisampledImagesAddTheirUsageAndViews)
{
    const VkExtent3D extent = {8, 8, 1};
    VKImage* depth = CreateDepthImage(context, kVKImageDimension2D, 1, extent, 1, 1, VK_IMAGE_USAGE_SAMPLED_BIT, 1);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(VK_FORMAT_D16_UNORM, depth->format);
    // The caller passes the sampled bit and the creator adds 0xA3 to it.
    EXPECT_EQ(uint32_t(VK_IMAGE_USAGE_SAMPLED_BIT | 0xA3), depth->usage);
    EXPECT_EQ(uint32_t(VK_IMAGE_ASPECT_DEPTH_BIT), depth->aspectMask);
    EXPECT_NE(0u, depth->mainView);
    // The transient image gets 0xA0 instead, without the two transfer bits.
    VKImage* transient = CreateDepthImage(context, kVKImageDimension2D, 1, extent, 1, 1, VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 4);
    ASSERT_NE(nullptr, transient);
    EXPECT_EQ(uint32_t(VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT | 0xA0), transient->usage);
    EXPECT_EQ(4u, transient->samples);

    // Two mips, so that the copies below show that the source's mip count is taken over.
    VKImage* color = CreateImage(context, kVKImageDimension2D, 1, extent, VK_FORMAT_R8G8B8A8_UNORM, 2, kColorTarget, 1, false,
        VK_FORMAT_UNDEFINED);
    VKImage* multisampled = CreateMultisampledImage(context, color, 4, 0);
    ASSERT_NE(nullptr, multisampled);
    // The caller passed 0, so this is just what the creator adds: transfer source 0x1, transfer
    // destination 0x2 and colour attachment 0x10.
    EXPECT_EQ(0x13u, multisampled->usage);
    EXPECT_EQ(4u, multisampled->samples);
    EXPECT_EQ(2u, multisampled->mipCount);
    EXPECT_EQ(2u, multisampled->subViews.size());

    // A copy image needs the colour-attachment feature for its tiling.
    EXPECT_EQ(nullptr, CreateTransferCopyImage(context, color, VkExtent3D{}, true));
    // From here on the format reports the colour-attachment feature for linear tiling, so the same
    // call that just returned null succeeds.
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0, 0);
    VKImage* copy = CreateTransferCopyImage(context, color, VkExtent3D{}, true);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3u, copy->usage);
    EXPECT_EQ(VK_IMAGE_TILING_LINEAR, copy->tiling);
    // The empty extent passed above was replaced by the source's 8 x 8 x 1.
    EXPECT_EQ(8u, copy->width);
    EXPECT_EQ(2u, copy->mipCount);

    // Image creations fail from here on, which is why this comes after the other images are made;
    // destroying them is not affected.
    driver.createImageResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    EXPECT_EQ(nullptr, CreateSingleMipImage(context, VK_FORMAT_R8G8B8A8_UNORM, kVKImageDimension2D, 1, extent, false, 3, 1));
    for (VKImage* image : {depth, transient, color, multisampled, copy})
        VKResource::DestroyResourceNow(image);
}

// Puts a framebuffer on four of the target's views and destroys the target. Those on the main view
// and on a sub-view must go, while those on the storage and depth views stay, as the destructor
// does not look for them. The shared log then shows the order of the steps.
TEST_F(VulkanImageCreation, DestructionErasesFramebuffersOfAttachmentViewsOnly)
{
    LoggingListener listener(driver);
    VKImage* target = CreateImage(context, kVKImageDimension2D, 1, VkExtent3D{8, 8, 1}, VK_FORMAT_D24_UNORM_S8_UINT, 2,
        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, 1, false,
        VK_FORMAT_UNDEFINED);
    ASSERT_NE(nullptr, target);
    target->CreateViews(kDevice, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
        VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_R32_UINT);
    // One layer with two mips gives two single views and no per-mip block. With the main, storage
    // and depth views that makes the five views counted at the end.
    ASSERT_EQ(2u, target->subViews.size());
    ASSERT_NE(0u, target->storageView);
    ASSERT_NE(0u, target->depthView);
    auto keyOf = [](uint64_t view) {
        FramebufferKey key;
        // Clears the whole key, padding and unused view slots included, so that keys differ only
        // in the fields set below.
        std::memset(&key, 0, sizeof(key));
        key.attachmentCount = 1;
        key.width = key.height = 8;
        key.renderPass = 0x77;
        key.views[0] = view;
        key.layers = 1;
        return key;
    };
    for (uint64_t view : {target->mainView, target->subViews[1], target->storageView, target->depthView})
        cache.GetOrCreateFramebuffer(keyOf(view));
    // Both handles are read now because the record no longer exists after the destruction.
    const uint64_t image = target->image;
    const uint64_t mainView = target->mainView;
    // Drops the calls made during setup, so that entry 0 is the first step of the destruction.
    driver.commands.clear();
    VKResource::DestroyResourceNow(target);
    // Four were created and two erased.
    EXPECT_EQ(2u, cache.GetFramebufferCount());
    EXPECT_EQ(2u, driver.destroyedFramebuffers.size());
    ASSERT_GE(driver.commands.size(), 3u);
    // For the main view the framebuffer goes first, then the listeners hear of the view, and the
    // view itself goes last.
    EXPECT_EQ("DestroyFramebuffer", driver.commands[0]);
    EXPECT_EQ("heard View " + std::to_string(mainView), driver.commands[1]);
    EXPECT_EQ("DestroyImageView", driver.commands[2]);
    EXPECT_EQ(5u, driver.destroyedImageViews.size());
    // The image comes after all its views: its notification and its destruction are the last two
    // entries.
    EXPECT_EQ("heard Image " + std::to_string(image), driver.commands[driver.commands.size() - 2]);
    EXPECT_EQ("DestroyImage", driver.commands.back());
    EXPECT_EQ(std::vector<uint64_t>{image}, driver.destroyedImages);
}

// A render-target image cleared through tracked transitions and copied into a host buffer reads
// back the clear colour in every byte, with the validation layer checking each barrier.
TEST(VulkanLavapipe, ImageRecordsClearAndReadBackThroughTrackedTransitions)
{
    LavapipeTestHarness harness;
    // Skips only when validation was asked for and the loader works but has no layer; otherwise
    // the test goes on.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    {
        // The inner scope makes the manager, the cache and the recorder go before the context is
        // destroyed, since they use its device.
        VKBufferManager manager(vulkan->physicalDevice, vulkan->device);
        VKFramebufferCache cache(vulkan->device);
        const VKImageCreationContext context = {vulkan->device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &cache};
        constexpr uint32_t kWidth = 16;
        constexpr uint32_t kHeight = 8;
        // Transfer usage allows the clear and the copy; the colour-target bits make it a render
        // target, which BindSampled needs in order to move it at the end.
        VKImage* image = CreateImage(context, kVKImageDimension2D, 1, VkExtent3D{kWidth, kHeight, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | kColorTarget, 1, false, VK_FORMAT_UNDEFINED);
        ASSERT_NE(nullptr, image);
        ASSERT_FALSE(image->memory.IsEmpty());
        image->CreateViews(vulkan->device, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
            VK_COMPONENT_SWIZZLE_IDENTITY, VK_FORMAT_UNDEFINED);
        ASSERT_NE(0u, image->mainView);
        // 16 x 8 texels of 4 bytes, 512 bytes in all. Coherent memory is not asked for, which is
        // why the mapped range may need invalidating below.
        VKBufferResource* readBack = manager.CreateBufferResource(kWidth * kHeight * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, readBack);

        VKCommandRecorder recorder(vulkan->device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        // Starts from UNDEFINED, so the old contents may be lost; the clear overwrites all of
        // them.
        image->Transition(&recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        VkClearColorValue clear = {};
        std::memcpy(clear.float32, color, sizeof(color));
        const VkImageSubresourceRange range = {image->aspectMask, 0, 1, 0, 1};
        recorder.ClearColorImage(image->image, image->layout, &clear, 1, &range);
        // The source access comes from the record, which holds the transfer-write mask of the last
        // transition, so the copy waits until the clear's writes are visible.
        image->Transition(&recorder, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // A row length and image height of zero mean that the rows are tightly packed, which the
        // byte count at the end relies on.
        VkBufferImageCopy region = {};
        region.imageSubresource = {image->aspectMask, 0, 0, 1};
        region.imageExtent = {kWidth, kHeight, 1};
        recorder.CopyImageToBuffer(image->image, image->layout, readBack->GetBuffer(), 1, &region);
        // Makes the copied bytes visible to the host; waiting for the submission alone would not
        // guarantee that.
        RecordHostReadBarrier(&recorder, readBack->GetBuffer());
        // Sampling afterwards moves it on again.
        image->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0);
        EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, image->layout);
        VkCommandBuffer commandBuffer = recorder.End();

        // Once this returns the GPU has finished with both resources, so they can be destroyed
        // directly further down.
        SubmitAndWait(*vulkan, commandBuffer);
        // A fatal failure inside a helper leaves only the helper, so the test has to look for it
        // and stop itself.
        ASSERT_FALSE(HasFatalFailure());
        // Without coherent memory the CPU could still see old cached bytes until the range is
        // invalidated.
        if (!readBack->IsHostCoherent())
            InvalidateMappedRange(vulkan->device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);

        uint8_t expected[4];
        ColorToRGBA8(color, expected);
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        // Compares 128 texels with the one expected texel and counts the bytes that differ, so one
        // number covers the whole image.
        const int wrong = CountBytesOtherThanTexel(pixels, kWidth * kHeight, expected);
        EXPECT_EQ(0, wrong) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
        // Both go while the manager that provided their memory still exists.
        VKResource::DestroyResourceNow(readBack);
        VKResource::DestroyResourceNow(image);
    }
    // The callback was attached to the instance, so it has to go before the context destroys that.
    harness.DetachCallback();
    DestroyVulkanContext();
}
