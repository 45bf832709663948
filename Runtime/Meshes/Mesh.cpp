// Mesh: construction, the copy-on-write rule of its two shared records, change notification of
// its users and listeners, collision-mesh caching, and its production through the type registry.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataCopy.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/StaticSingleton.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/SerializedCopy.h"

#include <new>

MessageIdentifier kDidModifyMesh("OnDidModifyMesh", 0);
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds", 0);
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete", 0, &kTypeRecordMesh);

namespace
{
// The cooking options every mesh asks the physics module for.
const int kCollisionCookingOptions = 14;

struct MeshIDGenerator : VersionedIndexPool
{
    MeshIDGenerator() : VersionedIndexPool(kMemGeometry) {}
};

// The instance pointer starts out null, so GetMeshIDGenerator can answer null; the mesh methods
// test for that before they allocate or free an ID.
StaticSingletonRecord s_MeshIDGeneratorRecord = {nullptr, kMemGeometry, 16, "Mesh", "MeshIDGenerator"};
const uint64_t s_MeshIDGeneratorRegistration = RegisterStaticSingleton<MeshIDGenerator>(s_MeshIDGeneratorRecord, 0);

Object* ProduceMesh(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(Mesh), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Mesh(label) : nullptr;
}

const bool s_MeshFunctions = SetEngineClassFunctions(kTypeRecordMesh, ProduceMesh, sizeof(Mesh));

SharedMeshData* NewSharedMeshData(MemLabel label)
{
    return KAVRI_NEW(SharedMeshData, label)(label);
}
}

VersionedIndexPool* GetMeshIDGenerator()
{
    return static_cast<MeshIDGenerator*>(s_MeshIDGeneratorRecord.instance);
}

SharedMeshData::SharedMeshData(MemLabel label)
    : memLabel(label), refCount(1), indexBuffer(kMemVertexData), subMeshes(label), bindPoses(kMemVertexData),
      skin(kMemVertexData), skin2(kMemVertexData), skin1(kMemVertexData), indexFormat(kMeshIndexFormat16)
{
    vertexData.SetOwnerLabel(label);
}

SharedMeshData* CopySharedMeshData(const SharedMeshData& old, MemLabel label)
{
    SharedMeshData* copy = NewSharedMeshData(label);
    if (copy == nullptr)
        return nullptr;
    copy->memLabel = old.memLabel;
    {
        // The copy is built in a temporary and swapped in, so the temporary takes the record's
        // former empty data and frees it at the end of the block.
        VertexData vertices(old.vertexData, old.vertexData.GetChannelMask(), old.vertexData.GetOwnerLabel());
        copy->vertexData.Swap(vertices);
    }
    copy->indexBuffer.assign(old.indexBuffer.begin(), old.indexBuffer.end());
    copy->subMeshes.assign(old.subMeshes.begin(), old.subMeshes.end());
    copy->bindPoses.assign(old.bindPoses.begin(), old.bindPoses.end());
    copy->skin.assign(old.skin.begin(), old.skin.end());
    copy->skin2.assign(old.skin2.begin(), old.skin2.end());
    copy->skin1.assign(old.skin1.begin(), old.skin1.end());
    copy->indexFormat = old.indexFormat;
    return copy;
}

bool SharedMeshData::ResizeVertices(uint32_t vertexCount)
{
    constexpr uint32_t kPositionAndUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    // Every channel except positions and the first UV set is removed: a mesh with positions,
    // normals and colours keeps its positions, loses the other two and gains a UV channel.
    const uint32_t remove = vertexData.GetChannelMask() & ~kPositionAndUV;
    return vertexData.Resize(vertexCount, kPositionAndUV, remove, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats);
}

void SharedMeshData::ResizeIndices(uint32_t indexCount)
{
    // Sizes the buffer for 16-bit indices, so 6 of them take 12 bytes. Added bytes are
    // uninitialised and the caller has to write them.
    indexBuffer.resize_uninitialized(size_t(indexCount) * sizeof(uint16_t));
}

void ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data == nullptr)
        return;
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // Acquire-release ordering makes the other owners' writes visible before the record is
    // deleted.
    if (data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabel label = data->memLabel;
    KAVRI_DELETE(data, label);
}

MeshGpuBuffers::MeshGpuBuffers(MemLabel label)
    : memLabel(label), refCount(1), indexBuffer(nullptr), vertexBuffers(), vertexFormat(nullptr)
{
}

void ReleaseMeshGpuBuffers(MeshGpuBuffers* buffers)
{
    if (buffers == nullptr)
        return;
    if (buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabel label = buffers->memLabel;
    KAVRI_DELETE(buffers, label);
}

void MeshListNode::Unlink()
{
    // A null next marks a node that is in no list, which makes a second Unlink harmless.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

namespace
{
// The list is a ring through its head, so no end needs a special case. Unlinking first moves a
// node that already sits in a list; a new node must therefore arrive with null links.
void LinkAtEnd(MeshListNode& head, MeshListNode& node)
{
    node.Unlink();
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

void EmptyList(MeshListNode& head)
{
    // Unlinking the nodes one by one nulls their links, so an owner that later unlinks its node
    // does not touch the head of a mesh that is gone.
    while (head.next != &head)
        head.next->Unlink();
}
}

const TypeRecord* Mesh::GetTypeRecord()
{
    return &kTypeRecordMesh;
}

Mesh::Mesh(MemLabel label)
    : NamedObject(label), m_SharedData(nullptr), m_GpuBuffers(nullptr), m_MeshCompression(0), m_IsReadable(true),
      m_KeepVertices(false), m_KeepIndices(false), m_DirtyFlags(kDirtyVertexData | kDirtyIndexData),
      m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_Shapes(kMemDynamicArray), m_BoneNameHashes(label),
      m_CachedBonesBounds(label), m_RootBoneNameHash(0), m_MaxBoneIndex(-1), m_BoneWeightBuffers(), m_MeshUsageFlags(0),
      m_MeshID(0), m_OwnerID(0)
{
    // A head that points at itself is an empty list; the loops over the list stop when they come
    // back to it.
    m_Users.previous = m_Users.next = &m_Users;
    m_Listeners.previous = m_Listeners.next = &m_Listeners;
    m_SharedData = NewSharedMeshData(label);
    if (m_SharedData != nullptr)
        m_SharedData->subMeshes.push_back(SubMesh());
    m_GpuBuffers = KAVRI_NEW(MeshGpuBuffers, label)(label);
}

Mesh::~Mesh()
{
    m_CollisionMesh.Release();
    // The nodes belong to the users: only the heads are reset.
    m_Users.previous = m_Users.next = &m_Users;
    m_Listeners.previous = m_Listeners.next = &m_Listeners;
    // A mesh destroyed without CleanupBeforeDestroy still gives back its references.
    ReleaseSharedMeshData(m_SharedData);
    ReleaseMeshGpuBuffers(m_GpuBuffers);
    // CleanupBeforeDestroy sets the ID to 0 after freeing it, so the ID is not handed back twice.
    if (m_MeshID != 0 && GetMeshIDGenerator() != nullptr)
        GetMeshIDGenerator()->Free(m_MeshID);
}

SharedMeshData* Mesh::RetainSharedData()
{
    // The caller owes a matching ReleaseSharedMeshData. While it holds the reference the count is
    // at least 2, so UnshareSharedData makes the mesh copy the record before a change.
    m_SharedData->refCount.fetch_add(1, std::memory_order_relaxed);
    return m_SharedData;
}

MeshGpuBuffers* Mesh::RetainGpuBuffers()
{
    m_GpuBuffers->refCount.fetch_add(1, std::memory_order_relaxed);
    return m_GpuBuffers;
}

void Mesh::UnshareSharedData()
{
    // To be called before the shared data is written. A count of 1 means that this mesh alone
    // holds the record and may change it in place; the acquire pairs with the release in
    // ReleaseSharedMeshData.
    if (m_SharedData->refCount.load(std::memory_order_acquire) != 1)
        CopySharedData();
}

void Mesh::CopySharedData()
{
    SharedMeshData* copy = CopySharedMeshData(*m_SharedData, GetMemoryLabel());
    if (copy == nullptr)
        return;
    SharedMeshData* previous = m_SharedData;
    m_SharedData = copy;
    ReleaseSharedMeshData(previous);
}

void Mesh::UnshareGpuBuffers()
{
    if (m_GpuBuffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    const MeshGpuBuffers& old = *m_GpuBuffers;
    MeshGpuBuffers* copy = KAVRI_NEW(MeshGpuBuffers, GetMemoryLabel())(old.memLabel);
    if (copy == nullptr)
        return;
    // Only pointers are copied, so both records name the same device buffers afterwards; no buffer
    // is duplicated on the device.
    copy->indexBuffer = old.indexBuffer;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        copy->vertexBuffers[s] = old.vertexBuffers[s];
    copy->vertexFormat = old.vertexFormat;
    MeshGpuBuffers* previous = m_GpuBuffers;
    m_GpuBuffers = copy;
    ReleaseMeshGpuBuffers(previous);
}

// The next node is saved before each send, so a handler must leave that following node linked;
// unlinking it would null its links and break the walk.
void Mesh::NotifyUsers(const MessageIdentifier& message)
{
    MessageData data = {message.parameterType, reinterpret_cast<intptr_t>(this), 0};
    for (MeshListNode* node = m_Users.next; node != &m_Users;)
    {
        // A handler may unlink its own node.
        MeshListNode* next = node->next;
        SendMessageToObject(static_cast<MeshUserNode*>(node)->owner, message, &data);
        node = next;
    }
}

void Mesh::DropCachedCollisionAndBounds()
{
    // Cooked meshes are kept and only flagged as modified, while the bone bounds are freed at
    // once.
    m_CollisionMesh.MarkModified();
    m_CachedBonesBounds.clear_dealloc();
}

void Mesh::MarkModified(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_DirtyFlags |= kDirtyVertexData;
    if (indicesChanged)
        m_DirtyFlags |= kDirtyIndexData;
    // The caches are dropped for changed positions or indices only: a change of colours alone
    // marks the vertex data for upload but keeps them. Users are notified even for an empty mask.
    if (indicesChanged || (channelMask & (1u << kShaderChannelVertex)) != 0)
        DropCachedCollisionAndBounds();
    NotifyUsers(kDidModifyMesh);
}

void Mesh::MarkChannelsModified(uint32_t channelMask)
{
    if (channelMask != 0)
        m_DirtyFlags |= kDirtyVertexData;
    if ((channelMask & (1u << kShaderChannelVertex)) != 0)
        DropCachedCollisionAndBounds();
    NotifyUsers(kDidModifyMesh);
}

void Mesh::MarkIndicesModified(bool vertexDataChanged)
{
    m_DirtyFlags |= kDirtyIndexData;
    if (vertexDataChanged)
        m_DirtyFlags |= kDirtyVertexData;
    DropCachedCollisionAndBounds();
    NotifyUsers(kDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    // Only the first call has an effect; later ones neither set upload bits nor notify the users.
    if ((m_DirtyFlags & kDirtyDynamic) != 0)
        return;
    m_DirtyFlags |= kDirtyDynamic | kDirtyIndexData;
    if (m_SharedData->vertexData.GetChannelMask() != 0)
        m_DirtyFlags |= kDirtyVertexData;
    DropCachedCollisionAndBounds();
    NotifyUsers(kDidModifyMesh);
}

void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(kDidModifyMeshBounds);
    for (MeshListNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        MeshListNode* next = node->next;
        static_cast<MeshListenerNode*>(node)->listener->OnMeshBoundsChanged(*this);
        node = next;
    }
}

void Mesh::AddUser(MeshUserNode& node, Object* owner)
{
    node.owner = owner;
    // The node stays the caller's memory and is linked, not copied, so it must be unlinked before
    // it goes away. Adding it again moves it to the end.
    LinkAtEnd(m_Users, node);
}

void Mesh::AddListener(MeshListenerNode& node, MeshListener* listener)
{
    node.listener = listener;
    LinkAtEnd(m_Listeners, node);
}

void Mesh::SetBlendShapeData(const BlendShapeData& shapes)
{
    UnshareSharedData();
    if (&shapes != &m_Shapes)
        m_Shapes.CopyFrom(shapes);
    NotifyUsers(kDidModifyMesh);
}

void Mesh::OnLoaded()
{
    // A mesh loaded again keeps the ID it has; 0 means none yet.
    if (m_MeshID == 0 && GetMeshIDGenerator() != nullptr)
        m_MeshID = GetMeshIDGenerator()->Allocate();
    // The device buffers are made now; an unreadable mesh then gives up its CPU copy.
    UploadMeshData(false);
}

void Mesh::CleanupBeforeDestroy()
{
    // Users and listeners are told first, while the mesh still has its data, and their nodes are
    // unlinked before anything is released.
    NotifyUsers(kDidModifyMeshDelete);
    EmptyList(m_Users);
    for (MeshListNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        MeshListNode* next = node->next;
        static_cast<MeshListenerNode*>(node)->listener->OnMeshDeleted(*this);
        node = next;
    }
    EmptyList(m_Listeners);
    m_CollisionMesh.Release();
    // Deletes the device buffers and sets both upload bits.
    ReleaseGpuBuffers();
    ReleaseSharedMeshData(m_SharedData);
    // The null pointers and the zero ID make the destructor's later releases do nothing.
    m_SharedData = nullptr;
    ReleaseMeshGpuBuffers(m_GpuBuffers);
    m_GpuBuffers = nullptr;
    if (m_MeshID != 0 && GetMeshIDGenerator() != nullptr)
        GetMeshIDGenerator()->Free(m_MeshID);
    m_MeshID = 0;
    NamedObject::CleanupBeforeDestroy();
}

void* CollisionMeshCache::GetTriangleMesh(Mesh& mesh)
{
    // Cooked on first request and kept. Without a physics module, or when cooking answers null,
    // nothing is stored and the next call tries again.
    if (triangleMesh == nullptr && GetPhysicsModule() != nullptr)
        triangleMesh = GetPhysicsModule()->CookMesh(&mesh, false, kCollisionCookingOptions, Matrix4x4f::identity, 0, 0);
    return triangleMesh;
}

void* CollisionMeshCache::GetConvexMesh(Mesh& mesh)
{
    if (convexMesh == nullptr && GetPhysicsModule() != nullptr)
        convexMesh = GetPhysicsModule()->CookMesh(&mesh, true, kCollisionCookingOptions, Matrix4x4f::identity, 0, 0);
    return convexMesh;
}

void CollisionMeshCache::PrepareFromUsageFlags(Mesh& mesh)
{
    if ((mesh.GetMeshUsageFlags() & Mesh::kBakeTriangleCollisionMesh) != 0 && triangleMesh == nullptr)
        GetTriangleMesh(mesh);
    if ((mesh.GetMeshUsageFlags() & Mesh::kBakeConvexCollisionMesh) != 0 && convexMesh == nullptr)
        GetConvexMesh(mesh);
}

void CollisionMeshCache::MarkModified()
{
    if (triangleMesh != nullptr || convexMesh != nullptr)
        modified = 1;
}

void CollisionMeshCache::Release()
{
    // Handles outlive an absent module only when it was removed first; they are then forgotten.
    PhysicsModuleInterface* physics = GetPhysicsModule();
    if (triangleMesh != nullptr && physics != nullptr)
        physics->ReleaseTriangleMesh(triangleMesh);
    if (convexMesh != nullptr && physics != nullptr)
        physics->ReleaseConvexMesh(convexMesh);
    // Nulling the handles lets Release run twice, from CleanupBeforeDestroy and again from the
    // destructor, without releasing a handle a second time.
    triangleMesh = nullptr;
    convexMesh = nullptr;
}

// A mesh that already belongs to the owner is returned as it is. One with vertices that belongs
// elsewhere is copied and left alone; an empty one is taken over in place, and a null one is
// replaced by a new mesh. The result is null when a new mesh cannot be produced.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner)
{
    // No owner counts as ID 0, which is also what a newly constructed mesh holds, so an unowned
    // mesh asked for without an owner comes back unchanged.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (mesh != nullptr && mesh->GetOwnerID() == ownerID)
        return mesh;
    auto newMesh = [] { return static_cast<Mesh*>(ProduceObject(&kTypeRecordObject, &kTypeRecordMesh, 0, kMemBaseObject, kCreateObjectDefault)); };
    if (mesh != nullptr && mesh->GetVertexCount() != 0)
    {
        Mesh* copy = newMesh();
        if (copy == nullptr)
            return nullptr;
        CopySerializedData(*mesh, *copy);
        // A mesh named Rock gives a copy named Rock Instance.
        EngineString name(mesh->GetName(), kMemTempAlloc);
        name += " Instance";
        copy->SetName(name.c_str());
        copy->SetOwnerID(ownerID);
        return copy;
    }
    Mesh* adopted = mesh != nullptr ? mesh : newMesh();
    if (adopted == nullptr)
        return nullptr;
    // Reset comes before OnLoaded, so that the upload works from the reset state; OnLoaded also
    // gives a mesh without an ID its own.
    adopted->Reset();
    adopted->SetName(owner != nullptr ? owner->GetName() : "");
    adopted->SetOwnerID(ownerID);
    adopted->OnLoaded();
    return adopted;
}
