#include "Runtime/Effects/LODGroupManager.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(LODGroupManager, GlobalManagerStartsWithDefaultsAndTheEmptyRecordZero)
{
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(nullptr, manager) << "made by the runtime's initialisation";
    EXPECT_EQ(0, manager->GetManagerId());
    ASSERT_EQ(1u, manager->GetRecordCount());
    const LODGroupRecord& zero = manager->GetRecord(0);
    EXPECT_EQ(nullptr, zero.lodGroup);
    EXPECT_EQ(0, zero.lodCount);
    EXPECT_EQ(0.0f, zero.worldSize);
    EXPECT_EQ(0u, zero.forcedMask);
    EXPECT_GE(GetLODGroupManagerSlotCount(), 2u) << "the list culling sizes holds the global manager's id";
}

TEST(LODGroupManager, FurtherManagersTakeFreshIdsAndReturnThem)
{
    int32_t first = 0;
    {
        LODGroupManager trees(kMemRenderer);
        first = trees.GetManagerId();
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
    manager.Reserve(64);
    manager.SetForcedMask(0, 0xFF);
    EXPECT_EQ(0u, manager.GetRecord(0).forcedMask) << "record 0 belongs to no group";
    manager.SetForcedMask(5, 0xFF);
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
    settings.m_StrippedMaximumLODLevel = 2;
    settings.SetQualityLevel(4, false);
    EXPECT_EQ(1.5f, manager->GetLODBias());
    EXPECT_EQ(2, manager->GetMaximumLODLevel()) << "never below the stripped level";
    settings.SetQualityLevel(0, false);
    EXPECT_FLOAT_EQ(settings.GetCurrent().lodBias, manager->GetLODBias());
    manager->SetLODBias(1.0f);
    manager->SetMaximumLODLevel(0);
    PlayerPrefs::ResetStoreForTests();
}

namespace
{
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
    const size_t before = global->GetCameraDataCount();
    CameraLODData& first = global->FindOrAddCameraData(41);
    first.masks[0] = 3;
    global->FindOrAddCameraData(42);
    global->FindOrAddCameraData(43);
    EXPECT_EQ(&first, &global->FindOrAddCameraData(41)) << "one state per camera";
    EXPECT_EQ(before + 3, global->GetCameraDataCount());

    RecordingTerrainModule terrain;
    TerrainModuleInterface* previous = GetTerrainModule();
    SetTerrainModule(&terrain);
    ReleaseCameraLODState(41);
    SetTerrainModule(previous);
    EXPECT_EQ(std::vector<int32_t>{41}, terrain.released) << "the terrain's tree managers drop theirs";
    EXPECT_EQ(before + 2, global->GetCameraDataCount());
    EXPECT_EQ(0u, global->FindOrAddCameraData(41).masks[0]) << "a camera culled again starts from nothing";

    ReleaseCameraLODState(41);
    ReleaseCameraLODState(42);
    ReleaseCameraLODState(43);
    ReleaseCameraLODState(99);
    EXPECT_EQ(before, global->GetCameraDataCount());
}
