/*
 * Describes how vertex channels lie in memory. Lookup tables give names and component sizes; the
 * packing functions walk a channel mask in index order and add up sizes into offsets and a stride;
 * two converters translate between single data types and format and dimension pairs, and serve the
 * functions that check and describe multi-stream layouts. A dimension of 0 marks an absent
 * channel. The functions that fill per-channel outputs leave the entries of absent channels as the
 * caller set them.
 */
#include "Runtime/Meshes/VertexChannels.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

namespace
{
// Indexed by channel number, so the order has to follow the channel enumeration.
const char* const kShaderChannelNames[kShaderChannelCount] = {
    "vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2", "texcoord3", "tangent"};
// Bytes per component, not per channel, in the same format order as kFormatNames below.
const uint8_t kComponentSizes[kVertexChannelFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
const char* const kFormatNames[kVertexChannelFormatCount] = {"Float", "Float16", "Color", "UNorm8", "SNorm8",
    "UNorm16", "SNorm16", "UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32"};
// Indexed by data type. For types 0 to 4 the index equals the float dimension, which
// FormatToVertexDataType relies on when it casts a dimension back to a type.
const ChannelFormat kDataTypeFormats[8] = {{kVertexFormatFloat, 0}, {kVertexFormatFloat, 1}, {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 3}, {kVertexFormatFloat, 4}, {kVertexFormatFloat16, 2}, {kVertexFormatFloat16, 4},
    {kVertexFormatColor, 4}};

// Shifting makes the value independent of the machine's byte order. The dimension ends up in the
// top byte and so weighs most in a comparison.
uint32_t LayoutWord(const ChannelInfo& info)
{
    // The little-endian word of the four bytes.
    return uint32_t(info.stream) | uint32_t(info.offset) << 8 | uint32_t(info.format) << 16 | uint32_t(info.dimension) << 24;
}
}

// An index out of range, negative ones included, gives an empty string, so the result can be
// printed without a null check.
const char* GetShaderChannelName(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kShaderChannelNames[channel] : "";
}

// An unknown format has size 0 and therefore takes no room in a packed layout.
uint32_t GetVertexComponentByteSize(uint32_t format)
{
    return format < uint32_t(kVertexChannelFormatCount) ? kComponentSizes[format] : 0;
}

const char* GetVertexChannelFormatName(uint32_t format)
{
    return format < uint32_t(kVertexChannelFormatCount) ? kFormatNames[format] : "";
}

// A strict ordering that lets layouts serve as keys of sorted containers. The highest channel
// index decides first, and equal layouts compare false in both directions.
bool VertexChannelLayout::operator<(const VertexChannelLayout& other) const
{
    for (int i = kShaderChannelCount - 1; i >= 0; --i)
    {
        const uint32_t a = LayoutWord(channels[i]);
        const uint32_t b = LayoutWord(other.channels[i]);
        if (a != b)
            return a < b;
    }
    return false;
}

// Packs the union of two channel sets into stream 0 and returns the stride. Float positions of
// dimension 3 and UNorm8 colours of dimension 4 get offsets 0 and 12 and a stride of 16.
uint32_t BuildPackedVertexLayoutMerged(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
    const VertexChannelFormats& formatsB, VertexChannelLayout& out)
{
    const uint32_t mask = (maskA | maskB) & kShaderChannelAllMask;
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        // Where both sets have the channel, the format of A wins.
        const ChannelFormat f = (maskA & (1u << i)) != 0 ? formatsA.channels[i] : formatsB.channels[i];
        // Offsets are held in one byte. Eight channels of four 4-byte components still fit, as the
        // last one starts at 7 * 16 = 112.
        out.channels[i] = ChannelInfo{0, uint8_t(stride), f.format, f.dimension};
        stride += uint8_t(GetVertexComponentByteSize(f.format) * f.dimension);
    }
    return stride;
}

uint32_t BuildPackedVertexLayout(uint32_t channelMask, const VertexChannelFormats& formats, VertexChannelLayout& out)
{
    // The second mask is 0, so the formats passed along with it are not used.
    return BuildPackedVertexLayoutMerged(channelMask, formats, 0, formats, out);
}

// Follows the same channel order as the builder above, but writes plain offsets; with a null
// offsets pointer it only computes the stride.
uint32_t ComputePackedChannelOffsets(uint32_t channelMask, const VertexChannelFormats& formats, uint32_t* offsets)
{
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[i] = stride;
        stride += uint8_t(GetVertexComponentByteSize(formats.channels[i].format) * formats.channels[i].dimension);
    }
    return stride;
}

ChannelFormat VertexDataTypeToFormat(uint32_t type)
{
    if (type > 7)
    {
        ErrorString("Unknown VertexDataType");
        // Dimension 0 makes an unknown type read as an absent channel after the error.
        return ChannelFormat{kVertexFormatFloat, 0};
    }
    return kDataTypeFormats[type];
}

// Not every format has a type: Float16 with dimension 2 or 4 does, with dimension 3 it is reported
// and becomes none. The colour format maps to its type whatever its dimension.
VertexDataType FormatToVertexDataType(ChannelFormat format)
{
    if (format.format == kVertexFormatFloat && format.dimension <= 4)
        return VertexDataType(format.dimension);
    if (format.format == kVertexFormatFloat16 && format.dimension == 2)
        return kVertexDataTypeHalf2;
    if (format.format == kVertexFormatFloat16 && format.dimension == 4)
        return kVertexDataTypeHalf4;
    if (format.format == kVertexFormatColor)
        return kVertexDataTypeColor;
    ErrorString("Format does not match a VertexDataType");
    return kVertexDataTypeNone;
}

// Merges per-stream types into one mask per stream and one format per channel. Masks are ORed in
// and a nonzero dimension counts as already defined, so both outputs must be zeroed by the caller.
// After a failure they may be partly filled.
bool ValidateVertexLayout(const VertexDataType (*streamTypes)[kShaderChannelCount], int streamCount,
    uint32_t outStreamMasks[kMaxVertexStreams], VertexChannelFormats& outFormats)
{
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ErrorString("Invalid number of vertex streams");
        return false;
    }
    for (int s = 0; s < streamCount; ++s)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const uint32_t type = streamTypes[s][c];
            if (type == 0)
                continue;
            if (outFormats.channels[c].dimension != 0)
            {
                char message[128];
                std::snprintf(message, sizeof(message), "Channel was already defined in another vertex stream: %s",
                    kShaderChannelNames[c]);
                ErrorString(message);
                return false;
            }
            outStreamMasks[s] |= 1u << c;
            outFormats.channels[c] = VertexDataTypeToFormat(type);
        }
    }
    // A layout without positions also ends here, since its dimension is still 0.
    const ChannelFormat position = outFormats.channels[kShaderChannelVertex];
    if (position.format != kVertexFormatFloat || position.dimension <= 2)
    {
        ErrorString("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

// The reverse of the validation: spreads a layout into one row of types per stream. The count is
// the highest used stream plus one, so channels in streams 0 and 2 give 3, with row 1 left
// untouched.
void GetVertexLayoutDataTypes(const VertexChannelLayout& layout, VertexDataType outTypes[kMaxVertexStreams][kShaderChannelCount],
    int& outStreamCount)
{
    outStreamCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = layout.channels[c];
        if (info.dimension == 0)
            continue;
        // A stream index outside the four streams has no slot to describe it.
        if (info.stream >= kMaxVertexStreams)
            continue;
        outTypes[info.stream][c] = FormatToVertexDataType(ChannelFormat{info.format, info.dimension});
        if (int(info.stream) + 1 > outStreamCount)
            outStreamCount = int(info.stream) + 1;
    }
}
