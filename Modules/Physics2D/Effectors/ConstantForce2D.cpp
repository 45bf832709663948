// ConstantForce2D: its stored form and the forces of each fixed step, at execution order -1 so
// that it runs before the scripts' own fixed updates.
#include "Modules/Physics2D/Effectors/ConstantForce2D.h"

#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>
#include <new>

namespace
{
    // Feeds three constant loads to the Rigidbody2D on the same GameObject in every fixed step.
    // AddToManager links m_FixedUpdateNode into the fixed-update manager, through which
    // FixedUpdate is reached, and RemoveFromManager takes the same node out.
    // PhysicsUpdateBehaviour2D is registered with a producer that returns null, so it serves as a
    // base and is not created by itself.
    Object* ProduceNoPhysicsUpdateBehaviour2D(MemLabel, ObjectCreationMode) { return nullptr; }
    Object* ProduceConstantForce2D(MemLabel label, ObjectCreationMode)
    {
        // Placement new needs storage aligned for the type, here 16 bytes.
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ConstantForce2D), 16);
        return new (memory) ConstantForce2D(label);
    }

    const bool s_PhysicsUpdateBehaviour2DFunctions =
        SetEngineClassFunctions(kTypeRecordPhysicsUpdateBehaviour2D, ProduceNoPhysicsUpdateBehaviour2D, sizeof(PhysicsUpdateBehaviour2D));
    const bool s_ConstantForce2DFunctions = SetEngineClassFunctions(kTypeRecordConstantForce2D, ProduceConstantForce2D, sizeof(ConstantForce2D));

    constexpr int32_t kPhysicsUpdateExecutionOrder = -1;

    bool IsFiniteVector(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}

const TypeRecord* PhysicsUpdateBehaviour2D::GetTypeRecord() { return &kTypeRecordPhysicsUpdateBehaviour2D; }

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kPhysicsUpdateExecutionOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
}

const TypeRecord* ConstantForce2D::GetTypeRecord() { return &kTypeRecordConstantForce2D; }

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    static_cast<ConstantForce2DStoredValues&>(*this) = ConstantForce2DStoredValues();
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    // One non-finite component clears the whole vector: (3, NaN) becomes (0, 0), while the other
    // fields keep their values.
    if (!IsFiniteVector(m_Force))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_RelativeForce))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

template<typename TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    PhysicsUpdateBehaviour2D::Transfer(transfer);
    // A copy serves both directions: writing stores the current values, and reading replaces them
    // only if no read has failed by the end.
    ConstantForce2DStoredValues values = *this;
    transfer.Transfer(values.m_Force, "m_Force");
    transfer.Transfer(values.m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(values.m_Torque, "m_Torque");
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
        static_cast<ConstantForce2DStoredValues&>(*this) = values;
}

// The template's body is in this source file, so a transfer type used from elsewhere needs its
// instantiation here.
template void ConstantForce2D::Transfer(StreamWriteTransfer& transfer);
template void ConstantForce2D::Transfer(StreamReadTransfer& transfer);
template void ConstantForce2D::Transfer(PPtrRemapTransfer& transfer);
template void ConstantForce2D::Transfer(TypeTreeBuildTransfer& transfer);
template void ConstantForce2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

void ConstantForce2D::FixedUpdate()
{
    // Looked up again in each step, so a Rigidbody2D added or removed in between is noticed;
    // without one the step does nothing.
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordRigidbody2D) : nullptr;
    if (component == nullptr)
        return;
    Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(component);
    rigidbody->AddForce(m_Force, kForceModeForce);
    rigidbody->AddRelativeForce(m_RelativeForce, kForceModeForce);
    // The factor pi/180 converts the stored degrees to radians: 90 becomes 1.5708.
    rigidbody->AddTorque(m_Torque * 0.017453292f, kForceModeForce);
}
