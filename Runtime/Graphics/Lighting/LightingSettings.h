// The scene's render and lightmap settings as the renderers' lighting values read them: the
// ambient probe and colour, fog, the shared lighting-data record with its lightmap entries and GI
// settings, the baked light probes and the shadow-mask switch. The lighting module owns the
// managers; until it installs them the getters answer null and lighting takes neutral values.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>

// The realtime global-illumination settings stored in the shared lighting data.
struct GISettings
{
    // The realtime GI code asks: realtime lightmaps on, and the environment lit in realtime (mode
    // 0) or no baked lightmaps to take it from.
    bool UsesRealtimeEnvironmentLighting() const { return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps); }

    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    int32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
};

// Texture ids of one static lightmap; 0 = none.
struct StaticLightmapEntry
{
    uint32_t lightmap;
    uint32_t directionalLightmap;
    uint32_t shadowMask;
};

struct DynamicLightmapEntry
{
    uint32_t lightmap;
    uint32_t directionality;
    uint32_t further;
};

// Reference counted: readers that hold it while they draw keep their values, because a writer
// replaces a held record by its own copy first (LightmapSettings::GetWritableLightingData).
struct SharedLightmapSettingsData
{
    // Defaults with count 1; a record on its own (not made by Create) is never released.
    SharedLightmapSettingsData();
    ~SharedLightmapSettingsData() = default;
    // Reference count 1, under the label "Default" (alignment 16).
    static SharedLightmapSettingsData* Create();
    // A copy of every field with count 1, the arrays its own.
    static SharedLightmapSettingsData* Clone(const SharedLightmapSettingsData& source);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Reads past the counts give an all-zero entry.
    StaticLightmapEntry GetStaticLightmap(uint32_t index) const;
    DynamicLightmapEntry GetDynamicLightmap(uint32_t index) const;

    // The value 2 turns the combined directional lightmap keyword off.
    int32_t m_Mode;
    // 0 non-directional, 1 combined directional.
    int32_t m_LightmapsMode;
    int32_t m_FurtherWords[2];
    dynamic_array<StaticLightmapEntry> m_Lightmaps;
    dynamic_array<DynamicLightmapEntry> m_DynamicLightmaps;
    GISettings m_GISettings;
    // At least one lightmap's shadow mask resolves to a texture.
    bool m_HasShadowMasks = false;

private:
    SharedLightmapSettingsData(const SharedLightmapSettingsData& source);
    SharedLightmapSettingsData& operator=(const SharedLightmapSettingsData&) = delete;

    std::atomic<int32_t> m_RefCount;
};

// One cell of the probe tetrahedralisation. A negative fourth index marks an outer cell: the hull
// triangle of the first three probes extruded outwards along their hull rays (-1 the cubic form of
// the extrusion, any other negative value the quadratic form).
struct Tetrahedron
{
    int32_t indices[4];
    // The cell across the face opposite corner i; -1 for none.
    int32_t neighbors[4] = {-1, -1, -1, -1};
    // Three rows of four (e00 .. e23), kept column by column: e00, e10, e20, e01, ... e23. An inner
    // cell's 3 x 3 part maps the offset from corner 3 to the weights of corners 0 to 2; an outer
    // cell's rows applied to (x, y, z, 1) give the coefficients of its extrusion polynomial.
    float matrix[12] = {};

    float Get(int row, int column) const { return matrix[column * 3 + row]; }
    void Set(int row, int column, float value) { matrix[column * 3 + row] = value; }
};
static_assert(sizeof(Tetrahedron) == 80, "a tetrahedron record is 80 bytes");

// The cells between the probes and the outward ray of every hull probe (by probe index; the rays
// of the other probes are not read).
struct Tetrahedralization
{
    Tetrahedralization();

    // From a zero hash, each cell's 80 bytes in order, then each ray's 12, every step continuing
    // from the state the last left.
    Hash128 Hash() const;
    // Frees both arrays and leaves them empty.
    void Clear();

    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;
};

// Per probe: up to four lights that it records occlusion for.
struct LightProbeOcclusion
{
    // No light, not occluded, no shadow-mask channel.
    int32_t m_ProbeOcclusionLightIndex[4] = {-1, -1, -1, -1};
    float m_Occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[4] = {-1, -1, -1, -1};
};
static_assert(sizeof(LightProbeOcclusion) == 36, "a probe occlusion record is nine words");

// The baked light probes of the lightmap settings (the light probes asset's arrays).
struct LightProbeData
{
    LightProbeData();

    int32_t GetProbeCount() const { return int32_t(positions.size()); }
    // Walks from the given cell (one out of range starts at cell 0) to the cell that holds the
    // position: inside the probes' hull a tetrahedron, outside it an outer cell (corner 3 weight
    // 0). t is the outer cell's extrusion parameter, untouched when only inner cells were tested.
    // Without cells the index becomes 0 and the weights stay; false then.
    bool FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, float weights[4], float& t) const;
    void GetTetrahedronWeights(const Vector3f& position, int32_t& tetrahedronIndex, float weights[4], float& t) const
    {
        FindTetrahedron(position, tetrahedronIndex, weights, t);
    }
    // Frees the cells, hull rays and positions.
    void Clear();

    Tetrahedralization m_Tetrahedralization;
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> bakedCoefficients;
    dynamic_array<LightProbeOcclusion> occlusion;
    dynamic_array<SphericalHarmonicsL2> realtimeCoefficients;
};

// The weights inside one outer cell with corners P0..P2 and their hull rays: (0, 0, 0, -1) on the
// inner side of the hull triangle's plane, else the barycentric weights in the triangle moved
// out to the position (corner 3 weight 0); t is the plane value or the extrusion parameter.
void GetOuterCellWeights(const Tetrahedron& cell, const Vector3f* corners, const Vector3f* rays, const Vector3f& position,
    float weights[4], float& t);

// One baked lightmap's textures (instance ids; 0 for none).
struct LightmapData
{
    int32_t m_Lightmap = 0;
    int32_t m_DirLightmap = 0;
    int32_t m_ShadowMask = 0;
};

class LightProbes;

// The scene's baked lighting (class LightmapSettings, manager slot 26 of the active scene): the
// lightmaps of every loaded scene, one range per scene, the baked light probes asset, the GI
// settings in the shared record and the realtime GI scene mapping, with their stored form.
// Made outside a scene (tests) it starts with the defaults a new scene gets.
class LightmapSettings : public LevelGameManager
{
public:
    // Renderer and terrain indices are 16 bits; 0xFFFE and 0xFFFF mean none.
    static constexpr int32_t kMaxLightmaps = 65533;

    explicit LightmapSettings(MemLabel label = kMemDefault);
    ~LightmapSettings() override;
    LightmapSettings(const LightmapSettings&) = delete;
    LightmapSettings& operator=(const LightmapSettings&) = delete;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Resolves the probes and rebuilds the texture ids.
    void OnLoaded() override;
    // The shadow-mask switch and the GI settings back to their defaults (in a private record).
    void Reset() override;

    // Created with defaults on first use; the settings hold one reference.
    SharedLightmapSettingsData& GetSharedLightingData();
    const SharedLightmapSettingsData* FindSharedLightingData() const { return m_SharedLightingData; }
    // The record with one more reference for the caller to release (made with defaults first
    // when there is none).
    SharedLightmapSettingsData* AcquireLightingData();
    // Makes the record private to the settings (a held one is replaced by a copy) and returns it;
    // every write goes through here.
    SharedLightmapSettingsData& GetWritableLightingData();
    // The realtime GI settings of the private record, for the GI code and the scripting properties.
    GISettings& GetWritableGISettings() { return GetWritableLightingData().m_GISettings; }

    // The baked light probes asset (null when none resolves).
    LightProbes* GetLightProbes() const;
    // Stores the reference and points the probe sampling at its data.
    void SetLightProbes(LightProbes* probes);
    bool HasLightProbes() const;
    bool HasLightProbeCells() const;
    // Points the probe sampling at the referenced asset's data again (after a load or a handover).
    void RefreshLightProbeData();

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<SceneLightingRange>& GetLightmapRanges() const { return m_LightmapRanges; }
    // Replaces the lightmaps, forgets the scene ranges and rebuilds the texture ids.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    // Appends a scene's lightmaps as its range; false (with the error) when the total would pass
    // the limit, and then nothing changes.
    bool AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    // Whether count more lightmaps fit.
    bool CanAppendLightmaps(int32_t count) const;
    // Removes the scene's range: (first index after it, minus its count) when later ranges move,
    // else (-1, 0).
    void RemoveSceneLightmaps(int32_t scene, int32_t& start, int32_t& shift);
    void SetRealtimeLightmapTextureIDs(const DynamicLightmapEntry* entries, int32_t count);
    // Empties the lightmaps, their ranges and the scene mapping.
    void Clear();
    // Every lightmap's three texture ids into the writable record.
    void RebuildTextureIDs();

    int32_t GetLightmapsMode() const { return m_SharedLightingData->m_LightmapsMode; }
    // Only 0 and 1; false for any other value.
    bool SetLightmapsMode(int32_t mode);
    // The decode values of the first lightmap from its format and, in a linear player, its colour
    // space; the defaults (format 0, gamma) without lightmaps or when its texture does not resolve.
    Vector4f GetFirstLightmapInfo() const;
    // Kept only for scripts: nothing here reads it apart from the normalisation after each read.
    int32_t GetLegacyLightingMode() const { return m_SharedLightingData != nullptr ? m_SharedLightingData->m_Mode : 6; }
    void SetLegacyLightingMode(int32_t mode) { GetWritableLightingData().m_Mode = mode; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    // A scene's objects are in: modes 0 and 2 give it everything, 1 and 5 merge its own settings.
    void OnSceneLoaded(int32_t scene, const dynamic_array<int32_t>& loadedObjects, int32_t loadMode);

    SharedLightmapSettingsData* m_SharedLightingData;
    // What the probe sampling reads: the referenced asset's data (tests point it at their own);
    // null without baked probes.
    const LightProbeData* m_LightProbeData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneLightingRange> m_LightmapRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask;
    // Sources of the two lighting-data flag bits.
    bool m_HasBakedLighting;
    bool m_HasRealtimeLighting;

private:
    void MergeLoadedScene(int32_t scene, const dynamic_array<int32_t>& loadedObjects);
};

// The per-scene render settings (class RenderSettings, manager slot 25 of the active scene): fog,
// ambient lighting, the skybox, halo and flare strengths, the default reflection and the sun, with
// their stored form. Made outside a scene (tests, defaults) it starts with the defaults a new
// scene gets.
class Light;

class RenderSettings : public LevelGameManager
{
public:
    explicit RenderSettings(MemLabel label = kMemDefault);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    // The halo and flare strengths reach every light when the active scene's settings load.
    void OnLoaded() override;
    // Fog density and halo strength into [0, 1], the reflection resolution to the nearer power of
    // two in [16, 2048], linear fog end at least start + 0.01, reflection bounces into [1, 5].
    void CheckConsistency() override;
    // Everything the settings push, in one pass: the global light state reset, the built-in spot
    // cookie when the stored one does not resolve, the ambient probe in use, the fog shader state,
    // the halo falloff texture, every light's halo and flare, the default reflection and the
    // indirect specular colour. Run when the active scene changes and when its settings load.
    void ApplyAll();
    // The probe in use from the ambient mode: the stored probe (scaled by the intensity with a
    // skybox in mode 0, as stored in mode 4) or the three colours.
    void UpdateAmbientProbe();
    // The fog values on the device's built-in block and the one fog keyword of the global state.
    void UpdateFogShaderState() const;
    // (intensity x the constant term of the stored probe, intensity) with a skybox, else (0, 0, 0, 1).
    void UpdateIndirectSpecularColor();
    // The stored probe from the skybox when the skybox lights the scene and its probe changed;
    // then the probe in use.
    void UpdateEnvironment();
    // The built-in ambient values a camera renders with (the render loops call it per camera).
    void SetupAmbient() const;
    // The default reflection (the custom cube in mode 1, else the generated one) and its intensity
    // to the reflection probe manager.
    void PushDefaultReflection() const;
    // "_HaloFalloff": the halo texture when it resolves, else the built-in "KavriHalo".
    void SetHaloFalloffTexture() const;

    // Fog: each setter stores the value as given and refreshes the fog shader state.
    bool GetFog() const { return m_Fog; }
    void SetFog(bool fog);
    int32_t GetFogMode() const { return m_FogMode; }
    void SetFogMode(int32_t mode);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start);
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end);
    // 0 without fog, else the exponential squared factor of the density at the distance.
    float CalcFogFactor(float distance) const;

    // Ambient: each setter stores and recomputes the probe in use.
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientColor(const ColorRGBAf& color);
    void SetAmbientMode(int32_t mode);
    void SetAmbientIntensity(float intensity);
    // Half the sky colour (linear in a linear project), all four channels.
    ColorRGBAf GetAmbientInActiveSpace() const;
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // A probe within 1e-5 of the stored one in every coefficient changes nothing.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    void SetSubtractiveShadowColor(const ColorRGBAf& color) { m_SubtractiveShadowColor = color; }

    // The skybox material (null when unset or when it does not resolve to a material).
    Object* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Object* material);

    // Reflection.
    void SetDefaultReflectionMode(int32_t mode);
    void SetCustomReflection(Object* cubemap);
    void SetGeneratedSkyboxReflection(Object* cubemap);
    Object* GetCustomReflection() const;
    Object* GetGeneratedSkyboxReflection() const;
    // Clears the generated reflection when it resolves (one that does not stays).
    void DropGeneratedSkyboxReflection();
    void SetReflectionIntensity(float intensity);
    void SetReflectionBounces(int32_t bounces);
    void SetDefaultReflectionResolution(int32_t resolution);

    // Halo and flare strengths reach every light's halo or flare.
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    // 0 halos and flares, 1 halos, 2 flares; other modes nothing.
    void RefreshLightEffects(int32_t mode);

    // Null when unset or when it does not resolve.
    Object* GetSpotCookie() const;
    // The explicit sun when it resolves to a light, else the brightest directional light.
    Light* GetSun() const;
    // A light component or null; nothing else changes.
    void SetSun(Object* light);
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    // 0 skybox, 1 three colours, 3 flat colour, 4 custom probe.
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    // Halo brightness and size factor, in [0, 1].
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    // 1 linear, 2 exponential, 3 exponential squared.
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    // Instance ids; 0 for none.
    int32_t m_SpotCookie;
    int32_t m_HaloTexture;
    int32_t m_SkyboxMaterial;
    float m_ReflectionIntensity;
    // 0 the generated skybox reflection, 1 the custom cubemap.
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    int32_t m_CustomReflection;
    int32_t m_GeneratedSkyboxReflection;
    int32_t m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
    // Not stored: what the ambient mode makes of the stored probe or colours.
    SphericalHarmonicsL2 m_AmbientProbeInUse;

private:
    void SetDefaults();
};

// The global texture and vector values lights leave behind, back to their neutral values.
void ResetGlobalLightState();
// The exponential squared fog factor of a density at a distance (the lens flares' too).
float CalcFogFactor(float density, float distance);

class Texture;
// What the render settings ask of the layer that has textures (installed by
// Runtime/Textures/RenderSettingsTextureInstall.cpp): the instance id of the built-in spot cookie
// "Soft.psd" in the built-in resources (0 when it is missing; nothing is loaded), a built-in texture
// by name, and a texture by instance id (null unless the id resolves to a texture). Without them
// there is no cookie and no texture.
struct RenderSettingsTextureQueries
{
    int32_t (*findBuiltinSpotCookie)();
    const Texture* (*findBuiltinTexture)(const char* name);
    const Texture* (*resolveTexture)(int32_t instanceID);
};
// Copied; null restores none.
void SetRenderSettingsTextureQueries(const RenderSettingsTextureQueries* queries);
RenderSettingsTextureQueries GetRenderSettingsTextureQueries();
// The built-in spot cookie's instance id through the installed queries (0 without them).
int32_t FindBuiltinSpotCookie();
// The class initialisation's part: ApplyAll of the active scene's settings whenever the active
// scene changes (engine event 55); the class clean-up's part removes it again.
void RegisterRenderSettingsCallbacks();
void CleanupRenderSettingsCallbacks();
// The render settings class's initialisation: the field renames, then the light manager, the
// reflection probe manager and the light probe proxy volume manager, then the active-scene
// callback. Its clean-up takes them away in the reverse order.
void InitializeRenderSettingsClass();
void CleanupRenderSettingsClassManagers();

// The reflection resolution rule of the render settings: the nearer of the two powers of two
// around the value (a tie takes the larger), then into [16, 2048].
int32_t ClampReflectionResolution(int32_t value);

// The installed render settings (tests, the lighting module), else the active scene's (slot 25),
// else null; setting null goes back to the scene's.
RenderSettings* GetRenderSettings();
void SetRenderSettings(RenderSettings* settings);
// The installed lightmap settings (tests), else the active scene's (slot 26), else null; setting
// null goes back to the scene's.
LightmapSettings* GetLightmapSettings();
LightmapSettings* FindLightmapSettings();
void SetLightmapSettings(LightmapSettings* settings);
// What the lightmap settings ask of textures (installed by Runtime/Textures/LightmapTextureInstall.cpp):
// the texture id of a texture by instance id (0 when it does not resolve to a texture) and the
// built-in default 2D texture's. Without them every lightmap entry holds 0.
struct LightmapTextureQueries
{
    uint32_t (*textureID)(int32_t instanceID);
    uint32_t (*defaultTextureID)();
    // The lightmap format and colour space of the texture; false when it does not resolve.
    bool (*lightmapFormat)(int32_t instanceID, int32_t& format, int32_t& colorSpace);
};
void SetLightmapTextureQueries(const LightmapTextureQueries* queries);
// The texture's id, or the default texture's for an instance id that does not resolve.
uint32_t GetLightmapTextureIDOrDefault(int32_t instanceID);

// The baked light probes asset of the lightmap settings, or null.
LightProbes* GetCurrentLightProbes();
// Whether the realtime GI module's output textures are in the half-float format (22); false
// without the module.
bool RealtimeGIHasHDROutput();
// (range, exponent, 0, 0) of the realtime lightmaps: range 1 for half-float output, else 5; the
// gamma exponent 1/2.2 in a gamma-space player, else 1.
Vector4f GetRealtimeLightmapDecodeValues();
// A scene's objects are gone: its lightmaps and realtime systems leave the lightmap settings and
// every scene renderer's indices behind them move down (0xFFFE and 0xFFFF never move).
void OnLightmapSettingsSceneUnloaded(int32_t scene);
// Scene unloads (event 2) and active-scene changes (event 55) reach the lightmap settings.
void RegisterLightmapSettingsCallbacks();
void CleanupLightmapSettingsCallbacks();

class Material;
// The ambient probe of a skybox material, computed by the render loops, which install it; false
// when none could be made.
typedef bool (*SkyboxAmbientProbeFunction)(Material* skybox, SphericalHarmonicsL2& sh);
void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction function);
// A skybox material's ambient probe: cleared, then computed when a function is installed; whether
// it was.
bool SkyboxAmbientProbe(Material* skybox, SphericalHarmonicsL2& out);
