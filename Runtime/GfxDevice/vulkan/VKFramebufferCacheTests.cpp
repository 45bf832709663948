// The framebuffer cache: keys that differ only in the render pass, views beyond the count that
// never take part, erasing by view, retry after a failed creation, destruction, and lookups and
// erases from several threads.
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// The tests run the framebuffer cache and the key-building functions against a fake Vulkan driver
// that lists every framebuffer create info and every destroyed handle, so the cache's answers can
// be checked against the calls it made. The first group writes its keys by hand through Key. The
// fixture group starts from a render pass set-up, images and scripted surfaces, and checks the key
// and the record that come out. The driver is declared before any cache or recorder that uses it,
// so that it is still there when their destructors run.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Gives a 64 by 32 key whose attachment count is the number of views passed. The views are copied
// without a bound check, so a test must not pass more than the key's array holds.
FramebufferKey Key(uint64_t renderPass, std::vector<uint64_t> views, uint32_t layers = 1)
{
    FramebufferKey key;
    // Clears the view slots past the count as well, so a value found there is one that a test put
    // there on purpose.
    std::memset(&key, 0, sizeof(key));
    key.attachmentCount = static_cast<uint32_t>(views.size());
    key.width = 64;
    key.height = 32;
    key.renderPass = renderPass;
    for (size_t i = 0; i < views.size(); ++i)
        key.views[i] = views[i];
    key.layers = layers;
    return key;
}
}

TEST(VulkanFramebufferCache, EqualKeysShareAFramebufferAndEveryFieldSeparates)
{
    FakeVulkanDriver driver;
    VKFramebufferCache cache(kDevice);
    const uint64_t first = cache.GetOrCreateFramebuffer(Key(0x77, {0x1, 0x2}));
    ASSERT_NE(0u, first);
    ASSERT_EQ(1u, driver.framebufferInfos.size());
    // The reference is read before the next creation, which can grow the list and move its
    // elements.
    const VkFramebufferCreateInfo& info = driver.framebufferInfos[0];
    EXPECT_EQ(0x77u, HandleToU64(info.renderPass));
    EXPECT_EQ(2u, info.attachmentCount);
    EXPECT_EQ(64u, info.width);
    EXPECT_EQ(32u, info.height);
    EXPECT_EQ(1u, info.layers);

    // The key counts two views, so slot 5 lies outside them. The lookup has to return the first
    // framebuffer and leave the driver's list at one entry.
    FramebufferKey stray = Key(0x77, {0x1, 0x2});
    stray.views[5] = 0x99;
    EXPECT_EQ(first, cache.GetOrCreateFramebuffer(stray));
    EXPECT_EQ(first, cache.GetOrCreateFramebuffer(Key(0x77, {0x1, 0x2})));
    EXPECT_EQ(1u, driver.framebufferInfos.size());

    FramebufferKey wider = Key(0x77, {0x1, 0x2});
    wider.width = 65;
    // Each key departs from the first in one way: render pass, view order, view count, layers,
    // then width. Swapped views must separate because a view's position is its attachment index.
    const FramebufferKey others[] = {Key(0x78, {0x1, 0x2}), Key(0x77, {0x2, 0x1}), Key(0x77, {0x1}), Key(0x77, {0x1, 0x2}, 6), wider};
    std::vector<uint64_t> made = {first};
    for (const FramebufferKey& key : others)
        made.push_back(cache.GetOrCreateFramebuffer(key));
    // Sorting puts equal handles side by side, so unique returns the end only if all six handles
    // differ.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made.end(), std::unique(made.begin(), made.end()));
    EXPECT_EQ(6u, cache.GetFramebufferCount());
    // The first key made entry 0 and the others follow in array order, so the six-layer key,
    // fourth among them, is entry 4.
    EXPECT_EQ(6u, driver.framebufferInfos[4].layers);
}

TEST(VulkanFramebufferCache, ErasingAViewDestroysExactlyTheFramebuffersUsingIt)
{
    FakeVulkanDriver driver;
    {
        // The inner scope ends the cache while the driver still lives, so what the cache's
        // destructor destroys can be counted afterwards.
        VKFramebufferCache cache(kDevice);
        // 0xA sits in slot 0 of this key and in slot 1 of the next, under another render pass, so
        // an erase that looked at one slot or one pass would miss a framebuffer.
        const uint64_t withA = cache.GetOrCreateFramebuffer(Key(0x77, {0xA, 0xB}));
        const uint64_t alsoA = cache.GetOrCreateFramebuffer(Key(0x78, {0xC, 0xA}));
        FramebufferKey onlyC = Key(0x77, {0xC});
        // A stale view past the count is not a use.
        onlyC.views[1] = 0xA;
        const uint64_t withoutA = cache.GetOrCreateFramebuffer(onlyC);
        cache.EraseFramebuffersUsingView(0xA);
        // Sorted on a copy, with the expected pair put in order by min and max, because the order
        // of destruction is not part of what is checked.
        std::vector<uint64_t> destroyed = driver.destroyedFramebuffers;
        std::sort(destroyed.begin(), destroyed.end());
        EXPECT_EQ((std::vector<uint64_t>{std::min(withA, alsoA), std::max(withA, alsoA)}), destroyed);
        EXPECT_EQ(1u, cache.GetFramebufferCount());
        // The same handle comes back, which shows that the entry survived the erase and was not
        // made anew.
        EXPECT_EQ(withoutA, cache.GetOrCreateFramebuffer(onlyC));
        // The erased key is made again on request.
        EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0xA, 0xB})));
        // Three creations before the erase and one for the remade key; the lookup of onlyC was a
        // hit and added none.
        EXPECT_EQ(4u, driver.framebufferInfos.size());
        // Forgets the two erased framebuffers, so the count after the scope covers just the
        // survivor and the remade one.
        driver.destroyedFramebuffers.clear();
    }
    // The cache's end takes the rest.
    EXPECT_EQ(2u, driver.destroyedFramebuffers.size());
}

// A failure has to come back as 0 and leave no entry behind; a stored 0 would be handed out again
// once the driver has recovered.
TEST(VulkanFramebufferCache, AFailedCreationIsTriedAgainOnTheNextRequest)
{
    FakeVulkanDriver driver;
    VKFramebufferCache cache(kDevice);
    driver.createFramebufferResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_EQ(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0x1})));
    driver.createFramebufferResult = VK_SUCCESS;
    EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0x1})));
    // The fake lists the failed attempt too, so two infos stand against one cached framebuffer.
    EXPECT_EQ(2u, driver.framebufferInfos.size());
    EXPECT_EQ(1u, cache.GetFramebufferCount());
}

// Four threads share one cache, mixing lookups with erases of the same views. The handles
// themselves cannot be compared, since another thread may erase an entry at any moment, so the
// checks rest on totals taken after the join.
TEST(VulkanFramebufferCache, LookupsAndErasesFromSeveralThreads)
{
    FakeVulkanDriver driver;
    VKFramebufferCache cache(kDevice);
    std::vector<std::thread> threads;
    // The index is captured by copy because the loop goes on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                // The views run from 0x100 to 0x106, and the offset by t makes the threads meet on
                // the same views at different steps.
                const uint64_t view = 0x100 + uint64_t((i + t) % 7);
                // One step in five erases, at a different remainder for each thread: thread 2
                // erases at i = 2, 7, 12 and so on, 100 times in 500.
                if (i % 5 == t)
                    cache.EraseFramebuffersUsingView(view);
                else
                    EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x70 + uint64_t(t % 2), {view, 0x200})));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Seven views times two render passes, 0x70 and 0x71, give at most 14 distinct keys.
    EXPECT_LE(cache.GetFramebufferCount(), 14u);
    // Each framebuffer created must be either destroyed or still cached. Two threads making the
    // same key at once and dropping one result would break this sum.
    EXPECT_EQ(driver.framebufferInfos.size(), driver.destroyedFramebuffers.size() + cache.GetFramebufferCount());
}

// Framebuffers from render-target set-ups ------------------------------------------------------

namespace
{
// Holds what the key builder needs: a set-up, a recorder and images that it owns. A test fills the
// set-up with Attach in the same order as its surfaces array, because the two are matched by
// index.
class VulkanFramebufferRecords : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the images go while the driver and the
    // recorder still exist.
    ~VulkanFramebufferRecords() override
    {
        for (VKImage* image : m_Images)
            VKResource::DestroyResourceNow(image);
    }
    VKImage* Image(uint32_t width, uint32_t height, uint32_t layers)
    {
        VKImage* image = KAVRI_NEW(VKImage, kMemGfxDevice)(nullptr, kDevice, nullptr, nullptr);
        // Gives each image of a test its own handle: 0x900 for the first, 0x901 for the second.
        image->image = 0x900 + m_Images.size();
        image->format = VK_FORMAT_R8G8B8A8_UNORM;
        image->aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        image->width = width;
        image->height = height;
        image->depth = 1;
        image->layerCount = layers;
        image->mipCount = 4;
        // The layout that the release test expects an image to return to.
        image->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        image->accessMask = AccessMaskForLayout(image->layout);
        m_Images.push_back(image);
        return image;
    }
    void Attach(int32_t storeAction, RenderTargetPlacement placement)
    {
        RenderPassAttachment attachment = {};
        attachment.storeAction = storeAction;
        attachment.placement = placement;
        setup.attachments.push_back(attachment);
    }

    FakeVulkanDriver driver;
    RenderPassSetup setup;
    VKCommandRecorder recorder{kDevice, 0, true};

private:
    std::vector<VKImage*> m_Images;
};
}

// With mip 2 selected, 256 by 128 becomes 64 by 32. The second attachment is left at mip 0 and one
// layer, which shows that it has no say in the size or the layer count.
TEST_F(VulkanFramebufferRecords, SizeFollowsTheFirstAttachmentsMipAndLayersItsSliceSelection)
{
    ScriptedAttachmentSurface cube(Image(256, 128, 6), 0xA1);
    ScriptedAttachmentSurface depth(Image(256, 128, 1), 0xA2);
    VKAttachmentSurface* surfaces[] = {&cube, &depth};
    // The arguments are slice, mip and face. A slice of -1 selects all of them, so the key takes
    // the image's six layers.
    Attach(0, RenderTargetPlacement::Make(-1, 2, -1));
    Attach(0, RenderTargetPlacement::Make(0, 0, -1));
    FramebufferKey key;
    FramebufferRecord record;
    BuildFramebufferKey(&recorder, setup, surfaces, 0xF1, -1, key, record);
    EXPECT_EQ(64u, key.width);
    EXPECT_EQ(32u, key.height);
    EXPECT_EQ(6u, key.layers);
    EXPECT_EQ(0xF1u, key.renderPass);
    ASSERT_EQ(2u, key.attachmentCount);
    EXPECT_EQ(0xA1u, key.views[0]);
    EXPECT_EQ(0xA2u, key.views[1]);
    EXPECT_EQ(2u, record.attachmentCount);
    EXPECT_EQ(2, record.attachments[0].mip);

    // One chosen slice brings the layers down to 1, and mip 0 restores the full width of 256. Key
    // and record are reused uncleared, so the second build has to overwrite what the first left.
    setup.attachments[0].placement = RenderTargetPlacement::Make(3, 0, 2);
    BuildFramebufferKey(&recorder, setup, surfaces, 0xF1, -1, key, record);
    EXPECT_EQ(1u, key.layers);
    EXPECT_EQ(256u, key.width);
    EXPECT_EQ(2, record.attachments[0].face);
    EXPECT_EQ(3, record.attachments[0].slice);
}

TEST_F(VulkanFramebufferRecords, ResolveViewsFollowTheMainOnesOnlyForResolvingStoreActionsAndMissingViewsAreLeftOut)
{
    // The surface takes its view and then its resolve view; the second surface's view of 0 stands
    // for a missing one.
    ScriptedAttachmentSurface multisampled(Image(64, 64, 1), 0xA1, 0xC1);
    ScriptedAttachmentSurface missing(Image(64, 64, 1), 0);
    ScriptedAttachmentSurface plain(Image(64, 64, 1), 0xA3);
    VKAttachmentSurface* surfaces[] = {&multisampled, &missing, &plain};
    Attach(0, RenderTargetPlacement::Make(0, 0, -1));
    Attach(0, RenderTargetPlacement::Make(0, 0, -1));
    Attach(0, RenderTargetPlacement::Make(0, 0, -1));
    struct Case
    {
        int32_t storeAction;
        std::vector<uint64_t> views;
    };
    // Actions 1 and 2 append the resolve view 0xC1 after the main views, while 0 and 3 do not. The
    // missing second view leaves no gap, so 0xA3 moves up to slot 1.
    const Case cases[] = {{0, {0xA1, 0xA3}}, {1, {0xA1, 0xA3, 0xC1}}, {2, {0xA1, 0xA3, 0xC1}}, {3, {0xA1, 0xA3}}};
    LogTestCapture capture;
    capture.passThrough = false;
    for (const Case& c : cases)
    {
        setup.attachments[0].storeAction = c.storeAction;
        FramebufferKey key;
        FramebufferRecord record;
        BuildFramebufferKey(&recorder, setup, surfaces, 0xF1, -1, key, record);
        EXPECT_EQ(c.views, std::vector<uint64_t>(key.views, key.views + key.attachmentCount)) << c.storeAction;
        EXPECT_EQ(key.attachmentCount, record.attachmentCount);
    }
    // The depth attachment is never resolved by the pass, so it gives no resolve view.
    setup.attachments[0].storeAction = 1;
    // Makes the surface with the resolve view the depth attachment, so store action 1, which gave
    // three views above, now gives two.
    setup.depthAttachmentIndex = 0;
    FramebufferKey key;
    FramebufferRecord record;
    BuildFramebufferKey(&recorder, setup, surfaces, 0xF1, -1, key, record);
    EXPECT_EQ((std::vector<uint64_t>{0xA1, 0xA3}), std::vector<uint64_t>(key.views, key.views + key.attachmentCount));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Missing Vulkan framebuffer attachment image?"));
}

// The same set-up and surfaces are looked up under two render passes and then again under the
// first, which has to give the first framebuffer back.
TEST_F(VulkanFramebufferRecords, RecordsComeFromTheCacheAndReleasingThemRestoresImageViewsLayouts)
{
    VKFramebufferCache cache(kDevice);
    VKImage* texture = Image(64, 64, 1);
    ScriptedAttachmentSurface direct(Image(64, 64, 1), 0xA1, 0, 0x20);
    VKAttachmentSurface* surfaces[] = {&direct};
    Attach(0, RenderTargetPlacement::Make(0, 0, -1));
    FramebufferRecord first = GetOrCreateFramebuffer(&cache, &recorder, setup, surfaces, 0xF1, -1);
    FramebufferRecord second = GetOrCreateFramebuffer(&cache, &recorder, setup, surfaces, 0xF2, -1);
    EXPECT_NE(0u, first.framebuffer);
    EXPECT_NE(first.framebuffer, second.framebuffer);
    EXPECT_EQ(first.framebuffer, GetOrCreateFramebuffer(&cache, &recorder, setup, surfaces, 0xF1, -1).framebuffer);
    EXPECT_EQ(0x20, HasFlaggedAttachment(first));

    // An attachment taken from an image goes back to the image's layout; a direct view needs nothing.
    first.attachments[first.attachmentCount] = EmptyAttachmentView();
    AttachmentView& fromImage = first.attachments[first.attachmentCount++];
    fromImage.image = texture;
    fromImage.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    fromImage.accessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    fromImage.face = 0;
    fromImage.slice = 0;
    fromImage.mip = 1;
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    // Drops whatever beginning the command buffer recorded, so the barrier counted below comes
    // from the release.
    driver.imageBarriers.clear();
    driver.imageBarrierStages.clear();
    ReleaseFramebufferRecord(&recorder, first);
    ASSERT_EQ(1u, driver.imageBarriers.size());
    // The old layout is the one kept in the record, and the new one is the layout the image itself
    // carries.
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, driver.imageBarriers[0].oldLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, driver.imageBarriers[0].newLayout);
    EXPECT_EQ(1u, driver.imageBarriers[0].subresourceRange.baseMipLevel);
    EXPECT_EQ(std::make_pair(0x1F00u, 0x80u), driver.imageBarrierStages[0]);
    EXPECT_EQ(0u, first.framebuffer);
    EXPECT_EQ(0u, first.attachmentCount);
    EXPECT_EQ(0, HasFlaggedAttachment(first));
}
