// The write-back job split: J = min(n / 10 + 1, 16) ranges, each nominally an equal share of what
// is left, its end pushed past the rest of the hierarchy it stops in.
#include "Modules/AI/Manager/NavMeshWriteBackPlan.h"

#include "Runtime/Scene/TransformHierarchy.h"

#include <algorithm>
#include <functional>

void SortNavMeshWriteBackOrder(const TransformHierarchyRef* keys, int count, int32_t* order)
{
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // std::less gives a total order over unrelated hierarchy pointers.
    std::sort(order, order + count, [keys](int32_t a, int32_t b) {
        if (keys[a].hierarchy != keys[b].hierarchy)
            return std::less<const TransformHierarchy*>()(keys[a].hierarchy, keys[b].hierarchy);
        return keys[a].index < keys[b].index;
    });
}

int PlanNavMeshWriteBackRanges(const TransformHierarchyRef* sortedKeys, int count, NavMeshWriteBackRange* ranges)
{
    if (count <= 0)
        return 0;
    const int jobs = std::min(count / 10 + 1, kNavMeshWriteBackMaxJobs);
    int planned = 0;
    int start = 0;
    for (int j = 0; j < jobs && start < count; ++j)
    {
        int end = start + (count - start) / (jobs - j);
        // An empty share (possible only once fewer agents than jobs are left) takes one agent.
        end = std::max(end, start + 1);
        while (end < count && sortedKeys[end].hierarchy == sortedKeys[end - 1].hierarchy)
            ++end;
        ranges[planned++] = NavMeshWriteBackRange{start, end};
        start = end;
    }
    return planned;
}
