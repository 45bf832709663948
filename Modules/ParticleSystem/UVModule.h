// Texture-sheet animation: which tile of a sheet each particle shows.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class UVModule : public ParticleSystemModule
{
public:
    explicit UVModule(MemLabel label);
    static const char* GetTypeString() { return "UVModule"; }

    // Off, every field at its default.
    void Reset();
    // Tiles of at least 1 in each direction.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode;
    int32_t tilesX;
    int32_t tilesY;
    float flipU;
    float flipV;
    int32_t uvChannelMask;
    MinMaxCurve frameOverTime;
};
