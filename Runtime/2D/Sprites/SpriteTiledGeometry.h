// The geometry of sliced and tiled sprite renderers: the sprite cut by its border into at most
// nine sections laid out over the renderer's size, each section one stretched quad (sliced) or
// filled with repeated tiles (tiled), built as one job into a mesh block the renderer owns, with a
// single-quad fallback for degenerate or oversized requests.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Sprite;
struct SharedMeshData;

// One cell of the 3 x 3 grid (index = row * 3 + column, rows from the bottom); each pair is held
// twice (x, y, x, y).
struct NineSliceSection
{
    uint32_t index;
    Vector4f sourcePosition;
    Vector4f sourceSize;
    Vector4f destinationPosition;
    Vector4f destinationSize;
};

struct SpriteTilingJobData
{
    Vector4f uvRect;
    Vector4f threshold;
    Vector4f spriteSize;
    SharedMeshData* meshData;
    int32_t drawMode;
    int32_t sectionCount;
    bool adaptive;
    NineSliceSection sections[9];
};

inline constexpr uint32_t kMaxTiledSpriteVertices = 65534;
inline constexpr uint32_t kMaxTiledSpriteIndices = 196604;

// Border (l, b, r, t), origin, size and sprite size in units; the sections that survive.
void LayoutNineSliceSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
    NineSliceSection* out, int32_t& outCount);
void ComputeSectionTiling(const NineSliceSection& section, int32_t drawMode, bool adaptive, float threshold, Vector2f& tileSize, float& countX,
    float& countY);
void CountTiledGeometry(float threshold, int32_t drawMode, bool adaptive, const NineSliceSection* sections, int32_t sectionCount,
    uint32_t& outIndexCount, uint32_t& outVertexCount);
void BuildTiledGeometry(SpriteTilingJobData& data);

// Takes over one reference of the writable block. True: a job writes it, named by the fence (read
// the block only after the fence); false: the fallback quad was written here.
bool GenerateSpriteTiledRenderData(JobFence& fence, SharedMeshData* meshData, const Vector2f& size, int32_t drawMode, bool adaptive,
    float threshold, const Sprite& sprite);
