// Vertex channel layouts: where each of the eight vertex channels lives (stream, byte offset,
// component format, dimension), the four streams, and the vertex format made from a layout.
#pragma once

#include <cstddef>
#include <cstdint>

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

enum VertexComponentFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatSNorm8 = 3,
    kVertexFormatUNorm16 = 4,
    kVertexFormatSNorm16 = 5,
    kVertexFormatUInt8 = 6,
    kVertexFormatSInt8 = 7,
    kVertexFormatUInt16 = 8,
    kVertexFormatSInt16 = 9,
    kVertexFormatUInt32 = 10,
    kVertexFormatSInt32 = 11,
};

// Bytes of one component of the format (0 for an unknown format).
int32_t GetVertexComponentByteSize(uint8_t format);

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension; // 0 when the channel is absent
};
static_assert(sizeof(ChannelInfo) == 4, "one word per channel");

inline constexpr int kMaxVertexStreams = 4;

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
    uint8_t dividerOp;
    uint16_t reserved;
};
static_assert(sizeof(StreamInfo) == 12, "three words per stream");

// The 32-byte channel layout the devices key their vertex declarations by.
struct VertexChannelsLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32, "eight channel words");

// A vertex format: a channel layout and the set of channels it has.
class VertexFormat
{
public:
    explicit VertexFormat(const VertexChannelsLayout& layout);

    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    uint32_t GetAvailableChannels() const { return m_Channels; }
    // The layout restricted to the channels of the mask (the others absent).
    VertexChannelsLayout GetLayoutForChannels(uint32_t channelMask) const;

private:
    VertexChannelsLayout m_Layout;
    uint32_t m_Channels;
};
