// The physics memory stream: growth by a page (or twice a large write) and bounded reads.
#include "Modules/Physics/PhysicsMemoryStream.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
constexpr uint32_t kGrowthStep = 4096;
constexpr uint32_t kSmallWriteLimit = 4097;
constexpr size_t kStreamAlignment = 16;
}

PhysicsMemoryStream::PhysicsMemoryStream(uint8_t* buffer, uint32_t length, MemLabel label)
    : m_OwnsBuffer(buffer == nullptr), m_Label(label), m_ReadPosition(0), m_WriteSize(0), m_Length(length), m_Buffer(buffer)
{
    if (buffer == nullptr && length > 0)
    {
        m_Buffer = static_cast<uint8_t*>(KavriMalloc(length, kStreamAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Buffer == nullptr)
            m_Length = 0;
    }
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        KavriFree(m_Buffer, m_Label);
}

PxU32 PhysicsMemoryStream::write(const void* src, PxU32 count)
{
    if (uint64_t(m_WriteSize) + count >= m_Length)
    {
        // Growth twice a large write and the new length must both fit 32 bits.
        const uint64_t growth = count < kSmallWriteLimit ? uint64_t(kGrowthStep) : 2 * uint64_t(count);
        const uint64_t grown = uint64_t(m_Length) + growth;
        if (growth > UINT32_MAX || grown > UINT32_MAX)
            return 0;
        uint8_t* buffer = static_cast<uint8_t*>(KavriMalloc(size_t(grown), kStreamAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return 0;
        if (m_WriteSize > 0)
            std::memcpy(buffer, m_Buffer, m_WriteSize);
        // The unwritten tail is read as zeros, never as stale memory.
        std::memset(buffer + m_WriteSize, 0, size_t(grown) - m_WriteSize);
        if (m_OwnsBuffer && m_Buffer != nullptr)
            KavriFree(m_Buffer, m_Label);
        m_Buffer = buffer;
        m_Length = uint32_t(grown);
        m_OwnsBuffer = true;
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_WriteSize, src, count);
    m_WriteSize += count;
    return count;
}

PxU32 PhysicsMemoryStream::read(void* dest, PxU32 count)
{
    // Compared against what is left, so that position + count never wraps.
    const uint32_t left = m_ReadPosition < m_Length ? m_Length - m_ReadPosition : 0;
    const uint32_t n = count <= left ? count : left;
    if (n > 0)
        std::memcpy(dest, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}
