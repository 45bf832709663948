// The agents' transform write-back: 1,000 agents in 100 hierarchies written from the crowd (in
// the write-back's jobs, changes queued and consumed) against a plain loop setting the same
// positions and rotations through Transform; and 1,000 agent property reads through their
// internal call against an empty internal call of the same shape.
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int kHierarchies = 100;
    constexpr int kAgentsPerHierarchy = 10;

    // 1,000 placed agents, ten under each of 100 roots, on 4 x 4 tiles of 8 m.
    struct AgentScene
    {
        NavMeshTest::NavigationWorld world;
        SceneObjects objects;
        std::vector<NavMeshAgent*> agents;
        std::vector<Transform*> transforms;
        std::vector<CrowdAgent*> crowdAgents;

        AgentScene()
        {
            if (NavMeshAgent::GetTransformSystem() == -1)
                NavMeshAgent::InitializeClass();
            std::vector<std::pair<int, int>> tiles;
            for (int x = 0; x < 4; ++x)
                for (int z = 0; z < 4; ++z)
                    tiles.push_back({x, z});
            world.manager->AddNavMeshData(world.MakeGridData(tiles));
            for (int h = 0; h < kHierarchies; ++h)
            {
                GameObject* root = objects.MakeGameObject("root");
                for (int a = 0; a < kAgentsPerHierarchy; ++a)
                {
                    GameObject* gameObject = objects.MakeGameObject("agent", root, false);
                    const int i = h * kAgentsPerHierarchy + a;
                    gameObject->GetTransform()->SetPosition(Vector3f(0.5f + float(i % 31), 0, 0.5f + float(i / 31)));
                    NavMeshAgent* agent = objects.Make<NavMeshAgent>();
                    gameObject->AddComponentInternal(agent);
                    gameObject->Activate();
                    agents.push_back(agent);
                    transforms.push_back(gameObject->GetTransform());
                }
            }
            // The crowd's pool moves while it grows: records are reached once every agent is in.
            for (NavMeshAgent* agent : agents)
                crowdAgents.push_back(world.manager->GetCrowd()->GetAgent(agent->GetAgentHandle()));
        }

        // The crowd's result of a frame: every agent a little further along +x, heading along +x.
        void Advance(int frame)
        {
            const float step = (frame & 1) != 0 ? 0.05f : -0.05f;
            for (CrowdAgent* agent : crowdAgents)
            {
                agent->position.x += step;
                agent->velocity = Vector3f(3, 0, 0.5f * step);
            }
        }
    };

    // The write-back's jobs run on a queue of 1 or 4 workers, as in the player.
    void BM_NavAgentWriteBack(benchmark::State& state)
    {
        CreateJobQueue("Nav Agent Bench", "Nav Agent Bench Worker", int(state.range(0)));
        {
            AgentScene scene;
            int frame = 0;
            for (auto _ : state)
            {
                scene.Advance(++frame);
                scene.world.manager->WriteBackAgentTransforms(1.0f / 30.0f);
            }
            state.SetItemsProcessed(state.iterations() * int64_t(scene.agents.size()));
        }
        DestroyJobQueue();
    }
    BENCHMARK(BM_NavAgentWriteBack)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

    // The baseline: the same new positions and rotations set through Transform, queued and
    // consumed the same way.
    void BM_NavAgentWriteBackBaselineTransformSetters(benchmark::State& state)
    {
        AgentScene scene;
        const int system = NavMeshAgent::GetTransformSystem();
        int frame = 0;
        for (auto _ : state)
        {
            scene.Advance(++frame);
            for (size_t i = 0; i < scene.transforms.size(); ++i)
            {
                const Vector3f v = scene.crowdAgents[i]->velocity;
                const float yaw = std::atan2(v.x, v.z) * 0.01f * float(frame & 1);
                scene.transforms[i]->SetPositionAndRotation(scene.crowdAgents[i]->position, Quaternionf(0, std::sin(yaw), 0, std::cos(yaw)));
            }
            GetTransformChangeDispatch()->ConsumeChanges(TransformChangeDispatch::SystemBit(system));
        }
        state.SetItemsProcessed(state.iterations() * int64_t(scene.agents.size()));
    }
    BENCHMARK(BM_NavAgentWriteBackBaselineTransformSetters)->Unit(benchmark::kMicrosecond)->UseRealTime();

    // Managed stand-ins: the header, then the native object's address in the first field, as a
    // wrapper holds it.
    struct FakeWrappers
    {
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        std::vector<MonoObject*> wrappers;
        explicit FakeWrappers(const std::vector<NavMeshAgent*>& agents)
        {
            for (NavMeshAgent* agent : agents)
            {
                blocks.emplace_back(new uint8_t[kManagedFirstFieldOffset + sizeof(void*)]());
                Object* object = agent;
                std::memcpy(blocks.back().get() + kManagedFirstFieldOffset, &object, sizeof(object));
                wrappers.push_back(reinterpret_cast<MonoObject*>(blocks.back().get()));
            }
        }
    };

    typedef float (*FloatGetter)(MonoObject*);
    FloatGetter FindAgentCall(const char* name)
    {
        int count = 0;
        const AIBindingEntry* entries = GetNavMeshAgentBindingTable(count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(entries[i].name, name) == 0)
                return reinterpret_cast<FloatGetter>(const_cast<void*>(entries[i].function));
        return nullptr;
    }

    [[gnu::noinline]] float EmptyInternalCall(MonoObject*) { return 0.0f; }

    template<bool kEmpty>
    void PropertyReads(benchmark::State& state)
    {
        AgentScene scene;
        FakeWrappers wrappers(scene.agents);
        FloatGetter call = kEmpty ? &EmptyInternalCall : FindAgentCall("KavriEngine.AI.NavMeshAgent::get_speed");
        // Through a volatile pointer, as the runtime calls a registered function.
        FloatGetter volatile target = call;
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (MonoObject* wrapper : wrappers.wrappers)
                sum += target(wrapper);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(wrappers.wrappers.size()));
    }
    void BM_NavAgentPropertyReadsThroughInternalCall(benchmark::State& state) { PropertyReads<false>(state); }
    void BM_NavAgentPropertyReadsBaselineEmptyInternalCall(benchmark::State& state) { PropertyReads<true>(state); }
    BENCHMARK(BM_NavAgentPropertyReadsThroughInternalCall)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_NavAgentPropertyReadsBaselineEmptyInternalCall)->Unit(benchmark::kMicrosecond);
}
