// Merging of vertices with exactly equal positions, as collision-mesh preparation needs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct Vector3f;

// Compacts positions to their first occurrences, renumbers indices and fills remap (old to new).
// False when every position was distinct or an index lies outside the positions; the arrays are
// then left as they were (remap is still filled).
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);

// One compared channel of WeldVertices. format is a vertex component format code (0 Float,
// 2 Color, 4 SNorm8 are compared; others are reported and count as matching).
struct WeldChannel
{
    int32_t format;
    int32_t dimension;
    const void* data; // the channel's element of vertex 0
    int32_t stride;
    float tolerance;
};

// Filled by WeldVertices: the input index of each kept vertex (ascending) and, per input vertex,
// the index of the kept vertex that replaces it.
struct WeldResult
{
    dynamic_array<uint32_t> keptVertices;
    dynamic_array<uint32_t> remap;
};

// Merges vertices equal within each channel's tolerance. The first channel must be Float x 3
// positions; the candidates of a vertex are bounded by its positions' tolerance alone. A group is
// kept as its smallest input index. On a bad first channel reports and leaves out unchanged.
void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& out);
// The sort key of a position: its projection onto a fixed unit direction, in single precision.
float WeldSortKey(float x, float y, float z);
