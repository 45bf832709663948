// Merging of vertices with exactly equal positions, as collision-mesh preparation needs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct Vector3f;

// Compacts positions to their first occurrences, renumbers indices and fills remap (old to new).
// False when every position was distinct or an index lies outside the positions; the arrays are
// then left as they were (remap is still filled).
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);
