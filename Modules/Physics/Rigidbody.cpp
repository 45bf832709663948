// Rigidbody: its actor's creation and re-creation (carrying velocity, mass, damping, solver
// counts and sleep threshold over), the colliders moving onto and off it, kinematic switching,
// the detection settings, the interpolation record and the transform hooks.
#include "Modules/Physics/Rigidbody.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>
#include <new>

namespace
{
Object* ProduceRigidbody(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Rigidbody), 16);
    return memory != nullptr ? new (memory) Rigidbody(label) : nullptr;
}

// Runs at static initialisation for its side effect: the type record receives the factory, the
// object size and InitializeClass.
const bool s_RigidbodyFunctions = SetEngineClassFunctions(kTypeRecordRigidbody, ProduceRigidbody, sizeof(Rigidbody), Rigidbody::InitializeClass);

void HandleAnimatorMove(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->data != 0)
        static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*reinterpret_cast<RootMotionData*>(data->data));
}

PxTransform KitPose(const Vector3f& p, const Quaternionf& q)
{
    return PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w));
}

// Within 1e-5 in position and in the rotation's four components (either sign of the rotation).
bool PoseEquals(const PxTransform& pose, const Vector3f& p, const Quaternionf& q)
{
    // Squared lengths are compared with 1e-10, the square of 1e-5: an offset of 0.00002 on one
    // axis gives 4e-10 and counts as moved.
    const float dx = pose.p.x - p.x, dy = pose.p.y - p.y, dz = pose.p.z - p.z;
    if (dx * dx + dy * dy + dz * dz > 1e-10f)
        return false;
    // A quaternion and its negation are the same rotation, so the squared difference and the
    // squared sum are both tried: for (0, 0, 0, 1) against (0, 0, 0, -1), a is 4 but b is 0, and
    // the poses match.
    const float a = (pose.q.x - q.x) * (pose.q.x - q.x) + (pose.q.y - q.y) * (pose.q.y - q.y) + (pose.q.z - q.z) * (pose.q.z - q.z) + (pose.q.w - q.w) * (pose.q.w - q.w);
    const float b = (pose.q.x + q.x) * (pose.q.x + q.x) + (pose.q.y + q.y) * (pose.q.y + q.y) + (pose.q.z + q.z) * (pose.q.z + q.z) + (pose.q.w + q.w) * (pose.q.w + q.w);
    return a <= 1e-10f || b <= 1e-10f;
}

// The kit accepts iteration counts from 1 to 255; 0 becomes 1 and 300 becomes 255.
int ClampIterations(PxU32 value)
{
    return value < 1 ? 1 : (value > 255 ? 255 : int(value));
}

// The colliders of an actor's shapes, from a copy of the shape list.
void CollectShapeColliders(PxRigidActor& actor, dynamic_array<Collider*>& out)
{
    // ReleaseActor cleans up the colliders it gets from here, which changes the shape list, hence
    // the copy. A collider with several shapes is listed once for each.
    const PxU32 count = actor.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        actor.getShapes(&shape, 1, i);
        if (shape != nullptr && shape->userData != nullptr)
            out.push_back(static_cast<Collider*>(shape->userData));
    }
}
}

// The two mass-independent modes are expressed by asking the caller to multiply by the mass. With
// mass 2, a velocity change of 3 becomes an impulse of 6, which the kit divides by 2 to give 3
// again. Unlisted values act as a plain force.
KitForceMode KitForceModeForForce(int forceMode)
{
    switch (forceMode)
    {
        case kForceModeImpulse: return {PxForceMode::eIMPULSE, false};
        case kForceModeVelocityChange: return {PxForceMode::eIMPULSE, true};
        case kForceModeAcceleration: return {PxForceMode::eFORCE, true};
        default: return {PxForceMode::eFORCE, false};
    }
}

// Torques use the kit's own mass-independent modes: angular response depends on the inertia
// tensor, so multiplying by the mass would not cancel it.
PxForceMode::Enum KitForceModeForTorque(int forceMode)
{
    switch (forceMode)
    {
        case kForceModeImpulse: return PxForceMode::eIMPULSE;
        case kForceModeVelocityChange: return PxForceMode::eVELOCITY_CHANGE;
        case kForceModeAcceleration: return PxForceMode::eACCELERATION;
        default: return PxForceMode::eFORCE;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

const TypeRecord* Rigidbody::GetTypeRecord()
{
    return &kTypeRecordRigidbody;
}

void Rigidbody::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void Rigidbody::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordRigidbody, kAnimatorMoveBuiltin, HandleAnimatorMove, nullptr);
}

// The applied copies start equal to the wanted settings, so a first setter call with an unchanged
// value returns at once. The actor waits for OnLoaded.
Rigidbody::Rigidbody(MemLabel label)
    : Component(label), m_Vehicle(nullptr), m_VehicleHandle(-1), m_DepthNode(this), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f),
      m_UseGravity(true), m_IsKinematic(false), m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0), m_InScene(false), m_ImplicitTensor(true),
      m_ImplicitCenterOfMass(true), m_AppliedCollisionDetection(0), m_DetectCollisions(true), m_AppliedDetectCollisions(true),
      m_KinematicTargetFromTransform(false), m_InterpolationInfo(nullptr)
{
    (void)s_RigidbodyFunctions;
    m_AttachedColliders.MakeHead();
    m_ConcaveColliders.MakeHead();
}

// Collider nodes still linked are let go so that none refers to a dead list head. Releasing the
// actor is the task of CleanupBeforeDestroy, which must run first.
Rigidbody::~Rigidbody()
{
    m_AttachedColliders.UnlinkAll();
    m_ConcaveColliders.UnlinkAll();
    if (m_InterpolationInfo != nullptr)
    {
        m_InterpolationInfo->~RigidbodyInterpolationInfo();
        operator delete(m_InterpolationInfo);
        m_InterpolationInfo = nullptr;
    }
}

void Rigidbody::TellVehicleMass()
{
    if (m_Vehicle != nullptr)
        if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
            vehicles->SetMass(m_Vehicle, m_Mass);
}

// Writes the clamped value back, so the field and the actor agree: a stored 0 becomes 1e-7 and 5e9
// becomes 1e9.
float Rigidbody::ClampedMass()
{
    m_Mass = std::min(std::max(m_Mass, kMinimumMass), kMaximumMass);
    return m_Mass;
}

// If the current actor does not fit addToScene, a new one replaces it and takes over its state. A
// fitting actor is left untouched, and if the kit, the manager or the new actor is unavailable,
// the old one stays.
void Rigidbody::CreateActor(bool addToScene)
{
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    PxPhysics* physics = GetPxPhysics();
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (physics == nullptr || manager == nullptr)
        return;
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(PxU32(manager->GetDefaultSolverIterations()), PxU32(manager->GetDefaultSolverVelocityIterations()));
    actor->setSleepThreshold(manager->GetSleepThreshold());
    actor->userData = this;
    // A replacement actor gets its continuous detection flag here: ReleaseActor marks the wanted
    // mode as applied, so the later call to SetCollisionDetectionMode returns without touching the
    // actor.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != 0);
    if (PxRigidDynamic* old = m_Actor)
    {
        // Everything worth keeping is read before ReleaseActor frees the old actor; the pointer
        // must not be used after that call.
        const PxTransform cmass = old->getCMassLocalPose();
        const PxVec3 tensor = old->getMassSpaceInertiaTensor();
        const PxVec3 linear = old->getLinearVelocity();
        const PxVec3 angular = old->getAngularVelocity();
        PxU32 positionCount = 1, velocityCount = 1;
        old->getSolverIterationCounts(positionCount, velocityCount);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngular = old->getMaxAngularVelocity();
        const float maxDepenetration = old->getMaxDepenetrationVelocity();
        // The pose goes over too, so that colliders re-created below land where the body is.
        const PxTransform pose = old->getGlobalPose();
        // m_InScene must still describe the old actor during this call, because ReleaseActor
        // consults it before removing the actor from its scene.
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = addToScene;
        actor->setGlobalPose(pose, false);
        // A tensor set by hand would be lost with the old actor. Its rotation sits in the
        // centre-of-mass pose, so that part is copied there. A diagonal such as (1, 0, 1) is
        // refused with an error message.
        if (!m_ImplicitTensor)
        {
            PxTransform rotated = actor->getCMassLocalPose();
            rotated.q = cmass.q;
            actor->setCMassLocalPose(rotated);
            TellVehicleMass();
            if (tensor.x > kMinimumInertiaComponent && tensor.y > kMinimumInertiaComponent && tensor.z > kMinimumInertiaComponent)
                actor->setMassSpaceInertiaTensor(tensor);
            else
                ErrorStringObject(kInertiaTensorMessage, GetInstanceID());
        }
        if (!m_ImplicitCenterOfMass)
        {
            PxTransform moved = actor->getCMassLocalPose();
            moved.p = cmass.p;
            actor->setCMassLocalPose(moved);
            UpdateMassDistribution();
            TellVehicleMass();
        }
        // Frozen axes drop the speed they had. With constraints 10 (position X and Z), a velocity
        // of (3, 4, 5) is carried over as (0, 4, 0).
        PxVec3 keptLinear = linear, keptAngular = angular;
        if ((m_Constraints & kFreezePositionX) != 0)
            keptLinear.x = 0;
        if ((m_Constraints & kFreezePositionY) != 0)
            keptLinear.y = 0;
        if ((m_Constraints & kFreezePositionZ) != 0)
            keptLinear.z = 0;
        if ((m_Constraints & kFreezeRotationX) != 0)
            keptAngular.x = 0;
        if ((m_Constraints & kFreezeRotationY) != 0)
            keptAngular.y = 0;
        if ((m_Constraints & kFreezeRotationZ) != 0)
            keptAngular.z = 0;
        // Velocities go on before SetIsKinematic, while the new actor is still dynamic; the kit
        // refuses to set them on a kinematic one.
        actor->setLinearVelocity(keptLinear, true);
        actor->setAngularVelocity(keptAngular, true);
        PxU32 currentPosition = 1, currentVelocity = 1;
        actor->getSolverIterationCounts(currentPosition, currentVelocity);
        actor->setSolverIterationCounts(PxU32(ClampIterations(positionCount)), currentVelocity);
        actor->getSolverIterationCounts(currentPosition, currentVelocity);
        actor->setSolverIterationCounts(currentPosition, PxU32(ClampIterations(velocityCount)));
        actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        ClampedMass();
        // With a hand-set tensor the mass alone is written, so the tensor restored above stays.
        if (m_ImplicitTensor)
            UpdateMassDistribution();
        else
            actor->setMass(m_Mass);
        TellVehicleMass();
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        actor->setMaxAngularVelocity(maxAngular);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        // A first actor has no shapes yet, so the kinematic flag can be set directly, with no
        // colliders to rebuild.
        m_Actor = actor;
        m_InScene = addToScene;
        actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    // The actor enters the scene once its settings are complete; shapes already on it then get
    // their contact report bits refreshed.
    if (addToScene)
    {
        if (PxScene* scene = GetDefaultPxScene())
            scene->addActor(*actor);
        if (GameObject* gameObject = GetGameObjectPtr())
            SupportedMessagesDidChange(gameObject->GetSupportedMessages());
    }
    UpdateInterpolationInfo();
}

// Takes down the shapes first, then the vehicle's wheels, the scene entry and the actor itself.
// Colliders are re-created when m_Actor is already null. The depth node is unlinked in all cases,
// so a body that lives on needs UpdateDepthOrdering again.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        CollectShapeColliders(*m_Actor, colliders);
        dynamic_array<Collider*> wheels(kMemTempAlloc);
        for (Collider* collider : colliders)
            collider->Cleanup();
        if (m_Vehicle != nullptr)
        {
            if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
            {
                const int count = vehicles->GetWheelColliderCount(m_Vehicle);
                for (int i = 0; i < count; ++i)
                    if (Collider* wheel = vehicles->GetWheelCollider(m_Vehicle, i))
                    {
                        wheel->Cleanup();
                        wheels.push_back(wheel);
                    }
            }
        }
        // The second argument wakes bodies that were touching this one, so that nothing resting on
        // it stays asleep in mid-air.
        if (m_InScene)
            if (PxScene* scene = m_Actor->getScene())
                scene->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        if (recreateColliders)
        {
            for (Collider* collider : colliders)
                Collider::CreateIfActiveAndEnabled(*collider, this);
            for (Collider* wheel : wheels)
                Collider::CreateIfActiveAndEnabled(*wheel, this);
        }
        if (m_InterpolationInfo != nullptr)
        {
            m_InterpolationInfo->~RigidbodyInterpolationInfo();
            operator delete(m_InterpolationInfo);
            m_InterpolationInfo = nullptr;
        }
        // The next actor is built from the wanted values, so those now count as applied.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    m_DepthNode.Unlink();
}

void Rigidbody::CleanupBeforeDestroy()
{
    ReleaseActor(false);
    m_AttachedColliders.UnlinkAll();
    m_ConcaveColliders.UnlinkAll();
    Super::CleanupBeforeDestroy();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = std::max(m_Mass, kMinimumMass);
}

// The order matters: the actor must exist before settings are pushed, the settings precede the
// teleport because it treats kinematic bodies differently, and the depth order comes last because
// re-creating the actor unlinks the node.
void Rigidbody::OnLoaded()
{
    Component::OnLoaded();
    const int mode = GetAwakeModeInProgress();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager != nullptr)
        manager->SetBodyTransformInterest(*this, active);
    CreateActor(active);
    // CreateActor leaves a fitting actor alone, yet loading may have changed the fields, so they
    // are pushed here unless bit 0 of the awake mode is set.
    if (m_Actor != nullptr && (mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        ClampedMass();
        if (m_ImplicitTensor)
            UpdateMassDistribution();
        else
            m_Actor->setMass(m_Mass);
        TellVehicleMass();
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationInfo();
    if (active)
        TeleportToTransform();
    if (!m_IsKinematic)
        m_KinematicTargetFromTransform = false;
    if ((mode & kActivateAwake) != 0 && gameObject != nullptr)
    {
        MessageData data = {nullptr, 0, 0};
        gameObject->GetTransform()->SendMessageToSelfAndChildren(kForceRecreateColliderMessage, &data);
    }
    UpdateDepthOrdering();
}

// Trigger pairs are dropped first. CreateActor(false) then swaps the actor for one outside the
// scene that keeps velocities and settings; deactivation mode 2 skips the swap.
void Rigidbody::Deactivate(int deactivationMode)
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
    {
        manager->RemoveTriggerPairsOfRigidbody(*this);
        manager->SetBodyTransformInterest(*this, false);
    }
    if (deactivationMode != 2)
        CreateActor(false);
    m_DepthNode.Unlink();
    Super::Deactivate(deactivationMode);
}

// With an actor, the defaults are applied to the kit as well as to the fields; without one, the
// applied copies are written too, or a later setter call would compare against stale values.
void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    if (m_Actor != nullptr)
    {
        if (m_ImplicitTensor)
            UpdateMassDistribution();
        else
            m_Actor->setMass(1.0f);
        TellVehicleMass();
        m_AngularDrag = 0.05f;
        m_Actor->setAngularDamping(0.05f);
        m_Drag = 0.0f;
        m_Actor->setLinearDamping(0.0f);
        if (m_Constraints != 0)
        {
            WakeUpIfAsleep();
            m_Constraints = 0;
            UpdateMassDistribution();
        }
        SetIsKinematic(false);
        // A sleeping body is not simulated and would hang where it is when gravity returns. This
        // comes after SetIsKinematic(false) because WakeUpIfAsleep ignores kinematic actors.
        if (!m_UseGravity)
            WakeUpIfAsleep();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
        m_UseGravity = true;
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
    }
    m_Interpolate = 0;
}

// The kit does not allow sleep calls on an actor outside a scene, nor waking a kinematic one
// without a target, so both are ruled out before isSleeping is asked.
void Rigidbody::WakeUpIfAsleep()
{
    if (m_Actor == nullptr || m_Actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return;
    if ((m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0 || m_Actor->getScene() == nullptr)
        return;
    if (m_Actor->isSleeping())
        m_Actor->wakeUp();
}

// The kit refuses colliding triangle mesh shapes on a non-kinematic dynamic actor, which fixes the
// order below: becoming kinematic sets the flag before colliders are rebuilt, leaving it rebuilds
// them first and clears the flag last. m_IsKinematic holds the new state from the start, so
// colliders being rebuilt can read it.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // Loading writes the field directly, so the actor's flag is what tells whether a switch is
    // due.
    const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    // The list is copied first, so that rebuilding a collider cannot disturb the walk over it.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    m_AttachedColliders.ForEach([&colliders](Collider* collider) { colliders.push_back(collider); });
    // Concave colliders without a shape may have one on a kinematic body.
    dynamic_array<Collider*> shapeless(kMemTempAlloc);
    if (kinematic)
        m_ConcaveColliders.ForEach([&shapeless](MeshCollider* collider) {
            if (collider->GetShape() == nullptr)
                shapeless.push_back(collider);
        });
    if (colliders.empty() && shapeless.empty())
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    else if (kinematic)
    {
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        if (m_InScene)
        {
            for (Collider* collider : colliders)
                Collider::CreateIfActiveAndEnabled(*collider, nullptr);
            for (Collider* collider : shapeless)
                Collider::CreateIfActiveAndEnabled(*collider, nullptr);
        }
    }
    else
    {
        if (m_InScene)
            for (Collider* collider : colliders)
                Collider::CreateIfActiveAndEnabled(*collider, nullptr);
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    }
    UpdateInterpolationInfo();
    UpdateMassDistribution();
    m_KinematicTargetFromTransform = false;
    // Read back from the actor, so that the field shows the real state if the kit turned the
    // change down.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (!m_IsKinematic)
        WakeUpIfAsleep();
}

// Compares with the applied mode, because loading writes m_CollisionDetection directly: with 2
// loaded over an applied 0, the call still goes through. Without an actor the mode is recorded and
// CreateActor uses it later.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode != 0);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectShapeColliders(*m_Actor, colliders);
    for (Collider* collider : colliders)
        Collider::SetCollisionDetectionFilterMode(*collider, mode);
}

// Uses a wanted and an applied copy like the detection mode. The shapes take the opposite sense, a
// disabled flag, hence the negation.
void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectShapeColliders(*m_Actor, colliders);
    for (Collider* collider : colliders)
        Collider::SetCollisionsDisabledFilterFlag(*collider, !detect);
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationInfo();
}

// The record exists while a mode is chosen, the actor is in a scene and there is a manager. An
// existing record is reused and linked again, so repeated calls do not create a second one.
void Rigidbody::UpdateInterpolationInfo()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (m_Interpolate != 0 && m_InScene && manager != nullptr)
    {
        if (m_InterpolationInfo == nullptr)
        {
            void* memory = operator new(sizeof(RigidbodyInterpolationInfo));
            m_InterpolationInfo = new (memory) RigidbodyInterpolationInfo(this);
        }
        manager->LinkInterpolationInfo(*m_InterpolationInfo);
        return;
    }
    if (m_InterpolationInfo != nullptr)
    {
        m_InterpolationInfo->~RigidbodyInterpolationInfo();
        operator delete(m_InterpolationInfo);
        m_InterpolationInfo = nullptr;
    }
}

void Rigidbody::AddConcaveCollider(PhysicsListNode<MeshCollider>& node)
{
    m_ConcaveColliders.PushFront(node);
}

void Rigidbody::AddAttachedCollider(PhysicsListNode<Collider>& node)
{
    // The head itself is turned away; pushing it into its own list would corrupt the links.
    if (&node == &m_AttachedColliders)
        return;
    m_AttachedColliders.PushFront(node);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t bits = Collider::ContactReportBits(mask);
    if ((mask & MessageMaskBit(kTriggerStayMessage)) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->PromoteTriggerPairsOfRigidbody(*this);
    PxShape* shapes[8];
    const PxU32 count = m_Actor->getNbShapes();
    // Shapes are read in blocks of 8 into a fixed array: 19 shapes take starts 0, 8 and 16, the
    // last returning 3.
    for (PxU32 start = 0; start < count; start += 8)
    {
        const PxU32 got = m_Actor->getShapes(shapes, 8, start);
        for (PxU32 i = 0; i < got; ++i)
        {
            PxFilterData data = shapes[i]->getSimulationFilterData();
            // The low byte is kept and the rest replaced: bits 0x5 over a word of 0x0312 give
            // 0x0512. The other words go back as read.
            data.word0 = (bits << 8) | (data.word0 & 0xFFu);
            shapes[i]->setSimulationFilterData(data);
        }
    }
}

// A kinematic body gets a target and travels there in the next step; the pose itself is set when
// teleport asks for it. Poses within the tolerance are left alone, as setting one would wake the
// body.
void Rigidbody::SyncFromTransform(bool teleport)
{
    if (m_Actor == nullptr)
        return;
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    if (m_IsKinematic)
    {
        PxTransform target;
        // An actor without a pending target reports none, and its current pose is then the one to
        // compare with.
        if (!m_Actor->getKinematicTarget(target))
            target = m_Actor->getGlobalPose();
        if (!PoseEquals(target, position, rotation) && m_InScene)
            m_Actor->setKinematicTarget(KitPose(position, rotation));
        m_KinematicTargetFromTransform = true;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->skip = 1;
    if (teleport && !PoseEquals(m_Actor->getGlobalPose(), position, rotation))
        m_Actor->setGlobalPose(KitPose(position, rotation), true);
}

// Unlike SyncFromTransform, this sets the pose without comparing. A kinematic actor in a scene
// gets the same pose as its target, or an older target could pull it back in the next step.
void Rigidbody::TeleportToTransform()
{
    if (m_Actor == nullptr)
        return;
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    const PxTransform pose = KitPose(transform->GetPosition(), transform->GetRotation());
    if (m_IsKinematic && m_InScene)
    {
        m_Actor->setKinematicTarget(pose);
        m_KinematicTargetFromTransform = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

// The node leaves its old depth before it is linked at the new one. A body outside the scene stays
// unlinked.
void Rigidbody::UpdateDepthOrdering()
{
    m_DepthNode.Unlink();
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (!m_InScene || manager == nullptr || GetGameObjectPtr() == nullptr)
        return;
    manager->AddBodyAtDepth(m_DepthNode, GetGameObjectPtr()->GetTransform()->GetDepth());
}

void Rigidbody::NotifyVehicleShapesChanged()
{
    // A handle of -1 marks a body without a vehicle; the module is told by handle here, not by
    // pointer.
    if (m_VehicleHandle != -1)
        if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
            vehicles->OnShapesChanged(m_VehicleHandle);
}
