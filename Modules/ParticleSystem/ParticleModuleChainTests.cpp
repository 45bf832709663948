// The force and rotation modules inside a real system's update: the chain's order (the force's
// velocity of a step is the speed rotation by speed reads), the angular velocity cleared every
// step rather than accumulated, and the force's per-frame stream advancing with the update.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ParticleTest;

namespace
{
void StepOnce(ParticleSystem& system, float deltaTime)
{
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleSystem::PrepareUpdate(data);
    data.maximumParticleDeltaTime = deltaTime;
    ParticleSystem::UpdateSystem(data, deltaTime, 0, 0);
}

// One particle at rest, alive for 10 s at age 10 %.
void AddRestingParticle(ParticleSystem& system)
{
    ParticleSystemParticles& particles = system.GetParticles();
    particles.Reserve(32);
    particles.Resize(1);
    for (int c = 0; c < 3; ++c)
    {
        particles.position[c][0] = 0.0f;
        particles.velocity[c][0] = 0.0f;
        particles.animatedVelocity[c][0] = 0.0f;
    }
    particles.rotation[2][0] = 0.0f;
    particles.startSize[0][0] = 1.0f;
    particles.color[0] = ColorRGBA32(255, 255, 255, 255);
    particles.randomSeed[0] = 12345u;
    particles.agePercent[0] = 10.0f;
    particles.invStartLifetime[0] = 0.1f;
}
} // namespace

TEST(ParticleModuleChain, ForceThenRotationBySpeedAndAFreshAngularVelocityEachStep)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("chain");
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.SetEnabled(false);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    modules.force.SetEnabled(true);
    modules.force.x.Reset(kMinMaxCurveScalar, 10.0f);
    modules.rotation.SetEnabled(true);
    modules.rotation.curve.Reset(kMinMaxCurveScalar, 0.5f);
    modules.rotationBySpeed.SetEnabled(true);
    MinMaxCurve& bySpeed = modules.rotationBySpeed.curve;
    bySpeed.minMaxState = kMinMaxCurveCurve;
    bySpeed.scalar = 1.0f;
    SetKeys(bySpeed.GetOrCreateMaxCurve()->curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    bySpeed.RefreshPolynomialForms();
    modules.rotationBySpeed.range = Vector2f(0.0f, 10.0f);
    ParticleSystem::PlayOne(system, true);
    StepOnce(system, 0.0f);
    AddRestingParticle(system);
    ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_TRUE(particles.usesAngularVelocity);
    const float sign = modules.initial.randomizeRotationDirection < ParticleRandom01(12345u + kParticleRandomRotationSign) ? 1.0f : -1.0f;
    struct Expected
    {
        float speed;
        float angular;
    };
    // Each step: the force adds 1 m/s, rotation by speed reads the new speed (s = speed / 10).
    const Expected steps[] = {{1.0f, 0.6f}, {2.0f, 0.7f}, {3.0f, 0.8f}};
    for (const Expected& e : steps)
    {
        SCOPED_TRACE(testing::Message() << "speed " << e.speed);
        StepOnce(system, 0.1f);
        ASSERT_EQ(size_t(1), particles.GetParticleCount());
        EXPECT_NEAR(e.speed, particles.velocity[0][0], 1e-5f);
        EXPECT_NEAR(e.angular * sign, particles.angularVelocity[2][0], 1e-5f);
    }
}

TEST(ParticleModuleChain, PerFrameForceStreamAdvancesWithTheUpdate)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("stream");
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.SetEnabled(false);
    modules.force.SetEnabled(true);
    modules.force.randomizePerFrame = true;
    ParticleSystem::PlayOne(system, true);
    StepOnce(system, 0.0f);
    AddRestingParticle(system);
    RandomSimd4 expected = modules.force.random;
    StepOnce(system, 0.02f);
    // One group of four: three steps, although every axis is constant.
    for (int i = 0; i < 3; ++i)
        expected.Next4();
    EXPECT_EQ(0, std::memcmp(expected.state, modules.force.random.state, sizeof(expected.state)));
}
