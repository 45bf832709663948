// The mesh renderer's mesh resolution and bounds, its messages from the mesh, and the render
// nodes it fills for type 1 of the render-node extraction.
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
    Object* ProduceMeshRenderer(MemLabel label, ObjectCreationMode)
    {
        // The memory is allocated first and the object constructed in place, with the same label
        // passed to both steps. The creation mode is ignored.
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(MeshRenderer), 16);
        return new (memory) MeshRenderer(label);
    }

    // The value itself is not needed: initialising it makes the registration run during static
    // initialisation.
    const bool s_MeshRendererFunctions = SetEngineClassFunctions(kTypeRecordMeshRenderer, ProduceMeshRenderer, sizeof(MeshRenderer),
        MeshRenderer::InitializeClass, nullptr, nullptr);

    // Id 0 means no mesh and skips the lookup. The type check guards the cast, because an id may
    // belong to an object of another class. The lookup can load the object, which is why
    // extraction uses the stored pointers instead.
    Mesh* ResolveMesh(int32_t id)
    {
        if (id == 0)
            return nullptr;
        Object* object = FindOrLoadObject(id);
        return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordMesh) ? static_cast<Mesh*>(object) : nullptr;
    }

    void HandleMeshDelete(Object* receiver, int, MessageData*) { static_cast<MeshRenderer*>(receiver)->OnMeshDeleted(); }
    void HandleMeshBounds(Object* receiver, int, MessageData*) { static_cast<MeshRenderer*>(receiver)->OnMeshBoundsChanged(); }
    // A modified mesh takes the same path as changed bounds, since the box is read from the mesh
    // anew each time.
    void HandleMeshModified(Object* receiver, int, MessageData*) { static_cast<MeshRenderer*>(receiver)->OnMeshBoundsChanged(); }

    // An extracted node may join a dynamic batch unless its tree sways in the wind, and may be
    // instanced unless it draws a range of a combined static mesh. Nodes added one by one outside
    // extraction keep the fill's 0.
    uint32_t ExtractedMeshNodeFlags(const MeshRenderer& renderer)
    {
        return (renderer.m_TreeWindFlag == 0 ? kRenderNodeFlagBatchable : 0u) | (renderer.IsStaticBatched() ? 0u : kRenderNodeFlagInstancing);
    }

    // Accepts null because either mesh of a renderer may be absent. Vertex or index data alone is
    // enough to count as pending.
    bool HasPendingUpload(const Mesh* mesh)
    {
        return mesh != nullptr && (mesh->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData)) != 0;
    }

    // Mesh renderers extract in the jobs unless a mesh still waits for its upload: jobs never
    // upload, so such a renderer is deferred to the main thread, which uploads both meshes first.
    // The meshes were resolved when the filter handed them over, so nothing is loaded. A renderer
    // whose removal waits for the table's lock to end (disabled or destroyed after culling) is
    // skipped.
    template<bool kMainThread>
    void ExtractMeshRenderers(RenderNodeExtractionJob* job)
    {
        // Handles the stretch of mesh renderers from the current position and stops at the first
        // entry of another type, leaving the position on it. Every path that stays in the loop
        // must advance the position, or the loop would not end.
        while (job->position < job->end)
        {
            const SceneRendererEntry& entry = job->CurrentEntry();
            if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeMesh)
                break;
            if ((entry.lodGroupWord & kSceneRendererRemovalPending) != 0)
            {
                ++job->position;
                continue;
            }
            MeshRenderer* renderer = static_cast<MeshRenderer*>(entry.provider);
            Mesh* meshes[2] = {renderer->GetResolvedMesh(), renderer->GetResolvedAdditionalMesh()};
            if (!kMainThread && (HasPendingUpload(meshes[0]) || HasPendingUpload(meshes[1])))
            {
                job->AddDeferredEntry();
                ++job->position;
                continue;
            }
            // Both meshes are uploaded here because AddAsRenderNode checks only the main one, not
            // the additional streams.
            for (Mesh* mesh : meshes)
                if (kMainThread && HasPendingUpload(mesh))
                    mesh->CreateMesh();
            RenderNodeRequest request = job->MakeRequest(renderer);
            const int32_t written = renderer->AddAsRenderNode(job->GetQueue(), request);
            // On -1 no node was written and outputIndex stays, so the slot is not counted as used.
            // After a write to node 7 it becomes 8.
            if (written != -1)
            {
                // Set after AddAsRenderNode, whose fill would otherwise reset the flags to 0.
                job->GetQueue().GetNode(static_cast<uint32_t>(written)).flags = ExtractedMeshNodeFlags(*renderer);
                job->outputIndex = written + 1;
            }
            ++job->position;
        }
    }

    // Primitive creation hands its built-in mesh to the filter and its default material to the
    // renderer through these.
    void SetPrimitiveSharedMesh(Component& meshFilter, int32_t meshInstanceID) { static_cast<MeshFilter&>(meshFilter).SetSharedMesh(meshInstanceID); }
    void SetPrimitiveMaterial(Component& renderer, int32_t index, int32_t materialInstanceID) { static_cast<Renderer&>(renderer).SetMaterial(index, materialInstanceID); }

    // Shared by all mesh renderers and read each time a node is filled. While it is null, nodes
    // get no draw callbacks from here.
    const MeshNodeDrawProvider* s_DrawProvider = nullptr;
}

// Only the pointer is kept, so the provider must outlive its use here or be replaced first. Null
// removes it.
void SetMeshNodeDrawProvider(const MeshNodeDrawProvider* provider)
{
    s_DrawProvider = provider;
}

const MeshNodeDrawProvider* GetMeshNodeDrawProvider()
{
    return s_DrawProvider;
}

const TypeRecord* MeshRenderer::GetTypeRecord() { return &kTypeRecordMeshRenderer; }

void MeshRenderer::InitializeClass()
{
    // The main-thread variant may upload meshes, the job variant defers instead; swapping the two
    // would make jobs upload.
    RegisterRenderNodeExtraction(kRendererTypeMesh, ExtractMeshRenderers<true>, ExtractMeshRenderers<false>, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeMesh, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
    // The current provider is read, changed in two places and written back, so that entries set by
    // others survive.
    PrimitiveProvider primitives = GetPrimitiveProvider();
    primitives.setSharedMesh = SetPrimitiveSharedMesh;
    primitives.setMaterial = SetPrimitiveMaterial;
    SetPrimitiveProvider(&primitives);
}

// The handlers cast their receiver to MeshRenderer without a check and rely on being registered
// under that type here.
void MeshRenderer::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordMeshRenderer, kDidModifyMeshDelete, HandleMeshDelete, &kTypeRecordMesh);
    table.RegisterMessageHandler(&kTypeRecordMeshRenderer, kDidModifyMeshBounds, HandleMeshBounds, nullptr);
    table.RegisterMessageHandler(&kTypeRecordMeshRenderer, kDidModifyMesh, HandleMeshModified, nullptr);
}

MeshRenderer::MeshRenderer(MemLabel label)
    : Renderer(label, kRendererTypeMesh)
    , m_TreeWindFlag(0)
    , m_CachedMesh(nullptr)
    , m_AdditionalStreamsMesh(nullptr)
    , m_CachedMeshID(0)
    , m_AdditionalVertexStreams(0)
{
    // The nodes point back at this renderer and are handed to the meshes by AddUser, so the
    // renderer must not move in memory while linked.
    m_MeshUserNode.owner = this;
    m_AdditionalStreamsUserNode.owner = this;
    // An empty box at the origin stands until a mesh is resolved.
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    QueueBoundsUpdate();
}

// Unlinks again even if CleanupBeforeDestroy has run, so Unlink has to accept a node that is
// already out of its list. A node left linked would leave the mesh pointing at freed memory.
MeshRenderer::~MeshRenderer()
{
    m_MeshUserNode.Unlink();
    m_AdditionalStreamsUserNode.Unlink();
}

// Transfer stores only the id of the additional streams; the pointers and the user links are made
// here, after the base class has loaded.
void MeshRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    UpdateCachedMesh();
}

// The links to the meshes go first, before the base class takes its own state down.
void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUserNode.Unlink();
    m_AdditionalStreamsUserNode.Unlink();
    Renderer::CleanupBeforeDestroy();
}

// Gives 0 unless the renderer has both a resolved mesh and a static batch range.
int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0;
}

template<typename TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // The id travels through a local PPtr. It is copied back only when the pass reads, so writing
    // leaves the member alone. The resolved pointer is not touched either way: UpdateCachedMesh
    // has to follow a change.
    PPtr<Mesh> additional(m_AdditionalVertexStreams);
    transfer.Transfer(additional, "m_AdditionalVertexStreams", kHideInEditorMask);
    bool storeReference = TransferFunction::IsReading();
    // For the remap pass the direction is known only at run time, so it is asked of the object.
    // The constexpr test keeps that call out of the other instantiations.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        storeReference = transfer.IsReadingReferences();
    if (storeReference)
        m_AdditionalVertexStreams = additional.GetInstanceID();
}

// The template body is in this source file, so each transfer type used elsewhere has to be
// instantiated here, or linking fails.
template void MeshRenderer::Transfer(StreamWriteTransfer& transfer);
template void MeshRenderer::Transfer(StreamReadTransfer& transfer);
template void MeshRenderer::Transfer(PPtrRemapTransfer& transfer);
template void MeshRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void MeshRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

void MeshRenderer::SetCachedMesh(int32_t meshInstanceID)
{
    // The id is stored even if it resolves to nothing now, so a later UpdateCachedMesh can still
    // find the mesh.
    m_CachedMeshID = meshInstanceID;
    UpdateCachedMesh();
}

// Resolves the id on each call and may load the mesh, unlike the pointer that extraction reads.
Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return ResolveMesh(m_AdditionalVertexStreams); }

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

// Turns both ids into pointers and relinks a user node only when its pointer changed. Each node is
// unlinked before AddUser, since it can be in one list at a time. The main mesh and the additional
// streams are handled apart, so replacing one keeps the other's link.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_CachedMeshID);
    Mesh* additional = ResolveMesh(m_AdditionalVertexStreams);
    if (mesh != m_CachedMesh)
    {
        // A statically batched range belongs to the mesh it was built for.
        if (IsStaticBatched() && m_CachedMesh != nullptr)
            ResetStaticBatchInfo();
        m_MeshUserNode.Unlink();
        m_CachedMesh = mesh;
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode, this);
    }
    if (additional != m_AdditionalStreamsMesh)
    {
        m_AdditionalStreamsUserNode.Unlink();
        m_AdditionalStreamsMesh = additional;
        if (additional != nullptr)
            additional->AddUser(m_AdditionalStreamsUserNode, this);
    }
    // Comes last because the bounds depend on the new mesh and on whether the static batch range
    // was reset above. It runs even if neither pointer changed.
    OnMeshBoundsChanged();
}

// Drops the pointer before the bounds are computed, so the dying mesh is not read and the box
// becomes empty. The id stays, and a later UpdateCachedMesh looks it up again.
void MeshRenderer::OnMeshDeleted()
{
    m_MeshUserNode.Unlink();
    m_CachedMesh = nullptr;
    OnMeshBoundsChanged();
}

void MeshRenderer::OnMeshBoundsChanged()
{
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_CachedMesh != nullptr)
        ComputeRendererMeshBounds(bounds, *this, *m_CachedMesh);
    SetLocalAABB(bounds);
    // Only the local box is computed here; the update that depends on it is queued.
    QueueBoundsUpdate();
}

// Returns the index of the node it filled, or -1 without a mesh or memory. Both failures are found
// before the node is touched, so the caller can use the slot for the next renderer.
int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // Extraction jobs defer a renderer whose mesh waits for its upload, so only the main thread
    // gets here with one.
    if (HasPendingUpload(m_CachedMesh))
        m_CachedMesh->CreateMesh();
    // A missing allocator is treated like a failed allocation. The draw data is constructed in the
    // allocator's memory, so it must not be released with delete.
    void* memory = request.allocator != nullptr ? request.allocator->Allocate(sizeof(MeshDrawData)) : nullptr;
    if (memory == nullptr)
        return -1;
    MeshDrawData* drawData = new (memory) MeshDrawData();
    MeshDrawData::Init(*drawData, *m_CachedMesh, m_AdditionalStreamsMesh, GetInstanceID(), nullptr, nullptr);

    GetTransformInfo();
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    // The common fill comes first; the mesh fields below are written over it.
    FillNodeFromRenderer(node, *this, request);
    if (IsStaticBatched())
    {
        // A batched renderer draws only its own part of the combined mesh: with first sub-mesh 5
        // and count 2 it draws 5 and 6.
        node.firstSubMesh = GetStaticBatchInfo().firstSubMesh;
        node.subMeshCount = GetStaticBatchInfo().subMeshCount;
        node.staticBatchSubMeshCount = GetStaticBatchInfo().subMeshCount;
    }
    else
    {
        node.firstSubMesh = 0;
        node.subMeshCount = static_cast<uint16_t>(m_CachedMesh->GetSubMeshCount());
    }
    node.meshRenderID = m_CachedMesh->GetMeshID();
    node.userData = drawData;
    // Set whether or not a draw provider exists, because the node now carries draw data in either
    // case.
    node.callbacks.cleanup = MeshNodeCleanupCallback;
    if (s_DrawProvider != nullptr)
    {
        node.callbacks.draw = s_DrawProvider->draw;
        node.callbacks.drawBatched = s_DrawProvider->drawBatched;
    }
    return request.nodeIndex;
}

// Merges the boxes of the sub-meshes a batched renderer draws. Boxes with x centre 1, extent 1 and
// centre 5, extent 2 span 0..2 and 3..7, so the result is centre 3.5, extent 3.5.
void ComputeRendererMeshBounds(AABB& out, const Renderer& renderer, const Mesh& mesh)
{
    const RendererStaticBatchInfo& batch = renderer.GetStaticBatchInfo();
    const SharedMeshData& data = mesh.GetSharedData();
    // A renderer without a batch range, or with one reaching past the mesh's sub-meshes, gets the
    // box of the whole mesh. This also keeps the indexing below within the array.
    if (batch.subMeshCount == 0 || batch.firstSubMesh + batch.subMeshCount > data.subMeshes.size())
    {
        out = mesh.GetLocalAABB();
        return;
    }
    const AABB& first = data.subMeshes[batch.firstSubMesh].localAABB;
    // Centre and extent cannot be merged directly, so the work is done on corners and turned back
    // at the end. Starting from the first box avoids mixing in the origin.
    Vector3f low = first.m_Center - first.m_Extent, high = first.m_Center + first.m_Extent;
    for (uint32_t i = batch.firstSubMesh + 1u; i < uint32_t(batch.firstSubMesh) + batch.subMeshCount; ++i)
    {
        const AABB& sub = data.subMeshes[i].localAABB;
        const Vector3f subLow = sub.m_Center - sub.m_Extent, subHigh = sub.m_Center + sub.m_Extent;
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], subLow[axis]);
            high[axis] = std::max(high[axis], subHigh[axis]);
        }
    }
    out = AABB((low + high) * 0.5f, (high - low) * 0.5f);
}
