// Shadow map rules with fake capabilities (sizes and limits, splits, formats, depth formats), the
// shadow keyword matrix and receiver constants, caster draw keys and their order, the caster job
// split, and the shadow job run on workers against the same computation done serially.
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Value-initialising leaves whatever is not set here false or zero, so a test switches on just the
// capability it examines. Both size limits sit at 16384, above the largest size the size tests
// expect (8192), so a device limit shows up only where a test lowers it.
ShadowCapabilities FakeCaps(float videoMemoryMB)
{
    ShadowCapabilities caps = {};
    caps.maxRenderTextureSize = 16384;
    caps.maxCubemapSize = 16384;
    caps.videoMemoryMB = videoMemoryMB;
    caps.renderToCubemap = true;
    caps.nativeShadowMaps = true;
    caps.parallelJobLimit = 4;
    return caps;
}

// The camera reaches the size cases through its pixel rectangle alone; the rest of the context
// stays zeroed.
ShadowCullingContext Culling(float pixelWidth, float pixelHeight)
{
    ShadowCullingContext context = {};
    context.pixelRectWidth = pixelWidth;
    context.pixelRectHeight = pixelHeight;
    return context;
}
}

// Checks the ceiling on a map's size, not the size chosen: a custom resolution of 100 or 10 still
// yields 8192, because asking for any custom value lifts the ceiling rather than setting it.
TEST(ShadowMapSizeTest, MaxSizeByTypeMemoryShiftAndCustom)
{
    struct Case
    {
        int32_t type;
        float memory;
        // Zero means the light asks for no custom resolution.
        int32_t custom;
        int32_t shift;
        int32_t expected;
    };
    // The directional rows separate memory from shift: with 256 MB the ceiling falls from 4096 to
    // 2048 at shift 1 and stays there at shift 3, while 480 and 512 MB keep 4096 even when
    // shifted. At 256 MB a point light gets half the ceiling of a spot light, 512 against 1024.
    const Case cases[] = {
        {kLightDirectional, 256, 0, 0, 4096},
        {kLightDirectional, 256, 0, 1, 2048},
        {kLightDirectional, 256, 0, 3, 2048},
        {kLightDirectional, 512, 0, 3, 4096},
        {kLightDirectional, 480, 0, 2, 4096},
        {kLightDirectional, 256, 100, 2, 8192},
        {kLightPoint, 256, 0, 0, 512},
        {kLightPoint, 512, 0, 0, 1024},
        {kLightPoint, 256, 10, 0, 8192},
        {kLightSpot, 256, 0, 0, 1024},
        {kLightSpot, 1024, 0, 1, 2048},
        {kLightArea, 256, 0, 0, 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetMaxShadowMapSize(c.type, c.custom, c.shift, FakeCaps(c.memory)))
            << "type " << c.type << " memory " << c.memory << " custom " << c.custom << " shift " << c.shift;

    // The two limits differ and are not powers of two, so the result tells which one was applied:
    // a directional light is held by the render-texture limit, a point light by the cubemap limit,
    // even with a custom resolution. The ceiling is returned as it stands, without rounding.
    ShadowCapabilities small = FakeCaps(1024);
    small.maxRenderTextureSize = 1000;
    small.maxCubemapSize = 300;
    EXPECT_EQ(1000, GetMaxShadowMapSize(kLightDirectional, 0, 0, small));
    EXPECT_EQ(300, GetMaxShadowMapSize(kLightPoint, 5, 0, small));
}

TEST(ShadowMapSizeTest, ComputedSizes)
{
    struct Case
    {
        int32_t type;
        float memory;
        float pixelWidth, pixelHeight;
        // Fractions of the pixel rectangle: (0.25, 0.5) of 800 x 600 covers 200 x 300 pixels, and
        // the longer side decides the size.
        Vector2f rect;
        int32_t shift;
        int32_t custom;
        int32_t expected;
    };
    // The fourth row fixes the order of steps: 4096 shifted by 1 is 2048, which just fits the 256
    // MB ceiling of 2048. Applying the ceiling before the shift would give 1024. Small results are
    // raised to a floor: 4 x 3.8 = 15.2 rounds to 16, shifts down to 2 and comes back as 32 for a
    // directional light, while a point light with an empty rectangle gets 16. An area light gets
    // 128 whatever its custom resolution.
    const Case cases[] = {
        // 800 x 3.8 = 3040 -> 4096, shifted.
        {kLightDirectional, 1024, 800, 600, Vector2f(1, 1), 0, 0, 4096},
        {kLightDirectional, 1024, 800, 600, Vector2f(1, 1), 1, 0, 2048},
        {kLightDirectional, 1024, 800, 600, Vector2f(1, 1), 3, 0, 512},
        {kLightDirectional, 256, 800, 600, Vector2f(1, 1), 1, 0, 2048},
        {kLightDirectional, 1024, 4, 4, Vector2f(1, 1), 3, 0, 32},
        {kLightDirectional, 1024, 800, 600, Vector2f(1, 1), 0, 100, 128},
        // Point: max(0.5 x 600, 0.25 x 800) = 300 -> 512; spot twice that.
        {kLightPoint, 1024, 800, 600, Vector2f(0.25f, 0.5f), 0, 0, 512},
        {kLightPoint, 1024, 800, 600, Vector2f(0.25f, 0.5f), 2, 0, 128},
        {kLightPoint, 256, 4000, 4000, Vector2f(1, 1), 0, 0, 512},
        {kLightPoint, 1024, 800, 600, Vector2f(1, 1), 0, 10, 16},
        {kLightPoint, 1024, 1, 1, Vector2f(0, 0), 0, 0, 16},
        {kLightSpot, 1024, 800, 600, Vector2f(0.25f, 0.5f), 0, 0, 1024},
        {kLightSpot, 256, 4000, 4000, Vector2f(1, 1), 0, 0, 1024},
        {kLightSpot, 1024, 800, 600, Vector2f(0.25f, 0.5f), 3, 0, 128},
        {kLightArea, 1024, 800, 600, Vector2f(1, 1), 0, 0, 128},
        {kLightArea, 1024, 800, 600, Vector2f(1, 1), 0, 512, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ComputeShadowMapSize(Culling(c.pixelWidth, c.pixelHeight), c.type, c.rect, c.shift, c.custom, FakeCaps(c.memory)))
            << "type " << c.type << " shift " << c.shift << " custom " << c.custom;
}

TEST(ShadowMapSizeTest, HugeCustomResolutionIsClampedBeforeRounding)
{
    const ShadowCapabilities caps = FakeCaps(1024);
    // 8193 is the first value that would round up past the 8192 ceiling, to 16384. The largest
    // int32_t would round to 2^31, which no int32_t can hold, so the clamp has to come before the
    // rounding.
    for (int32_t custom : {8193, 1 << 30, std::numeric_limits<int32_t>::max()})
    {
        EXPECT_EQ(8192, ComputeShadowMapSize(Culling(800, 600), kLightDirectional, Vector2f(1, 1), 0, custom, caps)) << custom;
        EXPECT_EQ(8192, ComputeShadowMapSize(Culling(800, 600), kLightSpot, Vector2f(1, 1), 0, custom, caps)) << custom;
    }
    // Rounding up can climb back over a limit that is not a power of two, hence the second clamp.
    // The resulting size is then itself not a power of two.
    ShadowCapabilities odd = caps;
    odd.maxRenderTextureSize = 3000;
    // Clamped to 3000, rounded to 4096, then held at the limit.
    EXPECT_EQ(3000, ComputeShadowMapSize(Culling(800, 600), kLightDirectional, Vector2f(1, 1), 0, 1 << 30, odd));
    // Zero stays zero and a power of two maps to itself. Above 2^31 the next power does not fit in
    // 32 bits, so the result stops at 2^31 and is smaller than the input.
    EXPECT_EQ(0u, NextPowerOfTwo(0));
    EXPECT_EQ(1u, NextPowerOfTwo(1));
    EXPECT_EQ(0x80000000u, NextPowerOfTwo(0xFFFFFFFFu));
}

TEST(ShadowMapSizeTest, ResolutionShiftFromLevels)
{
    // The first two checks pair opposite levels, so reading the quality level instead of the
    // light's would swap 0 and 3. Level 7 would give 3 - 7 = -4 and is clamped to 0.
    EXPECT_EQ(0, GetShadowResolutionShift(3, 0));
    EXPECT_EQ(3, GetShadowResolutionShift(0, 3));
    EXPECT_EQ(1, GetShadowResolutionShift(-1, 2));
    EXPECT_EQ(3, GetShadowResolutionShift(-1, 0));
    EXPECT_EQ(0, GetShadowResolutionShift(7, 0));
}

TEST(ShadowSplitsTest, OneTwoAndFourCascades)
{
    ShadowQualityValues quality = {};
    quality.shadowCascade2Split = 0.25f;
    quality.shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
    struct Case
    {
        bool cascaded;
        int32_t cascades;
        int32_t count;
        // Slots 0 to count are the real boundaries, starting at 0 and ending at 1; later slots are
        // padding, each 1.01 times the one before.
        float fractions[5];
    };
    // The second row asks for four cascades on a light that is not cascaded and must still get
    // one. With four cascades the five slots are all real boundaries, so that row has no padding.
    const Case cases[] = {
        {true, 1, 1, {0, 1, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f}},
        {false, 4, 1, {0, 1, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f}},
        {true, 2, 2, {0, 0.25f, 1, 1.01f, 1.01f * 1.01f}},
        {true, 4, 4, {0, 0.1f, 0.3f, 0.6f, 1}},
    };
    // A near plane of 0.5 and a distance of 100.5 leave a span of 100, so the fraction 0.25 lands
    // at 0.25 x 100 + 0.5 = 25.5.
    const float nearClip = 0.5f;
    const float distance = 100.5f;
    for (const Case& c : cases)
    {
        quality.shadowCascades = c.cascades;
        const ShadowSplits splits = ComputeShadowSplits(c.cascaded, quality, nearClip, distance);
        ASSERT_EQ(c.count, splits.cascadeCount);
        float lastDistance = 0.0f;
        for (int32_t i = 0; i < kShadowSplitSlots; ++i)
        {
            EXPECT_FLOAT_EQ(c.fractions[i], splits.fractions[i]) << c.cascades << " slot " << i;
            // Padding distances grow from the previous distance, not from the padded fraction.
            // After 100.5 comes 100.5 x 1.01 = 101.505, whereas the fraction 1.01 would give
            // 101.5, a difference the float comparison detects. Slot 0 takes the first branch, so
            // the initial lastDistance is not used.
            const float expected = i <= c.count ? c.fractions[i] * (distance - nearClip) + nearClip : lastDistance * 1.01f;
            EXPECT_FLOAT_EQ(expected, splits.distances[i]) << c.cascades << " slot " << i;
            // Padding must lie strictly beyond the last real boundary, or it could be mistaken for
            // another split.
            if (i > c.count)
            {
                EXPECT_GT(splits.distances[i], splits.distances[c.count]);
            }
            lastDistance = splits.distances[i];
        }
    }
}

TEST(ShadowFormatTest, FormatsAndDepthFormats)
{
    ShadowCapabilities caps = FakeCaps(1024);
    // Starts true so that the directional call has to write false, not merely leave the flag
    // alone.
    bool cube = true;
    EXPECT_EQ(3, ChooseShadowMapFormat(kLightDirectional, caps, cube));
    EXPECT_FALSE(cube);
    caps.nativeShadowMaps = false;
    EXPECT_EQ(1, ChooseShadowMapFormat(kLightSpot, caps, cube));

    // Native shadow maps stay off from here on, so format 3 for the point light below comes from
    // comparison cubemaps alone. Without cube rendering a point light has no map at all.
    caps.renderToCubemap = false;
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, caps, cube));
    caps.renderToCubemap = true;
    caps.shadowComparisonCubemaps = true;
    EXPECT_EQ(3, ChooseShadowMapFormat(kLightPoint, caps, cube));
    EXPECT_TRUE(cube);
    caps.shadowComparisonCubemaps = false;
    // With depth cubemaps the device must also be able to render format 0; until that entry is set
    // the answer is -1.
    caps.depthCubemaps = true;
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, caps, cube));
    caps.renderableFormats[0] = true;
    EXPECT_EQ(0, ChooseShadowMapFormat(kLightPoint, caps, cube));
    // Format 0 is still renderable but no longer counts once depth cubemaps are off. The fallbacks
    // are then enabled from least to most preferred, 15, 12, 14, and each newly enabled one must
    // win over those already available.
    caps.depthCubemaps = false;
    EXPECT_EQ(-1, ChooseShadowMapFormat(kLightPoint, caps, cube));
    caps.renderableFormats[15] = true;
    EXPECT_EQ(15, ChooseShadowMapFormat(kLightPoint, caps, cube));
    caps.renderableFormats[12] = true;
    EXPECT_EQ(12, ChooseShadowMapFormat(kLightPoint, caps, cube));
    caps.renderableFormats[14] = true;
    EXPECT_EQ(14, ChooseShadowMapFormat(kLightPoint, caps, cube));
    EXPECT_TRUE(cube);

    // Every kind from 0 to 23 is tried with a recorded format of 2, so adding or dropping a kind
    // in the rule fails here. The VR flag forces 1 even for the kinds that otherwise keep the
    // record's format.
    for (int32_t kind = 0; kind < 24; ++kind)
    {
        const bool keeps = kind == 2 || kind == 13 || kind == 18 || kind == 22 || kind == 23;
        EXPECT_EQ(keeps ? 2 : 1, ResolveShadowMapDepthFormat(kind, 2, false)) << kind;
        EXPECT_EQ(1, ResolveShadowMapDepthFormat(kind, 2, true)) << kind;
    }
}

TEST(ShadowKeywordsTest, KeywordMatrix)
{
    struct Case
    {
        int32_t type;
        int32_t shadowType;
        int32_t projection;
        bool screen;
        bool soft;
        // The exact set expected: any keyword in the checked range that is not listed must be off.
        std::vector<uint32_t> on;
    };
    // Screen space replaces the depth and cube keywords. The soft keyword needs both shadow type 2
    // and permission. Split spheres need a directional light with projection 1 and a non-zero
    // shadow type, so the point and spot rows with projection 1 go without it.
    const Case cases[] = {
        {kLightDirectional, 1, 0, false, true, {kKeywordShadowsDepth}},
        {kLightDirectional, 2, 0, false, true, {kKeywordShadowsDepth, kKeywordShadowsSoft}},
        {kLightDirectional, 2, 0, false, false, {kKeywordShadowsDepth}},
        {kLightDirectional, 1, 1, false, false, {kKeywordShadowsDepth, kKeywordShadowsSplitSpheres}},
        {kLightDirectional, 2, 1, true, true, {kKeywordShadowsScreen, kKeywordShadowsSoft, kKeywordShadowsSplitSpheres}},
        {kLightDirectional, 0, 1, false, false, {kKeywordShadowsDepth}},
        {kLightPoint, 1, 1, false, true, {kKeywordShadowsCube}},
        {kLightPoint, 2, 0, false, true, {kKeywordShadowsCube, kKeywordShadowsSoft}},
        {kLightPoint, 1, 0, true, false, {kKeywordShadowsScreen}},
        {kLightSpot, 2, 1, false, true, {kKeywordShadowsDepth, kKeywordShadowsSoft}},
        {kLightSpot, 1, 0, true, false, {kKeywordShadowsScreen}},
    };
    for (const Case& c : cases)
    {
        ShaderPassState state;
        // Stale bits of an earlier light go.
        for (uint32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
            state.keywords.Enable(k);
        state.keywords.Enable(kKeywordShadowsSingleCascade);
        SetShadowKeywords(state, c.type, c.shadowType, c.projection, c.screen, c.soft);
        // Walks the keyword numbers as one run, which relies on these keywords staying
        // consecutive, with the single-cascade one outside the run.
        for (uint32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
        {
            const bool wanted = std::find(c.on.begin(), c.on.end(), k) != c.on.end();
            EXPECT_EQ(wanted, state.keywords.IsEnabled(k)) << "type " << c.type << " shadow " << c.shadowType << " keyword " << k;
        }
        // The single-cascade bit is the receiver constants' own.
        EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsSingleCascade));
        // Clearing, unlike setting, also drops the single-cascade bit, so this loop runs one
        // keyword further.
        ClearShadowKeywords(state);
        for (uint32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
            EXPECT_FALSE(state.keywords.IsEnabled(k));
    }
}

TEST(ShadowKeywordsTest, SoftShadowsAllowed)
{
    ShadowCapabilities caps = FakeCaps(1024);
    // Starts from a permitted combination and then breaks one condition at a time: quality level,
    // shadow distance, device.
    EXPECT_TRUE(IsSoftShadowAllowed(2, 50, caps));
    EXPECT_FALSE(IsSoftShadowAllowed(1, 50, caps));
    EXPECT_FALSE(IsSoftShadowAllowed(2, 0, caps));
    caps.noSoftShadows = true;
    EXPECT_FALSE(IsSoftShadowAllowed(2, 50, caps));
}

TEST(ShadowReceiverTest, ConstantsAndSingleCascade)
{
    BuiltinShaderParamValues builtins{};
    Matrix4x4f matrices[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // The x scales 1, 2, 3 and 4 make each matrix recognisable and give the cascade scales
        // below known ratios.
        matrices[i].SetScale(Vector3f(float(i + 1), 1, 1));
    }
    // Four cascades share five boundaries: the near vector takes the first four and the far vector
    // the last four, so each far value is the next cascade's near value.
    const float splits[5] = {1, 2, 3, 4, 5};
    // The w values are the squares of 2, 3, 4 and 5; besides travelling with their spheres they
    // are gathered into one vector.
    const Vector4f spheres[4] = {Vector4f(1, 0, 0, 4), Vector4f(2, 0, 0, 9), Vector4f(3, 0, 0, 16), Vector4f(4, 0, 0, 25)};
    ShaderPassState state;
    SetShadowReceiverParameters(builtins, matrices, 4, splits, spheres, state);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), builtins.vectors[kShaderVecLightSplitsNear]);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), builtins.vectors[kShaderVecLightSplitsFar]);
    EXPECT_EQ(Vector4f(4, 9, 16, 25), builtins.vectors[kShaderVecShadowSplitSqRadii]);
    EXPECT_EQ(spheres[2], builtins.vectors[kShaderVecShadowSplitSpheres2]);
    EXPECT_EQ(3.0f, builtins.matrices[kShaderMatWorldToShadow2].Get(0, 0));
    // Each scale is the first cascade's x scale over the cascade's own: 1/2 = 0.5 for the second
    // and 1/4 = 0.25 for the fourth. The last two are compared with a tolerance, not for exact
    // equality.
    const Vector4f scales = builtins.vectors[kShaderVecShadowCascadeScales];
    EXPECT_FLOAT_EQ(1.0f, scales.x);
    EXPECT_NEAR(0.5f, scales.y, 1e-5f);
    EXPECT_NEAR(0.25f, scales.w, 1e-5f);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // Reuses the same state, so the keyword that four cascades left off must be switched on by
    // this call.
    SetShadowReceiverParameters(builtins, matrices, 1, splits, spheres, state);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

TEST(ShadowCasterKeyTest, KeyLayout)
{
    // Each input overflows its field to prove the masking. The low 23 bits of 0xFFABCDEF are
    // 0x2BCDEF; one more bit, shifted by 8, would land on bit 31, the two-sided flag. Sub-mesh
    // 0x1FF keeps 0xFF, and depth 0.5 becomes 8191.5, truncated to 8191.
    const uint64_t key = MakeShadowCasterSortKey(true, 0xFFABCDEFu, 0x1234, false, 0, 0x1FF, 0.5f);
    EXPECT_EQ(0x80000000u | (0x2BCDEFu << 8) | 0x12u, uint32_t(key >> 32));
    EXPECT_EQ((0x34u << 24) | (0xFFu << 16) | uint32_t(0.5f * 16383.0f), uint32_t(key));
    // For a static batch the low 16 bits of the first sub-mesh, 0x2345 of 0x12345, take the place
    // of the depth, and neither sub-mesh 7 nor depth 0.9 leaves a trace in the key.
    const uint64_t batched = MakeShadowCasterSortKey(false, 1, 0x0002, true, 0x12345, 7, 0.9f);
    EXPECT_EQ(0x100u, uint32_t(batched >> 32));
    EXPECT_EQ((0x02u << 24) | 0x2345u, uint32_t(batched));
    // Depth is clamped to [0, 1].
    EXPECT_EQ(16383u, uint32_t(MakeShadowCasterSortKey(false, 0, 0, false, 0, 0, 7.0f)));
    EXPECT_EQ(0u, uint32_t(MakeShadowCasterSortKey(false, 0, 0, false, 0, 0, -3.0f)));
    // NaN fails every ordered comparison and converting it to an integer is undefined in C++, so
    // the clamp has to turn it into 0 first.
    EXPECT_EQ(0u, uint32_t(MakeShadowCasterSortKey(false, 0, 0, false, 0, 0, std::numeric_limits<float>::quiet_NaN())));
}

TEST(ShadowCasterKeyTest, DrawsSortAscendingByKey)
{
    std::mt19937 random(5);
    for (int32_t count : {0, 1, 5, 31, 32, 65, 500})
    {
        std::vector<ShadowCasterDraw> draws(static_cast<size_t>(count));
        // High words of 0 to 6 and low words of 0 to 99 allow just 700 distinct keys, so the
        // larger arrays contain duplicates. That is why neighbours are compared with
        // less-or-equal; the order among equal keys is left open.
        for (int32_t i = 0; i < count; ++i)
            draws[size_t(i)] = ShadowCasterDraw{(uint64_t(random() % 7) << 32) | uint64_t(random() % 100), i, 0};
        SortShadowCasterDraws(draws.data(), count);
        for (int32_t i = 1; i < count; ++i)
            EXPECT_LE(draws[size_t(i - 1)].key, draws[size_t(i)].key) << count;
    }
}

TEST(ShadowCasterJobsTest, JobCountAndShares)
{
    struct Case
    {
        int32_t casters;
        int32_t limit;
        int32_t jobs;
    };
    // No casters or no parallel jobs still give one job: the map is cleared by it.
    const Case cases[] = {{0, 4, 1}, {0, 0, 1}, {500, 0, 1}, {1, 4, 1}, {128, 4, 1}, {129, 4, 2}, {1000, 4, 4}, {1000, 100, 8}, {10, -3, 1}};
    // 129 casters need a second job, and 1000 need 8 (7.8 rounded up), which a limit of 4 cuts to
    // 4. A negative limit behaves like zero and still leaves one job.
    for (const Case& c : cases)
        EXPECT_EQ(c.jobs, ComputeShadowCasterJobCount(c.casters, c.limit)) << c.casters << " " << c.limit;

    for (int32_t casters : {0, 1, 7, 300})
        for (int32_t shares : {0, 1, 3, 4})
        {
            int32_t total = 0;
            int32_t next = 0;
            // A share count of 0 is treated as one share, which must then receive every caster.
            for (int32_t s = 0; s < std::max(shares, 1); ++s)
            {
                // Neither -1 is a valid result, so an output left unwritten fails the checks
                // below.
                int32_t first = -1, count = -1;
                GetShadowCasterShare(casters, shares, s, first, count);
                // Each share must begin where the last one ended, which rules out gaps and
                // overlaps; the total then proves that no caster is left over. For 7 casters in 3
                // shares the counts are 2, 2 and 3, and for 1 caster in 4 shares 0, 0, 0 and 1, so
                // empty shares are legal.
                EXPECT_EQ(next, first);
                EXPECT_GE(count, 0);
                next = first + count;
                total += count;
            }
            EXPECT_EQ(casters, total) << casters << " over " << shares;
        }
}
