// The external forces module: the spherical and directional pushes against hand-computed values,
// the box test before any particle, local simulation space, unknown modes, and the copy of real
// wind zones taken on the main thread (pulse, unnormalised direction, the empty list's block).
#include "Modules/ParticleSystem/ExternalForcesModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/Effects/WindZoneListProvider.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ParticleTest;

namespace
{
// Checks the wind pushes at three depths, and the module's defaults and animated values besides.
// Hand-made zones go straight to Update through this fixture, which builds an update record by
// hand; real zone components go through the allocate, gather and free steps; and a whole system
// runs through its update job. The tests with real zones take their time from s_WindClock, through
// a hook they set at the start and clear at the end, so they must not run at the same time.
struct WindFixture
{
    WindFixture() : module(kMemParticles), main(kMemParticles), state(kMemParticles)
    {
        // The zeroing has to come before the pointers below are set, and leaves windZones null
        // until Step lends a list.
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.mainState = &main;
        data.runtimeState = &state;
        main.moveWithTransform = kParticleSimulationSpaceWorld;
        module.SetEnabled(true);
        // Wide enough to reach the spheres of the tests that keep these bounds, so the box test
        // lets them through.
        state.boundsMin = Vector3f(-100, -100, -100);
        state.boundsMax = Vector3f(100, 100, 100);
    }
    void Step(float dt, const WindZoneSnapshot* zones, uint32_t count)
    {
        // The zones are only lent: Update reads them as const, and the pointer is cleared after
        // the call so that the record does not keep the caller's memory.
        data.windZones = const_cast<WindZoneSnapshot*>(zones);
        data.windZoneCount = count;
        const float steps[4] = {dt, dt, dt, dt};
        module.Update(data, *particles, 0, particles->GetParticleCount(), steps);
        data.windZones = nullptr;
    }
    ExternalForcesModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    // Holds the addresses of main and state, so a copy of the fixture would still point into the
    // one it came from.
    ParticleSystemUpdateData data;
    OwnedParticles particles;
};

WindZoneSnapshot Zone(int32_t mode, const Vector3f& position, const Vector3f& direction, float radius, float strength)
{
    return WindZoneSnapshot{{position.x, position.y, position.z}, {direction.x, direction.y, direction.z}, mode, radius, strength};
}

float s_WindClock = 0.0f;
// The time hook takes a function with no arguments, so the tests pass the time in through the
// variable above.
float WindClock() { return s_WindClock; }
} // namespace

// Each expected value is the velocity after one step from rest. Half a radius away the falloff is
// 1 - 0.25 = 0.75, giving 0.75 * 0.2 = 0.15 towards the zone. The directional case at x = 500 lies
// outside the fixture's box, which only spheres are tested against.
TEST(ExternalForcesModule, Pushes)
{
    struct Case
    {
        const char* name;
        WindZoneSnapshot zone;
        Vector3f particle;
        float multiplier;
        Vector3f expected;
    };
    // strength 2, dt 0.1: s = 0.2 times the multiplier.
    const Case cases[] = {
        {"spherical at half the radius", Zone(1, Vector3f(10, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(8, 0, 0), 1.0f, Vector3f(0.75f * 0.2f, 0, 0)},
        {"spherical, other side", Zone(1, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(0, 2, 0), 0.5f, Vector3f(0, -0.75f * 0.1f, 0)},
        {"spherical at the radius", Zone(1, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(4, 0, 0), 1.0f, Vector3f(0, 0, 0)},
        {"spherical beyond", Zone(1, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(0, 0, 7), 1.0f, Vector3f(0, 0, 0)},
        {"spherical at the centre", Zone(1, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(1, 2, 3), 1.0f, Vector3f(0, 0, 0)},
        {"directional far away", Zone(0, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 0.0f, 2.0f), Vector3f(500, 0, 0), 0.5f, Vector3f(0, 0, 0.1f)},
        {"directional scaled 3 along z", Zone(0, Vector3f(0, 0, 0), Vector3f(0, 0, 3), 0.0f, 2.0f), Vector3f(0, 0, 0), 0.5f, Vector3f(0, 0, 0.3f)},
        {"unknown mode", Zone(2, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Vector3f(1, 0, 0), 1.0f, Vector3f(0, 0, 0)},
        {"multiplier 0", Zone(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.0f, 2.0f), Vector3f(1, 0, 0), 0.0f, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        WindFixture f;
        f.module.multiplier = c.multiplier;
        // Five particles fill one group of four and start a second, so the loop over groups and a
        // partly used group are both covered.
        for (int i = 0; i < 5; ++i)
            AddParticle(*f.particles, c.particle, Vector3f(0, 0, 0));
        f.Step(0.1f, &c.zone, 1);
        for (size_t i = 0; i < 5; ++i)
        {
            const Vector3f v = VelocityOf(*f.particles, i);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((&c.expected.x)[k], (&v.x)[k], 1e-5f) << c.name << " particle " << i << " axis " << k;
        }
    }
}

TEST(ExternalForcesModule, SphereOutsideTheLastBoxIsSkippedAndLocalSpaceCarriesZones)
{
    WindFixture f;
    AddParticle(*f.particles, Vector3f(10, 0, 0), Vector3f(0, 0, 0));
    // The particle lies inside the sphere but the box the system last computed does not reach it.
    f.state.boundsMin = Vector3f(-1, -1, -1);
    f.state.boundsMax = Vector3f(1, 1, 1);
    // The sphere spans x from 7 to 15, while the box ends at 1. Without the box test the particle,
    // at distance 1, would gain (1 - 1/16) * 0.2 = 0.1875.
    const WindZoneSnapshot sphere = Zone(1, Vector3f(11, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f);
    f.Step(0.1f, &sphere, 1);
    EXPECT_EQ(Vector3f(0, 0, 0), VelocityOf(*f.particles, 0));

    // Local space: the zone's position and direction move by worldToLocal (a shift of -20 in x and a
    // scale of 2), its radius does not.
    WindFixture local;
    local.main.moveWithTransform = kParticleSimulationSpaceLocal;
    local.state.worldToLocal.SetIdentity();
    local.state.worldToLocal.Get(0, 0) = 2.0f;
    local.state.worldToLocal.Get(1, 1) = 2.0f;
    local.state.worldToLocal.Get(2, 2) = 2.0f;
    local.state.worldToLocal.Get(0, 3) = -20.0f;
    AddParticle(*local.particles, Vector3f(2, 0, 0), Vector3f(0, 0, 0));
    // World (11, 0, 0) is local (2, 0, 0) ... the particle at local (2 + 2, ...) below.
    local.particles->position[0][0] = 4.0f;
    const WindZoneSnapshot zones[2] = {Zone(1, Vector3f(11, 0, 0), Vector3f(0, 0, 1), 4.0f, 2.0f), Zone(0, Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0, 1.0f)};
    // Both zones act in one call and their pushes add up. The sphere lies on the x axis and gives
    // no y; had the direction been moved as a point, the shift of -20 would add -2 to x.
    local.Step(0.1f, zones, 2);
    const Vector3f v = VelocityOf(*local.particles, 0);
    // Distance 2 in local units of a radius 4: 0.75 of 0.2 towards -x; the direction doubled.
    EXPECT_NEAR(-0.15f, v.x, 1e-5f);
    EXPECT_NEAR(0.2f, v.y, 1e-5f);
}

TEST(ExternalForcesModule, TheCopyOfRealWindZones)
{
    ASSERT_NE(nullptr, GetWindManager());
    ASSERT_NE(nullptr, GetWindZoneListProvider());
    GetWindManager()->Clear();
    SetWindTimeFunctionForTests(WindClock);
    SceneObjects objects;
    std::memset(static_cast<void*>(&s_WindClock), 0, sizeof(s_WindClock));

    ParticleSystemUpdateData data;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    // No zone: a block of its own (a zero-size allocation) that the clean-up frees by pointer.
    ExternalForcesModule::AllocateWindZones(data);
    // With a count of 0 this returns early and leaves the block in place, so the free below has
    // something to give back.
    ExternalForcesModule::GatherWindZones(data);
    EXPECT_NE(nullptr, data.windZones);
    EXPECT_EQ(0u, data.windZoneCount);
    ExternalForcesModule::FreeWindZones(data);
    EXPECT_EQ(nullptr, data.windZones);

    GameObject* spherical = objects.MakeGameObject("sphere", nullptr, false);
    spherical->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    WindZone* sphereZone = objects.Make<WindZone>();
    sphereZone->SetMode(kWindZoneSpherical);
    sphereZone->SetRadius(6.0f);
    sphereZone->SetWindMain(2.0f);
    sphereZone->SetWindPulseMagnitude(1.0f);
    sphereZone->SetWindPulseFrequency(0.5f);
    spherical->AddComponentInternal(sphereZone);
    spherical->Activate();
    GameObject* directional = objects.MakeGameObject("wind", nullptr, false);
    // The scale makes the third column of the matrix three long, which is checked below as a
    // direction of 3.
    directional->GetTransform()->SetLocalScale(Vector3f(1, 1, 3));
    WindZone* directionalZone = objects.Make<WindZone>();
    directionalZone->SetMode(kWindZoneDirectional);
    directionalZone->SetWindMain(4.0f);
    directionalZone->SetWindPulseMagnitude(0.0f);
    directional->AddComponentInternal(directionalZone);
    // The checks below read the sphere as zones[0] and this one as zones[1], so the order of
    // setting up the two objects matters.
    directional->Activate();

    // Each round allocates and frees its own copy, since strengths are fixed at the moment of
    // gathering. At 1.25 the angle is about 1.963, the cosines add up to about 1.353 and the
    // sphere's strength is about 2.90.
    for (float time : {0.0f, 1.25f})
    {
        s_WindClock = time;
        ExternalForcesModule::AllocateWindZones(data);
        ExternalForcesModule::GatherWindZones(data);
        ASSERT_EQ(2u, data.windZoneCount);
        EXPECT_EQ(time, data.windTime);
        const WindZoneSnapshot* zones = static_cast<const WindZoneSnapshot*>(data.windZones);
        EXPECT_EQ(1, zones[0].mode);
        EXPECT_EQ(6.0f, zones[0].radius);
        EXPECT_EQ(1.0f, zones[0].position[0]);
        EXPECT_EQ(3.0f, zones[0].position[2]);
        const float a = 3.1415927f * time * 0.5f;
        EXPECT_FLOAT_EQ(((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f + 1.0f) * 2.0f, zones[0].strength);
        // All three cosines are 1 here: 3 * 0.333 + 1 = 1.999, a fixed number that does not lean
        // on the formula repeated above.
        if (time == 0.0f)
            EXPECT_FLOAT_EQ(1.999f * 2.0f, zones[0].strength);
        // Magnitude 0: the main strength at every time; the direction keeps the z scale.
        EXPECT_FLOAT_EQ(4.0f, zones[1].strength);
        EXPECT_FLOAT_EQ(3.0f, zones[1].direction[2]);
        ExternalForcesModule::FreeWindZones(data);
    }
    spherical->Deactivate(0);
    directional->Deactivate(0);
    // Without this, later tests would still read the test clock.
    SetWindTimeFunctionForTests(nullptr);
}

TEST(ExternalForcesModule, DefaultsAndAnimatedProperties)
{
    EnsureEngineClassesNumbered();
    ExternalForcesModule module(kMemParticles);
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(1.0f, module.multiplier);
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingExternalForcesModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    binding->RegisterProperties(entries);
    ASSERT_EQ(size_t(2), entries.size());
    ParticleSystem system(kMemParticles);
    binding->SetFloatValue(system, 1, -1e9f);
    EXPECT_EQ(-1e9f, system.GetModules().externalForces.multiplier) << "unclamped";
    binding->SetFloatValue(system, 0, 1.0f);
    EXPECT_EQ(1.0f, binding->GetFloatValue(system, 0));
}

// The parameter is the number of workers given to World; the checks are the same for each.
class ExternalForcesInSystems : public ::testing::TestWithParam<int>
{
};

// A system updated in its job on 1 and 4 workers: the zone is read on the main thread in the
// preparation, the job pushes the particles by the copy, and the copy is freed at the end.
TEST_P(ExternalForcesInSystems, AWindZoneBlowsThroughTheUpdateJob)
{
    World world(GetParam());
    ASSERT_NE(nullptr, GetWindManager());
    GetWindManager()->Clear();
    s_WindClock = 0.0f;
    SetWindTimeFunctionForTests(WindClock);
    GameObject* windObject = world.MakeObject("wind", nullptr, false);
    WindZone* zone = world.objects.Make<WindZone>();
    zone->SetMode(kWindZoneDirectional);
    zone->SetWindMain(5.0f);
    zone->SetWindPulseMagnitude(0.0f);
    windObject->AddComponentInternal(zone);
    windObject->Activate();
    ParticleSystem& system = *world.MakeSystem("blown", nullptr, 3);
    UseOnlyMainModule(system);
    ParticleSystemModules& modules = system.GetModules();
    // Starting at rest means that the velocity read at the end comes from the wind.
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    modules.emission.SetEnabled(true);
    // With no steady rate, the one burst is the sole source of particles, which makes the count of
    // 20 exact.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.m_BurstCount = 1;
    modules.emission.m_Bursts[0].time = 0.0f;
    modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 20.0f);
    modules.externalForces.SetEnabled(true);
    // 5 * 2 gives 10 units per second gained each second, so the bound of 0.5 below is passed
    // after 0.05 seconds of wind.
    modules.externalForces.multiplier = 2.0f;
    system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    ParticleSystem::PlayOne(system, true);
    world.Frames(10);
    // The last frame's job may still be writing velocities, so it has to finish before they are
    // read.
    ParticleSystem::WaitForPendingUpdate(system, true);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(size_t(20), particles.GetParticleCount());
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        // A loose bound, as the exact speed depends on the frame length; the x check shows that
        // the wind does not leak sideways.
        EXPECT_GT(particles.velocity[2][i], 0.5f) << "blown along the zone's forward axis";
        EXPECT_NEAR(0.0f, particles.velocity[0][i], 1e-5f);
    }
    windObject->Deactivate(0);
    SetWindTimeFunctionForTests(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Workers, ExternalForcesInSystems, ::testing::Values(1, 4), [](const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Workers";
});
