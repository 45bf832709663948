// The mesh node record's draw set-ups: the vertex streams, declaration and index range that the
// device draws a retained mesh with.
#include "Runtime/Meshes/MeshDrawData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Meshes/Device/VertexDeclarations.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstring>

namespace
{
// Appends the record's streams up to the first empty one, as many as fit.
int32_t AppendStreams(MeshBuffers& streams, const MeshGpuBuffers& buffers)
{
    // Copying ends at the first slot without a buffer: with slots 0, 1 and 3 filled, two streams
    // are appended and slot 3 is not reached.
    int32_t appended = 0;
    for (int s = 0; s < kMaxVertexStreams && buffers.vertexBuffers[s].buffer != nullptr && streams.streamCount < kMaxVertexStreams; ++s)
    {
        streams.streams[streams.streamCount++] = buffers.vertexBuffers[s];
        ++appended;
    }
    return appended;
}

// Steps shared by both set-ups; second is the extra-streams format when its streams were added.
bool CollectStreams(const MeshDrawData& record, uint32_t& channels, MeshBuffers& streams, bool keep, bool useExtraStream)
{
    const MeshGpuBuffers* buffers = record.meshBuffers;
    const SharedMeshData* data = record.meshData;
    // This refusal wipes the whole structure even when keep is set, so the caller's own streams
    // are lost as well.
    if (buffers == nullptr || data == nullptr || buffers->vertexFormat == nullptr || data->vertexData.GetVertexCount() == 0)
    {
        std::memset(&streams, 0, sizeof(streams));
        return false;
    }
    // Gathers the channels that the attached streams can supply, as opposed to channels, which are
    // those the draw asks for.
    uint32_t available = data->vertexData.GetChannelMask();
    // With keep, the caller's index buffer and streams stay in place and the mesh's streams are
    // appended after them.
    if (!keep)
    {
        streams.indexBuffer = buffers->indexBuffer;
        streams.streamCount = 0;
    }
    AppendStreams(streams, *buffers);
    // Only the buffer of slot 0 is swapped, not its stride. A record whose own buffers gave no
    // stream still ends up with one.
    if (record.stream0Override != nullptr)
    {
        streams.streams[0].buffer = record.stream0Override;
        if (streams.streamCount < 1)
            streams.streamCount = 1;
    }
    const VertexFormat* second = nullptr;
    // The second format is taken only if at least one stream was really appended; with all slots
    // full it stays null.
    if (record.extraStreamsMeshBuffers != nullptr && record.extraStreamsMeshBuffers->vertexBuffers[0].buffer != nullptr
        && AppendStreams(streams, *record.extraStreamsMeshBuffers) > 0)
    {
        second = record.extraStreamsMeshBuffers->vertexFormat;
        if (record.extraStreamsMeshData != nullptr)
            available |= record.extraStreamsMeshData->vertexData.GetChannelMask();
    }
    // The extra stream supplies normals, so that channel is marked both available and requested.
    // It borrows the stride of stream 0, and its format takes the place of an extra mesh's format
    // in the declaration lookup.
    if (useExtraStream && record.extraStream != nullptr && streams.streamCount <= 3)
    {
        streams.streams[streams.streamCount++] = MeshVertexBufferSlot{record.extraStream, streams.streams[0].stride};
        available |= 1u << kShaderChannelNormal;
        channels |= 1u << kShaderChannelNormal;
        second = GetMeshExtraStreamVertexFormat();
    }
    if (!keep)
    {
        if (GfxDevice* device = GetGfxDevice())
        {
            // The streams are copied into the list type that AddDefaultVertexStream works on.
            // Afterwards only entries beyond the old count are copied back, and the count is
            // capped at kMaxVertexStreams.
            DrawStreamList list;
            list.count = streams.streamCount;
            for (int s = 0; s < streams.streamCount; ++s)
                list.streams[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
            AddDefaultVertexStream(*device, list, data->vertexData.GetVertexCount(), channels, available);
            for (int s = streams.streamCount; s < list.count && s < kMaxVertexStreams; ++s)
                streams.streams[s] = MeshVertexBufferSlot{list.streams[s].buffer, list.streams[s].stride};
            streams.streamCount = list.count < kMaxVertexStreams ? list.count : kMaxVertexStreams;
        }
        // Looked up last, because the extra stream above may have added to channels and chosen the
        // second format. With keep the declaration is left untouched.
        streams.vertexDeclaration = buffers->vertexFormat->LookUpDeclaration(channels, second, 0);
    }
    return true;
}
}

bool MeshDrawData::SetupVertexStreams(const MeshDrawData& record, uint32_t channels, MeshBuffers& streams, bool keep, bool useExtraStream)
{
    if (!CollectStreams(record, channels, streams, keep, useExtraStream))
        return false;
    // A mesh without an index buffer is still accepted as long as it has a stream.
    return streams.indexBuffer != nullptr || streams.streamCount > 0;
}

bool MeshDrawData::SetupDraw(const MeshDrawData& record, uint32_t channels, int32_t subMeshIndex, MeshBuffers& streams,
    DrawBuffersRange& range, bool keep)
{
    if (!CollectStreams(record, channels, streams, keep, false))
        return false;
    // Checked before the range is computed, so range is not touched when there is nothing to draw
    // from.
    if (streams.indexBuffer == nullptr && streams.streamCount == 0)
        return false;
    return SetupSubMeshRange(record, subMeshIndex, range);
}

bool MeshDrawData::SetupSubMeshRange(const MeshDrawData& record, int32_t subMeshIndex, DrawBuffersRange& range)
{
    if (record.meshData == nullptr)
        return false;
    // Without a device, tessellation counts as off and the range can still be computed.
    GfxDevice* device = GetGfxDevice();
    return GetSubMeshDrawRange(*record.meshData, subMeshIndex, device != nullptr && IsTessellationProgramBound(*device), range);
}
