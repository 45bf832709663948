// The engine's introsort in both partition forms at the sizes where its strategy changes, and the
// order it gives equal entries where that is promised.
#include "Runtime/Utilities/IntroSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
struct IntroSortEntry
{
    uint32_t key;
    int32_t id;
};

bool KeyLess(const IntroSortEntry& a, const IntroSortEntry& b)
{
    return a.key < b.key;
}

template<IntroSortRules Rules>
void ExpectSortsEveryCase()
{
    struct Case
    {
        int size;
        int budget;
        uint32_t keyRange;
    };
    // 31 and 32: insertion alone and the first partition; 65 and 66: median of three and of three
    // medians; budget 0 heap-sorts any range above 31 at once; one or few distinct keys are the
    // long equal runs the three-way form is for.
    const Case kCases[] = {{0, 0, 10}, {1, 1, 10}, {2, 2, 10}, {31, 31, 1000}, {32, 32, 1000}, {65, 65, 1000}, {66, 66, 1000},
        {66, 0, 1000}, {200, 0, 5}, {1000, 1000, 1}, {1000, 1000, 3}, {5000, 5000, ~0u}, {5000, 1, ~0u}};
    std::mt19937 random(55);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " budget " << c.budget << " three-way " << Rules.threeWay);
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            std::vector<IntroSortEntry> entries;
            for (int i = 0; i < c.size; ++i)
            {
                uint32_t key = uint32_t(random()) % (c.keyRange == ~0u ? ~0u : c.keyRange);
                if (pattern == 1)
                    key = uint32_t(i);
                else if (pattern == 2)
                    key = uint32_t(c.size - i);
                else if (pattern == 3)
                    key = uint32_t(i % 2 == 0 ? i : c.size - i); // organ pipe
                entries.push_back(IntroSortEntry{key, i});
            }
            std::vector<IntroSortEntry> sorted = entries;
            IntroSort<Rules>(sorted.data(), sorted.data() + sorted.size(), c.budget, KeyLess);
            EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), KeyLess));
            std::vector<int32_t> ids;
            for (const IntroSortEntry& entry : sorted)
                ids.push_back(entry.id);
            std::sort(ids.begin(), ids.end());
            for (int i = 0; i < c.size; ++i)
                ASSERT_EQ(i, ids[size_t(i)]) << "not a permutation";
        }
    }
}
} // namespace

TEST(IntroSort, BothFormsSortAndKeepEveryEntryAtEverySizeAndBudget)
{
    ExpectSortsEveryCase<kIntroSortTwoWay>();
    ExpectSortsEveryCase<kIntroSortThreeWay>();
}

TEST(IntroSort, InsertionRangesKeepEqualEntriesInOrder)
{
    // Below 32 entries only insertion runs, and it moves an entry only past strictly larger ones.
    for (const bool threeWay : {false, true})
    {
        std::vector<IntroSortEntry> entries;
        for (int i = 0; i < 31; ++i)
            entries.push_back(IntroSortEntry{uint32_t((i * 7) % 4), i});
        if (threeWay)
            IntroSort<kIntroSortThreeWay>(entries.data(), entries.data() + entries.size(), 31, KeyLess);
        else
            IntroSort<kIntroSortTwoWay>(entries.data(), entries.data() + entries.size(), 31, KeyLess);
        for (size_t i = 1; i < entries.size(); ++i)
            if (entries[i].key == entries[i - 1].key)
                EXPECT_LT(entries[i - 1].id, entries[i].id) << "entry " << i << " three-way " << threeWay;
    }
}

TEST(IntroSort, ThreeWayFormIsOnePassOverAllEqualKeys)
{
    // With every key equal the three-way form leaves the whole range as the pivot's part after
    // one partition: about one comparison pair per entry, where a two-sided form keeps splitting.
    int compares = 0;
    std::vector<IntroSortEntry> entries(10000, IntroSortEntry{7, 0});
    IntroSort<kIntroSortThreeWay>(entries.data(), entries.data() + entries.size(), int(entries.size()),
        [&compares](const IntroSortEntry& a, const IntroSortEntry& b) {
            ++compares;
            return a.key < b.key;
        });
    EXPECT_LE(compares, 2 * 10000 + 16);
}
