// HingeJoint: the revolute or (spring only) six-axis kit joint, rebuilt when the motor or spring
// asks for the other kind; limits, motor and spring with the hinge angle running opposite to the
// kit's twist; the angle and speed read back from the bodies.
#include "Modules/Physics/HingeJoint.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>

namespace
{
// Creates, configures and reads back a hinge whose kit joint can be of two kinds. The setters
// store checked values and push them to a working joint; m_SpringDriveMode, recomputed from the
// spring and motor switches, says which kind is wanted. When the existing kind does not fit,
// RebuildPhysXJoint replaces it through CreatePxJoint and ApplyAll, the two steps CreatePhysXJoint
// also uses. Limits, motor speed and spring target are negated on their way to the kit. Only
// CreatePhysXJoint records m_ReferenceRotation, the zero from which GetAngle measures.
Object* ProduceHingeJoint(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(HingeJoint), 16);
    return memory != nullptr ? new (memory) HingeJoint(label) : nullptr;
}

const bool s_HingeJointFunctions = SetEngineClassFunctions(kTypeRecordHingeJoint, ProduceHingeJoint, sizeof(HingeJoint));

// In degrees. LimitPair cuts both ends to this, so limits of -180 and 180 become -177 and 177.
constexpr float kHingeRange = 177.0f;
constexpr float kPi = 3.1415927f;

// Neither this cast nor AsD6 checks the kind. IsD6 has to settle it, since m_SpringDriveMode can
// be false while a six-axis joint is still in place.
PxRevoluteJoint* AsRevolute(PxJoint* joint)
{
    return static_cast<PxRevoluteJoint*>(joint);
}

PxD6Joint* AsD6(PxJoint* joint)
{
    return static_cast<PxD6Joint*>(joint);
}
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

const TypeRecord* HingeJoint::GetTypeRecord()
{
    return &kTypeRecordHingeJoint;
}

HingeJoint::HingeJoint(MemLabel label) : Joint(label), m_UseSpring(false), m_UseMotor(false), m_UseLimits(false), m_SpringDriveMode(false)
{
    (void)s_HingeJointFunctions;
}

HingeJoint::~HingeJoint() = default;

JointSpring HingeJoint::CheckedSpring(const JointSpring& spring)
{
    return JointSpring{JointClamp(spring.spring, 0, kJointLargestClamp), JointClamp(spring.damper, 0, kJointLargestClamp),
        JointClamp(spring.targetPosition, -180.0f, 180.0f)};
}

JointMotor HingeJoint::CheckedMotor(const JointMotor& motor)
{
    return JointMotor{JointClamp(motor.targetVelocity, -kJointLargestClamp, kJointLargestClamp), JointClamp(motor.force, 0, kJointLargestClamp), motor.freeSpin};
}

JointLimits HingeJoint::CheckedLimits(const JointLimits& limits)
{
    JointLimits checked = limits;
    checked.min = JointClamp(limits.min, -kJointLargestClamp, kJointLargestClamp);
    checked.max = JointClamp(limits.max, -kJointLargestClamp, kJointLargestClamp);
    // A reversed pair is swapped, not rejected: 40 and -20 become -20 and 40, which keeps lower <=
    // upper in LimitPair.
    if (checked.min > checked.max)
        std::swap(checked.min, checked.max);
    // Bounciness is not limited to 1 here.
    checked.bounciness = JointClamp(limits.bounciness, 0, kJointLargestClamp);
    checked.bounceMinVelocity = JointClamp(limits.bounceMinVelocity, 0, kJointLargestClamp);
    checked.contactDistance = JointClamp(limits.contactDistance, 0, kJointLargestClamp);
    return checked;
}

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = CheckedSpring(m_Spring);
    m_Motor = CheckedMotor(m_Motor);
    m_Limits = CheckedLimits(m_Limits);
}

bool HingeJoint::IsD6() const
{
    return m_Joint != nullptr && m_Joint->getConcreteType() == PxJointConcreteType::eD6;
}

bool HingeJoint::JointTypeFits() const
{
    // With neither spring nor motor in use, either kind serves as a plain hinge and no rebuild is
    // needed. With the motor on only the revolute joint fits, with the spring alone only the
    // six-axis one.
    if (!m_SpringDriveMode && !m_UseMotor)
        return true;
    return IsD6() == m_SpringDriveMode;
}

void HingeJoint::LimitPair(float& lower, float& upper) const
{
    // The hinge angle runs opposite to the kit's twist.
    lower = JointRadians(JointClamp(-m_Limits.max, -kHingeRange, kHingeRange));
    // Negating also swaps the ends: min -30 and max 90 give lower -90 and upper 30 degrees, handed
    // back in radians.
    upper = JointRadians(JointClamp(-m_Limits.min, -kHingeRange, kHingeRange));
}

PxQuat HingeJoint::ActorRotation(PxRigidActor* actor) const
{
    return actor != nullptr ? actor->getGlobalPose().q : PxQuat();
}

void HingeJoint::CreatePhysXJoint()
{
    if (GetPxPhysics() == nullptr || GetOwnRigidbody() == nullptr)
        return;
    // The motor wins when both switches are on. This must be set before CreatePxJoint, which
    // chooses the kind by it.
    m_SpringDriveMode = m_UseSpring && !m_UseMotor;
    PxTransform frame0, frame1;
    if (m_Joint != nullptr)
    {
        frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
        frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    }
    CreatePxJoint();
    if (m_Joint == nullptr)
        return;
    ApplyAll(frame0, frame1);
    FinishPhysXJoint(false);
    const PxQuat q0 = ActorRotation(OwnActor());
    const PxQuat q1 = ActorRotation(ConnectedActor());
    // The present relative rotation now counts as angle 0. RebuildPhysXJoint leaves it alone, so
    // changing the kind does not restart the angle.
    m_ReferenceRotation = q1 * q0.getConjugate();
}

void HingeJoint::CreatePxJoint()
{
    PxPhysics* physics = GetPxPhysics();
    PxRigidActor* before[2] = {nullptr, nullptr};
    if (m_Joint != nullptr)
    {
        m_Joint->getActors(before[0], before[1]);
        m_Joint->release();
        m_Joint = nullptr;
    }
    PxRigidActor* actor0 = OwnActor();
    PxRigidActor* actor1 = ConnectedActor();
    if (m_SpringDriveMode)
    {
        PxD6Joint* d6 = PxD6JointCreate(*physics, actor0, PxTransform(), actor1, PxTransform());
        if (d6 != nullptr)
        {
            for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
                d6->setMotion(axis, PxD6Motion::eLOCKED);
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
        }
        m_Joint = d6;
    }
    else
        m_Joint = PxRevoluteJointCreate(*physics, actor0, PxTransform(), actor1, PxTransform());
    if (m_Joint == nullptr)
        return;
    PxRigidActor* after[2] = {nullptr, nullptr};
    m_Joint->getActors(after[0], after[1]);
    // On a first creation the earlier actors are null, so the frames are marked for recomputing,
    // as they are when a body has changed. With the same actors the flag is left as it was.
    if (after[0] != before[0] || after[1] != before[1])
        m_RecomputeFrames = true;
    WakeJointActors(*m_Joint);
}

// Runs right after CreatePxJoint, so the kind agrees with m_SpringDriveMode. Settings in use must
// be sent again, because a new kit joint carries none of the old one's.
void HingeJoint::ApplyAll(const PxTransform& frame0, const PxTransform& frame1)
{
    ApplyUseLimits();
    if (m_UseLimits)
        ApplyLimits();
    if (m_SpringDriveMode)
        ApplySpring();
    if (m_UseMotor && !IsD6())
    {
        AsRevolute(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeJointActors(*m_Joint);
    }
    if (!IsD6())
    {
        ApplyMotorValues();
        WakeJointActors(*m_Joint);
    }
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
    WakeJointActors(*m_Joint);
}

void HingeJoint::ApplyUseLimits()
{
    if (IsD6())
    {
        float lower, upper;
        LimitPair(lower, upper);
        // The six-axis joint has no limit switch like the revolute one, so the twist's motion
        // expresses it; equal ends leave no range and lock the twist.
        const PxD6Motion::Enum motion = !m_UseLimits ? PxD6Motion::eFREE : (lower == upper ? PxD6Motion::eLOCKED : PxD6Motion::eLIMITED);
        AsD6(m_Joint)->setMotion(PxD6Axis::eTWIST, motion);
    }
    else
        AsRevolute(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeJointActors(*m_Joint);
}

void HingeJoint::ApplyLimits()
{
    PxJointAngularLimitPair pair;
    LimitPair(pair.lower, pair.upper);
    const float range = pair.upper - pair.lower;
    const float candidate = m_Limits.contactDistance > 0 ? std::min(range, JointRadians(m_Limits.contactDistance)) : std::min(0.1f, 0.49f * range);
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    pair.stiffness = 0;
    pair.damping = 0;
    // Without bounce, a contact distance of 30 degrees over a wide range gives about 0.524
    // radians, while 5 degrees (0.087) is raised to 0.2. A distance of 0 makes the candidate at
    // most 0.1, so the result is again 0.2. Any bounce replaces all this with 1e-5.
    pair.contactDistance = m_Limits.bounciness > 0 ? 1e-5f : std::max(0.2f, candidate);
    if (IsD6())
    {
        AsD6(m_Joint)->setMotion(PxD6Axis::eTWIST, pair.lower == pair.upper ? PxD6Motion::eLOCKED : PxD6Motion::eLIMITED);
        AsD6(m_Joint)->setTwistLimit(pair);
    }
    else
        AsRevolute(m_Joint)->setLimit(pair);
    WakeJointActors(*m_Joint);
}

void HingeJoint::ApplyMotorValues()
{
    PxRevoluteJoint* revolute = AsRevolute(m_Joint);
    // A target of 90 degrees per second goes to the kit as about -1.571 radians per second.
    revolute->setDriveVelocity(JointRadians(-m_Motor.targetVelocity));
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
}

void HingeJoint::ApplySpring()
{
    PxD6Joint* d6 = AsD6(m_Joint);
    // Reached when the spring is off but the six-axis joint has stayed: zero stiffness and damping
    // leave the twist undriven.
    if (!m_SpringDriveMode)
    {
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0, 0, kJointLargestFloat, false));
        WakeJointActors(*m_Joint);
        return;
    }
    d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, kJointLargestFloat, false));
    // A quaternion holds half the angle, here about x, the twist axis. A target of 60 gives a half
    // of -30 degrees, so x is -0.5 and w about 0.866.
    const float half = JointRadians(-m_Spring.targetPosition) / 2.0f;
    d6->setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(std::sin(half), 0, 0, std::cos(half))));
    WakeJointActors(*m_Joint);
}

void HingeJoint::RebuildPhysXJoint()
{
    // Reads the joint without a null check; both callers get here only after HasWorkingJoint, with
    // m_SpringDriveMode already updated.
    const PxTransform frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    CreatePxJoint();
    if (m_Joint == nullptr)
        return;
    ApplyAll(frame0, frame1);
    FinishPhysXJoint(false);
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    m_SpringDriveMode = m_UseSpring && !m_UseMotor;
    if (!HasWorkingJoint())
        return;
    if (JointTypeFits())
    {
        if (IsD6())
            ApplySpring();
    }
    else
        RebuildPhysXJoint();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = CheckedSpring(spring);
    if (HasWorkingJoint() && IsD6())
        ApplySpring();
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    m_SpringDriveMode = m_UseSpring && !m_UseMotor;
    if (!HasWorkingJoint())
        return;
    // Switching the spring on and off again leaves a six-axis joint; turning the motor on then
    // finds the wrong kind and rebuilds it as revolute.
    if (JointTypeFits())
    {
        if (!IsD6())
        {
            AsRevolute(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, value);
            WakeJointActors(*m_Joint);
        }
    }
    else
        RebuildPhysXJoint();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = CheckedMotor(motor);
    if (HasWorkingJoint() && !IsD6())
    {
        ApplyMotorValues();
        WakeJointActors(*m_Joint);
    }
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (HasWorkingJoint())
        ApplyUseLimits();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = CheckedLimits(limits);
    if (!HasWorkingJoint())
        return;
    ApplyLimits();
    // Must follow ApplyLimits, which sets a six-axis twist to limited or locked even while limits
    // are off; this call then frees it again.
    ApplyUseLimits();
}

float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr || GetOwnRigidbody() == nullptr)
        return 0;
    const PxQuat q0 = ActorRotation(OwnActor());
    const PxQuat q1 = ActorRotation(ConnectedActor());
    // At the reference pose the product cancels to no rotation, which gives 0.
    const PxQuat s = q0 * q1.getConjugate() * m_ReferenceRotation;
    const PxVec3 v(s.x, s.y, s.z);
    PxVec3 axis(1, 0, 0);
    float angle = 0;
    if (v.magnitudeSquared() >= 1e-16f)
    {
        const float length = v.magnitude();
        axis = v * (1.0f / length);
        angle = std::fabs(s.w) < 1e-8f ? kPi : 2.0f * std::atan2(length, s.w);
    }
    angle = angle * 180.0f / kPi;
    const PxVec3 hingeAxis = q0.rotate(PxVec3(m_Axis.x, m_Axis.y, m_Axis.z));
    // A turn about the opposite axis is taken from 360: 30 degrees the other way becomes 330, and
    // the next step makes that -30.
    if (axis.dot(hingeAxis) < 0)
        angle = 360.0f - angle;
    if (angle > 180.0f)
        angle -= 360.0f;
    return angle;
}

float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr || GetOwnRigidbody() == nullptr)
        return 0;
    PxRigidActor* own = OwnActor();
    PxRigidActor* connected = ConnectedActor();
    auto angular = [](PxRigidActor* actor) {
        // A connected actor that is absent or not dynamic counts as not turning, so the result is
        // then the own body's speed alone.
        return actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(actor)->getAngularVelocity()
                                                                                               : PxVec3(0, 0, 0);
    };
    const PxVec3 hingeAxis = ActorRotation(own).rotate(PxVec3(m_Axis.x, m_Axis.y, m_Axis.z));
    return (angular(own) - angular(connected)).dot(hingeAxis) * 180.0f / kPi;
}
