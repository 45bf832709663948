// The step end to end on the stock library: bodies fall, write back by depth, keep their tilt,
// and the refusals of Simulate.
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlayerLoop.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Physics2DStep, ABallFallsOntoAPostAndComesToRestOnTop)
{
    Physics2DWorld world;
    GameObject* post = world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 3, 0), 0.25f);
    ASSERT_NE(nullptr, Physics2DWorld::BodyOf(ball)->GetBody());
    EXPECT_EQ(1, Physics2DWorld::CircleOf(ball)->GetShapeCount());
    world.Steps(200);
    const Vector3f rest = ball->GetTransform()->GetPosition();
    EXPECT_NEAR(0.0f, rest.x, 0.01f);
    EXPECT_NEAR(0.75f, rest.y, 0.02f) << "post centre + both radii";
    (void)post;
}

namespace
{
    float AngleOf(const Quaternionf& q) { return QuaternionToAngle2D(q.z, q.w); }
}

// Write-back goes parent before child: a dynamic body under a moving parent keeps its simulated
// world pose, since its Transform is written after its parent's.
TEST(Physics2DStep, ChildBodiesAreWrittenAfterTheirParents)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* parent = world.MakeObject("Parent", Vector3f(0, 0, 0));
    world.Add<Rigidbody2D>(parent);
    world.Add<CircleCollider2D>(parent);
    GameObject* child = world.MakeObject("Child", Vector3f(5, 0, 0), parent);
    Rigidbody2D* childBody = world.Add<Rigidbody2D>(child);
    world.Add<CircleCollider2D>(child);
    EXPECT_EQ(&world.manager->GetDepthList(1), &world.manager->GetDepthList(1));
    EXPECT_EQ(1, world.manager->GetDepthList(1).Count());
    EXPECT_EQ(parent->GetComponentOfType(&kTypeRecordRigidbody2D), childBody->GetParentRigidbody());
    Physics2DWorld::BodyOf(parent)->GetBody()->SetLinearVelocity(b2Vec2(10, 0));
    world.Steps(10);
    EXPECT_NEAR(2.0f, parent->GetTransform()->GetPosition().x, 1e-4f);
    EXPECT_NEAR(5.0f, child->GetTransform()->GetPosition().x, 1e-4f) << "the child keeps its own world pose";
}

// Only the turn about Z follows the body: a tilt about X stays.
TEST(Physics2DStep, ATiltAboutXIsKept)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 3), 0.5f);
    const Quaternionf tilt = EulerToQuaternion(Vector3f(0.5f, 0, 0));
    ball->GetTransform()->SetRotation(tilt);
    Physics2DWorld::BodyOf(ball)->GetBody()->SetAngularVelocity(1.0f);
    world.Steps(1);
    const Quaternionf q = ball->GetTransform()->GetRotation();
    const Vector3f axis = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    const Vector3f tilted = RotateVectorByQuat(tilt, Vector3f(0, 0, 1));
    EXPECT_NEAR(tilted.y, axis.y, 1e-4f);
    EXPECT_NEAR(tilted.z, axis.z, 1e-4f);
    EXPECT_NEAR(0.02f, Physics2DWorld::BodyOf(ball)->GetBody()->GetAngle(), 1e-4f) << "less the angular drag";
    EXPECT_FLOAT_EQ(3.0f, ball->GetTransform()->GetPosition().z) << "the depth is the Transform's";
}

// A body whose pose became infinite is put back at the origin before it reaches the Transform.
TEST(Physics2DStep, ANonFinitePoseIsResetToTheOrigin)
{
    Physics2DWorld world;
    GameObject* ball = world.MakeBall("Ball", Vector3f(3, 3, 0), 0.5f);
    b2Body* body = Physics2DWorld::BodyOf(ball)->GetBody();
    body->SetTransform(b2Vec2(INFINITY, 0), 0);
    world.manager->GetLayerWorld()->SetTransform(body, b2Vec2(std::nanf(""), 0), 0);
    world.manager->Step(0.0f);
    EXPECT_EQ(0.0f, ball->GetTransform()->GetPosition().x);
    EXPECT_EQ(0.0f, body->GetLinearVelocity().x);
}

// A kinematic body under an awake dynamic parent follows its Transform, not its own velocity.
TEST(Physics2DStep, AKinematicChildOfAnAwakeBodyFollowsItsTransform)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* parent = world.MakeBall("Parent", Vector3f(0, 0, 0), 0.5f);
    Physics2DWorld::BodyOf(parent)->m_SleepingMode = kSleepNeverSleep;
    Physics2DWorld::BodyOf(parent)->SetSleepMode(kSleepNeverSleep);
    GameObject* child = world.MakeObject("Child", Vector3f(0, 4, 0), parent);
    Rigidbody2D* kinematic = world.Add<Rigidbody2D>(child);
    kinematic->SetBodyType(kRigidbodyKinematic, false);
    kinematic->GetBody()->SetLinearVelocity(b2Vec2(50, 0));
    world.Steps(1);
    EXPECT_NEAR(0.0f, kinematic->GetBody()->GetPosition().x, 1e-5f) << "taken from the Transform";
    EXPECT_NEAR(0.0f, child->GetTransform()->GetPosition().x, 1e-5f);
}

// Moving a body's Transform teleports the body at the next step; the step's own writes are
// consumed, so a body left alone is never teleported (its interpolation keeps its previous pose).
TEST(Physics2DStep, ScriptMovesTeleportAndTheStepsOwnWritesAreConsumed)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    Rigidbody2D* rigidbody = Physics2DWorld::BodyOf(ball);
    rigidbody->SetInterpolation(kInterpolateInterpolate);
    rigidbody->GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    world.Steps(2);
    EXPECT_TRUE(rigidbody->GetPoseRecord().m_HasPreviousPose);
    world.manager->SyncTransforms();
    EXPECT_TRUE(rigidbody->GetPoseRecord().m_HasPreviousPose) << "nothing to sync after the step";
    ball->GetTransform()->SetPosition(Vector3f(7, 1, 0));
    world.manager->SyncTransforms();
    EXPECT_FLOAT_EQ(7.0f, rigidbody->GetBody()->GetPosition().x);
    EXPECT_FALSE(rigidbody->GetPoseRecord().m_HasPreviousPose) << "a teleport cancels the interpolation";
    // A rotation alone keeps the position and takes the angle.
    ball->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0, 0.25f)));
    world.manager->SyncTransforms();
    EXPECT_FLOAT_EQ(7.0f, rigidbody->GetBody()->GetPosition().x);
    EXPECT_NEAR(0.25f, rigidbody->GetBody()->GetAngle(), 1e-5f);
}

// Scaling a body's Transform rebuilds its colliders at the next sync; moving it does not. A
// collider on the ground body is rebuilt whenever its Transform moves.
TEST(Physics2DStep, ScaleRebuildsAttachedCollidersAndMovesRebuildOnlyGroundColliders)
{
    Physics2DWorld world;
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    CircleCollider2D* circle = Physics2DWorld::CircleOf(ball);
    const b2Fixture* first = circle->GetFixtures()[0];
    ball->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    world.manager->SyncTransforms();
    EXPECT_EQ(first, circle->GetFixtures()[0]);
    ball->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
    world.manager->SyncTransforms();
    EXPECT_FLOAT_EQ(1.0f, circle->GetFixtures()[0]->GetShape()->m_radius);

    GameObject* post = world.MakeObject("Post", Vector3f(0, 0, 0));
    CircleCollider2D* ground = world.Add<CircleCollider2D>(post);
    post->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    world.manager->SyncTransforms();
    EXPECT_FLOAT_EQ(3.0f, static_cast<const b2CircleShape*>(ground->GetFixtures()[0]->GetShape())->m_p.y);
}

// Interpolation lands on the step's pose at t = 1; extrapolation turns a body spinning at 90
// degrees per second by 0.9 degrees 0.01 s after its step.
TEST(Physics2DStep, InterpolationAndExtrapolation)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* smooth = world.MakeBall("Smooth", Vector3f(0, 0, 0), 0.5f);
    GameObject* ahead = world.MakeBall("Ahead", Vector3f(10, 0, 0), 0.5f);
    Rigidbody2D* interpolated = Physics2DWorld::BodyOf(smooth);
    Rigidbody2D* extrapolated = Physics2DWorld::BodyOf(ahead);
    interpolated->SetInterpolation(kInterpolateInterpolate);
    extrapolated->SetInterpolation(kInterpolateExtrapolate);
    interpolated->GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    extrapolated->GetBody()->SetAngularDamping(0.0f);
    extrapolated->GetBody()->SetAngularVelocity(90.0f * 0.017453292f);
    world.Steps(2);
    const double stepTime = world.manager->GetLastStepTime();
    const Quaternionf stepped = ahead->GetTransform()->GetRotation();
    world.manager->InterpolateAt(stepTime + 0.01);
    EXPECT_NEAR(0.9f * 0.017453292f, AngleOf(ahead->GetTransform()->GetRotation()) - AngleOf(stepped), 1e-5f);
    world.manager->InterpolateAt(stepTime + 0.02);
    EXPECT_NEAR(interpolated->GetPoseRecord().m_TransformPose.position.x, smooth->GetTransform()->GetPosition().x, 1e-6f) << "t = 1";
    world.manager->InterpolateAt(stepTime + 0.01);
    const float half = (interpolated->GetPoseRecord().m_PreviousPose.position.x + interpolated->GetPoseRecord().m_TransformPose.position.x) * 0.5f;
    EXPECT_NEAR(half, smooth->GetTransform()->GetPosition().x, 1e-5f);
    world.manager->SyncTransforms();
    EXPECT_TRUE(interpolated->GetPoseRecord().m_HasPreviousPose) << "the interpolation's own write is no teleport";
}

// Outside play mode slot 47 only brings the bodies up to date with moved transforms.
TEST(Physics2DStep, TheFixedSlotOnlySyncsWhenNotPlaying)
{
    Physics2DWorld world;
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 5, 0), 0.5f);
    ASSERT_FALSE(IsPlayingThisFrame());
    ball->GetTransform()->SetPosition(Vector3f(2, 5, 0));
    PlayerLoopSlot(kPlayerLoopPhysics2DSimulation)();
    EXPECT_FLOAT_EQ(2.0f, Physics2DWorld::BodyOf(ball)->GetBody()->GetPosition().x);
    EXPECT_FLOAT_EQ(5.0f, ball->GetTransform()->GetPosition().y) << "no step";
    PlayerLoopSlot(kPlayerLoopPhysics2DAfterStep)();
    EXPECT_FLOAT_EQ(5.0f, ball->GetTransform()->GetPosition().y);
}

// The same scene on both builds: Debian's i386 library computes with x87 and the host's with SSE,
// so the trajectory of a ball rolling off a post agrees within 0.005 (recorded on the host); our
// own arithmetic around it (the tunables, the pair hashes) is exact on both, tested elsewhere.
TEST(Physics2DStep, ARollingBallFollowsTheRecordedTrajectoryOnBothBuilds)
{
    Physics2DWorld world;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0.1f, 2.0f, 0), 0.25f);
    struct
    {
        int steps;
        float x, y;
    } const recorded[] = {{25, 0.101581f, 0.737417f}, {50, 0.500135f, 0.559724f}, {75, 1.147547f, -1.122963f}};
    int done = 0;
    for (const auto& point : recorded)
    {
        world.Steps(point.steps - done);
        done = point.steps;
        const Vector3f at = ball->GetTransform()->GetPosition();
        EXPECT_NEAR(point.x, at.x, 0.005f) << point.steps;
        EXPECT_NEAR(point.y, at.y, 0.005f) << point.steps;
    }
}
