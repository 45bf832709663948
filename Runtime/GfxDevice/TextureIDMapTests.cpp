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
    EXPECT_FALSE(map.Insert(kTextureIDMapEmptyKey, ValueFor(1)));
    EXPECT_FALSE(map.Insert(kTextureIDMapDeletedKey, ValueFor(1)));
    EXPECT_EQ(nullptr, map.Find(kTextureIDMapEmptyKey));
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

TEST(TextureIDMap, ReadersFindEveryIdWhileAWriterGrowsTheMap)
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
    stop.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0u, misses.load());
    EXPECT_GE(map.GetBucketCount(), 8192u);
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
