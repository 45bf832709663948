// The Light component: its stored form and its runtime light in the light manager's list.
#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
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
    , m_BakingOutput{-1, -1, {kLightBakeRealtime, 2}, false}
    , m_Light(nullptr)
{
    ResetStoredExtras();
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    data->Reset();
    m_Light = KAVRI_NEW(Light, kMemRenderer)(data, nullptr);
    // The light holds its own reference now.
    data->Release();
}

// The stored settings beyond the kind, colour, intensity, range, spot angle and culling mask, at
// the shared record's defaults (the baking output is set by the constructor only).
void LightComponent::ResetStoredExtras()
{
    m_CookieSize = 10.0f;
    m_Shadows.Reset();
    m_CookieID = 0;
    m_DrawHalo = false;
    m_FlareID = 0;
    m_RenderMode = 0;
    m_Lightmapping = kLightBakeRealtime;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_BounceIntensity = 1.0f;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
}

LightComponent::~LightComponent()
{
    // A component destroyed without leaving the managers must not leave a light listed: the
    // light unlinks itself and drops its halo and flare as it goes.
    KAVRI_DELETE(m_Light, kMemRenderer);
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
    // The cookie stays what it was, as the record's own reset keeps it.
    const int32_t cookie = m_CookieID;
    ResetStoredExtras();
    m_CookieID = cookie;
    m_Light->MakeDataWritable()->Reset();
}

void LightComponent::OnLoaded()
{
    Behaviour::OnLoaded();
    m_Light->MakeDataWritable()->m_OwnerInstanceID = GetInstanceID();
    if (IsInLightManager())
        m_Light->UpdateCachedTransform();
    AttachFlare();
    RefreshDerivedData();
}

void LightComponent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    PushSettings();
    PullCheckedSettings();
}

void LightComponent::CleanupBeforeDestroy()
{
    m_Light->MakeDataWritable()->ClearCommandBuffers();
    Behaviour::CleanupBeforeDestroy();
}

bool LightComponent::IsInLightManager() const { return m_Light->m_ListNode.IsLinked(); }

void LightComponent::RefreshDerivedData()
{
    PushSettings();
    SharedLightData* data = m_Light->GetSharedData();
    // The cookie cache follows the stored id (a cookie that no longer resolves leaves no id).
    if (data->m_CookieDescription.textureID != data->m_Cookie)
        data->RefreshCookieInfo();
    m_Light->RefreshDerivedData();
}

void LightComponent::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    if (buffer == nullptr)
    {
        ErrorStringObject(kNullLightCommandBufferMessage, GetInstanceID());
        return;
    }
    m_Light->MakeDataWritable()->AddCommandBuffer(event, buffer, flags);
}

// The flare asset the light registers while listed; one that does not resolve counts as none.
void LightComponent::AttachFlare()
{
    Object* object = m_FlareID != 0 ? FindObjectByInstanceID(m_FlareID) : nullptr;
    m_Light->SetFlare(object != nullptr && object->Is<Flare>() ? static_cast<Flare*>(object) : nullptr);
}

namespace
{
// Stand-ins for the classes "PPtr<Texture>" and "PPtr<Flare>" name, which live above lighting.
struct TextureReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordTexture; }
};
struct FlareReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordFlare; }
};

struct StoredShadowSettings
{
    ShadowSettings values;
    static const char* GetTypeString() { return "ShadowSettings"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values.m_Type, "m_Type");
        transfer.Transfer(values.m_Resolution, "m_Resolution");
        transfer.Transfer(values.m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(values.m_Strength, "m_Strength");
        transfer.Transfer(values.m_Bias, "m_Bias");
        transfer.Transfer(values.m_NormalBias, "m_NormalBias");
        transfer.Transfer(values.m_NearPlane, "m_NearPlane");
    }
};

struct StoredBakeMode
{
    int32_t lightmapBakeType;
    int32_t mixedLightingMode;
    static const char* GetTypeString() { return "LightmapBakeMode"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lightmapBakeType, "lightmapBakeType");
        transfer.Transfer(mixedLightingMode, "mixedLightingMode");
    }
};

struct StoredBakingOutput
{
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    StoredBakeMode bakeMode;
    bool isBaked;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
        transfer.Transfer(bakeMode, "lightmapBakeMode");
        transfer.Transfer(isBaked, "isBaked");
        transfer.Align();
    }
};
} // namespace

// The stored fields in their stored order (version 8). Reads go through this record so that a
// stored form which ends early changes nothing.
struct LightStoredFields
{
    int32_t type;
    ColorRGBAf color;
    float intensity;
    float range;
    float spotAngle;
    float cookieSize;
    StoredShadowSettings shadows;
    PPtr<TextureReference> cookie;
    bool drawHalo;
    StoredBakingOutput bakingOutput;
    PPtr<FlareReference> flare;
    int32_t renderMode;
    BitField cullingMask;
    int32_t lightmapping;
    Vector2f areaSize;
    float bounceIntensity;
    float colorTemperature;
    bool useColorTemperature;

    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(drawHalo, "m_DrawHalo");
        transfer.Align();
        transfer.Transfer(bakingOutput, "m_BakingOutput");
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(lightmapping, "m_Lightmapping");
        transfer.Transfer(areaSize, "m_AreaSize");
        transfer.Transfer(bounceIntensity, "m_BounceIntensity");
        transfer.Transfer(colorTemperature, "m_ColorTemperature");
        transfer.Transfer(useColorTemperature, "m_UseColorTemperature");
        transfer.Align();
    }
};

template<typename TransferFunction>
void LightComponent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(8);
    LightStoredFields fields = {m_Type, m_Color, m_Intensity, m_Range, m_SpotAngle, m_CookieSize, {m_Shadows},
        PPtr<TextureReference>(m_CookieID), m_DrawHalo,
        {m_BakingOutput.probeOcclusionLightIndex, m_BakingOutput.occlusionMaskChannel,
            {m_BakingOutput.lightmapBakeMode.lightmapBakeType, m_BakingOutput.lightmapBakeMode.mixedLightingMode},
            m_BakingOutput.isBaked},
        PPtr<FlareReference>(m_FlareID), m_RenderMode, BitField{m_CullingMask}, m_Lightmapping, m_AreaSize, m_BounceIntensity,
        m_ColorTemperature, m_UseColorTemperature};
    fields.Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsReadingReferences())
        {
            m_CookieID = fields.cookie.GetInstanceID();
            m_FlareID = fields.flare.GetInstanceID();
        }
    }
    // A stored form that ends early is refused whole: the light keeps what it had.
    else if constexpr (TransferFunction::IsReading())
    {
        if (ReadFailed(transfer))
            return;
        m_Type = fields.type;
        m_Color = fields.color;
        m_Intensity = fields.intensity;
        m_Range = fields.range;
        m_SpotAngle = fields.spotAngle;
        m_CookieSize = fields.cookieSize;
        m_Shadows = fields.shadows.values;
        m_CookieID = fields.cookie.GetInstanceID();
        m_DrawHalo = fields.drawHalo;
        m_BakingOutput.probeOcclusionLightIndex = fields.bakingOutput.probeOcclusionLightIndex;
        m_BakingOutput.occlusionMaskChannel = fields.bakingOutput.occlusionMaskChannel;
        m_BakingOutput.lightmapBakeMode.lightmapBakeType = fields.bakingOutput.bakeMode.lightmapBakeType;
        m_BakingOutput.lightmapBakeMode.mixedLightingMode = fields.bakingOutput.bakeMode.mixedLightingMode;
        m_BakingOutput.isBaked = fields.bakingOutput.isBaked;
        m_FlareID = fields.flare.GetInstanceID();
        m_RenderMode = fields.renderMode;
        m_CullingMask = fields.cullingMask.m_Bits;
        m_Lightmapping = fields.lightmapping;
        m_AreaSize = fields.areaSize;
        m_BounceIntensity = fields.bounceIntensity;
        m_ColorTemperature = fields.colorTemperature;
        m_UseColorTemperature = fields.useColorTemperature;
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
    LightManager* manager = GetLightManager();
    if (IsInLightManager() || manager == nullptr || gameObject == nullptr || gameObject->GetTransform() == nullptr)
        return;
    m_Light->SetTransform(gameObject->GetTransform());
    m_Light->MakeDataWritable()->m_OwnerInstanceID = GetInstanceID();
    PushSettings();
    m_Light->UpdateCachedTransform();
    manager->AddLight(*m_Light);
    AttachFlare();
    // Listed now, so the refresh registers the halo and the flare.
    m_Light->RefreshDerivedData();
}

void LightComponent::RemoveFromManager()
{
    if (!IsInLightManager())
        return;
    if (LightManager* manager = GetLightManager())
        manager->RemoveLight(*m_Light);
    m_Light->SetupHalo(false, 0.0f, 0);
    m_Light->SetupFlare(false, 0.0f, 0.0f, 0);
}

// The stored settings into a record of the light's own (culled copies keep theirs), checked as
// stored data is: a cookie of the wrong shape is dropped, kinds and ranges are clamped. The caller
// refreshes the derived data.
void LightComponent::PushSettings()
{
    SharedLightData* data = m_Light->MakeDataWritable();
    data->m_Type = m_Type;
    data->m_Color = m_Color;
    data->m_Intensity = m_Intensity;
    data->m_Range = m_Range;
    data->m_SpotAngle = m_SpotAngle;
    data->m_CullingMask = m_CullingMask;
    data->m_CookieSize = m_CookieSize;
    data->m_Shadows = m_Shadows;
    data->m_Cookie = m_CookieID;
    data->m_DrawHalo = m_DrawHalo;
    data->m_BakingOutput = m_BakingOutput;
    data->m_RenderMode = m_RenderMode;
    data->m_Lightmapping = m_Lightmapping;
    data->m_AreaSize = m_AreaSize;
    data->m_BounceIntensity = m_BounceIntensity;
    data->m_ColorTemperature = m_ColorTemperature;
    data->m_UseColorTemperature = m_UseColorTemperature;
    data->CheckConsistency();
}

// What the record's consistency rules may have changed, back into the stored settings.
void LightComponent::PullCheckedSettings()
{
    const SharedLightData& data = *m_Light->GetSharedData();
    m_Type = data.m_Type;
    m_Intensity = data.m_Intensity;
    m_Range = data.m_Range;
    m_SpotAngle = data.m_SpotAngle;
    m_CookieSize = data.m_CookieSize;
    m_Shadows = data.m_Shadows;
    m_CookieID = data.m_Cookie;
    m_Lightmapping = data.m_Lightmapping;
    m_AreaSize = data.m_AreaSize;
    m_BounceIntensity = data.m_BounceIntensity;
}
