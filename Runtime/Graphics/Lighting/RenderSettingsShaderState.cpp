// What the render settings push to the shaders and the lights: the fog values and keyword, the
// ambient probe in use, the indirect specular colour, the default reflection, the halo falloff
// texture and the neutral global light state; all of it at once in ApplyAll, which runs when the
// active scene changes and when the active scene's settings load.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
// These three answer while no queries are installed, so the table can be called from the start
// without null tests.
int32_t NoSpotCookie() { return 0; }
const Texture* NoBuiltinTexture(const char*) { return nullptr; }
const Texture* NoTexture(int32_t) { return nullptr; }
RenderSettingsTextureQueries s_Textures = {NoSpotCookie, NoBuiltinTexture, NoTexture};

// Id 0 is answered here and does not reach the installed query.
const Texture* ResolveTexture(int32_t instanceID) { return instanceID != 0 ? s_Textures.resolveTexture(instanceID) : nullptr; }

// Accepts whatever object the id resolves to, where GetSkyboxMaterial also asks for a Material.
bool SkyboxResolves(const RenderSettings& settings)
{
    return settings.m_SkyboxMaterial != 0 && FindOrLoadPPtrTarget(settings.m_SkyboxMaterial) != nullptr;
}

// r, g and b through the curve; alpha kept.
ColorRGBAf GammaToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

void SetBuiltinVector(BuiltinShaderParamValues& values, int index, float x, float y, float z, float w)
{
    values.vectors[index] = Vector4f(x, y, z, w);
}

void SetBuiltinColor(BuiltinShaderParamValues& values, int index, const ColorRGBAf& color)
{
    SetBuiltinVector(values, index, color.r, color.g, color.b, color.a);
}

void SetGlobalVector(PropertySheet& sheet, const char* name, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    sheet.SetVector(FastPropertyName(name).index, value);
}

// The active scene's settings take over whenever another scene becomes the active one.
void ApplyActiveSceneRenderSettings(int32_t, int32_t)
{
    // Both scene arguments are ignored and the settings come from the manager slot, so the slot
    // must already hold the new scene's settings when the callback is invoked.
    if (RenderSettings* settings = GetManagerAs<RenderSettings>(kManagerRenderSettings))
        settings->ApplyAll();
}
}

// The table is copied, so the caller's need not outlive the call. Null goes back to the empty
// answers.
void SetRenderSettingsTextureQueries(const RenderSettingsTextureQueries* queries)
{
    s_Textures = queries != nullptr ? *queries : RenderSettingsTextureQueries{NoSpotCookie, NoBuiltinTexture, NoTexture};
    // A table may be given in part: each missing function gets its empty answer, which keeps every
    // entry callable.
    if (s_Textures.findBuiltinSpotCookie == nullptr)
        s_Textures.findBuiltinSpotCookie = NoSpotCookie;
    if (s_Textures.findBuiltinTexture == nullptr)
        s_Textures.findBuiltinTexture = NoBuiltinTexture;
    if (s_Textures.resolveTexture == nullptr)
        s_Textures.resolveTexture = NoTexture;
}

// Returns a copy, which a caller can keep and hand back later to restore the state.
RenderSettingsTextureQueries GetRenderSettingsTextureQueries() { return s_Textures; }

int32_t FindBuiltinSpotCookie() { return s_Textures.findBuiltinSpotCookie(); }

// Can be called again without harm: the test keeps the callback from being listed twice, which
// would run ApplyAll twice for one scene change.
void RegisterRenderSettingsCallbacks()
{
    auto& list = GetEngineEventCallbacks().activeSceneChanged;
    if (!list.IsRegistered(ApplyActiveSceneRenderSettings))
        list.Register(ApplyActiveSceneRenderSettings);
}

void CleanupRenderSettingsCallbacks()
{
    GetEngineEventCallbacks().activeSceneChanged.Unregister(ApplyActiveSceneRenderSettings);
}

// Puts neutral values into the default pass context. Properties stay in the sheet until they are
// overwritten, so without this the last light of a previous scene would still be seen.
void ResetGlobalLightState()
{
    PropertySheet& sheet = GetDefaultPassContext().properties;
    sheet.SetTextureByName(FastPropertyName("_LightTextureB0").index, s_Textures.findBuiltinTexture("KavriAttenuation"));
    // White samples as 1, so a shader that multiplies by one of these textures keeps its result
    // unchanged.
    const Texture* white = s_Textures.findBuiltinTexture("KavriWhite");
    sheet.SetTextureByName(FastPropertyName("_LightTexture0").index, white);
    sheet.SetTextureByName(FastPropertyName("_ShadowMapTexture").index, white);
    sheet.SetFloat(FastPropertyName("_LightAsQuad").index, 0.0f);
    SetGlobalVector(sheet, "_LightPos", 0.0f, 0.0f, 0.0f, 1.0f);
    SetGlobalVector(sheet, "_LightDir", 0.0f, 0.0f, 1.0f, 0.0f);
    SetGlobalVector(sheet, "_LightColor", 0.0f, 0.0f, 0.0f, 0.0f);
    SetGlobalVector(sheet, "kavri_Lightmap_HDR", 0.0f, 0.0f, 0.0f, 0.0f);
    SetGlobalVector(sheet, "kavri_DynamicLightmap_HDR", 0.0f, 0.0f, 0.0f, 0.0f);
}

// Builds the probe that lights the scene from the stored settings. The stored probe counts in mode
// 0 with a sky, scaled by the intensity, and in mode 4 as it is. The remaining cases build one
// from the ambient colours.
void RenderSettings::UpdateAmbientProbe()
{
    m_AmbientProbeInUse.Clear();
    const bool skybox = SkyboxResolves(*this);
    if (m_AmbientMode == 0 && skybox)
    {
        // The intensity is kept in gamma space and becomes a linear weight here; 1 stays 1.
        m_AmbientProbeInUse.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == 4)
    {
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The colours are made linear whatever the active colour space, unlike in SetupAmbient, which
    // converts only in a linear project.
    const ColorRGBAf sky = GammaToLinear(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinear(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinear(m_AmbientGroundColor);
    // Mode 0 without a skybox and the flat mode light with the sky colour alone.
    if (m_AmbientMode == 0 || m_AmbientMode == 3)
        equator = ground = sky;
    // The equator colour is the even base, and sky and ground add only their difference from it,
    // from above and from below. A difference may be negative: a red sky over a green equator adds
    // (1, -1, 0) from above. With equal colours only the ambient term is left.
    m_AmbientProbeInUse.AddAmbientLight(equator);
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
        ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, sky.a - equator.a));
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f),
        ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, ground.a - equator.a));
}

// Writes the fog values and one keyword for the current mode. Everything is written with fog off
// too, so nothing of an earlier scene stays behind.
void RenderSettings::UpdateFogShaderState() const
{
    int32_t mode = 0;
    // These are the values for no fog: zero density and scale, and a range that starts far away.
    float density = 0.0f, start = 10000.0f, end = 20000.0f, linearScale = 0.0f, linearOffset = 0.0f;
    if (m_Fog && m_FogMode != 0)
    {
        mode = m_FogMode;
        density = m_FogDensity;
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        if (mode == 1)
        {
            // Linear fog is distance * scale + offset, 1 at the start and 0 at the end. From 100
            // to 300, k is 1/200, the scale -1/200 and the offset 1.5, so distance 100 gives 1 and
            // 300 gives 0. A range of 0.0001 or less gets zeros in place of a division by almost
            // nothing.
            const float k = std::fabs(end - start) > 0.0001f ? 1.0f / (end - start) : 0.0f;
            linearScale = -k;
            linearOffset = end * k;
        }
    }
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    SetBuiltinVector(values, kShaderVecFogStart, start, start, start, start);
    SetBuiltinVector(values, kShaderVecFogEnd, end, end, end, end);
    SetBuiltinVector(values, kShaderVecFogDensity, density, density, density, density);
    // 1 / sqrt(ln 2) and 1 / ln 2: the exponential forms in base 2.
    SetBuiltinVector(values, kShaderVecFogParams, density * 1.2011224f, density * 1.442695f, linearScale, linearOffset);
    SetBuiltinColor(values, kShaderVecFogColor, GetActiveColorSpace() == kLinearColorSpace ? GammaToLinear(m_FogColor) : m_FogColor);
    // Marks the values as changed, since they were written straight into the table.
    values.dirty = 1;

    ShaderKeywordSet& keywords = GetDefaultPassContext().keywords;
    // The three are cleared before one is set. Keywords persist between calls, so a change from
    // exponential to linear would otherwise leave both on.
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (mode == 1)
        keywords.Enable(kKeywordFogLinear);
    else if (mode == 2)
        keywords.Enable(kKeywordFogExp);
    else if (mode == 3)
        keywords.Enable(kKeywordFogExp2);
}

// Derives the colour from the stored probe, not from the one in use, and keeps it in the member;
// SetupAmbient writes it to the shaders.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (!SkyboxResolves(*this))
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float intensity = m_ReflectionIntensity;
    float rgb[3];
    for (int channel = 0; channel < 3; ++channel)
    {
        // The probe's constant term times the intensity: 0.2 at intensity 0.5 gives 0.1. A gamma
        // project converts the product, while alpha takes the intensity unconverted.
        rgb[channel] = intensity * m_AmbientProbe.GetChannel(channel)[0];
        if (GetActiveColorSpace() == kGammaColorSpace)
            rgb[channel] = LinearToGammaSpace(rgb[channel]);
    }
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], intensity);
}

// Mode 0 sends the generated reflection, another mode the custom one. The id is passed on
// unresolved, and 0 means there is none.
void RenderSettings::PushDefaultReflection() const
{
    const int32_t texture = m_DefaultReflectionMode != 0 ? m_CustomReflection : m_GeneratedSkyboxReflection;
    GetReflectionProbeManager().SetDefaultReflection(texture, m_ReflectionIntensity);
}

// Grows from 0 at no distance towards 1. With density 0.01 and distance 100 the exponent is -1 and
// the result about 0.632.
float CalcFogFactor(float density, float distance)
{
    return 1.0f - std::exp(-(density * density * distance * distance));
}

// Computes the probe again from the sky in mode 0 and stores it if it changed. In the other modes,
// and where the sky cannot be drawn, only the probe in use is rebuilt from what is stored.
void RenderSettings::UpdateEnvironment()
{
    Object* skybox = GetSkyboxMaterial();
    if (m_AmbientMode == 0 && skybox != nullptr)
    {
        // The material is a Material (checked by its type): the probe code takes it as one.
        // Without a way to draw the sky (no device) the stored probe stays as it is.
        SphericalHarmonicsL2 computed;
        if (SkyboxAmbientProbe(reinterpret_cast<Material*>(skybox), computed))
        {
            // The same tolerance as in SetAmbientProbe. An unchanged sky returns here and leaves
            // the probe in use as it is.
            bool same = true;
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount && same; ++i)
                same = std::fabs(computed.sh[i] - m_AmbientProbe.sh[i]) <= 0.00001f;
            if (same)
                return;
            m_AmbientProbe = computed;
            // Has to follow the assignment, since the colour is read from the stored probe.
            UpdateIndirectSpecularColor();
        }
    }
    UpdateAmbientProbe();
}

// Writes the ambient colours in the active colour space to the current shader values. The probe in
// use is not part of this.
void RenderSettings::SetupAmbient() const
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const auto active = [linear](const ColorRGBAf& color) { return linear ? GammaToLinear(color) : color; };
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    SetBuiltinColor(values, kShaderVecAmbientSky, active(m_AmbientSkyColor));
    SetBuiltinColor(values, kShaderVecAmbientEquator, active(m_AmbientEquatorColor));
    SetBuiltinColor(values, kShaderVecAmbientGround, active(m_AmbientGroundColor));
    const ColorRGBAf sky = active(m_AmbientSkyColor);
    SetBuiltinColor(values, kShaderVecGlLightmodelAmbient, ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f));
    // Written without conversion, because UpdateIndirectSpecularColor has already brought it into
    // the active colour space.
    SetBuiltinColor(values, kShaderVecIndirectSpecColor, m_IndirectSpecularColor);
    SetBuiltinColor(values, kShaderVecShadowColor, active(m_SubtractiveShadowColor));
    values.dirty = 1;
}

// The scene's own halo texture comes first, then the built-in one. If neither is found, null is
// set, so no earlier scene's texture stays.
void RenderSettings::SetHaloFalloffTexture() const
{
    const Texture* halo = ResolveTexture(m_HaloTexture);
    if (halo == nullptr)
        halo = s_Textures.findBuiltinTexture("KavriHalo");
    GetDefaultPassContext().properties.SetTextureByName(FastPropertyName("_HaloFalloff").index, halo);
}

// Pushes the whole of these settings to the global state and to the lights.
void RenderSettings::ApplyAll()
{
    ResetGlobalLightState();
    // The member itself changes: a cookie that does not resolve is replaced by the built-in id,
    // and a later write stores that id.
    if (ResolveTexture(m_SpotCookie) == nullptr)
        m_SpotCookie = FindBuiltinSpotCookie();
    UpdateAmbientProbe();
    UpdateFogShaderState();
    SetHaloFalloffTexture();
    // Each light's halo and flare entries take this scene's strengths; a flare's set-up settles
    // moved lights through the manager, so the walk is over a snapshot.
    if (LightManager* lights = GetLightManager())
    {
        dynamic_array<Light*> listed(kMemTempAlloc);
        lights->CollectLights(listed);
        for (Light* light : listed)
            light->RefreshHaloAndFlare(true, true);
    }
    PushDefaultReflection();
    // This updates only the member, which reaches the shaders with the next SetupAmbient.
    UpdateIndirectSpecularColor();
}
