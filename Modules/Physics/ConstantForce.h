// ConstantForce: pushes its game object's Rigidbody with the same four vectors every fixed step
// (a world and a body-space force, a world and a body-space torque).
#pragma once

#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

inline constexpr const char kConstantForceWithoutBodyMessage[] = "ConstantForce requires a Rigidbody component, but non is present.";

class ConstantForce : public Behaviour
{
public:
    typedef Behaviour Super;
    explicit ConstantForce(MemLabel label);
    ~ConstantForce() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Plain members: no checks, applied from the next fixed step.
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;

private:
    BehaviourListNode m_FixedUpdateNode;
};

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const auto kept = KeepStoredValues(transfer, m_Force, m_RelativeForce, m_Torque, m_RelativeTorque);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
    kept.RestoreIfTruncated(transfer, m_Force, m_RelativeForce, m_Torque, m_RelativeTorque);
}
