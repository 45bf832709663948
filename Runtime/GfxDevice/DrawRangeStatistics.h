// The frame statistics of draw ranges, as every device counts them.
#pragma once

#include <cstdint>

struct DrawBuffersRange;
struct GfxDeviceStats;

// Primitives count indices (or vertices) of a draw-range topology make; quads count two
// triangles each, topologies without primitives none.
int64_t DrawRangePrimitiveCount(int32_t topology, int64_t count);

// One drawn range: a draw call, its primitives (from the index count when indexed, else the
// vertex count) and vertices times the instances, and a batch for a draw's first range.
void CountDrawRange(GfxDeviceStats& stats, const DrawBuffersRange& range, bool indexed, int64_t instances, bool firstRange);
