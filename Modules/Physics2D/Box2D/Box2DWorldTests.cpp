// The layer's promises, each proved on a small world of the stock library.
#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // An owner that keeps its mass settings and counts what the layer tells it.
    struct CountingOwner : Box2DBodyOwner
    {
        Box2DMassSettings settings;
        int notifications = 0;
        float autoMass = -1.0f;
        Box2DMassSettings GetMassSettings() const override { return settings; }
        void SetAutoMass(float mass) override
        {
            autoMass = mass;
            settings.mass = mass;
        }
        void OnMassDataReset() override { ++notifications; }
    };

    struct RecordingListener : b2ContactListener
    {
        std::vector<std::string> log;
        void BeginContact(b2Contact*) override { log.push_back("begin"); }
        void EndContact(b2Contact*) override { log.push_back("end"); }
    };

    b2Body* MakeBody(Box2DWorld& world, b2BodyType type, b2Vec2 position, Box2DBodyOwner* owner = nullptr, bool awake = true)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        def.awake = awake;
        return world.CreateBody(def, nullptr, owner);
    }

    b2Fixture* AddCircle(Box2DWorld& world, b2Body* body, b2Vec2 center, float radius, float density = 1.0f, bool sensor = false, bool resetMass = true)
    {
        b2CircleShape circle;
        circle.m_p = center;
        circle.m_radius = radius;
        Box2DFixtureDef def;
        def.shape = &circle;
        def.density = density;
        def.isSensor = sensor;
        return world.CreateFixture(body, def, resetMass);
    }

    class Box2DLayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ResetBox2DTunables(); }
        void TearDown() override { ResetBox2DTunables(); }
    };
}

// An off-centre circle of density 2 with a sensor beside it: mass πr²ρ, centre at the circle, and
// the inertia about that centre (½ m r²); the library is handed the inertia about the origin, and
// the layer's answer takes m·|c|² off again. The sensor adds nothing.
TEST_F(Box2DLayerTest, MassOfAnOffCentreCircleFollowsTheFormulasAndSensorsAddNothing)
{
    Box2DWorld world(b2Vec2(0, 0));
    CountingOwner owner;
    owner.settings.useAutoMass = true;
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0), &owner);
    const float radius = 0.5f, density = 2.0f;
    AddCircle(world, body, b2Vec2(2, 1), radius, density);
    AddCircle(world, body, b2Vec2(-3, 0), 1.0f, 5.0f, true);
    const float mass = b2_pi * radius * radius * density;
    EXPECT_FLOAT_EQ(mass, body->GetMass());
    EXPECT_FLOAT_EQ(mass, owner.autoMass) << "auto-mass is written back";
    EXPECT_FLOAT_EQ(2.0f, body->GetLocalCenter().x);
    EXPECT_FLOAT_EQ(1.0f, body->GetLocalCenter().y);
    const float centred = 0.5f * mass * radius * radius;
    EXPECT_NEAR(centred, Box2DWorld::GetInertia(body), 1e-5f);
    EXPECT_NEAR(centred + mass * 5.0f, body->GetInertia(), 1e-4f) << "the library answers about the origin";
    EXPECT_FLOAT_EQ(1.0f, Box2DWorld::GetFixtureArea(body->GetFixtureList()) / (b2_pi * 1.0f)) << "the sensor's area at density 1";

    // An explicit mass scales the inertia by the mass ratio; a custom inertia wins.
    owner.settings.useAutoMass = false;
    owner.settings.mass = 2.0f * mass;
    world.ResetMassData(body);
    EXPECT_FLOAT_EQ(2.0f * mass, body->GetMass());
    EXPECT_NEAR(2.0f * centred, Box2DWorld::GetInertia(body), 1e-5f);
    owner.settings.hasCustomInertia = true;
    owner.settings.customInertia = 3.0f;
    owner.settings.hasCustomCenterOfMass = true;
    owner.settings.customCenterOfMass = b2Vec2(-1, 0);
    world.ResetMassData(body);
    EXPECT_NEAR(3.0f, Box2DWorld::GetInertia(body), 1e-5f);
    EXPECT_FLOAT_EQ(-1.0f, body->GetLocalCenter().x);
}

// A body without any massive fixture weighs its owner's mass with inertia 1; a kinematic one has
// neither and its owner hears nothing.
TEST_F(Box2DLayerTest, ABodyWithoutMassiveFixturesTakesItsOwnersMassAndKinematicBodiesNone)
{
    Box2DWorld world(b2Vec2(0, 0));
    CountingOwner owner;
    owner.settings.mass = 4.0f;
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0), &owner);
    AddCircle(world, body, b2Vec2(0, 0), 1.0f, 1.0f, true);
    EXPECT_FLOAT_EQ(4.0f, body->GetMass());
    EXPECT_NEAR(1.0f, Box2DWorld::GetInertia(body), 1e-6f);
    const int heard = owner.notifications;
    ASSERT_TRUE(world.SetType(body, b2_kinematicBody));
    EXPECT_EQ(0.0f, body->GetMass());
    EXPECT_EQ(heard, owner.notifications) << "no notification for a body without mass";
}

// Fixtures made with resetMass false wait for the batch's one reset, and the owner hears of it
// once; an owner that resets the mass again from its notification is not told a second time.
TEST_F(Box2DLayerTest, ABatchOfFixturesResetsTheMassOnceAndTellsTheOwnerOnce)
{
    Box2DWorld world(b2Vec2(0, 0));
    struct ReenteringOwner : CountingOwner
    {
        Box2DWorld* world = nullptr;
        b2Body* body = nullptr;
        void OnMassDataReset() override
        {
            ++notifications;
            if (body != nullptr)
                world->SetFixedRotation(body, !body->IsFixedRotation());
        }
    } owner;
    owner.world = &world;
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0), &owner);
    owner.body = body;
    owner.notifications = 0;
    owner.settings.useAutoMass = true;
    for (int i = 0; i < 3; ++i)
        AddCircle(world, body, b2Vec2(float(i), 0), 0.5f, 1.0f, false, false);
    EXPECT_EQ(0, owner.notifications);
    world.ResetMassData(body);
    EXPECT_EQ(1, owner.notifications);
    EXPECT_FLOAT_EQ(3.0f * b2_pi * 0.25f, body->GetMass());
}

// A body with the start-asleep flag stays asleep when a new contact or a joint reaches it; a body
// without it is woken by both.
TEST_F(Box2DLayerTest, StartAsleepBodiesAreNotWokenByNewContactsOrJoints)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* asleep = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0), nullptr, false);
    b2Body* plain = MakeBody(world, b2_dynamicBody, b2Vec2(10, 0), nullptr, false);
    Box2DWorld::SetStartAsleep(plain, false);
    ASSERT_TRUE(Box2DWorld::GetStartAsleep(asleep));
    AddCircle(world, asleep, b2Vec2(0, 0), 0.5f);
    AddCircle(world, plain, b2Vec2(0, 0), 0.5f);
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    AddCircle(world, ground, b2Vec2(0, 0.6f), 0.5f);
    AddCircle(world, ground, b2Vec2(10, 0.6f), 0.5f);
    world.Step(0.02f, 8, 3);
    EXPECT_FALSE(asleep->IsAwake()) << "a new contact does not wake a start-asleep body";
    EXPECT_TRUE(plain->IsAwake());

    plain->SetAwake(false);
    b2Body* other = MakeBody(world, b2_dynamicBody, b2Vec2(5, 5));
    b2DistanceJointDef joint;
    joint.Initialize(asleep, other, asleep->GetPosition(), other->GetPosition());
    ASSERT_NE(nullptr, world.CreateJoint(joint));
    EXPECT_FALSE(asleep->IsAwake()) << "nor does a joint";
    joint.Initialize(plain, other, plain->GetPosition(), other->GetPosition());
    world.CreateJoint(joint);
    EXPECT_TRUE(plain->IsAwake());
}

// A sensor on a dynamic body meeting a sleeping body wakes nothing; a sensor on a static body wakes
// the other body.
TEST_F(Box2DLayerTest, ContactCreationWakesBodiesOnlyForSolidPairsOrStaticSensors)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* sleeper = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0), nullptr, false);
    Box2DWorld::SetStartAsleep(sleeper, false);
    AddCircle(world, sleeper, b2Vec2(0, 0), 0.5f);
    b2Body* sensorBody = MakeBody(world, b2_dynamicBody, b2Vec2(0.2f, 0), nullptr, false);
    Box2DWorld::SetStartAsleep(sensorBody, false);
    AddCircle(world, sensorBody, b2Vec2(0, 0), 0.5f, 1.0f, true);
    world.Step(0.02f, 8, 3);
    EXPECT_FALSE(sleeper->IsAwake()) << "a dynamic sensor wakes nobody";
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    AddCircle(world, ground, b2Vec2(-0.2f, 0), 0.5f, 1.0f, true);
    world.Step(0.02f, 8, 3);
    EXPECT_TRUE(sleeper->IsAwake()) << "a static sensor wakes the other body";
}

// A suppressed contact is disabled before every solve until EndContact clears the flag; the
// bodies then pass through each other.
TEST_F(Box2DLayerTest, ASuppressedContactStaysDisabledUntilItEnds)
{
    Box2DWorld world(b2Vec2(0, 0));
    struct SuppressingListener : b2ContactListener
    {
        Box2DWorld* world = nullptr;
        int begins = 0, ends = 0;
        void BeginContact(b2Contact* contact) override
        {
            ++begins;
            world->SetSuppressed(contact, true);
        }
        void EndContact(b2Contact* contact) override
        {
            ++ends;
            EXPECT_FALSE(world->IsSuppressed(contact)) << "cleared before the engine hears of the end";
        }
    } listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    b2Body* mover = MakeBody(world, b2_dynamicBody, b2Vec2(-2, 0));
    AddCircle(world, mover, b2Vec2(0, 0), 0.5f);
    mover->SetLinearVelocity(b2Vec2(10, 0));
    b2Body* wall = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    AddCircle(world, wall, b2Vec2(0, 0), 0.5f);
    for (int i = 0; i < 60; ++i)
    {
        world.Step(0.02f, 8, 3);
        if (world.GetWorld().GetContactList() != nullptr && world.GetWorld().GetContactList()->IsTouching())
            EXPECT_FALSE(world.GetWorld().GetContactList()->IsEnabled());
    }
    EXPECT_EQ(1, listener.begins);
    EXPECT_EQ(1, listener.ends);
    EXPECT_GT(mover->GetPosition().x, 2.0f) << "passed through the wall";
    EXPECT_EQ(0u, world.GetSuppressedCount());
    world.SetContactListener(nullptr);
}

// Destroying a touching contact reports EndContact at once, and the broad phase pairs the
// fixtures again at the next step (BeginContact again).
TEST_F(Box2DLayerTest, ADestroyedTouchingContactReportsItsEndAndReturnsNextStep)
{
    Box2DWorld world(b2Vec2(0, 0));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2Body* a = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0));
    AddCircle(world, a, b2Vec2(0, 0), 0.5f);
    b2Body* b = MakeBody(world, b2_staticBody, b2Vec2(0, 0.9f));
    AddCircle(world, b, b2Vec2(0, 0), 0.5f);
    world.Step(0.02f, 8, 3);
    ASSERT_EQ((std::vector<std::string>{"begin"}), listener.log);
    world.DestroyAllContacts();
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), listener.log);
    EXPECT_EQ(0, world.GetWorld().GetContactCount());
    world.Step(0.02f, 8, 3);
    EXPECT_EQ((std::vector<std::string>{"begin", "end", "begin"}), listener.log);
    world.SetContactListener(nullptr);
}

// The stock solver moves a body at most 2 units per step: at 150 units/s a 0.02 s step is split so
// the body moves its 3 units; our cap of 1 unit per step holds it to 1.
TEST_F(Box2DLayerTest, SpeedCapsComeFromTheTunablesNotTheStockSolver)
{
    struct
    {
        float maxTranslation;
        float expected;
        int subSteps;
    } const cases[] = {{100.0f, 3.0f, 2}, {1.0f, 1.0f, 1}};
    for (const auto& c : cases)
    {
        ResetBox2DTunables();
        b2_maxTranslation = c.maxTranslation;
        b2_maxTranslationSquared = c.maxTranslation * c.maxTranslation;
        Box2DWorld world(b2Vec2(0, 0));
        b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0));
        AddCircle(world, body, b2Vec2(0, 0), 0.5f);
        body->SetLinearVelocity(b2Vec2(150, 0));
        ASSERT_TRUE(world.Step(0.02f, 8, 3));
        EXPECT_NEAR(c.expected, body->GetPosition().x, 1e-4f) << c.maxTranslation;
        EXPECT_EQ(c.subSteps, world.GetLastSubStepCount());
    }
}

// A spin past the stock quarter turn per step is split the same way.
TEST_F(Box2DLayerTest, FastSpinsAreSubSteppedPastTheStockRotationCap)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0));
    AddCircle(world, body, b2Vec2(0, 0), 0.5f);
    body->SetAngularDamping(0.0f);
    body->SetAngularVelocity(150.0f);
    world.Step(0.02f, 8, 3);
    EXPECT_NEAR(3.0f, body->GetAngle(), 1e-4f) << "the stock cap alone gives a quarter turn";
    EXPECT_GT(world.GetLastSubStepCount(), 1);
}

// While the world steps, every mutating call is refused with an error instead of reaching the
// library's assertions.
TEST_F(Box2DLayerTest, CallsOnALockedWorldAreRefusedWithAnError)
{
    Box2DWorld world(b2Vec2(0, -10));
    struct LockedCaller : b2ContactListener
    {
        Box2DWorld* world = nullptr;
        b2Body* body = nullptr;
        bool refused = false;
        void BeginContact(b2Contact* contact) override
        {
            b2BodyDef def;
            refused = world->CreateBody(def, nullptr, nullptr) == nullptr && !world->SetType(body, b2_staticBody) &&
                      !world->Step(0.02f, 8, 3) && !world->SetTransform(body, b2Vec2(0, 0), 0);
            // Joints change only between steps.
            b2RevoluteJointDef joint;
            joint.bodyA = joint.bodyB = body;
            refused = refused && world->CreateJoint(joint) == nullptr;
            world->DestroyFixture(body->GetFixtureList(), true);
            world->DestroyContact(contact);
        }
    } caller;
    caller.world = &world;
    world.SetContactListener(&caller);
    b2Body* body = MakeBody(world, b2_dynamicBody, b2Vec2(0, 0.95f));
    caller.body = body;
    AddCircle(world, body, b2Vec2(0, 0), 0.5f);
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    AddCircle(world, ground, b2Vec2(0, 0), 0.5f);
    LogTestCapture capture;
    world.Step(0.02f, 8, 3);
    EXPECT_TRUE(caller.refused);
    EXPECT_NE(nullptr, body->GetFixtureList()) << "the fixture was not destroyed";
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("The 2D physics world is stepping: creating a body was refused.", texts.front());
    world.SetContactListener(nullptr);
}

// Bounds: circles include their radius; polygons are their vertex box unless the skin is asked
// for, and then they grow by the user radius.
TEST_F(Box2DLayerTest, ShapeBoundsLeaveTheSkinOutUnlessAskedAndUserRadiusIsTheSkinBeyondTheDefault)
{
    b2Transform identity;
    identity.SetIdentity();
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2AABB box;
    ComputeShapeAABB(circle, box, identity, 0, false);
    EXPECT_FLOAT_EQ(-0.5f, box.lowerBound.x);
    EXPECT_FLOAT_EQ(0.5f, GetShapeUserRadius(circle));
    b2PolygonShape square;
    square.SetAsBox(1.0f, 1.0f);
    square.m_radius = 0.11f;
    ComputeShapeAABB(square, box, identity, 0, false);
    EXPECT_FLOAT_EQ(-1.0f, box.lowerBound.x);
    EXPECT_FLOAT_EQ(1.0f, box.upperBound.y);
    EXPECT_FLOAT_EQ(0.1f, GetShapeUserRadius(square));
    ComputeShapeAABB(square, box, identity, 0, true);
    EXPECT_FLOAT_EQ(-1.1f, box.lowerBound.x);
    square.m_radius = 0.005f;
    EXPECT_FLOAT_EQ(0.005f, GetShapeUserRadius(square)) << "a skin below the default is the user radius itself";
}

// The proxy query walks the broad phase and stops when the callback says so.
TEST_F(Box2DLayerTest, TheProxyQueryReportsFixtureProxiesUntilTheCallbackStops)
{
    Box2DWorld world(b2Vec2(0, 0));
    b2Body* body = MakeBody(world, b2_staticBody, b2Vec2(0, 0));
    b2Fixture* first = AddCircle(world, body, b2Vec2(0, 0), 0.5f);
    AddCircle(world, body, b2Vec2(0.2f, 0), 0.5f);
    AddCircle(world, body, b2Vec2(50, 0), 0.5f);
    b2AABB area;
    area.lowerBound.Set(-1, -1);
    area.upperBound.Set(1, 1);
    int seen = 0;
    bool sawFirst = false;
    world.QueryProxies(area, [&](const Box2DFixtureProxy& proxy) {
        ++seen;
        sawFirst |= proxy.fixture == first && proxy.childIndex == 0;
        return true;
    });
    EXPECT_EQ(2, seen);
    EXPECT_TRUE(sawFirst);
    seen = 0;
    world.QueryProxies(area, [&](const Box2DFixtureProxy&) {
        ++seen;
        return false;
    });
    EXPECT_EQ(1, seen);
}
