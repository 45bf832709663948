// Rigidbody2D: the stored form and its repairs, the body's creation, re-typing and destruction,
// the parent links of nested bodies, the pose record, and the motion the step reads.
#include "Modules/Physics2D/Rigidbody2D.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Ties one Box2D body to a component and keeps it in line with the stored settings. OnLoaded
    // creates the body for an active game object and can reapply the settings; Deactivate destroys
    // it, and the destructor handles a body that is still there. Setters such as SetBodyType and
    // SetSimulated store their value first and touch the body only if it exists. Colliders are
    // found through the body's fixtures, joints through its joint edges and nested bodies through
    // the transform tree. The pose record also holds velocities set aside during a pending move.
    Object* ProduceRigidbody2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Rigidbody2D), 16);
        return new (memory) Rigidbody2D(label);
    }

    const bool s_Rigidbody2DFunctions = SetEngineClassFunctions(kTypeRecordRigidbody2D, ProduceRigidbody2D, sizeof(Rigidbody2D),
        Rigidbody2D::InitializeClass, nullptr, nullptr);

    void HandleLayersChanged(Object* receiver, int, MessageData*) { static_cast<Rigidbody2D*>(receiver)->WakeBody(); }
    void HandleAnimatorMoveBuiltin(Object* receiver, int, MessageData* data)
    {
        // The integer in the message is the address of a RootMotionData, so zero means there is no
        // motion to apply.
        if (data != nullptr && data->data != 0)
            static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionData*>(data->data));
    }

    float Clamp(float value, float low, float high) { return ClampPhysics2DValue(value, low, high); }

    Rigidbody2D* RigidbodyOf(GameObject* gameObject)
    {
        return gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->GetComponentOfType(&kTypeRecordRigidbody2D)) : nullptr;
    }

    // Stops at the first rigidbody on each branch, because deeper ones have that body as their
    // nearest parent. For a root with an empty child, then B, then C below B, only B is collected.
    void CollectNearestChildRigidbodies(Transform& transform, dynamic_array<Rigidbody2D*>& out)
    {
        for (Transform* child : transform.GetChildren())
        {
            if (child == nullptr)
                continue;
            if (Rigidbody2D* rigidbody = RigidbodyOf(child->GetGameObjectPtr()))
                out.push_back(rigidbody);
            else
                CollectNearestChildRigidbodies(*child, out);
        }
    }

    Box2DWorld* World() { return GetLayerWorld2D(); }
}

// Values other than dynamic and kinematic become static here, whereas CheckConsistency turns an
// out-of-range type into dynamic.
b2BodyType ToBox2DBodyType(int32_t bodyType)
{
    if (bodyType == kRigidbodyDynamic)
        return b2_dynamicBody;
    if (bodyType == kRigidbodyKinematic)
        return b2_kinematicBody;
    return b2_staticBody;
}

const TypeRecord* Rigidbody2D::GetTypeRecord() { return &kTypeRecordRigidbody2D; }

void Rigidbody2D::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
    {
        table->RegisterMessageHandler(&kTypeRecordRigidbody2D, kLayersChanged, HandleLayersChanged, nullptr);
        table->RegisterMessageHandler(&kTypeRecordRigidbody2D, kAnimatorMoveBuiltin, HandleAnimatorMoveBuiltin, &kTypeRecordRootMotionData);
    }
}

Rigidbody2D::Rigidbody2D(MemLabel label)
    : Component(label)
    , m_Body(nullptr)
    , m_HasCustomCenterOfMass(false)
    , m_CustomCenterOfMass(0.0f, 0.0f)
    , m_HasCustomInertia(false)
    , m_CustomInertia(1.0f)
    , m_FreezeJointX(nullptr)
    , m_FreezeJointY(nullptr)
    , m_ParentRigidbody(nullptr)
{
    // The links hold raw pointers to this component and its pose record, so the object must stay
    // at its address while it is linked.
    m_DepthLink.owner = this;
    m_PoseRecord.m_Owner = this;
    m_PoseRecord.m_Link.owner = &m_PoseRecord;
}

Rigidbody2D::~Rigidbody2D()
{
    // Destroyed without a deactivation (its game object never ran one): the body and the links
    // into the manager's lists must not outlive the component.
    if (m_Body != nullptr)
        if (Box2DWorld* world = World())
        {
            // Destroying a Box2D body frees its fixtures, so colliders must drop their pointers
            // first. A collider with several fixtures is told once for each of them.
            for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                if (Collider2D* collider = GetFixtureCollider(fixture))
                    collider->ForgetFixtures();
            // Joint components let go before the body does, since Box2D deletes joints still
            // attached to a destroyed body and their pointers would dangle.
            DestroyAttachedJoints(true);
            world->DestroyBody(m_Body);
        }
    m_Body = nullptr;
    m_DepthLink.Unlink();
    m_PoseRecord.m_Link.Unlink();
}

// Drops the pointers and list links without calling Box2D, so destroying the body itself is left
// to the caller.
void Rigidbody2D::ForgetBody()
{
    m_Body = nullptr;
    m_FreezeJointX = m_FreezeJointY = nullptr;
    m_DepthLink.Unlink();
    m_PoseRecord.m_Link.Unlink();
}

Transform* Rigidbody2D::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Rigidbody2D::Reset()
{
    Component::Reset();
    // Assigns only the stored-values base: the body, parent link and pose record stay, and a live
    // body doesn't see the defaults until they are applied to it.
    static_cast<Rigidbody2DStoredValues&>(*this) = Rigidbody2DStoredValues();
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    // Out-of-range choices go back to a default rather than to the nearest value: a negative body
    // type becomes dynamic, and so does one beyond static.
    if (m_BodyType > kRigidbodyStatic || m_BodyType < 0)
        m_BodyType = kRigidbodyDynamic;
    // The lower limit keeps the mass above zero; a stored 0 becomes 0.0001.
    m_Mass = Clamp(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, 1000000.0f);
    // Negative scales are allowed, so gravity can push a body upwards.
    m_GravityScale = Clamp(m_GravityScale, -1000000.0f, 1000000.0f);
    if (m_Interpolate > kInterpolateExtrapolate || m_Interpolate < 0)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode > kSleepStartAsleep || m_SleepingMode < 0)
        m_SleepingMode = kSleepStartAwake;
    if (m_CollisionDetection > 1 || m_CollisionDetection < 0)
        m_CollisionDetection = 0;
}

template<typename TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(4);
    // Reading fills this copy, so the component changes only once the whole form has arrived.
    // Starting from the current values also lets writers send them out through the same calls.
    Rigidbody2DStoredValues values = *this;
    PPtr<PhysicsMaterial2D> material(values.m_Material);
    // Remapping concerns references alone, and the material is the only one here, so the plain
    // values are skipped.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_Material");
        if (StoresReferences(transfer))
            m_Material = material.GetInstanceID();
        return;
    }
    else
    {
        transfer.Transfer(values.m_BodyType, "m_BodyType", kReferenceMemberFlag);
        transfer.Transfer(values.m_Simulated, "m_Simulated");
        transfer.Transfer(values.m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(values.m_UseAutoMass, "m_UseAutoMass");
        transfer.Align();
        transfer.Transfer(values.m_Mass, "m_Mass");
        transfer.Transfer(values.m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(values.m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(values.m_GravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(values.m_Interpolate, "m_Interpolate");
        transfer.Transfer(values.m_SleepingMode, "m_SleepingMode");
        transfer.Transfer(values.m_CollisionDetection, "m_CollisionDetection");
        transfer.Transfer(values.m_Constraints, "m_Constraints", kMaskBitsFlag | kReferenceMemberFlag);
        // Only this reader upgrades old data, and the tests overlap: version 1 data passes through
        // both blocks, version 3 data only through the second.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Older data kept the rotation freeze and the kinematic switch as booleans.
            if (transfer.IsStoredVersionAtMost(1))
            {
                // Starts from the present constraint, so a field that isn't found leaves the
                // rotation freeze as it was. The other constraint bits are kept either way.
                bool fixedAngle = (values.m_Constraints & kFreezeRotation) != 0;
                transfer.Transfer(fixedAngle, "m_FixedAngle");
                values.m_Constraints = fixedAngle ? (values.m_Constraints | kFreezeRotation) : (values.m_Constraints & ~kFreezeRotation);
            }
            if (transfer.IsStoredVersionAtMost(3))
            {
                bool isKinematic = values.m_BodyType == kRigidbodyKinematic;
                transfer.Transfer(isKinematic, "m_IsKinematic");
                // The old switch knew two kinds only, so data of version 3 or below comes out as
                // kinematic or dynamic, not static.
                values.m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
            }
        }
        // A stored form that ends early is refused whole: the body keeps what it had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            // The reference was read into its own wrapper, so the copy still holds the old id
            // until this line.
            values.m_Material = material.GetInstanceID();
            static_cast<Rigidbody2DStoredValues&>(*this) = values;
        }
    }
}

template void Rigidbody2D::Transfer(StreamWriteTransfer& transfer);
template void Rigidbody2D::Transfer(StreamReadTransfer& transfer);
template void Rigidbody2D::Transfer(PPtrRemapTransfer& transfer);
template void Rigidbody2D::Transfer(TypeTreeBuildTransfer& transfer);
template void Rigidbody2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

void Rigidbody2D::CreateBody()
{
    Box2DWorld* world = World();
    // An existing body is kept, which makes repeated calls harmless; without a world the component
    // simply stays without a body.
    if (m_Body != nullptr || world == nullptr)
        return;
    b2BodyDef def;
    def.type = ToBox2DBodyType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.enabled = m_Simulated;
    def.gravityScale = m_GravityScale;
    // A static body starts asleep whatever the sleeping mode says; the mode counts only for the
    // other two types.
    if (m_BodyType == kRigidbodyStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kSleepNeverSleep;
        def.awake = m_SleepingMode != kSleepStartAsleep;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = GetTransformPtr();
    // Without an active game object and a transform, the definition keeps Box2D's default pose at
    // the origin with angle 0.
    if (gameObject != nullptr && gameObject->IsActive() && transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // The record keeps the full 3D pose, while the body takes only x, y and the angle about z.
        m_PoseRecord.m_CurrentPose = Pose2D{position, rotation};
        def.position.Set(position.x, position.y);
        // Box2D wants radians: a quarter turn about z has z and w near 0.7071 and gives about
        // 1.5708.
        def.angle = QuaternionToAngle2D(rotation.z, rotation.w);
    }
    // The mass reset inside the creation asks this component for its settings.
    m_Body = world->CreateBody(def, this, this);
    // The record's poses, the manager's lists and the parent link are set up only for a body that
    // really exists.
    if (m_Body == nullptr)
        return;
    // Copies the current pose into the other two, so it has to follow the assignment from the
    // transform above.
    ResetPoses(true);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->AddBody(*this);
        manager->SetBodyTransformInterest(*this, true);
    }
    RecomputeParentRigidbody(nullptr);
}

void Rigidbody2D::OnLoaded()
{
    Component::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    GameObject* gameObject = GetGameObjectPtr();
    // Creation comes first because the steps below act on the body; an inactive object gets none,
    // and they then mainly tidy the stored values.
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        CreateBody();
    // Reapplies the settings only when none of these three bits is set: mode 0 enters, mode 2
    // doesn't.
    if ((mode & (1 | 2 | 4)) == 0)
    {
        SetSimulated(m_Simulated, false);
        // The type is compared with itself here, so without the force flag SetBodyType would
        // return before doing anything to the body.
        SetBodyType(m_BodyType, true);
        if (!m_UseAutoMass)
            m_Mass = Clamp(m_Mass, 0.0001f, 1000000.0f);
        ResetMass();
        m_LinearDrag = Clamp(m_LinearDrag, 0.0f, 1000000.0f);
        // During a pending move the damping is left alone; FinishMovePosition sets it from
        // m_LinearDrag when the move ends.
        if (m_Body != nullptr && !m_PoseRecord.m_MovePositionPending)
            m_Body->SetLinearDamping(m_LinearDrag);
        m_AngularDrag = Clamp(m_AngularDrag, 0.0f, 1000000.0f);
        // The same holds for rotation, where FinishMoveRotation puts the drag back.
        if (m_Body != nullptr && !m_PoseRecord.m_MoveRotationPending)
            m_Body->SetAngularDamping(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        ResetPoses(true);
        if (m_Body != nullptr)
            m_Body->SetBullet(m_CollisionDetection == 1);
        SetSleepMode(m_SleepingMode);
        if (m_Body != nullptr)
        {
            if (m_SleepingMode == kSleepNeverSleep)
                WakeBody();
            else if ((mode & kActivateAwake) != 0)
                m_Body->SetAwake(!(m_SleepingMode == kSleepStartAsleep || m_BodyType == kRigidbodyStatic));
        }
    }
    if ((mode & kInstantiateOrCreateFromCodeAwake) != 0)
    {
        ReattachCollidersInChildren();
        RelinkChildRigidbodies(false);
    }
    if (mode == 0 || (mode & (kInstantiateOrCreateFromCodeAwake | kAnimationBindingAwake)) != 0)
    {
        // Passing the stored id again changes nothing in the field; the call is there to make the
        // attached colliders apply their material.
        SetSharedMaterial(m_Material);
        RefreshColliderContacts();
        RecomputeParentRigidbody(nullptr);
    }
}

void Rigidbody2D::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    Box2DWorld* world = World();
    if (m_Body == nullptr)
        return;
    // Children look for a new parent with this component excluded, so they link to the next body
    // above it or to none.
    if (deactivationMode != 2)
        RelinkChildRigidbodies(true);
    // Collected up front, because rebuilding or destroying shapes changes the fixture list that
    // would otherwise be walked.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    GameObject* gameObject = GetGameObjectPtr();
    // An active game object here means its colliders live on, so they are rebuilt rather than
    // stripped of their shapes.
    const bool stillActive = gameObject != nullptr && gameObject->IsActive();
    for (Collider2D* collider : colliders)
    {
        if (stillActive)
            collider->Recreate(this);
        else
            collider->DestroyShapes(kDestroyShapesDeactivate, deactivationMode != 2);
    }
    ReapplyConstraints(true);
    // Joints must go before the body, for Box2D deletes whatever is still attached when it
    // destroys one.
    DestroyAttachedJoints(deactivationMode == 1 || deactivationMode == 2);
    if (world != nullptr)
        world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->RemoveBody(*this);
        manager->SetBodyTransformInterest(*this, false);
    }
}

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    // Compared before the store, since afterwards the old type is gone. The new type is kept even
    // without a body, and CreateBody uses it later.
    const bool changed = type != m_BodyType;
    m_BodyType = type;
    if (m_Body == nullptr || (!changed && !force))
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // Contacts are reset for the whole set before the first collider is rebuilt.
    for (Collider2D* collider : colliders)
        if (manager != nullptr)
            manager->ResetContactsOf(collider);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    if (Box2DWorld* world = World())
        world->SetType(m_Body, ToBox2DBodyType(type));
    ResetPoses(true);
    // Pending moves end under the new type: a body that became static drops the saved velocity,
    // while another type gets it back.
    FinishMovePosition();
    FinishMoveRotation();
    ReapplyConstraints(false);
    RefreshColliderContacts();
    RecomputeParentRigidbody(nullptr);
}

void Rigidbody2D::SetSimulated(bool simulated, bool syncPose)
{
    m_Simulated = simulated;
    Box2DWorld* world = World();
    if (m_Body == nullptr || world == nullptr)
        return;
    // Only a caller that asks for it takes the pose from the transform; OnLoaded passes false and
    // leaves the body where it is.
    if (simulated && syncPose)
    {
        ResetPoses(true);
        FinishMovePosition();
        FinishMoveRotation();
        if (Transform* transform = GetTransformPtr())
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            // The body is placed before it is switched on, so it enters the simulation at the
            // transform's pose and not at its old one.
            world->SetTransform(m_Body, b2Vec2(position.x, position.y), QuaternionToAngle2D(rotation.z, rotation.w));
        }
    }
    world->SetActive(m_Body, simulated);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool value)
{
    // The value isn't compared with the old one, so setting the same value again still rebuilds
    // the colliders.
    m_UseFullKinematicContacts = value;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    RefreshColliderContacts();
}

void Rigidbody2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material = materialInstanceID;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return 0;
    // Results are appended: entries already in the list are neither sorted nor counted in the
    // return value.
    const size_t start = out.size();
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = GetFixtureCollider(fixture))
            out.push_back(collider);
    // Duplicates must be neighbours for std::unique to drop them. Fixtures of colliders A, B, A
    // sort to A, A, B and leave 2. The order follows addresses, so it can differ between runs.
    std::sort(out.begin() + start, out.end());
    out.erase(std::unique(out.begin() + start, out.end()), out.end());
    return int(out.size() - start);
}

int Rigidbody2D::GetAttachedColliderCount() const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return GetAttachedColliders(colliders);
}

void Rigidbody2D::RefreshColliderContacts()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (GetAttachedColliders(colliders) == 0)
        return;
    for (Collider2D* collider : colliders)
    {
        // Disabled colliders, those used by an effector and those without shapes keep their
        // contacts as they are.
        if (!collider->GetEnabled() || collider->m_UsedByEffector || collider->GetShapeCount() == 0)
            continue;
        collider->RefilterContacts();
        // A static body can't be awake itself, so the bodies touching it are woken instead.
        if (m_BodyType == kRigidbodyStatic)
            collider->WakeContactingBodies();
    }
    WakeBody();
}

// Looks at the object itself and then up the tree, returning the nearest rigidbody on an active
// object. An excluded or inactive one is passed over and the search goes on above it.
Rigidbody2D* Rigidbody2D::FindAttachedRigidbody(GameObject* gameObject, const Rigidbody2D* excluded)
{
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody2D* own = RigidbodyOf(gameObject);
    if (own != nullptr && own != excluded && gameObject->IsActive())
        return own;
    Transform* transform = gameObject->GetTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        GameObject* parentObject = parent->GetGameObjectPtr();
        Rigidbody2D* rigidbody = RigidbodyOf(parentObject);
        if (rigidbody != nullptr && rigidbody != excluded && parentObject->IsActive())
            return rigidbody;
    }
    return nullptr;
}

void Rigidbody2D::RecomputeParentRigidbody(const Rigidbody2D* excluded)
{
    // Cleared first, so a static body, or one with no rigidbody above it, ends up without a
    // parent.
    m_ParentRigidbody = nullptr;
    if (m_BodyType == kRigidbodyStatic)
        return;
    Transform* transform = GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* rigidbody = RigidbodyOf(parent->GetGameObjectPtr());
        if (rigidbody != nullptr && rigidbody != excluded)
        {
            m_ParentRigidbody = rigidbody;
            return;
        }
    }
}

void Rigidbody2D::RelinkChildRigidbodies(bool excludeSelf)
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    dynamic_array<Rigidbody2D*> children(kMemTempAlloc);
    CollectNearestChildRigidbodies(*transform, children);
    // Self is excluded while this component is going away; otherwise the children may link to it
    // again.
    for (Rigidbody2D* child : children)
        child->RecomputeParentRigidbody(excludeSelf ? this : nullptr);
}

void Rigidbody2D::ReattachCollidersInChildren()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = GetTransformPtr();
    if (gameObject == nullptr || transform == nullptr)
        return;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(transform);
    // An explicit stack replaces recursion, so a deep hierarchy costs list space and not call
    // depth.
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        GameObject* owner = current->GetGameObjectPtr();
        // Skipping an inactive object also skips its whole subtree, since its children are pushed
        // only further down.
        if (owner == nullptr || !owner->IsActive())
            continue;
        for (size_t c = 0; c < owner->GetComponentCount(); ++c)
        {
            Component* component = owner->GetComponentAtIndex(c);
            if (component != nullptr && component->Is<Collider2D>() && static_cast<Collider2D*>(component)->GetEnabled())
                static_cast<Collider2D*>(component)->SetAttachedRigidbody(this);
        }
        for (Transform* child : current->GetChildren())
            if (child != nullptr)
                pending.push_back(child);
    }
}

namespace
{
    // The joint components on a body's joint edges; the freeze joints carry no user data.
    void CollectAttachedJoints(b2Body* body, dynamic_array<Joint2D*>& out)
    {
        // Box2D lists a joint on both of its bodies, so joints whose component sits on another
        // game object are found too.
        for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
            if (Joint2D* joint = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
                out.push_back(joint);
    }
}

void Rigidbody2D::DestroyAttachedJoints(bool destroying)
{
    if (m_Body == nullptr)
        return;
    // Destroying a joint unlinks its edge, so the components are gathered before the first one is
    // destroyed.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectAttachedJoints(m_Body, joints);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(destroying);
}

void Rigidbody2D::RecreateAttachedJoints()
{
    if (m_Body == nullptr)
        return;
    // Gathered first for the same reason: recreating a joint changes the edge list.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectAttachedJoints(m_Body, joints);
    for (Joint2D* joint : joints)
        joint->RecreateJoint(false);
}

void Rigidbody2D::ResetAfterNonFinitePose()
{
    Box2DWorld* world = World();
    if (m_Body == nullptr || world == nullptr)
        return;
    world->SetTransform(m_Body, b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        // Without this, the old motion would carry on from the origin in the next step.
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    // Comes after the move, so the joints are set up from the new pose.
    RecreateAttachedJoints();
}

void Rigidbody2D::WakeBody()
{
    if (m_Body == nullptr)
        return;
    // Also puts a static body to sleep, so callers needn't check the type.
    m_Body->SetAwake(m_Body->GetType() != b2_staticBody);
}

void Rigidbody2D::SetDragBehaviour(bool dragging)
{
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        for (Collider2D* collider : colliders)
            manager->ResetContactsOf(collider);
    // Only the Box2D type changes. m_BodyType stays dynamic, which lets a later call with false
    // pass the check above and restore it.
    if (Box2DWorld* world = World())
        world->SetType(m_Body, dragging ? b2_kinematicBody : ToBox2DBodyType(m_BodyType));
}

void Rigidbody2D::ResetPoses(bool all)
{
    m_PoseRecord.m_HasPreviousPose = false;
    // Assigned from right to left: the current pose goes to the transform pose and then to the
    // previous one. Without the flag, only the mark for a previous pose is cleared.
    if (all)
        m_PoseRecord.m_PreviousPose = m_PoseRecord.m_TransformPose = m_PoseRecord.m_CurrentPose;
}

void Rigidbody2D::KeepPreviousPose()
{
    m_PoseRecord.m_HasPreviousPose = true;
    // The previous pose is what the transform last showed, not the body's current pose.
    m_PoseRecord.m_PreviousPose = m_PoseRecord.m_TransformPose;
}

void Rigidbody2D::FinishMovePosition()
{
    if (!m_PoseRecord.m_MovePositionPending)
        return;
    // Cleared before the body check, so a move left over from a destroyed body doesn't stay
    // pending.
    m_PoseRecord.m_MovePositionPending = false;
    if (m_Body == nullptr)
        return;
    if (m_BodyType != kRigidbodyStatic)
    {
        // Gives the body back the velocity it had set aside for the move; a static body has none
        // to restore.
        const Vector2f saved = m_PoseRecord.m_SavedVelocity;
        m_Body->SetLinearVelocity(b2Vec2(saved.x, saved.y));
    }
    // The drag is restored for static bodies too, so it is right if the type changes later.
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::FinishMoveRotation()
{
    if (!m_PoseRecord.m_MoveRotationPending)
        return;
    m_PoseRecord.m_MoveRotationPending = false;
    if (m_Body == nullptr)
        return;
    // A body with fixed rotation must not get its old spin back, though its damping is still
    // restored.
    if (m_BodyType != kRigidbodyStatic && !m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(m_PoseRecord.m_SavedAngularVelocity);
    m_Body->SetAngularDamping(m_AngularDrag);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    // While a move is pending, the body's own velocity belongs to the move, so the saved one is
    // reported.
    if (m_PoseRecord.m_MovePositionPending)
        return m_PoseRecord.m_SavedVelocity;
    const b2Vec2& velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    // Both sources are in radians per second, so one conversion serves them: 2 becomes about
    // 114.59 degrees per second.
    const float radians = m_PoseRecord.m_MoveRotationPending ? m_PoseRecord.m_SavedAngularVelocity : m_Body->GetAngularVelocity();
    return radians * 57.29578f;
}

void Rigidbody2D::SetSleeping(bool sleep)
{
    if (m_Body == nullptr)
        return;
    // A static body is put to sleep whatever the argument; for the others, false wakes the body.
    m_Body->SetAwake(!(sleep || m_Body->GetType() == b2_staticBody));
}

