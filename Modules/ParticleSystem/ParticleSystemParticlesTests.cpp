// The particle arrays: growth to exact capacities, the optional groups and their starting values,
// copies between slots (trail rings in their order), the bit sets, the script records, custom
// data, the world-space queries and the shared ownership with jobs on other threads.
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Checks the particle container's storage rules: array capacities, sizes and starting values,
// copies between slots, conversion to and from script records, bit sets and reference counting.
// Most tests create a container through the Particles holder, fill it with Emit and then read its
// public arrays directly. Emit derives its values from the particle index, so expected numbers can
// be worked out from it alone. Optional groups are switched on before filling to see how growth
// treats them, or afterwards to see which values existing particles receive. The last test uses
// raw pointers instead of the holder because it checks which Release call destroys the container.
const MemLabel kLabel = kMemParticles;

// Owns one container for a test (the owning system's reference).
struct Particles
{
    // A new container starts with one reference, which the single Release in the destructor
    // balances.
    Particles() : p(ParticleSystemParticles::Create(kLabel)) {}
    ~Particles()
    {
        if (p != nullptr)
            p->Release();
    }
    ParticleSystemParticles* operator->() { return p; }
    ParticleSystemParticles& operator*() { return *p; }
    ParticleSystemParticles* p;
};

// count particles whose every always-present attribute holds a value made from its index.
void Emit(ParticleSystemParticles& particles, size_t count)
{
    // New particles go after the existing ones, and their values continue from the index they land
    // on.
    const size_t first = particles.GetParticleCount();
    // Rounds the capacity up to a multiple of 32, one full word of a bit set: 13 particles reserve
    // 32, and 33 or 40 reserve 64. The Resize below then never has to grow the arrays itself.
    particles.Reserve((first + count + 31) & ~size_t(31));
    particles.Resize(first + count);
    for (size_t i = first; i < first + count; ++i)
    {
        const float f = float(i);
        for (int c = 0; c < 3; ++c)
        {
            // Particle 1 gets position (1, 2, 3), velocity (11, 12, 13) and animated velocity (21,
            // 22, 23). The world-space test relies on these numbers.
            particles.position[c][i] = f + c;
            particles.velocity[c][i] = 10.0f + f + c;
            particles.animatedVelocity[c][i] = 20.0f + f + c;
        }
        // Only z of the rotation and x of the start size are written, because the other axes have
        // arrays only once 3D rotation or 3D size is on.
        particles.rotation[2][i] = 0.5f * f;
        particles.startSize[0][i] = 1.0f + f;
        particles.color[i] = ColorRGBA32(uint8_t(i), 2, 3, 4);
        particles.randomSeed[i] = uint32_t(1000 + i);
        // A quarter of the life is over and the inverse lifetime is 0.5, so each particle has a
        // start lifetime of 2 with 1.5 remaining.
        particles.agePercent[i] = 25.0f;
        particles.invStartLifetime[i] = 0.5f;
    }
}

// Every optional group that has arrays of its own.
void EnableEveryArrayGroup(ParticleSystemParticles& particles)
{
    // Light bits, trigger bits and trail rings are not switched on here. ForEachPresentArray does
    // not visit them, so a test that needs them enables them separately.
    particles.EnableAxisOfRotation();
    particles.EnableAngularVelocity();
    particles.Enable3DRotation();
    particles.Enable3DSize();
    particles.EnableSize();
    particles.EnableNoiseSum();
    particles.EnableNoiseImpulse();
    particles.EnableSpeedModifier();
    particles.EnableInitialVelocity();
    particles.EnableSourceTag();
    particles.EnableCustomData(0);
    particles.EnableCustomData(1);
    particles.SetEmitAccumulatorCount(2);
}

// Rounds up to a multiple of four, the group that kernels write as a whole: 5 gives 8, 37 gives
// 40, and 64 stays 64.
size_t RoundUpToGroup(size_t count)
{
    return (count + 3) & ~size_t(3);
}
} // namespace

// The groups are switched on while the container is still empty, so one Reserve has to allocate
// all of them at once.
TEST(ParticleSystemParticles, ReserveGrowsEveryPresentArrayToExactlyTheCapacity)
{
    Particles particles;
    EXPECT_EQ(1, particles->GetReferenceCount());
    particles->EnableAngularVelocity();
    particles->Enable3DRotation();
    particles->EnableSize();
    particles->EnableNoiseSum();
    particles->EnableSourceTag();
    particles->EnableCustomData(1);
    particles->SetEmitAccumulatorCount(2);
    particles->EnableLightBits();
    particles->SetTriggerStateEnabled(true);
    particles->EnableTrailHistory();

    // 96 is three words of 32 bits, which is why both bit sets are expected to hold exactly 3
    // words below.
    particles->Reserve(96);
    EXPECT_EQ(96u, particles->GetCapacity());
    size_t arrays = 0;
    // The lambda is generic because the arrays have different element types. Counting the visits
    // catches an array that the visitor leaves out, which the capacity check alone would miss. The
    // fifteen permanent arrays are the ones Emit writes: nine for position and the two velocities,
    // rotation z, start size x, and four single ones.
    particles->ForEachPresentArray([&](auto& array) {
        ++arrays;
        EXPECT_EQ(96u, array.capacity());
        // 16 bytes is the size of four floats, so a group of four starts on an aligned address.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(array.data()) % 16);
    });
    // Fifteen always present; angular velocity 3, rotation x and y 2, size 1, noise sum 3, source
    // tag 1, custom data 4, accumulators 2.
    EXPECT_EQ(15u + 3u + 2u + 1u + 3u + 1u + 4u + 2u, arrays);
    EXPECT_EQ(3u, particles->lightBits.size()) << "light bits cover the capacity";
    EXPECT_EQ(3u, particles->triggerInsideBits.size());
    // Trail rings are laid out for the capacity, not the count, which is still 0 here.
    EXPECT_EQ(96u, particles->trailLaidOutParticles);
    EXPECT_EQ(96u * ParticleSystemParticles::kMinimumTrailEntriesPerParticle, particles->trailEntries.size());

    // A smaller or equal capacity does nothing; growth is exact, never doubled.
    particles->Reserve(64);
    EXPECT_EQ(96u, particles->GetCapacity());
    particles->Reserve(128);
    EXPECT_EQ(128u, particles->GetCapacity());
    EXPECT_EQ(0u, particles->speedModifier.capacity()) << "absent groups take nothing";
}

// Emit does not touch custom data or trail rings, so the values checked here have to come from
// Resize.
TEST(ParticleSystemParticles, ResizeInitialisesOnlyWhatTheEmitterDoesNotFill)
{
    Particles particles;
    particles->EnableCustomData(0);
    particles->EnableLightBits();
    particles->EnableTrailHistory();
    particles->SetTriggerStateEnabled(true);
    Emit(*particles, 40);
    EXPECT_EQ(40u, particles->GetParticleCount());
    // The sizes follow the count of 40 although Emit reserved 64.
    particles->ForEachPresentArray([](auto& array) { EXPECT_EQ(40u, array.size()); });
    for (size_t i = 0; i < 40; ++i)
    {
        EXPECT_EQ(0.0f, particles->customData[0][3][i]);
        // An empty ring has its head on the last slot, so one step forward with wraparound reaches
        // slot 0.
        EXPECT_EQ(particles->trailEntriesPerParticle - 1, particles->trailHeads[i]);
        EXPECT_EQ(0u, particles->trailCounts[i]);
    }
    EXPECT_EQ(2u, particles->triggerInsideBits.size());
    // Bit 39 is bit 7 of the second word, so this also exercises the word index and not just the
    // first word.
    particles->SetTriggerInsideBit(39, true);
    particles->SetLightBit(39, true);

    // The same count changes nothing; none leaves the bit sets as they are.
    particles->customData[0][0][3] = 7.0f;
    // The marker 7 would fall back to 0 if an equal count ran the initialisation again.
    particles->Resize(40);
    EXPECT_EQ(7.0f, particles->customData[0][0][3]);
    particles->Resize(0);
    EXPECT_EQ(0u, particles->GetParticleCount());
    EXPECT_TRUE(particles->GetTriggerInsideBit(39));
    EXPECT_TRUE(particles->GetLightBit(39));

    // Growing past the capacity grows it to the count, trail rings included.
    particles->Resize(70);
    // 70 is more than the 64 reserved by Emit, and the capacity becomes exactly 70 rather than 96.
    // Rounding to 32 is done by Emit, not by the container.
    EXPECT_EQ(70u, particles->GetCapacity());
    EXPECT_EQ(70u, particles->trailLaidOutParticles);
    // 70 bits need three words, since two hold only 64.
    EXPECT_EQ(3u, particles->triggerInsideBits.size());
}

// Each case runs on a fresh container whose 13 particles already exist, so the values checked come
// from the enabling call and not from a later Resize.
TEST(ParticleSystemParticles, EachGroupStartsWithItsValue)
{
    // One row of the table: enable acts on the filled container, then check is asked about every
    // particle by index.
    struct Case
    {
        const char* name;
        std::function<void(ParticleSystemParticles&)> enable;
        std::function<bool(ParticleSystemParticles&, size_t)> check;
    };
    // Most groups start at a neutral value: zero for velocities, sums and custom data, one for the
    // speed factor, and the y axis for the axis of rotation. The 3D size cases instead copy x into
    // y and z, so a uniform particle keeps its shape.
    const Case cases[] = {
        {"axis of rotation", [](ParticleSystemParticles& p) { p.EnableAxisOfRotation(); },
            [](ParticleSystemParticles& p, size_t i) { return p.axisOfRotation[0][i] == 0.0f && p.axisOfRotation[1][i] == 1.0f && p.axisOfRotation[2][i] == 0.0f; }},
        {"angular velocity", [](ParticleSystemParticles& p) { p.EnableAngularVelocity(); }, [](ParticleSystemParticles& p, size_t i) { return p.angularVelocity[2][i] == 0.0f; }},
        {"size", [](ParticleSystemParticles& p) { p.EnableSize(); }, [](ParticleSystemParticles& p, size_t i) { return p.size[0][i] == 0.0f; }},
        {"3D rotation", [](ParticleSystemParticles& p) { p.Enable3DRotation(); },
            [](ParticleSystemParticles& p, size_t i) { return p.rotation[0][i] == 0.0f && p.rotation[1][i] == 0.0f && p.rotation[2][i] == 0.5f * float(i); }},
        {"3D size copies x", [](ParticleSystemParticles& p) { p.Enable3DSize(); },
            [](ParticleSystemParticles& p, size_t i) { return p.startSize[1][i] == 1.0f + float(i) && p.startSize[2][i] == 1.0f + float(i); }},
        {"3D size with size copies the current size", [](ParticleSystemParticles& p) {
             // The current size is set to 3i while the start size is 1 + i. These differ for every
             // whole i, for example 6 against 3 for particle 2, so a copy from the wrong array
             // would show.
             p.EnableSize();
             for (size_t i = 0; i < p.GetParticleCount(); ++i)
                 p.size[0][i] = 3.0f * float(i);
             p.Enable3DSize();
         }, [](ParticleSystemParticles& p, size_t i) { return p.size[1][i] == 3.0f * float(i) && p.size[2][i] == 3.0f * float(i); }},
        {"initial velocity", [](ParticleSystemParticles& p) { p.EnableInitialVelocity(); }, [](ParticleSystemParticles& p, size_t i) { return p.initialVelocity[1][i] == 0.0f; }},
        {"noise sum", [](ParticleSystemParticles& p) { p.EnableNoiseSum(); }, [](ParticleSystemParticles& p, size_t i) { return p.noiseSum[2][i] == 0.0f; }},
        {"noise impulse", [](ParticleSystemParticles& p) { p.EnableNoiseImpulse(); }, [](ParticleSystemParticles& p, size_t i) { return p.noiseImpulse[0][i] == 0.0f; }},
        {"speed modifier", [](ParticleSystemParticles& p) { p.EnableSpeedModifier(); }, [](ParticleSystemParticles& p, size_t i) { return p.speedModifier[i] == 1.0f; }},
        {"source tag", [](ParticleSystemParticles& p) { p.EnableSourceTag(); }, [](ParticleSystemParticles& p, size_t i) { return p.sourceTag[i] == 0u; }},
        {"custom data 1", [](ParticleSystemParticles& p) { p.EnableCustomData(1); }, [](ParticleSystemParticles& p, size_t i) { return p.customData[1][3][i] == 0.0f; }},
        {"emit accumulators", [](ParticleSystemParticles& p) { p.SetEmitAccumulatorCount(2); },
            [](ParticleSystemParticles& p, size_t i) { return p.emitAccumulator[0][i] == 0.0f && p.emitAccumulator[1][i] == 0.0f; }},
        {"3D rotation restarts the angular velocity", [](ParticleSystemParticles& p) {
             // The z component is set to 4 first to show that 3D rotation clears all three
             // components, not just the x and y it might seem to add.
             p.EnableAngularVelocity();
             for (size_t i = 0; i < p.GetParticleCount(); ++i)
                 p.angularVelocity[2][i] = 4.0f;
             p.Enable3DRotation();
         }, [](ParticleSystemParticles& p, size_t i) { return p.angularVelocity[0][i] == 0.0f && p.angularVelocity[1][i] == 0.0f && p.angularVelocity[2][i] == 0.0f; }},
        {"a group switched on again keeps its values", [](ParticleSystemParticles& p) {
             // Enabling a group twice must not fill it again, or particle 2 would go back from 9
             // to 1.
             p.EnableSpeedModifier();
             p.speedModifier[2] = 9.0f;
             p.EnableSpeedModifier();
         }, [](ParticleSystemParticles& p, size_t i) { return p.speedModifier[i] == (i == 2 ? 9.0f : 1.0f); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Particles particles;
        // 13 is not a multiple of four, so the last group spans slots 12 to 15 and three of them
        // lie past the count.
        Emit(*particles, 13);
        test.enable(*particles);
        particles->ForEachPresentArray([](auto& array) { EXPECT_EQ(13u, array.size()); });
        for (size_t i = 0; i < 13; ++i)
            EXPECT_TRUE(test.check(*particles, i)) << "particle " << i;
        // The fill covers the whole group of four past the count.
        if (particles->usesSpeedModifier)
        {
            // Slot 15 is beyond the size of 13 but within the capacity of 32, so it is read
            // through data() and not through the array's index operator.
            EXPECT_EQ(1.0f, particles->speedModifier.data()[15]);
        }
    }
}

TEST(ParticleSystemParticles, CopyParticleCopiesEveryPresentAttributeAndKeepsTheTrailOrder)
{
    Particles particles;
    EnableEveryArrayGroup(*particles);
    particles->EnableLightBits();
    particles->SetTriggerStateEnabled(true);
    particles->EnableTrailHistory();
    Emit(*particles, 10);
    particles->ForEachPresentArray([](auto& array) {
        // Each element is filled with a byte made from its index, 7 for particle 2 and 22 for
        // particle 7, so source and destination differ in every array before the copy.
        for (size_t i = 0; i < array.size(); ++i)
            __builtin_memset(&array[i], int(i * 3 + 1), sizeof(array[i]));
    });
    // Both bits are set on the source only, so the checks on slot 2 show which of them travels
    // with the particle.
    particles->SetLightBit(7, true);
    particles->SetTriggerInsideBit(7, true);
    // Particle 7 wrapped around its ring: three entries from slot 2, the newest in slot 0.
    const uint32_t entries = particles->trailEntriesPerParticle;
    // The slot numbers below hold only for rings of four, so the test stops here if the size
    // differs.
    ASSERT_EQ(4u, entries);
    // Three entries from slot 2 occupy slots 2, 3 and 0, so the head is (2 + 3 - 1) % 4 = 0 and
    // slot 1 is unused.
    particles->trailStarts[7] = 2;
    particles->trailCounts[7] = 3;
    particles->trailHeads[7] = 0;
    for (uint32_t slot = 0; slot < entries; ++slot)
        particles->trailEntries[7 * entries + slot] = ParticleSystemParticles::TrailEntry{{float(slot), 0.0f, 0.0f, 0.0f}};

    // The destination comes first: particle 7 is copied into slot 2.
    particles->CopyParticle(2, 7);
    // Bytes are compared because the fill pattern has no useful meaning as a float, and one lambda
    // serves all element types.
    particles->ForEachPresentArray([](auto& array) { EXPECT_EQ(0, __builtin_memcmp(&array[2], &array[7], sizeof(array[2]))); });
    EXPECT_TRUE(particles->GetLightBit(2));
    EXPECT_FALSE(particles->GetTriggerInsideBit(2)) << "the trigger state stays with its slot";
    EXPECT_EQ(3u, particles->trailCounts[2]);
    // A copy keeps the ring's start and head as they are. Only laying the rings out again moves
    // the oldest entry to slot 0.
    EXPECT_EQ(2u, particles->trailStarts[2]);
    EXPECT_EQ(0u, particles->trailHeads[2]);
    for (uint32_t j = 0; j < 3; ++j)
    {
        // Visits slots 2, 3 and 0, the live entries from oldest to newest, and skips the unused
        // slot 1.
        const uint32_t slot = (2 + j) % entries;
        EXPECT_EQ(float(slot), particles->trailEntries[2 * entries + slot].values[0]) << j;
    }
}

TEST(ParticleSystemParticles, LayingTheTrailsOutAgainKeepsTheNewestEntriesInOrder)
{
    Particles particles;
    particles->EnableTrailHistory();
    Emit(*particles, 3);
    const uint32_t entries = particles->trailEntriesPerParticle;
    // Particle 1: four entries, oldest at slot 3.
    particles->trailStarts[1] = 3;
    // Four entries from slot 3 fill the ring completely, so the newest is in slot (3 + 4 - 1) % 4
    // = 2.
    particles->trailCounts[1] = 4;
    particles->trailHeads[1] = 2;
    // The stored value is the entry's place in time: 0, the oldest, goes to slot 3, and 1 to 3 go
    // to slots 0 to 2.
    for (uint32_t j = 0; j < 4; ++j)
        particles->trailEntries[1 * entries + (3 + j) % entries] = ParticleSystemParticles::TrailEntry{{float(j), 0.0f, 0.0f, 0.0f}};

    // The capacity stays the same and only the ring length changes from 4 to 8, so an unchanged
    // capacity must not cut the work short.
    particles->LayOutTrailHistory(particles->GetCapacity(), 8);
    EXPECT_EQ(8u, particles->trailEntriesPerParticle);
    // The new ring is unwrapped: the oldest entry is in slot 0 and the newest in slot count - 1 =
    // 3.
    EXPECT_EQ(0u, particles->trailStarts[1]);
    EXPECT_EQ(3u, particles->trailHeads[1]);
    // With eight entries per particle, the ring of particle 1 begins at index 8.
    for (uint32_t j = 0; j < 4; ++j)
        EXPECT_EQ(float(j), particles->trailEntries[8 + j].values[0]);
    EXPECT_EQ(7u, particles->trailHeads[0]) << "an empty ring's head is its last slot";

    // Fewer entries per particle than a particle holds: the newest are kept.
    particles->trailEntriesPerParticle = 8;
    particles->LayOutTrailHistory(particles->GetCapacity(), 2);
    EXPECT_EQ(4u, particles->trailEntriesPerParticle) << "never fewer than four";
    // Four entries exactly fit a ring of four, so laying out at the same length has to keep the
    // count.
    particles->trailCounts[1] = 4;
    particles->LayOutTrailHistory(particles->GetCapacity(), 4);
    EXPECT_EQ(4u, particles->trailCounts[1]);
}

TEST(ParticleSystemParticles, ScriptRecordsCarryEveryAttributeBothWays)
{
    Particles particles;
    // No optional group is on yet, so the first records show what is reported for attributes that
    // have no array.
    Emit(*particles, 4);
    ManagedParticle records[4];
    particles->CopyToScriptParticles(records, 4, 0);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), records[1].axisOfRotation) << "no axis of rotation";
    // Without 3D size the x value 1 + 1 = 2 is repeated for y and z.
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), records[1].startSize) << "no 3D size";
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.5f), records[1].rotation);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), records[1].angularVelocity);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), records[1].initialVelocity);
    // The start lifetime is 1 / 0.5 = 2, and at 25 percent age three quarters of it remain, which
    // is 1.5.
    EXPECT_EQ(1.5f, records[1].remainingLifetime);
    EXPECT_EQ(2.0f, records[1].startLifetime);
    EXPECT_EQ(1001u, records[1].randomSeed);
    EXPECT_EQ(0.0f, records[1].emitAccumulator[1]);

    // With every group on, each word lands in its array.
    particles->EnableAxisOfRotation();
    particles->EnableAngularVelocity();
    particles->Enable3DRotation();
    particles->Enable3DSize();
    particles->EnableInitialVelocity();
    particles->SetEmitAccumulatorCount(2);
    particles->SetTriggerStateEnabled(true);
    particles->SetTriggerInsideBit(2, true);
    // Starting from a record that was read out gives defined values to the fields not set below,
    // which the byte comparison needs.
    ManagedParticle in = records[1];
    in.axisOfRotation = Vector3f(1.0f, 0.0f, 0.0f);
    in.rotation = Vector3f(0.1f, 0.2f, 0.3f);
    in.angularVelocity = Vector3f(4.0f, 5.0f, 6.0f);
    in.startSize = Vector3f(7.0f, 8.0f, 9.0f);
    in.initialVelocity = Vector3f(-1.0f, -2.0f, -3.0f);
    in.emitAccumulator[0] = 11.0f;
    in.emitAccumulator[1] = 12.0f;
    // A start lifetime of 4 with 1 remaining is an age of 75 percent. The inverse, 0.25, is exact
    // in binary, so both lifetimes survive the round trip without rounding.
    in.startLifetime = 4.0f;
    in.remainingLifetime = 1.0f;
    particles->CopyFromScriptParticles(&in, 1, 2);
    ManagedParticle out;
    particles->CopyToScriptParticles(&out, 1, 2);
    // Comparing the whole record also covers fields that are not assigned above, such as the seed.
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));
    EXPECT_EQ(75.0f, particles->agePercent[2]);
    // Writing a record clears the inside bit that was set on slot 2, whereas CopyParticle leaves
    // the destination's bit alone.
    EXPECT_FALSE(particles->GetTriggerInsideBit(2));

    // A start lifetime of 0 (or beyond the largest float either way, or not a number) gives age 0;
    // the inverse is not guarded.
    for (float lifetime : {0.0f, __builtin_inff(), -__builtin_inff(), __builtin_nanf("")})
    {
        in.startLifetime = lifetime;
        particles->CopyFromScriptParticles(&in, 1, 3);
        EXPECT_EQ(0.0f, particles->agePercent[3]);
    }
    // The loop ended with a lifetime that is not a number, so 0 is written again before the
    // inverse is checked: 1 / 0 is stored as infinity.
    in.startLifetime = 0.0f;
    particles->CopyFromScriptParticles(&in, 1, 3);
    EXPECT_TRUE(std::isinf(particles->invStartLifetime[3]));

    // Counts reaching past the particles are held to them; none or a negative count does nothing.
    ManagedParticle many[8];
    // The fill marks records that were not written. From index 2 only two of the four particles
    // remain, so many[2] must still hold 0x5A in each byte of its seed.
    std::memset(many, 0x5A, sizeof(many));
    particles->CopyToScriptParticles(many, 8, 2);
    EXPECT_EQ(0x5A5A5A5Au, many[2].randomSeed);
    particles->CopyToScriptParticles(many, -1, 0);
    // Index 9 lies past the last particle, so no record is taken. This call and the one before it
    // only have to return.
    particles->CopyFromScriptParticles(many, 3, 9);
}

TEST(ParticleSystemParticles, CustomDataIsHeldToTheParticleCount)
{
    Particles particles;
    Emit(*particles, 3);
    Vector4f vectors[5] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12), Vector4f(-1, -1, -1, -1), Vector4f(-2, -2, -2, -2)};
    // Custom data 0 is still off, so the call is ignored and does not create the stream.
    particles->SetCustomData(0, vectors, 5);
    EXPECT_TRUE(particles->customData[0][0].empty()) << "a stream must be switched on first";
    particles->EnableCustomData(0);
    particles->SetCustomData(0, vectors, 5);
    // Cleared first, so that an element left alone by the read can be told from vectors[3], which
    // is all -1.
    Vector4f read[5] = {};
    particles->GetCustomData(0, read, 5);
    // Index 2 is the last particle. Vectors 3 and 4 have no particle, so they are neither stored
    // nor read back.
    EXPECT_EQ(vectors[2], read[2]);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), read[3]);
}

TEST(ParticleSystemParticles, SwitchesOfTheEventsAndTheTriggerState)
{
    Particles particles;
    particles->SetCollisionEventsEnabled(true);
    particles->collisionEvents.push_back(ParticleCollisionEvent{});
    // Switching on what is already on must keep the events that are waiting, while switching off
    // drops them.
    particles->SetCollisionEventsEnabled(true);
    EXPECT_EQ(1u, particles->collisionEvents.size());
    particles->SetCollisionEventsEnabled(false);
    EXPECT_TRUE(particles->collisionEvents.empty());

    particles->SetTriggerStateEnabled(true);
    EXPECT_EQ(0u, particles->triggerInsideBits.capacity()) << "no particles, no bits";
    particles->SetTriggerStateEnabled(false);
    // The trigger state is switched on after the particles exist this time, so enabling has to
    // size the bit set itself. 33 particles need a second word, and it must start clear.
    Emit(*particles, 33);
    particles->SetTriggerStateEnabled(true);
    EXPECT_EQ(2u, particles->triggerInsideBits.size());
    EXPECT_EQ(0u, particles->triggerInsideBits[1]);
    particles->SetTriggerStateEnabled(false);
    // The capacity is checked rather than the size, because switching off has to free the memory
    // and not just empty the array.
    EXPECT_EQ(0u, particles->triggerInsideBits.capacity());

    // One entry in each list is enough to show that none of them is skipped by the clear.
    for (dynamic_array<uint32_t>& list : particles->triggerParticles)
        list.push_back(1);
    particles->ClearTriggerParticles();
    for (dynamic_array<uint32_t>& list : particles->triggerParticles)
        EXPECT_TRUE(list.empty());
}

TEST(ParticleSystemParticles, KernelsMayWriteWholeGroupsPastTheCount)
{
    // Under the i386 AddressSanitizer build with the system allocator this also shows that no write
    // leaves its allocation.
    for (size_t count : {size_t(1), size_t(5), size_t(31), size_t(37), size_t(64)})
    {
        SCOPED_TRACE(count);
        Particles particles;
        EnableEveryArrayGroup(*particles);
        Emit(*particles, count);
        const size_t groups = RoundUpToGroup(count);
        particles->ForEachPresentArray([groups](auto& array) {
            // A failed ASSERT leaves only this lambda call, which is enough to keep the writes
            // below from running past the array that is too small.
            ASSERT_GE(array.capacity(), groups);
            // The raw pointer is needed because the loop goes past the array's size, up to the end
            // of the last group.
            auto* data = array.data();
            for (size_t i = 0; i < groups; ++i)
                __builtin_memset(&data[i], 0x11, sizeof(data[i]));
        });
    }
}

TEST(ParticleSystemParticles, WorldPositionAndVelocityFollowTheSimulationSpace)
{
    Particles particles;
    Emit(*particles, 2);
    ParticleSystemMainState main(kLabel);
    ParticleSystemRuntimeState runtime(kLabel);
    // The matrix combines translation, rotation and scale, so using it as a point transform for
    // the velocity would show: the offset of 10 may only reach the position.
    runtime.localToWorld.SetTRS(Vector3f(10.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, float(M_PI) / 2.0f)), Vector3f(2.0f, 2.0f, 2.0f));
    Vector3f position, velocity;
    ParticleWorldPositionAndVelocity(position, velocity, main, runtime, *particles, 1);
    const Vector3f local(1.0f, 2.0f, 3.0f);
    // The motion of particle 1 is its velocity plus its animated velocity: 11 + 21 = 32, 12 + 22 =
    // 34 and 13 + 23 = 36.
    const Vector3f motion(32.0f, 34.0f, 36.0f);
    const Vector3f expectedPosition = runtime.localToWorld.MultiplyPoint3(local);
    const Vector3f expectedVelocity = runtime.localToWorld.MultiplyVector3(motion);
    for (int c = 0; c < 3; ++c)
    {
        // A small tolerance allows for rounding in the matrix arithmetic.
        EXPECT_NEAR(expectedPosition[c], position[c], 1e-4f);
        EXPECT_NEAR(expectedVelocity[c], velocity[c], 1e-4f);
    }
    main.moveWithTransform = kParticleSimulationSpaceWorld;
    ParticleWorldPositionAndVelocity(position, velocity, main, runtime, *particles, 1);
    // In world space no matrix is applied and these sums are exact in a float, so plain equality
    // holds.
    EXPECT_EQ(local, position);
    EXPECT_EQ(motion, velocity);
}

TEST(ParticleSystemParticles, TheLastHolderDestroysTheContainerAndTheModuleState)
{
    // Static, so that the lambda below can use it without a capture, and atomic, because the last
    // Release may happen on any thread.
    static std::atomic<int> destroyed;
    destroyed = 0;
    // The callback increments this through the pointer it receives, which shows that the
    // registered pointer is the one handed back.
    int state = 0;
    const auto destroy = [](void* moduleState) {
        ++*static_cast<int*>(moduleState);
        destroyed.fetch_add(1);
    };
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kLabel);
    particles->SetModuleState(&state, destroy);
    particles->AddReference();
    // Release returns true only from the call that gives up the last reference. Here one of the
    // two is still held.
    EXPECT_FALSE(particles->Release());
    EXPECT_EQ(0, destroyed.load());
    EXPECT_TRUE(particles->Release());
    EXPECT_EQ(1, state);

    // Jobs on other threads let go while the owner does: whoever is last destroys once.
    for (int round = 0; round < 200; ++round)
    {
        destroyed = 0;
        ParticleSystemParticles* shared = ParticleSystemParticles::Create(kLabel);
        Emit(*shared, 8);
        shared->SetModuleState(&state, destroy);
        const int jobs = 4;
        // All references are taken before the first thread starts. If each job took its own, the
        // owner's Release could destroy the container first.
        for (int i = 0; i < jobs; ++i)
            shared->AddReference();
        std::atomic<int> lastHolders{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < jobs; ++i)
        {
            // The pointer is captured by value. The counter is captured by reference, which works
            // because every thread is joined before the counter goes out of scope. The volatile
            // variable keeps the compiler from dropping the reads.
            threads.emplace_back([shared, &lastHolders] {
                // A job reads the arrays before it lets go.
                volatile float sum = shared->position[0][3] + shared->velocity[1][5];
                (void)sum;
                if (shared->Release())
                    lastHolders.fetch_add(1);
            });
        }
        // The owner lets go while jobs may still be reading, so after this call the container must
        // not be touched from here.
        if (shared->Release())
            lastHolders.fetch_add(1);
        // Joining comes before the assertions, because a failed ASSERT returns at once and
        // destroying a joinable std::thread ends the process.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(1, lastHolders.load());
        ASSERT_EQ(1, destroyed.load());
    }
}
