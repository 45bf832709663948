// Custom data: two streams of four floats per particle that the simulation never reads; shaders get
// them as extra vertex data and scripts read and write them. A stream is off, a vector whose first
// one to four components follow curves over the particle's life, or a colour from a gradient.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;

enum CustomDataMode : int32_t
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

inline constexpr int kCustomDataStreams = 2;
inline constexpr int kCustomDataComponents = 4;
// Each stream's and component's word added to a particle's seed, so its draw lasts its life.
inline constexpr uint32_t kParticleRandomCustomDataVector = 1940387771u;
inline constexpr uint32_t kParticleRandomCustomDataColor = 1940387770u;

class CustomDataModule : public ParticleSystemModule
{
public:
    explicit CustomDataModule(MemLabel label);
    static const char* GetTypeString() { return "CustomDataModule"; }

    // Off, both streams off with four components, white colours and zero curves.
    void Reset();
    void CheckConsistency() {}

    // "mode0", "vectorComponentCount0", "color0", "vector0_0".."vector0_3", then stream 1; every
    // kind keeps the mode and the count in range and rebuilds the curves' forms.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Particles first .. end - 1 of every vector stream (whole groups of four from first; first is
    // a multiple of 4), every live particle of a colour stream. The last step of the chain.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end) const;

    int32_t mode[kCustomDataStreams];
    int32_t vectorComponentCount[kCustomDataStreams];
    MinMaxGradient color[kCustomDataStreams];
    MinMaxCurve vector[kCustomDataStreams][kCustomDataComponents];

private:
    void UpdateVectorComponent(const MinMaxCurve& curve, ParticleSystemParticles& particles, int stream, int component, size_t first, size_t end) const;
    void UpdateColorStream(const MinMaxGradient& gradient, ParticleSystemParticles& particles, int stream) const;
};
