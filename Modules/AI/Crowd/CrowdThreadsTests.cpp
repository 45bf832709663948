// The crowd's job split does not change its results: one scenario run with no job queue and
// with 1 and 3 workers gives every agent the same position and velocity, bit for bit.
#include "Modules/AI/Crowd/CrowdManager.h"

#include "Modules/AI/Crowd/CrowdTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace CrowdTest;

namespace
{
    // ManyJobsAgreeWithOne compares whole records by their bytes, so a new field that brings
    // padding with it would let unset bytes decide the result.
    struct AgentState
    {
        Vector3f position;
        Vector3f velocity;
    };

    // 20 agents crossing a 4 x 4 tile mesh (a gap in its middle column bridged by a link)
    // between two obstacles; workers < 0 runs without a job queue.
    std::vector<AgentState> RunScenario(int workers, int frames, int* jobsSeen)
    {
        // Update asks for the job queue in each frame, so creating one here is all it takes to
        // switch the run from the calling thread to jobs.
        if (workers >= 0)
            CreateJobQueue("Crowd Jobs", "Crowd Worker", workers);
        std::vector<AgentState> states;
        {
            // The hole test ignores the tile's z index, so the quads are missing from the second
            // tile column in every row of tiles.
            CrowdWorld w(4, 4, GridOptions(), [](int tx, int, int i, int j) { return tx == 1 && i == 3 && j < 2; });
            w.world.mesh.AddOffMeshLink(LinkDesc(Vector3f(13, 0, 1), Vector3f(17, 0, 1), true), 0.5f, 0.4f);
            const CrowdHandle box = w.crowd.AddObstacle();
            w.crowd.SetObstacleMotion(box, Vector3f(16, 1, 16), Vector3f(0.2f, 0, 0));
            w.crowd.SetObstacleBox(box, Vector3f(1, 1, 1.5f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
            const CrowdHandle capsule = w.crowd.AddObstacle();
            w.crowd.SetObstacleMotion(capsule, Vector3f(10, 1, 22), Vector3f::zero);
            w.crowd.SetObstacleCapsule(capsule, Vector3f(0.6f, 1, 0.6f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
            std::vector<CrowdHandle> agents;
            for (int i = 0; i < 20; ++i)
            {
                const float row = float(i % 5), column = float(i / 5);
                // Radius, speed and priority repeat with different periods, which mixes the
                // agents. Unequal priorities matter because an agent leaves less important ones
                // out of its neighbours, so the lists are not symmetric.
                CrowdAgentParams params = AgentParams(0.4f + 0.05f * float(i % 3), 3.0f + 0.25f * float(i % 4));
                params.priority = uint8_t(40 + i % 3);
                agents.push_back(w.crowd.AddAgent(Vector3f(1.5f + 2.0f * column, 0, 2.0f + 6.0f * row), ~0u, 0, params));
                // Every fourth agent heads for the far side of the gap and the rest cross the
                // mesh. For i = 7, row 2 and column 1 give a start of (3.5, 0, 14) and a goal of
                // (28, 0, 18).
                const Vector3f goal = i % 4 == 0 ? Vector3f(20, 0, 1) : Vector3f(30.0f - 2.0f * column, 0, 30.0f - 6.0f * row);
                w.crowd.RequestMoveTarget(agents.back(), goal);
            }
            for (int f = 0; f < frames; ++f)
            {
                w.crowd.Update(1.0f / 30.0f);
                *jobsSeen = std::max(*jobsSeen, w.crowd.GetLastJobCount());
            }
            for (CrowdHandle h : agents)
            {
                const CrowdAgent* agent = w.crowd.GetAgent(h);
                // Copied by value, because the crowd and its records are destroyed at the end of
                // this block.
                states.push_back(AgentState{agent->position, agent->velocity});
            }
        }
        // The world's block has closed by now, so the crowd is gone before the queue its jobs ran
        // on.
        if (workers >= 0)
            DestroyJobQueue();
        return states;
    }
}

TEST(CrowdThreads, ResultsDoNotDependOnTheJobSplit)
{
    int jobsSingle = 0;
    // The run without a queue is the reference for both threaded runs.
    const std::vector<AgentState> single = RunScenario(-1, 100, &jobsSingle);
    EXPECT_EQ(1, jobsSingle);
    for (const int workers : {1, 3})
    {
        // One worker and three are both expected to reach 2 jobs, so the two passes differ in how
        // the jobs are scheduled and not in how the agents are split.
        int jobs = 0;
        const std::vector<AgentState> threaded = RunScenario(workers, 100, &jobs);
        EXPECT_EQ(2, jobs) << "20 agents make two jobs";
        ASSERT_EQ(single.size(), threaded.size());
        for (size_t i = 0; i < single.size(); ++i)
        {
            // A byte comparison is stricter than comparing floats: it also tells 0 from -0, so
            // even a change in the order of additions can show up.
            EXPECT_EQ(0, std::memcmp(&single[i].position, &threaded[i].position, sizeof(Vector3f))) << "agent " << i << ", " << workers << " workers";
            EXPECT_EQ(0, std::memcmp(&single[i].velocity, &threaded[i].velocity, sizeof(Vector3f))) << "agent " << i << ", " << workers << " workers";
        }
    }
}

TEST(CrowdThreads, ManyJobsAgreeWithOne)
{
    // 160 agents on 3 workers make 16 jobs; the same crowd without jobs moves the same way.
    auto run = [](int workers) {
        if (workers >= 0)
            CreateJobQueue("Crowd Jobs", "Crowd Worker", workers);
        std::vector<AgentState> states;
        int jobs = 0;
        {
            CrowdWorld w;
            std::vector<CrowdHandle> agents;
            for (int i = 0; i < 160; ++i)
            {
                // Twenty agents a row in eight rows, 1.5 apart. Agent 45 is at column 5, row 2, so
                // it starts at (8.25, 3.75) and goes to (22.75, 27.25); the mirrored goals send
                // the crowd through itself.
                const float x = 0.75f + 1.5f * float(i % 20), z = 0.75f + 1.5f * float(i / 20);
                agents.push_back(w.crowd.AddAgent(Vector3f(x, 0, z), ~0u, 0, AgentParams(0.3f)));
                w.crowd.RequestMoveTarget(agents.back(), Vector3f(31.0f - x, 0, 31.0f - z));
            }
            for (int f = 0; f < 40; ++f)
            {
                w.crowd.Update(1.0f / 30.0f);
                // The peak over all frames is kept, so the check covers the widest split that was
                // used.
                jobs = std::max(jobs, w.crowd.GetLastJobCount());
            }
            for (CrowdHandle h : agents)
                states.push_back(AgentState{w.crowd.GetAgent(h)->position, w.crowd.GetAgent(h)->velocity});
        }
        if (workers >= 0)
            DestroyJobQueue();
        // The job count travels with the states so that the test can show that the threaded run
        // really was split.
        return std::make_pair(jobs, states);
    };
    const auto single = run(-1);
    const auto threaded = run(3);
    EXPECT_EQ(1, single.first);
    EXPECT_EQ(16, threaded.first);
    ASSERT_EQ(single.second.size(), threaded.second.size());
    for (size_t i = 0; i < single.second.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&single.second[i], &threaded.second[i], sizeof(AgentState))) << "agent " << i;
}
