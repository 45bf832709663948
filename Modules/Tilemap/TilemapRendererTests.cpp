// The tilemap renderer's component: the chunk key hash re-derived by hand, the chunk ranges of a
// tilemap's bounds, chunk sizes clamped to 1, and the stored form.
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

TEST(TilemapRendererChunks, KeyHashOfTheOriginChunk)
{
    // The four steps worked by hand for (0, 0), in unsigned 32-bit arithmetic.
    uint32_t h = 0u * 4097u + 0x7ED55D16u;             // 0x7ED55D16
    h = (h ^ 0xC761C23Cu ^ 0u) ^ (h >> 19);            // 0xB9B49F2A ^ 0x00000FDA
    h = h * 33u;
    h = ((h + 0x165667B1u) << 9) ^ (h - 0x160733E3u);
    EXPECT_EQ(h, HashTilemapChunkKey(TilemapChunkKey{0, 0}));
    EXPECT_NE(HashTilemapChunkKey(TilemapChunkKey{1, 0}), HashTilemapChunkKey(TilemapChunkKey{0, 1}));
}

TEST(TilemapRendererChunks, BoundsRanges)
{
    struct Case
    {
        int3_storage origin, size, chunk;
        TilemapChunkKey min, max;
        int64_t count;
    } const cases[] = {
        {{0, 0, 0}, {100, 100, 1}, {32, 32, 32}, {0, 0}, {3, 3}, 16},
        {{0, 0, 0}, {64, 64, 1}, {32, 32, 32}, {0, 0}, {2, 2}, 9},   // origin + size a multiple: one more
        {{-5, -40, 0}, {10, 10, 1}, {32, 32, 32}, {-1, -2}, {0, -1}, 4},
        {{0, 0, 0}, {3, 2, 1}, {0, -4, 0}, {0, 0}, {3, 2}, 12},       // sizes below 1 act as 1
    };
    for (const Case& c : cases)
    {
        const TilemapChunkRange range = TilemapBoundsChunkRange(c.origin, c.size, c.chunk);
        EXPECT_EQ(c.min.x, range.min.x);
        EXPECT_EQ(c.min.y, range.min.y);
        EXPECT_EQ(c.max.x, range.max.x);
        EXPECT_EQ(c.max.y, range.max.y);
        EXPECT_EQ(c.count, range.Count());
    }
    EXPECT_EQ(0, (TilemapChunkRange{{1, 0}, {0, 5}}.Count()));
}

TEST(TilemapRendererComponent, ChunkSizesAreClampedAndTheStoredFormIsSevenValues)
{
    EnsureEngineClassesNumbered();
    TilemapRenderer renderer(kMemBaseObject);
    renderer.SetChunkSize(int3_storage{0, -3, 8});
    EXPECT_EQ(1, renderer.GetChunkSize().x);
    EXPECT_EQ(1, renderer.GetChunkSize().y);
    EXPECT_EQ(8, renderer.GetChunkSize().z);
    renderer.SetMaskInteraction(7);
    EXPECT_EQ(0, renderer.GetMaskInteraction());
    renderer.SetMaskInteraction(2);
    renderer.SetSortOrder(kTilemapSortTopRight);
    renderer.SetMaxChunkCount(20);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(renderer);
    ASSERT_GE(bytes.size(), 28u);
    const size_t base = bytes.size() - 28;
    EXPECT_EQ(1, ReadAt<int32_t>(bytes, base));
    EXPECT_EQ(8, ReadAt<int32_t>(bytes, base + 8));
    EXPECT_EQ(20u, ReadAt<uint32_t>(bytes, base + 12));
    EXPECT_EQ(16u, ReadAt<uint32_t>(bytes, base + 16));
    EXPECT_EQ(3, ReadAt<int32_t>(bytes, base + 20));
    EXPECT_EQ(2, ReadAt<int32_t>(bytes, base + 24));

    // Stored data with a chunk size of 0 is repaired before anything divides by it.
    std::vector<uint8_t> zero = bytes;
    memset(zero.data() + base, 0, 12);
    TilemapRenderer loaded(kMemBaseObject);
    ReadWithStreamTransfer(loaded, zero);
    loaded.CheckConsistency();
    EXPECT_EQ(1, loaded.GetChunkSize().x);
    EXPECT_EQ(1, loaded.GetChunkSize().y);
}
