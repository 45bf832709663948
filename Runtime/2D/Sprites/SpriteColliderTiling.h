// The shapes of auto-tiling 2D colliders: a collider's outline (or box), authored for the plain
// sprite, cut along the sprite's border into the nine cells of its 9-slice grid and laid out again
// as the renderer draws the sprite sliced or tiled. The work runs as jobs; the caller completes the
// fence before it reads the output, which is appended to (never cleared). An output under the
// thread-local temp label is filled on the calling thread instead (workers cannot grow it).
#pragma once

#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Polygon2D;

// One job per 9-slice section, then a combine step that appends the sections' paths in layout
// order. Paths with fewer than minimumPointCount points are dropped.
void GenerateTiledPolygonColliderShapeJobs(JobFence& fence, const SpriteTilingProperty& tiling, float mergeDistance, uint32_t minimumPointCount,
    const Polygon2D& source, Polygon2D* output);
// One job: the box over [lowerLeft, upperRight] as one rectangle per tile (sliced: one rectangle).
void GenerateTiledBoxColliderShapeJob(JobFence& fence, const SpriteTilingProperty& tiling, float mergeDistance, const Vector2f& lowerLeft,
    const Vector2f& upperRight, Polygon2D* output);

// The grid cell (row * 3 + column) of a point in sprite space, never a row or column of zero extent.
int ClassifyNineSliceCell(const SpriteTilingProperty& tiling, const Vector2f& point);
