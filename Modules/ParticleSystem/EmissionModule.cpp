// The emission module's defaults, consistency and stored form, and the emission counts.
#include "Modules/ParticleSystem/EmissionModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <climits>
#include <cmath>

namespace
{
const int kEmissionModuleVersion = 4;
const int kBurstVersion = 2;

inline float RaiseToZero(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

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
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Truncated toward zero and held to the 32-bit range (NaN gives 0): stored counts can be anything.
inline int32_t TruncateCount(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

inline float EvaluateEmissionRate(const MinMaxCurve& curve, float T, float t, float dt, float r)
{
    const float value = curve.Evaluate(t / T, r);
    return (value > 0.0f ? value : 0.0f) * dt;
}

uint32_t Accumulate(EmissionState& state, float amount)
{
    state.carry1 += amount;
    const uint32_t count = SaturatingTruncate(state.carry1);
    state.carry1 -= float(count >> 16) * 65536.0f + float(count & 0xFFFFu);
    state.carry0 = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return count;
}

inline float NotNegative(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

bool BurstFires(const ParticleSystemEmissionBurst& burst, float a, float b)
{
    const float tau = burst.time;
    if (a <= tau && tau < b)
        return true;
    const int32_t k = burst.cycleCount;
    if (k == 1 || !(a > tau))
        return false;
    const float d = burst.repeatInterval;
    if (k != 0 && !((a - tau) / d < float(k - 1)))
        return false;
    return std::trunc((a - tau) / d) < std::trunc((b - tau) / d);
}
} // namespace

ParticleSystemEmissionBurst::ParticleSystemEmissionBurst(MemLabel label)
    : time(0.0f), countCurve(label), cycleCount(0), repeatInterval(0.0f)
{
}

ParticleSystemEmissionBurst::ParticleSystemEmissionBurst() : ParticleSystemEmissionBurst(kMemParticles) {}

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kBurstVersion);
    transfer.Transfer(time, "time");
    time = RaiseToZero(time);
    transfer.Transfer(countCurve, "countCurve");
    ClampRateCurve(countCurve);
    transfer.Transfer(cycleCount, "cycleCount");
    cycleCount = cycleCount < 0 ? 0 : cycleCount;
    transfer.Transfer(repeatInterval, "repeatInterval");
    repeatInterval = repeatInterval >= 0.0001f ? repeatInterval : 0.0001f;
}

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

void EmissionModule::CheckConsistency(float lengthInSec)
{
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        const float maximum = lengthInSec >= 0.0f ? lengthInSec : 0.0f;
        burst.time = burst.time >= 0.0f ? (burst.time > maximum ? maximum : burst.time) : 0.0f;
        burst.repeatInterval = burst.repeatInterval >= 0.01f ? burst.repeatInterval : 0.01f;
    }
}

int32_t EmissionModule::EvaluateBurstCount(EmissionState& state, const MinMaxCurve& countCurve, float u)
{
    switch (countCurve.minMaxState)
    {
        case kMinMaxCurveScalar:
            return TruncateCount(countCurve.scalar);
        case kMinMaxCurveRandomBetweenScalars:
        {
            const int32_t lo = TruncateCount(countCurve.minScalar < countCurve.scalar ? countCurve.minScalar : countCurve.scalar);
            const int32_t hi = int32_t(uint32_t(TruncateCount(countCurve.minScalar < countCurve.scalar ? countCurve.scalar : countCurve.minScalar)) + 1u);
            if (lo == hi)
                return lo;
            const uint32_t word = state.random.Get();
            if (lo < hi)
                return int32_t(uint32_t(lo) + word % (uint32_t(hi) - uint32_t(lo)));
            return int32_t(uint32_t(lo) - word % (uint32_t(lo) - uint32_t(hi)));
        }
        case kMinMaxCurveCurve:
        case kMinMaxCurveRandomBetweenCurves:
        {
            const float r = DrawCountFloat(state);
            return TruncateCount(countCurve.Evaluate(u, r));
        }
        default:
            return TruncateCount(countCurve.scalar);
    }
}

uint32_t EmissionModule::ComputeEmissionCountOverTime(EmissionState& state, uint32_t& continuousCount, float t0, float t1, float T) const
{
    const float r = DrawCountFloat(state);
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        const float a = t0 > 0.0f ? t0 : 0.0f;
        const float b = t1 > 0.0f ? t1 : 0.0f;
        if (a <= b)
            amount = EvaluateEmissionRate(rateOverTime, T, b, b - a, r);
        else
            amount = EvaluateEmissionRate(rateOverTime, T, b, b, r) + EvaluateEmissionRate(rateOverTime, T, T, T - a, r);
    }

    uint32_t bursts = 0;
    const float a = NotNegative(t0);
    const float b = NotNegative(t1);
    const int count = m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
    if (a <= b)
    {
        for (int s = 0; s < count; ++s)
            if (BurstFires(m_Bursts[s], a, b))
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, b / T));
    }
    else
    {
        for (int s = 0; s < count; ++s)
            if (BurstFires(m_Bursts[s], 0.0f, b))
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, b / T));
        const float end = T + 0.0001f;
        for (int s = 0; s < count; ++s)
            if (a <= m_Bursts[s].time && m_Bursts[s].time < end)
                bursts += uint32_t(EvaluateBurstCount(state, m_Bursts[s].countCurve, end / T));
    }

    continuousCount = Accumulate(state, amount);
    return continuousCount + bursts;
}

uint32_t EmissionModule::ComputeEmissionCountOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float T) const
{
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = DrawCountFloat(state);
    const float value = rateOverDistance.Evaluate(t / T, r);
    const float amount = (value > 0.0f ? value : 0.0f) * dt * Magnitude(velocity);
    return Accumulate(state, amount);
}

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
    m_BurstCount = m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
    transfer.Align();

    // The slots as a list of at most eight that the module does not own: the stored list is read
    // into a list of its own, so that a list longer than eight is consumed whole and the stream
    // stays in step; its first eight are kept. Readers start from the current slots, which a
    // missing field leaves as they are.
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
    const int written = TransferFunction::IsReading() ? kMaxBursts : m_BurstCount;
    for (int s = 0; s < written; ++s)
        bursts.push_back(m_Bursts[s]);
    transfer.Transfer(bursts, "m_Bursts");
    if constexpr (TransferFunction::IsReading())
    {
        const size_t read = bursts.size() < size_t(kMaxBursts) ? bursts.size() : size_t(kMaxBursts);
        for (size_t s = 0; s < read; ++s)
            m_Bursts[s] = bursts[s];
        // Slots beyond the stored list keep their values but not their curve shapes; a slot that
        // comes into use later counts by its scalar.
        for (size_t s = read; s < size_t(kMaxBursts); ++s)
        {
            MinMaxCurve& curve = m_Bursts[s].countCurve;
            const uint16_t mode = curve.minMaxState;
            const float scalar = curve.scalar;
            const float minScalar = curve.minScalar;
            curve = MinMaxCurve(curve.label);
            curve.minMaxState = mode;
            curve.scalar = scalar;
            curve.minScalar = minScalar;
            curve.SetPolynomialFormsUsable(false);
        }
    }
    else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        for (int s = 0; s < m_BurstCount; ++s)
            m_Bursts[s] = bursts[size_t(s)];
    }
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(EmissionModule)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(ParticleSystemEmissionBurst)
