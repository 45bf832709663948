// The texture id map: insert-if-absent, erase and reuse of deleted buckets, growth by replacement
// with the old table kept until deferred destruction, lock-free readers racing a growing writer,
// and the identifier counter stopping before the reserved keys.
#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
void* ValueFor(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id) * 16 + 8); }

void FlushDeferred()
{
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}

TEST(TextureIDMap, InsertIfAbsentEraseAndReuse)
{
    TextureIDMap map;
    EXPECT_TRUE(map.Insert(5, ValueFor(5)));
    EXPECT_FALSE(map.Insert(5, ValueFor(6)));
    EXPECT_EQ(ValueFor(5), map.Find(5));
    EXPECT_TRUE(map.Replace(5, ValueFor(6)));
    EXPECT_EQ(ValueFor(6), map.Find(5));
    EXPECT_EQ(nullptr, map.Find(7));
    EXPECT_TRUE(map.Erase(5));
    EXPECT_FALSE(map.Erase(5));
    EXPECT_EQ(nullptr, map.Find(5));
    EXPECT_EQ(0u, map.GetCount());
    // The reserved keys are never stored.
    {
        LogTestCapture capture;
        EXPECT_FALSE(map.Insert(kTextureIDMapEmptyKey, ValueFor(1)));
        EXPECT_FALSE(map.Insert(kTextureIDMapDeletedKey, ValueFor(1)));
        EXPECT_EQ(2u, capture.listened.size());
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_NE(0u, call.mode & kLogModeAssert) << call.text;
    }
    EXPECT_EQ(nullptr, map.Find(kTextureIDMapEmptyKey));
    // Only the erased bucket of id 5 is in use, as deleted.
    EXPECT_EQ(1u, map.GetUsedBucketCount());
    // Erased buckets are reused and do not make the table grow forever.
    for (uint32_t round = 0; round < 200; ++round)
    {
        ASSERT_TRUE(map.Insert(1000 + round, ValueFor(round)));
        ASSERT_TRUE(map.Erase(1000 + round));
    }
    EXPECT_LE(map.GetBucketCount(), 64u);
    FlushDeferred();
}

TEST(TextureIDMap, GrowthReplacesTheTableAndKeepsTheOldOneForAFrame)
{
    TextureIDMap map;
    EXPECT_EQ(32u, map.GetBucketCount());
    for (uint32_t id = 1; id <= 15; ++id)
        ASSERT_TRUE(map.Insert(id, ValueFor(id)));
    EXPECT_EQ(32u, map.GetBucketCount());
    // Sixteen used buckets of 32: the next new id rebuilds with 64.
    ASSERT_TRUE(map.Insert(16, ValueFor(16)));
    ASSERT_TRUE(map.Insert(17, ValueFor(17)));
    EXPECT_EQ(64u, map.GetBucketCount());
    for (uint32_t id = 1; id <= 17; ++id)
        EXPECT_EQ(ValueFor(id), map.Find(id)) << id;
    uint32_t visited = 0;
    map.ForEach([&](uint32_t id, void* value) {
        EXPECT_EQ(ValueFor(id), value);
        ++visited;
    });
    EXPECT_EQ(17u, visited);
    FlushDeferred();
}

// Each step inserts ids up to `insertTo` (from the previous high mark) or erases ids down to
// `eraseTo` live entries, then expects the bucket count.
struct SizingStep
{
    uint32_t insertTo;
    uint32_t eraseTo;
    uint32_t buckets;
};

TEST(DeviceObjectIdMap, GrowsPastHalfTheBucketsAndShrinksBelowAFifth)
{
    const SizingStep steps[] = {
        {16, 0, 32},  // 16 of 32 used still fit
        {17, 0, 64},  // the 17th rebuilds with 64
        {32, 0, 64},
        {33, 0, 128},
        {0, 25, 128}, // a fifth of 128 is 25: not below it yet
        {0, 24, 64},  // below: the smallest table whose half exceeds 24
        {0, 12, 64},
        {0, 11, 32},
        {0, 1, 32},   // 32 is the floor (its fifth, 6, never shrinks it)
    };
    TextureIDMap map;
    EXPECT_EQ(32u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetUsedBucketCount());
    uint32_t high = 0;
    uint32_t low = 1;
    for (const SizingStep& step : steps)
    {
        while (high < step.insertTo)
        {
            ++high;
            ASSERT_TRUE(map.Insert(high, ValueFor(high)));
        }
        while (step.eraseTo != 0 && map.GetCount() > step.eraseTo)
            ASSERT_TRUE(map.Erase(low++));
        EXPECT_EQ(step.buckets, map.GetBucketCount()) << "insert to " << step.insertTo << ", erase to " << step.eraseTo;
        for (uint32_t id = 1; id <= high; ++id)
            ASSERT_EQ(id >= low ? ValueFor(id) : nullptr, map.Find(id)) << id;
    }
    FlushDeferred();
}

TEST(DeviceObjectIdMap, EraseAndReinsertCyclesKeepEmptyBucketsForEveryProbe)
{
    TextureIDMap map;
    for (uint32_t id = 1; id <= 10; ++id)
        ASSERT_TRUE(map.Insert(id, ValueFor(id)));
    // Every cycle leaves a deleted bucket behind; they count toward the rebuild, so at least
    // half the buckets stay empty and a search for an absent id ends on one of them.
    for (uint32_t round = 0; round < 2000; ++round)
    {
        const uint32_t id = 100 + round * 7;
        ASSERT_TRUE(map.Insert(id, ValueFor(id)));
        ASSERT_EQ(ValueFor(id), map.Find(id));
        ASSERT_TRUE(map.Erase(id));
        ASSERT_LE(map.GetUsedBucketCount(), map.GetBucketCount() / 2) << round;
        ASSERT_EQ(nullptr, map.Find(id));
        ASSERT_EQ(nullptr, map.Find(id + 1));
        // Re-inserting an erased id takes its place again.
        if (round % 100 == 0)
        {
            ASSERT_TRUE(map.Insert(id, ValueFor(id + 1)));
            ASSERT_EQ(ValueFor(id + 1), map.Find(id));
            ASSERT_TRUE(map.Erase(id));
        }
    }
    EXPECT_EQ(32u, map.GetBucketCount());
    EXPECT_EQ(10u, map.GetCount());
    for (uint32_t id = 1; id <= 10; ++id)
        EXPECT_EQ(ValueFor(id), map.Find(id));
    FlushDeferred();
}

TEST(DeviceObjectIdMap, LivesFromTheMainDeviceUntilItIsDestroyed)
{
    DestroyDeviceObjectIdMap();
    DestroyDeviceObjectIdMap(); // none: only clears the pointer
    EXPECT_FALSE(HasDeviceObjectIdMap());
    CreateDeviceObjectIdMap();
    ASSERT_TRUE(HasDeviceObjectIdMap());
    DeviceObjectIdMap* map = &GetTextureIDMap();
    EXPECT_EQ(32u, map->GetBucketCount());
    EXPECT_EQ(0u, map->GetUsedBucketCount());
    map->Insert(3, ValueFor(3));
    CreateDeviceObjectIdMap(); // keeps the existing map and its entries
    EXPECT_EQ(map, &GetTextureIDMap());
    EXPECT_EQ(ValueFor(3), GetTextureIDMap().Find(3));
    DestroyDeviceObjectIdMap();
    EXPECT_FALSE(HasDeviceObjectIdMap());
}

TEST(TextureIDMap, ReadersFindEveryIdWhileAWriterGrowsAndShrinksTheMap)
{
    TextureIDMap map;
    constexpr uint32_t kPublished = 64;
    for (uint32_t id = 1; id <= kPublished; ++id)
        map.Insert(id, ValueFor(id));
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> misses{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load(std::memory_order_acquire))
                for (uint32_t id = 1; id <= kPublished; ++id)
                    if (map.Find(id) != ValueFor(id))
                        misses.fetch_add(1, std::memory_order_relaxed);
        });
    // Several rebuilds while the readers probe; the retired tables outlive the readers' probes
    // because deferred destruction runs only after they have stopped.
    for (uint32_t id = 1000; id < 5000; ++id)
        map.Insert(id, ValueFor(id));
    const uint32_t grownBuckets = map.GetBucketCount();
    // And several shrinking rebuilds as the added ids go again.
    for (uint32_t id = 1000; id < 5000; ++id)
        map.Erase(id);
    stop.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0u, misses.load());
    EXPECT_GE(grownBuckets, 8192u);
    EXPECT_EQ(256u, map.GetBucketCount());
    FlushDeferred();
}

TEST(TextureIDMap, AllocateTextureIDStopsBeforeTheEmptyKey)
{
    NullGfxDevice device(kMemGfxDevice);
    SetLastTextureIDForTests(kTextureIDMapEmptyKey - 3);
    EXPECT_EQ(kTextureIDMapEmptyKey - 2, device.AllocateTextureID());
    EXPECT_EQ(kTextureIDMapEmptyKey - 1, device.AllocateTextureID());
    LogTestCapture capture;
    EXPECT_EQ(0u, device.AllocateTextureID());
    EXPECT_EQ(0u, device.AllocateTextureID());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Texture identifiers are used up"));
    SetLastTextureIDForTests(1000);
}
}
