// Test support: the golden scene of render-surface faces, levels and slices, drawn on each real
// device: a cube, a mipped texture, a texture array and a volume, each face, level or slice
// cleared to a colour of its own and copied onto a 64 x 64 target as a flat tile, checked against
// the image computed tile by tile and the golden image "opengl-faces-levels-slices".
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace surface_tiles_scene
{
enum TileSurface
{
    kTileCube,
    kTileMipped,
    kTileArray,
    kTileVolume,
};
// The four surfaces: side, depth (slices), dimension, and whether they have mips.
struct TileSurfaceShape
{
    int32_t size, depth, dimension;
    bool mips;
};
inline const TileSurfaceShape kTileSurfaces[4] = {{16, 1, 4, false}, {32, 1, 2, true}, {16, 3, 5, false}, {8, 2, 3, false}};

inline const float kPalette[9][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1},
    {0.6f, 0.2f, 0, 1}, {0.2f, 0.6f, 1, 1}, {1, 0.6f, 0.2f, 1}};
// The whole cube is cleared to it first; the last face keeps it.
inline const float kSlate[4] = {0.2f, 0.2f, 0.6f, 1};

// One face, level or slice: where it is cleared (face -1 and slice 0 outside cubes and arrays),
// whether it is cleared on its own, its side at that level, the tile it becomes (rows from the
// bottom) and its colour.
struct Tile
{
    TileSurface surface;
    int32_t face, level, slice;
    bool cleared;
    int32_t side;
    RectInt destination;
    const float* color;
};

inline std::vector<Tile> MakeTiles()
{
    std::vector<Tile> tiles;
    // Every face of the cube; all but the last cleared on its own.
    for (int32_t face = 0; face < 6; ++face)
        tiles.push_back(Tile{kTileCube, face, 0, 0, face < 5, 16, RectInt{face * 8, 56, 8, 8}, face < 5 ? kPalette[face] : kSlate});
    // Three levels of the mipped texture.
    for (int32_t level = 0; level < 3; ++level)
    {
        const int32_t side = 32 >> level;
        tiles.push_back(Tile{kTileMipped, -1, level, 0, true, side, RectInt{level * 16, 32, std::min(16, side), std::min(16, side)},
            kPalette[5 + level]});
    }
    // Slices of the array and of the volume.
    for (int32_t slice = 0; slice < 3; ++slice)
        tiles.push_back(Tile{kTileArray, -1, 0, slice, true, 16, RectInt{slice * 16, 16, 16, 16}, kPalette[slice + 2]});
    for (int32_t slice = 0; slice < 2; ++slice)
        tiles.push_back(Tile{kTileVolume, -1, 0, slice, true, 8, RectInt{48 + slice * 8, 16, 8, 8}, kPalette[8 - slice]});
    return tiles;
}

// The read-back (bottom row first) against black with the tiles painted (within 1) and the
// golden image (within the tolerance).
inline void CheckPixels(const std::vector<uint8_t>& pixels, const std::vector<Tile>& tiles, int tolerance)
{
    std::vector<uint8_t> expected(64 * 64 * 4, 0);
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 255;
    for (const Tile& tile : tiles)
        for (int y = tile.destination.y; y < tile.destination.y + tile.destination.height; ++y)
            for (int x = tile.destination.x; x < tile.destination.x + tile.destination.width; ++x)
                for (int c = 0; c < 4; ++c)
                    expected[size_t(y * 64 + x) * 4 + c] = uint8_t(std::lround(tile.color[c] * 255.0f));
    ASSERT_EQ(expected.size(), pixels.size());
    int mismatches = 0;
    std::string first;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(int(pixels[i]) - int(expected[i])) > 1 && mismatches++ == 0)
            first = "pixel (" + std::to_string(i / 4 % 64) + ", " + std::to_string(i / 4 / 64) + ") channel " + std::to_string(i % 4) + ": " +
                std::to_string(pixels[i]) + ", computed " + std::to_string(expected[i]);
    EXPECT_EQ(0, mismatches) << first;
    EXPECT_EQ("", CompareWithGoldenImage("opengl-faces-levels-slices", pixels, 64, 64, tolerance));
}
}
