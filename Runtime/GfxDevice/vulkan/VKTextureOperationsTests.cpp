// Texture operations on the fake driver: the command buffer each upload goes into, the layers and
// extent every dimension passes, refusals of bad ids, sizes and formats, copies that must stay
// inside both images, deletion, sampler settings, native handles and mip generation. On lavapipe:
// a region copied between two uploaded textures and read back.
#include "Runtime/GfxDevice/vulkan/VKTextureOperations.h"

#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The fake-driver tests build VKTextureOperations on a callback table that counts its calls, run
// an operation, then check the counters, the manager's records and the regions the driver
// captured. Uploads and current commands go into two separate recorders there, so the counters
// show which one an operation asked for. The lavapipe test points both at one recorder, so
// uploads, copy and read-back run in the order they were recorded. Refused operations are checked
// by what is absent: no image, or an unchanged count of copies.
constexpr int32_t kRGBA8 = int32_t(ToInt(GfxFormat::kRGBA8_UNorm));
// Vulkan blits need the blit source and destination bits, and the linear-filter bit when they
// filter linearly. Surfaces drawn to need the colour-attachment bit.
constexpr VkFormatFeatureFlags kCopyable = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
    VK_FORMAT_FEATURE_BLIT_DST_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;

// The core device as the texture operations see it: counts which command buffer is asked for.
struct CountingDevice
{
    VKCommandRecorder* current = nullptr;
    VKCommandRecorder* upload = nullptr;
    int currentRequests = 0;
    int uploadRequests = 0;
    // Requests to be outside a render pass. The callback only counts them and ends no pass itself.
    int leaves = 0;
    int invalidations = 0;

    // The cast is valid because Make stores the address of this CountingDevice in the table's
    // device field.
    static CountingDevice& Of(void* device) { return *static_cast<CountingDevice*>(device); }

    // The callbacks are plain function pointers, so the lambdas capture nothing and reach the
    // counters through the device argument. The table holds this object's address, so the object
    // must stay in place and outlive the operations built from it.
    VKTextureOperationsDevice Make(VKTextureManager* textures)
    {
        // Zeroing leaves renderTargets null; a test that needs an open pass sets it on its own
        // copy of the table.
        VKTextureOperationsDevice d = {};
        d.device = this;
        d.textureManager = textures;
        d.currentRecorder = [](void* device) {
            ++Of(device).currentRequests;
            return Of(device).current;
        };
        d.uploadRecorder = [](void* device) {
            ++Of(device).uploadRequests;
            return Of(device).upload;
        };
        d.ensureOutsideRenderPass = [](void* device) { ++Of(device).leaves; };
        d.invalidateDescriptorSets = [](void* device) { ++Of(device).invalidations; };
        d.acquiredImageIndex = [](void*) { return int32_t(0); };
        return d;
    }
};

class VulkanTextureOperations : public TextureManagerTest
{
protected:
    // The base constructor has already made the manager and begun recorder. This one begins a
    // second recorder for uploads, reset with 4 against the 5 of recorder, as the upload buffer
    // runs before the frame's commands.
    VulkanTextureOperations()
    {
        Support(VK_FORMAT_R8G8B8A8_UNORM, kCopyable);
        Support(VK_FORMAT_R8G8B8A8_SRGB, kCopyable);
        uploads.Reset(4);
        uploads.Begin(kVKRecordPrimary, 0, 0, 0);
        device.current = &recorder;
        device.upload = &uploads;
        operations.reset(new VKTextureOperations(device.Make(manager.get())));
    }
    // This body runs before uploads, device and operations are destroyed and before the base
    // destructor, which then finds no records left to delete.
    ~VulkanTextureOperations() override
    {
        // The images go while the manager that made them is still there.
        DeleteTextureRecords(*manager, textureIds);
        CompleteGpuWork();
        releaseQueue.Collect();
    }

    // Null means either that the id has no record or that its record has no image; the tests do
    // not tell the two apart.
    VKImage* ImageOf(TextureID id) const
    {
        VKTexture* texture = manager->FindTexture(id);
        return texture != nullptr ? texture->image : nullptr;
    }
    // The buffer is twice the size of level 0. A full mip chain stays below 4/3 of level 0, so any
    // valid mip count fits: 8x8 with 2 mips needs 256 + 64 = 320 of the 512 bytes.
    void Upload2D(TextureID id, uint32_t size, int32_t mips = 1)
    {
        std::vector<uint8_t> pixels(size * size * 4 * 2, 0x40);
        operations->UploadTexture2D(id, pixels.data(), int32_t(pixels.size()), int32_t(size), int32_t(size), kRGBA8, mips);
    }

    VKCommandRecorder uploads{kDevice, 0, true};
    CountingDevice device;
    // Declared after device, whose address its callback table holds, so it is destroyed first.
    std::unique_ptr<VKTextureOperations> operations;
};
}

// The choice of buffer turns on whether the id already has an image. Replacing the contents of an
// existing one has to keep its place among the frame's commands, so the second upload raises
// currentRequests and leaves uploadRequests at 1.
TEST_F(VulkanTextureOperations, AFirstUploadGoesIntoTheUploadBufferAndALaterOneIntoTheCurrentBuffer)
{
    Upload2D(7, 8);
    ASSERT_NE(nullptr, ImageOf(7));
    EXPECT_EQ(1, device.uploadRequests);
    EXPECT_EQ(0, device.currentRequests);
    Upload2D(7, 8);
    EXPECT_EQ(1, device.uploadRequests);
    EXPECT_EQ(1, device.currentRequests);
    // Vulkan does not allow buffer-to-image copies inside a render pass, so the two uploads
    // together make two requests to leave it.
    EXPECT_EQ(2, device.leaves);
    EXPECT_EQ(2, device.invalidations) << "every upload has the descriptor sets rewritten";
    EXPECT_EQ(2u, samplers.bufferToImageCopies.size());

    // A sub-region goes into the current buffer, at its offset.
    std::vector<uint8_t> rows(4 * 2 * 4, 0x11);
    // Mip 0, offset (2, 3), size 4x2. The 32 bytes are exactly 4 * 2 texels of 4 bytes, and the
    // rectangle ends at (6, 5), inside the 8x8 image.
    operations->UploadTextureSubData2D(7, rows.data(), int32_t(rows.size()), 0, 2, 3, 4, 2);
    ASSERT_EQ(3u, samplers.bufferToImageCopies.size());
    const VkBufferImageCopy& region = samplers.bufferToImageCopies.back().regions.at(0);
    EXPECT_EQ(2, region.imageOffset.x);
    EXPECT_EQ(3, region.imageOffset.y);
    EXPECT_EQ(4u, region.imageExtent.width);
    EXPECT_EQ(3, device.invalidations);
}

TEST_F(VulkanTextureOperations, EveryDimensionPassesItsLayersAndExtent)
{
    const int32_t srgb = int32_t(ToInt(GfxFormat::kRGBA8_SRGB));
    // 4608 bytes. The largest upload below is the cube array, 18 faces of 64 bytes or 1152 bytes,
    // so one buffer serves every call.
    std::vector<uint8_t> pixels(4 * 4 * 4 * 4 * 18, 0x22);
    const int32_t bytes = int32_t(pixels.size());
    operations->UploadTexture2D(1, pixels.data(), bytes, 4, 2, srgb, 1);
    // The cube and array calls take the bytes of a single face or layer, here 4 * 4 texels of 4
    // bytes, while the 2D and 3D calls take the size of all the data.
    operations->UploadTextureCube(2, pixels.data(), 4 * 4 * 4, 4, kRGBA8, 1);
    operations->UploadTexture3D(3, pixels.data(), bytes, 4, 4, 4, kRGBA8, 1);
    operations->UploadTexture2DArray(4, pixels.data(), 4 * 4 * 4, 4, 4, 3, kRGBA8, 1);
    operations->UploadTextureCubeArray(5, pixels.data(), 4 * 4 * 4, 4, 3, kRGBA8, 1);
    struct Case
    {
        TextureID id;
        uint32_t layers;
        VkExtent3D extent;
        VkFormat format;
    };
    // A cube has 6 layers and 3 cubes have 3 * 6 = 18. Only the 3D texture has a depth above 1,
    // and its layer count stays 1. The first row also checks that an sRGB device format reaches
    // the image as sRGB.
    const Case cases[] = {
        {1, 1, {4, 2, 1}, VK_FORMAT_R8G8B8A8_SRGB},
        {2, 6, {4, 4, 1}, VK_FORMAT_R8G8B8A8_UNORM},
        {3, 1, {4, 4, 4}, VK_FORMAT_R8G8B8A8_UNORM},
        {4, 3, {4, 4, 1}, VK_FORMAT_R8G8B8A8_UNORM},
        {5, 18, {4, 4, 1}, VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (const Case& c : cases)
    {
        const VKImage* image = ImageOf(c.id);
        ASSERT_NE(nullptr, image) << c.id;
        EXPECT_EQ(c.layers, image->layerCount) << c.id;
        EXPECT_EQ(c.extent.width, image->width) << c.id;
        EXPECT_EQ(c.extent.height, image->height) << c.id;
        EXPECT_EQ(c.extent.depth, image->depth) << c.id;
        EXPECT_EQ(c.format, image->format) << c.id;
    }
    EXPECT_EQ(5, device.invalidations);
}

TEST_F(VulkanTextureOperations, BadIdsSizesAndFormatsMakeNothing)
{
    LogTestCapture log;
    std::vector<uint8_t> pixels(64, 0x33);
    const uint8_t* data = pixels.data();
    // The fixture declares features for the two RGBA8 formats only, so this one is left
    // undeclared.
    const int32_t unsupported = int32_t(ToInt(GfxFormat::kRGBA32_SFloat));
    struct Case
    {
        const char* what;
        TextureID id;
        int32_t dataSize;
        int32_t size;
        int32_t format;
        int32_t mips;
    };
    // Each row changes one value of a good 2D upload: 64 bytes, 4x4, RGBA8, one mip. 60 bytes is
    // one texel short, and 12 mips exceed the three levels (4, 2, 1) of a 4x4 image. The ids
    // differ so that an image made by one row cannot be mistaken for another's.
    const Case cases[] = {
        {"id 0", 0, 64, 4, kRGBA8, 1},
        {"negative data size", 10, -1, 4, kRGBA8, 1},
        {"zero width", 11, 64, 0, kRGBA8, 1},
        {"negative size", 12, 64, -4, kRGBA8, 1},
        {"no mips", 13, 64, 4, kRGBA8, 0},
        {"format out of range", 14, 64, 4, 100000, 1},
        {"negative format", 15, 64, 4, -3, 1},
        {"format the device cannot sample", 16, 64, 4, unsupported, 1},
        {"data shorter than the chain", 17, 60, 4, kRGBA8, 1},
        {"mips beyond the chain", 18, 64, 4, kRGBA8, 12},
    };
    // The size is passed as the bytes of one face or layer to the cube and array calls, which
    // would then need more than the 64 bytes that pixels holds. A row they accept would read past
    // the vector, so add only rows that every dimension refuses.
    for (const Case& c : cases)
    {
        operations->UploadTexture2D(c.id, data, c.dataSize, c.size, c.size, c.format, c.mips);
        operations->UploadTextureCube(c.id, data, c.dataSize, c.size, c.format, c.mips);
        operations->UploadTexture3D(c.id, data, c.dataSize, c.size, c.size, c.size, c.format, c.mips);
        operations->UploadTexture2DArray(c.id, data, c.dataSize, c.size, c.size, 2, c.format, c.mips);
        operations->UploadTextureCubeArray(c.id, data, c.dataSize, c.size, 2, c.format, c.mips);
        EXPECT_EQ(nullptr, ImageOf(c.id)) << c.what;
    }
    // Counts that overflow the layer total, sub-regions without an image or outside it.
    operations->UploadTextureCubeArray(20, data, 64, 4, 0x7fffffff, kRGBA8, 1);
    // 2147483647 cubes of six faces make 12884901882 layers, which does not fit in 32 bits.
    EXPECT_EQ(nullptr, ImageOf(20));
    // Id 21 was never uploaded, and a sub-region update must not create its image.
    operations->UploadTextureSubData2D(21, data, 64, 0, 0, 0, 4, 4);
    EXPECT_EQ(nullptr, ImageOf(21));
    Upload2D(22, 4);
    const size_t copies = samplers.bufferToImageCopies.size();
    // The image is 4x4 with one mip. A 4x4 rectangle at (2, 2) would end at 6, mip 5 does not
    // exist, and the last two calls pass null data and a negative x. The copy count must stay
    // where the full upload left it.
    operations->UploadTextureSubData2D(22, data, 64, 0, 2, 2, 4, 4);
    operations->UploadTextureSubData2D(22, data, 64, 5, 0, 0, 4, 4);
    operations->UploadTextureSubData2D(22, nullptr, 64, 0, 0, 0, 4, 4);
    operations->UploadTextureSubData2D(22, data, 64, 0, -1, 0, 4, 4);
    EXPECT_EQ(copies, samplers.bufferToImageCopies.size());
    EXPECT_NE(nullptr, ImageOf(22));

    // Compressed images take whole blocks only.
    Support(VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    // Both BC1 variants are declared, so the image can stay compressed whichever of them the
    // engine format maps to.
    Support(VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    // BC1 stores a 4x4 block in 8 bytes, half a byte per texel, so 8x8 takes 32 bytes in four
    // blocks.
    std::vector<uint8_t> blocks(8 * 8 / 2, 0x44);
    operations->UploadTexture2D(23, blocks.data(), int32_t(blocks.size()), 8, 8, int32_t(ToInt(GfxFormat::kDXT1_UNorm)), 1);
    ASSERT_NE(nullptr, ImageOf(23));
    // If the image were stored uncompressed, an x offset of 2 would be legal and the refusal below
    // would test nothing.
    ASSERT_EQ(4u, GetBlockExtent(ImageOf(23)->format).width) << "stored compressed";
    const size_t compressedCopies = samplers.bufferToImageCopies.size();
    // x = 2 lies inside the first block, so this is refused. The later update at (4, 4) covers
    // exactly the last block with its 8 bytes.
    operations->UploadTextureSubData2D(23, blocks.data(), 8, 0, 2, 0, 4, 4);
    EXPECT_EQ(compressedCopies, samplers.bufferToImageCopies.size());
    operations->UploadTextureSubData2D(23, blocks.data(), 8, 0, 4, 4, 4, 4);
    EXPECT_EQ(compressedCopies + 1, samplers.bufferToImageCopies.size());
}

TEST_F(VulkanTextureOperations, CopiesNeedBothTexturesAndStayInsideBothLevels)
{
    Upload2D(1, 8, 2);
    Upload2D(2, 8, 2);
    Upload2D(3, 4);
    ASSERT_NE(nullptr, ImageOf(3));
    // Cleared so that the indices below count only the copies made by this test's operations.
    driver.copyRegions.clear();

    operations->CopyTextureSlice(1, 0, 0, 2, 0, 0);
    ASSERT_EQ(1u, driver.copyRegions.size());
    EXPECT_EQ(8u, driver.copyRegions[0].extent.width);
    EXPECT_EQ(8u, driver.copyRegions[0].extent.height);
    EXPECT_EQ(0, driver.copyRegions[0].dstOffset.x);
    // The slice of mip 1 is that level's rectangle.
    operations->CopyTextureSlice(1, 0, 1, 3, 0, 0);
    // Level 1 of the 8x8 source is 4x4, which exactly fills texture 3.
    ASSERT_EQ(2u, driver.copyRegions.size());
    EXPECT_EQ(4u, driver.copyRegions[1].extent.width);

    // A 3x2 rectangle from (2, 1) to (5, 6). It ends at (8, 8), touching the far edges of the
    // destination, so the bounds check must accept an exact fit.
    operations->CopyTextureRegion(1, 0, 0, 2, 1, 3, 2, 2, 0, 0, 5, 6);
    ASSERT_EQ(3u, driver.copyRegions.size());
    EXPECT_EQ(2, driver.copyRegions[2].srcOffset.x);
    EXPECT_EQ(5, driver.copyRegions[2].dstOffset.x);
    EXPECT_EQ(6, driver.copyRegions[2].dstOffset.y);

    struct Refused
    {
        const char* what;
        TextureID source;
        int32_t sourceMip;
        int32_t x;
        int32_t width;
        TextureID destination;
        int32_t destinationElement;
    };
    // Each row breaks one condition. From x = 7 a width of 2 ends at 9, past the 8 texels of the
    // source; a width of 8 does not fit texture 3, which is 4 wide; mip 2 follows the last level,
    // 1; element 1 does not exist in a texture with one layer.
    const Refused refused[] = {
        {"unknown source", 9, 0, 0, 2, 2, 0},
        {"unknown destination", 1, 0, 0, 2, 9, 0},
        {"past the source", 1, 0, 7, 2, 2, 0},
        {"past the destination", 1, 0, 0, 8, 3, 0},
        {"mip beyond the chain", 1, 2, 0, 2, 2, 0},
        {"element beyond the layers", 1, 0, 0, 2, 2, 1},
        {"negative offset", 1, 0, -1, 2, 2, 0},
        {"empty width", 1, 0, 0, 0, 2, 0},
    };
    for (const Refused& r : refused)
        operations->CopyTextureRegion(r.source, 0, r.sourceMip, r.x, 0, r.width, 2, r.destination, r.destinationElement, 0, 0, 0);
    operations->CopyTextureSlice(9, 0, 0, 2, 0, 0);
    operations->CopyTextureFull(1, 9);
    // Still the three accepted copies: neither the rows nor the slice and full copies with an
    // unknown id recorded one.
    EXPECT_EQ(3u, driver.copyRegions.size());

    // Every mip of the full copy.
    operations->CopyTextureFull(1, 2);
    // Both textures have two mips, and each level adds one region: 3 + 2 = 5.
    EXPECT_EQ(5u, driver.copyRegions.size());
}

TEST_F(VulkanTextureOperations, DeletionSamplerSettingsAndNativeHandles)
{
    Upload2D(4, 4);
    ASSERT_NE(nullptr, ImageOf(4));
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(ImageOf(4)->image)), operations->GetNativeTexturePointer(4));
    EXPECT_EQ(nullptr, operations->GetNativeTexturePointer(5));

    TextureSamplerRecord params = {};
    params.filterMode = 0;
    params.wrapU = 1;
    params.wrapV = 2;
    params.anisoLevel = 4;
    params.comparisonMode = 2;
    operations->SetTextureParams(4, params);
    const SamplerKey key = manager->FindTexture(4)->samplerKey;
    EXPECT_EQ(4u, key.anisoLevel);
    EXPECT_EQ(0x90 | 0x8, key.filterAndWrap);
    // Id 0 has no record, so this call has to return without effect.
    operations->SetTextureParams(0, params);

    const int invalidations = device.invalidations;
    operations->DeleteTexture(4);
    EXPECT_EQ(nullptr, manager->FindTexture(4));
    EXPECT_EQ(nullptr, operations->GetNativeTexturePointer(4));
    // Descriptor sets may still refer to the deleted image, so deletion has them rewritten just as
    // an upload does.
    EXPECT_EQ(invalidations + 1, device.invalidations);
    // The id is gone by now. A second deletion, a name for the missing texture and a name for a
    // null surface must all return quietly; nothing is checked after them.
    operations->DeleteTexture(4);
    operations->SetTextureDebugName(4, "gone");
    operations->SetSurfaceDebugName(nullptr, "none");
}

TEST_F(VulkanTextureOperations, MipsOfASurfaceAreBlittedOutsideAPass)
{
    VKRenderSurface surface;
    surface.textureID = 30;
    surface.width = surface.height = 8;
    surface.depth = 1;
    surface.samples = 1;
    surface.colorSurface = 1;
    // The flag gives the surface a full chain: 8, 4, 2, 1, hence the four mips expected below.
    surface.flags = kVKSurfaceMipmapped;
    ASSERT_TRUE(surface.CreateColor(&recorder, manager.get(), 0));
    ASSERT_NE(nullptr, surface.GetImage(0));
    ASSERT_EQ(4u, surface.GetImage(0)->mipCount);
    // Each level after the first is blitted from an earlier one, so four mips take three blits.
    // Clearing here leaves only those to be counted.
    driver.blitRegions.clear();
    const int leaves = device.leaves;
    operations->GenerateMips(&surface);
    EXPECT_EQ(3u, driver.blitRegions.size());
    EXPECT_EQ(leaves + 1, device.leaves);
    operations->GenerateMips(nullptr);
    // The surface is a local and its image came from the manager, so it is given back before the
    // fixture takes the manager down.
    surface.ReleaseVulkanData(manager.get());
}

// Inside an open pass the chain cannot be blitted: the render-target state regenerates it as the
// pass ends.
TEST_F(VulkanTextureOperations, MipsAskedForInsideAPassAreBlittedWhenItEnds)
{
    VKViewportState viewport = {0, 0, 8, 8};
    VKFramebufferCache framebuffers{kDevice};
    RenderPassCache passes{kDevice};
    RenderTargetState state{&framebuffers, &passes, &viewport, false};
    // A second operations object is built because the table is copied at construction; the
    // fixture's own has no render-target state.
    VKTextureOperationsDevice d = device.Make(manager.get());
    d.renderTargets = &state;
    VKTextureOperations inPass(d);

    VKRenderSurface target;
    VKRenderSurface mipped;
    // Only target is bound below. The surface with mips stays outside the pass, because its chain
    // is what the test asks for.
    for (VKRenderSurface* surface : {&target, &mipped})
    {
        surface->textureID = surface == &target ? 31 : 32;
        surface->width = surface->height = 8;
        surface->depth = 1;
        surface->samples = 1;
        surface->colorSurface = 1;
        surface->flags = surface == &mipped ? kVKSurfaceMipmapped : 0u;
        ASSERT_TRUE(surface->CreateColor(&recorder, manager.get(), 0));
    }
    RenderTargetSetup setup = {};
    setup.color[0] = &target;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    VKAttachmentSurface* colors[] = {&target};
    state.SetRenderTargets(&recorder, setup, colors, nullptr);
    // SetRenderTargets only leaves the pass pending; this call opens it, as the next check
    // confirms.
    state.BeginPendingPass(&recorder);
    ASSERT_TRUE(state.IsPassOpen());

    driver.blitRegions.clear();
    inPass.GenerateMips(&mipped);
    // The request is held although mipped is not a target of the open pass: a blit may not be
    // recorded inside any render pass.
    EXPECT_TRUE(driver.blitRegions.empty());
    state.EndPass(&recorder, false, -1, 0);
    EXPECT_EQ(3u, driver.blitRegions.size());

    target.ReleaseVulkanData(manager.get());
    mipped.ReleaseVulkanData(manager.get());
    // The caches and the state are locals that go before the fixture's destructor runs, so the
    // released images are collected here, while the caches still exist.
    CompleteGpuWork();
    releaseQueue.Collect();
}

namespace
{
class VulkanLavapipeTextureOperations : public LavapipeTextureTest
{
protected:
    void SetUp() override
    {
        LavapipeTextureTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. The null
        // context is how this one learns that there is no manager or recorder to use.
        if (vulkan == nullptr)
            return;
        device.current = recorder;
        device.upload = recorder;
        operations.reset(new VKTextureOperations(device.Make(manager)));
    }

    CountingDevice device;
    std::unique_ptr<VKTextureOperations> operations;
};
}

// Two 8x8 RGBA8 textures: a 3x2 rectangle of the first at (1, 2) lands in the second at (4, 5);
// every other texel of the second keeps its own pattern.
TEST_F(VulkanLavapipeTextureOperations, ARegionCopyReadsBackAsTheComputedTexels)
{
    const std::vector<uint8_t> first = Pattern(8 * 8 * 4, 3);
    // The two seeds make every copied byte differ from the byte it replaces, so a copy that never
    // happened cannot pass.
    const std::vector<uint8_t> second = Pattern(8 * 8 * 4, 101);
    operations->UploadTexture2D(1, first.data(), int32_t(first.size()), 8, 8, kRGBA8, 1);
    operations->UploadTexture2D(2, second.data(), int32_t(second.size()), 8, 8, kRGBA8, 1);
    operations->CopyTextureRegion(1, 0, 0, 1, 2, 3, 2, 2, 0, 0, 4, 5);

    std::vector<uint8_t> expected = second;
    // Computes the result on the CPU: 12 bytes go from offset 68 to 176 for the first row and from
    // 100 to 208 for the second, a row being 32 bytes.
    for (uint32_t row = 0; row < 2; ++row)
        std::memcpy(&expected[((5 + row) * 8 + 4) * 4], &first[((2 + row) * 8 + 1) * 4], 3 * 4);

    VKTexture* texture = manager->FindTexture(2);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, texture->image);
    uint64_t size = 0;
    VKBufferResource* back = ReadBackChain(texture->image, size);
    ASSERT_NE(nullptr, back);
    // This ends and submits the recorder, so the uploads, the region copy and the read-back all
    // have to be recorded before it.
    const std::vector<uint8_t> read = SubmitAndRead(back, size);
    EXPECT_EQ(std::string::npos, FirstDifference(expected, read)) << "byte " << FirstDifference(expected, read);
}
