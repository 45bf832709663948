// The write-back job split: job counts and range sizes, hierarchies kept whole, the cap of 16,
// and the order by hierarchy and slot.
#include "Modules/AI/Manager/NavMeshWriteBackPlan.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Agents in hierarchies of the given sizes, as fake (never read) hierarchy addresses in order.
    std::vector<TransformHierarchyRef> Agents(const std::vector<int>& hierarchySizes)
    {
        // Each hierarchy is stood for by the address of one byte of this array, so the pointers
        // rise in the order the sizes are listed and no two hierarchies share one. Being static,
        // the array gives the same addresses on every call. A case may list at most 4096
        // hierarchies.
        static char hierarchies[4096];
        std::vector<TransformHierarchyRef> keys;
        for (size_t h = 0; h < hierarchySizes.size(); ++h)
            for (int slot = 0; slot < hierarchySizes[h]; ++slot)
                keys.push_back(TransformHierarchyRef{reinterpret_cast<TransformHierarchy*>(&hierarchies[h]), slot});
        return keys;
    }

    // Plans the ranges and returns their lengths, checking on the way that they start at 0, join
    // without gaps, end at the last agent and never cut between two agents of one hierarchy.
    std::vector<int> Sizes(const std::vector<TransformHierarchyRef>& keys)
    {
        NavMeshWriteBackRange ranges[kNavMeshWriteBackMaxJobs];
        const int jobs = PlanNavMeshWriteBackRanges(keys.data(), int(keys.size()), ranges);
        std::vector<int> sizes;
        int expectedBegin = 0;
        for (int j = 0; j < jobs; ++j)
        {
            EXPECT_EQ(expectedBegin, ranges[j].begin) << "ranges follow each other";
            sizes.push_back(ranges[j].end - ranges[j].begin);
            expectedBegin = ranges[j].end;
            if (ranges[j].end < int(keys.size()))
                EXPECT_NE(keys[ranges[j].end].hierarchy, keys[ranges[j].end - 1].hierarchy) << "a hierarchy split across jobs";
        }
        EXPECT_EQ(int(keys.size()), expectedBegin) << "every agent is written";
        return sizes;
    }
}

TEST(NavMeshWriteBackPlan, RangesOfAboutTenAgentsKeepEachHierarchyInOneJob)
{
    struct Case
    {
        const char* name;
        std::vector<int> hierarchies;
        std::vector<int> sizes;
    };
    // For 25 separate agents, 25 / 10 + 1 gives 3 jobs with shares 25 / 3 = 8, 17 / 2 = 8 and 9 /
    // 1 = 9. For {5, 3, 4}, 12 agents give 2 jobs, and the first cut at 6 falls inside the second
    // hierarchy and moves to 8.
    const Case cases[] = {
        {"no agents", {}, {}},
        {"one agent", {1}, {1}},
        {"nine agents run in one job", std::vector<int>(9, 1), {9}},
        {"25 separate agents run in 8, 8 and 9", std::vector<int>(25, 1), {8, 8, 9}},
        {"a shared hierarchy moves the cut forward", {5, 3, 4}, {8, 4}},
        {"one hierarchy of all the agents is one job", {40}, {40}},
        {"a large hierarchy leaves the rest to fewer jobs", {19, 1}, {19, 1}},
        {"at most 16 jobs", std::vector<int>(400, 1), std::vector<int>(16, 25)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sizes, Sizes(Agents(c.hierarchies))) << c.name;
}

TEST(NavMeshWriteBackPlan, AgentsAreOrderedByHierarchyThenSlot)
{
    // Agents 0 to 2 are slots 0 to 2 of the first hierarchy, and agents 3 and 4 are slots 0 and 1
    // of the second. Slots repeat between them, so sorting by slot alone would interleave the two.
    std::vector<TransformHierarchyRef> agents = Agents({3, 2});
    // Registration order mixes the two hierarchies and their slots.
    const std::vector<TransformHierarchyRef> keys = {agents[4], agents[1], agents[3], agents[0], agents[2]};
    std::vector<int32_t> order(keys.size());
    SortNavMeshWriteBackOrder(keys.data(), int(keys.size()), order.data());
    std::vector<TransformHierarchyRef> sorted;
    for (int32_t index : order)
        sorted.push_back(keys[index]);
    EXPECT_EQ(agents[0], sorted[0]);
    EXPECT_EQ(agents[1], sorted[1]);
    EXPECT_EQ(agents[2], sorted[2]);
    EXPECT_EQ(agents[3], sorted[3]);
    EXPECT_EQ(agents[4], sorted[4]);
}
