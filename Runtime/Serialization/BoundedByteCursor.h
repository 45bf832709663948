// BoundedByteCursor: reads the fixed-width fields and texts of a block in memory, in either byte
// order, and never leaves the block. Data files may be damaged, so every read says whether the
// field was there; a refused read leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineString;

class BoundedByteCursor
{
public:
    // Over [block, block + size); positions, and alignment, count from the block's first byte.
    BoundedByteCursor(const uint8_t* block, size_t size, bool swap)
        : m_Block(block), m_Size(block != nullptr ? size : 0), m_Position(0), m_Swap(swap) {}
    // Over [begin, end); an end before the beginning leaves nothing to read.
    static BoundedByteCursor Between(const uint8_t* begin, const uint8_t* end, bool swap)
    {
        return BoundedByteCursor(begin, begin != nullptr && end > begin ? size_t(end - begin) : 0, swap);
    }

    const uint8_t* Block() const { return m_Block; }
    const uint8_t* Current() const { return m_Block + m_Position; }
    const uint8_t* End() const { return m_Block + m_Size; }
    size_t Size() const { return m_Size; }
    size_t Position() const { return m_Position; }
    size_t Left() const { return m_Size - m_Position; }
    bool AtEnd() const { return m_Position == m_Size; }
    bool Swapped() const { return m_Swap; }

    // False when count records of at least minimumRecordSize bytes each cannot fit in what is
    // left, or count is negative: checked before anything is sized to a count read from data.
    bool CountFits(int32_t count, size_t minimumRecordSize) const;

    // False, not moving, when fewer bytes are left.
    bool Skip(size_t bytes);
    // To the next multiple of 4; false when that lies past the end.
    bool Align();
    // Moves to a position inside the block, or to its end; false past it.
    bool MoveTo(const uint8_t* at);

    // Each false, not moving, when the field does not fit in what is left.
    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadInt16(int16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    // Big-endian blocks store the high word first, each word byte-reversed.
    bool ReadInt64(int64_t& value);
    // Hash128 and GUID: four 32-bit words, each byte-reversed in big-endian blocks.
    bool ReadWords(uint32_t (&words)[4]);

    // Copies the text up to its NUL into text and moves past the NUL. A text that runs to the end
    // is copied whole and the cursor stops at the end: false, the fields after it cannot be there.
    bool ReadText(EngineString& text);
    // The text in place; null, not moving, when it runs to the end.
    const char* ReadTextInPlace();

private:
    const uint8_t* m_Block;
    size_t m_Size;
    size_t m_Position;
    bool m_Swap;
};
