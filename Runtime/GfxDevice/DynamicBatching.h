// Dynamic batching: the description of one mesh's vertex data that the device batches, the
// device's batch state, and the index copy and vertex transform the renderers' batching shares.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <cstdint>

struct VertexDeclaration;

// One mesh's vertex data as DynamicBatchMesh reads it: channel and stream tables, the data, and
// the caller's word.
struct DynamicBatchSource
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data;
    uint32_t reserved;
    uint32_t word;
};
#if defined(__i386__)
static_assert(sizeof(DynamicBatchSource) == 92, "i386: 23 words");
#endif

// The mesh vertex data a source is made from.
struct DynamicBatchVertexData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data;
};

DynamicBatchSource MakeDynamicBatchSource(const DynamicBatchVertexData& vertexData, uint32_t word);

struct DynamicBatchState
{
    uint8_t batchOpen = 0;
    int64_t batchStartTime = 0;
    uint32_t batchChannelMask = 0;
    uint32_t batchFormatChannels = 0;
    int32_t batchMaxVertices = 0;
    int32_t batchMaxIndices = 0;
    int32_t batchVertexCount = 0;
    int32_t batchIndexCount = 0;
    int32_t batchMeshCount = 0;
    int32_t batchTopology = 0;
    int32_t batchStride = 0;
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    uint8_t* batchVertexWrite = nullptr;
    uint16_t* batchIndexWrite = nullptr;
    VertexDeclaration* batchVertexDeclaration = nullptr;
};

// Copies count indices rebased from first to base vertex; a strip is joined to what the batch
// already holds by two degenerate indices and padded to keep its winding. Returns indices written.
int32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t byteOffset, int32_t count,
    int32_t firstVertex, int32_t baseVertex, bool strip);

// Each quad (i0, i1, i2, i3) of the source as the triangles (i0, i1, i2) and (i0, i2, i3).
void QuadsToTriangles(uint16_t* destination, const uint16_t* quads, int32_t quadCount);

// Transforms vertexCount vertices of the source into destination; returns the count written.
int32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const DynamicBatchSource& source,
    int32_t firstVertex, int32_t vertexCount, uint32_t channelMask, uint32_t transformFlags, uint32_t word);

// Primitives that n indices (or vertices) of the topology draw; quads count as their triangles.
int32_t DynamicBatchPrimitiveCount(int32_t topology, int32_t count);
