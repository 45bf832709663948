// The mesh draw path: the batched-draw callback of mesh nodes, which draws a batch of sorted nodes
// that share a pass run by run through GPU instancing, merged ranges of statically batched
// sub-meshes, CPU dynamic batching of small meshes into one dynamic chunk, or each node's own draw.
#pragma once

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <cstdint>

class GfxDevice;
class RenderNodeQueue;
struct MeshBuffers;
struct SubMesh;
template<typename T, size_t Alignment>
class dynamic_array;

// The batched-draw callback of mesh nodes.
void DrawMeshNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
// The single-draw callback of mesh nodes: the node's sub-mesh with the device's current world matrix
// and the node's own property sheet.
void DrawMeshNodeSingle(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);

// One draw of a run of statically batched sub-meshes of one combined mesh, contiguous ones merged.
void DrawStaticBatchRanges(GfxDevice& device, Matrix4x4f worldMatrix, const dynamic_array<SubMesh, 4>& subMeshes, uint32_t indexSize,
    const MeshBuffers& streams, const RenderNodeBatchPair* pairs, int32_t count, uint32_t channels);
// Transforms the nodes of the pairs on job workers into dynamic chunks and draws them.
void DynamicBatchMeshes(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count,
    uint32_t channels, uint32_t availableChannels, const ChannelInfo* formats, int32_t topology);
// The geometry job of one job record (requests: the chunk's draw descriptors).
void DynamicBatchFillJob(void* requests, unsigned recordIndex);

// Colour and texture-coordinate bits form one run from the lowest to the highest one set.
uint32_t ExpandTexCoordChannelMask(uint32_t channels);
// Whether the colour and texture-coordinate channels of the mask have the same format and
// dimension in both layouts.
bool ChannelFormatsMatch(uint32_t channels, const ChannelInfo* a, const ChannelInfo* b);
// The renderer types whose nodes carry mesh draw data: mesh renderers (1) and the intermediate
// renderers (11 and above).
inline bool IsMeshDrawRendererType(uint32_t rendererType) { return rendererType == 1 || rendererType >= 11; }

// Dynamic batching limits.
inline constexpr uint32_t kDynamicBatchMaxVertices = 300;
inline constexpr uint32_t kDynamicBatchMaxVertexChannels = 900;
inline constexpr uint32_t kDynamicBatchMaxRunVertices = 65535;
inline constexpr uint32_t kDynamicBatchMaxRunIndices = 32000;
inline constexpr uint32_t kDynamicBatchMaxSubMeshIndices = 31999;
inline constexpr int32_t kDynamicBatchChunkNodes = 88;
inline constexpr int32_t kDynamicBatchRecordNodes = 64;
inline constexpr uint32_t kStaticBatchMaxIndices = 0x60000;
