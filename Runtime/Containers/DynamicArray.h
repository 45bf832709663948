// dynamic_array: the engine's growable labelled array; it can wrap a buffer it does not own until
// its first growth. Elements are relocated by moving their bytes (every engine type allows this).
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

// The untyped buffer work lives out of line so that the template every file sees stays small.
namespace DynamicArrayDetail
{
    inline constexpr size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    // Sets the buffer to newCapacity elements: reallocates an owned buffer, copies a foreign one
    // (size elements) into a new buffer of its own. Returns null (data unchanged) on failure.
    void* Reallocate(void* data, size_t size, size_t capacityField, size_t newCapacity, size_t elementSize, size_t alignment, MemLabel label);
    void Free(void* data, MemLabel label);
}

// Alignment 0 means alignof(T), taken where the buffer is made so that T may be incomplete where
// the array type is only named.
template<typename T, size_t Alignment = 0>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    dynamic_array() : m_Data(nullptr), m_Label(kMemDynamicArray), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(MemLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_t count, const T& value, MemLabel label = kMemDynamicArray) : dynamic_array(label) { resize_initialized(count, value); }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { clear_dealloc(); }

    // Copying keeps this array's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (&other != this)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other)
    {
        if (&other == this)
            return *this;
        if (other.m_Label != m_Label && other.owns_data() && other.m_Data != nullptr)
            return *this = static_cast<const dynamic_array&>(other);
        clear_dealloc();
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
        return *this;
    }

    // Wraps elements owned by someone else: never freed or written beyond capacity; the first
    // growth copies them into a buffer of the array's own.
    void assign_external(T* begin, T* end) { assign_external(begin, size_t(end - begin), size_t(end - begin)); }
    void assign_external(T* data, size_t size, size_t capacity)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values can live in a foreign buffer");
        clear_dealloc();
        m_Data = data;
        m_Size = size;
        m_Capacity = capacity | DynamicArrayDetail::kExternalBit;
    }

    void assign(const T* begin, const T* end)
    {
        clear();
        size_t count = size_t(end - begin);
        reserve(count);
        if (capacity() < count)
            return;
        for (size_t i = 0; i < count; ++i)
            new (m_Data + i) T(begin[i]);
        m_Size = count;
    }

    // The growth step of appending: capacity doubles (1 from empty).
    void Grow()
    {
        size_t current = capacity();
        SetCapacity(current == 0 ? 1 : current * 2);
    }
    void reserve(size_t count)
    {
        if (count > capacity())
            SetCapacity(count);
    }

    T& push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            // The value may live in this array: copy it before the buffer moves.
            T copy(value);
            GrowForOneMore();
            return *new (m_Data + m_Size++) T(static_cast<T&&>(copy));
        }
        return *new (m_Data + m_Size++) T(value);
    }
    template<typename... Arguments>
    T& emplace_back(Arguments&&... arguments)
    {
        if (m_Size == capacity())
            GrowForOneMore();
        return *new (m_Data + m_Size++) T(static_cast<Arguments&&>(arguments)...);
    }
    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }

    iterator insert(iterator position, const T& value)
    {
        size_t index = size_t(position - m_Data);
        T copy(value);
        if (m_Size == capacity())
            GrowForOneMore();
        __builtin_memmove(static_cast<void*>(m_Data + index + 1), static_cast<const void*>(m_Data + index), (m_Size - index) * sizeof(T));
        new (m_Data + index) T(static_cast<T&&>(copy));
        ++m_Size;
        return m_Data + index;
    }
    iterator erase(iterator first, iterator last)
    {
        // An empty range may come with the null data of an empty array: nothing to move.
        if (first == last)
            return first;
        for (iterator it = first; it != last; ++it)
            it->~T();
        __builtin_memmove(static_cast<void*>(first), static_cast<const void*>(last), size_t(end() - last) * sizeof(T));
        m_Size -= size_t(last - first);
        return first;
    }
    iterator erase(iterator position) { return erase(position, position + 1); }
    // Moves the last element into position: order is not kept.
    void erase_swap_back(iterator position)
    {
        position->~T();
        --m_Size;
        if (position != m_Data + m_Size)
            __builtin_memcpy(static_cast<void*>(position), static_cast<const void*>(m_Data + m_Size), sizeof(T));
    }

    // New elements are left uninitialised (plain values only).
    void resize_uninitialized(size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "use resize_initialized for types with destructors");
        reserve(count);
        if (count <= capacity())
            m_Size = count;
    }
    void resize_initialized(size_t count, const T& value = T())
    {
        if (count < m_Size)
        {
            erase(m_Data + count, end());
            return;
        }
        reserve(count);
        if (capacity() < count)
            return;
        // One fill rather than an element at a time: for bytes and other trivial types it becomes
        // a memset or a vector loop.
        std::uninitialized_fill(m_Data + m_Size, m_Data + count, value);
        m_Size = count;
    }

    void clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (size_t i = 0; i < m_Size; ++i)
                m_Data[i].~T();
        }
        m_Size = 0;
    }
    void clear_dealloc()
    {
        clear();
        if (owns_data() && m_Data != nullptr)
            DynamicArrayDetail::Free(m_Data, m_Label);
        m_Data = nullptr;
        m_Capacity = 0;
    }

    void swap(dynamic_array& other)
    {
        dynamic_array temporary(static_cast<dynamic_array&&>(other));
        other.m_Data = m_Data;
        other.m_Label = m_Label;
        other.m_Size = m_Size;
        other.m_Capacity = m_Capacity;
        m_Data = temporary.m_Data;
        m_Label = temporary.m_Label;
        m_Size = temporary.m_Size;
        m_Capacity = temporary.m_Capacity;
        temporary.m_Data = nullptr;
        temporary.m_Size = 0;
        temporary.m_Capacity = 0;
    }

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~DynamicArrayDetail::kExternalBit; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & DynamicArrayDetail::kExternalBit) == 0; }
    MemLabel get_memory_label() const { return m_Label; }
    // Only an array without a buffer of its own may change label.
    void set_memory_label(MemLabel label)
    {
        if (m_Data == nullptr || !owns_data())
            m_Label = label;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

private:
    // The allocation call has reported a failure already; writing the element anyway would
    // corrupt the block after the buffer, so stop here instead.
    void GrowForOneMore()
    {
        Grow();
        if (m_Size == capacity())
            __builtin_trap();
    }

    void SetCapacity(size_t count)
    {
        constexpr size_t alignment = Alignment != 0 ? Alignment : alignof(T);
        void* buffer = DynamicArrayDetail::Reallocate(m_Data, m_Size, m_Capacity, count, sizeof(T), alignment, m_Label);
        if (buffer == nullptr)
            return;
        m_Data = static_cast<T*>(buffer);
        m_Capacity = count;
    }

    T* m_Data;
    MemLabel m_Label;
    size_t m_Size;
    size_t m_Capacity;
};
