// Immediate mesh draws, the line and trail node callbacks and the procedural draws.
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sends draws straight to the current thread's device and does nothing when there is none. Mesh
// draws build the mesh's streams, turn a sub-mesh into a draw range and end in DrawBuffers, or go
// through a copy in a dynamic geometry chunk on some renderers. Line and trail nodes become ranges
// of a chunk that was filled earlier, drawn with one of the two vertex formats registered here.
// Procedural draws first check the device's capabilities and then update the frame statistics. The
// matrix draws put the device's world matrix back, while the node callbacks leave it at identity.
StaticVertexFormat s_LineVertexFormat;
StaticVertexFormat s_LitLineVertexFormat;
// The initialiser runs the registration during static initialisation. It has to stay below the two
// formats, because objects in one source file are constructed in the order they are written.
const bool s_LineFormatsRegistered = [] {
    StaticVertexFormat::Register(s_LineVertexFormat, kLineVertexChannels);
    StaticVertexFormat::Register(s_LitLineVertexFormat, kLitLineVertexChannels);
    return true;
}();

// The output needs room for kMaxVertexStreams entries; those past the mesh's stream count are left
// unset.
void ToStreamSources(const MeshBuffers& streams, VertexStreamSource* out)
{
    for (int32_t s = 0; s < streams.streamCount && s < kMaxVertexStreams; ++s)
        out[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
}

// The same draw for one index or every sub-mesh (-1), each with freshly built streams.
void DrawMeshSubMeshes(uint32_t channels, Mesh& mesh, int32_t subMeshIndex, Mesh* secondStreams)
{
    // With three sub-meshes, -1 gives the loop 0 to 2, while 7 gives one pass with 7, which
    // GetSubMeshDrawRange later clamps to 2. A mesh without sub-meshes gets no pass for -1.
    const int32_t first = subMeshIndex == -1 ? 0 : subMeshIndex;
    const int32_t end = subMeshIndex == -1 ? int32_t(mesh.GetSubMeshCount()) : subMeshIndex + 1;
    for (int32_t s = first; s < end; ++s)
    {
        MeshBuffers streams = {};
        mesh.GetMeshBuffers(streams, channels, secondStreams, false);
        // The streams start zeroed and are checked on each pass, so a mesh without index data is
        // skipped before a range is looked up.
        if (streams.indexBuffer != nullptr)
            DrawMeshBuffersSubMesh(streams, mesh, channels, s);
    }
}

// Counts a draw the device does not count itself.
void CountProceduralDraw(GfxDevice& device, int64_t primitives)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    // Statistics change only while the device is capturing them.
    if (stats.capturing == 0)
        return;
    ++stats.drawCalls;
    ++stats.batches;
    stats.triangles += primitives;
    stats.vertices += primitives;
}

bool CanDrawInstances(int32_t instanceCount)
{
    // Counts below 2 pass without a look at the capabilities, so plain draws work on devices
    // without instancing.
    if (instanceCount < 2 || GetGraphicsCaps().HasShaderCaps(kShaderRequireInstancing))
        return true;
    KAVRI_REPORT("Can't do instanced Graphics.DrawProcedural", kLogModeError);
    return false;
}

bool CanDrawIndirect(const GfxBuffer* arguments)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Capabilities come before the buffer: with both missing, only the capability error is
    // reported.
    if (!caps.HasShaderCaps(kShaderRequireInstancing) || !caps.hasIndirectArguments)
    {
        KAVRI_REPORT("Can't do indirect Graphics.DrawProcedural", kLogModeError);
        return false;
    }
    if (arguments == nullptr)
    {
        KAVRI_REPORT("Graphics.DrawProceduralIndirect with invalid buffer", kLogModeError);
        return false;
    }
    return true;
}

// The cast is unchecked, so the node must be a line or trail node. Null passes through, and both
// callers test for it.
const DynamicGeometryNodeData* GetDynamicGeometryData(const RenderNode& node)
{
    return static_cast<const DynamicGeometryNodeData*>(node.userData);
}

// The first vertex is passed on unscaled and has to be a byte offset already: 104 with the lit
// stride of 52 starts at the third vertex. The index count of 0 makes it a draw without indices.
DynamicChunkRange NodeRange(const DynamicGeometryNodeData& data, bool lit)
{
    return DynamicChunkRange{lit ? kLitLineVertexStride : kLineVertexStride, uint32_t(data.firstVertex), uint32_t(data.vertexCount), 2, 0, 0};
}

void DrawLineChunk(GfxDevice& device, const DynamicGeometryChunk& chunk, bool lit, uint32_t channels, const DynamicChunkRange* ranges,
    int32_t rangeCount)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexFormat* format = GetLineVertexFormat(lit);
    if (buffer == nullptr)
        return;
    // The declaration matches the channels the shader reads to the line format. Without a format
    // it stays null and the chunk is drawn all the same.
    VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(channels, nullptr, 0) : nullptr;
    buffer->DrawChunk(chunk, channels, lit ? kLitLineVertexChannels : kLineVertexChannels, declaration, ranges, rangeCount);
}
} // namespace

bool IsTessellationProgramBound(const GfxDevice& device)
{
    return device.IsShaderActive(ShaderStage(4)) || device.IsShaderActive(ShaderStage(5));
}

bool GetSubMeshDrawRange(const SharedMeshData& data, int32_t subMeshIndex, bool tessellating, DrawBuffersRange& range)
{
    const dynamic_array<SubMesh, 4>& subMeshes = data.subMeshes;
    // Must come before the subtraction below, which would wrap around for an empty list.
    if (subMeshes.empty())
        return false;
    // Unsigned, so a negative index also draws the last sub-mesh.
    const uint32_t last = uint32_t(subMeshes.size() - 1);
    // With three sub-meshes the last is 2: index 1 stays 1, 7 becomes 2, and -1 turns into
    // 4294967295 and becomes 2 as well.
    const SubMesh& subMesh = subMeshes[uint32_t(subMeshIndex) < last ? uint32_t(subMeshIndex) : last];
    // Strips need the copy only under tessellation and quads only without it. Topology, first byte
    // and index count have to switch together, while the vertex fields below serve both index
    // lists.
    const bool fromCopy = (subMesh.topology == kPrimitiveTriangleStrip && tessellating) || (subMesh.topology == kPrimitiveQuads && !tessellating);
    range.topology = fromCopy ? int32_t(kPrimitiveTriangles) : subMesh.topology;
    range.firstIndexByte = fromCopy ? subMesh.triangulatedFirstByte : subMesh.firstByte;
    range.indexCount = fromCopy ? subMesh.triangulatedIndexCount : subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    range.instanceCount = 0;
    range.reserved = 0;
    return true;
}

void DrawMeshBuffersSubMesh(const MeshBuffers& streams, const Mesh& mesh, uint32_t channels, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DrawBuffersRange range;
    // The range is filled only when the call returns true, so the vertex count must be tested
    // second.
    if (!GetSubMeshDrawRange(mesh.GetSharedData(), subMeshIndex, IsTessellationProgramBound(*device), range) || range.vertexCount == 0)
        return;
    VertexStreamSource sources[kMaxVertexStreams];
    ToStreamSources(streams, sources);
    device->DrawBuffers(streams.indexBuffer, sources, streams.streamCount, &range, 1, streams.vertexDeclaration, channels);
}

void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, uint32_t transformFlags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Held by value, because the next call changes the matrix inside the device.
    const Matrix4x4f saved = device->GetWorldMatrix();
    SetDeviceWorldMatrix(&matrix, transformFlags);
    DrawMeshSubMeshes(channels, mesh, subMeshIndex, nullptr);
    // Nothing returns between saving and this line, so the matrix is put back even if no sub-mesh
    // was drawn.
    device->SetWorldMatrix(saved);
}

void DrawMeshWithPositionRotation(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(position, rotation);
    DrawMeshWithMatrix(channels, mesh, subMeshIndex, matrix, 0);
}

void DrawMeshWithMatrixFlagged(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex)
{
    DrawMeshWithMatrix(channels, mesh, subMeshIndex, matrix, 1);
}

void DrawMeshSubMeshWithSecondStreams(uint32_t channels, Mesh& mesh, int32_t subMeshIndex, Mesh* secondStreams)
{
    // The world matrix is not touched here; the draw uses the one already on the device.
    DrawMeshSubMeshes(channels, mesh, subMeshIndex, secondStreams);
}

void DrawMeshImmediate(uint32_t channels, Mesh& mesh, uint32_t formatChannels, VertexFormat* format)
{
    GfxDevice* device = GetGfxDevice();
    const SharedMeshData& data = mesh.GetSharedData();
    if (device == nullptr || data.indexBuffer.empty())
        return;
    const GfxDeviceRenderer renderer = device->GetRenderer();
    // Only these three renderers take the copy below. The others draw sub-mesh 0 from the mesh's
    // own buffers, where the format arguments play no part.
    if (renderer != kGfxRendererMetal && renderer != kGfxRendererD3D12 && renderer != kGfxRendererXboxOneD3D12)
    {
        DrawMeshSubMeshes(channels, mesh, 0, nullptr);
        return;
    }
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // The stride follows the requested channels, not the mesh's own layout: 12 bytes for positions
    // alone, 40 with normal and tangent.
    const uint32_t stride = ComputePackedChannelOffsets(formatChannels, kDefaultVertexChannelFormats, nullptr);
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t indexSize = mesh.GetIndexFormat() == kMeshIndexFormat32 ? 4u : 2u;
    const uint32_t indexCount = mesh.GetTotalIndexCount();
    DynamicGeometryChunk chunk = buffer->NewChunkHandle();
    // A refused chunk ends the draw here, before anything is written or released.
    if (!buffer->GetChunk(stride, vertexCount, indexSize, indexCount, kPrimitiveTriangles, chunk))
        return;
    // The chunk is laid out by the description; never read past the mesh's own vertex bytes.
    const size_t vertexBytes = std::min<size_t>(size_t(stride) * vertexCount, data.vertexData.GetDataSize());
    // Example: four vertices at a stride of 40 make a chunk of 160 bytes, but a mesh with
    // positions only holds 48, so 48 are copied and the rest of the chunk is not written.
    if (chunk.vertices != nullptr && data.vertexData.GetDataPtr() != nullptr)
        std::memcpy(chunk.vertices, data.vertexData.GetDataPtr(), vertexBytes);
    if (chunk.indices != nullptr && indexCount != 0)
        std::memcpy(chunk.indices, data.indexBuffer.data(), std::min<size_t>(size_t(indexSize) * indexCount, data.indexBuffer.size()));
    // Writing through the chunk's pointers has to be finished before this call, and the draw comes
    // after it.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(formatChannels, nullptr, 0) : nullptr;
    buffer->DrawChunk(chunk, channels, formatChannels, declaration, nullptr, 0);
}

VertexFormat* GetLineVertexFormat(bool hasLightingData)
{
    return hasLightingData ? s_LitLineVertexFormat.format : s_LineVertexFormat.format;
}

void DynamicGeometryNodeDrawCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const DynamicGeometryNodeData* data = GetDynamicGeometryData(node);
    GfxDevice* device = GetGfxDevice();
    // Leaves before the world matrix is touched, so a node without data changes no device state.
    if (data == nullptr || device == nullptr)
        return;
    // Identity, so the vertices are used as they are stored in the chunk. It is not put back
    // afterwards.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(node.customProperties);
    const bool lit = data->hasLightingData != 0;
    const DynamicChunkRange range = NodeRange(*data, lit);
    DrawLineChunk(*device, data->chunk, lit, uint32_t(channels), &range, 1);
}

void DynamicGeometryNodeBatchCallback(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (batch.count <= 0 || device == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    // With ranges of 24 bytes this is 1999 / 24 = 83. Subtracting one keeps the array in step with
    // the test below: 83 ranges take 1992 bytes and stay on the stack, 84 take 2016 and go to the
    // heap.
    constexpr int32_t kStackRanges = int32_t((kDynamicGeometryStackRangeBytes - 1) / sizeof(DynamicChunkRange));
    DynamicChunkRange stackRanges[kStackRanges];
    dynamic_array<DynamicChunkRange> heapRanges(kMemTempAlloc);
    DynamicChunkRange* ranges = stackRanges;
    if (size_t(batch.count) * sizeof(DynamicChunkRange) >= kDynamicGeometryStackRangeBytes)
    {
        // May stay uninitialised, because only the entries written in the loop are handed to the
        // draw.
        heapRanges.resize_uninitialized(size_t(batch.count));
        ranges = heapRanges.data();
    }
    const DynamicGeometryNodeData* first = nullptr;
    int32_t rangeCount = 0;
    for (int32_t i = 0; i < batch.count; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(batch.pairs[i].nodeIndex));
        const DynamicGeometryNodeData* data = GetDynamicGeometryData(node);
        // Sheets are set even for nodes without data, and all of them before the single draw that
        // follows the loop.
        if (node.customProperties != nullptr)
            device->SetShaderPropertiesShared(node.customProperties);
        // A node without data adds no range (the whole batch shares the first node's chunk).
        if (data == nullptr)
            continue;
        // The first node that has data, which need not be the first of the batch, supplies the
        // chunk and the vertex layout.
        if (first == nullptr)
            first = data;
        // One draw has one layout, so the first node's lighting flag decides every stride and the
        // node's own flag is ignored.
        ranges[rangeCount++] = NodeRange(*data, first->hasLightingData != 0);
    }
    if (first == nullptr)
        return;
    DrawLineChunk(*device, first->chunk, first->hasLightingData != 0, uint32_t(channels), ranges, rangeCount);
}

void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    // The device is tested first, so nothing is reported when there is none.
    if (device == nullptr || !CanDrawInstances(instanceCount))
        return;
    device->DrawProcedural(topology, vertexCount, instanceCount);
    // Widened before multiplying, so large counts do not overflow 32 bits; 4 vertices in 3
    // instances count as 12.
    CountProceduralDraw(*device, int64_t(vertexCount) * instanceCount);
}

void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t startIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !CanDrawInstances(instanceCount))
        return;
    device->DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount, startIndex);
    CountProceduralDraw(*device, int64_t(indexCount) * instanceCount);
}

void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t argumentsOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !CanDrawIndirect(arguments))
        return;
    device->DrawProceduralIndirect(topology, arguments, argumentsOffset);
    // The real counts are in the argument buffer and are not read here, so an indirect draw is
    // entered as 1.
    CountProceduralDraw(*device, 1);
}

void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t argumentsOffset)
{
    GfxDevice* device = GetGfxDevice();
    // Shares its check with the form without indices, so a null argument buffer gives the same
    // error text for both.
    if (device == nullptr || !CanDrawIndirect(arguments))
        return;
    device->DrawProceduralIndexedIndirect(topology, indexBuffer, arguments, argumentsOffset);
    CountProceduralDraw(*device, 1);
}
