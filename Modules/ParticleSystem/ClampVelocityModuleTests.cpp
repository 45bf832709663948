// The limit-velocity module: its limit and drag steps by curve kind on real particle arrays, the
// frame-rate independent dampen factor, the limits' space, a constant axis without curve records
// under a curve-mode deciding axis, the stored form's clamps in both readers and its animated
// properties with their keys.
#include "Modules/ParticleSystem/ClampVelocityModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/ParticleCollisionStoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ParticleTest;

namespace
{
// Holds what one Update call needs. The simulation space is world so that the frame test below has
// a rotation to undo between the particles' velocities and the system's own axes.
struct LimitFixture
{
    LimitFixture() : module(kMemParticles), main(kMemParticles), state(kMemParticles) { main.moveWithTransform = kParticleSimulationSpaceWorld; }

    // Gives all four lanes the same time step and covers the range from 0 to the current count, so
    // particles must be added before the call. A single particle still runs as a group of four,
    // with the other lanes in the arrays' spare room.
    void Step(float dt)
    {
        const float steps[4] = {dt, dt, dt, dt};
        module.Update(main, state, *particles, 0, particles->GetParticleCount(), steps);
    }

    ClampVelocityModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    OwnedParticles particles;
};

// Walks the three components by pointer from x, which relies on x, y and z lying next to each
// other as floats in Vector3f.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR((&expected.x)[c], (&actual.x)[c], tolerance) << "component " << c;
}

// Two keys with flat slopes give a symmetric ease, so the middle of the curve is the mean of both
// ends: from 4 to 0 it passes 2 at time 0.5. The scalar of 1 leaves the key values as the limits
// themselves. The polynomial forms are built from the keys, so the refresh has to come after
// SetKeys.
void MakeCurve(MinMaxCurve& curve, float atStart, float atEnd)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.0f;
    SetKeys(curve.GetOrCreateMaxCurve()->curve, {Keyframe(0.0f, atStart, 0.0f, 0.0f), Keyframe(1.0f, atEnd, 0.0f, 0.0f)});
    curve.RefreshPolynomialForms();
}
} // namespace

TEST(ClampVelocityModule, SpeedAndAxisLimits)
{
    struct Case
    {
        const char* name;
        bool separateAxis;
        float dampen;
        float dt;
        Vector3f velocity;
        Vector3f animated;
        Vector3f expected;
    };
    // Limits 2 on every axis and on the speed.
    const float factor60 = 1.0f - std::pow(0.5f, 0.5f);
    // The first row: 1/60 s is half of 1/30 s, so the factor is 1 - 0.5^0.5 = 0.2929 and 10
    // becomes 10 - 8 * 0.2929 = 7.657. In the second, speed 10 is cut to 2, so (0, 6, 8) is scaled
    // by 0.2. With an animated part the sum is limited and the part is taken off again: 3 + 1 = 4
    // is cut to 2, which leaves 1.
    const Case cases[] = {
        {"dampen 0.5 at 1/60 s takes 0.2929 of the excess", false, 0.5f, 1.0f / 60.0f, {10, 0, 0}, {0, 0, 0}, {10.0f + (2.0f - 10.0f) * factor60, 0, 0}},
        {"dampen 1 lands on the limit", false, 1.0f, 0.02f, {0, 6, 8}, {0, 0, 0}, {0, 1.2f, 1.6f}},
        {"a time step of 0 changes nothing", false, 1.0f, 0.0f, {0, 6, 8}, {0, 0, 0}, {0, 6, 8}},
        {"dampen 0 limits nothing", false, 0.0f, 0.02f, {0, 6, 8}, {0, 0, 0}, {0, 6, 8}},
        {"below the limit stays", false, 1.0f, 0.02f, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
        {"the total with the animated part is limited", false, 1.0f, 0.02f, {3, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {"no motion gives the negative animated part", false, 1.0f, 0.02f, {-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
        {"only magnitudes per axis, never signs", true, 1.0f, 0.02f, {-10, 0, 0}, {0, 0, 0}, {-2, 0, 0}},
        {"each axis on its own", true, 1.0f, 0.02f, {3, -1, -5}, {0, 0, 0}, {2, -1, -2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LimitFixture f;
        f.module.separateAxis = c.separateAxis;
        f.module.dampen = c.dampen;
        // All four limits get the same value, so a row's result depends on separateAxis only
        // through how the limit is applied, not through which curve is read.
        f.module.x.scalar = f.module.y.scalar = f.module.z.scalar = f.module.magnitude.scalar = 2.0f;
        // With a drag of 0 the second step of Update has nothing to take away, and the expected
        // values come from the limit alone.
        f.module.drag.scalar = 0.0f;
        AddParticle(*f.particles, Vector3f(0, 0, 0), c.velocity, 1.0f, c.animated);
        f.Step(c.dt);
        // VelocityOf gives the particle's own velocity without the animated part, which is why the
        // rows with an animated part expect 1 and -1 and not the totals 2 and 0.
        ExpectNear(c.expected, VelocityOf(*f.particles, 0), 1e-4f);
    }
}

TEST(ClampVelocityModule, TwoStepsAtSixtyEqualOneAtThirty)
{
    // With a limit of 0 the whole speed is excess. At 1/60 s each step multiplies it by 0.5^0.5 =
    // 0.7071, so 8 goes to 5.657 and then to 4; one step of 1/30 s halves it to 4 directly.
    LimitFixture sixty, thirty;
    for (LimitFixture* f : {&sixty, &thirty})
    {
        f->module.dampen = 0.5f;
        f->module.magnitude.scalar = 0.0f;
        AddParticle(*f->particles, Vector3f(0, 0, 0), Vector3f(0, 0, 8));
    }
    sixty.Step(1.0f / 60.0f);
    sixty.Step(1.0f / 60.0f);
    thirty.Step(1.0f / 30.0f);
    EXPECT_NEAR(4.0f, VelocityOf(*sixty.particles, 0).z, 1e-4f);
    EXPECT_NEAR(4.0f, VelocityOf(*thirty.particles, 0).z, 1e-4f);
}

TEST(ClampVelocityModule, Drag)
{
    struct Case
    {
        const char* name;
        MinMaxCurveMode mode;
        float scalar;
        float minScalar;
        bool bySize;
        bool byVelocity;
        bool size3D;
        float dt;
        float expectedSpeed;
    };
    // The area of a circle whose diameter is the largest size, 4: the radius is 2, so pi * 2 * 2 =
    // 12.566.
    const float area = 3.14159265f * 4.0f;
    // The speed is 10 at the start. Multiplied by speed squared, 0.1 * 100 * 0.02 takes 0.2 away;
    // over 2 s the same drag would take 20, more than there is, so the speed ends at 0. Without
    // multipliers 5 * 0.1 takes 0.5, and by size 0.01 * 12.566 over 1 s takes 0.126.
    const Case cases[] = {
        {"0.1 times speed squared over 0.02 s", kMinMaxCurveScalar, 0.1f, 0.1f, false, true, false, 0.02f, 9.8f},
        {"a long step stops at 0, never reverses", kMinMaxCurveScalar, 0.1f, 0.1f, false, true, false, 2.0f, 0.0f},
        {"a scalar of 0 skips the step whatever the minimum", kMinMaxCurveRandomBetweenScalars, 0.0f, 5.0f, false, true, false, 0.02f, 10.0f},
        {"without multipliers the drag itself", kMinMaxCurveScalar, 5.0f, 5.0f, false, false, false, 0.1f, 9.5f},
        {"the largest of a 3D size makes the area", kMinMaxCurveScalar, 0.01f, 0.01f, true, false, true, 1.0f, 10.0f - 0.01f * area},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module has dampen 0, so the limits take nothing from the speed and the drag is
        // seen alone.
        LimitFixture f;
        f.module.drag.Reset(c.mode, c.scalar);
        // Reset gives both scalars the same value, so the minimum has to be set after it, and the
        // polynomial forms are refreshed once both are final.
        f.module.drag.minScalar = c.minScalar;
        f.module.drag.RefreshPolynomialForms();
        f.module.multiplyDragByParticleSize = c.bySize;
        f.module.multiplyDragByParticleVelocity = c.byVelocity;
        // The 3D size is switched on before the particle is added, and only then are its second
        // and third sizes written.
        if (c.size3D)
            f.particles->Enable3DSize();
        const size_t i = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(6, 8, 0), 1.0f);
        if (c.size3D)
        {
            // The sizes become 1, 4 and 2. The largest is in the middle, so code that took the
            // first or the last one would miss the expected area.
            f.particles->startSize[1][i] = 4.0f;
            f.particles->startSize[2][i] = 2.0f;
        }
        f.Step(c.dt);
        const Vector3f v = VelocityOf(*f.particles, 0);
        EXPECT_NEAR(c.expectedSpeed, Magnitude(v), 1e-3f);
        // Drag has to shorten the velocity without turning it: (6, 8, 0) keeps the direction (0.6,
        // 0.8, 0). A stopped particle has no direction, and the division by its length of 0 is
        // avoided.
        if (c.expectedSpeed > 0.0f)
            ExpectNear(Vector3f(0.6f, 0.8f, 0.0f), v / Magnitude(v), 1e-5f);
    }
}

// The deciding axis x is a curve; y and z are constants that never got curve records. They are
// evaluated by their scalars (this runs under the address sanitizer in its build).
TEST(ClampVelocityModule, ConstantAxesWithoutRecordsUseTheirScalarsUnderACurveAxis)
{
    for (MinMaxCurveMode mode : {kMinMaxCurveCurve, kMinMaxCurveRandomBetweenCurves})
    {
        SCOPED_TRACE(int(mode));
        LimitFixture f;
        f.module.separateAxis = true;
        f.module.dampen = 1.0f;
        // Both ends are 3, so the limit on x is 3 at whatever age the particles have.
        MakeCurve(f.module.x, 3.0f, 3.0f);
        if (mode == kMinMaxCurveRandomBetweenCurves)
        {
            f.module.x.minMaxState = kMinMaxCurveRandomBetweenCurves;
            // The minimum curve is 3 as well, so a random pick between the two curves still gives
            // 3 and the expected values hold for both modes.
            SetKeys(f.module.x.GetOrCreateMinCurve()->curve, {Keyframe(0.0f, 3.0f, 0.0f, 0.0f), Keyframe(1.0f, 3.0f, 0.0f, 0.0f)});
            f.module.x.RefreshPolynomialForms();
        }
        f.module.y.Reset(kMinMaxCurveScalar, 2.0f);
        f.module.z.Reset(kMinMaxCurveScalar, 1.0f);
        // These two checks guard the premise of the test: if Reset created curve records, the case
        // of an axis without them would no longer be exercised.
        ASSERT_EQ(nullptr, f.module.y.maxCurve);
        ASSERT_EQ(nullptr, f.module.z.minCurve);
        AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(10, 10, 10));
        // The second particle is partly inside the limits: -1 is within 3 and 0.5 within 1, so
        // both stay, while -10 is cut to -2 with its sign kept. Both particles share one group of
        // four, so the lanes have to be decided separately.
        AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(-1, -10, 0.5f));
        f.Step(0.02f);
        ExpectNear(Vector3f(3, 2, 1), VelocityOf(*f.particles, 0), 1e-4f);
        ExpectNear(Vector3f(-1, -2, 0.5f), VelocityOf(*f.particles, 1), 1e-4f);
    }
}

TEST(ClampVelocityModule, ALimitCurveFollowsTheParticlesAge)
{
    LimitFixture f;
    f.module.dampen = 1.0f;
    MakeCurve(f.module.magnitude, 4.0f, 0.0f);
    const size_t young = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    const size_t old = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    // agePercent runs from 0 to 100, so 50 is time 0.5 on the curve. The limit there is 2, against
    // 4 at birth. Both particles sit in the same group and must still get their own limits.
    f.particles->agePercent[young] = 0.0f;
    f.particles->agePercent[old] = 50.0f;
    f.Step(0.02f);
    EXPECT_NEAR(4.0f, VelocityOf(*f.particles, young).x, 1e-3f);
    EXPECT_NEAR(2.0f, VelocityOf(*f.particles, old).x, 1e-3f);
}

TEST(ClampVelocityModule, PerAxisLimitsInTheSystemsFrame)
{
    // Only z is limited, to 0. In the system's frame (1, 0, 0) is 0.7071 along local x and 0.7071
    // along local z; dropping the z part leaves 0.7071 * (0.7071, 0, -0.7071) = (0.5, 0, -0.5). In
    // world space the velocity has no z part, so nothing changes.
    for (bool inWorldSpace : {false, true})
    {
        SCOPED_TRACE(inWorldSpace);
        LimitFixture f;
        f.module.separateAxis = true;
        f.module.inWorldSpace = inWorldSpace;
        f.module.dampen = 1.0f;
        f.module.x.scalar = 100.0f;
        f.module.y.scalar = 100.0f;
        f.module.z.scalar = 0.0f;
        // Local x along (0.7071, 0, -0.7071), local z along (0.7071, 0, 0.7071).
        f.state.localToWorld.SetTRS(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0.78539816f, 0)), Vector3f(1, 1, 1));
        // Both matrices are set as a pair, since the velocity goes into the system's frame and
        // back. The position (5, 0, 0) must not show up in the result, because velocities are
        // directions.
        Matrix4x4f::Invert(f.state.localToWorld, f.state.worldToLocal);
        AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
        f.Step(0.02f);
        ExpectNear(inWorldSpace ? Vector3f(1, 0, 0) : Vector3f(0.5f, 0, -0.5f), VelocityOf(*f.particles, 0), 1e-4f);
    }
}

TEST(ClampVelocityModule, ResetKeepsTheLimitsAndResetsTheDrag)
{
    ClampVelocityModule module(kMemParticles);
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(0.0f, module.dampen);
    EXPECT_TRUE(module.multiplyDragByParticleSize && module.multiplyDragByParticleVelocity);
    // A curve on x and random scalars on the drag both differ from the constructor's state, so the
    // checks after Reset can tell a kept setting from a reset one.
    MakeCurve(module.x, 1.0f, 2.0f);
    module.drag.Reset(kMinMaxCurveRandomBetweenScalars, 4.0f);
    module.dampen = 0.5f;
    module.Reset();
    EXPECT_EQ(kMinMaxCurveCurve, module.x.minMaxState);
    EXPECT_EQ(kMinMaxCurveScalar, module.drag.minMaxState);
    EXPECT_EQ(0.0f, module.drag.scalar);
    EXPECT_EQ(0.0f, module.dampen);
}

TEST(ClampVelocityModuleStoredForm, ClampsInBothReadersAndAMissingDampen)
{
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        // Each stored number lies outside its range, on the upper side for dampen and the drag's
        // scalar and on the lower side for the rest, so a missing clamp shows in either reader.
        StoredClampVelocityModule stored;
        stored.dampen = 3.0f;
        stored.drag.scalar = 250000.0f;
        stored.drag.minScalar = -1.0f;
        stored.x.scalar = -2.0f;
        stored.magnitude.minScalar = -4.0f;
        stored.separateAxis = true;
        ClampVelocityModule module(kMemParticles);
        ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
        EXPECT_EQ(1.0f, module.dampen);
        EXPECT_EQ(100000.0f, module.drag.scalar);
        EXPECT_EQ(0.0f, module.drag.minScalar);
        EXPECT_EQ(0.0f, module.x.scalar);
        EXPECT_EQ(0.0f, module.magnitude.minScalar);
        EXPECT_TRUE(module.separateAxis);
        EXPECT_FALSE(module.inWorldSpace);
    }
    // The type tree reader finds fields by name, so a form without dampen can be read and leaves
    // the member alone. The 0.25 set before differs from the default 0, which tells a kept value
    // from a reset one.
    StoredClampVelocityModule stored;
    stored.writeDampen = false;
    ClampVelocityModule module(kMemParticles);
    module.dampen = 0.25f;
    ReadForm(module, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
    EXPECT_EQ(0.25f, module.dampen);
}

TEST(ClampVelocityModuleStoredForm, TheEnginesFormReadsAsTheDescribedOne)
{
    ClampVelocityModule module(kMemParticles);
    module.dampen = 0.75f;
    module.inWorldSpace = true;
    module.drag.Reset(kMinMaxCurveScalar, 2.0f);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(module);
    StoredClampVelocityModule stored;
    stored.dampen = 0.75f;
    stored.inWorldSpace = true;
    // Reset writes the constant into both scalars, so the described form needs 2 in both for the
    // bytes to match.
    stored.drag.scalar = stored.drag.minScalar = 2.0f;
    // A new module is off, so the described form has to be off too.
    stored.enabled = false;
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, bytes);
}

namespace
{
// Looks properties up the way the entry list stores them, by the CRC32 of the path, so that the
// tests name paths and do not depend on list positions.
class ClampVelocityBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's class records are numbered before the binding is fetched and registers
        // entries that point at type records.
        EnsureEngineClassesNumbered();
        binding = GetParticleModulePropertyBinding(kParticleBindingClampVelocityModule);
        ASSERT_NE(nullptr, binding);
        binding->RegisterProperties(entries);
    }
    int IndexOf(const char* path)
    {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return entry.index;
        // An unknown path gives -1, which is no valid index, so callers check it before they use
        // the result.
        return -1;
    }

    const ParticleModulePropertyBinding* binding = nullptr;
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    ParticleSystem system{kMemParticles};
};
} // namespace

TEST_F(ClampVelocityBindingTest, TwelvePathsWithTheirKeysAndWriteRules)
{
    ASSERT_EQ(size_t(12), entries.size());
    EXPECT_EQ(&kTypeRecordBool, entries[0].type);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(&kTypeRecordFloat, entries[i].type) << i;
    // The fixed numbers pin the path's spelling, letter case included: with a capital D the key is
    // a different one, and no entry has it.
    EXPECT_EQ(1168240545u, ComputeCRC32("ClampVelocityModule.dampen", std::strlen("ClampVelocityModule.dampen")));
    EXPECT_EQ(9, IndexOf("ClampVelocityModule.dampen"));
    EXPECT_EQ(-1, IndexOf("ClampVelocityModule.Dampen"));
    EXPECT_EQ(1108208279u, ComputeCRC32("ClampVelocityModule.Dampen", std::strlen("ClampVelocityModule.Dampen")));

    struct Case
    {
        const char* path;
        float written;
        float read;
    };
    // The switch reads as on for any value clearly away from 0, so -0.5 is on and 0.0005 is still
    // off. Limits are only kept from going below 0, so 1e9 passes, while the drag stops at 100000
    // and dampen at 1.
    const Case cases[] = {
        {"ClampVelocityModule.enabled", 0.0005f, 0.0f},
        {"ClampVelocityModule.enabled", -0.5f, 1.0f},
        {"ClampVelocityModule.dampen", 3.0f, 1.0f},
        {"ClampVelocityModule.dampen", -1.0f, 0.0f},
        {"ClampVelocityModule.x.scalar", -2.0f, 0.0f},
        {"ClampVelocityModule.z.minScalar", 7.0f, 7.0f},
        {"ClampVelocityModule.magnitude.scalar", 1e9f, 1e9f},
        {"ClampVelocityModule.drag.scalar", 250000.0f, 100000.0f},
        {"ClampVelocityModule.drag.minScalar", -3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const int index = IndexOf(c.path);
        ASSERT_GE(index, 0);
        binding->SetFloatValue(system, index, c.written);
        EXPECT_EQ(c.read, binding->GetFloatValue(system, index));
    }
    // Index 12 is one past the last property: reading it gives 0 and writing it has to be
    // harmless.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 12));
    binding->SetFloatValue(system, 12, 5.0f);
}
