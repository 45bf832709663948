// HingeJoint: the two bodies turn about the joint axis through the anchor, held by angle limits,
// driven by a motor or pulled by a spring, over a kit revolute joint (a six-axis one whose twist
// is the hinge when only the spring is used); it answers the hinge's angle and angular speed.
#pragma once

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"

struct JointSpring
{
    static const char* GetTypeString() { return "JointSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
    float spring = 0;
    float damper = 0;
    float targetPosition = 0;
};

struct JointMotor
{
    static const char* GetTypeString() { return "JointMotor"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity");
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", 0x800100u);
    }
    float targetVelocity = 0;
    float force = 0;
    int32_t freeSpin = 0;
};

struct JointLimits
{
    static const char* GetTypeString() { return "JointLimits"; }
    // Older data has "minBounce" and "maxBounce" instead of "bounciness": the larger one counts.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(bounciness, "bounciness");
        if constexpr (requires { transfer.DidReadLastField(); })
        {
            if (!transfer.DidReadLastField())
            {
                float minBounce = 0, maxBounce = 0;
                transfer.Transfer(minBounce, "minBounce");
                if (!transfer.DidReadLastField())
                    minBounce = 0;
                transfer.Transfer(maxBounce, "maxBounce");
                if (!transfer.DidReadLastField())
                    maxBounce = 0;
                bounciness = minBounce > maxBounce ? minBounce : maxBounce;
            }
        }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
        transfer.Transfer(contactDistance, "contactDistance");
    }
    float min = 0;
    float max = 0;
    float bounciness = 0;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0;
};

class HingeJoint : public Joint
{
public:
    typedef Joint Super;
    explicit HingeJoint(MemLabel label);
    ~HingeJoint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    // Always a new kit joint (an existing one is replaced), keeping the previous frames.
    void CreatePhysXJoint() override;

    void SetUseSpring(bool value);
    void SetSpring(const JointSpring& spring);
    void SetUseMotor(bool value);
    void SetMotor(const JointMotor& motor);
    void SetUseLimits(bool value);
    void SetLimits(const JointLimits& limits);
    bool GetUseSpring() const { return m_UseSpring; }
    const JointSpring& GetSpring() const { return m_Spring; }
    bool GetUseMotor() const { return m_UseMotor; }
    const JointMotor& GetMotor() const { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits; }
    const JointLimits& GetLimits() const { return m_Limits; }
    // Degrees in (-180, 180] from the pose at the last creation; 0 without a kit joint.
    float GetAngle() const;
    // Degrees per second about the hinge axis; 0 without a kit joint.
    float GetVelocity() const;
    bool InSpringDriveMode() const { return m_SpringDriveMode; }

    static JointSpring CheckedSpring(const JointSpring& spring);
    static JointMotor CheckedMotor(const JointMotor& motor);
    static JointLimits CheckedLimits(const JointLimits& limits);

private:
    void CreatePxJoint();
    void ApplyAll(const PxTransform& frame0, const PxTransform& frame1);
    void ApplyUseLimits();
    void ApplyLimits();
    void ApplyMotorValues();
    void ApplySpring();
    void RebuildPhysXJoint();
    bool JointTypeFits() const;
    bool IsD6() const;
    void LimitPair(float& lower, float& upper) const;
    PxQuat ActorRotation(PxRigidActor* actor) const;

    bool m_UseSpring;
    JointSpring m_Spring;
    bool m_UseMotor;
    JointMotor m_Motor;
    bool m_UseLimits;
    JointLimits m_Limits;
    bool m_SpringDriveMode;
    PxQuat m_ReferenceRotation;
};

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferJointGroup1(transfer, kJointGroupFull);
    const auto kept = KeepStoredValues(transfer, m_UseSpring, m_Spring.spring, m_Spring.damper, m_Spring.targetPosition, m_UseMotor, m_Motor.targetVelocity,
        m_Motor.force, m_Motor.freeSpin, m_UseLimits, m_Limits.min, m_Limits.max, m_Limits.bounciness, m_Limits.bounceMinVelocity, m_Limits.contactDistance);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    kept.RestoreIfTruncated(transfer, m_UseSpring, m_Spring.spring, m_Spring.damper, m_Spring.targetPosition, m_UseMotor, m_Motor.targetVelocity,
        m_Motor.force, m_Motor.freeSpin, m_UseLimits, m_Limits.min, m_Limits.max, m_Limits.bounciness, m_Limits.bounceMinVelocity, m_Limits.contactDistance);
    TransferJointGroup2(transfer);
}
