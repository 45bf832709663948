// The velocity over lifetime module: every kernel against the scalar reference (axes and speed
// modifier, random draws z then y then x), the space pairings, the mode mismatch, ranges inside
// groups, the closed form with axes in their own modes, the displacement bounds, the stored form
// and the animated properties.
#include "Modules/ParticleSystem/VelocityModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleKernelReferenceTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace ParticleTest;

namespace
{
// These tests drive the module without a running particle system: the fixture owns the module, the
// two state objects and the particles, a test sets the curves and ages by hand, and then it calls
// the step or the closed form. Expected values are either worked out by hand or recomputed one
// particle at a time through ParticleReference. Nothing here clears animatedVelocity between
// steps, so a test that steps repeatedly and wants single values has to zero it itself.
struct VelocityFixture
{
    VelocityFixture() : module(kMemParticles), main(kMemParticles), state(kMemParticles)
    {
        // Update does not look at this flag; a module switched off by Reset still adds its
        // velocity when called directly.
        module.SetEnabled(true);
        main.moveWithTransform = kParticleSimulationSpaceLocal;
    }
    void Step() { module.Update(main, state, *particles, 0, particles->GetParticleCount()); }
    Vector3f Animated(size_t i) const
    {
        const ParticleSystemParticles& p = *particles.p;
        return Vector3f(p.animatedVelocity[0][i], p.animatedVelocity[1][i], p.animatedVelocity[2][i]);
    }
    VelocityModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    OwnedParticles particles;
};

// The translation is not zero, so a velocity wrongly carried as a point would show up in the
// results. Both matrices are set together because the space pairings use one or the other.
void SetRotation(ParticleSystemRuntimeState& state, const Quaternionf& q)
{
    state.localToWorld.SetTRS(Vector3f(3, 4, 5), q, Vector3f(1, 1, 1));
    Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
}

// Keys on the curves of the axis's mode: two keys (forms usable) or five (keys only).
void SetAxisKeys(MinMaxCurve& curve, std::mt19937& random, bool keysOnly)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Keyframe> keys = {Keyframe(0.0f, unit(random) * 2.0f - 1.0f, 0.4f, 0.4f), Keyframe(1.0f, unit(random), -0.7f, -0.7f)};
    if (keysOnly)
        for (int k = 1; k <= 3; ++k)
            keys.insert(keys.begin() + k, Keyframe(float(k) * 0.25f, unit(random) - 0.5f, 0.0f, 0.0f));
    SetCurveKeysForMode(curve, keys, -0.75f);
}
} // namespace

TEST(VelocityModule, DrawsOfSeedZeroAreZThenYThenX)
{
    // The stream of seed 0 plus the velocity constant: its first three draws, which the axes
    // take in the order z, y, x.
    ParticleReference::Stream stream(0u, kParticleRandomVelocity);
    // A braced list is evaluated from left to right, so the array holds the draws in stream order.
    const float expected[3] = {stream.Next(), stream.Next(), stream.Next()};
    // The literal values pin the generator and the velocity constant: a change to either would
    // alter the look of existing effects even if kernel and reference still agreed.
    EXPECT_FLOAT_EQ(0.59037477f, expected[0]);
    EXPECT_FLOAT_EQ(0.38995773f, expected[1]);
    EXPECT_FLOAT_EQ(0.09497441f, expected[2]);

    VelocityFixture f;
    f.module.x.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    f.module.y.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    f.module.z.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    // Between 0 and 1 the blend returns the random number itself, so the animated velocity shows
    // directly which draw each axis took.
    for (MinMaxCurve* c : {&f.module.x, &f.module.y, &f.module.z})
        c->minScalar = 0.0f;
    // The seed is left as AddParticle sets it, and the expectation holds for a seed of 0.
    AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    f.Step();
    // x is compared with the third draw and z with the first.
    EXPECT_EQ(Vector3f(expected[2], expected[1], expected[0]), f.Animated(0));
}

// Runs every evaluation kind for the axes and for the modifier, and compares each particle with
// the scalar reference exactly, without a tolerance.
TEST(VelocityModule, KernelsMatchTheReference)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        // Which axes carry curves their forms cannot hold: any one sends all three to the keys.
        bool keysOnly[3];
        uint16_t modifierMode;
        bool modifierKeysOnly;
    };
    // The last two cases mix axes on purpose: with only z, or only x, needing its keys, the other
    // two must switch to keys as well.
    const Case cases[] = {
        {"constants", kMinMaxCurveScalar, {false, false, false}, kMinMaxCurveScalar, false},
        {"two constants", kMinMaxCurveRandomBetweenScalars, {false, false, false}, kMinMaxCurveRandomBetweenScalars, false},
        {"curves through their forms", kMinMaxCurveCurve, {false, false, false}, kMinMaxCurveCurve, false},
        {"two curves through their forms", kMinMaxCurveRandomBetweenCurves, {false, false, false}, kMinMaxCurveRandomBetweenCurves, false},
        {"curves, z only by its keys", kMinMaxCurveCurve, {false, false, true}, kMinMaxCurveCurve, true},
        {"two curves, x only by its keys", kMinMaxCurveRandomBetweenCurves, {true, false, false}, kMinMaxCurveRandomBetweenCurves, true},
    };
    // A fixed seed gives the same curves, ages and particle seeds on every run.
    std::mt19937 random(2718u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VelocityFixture f;
        f.main.moveWithTransform = kParticleSimulationSpaceWorld;
        // A rotation about no main axis, so each output row mixes all three curves and a swapped
        // row or column cannot go unnoticed.
        SetRotation(f.state, Quaternionf(0.18257419f, 0.36514837f, 0.54772256f, 0.73029674f));
        MinMaxCurve* axes[3] = {&f.module.x, &f.module.y, &f.module.z};
        for (int a = 0; a < 3; ++a)
        {
            // Every axis gets its own limits (-2 to 1.5, -1 to 2.5, 0 to 3.5), so an axis
            // evaluated with another's curve gives a different value.
            axes[a]->Reset(MinMaxCurveMode(c.mode), 1.5f + float(a));
            axes[a]->minScalar = -2.0f + float(a);
            if (axes[a]->UsesMaxCurve())
                SetAxisKeys(*axes[a], random, c.keysOnly[a]);
        }
        MinMaxCurve& modifier = f.module.speedModifier;
        modifier.Reset(MinMaxCurveMode(c.modifierMode), 0.5f);
        modifier.minScalar = -1.5f;
        if (modifier.UsesMaxCurve())
            SetAxisKeys(modifier, random, c.modifierKeysOnly);
        // Seven whole groups and three lanes of an eighth, so the modifier kernel goes through its
        // streamed stores as well as its blended one.
        const size_t count = 31;
        // Without this the step skips the modifiers, and the comparison at the end would only see
        // the 1 written below.
        f.particles->EnableSpeedModifier();
        for (size_t i = 0; i < count; ++i)
        {
            // The starting animated velocity is not zero, which tells adding apart from
            // overwriting.
            AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, Vector3f(0.25f, -0.5f, 1.0f));
            f.particles->randomSeed[i] = uint32_t(random());
            f.particles->agePercent[i] = 100.0f * unit(random);
            f.particles->speedModifier[i] = 1.0f;
        }
        f.Step();
        const bool keys = c.keysOnly[0] || c.keysOnly[1] || c.keysOnly[2];
        ModuleToSimulationMatrix m;
        // The flags repeat the fixture's setup: a world-space simulation with curves in local
        // space.
        BuildModuleToSimulationSpaceMatrix(m, true, false, f.state.localToWorld, f.state.worldToLocal, f.state.emitterScale);
        const ParticleSystemParticles& p = *f.particles;
        for (size_t i = 0; i < count; ++i)
        {
            ParticleReference::Stream stream(p.randomSeed[i], kParticleRandomVelocity);
            // Drawn in stream order; the first goes to z and the third to x below.
            const float r1 = stream.Next(), r2 = stream.Next(), r3 = stream.Next();
            const float t = p.agePercent[i] * 0.01f;
            const float v[3] = {ParticleReference::CurveValue(f.module.x, t, r3, keys), ParticleReference::CurveValue(f.module.y, t, r2, keys),
                ParticleReference::CurveValue(f.module.z, t, r1, keys)};
            const float before[3] = {0.25f, -0.5f, 1.0f};
            for (int row = 0; row < 3; ++row)
            {
                // Summed in the order x, y, z, since an exact comparison of floats depends on the
                // order of the additions.
                const float added = m.columns[0][row] * v[0] + m.columns[1][row] * v[1] + m.columns[2][row] * v[2];
                EXPECT_EQ(before[row] + added, p.animatedVelocity[row][i]) << "particle " << i << " row " << row;
            }
            // The axes' switch to keys must not reach the modifier, which is dispatched by its own
            // kind; hence false here and not keys.
            const float expectedModifier =
                ParticleReference::CurveValue(modifier, t, ParticleReference::Random01(p.randomSeed[i], kParticleRandomSpeedModifier), false);
            EXPECT_EQ(expectedModifier, p.speedModifier[i]) << "particle " << i << ": stored unclamped";
        }
    }
}

// Covers the four combinations of simulation space and curve space, each with an expectation
// simple enough to work out by hand.
TEST(VelocityModule, SpacePairings)
{
    struct Case
    {
        const char* name;
        bool worldSimulation;
        bool worldCurves;
        Vector3f velocity;
        Vector3f scale;
        bool turned;
        Vector3f expected;
    };
    // A quarter turn about y takes x to -z, which gives the third row. The fourth goes the other
    // way through the inverse matrix, so a world -z arrives as x. In the second row the emitter
    // scale multiplies each axis: 1, 2, 3 becomes 2, 4, 6.
    const Case cases[] = {
        {"local and local adds the curves as they are", false, false, {1, 0, 0}, {1, 1, 1}, false, {1, 0, 0}},
        {"world and world doubles by the emitter scale", true, true, {1, 2, 3}, {2, 2, 2}, false, {2, 4, 6}},
        {"local curves in a world simulation turned about y", true, false, {1, 0, 0}, {1, 1, 1}, true, {0, 0, -1}},
        {"world curves in a local simulation turned about y", false, true, {0, 0, -1}, {1, 1, 1}, true, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VelocityFixture f;
        f.main.moveWithTransform = c.worldSimulation ? kParticleSimulationSpaceWorld : kParticleSimulationSpaceLocal;
        f.module.inWorldSpace = c.worldCurves;
        f.module.x.Reset(kMinMaxCurveScalar, c.velocity.x);
        f.module.y.Reset(kMinMaxCurveScalar, c.velocity.y);
        f.module.z.Reset(kMinMaxCurveScalar, c.velocity.z);
        f.state.emitterScale = c.scale;
        if (c.turned)
            SetRotation(f.state, Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        // Five particles fill one group and one lane of the next.
        for (int i = 0; i < 5; ++i)
            AddParticle(*f.particles, Vector3f(1, 2, 3), Vector3f(0, 0, 0));
        f.Step();
        for (size_t i = 0; i < 5; ++i)
        {
            // The quaternion's rounded components leave a small error, so this comparison allows a
            // tolerance.
            EXPECT_NEAR(0.0f, Magnitude(f.Animated(i) - c.expected), 1e-6f) << i;
            EXPECT_EQ(Vector3f(0, 0, 0), VelocityOf(*f.particles, i)) << "the step adds to the animated velocity only";
        }
    }
}

TEST(VelocityModule, CurvesInDifferentModesReportAndChangeNothing)
{
    VelocityFixture f;
    f.module.x.Reset(kMinMaxCurveScalar, 1.0f);
    // x and z are scalars and y is a curve, which is enough to stop the step.
    f.module.y.Reset(kMinMaxCurveCurve, 1.0f);
    // A step that went on to the modifiers would write 3 over the 1 set below.
    f.module.speedModifier.Reset(kMinMaxCurveScalar, 3.0f);
    f.particles->EnableSpeedModifier();
    for (int i = 0; i < 3; ++i)
        f.particles->speedModifier[AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0))] = 1.0f;
    // Has to exist before the steps, as it collects only what is logged while it is alive.
    LogTestCapture capture;
    f.Step();
    f.Step();
    int reports = 0;
    // The text is spelled out here, so a change to the message constant fails the test.
    for (const std::string& line : capture.ListenedTexts())
        reports += line.find("Particle Velocity curves must all be in the same mode") != std::string::npos ? 1 : 0;
    EXPECT_EQ(2, reports) << "once per step";
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Vector3f(0, 0, 0), f.Animated(i));
        EXPECT_EQ(1.0f, f.particles->speedModifier[i]);
    }
}

TEST(VelocityModule, DefaultsAddNothingAndARangeInsideGroupsLeavesTheRestAlone)
{
    VelocityFixture f;
    // Puts back the defaults and also undoes the fixture's SetEnabled, which is what the check on
    // GetEnabled below relies on.
    f.module.Reset();
    EXPECT_EQ(1.0f, f.module.speedModifier.scalar);
    EXPECT_EQ(kMinMaxCurveScalar, f.module.speedModifier.minMaxState);
    EXPECT_FALSE(f.module.inWorldSpace || f.module.GetEnabled());
    for (int i = 0; i < 10; ++i)
        AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    f.Step();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), f.Animated(i));
    f.module.x.Reset(kMinMaxCurveScalar, 1.0f);
    // The range begins in the middle of the first group and ends inside the second. Particles 0
    // and 1 and then 7 share a group with updated ones and must stay at 0; 8 and 9 lie in a group
    // that is not visited.
    f.module.Update(f.main, f.state, *f.particles, 2, 7);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(i >= 2 && i < 7 ? 1.0f : 0.0f, f.particles->animatedVelocity[0][i]) << i;
}

TEST(VelocityModule, ClosedFormOverAge)
{
    struct Case
    {
        const char* name;
        uint16_t xMode;
        float agePercent;
        float lifetime;
        float position;
        float velocity;
    };
    // First row: half of 4 s is 2 s, and at velocity 2 that is 4. Second row: the integral of t
    // from 0 to 1 is 0.5, times 2 s gives 1, while the velocity at the end is the curve's own
    // value, 1.
    const Case cases[] = {
        {"constant 2 at half a 4 s life", kMinMaxCurveScalar, 50.0f, 4.0f, 4.0f, 2.0f},
        {"straight curve 0 to 1 over a 2 s life at its end", kMinMaxCurveCurve, 100.0f, 2.0f, 1.0f, 1.0f},
        {"age 0 adds no displacement and the value at 0", kMinMaxCurveScalar, 0.0f, 3.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VelocityFixture f;
        if (c.xMode == kMinMaxCurveCurve)
        {
            f.module.x.Reset(kMinMaxCurveCurve, 1.0f);
            // Tangents of 1 at both keys make the curve a straight line, so its integral is
            // exactly t * t / 2.
            SetCurveKeysForMode(f.module.x, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)}, 0.0f);
        }
        else
            f.module.x.Reset(kMinMaxCurveScalar, 2.0f);
        // y stays a constant 0.5 under a curve-mode x: read in its own mode, never as a curve.
        f.module.y.Reset(kMinMaxCurveScalar, 0.5f);
        const size_t p = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        f.particles->agePercent[p] = c.agePercent;
        // The closed form takes the lifetime from this inverse, so it has to be set along with the
        // age.
        f.particles->invStartLifetime[p] = 1.0f / c.lifetime;
        f.module.UpdateProcedural(f.main, f.state, *f.particles);
        EXPECT_NEAR(c.position, f.particles->position[0][p], 1e-5f);
        EXPECT_NEAR(c.velocity, f.particles->animatedVelocity[0][p], 1e-5f);
        // Velocity times age in seconds: in the first case 0.5 * 2 s = 1.
        EXPECT_NEAR(0.5f * c.agePercent * 0.01f * c.lifetime, f.particles->position[1][p], 1e-5f);
        EXPECT_EQ(0.5f, f.particles->animatedVelocity[1][p]);
        EXPECT_EQ(0.0f, f.particles->position[2][p]);
    }
}

// Compares the integral with a sum of many small steps of Update, which ties the two paths
// together: the same draws, the same matrix and the same curve values.
TEST(VelocityModule, ClosedFormAgreesWithFineStepping)
{
    for (uint16_t mode : {uint16_t(kMinMaxCurveRandomBetweenScalars), uint16_t(kMinMaxCurveRandomBetweenCurves)})
    {
        SCOPED_TRACE(mode);
        VelocityFixture closed, stepped;
        for (VelocityFixture* f : {&closed, &stepped})
        {
            f->module.inWorldSpace = true;
            // Unequal scales with a 45 degree turn about z, so applying the two in the wrong order
            // would change the result.
            f->state.emitterScale = Vector3f(1, 2, 3);
            SetRotation(f->state, Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
            for (MinMaxCurve* c : {&f->module.x, &f->module.y, &f->module.z})
            {
                c->Reset(MinMaxCurveMode(mode), 2.0f);
                c->minScalar = -1.0f;
                if (c->UsesMaxCurve())
                    SetCurveKeysForMode(*c, {Keyframe(0.0f, 0.2f, 1.0f, 1.0f), Keyframe(1.0f, 1.2f, 1.0f, 1.0f)}, -0.5f);
            }
            const size_t p = AddParticle(*f->particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            // Both fixtures need the same seed, or each would draw its own velocities and the
            // paths could not be compared.
            f->particles->randomSeed[p] = 987654u;
            f->particles->invStartLifetime[p] = 0.5f;
        }
        // 2 s of life at 60 % age, stepped in 1200 midpoint steps.
        closed.particles->agePercent[0] = 60.0f;
        closed.module.UpdateProcedural(closed.main, closed.state, *closed.particles);
        const int steps = 1200;
        // 60 % of a 2 s life is 1.2 s, so a step is 0.001 s.
        const float dt = 1.2f / float(steps);
        Vector3f position(0, 0, 0);
        for (int s = 0; s < steps; ++s)
        {
            // The age in the middle of the step, in percent: over a 2 s life each second is 50 %.
            // The first step reads 0.0005 s, which is 0.025 %.
            stepped.particles->agePercent[0] = (float(s) + 0.5f) * dt * 50.0f;
            // Update adds to what is there, so without this the sum would count every earlier step
            // again.
            for (int c = 0; c < 3; ++c)
                stepped.particles->animatedVelocity[c][0] = 0.0f;
            stepped.Step();
            position += stepped.Animated(0) * dt;
        }
        // The tolerance takes in the rounding that builds up over 1200 additions.
        EXPECT_NEAR(0.0f, Magnitude(PositionOf(*closed.particles, 0) - position), 1e-3f);
    }
}

TEST(VelocityModule, DisplacementBounds)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        float minScalar;
        float scalar;
        bool world;
        Vector3f min;
        Vector3f max;
    };
    // A constant -2 over 5 s gives a box from -10 to 0 that includes the start, whereas 1 to 3
    // gives 5 to 15 without it. In the third row the quarter turn takes x to y, so the -10 moves
    // to y.
    const Case cases[] = {
        {"constant -2 over 5 s", kMinMaxCurveScalar, 0.0f, -2.0f, false, {-10, 0, 0}, {0, 0, 0}},
        {"between 1 and 3 over 5 s leaves 0 out", kMinMaxCurveRandomBetweenScalars, 1.0f, 3.0f, false, {5, 0, 0}, {15, 0, 0}},
        {"constant -2 in world space under a quarter turn about z", kMinMaxCurveScalar, 0.0f, -2.0f, true, {0, -10, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VelocityModule module(kMemParticles);
        module.x.Reset(MinMaxCurveMode(c.mode), c.scalar);
        module.x.minScalar = c.minScalar;
        module.inWorldSpace = c.world;
        Matrix4x4f m;
        // The translation must not appear in any box: a displacement is turned and scaled but
        // never moved.
        m.SetTRS(Vector3f(7, 8, 9), Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f), Vector3f(1, 1, 1));
        BoundsMinMax box;
        module.GetDisplacementBounds(box, m, 5.0f);
        EXPECT_NEAR(0.0f, Magnitude(box.m_Min - c.min), 1e-5f);
        EXPECT_NEAR(0.0f, Magnitude(box.m_Max - c.max), 1e-5f);
    }
}

TEST(VelocityModule, StoredFormRebuildsTheForms)
{
    VelocityModule stored(kMemParticles);
    // Fields are set away from their defaults, so one that was lost in the round trip would come
    // back different.
    stored.SetEnabled(true);
    stored.inWorldSpace = true;
    stored.y.Reset(kMinMaxCurveCurve, 2.0f);
    SetCurveKeysForMode(stored.y, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}, 0.0f);
    stored.speedModifier.Reset(kMinMaxCurveScalar, 0.25f);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(stored);
    VelocityModule loaded(kMemParticles);
    ReadThroughTransfer(loaded, bytes);
    EXPECT_TRUE(loaded.GetEnabled() && loaded.inWorldSpace);
    EXPECT_EQ(0.25f, loaded.speedModifier.scalar);
    // Stops the test here if the curve is absent, because the checks below dereference it.
    ASSERT_NE(nullptr, loaded.y.maxCurve);
    EXPECT_TRUE(loaded.y.GetPolynomialFormsUsable());
    // The keys are 1 throughout and the scalar is 2, so a form rebuilt after reading gives 2; the
    // scalar is part of the form.
    EXPECT_NEAR(2.0f, loaded.y.maxCurve->polynomial.Evaluate(0.5f), 1e-6f);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, stored, "Base");
    // The names in stored order, with the base class's enabled first.
    const char* const names[] = {"enabled", "x", "y", "z", "speedModifier", "inWorldSpace"};
    size_t n = 0;
    for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node), ++n)
    {
        // Guards the array access against a surplus field; the count after the loop catches a
        // missing one.
        ASSERT_LT(n, sizeof(names) / sizeof(names[0]));
        EXPECT_STREQ(names[n], TypeTreeFieldName(node));
    }
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), n);
}

TEST(VelocityModule, AnimatedProperties)
{
    EnsureEngineClassesNumbered();
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingVelocityModule);
    // The binding gets into the registry through a static object in the module's source, so null
    // here means that registration did not happen.
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    binding->RegisterProperties(entries);
    const char* const paths[] = {"VelocityModule.enabled", "VelocityModule.x.scalar", "VelocityModule.x.minScalar", "VelocityModule.y.scalar",
        "VelocityModule.y.minScalar", "VelocityModule.z.scalar", "VelocityModule.z.minScalar", "VelocityModule.speedModifier.scalar",
        "VelocityModule.speedModifier.minScalar"};
    ASSERT_EQ(sizeof(paths) / sizeof(paths[0]), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Animations find a property by the CRC of its path, so renaming a path would disconnect
        // existing clips.
        EXPECT_EQ(int32_t(ComputeCRC32(paths[i], std::strlen(paths[i]))), entries[i].key) << paths[i];
        EXPECT_EQ(int(i), entries[i].index);
        EXPECT_EQ(i == 0 ? &kTypeRecordBool : &kTypeRecordFloat, entries[i].type) << paths[i];
    }
    ParticleSystem system(kMemParticles);
    VelocityModule& velocity = system.GetModules().velocity;
    // Turning a float into a bool goes by magnitude with a small threshold: -0.5 counts as on and
    // 0.0005 as off.
    binding->SetFloatValue(system, 0, -0.5f);
    EXPECT_TRUE(velocity.GetEnabled());
    binding->SetFloatValue(system, 0, 0.0005f);
    EXPECT_FALSE(velocity.GetEnabled());
    // Index 8 is the last path, the speed modifier's minScalar, and index 6 below is z's
    // minScalar.
    binding->SetFloatValue(system, 8, -3.0f);
    EXPECT_EQ(-3.0f, velocity.speedModifier.minScalar);
    binding->SetFloatValue(system, 6, 4.5f);
    EXPECT_EQ(4.5f, binding->GetFloatValue(system, 6));
    // A curve-mode scalar write rebuilds the forms for the new scalar.
    velocity.z.Reset(kMinMaxCurveCurve, 1.0f);
    SetCurveKeysForMode(velocity.z, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}, 0.0f);
    // Index 5 is z's scalar. With keys of 1 the form has to read 3 afterwards; stale forms would
    // still give 1.
    binding->SetFloatValue(system, 5, 3.0f);
    EXPECT_NEAR(3.0f, velocity.z.maxCurve->polynomial.Evaluate(0.5f), 1e-6f);
    // Index 9 lies just past the table: reading it gives 0, and writing to it must do no harm.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 9));
    binding->SetFloatValue(system, 9, 1.0f);
}
