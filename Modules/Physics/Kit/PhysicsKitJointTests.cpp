// The kit's joints on Bullet: holding, the force they report, breaking (reported once, inside
// fetchResults), limits of the revolute and six-axis joints, the distance band, collision
// between jointed actors, projection, and actors that go away or change kind under a joint.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr PxReal kDegree = 0.017453292f;

class BreakRecorder : public RecordingEvents
{
public:
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        Note();
        for (PxU32 i = 0; i < count; ++i)
        {
            broken.push_back(static_cast<PxJoint*>(constraints[i].externalReference));
            types.push_back(constraints[i].type);
        }
    }
    std::vector<PxJoint*> broken;
    std::vector<PxU32> types;
};

class KitJoints : public ::testing::Test
{
protected:
    KitJoints() : world(dispatcher) { world.scene->setSimulationEventCallback(&events); }
    PxRigidDynamic* Box(const PxVec3& position, PxReal half = 0.5f) { return world.AddBody(PxBoxGeometry(half, half, half), position); }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            world.scene->simulate(0.02f);
            events.insideFetch = true;
            world.scene->fetchResults(true);
            events.insideFetch = false;
        }
    }
    // The turn of a body about z.
    static PxReal AngleAboutZ(const PxRigidActor* actor)
    {
        const PxQuat q = actor->getGlobalPose().q;
        return 2.0f * std::atan2(q.z, q.w);
    }

    InlineKitDispatcher dispatcher;
    KitTestWorld world;
    BreakRecorder events;
};

TEST_F(KitJoints, FixedJointToTheWorldHoldsAndReportsItsForce)
{
    PxRigidDynamic* body = Box(PxVec3(0, 5, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*world.physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getScene(), world.scene);
    Step(5);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    // The joint carries the body's weight: the force on it points up.
    EXPECT_NEAR(force.y, 9.81f, 0.05f);
    EXPECT_NEAR(torque.magnitude(), 0.0f, 0.05f);
    Step(50);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 1e-3f);
    EXPECT_TRUE(body->isSleeping());
    // Releasing a joint wakes nothing by itself.
    joint->release();
    body->wakeUp();
    Step(10);
    EXPECT_LT(body->getGlobalPose().p.y, 4.9f);
}

TEST_F(KitJoints, JointBreaksOnceReportedInsideFetchWithTheJointAsReference)
{
    PxRigidDynamic* body = Box(PxVec3(0, 5, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxFixedJoint* joint = PxFixedJointCreate(*world.physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    joint->setBreakForce(500, 3.4e38f);
    joint->userData = this;
    for (int i = 0; i < 5; ++i)
    {
        body->addForce(PxVec3(1000, 0, 0));
        Step();
    }
    ASSERT_EQ(events.broken.size(), 1u);
    EXPECT_EQ(events.broken[0], joint);
    EXPECT_EQ(events.types[0], PxU32(PxConstraintExtIDs::eJOINT));
    EXPECT_FALSE(events.outsideFetch);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_GT(force.magnitude(), 500.0f);
    // Free now: the pull moves it.
    EXPECT_GT(body->getGlobalPose().p.x, 0.1f);
    // Setting flags keeps it broken.
    joint->setConstraintFlags(0);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0u);
    joint->release();
}

TEST_F(KitJoints, RevoluteLimitStopsTheTurnAndTheAngleIsFrameOnesTurn)
{
    PxRigidDynamic* body = Box(PxVec3(0, 5, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // Frames turned so that the hinge's x axis is the world z axis.
    const PxQuat xToZ(0, -std::sin(0.7853982f), 0, std::cos(0.7853982f));
    PxRevoluteJoint* hinge = PxRevoluteJointCreate(*world.physics, nullptr, PxTransform(PxVec3(0, 5, 0), xToZ), body, PxTransform(PxVec3(0, 0, 0), xToZ));
    ASSERT_NE(hinge, nullptr);
    EXPECT_NEAR(hinge->getAngle(), 0.0f, 1e-5f);
    hinge->setLimit(PxJointAngularLimitPair(-10 * kDegree, 30 * kDegree));
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    for (int i = 0; i < 100; ++i)
    {
        body->addTorque(PxVec3(0, 0, 5));
        Step();
    }
    EXPECT_NEAR(AngleAboutZ(body), 30 * kDegree, 2 * kDegree);
    EXPECT_NEAR(hinge->getAngle(), 30 * kDegree, 2 * kDegree);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 1e-2f);
    // A drive turns it the other way, as far as the lower limit.
    hinge->setDriveVelocity(-2.0f);
    hinge->setDriveForceLimit(100);
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    body->wakeUp();
    Step(50);
    EXPECT_NEAR(hinge->getAngle(), -10 * kDegree, 2 * kDegree);
    // Without the limit the drive keeps turning at its velocity.
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, false);
    body->wakeUp();
    Step(20);
    EXPECT_NEAR(hinge->getVelocity(), -2.0f, 0.1f);
}

TEST_F(KitJoints, SixAxisJointWithOnlyTheTwistFreeIsAHinge)
{
    PxRigidDynamic* body = Box(PxVec3(0, 5, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxD6Joint* joint = PxD6JointCreate(*world.physics, nullptr, PxTransform(PxVec3(0, 5, 0)), body, PxTransform());
    ASSERT_NE(joint, nullptr);
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    joint->setTwistLimit(PxJointAngularLimitPair(-20 * kDegree, 45 * kDegree));
    for (int i = 0; i < 100; ++i)
    {
        body->addTorque(PxVec3(3, 0.5f, 0.5f));
        Step();
    }
    EXPECT_NEAR(joint->getTwist(), 45 * kDegree, 3 * kDegree);
    EXPECT_NEAR(joint->getSwingYAngle(), 0.0f, 1 * kDegree);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 1e-2f);
    // Free on x: the body slides along it.
    joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
    body->setLinearVelocity(PxVec3(1, 1, 0));
    Step(10);
    EXPECT_GT(body->getGlobalPose().p.x, 0.1f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 1e-2f);
}

TEST_F(KitJoints, DistanceJointKeepsItsBandHardOrAsASpring)
{
    PxRigidDynamic* body = Box(PxVec3(0, 2, 0), 0.1f);
    PxDistanceJoint* rope = PxDistanceJointCreate(*world.physics, nullptr, PxTransform(PxVec3(0, 5, 0)), body, PxTransform());
    ASSERT_NE(rope, nullptr);
    rope->setMinDistance(1);
    rope->setMaxDistance(2);
    rope->setTolerance(0.01f);
    rope->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED);
    Step(100);
    EXPECT_NEAR(rope->getDistance(), 2.0f, 0.02f);
    // Pushed up past the minimum it is stopped there.
    body->setLinearVelocity(PxVec3(0, 20, 0));
    Step(3);
    EXPECT_GT(rope->getDistance(), 0.98f);
    // As a spring the band is soft: the weight stretches it, stiffness 1000 on 1 kg by about 1 cm.
    rope->setStiffness(1000);
    rope->setDamping(20);
    rope->setDistanceJointFlag(PxDistanceJointFlag::eSPRING_ENABLED, true);
    Step(300);
    EXPECT_GT(rope->getDistance(), 2.005f);
    EXPECT_LT(rope->getDistance(), 2.05f);
    // Refused values change nothing.
    rope->setMaxDistance(-1);
    EXPECT_EQ(rope->getMaxDistance(), 2.0f);
}

TEST_F(KitJoints, JointedActorsCollideOnlyWithCollisionEnabled)
{
    PxRigidStatic* ground = world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic* box = Box(PxVec3(0, 1, 0));
    PxDistanceJoint* joint = PxDistanceJointCreate(*world.physics, ground, PxTransform(), box, PxTransform());
    joint->setMaxDistance(100);
    Step(60);
    // Kept apart from the ground it is joined to: it falls through.
    EXPECT_LT(box->getGlobalPose().p.y, 0.0f);
    box->setGlobalPose(PxTransform(PxVec3(0, 1, 0)));
    box->setLinearVelocity(PxVec3(0, 0, 0));
    joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, true);
    Step(60);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);
}

TEST_F(KitJoints, ProjectionMovesADriftedBodyBackToTheTolerance)
{
    PxRigidDynamic* anchor = Box(PxVec3(0, 5, 0));
    anchor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxRigidDynamic* body = Box(PxVec3(1, 5, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*world.physics, anchor, PxTransform(PxVec3(1, 0, 0)), body, PxTransform());
    joint->setProjectionLinearTolerance(0.1f);
    joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, true);
    // Teleported 3 m away: the solver alone would take many steps to pull it back.
    body->setGlobalPose(PxTransform(PxVec3(1, 2, 0)));
    Step();
    const PxReal error = (body->getGlobalPose().p - PxVec3(1, 5, 0)).magnitude();
    EXPECT_LE(error, 0.1f + 1e-3f);
    EXPECT_GT(error, 0.05f) << "moved back to the tolerance, not beyond";
}

TEST_F(KitJoints, ReleasedActorsLeaveTheWorldSideAndKindChangesKeepTheJoint)
{
    PxRigidDynamic* a = Box(PxVec3(0, 5, 0));
    PxRigidDynamic* b = Box(PxVec3(2, 5, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*world.physics, a, PxTransform(PxVec3(1, 0, 0)), b, PxTransform(PxVec3(-1, 0, 0)));
    a->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    Step(30);
    // Held by the kinematic body after its switch.
    EXPECT_NEAR(b->getGlobalPose().p.y, 5.0f, 0.01f);
    a->release();
    b->wakeUp();
    PxRigidActor *actor0 = nullptr, *actor1 = nullptr;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, nullptr);
    EXPECT_EQ(actor1, b);
    // Now the world holds b at the world frame (1, 0, 0).
    Step(30);
    EXPECT_NEAR(b->getGlobalPose().p.x, 2.0f, 0.05f);
    EXPECT_NEAR(b->getGlobalPose().p.y, 0.0f, 0.05f) << "pulled to the old frame, now a world point";
    b->release();
    Step();
    joint->release();
}
}
