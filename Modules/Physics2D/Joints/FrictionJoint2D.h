// FrictionJoint2D: top-down friction between the bodies at the anchors, up to a force and torque.
#pragma once

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

// Declares a joint component whose force and torque limits sit in a separate base struct, which
// lets Reset and Transfer replace them as one value. Both limits start at 1. The setters change a
// live joint directly, while CreateJoint supplies the limits to a new one.
struct FrictionJoint2DStoredValues
{
    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};

class FrictionJoint2D : public AnchoredJoint2D, public FrictionJoint2DStoredValues
{
public:
    explicit FrictionJoint2D(MemLabel label) : AnchoredJoint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    void SetMaxForce(float value);
    void SetMaxTorque(float value);
};
