// Noise: turbulence that moves, turns and resizes the particles.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class NoiseModule : public ParticleSystemModule
{
public:
    explicit NoiseModule(MemLabel label);
    static const char* GetTypeString() { return "NoiseModule"; }

    // Off, every field at its default.
    void Reset();
    // The noise starts its scrolling again.
    void ResetScrollOffset() { scrollOffset = 0.0f; }
    float scrollOffset = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    float frequency;
    bool separateAxes;
};
