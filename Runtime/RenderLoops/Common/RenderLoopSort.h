// The render loops' sort: one introsort over pointer ranges (straight insertion for short ranges,
// median-of-three or ninther pivots, a shrinking depth budget, heap sort when it runs out), and the
// 64-bit pass key whose one unsigned compare orders most draws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

inline constexpr int kRenderLoopSortInsertionSize = 31;
inline constexpr int kRenderLoopSortNintherSize = 64;

namespace RenderLoopSortDetail
{
template<typename T, typename Less>
T* MedianOfThree(T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

// Straight insertion; shifting instead of swapping places every entry where the swaps would.
template<typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        if (!less(*i, *(i - 1)))
            continue;
        T value = std::move(*i);
        T* j = i;
        do
        {
            *j = std::move(*(j - 1));
            --j;
        } while (j > first && less(value, *(j - 1)));
        *j = std::move(value);
    }
}

// Pivot to *first, then a two-sided partition; returns where the pivot ends up.
template<typename T, typename Less>
T* Partition(T* first, T* last, Less& less)
{
    const std::ptrdiff_t size = last - first;
    T* middle = first + size / 2;
    T* pivot;
    if (size - 1 > kRenderLoopSortNintherSize)
    {
        const std::ptrdiff_t stride = size / 8;
        T* a = MedianOfThree(first, first + stride, first + 2 * stride, less);
        T* b = MedianOfThree(middle - stride, middle, middle + stride, less);
        T* c = MedianOfThree(last - 1 - 2 * stride, last - 1 - stride, last - 1, less);
        pivot = MedianOfThree(a, b, c, less);
    }
    else
        pivot = MedianOfThree(first, middle, last - 1, less);
    std::swap(*first, *pivot);

    T* i = first + 1;
    T* j = last - 1;
    for (;;)
    {
        while (i <= j && less(*i, *first))
            ++i;
        while (i <= j && less(*first, *j))
            --j;
        if (i >= j)
            break;
        std::swap(*i, *j);
        ++i;
        --j;
    }
    std::swap(*first, *j);
    return j;
}
} // namespace RenderLoopSortDetail

// Sorts [first, last) by less; not stable. budget is the depth budget (callers give the count).
template<typename T, typename Less>
void RenderLoopIntroSort(T* first, T* last, int budget, Less less)
{
    while (last - first > kRenderLoopSortInsertionSize)
    {
        if (budget < 1)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        T* pivot = RenderLoopSortDetail::Partition(first, last, less);
        budget = budget / 2 + budget / 4;
        // The smaller side recursively, the larger one in this loop: the stack stays logarithmic.
        if (pivot - first < last - (pivot + 1))
        {
            RenderLoopIntroSort(first, pivot, int(pivot - first), less);
            first = pivot + 1;
        }
        else
        {
            RenderLoopIntroSort(pivot + 1, last, int(last - (pivot + 1)), less);
            last = pivot;
        }
    }
    if (last - first > 1)
        RenderLoopSortDetail::InsertionSort(first, last, less);
}

// The ten most significant bits of a float's pattern: sign, exponent and first mantissa bit. For
// positive values a larger bucket is a larger value; negative values get the largest buckets.
inline uint32_t GetDepthBucket(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 22;
}

// The pass key, compared as one unsigned number. High word: sub-shader (8 bits), static-batch key
// (14 bits; 0x3FFF for a node outside a static batch), depth bucket (10 bits). Low word: bits 1..8
// of the material id, the low 8 bits of the static-batch first sub-mesh, the low 16 bits of the
// lightmap-index word. Built in unsigned arithmetic: runtime materials have negative ids.
inline uint64_t MakeRenderPassKey(int32_t subShaderIndex, bool staticallyBatched, uint32_t lightmapIndexWord, uint32_t depthBucket,
    int32_t materialInstanceID, uint32_t staticBatchFirstSubMesh)
{
    const uint32_t staticKey = staticallyBatched ? (lightmapIndexWord & 0x3FFFu) : 0x3FFFu;
    const uint32_t high = ((static_cast<uint32_t>(subShaderIndex) & 0xFFu) << 24) | (staticKey << 10) | (depthBucket & 0x3FFu);
    const uint32_t low = ((static_cast<uint32_t>(materialInstanceID) & 0x1FEu) << 23) | ((staticBatchFirstSubMesh & 0xFFu) << 16) |
        (lightmapIndexWord & 0xFFFFu);
    return (uint64_t(high) << 32) | low;
}

// The material sort word of a render object: the id in the top 12 bits, then the low 20 bits of
// the per-renderer property key (0 for an instanced material). Unsigned for negative ids.
inline uint32_t MakeMaterialSortWord(int32_t materialInstanceID, uint32_t propertyKey, bool instanced)
{
    return (static_cast<uint32_t>(materialInstanceID) << 20) | (instanced ? 0u : (propertyKey & 0xFFFFFu));
}
