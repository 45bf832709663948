// The kit's joint kinds over the solver's constraints: the six-axis joint over the generic
// spring constraint (motions, one linear extent, twist pair, swing cone as two swing ranges,
// drives toward a pose and velocities), the revolute joint over the hinge (its x axis turned onto
// the hinge's z; limit, drive velocity with a force limit, free spin), the fixed joint, and a
// distance joint of our own: one row along the anchors' line when outside the band (plus the
// tolerance), hard or a spring.
#include "Modules/Physics/Kit/Bullet/BulletJoints.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>

namespace
{
constexpr btScalar kPi = btScalar(3.14159265358979);
// The generic constraint's middle rotation axis must stay short of a quarter turn.
constexpr btScalar kSwingRangeLimit = btScalar(1.5707964 - 0.01);
// The hinge turns about z; the kit's revolute joint about x.
const btQuaternion kXToZ(btVector3(0, 1, 0), btScalar(-1.5707963267948966));

template<class T, class... Args>
T* SolverNew(Args&&... args)
{
    void* memory = btAlignedAlloc(sizeof(T), 16);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

bool IsUsable(PxReal value)
{
    return std::isfinite(value);
}

PxReal Twist(const PxQuat& q)
{
    // The turn about x of the rotation's twist part, in (-pi, pi].
    PxReal angle = 2.0f * std::atan2(q.x, q.w);
    if (angle > PxReal(kPi))
        angle -= 2.0f * PxReal(kPi);
    else if (angle <= -PxReal(kPi))
        angle += 2.0f * PxReal(kPi);
    return angle;
}

// ---------------------------------------------------------------------------------------------

class KitD6Joint final : public KitJointOf<PxD6Joint, KitD6Joint>
{
public:
    explicit KitD6Joint(KitPhysics& physics) : KitJointOf(physics)
    {
        for (PxD6Motion::Enum& motion : m_Motions)
            motion = PxD6Motion::eLOCKED;
    }
    PxU32 getConcreteType() const override { return PxJointConcreteType::eD6; }

    btTypedConstraint* MakeSolverConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return SolverNew<btGeneric6DofSpring2Constraint>(a, b, frameA, frameB, RO_XYZ);
    }

    void ApplySettings() override
    {
        btGeneric6DofSpring2Constraint* solver = static_cast<btGeneric6DofSpring2Constraint*>(Solver());
        if (solver == nullptr)
            return;
        // Linear axes: one extent for every limited axis.
        for (int axis = 0; axis < 3; ++axis)
        {
            const PxReal extent = IsUsable(m_LinearLimit.value) ? m_LinearLimit.value : 0.0f;
            switch (m_Motions[axis])
            {
                case PxD6Motion::eLOCKED: solver->setLimit(axis, 0, 0); break;
                case PxD6Motion::eLIMITED: solver->setLimit(axis, -extent, extent); break;
                default: solver->setLimit(axis, 1, -1); break;
            }
        }
        // Twist about x, the two swings about y and z.
        const PxReal ranges[3][2] = {{m_TwistLimit.lower, m_TwistLimit.upper}, {-m_SwingLimit.yAngle, m_SwingLimit.yAngle}, {-m_SwingLimit.zAngle, m_SwingLimit.zAngle}};
        for (int a = 0; a < 3; ++a)
        {
            const int index = 3 + a;
            switch (m_Motions[PxD6Axis::eTWIST + a])
            {
                case PxD6Motion::eLOCKED: solver->setLimit(index, 0, 0); break;
                case PxD6Motion::eLIMITED:
                {
                    btScalar low = IsUsable(ranges[a][0]) ? btScalar(ranges[a][0]) : 0;
                    btScalar high = IsUsable(ranges[a][1]) ? btScalar(ranges[a][1]) : 0;
                    const btScalar reach = a == 1 ? kSwingRangeLimit : kPi;
                    low = btMax(low, -reach);
                    high = btMin(high, reach);
                    // The solver measures its turns the other way round.
                    solver->setLimitReversed(index, low, high);
                    break;
                }
                default: solver->setLimit(index, 1, -1); break;
            }
        }
        solver->setBounce(3, btScalar(m_TwistLimit.restitution));
        solver->setBounce(4, btScalar(m_SwingLimit.restitution));
        solver->setBounce(5, btScalar(m_SwingLimit.restitution));
        // Drives: linear x, y, z; twist and swing, or slerp on all three turns.
        btVector3 angles(0, 0, 0);
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToSolver(m_DrivePose.q)), angles);
        const bool slerp = m_Drives[PxD6Drive::eSLERP].stiffness > 0 || m_Drives[PxD6Drive::eSLERP].damping > 0;
        for (int index = 0; index < 6; ++index)
        {
            const PxD6JointDrive& drive = index < 3 ? m_Drives[index]
                                          : slerp   ? m_Drives[PxD6Drive::eSLERP]
                                          : index == 3 ? m_Drives[PxD6Drive::eTWIST]
                                                       : m_Drives[PxD6Drive::eSWING];
            const btScalar target = index < 3 ? btScalar(m_DrivePose.p[index]) : -angles[index - 3];
            const btScalar velocity = index < 3 ? btScalar(m_DriveLinearVelocity[index]) : -btScalar(m_DriveAngularVelocity[index - 3]);
            const bool spring = drive.stiffness > 0;
            solver->enableSpring(index, spring);
            if (spring)
            {
                solver->setStiffness(index, btScalar(drive.stiffness));
                solver->setDamping(index, btScalar(drive.damping));
                solver->setEquilibriumPoint(index, target);
            }
            // A velocity target pulls with the damping, within the force limit.
            const bool motor = drive.damping > 0 && velocity != 0;
            solver->enableMotor(index, motor);
            if (motor)
            {
                solver->setTargetVelocity(index, velocity);
                solver->setMaxMotorForce(index, btMin(btScalar(drive.forceLimit), btScalar(drive.damping) * btFabs(velocity)));
            }
        }
    }

    KitProjectionAxes ProjectionAxes() const override
    {
        PxU32 linear = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (m_Motions[axis] == PxD6Motion::eLOCKED)
                linear |= 1u << axis;
        const bool twistLocked = m_Motions[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED;
        const bool swingsLocked = m_Motions[PxD6Axis::eSWING1] == PxD6Motion::eLOCKED && m_Motions[PxD6Axis::eSWING2] == PxD6Motion::eLOCKED;
        const KitProjectionAxes::Angular angular = swingsLocked ? (twistLocked ? KitProjectionAxes::kAll : KitProjectionAxes::kSwing) : KitProjectionAxes::kNone;
        return KitProjectionAxes{linear, angular};
    }
    PxReal ProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    PxReal ProjectionAngularTolerance() const override { return m_ProjectionAngular; }

    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) override
    {
        if (axis < PxD6Axis::eCOUNT)
            m_Motions[axis] = type;
        ApplySettings();
    }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override { return axis < PxD6Axis::eCOUNT ? m_Motions[axis] : PxD6Motion::eLOCKED; }
    PxReal getTwist() const override { return Twist(RelativeTransform().q); }
    PxReal getSwingYAngle() const override
    {
        btVector3 angles;
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToSolver(RelativeTransform().q)), angles);
        return PxReal(angles.y());
    }
    PxReal getSwingZAngle() const override
    {
        btVector3 angles;
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(ToSolver(RelativeTransform().q)), angles);
        return PxReal(angles.z());
    }
    void setLinearLimit(const PxJointLinearLimit& limit) override
    {
        m_LinearLimit = limit;
        ApplySettings();
    }
    PxJointLinearLimit getLinearLimit() const override { return m_LinearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) override
    {
        m_TwistLimit = limit;
        ApplySettings();
    }
    PxJointAngularLimitPair getTwistLimit() const override { return m_TwistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit) override
    {
        m_SwingLimit = limit;
        ApplySettings();
    }
    PxJointLimitCone getSwingLimit() const override { return m_SwingLimit; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override
    {
        if (index < PxD6Drive::eCOUNT)
            m_Drives[index] = drive;
        ApplySettings();
    }
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override { return index < PxD6Drive::eCOUNT ? m_Drives[index] : PxD6JointDrive(); }
    void setDrivePosition(const PxTransform& pose) override
    {
        m_DrivePose = pose;
        ApplySettings();
    }
    PxTransform getDrivePosition() const override { return m_DrivePose; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) override
    {
        m_DriveLinearVelocity = linear;
        m_DriveAngularVelocity = angular;
        ApplySettings();
    }
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const override
    {
        linear = m_DriveLinearVelocity;
        angular = m_DriveAngularVelocity;
    }
    void setProjectionLinearTolerance(PxReal tolerance) override { m_ProjectionLinear = tolerance; }
    PxReal getProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance) override { m_ProjectionAngular = tolerance; }
    PxReal getProjectionAngularTolerance() const override { return m_ProjectionAngular; }

private:
    PxD6Motion::Enum m_Motions[PxD6Axis::eCOUNT];
    PxJointLinearLimit m_LinearLimit;
    PxJointAngularLimitPair m_TwistLimit;
    PxJointLimitCone m_SwingLimit;
    PxD6JointDrive m_Drives[PxD6Drive::eCOUNT];
    PxTransform m_DrivePose;
    PxVec3 m_DriveLinearVelocity;
    PxVec3 m_DriveAngularVelocity;
    PxReal m_ProjectionLinear = 1e10f;
    PxReal m_ProjectionAngular = PxReal(kPi);
};

// ---------------------------------------------------------------------------------------------

class KitRevoluteJoint final : public KitJointOf<PxRevoluteJoint, KitRevoluteJoint>
{
public:
    explicit KitRevoluteJoint(KitPhysics& physics) : KitJointOf(physics) {}
    PxU32 getConcreteType() const override { return PxJointConcreteType::eREVOLUTE; }

    btTypedConstraint* MakeSolverConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        const btTransform turn(kXToZ, btVector3(0, 0, 0));
        return SolverNew<btHingeConstraint>(a, b, frameA * turn, frameB * turn, false);
    }

    void ApplySettings() override
    {
        btHingeConstraint* hinge = static_cast<btHingeConstraint*>(Solver());
        if (hinge == nullptr)
            return;
        // With the frames turned x onto z the hinge measures frame 1's turn as the kit does.
        if ((m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0 && IsUsable(m_Limit.lower) && IsUsable(m_Limit.upper) && m_Limit.lower <= m_Limit.upper)
            hinge->setLimit(btScalar(m_Limit.lower), btScalar(m_Limit.upper), 0.9f, 0.3f, m_Limit.restitution > 0 ? 0.5f : 1.0f);
        else
            hinge->setLimit(1, -1);
    }

    void PrepareStep(PxReal stepLength) override
    {
        btHingeConstraint* hinge = static_cast<btHingeConstraint*>(Solver());
        if (hinge == nullptr)
            return;
        bool drive = (m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0 && IsUsable(m_DriveVelocity);
        // Free spin: the drive only speeds the joint up, it never holds back a faster turn.
        if (drive && (m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN) != 0)
        {
            const PxReal velocity = getVelocity();
            if ((m_DriveVelocity >= 0 && velocity >= m_DriveVelocity) || (m_DriveVelocity < 0 && velocity <= m_DriveVelocity))
                drive = false;
        }
        const PxReal force = IsUsable(m_DriveForceLimit) ? m_DriveForceLimit : kKitLargestForce;
        hinge->enableAngularMotor(drive, btScalar(m_DriveVelocity), btScalar(force) * btScalar(stepLength));
    }

    KitProjectionAxes ProjectionAxes() const override { return KitProjectionAxes{7, KitProjectionAxes::kSwing}; }
    PxReal ProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    PxReal ProjectionAngularTolerance() const override { return m_ProjectionAngular; }

    PxReal getAngle() const override { return Twist(RelativeTransform().q); }
    PxReal getVelocity() const override
    {
        const PxVec3 axis = WorldFrame(0).q.rotate(PxVec3(1, 0, 0));
        return (AngularVelocity(1) - AngularVelocity(0)).dot(axis);
    }
    void setLimit(const PxJointAngularLimitPair& limit) override
    {
        m_Limit = limit;
        ApplySettings();
    }
    PxJointAngularLimitPair getLimit() const override { return m_Limit; }
    void setDriveVelocity(PxReal velocity) override { m_DriveVelocity = velocity; }
    PxReal getDriveVelocity() const override { return m_DriveVelocity; }
    void setDriveForceLimit(PxReal limit) override { m_DriveForceLimit = limit; }
    PxReal getDriveForceLimit() const override { return m_DriveForceLimit; }
    void setRevoluteJointFlags(PxRevoluteJointFlags flags) override
    {
        m_RevoluteFlags = flags;
        ApplySettings();
    }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override { setRevoluteJointFlags(value ? (m_RevoluteFlags | flag) : (m_RevoluteFlags & ~PxU32(flag))); }
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return m_RevoluteFlags; }
    void setProjectionLinearTolerance(PxReal tolerance) override { m_ProjectionLinear = tolerance; }
    PxReal getProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance) override { m_ProjectionAngular = tolerance; }
    PxReal getProjectionAngularTolerance() const override { return m_ProjectionAngular; }

private:
    PxRevoluteJointFlags m_RevoluteFlags = 0;
    PxJointAngularLimitPair m_Limit;
    PxReal m_DriveVelocity = 0;
    PxReal m_DriveForceLimit = kKitLargestForce;
    PxReal m_ProjectionLinear = 1e10f;
    PxReal m_ProjectionAngular = PxReal(kPi);
};

// ---------------------------------------------------------------------------------------------

class KitFixedJoint final : public KitJointOf<PxFixedJoint, KitFixedJoint>
{
public:
    explicit KitFixedJoint(KitPhysics& physics) : KitJointOf(physics) {}
    PxU32 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
    btTypedConstraint* MakeSolverConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return SolverNew<btFixedConstraint>(a, b, frameA, frameB);
    }
    KitProjectionAxes ProjectionAxes() const override { return KitProjectionAxes{7, KitProjectionAxes::kAll}; }
    PxReal ProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    PxReal ProjectionAngularTolerance() const override { return m_ProjectionAngular; }
    void setProjectionLinearTolerance(PxReal tolerance) override { m_ProjectionLinear = tolerance; }
    PxReal getProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance) override { m_ProjectionAngular = tolerance; }
    PxReal getProjectionAngularTolerance() const override { return m_ProjectionAngular; }

private:
    PxReal m_ProjectionLinear = 1e10f;
    PxReal m_ProjectionAngular = PxReal(kPi);
};

// ---------------------------------------------------------------------------------------------

struct DistanceSettings
{
    PxReal minimum = 0;
    PxReal maximum = 0;
    PxReal tolerance = 0.025f;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxDistanceJointFlags flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// One row along the line between the anchors while the distance is outside the band.
class KitDistanceConstraint final : public btTypedConstraint
{
public:
    KitDistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, const DistanceSettings& settings)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Settings(settings)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        const Line line = Measure();
        m_Row = kNoRow;
        const DistanceSettings& s = m_Settings;
        const bool spring = (s.flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0;
        // A hard end acts already when this step would carry the distance past it.
        const btScalar ahead = spring ? line.distance : line.distance + line.rate * m_Step;
        if ((s.flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 && btMax(line.distance, ahead) > s.maximum + s.tolerance)
            m_Row = kMaximumRow;
        else if ((s.flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 && btMin(line.distance, ahead) < s.minimum - s.tolerance)
            m_Row = kMinimumRow;
        info->m_numConstraintRows = m_Row == kNoRow ? 0 : 1;
        info->nub = 6 - info->m_numConstraintRows;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Row == kNoRow)
            return;
        const Line line = Measure();
        const btScalar distance = line.distance;
        const btVector3 n = line.direction;
        const btVector3 rA = line.armA, rB = line.armB;
        // J v = n . (vA + wA x rA) - n . (vB + wB x rB) = -(rate of the distance).
        const btVector3 angularA = rA.cross(n), angularB = -rB.cross(n);
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = n[k];
            info->m_J1angularAxis[k] = angularA[k];
            info->m_J2linearAxis[k] = -n[k];
            info->m_J2angularAxis[k] = angularB[k];
        }
        const DistanceSettings& s = m_Settings;
        const btScalar error = distance - btScalar(m_Row == kMaximumRow ? s.maximum : s.minimum);
        if ((s.flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0)
        {
            // Implicit spring: the rate after the step from stiffness and damping on the row's mass.
            const btScalar invMass = m_rbA.getInvMass() + angularA.dot(m_rbA.getInvInertiaTensorWorld() * angularA) + m_rbB.getInvMass() +
                                     angularB.dot(m_rbB.getInvInertiaTensorWorld() * angularB);
            const btScalar mass = invMass > SIMD_EPSILON ? btScalar(1) / invMass : btScalar(0);
            const btScalar h = btScalar(1) / info->fps;
            const btScalar rate = line.rate;
            btScalar target = rate;
            if (mass > 0)
            {
                const btScalar k = btScalar(s.stiffness), c = btScalar(s.damping);
                target = (rate - h * k * error / mass) / (btScalar(1) + h * c / mass + h * h * k / mass);
            }
            info->m_constraintError[0] = -target;
        }
        else
        {
            // Inside the band the rate may close the gap within the step; past the end the
            // error is reduced at the solver's rate.
            const bool inside = m_Row == kMaximumRow ? error < 0 : error > 0;
            info->m_constraintError[0] = inside ? info->fps * error : info->fps * info->erp * error;
        }
        // The maximum only pulls, the minimum only pushes.
        if (m_Row == kMaximumRow)
        {
            info->m_lowerLimit[0] = 0;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
        else
        {
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0;
        }
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    void SetSettings(const DistanceSettings& settings) { m_Settings = settings; }
    void SetStepLength(btScalar step) { m_Step = step; }

private:
    enum Row { kNoRow, kMaximumRow, kMinimumRow };
    struct Line
    {
        btScalar distance;
        // Rate of change of the distance.
        btScalar rate;
        btVector3 direction;
        btVector3 armA, armB;
    };
    Line Measure() const
    {
        const btTransform& tA = m_rbA.getCenterOfMassTransform();
        const btTransform& tB = m_rbB.getCenterOfMassTransform();
        const btVector3 pA = tA * m_PivotA, pB = tB * m_PivotB;
        const btVector3 d = pB - pA;
        Line line;
        line.distance = d.length();
        line.direction = line.distance > SIMD_EPSILON ? d / line.distance : btVector3(1, 0, 0);
        line.armA = pA - tA.getOrigin();
        line.armB = pB - tB.getOrigin();
        line.rate = line.direction.dot(m_rbB.getVelocityInLocalPoint(line.armB) - m_rbA.getVelocityInLocalPoint(line.armA));
        return line;
    }
    btScalar m_Step = btScalar(1) / 60;
    btVector3 m_PivotA, m_PivotB;
    DistanceSettings m_Settings;
    Row m_Row = kNoRow;
};

class KitDistanceJoint final : public KitJointOf<PxDistanceJoint, KitDistanceJoint>
{
public:
    explicit KitDistanceJoint(KitPhysics& physics) : KitJointOf(physics) {}
    PxU32 getConcreteType() const override { return PxJointConcreteType::eDISTANCE; }
    btTypedConstraint* MakeSolverConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return SolverNew<KitDistanceConstraint>(a, b, frameA.getOrigin(), frameB.getOrigin(), m_Settings);
    }
    void ApplySettings() override
    {
        if (KitDistanceConstraint* solver = static_cast<KitDistanceConstraint*>(Solver()))
            solver->SetSettings(m_Settings);
    }
    void PrepareStep(PxReal stepLength) override
    {
        if (KitDistanceConstraint* solver = static_cast<KitDistanceConstraint*>(Solver()))
            solver->SetStepLength(btScalar(stepLength));
    }
    PxReal getDistance() const override { return (WorldFrame(1).p - WorldFrame(0).p).magnitude(); }
    void setMinDistance(PxReal distance) override { Set(m_Settings.minimum, distance); }
    PxReal getMinDistance() const override { return m_Settings.minimum; }
    void setMaxDistance(PxReal distance) override { Set(m_Settings.maximum, distance); }
    PxReal getMaxDistance() const override { return m_Settings.maximum; }
    void setTolerance(PxReal tolerance) override { Set(m_Settings.tolerance, tolerance); }
    PxReal getTolerance() const override { return m_Settings.tolerance; }
    void setStiffness(PxReal stiffness) override { Set(m_Settings.stiffness, stiffness); }
    PxReal getStiffness() const override { return m_Settings.stiffness; }
    void setDamping(PxReal damping) override { Set(m_Settings.damping, damping); }
    PxReal getDamping() const override { return m_Settings.damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) override
    {
        m_Settings.flags = flags;
        ApplySettings();
    }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) override
    {
        setDistanceJointFlags(value ? (m_Settings.flags | flag) : (m_Settings.flags & ~PxU32(flag)));
    }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Settings.flags; }

private:
    void Set(PxReal& field, PxReal value)
    {
        if (!(value >= 0) || !std::isfinite(value))
        {
            KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxDistanceJoint: distances, tolerance, stiffness and damping must be finite and not negative");
            return;
        }
        field = value;
        ApplySettings();
    }
    DistanceSettings m_Settings;
};
}

PxD6Joint* MakeKitD6Joint(KitPhysics& physics)
{
    return KitNew<KitD6Joint>(physics);
}

PxRevoluteJoint* MakeKitRevoluteJoint(KitPhysics& physics)
{
    return KitNew<KitRevoluteJoint>(physics);
}

PxFixedJoint* MakeKitFixedJoint(KitPhysics& physics)
{
    return KitNew<KitFixedJoint>(physics);
}

PxDistanceJoint* MakeKitDistanceJoint(KitPhysics& physics)
{
    return KitNew<KitDistanceJoint>(physics);
}

KitJoint* KitJointOfInterface(PxJoint* joint)
{
    if (joint == nullptr)
        return nullptr;
    switch (joint->getConcreteType())
    {
        case PxJointConcreteType::eD6: return static_cast<KitD6Joint*>(joint);
        case PxJointConcreteType::eREVOLUTE: return static_cast<KitRevoluteJoint*>(joint);
        case PxJointConcreteType::eFIXED: return static_cast<KitFixedJoint*>(joint);
        case PxJointConcreteType::eDISTANCE: return static_cast<KitDistanceJoint*>(joint);
        default: return nullptr;
    }
}
