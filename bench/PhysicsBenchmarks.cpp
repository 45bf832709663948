// 3D physics against the solver underneath it: 1,000 boxes settling on a ground, stepped through
// the kit (simulate and fetchResults) against the solver world stepped directly with the same
// broad phase, shapes and iterations; the engine's Simulate over the same scene built from game
// objects (reported beside the kit); 10,000 rays through PhysicsQuery against the solver's own
// rayTest over the same 1,000 static boxes; the same rays cast by a script through Physics.Raycast
// (against PhysicsQuery); and RaycastAll of 100 hits from a script into a managed array against
// the native query copied into a plain array.
#include "KavriBuildPaths.h"
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Physics/Bindings/PhysicsBindings.h"
#include "Modules/Physics/Kit/Bullet/BulletReferenceWorld.h"
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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

// The query scene of engine objects: the ground and the 1,000 static boxes.
void AddQueryLattice(PhysicsWorld& world)
{
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(100, 1, 100));
    for (int n = 0; n < kBoxes; ++n)
    {
        const PxVec3 p = BoxPosition(n);
        world.AddBox(world.MakeObject("Box", Vector3f(p.x, p.y, p.z)), Vector3f(1, 1, 1));
    }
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
    AddQueryLattice(world);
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
// The physics assembly and its test scripts on the benchmarks' runtime, with the module's calls,
// as a player's domain start has them.
class PhysicsScripts
{
public:
    explicit PhysicsScripts(MonoTestRuntime& runtime) : m_Runtime(runtime)
    {
        m_Manager = CreateFixtureScriptManager();
        MonoImage* module = Open(runtime.GetDataFolder() + "/Managed/KavriEngine.PhysicsModule.dll");
        MonoImage* fixtures = Open(std::string(KAVRI_MANAGED_ENGINE_FOLDER) + "/KavriTestPhysicsFixtures.dll");
        if (module == nullptr || fixtures == nullptr)
            return;
        FixtureImageTable& table = GetFixtureImageTable();
        table.names.push_back(EngineString("KavriEngine.PhysicsModule.dll"));
        table.images.push_back(module);
        table.names.push_back(EngineString("KavriTestPhysicsFixtures.dll"));
        table.images.push_back(fixtures);
        m_Manager->RebuildTypeTables();
        InstallScriptingRuntimeSeams();
        RegisterPhysicsBindings();
        m_Bench = runtime.FindClass(fixtures, "KavriTest.Physics3D", "PhysicsBench");
    }
    ~PhysicsScripts()
    {
        FreePhysicsScriptingClasses();
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }
    // The script's int result, or -1 when it is missing or threw.
    int Run(const char* method, int count)
    {
        MonoMethod* found = m_Bench != nullptr ? m_Runtime.FindMethod(m_Bench, method, 1) : nullptr;
        if (found == nullptr)
            return -1;
        void* arguments[] = {&count};
        std::string failure;
        MonoObject* result = m_Runtime.Invoke(found, nullptr, arguments, &failure);
        if (result == nullptr || !failure.empty())
            return -1;
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const char*>(result) + kManagedBoxedValueOffset, sizeof(value));
        return value;
    }

private:
    MonoImage* Open(const std::string& path)
    {
        MonoAssembly* assembly = m_Runtime.Table().mono_domain_assembly_open(m_Runtime.GetDomain(), path.c_str());
        return assembly != nullptr ? m_Runtime.Table().mono_assembly_get_image(assembly) : nullptr;
    }

    MonoTestRuntime& m_Runtime;
    MonoManager* m_Manager = nullptr;
    MonoClass* m_Bench = nullptr;
};

// The same rays as BM_PhysicsQueryRaycast over the same scene, cast by a script (its baseline).
void BM_PhysicsScriptRaycast(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    PhysicsScripts scripts(*runtime);
    PhysicsWorld world;
    AddQueryLattice(world);
    int hits = 0;
    for (auto _ : state)
    {
        const int cast = scripts.Run("Rays", kRays);
        if (cast < 0)
        {
            state.SkipWithError("the ray script did not run");
            return;
        }
        hits += cast;
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PhysicsScriptRaycast)->Unit(benchmark::kMillisecond);

constexpr int kRowBoxes = 100;
constexpr int kRowRays = 1000;

// 100 unit boxes along +x, 2 m apart, every one on the ray from x = -1 along +x.
void AddBoxRow(PhysicsWorld& world)
{
    for (int n = 0; n < kRowBoxes; ++n)
        world.AddBox(world.MakeObject("Row", Vector3f(1.0f + 2.0f * float(n), 0, 0)), Vector3f(1, 1, 1));
}

// 1,000 RaycastAll of 100 hits each from a script, every one a new managed array.
void BM_PhysicsScriptRaycastAll(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    PhysicsScripts scripts(*runtime);
    PhysicsWorld world;
    AddBoxRow(world);
    int hits = 0;
    for (auto _ : state)
    {
        const int cast = scripts.Run("RaysThroughRow", kRowRays);
        if (cast < 0)
        {
            state.SkipWithError("the ray script did not run");
            return;
        }
        hits += cast;
    }
    state.counters["hits"] = double(hits) / double(state.iterations()) / kRowRays;
}
BENCHMARK(BM_PhysicsScriptRaycastAll)->Unit(benchmark::kMillisecond);

// Its baseline: the native query over the same row, its hits copied into a plain array.
void BM_PhysicsQueryRaycastAllIntoArray(benchmark::State& state)
{
    PhysicsWorld world;
    AddBoxRow(world);
    PhysicsQuery& query = world.manager->GetPhysicsQuery();
    std::vector<RaycastHit> plain(kRowBoxes);
    int hits = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < kRowRays; ++n)
        {
            const dynamic_array<RaycastHit>& found = query.RaycastAll(Ray(Vector3f(-1, 0, 0), Vector3f(1, 0, 0)), 1000.0f, kPhysicsAllLayers, kQueryTriggerIgnore);
            const size_t count = std::min(found.size(), plain.size());
            std::memcpy(static_cast<void*>(plain.data()), found.data(), count * sizeof(RaycastHit));
            hits += int(count);
        }
        benchmark::DoNotOptimize(plain.data());
    }
    state.counters["hits"] = double(hits) / double(state.iterations()) / kRowRays;
}
BENCHMARK(BM_PhysicsQueryRaycastAllIntoArray)->Unit(benchmark::kMillisecond);
}
