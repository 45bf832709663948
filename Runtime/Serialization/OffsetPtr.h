// OffsetPtr: a reference inside a constant blob stored as the 32-bit distance from the pointer
// field to its target, so that a block holding both stays valid wherever it is copied. The width
// is 32 bits on every build, so stored blobs are the same bytes on the product and the host. On a
// 64-bit build a field and its target must lie within 2 GB of each other: constants live with
// their targets in their owner's allocator (never on the stack while pointing into the heap).
#pragma once

#include <cstddef>
#include <cstdint>

namespace OffsetPtrDetail
{
    // Reports a target that a 32-bit distance cannot reach (only possible on 64-bit builds).
    [[gnu::cold]] void ReportTargetOutOfReach(const void* field, const void* target);

    // The distance from field to target when it fits 32 bits; false otherwise. On a 32-bit build
    // addresses wrap, so every target is in reach.
    inline bool Distance(const void* field, const void* target, int32_t& distance)
    {
        const uintptr_t difference = reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(field);
        if constexpr (sizeof(uintptr_t) > 4)
        {
            const intptr_t signedDifference = static_cast<intptr_t>(difference);
            if (signedDifference < INT32_MIN || signedDifference > INT32_MAX)
                return false;
        }
        distance = static_cast<int32_t>(difference);
        return true;
    }
}

template<class T>
class OffsetPtr
{
public:
    typedef T element_type;

    OffsetPtr() : m_Offset(0) {}
    // A copy of the field alone would point somewhere else: blobs are copied as whole blocks.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<uintptr_t>(static_cast<intptr_t>(m_Offset)));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

    // Null stores 0. A target at the field itself cannot be told from null and is stored as null;
    // a target out of a 32-bit distance's reach is refused (reported, stored as null, false).
    bool Set(T* target)
    {
        int32_t distance = 0;
        if (target != nullptr && !OffsetPtrDetail::Distance(this, target, distance))
        {
            OffsetPtrDetail::ReportTargetOutOfReach(this, target);
            m_Offset = 0;
            return false;
        }
        m_Offset = distance;
        return true;
    }
    void Reset() { m_Offset = 0; }

    // The stored distance, as the blob writer and tests see it.
    int32_t GetOffset() const { return m_Offset; }

private:
    int32_t m_Offset;
};

template<class T>
struct IsOffsetPtrType
{
    static constexpr bool value = false;
};
template<class T>
struct IsOffsetPtrType<OffsetPtr<T>>
{
    static constexpr bool value = true;
};

static_assert(sizeof(OffsetPtr<int>) == 4 && alignof(OffsetPtr<int>) == 4, "offset pointers are 4 bytes on every build");
