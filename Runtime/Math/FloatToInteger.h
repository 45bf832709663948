// Float-to-integer conversions with the x86 SSE results spelled out, so that out-of-range and
// NaN inputs give the same defined values the hardware instructions give, never undefined casts.
#pragma once

#include <cstdint>

// Truncation toward zero as cvttss2si: NaN and values outside [-2^31, 2^31) give INT32_MIN
// (the "integer indefinite" value).
inline int32_t TruncateToInt32(float v)
{
    if (v >= -2147483648.0f && v < 2147483648.0f)
        return static_cast<int32_t>(v);
    return INT32_MIN;
}

// Truncation through an unsigned 32-bit conversion as the compiler emits it for 32-bit x86:
// below 2^31 the signed truncation (negative values truncate toward zero); from 2^31 to 2^32 the
// value wraps into the negative range; 2^32 and above, infinity and NaN give 0.
inline int32_t TruncateThroughUInt32(float v)
{
    if (v < 2147483648.0f)
        return TruncateToInt32(v);
    uint32_t high = static_cast<uint32_t>(TruncateToInt32(v - 2147483648.0f)) ^ 0x80000000u;
    return static_cast<int32_t>(high);
}

// Truncation toward zero held to the 32-bit range: values beyond it give INT32_MAX or INT32_MIN,
// NaN gives 0.
inline int32_t SaturatingTruncateToInt32(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
