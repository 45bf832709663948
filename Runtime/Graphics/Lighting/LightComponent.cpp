// The Light component: its setters over the shared record, its stored form with the older layouts
// it reads, and its runtime light in the light manager's list.
#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/LensFlare.h"
#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightAnimationBindings.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <type_traits>

namespace
{
// Installed as the class's initialise callback by RegisterLightComponentClass; CleanupLightClass
// is its counterpart for the animation bindings.
void InitializeLightClass()
{
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldRename("Light", "m_Color", "m_ColorFilter");
    InitializeLightAnimationBindings();
}

void CleanupLightClass()
{
    CleanupLightAnimationBindings();
}

const bool s_LightClassRegistered = RegisterLightComponentClass();
}

bool RegisterLightComponentClass()
{
    return SetEngineClassFunctions(kTypeRecordLight, ProduceEngineObject<LightComponent>, sizeof(LightComponent), InitializeLightClass, nullptr,
        CleanupLightClass);
}

const TypeRecord* LightComponent::GetTypeRecord() { return &kTypeRecordLight; }

LightComponent::LightComponent(MemLabel label) : Behaviour(label), m_Light(nullptr), m_FlareID(0)
{
    // Create hands back a record with one reference, which belongs to this constructor. The light
    // adds its own, and the Release below drops the count from 2 to 1, so the light ends as the
    // sole holder and its first write needs no copy.
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    data->Reset();
    m_Light = KAVRI_NEW(Light, kMemRenderer)(data, nullptr);
    // The light holds its own reference now.
    data->Release();
}

LightComponent::~LightComponent()
{
    // A component destroyed without leaving the managers must not leave a light listed: the
    // light unlinks itself and drops its halo and flare as it goes.
    KAVRI_DELETE(m_Light, kMemRenderer);
}

// Reading makes no copy. The reference names the record held at this moment; a later write may
// move the light to another one, so fetch it again after a setter instead of keeping it.
const SharedLightData& LightComponent::GetData() const { return *m_Light->GetSharedData(); }

// Ask again just before each batch of writes. If another holder takes a reference after this call,
// writing through the old result would change values under that holder.
SharedLightData& LightComponent::MakeDataWritable() { return *m_Light->MakeDataWritable(); }

bool LightComponent::IsInLightManager() const { return m_Light->m_ListNode.IsLinked(); }

// Leaves m_FlareID alone and does not call RefreshDerivedData, so a caller that needs the derived
// values brought up to date runs it afterwards.
void LightComponent::Reset()
{
    Behaviour::Reset();
    MakeDataWritable().Reset();
}

void LightComponent::OnLoaded()
{
    Behaviour::OnLoaded();
    SharedLightData& data = MakeDataWritable();
    data.m_OwnerInstanceID = GetInstanceID();
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive or disabled light is skipped because AddToManager computes the matrices when it
    // joins the list.
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive() && gameObject->GetTransform() != nullptr)
        data.UpdateTransformMatrices(*gameObject->GetTransform());
    AttachFlare();
    RefreshDerivedData();
    // The cookie's description follows the stored id (a cookie that no longer resolves leaves none).
    MakeDataWritable().RefreshCookieInfo();
}

void LightComponent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    MakeDataWritable().CheckConsistency();
}

void LightComponent::CleanupBeforeDestroy()
{
    // Cleared before the base class takes its part down, and on a record of the light's own, so
    // that a record held elsewhere is not written to.
    MakeDataWritable().ClearCommandBuffers();
    Behaviour::CleanupBeforeDestroy();
}

void LightComponent::RefreshDerivedData()
{
    m_Light->RefreshDerivedData();
}

void LightComponent::SetType(int32_t type)
{
    SharedLightData& data = MakeDataWritable();
    data.m_Type = type;
    // One way: an area light is forced to baked, but going back to a point light leaves it baked.
    // The type is stored unchecked; clamping it belongs to CheckConsistency.
    if (type == kLightArea)
        data.m_Lightmapping = kLightBakeBaked;
    RefreshDerivedData();
}

void LightComponent::SetColor(const ColorRGBAf& color)
{
    MakeDataWritable().m_Color = color;
    RefreshDerivedData();
}

void LightComponent::SetIntensity(float intensity)
{
    // The argument order matters for NaN as well as for negatives: std::max returns its first
    // argument when the comparison is false, so -3 and NaN both become 0.
    MakeDataWritable().m_Intensity = std::max(0.0f, intensity);
    RefreshDerivedData();
}

Object* LightComponent::GetCookie() const
{
    const int32_t cookie = GetData().m_Cookie;
    // Id 0 skips the lookup. Otherwise this may load the texture, so the getter is not a cheap
    // read even though it is const.
    return cookie != 0 ? FindOrLoadPPtrTarget(cookie) : nullptr;
}

void LightComponent::SetCookie(Object* texture)
{
    if (texture == GetCookie())
        return;
    MakeDataWritable().SetCookie(texture != nullptr ? texture->GetInstanceID() : 0);
    // The rules run on the new cookie first, since they can change what was just stored; the
    // derived values are then computed from the settled record.
    CheckConsistency();
    RefreshDerivedData();
}

void LightComponent::SetShadowType(int32_t type)
{
    MakeDataWritable().m_Shadows.m_Type = type;
}

Flare* LightComponent::GetFlare() const
{
    Object* object = m_FlareID != 0 ? FindOrLoadPPtrTarget(m_FlareID) : nullptr;
    // A stored id can name an object of another class, and static_cast checks nothing, so the type
    // test has to come first; a mismatch counts as no flare.
    return object != nullptr && object->Is<Flare>() ? static_cast<Flare*>(object) : nullptr;
}

void LightComponent::SetFlare(Flare* flare)
{
    const int32_t id = flare != nullptr ? flare->GetInstanceID() : 0;
    // Comparing ids avoids loading the current flare just to find that nothing changed.
    if (id == m_FlareID)
        return;
    m_FlareID = id;
    AttachFlare();
}

void LightComponent::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    // Returning before MakeDataWritable keeps a shared record shared: a call that changes nothing
    // makes no copy.
    if (buffer == nullptr)
    {
        ErrorStringObject(kNullLightCommandBufferMessage, GetInstanceID());
        return;
    }
    MakeDataWritable().AddCommandBuffer(event, buffer, flags);
}

bool LightComponent::SetFalloffTable(const float* values, int32_t count)
{
    // A wrong count leaves even a shared record alone.
    if (count != 0 && count != kLightFalloffTableSize)
        return false;
    return MakeDataWritable().SetFalloffTable(values, count);
}

void LightComponent::SetupHalo()
{
    m_Light->RefreshHaloAndFlare(true, false);
}

void LightComponent::SetupFlare()
{
    m_Light->RefreshHaloAndFlare(false, true);
}

void LightComponent::UpdateTransformIfChanged()
{
    m_Light->UpdateTransformIfChanged();
}

void LightComponent::UpdateTransformData()
{
    m_Light->UpdateTransformData();
}

void LightComponent::OnTransformChanged()
{
    // An unlisted light can ignore the move, because AddToManager reads the transform afresh when
    // the light joins.
    if (!IsInLightManager() || m_Light->GetTransform() == nullptr)
        return;
    MakeDataWritable().UpdateTransformMatrices(*m_Light->GetTransform());
    RefreshDerivedData();
}

// The flare asset the light registers while listed; one that does not resolve counts as none.
void LightComponent::AttachFlare()
{
    m_Light->SetFlare(GetFlare());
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

// Gives ShadowSettings a stored type name and field order without touching the runtime struct. The
// Transfer order is the byte order in files read without a type tree, so fields cannot simply be
// inserted or moved.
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

// The bake mask of the first baking-output layout, by its first set bit.
void ConvertLightmapBakeMask(int32_t mask, LightBakingOutput& output)
{
    // The lowest of bits 1, 2, 4 and 8 wins: mask 3 takes the first branch and bit 2 is not looked
    // at. A mask with none of them, 0x20000 alone included, leaves output as the caller set it.
    const uint32_t bits = uint32_t(mask);
    if ((bits & 1u) != 0)
    {
        // 0x20001 gives mixed with mode 0, while plain 0x1 gives realtime and keeps the mixed mode
        // already in output.
        if ((bits & 0x20000u) != 0)
            output.lightmapBakeMode = {kLightBakeMixed, 0};
        else
            output.lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
        output.isBaked = true;
    }
    else if ((bits & 2u) != 0)
    {
        output.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
        output.isBaked = true;
    }
    else if ((bits & 4u) != 0)
    {
        output.lightmapBakeMode = {kLightBakeMixed, 1};
        output.isBaked = true;
    }
    else if ((bits & 8u) != 0)
    {
        output.lightmapBakeMode = {kLightBakeMixed, 2};
        output.isBaked = true;
    }
}

struct StoredBakingOutput
{
    LightBakingOutput values;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        StoredBakeMode mode = {values.lightmapBakeMode.lightmapBakeType, values.lightmapBakeMode.mixedLightingMode};
        transfer.Transfer(values.probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(values.occlusionMaskChannel, "occlusionMaskChannel");
        transfer.Transfer(mode, "lightmapBakeMode");
        transfer.Transfer(values.isBaked, "isBaked");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            values.lightmapBakeMode = {mode.lightmapBakeType, mode.mixedLightingMode};
        // The stored version is consulted for type tree reads alone; the other transfers use the
        // current layout, so this block is not compiled for them.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                // The mask says nothing about a probe index or a mask channel, so both become -1
                // first. The mixed mode is not reset here, which is why mask 0x2 on a new light
                // ends with its default mode 2.
                values.probeOcclusionLightIndex = -1;
                values.occlusionMaskChannel = -1;
                values.lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
                values.isBaked = false;
                int32_t mask = 0;
                transfer.Transfer(mask, "lightmapBakeMask");
                ConvertLightmapBakeMask(mask, values);
            }
        }
    }
};
} // namespace

// The stored fields in their stored order (version 8). Reads go through this record so that a
// stored form which ends early changes nothing.
struct LightStoredFields
{
    // StoredFieldsOf fills the members by position, so a new or moved one has to change there too,
    // and in Transfer and StoreFields.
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
        // Pads after the single-byte flag so the next field starts aligned; dropping it would
        // shift the bytes that follow.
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

namespace
{
LightStoredFields StoredFieldsOf(const SharedLightData& data, int32_t flareID)
{
    // The read starts from the light's present values, so a field missing from the stored layout
    // keeps them. Initialisation is positional and must follow the member order.
    return LightStoredFields{data.m_Type, data.m_Color, data.m_Intensity, data.m_Range, data.m_SpotAngle, data.m_CookieSize, {data.m_Shadows},
        PPtr<TextureReference>(data.m_Cookie), data.m_DrawHalo, {data.m_BakingOutput}, PPtr<FlareReference>(flareID), data.m_RenderMode,
        BitField{data.m_CullingMask}, data.m_Lightmapping, data.m_AreaSize, data.m_BounceIntensity, data.m_ColorTemperature,
        data.m_UseColorTemperature};
}

void StoreFields(const LightStoredFields& fields, SharedLightData& data)
{
    // The flare is absent here because its id lives in the component, not in the record; Transfer
    // stores it separately.
    data.m_Type = fields.type;
    data.m_Color = fields.color;
    data.m_Intensity = fields.intensity;
    data.m_Range = fields.range;
    data.m_SpotAngle = fields.spotAngle;
    data.m_CookieSize = fields.cookieSize;
    data.m_Shadows = fields.shadows.values;
    data.m_Cookie = fields.cookie.GetInstanceID();
    data.m_DrawHalo = fields.drawHalo;
    data.m_BakingOutput = fields.bakingOutput.values;
    data.m_RenderMode = fields.renderMode;
    data.m_CullingMask = fields.cullingMask.m_Bits;
    data.m_Lightmapping = fields.lightmapping;
    data.m_AreaSize = fields.areaSize;
    data.m_BounceIntensity = fields.bounceIntensity;
    data.m_ColorTemperature = fields.colorTemperature;
    data.m_UseColorTemperature = fields.useColorTemperature;
}

// What older layouts stored differently, applied after every field was read.
void ConvertOlderLayout(TypeTreeReadTransfer& transfer, LightStoredFields& fields)
{
    // No cookie size yet: the cookie covered the cone's width.
    if (transfer.IsStoredVersionAtMost(2))
        fields.cookieSize = 2.0f * fields.spotAngle;
    // The version tests are cumulative, not alternatives: a version 2 light passes all four.
    if (transfer.IsStoredVersionAtMost(6))
    {
        bool lightmapped = fields.bakingOutput.values.isBaked;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        LightBakingOutput& output = fields.bakingOutput.values;
        output.probeOcclusionLightIndex = -1;
        output.occlusionMaskChannel = -1;
        if (lightmapped)
        {
            output.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
            output.isBaked = true;
        }
        else
        {
            output.lightmapBakeMode = {kLightBakeRealtime, 2};
            output.isBaked = false;
        }
    }
    // Intensities were halved in the shaders then.
    if (transfer.IsStoredVersionAtMost(5))
    {
        // Doubled first and converted second, since the curve is not linear: 0.6 becomes 1.2 in a
        // gamma project and LinearToGammaSpace(1.2) in a linear one.
        fields.intensity *= 2.0f;
        if (GetActiveColorSpace() == kLinearColorSpace)
            fields.intensity = LinearToGammaSpace(fields.intensity);
    }
    if (transfer.IsStoredVersionAtMost(7))
    {
        // Set even if the stored form had these fields: a version 7 light storing 3000 with the
        // flag on ends at 6570 with it off.
        fields.colorTemperature = 6570.0f;
        fields.useColorTemperature = false;
    }
}
} // namespace

template<typename TransferFunction>
void LightComponent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(8);
    LightStoredFields fields = StoredFieldsOf(GetData(), m_FlareID);
    fields.Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The cookie and the flare are the references the light stores, so a remap writes back
        // these two ids and drops the rest of the temporary record.
        if (transfer.IsReadingReferences())
        {
            MakeDataWritable().m_Cookie = fields.cookie.GetInstanceID();
            m_FlareID = fields.flare.GetInstanceID();
        }
    }
    // A stored form that ends early is refused whole: the light keeps what it had.
    else if constexpr (TransferFunction::IsReading())
    {
        // Checked before the conversion and before MakeDataWritable, so a refused read neither
        // copies nor writes the record.
        if (ReadFailed(transfer))
            return;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            ConvertOlderLayout(transfer, fields);
        SharedLightData& data = MakeDataWritable();
        StoreFields(fields, data);
        m_FlareID = fields.flare.GetInstanceID();
        // A loaded light starts from the default falloff table; writing leaves the record's own.
        data.SetFalloffObjectToDefault();
    }
}

// Transfer is defined in this file, so each transfer type needs its instantiation here; using a
// new one without it fails at link time.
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
    SharedLightData& data = MakeDataWritable();
    data.m_OwnerInstanceID = GetInstanceID();
    // The owner id and the matrices are in the record before AddLight, so the list does not
    // receive a light still carrying an earlier placement.
    data.UpdateTransformMatrices(*gameObject->GetTransform());
    manager->AddLight(*m_Light);
    AttachFlare();
    // Listed now, so the refresh registers the halo and the flare.
    RefreshDerivedData();
}

void LightComponent::RemoveFromManager()
{
    if (!IsInLightManager())
        return;
    if (LightManager* manager = GetLightManager())
        manager->RemoveLight(*m_Light);
    // Runs even when the manager is gone, so the halo and flare entries are withdrawn in either
    // case.
    m_Light->SetupHalo(false, 0.0f, 0);
    m_Light->SetupFlare(false, 0.0f, 0.0f, 0);
}
