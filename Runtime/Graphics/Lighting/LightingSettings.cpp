// Render and lightmap settings records, the shared lighting-data defaults and the probe cell search.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Math/BarycentricCoordinates.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ManagerTable.h"

#include <algorithm>
#include <cmath>

#include <new>

namespace
{
RenderSettings* s_RenderSettings = nullptr;

// The root of t^3 + a t^2 + b t + c = 0 an outer cell's position lies on: the smallest root that
// is not negative, or the largest when all are; worked in double precision.
float SolveCubicExtrusion(float a, float b, float c)
{
    const double B = double(a) / 3.0;
    const double D = double(b) / 3.0 - B * B;
    const double C = B * B * B - double(b) * B / 2.0 + double(c) / 2.0;
    const double E = C * C + D * D * D;
    if (E > 0.0)
    {
        const double q = std::sqrt(E) - C;
        const double K = q > 0.0 ? std::cbrt(q) : -std::cbrt(-q);
        return K != 0.0 ? float(K - D / K - B) : float(-B);
    }
    const double R = std::sqrt(-D * D * D);
    // A triple root.
    if (R == 0.0)
        return float(-B);
    const double theta = std::acos(std::clamp(-C / R, -1.0, 1.0));
    const double K = std::cbrt(R);
    const double S = K - D / K;
    // The single-precision values of 2 pi and 4 pi, as the baked coefficients were fitted with.
    const double kTwoPi = 6.2831854820251465;
    const double kFourPi = 12.566370964050293;
    const double roots[3] = {S * std::cos(theta / 3.0) - B, S * std::cos((theta + kTwoPi) / 3.0) - B, S * std::cos((theta + kFourPi) / 3.0) - B};
    double chosen = roots[0];
    for (double root : roots)
        chosen = std::max(chosen, root);
    for (double root : roots)
        if (root >= 0.0 && root < chosen)
            chosen = root;
    return float(chosen);
}

float SolveQuadraticExtrusion(float a, float b, float c)
{
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (0.5f / a) * (std::sqrt(discriminant) - b);
}
}

void GetOuterCellWeights(const Tetrahedron& cell, const Vector3f* corners, const Vector3f* rays, const Vector3f& position,
    float weights[4], float& t)
{
    const Vector3f& p0 = corners[0];
    const float s = Dot(Cross(corners[2] - p0, corners[1] - p0), position - p0);
    t = s;
    // The position lies on the hull's inner side, where neighbour 3 is.
    if (s < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    float coefficient[3];
    for (int row = 0; row < 3; ++row)
        coefficient[row] = cell.Get(row, 0) * position.x + cell.Get(row, 1) * position.y + cell.Get(row, 2) * position.z + cell.Get(row, 3);
    t = cell.indices[3] == -1 ? SolveCubicExtrusion(coefficient[0], coefficient[1], coefficient[2])
                              : SolveQuadraticExtrusion(coefficient[0], coefficient[1], coefficient[2]);
    const Vector3f moved[3] = {corners[0] + rays[0] * t, corners[1] + rays[1] * t, corners[2] + rays[2] * t};
    const Vector3f uvw = ComputeBarycentricCoordinates(moved, position);
    weights[0] = uvw.x;
    weights[1] = uvw.y;
    weights[2] = uvw.z;
    weights[3] = 0.0f;
}

SharedLightmapSettingsData::SharedLightmapSettingsData()
    : m_Mode(6)
    , m_LightmapsMode(1)
    , m_FurtherWords{1, 1}
    , m_Lightmaps(kMemDefault)
    , m_DynamicLightmaps(kMemDefault)
    , m_RefCount(1)
{
}

SharedLightmapSettingsData::SharedLightmapSettingsData(const SharedLightmapSettingsData& source)
    : m_Mode(source.m_Mode)
    , m_LightmapsMode(source.m_LightmapsMode)
    , m_FurtherWords{source.m_FurtherWords[0], source.m_FurtherWords[1]}
    , m_Lightmaps(source.m_Lightmaps)
    , m_DynamicLightmaps(source.m_DynamicLightmaps)
    , m_GISettings(source.m_GISettings)
    , m_HasShadowMasks(source.m_HasShadowMasks)
    , m_RefCount(1)
{
}

SharedLightmapSettingsData* SharedLightmapSettingsData::Create()
{
    return new (KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(SharedLightmapSettingsData), 16)) SharedLightmapSettingsData();
}

SharedLightmapSettingsData* SharedLightmapSettingsData::Clone(const SharedLightmapSettingsData& source)
{
    return new (KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(SharedLightmapSettingsData), 16)) SharedLightmapSettingsData(source);
}

void SharedLightmapSettingsData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SharedLightmapSettingsData();
    KAVRI_FREE(kMemDefault, this);
}

StaticLightmapEntry SharedLightmapSettingsData::GetStaticLightmap(uint32_t index) const
{
    return index < m_Lightmaps.size() ? m_Lightmaps[index] : StaticLightmapEntry{0, 0, 0};
}

DynamicLightmapEntry SharedLightmapSettingsData::GetDynamicLightmap(uint32_t index) const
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

void LightProbeData::Clear()
{
    m_Tetrahedralization.Clear();
    positions.clear_dealloc();
}

namespace
{
// Probe data comes from files: a corner or ray the cell names but the arrays do not hold is read
// as the origin or as no ray.
__attribute__((noinline)) void OuterCellWeightsOfWalk(const LightProbeData& data, const Tetrahedron& cell, uint32_t probeCount,
    const Vector3f& position, float w[4], float& t)
{
    Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Vector3f rays[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    const dynamic_array<Vector3f>& hullRays = data.m_Tetrahedralization.m_HullRays;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (uint32_t(cell.indices[i]) < probeCount)
            corners[i] = data.positions[cell.indices[i]];
        if (uint32_t(cell.indices[i]) < uint32_t(hullRays.size()))
            rays[i] = hullRays[cell.indices[i]];
    }
    GetOuterCellWeights(cell, corners, rays, position, w, t);
}
} // namespace

bool LightProbeData::FindTetrahedron(const Vector3f& position, int32_t& tetrahedronIndex, float weights[4], float& t) const
{
    const dynamic_array<Tetrahedron>& tetrahedra = m_Tetrahedralization.m_Tetrahedra;
    const int32_t cellCount = int32_t(tetrahedra.size());
    if (tetrahedronIndex < 0 || tetrahedronIndex >= cellCount)
        tetrahedronIndex = 0;
    if (cellCount == 0)
        return false;
    const uint32_t probeCount = uint32_t(GetProbeCount());
    int32_t previous = -1, beforePrevious = -1;
    for (int32_t steps = 0;;)
    {
        const Tetrahedron& cell = tetrahedra[tetrahedronIndex];
        // Probe data comes from files: a corner, ray or neighbour it does not hold is read as
        // the origin, no ray or the end of the walk, never outside the arrays. Only the corners
        // the cell's weights use are fetched: the hull triangle's of an outer cell, corner 3 of
        // an inner one.
        // The weights stay in registers (a round trip through memory stalls the test and the step
        // that read them at once), and the outer cells' work stays out of line, so that the inner
        // cells every object starts in keep a small frame.
        float w0, w1, w2, w3;
        if (cell.indices[3] < 0)
        {
            float w[4];
            OuterCellWeightsOfWalk(*this, cell, probeCount, position, w, t);
            w0 = w[0];
            w1 = w[1];
            w2 = w[2];
            w3 = w[3];
        }
        else
        {
            const Vector3f corner3 = uint32_t(cell.indices[3]) < probeCount ? positions[cell.indices[3]] : Vector3f(0, 0, 0);
            const Vector3f d = position - corner3;
            w0 = cell.Get(0, 0) * d.x + cell.Get(0, 1) * d.y + cell.Get(0, 2) * d.z;
            w1 = cell.Get(1, 0) * d.x + cell.Get(1, 1) * d.y + cell.Get(1, 2) * d.z;
            w2 = cell.Get(2, 0) * d.x + cell.Get(2, 1) * d.y + cell.Get(2, 2) * d.z;
            w3 = ((1.0f - w0) - w1) - w2;
        }
        weights[0] = w0;
        weights[1] = w1;
        weights[2] = w2;
        weights[3] = w3;
        // A weight that is not a number fails the test.
        if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f && w3 >= 0.0f)
            return true;
        // Back and forth between two cells: the position lies between them.
        if (tetrahedronIndex == beforePrevious)
            return true;
        // Across the face opposite the smallest weight; ties and NaNs go to the later corner.
        int32_t face = 3;
        if (w0 < w1 && w0 < w2 && w0 < w3)
            face = 0;
        else if (w1 < w2 && w1 < w3)
            face = 1;
        else if (w2 < w3)
            face = 2;
        const int32_t next = cell.neighbors[face];
        if (next < 0 || next >= cellCount)
            return true;
        // At the step limit the walk ends in the cell it tested, with that cell's weights.
        if (++steps >= cellCount)
            return true;
        beforePrevious = previous;
        previous = tetrahedronIndex;
        tetrahedronIndex = next;
    }
}

RenderSettings* GetRenderSettings()
{
    return s_RenderSettings != nullptr ? s_RenderSettings : GetManagerAs<RenderSettings>(kManagerRenderSettings);
}
void SetRenderSettings(RenderSettings* settings) { s_RenderSettings = settings; }

namespace
{
    SkyboxAmbientProbeFunction s_SkyboxAmbientProbe = nullptr;
}

void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction function)
{
    s_SkyboxAmbientProbe = function;
}

bool SkyboxAmbientProbe(Material* skybox, SphericalHarmonicsL2& out)
{
    out.Clear();
    return s_SkyboxAmbientProbe != nullptr && s_SkyboxAmbientProbe(skybox, out);
}
