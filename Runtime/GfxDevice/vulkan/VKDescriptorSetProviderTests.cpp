// Descriptor set layouts and providers on the fake driver: sharing and release of providers, the
// bindings the driver is given, the erasable map's growth and shrinking, set lookups and their
// length-limited comparison, sets dropped on resource events and reused, the pool sizes and their
// limits, and lookups from several threads.
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"

#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Never dereferenced by these tests; it only has to be a non-null handle that the fake driver
// accepts.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Zeroes the whole key first, since keys are compared as raw bytes and leftovers behind the used
// words would make equal keys differ. Takes at most 32 words, as nothing checks the bound.
DescriptorSetLayoutKey Key(std::vector<uint32_t> words)
{
    DescriptorSetLayoutKey key;
    std::memset(&key, 0, sizeof(key));
    for (uint32_t word : words)
        key.bindings[key.bindingCount++] = word;
    return key;
}

// The shortest key that still differs by its argument, for tests that need distinct layouts but
// don't care what is in them.
DescriptorSetLayoutKey UniformKey(uint32_t binding)
{
    return Key({PackDescriptorBinding(binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT)});
}

// A description of buffers (or views) at the given bindings, each naming its handle.
DescriptorWriteDescription Describe(VKDescriptorSetProvider& provider, std::vector<std::pair<uint32_t, uint64_t>> bound,
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
{
    DescriptorWriteDescription description;
    // The unused bytes inside a payload and the bindings left out below the highest one are hashed
    // too, so they must be zero for two equal descriptions to match.
    std::memset(&description, 0, sizeof(description));
    uint32_t highest = 0;
    for (const auto& [binding, handle] : bound)
    {
        // The handle has to land where the provider looks for it when a resource is destroyed: in
        // imageView for these types, at the start of the payload for the others.
        if (type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || type == VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT)
            description.payloads[binding].image.imageView = U64ToHandle<VkImageView>(handle);
        else
        {
            description.payloads[binding].buffer.buffer = U64ToHandle<VkBuffer>(handle);
            description.payloads[binding].buffer.range = 256;
        }
        description.types[binding] = uint8_t(type);
        description.mask |= 1u << binding;
        highest = binding > highest ? binding : highest;
    }
    description.layout = HandleToU64(provider.GetLayout());
    // Bindings 0 and 2 give (2 + 1) x 24 = 72 bytes, so the gap at binding 1 is part of the
    // comparison.
    description.length = uint16_t((highest + 1) * sizeof(DescriptorPayload));
    return description;
}

// Each new description leaves a replaced map waiting for deferred destruction, and tests that look
// up sets clear these before they end. The map a provider currently uses is not in that queue, so
// this may run while providers are alive.
void FreeRetiredMaps()
{
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}
}

TEST(VulkanDescriptorSetLayoutCache, EqualKeysShareOneProviderUntilTheLastRelease)
{
    // Declared before the cache so that it is destroyed after it: the cache's destructor still
    // calls the driver to destroy layouts and pools.
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    VKDescriptorSetProvider* first = cache.GetOrCreate(UniformKey(0));
    VKDescriptorSetProvider* second = cache.GetOrCreate(UniformKey(0));
    VKDescriptorSetProvider* other = cache.GetOrCreate(UniformKey(1));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(2, first->GetReferenceCount());
    // Three requests made two layouts, so the second request for binding 0 did not reach the
    // driver.
    EXPECT_EQ(2u, driver.setLayoutBindings.size());
    const uint64_t layout = HandleToU64(first->GetLayout());

    VKDescriptorSetProvider::Release(first);
    // One of two references is left, so neither the layout nor the cache entry may go yet.
    EXPECT_TRUE(driver.destroyedSetLayouts.empty());
    EXPECT_EQ(2u, cache.GetLiveCountForTests());
    VKDescriptorSetProvider::Release(second);
    EXPECT_EQ(std::vector<uint64_t>{layout}, driver.destroyedSetLayouts);
    EXPECT_EQ(1u, cache.GetLiveCountForTests());
    // The erased bucket is marked deleted rather than emptied, so that other keys probing through
    // it are still found.
    EXPECT_EQ(1u, cache.GetDeletedCountForTests());
    // The same key again makes a fresh provider in the deleted bucket.
    VKDescriptorSetProvider* again = cache.GetOrCreate(UniformKey(0));
    EXPECT_EQ(1, again->GetReferenceCount());
    // The new provider took the deleted bucket over, which brings the deleted count back to 0
    // instead of using up another bucket.
    EXPECT_EQ(0u, cache.GetDeletedCountForTests());
    // The cache destroys what is left, whatever the counts.
}

TEST(VulkanDescriptorSetLayoutCache, BindingsReachTheDriverSortedWithTypesStagesAndCounts)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    // A key without bindings must still give a usable layout, created with a binding count of 0.
    VKDescriptorSetProvider* empty = cache.GetOrCreate(Key({}));
    ASSERT_EQ(1u, driver.setLayoutBindings.size());
    EXPECT_TRUE(driver.setLayoutBindings[0].empty());
    EXPECT_NE(VK_NULL_HANDLE, empty->GetLayout());

    // Given in the order 5, 0, 3 to show that the provider sorts before it calls the driver.
    VKDescriptorSetProvider* provider = cache.GetOrCreate(Key({
        PackDescriptorBinding(5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT),
        PackDescriptorBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT),
        PackDescriptorBinding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
    }));
    ASSERT_EQ(2u, driver.setLayoutBindings.size());
    const std::vector<VkDescriptorSetLayoutBinding>& bindings = driver.setLayoutBindings[1];
    ASSERT_EQ(3u, bindings.size());
    // Stages are the plain Vulkan bits: vertex 0x1 and fragment 0x10 make 0x11, and compute is
    // 0x20.
    const struct
    {
        uint32_t binding;
        VkDescriptorType type;
        VkShaderStageFlags stages;
    } expected[] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 0x11},
        {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 0x10},
        {5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 0x20},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].binding, bindings[i].binding) << i;
        EXPECT_EQ(expected[i].type, bindings[i].descriptorType) << i;
        EXPECT_EQ(expected[i].stages, bindings[i].stageFlags) << i;
        EXPECT_EQ(1u, bindings[i].descriptorCount) << i;
    }
    EXPECT_EQ(1u, provider->GetTypeCounts()[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER]);
    EXPECT_EQ(1u, provider->GetTypeCounts()[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER]);
    EXPECT_EQ(1u, provider->GetTypeCounts()[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER]);
    // Types that the key does not name stay at 0; these counts are what the pools are asked for
    // with each set.
    EXPECT_EQ(0u, provider->GetTypeCounts()[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE]);
    // Each field is cut to its width: 35 keeps its low five bits, 3, and 0xA5 its low seven, 0x25.
    // With type 9 in bits 8 to 11 the word is 0x25903.
    EXPECT_EQ(0x25903u, PackDescriptorBinding(35, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 0xA5));
}

TEST(VulkanDescriptorSetLayoutCache, AFailedLayoutIsReportedAndLeftNull)
{
    FakeVulkanDriver driver;
    // Set before the cache is used, because the layout is created inside the provider's
    // constructor.
    driver.createDescriptorSetLayoutResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    LogTestCapture capture;
    DescriptorSetLayoutCache cache(kDevice);
    // GetOrCreate still returns a provider here; the failure shows only in its null layout and in
    // the log.
    VKDescriptorSetProvider* provider = cache.GetOrCreate(UniformKey(0));
    EXPECT_EQ(VK_NULL_HANDLE, provider->GetLayout());
    EXPECT_NE(std::string::npos,
        capture.AllPrinted().find("Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY (-2) file: Runtime/GfxDevice/vulkan/VKDescriptorSetProvider"));
}

TEST(VulkanDescriptorSetLayoutCache, GrowsAtTheSeventeenthKeyAndShrinksAfterReleasesButNotBelow32)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    // Distinct keys: a binding number and a stage set per index.
    auto numbered = [](uint32_t n) { return Key({PackDescriptorBinding(n % 32, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1u + n / 32)}); };
    std::vector<VKDescriptorSetProvider*> providers;
    // Sixteen entries are exactly half of 32 buckets, the most the map holds before it grows.
    for (uint32_t i = 0; i < 16; ++i)
        providers.push_back(cache.GetOrCreate(numbered(i)));
    EXPECT_EQ(32u, cache.GetBucketCountForTests());
    // The seventeenth goes past half, and the smallest power of two above 2 x 17 = 34 is 64.
    providers.push_back(cache.GetOrCreate(numbered(16)));
    EXPECT_EQ(64u, cache.GetBucketCountForTests());
    for (uint32_t i = 17; i < 40; ++i)
        providers.push_back(cache.GetOrCreate(numbered(i)));
    // The next step came at the 33rd key, past half of 64: more than 66 buckets means 128.
    EXPECT_EQ(128u, cache.GetBucketCountForTests());
    // Keeps the first provider, so that there is a live entry which the later rebuild has to carry
    // over.
    for (size_t i = 1; i < providers.size(); ++i)
        VKDescriptorSetProvider::Release(providers[i]);
    EXPECT_EQ(1u, cache.GetLiveCountForTests());
    EXPECT_EQ(128u, cache.GetBucketCountForTests()) << "erasing alone never rebuilds";
    // The next insertion acts on the shrink request: with 1 live entry in 128 buckets the map
    // halves down to its floor of 32. Index 100 gives binding 4 with stages 4, a key not used
    // before.
    VKDescriptorSetProvider* next = cache.GetOrCreate(numbered(100));
    EXPECT_EQ(32u, cache.GetBucketCountForTests());
    EXPECT_EQ(2u, cache.GetLiveCountForTests());
    // A rebuild carries over only live entries, so the 39 deleted buckets are gone.
    EXPECT_EQ(0u, cache.GetDeletedCountForTests());
    // Both still found after the rebuild.
    EXPECT_EQ(providers[0], cache.GetOrCreate(numbered(0)));
    // Each of these lookups adds a reference that is not given back; the cache's destructor does
    // not need the counts to be 0.
    EXPECT_EQ(next, cache.GetOrCreate(numbered(100)));
}

// Aims at the moment when one thread drops a provider's last reference while another asks for the
// same key. The cache must then make a new provider and not hand out the dying one.
TEST(VulkanDescriptorSetLayoutCache, ThreadsTakingAndReleasingTheSameKeysLeaveNothingBehind)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // Five keys shared by four threads, each starting one key further on, so that they
                // keep meeting on the same keys with counts that often fall to 0.
                VKDescriptorSetProvider* provider = cache.GetOrCreate(UniformKey(uint32_t(i + t) % 5));
                VKDescriptorSetProvider::Release(provider);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Every reference taken was given back, so no entry may be live, however the threads were
    // interleaved.
    EXPECT_EQ(0u, cache.GetLiveCountForTests());
    // Every layout made was destroyed again.
    EXPECT_EQ(driver.setLayoutBindings.size(), driver.destroyedSetLayouts.size());
}

TEST(VulkanDescriptorSetProvider, EqualDescriptionsShareASetComparedOverTheirLengthOnly)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    VKDescriptorSetProvider* provider = cache.GetOrCreate(
        Key({PackDescriptorBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1), PackDescriptorBinding(2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1)}));
    DescriptorWriteDescription description = Describe(*provider, {{0, 0x7001}, {2, 0x7002}});
    // Three payloads of 24 bytes, although only two bindings are written.
    EXPECT_EQ(72u, description.length);
    const VkDescriptorSet set = provider->GetDescriptorSet(description);
    ASSERT_NE(VK_NULL_HANDLE, set);
    // One write for each bit set in the mask; the gap at binding 1 gets none.
    EXPECT_EQ(2u, driver.descriptorWrites.size());
    // Bytes past the length take no part.
    DescriptorWriteDescription padded = description;
    // Binding 5 begins at byte 120, past the 72 that count, and its mask bit stays clear.
    padded.payloads[5].buffer.buffer = U64ToHandle<VkBuffer>(0x7777);
    EXPECT_EQ(set, provider->GetDescriptorSet(padded));
    EXPECT_EQ(set, provider->GetDescriptorSet(description));
    EXPECT_EQ(1u, driver.descriptorSetPools.size());
    // The repeated lookups were served from the cache: no further set was allocated and no
    // descriptor written again.
    EXPECT_EQ(2u, driver.descriptorWrites.size());
    // Another buffer at binding 2 is another set.
    const VkDescriptorSet other = provider->GetDescriptorSet(Describe(*provider, {{0, 0x7001}, {2, 0x7003}}));
    EXPECT_NE(set, other);
    // The second description was added to a copy of the map, and the first one has to survive that
    // copy.
    EXPECT_EQ(2u, provider->GetCachedSetCountForTests());
    FreeRetiredMaps();
}

TEST(VulkanDescriptorSetProvider, DestroyedResourcesDropTheirSetsWhichTheNextMissReuses)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    VKDescriptorSetProvider* buffers = cache.GetOrCreate(UniformKey(0));
    const VkDescriptorSet a = buffers->GetDescriptorSet(Describe(*buffers, {{0, 0x7001}}));
    const VkDescriptorSet b = buffers->GetDescriptorSet(Describe(*buffers, {{0, 0x7002}}));
    VKDescriptorSetProvider* storage =
        cache.GetOrCreate(Key({PackDescriptorBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT)}));
    // Uses the same handle as set b under another descriptor type and provider, so that one event
    // has to reach both.
    storage->GetDescriptorSet(Describe(*storage, {{0, 0x7002}}, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    EXPECT_EQ(2u, buffers->GetCachedSetCountForTests());
    // An image view of the same number names no buffer.
    GetResourceListeners().NotifyImageViewDestroyed(0x7002);
    EXPECT_EQ(2u, buffers->GetCachedSetCountForTests());
    EXPECT_EQ(1u, storage->GetCachedSetCountForTests());
    // Each provider registers as a listener of its own, so a single notification drops the entry
    // in both.
    GetResourceListeners().NotifyShaderBufferDestroyed(0x7002);
    EXPECT_EQ(1u, buffers->GetCachedSetCountForTests());
    EXPECT_EQ(0u, storage->GetCachedSetCountForTests());
    // The dropped set was kept for reuse, not forgotten; its pool still counts it as allocated.
    EXPECT_EQ(1u, buffers->GetFreeSetCountForTests());
    const size_t allocated = driver.descriptorSetPools.size();
    const VkDescriptorSet reused = buffers->GetDescriptorSet(Describe(*buffers, {{0, 0x7005}}));
    // The only set on the free list is b, and this new description has the same layout, so b is
    // rewritten and returned.
    EXPECT_EQ(b, reused);
    EXPECT_EQ(allocated, driver.descriptorSetPools.size()) << "the dropped set is reused, not allocated";
    // The untouched entry is still found after its neighbour was deleted and the map copied.
    EXPECT_EQ(a, buffers->GetDescriptorSet(Describe(*buffers, {{0, 0x7001}})));

    // Image views drop sampled images and input attachments alike.
    VKDescriptorSetProvider* images = cache.GetOrCreate(Key({PackDescriptorBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 0x10),
        PackDescriptorBinding(1, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 0x10)}));
    images->GetDescriptorSet(Describe(*images, {{0, 0xA001}}, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
    // Bound at binding 1 only, so its first payload is all zero and the view has to be found in
    // the second one.
    images->GetDescriptorSet(Describe(*images, {{1, 0xA001}}, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT));
    images->GetDescriptorSet(Describe(*images, {{0, 0xA002}}, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
    EXPECT_EQ(3u, images->GetCachedSetCountForTests());
    GetResourceListeners().NotifyImageViewDestroyed(0xA001);
    // Two of the three named 0xA001, once under each type; the set for 0xA002 is left.
    EXPECT_EQ(1u, images->GetCachedSetCountForTests());
    FreeRetiredMaps();
}

TEST(VulkanDescriptorSetProvider, PoolsHaveTheirSizesAndAFullPoolLeadsToALargerOne)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    VKDescriptorSetProvider* provider = cache.GetOrCreate(UniformKey(0));
    // The first pool exists as soon as the provider does, before any set is asked for.
    ASSERT_EQ(1u, driver.descriptorPools.size());
    EXPECT_EQ(256u, driver.descriptorPools[0].maxSets);
    const std::vector<std::pair<VkDescriptorType, uint32_t>> first = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32}, {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32}, {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 32}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 32}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 32}};
    // Sizes are compared by position as well, so reordering the pool size table breaks this test.
    ASSERT_EQ(first.size(), driver.descriptorPools[0].sizes.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].first, driver.descriptorPools[0].sizes[i].type) << i;
        EXPECT_EQ(first[i].second, driver.descriptorPools[0].sizes[i].descriptorCount) << i;
    }
    // One pool serves at most maxSets - 1 sets.
    for (uint64_t i = 0; i < 256; ++i)
        ASSERT_NE(VK_NULL_HANDLE, provider->GetDescriptorSet(Describe(*provider, {{0, 0x10000 + i}})));
    // The first pool gave out 255 sets, and the 256th request opened the second.
    ASSERT_EQ(2u, driver.descriptorPools.size());
    // (1 + 255) x 3 / 2 = 384, above the floor of 64 sets.
    EXPECT_EQ(384u, driver.descriptorPools[1].maxSets);
    // The 255 uniform buffers used plus the one needed, times 3 / 2, is also 384 and above that
    // type's floor of 256.
    EXPECT_EQ(uint32_t((1 + 255) * 3 / 2), driver.descriptorPools[1].sizes[0].descriptorCount);
    EXPECT_EQ(128u, driver.descriptorPools[1].sizes[2].descriptorCount) << "(0 + 0) x 3 / 2 is raised to the least size";
    EXPECT_EQ(driver.descriptorPools.size(), provider->GetPoolCountForTests());
    size_t fromSecond = 0;
    // The driver notes one pool for each set it allocates, so this counts the sets that share a
    // pool with the last one.
    for (uint64_t pool : driver.descriptorSetPools)
        fromSecond += pool == driver.descriptorSetPools.back();
    EXPECT_EQ(1u, fromSecond);

    // A layout of sampled images alone is served too.
    VKDescriptorSetProvider* sampled = cache.GetOrCreate(Key({PackDescriptorBinding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 0x10)}));
    // What a pool must provide comes from the layout's type counts, not from the types in the
    // description.
    EXPECT_NE(VK_NULL_HANDLE, sampled->GetDescriptorSet(Describe(*sampled, {{0, 0xA009}}, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)));
    provider = nullptr;
    FreeRetiredMaps();
    driver.commands.clear();
}

TEST(VulkanDescriptorSetProvider, DestructionDropsTheMapThenTheLayoutThenThePools)
{
    FakeVulkanDriver driver;
    {
        DescriptorSetLayoutCache cache(kDevice);
        // This is the only reference, so the release below destroys the provider before the cache
        // itself goes.
        VKDescriptorSetProvider* provider = cache.GetOrCreate(UniformKey(0));
        provider->GetDescriptorSet(Describe(*provider, {{0, 0x7001}}));
        VKDescriptorSetProvider::Release(provider);
    }
    // The provider's destructor body destroys the layout, and the pools follow when its pool
    // manager member is destroyed. Dropping the map makes no driver call, so it does not show in
    // this list.
    EXPECT_EQ((std::vector<std::string>{"DestroyDescriptorSetLayout", "DestroyDescriptorPool"}), driver.commands);
    FreeRetiredMaps();
}

TEST(VulkanDescriptorSetProvider, ThreadsLookingUpTheSameDescriptionsAgreeOnTheirSets)
{
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache cache(kDevice);
    VKDescriptorSetProvider* provider = cache.GetOrCreate(UniformKey(0));
    constexpr int kThreads = 4;
    // Fifty descriptions take the map from 32 buckets to 64 at the 17th and to 128 at the 33rd, so
    // lookups also run while maps of different sizes replace each other.
    constexpr uint64_t kDescriptions = 50;
    std::vector<std::vector<VkDescriptorSet>> seen(kThreads, std::vector<VkDescriptorSet>(kDescriptions));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (uint64_t i = 0; i < kDescriptions; ++i)
                {
                    // Shifts each thread by seven, to starts of 0, 7, 14 and 21, so that they miss
                    // on different descriptions at the same time and later meet on the same ones.
                    const uint64_t d = (i + uint64_t(t) * 7) % kDescriptions;
                    const VkDescriptorSet set = provider->GetDescriptorSet(Describe(*provider, {{0, 0x20000 + d}}));
                    // The first round records the set and later rounds must get the same one; a
                    // mismatch leaves a null that the comparison between threads can show. Each
                    // thread writes only its own row, so no lock is needed.
                    if (round == 0)
                        seen[t][d] = set;
                    else if (seen[t][d] != set)
                        seen[t][d] = VK_NULL_HANDLE;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (uint64_t d = 0; d < kDescriptions; ++d)
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(seen[0][d], seen[t][d]) << d;
    // No description was lost when two threads added entries at nearly the same time: each copy is
    // made under the lock from the newest map.
    EXPECT_EQ(kDescriptions, provider->GetCachedSetCountForTests());
    // One allocation for each description proves that a thread which lost the race found the
    // winner's entry instead of allocating a second set.
    EXPECT_EQ(kDescriptions, driver.descriptorSetPools.size());
    FreeRetiredMaps();
}
