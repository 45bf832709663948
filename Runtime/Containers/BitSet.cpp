// Bit sets: word-wise clear, copy and subtract; bit ranges with a word-block fast path.
#include "Runtime/Containers/BitSet.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Works on plain word arrays that carry no length, so the caller passes the bit count each time
// and must keep indices inside the array. Clear, copy and subtract handle whole words and so also
// touch the spare bits of the last one, while the range functions leave bits outside their range
// alone.
uint32_t* BitSetCreate(uint32_t bitCount, MemLabel label)
{
    size_t bytes = size_t(BitCountToWordCount(bitCount)) * 4;
    uint32_t* bits = static_cast<uint32_t*>(KavriMalloc(bytes, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (bits != nullptr)
        memset(bits, 0, bytes);
    return bits;
}

void BitSetDestroy(uint32_t** bits, MemLabel label)
{
    if (*bits != nullptr)
        KavriFree(*bits, label);
    *bits = nullptr;
}

void BitSetClear(uint32_t* bits, uint32_t bitCount)
{
    memset(bits, 0, size_t(BitCountToWordCount(bitCount)) * 4);
}

void BitSetCopy(uint32_t* destination, uint32_t bitCount, const uint32_t* source)
{
    memmove(destination, source, size_t(BitCountToWordCount(bitCount)) * 4);
}

void BitSetSubtract(const uint32_t* bits, uint32_t bitCount, uint32_t* target)
{
    uint32_t words = BitCountToWordCount(bitCount);
    for (uint32_t i = 0; i < words; ++i)
        target[i] &= ~bits[i];
}

void BitSetSetRange(uint32_t* bits, uint32_t first, uint32_t count, bool value)
{
    for (uint32_t i = 0; i < count; ++i)
        BitSetSet(bits, first + i, value);
}

void BitSetCopyRange(const uint32_t* source, uint32_t sourceFirst, uint32_t count, uint32_t* destination, uint32_t destinationFirst)
{
    // Equal positions within a word mean no shifting is needed, so whole words can be moved once
    // both sides reach a word boundary. At 64 bits or more, at most 31 leading bits still leave a
    // full word.
    if (count >= 64 && (sourceFirst & 31) == (destinationFirst & 31))
    {
        uint32_t i = 0;
        while (((sourceFirst + i) & 31) != 0)
        {
            BitSetSet(destination, destinationFirst + i, BitSetTest(source, sourceFirst + i));
            ++i;
        }
        // Copying 100 bits from 5 to 37 takes 27 single bits first, then 73 >> 5 = 2 words, then 9
        // single bits.
        uint32_t words = (count - i) >> 5;
        memmove(destination + ((destinationFirst + i) >> 5), source + ((sourceFirst + i) >> 5), size_t(words) * 4);
        i += words * 32;
        for (; i < count; ++i)
            BitSetSet(destination, destinationFirst + i, BitSetTest(source, sourceFirst + i));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        BitSetSet(destination, destinationFirst + i, BitSetTest(source, sourceFirst + i));
}

void BitSetMoveRange(uint32_t* bits, uint32_t from, uint32_t count, uint32_t to)
{
    // Moving up runs from the last bit down; going upwards from 0 to 1 would read bits already
    // overwritten and spread bit 0 over the range.
    if (from < to)
    {
        for (uint32_t i = count; i > 0; --i)
            BitSetSet(bits, to + i - 1, BitSetTest(bits, from + i - 1));
    }
    else if (from > to)
    {
        for (uint32_t i = 0; i < count; ++i)
            BitSetSet(bits, to + i, BitSetTest(bits, from + i));
    }
}
