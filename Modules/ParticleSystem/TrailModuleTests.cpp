// The trail module: defaults, stored ranges and the reset request, animated properties, and the
// per-particle recording into the container's rings: ratio, distance, expiry by lifetime and size,
// growth in order, the vertex total the draw path sizes its job by, and growth that cannot happen.
#include "Modules/ParticleSystem/TrailModule.h"

#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// Checks how trail settings are read, clamped and written, how animated values reach them, and how
// per-particle recording fills the container's rings. The fixture joins a system, its update
// context, a particle container and an enabled module of its own. A recording test adds a
// particle, moves it by overwriting its position, calls Step, and reads the ring back through
// Points. State carries over between steps in the container and in the module's reset request, so
// the order of moves and steps decides what each test expects.
struct TrailFixture
{
    TrailFixture() : system(kMemParticles)
    {
        context.Init(system);
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        module.SetEnabled(true);
        // No minimum distance by default, so a step after a move records a point; the distance
        // test sets its own 0.5.
        module.minVertexDistance = 0.0f;
    }
    // The destructor body runs before the members are destroyed, so the context is released while
    // the system it was initialised from still exists.
    ~TrailFixture() { context.Release(); }
    size_t Add(const Vector3f& position) { return AddParticle(*particles, position, Vector3f(0, 0, 0)); }
    void Move(size_t p, const Vector3f& position)
    {
        particles->position[0][p] = position.x;
        particles->position[1][p] = position.y;
        particles->position[2][p] = position.z;
    }
    void Step(float dt = 0.1f) { module.Update(context, *particles, 0, dt); }
    // Particle p's points, oldest first.
    std::vector<Vector3f> Points(size_t p)
    {
        std::vector<Vector3f> out;
        const uint32_t ring = particles->trailEntriesPerParticle;
        for (uint32_t j = 0; j < particles->trailCounts[p]; ++j)
        {
            // Particle p owns the slots from p * ring up to, but not including, (p + 1) * ring,
            // and its points wrap inside them. With a ring of 4, a start of 1 and 4 points,
            // particle 0 is read from slots 1, 2, 3, 0.
            const float* v = particles->trailEntries[p * ring + (particles->trailStarts[p] + j) % ring].values;
            out.push_back(Vector3f(v[0], v[1], v[2]));
        }
        return out;
    }

    ParticleSystem system;
    ParticleSystemUpdateData context;
    OwnedParticles particles;
    TrailModule module{kMemParticles};
};
} // namespace

TEST(TrailModuleStoredForm, RangesAndTheResetRequest)
{
    // References are typed by their class's registered name.
    EnsureEngineClassesNumbered();
    StoredTrailModule stored;
    // The numbers stored here lie outside their fields' ranges, and reading must move each to the
    // nearest bound: mode 5 to 1, texture mode -1 to 0, ratio 1.5 to 1, lifetime 3 to 1, width -1
    // to 0.
    stored.mode = 5;
    stored.textureMode = -1;
    stored.ribbonCount = 0;
    stored.ratio = 1.5f;
    stored.minVertexDistance = -2.0f;
    stored.lifetime = MakeConstantStoredCurve(3.0f);
    stored.widthOverTrail = MakeConstantStoredCurve(-1.0f);
    stored.inheritParticleColor = false;
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        // Fresh modules for each reader, so a reset request raised in one pass cannot satisfy the
        // checks of the next.
        TrailModule module(kMemParticles);
        ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
        EXPECT_EQ(kParticleTrailRibbon, module.mode);
        EXPECT_EQ(0, module.textureMode);
        EXPECT_EQ(1, module.ribbonCount);
        EXPECT_EQ(1.0f, module.ratio);
        EXPECT_EQ(0.0f, module.minVertexDistance);
        EXPECT_EQ(1.0f, module.lifetime.scalar);
        EXPECT_EQ(0.0f, module.widthOverTrail.scalar);
        EXPECT_FALSE(module.inheritParticleColor);
        EXPECT_TRUE(module.IsResetRequested()) << "the mode in memory was 0";

        // Reading the same mode again requests nothing; a changed space does.
        TrailModule ribbon(kMemParticles);
        // The stored 5 clamps to 1, the mode already in memory. No request may follow, so the
        // comparison has to use the clamped value and not the stored one.
        ribbon.mode = kParticleTrailRibbon;
        ReadForm(ribbon, MakeParticleStoredForm(stored, false), reader, false);
        EXPECT_FALSE(ribbon.IsResetRequested());
        StoredTrailModule world = stored;
        // Storing the mode already held leaves the world space flag as the setting that must raise
        // the request.
        world.mode = 1;
        world.worldSpace = true;
        ReadForm(ribbon, MakeParticleStoredForm(world, false), reader, false);
        EXPECT_TRUE(ribbon.IsResetRequested());
    }

    TrailModule module(kMemParticles);
    module.SetEnabled(true);
    // Writing emits the value as held and clamps the member afterwards: the bytes carry -4, while
    // the module ends with 1.
    module.ribbonCount = -4;
    StoredTrailModule expected;
    expected.ribbonCount = -4;
    EXPECT_EQ(MakeParticleStoredForm(expected, false).bytes, WriteThroughTransfer(module));
    EXPECT_EQ(1, module.ribbonCount);
}

TEST(TrailModuleBinding, TwentySevenPathsAndTheirRules)
{
    const BoundModule bound(kParticleBindingTrailModule);
    ASSERT_NE(nullptr, bound.binding);
    ASSERT_EQ(size_t(27), bound.entries.size());
    // Index 0 and indices 5 to 8 are the five on/off properties; the other 22 are floats.
    for (size_t i = 0; i < 27; ++i)
        EXPECT_EQ((i == 0 || (i >= 5 && i <= 8)) ? &kTypeRecordBool : &kTypeRecordFloat, bound.entries[i].type) << i;
    ParticleSystem system(kMemParticles);
    // Each row gives a path, the value written and the value expected back. For on/off properties
    // a tiny 0.0005 counts as off, while -0.5 counts as on, so the sign does not matter.
    bound.ExpectWrites(system, {
        {"TrailModule.enabled", 0.0005f, 0.0f},
        {"TrailModule.ratio", 1.5f, 1.0f},
        {"TrailModule.lifetime.scalar", 4.0f, 1.0f},
        {"TrailModule.lifetime.minScalar", -1.0f, 0.0f},
        {"TrailModule.minVertexDistance", -3.0f, 0.0f},
        {"TrailModule.dieWithParticles", 0.0f, 0.0f},
        {"TrailModule.inheritParticleColor", -0.5f, 1.0f},
        {"TrailModule.colorOverLifetime.maxColor.g", 0.25f, 0.25f},
        {"TrailModule.widthOverTrail.scalar", -2.0f, 0.0f},
        {"TrailModule.widthOverTrail.minScalar", -2.0f, 0.0f},
        {"TrailModule.colorOverTrail.minColor.a", 0.5f, 0.5f},
        {"TrailModule.colorOverTrail.maxColor.r", 0.75f, 0.75f},
    });
    EXPECT_EQ(0.75f, system.GetModules().trail.colorOverTrail.maxColor.r);
    // Index 27 is one past the last property and must read as 0.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 27));
}

TEST(TrailModuleRecording, RatioDistanceAndGrowthInOrder)
{
    TrailFixture f;
    const size_t p = f.Add(Vector3f(0, 0, 0));
    f.module.ratio = 0.0f;
    f.Step();
    EXPECT_EQ(0u, f.particles->trailCounts[p]) << "ratio 0 records nothing";

    f.module.ratio = 1.0f;
    f.module.minVertexDistance = 0.5f;
    f.Step();
    // 0.3 is below the 0.5 minimum, so the newest point stays at the origin and the count stays 1.
    f.Move(p, Vector3f(0.3f, 0, 0));
    f.Step();
    EXPECT_EQ(1u, f.particles->trailCounts[p]) << "too close to the newest point";
    // Each move of at least 0.5 adds a point, giving five with the one at the origin.
    for (int i = 1; i <= 4; ++i)
    {
        f.Move(p, Vector3f(float(i), 0, 0));
        f.Step();
    }
    EXPECT_EQ(8u, f.particles->trailEntriesPerParticle) << "the fifth point doubles the ring";
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)}), f.Points(p));
    EXPECT_EQ(2u * (5u + 1u) + 2u, f.particles->trailVertexTotal);

    // A dead particle records no more.
    f.particles->agePercent[p] = 100.0f;
    // 9 is far enough from the newest point at 4 to be recorded, so only the particle's age can
    // keep the count at 5.
    f.Move(p, Vector3f(9, 0, 0));
    f.Step();
    EXPECT_EQ(5u, f.particles->trailCounts[p]);
}

TEST(TrailModuleRecording, PointsExpireByLifetimeScaledBySize)
{
    struct Case
    {
        const char* what;
        bool sizeAffectsLifetime;
        bool threeAxes;
        // Steps of 0.1 s until the trail is empty: 0.5 / 0.1 = 5, or 1.5 / 0.1 = 15 with the size
        // factor of 3.
        int stepsKept;
    };
    // Start lifetime 5 s (inverse 0.2) times the lifetime fraction 0.1: 0.5 s, tripled by the
    // largest size axis 3 when size counts.
    const Case cases[] = {
        {"plain", false, false, 5},
        {"by the largest of three axes", true, true, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailFixture f;
        f.module.lifetime.Reset(kMinMaxCurveScalar, 0.1f);
        f.module.sizeAffectsLifetime = c.sizeAffectsLifetime;
        const size_t p = f.Add(Vector3f(0, 0, 0));
        if (c.threeAxes)
        {
            // The largest axis is the second one, so a lifetime scaled by the first axis alone
            // would give 5 steps and fail.
            f.particles->Enable3DSize();
            f.particles->startSize[0][p] = 1.0f;
            f.particles->startSize[1][p] = 3.0f;
            f.particles->startSize[2][p] = 2.0f;
        }
        f.Step(0.1f);
        // A dead particle adds no points, so from here the trail can only shrink.
        f.particles->agePercent[p] = 100.0f;
        int kept = 0;
        // The limit of 100 ends the loop if the points never expire.
        while (f.particles->trailCounts[p] != 0 && kept < 100)
        {
            f.Step(0.1f);
            ++kept;
        }
        // One step of tolerance, since repeated 0.1 s steps in floating point can land on either
        // side of the limit.
        EXPECT_NEAR(c.stepsKept, kept, 1);
    }
}

TEST(TrailModuleRecording, AResetRequestEmptiesEveryTrailFirst)
{
    TrailFixture f;
    const size_t p = f.Add(Vector3f(0, 0, 0));
    f.Step();
    ASSERT_EQ(1u, f.particles->trailCounts[p]);
    StoredTrailModule stored;
    stored.worldSpace = true;
    ReadForm(f.module, MakeParticleStoredForm(stored, false), Reader::kStream, false);
    // The read replaced this setting with the stored form's value, so the fixture's 0 is put back.
    f.module.minVertexDistance = 0.0f;
    ASSERT_TRUE(f.module.IsResetRequested());
    f.Move(p, Vector3f(5, 0, 0));
    f.Step();
    EXPECT_FALSE(f.module.IsResetRequested());
    // The point at the origin is gone and the new one is present, so emptying has to come before
    // recording within the same step.
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(5, 0, 0)}), f.Points(p));
}

TEST(TrailModuleRecording, WithoutRoomToGrowTheOldestPointMakesWay)
{
    TrailFixture f;
    f.Add(Vector3f(0, 0, 0));
    f.Step();
    // With the point at the origin, these three moves fill the ring of 4.
    for (int i = 1; i < 4; ++i)
    {
        f.Move(0, Vector3f(float(i), 0, 0));
        f.Step();
    }
    ASSERT_EQ(4u, f.particles->trailCounts[0]);
    // Rings laid out for so many particles that the doubled buffer is beyond the address space
    // (its size computed in 32 bits would wrap to a small one).
    const size_t laidOut = f.particles->trailLaidOutParticles;
    // With 64-bit sizes this is 2^59 particles. Doubled rings of 8 need 2^62 entries of at least
    // three floats each, which is more than 2^64 bytes.
    f.particles->trailLaidOutParticles = size_t(1) << (sizeof(size_t) * 8 - 5);
    f.Move(0, Vector3f(4, 0, 0));
    f.Step();
    // The true count goes back before anything else uses the container, because its buffer was
    // laid out for that many particles.
    f.particles->trailLaidOutParticles = laidOut;
    EXPECT_EQ(4u, f.particles->trailEntriesPerParticle);
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0)}), f.Points(0));
}
