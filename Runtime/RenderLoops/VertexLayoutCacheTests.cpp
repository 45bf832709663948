// The vertex layout cache: one declaration per layout also when threads ask at once, the
// lock-free main map after a merge, null answers kept, and Clear.
#include "Runtime/RenderLoops/VertexLayoutCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// A device cache whose declarations are numbered records; it counts creations and deletions.
class CountingCache : public VertexLayoutCache
{
public:
    ~CountingCache() override { Clear(); }

    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    bool failCreation = false;

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override
    {
        ++created;
        if (failCreation)
            return nullptr;
        VertexLayoutKey* copy = KAVRI_NEW(VertexLayoutKey, kMemVertexData)();
        std::memcpy(copy->words, layout, sizeof(copy->words));
        return reinterpret_cast<VertexDeclaration*>(copy);
    }
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++deleted;
        KAVRI_DELETE(reinterpret_cast<VertexLayoutKey*>(declaration), kMemVertexData);
    }
};

VertexLayoutKey MakeLayout(uint32_t seed)
{
    VertexLayoutKey key;
    for (uint32_t i = 0; i < 8; ++i)
        key.words[i] = (i == 7 - seed % 8) ? seed : 0x01020304u * i;
    return key;
}

const VertexLayoutKey& KeyOf(VertexDeclaration* declaration) { return *reinterpret_cast<VertexLayoutKey*>(declaration); }

TEST(VertexLayoutCache, EightThreadsMakeOneDeclarationPerLayoutAndTakeNoLockAfterAMerge)
{
    constexpr int kThreads = 8;
    constexpr uint32_t kLayouts = 300;
    CountingCache cache;
    std::vector<VertexLayoutKey> layouts;
    for (uint32_t i = 0; i < kLayouts; ++i)
        layouts.push_back(MakeLayout(i));
    std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(kLayouts));
    auto lookUpAll = [&] {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                }
                // Each thread walks the layouts from its own starting point, several times.
                for (int pass = 0; pass < 3; ++pass)
                    for (uint32_t n = 0; n < kLayouts; ++n)
                    {
                        const uint32_t i = (n + t * 37) % kLayouts;
                        VertexDeclaration* declaration = cache.GetVertexDeclaration(&layouts[i]);
                        if (pass > 0 && seen[t][i] != declaration)
                            seen[t][i] = nullptr;
                        else
                            seen[t][i] = declaration;
                    }
            });
        for (std::thread& thread : threads)
            thread.join();
    };

    lookUpAll();
    EXPECT_EQ(int(kLayouts), cache.created.load());
    EXPECT_EQ(int(kLayouts), cache.GetNewDeclarationCount());
    EXPECT_GE(cache.GetLockedLookupCount(), kLayouts);
    for (uint32_t i = 0; i < kLayouts; ++i)
    {
        ASSERT_NE(nullptr, seen[0][i]) << i;
        EXPECT_EQ(layouts[i], KeyOf(seen[0][i])) << i;
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[0][i], seen[t][i]) << "thread " << t << " layout " << i;
    }

    // The device's synchronisation point: afterwards every lookup is served by the main map.
    cache.MergeNewDeclarations();
    EXPECT_EQ(0, cache.GetNewDeclarationCount());
    EXPECT_EQ(int(kLayouts), cache.GetDeclarationCount());
    const std::vector<VertexDeclaration*> before = seen[0];
    const uint32_t lockedBefore = cache.GetLockedLookupCount();
    lookUpAll();
    EXPECT_EQ(lockedBefore, cache.GetLockedLookupCount());
    EXPECT_EQ(int(kLayouts), cache.created.load());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(before, seen[t]) << t;

    cache.Clear();
    EXPECT_EQ(int(kLayouts), cache.deleted.load());
    EXPECT_EQ(0, cache.GetDeclarationCount());
}

TEST(VertexLayoutCache, RepeatedLayoutsBeforeAndAfterTheMergeAndNullAnswersAreKept)
{
    CountingCache cache;
    const VertexLayoutKey a = MakeLayout(1), b = MakeLayout(2);
    VertexDeclaration* first = cache.GetVertexDeclaration(&a);
    EXPECT_EQ(first, cache.GetVertexDeclaration(&a));
    EXPECT_EQ(1, cache.created.load());
    cache.MergeNewDeclarations();
    EXPECT_EQ(first, cache.GetVertexDeclaration(&a));

    // A device that cannot make the declaration is asked once; the null answer is kept.
    cache.failCreation = true;
    EXPECT_EQ(nullptr, cache.GetVertexDeclaration(&b));
    EXPECT_EQ(nullptr, cache.GetVertexDeclaration(&b));
    cache.MergeNewDeclarations();
    EXPECT_EQ(nullptr, cache.GetVertexDeclaration(&b));
    EXPECT_EQ(2, cache.created.load());
    EXPECT_EQ(2, cache.GetDeclarationCount());

    // Clear merges what is new, releases everything once, and an empty cache clears to nothing.
    cache.failCreation = false;
    const VertexLayoutKey c = MakeLayout(3);
    cache.GetVertexDeclaration(&c);
    cache.Clear();
    EXPECT_EQ(3, cache.deleted.load());
    cache.Clear();
    EXPECT_EQ(3, cache.deleted.load());
    EXPECT_EQ(0, cache.GetDeclarationCount());
}
}
