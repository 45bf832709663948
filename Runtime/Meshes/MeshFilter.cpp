// The mesh filter's hand-over to the mesh renderer, its messages, and the primitives' mesh set-up.
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include <new>

MessageIdentifier kMeshFilterChanged("OnMeshFilterChanged", 0);

namespace
{
    Object* ProduceMeshFilter(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(MeshFilter), 16);
        return new (memory) MeshFilter(label);
    }

    const bool s_MeshFilterFunctions = SetEngineClassFunctions(kTypeRecordMeshFilter, ProduceMeshFilter, sizeof(MeshFilter),
        MeshFilter::InitializeClass, nullptr, nullptr);

    void HandleDidAddComponent(Object* receiver, int, MessageData*)
    {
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
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
}

void MeshFilter::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordMeshFilter, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
}

MeshFilter::MeshFilter(MemLabel label) : Component(label), m_Mesh(0) {}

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
