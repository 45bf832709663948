// Size by speed: a size factor per axis over the particle's speed mapped through a range, times
// the current size (when an earlier size step wrote it) or the start size (held at or above 0).
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ManagedParticle;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    explicit SizeBySpeedModule(MemLabel label);
    static const char* GetTypeString() { return "SizeBySpeedModule"; }

    // Off, every field at its default.
    void Reset();
    // Both range ends at or above 0.
    void ClampRange();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // size = source times the factor at the mapped speed |velocity + animated velocity|, the
    // source the current size when sizeAlreadyWritten, else the start size; whole groups as the
    // size module's step. Nothing happens without size arrays.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeAlreadyWritten) const;
    // size[0] (size[0..2] with threeAxes) times the factor at the particle's mapped speed.
    void GetCurrentSize(const ManagedParticle& particle, bool threeAxes, float size[3]) const;

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};
