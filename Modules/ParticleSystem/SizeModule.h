// Size over lifetime: a size factor per axis over the particle's normalised age, times the start
// size into the current size (held at or above 0).
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ManagedParticle;

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabel label);
    static const char* GetTypeString() { return "SizeModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // size = start size times the factor at age percent * 0.01, particles [first, end) in whole
    // groups (the last group's slots past end too); one axis unless the particles carry three.
    // Nothing happens without size arrays.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end) const;
    // size[0] (size[0..2] with threeAxes) times the factor at the particle's normalised age (0 for
    // a start lifetime of 0).
    void GetCurrentSize(const ManagedParticle& particle, bool threeAxes, float size[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};
