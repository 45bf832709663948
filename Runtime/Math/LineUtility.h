// Polyline simplification (Ramer-Douglas-Peucker) for line renderers and scripts: the indices of
// the points to keep within a tolerance, ascending.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

namespace LineUtility
{
// Indices are appended to out (callers pass it empty). Only tolerance[0] is used; the 3D form
// compares squared distances, so a negative tolerance acts like its magnitude there.
void GeneratePointsToKeep3D(const Vector3f* points, int32_t count, const float tolerance[4], dynamic_array<int32_t>& out);
void GeneratePointsToKeep2D(const Vector2f* points, int32_t count, const float tolerance[4], dynamic_array<int32_t>& out);
}
