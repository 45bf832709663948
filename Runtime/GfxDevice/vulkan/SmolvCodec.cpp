// The SMOL-V decoder and encoder.
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
// SmolvDecode and SmolvStatsCountSmolv accept a stream starting with kSmolvMagic, while
// SmolvEncode and SmolvStatsCountSpirv want kSpirvMagic, so passing data to the wrong direction
// fails at the first word.
constexpr uint32_t kSmolvMagic = 0x534D4F4C;
constexpr uint32_t kSpirvMagic = 0x07230203;
// Length of both kOpcodes and kOpcodeNames. Opcodes at or above it are stored as raw 4-byte words,
// so raising it changes how those instructions are read back, and streams written before the
// change would no longer decode the same way.
constexpr uint32_t kKnownOpcodes = 331;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kOpMemberDecorate = 72;
constexpr uint32_t kOpLoad = 61;
constexpr uint32_t kOpAccessChain = 65;
constexpr uint32_t kOpVectorShuffle = 79;
// Exists in the encoded stream alone: the encoder substitutes it for a shuffle with small
// components, and the decoder writes kOpVectorShuffle back out.
constexpr uint32_t kOpVectorShuffleCompact = 13;

// How the operands of one opcode are laid out in the stream. The encoder, decoder and SMOL-V
// counter consume the fields in the same fixed order: type, result, decoration target, delta
// operands, then the rest.
struct OpcodeInfo
{
    // The result id is stored as a zigzag difference from the previous result id, because ids
    // usually climb by small steps but may also go down.
    uint8_t hasResult;
    uint8_t hasType;
    // Number of operands after the result that are stored relative to the latest result id. A
    // negative number means the same count with zigzag applied, for operands such as branch
    // targets that often have a higher id than the latest result. With 9, up to nine operands are
    // taken, and the instruction's own word count cuts the run short.
    int8_t deltaOperands;
    // Chooses the form of the words left after the delta operands: varint when set, which suits
    // small numbers, or four raw bytes when clear, which suits bit patterns such as float
    // constants.
    uint8_t varintRest;
    // Set for opcodes 3 to 6 and 8. It is consulted only while encoding with
    // kSmolvEncodeStripDebugInfo and has no effect on the stream layout.
    uint8_t debugInfo;
};

// Indexed by SPIR-V opcode number, not by the swapped number. The table is part of the format:
// changing a row makes existing streams that use the opcode decode wrongly. Row 13 equals row 79,
// so a compact shuffle reads its type, result and two vector ids just as a full one does.
const OpcodeInfo kOpcodes[kKnownOpcodes] = {
    {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1},
    {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0},
    {1, 1, 0, 1, 0}, {1, 1, 2, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0},
    {1, 1, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0},
    {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0},
    {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0},
    {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 9, 0, 0}, {1, 1, 0, 1, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 9, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 1, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 9, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 1, 0},
    {1, 1, 0, 0, 0}, {1, 1, 1, 1, 0}, {0, 0, 2, 1, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 1, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 1, 0},
    {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 1, 0},
    {1, 1, 2, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 9, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 1, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 2, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 3, 1, 0},
    {1, 1, 3, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 2, 1, 0},
    {1, 1, 3, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 2, 1, 0}, {0, 0, 3, 1, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0},
    {1, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 4, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 3, 0, 0},
    {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, -3, 0, 0}, {0, 0, -2, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {0, 0, -2, 1, 0}, {0, 0, -1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, 0, -3, 1, 0}, {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 2, 1, 0},
    {1, 1, 2, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 3, 1, 0},
    {1, 1, 3, 1, 0}, {1, 1, 2, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 3, 1, 0}, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
    {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {0, 0, -2, 1, 0},
    {1, 1, 0, 0, 0},
};

// The renumbering is its own inverse.
uint32_t SwapOpcode(uint32_t op)
{
    // Moves frequent opcodes below 16, where the opcode fits in the low four bits of the packed
    // value. Together with a length below 8 the whole first word then takes one byte. A new pair
    // must be entered in both directions, since the encoder and the decoder call this same
    // function.
    switch (op)
    {
        case 71: return 0;
        case 0: return 71;
        case 61: return 1;
        case 1: return 61;
        case 62: return 2;
        case 2: return 62;
        case 65: return 3;
        case 3: return 65;
        case 79: return 4;
        case 4: return 79;
        case 72: return 7;
        case 7: return 72;
        case 248: return 8;
        case 8: return 248;
        case 59: return 9;
        case 9: return 59;
        case 133: return 10;
        case 10: return 133;
        case 129: return 11;
        case 11: return 129;
        case 32: return 14;
        case 14: return 32;
        case 127: return 15;
        case 15: return 127;
        default: return op;
    }
}

// Words the length field leaves out for the opcodes whose shortest form is always longer.
uint32_t ImpliedExtraWords(uint32_t op)
{
    // A shuffle has at least five words: the opcode word, type, result and two vectors.
    // Subtracting four of them keeps the stored length small, so a four-component shuffle of 9
    // words stores 9 - 1 - 4 = 4.
    if (op == kOpVectorShuffle || op == kOpVectorShuffleCompact)
        return 4;
    if (op == kOpDecorate)
        return 2;
    // A load without a memory operand has 4 words and therefore stores length 0.
    if (op == kOpLoad || op == kOpAccessChain)
        return 3;
    // Opcodes not listed here store their word count minus one, including kOpMemberDecorate,
    // although it shares the delta coding of kOpDecorate.
    return 0;
}

uint32_t ZigDecode(uint32_t u)
{
    // The lowest bit holds the sign: 4 gives 2, and 3 gives 1 ^ 0xFFFFFFFF, which is -2 modulo
    // 2^32. Staying unsigned lets the callers add or subtract the result with wraparound.
    return (u >> 1) ^ (0u - (u & 1));
}

uint32_t ZigEncode(int32_t v)
{
    // Interleaves signs so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3. The
    // right shift has to copy the sign bit, giving all ones for a negative value.
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

uint32_t ReadLE32(const uint8_t* p)
{
    // Assembles the word byte by byte, so the pointer needs no alignment and the result does not
    // depend on the host's byte order. The caller must have checked that four bytes are there.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Forward cursor over the encoded bytes, which it does not own. Reads report failure instead of
// passing m_End, and SmolvDecode turns the first failure into its own.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_At(data), m_End(data + size) {}
    bool AtEnd() const { return m_At >= m_End; }
    // False when the input ends before the varint's last byte: a cut varint must not read as a
    // shorter value (a truncated stream would otherwise decode "successfully").
    bool Varint(uint32_t& value)
    {
        value = 0;
        // Seven bits per byte, lowest group first, with the top bit meaning that more follow: 0xAC
        // 0x02 reads as 44 + (2 << 7) = 300. Five bytes cover 32 bits, and the loop stops there
        // whatever the fifth byte's top bit says.
        for (int shift = 0; shift < 35; shift += 7)
        {
            if (m_At >= m_End)
                return false;
            const uint8_t byte = *m_At++;
            value |= uint32_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return true;
        }
        return true;
    }
    bool Word(uint32_t& value)
    {
        // Compares the remaining distance rather than forming m_At + 4, which could point beyond
        // the buffer. On failure the cursor stays where it was.
        if (m_End - m_At < 4)
            return false;
        value = ReadLE32(m_At);
        m_At += 4;
        return true;
    }
    bool Byte(uint8_t& value)
    {
        if (m_At >= m_End)
            return false;
        value = *m_At++;
        return true;
    }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

// Appends 32-bit words to a caller-owned buffer and refuses once the capacity is reached. This
// bounds the decoder's output whatever word counts the stream claims.
class Writer
{
public:
    Writer(uint8_t* output, size_t words) : m_Output(output), m_Capacity(words), m_Count(0) {}
    bool Put(uint32_t word)
    {
        if (m_Count >= m_Capacity)
            return false;
        // The copy works for an output pointer of any alignment and writes the word in the host's
        // byte order.
        std::memcpy(m_Output + m_Count * 4, &word, 4);
        ++m_Count;
        return true;
    }
    size_t Count() const { return m_Count; }

private:
    uint8_t* m_Output;
    size_t m_Capacity;
    size_t m_Count;
};

bool HeaderIsValid(const uint8_t* bytes, size_t size)
{
    // The header is six words: magic, four words that match the SPIR-V header after its magic, and
    // the decoded size at offset 20. The length test comes before the reads, so later code may use
    // the first 24 bytes freely.
    if (bytes == nullptr || size < 24 || ReadLE32(bytes) != kSmolvMagic)
        return false;
    const uint32_t version = ReadLE32(bytes + 4);
    return version == 0x00010000 || version == 0x00010100;
}
}

size_t SmolvGetDecodedSize(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!HeaderIsValid(bytes, size))
        return 0;
    // This is the size the header claims, for the caller to allocate. The instructions have not
    // been looked at yet; SmolvDecode is what confirms that they add up to it. A return of 0 means
    // the header was rejected or itself says 0.
    return ReadLE32(bytes + 20);
}

// Rebuilds the module one instruction at a time, with two running ids as the state carried between
// instructions. Both must change exactly as they do in SmolvEncode, or the ids that follow come
// out wrong. On false the output may already be partly written and should be discarded.
bool SmolvDecode(const void* data, size_t size, void* output, size_t outputSize)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!HeaderIsValid(bytes, size) || output == nullptr)
        return false;
    const uint32_t decodedSize = ReadLE32(bytes + 20);
    if (decodedSize == 0 || outputSize < decodedSize)
        return false;
    // Capacity comes from the header's size, not from outputSize, so a larger buffer is never
    // filled past the declared module. A size that is not a multiple of 4 is rounded down here and
    // then fails the comparison at the end.
    Writer out(static_cast<uint8_t*>(output), decodedSize / 4);
    if (!out.Put(kSpirvMagic))
        return false;
    // Words 1 to 4 are copied unchanged; the decoded size that follows them is not part of the
    // SPIR-V output.
    for (int i = 1; i < 5; ++i)
        if (!out.Put(ReadLE32(bytes + 4 * i)))
            return false;

    Reader in(bytes + 24, size - 24);
    uint32_t previousResult = 0;
    // Decoration targets have their own running id. SPIR-V places decorations ahead of the
    // instructions that define most ids, so the latest result would be a poor base for them.
    uint32_t previousDecorate = 0;
    while (!in.AtEnd())
    {
        uint32_t packed;
        if (!in.Varint(packed))
            return false;
        // Opcode and length are interleaved by nibble so that small values of both share the first
        // byte. Packed 0x840 splits into stored opcode 0x80 (128, left alone by SwapOpcode) and
        // length 4, which gives a word count of 5.
        const uint32_t stored = (packed & 0xF) | ((packed >> 4) & 0xFFF0);
        const uint32_t length = ((packed >> 4) & 0xF) | ((packed >> 16) & 0xFFF0);
        const uint32_t op = SwapOpcode(stored);
        const uint32_t wordCount = length + 1 + ImpliedExtraWords(op);
        const bool compact = op == kOpVectorShuffleCompact;
        // The written word count needs no change for a compact shuffle, because the length was
        // stored for the full form. Later steps still test op, which keeps the value 13.
        if (!out.Put((compact ? kOpVectorShuffle : op) | (wordCount << 16)))
            return false;
        uint32_t written = 1;
        if (op >= kKnownOpcodes)
        {
            // With no table row there is no knowledge of which word is an id, so the words pass
            // through raw and neither running id moves. The encoder skips the updates in the same
            // case.
            for (; written < wordCount; ++written)
            {
                uint32_t word;
                if (!in.Word(word) || !out.Put(word))
                    return false;
            }
            continue;
        }
        const OpcodeInfo& info = kOpcodes[op];
        // The written < wordCount test here and below lets an instruction shorter than its table
        // row end early instead of reading operands that belong to the next one.
        if (info.hasType && written < wordCount)
        {
            uint32_t type;
            if (!in.Varint(type) || !out.Put(type))
                return false;
            ++written;
        }
        if (info.hasResult && written < wordCount)
        {
            uint32_t result;
            if (!in.Varint(result))
                return false;
            // The sum wraps modulo 2^32, matching the encoder's subtraction. After result 12, a
            // stored 2 decodes to +1 and gives 13.
            previousResult += ZigDecode(result);
            if (!out.Put(previousResult))
                return false;
            ++written;
        }
        if ((op == kOpDecorate || op == kOpMemberDecorate) && written < wordCount)
        {
            uint32_t target;
            if (!in.Varint(target))
                return false;
            // The difference is plain, without zigzag. A target lower than the previous one was
            // stored as a wrapped difference, and the addition wraps back to the right id at the
            // cost of a five-byte varint.
            previousDecorate += target;
            if (!out.Put(previousDecorate))
                return false;
            ++written;
        }
        const int count = info.deltaOperands < 0 ? -info.deltaOperands : info.deltaOperands;
        for (int i = 0; i < count && written < wordCount; ++i, ++written)
        {
            uint32_t delta;
            if (!in.Varint(delta))
                return false;
            // For a branch from latest result 20 to label 23 the difference is -3, stored as 5.
            // Without zigzag it would be a huge unsigned number taking five bytes.
            if (info.deltaOperands < 0)
                delta = ZigDecode(delta);
            // Operands usually name earlier ids, hence the subtraction from the latest result:
            // with result 20, a stored 2 means id 18. For opcodes with a result, previousResult is
            // already this instruction's own id.
            if (!out.Put(previousResult - delta))
                return false;
        }
        // One byte holds up to four 2-bit components, the first in the top bits. Components 2, 1,
        // 0 in an 8-word shuffle are packed as 0x90. The implied words make wordCount at least 5,
        // so wordCount - 5 cannot wrap, and the limit of 9 keeps the shift from going negative.
        if (compact && wordCount <= 9)
        {
            uint8_t components;
            if (!in.Byte(components))
                return false;
            for (uint32_t i = 0; i < wordCount - 5 && written < wordCount; ++i, ++written)
                if (!out.Put((components >> (6 - 2 * i)) & 3))
                    return false;
            continue;
        }
        // Takes whatever the earlier steps left, including operands beyond the delta count, such
        // as the tenth member of a composite.
        for (; written < wordCount; ++written)
        {
            uint32_t word;
            if (info.varintRest ? !in.Varint(word) : !in.Word(word))
                return false;
            if (!out.Put(word))
                return false;
        }
    }
    // The stream ending between two instructions is not enough: a stream cut exactly there would
    // still read without error, and this comparison is what rejects it.
    return out.Count() * 4 == decodedSize;
}

namespace
{
void PutVarint(dynamic_array<uint8_t>& output, uint32_t value)
{
    // Values up to 127 take one byte and the largest take five. Zero still emits a byte, because
    // the reader expects at least one.
    while (value > 0x7F)
    {
        output.push_back(uint8_t(value & 0x7F) | 0x80);
        value >>= 7;
    }
    output.push_back(uint8_t(value));
}

void PutWord(dynamic_array<uint8_t>& output, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        output.push_back(uint8_t(word >> (8 * i)));
}
}

// Appends the encoded module to output and keeps what the array already held. On false the header
// and the instructions encoded so far remain appended, so the caller has to drop them.
bool SmolvEncode(const void* spirv, size_t size, dynamic_array<uint8_t>& output, uint32_t flags)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(spirv);
    if (bytes == nullptr || size < 20 || ReadLE32(bytes) != kSpirvMagic)
        return false;
    const uint32_t version = ReadLE32(bytes + 4);
    if (version != 0x00010000 && version != 0x00010100)
        return false;
    output.reserve(output.size() + size / 2);
    PutWord(output, kSmolvMagic);
    for (int i = 1; i < 5; ++i)
        PutWord(output, ReadLE32(bytes + 4 * i));
    // Remembered as an index because the array may move as it grows, and because output need not
    // have been empty at the start.
    const size_t sizeAt = output.size();
    PutWord(output, static_cast<uint32_t>(size));

    const size_t totalWords = size / 4;
    size_t keptWords = totalWords;
    uint32_t previousResult = 0;
    uint32_t previousDecorate = 0;
    for (size_t at = 5; at < totalWords;)
    {
        const uint32_t first = ReadLE32(bytes + at * 4);
        uint32_t op = first & 0xFFFF;
        const uint32_t wordCount = first >> 16;
        // A zero word count would leave the loop in place forever, and a count past the end would
        // read outside the input.
        if (wordCount == 0 || at + wordCount > totalWords)
            return false;
        const uint8_t* words = bytes + at * 4;
        auto word = [words](uint32_t index) { return ReadLE32(words + 4 * index); };
        // Advancing now lets the continue statements below move on to the next instruction. The
        // lambda has captured this instruction's start and is not affected.
        at += wordCount;
        if ((flags & kSmolvEncodeStripDebugInfo) != 0 && op < kKnownOpcodes && kOpcodes[op].debugInfo)
        {
            // Stripped instructions leave both running ids alone, as the decoder will never see
            // them.
            keptWords -= wordCount;
            continue;
        }
        if (op == kOpVectorShuffle && wordCount <= 9)
        {
            bool small = true;
            // Each component must fit in two bits. One that selects element 4 or higher, or the
            // undefined marker 0xFFFFFFFF, keeps the full form with varint components.
            for (uint32_t i = 5; i < wordCount; ++i)
                small = small && word(i) <= 3;
            if (small)
                op = kOpVectorShuffleCompact;
        }
        // The length field cannot express an instruction shorter than its implied words.
        if (wordCount < 1 + ImpliedExtraWords(op))
            return false;
        const uint32_t length = wordCount - 1 - ImpliedExtraWords(op);
        const uint32_t stored = SwapOpcode(op);
        // Inverse of the split in SmolvDecode. A 4-word load is stored opcode 1 with length 0 and
        // becomes the single byte 0x01; a 5-word opcode 128 becomes 0x840, the bytes 0xC0 0x10.
        PutVarint(output, (stored & 0xF) | ((length & 0xF) << 4) | ((stored & 0xFFF0) << 4) | ((length & 0xFFF0) << 16));
        uint32_t index = 1;
        if (op >= kKnownOpcodes)
        {
            for (; index < wordCount; ++index)
                PutWord(output, word(index));
            continue;
        }
        const OpcodeInfo& info = kOpcodes[op];
        if (info.hasType && index < wordCount)
            PutVarint(output, word(index++));
        if (info.hasResult && index < wordCount)
        {
            const uint32_t result = word(index++);
            // The unsigned difference is reinterpreted as signed, so going from id 13 back to 11
            // is -2 and is stored as 3. The running id must be updated before the delta operands,
            // because the decoder measures them from the new value.
            PutVarint(output, ZigEncode(static_cast<int32_t>(result - previousResult)));
            previousResult = result;
        }
        if ((op == kOpDecorate || op == kOpMemberDecorate) && index < wordCount)
        {
            const uint32_t target = word(index++);
            PutVarint(output, target - previousDecorate);
            previousDecorate = target;
        }
        const int count = info.deltaOperands < 0 ? -info.deltaOperands : info.deltaOperands;
        for (int i = 0; i < count && index < wordCount; ++i)
        {
            const uint32_t delta = previousResult - word(index++);
            PutVarint(output, info.deltaOperands < 0 ? ZigEncode(static_cast<int32_t>(delta)) : delta);
        }
        if (op == kOpVectorShuffleCompact)
        {
            uint8_t components = 0;
            // Positions past the last component are filled with zero bits. The decoder takes just
            // wordCount - 5 of them, so the padding never reaches its output.
            for (uint32_t i = 0; i < 4; ++i)
                components |= uint8_t((index + i < wordCount ? word(index + i) : 0) << (6 - 2 * i));
            output.push_back(components);
            continue;
        }
        for (; index < wordCount; ++index)
        {
            if (info.varintRest)
                PutVarint(output, word(index));
            else
                PutWord(output, word(index));
        }
    }
    // The size was written before it was known how much would be stripped. Without this update the
    // decoder's closing comparison would reject the stream. The bytes go in lowest first, as
    // PutWord does.
    if (keptWords != totalWords)
    {
        const uint32_t decoded = static_cast<uint32_t>(keptWords * 4);
        for (int i = 0; i < 4; ++i)
            output[sizeAt + i] = uint8_t(decoded >> (8 * i));
    }
    return true;
}

namespace
{
// Indexed by opcode like kOpcodes, and both must stay aligned with SPIR-V numbering. Numbers
// without a name hold a "#n" text, so the printing code can pass the entries straight to %s.
const char* const kOpcodeNames[kKnownOpcodes] = {
    "Nop", "Undef", "SourceContinued", "Source", "SourceExtension", "Name", "MemberName", "String", "Line", "#9",
    "Extension", "ExtInstImport", "ExtInst", "VectorShuffleCompact", "MemoryModel", "EntryPoint", "ExecutionMode",
    "Capability", "#18", "TypeVoid", "TypeBool", "TypeInt", "TypeFloat", "TypeVector", "TypeMatrix", "TypeImage",
    "TypeSampler", "TypeSampledImage", "TypeArray", "TypeRuntimeArray", "TypeStruct", "TypeOpaque", "TypePointer",
    "TypeFunction", "TypeEvent", "TypeDeviceEvent", "TypeReserveId", "TypeQueue", "TypePipe", "TypeForwardPointer",
    "#40", "ConstantTrue", "ConstantFalse", "Constant", "ConstantComposite", "ConstantSampler", "ConstantNull", "#47",
    "SpecConstantTrue", "SpecConstantFalse", "SpecConstant", "SpecConstantComposite", "SpecConstantOp", "#53",
    "Function", "FunctionParameter", "FunctionEnd", "FunctionCall", "#58", "Variable", "ImageTexelPointer", "Load",
    "Store", "CopyMemory", "CopyMemorySized", "AccessChain", "InBoundsAccessChain", "PtrAccessChain", "ArrayLength",
    "GenericPtrMemSemantics", "InBoundsPtrAccessChain", "Decorate", "MemberDecorate", "DecorationGroup",
    "GroupDecorate", "GroupMemberDecorate", "#76", "VectorExtractDynamic", "VectorInsertDynamic", "VectorShuffle",
    "CompositeConstruct", "CompositeExtract", "CompositeInsert", "CopyObject", "Transpose", "#85", "SampledImage",
    "ImageSampleImplicitLod", "ImageSampleExplicitLod", "ImageSampleDrefImplicitLod", "ImageSampleDrefExplicitLod",
    "ImageSampleProjImplicitLod", "ImageSampleProjExplicitLod", "ImageSampleProjDrefImplicitLod",
    "ImageSampleProjDrefExplicitLod", "ImageFetch", "ImageGather", "ImageDrefGather", "ImageRead", "ImageWrite",
    "Image", "ImageQueryFormat", "ImageQueryOrder", "ImageQuerySizeLod", "ImageQuerySize", "ImageQueryLod",
    "ImageQueryLevels", "ImageQuerySamples", "#108", "ConvertFToU", "ConvertFToS", "ConvertSToF", "ConvertUToF",
    "UConvert", "SConvert", "FConvert", "QuantizeToF16", "ConvertPtrToU", "SatConvertSToU", "SatConvertUToS",
    "ConvertUToPtr", "PtrCastToGeneric", "GenericCastToPtr", "GenericCastToPtrExplicit", "Bitcast", "#125", "SNegate",
    "FNegate", "IAdd", "FAdd", "ISub", "FSub", "IMul", "FMul", "UDiv", "SDiv", "FDiv", "UMod", "SRem", "SMod", "FRem",
    "FMod", "VectorTimesScalar", "MatrixTimesScalar", "VectorTimesMatrix", "MatrixTimesVector", "MatrixTimesMatrix",
    "OuterProduct", "Dot", "IAddCarry", "ISubBorrow", "UMulExtended", "SMulExtended", "#153", "Any", "All", "IsNan",
    "IsInf", "IsFinite", "IsNormal", "SignBitSet", "LessOrGreater", "Ordered", "Unordered", "LogicalEqual",
    "LogicalNotEqual", "LogicalOr", "LogicalAnd", "LogicalNot", "Select", "IEqual", "INotEqual", "UGreaterThan",
    "SGreaterThan", "UGreaterThanEqual", "SGreaterThanEqual", "ULessThan", "SLessThan", "ULessThanEqual",
    "SLessThanEqual", "FOrdEqual", "FUnordEqual", "FOrdNotEqual", "FUnordNotEqual", "FOrdLessThan", "FUnordLessThan",
    "FOrdGreaterThan", "FUnordGreaterThan", "FOrdLessThanEqual", "FUnordLessThanEqual", "FOrdGreaterThanEqual",
    "FUnordGreaterThanEqual", "#192", "#193", "ShiftRightLogical", "ShiftRightArithmetic", "ShiftLeftLogical",
    "BitwiseOr", "BitwiseXor", "BitwiseAnd", "Not", "BitFieldInsert", "BitFieldSExtract", "BitFieldUExtract",
    "BitReverse", "BitCount", "#206", "DPdx", "DPdy", "Fwidth", "DPdxFine", "DPdyFine", "FwidthFine", "DPdxCoarse",
    "DPdyCoarse", "FwidthCoarse", "#216", "#217", "EmitVertex", "EndPrimitive", "EmitStreamVertex",
    "EndStreamPrimitive", "#222", "#223", "ControlBarrier", "MemoryBarrier", "#226", "AtomicLoad", "AtomicStore",
    "AtomicExchange", "AtomicCompareExchange", "AtomicCompareExchangeWeak", "AtomicIIncrement", "AtomicIDecrement",
    "AtomicIAdd", "AtomicISub", "AtomicSMin", "AtomicUMin", "AtomicSMax", "AtomicUMax", "AtomicAnd", "AtomicOr",
    "AtomicXor", "#243", "#244", "Phi", "LoopMerge", "SelectionMerge", "Label", "Branch", "BranchConditional",
    "Switch", "Kill", "Return", "ReturnValue", "Unreachable", "LifetimeStart", "LifetimeStop", "#258",
    "GroupAsyncCopy", "GroupWaitEvents", "GroupAll", "GroupAny", "GroupBroadcast", "GroupIAdd", "GroupFAdd",
    "GroupFMin", "GroupUMin", "GroupSMin", "GroupFMax", "GroupUMax", "GroupSMax", "#272", "#273", "ReadPipe",
    "WritePipe", "ReservedReadPipe", "ReservedWritePipe", "ReserveReadPipePackets", "ReserveWritePipePackets",
    "CommitReadPipe", "CommitWritePipe", "IsValidReserveId", "GetNumPipePackets", "GetMaxPipePackets",
    "GroupReserveReadPipePackets", "GroupReserveWritePipePackets", "GroupCommitReadPipe", "GroupCommitWritePipe",
    "#289", "#290", "EnqueueMarker", "EnqueueKernel", "GetKernelNDrangeSubGroupCount",
    "GetKernelNDrangeMaxSubGroupSize", "GetKernelWorkGroupSize", "GetKernelPreferredWorkGroupSizeMultiple",
    "RetainEvent", "ReleaseEvent", "CreateUserEvent", "IsValidEvent", "SetUserEventStatus",
    "CaptureEventProfilingInfo", "GetDefaultQueue", "BuildNDRange", "ImageSparseSampleImplicitLod",
    "ImageSparseSampleExplicitLod", "ImageSparseSampleDrefImplicitLod", "ImageSparseSampleDrefExplicitLod",
    "ImageSparseSampleProjImplicitLod", "ImageSparseSampleProjExplicitLod", "ImageSparseSampleProjDrefImplicitLod",
    "ImageSparseSampleProjDrefExplicitLod", "ImageSparseFetch", "ImageSparseGather", "ImageSparseDrefGather",
    "ImageSparseTexelsResident", "NoLine", "AtomicFlagTestAndSet", "AtomicFlagClear", "ImageSparseRead", "SizeOf",
    "TypePipeStorage", "ConstantPipeStorage", "CreatePipeFromPipeStorage", "GetKernelLocalSizeForSubgroupCount",
    "GetKernelMaxNumSubgroups", "TypeNamedBarrier", "NamedBarrierInitialize", "MemoryNamedBarrier", "ModuleProcessed",

};

// Bytes a varint at the reader takes (0 to 5): it stops at the end of the input like Varint.
class CountingReader
{
public:
    CountingReader(const uint8_t* data, size_t size) : m_At(data), m_End(data + size) {}
    bool AtEnd() const { return m_At >= m_End; }
    const uint8_t* Position() const { return m_At; }
    // Unlike Reader::Varint it does not fail on a cut value but returns the bits read so far. At
    // the end of the input the length is 0, which lands in slot 0 of a length column, a slot the
    // report does not print.
    uint32_t Varint(uint32_t* length)
    {
        uint32_t value = 0;
        uint32_t bytes = 0;
        for (int shift = 0; shift < 35 && m_At < m_End; shift += 7)
        {
            const uint8_t byte = *m_At++;
            ++bytes;
            value |= uint32_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                break;
        }
        *length = bytes;
        return value;
    }
    // Checks what is left before moving, so a failed skip leaves the position unchanged.
    bool Skip(size_t bytes)
    {
        if (size_t(m_End - m_At) < bytes)
            return false;
        m_At += bytes;
        return true;
    }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

bool IsSpirvModule(const uint8_t* bytes, size_t size)
{
    // Five words are the smallest SPIR-V module, one word fewer than the SMOL-V header because
    // there is no decoded size.
    if (bytes == nullptr || size < 20 || ReadLE32(bytes) != kSpirvMagic)
        return false;
    const uint32_t version = ReadLE32(bytes + 4);
    return version == 0x00010000 || version == 0x00010100;
}
}

const char* SmolvGetOpcodeName(uint32_t opcode)
{
    // Returns a pointer to static text that the caller must not free, or null from kKnownOpcodes
    // upwards. Opcode 13 gives the name of the compact shuffle.
    return opcode < kKnownOpcodes ? kOpcodeNames[opcode] : nullptr;
}

SmolvStats* SmolvStatsCreate()
{
    SmolvStats* stats = static_cast<SmolvStats*>(KAVRI_MALLOC(kMemGfxDevice, sizeof(SmolvStats)));
    // The counters are only ever incremented, so they have to start at zero. The object is
    // released through SmolvStatsDestroy, which uses the same memory label.
    std::memset(stats, 0, sizeof(SmolvStats));
    return stats;
}

void SmolvStatsDestroy(SmolvStats* stats)
{
    if (stats != nullptr)
        KAVRI_FREE(kMemGfxDevice, stats);
}

// Adds one module to the running totals, so it can be called for many modules before printing.
// These instruction counts also serve as divisors for the SMOL-V averages, which are meaningful
// only if the same modules go through SmolvStatsCountSmolv as well.
bool SmolvStatsCountSpirv(SmolvStats* stats, const void* spirv, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(spirv);
    if (stats == nullptr || !IsSpirvModule(bytes, size))
        return false;
    uint32_t* counters = stats->counters;
    ++counters[SmolvStats::kModules];
    // Covers the whole input, header included, so the per-opcode shares in the report do not add
    // up to 100%.
    counters[SmolvStats::kTotalWords] += uint32_t(size / 4);
    const size_t totalWords = size / 4;
    for (size_t at = 5; at < totalWords;)
    {
        const uint32_t first = ReadLE32(bytes + at * 4);
        const uint32_t op = first & 0xFFFF;
        const uint32_t wordCount = first >> 16;
        // A malformed instruction ends the walk, but the module still counts: what was gathered
        // before it stays and the function returns true.
        if (wordCount == 0 || at + wordCount > totalWords)
            break;
        // The per-opcode counters are blocks inside one flat array, and a larger opcode would
        // index into a neighbouring block. Such instructions appear in kTotalInstructions alone.
        if (op < kKnownOpcodes)
        {
            ++counters[SmolvStats::kInstructions + op];
            counters[SmolvStats::kSpirvWords + op] += wordCount;
        }
        ++counters[SmolvStats::kTotalInstructions];
        at += wordCount;
    }
    return true;
}

// Walks the stream in the same order as SmolvDecode but measures sizes instead of rebuilding
// words, so a layout change has to be made in both. On false the counters already raised are kept.
bool SmolvStatsCountSmolv(SmolvStats* stats, const void* smolv, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(smolv);
    if (stats == nullptr || !HeaderIsValid(bytes, size))
        return false;
    uint32_t* counters = stats->counters;
    counters[SmolvStats::kTotalSmolvBytes] += uint32_t(size);
    CountingReader in(bytes + 24, size - 24);
    // The enumerator passed in is the start of a column and the byte length is the offset within
    // it.
    auto count = [counters](uint32_t column, uint32_t length) { ++counters[column + length]; };
    while (!in.AtEnd())
    {
        // Kept so that the instruction's full encoded size, opcode varint included, can be taken
        // as a pointer difference at the end.
        const uint8_t* start = in.Position();
        uint32_t length = 0;
        const uint32_t packed = in.Varint(&length);
        count(SmolvStats::kOpVarintLengths, length);
        const uint32_t stored = (packed & 0xF) | ((packed >> 4) & 0xFFF0);
        const uint32_t op = SwapOpcode(stored);
        const uint32_t wordCount = ((packed >> 4) & 0xF) + ((packed >> 16) & 0xFFF0) + 1 + ImpliedExtraWords(op);
        const bool compact = op == kOpVectorShuffleCompact;
        uint32_t read = 1;
        if (op >= kKnownOpcodes)
        {
            // Raw words have no varints to measure. Their bytes remain in kTotalSmolvBytes but are
            // credited to no opcode.
            if (!in.Skip(size_t(wordCount - 1) * 4))
                return false;
            continue;
        }
        const OpcodeInfo& info = kOpcodes[op];
        if (info.hasType && read < wordCount)
        {
            in.Varint(&length);
            count(SmolvStats::kTypeVarintLengths, length);
            ++read;
        }
        if (info.hasResult && read < wordCount)
        {
            in.Varint(&length);
            count(SmolvStats::kResultVarintLengths, length);
            ++read;
        }
        if ((op == kOpDecorate || op == kOpMemberDecorate) && read < wordCount)
        {
            // The length goes into no column, but the varint must still be consumed to reach the
            // next operand.
            in.Varint(&length);
            ++read;
        }
        const int deltas = info.deltaOperands < 0 ? -info.deltaOperands : info.deltaOperands;
        for (int i = 0; i < deltas && read < wordCount; ++i, ++read)
        {
            in.Varint(&length);
            // Delta operands share the result column, since both are distances between ids.
            count(SmolvStats::kResultVarintLengths, length);
        }
        if (compact && wordCount <= 9)
        {
            if (!in.Skip(1))
                return false;
        }
        else
        {
            for (; read < wordCount; ++read)
            {
                if (info.varintRest)
                {
                    in.Varint(&length);
                    count(SmolvStats::kOtherVarintLengths, length);
                }
                else if (!in.Skip(4))
                    return false;
            }
        }
        // Compact shuffles are booked under the full opcode, because the SPIR-V instruction count
        // used as the divisor knows them by that number.
        counters[SmolvStats::kSmolvBytes + (compact ? kOpVectorShuffle : op)] += uint32_t(in.Position() - start);
    }
    return true;
}

namespace
{
// Keeps the opcode beside its value, as sorting destroys the link between position and opcode.
struct RankedOp
{
    uint32_t op;
    uint32_t value;
};

// The output array needs room for kKnownOpcodes entries and is completely overwritten. The stable
// sort leaves opcodes with equal values in ascending order, so repeated reports list ties
// identically.
void RankOps(const uint32_t* values, RankedOp* out)
{
    for (uint32_t op = 0; op < kKnownOpcodes; ++op)
        out[op] = RankedOp{op, values[op]};
    std::stable_sort(out, out + kKnownOpcodes, [](const RankedOp& a, const RankedOp& b) { return a.value > b.value; });
}

double Percent(uint32_t part, uint32_t whole)
{
    // Returns zero before anything was counted instead of dividing by zero. Multiplying by 100.0
    // moves the arithmetic to double, so a large count cannot overflow.
    return whole == 0 ? 0.0 : part * 100.0 / whole;
}

double Average(uint32_t total, uint32_t count)
{
    return count == 0 ? 0.0 : double(total) / count;
}
}

void SmolvStatsPrint(const SmolvStats* stats)
{
    SmolvStatsPrint(stats, stdout);
}

void SmolvStatsPrint(const SmolvStats* stats, FILE* out)
{
    // Printing reads the counters without resetting them, so more modules can be added afterwards
    // and the report printed again.
    if (stats == nullptr || out == nullptr)
        return;
    const uint32_t* c = stats->counters;
    // One buffer serves the four rankings in turn, since RankOps refills it entirely. The 30 rows
    // printed per ranking stay well inside it.
    RankedOp ranked[kKnownOpcodes];
    std::fprintf(out, "Stats for %i SPIR-V inputs, total size %i words (%.1fKB):\n", int(c[SmolvStats::kModules]),
        int(c[SmolvStats::kTotalWords]), c[SmolvStats::kTotalWords] * 4 / 1024.0);

    std::fprintf(out, "Most occuring ops:\n");
    RankOps(c + SmolvStats::kInstructions, ranked);
    for (int rank = 0; rank < 30; ++rank)
        std::fprintf(out, " #%2i: %4i %-20s %4i (%4.1f%%)\n", rank, int(ranked[rank].op), kOpcodeNames[ranked[rank].op],
            int(ranked[rank].value), Percent(ranked[rank].value, c[SmolvStats::kTotalInstructions]));

    std::fprintf(out, "Largest total size of ops:\n");
    RankOps(c + SmolvStats::kSpirvWords, ranked);
    for (int rank = 0; rank < 30; ++rank)
    {
        const uint32_t op = ranked[rank].op;
        // The counters hold words, so sizes are multiplied by 4 to print bytes, while the share
        // compares words with words. Ten loads of 4 words print 160 with an average length of
        // 16.0.
        std::fprintf(out, " #%2i: %-20s %4i (%4.1f%%) avg len %.1f\n", rank, kOpcodeNames[op], int(ranked[rank].value * 4),
            Percent(ranked[rank].value, c[SmolvStats::kTotalWords]), Average(ranked[rank].value * 4, c[SmolvStats::kInstructions + op]));
    }

    std::fprintf(out, "SMOL varint encoding counts per byte length:\n");
    std::fprintf(out, "  B: %6s %6s %6s %6s\n", "Op", "Type", "Result", "Other");
    // Rows are the varint lengths from one to five bytes.
    for (int length = 1; length <= 5; ++length)
        std::fprintf(out, "  %i: %6i %6i %6i %6i\n", length, int(c[SmolvStats::kOpVarintLengths + length]),
            int(c[SmolvStats::kTypeVarintLengths + length]), int(c[SmolvStats::kResultVarintLengths + length]),
            int(c[SmolvStats::kOtherVarintLengths + length]));

    std::fprintf(out, "Largest total size of ops in SMOL:\n");
    RankOps(c + SmolvStats::kSmolvBytes, ranked);
    for (int rank = 0; rank < 30; ++rank)
    {
        const uint32_t op = ranked[rank].op;
        // These values are already bytes. The average divides by the instruction count from the
        // SPIR-V side and prints 0.0 when no such instruction was counted there.
        std::fprintf(out, " #%2i: %-20s %4i (%4.1f%%) avg len %.1f\n", rank, kOpcodeNames[op], int(ranked[rank].value),
            Percent(ranked[rank].value, c[SmolvStats::kTotalSmolvBytes]), Average(ranked[rank].value, c[SmolvStats::kInstructions + op]));
    }
}
