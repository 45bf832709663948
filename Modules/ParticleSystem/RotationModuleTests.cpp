// The two rotation modules: the step into angularVelocity with the shared direction sign, every
// curve kind against a scalar reference over random particles, separate axes, the closed form over
// age, the speed mapping of rotation by speed with its range clamps, and both modules' animated
// properties.
#include "Modules/ParticleSystem/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/RotationModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace ParticleTest;

namespace
{
// Checks both rotation modules against expected values worked out one particle at a time in plain
// scalar code. Sign repeats the direction rule: a particle turns forward only if its random number
// is strictly above the threshold. RotationParticles supplies particles whose angular velocity and
// rotation start at zero, so what a module adds can be read directly from the arrays. The tests
// run the step and the closed form, then the stored form and the animated properties.
float Sign(uint32_t seed, float threshold)
{
    return threshold < ParticleRandom01(seed + kParticleRandomRotationSign) ? 1.0f : -1.0f;
}

// Particles with the arrays the rotation modules write to; x and y exist for tests that ask for
// three axes.
struct RotationParticles
{
    explicit RotationParticles(size_t count, bool threeAxes = false)
    {
        // The step returns at once without these arrays, and the tests would then see nothing but
        // zeros.
        particles->EnableAngularVelocity();
        if (threeAxes)
            particles->Enable3DRotation();
        for (size_t i = 0; i < count; ++i)
        {
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            for (int c = 0; c < 3; ++c)
                if (c == 2 || threeAxes)
                {
                    // The modules add to what is there, so the expected values hold only from a
                    // known zero.
                    particles->angularVelocity[c][i] = 0.0f;
                    particles->rotation[c][i] = 0.0f;
                }
        }
    }
    OwnedParticles particles;
};

void MakeStraightCurve(MinMaxCurve& curve, float scalar = 1.0f)
{
    // Keys (0, 0) and (1, 1) with slope 1 at both ends give a straight line, so the curve's value
    // is its time times scalar and a test can read the time from the result.
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = scalar;
    SetKeys(curve.GetOrCreateMaxCurve()->curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    // Comes last because the forms depend on both the keys and the scalar set above.
    curve.RefreshPolynomialForms();
}
} // namespace

TEST(RotationModule, StepAddsTheSignedAngularVelocity)
{
    struct Case
    {
        const char* name;
        float threshold;
    };
    // At threshold 1 no random number is strictly greater, so the sign is -1 throughout; at 0 it
    // is +1 unless the number is exactly 0.
    const Case cases[] = {{"defaults, direction 0", 0.0f}, {"direction 0.5", 0.5f}, {"direction 1 turns every particle back", 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RotationModule module(kMemParticles);
        // Thirteen particles fill three groups of four and one lane of a fourth, so the partly
        // used last group is covered too.
        RotationParticles set(13);
        ParticleSystemParticles& p = *set.particles;
        // The product is cut to 32 bits, which spreads the seeds widely and gives the middle
        // threshold both signs to deal with.
        for (size_t i = 0; i < 13; ++i)
            p.randomSeed[i] = uint32_t(i * 2654435761u);
        module.UpdateAngularVelocity(p, c.threshold, 0, 13);
        for (size_t i = 0; i < 13; ++i)
        {
            const float sign = Sign(p.randomSeed[i], c.threshold);
            if (c.threshold >= 1.0f)
                EXPECT_EQ(-1.0f, sign);
            // Exact comparison is sound here: multiplying by 1 or -1 does not round, and the sum
            // starts at zero.
            EXPECT_EQ(0.7853982f * sign, p.angularVelocity[2][i]) << i;
        }
    }
}

TEST(RotationModule, KernelsMatchTheReferenceOverRandomParticles)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        // Keys placed between the first and the last one; the count decides which evaluation path
        // a curve takes.
        int extraKeys;
    };
    // One inner key leaves two segments, which the polynomial forms can hold. Three inner keys
    // make four segments, so those cases go through the keys.
    const Case cases[] = {
        {"constant", kMinMaxCurveScalar, 0},
        {"two constants", kMinMaxCurveRandomBetweenScalars, 0},
        {"curve through its forms", kMinMaxCurveCurve, 1},
        {"two curves through their forms", kMinMaxCurveRandomBetweenCurves, 1},
        {"curve through its keys", kMinMaxCurveCurve, 3},
        {"two curves through their keys", kMinMaxCurveRandomBetweenCurves, 3},
    };
    // The fixed seed makes a failure repeatable. The generator runs on through the cases, so
    // reordering or adding cases changes the values later ones draw.
    std::mt19937 random(31337u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        for (bool bySpeed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (bySpeed ? ", by speed" : ", over lifetime"));
            RotationModule overLife(kMemParticles);
            RotationBySpeedModule speed(kMemParticles);
            // Speeds below reach at most sqrt(3² + 3²), about 4.24, which maps to (4.24 - 1) / 4 =
            // 0.81. Speeds under 1 exercise the clamp at 0.
            speed.range = Vector2f(1.0f, 5.0f);
            MinMaxCurve& curve = bySpeed ? speed.curve : overLife.curve;
            curve.Reset(MinMaxCurveMode(c.mode), 3.0f);
            // Set after Reset, which gives the mode and the scalar 3; random constants then lie
            // between -1 and 3.
            curve.minScalar = -1.0f;
            std::vector<Keyframe> keys = {Keyframe(0.0f, unit(random), 0.3f, 0.3f), Keyframe(1.0f, unit(random), -1.0f, -1.0f)};
            // Spaces the inner keys evenly, at 0.25, 0.5 and 0.75 for three of them. Inserting the
            // k-th at position k keeps the keys in time order.
            for (int k = 1; k <= c.extraKeys; ++k)
                keys.insert(keys.begin() + k, Keyframe(float(k) / float(c.extraKeys + 1), unit(random) - 0.5f, 0.0f, 0.0f));
            SetCurveKeysForMode(curve, keys, -1.0f);
            // With 29 particles and the range [2, 27), neither end of the range falls on a
            // multiple of four.
            const size_t count = 29;
            RotationParticles set(count);
            ParticleSystemParticles& p = *set.particles;
            for (size_t i = 0; i < count; ++i)
            {
                p.randomSeed[i] = uint32_t(random());
                p.agePercent[i] = 100.0f * unit(random);
                // The velocity and the animated velocity lie on different axes, so a kernel that
                // left one out would compute the wrong speed.
                p.velocity[0][i] = 6.0f * unit(random) - 3.0f;
                p.animatedVelocity[1][i] = 3.0f * unit(random);
            }
            const float threshold = 0.4f;
            // A range starting and ending inside groups leaves the lanes outside it alone.
            const size_t first = 2, end = count - 2;
            if (bySpeed)
                speed.UpdateAngularVelocity(p, threshold, first, end);
            else
                overLife.UpdateAngularVelocity(p, threshold, first, end);
            const Vector2f mapping = RangeToScaleOffset(speed.range);
            for (size_t i = 0; i < count; ++i)
            {
                // Lanes that share a group with the range but lie outside it must keep the zero
                // they started with.
                if (i < first || i >= end)
                {
                    EXPECT_EQ(0.0f, p.angularVelocity[2][i]) << i;
                    continue;
                }
                float t = p.agePercent[i] * 0.01f;
                if (bySpeed)
                {
                    const float vx = p.velocity[0][i] + p.animatedVelocity[0][i], vy = p.velocity[1][i] + p.animatedVelocity[1][i],
                                vz = p.velocity[2][i] + p.animatedVelocity[2][i];
                    // Speed is the length of the summed velocities, scaled, offset and then
                    // clamped to [0, 1]: speed 3 in the range (1, 5) gives 0.5.
                    t = std::fmin(1.0f, std::fmax(0.0f, std::sqrt((vx * vx + vy * vy) + vz * vz) * mapping.x + mapping.y));
                }
                // Each module adds its own offset to the seed, so the two draw their blends
                // separately for the same particle.
                const float r = ParticleRandom01(p.randomSeed[i] + (bySpeed ? kParticleRandomRotationBySpeed : kParticleRandomRotation));
                float value;
                const bool forms = c.extraKeys < 2;
                switch (c.mode)
                {
                    case kMinMaxCurveScalar: value = curve.scalar; break;
                    // With constants -1 and 3, r = 0.25 gives 4 * 0.25 - 1 = 0.
                    case kMinMaxCurveRandomBetweenScalars: value = (curve.scalar - curve.minScalar) * r + curve.minScalar; break;
                    default:
                    {
                        // The polynomial already carries the scalar, whereas the keyed curve has
                        // to be multiplied by it. Scaling both would count it twice.
                        const float hi = forms ? curve.maxCurve->polynomial.Evaluate(t) : curve.maxCurve->curve.Evaluate(t) * curve.scalar;
                        const float lo = c.mode == kMinMaxCurveCurve
                            ? hi
                            : (forms ? curve.minCurve->polynomial.Evaluate(t) : curve.minCurve->curve.Evaluate(t) * curve.scalar);
                        value = c.mode == kMinMaxCurveCurve ? hi : (hi - lo) * r + lo;
                    }
                }
                const float expected = value * Sign(p.randomSeed[i], threshold);
                // The tolerance grows with the value, as float rounding does: 8e-6 for an expected
                // 3, and never under 2e-6 near zero.
                EXPECT_NEAR(expected, p.angularVelocity[2][i], 2e-6f * (1.0f + std::fabs(expected))) << i;
            }
        }
    }
}

TEST(RotationModule, SeparateAxes)
{
    struct Case
    {
        bool separate;
        Vector3f expected;
    };
    // Without separate axes, the x and y constants 1 and 2 must leave no trace.
    const Case cases[] = {{false, {0, 0, 3}}, {true, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.separate ? "separate axes" : "z alone");
        RotationModule module(kMemParticles);
        module.separateAxes = c.separate;
        module.x.Reset(kMinMaxCurveScalar, 1.0f);
        module.y.Reset(kMinMaxCurveScalar, 2.0f);
        module.curve.Reset(kMinMaxCurveScalar, 3.0f);
        // Both cases have the 3D arrays, which leaves separateAxes as the only difference between
        // them.
        RotationParticles set(6, true);
        ParticleSystemParticles& p = *set.particles;
        // The step writes angularVelocity and the closed form rotation, so one set of particles
        // can check both without interference.
        module.UpdateAngularVelocity(p, 0.0f, 0, 6);
        module.IntegrateOverAge(p, 0.0f);
        for (size_t i = 0; i < 6; ++i)
            for (int a = 0; a < 3; ++a)
            {
                const float sign = Sign(p.randomSeed[i], 0.0f);
                EXPECT_EQ((&c.expected.x)[a] * sign, p.angularVelocity[a][i]) << "particle " << i << " axis " << a;
                // Age 10 % of a 5 s life: half a second at the constant.
                EXPECT_NEAR((&c.expected.x)[a] * 0.5f * sign, p.rotation[a][i], 1e-5f) << "particle " << i << " axis " << a;
            }
    }
}

TEST(RotationModule, ClosedFormOverAge)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        float lifetime;
        float agePercent;
        float expected;
    };
    // The straight curve integrates to t² / 2: at the end of a 2 s life that is 0.5 * 2 = 1. The
    // -1 of the last case is not used; its expectation depends on each particle's random number
    // and is computed in the loop.
    const Case cases[] = {
        {"scalar 2 at half of a 4 s life", kMinMaxCurveScalar, 4.0f, 50.0f, 4.0f},
        {"straight curve over a 2 s life at its end", kMinMaxCurveCurve, 2.0f, 100.0f, 1.0f},
        {"straight curve at age 0", kMinMaxCurveCurve, 2.0f, 0.0f, 0.0f},
        {"two constants 1 and 3", kMinMaxCurveRandomBetweenScalars, 1.0f, 100.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RotationModule module(kMemParticles);
        if (c.mode == kMinMaxCurveCurve)
            MakeStraightCurve(module.curve);
        else
            module.curve.Reset(MinMaxCurveMode(c.mode), c.mode == kMinMaxCurveScalar ? 2.0f : 3.0f);
        // Set for each case, but only the two-constant mode reads it.
        module.curve.minScalar = 1.0f;
        RotationParticles set(5);
        ParticleSystemParticles& p = *set.particles;
        for (size_t i = 0; i < 5; ++i)
        {
            p.agePercent[i] = c.agePercent;
            // The closed form takes the lifetime from this inverse, so the case's lifetime is
            // stored as 1 / lifetime.
            p.invStartLifetime[i] = 1.0f / c.lifetime;
            p.randomSeed[i] = uint32_t(1000 + 77 * i);
        }
        module.IntegrateOverAge(p, 0.3f);
        for (size_t i = 0; i < 5; ++i)
        {
            const float sign = Sign(p.randomSeed[i], 0.3f);
            float expected = c.expected;
            // The blend between 1 and 3 is 1 + 2r. Life is 1 s and age 100 %, so the integral
            // equals the constant itself.
            if (c.mode == kMinMaxCurveRandomBetweenScalars)
                expected = 1.0f + 2.0f * ParticleRandom01(p.randomSeed[i] + kParticleRandomRotation);
            EXPECT_NEAR(expected * sign, p.rotation[2][i], 1e-5f) << i;
        }
    }
}

TEST(RotationBySpeedModule, SpeedRangeMapsToCurveTime)
{
    struct Case
    {
        Vector2f range;
        float speed;
        float time;
    };
    // The first three cases lie below, inside and above an ascending range. The others reverse the
    // ends, so time falls from 1 at speed 2 to 0 at speed 4 and stays at 0 beyond.
    const Case cases[] = {
        {{2, 4}, 1.0f, 0.0f}, {{2, 4}, 3.0f, 0.5f}, {{2, 4}, 9.0f, 1.0f},
        {{4, 2}, 2.0f, 1.0f}, {{4, 2}, 3.0f, 0.5f}, {{4, 2}, 4.0f, 0.0f}, {{4, 2}, 6.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range (" << c.range.x << ", " << c.range.y << "), speed " << c.speed);
        RotationBySpeedModule module(kMemParticles);
        module.range = c.range;
        // Scalar 2 doubles the line, so the expected angular velocity is twice the curve time.
        MakeStraightCurve(module.curve, 2.0f);
        RotationParticles set(1);
        ParticleSystemParticles& p = *set.particles;
        // Velocity and animated velocity that together move at the speed.
        p.velocity[0][0] = c.speed * 0.8f;
        // The factors 0.8 and 0.6 on perpendicular axes give a length of exactly one speed, since
        // 0.64 + 0.36 = 1.
        p.animatedVelocity[2][0] = c.speed * 0.6f;
        module.UpdateAngularVelocity(p, 0.0f, 0, 1);
        EXPECT_NEAR(2.0f * c.time * Sign(p.randomSeed[0], 0.0f), p.angularVelocity[2][0], 1e-5f);
    }
}

TEST(RotationBySpeedModule, StoredRangeAndDefaults)
{
    RotationBySpeedModule module(kMemParticles);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), module.range);
    EXPECT_EQ(0.7853982f, module.curve.scalar);
    EXPECT_FALSE(module.separateAxes || module.GetEnabled());
    // The bad range is patched into the bytes because Transfer clamps when writing as well, so a
    // module could not store a negative end itself.
    std::vector<uint8_t> bytes = WriteThroughTransfer(module);
    const float raw[2] = {-3.0f, 2.0f};
    // The range is the last thing stored, two floats in the final 8 bytes; a field added after it
    // would make this overwrite the wrong data.
    std::memcpy(bytes.data() + bytes.size() - 8, raw, 8);
    RotationBySpeedModule loaded(kMemParticles);
    ReadThroughTransfer(loaded, bytes);
    // Only the negative end changes: (-3, 2) loads as (0, 2).
    EXPECT_EQ(Vector2f(0.0f, 2.0f), loaded.range);
}

TEST(RotationModules, AnimatedProperties)
{
    EnsureEngineClassesNumbered();
    struct Case
    {
        ParticleModuleBindingSlot slot;
        const char* path;
        int index;
        float written;
        float read;
    };
    // Written and read values differ where a setter converts: 0.5 turns a module on and reads back
    // as 1, 0.0005 is too small to count as true, and a range end of -1 is clamped to 0. The
    // negative scalars come back unchanged.
    const Case cases[] = {
        {kParticleBindingRotationModule, "RotationModule.enabled", 0, 0.5f, 1.0f},
        {kParticleBindingRotationModule, "RotationModule.x.minScalar", 2, -4.0f, -4.0f},
        {kParticleBindingRotationModule, "RotationModule.curve.scalar", 5, -1.0f, -1.0f},
        {kParticleBindingRotationModule, "RotationModule.curve.minScalar", 6, 2.0f, 2.0f},
        {kParticleBindingRotationBySpeedModule, "RotationBySpeedModule.enabled", 0, 0.0005f, 0.0f},
        {kParticleBindingRotationBySpeedModule, "RotationBySpeedModule.y.scalar", 3, 9.0f, 9.0f},
        {kParticleBindingRotationBySpeedModule, "RotationBySpeedModule.curve.scalar", 5, -1.0f, -1.0f},
        {kParticleBindingRotationBySpeedModule, "RotationBySpeedModule.range.x", 7, -1.0f, 0.0f},
        {kParticleBindingRotationBySpeedModule, "RotationBySpeedModule.range.y", 8, 6.0f, 6.0f},
    };
    // One system serves all the cases, so values written by earlier ones remain; each case reads
    // back just the property it wrote.
    ParticleSystem system(kMemParticles);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(c.slot);
        ASSERT_NE(nullptr, binding);
        ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
        binding->RegisterProperties(entries);
        // A path added to or removed from either table has to be matched here.
        ASSERT_EQ(c.slot == kParticleBindingRotationModule ? size_t(7) : size_t(9), entries.size());
        // Ties an index to its path: the key at that position must be the path's CRC32 taken as a
        // signed number, so a reordered table fails here.
        EXPECT_EQ(int32_t(ComputeCRC32(c.path, std::strlen(c.path))), entries[size_t(c.index)].key);
        binding->SetFloatValue(system, c.index, c.written);
        EXPECT_EQ(c.read, binding->GetFloatValue(system, c.index));
        // The first index past the table must read 0 and not another property's value.
        EXPECT_EQ(0.0f, binding->GetFloatValue(system, int(entries.size())));
    }
}
