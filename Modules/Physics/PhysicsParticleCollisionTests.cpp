// Particle world collision against the real 3D physics world: the particle module's collision
// step, run on a job worker while the physics world is idle, queries the raycast interface with
// its four-lane blocks; falling particles bounce off a static box at High, a Medium budget queries
// its share and answers the rest from the cache, and pushes reach a dynamic body but never a
// kinematic one.
#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include <gtest/gtest.h>

using namespace ParticleTest;

namespace
{
struct ParticleStep
{
    CollisionModule* module;
    ParticleSystemUpdateData* context;
    ParticleSystemParticles* particles;
    float deltaTime;

    static void Run(void* userData)
    {
        ParticleStep& step = *static_cast<ParticleStep*>(userData);
        step.module->Update(*step.context, *step.particles, 0, step.deltaTime);
    }
};

class PhysicsParticleCollision : public ::testing::Test
{
protected:
    PhysicsParticleCollision() : world(4), system(kMemParticles)
    {
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        CollisionModule& collision = module();
        collision.SetEnabled(true);
        collision.type = kParticleCollisionWorld;
        context.Init(system);
    }
    ~PhysicsParticleCollision() override { context.Release(); }
    CollisionModule& module() { return system.GetModules().collision; }

    // One collision step on a job worker, the main thread waiting.
    void StepOnWorker(float dt)
    {
        module().BuildPlanes(context);
        ParticleStep step{&module(), &context, &*particles, dt};
        JobFence fence;
        ScheduleJob(fence, &ParticleStep::Run, &step, JobFence());
        WaitForJobFence(fence);
    }

    PhysicsWorld world;
    ParticleSystem system;
    ParticleSystemUpdateData context;
    OwnedParticles particles;
};
} // namespace

TEST_F(PhysicsParticleCollision, TenParticlesBounceOffAStaticBoxAtHigh)
{
    GameObject* floor = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
    world.AddBox(floor, Vector3f(20, 1, 20));
    // Just above the floor's top, falling at 5 m/s: they reach it within the 0.02 s step.
    for (int i = 0; i < 10; ++i)
        AddParticle(*particles, Vector3f(float(i) - 5.0f, 0.05f, 0.0f), Vector3f(0, -5, 0), 0.2f);
    module().radiusScale = 1.0f;
    StepOnWorker(0.02f);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_GT(particles->velocity[1][i], 0.0f) << "particle " << i << " bounced";
        EXPECT_GE(particles->position[1][i], 0.1f - 1e-3f) << "particle " << i << " stays on the box";
    }
}

TEST_F(PhysicsParticleCollision, AMediumBudgetQueriesItsShareAndTheCacheAnswersTheRest)
{
    GameObject* floor = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
    world.AddBox(floor, Vector3f(40, 1, 40));
    module().quality = kParticleCollisionMedium;
    module().voxelSize = 0.5f;
    for (int i = 0; i < 20; ++i)
        AddParticle(*particles, Vector3f(float(i) * 0.1f, 0.05f, 0.0f), Vector3f(0, -5, 0), 0.2f);
    system.GetState().collisionQueryBudget = 8;
    system.GetState().collisionQueryCursor = 0;
    StepOnWorker(0.02f);
    ASSERT_NE(nullptr, module().collisionCache);
    EXPECT_GT(module().collisionCache->size(), 0) << "the queried hits went into the cache";
    EXPECT_EQ(8u, system.GetState().collisionQueryCursor);
    EXPECT_EQ(0u, system.GetState().collisionQueryBudget);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_GT(particles->velocity[1][i], 0.0f) << "queried particle " << i << " bounced";
    // The next step queries particles 8 to 15; the cache already answers where a queried neighbour
    // shares the cell.
    system.GetState().collisionQueryBudget = 8;
    for (size_t i = 0; i < 20; ++i)
    {
        particles->position[1][i] = 0.05f;
        particles->velocity[1][i] = -5.0f;
    }
    StepOnWorker(0.02f);
    EXPECT_EQ(16u, system.GetState().collisionQueryCursor);
    size_t bounced = 0;
    for (size_t i = 0; i < 20; ++i)
        bounced += particles->velocity[1][i] > 0.0f ? 1 : 0;
    EXPECT_GT(bounced, 8u) << "cached cells answer particles outside the budget";
}

TEST_F(PhysicsParticleCollision, PushesReachADynamicBodyButNotAKinematicOne)
{
    for (bool kinematic : {false, true})
    {
        SCOPED_TRACE(kinematic);
        GameObject* crate = world.MakeObject(kinematic ? "Kinematic" : "Dynamic", Vector3f(kinematic ? 10.0f : 0.0f, -0.5f, 0));
        world.AddBox(crate, Vector3f(2, 1, 2));
        Rigidbody* body = world.Add<Rigidbody>(crate);
        body->SetUseGravity(false);
        body->SetIsKinematic(kinematic);
        particles->Resize(0);
        AddParticle(*particles, Vector3f(kinematic ? 10.0f : 0.0f, 0.05f, 0.0f), Vector3f(0, -5, 0), 0.2f);
        module().colliderForce = 10.0f;
        module().multiplyColliderForceByCollisionAngle = false;
        system.GetState().collisionForces.resize_uninitialized(0);
        StepOnWorker(0.02f);
        EXPECT_GT(particles->velocity[1][0], 0.0f) << "the particle bounced";
        const dynamic_array<CollisionForce>& forces = system.GetState().collisionForces;
        if (kinematic)
            EXPECT_TRUE(forces.empty());
        else
        {
            ASSERT_EQ(1u, forces.size());
            EXPECT_NEAR(-10.0f, forces[0].force.y, 1e-3f) << "along the particle's motion";
            EXPECT_EQ(body, forces[0].rigidbody);
        }
    }
}
