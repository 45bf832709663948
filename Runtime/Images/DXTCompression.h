// DXT1 and DXT5 compression of whole 8-bit RGBA images, block by block through stb_dxt. Blocks
// that reach past the right or bottom edge are filled by repeating the texels inside.
#pragma once

#include <cstdint>

// source: width x height RGBA texels, rows top to bottom without padding. destination: room for
// ceil(width / 4) x ceil(height / 4) blocks of 16 bytes (alpha: DXT5, the alpha block first) or 8
// bytes (DXT1). dither selects the encoder's dithering mode. Nothing is written for a width or
// height below 1.
void CompressImageDXT(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither);

// One 4 x 4 block straight through the encoder, for comparisons.
void CompressBlockDXT(uint8_t* destination, const uint8_t* block, bool alpha, bool dither);
