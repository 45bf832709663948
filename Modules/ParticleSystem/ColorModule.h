// Colour over lifetime: a gradient over the particle's normalised age, multiplied into the colours
// callers ask for (the render colour buffer, trails, lights, scripts); the particles' stored colours
// are never changed, so a change of the module recolours living particles.
#pragma once

#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemParticles;
struct ManagedParticle;

class ColorModule : public ParticleSystemModule
{
public:
    explicit ColorModule(MemLabel label);
    static const char* GetTypeString() { return "ColorModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Multiplies the module's colour into colors[0 .. count rounded up to 4), rounding to nearest;
    // colors is 16-byte aligned. The caller checks enabled.
    void ApplyToColorBuffer(const ParticleSystemParticles& particles, ColorRGBA32* colors) const;
    // One particle's colour multiplied in as ((c + 1) * o) >> 8, the gradient evaluated on its own
    // keys. The caller checks enabled.
    void EvaluateParticleColor(const ManagedParticle& particle, ColorRGBA32& color) const;

    MinMaxGradient gradient;
};
