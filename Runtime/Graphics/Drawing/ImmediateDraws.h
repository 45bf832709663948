// Draws issued at once on the current thread's device with whatever pass and render target the
// caller has set: meshes (one or all sub-meshes, optionally under a temporary world matrix), the
// render-node callbacks of line and trail geometry, and procedural draws without vertex buffers.
#pragma once

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class Mesh;
class VertexFormat;
struct MeshBuffers;
struct Quaternionf;
struct SharedMeshData;
struct Vector3f;

// Whether the program bound on the device has a hull stage, or else a domain stage: such programs
// read sub-meshes as triangle lists.
bool IsTessellationProgramBound(const GfxDevice& device);
// The draw range of a sub-mesh (the index clamped to the last sub-mesh, compared unsigned): its
// triangle-list copy for strips under tessellation and for quads without it, else as stored.
// False for a mesh without sub-meshes.
bool GetSubMeshDrawRange(const SharedMeshData& data, int32_t subMeshIndex, bool tessellating, DrawBuffersRange& range);

// One sub-mesh from streams the caller built; a range without vertices draws nothing.
void DrawMeshBuffersSubMesh(const MeshBuffers& streams, const Mesh& mesh, uint32_t channels, int32_t subMeshIndex);
// One sub-mesh, or all of them for -1, under a temporary world matrix with the transform flags;
// the device's world matrix is put back afterwards. Streams without an index buffer draw nothing.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, uint32_t transformFlags);
// The rotation's matrix with the position as translation, transform flags 0.
void DrawMeshWithPositionRotation(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMeshIndex);
// Transform flags 1.
void DrawMeshWithMatrixFlagged(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex);
// The mesh's streams with the second mesh's appended.
void DrawMeshSubMeshWithSecondStreams(uint32_t channels, Mesh& mesh, int32_t subMeshIndex, Mesh* secondStreams);
// Sub-mesh 0 from the mesh's buffers; on devices that draw such meshes from per-frame memory
// (Metal, Direct3D 12), the vertices and indices are copied into a dynamic geometry chunk laid
// out as the description's format for its channels.
void DrawMeshImmediate(uint32_t channels, Mesh& mesh, uint32_t formatChannels, VertexFormat* format);

// The custom draw data of line and trail nodes.
struct DynamicGeometryNodeData
{
    DynamicGeometryChunk chunk;
    // Where the node's vertices start in the chunk (as the chunk's ranges count it).
    int32_t firstVertex;
    // The vertices carry a normal and a tangent.
    uint8_t hasLightingData;
    int32_t vertexCount;
};

inline constexpr uint32_t kLineVertexChannels = (1u << 0) | (1u << 2) | (1u << 3);
inline constexpr uint32_t kLitLineVertexChannels = kLineVertexChannels | (1u << 1) | (1u << 7);
inline constexpr uint32_t kLineVertexStride = 24;
inline constexpr uint32_t kLitLineVertexStride = 52;
// The process-wide formats of line geometry (resolved when graphics starts, null before).
VertexFormat* GetLineVertexFormat(bool hasLightingData);

// The single-draw and batched-draw callbacks of line and trail nodes: identity world matrix, the
// node's property sheet, the data's chunk drawn with one range per node (a whole batch in one
// chunk draw, ranges on the stack below 2000 bytes).
void DynamicGeometryNodeDrawCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DynamicGeometryNodeBatchCallback(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
// Range bytes a batch takes from the stack; more come from the heap.
inline constexpr size_t kDynamicGeometryStackRangeBytes = 2000;

// Draws without vertex buffers, counted in the device's frame statistics. Several instances need
// instancing support; the indirect forms need instancing and indirect-argument support and a
// buffer. Refusals are reported as errors every time.
void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount);
void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t startIndex);
void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t argumentsOffset);
void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t argumentsOffset);
