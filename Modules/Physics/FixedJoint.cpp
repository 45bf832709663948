// FixedJoint: a kit fixed joint between the bodies, finished by the joint base.
#include "Modules/Physics/FixedJoint.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Builds the kit joint that holds the owning body in place against its connected body or the
// world. CreatePhysXJoint can be called again: it keeps a working joint, replaces one that no
// longer works, and leaves the remaining setup to the joint base. Reset clears the anchor on top
// of the base's own reset.
Object* ProduceFixedJoint(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(FixedJoint), 16);
    return memory != nullptr ? new (memory) FixedJoint(label) : nullptr;
}

const bool s_FixedJointFunctions = SetEngineClassFunctions(kTypeRecordFixedJoint, ProduceFixedJoint, sizeof(FixedJoint));
}

IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

const TypeRecord* FixedJoint::GetTypeRecord()
{
    return &kTypeRecordFixedJoint;
}

FixedJoint::FixedJoint(MemLabel label) : Joint(label)
{
    (void)s_FixedJointFunctions;
}

FixedJoint::~FixedJoint() = default;

void FixedJoint::Reset()
{
    Super::Reset();
    // A new fixed joint never takes the renderer's anchor.
    m_Anchor = Vector3f(0, 0, 0);
}

void FixedJoint::CreatePhysXJoint()
{
    PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || GetOwnRigidbody() == nullptr)
        return;
    // Only a joint that no longer works is dropped; a working one skips the creation below and is
    // just finished again.
    if (m_Joint != nullptr && !HasWorkingJoint())
        ReleasePhysXJoint();
    if (m_Joint == nullptr)
        m_Joint = PxFixedJointCreate(*physics, OwnActor(), PxTransform(), ConnectedActor(), PxTransform());
    FinishPhysXJoint(false);
}
