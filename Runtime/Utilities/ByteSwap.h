// Reversing the bytes of a plain 1-, 2-, 4- or 8-byte value, for data kept in the other byte order.
#pragma once

#include <cstdint>

// Always inline: a float returned from a real call travels through the x87 stack on i386, which
// quiets a signalling-NaN bit pattern, and a reversed float's bytes are any pattern at all.
template<class T>
[[gnu::always_inline]] inline T SwapBytes(T value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "plain values only");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        __builtin_memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        __builtin_memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        __builtin_memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        __builtin_memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        __builtin_memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        __builtin_memcpy(&value, &bits, 8);
    }
    return value;
}
