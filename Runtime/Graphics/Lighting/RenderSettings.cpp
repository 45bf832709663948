// The render settings: defaults, consistency, the stored form with its older versions, the setters
// and what they push, the sun rule, and the class callbacks that make the lighting managers.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeSeam.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>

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

// The initializer is the registration itself. It runs with the static initialization of this
// source, so the type record has its factory, object size and class callback without a call from
// elsewhere.
const bool s_RenderSettingsRegistered =
    SetEngineClassFactory(kTypeRecordRenderSettings, ProduceEngineObject<RenderSettings>, sizeof(RenderSettings), InitializeRenderSettingsClass);

// Id 0 is the empty reference and is answered without a lookup. Another id may load its target and
// can still give null, so callers have to test the result.
Object* Resolve(int32_t instanceID) { return instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr; }

// Gives null for an empty id, for one that does not resolve and for an object of another type. The
// casts in GetSun and UpdateEnvironment rely on this type check.
Object* ResolveAs(int32_t instanceID, const TypeRecord& type)
{
    Object* object = Resolve(instanceID);
    return object != nullptr && object->IsDerivedFrom(&type) ? object : nullptr;
}

// Null becomes id 0, which is how the setters below clear a reference.
int32_t InstanceIDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// Runs the function over a copy of the manager's light list. Without a light manager nothing
// happens: a setter then only stores its value, and the lights take it when ApplyAll next walks
// them.
template<typename Function>
void ForEachListedLight(Function function)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    // The halo and flare set-ups may reach back into the manager (a flare settles moved lights).
    dynamic_array<Light*> lights(kMemTempAlloc);
    manager->CollectLights(lights);
    for (Light* light : lights)
        function(*light);
}

// Alpha is scaled along with the colour, so an opaque colour times 2 ends with an alpha of 2.
ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

// A reference field through its stand-in class; reads and remaps write the id back.
template<typename Reference, typename TransferFunction>
void TransferReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    // The member stays a plain id. It is wrapped in a typed pointer only for the length of the
    // transfer.
    PPtr<Reference> reference(instanceID);
    transfer.Transfer(reference, name);
    // The id goes back into the member only when the transfer can have changed it. For plain reads
    // that is known at compile time. The remap transfer tells it at run time, hence the second
    // test.
    if constexpr (TransferFunction::IsReading())
        instanceID = reference.GetInstanceID();
    else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        if (transfer.IsReadingReferences())
            instanceID = reference.GetInstanceID();
    }
}
}

// Class callback handed to the registration above. The later name in each rename is the one
// Transfer asks for: m_AmbientLight in the branch for version 1, m_AmbientIntensity in the main
// list.
void InitializeRenderSettingsClass()
{
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    // The light manager first: the others' objects reach it.
    CreateLightManager();
    InitializeReflectionProbeManager();
    CreateLightProbeProxyVolumeManager();
    // Registered last, because the callback leads to ApplyAll, which walks the light manager's
    // lights and pushes to the reflection probe manager.
    RegisterRenderSettingsCallbacks();
}

// Takes the managers down in the reverse of the order in which they were made, so the light
// manager outlives those whose objects reach it. The scene change callback is not removed here;
// CleanupRenderSettingsCallbacks does that.
void CleanupRenderSettingsClassManagers()
{
    DestroyLightProbeProxyVolumeManager();
    CleanupReflectionProbeManager();
    DestroyLightManager();
}

const TypeRecord* RenderSettings::GetTypeRecord() { return &kTypeRecordRenderSettings; }

// The skybox, the generated reflection, the sun and the two probes are emptied here because
// SetDefaults does not touch them. For the same reason SetDefaults leaves them as they are when
// Reset calls it.
RenderSettings::RenderSettings(MemLabel label) : LevelGameManager(label), m_SkyboxMaterial(0), m_GeneratedSkyboxReflection(0), m_Sun(0)
{
    m_AmbientProbe.Clear();
    m_AmbientProbeInUse.Clear();
    SetDefaults();
}

// The defaults the constructor and Reset share; Reset adds the built-in spot cookie.
void RenderSettings::SetDefaults()
{
    // Plain assignments with no push. The shader state follows when a setter or ApplyAll runs.
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    // Mode 0 lights from the stored probe while a skybox resolves and from the sky colour alone
    // otherwise; see UpdateAmbientProbe.
    m_AmbientMode = 0;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    // Exponential squared fog. It has no effect until m_Fog is turned on.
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

// The cookie lookup has to follow SetDefaults, which sets the cookie to 0. Without installed
// texture queries the lookup gives 0 as well.
void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    SetDefaults();
    m_SpotCookie = FindBuiltinSpotCookie();
}

// Rounds to the nearer power of two, then limits it to 16 to 2048. For 200 the loop stops at 256,
// half is 128, and the distances 72 and 56 choose 256; for 150 they are 22 and 106 and choose 128.
// A tie goes up: 192 lies 64 from both and gives 256.
int32_t ClampReflectionResolution(int32_t value)
{
    uint32_t power = 1;
    // The second condition stops the shift at the top bit. Without it, a value above that bit
    // would shift power to 0 and the loop would not end.
    while (power < uint32_t(value) && power < 0x80000000u)
        power <<= 1;
    const uint32_t half = power / 2;
    // Compared as unsigned numbers: a value of 0 or below ends at the lower bound.
    const uint32_t nearer = uint32_t(value) - half < power - uint32_t(value) ? half : power;
    // Both bounds are powers of two, so the result still is one. 0 leaves the rounding as 0 and
    // becomes 16. A negative value wraps to a very large unsigned number and ends at 2048.
    return int32_t(std::clamp<uint32_t>(nearer, 16, 2048));
}

// Brings the stored fields into range without pushing them. The whole set is checked on every
// call, so a fog density of 3 stored by SetFogDensity is cut to 1 by the next SetReflectionBounces
// too. The flare strength and the reflection intensity have no limits here.
void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = ClampReflectionResolution(m_DefaultReflectionResolution);
    // The start wins and the end moves: start 10 with end 5 gives an end of 10.01.
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

// Settings of several scenes can be loaded at once while the shader state is global. Only the
// settings in the manager slot may push, or a scene that is not active would overwrite the active
// one's state.
void RenderSettings::OnLoaded()
{
    LevelGameManager::OnLoaded();
    if (GetManagerAs<RenderSettings>(kManagerRenderSettings) != this)
        return;
    ApplyAll();
}

// Like the other fog setters, stores one field and rebuilds the whole fog state, since the shader
// parameters and the keyword come from several fields together.
void RenderSettings::SetFog(bool fog)
{
    m_Fog = fog;
    UpdateFogShaderState();
}

// 1 is linear, 2 exponential and 3 exponential squared. 0 pushes the same state as fog turned off,
// and another number pushes its values without a fog keyword.
void RenderSettings::SetFogMode(int32_t mode)
{
    m_FogMode = mode;
    UpdateFogShaderState();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    UpdateFogShaderState();
}

// The density is stored and pushed as given; the limit of 0 to 1 is applied only by
// CheckConsistency.
void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    UpdateFogShaderState();
}

// Start and end are not put in order here. The push guards only against a difference close to
// zero.
void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    UpdateFogShaderState();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    UpdateFogShaderState();
}

// The leading :: picks the free function; without it the name would find this member. The result
// follows the exponential squared form whatever the fog mode, and 0 stands for no fog.
float RenderSettings::CalcFogFactor(float distance) const
{
    return m_Fog ? ::CalcFogFactor(m_FogDensity, distance) : 0.0f;
}

// Like the other ambient setters, rebuilds the probe in use. The ambient colours among the shader
// values are written separately by SetupAmbient.
void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

// With three equal colours the sky and ground differences in UpdateAmbientProbe are zero, so the
// three-colour mode gives flat light too.
void RenderSettings::SetAmbientColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientMode(int32_t mode)
{
    m_AmbientMode = mode;
    UpdateAmbientProbe();
}

// The intensity counts only in mode 0 with a resolving skybox. The colour modes and the custom
// probe do not use it.
void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateAmbientProbe();
}

// The colour goes through the curve before it is halved; the curve is not linear, so the order
// matters. SetupAmbient computes the same value for kShaderVecGlLightmodelAmbient.
ColorRGBAf RenderSettings::GetAmbientInActiveSpace() const
{
    const ColorRGBAf& c = m_AmbientSkyColor;
    const ColorRGBAf color = GetActiveColorSpace() == kLinearColorSpace
        ? ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a)
        : c;
    return Scaled(color, 0.5f);
}

// A probe within 1e-5 of the stored one in every coefficient is dropped. The comparison is with
// the last accepted probe, so small steps add up until one is taken. A NaN fails the comparison
// and counts as a change.
void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool same = true;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount && same; ++i)
        same = std::fabs(probe.sh[i] - m_AmbientProbe.sh[i]) <= 1e-5f;
    if (same)
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

Object* RenderSettings::GetSkyboxMaterial() const { return ResolveAs(m_SkyboxMaterial, kTypeRecordMaterial); }

// Null clears the sky. In reflection mode 1 the generated reflection is left alone, since the
// custom one is shown.
void RenderSettings::SetSkyboxMaterial(Object* material)
{
    m_SkyboxMaterial = InstanceIDOf(material);
    // A skybox reflection without a skybox has nothing to show.
    if (Resolve(m_SkyboxMaterial) == nullptr && m_DefaultReflectionMode != 1)
    {
        // Only an id that still resolves is cleared. One that does not resolve stays in the field,
        // and the push below runs in both cases.
        if (Resolve(m_GeneratedSkyboxReflection) != nullptr)
            m_GeneratedSkyboxReflection = 0;
        PushDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetDefaultReflectionMode(int32_t mode)
{
    m_DefaultReflectionMode = mode;
    PushDefaultReflection();
}

// Pushes in mode 0 as well, where the manager is simply told the generated reflection again.
void RenderSettings::SetCustomReflection(Object* cubemap)
{
    m_CustomReflection = InstanceIDOf(cubemap);
    PushDefaultReflection();
}

void RenderSettings::SetGeneratedSkyboxReflection(Object* cubemap)
{
    m_GeneratedSkyboxReflection = InstanceIDOf(cubemap);
    PushDefaultReflection();
}

Object* RenderSettings::GetCustomReflection() const { return Resolve(m_CustomReflection); }
Object* RenderSettings::GetGeneratedSkyboxReflection() const { return Resolve(m_GeneratedSkyboxReflection); }

// Clears the reference without a push, so the reflection probe manager keeps the id it was last
// told until the next PushDefaultReflection.
void RenderSettings::DropGeneratedSkyboxReflection()
{
    if (Resolve(m_GeneratedSkyboxReflection) != nullptr)
        m_GeneratedSkyboxReflection = 0;
}

// An equal value returns before the push, so whatever the manager has been told since stays in
// place. A new value also changes the indirect specular colour, which is scaled by it.
void RenderSettings::SetReflectionIntensity(float intensity)
{
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    PushDefaultReflection();
    UpdateIndirectSpecularColor();
}

// Stored as given and then brought into 1 to 5 by the consistency step: 9 becomes 5.
void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

// The consistency step rounds it: 3000 lies 952 above 2048 and 1096 below 4096, so it becomes
// 2048.
void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    ForEachListedLight([](Light& light) { light.RefreshHaloAndFlare(true, false); });
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    ForEachListedLight([](Light& light) { light.RefreshHaloAndFlare(false, true); });
}

// The fade speed belongs to the flares, so the halos are left as they are.
void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    ForEachListedLight([](Light& light) { light.RefreshHaloAndFlare(false, true); });
}

// 0 refreshes halos and flares, 1 only halos, 2 only flares. Other modes are ignored.
void RenderSettings::RefreshLightEffects(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    const bool halo = mode != 2, flare = mode != 1;
    ForEachListedLight([&](Light& light) { light.RefreshHaloAndFlare(halo, flare); });
}

Object* RenderSettings::GetSpotCookie() const { return Resolve(m_SpotCookie); }

// An assigned light wins, and the type check in ResolveAs makes the cast valid. An id that is
// empty, does not resolve or names something else falls back to the brightest directional light.
Light* RenderSettings::GetSun() const
{
    if (Object* sun = ResolveAs(m_Sun, kTypeRecordLight))
        return static_cast<LightComponent*>(sun)->GetLight();
    return FindBrightestDirectionalLight(false);
}

void RenderSettings::SetSun(Object* light) { m_Sun = InstanceIDOf(light); }

// One field list serves reading, writing, remapping and the type tree, so its order and names are
// the stored form. A change to a field's name, place or type needs a higher version and a branch
// at the end for the older data.
template<typename TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(8);
    transfer.Transfer(m_Fog, "m_Fog");
    // The bool takes a single byte; the padding after it puts the colour back on an aligned
    // offset.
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
        // The branches run from the oldest version up and add to each other: data of version 1
        // passes through all of them, so each one may count on the steps before it.
        if (transfer.IsStoredVersionAtMost(1))
        {
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            // Filling all three slots keeps the next step correct, as it copies the equator colour
            // to the sky for mode 3.
            m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
            m_AmbientMode = 3;
        }
        // The flat colour was kept in the equator slot.
        if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == 3)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsStoredVersionAtMost(5))
        {
            // UpdateAmbientProbe takes the intensity through the gamma to linear curve, so the
            // older value is converted the other way here. This has to come before the next step,
            // which multiplies by it.
            if (m_AmbientMode != 1 && GetActiveColorSpace() == kLinearColorSpace)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsStoredVersionAtMost(6))
        {
            // The colour modes no longer read the intensity, so it is folded into the colours. A
            // red of 0.2 with intensity 2 becomes 0.4.
            m_AmbientSkyColor = Scaled(m_AmbientSkyColor, m_AmbientIntensity);
            m_AmbientEquatorColor = Scaled(m_AmbientEquatorColor, m_AmbientIntensity);
            m_AmbientGroundColor = Scaled(m_AmbientGroundColor, m_AmbientIntensity);
        }
        if (transfer.IsStoredVersionAtMost(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    }
}

// The template's body is in this source file, so every transfer type in use needs its
// instantiation here to link.
template void RenderSettings::Transfer(StreamWriteTransfer& transfer);
template void RenderSettings::Transfer(StreamReadTransfer& transfer);
template void RenderSettings::Transfer(PPtrRemapTransfer& transfer);
template void RenderSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void RenderSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
