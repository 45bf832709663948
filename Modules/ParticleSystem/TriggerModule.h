// Triggers: what happens to particles inside, outside, entering or leaving up to six colliders:
// nothing, death, or a place in that situation's event list.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

enum ParticleTriggerAction : int32_t
{
    kParticleTriggerIgnore = 0,
    kParticleTriggerKill = 1,
    kParticleTriggerCallback = 2,
};

class TriggerModule : public ParticleSystemModule
{
public:
    static constexpr int kColliderSlotCount = 6;

    explicit TriggerModule(MemLabel label);
    static const char* GetTypeString() { return "TriggerModule"; }

    // Off, the actions and radius scale at their defaults; the collider slots are kept.
    void Reset();
    // Actions into 0..2, the radius scale at least 0.0001.
    void CheckConsistency();

    // The trigger step for particles [from, count): tests against the colliders the slots name
    // (3D, then 2D on the same blocks), then the four actions.
    void Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, float deltaTime) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Instance ids of components whose game objects carry the colliders; 0 for an empty slot.
    int32_t collisionShapes[kColliderSlotCount];
    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
};
