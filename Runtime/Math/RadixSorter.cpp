// Radix passes over the four key bytes, distributing the permutation through byte offsets.
#include "Runtime/Math/RadixSorter.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    // Sorts indices rather than keys: m_Ranks holds the current order, and a pass scatters it into
    // m_Ranks2 by one key byte, then swaps the two. Sort counts all four bytes up front, leaves
    // early when the present order already fits, and turns the counts into start offsets.
    // SortFloats remaps its input to unsigned integers and hands them to Sort.
    inline void FreeArray(uint32_t* array)
    {
        if (array != nullptr)
            KavriFree(array, kMemNewDelete);
    }
}

RadixSorter::~RadixSorter()
{
    FreeArray(m_Ranks);
    FreeArray(m_Ranks2);
}

bool RadixSorter::Resize(uint32_t count)
{
    FreeArray(m_Ranks);
    FreeArray(m_Ranks2);
    m_Ranks = static_cast<uint32_t*>(KavriMalloc(count * sizeof(uint32_t), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    m_Ranks2 = static_cast<uint32_t*>(KavriMalloc(count * sizeof(uint32_t), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // Both arrays stand or fall together: with the size back at 0, the next non-empty Sort tries
    // to allocate again.
    if (m_Ranks == nullptr || m_Ranks2 == nullptr)
    {
        FreeArray(m_Ranks);
        FreeArray(m_Ranks2);
        m_Ranks = nullptr;
        m_Ranks2 = nullptr;
        m_CurrentSize = 0;
        return false;
    }
    m_CurrentSize = count;
    // Growth restarts from the identity order, so ties in the next sort fall back to index order;
    // m_Ranks2 needs no fill, as a pass writes it before it is read.
    for (uint32_t i = 0; i < count; ++i)
        m_Ranks[i] = i;
    return true;
}

RadixSorter& RadixSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    if (count == 0 || keys == nullptr)
        return *this;
    if (count > m_CurrentSize && !Resize(count))
        return *this;

    // All four histograms in one pass, in the current order, noting whether it is already sorted.
    std::memset(m_Histogram, 0, sizeof(m_Histogram));
    bool alreadySorted = true;
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[m_Ranks[i]];
        if (alreadySorted && i > 0)
        {
            const bool less = signedKeys ? static_cast<int32_t>(key) < static_cast<int32_t>(previous) : key < previous;
            if (less)
                alreadySorted = false;
        }
        previous = key;
        m_Histogram[key & 0xFF]++;
        m_Histogram[256 + ((key >> 8) & 0xFF)]++;
        m_Histogram[512 + ((key >> 16) & 0xFF)]++;
        m_Histogram[768 + (key >> 24)]++;
    }
    if (alreadySorted)
        return *this;

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* counts = m_Histogram + pass * 256;
        const int shift = pass * 8;
        const uint32_t firstByte = (keys[m_Ranks[0]] >> shift) & 0xFF;
        // When one bucket holds all the keys, the pass would not change the order, so testing the
        // byte of a single key is enough.
        if (counts[firstByte] == count)
            continue;

        if (pass == 3 && signedKeys)
        {
            // Negative keys (top byte 128..255) come first.
            m_Offset[128] = 0;
            for (int i = 129; i < 256; ++i)
                m_Offset[i] = m_Offset[i - 1] + counts[i - 1];
            // Non-negative top bytes continue after the negatives: for keys -1 and 1,
            // m_Offset[255] is 0 and m_Offset[0] is 1, so key 1 lands in slot 1.
            m_Offset[0] = m_Offset[255] + counts[255];
            for (int i = 1; i < 128; ++i)
                m_Offset[i] = m_Offset[i - 1] + counts[i - 1];
        }
        else
        {
            m_Offset[0] = 0;
            for (int i = 1; i < 256; ++i)
                m_Offset[i] = m_Offset[i - 1] + counts[i - 1];
        }

        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t id = m_Ranks[i];
            // Reading front to back and advancing the offset keeps equal bytes in their earlier
            // order; without that, a later pass would undo the work of the lower bytes.
            m_Ranks2[m_Offset[(keys[id] >> shift) & 0xFF]++] = id;
        }
        uint32_t* swap = m_Ranks;
        m_Ranks = m_Ranks2;
        m_Ranks2 = swap;
    }
    return *this;
}

RadixSorter& RadixSorter::SortFloats(const float* keys, uint32_t count)
{
    if (count == 0 || keys == nullptr)
        return *this;
    // Mapped to unsigned keys whose order is the IEEE order: positives get the sign bit set,
    // negatives are inverted so that larger magnitudes come first.
    uint32_t* mapped = static_cast<uint32_t*>(KavriMalloc(count * sizeof(uint32_t), 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (mapped == nullptr)
        return *this;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &keys[i], sizeof(bits));
        // -2.0f (0xC0000000) becomes 0x3FFFFFFF, -1.0f (0xBF800000) becomes 0x407FFFFF and 1.0f
        // (0x3F800000) becomes 0xBF800000.
        mapped[i] = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }
    Sort(mapped, count, false);
    KavriFree(mapped, kMemNewDelete);
    return *this;
}
