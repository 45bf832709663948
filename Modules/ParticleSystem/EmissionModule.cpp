// The emission module's defaults, consistency and stored form, and the emission counts.
#include "Modules/ParticleSystem/EmissionModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
// Stored with each module. ReadOlderForms compares the stored number with 3, 2 and 1, so a new
// layout needs a higher number here and its own conversion there.
const int kEmissionModuleVersion = 4;
// Bursts carry a version of their own, so a current module can still hold bursts in the older
// two-integer form.
const int kBurstVersion = 2;

// The comparison is false for NaN, so NaN becomes 0 along with the negatives.
inline float RaiseToZero(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

// Both scalars are clamped whatever the curve's mode, and the refresh comes last so that the
// polynomial forms are made from the clamped values.
void ClampRateCurve(MinMaxCurve& curve)
{
    curve.scalar = RaiseToZero(curve.scalar);
    curve.minScalar = RaiseToZero(curve.minScalar);
    curve.RefreshPolynomialForms();
}

// (w & 0x7FFFFF) times the float 0x34000001, which reaches 1 for the top word: the counts keep the
// closed interval, their spread is the emission's own.
inline float DrawCountFloat(EmissionState& state)
{
    return float(state.random.Get() & 0x7FFFFFu) * 1.19209304e-7f;
}

// A count that cannot be represented saturates (NaN gives 0).
inline uint32_t SaturatingTruncate(float value)
{
    // Written as a negated test so that NaN, which fails each comparison, leaves here with zero
    // and the negatives.
    if (!(value > 0.0f))
        return 0;
    // 4294967296 is 2^32 and exact as a float. Converting a value this large to uint32_t would be
    // undefined behaviour, so it has to be caught before the cast.
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Truncated toward zero and held to the 32-bit range (NaN gives 0): stored counts can be anything.
inline int32_t TruncateCount(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2^31, so whatever passes the test is below 2^31 and
    // fits the cast.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// The rate is sampled once, at normalised time t / T, and taken as constant over dt. A negative or
// NaN rate owes nothing.
inline float EvaluateEmissionRate(const MinMaxCurve& curve, float T, float t, float dt, float r)
{
    const float value = curve.Evaluate(t / T, r);
    return (value > 0.0f ? value : 0.0f) * dt;
}

uint32_t Accumulate(EmissionState& state, float amount)
{
    state.carry1 += amount;
    const uint32_t count = SaturatingTruncate(state.carry1);
    // The count is subtracted in 16-bit halves, each of which a float holds exactly. A count that
    // was not saturated came from a float, so the sum is exact too and the true fraction remains.
    state.carry1 -= float(count >> 16) * 65536.0f + float(count & 0xFFFFu);
    // The spacing follows from this step's amount, not from the count: 2.5 gives 0.4. Below 0.0001
    // it is 1, which also keeps a zero amount from dividing.
    state.carry0 = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return count;
}

// A constant count, or random between two constants when they differ (the older stored forms).
void SetCountFromIntegers(MinMaxCurve& curve, float lo, float hi)
{
    // Equal bounds become a plain scalar, which EvaluateBurstCount answers without drawing a
    // random number.
    if (lo == hi)
    {
        curve.Reset(kMinMaxCurveScalar, hi);
        return;
    }
    curve.Reset(kMinMaxCurveRandomBetweenScalars, hi);
    // The minimum is written after Reset has set the mode and the upper value, so the forms are
    // refreshed once more to match both.
    curve.minScalar = lo;
    curve.RefreshPolynomialForms();
}

inline float NotNegative(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

// Tells whether a burst fires in a step from a to b, at most once per call however many
// repetitions fall inside. The first firing belongs to the step with a <= time < b, a repetition
// to the step whose end reaches it. The interval must be positive, since both repetition tests
// divide by it.
bool BurstFires(const ParticleSystemEmissionBurst& burst, float a, float b)
{
    const float tau = burst.time;
    if (a <= tau && tau < b)
        return true;
    const int32_t k = burst.cycleCount;
    // One cycle has no repetitions, and a step that does not start after the burst time cannot
    // contain one.
    if (k == 1 || !(a > tau))
        return false;
    const float d = burst.repeatInterval;
    // A cycle count of 0 repeats without limit. Otherwise k - 1 repetitions follow the first
    // firing: with time 0.5, interval 0.25 and 3 cycles, a step starting at 1.0 gives 2, which is
    // not below 2, so nothing more fires.
    if (k != 0 && !((a - tau) / d < float(k - 1)))
        return false;
    // Compares the number of whole intervals passed at each end of the step. With time 0.5 and
    // interval 0.25, the step 0.6875 to 0.75 goes from 0.75 to 1.0, so the whole part rises from 0
    // to 1 and the burst fires.
    return std::trunc((a - tau) / d) < std::trunc((b - tau) / d);
}
} // namespace

// These zeros are a blank start and not the module's defaults, which Reset gives to its slots. For
// an element of a stored list, Transfer raises the interval above zero.
ParticleSystemEmissionBurst::ParticleSystemEmissionBurst(MemLabel label)
    : time(0.0f), countCurve(label), cycleCount(0), repeatInterval(0.0f)
{
}

ParticleSystemEmissionBurst::ParticleSystemEmissionBurst() : ParticleSystemEmissionBurst(kMemParticles) {}

// Each value is clamped right after its own transfer, so later code can rely on its range. The
// order of the fields is the order of the stored stream and must stay as it is.
template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kBurstVersion);
    transfer.Transfer(time, "time");
    time = RaiseToZero(time);
    transfer.Transfer(countCurve, "countCurve");
    ClampRateCurve(countCurve);
    transfer.Transfer(cycleCount, "cycleCount");
    // A negative count becomes 0, which BurstFires takes as repeating without limit.
    cycleCount = cycleCount < 0 ? 0 : cycleCount;
    transfer.Transfer(repeatInterval, "repeatInterval");
    // The floor keeps BurstFires from dividing by zero, and NaN ends up at the floor as well.
    repeatInterval = repeatInterval >= 0.0001f ? repeatInterval : 0.0001f;
    // The older form is looked up by field name and stored version, so the block is compiled for
    // the type-tree reader alone.
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // Version 1 stored the count as two integers.
        if (transfer.IsStoredVersionAtMost(1))
        {
            uint32_t minCount = 0, maxCount = 0;
            transfer.ReadPrimitiveField(minCount, "minCount", "unsigned int");
            transfer.ReadPrimitiveField(maxCount, "maxCount", "unsigned int");
            // Replaces whatever the count curve held after the transfer above. Stored counts of 3
            // and 6 become random between 3 and 6, while 2 and 2 become the constant 2.
            SetCountFromIntegers(countCurve, float(minCount), float(maxCount));
        }
    }
}

// Each slot is given the label explicitly. The list has to keep kMaxBursts entries, because a slot
// left out would be built by the default constructor and take its fixed label instead. Reset then
// replaces the blank values.
EmissionModule::EmissionModule(MemLabel label)
    : rateOverTime(label)
    , rateOverDistance(label)
    , m_BurstCount(0)
    , m_Bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
          ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
          ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
{
    Reset();
}

// All eight slots get defaults although none is in use, so raising m_BurstCount later brings in a
// slot with defined values.
void EmissionModule::Reset()
{
    enabled = 1;
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        burst.time = 0.0f;
        burst.countCurve.Reset(kMinMaxCurveScalar, 30.0f);
        burst.cycleCount = 1;
        burst.repeatInterval = 0.01f;
    }
}

// Covers the unused slots too, so they already fit the duration when they come into use.
void EmissionModule::CheckConsistency(float lengthInSec)
{
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        const float maximum = lengthInSec >= 0.0f ? lengthInSec : 0.0f;
        // With a length of 5, a time of 7.5 becomes 5. A time equal to the length is allowed,
        // because the wrap in ComputeEmissionCountOverTime reaches slightly past the end. A NaN
        // time becomes 0.
        burst.time = burst.time >= 0.0f ? (burst.time > maximum ? maximum : burst.time) : 0.0f;
        // Stricter than the 0.0001 that reading and animation accept: a stored interval of 0 reads
        // as 0.0001 and becomes 0.01 here.
        burst.repeatInterval = burst.repeatInterval >= 0.01f ? burst.repeatInterval : 0.01f;
    }
}

// The mode decides how far the generator moves: a constant draws nothing, a curve mode draws one
// number, and two scalars draw one unless their computed bounds coincide. Changing the number of
// draws would shift each later random result taken from the same state.
int32_t EmissionModule::EvaluateBurstCount(EmissionState& state, const MinMaxCurve& countCurve, float u)
{
    switch (countCurve.minMaxState)
    {
        case kMinMaxCurveScalar:
            return TruncateCount(countCurve.scalar);
        case kMinMaxCurveRandomBetweenScalars:
        {
            // The smaller scalar is the lower bound whichever field holds it, so the two may be
            // stored in either order.
            const int32_t lo = TruncateCount(countCurve.minScalar < countCurve.scalar ? countCurve.minScalar : countCurve.scalar);
            // The upper bound is made exclusive by adding one. The addition is unsigned because a
            // saturated INT32_MAX would overflow as a signed number; here it wraps to INT32_MIN.
            const int32_t hi = int32_t(uint32_t(TruncateCount(countCurve.minScalar < countCurve.scalar ? countCurve.scalar : countCurve.minScalar)) + 1u);
            // Also keeps the remainders below from dividing by zero.
            if (lo == hi)
                return lo;
            const uint32_t word = state.random.Get();
            // Both ends can be drawn: for 2 and 5, lo is 2 and hi is 6, so word % 4 adds 0 to 3.
            // The span is taken unsigned because it may exceed INT32_MAX.
            if (lo < hi)
                return int32_t(uint32_t(lo) + word % (uint32_t(hi) - uint32_t(lo)));
            // Reached when hi lies below lo, for instance after the wrap above. The draw then
            // counts down from lo.
            return int32_t(uint32_t(lo) - word % (uint32_t(lo) - uint32_t(hi)));
        }
        case kMinMaxCurveCurve:
        case kMinMaxCurveRandomBetweenCurves:
        {
            // Drawn before the null check, so a slot without its shapes moves the generator just
            // as far as one that has them.
            const float r = DrawCountFloat(state);
            // A slot whose curve shapes a read released (it came into use afterwards) counts by
            // its scalar.
            if (countCurve.maxCurve == nullptr || (countCurve.minMaxState == kMinMaxCurveRandomBetweenCurves && countCurve.minCurve == nullptr))
                return TruncateCount(countCurve.scalar);
            return TruncateCount(countCurve.Evaluate(u, r));
        }
        default:
            return TruncateCount(countCurve.scalar);
    }
}

// A step with t1 below t0 is one that passed the end of the cycle, and it is counted in two parts.
// Random numbers are taken in a fixed order: one for the rate, then those of the firing bursts in
// slot order. Bursts are whole counts and bypass the carry.
uint32_t EmissionModule::ComputeEmissionCountOverTime(EmissionState& state, uint32_t& continuousCount, float t0, float t1, float T) const
{
    // Drawn even when the rate is zero, so switching the rate off does not shift the numbers the
    // bursts get.
    const float r = DrawCountFloat(state);
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        const float a = t0 > 0.0f ? t0 : 0.0f;
        const float b = t1 > 0.0f ? t1 : 0.0f;
        // Without a wrap the rate at the step's end covers the whole step. With one, the part
        // after the wrap uses the rate at b and the part before it the rate at T: from 4.75 to
        // 0.25 with T = 5 and 10 per second, 2.5 + 2.5 = 5.
        if (a <= b)
            amount = EvaluateEmissionRate(rateOverTime, T, b, b - a, r);
        else
            amount = EvaluateEmissionRate(rateOverTime, T, b, b, r) + EvaluateEmissionRate(rateOverTime, T, T, T - a, r);
    }

    uint32_t bursts = 0;
    const float a = NotNegative(t0);
    const float b = NotNegative(t1);
    // m_BurstCount is a public field, so it is held to the array's bounds again before it limits
    // the loops.
    const int count = m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
    if (a <= b)
    {
        for (int s = 0; s < count; ++s)
            if (BurstFires(m_Bursts[s], a, b))
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, b / T));
    }
    else
    {
        // The part after the wrap is a step of its own that starts at 0, so a burst at time 0
        // fires again in each new cycle.
        for (int s = 0; s < count; ++s)
            if (BurstFires(m_Bursts[s], 0.0f, b))
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, b / T));
        // The upper test is exclusive, so the small margin lets a burst placed exactly at T still
        // fire. The count curve is then sampled just past 1.
        const float end = T + 0.0001f;
        for (int s = 0; s < count; ++s)
            if (a <= m_Bursts[s].time && m_Bursts[s].time < end)
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, end / T));
    }

    continuousCount = Accumulate(state, amount);
    return continuousCount + bursts;
}

// Works like the count over time, but the amount is the rate per unit times the distance covered.
// It uses the same two carry fields, so a state passed to both counts shares its fraction between
// them.
uint32_t EmissionModule::ComputeEmissionCountOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float T) const
{
    // Leaves before drawing, so a module that does not emit by distance changes neither the
    // generator nor the carry.
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = DrawCountFloat(state);
    const float value = rateOverDistance.Evaluate(t / T, r);
    // With 2 per unit, a speed of 3 and dt of 0.5 the amount is 2 * 0.5 * 3 = 3.
    const float amount = (value > 0.0f ? value : 0.0f) * dt * Magnitude(velocity);
    return Accumulate(state, amount);
}

// Transfers the base class first, then the rates, the burst count and the burst list, in the order
// of the stored stream. The type-tree reader finally converts the older forms on top of that.
template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kEmissionModuleVersion);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    ClampRateCurve(rateOverTime);
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    ClampRateCurve(rateOverDistance);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    // Has to come before the list is built, because a writer copies this many slots from the fixed
    // array.
    m_BurstCount = m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
    transfer.Align();

    // The slots as a list of at most eight that the module does not own: the stored list is read
    // into a list of its own, so that a list longer than eight is consumed whole and the stream
    // stays in step; its first eight are kept. Readers start from the current slots, which a
    // missing field leaves as they are.
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
    // A reader offers all eight slots as starting values, while other transfers pass just the
    // slots in use.
    const int written = TransferFunction::IsReading() ? kMaxBursts : m_BurstCount;
    for (int s = 0; s < written; ++s)
        bursts.push_back(m_Bursts[s]);
    transfer.Transfer(bursts, "m_Bursts");
    if constexpr (TransferFunction::IsReading())
    {
        // The stored list alone sets how many slots are replaced; it may be longer or shorter than
        // m_BurstCount says.
        const size_t read = bursts.size() < size_t(kMaxBursts) ? bursts.size() : size_t(kMaxBursts);
        for (size_t s = 0; s < read; ++s)
            m_Bursts[s] = bursts[s];
        // Slots beyond the stored list keep their values but not their curve shapes; a slot that
        // comes into use later counts by its scalar.
        for (size_t s = read; s < size_t(kMaxBursts); ++s)
        {
            MinMaxCurve& curve = m_Bursts[s].countCurve;
            // The mode, scalars and label are saved first because the curve is about to be
            // destroyed. Keeping the mode means a slot can be in a curve mode with no shapes, the
            // case EvaluateBurstCount answers with the scalar.
            const uint16_t mode = curve.minMaxState;
            const float scalar = curve.scalar;
            const float minScalar = curve.minScalar;
            const MemLabel label = curve.label;
            // Released as by the destructor: no records remain.
            curve.~MinMaxCurve();
            // Rebuilt in the same storage with its former label, so the member is a live object
            // again and the module's destructor can run on it.
            new (&curve) MinMaxCurve(label);
            curve.minMaxState = mode;
            curve.scalar = scalar;
            curve.minScalar = minScalar;
            curve.SetPolynomialFormsUsable(false);
        }
    }
    else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        // The remap worked on the copies in the list, so the slots must take them back.
        for (int s = 0; s < m_BurstCount; ++s)
            m_Bursts[s] = bursts[size_t(s)];
    }
    transfer.Align();
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
        ReadOlderForms(transfer);
}

// The blocks build on each other: data of version 1 passes through all three, and a later block
// overrides an earlier one. Their order is therefore part of the conversion.
void EmissionModule::ReadOlderForms(TypeTreeReadTransfer& transfer)
{
    // Through version 2: one rate whose kind "m_Type" said time (0) or distance.
    if (transfer.IsStoredVersionAtMost(2))
    {
        int32_t type = 0;
        transfer.ReadPrimitiveField(type, "m_Type", "int");
        // Starts as a copy of the curve it will replace, so a field the data lacks keeps its
        // current value.
        MinMaxCurve rate(type == 0 ? rateOverTime : rateOverDistance);
        transfer.Transfer(rate, "rate");
        ClampRateCurve(rate);
        if (type == 0)
        {
            rateOverTime = rate;
            rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        }
        else
        {
            rateOverDistance = rate;
            rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            // Data of the distance kind leaves no burst in use, though the next block still
            // converts the slot values.
            m_BurstCount = 0;
        }
    }
    // Through version 3: four bursts as minimum and maximum counts and times. A slot whose counts
    // are both missing keeps its count; one missing count takes the other's value.
    if (transfer.IsStoredVersionAtMost(3))
    {
        static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMaxCounts[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
        int32_t lo[4] = {}, hi[4] = {};
        bool readLo[4] = {}, readHi[4] = {};
        for (int i = 0; i < 4; ++i)
            readLo[i] = transfer.ReadPrimitiveField(lo[i], kCounts[i], "int");
        for (int i = 0; i < 4; ++i)
            readHi[i] = transfer.ReadPrimitiveField(hi[i], kMaxCounts[i], "int");
        for (int i = 0; i < 4; ++i)
        {
            // For example, counts 5 and 9 become random between 5 and 9, and 4 with 4 becomes the
            // constant 4.
            if (!readLo[i] && !readHi[i])
                continue;
            const int32_t a = readLo[i] ? lo[i] : hi[i];
            const int32_t b = readHi[i] ? hi[i] : lo[i];
            SetCountFromIntegers(m_Bursts[i].countCurve, float(a), float(b));
        }
        for (int i = 0; i < 4; ++i)
            if (transfer.ReadPrimitiveField(m_Bursts[i].time, kTimes[i], "float"))
                m_Bursts[i].time = RaiseToZero(m_Bursts[i].time);
    }
    // Version 1: constant counts only.
    if (transfer.IsStoredVersionAtMost(1))
    {
        static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        for (int i = 0; i < 4; ++i)
        {
            int32_t count = 0;
            transfer.ReadPrimitiveField(count, kCounts[i], "int");
            // Overrides the pair conversion above: a version 1 slot with 6 and 8 ends as the
            // constant 6.
            m_Bursts[i].countCurve.Reset(kMinMaxCurveScalar, float(count));
        }
    }
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(EmissionModule)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(ParticleSystemEmissionBurst)

namespace
{
// The emission module's 46 animatable properties: enabled, the two rates, then per slot the count
// scalars, the times, the cycle counts and the intervals, and the number of slots in use.
const int kEmissionPropertyCount = 46;
// The blocks adjoin and serve as half-open ranges in the getter and setter: two counts for each of
// eight slots fill 5 to 20, then come eight times, eight cycle counts and eight intervals, ending
// at 44. Moving one start means moving those after it.
const int kEmissionCountFirst = 5;
const int kEmissionTimeFirst = 21;
const int kEmissionCycleFirst = 29;
const int kEmissionIntervalFirst = 37;
const int kEmissionBurstCount = 45;

// Holds the property paths in index order. The longest, a slot's countCurve.minScalar, takes 58
// characters and its terminator, so it fits in 64; snprintf would cut a longer one short.
struct EmissionPaths
{
    char text[kEmissionPropertyCount][64];
    EmissionPaths()
    {
        std::snprintf(text[0], sizeof(text[0]), "EmissionModule.enabled");
        std::snprintf(text[1], sizeof(text[1]), "EmissionModule.rateOverTime.scalar");
        std::snprintf(text[2], sizeof(text[2]), "EmissionModule.rateOverTime.minScalar");
        std::snprintf(text[3], sizeof(text[3]), "EmissionModule.rateOverDistance.scalar");
        std::snprintf(text[4], sizeof(text[4]), "EmissionModule.rateOverDistance.minScalar");
        for (int k = 0; k < EmissionModule::kMaxBursts; ++k)
        {
            // A slot's scalar and minimum sit side by side: slot 7 gets 19 and 20.
            std::snprintf(text[kEmissionCountFirst + 2 * k], sizeof(text[0]), "EmissionModule.m_Bursts.Array.data[%d].countCurve.scalar", k);
            std::snprintf(text[kEmissionCountFirst + 2 * k + 1], sizeof(text[0]), "EmissionModule.m_Bursts.Array.data[%d].countCurve.minScalar", k);
            std::snprintf(text[kEmissionTimeFirst + k], sizeof(text[0]), "EmissionModule.m_Bursts.Array.data[%d].time", k);
            std::snprintf(text[kEmissionCycleFirst + k], sizeof(text[0]), "EmissionModule.m_Bursts.Array.data[%d].cycleCount", k);
            std::snprintf(text[kEmissionIntervalFirst + k], sizeof(text[0]), "EmissionModule.m_Bursts.Array.data[%d].repeatInterval", k);
        }
        std::snprintf(text[kEmissionBurstCount], sizeof(text[0]), "EmissionModule.m_BurstCount");
    }
};

// The curve of a rate or count index (1 .. 20) and whether the index is its minimum.
MinMaxCurve* EmissionCurveOfIndex(EmissionModule& module, int index, bool& isMin)
{
    if (index < 1 || index >= kEmissionTimeFirst)
        return nullptr;
    // Both the rates and the counts start at an odd index, so one parity test serves them: 5 is a
    // scalar and 6 its minimum. The flag is left alone when the result is null.
    isMin = ((index - 1) & 1) != 0;
    if (index < kEmissionCountFirst)
        return index < 3 ? &module.rateOverTime : &module.rateOverDistance;
    return &module.m_Bursts[(index - kEmissionCountFirst) / 2].countCurve;
}

// Holds no data of its own and maps a property index to a field of the given system's emission
// module. Reading and writing have to follow the same index layout as EmissionPaths.
class EmissionModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        // Static, so the text pointers in the property list stay valid after the call returns.
        static const EmissionPaths paths;
        Property properties[kEmissionPropertyCount];
        // The integer fields are registered as floats too; the getter and setter convert them.
        for (int i = 0; i < kEmissionPropertyCount; ++i)
            properties[i] = Property{paths.text[i], i == 0 ? &kTypeRecordBool : &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kEmissionPropertyCount);
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        EmissionModule& module = system.GetModules().emission;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        bool isMin = false;
        if (MinMaxCurve* curve = EmissionCurveOfIndex(module, index, isMin))
            return isMin ? curve->minScalar : curve->scalar;
        if (index >= kEmissionTimeFirst && index < kEmissionCycleFirst)
            return module.m_Bursts[index - kEmissionTimeFirst].time;
        if (index >= kEmissionCycleFirst && index < kEmissionIntervalFirst)
            return IntToFloat(module.m_Bursts[index - kEmissionCycleFirst].cycleCount);
        if (index >= kEmissionIntervalFirst && index < kEmissionBurstCount)
            return module.m_Bursts[index - kEmissionIntervalFirst].repeatInterval;
        if (index == kEmissionBurstCount)
            return IntToFloat(module.m_BurstCount);
        return 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        EmissionModule& module = system.GetModules().emission;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        bool isMin = false;
        if (MinMaxCurve* curve = EmissionCurveOfIndex(module, index, isMin))
        {
            if (isMin)
                curve->minScalar = value;
            else
                curve->scalar = value;
            // Clamps the scalar just written and refreshes the forms, which would otherwise still
            // reflect the old value.
            ClampRateCurve(*curve);
            return;
        }
        // Just the lower bound is enforced here; the limit to the system's length comes from
        // CheckConsistency.
        if (index >= kEmissionTimeFirst && index < kEmissionCycleFirst)
            module.m_Bursts[index - kEmissionTimeFirst].time = RaiseToZero(value);
        else if (index >= kEmissionCycleFirst && index < kEmissionIntervalFirst)
        {
            const int32_t cycles = FloatToInt(value);
            module.m_Bursts[index - kEmissionCycleFirst].cycleCount = cycles > 0 ? cycles : 0;
        }
        else if (index >= kEmissionIntervalFirst && index < kEmissionBurstCount)
            module.m_Bursts[index - kEmissionIntervalFirst].repeatInterval = value > 0.0001f ? value : 0.0001f;
        else if (index == kEmissionBurstCount)
        {
            const int32_t count = FloatToInt(value);
            // A written 9 is held to 8, so an animated count cannot lead past the slots.
            module.m_BurstCount = count < 0 ? 0 : (count > EmissionModule::kMaxBursts ? EmissionModule::kMaxBursts : count);
        }
    }
};

const EmissionModuleBinding s_EmissionModuleBinding;
// Registers during static initialisation. It stands after the binding because objects in one
// source file are initialised in order of definition.
const ParticleModulePropertyBindingRegistrar s_EmissionModuleBindingRegistrar(kParticleBindingEmissionModule, &s_EmissionModuleBinding);
} // namespace
