// The crowd's frame: 500 agents walking over a 100 m mesh (4 x 4 tiles from our tile writer,
// with holes) against the raw queries a frame of theirs issues, run in a plain loop; and the
// same crowd split into 16 jobs on 4 workers against one job.
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    constexpr int kAgents = 500;
    constexpr float kDt = 1.0f / 30.0f;

    // Tiles of 5 x 5 quads of 5 m, every seventh quad left out.
    std::unique_ptr<CrowdTest::CrowdWorld> MakeWorld()
    {
        NavMeshTest::GridOptions o;
        o.quadsX = o.quadsZ = 5;
        o.quadCells = 10;
        return std::make_unique<CrowdTest::CrowdWorld>(4, 4, o, [](int tx, int tz, int i, int j) { return ((tx * 5 + i) * 3 + (tz * 5 + j) * 5) % 7 == 0; });
    }

    struct Lcg
    {
        uint32_t seed = 987654321u;
        float Next()
        {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        }
        Vector3f Point() { return Vector3f(2.0f + 96.0f * Next(), 0, 2.0f + 96.0f * Next()); }
    };

    struct WalkingCrowd
    {
        std::unique_ptr<CrowdTest::CrowdWorld> world = MakeWorld();
        std::vector<CrowdHandle> agents;
        Lcg random;

        WalkingCrowd()
        {
            CrowdManager& crowd = world->crowd;
            crowd.SetPathfindingIterationsPerFrame(400);
            while (int(agents.size()) < kAgents)
            {
                const CrowdHandle h = crowd.AddAgent(random.Point(), ~0u, 0, CrowdTest::AgentParams(0.4f, 3.5f));
                if (h != 0 && crowd.RequestMoveTarget(h, random.Point()))
                    agents.push_back(h);
            }
            // Settle the searches so that the measured frames walk.
            for (int i = 0; i < 60; ++i)
                Step();
        }

        void Step()
        {
            CrowdManager& crowd = world->crowd;
            crowd.Update(kDt);
            for (CrowdHandle h : agents)
            {
                const CrowdAgent* agent = crowd.GetAgent(h);
                if (agent->state == kAgentStateIdle || agent->remainingDistance < 0.5f)
                    crowd.RequestMoveTarget(h, random.Point());
            }
        }
    };

    void RunCrowd(benchmark::State& state, int workers)
    {
        CreateJobQueue("Crowd Bench", "Crowd Bench Worker", workers < 1 ? 1 : workers);
        {
            WalkingCrowd crowd;
            // Workers 0 asks for one job (the split of a job system without workers).
            crowd.world->crowd.SetJobWorkerCountOverride(workers);
            for (auto _ : state)
                crowd.Step();
            state.counters["jobs"] = float(crowd.world->crowd.GetLastJobCount());
        }
        DestroyJobQueue();
    }
}

void BM_CrowdUpdate500(benchmark::State& state) { RunCrowd(state, 0); }
BENCHMARK(BM_CrowdUpdate500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The queries of one crowd frame issued straight: per agent a nearest polygon, a ray cast and a
// slide from its position, and two corner searches along its corridor.
void BM_CrowdUpdate500_RawQueriesBaseline(benchmark::State& state)
{
    CreateJobQueue("Crowd Bench", "Crowd Bench Worker", 1);
    {
        WalkingCrowd crowd;
        CrowdManager& crowdManager = crowd.world->crowd;
        NavMeshQuery query;
        query.Init(&crowd.world->world.mesh, 512);
        const NavMeshQueryFilter filter;
        const Vector3f extents(8, 6, 8);
        for (auto _ : state)
        {
            for (CrowdHandle h : crowd.agents)
            {
                const CrowdAgent* agent = crowdManager.GetAgent(h);
                const PathCorridor& corridor = agent->corridor;
                const Vector3f next = agent->position + agent->velocity * kDt;
                NavMeshPolyRef ref = 0;
                Vector3f nearest;
                query.FindNearestPoly(agent->position, extents, filter, &ref, &nearest);
                NavMeshRaycastHit hit;
                NavMeshPolyRef crossed[32];
                int crossedCount = 0;
                const Vector3f ahead = agent->cornerCount > 0 ? agent->cornerVerts[agent->cornerCount - 1] : corridor.GetTarget();
                query.Raycast(corridor.GetFirstPoly(), corridor.GetPosition(), ahead, filter, &hit, crossed, &crossedCount, 32);
                NavMeshPolyRef visited[16];
                int visitedCount = 0;
                Vector3f reached;
                query.SlideAlongSurface(corridor.GetFirstPoly(), corridor.GetPosition(), next, filter, &reached, visited, &visitedCount, 16);
                Vector3f verts[4];
                uint8_t flags[4];
                NavMeshPolyRef polys[4];
                int count = 0;
                for (int k = 0; k < 2; ++k)
                    query.CalculateCorners(corridor.GetPosition(), corridor.GetTarget(), corridor.GetPath(), corridor.GetPathCount(), verts, flags, polys, &count, 4);
                benchmark::DoNotOptimize(count + visitedCount + crossedCount);
            }
            benchmark::ClobberMemory();
        }
    }
    DestroyJobQueue();
}
BENCHMARK(BM_CrowdUpdate500_RawQueriesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 agents on 4 workers split into 16 jobs.
void BM_CrowdUpdate500_16JobsOn4Workers(benchmark::State& state) { RunCrowd(state, 4); }
BENCHMARK(BM_CrowdUpdate500_16JobsOn4Workers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on 1 worker in one job (the 16-job run's baseline).
void BM_CrowdUpdate500_16JobsOn4Workers_OneJobBaseline(benchmark::State& state) { RunCrowd(state, 0); }
BENCHMARK(BM_CrowdUpdate500_16JobsOn4Workers_OneJobBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
