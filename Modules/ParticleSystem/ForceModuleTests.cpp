// The force over lifetime module: its step in every space pairing, its kernels against a scalar
// reference with both random orders, the per-frame stream's three steps per group, constant axes
// under a curve-mode x (no record read), the closed form over age against its exact values and
// against fine stepping, the displacement bounds and the animated properties.
#include "Modules/ParticleSystem/ForceModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace ParticleTest;

namespace
{
// Holds what a call to Update or IntegrateOverAge needs, so that tests that move particles set
// just what they vary. Those tests add particles at rest, run one call and compare velocity and
// position with hand-worked numbers or a scalar reference. The helpers below build a curve with
// its forms refreshed, reproduce a particle's three draws one at a time, and pose the emitter.
// Bounds, defaults and animated properties are checked on a module or a whole system without the
// fixture.
struct ForceFixture
{
    ForceFixture() : module(kMemParticles), main(kMemParticles), state(kMemParticles)
    {
        module.SetEnabled(true);
        // Matches the module's default local force, so without a pose a force of x stays on x.
        main.moveWithTransform = kParticleSimulationSpaceLocal;
    }
    void Step(float dt)
    {
        // The same step in each lane, so a particle's index has no effect on its result.
        const float steps[4] = {dt, dt, dt, dt};
        module.Update(main, state, *particles, 0, particles->GetParticleCount(), steps);
    }
    ForceModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    OwnedParticles particles;
};

// Sets the mode and scalar directly, leaving any other state of the curve in place, and refreshes
// last because the forms depend on both the keys and the scalar.
void MakeCurve(MinMaxCurve& curve, const std::vector<Keyframe>& keys, float scalar = 1.0f)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = scalar;
    SetKeys(curve.GetOrCreateMaxCurve()->curve, keys);
    curve.RefreshPolynomialForms();
}

// The three outputs of a generator seeded from word, as floats.
void ThreeDraws(uint32_t word, float out[3])
{
    RandomState s;
    s.InitState(word);
    // Keeps the low 23 bits and divides by their largest value, 8388607, so the results run from 0
    // to 1. The caller adds the module's random offset to the particle's seed before passing the
    // word in.
    for (int i = 0; i < 3; ++i)
        out[i] = float(s.Get() & 0x7FFFFFu) * 1.19209304e-7f;
}

void SetRotation(ParticleSystemRuntimeState& state, const Quaternionf& q)
{
    // The translation is deliberately not zero: a force is a direction, so an offset leaking into
    // a result would show up as a wrong velocity.
    state.localToWorld.SetTRS(Vector3f(3, 4, 5), q, Vector3f(1, 1, 1));
    // Both matrices must describe the same pose, since a case may use either direction.
    Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal);
}
} // namespace

TEST(ForceModule, StepInEverySpacePairing)
{
    struct Case
    {
        const char* name;
        bool worldSimulation;
        bool worldForce;
        Vector3f force;
        Vector3f scale;
        bool turned;
        Vector3f expected;
    };
    // Expected values are force times 0.1 s after the change of space. The quarter turn about y
    // takes +x to -z, so a local force of 1 on x becomes -0.1 on z. The inverse takes the world
    // force on -z back to +x, giving 0.1. Under scale 2 the force (1, 2, 3) becomes (2, 4, 6)
    // before the step.
    const Case cases[] = {
        {"x 10, local and local, dt 0.1 adds 1", false, false, {10, 0, 0}, {1, 1, 1}, false, {1, 0, 0}},
        {"world and world doubles by the emitter scale", true, true, {1, 2, 3}, {2, 2, 2}, false, {0.2f, 0.4f, 0.6f}},
        {"local force in a world simulation turned 90 degrees about y", true, false, {1, 0, 0}, {1, 1, 1}, true, {0, 0, -0.1f}},
        {"world force in a local simulation turned 90 degrees about y", false, true, {0, 0, -1}, {1, 1, 1}, true, {0.1f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceFixture f;
        f.main.moveWithTransform = c.worldSimulation ? kParticleSimulationSpaceWorld : kParticleSimulationSpaceLocal;
        f.module.inWorldSpace = c.worldForce;
        f.module.x.Reset(kMinMaxCurveScalar, c.force.x);
        f.module.y.Reset(kMinMaxCurveScalar, c.force.y);
        f.module.z.Reset(kMinMaxCurveScalar, c.force.z);
        f.state.emitterScale = c.scale;
        if (c.turned)
            SetRotation(f.state, Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        // Six particles fill one group and half of the next, so a partly used group is covered
        // too.
        for (int i = 0; i < 6; ++i)
            AddParticle(*f.particles, Vector3f(1, 2, 3), Vector3f(0, 0, 0));
        f.Step(0.1f);
        for (size_t p = 0; p < 6; ++p)
        {
            const Vector3f v = VelocityOf(*f.particles, p);
            // Walks the components by pointer, relying on x, y and z lying next to each other in
            // Vector3f.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((&c.expected.x)[k], (&v.x)[k], 1e-6f) << "particle " << p << " component " << k;
            EXPECT_EQ(Vector3f(1, 2, 3), PositionOf(*f.particles, p)) << "the step leaves positions alone";
        }
    }
}

TEST(ForceModule, KernelsMatchTheReferenceWithBothRandomOrders)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        bool threeKeys;
        bool manyKeys;
        bool perFrame;
    };
    // Three keys still fit the polynomial forms, while five keys push the module to the exact
    // kernel. The constant per-frame case checks that the stream moves although its values are
    // unused.
    const Case cases[] = {
        {"constant", kMinMaxCurveScalar, false, false, false},
        {"constant per frame", kMinMaxCurveScalar, false, false, true},
        {"two constants", kMinMaxCurveRandomBetweenScalars, false, false, false},
        {"two constants per frame", kMinMaxCurveRandomBetweenScalars, false, false, true},
        {"curve", kMinMaxCurveCurve, true, false, false},
        {"curve per frame", kMinMaxCurveCurve, true, false, true},
        {"two curves", kMinMaxCurveRandomBetweenCurves, true, false, false},
        {"two curves per frame", kMinMaxCurveRandomBetweenCurves, true, false, true},
        {"exact curve", kMinMaxCurveCurve, false, true, false},
        {"exact two curves per frame", kMinMaxCurveRandomBetweenCurves, false, true, true},
    };
    // A fixed seed makes the keys, ages and particle seeds the same on each run.
    std::mt19937 random(7177u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceFixture f;
        f.module.randomizePerFrame = c.perFrame;
        f.module.ResetRandom(99u);
        MinMaxCurve* axes[3] = {&f.module.x, &f.module.y, &f.module.z};
        for (int a = 0; a < 3; ++a)
        {
            MinMaxCurve& curve = *axes[a];
            // Each axis gets its own scalars, 2, 3 and 4 against minimums of -1, -2 and -3, so a
            // mix-up between axes cannot pass unnoticed.
            curve.Reset(MinMaxCurveMode(c.mode), 2.0f + float(a));
            curve.minScalar = -1.0f - float(a);
            std::vector<Keyframe> keys = {Keyframe(0.0f, unit(random), 0.5f, -0.5f), Keyframe(1.0f, unit(random), 1.0f, 0.0f)};
            // Inserted at position 1 to keep the keys in time order between 0 and 1.
            if (c.threeKeys)
                keys.insert(keys.begin() + 1, Keyframe(0.4f, unit(random), 0.0f, 0.0f));
            // Adds keys at 0.2, 0.4 and 0.6 for five in total.
            if (c.manyKeys)
                for (int k = 1; k <= 3; ++k)
                    keys.insert(keys.begin() + k, Keyframe(0.2f * float(k), unit(random) - 0.5f, 0.3f, 0.3f));
            SetCurveKeysForMode(curve, keys, -1.0f);
        }
        // Nine full groups and a tenth with one particle; the per-frame stream is still expected
        // to step three times for that last group.
        for (int i = 0; i < 37; ++i)
        {
            const size_t p = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            f.particles->agePercent[p] = 100.0f * unit(random);
            f.particles->randomSeed[p] = uint32_t(random());
        }
        // Copied before the step, so the reference starts from the same stream position as the
        // kernel.
        RandomSimd4 stream = f.module.random;
        f.Step(0.05f);
        const size_t count = f.particles->GetParticleCount();
        for (size_t g = 0; g < count; g += 4)
        {
            // The per-frame stream: three steps per group, lane k for particle g + k, x first.
            alignas(16) float frame[3][4];
            // Drawn in every case but used only by the per-frame ones.
            for (int d = 0; d < 3; ++d)
                _mm_store_ps(frame[d], stream.NextFloat4());
            // Stops at the particle count, as the last group's other three lanes hold no
            // particles.
            for (size_t k = 0; k < 4 && g + k < count; ++k)
            {
                const size_t p = g + k;
                float own[3];
                // The generator's word is the particle's seed plus the module's offset, the same
                // start the kernel's lanes use.
                ThreeDraws(f.particles->randomSeed[p] + kParticleRandomForce, own);
                // Without the stream, x takes the third draw and z the first.
                const float r[3] = {c.perFrame ? frame[0][k] : own[2], c.perFrame ? frame[1][k] : own[1], c.perFrame ? frame[2][k] : own[0]};
                const float t = f.particles->agePercent[p] * 0.01f;
                for (int a = 0; a < 3; ++a)
                {
                    const MinMaxCurve& curve = *axes[a];
                    float force;
                    if (c.mode == kMinMaxCurveScalar)
                        force = curve.scalar;
                    else if (c.mode == kMinMaxCurveRandomBetweenScalars)
                        force = curve.minScalar + (curve.scalar - curve.minScalar) * r[a];
                    else
                    {
                        const bool forms = !c.manyKeys;
                        // The polynomial includes the scalar, while the keyed curve has to be
                        // multiplied by it.
                        const float hi = forms ? curve.maxCurve->polynomial.Evaluate(t) : curve.maxCurve->curve.Evaluate(t) * curve.scalar;
                        // A single curve has no minimum to read, so the reference must not touch
                        // minCurve in that mode.
                        const float lo = c.mode == kMinMaxCurveCurve ? hi
                                                                     : (forms ? curve.minCurve->polynomial.Evaluate(t) : curve.minCurve->curve.Evaluate(t) * curve.scalar);
                        force = c.mode == kMinMaxCurveCurve ? hi : lo + (hi - lo) * r[a];
                    }
                    // The particles started at rest, so velocity is the force times 0.05. The
                    // relative part of the tolerance allows for larger forces.
                    EXPECT_NEAR(force * 0.05f, f.particles->velocity[a][p], 1e-6f + 1e-6f * std::fabs(force)) << "particle " << p << " axis " << a;
                }
            }
        }
        // Comparing the whole state catches a surplus draw as well as a missing one, even where
        // the velocities agree.
        if (c.perFrame)
            EXPECT_EQ(0, std::memcmp(stream.state, f.module.random.state, sizeof(stream.state))) << "three steps per group, none more";
    }
}

TEST(ForceModule, ConstantAxesUnderACurveXReadTheirOwnMode)
{
    struct Case
    {
        const char* name;
        bool staleRecord;
        bool manyKeys;
    };
    // None of the cases has forms on all three axes, so each goes through the exact kernel, whose
    // axes read their own modes.
    const Case cases[] = {
        {"y constant without records, forms usable on x only", false, false},
        {"y constant with a stale curve left from a curve mode", true, false},
        {"y constant without records under an exact x", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceFixture f;
        // Flat keys of 1 make x a force of exactly 1 at any age, leaving y and z as the values in
        // question.
        std::vector<Keyframe> keys = {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)};
        if (c.manyKeys)
            for (int k = 1; k <= 3; ++k)
                keys.insert(keys.begin() + k, Keyframe(0.25f * float(k), 1.0f, 0.0f, 0.0f));
        MakeCurve(f.module.x, keys);
        if (c.staleRecord)
        {
            // The curve holds 50 so that reading it by mistake would add 25 to y in half a second
            // instead of 1.
            MakeCurve(f.module.y, {Keyframe(0.0f, 50.0f, 0.0f, 0.0f), Keyframe(1.0f, 50.0f, 0.0f, 0.0f)});
            // Changes just the mode, so the curve's record stays behind as it does after a switch
            // of modes.
            f.module.y.minMaxState = kMinMaxCurveScalar;
            f.module.y.scalar = 2.0f;
            f.module.y.RefreshPolynomialForms();
        }
        else
        {
            f.module.y.Reset(kMinMaxCurveScalar, 2.0f);
            // Makes sure the case really has no record to fall back on.
            ASSERT_EQ(nullptr, f.module.y.maxCurve);
        }
        // Equal bounds make the random value irrelevant, so z has an exact answer even though it
        // goes through the two-constants path.
        f.module.z.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
        f.module.z.minScalar = 3.0f;
        for (int i = 0; i < 5; ++i)
            AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        f.Step(0.5f);
        // Forces of 1, 2 and 3 over 0.5 s give 0.5, 1 and 1.5.
        for (size_t p = 0; p < 5; ++p)
            EXPECT_NEAR(0.0f, Magnitude(VelocityOf(*f.particles, p) - Vector3f(0.5f, 1.0f, 1.5f)), 1e-5f) << p;
        // The closed form reads the same constants.
        ParticleSystemParticles& particles = *f.particles;
        for (size_t p = 0; p < 5; ++p)
        {
            // Clears what the step added, so the closed form starts from rest.
            particles.velocity[0][p] = particles.velocity[1][p] = particles.velocity[2][p] = 0.0f;
            // Half of a 2 s life is one second of force, so the expected velocity equals the
            // forces themselves.
            particles.agePercent[p] = 50.0f;
            particles.invStartLifetime[p] = 0.5f;
        }
        f.module.IntegrateOverAge(f.main, f.state, particles);
        for (size_t p = 0; p < 5; ++p)
            EXPECT_NEAR(0.0f, Magnitude(VelocityOf(particles, p) - Vector3f(1.0f, 2.0f, 3.0f)), 1e-4f) << p;
    }
}

TEST(ForceModule, ClosedFormOverAge)
{
    struct Case
    {
        const char* name;
        bool curve;
        float lifetime;
        float agePercent;
        float velocity;
        float position;
    };
    // The first case has 2 s of acceleration 2, which gives velocity 4 and distance 0.5 * 2 * 4 =
    // 4. For the curve the force equals t, whose integral at 1 is 1/2 and whose double integral is
    // 1/6. At age 0 both integrals are 0 whatever the lifetime.
    const Case cases[] = {
        {"x constant 2 at half a 4 s life", false, 4.0f, 50.0f, 4.0f, 4.0f},
        {"straight curve 0 to 1 over a 1 s life at its end", true, 1.0f, 100.0f, 0.5f, 1.0f / 6.0f},
        {"at age 0 nothing moves", true, 3.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceFixture f;
        if (c.curve)
            MakeCurve(f.module.x, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
        else
            f.module.x.Reset(kMinMaxCurveScalar, 2.0f);
        const size_t p = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        f.particles->agePercent[p] = c.agePercent;
        f.particles->invStartLifetime[p] = 1.0f / c.lifetime;
        f.module.IntegrateOverAge(f.main, f.state, *f.particles);
        EXPECT_NEAR(c.velocity, f.particles->velocity[0][p], 1e-5f);
        EXPECT_NEAR(c.position, f.particles->position[0][p], 1e-5f);
        // The untouched axes are zero constants, so under a curve x they must add exactly nothing.
        EXPECT_EQ(0.0f, f.particles->velocity[1][p]);
        EXPECT_EQ(0.0f, f.particles->position[2][p]);
    }
}

TEST(ForceModule, ClosedFormAgreesWithFineStepping)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        std::vector<Keyframe> keys;
    };
    // The cases reach every kind of ForceAxisIntegral: constant, two constants, two-segment and
    // segmented. The last one has no key at 0 or 1, so the stretches before the first and after
    // the last key count too.
    const std::vector<Case> cases = {
        {"constant", kMinMaxCurveScalar, {}},
        {"two constants", kMinMaxCurveRandomBetweenScalars, {}},
        {"two keys", kMinMaxCurveCurve, {Keyframe(0.0f, -1.0f, 2.0f, 2.0f), Keyframe(1.0f, 2.0f, -1.0f, -1.0f)}},
        {"three keys", kMinMaxCurveCurve, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(0.3f, 3.0f, 0.0f, 0.0f), Keyframe(1.0f, -2.0f, 1.0f, 1.0f)}},
        {"five keys (segmented)", kMinMaxCurveCurve,
            {Keyframe(0.0f, 0.5f, 0.0f, 0.0f), Keyframe(0.2f, 2.0f, 1.0f, 1.0f), Keyframe(0.5f, -1.0f, 0.0f, 0.0f), Keyframe(0.7f, 1.5f, -2.0f, -2.0f),
                Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}},
        {"two random curves", kMinMaxCurveRandomBetweenCurves, {Keyframe(0.0f, 2.0f, -1.0f, -1.0f), Keyframe(1.0f, 0.0f, 0.0f, 0.0f)}},
        {"keys inside (0, 1) with flat ends", kMinMaxCurveCurve, {Keyframe(0.2f, 1.0f, 0.0f, 0.0f), Keyframe(0.8f, 3.0f, 0.0f, 0.0f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceFixture f;
        MinMaxCurve& x = f.module.x;
        x.Reset(MinMaxCurveMode(c.mode), 1.5f);
        // Gives the two-constants case a range across zero, from -0.5 to 1.5.
        x.minScalar = -0.5f;
        SetCurveKeysForMode(x, c.keys, -2.0f);
        const float lifetimes[] = {0.7f, 2.0f, 5.0f};
        const float ages[] = {30.0f, 65.0f, 100.0f};
        for (float lifetime : lifetimes)
            for (float age : ages)
            {
                // Empties the set first, so each pair of lifetime and age starts again from one
                // particle at rest.
                f.particles->Resize(0);
                const size_t p = AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
                f.particles->randomSeed[p] = 4242u;
                f.particles->agePercent[p] = age;
                f.particles->invStartLifetime[p] = 1.0f / lifetime;
                f.module.IntegrateOverAge(f.main, f.state, *f.particles);
                float draws[3];
                // The reference uses the third of these draws, which is the one the module gives
                // to x.
                ThreeDraws(4242u + kParticleRandomForce, draws);
                // 10^4 steps of the same particle, velocity by the force, position by the
                // trapezoid of the velocity.
                const int steps = 10000;
                // The stepping ends at the particle's age as a fraction of its life, not at the
                // end of its life.
                const double end = double(age) * 0.01;
                double v = 0.0, position = 0.0;
                for (int i = 0; i < steps; ++i)
                {
                    const double t0 = end * i / steps, t1 = end * (i + 1) / steps;
                    // Sampling at the middle of a step leaves a smaller error than sampling at its
                    // start, so 10000 steps are enough for the tolerance.
                    const double tm = 0.5 * (t0 + t1);
                    const double force = x.Evaluate(float(tm), draws[2]);
                    // Turns normalised age into seconds: a whole 5 s life in 10000 steps makes
                    // each one 0.0005 s.
                    const double dt = (t1 - t0) * lifetime;
                    const double next = v + force * dt;
                    // Needs the velocity both before and after the step, so v is replaced only
                    // afterwards.
                    position += 0.5 * (v + next) * dt;
                    v = next;
                }
                // A relative error with a floor of 0.05 on the divisor, since some curves bring
                // the velocity close to zero, where a plain ratio would blow up.
                const double vError = std::fabs(f.particles->velocity[0][p] - v) / std::fmax(std::fabs(v), 0.05);
                const double pError = std::fabs(f.particles->position[0][p] - position) / std::fmax(std::fabs(position), 0.05);
                EXPECT_LT(vError, 1e-3) << "lifetime " << lifetime << " age " << age << ": " << f.particles->velocity[0][p] << " stepped " << v;
                EXPECT_LT(pError, 1e-3) << "lifetime " << lifetime << " age " << age << ": " << f.particles->position[0][p] << " stepped " << position;
            }
    }
}

TEST(ForceModule, DisplacementBounds)
{
    struct Case
    {
        const char* name;
        bool world;
        Vector3f min;
        Vector3f max;
    };
    // A constant 5 over 2 s travels 0.5 * 5 * 4 = 10. The box starts at 0 because the particle
    // begins undisplaced. A quarter turn about z carries +x to +y, so the world-space box extends
    // along y.
    const Case cases[] = {
        {"x constant 5 over a 2 s life", false, {0, 0, 0}, {10, 0, 0}},
        {"the same in world space under a quarter turn about z", true, {0, 0, 0}, {0, 10, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForceModule module(kMemParticles);
        module.x.Reset(kMinMaxCurveScalar, 5.0f);
        module.inWorldSpace = c.world;
        Matrix4x4f m;
        // The offset (7, 8, 9) must not appear in the result, since a displacement has no
        // position.
        m.SetTRS(Vector3f(7, 8, 9), Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f), Vector3f(1, 1, 1));
        BoundsMinMax box;
        module.GetDisplacementBounds(box, m, 2.0f);
        EXPECT_NEAR(0.0f, Magnitude(box.m_Min - c.min), 1e-5f);
        EXPECT_NEAR(0.0f, Magnitude(box.m_Max - c.max), 1e-5f);
    }
}

TEST(ForceModule, DefaultsAndTheStream)
{
    ForceModule module(kMemParticles);
    for (int k = 0; k < 4; ++k)
    {
        // Each word after the first is the previous one times 1812433253 plus 1, modulo 2^32: 0
        // gives 1, 1 gives 1812433254, and that gives 1900727103. The constructor repeats this
        // column in all four lanes.
        EXPECT_EQ(0u, module.random.state[k]);
        EXPECT_EQ(1u, module.random.state[4 + k]);
        EXPECT_EQ(1812433254u, module.random.state[8 + k]);
        EXPECT_EQ(1900727103u, module.random.state[12 + k]);
    }
    module.ResetRandom(0u);
    // After a reset even seed 0 has distinct lanes, 367 apart; the first word of a lane is its
    // seed.
    const uint32_t seeds[4] = {0u, 367u, 734u, 1101u};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(seeds[k], module.random.state[k]);
    EXPECT_EQ(kMinMaxCurveScalar, module.x.minMaxState);
    EXPECT_EQ(0.0f, module.z.scalar);
    EXPECT_FALSE(module.inWorldSpace || module.randomizePerFrame || module.GetEnabled());
}

TEST(ForceModule, AnimatedProperties)
{
    EnsureEngineClassesNumbered();
    // Found through the registry, so this also covers the static registration in the module's
    // source.
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingForceModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    binding->RegisterProperties(entries);
    ASSERT_EQ(size_t(8), entries.size());
    // Spelled out again instead of shared with the module, so that a renamed or reordered path
    // fails here.
    const char* const paths[8] = {"ForceModule.enabled", "ForceModule.x.scalar", "ForceModule.x.minScalar", "ForceModule.y.scalar",
        "ForceModule.y.minScalar", "ForceModule.z.scalar", "ForceModule.z.minScalar", "ForceModule.randomizePerFrame"};
    for (int i = 0; i < 8; ++i)
    {
        // An entry's key is the CRC32 of its path, so renaming a path changes the key.
        EXPECT_EQ(int32_t(ComputeCRC32(paths[i], std::strlen(paths[i]))), entries[i].key) << paths[i];
        EXPECT_EQ(i, entries[i].index);
        EXPECT_EQ(i == 0 || i == 7 ? &kTypeRecordBool : &kTypeRecordFloat, entries[i].type) << paths[i];
    }
    ParticleSystem system(kMemParticles);
    ForceModule& force = system.GetModules().force;
    // Index 4 is the even half of y's pair, its minScalar.
    binding->SetFloatValue(system, 4, 3.0f);
    EXPECT_EQ(3.0f, force.y.minScalar);
    binding->SetFloatValue(system, 5, -7.0f);
    EXPECT_EQ(-7.0f, binding->GetFloatValue(system, 5)) << "unclamped";
    binding->SetFloatValue(system, 7, 1.0f);
    EXPECT_TRUE(force.randomizePerFrame);
    // A curve-mode scalar write rebuilds the forms for the new scalar.
    MakeCurve(force.x, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    // The keys are flat at 1, so the rebuilt form must read 4 at any age; a stale one would still
    // read 1.
    binding->SetFloatValue(system, 1, 4.0f);
    EXPECT_NEAR(4.0f, force.x.maxCurve->polynomial.Evaluate(0.5f), 1e-6f);
    // Index 8 is one past the last property and must read as 0 without touching a curve.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 8));
}

TEST(ForceModule, ARangeInsideGroupsLeavesTheOtherParticlesAlone)
{
    ForceFixture f;
    f.module.x.Reset(kMinMaxCurveScalar, 10.0f);
    // Four full groups, of which the range below cuts into the second and the third and leaves the
    // first and last alone.
    for (int i = 0; i < 16; ++i)
        AddParticle(*f.particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Lane k of each group steps 0.1 (k + 1) seconds.
    const float steps[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The range 5 to 11 begins at lane 1 of one group and stops after lane 2 of the next, so
    // masking is tested at both ends.
    f.module.Update(f.main, f.state, *f.particles, 5, 11, steps);
    for (size_t p = 0; p < 16; ++p)
    {
        // Particle 5 sits in lane 1 and gains 10 * 0.2 = 2; particle 10 sits in lane 2 and gains
        // 3. Particles 4 and 11 share those groups and must stay at rest.
        const float expected = p >= 5 && p < 11 ? 10.0f * steps[p % 4] : 0.0f;
        EXPECT_NEAR(expected, f.particles->velocity[0][p], 1e-6f) << p;
    }
}
