// A crowd on a real tile mesh written by our own tile writer: a grid of tiles of quads in one
// surface, the crowd made as the navigation manager makes it.
#pragma once

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"

#include <functional>
#include <vector>

namespace CrowdTest
{
    using namespace NavMeshTest;

    // The four avoidance sets above the template, as the navigation manager sets them.
    inline void ConfigureAvoidance(CrowdManager& crowd)
    {
        const uint8_t adaptive[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            ObstacleAvoidanceParams params = crowd.GetObstacleAvoidanceParams(0);
            params.adaptiveDivisions = adaptive[i][0];
            params.adaptiveRings = adaptive[i][1];
            params.adaptiveDepth = adaptive[i][2];
            crowd.SetObstacleAvoidanceParams(i + 1, params);
        }
    }

    inline CrowdAgentParams AgentParams(float radius = 0.5f, float maxSpeed = 3.5f)
    {
        CrowdAgentParams p{};
        p.radius = radius;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = maxSpeed;
        p.stoppingDistance = 0.0f;
        p.priority = 49;
        p.updateFlags = kUpdateObstacleAvoidance | kUpdateAutoTraverseOffMeshLink | kUpdateAutoBraking | kUpdateAutoRepath;
        p.avoidanceType = 4;
        return p;
    }

    // Tiles of base's quads; hole (tile x, tile z, quad i, quad j) leaves quads out.
    struct CrowdWorld
    {
        World world;
        int surface = 0;
        GridOptions options;
        std::vector<NavMeshPolyRef> tiles;
        std::vector<std::vector<uint8_t>> blobs;
        CrowdManager crowd;

        explicit CrowdWorld(int tilesX = 4, int tilesZ = 4, GridOptions base = GridOptions(), std::function<bool(int, int, int, int)> hole = nullptr) : options(base)
        {
            surface = world.AddSurface(GridSettings(base));
            for (int tz = 0; tz < tilesZ; ++tz)
                for (int tx = 0; tx < tilesX; ++tx)
                {
                    GridOptions o = base;
                    o.tileX = tx;
                    o.tileY = tz;
                    if (hole)
                        o.hole = [hole, tx, tz](int i, int j) { return hole(tx, tz, i, j); };
                    blobs.push_back(MakeGridMesh(o).Write());
                    tiles.push_back(world.LoadOrZero(blobs.back(), surface));
                }
            crowd.Init(4);
            ConfigureAvoidance(crowd);
            crowd.InitQueries(&world.mesh, nullptr, 4096);
        }

        float TileWidth() const { return NavMeshTest::TileWidth(options); }

        void Run(int frames, float dt = 0.1f)
        {
            for (int i = 0; i < frames; ++i)
                crowd.Update(dt);
        }
    };
}
