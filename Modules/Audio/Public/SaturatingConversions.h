// Conversions into unsigned integers that saturate instead of leaving the range undefined: NaN and
// values below the range give 0, values above it the largest value.
#pragma once

#include <cmath>
#include <cstdint>

// Rounded to the nearest integer (halves away from zero); 2^64 and above give UINT64_MAX.
inline uint64_t SaturatingRoundToUInt64(double value)
{
    if (!(value > 0.0))
        return 0;
    // std::round, not floor(x + 0.5): the sum rounds 0.49999999999999994 up to 1.
    const double rounded = std::round(value);
    if (rounded >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(rounded);
}

// Truncated toward zero; 2^64 and above give UINT64_MAX.
inline uint64_t SaturatingTruncateToUInt64(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// Truncated toward zero; 2^32 and above give UINT32_MAX.
inline uint32_t SaturatingTruncateToUInt32(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

inline uint32_t SaturatingTruncateToUInt32(float value)
{
    return SaturatingTruncateToUInt32(static_cast<double>(value));
}

// The two 32-bit words of a 64-bit DSP clock value.
inline uint32_t Kavri_HiWord(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

inline uint32_t Kavri_LoWord(uint64_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}
