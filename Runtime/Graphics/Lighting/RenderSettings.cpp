// The render settings: defaults, consistency, the stored form with its older versions, and the
// halo and flare strengths handed to the lights when the active scene's settings load.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <algorithm>

namespace
{
// Stand-ins for the classes the references name, which live above lighting.
struct MaterialReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordMaterial; }
};
struct Texture2DReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordTexture2D; }
};
struct CubemapReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordCubemap; }
};
struct LightReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordLight; }
};

void InitializeRenderSettingsClass()
{
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    RegisterRenderSettingsCallbacks();
}

const bool s_RenderSettingsRegistered =
    SetEngineClassFactory(kTypeRecordRenderSettings, ProduceEngineObject<RenderSettings>, sizeof(RenderSettings), InitializeRenderSettingsClass);

ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

// A reference field through its stand-in class; reads and remaps write the id back.
template<typename Reference, typename TransferFunction>
void TransferReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    PPtr<Reference> reference(instanceID);
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::IsReading())
        instanceID = reference.GetInstanceID();
    else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        if (transfer.IsReadingReferences())
            instanceID = reference.GetInstanceID();
    }
}
}

const TypeRecord* RenderSettings::GetTypeRecord() { return &kTypeRecordRenderSettings; }

RenderSettings::RenderSettings(MemLabel label) : LevelGameManager(label), m_SkyboxMaterial(0), m_GeneratedSkyboxReflection(0), m_Sun(0)
{
    m_AmbientProbe.Clear();
    m_AmbientProbeInUse.Clear();
    SetDefaults();
}

// The defaults the constructor and Reset share; Reset adds the built-in spot cookie.
void RenderSettings::SetDefaults()
{
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = 0;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = 3;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = 0;
    m_HaloTexture = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = 0;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    SetDefaults();
    m_SpotCookie = FindBuiltinSpotCookie();
}

int32_t ClampReflectionResolution(int32_t value)
{
    uint32_t power = 1;
    while (power < uint32_t(value) && power < 0x80000000u)
        power <<= 1;
    const uint32_t half = power / 2;
    // Compared as unsigned numbers: a value of 0 or below ends at the lower bound.
    const uint32_t nearer = uint32_t(value) - half < power - uint32_t(value) ? half : power;
    return int32_t(std::clamp<uint32_t>(nearer, 16, 2048));
}

void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = ClampReflectionResolution(m_DefaultReflectionResolution);
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::OnLoaded()
{
    LevelGameManager::OnLoaded();
    if (GetManagerAs<RenderSettings>(kManagerRenderSettings) != this)
        return;
    ApplyAll();
}

template<typename TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(8);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    TransferReference<MaterialReference>(transfer, m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    TransferReference<Texture2DReference>(transfer, m_HaloTexture, "m_HaloTexture");
    TransferReference<Texture2DReference>(transfer, m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    TransferReference<CubemapReference>(transfer, m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    TransferReference<CubemapReference>(transfer, m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    TransferReference<LightReference>(transfer, m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");

    // Older scenes, in the order their layouts changed.
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
            m_AmbientMode = 3;
        }
        // The flat colour was kept in the equator slot.
        if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == 3)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsStoredVersionAtMost(5))
        {
            if (m_AmbientMode != 1 && GetActiveColorSpace() == kLinearColorSpace)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsStoredVersionAtMost(6))
        {
            m_AmbientSkyColor = Scaled(m_AmbientSkyColor, m_AmbientIntensity);
            m_AmbientEquatorColor = Scaled(m_AmbientEquatorColor, m_AmbientIntensity);
            m_AmbientGroundColor = Scaled(m_AmbientGroundColor, m_AmbientIntensity);
        }
        if (transfer.IsStoredVersionAtMost(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    }
}

template void RenderSettings::Transfer(StreamWriteTransfer& transfer);
template void RenderSettings::Transfer(StreamReadTransfer& transfer);
template void RenderSettings::Transfer(PPtrRemapTransfer& transfer);
template void RenderSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void RenderSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
