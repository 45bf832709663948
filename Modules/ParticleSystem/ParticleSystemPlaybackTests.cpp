// Playback on a system and its sub-emitters (play, restart, pause, simulate, the catch-up after
// culling), the particles scripts emit and write, and the old stored name of the playback speed.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ParticleTest;

namespace
{
// A system that emits ten particles a second, each living a second, over a two-second cycle.
ParticleSystem& Fountain(World& world, const char* name, GameObject* parent = nullptr)
{
    // MakeSystem gives the system its object and, when a parent is passed, its place under it.
    // Only cycle length, rate and lifetime are set here; a test that needs a delay, a burst or a
    // looping choice sets it on the returned reference.
    ParticleSystem& system = *world.MakeSystem(name, parent);
    system.GetMainState().lengthInSec = 2.0f;
    // Ten a second with one second of life means about ten alive once the first second has passed.
    // The counts and frame numbers in the tests below rest on these two values.
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    return system;
}

// Builds a particle at the start of its life, since remaining and start lifetime are equal. Tests
// that want an overlong or finished life change remainingLifetime afterwards.
ManagedParticle Record(float x, float lifetime)
{
    ManagedParticle record;
    // Fields not assigned below, such as the velocity, must be zero and not whatever the stack
    // held.
    std::memset(&record, 0, sizeof(record));
    record.position = Vector3f(x, 0.0f, 0.0f);
    record.startSize = Vector3f(1.0f, 1.0f, 1.0f);
    record.color = ColorRGBA32(255, 255, 255, 255);
    record.randomSeed = 7;
    record.startLifetime = lifetime;
    record.remainingLifetime = lifetime;
    return record;
}
} // namespace

// Follows one system through its states: refused while its object is inactive, started, restarted
// by a second Play, then paused and resumed. The seed, playback time and particle count tell a
// restart from a resume.
TEST(ParticlePlayback, PlayNeedsAnActiveObjectAndRestartsUnlessPaused)
{
    World world;
    ParticleSystem& hidden = *world.AddSystem(world.MakeObject("hidden", nullptr, false));
    hidden.Play();
    EXPECT_TRUE(hidden.IsStopped()) << "an inactive object does not play";
    // An index of -1 means the system is not in the manager's list of active systems, so no frame
    // updates it.
    EXPECT_EQ(-1, hidden.GetActiveListIndex());

    ParticleSystem& system = Fountain(world, "fountain");
    system.GetMainState().autoRandomSeed = true;
    // Reset sets the upper bound and minScalar the lower one, so each start draws a delay between
    // 0.1 and 0.5 seconds. The random draw is what lets a restart be told apart by its delay.
    system.GetMainState().startDelay.Reset(kMinMaxCurveRandomBetweenScalars, 0.5f);
    system.GetMainState().startDelay.minScalar = 0.1f;
    system.Play();
    ASSERT_TRUE(system.IsPlayingQuery());
    // Seed and delay are copied now because the second Play below overwrites both.
    const uint32_t firstSeed = system.GetMainState().randomSeed;
    const float firstDelay = system.GetState().delayRemaining;
    EXPECT_GE(firstDelay, 0.1f);
    EXPECT_LE(firstDelay, 0.5f);
    // Forty frames have to outlast the longest delay, 0.5 seconds, and leave time for a particle
    // to come out.
    world.Frames(40);
    EXPECT_GT(system.GetState().playbackTime, 0.0f);
    EXPECT_GT(system.GetParticleCount(), 0u);

    // A second Play while playing starts the cycle again: a new seed, time 0, a new delay.
    system.Play();
    EXPECT_NE(firstSeed, system.GetMainState().randomSeed);
    EXPECT_EQ(0.0f, system.GetState().playbackTime);
    EXPECT_EQ(0, system.GetState().loopCount);
    EXPECT_NE(firstDelay, system.GetState().delayRemaining);

    // After a pause it continues where it was.
    world.Frames(40);
    // Time, count and seed are taken just before the pause, so that any change after it shows up
    // as a difference.
    const float pausedAt = system.GetState().playbackTime;
    const size_t pausedCount = system.GetParticleCount();
    const uint32_t seed = system.GetMainState().randomSeed;
    system.Pause(true);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_EQ(-1, system.GetActiveListIndex());
    world.Frames(10);
    EXPECT_EQ(pausedAt, system.GetState().playbackTime) << "a paused system does not advance";
    // The same call that restarted a playing system only resumes a paused one: no new seed, no
    // reset time, no lost particles.
    system.Play();
    EXPECT_EQ(pausedAt, system.GetState().playbackTime);
    EXPECT_EQ(pausedCount, system.GetParticleCount());
    EXPECT_EQ(seed, system.GetMainState().randomSeed);
    EXPECT_GE(system.GetActiveListIndex(), 0);
}

// A child listed as a death sub-emitter must not start with the tree, even though Play(true)
// reaches the hierarchy. It fills only through the deaths of the parent's particles.
TEST(ParticlePlayback, ASubEmitterInTheHierarchyWaitsForItsParent)
{
    World world;
    ParticleSystem& parent = Fountain(world, "parent");
    ParticleSystem& child = Fountain(world, "child", parent.GetGameObjectPtr());
    parent.GetModules().sub.SetEnabled(true);
    parent.GetModules().sub.AddSubEmitter(&child, kSubEmitterDeath, 0);
    // Each death emits the child's first burst.
    child.GetModules().emission.m_BurstCount = 1;
    // One burst of two at time 0 makes each parent death worth exactly two child particles, which
    // the parity check below depends on.
    child.GetModules().emission.m_Bursts[0].time = 0.0f;
    child.GetModules().emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);

    parent.Play(true);
    EXPECT_TRUE(parent.IsPlayingQuery());
    EXPECT_TRUE(child.IsStopped()) << "its parent's particles start it";
    EXPECT_EQ(-1, child.GetActiveListIndex());
    EXPECT_EQ(0u, child.GetParticleCount());

    // The parent's first particles die after a second; the child then has particles of its own
    // and only those (its own rate never runs).
    world.Frames(45);
    // After 45 frames the parent's oldest particle has not yet lived its full second, so nothing
    // has died and the child is still empty. The 35 frames that follow carry it past that point.
    EXPECT_EQ(0u, child.GetParticleCount());
    world.Frames(35);
    EXPECT_GT(child.GetParticleCount(), 0u);
    // Both particles of a pair are born together and live equally long, so the count stays even.
    // The child's own rate of ten a second would add single particles and could make it odd.
    EXPECT_EQ(0u, child.GetParticleCount() % 2) << "two per death";
    // The flag is set on the child while the parent prepares its update, in BuildSubEmitterLists.
    EXPECT_TRUE(child.GetState().isSubEmitter);
    // Stopping the tree clears the listed child as well.
    parent.Stop(true, kParticleSystemStopEmittingAndClear);
    EXPECT_EQ(0u, parent.GetParticleCount());
    EXPECT_EQ(0u, child.GetParticleCount());
    EXPECT_TRUE(child.IsStopped());
}

// Simulate moves a system by a given time outside the frame loop and leaves it paused and
// unlisted. The three calls check a start from stopped, a continuation and a restart.
TEST(ParticlePlayback, SimulateWithoutRestartPlaysForTheTimeAndPauses)
{
    World world;
    ParticleSystem& system = Fountain(world, "simulated");
    ASSERT_TRUE(system.IsStopped());
    // The flags are 0, so there is neither a restart nor fixed stepping. Ten a second for 0.55
    // seconds makes 5.5, of which 5 whole particles are out.
    system.Simulate(0.55f, true, 0);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_NEAR(0.55f, system.GetState().playbackTime, 1e-4f);
    EXPECT_EQ(5u, system.GetParticleCount()) << "ten a second for 0.55 s";
    EXPECT_EQ(-1, system.GetActiveListIndex());
    // Another call adds its time to the state it left.
    system.Simulate(0.5f, true, 0);
    // 0.55 + 0.5 = 1.05, still inside the two-second cycle, so no wrapping hides an error.
    EXPECT_NEAR(1.05f, system.GetState().playbackTime, 1e-4f);
    EXPECT_TRUE(system.IsPaused());
    // With restart the cycle starts over, in whole fixed steps.
    system.Simulate(0.3f, true, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    // A result of 0.3 and not 1.35 shows that the time of the two earlier calls was dropped.
    EXPECT_NEAR(0.3f, system.GetState().playbackTime, 1e-4f);
    EXPECT_TRUE(system.IsPaused());
}

// Covers what happens when a culled system is seen again: it either jumps ahead by the time it
// missed or, when its cycle and its last particles would be over by now, stops.
TEST(ParticlePlayback, ASystemSeenAgainCatchesUpOrEnds)
{
    // One row of the table: culledFor is how many seconds ago the culling began, and playing is
    // whether the system should still play once restored.
    struct Case
    {
        const char* name;
        bool looping;
        double culledFor;
        bool playing;
    };
    const Case cases[] = {
        {"looping, culled long ago", true, 100.0, true},
        {"not looping, culled past its cycle and lifetime", false, 100.0, false},
        {"not looping, culled within its cycle", false, 0.5, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new world for each row keeps the clock and the systems of one case out of the next.
        World world;
        ParticleSystem& system = Fountain(world, "culled");
        system.GetMainState().looping = test.looping;
        system.Play();
        world.Frames(10);
        const float before = system.GetState().playbackTime;
        // The test writes the state by hand next, so an update still running on this system has to
        // finish first.
        ParticleSystem::WaitForPendingUpdate(system, true);
        system.GetState().culled = true;
        // Moving the cull time into the past stands for the wait, so a hundred seconds pass
        // without running any frames.
        system.GetState().cullTime = world.time.GetCurTime() - test.culledFor;
        ParticleSystem::RestoreFromCulling(system);
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_EQ(test.playing, system.IsPlayingQuery());
        // An ended system has no meaningful playback time to compare, so only its empty particle
        // set is checked.
        if (!test.playing)
        {
            EXPECT_EQ(0u, system.GetParticleCount());
            continue;
        }
        EXPECT_GT(system.GetParticleCount(), 0u);
        // The time culled is simulated: wrapped into the cycle when looping.
        const double expected = test.looping ? std::fmod(before + std::fmod(test.culledFor, 2.0), 2.0) : before + test.culledFor;
        EXPECT_NEAR(expected, system.GetState().playbackTime, 0.05);
    }
}

// EmitCount on a stopped system starts it so that its particles age, but without turning on its
// own rate.
TEST(ParticleScriptEmission, EmitCountStartsAStoppedSystemWithoutEmission)
{
    World world;
    ParticleSystem& system = Fountain(world, "emitted");
    system.EmitCount(12);
    EXPECT_EQ(12u, system.GetParticleCount());
    EXPECT_TRUE(system.IsPlayingQuery());
    EXPECT_FALSE(system.IsEmitting());
    // The particles age and die; then the stop pass ends the system.
    world.Frames(10);
    EXPECT_EQ(12u, system.GetParticleCount()) << "no emission of its own";
    // Sixty more frames take every particle past its second. With none left and no emission, the
    // system has to stop by itself.
    world.Frames(60);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    system.EmitCount(0);
    system.EmitCount(-3);
    EXPECT_TRUE(system.IsStopped()) << "nothing to emit starts nothing";
}

// Checks where a single record lands, how its lifetime is read, and what fills the unused slots of
// its group of four.
TEST(ParticleScriptEmission, EmitParticleWritesAtTheCountAndFillsItsGroup)
{
    World world;
    ParticleSystem& system = Fountain(world, "single");
    // Five particles fill slots 0 to 4, so the second group (4 to 7) is only partly used. The next
    // one goes into slot 5 and leaves 6 and 7 as padding.
    system.EmitCount(5);
    ASSERT_EQ(5u, system.GetParticleCount());
    ManagedParticle record = Record(42.0f, 3.0f);
    // A remaining lifetime beyond the start lifetime is held to it.
    record.remainingLifetime = 9.0f;
    system.EmitParticle(record);
    ASSERT_EQ(6u, system.GetParticleCount());
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_EQ(42.0f, particles.position[0][5]);
    // The remaining 9 seconds are cut to the start lifetime of 3, which gives age 0. Left alone,
    // they would give an age below zero.
    EXPECT_NEAR(0.0f, particles.agePercent[5], 1e-4f) << "a full life left";
    // The rest of the group holds copies, for the four-wide readers.
    EXPECT_EQ(42.0f, particles.position[0].data()[6]);
    EXPECT_EQ(42.0f, particles.position[0].data()[7]);
    // Slot 4 shares the group but was already alive, so filling the padding must not overwrite it.
    EXPECT_NE(42.0f, particles.position[0][4]);
    EXPECT_TRUE(system.GetState().proceduralInvalidated);

    // A record whose life is over adds nothing.
    ManagedParticle dead = Record(1.0f, 1.0f);
    // Zero is the boundary: no life left counts as over, so the count stays at six.
    dead.remainingLifetime = 0.0f;
    system.EmitParticle(dead);
    EXPECT_EQ(6u, system.GetParticleCount());
}

// Only values whose flag is set come from the caller. The rest come from the system's own modules,
// and the maximum count applies as for other emission.
TEST(ParticleScriptEmission, EmitWithParametersKeepsWhatWasGiven)
{
    World world;
    ParticleSystem& system = Fountain(world, "parameters");
    EmitParameters parameters;
    // Zeroing clears every flag as well, so only the three set below take effect.
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.particle = Record(0.0f, 4.0f);
    parameters.particle.velocity = Vector3f(0.0f, 3.0f, 0.0f);
    parameters.particle.position = Vector3f(1.0f, 2.0f, 3.0f);
    parameters.hasPosition = 1;
    parameters.hasVelocity = 1;
    parameters.hasStartLifetime = 1;
    // Six is one full group of four and half of another, so the given values must reach a partial
    // group too.
    system.EmitWithParams(parameters, 6);
    ASSERT_EQ(6u, system.GetParticleCount());
    const ParticleSystemParticles& particles = system.GetParticles();
    for (size_t p = 0; p < 6; ++p)
    {
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(particles.position[0][p], particles.position[1][p], particles.position[2][p])) << p;
        EXPECT_EQ(3.0f, particles.velocity[1][p]) << p;
        // The given lifetime of 4 is stored as its inverse, 1 / 4 = 0.25. The system's own
        // lifetime of 1 would have left 1.0.
        EXPECT_NEAR(0.25f, particles.invStartLifetime[p], 1e-6f) << p;
    }
    // The cap holds: no more than the maximum count.
    system.GetModules().initial.maxNumParticles = 8;
    // Six are alive under a cap of eight, so only two of the hundred asked for fit.
    system.EmitWithParams(parameters, 100);
    EXPECT_EQ(8u, system.GetParticleCount());
}

// SetParticles replaces the whole set, repairs or drops bad records, and tells the renderer even
// when the new set is empty.
TEST(ParticleScriptEmission, SetParticlesReplacesTheSetAndRefreshesTheRenderer)
{
    World world;
    ParticleSystem& system = Fountain(world, "written");
    system.EnsureRenderer();
    ParticleSystemRenderer* renderer = system.GetRenderer();
    ASSERT_NE(nullptr, renderer);
    // Nine old particles are there to be replaced; a count of two below shows that none of them is
    // left.
    system.EmitCount(9);

    // The x positions 1, 2 and 3 identify the records after the removal has reordered them.
    ManagedParticle records[3] = {Record(1.0f, 2.0f), Record(2.0f, 2.0f), Record(3.0f, 2.0f)};
    // Longer than its start lifetime: held to it. Older than its lifetime: removed at once.
    records[0].remainingLifetime = 5.0f;
    records[1].remainingLifetime = -1.0f;
    system.SetParticles(records, 3);
    ASSERT_EQ(2u, system.GetParticleCount());
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_NEAR(0.0f, particles.agePercent[0], 1e-4f);
    EXPECT_EQ(1.0f, particles.position[0][0]);
    EXPECT_EQ(3.0f, particles.position[0][1]) << "the last particle took the dead one's place";

    // Both signals are cleared first, so if they are set afterwards only the SetParticles call can
    // have done it.
    renderer->m_SceneRegistrationWanted = false;
    renderer->UpdateTransformInfo(1);
    ASSERT_FALSE(renderer->IsBoundsUpdateQueued());
    system.SetParticles(nullptr, 0);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(renderer->m_SceneRegistrationWanted) << "an empty set still reaches the renderer";
    EXPECT_TRUE(renderer->IsBoundsUpdateQueued());
    // Turned straight into an unsigned size, -4 would become a huge count and the copy would run
    // far past the three records.
    system.SetParticles(records, -4);
    EXPECT_EQ(0u, system.GetParticleCount()) << "a negative count is an empty set";
}

// Writes a system with the current code, renames one field in a copy of its type tree to the
// former name, and reads the same bytes through that tree.
TEST(ParticleSystemStoredForm, TheOldNameOfThePlaybackSpeedStillReads)
{
    World world;
    ParticleSystem& source = *world.MakeSystem("source");
    source.GetMainState().simulationSpeed = 2.5f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer transfer(0);
        transfer.GetCachedWriter().Init(cache);
        source.VirtualTransfer(transfer);
        // The cached writer may still hold data, so writing is completed before the bytes are read
        // back.
        transfer.GetCachedWriter().CompleteWriting();
    }
    // The tree as older data stored it: the field under its former name, same size.
    TypeTree current(kMemTypeTree);
    GenerateTypeTree(source, current, 0);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    current.WriteBlob(blob, false);
    const char kNew[] = "simulationSpeed";
    // The array is as long as the new name with its terminator, 16 bytes, so "speed" is followed
    // by zeros. The blob then keeps its size and every offset in it stays right.
    const char kOld[sizeof(kNew)] = "speed";
    // The terminator is part of the search, so a longer name that merely begins the same way does
    // not match.
    uint8_t* found = std::search(blob.begin(), blob.end(), kNew, kNew + sizeof(kNew));
    ASSERT_NE(blob.end(), found);
    std::memcpy(found, kOld, sizeof(kOld));
    TypeTree old(kMemTypeTree);
    const uint8_t* cursor = blob.data();
    ASSERT_TRUE(old.ReadBlob(cursor, blob.data() + blob.size(), false));

    ParticleSystem& copy = *world.MakeSystem("copy");
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    // The tree with the old name describes the stored layout, while the system asks for its fields
    // by their present names. The speed can only arrive if the reader accepts the former name.
    CachedStreamReader& reader = transfer.SetupReadTransfer(old.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
    reader.Init(cache, 0, uint32_t(bytes.size()));
    // The root field is opened and closed by hand around VirtualTransfer, which transfers the
    // fields inside it.
    transfer.BeginField("Base", "ParticleSystem", nullptr, false);
    copy.VirtualTransfer(transfer);
    transfer.EndField();
    reader.End();
    EXPECT_EQ(2.5f, copy.GetMainState().simulationSpeed);
}
