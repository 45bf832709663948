// Rigidbody dynamics: mass and inertia from the shapes or set explicitly, the freeze constraints,
// velocities and damping, forces with their modes, explosions, moves, sleep, sweeps and root motion.
#include "Modules/Physics/Rigidbody.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
Vector3f Engine(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
PxQuat Kit(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}
Quaternionf Engine(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

bool AllZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Each component is tested with a negated comparison, so NaN fails as well as infinity. The length
// then has to lie within 0.01 of 1: a quaternion of length 0.995 passes, one of length 1.02 is
// refused.
bool IsValidRotation(const Quaternionf& q)
{
    for (float c : {q.x, q.y, q.z, q.w})
        if (!(std::fabs(c) <= FLT_MAX))
            return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// Trigger shapes do not count, because they give a body no volume to derive mass from. Shapes are
// fetched one at a time by start index, which needs no buffer sized to the count.
bool HasSimulationShape(PxRigidActor& actor)
{
    const PxU32 count = actor.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        actor.getShapes(&shape, 1, i);
        if (shape != nullptr && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0)
            return true;
    }
    return false;
}

// Relies on the X, Y and Z flags of a group being adjacent bits, so one function serves both the
// position group and the rotation group, depending on which X bit is passed.
void ZeroFrozen(PxVec3& v, int constraints, int bitX)
{
    if ((constraints & bitX) != 0)
        v.x = 0;
    if ((constraints & (bitX << 1)) != 0)
        v.y = 0;
    if ((constraints & (bitX << 2)) != 0)
        v.z = 0;
}
}

// ---- mass and inertia ------------------------------------------------------------------------

void Rigidbody::UpdateMassDistribution()
{
    // Without an actor there is nothing to write to; m_Mass and the implicit flags keep the
    // settings.
    if (m_Actor == nullptr)
        return;
    // A kinematic body takes just the mass. Its tensor, centre and constraints are left as they
    // are, since forces do not move it.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // With both tensor and centre set by hand nothing is left to derive from the shapes. The mass
    // is not written on this path, which is why SetMass writes it itself when the tensor is
    // explicit.
    if (!m_ImplicitTensor && !m_ImplicitCenterOfMass)
    {
        TellVehicleMass();
        return;
    }
    if (HasSimulationShape(*m_Actor))
    {
        // Both values are read before the kit call below, which overwrites the mass frame and the
        // tensor.
        const PxTransform cmass = m_Actor->getCMassLocalPose();
        const PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        // A null centre lets the kit compute it from the shapes, while an explicit one is passed
        // back in so that it survives. The final false leaves trigger shapes out of the sum.
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_ImplicitCenterOfMass ? nullptr : &cmass.p, false);
        if (!m_ImplicitTensor)
        {
            // The explicit tensor is expressed along the axes of the mass frame, so the old
            // rotation and the old tensor go back together. The position just computed stays in
            // place.
            PxTransform kept = m_Actor->getCMassLocalPose();
            kept.q = cmass.q;
            m_Actor->setCMassLocalPose(kept);
            m_Actor->setMassSpaceInertiaTensor(tensor);
        }
        TellVehicleMass();
        // A freshly computed tensor has inertia on frozen axes again, so the freeze has to be
        // applied after it, not before.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // With no simulation shape the centre falls back to the body's origin. The rotation of the
    // mass frame is kept, as it may have been set explicitly.
    if (m_ImplicitCenterOfMass)
    {
        PxTransform cmass = m_Actor->getCMassLocalPose();
        cmass.p = PxVec3(0, 0, 0);
        m_Actor->setCMassLocalPose(cmass);
    }
    if (m_ImplicitTensor)
    {
        m_Actor->setMass(m_Mass);
        // No shape means no volume to integrate, so a unit tensor stands in and the body can still
        // turn under torque.
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
    TellVehicleMass();
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : 0.0f;
}

// The new mass is stored even without an actor. An implicit tensor grows with the mass and is
// therefore recomputed, while an explicit one stays and just the actor's mass changes.
void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    ClampedMass();
    if (m_Actor == nullptr)
        return;
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
    TellVehicleMass();
}

// The kit works out the mass from shape volume times density, so a volume of 2 at density 3 gives
// 6. The result is held by the actor, where GetMass reads it.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? Engine(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

// The order matters: the centre goes onto the actor first and the flag is cleared next, because
// UpdateMassDistribution reads the explicit centre back from the actor. With the flag still set,
// it would compute a new centre over this one.
void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (m_Actor == nullptr)
        return;
    PxTransform cmass = m_Actor->getCMassLocalPose();
    cmass.p = Kit(centre);
    m_Actor->setCMassLocalPose(cmass);
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
    TellVehicleMass();
}

void Rigidbody::ResetCenterOfMass()
{
    m_ImplicitCenterOfMass = true;
    UpdateMassDistribution();
}

// The stored centre is local to the actor, so it is turned by the actor's rotation and then offset
// by its position.
Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    return Engine(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? Engine(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    // All three components must exceed the minimum, since the kit reads a zero as infinite inertia
    // about that axis; freezing does that on purpose in ApplyConstraints. A tensor that fails, NaN
    // included, is reported and the actor keeps its current one.
    if (tensor.x > kMinimumInertiaComponent && tensor.y > kMinimumInertiaComponent && tensor.z > kMinimumInertiaComponent)
        m_Actor->setMassSpaceInertiaTensor(Kit(tensor));
    else
        ErrorStringObject(kInertiaTensorMessage, GetInstanceID());
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? Engine(m_Actor->getCMassLocalPose().q) : Quaternionf(0, 0, 0, 1);
}

// The tensor has no rotation of its own in the kit: it is the rotation of the mass frame. Setting
// it marks the tensor explicit, so that a later mass update restores rotation and tensor together.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    PxTransform cmass = m_Actor->getCMassLocalPose();
    cmass.q = Kit(rotation);
    m_Actor->setCMassLocalPose(cmass);
    TellVehicleMass();
}

void Rigidbody::ResetInertiaTensor()
{
    m_ImplicitTensor = true;
    UpdateMassDistribution();
}

// ---- constraints -----------------------------------------------------------------------------

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // This picks out flags that were set and are now cleared: going from 0b110 to 0b010 leaves
    // 0b100. A sleeping body is woken then, since it may be able to move along the freed axis.
    if ((m_Constraints & ~constraints) != 0)
        WakeUpIfAsleep();
    m_Constraints = constraints;
    // Must follow the assignment, because the update reads m_Constraints. For a non-kinematic body
    // with an implicit tensor it restores inertia to released axes and then freezes those still
    // flagged.
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~int(kFreezeRotation)));
}

// Pulls frozen position axes back to the transform and takes away velocity and inertia on frozen
// axes. The position work is done on the centre of mass rather than the actor's origin, as that is
// the point the body turns about. The transform supplies the reference pose, so a game object is
// required.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const PxTransform cmass = m_Actor->getCMassLocalPose();
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    const PxQuat qt = Kit(transform->GetRotation());
    const PxVec3 pt = Kit(transform->GetPosition());
    const PxTransform global = m_Actor->getGlobalPose();
    PxVec3 velocity = m_Actor->getLinearVelocity();
    // The orientation of the mass frame in world space, needed because the tensor and the rotation
    // freeze are handled along the axes of that frame.
    const PxQuat qm = global.q * cmass.q;
    // The centre of mass in world space, first as the actor has it and then as the transform would
    // place it.
    const PxVec3 cg = global.p + global.q.rotate(cmass.p);
    const PxVec3 ct = pt + qt.rotate(cmass.p);
    PxVec3 c = cg;
    // Frozen axes take the transform's value and the others keep the actor's. With the mass centre
    // at the origin, an actor at (3, 1.2, 5), a transform at (2.9, 1, 5) and Y frozen, the result
    // is (3, 1, 5).
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
        {
            c[axis] = ct[axis];
            velocity[axis] = 0;
        }
    }
    // A kinematic body gets its velocity from its target, so none is written. Passing false keeps
    // this correction from waking a sleeping body.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);
    if ((m_Constraints & kFreezeRotation) != 0)
    {
        PxVec3 w = qm.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Zero inertia means infinite resistance to the kit, so torque no longer turns the
            // body about that axis. Axes already at zero are skipped, and if no axis changes,
            // neither the tensor nor the angular velocity is rewritten and the body is not woken
            // by it.
            if ((m_Constraints & (kFreezeRotationX << axis)) != 0 && inertia[axis] > 0)
            {
                inertia[axis] = 0;
                w[axis] = 0;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(qm.rotate(w), true);
        }
    }
    // Turns the corrected centre of mass back into an actor origin by subtracting the rotated
    // local centre. The rotation is unchanged and the body is not woken.
    m_Actor->setGlobalPose(PxTransform(c - global.q.rotate(cmass.p), global.q), false);
}

// ---- properties ------------------------------------------------------------------------------

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? Engine(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

// Components on frozen position axes are dropped before the write, so a caller cannot bring back
// motion that ApplyConstraints has removed. The body is woken.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    PxVec3 v = Kit(velocity);
    ZeroFrozen(v, m_Constraints, kFreezePositionX);
    m_Actor->setLinearVelocity(v, true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? Engine(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    PxVec3 v = Kit(velocity);
    ZeroFrozen(v, m_Constraints, kFreezeRotationX);
    m_Actor->setAngularVelocity(v, true);
}

// The actor's value wins while there is one; the stored field answers before it exists. SetDrag
// writes both, and the angular pair works the same way.
float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

// The kit's flag has the opposite sense, so a cleared flag means gravity is on.
bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // A body asleep would not start to fall by itself when gravity comes on. The test compares
        // with the old setting, so it has to run before m_UseGravity is assigned below.
        if (use && !m_UseGravity)
            WakeUpIfAsleep();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f;
}
void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(velocity);
}
float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f;
}
void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(velocity);
}
float Rigidbody::GetSleepThreshold() const
{
    return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f;
}
void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(threshold);
}

int Rigidbody::GetSolverIterations() const
{
    PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int(position);
}

// The kit sets both counts in one call, so the velocity count is read first and handed back
// unchanged. The position count is clamped to 1..255: 0 becomes 1 and 300 becomes 255.
void Rigidbody::SetSolverIterations(int iterations)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(PxU32(std::min(std::max(iterations, 1), 255)), velocity);
}

int Rigidbody::GetSolverVelocityIterations() const
{
    PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int(velocity);
}

// Mirror of SetSolverIterations: here the position count is carried over and the velocity count is
// clamped.
void Rigidbody::SetSolverVelocityIterations(int iterations)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, PxU32(std::min(std::max(iterations, 1), 255)));
}

// ---- forces ----------------------------------------------------------------------------------

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // The kit accepts forces just for non-kinematic actors in a scene. A zero force is dropped
    // too, as the call below would otherwise wake the body for nothing. The other force and torque
    // methods share this guard.
    if (!m_InScene || m_Actor == nullptr || AllZero(force) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    const KitForceMode kit = KitForceModeForForce(mode);
    // Some modes have the force multiplied by the mass before it reaches the kit: with scaleByMass
    // set, a mass of 2 turns (0, 10, 0) into (0, 20, 0).
    m_Actor->addForce(kit.scaleByMass ? Kit(force) * m_Mass : Kit(force), kit.mode, true);
}

// The force is given along the body's own axes. It is applied at the local centre of mass, so it
// pushes the body without turning it.
void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!m_InScene || m_Actor == nullptr || AllZero(force) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    const KitForceMode kit = KitForceModeForForce(mode);
    PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, kit.scaleByMass ? Kit(force) * m_Mass : Kit(force), m_Actor->getCMassLocalPose().p, kit.mode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!m_InScene || m_Actor == nullptr || AllZero(torque) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    // Torque has its own mode mapping and is not multiplied by the mass here, unlike the forces.
    m_Actor->addTorque(Kit(torque), KitForceModeForTorque(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (!m_InScene || m_Actor == nullptr || AllZero(torque) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    // The kit's addTorque expects world axes, so the torque is first turned out of the body's
    // frame.
    m_Actor->addTorque(m_Actor->getGlobalPose().q.rotate(Kit(torque)), KitForceModeForTorque(mode), true);
}

// Force and position are both in world space. Off the centre of mass the push also produces a
// torque.
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!m_InScene || m_Actor == nullptr || AllZero(force) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    const KitForceMode kit = KitForceModeForForce(mode);
    PxRigidBodyExt::addForceAtPos(*m_Actor, kit.scaleByMass ? Kit(force) * m_Mass : Kit(force), Kit(position), kit.mode, true);
}

// Pushes the body away from a point, weakening with distance. The strength is measured from the
// real position, while the direction comes from a point lowered by upwardsModifier, so a positive
// modifier tilts the push upwards without changing the falloff.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    Vector3f lowered = position;
    lowered.y -= upwardsModifier;
    Vector3f closest;
    float squaredDistance = 0;
    ClosestPointOnBounds(position, closest, squaredDistance);
    // Looks up the point of application again for the lowered centre. The new distance is
    // discarded so that the falloff still uses the real position.
    if (upwardsModifier != 0)
    {
        float ignored = 0;
        ClosestPointOnBounds(lowered, closest, ignored);
    }
    float falloff = 1.0f;
    // Linear falloff: with radius 10 and the bounds 4 away the factor is 0.6, so a force of 100
    // becomes 60. At or beyond the radius it is 0. A radius near zero skips the falloff and gives
    // full force at whatever distance.
    if (radius > 1e-5f)
        falloff = 1.0f - std::min(std::max(std::sqrt(squaredDistance) / radius, 0.0f), 1.0f);
    Vector3f direction = closest - lowered;
    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 1e-5f)
        direction = direction * (1.0f / length);
    else
    {
        // A lowered centre inside the bounds is its own closest point and gives no direction. The
        // push then runs towards the centre of mass, or straight up if that coincides as well.
        direction = GetWorldCenterOfMass() - lowered;
        length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        direction = length > 1e-5f ? direction * (1.0f / length) : Vector3f(0, 1, 0);
    }
    const Vector3f applied = direction * (force * falloff);
    // Beyond the radius the force comes to zero, and returning here leaves a sleeping body asleep.
    if (AllZero(applied) || (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    const KitForceMode kit = KitForceModeForForce(mode);
    PxRigidBodyExt::addForceAtPos(*m_Actor, kit.scaleByMass ? Kit(applied) * m_Mass : Kit(applied), Kit(closest), kit.mode, true);
}

// Gives the point nearest to position on the world-aligned boxes around the shapes, not on the
// shapes themselves. A position inside a box is its own closest point at distance 0. Without a
// usable shape the centre of mass stands in.
void Rigidbody::ClosestPointOnBounds(const Vector3f& position, Vector3f& closest, float& squaredDistance) const
{
    squaredDistance = INFINITY;
    bool any = false;
    if (m_Actor != nullptr)
    {
        const PxU32 count = m_Actor->getNbShapes();
        for (PxU32 i = 0; i < count; ++i)
        {
            PxShape* shape = nullptr;
            m_Actor->getShapes(&shape, 1, i);
            if (shape == nullptr || shape->getActor() == nullptr)
                continue;
            const PxTransform pose = shape->getActor()->getGlobalPose() * shape->getLocalPose();
            const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(shape->getGeometry().any(), pose, 1.0f);
            Vector3f point;
            // Clamping per axis finds the nearest point of a box: for bounds of -1 to 1, a
            // coordinate of 5 gives 1 and one of 0.3 stays 0.3.
            for (int axis = 0; axis < 3; ++axis)
                point[axis] = std::min(std::max(position[axis], bounds.minimum[axis]), bounds.maximum[axis]);
            const Vector3f d = position - point;
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            any = true;
            if (distance < squaredDistance)
            {
                squaredDistance = distance;
                closest = point;
            }
        }
    }
    if (!any)
    {
        closest = GetWorldCenterOfMass();
        const Vector3f d = position - closest;
        squaredDistance = d.x * d.x + d.y * d.y + d.z * d.z;
    }
}

// Takes a world point and adds the part due to rotation to the linear velocity, so points away
// from the centre of mass differ while the body spins.
Vector3f Rigidbody::GetPointVelocity(const Vector3f& point) const
{
    return m_Actor != nullptr ? Engine(PxRigidBodyExt::getVelocityAtPos(*m_Actor, Kit(point))) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& point) const
{
    // Offset by the body's position only, not turned by its rotation.
    return m_Actor != nullptr ? Engine(PxRigidBodyExt::getVelocityAtPos(*m_Actor, m_Actor->getGlobalPose().p + Kit(point))) : Vector3f(0, 0, 0);
}

// ---- poses -----------------------------------------------------------------------------------

Vector3f Rigidbody::GetPosition() const
{
    // Pending transform changes are brought in first where auto sync is on, so that the actor's
    // pose reflects them.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->SyncTransformsIfAutoSync();
    return m_Actor != nullptr ? Engine(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->SyncTransformsIfAutoSync();
    return m_Actor != nullptr ? Engine(m_Actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}

// Reads the actor's pose as it stands, without the transform sync that GetPosition and GetRotation
// make first.
void Rigidbody::GetPose(Vector3f& position, Quaternionf& rotation) const
{
    const PxTransform pose = m_Actor != nullptr ? m_Actor->getGlobalPose() : PxTransform();
    position = Engine(pose.p);
    rotation = Engine(pose.q);
}

// Lets position and rotation be set by separate calls: MovePosition followed by MoveRotation
// within one step ends in a target holding both. The actor is not checked here, so callers must
// have one.
void Rigidbody::SetKinematicTargetPart(const PxVec3* position, const PxQuat* rotation)
{
    // The part not given keeps the pending target, or the pose once transforms are in.
    PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->SyncTransformsIfAutoSync();
        target = m_Actor->getGlobalPose();
    }
    if (position != nullptr)
        target.p = *position;
    if (rotation != nullptr)
        target.q = *rotation;
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    const PxVec3 p = Kit(position);
    SetKinematicTargetPart(&p, nullptr);
}

// Shared path for setting and moving one half of the pose; a null pointer means that half stays.
// For a dynamic body both write the pose at once, and a teleport additionally asks the
// interpolation to skip.
void Rigidbody::ChangePosePart(const PxVec3* position, const PxQuat* rotation, bool teleport)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        // The target is left alone while the body is outside a scene, since the kit takes
        // kinematic targets just for actors in one.
        if (m_InScene)
            SetKinematicTargetPart(position, rotation);
        m_KinematicTargetFromTransform = false;
        // A move leaves a kinematic body to its target; a set places it at once as well.
        if (!teleport)
            return;
    }
    else if (teleport && m_InterpolationInfo != nullptr)
        m_InterpolationInfo->skip = 1;
    // Reading the current pose first preserves the half that was not given.
    PxTransform pose = m_Actor->getGlobalPose();
    if (position != nullptr)
        pose.p = *position;
    if (rotation != nullptr)
        pose.q = *rotation;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    const PxVec3 p = Kit(position);
    ChangePosePart(&p, nullptr, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    // A quaternion that is not of unit length is reported and the pose stays as it was; the kit
    // requires unit rotations.
    if (!IsValidRotation(rotation))
    {
        ErrorStringObject(kRotationUnitLengthMessage, GetInstanceID());
        return;
    }
    const PxQuat q = Kit(rotation);
    ChangePosePart(nullptr, &q, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    const PxVec3 p = Kit(position);
    ChangePosePart(&p, nullptr, false);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsValidRotation(rotation))
    {
        ErrorStringObject(kRotationUnitLengthMessage, GetInstanceID());
        return;
    }
    const PxQuat q = Kit(rotation);
    ChangePosePart(nullptr, &q, false);
}

// Both halves are given, so there is no need to merge with a pending target as
// SetKinematicTargetPart does.
void Rigidbody::MovePose(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    const PxTransform pose(Kit(position), Kit(rotation));
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_KinematicTargetFromTransform = false;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
}

// Unlike MovePose, this leaves m_KinematicTargetFromTransform as it is.
void Rigidbody::SetKinematicTarget(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Actor != nullptr && m_InScene)
        m_Actor->setKinematicTarget(PxTransform(Kit(position), Kit(rotation)));
}

// A body without an actor counts as asleep.
bool Rigidbody::IsSleeping() const
{
    return m_Actor == nullptr || m_Actor->isSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

// ---- sweeps and root motion ------------------------------------------------------------------

uint32_t Rigidbody::SweepLayerMask() const
{
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetLayer() : 0;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (layer < 32 && manager != nullptr)
        return manager->GetLayerCollisionMask(layer);
    // Fallback with 31 of the 32 bits set; bit 2 is the one left out.
    return 0xFFFFFFFBu;
}

bool Rigidbody::SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, int queryTriggerInteraction)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager == nullptr)
        return false;
    return manager->GetPhysicsQuery().SweepRigidbody(m_Actor, direction, maxDistance, hit, SweepLayerMask(), queryTriggerInteraction);
}

// Returns null without a physics manager, so callers have to check before reading. The array
// behind the pointer is not the caller's to free.
const dynamic_array<RaycastHit, 0>* Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance, int queryTriggerInteraction)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    return &manager->GetPhysicsQuery().SweepRigidbodyAll(m_Actor, direction, maxDistance, SweepLayerMask(), queryTriggerInteraction);
}

// Applies one step of animation root motion to the body. The handled flag, set at the end, stops a
// second call with the same data from adding the motion again.
void Rigidbody::OnAnimatorMoveBuiltin(RootMotionData& data)
{
    if (m_Actor == nullptr || data.handled)
        return;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager != nullptr)
        manager->SyncTransformsIfAutoSync();
    if (m_IsKinematic)
    {
        PxTransform pose = m_Actor->getGlobalPose();
        const PxVec3 target = pose.p + Kit(data.deltaPosition);
        if (m_InScene)
        {
            // The target is set and the body is also placed at once. SetRotation must come after
            // both: it merges the rotation into the pending target and the current pose, each of
            // which then already holds the new position.
            SetKinematicTargetPosition(Engine(target));
            m_KinematicTargetFromTransform = false;
        }
        pose.p = target;
        m_Actor->setGlobalPose(pose, true);
        SetRotation(data.rotation);
    }
    else
    {
        const PxQuat q = m_Actor->getGlobalPose().q;
        const PxVec3 v = m_Actor->getLinearVelocity();
        const PxVec3 local = q.rotateInv(v);
        TimeManager* time = GetTimeManagerIfPresent();
        // Turns the step's displacement into a velocity: 0.1 units at an inverse delta of 50 is 5
        // units per second. Without a time manager the displacement is used as the velocity
        // unchanged.
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
        const PxVec3 d = q.rotateInv(Kit(data.deltaPosition) * inverseDelta);
        const float g = data.gravityWeight;
        // Sideways motion comes from the animation, while the body's vertical axis blends physics
        // and animation by g. With g = 0.25, a physical speed of -4 and an animated one of 2 the
        // result is -1 + 1.5 = 0.5.
        const PxVec3 bodyVelocity(d.x, g * local.y + (1.0f - g) * d.y, d.z);
        if ((m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 && manager != nullptr)
            AddForce(manager->GetGravity() * -(1.0f - g), kForceModeForce);
        PxVec3 world = q.rotate(bodyVelocity);
        // The position freeze is defined on world axes, so it is applied after turning the
        // velocity back out of the body's frame.
        ZeroFrozen(world, m_Constraints, kFreezePositionX);
        m_Actor->setLinearVelocity(world, true);
        MoveRotation(data.rotation);
    }
    data.handled = true;
}
