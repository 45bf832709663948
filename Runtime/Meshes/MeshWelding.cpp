/*
 * Describes vertex data as a list of channel views and hands it to WeldVertices, which does the
 * comparing and fills the result. Channels are added in index order with the optional tag last,
 * because WeldVertices expects positions first. The views point into the caller's buffers, so
 * nothing is copied here.
 */
#include "Runtime/Meshes/MeshWelding.h"

#include "Runtime/Meshes/VertexData.h"

void WeldVertexData(const VertexData& vertexData, const dynamic_array<uint32_t>* tags, float tolerance, WeldResult& out)
{
    dynamic_array<WeldChannel> channels(kMemDynamicArray);
    // One place more than the shader channels, for the tag.
    channels.reserve(kShaderChannelCount + 1);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!vertexData.HasChannel(c))
            continue;
        const ChannelInfo& info = vertexData.GetChannel(c);
        WeldChannel channel;
        channel.format = info.format;
        channel.dimension = info.dimension;
        channel.data = vertexData.GetChannelPointer(c);
        channel.stride = int32_t(vertexData.GetChannelStride(c));
        channel.tolerance = tolerance;
        channels.push_back(channel);
    }
    // A tag is compared as four exact bytes.
    if (tags != nullptr && tags->size() == vertexData.GetVertexCount())
        channels.push_back(WeldChannel{kVertexFormatSNorm8, 4, tags->data(), 4, 0.0f});
    // Vertex data described without a buffer has nothing to compare.
    const uint32_t vertexCount = vertexData.GetDataPtr() != nullptr ? vertexData.GetVertexCount() : 0;
    WeldVertices(channels, vertexCount, out);
}
