// Trails: a strip behind every particle through the positions it recorded (per-particle mode), or
// ribbons through the particles themselves (ribbon mode, settings only here).
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

enum ParticleTrailMode : int32_t
{
    kParticleTrailPerParticle = 0,
    kParticleTrailRibbon = 1,
};

class TrailModule : public ParticleSystemModule
{
public:
    explicit TrailModule(MemLabel label);
    static const char* GetTypeString() { return "TrailModule"; }

    // Off, every field at its default; the reset request cleared and the trail clock at 0.
    void Reset();
    // The ranges of every field (the curves' forms rebuilt).
    void CheckConsistency();

    // The per-particle step for particles [from, end): expires points older than their lifetime,
    // then records the particle's position when it has moved far enough from its newest point.
    void Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, float deltaTime);
    // Every trail of the container emptied (head C - 1, tail 0, count 0).
    static void EmptyTrails(ParticleSystemParticles& particles);
    // The vertices the per-particle strips take: 2 (n + 1) + 2 for each particle holding n > 0
    // points, kept in the container for the draw path to size its job by.
    static uint32_t CountTrailVertices(const ParticleSystemParticles& particles);

    bool IsResetRequested() const { return m_ResetRequested; }
    float GetTrailClock() const { return m_TrailClock; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode;
    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode; // 0 stretch, 1 tile by length, 2 stretch by index, 3 tile by index
    int32_t ribbonCount;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    bool generateLightingData;
    bool splitSubEmitterRibbons;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

private:
    bool m_ResetRequested;
    float m_TrailClock;
};
