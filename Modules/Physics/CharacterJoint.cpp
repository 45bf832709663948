// CharacterJoint: its defaults and clamps, the swing-axis frame, and the twist pair and swing
// cone of its kit six-axis joint (the limit applied last decides the pair's shared values).
#include "Modules/Physics/CharacterJoint.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Returns null when the allocation fails, so the constructor runs only on memory that was
// obtained. The 16-byte alignment is requested here because placement new takes the address as it
// comes.
Object* ProduceCharacterJoint(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CharacterJoint), 16);
    return memory != nullptr ? new (memory) CharacterJoint(label) : nullptr;
}

// Registers the producer and the object size for this class record during static initialisation.
// The constructor mentions the constant so that it counts as used.
const bool s_CharacterJointFunctions = SetEngineClassFunctions(kTypeRecordCharacterJoint, ProduceCharacterJoint, sizeof(CharacterJoint));

// Degrees: both ends of the twist range (-177 to 177) and the upper end of a swing limit.
constexpr float kRange = 177.0f;
constexpr float kSwingSmallest = 3.0f;
// Radians, unlike the two limits above; it goes to the kit directly as a cone angle.
constexpr float kHalfPi = 1.5707964f;

// The cast is unchecked. It holds because CreatePhysXJoint makes m_Joint with PxD6JointCreate; a
// joint of another kind must never reach it.
PxD6Joint* AsD6(PxJoint* joint)
{
    return static_cast<PxD6Joint*>(joint);
}

// Clamps everything but the angle, which passes through unchanged because twist and swing limits
// have different ranges. Callers clamp limit.limit themselves.
SoftJointLimit CheckedRest(SoftJointLimit limit)
{
    limit.bounciness = JointClamp(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = JointClamp(limit.contactDistance, 0.0f, kJointLargestClamp);
    return limit;
}

float ClampAngle(float value)
{
    return JointClamp(value, -kRange, kRange);
}

// With the clamp below, 1 becomes 3, -5 also becomes 3, 200 becomes 177 and 0 stays 0.
SoftJointLimit CheckedSwing(const SoftJointLimit& limit)
{
    SoftJointLimit checked = CheckedRest(limit);
    // 0 locks the axis and stays; anything else is at least 3 degrees.
    if (checked.limit != 0.0f)
        checked.limit = JointClamp(checked.limit, kSwingSmallest, kRange);
    return checked;
}

SoftJointLimitSpring CheckedSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{JointClamp(spring.spring, 0.0f, kJointLargestClamp), JointClamp(spring.damper, 0.0f, kJointLargestClamp)};
}

// The limit's contact distance: 1e-5 with bounce, else its configured one in radians, at least 0.2.
float ContactDistance(float bounciness, float contactDistance)
{
    return JointLimitContactDistance(bounciness, contactDistance, JointRadians(contactDistance));
}
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

const TypeRecord* CharacterJoint::GetTypeRecord()
{
    return &kTypeRecordCharacterJoint;
}

// The -20/70 twist, the 40 degree swings and the 0.1/180 projection values come from Reset, not
// from here.
CharacterJoint::CharacterJoint(MemLabel label)
    : Joint(label), m_SwingAxis(0, 1, 0), m_EnableProjection(false), m_ProjectionDistance(0), m_ProjectionAngle(0)
{
    (void)s_CharacterJointFunctions;
}

CharacterJoint::~CharacterJoint() = default;

// Leaves m_SwingAxis and m_EnableProjection as they are; their starting values come from the
// constructor.
void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20, 0, 0};
    m_HighTwistLimit = SoftJointLimit{70, 0, 0};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40, 0, 0};
    m_Swing2Limit = SoftJointLimit{40, 0, 0};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// Brings every limit, spring and projection value into range in the fields themselves, without
// writing to the kit joint here.
void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = CheckedRest(m_LowTwistLimit);
    m_HighTwistLimit = CheckedRest(m_HighTwistLimit);
    // Low is settled first and high is then measured against the new low, which guarantees low <=
    // high. An inverted pair is not swapped: low 50 with high 20 gives low 20, then high 20, and
    // equal ends lock the twist.
    m_LowTwistLimit.limit = std::min(ClampAngle(m_LowTwistLimit.limit), ClampAngle(m_HighTwistLimit.limit));
    m_HighTwistLimit.limit = std::max(ClampAngle(m_LowTwistLimit.limit), ClampAngle(m_HighTwistLimit.limit));
    m_Swing1Limit = CheckedSwing(m_Swing1Limit);
    m_Swing2Limit = CheckedSwing(m_Swing2Limit);
    m_TwistLimitSpring = CheckedSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = CheckedSpring(m_SwingLimitSpring);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointLargestClamp);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // A joint axis shorter than about 0.003 (squared length below 1e-5) has no usable direction,
    // so local X stands in for it.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SwingAxis;
    // Works on the output copies, so the stored axes keep the values they were given. It must come
    // before the transform calls, while both vectors are still in local space.
    OrthoNormalize(axis, normal);
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

// Serves both to create the joint and to refresh an existing one: the settings below are written
// again on each call that gets past the early returns. It does nothing without the physics object
// or an own rigidbody.
void CharacterJoint::CreatePhysXJoint()
{
    PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || GetOwnRigidbody() == nullptr)
        return;
    // A joint that exists but no longer works is dropped before the null test below decides
    // whether to create one.
    if (m_Joint != nullptr && !HasWorkingJoint())
        ReleasePhysXJoint();
    if (m_Joint == nullptr)
    {
        m_Joint = PxD6JointCreate(*physics, OwnActor(), PxTransform(), ConnectedActor(), PxTransform());
        if (m_Joint == nullptr)
            return;
        m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, true);
    }
    PxD6Joint* d6 = AsD6(m_Joint);
    // Locking the three linear axes holds the two anchors together, leaving rotation as the only
    // freedom.
    d6->setMotion(PxD6Axis::eX, PxD6Motion::eLOCKED);
    d6->setMotion(PxD6Axis::eY, PxD6Motion::eLOCKED);
    d6->setMotion(PxD6Axis::eZ, PxD6Motion::eLOCKED);
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
    d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    d6->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // The order matters because these calls share two kit structures. The high limit overwrites
    // the restitution written by the low one, and the second swing overwrites restitution and
    // contact distance of the first. The twist spring goes after both twist limits because it
    // reads the restitution they leave in the pair.
    ApplyLowTwist();
    ApplyHighTwist();
    ApplySwing(true);
    ApplySwing(false);
    ApplyTwistSpring();
    ApplySwingSpring();
    FinishPhysXJoint(false);
}

// Reads the pair, changes it and writes it back, so the upper end, stiffness and damping survive.
// Restitution and contact distance belong to the whole pair, so this call replaces what the high
// limit had put there.
void CharacterJoint::ApplyLowTwist()
{
    PxD6Joint* d6 = AsD6(m_Joint);
    PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.lower = JointRadians(m_LowTwistLimit.limit);
    pair.restitution = m_LowTwistLimit.bounciness;
    pair.contactDistance = ContactDistance(m_LowTwistLimit.bounciness, m_LowTwistLimit.contactDistance);
    // Undoes a lock left by an earlier call with equal ends; the test below locks again if the
    // ends still meet.
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplyHighTwist()
{
    PxD6Joint* d6 = AsD6(m_Joint);
    PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.upper = JointRadians(m_HighTwistLimit.limit);
    pair.restitution = m_HighTwistLimit.bounciness;
    pair.contactDistance = ContactDistance(m_HighTwistLimit.bounciness, m_HighTwistLimit.contactDistance);
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    // The exact comparison works because equal degrees pass through the same conversion: 20 and 20
    // give identical radians and lock the twist.
    if (pair.upper == pair.lower)
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

// Swing 1 drives the cone's y angle and swing 2 its z angle. The other angle is kept, but
// restitution and contact distance are shared by both.
void CharacterJoint::ApplySwing(bool first)
{
    PxD6Joint* d6 = AsD6(m_Joint);
    const SoftJointLimit& limit = first ? m_Swing1Limit : m_Swing2Limit;
    const PxD6Axis::Enum axis = first ? PxD6Axis::eSWING1 : PxD6Axis::eSWING2;
    // PhysX wants cone angles strictly between 0 and pi, so a limit of 0 is written as a quarter
    // turn and the lock below does the holding. A limit of 40 is written as about 0.698 radians.
    PxJointLimitCone cone = d6->getSwingLimit();
    (first ? cone.yAngle : cone.zAngle) = limit.limit == 0.0f ? kHalfPi : JointRadians(limit.limit);
    cone.restitution = limit.bounciness;
    cone.contactDistance = ContactDistance(limit.bounciness, limit.contactDistance);
    d6->setMotion(axis, PxD6Motion::eLIMITED);
    d6->setSwingLimit(cone);
    if (limit.limit == 0.0f)
        d6->setMotion(axis, PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplyTwistSpring()
{
    PxD6Joint* d6 = AsD6(m_Joint);
    PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // Combines the restitution already in the pair with the low limit's contact distance, so a
    // spring change replaces the contact distance that a high limit may have written.
    pair.contactDistance = ContactDistance(pair.restitution, m_LowTwistLimit.contactDistance);
    d6->setTwistLimit(pair);
}

// Angles, restitution and contact distance stay as the last ApplySwing left them.
void CharacterJoint::ApplySwingSpring()
{
    PxD6Joint* d6 = AsD6(m_Joint);
    PxJointLimitCone cone = d6->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6->setSwingLimit(cone);
}

// Stores the axis as given; GetWorldJointFrame normalises its own copy. Only the frame rotations
// are updated, since the anchor does not depend on this axis.
void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    if (IsGameObjectActive() && HasWorkingJoint())
        UpdateLocalFrames(kJointFrameRotations);
}

// Low cannot pass the current high: with high at 70, a request for 90 is stored as 70 and locks
// the twist. To move from -20..70 to 80..100, set high first; setting low first ends at 70..100.
void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = CheckedRest(limit);
    m_LowTwistLimit.limit = std::min(ClampAngle(limit.limit), ClampAngle(m_HighTwistLimit.limit));
    if (HasWorkingJoint())
        ApplyLowTwist();
}

// The mirror case: with low at -20, a request for -50 is stored as -20, which makes the ends equal
// and locks the twist.
void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = CheckedRest(limit);
    m_HighTwistLimit.limit = std::max(ClampAngle(m_LowTwistLimit.limit), ClampAngle(limit.limit));
    if (HasWorkingJoint())
        ApplyHighTwist();
}

// Also puts this limit's bounce and contact distance on the whole cone, replacing those of swing
// 2.
void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = CheckedSwing(limit);
    if (HasWorkingJoint())
        ApplySwing(true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = CheckedSwing(limit);
    if (HasWorkingJoint())
        ApplySwing(false);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = CheckedSpring(spring);
    if (HasWorkingJoint())
        ApplyTwistSpring();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = CheckedSpring(spring);
    if (HasWorkingJoint())
        ApplySwingSpring();
}

// Without a working joint the value is just stored, and CreatePhysXJoint applies it later. The
// other limit, spring and projection setters work the same way.
void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (HasWorkingJoint())
        m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, value);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    // The setter's upper end is the largest float (loading clamps one step below it).
    m_ProjectionDistance = JointClamp(distance, 0.0f, kJointLargestFloat);
    if (HasWorkingJoint())
        AsD6(m_Joint)->setProjectionLinearTolerance(m_ProjectionDistance);
}

// The field stays in degrees and only the kit receives radians, so 180 is sent as pi.
void CharacterJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = JointClamp(angle, 0.0f, 180.0f);
    if (HasWorkingJoint())
        AsD6(m_Joint)->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}
