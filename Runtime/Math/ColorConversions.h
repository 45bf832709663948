// Single-value colour conversions: sRGB to linear and back, float to half precision through a start-up
// table and back, scaling one channel of a packed colour, and the RGBM encoding of HDR colours.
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
// The inverse curve: 0 at or below 0, the linear toe, the 1/2.4 power below 1, then 1/2.2 above it.
float LinearToGammaSpace(float value);
uint16_t FloatToHalf(float value);
// The same conversion on the float's bit pattern.
uint16_t FloatBitsToHalf(uint32_t bits);
// The float bit pattern of a half, exact for every half: infinities and NaNs keep their payload,
// subnormals are rebuilt exactly. Bit-exact callers (the image converters) use this form: on i386
// a float returned from a call that is not inlined passes through the x87 stack, which quietens a
// signalling NaN.
inline uint32_t HalfToFloatBits(uint16_t half)
{
    const uint32_t m = half & 0x7FFFu;
    uint32_t bits;
    if (m == 0)
    {
        bits = 0;
    }
    else if ((half & 0x7C00u) != 0)
    {
        bits = (m << 13) + (112u << 23);
        if ((half & 0x7C00u) == 0x7C00u)
            bits += 112u << 23; // infinities and NaNs land on exponent 255
    }
    else
    {
        // 2^-14 x (1 + m / 1024) minus 2^-14 is exactly m x 2^-24, without a denormal multiply.
        const uint32_t biasedBits = (m << 13) + (113u << 23);
        float biased;
        __builtin_memcpy(&biased, &biasedBits, sizeof(biased));
        const float value = biased - 6.103515625e-05f;
        __builtin_memcpy(&bits, &value, sizeof(bits));
    }
    return bits | (static_cast<uint32_t>(half & 0x8000u) << 16);
}

inline float HalfToFloat(uint16_t half)
{
    const uint32_t bits = HalfToFloatBits(half);
    float result;
    __builtin_memcpy(&result, &bits, sizeof(result));
    return result;
}
// The shared-exponent RGB9e5 word: 9-bit mantissas at bits 0, 9 and 18, the exponent (bias 15) in
// the top five bits. Channels are clamped to 0..65408 (NaN counts as 0); each rounds to nearest.
uint32_t PackRGB9e5(float r, float g, float b);
// One channel limited to what the format holds: 0 for values not above 0 (NaN included), at most
// 65408 (511/512 * 2^16).
float ClampRGB9E5Channel(float value);
// The same packing as PackRGB9e5, written to pixel.
void PackRGB9E5(float r, float g, float b, uint32_t& pixel);
// (packed & mask) >> shift scaled by factor / 510 and clamped to 255: 510 keeps the channel.
uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, uint8_t shift);
ColorRGBAf DecodeRGBM(ColorRGBA32 color, int range);
ColorRGBA32 EncodeRGBM(const Vector3f& rgb, int range);
