// UploadRingBuffer: the byte ring the asynchronous upload reads file data into. One producer and
// one consumer, both the device thread; blocks are released in the order they were allocated.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class UploadRingBuffer
{
public:
    // A ring of the smallest power of two not below capacity, all positions 0; null when the
    // memory cannot be had.
    static UploadRingBuffer* Create(uint32_t capacity);
    static void Destroy(UploadRingBuffer* ring);

    // n contiguous bytes, or null when they do not fit now.
    uint8_t* Allocate(uint32_t n);
    // Gives back the oldest n bytes.
    void Release(uint32_t n);

    uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetReadPos() const { return m_ReadPos; }
    uint32_t GetWritePos() const { return m_WritePos; }
    int32_t GetWrapCount() const { return m_WrapCount; }
    uint32_t GetWrapEnd() const { return m_WrapEnd; }

private:
    UploadRingBuffer() = default;

    uint8_t* m_Data = nullptr;
    bool m_OwnsData = true;
    MemLabel m_MemLabel = kMemGfxDevice;
    uint32_t m_Size = 0;
    uint32_t m_ReadPos = 0;
    uint32_t m_WritePos = 0;
    // 1 while the producer has wrapped to the start and the consumer has not yet followed.
    int32_t m_WrapCount = 0;
    // Where valid data of the upper part ends once the producer wrapped.
    uint32_t m_WrapEnd = 0;
};
