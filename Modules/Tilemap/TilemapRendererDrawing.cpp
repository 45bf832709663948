// Tilemap render nodes: one node per visible renderer holding references on its visible chunks;
// the draws merge the chunk meshes of consecutive nodes by texture into groups, write them to
// world space into the device's dynamic geometry buffer and draw each group once.
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapRenderer.h"

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{
// Shader property ids, resolved on first use; -1 marks an id that has not been looked up yet.
int32_t s_MainTexName = -1;
int32_t s_MainTexTexelSizeName = -1;
int32_t s_RendererColorName = -1;
int32_t s_FlipName = -1;

// Fills the four ids on the first call and does nothing after that. DrawGroup calls it before it
// reads any of them.
void ResolveNames()
{
    // The first id stands for all four, since they are only ever assigned together.
    if (s_MainTexName == -1)
    {
        s_MainTexName = PropertyNameToID("_MainTex");
        s_MainTexTexelSizeName = PropertyNameToID("_MainTex_TexelSize");
        s_RendererColorName = PropertyNameToID("_RendererColor");
        s_FlipName = PropertyNameToID("_Flip");
    }
}

// The interleaved layout of a group's vertices in the default channel order and formats:
// position, normal, colour, texture coordinates, tangent (those of the mask).
struct GroupLayout
{
    // Channel mask, one bit per channel, from which the offsets below were laid out.
    uint32_t channels;
    uint32_t stride;
    // Byte offsets from the start of a vertex, or -1 where the channel is absent. Position has no
    // field because it sits at offset 0.
    int32_t normal;
    int32_t color;
    int32_t uv;
    int32_t tangent;
};

// Packs the channels of the mask one after another and grows the stride as it goes. With all four
// optional channels the normal lands at 12, colour at 24, texture coordinates at 28 and tangent at
// 36, giving a stride of 52. With colour and texture coordinates alone they land at 12 and 16,
// giving 24.
GroupLayout MakeGroupLayout(uint32_t channels)
{
    // The stride starts at 12 for the three position floats, which are present whatever the mask
    // says.
    GroupLayout layout = {channels, 12, -1, -1, -1, -1};
    auto place = [&](int32_t channel, uint32_t size) {
        if ((channels & (1u << channel)) == 0)
            return -1;
        const int32_t at = int32_t(layout.stride);
        layout.stride += size;
        return at;
    };
    // The order of these calls fixes the offsets. WriteGroupVertices and GroupDeclaration both
    // take them from the layout, so the bytes written and the declared format agree.
    layout.normal = place(kShaderChannelNormal, 12);
    layout.color = place(kShaderChannelColor, 4);
    layout.uv = place(kShaderChannelTexCoord0, 8);
    layout.tangent = place(kShaderChannelTangent, 16);
    return layout;
}

// Describes the same offsets to the vertex format registry and looks up the declaration for the
// group's channels. Gives null when there is no registry or no format; DrawGroup hands the result
// straight to the draw.
VertexDeclaration* GroupDeclaration(const GroupLayout& group)
{
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    if (registry == nullptr)
        return nullptr;
    VertexChannelLayout layout = {};
    // All channels share stream 0, as the vertices are interleaved. Offsets are stored in a byte,
    // which is enough while the widest layout is 52 bytes.
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    if (group.normal >= 0)
        layout.channels[kShaderChannelNormal] = ChannelInfo{0, uint8_t(group.normal), kVertexFormatFloat, 3};
    // Colour is four packed bytes, copied as they are from the chunk vertex, unlike the float
    // channels.
    if (group.color >= 0)
        layout.channels[kShaderChannelColor] = ChannelInfo{0, uint8_t(group.color), kVertexFormatColor, 4};
    if (group.uv >= 0)
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, uint8_t(group.uv), kVertexFormatFloat, 2};
    if (group.tangent >= 0)
        layout.channels[kShaderChannelTangent] = ChannelInfo{0, uint8_t(group.tangent), kVertexFormatFloat, 4};
    VertexFormat* format = registry->FindOrCreateFormat(layout);
    return format != nullptr ? format->LookUpDeclaration(group.channels, nullptr, 0) : nullptr;
}

// One chunk mesh into the group's vertices in world space: positions as points, normals and
// tangents as directions; a normal or tangent the mesh lacks is generated from the matrix's z or x
// axis, a colour it lacks is opaque white.
uint8_t* WriteGroupVertices(const GroupLayout& layout, const TilemapChunkMesh& mesh, const Matrix4x4f& matrix, uint8_t* out)
{
    const float* m = matrix.m_Data;
    // A mesh's normals count only when there are exactly three floats per vertex, and its tangents
    // only with four. Any other size, including empty, falls back to the matrix axis, so the
    // indexing below stays inside the arrays.
    const bool ownNormals = mesh.normals.size() == mesh.vertices.size() * 3;
    const bool ownTangents = mesh.tangents.size() == mesh.vertices.size() * 4;
    for (size_t i = 0; i < mesh.vertices.size(); ++i, out += layout.stride)
    {
        const TilemapChunkVertex& v = mesh.vertices[i];
        // The matrix is column-major with its translation in elements 12 to 14. With no rotation
        // and a translation of (5, 0, 0), the point (1, 2, 0) becomes (6, 2, 0).
        const float p[3] = {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
        std::memcpy(out, p, 12);
        if (layout.normal >= 0)
        {
            // Third column of the matrix, the node's z axis in world space. Directions leave out
            // the translation and are not normalised here, so a scale in the matrix shows in their
            // length.
            float n[3] = {m[8], m[9], m[10]};
            if (ownNormals)
            {
                const float* d = &mesh.normals[i * 3];
                n[0] = m[0] * d[0] + m[4] * d[1] + m[8] * d[2];
                n[1] = m[1] * d[0] + m[5] * d[1] + m[9] * d[2];
                n[2] = m[2] * d[0] + m[6] * d[1] + m[10] * d[2];
            }
            std::memcpy(out + layout.normal, n, 12);
        }
        if (layout.color >= 0)
            std::memcpy(out + layout.color, &v.color, 4);
        // Copies two floats starting at u, so v must directly follow u in TilemapChunkVertex.
        if (layout.uv >= 0)
            std::memcpy(out + layout.uv, &v.u, 8);
        if (layout.tangent >= 0)
        {
            float t[4] = {m[0], m[1], m[2], 1.0f};
            if (ownTangents)
            {
                const float* d = &mesh.tangents[i * 4];
                t[0] = m[0] * d[0] + m[4] * d[1] + m[8] * d[2];
                t[1] = m[1] * d[0] + m[5] * d[1] + m[9] * d[2];
                t[2] = m[2] * d[0] + m[6] * d[1] + m[10] * d[2];
                // The fourth component is copied untransformed, because it is not part of the
                // direction; the generated tangent uses 1.
                t[3] = d[3];
            }
            std::memcpy(out + layout.tangent, t, 16);
        }
    }
    // Points just past the last vertex written, which is where the group's next mesh starts.
    return out;
}

// One mesh of a chunk drawn as part of a group, with the node's world matrix.
struct GroupItem
{
    // Borrowed from the chunk's render data. The chunk must stay alive and its mesh list unchanged
    // until the group is drawn.
    const TilemapChunkMesh* mesh;
    Matrix4x4f worldMatrix;
};

// Meshes gathered for one draw. They share a texture and a mask interaction, and the totals are
// kept equal to the summed sizes of the items so that the buffer can be requested in one piece.
struct MeshGroup
{
    int32_t texture;
    float texelSize[4];
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    int32_t maskInteraction;
    std::vector<GroupItem> items;
};

// Merges the group's meshes into one dynamic buffer chunk, draws it and leaves the group empty.
// Texture, texel size and mask interaction are kept, so DrawNodes can go on filling the same group
// after an early draw.
void DrawGroup(GfxDevice& device, MeshGroup& group, int32_t channels)
{
    // A group without vertices or indices asks for no buffer space, but is still reset so that
    // stale items do not carry over.
    if (group.items.empty() || group.vertexTotal == 0 || group.indexTotal == 0)
    {
        group.items.clear();
        group.vertexTotal = group.indexTotal = 0;
        return;
    }
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    // The first mesh's channels and the normal, colour and tangent the pass reads.
    const GroupLayout layout = MakeGroupLayout(group.items.front().mesh->channels | (uint32_t(channels) & kTilemapPassChannels));
    // Asks for exactly the summed counts. If there is no buffer or the request fails, the group's
    // geometry is dropped for this draw, as the reset at the end runs either way.
    if (buffer != nullptr && buffer->GetChunk(layout.stride, uint32_t(group.vertexTotal), sizeof(uint16_t), uint32_t(group.indexTotal), kPrimitiveTriangles, chunk))
    {
        uint8_t* vertexWrite = static_cast<uint8_t*>(chunk.vertices);
        uint16_t* indexWrite = static_cast<uint16_t*>(chunk.indices);
        uint32_t firstVertex = 0;
        for (const GroupItem& item : group.items)
        {
            vertexWrite = WriteGroupVertices(layout, *item.mesh, item.worldMatrix, vertexWrite);
            // Each mesh numbers its vertices from 0, so its indices are shifted by the vertices
            // already written. After a first mesh of 4 vertices, index 3 of the second becomes 7.
            for (uint16_t index : item.mesh->indices)
                *indexWrite++ = uint16_t(index + firstVertex);
            firstVertex += uint32_t(item.mesh->vertices.size());
        }
        // Writing ends here, with the counts actually used; the chunk is drawn only after this.
        buffer->ReleaseChunk(chunk, uint32_t(group.vertexTotal), uint32_t(group.indexTotal));
        ResolveNames();
        void* memory = KavriMallocAligned(sizeof(PropertySheet), kMemShader, alignof(PropertySheet), __FILE__, __LINE__);
        // A failed allocation does not stop the draw; it then goes ahead without these properties.
        PropertySheet* sheet = memory != nullptr ? new (memory) PropertySheet(kMemShader) : nullptr;
        if (sheet != nullptr)
        {
            // Id 0 means no texture. An id that finds no object, or one that is not a Texture2D,
            // leaves "_MainTex" out of the sheet while the other properties are still set.
            Object* texture = group.texture != 0 ? FindObjectByInstanceID(group.texture) : nullptr;
            if (texture != nullptr && texture->Is<Texture2D>())
                sheet->SetTextureByName(s_MainTexName, static_cast<Texture2D*>(texture));
            sheet->SetVector(s_MainTexTexelSizeName, group.texelSize);
            // The sprite shaders scale positions by "_Flip" and colours by "_RendererColor";
            // tiles carry their own colour and transform in the vertices, so both are neutral.
            const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            sheet->SetVector(s_RendererColorName, one);
            sheet->SetVector(s_FlipName, one);
            device.SetShaderPropertiesShared(sheet);
        }
        if (group.maskInteraction != 0)
            ApplyMaskInteractionStencilState(device, GetMaskInteractionStencilState(group.maskInteraction));
        // The vertices are already in world space, so the node's matrix must not be applied a
        // second time.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        buffer->DrawChunk(chunk, uint32_t(channels), layout.channels, GroupDeclaration(layout), nullptr, 0);
        if (group.maskInteraction != 0)
            ApplyMaskInteractionStencilState(device, GetMaskInteractionStencilState(0));
        // Gives up the reference held since creation, and only after the draw, so the sheet is
        // alive while DrawChunk runs.
        if (sheet != nullptr)
            sheet->Release();
    }
    group.items.clear();
    group.vertexTotal = group.indexTotal = 0;
}

// Walks the nodes in the given order, sorting their chunk meshes into groups by texture. Between
// nodes at most one group stays open, which lets neighbouring nodes that share a texture end up in
// one draw.
void DrawNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, int32_t count, int32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    std::vector<MeshGroup> groups;
    for (int32_t n = 0; n < count; ++n)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[n]);
        const TilemapRenderNodeData* record = static_cast<const TilemapRenderNodeData*>(node.userData);
        if (record == nullptr)
            continue;
        // All open groups share one mask interaction, so checking the first is enough. A change
        // draws everything gathered so far, because the stencil state is set once per group.
        if (!groups.empty() && record->maskInteraction != groups.front().maskInteraction)
        {
            for (MeshGroup& group : groups)
                DrawGroup(*device, group, channels);
            groups.clear();
        }
        const TilemapChunkMesh* lastMesh = nullptr;
        for (int32_t c = 0; c < record->chunkCount; ++c)
        {
            const TilemapChunkRenderData* data = record->chunks[c];
            // Only this chunk's build job is waited for: others may still be building.
            data->WaitForBuild();
            for (const TilemapChunkMesh& mesh : data->meshes)
            {
                // A linear search by texture. Groups keep the order in which their textures first
                // appeared, and they are later drawn in that order.
                MeshGroup* group = nullptr;
                for (MeshGroup& candidate : groups)
                    if (candidate.texture == mesh.texture)
                    {
                        group = &candidate;
                        break;
                    }
                if (group == nullptr)
                {
                    // Growing the vector can move the groups, so the pointer is taken after the
                    // insertion. Texel size comes from the first mesh of the texture.
                    groups.emplace_back();
                    group = &groups.back();
                    group->texture = mesh.texture;
                    std::copy(mesh.texelSize, mesh.texelSize + 4, group->texelSize);
                    group->maskInteraction = record->maskInteraction;
                }
                // A group is drawn before it would pass both limits; and, so that 16-bit indices
                // never wrap, before its vertices alone would pass theirs.
                const bool bothPass = group->vertexTotal + mesh.vertices.size() > kTilemapBatchMaxVertices &&
                    group->indexTotal + mesh.indices.size() > kTilemapBatchMaxIndices;
                const bool verticesPass = group->vertexTotal + mesh.vertices.size() > kTilemapBatchMaxVertices;
                // The test comes before the mesh is added, so a full group is drawn without it and
                // then restarts with it. Two meshes of 40000 vertices become two draws, while
                // 65000 and 534 still share one. An empty group is not drawn, so a mesh is
                // accepted whatever its own size.
                if (!group->items.empty() && (bothPass || verticesPass))
                    DrawGroup(*device, *group, channels);
                group->items.push_back(GroupItem{&mesh, node.worldMatrix});
                group->vertexTotal += mesh.vertices.size();
                group->indexTotal += mesh.indices.size();
                lastMesh = &mesh;
            }
        }
        // Only the group of the node's last texture stays open for the next node.
        if (groups.size() > 1)
        {
            // False when the last mesh went into an earlier group. With textures A, B, A the
            // groups are A and B, the last mesh belongs to A, and so both are drawn and none stays
            // open.
            const bool keepLast = lastMesh != nullptr && groups.back().texture == lastMesh->texture;
            // Of three groups, this draws the first two when the last is kept and all three
            // otherwise. The next node's meshes therefore come after them.
            for (size_t g = 0; g + (keepLast ? 1 : 0) < groups.size(); ++g)
                DrawGroup(*device, groups[g], channels);
            if (keepLast)
            {
                // Moved out first, since clearing the vector would destroy the group along with
                // its gathered items.
                MeshGroup open = std::move(groups.back());
                groups.clear();
                groups.push_back(std::move(open));
            }
            else
                groups.clear();
        }
    }
    // Draws whatever the last node left open.
    for (MeshGroup& group : groups)
        DrawGroup(*device, group, channels);
}

// Main thread: the node, then the budget's eviction.
void ExtractTilemapRenderNodes(RenderNodeExtractionJob* job)
{
    RenderNodeQueue& queue = job->GetQueue();
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        // Stops at the first entry of another renderer type and leaves position on it, so this
        // function consumes only a run of tilemap entries.
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeTilemap)
            break;
        TilemapRenderer* renderer = static_cast<TilemapRenderer*>(entry.provider);
        const bool skipped = (entry.lodGroupWord & kSceneRendererRemovalPending) != 0;
        RenderNodeRequest request = job->MakeRequest(renderer);
        // Advanced before the checks below, so that each continue moves on to the next entry
        // instead of repeating this one.
        ++job->position;
        // Filtering out several materials here means AddAsRenderNode does not log its warning on
        // this path.
        if (skipped || renderer->GetMaterialCount() > 1 || renderer->CountVisibleChunks() == 0)
            continue;
        // With no free node left, the remaining tilemap entries are still consumed but produce
        // nothing.
        if (static_cast<uint32_t>(job->outputIndex) >= queue.GetSize())
            continue;
        request.nodeIndex = job->outputIndex;
        const int32_t written = renderer->AddAsRenderNode(queue, request);
        // Runs after the node has taken its references, so a chunk evicted from the cache stays
        // alive until the node's cleanup releases it.
        renderer->EvictChunks();
        if (written != -1)
        {
            // On failure outputIndex stays put, and the next renderer reuses the same slot.
            queue.GetNode(uint32_t(written)).flags = kRenderNodeFlagBatchable;
            job->outputIndex = written + 1;
        }
    }
}

// Workers leave the chunk cache to the main thread.
void ExtractTilemapRenderNodesInJob(RenderNodeExtractionJob* job)
{
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeTilemap)
            break;
        // Entries pending removal are passed over here too; the others are deferred rather than
        // turned into nodes on the worker.
        if ((entry.lodGroupWord & kSceneRendererRemovalPending) == 0)
            job->AddDeferredEntry();
        ++job->position;
    }
}

// Engine list 46: the visible tilemap renderers of the camera about to render.
void OnTilemapRenderersVisible(void* providers, void* count, void* cameraParameters, void*)
{
    const CullingParameters* culling = static_cast<const CullingParameters*>(cameraParameters);
    // The count travels in the pointer value itself and is not an address to read from.
    const int32_t n = int32_t(reinterpret_cast<uintptr_t>(count));
    if (culling == nullptr || providers == nullptr || n <= 0)
        return;
    RenderNodeProvider* const* list = static_cast<RenderNodeProvider* const*>(providers);
    for (int32_t i = 0; i < n; ++i)
    {
        Renderer* renderer = list[i] != nullptr ? list[i]->GetRendererComponent() : nullptr;
        // The type check guards the cast below, as the list may hold null providers or other
        // renderers.
        if (renderer != nullptr && renderer->IsDerivedFrom(TilemapRenderer::GetTypeRecord()))
            static_cast<TilemapRenderer*>(renderer)->PrepareChunks(culling->worldToClip);
    }
}
}

void RegisterTilemapDrawing()
{
    RegisterRenderNodeExtraction(kRendererTypeTilemap, ExtractTilemapRenderNodes, ExtractTilemapRenderNodesInJob, nullptr, nullptr);
    auto& list = GetEngineEventCallbacks().rendererCulling[kRendererTypeTilemap];
    // Checking first keeps the callback from being listed twice, and so from preparing chunks
    // twice, when registration is repeated.
    if (!list.IsRegistered(OnTilemapRenderersVisible))
        list.Register(OnTilemapRenderersVisible);
}

void UnregisterTilemapDrawing()
{
    auto& list = GetEngineEventCallbacks().rendererCulling[kRendererTypeTilemap];
    if (list.IsRegistered(OnTilemapRenderersVisible))
        list.Unregister(OnTilemapRenderersVisible);
}

// Draws one node alone, so meshes are merged only within that node.
void DrawTilemapRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    DrawNodes(queue, &nodeIndex, 1, channels);
}

// Keeps the order of the batch's pairs, which decides which nodes are neighbours and can share a
// draw.
void DrawTilemapRenderNodes(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    std::vector<uint32_t> indices;
    indices.reserve(size_t(batch.count));
    for (int32_t i = 0; i < batch.count; ++i)
        indices.push_back(uint32_t(batch.pairs[i].nodeIndex));
    DrawNodes(queue, indices.data(), int32_t(indices.size()), channels);
}

// Releases the node's chunk references and frees the pointer array. The record's own memory came
// from the request's allocator and is not freed here. Clearing userData makes a second call do
// nothing and makes DrawNodes skip the node.
void CleanupTilemapRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    TilemapRenderNodeData* record = static_cast<TilemapRenderNodeData*>(node.userData);
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < record->chunkCount; ++i)
        record->chunks[i]->Release();
    KAVRI_FREE(kMemTempJobAlloc, record->chunks);
    record->chunks = nullptr;
    record->chunkCount = 0;
    node.userData = nullptr;
}

// Fills the requested node and returns its index, or returns -1 with the node untouched. Once it
// succeeds, the cleanup callback must run to release the chunks.
int32_t TilemapRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (GetMaterialCount() > 1)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        const EngineString message = Format("%s has more than 1 material attached to its TilemapRenderer. Use Debug Inspector to reset the TilemapRenderer's material list.",
            gameObject != nullptr ? gameObject->GetName() : "");
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return -1;
    }
    const int64_t visible = CountVisibleChunks();
    // The upper bound matters because the chunk count is stored and passed on as a 32-bit integer.
    if (visible == 0 || request.allocator == nullptr || visible > INT32_MAX)
        return -1;
    void* memory = request.allocator->Allocate(sizeof(TilemapRenderNodeData));
    TilemapChunkRenderData** chunks =
        static_cast<TilemapChunkRenderData**>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(TilemapChunkRenderData*) * size_t(visible), 16));
    if (memory == nullptr || chunks == nullptr)
    {
        KAVRI_FREE(kMemTempJobAlloc, chunks);
        return -1;
    }
    TilemapRenderNodeData* record = new (memory) TilemapRenderNodeData{0, m_MaskInteraction, chunks};
    // The count starts at 0 and becomes the number actually collected, so drawing and cleanup
    // touch only the filled entries of the array.
    record->chunkCount = CollectVisibleChunks(chunks, int32_t(visible));
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    // The general fill comes first, so that the tilemap's own values below are the ones that
    // remain.
    FillNodeFromRenderer(node, *this, request);
    node.DisableProbes();
    node.firstSubMesh = 0;
    node.subMeshCount = 1;
    node.userData = record;
    node.callbacks.draw = DrawTilemapRenderNode;
    node.callbacks.drawBatched = DrawTilemapRenderNodes;
    node.callbacks.cleanup = CleanupTilemapRenderNode;
    node.flags = kRenderNodeFlagBatchable;
    return request.nodeIndex;
}
