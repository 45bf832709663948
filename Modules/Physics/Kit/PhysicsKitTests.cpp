// The physics kit on Bullet, one small scene per promise the physics module relies on.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Moved up by 8 bits because TestFilterShader shifts word0 down by 8 to get the pair flags back.
const PxU32 kReportAll = (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                             PxPairFlag::eNOTIFY_CONTACT_POINTS)
                         << 8;

// The box top is at -0.5 + 0.5 = 0, so the sphere's centre should settle at 0.5. The 1.5 m drop
// takes about 0.55 s, or 28 steps of 0.02 s, and the rest of the 250 steps let it settle.
TEST(PhysicsKit, SphereComesToRestOnBoxAtItsTopPlusRadius)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic* sphere = world.AddBody(PxSphereGeometry(0.5f), PxVec3(0, 2, 0));
    for (int i = 0; i < 250; ++i)
        world.Step();
    EXPECT_NEAR(sphere->getGlobalPose().p.y, 0.5f, 5e-3f);
    EXPECT_NEAR(sphere->getGlobalPose().p.x, 0.0f, 1e-4f);
    EXPECT_TRUE(world.errors.messages.empty());
}

TEST(PhysicsKit, FilterShaderRunsOncePerNewPairAndAgainOnlyAfterNewFilterData)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    PxRigidStatic* ground = world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0));
    // The counter is shared by all tests, so it is cleared after the setup and just before the
    // first step. The box's underside is at 0.5 - 0.5 = 0, on the ground, so that step already has
    // the pair.
    TestShaderCalls() = 0;
    world.Step();
    EXPECT_EQ(TestShaderCalls(), 1);
    world.Step();
    EXPECT_EQ(TestShaderCalls(), 1);
    // Writing the same data again filters the pair again, but only inside the next step.
    PxShape* shape = KitTestWorld::FirstShape(ground);
    shape->setSimulationFilterData(shape->getSimulationFilterData());
    EXPECT_EQ(TestShaderCalls(), 1);
    world.Step();
    EXPECT_EQ(TestShaderCalls(), 2);
}

TEST(PhysicsKit, SuppressedPairFallsThrough)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic* box = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 1, 0));
    PxShape* shape = KitTestWorld::FirstShape(box);
    // Replaces the data AddBody wrote, before any step has filtered the pair. 2 is AddBody's own
    // word2 value and 16 is the bit the shader suppresses on.
    shape->setSimulationFilterData(PxFilterData(0, 0, 2 | 16, 0));
    for (int i = 0; i < 50; ++i)
        world.Step();
    // 50 steps are one second of free fall, about 5 m, which takes the box from 1 to roughly -4.
    // Held up by the ground, it would have stopped at 0.5.
    EXPECT_LT(box->getGlobalPose().p.y, -1.0f);
}

// Uses the worker dispatcher so that the step and the fetch happen on different threads; with the
// inline one, the thread checks could not tell them apart.
TEST(PhysicsKit, EventsArriveOnlyInsideFetchResultsOnTheCallingThread)
{
    // Declared before the world so that it is destroyed after it, and the worker outlives the
    // scene that submits to it.
    ThreadKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), kReportAll);
    world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.7f, 0), kReportAll);
    // A static shared with other tests, so an earlier worker run could have left it true.
    TestShaderOffMainThread() = false;
    for (int i = 0; i < 40; ++i)
    {
        // Step() is not used here because the test has to look between simulate and fetchResults.
        // insideFetch stays false while it polls, so a callback delivered from simulate or
        // checkResults would set outsideFetch.
        world.scene->simulate(0.02f);
        // Nothing is delivered before the fetch, however long the step has been done.
        while (!world.scene->checkResults(false))
            std::this_thread::yield();
        EXPECT_TRUE(world.events.contacts.empty() || i > 0);
        const size_t before = world.events.contacts.size();
        world.events.insideFetch = true;
        world.scene->fetchResults(true);
        world.events.insideFetch = false;
        (void)before;
    }
    // Guards the two checks below from passing with no events at all. The box's underside starts
    // 0.2 m above the ground, which it falls in about 0.2 s, or 10 of the 40 steps.
    EXPECT_FALSE(world.events.contacts.empty());
    EXPECT_FALSE(world.events.offMainThread);
    EXPECT_FALSE(world.events.outsideFetch);
    EXPECT_TRUE(TestShaderOffMainThread()) << "the filter shader runs inside the step, on the dispatcher's thread";
}

TEST(PhysicsKit, TouchFoundPersistsAndLostWithRemovedShapeFlag)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    PxRigidStatic* ground = world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), kReportAll);
    // A centre at 0.499 puts the underside at -0.001, so the shapes overlap by a millimetre and
    // touch from the first step.
    PxRigidDynamic* box = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.499f, 0), kReportAll);
    world.Step();
    ASSERT_EQ(world.events.contacts.size(), 1u);
    // Equality, not a bit test: the first report must carry found alone, without persists, and
    // contact points show up in the count instead.
    EXPECT_EQ(world.events.contacts[0].events, PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    EXPECT_GT(world.events.contacts[0].points, 0u);
    world.events.Clear();
    world.Step();
    ASSERT_EQ(world.events.contacts.size(), 1u);
    EXPECT_EQ(world.events.contacts[0].events, PxU32(PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
    world.events.Clear();
    // The body's shape goes while touching: lost at the next fetch, flagged as removed.
    PxShape* removed = KitTestWorld::FirstShape(box);
    // From here on removed is only compared as an address and never dereferenced, because the
    // detach may have ended the shape's life.
    box->detachShape(*removed);
    world.Step();
    ASSERT_EQ(world.events.contacts.size(), 1u);
    const RecordedContact& lost = world.events.contacts[0];
    EXPECT_EQ(lost.events, PxU32(PxPairFlag::eNOTIFY_TOUCH_LOST));
    // The order of the two shapes in a pair is not assumed, so the test finds the removed one
    // first and derives the expected flag and the surviving shape from its index.
    const bool removedIsFirst = lost.shapes[0] == removed;
    EXPECT_TRUE(removedIsFirst || lost.shapes[1] == removed);
    // Masks out other flags, then requires exactly one removed bit: the ground's shape must not be
    // flagged as removed as well.
    EXPECT_EQ(lost.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1),
        PxU32(removedIsFirst ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1));
    EXPECT_EQ(lost.shapes[removedIsFirst ? 1 : 0], KitTestWorld::FirstShape(ground));
}

TEST(PhysicsKit, TriggerReportsFoundAndLostWithoutTouchingTheBody)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    PxRigidStatic* trigger = world.physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    // Built by hand because AddStaticBox makes solid boxes only. The filter data stays at its
    // default, and the shader's trigger branch adds the found and lost flags.
    PxShape* triggerShape = trigger->createShape(PxBoxGeometry(1, 1, 1), &world.material, 1);
    triggerShape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    world.scene->addActor(*trigger);
    PxRigidDynamic* ball = world.AddBody(PxSphereGeometry(0.25f), PxVec3(0, 1.5f, 0));
    ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // At 5 m/s the ball moves 0.1 m a step. Its underside starts at 1.25 and meets the trigger's
    // top at 1 after about 3 steps; its top passes the bottom at -1 after about 28, well within
    // the 40.
    ball->setLinearVelocity(PxVec3(0, -5, 0));
    std::vector<PxPairFlag::Enum> statuses;
    for (int i = 0; i < 40; ++i)
    {
        world.Step();
        for (const RecordedTrigger& t : world.events.triggers)
        {
            EXPECT_EQ(t.trigger, triggerShape);
            statuses.push_back(t.status);
        }
        // Emptied every step so that no report is counted twice in statuses.
        world.events.triggers.clear();
    }
    // Exactly two reports for the whole passage: the steps spent inside the trigger add none.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(statuses[1], PxPairFlag::eNOTIFY_TOUCH_LOST);
    // The trigger did not slow the ball down.
    EXPECT_NEAR(ball->getLinearVelocity().y, -5.0f, 1e-3f);
}

TEST(PhysicsKit, KinematicTargetIsReachedInOneStep)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    PxRigidDynamic* body = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0, 0));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // A quarter turn about y, as both non-zero parts are the sine and cosine of 45 degrees.
    const PxTransform target(PxVec3(1, 2, 3), PxQuat(0, 0.70710677f, 0, 0.70710677f));
    body->setKinematicTarget(target);
    PxTransform read;
    EXPECT_TRUE(body->getKinematicTarget(read));
    world.Step();
    const PxTransform pose = body->getGlobalPose();
    EXPECT_NEAR(pose.p.x, 1, 1e-5f);
    EXPECT_NEAR(pose.p.y, 2, 1e-5f);
    EXPECT_NEAR(pose.p.z, 3, 1e-5f);
    // A quaternion and its negative are the same rotation, so the sign of y is left open.
    EXPECT_NEAR(std::fabs(pose.q.y), 0.70710677f, 1e-5f);
    // The target is used up by the step.
    EXPECT_FALSE(body->getKinematicTarget(read));
    // Covering 1 m along x in 0.02 s amounts to 50 m/s. Without a new target the body must stay
    // put and not carry on at that speed.
    world.Step();
    EXPECT_NEAR(body->getGlobalPose().p.x, 1, 1e-5f);
}

TEST(PhysicsKit, ZeroInertiaComponentLocksThatAxis)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    PxRigidDynamic* body = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // Overwrites the inertia AddBody computed. A zero component stands for infinite inertia, so no
    // torque can turn the body about y.
    body->setMassSpaceInertiaTensor(PxVec3(0.2f, 0.0f, 0.2f));
    body->addTorque(PxVec3(0, 10, 0), PxForceMode::eIMPULSE);
    body->addTorque(PxVec3(1, 0, 0), PxForceMode::eIMPULSE);
    for (int i = 0; i < 10; ++i)
        world.Step();
    // Compared exactly: a locked axis picks up no spin at all, even from an impulse of 10.
    EXPECT_EQ(body->getAngularVelocity().y, 0.0f);
    // Shows that the other axes stay free. An impulse of 1 over an inertia of 0.2 gives 5 rad/s,
    // so the bound leaves ample room for damping.
    EXPECT_GT(std::fabs(body->getAngularVelocity().x), 0.1f);
}

TEST(PhysicsKit, BodyFallsAsleepAtRestAndWakesOnForce)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic* box = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.55f, 0));
    box->setSleepThreshold(0.005f);
    int steps = 0;
    // The cap of 300 steps, or 6 s, ends the loop if the box never sleeps, and the next check then
    // fails with the step count.
    while (!box->isSleeping() && steps < 300)
    {
        world.Step();
        ++steps;
    }
    EXPECT_TRUE(box->isSleeping()) << "after " << steps << " steps";
    // 20 steps of 0.02 s are 0.4 s.
    EXPECT_GE(steps, 20) << "a body stays awake for the wake time first";
    const PxVec3 restingAt = box->getGlobalPose().p;
    world.Step();
    // Exact equality, because a sleeping body is not integrated and so does not shift even by
    // rounding.
    EXPECT_EQ(box->getGlobalPose().p, restingAt);
    // Upwards at mass 1 this gives 100 m/s, about 2 m in the next step. The body has to be awake
    // right after the call, before any step.
    box->addForce(PxVec3(0, 100, 0), PxForceMode::eIMPULSE);
    EXPECT_FALSE(box->isSleeping());
    world.Step();
    EXPECT_GT(box->getGlobalPose().p.y, restingAt.y);
    // Called while the box is still rising fast, so the zero velocity below comes from the call
    // and not from the box having come to rest.
    box->putToSleep();
    EXPECT_TRUE(box->isSleeping());
    EXPECT_EQ(box->getLinearVelocity(), PxVec3(0, 0, 0));
}

// Notes the size of each batch. The buffer lent to the base sets the capacity, and the base
// constructor runs before the buffer is constructed, so only its address may be used there.
struct CountingRaycastCallback : PxRaycastCallback
{
    CountingRaycastCallback() : PxRaycastCallback(buffer, 128) {}
    bool processTouches(const PxRaycastHit*, PxU32 count) override
    {
        batches.push_back(count);
        // True lets the query go on; false would end it after the first batch.
        return true;
    }
    PxRaycastHit buffer[128];
    std::vector<PxU32> batches;
};

// Declares every hit a touch, so none blocks and the ray passes through all boxes. With only
// ePREFILTER set in the query below, preFilter is the one that decides.
struct TouchFilter : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override { return PxQueryHitType::eTOUCH; }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }
};

TEST(PhysicsKit, TouchesArriveInBatchesOfTheCallbacksCapacity)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    // The centres run from z = 5 to 299 * 2 + 5 = 603, so the ray of length 1000 reaches them all.
    for (int i = 0; i < 300; ++i)
        world.AddStaticBox(PxVec3(0, 0, float(i) * 2.0f + 5.0f), PxVec3(0.5f, 0.5f, 0.5f));
    CountingRaycastCallback callback;
    TouchFilter filter;
    const PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER);
    EXPECT_TRUE(world.scene->raycast(PxVec3(0, 0, 0), PxVec3(0, 0, 1), 1000.0f, callback, PxHitFlag::eDISTANCE, data, &filter));
    // 300 = 128 + 128 + 44: the last, partly filled batch goes through processTouches like the
    // full ones.
    EXPECT_EQ(callback.batches, (std::vector<PxU32>{128, 128, 44}));
}

// Tests geometry against a ray directly, so no actor or step is needed. Each expected distance is
// the centre's distance less the shape's reach along the ray: 5 - 0.5 = 4.5 for the sphere, 10 - 1
// = 9 for the box. A capsule lies along its local x, which gives 3 - 0.5 = 2.5 at the side and 5 -
// 1 - 0.5 = 3.5 at the cap.
TEST(PhysicsKit, RaycastMeetsEachPrimitiveExactly)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    struct Case
    {
        const char* name;
        PxGeometryHolder geometry;
        PxTransform pose;
        PxVec3 origin, direction;
        float distance;
        PxVec3 normal;
    };
    // 45 degrees about z, as the parts are the sine and cosine of 22.5. The unit box then turns an
    // edge towards the ray, √2 from its centre, and is met at 5 - 1.414 = 3.586.
    const PxQuat aboutZ(0, 0, 0.38268343f, 0.92387953f);
    const Case cases[] = {
        {"sphere", PxGeometryHolder(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0, 0, 5)), PxVec3(0, 0, 0), PxVec3(0, 0, 1), 4.5f, PxVec3(0, 0, -1)},
        {"box", PxGeometryHolder(PxBoxGeometry(1, 2, 3)), PxTransform(PxVec3(10, 0, 0)), PxVec3(0, 1, 0), PxVec3(1, 0, 0), 9.0f, PxVec3(-1, 0, 0)},
        {"capsule side", PxGeometryHolder(PxCapsuleGeometry(0.5f, 1.0f)), PxTransform(PxVec3(0, 3, 0)), PxVec3(0.5f, 0, 0), PxVec3(0, 1, 0), 2.5f,
            PxVec3(0, -1, 0)},
        {"capsule cap", PxGeometryHolder(PxCapsuleGeometry(0.5f, 1.0f)), PxTransform(PxVec3(5, 0, 0)), PxVec3(0, 0, 0), PxVec3(1, 0, 0), 3.5f,
            PxVec3(-1, 0, 0)},
        {"rotated box", PxGeometryHolder(PxBoxGeometry(1, 1, 1)), PxTransform(PxVec3(0, 5, 0), aboutZ), PxVec3(0, 0, 0), PxVec3(0, 1, 0),
            5.0f - 1.41421356f, PxVec3(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        PxRaycastHit hit;
        ASSERT_EQ(PxGeometryQuery::raycast(c.origin, c.direction, c.geometry.any(), c.pose, 100.0f, PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL, 1, &hit), 1u)
            << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        // The ray meets the rotated box right on an edge, where either adjoining face could supply
        // the normal, so only distance and position are checked.
        if (std::string(c.name) != "rotated box")
        {
            EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f) << c.name;
            EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f) << c.name;
            EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f) << c.name;
        }
        const PxVec3 expectedPoint = c.origin + c.direction * c.distance;
        EXPECT_NEAR((hit.position - expectedPoint).magnitude(), 0.0f, 1e-4f) << c.name;
    }
}

TEST(PhysicsKit, PenetrationAndPointDistance)
{
    PxVec3 direction;
    PxReal depth = 0;
    ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0, 0)),
        PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0.8f, 0, 0))));
    // Half extents of 0.5 + 0.5 less the 0.8 between centres leave 0.2. The direction is the way
    // the first box must move to get free, away from the second and so towards -x.
    EXPECT_NEAR(depth, 0.2f, 1e-3f);
    EXPECT_NEAR(direction.x, -1.0f, 1e-3f);
    // Two radii of 0.5 reach 1 while the centres are 2 apart, so there is no overlap to report.
    EXPECT_FALSE(PxGeometryQuery::computePenetration(direction, depth, PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0, 0)), PxSphereGeometry(0.5f),
        PxTransform(PxVec3(2, 0, 0))));
    PxVec3 closest;
    // The result is the plain distance, 3 - 1 = 2; a squared one would be 4.
    EXPECT_NEAR(PxGeometryQuery::pointDistance(PxVec3(3, 0, 0), PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), &closest), 2.0f, 1e-5f);
    EXPECT_NEAR(closest.x, 1.0f, 1e-5f);
    // A point inside the box has distance 0, and the closest-point argument may be left out.
    EXPECT_EQ(PxGeometryQuery::pointDistance(PxVec3(0.5f, 0, 0), PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0))), 0.0f);
}

TEST(PhysicsKit, MaterialCreationIsRefusedPastTheLimit)
{
    InlineKitDispatcher dispatcher;
    KitTestWorld world(dispatcher);
    std::vector<PxMaterial*> made;
    // The world's own material already counts, so the loop makes one fewer than the limit.
    while (world.physics->getNbMaterials() < kPxMaxMaterialCount)
        made.push_back(world.physics->createMaterial(1, 1, 0));
    EXPECT_EQ(world.physics->createMaterial(1, 1, 0), nullptr);
    // Releasing one frees its place at once, so the next creation succeeds.
    made.back()->release();
    EXPECT_NE(world.physics->createMaterial(1, 1, 0), nullptr);
}

TEST(PhysicsKit, ReleasingEverythingReturnsEveryAllocation)
{
    TestKitAllocator* allocator = nullptr;
    // Starts at -1 so that the final check cannot pass unless the count was really read.
    long left = -1;
    {
        InlineKitDispatcher dispatcher;
        KitTestWorld world(dispatcher);
        world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), kReportAll);
        PxRigidDynamic* box = world.AddBody(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0), kReportAll);
        // A second shape makes the body a compound, and the steps that follow add contact state,
        // so the release has more than bare actors to give back.
        box->createShape(PxSphereGeometry(0.3f), &world.material, 1)->setLocalPose(PxTransform(PxVec3(0, 0.5f, 0)));
        for (int i = 0; i < 5; ++i)
            world.Step();
        // Released by hand so that the count can be read while the allocator, a member of world,
        // still exists. Neither scene, actors nor material are released one by one: releasing
        // physics has to take them along.
        world.physics->release();
        // Nulled so that the world's destructor does not release the object a second time; the
        // same goes for the foundation.
        world.physics = nullptr;
        world.foundation->release();
        world.foundation = nullptr;
        allocator = &world.allocator;
        left = allocator->live.load();
    }
    EXPECT_EQ(left, 0);
}
}
