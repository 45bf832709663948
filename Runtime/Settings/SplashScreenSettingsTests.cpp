// Tests of the splash-screen block: its stored type-tree nodes and bytes inside the player
// settings, defaults, the old background colour conversion, logo durations and zoom amounts.
#include "Runtime/Settings/SplashScreenSettings.h"

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tests built on this fixture go through type trees or transfers of a whole PlayerSettings; the
// plain TEST cases further down work without the class registration.
class SplashScreenSettingsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesRegistered(); }
};

// In steps of 1/255 the old default is 34, 44, 54 and the current one 35, 31, 32, so a loaded
// colour shows clearly whether it was replaced.
const ColorRGBAf kOldColor(0.13333334f, 0.17254902f, 0.21176471f, 1.0f);
const ColorRGBAf kCurrentColor(0.13725491f, 0.12156863f, 0.1254902f, 1.0f);

// The part of an older player settings layout that holds the splash colour.
struct SplashColorLayout
{
    int version;
    ColorRGBAf color;

    // The same function feeds the type tree and the byte writer, so the tree describes exactly the
    // bytes that are written.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(color, "m_SplashScreenBackgroundColor", kCompactValueFlag);
    }
};

// Makes settings data of a chosen version: it builds the tree, writes the matching bytes, reads
// both into a reset PlayerSettings and returns the colour that arrives. The logo count is stored
// only when a pointer is passed.
ColorRGBAf ReadStoredColor(int version, const ColorRGBAf& color, size_t* logoCount = nullptr)
{
    SplashColorLayout layout{version, color};
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        // The layout adds only its fields, so the root node is opened and closed by hand around
        // them.
        build.AddNode("Base", "PlayerSettings", nullptr, 0);
        layout.Transfer(build);
        build.EndNode();
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&buffer);
        StreamWriteTransfer transfer;
        transfer.GetCachedWriter().Init(cache);
        layout.Transfer(transfer);
        // The cached writer must finish before the buffer is copied for the reader below.
        transfer.GetCachedWriter().CompleteWriting();
    }
    PlayerSettings reader(kMemDefault);
    // The stored layout has a single field, so whatever else the reader holds afterwards comes
    // from this reset.
    reader.Reset();
    ReadWithTypeTree(reader, tree, std::vector<uint8_t>(buffer.begin(), buffer.end()));
    if (logoCount != nullptr)
        *logoCount = reader.m_SplashScreen.m_SplashScreenLogos.size();
    return reader.m_SplashScreen.m_SplashScreenBackgroundColor;
}
}

TEST_F(SplashScreenSettingsTest, TypeTreeBlockMatchesTheGoldenText)
{
    PlayerSettings settings(kMemDefault);
    settings.Reset();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    // The compared range runs from the background colour to the virtual reality texture, so a
    // field added, renamed or moved between them changes the text.
    EXPECT_EQ(ReadSettingsGolden("SplashScreenTypeTree.txt"),
        DumpChildRange(tree, "m_SplashScreenBackgroundColor", "m_VirtualRealitySplashScreen"));
    EXPECT_EQ(2, TypeTreeNodeAt(FindRootChild(tree, "m_SplashScreenBackgroundLandscapeUvs"))->m_Version);
    EXPECT_EQ(2, TypeTreeNodeAt(FindRootChild(tree, "m_SplashScreenBackgroundPortraitUvs"))->m_Version);
    EXPECT_EQ(1, TypeTreeNodeAt(FindRootChild(tree, "m_SplashScreenLogos"))->m_Version);
}

TEST_F(SplashScreenSettingsTest, BlockBytesSitBetweenTheCursorAndTheTrackingLossScreen)
{
    PlayerSettings settings(kMemDefault);
    settings.Reset();
    SplashScreenSettings& splash = settings.m_SplashScreen;
    splash.m_ShowKavriSplashLogo = false;
    splash.m_SplashScreenOverlayOpacity = 0.5f;
    splash.m_SplashScreenDrawMode = 1;
    splash.m_SplashScreenLogos.resize_initialized(1);
    splash.m_SplashScreenLogos[0].logo = PPtr<Sprite>(55);
    splash.m_SplashScreenLogos[0].duration = 2.5f;
    splash.m_VirtualRealitySplashScreen = PPtr<Texture2D>(66);
    settings.m_HolographicTrackingLossScreen = PPtr<Texture2D>(77);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // 563 bytes for the default object, plus one 16-byte logo element.
    ASSERT_EQ(563u + 16u, bytes.size());
    // The colour takes 16 bytes, with red at 64 and alpha at 76, so the flag bytes start at 80.
    // The opacity follows at 84, the next multiple of four after them.
    EXPECT_EQ(kCurrentColor.r, ReadAt<float>(bytes, 64));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 76));
    EXPECT_EQ(1, bytes[80]);
    EXPECT_EQ(0, bytes[81]);
    EXPECT_EQ(0, bytes[82]);
    EXPECT_EQ(0.5f, ReadAt<float>(bytes, 84));
    EXPECT_EQ(1, ReadAt<int32_t>(bytes, 96));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 100));
    EXPECT_EQ(0.0f, ReadAt<float>(bytes, 132));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 144)) << "portrait uvs height";
    // The array stores a four-byte count at 148 and its element from 152: 4 bytes of m_FileID, 8
    // of m_PathID and 4 of duration, which ends at 168.
    EXPECT_EQ(1, ReadAt<int32_t>(bytes, 148)) << "logo count";
    EXPECT_EQ(55, ReadAt<int32_t>(bytes, 152)) << "logo m_FileID holds the instance id";
    EXPECT_EQ(0, ReadAt<int64_t>(bytes, 156)) << "logo m_PathID";
    EXPECT_EQ(2.5f, ReadAt<float>(bytes, 164));
    // Offsets from here are counted from the end of the one logo, at 168. Each reference takes 12
    // bytes, so the texture at 192 is followed by the one at 204 and the screen width at 216.
    // Another logo would move them all by 16.
    EXPECT_EQ(66, ReadAt<int32_t>(bytes, 168 + 24));
    EXPECT_EQ(77, ReadAt<int32_t>(bytes, 168 + 36));
    EXPECT_EQ(1024, ReadAt<int32_t>(bytes, 168 + 48)) << "defaultScreenWidth follows";
}

TEST_F(SplashScreenSettingsTest, OldDefaultColourIsReplacedOnlyInDataOfVersion12OrLower)
{
    struct Case
    {
        int version;
        ColorRGBAf stored;
        ColorRGBAf loaded;
    };
    // Blue is 55/255 where the old default has 54/255, so a colour one step away must survive the
    // conversion.
    const ColorRGBAf nearlyOld(34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f);
    // Versions 12 and 13 mark the boundary: the same stored colour is replaced in the first and
    // kept in the second. Black in version 12 shows that other colours are left alone.
    const Case cases[] = {
        {12, kOldColor, kCurrentColor},
        {9, kOldColor, kCurrentColor},
        {13, kOldColor, kOldColor},
        {14, kOldColor, kOldColor},
        {12, nearlyOld, nearlyOld},
        {12, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        const ColorRGBAf loaded = ReadStoredColor(c.version, c.stored);
        EXPECT_TRUE(loaded == c.loaded) << "version " << c.version << " loaded " << loaded.r << " " << loaded.g << " " << loaded.b;
    }
}

// A stream round trip uses the current layout, so a colour that happens to equal the old default
// comes back unchanged.
TEST_F(SplashScreenSettingsTest, StreamReadKeepsTheOldColour)
{
    PlayerSettings writer(kMemDefault);
    writer.Reset();
    writer.m_SplashScreen.m_SplashScreenBackgroundColor = kOldColor;
    PlayerSettings reader(kMemDefault);
    ReadWithStreamTransfer(reader, WriteWithStreamTransfer(writer));
    EXPECT_TRUE(reader.m_SplashScreen.m_SplashScreenBackgroundColor == kOldColor);
}

TEST_F(SplashScreenSettingsTest, DataWithoutLogosKeepsTheResetLogos)
{
    // The colour-only layout stores no logos.
    size_t logoCount = 99;
    // The count starts at 99, so reading 0 proves that the helper stored the real size.
    ReadStoredColor(14, kCurrentColor, &logoCount);
    EXPECT_EQ(0u, logoCount);
    PlayerSettings settings(kMemDefault);
    settings.m_SplashScreen.m_SplashScreenLogos.resize_initialized(3);
    settings.Reset();
    EXPECT_EQ(0u, settings.m_SplashScreen.m_SplashScreenLogos.size());
    // Reset must also give up the array's storage; clearing the size alone would leave a capacity.
    EXPECT_EQ(0u, settings.m_SplashScreen.m_SplashScreenLogos.capacity());
}

TEST(SplashScreenSettings, ConstructedBlockHasEmptyRectanglesUntilReset)
{
    // The block is built without an owner here, and neither Reset nor the getters below need one.
    SplashScreenSettings splash(nullptr);
    EXPECT_TRUE(splash.GetBackgroundLandscapeUvs() == Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(splash.GetBackgroundPortraitUvs() == Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(splash.m_ShowKavriSplashScreen);
    splash.Reset();
    EXPECT_TRUE(splash.GetBackgroundLandscapeUvs() == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(splash.GetBackgroundPortraitUvs() == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(1.0f, splash.GetBackgroundLandscapeAspect());
    EXPECT_EQ(1.0f, splash.GetBackgroundPortraitAspect());
    EXPECT_TRUE(splash.GetBackgroundLandscape().IsNull());
    EXPECT_TRUE(splash.m_SplashScreenBackgroundColor == kCurrentColor);
}

TEST(SplashScreenSettings, BlockKnowsItsOwner)
{
    PlayerSettings settings(kMemDefault);
    EXPECT_EQ(&settings, settings.m_SplashScreen.GetOwner());
}

TEST(SplashScreenSettings, LogoIsShownAtLeastTwoSeconds)
{
    struct Case
    {
        float duration;
        float shown;
    };
    // Durations below two seconds are raised to 2.0, exactly 2.0 stays, and 3.5 passes through
    // unchanged.
    const Case cases[] = {{0.5f, 2.0f}, {0.0f, 2.0f}, {2.0f, 2.0f}, {3.5f, 3.5f}};
    for (const Case& c : cases)
    {
        SplashScreenLogo logo;
        logo.duration = c.duration;
        EXPECT_EQ(c.shown, logo.GetDisplayDuration()) << c.duration;
    }
}

TEST(SplashScreenSettings, AnimationKindDecidesTheZoomAmounts)
{
    struct Case
    {
        int animation;
        float background;
        float logo;
    };
    // Kind 0 gives no zoom, kind 1 the fixed pair 0.2 and 0.6, and kind 2 the block's own two zoom
    // fields.
    const Case cases[] = {{0, 0.0f, 0.0f}, {1, 0.2f, 0.6f}, {2, 0.3f, 0.7f}};
    SplashScreenSettings splash(nullptr);
    splash.m_SplashScreenBackgroundAnimationZoom = 0.3f;
    splash.m_SplashScreenLogoAnimationZoom = 0.7f;
    for (const Case& c : cases)
    {
        splash.m_SplashScreenAnimation = c.animation;
        // No case expects -1, so an output left unwritten fails, even for kind 0.
        float background = -1.0f;
        float logo = -1.0f;
        splash.GetAnimationZoom(background, logo);
        EXPECT_EQ(c.background, background) << c.animation;
        EXPECT_EQ(c.logo, logo) << c.animation;
    }
}
