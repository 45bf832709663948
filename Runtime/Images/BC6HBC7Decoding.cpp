// BC6H and BC7 block decoding, as the published block formats define them.
#include "Runtime/Images/BC6HBC7Decoding.h"

#include "Runtime/Images/BlockModeTables.h"
#include "Runtime/Math/ColorConversions.h"

#include <cstring>

// Decodes 16-byte BC6H and BC7 blocks into 16 colours and writes whole images of them. The image
// functions walk the blocks row by row, decode each into a float array and hand it to
// WriteBlockTexels; BC7 is computed in 8-bit channels, BC6H in half-float bit patterns. Every
// field is pulled through this reader, which takes the lowest bit of each byte first and advances
// the caller's cursor, so the order of the calls is the block layout. A count of 0 returns 0 and
// leaves the cursor alone; the caller must keep the range inside the block.
uint32_t ReadBits(const uint8_t* bytes, int& bitPosition, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
    {
        const int bit = bitPosition + i;
        value |= uint32_t((bytes[bit >> 3] >> (bit & 7)) & 1) << i;
    }
    bitPosition += count;
    return value;
}

namespace
{
// ---- BC7 ----

const uint8_t* WeightsForBits(int bits)
{
    // Every count other than 2 and 3 gets the 4-bit table, also the 0 that DecodeBC7Block passes
    // for a mode without secondary indices; it never reads weights through that pointer.
    return bits == 2 ? kBlockWeights2 : bits == 3 ? kBlockWeights3 : kBlockWeights4;
}

// Weights are in 64ths and the 32 rounds to nearest: a = 0, b = 255, weight 32 gives (8160 + 32)
// >> 6 = 128. Signed BC6H passes negative endpoints too, so the shift must be arithmetic.
inline int Interpolate(int a, int b, int weight)
{
    return (a * (64 - weight) + b * weight + 32) >> 6;
}

// Each subset has one anchor texel whose index is stored without its top bit, which is known to be
// 0. Missing an anchor would shift every index read after it by one bit.
bool IsBC7Anchor(int subsets, int partition, int texel)
{
    if (texel == 0)
        return true;
    if (subsets == 2)
        return texel == kBlockAnchors2[partition];
    if (subsets == 3)
        return texel == kBlockAnchors3Second[partition] || texel == kBlockAnchors3Third[partition];
    return false;
}

// With a single subset the partition tables are not consulted, so the partition number does not
// matter there.
int BC7Subset(int subsets, int partition, int texel)
{
    if (subsets == 2)
        return kBlockPartitions2[partition][texel];
    if (subsets == 3)
        return kBlockPartitions3[partition][texel];
    return 0;
}

// ---- BC6H ----

// Where the endpoint bits of each mode sit after the mode bits: runs of consecutive bits of one
// endpoint component, stored lowest bit first (or highest first where the format reverses them).
enum BC6HField : uint8_t
{
    // The order carries meaning: field / 3 is the endpoint and field % 3 the channel. kGY is 7,
    // hence endpoint 2, green.
    kRW, kGW, kBW, kRX, kGX, kBX, kRY, kGY, kBY, kRZ, kGZ, kBZ, kEndOfRuns
};

// One run moves count consecutive bits of the block into one endpoint component, and lowBit is the
// lowest position it fills in either direction. A component may be spread over several runs.
struct BC6HBitRun
{
    uint8_t field;
    uint8_t lowBit;
    uint8_t count;
    uint8_t reversed;
};

// Each row needs its END entry: the unused rest of a row is zero-filled, and a zero field is kRW,
// which would not stop the decoder's loop.
constexpr int kMaxRuns = 32;
#define RUN(field, low, count) {field, low, count, 0}
#define REV(field, low, count) {field, low, count, 1}
#define END {kEndOfRuns, 0, 0, 0}

// Rows are found by mode index, not by the mode number in the comments, so they must stay in the
// order of BC6HModeTable and FindBC6HModeIndex. As a check when editing, the counts of a row add
// up to 75 for modes 0 and 1, 72 for the other two-region modes and 60 for the one-region modes.
const BC6HBitRun kBC6HRuns[kBC6HModeCount][kMaxRuns] = {
    // mode 0: 10 bits, deltas 5, 5, 5
    {RUN(kGY, 4, 1), RUN(kBY, 4, 1), RUN(kBZ, 4, 1), RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10),
     RUN(kRX, 0, 5), RUN(kGZ, 4, 1), RUN(kGY, 0, 4), RUN(kGX, 0, 5), RUN(kBZ, 0, 1), RUN(kGZ, 0, 4),
     RUN(kBX, 0, 5), RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 5), RUN(kBZ, 2, 1), RUN(kRZ, 0, 5),
     RUN(kBZ, 3, 1), END},
    // mode 1: 7 bits, deltas 6, 6, 6
    {RUN(kGY, 5, 1), RUN(kGZ, 4, 1), RUN(kGZ, 5, 1), RUN(kRW, 0, 7), RUN(kBZ, 0, 1), RUN(kBZ, 1, 1),
     RUN(kBY, 4, 1), RUN(kGW, 0, 7), RUN(kBY, 5, 1), RUN(kBZ, 2, 1), RUN(kGY, 4, 1), RUN(kBW, 0, 7),
     RUN(kBZ, 3, 1), RUN(kBZ, 5, 1), RUN(kBZ, 4, 1), RUN(kRX, 0, 6), RUN(kGY, 0, 4), RUN(kGX, 0, 6),
     RUN(kGZ, 0, 4), RUN(kBX, 0, 6), RUN(kBY, 0, 4), RUN(kRY, 0, 6), RUN(kRZ, 0, 6), END},
    // mode 2: 11 bits, deltas 5, 4, 4
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 5), RUN(kRW, 10, 1), RUN(kGY, 0, 4),
     RUN(kGX, 0, 4), RUN(kGW, 10, 1), RUN(kBZ, 0, 1), RUN(kGZ, 0, 4), RUN(kBX, 0, 4), RUN(kBW, 10, 1),
     RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 5), RUN(kBZ, 2, 1), RUN(kRZ, 0, 5), RUN(kBZ, 3, 1), END},
    // mode 6: 11 bits, deltas 4, 5, 4
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 4), RUN(kRW, 10, 1), RUN(kGZ, 4, 1),
     RUN(kGY, 0, 4), RUN(kGX, 0, 5), RUN(kGW, 10, 1), RUN(kGZ, 0, 4), RUN(kBX, 0, 4), RUN(kBW, 10, 1),
     RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 4), RUN(kBZ, 0, 1), RUN(kBZ, 2, 1), RUN(kRZ, 0, 4),
     RUN(kGY, 4, 1), RUN(kBZ, 3, 1), END},
    // mode 10: 11 bits, deltas 4, 4, 5
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 4), RUN(kRW, 10, 1), RUN(kBY, 4, 1),
     RUN(kGY, 0, 4), RUN(kGX, 0, 4), RUN(kGW, 10, 1), RUN(kBZ, 0, 1), RUN(kGZ, 0, 4), RUN(kBX, 0, 5),
     RUN(kBW, 10, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 4), RUN(kBZ, 1, 1), RUN(kBZ, 2, 1), RUN(kRZ, 0, 4),
     RUN(kBZ, 4, 1), RUN(kBZ, 3, 1), END},
    // mode 14: 9 bits, deltas 5, 5, 5
    {RUN(kRW, 0, 9), RUN(kBY, 4, 1), RUN(kGW, 0, 9), RUN(kGY, 4, 1), RUN(kBW, 0, 9), RUN(kBZ, 4, 1),
     RUN(kRX, 0, 5), RUN(kGZ, 4, 1), RUN(kGY, 0, 4), RUN(kGX, 0, 5), RUN(kBZ, 0, 1), RUN(kGZ, 0, 4),
     RUN(kBX, 0, 5), RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 5), RUN(kBZ, 2, 1), RUN(kRZ, 0, 5),
     RUN(kBZ, 3, 1), END},
    // mode 18: 8 bits, deltas 6, 5, 5
    {RUN(kRW, 0, 8), RUN(kGZ, 4, 1), RUN(kBY, 4, 1), RUN(kGW, 0, 8), RUN(kBZ, 2, 1), RUN(kGY, 4, 1),
     RUN(kBW, 0, 8), RUN(kBZ, 3, 1), RUN(kBZ, 4, 1), RUN(kRX, 0, 6), RUN(kGY, 0, 4), RUN(kGX, 0, 5),
     RUN(kBZ, 0, 1), RUN(kGZ, 0, 4), RUN(kBX, 0, 5), RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 6),
     RUN(kRZ, 0, 6), END},
    // mode 22: 8 bits, deltas 5, 6, 5
    {RUN(kRW, 0, 8), RUN(kBZ, 0, 1), RUN(kBY, 4, 1), RUN(kGW, 0, 8), RUN(kGY, 5, 1), RUN(kGY, 4, 1),
     RUN(kBW, 0, 8), RUN(kGZ, 5, 1), RUN(kBZ, 4, 1), RUN(kRX, 0, 5), RUN(kGZ, 4, 1), RUN(kGY, 0, 4),
     RUN(kGX, 0, 6), RUN(kGZ, 0, 4), RUN(kBX, 0, 5), RUN(kBZ, 1, 1), RUN(kBY, 0, 4), RUN(kRY, 0, 5),
     RUN(kBZ, 2, 1), RUN(kRZ, 0, 5), RUN(kBZ, 3, 1), END},
    // mode 26: 8 bits, deltas 5, 5, 6
    {RUN(kRW, 0, 8), RUN(kBZ, 1, 1), RUN(kBY, 4, 1), RUN(kGW, 0, 8), RUN(kBY, 5, 1), RUN(kGY, 4, 1),
     RUN(kBW, 0, 8), RUN(kBZ, 5, 1), RUN(kBZ, 4, 1), RUN(kRX, 0, 5), RUN(kGZ, 4, 1), RUN(kGY, 0, 4),
     RUN(kGX, 0, 5), RUN(kBZ, 0, 1), RUN(kGZ, 0, 4), RUN(kBX, 0, 6), RUN(kBY, 0, 4), RUN(kRY, 0, 5),
     RUN(kBZ, 2, 1), RUN(kRZ, 0, 5), RUN(kBZ, 3, 1), END},
    // mode 30: 6 bits, four independent endpoints
    {RUN(kRW, 0, 6), RUN(kGZ, 4, 1), RUN(kBZ, 0, 1), RUN(kBZ, 1, 1), RUN(kBY, 4, 1), RUN(kGW, 0, 6),
     RUN(kGY, 5, 1), RUN(kBY, 5, 1), RUN(kBZ, 2, 1), RUN(kGY, 4, 1), RUN(kBW, 0, 6), RUN(kGZ, 5, 1),
     RUN(kBZ, 3, 1), RUN(kBZ, 5, 1), RUN(kBZ, 4, 1), RUN(kRX, 0, 6), RUN(kGY, 0, 4), RUN(kGX, 0, 6),
     RUN(kGZ, 0, 4), RUN(kBX, 0, 6), RUN(kBY, 0, 4), RUN(kRY, 0, 6), RUN(kRZ, 0, 6), END},
    // mode 3: 10 bits, two independent endpoints
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 10), RUN(kGX, 0, 10), RUN(kBX, 0, 10), END},
    // mode 7: 11 bits, delta 9
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 9), RUN(kRW, 10, 1), RUN(kGX, 0, 9),
     RUN(kGW, 10, 1), RUN(kBX, 0, 9), RUN(kBW, 10, 1), END},
    // mode 11: 12 bits, delta 8; the two top bits are stored highest first
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 8), REV(kRW, 10, 2), RUN(kGX, 0, 8),
     REV(kGW, 10, 2), RUN(kBX, 0, 8), REV(kBW, 10, 2), END},
    // mode 15: 16 bits, delta 4; the six top bits are stored highest first
    {RUN(kRW, 0, 10), RUN(kGW, 0, 10), RUN(kBW, 0, 10), RUN(kRX, 0, 4), REV(kRW, 10, 6), RUN(kGX, 0, 4),
     REV(kGW, 10, 6), RUN(kBX, 0, 4), REV(kBW, 10, 6), END},
};

#undef RUN
#undef REV
#undef END

// Moves the field's top bit into the sign position and shifts back arithmetically, which also
// discards anything above the field: 31 in 5 bits becomes -1, 15 stays 15. The left shift is done
// unsigned because shifting into the sign bit of an int is not portable.
inline int SignExtend(int value, int bits)
{
    if (bits <= 0 || bits >= 32)
        return value;
    const int shift = 32 - bits;
    return int(uint32_t(value) << shift) >> shift;
}

// Stretches a signed value of the given width to the range -0x7FFF to 0x7FFF, working on the
// magnitude so that both signs round alike. With 10 bits, 100 becomes (3276800 + 16384) >> 9 =
// 6432, while 511, -511 and -512 all hit the end of the range. Values of 16 bits are already full
// width.
int BC6HUnquantizeSigned(int value, int bits)
{
    if (bits >= 16)
        return value;
    const bool negative = value < 0;
    int magnitude = negative ? -value : value;
    int result;
    if (magnitude == 0)
        result = 0;
    else if (magnitude >= (1 << (bits - 1)) - 1)
        result = 0x7FFF;
    else
        result = ((magnitude << 15) + 0x4000) >> (bits - 1);
    return negative ? -result : result;
}

// Scales by 31/32 and switches from two's complement to the sign bit of a half. The largest input,
// 0x7FFF, gives 0x7BFF, the largest finite half, so neither infinity nor NaN can come out.
uint16_t BC6HFinishUnquantizeSigned(int value)
{
    if (value < 0)
        return uint16_t((((-value) * 31) >> 5) | 0x8000);
    return uint16_t((value * 31) >> 5);
}

// Half bit patterns of the 16 texels (r, g, b); reserved modes give zeros.
void DecodeBC6HBlockHalves(uint16_t out[16][3], const uint8_t block[16], bool isSigned)
{
    std::memset(out, 0, sizeof(uint16_t) * 16 * 3);
    int position = 0;
    uint32_t modeBits = ReadBits(block, position, 2);
    // Low bits 0 and 1 are complete modes; 2 and 3 announce three more bits. Low bits 2 followed
    // by 3 make 2 + (3 << 2) = mode 14.
    if (modeBits >= 2)
        modeBits |= ReadBits(block, position, 3) << 2;
    const int modeIndex = FindBC6HModeIndex(modeBits);
    if (modeIndex < 0)
        return;
    const BC6HModeInfo& mode = BC6HModeTable[modeIndex];

    // Must start at zero, since the runs below only OR bits in.
    int endpoints[4][3] = {};
    for (const BC6HBitRun* run = kBC6HRuns[modeIndex]; run->field != kEndOfRuns; ++run)
    {
        int* component = &endpoints[run->field / 3][run->field % 3];
        for (int k = 0; k < run->count; ++k)
        {
            const int bit = int(ReadBits(block, position, 1));
            // A reversed run fills from the top down: for REV(kRW, 10, 2) the first bit read lands
            // on bit 11, the second on bit 10.
            const int target = run->reversed ? run->lowBit + run->count - 1 - k : run->lowBit + k;
            *component |= bit << target;
        }
    }
    const int regions = mode.twoRegions ? 2 : 1;
    const int partition = mode.twoRegions ? int(ReadBits(block, position, 5)) : 0;
    const int endpointCount = regions * 2;

    // Indexing from red relies on red, green and blue being adjacent bytes in that order; the
    // delta widths below are read the same way.
    const uint8_t* endpointBits = &mode.endpointBits.red;
    for (int c = 0; c < 3; ++c)
    {
        const int bits = endpointBits[c];
        if (isSigned)
            endpoints[0][c] = SignExtend(endpoints[0][c], bits);
        for (int e = 1; e < endpointCount; ++e)
        {
            const int deltaBits = (&mode.deltaBits[e - 1].red)[c];
            if (mode.transformed || isSigned)
                endpoints[e][c] = SignExtend(endpoints[e][c], deltaBits);
            if (mode.transformed)
            {
                // The sum wraps within the endpoint width: with 10 bits, base 5 and delta -7 give
                // -2 & 1023 = 1022. The signed format then extends this back to -2.
                endpoints[e][c] = (endpoints[0][c] + endpoints[e][c]) & ((1 << bits) - 1);
                if (isSigned)
                    endpoints[e][c] = SignExtend(endpoints[e][c], bits);
            }
        }
        // A separate pass, because the deltas above are relative to the quantized endpoint 0;
        // unquantizing it earlier would corrupt the others.
        for (int e = 0; e < endpointCount; ++e)
        {
            endpoints[e][c] = isSigned ? BC6HUnquantizeSigned(endpoints[e][c], bits)
                                       : int(BC6HUnquantizeUnsigned(uint32_t(endpoints[e][c]), bits));
        }
    }

    const int indexBits = mode.indexBits;
    const uint8_t* weights = WeightsForBits(indexBits);
    // Indices fill the block to its last bit. They start after mode, endpoints and partition: 2 +
    // 75 + 5 or 5 + 72 + 5 = 82 with two regions, 5 + 60 = 65 with one.
    position = mode.twoRegions ? 82 : 65;
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool anchor = texel == 0 || (mode.twoRegions && texel == kBlockAnchors2[partition]);
        const int index = int(ReadBits(block, position, anchor ? indexBits - 1 : indexBits));
        const int region = mode.twoRegions ? kBlockPartitions2[partition][texel] : 0;
        for (int c = 0; c < 3; ++c)
        {
            // Blending is done on the unquantized integers; the final scaling to a half pattern
            // comes after it, so the result is linear in the bit patterns rather than in the float
            // values.
            const int value = Interpolate(endpoints[region * 2][c], endpoints[region * 2 + 1][c], weights[index]);
            out[texel][c] = isSigned ? BC6HFinishUnquantizeSigned(value) : uint16_t(BC6HFinishUnquantizeUnsigned(uint32_t(value)));
        }
    }
}

// BC6H stores no alpha, so it is set to 1. A reserved mode therefore comes out as opaque black.
void DecodeBC6HBlockAsFloats(ColorRGBAf out[16], const uint8_t block[16], bool isSigned)
{
    uint16_t halves[16][3];
    DecodeBC6HBlockHalves(halves, block, isSigned);
    for (int texel = 0; texel < 16; ++texel)
        out[texel] = ColorRGBAf(HalfToFloat(halves[texel][0]), HalfToFloat(halves[texel][1]), HalfToFloat(halves[texel][2]), 1.0f);
}

// Format 17 writes four halves, format 20 four floats, and any other value four bytes. destWidth
// counts texels, and offsets are formed in size_t so that large images do not overflow an int:
// block (2, 1), row 1, width 16 at 4 bytes starts at (5 * 16 + 8) * 4 = 352. Nothing is clipped,
// so the destination needs room for whole 4x4 blocks at the right and bottom edges too.
void WriteBlockTexels(const ColorRGBAf texels[16], uint8_t* destination, int destWidth, int bx, int by, int destinationFormat)
{
    const int texelBytes = destinationFormat == 17 ? 8 : destinationFormat == 20 ? 16 : 4;
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = destination + (size_t(by * 4 + y) * size_t(destWidth) + size_t(bx * 4)) * size_t(texelBytes);
        for (int x = 0; x < 4; ++x)
        {
            const ColorRGBAf& color = texels[y * 4 + x];
            uint8_t* out = row + x * texelBytes;
            if (destinationFormat == 20)
            {
                std::memcpy(out, &color, 16);
            }
            else if (destinationFormat == 17)
            {
                const uint16_t halves[4] = {FloatToHalf(color.r), FloatToHalf(color.g), FloatToHalf(color.b), FloatToHalf(color.a)};
                std::memcpy(out, halves, 8);
            }
            else
            {
                ConvertFloatColorToRGBA32(out, color);
            }
        }
    }
}
} // namespace

void DecodeBC7Block(ColorRGBAf out[16], const uint8_t block[16])
{
    // No mode bit in the first byte means a reserved block, decoded as transparent black. The
    // early return also keeps 0 away from __builtin_ctz, whose result is undefined for it.
    if (block[0] == 0)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = ColorRGBAf(0, 0, 0, 0);
        return;
    }
    // The mode is the number of zero bits below the first set bit: a first byte of 0x10 is mode 4,
    // and its fields start at bit 5.
    const int modeNumber = __builtin_ctz(block[0]);
    const BC7ModeInfo& mode = BC7ModeTable[modeNumber];
    int position = modeNumber + 1;
    const int subsets = mode.subsetsMinusOne + 1;
    // Fields that a mode lacks have width 0, so they read as 0 without moving the cursor and need
    // no branches.
    const int partition = int(ReadBits(block, position, mode.partitionBits));
    const int rotation = int(ReadBits(block, position, mode.rotationBits));
    const int indexSelection = int(ReadBits(block, position, mode.indexSelectionBits));
    const int endpointCount = subsets * 2;

    // Six endpoints cover the largest case, three subsets of two.
    int endpoints[6][4] = {};
    // Stored channel by channel, all reds, then greens, then blues, with alpha last; swapping the
    // two loops would scramble the endpoints.
    for (int c = 0; c < 3; ++c)
    {
        for (int e = 0; e < endpointCount; ++e)
            endpoints[e][c] = int(ReadBits(block, position, mode.colorBits[c]));
    }
    for (int e = 0; e < endpointCount; ++e)
        endpoints[e][3] = int(ReadBits(block, position, mode.alphaBits));

    if (mode.pBits != 0)
    {
        // Either each endpoint has its own p-bit or both endpoints of a subset share one: four
        // endpoints with two p-bits read at e = 0 and e = 2, and reuse the value at 1 and 3.
        const bool shared = mode.pBits != endpointCount;
        int pBit = 0;
        for (int e = 0; e < endpointCount; ++e)
        {
            if (!shared || (e & 1) == 0)
                pBit = int(ReadBits(block, position, 1));
            for (int c = 0; c < 4; ++c)
            {
                // The p-bit becomes the new lowest bit, so 42 with a p-bit of 1 turns into 85.
                // Alpha takes part only where the mode stores it.
                if (c < 3 || mode.alphaBits != 0)
                    endpoints[e][c] = (endpoints[e][c] << 1) | pBit;
            }
        }
    }
    for (int e = 0; e < endpointCount; ++e)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Widens to 8 bits by repeating the top bits below: 19 in 5 bits gives 152 | (152 >>
            // 5) = 156, and full scale reaches 255. The precision has to count the p-bit added
            // above. A precision of 0 marks an absent channel, which becomes 255, so modes without
            // alpha are opaque.
            const int precision = mode.endpointPrecision[c];
            if (precision == 0)
            {
                endpoints[e][c] = 255;
                continue;
            }
            int value = endpoints[e][c] << (8 - precision);
            value |= value >> precision;
            endpoints[e][c] = value;
        }
    }

    int primary[16];
    int secondary[16] = {};
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool anchor = IsBC7Anchor(subsets, partition, texel);
        primary[texel] = int(ReadBits(block, position, anchor ? mode.indexBits - 1 : mode.indexBits));
    }
    // The second index set follows the complete first one. Only texel 0 is shortened here, because
    // the modes that have it use a single subset.
    if (mode.secondaryIndexBits != 0)
    {
        for (int texel = 0; texel < 16; ++texel)
            secondary[texel] = int(ReadBits(block, position, texel == 0 ? mode.secondaryIndexBits - 1 : mode.secondaryIndexBits));
    }

    const uint8_t* primaryWeights = WeightsForBits(mode.indexBits);
    const uint8_t* secondaryWeights = WeightsForBits(mode.secondaryIndexBits);
    const float kOneOver255 = 1.0f / 255.0f;
    for (int texel = 0; texel < 16; ++texel)
    {
        const int subset = BC7Subset(subsets, partition, texel);
        const int* e0 = endpoints[subset * 2];
        const int* e1 = endpoints[subset * 2 + 1];
        int colorWeight = primaryWeights[primary[texel]];
        int alphaWeight = colorWeight;
        if (mode.secondaryIndexBits != 0)
        {
            alphaWeight = secondaryWeights[secondary[texel]];
            // The selection bit exchanges which index set drives colour and which drives alpha.
            if (indexSelection != 0)
            {
                const int swap = colorWeight;
                colorWeight = alphaWeight;
                alphaWeight = swap;
            }
        }
        int channels[4];
        for (int c = 0; c < 3; ++c)
            channels[c] = Interpolate(e0[c], e1[c], colorWeight);
        channels[3] = Interpolate(e0[3], e1[3], alphaWeight);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It must come after
        // interpolation, since the stored alpha slot was blended with the alpha weight.
        if (rotation != 0)
        {
            const int swap = channels[3];
            channels[3] = channels[rotation - 1];
            channels[rotation - 1] = swap;
        }
        out[texel] = ColorRGBAf(float(channels[0]) * kOneOver255, float(channels[1]) * kOneOver255,
            float(channels[2]) * kOneOver255, float(channels[3]) * kOneOver255);
    }
}

void DecodeBC6HBlock(ColorRGBAf out[16], const uint8_t block[16])
{
    DecodeBC6HBlockAsFloats(out, block, false);
}

void DecodeBC6HBlockSigned(ColorRGBAf out[16], const uint8_t block[16])
{
    DecodeBC6HBlockAsFloats(out, block, true);
}

// Reads blocksX * blocksY * 16 bytes and writes 4 bytes per texel, as the format argument 4
// selects the byte path of WriteBlockTexels.
void DecompressBC7Image(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination)
{
    ColorRGBAf texels[16];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC7Block(texels, source);
            WriteBlockTexels(texels, destination, destWidth, bx, by, 4);
        }
    }
}

// Uses the unsigned decoder; signed data has to go through DecodeBC6HBlockSigned block by block.
void DecompressBC6HImage(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination, int destinationFormat)
{
    ColorRGBAf texels[16];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC6HBlock(texels, source);
            WriteBlockTexels(texels, destination, destWidth, bx, by, destinationFormat);
        }
    }
}

void ConvertFloatColorToRGBA32(uint8_t out[4], const ColorRGBAf& color)
{
    for (int c = 0; c < 4; ++c)
    {
        float value = color[c];
        // NaN fails both tests and lands on 0 through the first.
        if (!(value >= 0.0f))
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        // The cast truncates, and the small bias keeps a value such as n / 255 from slipping to n
        // - 1 through float error. It does not round to nearest: 0.5 gives 127.
        out[c] = uint8_t(int(value * 255.0f + 0.001f));
    }
}

// Stretches to 16 bits with both ends exact: at 10 bits, 0 stays 0, 1023 becomes 0xFFFF and 512
// becomes (33554432 + 32768) >> 10 = 32800. Widths of 15 and more pass through unchanged.
uint32_t BC6HUnquantizeUnsigned(uint32_t value, int bitCount)
{
    if (bitCount >= 15 || value == 0)
        return value;
    if (value == (1u << bitCount) - 1)
        return 0xFFFF;
    return ((value << 16) + 0x8000) >> bitCount;
}

// Scales by 31/64 so that 0xFFFF ends at 0x7BFF, the largest finite half.
uint32_t BC6HFinishUnquantizeUnsigned(uint32_t value)
{
    return (value * 31) >> 6;
}
