// Sampler settings: defaults and consistency, anisotropy limits, the filter clamps per format, the
// record built for the device with its warnings, applying it on a device, and colours in the
// active colour space.
#include "Runtime/Textures/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"

#include <gtest/gtest.h>

namespace
{
    // Checks how sampler settings turn into the record a device receives, mostly through tables of
    // cases. Settings are filled in by hand, passed through a clamp, a record builder or an apply
    // call, and the resulting numbers are compared. Several tests change process-wide state: the
    // anisotropy limits, the shared graphics caps, the thread's device and the colour space
    // provider. The fixture saves and restores the limits around each of its tests, while the
    // other state is put back by the test that changed it.
    class TextureSettingsTest : public testing::Test
    {
    protected:
        void SetUp() override { GetGlobalAnisoLimits(m_SavedMin, m_SavedMax); }
        void TearDown() override
        {
            // Setting limits can log errors, so the capture has to exist before the restore and
            // outlive it.
            LogTestCapture quiet;
            SetGlobalAnisoLimits(m_SavedMin, m_SavedMax);
        }
        int32_t m_SavedMin = 1;
        int32_t m_SavedMax = 16;
    };

    // The builder alters wrap modes when non-power-of-two support is 1 or mirror once is missing.
    // These caps switch both changes off, so a test can take away one ability at a time.
    GraphicsCaps FullCaps()
    {
        GraphicsCaps caps;
        caps.npotSupport = 2;
        caps.supportsTextureWrapMirrorOnce = true;
        return caps;
    }

    // The provider is a plain function pointer and can carry no state of its own, so the value it
    // returns lives here and a test changes it between calls.
    int s_ColorSpace = kGammaColorSpace;
    int FixedColorSpace()
    {
        return s_ColorSpace;
    }
}

TEST_F(TextureSettingsTest, DefaultsGoToTheDeviceAsTheyAre)
{
    GLTextureSettings settings;
    EXPECT_EQ(settings.m_FilterMode, 1);
    EXPECT_EQ(settings.m_Aniso, 1);
    EXPECT_EQ(settings.m_MipBias, 0.0f);
    const GraphicsCaps caps = FullCaps();
    // After the dimension come the mip flag, colour space, comparison mode and non-power-of-two
    // flag, in the same order as in the apply calls below.
    const TextureSamplerRecord record = BuildTextureSamplerRecord(settings, caps, kTexDim2D, true, 0, kTexCompareUnchanged, false);
    EXPECT_EQ(record.dimension, 2);
    EXPECT_EQ(record.filterMode, 1);
    EXPECT_EQ(record.wrapU, 0);
    EXPECT_EQ(record.wrapV, 0);
    EXPECT_EQ(record.wrapW, 0);
    EXPECT_EQ(record.anisoLevel, 1);
    EXPECT_EQ(record.mipBias, 0.0f);
    EXPECT_EQ(record.hasMipMaps, 1);
    // An unchanged comparison is handed over as 2; the tests below show less-equal as 0 and none
    // as 1.
    EXPECT_EQ(record.comparisonMode, 2);
}

TEST_F(TextureSettingsTest, ConsistencyClampsModesOnly)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 7;
    settings.m_WrapU = -2;
    settings.m_WrapV = 9;
    settings.m_WrapW = 3;
    settings.m_Aniso = 99;
    settings.m_MipBias = -4.5f;
    // Filter modes are held to 0..2 and wrap modes to 0..3, so 7 becomes 2, -2 becomes 0 and 9
    // becomes 3. Anisotropy and mip bias pass through untouched; anisotropy is limited only when
    // its effective value is asked for.
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapU, 0);
    EXPECT_EQ(settings.m_WrapV, 3);
    EXPECT_EQ(settings.m_WrapW, 3);
    EXPECT_EQ(settings.m_Aniso, 99);
    EXPECT_EQ(settings.m_MipBias, -4.5f);
    settings.Reset();
    EXPECT_EQ(settings.m_FilterMode, 1);
    EXPECT_EQ(settings.m_WrapV, 0);
}

TEST_F(TextureSettingsTest, EffectiveAnisoFollowsTheLimits)
{
    struct Case { int32_t minAniso, maxAniso, aniso, filter, expected; };
    // The level is held between the two limits: 9 under a maximum of 4 gives 4, and 2 under a
    // minimum of 9 gives 9. Filter mode 0 overrides both, so the same 2 with a minimum of 9 gives
    // 1.
    const Case cases[] = {
        {1, 16, 9, 1, 9}, {1, 4, 9, 1, 4}, {9, 16, 2, 1, 9}, {9, 16, 2, 0, 1}, {1, 16, 9, 0, 1}, {1, 16, 0, 2, 1},
        {1, 1, 16, 2, 1}, {4, 16, 16, 2, 16},
    };
    for (const Case& c : cases)
    {
        SetGlobalAnisoLimits(c.minAniso, c.maxAniso);
        GLTextureSettings settings;
        settings.m_Aniso = c.aniso;
        settings.m_FilterMode = c.filter;
        EXPECT_EQ(settings.GetEffectiveAniso(), c.expected) << c.minAniso << "," << c.maxAniso << " " << c.aniso;
    }
}

TEST_F(TextureSettingsTest, InvalidLimitsAreReportedAndKept)
{
    LogTestCapture capture;
    // Both ends are out of range, and each is reported by its own error, minimum first. The values
    // are stored regardless, which is why 0 and 20 are read back.
    SetGlobalAnisoLimits(0, 20);
    int32_t minAniso = -1, maxAniso = -1;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 0);
    EXPECT_EQ(maxAniso, 20);
    // A fatal check, because the lines after it index both messages.
    ASSERT_EQ(capture.listened.size(), 2u);
    EXPECT_EQ(capture.listened[0].text, "gUserMinAniso < 1\n");
    EXPECT_EQ(capture.listened[1].text, "gUserMaxAniso > 16\n");
    EXPECT_EQ(LogTypeFromMode(capture.listened[0].mode), kLogTypeError);
}

TEST_F(TextureSettingsTest, FilterClampsPerFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The reference above is to the shared caps, so a copy is needed to put the three filtering
    // flags back after the loop.
    const GraphicsCaps saved = caps;
    struct Case { bool half, full, depth; int32_t format; bool render; int32_t expected; };
    // Each clamping row turns off the one flag its format depends on. Texture format 15 falls to 0
    // without half-float filtering, 20 and 6 without float filtering, and render format 1 without
    // depth filtering. Texture format 17 keeps 2 without float filtering, and the rows with all
    // three flags off show formats that need none of them.
    const Case cases[] = {
        {false, true, true, 15, false, 0}, {true, true, true, 15, false, 2}, {true, false, true, 20, false, 0},
        {true, false, true, 6, false, 0}, {false, false, false, 4, false, 2}, {true, false, true, 17, false, 2},
        {false, true, true, 2, true, 0}, {true, true, true, 13, true, 2}, {true, false, true, 11, true, 0},
        {true, false, true, 14, true, 0}, {true, true, false, 1, true, 0}, {false, false, false, 0, true, 2},
        {false, false, false, 3, true, 2},
    };
    for (const Case& c : cases)
    {
        caps.hasHalfFloatTextureFiltering = c.half;
        caps.hasFloatTextureFiltering = c.full;
        caps.hasDepthTextureFiltering = c.depth;
        GLTextureSettings settings;
        // Starting from the highest mode makes a clamp visible, and shows that it goes straight to
        // 0 and does not stop at 1.
        settings.m_FilterMode = 2;
        // The same number means different things in the two enums, so the row's flag decides which
        // clamp and which cast apply.
        if (c.render)
            ClampFilterForRenderTextureFormat(settings, static_cast<RenderTextureFormat>(c.format));
        else
            ClampFilterForTextureFormat(settings, static_cast<TextureFormat>(c.format));
        EXPECT_EQ(settings.m_FilterMode, c.expected) << c.format << (c.render ? " render" : "");
    }
    caps.hasHalfFloatTextureFiltering = saved.hasHalfFloatTextureFiltering;
    caps.hasFloatTextureFiltering = saved.hasFloatTextureFiltering;
    caps.hasDepthTextureFiltering = saved.hasDepthTextureFiltering;
}

TEST_F(TextureSettingsTest, RecordFitsTheDevice)
{
    GLTextureSettings trilinear;
    trilinear.m_FilterMode = 2;
    const GraphicsCaps full = FullCaps();
    // Mode 2 blends between mip levels, so without mips the builder lowers it to 1.
    EXPECT_EQ(BuildTextureSamplerRecord(trilinear, full, kTexDim2D, false, 0, kTexCompareUnchanged, false).filterMode, 1);
    EXPECT_EQ(BuildTextureSamplerRecord(trilinear, full, kTexDim2D, true, 0, kTexCompareUnchanged, false).filterMode, 2);

    GraphicsCaps restricted = FullCaps();
    restricted.npotSupport = 1;
    GLTextureSettings repeat;
    // Clamping to wrap mode 1 needs three things together: restricted support, a non-power-of-two
    // texture and the 2D dimension. The two checks after this group change the dimension and then
    // the support, and the repeat mode 0 survives each time.
    const TextureSamplerRecord clamped = BuildTextureSamplerRecord(repeat, restricted, kTexDim2D, true, 0, kTexCompareUnchanged, true);
    EXPECT_EQ(clamped.wrapU, 1);
    EXPECT_EQ(clamped.wrapV, 1);
    EXPECT_EQ(clamped.wrapW, 1);
    EXPECT_EQ(BuildTextureSamplerRecord(repeat, restricted, kTexDim3D, true, 0, kTexCompareUnchanged, true).wrapU, 0);
    EXPECT_EQ(BuildTextureSamplerRecord(repeat, full, kTexDim2D, true, 0, kTexCompareUnchanged, true).wrapU, 0);

    GLTextureSettings wild;
    // CheckConsistency is not called here, so the builder has to bring wrap modes into range
    // itself: 7 becomes 3 and -1 becomes 0. The caller's settings may therefore hold any number.
    wild.m_WrapU = 7;
    wild.m_WrapV = -1;
    const TextureSamplerRecord fitted = BuildTextureSamplerRecord(wild, full, kTexDimCube, true, 1, kTexCompareLessEqual, false);
    EXPECT_EQ(fitted.wrapU, 3);
    EXPECT_EQ(fitted.wrapV, 0);
    EXPECT_EQ(fitted.colorSpace, 1);
    EXPECT_EQ(fitted.comparisonMode, 0);
    EXPECT_EQ(fitted.dimension, 4);
}

TEST_F(TextureSettingsTest, MirrorOnceFallsBackToMirrorWithAWarning)
{
    GraphicsCaps caps = FullCaps();
    caps.supportsTextureWrapMirrorOnce = false;
    const std::string warning = std::string(kMirrorOnceNotSupportedWarning);
    EXPECT_EQ(warning, "Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode "
                       "instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
    struct Case { int32_t u, v, w; int32_t outU, outV, outW; bool warned; };
    // Range clamping comes before the fallback: 7 first becomes 3, mirror once, and then 2 with a
    // warning. Two axes that fall back in one record, as in the first row, still give a single
    // warning.
    const Case cases[] = {
        {0, 3, 3, 0, 2, 2, true}, {3, 1, 0, 2, 1, 0, true}, {0, 0, 3, 0, 0, 2, true}, {7, 0, 0, 2, 0, 0, true},
        {2, 1, 0, 2, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps the count to that row's messages.
        LogTestCapture capture;
        GLTextureSettings settings;
        settings.m_WrapU = c.u;
        settings.m_WrapV = c.v;
        settings.m_WrapW = c.w;
        const TextureSamplerRecord record = BuildTextureSamplerRecord(settings, caps, kTexDim3D, true, 0, kTexCompareUnchanged, false);
        EXPECT_EQ(record.wrapU, c.outU);
        EXPECT_EQ(record.wrapV, c.outV);
        EXPECT_EQ(record.wrapW, c.outW);
        ASSERT_EQ(capture.listened.size(), c.warned ? 1u : 0u) << c.u << c.v << c.w;
        if (c.warned)
        {
            // The message already ends in a newline of its own.
            EXPECT_EQ(capture.listened[0].text.substr(0, warning.size()), warning);
            EXPECT_EQ(LogTypeFromMode(capture.listened[0].mode), kLogTypeWarning);
        }
    }
}

TEST_F(TextureSettingsTest, ApplyingHandsTheFittedRecordToTheDevice)
{
    // A device that restricts non-power-of-two textures and lacks mirror once.
    GraphicsCaps& caps = GetGraphicsCaps();
    // Neither apply call takes caps as an argument; both follow these shared ones, so the changes
    // must be undone at the end.
    const int32_t savedNpot = caps.npotSupport;
    const bool savedMirrorOnce = caps.supportsTextureWrapMirrorOnce;
    caps.npotSupport = 1;
    caps.supportsTextureWrapMirrorOnce = false;

    struct Case
    {
        int32_t filter, aniso;
        float mipBias;
        int32_t wrapU, wrapV, wrapW;
        TextureID id;
        TextureDimension dimension;
        bool hasMips;
        int32_t colorSpace;
        TextureComparisonMode comparison;
        bool nonPowerOfTwo;
        // The recorded call lists id, dimension, filter, wrap U, V and W, anisotropy, mip bias,
        // mip flag, colour space and comparison mode.
        const char* expected;
        bool warned;
    };
    // In the fourth row wrap V is 9, which alone would become mirror once and warn. The
    // non-power-of-two clamp sets all three axes to 1 first, so nothing is logged. Its anisotropy
    // of 16 drops to 1 because the filter is 0. The third row is also non-power-of-two, but as a
    // 3D texture it keeps its own modes and takes the mirror fallback.
    const Case cases[] = {
        {1, 1, 0.0f, 0, 0, 0, 7, kTexDim2D, true, 0, kTexCompareUnchanged, false, "SetTextureParams(7, 2, 1, 0, 0, 0, 1, 0, 1, 0, 2)", false},
        {2, 8, -0.5f, 1, 2, 0, 9, kTexDimCube, false, 1, kTexCompareLessEqual, false, "SetTextureParams(9, 4, 1, 1, 2, 0, 8, -0.5, 0, 1, 0)", false},
        {2, 4, 1.25f, 3, 0, 3, 3, kTexDim3D, true, 0, kTexCompareUnchanged, true, "SetTextureParams(3, 3, 2, 2, 0, 2, 4, 1.25, 1, 0, 2)", true},
        {0, 16, 0.0f, 2, 9, -4, 4, kTexDim2D, true, 1, kTexCompareNone, true, "SetTextureParams(4, 2, 0, 1, 1, 1, 1, 0, 1, 1, 1)", false},
        {1, 0, 0.0f, 0, 0, 3, 5, kTexDim2DArray, true, 0, kTexCompareUnchanged, false, "SetTextureParams(5, 5, 1, 0, 0, 2, 1, 0, 1, 0, 2)", true},
    };
    for (const Case& c : cases)
    {
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        settings.m_MipBias = c.mipBias;
        settings.m_WrapU = c.wrapU;
        settings.m_WrapV = c.wrapV;
        settings.m_WrapW = c.wrapW;

        // On an explicit device, and on the calling thread's device.
        RecordingGfxDevice explicitDevice;
        // Both devices are created anew for each row, so their lists hold just that row's call.
        RecordingGfxDevice threadDevice;
        LogTestCapture capture;
        ApplyTextureSettingsOnDevice(settings, explicitDevice, c.id, c.dimension, c.hasMips, c.colorSpace, c.comparison, c.nonPowerOfTwo);
        SetThreadGfxDevice(&threadDevice);
        settings.Apply(c.id, c.dimension, c.hasMips, c.colorSpace, c.comparison, c.nonPowerOfTwo);
        // The thread's device must be cleared before threadDevice goes out of scope, or the thread
        // would keep a dangling pointer.
        SetThreadGfxDevice(nullptr);

        const std::vector<std::string> expected = {c.expected};
        EXPECT_EQ(explicitDevice.CallsStartingWith("SetTextureParams"), expected);
        EXPECT_EQ(threadDevice.CallsStartingWith("SetTextureParams"), expected);
        // The settings are applied twice, once per device, and each application warns for itself.
        EXPECT_EQ(capture.listened.size(), c.warned ? 2u : 0u) << c.expected << ": one warning per application";
    }

    // Without any device there is nothing to apply to.
    if (!HasGfxDevice())
        GLTextureSettings().Apply(1, kTexDim2D, true, 0, kTexCompareUnchanged, false);

    caps.npotSupport = savedNpot;
    caps.supportsTextureWrapMirrorOnce = savedMirrorOnce;
}

TEST_F(TextureSettingsTest, ColoursInTheActiveColourSpace)
{
    SetActiveColorSpaceProvider(FixedColorSpace);
    struct Case { int space; ColorRGBAf color; ColorRGBA32 expected; };
    const float nan = __builtin_nanf("");
    // In linear space the colour channels go through the sRGB curve: 0.5 becomes about 0.214, and
    // times 255 that rounds to 55. Alpha is only scaled, so 0.5 gives 128. Values above 1 saturate
    // at 255, while negative ones and NaN give 0.
    const Case cases[] = {
        {kLinearColorSpace, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(55, 55, 55, 128)},
        {kGammaColorSpace, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(128, 128, 128, 128)},
        {kLinearColorSpace, ColorRGBAf(2.0f, 1.0f, 0.0f, 2.0f), ColorRGBA32(255, 255, 0, 255)},
        {kGammaColorSpace, ColorRGBAf(-1.0f, nan, 1.0f, 0.0f), ColorRGBA32(0, 0, 255, 0)},
        {kLinearColorSpace, ColorRGBAf(0.04f, 0.2f, 0.9f, 0.25f), ColorRGBA32(1, 8, 201, 64)},
    };
    for (const Case& c : cases)
    {
        s_ColorSpace = c.space;
        const ColorRGBA32 out = ColorToActiveColorSpace32(c.color);
        EXPECT_EQ(out.r, c.expected.r) << c.space;
        EXPECT_EQ(out.g, c.expected.g) << c.space;
        EXPECT_EQ(out.b, c.expected.b) << c.space;
        EXPECT_EQ(out.a, c.expected.a) << c.space;
    }
    SetActiveColorSpaceProvider(nullptr);
    // The last row left s_ColorSpace at linear, where 0.5 would give 55. Getting 128 shows the
    // provider is no longer asked.
    EXPECT_EQ(ColorToActiveColorSpace32(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)).r, 128) << "no player settings: as given";
}

TEST(GraphicsFormatFallback, DeviceQueriesWalkTheTableChains)
{
    GraphicsCaps caps;
    // Only the end of the chain is marked as usable, so the query has to step through every format
    // before it.
    caps.formatUsage[ToInt(GfxFormat::kRGBA32_SFloat)] = kFormatUsageSample;
    // RGB9E5 -> RGB16 SFloat -> RGBA16 SFloat -> RGBA32 SFloat.
    EXPECT_EQ(caps.GetFallbackFormat(GfxFormat::kRGB9E5_UFloat), GfxFormat::kRGBA32_SFloat);
    // Sampling counts as supported when a fallback can be sampled, even though this format was not
    // marked itself.
    EXPECT_TRUE(caps.IsFormatSampleSupported(GfxFormat::kRGB9E5_UFloat, 1));
    caps.formatUsage[ToInt(GfxFormat::kRGBA8_SRGB)] = kFormatUsageSample;
    EXPECT_EQ(caps.GetFallbackFormat(GfxFormat::kDXT5_SRGB), GfxFormat::kRGBA8_SRGB);
    // The UNorm format does not borrow the sRGB entry enabled above. With nothing usable on its
    // own chain, the answer is kNone.
    EXPECT_EQ(caps.GetFallbackFormat(GfxFormat::kDXT5_UNorm), GfxFormat::kNone);
}
