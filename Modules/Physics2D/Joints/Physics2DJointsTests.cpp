// The joint components on the real library: the definitions and live values they hand over, the
// refusals and their messages, re-creation, and breaking under load.
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The cast is unchecked and holds for hinge joints alone. A null joint stays null, so a test
    // that may have none asserts on GetJoint first.
    b2RevoluteJoint* RevoluteOf(Joint2D* joint) { return static_cast<b2RevoluteJoint*>(joint->GetJoint()); }

    // Ordering happens on the way to the library, clamping on the way into the component. The two
    // sides can therefore hold the same limits in different order.
    TEST(HingeJoint2D, LimitsAreOrderedInRadiansAndKeptAsSet)
    {
        struct Case
        {
            float lower, upper, expectedLower, expectedUpper;
        };
        // The first row is handed over swapped and the second as it is. In the third, 2000000 is
        // clamped to 1000000 and then swapped with 0, giving 0 and 1000000.
        const Case cases[] = {{30.0f, -30.0f, -30.0f, 30.0f}, {-45.0f, 10.0f, -45.0f, 10.0f}, {2000000.0f, 0.0f, 0.0f, 1000000.0f}};
        for (const Case& c : cases)
        {
            Physics2DWorld world;
            GameObject* plank = world.MakeBall("Plank", Vector3f(0, 0, 0), 0.5f);
            HingeJoint2D* hinge = world.Add<HingeJoint2D>(plank);
            JointAngleLimits2D limits;
            limits.m_LowerAngle = c.lower;
            limits.m_UpperAngle = c.upper;
            hinge->SetLimits(limits);
            ASSERT_NE(hinge->GetJoint(), nullptr);
            // SetLimits turns the limits on by itself; the test never calls SetUseLimits.
            EXPECT_TRUE(RevoluteOf(hinge)->IsLimitEnabled());
            // 30 degrees become about 0.5236 radians. In the third row the upper limit is about
            // 17453, where neighbouring floats lie further apart than 1e-6, so the library's value
            // has to match the product exactly.
            EXPECT_NEAR(RevoluteOf(hinge)->GetLowerLimit(), c.expectedLower * 0.017453292f, 1e-6f) << c.lower;
            EXPECT_NEAR(RevoluteOf(hinge)->GetUpperLimit(), c.expectedUpper * 0.017453292f, 1e-6f) << c.lower;
            // The component keeps the clamped values unordered.
            EXPECT_EQ(hinge->GetLimits().m_LowerAngle, std::min(c.lower, 1000000.0f));
            // Re-created from the stored values: the same ordered limits.
            hinge->RecreateJoint(false);
            EXPECT_NEAR(RevoluteOf(hinge)->GetLowerLimit(), c.expectedLower * 0.017453292f, 1e-6f) << c.lower;
        }
    }

    // Setting a motor also turns it on, both in the component and in the library.
    TEST(HingeJoint2D, MotorIsClampedAndHandedOverInRadiansPerSecond)
    {
        Physics2DWorld world;
        GameObject* wheel = world.MakeBall("Wheel", Vector3f(0, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(wheel);
        JointMotor2D motor;
        motor.m_MotorSpeed = 2000000.0f;
        motor.m_MaximumMotorForce = -5.0f;
        hinge->SetMotor(motor);
        EXPECT_EQ(hinge->GetMotor().m_MotorSpeed, 1000000.0f);
        EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, 0.0f);
        EXPECT_TRUE(hinge->GetUseMotor());
        EXPECT_TRUE(RevoluteOf(hinge)->IsMotorEnabled());
        // 1000000 degrees per second are about 17453.3 radians per second; at that size a
        // tolerance of 1 absorbs the rounding of the conversion.
        EXPECT_NEAR(RevoluteOf(hinge)->GetMotorSpeed(), 1000000.0f * 0.017453292f, 1.0f);
        // The maximum force was clamped to 0 and no step has run, so the motor has no torque to
        // report.
        EXPECT_EQ(hinge->GetMotorTorque(0.00001f), 0.0f);
    }

    // Disabling takes the library joint away while the component lives on, so each getter has to
    // check for the missing joint and answer with zero.
    TEST(HingeJoint2D, WithoutALiveJointEveryReadingIsZero)
    {
        Physics2DWorld world;
        GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(ball);
        hinge->SetEnabled(false);
        EXPECT_EQ(hinge->GetJoint(), nullptr);
        EXPECT_EQ(hinge->GetLimitState(), 0);
        EXPECT_EQ(hinge->GetJointAngle(), 0.0f);
        EXPECT_EQ(hinge->GetReferenceAngle(), 0.0f);
        EXPECT_EQ(hinge->GetReactionForce(0.02f).x, 0.0f);
    }

    // The anchor (1, 0) is scaled to (2, 0), turned with the body and then moved to its position.
    // In the second case 90 degrees turn it to (0, 2), and the position (5, 0) makes it (5, 2).
    TEST(AnchoredJoint2D, AutoConfiguredConnectedAnchorIsTheWorldPointOfTheScaledAnchor)
    {
        struct Case
        {
            Vector3f position;
            float angleDegrees;
            Vector2f expectedConnected;
        };
        const Case cases[] = {{Vector3f(0, 0, 0), 0.0f, Vector2f(2, 0)}, {Vector3f(5, 0, 0), 90.0f, Vector2f(5, 2)}};
        for (const Case& c : cases)
        {
            Physics2DWorld world;
            GameObject* object = world.MakeObject("Body", c.position);
            object->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
            // Rotation about z written as a quaternion, which takes the sine and cosine of half
            // the angle.
            object->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(c.angleDegrees * 0.017453292f * 0.5f), std::cos(c.angleDegrees * 0.017453292f * 0.5f)));
            // Added after the transform is set, so the body starts out in the pose that the joint
            // then measures.
            world.Add<Rigidbody2D>(object);
            HingeJoint2D* hinge = world.Add<HingeJoint2D>(object);
            hinge->SetAnchor(Vector2f(1, 0));
            ASSERT_NE(hinge->GetJoint(), nullptr);
            // The local anchor holds the scale but neither rotation nor position, so it is 2 in
            // both cases.
            EXPECT_NEAR(RevoluteOf(hinge)->GetLocalAnchorA().x, 2.0f, 1e-5f);
            EXPECT_NEAR(hinge->GetConnectedAnchor().x, c.expectedConnected.x, 1e-4f) << c.angleDegrees;
            EXPECT_NEAR(hinge->GetConnectedAnchor().y, c.expectedConnected.y, 1e-4f) << c.angleDegrees;
        }
    }

    // A connected anchor set by hand is in the connected object's space: (4, 4) times its scale
    // (0.5, 1) gives (2, 4) on body B.
    TEST(AnchoredJoint2D, ManualConnectedAnchorIsScaledByTheConnectedBody)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(3, 0, 0), 0.5f);
        other->GetTransform()->SetLocalScale(Vector3f(0.5f, 1, 1));
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(own);
        // Turned off first, since a joint that configures itself would replace the (4, 4) with the
        // world point of the own anchor.
        hinge->SetAutoConfigureConnectedAnchor(false);
        hinge->SetConnectedAnchor(Vector2f(4, 4));
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        ASSERT_NE(hinge->GetJoint(), nullptr);
        EXPECT_NEAR(RevoluteOf(hinge)->GetLocalAnchorB().x, 2.0f, 1e-5f);
        EXPECT_NEAR(RevoluteOf(hinge)->GetLocalAnchorB().y, 4.0f, 1e-5f);
        EXPECT_EQ(hinge->GetJoint()->GetBodyB(), Physics2DWorld::BodyOf(other)->GetBody());
    }

    // The refusal concerns the library joint alone: the component stays enabled with the body it
    // was given, and one message names the object.
    TEST(Joint2D, AJointToItsOwnBodyMakesNoLibraryJointAndSaysSo)
    {
        Physics2DWorld world;
        GameObject* ball = world.MakeBall("Lonely", Vector3f(0, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(ball);
        LogTestCapture capture;
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(ball)->GetInstanceID());
        EXPECT_EQ(hinge->GetJoint(), nullptr);
        EXPECT_TRUE(hinge->GetEnabled());
        EXPECT_EQ((std::vector<std::string>{"Cannot create 2D joint on 'Lonely' as it connects to itself.\n"}), capture.ListenedTexts());
    }

    // A missing body is no error: neither adding the component nor asking for re-creation by hand
    // produces a joint or a message.
    TEST(Joint2D, WithoutARigidbodyNoJointIsMadeAndNothingIsSaid)
    {
        Physics2DWorld world;
        GameObject* object = world.MakeObject("Bare", Vector3f(0, 0, 0));
        LogTestCapture capture;
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(object);
        hinge->RecreateJoint(false);
        EXPECT_EQ(hinge->GetJoint(), nullptr);
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }

    // No connected body and an ID that finds no object both lead to the ground. A body that exists
    // on an inactive object is different: the joint waits without a library joint instead of tying
    // itself to the ground.
    TEST(Joint2D, ConnectedBodyOnAnInactiveObjectWaitsAndAStaleOneMeansTheGround)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(2, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(own);
        EXPECT_EQ(hinge->GetJoint()->GetBodyB(), world.manager->GetGroundBody());
        other->Deactivate(0);
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        EXPECT_EQ(hinge->GetJoint(), nullptr);
        // An ID that belongs to none of this test's objects, which stands for a body that is gone.
        hinge->SetConnectedBody(0x7ffffff0);
        ASSERT_NE(hinge->GetJoint(), nullptr);
        EXPECT_EQ(hinge->GetJoint()->GetBodyB(), world.manager->GetGroundBody());
    }

    // A negative threshold is clamped to 0 and keeps the joint in the list of breakable ones.
    // Infinity can't be exceeded, so it takes the joint out of that list.
    TEST(Joint2D, BreakThresholdsKeepTheBreakableRegistration)
    {
        Physics2DWorld world;
        GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(ball);
        hinge->SetBreakForce(-5.0f);
        EXPECT_EQ(hinge->GetBreakForce(), 0.0f);
        EXPECT_TRUE(hinge->m_BreakableLink.IsLinked());
        hinge->SetBreakForce(INFINITY);
        EXPECT_FALSE(hinge->m_BreakableLink.IsLinked());
    }

    // A ball hanging from a hinge at its centre offset: the first step's reaction holds the weight.
    struct HangingBall
    {
        // The world holds the objects, so the two raw pointers below are good no longer than it
        // is.
        Physics2DWorld world;
        GameObject* ball = nullptr;
        HingeJoint2D* hinge = nullptr;
        HangingBall()
        {
            ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
            hinge = world.Add<HingeJoint2D>(ball);
            // The anchor lies 1 above the centre, and the connected anchor follows to the same
            // point on the ground body, so the ball hangs from a fixed point and its weight loads
            // the hinge.
            hinge->SetAnchor(Vector2f(0, 1));
        }
    };

    // The load is measured first in a scene of its own. An identical scene then runs with a
    // threshold just below it, which must break, and one just above it, which must hold.
    TEST(Joint2D, BreaksAboveTheFirstStepsReactionAndNotBelow)
    {
        float reaction = 0.0f;
        {
            HangingBall probe;
            probe.world.Steps(1);
            // The argument is the step's length in seconds, by which the library's impulse is
            // turned into a force, so it has to match the step that was run.
            reaction = probe.hinge->GetReactionForceMagnitude(0.02f);
        }
        // With a reaction near 0 the thresholds at 95 and 105 percent would be almost the same and
        // the cases would prove nothing.
        ASSERT_GT(reaction, 1.0f);
        struct Case
        {
            float factor;
            bool breaks;
        };
        for (const Case& c : {Case{0.95f, true}, Case{1.05f, false}})
        {
            HangingBall scene;
            // Taken before the step, because a break destroys the component and its pointer may
            // then no longer be read.
            const int32_t id = scene.hinge->GetInstanceID();
            scene.hinge->SetBreakForce(reaction * c.factor);
            // The break destroys the hinge during the step, so the world must give up its hold on
            // it first or it would later clean up an object that is gone.
            scene.world.Disown(scene.hinge);
            scene.world.Steps(1);
            EXPECT_EQ(FindObjectByInstanceID(id) == nullptr, c.breaks) << c.factor;
        }
    }

    // The torque is compared with its sign: -50 is not above 5, although its magnitude is ten
    // times the threshold.
    TEST(Joint2D, ANegativeReactionTorqueNeverBreaks)
    {
        HangingBall scene;
        JointMotor2D motor;
        // Driven backwards: the motor's reaction torque is -50 against a threshold of 5.
        motor.m_MotorSpeed = -3600.0f;
        motor.m_MaximumMotorForce = 50.0f;
        scene.hinge->SetMotor(motor);
        scene.hinge->SetBreakTorque(5.0f);
        const int32_t id = scene.hinge->GetInstanceID();
        scene.world.Disown(scene.hinge);
        for (int i = 0; i < 5; ++i)
        {
            scene.world.Steps(1);
            // An assertion rather than an expectation, since the next line reads through the hinge
            // pointer.
            ASSERT_NE(FindObjectByInstanceID(id), nullptr);
            // The driven speed of -3600 degrees per second is far from reached in five steps, so
            // the motor pushes with its full 50 each time.
            EXPECT_NEAR(scene.hinge->GetReactionTorque(0.02f), -50.0f, 0.01f);
        }
        // Disowned above in case it broke; as it survives, it has to be destroyed by hand while
        // the world still exists.
        scene.world.Destroy(scene.hinge);
    }

    void HearJointBreak(Object* receiver, int messageID, MessageData*)
    {
        // The message table passes a plain Object. The cast is valid as long as the components of
        // the type this handler is registered for are RecordingComponents.
        RecordingComponent* component = static_cast<RecordingComponent*>(receiver);
        // Calling an empty callback would throw, so a component without one simply ignores the
        // message.
        if (component->onMessage)
            component->onMessage(messageID);
    }

    // Three hanging balls whose hinges all break in the first step, in list order. The first
    // one's "OnJointBreak2D" handler changes the second joint; the walk takes the change into
    // account and still reaches the third.
    TEST(Joint2D, TheBreakWalkFollowsAHandlerThatChangesTheNextJoint)
    {
        // What the first ball's listener does while its hinge is breaking. The first four act on
        // the second hinge, the last on the breaking hinge itself.
        enum class Handler
        {
            ReArm,
            Unlink,
            Disable,
            DestroyNow,
            DestroyItself,
        };
        struct Case
        {
            Handler handler;
            std::vector<std::string> heard;
            bool secondRemains;
        };
        // In the first three rows the second joint no longer qualifies when its turn comes, so it
        // is skipped and survives. In the last two it is still registered and breaks as usual.
        const Case cases[] = {
            {Handler::ReArm, {"first", "third"}, true},
            {Handler::Unlink, {"first", "third"}, true},
            {Handler::Disable, {"first", "third"}, true},
            // Destroying at once is refused inside the message; the second joint then breaks in turn.
            {Handler::DestroyNow, {"first", "second", "third"}, false},
            // The breaking joint asks to go at once: refused too, and the walk destroys it after.
            {Handler::DestroyItself, {"first", "second", "third"}, false},
        };
        for (const Case& c : cases)
        {
            Physics2DWorld world;
            MessageHandlers* table = GetMessageHandlers();
            // The table is shared by the whole program. It is emptied, the classes register their
            // handlers again, the test adds its own, and building comes last so that it covers
            // them all.
            table->ClearMessageHandlers();
            Rigidbody2D::InitializeClass();
            Collider2D::InitializeClass();
            table->RegisterMessageHandler(&kTypeRecordMeshFilter, kJointBreak2D, &HearJointBreak, nullptr);
            table->BuildMessageHandlerTable();
            std::vector<std::string> heard;
            HingeJoint2D* hinges[3] = {};
            RecordingComponent* listeners[3] = {};
            const char* names[3] = {"first", "second", "third"};
            for (int i = 0; i < 3; ++i)
            {
                // Placed 3 apart with radii of 0.5, so the balls don't touch and each hinge
                // carries its own ball alone.
                GameObject* ball = world.MakeBall(names[i], Vector3f(3.0f * float(i), 0, 0), 0.5f);
                hinges[i] = world.Add<HingeJoint2D>(ball);
                hinges[i]->SetAnchor(Vector2f(0, 1));
                // Far below the weight of a ball, so each hinge that is still registered breaks in
                // the first step.
                hinges[i]->SetBreakForce(0.001f);
                listeners[i] = world.Add<RecordingComponent>(ball);
                const std::string name = names[i];
                // The name is copied because the local ends with this pass of the loop, while
                // `heard` outlives the step and is taken by reference.
                listeners[i]->onMessage = [&heard, name](int) { heard.push_back(name); };
                world.Disown(hinges[i]);
            }
            const int32_t ids[3] = {hinges[0]->GetInstanceID(), hinges[1]->GetInstanceID(), hinges[2]->GetInstanceID()};
            HingeJoint2D* second = hinges[1];
            // Replaces the recorder set in the loop, so it has to note "first" itself before it
            // acts. It runs inside world.Steps, in the middle of the walk over the breakable
            // joints.
            listeners[0]->onMessage = [&, c](int) {
                heard.push_back("first");
                switch (c.handler)
                {
                    case Handler::ReArm: second->SetBreakForce(1e9f); break;
                    // An infinite threshold unlinks the second joint from the very list being
                    // walked, which a walk holding on to its next entry has to cope with.
                    case Handler::Unlink: second->SetBreakForce(INFINITY); break;
                    case Handler::Disable: second->SetEnabled(false); break;
                    // Refused with a logged message while the joint message is being handled, so
                    // the second hinge stays linked and breaks in its turn.
                    case Handler::DestroyNow: DestroyObjectImmediate(second, false); break;
                    case Handler::DestroyItself: DestroyObjectImmediate(hinges[0], false); break;
                }
            };
            LogTestCapture capture;
            world.Steps(1);
            // The exact list also shows that no joint is visited twice and that "third" is reached
            // in each case.
            EXPECT_EQ(c.heard, heard) << int(c.handler);
            EXPECT_EQ(nullptr, FindObjectByInstanceID(ids[0])) << int(c.handler);
            EXPECT_EQ(c.secondRemains, FindObjectByInstanceID(ids[1]) != nullptr) << int(c.handler);
            EXPECT_EQ(nullptr, FindObjectByInstanceID(ids[2])) << int(c.handler);
            const bool refused = c.handler == Handler::DestroyNow || c.handler == Handler::DestroyItself;
            // The two cases that try to destroy inside the message log one refusal; the others log
            // nothing.
            EXPECT_EQ(refused ? 1u : 0u, capture.ListenedTexts().size()) << int(c.handler);
            // The second hinge was disowned like the others, so when it survives nobody else would
            // destroy it.
            if (c.secondRemains)
                DestroyObjectImmediate(second, false);
            // Leaves no handler behind in the shared table that later tests would run into.
            table->ClearMessageHandlers();
            table->BuildMessageHandlerTable();
        }
    }

    // The reference angle belongs to the connection, not to the library joint: it survives
    // disabling and enabling, and is measured again when a connected body is set, even if it is
    // the same one.
    TEST(HingeJoint2D, ReEnablingKeepsTheReferenceAngleAndANewConnectedBodyMeasuresItAgain)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(2, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(own);
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        EXPECT_NEAR(hinge->GetReferenceAngle(), 0.0f, 1e-5f);
        b2Body* body = Physics2DWorld::BodyOf(other)->GetBody();
        // Turns the connected body by 0.5 radians directly, so a new measurement would differ from
        // the stored 0.
        world.manager->GetLayerWorld()->SetTransform(body, body->GetPosition(), 0.5f);
        hinge->SetEnabled(false);
        hinge->SetEnabled(true);
        EXPECT_NEAR(hinge->GetReferenceAngle(), 0.0f, 1e-5f);
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        // 0.5 radians times 57.29578 are about 28.65 degrees.
        EXPECT_NEAR(hinge->GetReferenceAngle(), 0.5f * 57.29578f, 1e-3f);
    }

    // The library destroys a body's joints together with the body. The component on the other
    // object must drop its pointer at that moment, or GetJoint would return freed memory.
    TEST(Joint2D, ABodyDestroyedTakesItsJointsLibraryJointAlong)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(2, 0, 0), 0.5f);
        HingeJoint2D* hinge = world.Add<HingeJoint2D>(own);
        hinge->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        ASSERT_NE(hinge->GetJoint(), nullptr);
        world.Destroy(Physics2DWorld::CircleOf(other));
        other->Deactivate(0);
        EXPECT_EQ(hinge->GetJoint(), nullptr);
        EXPECT_EQ(world.manager->GetWorld()->GetJointCount(), 0);
    }
}
