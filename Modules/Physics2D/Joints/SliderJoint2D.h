// SliderJoint2D: the own body slides along one axis against the connected body without turning,
// with an optional linear motor and translation limits (the library's prismatic joint).
#pragma once

#include "Modules/Physics2D/Joints/HingeJoint2D.h"

// Signed distances along the slide axis, lower first. The transfer order follows the field order.
struct JointTranslationLimits2D
{
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
};
// Two four-byte floats. Adding a field stops the build here, as the managed record must change
// with it.
static_assert(sizeof(JointTranslationLimits2D) == 8, "the managed record's layout");

// Kept apart from the component so that Reset can assign the defaults, and Transfer can copy and
// commit the values, as one block.
struct SliderJoint2DStoredValues
{
    bool m_AutoConfigureAngle = true;
    // In degrees. CreateJoint overwrites it on the first creation while m_AutoConfigureAngle is
    // set.
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
};

class SliderJoint2D : public AnchoredJoint2D, public SliderJoint2DStoredValues
{
public:
    explicit SliderJoint2D(MemLabel label) : AnchoredJoint2D(label), m_KeepReferenceAngle(false), m_KeptReferenceAngle(0.0f) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;

    void SetAngle(float degrees);
    void SetUseMotor(bool value);
    void SetUseLimits(bool value);
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointTranslationLimits2D& limits);
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    // An unchecked cast, valid because CreateJoint builds m_Joint from a prismatic definition. It
    // yields null without a joint, so callers test m_Joint before using it.
    b2PrismaticJoint* Prismatic() const { return static_cast<b2PrismaticJoint*>(m_Joint); }

    // Set when DestroyJoint saves the angle for a rebuild against the same body, and cleared when
    // the connected body changes. Neither this nor the angle is part of the stored values.
    bool m_KeepReferenceAngle;
    // In radians, and meaningful only while m_KeepReferenceAngle is true.
    float m_KeptReferenceAngle;
};
