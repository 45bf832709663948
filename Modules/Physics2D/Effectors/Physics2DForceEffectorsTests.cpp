// The force effectors and the constant force on the real library: the forces they hand over, as
// the velocity change of one step (Δv = F·dt/m, gravity 0), and the submerged parts of shapes.
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/ConstantForce2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Turns the velocity change of a step back into a force, F = m · Δv / dt, and compares it with
    // the value worked out by hand. An effector pass runs after the world step, so a force it adds
    // shows in the velocity only one step later; scenes therefore take a first step to get a
    // contact record before they measure. The area and point tests share EffectorScene, the others
    // build their own worlds, and the pure calculations are called directly. Stepping and dividing
    // must use this same step length.
    constexpr float kStep = 0.02f;

    // A trigger box of the effector at the origin and a ball of mass 1 inside it, without gravity.
    template<class Effector>
    struct EffectorScene
    {
        Physics2DWorld world;
        GameObject* area = nullptr;
        Effector* effector = nullptr;
        GameObject* ball = nullptr;

        explicit EffectorScene(const Vector3f& ballPosition = Vector3f(0, 0, 0), const Vector2f& areaSize = Vector2f(4, 4))
        {
            // Gravity is cleared in both the library world and the settings, so neither source can
            // add to the measured force.
            world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
            world.settings->m_Gravity = Vector2f(0, 0);
            area = world.MakeObject("Area", Vector3f(0, 0, 0));
            effector = world.Add<Effector>(area);
            BoxCollider2D* box = world.Add<BoxCollider2D>(area);
            box->SetSize(areaSize);
            box->SetIsTrigger(true);
            box->SetUsedByEffector(true);
            ball = world.MakeBall("Ball", ballPosition, 0.25f);
            // With mass 1, a force of 10 changes the velocity by 10 · 0.02 = 0.2 in one step.
            Physics2DWorld::BodyOf(ball)->SetMass(1.0f);
        }
        b2Body* Body() { return Physics2DWorld::BodyOf(ball)->GetBody(); }
        // The force of the effector pass before this step, from the step's velocity change.
        b2Vec2 NextForce()
        {
            // The force measured was added by the pass that ended the previous step, so the caller
            // must have stepped at least once; the step below also ends with a pass, which feeds
            // the next call.
            const b2Vec2 before = Body()->GetLinearVelocity();
            world.Steps(1, kStep);
            return (Body()->GetMass() / kStep) * (Body()->GetLinearVelocity() - before);
        }
    };

    TEST(AreaEffector2D, VariationDrawsGiveTheKnownMagnitudes)
    {
        EffectorScene<AreaEffector2D> scene;
        scene.effector->SetForceMagnitude(10.0f);
        scene.effector->SetForceVariation(5.0f);
        scene.effector->SetUseGlobalAngle(true);
        // This step records the contact and its closing pass makes the first draw, which the first
        // NextForce then measures.
        scene.world.Steps(1, kStep);
        ASSERT_EQ(scene.effector->GetContacts().size(), 1u);
        // The generator starts from seed 0, so the draws repeat exactly: the first is 10 + 5 ·
        // 0.58414 = 12.9207. One draw more or less in a pass would shift the whole sequence.
        for (float expected : {12.920698f, 12.920412f, 13.368034f})
        {
            const b2Vec2 force = scene.NextForce();
            EXPECT_NEAR(force.x, expected, 2e-3f);
            EXPECT_NEAR(force.y, 0.0f, 1e-4f);
        }
    }

    TEST(AreaEffector2D, LocalAngleTurnsWithTheEffector)
    {
        EffectorScene<AreaEffector2D> scene;
        // The quaternion holds the sine and cosine of half the angle, here 45 degrees, so the area
        // is turned by 90 degrees about z and a force along its local x comes out along world y.
        scene.area->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f * b2_pi), std::cos(0.25f * b2_pi)));
        scene.world.Steps(1, kStep);
        const b2Vec2 force = scene.NextForce();
        EXPECT_NEAR(force.x, 0.0f, 1e-3f);
        EXPECT_NEAR(force.y, 10.0f, 1e-3f);
    }

    TEST(PointEffector2D, DistanceModes)
    {
        struct Case
        {
            int mode;
            float x;
            float expectedX;
        };
        // Defaults attract with -10; inverse squared at 2 gives M/4, at 0.5 the full M.
        const Case cases[] = {{0, 1.5f, -10.0f}, {2, 1.0f, -10.0f}};
        for (const Case& c : cases)
        {
            EffectorScene<PointEffector2D> scene(Vector3f(c.x, 0, 0), Vector2f(8, 8));
            scene.effector->m_ForceMode = c.mode;
            scene.world.Steps(1, kStep);
            ASSERT_EQ(scene.effector->GetContacts().size(), 1u);
            const b2Vec2 force = scene.NextForce();
            EXPECT_NEAR(force.x, c.expectedX, 0.05f) << c.mode;
        }
        PointEffector2D probe(kMemTempAlloc);
        probe.Reset();
        probe.m_ForceMode = 2;
        EXPECT_NEAR(probe.ForceBetween(b2Vec2(0, 0), b2Vec2(2, 0), -10.0f).x, -2.5f, 1e-6f);
        // Dividing by 0.5 squared would give -40; the expected -10 shows that distances below 1 do
        // not raise the force.
        EXPECT_NEAR(probe.ForceBetween(b2Vec2(0, 0), b2Vec2(0.5f, 0), -10.0f).x, -10.0f, 1e-6f);
        probe.m_ForceMode = 0;
        EXPECT_NEAR(probe.ForceBetween(b2Vec2(0, 0), b2Vec2(3, 0), -10.0f).x, -10.0f, 1e-6f);
        // Two equal points have no direction between them. Only a finite result is required, since
        // a NaN force would spread into the body's velocity and position.
        const b2Vec2 coincident = probe.ForceBetween(b2Vec2(1, 1), b2Vec2(1, 1), -10.0f);
        EXPECT_TRUE(std::isfinite(coincident.x) && std::isfinite(coincident.y));
    }

    TEST(BuoyancyEffector2D, SubmergedPartsOfACircleAndABox)
    {
        Physics2DWorld world;
        GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 1.0f);
        const b2Fixture* circle = Physics2DWorld::BodyOf(ball)->GetBody()->GetFixtureList();
        // The surface at y = 0 halves the unit disc: area π / 2, with the centroid 4 / (3π) =
        // 0.4244 below the centre.
        const SubmergedPart2D half = ComputeSubmergedPart2D(*circle, 0.0f);
        EXPECT_NEAR(half.area, 1.5707963f, 1e-5f);
        EXPECT_NEAR(half.centroid.y, -0.4244132f, 1e-4f);
        // A level of -1.5 is under the disc's lowest point at -1, so the area must be exactly
        // zero; the level of 1.5 below covers the full π.
        EXPECT_EQ(ComputeSubmergedPart2D(*circle, -1.5f).area, 0.0f);
        EXPECT_NEAR(ComputeSubmergedPart2D(*circle, 1.5f).area, 3.1415927f, 1e-5f);

        GameObject* crate = world.MakeObject("Crate", Vector3f(3, 0, 0));
        world.Add<Rigidbody2D>(crate);
        world.Add<BoxCollider2D>(crate)->SetSize(Vector2f(1, 1));
        const b2Fixture* box = Physics2DWorld::BodyOf(crate)->GetBody()->GetFixtureList();
        const SubmergedPart2D lower = ComputeSubmergedPart2D(*box, 0.0f);
        EXPECT_NEAR(lower.area, 0.5f, 0.02f) << "the skin widens the box a little";
        // The centroid is in world coordinates: its x is the crate's position, not the shape's
        // local 0.
        EXPECT_NEAR(lower.centroid.x, 3.0f, 1e-4f);
        EXPECT_NEAR(lower.centroid.y, -0.25f, 0.01f);
    }

    TEST(BuoyancyEffector2D, HalfSubmergedUnitBoxIsHeldByItsWeightInFluid)
    {
        Physics2DWorld world;
        GameObject* water = world.MakeObject("Water", Vector3f(0, -5, 0));
        BuoyancyEffector2D* fluid = world.Add<BuoyancyEffector2D>(water);
        // The surface lies at -5 + 5 = 0, level with the top of the volume and through the centre
        // of the crate.
        fluid->m_SurfaceLevel = 5.0f;
        fluid->m_LinearDrag = 0.0f;
        fluid->m_AngularDrag = 0.0f;
        BoxCollider2D* volume = world.Add<BoxCollider2D>(water);
        volume->SetSize(Vector2f(10, 10));
        volume->SetIsTrigger(true);
        volume->SetUsedByEffector(true);
        GameObject* crate = world.MakeObject("Crate", Vector3f(0, 0, 0));
        Rigidbody2D* body = world.Add<Rigidbody2D>(crate);
        world.Add<BoxCollider2D>(crate)->SetSize(Vector2f(0.98f, 0.98f));
        body->SetGravityScale(0.0f);
        // This takes the crate's own weight out of the measurement and leaves the fluid's push
        // alone.
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        world.Steps(1, kStep);
        ASSERT_EQ(fluid->GetContacts().size(), 1u);
        // The fluid's gravity comes from the settings: (0, -9.81) with a gravity scale of 0 gives no
        // buoyancy; a scale of 1 on the body gives F = ρ·A·g upwards.
        body->m_GravityScale = 1.0f;
        const b2Vec2 before = body->GetBody()->GetLinearVelocity();
        // Two steps are needed: the first still moves with the force of the pass made at scale 0,
        // and only its closing pass sees the new scale. The second integrates that force, so dv
        // holds one step's change and is divided by kStep once.
        world.Steps(1, kStep);
        world.Steps(1, kStep);
        const float dv = body->GetBody()->GetLinearVelocity().y - before.y;
        EXPECT_NEAR(dv / kStep * body->GetBody()->GetMass(), 9.81f, 0.6f);
    }

    TEST(SurfaceEffector2D, ForceScaleOneReachesTheSpeedInOneStep)
    {
        Physics2DWorld world;
        GameObject* belt = world.MakeObject("Belt", Vector3f(0, 0, 0));
        SurfaceEffector2D* surface = world.Add<SurfaceEffector2D>(belt);
        surface->SetSpeed(2.0f);
        surface->SetForceScale(1.0f);
        surface->SetUseFriction(false);
        BoxCollider2D* box = world.Add<BoxCollider2D>(belt);
        box->SetSize(Vector2f(10, 1));
        box->SetUsedByEffector(true);
        // The belt's top is at 0.5 and the crate's underside starts there too, so they meet almost
        // at once.
        GameObject* crate = world.MakeObject("Crate", Vector3f(0, 1.0f, 0));
        world.Add<Rigidbody2D>(crate);
        world.Add<BoxCollider2D>(crate)->SetSize(Vector2f(1, 1));
        for (int i = 0; i < 30 && surface->GetContacts().empty(); ++i)
            world.Steps(1, kStep);
        ASSERT_FALSE(surface->GetContacts().empty());
        EXPECT_EQ(surface->GetContacts()[0].contact->GetFriction(), 0.0f);
        // No step follows the one that recorded the contact, so the speed must already have been
        // changed by that step's closing pass.
        EXPECT_NEAR(Physics2DWorld::BodyOf(crate)->GetBody()->GetLinearVelocity().x, 2.0f, 1e-3f);
    }

    TEST(ConstantForce2D, PushesItsBodyEveryFixedStepAndNothingWithoutOne)
    {
        Physics2DWorld world;
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
        ConstantForce2D* force = world.Add<ConstantForce2D>(ball);
        force->m_Force = Vector2f(1, 0);
        // The torque is given in degrees: 90 · π / 180 = 1.5708, the value expected below.
        force->m_Torque = 90.0f;
        b2Body* body = Physics2DWorld::BodyOf(ball)->GetBody();
        // Called by hand before the step, so that the step integrates the force and the torque.
        force->FixedUpdate();
        world.Steps(1, kStep);
        EXPECT_NEAR(body->GetLinearVelocity().x * body->GetMass() / kStep, 1.0f, 1e-4f);
        // The body's default angular drag of 0.05 takes a thousandth off.
        EXPECT_NEAR(body->GetAngularVelocity() * Box2DWorld::GetInertia(body) / kStep, 1.5707963f, 3e-3f);
        GameObject* bare = world.MakeObject("Bare", Vector3f(0, 0, 0));
        // The game object has no body to push; the call only has to return without harm.
        world.Add<ConstantForce2D>(bare)->FixedUpdate();
        ConstantForce2D loaded(kMemTempAlloc);
        loaded.Reset();
        // Only the NaN component is expected to become 0; finite values such as m_Force pass the
        // check unchanged.
        loaded.m_RelativeForce = Vector2f(1, NAN);
        loaded.m_Force = Vector2f(2, 3);
        loaded.CheckConsistency();
        EXPECT_EQ(loaded.m_RelativeForce.y, 0.0f);
        EXPECT_EQ(loaded.m_Force.x, 2.0f);
    }
}
