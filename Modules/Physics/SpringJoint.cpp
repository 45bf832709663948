// SpringJoint: its band and spring on a kit distance joint whose ends and spring are always on,
// the smaller of the two distances always given as the minimum by the setters.
#include "Modules/Physics/SpringJoint.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Creates and tunes a PhysX distance joint from five clamped fields. CreatePhysXJoint pushes all
// five to the joint and finishes it, while the setters store first and touch the joint only when
// HasWorkingJoint holds, so values set earlier wait in the fields until creation. A static
// initializer hands this producer to the class record; it gives null when the allocation fails.
Object* ProduceSpringJoint(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SpringJoint), 16);
    return memory != nullptr ? new (memory) SpringJoint(label) : nullptr;
}

const bool s_SpringJointFunctions = SetEngineClassFunctions(kTypeRecordSpringJoint, ProduceSpringJoint, sizeof(SpringJoint));

PxDistanceJoint* AsDistance(PxJoint* joint)
{
    return static_cast<PxDistanceJoint*>(joint);
}
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

const TypeRecord* SpringJoint::GetTypeRecord()
{
    return &kTypeRecordSpringJoint;
}

SpringJoint::SpringJoint(MemLabel label) : Joint(label), m_Spring(10.0f), m_Damper(0.2f), m_MinDistance(0), m_MaxDistance(0), m_Tolerance(0.025f)
{
    (void)s_SpringJointFunctions;
}

SpringJoint::~SpringJoint() = default;

void SpringJoint::Reset()
{
    Super::Reset();
    // These five values repeat the constructor's initializers; change both together, or a reset
    // joint will differ from a new one.
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0;
    m_MaxDistance = 0;
    m_Tolerance = 0.025f;
}

// Bounds the fields in place with the same limits as the setters, for values that came in another
// way, such as through Transfer. It does not order the pair: a minimum of 5 beside a maximum of 2
// stays so.
void SpringJoint::ClampFields()
{
    m_Spring = JointClamp(m_Spring, 0, kJointLargestClamp);
    m_Damper = JointClamp(m_Damper, 0, kJointLargestClamp);
    m_MinDistance = JointClamp(m_MinDistance, 0, kSpringJointLargestDistance);
    m_MaxDistance = JointClamp(m_MaxDistance, 0, kSpringJointLargestDistance);
    m_Tolerance = JointClamp(m_Tolerance, kSpringJointSmallestTolerance, kJointLargestClamp);
}

void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void SpringJoint::CreatePhysXJoint()
{
    PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || GetOwnRigidbody() == nullptr)
        return;
    // A joint that exists but no longer works is released first, so that the null test below can
    // make a fresh one; a working joint is kept and only gets the fields again.
    if (m_Joint != nullptr && !HasWorkingJoint())
        ReleasePhysXJoint();
    if (m_Joint == nullptr)
        m_Joint = PxDistanceJointCreate(*physics, OwnActor(), PxTransform(), ConnectedActor(), PxTransform());
    // The cast keeps null as null, so the test below also catches a failed creation.
    PxDistanceJoint* distance = AsDistance(m_Joint);
    if (distance == nullptr)
        return;
    distance->setStiffness(m_Spring);
    distance->setDamping(m_Damper);
    distance->setTolerance(m_Tolerance);
    // Compared with the joint's current minimum (0 on a new joint), as the kit had it.
    if (m_MaxDistance > distance->getMinDistance())
    {
        distance->setMinDistance(m_MinDistance);
        distance->setMaxDistance(m_MaxDistance);
    }
    else
    {
        distance->setMinDistance(m_MaxDistance);
        distance->setMaxDistance(m_MinDistance);
    }
    // Or-ing keeps the flags already set. Without eSPRING_ENABLED the kit would ignore the
    // stiffness and damping given above.
    distance->setDistanceJointFlags(distance->getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                    PxDistanceJointFlag::eSPRING_ENABLED);
    FinishPhysXJoint(false);
}

// Leaves the fields as the caller set them and orders only what the joint gets. With m_MinDistance
// at 5, SetMaxDistance(2) fails the comparison 2 > 5, so the joint receives minimum 2 and maximum
// 5.
void SpringJoint::ApplyDistances()
{
    if (!HasWorkingJoint())
        return;
    PxDistanceJoint* distance = AsDistance(m_Joint);
    if (m_MaxDistance > m_MinDistance)
    {
        distance->setMinDistance(m_MinDistance);
        distance->setMaxDistance(m_MaxDistance);
    }
    else
    {
        distance->setMinDistance(m_MaxDistance);
        distance->setMaxDistance(m_MinDistance);
    }
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = JointClamp(spring, 0, kJointLargestClamp);
    if (HasWorkingJoint())
        AsDistance(m_Joint)->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = JointClamp(damper, 0, kJointLargestClamp);
    if (HasWorkingJoint())
        AsDistance(m_Joint)->setDamping(m_Damper);
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = JointClamp(tolerance, kSpringJointSmallestTolerance, kJointLargestClamp);
    if (HasWorkingJoint())
        AsDistance(m_Joint)->setTolerance(m_Tolerance);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = JointClamp(distance, 0, kSpringJointLargestDistance);
    ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = JointClamp(distance, 0, kSpringJointLargestDistance);
    ApplyDistances();
}
