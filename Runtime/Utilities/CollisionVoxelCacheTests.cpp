// The particle collision voxel cache: keys, overwrites and growth.
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include "Runtime/Utilities/CityHash.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Checks the voxel cache through its public interface: direction choice, key layout, sharing
    // within a cell, overwriting and table growth. InsertIn derives a whole value from one tag and
    // FindIn reads it back into a Stored, so comparing a few fields tells which insert a lookup
    // reached. Each test that stores entries builds its own cache and shares no state with the
    // others.
    struct Stored
    {
        float first[3];
        float second[3];
        int32_t a;
        int32_t b;
    };

    bool FindIn(const CollisionVoxelCache& cache, const float (&p)[3], const float (&v)[3], float size, Stored& out)
    {
        return cache.Find(p, v, out.first, out.second, out.a, out.b, size);
    }

    // The tag spreads over all eight value words: 7 stores first {7, 8, 9}, second {-7, -8, -9}
    // and the integers 7 and 70.
    void InsertIn(CollisionVoxelCache& cache, const float (&p)[3], const float (&v)[3], float size, float tag)
    {
        const float first[3] = {tag, tag + 1, tag + 2};
        const float second[3] = {-tag, -tag - 1, -tag - 2};
        cache.Insert(p, v, first, second, static_cast<int32_t>(tag), static_cast<int32_t>(tag) * 10, size);
    }
}

TEST(CollisionVoxelCache, DirectionIndexFollowsTheDominantComponent)
{
    struct Case
    {
        float v[3];
        uint32_t index;
    };
    // The last four rows hold the edge cases: a zero vector falls to x and counts as negative,
    // ties go to the earlier axis, and -0.0f is not greater than zero.
    static const Case kCases[] = {
        {{1, 0, 0}, 0}, {{-1, 0, 0}, 1}, {{0, 2, 1}, 2}, {{0, -2, 1}, 3}, {{0.1f, 0.2f, 3}, 4}, {{0, 0, -3}, 5},
        {{0, 0, 0}, 1}, {{1, 1, 1}, 0}, {{0, 1, 1}, 2}, {{-0.0f, 0, 0}, 1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.index, CollisionVoxelCache::DirectionIndex(c.v)) << c.v[0] << " " << c.v[1] << " " << c.v[2];
}

TEST(CollisionVoxelCache, KeyIsTheCityHashOfTheQuantisedCell)
{
    const float p[3] = {2.5f, 9.0f, -0.5f};
    const float v[3] = {0, -1, 0};
    // The height divides by 8, four times the voxel size of 2, so the cell is {1, 1, -1}; floor
    // takes -0.25 down to -1 rather than to 0.
    const float cell[3] = {std::floor(2.5f / 2.0f), std::floor(9.0f / 8.0f), std::floor(-0.5f / 2.0f)};
    uint64_t h = CityHash64(cell, sizeof(cell));
    CollisionVoxelKey key = CollisionVoxelCache::MakeKey(p, v, 2.0f);
    EXPECT_EQ(static_cast<uint32_t>(h >> 32), key.high);
    EXPECT_EQ(static_cast<uint32_t>(h) ^ 3u, key.lowXorDirection);
}

TEST(CollisionVoxelCache, EntriesAreSharedWithinAVoxelAndSplitByDirection)
{
    CollisionVoxelCache cache;
    const float size = 1.0f;
    const float down[3] = {0, -1, 0};
    // The x part outweighs y here, so this is direction 0 while down is direction 3.
    const float east[3] = {1, 0.5f, 0};
    InsertIn(cache, {0.2f, 0.1f, 0.3f}, down, size, 7);

    Stored found;
    // Same column, 3.5 units higher: still the same (four-times-tall) cell.
    ASSERT_TRUE(FindIn(cache, {0.9f, 3.6f, 0.8f}, down, size, found));
    EXPECT_EQ(7, found.a);
    EXPECT_EQ(70, found.b);
    EXPECT_EQ(8.0f, found.first[1]);
    EXPECT_EQ(-9.0f, found.second[2]);
    // 4.1 / 4 floors to 1, while 3.6 / 4 above still floors to 0.
    EXPECT_FALSE(FindIn(cache, {0.2f, 4.1f, 0.3f}, down, size, found)); // next cell up
    EXPECT_FALSE(FindIn(cache, {1.2f, 0.1f, 0.3f}, down, size, found)); // next cell along x
    found.a = 12345;
    EXPECT_FALSE(FindIn(cache, {0.2f, 0.1f, 0.3f}, east, size, found)); // other direction
    EXPECT_EQ(12345, found.a);                                            // outputs untouched on a miss

    InsertIn(cache, {0.2f, 0.1f, 0.3f}, east, size, 3);
    EXPECT_EQ(2, cache.size());
    ASSERT_TRUE(FindIn(cache, {0.2f, 0.1f, 0.3f}, east, size, found));
    EXPECT_EQ(3, found.a);
}

TEST(CollisionVoxelCache, InsertingAKeyAgainOverwritesItsEntry)
{
    CollisionVoxelCache cache;
    const float v[3] = {0, 0, 1};
    InsertIn(cache, {5, 5, 5}, v, 0.5f, 1);
    // With voxel size 0.5 both positions fall in cell {10, 2, 10}: 5.2 / 2 is 2.6 and 5 / 2 is
    // 2.5.
    InsertIn(cache, {5.1f, 5.2f, 5.3f}, v, 0.5f, 2);
    EXPECT_EQ(1, cache.size());
    Stored found;
    ASSERT_TRUE(FindIn(cache, {5, 5, 5}, v, 0.5f, found));
    EXPECT_EQ(2, found.a);
    EXPECT_EQ(-4.0f, found.second[2]);
}

TEST(CollisionVoxelCache, FortyThirdKeyGrowsTheTableTo128Slots)
{
    CollisionVoxelCache cache;
    EXPECT_EQ(0u, cache.GetMap().GetSlotCount());
    const float v[3] = {1, 0, 0};
    for (int i = 0; i < 42; ++i)
    {
        InsertIn(cache, {static_cast<float>(i), 0, 0}, v, 1.0f, static_cast<float>(i));
        EXPECT_EQ(64u, cache.GetMap().GetSlotCount());
    }
    // Each whole x was its own cell, so 42 entries have used up the budget of the 64-slot table.
    EXPECT_EQ(0, cache.GetMap().GetFreeBudget());
    // With no free slot left, even an existing key grows the table first.
    InsertIn(cache, {0, 0, 0}, v, 1.0f, 100);
    EXPECT_EQ(128u, cache.GetMap().GetSlotCount());
    // The key for x = 0 was already present, so the table doubled without gaining an entry.
    EXPECT_EQ(42, cache.size());
    EXPECT_EQ(85 - 42, cache.GetMap().GetFreeBudget());

    CollisionVoxelCache other;
    for (int i = 0; i < 43; ++i)
        InsertIn(other, {static_cast<float>(i), 0, 0}, v, 1.0f, static_cast<float>(i));
    EXPECT_EQ(128u, other.GetMap().GetSlotCount());
    EXPECT_EQ(43, other.size());
    for (int i = 0; i < 43; ++i)
    {
        Stored found;
        ASSERT_TRUE(FindIn(other, {static_cast<float>(i) + 0.5f, 1, 0.5f}, v, 1.0f, found)) << i;
        // The query sits elsewhere in the same cell (y of 1 / 4 floors to 0), so this shows that
        // entries stored before the growth are still found after it.
        EXPECT_EQ(i, found.a);
    }
}
