// Trails: a ribbon behind every particle or between the particles.
// Until the module is built its fields are stored and reset and its operations do nothing; the
// fields the trail geometry reads (texture mode, ribbons, width and colour settings) are held at
// their reset values and are not stored yet.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabel label);
    static const char* GetTypeString() { return "TrailModule"; }

    // Off, every field at its default.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    bool dieWithParticles;
    bool sizeAffectsLifetime;
    bool splitSubEmitterRibbons;

    // Read by the trail geometry.
    int32_t textureMode; // 0 stretch, 1 tile by length, 2 stretch by index, 3 tile by index
    int32_t ribbonCount;
    bool worldSpace;
    bool sizeAffectsWidth;
    bool inheritParticleColor;
    bool generateLightingData;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
};
