/*
 * Turns one drawn range into frame counters: the topology and element count give the primitives,
 * which are then multiplied by the instance count before being added.
 */
#include "Runtime/GfxDevice/DrawRangeStatistics.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshTopology.h"

int64_t DrawRangePrimitiveCount(int32_t topology, int64_t count)
{
    switch (topology)
    {
        case 0: return count / 3;
        case 1: return count >= 2 ? count - 2 : 0;
        // Whole quads only: 10 indices make 10 / 4 = 2 quads, so 4 triangles.
        case 2: return (count / 4) * 2;
        case 3: return count / 2;
        case 4: return count >= 1 ? count - 1 : 0;
        case 5: return count;
        default: return 0;
    }
}

void CountDrawRange(GfxDeviceStats& stats, const DrawBuffersRange& range, bool indexed, int64_t instances, bool firstRange)
{
    ++stats.drawCalls;
    stats.triangles += DrawRangePrimitiveCount(range.topology, indexed ? range.indexCount : range.vertexCount) * instances;
    stats.vertices += int64_t(range.vertexCount) * instances;
    if (firstRange)
        ++stats.batches;
}
