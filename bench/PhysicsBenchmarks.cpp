// 3D physics against the solver underneath it: 1,000 boxes settling on a ground, stepped through
// the kit (simulate and fetchResults) against the solver world stepped directly with the same
// broad phase, shapes and iterations; the engine's Simulate over the same scene built from game
// objects (reported beside the kit); and 10,000 rays through PhysicsQuery against the solver's
// own rayTest over the same 1,000 static boxes.
#include "Modules/Physics/Kit/Bullet/BulletReferenceWorld.h"
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Math/Ray.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBoxes = 1000;
constexpr int kSettleSteps = 60;
constexpr int kRays = 10000;
constexpr float kStep = 0.02f;

// Box n of the settling scene: a 10 x 10 x 10 lattice of unit boxes, 1.5 apart, above the ground.
PxVec3 BoxPosition(int n)
{
    return PxVec3(float(n % 10) * 1.5f - 7.0f, 1.0f + float(n / 100) * 1.5f, float((n / 10) % 10) * 1.5f - 7.0f);
}

// Ray n: down onto the lattice from above, spread over it.
void RayFor(int n, PxVec3& origin, PxVec3& direction)
{
    origin = PxVec3(float(n % 100) * 0.15f - 7.5f, 30.0f, float(n / 100) * 0.15f - 7.5f);
    direction = PxVec3(0, -1, 0);
}

// The settling scene (dynamic boxes) or the query scene (static boxes) in the bare solver.
std::unique_ptr<BulletReferenceWorld> MakeSolverWorld(bool dynamic)
{
    auto world = std::make_unique<BulletReferenceWorld>();
    world->AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(50, 0.5f, 50));
    for (int n = 0; n < kBoxes; ++n)
    {
        if (dynamic)
            world->AddDynamicBox(BoxPosition(n), PxVec3(0.5f, 0.5f, 0.5f), 1.0f);
        else
            world->AddStaticBox(BoxPosition(n), PxVec3(0.5f, 0.5f, 0.5f));
    }
    return world;
}

void BM_SolverWorldSettlesBoxes(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = MakeSolverWorld(true);
        state.ResumeTiming();
        for (int i = 0; i < kSettleSteps; ++i)
            scene->Step(kStep);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SolverWorldSettlesBoxes)->Unit(benchmark::kMillisecond);

void BM_KitSceneSettlesBoxes(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        InlineKitDispatcher dispatcher;
        auto world = std::make_unique<KitTestWorld>(dispatcher);
        world->AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(50, 0.5f, 50));
        for (int n = 0; n < kBoxes; ++n)
            world->AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), BoxPosition(n));
        state.ResumeTiming();
        for (int i = 0; i < kSettleSteps; ++i)
        {
            world->scene->simulate(kStep);
            world->scene->fetchResults(true);
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KitSceneSettlesBoxes)->Unit(benchmark::kMillisecond);

void BM_EngineSimulateSettlesBoxes(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            PhysicsWorld world;
            GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
            world.AddBox(ground, Vector3f(100, 1, 100));
            for (int n = 0; n < kBoxes; ++n)
            {
                const PxVec3 p = BoxPosition(n);
                GameObject* box = world.MakeObject("Box", Vector3f(p.x, p.y, p.z));
                world.AddBox(box, Vector3f(1, 1, 1));
                world.Add<Rigidbody>(box);
            }
            state.ResumeTiming();
            for (int i = 0; i < kSettleSteps; ++i)
                world.manager->Simulate(kStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EngineSimulateSettlesBoxes)->Unit(benchmark::kMillisecond);

void BM_SolverRayTest(benchmark::State& state)
{
    auto scene = MakeSolverWorld(false);
    scene->UpdateBounds();
    int hits = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < kRays; ++n)
        {
            PxVec3 origin, direction;
            RayFor(n, origin, direction);
            float distance = 0;
            hits += scene->Raycast(origin, direction, 100.0f, distance) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SolverRayTest)->Unit(benchmark::kMillisecond);

void BM_PhysicsQueryRaycast(benchmark::State& state)
{
    PhysicsWorld world;
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(100, 1, 100));
    for (int n = 0; n < kBoxes; ++n)
    {
        const PxVec3 p = BoxPosition(n);
        world.AddBox(world.MakeObject("Box", Vector3f(p.x, p.y, p.z)), Vector3f(1, 1, 1));
    }
    PhysicsQuery& query = world.manager->GetPhysicsQuery();
    int hits = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < kRays; ++n)
        {
            PxVec3 origin, direction;
            RayFor(n, origin, direction);
            RaycastHit hit;
            hits += query.Raycast(Ray(Vector3f(origin.x, origin.y, origin.z), Vector3f(direction.x, direction.y, direction.z)), 100.0f, hit,
                        kPhysicsAllLayers, kQueryTriggerIgnore)
                        ? 1
                        : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PhysicsQueryRaycast)->Unit(benchmark::kMillisecond);
}
