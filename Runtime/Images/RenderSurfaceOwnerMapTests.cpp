// The render surface owner map: slots, budget and removed-slot reuse, a seeded differential run
// against std::unordered_map, the global entry points, and readers racing a writer.
#include "Runtime/Images/RenderSurfaceOwnerMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
    // Checks the map through its public calls alone, watching slot count, entry count and free
    // budget to see how the table behaves inside. Owners are made-up addresses, n times 64, that
    // are compared and never dereferenced; Owner(0) would be null and look like a missing entry,
    // so the tests number owners from 1. Most tests build a private map and run on one thread,
    // where the unlocked counters can be read exactly. The global test instead drives the create
    // and destroy functions, and the last test shares one map between threads and checks only its
    // lookups.
    RenderTexture* Owner(uintptr_t n)
    {
        return reinterpret_cast<RenderTexture*>(n * 64);
    }

    // Keys that share a home slot in a 64-slot table (same hash bits 2..7). Keys step by 16, so
    // their hashes are multiples of 16 and the home slot must be one too.
    std::vector<uintptr_t> KeysWithHomeSlot(uint32_t home, size_t count)
    {
        // The home value is the masked hash, four times the slot index, so 48 means slot 12. The
        // upper bound on keys ends the search when no key can match, for example for home 4; the
        // list then comes back short, which is why the caller asserts its size.
        std::vector<uintptr_t> keys;
        for (uintptr_t key = 16; keys.size() < count && key < 0x10000000u; key += 16)
        {
            if ((RenderSurfaceOwnerMap::Hash(key) & 252u) == home)
                keys.push_back(key);
        }
        return keys;
    }
}

TEST(RenderSurfaceOwnerMap, NewMapAnswersNullFromTheSharedEmptyTable)
{
    RenderSurfaceOwnerMap map(kMemRenderer);
    // One slot and no budget: lookups and removals need no special case for a map that has stored
    // nothing, and the first registration has to grow.
    EXPECT_EQ(map.GetSlotCount(), 1u);
    EXPECT_EQ(map.GetFreeBudget(), 0u);
    EXPECT_EQ(map.Find(0x1000), nullptr);
    map.Unregister(0x1000);
    EXPECT_EQ(map.GetEntryCount(), 0u);
}

TEST(RenderSurfaceOwnerMap, FirstRegistrationGrowsToSixtyFourSlots)
{
    RenderSurfaceOwnerMap map(kMemRenderer);
    ASSERT_TRUE(map.Register(0x1000, Owner(1)));
    EXPECT_EQ(map.GetSlotCount(), 64u);
    // A table may fill to two thirds of its slots: 2 * 64 / 3 = 42, less the one just taken.
    EXPECT_EQ(map.GetFreeBudget(), 41u) << "42 after growth, one used";
    EXPECT_EQ(map.Find(0x1000), Owner(1));
    ASSERT_TRUE(map.Register(0x1000, Owner(2)));
    EXPECT_EQ(map.GetEntryCount(), 1u) << "a second registration replaces the owner";
    EXPECT_EQ(map.Find(0x1000), Owner(2));
    EXPECT_EQ(map.Find(0x2000), nullptr);
    // An ignored key still returns true, since false is kept for a table that could not grow.
    ASSERT_TRUE(map.Register(0, Owner(3)));
    EXPECT_EQ(map.GetEntryCount(), 1u) << "a null surface is ignored";
}

TEST(RenderSurfaceOwnerMap, RemovedSlotIsReusedWithoutSpendingTheBudget)
{
    RenderSurfaceOwnerMap map(kMemRenderer);
    // All three keys start probing at slot 12, so the second is placed further along the probe
    // path of the first.
    const std::vector<uintptr_t> keys = KeysWithHomeSlot(48, 3);
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_TRUE(map.Register(keys[0], Owner(1)));
    ASSERT_TRUE(map.Register(keys[1], Owner(2)));
    const uint32_t budget = map.GetFreeBudget();
    // This slot must be marked removed, not empty: an empty slot ends a probe, and keys[1] behind
    // it would be lost.
    map.Unregister(keys[0]);
    EXPECT_EQ(map.GetEntryCount(), 1u);
    EXPECT_EQ(map.Find(keys[1]), Owner(2)) << "the probe continues past a removed slot";
    ASSERT_TRUE(map.Register(keys[2], Owner(3)));
    // The budget counts empty slots that may still be filled. The third key takes over the removed
    // slot, so no empty one is used up and the number stays as it was.
    EXPECT_EQ(map.GetFreeBudget(), budget);
    EXPECT_EQ(map.Find(keys[2]), Owner(3));
    EXPECT_EQ(map.Find(keys[0]), nullptr);
}

TEST(RenderSurfaceOwnerMap, GrowsWhenTheBudgetRunsOutAndKeepsEveryEntry)
{
    RenderSurfaceOwnerMap map(kMemRenderer);
    // A 64-slot table takes 42 new keys; the 43rd finds the budget at zero and forces the move to
    // 128 slots. The budget is then 85 - 43 = 42, so the moved entries are charged against the new
    // table.
    for (uintptr_t i = 1; i <= 43; ++i)
    {
        ASSERT_TRUE(map.Register(i * 32, Owner(i)));
    }
    EXPECT_EQ(map.GetSlotCount(), 128u);
    EXPECT_EQ(map.GetFreeBudget(), (2u * 128u) / 3u - 43u);
    for (uintptr_t i = 1; i <= 43; ++i)
    {
        EXPECT_EQ(map.Find(i * 32), Owner(i));
    }
}

TEST(RenderSurfaceOwnerMap, ChurnDoesNotGrowTheTableWithoutBound)
{
    // Surfaces come and go at new addresses for the whole life of a game: removed slots are
    // cleared by a rebuild at the same size instead of doubling the table each time.
    RenderSurfaceOwnerMap map(kMemRenderer);
    // Each key is new and the one from four steps earlier is removed, so at most five entries are
    // live at once and four remain at the end. A table that counted removed slots as live when
    // choosing its size would keep doubling here.
    for (uintptr_t i = 1; i <= 200000; ++i)
    {
        ASSERT_TRUE(map.Register(i * 48, Owner(i)));
        if (i > 4)
            map.Unregister((i - 4) * 48);
    }
    EXPECT_EQ(map.GetEntryCount(), 4u);
    EXPECT_LE(map.GetSlotCount(), 64u);
}

TEST(RenderSurfaceOwnerMap, MatchesAStandardMapOverSeededRandomOperations)
{
    for (uint32_t seed : {1u, 7u, 2024u})
    {
        // The standard fixes the output of mt19937 for a given seed, so the seed and step printed
        // on failure are enough to replay it.
        std::mt19937 random(seed);
        RenderSurfaceOwnerMap map(kMemRenderer);
        std::unordered_map<uintptr_t, RenderTexture*> reference;
        // A small key space makes erases, reinserts and removed-slot reuse frequent; addresses are
        // spread like real surfaces (aligned, in clusters).
        std::vector<uintptr_t> keys;
        // The index part stays below 0x10000 (599 * 32 = 19168), so the added multiples of 0x10000
        // cannot make two keys equal.
        for (uintptr_t i = 0; i < 600; ++i)
            keys.push_back((i % 3 == 0 ? 0x10000000u : 0x7F000000u) + i * 32 + (i % 7) * 0x10000);
        for (int32_t step = 0; step < 60000; ++step)
        {
            const uintptr_t key = keys[random() % keys.size()];
            // Half the steps register, three in ten unregister and two in ten look up.
            // Unregistering often hits an absent key, which must change nothing.
            const uint32_t action = random() % 10;
            if (action < 5)
            {
                // Owners run from 1 to 1000, so null from Find can only mean that the key is
                // absent.
                RenderTexture* owner = Owner(random() % 1000 + 1);
                ASSERT_TRUE(map.Register(key, owner));
                reference[key] = owner;
            }
            else if (action < 8)
            {
                map.Unregister(key);
                reference.erase(key);
            }
            else
            {
                auto it = reference.find(key);
                ASSERT_EQ(map.Find(key), it == reference.end() ? nullptr : it->second) << seed << " " << step;
            }
            ASSERT_EQ(map.GetEntryCount(), reference.size()) << seed << " " << step;
        }
        for (uintptr_t key : keys)
        {
            auto it = reference.find(key);
            ASSERT_EQ(map.Find(key), it == reference.end() ? nullptr : it->second) << seed;
        }
    }
}

TEST(RenderSurfaceOwnerMap, GlobalMapLivesBetweenCreateAndDestroy)
{
    const RenderSurfaceBase* surface = reinterpret_cast<const RenderSurfaceBase*>(uintptr_t(0x4000));
    // Clears any map left by earlier code, and shows that destroying without a map is allowed.
    DestroyRenderSurfaceOwnerMap();
    EXPECT_EQ(GetRenderSurfaceOwnerMap(), nullptr);
    RegisterRenderSurfaceOwner(surface, Owner(1));
    EXPECT_EQ(FindRenderSurfaceOwner(surface), nullptr) << "no device, no map: ignored";
    CreateRenderSurfaceOwnerMap();
    ASSERT_NE(GetRenderSurfaceOwnerMap(), nullptr);
    RegisterRenderSurfaceOwner(surface, Owner(1));
    RegisterRenderSurfaceOwner(nullptr, Owner(2));
    EXPECT_EQ(FindRenderSurfaceOwner(surface), Owner(1));
    EXPECT_EQ(FindRenderSurfaceOwner(nullptr), nullptr);
    UnregisterRenderSurfaceOwner(surface);
    EXPECT_EQ(FindRenderSurfaceOwner(surface), nullptr);
    DestroyRenderSurfaceOwnerMap();
    EXPECT_EQ(GetRenderSurfaceOwnerMap(), nullptr);
}

TEST(RenderSurfaceOwnerMap, ReadersRaceWritersSafely)
{
    // Stable keys are always present with their fixed owner; writers churn other keys (growing the
    // table under the readers). Readers must never see a wrong owner for a stable key.
    RenderSurfaceOwnerMap map(kMemRenderer);
    // Stable keys cover 16 to 1024, well below the churned ranges at 0x100000 and 0x180000, so no
    // writer can touch them and a mismatch can only come from the map.
    const uintptr_t kStable = 64;
    for (uintptr_t i = 1; i <= kStable; ++i)
    {
        ASSERT_TRUE(map.Register(i * 16, Owner(i)));
    }
    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int32_t r = 0; r < 4; ++r)
    {
        // The index is captured by value because the loop variable changes while the threads
        // start; the map and the flags are captured by reference and outlive the joins below.
        threads.emplace_back([&, r] {
            std::mt19937 random(r);
            while (!stop.load(std::memory_order_relaxed))
            {
                const uintptr_t i = random() % kStable + 1;
                if (map.Find(i * 16) != Owner(i))
                    wrong.fetch_add(1);
                // Looks into the first writer's range, where the answer may change at any moment,
                // so the result is not checked.
                map.Find(0x100000 + (random() % 4096) * 16);
            }
        });
    }
    for (int32_t w = 0; w < 2; ++w)
    {
        threads.emplace_back([&, w] {
            std::mt19937 random(100 + w);
            const uintptr_t base = 0x100000 + static_cast<uintptr_t>(w) * 0x80000;
            for (int32_t step = 0; step < 20000; ++step)
            {
                const uintptr_t key = base + (random() % 4096) * 16;
                if (random() % 2)
                    map.Register(key, Owner(step + 1000));
                else
                    map.Unregister(key);
            }
        });
    }
    // Threads 4 and 5 are the writers, as the four readers were added first. Stopping the readers
    // only after both have finished keeps lookups running through the whole churn.
    threads[4].join();
    threads[5].join();
    stop.store(true);
    for (int32_t r = 0; r < 4; ++r)
        threads[r].join();
    EXPECT_EQ(wrong.load(), 0);
    for (uintptr_t i = 1; i <= kStable; ++i)
    {
        EXPECT_EQ(map.Find(i * 16), Owner(i));
    }
}
