// ParticleAnimator (12): makes the particles of the legacy emitter on its game object live: ages
// and removes them, blends their colour over five keys, damps, pushes (constant and random force),
// turns their velocity round an axis, moves and grows them, keeps their bounds, and can destroy
// the game object once its particles are gone. The emitter's update calls it.
#pragma once

#include "Modules/ParticlesLegacy/LegacyParticle.h"
#include "Modules/ParticlesLegacy/LegacyRandom.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

inline constexpr int kParticleAnimatorColorKeys = 5;

// The packed blend of a toward b by w/256, two channel pairs at a time.
uint32_t BlendLegacyColorWords(uint32_t a, uint32_t b, uint32_t w);

class ParticleAnimator : public Component
{
public:
    explicit ParticleAnimator(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void UpdateAnimator(LegacyParticleArray& particles, LegacyParticleInfo& info, float deltaTime);
    void AnimateParticles(LegacyParticleArray& particles, LegacyParticleInfo& info, float deltaTime);
    bool ShouldAutodestruct(const LegacyParticleInfo& info) const;

    void GetColorAnimation(ColorRGBAf out[kParticleAnimatorColorKeys]) const;
    void SetColorAnimation(const ColorRGBAf in[kParticleAnimatorColorKeys]);
    bool GetAutodestruct() const { return m_AutodestructState != 0; }
    void SetAutodestruct(bool value) { m_AutodestructState = value ? 1 : 0; }
    int GetAutodestructState() const { return m_AutodestructState; }

    static void InitializeClass();
    static void CleanupClass();

    Vector3f worldRotationAxis;
    Vector3f localRotationAxis;
    Vector3f rndForce;
    Vector3f force;
    float damping;
    float sizeGrow;
    ColorRGBA32 colorAnimation[kParticleAnimatorColorKeys];
    bool doesAnimateColor;
    bool stopSimulation;

private:
    // 0 off; 1 on, no particle seen yet; 2 on and particles have existed.
    int m_AutodestructState;
};
