// WorldParticleCollider (76): makes the particles of the legacy emitter on its game object bounce
// off the 3D physics scene. After the animator has moved them, each moving particle's last step is
// cast as a ray; a particle that hit something is put just in front of the surface with its
// velocity reflected and scaled, loses energy, may die, and on request the two game objects are
// told through "OnParticleCollision".
#pragma once

#include "Modules/ParticlesLegacy/LegacyParticle.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/BitField.h"

class ParticleEmitter;

class WorldParticleCollider : public Component
{
public:
    explicit WorldParticleCollider(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Collides the emitter's particles, changed in place, and grows its bounds by the bounced ones.
    // Script handlers of the messages may change the particles, or destroy the emitter or this
    // collider: the walk re-reads the array after every message and stops at its current end.
    void UpdateParticleCollider(ParticleEmitter& emitter, float deltaTime);

    float m_MinKillVelocity;
    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    BitField m_CollidesWith;
    bool m_SendCollisionMessage;
};
