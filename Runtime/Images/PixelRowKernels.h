// Vector row kernels behind the hottest pixel converters: 32-bit channel reorders, RGB565 to
// ARGB32 and float <-> half rows. Each kernel does the leading whole blocks of a row and returns
// how many pixels (or values) it did; the caller's scalar loop, which stays the reference, does
// the rest. The kernels give the scalar code's bits exactly.
#pragma once

#include <cstdint>

enum PixelRowKernelLevel : int32_t
{
    kPixelRowKernelsScalar = 0,
    kPixelRowKernelsSSE2 = 1,
    kPixelRowKernelsSSSE3 = 2,
    kPixelRowKernelsF16C = 3,
};

// The best level this processor runs, lowered by the limit.
PixelRowKernelLevel GetPixelRowKernelLevel();
// Test seam: caps the level (kPixelRowKernelsScalar gives the reference path everywhere).
void SetPixelRowKernelLimit(PixelRowKernelLevel limit);

// Destination byte j of each 4-byte pixel is source byte from[j].
uint32_t SwizzleByteQuadsFast(const uint8_t* src, uint8_t* dst, uint32_t count, const uint8_t from[4]);
// Bytes a, r, g, b with the widening rules (5 bits: v << 3 | v >> 2, 6 bits: v << 2 | v >> 4).
uint32_t RGB565ToARGB32Fast(const uint8_t* src, uint8_t* dst, uint32_t count);
// Values, not pixels: the engine's float-to-half rounding (nearest, ties away from zero) and
// the exact half-to-float widening, NaN payloads kept.
uint32_t FloatBitsToHalfFast(const uint8_t* src, uint8_t* dst, uint32_t count);
uint32_t HalfToFloatBitsFast(const uint8_t* src, uint8_t* dst, uint32_t count);
