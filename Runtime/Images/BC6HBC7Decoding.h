// Software decoding of BC6H and BC7 blocks, for devices that cannot sample those formats and for
// CPU reads of their pixels: one 16-byte block into 16 float colours, and whole block-aligned images.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

// The next count bits of a block, least significant first (0 for a count of 0); advances bitPosition.
uint32_t ReadBits(const uint8_t* bytes, int& bitPosition, int count);

// Channels 0 to 1 (each 8-bit value times the float nearest to 1/255); an invalid block (no mode bit
// among the first 8) is 16 texels (0, 0, 0, 0).
void DecodeBC7Block(ColorRGBAf out[16], const uint8_t block[16]);
// The unsigned variant (format 24); alpha 1. Reserved modes give black.
void DecodeBC6HBlock(ColorRGBAf out[16], const uint8_t block[16]);
// The signed variant of the same block format.
void DecodeBC6HBlockSigned(ColorRGBAf out[16], const uint8_t block[16]);

// Whole images of consecutive blocks, row by row; destination rows are destWidth texels apart and
// must hold whole blocks (callers round sizes up to multiples of 4). BC7 writes RGBA32 bytes; BC6H
// writes RGBAHalf (17), RGBAFloat (20) or, for any other format code, RGBA32 bytes.
void DecompressBC7Image(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination);
void DecompressBC6HImage(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination, int destinationFormat);

// Each channel clamped to 0..1, then the integer part of c x 255 + 0.001.
void ConvertFloatColorToRGBA32(uint8_t out[4], const ColorRGBAf& color);

uint32_t BC6HUnquantizeUnsigned(uint32_t value, int bitCount);
uint32_t BC6HFinishUnquantizeUnsigned(uint32_t value);
