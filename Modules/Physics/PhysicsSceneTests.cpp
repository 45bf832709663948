// Real scenes on the kit: resting contact, collision and trigger messages to the right receivers,
// the step's refusals, the depth order, interpolation, primitive sizes and force modes.
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Filters the shared message log down to one receiver and keeps arrival order, so front() is its
// earliest message and back() its latest. The strings are copies, so clearing the log later does
// not change a result already taken.
std::vector<std::string> MessagesOf(const std::string& receiver)
{
    std::vector<std::string> out;
    for (const ReceivedPhysicsMessage& m : ReceivedPhysicsMessages())
        if (m.receiver == receiver)
            out.push_back(m.message);
    return out;
}

// The int parameter goes straight to the PhysicsWorld constructor, so each TEST_P below runs once
// for every value given at the instantiation.
class PhysicsSceneTest : public ::testing::TestWithParam<int>
{
};

// The ground box is 1 high and centred at y -0.5, which puts its top at y 0. The ball's centre
// must therefore come to rest one radius higher, at 0.5.
TEST_P(PhysicsSceneTest, SphereDroppedFromTwoRestsOnTheBoxTop)
{
    PhysicsWorld world(GetParam());
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(10, 1, 10));
    GameObject* ball = world.MakeObject("Ball", Vector3f(0, 2, 0));
    world.Add<SphereCollider>(ball);
    world.Add<Rigidbody>(ball);
    world.Step(200);
    EXPECT_NEAR(ball->GetTransform()->GetPosition().y, 0.5f, 5e-3f);
}

// The collider sits on the child while the Rigidbody sits on the parent, so the parent must
// receive the messages. The ground has no body, and there the collider's own object receives them.
TEST_P(PhysicsSceneTest, CollisionMessagesGoToTheBodyNotTheChildCollider)
{
    PhysicsWorld world(GetParam());
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(10, 1, 10));
    world.AddReceiver(ground, "ground", {&kCollisionEnterMessage, &kCollisionStayMessage, &kCollisionExitMessage});
    GameObject* crate = world.MakeObject("Crate", Vector3f(0, 1.0f, 0));
    GameObject* child = world.MakeObject("Child", Vector3f(0, 1.0f, 0), crate);
    world.AddBox(child, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(crate);
    world.AddReceiver(crate, "crate", {&kCollisionEnterMessage, &kCollisionStayMessage, &kCollisionExitMessage});
    // The child gets a receiver of its own so that an empty list means nothing was sent to it, not
    // that nobody was listening.
    world.AddReceiver(child, "child", {&kCollisionEnterMessage});
    world.Step(60);
    const std::vector<std::string> crateMessages = MessagesOf("crate");
    // Stops the test here when nothing arrived, because front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(crateMessages.empty());
    EXPECT_EQ(crateMessages.front(), "OnCollisionEnter");
    EXPECT_EQ(crateMessages.back(), "OnCollisionStay");
    EXPECT_TRUE(MessagesOf("child").empty());
    EXPECT_EQ(MessagesOf("ground").front(), "OnCollisionEnter");
    // Drops the landing messages so that an exit found below can only come from the launch.
    ReceivedPhysicsMessages().clear();
    body->SetVelocity(Vector3f(0, 20, 0));
    world.Step(10);
    bool exited = false;
    // Searches the whole list because stay messages may come before the exit, so its position is
    // not fixed.
    for (const std::string& m : MessagesOf("crate"))
        exited = exited || m == "OnCollisionExit";
    EXPECT_TRUE(exited);
}

// The ball starts inside the zone and has no gravity, so the overlap lasts until something ends
// it. Disabling the collider must end it silently, while moving the body away must send an exit.
TEST_P(PhysicsSceneTest, TriggerEnterStayExitAndDisablingSendsNoExit)
{
    PhysicsWorld world(GetParam());
    GameObject* zone = world.MakeObject("Zone", Vector3f(0, 0, 0));
    BoxCollider* zoneBox = world.AddBox(zone, Vector3f(2, 2, 2));
    zoneBox->SetIsTrigger(true);
    // Only the stay message is listed, yet the checks below expect enter and exit to reach this
    // receiver as well.
    world.AddReceiver(zone, "zone", {&kTriggerStayMessage});
    GameObject* ball = world.MakeObject("Ball", Vector3f(0, 0.5f, 0));
    world.Add<SphereCollider>(ball);
    Rigidbody* body = world.Add<Rigidbody>(ball);
    body->SetUseGravity(false);
    world.AddReceiver(ball, "ball", {&kTriggerStayMessage});
    world.Step(3);
    std::vector<std::string> zoneMessages = MessagesOf("zone");
    // Guards the two indexed reads below: the first step should give the enter and a later one the
    // stay.
    ASSERT_GE(zoneMessages.size(), 2u);
    EXPECT_EQ(zoneMessages[0], "OnTriggerEnter");
    EXPECT_EQ(zoneMessages[1], "OnTriggerStay");
    EXPECT_EQ(MessagesOf("ball").front(), "OnTriggerEnter");
    ReceivedPhysicsMessages().clear();
    // The log was cleared just before, so the loop below sees only what disabling the collider
    // caused.
    zoneBox->SetEnabled(false);
    world.Step(3);
    for (const ReceivedPhysicsMessage& m : ReceivedPhysicsMessages())
        EXPECT_NE(m.message, "OnTriggerExit");
    zoneBox->SetEnabled(true);
    // Lets the enabled collider form a new overlap before the log is cleared, since without a live
    // pair the move below would have nothing to exit from.
    world.Step(2);
    ReceivedPhysicsMessages().clear();
    // The zone reaches only to y 1, so at y 10 the ball is well outside. Two steps follow so that
    // an exit sent again on the second one would raise the count above 1.
    body->SetPosition(Vector3f(0, 10, 0));
    world.Step(2);
    int exits = 0;
    for (const std::string& m : MessagesOf("zone"))
        exits += m == "OnTriggerExit" ? 1 : 0;
    EXPECT_EQ(exits, 1);
}

// Recreating a trigger's shape must drop the stored pair at once, yet still give the receiver a
// matching exit and enter on the next step.
TEST_P(PhysicsSceneTest, ReleasedTriggerShapeLeavesNoPairForTheNextShape)
{
    PhysicsWorld world(GetParam());
    GameObject* zone = world.MakeObject("Zone", Vector3f(0, 0, 0));
    BoxCollider* zoneBox = world.AddBox(zone, Vector3f(2, 2, 2));
    zoneBox->SetIsTrigger(true);
    world.AddReceiver(zone, "zone", {&kTriggerStayMessage});
    GameObject* ball = world.MakeObject("Ball", Vector3f(0, 0.5f, 0));
    SphereCollider* sphere = world.Add<SphereCollider>(ball);
    world.Add<Rigidbody>(ball)->SetUseGravity(false);
    world.Step(2);
    // The key holds raw shape pointers, trigger shape first, taken before Recreate. Afterwards it
    // serves only as a value to look up.
    const TriggerPairMap::Key oldKey = {zoneBox->GetShape(), sphere->GetShape()};
    // Proves the pair was stored under this key; without it the nullptr check after Recreate could
    // pass for a key that never matched.
    ASSERT_NE(world.manager->GetStayTriggerPairs().FindLive(oldKey), nullptr);

    // A new shape may be made at the released one's address: the pair must be gone at once.
    zoneBox->Recreate();
    // Checked before any further step, so the removal must have happened inside Recreate and not
    // in later step work.
    EXPECT_EQ(world.manager->GetStayTriggerPairs().FindLive(oldKey), nullptr);
    ReceivedPhysicsMessages().clear();
    world.Step(1);
    const std::vector<std::string> messages = MessagesOf("zone");
    ASSERT_GE(messages.size(), 2u);
    // One step must deliver both messages, the exit owed for the released shape ahead of the enter
    // for its replacement. The reverse order would leave a receiver that tracks its state
    // believing the ball had left.
    EXPECT_EQ(messages[0], "OnTriggerExit");
    EXPECT_EQ(messages[1], "OnTriggerEnter");
    // Builds the key again from the current shapes, because the replacement must be stored under
    // its own pointer.
    EXPECT_NE(world.manager->GetStayTriggerPairs().FindLive({zoneBox->GetShape(), sphere->GetShape()}), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Workers, PhysicsSceneTest, ::testing::Values(0, 3));

// Covers two refusals: a step of zero length, which logs the same text as a negative one, and a
// step started from inside a message callback, which must not disturb the outer step.
TEST(PhysicsStep, RefusesZeroAndNestedSteps)
{
    PhysicsWorld world;
    PhysicsLogCapture log;
    world.manager->Simulate(0);
    EXPECT_EQ(log.Count(kPhysicsSimulateNegativeTimeMessage), 1);
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(10, 1, 10));
    // With a half height of 0.5 the crate's bottom lies at -0.01, already 0.01 inside the ground,
    // so the very first step produces the enter message that the callback needs.
    GameObject* crate = world.MakeObject("Crate", Vector3f(0, 0.49f, 0));
    world.AddBox(crate, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(crate);
    RecordingComponent* receiver = world.AddReceiver(crate, "crate", {&kCollisionEnterMessage});
    bool nestedRan = false;
    // The flag is set after the nested call returns, so it shows both that the callback ran and
    // that the refusal came back normally.
    receiver->onMessage = [&](int) {
        world.manager->Simulate(0.02f);
        nestedRan = true;
    };
    world.Step();
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(log.Count(kPhysicsSimulateFromCallbackMessage), 1);
}

// The two boxes overlap and one is a trigger, but neither object has a Rigidbody, so the step is
// skipped and the overlap goes unreported.
TEST(PhysicsStep, StaticSceneIsNotStepped)
{
    PhysicsWorld world;
    GameObject* a = world.MakeObject("A", Vector3f(0, 0, 0));
    BoxCollider* box = world.AddBox(a, Vector3f(1, 1, 1));
    box->SetIsTrigger(true);
    world.AddReceiver(a, "a", {&kTriggerStayMessage});
    GameObject* b = world.MakeObject("B", Vector3f(0, 0, 0));
    world.AddBox(b, Vector3f(1, 1, 1));
    world.Step(3);
    EXPECT_TRUE(ReceivedPhysicsMessages().empty());
    // A last step time still at 0 tells a skipped step from one that ran and merely found no
    // pairs.
    EXPECT_EQ(world.manager->GetTimeOfLastStep(), 0.0);
}

// Depth lists end at 63 for deeper bodies: such a body is reported once, filed in list 63 and
// still gets its pose written back.
TEST(PhysicsStep, DeepBodyIsOrderedAtDepth63WithTheReport)
{
    PhysicsWorld world;
    PhysicsLogCapture log;
    GameObject* parent = world.MakeObject("Root", Vector3f(0, 0, 0));
    // Each new link becomes the parent of the next, so the last one has 70 ancestors, well past
    // 63.
    for (int i = 0; i < 70; ++i)
        parent = world.MakeObject("Link", Vector3f(0, 0, 0), parent);
    Rigidbody* body = world.Add<Rigidbody>(parent);
    EXPECT_EQ(log.Count(kPhysicsTooDeepHierarchyMessage), 1);
    bool inList63 = false;
    world.manager->GetDepthList(63).ForEach([&](Rigidbody* listed) { inList63 = inList63 || listed == body; });
    EXPECT_TRUE(inList63);
    const float before = parent->GetTransform()->GetPosition().y;
    // Gravity is the only thing moving this body, so a lower transform shows that the simulated
    // pose reached the object through its list.
    world.Step(5);
    EXPECT_LT(parent->GetTransform()->GetPosition().y, before) << "written back from list 63";
}

// A negative scale still gives positive box sizes, and its warning waits for a step and is not
// repeated by the second one.
TEST(PhysicsStep, DeferredBoxWarningIsReportedOnceAtTheNextStep)
{
    PhysicsWorld world;
    PhysicsLogCapture log;
    GameObject* box = world.MakeObject("Box", Vector3f(0, 0, 0));
    box->GetTransform()->SetLocalScale(Vector3f(2, -3, 4));
    BoxCollider* collider = world.AddBox(box, Vector3f(1, 1, 1));
    // Half extents are size times absolute scale times one half: for scale (2, -3, 4) and size 1
    // that is 1, 1.5 and 2.
    const Vector3f created = collider->GetScaledHalfExtents(Vector3f(1, 1, 1));
    EXPECT_NEAR(created.x, 1.0f, 1e-6f);
    EXPECT_NEAR(created.y, 1.5f, 1e-6f);
    EXPECT_NEAR(created.z, 2.0f, 1e-6f);
    // A scene without any Rigidbody is not stepped, so this body is needed for the deferred
    // warning to come out. At x 5 it falls clear of the box, which ends at x 1.
    GameObject* mover = world.MakeObject("Mover", Vector3f(5, 5, 5));
    world.Add<Rigidbody>(mover);
    world.Step();
    world.Step();
    const std::string text = kBoxNegativeScaleMessage;
    // Matches on the first 40 characters only, so the check does not depend on how the text ends.
    // substr simply returns a shorter text whole.
    EXPECT_EQ(log.Count(text.substr(0, 40)), 1);
    // Reported as a warning, not an error.
    for (size_t i = 0; i < log.lines.size(); ++i)
    {
        // lines and modes are read with the same index, so each logged text must have its mode at
        // the same position.
        if (log.lines[i].find(text.substr(0, 40)) != std::string::npos)
        {
            // The mask lets other mode bits be set while still demanding all the warning bits.
            EXPECT_EQ(log.modes[i] & kLogModeWarning, unsigned(kLogModeWarning));
        }
    }
}

// Checks how each primitive turns a non-uniform world scale into a size PhysX accepts, including
// shapes that would otherwise collapse to zero.
TEST(PhysicsPrimitives, SizesFromTheWorldScale)
{
    PhysicsWorld world;
    GameObject* capsuleObject = world.MakeObject("Capsule", Vector3f(0, 0, 0));
    capsuleObject->GetTransform()->SetLocalScale(Vector3f(2, 1, 1));
    CapsuleCollider* capsule = world.Add<CapsuleCollider>(capsuleObject);
    const CapsuleRadiusAndHeight size = capsule->GetScaledRadiusAndHeight(Vector3f(1, 1, 1));
    // The capsule stands along y here, so the widest cross axis, x with scale 2, doubles the
    // radius from 0.5 to 1.
    EXPECT_FLOAT_EQ(size.radius, 1.0f);
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule->GetShape()->getCapsuleGeometry(geometry));
    // The doubled radius lets the round ends use up the whole height. A tiny positive half height
    // remains because PhysX treats a capsule with a half height of zero as invalid.
    EXPECT_NEAR(geometry.halfHeight, 0.000005f, 1e-9f);
    // Directions outside 0-2 read as X and never index past the scale.
    for (int direction : {0, 3, -1, 1000})
    {
        capsule->SetDirection(direction);
        const CapsuleRadiusAndHeight along = capsule->GetScaledRadiusAndHeight(Vector3f(1, 1, 1));
        if (direction != 0)
        {
            // Half the radius found above: with x as the capsule's axis, the scale of 2 on x no
            // longer widens it.
            EXPECT_FLOAT_EQ(along.radius, 0.5f) << direction;
        }
        const Quaternionf rotation = capsule->GetDirectionRotation();
        // A w of 1 is the identity rotation. PhysX capsules already lie along x, so this direction
        // needs no turn.
        EXPECT_EQ(rotation.w, 1.0f) << direction;
    }
    GameObject* sphereObject = world.MakeObject("Sphere", Vector3f(5, 0, 0));
    sphereObject->GetTransform()->SetLocalScale(Vector3f(1, 3, 2));
    SphereCollider* sphere = world.Add<SphereCollider>(sphereObject);
    // A sphere cannot stretch, so the largest axis scale decides: 0.5 times 3 is 1.5.
    EXPECT_FLOAT_EQ(sphere->GetScaledRadius(Vector3f(1, 1, 1)), 1.5f);
    GameObject* flat = world.MakeObject("Flat", Vector3f(10, 0, 0));
    BoxCollider* box = world.AddBox(flat, Vector3f(1, 0, 1));
    // A size of 0 on y would give a flat box, so the half extent is raised to the minimum. The
    // exact comparison holds because the constant itself is returned.
    EXPECT_EQ(box->GetScaledHalfExtents(Vector3f(1, 1, 1)).y, kMinimumBoxHalfExtent);
}

// Impulse and velocity change alter the velocity at once, while force and acceleration wait for
// the step. Mass divides only force and impulse: 0.02 / 4 is 0.005 and 1 / 4 is 0.25, against 1
// and 0.02 for the two that ignore it. Modes 3 and 4 behave as plain force.
TEST(PhysicsBodies, ForceModesOnMassFour)
{
    struct Case
    {
        int mode;
        float expectedVelocityBeforeStep;
        float expectedVelocityAfterStep;
    };
    // Vector (1, 0, 0) on a body of mass 4 without gravity, one step of 0.02.
    const Case cases[] = {
        {kForceModeForce, 0.0f, 0.02f / 4.0f},
        {kForceModeImpulse, 0.25f, 0.25f},
        {kForceModeVelocityChange, 1.0f, 1.0f},
        {kForceModeAcceleration, 0.0f, 0.02f},
        {3, 0.0f, 0.02f / 4.0f},
        {4, 0.0f, 0.02f / 4.0f},
    };
    for (const Case& c : cases)
    {
        // A new world for each case keeps velocity and pending force from leaking into the next
        // one.
        PhysicsWorld world;
        GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
        world.Add<SphereCollider>(object);
        Rigidbody* body = world.Add<Rigidbody>(object);
        body->SetUseGravity(false);
        body->SetAngularDrag(0);
        body->SetMass(4);
        body->AddForce(Vector3f(1, 0, 0), c.mode);
        EXPECT_NEAR(body->GetVelocity().x, c.expectedVelocityBeforeStep, 1e-5f) << c.mode;
        world.Step();
        EXPECT_NEAR(body->GetVelocity().x, c.expectedVelocityAfterStep, 1e-5f) << c.mode;
    }
}

// Bad input must be logged and leave the old value whole, for a tensor with a zero axis as well as
// for quaternions whose length is not 1.
TEST(PhysicsBodies, FlatInertiaAndRotationsOfOtherLengthsAreRefusedWithTheirTexts)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    world.Add<SphereCollider>(object);
    Rigidbody* body = world.Add<Rigidbody>(object);
    PhysicsLogCapture log;
    body->SetInertiaTensor(Vector3f(2, 3, 4));
    // Keeps the value as the body reports it, so the comparison after the refused call can be
    // exact.
    const Vector3f kept = body->GetInertiaTensor();
    body->SetInertiaTensor(Vector3f(1, 0, 1));
    // The text keeps its spelling.
    EXPECT_EQ(log.Count("Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_EQ(body->GetInertiaTensor().y, kept.y);
    const Quaternionf rotation = body->GetRotation();
    // This quaternion has length 2 and the next has length 0. Both must be refused, hence the
    // count of 2 below.
    body->SetRotation(Quaternionf(0, 0, 2, 0));
    body->MoveRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2);
    // Had the first call been normalised and accepted, w would read 0, so comparing w is enough to
    // notice it.
    EXPECT_EQ(body->GetRotation().w, rotation.w);
}

// An impulse shows in the velocity at once on a normal body, so reading it without a step is
// enough to prove that it was ignored.
TEST(PhysicsBodies, ForcesOnKinematicOrInactiveBodiesChangeNothing)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    Rigidbody* body = world.Add<Rigidbody>(object);
    body->SetIsKinematic(true);
    body->AddForce(Vector3f(0, 100, 0), kForceModeImpulse);
    EXPECT_EQ(body->GetVelocity().y, 0.0f);
    // The last argument creates the object inactive, so its Rigidbody is added without ever having
    // been active.
    GameObject* inactive = world.MakeObject("Inactive", Vector3f(0, 0, 0), nullptr, false);
    Rigidbody* sleeping = world.Add<Rigidbody>(inactive);
    sleeping->AddForce(Vector3f(0, 100, 0), kForceModeImpulse);
    EXPECT_EQ(sleeping->GetVelocity().y, 0.0f);
}

// Trigger shapes add nothing to the mass properties. If this box counted, its centre at x 1 would
// pull the centre of mass there, but the body keeps its set mass, unit inertia and a centre at the
// origin.
TEST(PhysicsBodies, TriggerOnlyBodyGetsUnitInertiaAtTheOrigin)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    BoxCollider* box = world.AddBox(object, Vector3f(2, 2, 2));
    box->SetCenter(Vector3f(1, 0, 0));
    box->SetIsTrigger(true);
    Rigidbody* body = world.Add<Rigidbody>(object);
    body->SetMass(3);
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    EXPECT_EQ(body->GetInertiaTensor().x, 1.0f);
    EXPECT_EQ(body->GetCenterOfMass().x, 0.0f);
}

// Switching an object off and on must not lose what was set on its body. The position freeze holds
// too: velocity (1, 2, 3) comes back as (1, 0, 3).
TEST(PhysicsBodies, ReactivationRestoresVelocityAndSettings)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    world.Add<SphereCollider>(object);
    Rigidbody* body = world.Add<Rigidbody>(object);
    body->SetUseGravity(false);
    body->SetConstraints(kFreezePositionY);
    body->SetVelocity(Vector3f(1, 2, 3));
    body->SetDrag(0.5f);
    body->SetSolverIterations(9);
    body->SetSleepThreshold(0.25f);
    object->Deactivate(0);
    object->Activate();
    EXPECT_EQ(body->GetVelocity().x, 1.0f);
    EXPECT_EQ(body->GetVelocity().y, 0.0f);
    EXPECT_EQ(body->GetVelocity().z, 3.0f);
    EXPECT_EQ(body->GetDrag(), 0.5f);
    EXPECT_EQ(body->GetSolverIterations(), 9);
    EXPECT_EQ(body->GetSleepThreshold(), 0.25f);
}

// A collider looks up the hierarchy for its body, so adding one to the parent later must move the
// child's existing shape across.
TEST(PhysicsBodies, ChildColliderMovesOntoABodyAddedAtRunTime)
{
    PhysicsWorld world;
    GameObject* parent = world.MakeObject("Parent", Vector3f(0, 0, 0));
    GameObject* child = world.MakeObject("Child", Vector3f(0, 1, 0), parent);
    BoxCollider* box = world.AddBox(child, Vector3f(1, 1, 1));
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    Rigidbody* body = world.Add<Rigidbody>(parent);
    EXPECT_EQ(box->GetRigidbody(), body);
    // Checks the PhysX side as well, since GetRigidbody could name the new body while the shape
    // still hung on its former actor.
    EXPECT_EQ(box->GetShape()->getActor(), body->GetActor());
}

// Compares a body shown between its last two poses with one shown ahead of its last pose, then
// checks that a script move takes precedence over both kinds of smoothing.
TEST(PhysicsBodies, InterpolationShowsPosesBetweenSteps)
{
    PhysicsWorld world;
    GameObject* interpolated = world.MakeObject("Interpolated", Vector3f(0, 0, 0));
    world.Add<SphereCollider>(interpolated);
    Rigidbody* body = world.Add<Rigidbody>(interpolated);
    body->SetUseGravity(false);
    body->SetInterpolation(kInterpolate);
    ASSERT_NE(body->GetInterpolationInfo(), nullptr);
    body->SetVelocity(Vector3f(1, 0, 0));
    GameObject* extrapolated = world.MakeObject("Extrapolated", Vector3f(0, 5, 0));
    world.Add<SphereCollider>(extrapolated);
    Rigidbody* ahead = world.Add<Rigidbody>(extrapolated);
    ahead->SetUseGravity(false);
    ahead->SetInterpolation(kExtrapolate);
    ahead->SetVelocity(Vector3f(1, 0, 0));
    ahead->SetAngularVelocity(Vector3f(0, 0, 2));
    // Two steps give the interpolated body two distinct poses to blend, x 0.02 and x 0.04.
    world.Step(2, 0.02f);
    const float after = interpolated->GetTransform()->GetPosition().x;
    const float aheadAfter = extrapolated->GetTransform()->GetPosition().x;
    const Quaternionf aheadRotation = extrapolated->GetTransform()->GetRotation();
    // Read back after the steps, so any damping of the initial 2 is already included in the
    // expected turn.
    const float spin = ahead->GetAngularVelocity().z;
    ASSERT_NEAR(after, 0.04f, 1e-5f);

    // A quarter step after the last one: a quarter of the way from the previous pose to the
    // last, and a quarter step ahead of it.
    world.manager->InterpolateAt(world.manager->GetTimeOfLastStep() + 0.005);
    // 0.005 of a 0.02 step is a quarter: 0.02 + 0.25 * 0.02 = 0.025, which is 0.015 short of the
    // last pose.
    EXPECT_NEAR(interpolated->GetTransform()->GetPosition().x, after - 0.015f, 1e-5f);
    // Extrapolation adds velocity times the time passed: 1 * 0.005 beyond the last pose.
    EXPECT_NEAR(extrapolated->GetTransform()->GetPosition().x, aheadAfter + 0.005f, 1e-5f);
    // A quaternion holds the sine and cosine of half the angle, hence the extra 0.5. The angle
    // itself is spin times 0.005 about z.
    const Quaternionf turn(0, 0, std::sin(spin * 0.005f * 0.5f), std::cos(spin * 0.005f * 0.5f));
    const Quaternionf expected = turn * aheadRotation;
    const Quaternionf shown = extrapolated->GetTransform()->GetRotation();
    // q and -q are the same rotation, so the absolute dot product must be 1.
    EXPECT_NEAR(std::fabs(shown.z * expected.z + shown.w * expected.w + shown.x * expected.x + shown.y * expected.y), 1.0f, 1e-5f);
    // The dot product hardly moves for small angles: missing the turn altogether would cost only
    // about 0.0000125. z changes in proportion to the angle and so shows an error far more
    // clearly.
    EXPECT_NEAR(std::fabs(shown.z), std::fabs(expected.z), 1e-5f);

    // A script move sets the skip flag: that body is left alone until the next step.
    interpolated->GetTransform()->SetPosition(Vector3f(7, 0, 0));
    // Carries the script's move over to the physics side, and the skip flag is expected to be set
    // once this has run.
    world.manager->SyncTransforms();
    EXPECT_EQ(body->GetInterpolationInfo()->skip, 1);
    world.manager->InterpolateAt(world.manager->GetTimeOfLastStep() + 0.01);
    // Compared exactly, because even a slight blend towards the simulated poses near x 0.04 would
    // move it off 7.
    EXPECT_EQ(interpolated->GetTransform()->GetPosition().x, 7.0f);
}

// A collider made at the shape limit stays without a shape and logs why. Once a slot is free,
// disabling and enabling it tries again.
TEST(PhysicsColliders, ShapeCountLimitRefusesTheNextCollider)
{
    PhysicsWorld world;
    PhysicsLogCapture log;
    PxPhysics* physics = GetPxPhysics();
    PxMaterial* material = GetDefaultPxMaterial();
    std::vector<PxShape*> shapes;
    // Counts from what PhysX already holds, so shapes alive before this test are included in the
    // limit.
    while (physics->getNbShapes() < kMaximumShapeCount)
        shapes.push_back(physics->createShape(PxSphereGeometry(1), &material, 1, true));
    GameObject* object = world.MakeObject("One too many", Vector3f(0, 0, 0));
    BoxCollider* box = world.AddBox(object, Vector3f(1, 1, 1));
    EXPECT_EQ(box->GetShape(), nullptr);
    EXPECT_EQ(log.Count("You cannot have more than 262143 Colliders"), 1);
    // Frees exactly one slot, which is all the box needs for its second attempt.
    shapes.back()->release();
    shapes.pop_back();
    box->SetEnabled(false);
    box->SetEnabled(true);
    EXPECT_NE(box->GetShape(), nullptr);
    box->SetEnabled(false);
    // The test holds the reference createShape gave it for each of these. Keeping them would leave
    // the shared PxPhysics at its limit for whatever runs next.
    for (PxShape* shape : shapes)
        shape->release();
}

// Word 1 of the filter data leads back to the collider, but only while word 3 is zero. Any other
// word 3, or a word 1 that names no collider, must read as nullptr.
TEST(PhysicsColliders, FilterIdentityNamesTheColliderInWordOneWithWordThreeZero)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Box", Vector3f(0, 0, 0));
    BoxCollider* box = world.AddBox(object, Vector3f(1, 1, 1));
    const PxFilterData simulation = box->GetShape()->getSimulationFilterData();
    const PxFilterData query = box->GetShape()->getQueryFilterData();
    EXPECT_EQ(simulation.word3, 0u);
    EXPECT_EQ(query.word1, simulation.word1);
    EXPECT_EQ(ReadFilterIdentity(simulation.word1, simulation.word3), box);
    EXPECT_EQ(ReadFilterIdentity(simulation.word1, 1), nullptr);
    EXPECT_EQ(ReadFilterIdentity(0, 0), nullptr);
    EXPECT_EQ(ReadFilterIdentity(0xFFFFFFFFu, 0), nullptr);
    // The object has no Rigidbody, so its body kind is static. The mask is needed because word 2
    // may carry other bits.
    EXPECT_EQ(simulation.word2 & kFilterBodyKindMask, uint32_t(kFilterBodyKindStatic));
}

// Ignoring works both ways whichever collider comes first, a repeated request adds no second
// entry, and a collider paired with itself is not recorded.
TEST(PhysicsColliders, IgnoreCollisionListsStayUniqueAndSorted)
{
    PhysicsWorld world;
    GameObject* a = world.MakeObject("A", Vector3f(0, 0, 0));
    GameObject* b = world.MakeObject("B", Vector3f(3, 0, 0));
    BoxCollider* boxA = world.AddBox(a, Vector3f(1, 1, 1));
    BoxCollider* boxB = world.AddBox(b, Vector3f(1, 1, 1));
    world.manager->IgnoreCollision(*boxA, *boxA, true);
    EXPECT_TRUE(boxA->GetIgnoreList().empty());
    world.manager->IgnoreCollision(*boxA, *boxB, true);
    world.manager->IgnoreCollision(*boxA, *boxB, true);
    EXPECT_EQ(boxA->GetIgnoreList().size(), 1u);
    EXPECT_TRUE(boxB->IgnoresCollisionWith(boxA));
    // Asks again through the filter data alone, which has to lead back to the same two colliders.
    EXPECT_TRUE(world.manager->IsCollisionIgnored(boxA->GetShape()->getSimulationFilterData(), boxB->GetShape()->getSimulationFilterData()));
    // The order is swapped on purpose of the check: clearing from the second collider must also
    // clear the first one's entry.
    world.manager->IgnoreCollision(*boxB, *boxA, false);
    EXPECT_FALSE(boxA->IgnoresCollisionWith(boxB));
}
}

namespace
{
// The function's static vector lives until the program ends, so entries from an earlier test
// remain unless the next user clears it.
std::vector<ManagedCollisionValues>& FakeManagedCollisions()
{
    static std::vector<ManagedCollisionValues> made;
    return made;
}

// The fake managed layer: records what the managed "Collision" would hold.
MonoObject* RecordManagedCollision(const ManagedCollisionValues& values)
{
    // Copies field by field so the record outlives the values passed in. It returns nullptr
    // because no managed object is made here.
    ManagedCollisionValues copy;
    copy.impulse = values.impulse;
    copy.relativeVelocity = values.relativeVelocity;
    copy.rigidbody = values.rigidbody;
    copy.collider = values.collider;
    copy.contacts = values.contacts;
    FakeManagedCollisions().push_back(copy);
    return nullptr;
}

TEST(PhysicsContacts, ManagedCollisionIsSeenFromEachSide)
{
    PhysicsWorld world;
    SetManagedCollisionProvider(RecordManagedCollision);
    FakeManagedCollisions().clear();
    GameObject* left = world.MakeObject("Left", Vector3f(-0.6f, 0, 0));
    SphereCollider* leftSphere = world.Add<SphereCollider>(left);
    Rigidbody* leftBody = world.Add<Rigidbody>(left);
    GameObject* right = world.MakeObject("Right", Vector3f(0.6f, 0, 0));
    SphereCollider* rightSphere = world.Add<SphereCollider>(right);
    Rigidbody* rightBody = world.Add<Rigidbody>(right);
    for (Rigidbody* body : {leftBody, rightBody})
        body->SetUseGravity(false);
    leftBody->SetVelocity(Vector3f(1, 0, 0));
    rightBody->SetVelocity(Vector3f(-1, 0, 0));
    RecordingComponent* leftReceiver = world.AddReceiver(left, "left", {&kCollisionEnterMessage});
    RecordingComponent* rightReceiver = world.AddReceiver(right, "right", {&kCollisionEnterMessage});
    // What each side should see of a new touch: the other body's velocity minus its own as they
    // met, before the solver parted them (-1 - 1 for the left body, 1 - -1 for the right one), not
    // the velocities left after the step.
    std::vector<float> afterStep;
    // Pushes one velocity and then makes one record, so both lists share an index. It reads the
    // newest log entry, which works only because a message is logged before onMessage is called.
    leftReceiver->onMessage = [&](int) {
        afterStep.push_back(rightBody->GetVelocity().x - leftBody->GetVelocity().x);
        ToManagedCollision(ReceivedPhysicsMessages().back().data);
    };
    rightReceiver->onMessage = [&](int) {
        afterStep.push_back(leftBody->GetVelocity().x - rightBody->GetVelocity().x);
        ToManagedCollision(ReceivedPhysicsMessages().back().data);
    };
    // Stops as soon as both sides have reported. The cap of 20 steps keeps a missing message from
    // looping forever.
    for (int i = 0; i < 20 && FakeManagedCollisions().size() < 2; ++i)
        world.Step();
    // Reset before the first ASSERT, which returns from the test when it fails and would leave the
    // provider installed for later tests.
    SetManagedCollisionProvider(nullptr);
    ASSERT_EQ(FakeManagedCollisions().size(), 2u);
    // Whichever body is actor 0, each side sees the other's velocity minus its own.
    for (size_t i = 0; i < FakeManagedCollisions().size(); ++i)
    {
        const ManagedCollisionValues& values = FakeManagedCollisions()[i];
        // The record names the other body, so finding the right one there means the left one
        // received the message.
        const bool seenByLeft = values.rigidbody == rightBody;
        EXPECT_NEAR(values.relativeVelocity.x, seenByLeft ? -2.0f : 2.0f, 1e-4f);
        // Guards against reading velocities too late: after the solver they differ clearly from
        // those at the moment of touch.
        EXPECT_GT(std::fabs(values.relativeVelocity.x - afterStep[i]), 0.5f) << "the velocities after the solver";
        EXPECT_EQ(values.collider, seenByLeft ? static_cast<Collider*>(rightSphere) : static_cast<Collider*>(leftSphere));
        ASSERT_FALSE(values.contacts.empty());
        const ManagedContactPoint& contact = values.contacts[0];
        EXPECT_EQ(contact.thisColliderInstanceID, seenByLeft ? leftSphere->GetInstanceID() : rightSphere->GetInstanceID());
        EXPECT_EQ(contact.otherColliderInstanceID, seenByLeft ? rightSphere->GetInstanceID() : leftSphere->GetInstanceID());
        // The normal points the way the receiver must move to part.
        EXPECT_LT(contact.normal.x * (seenByLeft ? 1.0f : -1.0f), -0.9f);
    }
}
}

namespace
{
// Feeds a hand-made record through the conversion once for each side, without any simulation, so
// the signs can be checked exactly.
TEST(PhysicsContacts, RelativeVelocityNormalsAndCollidersBySide)
{
    PhysicsWorld world;
    GameObject* a = world.MakeObject("A", Vector3f(0, 0, 0));
    GameObject* b = world.MakeObject("B", Vector3f(3, 0, 0));
    BoxCollider* boxA = world.AddBox(a, Vector3f(1, 1, 1));
    BoxCollider* boxB = world.AddBox(b, Vector3f(1, 1, 1));
    CollisionRecord record;
    record.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    // Without bodies on either side, the other party can only be identified through its collider.
    record.rigidbody0 = nullptr;
    record.rigidbody1 = nullptr;
    record.collider0 = boxA;
    record.collider1 = boxB;
    record.impulse = Vector3f(0, 1, 0);
    // Actor 0 moved at (1, 0, 0), actor 1 at (-1, 0, 0).
    record.relativeVelocity = Vector3f(2, 0, 0);
    record.contacts = dynamic_array<ContactPointRecord>(kMemTempAlloc);
    record.contacts.push_back(ContactPointRecord{boxA, boxB, Vector3f(1, 2, 3), Vector3f(-1, 0, 0), -0.01f});
    struct Case
    {
        uint8_t side;
        float relative;
        float normal;
        Collider* self;
        Collider* other;
    };
    // The two signs flip on opposite sides. Side 0 negates the stored velocity, 2 to -2, and keeps
    // the normal at -1; side 1 keeps the velocity at 2 and turns the normal to 1.
    for (const Case& c : {Case{0, -2.0f, -1.0f, boxA, boxB}, Case{1, 2.0f, 1.0f, boxB, boxA}})
    {
        // Only the side changes between passes, so the second one relies on the conversion leaving
        // the rest of the record as it was.
        record.receiverSide = c.side;
        ManagedCollisionValues values;
        BuildManagedCollisionValues(record, values);
        EXPECT_EQ(values.relativeVelocity.x, c.relative) << int(c.side);
        // The impulse is expected unchanged for both sides, unlike the velocity and the normal.
        EXPECT_EQ(values.impulse.y, 1.0f);
        EXPECT_EQ(values.collider, c.other);
        ASSERT_EQ(values.contacts.size(), 1u);
        EXPECT_EQ(values.contacts[0].normal.x, c.normal);
        EXPECT_EQ(values.contacts[0].point.z, 3.0f);
        EXPECT_EQ(values.contacts[0].thisColliderInstanceID, c.self->GetInstanceID());
        EXPECT_EQ(values.contacts[0].otherColliderInstanceID, c.other->GetInstanceID());
    }
}
}
