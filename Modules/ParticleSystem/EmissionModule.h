// The emission module: particles per second of playback, per unit the emitter travels, and up to
// eight bursts; and the counting that turns them into a number of particles for a time step.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/SubEmitterRandom.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class TypeTreeReadTransfer;

// The running state of emission: carry0 the spacing of the continuous particles within the last
// counted step (1 / amount, 1 when the amount was below 0.0001), carry1 the fraction carried to the
// next count, and the generator the counts draw from.
typedef SubEmitterRandom EmissionState;

struct ParticleSystemEmissionBurst
{
    explicit ParticleSystemEmissionBurst(MemLabel label);
    // A stand-alone burst (an element a stored list adds): its curve allocates under "Particles".
    ParticleSystemEmissionBurst();

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float time;
    MinMaxCurve countCurve;
    int32_t cycleCount;
    float repeatInterval;
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 8;

    explicit EmissionModule(MemLabel label);
    static const char* GetTypeString() { return "EmissionModule"; }

    // On, 10 per second, nothing by distance, no bursts in use (each slot: time 0, count 30, once,
    // every 0.01 s).
    void Reset();
    // Burst times within [0, lengthInSec], repeat intervals of at least 0.01.
    void CheckConsistency(float lengthInSec);

    // The particles owed to the interval (t0, t1] of a cycle of duration T: the continuous part
    // goes to continuousCount, the result adds the bursts that fall in it.
    uint32_t ComputeEmissionCountOverTime(EmissionState& state, uint32_t& continuousCount, float t0, float t1, float T) const;
    // The particles owed to the emitter's travel at velocity for dt at playback time t.
    uint32_t ComputeEmissionCountOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float T) const;
    // A burst's count at normalised time u, drawing from the state as its mode needs.
    static int32_t EvaluateBurstCount(EmissionState& state, const MinMaxCurve& countCurve, float u);

    // Version 4: the rates, "m_BurstCount" and the bursts in use.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The conversions of versions 1 to 3 (type-tree reader only), after the burst list.
    void ReadOlderForms(TypeTreeReadTransfer& transfer);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t m_BurstCount;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];
};
