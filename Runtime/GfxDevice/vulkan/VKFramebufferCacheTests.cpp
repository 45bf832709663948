// The framebuffer cache: keys that differ only in the render pass, views beyond the count that
// never take part, erasing by view, retry after a failed creation, destruction, and lookups and
// erases from several threads.
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"

#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

FramebufferKey Key(uint64_t renderPass, std::vector<uint64_t> views, uint32_t layers = 1)
{
    FramebufferKey key;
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
    const VkFramebufferCreateInfo& info = driver.framebufferInfos[0];
    EXPECT_EQ(0x77u, HandleToU64(info.renderPass));
    EXPECT_EQ(2u, info.attachmentCount);
    EXPECT_EQ(64u, info.width);
    EXPECT_EQ(32u, info.height);
    EXPECT_EQ(1u, info.layers);

    FramebufferKey stray = Key(0x77, {0x1, 0x2});
    stray.views[5] = 0x99;
    EXPECT_EQ(first, cache.GetOrCreateFramebuffer(stray));
    EXPECT_EQ(first, cache.GetOrCreateFramebuffer(Key(0x77, {0x1, 0x2})));
    EXPECT_EQ(1u, driver.framebufferInfos.size());

    FramebufferKey wider = Key(0x77, {0x1, 0x2});
    wider.width = 65;
    const FramebufferKey others[] = {Key(0x78, {0x1, 0x2}), Key(0x77, {0x2, 0x1}), Key(0x77, {0x1}), Key(0x77, {0x1, 0x2}, 6), wider};
    std::vector<uint64_t> made = {first};
    for (const FramebufferKey& key : others)
        made.push_back(cache.GetOrCreateFramebuffer(key));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made.end(), std::unique(made.begin(), made.end()));
    EXPECT_EQ(6u, cache.GetFramebufferCount());
    EXPECT_EQ(6u, driver.framebufferInfos[4].layers);
}

TEST(VulkanFramebufferCache, ErasingAViewDestroysExactlyTheFramebuffersUsingIt)
{
    FakeVulkanDriver driver;
    {
        VKFramebufferCache cache(kDevice);
        const uint64_t withA = cache.GetOrCreateFramebuffer(Key(0x77, {0xA, 0xB}));
        const uint64_t alsoA = cache.GetOrCreateFramebuffer(Key(0x78, {0xC, 0xA}));
        FramebufferKey onlyC = Key(0x77, {0xC});
        // A stale view past the count is not a use.
        onlyC.views[1] = 0xA;
        const uint64_t withoutA = cache.GetOrCreateFramebuffer(onlyC);
        cache.EraseFramebuffersUsingView(0xA);
        std::vector<uint64_t> destroyed = driver.destroyedFramebuffers;
        std::sort(destroyed.begin(), destroyed.end());
        EXPECT_EQ((std::vector<uint64_t>{std::min(withA, alsoA), std::max(withA, alsoA)}), destroyed);
        EXPECT_EQ(1u, cache.GetFramebufferCount());
        EXPECT_EQ(withoutA, cache.GetOrCreateFramebuffer(onlyC));
        // The erased key is made again on request.
        EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0xA, 0xB})));
        EXPECT_EQ(4u, driver.framebufferInfos.size());
        driver.destroyedFramebuffers.clear();
    }
    // The cache's end takes the rest.
    EXPECT_EQ(2u, driver.destroyedFramebuffers.size());
}

TEST(VulkanFramebufferCache, AFailedCreationIsTriedAgainOnTheNextRequest)
{
    FakeVulkanDriver driver;
    VKFramebufferCache cache(kDevice);
    driver.createFramebufferResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_EQ(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0x1})));
    driver.createFramebufferResult = VK_SUCCESS;
    EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x77, {0x1})));
    EXPECT_EQ(2u, driver.framebufferInfos.size());
    EXPECT_EQ(1u, cache.GetFramebufferCount());
}

TEST(VulkanFramebufferCache, LookupsAndErasesFromSeveralThreads)
{
    FakeVulkanDriver driver;
    VKFramebufferCache cache(kDevice);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                const uint64_t view = 0x100 + uint64_t((i + t) % 7);
                if (i % 5 == t)
                    cache.EraseFramebuffersUsingView(view);
                else
                    EXPECT_NE(0u, cache.GetOrCreateFramebuffer(Key(0x70 + uint64_t(t % 2), {view, 0x200})));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.GetFramebufferCount(), 14u);
    EXPECT_EQ(driver.framebufferInfos.size(), driver.destroyedFramebuffers.size() + cache.GetFramebufferCount());
}
