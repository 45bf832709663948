// Force over lifetime: an acceleration per axis, optionally drawn anew every frame.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ForceModule : public ParticleSystemModule
{
public:
    explicit ForceModule(MemLabel label);
    static const char* GetTypeString() { return "ForceModule"; }

    // Off, every field at its default.
    void Reset();
    // The per-frame random stream from the system's seed.
    void ResetRandom(uint32_t seed);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    RandomSimd4 random;
};
