/*
 * Checks the quality levels: the defaults, choosing and clamping a level, what a choice pushes to
 * the engine, mending of bad data, and reading of current and old stored forms. The fixture
 * replaces the push targets with functions that append a line of text to a shared log, so a test
 * clears the log, acts, and then compares texts or counts. It also empties the preference store
 * around a test, because choosing a level writes the preference and loading reads it. Old versions
 * are written by small layout structs with their own type tree and read back through that tree.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Pushes are kept as text in the order of the calls, so a single comparison covers which targets
// were called, with what values and in what order.
struct PushRecord
{
    std::vector<std::string> calls;
};
PushRecord s_Pushes;

void RecordAnisotropic(int32_t mode) { s_Pushes.calls.push_back("aniso " + std::to_string(mode)); }
void RecordTextureLimit(int32_t limit, bool reload) { s_Pushes.calls.push_back("limit " + std::to_string(limit) + (reload ? " reload" : "")); }
// std::to_string writes a float with six decimals, as in "bias 1.500000", so an expected text has
// to be built with the same call.
void RecordLODBias(float bias) { s_Pushes.calls.push_back("bias " + std::to_string(bias)); }
void RecordMaximumLOD(int32_t level) { s_Pushes.calls.push_back("maxlod " + std::to_string(level)); }
void RecordReapply() { s_Pushes.calls.push_back("reapply"); }
void RecordEyeRebuild() { s_Pushes.calls.push_back("eyes"); }

// Compares whole entries: "limit 10" does not count an entry "limit 10 reload".
int CountOf(const char* call)
{
    int count = 0;
    for (const std::string& entry : s_Pushes.calls)
        count += entry == call ? 1 : 0;
    return count;
}

int PreferredLevel()
{
    // The fallback -12345 is no possible level, so it shows that no preference is stored, which 0
    // could not.
    return PlayerPrefs::GetInt(EngineString(kGraphicsQualityPreferenceName), -12345);
}

class QualitySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A preference left by an earlier test would decide the level in OnLoaded, so the store is
        // emptied before the settings are used and once more in TearDown.
        PlayerPrefs::ResetStoreForTests();
        m_SavedTargets = GetQualitySettingsTargetsProvider();
        // Filled by position; the order has to match the fields of the provider struct, or a push
        // would be logged under another name.
        const QualitySettingsTargetsProvider recording = {RecordAnisotropic, RecordTextureLimit, RecordLODBias,
            RecordMaximumLOD, RecordReapply, RecordEyeRebuild};
        SetQualitySettingsTargetsProvider(recording);
        s_Pushes.calls.clear();
        settings.Reset();
    }
    void TearDown() override
    {
        SetQualitySettingsTargetsProvider(m_SavedTargets);
        PlayerPrefs::ResetStoreForTests();
    }
    QualitySettings settings{kMemDefault};
    QualitySettingsTargetsProvider m_SavedTargets;
};
}

TEST_F(QualitySettingsTest, ResetBuildsTheSixDefaultLevelsAndChoosesUltra)
{
    ASSERT_EQ(6, settings.GetLevelCount());
    const char* const names[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    const int32_t pixelLights[] = {0, 0, 1, 2, 3, 4};
    const float lodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    const int32_t budgets[] = {4, 16, 64, 256, 1024, 4096};
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = settings.GetLevel(i);
        EXPECT_STREQ(names[i], level.name.c_str());
        EXPECT_EQ(pixelLights[i], level.pixelLightCount);
        EXPECT_EQ(lodBias[i], level.lodBias);
        EXPECT_EQ(budgets[i], level.particleRaycastBudget);
        EXPECT_EQ(1, level.shadowProjection);
        // Soft vegetation starts at level 3, "High", and soft particles one level later, at "Very
        // High".
        EXPECT_EQ(i >= 3, level.softVegetation) << i;
        EXPECT_EQ(i >= 4, level.softParticles) << i;
    }
    EXPECT_EQ(5, settings.GetCurrentIndex());
    EXPECT_EQ(1.0f / 15.0f, settings.GetLevel(0).shadowCascade4Split.x);
}

TEST_F(QualitySettingsTest, LevelChoiceClampsStoresThePreferenceAndAlwaysReapplies)
{
    struct Case
    {
        int32_t requested;
        int32_t chosen;
    };
    // Six levels allow 0 to 5, so -3 becomes 0 and 99 becomes 5.
    const Case cases[] = {{-3, 0}, {99, 5}, {2, 2}, {0, 0}};
    for (const Case& c : cases)
    {
        s_Pushes.calls.clear();
        settings.SetQualityLevel(c.requested, false);
        EXPECT_EQ(c.chosen, settings.m_CurrentQuality) << c.requested;
        // The preference receives the clamped level, not the requested one: after a request for 99
        // it holds 5.
        EXPECT_EQ(c.chosen, PreferredLevel()) << c.requested;
        // The cheap part runs even when the level stays (a decrease at level 0).
        EXPECT_EQ(4u, s_Pushes.calls.size()) << c.requested;
    }
}

TEST_F(QualitySettingsTest, ExpensiveStepRunsOnlyWithTheFlagWhenAntiAliasingOrVSyncChange)
{
    struct Case
    {
        int32_t from, to;
        bool flag;
        int expensive;
    };
    // Going from 3 to 4 takes the expensive step with the flag and not without it. Going from 2 to
    // 3 does not take it even with the flag, because neither setting differs between those levels,
    // and staying at 4 changes nothing.
    const Case cases[] = {{3, 4, true, 1}, {2, 3, true, 0}, {3, 4, false, 0}, {0, 2, true, 1}, {4, 4, true, 0}};
    for (const Case& c : cases)
    {
        // The starting level is set without the flag and the log cleared afterwards, so only the
        // switch under test is counted.
        settings.SetQualityLevel(c.from, false);
        s_Pushes.calls.clear();
        settings.SetQualityLevel(c.to, c.flag);
        EXPECT_EQ(c.expensive, CountOf("reapply")) << c.from << " to " << c.to;
        EXPECT_EQ(c.expensive, CountOf("eyes")) << c.from << " to " << c.to;
    }
}

TEST_F(QualitySettingsTest, PushesTheLevelsTextureAndLODSettingsWithTheStrippedFloor)
{
    // The stripped level is a lower bound on the maximum LOD that is pushed, which is why the last
    // entry reads "maxlod 2". The bias of 1.5 is level 4's own.
    settings.m_StrippedMaximumLODLevel = 2;
    settings.SetQualityLevel(4, false);
    const std::vector<std::string> expected = {"aniso 2", "limit 0 reload", "bias " + std::to_string(1.5f), "maxlod 2"};
    EXPECT_EQ(expected, s_Pushes.calls);
}

TEST_F(QualitySettingsTest, CheckConsistencyMendsAnEmptyListAndClampsEveryLevel)
{
    // An empty list together with index 4 is the worst stored state. One level named "High" is
    // added and the index is pulled back to 0, the only valid one left.
    settings.m_QualitySettings.clear();
    settings.m_CurrentQuality = 4;
    settings.CheckConsistency();
    ASSERT_EQ(1, settings.GetLevelCount());
    EXPECT_STREQ("High", settings.GetLevel(0).name.c_str());
    EXPECT_EQ(40.0f, settings.GetLevel(0).shadowDistance);
    EXPECT_EQ(0, settings.m_CurrentQuality);

    struct Case
    {
        int32_t antiAliasing, cascades, blendWeights, vSync;
        float lodBias;
        int32_t wantAntiAliasing, wantCascades, wantBlendWeights, wantVSync;
        float wantLodBias;
    };
    // Anti-aliasing goes down to the nearest of 0, 2, 4 and 8: 3 gives 2, 7 gives 4, 9 gives 8 and
    // 1 gives 0. Cascades and blend weights go to 1, 2 or 4 in the same way, with 1 as the least,
    // and vSyncCount stays within 0 to 4. A LOD bias of 0 or NaN becomes 0.01.
    const Case cases[] = {
        {3, 3, 3, 9, 0.0f, 2, 2, 2, 4, 0.01f},
        {1, 0, -2, -1, NAN, 0, 1, 1, 0, 0.01f},
        {7, 5, 4, 2, 0.5f, 4, 4, 4, 2, 0.5f},
        {9, 1, 2, 4, 0.01f, 8, 1, 2, 4, 0.01f},
    };
    for (const Case& c : cases)
    {
        // The reference stays valid across CheckConsistency because the list already has its one
        // level, so nothing is added that could move the storage.
        QualitySetting& level = settings.m_QualitySettings[0];
        level.antiAliasing = c.antiAliasing;
        level.shadowCascades = c.cascades;
        level.blendWeights = c.blendWeights;
        level.vSyncCount = c.vSync;
        level.lodBias = c.lodBias;
        // Set again in each round because the previous check has already clamped them: 12 becomes
        // 10 and -1 becomes 0.
        level.textureQuality = 12;
        level.maximumLODLevel = -1;
        settings.CheckConsistency();
        EXPECT_EQ(c.wantAntiAliasing, level.antiAliasing) << c.antiAliasing;
        EXPECT_EQ(c.wantCascades, level.shadowCascades) << c.cascades;
        EXPECT_EQ(c.wantBlendWeights, level.blendWeights) << c.blendWeights;
        EXPECT_EQ(c.wantVSync, level.vSyncCount) << c.vSync;
        // NaN equals nothing, itself included, so the second case passes only if the value was
        // really replaced.
        EXPECT_EQ(c.wantLodBias, level.lodBias);
        EXPECT_EQ(10, level.textureQuality);
        EXPECT_EQ(0, level.maximumLODLevel);
    }
}

TEST_F(QualitySettingsTest, EveryReaderAndLevelChangeFindsALevelInAnEmptyList)
{
    // The list is emptied anew before each of the three entry points, because each of them fills
    // it again. Without that, the second and third would be tested on a list that is already
    // mended.
    settings.m_QualitySettings.clear();
    settings.m_CurrentQuality = -1;
    EXPECT_STREQ("High", settings.GetCurrent().name.c_str());
    settings.m_QualitySettings.clear();
    // Level 3 is asked for, but the mended list has one level, so the choice is clamped to 0.
    settings.SetQualityLevel(3, true);
    EXPECT_EQ(0, settings.m_CurrentQuality);
    settings.m_QualitySettings.clear();
    settings.OnLoaded();
    EXPECT_EQ(1, settings.GetLevelCount());
    EXPECT_EQ(0, settings.m_CurrentQuality);
}

TEST_F(QualitySettingsTest, OnLoadedTakesThePreferenceClampedToTheList)
{
    struct Case
    {
        int levels;
        int preference;
        int chosen;
    };
    // With four levels a preference of 7 ends at 3 and -1 at 0. With six levels 2 is valid and is
    // taken as it is.
    const Case cases[] = {{4, 7, 3}, {4, -1, 0}, {6, 2, 2}};
    for (const Case& c : cases)
    {
        // Brings the list back to six levels, so the resize below cuts it to the wanted length
        // whatever the round before left.
        settings.Reset();
        settings.m_QualitySettings.resize_initialized(size_t(c.levels));
        PlayerPrefs::SetInt(EngineString(kGraphicsQualityPreferenceName), c.preference);
        settings.OnLoaded();
        EXPECT_EQ(c.chosen, settings.m_CurrentQuality) << c.preference;
    }
    // Without a preference the stored index stays; the preference is not written.
    PlayerPrefs::ResetStoreForTests();
    settings.Reset();
    // Differs from the default level 5, so an OnLoaded that chose the default would be noticed.
    settings.m_CurrentQuality = 1;
    settings.OnLoaded();
    EXPECT_EQ(1, settings.m_CurrentQuality);
    EXPECT_EQ(-12345, PreferredLevel());
}

TEST_F(QualitySettingsTest, LevelByNameComparesBytesExactly)
{
    // Covers a difference in case and, further down, a mere prefix. A name that is not found
    // returns false and leaves the current level at 5.
    EXPECT_FALSE(settings.SetQualityLevelByName(EngineString("high"), false));
    EXPECT_EQ(5, settings.m_CurrentQuality);
    EXPECT_FALSE(settings.SetQualityLevelByName(EngineString("Hig"), false));
    EXPECT_TRUE(settings.SetQualityLevelByName(EngineString("High"), false));
    EXPECT_EQ(3, settings.m_CurrentQuality);
    const dynamic_array<EngineString> names = settings.GetLevelNames();
    ASSERT_EQ(6u, names.size());
    EXPECT_STREQ("Very High", names[4].c_str());
}

TEST_F(QualitySettingsTest, SettersClampAndPushAsTheirFieldRequires)
{
    // The setters change the current level, so the level is fixed first, and the pushes of that
    // choice are then cleared away.
    settings.SetQualityLevel(3, false);
    s_Pushes.calls.clear();
    // Rounded down to 2 and stored, but not pushed.
    settings.SetAntiAliasing(3);
    EXPECT_EQ(2, settings.GetCurrent().antiAliasing);
    EXPECT_TRUE(s_Pushes.calls.empty()) << "anti-aliasing waits for an expensive change";

    // Level 3 already has a vSyncCount of 1, so the setter stops before pushing. The next call
    // asks for 9, stores 4 and does push.
    settings.SetVSyncCount(1);
    EXPECT_TRUE(s_Pushes.calls.empty()) << "an unchanged value does nothing";
    settings.SetVSyncCount(9);
    EXPECT_EQ(4, settings.GetCurrent().vSyncCount);
    EXPECT_EQ(1, CountOf("reapply"));

    s_Pushes.calls.clear();
    settings.SetTextureQuality(15);
    EXPECT_EQ(10, settings.GetCurrent().textureQuality);
    EXPECT_EQ(1, CountOf("limit 10 reload"));
    s_Pushes.calls.clear();
    // NaN is stored as the least bias, 0.01. All four cheap pushes follow, not just the one for
    // the bias.
    settings.SetLODBias(NAN);
    EXPECT_EQ(0.01f, settings.GetCurrent().lodBias);
    EXPECT_EQ(4u, s_Pushes.calls.size());

    Vector3f splits(-1.0f, 0.5f, 2.0f);
    // The argument is clamped in place, so the caller sees the stored value too: (-1, 0.5, 2)
    // becomes (0, 0.5, 1).
    settings.SetShadowCascade4Split(splits);
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 1.0f), splits);
    EXPECT_EQ(splits, settings.GetCurrent().shadowCascade4Split);
    settings.SetShadowCascades(3);
    EXPECT_EQ(2, settings.GetCurrent().shadowCascades);
    settings.SetPixelLightCount(-4);
    EXPECT_EQ(-4, settings.GetCurrent().pixelLightCount) << "no clamp";
    // These three values lie outside their ranges: a time slice of 0 is raised to 1, a buffer size
    // of 1000 lowered to 512, and a DPI factor of 0 raised to 0.1.
    settings.SetAsyncUploadTimeSliceOfLevel(0);
    settings.SetAsyncUploadBufferSizeOfLevel(1000);
    settings.SetResolutionScalingFixedDPIFactor(0.0f);
    EXPECT_EQ(1, settings.GetCurrent().asyncUploadTimeSlice);
    EXPECT_EQ(512, settings.GetCurrent().asyncUploadBufferSize);
    EXPECT_EQ(0.1f, settings.GetCurrent().resolutionScalingFixedDPIFactor);
}

TEST_F(QualitySettingsTest, PresentSettingsReadTheCurrentLevelOrZeroWithoutTheManager)
{
    // The manager table is global, so the previous entry is kept and put back at the end.
    // Otherwise the table would go on pointing at the fixture's settings after they are destroyed.
    GameManager* saved = GetManagerByIndexOrNull(kManagerQualitySettings);
    SetManagerByIndex(kManagerQualitySettings, nullptr);
    const QualityPresentSettings none = GetQualityPresentSettings();
    EXPECT_EQ(0, none.vSyncCount);
    EXPECT_EQ(0, none.antiAliasing);
    SetManagerByIndex(kManagerQualitySettings, &settings);
    // Levels 2 and 1 get different pairs, 2 and 4 against 3 and 8, so a result shows which level
    // was read.
    settings.SetQualityLevel(2, false);
    settings.SetVSyncCount(2);
    settings.SetAntiAliasing(4);
    settings.SetQualityLevel(1, false);
    settings.SetVSyncCount(3);
    settings.SetAntiAliasing(8);
    // Ends on level 1, which is what the checks for 3 and 8 after the loop rely on.
    for (int32_t level : {2, 1})
    {
        settings.SetQualityLevel(level, false);
        const QualityPresentSettings present = GetQualityPresentSettings();
        EXPECT_EQ(settings.GetCurrent().vSyncCount, present.vSyncCount) << level;
        EXPECT_EQ(settings.GetCurrent().antiAliasing, present.antiAliasing) << level;
        EXPECT_EQ(present.vSyncCount, GetQualityVSyncCount()) << level;
    }
    EXPECT_EQ(3, GetQualityPresentSettings().vSyncCount);
    EXPECT_EQ(8, GetQualityPresentSettings().antiAliasing);
    SetManagerByIndex(kManagerQualitySettings, saved);
}

// Stored form.

TEST_F(QualitySettingsTest, StreamedLevelSizesAndRoundTrip)
{
    struct Case
    {
        int index;
        size_t levelBytes;
    };
    // Sizes differ only by the name, stored as a 4-byte length and characters padded to a multiple
    // of four. The other fields take 96 bytes: "High" gives 96 + 4 + 4 = 104, "Very High" 96 + 4 +
    // 12 = 112 and "Very Low" 96 + 4 + 8 = 108.
    const Case cases[] = {{3, 104}, {4, 112}, {0, 108}};
    for (const Case& c : cases)
    {
        QualitySettings one(kMemDefault);
        one.m_QualitySettings.push_back(settings.GetLevel(c.index));
        one.m_CurrentQuality = 0;
        // m_CurrentQuality, the count, the level, m_StrippedMaximumLODLevel.
        EXPECT_EQ(4 + 4 + c.levelBytes + 4, WriteWithStreamTransfer(one).size()) << c.index;
    }
    settings.m_CurrentQuality = 2;
    settings.m_StrippedMaximumLODLevel = 1;
    // Level 1 is changed away from its defaults, so the round trip cannot pass merely because both
    // sides hold default values.
    settings.m_QualitySettings[1].vSyncCount = 3;
    settings.m_QualitySettings[1].softVegetation = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    QualitySettings reader(kMemDefault);
    ReadWithStreamTransfer(reader, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
    EXPECT_EQ(3, reader.GetLevel(1).vSyncCount);
    // vSyncCount is written after the four flags: level 0 starts at offset 8.
    const size_t level0 = 8;
    // Level 0 starts with the name's length (4) and "Very Low" (8), then 32, 12 and 20 bytes of
    // fields, so the flags are at 8 + 76 = 84. They take four bytes, which puts vSyncCount at 88
    // and lodBias at 92.
    const size_t flags = level0 + 4 + 8 + 4 * 8 + 12 + 4 * 5;
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, flags + 4)) << "Very Low's vSyncCount";
    EXPECT_EQ(0.3f, ReadAt<float>(bytes, flags + 8));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    QualitySettings typed(kMemDefault);
    ReadWithTypeTree(typed, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(typed));
}

TEST_F(QualitySettingsTest, StreamedCountResizesTheListWithVeryLowLevels)
{
    struct Case
    {
        int stored;
    };
    for (const Case& c : {Case{8}, Case{2}})
    {
        QualitySettings source(kMemDefault);
        source.Reset();
        source.m_QualitySettings.resize_initialized(size_t(c.stored));
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(source);
        QualitySettings reader(kMemDefault);
        // The reader starts with six levels, so a stored count of 8 has to grow the list and a
        // count of 2 has to shrink it.
        reader.Reset();
        ReadWithStreamTransfer(reader, bytes);
        ASSERT_EQ(c.stored, reader.GetLevelCount());
        // Added levels carry the name "Very Low": with 8 stored, level 7 has it. With 2 stored,
        // level 1 is still the default "Low".
        EXPECT_STREQ(c.stored > 6 ? "Very Low" : "Low", reader.GetLevel(c.stored - 1).name.c_str());
    }
}

TEST_F(QualitySettingsTest, TypeTreeOfTheCurrentVersion)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    EXPECT_EQ(5, tree.GetNode(tree.Root()).m_Version);
    EXPECT_EQ(std::string("m_CurrentQuality m_QualitySettings m_StrippedMaximumLODLevel"),
        [&] {
            std::string names;
            for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
                names += (names.empty() ? "" : " ") + std::string(TypeTreeFieldName(child));
            return names;
        }());
    const std::string dump = DumpTree(tree);
    EXPECT_NE(std::string::npos, dump.find("data Type:QualitySetting")) << dump;
    EXPECT_NE(std::string::npos, dump.find("softVegetation Type:bool ByteSize:1 MetaFlag:1 ")) << dump;
}

// Old versions, written through layouts of their own.
namespace
{
// The type tree of a list is built from a default element: its layout comes from these.
int s_ListLevelVersion = 2;
// Read by the member initialisers of OldLevelLayout when an instance is constructed. A test that
// changes these two has to do so before it creates a layout, and has to set them back.
bool s_ListLevelHasSyncToVBL = false;

struct OldLevelLayout
{
    int version = s_ListLevelVersion;
    // When false, the record is stored without a name field, which is how a test sees what the
    // reader does with a missing one.
    bool hasName = true;
    EngineString name{kMemString};
    int32_t pixelLightCount = 0;
    int32_t shadowProjection = 1;
    int32_t vSyncCount = 0;
    bool hasSyncToVBL = s_ListLevelHasSyncToVBL;
    bool syncToVBL = false;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (hasName)
            transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(vSyncCount, "vSyncCount");
        if (hasSyncToVBL)
        {
            transfer.Transfer(syncToVBL, "syncToVBL");
            // Pads the one-byte flag, so the next list element starts on a 4-byte boundary again.
            transfer.Align();
        }
    }
};

// The older list form, which also stored default levels for several platforms. Their values 4, 1
// and 0 differ, so the level chosen on loading shows which of them was used.
struct OldListLayout
{
    int version = 4;
    int32_t current = 0;
    dynamic_array<OldLevelLayout> levels{kMemDefault};
    bool hasStandalone = true;
    int32_t standalone = 4;
    int32_t mobile = 1;
    int32_t editor = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        if (hasStandalone)
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
    }
};

// The form without a list: the six levels are separate fields of the root, told apart by their
// fixed names.
struct OldNamedLayout
{
    int version = 2;
    OldLevelLayout levels[6];

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], names[i]);
    }
};

// Writes the layout together with its own type tree and reads it through that tree. Stored
// versions and missing fields are visible to the reader only this way, since a stream carries
// neither.
template<class Layout>
void ReadOldLayout(Layout& layout, QualitySettings& reader)
{
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "QualitySettings", tree);
    ReadWithTypeTree(reader, tree, bytes);
}

// The light counts 10, 11 and so on mark the levels, so a test can tell stored values from
// defaults. Count can be at most 6, the number of names.
OldListLayout ListOfOldNames(int count)
{
    const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    OldListLayout layout;
    for (int i = 0; i < count; ++i)
    {
        OldLevelLayout level;
        level.name = names[i];
        level.pixelLightCount = 10 + i;
        layout.levels.push_back(level);
    }
    return layout;
}
}

TEST_F(QualitySettingsTest, ClassVersion4RenamesSixLevelsAndTakesTheStandaloneLevel)
{
    struct Case
    {
        int count;
        bool hasStandalone;
        int32_t current;
        const char* firstName;
    };
    // Six levels get the new names, five keep the old ones. The standalone level 4 becomes the
    // current one when it is stored; without it the result is 3, not the stored current level 0.
    const Case cases[] = {{6, true, 4, "Very Low"}, {6, false, 3, "Very Low"}, {5, true, 4, "Fastest"}};
    for (const Case& c : cases)
    {
        OldListLayout layout = ListOfOldNames(c.count);
        layout.hasStandalone = c.hasStandalone;
        QualitySettings reader(kMemDefault);
        reader.Reset();
        ReadOldLayout(layout, reader);
        ASSERT_EQ(c.count, reader.GetLevelCount());
        EXPECT_EQ(c.current, reader.m_CurrentQuality);
        EXPECT_STREQ(c.firstName, reader.GetLevel(0).name.c_str());
        EXPECT_EQ(10 + c.count - 1, reader.GetLevel(c.count - 1).pixelLightCount) << "stored values stay";
    }
    // This reader is not Reset first, so "Ultra" has to come from renaming the stored "Fantastic"
    // and cannot be left over from the defaults.
    OldListLayout six = ListOfOldNames(6);
    QualitySettings reader(kMemDefault);
    ReadOldLayout(six, reader);
    EXPECT_STREQ("Ultra", reader.GetLevel(5).name.c_str());
}

TEST_F(QualitySettingsTest, ClassVersion2ReadsTheSixNamedRecordsWithoutShadowProjection)
{
    OldNamedLayout layout;
    for (int i = 0; i < 6; ++i)
    {
        layout.levels[i].name = i == 2 ? "Mine" : "Old";
        layout.levels[i].pixelLightCount = 20 + i;
        // Stored as 1 on purpose: version 2 data has to end with 0, which proves that the stored
        // value is dropped and not just absent.
        layout.levels[i].shadowProjection = 1;
    }
    layout.levels[5].hasName = false;
    QualitySettings reader(kMemDefault);
    // The defaults have to be in place before reading, because fields missing from the old records
    // keep them, such as the name "Ultra" and the shadow distance of 40.
    reader.Reset();
    ReadOldLayout(layout, reader);
    ASSERT_EQ(6, reader.GetLevelCount());
    EXPECT_STREQ("Mine", reader.GetLevel(2).name.c_str());
    EXPECT_STREQ("Ultra", reader.GetLevel(5).name.c_str()) << "a record without a name keeps the default";
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(0, reader.GetLevel(i).shadowProjection) << i;
        EXPECT_EQ(20 + i, reader.GetLevel(i).pixelLightCount) << i;
    }
    EXPECT_EQ(40.0f, reader.GetLevel(3).shadowDistance) << "fields not stored keep the defaults";

    // Version 3 keeps the stored projection.
    layout.version = 3;
    QualitySettings three(kMemDefault);
    ReadOldLayout(layout, three);
    EXPECT_EQ(1, three.GetLevel(0).shadowProjection);
}

TEST_F(QualitySettingsTest, LevelVersion1TakesItsVerticalSyncFromTheOldFlag)
{
    struct Case
    {
        int version;
        bool hasFlag;
        bool flag;
        int32_t storedCount;
        int32_t loaded;
    };
    // In version 1 a stored flag replaces the count: true gives 1 over a stored 0, false gives 0
    // over a stored 2. Without the flag the stored 2 stays. In version 2 the flag is ignored even
    // when present, so 0 stays 0.
    const Case cases[] = {{1, true, true, 0, 1}, {1, true, false, 2, 0}, {1, false, false, 2, 2}, {2, true, true, 0, 0}};
    for (const Case& c : cases)
    {
        // Set before the layout and the level are constructed below, because their initialisers
        // copy these values.
        s_ListLevelVersion = c.version;
        s_ListLevelHasSyncToVBL = c.hasFlag;
        OldListLayout layout;
        // Class version 5 keeps the version 4 steps, renaming and the standalone level, out of
        // this test, so only the level's own version matters.
        layout.version = 5;
        layout.hasStandalone = false;
        OldLevelLayout level;
        level.syncToVBL = c.flag;
        level.vSyncCount = c.storedCount;
        layout.levels.push_back(level);
        QualitySettings reader(kMemDefault);
        ReadOldLayout(layout, reader);
        ASSERT_EQ(1, reader.GetLevelCount());
        EXPECT_EQ(c.loaded, reader.GetLevel(0).vSyncCount) << c.version << " " << c.hasFlag << " " << c.flag;
    }
    // Puts the defaults back, since layouts constructed by other tests read the same two
    // variables.
    s_ListLevelVersion = 2;
    s_ListLevelHasSyncToVBL = false;
}
