// Colour by speed: a gradient over the particle's speed mapped through a range onto [0, 1],
// multiplied into the colours callers ask for; the particles' stored colours are never changed.
#pragma once

#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemParticles;
struct ManagedParticle;

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    explicit ColorBySpeedModule(MemLabel label);
    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    // Off, every field at its default.
    void Reset();

    // A negative range end becomes 0 after every transfer kind (NaN stays).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void ClampRange();

    // As ColorModule's two passes, the gradient time the speed through the range.
    void ApplyToColorBuffer(const ParticleSystemParticles& particles, ColorRGBA32* colors) const;
    void EvaluateParticleColor(const ManagedParticle& particle, ColorRGBA32& color) const;

    MinMaxGradient gradient;
    Vector2f range;
};
