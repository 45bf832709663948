/*
 * Copies vertex channels from one stream layout to another, changing component format and count on
 * the way. CopyVertexChannels turns each requested channel into a ChannelCopy of start pointers,
 * strides and dimensions; equal formats are then copied as raw units, while different ones go to
 * ConvertChannel, which selects a loop for the pair. The loops convert the components both sides
 * have and fill the rest. Byte-to-half conversions read tables built once on first use. An
 * unsupported pair is reported and leaves that channel's destination bytes unwritten.
 */
#include "Runtime/Meshes/VertexFormatConversion.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The half value nearest to the exact value (finite, |value| <= 1): the two neighbours around
// the single-precision rounding are compared in double precision.
uint16_t NearestHalf(double value)
{
    // The value is rounded twice here, to float and then to half, which can land one step off; the
    // loop below corrects that.
    const uint16_t guess = FloatToHalf(float(value));
    uint16_t best = guess;
    double bestError = std::fabs(double(HalfToFloat(guess)) - value);
    for (int delta = -1; delta <= 1; delta += 2)
    {
        const uint16_t magnitude = uint16_t(guess & 0x7FFFu);
        // Stepping below magnitude 0 would wrap into the sign bit, and 0x7C00 upwards is infinity
        // or NaN, so neither has a usable neighbour.
        if ((delta < 0 && magnitude == 0) || magnitude >= 0x7C00u)
            continue;
        // Adding 1 to the magnitude bits gives the next half of the same sign. For 1.0 the guess
        // is 0x3C00, with neighbours 0x3BFF (about 0.9995) and 0x3C01 (about 1.001), so the guess
        // stays.
        const uint16_t candidate = uint16_t((guess & 0x8000u) | uint16_t(magnitude + delta));
        const double error = std::fabs(double(HalfToFloat(candidate)) - value);
        if (error < bestError)
        {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

// Both tables are indexed by the raw byte. In snorm, index 129 (0x81) is read as -127 and gives
// -1.0, while unorm[255] gives 1.0.
struct ByteToHalfTables
{
    uint16_t unorm[256];
    uint16_t snorm[256];
    ByteToHalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm[i] = NearestHalf(double(i) / 255.0);
            snorm[i] = NearestHalf(double(int8_t(uint8_t(i))) / 127.0);
        }
    }
};

const ByteToHalfTables& GetByteToHalfTables()
{
    // Built by the first caller; the language makes this initialisation thread-safe, and the
    // tables then last until program exit.
    static const ByteToHalfTables tables;
    return tables;
}

// This and the helpers below go through memcpy because packed vertex data need not be aligned for
// the type read or written.
inline float LoadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t LoadBits(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t LoadHalf(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StoreHalf(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void StoreBits(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void StoreFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// NaN lands on 0.
inline uint8_t FloatToUNorm8(float v)
{
    // The negated comparison is true for NaN as well as for negative values, so both become 0
    // before the cast, which would be undefined for NaN.
    if (!(v > 0.0f))
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    // Adding a half makes the truncating cast round to nearest: 0.5 becomes 127.5, then 128.
    return uint8_t(v * 255.0f + 0.5f);
}
inline uint8_t FloatToSNorm8(float v)
{
    if (v != v)
        v = 0.0f;
    if (v < -1.0f)
        v = -1.0f;
    if (v > 1.0f)
        v = 1.0f;
    // floor is needed because a cast truncates towards zero: -1 gives -126.5 after the half is
    // added, which floor takes to -127 and a cast would take to -126. The result is stored as its
    // two's-complement byte, here 0x81.
    return uint8_t(int8_t(std::floor(v * 127.0f + 0.5f)));
}
inline float WidenHalf(uint16_t h)
{
    const uint32_t bits = HalfToFloatBits(h);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// One conversion of one component; kSrc and kDst are the component sizes.
struct FloatToHalfOp
{
    static constexpr int kSrc = 4, kDst = 2;
    static void Do(const uint8_t* s, uint8_t* d) { StoreHalf(d, FloatBitsToHalf(LoadBits(s))); }
};
struct FloatToUNorm8Op
{
    static constexpr int kSrc = 4, kDst = 1;
    static void Do(const uint8_t* s, uint8_t* d) { *d = FloatToUNorm8(LoadFloat(s)); }
};
struct FloatToSNorm8Op
{
    static constexpr int kSrc = 4, kDst = 1;
    static void Do(const uint8_t* s, uint8_t* d) { *d = FloatToSNorm8(LoadFloat(s)); }
};
struct HalfToFloatOp
{
    static constexpr int kSrc = 2, kDst = 4;
    static void Do(const uint8_t* s, uint8_t* d) { StoreBits(d, HalfToFloatBits(LoadHalf(s))); }
};
struct HalfToUNorm8Op
{
    static constexpr int kSrc = 2, kDst = 1;
    // Goes through float so that halves get the same clamping, rounding and NaN handling as float
    // sources.
    static void Do(const uint8_t* s, uint8_t* d) { *d = FloatToUNorm8(WidenHalf(LoadHalf(s))); }
};
struct HalfToSNorm8Op
{
    static constexpr int kSrc = 2, kDst = 1;
    static void Do(const uint8_t* s, uint8_t* d) { *d = FloatToSNorm8(WidenHalf(LoadHalf(s))); }
};
struct UNorm8ToFloatOp
{
    static constexpr int kSrc = 1, kDst = 4;
    static void Do(const uint8_t* s, uint8_t* d) { StoreFloat(d, float(*s) / 255.0f); }
};
struct SNorm8ToFloatOp
{
    static constexpr int kSrc = 1, kDst = 4;
    // The signed cast comes first; without it byte 0x81 would count as 129 instead of -127.
    static void Do(const uint8_t* s, uint8_t* d) { StoreFloat(d, float(int8_t(*s)) * (1.0f / 127.0f)); }
};
// Converts integer values without scaling or clamping. Narrowing keeps the low bits, so 0x1234 as
// 16 bits becomes 0x34 as 8 bits, and a signed -1 widened to unsigned 16 bits becomes 65535.
template<typename S, typename D>
struct IntegerOp
{
    static constexpr int kSrc = sizeof(S), kDst = sizeof(D);
    static void Do(const uint8_t* s, uint8_t* d)
    {
        S v;
        std::memcpy(&v, s, sizeof(S));
        const D out = D(v);
        std::memcpy(d, &out, sizeof(D));
    }
};

// Describes one channel across all vertices. It borrows both buffers, and the strides step from
// one vertex to the next, so interleaved channels in between are left alone.
struct ChannelCopy
{
    uint32_t count;
    const uint8_t* source;
    uint32_t sourceStride;
    int sourceDimension;
    uint8_t* destination;
    uint32_t destinationStride;
    int destinationDimension;
    uint8_t fourth[4]; // the destination bytes of component 3 beyond the source's components
};

// Converts the components both sides have, drops surplus source components and fills surplus
// destination ones. A three-component float position written as four halves gets its first three
// converted and the last taken from fourth; a source dimension of 0 reads nothing.
template<class Op>
void ConvertLoop(const ChannelCopy& c)
{
    const int converted = c.sourceDimension < c.destinationDimension ? c.sourceDimension : c.destinationDimension;
    const uint8_t* s = c.source;
    uint8_t* d = c.destination;
    for (uint32_t v = 0; v < c.count; ++v, s += c.sourceStride, d += c.destinationStride)
    {
        int k = 0;
        for (; k < converted; ++k)
            Op::Do(s + k * Op::kSrc, d + k * Op::kDst);
        for (; k < c.destinationDimension; ++k)
        {
            if (k == 3)
                std::memcpy(d + k * Op::kDst, c.fourth, Op::kDst);
            else
                std::memset(d + k * Op::kDst, 0, Op::kDst);
        }
    }
}

// Follows the same fill rules as ConvertLoop, but looks each byte up. Whether the byte is signed
// is decided by the table passed in.
void ByteToHalfLoop(const ChannelCopy& c, const uint16_t* table)
{
    const int converted = c.sourceDimension < c.destinationDimension ? c.sourceDimension : c.destinationDimension;
    const uint8_t* s = c.source;
    uint8_t* d = c.destination;
    for (uint32_t v = 0; v < c.count; ++v, s += c.sourceStride, d += c.destinationStride)
    {
        int k = 0;
        for (; k < converted; ++k)
            StoreHalf(d + k * 2, table[s[k]]);
        for (; k < c.destinationDimension; ++k)
        {
            if (k == 3)
                std::memcpy(d + k * 2, c.fourth, 2);
            else
                StoreHalf(d + k * 2, 0);
        }
    }
}

// Copies the first copyBytes of each vertex and zeroes the remainder. copyBytes must not exceed
// destinationBytes, or the unsigned remainder would wrap to a huge length.
template<typename Unit>
void CopyUnits(const ChannelCopy& c, uint32_t copyBytes, uint32_t destinationBytes)
{
    const uint32_t copyUnits = copyBytes / sizeof(Unit);
    const uint32_t totalUnits = destinationBytes / sizeof(Unit);
    const uint8_t* s = c.source;
    uint8_t* d = c.destination;
    if (totalUnits == 1)
    {
        for (uint32_t v = 0; v < c.count; ++v, s += c.sourceStride, d += c.destinationStride)
        {
            Unit u = 0;
            // An absent source channel has no bytes to copy; the single unit is then written as
            // zero without reading the source.
            if (copyUnits != 0)
                std::memcpy(&u, s, sizeof(Unit));
            std::memcpy(d, &u, sizeof(Unit));
        }
        return;
    }
    for (uint32_t v = 0; v < c.count; ++v, s += c.sourceStride, d += c.destinationStride)
    {
        if (copyUnits != 0)
            std::memcpy(d, s, copyUnits * sizeof(Unit));
        std::memset(d + copyUnits * sizeof(Unit), 0, (totalUnits - copyUnits) * sizeof(Unit));
    }
}

// Components the source lacks become zero bytes, and fourth is not consulted on this path.
void CopySameFormat(const ChannelCopy& c, uint32_t sourceBytes, uint32_t destinationBytes)
{
    const uint32_t copyBytes = sourceBytes < destinationBytes ? sourceBytes : destinationBytes;
    // The unit must divide both sizes, or bytes at the end would be lost in the division. Going
    // from 6 to 8 bytes uses 16-bit units: three are copied and one is zeroed.
    if (sourceBytes % 4 == 0 && destinationBytes % 4 == 0)
        CopyUnits<uint32_t>(c, copyBytes, destinationBytes);
    else if (sourceBytes % 2 == 0 && destinationBytes % 2 == 0)
        CopyUnits<uint16_t>(c, copyBytes, destinationBytes);
    else
        CopyUnits<uint8_t>(c, copyBytes, destinationBytes);
}

bool IsIntegerFormat(uint32_t f)
{
    // A range test, so the integer formats must stay contiguous in the enumeration.
    return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32;
}

template<typename S>
bool DispatchIntegerDestination(const ChannelCopy& c, uint32_t destinationFormat)
{
    switch (destinationFormat)
    {
        case kVertexFormatUInt8: ConvertLoop<IntegerOp<S, uint8_t>>(c); return true;
        case kVertexFormatSInt8: ConvertLoop<IntegerOp<S, int8_t>>(c); return true;
        case kVertexFormatUInt16: ConvertLoop<IntegerOp<S, uint16_t>>(c); return true;
        case kVertexFormatSInt16: ConvertLoop<IntegerOp<S, int16_t>>(c); return true;
        case kVertexFormatUInt32: ConvertLoop<IntegerOp<S, uint32_t>>(c); return true;
        case kVertexFormatSInt32: ConvertLoop<IntegerOp<S, int32_t>>(c); return true;
        default: return false;
    }
}

// Fixes the source type here and the destination type in the nested switch, so each pair of
// integer types gets its own compiled loop.
bool DispatchInteger(const ChannelCopy& c, uint32_t sourceFormat, uint32_t destinationFormat)
{
    switch (sourceFormat)
    {
        case kVertexFormatUInt8: return DispatchIntegerDestination<uint8_t>(c, destinationFormat);
        case kVertexFormatSInt8: return DispatchIntegerDestination<int8_t>(c, destinationFormat);
        case kVertexFormatUInt16: return DispatchIntegerDestination<uint16_t>(c, destinationFormat);
        case kVertexFormatSInt16: return DispatchIntegerDestination<int16_t>(c, destinationFormat);
        case kVertexFormatUInt32: return DispatchIntegerDestination<uint32_t>(c, destinationFormat);
        case kVertexFormatSInt32: return DispatchIntegerDestination<int32_t>(c, destinationFormat);
        default: return false;
    }
}

// Converts between two different formats; false for an unsupported pair.
bool ConvertChannel(const ChannelCopy& c, uint32_t sf, uint32_t df)
{
    const ByteToHalfTables& tables = GetByteToHalfTables();
    switch (sf)
    {
        case kVertexFormatFloat:
            if (df == kVertexFormatFloat16) { ConvertLoop<FloatToHalfOp>(c); return true; }
            // Color and UNorm8 destinations store a component the same way, so they share one
            // conversion.
            if (df == kVertexFormatUNorm8 || df == kVertexFormatColor) { ConvertLoop<FloatToUNorm8Op>(c); return true; }
            if (df == kVertexFormatSNorm8) { ConvertLoop<FloatToSNorm8Op>(c); return true; }
            return false;
        case kVertexFormatFloat16:
            if (df == kVertexFormatFloat) { ConvertLoop<HalfToFloatOp>(c); return true; }
            if (df == kVertexFormatUNorm8 || df == kVertexFormatColor) { ConvertLoop<HalfToUNorm8Op>(c); return true; }
            if (df == kVertexFormatSNorm8) { ConvertLoop<HalfToSNorm8Op>(c); return true; }
            return false;
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
            // Normalised bytes convert only to the two floating formats; other destinations return
            // false before anything is written.
            if (df == kVertexFormatFloat) { ConvertLoop<UNorm8ToFloatOp>(c); return true; }
            if (df == kVertexFormatFloat16) { ByteToHalfLoop(c, tables.unorm); return true; }
            return false;
        case kVertexFormatSNorm8:
            if (df == kVertexFormatFloat) { ConvertLoop<SNorm8ToFloatOp>(c); return true; }
            if (df == kVertexFormatFloat16) { ByteToHalfLoop(c, tables.snorm); return true; }
            return false;
        default:
            if (IsIntegerFormat(sf) && IsIntegerFormat(df))
                return DispatchInteger(c, sf, df);
            return false;
    }
}

// Component 3's default in the destination format: 1 for a position, 0 otherwise; the integer
// formats always get 0.
void FillFourthDefault(int channel, uint32_t destinationFormat, uint8_t out[4])
{
    std::memset(out, 0, 4);
    if (channel != kShaderChannelVertex)
        return;
    // Only the leading bytes that make up one destination component matter, since the loops copy
    // just that many. 0x3C00 is 1.0 as a half, and 255 and 127 are 1.0 in the normalised byte
    // formats.
    switch (destinationFormat)
    {
        case kVertexFormatFloat: StoreFloat(out, 1.0f); break;
        case kVertexFormatFloat16: StoreHalf(out, 0x3C00); break;
        case kVertexFormatColor:
        case kVertexFormatUNorm8: out[0] = 255; break;
        case kVertexFormatSNorm8: out[0] = 127; break;
        default: break;
    }
}
}

// The pointer covers 256 entries and stays valid for the rest of the program.
const uint16_t* GetUNorm8ToHalfTable()
{
    return GetByteToHalfTables().unorm;
}

const uint16_t* GetSNorm8ToHalfTable()
{
    return GetByteToHalfTables().snorm;
}

// Vertex v of a channel lies at stream offset + channel offset + v * stride: with 1200, 12 and 32,
// vertex 2 starts at byte 1276. The destination must already have room for every vertex, and a
// null source is usable only when the requested source channels have dimension 0.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const ChannelInfo* destinationChannels, uint8_t* destinationData)
{
    for (int i = 0; i < kShaderChannelCount && (channelMask >> i) != 0; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        const ChannelInfo& si = sourceChannels[i];
        const ChannelInfo& di = destinationChannels[i];
        // The mask keeps the index inside the stream arrays, so both arrays need kMaxVertexStreams
        // entries.
        const StreamInfo& ss = sourceStreams[si.stream & (kMaxVertexStreams - 1)];
        const StreamInfo& ds = destinationStreams[di.stream & (kMaxVertexStreams - 1)];
        ChannelCopy c;
        c.count = vertexCount;
        c.source = sourceData != nullptr ? sourceData + ss.offset + si.offset : nullptr;
        c.sourceStride = ss.stride;
        c.sourceDimension = si.dimension;
        c.destination = destinationData + ds.offset + di.offset;
        c.destinationStride = ds.stride;
        c.destinationDimension = di.dimension;
        // Equal formats must be handled before ConvertChannel, which has no case for, say, float
        // to float.
        if (si.format == di.format)
        {
            CopySameFormat(c, si.GetByteSize(), di.GetByteSize());
            continue;
        }
        FillFourthDefault(i, di.format, c.fourth);
        // A failed channel does not stop the others: the loop goes on with the next one after the
        // report.
        if (!ConvertChannel(c, si.format, di.format))
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", int(si.format),
                int(di.format), int(si.dimension), int(di.dimension));
            ErrorString(message);
        }
    }
}
