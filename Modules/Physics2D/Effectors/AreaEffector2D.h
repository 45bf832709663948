// AreaEffector2D: pushes every dynamic body in contact with its colliders with one force of a set
// angle and magnitude per step, with optional linear and angular drag.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"

// Holds the settings apart from the behaviour, so that Reset can assign a fresh struct and
// Transfer can read into a copy before committing. AreaEffector2D inherits both this struct and
// Effector2D, whose contact records feed UpdateEffector. The begin and pre-solve hooks are empty
// because the whole effect is applied once per step.
struct AreaEffector2DStoredValues
{
    bool m_UseGlobalAngle = false;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    // 0 pushes at the center of mass, 1 at the center of the touching fixtures' joined bounds.
    int32_t m_ForceTarget = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

class AreaEffector2D : public Effector2D, public AreaEffector2DStoredValues
{
public:
    explicit AreaEffector2D(MemLabel label) : Effector2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnContactBegin(const EffectorContact&) override {}
    void OnContactPreSolve(const EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    // Needed for the base class to register the effector and fill m_Contacts.
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    void SetUseGlobalAngle(bool value) { m_UseGlobalAngle = value; }
    void SetForceAngle(float value);
    void SetForceMagnitude(float value);
    void SetForceVariation(float value);
    void SetDrag(float value);
    void SetAngularDrag(float value);

    XorShift128 m_Random;
};
