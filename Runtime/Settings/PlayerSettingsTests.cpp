// Tests of the player settings: stored layout (golden size, bytes and type-tree nodes), defaults,
// clamping, stack-trace kinds applied on load, renamed and missing fields in older data, the
// orientation and aspect-ratio rules, the setters' messages, the cursor and reference remapping.
#include "Runtime/Settings/PlayerSettings.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/DefaultCursor.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the settings object from outside, by writing it to bytes or to a type tree, reading it
// back, and watching the log and the cursor. The fixture gives each test a freshly reset object of
// its own, so field changes do not carry over. The log, manager table and graphics device live
// outside the fixture, so tests that install something there also take it out again. The layout
// tests depend on one another's numbers: a field added or moved shifts the offset tables, the
// padding list, the total size, the node count and the golden text together.
class PlayerSettingsTest : public testing::Test
{
protected:
    // Runs after the settings member has been constructed. Reset then puts in the defaults that
    // the offset tables are written for.
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        settings.Reset();
    }

    // Braces are needed here because a member's default initialiser cannot use parentheses.
    PlayerSettings settings{kMemDefault};
};

struct ExpectedInt
{
    // Counted in bytes from the start of the stream, padding included. The list at 228 shows the
    // scheme: four bytes of count, then entry 0 at 232 and entry 5 at 232 + 5 * 4 = 252.
    size_t offset;
    int32_t value;
    // Printed when a comparison fails, since an offset alone would not tell which field moved.
    const char* field;
};

// Offsets worked out from the stored layout with every alignment in place (default object:
// empty names and cloud texts, "public.app-category.games", "1.0", six stack-trace kinds).
const ExpectedInt kDefaultInts[] = {
    {20, 4, "defaultScreenOrientation"},
    {24, 2, "targetDevice"},
    {32, 60, "accelerometerFrequency"},
    {36, 0, "companyName length"},
    {88, 1, "m_SplashScreenAnimation"},
    {92, 1, "m_SplashScreenLogoStyle"},
    {96, 0, "m_SplashScreenDrawMode"},
    {148, 0, "m_SplashScreenLogos count"},
    {200, 1024, "defaultScreenWidth"},
    {204, 768, "defaultScreenHeight"},
    {208, 960, "defaultScreenWidthWeb"},
    {212, 600, "defaultScreenHeightWeb"},
    {228, 6, "m_StackTraceTypes count"},
    {232, 1, "m_StackTraceTypes[0]"},
    {252, 1, "m_StackTraceTypes[5]"},
    {256, -1, "iosShowActivityIndicatorOnLoading"},
    {264, -1, "tizenShowActivityIndicatorOnLoading"},
    {272, 1, "displayResolutionDialog"},
    {288, 0, "androidBlitType"},
    {312, 25, "macAppStoreCategory length"},
    {360, 2, "macFullscreenMode"},
    {364, 1, "d3d11FullscreenMode"},
    {396, 3, "xboxOneXResolution"},
    {404, 1, "xboxOneLoggingLevel"},
    {432, 1, "wiiUGamePadMSAA"},
    {456, 3, "bundleVersion length"},
    {464, 0, "preloadedAssets count"},
    {500, 1, "vrSettings.daydream.maximumSupportedHeadTracking"},
    {504, 1, "vrSettings.hololens.depthFormat"},
    {524, 1, "m_ColorGamuts count"},
    {528, 0, "m_ColorGamuts[0]"},
    {540, 1, "androidSupportedAspectRatio"},
    {548, 0, "cloudProjectId length"},
    {556, 0, "organizationId length"},
};

// For flags and characters, which take one byte and may sit at offsets that are not multiples of
// four.
struct ExpectedByte
{
    size_t offset;
    uint8_t value;
    const char* field;
};

// The text rows show how a string is laid out: 25 characters from 316 end at 340, zero padding
// fills 341 to 343, and the next flag starts at 344.
const ExpectedByte kDefaultBytes[] = {
    {80, 1, "m_ShowKavriSplashScreen"},
    {81, 1, "m_ShowKavriSplashLogo"},
    {224, 1, "m_MTRendering"},
    {276, 1, "iosAllowHTTPDownload"},
    {280, 1, "allowedAutorotateToLandscapeLeft"},
    {282, 1, "use32BitDisplayBuffer"},
    {283, 0, "preserveFramebufferAlpha"},
    {292, 1, "defaultIsFullScreen"},
    {294, 1, "macRetinaSupport"},
    {295, 0, "runInBackground"},
    {305, 1, "submitAnalytics"},
    {306, 1, "usePlayerLog"},
    {316, 'p', "macAppStoreCategory text"},
    {340, 's', "macAppStoreCategory last character"},
    {341, 0, "macAppStoreCategory padding"},
    {351, 1, "visibleInBackground"},
    {352, 1, "allowFullscreenSwitch"},
    {386, 1, "n3dsEnableSharedListOpt"},
    {424, 1, "psp2AcquireBGM"},
    {441, 1, "wiiUAllowScreenCapture"},
    {448, 1, "4:3"},
    {452, 1, "Others"},
    {460, '1', "bundleVersion text"},
    {476, 1, "m_HolographicPauseOnTrackingLoss"},
    {560, 0, "cloudEnabled"},
    {562, 0, "disableOldInputManagerSupport"},
};
}

TEST_F(PlayerSettingsTest, DefaultObjectWritesTheGoldenSizeAndValuesAtTheirOffsets)
{
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // Has to stop the test on a mismatch, because the loops below index the bytes without a check.
    // The last flag is at 562 and no alignment follows it, hence an odd total.
    ASSERT_EQ(563u, bytes.size());
    for (const ExpectedInt& expected : kDefaultInts)
        EXPECT_EQ(expected.value, ReadAt<int32_t>(bytes, expected.offset)) << expected.field;
    for (const ExpectedByte& expected : kDefaultBytes)
        EXPECT_EQ(expected.value, bytes[expected.offset]) << expected.field;
    // Floats are compared exactly: they are stored as they are in memory, so no rounding comes in
    // between.
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 84));
    EXPECT_EQ(2.1f, ReadAt<float>(bytes, 544));
    EXPECT_EQ(0.13725491f, ReadAt<float>(bytes, 64));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 124)) << "landscape uvs width";
    // Compares 25 bytes without a terminator, because the stored string has a length in front and
    // no zero of its own.
    EXPECT_EQ(0, memcmp("public.app-category.games", &bytes[316], 25));
}

TEST_F(PlayerSettingsTest, PaddingBytesAreZero)
{
    // Every byte the layout pads with, after a bool run or a string.
    const size_t padding[] = {18, 19, 29, 30, 31, 82, 83, 225, 226, 227, 285, 286, 287, 311, 342, 343, 353, 354, 355,
        373, 374, 375, 377, 381, 409, 425, 442, 443, 453, 454, 455, 463, 473, 479, 485, 486, 487, 495, 509, 514, 515, 517, 521};
    // Flags set beside the padding, so that a missing or extra alignment moves a one onto it.
    settings.AndroidFilterTouchesWhenObscured = true;
    // The flag lies at 28 and its padding at 29 to 31. The integer after it must start at 32, as
    // the offset table also expects.
    settings.useOnDemandResources = true;
    settings.disableDepthAndStencilBuffers = true;
    settings.useMacAppStoreValidation = true;
    // This flag and the next two align one by one, at 372, 376 and 380. If the first alignment
    // were lost, the one of xboxEnableGuest would land on 373, which is in the list.
    settings.xboxEnableHeadOrientation = true;
    settings.xboxEnableGuest = true;
    settings.xboxEnablePIXSampling = true;
    settings.xboxOneDisableEsram = true;
    settings.wsaTransparentSwapchain = true;
    settings.xboxOneEnable7thCore = true;
    settings.protectGraphicsMemory = true;
    settings.useHDRDisplay = true;
    settings.vrSettings.cardboard.enableTransitionView = true;
    // The last of three flags, at 494, with a single byte of padding behind it at 495.
    settings.vrSettings.daydream.useProtectedVideoMemory = true;
    settings.vrSettings.hololens.depthBufferSharingEnabled = true;
    // At 513, the second of two flags, so the padding to check is 514 and 515.
    settings.vrSettings.oculus.dashSupport = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    ASSERT_EQ(563u, bytes.size());
    for (size_t offset : padding)
        EXPECT_EQ(0, bytes[offset]) << "offset " << offset;
}

// Sets at least one string, reference, vector, list and nested record away from its default, so
// that a kind of field that fails to survive shows up in the comparison.
TEST_F(PlayerSettingsTest, StreamRoundTripKeepsEveryByte)
{
    settings.companyName = "Kavri Games";
    settings.productName = "Demo";
    settings.defaultCursor = PPtr<Texture2D>(1234);
    settings.cursorHotspot = Vector2f(3.0f, 4.0f);
    // Entry 0 keeps its initial values and entry 1 gets a changed duration, so mixed-up entries
    // would be noticed.
    settings.m_SplashScreen.m_SplashScreenLogos.resize_initialized(2);
    settings.m_SplashScreen.m_SplashScreenLogos[1].duration = 3.5f;
    settings.m_StackTraceTypes[3] = 0;
    settings.preloadedAssets.push_back(PPtr<Object>(77));
    settings.vrSettings.oculus.dashSupport = true;
    settings.cloudProjectId = "project";
    settings.disableOldInputManagerSupport = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // Not reset on purpose of the comparison: what it holds afterwards has to come from the bytes.
    PlayerSettings reader(kMemDefault);
    // The read returns how many bytes it consumed; a smaller or larger number means that reading
    // and writing disagree on the layout.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(reader, bytes));
    // Writing the reader out again covers the fields that are not compared by name below.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
    EXPECT_STREQ("Kavri Games", reader.companyName.c_str());
    EXPECT_EQ(1234, reader.defaultCursor.GetInstanceID());
    EXPECT_EQ(2u, reader.m_SplashScreen.m_SplashScreenLogos.size());
    EXPECT_EQ(3.5f, reader.m_SplashScreen.m_SplashScreenLogos[1].duration);
    EXPECT_EQ(77, reader.preloadedAssets[0].GetInstanceID());
    EXPECT_TRUE(reader.vrSettings.oculus.dashSupport);
    EXPECT_TRUE(reader.disableOldInputManagerSupport);
}

TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesOneInEveryTransfer)
{
    struct Case
    {
        // The value put into the field and into the data, before the fix-up has run.
        int stored;
        int loaded;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}};
    for (const Case& c : cases)
    {
        settings.macFullscreenMode = c.stored;
        // Writing changes the object as well. With 0 stored, the field goes out as 0 at offset 360
        // and settings.macFullscreenMode is 1 afterwards.
        std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
        EXPECT_EQ(c.stored, ReadAt<int32_t>(bytes, 360)) << "written before the visit's fix-up";
        EXPECT_EQ(c.loaded, settings.macFullscreenMode) << "the writer's own value";
        // A zero in the data is fixed by the reader.
        memcpy(&bytes[360], &c.stored, 4);
        // A new reader for each case, so that a value left by the case before cannot hide a
        // missing fix-up.
        PlayerSettings reader(kMemDefault);
        ReadWithStreamTransfer(reader, bytes);
        EXPECT_EQ(c.loaded, reader.macFullscreenMode) << c.stored;
    }
}

TEST_F(PlayerSettingsTest, CheckConsistencyClampsStoredValues)
{
    // The inputs come first and the expected results after them, in the same order of fields.
    struct Case
    {
        int colorSpace;
        int pixelDensity;
        unsigned threshold;
        int expectedColorSpace;
        int expectedPixelDensity;
        unsigned expectedThreshold;
    };
    // The rows hit both ends of each range and the values just at the limit: density 0 rises to 30
    // and 5000 falls to 1000, while 30 and 1000 stay. The threshold has no lower limit to apply,
    // so 0 stays 0, and 0xFFFFFFFF proves an unsigned comparison.
    const Case cases[] = {
        {5, 0, 250, 1, 30, 100},
        {-3, 5000, 100, 0, 1000, 100},
        {1, 30, 0, 1, 30, 0},
        {0, 1000, 101, 0, 1000, 100},
        {0, 400, 0xFFFFFFFFu, 0, 400, 100},
    };
    for (const Case& c : cases)
    {
        settings.m_ActiveColorSpace = c.colorSpace;
        settings.targetPixelDensity = c.pixelDensity;
        settings.xboxOnePresentImmediateThreshold = c.threshold;
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedColorSpace, settings.m_ActiveColorSpace) << c.colorSpace;
        EXPECT_EQ(c.expectedPixelDensity, settings.targetPixelDensity) << c.pixelDensity;
        EXPECT_EQ(c.expectedThreshold, settings.xboxOnePresentImmediateThreshold) << c.threshold;
    }
}

TEST_F(PlayerSettingsTest, StackTraceTypesAreResizedToSixKeepingExistingEntries)
{
    settings.m_StackTraceTypes.clear();
    settings.m_StackTraceTypes.push_back(2);
    settings.m_StackTraceTypes.push_back(0);
    settings.m_StackTraceTypes.push_back(2);
    settings.CheckConsistency();
    // The three given kinds stay in front and three entries of 1 are added behind them.
    const int expectedShort[] = {2, 0, 2, 1, 1, 1};
    ASSERT_EQ(6u, settings.m_StackTraceTypes.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expectedShort[i], settings.m_StackTraceTypes[i]) << i;

    settings.m_StackTraceTypes.clear();
    // Eight entries run 0, 1, 2, 0, 1, 2, 0, 1, so the surplus is the last two.
    for (int i = 0; i < 8; ++i)
        settings.m_StackTraceTypes.push_back(i % 3);
    // Reset trims the list like CheckConsistency, but does not put the remaining kinds back to 1.
    settings.Reset();
    ASSERT_EQ(6u, settings.m_StackTraceTypes.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i % 3, settings.m_StackTraceTypes[i]) << i;
}

TEST_F(PlayerSettingsTest, ResetKeepsIdentityAndCloudTextsAndSetsTheRest)
{
    // Any value that differs from the default will do; the comparison below shows that Reset left
    // it alone.
    settings.productGUID = GUID(9, 8, 7, 6);
    settings.companyName = "Company";
    settings.organizationId = "org";
    settings.defaultScreenWidth = 5;
    settings.bundleVersion = "2.0";
    settings.preloadedAssets.push_back(PPtr<Object>(3));
    // Gives the list a second entry, since a reset object already has one. Reset must therefore
    // clear the list before adding its 0; appending alone would leave three.
    settings.m_ColorGamuts.push_back(4);
    settings.Reset();
    EXPECT_TRUE(settings.productGUID == GUID(9, 8, 7, 6));
    EXPECT_STREQ("Company", settings.companyName.c_str());
    EXPECT_STREQ("org", settings.organizationId.c_str());
    EXPECT_EQ(1024, settings.defaultScreenWidth);
    EXPECT_STREQ("1.0", settings.bundleVersion.c_str());
    EXPECT_EQ(0u, settings.preloadedAssets.size());
    ASSERT_EQ(1u, settings.m_ColorGamuts.size());
    EXPECT_EQ(0, settings.m_ColorGamuts[0]);
    EXPECT_STREQ("", settings.GetAbsoluteURL().c_str());
}

TEST_F(PlayerSettingsTest, LoadingAppliesTheStoredStackTraceKindsOverTheCommandLine)
{
    LogTestCapture capture;
    // What the "stackTraceLogType" switch would have set for every log type.
    SetStackTraceLogTypeForAll(kStackTraceLogFull);
    // The position is the log type and the number its kind. The pattern mixes the three kinds, so
    // one kind applied to the whole table could not pass.
    const int stored[] = {0, 2, 1, 0, 2, 1};
    for (int i = 0; i < 6; ++i)
        settings.m_StackTraceTypes[i] = stored[i];
    // Calls the form without an argument, which loads with awake mode 1.
    settings.OnLoaded();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(stored[i], GetStackTraceLogType(static_cast<LogType>(i))) << i;
}

TEST_F(PlayerSettingsTest, SetStackTraceLogTypeUpdatesTheLogAndTheSettings)
{
    LogTestCapture capture;
    // The change is checked in two places below, because the log keeps its own table beside the
    // stored list.
    settings.SetStackTraceLogType(kLogTypeWarning, kStackTraceLogNone);
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(kLogTypeWarning));
    EXPECT_EQ(0, settings.GetStackTraceLogType(kLogTypeWarning));
    // Outside 0..5 nothing is touched (the log's table has no range check of its own).
    settings.SetStackTraceLogType(6, kStackTraceLogFull);
    settings.SetStackTraceLogType(-1, kStackTraceLogFull);
    // Neither call may make the list longer to fit its index.
    EXPECT_EQ(6u, settings.m_StackTraceTypes.size());
}

TEST_F(PlayerSettingsTest, OrientationQueriesAndErrors)
{
    LogTestCapture capture;
    settings.allowedAutorotateToLandscapeRight = false;
    // Direction 2 reads the landscape-right flag, and 3 still answers true from its own default.
    EXPECT_FALSE(settings.GetAutoRotationAllowed(2));
    EXPECT_TRUE(settings.GetAutoRotationAllowed(3));
    EXPECT_TRUE(capture.listened.empty());
    // The value 4 is the auto-rotation mode. As a direction it is refused with an error and the
    // answer false.
    EXPECT_FALSE(settings.GetAutoRotationAllowed(4));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("orientation out of range\n", capture.listened[0].text);
    EXPECT_EQ(kLogTypeError, LogTypeFromMode(capture.listened[0].mode));
}

TEST_F(PlayerSettingsTest, SetAutoRotationOutOfRangeStillChecksForAllDisabled)
{
    LogTestCapture capture;
    // The rescue of portrait applies in this mode alone, so it has to be chosen before the call.
    settings.defaultScreenOrientation = PlayerSettings::kAutoRotation;
    settings.allowedAutorotateToPortrait = false;
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeRight = false;
    settings.allowedAutorotateToLandscapeLeft = false;
    // Both messages come from this one call: first the refusal of 7, then the check that finds the
    // four directions off.
    settings.SetAutoRotationAllowed(7, false);
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("orientation out of range, ignoring\n", capture.listened[0].text);
    EXPECT_EQ("all orientations are disabled for auto-rotation. Enabling Portrait\n", capture.listened[1].text);
    EXPECT_TRUE(settings.allowedAutorotateToPortrait);
}

TEST_F(PlayerSettingsTest, TurningOffTheLastOrientationWithoutAutoRotationIsAllowed)
{
    LogTestCapture capture;
    // With a fixed orientation the flags have no say in the screen's direction, so the four may be
    // off together without a message.
    settings.defaultScreenOrientation = 0;
    for (int orientation = 0; orientation < 4; ++orientation)
        settings.SetAutoRotationAllowed(orientation, false);
    EXPECT_TRUE(capture.listened.empty());
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_FALSE(settings.GetAutoRotationAllowed(orientation));
    // With auto-rotation the last one switched off brings portrait back.
    settings.defaultScreenOrientation = PlayerSettings::kAutoRotation;
    // Direction 3 is already off here. The check looks at the flags after the assignment and not
    // at whether one changed, so repeating the call is enough to trigger it.
    settings.SetAutoRotationAllowed(3, false);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_TRUE(settings.allowedAutorotateToPortrait);
}

// The 16:10 flag is not part of the cases and keeps its default of true, which is why 1920x1200, a
// ratio of 1.6, is accepted in the last row.
TEST_F(PlayerSettingsTest, AspectRatioFilter)
{
    struct Case
    {
        int width;
        int height;
        bool aspect4by3;
        bool aspect5by4;
        bool aspect16by9;
        bool others;
        bool supported;
    };
    // Rows with the same size differ in a flag to show which one decides. 1366x768 is about 1.779,
    // close to 16:9 at 1.778, so with that flag off it is refused although others is on. 2560x1080
    // is about 2.37 and near no named ratio, so others alone decides. A width of 0 is handled the
    // same way.
    const Case cases[] = {
        {0, 600, true, true, true, false, false},
        {0, 600, true, true, true, true, true},
        {1024, 768, false, true, true, true, false},
        {1024, 768, true, true, true, false, true},
        {1366, 768, true, true, false, true, false},
        {1366, 768, true, true, true, false, true},
        {2560, 1080, true, true, false, false, false},
        {2560, 1080, false, false, false, true, true},
        {1280, 1024, true, true, true, false, true},
        {1280, 1024, true, false, true, true, false},
        {1920, 1200, true, true, true, false, true},
    };
    // The four flags are written anew for each row because the settings object is shared by the
    // loop.
    for (const Case& c : cases)
    {
        settings.m_SupportedAspectRatios.aspect4by3 = c.aspect4by3;
        settings.m_SupportedAspectRatios.aspect5by4 = c.aspect5by4;
        settings.m_SupportedAspectRatios.aspect16by9 = c.aspect16by9;
        settings.m_SupportedAspectRatios.others = c.others;
        EXPECT_EQ(c.supported, settings.IsAspectRatioSupported(c.width, c.height)) << c.width << "x" << c.height;
    }
}

TEST_F(PlayerSettingsTest, AspectToleranceReachesLessThanFiveHundredthsAroundEachRatio)
{
    // With 4:3 and others off, a yes for 1210x1000 can come from 5:4 only.
    settings.m_SupportedAspectRatios.aspect4by3 = false;
    settings.m_SupportedAspectRatios.aspect5by4 = true;
    settings.m_SupportedAspectRatios.others = false;
    // 1.21 lies 0.04 below 1.25, inside the reach; the 1.19 on the next line lies 0.06 below and
    // outside it.
    EXPECT_TRUE(settings.IsAspectRatioSupported(1210, 1000));
    EXPECT_FALSE(settings.IsAspectRatioSupported(1190, 1000)) << "0.06 below 5:4 counts as other";
    settings.m_SupportedAspectRatios.others = true;
    EXPECT_TRUE(settings.IsAspectRatioSupported(1190, 1000));
    // 1.29 lies within reach of both the disabled 4:3 and 5:4; the enabled 5:4, tried second, accepts.
    EXPECT_TRUE(settings.IsAspectRatioSupported(1290, 1000));
}

TEST_F(PlayerSettingsTest, SettersReportTheirWarnings)
{
    LogTestCapture capture;
    // The first of three warnings. The valid value 2 set afterwards adds none, so the count below
    // stays at three.
    settings.SetMacFullscreenMode(0);
    EXPECT_EQ(1, settings.macFullscreenMode);
    settings.SetMacFullscreenMode(2);
    EXPECT_EQ(2, settings.macFullscreenMode);
    settings.SetOculusSharedDepthBuffer(true);
    settings.SetOculusDashSupport(true);
    // Both flags were false before the calls and have to stay so, as the setters refuse true.
    EXPECT_FALSE(settings.vrSettings.oculus.sharedDepthBuffer);
    EXPECT_FALSE(settings.vrSettings.oculus.dashSupport);
    // Stops here on a wrong count, since the texts below are read by index.
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use MacFullscreenMode.FullscreenWindow instead.\n",
        capture.listened[0].text);
    EXPECT_EQ("Oculus Shared Depth Buffer cannot be set while the Editor is in Play mode.\n", capture.listened[1].text);
    EXPECT_EQ("Oculus Dash Support cannot be set while the Editor is in Play mode.\n", capture.listened[2].text);
    for (const CapturedListenerCall& call : capture.listened)
        EXPECT_EQ(kLogTypeWarning, LogTypeFromMode(call.mode));
}

TEST_F(PlayerSettingsTest, PlainSettersStoreTheirValue)
{
    // Outside the range 0..1 and still returned unchanged: the setter does not clamp,
    // CheckConsistency does.
    settings.SetActiveColorSpace(7);
    EXPECT_EQ(7, settings.GetActiveColorSpace());
    settings.SetMTRendering(false);
    EXPECT_FALSE(settings.GetMTRendering());
    settings.SetSubmitAnalytics(false);
    EXPECT_FALSE(settings.GetSubmitAnalytics());
    settings.SetWiiUTVResolution(2);
    EXPECT_EQ(2, settings.wiiUTVResolution);
}

TEST_F(PlayerSettingsTest, QueriesWithoutSettingsFallBack)
{
    // The fallbacks below, -1 and false, apply only while the manager table has no entry, so this
    // is made certain first.
    ASSERT_EQ(nullptr, GetPlayerSettingsIfPresent());
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_FALSE(GetPlayerRunInBackground());
    settings.m_ActiveColorSpace = 1;
    settings.runInBackground = true;
    // The table keeps the address itself and makes no copy, as the comparison on the next line
    // shows.
    SetManagerByIndex(kManagerPlayerSettings, &settings);
    EXPECT_EQ(&settings, GetPlayerSettingsIfPresent());
    EXPECT_EQ(1, GetActiveColorSpace());
    EXPECT_TRUE(GetPlayerRunInBackground());
    // The settings object is a member of the fixture and ends with this test, so its address has
    // to leave the table before then.
    SetManagerByIndex(kManagerPlayerSettings, nullptr);
}

TEST_F(PlayerSettingsTest, NullDefaultCursorSelectsTheSystemCursor)
{
    settings.cursorHotspot = Vector2f(2.0f, 5.0f);
    // The counter is not reset between tests, so the test looks at the difference and not at the
    // number itself.
    const int before = GetDefaultCursorChangeCount();
    settings.ApplyDefaultCursor();
    EXPECT_EQ(before + 1, GetDefaultCursorChangeCount());
    EXPECT_EQ(nullptr, GetDefaultCursorTexture());
    EXPECT_TRUE(GetDefaultCursorHotSpot() == Vector2f(2.0f, 5.0f));
    // An id that names no object gives the system cursor as well.
    settings.defaultCursor = PPtr<Texture2D>(424242);
    settings.ApplyDefaultCursor();
    EXPECT_EQ(nullptr, GetDefaultCursorTexture());
}

TEST_F(PlayerSettingsTest, RemappingVisitsTheReferencesInStoredOrder)
{
    struct RecordingFunctor : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        // Adding 1000 makes a remapped reference easy to recognise, and the recorded ids give the
        // order of the visits.
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
    };
    // The ids 1 to 9 are handed out in stored order: cursor, two logos, landscape and portrait
    // backgrounds, VR splash, tracking-loss screen, then the two preloaded assets.
    settings.defaultCursor = PPtr<Texture2D>(1);
    settings.m_SplashScreen.m_SplashScreenLogos.resize_initialized(2);
    settings.m_SplashScreen.m_SplashScreenLogos[0].logo = PPtr<Sprite>(2);
    settings.m_SplashScreen.m_SplashScreenLogos[1].logo = PPtr<Sprite>(3);
    settings.m_SplashScreen.m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(4);
    settings.m_SplashScreen.m_SplashScreenBackgroundPortrait = PPtr<Texture2D>(5);
    settings.m_SplashScreen.m_VirtualRealitySplashScreen = PPtr<Texture2D>(6);
    settings.m_HolographicTrackingLossScreen = PPtr<Texture2D>(7);
    settings.preloadedAssets.push_back(PPtr<Object>(8));
    settings.preloadedAssets.push_back(PPtr<Object>(9));
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    // Goes through the virtual entry that other objects use as well, and writes the new ids back
    // into the references.
    settings.VirtualTransfer(transfer);
    // Comparing the whole list catches a reference that is skipped, visited twice or visited out
    // of turn.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}), functor.seen);
    EXPECT_EQ(1001, settings.defaultCursor.GetInstanceID());
    EXPECT_EQ(1009, settings.preloadedAssets[1].GetInstanceID());
}

TEST_F(PlayerSettingsTest, TypeTreeRootAndSelectedNodes)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    // Version, type name and child count belong to the root node, which stands for the object as a
    // whole.
    const TypeTreeNode* root = TypeTreeNodeAt(tree.Root());
    EXPECT_STREQ("Base", TypeTreeFieldName(tree.Root()));
    EXPECT_STREQ("PlayerSettings", TypeTreeTypeName(tree.Root()));
    EXPECT_EQ(14, root->m_Version);
    // The 130 stored fields, the seventeen of the splash-screen block among them.
    EXPECT_EQ(130, TypeTreeChildCount(tree.Root()));
    struct Case
    {
        const char* field;
        const char* type;
        // The size of the fields without padding; strings and vectors have no fixed size and show
        // -1.
        int32_t byteSize;
        uint32_t metaFlag;
    };
    // The names are those in the data, which may differ from the members, as in "Prepare IOS For
    // Recording". The flag 0x4000 sits on fields followed by an alignment. Strings, vectors and
    // the aspect ratios align inside and show 0x8000, and vrSettings shows both, giving 0xC000.
    const Case cases[] = {
        {"productGUID", "GUID", 16, 0},
        {"AndroidFilterTouchesWhenObscured", "bool", 1, 0x4000},
        {"accelerometerFrequency", "int", 4, 0x4000},
        {"companyName", "string", -1, 0x8000},
        {"defaultCursor", "PPtr<Texture2D>", 12, 0},
        {"cursorHotspot", "Vector2f", 8, 0x200000},
        {"m_MTRendering", "bool", 1, 0x4000},
        {"m_StackTraceTypes", "vector", -1, 0x8000},
        {"Prepare IOS For Recording", "bool", 1, 0},
        {"Force IOS Speakers When Recording", "bool", 1, 0x4000},
        {"macAppStoreCategory", "string", -1, 0x8000},
        {"d3d11FullscreenMode", "int", 4, 0x4000},
        {"xboxSpeechDB", "unsigned int", 4, 0},
        {"xboxOnePresentImmediateThreshold", "unsigned int", 4, 0},
        {"m_SupportedAspectRatios", "AspectRatios", 5, 0x8000},
        {"preloadedAssets", "vector", -1, 0x8000},
        {"vrSettings", "VRSettings", 27, 0xC000},
        {"androidMaxAspectRatio", "float", 4, 0x4000},
        {"disableOldInputManagerSupport", "bool", 1, 0},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator node = FindRootChild(tree, c.field);
        // Stops at a name that is not found, because the lines below read the node.
        ASSERT_FALSE(node.IsNull()) << c.field;
        EXPECT_STREQ(c.type, TypeTreeTypeName(node)) << c.field;
        EXPECT_EQ(c.byteSize, TypeTreeNodeAt(node)->m_ByteSize) << c.field;
        EXPECT_EQ(c.metaFlag, TypeTreeNodeAt(node)->m_MetaFlag) << c.field;
    }
}

TEST_F(PlayerSettingsTest, VRSettingsTypeTreeAlignsAfterEveryDeviceRecord)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    TypeTreeIterator vr = FindRootChild(tree, "vrSettings");
    ASSERT_FALSE(vr.IsNull());
    // The flag is printed in decimal here: 49152 is 0xC000, the value in the table of the test
    // before.
    const char* const expected =
        "\tvrSettings Type:VRSettings ByteSize:27 MetaFlag:49152";
    EngineString text(kMemTempAlloc);
    DumpTypeTreeText(vr, 1, text);
    std::string dump = text.c_str();
    // Position 0 means that the dump has to begin with this line; the lines of the device records
    // follow it.
    EXPECT_EQ(0u, dump.find(expected)) << dump;
    // The sizes are texts because the table holds strings throughout, and are converted further
    // down. Daydream has 4 + 3 + 4 + 4 = 15 bytes of fields, although it takes 16 in the stream,
    // and the sizes add up to the 27 of the parent.
    const char* const devices[][3] = {
        {"none", "DeviceNone", "0"}, {"cardboard", "Google", "5"}, {"daydream", "Google", "15"},
        {"hololens", "HoloLens", "5"}, {"oculus", "Oculus", "2"}};
    int index = 0;
    for (TypeTreeIterator device = TypeTreeFirstChild(vr); !device.IsNull(); device = TypeTreeNextSibling(device), ++index)
    {
        // Keeps an unexpected sixth record from reading past the table; the check after the loop
        // catches a missing one.
        ASSERT_LT(index, 5);
        EXPECT_STREQ(devices[index][0], TypeTreeFieldName(device));
        EXPECT_STREQ(devices[index][1], TypeTreeTypeName(device));
        EXPECT_EQ(std::stoi(devices[index][2]), TypeTreeNodeAt(device)->m_ByteSize) << devices[index][0];
        // Masks out the one bit, because a record may carry other flags beside it.
        EXPECT_NE(0u, TypeTreeNodeAt(device)->m_MetaFlag & 0x4000) << devices[index][0];
    }
    EXPECT_EQ(5, index);
}

namespace
{
// The static flag outlives the test that sets it, so the registrations run once however many tests
// ask for them.
void EnsureConversionsRegistered()
{
    static bool registered = false;
    if (!registered)
    {
        RegisterSafeReadConversions();
        PlayerSettings::InitializeClass();
        registered = true;
    }
}

// An older layout of the player settings: the renamed and since converted fields, no colour gamuts.
struct OldPlayerSettingsLayout
{
    // Below the current 14, so that the data presents itself as older.
    int version = 11;
    bool enableHWStatistics = false;
    int defaultWebScreenWidth = 0;
    int defaultWebScreenHeight = 0;
    bool singlePassStereoRendering = false;
    bool overrideIPodMusic = false;
    EngineString iPhoneBundleVersion{kMemString};
    // The value that is not allowed to survive a load.
    int macFullscreenMode = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The text is the old name of the field, which the reader has to match with
        // defaultScreenWidthWeb.
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // Two integers and three flags end at 11, so one byte of padding puts the next integer at
        // 12.
        transfer.Align();
        transfer.Transfer(macFullscreenMode, "macFullscreenMode");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
    }
};

// Takes the type name separately, so that a layout struct with another name can pass for the real
// class. It fills both the tree and the bytes, which belong together for the read.
template<class Layout>
void WriteLayout(Layout& layout, const char* typeName, TypeTree& tree, std::vector<uint8_t>& bytes)
{
    bytes = WriteStoredLayout(layout, typeName, tree);
}
}

TEST_F(PlayerSettingsTest, OlderDataIsReadThroughRenamesAndConversionsAndKeepsDefaultsOfMissingFields)
{
    // Has to come before the read, which depends on the registered conversions.
    EnsureConversionsRegistered();
    OldPlayerSettingsLayout old;
    // The opposite of the default, so a false in the reader shows that the value came from the
    // data.
    old.enableHWStatistics = false;
    old.defaultWebScreenWidth = 1280;
    old.defaultWebScreenHeight = 720;
    // Stored as a flag but read into an integer, so true has to arrive as 1.
    old.singlePassStereoRendering = true;
    old.overrideIPodMusic = true;
    old.iPhoneBundleVersion = "3.1";
    TypeTree tree(kMemTypeTree);
    std::vector<uint8_t> bytes;
    WriteLayout(old, "PlayerSettings", tree, bytes);

    PlayerSettings reader(kMemDefault);
    // Fields that are missing in the old data keep what the reader held before, so the defaults
    // have to be in place first.
    reader.Reset();
    ReadWithTypeTree(reader, tree, bytes);
    reader.CheckConsistency();
    EXPECT_FALSE(reader.submitAnalytics) << "enableHWStatistics";
    EXPECT_EQ(1280, reader.defaultScreenWidthWeb);
    EXPECT_EQ(720, reader.defaultScreenHeightWeb);
    EXPECT_TRUE(reader.muteOtherAudioSources);
    EXPECT_EQ(1, reader.m_StereoRenderingPath);
    EXPECT_STREQ("3.1", reader.bundleVersion.c_str());
    EXPECT_EQ(1, reader.macFullscreenMode) << "a stored 0 is never kept";
    // The old layout has no colour gamuts; the single 0 is left from Reset.
    ASSERT_EQ(1u, reader.m_ColorGamuts.size());
    EXPECT_EQ(0, reader.m_ColorGamuts[0]);
    EXPECT_EQ(1024, reader.defaultScreenWidth);
    EXPECT_EQ(30, reader.targetPixelDensity);
}

// Source and target layout are the same here, so matching by name has to give the same result as
// the plain stream.
TEST_F(PlayerSettingsTest, TypeTreeReadOfCurrentLayoutRestoresEveryByte)
{
    settings.productName = "Demo";
    settings.m_SplashScreen.m_SplashScreenLogos.resize_initialized(1);
    settings.m_SplashScreen.m_SplashScreenLogos[0].duration = 4.0f;
    settings.m_StackTraceTypes[2] = 2;
    settings.xboxSpeechDB = 77;
    settings.vrSettings.daydream.minimumSupportedHeadTracking = 3;
    TypeTree tree(kMemTypeTree);
    // The tree describes the bytes written on the next line, and the read walks the two side by
    // side.
    GenerateTypeTree(settings, tree, 0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    PlayerSettings reader(kMemDefault);
    // A field that the read failed to match would stay at its default, and the five changed values
    // would then differ below.
    reader.Reset();
    ReadWithTypeTree(reader, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
}

TEST_F(PlayerSettingsTest, AlignmentFollowsExactlyTheFieldsMarkedAlign)
{
    // The fields after which the stored layout aligns, in stored order (strings, vectors and the
    // aspect-ratio record align inside their own nodes and are not listed).
    const char* const aligned[] = {"AndroidFilterTouchesWhenObscured", "useOnDemandResources", "accelerometerFrequency",
        "m_ShowKavriSplashLogo", "m_SplashScreenDrawMode", "m_MTRendering", "disableDepthAndStencilBuffers",
        "androidBlitType", "Force IOS Speakers When Recording", "useMacAppStoreValidation", "allowFullscreenSwitch",
        "d3d11FullscreenMode", "xboxEnableHeadOrientation", "xboxEnableGuest", "xboxEnablePIXSampling",
        "xboxOneDisableEsram", "psp2AcquireBGM", "wiiUAllowScreenCapture", "wsaTransparentSwapchain",
        "xboxOneEnable7thCore", "vrSettings", "protectGraphicsMemory", "useHDRDisplay", "androidMaxAspectRatio"};
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    std::vector<std::string> found;
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        // Looks at the direct children of the root only, so alignments inside vrSettings do not
        // appear in the list.
        if ((TypeTreeNodeAt(child)->m_MetaFlag & 0x4000) != 0)
            found.push_back(TypeTreeFieldName(child));
    }
    // The end of the range is computed from the array's size, so a name can be added without
    // touching this line. Names, order and number must agree, so a surplus alignment fails just
    // like a missing one.
    EXPECT_EQ(std::vector<std::string>(aligned, aligned + sizeof(aligned) / sizeof(aligned[0])), found);
}

TEST_F(PlayerSettingsTest, EveryReferenceMemberCarriesTheReferenceFlags)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    int references = 0;
    // The flat list of nodes also holds nested ones, such as the logo reference inside the splash
    // list's element.
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        TypeTreeIterator node{&tree, i};
        // Compares the first five characters, so references match whatever class they point to.
        if (strncmp(TypeTreeTypeName(node), "PPtr<", 5) != 0)
            continue;
        ++references;
        EXPECT_EQ(0u, nodes[i].m_MetaFlag) << TypeTreeFieldName(node);
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
            EXPECT_EQ(0x800001u, TypeTreeNodeAt(child)->m_MetaFlag) << TypeTreeFieldName(node) << "." << TypeTreeFieldName(child);
    }
    // defaultCursor, the logo element, three splash images, the tracking-loss screen, the preloaded asset element.
    EXPECT_EQ(7, references);
}

TEST_F(PlayerSettingsTest, LoadAppliesTheCursorOnlyWithAGraphicsDevice)
{
    LogTestCapture capture;
    const int before = GetDefaultCursorChangeCount();
    // The first half of the test means nothing with a device present, so it stops here if another
    // test left one behind.
    ASSERT_FALSE(HasGfxDevice());
    settings.OnLoaded(1);
    EXPECT_EQ(before, GetDefaultCursorChangeCount());
    SetGfxDevice(CreateNullGfxDevice());
    // Mode 0 stands for a copy, which leaves the cursor alone even though a device exists now.
    settings.OnLoaded(0);
    EXPECT_EQ(before, GetDefaultCursorChangeCount()) << "after a copy";
    settings.OnLoaded(2);
    EXPECT_EQ(before + 1, GetDefaultCursorChangeCount());
    // The device is global state, and other tests, like the start of this one, count on its
    // absence.
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
}

TEST_F(PlayerSettingsTest, GraphicsInitialisationAppliesTheCursorOfTheExistingSettings)
{
    const int before = GetDefaultCursorChangeCount();
    // With no object in the manager table the call has nothing to apply and must simply return.
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(before, GetDefaultCursorChangeCount()) << "no settings object";
    SetManagerByIndex(kManagerPlayerSettings, &settings);
    // No device is created in this test: unlike OnLoaded, this path applies the cursor without
    // one.
    PlayerSettings::PostInitializeClass();
    // Taken out before the comparison, so that the table does not keep the address of an object
    // about to end.
    SetManagerByIndex(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(before + 1, GetDefaultCursorChangeCount());
}

TEST_F(PlayerSettingsTest, FactoryMakesAnObjectOfTheRegisteredClass)
{
    ASSERT_NE(nullptr, kTypeRecordPlayerSettings.factory);
    Object* object = kTypeRecordPlayerSettings.factory(kMemDefault, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    // Compares addresses, since a class is identified by its one type record.
    EXPECT_EQ(&kTypeRecordPlayerSettings, object->GetType());
    EXPECT_EQ(129, object->GetType()->persistentTypeID);
    // The object has to start at a multiple of 16.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % 16);
    // Ends the object and releases its memory in two steps. The destructor is virtual, so the call
    // through Object reaches PlayerSettings, and the free uses the same label that was given to
    // the factory.
    object->~Object();
    KAVRI_FREE(kMemDefault, object);
}

TEST_F(PlayerSettingsTest, TypeTreeMatchesTheGoldenText)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    // Compares the full text, so a change in the name, type, order or flags of a field needs the
    // golden file changed with it.
    EXPECT_EQ(ReadSettingsGolden("PlayerSettingsTypeTree.txt"), DumpTree(tree.Root()));
}
