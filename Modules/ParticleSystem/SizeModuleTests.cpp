// The two size modules: the per-particle value of seed 0, every kernel of both modules against the
// scalar reference over random particles in one and three axes, the factors held at or above 0,
// the order in which the size step multiplies them, the degenerate speed range, the single
// particle sizes, the stored range clamp and both modules' animated properties.
#include "Modules/ParticleSystem/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/SizeModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleKernelReferenceTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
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
// Checks the two size modules against scalar reference code and hand-worked numbers. SizeParticles
// builds random particles, the modules' Update runs over them, and SpeedTime, Clamped and the
// ParticleReference helpers recompute what each slot should hold. Later tests use constant or
// straight-line curves so that the expected size can be worked out by hand, then cover the stored
// bytes and the animated properties. Random inputs come from fixed seeds, so a failure can be
// repeated.
struct SizeParticles
{
    // The size arrays are enabled before the loop because it writes to them directly; with one
    // axis, just the first component is filled.
    SizeParticles(size_t count, bool threeAxes, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        particles->EnableSize();
        if (threeAxes)
            particles->Enable3DSize();
        for (size_t i = 0; i < count; ++i)
        {
            // Speeds run from 0.5 to about 3.9 once the animated z velocity is added, so some
            // particles can pass the upper end of the {0.5, 3} range used below.
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(4.0f * unit(random) - 2.0f, 3.0f * unit(random), 0.5f));
            particles->randomSeed[i] = uint32_t(random());
            particles->agePercent[i] = 100.0f * unit(random);
            particles->animatedVelocity[2][i] = unit(random);
            for (int c = 0; c < (threeAxes ? 3 : 1); ++c)
            {
                particles->startSize[c][i] = 0.5f + unit(random);
                // No valid result is negative, so a slot the step failed to write shows up as -1.
                particles->size[c][i] = -1.0f;
            }
        }
    }
    OwnedParticles particles;
};

// Scalar counterpart of the by-speed time. The squares are summed as (x + y) + z because the
// results are compared for exact equality, and another grouping could round differently.
float SpeedTime(const ParticleSystemParticles& p, size_t i, const Vector2f& range)
{
    const Vector2f mapping = RangeToScaleOffset(range);
    const float vx = p.velocity[0][i] + p.animatedVelocity[0][i], vy = p.velocity[1][i] + p.animatedVelocity[1][i],
                vz = p.velocity[2][i] + p.animatedVelocity[2][i];
    return std::fmin(1.0f, std::fmax(0.0f, std::sqrt((vx * vx + vy * vy) + vz * vz) * mapping.x + mapping.y));
}

// Mirrors the rule that a factor below 0 counts as 0, so a size can't turn negative.
float Clamped(float f)
{
    return f > 0.0f ? f : 0.0f;
}
} // namespace

// Pins the random sequence to fixed numbers; a change to the generator or to the size constant
// would alter the look of existing effects. The last check ties the module-side function to the
// reference: with seed 0, the constant alone determines the value.
TEST(SizeModule, ValueOfSeedZero)
{
    ParticleReference::Stream stream(0u, kParticleRandomSize);
    EXPECT_EQ(0x91CA0674u, stream.NextWord());
    EXPECT_FLOAT_EQ(0.57832199f, ParticleReference::Random01(0u, kParticleRandomSize));
    EXPECT_EQ(ParticleReference::Random01(0u, kParticleRandomSize), ParticleRandom01(kParticleRandomSize));
}

// Runs six curve set-ups through both modules with one and three axes, 24 combinations in total,
// and compares the result of each particle with the reference.
TEST(SizeModules, KernelsMatchTheReference)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        // Keys placed between the two end keys: 1 makes a curve of three keys, 3 a curve of five.
        // The case names tell which evaluation path each count is meant to reach.
        int extraKeys;
    };
    const Case cases[] = {
        {"constant", kMinMaxCurveScalar, 0},
        {"two constants, min above max", kMinMaxCurveRandomBetweenScalars, 0},
        {"curve through its forms", kMinMaxCurveCurve, 1},
        {"two curves through their forms", kMinMaxCurveRandomBetweenCurves, 1},
        {"curve through its keys", kMinMaxCurveCurve, 3},
        {"two curves through their keys", kMinMaxCurveRandomBetweenCurves, 3},
    };
    std::mt19937 random(4242u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases)
        for (bool bySpeed : {false, true})
            for (bool threeAxes : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << (bySpeed ? ", by speed" : ", over lifetime") << (threeAxes ? ", three axes" : ", one axis"));
                SizeModule overLife(kMemParticles);
                SizeBySpeedModule bySpeedModule(kMemParticles);
                // Starts above 0 so that the offset matters as well as the scale: speed 1.75 maps
                // to (1.75 - 0.5) / 2.5 = 0.5.
                bySpeedModule.range = Vector2f(0.5f, 3.0f);
                MinMaxCurve* curves[3];
                if (bySpeed)
                {
                    // Separate axes are on so that y and z use their own curves, which lets a
                    // mix-up between axes show.
                    bySpeedModule.separateAxes = true;
                    curves[0] = &bySpeedModule.curve, curves[1] = &bySpeedModule.y, curves[2] = &bySpeedModule.z;
                }
                else
                {
                    overLife.separateAxes = true;
                    curves[0] = &overLife.curve, curves[1] = &overLife.y, curves[2] = &overLife.z;
                }
                for (int a = 0; a < 3; ++a)
                {
                    MinMaxCurve& curve = *curves[a];
                    // The scalars come out as 1.5, 1 and 0.5 and the minimums set below as 2.5, 1
                    // and -0.5, so the minimum lies above, on and under the scalar in turn.
                    curve.Reset(MinMaxCurveMode(c.mode), 1.5f - 0.5f * float(a));
                    // Some factors go below 0: they must give 0.
                    curve.minScalar = 2.5f - float(a) * 1.5f;
                    if (curve.UsesMaxCurve())
                    {
                        std::vector<Keyframe> keys = {Keyframe(0.0f, unit(random) - 0.3f, 0.3f, 0.3f), Keyframe(1.0f, unit(random), -1.0f, -1.0f)};
                        // Inserting at k keeps the key times ascending: three extra keys land at
                        // 0.25, 0.5 and 0.75 between the ends.
                        for (int k = 1; k <= c.extraKeys; ++k)
                            keys.insert(keys.begin() + k, Keyframe(float(k) / float(c.extraKeys + 1), unit(random) - 0.5f, 0.0f, 0.0f));
                        SetCurveKeysForMode(curve, keys, -0.5f);
                    }
                }
                // Not a multiple of four: six full groups and three particles in a seventh, which
                // covers the partly filled last group.
                const size_t count = 27;
                SizeParticles set(count, threeAxes, random);
                ParticleSystemParticles& p = *set.particles;
                if (bySpeed)
                    bySpeedModule.Update(p, 0, count, false);
                else
                    overLife.Update(p, 0, count);
                // The modules draw with different constants, so one particle seed gives each
                // module its own random value.
                const uint32_t constant = bySpeed ? kParticleRandomSizeBySpeed : kParticleRandomSize;
                for (size_t i = 0; i < count; ++i)
                {
                    const float t = bySpeed ? SpeedTime(p, i, bySpeedModule.range) : p.agePercent[i] * 0.01f;
                    // Drawn once per particle, outside the axis loop: the axes of a particle share
                    // one random value and stay in proportion between their two limits.
                    const float r = ParticleReference::Random01(p.randomSeed[i], constant);
                    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
                    {
                        const float f = Clamped(ParticleReference::CurveValue(*curves[a], t, r, false));
                        // Exact equality, not a tolerance: the SIMD kernels have to round just as
                        // the scalar reference does, so reordering their arithmetic can fail here.
                        EXPECT_EQ(f * p.startSize[a][i], p.size[a][i]) << "particle " << i << " axis " << a;
                        EXPECT_GE(p.size[a][i], 0.0f);
                    }
                }
            }
}

// Three different constants, 2, 3 and 4, show from the result alone which curve an axis used.
TEST(SizeModules, OneAxisUsesOnlyTheCurveAndSeparateAxesOff)
{
    std::mt19937 random(7u);
    for (bool threeAxes : {false, true})
    {
        SCOPED_TRACE(threeAxes);
        SizeModule module(kMemParticles);
        module.curve.Reset(kMinMaxCurveScalar, 2.0f);
        module.y.Reset(kMinMaxCurveScalar, 3.0f);
        module.z.Reset(kMinMaxCurveScalar, 4.0f);
        SizeParticles set(5, threeAxes, random);
        ParticleSystemParticles& p = *set.particles;
        module.separateAxes = true;
        module.Update(p, 0, 5);
        EXPECT_EQ(2.0f * p.startSize[0][3], p.size[0][3]);
        if (threeAxes)
        {
            EXPECT_EQ(3.0f * p.startSize[1][3], p.size[1][3]);
            EXPECT_EQ(4.0f * p.startSize[2][3], p.size[2][3]);
            // The second update starts from the start size again, so z becomes 2 times its start
            // size and not 2 times the 4 already applied.
            module.separateAxes = false;
            module.Update(p, 0, 5);
            EXPECT_EQ(2.0f * p.startSize[2][3], p.size[2][3]) << "without separate axes every axis takes the curve";
        }
    }
}

TEST(SizeModules, TheSizeStepMultipliesBothFactors)
{
    // Over lifetime 0.5, by speed 3 (a constant): both on give start x 1.5; by speed alone start x 3.
    for (bool overLifetimeOn : {false, true})
    {
        SCOPED_TRACE(overLifetimeOn);
        ParticleSystem system(kMemParticles);
        ParticleSystemModules& modules = system.GetModules();
        modules.size.SetEnabled(overLifetimeOn);
        modules.size.curve.Reset(kMinMaxCurveScalar, 0.5f);
        modules.sizeBySpeed.SetEnabled(true);
        modules.sizeBySpeed.curve.Reset(kMinMaxCurveScalar, 3.0f);
        OwnedParticles particles;
        particles->EnableSize();
        for (int i = 0; i < 6; ++i)
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(1, 0, 0), 2.0f);
        ParticleSystemUpdateData data;
        data.Init(system);
        // Goes through the system's own size step, since that decides whether the by-speed module
        // reads the size just written or the start size. A wrong choice would give 6 in both
        // rounds.
        EXPECT_TRUE(ParticleSystem::UpdateSizeModules(data, *particles, 0, 6));
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(overLifetimeOn ? 3.0f : 6.0f, particles->size[0][i]) << i;
    }
}

// Equal range ends would divide by zero in a plain mapping; the expected behaviour is a steep ramp
// that begins at that speed.
TEST(SizeBySpeedModule, DegenerateRangeClimbsFromItsEnd)
{
    // {2, 2}: a speed s maps to min(1, max(0, 2 s - 4)).
    SizeBySpeedModule module(kMemParticles);
    module.range = Vector2f(2.0f, 2.0f);
    module.curve.Reset(kMinMaxCurveCurve, 1.0f);
    SetCurveKeysForMode(module.curve, {Keyframe(0.0f, 1.0f, 4.0f, 4.0f), Keyframe(1.0f, 5.0f, 4.0f, 4.0f)}, 0.0f);
    const float speeds[] = {1.0f, 2.0f, 2.25f, 2.5f, 7.0f};
    // Speed 2.25 gives 4.5 - 4 = 0.5 and 2.5 gives 1; speed 1 gives -2, held at 0, and speed 7
    // gives 10, held at 1.
    const float times[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f};
    OwnedParticles particles;
    particles->EnableSize();
    for (float s : speeds)
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, s, 0));
    module.Update(*particles, 0, 5, false);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(1.0f + 4.0f * times[i], particles->size[0][i], 1e-5f) << "speed " << speeds[i];
}

// Covers the path that sizes one particle record without the arrays, using a different set-up on
// each axis.
TEST(SizeModules, SingleParticleSizes)
{
    ManagedParticle record = {};
    record.velocity = Vector3f(0, 3, 0);
    record.animatedVelocity = Vector3f(0, 1, 0);
    record.randomSeed = 12345u;
    record.startLifetime = 4.0f;
    record.remainingLifetime = 1.0f;
    SizeModule overLife(kMemParticles);
    overLife.curve.Reset(kMinMaxCurveCurve, 1.0f);
    // A straight line from 0 to 1, so the factor equals the normalised age: (4 - 1) / 4 = 0.75,
    // and size 2 becomes 1.5.
    SetCurveKeysForMode(overLife.curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)}, 0.0f);
    overLife.separateAxes = true;
    // Limits 1 and 2 make the factor 1 + r, where r is the random value for this seed.
    overLife.y.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    overLife.y.minScalar = 1.0f;
    overLife.z.Reset(kMinMaxCurveScalar, -1.0f);
    float size[3] = {2.0f, 2.0f, 2.0f};
    overLife.GetCurrentSize(record, true, size);
    EXPECT_NEAR(1.5f, size[0], 1e-6f) << "age 3 of 4 s";
    EXPECT_EQ(2.0f * (1.0f + ParticleReference::Random01(12345u, kParticleRandomSize)), size[1]);
    EXPECT_EQ(0.0f, size[2]) << "a negative factor gives 0";
    // A start lifetime of 0 reads the curve at 0; one axis leaves the others alone.
    record.startLifetime = 0.0f;
    // The two sevens are markers: with one axis they must come back unchanged.
    float one[3] = {2.0f, 7.0f, 7.0f};
    overLife.GetCurrentSize(record, false, one);
    EXPECT_NEAR(0.0f, one[0], 1e-6f);
    EXPECT_EQ(7.0f, one[1]);
    // By speed: |(0, 4, 0)| through {0, 8} is time 0.5.
    SizeBySpeedModule bySpeed(kMemParticles);
    bySpeed.range = Vector2f(0.0f, 8.0f);
    // The scalar 2 multiplies the line set next, so time 0.5 gives a factor of 1 and the size
    // stays 3. The start lifetime of 0 left in the record has no effect by speed.
    bySpeed.curve.Reset(kMinMaxCurveCurve, 2.0f);
    SetCurveKeysForMode(bySpeed.curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)}, 0.0f);
    float s[3] = {3.0f, 0.0f, 0.0f};
    bySpeed.GetCurrentSize(record, false, s);
    EXPECT_NEAR(3.0f, s[0], 1e-6f);
}

// Checks the defaults, then a read and a write of out-of-range values, and last the field order in
// the type tree.
TEST(SizeBySpeedModule, StoredRangeIsClampedInEveryKind)
{
    SizeBySpeedModule stored(kMemParticles);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), stored.range);
    EXPECT_EQ(kMinMaxCurveCurve, stored.curve.minMaxState);
    EXPECT_FALSE(stored.separateAxes || stored.GetEnabled());
    // Default values supply a valid byte image, which is then patched in place; ClampRange never
    // sees the patched numbers before the read.
    std::vector<uint8_t> bytes = WriteThroughTransfer(stored);
    // The range is the eight bytes before the separate-axes byte and its padding.
    const size_t at = bytes.size() - 12;
    const float raw[2] = {-2.0f, -5.0f};
    std::memcpy(bytes.data() + at, raw, 8);
    // The separate-axes byte is the first of the last four, the other three being padding. Setting
    // it to 1 proves that the fields after the range are still read from the right place.
    bytes[bytes.size() - 4] = 1;
    SizeBySpeedModule loaded(kMemParticles);
    ReadThroughTransfer(loaded, bytes);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), loaded.range);
    EXPECT_TRUE(loaded.separateAxes);
    // Assigned directly, which skips the clamp, so the write below starts from a negative end.
    loaded.range = Vector2f(-1.0f, 4.0f);
    const std::vector<uint8_t> written = WriteThroughTransfer(loaded);
    float back[2];
    std::memcpy(back, written.data() + at, 8);
    EXPECT_EQ(-1.0f, back[0]) << "a write stores the value as it was";
    EXPECT_EQ(Vector2f(0.0f, 4.0f), loaded.range) << "and leaves it clamped";
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, stored, "Base");
    // Order matters: enabled comes first because the base class transfers before the module's own
    // fields.
    const char* const names[] = {"enabled", "curve", "y", "z", "range", "separateAxes"};
    size_t n = 0;
    for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node), ++n)
    {
        // Stops the test before names is read past its end if the tree has more fields than
        // expected; the count after the loop catches too few.
        ASSERT_LT(n, sizeof(names) / sizeof(names[0]));
        EXPECT_STREQ(names[n], TypeTreeFieldName(node));
        if (n == 4)
        {
            EXPECT_STREQ("Vector2f", TypeTreeTypeName(node));
            // The mask tests this one flag and ignores others that the node may carry.
            EXPECT_EQ(kCompactValueFlag, TypeTreeNodeAt(node)->m_MetaFlag & kCompactValueFlag);
        }
    }
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), n);
}

// Writes through each binding and reads back, to check index order, conversion and clamping
// together.
TEST(SizeModules, AnimatedProperties)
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
    // The first two rows fix how a float becomes a switch: 0.0005 counts as off and -0.002 as on,
    // so values near 0 are off and the sign doesn't matter. The range.x row expects the clamp to
    // turn -1 into 0.
    const Case cases[] = {
        {kParticleBindingSizeModule, "SizeModule.enabled", 0, 0.0005f, 0.0f},
        {kParticleBindingSizeModule, "SizeModule.enabled", 0, -0.002f, 1.0f},
        {kParticleBindingSizeModule, "SizeModule.curve.minScalar", 2, -4.0f, -4.0f},
        {kParticleBindingSizeModule, "SizeModule.z.scalar", 5, 3.0f, 3.0f},
        {kParticleBindingSizeModule, "SizeModule.z.minScalar", 6, 2.0f, 2.0f},
        {kParticleBindingSizeBySpeedModule, "SizeBySpeedModule.enabled", 0, 0.5f, 1.0f},
        {kParticleBindingSizeBySpeedModule, "SizeBySpeedModule.y.scalar", 3, 9.0f, 9.0f},
        {kParticleBindingSizeBySpeedModule, "SizeBySpeedModule.range.x", 7, -1.0f, 0.0f},
        {kParticleBindingSizeBySpeedModule, "SizeBySpeedModule.range.y", 8, 6.0f, 6.0f},
    };
    // Shared by the cases, so a value written by one row is still there for the next.
    ParticleSystem system(kMemParticles);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(c.slot);
        ASSERT_NE(nullptr, binding);
        ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
        binding->RegisterProperties(entries);
        ASSERT_EQ(c.slot == kParticleBindingSizeModule ? size_t(7) : size_t(9), entries.size());
        // The entry key is the CRC32 of the path text, so renaming a path or changing its order in
        // the table fails here.
        EXPECT_EQ(int32_t(ComputeCRC32(c.path, std::strlen(c.path))), entries[size_t(c.index)].key);
        EXPECT_EQ(c.index == 0 ? &kTypeRecordBool : &kTypeRecordFloat, entries[size_t(c.index)].type);
        binding->SetFloatValue(system, c.index, c.written);
        EXPECT_EQ(c.read, binding->GetFloatValue(system, c.index));
        // One past the last index reads 0 instead of reaching into another field.
        EXPECT_EQ(0.0f, binding->GetFloatValue(system, int(entries.size())));
    }
    // A scalar write on a curve rebuilds its forms.
    SizeModule& size = system.GetModules().size;
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingSizeModule);
    // A flat curve of value 1, so the evaluated result equals the scalar alone.
    SetCurveKeysForMode(size.curve, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}, 0.0f);
    binding->SetFloatValue(system, 1, 0.25f);
    // The polynomial has the scalar multiplied in: a form left over from before the write would
    // still give 1 here, not 0.25.
    EXPECT_NEAR(0.25f, size.curve.maxCurve->polynomial.Evaluate(0.5f), 1e-6f);
}
