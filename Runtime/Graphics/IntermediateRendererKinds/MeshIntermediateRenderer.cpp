// The mesh-bound intermediate renderers: their pools, creation, nodes and the indirect draws.
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/IntermediateRendererKinds/IntermediateRendererPool.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{
// Queues meshes for drawing in three ways: singly, as an instanced set, or with arguments read
// from a GPU buffer. Each Add function allocates a renderer from its kind's pool, attaches the
// mesh, initialises placement and bounds, and enqueues it. Later AddAsRenderNode goes through
// PrepareMeshNode, which fills the node and puts a MeshDrawData at the start of the node's record;
// each kind then adds its own fields and callbacks. The renderers hold bare mesh and argument
// pointers, so a mesh listener and the list of live indirect renderers clear them when their
// targets go away.
IntermediateRendererPool s_MeshPool = {"MeshIntermediateRenderer", int(sizeof(MeshIntermediateRenderer)), 64 * 1024, nullptr};
IntermediateRendererPool s_InstancedPool = {"InstancedMeshIntermediateRenderer", int(sizeof(InstancedMeshIntermediateRenderer)),
    64 * int(sizeof(InstancedMeshIntermediateRenderer)), nullptr};
IntermediateRendererPool s_IndirectPool = {"IndirectMeshIntermediateRenderer", int(sizeof(IndirectMeshIntermediateRenderer)),
    64 * int(sizeof(IndirectMeshIntermediateRenderer)), nullptr};

// Made before and freed after the lists that hold their renderers.
RegisterRuntimeInitializeAndCleanup s_MeshPoolLifetime(CreateIntermediateRendererPool, DestroyIntermediateRendererPool, -1, &s_MeshPool);
RegisterRuntimeInitializeAndCleanup s_InstancedPoolLifetime(CreateIntermediateRendererPool, DestroyIntermediateRendererPool, -1, &s_InstancedPool);
RegisterRuntimeInitializeAndCleanup s_IndirectPoolLifetime(CreateIntermediateRendererPool, DestroyIntermediateRendererPool, -1, &s_IndirectPool);

// The indirect renderers alive, main thread only. Never destroyed, so lists emptied late at exit
// still find it.
dynamic_array<IndirectMeshIntermediateRenderer*>& LiveIndirectRenderers()
{
    typedef dynamic_array<IndirectMeshIntermediateRenderer*> Renderers;
    // Raw bytes have no destructor, so placing the array in them keeps it from being torn down
    // with the other statics.
    alignas(Renderers) static unsigned char s_Storage[sizeof(Renderers)];
    static Renderers* const s_Renderers = new (s_Storage) Renderers(kMemRenderer);
    return *s_Renderers;
}

// Keeps the caller's concrete type. Null means the renderer has already been destroyed by
// EnqueueIntermediateRenderer, so callers simply pass the result on.
template<typename Renderer>
Renderer* Enqueue(Renderer* renderer, int32_t cameraID)
{
    return EnqueueIntermediateRenderer(renderer, cameraID) ? renderer : nullptr;
}

// Indirect draws start from instance 0 with the facing the matrices give.
void BeginIndirectDraws(GfxDevice& device)
{
    static FastPropertyName s_BaseInstanceID("kavri_BaseInstanceID");
    device.SetNegativeScaleWinding(false, 0);
    PropertySheet base(kMemTempAlloc);
    base.SetFloat(s_BaseInstanceID.index, 0.0f);
    // The sheet is a local that dies when this function returns, so its values have to be copied
    // by the device rather than shared.
    device.SetShaderPropertiesCopied(base);
}

// Draws one node, or nothing when it has no record, no arguments, or SetupDraw refuses the
// sub-mesh. BeginIndirectDraws must have run on the device first.
void DrawIndirectNode(GfxDevice& device, const RenderNode& node, int32_t channels, int32_t subMeshIndex)
{
    const IndirectMeshNodeRecord* record = static_cast<const IndirectMeshNodeRecord*>(node.userData);
    if (record == nullptr || record->arguments == nullptr)
        return;
    MeshBuffers streams = {};
    DrawBuffersRange range;
    if (!MeshDrawData::SetupDraw(record->drawData, uint32_t(channels), subMeshIndex, streams, range, false))
        return;
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(node.customProperties);
    VertexStreamSource sources[kMaxVertexStreams];
    for (int32_t s = 0; s < streams.streamCount && s < kMaxVertexStreams; ++s)
        sources[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
    // Of the range only the topology is passed on; the counts of an indirect draw come from the
    // argument buffer, starting at the record's offset.
    device.DrawBuffersIndirect(streams.indexBuffer, sources, streams.streamCount, streams.vertexDeclaration, uint32_t(channels),
        GfxPrimitiveType(range.topology), record->arguments, record->argumentOffset);
}
} // namespace

// These operators are noexcept, so when the pool gives null the new expression yields null without
// running the constructor. That is why the Add functions test the result of new.
void* MeshIntermediateRenderer::operator new(size_t size) noexcept { return AllocateIntermediateRenderer(s_MeshPool, size); }
void MeshIntermediateRenderer::operator delete(void* block) { DeallocateIntermediateRenderer(s_MeshPool, block); }
void* InstancedMeshIntermediateRenderer::operator new(size_t size) noexcept { return AllocateIntermediateRenderer(s_InstancedPool, size); }
void InstancedMeshIntermediateRenderer::operator delete(void* block) { DeallocateIntermediateRenderer(s_InstancedPool, block); }
void* IndirectMeshIntermediateRenderer::operator new(size_t size) noexcept { return AllocateIntermediateRenderer(s_IndirectPool, size); }
void IndirectMeshIntermediateRenderer::operator delete(void* block) { DeallocateIntermediateRenderer(s_IndirectPool, block); }

IndirectMeshIntermediateRenderer::IndirectMeshIntermediateRenderer(GfxBuffer* arguments, uint32_t argumentOffset)
    : m_Arguments(arguments), m_ArgumentOffset(argumentOffset)
{
    // Registered so that ForgetIndirectMeshArguments can find this renderer when its buffer goes
    // away.
    LiveIndirectRenderers().push_back(this);
}

IndirectMeshIntermediateRenderer::~IndirectMeshIntermediateRenderer()
{
    dynamic_array<IndirectMeshIntermediateRenderer*>& renderers = LiveIndirectRenderers();
    for (size_t i = 0; i < renderers.size(); ++i)
        if (renderers[i] == this)
        {
            // The last entry fills the gap, so removal does not shift the rest but changes the
            // order: removing A from A, B, C leaves C, B.
            renderers[i] = renderers.back();
            renderers.pop_back();
            break;
        }
}

// To be called when an argument buffer goes away. Renderers that used it stay queued with null
// arguments, and their AddAsRenderNode then returns -1.
void ForgetIndirectMeshArguments(const GfxBuffer* arguments)
{
    if (arguments == nullptr)
        return;
    for (IndirectMeshIntermediateRenderer* renderer : LiveIndirectRenderers())
        if (renderer->m_Arguments == arguments)
            renderer->m_Arguments = nullptr;
}

// Leaves the mesh's listener list, which would otherwise keep a link to a destroyed renderer.
MeshBoundIntermediateRenderer::~MeshBoundIntermediateRenderer()
{
    m_ListNode.Unlink();
}

// The renderer does not own the mesh. It stays queued after this, but PrepareMeshNode returns null
// for it and no node is added.
void MeshBoundIntermediateRenderer::OnMeshDeleted(Mesh&)
{
    m_Mesh = nullptr;
}

// Stores the mesh and listens for its deletion. A null mesh is accepted and leaves the renderer
// without anything to draw.
void MeshBoundIntermediateRenderer::AttachMesh(Mesh* mesh, int subMeshIndex, bool clamp)
{
    m_SubMeshIndex = subMeshIndex;
    if (mesh == nullptr)
        return;
    m_Mesh = mesh;
    mesh->AddListener(m_ListNode, this);
    // With 3 sub-meshes, indices 0 to 2 are kept, while 3 or -1 becomes 0. Without clamp the index
    // stays as given.
    if (clamp && (subMeshIndex < 0 || size_t(subMeshIndex) >= mesh->GetSubMeshCount()))
        m_SubMeshIndex = 0;
}

// Does the part of AddAsRenderNode common to the three kinds. The record type behind recordSize
// must begin with its MeshDrawData, because userData points at that object and is later cast to
// the whole record. Null means that no node should be reported.
RenderNode* MeshBoundIntermediateRenderer::PrepareMeshNode(RenderNodeQueue& queue, const RenderNodeRequest& request, size_t recordSize)
{
    if (m_Mesh == nullptr || request.allocator == nullptr)
        return nullptr;
    // Pending changes are uploaded before the mesh's ID and draw data are taken for the node.
    if (m_Mesh->GetDirtyFlags() != 0)
        m_Mesh->UploadMeshData(false);
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    node.meshRenderID = m_Mesh->GetMeshID();
    node.firstSubMesh = uint16_t(m_SubMeshIndex);
    node.subMeshCount = 1;
    void* memory = request.allocator->Allocate(recordSize);
    if (memory == nullptr)
        return nullptr;
    // Only the MeshDrawData at the front is constructed; the caller has to set the remaining
    // fields of a larger record itself.
    MeshDrawData* data = new (memory) MeshDrawData();
    MeshDrawData::Init(*data, *m_Mesh, nullptr, 0, nullptr, nullptr);
    node.userData = data;
    node.callbacks.cleanup = MeshNodeCleanupCallback;
    return &node;
}

// Besides the shared preparation, this kind settles the node's material itself. An entry already
// on the node is reused and overwritten; with any other count a new one is allocated.
int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    RenderNode* node = PrepareMeshNode(queue, request, sizeof(MeshDrawData));
    if (node == nullptr)
        return -1;
    // Exactly one material entry: the material's state block, or the default material's when the
    // id resolves to nothing (the draw is not skipped).
    RenderNodeMaterial* entry = node->materialCount == 1 ? node->materials
                                                         : static_cast<RenderNodeMaterial*>(request.allocator->Allocate(sizeof(RenderNodeMaterial)));
    if (entry == nullptr)
        return -1;
    Material* material = FindIntermediateRendererMaterial(m_Material);
    if (material == nullptr)
        material = GetBuiltinDefaultMaterial();
    // When not even the default material exists, the entry gets a null state and id 0, and the
    // node is still returned.
    entry->state = material != nullptr ? material->AcquireStateBlock() : nullptr;
    entry->materialInstanceID = material != nullptr ? material->GetInstanceID() : 0;
    node->materials = entry;
    node->materialCount = 1;
    node->customFlags = 3;
    node->callbacks.draw = DrawMeshNodeSingle;
    node->callbacks.drawBatched = DrawMeshNodesBatched;
    return request.nodeIndex;
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    // Drops the reference handed over at construction. Nodes already made hold their own and are
    // not affected.
    if (m_InstanceProperties != nullptr)
        m_InstanceProperties->Release();
    m_InstanceProperties = nullptr;
}

int32_t InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    RenderNode* node = PrepareMeshNode(queue, request, sizeof(InstancedMeshNodeRecord));
    if (node == nullptr)
        return -1;
    InstancedMeshNodeRecord* record = static_cast<InstancedMeshNodeRecord*>(node->userData);
    record->instanceProperties = m_InstanceProperties;
    // The node needs its own reference because the renderer may be destroyed before the node is
    // drawn. IntermediateNodeCleanup releases it.
    if (m_InstanceProperties != nullptr)
        m_InstanceProperties->AddRef();
    node->customFlags = 2;
    // The single draw does nothing: instances are drawn only through the batched callback, which
    // receives the batch state that holds the instancing object.
    node->callbacks.draw = IntermediateNodeNoOp;
    node->callbacks.drawBatched = IntermediateNodeDrawBatch;
    // Replaces the cleanup set by PrepareMeshNode, since the property sheet has to be released
    // along with the mesh data.
    node->callbacks.cleanup = IntermediateNodeCleanup;
    return request.nodeIndex;
}

int32_t IndirectMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    // Arguments are null once ForgetIndirectMeshArguments has matched their buffer, and then there
    // is nothing to draw from.
    if (m_Arguments == nullptr)
        return -1;
    RenderNode* node = PrepareMeshNode(queue, request, sizeof(IndirectMeshNodeRecord));
    if (node == nullptr)
        return -1;
    IndirectMeshNodeRecord* record = static_cast<IndirectMeshNodeRecord*>(node->userData);
    // Copied into the record because the draw callbacks see only the node, not the renderer. The
    // cleanup callback from PrepareMeshNode is kept, as these two fields hold no reference.
    record->arguments = m_Arguments;
    record->argumentOffset = m_ArgumentOffset;
    node->customFlags = 4;
    node->callbacks.draw = DrawIndirectMeshNode;
    node->callbacks.drawBatched = DrawIndirectMeshNodesBatched;
    return request.nodeIndex;
}

void IntermediateNodeNoOp(const RenderNodeQueue&, uint32_t, int32_t, int32_t) {}

// Issues one instanced draw for each node of the batch, with the matrices and values in that
// node's sheet. Without an instancing object in the batch state nothing is drawn.
void IntermediateNodeDrawBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    InstancedDrawBatch* instancing = batch.state != nullptr ? batch.state->instancing : nullptr;
    if (instancing == nullptr)
        return;
    for (int32_t i = 0; i < batch.count; ++i)
    {
        const InstancedMeshNodeRecord* record = static_cast<const InstancedMeshNodeRecord*>(queue.GetNode(uint32_t(batch.pairs[i].nodeIndex)).userData);
        MeshBuffers streams = {};
        DrawBuffersRange range;
        // A node without a sheet or a drawable sub-mesh is passed over, and the rest of the batch
        // still draws.
        if (record == nullptr || record->instanceProperties == nullptr
            || !MeshDrawData::SetupDraw(record->drawData, uint32_t(channels), batch.pairs[i].subMeshIndex, streams, range, false))
            continue;
        instancing->Draw(*record->instanceProperties, streams, range, uint32_t(channels));
    }
}

// Undoes both acquisitions of the instanced node: the mesh draw data and the sheet reference.
// userData ends null, so a repeated call finds no record and releases nothing.
void IntermediateNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (InstancedMeshNodeRecord* record = static_cast<InstancedMeshNodeRecord*>(node.userData))
    {
        MeshDrawData::Release(record->drawData);
        if (record->instanceProperties != nullptr)
            record->instanceProperties->Release();
        record->instanceProperties = nullptr;
    }
    node.userData = nullptr;
}

void DrawIndirectMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BeginIndirectDraws(*device);
    DrawIndirectNode(*device, queue.GetNode(nodeIndex), channels, subMeshIndex);
}

void DrawIndirectMeshNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0)
        return;
    // The shared setup runs once for the whole batch, where DrawIndirectMeshNode runs it for its
    // single node.
    BeginIndirectDraws(*device);
    for (int32_t i = 0; i < batch.count; ++i)
        DrawIndirectNode(*device, queue.GetNode(uint32_t(batch.pairs[i].nodeIndex)), channels, batch.pairs[i].subMeshIndex);
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& worldMatrix, Mesh* mesh, int32_t materialID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, int subMeshIndex, uint64_t sceneCullingMask, int32_t cameraID)
{
    // A null mesh gets empty bounds at the origin. The renderer is still created and queued, but
    // never yields a node.
    const AABB localBounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->AttachMesh(mesh, subMeshIndex, true);
    renderer->Initialize(worldMatrix, localBounds, materialID, layer, sceneCullingMask, shadowCastingMode, receiveShadows);
    return Enqueue(renderer, cameraID);
}

InstancedMeshIntermediateRenderer* AddInstancedMeshIntermediateRenderer(Mesh* mesh, int subMeshIndex, int32_t materialID,
    uint8_t shadowCastingMode, bool receiveShadows, int layer, uint64_t sceneCullingMask, int32_t cameraID, const Matrix4x4f* matrices,
    int instanceCount, const PropertySheet* block)
{
    // The matrices are reinterpreted as a flat float array below, so padding in the type would
    // shift every instance after the first.
    static_assert(sizeof(Matrix4x4f) == 64, "instance matrices are read as 16 floats each");
    if (instanceCount <= 0 || matrices == nullptr)
        return nullptr;
    const AABB local = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const float infinity = std::numeric_limits<float>::infinity();
    // Starting from inverted infinities lets the first instance set both corners without a special
    // case.
    Vector3f low(infinity, infinity, infinity), high(-infinity, -infinity, -infinity);
    for (int i = 0; i < instanceCount; ++i)
    {
        AABB moved;
        TransformAABB(local, matrices[i], moved);
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], moved.m_Center[axis] - moved.m_Extent[axis]);
            high[axis] = std::max(high[axis], moved.m_Center[axis] + moved.m_Extent[axis]);
        }
    }
    // Two instances of a box with extent 1, moved to x = 0 and x = 10, give low -1 and high 11, so
    // centre 5 and extent 6 on that axis.
    const Vector3f centre = (low + high) * 0.5f, extent = (high - low) * 0.5f;

    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemShader);
    if (sheet == nullptr)
        return nullptr;
    SetInstanceMatrixArray(*sheet, reinterpret_cast<const float*>(matrices), instanceCount, block);
    InstancedMeshIntermediateRenderer* renderer = new InstancedMeshIntermediateRenderer(sheet);
    if (renderer == nullptr)
    {
        // The constructor did not run, so nobody else has taken over the sheet's reference.
        sheet->Release();
        return nullptr;
    }
    renderer->AttachMesh(mesh, subMeshIndex, false);
    Matrix4x4f placement;
    // The renderer's own matrix only moves origin-centred bounds to the middle of all instances.
    // The real instance placements are in the sheet.
    placement.SetTranslate(centre);
    renderer->Initialize(placement, AABB(Vector3f(0, 0, 0), extent), materialID, layer, sceneCullingMask, shadowCastingMode, receiveShadows);
    return Enqueue(renderer, cameraID);
}

// Bounds come from the caller rather than the mesh, as the instance placements are not known here.
// They are split into a translation to their centre and an origin-centred box.
IndirectMeshIntermediateRenderer* AddIndirectMeshIntermediateRenderer(Mesh* mesh, int subMeshIndex, int32_t materialID, const AABB& bounds,
    PropertySheet* block, uint8_t shadowCastingMode, bool receiveShadows, int layer, uint64_t sceneCullingMask, int32_t cameraID,
    GfxBuffer* arguments, uint32_t argumentOffset)
{
    if (arguments == nullptr)
        return nullptr;
    IndirectMeshIntermediateRenderer* renderer = new IndirectMeshIntermediateRenderer(arguments, argumentOffset);
    if (renderer == nullptr)
        return nullptr;
    renderer->AttachMesh(mesh, subMeshIndex, false);
    Matrix4x4f placement;
    placement.SetTranslate(bounds.m_Center);
    renderer->Initialize(placement, AABB(Vector3f(0, 0, 0), bounds.m_Extent), materialID, layer, sceneCullingMask, shadowCastingMode, receiveShadows);
    if (block != nullptr)
    {
        // The block's hash is brought up to date before the renderer is given the block.
        block->UpdateHash();
        renderer->SetPropertyBlock(*block);
    }
    return Enqueue(renderer, cameraID);
}
