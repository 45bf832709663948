// Scene lighting data and light-probe sampling.
#include "Runtime/Graphics/Lighting/SceneLightingData.h"

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include <cstring>

namespace
{
// The cell's probe indices when the cell and every probe it names exist in the data; the count is
// 3 for an outer cell. Probe data comes from files: a bad index must not reach an array.
int32_t GetCellProbes(const SceneLightingData& data, int32_t tetrahedronIndex, int32_t probes[4])
{
    // Callers loop up to the returned count, so 0 makes them read nothing from probes, which may
    // be unset or half filled by then.
    if (data.tetrahedra == nullptr || tetrahedronIndex < 0 || tetrahedronIndex >= data.tetrahedronCount)
        return 0;
    const Tetrahedron& cell = data.tetrahedra[tetrahedronIndex];
    // A negative fourth index marks an outer cell: {0, 1, 2, -1} gives 3, and {0, 1, 2, 3} gives
    // 4.
    const int32_t count = cell.indices[3] < 0 ? 3 : 4;
    for (int32_t i = 0; i < count; ++i)
    {
        // One bad index rejects the whole cell, since a blend over the remaining probes would lack
        // that probe's weight. With five probes, {0, 1, 2, 5} returns 0.
        if (cell.indices[i] < 0 || cell.indices[i] >= data.probeCount)
            return 0;
        probes[i] = cell.indices[i];
    }
    return count;
}

// Adds to out without clearing it, so callers clear once and then call this per probe. The mode
// bits are independent: with both set, the baked and realtime parts are summed. Each array is
// checked against its own count because the two can differ in length from each other and from
// probeCount.
void AddProbeSH(const SceneLightingData& data, int32_t probe, int32_t probeMode, float weight, SphericalHarmonicsL2& out)
{
    if ((probeMode & kProbeModeBaked) != 0 && data.bakedCoefficients != nullptr && probe >= 0 && probe < data.bakedCoefficientCount)
        out.AddWeighted(data.bakedCoefficients[probe], weight);
    if ((probeMode & kProbeModeRealtime) != 0 && data.realtimeCoefficients != nullptr && probe >= 0 && probe < data.realtimeCoefficientCount)
        out.AddWeighted(data.realtimeCoefficients[probe], weight * data.realtimeIntensity);
}

const LightProbeOcclusion* OcclusionOf(const SceneLightingData& data, int32_t probe)
{
    if (data.occlusion == nullptr || probe < 0 || probe >= data.occlusionCount)
        return nullptr;
    return &data.occlusion[probe];
}
}

// The record borrows the vectors' storage and owns nothing. It has to be filled again after probes
// are added or removed, as the pointers and counts would be stale. The ambient, the flags and
// realtimeIntensity are not touched here.
void FillSceneLightingProbes(SceneLightingData& out, const LightProbeData* probes)
{
    if (probes == nullptr || probes->GetProbeCount() <= 0)
        return;
    out.lightProbes = probes;
    out.tetrahedra = probes->m_Tetrahedralization.m_Tetrahedra.data();
    out.tetrahedronCount = int32_t(probes->m_Tetrahedralization.m_Tetrahedra.size());
    out.probeCount = probes->GetProbeCount();
    out.bakedCoefficients = probes->bakedCoefficients.size() != 0 ? probes->bakedCoefficients.data() : nullptr;
    out.bakedCoefficientCount = int32_t(probes->bakedCoefficients.size());
    out.occlusion = probes->occlusion.size() != 0 ? probes->occlusion.data() : nullptr;
    out.occlusionCount = int32_t(probes->occlusion.size());
    out.realtimeCoefficients = probes->realtimeCoefficients.size() != 0 ? probes->realtimeCoefficients.data() : nullptr;
    out.realtimeCoefficientCount = int32_t(probes->realtimeCoefficients.size());
    // data() of an empty vector need not be null. SampleProbeSHOrAmbient takes a null pointer as
    // the sign to use the ambient probe, so no cells must mean null.
    if (out.tetrahedronCount == 0)
        out.tetrahedra = nullptr;
}

void FillSceneLightingData(SceneLightingData& out, LightmapSettings* lightmapSettings, const RenderSettings* renderSettings)
{
    // Has to come first: both early exits, here and in FillSceneLightingProbes, rely on null
    // pointers, zero counts and zero flags being in place already.
    std::memset(&out, 0, sizeof(out));
    if (renderSettings != nullptr)
        out.ambient = renderSettings->m_AmbientProbeInUse;
    else
        out.ambient.Clear();
    // Keeps realtime coefficients at full strength for a caller that passes no lightmap settings
    // but fills the probe arrays itself.
    out.realtimeIntensity = 1.0f;
    if (lightmapSettings == nullptr)
        return;
    out.realtimeIntensity = lightmapSettings->GetSharedLightingData().m_GISettings.m_IndirectOutputScale;
    FillSceneLightingProbes(out, lightmapSettings->m_LightProbeData);
    if (lightmapSettings->m_HasBakedLighting)
    {
        out.flags |= kSceneLightingBakedLighting;
        if (lightmapSettings->m_HasRealtimeLighting)
            out.flags |= kSceneLightingRealtimeLighting;
    }
}

// Sums the cell's probes by weight. An invalid cell leaves out all zero, not ambient; the ambient
// fallback belongs to SampleProbeSHOrAmbient.
void InterpolateProbeSH(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t probeMode, SphericalHarmonicsL2& out)
{
    out.Clear();
    int32_t probes[4];
    const int32_t count = GetCellProbes(data, interpolation.tetrahedronIndex, probes);
    for (int32_t i = 0; i < count; ++i)
        AddProbeSH(data, probes[i], probeMode, interpolation.weights[i], out);
}

void GetProbeSH(const SceneLightingData& data, int32_t probeIndex, int32_t probeMode, SphericalHarmonicsL2& out)
{
    out.Clear();
    AddProbeSH(data, probeIndex, probeMode, 1.0f, out);
}

// The choice depends on whether the scene has cells at all, not on this object's cell: with cells
// present, a negative tetrahedronIndex gives zero SH.
void SampleProbeSHOrAmbient(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t probeMode, SphericalHarmonicsL2& out)
{
    if (data.tetrahedra != nullptr)
        InterpolateProbeSH(data, interpolation, probeMode, out);
    else
        out = data.ambient;
}

// Looks the light up among the probe's four entries; 1 is the answer whenever nothing is recorded
// for it.
float GetProbeOcclusion(const SceneLightingData& data, int32_t probeIndex, int32_t lightOcclusionIndex)
{
    // Unused entries can hold -1 as their light index, so searching for a negative index could
    // match one and return its stored value.
    if (lightOcclusionIndex < 0)
        return 1.0f;
    const LightProbeOcclusion* record = OcclusionOf(data, probeIndex);
    if (record == nullptr)
        return 1.0f;
    for (int32_t i = 0; i < 4; ++i)
    {
        if (record->m_ProbeOcclusionLightIndex[i] == lightOcclusionIndex)
            return record->m_Occlusion[i];
    }
    return 1.0f;
}

float GetProbeOcclusion(const SceneLightingData& data, int32_t probeIndex, const ActiveLight& light)
{
    return GetProbeOcclusion(data, probeIndex, light.bakingOutput.probeOcclusionLightIndex);
}

float InterpolateProbeOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, int32_t lightOcclusionIndex)
{
    int32_t probes[4];
    const int32_t count = GetCellProbes(data, interpolation.tetrahedronIndex, probes);
    if (count == 0)
        return 1.0f;
    float sum = 0.0f;
    // A probe that does not list the light counts as 1. With weights 0.5 and 0.5, one probe at 0.2
    // and one without the light, the sum is 0.1 + 0.5 = 0.6.
    for (int32_t i = 0; i < count; ++i)
        sum += GetProbeOcclusion(data, probes[i], lightOcclusionIndex) * interpolation.weights[i];
    return sum;
}

float InterpolateProbeOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, const ActiveLight& light)
{
    return InterpolateProbeOcclusion(data, interpolation, light.bakingOutput.probeOcclusionLightIndex);
}

// Spreads one probe's entries over the mask channels they name. Without an occlusion array the
// result is all 1; with one, channels no entry names are 0, as are all four for an index outside
// the array.
void GetProbeShadowMaskOcclusion(const SceneLightingData& data, int32_t probeIndex, float out[4])
{
    const LightProbeOcclusion* record = data.occlusion != nullptr ? OcclusionOf(data, probeIndex) : nullptr;
    if (data.occlusion == nullptr)
    {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t channel = record->m_OcclusionMaskChannel[i];
        // The channel comes from data and is used as an array index, hence the range check.
        // Entries that share a channel add up: 0.3 and 0.2 on channel 2 give 0.5.
        if (channel >= 0 && channel < 4)
            out[channel] += record->m_Occlusion[i];
    }
}

void InterpolateProbeShadowMaskOcclusion(const SceneLightingData& data, const ProbeInterpolation& interpolation, float inOut[4])
{
    int32_t probes[4];
    const int32_t count = data.occlusion != nullptr ? GetCellProbes(data, interpolation.tetrahedronIndex, probes) : 0;
    if (count == 0)
    {
        inOut[0] = inOut[1] = inOut[2] = inOut[3] = 1.0f;
        return;
    }
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Records which channels were named, because a sum of 0 can also be a real, fully occluded
    // result that must be written.
    bool touched[4] = {false, false, false, false};
    for (int32_t p = 0; p < count; ++p)
    {
        const LightProbeOcclusion* record = OcclusionOf(data, probes[p]);
        if (record == nullptr)
            continue;
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t channel = record->m_OcclusionMaskChannel[i];
            if (channel < 0 || channel >= 4)
                continue;
            sum[channel] += record->m_Occlusion[i] * interpolation.weights[p];
            touched[channel] = true;
        }
    }
    for (int32_t c = 0; c < 4; ++c)
    {
        if (touched[c])
            inOut[c] = sum[c];
    }
}

// True says that a search was made, false that there was nothing to search. On false only the cell
// index is reset; the weights and searchValue keep their old values, so callers must check the
// index or the result first.
bool GetObjectProbeInterpolation(const LightProbeData* probes, const Vector3f& position, ProbeInterpolation& inOut)
{
    if (probes == nullptr || probes->GetProbeCount() == 0 || probes->m_Tetrahedralization.m_Tetrahedra.empty())
    {
        inOut.tetrahedronIndex = -1;
        return false;
    }
    probes->FindTetrahedron(position, inOut.tetrahedronIndex, inOut.weights, inOut.searchValue);
    return true;
}
