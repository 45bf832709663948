// The other joint kinds on the real library: the definitions and live values they hand over, the
// target joint's refusals, and the spring's frequency following mass changes.
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // An upper limit below the lower one is raised to it, not swapped with it: 5 and -5 are stored
    // as 5 and 5. The second half reads the live joint speed, which carries the radians-to-degrees
    // factor although a slider's speed is linear.
    TEST(SliderJoint2D, LimitsAreRaisedToTheLowerAndTheSpeedTakesTheDegreeFactor)
    {
        Physics2DWorld world;
        // Without gravity the speed read after the step comes from the velocity given to the body
        // below.
        world.settings->m_Gravity = Vector2f(0, 0);
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        GameObject* slider = world.MakeBall("Slider", Vector3f(0, 0, 0), 0.5f);
        SliderJoint2D* joint = world.Add<SliderJoint2D>(slider);
        JointTranslationLimits2D limits;
        limits.m_LowerTranslation = 5.0f;
        limits.m_UpperTranslation = -5.0f;
        joint->SetLimits(limits);
        EXPECT_EQ(joint->m_TranslationLimits.m_LowerTranslation, 5.0f);
        EXPECT_EQ(joint->m_TranslationLimits.m_UpperTranslation, 5.0f);
        // Both limits stand at 5 while the body is at translation 0, so an enabled limit would
        // push the body during the step and spoil the speed being measured.
        joint->SetUseLimits(false);
        Physics2DWorld::BodyOf(slider)->SetVelocity(Vector2f(1.0f, 0.0f));
        world.Steps(1);
        // The library measures how fast B moves relative to A. The ground stays still while A
        // moves at +1, which gives -1, and -1 times 180/pi is -57.29578.
        EXPECT_NEAR(joint->GetJointSpeed(), -57.29578f, 1e-3f) << "the own body is A, moving along +x against the ground body B";
    }

    // The direction from the own body at the origin to the connected anchor (0, 1) is +y, so the
    // measured angle is 90 degrees.
    TEST(SliderJoint2D, AutoConfiguredAngleFollowsTheAnchors)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        SliderJoint2D* joint = world.Add<SliderJoint2D>(own);
        // The anchor changes while no library joint exists, so the joint made on enabling is built
        // with the new anchor and the angle is measured from it.
        joint->SetEnabled(false);
        joint->SetConnectedAnchor(Vector2f(0, 1));
        joint->SetEnabled(true);
        ASSERT_NE(joint->GetJoint(), nullptr);
        EXPECT_NEAR(joint->m_Angle, 90.0f, 1e-4f);
    }

    // Older stored slider joints: version 1 measured the angle from +y, versions up to 3 kept the
    // motor speed in degrees and had no automatic angle.
    TEST(SliderJoint2D, OlderStoredVersionsAreConvertedOnReading)
    {
        // One stored set, angle 90, automatic angle on and motor speed 180, is read under each
        // version; these fields hold what must come out.
        struct Case
        {
            uint16_t version;
            float angle;
            bool autoConfigureAngle;
            float motorSpeed;
        };
        // Under version 1 the stored 90 becomes 0, while the flag and the 180 come through as they
        // are. Under version 3 the angle stays 90, the automatic angle is off and 180 degrees
        // become pi radians. Version 4 returns the stored values unchanged.
        for (const Case& c : {Case{1, 0.0f, true, 180.0f}, Case{3, 90.0f, false, 3.14159265f}, Case{4, 90.0f, true, 180.0f}})
        {
            Physics2DWorld world;
            SliderJoint2D* source = world.Add<SliderJoint2D>(world.MakeBall("Source", Vector3f(0, 0, 0), 0.5f));
            // With the automatic angle on, making a library joint would measure the angle again,
            // so the component is kept without one while 90 is set and written.
            source->SetEnabled(false);
            source->m_Angle = 90.0f;
            source->m_AutoConfigureAngle = true;
            source->m_Motor.m_MotorSpeed = 180.0f;
            TypeTree tree(kMemTypeTree);
            GenerateTypeTree(*source, tree, 0);
            // The bytes keep the layout that the component writes now. The version on the tree's
            // root is the one thing that differs between the cases, so it alone selects the
            // conversion.
            tree.GetNode(tree.Root()).m_Version = c.version;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            {
                MemoryCacheWriter cache(&bytes);
                StreamWriteTransfer write(0);
                write.GetCachedWriter().Init(cache);
                source->VirtualTransfer(write);
                // The reader below takes its range from bytes.size(), so the writing has to be
                // complete before this scope is left.
                ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());
            }
            SliderJoint2D* read = world.Add<SliderJoint2D>(world.MakeBall("Read", Vector3f(3, 0, 0), 0.5f));
            read->SetEnabled(false);
            MemoryCacheReader cache(&bytes);
            TypeTreeReadTransfer transfer;
            transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject).Init(cache, 0, uint32_t(bytes.size()));
            // The root node is opened by hand because VirtualTransfer runs inside it. EndField
            // closes it again before the reader itself is ended.
            transfer.BeginField("Base", "SliderJoint2D", nullptr, false);
            read->VirtualTransfer(transfer);
            transfer.EndField();
            transfer.GetReader().End();
            EXPECT_NEAR(read->m_Angle, c.angle, 1e-5f) << c.version;
            EXPECT_EQ(read->m_AutoConfigureAngle, c.autoConfigureAngle) << c.version;
            EXPECT_NEAR(read->m_Motor.m_MotorSpeed, c.motorSpeed, 1e-5f) << c.version;
        }
    }

    // The bodies stand 2 apart and the joint measures that distance itself. A rigid joint gets 2
    // as both minimum and maximum, while a rope-like one keeps 2 as its maximum and may go slack
    // below it.
    TEST(DistanceJoint2D, RigidAndRopeLikeLimits)
    {
        struct Case
        {
            bool maxDistanceOnly;
            float expectedMin;
        };
        // The library keeps a rope's minimum at its linear slop, the nearest it gets to 0.
        for (const Case& c : {Case{false, 2.0f}, Case{true, b2_linearSlop}})
        {
            Physics2DWorld world;
            GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
            GameObject* other = world.MakeBall("Other", Vector3f(2, 0, 0), 0.5f);
            DistanceJoint2D* joint = world.Add<DistanceJoint2D>(own);
            // A connected anchor derived from the own anchor would lie on the same world point,
            // and the distance between the two would be 0 instead of 2.
            EXPECT_FALSE(joint->m_AutoConfigureConnectedAnchor);
            joint->SetMaxDistanceOnly(c.maxDistanceOnly);
            joint->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
            b2DistanceJoint* library = static_cast<b2DistanceJoint*>(joint->GetJoint());
            ASSERT_NE(library, nullptr);
            EXPECT_NEAR(joint->m_Distance, 2.0f, 1e-5f);
            EXPECT_NEAR(library->GetMinLength(), c.expectedMin, 1e-5f) << c.maxDistanceOnly;
            EXPECT_NEAR(library->GetMaxLength(), 2.0f, 1e-5f);
            // Zero stiffness makes the library treat the length as a hard constraint instead of a
            // spring.
            EXPECT_EQ(library->GetStiffness(), 0.0f);
            // The pointer taken above stays usable because this setter changes the live joint.
            // Re-creating it would leave the pointer dangling, so the identity is checked before
            // the length is read through it.
            joint->SetDistance(3.0f);
            EXPECT_EQ(joint->GetJoint(), library) << "changed in place";
            EXPECT_NEAR(library->GetMaxLength(), 3.0f, 1e-5f);
        }
    }

    // The anchors are 0.001 apart, below the smallest distance of 0.005, so the measured value is
    // replaced by that minimum. The comparison can be exact because the result is the constant
    // itself.
    TEST(DistanceJoint2D, AnchorsCloserThanTheMinimumGiveTheMinimum)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(0.001f, 0, 0), 0.5f);
        DistanceJoint2D* joint = world.Add<DistanceJoint2D>(own);
        joint->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        EXPECT_EQ(joint->m_Distance, 0.005f);
    }

    // The period of a spring between two bodies, measured from the zero crossings of the stretch.
    float MeasuredFrequency(Physics2DWorld& world, GameObject* a, GameObject* b, float rest)
    {
        // A crossing is located to one step of 0.002 s. At 2 Hz seven crossings span 1.5 s, or 750
        // steps, so an error of one step is far below the callers' tolerance of 2 percent.
        const float dt = 0.002f;
        float previous = 0.0f;
        int crossings = 0;
        float first = -1.0f, last = -1.0f;
        // The bound of 5000 steps, 10 s of simulated time, ends the loop for a spring that never
        // swings; otherwise the seventh crossing does.
        for (int i = 0; i < 5000 && crossings < 7; ++i)
        {
            world.Steps(1, dt);
            const b2Vec2 d = Physics2DWorld::BodyOf(b)->GetBody()->GetPosition() - Physics2DWorld::BodyOf(a)->GetBody()->GetPosition();
            const float stretch = d.Length() - rest;
            // On the first pass `previous` holds no measured stretch yet, so a sign change against
            // it would count a false crossing.
            if (i > 0 && (stretch > 0.0f) != (previous > 0.0f))
            {
                ++crossings;
                // A negative value marks that no crossing was seen. Recorded times start at one
                // step, so they can't be mistaken for the mark.
                if (first < 0.0f)
                    first = float(i) * dt;
                last = float(i) * dt;
            }
            previous = stretch;
        }
        // Neighbouring crossings are half a period apart: seven of them over 1.5 s give 0.5 * 6 /
        // 1.5 = 2 Hz. With fewer than two there is no time span to divide by, and the result is 0.
        return crossings > 1 ? 0.5f * float(crossings - 1) / (last - first) : 0.0f;
    }

    TEST(SpringJoint2D, MeasuredFrequencyFollowsTheSetOneAfterAMassChange)
    {
        Physics2DWorld world;
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        GameObject* a = world.MakeBall("A", Vector3f(0, 0, 0), 0.1f);
        // The spring starts stretched by 0.5 and swings between about 1.5 and 2.5. With radii of
        // 0.1 the balls never touch, so no contact disturbs the period.
        GameObject* b = world.MakeBall("B", Vector3f(2.5f, 0, 0), 0.1f);
        SpringJoint2D* spring = world.Add<SpringJoint2D>(a);
        // Turned off before the distance is set, since otherwise the measured 2.5 would take the
        // place of 2 and the spring would start at rest.
        spring->SetAutoConfigureDistance(false);
        spring->SetDistance(2.0f);
        spring->SetFrequency(2.0f);
        // Without damping the swing keeps crossing the rest length for both measurements.
        spring->SetDampingRatio(0.0f);
        spring->SetConnectedBody(Physics2DWorld::BodyOf(b)->GetInstanceID());
        ASSERT_NE(spring->GetJoint(), nullptr);
        EXPECT_NEAR(MeasuredFrequency(world, a, b, 2.0f), 2.0f, 0.04f);
        // Twice the mass on one side: the stiffness follows, the frequency stays.
        Physics2DWorld::BodyOf(b)->SetMass(Physics2DWorld::BodyOf(b)->GetBody()->GetMass() * 2.0f);
        // With equal masses m the reduced mass is m/2; with m and 2m it is 2m/3, a factor of 4/3.
        // An unchanged stiffness would lower the frequency to about 1.73 Hz, well outside the
        // tolerance.
        EXPECT_NEAR(MeasuredFrequency(world, a, b, 2.0f), 2.0f, 0.04f);
    }

    // A target joint ties its body to the ground body, so both setters refuse with a message and
    // leave the component and the live joint as they were.
    TEST(TargetJoint2D, RefusesAConnectedBodyAndTheCollisionFlag)
    {
        Physics2DWorld world;
        GameObject* ball = world.MakeBall("Ball", Vector3f(3, 4, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(0, 0, 0), 0.5f);
        TargetJoint2D* joint = world.Add<TargetJoint2D>(ball);
        // Started after the joint is added, so the list compared below holds what the two setters
        // say, in call order.
        LogTestCapture capture;
        joint->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        joint->SetEnableCollision(false);
        EXPECT_EQ((std::vector<std::string>{"The connected body for the 'TargetJoint2D' type cannot be set.",
                      "The enable collision flag for the 'TargetJoint2D' type cannot be changed."}),
            capture.ListenedTexts());
        EXPECT_EQ(joint->m_ConnectedRigidBody, 0);
        ASSERT_NE(joint->GetJoint(), nullptr);
        // The ground takes the place of body A here, whereas the slider above has its own body as
        // A.
        EXPECT_EQ(joint->GetJoint()->GetBodyA(), world.manager->GetGroundBody());
        EXPECT_TRUE(joint->GetJoint()->GetCollideConnected());
        // Auto-configured to where the body stands: it does not move.
        EXPECT_NEAR(joint->m_Target.x, 3.0f, 1e-5f);
        EXPECT_NEAR(joint->m_Target.y, 4.0f, 1e-5f);
    }

    // The anchor (1, 0) is multiplied by the object's scale of 2 and becomes (2, 0).
    TEST(TargetJoint2D, TheScaledAnchorIsThePointPulled)
    {
        Physics2DWorld world;
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
        ball->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
        TargetJoint2D* joint = world.Add<TargetJoint2D>(ball);
        joint->SetAnchor(Vector2f(1, 0));
        b2MouseJoint* mouse = static_cast<b2MouseJoint*>(joint->GetJoint());
        ASSERT_NE(mouse, nullptr);
        // GetAnchorB answers in world space. It equals the scaled local anchor here because the
        // ball sits unrotated at the origin.
        EXPECT_NEAR(mouse->GetAnchorB().x, 2.0f, 1e-5f);
        EXPECT_GT(mouse->GetStiffness(), 0.0f) << "the spring from frequency 5";
    }

    // Values outside a setter's range end at the nearest bound: a torque of -3 becomes 0, a force
    // of 2000000 becomes 1000000 and a correction scale of 2 becomes 1.
    TEST(JointKinds, ClampsOfTheSetters)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        FrictionJoint2D* friction = world.Add<FrictionJoint2D>(own);
        friction->SetMaxTorque(-3.0f);
        friction->SetMaxForce(2000000.0f);
        EXPECT_EQ(friction->m_MaxTorque, 0.0f);
        EXPECT_EQ(friction->m_MaxForce, 1000000.0f);
        FixedJoint2D* fixed = world.Add<FixedJoint2D>(own);
        fixed->SetFrequency(-1.0f);
        EXPECT_EQ(fixed->m_Frequency, 0.0f);
        RelativeJoint2D* relative = world.Add<RelativeJoint2D>(own);
        relative->SetCorrectionScale(2.0f);
        EXPECT_EQ(relative->m_CorrectionScale, 1.0f);
        relative->SetAngularOffset(45.0f);
        // With a live joint the value comes back from the library in radians and is converted, so
        // it is compared with a tolerance.
        EXPECT_NEAR(relative->GetAngularOffset(), 45.0f, 1e-4f);
        // Disabling removes the library joint. The offset is then read from the stored field,
        // while the target has nothing to be computed from and is zero.
        relative->SetEnabled(false);
        EXPECT_NEAR(relative->GetAngularOffset(), 45.0f, 1e-4f);
        EXPECT_EQ(relative->GetTarget().x, 0.0f);
    }

    TEST(RelativeJoint2D, AutoConfiguredOffsetsAreThePosesBetweenTheBodies)
    {
        Physics2DWorld world;
        GameObject* own = world.MakeBall("Own", Vector3f(0, 0, 0), 0.5f);
        GameObject* other = world.MakeBall("Other", Vector3f(2, 1, 0), 0.5f);
        // A quaternion holds half the angle: 0.25 * pi is 45 degrees, which turns the body by 90
        // degrees about z.
        other->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f * b2_pi), std::cos(0.25f * b2_pi)));
        RelativeJoint2D* joint = world.Add<RelativeJoint2D>(own);
        // The joint made on adding had measured its offsets against the ground. Connecting another
        // body while disabled must still lead to a new measurement on enabling.
        joint->SetEnabled(false);
        joint->SetConnectedBody(Physics2DWorld::BodyOf(other)->GetInstanceID());
        joint->SetEnabled(true);
        ASSERT_NE(joint->GetJoint(), nullptr);
        // The own body is unrotated at the origin, so the other body's position in its frame is
        // simply (2, 1).
        EXPECT_NEAR(joint->m_LinearOffset.x, 2.0f, 1e-4f);
        EXPECT_NEAR(joint->m_LinearOffset.y, 1.0f, 1e-4f);
        EXPECT_NEAR(joint->m_AngularOffset, 90.0f, 1e-3f);
    }

    // Unlike the hinge or slider, a wheel joint doesn't fall back to the ground: without a
    // connected body there is no library joint, no message, and the translation reads 0.
    TEST(WheelJoint2D, NeedsAConnectedBodyAndKeepsItsDefaults)
    {
        Physics2DWorld world;
        GameObject* wheel = world.MakeBall("Wheel", Vector3f(0, 0, 0), 0.5f);
        GameObject* chassis = world.MakeBall("Chassis", Vector3f(0, 1, 0), 0.5f);
        LogTestCapture capture;
        WheelJoint2D* joint = world.Add<WheelJoint2D>(wheel);
        EXPECT_EQ(joint->GetJoint(), nullptr);
        EXPECT_EQ(joint->GetJointTranslation(), 0.0f);
        EXPECT_TRUE(capture.ListenedTexts().empty());
        EXPECT_EQ(joint->m_Suspension.m_Angle, 90.0f);
        joint->SetConnectedBody(Physics2DWorld::BodyOf(chassis)->GetInstanceID());
        b2WheelJoint* library = static_cast<b2WheelJoint*>(joint->GetJoint());
        ASSERT_NE(library, nullptr);
        // The default suspension angle of 90 degrees gives the axis (cos 90, sin 90) = (0, 1) in
        // the space of body A.
        EXPECT_NEAR(library->GetLocalAxisA().y, 1.0f, 1e-5f);
        EXPECT_GT(library->GetStiffness(), 0.0f);
        JointMotor2D motor;
        motor.m_MotorSpeed = 2000000.0f;
        joint->SetMotor(motor);
        EXPECT_EQ(joint->m_Motor.m_MotorSpeed, 2000000.0f) << "the wheel's setter does not clamp";
    }
}
