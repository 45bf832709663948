// WheelJoint2D: a wheel on a suspension against its connected body (never the world): it turns
// freely, springs along the suspension axis and may be driven by a motor.
#pragma once

#include "Modules/Physics2D/Joints/HingeJoint2D.h"

// The suspension's spring and direction, transferred in field order. CheckConsistency of the
// joint, not this type, keeps the values in range.
struct JointSuspension2D
{
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    // In degrees within body A's frame; the default 90 makes the suspension act along that body's
    // local y axis.
    float m_Angle = 90.0f;
};
// Three four-byte floats. Changing the fields fails the build here until the managed record is
// changed to match.
static_assert(sizeof(JointSuspension2D) == 12, "the managed record's layout");

// A separate block so that Reset restores all defaults in one assignment and Transfer commits a
// read in one.
struct WheelJoint2DStoredValues
{
    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};

class WheelJoint2D : public AnchoredJoint2D, public WheelJoint2DStoredValues
{
public:
    explicit WheelJoint2D(MemLabel label) : AnchoredJoint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    void SetSuspension(const JointSuspension2D& suspension);
    void SetUseMotor(bool value);
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    float GetJointSpeed() const;
    float GetJointAngle() const;
    float GetMotorTorque(float timeStep) const;

private:
    // The unchecked cast relies on CreateJoint building m_Joint from a wheel definition. Without a
    // joint it gives null, so test m_Joint first.
    b2WheelJoint* Wheel() const { return static_cast<b2WheelJoint*>(m_Joint); }
};
