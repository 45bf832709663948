// Mip-map generation for uncompressed 2D and volume images, in place in one mip-chain block.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// Rebuilds levels 1 and up of the chain at data (level 0 first, each level right after the one
// before) from level 0: 2D levels by the blitter's bilinear reduction, volume levels by reducing
// slices 2j and 2j + 1 and averaging them. Formats that are not image formats are left alone. A
// positive levelLimit is the number of levels the block holds: no level past it is written.
void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levelLimit = 0);
