// The mesh filter's hand-over to the mesh renderer, its messages, and the primitives' mesh set-up.
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>
#include <type_traits>

// Keeps the game object's MeshRenderer showing the mesh this filter names. Loading, adding the
// component and setting a mesh all end in HandOver, which passes m_Mesh to the renderer and then
// sends this message. GetInstantiatedMesh does its own hand-over, because it must carry the
// renderer's static batch range across the change. The renderer is looked up afresh each time, so
// no pointer to it is kept.
MessageIdentifier kMeshFilterChanged("OnMeshFilterChanged", 0);

namespace
{
    Object* ProduceMeshFilter(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(MeshFilter), 16);
        return new (memory) MeshFilter(label);
    }

    // Runs during static initialization, which hands the class table the factory, the size and
    // InitializeClass.
    const bool s_MeshFilterFunctions = SetEngineClassFunctions(kTypeRecordMeshFilter, ProduceMeshFilter, sizeof(MeshFilter),
        MeshFilter::InitializeClass, nullptr, nullptr);

    void HandleDidAddComponent(Object* receiver, int, MessageData*)
    {
        // A filter added to a game object goes through the same hand-over as a loaded one.
        MeshFilter* filter = static_cast<MeshFilter*>(receiver);
        if (filter->GetGameObjectPtr() != nullptr)
            filter->OnLoaded();
    }

    MeshRenderer* FindMeshRenderer(const Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->GetComponentOfType(&kTypeRecordMeshRenderer)) : nullptr;
    }
}

const TypeRecord* MeshFilter::GetTypeRecord() { return &kTypeRecordMeshFilter; }

void MeshFilter::InitializeClass()
{
    // Lets data stored under the field name "m_LodMesh" be read into m_Mesh.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
}

void MeshFilter::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordMeshFilter, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
}

MeshFilter::MeshFilter(MemLabel label) : Component(label), m_Mesh(0) {}

// With compare set, a renderer that already holds this mesh is left alone; without it, the same id
// is set again. The message goes out in either case, even with no renderer present, but not
// without a game object.
void MeshFilter::HandOver(bool compare)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer != nullptr && (!compare || renderer->GetCachedMesh() != m_Mesh))
        renderer->SetCachedMesh(m_Mesh);
    MessageData empty = {};
    SendMessage(kMeshFilterChanged, &empty);
}

void MeshFilter::OnLoaded()
{
    Component::OnLoaded();
    HandOver(true);
}

void MeshFilter::OnWillDestroy()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer != nullptr && renderer->GetCachedMesh() != 0)
        renderer->SetCachedMesh(0);
    MessageData empty = {};
    SendMessage(kMeshFilterChanged, &empty);
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = meshInstanceID;
    HandOver(false);
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Object* object = m_Mesh != 0 ? FindOrLoadPPtrTarget(m_Mesh) : nullptr;
    Mesh* shared = object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
    Mesh* own = InstantiateMeshForOwner(shared, this);
    // The mesh is already this filter's own, or none was made, so neither the renderer nor the
    // listeners have anything to learn.
    if (own == nullptr || own->GetInstanceID() == m_Mesh)
        return own;
    MessageData empty = {};
    if (MeshRenderer* renderer = GetGameObjectPtr() != nullptr ? FindMeshRenderer(*this) : nullptr)
    {
        // Taking a new mesh drops the renderer's static batch range; the copy has the same sub-meshes.
        const RendererStaticBatchInfo batch = renderer->GetStaticBatchInfo();
        // The id is stored before the message is sent, so a listener that asks this filter for its
        // mesh gets the copy.
        m_Mesh = own->GetInstanceID();
        renderer->SetCachedMesh(m_Mesh);
        SendMessage(kMeshFilterChanged, &empty);
        renderer->SetStaticBatchInfo(batch.firstSubMesh, batch.subMeshCount);
    }
    else
    {
        m_Mesh = own->GetInstanceID();
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kMeshFilterChanged, &empty);
    }
    return own;
}

template<typename TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The id travels as a typed reference in a local, so m_Mesh changes only if the result is
    // stored back below.
    PPtr<Mesh> mesh(m_Mesh);
    transfer.Transfer(mesh, "m_Mesh");
    // The remapper stores back only when it asks to; a read always does.
    bool storeReference = TransferFunction::IsReading();
    // The constexpr test keeps IsReadingReferences out of the instantiations for the other
    // transfer types, which then need not have it.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        storeReference = transfer.IsReadingReferences();
    if (storeReference)
        m_Mesh = mesh.GetInstanceID();
}

// The template's body lives in this source file, so a further transfer type needs its own
// instantiation line here to link.
template void MeshFilter::Transfer(StreamWriteTransfer& transfer);
template void MeshFilter::Transfer(StreamReadTransfer& transfer);
template void MeshFilter::Transfer(PPtrRemapTransfer& transfer);
template void MeshFilter::Transfer(TypeTreeBuildTransfer& transfer);
template void MeshFilter::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
