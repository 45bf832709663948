// RadixSorter: a stable least-significant-byte-first radix sort that produces a permutation; the
// permutation survives from one sort to the next so that consecutive sorts refine the order.
#pragma once

#include <cstdint>

class RadixSorter
{
public:
    RadixSorter() = default;
    ~RadixSorter();
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;

    // Ascending; equal keys keep their previous order. Signed: keys are SInt32.
    RadixSorter& Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    // Ascending IEEE order, negative values first.
    RadixSorter& SortFloats(const float* keys, uint32_t count);

    // Null when the arrays could not be allocated.
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    bool Resize(uint32_t count);

    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    uint32_t m_Histogram[4 * 256];
    uint32_t m_Offset[256];
    uint32_t m_CurrentSize = 0;
};
