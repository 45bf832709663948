// What the joint components ask of the kit's joints, on the recording stand-in, one table per
// kind: the shared settings, the clamps and conversions of the configurable, hinge, spring and
// character joints, the frames, and joints without their own Rigidbody.
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/JointTestSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Sets values on joint components through their public methods and compares the kit calls that
// were recorded with the numbers expected. The fixture supplies a world to build objects in, the
// recorder and a log capture. A typical test makes a joint, clears the recorder, changes one
// setting and then reads the last call of a given name or the list of motions. Steps within a test
// share one joint, so their order matters: later expectations build on values set earlier. The
// small layout structs write older stored forms, which the tests read back through a type tree to
// check the conversion.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Comparing bit patterns pins a float exactly, where two neighbouring values could look the same
// in decimal. The memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class JointMapping : public ::testing::Test
{
protected:
    // A body (kinematic, so that nothing moves) with a joint of the kind on it.
    template<class T>
    T* MakeJoint(const char* name = "Body", const Vector3f& position = Vector3f(0, 0, 0))
    {
        // The Rigidbody is added before the joint, because a joint that finds no body of its own
        // makes no kit joint.
        GameObject* object = world.MakeObject(name, position);
        Rigidbody* body = world.Add<Rigidbody>(object);
        body->SetIsKinematic(true);
        return world.Add<T>(object);
    }
    static RecordedJointCall Last(const std::string& name)
    {
        const std::vector<RecordedJointCall> calls = RecordingJointKit::Calls(name);
        // A call that was not recorded comes back as "none" with no values. Callers that index the
        // values directly therefore rely on the call having happened.
        return calls.empty() ? RecordedJointCall{"none", {}} : calls.back();
    }
    // The motions set, as (axis, motion) in order.
    static std::vector<std::pair<int, int>> Motions()
    {
        // Axes 0 to 2 are linear x, y and z, 3 is twist, 4 and 5 are the two swings. Motion 0 is
        // locked, 1 limited and 2 free, so (4, 1) means a limited first swing.
        std::vector<std::pair<int, int>> out;
        for (const RecordedJointCall& call : RecordingJointKit::Calls("setMotion"))
            out.push_back({int(call.values[0]), int(call.values[1])});
        return out;
    }

    PhysicsWorld world;
    RecordingJointKit kit;
    PhysicsLogCapture log;
};

TEST_F(JointMapping, SharedSettingsReachTheKitJoint)
{
    FixedJoint* joint = MakeJoint<FixedJoint>();
    ASSERT_NE(joint->GetPhysXJoint(), nullptr);
    EXPECT_EQ(RecordingJointKit::Calls("createFixed").size(), 1u);
    // Created with an infinite break force: the kit gets the largest float, the field keeps infinity.
    EXPECT_EQ(Last("setBreakForce").values, (std::vector<float>{3.4028235e38f, 3.4028235e38f}));
    // The clamp is applied on the way to the kit, so the component still reports what was set.
    EXPECT_EQ(joint->GetBreakForce(), kInfinity);
    EXPECT_EQ(joint->GetPhysXJoint()->userData, joint);

    struct Case
    {
        const char* what;
        // The lambdas capture the joint by reference and run one after another on it. The torque
        // row expects a force of 500 because the row before it set that.
        std::function<void()> change;
        const char* call;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"break force", [&] { joint->SetBreakForce(500); }, "setBreakForce", {500, 3.4028235e38f}},
        {"break torque NaN passes", [&] { joint->SetBreakTorque(NAN); }, "setBreakForce", {500, NAN}},
        {"mass scale 2", [&] { joint->SetMassScale(2); }, "setInvMassScale0", {2}},
        {"mass scale 2, inertia", [&] { joint->SetMassScale(2); }, "setInvInertiaScale0", {2}},
        {"connected mass scale", [&] { joint->SetConnectedMassScale(0.5f); }, "setInvInertiaScale1", {0.5f}},
        {"preprocessing off", [&] { joint->SetEnablePreprocessing(false); }, "setMinResponseThreshold", {1e-8f}},
        {"preprocessing off, flag", [&] { joint->SetEnablePreprocessing(false); }, "setConstraintFlag", {float(PxConstraintFlag::eDISABLE_PREPROCESSING), 1}},
        {"preprocessing on", [&] { joint->SetEnablePreprocessing(true); }, "setMinResponseThreshold", {0}},
        {"collision", [&] { joint->SetEnableCollision(true); }, "setConstraintFlag", {float(PxConstraintFlag::eCOLLISION_ENABLED), 1}},
    };
    for (const Case& c : cases)
    {
        // Cleared before each change, so that Last cannot find a call left by an earlier row.
        RecordingJointKit::Clear();
        c.change();
        const RecordedJointCall call = Last(c.call);
        ASSERT_EQ(call.values.size(), c.values.size()) << c.what;
        // NaN does not compare equal to itself, so an expected NaN is checked with isnan.
        for (size_t i = 0; i < c.values.size(); ++i)
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(call.values[i])) << c.what;
            else
                EXPECT_EQ(call.values[i], c.values[i]) << c.what;
    }
    // Connecting the body to itself is refused and the joint still re-applied.
    RecordingJointKit::Clear();
    // The joint's own Rigidbody is looked up by type and its ID passed in, which is the case
    // SetConnectedBody refuses.
    joint->SetConnectedBody(joint->GetGameObjectPtr()->GetComponentOfType(&kTypeRecordRigidbody)->GetInstanceID());
    EXPECT_EQ(log.Count(kJointConnectsToItselfMessage), 1);
    EXPECT_EQ(joint->GetConnectedBody(), 0);
    // A recorded setBreakForce shows that the settings were pushed again although the connection
    // was refused.
    EXPECT_FALSE(RecordingJointKit::Calls("setBreakForce").empty());
    // A broken joint only stores.
    static_cast<RecordingFixedJoint*>(joint->GetPhysXJoint())->flags |= PxConstraintFlag::eBROKEN;
    RecordingJointKit::Clear();
    // Both setters find eBROKEN through HasWorkingJoint and return after storing, so the recorder
    // stays empty while the field changes.
    joint->SetBreakForce(7);
    joint->SetMassScale(3);
    EXPECT_TRUE(RecordedJointCalls().empty());
    EXPECT_EQ(joint->GetMassScale(), 3.0f);
}

TEST_F(JointMapping, FramesFromAxesAnchorsAndTheConnectedBody)
{
    struct Case
    {
        Vector3f axis;
        Vector3f anchor;
        Vector3f expectedAxis;
        Vector3f expectedNormal;
    };
    // With a zero anchor the cross product vanishes, so these rows also pin the perpendicular that
    // OrthoNormalize picks: y for axis x, -y for z and -x for y. The last row has a real anchor,
    // where the product itself gives -y.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        // Squared length 9e-6 falls back to x; 1.6e-5 does not.
        {Vector3f(0, 0.003f, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0.004f, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        Vector3f axis, normal;
        Joint::BaseJointFrame(c.anchor, c.axis, axis, normal);
        EXPECT_NEAR(Magnitude(axis - c.expectedAxis), 0.0f, 1e-6f) << c.axis.x << " " << c.axis.y << " " << c.axis.z;
        EXPECT_NEAR(Magnitude(normal - c.expectedNormal), 0.0f, 1e-6f) << c.axis.x << " " << c.axis.y << " " << c.axis.z;
    }

    // Without a connected body the second frame is a world pose at the anchor.
    HingeJoint* alone = MakeJoint<HingeJoint>("Alone", Vector3f(1, 2, 3));
    // The body stands at (1, 2, 3) without rotation, so the local anchor (0, 1, 0) lies at (1, 3,
    // 3) in the world.
    alone->SetAnchor(Vector3f(0, 1, 0));
    const PxTransform world1 = alone->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    EXPECT_NEAR((world1.p - PxVec3(1, 3, 3)).magnitude(), 0.0f, 1e-5f);
    // Auto-configuration without a connected body stores the world anchor itself.
    EXPECT_EQ(alone->GetConnectedAnchor(), Vector3f(1, 3, 3));

    // With one, auto-configured: the connected anchor is the own anchor in its space.
    HingeJoint* joined = MakeJoint<HingeJoint>("Joined", Vector3f(0, 0, 0));
    GameObject* other = world.MakeObject("Other", Vector3f(5, 0, 0));
    Rigidbody* otherBody = world.Add<Rigidbody>(other);
    joined->SetConnectedBody(otherBody->GetInstanceID());
    joined->SetAnchor(Vector3f(1, 0, 0));
    // The own anchor is at x = 1 in the world and the other body at x = 5, so in the other body's
    // space it is 1 - 5 = -4.
    EXPECT_EQ(joined->GetConnectedAnchor(), Vector3f(-4, 0, 0));
    const PxTransform local1 = joined->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    EXPECT_NEAR((local1.p - PxVec3(-4, 0, 0)).magnitude(), 0.0f, 1e-5f);
    // Not auto-configured: the stored value is used as it is.
    joined->SetAutoConfigureConnectedAnchor(false);
    // Auto-configuration had to be turned off before this call, or the frame update would put (-4,
    // 0, 0) back.
    joined->SetConnectedAnchor(Vector3f(0, 2, 0));
    EXPECT_NEAR((joined->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR1).p - PxVec3(0, 2, 0)).magnitude(), 0.0f, 1e-5f);

    // A stored fixed joint keeps the constructor's anchor, axis and auto-configuration.
    FixedJoint* source = world.objects.Make<FixedJoint>();
    FixedJoint* loaded = world.objects.Make<FixedJoint>();
    // Neither joint is Reset, so the values checked below are the constructor's and must survive
    // the round trip.
    ReadWithStreamTransfer(*loaded, WriteWithStreamTransfer(*source));
    EXPECT_EQ(loaded->GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(loaded->GetAxis(), Vector3f(1, 0, 0));
    EXPECT_TRUE(loaded->GetAutoConfigureConnectedAnchor());
}

TEST_F(JointMapping, ConfigurableClampsAndConversions)
{
    ConfigurableJoint* joint = MakeJoint<ConfigurableJoint>();
    struct LimitCase
    {
        float in;
        float swing;
        float linear;
    };
    // Zero is kept as it is for both kinds. Any other swing ends between 3 and 177 degrees, so 1
    // and -5 both become 3. A linear limit below 0.001 is raised to 0.001, while 200 passes.
    const LimitCase limits[] = {{1, 3, 1}, {0, 0, 0}, {200, 177, 200}, {-5, 3, 0.001f}, {0.0001f, 3, 0.001f}, {-2, 3, 0.001f}};
    for (const LimitCase& c : limits)
    {
        joint->SetAngularYLimit(SoftJointLimit{c.in, 0, 0});
        EXPECT_EQ(joint->GetAngularYLimit().limit, c.swing) << c.in;
        joint->SetLinearLimit(SoftJointLimit{c.in, 0, 0});
        EXPECT_EQ(joint->GetLinearLimit().limit, c.linear) << c.in;
    }
    // The two twist limits may not cross: the one being set stops at the other. A low of 50
    // against a high of 30 becomes 30, and a high of -200 against a low of -10 becomes -10.
    joint->SetHighAngularXLimit(SoftJointLimit{30, 0, 0});
    joint->SetLowAngularXLimit(SoftJointLimit{50, 0, 0});
    EXPECT_EQ(joint->GetLowAngularXLimit().limit, 30.0f);
    joint->SetLowAngularXLimit(SoftJointLimit{-10, 0, 0});
    joint->SetHighAngularXLimit(SoftJointLimit{-200, 0, 0});
    EXPECT_EQ(joint->GetHighAngularXLimit().limit, -10.0f);
    joint->SetXDrive(JointDrive{1, 2, kInfinity});
    // This is the float one step below the largest, the value of kJointLargestClamp; an infinite
    // drive force is cut to it.
    EXPECT_EQ(Bits(joint->GetXDrive().maximumForce), 0x7F7FFFFEu);
    // A rotation with a NaN is replaced by the identity, whereas the one of length 2 below is
    // stored without being normalised.
    joint->SetTargetRotation(Quaternionf(NAN, 0, 0, 1));
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    joint->SetTargetRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf(0, 0, 0, 2));
    joint->SetProjectionAngle(400);
    EXPECT_EQ(joint->GetProjectionAngle(), 180.0f);
}

TEST_F(JointMapping, ConfigurableAllFreeAndTheLimitRules)
{
    ConfigurableJoint* joint = MakeJoint<ConfigurableJoint>();
    // Drops the calls made at creation, so that the motions below come from one ApplyD6Settings
    // pass.
    RecordingJointKit::Clear();
    joint->ApplyD6Settings();
    // Six free axes, no linear limit, a quarter-turn cone, a (0, 0) twist at 0.2.
    const std::vector<std::pair<int, int>> free = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 2}, {3, 2}};
    EXPECT_EQ(Motions(), free);
    EXPECT_TRUE(RecordingJointKit::Calls("setLinearLimit").empty());
    const RecordedJointCall cone = Last("setSwingLimit");
    // A quarter turn is pi / 2, about 1.5707964.
    EXPECT_EQ(cone.values[0], 1.5707964f);
    EXPECT_EQ(cone.values[1], 1.5707964f);
    EXPECT_EQ(cone.values[3], 0.5f) << "bounce threshold";
    const RecordedJointCall twist = Last("setTwistLimit");
    EXPECT_EQ(twist.values[0], 0.0f);
    EXPECT_EQ(twist.values[1], 0.0f);
    EXPECT_EQ(twist.values[6], 0.2f);
    EXPECT_EQ(Last("setConstraintFlag").values, (std::vector<float>{float(PxConstraintFlag::ePROJECTION), 0}));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* call;
        // Position of the checked number within the recorded values of that call.
        size_t index;
        float expected;
    };
    const Case cases[] = {
        {"bounce gives 1e-5", [&] { joint->SetLinearLimit(SoftJointLimit{1, 0.5f, 3}); }, "setLinearLimit", 5, 1e-5f},
        {"small contact distance raised to 0.2", [&] { joint->SetLinearLimit(SoftJointLimit{1, 0, 0.05f}); }, "setLinearLimit", 5, 0.2f},
        {"contact distance 1 kept", [&] { joint->SetLinearLimit(SoftJointLimit{1, 0, 1}); }, "setLinearLimit", 5, 1.0f},
        {"twist -30 low", [&] {
             // The limits span 60 degrees and the low one asks for a contact distance of 90. The
             // next row therefore expects the smaller, 60 degrees or 1.0471976 radians, while -30
             // degrees gives the -0.5235988 of this row.
             joint->SetHighAngularXLimit(SoftJointLimit{30, 0, 0});
             joint->SetLowAngularXLimit(SoftJointLimit{-30, 0, 90});
         },
            "setTwistLimit", 0, -0.5235988f},
        {"twist candidate min(range, cd)", [&] {}, "setTwistLimit", 6, 1.0471976f},
        {"angular Y 40", [&] { joint->SetAngularYLimit(SoftJointLimit{40, 0, 0}); }, "setSwingLimit", 0, 40.0f / 360.0f * 2.0f * 3.1415927f},
        {"projection distance", [&] { joint->SetProjectionDistance(0.5f); }, "setProjectionLinearTolerance", 0, 0.5f},
        {"projection angle in radians", [&] { joint->SetProjectionAngle(90); }, "setProjectionAngularTolerance", 0, 1.5707964f},
    };
    for (const Case& c : cases)
    {
        RecordingJointKit::Clear();
        c.change();
        // The row with the empty change records nothing after the clear, so the settings are
        // applied again to produce a call to inspect.
        if (RecordedJointCalls().empty())
            joint->ApplyD6Settings();
        const RecordedJointCall call = Last(c.call);
        ASSERT_GT(call.values.size(), c.index) << c.what;
        EXPECT_EQ(call.values[c.index], c.expected) << c.what;
    }

    // A limited axis with no linear limit is locked right after it was set limited.
    RecordingJointKit::Clear();
    // The linear limit is set to zero while x is still free, which records (0, 2); limiting x
    // afterwards starts the pass examined below.
    joint->SetLinearLimit(SoftJointLimit{0, 0, 0});
    joint->SetXMotion(kJointMotionLimited);
    std::vector<std::pair<int, int>> motions = Motions();
    EXPECT_NE(std::find(motions.begin(), motions.end(), std::make_pair(0, 2)), motions.end());
    // A pass sets six motions and the lock adds a seventh. Counted from the end, x is therefore
    // limited at place 7 and locked at place 1.
    ASSERT_GE(motions.size(), 7u);
    EXPECT_EQ(motions[motions.size() - 1], std::make_pair(0, 0));
    EXPECT_EQ(motions[motions.size() - 7], std::make_pair(0, 1));
    // Equal twist limits lock a limited twist; a zero swing limit locks a limited swing.
    RecordingJointKit::Clear();
    // The low limit goes up to 20 while the high one is still 30, then the high one comes down to
    // meet it, so neither is clamped on the way.
    joint->SetLowAngularXLimit(SoftJointLimit{20, 0, 0});
    joint->SetHighAngularXLimit(SoftJointLimit{20, 0, 0});
    joint->SetAngularYLimit(SoftJointLimit{0, 0, 0});
    joint->SetAngularXMotion(kJointMotionLimited);
    joint->SetAngularYMotion(kJointMotionLimited);
    motions = Motions();
    // The last pass has nine motions: the six axes plus three locks, for twist, the first swing
    // and the x axis that is still limited with a zero linear limit. Each of the two locks checked
    // must occur once among them.
    EXPECT_EQ(std::count(motions.end() - 9, motions.end(), std::make_pair(3, 0)), 1);
    EXPECT_EQ(std::count(motions.end() - 9, motions.end(), std::make_pair(4, 0)), 1);

    // Slerp mode sets the slerp drive alone; back to 0, twist and swing again.
    RecordingJointKit::Clear();
    joint->SetRotationDriveMode(1);
    std::vector<int> drives;
    for (const RecordedJointCall& call : RecordingJointKit::Calls("setDrive"))
        drives.push_back(int(call.values[0]));
    // Drives 0 to 2 are the linear ones and 5 is slerp. In the other mode 4 is twist and 3 is
    // swing, sent in that order.
    EXPECT_EQ(drives, (std::vector<int>{0, 1, 2, 5}));
    RecordingJointKit::Clear();
    joint->SetRotationDriveMode(0);
    drives.clear();
    for (const RecordedJointCall& call : RecordingJointKit::Calls("setDrive"))
        drives.push_back(int(call.values[0]));
    EXPECT_EQ(drives, (std::vector<int>{0, 1, 2, 4, 3}));
    // Projection mode 2 leaves projection off; 1 turns it on.
    joint->SetProjectionMode(2);
    // The projection flag is the last constraint flag sent in a pass; its second value is the on
    // or off state.
    EXPECT_EQ(Last("setConstraintFlag").values[1], 0.0f);
    joint->SetProjectionMode(1);
    EXPECT_EQ(Last("setConstraintFlag").values[1], 1.0f);
    // A new target position keeps the drive pose's rotation.
    static_cast<RecordingD6Joint*>(joint->GetPhysXJoint())->drivePose = PxTransform(PxVec3(), PxQuat(0, 0.6f, 0, 0.8f));
    joint->SetTargetPosition(Vector3f(1, 2, 3));
    // The recorded pose is the position x, y, z followed by the quaternion x, y, z, w, so the last
    // four numbers are the rotation put into the drive pose above.
    EXPECT_EQ(Last("setDrivePosition").values, (std::vector<float>{1, 2, 3, 0, 0.6f, 0, 0.8f}));
}

TEST_F(JointMapping, ConfigurableSwappedBodiesExchangeTheFrames)
{
    ConfigurableJoint* joint = MakeJoint<ConfigurableJoint>("Body", Vector3f(0, 1, 0));
    joint->SetAnchor(Vector3f(0, 0.5f, 0));
    // Slot 0 holds the frame in the body's space, with the anchor at (0, 0.5, 0). Slot 1 has no
    // actor and holds a world pose, with the anchor at (0, 1.5, 0).
    const PxTransform pose0 = joint->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform pose1 = joint->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    PxRigidActor *a0 = nullptr, *a1 = nullptr;
    joint->GetPhysXJoint()->getActors(a0, a1);
    joint->SetSwapBodies(true);
    PxRigidActor *b0 = nullptr, *b1 = nullptr;
    joint->GetPhysXJoint()->getActors(b0, b1);
    // One of the two actors is null for the world, so the swap moves the body into slot 1 and
    // leaves slot 0 empty.
    EXPECT_EQ(b0, a1);
    EXPECT_EQ(b1, a0);
    // The actor pair changed: frames recomputed, then exchanged.
    EXPECT_TRUE(joint->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR1) == pose0);
    // The body has not moved, so recomputing gives the same poses and they can be compared
    // exactly. Each pose must follow its actor into the other slot.
    EXPECT_TRUE(joint->GetPhysXJoint()->getLocalPose(PxJointActorIndex::eACTOR0) == pose1);
}

TEST_F(JointMapping, HingeLimitsMotorAndSpring)
{
    HingeJoint* hinge = MakeJoint<HingeJoint>();
    EXPECT_EQ(RecordingJointKit::Calls("createRevolute").size(), 1u);
    RecordingJointKit::Clear();
    hinge->SetLimits(JointLimits{-30, 60, 0, 0.2f, 0});
    RecordedJointCall limit = Last("setLimit");
    // The kit angle runs the other way, so the limits change sign and places: -30 to 60 degrees
    // becomes -60 to 30, or -1.0471976 to 0.5235988 radians.
    EXPECT_EQ(limit.values[0], -1.0471976f);
    EXPECT_EQ(limit.values[1], 0.5235988f);
    EXPECT_EQ(limit.values[6], 0.2f) << "no contact distance, no bounce";
    // Both ends are cut to 177 degrees on their side of zero, and the bounciness of 0.5 brings the
    // contact distance down to 1e-5.
    hinge->SetLimits(JointLimits{-200, 300, 0.5f, 0.2f, 0});
    limit = Last("setLimit");
    EXPECT_EQ(limit.values[0], JointRadians(-177));
    EXPECT_EQ(limit.values[1], JointRadians(177));
    EXPECT_EQ(limit.values[6], 1e-5f);
    // Limits given in the wrong order are exchanged rather than clamped against each other.
    hinge->SetLimits(JointLimits{50, 10, 0, 0.2f, 0});
    EXPECT_EQ(hinge->GetLimits().min, 10.0f);
    EXPECT_EQ(hinge->GetLimits().max, 50.0f);
    hinge->SetMotor(JointMotor{90, 10, 1});
    // The motor's 90 degrees per second is negated like the limits and becomes -pi / 2.
    EXPECT_EQ(Last("setDriveVelocity").values[0], -1.5707964f);
    EXPECT_EQ(Last("setRevoluteJointFlag").values, (std::vector<float>{float(PxRevoluteJointFlag::eDRIVE_FREESPIN), 1}));

    // The spring alone needs the six-axis joint; the motor takes it back to a revolute one.
    RecordingJointKit::Clear();
    // Setting the spring's values does not switch it on; SetUseSpring does, and that replaces the
    // revolute joint.
    hinge->SetSpring(JointSpring{5, 1, 30});
    hinge->SetUseSpring(true);
    EXPECT_EQ(RecordingJointKit::Calls("createD6").size(), 1u);
    EXPECT_TRUE(hinge->InSpringDriveMode());
    const RecordedJointCall drive = Last("setDrive");
    EXPECT_EQ(drive.values, (std::vector<float>{float(PxD6Drive::eTWIST), 5, 1, 3.4028235e38f, 0}));
    // The target of 30 degrees is negated, and a quaternion uses half the angle: sin(-15) in x and
    // cos(-15) in w, about -0.259 and 0.966.
    const float half = JointRadians(-30) / 2.0f;
    EXPECT_EQ(Last("setDrivePosition").values, (std::vector<float>{0, 0, 0, std::sin(half), 0, 0, std::cos(half)}));
    RecordingJointKit::Clear();
    // The spring is still enabled here, so this shows that the motor takes precedence. Turning the
    // motor off brings the six-axis joint back.
    hinge->SetUseMotor(true);
    EXPECT_EQ(RecordingJointKit::Calls("createRevolute").size(), 1u);
    hinge->SetUseMotor(false);
    EXPECT_EQ(RecordingJointKit::Calls("createD6").size(), 1u);
    // Equal limits on the spring-driven joint lock its twist.
    hinge->SetUseLimits(true);
    RecordingJointKit::Clear();
    hinge->SetLimits(JointLimits{20, 20, 0, 0.2f, 0});
    EXPECT_EQ(Motions().back(), std::make_pair(int(PxD6Axis::eTWIST), int(PxD6Motion::eLOCKED)));
    // The body has not turned since the joint was made.
    EXPECT_EQ(hinge->GetAngle(), 0.0f);
}

// The older layout has one bounce value for each end. It returns the type name "JointLimits" for
// the stored tree, and the two values differ so that the test can tell which one was taken.
struct OldHingeLimits
{
    static const char* GetTypeString() { return "JointLimits"; }
    template<class U>
    void Transfer(U& t)
    {
        float min = -10, max = 10, minBounce = 0.3f, maxBounce = 0.6f;
        t.Transfer(min, "min");
        t.Transfer(max, "max");
        t.Transfer(minBounce, "minBounce");
        t.Transfer(maxBounce, "maxBounce");
    }
};

// Stands for a whole stored hinge that holds nothing but its limits.
struct HingeLimitsOld
{
    template<class T>
    void Transfer(T& transfer)
    {
        OldHingeLimits limits;
        transfer.Transfer(limits, "m_Limits");
    }
};

TEST_F(JointMapping, HingeOlderLimitsTakeTheLargerBounce)
{
    HingeLimitsOld layout;
    TypeTree tree(kMemTempAlloc);
    // Writing also fills the tree that describes the data, and the read below needs that tree to
    // find the fields.
    const std::vector<uint8_t> data = WriteStoredLayout(layout, "HingeJoint", tree);
    HingeJoint* hinge = world.objects.Make<HingeJoint>();
    ReadWithTypeTree(*hinge, tree, data);
    EXPECT_FLOAT_EQ(hinge->GetLimits().bounciness, 0.6f);
    EXPECT_FLOAT_EQ(hinge->GetLimits().min, -10.0f);
    // The older layout has no such field, so the hinge keeps its 0.2.
    EXPECT_FLOAT_EQ(hinge->GetLimits().bounceMinVelocity, 0.2f);
}

TEST_F(JointMapping, SpringBandAndClamps)
{
    SpringJoint* spring = MakeJoint<SpringJoint>();
    // New: spring 10, damper 0.2, band [0, 0], tolerance 0.025, all three flags.
    EXPECT_EQ(Last("setStiffness").values[0], 10.0f);
    EXPECT_EQ(Last("setDamping").values[0], 0.2f);
    EXPECT_EQ(Last("setTolerance").values[0], 0.025f);
    EXPECT_EQ(Last("setMinDistance").values[0], 0.0f);
    EXPECT_EQ(Last("setMaxDistance").values[0], 0.0f);
    // The bits turn on the maximum distance, the minimum distance and the spring; together they
    // make 14.
    EXPECT_EQ(Last("setDistanceJointFlags").values[0], float(0x2 | 0x4 | 0x8));
    spring->SetMaxDistance(2);
    RecordingJointKit::Clear();
    // A minimum of 5 over a maximum of 2 is sent to the kit as the ordered band 2 to 5, while the
    // component keeps 5 as its minimum.
    spring->SetMinDistance(5);
    EXPECT_EQ(spring->GetMinDistance(), 5.0f);
    // The exact list of names shows that changing the minimum sends both ends of the band and
    // nothing else.
    EXPECT_EQ(RecordingJointKit::Names(), (std::vector<std::string>{"setMinDistance", "setMaxDistance"}));
    EXPECT_EQ(Last("setMinDistance").values[0], 2.0f);
    EXPECT_EQ(Last("setMaxDistance").values[0], 5.0f);
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Reads the component's field and not the kit's, as these clamps apply when the value is
        // stored.
        std::function<float()> stored;
        float expected;
    };
    const Case cases[] = {
        {"tolerance 0", [&] { spring->SetTolerance(0); }, [&] { return spring->GetTolerance(); }, kSpringJointSmallestTolerance},
        {"maximum 1e38", [&] { spring->SetMaxDistance(1e38f); }, [&] { return spring->GetMaxDistance(); }, 3.402823e36f},
        {"negative spring", [&] { spring->SetSpring(-1); }, [&] { return spring->GetSpring(); }, 0.0f},
        {"infinite damper", [&] { spring->SetDamper(kInfinity); }, [&] { return spring->GetDamper(); }, kJointLargestClamp},
    };
    for (const Case& c : cases)
    {
        c.change();
        EXPECT_EQ(c.stored(), c.expected) << c.what;
    }
    EXPECT_EQ(Bits(kSpringJointSmallestTolerance), 0x1E3CE509u);
    EXPECT_EQ(Bits(kSpringJointLargestDistance), 0x7C23D708u);

    // Created with minimum 5 over maximum 2: the kit gets 5 and 2 as they are.
    GameObject* other = world.MakeObject("Other", Vector3f(3, 0, 0));
    world.Add<Rigidbody>(other)->SetIsKinematic(true);
    // This joint is not on an object yet, so the setters have no kit joint to reach and just store
    // the values.
    SpringJoint* fresh = world.objects.Make<SpringJoint>();
    fresh->Reset();
    fresh->SetMinDistance(5);
    fresh->SetMaxDistance(2);
    RecordingJointKit::Clear();
    // Adding the component creates the kit joint from the stored values. Creation does not order
    // the band, unlike the change made through SetMinDistance above.
    other->AddComponentInternal(fresh);
    EXPECT_EQ(Last("setMinDistance").values[0], 5.0f);
    EXPECT_EQ(Last("setMaxDistance").values[0], 2.0f);
    fresh->CleanupBeforeDestroy();
}

TEST_F(JointMapping, CharacterJointDefaultsClampsAndLimits)
{
    CharacterJoint* joint = MakeJoint<CharacterJoint>();
    EXPECT_EQ(joint->GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint->GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint->GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint->GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint->GetProjectionAngle(), 180.0f);
    EXPECT_FALSE(joint->GetEnableProjection());
    EXPECT_EQ(joint->GetSwingAxis(), Vector3f(0, 1, 0));
    // Three linear axes locked, three angular limited, as created.
    const std::vector<std::pair<int, int>> created = Motions();
    // More motions may follow when the limits are applied, so the first six alone are compared.
    ASSERT_GE(created.size(), 6u);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}};
    const std::vector<std::pair<int, int>> first(created.begin(), created.begin() + 6);
    EXPECT_EQ(first, expected);

    // The high limit is 70, so a low of 100 stops there.
    joint->SetLowTwistLimit(SoftJointLimit{100, 0, 0});
    EXPECT_EQ(joint->GetLowTwistLimit().limit, 70.0f);
    // The low limit goes back to -20 first; had it stayed at 70, the high one below would have
    // stopped at 70 instead of -20.
    joint->SetLowTwistLimit(SoftJointLimit{-20, 0, 0});
    joint->SetHighTwistLimit(SoftJointLimit{-50, 0, 0});
    EXPECT_EQ(joint->GetHighTwistLimit().limit, -20.0f);
    // The zero row has to come last, because the checks after the loop look at the locked swing it
    // leaves behind.
    const float swings[][2] = {{1, 3}, {-10, 3}, {200, 177}, {0, 0}};
    for (const auto& swing : swings)
    {
        joint->SetSwing1Limit(SoftJointLimit{swing[0], 0, 0});
        EXPECT_EQ(joint->GetSwing1Limit().limit, swing[1]) << swing[0];
    }
    // A zero swing locks the axis; the cone still gets a quarter turn.
    EXPECT_EQ(Last("setSwingLimit").values[0], 1.5707964f);
    EXPECT_EQ(Motions().back(), std::make_pair(int(PxD6Axis::eSWING1), int(PxD6Motion::eLOCKED)));
    joint->SetSwing2Limit(SoftJointLimit{30, 1.5f, 20});
    // Bounciness is cut to 1. As it is above zero, the contact distance sent is 1e-5 and not the
    // 20 degrees given.
    EXPECT_EQ(joint->GetSwing2Limit().bounciness, 1.0f);
    EXPECT_EQ(Last("setSwingLimit").values[6], 1e-5f);
    joint->SetProjectionDistance(kInfinity);
    EXPECT_EQ(joint->GetProjectionDistance(), 3.4028235e38f);
}

struct CharacterJointVersion1
{
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        // In this version each limit carried its own spring and damper, the third and fourth
        // values. The two limits use different numbers so that the test can see which pair
        // survives.
        SoftJointLimitVersion1 low{-30, 0.1f, 10, 1}, high{60, 0.2f, 30, 2};
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
    }
};

struct OldJointDrive
{
    static const char* GetTypeString() { return "JointDrive"; }
    template<class U>
    void Transfer(U& t)
    {
        t.SetVersion(1);
        // The stored force of 5 is there to show that the conversion does not keep it.
        float spring = 4, damper = 1, force = 5;
        t.Transfer(spring, "positionSpring");
        t.Transfer(damper, "positionDamper");
        t.Transfer(force, "maximumForce");
    }
};

struct ConfigurableVersion1
{
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        SoftJointLimitVersion1 low{-30, 0, 10, 1}, high{60, 0, 20, 3};
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        OldJointDrive drive;
        transfer.Transfer(drive, "m_XDrive");
    }
};

TEST_F(JointMapping, VersionOneLimitsConvertTheirSprings)
{
    CharacterJointVersion1 character;
    TypeTree tree(kMemTempAlloc);
    std::vector<uint8_t> data = WriteStoredLayout(character, "CharacterJoint", tree);
    CharacterJoint* joint = world.objects.Make<CharacterJoint>();
    // The joint gets its defaults before the read, so what differs from them afterwards comes from
    // the stored data.
    joint->Reset();
    ReadWithTypeTree(*joint, tree, data);
    // The single twist spring ends up with the 30 and 2 of the high limit, not the 10 and 1 of the
    // low one.
    EXPECT_EQ(joint->GetTwistLimitSpring().spring, 30.0f);
    EXPECT_EQ(joint->GetTwistLimitSpring().damper, 2.0f);
    // The old spring number in third place must not end up as the contact distance, which is zero
    // after the conversion.
    EXPECT_EQ(joint->GetLowTwistLimit(), (SoftJointLimit{-30, 0.1f, 0}));
    EXPECT_EQ(joint->GetHighTwistLimit(), (SoftJointLimit{60, 0.2f, 0}));
    // The missing swings count as zeros.
    EXPECT_EQ(joint->GetSwing1Limit().limit, 0.0f);

    ConfigurableVersion1 configurable;
    TypeTree other(kMemTempAlloc);
    data = WriteStoredLayout(configurable, "ConfigurableJoint", other);
    ConfigurableJoint* d6 = world.objects.Make<ConfigurableJoint>();
    d6->Reset();
    ReadWithTypeTree(*d6, other, data);
    EXPECT_EQ(d6->GetAngularXLimitSpring().spring, 20.0f);
    EXPECT_EQ(d6->GetAngularXLimitSpring().damper, 3.0f);
    EXPECT_EQ(d6->GetLowAngularXLimit().contactDistance, 0.0f);
    EXPECT_EQ(d6->GetHighAngularXLimit().contactDistance, 0.0f);
    EXPECT_EQ(d6->GetXDrive().positionSpring, 4.0f);
    // A version 1 drive comes out with the largest float as its force, while its spring of 4 is
    // kept.
    EXPECT_EQ(d6->GetXDrive().maximumForce, 3.4028235e38f);
}

TEST_F(JointMapping, JointWithoutItsOwnRigidbodySkipsTheKit)
{
    GameObject* object = world.MakeObject("Lonely", Vector3f(0, 0, 0));
    // The object has no Rigidbody, so each of the three kinds has to leave its kit joint null
    // instead of tying the world to itself.
    HingeJoint* hinge = world.Add<HingeJoint>(object);
    FixedJoint* fixed = world.Add<FixedJoint>(object);
    ConfigurableJoint* configurable = world.Add<ConfigurableJoint>(object);
    EXPECT_EQ(hinge->GetPhysXJoint(), nullptr);
    EXPECT_EQ(fixed->GetPhysXJoint(), nullptr);
    EXPECT_EQ(configurable->GetPhysXJoint(), nullptr);
    EXPECT_TRUE(RecordedJointCalls().empty());
    // The getters must cope with a null kit joint and answer zero.
    EXPECT_EQ(hinge->GetAngle(), 0.0f);
    EXPECT_EQ(hinge->GetVelocity(), 0.0f);
    // Setters on such a joint store their values without a kit call, even the motor switch, which
    // on a working hinge can replace the joint.
    hinge->SetLimits(JointLimits{-10, 10, 0, 0.2f, 0});
    hinge->SetUseMotor(true);
    EXPECT_TRUE(RecordedJointCalls().empty());
}
}
