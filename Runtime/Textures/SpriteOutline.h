// Sprite outlines from texture pixels: the alpha of a sprite's rectangle traced into paths (or the
// caller's paths taken), triangulated into the sprite's tight mesh, with its tight bounds and the
// mesh-to-pixel transform; and the boundary of an existing triangle mesh as one path.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct SpriteOutlineMesh;

typedef dynamic_array<dynamic_array<Vector2f> > SpriteOutlinePaths;

// Every output may be null. paths, when it holds a path, is the outline (points relative to the
// rectangle's centre) and no pixel is read; when empty it receives the traced paths in pixels
// around the pivot. mesh receives the triangulation, positions divided by pixelsPerUnit and the
// index order reversed; the mesh code writes it into the sprite's render data.
void GenerateSpriteOutline(int32_t textureInstanceID, float pixelsPerUnit, const Rectf& rect, const Vector2f& pivotOffset, float detail,
    uint8_t alphaThreshold, bool detectHoles, uint32_t extrude, int32_t curveOption, bool keepFractional, SpriteOutlinePaths* paths,
    SpriteOutlineMesh* mesh, Rectf* tightRect, Vector4f* uvTransform);

// The edges used by exactly one triangle, chained end to start, as the positions of their first
// vertices. Index triples naming a vertex at or past vertexCount are skipped.
void GenerateOutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
    uint32_t vertexCount, dynamic_array<Vector2f>& outPath);

inline constexpr const char* kSpriteOutlineUnreadableMessage =
    "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";
inline constexpr const char* kSpriteOutlineFromMeshNoDataMessage = "GenerateOutlineFromMesh needs index and position data; none was given.";
