// The split of the agents' transform write-back into jobs: agents ordered by (hierarchy, slot),
// at most 16 consecutive ranges of about ten agents, and never one hierarchy across two jobs, so
// that no two jobs write the same hierarchy.
#pragma once

#include <cstdint>

struct TransformHierarchyRef;

inline constexpr int kNavMeshWriteBackMaxJobs = 16;

struct NavMeshWriteBackRange
{
    int32_t begin;
    int32_t end;
};

// order receives the indices 0..count-1 sorted by (hierarchy pointer, slot index).
void SortNavMeshWriteBackOrder(const TransformHierarchyRef* keys, int count, int32_t* order);
// The ranges over the sorted keys (at most kNavMeshWriteBackMaxJobs); returns their number.
int PlanNavMeshWriteBackRanges(const TransformHierarchyRef* sortedKeys, int count, NavMeshWriteBackRange* ranges);
