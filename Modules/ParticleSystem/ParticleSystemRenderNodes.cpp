// Particle render nodes: extraction for renderer type 8, the node fill and the twelve draw
// callbacks (batch and single, mesh and billboard, three mask interactions). Vertices are already
// in world space, so every draw runs under the identity world matrix.
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"

#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstring>
#include <new>

namespace
{
// Declared ahead because DrawNodeOf and the callback table both use it before its definition.
template<bool kMesh, int kMask>
void DrawBatchOf(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);

// Draws one node as a batch of one, so single and batched drawing share the same code. The subset
// becomes the pair's subMeshIndex: 1 draws the node's trails, any other value its particles. The
// pair lives on the stack, which is enough because the batch is used only during the call.
template<bool kMesh, int kMask>
void DrawNodeOf(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subset)
{
    const RenderNodeBatchPair pair = {int32_t(nodeIndex), subset};
    const RenderNodeBatch batch = {&pair, 1, nullptr};
    DrawBatchOf<kMesh, kMask>(queue, batch, channels);
}

// The table below fills this by position, so the batch function must stay first.
struct ParticleCallbacks
{
    RenderNodeBatchedDrawFunction batch;
    RenderNodeDrawFunction single;
};

// [mesh][mask interaction]
const ParticleCallbacks kParticleCallbacks[2][3] = {
    {{DrawBatchOf<false, 0>, DrawNodeOf<false, 0>}, {DrawBatchOf<false, 1>, DrawNodeOf<false, 1>}, {DrawBatchOf<false, 2>, DrawNodeOf<false, 2>}},
    {{DrawBatchOf<true, 0>, DrawNodeOf<true, 0>}, {DrawBatchOf<true, 1>, DrawNodeOf<true, 1>}, {DrawBatchOf<true, 2>, DrawNodeOf<true, 2>}},
};

// Consumes the run of particle renderers at the job's position and stops, without consuming it, at
// the first entry of another type or without a provider.
void ExtractParticleRenderNodes(RenderNodeExtractionJob* job)
{
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeParticleSystem)
            break;
        if ((entry.lodGroupWord & kSceneRendererRemovalPending) == 0)
        {
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(entry.provider);
            RenderNodeRequest request = job->MakeRequest(renderer);
            const int32_t written = renderer->AddAsRenderNode(job->GetQueue(), request);
            // The result is the index of the node just filled, so output goes on behind it: node 7
            // sets outputIndex to 8. After -1 the index stays where it was and the failed node is
            // not counted.
            if (written != -1)
                job->outputIndex = written + 1;
        }
        // Also reached for entries awaiting removal, which are passed over without a node;
        // otherwise the loop would stay on them.
        ++job->position;
    }
}

const DeviceStencilState* ParticleStencil(int mask)
{
    return GetMaskInteractionStencilState(mask);
}

// Issues one draw call for ranges that share a chunk and a vertex format; callers must split their
// items accordingly. An empty list or a missing format draws nothing.
void DrawRanges(GfxDevice& device, DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, VertexFormat* format, int32_t channels,
    const DynamicChunkRange* ranges, int32_t count)
{
    if (count == 0 || format == nullptr)
        return;
    VertexDeclaration* declaration = format->LookUpDeclaration(uint32_t(channels), nullptr, 0);
    buffer.DrawChunk(chunk, uint32_t(channels), format->GetAvailableChannels(), declaration, ranges, count);
    (void)device;
}

// Draws a batch in two passes that reuse one array of ranges: first the trail items, then the
// particle items, gathered into runs. The mask is a template argument, so the variants for mask 0
// never touch the stencil state, and the others set it before the passes and put back the state
// for 0 at the end.
template<bool kMesh, int kMask>
void DrawBatchOf(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr || batch.count <= 0)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (kMask != 0)
        ApplyMaskInteractionStencilState(*device, ParticleStencil(kMask));

    // Billboard nodes take one range per 16384 particles; two per item leaves room for trails too.
    uint32_t capacity = 0;
    for (int32_t i = 0; i < batch.count; ++i)
    {
        const ParticleNodeData* data = static_cast<const ParticleNodeData*>(queue.GetNode(uint32_t(batch.pairs[i].nodeIndex)).userData);
        // Division rounds down, so the 2 covers the partial last range and leaves one spare. For
        // 40000 particles this reserves 2 + 2 = 4 ranges, while AppendBillboardRanges writes 3, of
        // 16384, 16384 and 7232 quads. A trail or mesh item needs just one.
        capacity += 2 + (data != nullptr ? data->state.particleCount / kParticleQuadsPerDraw : 0);
    }
    DynamicChunkRange* ranges = static_cast<DynamicChunkRange*>(KAVRI_MALLOC(kMemTempAlloc, sizeof(DynamicChunkRange) * capacity));
    // If the allocation fails, both passes are skipped, but the stencil state is still restored
    // below.
    if (ranges != nullptr)
    {
        // Trails: every item of the trail subset with particles and trail vertices.
        int32_t count = 0;
        const ParticleNodeData* trailFirst = nullptr;
        for (int32_t i = 0; i < batch.count; ++i)
        {
            if (batch.pairs[i].subMeshIndex != 1)
                continue;
            const ParticleNodeData* data = static_cast<const ParticleNodeData*>(queue.GetNode(uint32_t(batch.pairs[i].nodeIndex)).userData);
            if (data == nullptr || data->state.particleCount == 0 || data->state.trailVertexCount == 0)
                continue;
            if (trailFirst == nullptr)
                trailFirst = data;
            const uint32_t stride = data->state.trailLighting != 0 ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
            // Trails are drawn without indices, so the index offset and index count stay 0.
            ranges[count++] = DynamicChunkRange{stride, data->state.trailFirstVertexByte, data->state.trailVertexCount, 2, 0, 0};
        }
        if (trailFirst != nullptr)
            DrawRanges(*device, *buffer, trailFirst->state.trailChunk, GetParticleTrailVertexFormat(ranges[0].vertexStride == kParticleLitTrailVertexStride),
                channels, ranges, count);

        // Particles: every other item; a batch may join nodes of different layouts, so each run of
        // one batch key is drawn with its own format.
        count = 0;
        const ParticleNodeData* first = nullptr;
        for (int32_t i = 0; i < batch.count; ++i)
        {
            if (batch.pairs[i].subMeshIndex == 1)
                continue;
            const RenderNode& node = queue.GetNode(uint32_t(batch.pairs[i].nodeIndex));
            const ParticleNodeData* data = static_cast<const ParticleNodeData*>(node.userData);
            if (data == nullptr || data->renderMode == kParticleRenderModeNone || data->state.particleCount == 0)
                continue;
            if (kMesh && data->state.meshList.totalIndexCount == 0)
                continue;
            // DrawRanges takes one chunk and one format, so the collected ranges must be drawn
            // before an item with another key or chunk joins. For keys A, A, B the two A ranges
            // are drawn on reaching B, and B starts a new run. Only neighbours are joined: A, B, A
            // makes three draws.
            if (first != nullptr && (data->batchKey != first->batchKey || data->state.chunk.id != first->state.chunk.id))
            {
                DrawRanges(*device, *buffer, first->state.chunk, first->state.vertexFormat, channels, ranges, count);
                count = 0;
                // Lets the test below make the current item the head of the new run, whose chunk
                // and format the next draw uses.
                first = nullptr;
            }
            if (first == nullptr)
                first = data;
            if (node.customProperties != nullptr)
                device->SetShaderPropertiesShared(node.customProperties);
            if (kMesh)
            {
                const ParticleMeshList& list = data->state.meshList;
                // A mesh item is one range whatever its particle count, since its list already
                // holds the totals. Output index format 1 means four-byte indices, anything else
                // two-byte ones.
                ranges[count++] = DynamicChunkRange{data->state.vertexStride, data->state.firstVertexByte, list.totalVertexCount,
                    list.outputIndexFormat == 1 ? 4u : 2u, data->state.firstIndexByte, list.totalIndexCount};
            }
            else
                count += AppendBillboardRanges(data->state, ranges + count);
        }
        // The loop draws a run only when the next one begins, so the last run is still waiting
        // here.
        if (first != nullptr)
            DrawRanges(*device, *buffer, first->state.chunk, first->state.vertexFormat, channels, ranges, count);
        KavriFree(ranges, kMemTempAlloc);
    }
    if (kMask != 0)
        ApplyMaskInteractionStencilState(*device, ParticleStencil(0));
}
} // namespace

// Splits the particles into ranges of at most kParticleQuadsPerDraw quads and returns how many it
// wrote; out must have room for the particle count divided by that limit, rounded up. No particles
// give 0 ranges.
int32_t AppendBillboardRanges(const ParticleDrawState& state, DynamicChunkRange* out)
{
    int32_t count = 0;
    const uint32_t stride = state.vertexStride;
    for (uint32_t done = 0; done < state.particleCount;)
    {
        const uint32_t remaining = state.particleCount - done;
        const uint32_t q = remaining < kParticleQuadsPerDraw ? remaining : kParticleQuadsPerDraw;
        // With 16384 quads to a range, 40000 particles at a stride of 24 start at byte offsets 0,
        // 1572864 and 3145728, and the last range has 28928 vertices and 43392 indices. A full
        // range has 65536 vertices, the most a two-byte index can address. The start in the vertex
        // data moves, so every range can reuse the same indices from firstIndexByte.
        out[count++] = DynamicChunkRange{stride, state.firstVertexByte + stride * 4u * done, 4u * q, 2, state.firstIndexByte, 6u * q};
        done += q;
    }
    return count;
}

// This and the three functions below give callers outside the file the variants for mask 0, which
// leave the stencil state alone.
void DrawParticleBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    DrawBatchOf<false, 0>(queue, batch, channels);
}

void DrawParticleMeshBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    DrawBatchOf<true, 0>(queue, batch, channels);
}

void DrawParticleNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subset)
{
    DrawNodeOf<false, 0>(queue, nodeIndex, channels, subset);
}

void DrawParticleMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subset)
{
    DrawNodeOf<true, 0>(queue, nodeIndex, channels, subset);
}

// Builds each of the two formats on first use and keeps it for later calls. Without a registry it
// returns null and stores nothing, so a later call tries again; DrawRanges accepts the null and
// draws nothing.
VertexFormat* GetParticleTrailVertexFormat(bool lit)
{
    static VertexFormat* s_Formats[2] = {nullptr, nullptr};
    VertexFormat*& format = s_Formats[lit ? 1 : 0];
    if (format == nullptr)
    {
        VertexFormatRegistry* registry = GetVertexFormatRegistry();
        if (registry == nullptr)
            return nullptr;
        // The offsets describe a packed vertex in one stream. Unlit: position 0, colour 12,
        // texture coordinate 16, 24 bytes in all. Lit: position 0, normal 12, colour 24, texture
        // coordinate 28, tangent 36, 52 bytes in all. Code that writes trail vertices must keep
        // this order and the matching stride.
        VertexChannelLayout layout = {};
        uint8_t offset = 0;
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, offset, kVertexFormatFloat, 3};
        offset += 12;
        if (lit)
        {
            layout.channels[kShaderChannelNormal] = ChannelInfo{0, offset, kVertexFormatFloat, 3};
            offset += 12;
        }
        layout.channels[kShaderChannelColor] = ChannelInfo{0, offset, kVertexFormatColor, 4};
        offset += 4;
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, offset, kVertexFormatFloat, 2};
        offset += 8;
        if (lit)
            layout.channels[kShaderChannelTangent] = ChannelInfo{0, offset, kVertexFormatFloat, 4};
        format = registry->FindOrCreateFormat(layout);
    }
    return format;
}

void RegisterParticleRenderNodeExtraction()
{
    RegisterRenderNodeExtraction(kRendererTypeParticleSystem, ExtractParticleRenderNodes, ExtractParticleRenderNodes, nullptr, nullptr);
}

// Attaches the particle data and the matching callbacks to a node whose general fields are already
// filled. It returns false, with the node untouched, when the allocator has no memory.
bool FillParticleRenderNode(RenderNode& node, const ParticleSystemRenderer& renderer, PagedBumpAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ParticleNodeData));
    if (memory == nullptr)
        return false;
    ParticleNodeData* data = new (memory) ParticleNodeData();
    const ParticleRenderSettings& settings = renderer.GetSettings();
    // The node gets its own copy of the draw state, and the draw callbacks read that copy, not the
    // renderer.
    data->state = renderer.GetDrawState();
    data->renderMode = settings.m_RenderMode;
    const int32_t mask = renderer.GetMaskInteraction();
    // The value indexes a table with three columns, so anything outside 0 to 2 falls back to 0, no
    // masking.
    data->maskInteraction = mask >= 0 && mask <= 2 ? mask : 0;
    // Drawing treats nodes with equal keys as having one vertex layout and gives them the format
    // of the first, so whatever changes the layout must also change one of these two words.
    data->batchKey = settings.trailLightingWord ^ settings.streamListHash;
    const bool mesh = settings.m_RenderMode == kParticleRenderModeMesh;
    node.userData = data;
    node.sortingFudge = settings.m_SortingFudge;
    node.callbacks.draw = kParticleCallbacks[mesh ? 1 : 0][data->maskInteraction].single;
    node.callbacks.drawBatched = kParticleCallbacks[mesh ? 1 : 0][data->maskInteraction].batch;
    // The data lies in the page allocator's memory and is not freed node by node, so no cleanup is
    // needed.
    node.callbacks.cleanup = nullptr;
    node.customFlags = data->batchKey;
    // Billboards can always be batched; meshes only with output index format 0, so a mesh with
    // four-byte indices is drawn by itself.
    const bool batchable = !mesh || data->state.meshList.outputIndexFormat == 0;
    node.flags = batchable ? kRenderNodeFlagBatchable : 0u;
    return true;
}

int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    // Tested before the node is touched, since the particle data cannot be stored without an
    // allocator.
    if (request.allocator == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    // The vertices are in world space.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;
    if (!FillParticleRenderNode(node, *this, *request.allocator))
        return -1;
    return request.nodeIndex;
}
