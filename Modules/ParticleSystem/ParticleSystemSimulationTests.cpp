// The simulation of one system: sub-steps, start delay, the cycle, emission counts and slots,
// integration and death, the collision raycast budget, the procedural mode and prewarm, and the
// bounds.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ParticleTest;

namespace
{
// One update of the system as a job would run it, with the maximum particle step given.
void Update(ParticleSystem& system, float deltaTime, uint32_t flags = 0, float maximumStep = 0.03f)
{
    // Init and PrepareUpdate come before UpdateSystem, and each call builds its own update data.
    // What lasts from one call to the next is therefore in the system itself, such as the playback
    // time and the emission carry.
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::PrepareUpdate(data);
    // Set after Init and PrepareUpdate, so the test's step is the one in force when UpdateSystem
    // runs. Passing maximumStep equal to deltaTime makes the update a single step; with the
    // default of 0.03, a delta of 0.25 would be cut into several.
    data.maximumParticleDeltaTime = maximumStep;
    ParticleSystem::UpdateSystem(data, deltaTime, flags, 0);
}

// A playing system that emits nothing: only the steps and the cycle move.
ParticleSystem& QuietPlayingSystem(World& world, float duration, bool looping)
{
    ParticleSystem& system = *world.MakeSystem("quiet");
    // Emission is off before the system plays, so the particles in it are the ones a test adds by
    // hand with AddParticle.
    system.GetModules().emission.SetEnabled(false);
    system.GetMainState().lengthInSec = duration;
    system.GetMainState().looping = looping;
    // Played last, after the duration and looping are set, so the run starts from the test's
    // settings and not from the defaults.
    ParticleSystem::PlayOne(system, true);
    return system;
}

// Appends one live particle straight into the arrays, past the emission code and its maximum. The
// count grows by one and the particle takes the last slot. The lifetime must not be 0, since its
// reciprocal is stored.
void AddParticle(ParticleSystem& system, float lifetime, float agePercent, const Vector3f& position, const Vector3f& velocity)
{
    ParticleSystemParticles& particles = system.GetParticles();
    const size_t p = particles.GetParticleCount();
    // Rounds the capacity up to a multiple of 32: the first particle asks for (0 + 1 + 31) & ~31 =
    // 32, and the 33rd, at p = 32, for 64. Between those the reserved size stays the same.
    particles.Reserve((p + 1 + 31) & ~size_t(31));
    particles.Resize(p + 1);
    for (int c = 0; c < 3; ++c)
    {
        particles.position[c][p] = position[c];
        particles.velocity[c][p] = velocity[c];
        particles.animatedVelocity[c][p] = 0.0f;
    }
    particles.rotation[2][p] = 0.0f;
    particles.startSize[0][p] = 1.0f;
    particles.color[p] = ColorRGBA32(255, 255, 255, 255);
    // The slot index serves as the seed, so random draws differ between particles but repeat from
    // run to run. The start speed test works out its expected values from this.
    particles.randomSeed[p] = uint32_t(p);
    particles.agePercent[p] = agePercent;
    // Stored as a reciprocal: 5 s becomes 0.2. A step then ages the particle by 100 x step x this
    // value, so 0.02 s at a lifetime of 1 s adds 2 percent.
    particles.invStartLifetime[p] = 1.0f / lifetime;
}
} // namespace

// A delta above the maximum is shared out in equal steps rather than full steps and a rest: 0.35 s
// with a maximum of 0.1 gives 4 x 0.0875. Three steps of 0.1 would leave 0.05 behind, which the
// two expectations below would show.
TEST(ParticleSimulation, RoundingNeverDropsTheLastSubStep)
{
    struct Case
    {
        float delta;
        float maximum;
        int steps;
        float step;
    };
    // 1.0 / 0.1 and 0.3 / 0.1 are the delicate cases, because 0.1 has no exact float and the
    // quotient can fall to either side of the whole number. 0.5 / 0.125 is exact, and 0.02 is
    // below the maximum and stays one step.
    const Case cases[] = {
        {0.35f, 0.1f, 4, 0.0875f},
        {1.0f, 0.1f, 10, 0.1f},
        {0.3f, 0.1f, 3, 0.1f},
        {0.5f, 0.125f, 4, 0.125f},
        {0.02f, 0.1f, 1, 0.02f},
    };
    for (const Case& test : cases)
    {
        World world;
        // A cycle of 100 s without looping is far longer than the largest delta of 1 s, so the
        // playback time is neither held at the end nor wrapped and equals the time simulated.
        ParticleSystem& system = QuietPlayingSystem(world, 100.0f, false);
        // The first update draws the start delay (0); a tiny one first keeps the steps counted.
        Update(system, test.delta, 0, test.maximum);
        const ParticleSystemRuntimeState& state = system.GetState();
        EXPECT_NEAR(float(test.steps) * test.step, state.playbackTime, 1e-5f) << test.delta << " / " << test.maximum;
        EXPECT_NEAR(0.0f, state.timeAccumulator, 1e-6f) << "nothing left over: " << test.delta;
    }
}

TEST(ParticleSimulation, NothingMovesWithoutTimeOrSpeed)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("still");
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystem::PlayOne(system, true);
    // Added after PlayOne and given a speed of 1 along x, so a step of any length would show in
    // position[0] and any emission in the count.
    AddParticle(system, 5.0f, 10.0f, Vector3f(1, 2, 3), Vector3f(1, 0, 0));
    // A marker far from the particle at (1, 2, 3). Recomputed bounds would enclose the particle
    // and lose the -7, so finding it again shows that an update of 0 s leaves the bounds alone.
    system.GetState().boundsMin = Vector3f(-7, -7, -7);
    Update(system, 0.0f);
    EXPECT_EQ(1u, system.GetParticleCount()) << "nothing emitted";
    EXPECT_EQ(1.0f, system.GetParticles().position[0][0]) << "nothing moved";
    EXPECT_EQ(-7.0f, system.GetState().boundsMin.x) << "the bounds stay as they were";

    // Now real time passes but the simulation speed is 0. At normal speed 0.1 s would emit about
    // 10 particles at 100 per second and move the existing one by 0.1.
    system.GetMainState().simulationSpeed = 0.0f;
    Update(system, 0.1f);
    EXPECT_EQ(1u, system.GetParticleCount());
    EXPECT_EQ(1.0f, system.GetParticles().position[0][0]);
    EXPECT_EQ(0.0f, system.GetState().playbackTime);
}

TEST(ParticleSimulation, TheCycleStopsEmissionOrWraps)
{
    {
        World world;
        ParticleSystem& system = *world.MakeSystem("once");
        system.GetMainState().lengthInSec = 2.0f;
        system.GetMainState().looping = false;
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        ParticleSystem::PlayOne(system, true);
        // The end is due after 2 / 0.02 = 100 updates. The limit of 200 only keeps the loop finite
        // if stopEmitting is never set, and the expectation after it then fails.
        for (int i = 0; i < 200 && !system.GetState().stopEmitting; ++i)
            Update(system, 0.02f);
        EXPECT_TRUE(system.GetState().stopEmitting);
        EXPECT_NEAR(2.0f, system.GetState().playbackTime, 1e-5f) << "emission stops in the step that reaches the end";
        const size_t count = system.GetParticleCount();
        // 20 per second over 2 s gives 40. The margin of 2 leaves room for rounding in the carry
        // and at the first and last step.
        EXPECT_NEAR(40.0, double(count), 2.0);
        // One more update after the end: the count must not grow, and the system still counts as
        // playing because it has live particles, although it no longer emits.
        Update(system, 0.02f);
        EXPECT_EQ(count, system.GetParticleCount()) << "the particles go on";
        EXPECT_EQ(kParticleSystemPlaying, system.GetState().playbackState);
    }
    {
        World world;
        ParticleSystem& system = QuietPlayingSystem(world, 1.0f, true);
        Update(system, 0.96f, 0, 0.96f);
        // 0.96 + 0.08 = 1.04 crosses the 1 s cycle once, so the time becomes 0.04 and not 0.
        // Dropping the remainder would make a looping system run late by a little in every cycle.
        Update(system, 0.08f, 0, 0.08f);
        EXPECT_EQ(1, system.GetState().loopCount);
        EXPECT_NEAR(0.04f, system.GetState().playbackTime, 1e-5f) << "the remainder is carried";
    }
}

TEST(ParticleSimulation, StartDelayHoldsEmissionBack)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("late");
    system.GetMainState().startDelay.Reset(kMinMaxCurveScalar, 0.5f);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystem::PlayOne(system, true);
    // The delay is already in the runtime state when PlayOne returns, before any update has
    // counted it down.
    EXPECT_EQ(0.5f, system.GetState().delayRemaining);
    // 24 x 0.02 = 0.48 s, deliberately one step short of the 0.5 s delay, so rounding in the
    // countdown cannot decide the result.
    for (int i = 0; i < 24; ++i)
        Update(system, 0.02f);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_EQ(0.0f, system.GetState().playbackTime);
    // Ten more updates bring the total to 0.68 s. About 0.18 s of it lies past the delay, which at
    // 100 per second is enough for particles to appear and for the playback time to leave 0.
    for (int i = 0; i < 10; ++i)
        Update(system, 0.02f);
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_GT(system.GetState().playbackTime, 0.0f);
}

TEST(ParticleSimulation, AnAgeOfExactlyOneHundredLivesThroughItsStep)
{
    World world;
    ParticleSystem& system = QuietPlayingSystem(world, 100.0f, true);
    // Lifetimes of 1 s: a step of 0.02 s adds 2 percent.
    AddParticle(system, 1.0f, 98.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // 98.5 + 2 = 100.5 is past the limit, so this one dies. It sits between two survivors, so its
    // removal leaves a hole that has to be filled.
    AddParticle(system, 1.0f, 98.5f, Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    AddParticle(system, 1.0f, 10.0f, Vector3f(2, 0, 0), Vector3f(1, 0, 0));
    Update(system, 0.02f, 0, 0.02f);
    // An assertion, because the checks below read slots 0 and 1. Slot numbers do not last across
    // an update: the particle added third is found in slot 1 here.
    ASSERT_EQ(2u, system.GetParticleCount());
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_EQ(100.0f, particles.agePercent[0]) << "exactly 100 lives";
    // The survivor had x = 2 and a speed of 1, so the step takes it to 2 + 1 x 0.02 = 2.02. It was
    // integrated exactly once, even though it also changed slots in the same step.
    EXPECT_NEAR(2.02f, particles.position[0][1], 1e-6f) << "the last particle, moved on, took the dead one's slot";
    EXPECT_NEAR(12.0f, particles.agePercent[1], 1e-4f);
}

// Emission works in two stages. PrepareEmissionSlots grants slots that start on a multiple of 4,
// which can leave unused slots after the old particles; CloseEmissionGap then moves the new ones
// down so the arrays are dense again.
TEST(ParticleSimulation, EmissionSlotsStayUnderTheMaximumAndCloseTheirGap)
{
    struct Case
    {
        int32_t maximum;
        size_t live;
        size_t requested;
        size_t emitted;
        size_t first;
    };
    // In the first case 8 of 10 are taken, so 5 requested become 2. In the second, 5 live round up
    // to a start of 8, leaving slots 5 to 7 as the gap. In the last, 6 live exceed the maximum of
    // 4, so nothing is granted and the start is 4, not the 8 that rounding 6 up would give.
    const Case cases[] = {
        {10, 8, 5, 2, 8},
        {1000, 5, 3, 3, 8},
        {1000, 0, 4, 4, 0},
        {4, 6, 3, 0, 4},
    };
    for (const Case& test : cases)
    {
        World world;
        ParticleSystem& system = QuietPlayingSystem(world, 5.0f, true);
        system.GetModules().initial.maxNumParticles = test.maximum;
        for (size_t i = 0; i < test.live; ++i)
            AddParticle(system, 5.0f, 0.0f, Vector3f(float(i), 0, 0), Vector3f(0, 0, 0));
        // A copy, because PrepareEmissionSlots takes the count in and out: it arrives as the
        // number wanted and comes back as the number granted.
        size_t requested = test.requested;
        size_t oldCount = 0;
        // oldCount is filled in by the call and has to be kept for CloseEmissionGap, because after
        // rounding the first new slot no longer tells how many old particles there are.
        const size_t first = system.PrepareEmissionSlots(requested, oldCount);
        EXPECT_EQ(test.emitted, requested) << test.maximum << " " << test.live;
        EXPECT_EQ(test.first, first);
        EXPECT_EQ(0u, first % 4);
        EXPECT_GE(system.GetParticles().GetCapacity() % 32, 0u);
        // The capacity stays a multiple of 32 however many particles were asked for, the same
        // rounding AddParticle uses.
        EXPECT_EQ(0u, system.GetParticles().GetCapacity() % 32);
        // The new particles get x values from 100 up, while the old ones have their index as x, so
        // after the move each can be told apart by value.
        for (size_t i = 0; i < requested; ++i)
            system.GetParticles().position[0][first + i] = 100.0f + float(i);
        // Moves the new particles from first down to oldCount. In the second case slots 8, 9 and
        // 10 go to 5, 6 and 7, leaving 8 particles in all; where first equals oldCount there is no
        // gap to close.
        ParticleSystem::CloseEmissionGap(system.GetParticles(), first, oldCount, requested);
        ASSERT_EQ(oldCount + requested, system.GetParticleCount());
        for (size_t i = 0; i < requested; ++i)
            EXPECT_EQ(100.0f + float(i), system.GetParticles().position[0][oldCount + i]) << "in order after the old ones";
    }
}

TEST(ParticleSimulation, PlayReservesAtMostFiftyThousandRoundedToThirtyTwo)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("big");
    system.GetModules().initial.maxNumParticles = 1000000;
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100000.0f);
    // The need here is far above the limit: 100000 per second over a lifetime of 5 s is 500000.
    // Held to 50000, that is 1562.5 blocks of 32, rounded up to 1563 x 32 = 50016.
    ParticleSystem::PlayOne(system, true);
    EXPECT_EQ(50016u, system.GetParticles().GetCapacity()) << "50000 rounded up to 32; the maximum applies to the count";

    ParticleSystem& small = *world.MakeSystem("small");
    small.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    small.GetModules().emission.m_BurstCount = 2;
    small.GetModules().emission.m_Bursts[0].time = 0.0f;
    small.GetModules().emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
    small.GetModules().emission.m_Bursts[1].time = 1.0f;
    small.GetModules().emission.m_Bursts[1].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
    // 50 + 7 + 3 = 60. This is the plain need, without the rounding to 32, and it can be asked for
    // without playing the system.
    EXPECT_EQ(60u, small.GetParticleCapacityNeeded()) << "5 s x 10 per second, then the two bursts within a lifetime";
}

// ApplyStartSpeedAndInheritVelocity is called directly on particles whose velocity is still only a
// direction. A unit vector along z makes velocity[2] equal to the speed that was applied.
TEST(ParticleSimulation, StartSpeedBetweenTwoConstantsIsPerParticleAndRepeatable)
{
    World world;
    ParticleSystem& system = QuietPlayingSystem(world, 5.0f, true);
    system.GetModules().initial.startSpeed.minMaxState = kMinMaxCurveRandomBetweenScalars;
    system.GetModules().initial.startSpeed.minScalar = 2.0f;
    system.GetModules().initial.startSpeed.scalar = 4.0f;
    for (int i = 0; i < 64; ++i)
        AddParticle(system, 5.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    ParticleSystemUpdateData data;
    data.Init(system);
    const float times[4] = {0, 0, 0, 0};
    ParticleSystem::ApplyStartSpeedAndInheritVelocity(data, system.GetParticles(), 0, Vector3f(0, 0, 0), times, true, true);
    for (int p = 0; p < 64; ++p)
    {
        const float speed = system.GetParticles().velocity[2][p];
        EXPECT_GE(speed, 2.0f);
        EXPECT_LT(speed, 4.0f);
        // minimum + (maximum - minimum) x random, so a draw of 0.25 gives 2.5. AddParticle made
        // the index p the seed. The comparison is exact, so it depends on the same arithmetic as
        // well as the same draw.
        const float expected = 2.0f + 2.0f * ParticleRandom01(uint32_t(p) + kParticleRandomStartSpeed);
        EXPECT_EQ(expected, speed) << "the particle's own seed decides";
    }
}

TEST(ParticleSimulation, EmissionFollowsTheRateAndTheBursts)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("rate");
    EmissionModule& emission = system.GetModules().emission;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    emission.m_BurstCount = 1;
    emission.m_Bursts[0].time = 0.0f;
    emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 5.0f);
    ParticleSystem::PlayOne(system, true);
    // Steps of 0.25 s from 0: 2.5 each, carried: 2, 3, 2, 3, with the burst at the start.
    const size_t expected[] = {7, 10, 12, 15};
    for (size_t expectedCount : expected)
    {
        // The maximum step equals the delta, so each update is one step of 0.25 s. Split into
        // sub-steps, each would bring fewer particles and the spacing in carry0 would be
        // different.
        Update(system, 0.25f, 0, 0.25f);
        // The totals are cumulative: 2 + 5 from the burst = 7, then 10, 12 and 15. They hold only
        // while no particle dies within the 1 s simulated.
        EXPECT_EQ(expectedCount, system.GetParticleCount());
        // The spacing is a fraction of the step: 0.25 s at 10 per second is 2.5 particles, and 1 /
        // 2.5 = 0.4. The burst does not enter into it.
        EXPECT_EQ(0.4f, system.GetState().emission.carry0) << "the spacing of the continuous particles";
    }
}

TEST(ParticleSimulation, RaycastBudgetIsSharedInListOrderAndLowQualitySkipsFrames)
{
    World world;
    QualitySettings quality(kMemDefault);
    quality.m_QualitySettings.push_back(MakeDefaultQualityLevel(0));
    quality.m_CurrentQuality = 0;
    quality.GetCurrent().particleRaycastBudget = 100;
    // The manager table now points at a local object, so the entry has to be cleared before this
    // test returns; otherwise later code would read a destroyed object.
    SetManagerByIndex(kManagerQualitySettings, &quality);
    ParticleSystem& first = QuietPlayingSystem(world, 5.0f, true);
    ParticleSystem& second = QuietPlayingSystem(world, 5.0f, true);
    // Both systems start at quality 1, the one that shares the budget. The later parts change a
    // single system to 0 or 2 and keep the other as it is.
    for (ParticleSystem* system : {&first, &second})
    {
        system->GetModules().collision.SetEnabled(true);
        system->GetModules().collision.type = 1;
        system->GetModules().collision.quality = 1;
    }
    for (int i = 0; i < 30; ++i)
        AddParticle(first, 5.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    for (int i = 0; i < 200; ++i)
        AddParticle(second, 5.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Each pass divides what is left: 100 / 2 = 50 for each. The first system has only 30
    // particles and takes 30, so 20 remain for the second, which has 200 and can use them all.
    ParticleSystem::DistributeCollisionRaycastBudget();
    EXPECT_EQ(30, first.m_CollisionBudget);
    EXPECT_EQ(70, second.m_CollisionBudget) << "50 in the first pass, the 20 the first left in the second";

    // High quality takes every particle, without sharing.
    first.GetModules().collision.quality = 0;
    // The first system's 30 are no longer charged to the budget, so the second is alone in sharing
    // it and gets all 100.
    ParticleSystem::DistributeCollisionRaycastBudget();
    EXPECT_EQ(30, first.m_CollisionBudget);
    EXPECT_EQ(100, second.m_CollisionBudget);

    // Low quality: world collisions on one frame in five; a change back resets at once.
    second.GetModules().collision.quality = 2;
    std::string frames;
    for (int i = 0; i < 10; ++i)
    {
        // Each call stands for one frame. A budget of 0 is how a skipped frame shows, and the
        // pattern begins with four skipped frames, so a system just set to low quality waits
        // before its first raycasts.
        ParticleSystem::DistributeCollisionRaycastBudget();
        frames += second.m_CollisionBudget != 0 ? 'x' : '.';
    }
    EXPECT_EQ("....x....x", frames);
    second.GetModules().collision.quality = 1;
    ParticleSystem::DistributeCollisionRaycastBudget();
    EXPECT_EQ(0, second.m_CollisionSkipInterval);
    EXPECT_NE(0, second.m_CollisionBudget);
    // Clears the entry set above while the local quality settings still exist.
    SetManagerByIndex(kManagerQualitySettings, nullptr);
}

TEST(ParticleProcedural, TheConfigurationsThatAllowTheClosedForm)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and have to do all
        // their work through the system they are given.
        void (*change)(ParticleSystem&);
        bool procedural;
    };
    // Each change is made to a new system with default settings, so a single feature decides the
    // answer. Some entries differ only in a detail: trails are refused per particle but allowed in
    // mode 1, and a curve is refused for gravity but allowed for velocity.
    const Case cases[] = {
        {"defaults", [](ParticleSystem&) {}, true},
        {"world space", [](ParticleSystem& s) { s.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld; }, false},
        {"stop action", [](ParticleSystem& s) { s.GetMainState().stopAction = kParticleSystemStopActionCallback; }, false},
        {"collision", [](ParticleSystem& s) { s.GetModules().collision.SetEnabled(true); }, false},
        {"trigger", [](ParticleSystem& s) { s.GetModules().trigger.SetEnabled(true); }, false},
        {"sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.SetEnabled(true); }, false},
        {"noise", [](ParticleSystem& s) { s.GetModules().noise.SetEnabled(true); }, false},
        {"velocity limit", [](ParticleSystem& s) { s.GetModules().clampVelocity.SetEnabled(true); }, false},
        {"rate over distance", [](ParticleSystem& s) { s.GetModules().emission.rateOverDistance.scalar = 1.0f; }, false},
        {"per-particle trails", [](ParticleSystem& s) { s.GetModules().trail.SetEnabled(true); }, false},
        {"ribbon trails", [](ParticleSystem& s) { s.GetModules().trail.SetEnabled(true); s.GetModules().trail.mode = 1; }, true},
        {"gravity curve", [](ParticleSystem& s) { s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveCurve, 1.0f); }, false},
        {"radius mode", [](ParticleSystem& s) { s.GetModules().shape.radius.mode = 1; }, false},
        {"force every frame", [](ParticleSystem& s) { s.GetModules().force.SetEnabled(true); s.GetModules().force.randomizePerFrame = true; }, false},
        {"velocity curve", [](ParticleSystem& s) { s.GetModules().velocity.SetEnabled(true); s.GetModules().velocity.x.Reset(kMinMaxCurveCurve, 2.0f); }, true},
        {"looping velocity curve", [](ParticleSystem& s) {
             s.GetModules().velocity.SetEnabled(true);
             MinMaxCurve& x = s.GetModules().velocity.x;
             x.Reset(kMinMaxCurveCurve, 2.0f);
             // The first key is at 0.2, so times from 0 to 0.2 lie before the curve and are
             // answered by its pre-wrap mode. With looping set there, the velocity curve that the
             // entry above allows is refused.
             const std::vector<Keyframe> keys = {Keyframe(0.2f, 1.0f), Keyframe(1.0f, 2.0f)};
             SetKeys(x.GetOrCreateMaxCurve()->curve, keys);
             x.GetOrCreateMaxCurve()->curve.SetPreWrapMode(kScriptingWrapLoop);
         },
            false},
    };
    for (const Case& test : cases)
    {
        World world;
        ParticleSystem& system = *world.MakeSystem(test.name);
        test.change(system);
        EXPECT_EQ(test.procedural, system.ComputeSupportsProcedural()) << test.name;
    }
}

TEST(ParticleProcedural, PrewarmWindowsAndTheirReplay)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("prewarm");
    ParticleSystemMainState& main = system.GetMainState();
    main.lengthInSec = 5.0f;
    main.looping = false;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    // A value that no successful call below leaves in place, as those report 5 or 0.
    float duration = -1.0f;
    // The last particle is emitted at 5 s at the latest and dies by 10 s, so a window ending at 20
    // s has nothing to replay and the call returns false.
    EXPECT_FALSE(system.Prewarm(duration, 20.0f)) << "nothing is alive 20 s after a 5 s cycle of 5 s particles";

    // Looping, prewarmed, T = 0, L = 5, step 0.02, D = 3: the window starts at -5, which becomes 1.
    main.looping = true;
    main.prewarm = true;
    main.lengthInSec = 3.0f;
    // The window is worked out in fixed steps, so the figures below hold only for a step of 0.02
    // s.
    ASSERT_NEAR(0.02f, world.time.GetFixedDeltaTime(), 1e-7f);
    EXPECT_TRUE(system.Prewarm(duration, 0.0f));
    EXPECT_NEAR(5.0f, duration, 1e-5f);
    // -5 + 2 x 3 = 1. Replaying 5 s from there ends at 6, exactly two cycles, so the system
    // arrives at time 0 of its cycle as asked.
    EXPECT_NEAR(1.0f, system.GetState().playbackTime, 1e-5f);
    EXPECT_GT(system.GetState().emission.carry1, 0.0f) << "the replayed carry, for the regeneration";

    main.prewarm = false;
    // The call still returns true: a window of length 0 is a valid result, unlike the false above
    // for a system with nothing alive.
    EXPECT_TRUE(system.Prewarm(duration, 0.0f));
    EXPECT_EQ(0.0f, duration) << "without prewarm nothing is replayed";

    // Times so large that a step no longer changes them.
    main.prewarm = true;
    main.lengthInSec = 100000.0f;
    // Near 1e9 neighbouring floats are 64 apart, so adding 0.02 gives the same number back and a
    // replay loop would never reach its end. The call has to refuse and report it.
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1e9f);
    LogTestCapture capture;
    EXPECT_FALSE(system.Prewarm(duration, 0.0f));
    EXPECT_TRUE(Reported(capture, kPrewarmPrecisionMessage));
}

TEST(ParticleProcedural, SimulateWithRestartLeavesThePrewarmedStatePaused)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("simulated");
    ParticleSystemMainState& main = system.GetMainState();
    main.looping = true;
    main.prewarm = true;
    main.lengthInSec = 2.0f;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    // The time to simulate is 0, so all the particles come from the prewarm that the restart
    // brings: 20 per second over a lifetime of 1 s is about 20.
    ParticleSystem::SimulateOne(system, 0.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
    EXPECT_EQ(kParticleSystemPaused, system.GetState().playbackState);
    // With this flag cleared, a later PlayOne goes on from the state as it is. Were it still set,
    // the play below would begin with a restart.
    EXPECT_FALSE(system.GetState().needRestart);
    // A paused system is not in the active list; -1 is the index of a system outside it.
    EXPECT_EQ(-1, system.GetActiveListIndex());
    EXPECT_NEAR(20.0, double(system.GetParticleCount()), 3.0) << "a lifetime's worth of particles";

    // Played afterwards it goes on from there (the prewarm is not reset away).
    ParticleSystem::PlayOne(system, true);
    EXPECT_EQ(kParticleSystemPlaying, system.GetState().playbackState);
    EXPECT_GT(system.GetParticleCount(), 10u);
}

TEST(ParticleProcedural, RegenerationFollowsTheClosedFormAndDropsEmptyBatches)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("closed form");
    system.GetModules().shape.SetEnabled(false);
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    ParticleSystem::PlayOne(system, true);
    // Asserted because the flag passed to the updates only makes sense for a system that
    // qualifies. The formulas below describe the closed form, not stepwise integration.
    ASSERT_TRUE(system.IsProcedural());
    // 25 x 0.02 = 0.5 s is half a lifetime, so about 5 particles exist and none has expired yet.
    for (int i = 0; i < 25; ++i)
        Update(system, 0.02f, kParticleUpdateProcedural);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_GT(particles.GetParticleCount(), 0u);
    for (size_t p = 0; p < particles.GetParticleCount(); ++p)
    {
        // Emitted along +z at 2 units per second and fallen under gravity for its age.
        const float t = particles.agePercent[p] * 0.01f;
        // With t = 0.3 the particle is at z = 0.6 and y = -0.5 x 9.81 x 0.09 = -0.441. Turning
        // agePercent x 0.01 into seconds is valid only because the lifetime is 1 s.
        EXPECT_NEAR(2.0f * t, particles.position[2][p], 1e-4f) << p;
        EXPECT_NEAR(-0.5f * 9.81f * t * t, particles.position[1][p], 1e-4f) << p;
        EXPECT_NEAR(-9.81f * t, particles.velocity[1][p], 1e-4f) << p;
    }
    // Past a lifetime the first batches produce nothing and leave the history.
    const size_t batches = system.GetState().emissionBatches.size();
    // Another 1.2 s takes the run to 1.7 s, well past the 1 s lifetime, so the earliest emissions
    // have expired.
    for (int i = 0; i < 60; ++i)
        Update(system, 0.02f, kParticleUpdateProcedural);
    // At 10 per second a full lifetime holds about 10 emissions, 5 more than were counted at 0.5
    // s. A history that dropped nothing would be near 17 by now.
    EXPECT_LE(system.GetState().emissionBatches.size(), batches + 5) << "the history does not grow with time";
}

TEST(ParticleProcedural, RegenerationSpawnsTheQueuedEmissionsThroughTheShape)
{
    // The closed form rebuilds its particles from the queued records every update: the shape
    // places them (a sphere of radius 2 with no thickness puts every one at distance 2 before its
    // travel) and the same seed gives the same particles in two updates that add no time.
    World world;
    ParticleSystem& system = *world.MakeSystem("queued");
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kParticleShapeSphere;
    shape.radius.value = 2.0f;
    shape.radiusThickness = 0.0f;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    // With no speed and no gravity set, a particle stays where the shape put it, so its distance
    // from the origin is still the sphere's radius whatever its age.
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    ParticleSystem::PlayOne(system, true);
    ASSERT_TRUE(system.IsProcedural());
    for (int i = 0; i < 10; ++i)
        Update(system, 0.02f, kParticleUpdateProcedural);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_GT(particles.GetParticleCount(), 5u);
    // A copy of the x values is needed, because particles refers to the live arrays and the next
    // update rebuilds those in place.
    std::vector<float> first;
    for (size_t p = 0; p < particles.GetParticleCount(); ++p)
    {
        const Vector3f at(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
        EXPECT_NEAR(2.0f, Magnitude(at), 1e-4f) << p;
        first.push_back(at.x);
    }
    // No time is added, but the particles are still rebuilt from the records. The exact comparison
    // below would fail if the rebuild drew from a random state that moves on with each update.
    Update(system, 0.0f, kParticleUpdateProcedural);
    ASSERT_EQ(first.size(), particles.GetParticleCount());
    for (size_t p = 0; p < first.size(); ++p)
        EXPECT_EQ(first[p], particles.position[0][p]) << p;

    // A start lifetime of 0 is 0.000001 s in the queued path: every group is past its life and the
    // records leave the history.
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    // Keeps the system on the closed form after the lifetime was changed directly; a system with
    // this flag set is treated as not procedural, as the bounds test uses it.
    system.GetState().proceduralInvalidated = false;
    Update(system, 0.02f, kParticleUpdateProcedural);
    EXPECT_EQ(0u, particles.GetParticleCount());
    EXPECT_TRUE(system.GetState().emissionBatches.empty());
}

TEST(ParticleBounds, MeasuredAndPredictedBoxes)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("box");
    system.GetModules().shape.SetEnabled(false);
    system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    // Takes the system off the closed form, so UpdateBounds measures the live particles instead of
    // predicting a box from the settings.
    system.GetState().proceduralInvalidated = true;
    system.GetTransform()->SetPosition(Vector3f(3, 4, 5));
    // The bounds use the emitter position held in the runtime state. Moving the transform alone
    // does not update it, so this call has to come before UpdateBounds.
    system.UpdateEmitterTransform(*system.GetTransform(), false);
    system.UpdateBounds();
    // Without particles: a point box around the emitter (world) or the origin (local).
    EXPECT_NEAR(3.0f - 0.00001f, system.GetState().boundsMin.x, 1e-6f);
    EXPECT_NEAR(5.0f + 0.00001f, system.GetState().boundsMax.z, 1e-6f);
    system.GetMainState().moveWithTransform = kParticleSimulationSpaceLocal;
    system.UpdateBounds();
    // The empty box reaches 0.00001 to each side, so its width is 0.00002 and it is not quite
    // degenerate. In local space the emitter at (3, 4, 5) no longer enters.
    EXPECT_NEAR(0.00002f, system.GetState().boundsMax.x - system.GetState().boundsMin.x, 1e-7f);
    EXPECT_NEAR(0.0f, system.GetState().boundsMin.y + 0.00001f, 1e-7f);

    // A particle of size 1 widens the box by 0.71; a stationary stretched one adds no tail.
    AddParticle(system, 5.0f, 0.0f, Vector3f(1, 2, 3), Vector3f(0, 0, 0));
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    // The renderer has to be on the same game object before UpdateBounds, since its render mode
    // and velocity scale are part of the measured box.
    system.GetGameObjectPtr()->AddComponentInternal(renderer);
    renderer->m_Settings.m_RenderMode = kParticleRenderModeStretched;
    renderer->m_Settings.m_VelocityScale = 1.0f;
    system.UpdateBounds();
    // 0.71 is just above half the diagonal of a unit square (0.7071), so a billboard of size 1
    // fits at any roll angle. The particle sits at x = 1, which gives 0.29.
    EXPECT_NEAR(1.0f - 0.71f, system.GetState().boundsMin.x, 1e-5f);
    EXPECT_NEAR(3.0f + 0.71f, system.GetState().boundsMax.z, 1e-5f);
    // Moving, its tail enters.
    system.GetParticles().velocity[0][0] = 2.0f;
    system.UpdateBounds();
    // The tail is 2 x (2 x 1 / 2 + 1) = 4 against the direction of motion, so the minimum goes to
    // 1 - 4 - 0.71 = -3.71.
    EXPECT_NEAR(1.0f - 2.0f * (2.0f * 1.0f / 2.0f + 1.0f) - 0.71f, system.GetState().boundsMin.x, 1e-5f);

    // The predicted box of the closed form: along local z, 0 to lifetime x speed (2 x 3), before the
    // size term on x and y too.
    system.GetParticles().Resize(0);
    renderer->m_Settings.m_RenderMode = kParticleRenderModeBillboard;
    system.GetState().proceduralInvalidated = false;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
    // A start size of 0 removes the size term, so the box can be compared exactly.
    system.GetModules().initial.startSize.Reset(kMinMaxCurveScalar, 0.0f);
    ASSERT_TRUE(system.IsProcedural());
    system.UpdateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), system.GetState().boundsMin);
    EXPECT_EQ(Vector3f(0, 0, 6), system.GetState().boundsMax);
    system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    system.UpdateBounds();
    // -9.81 x 2 x 2 x 0.5 = -19.62, the fall over the full lifetime of 2 s. Prediction covers the
    // whole life even though no particle is alive.
    EXPECT_NEAR(-9.81f * 2.0f * 2.0f * 0.5f, system.GetState().boundsMin.y, 1e-4f) << "gravity over the lifetime";

    // In world space the world box is the box itself; in local space it follows the emitter.
    const AABB world1 = system.GetWorldBounds();
    EXPECT_NEAR(3.0f, world1.GetCenter().x, 1e-5f);
}
