// CharacterJoint: a ball-and-socket joint with a limited twist about the joint axis and a limited
// swing cone about two perpendicular axes, over a kit six-axis joint with its linear axes locked.
#pragma once

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/JointRecords.h"
#include "Modules/Physics/Rigidbody.h"

// Holds the joint's settings in degrees and mirrors them into a PhysX six-axis joint. Setters
// clamp and store a value, then pass it on if a working joint exists; CreatePhysXJoint writes the
// whole set again. Loading goes through Transfer, which reads raw values, while CheckConsistency
// does the clamping. The two twist limits share one kit structure and the two swing limits
// another, so the order in which they are applied affects the result.
class CharacterJoint : public Joint
{
public:
    typedef Joint Super;
    explicit CharacterJoint(MemLabel label);
    ~CharacterJoint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Stored form, version 2 (version 1 stores the four-field limits).
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void CreatePhysXJoint() override;
    virtual void SetSwingAxis(const Vector3f& axis);

    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetEnableProjection(bool value);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

private:
    // The Apply methods use m_Joint without testing it, so callers make sure that a joint exists
    // first. Each rewrites its part of a kit structure and keeps the rest.
    void ApplyLowTwist();
    void ApplyHighTwist();
    // True applies m_Swing1Limit, false m_Swing2Limit.
    void ApplySwing(bool first);
    void ApplyTwistSpring();
    void ApplySwingSpring();

    // In the object's local space and not necessarily unit length or perpendicular to the joint
    // axis.
    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    // Degrees within -177 to 177, with low no greater than high once the setters or
    // CheckConsistency have run. Equal values lock the twist.
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    // Degrees: either 0, which locks the axis, or 3 to 177 after clamping.
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    // Degrees from 0 to 180 after clamping; converted to radians when sent to the kit.
    float m_ProjectionAngle;
};

// The order of the calls is the stored layout, so moving or inserting a field changes the format.
// Values are not clamped here.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferJointGroup1(transfer, kJointGroupFull);
    // Must come before the first of these fields is read, while they still hold their earlier
    // values. The same ten fields appear in the same order in the restore call near the end; a new
    // field belongs in both lists.
    const auto kept = KeepStoredValues(transfer, m_SwingAxis, m_TwistLimitSpring, m_LowTwistLimit, m_HighTwistLimit, m_SwingLimitSpring, m_Swing1Limit,
        m_Swing2Limit, m_EnableProjection, m_ProjectionDistance, m_ProjectionAngle);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis", kPhysicsVectorFieldFlags);
    bool oldLimits = false;
    // Transfer types without IsStoredVersion drop this branch at compile time and use the current
    // layout.
    if constexpr (requires { transfer.IsStoredVersion(1); })
    {
        if (transfer.IsStoredVersion(1))
        {
            // A missing old limit counts as zeros; the springs of a pair become one.
            SoftJointLimitVersion1 low{0, 0, 0, 0}, high{0, 0, 0, 0}, swing1{0, 0, 0, 0}, swing2{0, 0, 0, 0};
            // Version 1 stores four limits in a row with no separate spring entries. The names
            // match those of version 2 but the contents differ, hence the temporaries.
            transfer.Transfer(low, "m_LowTwistLimit");
            transfer.Transfer(high, "m_HighTwistLimit");
            transfer.Transfer(swing1, "m_Swing1Limit");
            transfer.Transfer(swing2, "m_Swing2Limit");
            m_LowTwistLimit = low.Limit();
            m_HighTwistLimit = high.Limit();
            m_TwistLimitSpring = CombineOldSprings(low, high);
            m_Swing1Limit = swing1.Limit();
            m_Swing2Limit = swing2.Limit();
            m_SwingLimitSpring = CombineOldSprings(swing1, swing2);
            oldLimits = true;
        }
    }
    // Runs exactly when the old branch did not, so the limits are never transferred twice. Here
    // each spring precedes its pair of limits.
    if (!oldLimits)
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    // Pads after the single bool so that the floats that follow start on an aligned position.
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    kept.RestoreIfTruncated(transfer, m_SwingAxis, m_TwistLimitSpring, m_LowTwistLimit, m_HighTwistLimit, m_SwingLimitSpring, m_Swing1Limit, m_Swing2Limit,
        m_EnableProjection, m_ProjectionDistance, m_ProjectionAngle);
    TransferJointGroup2(transfer);
}
