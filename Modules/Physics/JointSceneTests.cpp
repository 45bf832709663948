// Joint components on the real kit: a hinge stopped by its limit, a spring in its band, a fixed
// joint that breaks (its message once, then destroyed), the hinge angle read back, and a chain of
// configurable and character joints that holds together.
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// These tests build small scenes through the fixture's world, step the simulation and compare
// poses, angles and messages with what the joints should allow. MakeBody supplies boxed bodies,
// kinematic where a scene needs a support that does not fall. Forces are added again before each
// step because they last for one step only. Tolerances leave room for the solver, which holds
// limits and anchors approximately. The hinge angle test steps nothing: it writes poses straight
// to the actor and reads the joint back.
class JointScenes : public ::testing::Test
{
protected:
    struct Body
    {
        GameObject* object;
        Rigidbody* rigidbody;
    };
    Body MakeBody(const char* name, const Vector3f& position, bool kinematic = false)
    {
        GameObject* object = world.MakeObject(name, position);
        world.AddBox(object, Vector3f(0.5f, 0.5f, 0.5f));
        Rigidbody* body = world.Add<Rigidbody>(object);
        body->SetIsKinematic(kinematic);
        return Body{object, body};
    }
    // Holds only for a turn purely about z, where the quaternion is (0, 0, sin(half), cos(half)).
    // For 30 degrees z is 0.2588 and w is 0.9659, so atan2 gives 15 degrees and doubling gives 30.
    // The result is not wrapped: the same rotation with both signs flipped would read -330.
    float TurnAboutZ(const Body& body) const
    {
        const Quaternionf q = body.object->GetTransform()->GetRotation();
        return 2.0f * std::atan2(q.z, q.w) * 180.0f / 3.1415927f;
    }

    PhysicsWorld world;
    PhysicsLogCapture log;
};

TEST_F(JointScenes, HingeLimitedToThirtyStopsThere)
{
    Body door = MakeBody("Door", Vector3f(0, 2, 0));
    door.rigidbody->SetUseGravity(false);
    HingeJoint* hinge = world.Add<HingeJoint>(door.object);
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetLimits(JointLimits{-30, 30, 0, 0.2f, 0});
    hinge->SetUseLimits(true);
    // The torque keeps pushing after the stop is reached, so the later checks see the limit
    // holding under load and not a door passing through 30 degrees.
    for (int i = 0; i < 100; ++i)
    {
        door.rigidbody->AddTorque(Vector3f(0, 0, 20), kForceModeForce);
        world.Step();
    }
    EXPECT_NEAR(TurnAboutZ(door), 30.0f, 2.0f);
    // The angle is read from the transform and from the joint, so a wrong sign or unit in either
    // one shows up.
    EXPECT_NEAR(hinge->GetAngle(), 30.0f, 2.0f);
    for (int i = 0; i < 100; ++i)
    {
        door.rigidbody->AddTorque(Vector3f(0, 0, -20), kForceModeForce);
        world.Step();
    }
    EXPECT_NEAR(TurnAboutZ(door), -30.0f, 2.0f);
    // Gravity is off and both torques are about z, so a change in height would mean that the hinge
    // let its pivot slip.
    EXPECT_NEAR(door.object->GetTransform()->GetPosition().y, 2.0f, 0.01f);
}

TEST_F(JointScenes, HingeAngleReadsTheTurnSinceCreation)
{
    Body frame = MakeBody("Frame", Vector3f(0, 0, 0), true);
    Body lid = MakeBody("Lid", Vector3f(0, 0, 0), true);
    HingeJoint* hinge = world.Add<HingeJoint>(lid.object);
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetConnectedBody(frame.rigidbody->GetInstanceID());
    EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-4f);
    PxRigidDynamic* actor = lid.rigidbody->GetActor();
    struct Case
    {
        float turn;
        float angle;
    };
    // The angle is reported within half a turn either way: 200 becomes 200 - 360 = -160, while 180
    // stays positive.
    const Case cases[] = {{30, 30}, {200, -160}, {-90, -90}, {180, 180}};
    for (const Case& c : cases)
    {
        // The divisor is 360 and not 180 because a quaternion holds half the angle: a turn of 200
        // degrees gives the sine and cosine of 100 degrees.
        actor->setGlobalPose(PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, std::sin(c.turn * 3.1415927f / 360.0f), std::cos(c.turn * 3.1415927f / 360.0f))));
        EXPECT_NEAR(hinge->GetAngle(), c.angle, 1e-3f) << c.turn;
    }
    // One radian per second about the axis, in degrees.
    actor->setAngularVelocity(PxVec3(0, 0, 1), false);
    EXPECT_NEAR(hinge->GetVelocity(), 57.29578f, 1e-3f);
}

TEST_F(JointScenes, SpringHoldsItsBand)
{
    Body anchor = MakeBody("Anchor", Vector3f(0, 5, 0), true);
    Body weight = MakeBody("Weight", Vector3f(0, 2.5f, 0));
    SpringJoint* spring = world.Add<SpringJoint>(weight.object);
    // Turned off before the body is connected, so that the connected anchor set below is the one
    // that counts.
    spring->SetAutoConfigureConnectedAnchor(false);
    spring->SetConnectedBody(anchor.rigidbody->GetInstanceID());
    spring->SetConnectedAnchor(Vector3f(0, 0, 0));
    spring->SetMinDistance(1);
    spring->SetMaxDistance(2);
    spring->SetSpring(2000);
    spring->SetDamper(50);
    world.Step(200);
    const float hanging = Magnitude(weight.object->GetTransform()->GetPosition() - Vector3f(0, 5, 0));
    // The weight starts 2.5 below the anchor, outside the band, and has to be pulled up to about
    // 2. It rests slightly beyond 2, since the spring must stretch to carry it: a mass of 1 under
    // gravity of 9.81 needs 9.81 / 2000, about 0.005.
    EXPECT_GT(hanging, 1.99f);
    EXPECT_LT(hanging, 2.05f);
    // Thrown up past the band's other end, it comes back into the band.
    weight.rigidbody->SetVelocity(Vector3f(0, 15, 0));
    // Starts above any distance expected here, so the first step replaces it.
    float closest = 10;
    for (int i = 0; i < 100; ++i)
    {
        world.Step();
        closest = std::min(closest, Magnitude(weight.object->GetTransform()->GetPosition() - Vector3f(0, 5, 0)));
    }
    // The soft lower end may be overshot, but a weight that flew through the anchor would have
    // come close to 0.
    EXPECT_GT(closest, 0.7f);
    const float settled = Magnitude(weight.object->GetTransform()->GetPosition() - Vector3f(0, 5, 0));
    EXPECT_GT(settled, 1.0f - 0.05f);
    EXPECT_LT(settled, 2.05f);
}

TEST_F(JointScenes, FixedJointBreaksOnceUnderAPullAndIsDestroyedAfterItsHandler)
{
    Body crate = MakeBody("Crate", Vector3f(0, 3, 0));
    crate.rigidbody->SetUseGravity(false);
    FixedJoint* joint = world.Add<FixedJoint>(crate.object);
    // Taken now because the joint pointer must not be followed once the joint is destroyed.
    const int32_t jointID = joint->GetInstanceID();
    joint->SetBreakForce(500);
    RecordingComponent* receiver = world.AddReceiver(crate.object, "crate", {});
    // Starts true so that the test also fails if the handler never runs.
    bool destroyedInHandler = true;
    receiver->onMessage = [&](int) {
        // Destroying at once is refused inside the handler: the joint still exists here.
        destroyedInHandler = FindObjectByInstanceID(jointID) == nullptr;
    };
    // The pull of 1000 is twice the break force and goes on after the break, so a repeated message
    // would be counted below.
    for (int i = 0; i < 10; ++i)
    {
        crate.rigidbody->AddForce(Vector3f(1000, 0, 0), kForceModeForce);
        world.Step();
    }
    std::vector<ReceivedPhysicsMessage> breaks;
    for (const ReceivedPhysicsMessage& message : ReceivedPhysicsMessages())
        if (message.message == "OnJointBreak")
            breaks.push_back(message);
    // An assertion that ends the test, because the first element is read next.
    ASSERT_EQ(breaks.size(), 1u);
    float force;
    // The message data carries the bits of a float, so they are copied and not converted as a
    // number.
    std::memcpy(&force, &breaks[0].data, sizeof(force));
    EXPECT_GT(force, 500.0f);
    EXPECT_FALSE(destroyedInHandler);
    EXPECT_EQ(FindObjectByInstanceID(jointID), nullptr);
    // The joint added through the world is already destroyed, so the world must not keep its
    // pointer.
    world.Forget(joint);
    EXPECT_GT(crate.object->GetTransform()->GetPosition().x, 0.5f) << "free after the break";
}

TEST_F(JointScenes, ChainOfConfigurableAndCharacterJointsHangsTogether)
{
    Body top = MakeBody("Top", Vector3f(0, 10, 0), true);
    Body middle = MakeBody("Middle", Vector3f(0, 9, 0));
    Body bottom = MakeBody("Bottom", Vector3f(0, 8, 0));
    ConfigurableJoint* upper = world.Add<ConfigurableJoint>(middle.object);
    upper->SetAnchor(Vector3f(0, 0.5f, 0));
    upper->SetConnectedBody(top.rigidbody->GetInstanceID());
    upper->SetXMotion(kJointMotionLocked);
    upper->SetYMotion(kJointMotionLocked);
    upper->SetZMotion(kJointMotionLocked);
    CharacterJoint* lower = world.Add<CharacterJoint>(bottom.object);
    lower->SetAnchor(Vector3f(0, 0.5f, 0));
    lower->SetConnectedBody(middle.rigidbody->GetInstanceID());
    bottom.rigidbody->AddForce(Vector3f(3, 0, 0), kForceModeImpulse);
    world.Step(150);
    // The anchors stay together within the solver's slack.
    const Vector3f upperAnchor = middle.object->GetTransform()->TransformPoint(Vector3f(0, 0.5f, 0));
    const Vector3f lowerAnchor = bottom.object->GetTransform()->TransformPoint(Vector3f(0, 0.5f, 0));
    const Vector3f middleBottom = middle.object->GetTransform()->TransformPoint(Vector3f(0, -0.5f, 0));
    // The top body is kinematic at height 10, so the meeting point is the constant 10 - 0.5 = 9.5.
    EXPECT_LT(Magnitude(upperAnchor - Vector3f(0, 9.5f, 0)), 0.02f);
    // Both bodies swing after the sideways impulse, so the two anchors are compared with each
    // other and not with a fixed point.
    EXPECT_LT(Magnitude(lowerAnchor - middleBottom), 0.02f);
    EXPECT_TRUE(log.lines.empty());
}
}
