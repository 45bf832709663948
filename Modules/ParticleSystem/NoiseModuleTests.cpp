// The noise module: defaults and the straight remap, the stored form's clamps in both readers, the
// animated properties with damping's own bool rule, the offset draws, the job split and its
// independence of the split on 1 and 4 workers, damping, remap, rotation, the size step and an
// unknown quality.
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace ParticleTest;

namespace
{
// Exercises the noise module at two levels: NoiseFixture calls its update directly on a
// hand-filled particle set, while RunNoisyScene plays whole systems frame by frame. The job tests
// install a global observer that reports each job's range, and compare the particle arrays bit for
// bit between different splits. The observer may be called on worker threads, so its records sit
// behind a lock or in an atomic, and the tests read them once the update has returned. The
// remaining tests change one setting and check the stored, animated or simulated result.
struct NoiseFixture
{
    // The capacity is rounded up to a multiple of 32, so 501 particles reserve 512. The three
    // coordinates repeat with periods 17, 29 and 13, which have no common factor, so positions
    // would repeat only after 6409 particles. The module has to be enabled here because it starts
    // disabled.
    explicit NoiseFixture(size_t count) : module(kMemParticles), main(kMemParticles)
    {
        module.SetEnabled(true);
        main.randomSeed = 12345u;
        particles->Reserve((count + 31) & ~size_t(31));
        for (size_t i = 0; i < count; ++i)
            AddParticle(*particles, Vector3f(0.37f * float(i % 17), 0.11f * float(i % 29), -0.23f * float(i % 13)), Vector3f(0, 0, 0));
    }
    // The time step is passed as an aligned group of four equal lanes. With advance false the
    // scroll offset stays where it is.
    void Step(float dt, bool advance = true)
    {
        alignas(16) const float steps[4] = {dt, dt, dt, dt};
        module.Update(main, *particles, 0, particles->GetParticleCount(), 0.0f, steps, advance);
    }
    Vector3f Animated(size_t i) { return Vector3f(particles->animatedVelocity[0][i], particles->animatedVelocity[1][i], particles->animatedVelocity[2][i]); }
    NoiseModule module;
    ParticleSystemMainState main;
    OwnedParticles particles;
};

// Creates a queue only if there is none and destroys only the one it made, so an existing queue
// keeps its own worker count. A failed ASSERT inside the body returns from the body alone, so the
// queue is still destroyed.
template<class Body>
void WithWorkers(int workers, Body body)
{
    const bool own = !HasJobQueue();
    if (own)
        CreateJobQueue("Noise Test Jobs", "Noise Test Worker", workers);
    body();
    if (own)
        DestroyJobQueue();
}

// Guards the three vectors below while several workers report at once.
std::mutex s_RangesLock;
std::vector<std::pair<size_t, size_t>> s_Ranges;
// Filled together with s_Ranges and s_Threads under one lock, so one index describes the same job
// in all three until s_Ranges is copied and sorted.
std::vector<bool> s_OnCaller;
std::vector<std::thread::id> s_Threads;

void RecordRange(size_t first, size_t end, bool onCallingThread)
{
    std::lock_guard<std::mutex> lock(s_RangesLock);
    s_Ranges.emplace_back(first, end);
    s_OnCaller.push_back(onCallingThread);
    s_Threads.push_back(std::this_thread::get_id());
}

// Takes no lock, so it has to run between steps, when no job can report.
void ResetRanges()
{
    s_Ranges.clear();
    s_OnCaller.clear();
    s_Threads.clear();
}
} // namespace

TEST(NoiseModule, DefaultsAndTheStraightRemap)
{
    NoiseModule module(kMemParticles);
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(0.5f, module.frequency);
    EXPECT_TRUE(module.damping);
    EXPECT_EQ(1, module.octaves);
    EXPECT_EQ(2, module.quality);
    EXPECT_EQ(2.0f, module.octaveScale);
    EXPECT_EQ(0.5f, module.octaveMultiplier);
    // The straight remap is 2t - 1: times 0, 0.5 and 1 give -1, 0 and 1.
    for (const MinMaxCurve* remap : {&module.remap, &module.remapY, &module.remapZ})
    {
        ASSERT_EQ(kMinMaxCurveCurve, remap->minMaxState);
        EXPECT_NEAR(-1.0f, remap->Evaluate(0.0f, 1.0f), 1e-6f);
        EXPECT_NEAR(0.0f, remap->Evaluate(0.5f, 1.0f), 1e-6f);
        EXPECT_NEAR(1.0f, remap->Evaluate(1.0f, 1.0f), 1e-6f);
        EXPECT_TRUE(remap->GetPolynomialFormsUsable());
    }
    // A changed remap comes back straight after Reset.
    module.remap.scalar = 3.0f;
    // The polynomial forms are derived from the curve, so they are refreshed after the change;
    // otherwise they would still describe the old scalar.
    module.remap.RefreshPolynomialForms();
    module.scrollOffset = 4.0f;
    module.Reset();
    // 2 * 0.75 - 1 = 0.5 shows that both the scalar and the derived forms were restored.
    EXPECT_NEAR(0.5f, module.remap.Evaluate(0.75f, 1.0f), 1e-6f);
    EXPECT_EQ(0.0f, module.scrollOffset);
}

TEST(NoiseModule, StoredFormClampsInBothReaders)
{
    struct Case
    {
        const char* name;
        void (*set)(NoiseModule&);
        bool (*check)(const NoiseModule&);
    };
    // Most ranges are probed outside their ends: octaves 9 and 0 come back as 4 and 1, and a
    // strength of 2e6 is cut to 100000. The position amount is the exception and keeps 2e6.
    const Case cases[] = {
        {"octaves 9", [](NoiseModule& m) { m.octaves = 9; }, [](const NoiseModule& m) { return m.octaves == 4; }},
        {"octaves 0", [](NoiseModule& m) { m.octaves = 0; }, [](const NoiseModule& m) { return m.octaves == 1; }},
        {"frequency 0", [](NoiseModule& m) { m.frequency = 0.0f; }, [](const NoiseModule& m) { return m.frequency == 0.0001f; }},
        {"frequency 1e9", [](NoiseModule& m) { m.frequency = 1e9f; }, [](const NoiseModule& m) { return m.frequency == 100000.0f; }},
        {"quality 3", [](NoiseModule& m) { m.quality = 3; }, [](const NoiseModule& m) { return m.quality == 2; }},
        {"quality -1", [](NoiseModule& m) { m.quality = -1; }, [](const NoiseModule& m) { return m.quality == 0; }},
        {"octave multiplier 1.5", [](NoiseModule& m) { m.octaveMultiplier = 1.5f; }, [](const NoiseModule& m) { return m.octaveMultiplier == 1.0f; }},
        {"octave scale 0.5", [](NoiseModule& m) { m.octaveScale = 0.5f; }, [](const NoiseModule& m) { return m.octaveScale == 1.0f; }},
        {"strength 2e6", [](NoiseModule& m) { m.strength.scalar = 2e6f; m.strengthZ.minScalar = -2e6f; },
            [](const NoiseModule& m) { return m.strength.scalar == 100000.0f && m.strengthZ.minScalar == -100000.0f; }},
        {"position amount 2e6", [](NoiseModule& m) { m.positionAmount.scalar = 2e6f; }, [](const NoiseModule& m) { return m.positionAmount.scalar == 2e6f; }},
        {"remap and flags", [](NoiseModule& m) { m.remapEnabled = true; m.separateAxes = true; m.damping = false; m.remapY.scalar = -3e5f; },
            [](const NoiseModule& m) { return m.remapEnabled && m.separateAxes && !m.damping && m.remapY.scalar == -100000.0f; }},
    };
    for (const Case& c : cases)
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            NoiseModule written(kMemParticles);
            c.set(written);
            TypeTree tree(kMemTempAlloc);
            BuildTypeTreeOf(tree, written, "Base");
            // Set a second time so that the bytes hold the out-of-range value even if building the
            // type tree has already clamped the module.
            c.set(written);
            // The writer stores the value as it was; the clamps then run on the module in memory.
            const std::vector<uint8_t> bytes = WriteThroughTransfer(written);
            EXPECT_TRUE(c.check(written)) << c.name << ": the writer's own module";
            // A fresh module, so a passing check has to come from the bytes and the reader's
            // clamps, not from values left by the writer.
            NoiseModule read(kMemParticles);
            if (reader == Reader::kTypeTree)
                ReadThroughTypeTree(read, tree, "Base", bytes);
            else
                ReadThroughTransfer(read, bytes);
            EXPECT_TRUE(c.check(read)) << c.name << " " << ReaderName(reader);
        }
}

TEST(NoiseModule, AnimatedProperties)
{
    EnsureEngineClassesNumbered();
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingNoiseModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    binding->RegisterProperties(entries);
    // Later reads and writes address a property by its index, so the count and the order are part
    // of the contract.
    ASSERT_EQ(size_t(25), entries.size());
    // The expected index is kept as text so that path and index fit in one array of strings.
    const char* const some[][2] = {{"NoiseModule.enabled", "0"}, {"NoiseModule.damping", "8"}, {"NoiseModule.octaveScale", "10"},
        {"NoiseModule.remapZ.minScalar", "18"}, {"NoiseModule.sizeAmount.minScalar", "24"}};
    for (const auto& entry : some)
    {
        const int index = std::atoi(entry[1]);
        // The key is the CRC32 of the full path, module name included.
        EXPECT_EQ(int32_t(ComputeCRC32(entry[0], std::strlen(entry[0]))), entries[size_t(index)].key) << entry[0];
        EXPECT_EQ(index == 0 || index == 8 ? &kTypeRecordBool : &kTypeRecordFloat, entries[size_t(index)].type) << entry[0];
    }
    ParticleSystem system(kMemParticles);
    NoiseModule& noise = system.GetModules().noise;
    struct Write
    {
        int index;
        float value;
        float readBack;
    };
    // Both flags start opposite to the value their first write should produce, so a write that did
    // nothing would fail.
    noise.damping = false;
    noise.SetEnabled(true);
    // The writes run in order on one module. Index 8 goes on, off and on again, while 0.0005 sets
    // it but clears index 0, which shows the two bool rules apart.
    const Write writes[] = {
        {8, 0.0005f, 1.0f},      // any non-zero value sets damping
        {0, 0.0005f, 0.0f},      // the general rule: |v| <= 0.001 clears
        {8, 0.0f, 0.0f},
        {8, NAN, 1.0f},          // NaN sets damping
        {10, 7.0f, 4.0f},
        {9, -3.0f, 0.0f},
        {7, 0.0f, 0.0001f},
        {1, 2e6f, 100000.0f},
        {12, -2e6f, -100000.0f},
        {19, 2e6f, 2e6f},        // amounts unclamped
    };
    for (const Write& w : writes)
    {
        binding->SetFloatValue(system, w.index, w.value);
        EXPECT_EQ(w.readBack, binding->GetFloatValue(system, w.index)) << w.index << " <- " << w.value;
    }
    // The second write cleared this flag through the binding; here the module itself is asked.
    EXPECT_FALSE(noise.GetEnabled());
    // The valid indices run from 0 to 24, so 25 is one past the end and has to read as 0.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 25));
}

TEST(NoiseModule, OffsetDraws)
{
    struct Case
    {
        uint32_t seed;
        float draws[3];
    };
    // Fixed values pin the sequence, because one seed must go on giving the same three draws. Seed
    // 0 is there to show that it does not collapse to zeros; 12345 is the seed NoiseFixture uses.
    const Case cases[] = {{0u, {0.58414f, 0.584082f, 0.673607f}}, {12345u, {0.586851f, 0.899561f, 0.532516f}}};
    for (const Case& c : cases)
    {
        float draws[3];
        GetNoiseOffsetDraws(c.seed, draws);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.draws[i], draws[i], 1e-6f) << c.seed << " draw " << i;
    }
}

class NoiseJobs : public ::testing::TestWithParam<int>
{
};

TEST_P(NoiseJobs, SplitRunsOneJobHereAndManyOnTheQueue)
{
    struct Case
    {
        size_t count;
        std::vector<size_t> sizes;
    };
    // The sizes follow from at most 500 particles a job, with shares rounded up to a multiple of
    // four. 501 needs two jobs: 251 rounds up to 252 and 249 remain. 1001 needs three: 334 rounds
    // up to 336, twice, and the last takes 329.
    const Case cases[] = {{499, {499}}, {500, {500}}, {501, {252, 249}}, {1001, {336, 336, 329}}, {4, {4}}};
    WithWorkers(GetParam(), [&] {
        SetNoiseJobObserverForTests(RecordRange);
        for (const Case& c : cases)
        {
            NoiseFixture f(c.count);
            ResetRanges();
            f.Step(0.02f);
            std::vector<std::pair<size_t, size_t>> ranges = s_Ranges;
            // Workers may report in any order, so the ranges are sorted before they are checked
            // for gaps.
            std::sort(ranges.begin(), ranges.end());
            ASSERT_EQ(c.sizes.size(), ranges.size()) << c.count;
            size_t next = 0;
            // Each range has to start where the one before it ended, which rules out both gaps and
            // overlaps.
            for (size_t i = 0; i < ranges.size(); ++i)
            {
                EXPECT_EQ(next, ranges[i].first) << c.count;
                EXPECT_EQ(c.sizes[i], ranges[i].second - ranges[i].first) << c.count << " job " << i;
                next = ranges[i].second;
            }
            EXPECT_EQ(c.count, next);
            // A single job runs on the calling thread, and a split puts all of its jobs on the
            // queue. The flags are not sorted with the ranges, which does no harm because one case
            // expects the same flag throughout.
            for (bool onCaller : s_OnCaller)
                EXPECT_EQ(c.sizes.size() == 1, onCaller) << c.count;
            // The flag is only what the module reports; the thread id confirms it independently.
            if (c.sizes.size() == 1)
                EXPECT_EQ(std::this_thread::get_id(), s_Threads[0]);
        }
        // The observer is global, so it is removed before later tests run their own jobs.
        SetNoiseJobObserverForTests(nullptr);
    });
}

TEST_P(NoiseJobs, ResultsDoNotDependOnTheSplit)
{
    // Every variant: quality 0..2, one octave or three, shared or separate axes, with remap,
    // rotation, noise sum and impulse on.
    WithWorkers(GetParam(), [&] {
        for (int quality = 0; quality < 3; ++quality)
            for (int octaves : {1, 3})
                for (bool separate : {false, true})
                {
                    // Applied alike to both fixtures. The optional arrays are enabled before the
                    // step so that the update has somewhere to write rotation, sum and impulse,
                    // and the random strength brings in a value that must depend on the particle,
                    // not on its job.
                    auto configure = [&](NoiseFixture& f) {
                        f.module.quality = quality;
                        f.module.octaves = octaves;
                        f.module.separateAxes = separate;
                        f.module.remapEnabled = true;
                        f.module.strengthY.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
                        f.module.rotationAmount.Reset(kMinMaxCurveScalar, 30.0f);
                        f.module.positionAmount.Reset(kMinMaxCurveCurve, 1.0f);
                        f.particles->Enable3DRotation();
                        f.particles->EnableNoiseSum();
                        f.particles->EnableNoiseImpulse();
                    };
                    NoiseFixture split(1001);
                    configure(split);
                    // One call over 1001 particles, which splits into jobs of 336, 336 and 329.
                    split.Step(0.02f);
                    NoiseFixture whole(1001);
                    configure(whole);
                    // One job per call: 500, 500 and 1 particle.
                    alignas(16) const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
                    // Only the first call advances the scroll, so it moves once, as in the single
                    // split call. The later calls start at 500 and 1000, both multiples of four,
                    // so particles fall into the same groups of four as before.
                    whole.module.Update(whole.main, *whole.particles, 0, 500, 0.0f, steps, true);
                    whole.module.Update(whole.main, *whole.particles, 500, 1000, 0.0f, steps, false);
                    whole.module.Update(whole.main, *whole.particles, 1000, 1001, 0.0f, steps, false);
                    // A byte comparison is stricter than comparing floats: it also tells 0 from
                    // -0, so the two runs must match to the last bit.
                    for (auto arrays : {&ParticleSystemParticles::animatedVelocity, &ParticleSystemParticles::rotation, &ParticleSystemParticles::noiseSum,
                             &ParticleSystemParticles::noiseImpulse})
                        for (int c = 0; c < 3; ++c)
                            EXPECT_EQ(0, std::memcmp(((*split.particles).*arrays)[c].data(), ((*whole.particles).*arrays)[c].data(), 1001 * sizeof(float)))
                                << "quality " << quality << " octaves " << octaves << " separate " << separate << " component " << c;
                    // Two runs that wrote nothing would match as well, so one particle must have
                    // moved.
                    EXPECT_NE(0.0f, split.Animated(7).x);
                }
    });
}

namespace
{
// Atomic because several workers may count at the same moment.
std::atomic<int> s_QueuedNoiseJobs{0};

void CountQueuedJobs(size_t, size_t, bool onCallingThread)
{
    if (!onCallingThread)
        ++s_QueuedNoiseJobs;
}

// Four systems of 1200 noisy particles each, updated frame by frame; every particle's position.
std::vector<float> RunNoisyScene(int workers)
{
    World world(workers);
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 4; ++i)
    {
        // Fixed seeds make two scenes comparable; with a different seed on each run the final
        // comparison would mean nothing.
        ParticleSystem& system = *world.MakeSystem("noisy", nullptr, uint32_t(7 + i));
        ParticleSystemModules& modules = system.GetModules();
        // The limit lies above the burst of 1200, so it does not cut particles off.
        modules.initial.maxNumParticles = 2000;
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        modules.emission.m_BurstCount = 1;
        modules.emission.m_Bursts[0].time = 0.0f;
        modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1200.0f);
        modules.noise.SetEnabled(true);
        // The four systems use qualities 0, 1, 2 and 0 with 1 to 4 octaves, so one scene covers
        // all three dimensions.
        modules.noise.quality = i % 3;
        modules.noise.octaves = 1 + i;
        modules.noise.strength.Reset(kMinMaxCurveScalar, 3.0f);
        ParticleSystem::PlayOne(system, true);
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 8; ++frame)
        world.Frame();
    std::vector<float> values;
    for (ParticleSystem* system : systems)
    {
        // The update jobs may still be writing the arrays, so they have to finish before the
        // positions are read.
        ParticleSystem::WaitForPendingUpdate(*system, true);
        const ParticleSystemParticles& particles = system->GetParticles();
        // The count goes in front of the positions, so a missing particle shows up even if the
        // rest agree.
        values.push_back(float(particles.GetParticleCount()));
        for (size_t p = 0; p < particles.GetParticleCount(); ++p)
            for (int c = 0; c < 3; ++c)
                values.push_back(particles.position[c][p]);
    }
    return values;
}
} // namespace

TEST_P(NoiseJobs, JobsRunFromInsideTheSystemsUpdateJobsWithTheSameResult)
{
    const std::vector<float> reference = RunNoisyScene(-1);
    // With all particles alive there are 4 counts and 4 * 1200 * 3 = 14400 coordinates, 14404
    // values in total.
    ASSERT_GT(reference.size(), size_t(4 * 1200 * 3));
    // Cleared after the reference run and before the observer goes in, so the count covers the
    // second run alone.
    s_QueuedNoiseJobs = 0;
    SetNoiseJobObserverForTests(CountQueuedJobs);
    const std::vector<float> jobs = RunNoisyScene(GetParam());
    SetNoiseJobObserverForTests(nullptr);
    EXPECT_GT(s_QueuedNoiseJobs.load(), 0) << "1200 particles split into queued jobs";
    // Equal sizes are asserted first because memcmp would otherwise read past the shorter vector.
    ASSERT_EQ(reference.size(), jobs.size());
    EXPECT_EQ(0, std::memcmp(reference.data(), jobs.data(), reference.size() * sizeof(float)));
}

// The suffix gives the instances readable names: 1Workers and 4Workers.
INSTANTIATE_TEST_SUITE_P(Workers, NoiseJobs, ::testing::Values(1, 4), [](const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Workers";
});

TEST(NoiseModule, DampingHalvesTheVelocityAtFrequencyTwo)
{
    NoiseFixture damped(8), plain(8);
    // Damping is on by default and multiplies by 1 / frequency, which is 0.5 here. Both fixtures
    // share the frequency, so damping is the one difference between them.
    damped.module.frequency = plain.module.frequency = 2.0f;
    plain.module.damping = false;
    damped.Step(0.02f);
    plain.Step(0.02f);
    for (size_t i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(0.5f * plain.particles->animatedVelocity[c][i], damped.particles->animatedVelocity[c][i]) << i;
}

TEST(NoiseModule, StraightRemapKeepsTheFieldAndRotationZeroWritesNoRotation)
{
    NoiseFixture remapped(64), plain(64);
    remapped.module.remapEnabled = true;
    // At 0.25 the remap's divisor 4f is exactly 1, so the clamp limit applies to the curl itself.
    remapped.module.frequency = plain.module.frequency = 0.25f;
    remapped.Step(0.02f);
    plain.Step(0.02f);
    size_t compared = 0;
    for (size_t i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const float v = plain.particles->animatedVelocity[c][i];
            // Damping on: the field is c / f; remap clamps where c / (4f) leaves [-0.5, 0.5].
            const float curl = v * plain.module.frequency;
            // The margin below 0.5 leaves out components close to the clamp, where rounding could
            // decide which side they fall on.
            if (std::fabs(curl / (4.0f * plain.module.frequency)) < 0.49f)
            {
                EXPECT_NEAR(v, remapped.particles->animatedVelocity[c][i], 1e-4f * (1.0f + std::fabs(v))) << i << " " << c;
                ++compared;
            }
            EXPECT_EQ(0.0f, plain.particles->rotation[2][i]);
        }
    // Requires more than 100 of the 192 components, so the filter can't quietly empty the test.
    EXPECT_GT(compared, size_t(100));
}

TEST(NoiseModule, ScrollAdvancesOnlyWhenAsked)
{
    NoiseFixture f(4);
    // The lower bound is negative, so using it or a random draw in between would show: the upper
    // bound gives 2 * 0.5 = 1.
    f.module.scrollSpeed.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    f.module.scrollSpeed.minScalar = -5.0f;
    f.Step(0.5f, false);
    EXPECT_EQ(0.0f, f.module.scrollOffset);
    // The random modes scroll at their upper bound.
    f.Step(0.5f, true);
    EXPECT_FLOAT_EQ(1.0f, f.module.scrollOffset);
}

TEST(NoiseModule, AnUnknownQualityReportsAndChangesNothing)
{
    for (int quality : {3, -1, 1000})
    {
        NoiseFixture f(8);
        f.module.quality = quality;
        // Created before the step so that the message is caught when it is logged.
        LogTestCapture capture;
        f.Step(0.02f);
        EXPECT_TRUE(Reported(capture, kNoiseDimensionError)) << quality;
        // The particles start with zero velocity, so any value other than zero would have been
        // written by the module.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(Vector3f(0, 0, 0), f.Animated(i)) << quality;
    }
}

TEST(NoiseModule, SizeStep)
{
    struct Case
    {
        const char* name;
        float amount;
        float impulse;
        bool sizesWritten;
        float expected;
    };
    // Start size 1 (AddParticle), written size 3.
    const Case cases[] = {
        {"from start size", 0.5f, 2.0f, false, 1.5f},
        {"from the written size", 0.5f, 2.0f, true, 4.5f},
        {"never below zero", 4.0f, -3.0f, false, 0.0f},
        {"zero amount leaves size alone", 0.0f, 2.0f, false, 3.0f},
    };
    for (const Case& c : cases)
    {
        NoiseFixture f(5);
        // The size and impulse arrays have to exist before the loop below fills them.
        f.particles->EnableSize();
        f.particles->EnableNoiseImpulse();
        f.particles->Enable3DSize();
        for (size_t i = 0; i < 5; ++i)
            for (int a = 0; a < 3; ++a)
            {
                f.particles->startSize[a][i] = 1.0f;
                f.particles->size[a][i] = 3.0f;
                f.particles->noiseImpulse[a][i] = c.impulse;
            }
        f.module.sizeAmount.Reset(kMinMaxCurveScalar, c.amount);
        f.module.UpdateSize(*f.particles, c.sizesWritten, 0, 5);
        for (size_t i = 0; i < 5; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(c.expected, f.particles->size[a][i]) << c.name << " particle " << i << " axis " << a;
    }
}
