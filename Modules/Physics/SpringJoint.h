// SpringJoint: keeps the distance of the two anchors within [minimum, maximum] with a spring
// outside the band, through a kit distance joint.
#pragma once

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"

// Holds the spring, damper, distance band and tolerance of a joint between two bodies, and defines
// how they are stored. The getters return these fields rather than asking the live joint; the
// setters bound a value, keep it and pass it on if a joint is working. The two constants are
// limits shared by the setters and ClampFields, so both paths accept the same range.
inline constexpr float kSpringJointLargestDistance = 3.402823e36f;
// The float just above 1e-20 (bits 0x1E3CE509).
inline constexpr float kSpringJointSmallestTolerance = 1.00000005e-20f;

class SpringJoint : public Joint
{
public:
    typedef Joint Super;
    explicit SpringJoint(MemLabel label);
    ~SpringJoint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Stored form, version 2: the first group without the axis.
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void CreatePhysXJoint() override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float spring);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float damper);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetTolerance() const { return m_Tolerance; }
    void SetTolerance(float tolerance);

private:
    void ApplyDistances();
    void ClampFields();

    float m_Spring;
    float m_Damper;
    // May be larger than m_MaxDistance, since each setter clamps its own field alone;
    // ApplyDistances sorts the pair for the joint.
    float m_MinDistance;
    float m_MaxDistance;
    float m_Tolerance;
};

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    // The call order is the stored layout: base state, first joint group, the five own values,
    // second group.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferJointGroup1(transfer, kJointGroupWithoutAxis);
    const auto kept = KeepStoredValues(transfer, m_Spring, m_Damper, m_MinDistance, m_MaxDistance, m_Tolerance);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    kept.RestoreIfTruncated(transfer, m_Spring, m_Damper, m_MinDistance, m_MaxDistance, m_Tolerance);
    TransferJointGroup2(transfer);
}
