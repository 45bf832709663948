// Runtime builds with the real Recast: the polygons of a box, incremental rebuilds by input hash,
// areas and modifier boxes, empty tiles, the planning's configuration rules, cancellation, the
// asynchronous path and identical results for one and several workers.
#include "Modules/AI/Build/NavMeshBuildTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NavMeshTest;

namespace
{
    // The top of this box lies at y = 0 + 0.2 / 2 = 0.1 and spans -5 to 5 in x and z. The heights
    // of 0.1 and the borders at 4.5 expected further down follow from these numbers, so resizing
    // the box means changing them too.
    const NavMeshBuildSource kGround = BoxSource(Vector3f(0, 0, 0), Vector3f(10, 0.2f, 10));

    // Builds synchronously into a fresh data object, so no hash from an earlier build can let a
    // tile be skipped. A refused build is reported through EXPECT and the data is still returned.
    // The data is not on the manager yet: a test that queries it calls AddNavMeshData first.
    NavMeshData* BuildOnce(NavigationWorld& world, const std::vector<NavMeshBuildSource>& sources, const NavMeshBuildSettings& settings = NavMeshBuildSettings())
    {
        NavMeshData* data = world.Make<NavMeshData>();
        EXPECT_TRUE(UpdateNavMeshData(data, settings, sources.data(), int(sources.size()), BuildBounds()));
        return data;
    }

    // Asks the manager, so the answer shows the loaded surface and not just the bytes stored in
    // the data. It gives -1 where no polygon is found; the search reaches little in x and z, which
    // keeps a point in the middle of a hole from picking up the rim.
    int AreaAt(NavMeshManager& manager, const Vector3f& point)
    {
        NavMeshPolyRef ref = 0;
        Vector3f nearest;
        if (!manager.FindNearestPoly(ref, nearest, point, Vector3f(0.2f, 1.0f, 0.2f), NavMeshQueryFilter()))
            return -1;
        return manager.GetNavMesh()->GetPolyArea(ref);
    }
}

TEST(RuntimeNavMeshBuilder, ABoxGivesPolygonsInsetByTheAgentRadius)
{
    BuildWorld world;
    NavMeshData* data = BuildOnce(world, {kGround});
    ASSERT_FALSE(data->GetNavMeshTiles().empty());
    const TileSummary summary = Summarize(*data);
    EXPECT_GT(summary.polygons, 0);
    // Radius 0.5 on a 10 x 10 top: the walkable area ends about half a unit inside each edge.
    const float cell = 1.0f / 6.0f;
    // Borders land on cell lines, so one cell of 1/6 is allowed either way: the edge at 5 - 0.5 =
    // 4.5 may come out between about 4.33 and 4.67.
    EXPECT_NEAR(-4.5f, summary.bmin[0], cell + 1e-3f);
    EXPECT_NEAR(4.5f, summary.bmax[0], cell + 1e-3f);
    EXPECT_NEAR(-4.5f, summary.bmin[2], cell + 1e-3f);
    EXPECT_NEAR(4.5f, summary.bmax[2], cell + 1e-3f);
    EXPECT_NEAR(0.1f, summary.bmin[1], 0.2f);
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
        EXPECT_TRUE(tile.m_Hash.IsValid());
    EXPECT_EQ(Vector3f(50, 50, 50), data->GetSourceBounds().m_Extent);
    EXPECT_FLOAT_EQ(1.0f / 6.0f, data->GetNavMeshBuildSettings().cellSize) << "the validated settings are stored";

    // The tiles load and answer queries.
    ASSERT_NE(0, world.manager->AddNavMeshData(data));
    NavMeshHit hit;
    // The sample point is 0.2 above the top, within the reach of 0.5, and the hit has to drop onto
    // the surface.
    EXPECT_TRUE(world.manager->SamplePosition(hit, Vector3f(1, 0.3f, 1), NavMeshQueryFilter(), 0.5f));
    EXPECT_NEAR(0.1f, hit.position.y, 0.15f);
    // x = 4.9 is still on the box but about 0.4 past the walkable edge at 4.5, more than the reach
    // of 0.2.
    EXPECT_FALSE(world.manager->SamplePosition(hit, Vector3f(4.9f, 0.1f, 0), NavMeshQueryFilter(), 0.2f));
}

TEST(RuntimeNavMeshBuilder, ARebuildWithTheSameInputsBuildsAndRemovesNothing)
{
    BuildWorld world;
    NavMeshData* data = BuildOnce(world, {kGround});
    const int32_t id = world.manager->AddNavMeshData(data);
    // Compares addresses, not contents: a tile built again from the same inputs would have equal
    // bytes and go unnoticed.
    const std::vector<const uint8_t*> before = BlobAddresses(*data);
    // A copy, because a reference taken here would later compare the instance's list with itself.
    const dynamic_array<uint64_t> refs = world.manager->FindInstance(id)->tileRefs;
    NavMeshBuildSettings settings;
    // These bounds are smaller but still contain the whole box, so the inputs of the tiles stay
    // the same although the argument differs.
    const AABB otherBounds(Vector3f(0, 0, 0), Vector3f(40, 40, 40));
    ASSERT_TRUE(UpdateNavMeshData(data, settings, &kGround, 1, otherBounds));
    EXPECT_EQ(before, BlobAddresses(*data));
    EXPECT_EQ(Vector3f(50, 50, 50), data->GetSourceBounds().m_Extent) << "an unchanged build leaves the stored bounds";
    const dynamic_array<uint64_t>& after = world.manager->FindInstance(id)->tileRefs;
    ASSERT_EQ(refs.size(), after.size());
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_EQ(refs[i], after[i]);
}

TEST(RuntimeNavMeshBuilder, ChangingOneInputsAreaRebuildsOnlyItsTiles)
{
    BuildWorld world;
    NavMeshBuildSettings settings;
    settings.manualTileSize = 1;
    settings.tileSize = 32;
    // Tiles are 32 / 6 units wide: two islands far apart touch different tiles.
    std::vector<NavMeshBuildSource> sources = {BoxSource(Vector3f(-20, 0, 0), Vector3f(4, 0.2f, 4)), BoxSource(Vector3f(20, 0, 0), Vector3f(4, 0.2f, 4))};
    // The boxes cover x from -22 to -18 and from 18 to 22, and a tile is 32 / 6 = 5.33 units wide,
    // so the gap of 36 units keeps their tiles apart.
    NavMeshData* data = BuildOnce(world, sources, settings);
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_NE(0, id);
    std::vector<Hash128> hashesBefore;
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
        hashesBefore.push_back(tile.m_Hash);
    const std::vector<const uint8_t*> blobsBefore = BlobAddresses(*data);
    EXPECT_EQ(0, AreaAt(*world.manager, Vector3f(20, 0.1f, 0)));

    // The geometry stays as it was. A hash taken over the shape alone would miss this change and
    // keep the old area.
    sources[1].area = 2;
    ASSERT_TRUE(UpdateNavMeshData(data, settings, sources.data(), 2, BuildBounds()));
    ASSERT_EQ(blobsBefore.size(), data->GetNavMeshTiles().size());
    int kept = 0, rebuilt = 0;
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
    {
        // A hash that was there before marks a kept tile, whose bytes must then sit at an old
        // address. Both counts have to end above zero, or a full rebuild or no rebuild at all
        // would pass.
        const bool same = std::find(hashesBefore.begin(), hashesBefore.end(), tile.m_Hash) != hashesBefore.end();
        kept += same ? 1 : 0;
        rebuilt += same ? 0 : 1;
        if (same)
            EXPECT_NE(blobsBefore.end(), std::find(blobsBefore.begin(), blobsBefore.end(), tile.m_MeshData.data())) << "kept tiles keep their bytes";
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(rebuilt, 0);
    // The data was not added to the manager again, so the 2 can only come from the update
    // replacing tiles on the existing instance.
    EXPECT_EQ(2, AreaAt(*world.manager, Vector3f(20, 0.1f, 0))) << "the surface shows the rebuilt tiles";
    EXPECT_EQ(0, AreaAt(*world.manager, Vector3f(-20, 0.1f, 0)));
}

TEST(RuntimeNavMeshBuilder, ModifierBoxesLetTheHigherAreaWinInEitherOrderAndNotWalkableWinsAll)
{
    // This box covers x from -4 to 0 and the next one from -2 to 2, so they overlap between -2 and
    // 0.
    const NavMeshBuildSource two = BoxSource(Vector3f(-2, 0, 0), Vector3f(4, 2, 8), 2, kNavMeshSourceModifierBox);
    const NavMeshBuildSource three = BoxSource(Vector3f(0, 0, 0), Vector3f(4, 2, 8), 3, kNavMeshSourceModifierBox);
    // Runs both orders, since a rule that let the later source win would pass in one of them.
    for (bool threeFirst : {false, true})
    {
        BuildWorld world;
        std::vector<NavMeshBuildSource> sources = {kGround};
        if (threeFirst)
            sources.push_back(three), sources.push_back(two);
        else
            sources.push_back(two), sources.push_back(three);
        NavMeshData* data = BuildOnce(world, sources);
        ASSERT_NE(0, world.manager->AddNavMeshData(data));
        // The four points take the cases in turn: -3.5 lies in the first box alone, -1 in both, 1
        // in the second alone and 3.5 in neither, where the ground keeps its area 0.
        EXPECT_EQ(2, AreaAt(*world.manager, Vector3f(-3.5f, 0.1f, 0))) << threeFirst;
        EXPECT_EQ(3, AreaAt(*world.manager, Vector3f(-1, 0.1f, 0))) << threeFirst;
        EXPECT_EQ(3, AreaAt(*world.manager, Vector3f(1, 0.1f, 0))) << threeFirst;
        EXPECT_EQ(0, AreaAt(*world.manager, Vector3f(3.5f, 0.1f, 0))) << threeFirst;
    }

    // A Not Walkable box makes nothing walkable; a Not Walkable modifier cuts a hole.
    BuildWorld world;
    EXPECT_EQ(0, Summarize(*BuildOnce(world, {BoxSource(Vector3f(0, 0, 0), Vector3f(10, 0.2f, 10), 1)})).polygons);
    NavMeshData* holed = BuildOnce(world, {kGround, BoxSource(Vector3f(0, 0, 0), Vector3f(3, 2, 3), 1, kNavMeshSourceModifierBox)});
    ASSERT_NE(0, world.manager->AddNavMeshData(holed));
    // The hole spans -1.5 to 1.5, so its centre is too far from the rim for the search and AreaAt
    // gives -1. The next point, at 3.5, lies between the hole and the outer border at 4.5.
    EXPECT_EQ(-1, AreaAt(*world.manager, Vector3f(0, 0.1f, 0)));
    EXPECT_EQ(0, AreaAt(*world.manager, Vector3f(3.5f, 0.1f, 3.5f)));
}

TEST(RuntimeNavMeshBuilder, TilesWithoutWalkableSurfaceAreEmptyHeaders)
{
    BuildWorld world;
    // A wall: its top is narrower than the agent, so erosion leaves nothing.
    NavMeshData* data = BuildOnce(world, {BoxSource(Vector3f(0, 1, 0), Vector3f(0.2f, 2, 6))});
    // Without this check an empty tile list would let the loop below pass with nothing tested.
    ASSERT_FALSE(data->GetNavMeshTiles().empty());
    for (const NavMeshTileData& tile : data->GetNavMeshTiles())
    {
        ASSERT_EQ(sizeof(NavMeshTileHeader), tile.m_MeshData.size());
        NavMeshTileHeader header;
        // Copied out before reading, because a byte buffer does not promise the alignment of the
        // header.
        std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
        EXPECT_EQ(kNavMeshMagic, header.magic);
        EXPECT_EQ(kNavMeshVersion, header.version);
        EXPECT_EQ(0, header.polyCount);
    }
    // Empty tiles still load.
    EXPECT_NE(0, world.manager->AddNavMeshData(data));
}

TEST(RuntimeNavMeshBuilder, NoInputInTheBoundsRemovesEveryTile)
{
    BuildWorld world;
    NavMeshData* data = BuildOnce(world, {kGround});
    const int32_t id = world.manager->AddNavMeshData(data);
    ASSERT_FALSE(data->GetNavMeshTiles().empty());
    // The box at x = 500 lies far outside bounds that reach 50 units. Having nothing to build
    // still counts as success: the update returns true, and both the stored tiles and the
    // references on the instance go away.
    const NavMeshBuildSource far = BoxSource(Vector3f(500, 0, 0), Vector3f(1, 1, 1));
    ASSERT_TRUE(UpdateNavMeshData(data, NavMeshBuildSettings(), &far, 1, BuildBounds()));
    EXPECT_TRUE(data->GetNavMeshTiles().empty());
    EXPECT_TRUE(world.manager->FindInstance(id)->tileRefs.empty());
    EXPECT_FALSE(UpdateNavMeshData(nullptr, NavMeshBuildSettings(), &far, 1, BuildBounds())) << "no data: refused";
}

TEST(RuntimeNavMeshBuilder, PlanningHeightRulesAndTheTileGrid)
{
    BuildWorld world(0);
    struct Case
    {
        const char* name;
        float cellSize;
        float agentHeight;
        float agentClimb;
        float boxHeight;
        float expectedCh;
    };
    // In the first row 0.05 is half the cell size. In the second, 0.05 would make 18 units 360
    // voxels tall, so the expected size is (18 + 2) / 255, from agent height plus climb. In the
    // third, 4000 / 0.05 = 80000 steps exceed 65535, so the height itself sets the size; -1 marks
    // that row.
    const Case cases[] = {
        {"default", 0.1f, 2.0f, 0.4f, 0.2f, 0.05f},
        {"tall agent", 0.1f, 18.0f, 2.0f, 0.2f, 20.0f / 255.0f},
        {"tall scene", 0.1f, 2.0f, 0.4f, 4000.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        NavMeshData* data = world.Make<NavMeshData>();
        NavMeshBuildSettings settings;
        settings.manualCellSize = 1;
        settings.cellSize = c.cellSize;
        settings.agentHeight = c.agentHeight;
        settings.agentClimb = c.agentClimb;
        NavMeshBuildTask* task = CreateNavMeshBuildTask();
        const NavMeshBuildSource source = BoxSource(Vector3f(0.5f, c.boxHeight * 0.5f, 0.5f), Vector3f(1, c.boxHeight, 1));
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(5000, 5000, 5000));
        // The inputs are collected first because planning works from what the task holds. The test
        // owns the task and destroys it at the end of the round.
        CollectBuildInputs(task, &source, 1, data->GetPosition(), data->GetRotation(), bounds);
        // Planning alone: cancelling keeps the tile jobs from running.
        task->cancelled.store(true);
        PlanNavMeshBuild(data, task, settings, bounds);
        // Taken from the planned configuration and not from boxHeight, since the expected value
        // has to follow the height that planning really used.
        const float height = task->config.bmax[1] - task->config.bmin[1];
        const float expected = c.expectedCh > 0 ? c.expectedCh : height / 65535.0f;
        EXPECT_FLOAT_EQ(expected, task->config.ch) << c.name;
        EXPECT_LE(int(std::ceil(height / task->config.ch)), 65535) << c.name;
        EXPECT_EQ(task->config.walkableRadius + 3, task->config.borderSize) << c.name;
        DestroyNavMeshBuildTask(task);
    }

    // A region whose maximum x lies on a tile boundary gets one more column of tiles without cells.
    rcConfig build = {};
    build.cs = 0.5f;
    build.tileSize = 4;
    build.borderSize = 1;
    build.bmin[0] = 0;
    build.bmax[0] = 2.0f;
    build.bmin[2] = 0;
    build.bmax[2] = 1.0f;
    rcConfig tile;
    EXPECT_TRUE(ComputeTileConfig(tile, 0, 0, build));
    EXPECT_EQ(4 + 2, tile.width);
    EXPECT_FLOAT_EQ(-0.5f, tile.bmin[0]);
    // A tile is 4 * 0.5 = 2 units wide, so column 1 starts at x = 2, exactly the region's maximum,
    // and has no cells left. Column 0 above has 4 cells plus one border cell on either side, which
    // moves its minimum to -0.5.
    EXPECT_FALSE(ComputeTileConfig(tile, 1, 0, build));
}

TEST(RuntimeNavMeshBuilder, AnUnknownShapeIsReportedAndSkipped)
{
    BuildWorld world;
    LogTestCapture capture;
    NavMeshBuildSource odd = BoxSource(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    odd.shape = 9;
    NavMeshBuildSource missingMesh = BoxSource(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    missingMesh.shape = kNavMeshSourceMesh;
    const std::vector<NavMeshBuildSource> sources = {kGround, odd, missingMesh};
    NavMeshData* data = BuildOnce(world, sources);
    EXPECT_GT(Summarize(*data).polygons, 0);
    // The messages are not in source order: the missing mesh at index 2 is reported before the
    // unknown shape at index 1. The ground must be built in spite of both.
    EXPECT_EQ((std::vector<std::string>{"RuntimeNavMeshBuilder. Source Mesh missing at index: 2", "RuntimeNavMeshBuilder. Unknown source type: 9\n"}),
        capture.ListenedTexts());
}

TEST(RuntimeNavMeshBuilder, OneAndManyWorkersGiveIdenticalBlobsAndHashes)
{
    const std::vector<NavMeshBuildSource> sources = {kGround, BoxSource(Vector3f(12, 0.5f, 3), Vector3f(6, 1, 6)),
        BoxSource(Vector3f(-10, 0, -12), Vector3f(8, 0.2f, 8), 2), BoxSource(Vector3f(0, 0, 0), Vector3f(3, 2, 3), 3, kNavMeshSourceModifierBox)};
    NavMeshBuildSettings settings;
    settings.manualTileSize = 1;
    // 48 cells of 1/6 make tiles 8 units wide, which splits the sources over several tile jobs.
    settings.tileSize = 48;
    std::vector<std::vector<uint8_t>> reference;
    std::vector<Hash128> referenceHashes;
    for (int workers : {1, 4, 0})
    {
        BuildWorld world(workers);
        NavMeshData* data = BuildOnce(world, sources, settings);
        std::vector<std::vector<uint8_t>> blobs;
        std::vector<Hash128> hashes;
        for (const NavMeshTileData& tile : data->GetNavMeshTiles())
        {
            // The bytes are copied because this round's world ends with the loop body, while the
            // reference has to outlive it.
            blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
            hashes.push_back(tile.m_Hash);
        }
        // The first round, with one worker, becomes the reference. The vectors compare element by
        // element, so the order of the tiles must agree as well as their contents.
        if (reference.empty())
        {
            reference = blobs;
            referenceHashes = hashes;
            EXPECT_GT(reference.size(), 2u);
            continue;
        }
        EXPECT_EQ(reference, blobs) << workers << " workers";
        EXPECT_EQ(referenceHashes, hashes) << workers << " workers";
    }
}

TEST(RuntimeNavMeshBuilder, AsynchronousBuildsCompleteInTheFrameUpdateAndASecondCancelsTheFirst)
{
    BuildWorld world;
    NavMeshManager& manager = *world.manager;
    NavMeshData* data = world.Make<NavMeshData>();
    // Added while it has no tiles, so the references checked at the end must come from the
    // asynchronous update.
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(0, id);
    NavMeshBuildOperation* first = UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), &kGround, 1, BuildBounds());
    const NavMeshBuildSource shifted = BoxSource(Vector3f(20, 0, 0), Vector3f(10, 0.2f, 10));
    NavMeshBuildOperation* second = UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), &shifted, 1, BuildBounds());
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, first->data.load()) << "the second request cancelled the first";
    float lastProgress = 0.0f;
    while (!first->IsDone() || !second->IsDone())
    {
        // Progress is read while the tile jobs run; it never falls.
        const float progress = second->GetProgress();
        EXPECT_GE(progress, lastProgress);
        lastProgress = progress;
        // Finished operations are completed here, so without this call the loop would not end.
        manager.GetBuildQueue()->Update();
    }
    EXPECT_EQ(1.0f, first->GetProgress());
    EXPECT_EQ(1.0f, second->GetProgress());
    EXPECT_EQ(0, manager.GetBuildQueue()->GetOperationCount());
    const TileSummary summary = Summarize(*data);
    EXPECT_GT(summary.polygons, 0);
    // The shifted box spans x from 15 to 25 and its walkable part starts near 15.5. Tiles of the
    // first request would reach down to about -4.5.
    EXPECT_GT(summary.bmin[0], 14.0f) << "only the second build was applied";
    EXPECT_FALSE(manager.FindInstance(id)->tileRefs.empty());
    // The returned operations carry a reference for the caller, which is given back once nothing
    // reads them.
    first->Release();
    second->Release();
}

TEST(RuntimeNavMeshBuilder, CancelDuringPlanningAndDestroyingTheDataLeaveNothingBehind)
{
    // Planning runs on its own thread, so the moment at which the cancel meets it varies. Many
    // rounds cover more of these timings; even rounds cancel and odd rounds destroy the data.
    for (int round = 0; round < 40; ++round)
    {
        BuildWorld world;
        NavMeshManager& manager = *world.manager;
        NavMeshData* data = world.Make<NavMeshData>();
        NavMeshBuildOperation* operation = UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), &kGround, 1, BuildBounds());
        ASSERT_NE(nullptr, operation);
        if (round % 2 == 0)
            manager.GetBuildQueue()->Cancel(data);
        else
        {
            // Destroying the data waits for a planning that may still read it.
            world.Forget(data);
            DeleteObject(data);
            data = nullptr;
        }
        // A cancelled operation still needs Update to become done.
        while (!operation->IsDone())
            manager.GetBuildQueue()->Update();
        if (data != nullptr)
            EXPECT_TRUE(data->GetNavMeshTiles().empty()) << "a cancelled build leaves the data untouched";
        operation->Release();
    }
}

TEST(RuntimeNavMeshBuilder, ClearDropsOperationsWithoutWaiting)
{
    BuildWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    NavMeshBuildOperation* operation = UpdateNavMeshDataAsync(data, NavMeshBuildSettings(), &kGround, 1, BuildBounds());
    world.manager->GetBuildQueue()->Cancel(data);
    world.manager->GetBuildQueue()->Clear();
    // No Update ran in between, so Clear alone has to empty the list, the cancelled operation
    // included.
    EXPECT_EQ(0, world.manager->GetBuildQueue()->GetOperationCount());
    // The caller's reference keeps the operation; the planning job holds its own until it returns.
    operation->Release();
}

TEST(RuntimeNavMeshBuilder, MeshSourcesBuildLikeTheirBoxAndUnreadableMeshesAreSkipped)
{
    BuildWorld world;
    // The top of the ground box as a mesh: two triangles at y 0.1, wound to face up.
    Mesh* mesh = world.Make<Mesh>();
    mesh->Reset();
    const Vector3f corners[4] = {Vector3f(-5, 0.1f, -5), Vector3f(-5, 0.1f, 5), Vector3f(5, 0.1f, 5), Vector3f(5, 0.1f, -5)};
    mesh->SetVertices(corners, 4);
    // Both triangles share the diagonal from corner 0 to corner 2, so together they cover the
    // square from -5 to 5.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, true, 0));
    mesh->SetIsReadable(true);
    NavMeshBuildSource source = BoxSource(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    source.shape = kNavMeshSourceMesh;
    // The source names its mesh by instance ID; the box size of zero above plays no part in the
    // shape.
    source.instanceID = mesh->GetInstanceID();
    const TileSummary fromMesh = Summarize(*BuildOnce(world, {source}));
    const TileSummary fromBox = Summarize(*BuildOnce(world, {kGround}));
    EXPECT_GT(fromMesh.polygons, 0);
    // Within one voxel: the box's side faces add spans along its edges that the plane lacks.
    const float cell = 1.0f / 6.0f + 1e-3f;
    for (int k : {0, 2})
    {
        EXPECT_NEAR(fromBox.bmin[k], fromMesh.bmin[k], cell);
        EXPECT_NEAR(fromBox.bmax[k], fromMesh.bmax[k], cell);
    }

    // BuildOnce uses new data, so no tile of the readable mesh can be kept. The build itself still
    // succeeds, with no polygons and one message.
    mesh->SetIsReadable(false);
    LogTestCapture capture;
    EXPECT_EQ(0, Summarize(*BuildOnce(world, {source})).polygons);
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_NE(std::string::npos, capture.ListenedTexts()[0].find("does not allow read access"));
}
