// The address-sanitizer build's redzones: every labelled block of the engine's own labels is asked
// of its allocator with a poisoned tail of 8 to 15 bytes after the bytes the caller asked for, so
// that an overflow of a pooled block is reported as one of a block from the C library.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KAVRI_ALLOCATION_REDZONES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRI_ALLOCATION_REDZONES 1
#endif
#endif
#ifndef KAVRI_ALLOCATION_REDZONES
#define KAVRI_ALLOCATION_REDZONES 0
#endif

inline constexpr bool kAllocationRedzones = KAVRI_ALLOCATION_REDZONES != 0;

// What the allocator is asked for a request of size bytes (the size itself without redzones).
inline constexpr size_t RedzonedSize(size_t size)
{
    // A request too large to pad is refused by the overflow check as it is.
    if (!kAllocationRedzones || size > (~size_t(0) >> 1))
        return size;
    // A request for no bytes gets one usable byte, as without the sanitizer.
    if (size == 0)
        size = 1;
    return ((size + 7) & ~size_t(7)) + 8;
}

// The largest request whose block, tail included, is blockSize bytes (a multiple of 8).
inline constexpr size_t LargestRequestFilling(size_t blockSize)
{
    return kAllocationRedzones ? blockSize - 8 : blockSize;
}
