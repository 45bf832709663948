// The render-state caches: one object per distinct description byte pattern, growth, padding as
// part of the key, and concurrent requests.
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"

#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Checks that the caches hand out one object for equal description bytes, both through the typed
// calls of VKStateCaches and on a bare VKStateCache with a counting factory. The two builders zero
// the whole struct before setting fields, so two descriptions built from the same argument agree
// byte for byte. The bare-cache tests share the s_Created counter and set it to zero before their
// first request. The remaining tests judge by pointer identity and by the live and bucket counts.
GfxBlendState Blend(uint8_t seed)
{
    GfxBlendState desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.renderTarget[0].writeMask = 15;
    desc.renderTarget[0].srcBlend = seed;
    // Seeds from 16 up also change the second target: seed 16 gives srcBlend 16 and dstBlend 1,
    // while seeds 0 to 15 leave dstBlend at 0.
    desc.renderTarget[1].dstBlend = uint8_t(seed >> 4);
    return desc;
}

// Filled in place: a copy of a struct need not carry its padding bytes along.
void MakeRaster(GfxRasterState& desc, int32_t cull)
{
    std::memset(&desc, 0, sizeof(desc));
    desc.cullMode = cull;
    desc.depthClip = 1;
}

// Atomic because the concurrent test may enter the factory from several threads.
std::atomic<int> s_Created{0};
// Ignores the description and returns a bare 16-byte block. Blocks alive at the same time have
// different addresses, so the tests can tell objects apart by pointer.
void* CountingCreate(const void* desc)
{
    s_Created.fetch_add(1);
    // The cache frees its objects under the device label at teardown.
    return KAVRI_MALLOC_ALIGNED(kMemGfxDevice, 16, 16);
}
}

TEST(VulkanStateCaches, EqualDescriptionsShareOneObjectAcrossKinds)
{
    VKStateCaches caches;
    const GfxBlendState a = Blend(3);
    // A second variable with the same bytes, so a match below comes from the content and not from
    // the address of the description.
    const GfxBlendState b = Blend(3);
    const DeviceBlendState* first = caches.CreateBlendState(a);
    EXPECT_EQ(first, caches.CreateBlendState(b));
    EXPECT_EQ(0, std::memcmp(&first->sourceState, &a, sizeof(a)));
    EXPECT_NE(first, caches.CreateBlendState(Blend(4)));

    GfxDepthState depth = {1, 4};
    const DeviceDepthState* depthState = caches.CreateDepthState(depth);
    EXPECT_EQ(depthState, caches.CreateDepthState(depth));
    EXPECT_EQ(4, depthState->sourceState.depthFunc);
    GfxStencilState stencil;
    std::memset(&stencil, 0, sizeof(stencil));
    stencil.readMask = 0xFF;
    // The two calls may run in either order; whichever is first creates the object and the other
    // finds it.
    EXPECT_EQ(caches.CreateStencilState(stencil), caches.CreateStencilState(stencil));
    GfxRasterState back, again, front;
    MakeRaster(back, 2);
    MakeRaster(again, 2);
    MakeRaster(front, 1);
    const DeviceRasterState* raster = caches.CreateRasterState(back);
    EXPECT_EQ(raster, caches.CreateRasterState(again));
    EXPECT_NE(raster, caches.CreateRasterState(front));
}

TEST(VulkanStateCaches, PaddingBytesAreKeyBytes)
{
    GfxRasterState padded;
    MakeRaster(padded, 2);
    EXPECT_TRUE(RasterStatePaddingIsZero(padded));
    // The last byte belongs to no field, which is why the padding check turns false while cullMode
    // and depthClip keep their values.
    reinterpret_cast<uint8_t*>(&padded)[sizeof(padded) - 1] = 7;
    EXPECT_FALSE(RasterStatePaddingIsZero(padded));
    // The map itself compares every byte: a difference between fields is another key.
    VKStateCache cache(sizeof(GfxRasterState));
    GfxRasterState clean;
    MakeRaster(clean, 2);
    // The counter is shared by the whole test program and may hold another test's total.
    s_Created = 0;
    void* a = cache.GetOrCreate(&clean, CountingCreate);
    void* b = cache.GetOrCreate(&padded, CountingCreate);
    EXPECT_NE(a, b);
    EXPECT_EQ(2, s_Created.load());
#if !defined(NDEBUG)
    // Without NDEBUG the typed call dies on nonzero padding, whereas the bare map above just
    // treats it as another key.
    VKStateCaches caches;
    EXPECT_DEATH(caches.CreateRasterState(padded), "");
#endif
}

TEST(VulkanStateCaches, SeventeenthDescriptionRebuildsTheMapAndPointersStay)
{
    VKStateCaches caches;
    VKStateCache& cache = caches.GetBlendCacheForTests();
    // 32 buckets take 16 descriptions unchanged; the seventeenth passes half full and doubles the
    // table to 64.
    EXPECT_EQ(32u, cache.GetBucketCountForTests());
    std::vector<const DeviceBlendState*> objects;
    for (uint8_t i = 0; i < 16; ++i)
        objects.push_back(caches.CreateBlendState(Blend(i)));
    EXPECT_EQ(32u, cache.GetBucketCountForTests());
    objects.push_back(caches.CreateBlendState(Blend(16)));
    EXPECT_EQ(64u, cache.GetBucketCountForTests());
    EXPECT_EQ(17u, cache.GetLiveCountForTests());
    // Looks every description up again after the rebuild: the entries moved to new buckets, but
    // the objects must keep their addresses because callers hold on to them.
    for (uint8_t i = 0; i < 17; ++i)
        EXPECT_EQ(objects[i], caches.CreateBlendState(Blend(i))) << int(i);
    for (int i = 17; i < 200; ++i)
        caches.CreateBlendState(Blend(uint8_t(i)));
    EXPECT_EQ(200u, cache.GetLiveCountForTests());
    // Doubling whenever the table is more than half full gives 64, 128, 256 and, past 128 entries,
    // 512. The 200 entries therefore end at 512.
    EXPECT_EQ(512u, cache.GetBucketCountForTests());
    std::set<const DeviceBlendState*> distinct(objects.begin(), objects.end());
    EXPECT_EQ(17u, distinct.size());
}

TEST(VulkanStateCaches, ConcurrentRequestsCreateEachObjectOnce)
{
    constexpr int kThreads = 6;
    constexpr int kDescriptions = 40;
    constexpr int kRounds = 50;
    // Sized in full before the threads start. Each thread writes only its own row, so the rows
    // need no lock.
    std::vector<std::vector<void*>> seen(kThreads, std::vector<void*>(kDescriptions));
    std::vector<void*> objects;
    {
        VKStateCache cache(sizeof(GfxBlendState));
        s_Created = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&cache, &seen, t]() {
                for (int round = 0; round < kRounds; ++round)
                    for (int d = 0; d < kDescriptions; ++d)
                    {
                        // Shifts each thread's starting point by 7, so thread 1 begins at 7 and
                        // thread 5 at 35. The threads meet on the same descriptions at different
                        // moments and still cover all 40 in each round.
                        const int index = (d + t * 7) % kDescriptions;
                        const GfxBlendState desc = Blend(uint8_t(index));
                        void* object = cache.GetOrCreate(&desc, CountingCreate);
                        // The first round records the pointer and later rounds compare with it. A
                        // mismatch stores null, which no later round turns back into a valid
                        // pointer, so it is still visible at the end.
                        if (round == 0)
                            seen[t][index] = object;
                        else if (seen[t][index] != object)
                            seen[t][index] = nullptr;
                    }
            });
        for (std::thread& thread : threads)
            thread.join();
        // 6 threads times 50 rounds times 40 descriptions make 12000 requests, yet the factory may
        // run only 40 times.
        EXPECT_EQ(kDescriptions, s_Created.load());
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0], seen[t]);
        for (int d = 0; d < kDescriptions; ++d)
            objects.push_back(seen[0][d]);
    }
    // The cache is gone by now, so the pointers are only compared with null, the mark of a
    // mismatch, and not followed.
    for (void* object : objects)
        EXPECT_NE(nullptr, object);
}
