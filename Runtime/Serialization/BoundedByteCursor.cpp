// BoundedByteCursor: the checked reads of the metadata block and of the stored type trees.
#include "Runtime/Serialization/BoundedByteCursor.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstring>

bool BoundedByteCursor::CountFits(int32_t count, size_t minimumRecordSize) const
{
    // In 64 bits, where a 32-bit count times a record size cannot wrap.
    return count >= 0 && uint64_t(count) * minimumRecordSize <= Left();
}

bool BoundedByteCursor::Skip(size_t bytes)
{
    if (Left() < bytes)
        return false;
    m_Position += bytes;
    return true;
}

bool BoundedByteCursor::Align()
{
    uint64_t aligned = (uint64_t(m_Position) + 3) & ~uint64_t(3);
    if (aligned > m_Size)
        return false;
    m_Position = static_cast<size_t>(aligned);
    return true;
}

bool BoundedByteCursor::MoveTo(const uint8_t* at)
{
    if (at < m_Block || at > End())
        return false;
    m_Position = static_cast<size_t>(at - m_Block);
    return true;
}

bool BoundedByteCursor::ReadUInt8(uint8_t& value)
{
    if (Left() < 1)
        return false;
    value = m_Block[m_Position++];
    return true;
}

bool BoundedByteCursor::ReadUInt16(uint16_t& value)
{
    if (Left() < 2)
        return false;
    memcpy(&value, m_Block + m_Position, 2);
    if (m_Swap)
        value = SwapBytes<uint16_t>(value);
    m_Position += 2;
    return true;
}

bool BoundedByteCursor::ReadInt16(int16_t& value)
{
    uint16_t raw;
    if (!ReadUInt16(raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool BoundedByteCursor::ReadUInt32(uint32_t& value)
{
    if (Left() < 4)
        return false;
    memcpy(&value, m_Block + m_Position, 4);
    if (m_Swap)
        value = SwapBytes<uint32_t>(value);
    m_Position += 4;
    return true;
}

bool BoundedByteCursor::ReadInt32(int32_t& value)
{
    uint32_t raw;
    if (!ReadUInt32(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool BoundedByteCursor::ReadInt64(int64_t& value)
{
    if (Left() < 8)
        return false;
    uint32_t words[2];
    memcpy(words, m_Block + m_Position, 8);
    uint64_t raw = m_Swap ? (uint64_t(SwapBytes<uint32_t>(words[0])) << 32) | SwapBytes<uint32_t>(words[1])
                          : (uint64_t(words[1]) << 32) | words[0];
    value = static_cast<int64_t>(raw);
    m_Position += 8;
    return true;
}

bool BoundedByteCursor::ReadWords(uint32_t (&words)[4])
{
    if (Left() < sizeof(words))
        return false;
    for (uint32_t& word : words)
        ReadUInt32(word);
    return true;
}

bool BoundedByteCursor::ReadText(EngineString& text)
{
    const size_t left = Left();
    const uint8_t* start = m_Block + m_Position;
    const void* nul = left != 0 ? memchr(start, 0, left) : nullptr;
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : left;
    if (length != 0)
        text.Assign(reinterpret_cast<const char*>(start), length);
    else
        text.clear();
    if (nul == nullptr)
    {
        m_Position = m_Size;
        return false;
    }
    m_Position += length + 1;
    return true;
}

const char* BoundedByteCursor::ReadTextInPlace()
{
    const size_t left = Left();
    const uint8_t* start = m_Block + m_Position;
    const void* nul = left != 0 ? memchr(start, 0, left) : nullptr;
    if (nul == nullptr)
        return nullptr;
    m_Position = static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_Block) + 1;
    return reinterpret_cast<const char*>(start);
}
