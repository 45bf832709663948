// The render loops' introsort at the sizes where its strategy changes, the pass key's bits, and
// the depth-pass, replacement-pass and deferred orders.
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The id is the entry's position before sorting, which shows whether an entry was lost or doubled.
struct Keyed
{
    uint64_t key;
    int32_t id;
};

bool KeyLess(const Keyed& a, const Keyed& b)
{
    return a.key < b.key;
}
}

TEST(RenderLoopIntroSort, SortsByKeyAndKeepsEveryEntryAtEverySizeAndBudget)
{
    struct Case
    {
        int size;
        int budget;
        uint64_t keyRange;
    };
    // 31 and 32: insertion alone and the first partition; 64 and 65: median of three and the
    // ninther; budget 0 heap-sorts any range above 31 at once; few distinct keys stress equal runs.
    const Case kCases[] = {{0, 0, 10}, {1, 1, 10}, {2, 2, 10}, {31, 31, 1000}, {32, 32, 1000}, {64, 64, 1000}, {65, 65, 1000},
        {65, 0, 1000}, {200, 0, 5}, {31, 0, 3}, {1000, 1000, 3}, {5000, 5000, ~0ull}, {5000, 1, ~0ull}};
    // A fixed seed, so a failing case fails again with the same keys.
    std::mt19937_64 random(55);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " budget " << c.budget);
        for (int pattern = 0; pattern < 3; ++pattern)
        {
            std::vector<Keyed> entries;
            for (int i = 0; i < c.size; ++i)
            {
                // Pattern 0 draws random keys below keyRange, pattern 1 is already ascending and
                // pattern 2 descending, from size down to 1.
                const uint64_t key = pattern == 0 ? random() % c.keyRange : (pattern == 1 ? uint64_t(i) : uint64_t(c.size - i));
                entries.push_back(Keyed{key, i});
            }
            std::vector<Keyed> sorted = entries;
            RenderLoopIntroSort(sorted.data(), sorted.data() + sorted.size(), c.budget, KeyLess);
            EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), KeyLess));
            std::vector<int32_t> ids;
            for (const Keyed& entry : sorted)
                ids.push_back(entry.id);
            // Equal keys may come out in any order, so the ids are sorted and must then be exactly
            // 0 to size - 1.
            std::sort(ids.begin(), ids.end());
            for (int i = 0; i < c.size; ++i)
                ASSERT_EQ(i, ids[size_t(i)]) << "not a permutation";
        }
    }
}

TEST(RenderPassKey, FieldsLandInTheirBitsAndNegativeMaterialIdsStayUnsigned)
{
    // Sub-shader 3, static batch with lightmap word 0x12345, bucket 0x2AB, material -2 (bits 1..8
    // are 0xFF), first sub-mesh 0x1FF (low 8 bits 0xFF).
    const uint64_t key = MakeRenderPassKey(3, true, 0x12345u, 0x2ABu, -2, 0x1FFu);
    // Sub-shader 3 goes to bits 24 and up, and 0x12345 is cut to its low 14 bits, 0x2345. In the
    // low word the material gives 0x1FE << 23 = 0xFF000000 and the sub-mesh 0x00FF0000.
    EXPECT_EQ(uint32_t(0x03000000u | (0x2345u << 10) | 0x2ABu), uint32_t(key >> 32));
    EXPECT_EQ(0xFFFF2345u, uint32_t(key));
    // Outside a static batch the 14 key bits are all ones, yet the lightmap word still fills the
    // low 16 bits.
    const uint64_t unbatched = MakeRenderPassKey(0, false, 0x12345u, 0, 4, 0);
    EXPECT_EQ(0x3FFFu << 10, uint32_t(unbatched >> 32));
    EXPECT_EQ((4u << 23) | 0x2345u, uint32_t(unbatched));

    // -1 shifted by 20 leaves twelve ones at the top, and the property key 0x112345 loses its bit
    // 20. The instanced material below drops its property key altogether.
    EXPECT_EQ(0xFFF00000u | 0x12345u, MakeMaterialSortWord(-1, 0x112345u, false));
    EXPECT_EQ(0x00500000u, MakeMaterialSortWord(5, 0x12345u, true));
}

TEST(RenderPassKey, DepthBucketsGrowWithDistanceAndPutObjectsBehindLast)
{
    // The bucket is the pattern shifted right by 22: 1.0 and 1.2 both give 254, 2.0 gives 256.
    EXPECT_LT(GetDepthBucket(1.0f), GetDepthBucket(2.0f));
    EXPECT_EQ(GetDepthBucket(1.0f), GetDepthBucket(1.2f)) << "similar depths share a bucket";
    // The sign is the top bit of the bucket, so a negative value gives at least 512: 1.0e30 lands
    // in 453, -0.5 in 764.
    EXPECT_LT(GetDepthBucket(1.0e30f), GetDepthBucket(-0.5f));
    EXPECT_EQ(0u, GetDepthBucket(0.0f));
}

TEST(RenderObjectSorting, DepthAndReplacementOrders)
{
    std::vector<DepthPassEntry> depth = {{7, 0, 0, nullptr, 3}, {7, 1, 0, nullptr, 1}, {2, 2, 0, nullptr, 9}, {7, 3, 0, nullptr, 2}};
    // Key 2 goes first despite its material index 9; the three entries with key 7 follow by
    // material index 1, 2, 3, which are nodes 1, 3 and 0.
    SortDepthPassEntries(depth.data(), depth.data() + depth.size(), int(depth.size()));
    std::vector<int32_t> nodes;
    for (const DepthPassEntry& entry : depth)
        nodes.push_back(entry.nodeIndex);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 0}), nodes) << "equal keys follow their material indices";

    auto replacement = [](uint32_t sortingWord, uint64_t key, uint16_t secondary, int32_t node) {
        ReplacementPassEntry entry;
        entry.passKey = key;
        entry.nodeIndex = node;
        entry.sortingWord = sortingWord;
        entry.secondarySortValue = secondary;
        return entry;
    };
    // Node 0 has the smallest key but the largest sorting word, so it ends last. Of the others,
    // key 1 puts node 3 first, and nodes 2 and 1 tie on key 9 until secondary value 5 beats 0.
    std::vector<ReplacementPassEntry> entries = {replacement(kDefaultRenderSortingWord, 0, 0, 0), replacement(0x7FFFFFFFu, 9, 0, 1),
        replacement(0x7FFFFFFFu, 9, 5, 2), replacement(0x7FFFFFFFu, 1, 0, 3)};
    SortReplacementPassEntries(entries.data(), entries.data() + entries.size(), int(entries.size()));
    nodes.clear();
    for (const ReplacementPassEntry& entry : entries)
        nodes.push_back(entry.nodeIndex);
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 0}), nodes) << "default sorting word last, secondary value descending";
}

TEST(RenderObjectSorting, DeferredOrderBatchedFirstAndDistanceOnlyAtTheEndWithoutFrontToBack)
{
    RenderNode nodes[3] = {};
    for (RenderNode& node : nodes)
        node.lightmapIndex = node.lightmapIndexDynamic = 0xFFFF;
    nodes[2].subMeshCount = 2;
    auto object = [](int32_t node, float distance, uint32_t material) {
        RenderObjectData data = {};
        data.nodeIndex = node;
        data.sortDistance = distance;
        data.materialSortWord = material;
        return data;
    };
    // The batched object has the largest material word and a middle distance, yet goes first,
    // because batching is compared before either of them.
    const RenderObjectData nearObject = object(0, 1.0f, 5), farObject = object(1, 100.0f, 5), batched = object(2, 50.0f, 9);
    const DeferredSortContext backToFront = {0, nodes};
    EXPECT_TRUE(CompareDeferredRenderObjects(backToFront, batched, nearObject));
    // The coarse step is skipped and the fields between are equal, so the last step decides: 100 >
    // 1.
    EXPECT_TRUE(CompareDeferredRenderObjects(backToFront, farObject, nearObject)) << "farther first at the last step";
    const DeferredSortContext frontToBack = {1, nodes};
    // The top bytes of the two distances are 0x3F for 1 and 0x42 for 100, so the nearer object
    // wins before the last step is reached.
    EXPECT_TRUE(CompareDeferredRenderObjects(frontToBack, nearObject, farObject)) << "coarse distance ascending";
    RenderObjectData queued = nearObject;
    queued.renderQueue = 2000;
    // Queue 0 against 2000 settles this before the nodes are looked up.
    EXPECT_TRUE(CompareDeferredRenderObjects(frontToBack, batched, queued)) << "lower queue first";
}
