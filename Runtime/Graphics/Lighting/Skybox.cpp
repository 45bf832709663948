// The Skybox component and the camera's sky material choice.
#include "Runtime/Graphics/Lighting/Skybox.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"

#include <type_traits>

namespace
{
// Keeps a sky material as an instance ID and decides which sky a camera shows. The ID is the one
// field the component adds: SetMaterial, Reset and reading transfers write it, and GetMaterial
// turns it into an object on each call. FindCameraSkyboxMaterial asks the camera's own component
// first and falls back to the render settings. Zero stands for no material throughout.
const bool s_SkyboxRegistered = SetEngineClassFunctions(kTypeRecordSkybox, ProduceEngineObject<Skybox>, sizeof(Skybox));

// Gives PPtr a type record to work with, so the material class itself need not be included.
struct MaterialReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordMaterial; }
};
}

const TypeRecord* Skybox::GetTypeRecord() { return &kTypeRecordSkybox; }

Skybox::Skybox(MemLabel label) : Behaviour(label), m_CustomSkybox(0) {}

void Skybox::Reset()
{
    Behaviour::Reset();
    m_CustomSkybox = 0;
}

Object* Skybox::GetMaterial() const
{
    Object* object = m_CustomSkybox != 0 ? FindOrLoadPPtrTarget(m_CustomSkybox) : nullptr;
    // SetMaterial takes any Object, so the type is checked on the way out: an ID that names a
    // Skybox gives null here.
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordMaterial) ? object : nullptr;
}

void Skybox::SetMaterial(Object* material)
{
    m_CustomSkybox = material != nullptr ? material->GetInstanceID() : 0;
}

template<typename TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<MaterialReference> material(m_CustomSkybox);
    transfer.Transfer(material, "m_CustomSkybox");
    // A remap transfer can run with or without reading references, which is known only at run
    // time; for the other transfers the direction is fixed by their type.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsReadingReferences())
            m_CustomSkybox = material.GetInstanceID();
    }
    else if constexpr (TransferFunction::IsReading())
        m_CustomSkybox = material.GetInstanceID();
}

template void Skybox::Transfer(StreamWriteTransfer& transfer);
template void Skybox::Transfer(StreamReadTransfer& transfer);
template void Skybox::Transfer(PPtrRemapTransfer& transfer);
template void Skybox::Transfer(TypeTreeBuildTransfer& transfer);
template void Skybox::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Object* FindCameraSkyboxMaterial(const GameObject* cameraObject)
{
    if (cameraObject != nullptr)
        if (Component* component = cameraObject->GetComponentOfType(Skybox::GetTypeRecord()))
        {
            // The cast holds because the lookup asked for Skybox's own type record.
            const Skybox* skybox = static_cast<const Skybox*>(component);
            if (skybox->GetEnabled())
                if (Object* material = skybox->GetMaterial())
                    return material;
        }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}
