// SurfaceEffector2D: a conveyor surface; every step each dynamic body touching it gets an impulse
// along the surface tangent towards a target speed. It can take friction and bounce out of its
// contacts.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"

struct SurfaceEffector2DStoredValues
{
    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};

class SurfaceEffector2D : public Effector2D, public SurfaceEffector2DStoredValues
{
public:
    explicit SurfaceEffector2D(MemLabel label) : Effector2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnContactBegin(const EffectorContact& contact) override;
    void OnContactPreSolve(const EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    void SetSpeed(float value);
    void SetSpeedVariation(float value);
    void SetForceScale(float value);
    void SetUseFriction(bool value);
    void SetUseBounce(bool value);
    void ApplyContactMaterial();

    XorShift128 m_Random;
};
