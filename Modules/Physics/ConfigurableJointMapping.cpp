// ConfigurableJoint on the kit six-axis joint: its creation and the translation of motions,
// limits (with their contact distances), drives, targets and projection, in a fixed order.
#include "Modules/Physics/ConfigurableJoint.h"

#include "Modules/Physics/PhysicsKitStartup.h"

#include <algorithm>

namespace
{
// Builds the kit joint from the stored fields and keeps it in step with them. CreatePhysXJoint
// makes the joint if needed, sends the settings through ApplyD6Settings, finishes it and exchanges
// the local poses if the bodies are swapped. ApplyD6Settings converts degrees to radians and sets
// motions before limits, because a limit that leaves no room then overrides its motion with a
// lock. The target setters at the end bypass that full pass and rewrite one half of the kit's
// drive target, keeping the other half.
constexpr float kHalfPi = 1.5707964f;

PxD6Joint* AsD6(PxJoint* joint)
{
    // An unchecked cast that relies on m_Joint having been made by PxD6JointCreate. Null stays
    // null.
    return static_cast<PxD6Joint*>(joint);
}

PxD6JointDrive KitDrive(const JointDrive& drive)
{
    // The final false makes the drive a force and not an acceleration, so body mass affects the
    // response.
    return PxD6JointDrive(drive.positionSpring, drive.positionDamper, drive.maximumForce, false);
}

PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

PxD6Motion::Enum Motion(int32_t value)
{
    // Valid because both enums number locked, limited and free as 0, 1 and 2.
    return static_cast<PxD6Motion::Enum>(value);
}
}

void ConfigurableJoint::CreatePhysXJoint()
{
    PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || GetOwnRigidbody() == nullptr)
        return;
    // Releases a joint that exists but no longer works, so that the next test finds a null pointer
    // and makes a new one. A working joint is reused.
    if (m_Joint != nullptr && !HasWorkingJoint())
        ReleasePhysXJoint();
    if (m_Joint == nullptr)
        m_Joint = PxD6JointCreate(*physics, OwnActor(), PxTransform(), ConnectedActor(), PxTransform());
    // Creation can fail, and the steps below need a joint.
    if (m_Joint == nullptr)
        return;
    ApplyD6Settings();
    FinishPhysXJoint(m_SwapBodies);
    if (m_SwapBodies && m_Joint != nullptr)
    {
        // Both poses are read before either is written, or the first write would destroy a value
        // still needed. Exchanging twice restores the start, so this must run once per setup.
        const PxTransform pose0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
        const PxTransform pose1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
        m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, pose1);
        m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, pose0);
    }
}

void ConfigurableJoint::ApplyD6Settings()
{
    PxD6Joint* joint = AsD6(m_Joint);
    if (joint == nullptr)
        return;
    // Motions come first on every pass. This also clears a lock that an earlier pass put in place
    // of a limited motion.
    joint->setMotion(PxD6Axis::eX, Motion(m_XMotion));
    joint->setMotion(PxD6Axis::eY, Motion(m_YMotion));
    joint->setMotion(PxD6Axis::eZ, Motion(m_ZMotion));
    // The joint's X axis is the kit's twist axis; Y and Z are its first and second swing axes.
    joint->setMotion(PxD6Axis::eSWING1, Motion(m_AngularYMotion));
    joint->setMotion(PxD6Axis::eSWING2, Motion(m_AngularZMotion));
    joint->setMotion(PxD6Axis::eTWIST, Motion(m_AngularXMotion));

    // A linear limit of exactly 0 locks the limited axes instead (a NaN is not 0).
    if (m_LinearLimit.limit != 0.0f)
    {
        PxJointLinearLimit limit;
        limit.restitution = m_LinearLimit.bounciness;
        limit.bounceThreshold = 0;
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        limit.contactDistance = JointLimitContactDistance(m_LinearLimit.bounciness, m_LinearLimit.contactDistance, m_LinearLimit.contactDistance);
        limit.value = m_LinearLimit.limit;
        joint->setLinearLimit(limit);
    }
    else
    {
        const PxD6Axis::Enum axes[3] = {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ};
        const int32_t motions[3] = {m_XMotion, m_YMotion, m_ZMotion};
        // Free axes stay free and locked ones stay locked; just the limited axes are turned into
        // locked ones.
        for (int i = 0; i < 3; ++i)
            if (motions[i] == kJointMotionLimited)
                joint->setMotion(axes[i], PxD6Motion::eLOCKED);
    }

    PxJointLimitCone cone;
    cone.yAngle = m_AngularYLimit.limit == 0.0f ? kHalfPi : JointRadians(m_AngularYLimit.limit);
    cone.zAngle = m_AngularZLimit.limit == 0.0f ? kHalfPi : JointRadians(m_AngularZLimit.limit);
    // The cone has room for one bounciness and one contact distance, and both come from the Y
    // limit.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance = JointLimitContactDistance(m_AngularYLimit.bounciness, m_AngularYLimit.contactDistance, JointRadians(m_AngularYLimit.contactDistance));
    joint->setSwingLimit(cone);
    // Must follow the motion calls above, which would otherwise undo the lock. Each swing axis is
    // judged by itself, so Y can be locked while Z keeps its limit.
    if (m_AngularYLimit.limit == 0.0f && m_AngularYMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_AngularZMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    PxJointAngularLimitPair twist;
    twist.lower = JointRadians(m_LowAngularXLimit.limit);
    twist.upper = JointRadians(m_HighAngularXLimit.limit);
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    // The contact distance passed on is no wider than the range itself. With limits of -10 and 20
    // degrees and a distance of 40, the range of 30 degrees is used, about 0.524 radians.
    twist.contactDistance = JointLimitContactDistance(m_LowAngularXLimit.bounciness, m_LowAngularXLimit.contactDistance,
        std::min(twist.upper - twist.lower, JointRadians(m_LowAngularXLimit.contactDistance)));
    joint->setTwistLimit(twist);
    // Equal ends leave no room to turn: 30 and 30 lock the twist axis, as do 0 and 0.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_AngularXMotion == kJointMotionLimited)
        joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    joint->setDrive(PxD6Drive::eX, KitDrive(m_XDrive));
    joint->setDrive(PxD6Drive::eY, KitDrive(m_YDrive));
    joint->setDrive(PxD6Drive::eZ, KitDrive(m_ZDrive));
    // Rotation is driven either by the one slerp drive or by separate twist and swing drives; this
    // pass writes the drives of the chosen mode.
    if (m_RotationDriveMode != 0)
        joint->setDrive(PxD6Drive::eSLERP, KitDrive(m_SlerpDrive));
    else
    {
        joint->setDrive(PxD6Drive::eTWIST, KitDrive(m_AngularXDrive));
        joint->setDrive(PxD6Drive::eSWING, KitDrive(m_AngularYZDrive));
    }
    joint->setDrivePosition(PxTransform(Kit(m_TargetPosition), PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w)));
    joint->setDriveVelocity(Kit(m_TargetVelocity), Kit(m_TargetAngularVelocity));
    joint->setProjectionLinearTolerance(m_ProjectionDistance);
    // The kit expects radians, so the default of 180 degrees is passed as pi.
    joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == kJointProjectionPositionAndRotation);
}

// The checked value is stored even without a working joint, and ApplyD6Settings sends it later.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = CheckedTarget(position);
    if (!HasWorkingJoint())
        return;
    // Position and rotation targets share one kit pose, so the current pose is read back and just
    // its position replaced.
    PxTransform pose = AsD6(m_Joint)->getDrivePosition();
    pose.p = Kit(m_TargetPosition);
    AsD6(m_Joint)->setDrivePosition(pose);
    // A sleeping body would not move towards the new target until something else woke it.
    WakeJointActors(*m_Joint);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = CheckedRotation(rotation);
    if (!HasWorkingJoint())
        return;
    PxTransform pose = AsD6(m_Joint)->getDrivePosition();
    pose.q = PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
    AsD6(m_Joint)->setDrivePosition(pose);
    WakeJointActors(*m_Joint);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = CheckedTarget(velocity);
    if (!HasWorkingJoint())
        return;
    PxVec3 linear, angular;
    // The kit sets both velocities in one call, so the angular part is read first and passed back
    // unchanged.
    AsD6(m_Joint)->getDriveVelocity(linear, angular);
    AsD6(m_Joint)->setDriveVelocity(Kit(m_TargetVelocity), angular);
    WakeJointActors(*m_Joint);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = CheckedTarget(velocity);
    if (!HasWorkingJoint())
        return;
    PxVec3 linear, angular;
    AsD6(m_Joint)->getDriveVelocity(linear, angular);
    // The reverse of SetTargetVelocity: the linear part is handed back as it was read.
    AsD6(m_Joint)->setDriveVelocity(linear, Kit(m_TargetAngularVelocity));
    WakeJointActors(*m_Joint);
}
