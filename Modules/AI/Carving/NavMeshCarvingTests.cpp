// The carving manager through the navigation manager, on data from our own tile writer: tiles
// carved under resting obstacles, restored when they leave, surfaces carved as they are added,
// runs that repeat bit for bit, and jobs on worker threads while data comes and goes.
#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Carving/CarveTestSupport.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <map>

using namespace NavMeshTest;

namespace
{
    // The polygon count of the loaded tile at each tile coordinate; -1 when none is loaded there.
    std::map<std::pair<int, int>, int> LoadedPolygons(const NavMesh& mesh)
    {
        // A coordinate without a loaded tile gets no entry at all, which the test of the fully
        // covered tile checks with count.
        std::map<std::pair<int, int>, int> out;
        for (uint32_t i = 0; i < mesh.GetTileCapacity(); ++i)
            if (const NavMeshTileHeader* h = mesh.GetTile(i)->header)
                out[{h->x, h->y}] = h->polyCount;
        return out;
    }

    // Copies the bytes of the loaded tiles in slot order, so comparing two results also compares
    // which slot each tile landed in.
    std::vector<std::vector<uint8_t>> LoadedTileBytes(const NavMesh& mesh)
    {
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t i = 0; i < mesh.GetTileCapacity(); ++i)
        {
            const NavMeshTile* tile = mesh.GetTile(i);
            if (tile->header != nullptr)
                out.emplace_back(tile->data, tile->data + tile->dataSize);
        }
        return out;
    }

    // Carving, shape and place are set before the manager learns of the obstacle, so the first
    // collection already sees the finished box. The index returned through the reference is what
    // RemoveObstacle takes later.
    NavMeshObstacle* CarvingBox(NavigationWorld& world, const Vector3f& centre, int& index)
    {
        NavMeshObstacle* obstacle = world.Make<NavMeshObstacle>();
        obstacle->SetCarving(true);
        obstacle->SetShape(kNavMeshObstacleBox);
        obstacle->SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
        obstacle->SetCenter(centre);
        world.manager->AddObstacle(obstacle, index);
        return obstacle;
    }

    // One frame as the player loop runs it: the obstacle slot, then the next navigation update.
    void Frame(NavMeshManager& manager)
    {
        // This step makes the requests and starts the jobs; the tiles change in the Update that
        // follows. Swapping the two would delay each change by a frame.
        manager.UpdateObstacleSlot();
        manager.Update();
    }

    std::pair<int, int> Tile(int x, int z) { return {x, z}; }

    NavMeshBuildSource Ground(float x, float z, float size)
    {
        NavMeshBuildSource s = {};
        // An identity matrix, with the translation in elements 12 to 14. A box 0.2 thick centred
        // at y = -0.1 has its top at height 0.
        s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
        s.transform[12] = x;
        s.transform[13] = -0.1f;
        s.transform[14] = z;
        s.size[0] = s.size[2] = size;
        s.size[1] = 0.2f;
        s.shape = kNavMeshSourceBox;
        return s;
    }

    // Two by two tiles. The tests place obstacles on the understanding that the inner borders run
    // at x = 8 and z = 8.
    const std::vector<std::pair<int, int>> kGrid = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
}

TEST(NavMeshCarving, TilesUnderARestingObstacleAreCarvedAndRestoredWhenItLeaves)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData(kGrid));
    const NavMesh& mesh = *manager.GetNavMesh();
    // Taken before there is any obstacle, as the state that restored tiles must return to.
    const std::map<std::pair<int, int>, int> baked = LoadedPolygons(mesh);
    ASSERT_EQ(4u, baked.size());

    int index = -1;
    NavMeshObstacle* obstacle = CarvingBox(world, Vector3f(4, 0.5f, 4), index);
    manager.UpdateObstacleSlot();
    ASSERT_EQ(1u, manager.GetCarving()->GetRequestCount()) << "only the tile under the new bounds";
    EXPECT_EQ(0, manager.GetCarving()->GetRequest(0).tileIndex);
    EXPECT_EQ(baked, LoadedPolygons(mesh)) << "results wait for the next navigation update";
    manager.Update();
    std::map<std::pair<int, int>, int> now = LoadedPolygons(mesh);
    // Cutting a hole splits the polygons around it, so a higher count shows that the tile was
    // carved.
    EXPECT_GT(now[Tile(0, 0)], baked.at(Tile(0, 0)));
    EXPECT_EQ(baked.at(Tile(1, 1)), now[Tile(1, 1)]);

    // Moved to the far tile: the old one goes back to its baked bytes, the new one is carved.
    obstacle->SetCenter(Vector3f(12, 0.5f, 12));
    // Two requests: the old bounds force the first tile although no shape is left over it, and the
    // new bounds reach the far one.
    manager.UpdateObstacleSlot();
    EXPECT_EQ(2u, manager.GetCarving()->GetRequestCount());
    manager.Update();
    now = LoadedPolygons(mesh);
    EXPECT_EQ(baked.at(Tile(0, 0)), now[Tile(0, 0)]);
    EXPECT_GT(now[Tile(1, 1)], baked.at(Tile(1, 1)));

    // Unchanged obstacles make no requests.
    manager.UpdateObstacleSlot();
    // The Update before has cleared the two earlier requests, and the version seen matches the
    // obstacle's, so nothing is collected.
    EXPECT_EQ(0u, manager.GetCarving()->GetRequestCount());
    manager.Update();

    manager.RemoveObstacle(index);
    // One frame is enough: the removal left the obstacle's last bounds dirty, and they force the
    // tile's restoration.
    Frame(manager);
    EXPECT_EQ(baked, LoadedPolygons(mesh));
}

TEST(NavMeshCarving, ASurfaceAddedUnderStandingObstaclesIsCarvedAtOnce)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    int first = -1, second = -1;
    CarvingBox(world, Vector3f(4, 0.5f, 4), first);
    CarvingBox(world, Vector3f(12, 0.5f, 4), second);
    // The obstacles stand before there is any surface, and no frame is run before the check, so
    // the carving has to happen within this call.
    manager.AddNavMeshData(world.MakeGridData(kGrid));
    std::map<std::pair<int, int>, int> now = LoadedPolygons(*manager.GetNavMesh());
    // A baked tile of this grid has 16 polygons, the count that the untouched tile below must
    // keep.
    EXPECT_GT(now[Tile(0, 0)], 16);
    EXPECT_GT(now[Tile(1, 0)], 16);
    EXPECT_EQ(16, now[Tile(0, 1)]);
}

TEST(NavMeshCarving, AnObstacleOverTheWholeTileLeavesItEmpty)
{
    NavigationWorld world;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData(kGrid));
    int index = -1;
    NavMeshObstacle* obstacle = CarvingBox(world, Vector3f(4, 0.5f, 4), index);
    // The box now spans 0.1 to 7.9 on x and z, which leaves just a thin rim of the tile, and
    // carving takes that as well.
    obstacle->SetExtents(Vector3f(3.9f, 0.5f, 3.9f));
    Frame(manager);
    // A tile with nothing left is removed, not loaded with zero polygons, so its key is missing.
    EXPECT_EQ(0u, LoadedPolygons(*manager.GetNavMesh()).count(Tile(0, 0)));
    manager.RemoveObstacle(index);
    Frame(manager);
    EXPECT_EQ(16, LoadedPolygons(*manager.GetNavMesh())[Tile(0, 0)]);
}

TEST(NavMeshCarving, RunsFromFreshStateGiveIdenticalTiles)
{
    // Each call makes its own world, so no slot, version or loaded tile carries over from the
    // first run to the second.
    auto run = [] {
        NavigationWorld world;
        NavMeshManager& manager = *world.manager;
        manager.AddNavMeshData(world.MakeGridData(kGrid));
        int a = -1, b = -1, c = -1;
        // The first box straddles the border at x = 8 and the second stands near the corner where
        // the four tiles meet, so neighbouring tiles are cut by the same shapes. The third lies
        // inside one tile.
        CarvingBox(world, Vector3f(7.8f, 0.5f, 4), a);
        CarvingBox(world, Vector3f(8.3f, 0.5f, 8.1f), b);
        CarvingBox(world, Vector3f(3, 0.5f, 11), c);
        Frame(manager);
        return LoadedTileBytes(*manager.GetNavMesh());
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Two runs that both lost their tiles would also compare equal, so the count is checked too.
    EXPECT_EQ(4u, first.size());
}

TEST(NavMeshCarving, JobsOnWorkersWhileDataComesAndGoesAndASurfaceIsRebuilt)
{
    // One worker runs the jobs one after another beside the main thread; four can also run them
    // beside each other.
    for (int workers : {1, 4})
    {
        CreateJobQueue("Carving Jobs", "Carving Worker", workers);
        {
            // The world lives in an inner block so that it is gone, its jobs waited for, before
            // the queue is destroyed.
            NavigationWorld world;
            NavMeshManager& manager = *world.manager;
            manager.AddNavMeshData(world.MakeGridData(kGrid));
            // A surface of the runtime builder, rebuilt synchronously by the "script" below.
            NavMeshData* built = world.Make<NavMeshData>();
            const AABB buildBounds(Vector3f(30, 0, 5), Vector3f(6, 2, 6));
            NavMeshBuildSource ground = Ground(30, 5, 10);
            ASSERT_TRUE(UpdateNavMeshData(built, NavMeshBuildSettings(), &ground, 1, buildBounds));
            manager.AddNavMeshData(built);
            std::vector<NavMeshObstacle*> obstacles;
            std::vector<int> indices(7, -1);
            // A diagonal row of boxes from (2, 3) to (14.5, 11.5) across the grid; the seventh
            // stands on the built surface.
            for (int i = 0; i < 6; ++i)
                obstacles.push_back(CarvingBox(world, Vector3f(2.0f + 2.5f * float(i), 0.5f, 3.0f + 1.7f * float(i)), indices[i]));
            obstacles.push_back(CarvingBox(world, Vector3f(30, 0.5f, 5), indices[6]));
            // The first six obstacles take turns to move, one a frame. Frame 4 puts its box at x =
            // 28 % 15 + 0.5 = 13.5 and z = 20 % 15 + 0.5 = 5.5, so tiles keep being both carved
            // and restored.
            for (int frame = 0; frame < 60; ++frame)
            {
                // Jobs are in flight after the obstacle slot; scripts then change the data.
                obstacles[frame % 6]->SetCenter(Vector3f(float((frame * 7) % 15) + 0.5f, 0.5f, float((frame * 5) % 15) + 0.5f));
                manager.UpdateObstacleSlot();
                if (frame % 4 == 1)
                {
                    // Rebuilds fall on frames 1, 5, 9 and so on, where the size alternates between
                    // 10.25 and 11.25, so each one changes the geometry. Both sizes fit the build
                    // bounds of 12.
                    ground = Ground(30, 5, 10.0f + 0.25f * float(frame % 8));
                    ASSERT_TRUE(UpdateNavMeshData(built, NavMeshBuildSettings(), &ground, 1, buildBounds));
                }
                if (frame % 3 == 0)
                {
                    // Data is added and removed again between starting the jobs and applying them,
                    // so loading and unloading meet jobs in flight.
                    const int32_t id = manager.AddNavMeshData(world.MakeGridData({{2, 0}}));
                    manager.RemoveNavMeshData(id);
                }
                manager.Update();
                for (uint32_t i = 0; i < manager.GetNavMesh()->GetTileCapacity(); ++i)
                {
                    const NavMeshTile* tile = manager.GetNavMesh()->GetTile(i);
                    // The carved tile writer stores a node count of 0, which picks out its tiles
                    // here. The checker answers with an empty text when it finds nothing wrong.
                    if (tile->header != nullptr && tile->header->bvNodeCount == 0)
                        ASSERT_EQ("", CarveTest::CheckCarvedTile(tile->data, tile->dataSize, nullptr, 0, 2.0f, 0.5f)) << "frame " << frame;
                }
            }
        }
        DestroyJobQueue();
    }
}
