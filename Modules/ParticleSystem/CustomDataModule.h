// Custom data: two streams of per-particle values for shaders.
// Until the module is built its fields are stored and reset and its operations do nothing.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class CustomDataModule : public ParticleSystemModule
{
public:
    explicit CustomDataModule(MemLabel label);
    static const char* GetTypeString() { return "CustomDataModule"; }

    // Off, every field at its default.
    void Reset();
    void CheckConsistency() {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode0;
    int32_t mode1;
};
