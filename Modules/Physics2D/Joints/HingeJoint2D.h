// HingeJoint2D: the two bodies pinned at the anchors, turning about that point with an optional
// motor and optional angle limits (degrees here, radians in the library's revolute joint).
#pragma once

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

// Describes a hinge as plain motor and limit records plus a component that drives a revolute joint
// from them. The records serialise themselves field by field and are held by value in a
// stored-values base, which Reset and Transfer replace whole. The getters return the stored
// settings, whereas the angle, speed and torque queries read the live joint and answer zero
// without one.
struct JointMotor2D
{
    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
};
// Two floats and no virtual functions give 8 bytes. Adding a field or a virtual method breaks this
// layout.
static_assert(sizeof(JointMotor2D) == 8, "the managed record's layout");

struct JointAngleLimits2D
{
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
    // The defaults allow almost a full turn, from 0 to 359 degrees, once limits are enabled.
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
};
static_assert(sizeof(JointAngleLimits2D) == 8, "the managed record's layout");

// The motor and angle clamps shared by the hinge and the slider.
JointMotor2D ClampJointMotor2D(const JointMotor2D& motor);

// Kept apart from the runtime members, so assigning a whole value leaves the joint pointer and
// kept angle untouched.
struct HingeJoint2DStoredValues
{
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
};

class HingeJoint2D : public AnchoredJoint2D, public HingeJoint2DStoredValues
{
public:
    explicit HingeJoint2D(MemLabel label);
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

    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetUseMotor(bool value);
    void SetUseLimits(bool value);
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointAngleLimits2D& limits);
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    // The cast holds because this class creates its joint from a revolute definition. It does not
    // test for null, so callers check m_Joint first.
    b2RevoluteJoint* Revolute() const { return static_cast<b2RevoluteJoint*>(m_Joint); }
    void ApplyMotorAndLimits();

    // True while m_KeptReferenceAngle, in radians, should be used by the next CreateJoint instead
    // of a fresh measurement.
    bool m_KeepReferenceAngle;
    float m_KeptReferenceAngle;
};
