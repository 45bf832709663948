// Single-value colour conversions: sRGB to linear, float to half precision through a start-up
// table, scaling one channel of a packed colour, and the RGBM encoding of HDR colours.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

struct Vector3f;

// One entry per 8-bit float exponent: the half bits with one extra low mantissa bit.
struct FloatToHalfTableEntry
{
    uint16_t base;
    uint8_t shift;
};

// Filled at start-up (runtime initialise order 0); callers may rebuild it, which is idempotent.
void BuildFloatToHalfTable();
const FloatToHalfTableEntry* GetFloatToHalfTable();

float GammaToLinearSpace(float value);
uint16_t FloatToHalf(float value);
// (packed & mask) >> shift scaled by factor / 510 and clamped to 255: 510 keeps the channel.
uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, uint8_t shift);
ColorRGBAf DecodeRGBM(ColorRGBA32 color, int range);
ColorRGBA32 EncodeRGBM(const Vector3f& rgb, int range);
