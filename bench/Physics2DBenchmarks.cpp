// 2D physics: 1,000 circles settling on a ground circle through the manager's fixed step against
// the same world built straight on the library and stepped with b2World::Step; the write-back of
// 1,000 bodies against a loop of SetPositionAndRotation over the same transforms; ProcessContacts
// over 2,000 resting pairs (reported).
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
// Builds 2D physics worlds and times three parts of the manager on them: the fixed step, the pose
// write-back and contact processing. The step and the write-back each have a baseline that does
// the same job by direct calls. Both sides take their bodies from GridPosition or MovingBodies, so
// a change to the setup in one must be matched in the other for the times to stay comparable.
// Setup inside a measured loop runs with the clock paused, and the clock is resumed before the
// iteration ends.
const int kBodyCount = 1000;
const int kSettleSteps = 100;

// Fills rows of 40 from the bottom up, so 1,000 bodies make 25 rows. Body 85 falls in column 5 of
// row 2 and lands at x = -9.0, y = 3.2. The 0.6 spacing leaves a gap of 0.1 between balls of
// radius 0.25, so none starts in contact.
Vector3f GridPosition(int i) { return Vector3f(float(i % 40) * 0.6f - 12.0f, 2.0f + float(i / 40) * 0.6f, 0.0f); }

void BM_Physics2DSettle_SimulateFixedStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto world = std::make_unique<Physics2DWorld>();
            world->MakeBall("Ground", Vector3f(0, -100, 0), 100.0f, kRigidbodyStatic);
            for (int i = 0; i < kBodyCount; ++i)
                world->MakeBall("Ball", GridPosition(i), 0.25f);
            state.ResumeTiming();
            for (int s = 0; s < kSettleSteps; ++s)
                world->manager->SimulateFixedStep();
            // The clock stops before the closing brace destroys the world, so teardown is not
            // measured.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DSettle_SimulateFixedStep)->Unit(benchmark::kMillisecond);

// The baseline: the same bodies and circles, density 1, stepped by the library alone.
void BM_Physics2DSettle_RawLibraryStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
            b2BodyDef groundDef;
            b2Body* ground = world->CreateBody(&groundDef);
            b2CircleShape big;
            big.m_radius = 100.0f;
            ground->CreateFixture(&big, 0.0f);
            // The fixture is already attached when the body moves down; with radius 100 the top of
            // the circle comes to y = 0, two units below the lowest row of ball centres.
            ground->SetTransform(b2Vec2(0, -100), 0);
            b2CircleShape ball;
            ball.m_radius = 0.25f;
            for (int i = 0; i < kBodyCount; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(GridPosition(i).x, GridPosition(i).y);
                def.angularDamping = 0.05f;
                b2FixtureDef fixture;
                fixture.shape = &ball;
                fixture.density = 1.0f;
                fixture.friction = 0.4f;
                world->CreateBody(&def)->CreateFixture(&fixture);
            }
            state.ResumeTiming();
            for (int s = 0; s < kSettleSteps; ++s)
                world->Step(0.02f, 8, 3);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DSettle_RawLibraryStep)->Unit(benchmark::kMillisecond);

struct MovingBodies
{
    Physics2DWorld world;
    std::vector<GameObject*> balls;
    MovingBodies()
    {
        world.settings->SetGravity(Vector2f(0, 0));
        for (int i = 0; i < kBodyCount; ++i)
        {
            GameObject* ball = world.MakeObject("Ball", GridPosition(i));
            world.Add<Rigidbody2D>(ball)->SetSleepMode(kSleepNeverSleep);
            balls.push_back(ball);
        }
    }
};

void BM_Physics2DWriteBack(benchmark::State& state)
{
    MovingBodies bodies;
    float shift = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new shift each iteration gives every body a pose its transform does not hold yet. It
        // serves as both x in units and angle in radians.
        shift += 0.001f;
        for (GameObject* ball : bodies.balls)
            Physics2DWorld::BodyOf(ball)->GetBody()->SetTransform(b2Vec2(shift, 1.0f), shift);
        state.ResumeTiming();
        bodies.world.manager->WriteBackPoses();
    }
}
BENCHMARK(BM_Physics2DWriteBack)->Unit(benchmark::kMicrosecond);

// The baseline: the same transforms set from the same bodies by a plain loop.
void BM_Physics2DWriteBack_SetPositionAndRotationLoop(benchmark::State& state)
{
    MovingBodies bodies;
    float shift = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        shift += 0.001f;
        for (GameObject* ball : bodies.balls)
            Physics2DWorld::BodyOf(ball)->GetBody()->SetTransform(b2Vec2(shift, 1.0f), shift);
        state.ResumeTiming();
        for (GameObject* ball : bodies.balls)
        {
            const b2Body* body = Physics2DWorld::BodyOf(ball)->GetBody();
            const b2Vec2 p = body->GetPosition();
            // A turn by angle a about z is the quaternion (0, 0, sin(a/2), cos(a/2)); a quarter
            // turn gives about (0, 0, 0.707, 0.707).
            const float half = body->GetAngle() * 0.5f;
            ball->GetTransform()->SetPositionAndRotation(Vector3f(p.x, p.y, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        }
    }
}
BENCHMARK(BM_Physics2DWriteBack_SetPositionAndRotationLoop)->Unit(benchmark::kMicrosecond);

void BM_Physics2DProcessContacts2000Pairs(benchmark::State& state)
{
    Physics2DWorld world;
    world.settings->SetGravity(Vector2f(0, 0));
    for (int i = 0; i < 2000; ++i)
    {
        // Posts stand 3 apart in rows of 50. Each ball sits 0.9 above its post while the radii add
        // up to 1.0, so the two overlap by 0.1; the next post up is 2.1 away, which keeps it to
        // one pair per post.
        const Vector3f at(float(i % 50) * 3.0f, float(i / 50) * 3.0f, 0.0f);
        world.MakeBall("Post", at, 0.5f, kRigidbodyStatic);
        GameObject* ball = world.MakeBall("Ball", at + Vector3f(0, 0.9f, 0), 0.5f);
        Physics2DWorld::BodyOf(ball)->SetSleepMode(kSleepNeverSleep);
    }
    // This step must come first: it lets the library find the touching pairs that ProcessContacts
    // then works on.
    world.manager->GetLayerWorld()->Step(0.02f, 8, 3);
    world.manager->ProcessContacts(nullptr, false);
    state.counters["pairs"] = double(world.manager->GetContacts().size());
    for (auto _ : state)
        world.manager->ProcessContacts(nullptr, true);
}
BENCHMARK(BM_Physics2DProcessContacts2000Pairs)->Unit(benchmark::kMicrosecond);
}
