// Drawing orders of the job lists and of deferred render objects, sorted by the render loops' introsort.
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"

#include <cstring>

// The material index is needed because the sort is not stable and different materials can share a
// key: it keeps bits 1..8 of the id, so ids 4 and 5 look alike.
bool DepthPassEntryLess(const DepthPassEntry& a, const DepthPassEntry& b)
{
    if (a.passKey != b.passKey)
        return a.passKey < b.passKey;
    return a.materialIndex < b.materialIndex;
}

bool ReplacementPassEntryLess(const ReplacementPassEntry& a, const ReplacementPassEntry& b)
{
    if (a.sortingWord != b.sortingWord)
        return a.sortingWord < b.sortingWord;
    if (a.passKey != b.passKey)
        return a.passKey < b.passKey;
    // Reversed on purpose of the order: among equal keys the larger secondary value is drawn
    // first.
    return a.secondarySortValue > b.secondarySortValue;
}

void SortDepthPassEntries(DepthPassEntry* first, DepthPassEntry* last, int budget)
{
    // A lambda rather than the function's address, so that the comparison is inlined.
    RenderLoopIntroSort(first, last, budget, [](const DepthPassEntry& a, const DepthPassEntry& b) { return DepthPassEntryLess(a, b); });
}

void SortReplacementPassEntries(ReplacementPassEntry* first, ReplacementPassEntry* last, int budget)
{
    RenderLoopIntroSort(first, last, budget, [](const ReplacementPassEntry& a, const ReplacementPassEntry& b) { return ReplacementPassEntryLess(a, b); });
}

// Takes ownership of the record, which must come from kMemTempJobAlloc. The entries are sorted in
// place and stay with their owner.
void DepthPassEntrySortJob(void* userData)
{
    RenderEntrySortJobData<DepthPassEntry>* data = static_cast<RenderEntrySortJobData<DepthPassEntry>*>(userData);
    SortDepthPassEntries(data->first, data->end, data->count);
    KAVRI_FREE(kMemTempJobAlloc, data);
}

void ReplacementPassEntrySortJob(void* userData)
{
    RenderEntrySortJobData<ReplacementPassEntry>* data = static_cast<RenderEntrySortJobData<ReplacementPassEntry>*>(userData);
    SortReplacementPassEntries(data->first, data->end, data->count);
    KAVRI_FREE(kMemTempJobAlloc, data);
}

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

bool CompareDeferredRenderObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b)
{
    // Compared unsigned, so that 0x7FFFFFFF comes before the default word 0x80008000, which would
    // be negative as a signed number.
    if (uint32_t(a.sortingWord) != uint32_t(b.sortingWord))
        return uint32_t(a.sortingWord) < uint32_t(b.sortingWord);
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;

    const RenderNode& nodeA = context.nodes[a.nodeIndex];
    const RenderNode& nodeB = context.nodes[b.nodeIndex];
    const bool batchedA = nodeA.subMeshCount != 0;
    const bool batchedB = nodeB.subMeshCount != 0;
    if (batchedA && batchedB)
    {
        if (a.materialSortWord != b.materialSortWord)
            return a.materialSortWord < b.materialSortWord;
        // As a signed value 0xFFFF is -1, so batched nodes with that index come before lightmap 0;
        // the unbatched comparison below puts it last.
        if (nodeA.lightmapIndex != nodeB.lightmapIndex)
            return int16_t(nodeA.lightmapIndex) < int16_t(nodeB.lightmapIndex);
        return nodeA.firstSubMesh < nodeB.firstSubMesh;
    }
    if (batchedA != batchedB)
        return batchedA;

    if (context.frontToBack != 0)
    {
        // Leaves the sign and the upper seven exponent bits, so one step covers a factor of four:
        // 0.5 up to just under 2 gives 0x3F, and 100 gives 0x42. Objects in the same step go on to
        // be grouped by lightmap and material.
        const uint32_t coarseA = FloatBits(a.sortDistance) >> 24;
        const uint32_t coarseB = FloatBits(b.sortDistance) >> 24;
        if (coarseA != coarseB)
            return coarseA < coarseB;
    }
    // The dynamic index fills the high half, so it outweighs the other index.
    const uint32_t indicesA = uint32_t(nodeA.lightmapIndex) | (uint32_t(nodeA.lightmapIndexDynamic) << 16);
    const uint32_t indicesB = uint32_t(nodeB.lightmapIndex) | (uint32_t(nodeB.lightmapIndexDynamic) << 16);
    if (indicesA != indicesB)
        return indicesA < indicesB;
    if (a.materialSortWord != b.materialSortWord)
        return a.materialSortWord < b.materialSortWord;
    if (a.subMeshAndLightmap != b.subMeshAndLightmap)
        return a.subMeshAndLightmap > b.subMeshAndLightmap;
    // The larger distance goes first. The strict comparison gives false for equal objects, as the
    // sort requires.
    return a.sortDistance > b.sortDistance;
}
