// FixedJoint: welds its body to the connected body or to the world through a kit fixed joint.
#pragma once

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"

class FixedJoint : public Joint
{
public:
    typedef Joint Super;
    explicit FixedJoint(MemLabel label);
    ~FixedJoint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Stored form: only the connected body of the first group (anchor, axis and connected anchor
    // keep the constructor's values).
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CreatePhysXJoint() override;
};

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferJointGroup1(transfer, kJointGroupConnectedBodyOnly);
    TransferJointGroup2(transfer);
}
