// The upload byte ring: contiguous blocks, wrapping to the start when the tail is too short.
#include "Runtime/Textures/UploadRingBuffer.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <new>

// Hands out contiguous byte blocks from a power-of-two buffer and takes them back in order.
// Allocate advances the write position and Release the read position; when a block does not fit
// behind the write position, writing restarts at 0 and the wrap count stays 1 until reading
// follows. The size is computed in 64 bits, since doubling in 32 bits would overflow to 0 and
// never end; a capacity of 1000 gives 1024.
UploadRingBuffer* UploadRingBuffer::Create(uint32_t capacity)
{
    uint64_t size = 1;
    while (size < capacity)
        size <<= 1;
    if (size > (uint64_t(1) << 31))
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(UploadRingBuffer), 16);
    if (memory == nullptr)
        return nullptr;
    UploadRingBuffer* ring = new (memory) UploadRingBuffer();
    ring->m_Data = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemGfxDevice, size_t(size), 16));
    if (ring->m_Data == nullptr)
    {
        ring->~UploadRingBuffer();
        KAVRI_FREE(kMemGfxDevice, memory);
        return nullptr;
    }
    ring->m_Size = uint32_t(size);
    return ring;
}

void UploadRingBuffer::Destroy(UploadRingBuffer* ring)
{
    if (ring == nullptr)
        return;
    if (ring->m_OwnsData && ring->m_Data != nullptr)
        KAVRI_FREE(ring->m_MemLabel, ring->m_Data);
    ring->~UploadRingBuffer();
    KAVRI_FREE(kMemGfxDevice, ring);
}

uint8_t* UploadRingBuffer::Allocate(uint32_t n)
{
    uint32_t available = 0;
    uint32_t position = m_WritePos;
    if (m_WrapCount == 1)
        available = m_WritePos < m_ReadPos ? m_ReadPos - 1 - m_WritePos : 0;
    else if (m_WritePos >= m_ReadPos)
    {
        const uint32_t tail = m_Size - m_WritePos;
        // Equal positions without a wrap mean an empty ring, so a block may use all of it from 0.
        const uint32_t head = m_WritePos == m_ReadPos ? m_Size : m_ReadPos;
        if (n <= head && n > tail)
        {
            position = 0;
            available = head;
        }
        else
            available = tail;
    }
    if (n > available)
        return nullptr;
    if (position == 0 && m_WritePos != 0)
    {
        // Marks where the upper data ends, so that Release does not count the unused tail.
        m_WrapEnd = m_WritePos;
        m_WritePos = 0;
        ++m_WrapCount;
    }
    m_WritePos += n;
    return m_Data + position;
}

void UploadRingBuffer::Release(uint32_t n)
{
    if (m_WrapCount == 1)
    {
        const uint32_t available = m_ReadPos <= m_WrapEnd ? m_WrapEnd - m_ReadPos : 0;
        // The upper part is used up, so reading follows to 0 and releases from there.
        if (available == 0 && m_WritePos != 0)
        {
            m_ReadPos = 0;
            --m_WrapCount;
            m_ReadPos += std::min(n, m_WritePos);
        }
        else
            m_ReadPos += std::min(n, available);
    }
    else
        m_ReadPos += std::min(n, m_WritePos > m_ReadPos ? m_WritePos - m_ReadPos : 0u);
}
