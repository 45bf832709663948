// Cooking, joints and the character controller against the solver underneath them: CookMesh of a
// 10,000-triangle mesh (triangle mesh and convex hull) against building the solver's bounding-
// volume tree and hull computer from the same arrays; 100 swinging hinge chains of 10 links
// stepped through the kit against the same hinges in the bare solver; and 1,000 controller moves
// against the same number of capsule sweeps issued straight to the solver's convexSweepTest over
// the same statics.
#include "Modules/Physics/Kit/Bullet/BulletReferenceWorld.h"
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kGridX = 50;
constexpr int kGridZ = 100;
constexpr int kChains = 100;
constexpr int kLinks = 10;
constexpr int kChainSteps = 60;
constexpr int kMoves = 1000;
constexpr int kObstacles = 200;
constexpr float kStep = 0.02f;

// A rolling surface of kGridX x kGridZ quads: 10,000 triangles over 5,151 positions.
void GridArrays(std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    for (int z = 0; z <= kGridZ; ++z)
        for (int x = 0; x <= kGridX; ++x)
            positions.push_back(Vector3f(float(x) * 0.2f, 0.3f * std::sin(float(x) * 0.4f) * std::cos(float(z) * 0.3f), float(z) * 0.2f));
    for (int z = 0; z < kGridZ; ++z)
        for (int x = 0; x < kGridX; ++x)
        {
            const uint32_t a = uint32_t(z * (kGridX + 1) + x), b = a + 1, c = a + uint32_t(kGridX + 1), d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

void BM_SolverBuildsMeshShapes(benchmark::State& state)
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    GridArrays(positions, indices);
    int hull = 0;
    for (auto _ : state)
        hull += BulletReferenceWorld::BuildMeshShapes(&positions[0].x, int(positions.size()), indices.data(), int(indices.size()));
    benchmark::DoNotOptimize(hull);
}
BENCHMARK(BM_SolverBuildsMeshShapes)->Unit(benchmark::kMillisecond);

void BM_CookMeshTrianglesAndHull(benchmark::State& state)
{
    PhysicsWorld world;
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    GridArrays(positions, indices);
    Mesh* mesh = world.MakeMesh(positions, indices, "Grid");
    int made = 0;
    for (auto _ : state)
        for (bool convex : {false, true})
            if (PxBase* cooked = CookMesh(*mesh, convex, 14, Matrix4x4f::identity, 0, 0.01f))
            {
                ++made;
                cooked->release();
            }
    benchmark::DoNotOptimize(made);
    state.counters["meshes"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_CookMeshTrianglesAndHull)->Unit(benchmark::kMillisecond);

void BM_SolverHingeChains(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<BulletReferenceWorld>();
        world->AddHingeChains(kChains, kLinks);
        state.ResumeTiming();
        for (int i = 0; i < kChainSteps; ++i)
            world->Step(kStep);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SolverHingeChains)->Unit(benchmark::kMillisecond);

void BM_KitHingeChains(benchmark::State& state)
{
    // The hinge's x axis is the world z axis, as in the solver's chains.
    const PxQuat xToZ(0, -std::sin(0.7853982f), 0, std::cos(0.7853982f));
    for (auto _ : state)
    {
        state.PauseTiming();
        InlineKitDispatcher dispatcher;
        auto world = std::make_unique<KitTestWorld>(dispatcher);
        for (int chain = 0; chain < kChains; ++chain)
        {
            PxRigidDynamic* above = nullptr;
            for (int link = 0; link < kLinks; ++link)
            {
                const PxVec3 centre(float(chain % 10) * 3.0f, 30.0f - float(link), float(chain / 10) * 3.0f);
                PxRigidDynamic* body = world->AddBody(PxBoxGeometry(0.2f, 0.5f, 0.2f), centre);
                body->setLinearVelocity(PxVec3(1, 0, 0));
                if (above == nullptr)
                    PxRevoluteJointCreate(*world->physics, nullptr, PxTransform(centre + PxVec3(0, 0.5f, 0), xToZ), body, PxTransform(PxVec3(0, 0.5f, 0), xToZ));
                else
                    PxRevoluteJointCreate(*world->physics, above, PxTransform(PxVec3(0, -0.5f, 0), xToZ), body, PxTransform(PxVec3(0, 0.5f, 0), xToZ));
                above = body;
            }
        }
        state.ResumeTiming();
        for (int i = 0; i < kChainSteps; ++i)
        {
            world->scene->simulate(kStep);
            world->scene->fetchResults(true);
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KitHingeChains)->Unit(benchmark::kMillisecond);

// The statics both controller benchmarks move among: a floor and a field of crates.
PxVec3 ObstacleCentre(int n)
{
    return PxVec3(float(n % 20) * 2.0f - 20.0f, 0.5f, float(n / 20) * 4.0f - 20.0f);
}

// Move n of the walk: round and round a circle of radius 12, a little down each time.
PxVec3 MoveFor(int n)
{
    const float a = float(n) * 0.01f;
    return PxVec3(-std::sin(a) * 0.12f, -0.02f, std::cos(a) * 0.12f);
}

struct ControllerScene
{
    ControllerScene() : world(dispatcher)
    {
        world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(60, 0.5f, 60));
        for (int n = 0; n < kObstacles; ++n)
            world.AddStaticBox(ObstacleCentre(n), PxVec3(0.3f, 0.5f, 0.3f));
        manager = PxCreateControllerManager(*world.scene);
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(12, 1.2, 0);
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = 0.3f;
        desc.material = world.material;
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        controller = manager->createController(desc);
        world.Step();
    }
    ~ControllerScene() { manager->release(); }
    InlineKitDispatcher dispatcher;
    KitTestWorld world;
    PxControllerManager* manager = nullptr;
    PxController* controller = nullptr;
};

// The sweeps of each move of the walk, as the controller issued them (counted on a first walk).
std::vector<PxU32> QueriesPerMove()
{
    ControllerScene scene;
    std::vector<PxU32> queries;
    for (int n = 0; n < kMoves; ++n)
    {
        scene.controller->move(MoveFor(n), 0.001f, kStep, PxControllerFilters());
        queries.push_back(KitControllerQueriesOfLastMove(*scene.controller));
    }
    return queries;
}

void BM_SolverCapsuleSweeps(benchmark::State& state)
{
    const std::vector<PxU32> queries = QueriesPerMove();
    BulletReferenceWorld world;
    world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(60, 0.5f, 60));
    for (int n = 0; n < kObstacles; ++n)
        world.AddStaticBox(ObstacleCentre(n), PxVec3(0.3f, 0.5f, 0.3f));
    world.UpdateBounds();
    int hits = 0;
    size_t sweeps = 0;
    // The grown capsule standing on the floor as the controller does (its skin and gap below it),
    // lifted by the step offset, moved sideways and put down again; the move's other queries are
    // sweeps sideways from the lifted pose.
    constexpr float kRadius = 0.38f, kHalfHeight = 0.7f, kLift = 0.3f;
    const PxVec3 up(0, 1, 0);
    for (auto _ : state)
    {
        PxVec3 at(12, kRadius + kHalfHeight + 0.001f, 0);
        for (int n = 0; n < kMoves; ++n)
        {
            const PxVec3 move = MoveFor(n);
            const PxVec3 side(move.x, 0, move.z);
            const float length = side.magnitude();
            const PxU32 count = queries[size_t(n)];
            float distance = 0;
            hits += world.SweepCapsule(kRadius, kHalfHeight, at, up, kLift, distance) ? 1 : 0;
            for (PxU32 q = 2; q < count; ++q)
                hits += world.SweepCapsule(kRadius, kHalfHeight, at + up * kLift, side * (1.0f / length), length, distance) ? 1 : 0;
            if (count >= 2)
                hits += world.SweepCapsule(kRadius, kHalfHeight, at + up * kLift + side, -up, kLift + 0.02f, distance) ? 1 : 0;
            sweeps += count;
            at += side;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["sweeps"] = double(sweeps) / double(state.iterations());
}
BENCHMARK(BM_SolverCapsuleSweeps)->Unit(benchmark::kMillisecond);

void BM_KitControllerMoves(benchmark::State& state)
{
    ControllerScene scene;
    size_t sweeps = 0;
    for (auto _ : state)
    {
        scene.controller->setPosition(PxExtendedVec3(12, 1.2, 0));
        for (int n = 0; n < kMoves; ++n)
        {
            scene.controller->move(MoveFor(n), 0.001f, kStep, PxControllerFilters());
            sweeps += KitControllerQueriesOfLastMove(*scene.controller);
        }
    }
    state.counters["sweeps"] = double(sweeps) / double(state.iterations());
}
BENCHMARK(BM_KitControllerMoves)->Unit(benchmark::kMillisecond);
}
