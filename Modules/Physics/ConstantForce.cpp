// ConstantForce: a fixed-update behaviour over its body's force operations, which ignore zero
// vectors and kinematic bodies themselves.
#include "Modules/Physics/ConstantForce.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"

#include <new>

namespace
{
// Applies four stored vectors to the Rigidbody on the same game object in each fixed-update pass.
// AddToManager hands the behaviour's list node to the fixed-update manager, which drives
// FixedUpdate until RemoveFromManager takes the same node out. The body is looked up afresh on
// each pass and no pointer to it is kept.
Object* ProduceConstantForce(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ConstantForce), 16);
    return memory != nullptr ? new (memory) ConstantForce(label) : nullptr;
}

// Runs during static initialisation and gives the class record its producer and object size; the
// constructor mentions the constant so that it counts as used.
const bool s_ConstantForceFunctions = SetEngineClassFunctions(kTypeRecordConstantForce, ProduceConstantForce, sizeof(ConstantForce));
}

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

const TypeRecord* ConstantForce::GetTypeRecord()
{
    return &kTypeRecordConstantForce;
}

ConstantForce::ConstantForce(MemLabel label)
    : Behaviour(label), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0), m_RelativeTorque(0, 0, 0), m_FixedUpdateNode(this)
{
    (void)s_ConstantForceFunctions;
}

ConstantForce::~ConstantForce() = default;

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    // A missing game object takes the same path as a missing body: an error, and no vector
    // applied.
    Component* found = gameObject != nullptr ? gameObject->GetComponentOfType(Rigidbody::GetTypeRecord()) : nullptr;
    if (found == nullptr)
    {
        // Kept as it always read, and repeated every step while the body is missing.
        ErrorStringObject(kConstantForceWithoutBodyMessage, GetInstanceID());
        return;
    }
    Rigidbody& body = *static_cast<Rigidbody*>(found);
    body.AddForce(m_Force, 0);
    body.AddRelativeForce(m_RelativeForce, 0);
    body.AddTorque(m_Torque, 0);
    body.AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::AddToManager()
{
    // With no manager there is nothing to join, and the call does nothing.
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kEngineExecutionOrder);
}

void ConstantForce::RemoveFromManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
}
