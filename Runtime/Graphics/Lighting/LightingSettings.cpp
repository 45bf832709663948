// Render and lightmap settings records, the shared lighting-data defaults and the probe cell search.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

namespace
{
RenderSettings* s_RenderSettings = nullptr;
LightmapSettings* s_LightmapSettings = nullptr;

float Determinant3(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return a.x * (b.y * c.z - b.z * c.y) - b.x * (a.y * c.z - a.z * c.y) + c.x * (a.y * b.z - a.z * b.y);
}

// Barycentric weights of p in the cell; false for a flat cell or a point outside it.
bool CellWeights(const Vector3f* corners, const Vector3f& p, float weights[4])
{
    const Vector3f a = corners[0] - corners[3];
    const Vector3f b = corners[1] - corners[3];
    const Vector3f c = corners[2] - corners[3];
    const Vector3f d = p - corners[3];
    const float det = Determinant3(a, b, c);
    if (det == 0.0f)
        return false;
    const float w0 = Determinant3(d, b, c) / det;
    const float w1 = Determinant3(a, d, c) / det;
    const float w2 = Determinant3(a, b, d) / det;
    const float w3 = 1.0f - w0 - w1 - w2;
    const float kTolerance = -1e-4f;
    if (w0 < kTolerance || w1 < kTolerance || w2 < kTolerance || w3 < kTolerance)
        return false;
    weights[0] = w0;
    weights[1] = w1;
    weights[2] = w2;
    weights[3] = w3;
    return true;
}
}

SharedLightingData::SharedLightingData()
    : m_Mode(6)
    , m_LightmapsMode(1)
    , m_FurtherWords{1, 1}
    , m_Lightmaps(kMemDefault)
    , m_DynamicLightmaps(kMemDefault)
    , m_RefCount(1)
{
}

SharedLightingData::SharedLightingData(const SharedLightingData& source)
    : m_Mode(source.m_Mode)
    , m_LightmapsMode(source.m_LightmapsMode)
    , m_FurtherWords{source.m_FurtherWords[0], source.m_FurtherWords[1]}
    , m_Lightmaps(source.m_Lightmaps)
    , m_DynamicLightmaps(source.m_DynamicLightmaps)
    , m_GISettings(source.m_GISettings)
    , m_RefCount(1)
{
}

SharedLightingData* SharedLightingData::Create()
{
    return new (KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(SharedLightingData), 16)) SharedLightingData();
}

SharedLightingData* SharedLightingData::Clone(const SharedLightingData& source)
{
    return new (KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(SharedLightingData), 16)) SharedLightingData(source);
}

void SharedLightingData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SharedLightingData();
    KAVRI_FREE(kMemDefault, this);
}

StaticLightmapEntry SharedLightingData::GetStaticLightmap(uint32_t index) const
{
    return index < m_Lightmaps.size() ? m_Lightmaps[index] : StaticLightmapEntry{0, 0, 0};
}

DynamicLightmapEntry SharedLightingData::GetDynamicLightmap(uint32_t index) const
{
    return index < m_DynamicLightmaps.size() ? m_DynamicLightmaps[index] : DynamicLightmapEntry{0, 0, 0};
}

Tetrahedralization::Tetrahedralization()
    : m_Tetrahedra(kMemDynamicArray)
    , m_HullRays(kMemDynamicArray)
{
}

Hash128 Tetrahedralization::Hash() const
{
    Hash128 hash;
    for (const Tetrahedron& cell : m_Tetrahedra)
        SpookyHash128(&cell, sizeof(Tetrahedron), hash);
    for (const Vector3f& ray : m_HullRays)
        SpookyHash128(&ray, sizeof(Vector3f), hash);
    return hash;
}

void Tetrahedralization::Clear()
{
    m_Tetrahedra.clear_dealloc();
    m_HullRays.clear_dealloc();
}

LightProbeData::LightProbeData()
    : positions(kMemDefault)
    , bakedCoefficients(kMemDefault)
    , occlusion(kMemDefault)
    , realtimeCoefficients(kMemDefault)
{
}

bool LightProbeData::FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, float weights[4]) const
{
    const dynamic_array<Tetrahedron>& tetrahedra = m_Tetrahedralization.m_Tetrahedra;
    const int32_t cellCount = int32_t(tetrahedra.size());
    const int32_t probeCount = GetProbeCount();
    auto tryCell = [&](int32_t index) {
        const Tetrahedron& cell = tetrahedra[index];
        Vector3f corners[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            if (cell.indices[i] < 0 || cell.indices[i] >= probeCount)
                return false;
            corners[i] = positions[cell.indices[i]];
        }
        return CellWeights(corners, position, weights);
    };
    if (tetrahedronIndex >= 0 && tetrahedronIndex < cellCount && tryCell(tetrahedronIndex))
        return true;
    for (int32_t i = 0; i < cellCount; ++i)
    {
        if (tryCell(i))
        {
            tetrahedronIndex = i;
            return true;
        }
    }
    tetrahedronIndex = -1;
    return false;
}

LightmapSettings::LightmapSettings()
    : m_SharedLightingData(nullptr)
    , m_LightProbes(nullptr)
    , m_UseShadowmask(false)
    , m_HasBakedLighting(false)
    , m_HasRealtimeLighting(false)
{
}

LightmapSettings::~LightmapSettings()
{
    if (m_SharedLightingData != nullptr)
        m_SharedLightingData->Release();
}

SharedLightingData& LightmapSettings::GetSharedLightingData()
{
    if (m_SharedLightingData == nullptr)
        m_SharedLightingData = SharedLightingData::Create();
    return *m_SharedLightingData;
}

SharedLightingData* LightmapSettings::AcquireLightingData()
{
    SharedLightingData& data = GetSharedLightingData();
    data.AddRef();
    return &data;
}

SharedLightingData& LightmapSettings::GetWritableLightingData()
{
    SharedLightingData& data = GetSharedLightingData();
    // A plain read: only the settings add references, so a count of 1 cannot grow meanwhile.
    if (data.GetRefCount() == 1)
        return data;
    SharedLightingData* copy = SharedLightingData::Clone(data);
    data.Release();
    m_SharedLightingData = copy;
    return *copy;
}

RenderSettings::RenderSettings()
    : m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f)
    , m_Fog(false)
    , m_FogColor(0.5f, 0.5f, 0.5f, 1.0f)
    , m_FogMode(3)
    , m_FogDensity(0.01f)
    , m_LinearFogStart(0.0f)
    , m_LinearFogEnd(300.0f)
    , m_HaloStrength(0.5f)
    , m_FlareStrength(1.0f)
    , m_FlareFadeSpeed(3.0f)
{
    m_AmbientProbe.Clear();
}

RenderSettings* GetRenderSettings() { return s_RenderSettings; }
void SetRenderSettings(RenderSettings* settings) { s_RenderSettings = settings; }
LightmapSettings* GetLightmapSettings() { return s_LightmapSettings; }
void SetLightmapSettings(LightmapSettings* settings) { s_LightmapSettings = settings; }

namespace
{
    SkyboxAmbientProbeFunction s_SkyboxAmbientProbe = nullptr;
}

void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction function)
{
    s_SkyboxAmbientProbe = function;
}

bool UpdateAmbientProbeFromSkybox(RenderSettings& settings, Material* skybox)
{
    settings.m_AmbientProbe.Clear();
    return s_SkyboxAmbientProbe != nullptr && s_SkyboxAmbientProbe(skybox, settings.m_AmbientProbe);
}
