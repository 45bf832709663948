// The texture manager on the fake driver: one sampler per packed key, the code table, the point
// sampler a failed creation answers, teardown destroying each sampler once, registered buffers,
// and texture records by id with reserved ids.
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"

#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
using VulkanTextureManager = TextureManagerTest;

// One wrap value goes to all three axes and the mip bias stays zero from the empty initialiser, so
// calls with equal arguments pack to equal keys.
SamplerSettings Settings(int32_t filter, int32_t wrap, int32_t aniso, int32_t shadowCompare)
{
    SamplerSettings settings = {};
    settings.filterMode = filter;
    settings.wrapU = settings.wrapV = settings.wrapW = wrap;
    settings.anisoLevel = aniso;
    settings.shadowCompareMode = shadowCompare;
    return settings;
}
}

TEST_F(VulkanTextureManager, EqualKeysShareOneSamplerAndCodesReadTheirBits)
{
    // Start-up made the point sampler of code 0 and the bilinear default.
    ASSERT_EQ(2u, samplers.created.size());
    EXPECT_EQ(VK_FILTER_NEAREST, samplers.created[0].magFilter);
    EXPECT_EQ(VK_FILTER_LINEAR, samplers.created[1].magFilter);
    EXPECT_EQ(VK_SAMPLER_ADDRESS_MODE_REPEAT, samplers.created[1].addressModeW);
    EXPECT_EQ(manager->GetDefaultSampler(), manager->GetSampler(PackSamplerKey(DefaultSamplerSettings())));

    // The first lookup makes the third sampler; the second packs the same settings again and must
    // find it, so the count stays at three.
    VKSampler* trilinear = manager->GetSampler(PackSamplerKey(Settings(2, 1, 1, 2)));
    EXPECT_EQ(trilinear, manager->GetSampler(PackSamplerKey(Settings(2, 1, 1, 2))));
    EXPECT_EQ(3u, samplers.created.size());

    // Code 3 differs from code 0 only in its filter bits, and both settle on point filtering, so
    // they must end at the same sampler.
    EXPECT_EQ(manager->GetSamplerByCode(0), manager->GetSamplerByCode(3)) << "filter bits 3 read as point";
    EXPECT_EQ(manager->GetFallbackSampler(), manager->GetSamplerByCode(0));
    EXPECT_EQ(manager->GetSamplerByCode(0x1), manager->GetDefaultSampler()) << "bilinear, repeat, no comparison";
    struct Case
    {
        uint32_t code;
        VkFilter filter;
        VkSamplerAddressMode u;
        VkSamplerAddressMode v;
        VkSamplerAddressMode w;
        VkBool32 compare;
    };
    // The first code is 2 + 4 + 32 = 0x26: filter 2, wrap U 1, wrap V 2, wrap W 0. The second is
    // 0x140: filter 0, wrap W 1 and the comparison bit. Neither matches a sampler made earlier in
    // the test, so each has to create exactly one.
    const Case cases[] = {
        {0x2 | (1 << 2) | (2 << 4), VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
            VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_FALSE},
        {0x100 | (1 << 6), VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT,
            VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_TRUE},
    };
    for (const Case& c : cases)
    {
        const size_t before = samplers.created.size();
        VKSampler* sampler = manager->GetSamplerByCode(c.code);
        // This has to stop the test on failure: without a new entry, the last recorded create info
        // would belong to another sampler.
        ASSERT_EQ(before + 1, samplers.created.size()) << c.code;
        const VkSamplerCreateInfo& info = samplers.created.back();
        EXPECT_EQ(c.filter, info.magFilter) << c.code;
        EXPECT_EQ(c.u, info.addressModeU) << c.code;
        EXPECT_EQ(c.v, info.addressModeV) << c.code;
        EXPECT_EQ(c.w, info.addressModeW) << c.code;
        EXPECT_EQ(c.compare, info.compareEnable) << c.code;
        EXPECT_EQ(sampler, manager->GetSamplerByCode(c.code));
        EXPECT_EQ(before + 1, samplers.created.size()) << "a second use reads the table";
    }
}

// A failed vkCreateSampler answers the start-up point sampler (never a null handle), once per key;
// teardown destroys every real sampler exactly once.
TEST_F(VulkanTextureManager, AFailedSamplerCreationAnswersThePointSampler)
{
    samplers.createResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    LogTestCapture log;
    // Anisotropy 4 keeps this key apart from both start-up samplers, so the lookup has to reach
    // the failing driver call.
    const SamplerKey key = PackSamplerKey(Settings(2, 1, 4, 2));
    VKSampler* answer = manager->GetSampler(key);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(manager->GetFallbackSampler(), answer);
    EXPECT_NE(0u, answer->sampler);
    EXPECT_EQ(answer, manager->GetSampler(key));
    // The fake driver records failed attempts too: two start-up samplers plus one attempt make
    // three, and the repeated lookup adds none.
    EXPECT_EQ(3u, samplers.created.size()) << "the failed key is not tried again";
    EXPECT_FALSE(log.AllPrinted().empty());

    samplers.createResult = VK_SUCCESS;
    VKSampler* other = manager->GetSampler(PackSamplerKey(Settings(0, 2, 1, 2)));
    EXPECT_NE(manager->GetFallbackSampler(), other);
    // Destroying the manager here, before the fixture ends, lets the test read what its destructor
    // released.
    manager.reset();
    std::vector<uint64_t> destroyed = samplers.destroyed;
    std::sort(destroyed.begin(), destroyed.end());
    // The gap at 0x5003 is the failed attempt, which never became a sampler. The point sampler
    // also answers for that key but appears once. Sorting first makes the check independent of
    // teardown order.
    EXPECT_EQ((std::vector<uint64_t>{0x5001, 0x5002, 0x5004}), destroyed);
}

TEST_F(VulkanTextureManager, TheFirstBufferRegistrationWins)
{
    int first = 0, second = 0;
    // The ids arrive out of order, so 3 has to be inserted in front of 7 for the sorted lookup to
    // find both.
    manager->RegisterBuffer(7, &first);
    manager->RegisterBuffer(3, &second);
    manager->RegisterBuffer(7, &second);
    EXPECT_EQ(&first, manager->FindBuffer(7));
    EXPECT_EQ(&second, manager->FindBuffer(3));
    manager->UnregisterBuffer(7);
    // Id 9 was never registered; removing it must leave the entry of id 3 alone.
    manager->UnregisterBuffer(9);
    EXPECT_EQ(nullptr, manager->FindBuffer(7));
    EXPECT_EQ(&second, manager->FindBuffer(3));
}

TEST_F(VulkanTextureManager, TextureRecordsByIdWithReservedIds)
{
    EXPECT_EQ(nullptr, manager->FindTexture(0));
    EXPECT_EQ(nullptr, manager->GetOrCreateTexture(0));
    manager->ReserveTextureId(0);
    // A zero count shows that none of the three calls left a record or a reservation under id 0.
    EXPECT_EQ(0u, textureIds.GetCount());

    VKTexture* texture = manager->GetOrCreateTexture(11);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, manager->GetOrCreateTexture(11));
    EXPECT_EQ(texture, manager->FindTexture(11));
    // A record made before any upload can already be sampled with the default sampler, while its
    // format code of -1 tells that it has no format yet.
    EXPECT_EQ(manager->GetDefaultSampler(), texture->sampler);
    EXPECT_EQ(-1, texture->formatCode);

    manager->ReserveTextureId(12);
    EXPECT_EQ(nullptr, manager->FindTexture(12));
    EXPECT_EQ(nullptr, manager->GetOrCreateTexture(12)) << "a reserved id gets no record";
    // The map itself still holds the marker; the manager hides it as null so that callers never
    // dereference it.
    EXPECT_EQ(kReservedTextureRecord, textureIds.Find(12));
    manager->ReserveTextureId(11);
    EXPECT_EQ(texture, manager->FindTexture(11)) << "reserving keeps an existing record";

    // Deleting an absent id changes nothing: the count of two is the record of id 11 and the
    // reservation of id 12.
    manager->DeleteTexture(99);
    EXPECT_EQ(2u, textureIds.GetCount());
    manager->DeleteTexture(11);
    // A reservation is removed like a record, but its marker is not an object and must not be
    // destroyed as one.
    manager->DeleteTexture(12);
    EXPECT_EQ(nullptr, manager->FindTexture(11));
    EXPECT_EQ(0u, textureIds.GetCount());
}

// Recording threads ask for samplers at once: every key is created once and every thread gets the
// same sampler for it, by key and by code.
TEST_F(VulkanTextureManager, SamplersAskedForFromSeveralThreadsAreCreatedOnce)
{
    constexpr int kThreads = 4;
    // Codes below 64 vary the filter and the wrap of U and V; wrap W and comparison stay zero.
    constexpr uint32_t kCodes = 64;
    // Each thread writes only its own row, so the answers need no lock. The first 64 slots hold
    // lookups by code, the next 64 lookups by key.
    std::vector<std::vector<VKSampler*>> answers(kThreads, std::vector<VKSampler*>(kCodes * 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t, &answers]() {
            for (uint32_t i = 0; i < kCodes; ++i)
            {
                // 5 shares no factor with 64, so every thread visits each code once. The offset
                // makes them start apart: thread 0 goes 0, 5, 10 and thread 1 goes 17, 22, 27.
                const uint32_t code = (i * 5 + uint32_t(t) * 17) % kCodes;
                answers[t][code] = manager->GetSamplerByCode(code);
                // Three filters and four wraps give 12 keys, each asked for several times;
                // anisotropy 2 keeps them apart from the samplers made by code.
                answers[t][kCodes + code] = manager->GetSampler(PackSamplerKey(Settings(int32_t(code % 3), int32_t(code % 4), 2, 2)));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(answers[0], answers[t]) << "thread " << t;
    // 48 distinct codes (filter 3 reads as 0; the start-up point and default samplers among them)
    // and 12 keys of anisotropy 2.
    EXPECT_EQ(48u + 12u, manager->GetCachedSamplerCountForTests());
    // A race that made a duplicate and then threw it away would leave the live count right but
    // raise the number created.
    EXPECT_EQ(samplers.created.size(), size_t(manager->GetCachedSamplerCountForTests()));
}
