// The Light component: its stored form and its runtime light in the light manager's list.
#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <type_traits>

namespace
{
const bool s_LightClassRegistered = RegisterLightComponentClass();
}

bool RegisterLightComponentClass()
{
    return SetEngineClassFunctions(kTypeRecordLight, ProduceEngineObject<LightComponent>, sizeof(LightComponent));
}

const TypeRecord* LightComponent::GetTypeRecord() { return &kTypeRecordLight; }

LightComponent::LightComponent(MemLabel label)
    : Behaviour(label)
    , m_Type(kLightPoint)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
    , m_Intensity(1.0f)
    , m_Range(10.0f)
    , m_SpotAngle(30.0f)
    , m_CullingMask(~0u)
    , m_Light(nullptr)
{
}

LightComponent::~LightComponent()
{
    // A component destroyed without leaving the managers must not leave a light listed.
    RemoveFromManager();
}

void LightComponent::Reset()
{
    Behaviour::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CullingMask = ~0u;
}

void LightComponent::OnLoaded()
{
    Behaviour::OnLoaded();
    if (m_Light == nullptr)
        return;
    PushSettings();
    m_Light->RefreshDerivedData();
}

template<typename TransferFunction>
void LightComponent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The light holds no references of its own yet.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        int32_t type = m_Type;
        ColorRGBAf color = m_Color;
        float intensity = m_Intensity, range = m_Range, spotAngle = m_SpotAngle;
        uint32_t cullingMask = m_CullingMask;
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        transfer.Transfer(cullingMask, "m_CullingMask");
        // A stored form that ends early is refused whole: the light keeps what it had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            m_Type = type;
            m_Color = color;
            m_Intensity = intensity;
            m_Range = range;
            m_SpotAngle = spotAngle;
            m_CullingMask = cullingMask;
        }
    }
}

template void LightComponent::Transfer(StreamWriteTransfer& transfer);
template void LightComponent::Transfer(StreamReadTransfer& transfer);
template void LightComponent::Transfer(PPtrRemapTransfer& transfer);
template void LightComponent::Transfer(TypeTreeBuildTransfer& transfer);
template void LightComponent::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LightComponent)

void LightComponent::AddToManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Light != nullptr || GetLightManager() == nullptr || gameObject == nullptr || gameObject->GetTransform() == nullptr)
        return;
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    data->Reset();
    data->m_OwnerInstanceID = GetInstanceID();
    m_Light = KAVRI_NEW(Light, kMemRenderer)(data, gameObject->GetTransform());
    // The light holds its own reference now.
    data->Release();
    PushSettings();
    m_Light->UpdateCachedTransform();
    GetLightManager()->AddLight(*m_Light);
    m_Light->RefreshDerivedData();
}

void LightComponent::RemoveFromManager()
{
    // The runtime light leaves the manager's list as it goes.
    if (m_Light != nullptr)
        KAVRI_DELETE(m_Light, kMemRenderer);
    m_Light = nullptr;
}

// The settings into the shared record; the caller refreshes the derived data.
void LightComponent::PushSettings()
{
    SharedLightData* data = m_Light->GetSharedData();
    data->m_Type = m_Type;
    data->m_Color = m_Color;
    data->m_Intensity = m_Intensity;
    data->m_Range = m_Range;
    data->m_SpotAngle = m_SpotAngle;
    data->m_CullingMask = m_CullingMask;
}
