// The emission module: counting over time (carry, bursts, cycles, the looping wrap), over distance,
// saturation of huge and NaN amounts, its stored form in both readers with the older versions and
// the over-long burst list, the count of a slot whose curve shapes a read released, and the
// animation binding's write rules.
#include "Modules/ParticleSystem/EmissionModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ParticleTest;

namespace
{
// A fixed seed makes each test repeatable and lets two states be compared draw by draw.
EmissionState FreshState()
{
    EmissionState state;
    state.Init(0);
    return state;
}

// Uses a constant count, so firing draws no random number. It does not change m_BurstCount, which
// the test must set for the slot to take part.
void SetBurst(EmissionModule& module, int slot, float time, float count, int32_t cycles, float interval)
{
    ParticleSystemEmissionBurst& burst = module.m_Bursts[slot];
    burst.time = time;
    burst.countCurve.Reset(kMinMaxCurveScalar, count);
    burst.cycleCount = cycles;
    burst.repeatInterval = interval;
}

// The bursts' part of one count over time.
uint32_t BurstsIn(const EmissionModule& module, EmissionState& state, float t0, float t1, float T)
{
    // The count runs in full, so the state's carry and generator move on as in normal use.
    uint32_t continuous = 0;
    const uint32_t total = module.ComputeEmissionCountOverTime(state, continuous, t0, t1, T);
    return total - continuous;
}
} // namespace

// The default 10 per second over 0.25 s is 2.5 per step. The carry alternates between 0.5 and 0,
// which gives 2, 3, 2, 3, while the spacing stays at 1 / 2.5 = 0.4.
TEST(EmissionCounting, RateCarriesItsFractionAcrossSteps)
{
    EmissionModule module(kMemParticles);
    EmissionState state = FreshState();
    const uint32_t expected[] = {2, 3, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        uint32_t continuous = 0;
        EXPECT_EQ(expected[i], module.ComputeEmissionCountOverTime(state, continuous, 0.25f * i, 0.25f * (i + 1), 5.0f)) << i;
        EXPECT_EQ(expected[i], continuous);
        EXPECT_FLOAT_EQ(0.4f, state.carry0);
    }
    // A tiny amount leaves the spacing at 1; a zero rate still draws one number per call.
    module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0001f);
    // 0.0001 per second over 0.5 s is 0.00005, below the limit at which a spacing is computed.
    uint32_t continuous = 0;
    module.ComputeEmissionCountOverTime(state, continuous, 0.0f, 0.5f, 5.0f);
    EXPECT_EQ(1.0f, state.carry0);
    module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    // The copy is advanced by one word by hand; an equal w afterwards shows that the call drew one
    // number too.
    EmissionState before = state;
    EXPECT_EQ(0u, module.ComputeEmissionCountOverTime(state, continuous, 0.5f, 1.0f, 5.0f));
    before.random.Get();
    EXPECT_EQ(before.random.w, state.random.w);
    EXPECT_EQ(before.carry1, state.carry1);
}

TEST(EmissionCounting, HugeAndNaNAmountsSaturate)
{
    struct Case
    {
        float rate;
        uint32_t expected;
    };
    const Case cases[] = {
        {1e30f, 0xFFFFFFFFu},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {-5.0f, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EmissionModule module(kMemParticles);
        // Written straight into the field, because the clamps of the stored form and the binding
        // would remove the negative and NaN rates before the count saw them.
        module.rateOverTime.scalar = c.rate;
        EmissionState state = FreshState();
        uint32_t continuous = 0;
        EXPECT_EQ(c.expected, module.ComputeEmissionCountOverTime(state, continuous, 0.0f, 1.0f, 5.0f));
    }
}

// Walks a burst of three cycles through small steps and records the end of each step in which it
// fires.
TEST(EmissionCounting, BurstCyclesFireAtTheirMoments)
{
    EmissionModule module(kMemParticles);
    // With no continuous emission, a non-zero count can come from the burst alone.
    module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    module.m_BurstCount = 1;
    // The moments are 0.5, 0.75 and 1.0.
    SetBurst(module, 0, 0.5f, 3.0f, 3, 0.25f);
    EmissionState state = FreshState();
    std::vector<float> fired;
    // Steps of 1/16 s: every boundary is exact in binary.
    for (int i = 0; i < 32; ++i)
    {
        const float t0 = i / 16.0f, t1 = (i + 1) / 16.0f;
        const uint32_t count = BurstsIn(module, state, t0, t1, 5.0f);
        if (count != 0)
        {
            EXPECT_EQ(3u, count);
            // The end of the step is kept, so the first firing, in the step from 0.5 to 0.5625, is
            // recorded as 0.5625.
            fired.push_back(t1);
        }
    }
    // The first moment fires in the step that starts at 0.5; the repetitions in the steps whose
    // end reaches 0.75 and 1.0; none at 1.25.
    EXPECT_EQ((std::vector<float>{0.5625f, 0.75f, 1.0f}), fired);

    // Two repetitions inside one long step fire once.
    SetBurst(module, 0, 0.0f, 1.0f, 0, 0.1f);
    state = FreshState();
    // The whole intervals passed go from 3 to 6, but BurstFires answers yes or no, so the count of
    // 1 is added once.
    EXPECT_EQ(1u, BurstsIn(module, state, 0.3f, 0.65f, 5.0f));
}

// The counts 1, 10 and 100 work as digits, so the total shows which bursts fired and whether one
// fired twice.
TEST(EmissionCounting, LoopingWrapCountsBothEnds)
{
    EmissionModule module(kMemParticles);
    module.m_BurstCount = 3;
    SetBurst(module, 0, 4.875f, 1.0f, 1, 0.01f);
    // Placed exactly at the cycle's end, this burst depends on the margin added to T.
    SetBurst(module, 1, 5.0f, 10.0f, 1, 0.01f);
    SetBurst(module, 2, 0.1f, 100.0f, 1, 0.01f);
    EmissionState state = FreshState();
    uint32_t continuous = 0;
    // An end time below the start time is what marks the wrap.
    const uint32_t total = module.ComputeEmissionCountOverTime(state, continuous, 4.75f, 0.25f, 5.0f);
    // 10 per second over 0.25 s after the wrap and 0.25 s before it (times exact in binary).
    EXPECT_EQ(5u, continuous);
    EXPECT_EQ(111u, total - continuous);
}

// Checks the range of the results and, as strictly, how many random numbers each mode takes.
TEST(EmissionCounting, BurstCountDrawsAsItsModeNeeds)
{
    struct Case
    {
        uint16_t mode;
        float lo, hi;
        int draws;
        int32_t minimum, maximum;
    };
    // The first case also shows truncation, 4.9 counting as 4, and that a constant ignores its
    // minimum.
    const Case cases[] = {
        {kMinMaxCurveScalar, 4.0f, 4.9f, 0, 4, 4},
        // Random between 1 and 1 is always 1 and still draws.
        {kMinMaxCurveRandomBetweenScalars, 1.0f, 1.0f, 1, 1, 1},
        {kMinMaxCurveRandomBetweenScalars, 2.0f, 5.0f, 1, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        MinMaxCurve curve(kMemParticles);
        curve.Reset(MinMaxCurveMode(c.mode), c.hi);
        curve.minScalar = c.lo;
        // Each round skips one more word of the same sequence, so the range is checked against
        // forty successive draws.
        for (int round = 0; round < 40; ++round)
        {
            EmissionState state = FreshState();
            for (int skip = 0; skip < round; ++skip)
                state.random.Get();
            EmissionState reference = state;
            const int32_t count = EmissionModule::EvaluateBurstCount(state, curve, 0.5f);
            EXPECT_GE(count, c.minimum);
            EXPECT_LE(count, c.maximum);
            // Replays the expected number of draws on the copy; the states agree just when the
            // call drew as many.
            for (int d = 0; d < c.draws; ++d)
                reference.random.Get();
            EXPECT_EQ(reference.random.w, state.random.w);
        }
    }
}

TEST(EmissionCounting, DistanceRateZeroDrawsNothing)
{
    EmissionModule module(kMemParticles);
    EmissionState state = FreshState();
    const EmissionState before = state;
    EXPECT_EQ(0u, module.ComputeEmissionCountOverDistance(state, Vector3f(0.0f, 3.0f, 0.0f), 0.0f, 0.5f, 5.0f));
    // A curve mode with a zero scalar takes the same early exit, before a number is drawn.
    module.rateOverDistance.Reset(kMinMaxCurveCurve, 0.0f);
    EXPECT_EQ(0u, module.ComputeEmissionCountOverDistance(state, Vector3f(0.0f, 3.0f, 0.0f), 0.0f, 0.5f, 5.0f));
    EXPECT_EQ(before.random.w, state.random.w);
    // 2 per unit at 3 units per second for 0.5 s.
    module.rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f);
    EXPECT_EQ(3u, module.ComputeEmissionCountOverDistance(state, Vector3f(0.0f, 3.0f, 0.0f), 0.0f, 0.5f, 5.0f));
    // The spacing is the inverse of the amount, 2 * 3 * 0.5 = 3.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, state.carry0);
}

namespace
{
// A module followed by a word: a reader that leaves the stream out of step reads a wrong word.
struct StoredEmissionThenSentinel
{
    // The writing side, a plain description of the stored fields, so a test can store versions and
    // values that the module itself would not write.
    StoredEmissionModule emission;
    int32_t sentinel = 0x5EA1;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emission, "EmissionModule");
        transfer.Transfer(sentinel, "sentinel");
    }
};

// The reading side. It repeats the type string and field names of the stored holder so that the
// type-tree reader can match them.
struct EmissionThenSentinel
{
    EmissionModule emission{kMemParticles};
    // Starts at a different value from the stored word, so a match proves that it was read.
    int32_t sentinel = 0;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emission, "EmissionModule");
        transfer.Transfer(sentinel, "sentinel");
    }
};

// Both scalars get the same count, so the value does not depend on which one a mode uses.
StoredEmissionBurst StoredBurst(float time, float count, int32_t cycles, float interval)
{
    StoredEmissionBurst burst;
    burst.time = time;
    burst.countCurve.scalar = burst.countCurve.minScalar = count;
    burst.cycleCount = cycles;
    burst.repeatInterval = interval;
    return burst;
}

// The type tree and the bytes come from the same object and so describe the same layout; the
// reader argument chooses how they are read back.
void Read(EmissionThenSentinel& holder, StoredEmissionThenSentinel& stored, Reader reader)
{
    ParticleStoredForm form{BuildTypeTree(stored, "Holder", 0), TransferToBytes(stored, false, 0)};
    ReadForm(holder, form, reader, false);
}
} // namespace

// Runs each case through both readers, since they have to agree on the clamps, the list length and
// the stream position.
TEST(EmissionStoredForm, BurstListAndClampsInBothReaders)
{
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        struct Case
        {
            int32_t storedCount;
            size_t elements;
            int32_t expected;
        };
        // The cases are a list longer than the slots, a negative count with an empty list, and a
        // short list that leaves slots untouched.
        for (const Case& c : {Case{12, 12, 8}, Case{-3, 0, 0}, Case{3, 3, 3}})
        {
            SCOPED_TRACE(c.storedCount);
            StoredEmissionThenSentinel stored;
            stored.emission.burstCount = c.storedCount;
            stored.emission.rateOverTime.scalar = -4.0f;
            // Each bad value sits in its own element: a zero interval in 0, a negative time in 1
            // and a negative cycle count in 2.
            for (size_t i = 0; i < c.elements; ++i)
                stored.emission.bursts.push_back(StoredBurst(i == 1 ? -1.0f : 0.1f * float(i), float(i + 1), i == 2 ? -2 : 1, i == 0 ? 0.0f : 0.5f));
            EmissionThenSentinel holder;
            // Slot 5 is given a curve and a distinct cycle count before the read, so the short
            // list has something to preserve and something to release.
            holder.emission.m_Bursts[5].countCurve.Reset(kMinMaxCurveCurve, 7.0f);
            holder.emission.m_Bursts[5].cycleCount = 4;
            Read(holder, stored, reader);
            EXPECT_EQ(0x5EA1, holder.sentinel) << "the stream stays in step";
            EmissionModule& module = holder.emission;
            EXPECT_EQ(c.expected, module.m_BurstCount);
            EXPECT_EQ(0.0f, module.rateOverTime.scalar);
            if (c.elements >= 3)
            {
                EXPECT_EQ(0.0001f, module.m_Bursts[0].repeatInterval);
                EXPECT_EQ(0.0f, module.m_Bursts[1].time);
                EXPECT_EQ(0, module.m_Bursts[2].cycleCount);
                EXPECT_EQ(3.0f, module.m_Bursts[2].countCurve.scalar);
            }
            if (c.elements == 3)
            {
                // A slot past the list keeps its values but not its curve shapes; it counts by
                // its scalar once it comes into use.
                EXPECT_EQ(4, module.m_Bursts[5].cycleCount);
                EXPECT_EQ(nullptr, module.m_Bursts[5].countCurve.maxCurve);
                module.m_BurstCount = 6;
                EmissionState state = FreshState();
                // The mode is still a curve but its shape is gone, so the scalar 7 is the answer.
                EXPECT_EQ(7, EmissionModule::EvaluateBurstCount(state, module.m_Bursts[5].countCurve, 0.5f));
            }
            module.CheckConsistency(5.0f);
            // Reading accepted 0.0001, and the consistency check then raises it to 0.01.
            EXPECT_EQ(0.01f, module.m_Bursts[0].repeatInterval);
        }
    }
    EmissionModule module(kMemParticles);
    module.m_Bursts[0].time = 7.5f;
    module.CheckConsistency(5.0f);
    EXPECT_EQ(5.0f, module.m_Bursts[0].time);
}

// The three blocks cover module version 2, module version 1, and a current module whose bursts
// have the older version.
TEST(EmissionStoredForm, OlderVersionsConvertInTheTypeTreeReader)
{
    {
        StoredEmissionThenSentinel stored;
        stored.emission.version = 2;
        // A type other than 0 stands for distance, so the rate must land in rateOverDistance and
        // the time rate must drop to 0.
        stored.emission.type = 1;
        stored.emission.rate.scalar = stored.emission.rate.minScalar = 3.0f;
        // Stored as 2 so that the expected 0 shows the conversion taking the bursts out of use.
        stored.emission.burstCount = 2;
        stored.emission.cnt[1] = 5;
        stored.emission.cntmax[1] = 9;
        stored.emission.cnt[2] = stored.emission.cntmax[2] = 4;
        stored.emission.times[3] = -2.0f;
        EmissionThenSentinel holder;
        // Set to another value first, so the 0 expected below has to come from the stored -2 and
        // its clamp.
        holder.emission.m_Bursts[3].time = 1.0f;
        Read(holder, stored, Reader::kTypeTree);
        const EmissionModule& module = holder.emission;
        EXPECT_EQ(3.0f, module.rateOverDistance.scalar);
        EXPECT_EQ(kMinMaxCurveScalar, module.rateOverTime.minMaxState);
        EXPECT_EQ(0.0f, module.rateOverTime.scalar);
        EXPECT_EQ(0, module.m_BurstCount);
        EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, module.m_Bursts[1].countCurve.minMaxState);
        EXPECT_EQ(5.0f, module.m_Bursts[1].countCurve.minScalar);
        EXPECT_EQ(9.0f, module.m_Bursts[1].countCurve.scalar);
        EXPECT_EQ(kMinMaxCurveScalar, module.m_Bursts[2].countCurve.minMaxState);
        EXPECT_EQ(4.0f, module.m_Bursts[2].countCurve.scalar);
        EXPECT_EQ(0.0f, module.m_Bursts[3].time);
    }
    {
        StoredEmissionThenSentinel stored;
        stored.emission.version = 1;
        stored.emission.type = 0;
        stored.emission.cnt[0] = 6;
        // A maximum that differs from the count shows that the version 1 step wins over the pair
        // conversion, which alone would give random between 6 and 8.
        stored.emission.cntmax[0] = 8;
        EmissionThenSentinel holder;
        Read(holder, stored, Reader::kTypeTree);
        EXPECT_EQ(10.0f, holder.emission.rateOverTime.scalar);
        EXPECT_EQ(kMinMaxCurveScalar, holder.emission.m_Bursts[0].countCurve.minMaxState);
        EXPECT_EQ(6.0f, holder.emission.m_Bursts[0].countCurve.scalar);
    }
    {
        StoredEmissionThenSentinel stored;
        stored.emission.burstCount = 2;
        // The burst version is set apart from the module's, so this conversion happens inside the
        // burst's own Transfer.
        stored.emission.burstVersion = 1;
        StoredEmissionBurst same = StoredBurst(0.0f, 0.0f, 1, 0.01f);
        same.minCount = same.maxCount = 2;
        StoredEmissionBurst range = same;
        range.minCount = 3;
        range.maxCount = 6;
        stored.emission.bursts.push_back(same);
        stored.emission.bursts.push_back(range);
        EmissionThenSentinel holder;
        Read(holder, stored, Reader::kTypeTree);
        // The two integer counts must be read without disturbing what follows the list.
        EXPECT_EQ(0x5EA1, holder.sentinel);
        EXPECT_EQ(kMinMaxCurveScalar, holder.emission.m_Bursts[0].countCurve.minMaxState);
        EXPECT_EQ(2.0f, holder.emission.m_Bursts[0].countCurve.scalar);
        EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, holder.emission.m_Bursts[1].countCurve.minMaxState);
        EXPECT_EQ(3.0f, holder.emission.m_Bursts[1].countCurve.minScalar);
        EXPECT_EQ(6.0f, holder.emission.m_Bursts[1].countCurve.scalar);
    }
}

// Finds each property through its registered path, then writes a value and reads back what was
// kept, so the getter and setter are checked against the same index.
TEST(EmissionBinding, FortySixPropertiesWithTheirWriteRules)
{
    EnsureEngineClassesNumbered();
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingEmissionModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries(kMemTempAlloc);
    binding->RegisterProperties(entries);
    ASSERT_EQ(size_t(46), entries.size());
    // Entries are keyed by the CRC32 of their path. An unknown path fails the test and gives -1,
    // an index that the setter ignores and the getter answers with 0.
    auto indexOf = [&](const char* path) {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return entry.index;
        ADD_FAILURE() << path;
        return -1;
    };
    ParticleSystem system(kMemParticles);
    struct Case
    {
        const char* path;
        float written;
        float stored;
    };
    // The cases share one system and run in order. Integer properties truncate, so 2.9 becomes 2,
    // and the enabled flag takes 0.0005 as off and -0.5 as on.
    const Case cases[] = {
        {"EmissionModule.m_BurstCount", 2.9f, 2.0f},
        {"EmissionModule.m_BurstCount", 9.0f, 8.0f},
        {"EmissionModule.m_BurstCount", -1.5f, 0.0f},
        {"EmissionModule.rateOverTime.scalar", -4.0f, 0.0f},
        {"EmissionModule.rateOverDistance.minScalar", 2.5f, 2.5f},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", -1.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[3].time", -2.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[6].cycleCount", 3.7f, 3.0f},
        {"EmissionModule.m_Bursts.Array.data[6].cycleCount", -3.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", 0.0f, 0.0001f},
        {"EmissionModule.enabled", 0.0005f, 0.0f},
        {"EmissionModule.enabled", -0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const int index = indexOf(c.path);
        binding->SetFloatValue(system, index, c.written);
        EXPECT_EQ(c.stored, binding->GetFloatValue(system, index));
    }
    // The last write to this slot was -3, stored as 0, so the sum is 3. It reads the module's
    // field directly instead of going through the getter.
    EXPECT_EQ(3.0f, float(system.GetModules().emission.m_Bursts[6].cycleCount) + 3.0f);
    // 46 is one past the last index, and the getter answers it with 0.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 46));
}
