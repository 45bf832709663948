// The particle services on the real library: a swept particle's record and push-out, which
// colliders take part, the force records and their refusals, and the trigger test.
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"

#include <gtest/gtest.h>

namespace
{
    // Puts the particle in lane 0. The braces zero everything not set below, including the z
    // coordinates and the other lanes' radii.
    ParticleBlock4 OneParticle(float x0, float y0, float x1, float y1, float radius)
    {
        ParticleBlock4 block{};
        // Indices 100 to 103 stay below the limit of 1000 that the scene's request uses.
        for (int lane = 0; lane < 4; ++lane)
            block.index[lane] = 100 + lane;
        block.startX[0] = x0;
        block.startY[0] = y0;
        block.endX[0] = x1;
        block.endY[0] = y1;
        block.radius[0] = radius;
        // The other lanes sit far away, with no radius.
        for (int lane = 1; lane < 4; ++lane)
            block.startX[lane] = block.endX[lane] = 100.0f;
        return block;
    }

    // Owns a world and the arrays the request writes to. The records add up over repeated calls,
    // so the tests run one collision per scene.
    struct ParticleScene
    {
        Physics2DWorld world;
        dynamic_array<ParticleCollision2D> collisions{kMemTempAlloc};
        dynamic_array<Physics2DForceRecord> forces{kMemTempAlloc};
        // The service reads the first value alone, which is the one a test changes.
        float deltaTime[4] = {0.02f, 0.02f, 0.02f, 0.02f};

        // A box whose top is at y 1 (centre (0, 0.5), size 4 by 1), with a body of the given type or none.
        Collider2D* Box(int bodyType)
        {
            GameObject* object = world.MakeObject("Box", Vector3f(0, 0.5f, 0));
            // A negative type leaves the box without a rigidbody.
            if (bodyType >= 0)
            {
                Rigidbody2D* body = world.Add<Rigidbody2D>(object);
                body->SetBodyType(bodyType, false);
            }
            BoxCollider2D* box = world.Add<BoxCollider2D>(object);
            box->SetSize(Vector2f(4, 1));
            return box;
        }
        // The defaults let dynamic bodies take part with a force of 1. The request can be a local
        // because the service is done with it when it returns.
        void Collide(const ParticleBlock4& block, uint8_t dynamicFlag = 1, float force = 1.0f)
        {
            ParticleCollisionRequest2D request;
            request.deltaTime = deltaTime;
            request.blocks = &block;
            request.blockCount = 1;
            request.indexLimit = 1000;
            request.settings.maxShapes = 16;
            request.settings.colliderForce = force;
            request.settings.collideWithDynamic = dynamicFlag;
            request.collisions = &collisions;
            request.forces = &forces;
            world.manager->CollideParticles(&request);
        }
    };

    TEST(Physics2DParticles, AParticleFallingOntoABoxTopGetsItsRecord)
    {
        ParticleScene scene;
        Collider2D* box = scene.Box(-1);
        // The circle's lower rim meets the top at y 1 when its centre is at 1.1, which is 0.45 of
        // the way from 2 to 0.
        scene.Collide(OneParticle(0, 2, 0, 0, 0.1f));
        ASSERT_EQ(scene.collisions.size(), 1u);
        const ParticleCollision2D& hit = scene.collisions[0];
        EXPECT_EQ(hit.particleIndex, 100);
        EXPECT_NEAR(hit.normal[0], 0.0f, 1e-5f);
        EXPECT_NEAR(hit.normal[1], 1.0f, 1e-5f);
        EXPECT_NEAR(hit.position[0], 0.0f, 1e-4f);
        // The tolerance leaves room for the sweep stopping slightly off the exact contact and for
        // the push-out.
        EXPECT_NEAR(hit.position[1], 1.1f, 0.02f);
        EXPECT_NEAR(hit.direction[1], -1.0f, 1e-6f);
        // Without a body: the collider's own id, and no force.
        EXPECT_EQ(hit.colliderInstanceID, box->GetInstanceID());
        EXPECT_EQ(hit.rigidbodyInstanceID, box->GetInstanceID());
        EXPECT_TRUE(scene.forces.empty());
    }

    TEST(Physics2DParticles, AParticleStartingInsideIsPushedOutByAtMostTheCorrection)
    {
        ParticleScene scene;
        scene.Box(-1);
        // Start and end are equal, so the overlap has to be found at time zero without any travel.
        scene.Collide(OneParticle(0, 0.5f, 0, 0.5f, 0.1f));
        ASSERT_EQ(scene.collisions.size(), 1u);
        // Checks the upper limit of the upward push, not its exact size.
        EXPECT_LE(scene.collisions[0].position[1] - 0.5f, b2_maxLinearCorrection + 1e-5f);
    }

    TEST(Physics2DParticles, DynamicBodiesTakePartOnlyWhenAskedAndReceiveTheForce)
    {
        struct Case
        {
            uint8_t dynamicFlag;
            float step;
            size_t collisions, forces;
        };
        // A zero step has no velocity: a record but no force (never a non-finite one).
        const Case cases[] = {{0, 0.02f, 0, 0}, {1, 0.02f, 1, 1}, {1, 0.0f, 1, 0}, {1, -0.02f, 1, 0}};
        for (const Case& c : cases)
        {
            ParticleScene scene;
            scene.world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
            scene.Box(kRigidbodyDynamic);
            scene.deltaTime[0] = c.step;
            scene.Collide(OneParticle(0, 2, 0, 0, 0.1f), c.dynamicFlag);
            EXPECT_EQ(scene.collisions.size(), c.collisions) << int(c.dynamicFlag) << " " << c.step;
            EXPECT_EQ(scene.forces.size(), c.forces) << int(c.dynamicFlag) << " " << c.step;
            for (const Physics2DForceRecord& force : scene.forces)
            {
                // The travel is a unit vector pointing down, so a collider force of 1 gives -1
                // even though the speed is 100.
                EXPECT_NEAR(force.force[1], -1.0f, 1e-5f) << "the collider force along the travel";
                // The centre at about 1.1 less the radius of 0.1.
                EXPECT_NEAR(force.position[1], 1.0f, 0.02f) << "at the particle's edge";
            }
        }
    }

    TEST(Physics2DParticles, TheTriggerTestTakesEveryEdgeOfAChain)
    {
        Physics2DWorld world;
        GameObject* line = world.MakeObject("Line", Vector3f(0, 0, 0));
        EdgeCollider2D* edge = world.Add<EdgeCollider2D>(line);
        // Four points make three edges; the third runs from x 1 to x 3.
        const Vector2f points[] = {Vector2f(-3, 0), Vector2f(-1, 0), Vector2f(1, 0), Vector2f(3, 0)};
        edge->SetPoints(points, 4);
        ParticleTriggerBlock4 block{};
        // Falls at x 2, so it crosses the third edge at (2, 0) and misses the first two.
        block.particles = OneParticle(2, 1, 2, -1, 0.1f);
        Component* colliders[] = {edge};
        ParticleTriggerRequest2D request;
        request.blocks = &block;
        request.blockCount = 1;
        request.colliders = colliders;
        request.colliderCount = 1;
        world.manager->TestParticlesInColliders(&request);
        EXPECT_EQ(block.result[0], 1) << "crossing the third edge";
        // Lane 1 rests at x 100, far from the line, and keeps the zero the block began with.
        EXPECT_EQ(block.result[1], 0);
    }
}
