// ConfigurableJoint: defaults, validation, the setters and what each change triggers, and the
// joint frame (world-space axes on request). The kit six-axis joint's settings are in
// ConfigurableJointMapping.cpp.
#include "Modules/Physics/ConfigurableJoint.h"

#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <new>

namespace
{
// Creates ConfigurableJoint objects for the engine's class records and guards the values they
// hold. Most setters bring their input into range with the same Checked helpers that
// CheckConsistency runs over the whole object, so values set by call and values loaded from
// storage obey the same ranges. After the store, ReapplyIfWorking pushes the settings to the kit
// joint if a working one exists. Changes to the frame or to the body order take other routes:
// UpdateLocalFrames or CreatePhysXJoint. GetWorldJointFrame derives the anchor and axes from the
// stored fields when asked.
Object* ProduceConfigurableJoint(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ConfigurableJoint), 16);
    // A failed allocation gives nullptr; constructing at a null address would be undefined
    // behaviour.
    return memory != nullptr ? new (memory) ConfigurableJoint(label) : nullptr;
}

// Registration happens as a side effect of initialising this constant. The constructor names it so
// that it counts as used.
const bool s_ConfigurableJointFunctions = SetEngineClassFunctions(kTypeRecordConfigurableJoint, ProduceConfigurableJoint, sizeof(ConfigurableJoint));

// Degrees. The twist limits may lie on either side of zero, and the swing limits use the same
// number as their upper bound.
constexpr float kTwistRange = 177.0f;
constexpr float kSwingSmallest = 3.0f;
constexpr float kLinearSmallest = 0.001f;

// Leaves limit.limit alone, because its range depends on the kind of limit; the caller has to
// check that part.
SoftJointLimit CheckedLimitRest(SoftJointLimit limit)
{
    limit.bounciness = JointClamp(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = JointClamp(limit.contactDistance, 0.0f, kJointLargestClamp);
    return limit;
}

// For example 200 becomes 177 and -200 becomes -177.
float ClampTwist(float value)
{
    return JointClamp(value, -kTwistRange, kTwistRange);
}
}

IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

const TypeRecord* ConfigurableJoint::GetTypeRecord()
{
    return &kTypeRecordConfigurableJoint;
}

// These defaults must agree with Reset. The springs, limits and drives are not listed here and
// take the defaults of their own types, which Reset assigns explicitly.
ConfigurableJoint::ConfigurableJoint(MemLabel label)
    : Joint(label), m_SecondaryAxis(0, 1, 0), m_XMotion(kJointMotionFree), m_YMotion(kJointMotionFree), m_ZMotion(kJointMotionFree),
      m_AngularXMotion(kJointMotionFree), m_AngularYMotion(kJointMotionFree), m_AngularZMotion(kJointMotionFree), m_TargetPosition(0, 0, 0),
      m_TargetVelocity(0, 0, 0), m_TargetRotation(0, 0, 0, 1), m_TargetAngularVelocity(0, 0, 0), m_RotationDriveMode(0), m_ProjectionMode(kJointProjectionNone),
      m_ProjectionDistance(0.1f), m_ProjectionAngle(180.0f), m_ConfiguredInWorldSpace(false), m_SwapBodies(false)
{
    (void)s_ConfigurableJointFunctions;
}

ConfigurableJoint::~ConfigurableJoint() = default;

// Assigns fields without calling ReapplyIfWorking, so these assignments alone do not alter an
// existing kit joint.
void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_SecondaryAxis = Vector3f(0, 1, 0);
    m_XMotion = m_YMotion = m_ZMotion = kJointMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kJointMotionFree;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_XDrive = m_YDrive = m_ZDrive = m_AngularXDrive = m_AngularYZDrive = m_SlerpDrive = JointDrive();
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_RotationDriveMode = 0;
    m_ProjectionMode = kJointProjectionNone;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

SoftJointLimitSpring ConfigurableJoint::CheckedSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{JointClamp(spring.spring, 0.0f, kJointLargestClamp), JointClamp(spring.damper, 0.0f, kJointLargestClamp)};
}

// For example 0.0002 becomes 0.001 while 0 stays 0. ApplyD6Settings tests for that exact 0, so a
// tiny limit must not be rounded down to it.
SoftJointLimit ConfigurableJoint::CheckedLinearLimit(const SoftJointLimit& limit)
{
    SoftJointLimit checked = CheckedLimitRest(limit);
    // Exactly 0 is "no limit" and stays; anything else is at least a millimetre.
    if (checked.limit != 0.0f)
        checked.limit = JointClamp(checked.limit, kLinearSmallest, kJointLargestClamp);
    return checked;
}

// Degrees: 0 is kept as a special value, 1 becomes 3 and 200 becomes 177. ApplyD6Settings locks a
// limited swing axis whose limit is 0.
SoftJointLimit ConfigurableJoint::CheckedSwingLimit(const SoftJointLimit& limit)
{
    SoftJointLimit checked = CheckedLimitRest(limit);
    if (checked.limit != 0.0f)
        checked.limit = JointClamp(checked.limit, kSwingSmallest, kTwistRange);
    return checked;
}

JointDrive ConfigurableJoint::CheckedDrive(const JointDrive& drive)
{
    return JointDrive{JointClamp(drive.positionSpring, 0.0f, kJointLargestClamp), JointClamp(drive.positionDamper, 0.0f, kJointLargestClamp),
        JointClamp(drive.maximumForce, 0.0f, kJointLargestClamp)};
}

// Targets are signed, so the range is symmetric, unlike that of springs and drives, which start at
// 0.
Vector3f ConfigurableJoint::CheckedTarget(const Vector3f& value)
{
    return Vector3f(JointClamp(value.x, -kJointLargestClamp, kJointLargestClamp), JointClamp(value.y, -kJointLargestClamp, kJointLargestClamp),
        JointClamp(value.z, -kJointLargestClamp, kJointLargestClamp));
}

Quaternionf ConfigurableJoint::CheckedRotation(const Quaternionf& rotation)
{
    // One unusable component spoils the whole value; no normalisation.
    if (!std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
        return Quaternionf(0, 0, 0, 1);
    return rotation;
}

// Repairs the fields in place without touching the kit joint. Motions, the rotation drive mode,
// the projection mode and the secondary axis pass through unchanged.
void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimitSpring = CheckedSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = CheckedSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = CheckedSpring(m_AngularYZLimitSpring);
    m_LinearLimit = CheckedLinearLimit(m_LinearLimit);
    // The two twist limits get just their bounciness and contact distance checked here; their
    // angles depend on each other and follow below.
    m_LowAngularXLimit = CheckedLimitRest(m_LowAngularXLimit);
    m_HighAngularXLimit = CheckedLimitRest(m_HighAngularXLimit);
    // Keeps low no greater than high. The second line already sees the new low, so a crossed pair
    // collapses onto the high value: low 50 and high 20 end as 20 and 20.
    m_LowAngularXLimit.limit = std::min(ClampTwist(m_LowAngularXLimit.limit), ClampTwist(m_HighAngularXLimit.limit));
    m_HighAngularXLimit.limit = std::max(ClampTwist(m_LowAngularXLimit.limit), ClampTwist(m_HighAngularXLimit.limit));
    m_AngularYLimit = CheckedSwingLimit(m_AngularYLimit);
    m_AngularZLimit = CheckedSwingLimit(m_AngularZLimit);
    m_TargetPosition = CheckedTarget(m_TargetPosition);
    m_TargetVelocity = CheckedTarget(m_TargetVelocity);
    m_TargetAngularVelocity = CheckedTarget(m_TargetAngularVelocity);
    m_TargetRotation = CheckedRotation(m_TargetRotation);
    // The list holds pointers so that the loop writes back to the members and not to copies.
    for (JointDrive* drive : {&m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularXDrive, &m_AngularYZDrive, &m_SlerpDrive})
        *drive = CheckedDrive(*drive);
    m_ProjectionDistance = JointClamp(m_ProjectionDistance, 0.0f, kJointLargestClamp);
    m_ProjectionAngle = JointClamp(m_ProjectionAngle, 0.0f, 180.0f);
}

void ConfigurableJoint::GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // The test is on the squared length, so an axis shorter than about 0.0032 counts as zero and X
    // is used. An axis of (0.003, 0, 0) has 0.000009 and is replaced.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    normal = m_SecondaryAxis;
    // The axis comes first and keeps its direction, while the normal is bent to be perpendicular
    // to it. Axis (1, 0, 0) with secondary axis (1, 1, 0) gives normal (0, 1, 0).
    OrthoNormalize(axis, normal);
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    anchor = transform->TransformPoint(m_Anchor);
    // Axes configured in the world stay as they are; the anchor follows the body in both modes.
    if (!m_ConfiguredInWorldSpace)
    {
        axis = transform->TransformDirection(axis);
        normal = transform->TransformDirection(normal);
    }
}

// Without a working joint the stored field is enough, since CreatePhysXJoint applies the settings
// when it runs.
void ConfigurableJoint::ReapplyIfWorking()
{
    if (HasWorkingJoint())
        ApplyD6Settings();
}

// Stores the motion without a range check. It is later cast straight to the kit's enum, so callers
// must pass a ConfigurableJointMotion value.
void ConfigurableJoint::SetMotion(int32_t& field, int32_t motion)
{
    field = motion;
    ReapplyIfWorking();
}

void ConfigurableJoint::SetDrive(JointDrive& field, const JointDrive& drive)
{
    field = CheckedDrive(drive);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = CheckedSpring(spring);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = CheckedLinearLimit(limit);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = CheckedSpring(spring);
    ReapplyIfWorking();
}

// The existing high limit wins over the new low: with high at 20, a low of 50 is stored as 20. To
// move a range of -10 to 20 up to 30 to 60, set the high limit first.
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = CheckedLimitRest(limit);
    m_LowAngularXLimit.limit = std::min(ClampTwist(limit.limit), ClampTwist(m_HighAngularXLimit.limit));
    ReapplyIfWorking();
}

// The mirror case: the existing low limit wins. To move a range of -10 to 20 down to -60 to -30,
// set the low limit first, or the high limit stops at -10.
void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = CheckedLimitRest(limit);
    m_HighAngularXLimit.limit = std::max(ClampTwist(m_LowAngularXLimit.limit), ClampTwist(limit.limit));
    ReapplyIfWorking();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = CheckedSpring(spring);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = CheckedSwingLimit(limit);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = CheckedSwingLimit(limit);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetRotationDriveMode(int32_t mode)
{
    m_RotationDriveMode = mode;
    ReapplyIfWorking();
}

void ConfigurableJoint::SetProjectionMode(int32_t mode)
{
    m_ProjectionMode = mode;
    ReapplyIfWorking();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = JointClamp(distance, 0.0f, kJointLargestClamp);
    ReapplyIfWorking();
}

void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = JointClamp(angle, 0.0f, 180.0f);
    ReapplyIfWorking();
}

// Affects the orientation of the joint frame and not its anchor, so a rotation update is enough
// and the D6 settings are not sent again.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    if (IsGameObjectActive() && HasWorkingJoint())
        UpdateLocalFrames(kJointFrameRotations);
}

// Goes through CreatePhysXJoint, which keeps a working kit joint and sets it up again. On an
// inactive object the flag is just stored.
void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    if (IsGameObjectActive())
        CreatePhysXJoint();
}

void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    if (IsGameObjectActive())
        CreatePhysXJoint();
}
