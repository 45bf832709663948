#include "Runtime/Meshes/VertexChannels.h"

int32_t GetVertexComponentByteSize(uint8_t format)
{
    static const int8_t kSizes[] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < sizeof(kSizes) ? kSizes[format] : 0;
}

VertexFormat::VertexFormat(const VertexChannelsLayout& layout) : m_Layout(layout), m_Channels(0)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (layout.channels[i].dimension != 0)
            m_Channels |= 1u << i;
}

VertexChannelsLayout VertexFormat::GetLayoutForChannels(uint32_t channelMask) const
{
    VertexChannelsLayout result = m_Layout;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((channelMask & (1u << i)) == 0)
            result.channels[i] = ChannelInfo{0, 0, 0, 0};
    return result;
}
