/*
 * Checks probe sampling against small scenes whose results can be worked out by hand. The fixture
 * builds probe data and settings, fills one SceneLightingData from them, and the tests then sample
 * that record with hand-made cells and weights. The record points into the fixture's probe
 * vectors, so a test that adds cells has to fill it again. Values differ from probe to probe,
 * which makes a wrong index or weight show up in the sum. The last test instead searches cells
 * built by BuildLightProbeCells for a position.
 */
#include "Runtime/Graphics/Lighting/SceneLightingData.h"

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Sets two entries, the second twice the first, so a test can see that weighting reaches beyond
// the first coefficient.
SphericalHarmonicsL2 ConstantSH(float value)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    sh[0] = value;
    sh[9] = 2.0f * value;
    return sh;
}

// Five probes: a unit cell 0-1-2-3, an outer cell 0-1-2 and probe 4 that no cell names.
class SceneLightingDataTest : public ::testing::Test
{
protected:
    // Probe i gets the baked value i + 1 and the occlusion 0.1 * i, while the realtime value is 10
    // for all. Everything must be set before the fill at the end, which copies the ambient probe,
    // the scale and the array pointers.
    void SetUp() override
    {
        const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}};
        for (int i = 0; i < 5; ++i)
        {
            probes.positions.push_back(positions[i]);
            probes.bakedCoefficients.push_back(ConstantSH(float(i + 1)));
            probes.realtimeCoefficients.push_back(ConstantSH(10.0f));
            LightProbeOcclusion record;
            for (int e = 0; e < 4; ++e)
            {
                // -1 marks an entry as unused, both as light index and as channel.
                record.m_ProbeOcclusionLightIndex[e] = -1;
                record.m_Occlusion[e] = 0.0f;
                record.m_OcclusionMaskChannel[e] = -1;
            }
            // Light 7 is occluded by 0.1 per probe number, on shadow-mask channel 2.
            record.m_ProbeOcclusionLightIndex[1] = 7;
            // Entry 1 rather than 0 is used, so a lookup that reads only the first entry would
            // fail.
            record.m_Occlusion[1] = 0.1f * float(i);
            record.m_OcclusionMaskChannel[1] = 2;
            probes.occlusion.push_back(record);
        }
        probes.m_Tetrahedralization.m_Tetrahedra.push_back(Tetrahedron{{0, 1, 2, 3}, {}, {}});
        probes.m_Tetrahedralization.m_Tetrahedra.push_back(Tetrahedron{{0, 1, 2, -1}, {}, {}});
        lightmaps.m_LightProbeData = &probes;
        render.m_AmbientProbe = ConstantSH(0.5f);
        // A custom probe: the probe in use is the stored one as it is.
        render.m_AmbientMode = 4;
        render.UpdateAmbientProbe();
        // 0.25 differs from the default of 1, so a missing scale would change the realtime
        // results.
        lightmaps.GetSharedLightingData().m_GISettings.m_IndirectOutputScale = 0.25f;
        FillSceneLightingData(data, &lightmaps, &render);
    }

    // Builds an interpolation by hand, without a position search; the weights need not sum to 1.
    ProbeInterpolation Cell(int32_t index, float w0, float w1, float w2, float w3)
    {
        ProbeInterpolation interpolation(index);
        interpolation.weights[0] = w0;
        interpolation.weights[1] = w1;
        interpolation.weights[2] = w2;
        interpolation.weights[3] = w3;
        return interpolation;
    }

    // Declared before data, which keeps raw pointers into these vectors.
    LightProbeData probes;
    LightmapSettings lightmaps;
    RenderSettings render;
    SceneLightingData data;
};

TEST(SceneLightingData, WithoutProbesSamplingGivesTheAmbientProbeAndCreatesTheLightingRecord)
{
    LightmapSettings lightmaps;
    RenderSettings render;
    render.m_AmbientProbe = ConstantSH(0.75f);
    render.m_AmbientMode = 4;
    render.UpdateAmbientProbe();
    SceneLightingData data;
    FillSceneLightingData(data, &lightmaps, &render);
    ASSERT_NE(nullptr, lightmaps.FindSharedLightingData());
    EXPECT_EQ(6, lightmaps.FindSharedLightingData()->m_Mode);
    EXPECT_EQ(1, lightmaps.FindSharedLightingData()->m_LightmapsMode);
    EXPECT_FLOAT_EQ(1.0f, data.realtimeIntensity);
    EXPECT_EQ(nullptr, data.tetrahedra);

    SphericalHarmonicsL2 sh;
    // Cell 0 does not exist here. The null cell pointer alone selects the ambient probe, and the
    // occlusion falls back to 1.
    SampleProbeSHOrAmbient(data, ProbeInterpolation(0), kProbeModeBaked, sh);
    EXPECT_EQ(0, std::memcmp(&sh, &render.m_AmbientProbe, sizeof(sh)));
    EXPECT_FLOAT_EQ(1.0f, InterpolateProbeOcclusion(data, ProbeInterpolation(0), 7));
}

TEST_F(SceneLightingDataTest, InnerCellUsesFourProbesAndOuterCellThree)
{
    SphericalHarmonicsL2 sh;
    InterpolateProbeSH(data, Cell(0, 0.25f, 0.25f, 0.25f, 0.25f), kProbeModeBaked, sh);
    // (1 + 2 + 3 + 4) * 0.25 = 2.5, and entry 9 is double that.
    EXPECT_FLOAT_EQ(2.5f, sh[0]);
    EXPECT_FLOAT_EQ(5.0f, sh[9]);
    // The fourth weight of an outer cell is not used even when set.
    InterpolateProbeSH(data, Cell(1, 0.5f, 0.25f, 0.25f, 9.0f), kProbeModeBaked, sh);
    // 0.5 + 0.5 + 0.75 = 1.75. Had probe 3 been used with the weight 9, it would have added 36.
    EXPECT_FLOAT_EQ(0.5f * 1 + 0.25f * 2 + 0.25f * 3, sh[0]);
}

TEST_F(SceneLightingDataTest, RealtimeCoefficientsAreWeightedByTheIndirectScale)
{
    SphericalHarmonicsL2 sh;
    GetProbeSH(data, 1, kProbeModeBaked | kProbeModeRealtime, sh);
    // Probe 1 has the baked value 2, plus 10 * 0.25 from realtime: 4.5.
    EXPECT_FLOAT_EQ(2.0f + 10.0f * 0.25f, sh[0]);
    GetProbeSH(data, 1, kProbeModeRealtime, sh);
    EXPECT_FLOAT_EQ(2.5f, sh[0]);
    // Probe 99 is beyond the array, so nothing is added to the cleared result.
    GetProbeSH(data, 99, kProbeModeBaked, sh);
    EXPECT_FLOAT_EQ(0.0f, sh[0]);
}

TEST_F(SceneLightingDataTest, ProbeOcclusionOfListedAndUnlistedLights)
{
    EXPECT_FLOAT_EQ(0.2f, GetProbeOcclusion(data, 2, 7));
    // Listed in none of the probe's four entries.
    EXPECT_FLOAT_EQ(1.0f, GetProbeOcclusion(data, 2, 3));
    // The unused entries hold light index -1 and occlusion 0, so a search for -1 would have
    // returned 0 instead of 1.
    EXPECT_FLOAT_EQ(1.0f, GetProbeOcclusion(data, 2, -1));
    // Only probes 0 and 3 have weight: 0.5 * 0 + 0.5 * 0.3 = 0.15.
    EXPECT_FLOAT_EQ(0.5f * 0.0f + 0.5f * 0.3f, InterpolateProbeOcclusion(data, Cell(0, 0.5f, 0.0f, 0.0f, 0.5f), 7));

    ActiveLight light = {};
    light.bakingOutput.probeOcclusionLightIndex = 7;
    EXPECT_FLOAT_EQ(0.1f, GetProbeOcclusion(data, 1, light));
}

TEST_F(SceneLightingDataTest, ShadowMaskChannelsNoEntryNamesKeepTheCallersValues)
{
    float channels[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    InterpolateProbeShadowMaskOcclusion(data, Cell(0, 0.0f, 0.5f, 0.5f, 0.0f), channels);
    EXPECT_FLOAT_EQ(0.5f, channels[0]);
    EXPECT_FLOAT_EQ(0.5f, channels[1]);
    // Probes 1 and 2 give 0.05 + 0.1 = 0.15. The starting 0.5 is replaced, not added to.
    EXPECT_FLOAT_EQ(0.5f * 0.1f + 0.5f * 0.2f, channels[2]);
    EXPECT_FLOAT_EQ(0.5f, channels[3]);

    float single[4];
    GetProbeShadowMaskOcclusion(data, 3, single);
    // The single-probe form keeps nothing of the caller's: channels no entry names become 0, so
    // the array can start uninitialised.
    EXPECT_FLOAT_EQ(0.0f, single[0]);
    EXPECT_FLOAT_EQ(0.3f, single[2]);
}

// Cells and probe indices come from data files: bad ones give the neutral values instead of
// reading outside the arrays.
TEST_F(SceneLightingDataTest, InvalidCellsAndProbeIndicesGiveNeutralValues)
{
    // These become cells 2, 3 and 4: a negative first index, an index one past the last probe, and
    // one far outside.
    probes.m_Tetrahedralization.m_Tetrahedra.push_back(Tetrahedron{{-3, 1, 2, 3}, {}, {}});
    probes.m_Tetrahedralization.m_Tetrahedra.push_back(Tetrahedron{{0, 1, 2, 5}, {}, {}});
    probes.m_Tetrahedralization.m_Tetrahedra.push_back(Tetrahedron{{0, 1000000, 2, 3}, {}, {}});
    // Adding cells may have moved the vector's storage and has changed its size, so the record
    // needs the new pointer and count.
    FillSceneLightingData(data, &lightmaps, &render);
    // Negative cells, cells at or past the count of five, then the three bad cells that do exist.
    const int32_t cells[] = {-1, -7, 5, 6, 1000, 2, 3, 4};
    for (int32_t cell : cells)
    {
        SCOPED_TRACE(cell);
        const ProbeInterpolation interpolation = Cell(cell, 0.25f, 0.25f, 0.25f, 0.25f);
        SphericalHarmonicsL2 sh;
        // A value that must be gone afterwards: out is cleared even when the cell is rejected.
        sh[0] = 42.0f;
        InterpolateProbeSH(data, interpolation, kProbeModeBaked | kProbeModeRealtime, sh);
        for (float value : sh.sh)
            EXPECT_EQ(0.0f, value);
        EXPECT_EQ(1.0f, InterpolateProbeOcclusion(data, interpolation, 7));
        float channels[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        InterpolateProbeShadowMaskOcclusion(data, interpolation, channels);
        for (float value : channels)
            EXPECT_EQ(1.0f, value);
    }
    EXPECT_EQ(1.0f, GetProbeOcclusion(data, -2, 7));
    // Five probes make 5 the first index out of range.
    EXPECT_EQ(1.0f, GetProbeOcclusion(data, 5, 7));
}

TEST_F(SceneLightingDataTest, ObjectInterpolationFindsTheCellThatHoldsThePosition)
{
    // The unit cell as a bake leaves it, with its four outer cells.
    LightProbeData baked;
    BuildLightProbeCells({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 3}}, baked);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    ProbeInterpolation interpolation(1);
    EXPECT_TRUE(GetObjectProbeInterpolation(&baked, Vector3f(0.25f, 0.25f, 0.25f), interpolation));
    // At (0.25, 0.25, 0.25) the three axis probes weigh 0.25 each, which leaves 0.25 for the one
    // at the origin.
    EXPECT_EQ(0, interpolation.tetrahedronIndex);
    EXPECT_NEAR(0.25f, interpolation.weights[0], 1e-5f);
    EXPECT_NEAR(0.25f, interpolation.weights[1], 1e-5f);
    EXPECT_NEAR(0.25f, interpolation.weights[3], 1e-5f);

    // Outside the hull: an outer cell of three probes, its weights still a blend.
    EXPECT_TRUE(GetObjectProbeInterpolation(&baked, Vector3f(4, 4, 4), interpolation));
    // Cell 0 is the only inner cell, so a position outside the hull must land in a later one.
    ASSERT_GE(interpolation.tetrahedronIndex, 1);
    EXPECT_LT(baked.m_Tetrahedralization.m_Tetrahedra[size_t(interpolation.tetrahedronIndex)].indices[3], 0);
    EXPECT_EQ(0.0f, interpolation.weights[3]);
    EXPECT_NEAR(1.0f, interpolation.weights[0] + interpolation.weights[1] + interpolation.weights[2], 1e-4f);
    EXPECT_GT(interpolation.searchValue, 0.0f) << "the extrusion parameter is kept";

    LightProbeData empty;
    EXPECT_FALSE(GetObjectProbeInterpolation(&empty, Vector3f(0, 0, 0), interpolation));
    EXPECT_FALSE(GetObjectProbeInterpolation(nullptr, Vector3f(0, 0, 0), interpolation));
    // The index still held an outer cell from the search above, so -1 shows that the failing calls
    // reset it.
    EXPECT_EQ(-1, interpolation.tetrahedronIndex);
}
}
