// The sort of a sorting group's members by key: an introsort whose small ranges (31 entries or
// fewer) end in an insertion sort, so that for up to 31 members equal keys keep the order they
// were collected in (renderers in hierarchy order, then nested groups). Larger ranges are split
// around a median of three (a ninther above 65 entries) with the entries equal to the pivot
// gathered in the middle; a range that runs out of its depth budget is heap-sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <utility>

namespace SortingGroupSortDetail
{
inline constexpr ptrdiff_t kInsertionLimit = 31;
inline constexpr ptrdiff_t kNintherLimit = 65;

template<class T, class Key>
void InsertionSort(T* first, T* last, Key key)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        const uint32_t k = key(value);
        T* j = i;
        for (; j > first && k < key(*(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template<class T, class Key>
void SiftDown(T* first, ptrdiff_t start, ptrdiff_t count, Key key)
{
    ptrdiff_t root = start;
    for (;;)
    {
        ptrdiff_t child = root * 2 + 1;
        if (child >= count)
            return;
        if (child + 1 < count && key(first[child]) < key(first[child + 1]))
            ++child;
        if (!(key(first[root]) < key(first[child])))
            return;
        std::swap(first[root], first[child]);
        root = child;
    }
}

template<class T, class Key>
void HeapSort(T* first, T* last, Key key)
{
    const ptrdiff_t count = last - first;
    for (ptrdiff_t start = count / 2 - 1; start >= 0; --start)
        SiftDown(first, start, count, key);
    for (ptrdiff_t end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, key);
    }
}

// Moves the entries whose key passes before the others and returns the first of the others. One
// unconditional swap per entry and no branch on the key: keys of a sort are unpredictable, and a
// mispredicted branch per entry costs more than the swap.
template<class T, class Predicate>
T* PartitionWithoutBranches(T* first, T* last, Predicate passes)
{
    T* split = first;
    for (T* i = first; i < last; ++i)
    {
        const bool before = passes(*i);
        T value = std::move(*i);
        *i = std::move(*split);
        *split = std::move(value);
        split += before ? 1 : 0;
    }
    return split;
}

inline uint32_t MedianOf(uint32_t a, uint32_t b, uint32_t c)
{
    if (a < b)
        return b < c ? b : (a < c ? c : a);
    return a < c ? a : (b < c ? c : b);
}

template<class T, class Key>
uint32_t PivotKey(const T* first, const T* last, Key key)
{
    const ptrdiff_t count = last - first;
    const T* mid = first + count / 2;
    if (count <= kNintherLimit)
        return MedianOf(key(*first), key(*mid), key(*(last - 1)));
    const ptrdiff_t step = count / 8;
    return MedianOf(MedianOf(key(first[0]), key(first[step]), key(first[2 * step])),
        MedianOf(key(mid[-step]), key(*mid), key(mid[step])),
        MedianOf(key(*(last - 1 - 2 * step)), key(*(last - 1 - step)), key(*(last - 1))));
}
}

namespace SortingGroupSortDetail
{
template<class T, class Key>
void SortRange(T* first, T* last, Key key, ptrdiff_t budget)
{
    while (last - first > kInsertionLimit)
    {
        if (budget < 1)
        {
            HeapSort(first, last, key);
            return;
        }
        budget = budget / 2 + budget / 4;
        // Three-way split in two passes: [first, lower) below the pivot, [lower, upper) equal to
        // it, [upper, last) above.
        const uint32_t pivot = PivotKey(first, last, key);
        T* lower = PartitionWithoutBranches(first, last, [&](const T& entry) { return key(entry) < pivot; });
        T* upper = PartitionWithoutBranches(lower, last, [&](const T& entry) { return !(pivot < key(entry)); });
        // The smaller side recursively, the larger one in the loop.
        if (lower - first < last - upper)
        {
            SortRange(first, lower, key, budget);
            first = upper;
        }
        else
        {
            SortRange(upper, last, key, budget);
            last = lower;
        }
    }
    if (last - first > 1)
        InsertionSort(first, last, key);
}
}

// Sorts [first, last) by the unsigned key key(entry) gives, ascending.
template<class T, class Key>
void SortSortingGroupEntries(T* first, T* last, Key key)
{
    SortingGroupSortDetail::SortRange(first, last, key, last - first);
}
