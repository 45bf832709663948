// Test helpers for block-compressed data: a writer of bit fields in the order the block formats
// read them (least significant bit first), and a small deterministic generator of block bytes.
#pragma once

#include <cstdint>
#include <cstring>

class BlockBitWriter
{
public:
    BlockBitWriter() { std::memset(m_Bytes, 0, sizeof(m_Bytes)); }
    // value's low count bits, lowest first.
    BlockBitWriter& Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_Position)
        {
            if ((value >> i) & 1)
                m_Bytes[m_Position >> 3] |= uint8_t(1u << (m_Position & 7));
        }
        return *this;
    }
    int Position() const { return m_Position; }
    void SeekTo(int position) { m_Position = position; }
    const uint8_t* Bytes() const { return m_Bytes; }
    void CopyTo(uint8_t* out) const { std::memcpy(out, m_Bytes, 16); }

private:
    uint8_t m_Bytes[16];
    int m_Position = 0;
};

// xorshift32: the same bytes on every build.
class BlockByteGenerator
{
public:
    explicit BlockByteGenerator(uint32_t seed) : m_State(seed != 0 ? seed : 1) {}
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    void Fill(uint8_t* bytes, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes[i] = uint8_t(Next() >> 24);
    }

private:
    uint32_t m_State;
};
