// The mesh intermediate renderer: its pool, creation and render node.
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
MemoryPool* s_Pool = nullptr;

void CreatePool(void*)
{
    void* memory = KavriMallocAligned(sizeof(MemoryPool), kMemPoolAlloc, 16, __FILE__, __LINE__);
    s_Pool = new (memory) MemoryPool(kMemPoolAlloc, false, "MeshIntermediateRenderer", int(sizeof(MeshIntermediateRenderer)), 64 * 1024);
}

void DestroyPool(void*)
{
    if (s_Pool == nullptr)
        return;
    s_Pool->DeallocateAll();
    s_Pool->~MemoryPool();
    KavriFree(s_Pool, kMemPoolAlloc);
    s_Pool = nullptr;
}

// Made before and freed after the lists that hold its renderers.
RegisterRuntimeInitializeAndCleanup s_PoolLifetime(CreatePool, DestroyPool, -1);

void ReleaseMeshNodeDrawData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.userData != nullptr)
        MeshDrawData::Release(*static_cast<MeshDrawData*>(node.userData));
    node.userData = nullptr;
}

Material* ResolveMaterial(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}
} // namespace

void* MeshIntermediateRenderer::operator new(size_t size) noexcept
{
    return s_Pool != nullptr ? s_Pool->Allocate(uint32_t(size)) : nullptr;
}

void MeshIntermediateRenderer::operator delete(void* block)
{
    if (block != nullptr && s_Pool != nullptr)
        s_Pool->Deallocate(block);
}

MeshIntermediateRenderer::MeshIntermediateRenderer() : m_Mesh(nullptr), m_SubMeshIndex(0) {}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    m_ListNode.Unlink();
}

void MeshIntermediateRenderer::OnMeshDeleted(Mesh&)
{
    m_Mesh = nullptr;
}

void MeshIntermediateRenderer::AttachMesh(Mesh* mesh, int subMeshIndex)
{
    m_SubMeshIndex = subMeshIndex;
    if (mesh == nullptr)
        return;
    m_Mesh = mesh;
    mesh->AddListener(m_ListNode, this);
    if (subMeshIndex < 0 || size_t(subMeshIndex) >= mesh->GetSubMeshCount())
        m_SubMeshIndex = 0;
}

int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_Mesh == nullptr || request.allocator == nullptr)
        return -1;
    if (m_Mesh->GetDirtyFlags() != 0)
        m_Mesh->UploadMeshData(false);
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillNodeFromRenderer(node, *this, request);
    node.meshRenderID = m_Mesh->GetMeshID();
    node.firstSubMesh = uint16_t(m_SubMeshIndex);
    node.subMeshCount = 1;

    void* memory = request.allocator->Allocate(sizeof(MeshDrawData));
    if (memory == nullptr)
        return -1;
    MeshDrawData* data = new (memory) MeshDrawData();

    // Exactly one material entry: the material's state block, or the default material's when the
    // id resolves to nothing (the draw is not skipped).
    RenderNodeMaterial* entry = node.materialCount == 1 ? node.materials
                                                        : static_cast<RenderNodeMaterial*>(request.allocator->Allocate(sizeof(RenderNodeMaterial)));
    if (entry == nullptr)
        return -1;
    Material* material = ResolveMaterial(m_Material);
    if (material == nullptr)
        material = GetBuiltinDefaultMaterial();
    entry->state = material != nullptr ? material->AcquireStateBlock() : nullptr;
    entry->materialInstanceID = material != nullptr ? material->GetInstanceID() : 0;
    node.materials = entry;
    node.materialCount = 1;

    MeshDrawData::Init(*data, *m_Mesh, nullptr, 0, nullptr, nullptr);
    node.userData = data;
    node.customFlags = 3;
    node.callbacks.draw = DrawMeshNodeSingle;
    node.callbacks.drawBatched = DrawMeshNodesBatched;
    node.callbacks.cleanup = ReleaseMeshNodeDrawData;
    return request.nodeIndex;
}

IntermediateRenderers* GetIntermediateRendererList(int32_t cameraID)
{
    if (cameraID != 0)
    {
        PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers();
        return map != nullptr ? &map->GetOrCreate(cameraID) : nullptr;
    }
    SceneRendererTable* table = GetSceneRendererTable();
    return table != nullptr ? &table->GetIntermediateRenderers() : nullptr;
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& worldMatrix, Mesh* mesh, int32_t materialID, int layer,
    uint8_t shadowCastingMode, bool receiveShadows, int subMeshIndex, uint64_t sceneCullingMask, int32_t cameraID)
{
    IntermediateRenderers* list = GetIntermediateRendererList(cameraID);
    if (list == nullptr)
        return nullptr;
    const AABB localBounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->AttachMesh(mesh, subMeshIndex);
    renderer->Initialize(worldMatrix, localBounds, materialID, layer, sceneCullingMask, shadowCastingMode, receiveShadows);
    list->Add(renderer, 0);
    return renderer;
}
