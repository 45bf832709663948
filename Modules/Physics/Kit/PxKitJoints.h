// The kit's joints: a constraint between two actors (either may be none, the world) through a
// local frame on each, with break force and torque, constraint flags, mass scales and the force
// it applied in the last step; the six-axis joint, the revolute, fixed and distance joints, and
// their creation entry points (a table, so that call-order tests can record them).
#pragma once

#include "Modules/Physics/Kit/PxKitMeshes.h"
#include "Modules/Physics/Kit/PxKitTypes.h"

class PxPhysics;
class PxRigidActor;
class PxScene;

typedef PxU32 PxConstraintFlags;

struct PxConstraintFlag
{
    enum Enum : PxU32
    {
        eBROKEN = 0x1,
        ePROJECT_TO_ACTOR0 = 0x2,
        ePROJECT_TO_ACTOR1 = 0x4,
        ePROJECTION = 0x6,
        eCOLLISION_ENABLED = 0x8,
        eVISUALIZATION = 0x20,
        eDISABLE_PREPROCESSING = 0x200,
    };
};

// The external reference of a broken constraint is a joint.
struct PxConstraintExtIDs
{
    enum Enum : PxU32 { eJOINT = 1 };
};

struct PxJointActorIndex
{
    enum Enum : PxU32 { eACTOR0 = 0, eACTOR1 = 1 };
};

struct PxJointConcreteType
{
    enum Enum : PxU32 { eSPHERICAL = 256, eREVOLUTE = 257, ePRISMATIC = 258, eFIXED = 259, eDISTANCE = 260, eD6 = 261 };
};

// The solver row of a joint.
class PxConstraint
{
public:
    // World force on actor 0 and torque about the joint's anchor, applied in the last step.
    virtual void getForce(PxVec3& linear, PxVec3& angular) const = 0;
    // Stored and read back only: the solver has no response threshold.
    virtual void setMinResponseThreshold(PxReal threshold) = 0;
    virtual PxReal getMinResponseThreshold() const = 0;
    virtual PxConstraintFlags getFlags() const = 0;
    virtual void setFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;

protected:
    virtual ~PxConstraint() {}
};

class PxJoint : public PxBase
{
public:
    virtual void setActors(PxRigidActor* actor0, PxRigidActor* actor1) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    // The joint frame in the actor's frame (in the world for a side without an actor).
    virtual void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) = 0;
    virtual PxTransform getLocalPose(PxJointActorIndex::Enum actor) const = 0;
    // Frame 1 in frame 0.
    virtual PxTransform getRelativeTransform() const = 0;
    virtual PxVec3 getRelativeLinearVelocity() const = 0;
    virtual PxVec3 getRelativeAngularVelocity() const = 0;
    // The joint breaks once its force or torque (checked after every step) goes beyond these.
    virtual void setBreakForce(PxReal force, PxReal torque) = 0;
    virtual void getBreakForce(PxReal& force, PxReal& torque) const = 0;
    // Of the flags, collision-enabled, broken and the projection flags change the solve; the rest
    // are stored and read back.
    virtual void setConstraintFlags(PxConstraintFlags flags) = 0;
    virtual void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual PxConstraintFlags getConstraintFlags() const = 0;
    // The mass and inertia scales are stored and read back; the solver's constraints use the
    // bodies' own mass and inertia.
    virtual void setInvMassScale0(PxReal scale) = 0;
    virtual PxReal getInvMassScale0() const = 0;
    virtual void setInvInertiaScale0(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale0() const = 0;
    virtual void setInvMassScale1(PxReal scale) = 0;
    virtual PxReal getInvMassScale1() const = 0;
    virtual void setInvInertiaScale1(PxReal scale) = 0;
    virtual PxReal getInvInertiaScale1() const = 0;
    virtual PxConstraint* getConstraint() const = 0;
    virtual PxScene* getScene() const = 0;
    void* userData = nullptr;
};

struct PxJointLimitParameters
{
    PxReal restitution = 0;
    PxReal bounceThreshold = 0;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal contactDistance = 0;
};

struct PxJointLinearLimit : PxJointLimitParameters
{
    PxJointLinearLimit() = default;
    explicit PxJointLinearLimit(PxReal extent, PxReal distance = 0.01f) : value(extent) { contactDistance = distance; }
    PxReal value = 3.4028235e38f;
};

struct PxJointAngularLimitPair : PxJointLimitParameters
{
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(PxReal lowerLimit, PxReal upperLimit, PxReal distance = 0.1f) : upper(upperLimit), lower(lowerLimit) { contactDistance = distance; }
    PxReal upper = 1.5707964f;
    PxReal lower = -1.5707964f;
};

struct PxJointLimitCone : PxJointLimitParameters
{
    PxJointLimitCone() = default;
    PxJointLimitCone(PxReal y, PxReal z, PxReal distance = 0.1f) : yAngle(y), zAngle(z) { contactDistance = distance; }
    PxReal yAngle = 1.5707964f;
    PxReal zAngle = 1.5707964f;
};

struct PxD6Axis
{
    enum Enum : PxU32 { eX = 0, eY = 1, eZ = 2, eTWIST = 3, eSWING1 = 4, eSWING2 = 5, eCOUNT = 6 };
};
struct PxD6Motion
{
    enum Enum : PxU32 { eLOCKED = 0, eLIMITED = 1, eFREE = 2 };
};
struct PxD6Drive
{
    enum Enum : PxU32 { eX = 0, eY = 1, eZ = 2, eSWING = 3, eTWIST = 4, eSLERP = 5, eCOUNT = 6 };
};
typedef PxU32 PxD6JointDriveFlags;
struct PxD6JointDriveFlag
{
    enum Enum : PxU32 { eACCELERATION = 1 };
};

// force = stiffness * (target - position) + damping * (target velocity - velocity), at most forceLimit.
struct PxD6JointDrive
{
    PxD6JointDrive() = default;
    PxD6JointDrive(PxReal driveStiffness, PxReal driveDamping, PxReal driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), flags(isAcceleration ? PxD6JointDriveFlag::eACCELERATION : 0u)
    {
    }
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal forceLimit = 3.4028235e38f;
    PxD6JointDriveFlags flags = 0;
};

class PxD6Joint : public PxJoint
{
public:
    virtual void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) = 0;
    virtual PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const = 0;
    virtual PxReal getTwist() const = 0;
    virtual PxReal getSwingYAngle() const = 0;
    virtual PxReal getSwingZAngle() const = 0;
    // One extent for every limited linear axis.
    virtual void setLinearLimit(const PxJointLinearLimit& limit) = 0;
    virtual PxJointLinearLimit getLinearLimit() const = 0;
    virtual void setTwistLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getTwistLimit() const = 0;
    virtual void setSwingLimit(const PxJointLimitCone& limit) = 0;
    virtual PxJointLimitCone getSwingLimit() const = 0;
    virtual void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) = 0;
    virtual PxD6JointDrive getDrive(PxD6Drive::Enum index) const = 0;
    virtual void setDrivePosition(const PxTransform& pose) = 0;
    virtual PxTransform getDrivePosition() const = 0;
    virtual void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) = 0;
    virtual void getDriveVelocity(PxVec3& linear, PxVec3& angular) const = 0;
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

typedef PxU32 PxRevoluteJointFlags;
struct PxRevoluteJointFlag
{
    enum Enum : PxU32 { eLIMIT_ENABLED = 1, eDRIVE_ENABLED = 2, eDRIVE_FREESPIN = 4 };
};

// Turns about the frames' x axes; the angle is frame 1's turn relative to frame 0.
class PxRevoluteJoint : public PxJoint
{
public:
    virtual PxReal getAngle() const = 0;
    virtual PxReal getVelocity() const = 0;
    virtual void setLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getLimit() const = 0;
    virtual void setDriveVelocity(PxReal velocity) = 0;
    virtual PxReal getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(PxReal limit) = 0;
    virtual PxReal getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlags(PxRevoluteJointFlags flags) = 0;
    virtual void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) = 0;
    virtual PxRevoluteJointFlags getRevoluteJointFlags() const = 0;
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

class PxFixedJoint : public PxJoint
{
public:
    virtual void setProjectionLinearTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(PxReal tolerance) = 0;
    virtual PxReal getProjectionAngularTolerance() const = 0;
};

typedef PxU32 PxDistanceJointFlags;
struct PxDistanceJointFlag
{
    enum Enum : PxU32 { eMAX_DISTANCE_ENABLED = 0x2, eMIN_DISTANCE_ENABLED = 0x4, eSPRING_ENABLED = 0x8 };
};

// Keeps the distance of the frames' origins within [minimum, maximum] (plus the tolerance), with
// a spring outside the band when the spring is on.
class PxDistanceJoint : public PxJoint
{
public:
    virtual PxReal getDistance() const = 0;
    virtual void setMinDistance(PxReal distance) = 0;
    virtual PxReal getMinDistance() const = 0;
    virtual void setMaxDistance(PxReal distance) = 0;
    virtual PxReal getMaxDistance() const = 0;
    virtual void setTolerance(PxReal tolerance) = 0;
    virtual PxReal getTolerance() const = 0;
    virtual void setStiffness(PxReal stiffness) = 0;
    virtual PxReal getStiffness() const = 0;
    virtual void setDamping(PxReal damping) = 0;
    virtual PxReal getDamping() const = 0;
    virtual void setDistanceJointFlags(PxDistanceJointFlags flags) = 0;
    virtual void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) = 0;
    virtual PxDistanceJointFlags getDistanceJointFlags() const = 0;
};

PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
    const PxTransform& localFrame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
    const PxTransform& localFrame1);

struct PxJointCreateFunctions
{
    PxD6Joint* (*createD6)(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
    PxRevoluteJoint* (*createRevolute)(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
        const PxTransform& localFrame1);
    PxFixedJoint* (*createFixed)(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
    PxDistanceJoint* (*createDistance)(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
        const PxTransform& localFrame1);
};
// Null restores the real joints.
void SetPxJointCreateFunctionsForTests(const PxJointCreateFunctions* functions);
