// The scene's render and lightmap settings as the renderers' lighting values read them: the
// ambient probe and colour, fog, the shared lighting-data record with its lightmap entries and GI
// settings, the baked light probes and the shadow-mask switch. The lighting module owns the
// managers; until it installs them the getters answer null and lighting takes neutral values.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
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
struct SharedLightingData
{
    // Defaults with count 1; a record on its own (not made by Create) is never released.
    SharedLightingData();
    ~SharedLightingData() = default;
    // Reference count 1, under the label "Default" (alignment 16).
    static SharedLightingData* Create();
    // A copy of every field with count 1, the arrays its own.
    static SharedLightingData* Clone(const SharedLightingData& source);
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

private:
    SharedLightingData(const SharedLightingData& source);
    SharedLightingData& operator=(const SharedLightingData&) = delete;

    std::atomic<int32_t> m_RefCount;
};

// One cell of the probe tetrahedralisation; a negative fourth index marks an outer cell of three
// probes extruded along their hull rays.
struct Tetrahedron
{
    int32_t indices[4];
    // The cell across the face opposite each corner.
    int32_t neighbors[4];
    // A 3 x 4 matrix, column by column: an inner cell's maps a point's offset from corner 3 to the
    // weights of corners 0 to 2; an outer cell's gives the coefficients of its polynomial.
    float matrix[12];
};
static_assert(sizeof(Tetrahedron) == 80, "a tetrahedron record is 80 bytes");

// The cells between the probes and the outward ray of every hull probe (by probe index).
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
    int32_t m_ProbeOcclusionLightIndex[4];
    float m_Occlusion[4];
    int8_t m_OcclusionMaskChannel[4];
};
static_assert(sizeof(LightProbeOcclusion) == 36, "a probe occlusion record is nine words");

// The baked light probes of the lightmap settings.
struct LightProbeData
{
    LightProbeData();

    int32_t GetProbeCount() const { return int32_t(positions.size()); }
    // The inner cell that holds the position, starting with the given one; false (index -1) when
    // none does. The weights are the position's barycentric coordinates in that cell.
    bool FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, float weights[4]) const;

    Tetrahedralization m_Tetrahedralization;
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> bakedCoefficients;
    dynamic_array<LightProbeOcclusion> occlusion;
    dynamic_array<SphericalHarmonicsL2> realtimeCoefficients;
};

struct LightmapSettings
{
    LightmapSettings();
    ~LightmapSettings();
    LightmapSettings(const LightmapSettings&) = delete;
    LightmapSettings& operator=(const LightmapSettings&) = delete;

    // Created with defaults on first use; the settings hold one reference.
    SharedLightingData& GetSharedLightingData();
    const SharedLightingData* FindSharedLightingData() const { return m_SharedLightingData; }
    // The record with one more reference for the caller to release (made with defaults first
    // when there is none).
    SharedLightingData* AcquireLightingData();
    // Makes the record private to the settings (a held one is replaced by a copy) and returns it;
    // every write goes through here.
    SharedLightingData& GetWritableLightingData();
    // The realtime GI settings of the private record, for the GI code and the scripting properties.
    GISettings& GetWritableGISettings() { return GetWritableLightingData().m_GISettings; }

    SharedLightingData* m_SharedLightingData;
    // Not owned; null without baked probes.
    const LightProbeData* m_LightProbes;
    bool m_UseShadowmask;
    // Sources of the two lighting-data flag bits.
    bool m_HasBakedLighting;
    bool m_HasRealtimeLighting;
};

struct RenderSettings
{
    RenderSettings();

    SphericalHarmonicsL2 m_AmbientProbe;
    ColorRGBAf m_AmbientSkyColor;
    bool m_Fog;
    ColorRGBAf m_FogColor;
    // 1 linear, 2 exponential, 3 exponential squared.
    int32_t m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    // Halo brightness and size factor, in [0, 1].
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
};

// The active scene's managers as the lighting module installs them; null restores none.
RenderSettings* GetRenderSettings();
void SetRenderSettings(RenderSettings* settings);
LightmapSettings* GetLightmapSettings();
void SetLightmapSettings(LightmapSettings* settings);

class Material;
// The ambient probe of a skybox material, computed by the render loops, which install it; false
// when none could be made.
typedef bool (*SkyboxAmbientProbeFunction)(Material* skybox, SphericalHarmonicsL2& sh);
void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction function);
// The settings' ambient probe from the skybox: cleared, then computed when a function is
// installed; whether it was.
bool UpdateAmbientProbeFromSkybox(RenderSettings& settings, Material* skybox);
