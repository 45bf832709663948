// Texture records and render surfaces on the fake driver: the sampler refresh for formats without
// linear filtering, updates of images the GPU still reads, the null results of failed creations
// along every caller path, multisampled and memoryless surfaces, attachment views and the
// swap-chain queries.
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"

#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A format given just this set can be sampled but not filtered linearly, which is the condition
// that makes a texture swap its sampler for a point-filtered one.
constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
constexpr VkFormatFeatureFlags kFiltered = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;

// Owns the surfaces the tests make. The defaulted destructor of VKRenderSurface frees no image, so
// each surface goes through ReleaseVulkanData first. That happens in this destructor's body, while
// the inherited manager and release queue are still alive. Surfaces a test has released already
// pass through it again, which relies on a second release doing nothing.
class VulkanRenderSurface : public TextureManagerTest
{
protected:
    VulkanRenderSurface()
    {
        GetGraphicsCaps().vulkanCaps.hasMultiSampleAutoResolve = true;
        GetGraphicsCaps().vulkanCaps.hasLazilyAllocatedMemory = true;
    }
    ~VulkanRenderSurface() override
    {
        for (VKRenderSurface* surface : m_Surfaces)
        {
            surface->ReleaseVulkanData(manager.get());
            delete surface;
        }
    }

    // Fills in the description and makes no image; that waits for CreateColor or CreateDepth. An
    // id of 0 means the surface has no texture record. The dimension stays at the constructor's
    // 2D.
    VKRenderSurface* Surface(TextureID id, int32_t size, int32_t samples, uint32_t flags, bool color = true)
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

    // Null data of size zero, for tests that look at the image or its sampler and not at the
    // texels.
    static VKTextureSourceData NoPixels() { return VKTextureSourceData{nullptr, 0, 1}; }

private:
    std::vector<VKRenderSurface*> m_Surfaces;
};

// The filter mode 2 set here comes back in the low two bits of filterAndWrap, where the sampler
// test reads it.
SamplerSettings Trilinear()
{
    SamplerSettings settings = DefaultSamplerSettings();
    settings.filterMode = 2;
    return settings;
}
}

TEST(VulkanSurfaceShape, LayersDepthAndMipsFollowTheDimension)
{
    struct Case
    {
        int32_t dimension;
        uint32_t flags;
        uint32_t depth;
        uint32_t layers;
        uint32_t mips;
    };
    // All cases share a 32x32 surface whose depth field is 4, and the dimension decides what that
    // 4 means: depth of a 3D image, layers of an array, cubes of a cube array (4 * 6 = 24 layers).
    // Plain 2D and cube surfaces ignore it. The mipmapped case counts 32, 16, 8, 4, 2, 1, which is
    // 6 mips.
    const Case cases[] = {
        {kVKImageDimension2D, 0, 1, 1, 1},
        {kVKImageDimension2D, kVKSurfaceMipmapped, 1, 1, 6},
        {kVKImageDimension3D, 0, 4, 1, 1},
        {kVKImageDimensionCube, 0, 1, 6, 1},
        {kVKImageDimension2DArray, 0, 1, 4, 1},
        {kVKImageDimensionCubeArray, 0, 1, 24, 1},
    };
    for (const Case& c : cases)
    {
        RenderSurfaceBase surface = {};
        surface.width = surface.height = 32;
        surface.depth = 4;
        surface.dimension = c.dimension;
        surface.flags = c.flags;
        const VKSurfaceImageShape shape = ComputeSurfaceImageShape(surface);
        EXPECT_EQ(c.depth, shape.extent.depth) << c.dimension;
        EXPECT_EQ(c.layers, shape.layerCount) << c.dimension;
        EXPECT_EQ(c.mips, shape.mipCount) << c.dimension;
    }
    // Pairs of requested and rounded count. Zero still gives one sample, 3 and 5 go up to 4 and 8,
    // a power of two stays as it is, and 100 is held at the upper limit of 64.
    const std::pair<int32_t, uint32_t> counts[] = {{0, 1}, {1, 1}, {3, 4}, {4, 4}, {5, 8}, {100, 64}};
    for (const auto& c : counts)
        EXPECT_EQ(c.second, RoundSampleCount(c.first)) << c.first;
}

// Trilinear filtering of a float image the device cannot filter samples with a point sampler; an
// RGBA8 upload brings the wanted filter back.
TEST_F(VulkanRenderSurface, TheSamplerFallsBackToPointWhileTheFormatCannotBeFiltered)
{
    Support(VK_FORMAT_R32G32B32A32_SFLOAT, kSampled);
    Support(VK_FORMAT_R8G8B8A8_UNORM, kFiltered);
    VKTexture* texture = manager->GetOrCreateTexture(21);
    // The settings arrive before there is an image, so no format can limit them yet. The fallback
    // has to come from the upload, which knows the format.
    texture->SetTextureParams(Trilinear());
    ASSERT_TRUE(texture->UploadTexture(&recorder, NoPixels(), kVKImageDimension2D, {8, 8, 1}, 20, 0, 1));
    EXPECT_EQ(VK_FORMAT_R32G32B32A32_SFLOAT, texture->image->format);
    EXPECT_EQ(0, texture->sampler->key.filterAndWrap & 3);
    EXPECT_EQ(2, texture->samplerKey.filterAndWrap & 3) << "the wanted filter is kept";
    ASSERT_TRUE(texture->UploadTexture(&recorder, NoPixels(), kVKImageDimension2D, {8, 8, 1}, 4, 0, 1));
    // Comparing pointers works because the manager hands out the same sampler for an equal key.
    // The wanted key was kept through the fallback, so this upload restores the filter without
    // another SetTextureParams.
    EXPECT_EQ(manager->GetSampler(PackSamplerKey(Trilinear())), texture->sampler);
}

// Every caller of a texture creation survives its null result and leaves nothing half made.
TEST_F(VulkanRenderSurface, EveryCreationCallerHandlesANullImage)
{
    LogTestCapture log;
    VKTexture* texture = manager->GetOrCreateTexture(31);
    // No Support call has been made in this test yet, so the upload fails on the format, before
    // the driver is asked for an image.
    EXPECT_FALSE(texture->UploadTexture(&recorder, NoPixels(), kVKImageDimension2D, {8, 8, 1}, 4, 0, 1)) << "unsupported format";
    EXPECT_EQ(nullptr, texture->image);
    EXPECT_EQ(-1, texture->formatCode);
    // One 8x8 image at 4 bytes per texel: 8 rows of 32 bytes, the row size and row count given to
    // the updates below.
    std::vector<uint8_t> bytes(256);
    EXPECT_FALSE(texture->UpdateSubImage(&recorder, VKSubImageData{bytes.data(), 32, 8}, kVKImageDimension2D, 0, {0, 0}, {8, 8, 1}));
    // A value-initialised descriptor has a null view, so this checks the all-zero answer for a
    // texture without image.
    EXPECT_EQ(VkDescriptorImageInfo{}.imageView, texture->BindSampled(&recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT).imageView);
    EXPECT_EQ(nullptr, texture->GetImageForUse(&recorder));

    // A whole-image update of an image the GPU still reads uploads anew; the format went away since.
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    ASSERT_TRUE(texture->UploadTexture(&recorder, VKTextureSourceData{bytes.data(), 256, 1}, kVKImageDimension2D, {8, 8, 1}, 4, 0, 1));
    // Withdraws the format while the image made from it is still in use. The update covers the
    // whole single-mip image, so it takes the path of a new upload and not of a copy.
    Support(VK_FORMAT_R8G8B8A8_UNORM, 0);
    EXPECT_FALSE(texture->UpdateSubImage(&recorder, VKSubImageData{bytes.data(), 32, 8}, kVKImageDimension2D, 0, {0, 0}, {8, 8, 1}));
    // The failed upload leaves the record empty, as a creator does. The copy path differs: when
    // its new image cannot be made, the record keeps the old one.
    EXPECT_EQ(nullptr, texture->image);

    // From here the driver refuses the image itself, a second way to fail beside an unsupported
    // format.
    driver.createImageResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    EXPECT_FALSE(texture->CreateRenderTextureImage(&recorder, kVKImageDimension2D, 1, {8, 8, 1}, 0, false, 1, false, 1));
    EXPECT_FALSE(texture->CreateDepthTextureImage(&recorder, kVKImageDimension2D, 1, {8, 8, 1}, 2, true, 1, 1));
    EXPECT_EQ(nullptr, texture->image);
    struct Case
    {
        const char* what;
        TextureID id;
        int32_t samples;
        uint32_t flags;
        bool color;
    };
    // The cases cover both places an image can live: in the texture record for a nonzero id, and
    // in the surface itself for id 0 or a memoryless surface, whose id is merely reserved.
    const Case cases[] = {
        {"colour texture", 32, 1, 0, true},
        {"colour without texture", 0, 1, 0, true},
        {"memoryless colour", 33, 1, kVKSurfaceMemoryless, true},
        {"depth texture", 34, 1, 0, false},
        {"depth without texture", 0, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        VKRenderSurface* surface = Surface(c.id, 8, c.samples, c.flags, c.color);
        EXPECT_FALSE(c.color ? surface->CreateColor(&recorder, manager.get(), 0) : surface->CreateDepth(&recorder, manager.get(), 2))
            << c.what;
        EXPECT_EQ(nullptr, surface->GetImage(0)) << c.what;
        // Asking for an attachment must also survive the missing image; callers recognise the
        // failure by the null image in the view.
        EXPECT_EQ(nullptr, surface->GetAttachmentView(&recorder, 0, 0, 0, 0).image) << c.what;
    }
}

// The GPU still reads the image: a partial update goes into a copy, the old image is released
// after that use.
TEST_F(VulkanRenderSurface, UpdatingAnImageInUseWritesIntoACopy)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled);
    VKTexture* texture = manager->GetOrCreateTexture(41);
    std::vector<uint8_t> bytes(16 * 16 * 4, 3);
    ASSERT_TRUE(texture->UploadTexture(&recorder, VKTextureSourceData{bytes.data(), uint32_t(bytes.size()), 1}, kVKImageDimension2D,
        {16, 16, 1}, 4, 0, 1));
    VKImage* first = texture->image;
    // The upload recorded a use the GPU has not finished. Without it the update below would write
    // in place and the copy path would go untested.
    ASSERT_TRUE(first->IsInUse());
    // Both the queue count and the cleared copy list are baselines taken after the upload, so that
    // what is counted below belongs to the update alone.
    const size_t queued = releaseQueue.GetQueuedCount();
    driver.copyRegions.clear();
    // A 4x4 block at (4, 4) of a 16x16 image, with rows of 4 * 4 = 16 bytes. It leaves other
    // texels standing, so a new upload would lose them and the image has to be copied.
    ASSERT_TRUE(texture->UpdateSubImage(&recorder, VKSubImageData{bytes.data(), 16, 4}, kVKImageDimension2D, 0, {4, 4}, {4, 4, 1}));
    EXPECT_NE(first, texture->image);
    EXPECT_EQ(1u, driver.copyRegions.size()) << "the old pixels are copied over";
    EXPECT_EQ(queued + 2, releaseQueue.GetQueuedCount()) << "the old image and the staging buffer wait for the GPU";
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, texture->image->layout);

    // Lets the GPU pass the recorded uses, so the image made by the copy no longer counts as in
    // use.
    CompleteGpuWork();
    VKImage* second = texture->image;
    ASSERT_TRUE(texture->UpdateSubImage(&recorder, VKSubImageData{bytes.data(), 16, 4}, kVKImageDimension2D, 0, {0, 0}, {4, 4, 1}));
    EXPECT_EQ(second, texture->image) << "an image the GPU is done with is written in place";

    // No copy can be made: the image the GPU reads stays untouched and the update is refused.
    recorder.Reset(9);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    // The recorder now stamps uses with fence value 9, which the GPU has not passed. This puts the
    // image back in use, so the next update needs a copy again.
    texture->GetImageForUse(&recorder);
    driver.createImageResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Counts the staging copies so far. An unchanged count afterwards shows that the refusal came
    // before any pixel write was recorded into the image.
    const size_t copies = samplers.bufferToImageCopies.size();
    EXPECT_FALSE(texture->UpdateSubImage(&recorder, VKSubImageData{bytes.data(), 16, 4}, kVKImageDimension2D, 0, {4, 4}, {4, 4, 1}));
    EXPECT_EQ(second, texture->image);
    EXPECT_EQ(copies, samplers.bufferToImageCopies.size());
}

// Commands recorded for the submission being made may name an image whose own stamp an earlier
// recording left (a recorder of an older fence value): each creation that replaces the image
// keeps the old one until that submission has passed, not only until its stamp has.
TEST_F(VulkanRenderSurface, AReplacedImageLivesUntilTheSubmissionBeingRecordedHasPassed)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas below must capture nothing. That is why the
        // record is passed in and the pixel data is static.
        bool (*replace)(VKCommandRecorder*, VKTexture&);
    };
    static std::vector<uint8_t> bytes(8 * 8 * 4, 7);
    const Case cases[] = {
        {"upload", [](VKCommandRecorder* recorder, VKTexture& texture) {
             return texture.UploadTexture(recorder, VKTextureSourceData{bytes.data(), uint32_t(bytes.size()), 1}, kVKImageDimension2D,
                 {8, 8, 1}, 4, 0, 1);
         }},
        {"render texture", [](VKCommandRecorder* recorder, VKTexture& texture) {
             return texture.CreateRenderTextureImage(recorder, kVKImageDimension2D, 1, {8, 8, 1}, 0, false, 1, false, 1);
         }},
        {"depth texture", [](VKCommandRecorder* recorder, VKTexture& texture) {
             return texture.CreateDepthTextureImage(recorder, kVKImageDimension2D, 1, {8, 8, 1}, 2, true, 1, 1);
         }},
    };
    Support(VK_FORMAT_R8G8B8A8_UNORM, kSampled | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
    // Both depth formats are made available, so the depth case does not hang on which of them the
    // creation picks.
    Support(VK_FORMAT_D24_UNORM_S8_UINT, kSampled | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
    Support(VK_FORMAT_D32_SFLOAT_S8_UINT, kSampled | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
    TextureID id = 51;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VKTexture* texture = manager->GetOrCreateTexture(id++);
        // The same creator makes the first image and its replacement, so each case tests one
        // creation path against an image of its own kind.
        ASSERT_TRUE(c.replace(&recorder, *texture));
        // The driver's handle is kept by value because the VKImage object may be gone once it has
        // been replaced.
        const uint64_t old = texture->image->image;
        // Stamped by the recorder of fence value 5, which the GPU has passed; submission 9 is
        // being recorded and names the image as well.
        texture->GetImageForUse(&recorder);
        CompleteGpuWork();
        // The image's own stamp has passed by now. A release that went by the stamp alone would
        // let the Collect after the replacement destroy the image; the recording fence has to
        // raise the wait to 9.
        manager->SetRecordingFence(9);
        ASSERT_TRUE(c.replace(&recorder, *texture));
        releaseQueue.Collect();
        const auto destroyed = [&] {
            return std::count(driver.destroyedImages.begin(), driver.destroyedImages.end(), old) != 0;
        };
        EXPECT_FALSE(destroyed()) << "freed while submission 9 may still read it";
        // One below the awaited value, to pin the boundary: completed 8 must keep the image and
        // completed 9 must free it.
        VKFence::SetCompletedValueForTests(8);
        releaseQueue.Collect();
        EXPECT_FALSE(destroyed());
        VKFence::SetCompletedValueForTests(9);
        releaseQueue.Collect();
        EXPECT_TRUE(destroyed()) << "released once submission 9 has passed";
        // Takes the fence state back for the next case. With completed at 0, the uses stamped with
        // 5 lie ahead of the GPU again.
        manager->SetRecordingFence(0);
        VKFence::SetCompletedValueForTests(0);
    }
}

// 4x multisampling without a multisampled texture: the texture holds the 1-sample resolve target,
// the surface renders into its own 4-sample image.
TEST_F(VulkanRenderSurface, AMultisampledSurfaceRendersIntoItsOwnImageAndResolvesIntoTheTexture)
{
    Support(VK_FORMAT_R8G8B8A8_UNORM, kFiltered);
    // The driver has to offer 4 samples as well as 1, since this surface needs an image of each
    // count.
    driver.imageSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    VKRenderSurface* surface = Surface(51, 64, 4, 0);
    ASSERT_TRUE(surface->CreateColor(&recorder, manager.get(), 0));
    ASSERT_NE(nullptr, surface->texture);
    ASSERT_NE(nullptr, surface->ownImage);
    EXPECT_EQ(1u, surface->texture->image->samples);
    EXPECT_EQ(4u, surface->ownImage->samples);
    EXPECT_TRUE(surface->NeedsResolve());
    const AttachmentView view = surface->GetAttachmentView(&recorder, 0, 0, 0, 0);
    EXPECT_EQ(surface->ownImage, view.image);
    // The surface's own image is attached through its ready main view. Images from the texture
    // record come with view 0 instead, as the resolve attachment below shows, and are described by
    // image and mip.
    EXPECT_EQ(surface->ownImage->mainView, view.view);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, view.layout);
    AttachmentView resolve = surface->GetResolveAttachmentView(&recorder, 0, 0, 0, 0);
    EXPECT_EQ(surface->texture->image, resolve.image);
    EXPECT_EQ(0u, resolve.view);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, resolve.layout);
    EXPECT_EQ(surface->texture->image, surface->GetResolveImage(0));
    // Ending the use records the barrier back to the layout shaders sample from. Without it the
    // resolved texture would stay in the attachment layout.
    EndAttachmentUse(&recorder, resolve);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, driver.imageBarriers.back().newLayout);

    GetGraphicsCaps().vulkanCaps.hasMultiSampleAutoResolve = false;
    // The capability is read on each call and not stored at creation, so turning it off changes
    // the answer for a surface that already has both images.
    EXPECT_FALSE(surface->NeedsResolve());
    EXPECT_EQ(nullptr, surface->GetResolveAttachmentView(&recorder, 0, 0, 0, 0).image);
}

TEST_F(VulkanRenderSurface, AMemorylessSurfaceOnlyReservesItsTextureId)
{
    VKRenderSurface* surface = Surface(61, 32, 1, kVKSurfaceMemoryless);
    // Emptied so that the single entry expected below is the surface's own image, and no image was
    // made for the texture id.
    driver.imageInfos.clear();
    ASSERT_TRUE(surface->CreateColor(&recorder, manager.get(), 0));
    EXPECT_EQ(nullptr, surface->texture);
    // The id has an entry but no VKTexture behind it: Find returns the marker, which must not be
    // used as a record. The release below removes the entry again.
    EXPECT_EQ(kReservedTextureRecord, textureIds.Find(61));
    ASSERT_NE(nullptr, surface->ownImage);
    ASSERT_EQ(1u, driver.imageInfos.size());
    EXPECT_NE(0u, driver.imageInfos[0].usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT);
    EXPECT_EQ(1u, surface->GetAttachmentView(&recorder, 0, 0, 0, 0).flag) << "memoryless attachments are flagged";
    surface->ReleaseVulkanData(manager.get());
    EXPECT_EQ(nullptr, textureIds.Find(61));
}

// A clone (same texture id) or an alias (its own id) holds the images with the original: whichever
// lets go first leaves the other rendering into them, and the last one releases each exactly once.
TEST_F(VulkanRenderSurface, ACopyHoldsTheImagesUntilTheLastHolderLetsGo)
{
    struct Case
    {
        const char* name;
        bool alias;
        bool copyReleasedFirst;
    };
    const Case cases[] = {
        {"clone released first", false, true},
        {"clone released last", false, false},
        {"alias released first", true, true},
        {"alias released last", true, false},
    };
    Support(VK_FORMAT_R8G8B8A8_UNORM, kFiltered);
    driver.imageSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    TextureID id = 71;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Four samples give the original both kinds of image, one in the texture record and one of
        // its own, so each case follows the lifetime of both.
        VKRenderSurface* original = Surface(id, 64, 4, 0);
        ASSERT_TRUE(original->CreateColor(&recorder, manager.get(), 0));
        const uint64_t resolved = original->texture->image->image;
        const uint64_t multisampled = original->ownImage->image;
        // Starts as an unrelated 1x1 surface without images. CopyFrom overwrites the description
        // as well, which the width of 64 confirms.
        VKRenderSurface* copy = Surface(0, 1, 1, 0);
        copy->CopyFrom(*original, manager.get());
        // The alias gets its id after the copy. In the third case the images were made under 73
        // while the alias carries 173, so when the alias is the last holder, the release has to
        // free record 73, the id kept in the share, and not the alias's own.
        if (c.alias)
            copy->textureID = id + 100;
        EXPECT_EQ(64, copy->width);
        VKRenderSurface* first = c.copyReleasedFirst ? copy : original;
        VKRenderSurface* second = c.copyReleasedFirst ? original : copy;
        // Finishes the GPU work and collects before counting. A release that was merely queued
        // would therefore show up, and a count of 0 means none was asked for.
        const auto destroyed = [this](uint64_t image) {
            CompleteGpuWork();
            releaseQueue.Collect();
            return std::count(driver.destroyedImages.begin(), driver.destroyedImages.end(), image);
        };

        first->ReleaseVulkanData(manager.get());
        EXPECT_EQ(0, destroyed(resolved));
        EXPECT_EQ(0, destroyed(multisampled));
        EXPECT_NE(nullptr, textureIds.Find(id));
        // The remaining holder must still reach both images, its attachment and its resolve
        // target, whichever of the two surfaces it is.
        const AttachmentView view = second->GetAttachmentView(&recorder, 0, 0, 0, 0);
        ASSERT_NE(nullptr, view.image);
        EXPECT_EQ(multisampled, view.image->image);
        ASSERT_NE(nullptr, second->GetResolveImage(0));
        EXPECT_EQ(resolved, second->GetResolveImage(0)->image);

        second->ReleaseVulkanData(manager.get());
        EXPECT_EQ(1, destroyed(resolved));
        EXPECT_EQ(1, destroyed(multisampled));
        EXPECT_EQ(nullptr, textureIds.Find(id));
        // Released surfaces release nothing more.
        first->ReleaseVulkanData(manager.get());
        second->ReleaseVulkanData(manager.get());
        EXPECT_EQ(1, destroyed(multisampled));
        id += 1;
    }
}

TEST_F(VulkanRenderSurface, TextureAttachmentViewsClampTheMipAndTrackNothing)
{
    VKRenderSurface* surface = Surface(71, 8, 1, kVKSurfaceMipmapped);
    ASSERT_TRUE(surface->CreateColor(&recorder, manager.get(), 0));
    // 8, 4, 2, 1 makes four mips, so the request for mip 7 below is held at the last index, 3.
    ASSERT_EQ(4u, surface->GetMipCount());
    // The layout field holds the state the whole image rests in. An attachment moves just one mip
    // for the length of a pass and EndAttachmentUse moves it back, so the field must stay as it
    // was.
    const VkImageLayout tracked = surface->texture->image->layout;
    AttachmentView view = surface->GetAttachmentView(&recorder, 0, 0, 0, 7);
    EXPECT_EQ(3, view.mip);
    EXPECT_EQ(0u, view.view);
    EXPECT_EQ(uint32_t(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL), uint32_t(driver.imageBarriers.back().newLayout));
    EXPECT_EQ(3u, driver.imageBarriers.back().subresourceRange.baseMipLevel);
    EXPECT_EQ(tracked, surface->texture->image->layout);

    VKRenderSurface* depth = Surface(72, 8, 1, 0, false);
    ASSERT_TRUE(depth->CreateDepth(&recorder, manager.get(), 2));
    AttachmentView depthView = depth->GetAttachmentView(&recorder, 0, 0, 0, 0);
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthView.layout);
    EXPECT_NE(0u, depth->texture->image->usage & VK_IMAGE_USAGE_SAMPLED_BIT);
    // A sampled depth texture rests where the shaders read it: the pass's end takes it back there,
    // for the fragment stage, and binding it for a later draw needs no barrier.
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, depth->texture->image->layout);
    EndAttachmentUse(&recorder, depthView);
    EXPECT_EQ(uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL), uint32_t(driver.imageBarriers.back().newLayout));
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT), driver.imageBarrierStages.back().second);
    // The count is taken after the pass has ended, so any further barrier would come from the bind
    // itself.
    const size_t barriers = driver.imageBarriers.size();
    depth->texture->image->BindSampled(nullptr, &recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0);
    EXPECT_EQ(barriers, driver.imageBarriers.size());
}

// Render textures mark a shadow map's depth surface with flag 0x8; its receivers sample it, so it
// is made sampled like any depth surface with a texture id.
TEST_F(VulkanRenderSurface, DepthSurfacesWithATextureIdAreSampledShadowMapsToo)
{
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {{"depth texture", 0}, {"shadow map", kVKSurfaceShadowMapDepth}};
    TextureID id = 81;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKRenderSurface* depth = Surface(id++, 8, 1, c.flags, false);
        ASSERT_TRUE(depth->CreateDepth(&recorder, manager.get(), 2));
        ASSERT_NE(nullptr, depth->texture);
        // Usage is fixed when a Vulkan image is created, so a depth image made without this bit
        // could not be sampled later.
        EXPECT_NE(0u, depth->texture->image->usage & VK_IMAGE_USAGE_SAMPLED_BIT);
    }
}

TEST_F(VulkanRenderSurface, SwapChainSurfacesAnswerFromTheSwapChain)
{
    VKContext context = {};
    context.device = kDevice;
    // No images have been made for this chain, so even index 0 lies outside it and the queries
    // have to answer null.
    VKSwapChain chain(&context, nullptr, nullptr, &releaseQueue);
    VKRenderSurface* surface = Surface(0, 64, 1, 0);
    surface->BindToSwapChain(&chain);
    EXPECT_TRUE(surface->swapChainBacked);
    EXPECT_EQ(1, surface->backBuffer);
    EXPECT_EQ(nullptr, surface->GetImage(0)) << "an index beyond the swap chain's images";
    EXPECT_EQ(nullptr, surface->GetImage(-1));
    EXPECT_EQ(nullptr, surface->GetAttachmentView(&recorder, 0, 0, 5, 0).image);
    // With no swap-chain image at index 0 there is nothing to render into, which counts as a
    // failed creation.
    EXPECT_FALSE(surface->CreateBackBufferColor(&recorder, manager.get(), 0, 1));
    // The chain is a local that dies before the fixture releases the surface, so the surface lets
    // go of it here. It still counts as a back buffer afterwards.
    surface->DetachFromSwapChain();
    EXPECT_FALSE(surface->swapChainBacked);
    EXPECT_EQ(1, surface->backBuffer);
}

namespace
{
// A VR device that ignores plugin events and keeps the arguments of each image report in order.
class SurfaceImageRecorder : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    void OnSurfaceImageCreated(void* nativeDevice, RenderSurfaceBase* surface, void* image) override
    {
        calls.push_back({nativeDevice, surface, image});
    }
    struct Call
    {
        void* device;
        RenderSurfaceBase* surface;
        void* image;
    };
    std::vector<Call> calls;
};
}

TEST_F(VulkanRenderSurface, FlaggedSurfacesReportTheirNewImageToTheVRDevice)
{
    SurfaceImageRecorder vr;
    VRDeviceInterface* saved = GetVRDevice();
    SetVRDevice(&vr);
    VKRenderSurface* plain = Surface(81, 8, 1, 0);
    VKRenderSurface* flagged = Surface(82, 8, 1, kVKSurfaceReportToVR);
    EXPECT_TRUE(plain->CreateColor(&recorder, manager.get(), 0));
    EXPECT_TRUE(flagged->CreateColor(&recorder, manager.get(), 0));
    // The previous device is put back before the ASSERT, which leaves the test when it fails; the
    // global pointer would otherwise outlive the local recorder.
    SetVRDevice(saved);
    ASSERT_EQ(1u, vr.calls.size());
    EXPECT_EQ(static_cast<void*>(kDevice), vr.calls[0].device);
    // VKRenderSurface has two bases, so the surface is compared as the base pointer the callback
    // receives.
    EXPECT_EQ(static_cast<RenderSurfaceBase*>(flagged), vr.calls[0].surface);
    // What is reported is the VKImage object, not the Vulkan handle inside it.
    EXPECT_EQ(flagged->texture->image, vr.calls[0].image);
}

namespace
{
// Runs the surfaces on a Lavapipe device. The completed fence value and the capabilities are
// shared beyond this fixture, so SetUp saves them after the base has set up and TearDown restores
// them.
class VulkanLavapipeSurfaces : public LavapipeTextureTest
{
protected:
    void SetUp() override
    {
        LavapipeTextureTest::SetUp();
        m_SavedCompleted = VKFence::GetCompletedValue();
        m_SavedCaps = GetGraphicsCaps().vulkanCaps;
        // The recorded uses lie ahead of the GPU until the submission is waited for.
        VKFence::SetCompletedValueForTests(0);
        GetGraphicsCaps().vulkanCaps.hasMultiSampleAutoResolve = true;
    }
    void TearDown() override
    {
        // Surfaces go first, while the manager still exists; the base TearDown comes last.
        for (VKRenderSurface* surface : m_Surfaces)
        {
            surface->ReleaseVulkanData(manager);
            delete surface;
        }
        GetGraphicsCaps().vulkanCaps = m_SavedCaps;
        VKFence::SetCompletedValueForTests(m_SavedCompleted);
        LavapipeTextureTest::TearDown();
    }

    VKRenderSurface* Surface(TextureID id, int32_t samples, uint32_t flags, bool color)
    {
        VKRenderSurface* surface = new VKRenderSurface();
        surface->textureID = id;
        surface->width = surface->height = 64;
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->colorSurface = color ? 1 : 0;
        m_Surfaces.push_back(surface);
        return surface;
    }

private:
    std::vector<VKRenderSurface*> m_Surfaces;
    uint64_t m_SavedCompleted = 0;
    GraphicsCapsVulkan m_SavedCaps = {};
};
}

// A partial update of a texture the GPU still reads lands in a copy that keeps every other texel.
TEST_F(VulkanLavapipeSurfaces, APartialUpdateOfATextureInUseKeepsTheOtherTexels)
{
    std::vector<uint8_t> pixels = Pattern(8 * 8 * 4, 3);
    VKTexture* texture = manager->GetOrCreateTexture(101);
    ASSERT_TRUE(texture->UploadTexture(recorder, VKTextureSourceData{pixels.data(), uint32_t(pixels.size()), 1}, kVKImageDimension2D,
        {8, 8, 1}, 4, 0, 1));
    VKImage* first = texture->image;
    ASSERT_TRUE(first->IsInUse());
    // A second seed keeps the patch distinct from the pixels it replaces, so a missing or
    // misplaced write shows in the comparison.
    const std::vector<uint8_t> patch = Pattern(3 * 2 * 4, 90);
    // Three by two texels at (4, 5), with rows of 3 * 4 = 12 bytes. The block touches no edge of
    // the 8x8 image, so untouched texels lie on all its sides.
    ASSERT_TRUE(texture->UpdateSubImage(recorder, VKSubImageData{patch.data(), 12, 2}, kVKImageDimension2D, 0, {4, 5}, {3, 2, 1}));
    ASSERT_NE(first, texture->image);
    uint64_t size = 0;
    VKBufferResource* back = ReadBackChain(texture->image, size);
    ASSERT_NE(nullptr, back);
    // Applies the same patch to the expected pixels. The first row starts at byte (5 * 8 + 4) * 4
    // = 176, the second one image row of 32 bytes later, at 208.
    for (uint32_t y = 0; y < 2; ++y)
        std::memcpy(&pixels[((5 + y) * 8 + 4) * 4], &patch[y * 12], 12);
    const std::vector<uint8_t> read = SubmitAndRead(back, size);
    EXPECT_EQ(std::string::npos, FirstDifference(pixels, read)) << "byte " << FirstDifference(pixels, read);
}

// Colour (mipmapped, multisampled, memoryless) and depth surfaces made, cleared, attached and
// released on the device, under the validation layer when it runs; the texture reads back black.
TEST_F(VulkanLavapipeSurfaces, SurfacesAreMadeAttachedAndReleasedCleanly)
{
    VKRenderSurface* mipmapped = Surface(111, 1, kVKSurfaceMipmapped, true);
    VKRenderSurface* multisampled = Surface(112, 4, 0, true);
    VKRenderSurface* memoryless = Surface(113, 1, kVKSurfaceMemoryless, true);
    VKRenderSurface* depth = Surface(114, 1, 0, false);
    // Depth without a texture id: the image belongs to the surface, and its four samples are
    // checked there.
    VKRenderSurface* ownDepth = Surface(0, 4, 0, false);
    ASSERT_TRUE(mipmapped->CreateColor(recorder, manager, 0));
    ASSERT_TRUE(multisampled->CreateColor(recorder, manager, 0));
    ASSERT_TRUE(memoryless->CreateColor(recorder, manager, 0));
    ASSERT_TRUE(depth->CreateDepth(recorder, manager, 1));
    ASSERT_TRUE(ownDepth->CreateDepth(recorder, manager, 1));
    // 64 halves down to 1 in seven mips.
    EXPECT_EQ(7u, mipmapped->GetMipCount());
    EXPECT_TRUE(multisampled->NeedsResolve());
    EXPECT_EQ(4u, ownDepth->ownImage->samples);

    for (VKRenderSurface* surface : {mipmapped, multisampled, memoryless, depth, ownDepth})
    {
        // Mip 2 exists in the mipmapped surface and lies beyond the single mip of the others, so
        // each of those must settle on a mip it has.
        AttachmentView view = surface->GetAttachmentView(recorder, 0, 0, 0, 2);
        ASSERT_NE(nullptr, view.image);
        EndAttachmentUse(recorder, view);
        // A surface that needs no resolve answers with a null image, and EndAttachmentUse has to
        // accept that view too.
        AttachmentView resolve = surface->GetResolveAttachmentView(recorder, 0, 0, 0, 0);
        EndAttachmentUse(recorder, resolve);
    }
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, mipmapped->texture->image->layout);
    VKBufferResource* back = ReadbackImageRegion(recorder, mipmapped->texture->image, buffers, {0, 0, 0}, {64, 64, 1});
    ASSERT_NE(nullptr, back);
    // Makes the copied bytes visible to the CPU. It has to be recorded after the copy and before
    // the submission.
    RecordHostReadBarrier(recorder, back->GetBuffer());
    const std::vector<uint8_t> read = SubmitAndRead(back, 64 * 64 * 4);
    back->Release();
    // Nothing was uploaded or drawn, so the zeros can come only from the clear made with the
    // image.
    EXPECT_EQ(std::string::npos, FirstDifference(std::vector<uint8_t>(64 * 64 * 4, 0), read));
}
