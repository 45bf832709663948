// NavMeshManager: the run-time structures made on first need and released on last use, the
// creation failures, data instances with tile loading and its undo, scene entries, tile
// replacement after builds, script links and the queries on loaded meshes.
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace NavMeshTest;

namespace
{
    // Compares by text and not by pointer: the step is turned into a std::string first, so two
    // literals with the same letters match wherever they are stored.
    size_t CountSteps(const char* step) { return size_t(std::count(TraceLog().begin(), TraceLog().end(), std::string(step))); }

    NavMeshLinkData Link(const Vector3f& start, const Vector3f& end, int area = 0)
    {
        // The values are positional, so they depend on the order in which NavMeshLinkData declares
        // its fields. Callers choose the two end points and the area; the rest is the same for the
        // links in these tests.
        return NavMeshLinkData{start, end, -1.0f, 1, 0.0f, area, 0};
    }

    // Counts occupied slots. GetTileCapacity gives the number of slots, used or not, and a slot
    // without a tile has a null header, so the capacity itself would say nothing about what is
    // loaded.
    int LoadedTiles(const NavMesh& mesh)
    {
        int count = 0;
        for (uint32_t i = 0; i < mesh.GetTileCapacity(); ++i)
            count += mesh.GetTile(i)->header != nullptr ? 1 : 0;
        return count;
    }

    // The clock hooks are plain function pointers and can't capture anything, so the fake time has
    // to live in a static. The player loop test moves it by hand, which makes the frame deltas
    // repeatable.
    double s_Now = 0.0;
    double ReadNow() { return s_Now; }
    // Returns at once, so a frame that wants to wait for its turn doesn't slow the test down or
    // depend on the real clock.
    void NoSleep(double) {}
    bool Human() { return true; }
    // Position 1 advances the frame clock, as the frame pacing slot does.
    void AdvanceClock()
    {
        // Recorded before the clock moves, so the expected step lists can show that the time
        // advances ahead of the navigation slots of the same frame.
        RecordStep("frame");
        GetTimeManager().Update();
    }

    // Names the structure whose creation is to fail; null lets them through. It is a static
    // because the failure hook takes a bare function pointer.
    const char* s_FailingStructure = nullptr;
    // Returning true makes the allocation fail. The null test has to come first, since strcmp must
    // not be given a null pointer.
    bool FailNamedStructure(const char* structure) { return s_FailingStructure != nullptr && std::strcmp(structure, s_FailingStructure) == 0; }
}

// Walks one manager through its users in turn: an agent, a data instance, a link component, an
// obstacle. After each step the test looks at whether the mesh exists, so the order of the blocks
// matters: each relies on the state the one before it left.
TEST(NavMeshManager, RunTimeStructuresAreMadeOnFirstNeedAndReleasedOnLastUse)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    ASSERT_NE(nullptr, manager.GetBuildQueue()) << "the constructor makes the build queue";
    EXPECT_EQ(nullptr, manager.GetNavMesh());

    // Agents alone never make the mesh; queries then find nothing.
    int agentIndex = -1;
    // The index goes in by reference. Adding writes the agent's place into it, here 0, and
    // removing sets it back to -1, which stands for not registered.
    manager.AddAgent(world.Make<NavMeshAgent>(), agentIndex);
    EXPECT_EQ(0, agentIndex);
    EXPECT_EQ(nullptr, manager.GetNavMesh());
    NavMeshHit hit;
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(1, 0, 1), NavMeshQueryFilter(), 1.0f));
    EXPECT_EQ(0, hit.hit);
    // A failed query still writes its result: the hit flag is 0 and the position is infinite, so a
    // caller that ignores the return value doesn't get a believable point.
    EXPECT_TRUE(std::isinf(hit.position.x));
    manager.RemoveAgent(agentIndex);
    EXPECT_EQ(-1, agentIndex);

    NavMeshData* data = world.MakeGridData({{0, 0}});
    // An id of 0 means that nothing was added, which is why the tests compare against 0 before
    // they use the id.
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(0, id);
    ASSERT_NE(nullptr, manager.GetNavMesh());
    EXPECT_NE(nullptr, manager.GetQuery());
    EXPECT_NE(nullptr, manager.GetHeightMeshQuery());
    ASSERT_NE(nullptr, manager.GetCrowd());
    EXPECT_NE(nullptr, manager.GetCarving());
    EXPECT_EQ(manager.GetNavMesh(), manager.GetCrowd()->GetNavMesh()) << "the crowd is bound to the new mesh";
    // Set through the manager and read back from the crowd, which shows that the values are passed
    // on. 5 and 7 differ from the defaults 2 and 100 checked further down.
    manager.SetAvoidancePredictionTime(5.0f);
    manager.SetPathfindingIterationsPerFrame(7);
    EXPECT_EQ(5.0f, manager.GetCrowd()->GetAvoidancePredictionTime());
    EXPECT_EQ(7, manager.GetCrowd()->GetPathfindingIterationsPerFrame());
    EXPECT_EQ(1, LoadedTiles(*manager.GetNavMesh()));

    // A link component keeps the mesh alive after the last data instance goes.
    int linkIndex = -1;
    manager.AddOffMeshLinkComponent(world.Make<OffMeshLink>(), linkIndex);
    manager.RemoveNavMeshData(id);
    EXPECT_FALSE(manager.IsValidNavMeshDataHandle(id));
    ASSERT_NE(nullptr, manager.GetNavMesh());
    // Taken while the mesh still exists, so that the pointer can be compared after the cleanup.
    // Removing the link component takes away the last user and frees the mesh.
    CrowdManager* crowd = manager.GetCrowd();
    manager.RemoveOffMeshLinkComponent(linkIndex);
    EXPECT_EQ(nullptr, manager.GetNavMesh());
    EXPECT_EQ(nullptr, manager.GetQuery());
    EXPECT_EQ(nullptr, manager.GetHeightMeshQuery());
    EXPECT_EQ(crowd, manager.GetCrowd()) << "the crowd survives a cleanup";
    EXPECT_EQ(nullptr, crowd->GetNavMesh()) << "its queries no longer point at the freed mesh";
    // 5 and 7 were set above, yet the manager reports 2 and 100 again: a cleanup also drops the
    // values set while the mesh existed, although the crowd object is still the same one.
    EXPECT_EQ(2.0f, manager.GetAvoidancePredictionTime());
    EXPECT_EQ(100, manager.GetPathfindingIterationsPerFrame());

    // An obstacle makes the mesh but does not keep it.
    int obstacleIndex = -1;
    manager.AddObstacle(world.Make<NavMeshObstacle>(), obstacleIndex);
    EXPECT_NE(nullptr, manager.GetNavMesh());
    // Removing the obstacle starts the same release check as the other removals. No data and no
    // link is left at this point, so the mesh goes.
    manager.RemoveObstacle(obstacleIndex);
    EXPECT_EQ(nullptr, manager.GetNavMesh());
}

TEST(NavMeshManager, SettingsPassThroughsClampNegativeAndNaN)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    const struct
    {
        float time;
        float stored;
    } times[] = {{-1.0f, 0.0f}, {NAN, 0.0f}, {0.5f, 0.5f}};
    // The NaN row needs its own handling in the setter: a NaN compares false with everything, so a
    // plain test for less than zero would let it through. No data is loaded here, so the values
    // have to be kept without a mesh.
    for (const auto& c : times)
    {
        manager.SetAvoidancePredictionTime(c.time);
        EXPECT_EQ(c.stored, manager.GetAvoidancePredictionTime()) << c.time;
    }
    manager.SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(0, manager.GetPathfindingIterationsPerFrame());
}

// Lets one structure at a time fail during the first add. Whichever one it is, the null checks
// require that the structures made before it are taken down again, so a half-built set is never
// left behind for the next call.
TEST(NavMeshManager, CreationFailuresNameTheirReasonAndLeaveNoStructures)
{
    const struct
    {
        const char* structure;
        const char* message;
    } cases[] = {
        {"NavMesh", "Creating NavMesh failed: 'Out of memory'"},
        {"NavMeshQuery", "Creating NavMesh failed: 'Query allocation'"},
        {"HeightMeshQuery", "Creating NavMesh failed: 'Height query allocation'"},
        {"CrowdManager", "Creating NavMesh failed: 'Crowd initialization'"},
    };
    for (const auto& c : cases)
    {
        // A new world per row, so a structure that one case left behind couldn't hide a failure in
        // the next.
        NavigationWorld world;
        LogTestCapture capture;
        s_FailingStructure = c.structure;
        // Has to be in place before the add, because that is where the structures are made. The
        // world's destructor removes the hook as well, which covers an ASSERT that leaves the test
        // early.
        SetNavMeshAllocationFailure(FailNamedStructure);
        NavMeshData* data = world.MakeGridData({{0, 0}});
        EXPECT_EQ(0, world.manager->AddNavMeshData(data)) << c.structure;
        const std::vector<std::string> texts = capture.ListenedTexts();
        ASSERT_EQ(1u, texts.size()) << c.structure;
        EXPECT_EQ(c.message, texts[0]);
        EXPECT_EQ(nullptr, world.manager->GetNavMesh());
        EXPECT_EQ(nullptr, world.manager->GetQuery());
        EXPECT_EQ(nullptr, world.manager->GetHeightMeshQuery());
        // The instance must be gone too, or its id would stand for data that has no mesh.
        EXPECT_EQ(0, world.manager->GetDataInstanceCount());
        SetNavMeshAllocationFailure(nullptr);
        // Both the hook and the name are cleared before the retry, which uses the same manager and
        // the same data and so shows that the failure left no lasting state in either.
        s_FailingStructure = nullptr;
        // Once memory is back the next add succeeds.
        EXPECT_NE(0, world.manager->AddNavMeshData(data)) << c.structure;
    }
}

TEST(NavMeshManager, NullDataIsRefusedBeforeItIsRead)
{
    NavigationWorld world;
    EXPECT_EQ(0, world.manager->AddNavMeshData(nullptr));
    EXPECT_EQ(0, world.manager->AddNavMeshDataTransformed(nullptr, Vector3f(1, 2, 3), Quaternionf::identity()));
    // A refused scene add must not leave an entry for scene 7 either, hence the entry count of 0
    // on the next line.
    EXPECT_EQ(0, world.manager->AddSceneNavMeshData(7, nullptr));
    EXPECT_EQ(0, world.manager->GetSceneEntryCount());
    // The refusal comes before the structures are made: a null argument doesn't even create an
    // empty mesh.
    EXPECT_EQ(nullptr, world.manager->GetNavMesh());
}

TEST(NavMeshManager, AFailedTileLoadLogsOneOfThreeMessagesAndLeavesNothing)
{
    GridOptions options;
    // The good tile sits at (0, 0) and the damaged ones at (1, 0). The good one comes first in the
    // data, so it is already loaded when the second fails, and the undo has something to take
    // back.
    const std::vector<uint8_t> good = MakeGridMesh(options).Write();
    options.tileX = 1;
    std::vector<uint8_t> second = MakeGridMesh(options).Write();

    std::vector<uint8_t> wrongVersion = second;
    const int32_t version = 15;
    // The version is the four bytes at offset 4 of the blob, after the magic. memcpy is used
    // because a byte vector promises no alignment for an int32_t.
    std::memcpy(&wrongVersion[4], &version, 4);
    std::vector<uint8_t> wrongMagic = second;
    // Flipping every bit of the first byte gives a different value whatever it was, so the magic
    // can't match by chance.
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> wrongSize = second;
    // One byte too many leaves the header valid, so the format checks pass and the tile itself is
    // refused. That is why this row expects the message with a tile number and an error code.
    wrongSize.push_back(0);

    const struct
    {
        const char* name;
        std::vector<uint8_t> blob;
        const char* message;
    } cases[] = {
        {"version", wrongVersion, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"magic", wrongMagic, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"size", wrongSize, "Loading NavMesh tile #1 failed. Error code: 80000000"},
    };
    for (const auto& c : cases)
    {
        NavigationWorld world;
        LogTestCapture capture;
        // The damaged blob is at index 1, the number that the tile message prints.
        NavMeshData* data = world.MakeData({good, c.blob});
        EXPECT_EQ(0, world.manager->AddNavMeshData(data)) << c.name;
        const std::vector<std::string> texts = capture.ListenedTexts();
        ASSERT_EQ(1u, texts.size()) << c.name;
        EXPECT_EQ(c.message, texts[0]) << c.name;
        EXPECT_EQ(0, world.manager->GetDataInstanceCount());
        EXPECT_EQ(nullptr, world.manager->GetNavMesh()) << "nothing else used the mesh, so it went";

        // With a link alive the mesh stays: no tile and no surface of the failed load remain in it.
        world.manager->AddLink(Link(Vector3f(100, 0, 100), Vector3f(101, 0, 100)), Vector3f(0, 0, 0), Quaternionf::identity());
        ASSERT_NE(nullptr, world.manager->GetNavMesh());
        // The same load fails again, but now the link holds the mesh. Dropping the whole mesh
        // can't hide a leftover any more, so the two counts below test the undo itself.
        EXPECT_EQ(0, world.manager->AddNavMeshData(data));
        EXPECT_EQ(0, LoadedTiles(*world.manager->GetNavMesh())) << c.name;
        EXPECT_EQ(0, world.manager->GetNavMesh()->GetSurfaceCount()) << c.name;
    }
}

TEST(NavMeshManager, AnAssetWithoutTilesLoadsAsASurfaceWithoutTiles)
{
    NavigationWorld world;
    // The outer list holds one blob that is empty, so the data has a single tile entry without
    // bytes and not an empty tile list.
    NavMeshData* data = world.MakeData({{}});
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, id);
    EXPECT_EQ(1, world.manager->GetNavMesh()->GetSurfaceCount());
    EXPECT_EQ(0, LoadedTiles(*world.manager->GetNavMesh()));
    ASSERT_NE(nullptr, world.manager->FindInstance(id));
    // The empty tile keeps its place in tileRefs with reference 0, so an index in the list still
    // means the same tile index in the data.
    EXPECT_EQ(1u, world.manager->FindInstance(id)->tileRefs.size());
    EXPECT_EQ(0u, world.manager->FindInstance(id)->tileRefs[0]);
}

// Adds one asset twice at different positions. The instances are independent in placement but
// share the asset, so they can be found, and removed, through it.
TEST(NavMeshManager, DataInstancesArePlacedAndSortedAndSetTheDefaultExtents)
{
    NavigationWorld world;
    NavMeshData* data = world.MakeGridData({{0, 0}});
    // The settings are changed on a copy and written back before the first add, since the default
    // extents are taken over when an instance is added.
    NavMeshBuildSettings settings = data->GetNavMeshBuildSettings();
    settings.agentRadius = 0.25f;
    settings.agentHeight = 1.5f;
    settings.agentClimb = 0.3f;
    data->SetNavMeshBuildSettings(settings);
    data->SetPosition(Vector3f(100, 0, 0));
    const int32_t first = world.manager->AddNavMeshData(data);
    // Changing the position afterwards does not move the instance; a later add uses it.
    data->SetPosition(Vector3f(200, 0, 0));
    const int32_t second = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, first);
    ASSERT_NE(0, second);
    // Ids grow with each add, so instances appended in that order stay sorted by id.
    EXPECT_LT(first, second);
    EXPECT_EQ(2, world.manager->GetDataInstanceCount());
    EXPECT_EQ(data, world.manager->GetDataInstanceNavMeshData(0));
    // Index 2 is one past the two instances and gives null instead of reading beyond the end.
    EXPECT_EQ(nullptr, world.manager->GetDataInstanceNavMeshData(2));
    // The extents are half-widths built from the agent: radius, height, radius for queries. The
    // link extents on the next line use the climb of 0.3 in place of the height of 1.5.
    EXPECT_EQ(Vector3f(0.25f, 1.5f, 0.25f), world.manager->GetDefaultQueryExtents());
    EXPECT_EQ(Vector3f(0.25f, 0.3f, 0.25f), world.manager->GetDefaultLinkExtents());

    NavMeshQueryFilter filter;
    filter.agentTypeID = -1;
    NavMeshHit hit;
    // The tile covers 0 to 8 in its own space, so its middle is 4. The instances put that at 104
    // and 204, and the miss at 4 shows that none was left at the origin.
    EXPECT_TRUE(world.manager->SamplePosition(hit, Vector3f(104, 0.1f, 4), filter, 0.5f));
    EXPECT_TRUE(world.manager->SamplePosition(hit, Vector3f(204, 0.1f, 4), filter, 0.5f));
    EXPECT_FALSE(world.manager->SamplePosition(hit, Vector3f(4, 0.1f, 4), filter, 0.5f));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    world.manager->GetSurfaceIdsForData(ids, data);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(first, ids[0]);
    EXPECT_EQ(second, ids[1]);

    // Destroying the asset removes every instance made from it.
    world.manager->OnNavMeshDataDestroyed(data);
    EXPECT_EQ(0, world.manager->GetDataInstanceCount());
    EXPECT_EQ(nullptr, world.manager->GetNavMesh());
}

TEST(NavMeshManager, ScenesSharingOneAssetShareOneInstance)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    NavMeshData* shared = world.MakeGridData({{0, 0}});
    const int32_t id = manager.AddSceneNavMeshData(1, shared);
    ASSERT_NE(0, id);
    // The second scene gets the id of the first. Entries are counted per scene and instances per
    // asset, which gives two entries and one instance.
    EXPECT_EQ(id, manager.AddSceneNavMeshData(2, shared));
    EXPECT_EQ(1, manager.GetDataInstanceCount());
    EXPECT_EQ(2, manager.GetSceneEntryCount());

    // Merged scenes: scene 2's entry now belongs to scene 3.
    manager.OnScenesMerged(2, 3);
    manager.OnSceneUnloaded(1);
    EXPECT_TRUE(manager.IsValidNavMeshDataHandle(id)) << "scene 3 still uses the data";
    manager.OnSceneUnloaded(2);
    EXPECT_TRUE(manager.IsValidNavMeshDataHandle(id)) << "scene 2's entry moved to scene 3";
    // This takes away the last entry that refers to the asset, and with it the instance and the
    // mesh.
    manager.OnSceneUnloaded(3);
    EXPECT_FALSE(manager.IsValidNavMeshDataHandle(id));
    EXPECT_EQ(0, manager.GetSceneEntryCount());
    EXPECT_EQ(nullptr, manager.GetNavMesh());

    // A scene without data unloads without effect.
    manager.OnSceneUnloaded(9);
}

TEST(NavMeshManager, LeakedScriptDataAndLinksAreRemovedWithOneWarningEach)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddSceneNavMeshData(1, world.MakeGridData({{0, 0}}));
    manager.AddNavMeshData(world.MakeGridData({{2, 0}}));
    manager.AddNavMeshData(world.MakeGridData({{4, 0}}));
    manager.AddLink(Link(Vector3f(1, 0, 1), Vector3f(3, 0, 3)), Vector3f(0, 0, 0), Quaternionf::identity());
    // Starts after the adds, so the captured texts can only come from the leak removal.
    LogTestCapture capture;
    manager.RemoveLeakedData();
    const std::vector<std::string> texts = capture.ListenedTexts();
    // One text per kind and not per item: two data instances share the first. The counts 2 and 1
    // also cover the plural and the singular wording.
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Removed 2 instances of leaked navmesh data while exiting play-mode.\nUse NavMesh.RemoveNavMeshData to remove navmesh data that has been added with NavMesh.AddNavMeshData.",
        texts[0]);
    EXPECT_EQ("Removed 1 instance of leaked navmesh links while exiting play-mode.\nUse NavMesh.RemoveLink to remove navmesh link that has been added with NavMesh.AddLink.",
        texts[1]);
    EXPECT_EQ(1, manager.GetDataInstanceCount()) << "the scene's data stays";
}

TEST(NavMeshManager, ReplacedTilesKeepTheReferencesOfKeptBytesAndLoadTheChangedOnes)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    NavMeshData* data = world.MakeGridData({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(0, id);
    // A copy on purpose. The instance's own list changes below, so a reference would compare the
    // new values with themselves.
    const dynamic_array<uint64_t> before = manager.FindInstance(id)->tileRefs;

    // A build replaced tile 3: it is removed from the surface, the data renumbers, the new tile lands at 3.
    dynamic_array<int32_t> removed(kMemTempAlloc);
    removed.push_back(3);
    // Must come before UpdateTiles: index 3 is a place in the data's old numbering, and the
    // instance has to let go of the tile before the data drops its bytes.
    manager.RemoveSurfaceTiles(id, removed);
    // The slot is set to 0 and the list isn't shortened, so the other tiles keep their indices
    // until the new one arrives.
    EXPECT_EQ(0u, manager.FindInstance(id)->tileRefs[3]);
    GridOptions options;
    options.tileX = 3;
    options.tileY = 0;
    const std::vector<uint8_t> blob = MakeGridMesh(options).Write();
    NavMeshTileDataList added(kMemTempAlloc);
    added.resize_initialized(1);
    added[0].m_MeshData.assign(blob.data(), blob.data() + blob.size());
    dynamic_array<int32_t> placed(kMemTempAlloc);
    // Taking out index 3 leaves tiles 0 to 2, and the added tile lands behind them, so placed
    // reports 3. That list tells UpdateNavMeshData which tiles to load.
    data->UpdateTiles(removed, added, placed);
    ASSERT_EQ(1u, placed.size());
    EXPECT_EQ(3, placed[0]);
    manager.UpdateNavMeshData(id, data->GetNavMeshBuildSettings(), placed);
    const dynamic_array<uint64_t>& after = manager.FindInstance(id)->tileRefs;
    ASSERT_EQ(4u, after.size());
    // The first three tiles must not be loaded again. A reload would give them new references, and
    // whoever still holds the old ones would lose its polygons.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_NE(0u, after[3]);
    EXPECT_EQ(4, LoadedTiles(*manager.GetNavMesh()));
}

TEST(NavMeshManager, ScriptLinksAreHandedOutByVersionedSlots)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    const uint32_t first = manager.AddLink(Link(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), Vector3f(0, 0, 0), Quaternionf::identity());
    // A handle has the version in the upper 16 bits and the slot index in the lower 16: version 1,
    // index 0 is 1 << 16 = 0x10000. Versions start at 1, so 0 is free to mean a refused link.
    EXPECT_EQ(0x10000u, first);
    EXPECT_TRUE(manager.IsValidLinkHandle(first));
    EXPECT_NE(0u, manager.GetLinkConnectionRef(first));
    EXPECT_TRUE(manager.SetLinkOwner(first, 42));
    EXPECT_EQ(42, manager.GetLinkOwner(first));
    // The owner can also be reached from the link's polygon reference, which is what a query
    // result carries.
    EXPECT_EQ(42, manager.GetPolygonOwner(manager.GetLinkConnectionRef(first)));
    manager.RemoveLink(first);
    EXPECT_FALSE(manager.IsValidLinkHandle(first));
    const uint32_t second = manager.AddLink(Link(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), Vector3f(0, 0, 0), Quaternionf::identity());
    EXPECT_EQ(0x20000u, second) << "index 0 again, version 2";
    EXPECT_FALSE(manager.IsValidLinkHandle(first));
    // The old handle names the same slot but an older version, so it reads owner 0 and can't set
    // one. Without the version it would change the link that now lives there.
    EXPECT_EQ(0, manager.GetLinkOwner(first));
    EXPECT_FALSE(manager.SetLinkOwner(first, 1));

    EXPECT_EQ(0u, manager.AddLink(Link(Vector3f(1, 0, 1), Vector3f(5, 0, 5), 1), Vector3f(0, 0, 0), Quaternionf::identity()))
        << "a link in the Not Walkable area is refused";

    // Placement: rotated about the origin, then moved; the up axis follows the rotation.
    const uint32_t placed = manager.AddLink(Link(Vector3f(1, 0, 0), Vector3f(2, 0, 0)), Vector3f(10, 0, 0), Rotation(Vector3f(0, 1, 0), 90.0f));
    Vector3f start, end;
    ASSERT_TRUE(manager.GetOffMeshConnectionEndpoints(manager.GetLinkConnectionRef(placed), start, end));
    EXPECT_NEAR(10.0f, start.x, 1e-4f);
    EXPECT_NEAR(-1.0f, start.z, 1e-4f);
    EXPECT_NEAR(10.0f, end.x, 1e-4f);
    EXPECT_NEAR(-2.0f, end.z, 1e-4f);

    // Activation toggles the area flag.
    const uint64_t ref = manager.GetLinkConnectionRef(second);
    manager.SetOffMeshConnectionActive(ref, false);
    // Area 0 has the flag 1 << 0 = 1. Clearing it to 0 leaves no bit for a filter's area mask to
    // match, so queries skip the link without its being removed.
    EXPECT_EQ(0u, manager.GetNavMesh()->GetPolyFlags(ref));
    manager.SetOffMeshConnectionActive(ref, true);
    EXPECT_EQ(1u, manager.GetNavMesh()->GetPolyFlags(ref));
}

TEST(NavMeshManager, AFirstLinkMakesTheMeshAndKeepsIt)
{
    NavigationWorld world;
    const uint32_t handle = world.manager->AddLink(Link(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), Vector3f(0, 0, 0), Quaternionf::identity());
    EXPECT_EQ(0x10000u, handle);
    EXPECT_NE(nullptr, world.manager->GetNavMesh());
    // The link was the mesh's one user, so removing it frees the mesh, just as removing the last
    // data instance would.
    world.manager->RemoveLink(handle);
    EXPECT_EQ(nullptr, world.manager->GetNavMesh());
}

TEST(NavMeshManager, AutomaticLinksTakeTheOwnerOfTheirInstance)
{
    NavigationWorld world;
    NavMeshData* data = world.MakeGridData({{0, 0}});
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    link.m_End = Vector3f(6, 0, 6);
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    // Has to be in the data before the add: the instance makes its connections while it loads, and
    // their references end up in linkRefs.
    data->GetOffMeshLinksMutable().push_back(link);
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, id);
    const NavMeshDataInstance* instance = world.manager->FindInstance(id);
    ASSERT_EQ(1u, instance->linkRefs.size());
    // The flag follows from the area: area 2 gives 1 << 2 = 4.
    EXPECT_EQ(4u, world.manager->GetNavMesh()->GetPolyFlags(instance->linkRefs[0]));
    // An id that was never handed out is refused, and the real instance isn't touched.
    EXPECT_FALSE(world.manager->SetOwner(id + 100, 5));
    EXPECT_TRUE(world.manager->SetOwner(id, 77));
    EXPECT_EQ(77, world.manager->GetOwner(id));
    EXPECT_EQ(77, world.manager->GetPolygonOwner(instance->linkRefs[0]));
    NavMeshPolyRef ground = 0;
    Vector3f point;
    ASSERT_TRUE(world.manager->FindNearestPoly(ground, point, Vector3f(2, 0, 2), Vector3f(1, 1, 1), NavMeshQueryFilter()));
    // The owner belongs to the whole instance, so a ground polygon answers 77 just like the link
    // does.
    EXPECT_EQ(77, world.manager->GetPolygonOwner(ground));
}

TEST(NavMeshManager, QueriesOnALoadedMesh)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    // Two tiles side by side (0..16 along x), and an island far away.
    manager.AddNavMeshData(world.MakeGridData({{0, 0}, {1, 0}, {5, 0}}));
    NavMeshQueryFilter filter;
    NavMeshHit hit;

    EXPECT_TRUE(manager.SamplePosition(hit, Vector3f(3, 0, 3), filter, 0.0f)) << "distance 0 on the mesh";
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(3, 0.5f, 3), filter, 0.1f));
    // The point floats 0.5 above the mesh: too far for a reach of 0.1, near enough for 1.0, and
    // the reported distance is that height.
    EXPECT_TRUE(manager.SamplePosition(hit, Vector3f(3, 0.5f, 3), filter, 1.0f));
    EXPECT_NEAR(0.5f, hit.distance, 1e-4f);
    EXPECT_EQ(1, hit.mask);

    // A ray across both tiles reaches its target; one that leaves the mesh stops with mask 0.
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(1, 0, 4), Vector3f(15, 0, 4), filter));
    EXPECT_NEAR(15.0f, hit.position.x, 1e-3f);
    EXPECT_EQ(1, hit.mask);
    EXPECT_TRUE(manager.Raycast(hit, Vector3f(1, 0, 4), Vector3f(20, 0, 4), filter));
    EXPECT_NEAR(16.0f, hit.position.x, 1e-3f);
    EXPECT_EQ(0, hit.mask);
    EXPECT_EQ(1, hit.hit);

    // The point lies on z = 4, the line between two rows of quads. Edges shared by polygons don't
    // count, or the distance would be 0; the nearest outer edge is x = 0, at distance 1.
    EXPECT_TRUE(manager.FindClosestEdge(hit, Vector3f(1, 0, 4), filter));
    EXPECT_NEAR(1.0f, hit.distance, 1e-3f);

    NavMeshPathRecord path;
    EXPECT_EQ(0, manager.CalculatePath(path, Vector3f(NAN, 0, 0), Vector3f(1, 0, 1), filter));
    // Status 2 is what a new record starts with; below, 0 marks a complete path and 1 a partial
    // one.
    EXPECT_EQ(2, path.status) << "a NaN leaves the path as it was";
    const int32_t count = manager.CalculatePath(path, Vector3f(1, 0, 1), Vector3f(15, 0, 7), filter);
    EXPECT_GT(count, 0);
    EXPECT_EQ(0, path.status);
    // The polygon list grows in blocks of 32, so its capacity stays a multiple of that.
    EXPECT_EQ(0u, path.polygons.capacity() % 32);
    Vector3f corners[8];
    // One corner can't hold both the start and the end, so a buffer this small gives 0 and no
    // cut-off path.
    EXPECT_EQ(0, manager.CalculatePathCorners(corners, 1, path));
    const int32_t cornerCount = manager.CalculatePathCorners(corners, 8, path);
    ASSERT_GE(cornerCount, 2);
    EXPECT_NEAR(15.0f, corners[cornerCount - 1].x, 1e-3f);

    // The island cannot be reached: a partial path ending at the reachable point closest to it.
    EXPECT_GT(manager.CalculatePath(path, Vector3f(1, 0, 1), Vector3f(44, 0, 4), filter), 0);
    EXPECT_EQ(1, path.status);
    EXPECT_NEAR(16.0f, path.targetPosition.x, 1e-3f);

    NavMeshTriangulation triangulation;
    manager.Triangulate(triangulation);
    // Three tiles of 16 quads make 48. Each quad has 4 vertices of its own and 2 triangles, so 6
    // indices and 2 areas: 192, 288 and 96 in total.
    EXPECT_EQ(48u * 4u, triangulation.vertices.size()) << "16 quads per tile, vertices not shared";
    EXPECT_EQ(48u * 6u, triangulation.indices.size());
    EXPECT_EQ(48u * 2u, triangulation.areas.size());
}

TEST(NavMeshManager, UnknownAgentTypesLogOncePerQueryAndMinusOneNever)
{
    NavigationWorld world;
    world.manager->AddNavMeshData(world.MakeGridData({{0, 0}}));
    NavMeshQueryFilter filter;
    NavMeshHit hit;
    LogTestCapture capture;
    filter.agentTypeID = -1;
    world.manager->Raycast(hit, Vector3f(1, 0, 1), Vector3f(3, 0, 3), filter);
    // The same capture stays open for the second query, so this empty list proves that the one
    // text found later comes from type 1234.
    EXPECT_TRUE(capture.ListenedTexts().empty());
    filter.agentTypeID = 1234;
    world.manager->Raycast(hit, Vector3f(1, 0, 1), Vector3f(3, 0, 3), filter);
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_EQ("NavMeshBuildSettings for agent type ID: 1234 wasn't found", capture.ListenedTexts()[0]);
}

TEST(NavMeshManager, FrameSlotsRunTheirStepsInOrder)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    // The world's constructor filled these slots through the settings' class initialisation, so
    // comparing the addresses checks that registration.
    EXPECT_EQ(&NavMeshManagerUpdateCallback, PlayerLoopSlot(kPlayerLoopNavigationUpdate));
    EXPECT_EQ(&NavMeshObstacleUpdateCallback, PlayerLoopSlot(kPlayerLoopNavigationObstacles));

    // Without a mesh only the build queue runs after the pre-update call.
    TraceLog().clear();
    NavMeshManagerUpdateCallback();
    EXPECT_EQ(std::vector<std::string>{"NavMeshManager::Update"}, TraceLog());

    manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    TraceLog().clear();
    NavMeshManagerUpdateCallback();
    NavMeshObstacleUpdateCallback();
    // Carving jobs are scheduled at the end of one frame and completed at the start of the next
    // update, before the links are touched. In between they may run beside the rest of the frame,
    // so this order is what keeps them off a mesh that is being changed.
    EXPECT_EQ((std::vector<std::string>{"NavMeshManager::Update", "NavMeshCarving::CompleteJobs", "NavMeshManager::UpdateOffMeshLinks",
                  "NavMeshObstacleUpdateCallback", "NavMeshCarving::CollectRequests", "NavMeshCarving::ScheduleJobs"}),
        TraceLog());
}

TEST(NavMeshManager, ThePlayerLoopRunsBothSlotsAndStepsTheCrowdOnlyWhenTimeMoves)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    int agent = -1;
    manager.AddAgent(world.Make<NavMeshAgent>(), agent);

    // The real loop with only the frame clock and the two navigation slots filled.
    const PlayerLoopSlots saved = GetPlayerLoopSlots();
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    PlayerLoopSlot(kPlayerLoopFramePacing) = AdvanceClock;
    // Slots are numbered from 1 and the array from 0, hence the - 1.
    PlayerLoopSlot(kPlayerLoopNavigationUpdate) = saved.loop[kPlayerLoopNavigationUpdate - 1];
    PlayerLoopSlot(kPlayerLoopNavigationObstacles) = saved.loop[kPlayerLoopNavigationObstacles - 1];
    // Lives on the stack, and the world is destroyed after it. The manager slot must therefore be
    // set back to null at the end, or it would point at a dead object.
    TimeManager time(kMemDefault);
    s_Now = 100.0;
    // Installed before the reset, so that no frame is measured against the real clock.
    SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
    SetManagerByIndex(kManagerTimeManager, &time);
    time.ResetTime(true);

    const std::vector<std::string> still = {"frame", "NavMeshManager::Update", "NavMeshCarving::CompleteJobs", "NavMeshManager::UpdateOffMeshLinks",
        "NavMeshObstacleUpdateCallback", "NavMeshCarving::CollectRequests", "NavMeshCarving::ScheduleJobs"};
    // The three extra steps stand between the link update and carving: moved transforms go into
    // the crowd, the crowd steps, and the results are written back. Carving runs in both lists, so
    // a paused game still takes in obstacle changes.
    const std::vector<std::string> moving = {"frame", "NavMeshManager::Update", "NavMeshCarving::CompleteJobs", "NavMeshManager::UpdateOffMeshLinks",
        "NavMeshManager::DispatchAgentTransformChanges", "CrowdManager::Update", "NavMeshManager::WriteAgentTransforms", "NavMeshObstacleUpdateCallback",
        "NavMeshCarving::CollectRequests", "NavMeshCarving::ScheduleJobs"};
    // The reset frame first; then a paused frame (time scale 0 gives delta time 0) between two moving ones.
    PlayerLoop();
    const struct
    {
        float timeScale;
        const std::vector<std::string>* steps;
    } frames[] = {{1.0f, &moving}, {0.0f, &still}, {1.0f, &moving}};
    for (const auto& frame : frames)
    {
        // The clock advances in the paused frame too. The delta is 0.02 times the scale, so scale
        // 0 gives 0 and the crowd steps must be missing.
        s_Now += 0.02;
        time.SetTimeScale(frame.timeScale);
        TraceLog().clear();
        PlayerLoop();
        EXPECT_EQ(*frame.steps, TraceLog()) << "scale " << frame.timeScale << ", delta " << time.GetDeltaTime();
    }
    // From here on the global state is put back. The checks above are EXPECTs, which don't leave
    // the test, so these lines are reached even after a failure.
    SetManagerByIndex(kManagerTimeManager, nullptr);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
    GetPlayerLoopSlots() = saved;
    SetIsWorldUpdating(true);
    manager.RemoveAgent(agent);
}

TEST(NavMeshManager, PendingCarvingJobsCompleteBeforeTilesAreLoadedRemovedOrDestroyed)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    // The second load may move the instances the carving jobs read: they complete first.
    TraceLog().clear();
    const int32_t id = manager.AddNavMeshData(world.MakeGridData({{1, 0}}));
    // An ASSERT, as the two lines below index into the log and would read past its end if the
    // steps were missing.
    ASSERT_GE(TraceLog().size(), 2u);
    EXPECT_EQ("NavMeshCarving::CompleteJobs", TraceLog()[0]);
    EXPECT_EQ("NavMeshManager::LoadNavMeshData", TraceLog()[1]);
    // Exactly one: the new surface is marked, and the one loaded earlier isn't carved again.
    EXPECT_EQ(1u, CountSteps("NavMeshCarving::AddDirtySurface")) << "the new surface is carved at once";

    dynamic_array<int32_t> tiles(kMemTempAlloc);
    tiles.push_back(0);
    TraceLog().clear();
    manager.RemoveSurfaceTiles(id, tiles);
    // Compares the whole log, so removing tiles may wait for the jobs but must not load anything
    // or mark a surface.
    EXPECT_EQ(std::vector<std::string>{"NavMeshCarving::CompleteJobs"}, TraceLog());
    TraceLog().clear();
    manager.RemoveNavMeshData(id);
    ASSERT_FALSE(TraceLog().empty());
    EXPECT_EQ("NavMeshCarving::CompleteJobs", TraceLog()[0]);
}
