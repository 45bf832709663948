// The main module: its stored form in both readers (clamps, older versions, a missing "enabled"),
// its animation binding's write rules, the start values of the three spawn paths against a model
// of the stream drawn lane by lane, and the gravity step with its once-per-process warning.
#include "Modules/ParticleSystem/InitialModule.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace ParticleTest;

namespace
{
// Owns one particle store for the length of a test: the constructor creates it, the destructor
// releases it, and the operators lend it out. A pointer taken from it must not outlive this
// object.
struct Particles
{
    explicit Particles(size_t count) : p(ParticleSystemParticles::Create(kMemParticles))
    {
        // Rounds the reserve up to a multiple of 32 (6 gives 32, 33 gives 64), so the spawn code,
        // which works in groups of four, has storage behind the unused lanes of the last group.
        // Resize then sets the count the test asked for.
        p->Reserve((count + 31) & ~size_t(31));
        p->Resize(count);
    }
    ~Particles() { p->Release(); }
    ParticleSystemParticles* operator->() { return p; }
    ParticleSystemParticles& operator*() { return *p; }
    ParticleSystemParticles* p;
};

// The stream as four separate generators, one draw at a time: the model the four-wide code must
// match step for step.
struct LaneModel
{
    // Seeds the lanes 367 apart, as ResetRandom does: seed 5 gives 5, 372, 739 and 1106.
    explicit LaneModel(uint32_t seed)
    {
        for (uint32_t k = 0; k < 4; ++k)
            lanes[k].InitState(seed + 367u * k);
    }
    // One step: lane k's word.
    void Step(uint32_t out[4])
    {
        for (int k = 0; k < 4; ++k)
            out[k] = lanes[k].Get();
    }
    // Takes one step, just as Step does, so each call must stand where the module draws. The low
    // 23 bits of each word are scaled to 0 to 1 with both ends reachable: 0x7FFFFF gives 1.
    void StepFloats(float out[4])
    {
        uint32_t words[4];
        Step(words);
        for (int k = 0; k < 4; ++k)
            out[k] = float(words[k] & 0x7FFFFFu) * 1.19209304e-7f;
    }
    RandomState lanes[4];
};

// Reads a stored form into a freshly built module, so a field that the form leaves alone shows its
// constructed value.
InitialModule ReadModule(StoredInitialModule& stored, Reader reader)
{
    InitialModule module(kMemParticles);
    ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
    return module;
}

const Reader kReaders[] = {Reader::kStream, Reader::kTypeTree};
} // namespace

// Puts stored values outside their ranges and expects both readers to clamp them alike, then reads
// data that lacks "enabled".
TEST(InitialModuleStoredForm, ClampsAndMissingEnabledInBothReaders)
{
    for (Reader reader : kReaders)
    {
        SCOPED_TRACE(ReaderName(reader));
        StoredInitialModule stored;
        stored.startLifetime.scalar = 0.0f;
        stored.startLifetime.minScalar = -2.0f;
        stored.maxNumParticles = -5;
        stored.randomizeRotationDirection = 3.0f;
        stored.startSpeed.scalar = 1e9f;
        stored.startSize.minScalar = -1.0f;
        stored.gravityModifier.scalar = -1e9f;
        stored.enabled = false;
        InitialModule module = ReadModule(stored, reader);
        // The stored form's lifetime floor, 0.0001, applies to both ends of the curve. It is
        // larger than the floors used at spawn time, which LifetimeFloorsAndInheritedBlock checks
        // on a curve set directly.
        EXPECT_EQ(0.0001f, module.startLifetime.scalar);
        EXPECT_EQ(0.0001f, module.startLifetime.minScalar);
        EXPECT_EQ(0, module.maxNumParticles);
        EXPECT_EQ(1.0f, module.randomizeRotationDirection);
        EXPECT_EQ(100000.0f, module.startSpeed.scalar);
        EXPECT_EQ(0.0f, module.startSize.minScalar);
        EXPECT_EQ(-100000.0f, module.gravityModifier.scalar);
        // A stored value is taken; only its absence (below) leaves the module on.
        EXPECT_FALSE(module.GetEnabled());
    }
    // Data without the field at all (type-tree reader only: the stream has no names).
    StoredInitialModule stored;
    stored.writeEnabled = false;
    InitialModule module(kMemParticles);
    // Switched off before the read, so the module can be on afterwards only because the read
    // turned it on.
    module.enabled = 0;
    ReadForm(module, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
    EXPECT_TRUE(module.GetEnabled());
}

// Versions 1 and 2 hold the gravity modifier as a plain float, which must arrive as a curve in
// scalar mode. The version 1 case also carries an inherited velocity, 0.75, that must survive.
TEST(InitialModuleStoredForm, OlderVersionsConvertInTheTypeTreeReader)
{
    struct Case
    {
        int version;
        float gravity;
        float inheritVelocity;
    };
    const Case cases[] = {
        {2, 2.5f, 0.0f},
        // Outside the curve's clamp: kept as stored.
        {2, 250000.0f, 0.0f},
        {1, -3.0f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredInitialModule stored;
        stored.version = c.version;
        stored.gravityModifierFloat = c.gravity;
        stored.inheritVelocity = c.inheritVelocity;
        stored.maxNumParticles = 77;
        InitialModule module(kMemParticles);
        // Starts from another mode and another value, so the conversion has to replace both the
        // curve's state and its scalar to pass.
        module.gravityModifier.Reset(kMinMaxCurveRandomBetweenScalars, 9.0f);
        ReadForm(module, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
        EXPECT_EQ(kMinMaxCurveScalar, module.gravityModifier.minMaxState);
        EXPECT_EQ(c.gravity, module.gravityModifier.scalar);
        EXPECT_EQ(c.inheritVelocity, module.inheritVelocity);
        EXPECT_EQ(77, module.maxNumParticles);
    }
}

TEST(InitialModuleStoredForm, WritesEnabledAndRoundTrips)
{
    InitialModule module(kMemParticles);
    // The writer's module is off and so is the copy below, yet the copy ends up on: the write
    // stores "enabled" as on whatever the module holds, and the read takes that value.
    module.enabled = 0;
    module.maxNumParticles = 12;
    module.startLifetime.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    module.startLifetime.minScalar = 1.0f;
    const std::vector<uint8_t> bytes = WriteThroughTransfer(module);
    InitialModule copy(kMemParticles);
    copy.enabled = 0;
    ReadThroughTransfer(copy, bytes);
    EXPECT_TRUE(copy.GetEnabled());
    EXPECT_EQ(12, copy.maxNumParticles);
    EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, copy.startLifetime.minMaxState);
    EXPECT_EQ(1.0f, copy.startLifetime.minScalar);
}

namespace
{
// Gives each test its own particle system and the list of properties the binding registers. Write
// and Read go from a path to an entry index and then through the binding, the way an animated
// value would reach the module.
class InitialModuleBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        binding = GetParticleModulePropertyBinding(kParticleBindingInitialModule);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // binding without checking it for null.
        ASSERT_NE(nullptr, binding);
        binding->RegisterProperties(entries);
    }
    // Finds a property by the CRC32 of its path, taken without the terminating zero and compared
    // as a signed 32-bit key. It returns the entry's own index, not its position in the list. An
    // unknown path is reported as a failure and gives -1.
    int IndexOf(const char* path)
    {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return entry.index;
        ADD_FAILURE() << path;
        return -1;
    }
    void Write(const char* path, float value) { binding->SetFloatValue(system, IndexOf(path), value); }
    float Read(const char* path) { return binding->GetFloatValue(system, IndexOf(path)); }

    const ParticleModulePropertyBinding* binding = nullptr;
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    ParticleSystem system{kMemParticles};
};
} // namespace

TEST_F(InitialModuleBindingTest, ThirtyPropertiesWithTheirWriteRules)
{
    // Fatal because entries[0] is read next. Adding a property changes this count and also the two
    // out-of-range indices at the end of the test.
    ASSERT_EQ(size_t(30), entries.size());
    EXPECT_EQ(&kTypeRecordBool, entries[0].type);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(&kTypeRecordFloat, entries[i].type) << i;

    struct Case
    {
        const char* path;
        float written;
        float stored;
    };
    // Each row is written and read back on its own, so the order of rows does not matter. Speeds,
    // sizes, lifetimes and gravity are clamped, while the start delay, rotation and colour keep
    // what was written, even below 0 or above 1. For the bool, 0.0005 counts as off and -0.5 as
    // on.
    const Case cases[] = {
        {"simulationSpeed", 150.0f, 100.0f},
        {"simulationSpeed", -1.0f, 0.0f},
        {"simulationSpeed", 2.5f, 2.5f},
        {"looping", 0.0005f, 0.0f},
        {"looping", -0.5f, 1.0f},
        {"startDelay", -4.0f, -4.0f},
        {"InitialModule.startSize.minScalar", -3.0f, 0.0f},
        {"InitialModule.startLifetime.scalar", 0.0f, 0.0001f},
        {"InitialModule.startSpeed.scalar", -2e6f, -100000.0f},
        {"InitialModule.startRotation.minScalar", -7.0f, -7.0f},
        {"InitialModule.randomizeRotationDirection", 2.0f, 1.0f},
        {"InitialModule.randomizeRotationDirection", -1.0f, 0.0f},
        {"InitialModule.startColor.maxColor.g", 1.5f, 1.5f},
        {"InitialModule.startColor.minColor.a", -0.25f, -0.25f},
        {"InitialModule.gravityModifier.minScalar", 3e5f, 100000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Write(c.path, c.written);
        EXPECT_EQ(c.stored, Read(c.path));
    }
    // Looks at the module itself, since the loop above saw the values only through the binding's
    // own getter. These two fields hold what their last rows stored.
    InitialModule& module = system.GetModules().initial;
    EXPECT_EQ(1.5f, module.startColor.maxColor.g);
    EXPECT_EQ(100000.0f, module.gravityModifier.minScalar);
    // Indices 30 and 31 lie beyond the thirty properties: the read must give 0, and the write only
    // has to return.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 30));
    binding->SetFloatValue(system, 31, 5.0f);
}

// Fixed numbers for the function that turns a seed into a value from 0 to 1. The rotation and
// gravity tests below compute their expected values by calling the same function, so a change to
// it would go unnoticed there.
TEST(InitialModuleRandom, ParticleRandom01GoldenValues)
{
    EXPECT_NEAR(0.584140f, ParticleRandom01(0u), 1e-6f);
    EXPECT_NEAR(0.900911f, ParticleRandom01(1940387771u), 1e-6f);
}

// Spawns six particles, a full group and half of another, and compares each value with the model's
// draw for that lane. The draws must come in the order seed, lifetime, size, rotation, colour,
// because a swapped or missing step shifts the values after it.
TEST(InitialModuleSpawn, SpawnParticlesDrawsInItsOrder)
{
    // Each value random between two constants, so every draw shows in a value.
    InitialModule module(kMemParticles);
    module.ResetRandom(17);
    module.startLifetime.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    module.startLifetime.minScalar = 1.0f;
    module.startSize.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    module.startSize.minScalar = 0.0f;
    module.startRotation.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    module.startRotation.minScalar = 0.0f;
    // Sets the threshold for the direction flip: a particle whose seed gives more than 0.5 keeps
    // its rotation, the others have it negated.
    module.randomizeRotationDirection = 0.5f;
    Particles particles(6);
    module.SpawnParticles(*particles, 0, 6, Matrix4x4f::identity, 0.0f);

    LaneModel model(17);
    for (size_t group = 0; group < 8; group += 4)
    {
        uint32_t seeds[4];
        float life[4], size[4], rotation[4], colour[4];
        model.Step(seeds);
        model.StepFloats(life);
        model.StepFloats(size);
        model.StepFloats(rotation);
        // The start colour is flat, so this draw shows in no value, but the module still takes the
        // step. Without it here the model would be one step behind from the second group on.
        model.StepFloats(colour);
        // The last group has only two particles; its other two lanes were drawn and are skipped
        // here.
        for (size_t k = 0; k < 4 && group + k < 6; ++k)
        {
            const size_t p = group + k;
            SCOPED_TRACE(p);
            EXPECT_EQ(seeds[k], particles->randomSeed[p]);
            // The store keeps the inverse of the lifetime. A draw of 0.5 gives 1 + 2 * 0.5 = 2
            // seconds and so 0.5 here.
            EXPECT_FLOAT_EQ(1.0f / (1.0f + 2.0f * life[k]), particles->invStartLifetime[p]);
            EXPECT_FLOAT_EQ(2.0f * size[k], particles->startSize[0][p]);
            // The sign comes from the particle's seed plus a fixed offset, not from the stream, so
            // it costs no step.
            const float sign = 0.5f < ParticleRandom01(seeds[k] + kParticleRandomRotationSign) ? 1.0f : -1.0f;
            EXPECT_FLOAT_EQ(rotation[k] * sign, particles->rotation[2][p]);
            // With the identity matrix the direction is the unit z axis. The length stays 1
            // although the start speed is 5, since SpawnParticles does not apply the speed.
            EXPECT_EQ(0.0f, particles->velocity[0][p]);
            EXPECT_EQ(1.0f, particles->velocity[2][p]);
        }
    }
    // The stream has moved on by exactly two groups' steps.
    uint32_t next[4];
    model.Step(next);
    // The SSE store needs a 16-byte aligned target.
    alignas(16) uint32_t actual[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(actual), module.random.Next4());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(next[k], actual[k]);
}

TEST(InitialModuleSpawn, FirstGroupOfEachPathInItsDrawOrder)
{
    // Every value random between two constants, so that each draw shows in the value it makes;
    // the colour's draw shows in the seed and lifetime that follow it.
    const auto configure = [](InitialModule& module) {
        // Each path gets a newly built module with this seed, so each one starts at the first word
        // of the same stream.
        module.ResetRandom(5);
        module.startLifetime.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
        module.startLifetime.minScalar = 1.0f;
        for (MinMaxCurve* curve : {&module.startSize, &module.startSizeY, &module.startSizeZ, &module.startRotation, &module.startRotationX,
                 &module.startRotationY})
        {
            // With 0 as the lower end and 2 as the upper, a curve's value is twice its draw, which
            // is where the factor 2 in the checks below comes from.
            curve->Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
            curve->minScalar = 0.0f;
        }
        module.size3D = module.rotation3D = true;
    };
    // Golden: the first word of the stream seeded with 5, as the seeding rule gives it; the
    // models below start from the same word.
    {
        uint32_t words[4];
        LaneModel(5).Step(words);
        // Ties the model to a fixed number. Model and module could otherwise drift together if the
        // seeding changed. Only lane 0, whose seed is 5 itself, is checked.
        EXPECT_EQ(2262068647u, words[0]);
    }

    // The script records: rotation z [y, x], size [z, y] x, colour, seed, lifetime; three rotation
    // and size draws only when the arrays hold three components (size3D and rotation3D aside).
    for (const bool arrays3D : {false, true})
    {
        SCOPED_TRACE(arrays3D ? "3D arrays" : "flat arrays");
        InitialModule module(kMemParticles);
        configure(module);
        Particles particles(4);
        if (arrays3D)
        {
            particles->Enable3DRotation();
            particles->Enable3DSize();
        }
        EmitParameters parameters = {};
        // Zeroed records have their "given" bytes clear, so FillEmitRecords supplies every value.
        ManagedParticle records[4] = {};
        module.FillEmitRecords(*particles, records, 4, parameters, Matrix4x4f::identity, 0.0f);
        LaneModel model(5);
        // The zeros matter in the flat case: ry and rx are then not drawn, and the checks expect a
        // rotation of 0 about x and y.
        float rz[4], ry[4] = {}, rx[4] = {}, sz[4] = {}, sy[4] = {}, sx[4], colour[4], life[4];
        uint32_t seeds[4];
        model.StepFloats(rz);
        if (arrays3D)
        {
            // The extra axes are drawn y before x for rotation and z before y for size, with size
            // x last. The queued emission further down uses a different order, so the two models
            // cannot share code.
            model.StepFloats(ry);
            model.StepFloats(rx);
            model.StepFloats(sz);
            model.StepFloats(sy);
        }
        model.StepFloats(sx);
        model.StepFloats(colour);
        model.Step(seeds);
        model.StepFloats(life);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(2.0f * rz[k], records[k].rotation.z);
            EXPECT_FLOAT_EQ(2.0f * rx[k], records[k].rotation.x);
            EXPECT_FLOAT_EQ(2.0f * ry[k], records[k].rotation.y);
            EXPECT_FLOAT_EQ(2.0f * sx[k], records[k].startSize.x);
            // With flat arrays there is one size draw, and y and z repeat the x value.
            EXPECT_FLOAT_EQ(2.0f * (arrays3D ? sy[k] : sx[k]), records[k].startSize.y);
            EXPECT_FLOAT_EQ(2.0f * (arrays3D ? sz[k] : sx[k]), records[k].startSize.z);
            EXPECT_EQ(seeds[k], records[k].randomSeed);
            // A record holds the lifetime in seconds, not the inverse that the particle arrays
            // keep.
            EXPECT_FLOAT_EQ(1.0f + 2.0f * life[k], records[k].startLifetime);
            EXPECT_EQ(Vector3f(0, 0, 1), records[k].velocity) << "the z axis";
        }
    }

    // The queued emission: lifetime, then seed, size x, y, z, rotation z, x, y, colour.
    {
        InitialModule module(kMemParticles);
        configure(module);
        Particles particles(4);
        particles->Enable3DRotation();
        particles->Enable3DSize();
        // Four particles with a base age of 0.5 s. The shortest lifetime the curve can give is 1
        // s, so all four survive and particle k keeps lane k.
        const ParticleQueuedEmission record = {0.0f, 0.5f, 0.0f, 0.0f, 4, 0};
        size_t count = 0;
        module.SpawnQueuedEmission(*particles, Matrix4x4f::identity, Vector3f(0, 0, 0), record, 5.0f, count);
        ASSERT_EQ(size_t(4), count);
        LaneModel model(5);
        float life[4], sx[4], sy[4], sz[4], rz[4], rx[4], ry[4];
        uint32_t seeds[4];
        model.StepFloats(life);
        model.Step(seeds);
        model.StepFloats(sx);
        model.StepFloats(sy);
        model.StepFloats(sz);
        model.StepFloats(rz);
        model.StepFloats(rx);
        model.StepFloats(ry);
        for (size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            const float lifetime = 1.0f + 2.0f * life[k];
            EXPECT_FLOAT_EQ(1.0f / lifetime, particles->invStartLifetime[k]);
            // Age is kept as a percentage of the lifetime: 0.5 s of a 2 s life gives 25.
            EXPECT_NEAR(100.0f * 0.5f / lifetime, particles->agePercent[k], 1e-4f) << "the base age reached";
            EXPECT_EQ(seeds[k], particles->randomSeed[k]);
            EXPECT_FLOAT_EQ(2.0f * sx[k], particles->startSize[0][k]);
            EXPECT_FLOAT_EQ(2.0f * sy[k], particles->startSize[1][k]);
            EXPECT_FLOAT_EQ(2.0f * sz[k], particles->startSize[2][k]);
            // Only the size of the angle is compared, so the direction sign plays no part here.
            // The closing colour step is not modelled either; the dropped-group test counts it.
            EXPECT_FLOAT_EQ(2.0f * rz[k], std::fabs(particles->rotation[2][k]));
            EXPECT_FLOAT_EQ(2.0f * rx[k], std::fabs(particles->rotation[0][k]));
            EXPECT_FLOAT_EQ(2.0f * ry[k], std::fabs(particles->rotation[1][k]));
        }
    }
}

TEST(InitialModuleSpawn, LifetimeFloorsAndInheritedBlock)
{
    InitialModule module(kMemParticles);
    // Set directly on the curve, so the stored form's clamp does not run and each spawn path meets
    // a lifetime of 0 with its own floor.
    module.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    module.startColor.maxColor = ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f);
    {
        Particles particles(4);
        module.SpawnParticles(*particles, 0, 4, Matrix4x4f::identity, 0.0f);
        EXPECT_FLOAT_EQ(1.0f / 0.00001f, particles->invStartLifetime[0]);
        // Colour channels are clamped to 0 to 1 and rounded to bytes: 1.5 gives 255, -0.2 gives 0,
        // and 0.5 gives 127.5, which becomes 128.
        EXPECT_EQ(255, particles->color[0].r);
        EXPECT_EQ(0, particles->color[0].g);
        EXPECT_EQ(128, particles->color[0].b);
    }
    {
        EmitParameters parameters = {};
        ManagedParticle records[4] = {};
        module.FillEmitRecords(*Particles(4), records, 3, parameters, Matrix4x4f::identity, 0.0f);
        EXPECT_EQ(0.00001f, records[0].startLifetime);
        EXPECT_EQ(0.00001f, records[2].remainingLifetime);
    }
    {
        Particles particles(8);
        const ParticleQueuedEmission record = {0.0f, 0.0f, 0.0f, 0.0f, 1, 1};
        size_t count = 0;
        module.SpawnQueuedEmission(*particles, Matrix4x4f::identity, Vector3f(0.0f, 0.0f, 0.0f), record, 5.0f, count);
        ASSERT_EQ(size_t(1), count);
        // The queued path has a floor ten times lower, 0.000001. The particle is placed at all
        // because its age is 0, still below even that lifetime.
        EXPECT_FLOAT_EQ(1.0f / 0.000001f, particles->invStartLifetime[0]);
    }
    // The inherited block scales the next SpawnParticles only.
    module.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    module.startColor.maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Traced through the checks below: lifetime 2 * 0.5 = 1, white times (128, 255, 0) leaves red
    // 128 and blue 0, size 1 * 2 = 2 on x, and the ribbon group 99 arrives as the source tag.
    module.SetInheritedProperties(ColorRGBA32(128, 255, 0, 255), Vector3f(2.0f, 3.0f, 4.0f), Vector3f(0.0f, 0.0f, 0.5f),
        Vector3f(0.0f, 1.0f, 0.0f), 0.5f, 99);
    Particles particles(4);
    // The tag and axis arrays are optional and must exist before the spawn that fills them.
    particles->EnableSourceTag();
    particles->EnableAxisOfRotation();
    module.SpawnParticles(*particles, 0, 4, Matrix4x4f::identity, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, particles->invStartLifetime[0]);
    EXPECT_EQ(128, particles->color[0].r);
    EXPECT_EQ(0, particles->color[0].b);
    EXPECT_EQ(2.0f, particles->startSize[0][0]);
    EXPECT_EQ(0.5f, std::fabs(particles->rotation[2][0]));
    EXPECT_EQ(99u, particles->sourceTag[0]);
    EXPECT_EQ(1.0f, particles->axisOfRotation[1][0]);
    EmitParameters parameters = {};
    ManagedParticle records[4] = {};
    module.FillEmitRecords(*particles, records, 1, parameters, Matrix4x4f::identity, 0.0f);
    // The script records get the plain start values: 2 seconds rather than the scaled 1, and blue
    // 255 rather than 0.
    EXPECT_EQ(2.0f, records[0].startLifetime);
    EXPECT_EQ(255, records[0].color.b);
}

// Checks that survivors are packed from the front and that the stream moves on by a fixed number
// of steps, whether or not a group is placed. Later particles depend on that count.
TEST(InitialModuleSpawn, QueuedEmissionDropsDeadGroupsButStillDraws)
{
    InitialModule module(kMemParticles);
    module.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    module.ResetRandom(3);
    Particles particles(8);
    // Five particles: the four recorded ones are 2 s and more old (dead at a lifetime of 1 s), the
    // fifth (past the recorded ones) has the base age 0.
    const ParticleQueuedEmission record = {1.0f, 0.0f, 4.0f, 0.5f, 5, 4};
    size_t count = 0;
    module.SpawnQueuedEmission(*particles, Matrix4x4f::identity, Vector3f(1.0f, 2.0f, 3.0f), record, 5.0f, count);
    // The survivor is the fifth of the emission but lands at index 0, because the dropped group
    // takes no room.
    EXPECT_EQ(size_t(1), count);
    EXPECT_EQ(0.0f, particles->agePercent[0]);

    // The dead group took one step (its lifetime), the placed group five (lifetime, seed, size,
    // rotation, colour): six in all.
    LaneModel model(3);
    uint32_t words[4];
    // The dead group's lifetime, the placed group's lifetime, then its seed: after the third step
    // the words hold the seeds.
    for (int i = 0; i < 3; ++i)
        model.Step(words);
    EXPECT_EQ(words[0], particles->randomSeed[0]);
    // Size, rotation and colour of the placed group. The seventh step must then equal the module's
    // next draw; lane 0 is enough, as the four lanes move together.
    for (int i = 0; i < 3; ++i)
        model.Step(words);
    alignas(16) uint32_t actual[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(actual), module.random.Next4());
    model.Step(words);
    EXPECT_EQ(words[0], actual[0]);

    // Eight particles all past their life place nothing and advance the stream one step a group.
    InitialModule other(kMemParticles);
    other.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    other.ResetRandom(3);
    const ParticleQueuedEmission dead = {1.0f, 2.0f, 0.0f, 0.1f, 8, 8};
    count = 0;
    other.SpawnQueuedEmission(*particles, Matrix4x4f::identity, Vector3f(0.0f, 0.0f, 0.0f), dead, 5.0f, count);
    EXPECT_EQ(size_t(0), count);
    LaneModel again(3);
    again.Step(words);
    // Two groups took a lifetime step each, so the third step is the one the module gives next.
    again.Step(words);
    again.Step(words);
    _mm_store_si128(reinterpret_cast<__m128i*>(actual), other.random.Next4());
    EXPECT_EQ(words[0], actual[0]);
}

TEST(InitialModuleGravity, StepLowersVelocityAndClearsPerStepValues)
{
    InitialModule module(kMemParticles);
    module.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    Particles particles(7);
    particles->EnableAngularVelocity();
    for (size_t p = 0; p < 7; ++p)
    {
        particles->velocity[1][p] = float(p);
        particles->animatedVelocity[0][p] = 5.0f;
        particles->angularVelocity[2][p] = 3.0f;
    }
    module.Update(*particles, 0, 7, 0.02f, Vector3f(0.0f, -9.81f, 0.0f), 0.0f, false);
    for (size_t p = 0; p < 7; ++p)
    {
        EXPECT_NEAR(float(p) - 0.1962f, particles->velocity[1][p], 1e-5f) << p;
        EXPECT_EQ(0.0f, particles->animatedVelocity[0][p]);
        EXPECT_EQ(3.0f, particles->angularVelocity[2][p]) << "no rotation module: untouched";
    }
    // Runs again with the rotation flag on; only now is the angular velocity cleared, up to the
    // last particle of the partial group.
    module.Update(*particles, 0, 7, 0.02f, Vector3f(0.0f, -9.81f, 0.0f), 0.0f, true);
    EXPECT_EQ(0.0f, particles->angularVelocity[2][6]);

    // Random between two constants: each particle's factor from its seed.
    module.gravityModifier.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    module.gravityModifier.minScalar = 0.5f;
    for (size_t p = 0; p < 7; ++p)
    {
        particles->randomSeed[p] = uint32_t(p * 7919u);
        particles->velocity[1][p] = 0.0f;
    }
    // Gravity times step is -10 * 0.1 = -1, so the velocity is minus the factor itself. A seed
    // value of 0.25 gives 0.5 + 0.5 * 0.25 = 0.625. Since the factor comes from the seed, a
    // particle keeps it from step to step and Update can stay const.
    module.Update(*particles, 0, 7, 0.1f, Vector3f(0.0f, -10.0f, 0.0f), 0.0f, false);
    for (size_t p = 0; p < 7; ++p)
    {
        const float m = 0.5f + 0.5f * ParticleRandom01(uint32_t(p * 7919u) + kParticleRandomGravityModifier);
        EXPECT_FLOAT_EQ(-m, particles->velocity[1][p]) << p;
    }
}

namespace
{
// The installed physics interface as the gravity step meets it: only its answer to GetGravity.
class GravityAnsweringPhysics : public PhysicsModuleInterface
{
public:
    Vector3f GetGravity() override
    {
        ++asked;
        return Vector3f(0.0f, -3.0f, 0.5f);
    }
    void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const void*, unsigned) override { return nullptr; }
    void SyncTransformsIfAutoSync() override {}
    bool GetAutoSyncTransforms() override { return true; }
    void SetAutoSyncTransforms(bool) override {}
    // Counts the questions, so a test can tell that the gravity came from here and was asked for
    // once.
    int asked = 0;
};
} // namespace

TEST(InitialModuleGravity, TheInstalledPhysicsModuleGivesTheGravity)
{
    PhysicsModuleInterface* saved = GetPhysicsModule();
    GravityAnsweringPhysics physics;
    // The installed module is a process-wide pointer, here to a local object, so the saved one has
    // to go back before the test ends. The checks in between are non-fatal, so a failed one still
    // reaches that line.
    SetPhysicsModule(&physics);
    // Clears the warning flag first; otherwise an earlier test could have used up the warning, and
    // the empty log below would prove nothing.
    ResetParticleGravityWarningForTests();
    InitialModule module(kMemParticles);
    module.gravityModifier.Reset(kMinMaxCurveScalar, 2.0f);
    LogTestCapture capture;
    const Vector3f g = module.GetGravity();
    EXPECT_EQ(1, physics.asked);
    // The gravity comes back unscaled although the modifier is 2; the factor is applied in Update.
    EXPECT_EQ(Vector3f(0.0f, -3.0f, 0.5f), g);
    EXPECT_TRUE(capture.ListenedTexts().empty()) << "no warning while the module answers";
    // The step scales it by the modifier.
    Particles particles(4);
    for (int c = 0; c < 3; ++c)
        for (size_t p = 0; p < 4; ++p)
            particles->velocity[c][p] = particles->animatedVelocity[c][p] = 0.0f;
    module.Update(*particles, 0, 4, 0.5f, g, 0.0f, false);
    // -3 * 2 * 0.5 = -3 on y, and on z 0.5 * 2 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(-3.0f, particles->velocity[1][0]);
    EXPECT_FLOAT_EQ(0.5f, particles->velocity[2][3]);
    SetPhysicsModule(saved);
}

TEST(InitialModuleGravity, ScalarZeroGivesNoGravityAndTheWarningComesOnce)
{
    PhysicsModuleInterface* saved = GetPhysicsModule();
    SetPhysicsModule(nullptr);
    InitialModule module(kMemParticles);
    // Only the scalar decides. The lower end of 2 set next could give non-zero factors, yet the
    // gravity is zero and, as no fallback is needed, nothing is logged.
    module.gravityModifier.Reset(kMinMaxCurveRandomBetweenScalars, 0.0f);
    module.gravityModifier.minScalar = 2.0f;
    ResetParticleGravityWarningForTests();
    {
        LogTestCapture capture;
        const Vector3f g = module.GetGravity();
        EXPECT_EQ(0.0f, g.y);
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }
    module.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    // Two threads compete for the first warning. Repeating the round gives many chances for both
    // to arrive together, and each round must log exactly one text.
    for (int round = 0; round < 50; ++round)
    {
        // The flag is cleared while no other thread is running, so both calls start with the
        // warning still to be given.
        ResetParticleGravityWarningForTests();
        LogTestCapture capture;
        std::thread a([&] { EXPECT_EQ(-9.81f, module.GetGravity().y); });
        std::thread b([&] { EXPECT_EQ(-9.81f, module.GetGravity().y); });
        a.join();
        b.join();
        // A third call after the joins still gets the fallback gravity but must not add a text.
        EXPECT_EQ(-9.81f, module.GetGravity().y);
        const std::vector<std::string> texts = capture.ListenedTexts();
        ASSERT_EQ(size_t(1), texts.size()) << round;
        EXPECT_EQ(kParticleGravityWithoutPhysicsWarning, texts[0]);
    }
    // The two spaces after "value" belong to the expected text.
    EXPECT_NE(nullptr, std::strstr(kParticleGravityWithoutPhysicsWarning, "value  of 9.81m/sec/sec"));
    SetPhysicsModule(saved);
}
