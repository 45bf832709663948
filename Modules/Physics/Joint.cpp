// Joint: the shared settings and their kit calls, the world frame and the connected anchor, the
// local frames from the bodies' current poses, the creation finish (actors, frames, break force,
// flags, scales) and the release.
#include "Modules/Physics/Joint.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <limits>

namespace
{
// Keeps the settings common to the joint kinds in fields and mirrors them into one PxJoint while
// that joint exists and is unbroken. A setter stores its value first and then touches the kit, so
// a value given before creation or after a break stays in the field. CreatePhysXJoint of a derived
// class makes the kit joint, and FinishPhysXJoint pushes the stored values, the actor pair and the
// frames into it. UpdateLocalFrames works the frames out from the current Transforms, and
// ReleasePhysXJoint drops the joint and marks the frames for a new computation.
const bool s_JointFunctions = SetEngineClassFunctions(kTypeRecordJoint, nullptr, sizeof(Joint));

PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

PxQuat Kit(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}

// A woken actor: a dynamic, non-kinematic one in a scene that sleeps.
void WakeActor(PxRigidActor* actor)
{
    // The concrete type is checked before the cast, so a static actor or the empty world side
    // returns here. The scene check comes before isSleeping, which the kit allows just for an
    // actor in a scene.
    if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
        return;
    PxRigidDynamic* body = static_cast<PxRigidDynamic*>(actor);
    // The kit does not accept wakeUp on a kinematic actor, so the flag is tested first.
    if ((body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 && body->isSleeping())
        body->wakeUp();
}

Rigidbody* RigidbodyOf(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    // The ID may name an object of another type; the check before the downcast turns that into
    // null, which callers treat as no body.
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRigidbody) ? static_cast<Rigidbody*>(object) : nullptr;
}
}

const TypeRecord* Joint::GetTypeRecord()
{
    return &kTypeRecordJoint;
}

// Infinite break limits mean that load does not break the joint. m_RecomputeFrames starts true so
// that the first FinishPhysXJoint computes the frames even when the kit joint already has the
// right actors.
Joint::Joint(MemLabel label)
    : Component(label), m_Joint(nullptr), m_RecomputeFrames(true), m_Anchor(0, 0, 0), m_Axis(1, 0, 0), m_AutoConfigureConnectedAnchor(true),
      m_ConnectedAnchor(0, 0, 0), m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity()),
      m_EnableCollision(false), m_EnablePreprocessing(true), m_MassScale(1.0f), m_ConnectedMassScale(1.0f)
{
    (void)s_JointFunctions;
}

Joint::~Joint() = default;

// A break leaves m_Joint non-null and raises eBROKEN, so a null test alone is not enough before a
// setting is sent to the kit.
bool Joint::HasWorkingJoint() const
{
    return m_Joint != nullptr && (m_Joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) == 0;
}

bool Joint::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

Rigidbody* Joint::GetOwnRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->GetComponentOfType(&kTypeRecordRigidbody)) : nullptr;
}

Rigidbody* Joint::ResolveConnectedBody() const
{
    return RigidbodyOf(m_ConnectedBody.GetInstanceID());
}

PxRigidActor* Joint::OwnActor() const
{
    Rigidbody* body = GetOwnRigidbody();
    return body != nullptr ? body->GetActor() : nullptr;
}

PxRigidActor* Joint::ConnectedActor() const
{
    Rigidbody* body = ResolveConnectedBody();
    return body != nullptr ? body->GetActor() : nullptr;
}

// The release comes before the base cleanup because it looks up the own Rigidbody through the game
// object to wake it.
void Joint::CleanupBeforeDestroy()
{
    ReleasePhysXJoint();
    Super::CleanupBeforeDestroy();
}

void Joint::Deactivate(int deactivationMode)
{
    ReleasePhysXJoint();
    Super::Deactivate(deactivationMode);
}

void Joint::OnLoaded()
{
    Component::OnLoaded();
    if (IsGameObjectActive())
        CreatePhysXJoint();
    else
        ReleasePhysXJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = GetOwnRigidbody();
    // A joint stored with its own body as the connected one becomes a joint to the world, without
    // the message that SetConnectedBody logs.
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody.SetInstanceID(0);
    // JointClamp turns a negative or NaN scale into 0 and infinity into the largest float;
    // SetMassScale and SetConnectedMassScale store what they are given.
    m_MassScale = JointClamp(m_MassScale, 0.0f, kJointLargestFloat);
    m_ConnectedMassScale = JointClamp(m_ConnectedMassScale, 0.0f, kJointLargestFloat);
}

void Joint::Reset()
{
    Super::Reset();
    m_Anchor = Vector3f(0, 0, 0);
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && TryGetRendererWorldBounds(gameObject, &bounds))
        m_Anchor = Vector3f(0, bounds.GetCenter().y + bounds.GetExtent().y, 0);
    m_Axis = Vector3f(1, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
}

// Setters store their field before calling this, since UpdateLocalFrames reads the fields. Without
// a working joint the value waits for a later frame update.
void Joint::ApplyFrameChange(int kind)
{
    if (IsGameObjectActive() && HasWorkingJoint())
        UpdateLocalFrames(kind);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplyFrameChange(kJointFrameRotations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplyFrameChange(kJointFramePositions);
}

// While auto-configuration is on and the joint works, the frame update overwrites the value stored
// here; turn it off first to keep an anchor of your own.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplyFrameChange(kJointFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplyFrameChange(kJointFrameBoth);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (HasWorkingJoint())
        m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, value);
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The kit takes both limits in one call, so the torque is sent again with the force. Infinity
    // becomes the largest float, while a NaN passes because std::min returns its first argument
    // when the comparison is false.
    if (HasWorkingJoint())
        m_Joint->setBreakForce(std::min(m_BreakForce, kJointLargestFloat), std::min(m_BreakTorque, kJointLargestFloat));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (HasWorkingJoint())
        m_Joint->setBreakForce(std::min(m_BreakForce, kJointLargestFloat), std::min(m_BreakTorque, kJointLargestFloat));
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (!HasWorkingJoint())
        return;
    // The kit flag has the opposite sense, hence the negation. With preprocessing off, a threshold
    // of 1e-8 makes the solver ignore constraint rows whose response is smaller than that.
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (!HasWorkingJoint())
        return;
    m_Joint->setInvMassScale0(scale);
    m_Joint->setInvInertiaScale0(scale);
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (!HasWorkingJoint())
        return;
    m_Joint->setInvMassScale1(scale);
    m_Joint->setInvInertiaScale1(scale);
}

void Joint::SetConnectedBody(int32_t instanceID)
{
    // An unchanged ID skips the self check, yet the joint is still re-applied below. A refused ID
    // leaves the earlier connection in place, and an ID that finds no object is stored all the
    // same.
    if (instanceID != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = GetOwnRigidbody();
        Object* target = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
        if (own != nullptr && target == own)
            ErrorString(kJointConnectsToItselfMessage);
        else
            m_ConnectedBody.SetInstanceID(instanceID);
    }
    if (IsGameObjectActive())
        CreatePhysXJoint();
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    // Both results are cleared first, so the early return hands back zeros rather than the
    // caller's old values.
    linear = angular = Vector3f(0, 0, 0);
    if (m_Joint == nullptr)
        return;
    PxVec3 force, torque;
    m_Joint->getConstraint()->getForce(force, torque);
    linear = Vector3f(force.x, force.y, force.z);
    angular = Vector3f(torque.x, torque.y, torque.z);
}

void Joint::WakeJointActors(PxJoint& joint)
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    joint.getActors(actors[0], actors[1]);
    WakeActor(actors[0]);
    WakeActor(actors[1]);
}

void Joint::ReleasePhysXJoint()
{
    if (m_Joint == nullptr)
        return;
    // The bodies are woken after the joint is gone: one that fell asleep while held would
    // otherwise stay at rest. The cleared pointer makes a second call do nothing.
    m_Joint->release();
    m_Joint = nullptr;
    m_RecomputeFrames = true;
    if (Rigidbody* connected = ResolveConnectedBody())
        connected->WakeUpIfAsleep();
    if (Rigidbody* own = GetOwnRigidbody())
        own->WakeUpIfAsleep();
}

void Joint::BaseJointFrame(const Vector3f& anchor, const Vector3f& axisIn, Vector3f& axis, Vector3f& normal)
{
    // An axis too short to give a direction falls back to x. The axis need not be of unit length,
    // as OrthoNormalize scales it.
    axis = SqrMagnitude(axisIn) < 1e-5f ? Vector3f(1, 0, 0) : axisIn;
    // The anchor (0, 0, 1) with axis x gives (0, -1, 0). An anchor at zero or along the axis gives
    // a zero vector, and OrthoNormalize then has to pick a perpendicular.
    normal = Cross(anchor * -1.0f, axis);
    OrthoNormalize(axis, normal);
}

// The game object must exist, as it is used unchecked; UpdateLocalFrames tests it before calling.
void Joint::GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f localAxis, localNormal;
    BaseJointFrame(m_Anchor, m_Axis, localAxis, localNormal);
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(localAxis);
    normal = transform->TransformDirection(localNormal);
}

// Both inputs must be perpendicular unit vectors, or the three columns do not form a rotation.
Quaternionf Joint::FrameRotation(const Vector3f& a, const Vector3f& n)
{
    Matrix3x3f basis;
    basis.SetAxes(a, n, Cross(a, n));
    Quaternionf q;
    MatrixToQuaternion(Matrix4x4f(basis), q);
    return NormalizeSafe(q);
}

Vector3f Joint::WorldConnectedAnchor(const Vector3f& worldAnchor)
{
    Rigidbody* connected = ResolveConnectedBody();
    const Transform* c = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObjectPtr()->GetTransform() : nullptr;
    // The stored anchor is in the connected body's space, or in world space without one. Writing
    // it here lets GetConnectedAnchor report the automatic value.
    if (m_AutoConfigureConnectedAnchor)
        m_ConnectedAnchor = c != nullptr ? c->InverseTransformPoint(worldAnchor) : worldAnchor;
    return c != nullptr ? c->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::UpdateLocalFrames(int kind)
{
    if (m_Joint == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Vector3f anchorW, axisW, normalW;
    GetWorldJointFrame(anchorW, axisW, normalW);
    // Runs for a change of rotation as well, so an auto-configured connected anchor is refreshed
    // on each update.
    const Vector3f connectedW = WorldConnectedAnchor(anchorW);
    const Transform* t0 = GetGameObjectPtr()->GetTransform();
    Rigidbody* connected = ResolveConnectedBody();
    const Transform* c = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObjectPtr()->GetTransform() : nullptr;

    // Starting from the kit's present pose keeps the half that kind does not ask for.
    PxTransform pose0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
    // A kit actor has a position and a rotation but no scale, so the world offset is turned into
    // the body's axes as a direction instead of being converted as a point.
    if ((kind & kJointFramePositions) != 0)
        pose0.p = Kit(t0->InverseTransformDirection(anchorW - t0->GetPosition()));
    if ((kind & kJointFrameRotations) != 0)
        pose0.q = Kit(FrameRotation(t0->InverseTransformDirection(axisW), t0->InverseTransformDirection(normalW)));
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, pose0);

    PxTransform pose1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    if (c != nullptr)
    {
        if ((kind & kJointFramePositions) != 0)
            pose1.p = Kit(c->InverseTransformDirection(connectedW - c->GetPosition()));
        if ((kind & kJointFrameRotations) != 0)
            pose1.q = Kit(FrameRotation(c->InverseTransformDirection(axisW), c->InverseTransformDirection(normalW)));
    }
    else
    {
        // Without a connected body the second frame is a world pose.
        if ((kind & kJointFramePositions) != 0)
            pose1.p = Kit(connectedW);
        if ((kind & kJointFrameRotations) != 0)
            pose1.q = Kit(FrameRotation(axisW, normalW));
    }
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, pose1);
}

void Joint::FinishPhysXJoint(bool swapBodies)
{
    if (!HasWorkingJoint())
        return;
    m_Joint->setBreakForce(std::min(m_BreakForce, kJointLargestFloat), std::min(m_BreakTorque, kJointLargestFloat));
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    if (HasWorkingJoint())
        SetMassScale(m_MassScale);
    if (HasWorkingJoint())
        SetConnectedMassScale(m_ConnectedMassScale);
    m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, true);

    Rigidbody* own = GetOwnRigidbody();
    if (own == nullptr)
        return;
    // The actor must exist and stand at the Transform's pose before the actor pair is compared and
    // the frames are set.
    own->CreateActor(true);
    own->TeleportToTransform();
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    // swapBodies changes the actor order alone. UpdateLocalFrames writes the own frame to slot 0
    // either way, so a joint that swaps has to exchange the two poses afterwards.
    const int ownIndex = swapBodies ? 1 : 0;
    const int otherIndex = 1 - ownIndex;
    bool changed = false;
    if (actors[ownIndex] != own->GetActor())
    {
        actors[ownIndex] = own->GetActor();
        changed = true;
    }
    PxRigidActor* other = nullptr;
    Rigidbody* connected = ResolveConnectedBody();
    // An inactive connected body counts as the world: other stays null and the joint holds the own
    // body to a fixed place.
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObjectPtr()->IsActive())
    {
        connected->CreateActor(true);
        connected->TeleportToTransform();
        other = connected->GetActor();
    }
    if (actors[otherIndex] != other)
    {
        actors[otherIndex] = other;
        changed = true;
    }
    // Local frames belong to the actors they were computed for, so a new pair needs both halves
    // again.
    if (changed)
    {
        m_Joint->setActors(actors[0], actors[1]);
        UpdateLocalFrames(kJointFrameBoth);
    }
    // Covers a new kit joint that already has the right actors. Later passes with the same pair
    // leave the frames alone, so a body that has moved keeps its original attachment.
    if (m_RecomputeFrames)
    {
        UpdateLocalFrames(kJointFrameBoth);
        m_RecomputeFrames = false;
    }
}
