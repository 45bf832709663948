// Bit sets: arrays of 32-bit words, bit i being bit (i mod 32) of word i / 32.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

inline uint32_t BitCountToWordCount(uint32_t bitCount)
{
    return (bitCount + 31) >> 5;
}

inline bool BitSetTest(const uint32_t* bits, uint32_t index)
{
    return (bits[index >> 5] >> (index & 31)) & 1u;
}

inline void BitSetSet(uint32_t* bits, uint32_t index, bool value)
{
    uint32_t mask = 1u << (index & 31);
    if (value)
        bits[index >> 5] |= mask;
    else
        bits[index >> 5] &= ~mask;
}

uint32_t* BitSetCreate(uint32_t bitCount, MemLabel label);
void BitSetDestroy(uint32_t** bits, MemLabel label);
void BitSetClear(uint32_t* bits, uint32_t bitCount);
void BitSetCopy(uint32_t* destination, uint32_t bitCount, const uint32_t* source);
// target &= ~bits, word by word.
void BitSetSubtract(const uint32_t* bits, uint32_t bitCount, uint32_t* target);
void BitSetSetRange(uint32_t* bits, uint32_t first, uint32_t count, bool value);
void BitSetCopyRange(const uint32_t* source, uint32_t sourceFirst, uint32_t count, uint32_t* destination, uint32_t destinationFirst);
// Correct for overlapping ranges inside the one set.
void BitSetMoveRange(uint32_t* bits, uint32_t from, uint32_t count, uint32_t to);
