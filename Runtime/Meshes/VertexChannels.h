// The vocabulary of vertex layouts: the eight shader channels, the thirteen component formats,
// the channel and stream descriptors, the 32-byte layout key, the packing of channels into
// interleaved streams, and the compact per-channel type code (shared formats are in VertexFormat.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum ShaderChannel : int32_t
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

inline constexpr uint32_t kShaderChannelAllMask = 0xFFu;
inline constexpr uint32_t kShaderChannelTexCoordsMask = 0x78u;

// The lower-case channel names the messages use ("vertex", "normal", ..., "tangent").
const char* GetShaderChannelName(int channel);

enum VertexChannelFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
};
inline constexpr int kVertexChannelFormatCount = 13;

// Bytes of one component (0 for a value outside the table, which callers never pass).
uint32_t GetVertexComponentByteSize(uint32_t format);
// "Float", "Float16", "Color", ...; "" outside the table.
const char* GetVertexChannelFormatName(uint32_t format);

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension; // 0 when the channel is absent

    bool IsValid() const { return dimension != 0; }
    uint32_t GetByteSize() const { return uint32_t(uint8_t(GetVertexComponentByteSize(format) * dimension)); }
    bool operator==(const ChannelInfo& o) const = default;
};
static_assert(sizeof(ChannelInfo) == 4, "one word per channel");

inline constexpr int kMaxVertexStreams = 4;

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint16_t reserved; // zero in every computed layout
    uint8_t stride;
    uint8_t reserved2;

    bool operator==(const StreamInfo& o) const = default;
};
static_assert(sizeof(StreamInfo) == 12, "three words per stream");
static_assert(offsetof(StreamInfo, stride) == 10, "stride after the reserved half word");

// The identity of a vertex layout: the channel descriptors in channel order.
struct VertexChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];

    // As eight little-endian words, the tangent word first.
    bool operator<(const VertexChannelLayout& other) const;
    bool operator==(const VertexChannelLayout& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
};
static_assert(sizeof(VertexChannelLayout) == 32, "eight channel words");

// Which channels go to which stream.
struct VertexStreamLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

struct ChannelFormat
{
    uint8_t format;
    uint8_t dimension;
    bool operator==(const ChannelFormat& o) const = default;
};

struct VertexChannelFormats
{
    ChannelFormat channels[kShaderChannelCount];
    bool operator==(const VertexChannelFormats& o) const = default;
};
static_assert(sizeof(VertexChannelFormats) == 16, "eight format and dimension pairs");

inline constexpr VertexChannelFormats kDefaultVertexChannelFormats = {{
    {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 3},
    {kVertexFormatColor, 4},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 4},
}};
inline constexpr VertexStreamLayout kDefaultVertexStreamLayout = {{kShaderChannelAllMask, 0, 0, 0}};

// The compact type code of one channel.
enum VertexDataType : uint8_t
{
    kVertexDataTypeNone = 0,
    kVertexDataTypeFloat1 = 1,
    kVertexDataTypeFloat2 = 2,
    kVertexDataTypeFloat3 = 3,
    kVertexDataTypeFloat4 = 4,
    kVertexDataTypeHalf2 = 5,
    kVertexDataTypeHalf4 = 6,
    kVertexDataTypeColor = 7,
};

// Packs the channels of the mask into one stream in channel order; returns the stride. Channels
// outside the mask are left as they were.
uint32_t BuildPackedVertexLayout(uint32_t channelMask, const VertexChannelFormats& formats, VertexChannelLayout& out);
// As above for maskA | maskB; a channel of maskA takes its format from formatsA.
uint32_t BuildPackedVertexLayoutMerged(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
    const VertexChannelFormats& formatsB, VertexChannelLayout& out);
// The same packing: the stride, and each channel's offset when offsets is not null.
uint32_t ComputePackedChannelOffsets(uint32_t channelMask, const VertexChannelFormats& formats, uint32_t* offsets);

ChannelFormat VertexDataTypeToFormat(uint32_t type);
VertexDataType FormatToVertexDataType(ChannelFormat format);
// Per stream eight type codes; the outputs must be zeroed by the caller.
bool ValidateVertexLayout(const VertexDataType (*streamTypes)[kShaderChannelCount], int streamCount,
    uint32_t outStreamMasks[kMaxVertexStreams], VertexChannelFormats& outFormats);
void GetVertexLayoutDataTypes(const VertexChannelLayout& layout, VertexDataType outTypes[kMaxVertexStreams][kShaderChannelCount],
    int& outStreamCount);
