// The light probes' cell data as a bake leaves it, from probe positions and the tetrahedra that
// fill their hull: neighbours across shared faces, the inner cells' weight matrices, the hull
// rays and one outer cell per hull face with the coefficients of its extrusion polynomial.
#pragma once

#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include <array>
#include <vector>

// Fills positions, tetrahedra and hull rays of out (inner cells first, in the given order).
// Faces shared by two tetrahedra link them; every other face is a hull face.
void BuildLightProbeCells(const std::vector<Vector3f>& positions, const std::vector<std::array<int32_t, 4>>& tetrahedra, LightProbeData& out);
