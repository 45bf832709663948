/*
 * Tests the LOD group manager on its own: records are filled from hand-written descriptions and
 * the group pointers are made-up addresses that serve only as identities. Record 0 exists from the
 * start, so the first group added to a fresh manager gets index 1 and a record count is one more
 * than the number of groups. Cases about records and fades build a local manager, while those
 * about defaults, quality settings and camera release use the global one. That one, the terrain
 * module pointer and the index-moved hook outlive a test, so a case that changes them puts them
 * back before it ends.
 */
#include "Runtime/Effects/LODGroupManager.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The count of exactly one record holds only while no other test leaves a group registered in the
// global manager.
TEST(LODGroupManager, GlobalManagerStartsWithDefaultsAndTheEmptyRecordZero)
{
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(nullptr, manager) << "made by the runtime's initialisation";
    EXPECT_EQ(0, manager->GetManagerId());
    ASSERT_EQ(1u, manager->GetRecordCount());
    const LODGroupRecord& zero = manager->GetRecord(0);
    EXPECT_EQ(nullptr, manager->GetRecordGroup(0));
    EXPECT_EQ(0, zero.lodCount);
    EXPECT_EQ(0.0f, zero.worldSize);
    EXPECT_EQ(0u, zero.forcedMask);
    // A lower bound, because the id pool is shared by all managers and may have grown further.
    EXPECT_GE(GetLODGroupManagerSlotCount(), 2u) << "the list culling sizes holds the global manager's id";
}

TEST(LODGroupManager, FurtherManagersTakeFreshIdsAndReturnThem)
{
    int32_t first = 0;
    {
        // Locals are destroyed in reverse order, so `more` gives its id back before `trees` does.
        // The next manager must still get the id of `trees`.
        LODGroupManager trees(kMemRenderer);
        first = trees.GetManagerId();
        // Id 0 is taken by the global manager, so another manager must get a larger one.
        EXPECT_GT(first, 0);
        LODGroupManager more(kMemRenderer);
        EXPECT_NE(first, more.GetManagerId());
        EXPECT_EQ(1.0f, more.GetLODBias());
        EXPECT_EQ(0, more.GetMaximumLODLevel());
        EXPECT_EQ(0.5f, more.GetCrossFadeAnimationDuration());
    }
    LODGroupManager again(kMemRenderer);
    EXPECT_EQ(first, again.GetManagerId()) << "a destroyed manager's id is reused";
}

TEST(LODGroupManager, CrossFadeDurationRefusesValuesThatAreNotPositive)
{
    LODGroupManager manager(kMemRenderer);
    // NaN compares false with everything, so a plain `seconds <= 0` check would let it through.
    // The old duration must survive each refusal.
    for (float refused : {0.0f, -1.0f, std::nanf("")})
    {
        EXPECT_FALSE(manager.SetCrossFadeAnimationDuration(refused));
        EXPECT_EQ(0.5f, manager.GetCrossFadeAnimationDuration());
    }
    EXPECT_TRUE(manager.SetCrossFadeAnimationDuration(2.0f));
    EXPECT_EQ(2.0f, manager.GetCrossFadeAnimationDuration());
}

TEST(LODGroupManager, CameraArraysFollowTheRecordsAndClearKeepsRecordZero)
{
    LODGroupManager manager(kMemRenderer);
    CameraLODData& camera = manager.FindOrAddCameraData(7);
    EXPECT_EQ(1u, camera.masks.size());
    EXPECT_EQ(1u, camera.fades.size());
    // Reserving makes room but adds no records: the count stays at 1, and index 5 below is still
    // outside the records.
    manager.Reserve(64);
    manager.SetForcedMask(0, 0xFF);
    EXPECT_EQ(0u, manager.GetRecord(0).forcedMask) << "record 0 belongs to no group";
    manager.SetForcedMask(5, 0xFF);
    // The reference `camera` stays usable across this call, because clearing shrinks the camera's
    // arrays to record 0 but keeps the camera's entry.
    manager.ClearLODGroups();
    EXPECT_EQ(1u, manager.GetRecordCount());
    EXPECT_EQ(1u, camera.masks.size());
    EXPECT_EQ(0u, camera.masks[0]);
}

TEST(LODGroupManager, QualityLevelsPushTheirLODSettingsIntoTheGlobalManager)
{
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(nullptr, manager);
    PlayerPrefs::ResetStoreForTests();
    QualitySettings settings(kMemDefault);
    settings.Reset();
    // The stripped level acts as a floor: the level pushed to the manager must come out as 2 even
    // if the quality level asks for less.
    settings.m_StrippedMaximumLODLevel = 2;
    settings.SetQualityLevel(4, false);
    EXPECT_EQ(1.5f, manager->GetLODBias());
    EXPECT_EQ(2, manager->GetMaximumLODLevel()) << "never below the stripped level";
    settings.SetQualityLevel(0, false);
    EXPECT_FLOAT_EQ(settings.GetCurrent().lodBias, manager->GetLODBias());
    // The global manager outlives this test, so bias and maximum level go back to 1 and 0, the
    // values a new manager starts with.
    manager->SetLODBias(1.0f);
    manager->SetMaximumLODLevel(0);
    PlayerPrefs::ResetStoreForTests();
}

namespace
{
// Stands in for the terrain module: it culls nothing and notes which cameras it was told to
// release.
class RecordingTerrainModule : public TerrainModuleInterface
{
public:
    void CullAllTerrains(const CullingParameters&, SceneCullingParameters&) override {}
    void ReleaseCameraLODState(int32_t cameraInstanceID) override { released.push_back(cameraInstanceID); }
    std::vector<int32_t> released;
};
}

TEST(LODGroupManager, CameraStateIsKeptPerCameraAndDroppedFromEveryManagerWithTheCamera)
{
    LODGroupManager* global = GetLODGroupManager();
    ASSERT_NE(nullptr, global);
    // Other tests may have left cameras in the global manager, so the counts below are compared
    // with this one.
    const size_t before = global->GetCameraDataCount();
    CameraLODData& first = global->FindOrAddCameraData(41);
    // A mark that would still be there later if the camera's state were kept rather than dropped.
    // Index 0 is valid because record 0 gives every camera at least one entry.
    first.masks[0] = 3;
    global->FindOrAddCameraData(42);
    global->FindOrAddCameraData(43);
    EXPECT_EQ(&first, &global->FindOrAddCameraData(41)) << "one state per camera";
    EXPECT_EQ(before + 3, global->GetCameraDataCount());

    RecordingTerrainModule terrain;
    TerrainModuleInterface* previous = GetTerrainModule();
    SetTerrainModule(&terrain);
    // This frees the arrays `first` refers to, so `first` must not be used from here on.
    ReleaseCameraLODState(41);
    // Put back at once, because `terrain` is a local object. The releases further down therefore
    // do not reach it, and its list holds just camera 41.
    SetTerrainModule(previous);
    EXPECT_EQ(std::vector<int32_t>{41}, terrain.released) << "the terrain's tree managers drop theirs";
    EXPECT_EQ(before + 2, global->GetCameraDataCount());
    EXPECT_EQ(0u, global->FindOrAddCameraData(41).masks[0]) << "a camera culled again starts from nothing";

    // Camera 41 was made again by the lookup above and needs a second release. Camera 99 was not
    // added here, and releasing it must change nothing.
    ReleaseCameraLODState(41);
    ReleaseCameraLODState(42);
    ReleaseCameraLODState(43);
    ReleaseCameraLODState(99);
    EXPECT_EQ(before, global->GetCameraDataCount());
}

namespace
{
// Fade tags are told apart by their bits: `+0.0f == -0.0f` is true, so comparing floats would miss
// the difference between no fade and progress fade. Copying the bytes avoids reading a float
// through an integer pointer.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Distinct, non-null for n >= 1, and never to be dereferenced. The records here are added without
// following a transform, so the pointer is only stored and handed back.
LODGroup* FakeGroup(uintptr_t n) { return reinterpret_cast<LODGroup*>(n * 16); }

// The description points into `levels` and does not copy it, so the vector must outlive every use
// of the result.
LODGroupDescription Describe(const std::vector<LODLevelDescription>& levels, int32_t fadeMode, bool animate, bool lastIsBillboard,
    LODGroup* group = FakeGroup(1))
{
    return LODGroupDescription{group, 42, fadeMode, animate, lastIsBillboard, int32_t(levels.size()), levels.data()};
}
}

TEST(LODGroupManager, RecordsTakeTheLevelDistancesAndTheFadeOfTheirMode)
{
    // At size 10 the levels end at 10 / 0.5 = 20, 10 / 0.25 = 40 and 10 / 0.1 = 100.
    const std::vector<LODLevelDescription> levels = {{0.5f, 0.2f, 1}, {0.25f, 0.5f, 1}, {0.1f, 0.0f, 1}};
    // The first level that animates gets `kFirstAnimated` and those after it `kAnimated`. In the
    // billboard case level 0 fades by progress, so level 1 is the first.
    const uint32_t kZero = 0, kNegativeZero = 0x80000000u, kFirstAnimated = 0x80000001u, kAnimated = 0x80000003u;
    const struct
    {
        const char* name;
        int32_t fadeMode;
        bool animate;
        bool billboard;
        float size;
        // Bit patterns, except where a band width is expected (exact bits then are not the point).
        uint32_t fades[3];
        // A non-zero band is compared as a float and the matching entry of `fades` is then
        // ignored, so the 1s in the band case are mere fillers. The two bands come to about 3.33
        // and 13.33.
        float bands[3];
    } cases[] = {
        {"no fade", kLODFadeModeNone, false, false, 10.0f, {kZero, kZero, kZero}, {0, 0, 0}},
        // Level 0: 20 - 10 / (0.5 + 0.5 · 0.2); level 1: 40 - 10 / (0.25 + 0.25 · 0.5); level 2 has no width.
        {"band cross-fade", kLODFadeModeCrossFade, false, false, 10.0f, {1, 1, kZero}, {20.0f - 10.0f / 0.6f, 40.0f - 10.0f / 0.375f, 0}},
        {"animated cross-fade", kLODFadeModeCrossFade, true, false, 10.0f, {kFirstAnimated, kAnimated, kAnimated}, {0, 0, 0}},
        {"progress fade, the last level cross-fades", kLODFadeModeSpeedTree, false, false, 10.0f, {kNegativeZero, kNegativeZero, kZero}, {0, 0, 0}},
        {"progress fade before a billboard, the last two cross-fade", kLODFadeModeSpeedTree, true, true, 10.0f,
            {kNegativeZero, kFirstAnimated, kAnimated}, {0, 0, 0}},
        {"zero size switches hard", kLODFadeModeCrossFade, true, false, 0.0f, {kZero, kZero, kZero}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        LODGroupManager manager(kMemRenderer);
        const size_t index = manager.AddLODGroup(Describe(levels, c.fadeMode, c.animate, c.billboard), Vector3f(1, 2, 3), c.size);
        ASSERT_EQ(1u, index) << c.name;
        const LODGroupRecord& r = manager.GetRecord(index);
        EXPECT_EQ(3, r.lodCount) << c.name;
        EXPECT_EQ(c.size, r.worldSize) << c.name;
        EXPECT_FLOAT_EQ(c.size / 0.5f, r.lodDistances[0]) << c.name;
        EXPECT_FLOAT_EQ(c.size / 0.25f, r.lodDistances[1]) << c.name;
        EXPECT_FLOAT_EQ(c.size / 0.1f, r.maxDistance) << c.name;
        for (int i = 0; i < 3; ++i)
        {
            if (c.bands[i] != 0.0f)
                EXPECT_FLOAT_EQ(c.bands[i], r.fadeParameters[i]) << c.name << " level " << i;
            else
                EXPECT_EQ(c.fades[i], BitsOf(r.fadeParameters[i])) << c.name << " level " << i;
        }
    }
}

TEST(LODGroupManager, CrossFadingOnTheEighthLevelWarnsWhenItHasRenderers)
{
    std::vector<LODLevelDescription> levels;
    // Heights fall from 0.8 to about 0.1 and every level has a fade width, so only the rule for
    // the eighth level can make its fade parameter zero.
    for (int i = 0; i < 8; ++i)
        levels.push_back(LODLevelDescription{0.8f - 0.1f * float(i), 0.3f, 1});
    const struct
    {
        const char* name;
        int32_t lastRenderers;
        bool warned;
    } cases[] = {{"with renderers", 2, true}, {"empty", 0, false}};
    for (const auto& c : cases)
    {
        // The renderer count decides only whether the warning is printed; the record is the same
        // in both cases.
        levels[7].rendererCount = c.lastRenderers;
        LODGroupManager manager(kMemRenderer);
        LogTestCapture capture;
        const size_t index = manager.AddLODGroup(Describe(levels, kLODFadeModeCrossFade, false, false), Vector3f(), 1.0f);
        EXPECT_EQ(c.warned, capture.AllPrinted().find("Cross-fading from LOD7 to Culled is disabled.") != std::string::npos) << c.name;
        EXPECT_EQ(0u, BitsOf(manager.GetRecord(index).fadeParameters[7])) << c.name;
        EXPECT_GT(manager.GetRecord(index).fadeParameters[6], 0.0f) << c.name;
    }
    // A description of more than eight levels is cut to eight.
    levels.push_back(LODLevelDescription{0.01f, 0.0f, 1});
    LODGroupManager manager(kMemRenderer);
    // A record's arrays hold eight entries, so a ninth level must not reach them.
    EXPECT_EQ(8, manager.GetRecord(manager.AddLODGroup(Describe(levels, kLODFadeModeNone, false, false), Vector3f(), 1.0f)).lodCount);
}

TEST(LODGroupManager, AFullManagerWarnsAndGivesIndexZero)
{
    const std::vector<LODLevelDescription> levels = {{0.5f, 0.0f, 1}};
    LODGroupManager manager(kMemRenderer);
    // The limit counts record 0, so 3 leaves room for two groups.
    manager.SetMaxRecordsForTests(3);
    EXPECT_EQ(1u, manager.AddLODGroup(Describe(levels, 0, false, false), Vector3f(), 1.0f));
    EXPECT_EQ(2u, manager.AddLODGroup(Describe(levels, 0, false, false), Vector3f(), 1.0f));
    LogTestCapture capture;
    EXPECT_EQ(0u, manager.AddLODGroup(Describe(levels, 0, false, false), Vector3f(), 1.0f));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Reaching maximum allowed number of LODGroups. Skipping."));
    EXPECT_EQ(3u, manager.GetRecordCount());
}

namespace
{
// The hook is a plain function pointer with no user data, so its calls are collected here. Clear
// it before each step that counts them.
std::vector<std::pair<LODGroup*, size_t>> s_Moves;
void RecordMove(LODGroup* group, size_t index) { s_Moves.emplace_back(group, index); }
}

TEST(LODGroupManager, RemovingARecordMovesTheLastOneAndItsCameraStateIntoItsPlace)
{
    const std::vector<LODLevelDescription> levels = {{0.5f, 0.0f, 1}};
    LODGroupManager manager(kMemRenderer);
    SetLODGroupIndexMovedFunction(RecordMove);
    s_Moves.clear();
    // Group g lands at index g with size g, which makes a moved record easy to recognise.
    for (uintptr_t g = 1; g <= 3; ++g)
        manager.AddLODGroup(Describe(levels, 0, false, false, FakeGroup(g)), Vector3f(float(g), 0, 0), float(g));
    CameraLODData& camera = manager.FindOrAddCameraData(7);
    ASSERT_EQ(4u, camera.masks.size());
    // The marks go on index 3 because that record is the one moved later, and its mask and fade
    // must travel with it.
    camera.masks[3] = 0x5;
    camera.fades[3] = 0.25f;
    manager.SetForcedMask(3, 0x2);
    // A camera that arrives later is sized to the records; one added afterwards grows it.
    manager.AddLODGroup(Describe(levels, 0, false, false, FakeGroup(4)), Vector3f(4, 0, 0), 4.0f);
    EXPECT_EQ(5u, camera.masks.size());
    manager.RemoveLODGroup(4);
    ASSERT_EQ(1u, s_Moves.size()) << "the last record's group is told even when it is the one removed";
    EXPECT_EQ(FakeGroup(4), s_Moves[0].first);

    s_Moves.clear();
    // Four records are left, 0 to 3. Record 3 moves into slot 1, record 2 stays where it is and
    // the count drops to 3.
    manager.RemoveLODGroup(1);
    ASSERT_EQ(1u, s_Moves.size());
    EXPECT_EQ(FakeGroup(3), s_Moves[0].first);
    EXPECT_EQ(1u, s_Moves[0].second);
    ASSERT_EQ(3u, manager.GetRecordCount());
    EXPECT_EQ(FakeGroup(3), manager.GetRecordGroup(1));
    EXPECT_EQ(3.0f, manager.GetRecord(1).worldSize);
    EXPECT_EQ(0x2, manager.GetRecord(1).forcedMask);
    EXPECT_EQ(0x5, camera.masks[1]);
    EXPECT_EQ(0.25f, camera.fades[1]);
    EXPECT_EQ(3u, camera.masks.size());
    manager.RemoveLODGroup(0);
    manager.RemoveLODGroup(9);
    EXPECT_EQ(3u, manager.GetRecordCount()) << "record 0 and indices past the end are left alone";
    // The hook is shared by the whole process, so it must not go on pointing at this test's
    // recorder.
    SetLODGroupIndexMovedFunction(nullptr);
}
