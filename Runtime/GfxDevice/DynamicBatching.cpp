// Dynamic batching on every device: small meshes are transformed to world space on the CPU
// straight into one chunk of the dynamic geometry buffer and drawn with one call.
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/TransformVertices.h"

#include <chrono>
#include <cstring>

namespace
{
// Matches the initial value in DynamicBatchState, so a closed batch holds no pointers into a chunk
// it has given back.
inline void ResetBatchChunk(DynamicGeometryChunk& chunk)
{
    chunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
}

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

// The channel and stream tables are copied, but the vertex data is only pointed to, so it has to
// stay alive until the last DynamicBatchMesh call that uses this source.
DynamicBatchSource MakeDynamicBatchSource(const DynamicBatchVertexData& vertexData, uint32_t word)
{
    DynamicBatchSource source;
    std::memcpy(source.channels, vertexData.channels, sizeof(source.channels));
    std::memcpy(source.streams, vertexData.streams, sizeof(source.streams));
    source.data = vertexData.data;
    source.reserved = 0;
    source.word = word;
    return source;
}

// Takes the topology the batch was begun with but the index count after conversion: 8 quad indices
// were written as 12, which gives 12 / 3 = 4.
int32_t DynamicBatchPrimitiveCount(int32_t topology, int32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
    case kPrimitiveQuads: return n / 3; // quads were drawn as triangles
    // Joining and padding indices count as well: two strips of 3 indices are written as 10 and
    // give 8 primitives.
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

int32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t byteOffset, int32_t count,
    int32_t firstVertex, int32_t baseVertex, bool strip)
{
    if (count <= 0)
        return 0;
    // The offset is in bytes, not indices, hence the detour through a byte pointer.
    const uint16_t* from = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(source) + byteOffset);
    // Works modulo 65536, so rebasing downwards is fine too: first 10 and base 4 give 65530, and
    // adding that to index 12 wraps to 6.
    const uint16_t delta = uint16_t(baseVertex - firstVertex);
    uint16_t* out = destination;
    // A base of 0 marks the batch's first mesh, which has nothing in front of it. For later strips
    // the destination must directly follow the previous strip's indices, because out[-1] is read.
    if (strip && baseVertex != 0)
    {
        // Two degenerate triangles join this strip to the one before it.
        out[0] = out[-1];
        out[1] = uint16_t(from[0] + delta);
        out += 2;
    }
    // Two indices at a time as one 32-bit word.
    const uint32_t delta2 = uint32_t(delta) | (uint32_t(delta) << 16);
    int32_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        // Indices are only 2-byte aligned, so the pair goes through memcpy instead of a 32-bit
        // pointer. With delta 1, the indices 0xFFFF and 0x0001 become 0x0000 and 0x0002; a plain
        // 32-bit add would carry into the second and make it 3.
        uint32_t pair;
        std::memcpy(&pair, from + i, 4);
        // Per-half addition without carry from the low into the high index.
        const uint32_t sum = ((pair & 0xFFFF0000u) + (delta2 & 0xFFFF0000u)) | ((pair + delta2) & 0xFFFFu);
        std::memcpy(out + i, &sum, 4);
    }
    // An odd count leaves one index that the pair loop did not reach.
    if (i < count)
        out[i] = uint16_t(from[i] + delta);
    out += count;
    // The join adds two indices and so leaves the parity alone; only an odd source count needs the
    // extra one. A joined strip of 3 writes 2 + 3 + 1 = 6, so the next strip again starts at an
    // even position.
    if (strip && (count & 1) != 0)
    {
        out[0] = out[-1]; // keeps the next strip's winding
        ++out;
    }
    // Includes the joining and padding indices, so callers must advance by this value and not by
    // count.
    return int32_t(out - destination);
}

// Needs room for 6 indices per quad, in memory apart from the source: quad 1 writes entries 6 to
// 11 while it reads 4 to 7.
void QuadsToTriangles(uint16_t* destination, const uint16_t* quads, int32_t quadCount)
{
    for (int32_t q = 0; q < quadCount; ++q)
    {
        const uint16_t* quad = quads + q * 4;
        uint16_t* tri = destination + q * 6;
        tri[0] = quad[0]; tri[1] = quad[1]; tri[2] = quad[2];
        tri[3] = quad[0]; tri[4] = quad[2]; tri[5] = quad[3];
    }
}

int32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const DynamicBatchSource& source,
    int32_t firstVertex, int32_t vertexCount, uint32_t channelMask, uint32_t transformFlags, uint32_t word)
{
    const ChannelInfo& position = source.channels[kShaderChannelVertex];
    // The mask keeps the stream index within 0 to 3.
    const StreamInfo& positionStream = source.streams[position.stream & 3];
    const int32_t stride = positionStream.stride;
    // Normals and tangents are written when the batch's channel mask asks for them; the transform
    // flags only say how (inverse transpose, generated channels, mirroring).
    const int32_t normalOffset = (channelMask & (1u << kShaderChannelNormal)) != 0 && source.channels[kShaderChannelNormal].dimension != 0
        ? int32_t(source.channels[kShaderChannelNormal].offset) - int32_t(position.offset) : -1;
    // Offsets are relative to the position because the transform walks one pointer and one stride,
    // so normals and tangents have to share the position's stream. -1 stands for a channel that is
    // absent or not asked for.
    const int32_t tangentOffset = (channelMask & (1u << kShaderChannelTangent)) != 0 && source.channels[kShaderChannelTangent].dimension != 0
        ? int32_t(source.channels[kShaderChannelTangent].offset) - int32_t(position.offset) : -1;

    // Colour and texture coordinates in the mask are copied as one block.
    const uint8_t* block = nullptr;
    int32_t blockStride = 0;
    int32_t blockSize = 0;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& info = source.channels[channel];
        if ((channelMask & (1u << channel)) == 0 || info.dimension == 0)
            continue;
        // The first channel found fixes the start and stride of the block; later ones only add to
        // its size. They therefore have to follow it without gaps in the same stream, in channel
        // order.
        if (block == nullptr)
        {
            const StreamInfo& stream = source.streams[info.stream & 3];
            block = source.data + stream.offset + info.offset + size_t(firstVertex) * stream.stride;
            blockStride = stream.stride;
        }
        blockSize += int32_t(info.dimension) * int32_t(GetVertexComponentByteSize(info.format));
    }
    const uint8_t* positions = source.data + positionStream.offset + position.offset + size_t(firstVertex) * size_t(stride);
    TransformVertices(destination, matrix, vertexCount, positions, normalOffset, tangentOffset, stride, block, blockStride,
        blockSize, transformFlags, word);
    return vertexCount;
}

// Opens a batch: DynamicBatchMesh then appends to its chunk and EndDynamicBatching draws it. When
// no chunk can be had, the batch stays closed and both of those return at once.
void GfxDevice::BeginDynamicBatching(uint32_t channelMask, uint32_t formatChannels, int32_t vertexStride,
    VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices, int32_t topology)
{
    DynamicBatchState& b = m_Batch;
    b.batchStartTime = NowMicroseconds();
    b.batchChannelMask = channelMask;
    b.batchFormatChannels = formatChannels;
    b.batchStride = vertexStride;
    b.batchVertexDeclaration = declaration;
    b.batchMaxVertices = maxVertices;
    // Divides first so that only whole quads count: a limit of 10 gives 2 quads and 12 triangle
    // indices.
    b.batchMaxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.batchTopology = topology;
    b.batchVertexCount = b.batchIndexCount = b.batchMeshCount = 0;
    ResetBatchChunk(b.chunk);
    // Closed before the early returns below, so a Begin that fails cannot leave an earlier batch's
    // state open.
    b.batchOpen = 0;
    b.batchVertexWrite = nullptr;
    b.batchIndexWrite = nullptr;
    if (maxVertices < 0 || b.batchMaxIndices < 0 || vertexStride <= 0)
        return;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // The chunk is drawn as triangles, while batchTopology keeps the quads so that each mesh's
    // indices are still converted.
    const int32_t chunkTopology = topology == kPrimitiveQuads ? int32_t(kPrimitiveTriangles) : topology;
    b.batchOpen = buffer->GetChunk(uint32_t(vertexStride), uint32_t(maxVertices), sizeof(uint16_t), uint32_t(b.batchMaxIndices),
        chunkTopology, b.chunk) ? 1 : 0;
    if (!b.batchOpen)
    {
        ResetBatchChunk(b.chunk);
        return;
    }
    b.batchVertexWrite = static_cast<uint8_t*>(b.chunk.vertices);
    b.batchIndexWrite = static_cast<uint16_t*>(b.chunk.indices);
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& toWorld, const DynamicBatchSource& source, int32_t firstVertex,
    int32_t vertexCount, const uint16_t* indices, int32_t indexCount, uint32_t transformFlags, uint32_t word)
{
    DynamicBatchState& b = m_Batch;
    if (!b.batchOpen || vertexCount < 0 || indexCount < 0)
        return;
    // The chunk holds the limits given at Begin: a mesh that would not fit is left out rather
    // than written past the chunk's end (only a strip adds joining and padding indices, up to
    // three; lists take exactly their own, so a batch begun with the exact total keeps every mesh).
    const bool quadsTopology = b.batchTopology == kPrimitiveQuads;
    const bool stripTopology = b.batchTopology == kPrimitiveTriangleStrip;
    // 64-bit sums keep the limit test from overflowing. A strip reserves the worst case of two
    // joining indices and one padding index, even where it writes fewer: a first strip of 3
    // reserves 6 and writes 4.
    const int64_t maxNewIndices = quadsTopology ? int64_t(indexCount / 4) * 6 : int64_t(indexCount) + (stripTopology ? 3 : 0);
    if (int64_t(b.batchVertexCount) + vertexCount > b.batchMaxVertices || int64_t(b.batchIndexCount) + maxNewIndices > b.batchMaxIndices)
        return;
    int32_t written = 0;
    if (quadsTopology)
    {
        const int32_t quads = indexCount / 4;
        // Holds 256 quads of 6 indices; larger meshes use the temporary heap array instead.
        uint16_t stackTriangles[1536];
        dynamic_array<uint16_t> heapTriangles(kMemTempAlloc);
        uint16_t* triangles = stackTriangles;
        if (size_t(quads) * 6 > sizeof(stackTriangles) / sizeof(stackTriangles[0]))
        {
            heapTriangles.resize_uninitialized(size_t(quads) * 6);
            triangles = heapTriangles.data();
        }
        QuadsToTriangles(triangles, indices, quads);
        // batchVertexCount is still the count before this mesh, which is where its vertices will
        // start. It must not be advanced before the indices are copied.
        written = CopyIndicesWithOffset(b.batchIndexWrite, triangles, 0, quads * 6, firstVertex, b.batchVertexCount, false);
    }
    else
    {
        written = CopyIndicesWithOffset(b.batchIndexWrite, indices, 0, indexCount, firstVertex, b.batchVertexCount,
            b.batchTopology == kPrimitiveTriangleStrip);
    }
    const int32_t vertices = TransformBatchVertices(b.batchVertexWrite, toWorld, source, firstVertex, vertexCount,
        b.batchChannelMask, transformFlags, word);
    // The cursors and counts move together, so the next mesh continues right behind this one in
    // both arrays.
    b.batchIndexWrite += written;
    b.batchIndexCount += written;
    b.batchVertexCount += vertices;
    b.batchMeshCount += 1;
    // Advances by the stride given at Begin, so the channels the transform writes have to fill
    // exactly that stride.
    b.batchVertexWrite += size_t(vertices) * size_t(b.batchStride);
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& b = m_Batch;
    if (!b.batchOpen)
        return;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // The chunk was reserved for the limits; this hands back the counts really written, before the
    // draw is issued.
    buffer->ReleaseChunk(b.chunk, uint32_t(b.batchVertexCount), uint32_t(b.batchIndexCount));
    // The vertices are already in world space, so any other world matrix would transform them a
    // second time.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    buffer->DrawChunk(b.chunk, b.batchChannelMask, b.batchFormatChannels, b.batchVertexDeclaration, nullptr, 0);
    // Only after the draw, which still reads the chunk.
    ResetBatchChunk(b.chunk);
    const int64_t end = NowMicroseconds();
    const int32_t primitives = DynamicBatchPrimitiveCount(b.batchTopology, b.batchIndexCount);
    // The counters change only while a capture runs. The time spans from Begin to after the draw
    // call, including whatever the caller did between meshes.
    if (m_CurrentStats.capturing)
    {
        m_CurrentStats.dynamicBatchedDrawCalls += b.batchMeshCount;
        m_CurrentStats.dynamicBatches += 1;
        m_CurrentStats.dynamicBatchedPrimitives += primitives;
        m_CurrentStats.dynamicBatchedVertices += b.batchVertexCount;
        m_CurrentStats.dynamicBatchingMicroseconds += end - b.batchStartTime;
    }
    // A second End without a new Begin now returns at the open check.
    b.batchOpen = 0;
    b.batchVertexWrite = nullptr;
    b.batchIndexWrite = nullptr;
}
