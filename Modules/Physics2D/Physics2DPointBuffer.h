// A scratch buffer of points: inside its owner while it is small, on the temporary heap beyond,
// so that a path of any length (a script may hand in millions of points) never grows the stack.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>

template<typename T, size_t LocalBytes = 2000>
class Physics2DPointBuffer
{
public:
    explicit Physics2DPointBuffer(size_t count) : m_Heap(kMemTempAlloc), m_Data(m_Local)
    {
        if (count > kLocalCount)
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    Physics2DPointBuffer(const Physics2DPointBuffer&) = delete;
    Physics2DPointBuffer& operator=(const Physics2DPointBuffer&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    bool IsLocal() const { return m_Data == m_Local; }

    static constexpr size_t kLocalCount = (LocalBytes - 1) / sizeof(T);

private:
    T m_Local[kLocalCount];
    dynamic_array<T> m_Heap;
    T* m_Data;
};
