// Vulkan vertex declarations and the vertex layout cache: the channel mask, one declaration per
// distinct layout (also when threads ask at once), the per-frame merge and the release of every
// declaration with the cache.
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Counts what the Vulkan cache creates and deletes.
class CountingLayoutCache : public VKVertexLayoutCache
{
public:
    ~CountingLayoutCache() override { Clear(); }
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override
    {
        ++created;
        return VKVertexLayoutCache::CreateVertexDeclaration(layout);
    }
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++deleted;
        VKVertexLayoutCache::DeleteVertexDeclaration(declaration);
    }
};

struct Layout
{
    ChannelInfo channels[kShaderChannelCount];
};

Layout MakeLayout(uint32_t presentMask, uint8_t stream = 0)
{
    Layout layout;
    std::memset(&layout, 0, sizeof(layout));
    uint8_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((presentMask >> i) & 1)
        {
            layout.channels[i] = ChannelInfo{stream, offset, kVertexFormatFloat, 3};
            offset += 12;
        }
    return layout;
}
}

TEST(VulkanVertexDeclaration, KeepsTheChannelsAndMasksThePresentOnes)
{
    struct Case
    {
        uint32_t present;
        uint32_t expectedMask;
    };
    const Case cases[] = {{0b1011, 0b1011}, {0, 0}, {0xFF, 0xFF}, {0x80, 0x80}};
    for (const Case& c : cases)
    {
        const Layout layout = MakeLayout(c.present, 2);
        VKVertexLayoutCache cache;
        VKVertexDeclaration* declaration = static_cast<VKVertexDeclaration*>(cache.GetVertexDeclaration(&layout));
        ASSERT_NE(nullptr, declaration);
        EXPECT_EQ(c.expectedMask, declaration->channelMask) << c.present;
        EXPECT_EQ(0, std::memcmp(layout.channels, declaration->channels, sizeof(layout.channels)));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(declaration) % 16);
    }
    // Only the dimension byte counts: a channel with a stream and offset but no dimension is absent.
    Layout partial = MakeLayout(0b1);
    partial.channels[2] = ChannelInfo{1, 8, kVertexFormatFloat, 0};
    VKVertexLayoutCache cache;
    EXPECT_EQ(0b1u, static_cast<VKVertexDeclaration*>(cache.GetVertexDeclaration(&partial))->channelMask);
}

TEST(VulkanVertexDeclaration, OneDeclarationPerLayoutAcrossTheMerge)
{
    CountingLayoutCache cache;
    const Layout a = MakeLayout(0b11), b = MakeLayout(0b111), streamB = MakeLayout(0b11, 1);
    VertexDeclaration* first = cache.GetVertexDeclaration(&a);
    EXPECT_EQ(first, cache.GetVertexDeclaration(&a));
    VertexDeclaration* second = cache.GetVertexDeclaration(&b);
    VertexDeclaration* third = cache.GetVertexDeclaration(&streamB);
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
    EXPECT_EQ(3, cache.created.load());
    EXPECT_EQ(3, cache.GetNewDeclarationCount());
    cache.MergeNewDeclarations();
    EXPECT_EQ(0, cache.GetNewDeclarationCount());
    EXPECT_EQ(3, cache.GetDeclarationCount());
    // The merged declarations answer as before; a new layout waits for the next merge.
    EXPECT_EQ(first, cache.GetVertexDeclaration(&a));
    EXPECT_EQ(third, cache.GetVertexDeclaration(&streamB));
    const Layout c = MakeLayout(0b1001);
    cache.GetVertexDeclaration(&c);
    EXPECT_EQ(1, cache.GetNewDeclarationCount());
    EXPECT_EQ(4, cache.created.load());
    // Clearing deletes each once, from both maps; later requests make fresh ones.
    cache.Clear();
    EXPECT_EQ(4, cache.deleted.load());
    EXPECT_EQ(0, cache.GetDeclarationCount());
    cache.GetVertexDeclaration(&a);
    EXPECT_EQ(5, cache.created.load());
}

TEST(VulkanVertexDeclaration, ThreadsAskingAtOnceShareOneDeclarationPerLayout)
{
    std::atomic<int> deleted{0};
    {
        CountingLayoutCache cache;
        constexpr int kLayouts = 8, kThreads = 4;
        std::vector<Layout> layouts;
        for (int i = 0; i < kLayouts; ++i)
            layouts.push_back(MakeLayout(uint32_t(i + 1)));
        std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(kLayouts));
        // The merge runs at the device's synchronisation point, between two bursts of lookups:
        // the main map is read without a lock and never changes under a reader.
        for (int burst = 0; burst < 2; ++burst)
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t, burst]() {
                    for (int round = 0; round < 200; ++round)
                    {
                        const int i = (round + t) % kLayouts;
                        VertexDeclaration* declaration = cache.GetVertexDeclaration(&layouts[i]);
                        if ((burst > 0 || round >= kLayouts) && seen[t][i] != declaration)
                            seen[t][i] = nullptr;
                        else if (burst == 0 && round < kLayouts)
                            seen[t][i] = declaration;
                    }
                });
            for (std::thread& thread : threads)
                thread.join();
            cache.MergeNewDeclarations();
        }
        EXPECT_EQ(kLayouts, cache.created.load());
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLayouts; ++i)
            {
                EXPECT_NE(nullptr, seen[t][i]);
                EXPECT_EQ(seen[0][i], seen[t][i]);
            }
        cache.Clear();
        deleted = cache.deleted.load();
    }
    EXPECT_EQ(8, deleted.load());
}
