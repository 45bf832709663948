/*
 * Checks how lights are shared out between main light, per-pixel lights, vertex lights and SH, and
 * which shader values come out of the resulting block. The fixture holds the lights and a
 * hand-ordered importance list; a test adds lights, adjusts the request or object, builds a block
 * and compares the light indices stored in it. Blocks point into the fixture's light array and
 * live in its buffer, so lights must be added before building, and a block must be read before the
 * next build.
 */
#include "Runtime/Graphics/Lighting/ForwardLightsBlock.h"

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class ForwardLightsBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All-zero flags mean probe mode 0: the SH starts from the ambient, cleared below, and
        // every fade is 1.
        std::memset(&request, 0, sizeof(request));
        request.maxPixelLights = 4;
        request.lighting.ambient.Clear();
        request.lighting.realtimeIntensity = 1.0f;
        object.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        object.layer = 0;
        object.probeUsage = 0;
        object.explicitProbe = false;
        object.probeIndex = -1;
        object.interpolation = ProbeInterpolation(-1);
    }
    // Releases the lights but leaves them in the list, so a test that calls this itself must clear
    // shared, or they would be released a second time at the end.
    void TearDown() override
    {
        for (SharedLightData* light : shared)
            light->Release();
    }

    // Lights are listed in the order added, with the given importances.
    int32_t AddLight(int32_t type, int32_t renderMode, float importance, const Vector3f& position = Vector3f(0, 3, 0), bool cookie = false)
    {
        // The fixture keeps the reference from Create and gives it back in TearDown.
        SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_Type = type;
        light->m_Range = 10.0f;
        light->m_FinalColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
        light->m_LightToWorld.SetTranslate(position);
        shared.push_back(light);
        ActiveLight active = {};
        active.light = light;
        // With -1 the light has no probe occlusion; a test that wants some sets an index.
        active.bakingOutput.probeOcclusionLightIndex = -1;
        active.bakingOutput.occlusionMaskChannel = -1;
        // Every layer is lit unless a test narrows the mask.
        active.cullingMask = ~0u;
        active.hasCookie = cookie;
        active.renderMode = renderMode;
        active.lightType = type;
        active.worldPosition = position;
        active.range = 10.0f;
        active.intensityMultiplier = 1.0f;
        // May move the array, which would leave the pointers in an earlier block dangling.
        lights.push_back(active);
        // Nothing sorts this list. Tests add lights by falling importance or reorder the entries
        // themselves, as the builder relies on that order.
        sorted.push_back(LightImportance{int32_t(lights.size()) - 1, importance});
        return int32_t(lights.size()) - 1;
    }

    // The reference points into the buffer, and another call may move it. With hasMainLight,
    // lights[0] is the main light candidate.
    const ForwardLightsBlock& Build(bool hasMainLight = false, bool dropExcluded = false)
    {
        ActiveLights active = {lights.data(), int32_t(lights.size()), hasMainLight};
        const uint32_t offset = BuildForwardLightsBlock(buffer, sorted.data(), int32_t(sorted.size()), active, object, dropExcluded, request, 0.0f);
        return GetForwardLightsBlock(buffer, offset);
    }

    // Blocks store addresses inside the lights array, so subtracting its start gives the index; -1
    // stands for no light.
    int32_t IndexOf(const ActiveLight* light) const { return light == nullptr ? -1 : int32_t(light - lights.data()); }
    // Per-pixel lights first, then vertex lights. A light cross-faded at the per-pixel cut shows
    // up twice.
    std::vector<int32_t> Entries(const ForwardLightsBlock& block) const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < block.addLightCount + block.vertexLightCount; ++i)
            out.push_back(IndexOf(block.GetLights()[i]));
        return out;
    }
    static bool IsZero(const SphericalHarmonicsL2& sh)
    {
        for (float value : sh.sh)
        {
            if (value != 0.0f)
                return false;
        }
        return true;
    }

    std::vector<SharedLightData*> shared;
    std::vector<ActiveLight> lights;
    std::vector<LightImportance> sorted;
    ForwardLightsBuffer buffer{kMemTempAlloc};
    ForwardLightingRequest request;
    ForwardLightingObject object;
};

// Mode 1 ignores the limit of 0, so light 1 is per pixel while the other two go per vertex. The
// per-pixel count goes from 0 to 1 and does not equal the limit, so no cross-fade starts.
TEST_F(ForwardLightsBlockTest, NoPixelLightsLeavesOnlyImportantLightsPerPixel)
{
    request.maxPixelLights = 0;
    AddLight(kLightPoint, 0, 30.0f);
    AddLight(kLightPoint, 1, 1020.0f);
    AddLight(kLightSpot, 0, 10.0f);
    // The light of importance 1020 was added second and must come first in the list.
    std::swap(sorted[0], sorted[1]);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(1, block.addLightCount);
    EXPECT_EQ(2, block.vertexLightCount);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2}), Entries(block));
    EXPECT_EQ(1.0f, block.lastAddLightFade);
}

TEST_F(ForwardLightsBlockTest, FifthLightBelowTheCutGoesIntoTheSH)
{
    request.maxPixelLights = 0;
    for (int i = 0; i < 5; ++i)
        AddLight(kLightPoint, 0, float(5 - i), Vector3f(float(i), 2, 0));
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(0, block.addLightCount);
    EXPECT_EQ(4, block.vertexLightCount);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), Entries(block));
    // The ambient is zero and no probe is read, so anything in the SH comes from the fifth light.
    EXPECT_FALSE(IsZero(block.sh));
    // Last vertex light at list entry 3 fades between entries 2 and 4.
    EXPECT_FLOAT_EQ((2.0f - 1.0f) / (3.0f - 1.0f + 0.001f), block.lastVertexLightFade);
}

// With a limit of 2 the light at entry 1 fills the per-pixel places, and its fade comes from
// entries 0 and 2. When it fades it is listed again as the first vertex light.
TEST_F(ForwardLightsBlockTest, LastPixelLightCrossFadesUnlessImportancesAreFarApart)
{
    struct Case
    {
        float importances[4];
        bool fades;
        float expected;
        std::vector<int32_t> entries;
    };
    // Case one gives 1 / 2.001, about 0.5. In case two the neighbours are 1900 apart, beyond the
    // 1000 limit, so the light is not repeated. In case three the light equals the next one: its
    // fade is 0 and its whole share moves to the vertex copy.
    const Case cases[] = {
        {{10, 9, 8, 7}, true, (9.0f - 8.0f) / (10.0f - 8.0f + 0.001f), {0, 1, 1, 2, 3}},
        {{2000, 1500, 100, 50}, false, 1.0f, {0, 1, 2, 3}},
        {{10, 9, 9, 7}, true, 0.0f, {0, 1, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.importances[0]);
        // Each case starts afresh; shared has to be emptied right after the release.
        TearDown();
        shared.clear();
        lights.clear();
        sorted.clear();
        buffer.clear();
        request.maxPixelLights = 2;
        for (int i = 0; i < 4; ++i)
            AddLight(kLightPoint, 0, c.importances[i], Vector3f(float(i), 1, 0));
        const ForwardLightsBlock& block = Build();
        EXPECT_EQ(2, block.addLightCount);
        EXPECT_FLOAT_EQ(c.expected, block.lastAddLightFade);
        EXPECT_EQ(c.entries, Entries(block));
    }
}

// Lights 0 and 1 are per pixel, 2 to 5 fill the vertex places and 6 goes into the SH. Putting
// light 1 in front makes five vertex lights, so light 5 falls off the end.
TEST_F(ForwardLightsBlockTest, InsertedCrossFadeLightPushesTheFourthVertexLightOut)
{
    request.maxPixelLights = 2;
    for (int i = 0; i < 7; ++i)
        AddLight(kLightPoint, 0, float(10 - i), Vector3f(float(i), 1, 0));
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(2, block.addLightCount);
    EXPECT_EQ(4, block.vertexLightCount);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 2, 3, 4}), Entries(block));
}

TEST_F(ForwardLightsBlockTest, MainLightIsADirectionalLightWithoutCookie)
{
    // More important than the plain light, but its cookie bars it from being the main light, so it
    // takes a per-pixel place instead.
    const int32_t cookied = AddLight(kLightDirectional, 0, 50.0f, Vector3f(0, 0, 0), true);
    const int32_t plain = AddLight(kLightDirectional, 0, 40.0f);
    const ForwardLightsBlock& block = Build();
    EXPECT_EQ(plain, IndexOf(block.mainLight));
    EXPECT_EQ((std::vector<int32_t>{cookied}), Entries(block));

    // The culled main light counts only for objects in its culling mask.
    lights[0].hasCookie = false;
    // Only layer 3 is lit, so the object's layer decides whether the candidate is accepted.
    lights[0].cullingMask = 1u << 3;
    object.layer = 3;
    EXPECT_EQ(0, IndexOf(Build(true).mainLight));
    // Outside the mask, and not important enough to be taken in the walk.
    lights[0].renderMode = 2;
    // The candidate now fails the mask test. Mode 2 also keeps the walk from choosing it, which
    // leaves the plain light.
    object.layer = 4;
    EXPECT_EQ(plain, IndexOf(Build(true).mainLight));
}

// The same lights are built twice: the excluded one disappears only when dropExcluded is set.
TEST_F(ForwardLightsBlockTest, ExcludedLightsAreDroppedWhenAsked)
{
    AddLight(kLightPoint, 0, 3.0f);
    AddLight(kLightPoint, 0, 2.0f);
    lights[0].isExcluded = 1;
    EXPECT_EQ((std::vector<int32_t>{1}), Entries(Build(false, true)));
    EXPECT_EQ((std::vector<int32_t>{0, 1}), Entries(Build(false, false)));
}

// Short light lists are kept on the stack, long ones on the heap: around that length every
// important light stays per pixel, excluded ones drop, and the others still go per vertex.
TEST_F(ForwardLightsBlockTest, LongListsKeepEveryLightInOrder)
{
    // A limit of 0 leaves mode as the only thing that decides: mode 1 goes per pixel, mode 0 per
    // vertex.
    request.maxPixelLights = 0;
    // Three more lights are added below, so the lists hold 4, 18, 19, 20 and 43 entries: the first
    // fits the 16 stack places, the others use the heap.
    for (int32_t count : {1, 15, 16, 17, 40})
    {
        SCOPED_TRACE(count);
        for (SharedLightData* light : shared)
            light->Release();
        shared.clear();
        lights.clear();
        sorted.clear();
        buffer.clear();
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < count; ++i)
        {
            // Importance falls with i, which keeps the list in the order the builder needs.
            const int32_t index = AddLight(kLightPoint, 1, 2000.0f + float(count - i), Vector3f(float(i), 2, 0));
            // Drops lights 3, 8, 13 and so on, so the gaps are spread over the list and the kept
            // ones must close up in order.
            if (i % 5 == 3)
                lights[size_t(index)].isExcluded = 1;
            else
                expected.push_back(index);
        }
        for (int32_t i = 0; i < 3; ++i)
            expected.push_back(AddLight(kLightPoint, 0, float(3 - i), Vector3f(0, 2, float(i))));
        const ForwardLightsBlock& block = Build(false, true);
        // The last three expected entries are the vertex lights.
        EXPECT_EQ(int32_t(expected.size()) - 3, block.addLightCount);
        EXPECT_EQ(3, block.vertexLightCount);
        EXPECT_EQ(expected, Entries(block));
    }
}

// Type and mode vary, yet neither matters here: the first eight entries are taken as they come.
// The main light stays null although a candidate is offered, because this path returns before one
// is chosen.
TEST_F(ForwardLightsBlockTest, VertexLitModeKeepsTheFirstEightLights)
{
    request.flags = kForwardLightingVertexLit;
    for (int i = 0; i < 12; ++i)
        AddLight(i % 3 == 0 ? kLightDirectional : kLightPoint, i % 2, float(12 - i));
    const ForwardLightsBlock& block = Build(true);
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(0, block.addLightCount);
    EXPECT_EQ(8, block.vertexLightCount);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}), Entries(block));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(1.0f, block.GetFades()[i]);
}

TEST_F(ForwardLightsBlockTest, VertexLitLightsTakeTheIntensityMultiplierAndFade)
{
    request.flags = kForwardLightingVertexLit;
    AddLight(kLightPoint, 0, 2.0f, Vector3f(1, 0, 0));
    AddLight(kLightDirectional, 0, 1.0f);
    // Red comes out as 1 * 0.5 * fade 1 = 0.5, while alpha stays 1 because it is set rather than
    // scaled.
    lights[0].intensityMultiplier = 0.5f;
    const ForwardLightsBlock& block = Build();
    ShaderPassContext state;
    SetupVertexLitLightsFromBlock(block, state);
    const BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    EXPECT_FLOAT_EQ(0.5f, values.vectors[kShaderVecLightColor0].x);
    EXPECT_FLOAT_EQ(1.0f, values.vectors[kShaderVecLightColor0].w);
    EXPECT_FLOAT_EQ(1.0f, values.vectors[kShaderVecLightColor1].x);
    // Two lights are in use; the place after them must be black.
    EXPECT_FLOAT_EQ(2.0f, values.vectors[kShaderVecVertexLightParams].x);
    EXPECT_EQ(0.0f, values.vectors[kShaderVecLightColor2].x);
}

// The light is 3 units from the centre, so the squared extent of 27 outweighs the squared distance
// of 9. The attenuation is 1 / (1 + 6.25 * 27) = 1 / 169.75, then 4 / 27 for the object's size and
// 0.5 for the weight, about 0.00044 in all.
TEST_F(ForwardLightsBlockTest, ObjectLargerThanTheRangeGetsTheLightScaledDown)
{
    const int32_t index = AddLight(kLightPoint, 0, 1.0f, Vector3f(0, 0, 0));
    shared[0]->m_Range = 2.0f;
    const AABB bounds(Vector3f(3, 0, 0), Vector3f(3, 3, 3));
    SphericalHarmonicsL2 sh;
    sh.Clear();
    AddLightToSH(bounds, lights[index], sh, 0.5f);

    const float r2 = 4.0f, e2 = 27.0f;
    const float a = 1.0f / (1.0f + 25.0f / r2 * e2) * (r2 / e2) * 0.5f;
    SphericalHarmonicsL2 expected;
    expected.Clear();
    // The direction runs from the bounds' centre at x = 3 to the light at the origin.
    expected.AddDirectionalLight(Vector3f(-1, 0, 0), ColorRGBAf(1.0f * a, 0.5f * a, 0.25f * a, 1.0f));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(expected[i], sh[i]);
}

// Both lights fit per pixel and add nothing to the SH, and in mode 2 the ambient is left out, so
// the 2 in the first coefficient can only be the probe's.
TEST_F(ForwardLightsBlockTest, ProbeModesSampleTheObjectsProbeAndItsOcclusion)
{
    LightProbeData probes;
    probes.positions.push_back(Vector3f(0, 0, 0));
    SphericalHarmonicsL2 coefficients;
    coefficients.Clear();
    coefficients[0] = 2.0f;
    probes.bakedCoefficients.push_back(coefficients);
    LightProbeOcclusion occlusion = {{5, -1, -1, -1}, {0.25f, 0, 0, 0}, {0, -1, -1, -1}};
    probes.occlusion.push_back(occlusion);
    LightmapSettings lightmaps;
    lightmaps.m_LightProbeData = &probes;
    FillSceneLightingData(request.lighting, &lightmaps, nullptr);
    // The mode sits above the two lowest flag bits: 2 << 2 = 8.
    request.flags = uint8_t(2 << kForwardLightingProbeModeShift);
    object.probeUsage = 1;
    object.explicitProbe = true;
    object.probeIndex = 0;
    AddLight(kLightPoint, 0, 2.0f);
    AddLight(kLightPoint, 0, 1.0f);
    // Matches the light index 5 in the probe's occlusion, so this light fades to 0.25; the other
    // keeps -1 and stays at 1.
    lights[1].bakingOutput.probeOcclusionLightIndex = 5;
    const ForwardLightsBlock& block = Build();
    EXPECT_FLOAT_EQ(2.0f, block.sh[0]);
    EXPECT_EQ(1.0f, block.GetFades()[0]);
    EXPECT_EQ(0.25f, block.GetFades()[1]);
}

// With no lights in the block the main light values must be zeroed, while the vertex light vectors
// are left alone and only their keyword is switched off.
TEST_F(ForwardLightsBlockTest, BaseLightsWithoutVertexLightsOrMainLight)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    values.vectors[kShaderVecWorldSpaceLightPos0] = Vector4f(1, 1, 1, 1);
    values.vectors[kShaderVecMainLightColor0] = Vector4f(1, 1, 1, 1);
    values.vectors[kShaderVec4LightPosX0] = Vector4f(7, 7, 7, 7);
    ShaderPassContext state;
    // The second keyword shows that other bits in the word survive.
    state.keywords.words[0] = (1u << kLightKeywordVertexLightOn) | (1u << kLightKeywordPoint);
    const ForwardLightsBlock& block = Build();
    SetupForwardBaseLights(block, state, nullptr, nullptr);
    EXPECT_EQ(1u << kLightKeywordPoint, state.keywords.words[0]);
    EXPECT_EQ(0.0f, values.vectors[kShaderVecWorldSpaceLightPos0].x);
    EXPECT_EQ(0.0f, values.vectors[kShaderVecMainLightColor0].x);
    EXPECT_EQ(7.0f, values.vectors[kShaderVec4LightPosX0].x);
}

// The directional light becomes the main light without using the single per-pixel place, which
// goes to light 1. Lights 2 to 5 go per vertex, then light 1 is put in front and light 5 drops
// out.
TEST_F(ForwardLightsBlockTest, BaseLightsFadeTheVertexLightsAtBothCuts)
{
    request.maxPixelLights = 1;
    AddLight(kLightDirectional, 0, 100.0f);
    AddLight(kLightPoint, 0, 10.0f, Vector3f(1, 0, 0));
    AddLight(kLightPoint, 0, 9.0f, Vector3f(2, 0, 0));
    AddLight(kLightPoint, 0, 8.0f, Vector3f(3, 0, 0));
    AddLight(kLightPoint, 0, 7.0f, Vector3f(4, 0, 0));
    AddLight(kLightPoint, 0, 6.0f, Vector3f(5, 0, 0));
    const ForwardLightsBlock& block = Build();
    ASSERT_EQ(0, IndexOf(block.mainLight));
    ASSERT_EQ((std::vector<int32_t>{1, 1, 2, 3, 4}), Entries(block));
    // The fade is (10 - 9) / (100 - 9 + 0.001), about 0.011. Were it 1, the check of the first
    // vertex colour would prove nothing.
    ASSERT_NE(1.0f, block.lastAddLightFade);

    ShaderPassContext state;
    SetupForwardBaseLights(block, state, nullptr, nullptr);
    const BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    EXPECT_NE(0u, state.keywords.words[0] & (1u << kLightKeywordVertexLightOn));
    // Each light's x position equals its index, so this vector shows which light sits in which
    // place.
    EXPECT_EQ(Vector4f(1, 2, 3, 4).x, values.vectors[kShaderVec4LightPosX0].x);
    EXPECT_EQ(4.0f, values.vectors[kShaderVec4LightPosX0].w);
    // Range 10 gives 25 / 100.
    EXPECT_FLOAT_EQ(0.25f, values.vectors[kShaderVec4LightAtten0].y);
    // Red is 1 before scaling, so each colour's x is the factor itself: about 0.989 for the first
    // light, 1 in the middle and the vertex cut's fade for the last.
    EXPECT_FLOAT_EQ(1.0f - block.lastAddLightFade, values.vectors[kShaderVecLightColor0].x);
    EXPECT_FLOAT_EQ(1.0f, values.vectors[kShaderVecLightColor1].x);
    EXPECT_FLOAT_EQ(block.lastVertexLightFade, values.vectors[kShaderVecLightColor3].x);
    // A directional light has w = 0; the comparison treats -0 and 0 as equal.
    EXPECT_FLOAT_EQ(-0.0f, values.vectors[kShaderVecWorldSpaceLightPos0].w);
}
}
