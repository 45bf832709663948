// The shared light record: defaults, the consistency table with the cookie rules, the final
// colour in both intensity modes, the bake mode rules and the reference count.
#include "Runtime/Camera/SharedLightData.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/GI/Enlighten/RealtimeGIManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Text and instance id of each message logged while the hook is installed. It outlives a
    // single test, so SetUp empties it, and table-driven tests empty it again before each case.
    std::vector<std::pair<std::string, int>> s_Errors;
    void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int instanceID, int, int)
    {
        s_Errors.emplace_back(text.c_str(), instanceID);
    }

    // Texture 100: 256 x 128 2D; 200: 256 x 256 2D; 300: a cubemap.
    bool DescribeTestCookie(int32_t id, LightCookieTextureInfo* out)
    {
        // Any other id gets the answer for "names no texture"; the cookie table relies on this
        // with id 999.
        if (id != 100 && id != 200 && id != 300)
            return false;
        out->isCubemap = id == 300;
        out->glWidth = 256;
        // Only texture 100 is not square. Its texel height then becomes 1 / 128, while the other
        // two get 1 / 256.
        out->glHeight = id == 100 ? 128 : 256;
        out->dimension = id == 300 ? 4 : 2;
        out->texelSize[0] = 1.0f / 256.0f;
        out->texelSize[1] = 1.0f / out->glHeight;
        out->dataWidth = 256;
        out->dataHeight = out->glHeight;
        return true;
    }
    // Read through the query on each call, so a test can switch intensity modes on a live record.
    // The stored colours follow only after another Precalc.
    bool s_Linear = false;
    // Lambdas without captures convert to the plain function pointers the struct holds. The 2048
    // is what a record reports while its own shadow resolution is -1.
    const SharedLightDataQueries kTestQueries = {[]() { return s_Linear; }, []() { return 2048; }};

    // Gives each test one reset record with a reference count of 1, and swaps the process-wide
    // log, settings and cookie hooks for test versions. A test that adds references must drop them
    // itself, because TearDown releases just one.
    class SharedLightDataTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_Errors.clear();
            s_Linear = false;
            SetLogListenerHook(CaptureLog);
            SetSharedLightDataQueries(&kTestQueries);
            // The cookie query is global, so the installed one is kept here and put back in
            // TearDown. The settings queries have no getter and go back to their defaults instead.
            m_SavedCookieQuery = GetLightCookieTextureQuery();
            SetLightCookieTextureQuery(DescribeTestCookie);
            light = SharedLightData::Create(kMemTempAlloc);
            // Create leaves the settings unset, so nothing may be read from the record before this
            // call.
            light->Reset();
            // A recognisable owner, so that a test can check which object a logged error names.
            light->m_OwnerInstanceID = 77;
        }
        void TearDown() override
        {
            light->Release();
            SetSharedLightDataQueries(nullptr);
            SetLightCookieTextureQuery(m_SavedCookieQuery);
            ClearLogListenerHook(CaptureLog);
        }
        SharedLightData* light = nullptr;
        LightCookieTextureQuery m_SavedCookieQuery = nullptr;
    };
}

TEST_F(SharedLightDataTest, ConstructionAndResetDefaults)
{
    EXPECT_EQ(light->GetRefCount(), 1);
    EXPECT_EQ(light->m_Type, kLightPoint);
    EXPECT_EQ(light->m_Range, 10.0f);
    // Both spot values belong to one angle of 15 degrees: its cotangent is 3.7320508 and the
    // inverse of its cosine is 1.0352762.
    EXPECT_FLOAT_EQ(light->m_SpotCotangent, 3.7320507f);
    EXPECT_FLOAT_EQ(light->m_SpotInverseCosine, 1.0352762f);
    EXPECT_NEAR(light->m_AreaLightRange, 7.053368f, 1e-5f);
    EXPECT_EQ(light->m_BakingOutput.probeOcclusionLightIndex, -1);
    EXPECT_EQ(light->m_BakingOutput.lightmapBakeMode.lightmapBakeType, kLightBakeRealtime);
    EXPECT_EQ(light->m_BakingOutput.lightmapBakeMode.mixedLightingMode, 2);
    EXPECT_EQ(light->m_Shadows.m_Resolution, -1);
    EXPECT_FLOAT_EQ(light->m_Shadows.m_Bias, 0.05f);
    EXPECT_FLOAT_EQ(light->m_Shadows.m_NormalBias, 0.4f);
    EXPECT_FLOAT_EQ(light->m_Shadows.m_NearPlane, 0.2f);
    EXPECT_EQ(light->m_ColorTemperature, 6570.0f);
    EXPECT_EQ(light->m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(light->GetShadowResolution(), 2048);
    // With -1 stored, the 2048 above came from the quality query; a stored 3 is returned as it is.
    light->m_Shadows.m_Resolution = 3;
    EXPECT_EQ(light->GetShadowResolution(), 3);
}

TEST_F(SharedLightDataTest, CookieRulesByLightType)
{
    // One row per light type and cookie: kept is the id left after the check, with 0 for a dropped
    // cookie. The reported flag separates a drop that logs an error from a silent one: the 256 x
    // 128 spot cookie logs, the cubemap on a spot light does not.
    struct Case
    {
        int32_t type;
        int32_t cookie;
        int32_t kept;
        bool reported;
    } cases[] = {
        {kLightSpot, 100, 0, true},
        {kLightSpot, 200, 200, false},
        {kLightSpot, 300, 0, false},
        {kLightPoint, 200, 0, false},
        {kLightPoint, 300, 300, false},
        {kLightDirectional, 300, 0, false},
        {kLightDirectional, 100, 100, false},
        // An id that resolves to nothing is left alone.
        {kLightSpot, 999, 999, false},
    };
    for (const Case& c : cases)
    {
        s_Errors.clear();
        light->m_Type = c.type;
        // Written directly instead of through SetCookie, so that CheckConsistency alone decides
        // what happens to the id.
        light->m_Cookie = c.cookie;
        light->CheckConsistency();
        EXPECT_EQ(light->m_Cookie, c.kept) << c.type << " " << c.cookie;
        // An assertion that stops the test, since the lines below index the first error and need
        // it to exist.
        ASSERT_EQ(s_Errors.size(), c.reported ? 1u : 0u);
        if (c.reported)
        {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test and the logged text may continue after the message.
            EXPECT_EQ(s_Errors[0].first.rfind(kSpotCookieMustBeSquareMessage, 0), 0u);
            EXPECT_EQ(s_Errors[0].second, 77);
        }
    }
}

TEST_F(SharedLightDataTest, ConsistencyClamps)
{
    light->m_Type = 7;
    // Realtime is a valid bake type by itself. It still ends as baked, because type 7 is clamped
    // to an area light and the area rule applies within the same call.
    light->m_Lightmapping = 4;
    light->m_SpotAngle = 0.5f;
    light->m_Range = -3.0f;
    light->m_Intensity = -1.0f;
    light->m_Shadows.m_Bias = 20.0f;
    light->m_Shadows.m_NormalBias = -1.0f;
    light->m_Shadows.m_Strength = 2.0f;
    light->m_Shadows.m_NearPlane = 0.0f;
    light->m_BounceIntensity = -2.0f;
    light->CheckConsistency();
    EXPECT_EQ(light->m_Type, kLightArea);
    EXPECT_EQ(light->m_Lightmapping, kLightBakeBaked);
    EXPECT_EQ(light->m_SpotAngle, 1.0f);
    EXPECT_EQ(light->m_Range, 0.0f);
    EXPECT_EQ(light->m_Intensity, 0.0f);
    EXPECT_EQ(light->m_Shadows.m_Bias, 10.0f);
    EXPECT_EQ(light->m_Shadows.m_NormalBias, 0.0f);
    EXPECT_EQ(light->m_Shadows.m_Strength, 1.0f);
    EXPECT_EQ(light->m_BounceIntensity, 0.0f);

    // The lowest near plane depends on the range: 5 gives 0.05, which is 1 percent of it, while 50
    // gives 0.1 and not 0.5.
    struct Case
    {
        float range;
        float lowest;
    } nearCases[] = {{5.0f, 0.05f}, {50.0f, 0.1f}};
    for (const Case& c : nearCases)
    {
        // The first half left an area light behind, which would force the baked type and hide the
        // fallback checked below.
        light->m_Type = kLightSpot;
        light->m_Range = c.range;
        // Not one of the bake type values 1, 2 and 4; for a spot light it falls back to realtime.
        light->m_Lightmapping = 3;
        light->m_SpotAngle = 200.0f;
        light->m_Shadows.m_NearPlane = 0.0f;
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(light->m_Shadows.m_NearPlane, c.lowest);
        EXPECT_EQ(light->m_SpotAngle, 179.0f);
        EXPECT_EQ(light->m_Lightmapping, kLightBakeRealtime);
    }
}

TEST_F(SharedLightDataTest, FinalColourInGammaAndLinearIntensity)
{
    light->m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    light->m_Intensity = 2.0f;
    light->m_UseColorTemperature = true;
    light->m_ColorTemperature = 4000.0f;
    light->Precalc();
    // Gamma: the products are converted and the temperature is ignored.
    EXPECT_FLOAT_EQ(light->m_FinalColor.r, GammaToLinearSpace(1.0f));
    // The intensity is multiplied in before the conversion: 0.25 x 2 = 0.5 is what gets converted.
    EXPECT_FLOAT_EQ(light->m_FinalColor.g, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(light->m_FinalColor.b, GammaToLinearSpace(2.0f));
    EXPECT_FLOAT_EQ(light->m_FinalColor.a, 1.0f);

    s_Linear = true;
    light->Precalc();
    const ColorRGBAf t = CorrelatedColorTemperatureToRGB(4000.0f);
    // Linear mode converts the colour alone and applies temperature and intensity afterwards, so
    // the order of steps differs from gamma mode.
    EXPECT_FLOAT_EQ(light->m_FinalColor.r, GammaToLinearSpace(0.5f) * t.r * 2.0f);
    EXPECT_FLOAT_EQ(light->m_FinalColor.g, GammaToLinearSpace(0.25f) * t.g * 2.0f);
    // Blue is 1, which the gamma conversion leaves unchanged, so no conversion is written out.
    EXPECT_FLOAT_EQ(light->m_FinalColor.b, 1.0f * t.b * 2.0f);
    // Alpha is scaled like the other channels but never converted to linear.
    EXPECT_FLOAT_EQ(light->m_FinalColor.a, 0.5f * t.a * 2.0f);
    EXPECT_EQ(light->m_ShaderData.lightType, kLightPoint);
    // Precalc also refreshes the shader record; the default range of 10 gives 25 / 100 = 0.25.
    EXPECT_FLOAT_EQ(light->m_ShaderData.attenuation, 25.0f / 100.0f);
}

// Below 0.005 (0 included) the light reaches nowhere: the radicand is held at 0, never NaN.
TEST_F(SharedLightDataTest, AreaRangeIsZeroForTinyIntensities)
{
    for (float intensity : {0.0f, 0.001f, 0.005f})
    {
        light->m_Intensity = intensity;
        light->Precalc();
        // Exact equality also catches NaN, which compares unequal to everything.
        EXPECT_EQ(0.0f, light->m_AreaLightRange) << intensity;
    }
    light->m_Intensity = 1.0f;
    light->m_AreaSize = Vector2f(1.0f, 1.0f);
    // GetAreaLightRange works from the current settings, so no Precalc is needed after the changes
    // above; m_AreaLightRange would still hold the old result.
    EXPECT_FLOAT_EQ(7.0533681f, light->GetAreaLightRange());
}

TEST_F(SharedLightDataTest, BakeModeAndCookieDescription)
{
    light->m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightBakeMixed, 1};
    EXPECT_EQ(light->GetLightmapBakeMode().lightmapBakeType, kLightBakeRealtime);
    // Until this flag is set, the stored mixed mode is ignored and the light counts as realtime.
    light->m_BakingOutput.isBaked = true;
    EXPECT_EQ(light->GetLightmapBakeMode().lightmapBakeType, kLightBakeMixed);
    EXPECT_EQ(light->GetLightmapBakeMode().mixedLightingMode, 1);
    // The area type overrides the stored mode: mixed is still stored, yet baked is returned.
    light->m_Type = kLightArea;
    EXPECT_EQ(light->GetLightmapBakeMode().lightmapBakeType, kLightBakeBaked);

    light->SetCookie(100);
    EXPECT_EQ(light->m_CookieDescription.textureID, 100);
    EXPECT_EQ(light->m_CookieDescription.dataHeight, 128.0f);
    EXPECT_FLOAT_EQ(light->m_CookieDescription.texelSize[1], 1.0f / 128.0f);
    light->SetCookie(0);
    EXPECT_EQ(light->m_CookieDescription.textureID, 0);
}

TEST_F(SharedLightDataTest, ClonesAreIndependentAndCounted)
{
    light->m_Range = 42.0f;
    // A second reference makes the record shared, the situation Clone is meant for. The copy must
    // start at 1 instead of inheriting the 2.
    light->AddRef();
    EXPECT_EQ(light->GetRefCount(), 2);
    SharedLightData* copy = SharedLightData::Clone(*light);
    // Drops only the reference added above; the fixture's own keeps the record alive for the
    // checks below and for TearDown.
    light->Release();
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->m_Range, 42.0f);
    copy->m_Range = 1.0f;
    EXPECT_EQ(light->m_Range, 42.0f);
    copy->Release();
}

namespace
{
    // A realtime GI manager with a default falloff object of its own.
    class DefaultFalloffManager : public RealtimeGIManager
    {
    public:
        DefaultFalloffManager()
        {
            // The remaining twelve entries are zero-initialised.
            const float table[kLightFalloffTableSize] = {1.0f};
            object = LightFalloffObject::Create(table, kMemTempAlloc);
        }
        // Drops the reference from creation. Records that took the object hold their own, so the
        // count is back at 1 by the time this runs.
        ~DefaultFalloffManager() override { object->Release(); }
        LightFalloffObject* GetDefaultFalloffObject() override { return object; }
        bool IsConverged() override { return true; }
        LightFalloffObject* object;
    };
}

// A record takes the GI manager's default falloff object at reset, a copy shares it, and each
// record's last release drops its reference; without a manager or a fallback it holds none.
TEST(SharedLightData, TheDefaultFalloffObjectIsSharedByCopiesAndDroppedWithTheRecord)
{
    LightFalloffObject* savedFallback = GetDefaultLightFalloffObject();
    // With the fallback gone and no GI manager, Reset finds no default object, which the first
    // record checks.
    SetFallbackLightFalloffObject(nullptr);
    SharedLightData* plain = SharedLightData::Create(kMemDefault);
    plain->Reset();
    EXPECT_EQ(nullptr, plain->GetFalloffObject());
    plain->Release();

    DefaultFalloffManager manager;
    RealtimeGIManager* saved = GetRealtimeGIManager();
    SetRealtimeGIManager(&manager);
    SharedLightData* record = SharedLightData::Create(kMemDefault);
    EXPECT_EQ(nullptr, record->GetFalloffObject()) << "none at construction";
    record->Reset();
    EXPECT_EQ(manager.object, record->GetFalloffObject());
    // One reference belongs to the manager and one to the record.
    EXPECT_EQ(2, manager.object->GetRefCount());
    record->Reset();
    EXPECT_EQ(2, manager.object->GetRefCount()) << "a second reset replaces the reference";
    SharedLightData* copy = SharedLightData::Clone(*record);
    EXPECT_EQ(3, manager.object->GetRefCount());
    record->Release();
    copy->Release();
    EXPECT_EQ(1, manager.object->GetRefCount());
    // The manager lives on the stack, so the global pointer must be moved off it before the test
    // returns.
    SetRealtimeGIManager(saved);
    SetFallbackLightFalloffObject(savedFallback);
}
