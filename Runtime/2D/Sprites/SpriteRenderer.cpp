// The sprite renderer: its stored form, the link to its sprite, its local bounds, the render nodes
// it fills for renderer type 3 and their draws into the dynamic geometry buffer.
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteColliderTiling.h"

#include "Runtime/2D/Sprites/SpriteBatching.h"
#include "Runtime/2D/Sprites/SpriteRendererBinding.h"
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SpriteDrawData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/MainThread.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// The instanced fill reads a sprite node's data as a SpriteDrawData, so that comes first; the
// sprites' own instanced preparation finds the mesh record behind it.
struct SpriteNodeRecord
{
    SpriteDrawData sprite;
    MeshDrawData draw;
    // The renderer's mask interaction: none, visible inside or visible outside the masks.
    int32_t maskInteraction;
};
static_assert(offsetof(SpriteNodeRecord, sprite) == 0, "the instanced fill reads the node's data as SpriteDrawData");

namespace
{
// One sub-mesh, vertices and at least one index: what a sprite node draws.
bool IsCompleteSpriteMesh(const SharedMeshData& mesh)
{
    return mesh.subMeshes.size() == 1 && !mesh.indexBuffer.empty() && mesh.vertexData.GetVertexCount() != 0;
}

Object* ProduceSpriteRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SpriteRenderer), 16);
    return new (memory) SpriteRenderer(label);
}

const bool s_SpriteRendererFunctions = SetEngineClassFunctions(kTypeRecordSpriteRenderer, ProduceSpriteRenderer, sizeof(SpriteRenderer),
    SpriteRenderer::InitializeClass, nullptr, SpriteRenderer::CleanupClass);

// Sprite renderers extract in the jobs unless their sprite still needs its texture coordinates or
// buffers: jobs never upload, so such a renderer is deferred to the main thread.
template<bool kMainThread>
void ExtractSpriteRenderers(RenderNodeExtractionJob* job)
{
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeSprite)
            break;
        if ((entry.lodGroupWord & kSceneRendererRemovalPending) != 0)
        {
            ++job->position;
            continue;
        }
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(entry.provider);
        if (!kMainThread && !renderer->IsReadyForJobs())
        {
            job->AddDeferredEntry();
            ++job->position;
            continue;
        }
        if (kMainThread)
            renderer->PrepareSprite();
        // A stored mesh without its one sub-mesh or its indices cannot be drawn; say so and go on.
        const SpriteRenderData* drawn = renderer->GetDrawnRenderData();
        const SharedMeshData* mesh = drawn != nullptr ? drawn->GetMeshData() : nullptr;
        if (mesh != nullptr && !IsCompleteSpriteMesh(*mesh))
        {
            if (mesh->vertexData.GetVertexCount() != 0)
                ReportLogEntry(kSpriteIncompleteMeshMessage, 0, __FILE__, __LINE__, kLogModeWarning, renderer->GetInstanceID());
            ++job->position;
            continue;
        }
        RenderNodeRequest request = job->MakeRequest(renderer);
        const int32_t written = renderer->AddAsRenderNode(job->GetQueue(), request);
        if (written != -1)
        {
            // Runs are cut into batches of equal mask interaction by the sprites' own batched draw.
            job->GetQueue().GetNode(static_cast<uint32_t>(written)).flags = kRenderNodeFlagBatchable;
            job->outputIndex = written + 1;
        }
        ++job->position;
    }
}

int32_t s_MainTexName = -1;
int32_t s_RendererColorName = -1;
int32_t s_FlipName = -1;

SpriteRenderer* FindSpriteRenderer(GameObject& gameObject)
{
    return static_cast<SpriteRenderer*>(gameObject.GetComponentOfType(&kTypeRecordSpriteRenderer));
}

// The sprite renderer's answers to the 2D colliders: its tiling property, bounds and sprite, and the
// tiled collider layouts (SpriteColliderTiling.h).
class SpriteRendererTilingProvider final : public SpriteTilingProvider
{
public:
    bool GetTilingProperty(GameObject& gameObject, SpriteTilingProperty& out) const override
    {
        SpriteRenderer* renderer = FindSpriteRenderer(gameObject);
        if (renderer == nullptr)
            return false;
        renderer->GetTilingProperty(out);
        return true;
    }
    bool GetSpriteBounds(GameObject& gameObject, AABB& out) const override
    {
        SpriteRenderer* renderer = FindSpriteRenderer(gameObject);
        if (renderer == nullptr)
            return false;
        out = renderer->GetSpriteBounds(renderer->GetDrawMode());
        return true;
    }
    const Sprite* GetSprite(GameObject& gameObject) const override
    {
        SpriteRenderer* renderer = FindSpriteRenderer(gameObject);
        return renderer != nullptr ? renderer->GetLinkedSprite() : nullptr;
    }
    void GenerateTiledBoxColliderShape(JobFence& fence, const SpriteTilingProperty& property, float weldDistance, const Vector2f& lowerLeft,
        const Vector2f& upperRight, Polygon2D& out) const override
    {
        GenerateTiledBoxColliderShapeJob(fence, property, weldDistance, lowerLeft, upperRight, &out);
    }
    void GenerateTiledPolygonColliderShape(JobFence& fence, const SpriteTilingProperty& property, float mergeDistance, int minimumPointCount,
        const Polygon2D& source, Polygon2D& out) const override
    {
        GenerateTiledPolygonColliderShapeJobs(fence, property, mergeDistance, uint32_t(std::max(minimumPointCount, 0)), source, &out);
    }
};
const SpriteRendererTilingProvider s_TilingProvider;

void ResolvePropertyNames()
{
    if (s_MainTexName == -1)
    {
        s_MainTexName = PropertyNameToID("_MainTex");
        s_RendererColorName = PropertyNameToID("_RendererColor");
        s_FlipName = PropertyNameToID("_Flip");
    }
}
}

namespace
{
// The chunk layout sprites are written in: position, the renderer's colour as a 32-bit colour, and
// the texture coordinates the pass uses, packed in channel order.
struct SpriteChunkLayout
{
    uint32_t channels = 0;
    uint32_t copiedChannels = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
};

constexpr uint32_t kSpriteCopiedChannelBits = (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1) |
    (1u << kShaderChannelTexCoord2) | (1u << kShaderChannelTexCoord3);

bool MakeSpriteChunkLayout(const VertexData& vertices, uint32_t passChannels, SpriteChunkLayout& out)
{
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    if (registry == nullptr || !vertices.HasChannel(kShaderChannelVertex))
        return false;
    out.copiedChannels = passChannels & vertices.GetChannelMask() & kSpriteCopiedChannelBits;
    out.channels = out.copiedChannels | (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    VertexChannelLayout layout = {};
    uint32_t stride = 0;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    stride += 12;
    layout.channels[kShaderChannelColor] = ChannelInfo{0, uint8_t(stride), kVertexFormatColor, 4};
    stride += 4;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((out.copiedChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& source = vertices.GetChannel(c);
        layout.channels[c] = ChannelInfo{0, uint8_t(stride), source.format, source.dimension};
        stride += layout.channels[c].GetByteSize();
    }
    out.stride = stride;
    VertexFormat* format = registry->FindOrCreateFormat(layout);
    out.declaration = format != nullptr ? format->LookUpDeclaration(out.channels, nullptr, 0) : nullptr;
    return out.declaration != nullptr || GetGfxDevice() != nullptr;
}

uint32_t SpriteColorWord(const SpriteDrawData& sprite)
{
    // Shifted together rather than stored as bytes and read back as a word: the write loop reads
    // it at once, and a byte-wise store is not forwarded to a word load.
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float c = sprite.color[i];
        // NaN and out-of-range channels clamp rather than wrap.
        const uint32_t byte = c >= 1.0f ? 255u : (c > 0.0f ? uint32_t(c * 255.0f + 0.5f) : 0u);
        word |= byte << (8 * i);
    }
    if constexpr (std::endian::native == std::endian::big)
        word = ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
    return word;
}

// The mesh's 16-bit indices, or null when it has 32-bit ones (those are drawn alone, converted).
const uint16_t* SpriteIndices16(const SharedMeshData& mesh)
{
    return mesh.indexFormat == kMeshIndexFormat16 ? reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data()) : nullptr;
}

uint32_t SpriteIndexCount(const SharedMeshData& mesh)
{
    return uint32_t(mesh.indexBuffer.size() / (mesh.indexFormat == kMeshIndexFormat16 ? 2u : 4u));
}

void ApplySpriteStencil(GfxDevice& device, int32_t maskInteraction)
{
    if (maskInteraction != kSpriteMaskInteractionNone)
        ApplyMaskInteractionStencilState(device, GetMaskInteractionStencilState(maskInteraction));
}

void ResetSpriteStencil(GfxDevice& device, int32_t maskInteraction)
{
    if (maskInteraction != kSpriteMaskInteractionNone)
        ApplyMaskInteractionStencilState(device, GetMaskInteractionStencilState(kSpriteMaskInteractionNone));
}

// Where a mesh's positions and copied channels are, worked out once per mesh: the copied
// channels sit together in their stream, first to last (the layout only has channels the mesh has).
struct SpriteVertexReader
{
    const uint8_t* positions = nullptr;
    uint32_t positionStride = 0;
    const uint8_t* block = nullptr;
    uint32_t blockStride = 0;
    uint32_t blockBytes = 0;
    uint32_t count = 0;
};

SpriteVertexReader MakeSpriteVertexReader(const VertexData& vertices, uint32_t copiedChannels)
{
    SpriteVertexReader reader;
    const uint8_t* data = vertices.GetDataPtr();
    if (data == nullptr)
        return reader;
    const ChannelInfo* channels = vertices.GetChannels();
    const StreamInfo* streams = vertices.GetStreams();
    const ChannelInfo& position = channels[kShaderChannelVertex];
    reader.positions = data + streams[position.stream].offset + position.offset;
    reader.positionStride = streams[position.stream].stride;
    for (uint32_t bits = copiedChannels; bits != 0; bits &= bits - 1)
    {
        const ChannelInfo& channel = channels[std::countr_zero(bits)];
        if (reader.block == nullptr)
        {
            reader.block = data + streams[channel.stream].offset + channel.offset;
            reader.blockStride = streams[channel.stream].stride;
        }
        reader.blockBytes += channel.GetByteSize();
    }
    reader.count = vertices.GetVertexCount();
    return reader;
}

// The matrix's rows as the writer applies them, with the flips folded into the x and y columns.
struct SpriteVertexTransform
{
    float m[12];
    uint32_t color;
};

SpriteVertexTransform MakeSpriteVertexTransform(const Matrix4x4f& matrix, const SpriteDrawData& sprite)
{
    const float sx = sprite.flipX != 0 ? -1.0f : 1.0f;
    const float sy = sprite.flipY != 0 ? -1.0f : 1.0f;
    const float* m = matrix.m_Data;
    return SpriteVertexTransform{{m[0] * sx, m[1] * sx, m[2] * sx, m[4] * sy, m[5] * sy, m[6] * sy, m[8], m[9], m[10], m[12], m[13], m[14]},
        SpriteColorWord(sprite)};
}

// Writes the sprite's vertices in the chunk layout: positions mirrored by the flips and through the
// matrix, the colour word, the copied texture coordinates. Sprites are small and many, so this is
// one plain loop over what was worked out before it. Returns the end of what it wrote.
uint8_t* WriteSpriteVertices(uint8_t* out, const SpriteVertexReader& reader, const SpriteVertexTransform& transform)
{
    // Everything in locals: the output is written as bytes, which may alias anything, so values
    // read through a reference would be read again for every vertex.
    const uint8_t* positions = reader.positions;
    const uint8_t* block = reader.block;
    const uint32_t positionStride = reader.positionStride, blockStride = reader.blockStride, blockBytes = reader.blockBytes;
    const uint32_t count = reader.count, color = transform.color;
    const float m0 = transform.m[0], m1 = transform.m[1], m2 = transform.m[2], m4 = transform.m[3], m5 = transform.m[4], m6 = transform.m[5];
    const float m8 = transform.m[6], m9 = transform.m[7], m10 = transform.m[8], m12 = transform.m[9], m13 = transform.m[10], m14 = transform.m[11];
    for (uint32_t v = 0; v < count; ++v)
    {
        float x, y, z;
        std::memcpy(&x, positions, 4);
        std::memcpy(&y, positions + 4, 4);
        std::memcpy(&z, positions + 8, 4);
        const float wx = m0 * x + m4 * y + m8 * z + m12;
        const float wy = m1 * x + m5 * y + m9 * z + m13;
        const float wz = m2 * x + m6 * y + m10 * z + m14;
        std::memcpy(out, &wx, 4);
        std::memcpy(out + 4, &wy, 4);
        std::memcpy(out + 8, &wz, 4);
        std::memcpy(out + 12, &color, 4);
        out += 16;
        if (blockBytes == 8)
        {
            std::memcpy(out, block, 8);
            out += 8;
        }
        else if (blockBytes != 0)
        {
            std::memcpy(out, block, blockBytes);
            out += blockBytes;
        }
        positions += positionStride;
        block += blockStride;
    }
    return out;
}

uint8_t* WriteSpriteVertices(uint8_t* out, const Matrix4x4f& matrix, const VertexData& vertices, uint32_t copiedChannels,
    const SpriteDrawData& sprite)
{
    return WriteSpriteVertices(out, MakeSpriteVertexReader(vertices, copiedChannels), MakeSpriteVertexTransform(matrix, sprite));
}
}

// One sprite node: its vertices written into a dynamic chunk with the renderer's colour and flips,
// drawn under the device's current world matrix and the node's mask-interaction stencil test.
void DrawSpriteRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteNodeRecord* record = static_cast<const SpriteNodeRecord*>(node.userData);
    GfxDevice* device = GetGfxDevice();
    if (record == nullptr || record->draw.meshData == nullptr || device == nullptr)
        return;
    const SharedMeshData& mesh = *record->draw.meshData;
    const uint32_t vertexCount = mesh.vertexData.GetVertexCount();
    const uint32_t indexCount = SpriteIndexCount(mesh);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    SpriteChunkLayout layout;
    if (buffer == nullptr || vertexCount == 0 || indexCount == 0 || vertexCount > 65535 ||
        !MakeSpriteChunkLayout(mesh.vertexData, uint32_t(channels), layout))
        return;
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    if (!buffer->GetChunk(layout.stride, vertexCount, sizeof(uint16_t), indexCount, kPrimitiveTriangles, chunk))
        return;
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    if (const uint16_t* source = SpriteIndices16(mesh))
        std::memcpy(indices, source, size_t(indexCount) * sizeof(uint16_t));
    else
    {
        const uint32_t* wide = reinterpret_cast<const uint32_t*>(mesh.indexBuffer.data());
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(wide[i]);
    }
    WriteSpriteVertices(static_cast<uint8_t*>(chunk.vertices), Matrix4x4f::identity, mesh.vertexData, layout.copiedChannels, record->sprite);
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(node.customProperties);
    ApplySpriteStencil(*device, record->maskInteraction);
    buffer->DrawChunk(chunk, uint32_t(channels), layout.channels, layout.declaration, nullptr, 0);
    ResetSpriteStencil(*device, record->maskInteraction);
}

void DrawMaskedSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    DrawSpriteRenderNode(queue, nodeIndex, channels, subMeshIndex);
}

namespace
{
// What the batch writer needs of one node, gathered in one pass over the run: the nodes are large
// and the writer would otherwise read each one twice (for the cut and for the vertices).
struct SpriteBatchSource
{
    SpriteVertexTransform transform;
    const SharedMeshData* mesh;
    SpriteBatchItem item;
    uint32_t nodeIndex;
};

void GatherSpriteBatchSource(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, int32_t channels, SpriteBatchSource& out)
{
    const RenderNode& node = queue.GetNode(uint32_t(pair.nodeIndex));
    out.nodeIndex = uint32_t(pair.nodeIndex);
    const SpriteNodeRecord* record = static_cast<const SpriteNodeRecord*>(node.userData);
    if (record == nullptr || record->draw.meshData == nullptr)
    {
        out.mesh = nullptr;
        out.item = SpriteBatchItem{0, 0, 0, 0};
        return;
    }
    const SharedMeshData& mesh = *record->draw.meshData;
    out.mesh = &mesh;
    // 32-bit indices are drawn alone (the batch writes 16-bit ones).
    const uint32_t indexCount = SpriteIndices16(mesh) != nullptr ? SpriteIndexCount(mesh) : 0u;
    out.item = SpriteBatchItem{mesh.vertexData.GetVertexCount(), indexCount, mesh.vertexData.GetChannelMask() & uint32_t(channels),
        record->maskInteraction};
    out.transform = MakeSpriteVertexTransform(node.worldMatrix, record->sprite);
}

// One batch: every sprite transformed to world space with its colour and flips into one chunk of
// the dynamic geometry buffer and drawn with one call, under the batch's mask-interaction test.
void DrawSpriteBatch(GfxDevice& device, const RenderNodeQueue& queue, const SpriteBatchSource* sources, int32_t count, int32_t channels,
    uint32_t vertices, uint32_t indices)
{
    const int32_t maskInteraction = sources[0].item.maskInteraction;
    ApplySpriteStencil(device, maskInteraction);
    if (count == 1)
    {
        const RenderNode& node = queue.GetNode(sources[0].nodeIndex);
        device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        // The stencil state is already the batch's; the single draw sets and resets it again.
        if (sources[0].mesh != nullptr)
            DrawSpriteRenderNode(queue, sources[0].nodeIndex, channels, 0);
        ResetSpriteStencil(device, maskInteraction);
        return;
    }
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    SpriteChunkLayout layout;
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    if (buffer != nullptr && MakeSpriteChunkLayout(sources[0].mesh->vertexData, uint32_t(channels), layout) &&
        buffer->GetChunk(layout.stride, vertices, sizeof(uint16_t), indices, kPrimitiveTriangles, chunk))
    {
        uint8_t* vertexWrite = static_cast<uint8_t*>(chunk.vertices);
        uint16_t* indexWrite = static_cast<uint16_t*>(chunk.indices);
        uint32_t baseVertex = 0;
        const SharedMeshData* readerMesh = nullptr;
        SpriteVertexReader reader;
        for (int32_t i = 0; i < count; ++i)
        {
            const SpriteBatchSource& source = sources[i];
            // Sprites drawn many times share their mesh: its layout is looked at once per change.
            if (source.mesh != readerMesh)
            {
                readerMesh = source.mesh;
                reader = MakeSpriteVertexReader(readerMesh->vertexData, layout.copiedChannels);
            }
            const uint16_t* sourceIndices = SpriteIndices16(*readerMesh);
            for (uint32_t k = 0; k < source.item.indexCount; ++k)
                indexWrite[k] = uint16_t(sourceIndices[k] + baseVertex);
            indexWrite += source.item.indexCount;
            vertexWrite = WriteSpriteVertices(vertexWrite, reader, source.transform);
            baseVertex += source.item.vertexCount;
        }
        buffer->ReleaseChunk(chunk, vertices, indices);
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        buffer->DrawChunk(chunk, uint32_t(channels), layout.channels, layout.declaration, nullptr, 0);
        if (device.GetFrameStats().capturing)
        {
            device.GetFrameStats().dynamicBatches += 1;
            device.GetFrameStats().dynamicBatchedDrawCalls += count;
            device.GetFrameStats().dynamicBatchedVertices += int32_t(vertices);
            device.GetFrameStats().dynamicBatchedPrimitives += int32_t(indices / 3);
        }
    }
    ResetSpriteStencil(device, maskInteraction);
}

// One instance's geometry: the streams and range of its record's buffer set.
bool PrepareInstancedSpriteNode(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels, MeshBuffers& streams,
    DrawBuffersRange& range)
{
    const SpriteNodeRecord* record = static_cast<const SpriteNodeRecord*>(queue.GetNode(uint32_t(pair.nodeIndex)).userData);
    return record != nullptr && record->draw.meshData != nullptr && MeshDrawData::SetupDraw(record->draw, channels, 0, streams, range, false);
}

const PropertySheet* NeutralSpriteProperties()
{
    // Colour and flips are in the vertices, so the shader's per-renderer inputs stay neutral.
    static PropertySheet* s_Neutral = [] {
        ResolvePropertyNames();
        void* memory = KavriMallocAligned(sizeof(PropertySheet), kMemShader, alignof(PropertySheet), __FILE__, __LINE__);
        PropertySheet* sheet = new (memory) PropertySheet(kMemShader);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float noFlip[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        sheet->SetVector(s_RendererColorName, white);
        sheet->SetVector(s_FlipName, noFlip);
        return sheet;
    }();
    return s_Neutral;
}
}

void DrawSpriteNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& run, int32_t channels)
{
    // Instanced runs draw every sprite from its buffer set, colour and flips coming per instance
    // from the node's SpriteDrawData.
    if (run.state != nullptr && run.state->instancing != nullptr && run.state->instancing->layoutIndex != -1)
    {
        if (run.count > 0)
            run.state->instancing->DrawNodes(queue, run.pairs, run.count, uint32_t(channels), PrepareInstancedSpriteNode);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || run.count <= 0)
        return;
    const RenderNode& firstNode = queue.GetNode(uint32_t(run.pairs[0].nodeIndex));
    if (firstNode.customProperties != nullptr)
        device->SetShaderPropertiesShared(firstNode.customProperties);
    device->SetShaderPropertiesShared(NeutralSpriteProperties());
    const bool dynamicBatching = run.state == nullptr || run.state->dynamicBatching != 0;
    dynamic_array<SpriteBatchSource> sources(kMemTempAlloc);
    sources.resize_uninitialized(size_t(run.count));
    // The nodes are far apart: the ones a few steps ahead are fetched while this one is read.
    constexpr int32_t kPrefetchDistance = 16;
    for (int32_t i = 0; i < run.count; ++i)
    {
        if (i + kPrefetchDistance < run.count)
        {
            const RenderNode& ahead = queue.GetNode(uint32_t(run.pairs[i + kPrefetchDistance].nodeIndex));
            __builtin_prefetch(&ahead.worldMatrix);
            __builtin_prefetch(&ahead.userData);
        }
        GatherSpriteBatchSource(queue, run.pairs[i], channels, sources[size_t(i)]);
    }
    int32_t start = 0;
    while (start < run.count)
    {
        const SpriteBatchItem& first = sources[size_t(start)].item;
        int32_t end = start + 1;
        uint32_t vertices = first.vertexCount, indices = first.indexCount;
        if (dynamicBatching && IsSpriteBatchable(first))
        {
            while (end < run.count)
            {
                const SpriteBatchItem& next = sources[size_t(end)].item;
                if (!CanJoinSpriteBatch(first, vertices, indices, next))
                    break;
                vertices += next.vertexCount;
                indices += next.indexCount;
                ++end;
            }
        }
        DrawSpriteBatch(*device, queue, &sources[size_t(start)], end - start, channels, vertices, indices);
        start = end;
    }
}

void SpriteNodeCleanupCallback(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    SpriteNodeRecord* record = static_cast<SpriteNodeRecord*>(node.userData);
    if (record == nullptr)
        return;
    ReleaseSharedMeshData(record->draw.meshData);
    ReleaseSpriteGpuBuffers(record->draw.meshBuffers);
    record->draw.meshData = nullptr;
    record->draw.meshBuffers = nullptr;
}

const TypeRecord* SpriteRenderer::GetTypeRecord() { return &kTypeRecordSpriteRenderer; }

void SpriteRenderer::InitializeClass()
{
    RegisterSpriteRendererSpriteBinding();
    // A device reset takes every generated geometry's buffers with it; they are made again on the next draw.
    if (!GetGfxDeviceReleaseResourceCallbacks().IsRegistered(NineSliceRenderDataRegistry::DiscardAllGpuBuffers))
        GetGfxDeviceReleaseResourceCallbacks().Register(NineSliceRenderDataRegistry::DiscardAllGpuBuffers);
    SetSpriteTilingProvider(&s_TilingProvider);
    RegisterRenderNodeExtraction(kRendererTypeSprite, ExtractSpriteRenderers<true>, ExtractSpriteRenderers<false>, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeSprite, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
}

void SpriteRenderer::CleanupClass()
{
    UnregisterSpriteRendererSpriteBinding();
    GetGfxDeviceReleaseResourceCallbacks().Unregister(NineSliceRenderDataRegistry::DiscardAllGpuBuffers);
    if (GetSpriteTilingProvider() == &s_TilingProvider)
        SetSpriteTilingProvider(nullptr);
}

void SpriteRenderer::GetTilingProperty(SpriteTilingProperty& out) const
{
    out.drawMode = m_DrawMode;
    if (m_LinkedSprite == nullptr)
        return;
    const float ppu = m_LinkedSprite->GetPixelsToUnits();
    const float inverse = ppu > 0.0f && std::isfinite(ppu) ? 1.0f / ppu : 0.0f;
    const Vector4f& border = m_LinkedSprite->GetBorder();
    out.border = Vector4f(border.x * inverse, border.y * inverse, border.z * inverse, border.w * inverse);
    out.pivot = m_LinkedSprite->GetPivot();
    out.oldSize = Vector2f(m_LinkedSprite->GetRect().width * inverse, m_LinkedSprite->GetRect().height * inverse);
    out.newSize = m_Size;
    out.adaptiveTiling = m_SpriteTileMode == 1;
    out.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::SendTilingPropertyIfChanged()
{
    SpriteTilingProperty property;
    GetTilingProperty(property);
    if (m_TilingPropertySent && !SpriteTilingProperty::Differs(property, m_LastTilingProperty))
        return;
    m_LastTilingProperty = property;
    m_TilingPropertySent = true;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        MessageData data = {kSpriteTilingPropertyChange.parameterType, reinterpret_cast<intptr_t>(&property), 0};
        gameObject->SendMessage(kSpriteTilingPropertyChange, &data);
    }
}

namespace
{
dynamic_array<SpriteRenderData*>* s_NineSliceRenderData = nullptr;
}

bool NineSliceRenderDataRegistry::Add(SpriteRenderData* data)
{
    if (s_NineSliceRenderData == nullptr)
        s_NineSliceRenderData = KAVRI_NEW(dynamic_array<SpriteRenderData*>, kMemSprites)(kMemSprites);
    for (SpriteRenderData* entry : *s_NineSliceRenderData)
        if (entry == data)
        {
            WarningString(kNineSliceTwiceMessage);
            return false;
        }
    s_NineSliceRenderData->push_back(data);
    return true;
}

void NineSliceRenderDataRegistry::Remove(SpriteRenderData* data)
{
    if (s_NineSliceRenderData == nullptr)
        return;
    for (size_t i = 0; i < s_NineSliceRenderData->size(); ++i)
        if ((*s_NineSliceRenderData)[i] == data)
        {
            (*s_NineSliceRenderData)[i] = s_NineSliceRenderData->back();
            s_NineSliceRenderData->pop_back();
            return;
        }
}

size_t NineSliceRenderDataRegistry::GetCount() { return s_NineSliceRenderData != nullptr ? s_NineSliceRenderData->size() : 0; }

void NineSliceRenderDataRegistry::DiscardAllGpuBuffers()
{
    if (s_NineSliceRenderData != nullptr)
        for (SpriteRenderData* entry : *s_NineSliceRenderData)
            entry->DiscardGpuBuffers();
}

SpriteRenderer::SpriteRenderer(MemLabel label) : Renderer(label, kRendererTypeSprite)
{
    m_SpriteNode.owner = this;
    m_SlicedRenderData = KAVRI_NEW(SpriteRenderData, kMemSprites)();
    NineSliceRenderDataRegistry::Add(m_SlicedRenderData);
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    QueueBoundsUpdate();
}

SpriteRenderer::~SpriteRenderer()
{
    m_SpriteNode.Unlink();
    // A pending generation job writes into the block it holds; the render data goes after it.
    WaitForJobFence(m_GeometryFence);
    NineSliceRenderDataRegistry::Remove(m_SlicedRenderData);
    if (m_SlicedRenderData != nullptr)
        KAVRI_DELETE(m_SlicedRenderData, kMemSprites);
}

void SpriteRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    // Without the graphics settings (a scene woken before them) there is no default material.
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    if (settings != nullptr && (GetMaterialCount() == 0 || GetMaterial(0) == 0))
    {
        const int32_t material = settings->GetDefaultSpriteMaterial(false).GetInstanceID();
        if (material != 0)
        {
            if (GetMaterialCount() == 0)
                SetMaterialCount(1);
            SetMaterial(0, material);
        }
    }
    RefreshSpriteLink(true);
    RefreshSpriteGeometry();
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    WaitForJobFence(m_GeometryFence);
    if (m_SlicedRenderData != nullptr)
        m_SlicedRenderData->DiscardGpuBuffers();
    m_SpriteNode.Unlink();
    m_LinkedSprite = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    m_Sprite = spriteInstanceID;
    RefreshSpriteLink(true);
}

void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    if (mode != kSpriteDrawModeSimpleValue && m_LinkedSprite != nullptr && (m_LinkedSprite->GetRenderData().settingsRaw & kSpriteSettingTightMesh) != 0)
        ReportLogEntry(kSpriteTilingNeedsFullRectMessage, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    m_DrawMode = mode;
    AdjustScaleForDrawMode();
    UpdateLocalBounds();
    RefreshSpriteGeometry();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    UpdateLocalBounds();
    RefreshSpriteGeometry();
}

void SpriteRenderer::AdjustScaleForDrawMode()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_LinkedSprite == nullptr || transform == nullptr)
        return;
    const AABB& old = GetLocalAABB();
    for (float value : {old.m_Center.x, old.m_Center.y, old.m_Center.z, old.m_Extent.x, old.m_Extent.y, old.m_Extent.z})
        if (!std::isfinite(value))
            return;
    const AABB next = GetSpriteBounds(m_DrawMode);
    const Vector3f scale = transform->GetLocalScale();
    Vector3f adjusted = scale;
    // An axis whose new extent is zero (an empty sprite, a zero size or scale from data) keeps its
    // scale: dividing by it would write inf or NaN into the transform.
    if (next.m_Extent.x > 0.0f && std::isfinite(next.m_Extent.x))
        adjusted.x = (2.0f * old.m_Extent.x * scale.x) / (2.0f * next.m_Extent.x);
    if (next.m_Extent.y > 0.0f && std::isfinite(next.m_Extent.y))
        adjusted.y = (2.0f * old.m_Extent.y * scale.y) / (2.0f * next.m_Extent.y);
    if (!std::isfinite(adjusted.x) || !std::isfinite(adjusted.y) || (old.m_Extent.x <= 0.0f && old.m_Extent.y <= 0.0f))
        return;
    if (adjusted.x != scale.x || adjusted.y != scale.y)
        transform->SetLocalScale(adjusted);
}

bool SpriteRenderer::ShouldSupportTiling() const
{
    return m_LinkedSprite == nullptr || (m_LinkedSprite->GetRenderData().settingsRaw & kSpriteSettingTightMesh) == 0;
}

bool SpriteRenderer::DrawsGeneratedGeometry() const
{
    return m_DrawMode != kSpriteDrawModeSimpleValue && m_GeneratedGeometryValid;
}

const SpriteRenderData* SpriteRenderer::GetDrawnRenderData() const
{
    if (m_LinkedSprite == nullptr)
        return nullptr;
    return DrawsGeneratedGeometry() ? m_SlicedRenderData : &m_LinkedSprite->GetRenderData();
}

void SpriteRenderer::RefreshSpriteGeometry()
{
    SendTilingPropertyIfChanged();
    WaitForJobFence(m_GeometryFence);
    m_GeneratedGeometryValid = false;
    if (m_LinkedSprite == nullptr || m_SlicedRenderData == nullptr || m_DrawMode == kSpriteDrawModeSimpleValue || !ShouldSupportTiling())
        return;
    const SpriteRenderData& source = m_LinkedSprite->GetRenderData();
    if (source.ResolveTexture() == nullptr)
        return;
    // The placement is the sprite's; the mesh is generated.
    SpriteRenderData& target = *m_SlicedRenderData;
    target.texture = source.texture;
    target.alphaTexture = source.alphaTexture;
    target.textureRect = source.textureRect;
    target.textureRectOffset = source.textureRectOffset;
    target.atlasRectOffset = source.atlasRectOffset;
    target.uvTransform = source.uvTransform;
    target.downscaleMultiplier = source.downscaleMultiplier;
    target.settingsRaw = source.settingsRaw;
    SharedMeshData* writable = target.GetWritableMeshData();
    GenerateSpriteTiledRenderData(m_GeometryFence, writable, m_Size, m_DrawMode, m_SpriteTileMode == 1, m_AdaptiveModeThreshold, *m_LinkedSprite);
    // The generation wrote the texture coordinates itself.
    target.uvsDirty = false;
    target.buffersDirty = true;
    m_GeneratedGeometryValid = true;
}

AABB SpriteRenderer::GetSpriteBounds(int32_t drawMode) const
{
    if (m_LinkedSprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (drawMode == kSpriteDrawModeSimpleValue)
        return m_LinkedSprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
    // Sliced and tiled geometry covers m_Size around the sprite's pivot.
    const Vector2f& pivot = m_LinkedSprite->GetPivot();
    const float width = std::isfinite(m_Size.x) ? m_Size.x : 0.0f, height = std::isfinite(m_Size.y) ? m_Size.y : 0.0f;
    return MakeFlippedSpriteBox(-pivot.x * width, (1.0f - pivot.x) * width, -pivot.y * height, (1.0f - pivot.y) * height, m_FlipX, m_FlipY);
}

void SpriteRenderer::UpdateLocalBounds()
{
    SetLocalAABB(GetSpriteBounds(m_DrawMode));
    QueueBoundsUpdate();
}

void SpriteRenderer::ClearSpriteLink()
{
    m_LinkedSprite = nullptr;
    UpdateLocalBounds();
}

void SpriteRenderer::OnSpriteChanged()
{
    RefreshSpriteLink(true);
    RefreshSpriteGeometry();
}

void SpriteRenderer::RefreshSpriteLink(bool updateBounds)
{
    Sprite* sprite = ResolveSpriteInstanceID(m_Sprite);
    if (sprite != m_LinkedSprite || (sprite != nullptr && !m_SpriteNode.IsLinked()))
    {
        m_SpriteNode.Unlink();
        m_LinkedSprite = sprite;
        if (sprite != nullptr)
            sprite->AddUser(m_SpriteNode);
    }
    if (m_LinkedSprite != nullptr && !m_WasSpriteAssigned && m_LinkedSprite->GetRenderData().ResolveTexture() != nullptr)
    {
        // The size follows the first sprite whose texture is there.
        const float p = m_LinkedSprite->GetPixelsToUnits();
        if (p > 0.0f && std::isfinite(p))
            m_Size = Vector2f(m_LinkedSprite->GetRect().width / p, m_LinkedSprite->GetRect().height / p);
        m_WasSpriteAssigned = true;
    }
    if (updateBounds)
        UpdateLocalBounds();
}

bool SpriteRenderer::IsReadyForJobs() const
{
    if (m_LinkedSprite == nullptr)
        return true;
    // Workers never wait for the generation job: a pending one defers the renderer to the main thread.
    if (DrawsGeneratedGeometry())
        return HasFenceCompleted(m_GeometryFence) && !m_SlicedRenderData->buffersDirty;
    return m_LinkedSprite->AreGpuBuffersCurrent();
}

bool SpriteRenderer::PrepareSprite()
{
#if !defined(NDEBUG)
    // Only the serial pass prepares (and waits for the generation job); workers defer instead.
    if (!CurrentThreadIsMainThread())
        ReportAssertion("Sprite renderers are prepared on the main thread only", __FILE__, 0, __LINE__);
#endif
    if (m_LinkedSprite == nullptr)
        return false;
    if (DrawsGeneratedGeometry())
    {
        WaitForJobFence(m_GeometryFence);
        m_SlicedRenderData->UploadGpuBuffers();
        return !m_SlicedRenderData->buffersDirty;
    }
    if (m_LinkedSprite->AreGpuBuffersCurrent())
        return true;
    return m_LinkedSprite->PrepareForRendering(true);
}

PropertySheet* SpriteRenderer::BuildNodeProperties(Texture2D* texture)
{
    ResolvePropertyNames();
    void* memory = KavriMallocAligned(sizeof(PropertySheet), kMemShader, alignof(PropertySheet), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    PropertySheet* user = GetCustomProperties();
    PropertySheet* sheet = user != nullptr ? new (memory) PropertySheet(kMemShader, *user) : new (memory) PropertySheet(kMemShader);
    if (texture != nullptr)
        sheet->SetTextureByName(s_MainTexName, texture);
    // Colour and flips are written into the vertices; the shader's inputs stay neutral, so
    // sprites of different colours keep one property hash and batch together.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    sheet->SetVector(s_RendererColorName, white);
    const float noFlip[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    sheet->SetVector(s_FlipName, noFlip);
    return sheet;
}

int32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (GetMaterialCount() > 1)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        const EngineString message = Format(kSpriteRendererMaterialsMessage, gameObject != nullptr ? gameObject->GetName() : "");
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return -1;
    }
    if (m_LinkedSprite == nullptr || request.allocator == nullptr)
        return -1;
    const SpriteRenderData& data = *GetDrawnRenderData();
    if (DrawsGeneratedGeometry() ? (!HasFenceCompleted(m_GeometryFence) || data.buffersDirty) : !m_LinkedSprite->AreGpuBuffersCurrent())
        return -1;
    Texture2D* texture = data.ResolveTexture();
    if (texture == nullptr || data.GetMeshData() == nullptr || !IsCompleteSpriteMesh(*data.GetMeshData()) || data.GetGpuBuffers() == nullptr)
        return -1;
    void* memory = request.allocator->Allocate(sizeof(SpriteNodeRecord));
    if (memory == nullptr)
        return -1;
    PropertySheet* properties = BuildNodeProperties(texture);
    if (properties == nullptr)
        return -1;
    SpriteNodeRecord* record = new (memory) SpriteNodeRecord();
    record->draw = MeshDrawData{data.AcquireMeshData(), nullptr, data.AcquireGpuBuffers(), nullptr, GetInstanceID(), nullptr, nullptr};
    record->sprite = SpriteDrawData{{m_Color.r, m_Color.g, m_Color.b, m_Color.a}, uint8_t(m_FlipX ? 1 : 0), uint8_t(m_FlipY ? 1 : 0)};
    // Modes other than the three clip nothing.
    record->maskInteraction = m_MaskInteraction >= kSpriteMaskInteractionNone && m_MaskInteraction <= kSpriteMaskInteractionVisibleOutside
        ? m_MaskInteraction : kSpriteMaskInteractionNone;

    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    if (node.customProperties != nullptr)
        node.customProperties->Release();
    // The node holds the sheet's only reference.
    node.customProperties = properties;
    node.customPropertiesHash = properties->GetHash();
    node.customPropertiesLayoutHash = properties->GetLayoutHash();
    node.firstSubMesh = 0;
    node.subMeshCount = 1;
    // The batching key: nodes drawing one sprite's own mesh share it, so an instanced run draws
    // them with one set-up; generated geometry is each renderer's own (0: the record tells).
    node.meshRenderID = DrawsGeneratedGeometry() ? 0u : m_LinkedSprite->GetBatchIndex();
    node.userData = record;
    node.callbacks.cleanup = SpriteNodeCleanupCallback;
    node.callbacks.draw = record->maskInteraction == kSpriteMaskInteractionNone ? DrawSpriteRenderNode : DrawMaskedSpriteNode;
    node.callbacks.drawBatched = DrawSpriteNodesBatched;
    return request.nodeIndex;
}

template<typename TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TransferSpriteReference(transfer, m_Sprite);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Color, "m_Color");
        transfer.Align();
        transfer.Transfer(m_FlipX, "m_FlipX");
        transfer.Transfer(m_FlipY, "m_FlipY");
        transfer.Align();
        transfer.Transfer(m_DrawMode, "m_DrawMode");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
        transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
        transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    }
}

template void SpriteRenderer::Transfer(StreamWriteTransfer& transfer);
template void SpriteRenderer::Transfer(StreamReadTransfer& transfer);
template void SpriteRenderer::Transfer(PPtrRemapTransfer& transfer);
template void SpriteRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void SpriteRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)
