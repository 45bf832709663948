// Limit velocity: pulls each particle's speed, or each component of its velocity, towards a limit
// over its life (the excess shrinks by dampen every 1/30 s whatever the frame rate), then applies
// a drag that may grow with the particle's size and speed.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemMainState;
class ParticleSystemParticles;
class ParticleSystemRuntimeState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    explicit ClampVelocityModule(MemLabel label);
    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // Off, the drag a constant 0 and the switches at their defaults; the four limits keep their
    // curves (the constructor made them constant 1).
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Limits and drags particles [first, end); lane i of every group of four steps deltaTimes[i]
    // seconds. The last group may reach into the arrays' spare room. A first index inside a group
    // leaves the lanes before it as they are.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemRuntimeState& runtimeState, ParticleSystemParticles& particles,
        size_t first, size_t end, const float deltaTimes[4]) const;

    // Both scalars of every limit at least 0, of the drag 0 to 100000, dampen 0 to 1, the
    // polynomial forms rebuilt.
    void ClampLimitCurve(MinMaxCurve& curve);
    void ClampDragCurve();

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    bool inWorldSpace;
    bool separateAxis;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    float dampen;
};

// The per-particle random constants of the module's curves.
inline constexpr uint32_t kParticleRandomClampVelocityLimit = 0x13371337u;
inline constexpr uint32_t kParticleRandomClampVelocityDrag = 0xA6790296u;
