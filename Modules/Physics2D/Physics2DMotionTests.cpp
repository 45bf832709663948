// Rigidbody2D's motion on the stock library: one-step moves with the velocity and drag given back,
// velocities, forces and impulses, the static-body warnings, conversions, root motion through its
// message, and the body's own queries; and the contact queries over the pair table.
#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/MessageHandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    const float kPi = 3.14159265f;

    // Without gravity, a velocity seen in a test comes only from the calls the test makes.
    struct MotionWorld : Physics2DWorld
    {
        MotionWorld() { settings->SetGravity(Vector2f(0, 0)); }
        // The type is set before the box is added, so the collider joins a body that already has
        // its final type. Tests of pure motion pass withBox as false.
        Rigidbody2D* MakeBody(const Vector3f& position, int32_t type = kRigidbodyDynamic, bool withBox = true)
        {
            GameObject* gameObject = MakeObject("Body", position);
            Rigidbody2D* rigidbody = Add<Rigidbody2D>(gameObject);
            rigidbody->SetBodyType(type, false);
            if (withBox)
                Add<BoxCollider2D>(gameObject);
            return rigidbody;
        }
    };

    // A box resting on a wide static box under gravity.
    struct RestingWorld : Physics2DWorld
    {
        // The ground's top is at 0.5 and the unit box starts with its underside at 0.7, so it
        // drops 0.2. Sixty steps of 0.02 give it 1.2 seconds to land and settle.
        RestingWorld()
        {
            GameObject* floor = MakeObject("Ground", Vector3f(0, 0, 0));
            ground = Add<BoxCollider2D>(floor);
            ground->SetSize(Vector2f(10, 1));
            GameObject* crate = MakeObject("Box", Vector3f(0, 1.2f, 0));
            body = Add<Rigidbody2D>(crate);
            box = Add<BoxCollider2D>(crate);
            Steps(60);
        }
        BoxCollider2D* ground = nullptr;
        BoxCollider2D* box = nullptr;
        Rigidbody2D* body = nullptr;
    };

    // Returned by value, so a test can change its copy without touching the defaults.
    QueryFilter2D Filter() { return GetDefaultQueryFilter2D(); }
}

TEST(Rigidbody2DMotion, MovePositionDrivesOneStepAndGivesTheOldVelocityAndDragBack)
{
    MotionWorld world;
    Rigidbody2D* body = world.MakeBody(Vector3f(0, 0, 0), kRigidbodyDynamic, false);
    body->SetLinearDrag(2.0f);
    // Drag 2 and velocity (0, 3) are set only to be recognised later: the move must put both aside
    // and then restore them.
    body->SetVelocity(Vector2f(0, 3));
    body->MovePosition(Vector2f(5, 5));
    // One unit in one step of 0.02 needs 1 / 0.02 = 50 units per second; the first target would
    // have needed 250 on each axis.
    body->MovePosition(Vector2f(1, 0));
    EXPECT_EQ(Vector2f(0, 3), body->GetVelocity()) << "during the move the velocity from before it";
    EXPECT_NEAR(50.0f, body->GetBody()->GetLinearVelocity().x, 1e-4f) << "the second move wins";
    // Drag has to be off while the move runs: with 2 left on, Box2D would scale 50 by 1 / (1 +
    // 0.02 * 2) to about 48.1 and the body would stop near 0.96.
    EXPECT_EQ(0.0f, body->GetBody()->GetLinearDamping());
    // During a move the setter replaces the velocity kept for afterwards, (0, 3), and leaves the
    // driving one alone.
    body->SetVelocity(Vector2f(0, 4));
    EXPECT_NEAR(50.0f, body->GetBody()->GetLinearVelocity().x, 1e-4f) << "the move keeps its step";
    world.Steps(1);
    EXPECT_NEAR(1.0f, body->GetPosition().x, 1e-4f);
    // Had the new velocity acted during the step, y would be 4 * 0.02 = 0.08.
    EXPECT_NEAR(0.0f, body->GetPosition().y, 1e-4f);
    EXPECT_EQ(Vector2f(0, 4), body->GetVelocity()) << "the velocity set during the move applies after it";
    EXPECT_EQ(2.0f, body->GetBody()->GetLinearDamping());
}

TEST(Rigidbody2DMotion, MoveRotationTakesTheShortestTurnAndAngularVelocitySetDuringItAppliesAfter)
{
    MotionWorld world;
    Rigidbody2D* body = world.MakeBody(Vector3f(0, 0, 0), kRigidbodyDynamic, false);
    body->SetRotation(350.0f);
    // 10 - 350 is -340, which wraps to +20 degrees; that is 0.349 radians in 0.02 seconds, about
    // 17.45 radians per second.
    body->MoveRotation(10.0f);
    EXPECT_NEAR(20.0f * 0.017453292f * 50.0f, body->GetBody()->GetAngularVelocity(), 1e-3f) << "+20 degrees, not -340";
    body->SetAngularVelocity(90.0f);
    // The getter reports the kept value in degrees per second, while the Box2D body still turns at
    // the driving speed.
    EXPECT_NEAR(90.0f, body->GetAngularVelocity(), 1e-3f);
    world.Steps(1);
    // The angle is not wrapped: 350 + 20 stays 370 instead of becoming 10.
    EXPECT_NEAR(370.0f, body->GetRotation(), 1e-2f);
    EXPECT_NEAR(90.0f, body->GetAngularVelocity(), 1e-3f);
    // Angular drag is given back after the move just as linear drag is.
    EXPECT_NEAR(0.05f, body->GetBody()->GetAngularDamping(), 1e-6f);
}

TEST(Rigidbody2DMotion, StaticBodiesWarnAndOtherTypesTakeVelocitiesAsTheyMay)
{
    MotionWorld world;
    Rigidbody2D* fixed = world.MakeBody(Vector3f(0, 0, 0), kRigidbodyStatic);
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can
    // check each setter against its message.
    struct Warning
    {
        void (*call)(Rigidbody2D*);
        const char* message;
    } warnings[] = {
        {[](Rigidbody2D* b) { b->SetVelocity(Vector2f(1, 0)); }, kVelocityOnStaticMessage},
        {[](Rigidbody2D* b) { b->SetAngularVelocity(10.0f); }, kAngularVelocityOnStaticMessage},
        {[](Rigidbody2D* b) { b->MovePosition(Vector2f(1, 0)); }, kMovePositionOnStaticMessage},
        {[](Rigidbody2D* b) { b->MoveRotation(10.0f); }, kMoveRotationOnStaticMessage},
    };
    for (const Warning& warning : warnings)
    {
        // A fresh capture for each call, so the count of one belongs to that call alone.
        LogTestCapture capture;
        warning.call(fixed);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(warning.message, capture.ListenedTexts()[0]);
        // The warning carries the body's instance ID, which ties the log entry to the object.
        EXPECT_EQ(fixed->GetInstanceID(), capture.listened[0].instanceID);
    }
    EXPECT_EQ(Vector2f(0, 0), fixed->GetVelocity());
    EXPECT_EQ(0.0f, fixed->GetBody()->GetPosition().x);

    Rigidbody2D* kinematic = world.MakeBody(Vector3f(3, 0, 0), kRigidbodyKinematic);
    kinematic->SetVelocity(Vector2f(2, 0));
    EXPECT_EQ(Vector2f(2, 0), kinematic->GetVelocity());
    Rigidbody2D* fixedRotation = world.MakeBody(Vector3f(6, 0, 0));
    fixedRotation->SetFreezeRotation(true);
    {
        LogTestCapture capture;
        fixedRotation->SetAngularVelocity(45.0f);
        EXPECT_TRUE(capture.listened.empty()) << "ignored silently";
    }
    EXPECT_EQ(0.0f, fixedRotation->GetAngularVelocity());

    // Forces act on dynamic bodies only, and wake nothing else.
    kinematic->SetSleeping(true);
    // An impulse would change velocity at once on a dynamic body, so it is the strictest check
    // that a kinematic one ignores it.
    kinematic->AddForce(Vector2f(5, 0), kForceModeImpulse);
    EXPECT_TRUE(kinematic->IsSleeping());
    // Going to sleep already cleared the velocity of 2 set earlier, so zero also shows that the
    // impulse added nothing.
    EXPECT_EQ(Vector2f(0, 0), kinematic->GetVelocity());
    fixed->AddTorque(5.0f, kForceModeForce);
    EXPECT_TRUE(fixed->IsSleeping());

    Rigidbody2D* unbuilt = world.MakeBody(Vector3f(9, 0, 0));
    // Deactivating the object takes its Box2D body away; the calls below must cope with that,
    // AddForce by doing nothing and GetPoint by giving zero.
    unbuilt->GetGameObjectPtr()->SetActive(false);
    EXPECT_TRUE(unbuilt->IsAwake()) << "a rigid body without a body counts as awake";
    unbuilt->AddForce(Vector2f(1, 0), kForceModeForce);
    EXPECT_EQ(Vector2f(0, 0), unbuilt->GetPoint(Vector2f(1, 1)));

    // Positions beyond the range land on its bound.
    Rigidbody2D* far = world.MakeBody(Vector3f(0, 10, 0));
    // Each axis is clamped on its own and keeps its sign.
    far->SetPosition(Vector2f(5e6f, -5e6f));
    EXPECT_EQ(Vector2f(1000000.0f, -1000000.0f), far->GetPosition());
}

TEST(Rigidbody2DMotion, ImpulsesForcesAndConversions)
{
    MotionWorld world;
    Rigidbody2D* body = world.MakeBody(Vector3f(0, 0, 0), kRigidbodyDynamic, false);
    body->SetMass(2.0f);
    // An impulse acts at once, without a step: 4 / mass 2 = 2 units per second.
    body->AddForce(Vector2f(4, 0), kForceModeImpulse);
    EXPECT_EQ(Vector2f(2, 0), body->GetVelocity());
    // Read from the body so that the expected spins below don't depend on how inertia is worked
    // out.
    const float inertia = body->GetInertia();
    // The push adds 2 / 2 = 1 to the y velocity. Its arm of (1, 0) from the centre gives an
    // angular impulse of 1 * 2 = 2, hence 2 / inertia radians per second, shown in degrees.
    body->AddForceAtPosition(Vector2f(0, 2), Vector2f(1, 0), kForceModeImpulse);
    EXPECT_EQ(Vector2f(2, 1), body->GetVelocity());
    EXPECT_NEAR(2.0f / inertia * 57.29578f, body->GetAngularVelocity(), 1e-3f);
    body->SetAngularVelocity(0.0f);
    body->AddTorque(3.0f, kForceModeImpulse);
    EXPECT_NEAR(3.0f / inertia * 57.29578f, body->GetAngularVelocity(), 1e-3f) << "the torque is not converted from degrees";
    body->SetVelocity(Vector2f(0, 0));
    body->SetAngularVelocity(0.0f);
    body->AddRelativeForce(Vector2f(10, 0), kForceModeForce);
    // Each relative force is turned by the rotation at the time of its call: the first stays along
    // x, the second points along y, and both wait for the same step.
    body->SetRotation(90.0f);
    body->AddRelativeForce(Vector2f(10, 0), kForceModeForce);
    // The sum can only be 10 if the velocity components add up to zero, so neither force has acted
    // yet.
    EXPECT_NEAR(10.0f, body->GetBody()->GetLinearVelocity().x + body->GetBody()->GetLinearVelocity().y + 10.0f, 1e-3f) << "forces wait for the step";
    world.Steps(1);
    // Force 10 on mass 2 over 0.02 seconds gives 10 / 2 * 0.02 = 0.1 on each axis.
    EXPECT_NEAR(10.0f / 2.0f * 0.02f, body->GetVelocity().x, 1e-4f);
    EXPECT_NEAR(10.0f / 2.0f * 0.02f, body->GetVelocity().y, 1e-4f) << "the second force turned by 90 degrees";

    body->SetPosition(Vector2f(1, 1));
    body->SetRotation(90.0f);
    // World to local: (1, 3) less the position (1, 1) is (0, 2), and turning that back by 90
    // degrees gives (2, 0).
    const Vector2f local = body->GetPoint(Vector2f(1, 3));
    EXPECT_NEAR(2.0f, local.x, 1e-5f);
    EXPECT_NEAR(0.0f, local.y, 1e-5f);
    const Vector2f back = body->GetRelativePoint(local);
    EXPECT_NEAR(1.0f, back.x, 1e-5f);
    EXPECT_NEAR(3.0f, back.y, 1e-5f);
    // A vector is only rotated; if the position (1, 1) were added as for a point, the result would
    // be (1, 2).
    const Vector2f vector = body->GetRelativeVector(Vector2f(1, 0));
    EXPECT_NEAR(0.0f, vector.x, 1e-5f);
    EXPECT_NEAR(1.0f, vector.y, 1e-5f);
    body->SetVelocity(Vector2f(0, 0));
    // 180 / π degrees per second is one radian per second. The linear velocity is zero, so the
    // point's speed comes from the spin alone.
    body->SetAngularVelocity(180.0f / kPi);
    const Vector2f spin = body->GetPointVelocity(Vector2f(2, 1));
    EXPECT_NEAR(0.0f, spin.x, 1e-4f);
    EXPECT_NEAR(1.0f, spin.y, 1e-4f) << "ω × r with ω = 1 rad/s at one unit to the right";
}

// The 2D and 3D rigid bodies listen to the one root-motion message: a second registration of the
// name would be a second message, and the Animator's would reach only one of them.
TEST(Rigidbody2DMotion, RootMotionIsOneMessageForEveryModule)
{
    int named = 0;
    // Names are compared by text and the match by address, so a second identifier carrying the
    // same name would fail here and also raise the count.
    for (const MessageIdentifier* identifier : *GetMessageIdentifierList())
        if (std::strcmp(identifier->messageName, "OnAnimatorMoveBuiltin") == 0)
        {
            ++named;
            EXPECT_EQ(&kAnimatorMoveBuiltin, identifier);
            EXPECT_EQ(&kTypeRecordRootMotionData, identifier->parameterType);
        }
    EXPECT_EQ(1, named);
}

TEST(Rigidbody2DMotion, RootMotionArrivesThroughItsMessage)
{
    MotionWorld world;
    world.settings->SetGravity(Vector2f(0, -10));
    Rigidbody2D* kinematic = world.MakeBody(Vector3f(1, 1, 0), kRigidbodyKinematic);
    // A quaternion holds half the angle, so 45 degrees here makes a turn of 90 degrees about z.
    const float half = 0.25f * kPi;
    RootMotionData motion{Vector3f(2, 3, 0), Quaternionf(0, 0, std::sin(half), std::cos(half)), 1.0f, false};
    // The message carries the address of motion, and the receiver sets handled in that very
    // struct, so motion must outlive the send.
    MessageData data{&kTypeRecordRootMotionData, reinterpret_cast<intptr_t>(&motion), 0};
    kinematic->GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, &data);
    EXPECT_TRUE(motion.handled);
    // A kinematic body is placed directly, with no step: (1, 1) + (2, 3) = (3, 4).
    EXPECT_NEAR(3.0f, kinematic->GetBody()->GetPosition().x, 1e-5f);
    EXPECT_NEAR(4.0f, kinematic->GetBody()->GetPosition().y, 1e-5f);
    EXPECT_NEAR(90.0f, kinematic->GetRotation(), 1e-3f);

    // Applied already: the next receiver leaves it.
    kinematic->GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, &data);
    // handled is still true from the first send; applying the motion twice would give x = 5.
    EXPECT_NEAR(3.0f, kinematic->GetBody()->GetPosition().x, 1e-5f);

    // A dynamic body takes the motion as velocity: x from the motion, y weighted by gravity.
    Rigidbody2D* dynamic = world.MakeBody(Vector3f(0, 0, 0));
    dynamic->SetVelocity(Vector2f(0, -4));
    RootMotionData walk{Vector3f(0.1f, 0.2f, 0), Quaternionf::identity(), 0.25f, false};
    MessageData walkData{&kTypeRecordRootMotionData, reinterpret_cast<intptr_t>(&walk), 0};
    dynamic->GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, &walkData);
    EXPECT_TRUE(walk.handled);
    const float inverseDelta = 50.0f; // no time manager: a step of 0.02
    EXPECT_NEAR(0.1f * inverseDelta, dynamic->GetBody()->GetLinearVelocity().x, 1e-4f);
    // The weight of 0.25 keeps a quarter of the fall speed and takes three quarters from the
    // motion: -1 + 0.75 * 0.2 * 50 = 6.5.
    EXPECT_NEAR(0.25f * -4.0f + 0.75f * 0.2f * inverseDelta, dynamic->GetBody()->GetLinearVelocity().y, 1e-4f);
    // Three quarters of gravity are taken off for this step: it falls by a quarter of g alone.
    const float vy = dynamic->GetBody()->GetLinearVelocity().y;
    world.Steps(1);
    // A quarter of gravity over one step is 0.25 * 10 * 0.02 = 0.05, so 6.5 becomes 6.45; full
    // gravity would leave 6.3.
    EXPECT_NEAR(vy - 0.25f * 10.0f * 0.02f, dynamic->GetBody()->GetLinearVelocity().y, 1e-3f);
}

TEST(Rigidbody2DMotion, TheBodysQueriesRunOverItsColliders)
{
    MotionWorld world;
    Rigidbody2D* body = world.MakeBody(Vector3f(0, 0, 0));
    // Parented to the body's object and without a rigid body of its own, so its circle counts as
    // one of the body's colliders.
    GameObject* part = world.MakeObject("Part", Vector3f(0, 2, 0), body->GetGameObjectPtr());
    world.Add<CircleCollider2D>(part);
    GameObject* wallObject = world.MakeObject("Wall", Vector3f(5.5f, 0, 0));
    BoxCollider2D* wall = world.Add<BoxCollider2D>(wallObject);
    GameObject* other = world.MakeObject("Other", Vector3f(0, 5, 0));
    CircleCollider2D* circle = world.Add<CircleCollider2D>(other);

    EXPECT_TRUE(body->OverlapPoint(Vector2f(0, 2.2f)));
    // This point lies in the gap between the box, which ends at 0.5, and the circle, which begins
    // at 1.5.
    EXPECT_FALSE(body->OverlapPoint(Vector2f(0, 1.2f)));
    RaycastHit2D hits[4];
    // The box meets the wall's near side at x = 5 after 4.5 units, while the circle passes above
    // the wall. The body's own colliders are not reported.
    EXPECT_EQ(1, body->Cast(Vector2f(1, 0), 10.0f, hits, 4));
    EXPECT_EQ(wall, hits[0].collider);
    EXPECT_EQ(0, body->Cast(Vector2f(1, 0), 10.0f, hits, 0));
    const ColliderDistanceInfo2D distance = body->Distance(circle);
    EXPECT_EQ(1, distance.isValid);
    // The child circle ends at 2.5 and the other one starts at 4.5, a gap of 2; measured from the
    // box it would be 4.
    EXPECT_NEAR(2.0f, distance.distance, 1e-4f) << "the nearer of the two colliders";
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(0, body->OverlapCollider(Filter(), found));

    Rigidbody2D* empty = world.MakeBody(Vector3f(20, 0, 0), kRigidbodyDynamic, false);
    // With no colliders there is nothing to sweep or measure, so the cast finds none and the
    // distance is marked invalid.
    EXPECT_EQ(0, empty->Cast(Vector2f(1, 0), 10.0f, hits, 4));
    EXPECT_EQ(0, empty->Distance(circle).isValid);
}

TEST(ContactQueries2D, TouchingTestsFollowTheLastStep)
{
    RestingWorld world;
    ASSERT_TRUE(world.manager->IsTouching(world.box, world.ground));
    EXPECT_FALSE(world.manager->IsTouching(world.box, world.box));
    EXPECT_FALSE(world.manager->IsTouching(world.box, nullptr));
    EXPECT_TRUE(world.body->IsTouching(world.ground));
    // The argument is a bit mask, not a layer number: 1 selects layer 0, where the ground still
    // is.
    EXPECT_TRUE(world.box->IsTouchingLayers(1));
    EXPECT_FALSE(world.box->IsTouchingLayers(1 << 5));

    // The filtered pair test looks at its second collider's layer.
    world.ground->GetGameObjectPtr()->SetLayer(5);
    QueryFilter2D layer = Filter();
    layer.layerMask = 1 << 5;
    // No step has run since the layer changed, yet the pair still counts as touching and the
    // filter sees the new layer.
    EXPECT_TRUE(world.manager->IsTouching(world.box, world.ground, layer));
    EXPECT_FALSE(world.manager->IsTouching(world.ground, world.box, layer));

    // Angles 0..90 from the other collider towards the queried one: the box passes, the ground
    // (which sees 269.9999) does not.
    QueryFilter2D up = Filter();
    up.filterByNormalAngle = true;
    up.minNormalAngle = 0;
    // The normal pointing up at the box is at about 90 degrees, right at the upper bound.
    up.maxNormalAngle = 90;
    EXPECT_TRUE(world.box->IsTouching(up));
    EXPECT_FALSE(world.ground->IsTouching(up));

    // Taken apart: after the next step the pair is no longer touching.
    world.body->SetPosition(Vector2f(0, 10));
    // Moving the body leaves the pair table as it was; the step is what updates the touching
    // state.
    world.Steps(1);
    EXPECT_FALSE(world.manager->IsTouching(world.box, world.ground));
}

TEST(ContactQueries2D, ContactPointsAreTurnedToTheQueriedSide)
{
    RestingWorld world;
    ContactPoint2D points[4];
    const int count = world.manager->GetColliderContacts(world.box, Filter(), points, 4);
    ASSERT_EQ(2, count) << "a box resting flat has two points";
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NEAR(0.0f, points[i].normal.x, 1e-4f);
        EXPECT_NEAR(-1.0f, points[i].normal.y, 1e-4f) << "from the box towards the ground";
        EXPECT_EQ(world.box->GetInstanceID(), points[i].collider);
        EXPECT_EQ(world.ground->GetInstanceID(), points[i].otherCollider);
        EXPECT_EQ(world.body->GetInstanceID(), points[i].rigidbody);
        // The ground has no Rigidbody2D, so there is no instance ID to give.
        EXPECT_EQ(0, points[i].otherRigidbody) << "the ground body";
    }
    EXPECT_EQ(1, world.manager->GetColliderContacts(world.box, Filter(), points, 1)) << "at most the array";
    // The same pair asked from the other side: the stored normal is flipped to suit the first
    // argument.
    ASSERT_EQ(2, world.manager->GetColliderColliderContacts(world.ground, world.box, Filter(), points, 4));
    EXPECT_NEAR(1.0f, points[0].normal.y, 1e-4f) << "from the ground towards the box";
    EXPECT_EQ(2, world.manager->GetRigidbodyContacts(world.body, Filter(), points, 4));

    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Both contact points belong to one pair, so the ground is listed once, not twice.
    EXPECT_EQ(1, world.manager->GetColliderContactsCollidersOnly(world.box, Filter(), colliders)) << "the other collider once";
    EXPECT_EQ(world.ground, colliders[0]);
    colliders.clear();
    EXPECT_EQ(1, world.manager->GetRigidbodyContactsCollidersOnly(world.body, Filter(), colliders));
}

TEST(ContactQueries2D, TriggerPairsTouchButGiveNoContactPoints)
{
    RestingWorld world;
    GameObject* zoneObject = world.MakeObject("Zone", Vector3f(0, 1, 0));
    BoxCollider2D* zone = world.Add<BoxCollider2D>(zoneObject);
    zone->SetIsTrigger(true);
    // Centred on (0, 1), the zone covers the resting box completely.
    zone->SetSize(Vector2f(3, 3));
    world.Steps(2);
    ASSERT_TRUE(world.manager->IsTouching(world.box, zone));
    EXPECT_TRUE(zone->IsTouchingLayers(-1));
    QueryFilter2D filter = Filter();
    filter.includeTriggers = false;
    // The pair does touch; the filter alone turns the answer to false.
    EXPECT_FALSE(world.manager->IsTouching(world.box, zone, filter));
    filter.includeTriggers = true;
    EXPECT_TRUE(world.manager->IsTouching(world.box, zone, filter));
    ContactPoint2D points[4];
    // Even with triggers let through, the count is zero: a Box2D sensor reports overlap but makes
    // no contact points.
    EXPECT_EQ(0, world.manager->GetColliderColliderContacts(world.box, zone, filter, points, 4));
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The ground and the zone; with triggers filtered out below, only the ground is left.
    EXPECT_EQ(2, world.manager->GetColliderContactsCollidersOnly(world.box, filter, colliders));
    colliders.clear();
    filter.includeTriggers = false;
    EXPECT_EQ(1, world.manager->GetColliderContactsCollidersOnly(world.box, filter, colliders)) << "triggers need the filter's switch";
}
