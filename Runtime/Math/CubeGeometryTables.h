// Fixed cube geometry that rendering into cube maps reads: the view basis of each cube-map face
// and the directions towards the midpoints of a cube's twelve edges.
#pragma once

#include "Runtime/Math/Vector3.h"

// One face's basis: the rows of the rotation part of its view matrix. Back is the negated
// viewing direction, and right x up.
struct CubemapFaceBasis
{
    Vector3f right;
    Vector3f up;
    Vector3f back;
};

// In face order +X, -X, +Y, -Y, +Z, -Z.
inline constexpr CubemapFaceBasis kCubemapFaceBases[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// The single-precision square root of one half.
inline constexpr float kCubeEdgeComponent = 0.70710677f;

inline constexpr Vector3f kCubeEdgeDirections[12] = {
    Vector3f(kCubeEdgeComponent, kCubeEdgeComponent, 0),
    Vector3f(kCubeEdgeComponent, -kCubeEdgeComponent, 0),
    Vector3f(kCubeEdgeComponent, 0, kCubeEdgeComponent),
    Vector3f(kCubeEdgeComponent, 0, -kCubeEdgeComponent),
    Vector3f(-kCubeEdgeComponent, kCubeEdgeComponent, 0),
    Vector3f(-kCubeEdgeComponent, -kCubeEdgeComponent, 0),
    Vector3f(-kCubeEdgeComponent, 0, kCubeEdgeComponent),
    Vector3f(-kCubeEdgeComponent, 0, -kCubeEdgeComponent),
    Vector3f(0, kCubeEdgeComponent, kCubeEdgeComponent),
    Vector3f(0, kCubeEdgeComponent, -kCubeEdgeComponent),
    Vector3f(0, -kCubeEdgeComponent, kCubeEdgeComponent),
    Vector3f(0, -kCubeEdgeComponent, -kCubeEdgeComponent),
};
