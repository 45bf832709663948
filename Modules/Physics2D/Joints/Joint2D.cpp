// Joint2D: body resolution, the library joint's creation and destruction, the stored form, break
// thresholds and reactions shared by every 2D joint kind.
#include "Modules/Physics2D/Joints/Joint2D.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <type_traits>

namespace
{
    // Ties the lifetime of one library joint to the state of its component. A change such as a new
    // connected body, activation or loading goes through DestroyJoint and then
    // CreateJointIfActive, which calls the kind's CreateJoint; the kind fills a definition and
    // hands it back to CreateJointFromDefinition. That order matters because creation overwrites
    // m_Joint. The break thresholds decide whether the joint is linked into the manager's list.
    // This class is abstract, so its own factory yields null.
    Object* ProduceNoJoint2D(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_Joint2DFunctions =
        SetEngineClassFunctions(kTypeRecordJoint2D, ProduceNoJoint2D, sizeof(Joint2D), Joint2D::InitializeClass, nullptr, nullptr);

    // The enabled test lives here and not in MayCreateJoint, so code that calls CreateJoint
    // directly skips it.
    bool IsEnabledOnActiveObject(const Joint2D& joint)
    {
        GameObject* gameObject = joint.GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActive() && joint.GetEnabled();
    }

    // A body created asleep by its start-asleep setting stays asleep; a static body is never awake.
    void WakeJointBody(b2Body* body)
    {
        if (body == nullptr || Box2DWorld::GetStartAsleep(body))
            return;
        body->SetAwake(body->GetType() != b2_staticBody);
    }
}

const TypeRecord* Joint2D::GetTypeRecord() { return &kTypeRecordJoint2D; }

// GetType is virtual, so this yields the name of the concrete kind.
const char* GetJoint2DClassName(const Joint2D& joint) { return joint.GetType()->className; }

void Joint2D::InitializeClass()
{
    // Older data names the collision flag for what the library calls it.
    RegisterFieldRenameForDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

Joint2D::Joint2D(MemLabel label) : Behaviour(label), m_JointCreated(false), m_LastConnectedRigidBody(0), m_Joint(nullptr)
{
    // The link needs the BreakableJoint2D view of this object. With several bases that address can
    // differ from the Joint2D one, so the cast must stay typed.
    m_BreakableLink.owner = static_cast<BreakableJoint2D*>(this);
}

Joint2D::~Joint2D()
{
    // The list refers to this object through the link, so it has to leave the list before its
    // memory goes.
    m_BreakableLink.Unlink();
}

void Joint2D::Reset()
{
    Behaviour::Reset();
    static_cast<Joint2DStoredValues&>(*this) = Joint2DStoredValues();
    // Cleared along with the stored reference, so the next load does not mistake the reset for a
    // change of body.
    m_LastConnectedRigidBody = 0;
}

// INFINITY passes through unchanged, and UpdateBreakableRegistration treats it as unbreakable.
void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // NaN compares false and stays as it is.
    if (m_BreakForce < 0.0f)
        m_BreakForce = 0.0f;
    if (m_BreakTorque < 0.0f)
        m_BreakTorque = 0.0f;
}

template<typename TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(4);
    // A kind without a connected body hides both fields from editors.
    const uint32_t connectedFlags = SupportsConnectedBody() ? 0u : 1u;
    // Fields are read into a copy, so a failed read cannot leave the component partly updated.
    Joint2DStoredValues values = *this;
    PPtr<Rigidbody2D> connected(values.m_ConnectedRigidBody);
    // Remapping concerns object references alone, so this branch visits the one reference and
    // leaves the flag and thresholds out.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.PushMetaFlags(connectedFlags);
        transfer.Transfer(connected, "m_ConnectedRigidBody");
        transfer.PopMetaFlags();
        if (StoresReferences(transfer))
            m_ConnectedRigidBody = connected.GetInstanceID();
    }
    else
    {
        transfer.Transfer(values.m_EnableCollision, "m_EnableCollision", connectedFlags);
        transfer.Align();
        transfer.Transfer(connected, "m_ConnectedRigidBody", connectedFlags);
        transfer.Transfer(values.m_BreakForce, "m_BreakForce");
        transfer.Transfer(values.m_BreakTorque, "m_BreakTorque");
        // A stored form that ends early is refused whole: the joint keeps what it had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            // The reference was read through a separate PPtr, so its id must go into the copy
            // before the copy is committed.
            values.m_ConnectedRigidBody = connected.GetInstanceID();
            static_cast<Joint2DStoredValues&>(*this) = values;
        }
    }
}

template void Joint2D::Transfer(StreamWriteTransfer& transfer);
template void Joint2D::Transfer(StreamReadTransfer& transfer);
template void Joint2D::Transfer(PPtrRemapTransfer& transfer);
template void Joint2D::Transfer(TypeTreeBuildTransfer& transfer);
template void Joint2D::Transfer(TypeTreeReadTransfer& transfer);

Rigidbody2D* Joint2D::GetAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordRigidbody2D) : nullptr;
    return component != nullptr ? static_cast<Rigidbody2D*>(component) : nullptr;
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    if (m_ConnectedRigidBody == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(m_ConnectedRigidBody);
    // An id can resolve to an object of another type, so the type is checked before the downcast.
    return object != nullptr && object->Is<Rigidbody2D>() ? static_cast<Rigidbody2D*>(object) : nullptr;
}

// Creates the body on demand, so a joint can be built before its rigidbody has made one. One joint
// creation may come through here more than once, so CreateBody has to accept a body that already
// exists.
b2Body* Joint2D::GetAttachedBody() const
{
    Rigidbody2D* rigidbody = GetAttachedRigidbody();
    if (rigidbody == nullptr)
        return nullptr;
    rigidbody->CreateBody();
    return rigidbody->GetBody();
}

b2Body* Joint2D::GetConnectedBody() const
{
    if (Rigidbody2D* rigidbody = GetConnectedRigidbody())
    {
        rigidbody->CreateBody();
        return rigidbody->GetBody();
    }
    // Reached for an empty reference and also for one that does not resolve to a Rigidbody2D; in
    // both cases the joint is anchored to the world.
    return GetGroundBody2D();
}

bool Joint2D::MayCreateJoint() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A joint without its own body has nothing to hold: no library joint, no message.
    if (GetAttachedRigidbody() == nullptr)
        return false;
    // An unresolved reference passes this test and leads to the ground body, whereas a resolved
    // body on an inactive object blocks creation.
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* connectedObject = connected->GetGameObjectPtr();
        if (connectedObject == nullptr || !connectedObject->IsActive())
            return false;
    }
    return true;
}

// Expects m_Joint to be null already, since the pointer is overwritten without destroying an
// earlier joint. The kind must have filled its own fields in def; the bodies, user data and
// collision flag are set here.
void Joint2D::CreateJointFromDefinition(b2JointDef& def)
{
    GameObject* gameObject = GetGameObjectPtr();
    Box2DWorld* world = GetLayerWorld2D();
    if (gameObject == nullptr || !gameObject->IsActive() || world == nullptr)
        return;
    b2Body* own = GetAttachedBody();
    b2Body* connected = GetConnectedBody();
    if (own == nullptr || connected == nullptr)
        return;
    // The library asserts that the two bodies differ, so a reference back to the own rigidbody
    // ends in a warning and no joint.
    if (own == connected)
    {
        char text[512];
        std::snprintf(text, sizeof(text), kJoint2DConnectsToItselfMessage, gameObject->GetName());
        ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    const bool connectedIsA = UsesConnectedBodyAsBodyA();
    def.bodyA = connectedIsA ? connected : own;
    def.bodyB = connectedIsA ? own : connected;
    // Stored as a Joint2D pointer, so code reading it back must cast to Joint2D and not straight
    // to another base or a kind.
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    def.collideConnected = m_EnableCollision;
    // The layer refuses (and reports) a locked world: joints change only between steps.
    m_Joint = world->CreateJoint(def);
    if (m_Joint == nullptr)
        return;
    WakeJointBody(own);
    WakeJointBody(connected);
    UpdateBreakableRegistration();
    m_JointCreated = true;
}

// The base ignores the flag, which matters to kinds that keep state between joints, such as the
// hinge's reference angle. An override must read what it needs from m_Joint before calling this.
// Calling it without a joint does nothing.
void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    m_JointCreated = false;
    if (Box2DWorld* world = GetLayerWorld2D())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::CreateJointIfActive()
{
    if (IsEnabledOnActiveObject(*this))
        CreateJoint();
}

void Joint2D::RecreateJoint(bool connectedBodyChanged)
{
    DestroyJoint(connectedBodyChanged);
    CreateJointIfActive();
}

// Either finite threshold is enough for registration: force 50 with torque INFINITY links the
// joint, and setting force back to INFINITY removes it. The IsLinked test prevents a second
// insertion.
void Joint2D::UpdateBreakableRegistration()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    if (m_BreakForce == INFINITY && m_BreakTorque == INFINITY)
        manager->RemoveBreakableJoint(m_BreakableLink);
    else if (!m_BreakableLink.IsLinked())
        manager->AddBreakableJoint(m_BreakableLink);
}

void Joint2D::SetConnectedBody(int32_t instanceID)
{
    if (!SupportsConnectedBody())
    {
        char text[256];
        std::snprintf(text, sizeof(text), kJoint2DConnectedBodyRefusedMessage, GetJoint2DClassName(*this));
        ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // Both ids change together, so a later OnLoaded sees no difference and does not discard the
    // hinge's reference angle again.
    m_ConnectedRigidBody = m_LastConnectedRigidBody = instanceID;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    // Passes true even when the same id is set again, so a hinge measures a new reference angle.
    DestroyJoint(true);
    CreateJointIfActive();
}

void Joint2D::SetEnableCollision(bool value)
{
    if (!SupportsConnectedBody())
    {
        char text[256];
        std::snprintf(text, sizeof(text), kJoint2DEnableCollisionRefusedMessage, GetJoint2DClassName(*this));
        ReportLogEntry(text, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_EnableCollision = value;
    // The library fixes the collision flag at creation, so the joint is rebuilt. Passing false
    // lets a hinge keep its zero angle.
    DestroyJoint(false);
    CreateJointIfActive();
}

// A value of -5 is stored as 0, which is finite and so registers the joint as breakable.
void Joint2D::SetBreakForce(float value)
{
    m_BreakForce = value < 0.0f ? 0.0f : value;
    UpdateBreakableRegistration();
}

void Joint2D::SetBreakTorque(float value)
{
    m_BreakTorque = value < 0.0f ? 0.0f : value;
    UpdateBreakableRegistration();
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorqueValue(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

float Joint2D::GetReactionForceMagnitude(float timeStep) const
{
    const Vector2f force = GetReactionForce(timeStep);
    return std::sqrt(force.x * force.x + force.y * force.y);
}

namespace
{
    float FixedTimeStep()
    {
        TimeManager* time = GetTimeManagerIfPresent();
        // Without a time manager the step falls back to 0.02 seconds.
        return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    }
}

Vector2f Joint2D::GetFixedStepReactionForce() const { return GetReactionForce(FixedTimeStep()); }

float Joint2D::GetFixedStepReactionTorque() const { return GetReactionTorqueValue(FixedTimeStep()); }

void Joint2D::OnLoaded()
{
    Behaviour::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    if (mode == 0 || (mode & kInstantiateOrCreateFromCodeAwake) != 0)
    {
        // Cleared by hand because DestroyJoint returns early, leaving the flag alone, when there
        // is no joint.
        m_JointCreated = false;
        // Compares the reference with the one last applied: 12 against 12 keeps a hinge's
        // reference angle, while 12 against 20 drops it. The last id is therefore updated after
        // this call.
        DestroyJoint(m_LastConnectedRigidBody != m_ConnectedRigidBody);
        CreateJointIfActive();
        m_LastConnectedRigidBody = m_ConnectedRigidBody;
        // Instantiated objects and ones created from code stop after the rebuild; mode 0 also
        // refreshes the contacts of both bodies.
        if (mode == 0)
        {
            if (Rigidbody2D* own = GetAttachedRigidbody())
                own->RefreshColliderContacts();
            if (Rigidbody2D* connected = GetConnectedRigidbody())
                if (GameObject* connectedObject = connected->GetGameObjectPtr())
                    if (Component* body = connectedObject->GetComponentOfType(&kTypeRecordRigidbody2D))
                        static_cast<Rigidbody2D*>(body)->RefreshColliderContacts();
        }
        return;
    }
    // Other modes build nothing here. Recording the id makes the loaded reference the baseline for
    // the next comparison.
    m_LastConnectedRigidBody = m_ConnectedRigidBody;
}

void Joint2D::AddToManager()
{
    // OnLoaded may have built a joint already, so it is removed first to avoid overwriting its
    // pointer. False keeps a hinge's reference angle across disabling and enabling.
    DestroyJoint(false);
    CreateJointIfActive();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint(false);
}

void Joint2D::Deactivate(int deactivationMode)
{
    m_JointCreated = false;
    // Modes 1 and 2 make a hinge forget its reference angle, while other modes let it survive
    // until the joint returns. The joint goes before the base class deactivates.
    DestroyJoint(deactivationMode == 1 || deactivationMode == 2);
    Behaviour::Deactivate(deactivationMode);
}
