// The mesh draw path: instancing hand-over, static batch ranges, CPU dynamic batching through the
// device's geometry jobs, and single draws.
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerSampleScope.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
StaticProfilerMarker s_DynamicBatchMarker("DynamicBatchMeshes", 0);

// The node's user data is taken as MeshDrawData without a check, so callers that handle mixed
// nodes test IsMeshDrawRendererType as well as null before they use the fields.
const MeshDrawData* GetDrawData(const RenderNode& node)
{
    return static_cast<const MeshDrawData*>(node.userData);
}

// The cast to unsigned turns a negative index into a very large one, so both -1 and an index past
// the end select the last sub-mesh. With 3 sub-meshes, 1 gives 1 while 7 and -1 give 2. The list
// must not be empty, because size() - 1 would wrap; the batching code tests for that first.
const SubMesh& GetClampedSubMesh(const SharedMeshData& data, int32_t index)
{
    const uint32_t last = uint32_t(data.subMeshes.size() - 1);
    return data.subMeshes[uint32_t(index) < last ? uint32_t(index) : last];
}

bool HasIndexBytes(const SharedMeshData& data) { return !data.indexBuffer.empty(); }

// The per-mesh half of the dynamic batching rules, shared by the run's first node and the others.
bool SubMeshIsDynamicBatchable(const SharedMeshData& data, const SubMesh& subMesh, uint32_t channelCount)
{
    // The fill job reads the source indices as uint16_t and never adds a base vertex, so 32-bit
    // index buffers and sub-meshes with a base vertex are kept out here. The vertex limit also
    // applies to vertices times channels, multiplied in 64 bits so that a large mesh cannot wrap
    // round to a small product.
    return HasIndexBytes(data) && subMesh.vertexCount <= kDynamicBatchMaxVertices
        && uint64_t(subMesh.vertexCount) * channelCount <= kDynamicBatchMaxVertexChannels && data.vertexData.IsBatchable()
        && data.indexFormat == kMeshIndexFormat16 && subMesh.baseVertex == 0;
}

// What a successful stream set-up with an index buffer needs, without looking a declaration up:
// the batch's own declaration is used for the chunk.
bool HasIndexedStreams(const MeshDrawData& data)
{
    return data.meshBuffers != nullptr && data.meshBuffers->vertexFormat != nullptr && data.meshBuffers->indexBuffer != nullptr
        && data.meshData->vertexData.GetVertexCount() != 0;
}

// Sets the world matrix before calling the node's own draw callback, since a callback such as
// DrawMeshNodeSingle sets up streams and properties but no matrix. A node without a callback draws
// nothing.
void DrawSingle(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels)
{
    const RenderNode& node = queue.GetNode(uint32_t(pair.nodeIndex));
    SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
    if (node.callbacks.draw != nullptr)
        node.callbacks.draw(queue, uint32_t(pair.nodeIndex), int32_t(channels), pair.subMeshIndex);
}

// Callback for the instancing path: it resolves one node's buffers and index range and leaves the
// drawing to the caller. A false result means that the node has no draw data or that its set-up
// failed.
bool PrepareInstancedMeshNode(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels, MeshBuffers& streams,
    DrawBuffersRange& range)
{
    const MeshDrawData* data = GetDrawData(queue.GetNode(uint32_t(pair.nodeIndex)));
    return data != nullptr && MeshDrawData::SetupDraw(*data, channels, pair.subMeshIndex, streams, range, false);
}

void ToStreamSources(const MeshBuffers& streams, VertexStreamSource* out)
{
    // The second bound protects the caller's array, which holds kMaxVertexStreams entries. Entries
    // past the stream count are left unwritten, so the draw call must be given the same stream
    // count.
    for (int32_t s = 0; s < streams.streamCount && s < kMaxVertexStreams; ++s)
        out[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
}

// ---- Dynamic batching work records ----

// Transform flags of a node.
enum : uint32_t
{
    kBatchNormalMissing = 1u << 0,
    kBatchColorMissing = 1u << 1,
    kBatchTexCoord0Missing = 1u << 2,
    kBatchTangentMissing = 1u << 3,
    // Set for non-uniformly scaled nodes when the pass uses normals. The plain 3x3 matrix would
    // tilt normals off the surface under such a scale.
    kBatchInverseTranspose = 1u << 4,
    // Scaled nodes get unit normals and tangents again.
    kBatchRenormalize = 1u << 5,
};

// The work of one fill job: up to kDynamicBatchRecordNodes nodes, stored as parallel arrays in
// which entry n of each array belongs to the same node. Only the first nodeCount entries are
// filled in.
struct DynamicBatchRecord
{
    uint32_t transformFlags[kDynamicBatchRecordNodes];
    Matrix4x4f matrices[kDynamicBatchRecordNodes];
    // Borrowed pointers into shared mesh data, as are the index sources below. DynamicBatchMeshes
    // holds references on those meshes until its chunks have been finished.
    const VertexData* vertexData[kDynamicBatchRecordNodes];
    const uint8_t* indexSources[kDynamicBatchRecordNodes];
    uint32_t indexCounts[kDynamicBatchRecordNodes];
    uint32_t firstVertices[kDynamicBatchRecordNodes];
    uint32_t vertexCounts[kDynamicBatchRecordNodes];
    int32_t topology;
    // Position of the record's first vertex within the whole chunk, not within the record. Jobs
    // can therefore write final index values without knowing how the other records are
    // progressing.
    uint32_t firstVertex;
    uint32_t availableChannels;
    int32_t nodeCount;
    uint32_t stride;
};

// Start of a single allocation laid out as header, then job requests, then records. Request r and
// record r describe the same job, and recordCount says how many of both are in use.
struct DynamicBatchHeader
{
    DynamicGeometryJobRequest* descriptors;
    DynamicBatchRecord* records;
    int32_t recordCount;
    // The destination layout: one interleaved stream.
    VertexChannelLayout layout;
};

// Rounded up to a multiple of 16 so that the requests after the header stay aligned; a header of
// 100 bytes would take 112. The same constant is used to step back from the requests to the
// header, so both directions must agree.
constexpr size_t kHeaderBytes = (sizeof(DynamicBatchHeader) + 15) & ~size_t(15);

// The device passes only the request pointer to the callbacks. The header is found by stepping
// back kHeaderBytes, which works only for the request array placed directly behind a header by
// DynamicBatchMeshes.
DynamicBatchHeader& HeaderOfDescriptors(void* descriptors)
{
    return *reinterpret_cast<DynamicBatchHeader*>(static_cast<uint8_t*>(descriptors) - kHeaderBytes);
}

// Release callback given to the device. The requests and records live in the header's allocation,
// so this one free releases all three and none of them may be read afterwards.
void FreeDynamicBatchBlock(void* descriptors)
{
    KAVRI_FREE(kMemTempJobAlloc, &HeaderOfDescriptors(descriptors));
}

// Without chunk memory the device hands out bare offsets: the first request that writes anything
// starts at offset 0, so its pointer tells.
bool ChunkMemoryValid(const DynamicBatchHeader& header)
{
    // Requests without vertices say nothing about the memory, so they are skipped and the first
    // one with vertices decides. If no request has vertices the result is false and the fill jobs
    // do nothing.
    for (int32_t r = 0; r < header.recordCount; ++r)
        if (header.descriptors[r].vertexCount != 0)
            return header.descriptors[r].vertexWrite != nullptr;
    return false;
}

inline void TransformPoint(const float* d, const float* in, float* out)
{
    // Column-major layout: elements 12 to 14 hold the translation, and the input is treated as
    // having w = 1. The bottom row is ignored, so there is no perspective divide.
    for (int r = 0; r < 3; ++r)
        out[r] = d[r] * in[0] + d[4 + r] * in[1] + d[8 + r] * in[2] + d[12 + r];
}

inline void TransformDirection(const float* m3, const float* in, float* out, bool normalize)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m3[r] * in[0] + m3[3 + r] * in[1] + m3[6 + r] * in[2];
    if (normalize)
    {
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        // A vector of almost no length is left as it is, because dividing by it would produce
        // infinities or NaNs in the vertex data.
        if (length > 1e-20f)
            for (int r = 0; r < 3; ++r)
                out[r] /= length;
    }
}

// The 3x3 part of the matrix, or its inverse transpose (column-major both).
void DirectionMatrix(const Matrix4x4f& m, bool inverseTranspose, float out[9])
{
    const float* d = m.m_Data;
    const float a[9] = {d[0], d[1], d[2], d[4], d[5], d[6], d[8], d[9], d[10]};
    if (!inverseTranspose)
    {
        std::memcpy(out, a, sizeof(a));
        return;
    }
    // Columns c0, c1, c2: the inverse transpose has columns (c1 x c2, c2 x c0, c0 x c1) / det.
    const float* c0 = a;
    const float* c1 = a + 3;
    const float* c2 = a + 6;
    float cross[9] = {
        c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2], c1[0] * c2[1] - c1[1] * c2[0],
        c2[1] * c0[2] - c2[2] * c0[1], c2[2] * c0[0] - c2[0] * c0[2], c2[0] * c0[1] - c2[1] * c0[0],
        c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};
    const float det = c0[0] * cross[0] + c0[1] * cross[1] + c0[2] * cross[2];
    // A flattened matrix has a determinant near zero. The cross products are then used undivided,
    // which keeps the values finite and still gives a direction that can be normalised.
    const float scale = std::fabs(det) > 1e-30f ? 1.0f / det : 1.0f;
    for (int i = 0; i < 9; ++i)
        out[i] = cross[i] * scale;
}

const float kDefaultNormal[3] = {0.0f, 0.0f, -1.0f};
const float kDefaultTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};

// One node's vertices into the chunk: positions through the matrix, normals and tangents through
// its 3x3 part (or inverse transpose), colours and texture coordinates copied, missing channels
// given their defaults. One pass over the vertices, the channels of each in turn.
void TransformNodeVertices(uint8_t* out, const VertexChannelLayout& layout, uint32_t stride, const VertexData& data,
    uint32_t firstVertex, uint32_t vertexCount, const Matrix4x4f& matrix, uint32_t flags)
{
    enum Kind : uint8_t { kPosition, kDirection, kTangent, kCopy, kDefault };
    // What to do for one destination channel, worked out once per node so that the vertex loop
    // needs no layout lookups. A step has either a source pointer with its stride, or a fill
    // value.
    struct Step
    {
        Kind kind;
        uint8_t bytes;
        uint16_t outOffset;
        const uint8_t* in;
        uint32_t inStride;
        const void* fill;
    };
    // Both fill tables have 16 bytes, and the copy takes the channel's own byte size from them, so
    // a default channel handled through them must not be larger than that.
    static const uint8_t kWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const uint8_t kZero[16] = {};
    // Local copies: the byte stores below could alias anything reached through a pointer.
    float directions[9];
    DirectionMatrix(matrix, (flags & kBatchInverseTranspose) != 0, directions);
    float transform[16];
    std::memcpy(transform, matrix.m_Data, sizeof(transform));
    const bool normalize = (flags & kBatchRenormalize) != 0;
    const uint8_t* base = data.GetDataPtr();
    const ChannelInfo* source = data.GetChannels();
    const StreamInfo* streams = data.GetStreams();
    Step steps[kShaderChannelCount];
    int stepCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& to = layout.channels[c];
        // A dimension of zero marks a channel that is absent from the destination layout, so it
        // gets no step.
        if (to.dimension == 0)
            continue;
        const ChannelInfo& from = source[c];
        Step& step = steps[stepCount++];
        // The size comes from the destination layout but is also used to read the source. That
        // requires copied channels to have the same format in all meshes of a run, which
        // ChannelFormatsMatch checks before the run is formed.
        step.bytes = uint8_t(to.GetByteSize());
        step.outOffset = to.offset;
        step.in = nullptr;
        step.inStride = 0;
        step.fill = nullptr;
        if (from.dimension != 0)
        {
            step.inStride = streams[from.stream].stride;
            // The address adds the stream's start, the channel's offset within a vertex and the
            // sub-mesh's first vertex. With a stride of 32 and first vertex 10, reading starts 320
            // bytes into the channel. Each mesh may arrange its streams differently, because this
            // is worked out from the node's own tables.
            step.in = base + streams[from.stream].offset + from.offset + size_t(firstVertex) * step.inStride;
            step.kind = c == kShaderChannelVertex ? kPosition : c == kShaderChannelNormal ? kDirection : c == kShaderChannelTangent ? kTangent : kCopy;
        }
        else
        {
            step.kind = kDefault;
            step.fill = c == kShaderChannelNormal ? static_cast<const void*>(kDefaultNormal)
                : c == kShaderChannelTangent ? static_cast<const void*>(kDefaultTangent)
                : c == kShaderChannelColor ? static_cast<const void*>(kWhite) : static_cast<const void*>(kZero);
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v, out += stride)
    {
        for (int i = 0; i < stepCount; ++i)
        {
            const Step& step = steps[i];
            // For a default step the pointer is null and the stride zero, so this stays null, and
            // the default case does not read it.
            const uint8_t* in = step.in + size_t(v) * step.inStride;
            uint8_t* write = out + step.outOffset;
            float value[4];
            float result[4];
            switch (step.kind)
            {
            case kPosition:
                // The bytes go through local floats with memcpy because neither the source nor the
                // destination address is known to be aligned for float access. Positions take 12
                // bytes, three floats.
                std::memcpy(value, in, 12);
                TransformPoint(transform, value, result);
                std::memcpy(write, result, 12);
                break;
            case kDirection:
                std::memcpy(value, in, 12);
                TransformDirection(directions, value, result, normalize);
                std::memcpy(write, result, 12);
                break;
            case kTangent:
                std::memcpy(value, in, 16);
                TransformDirection(directions, value, result, normalize);
                // The fourth tangent component is a sign for the bitangent, not part of the
                // direction, so it passes through untransformed.
                result[3] = value[3];
                std::memcpy(write, result, 16);
                break;
            case kCopy:
                // Fixed sizes for the 8 and 4 byte cases let the compiler turn the copy into a
                // plain load and store; other sizes take the general call.
                if (step.bytes == 8)
                    std::memcpy(write, in, 8);
                else if (step.bytes == 4)
                    std::memcpy(write, in, 4);
                else
                    std::memcpy(write, in, step.bytes);
                break;
            case kDefault:
                std::memcpy(write, step.fill, step.bytes);
                break;
            }
        }
    }
}
}

// Fills one record's part of the chunk. Jobs share only the header, which they read, and write
// through their own request's pointers, so they need no order among themselves. Nodes are written
// back to back, with the vertex pointer, vertex base and index count carried from node to node.
void DynamicBatchFillJob(void* descriptors, unsigned recordIndex)
{
    DynamicBatchHeader& header = HeaderOfDescriptors(descriptors);
    if (!ChunkMemoryValid(header))
        return;
    const DynamicBatchRecord& record = header.records[recordIndex];
    const DynamicGeometryJobRequest& request = header.descriptors[recordIndex];
    uint8_t* vertices = static_cast<uint8_t*>(request.vertexWrite);
    uint16_t* indices = static_cast<uint16_t*>(request.indexWrite);
    const bool strip = record.topology == kPrimitiveTriangleStrip;
    // Indices count from the start of the chunk, so numbering starts at the record's offset in the
    // chunk, although the write pointers already point at this record's own memory.
    uint32_t vertexBase = record.firstVertex;
    uint32_t written = 0;
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    for (int32_t n = 0; n < record.nodeCount; ++n)
    {
        const uint32_t vertexCount = record.vertexCounts[n];
        if (vertices != nullptr)
            TransformNodeVertices(vertices, header.layout, record.stride, *record.vertexData[n], record.firstVertices[n], vertexCount,
                record.matrices[n], record.transformFlags[n]);
        const uint16_t* source = reinterpret_cast<const uint16_t*>(record.indexSources[n]);
        if (indices != nullptr && source != nullptr)
        {
            if (record.topology == kPrimitiveQuads)
            {
                const uint32_t quads = record.indexCounts[n] / 4;
                // The scratch array is resized for each node and its contents are overwritten.
                // Every quad needs six indices, so 8 source indices give 2 quads and 12 triangle
                // indices.
                triangles.resize_uninitialized(size_t(quads) * 6);
                QuadsToTriangles(triangles.data(), source, int32_t(quads));
                written += uint32_t(CopyIndicesWithOffset(indices + written, triangles.data(), 0, int32_t(quads * 6),
                    int32_t(record.firstVertices[n]), int32_t(vertexBase), false));
            }
            else
                written += uint32_t(CopyIndicesWithOffset(indices + written, source, 0, int32_t(record.indexCounts[n]),
                    int32_t(record.firstVertices[n]), int32_t(vertexBase), strip));
        }
        if (vertices != nullptr)
            vertices += size_t(vertexCount) * record.stride;
        // Advances even when there is no vertex memory, so that the indices of later nodes keep
        // the right numbering.
        vertexBase += vertexCount;
    }
}

// Fills the gaps between the lowest and highest set bits among bits 2 to 6 and leaves the other
// bits alone. For 0x28 the lowest is bit 3 and the highest bit 5, so bit 4 is added and the result
// is 0x38.
uint32_t ExpandTexCoordChannelMask(uint32_t channels)
{
    const uint32_t run = channels & 0x7Cu;
    if (run == 0)
        return channels;
    const int low = std::countr_zero(run);
    const int high = 31 - std::countl_zero(run);
    const uint32_t filled = ((1u << (high + 1)) - 1u) & ~((1u << low) - 1u);
    return channels | filled;
}

// Compares only format and dimension, and only for requested channels from colour to the fourth
// texture coordinate. Offsets and streams may differ, since the fill job reads each mesh through
// its own channel table.
bool ChannelFormatsMatch(uint32_t channels, const ChannelInfo* a, const ChannelInfo* b)
{
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
        if ((channels & (1u << c)) != 0 && (a[c].format != b[c].format || a[c].dimension != b[c].dimension))
            return false;
    return true;
}

// Draws one sub-mesh from the mesh's own buffers. The world matrix must already be set, which
// DrawSingle does before it reaches this callback.
void DrawMeshNodeSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshDrawData* data = GetDrawData(node);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || device == nullptr)
        return;
    MeshBuffers streams = {};
    DrawBuffersRange range;
    if (!MeshDrawData::SetupDraw(*data, uint32_t(channels), subMeshIndex, streams, range, false))
        return;
    // The node's own properties have to reach the device before the draw call that uses them.
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(node.customProperties);
    VertexStreamSource sources[kMaxVertexStreams];
    ToStreamSources(streams, sources);
    device->DrawBuffers(streams.indexBuffer, sources, streams.streamCount, &range, 1, streams.vertexDeclaration, uint32_t(channels));
}

// Draws a run of static batch pairs in one device call, joining neighbouring index ranges where
// possible. All pairs are resolved against the sub-mesh list passed in and share one set of
// streams and one world matrix, so the caller must have checked that they belong together.
void DrawStaticBatchRanges(GfxDevice& device, Matrix4x4f worldMatrix, const dynamic_array<SubMesh, 4>& subMeshes, uint32_t indexSize,
    const MeshBuffers& streams, const RenderNodeBatchPair* pairs, int32_t count, uint32_t channels)
{
    if (count <= 0 || subMeshes.empty())
        return;
    device.SetWorldMatrixAndType(worldMatrix, 0);
    const bool tessellating = device.IsShaderActive(ShaderStage(4)) || device.IsShaderActive(ShaderStage(5));
    // Chooses which topology is drawn from its stored triangle copy. Normally that is quads; with
    // either of these two stages active it is strips, and quads are submitted as they are.
    const int32_t copyTopology = tessellating ? kPrimitiveTriangleStrip : kPrimitiveQuads;

    constexpr int kStackRanges = 1996 / sizeof(DrawBuffersRange);
    DrawBuffersRange stackRanges[kStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    // There is at most one range per pair, so count entries are enough. Short runs stay on the
    // stack and longer ones use the temporary allocator.
    if (count > kStackRanges)
    {
        heapRanges.resize_uninitialized(size_t(count));
        ranges = heapRanges.data();
    }
    int32_t rangeCount = 0;
    const SubMesh* previous = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const SubMesh& subMesh = subMeshes[std::min(uint32_t(pairs[i].subMeshIndex), uint32_t(subMeshes.size() - 1))];
        const bool fromCopy = subMesh.topology == copyTopology;
        // Only triangle and quad lists can be joined by extending a range. Strips run on from one
        // index to the next, so joining two would draw stray triangles across the seam.
        if (previous != nullptr && rangeCount > 0 && previous->topology == subMesh.topology
            && (subMesh.topology == kPrimitiveTriangles || subMesh.topology == kPrimitiveQuads))
        {
            // A sub-mesh drawn from its triangle copy merges only with a contiguous copy, by the copy's count.
            const bool contiguous = fromCopy
                ? previous->triangulatedFirstByte + indexSize * previous->triangulatedIndexCount == subMesh.triangulatedFirstByte
                : previous->firstByte + indexSize * previous->indexCount == subMesh.firstByte;
            if (contiguous)
            {
                DrawBuffersRange& last = ranges[rangeCount - 1];
                last.indexCount += fromCopy ? subMesh.triangulatedIndexCount : subMesh.indexCount;
                // The vertex range grows to the union of both. The end is computed before
                // firstVertex is lowered, because the old start is needed for it. Ranges 24 to 40
                // and 0 to 24 become first vertex 0 and count 40.
                const uint32_t end = std::max(last.firstVertex + last.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
                last.firstVertex = std::min(last.firstVertex, subMesh.firstVertex);
                last.vertexCount = end - last.firstVertex;
                previous = &subMesh;
                continue;
            }
        }
        ranges[rangeCount++] = fromCopy
            ? DrawBuffersRange{kPrimitiveTriangles, subMesh.triangulatedFirstByte, subMesh.triangulatedIndexCount, subMesh.baseVertex,
                  subMesh.firstVertex, subMesh.vertexCount, 0, 0}
            : DrawBuffersRange{subMesh.topology, subMesh.firstByte, subMesh.indexCount, subMesh.baseVertex, subMesh.firstVertex,
                  subMesh.vertexCount, 0, 0};
        previous = &subMesh;
    }
    VertexStreamSource sources[kMaxVertexStreams];
    ToStreamSources(streams, sources);
    device.DrawBuffers(streams.indexBuffer, sources, streams.streamCount, ranges, rangeCount, streams.vertexDeclaration, channels);
}

// Copies a run of small meshes, already in world space, into shared chunks and draws each chunk
// with an identity matrix. The caller must have checked that the run has one topology, one set of
// available channels and matching formats, because the layout is built from the first mesh's
// formats only.
void DynamicBatchMeshes(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count,
    uint32_t channels, uint32_t availableChannels, const ChannelInfo* formats, int32_t topology)
{
    ProfilerSampleScope sample(s_DynamicBatchMarker.marker);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    if (count <= 0 || buffer == nullptr || registry == nullptr)
        return;

    // The destination: one interleaved stream of the available and the defaulted channels.
    const uint32_t missing = GetChannelsNeedingDefaults(channels, availableChannels);
    // The position is always written, whether or not the pass asked for it, since the chunk's
    // vertices are built around it.
    const uint32_t written = availableChannels | missing | (1u << kShaderChannelVertex);
    VertexChannelLayout layout = {};
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((written & (1u << c)) == 0)
            continue;
        const bool available = (availableChannels & (1u << c)) != 0 || c == kShaderChannelVertex;
        const uint8_t format = available ? formats[c].format : kDefaultVertexChannelFormats.channels[c].format;
        const uint8_t dimension = available ? formats[c].dimension : kDefaultVertexChannelFormats.channels[c].dimension;
        // All channels go into stream 0, and each offset is the size of the channels before it. A
        // 12-byte position followed by a 12-byte normal gives offsets 0 and 12 and a stride of 24.
        layout.channels[c] = ChannelInfo{0, uint8_t(stride), format, dimension};
        stride += layout.channels[c].GetByteSize();
    }
    VertexFormat* format = registry->FindOrCreateFormat(layout);
    VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(channels, nullptr, 0) : nullptr;
    const uint32_t missingFlags = ((missing >> kShaderChannelNormal) & 1u ? kBatchNormalMissing : 0u)
        | ((missing >> kShaderChannelColor) & 1u ? kBatchColorMissing : 0u)
        | ((missing >> kShaderChannelTexCoord0) & 1u ? kBatchTexCoord0Missing : 0u)
        | ((missing >> kShaderChannelTangent) & 1u ? kBatchTangentMissing : 0u);

    const uint32_t workers = HasJobQueue() ? std::max(1u, GetJobWorkerCount()) : 1u;
    // Index count at which a record is closed and the next job begins. One worker gives 32000 and
    // four give 8000; from eight workers on it stays at 4000, so that jobs do not become too small
    // to be worth scheduling.
    const uint32_t threshold = std::max(4000u, 32000u / workers);
    const bool strip = topology == kPrimitiveTriangleStrip;
    const bool normals = (channels & (1u << kShaderChannelNormal)) != 0;

    // Every distinct mesh data gets one reference while the chunks are in flight.
    dynamic_array<SharedMeshData*> retained(kMemTempAlloc);
    const SharedMeshData* previousData = nullptr;

    int32_t position = 0;
    while (position < count)
    {
        // The chunk's size in nodes is also the upper limit for its records, since a record is
        // opened only when a node goes into it. The allocation below can therefore be sized before
        // the nodes are looked at.
        const int32_t chunkNodes = std::min(kDynamicBatchChunkNodes, count - position);
        const size_t requestBytes = (sizeof(DynamicGeometryJobRequest) * size_t(chunkNodes) + 15) & ~size_t(15);
        const size_t total = kHeaderBytes + requestBytes + sizeof(DynamicBatchRecord) * size_t(chunkNodes);
        uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, total, 16));
        if (block == nullptr)
            return;
        DynamicBatchHeader& header = *reinterpret_cast<DynamicBatchHeader*>(block);
        header.descriptors = reinterpret_cast<DynamicGeometryJobRequest*>(block + kHeaderBytes);
        header.records = reinterpret_cast<DynamicBatchRecord*>(block + kHeaderBytes + requestBytes);
        header.recordCount = 0;
        header.layout = layout;

        uint32_t chunkVertices = 0;
        uint32_t chunkIndices = 0;
        DynamicBatchRecord* open = nullptr;
        uint32_t openIndices = 0;
        bool chunkEnded = false;
        int32_t next = position;
        // Turns the open record into its job request. The write pointers stay null here and are
        // the device's to fill in; the last value is the index size of 2 bytes, matching the
        // uint16_t writes of the fill job. Must be called only while a record is open.
        auto closeRecord = [&]() {
            DynamicGeometryJobRequest& request = header.descriptors[header.recordCount - 1];
            request = DynamicGeometryJobRequest{nullptr, nullptr, 0, openIndices, stride, 2};
            uint32_t vertices = 0;
            for (int32_t n = 0; n < open->nodeCount; ++n)
                vertices += open->vertexCounts[n];
            request.vertexCount = vertices;
            chunkIndices += openIndices;
            open = nullptr;
            openIndices = 0;
        };
        for (; next < position + chunkNodes && !chunkEnded; ++next)
        {
            const RenderNode& node = queue.GetNode(uint32_t(pairs[next].nodeIndex));
            const MeshDrawData* data = GetDrawData(node);
            if (!IsMeshDrawRendererType(node.rendererType) || data == nullptr || data->meshData == nullptr || data->meshData->subMeshes.empty())
                continue;
            SharedMeshData* meshData = data->meshData;
            // Compares only with the last mesh retained, which suits runs that repeat one mesh. A
            // sequence A, A, B, A takes three references and stores three entries, and the loop at
            // the end releases one per entry, so the counts balance.
            if (meshData != previousData)
            {
                meshData->refCount.fetch_add(1, std::memory_order_relaxed);
                retained.push_back(meshData);
                previousData = meshData;
            }
            const SubMesh& subMesh = GetClampedSubMesh(*meshData, pairs[next].subMeshIndex);
            const bool firstOfChunk = chunkVertices == 0 && header.recordCount == 0;
            // Number of indices the fill job will need, which must be known before the memory is
            // requested. Quads grow from 4 to 6 indices each. Strips are rounded up to an even
            // count, and those after the first add two joining indices: a strip of 5 takes 6 as
            // the first node and 8 later.
            uint32_t indexCount = subMesh.indexCount;
            if (topology == kPrimitiveQuads)
                indexCount = subMesh.indexCount / 4 * 6;
            else if (strip)
                indexCount = ((subMesh.indexCount + 1) & ~1u) + (firstOfChunk ? 0u : 2u);
            // The node is not consumed here: next still points at it, so it opens the following
            // chunk. The loop still advances, because an open record means that at least one node
            // was taken.
            if (open != nullptr && openIndices + indexCount > kDynamicBatchMaxSubMeshIndices)
                break;
            if (open == nullptr)
            {
                open = &header.records[header.recordCount++];
                open->topology = topology;
                open->firstVertex = chunkVertices;
                open->availableChannels = availableChannels;
                open->nodeCount = 0;
                open->stride = stride;
            }
            const int32_t n = open->nodeCount++;
            uint32_t flags = missingFlags;
            if ((node.transformType & kTransformScaleNonUniform) != 0 && normals)
                flags |= kBatchInverseTranspose;
            if ((node.transformType & (kTransformScaleUniform | kTransformScaleNonUniform)) != 0)
                flags |= kBatchRenormalize;
            open->transformFlags[n] = flags;
            open->matrices[n] = node.worldMatrix;
            open->vertexData[n] = &meshData->vertexData;
            // If the sub-mesh starts at or beyond the end of the index data the source is null,
            // and the fill job copies no indices for the node.
            open->indexSources[n] = meshData->indexBuffer.size() > subMesh.firstByte ? meshData->indexBuffer.data() + subMesh.firstByte : nullptr;
            open->indexCounts[n] = subMesh.indexCount;
            open->firstVertices[n] = subMesh.firstVertex;
            open->vertexCounts[n] = subMesh.vertexCount;
            chunkVertices += subMesh.vertexCount;
            openIndices += indexCount;
            if (open->nodeCount == kDynamicBatchRecordNodes || openIndices >= threshold)
            {
                closeRecord();
                // A strip chunk holds a single record. The joining indices link a node to the one
                // before it inside a record, and each job starts counting its own indices from
                // zero.
                chunkEnded = strip;
            }
        }
        if (open != nullptr)
            closeRecord();
        position = next;

        // Happens when all nodes looked at were skipped. The block was never handed to the device,
        // so it is freed here, and the loop goes on from the new position.
        if (header.recordCount == 0)
        {
            KAVRI_FREE(kMemTempJobAlloc, block);
            continue;
        }
        DynamicGeometryChunk chunk;
        // The fill job has already turned quads into triangles, so the chunk is drawn and counted
        // as triangles.
        const int32_t chunkTopology = topology == kPrimitiveQuads ? int32_t(kPrimitiveTriangles) : topology;
        // From here the block belongs to the device, which frees it through the second callback.
        // The code below therefore uses only local values and does not touch the header, requests
        // or records.
        device.ScheduleDynamicGeometryJobs(DynamicBatchFillJob, FreeDynamicBatchBlock, nullptr, header.descriptors, header.recordCount,
            chunkTopology, chunk);
        // The chunk is handed back filled before it is drawn.
        device.GetGeometryJobTasks().FinishDynamicGeometryJob(device);
        if (chunk.id < 0)
            continue;
        // The vertices are already in world space, so the node matrix must not be applied a second
        // time.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        buffer->DrawChunk(chunk, channels, written, declaration, nullptr, 0);
        if (device.GetFrameStats().capturing)
        {
            device.GetFrameStats().dynamicBatches += 1;
            device.GetFrameStats().dynamicBatchedVertices += chunkVertices;
            device.GetFrameStats().dynamicBatchedPrimitives += DynamicBatchPrimitiveCount(chunkTopology, int32_t(chunkIndices));
        }
    }
    // Runs after the last chunk, when no fill job can still be reading the vertex and index data
    // of these meshes.
    for (SharedMeshData* data : retained)
        device.ReleaseSharedMeshData(data);
}

// Splits a batch into runs and picks a path for each. Instancing takes the whole batch if it is
// set up; otherwise a static run, a dynamic run or a single draw starts at p. A node that ends a
// run is not lost, as it becomes the first node of the next one.
void DrawMeshNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channelArgument)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0)
        return;
    const uint32_t channels = uint32_t(channelArgument);
    if (batch.state != nullptr && batch.state->instancing != nullptr && batch.state->instancing->layoutIndex != -1)
    {
        batch.state->instancing->DrawNodes(queue, batch.pairs, batch.count, channels, PrepareInstancedMeshNode);
        return;
    }
    // The expanded mask is used to judge and compare meshes for dynamic batching, while the pass's
    // original mask is still what the draws receive.
    const uint32_t expanded = ExpandTexCoordChannelMask(channels);
    const uint32_t channelCount = uint32_t(std::popcount(expanded));
    const bool dynamicAllowed = batch.state != nullptr && batch.state->dynamicBatching != 0;

    int32_t p = 0;
    while (p < batch.count)
    {
        const RenderNodeBatchPair& pair = batch.pairs[p];
        const RenderNode& node = queue.GetNode(uint32_t(pair.nodeIndex));
        const MeshDrawData* data = GetDrawData(node);
        MeshBuffers streams = {};
        // Nodes that cannot supply vertex streams are passed over without a draw. The streams
        // filled in here are reused by the static path and tell the dynamic path whether there is
        // an index buffer.
        if (!IsMeshDrawRendererType(node.rendererType) || data == nullptr || data->meshData == nullptr
            || !MeshDrawData::SetupVertexStreams(*data, channels, streams, false, false) || data->meshData->subMeshes.empty())
        {
            ++p;
            continue;
        }
        const SharedMeshData& meshData = *data->meshData;
        const SubMesh& subMesh = GetClampedSubMesh(meshData, pair.subMeshIndex);
        const bool strip = subMesh.topology == kPrimitiveTriangleStrip;
        const uint32_t indexCount = subMesh.indexCount + (strip ? 1u : 0u);
        const uint32_t ownChannels = channels & meshData.vertexData.GetChannelMask();

        if (node.staticBatchSubMeshCount != 0)
        {
            // Strips are charged three extra indices each as an allowance for joining them. The
            // sum is kept in 64 bits so that it cannot wrap before it is compared with the limit.
            uint64_t indices = uint64_t(subMesh.indexCount) + (strip ? 3u : 0u);
            int32_t end = p + 1;
            for (; end < batch.count; ++end)
            {
                const RenderNode& other = queue.GetNode(uint32_t(batch.pairs[end].nodeIndex));
                const MeshDrawData* otherData = GetDrawData(other);
                if (other.meshRenderID != node.meshRenderID || otherData == nullptr || otherData->meshData == nullptr)
                    break;
                if (otherData->meshData->subMeshes.empty())
                    continue;
                const SubMesh& otherSub = GetClampedSubMesh(*otherData->meshData, batch.pairs[end].subMeshIndex);
                const uint64_t more = uint64_t(otherSub.indexCount) + (otherSub.topology == kPrimitiveTriangleStrip ? 3u : 0u);
                // The whole run is drawn with the first node's streams and declaration. A node
                // with another index buffer, topology or set of supplied channels would be read
                // wrongly through them, so it ends the run.
                if (otherSub.topology != subMesh.topology || otherData->meshBuffers == nullptr
                    || otherData->meshBuffers->indexBuffer != streams.indexBuffer
                    || (channels & otherData->meshData->vertexData.GetChannelMask()) != ownChannels || indices + more > kStaticBatchMaxIndices)
                    break;
                indices += more;
            }
            DrawStaticBatchRanges(*device, node.worldMatrix, meshData.subMeshes, meshData.indexFormat == kMeshIndexFormat16 ? 2u : 4u,
                streams, batch.pairs + p, end - p, channels);
            p = end;
            continue;
        }

        // Dynamic batching reads only the mesh's own vertex data, so nodes with extra streams are
        // excluded. A mirroring scale reverses triangle winding, which a shared draw cannot
        // correct per node, so those nodes are drawn singly. Line strips are excluded as well,
        // since joining them would connect separate lines.
        const bool candidate = streams.indexBuffer != nullptr && dynamicAllowed && indexCount <= kDynamicBatchMaxSubMeshIndices
            && subMesh.topology != kPrimitiveLineStrip && data->extraStreamsMeshData == nullptr
            && (node.transformType & kTransformScaleOddNegative) == 0 && SubMeshIsDynamicBatchable(meshData, subMesh, channelCount);
        if (!candidate)
        {
            DrawSingle(queue, pair, channels);
            ++p;
            continue;
        }

        const ChannelInfo* firstFormats = meshData.vertexData.GetChannels();
        const uint32_t available = expanded & meshData.vertexData.GetChannelMask();
        // Running totals for the whole run, starting with the first node. A later node is tested
        // against the limits with its share added, and the totals change only once it has passed
        // all the checks.
        uint64_t runVertices = subMesh.vertexCount;
        uint64_t runIndices = uint64_t(subMesh.indexCount) + (strip ? 3u : 0u);
        int32_t end = p + 1;
        for (; end < batch.count; ++end)
        {
            const RenderNode& other = queue.GetNode(uint32_t(batch.pairs[end].nodeIndex));
            const MeshDrawData* otherData = GetDrawData(other);
            if (other.staticBatchSubMeshCount != 0 || (other.transformType & kTransformScaleOddNegative) != 0)
                break;
            const bool meshNode = (other.rendererType == 1 && otherData != nullptr && otherData->extraStreamsMeshData == nullptr) || other.rendererType >= 11;
            if (!meshNode || otherData == nullptr || otherData->meshData == nullptr)
                break;
            const SharedMeshData& otherMesh = *otherData->meshData;
            // A mesh without sub-meshes has nothing to draw, so it does not end the run. It still
            // counts in the range passed on, and DynamicBatchMeshes skips it again.
            if (otherMesh.subMeshes.empty())
                continue;
            const SubMesh& otherSub = GetClampedSubMesh(otherMesh, batch.pairs[end].subMeshIndex);
            if (otherSub.topology != subMesh.topology || !SubMeshIsDynamicBatchable(otherMesh, otherSub, channelCount))
                break;
            const uint64_t vertices = runVertices + otherSub.vertexCount;
            const uint64_t indices = runIndices + otherSub.indexCount + (otherSub.topology == kPrimitiveTriangleStrip ? 3u : 0u);
            if (vertices > kDynamicBatchMaxRunVertices || indices > kDynamicBatchMaxRunIndices)
                break;
            if (!HasIndexedStreams(*otherData))
                break;
            // All nodes of a run are written with one layout, so they must agree both on formats
            // and on which channels exist. Otherwise a channel copied for one mesh would need
            // defaults for another.
            if (!ChannelFormatsMatch(expanded, firstFormats, otherMesh.vertexData.GetChannels())
                || (expanded & otherMesh.vertexData.GetChannelMask()) != available)
                break;
            runVertices = vertices;
            runIndices = indices;
        }
        // A run with no vertices or no indices is dropped without a draw. A run of one node gains
        // nothing from being copied into a chunk and is drawn directly.
        if (runVertices != 0 && runIndices != 0)
        {
            if (end - p >= 2)
                DynamicBatchMeshes(*device, queue, batch.pairs + p, end - p, channels, available, firstFormats, subMesh.topology);
            else
                DrawSingle(queue, pair, channels);
        }
        p = end;
    }
}

namespace
{
// The provider is registered by address, so it has static storage and stays valid after the
// installing code has returned.
const MeshNodeDrawProvider kMeshNodeDrawProvider = {DrawMeshNodeSingle, DrawMeshNodesBatched};
// Initialising this constant runs the lambda during static initialisation, which installs the two
// draw functions without an explicit start-up call. The stored value itself carries no
// information.
const bool s_MeshNodeDrawInstalled = [] {
    SetMeshNodeDrawProvider(&kMeshNodeDrawProvider);
    return true;
}();
}
