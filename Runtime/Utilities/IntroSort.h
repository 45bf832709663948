// The engine's one introsort over pointer ranges: straight insertion for short ranges, a pivot
// from the median of three or of three medians, a depth budget that shrinks to three quarters at
// every partition, heap sort when it runs out. Its users differ only in the rules below, so that
// each keeps the order (of equal entries too) it has always produced.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

struct IntroSortRules
{
    // Ranges of at most this many entries are finished by insertion.
    int insertionSize;
    // Ranges longer than this plus one take the pivot from three medians at eighths of the range.
    int nintherSize;
    // Three parts (entries equal to the pivot between the smaller and the larger ones) instead of
    // two sides that both may hold such entries.
    bool threeWay;
};

// The render loops' rules: two-sided partition.
inline constexpr IntroSortRules kIntroSortTwoWay{31, 64, false};
// Three-way partition, for keys with long runs of equal values (the particle mesh area tables).
inline constexpr IntroSortRules kIntroSortThreeWay{31, 64, true};

namespace IntroSortDetail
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

// Straight insertion, an entry moving before its neighbour only when it is strictly less: equal
// entries keep their order. Shifting instead of swapping places every entry where the swaps would.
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

template<IntroSortRules Rules, typename T, typename Less>
T* ChoosePivot(T* first, T* last, Less& less)
{
    const std::ptrdiff_t size = last - first;
    T* middle = first + size / 2;
    if (size - 1 > Rules.nintherSize)
    {
        const std::ptrdiff_t stride = size / 8;
        T* a = MedianOfThree(first, first + stride, first + 2 * stride, less);
        T* b = MedianOfThree(middle - stride, middle, middle + stride, less);
        T* c = MedianOfThree(last - 1 - 2 * stride, last - 1 - stride, last - 1, less);
        return MedianOfThree(a, b, c, less);
    }
    return MedianOfThree(first, middle, last - 1, less);
}

// Pivot to *first, then a two-sided partition; returns where the pivot ends up.
template<IntroSortRules Rules, typename T, typename Less>
T* PartitionTwoWay(T* first, T* last, Less& less)
{
    std::swap(*first, *ChoosePivot<Rules>(first, last, less));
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

// [first, low) less than the pivot, [low, high) equal to it, [high, last) greater. Equal entries
// gather at both ends while the two sides close in, then move to the middle: a swap for each pair
// on the wrong sides and each equal entry, not one for every entry.
template<IntroSortRules Rules, typename T, typename Less>
std::pair<T*, T*> PartitionThreeWay(T* first, T* last, Less& less)
{
    const T pivot = *ChoosePivot<Rules>(first, last, less);
    // Indices, so that no pointer steps before first.
    std::ptrdiff_t a = 0, b = 0, c = (last - first) - 1, d = c;
    for (;;)
    {
        while (b <= c && !less(pivot, first[b]))
        {
            if (!less(first[b], pivot))
                std::swap(first[a++], first[b]);
            ++b;
        }
        while (c >= b && !less(first[c], pivot))
        {
            if (!less(pivot, first[c]))
                std::swap(first[c], first[d--]);
            --c;
        }
        if (b > c)
            break;
        std::swap(first[b++], first[c--]);
    }
    const std::ptrdiff_t size = last - first;
    const std::ptrdiff_t left = a < b - a ? a : b - a;
    std::swap_ranges(first, first + left, first + b - left);
    const std::ptrdiff_t right = d - c < size - 1 - d ? d - c : size - 1 - d;
    std::swap_ranges(first + b, first + b + right, last - right);
    return {first + (b - a), last - (d - c)};
}
} // namespace IntroSortDetail

// Sorts [first, last) by less; not stable beyond the insertion ranges. budget is the depth budget
// (callers give the count).
template<IntroSortRules Rules, typename T, typename Less>
void IntroSort(T* first, T* last, int budget, Less less)
{
    while (last - first > Rules.insertionSize)
    {
        if (budget < 1)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        T* lowEnd;
        T* highBegin;
        if constexpr (Rules.threeWay)
        {
            const std::pair<T*, T*> parts = IntroSortDetail::PartitionThreeWay<Rules>(first, last, less);
            lowEnd = parts.first;
            highBegin = parts.second;
        }
        else
        {
            T* pivot = IntroSortDetail::PartitionTwoWay<Rules>(first, last, less);
            lowEnd = pivot;
            highBegin = pivot + 1;
        }
        budget = budget / 2 + budget / 4;
        // The smaller side recursively, the larger one in this loop: the stack stays logarithmic.
        if (lowEnd - first < last - highBegin)
        {
            IntroSort<Rules>(first, lowEnd, int(lowEnd - first), less);
            first = highBegin;
        }
        else
        {
            IntroSort<Rules>(highBegin, last, int(last - highBegin), less);
            last = lowEnd;
        }
    }
    if (last - first > 1)
        IntroSortDetail::InsertionSort(first, last, less);
}
