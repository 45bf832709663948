// Collider: the shape's actor (a rigidbody's or a static one of its own), its flags and filter
// data, enabling and activation, the ignore list and the single-collider queries.
#include "Modules/Physics/Collider.h"

#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Slot i + 1 names collider i; freed slots are reused.
dynamic_array<Collider*>& HandleTable()
{
    // Function-local, so the table is built on first use, whenever the first collider is
    // constructed. AcquireHandle appends to it and nothing shrinks it, so a handle given out stays
    // inside its range.
    static dynamic_array<Collider*> s_Table(kMemPhysics);
    return s_Table;
}
dynamic_array<PxU32>& FreeHandles()
{
    static dynamic_array<PxU32> s_Free(kMemPhysics);
    return s_Free;
}

// Takes the most recently freed slot first and grows the table only when none is free. With an
// empty table the first collider lands in slot 0 and gets handle 1; freeing handle 2 and
// constructing another collider hands out 2 again.
PxU32 AcquireHandle(Collider* collider)
{
    if (!FreeHandles().empty())
    {
        const PxU32 handle = FreeHandles().back();
        FreeHandles().pop_back();
        HandleTable()[handle - 1] = collider;
        return handle;
    }
    HandleTable().push_back(collider);
    return PxU32(HandleTable().size());
}

void ReleaseHandle(PxU32 handle)
{
    // Handle 0 names no collider, and a value past the end has no slot, so neither may reach the
    // free list.
    if (handle == 0 || handle > HandleTable().size())
        return;
    // Clearing the slot makes ReadFilterIdentity return null for filter data that still carries
    // this handle, until a new collider takes the slot over.
    HandleTable()[handle - 1] = nullptr;
    FreeHandles().push_back(handle);
}

void HandleLayersChanged(Object* receiver, int, MessageData*)
{
    Collider::UpdateLayerInFilterData(*static_cast<Collider*>(receiver));
}

// Goes straight to Create because Recreate would return early for a collider that has no shape
// yet. Inactive objects and disabled colliders are left alone.
void HandleForceRecreate(Object* receiver, int, MessageData*)
{
    Collider* collider = static_cast<Collider*>(receiver);
    GameObject* gameObject = collider->GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled())
        collider->Create(nullptr);
}

// The initializer runs for its side effect: it records the type's size and InitializeClass, which
// later registers the message handlers. The constructor mentions the constant only to keep it
// referenced.
const bool s_ColliderFunctions = SetEngineClassFunctions(kTypeRecordCollider, nullptr, sizeof(Collider), Collider::InitializeClass);

// May load the asset as a side effect. The type check guards the static_cast, so an id that
// resolves to another kind of object gives null, just like id 0 or a missing object.
PhysicMaterial* ResolveMaterial(const PPtr<PhysicMaterial>& reference)
{
    const int32_t id = reference.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = FindOrLoadObject(id);
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordPhysicMaterial) ? static_cast<PhysicMaterial*>(object) : nullptr;
}

// Fallback for colliders without a usable material. The result stays null when the kit is not
// running or holds no material.
PxMaterial* FirstKitMaterial()
{
    PxPhysics* physics = GetPxPhysics();
    PxMaterial* first = nullptr;
    if (physics != nullptr)
        physics->getMaterials(&first, 1, 0);
    return first;
}

PxTransform ToKitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return PxTransform(PxVec3(position.x, position.y, position.z), PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

// A body's actor carries its Rigidbody in userData, while the static actors made in FinalizeCreate
// carry null. This difference is how the rest of the class tells a shared actor from one the
// collider owns.
Rigidbody* RigidbodyOfActor(const PxRigidActor* actor)
{
    return actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

// Writes back the value just read, so the data stays the same; the call is made for what the
// setter itself triggers in the kit when an ignore list changes.
void RewriteSimulationFilterData(PxShape* shape)
{
    if (shape != nullptr)
        shape->setSimulationFilterData(shape->getSimulationFilterData());
}
}

void WriteFilterIdentity(const Collider* collider, PxU32& word1, PxU32& word3)
{
    word1 = collider != nullptr ? collider->GetFilterHandle() : 0;
    word3 = 0;
}

Collider* ReadFilterIdentity(PxU32 word1, PxU32 word3)
{
    // Rejects the null handle, a nonzero word 3 and handles beyond the table before indexing. A
    // freed slot passes these tests but holds null, so callers must handle a null result in any
    // case.
    if (word1 == 0 || word3 != 0 || word1 > HandleTable().size())
        return nullptr;
    return HandleTable()[word1 - 1];
}

const TypeRecord* Collider::GetTypeRecord()
{
    return &kTypeRecordCollider;
}

void Collider::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void Collider::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordCollider, kLayersChanged, HandleLayersChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordCollider, kForceRecreateColliderMessage, HandleForceRecreate, nullptr);
}

// The contact offset comes from the manager's default, or stays 0 when no manager exists. The
// handle is taken here rather than with the shape, so it stays the same through every Cleanup and
// Create.
Collider::Collider(MemLabel label)
    : Component(label), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_IgnoreList(kMemPhysics), m_ContactOffset(0.0f), m_Registered(false),
      m_FilterHandle(0), m_AttachedNode(this)
{
    (void)s_ColliderFunctions;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        m_ContactOffset = manager->GetDefaultContactOffset();
    m_FilterHandle = AcquireHandle(this);
}

Collider::~Collider()
{
    ReleaseHandle(m_FilterHandle);
}

IMPLEMENT_OBJECT_SERIALIZE(Collider)

Rigidbody* Collider::GetRigidbody() const
{
    // The answer comes from the live shape, so a collider without a shape reports no body even if
    // an ancestor has one; FindAttachedRigidbody searches the hierarchy instead.
    return m_Shape != nullptr ? RigidbodyOfActor(m_Shape->getActor()) : nullptr;
}

bool Collider::IsAttachedToRigidbody(const Collider& collider)
{
    return collider.GetRigidbody() != nullptr;
}

// Stay is tested first because it wins: an object that handles both stay and enter messages gets
// the stay bits. Handling only enter or only exit is enough for the enter and exit bits, and
// neither gives 0.
uint32_t Collider::ContactReportBits(uint32_t supportedMessages)
{
    if ((supportedMessages & MessageMaskBit(kCollisionStayMessage)) != 0)
        return kContactReportStay;
    if ((supportedMessages & (MessageMaskBit(kCollisionEnterMessage) | MessageMaskBit(kCollisionExitMessage))) != 0)
        return kContactReportEnterExit;
    return 0;
}

// Derives the flags from the current ones, so unrelated bits such as visualization survive. PhysX
// does not allow a shape to be both simulation and trigger, so one is cleared whenever the other
// is set. The result depends on the actor's kinematic flag at the time of the call and must be
// worked out again if that changes.
PxShapeFlags Collider::TriggerShapeFlags(PxShapeFlags flags, bool trigger, PxGeometryType::Enum geometry, const PxRigidActor* actor)
{
    if (trigger)
        return (flags & ~PxShapeFlags(PxShapeFlag::eSIMULATION_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    flags = (flags & ~PxShapeFlags(PxShapeFlag::eTRIGGER_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE;
    // A moving body cannot simulate a mesh or height field: such a shape only answers queries.
    const bool movingBody = actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC &&
                            (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
    if (movingBody && (geometry == PxGeometryType::eTRIANGLEMESH || geometry == PxGeometryType::eHEIGHTFIELD))
        flags &= ~PxShapeFlags(PxShapeFlag::eSIMULATION_SHAPE);
    return flags;
}

// Walks from the collider's own object up to the root and returns the first body on an active
// object. Passing ignoreRigidbody makes the search skip that one body and go on to a farther
// ancestor; null skips nothing.
Rigidbody* Collider::FindAttachedRigidbody(const Collider& collider, const Rigidbody* ignoreRigidbody)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    for (Transform* transform = gameObject->GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(owner->GetComponentOfType(&kTypeRecordRigidbody));
        if (body != nullptr && body != ignoreRigidbody && owner->IsActive())
            return body;
    }
    return nullptr;
}

PxMaterial* Collider::GetPxMaterial() const
{
    PhysicMaterial* material = ResolveMaterial(m_Material);
    return material != nullptr ? material->GetPxMaterial() : nullptr;
}

// Creates the shape on the actor and fills in flags, offsets and filter words. Report bits are not
// set here: word 0 gets only the layer, and SupportedMessagesDidChange adds the rest once the
// shape is attached.
void Collider::CreateShape(Collider& collider, const PxGeometry& geometry, PxRigidActor& actor, int collisionDetectionMode, bool collisionsDisabled)
{
    PxMaterial* material = collider.GetPxMaterial();
    if (material == nullptr)
        material = FirstKitMaterial();
    PxShape* shape = actor.createShape(geometry, &material, 1, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    // Stored before the null test, so a failed creation leaves m_Shape null, which FinalizeCreate
    // checks to back out.
    collider.m_Shape = shape;
    if (shape == nullptr)
        return;
    // The back pointer from the kit's shape to its component.
    shape->userData = &collider;
    const PxShapeFlags flags = TriggerShapeFlags(shape->getFlags(), collider.m_IsTrigger, geometry.getType(), &actor);
    GameObject* gameObject = collider.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    PxFilterData simulation;
    simulation.word0 = layer & 0xFFu;
    WriteFilterIdentity(&collider, simulation.word1, simulation.word3);
    simulation.word2 = actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC ? kFilterBodyKindDynamic : kFilterBodyKindStatic;
    PxFilterData query = simulation;
    // Query data shares the layer and identity, but body kind, continuous and disabled bits matter
    // only to simulation, so word 2 is cleared.
    query.word2 = 0;
    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
    shape->setFlags(flags);
    // PhysX requires the contact offset to be greater than the rest offset, so the rest offset is
    // settled at zero first.
    shape->setRestOffset(0.0f);
    shape->setContactOffset(collider.m_ContactOffset);
    PxFilterData data = shape->getSimulationFilterData();
    data.word2 = collisionsDisabled ? (data.word2 | kFilterCollisionsDisabled) : (data.word2 & ~uint32_t(kFilterCollisionsDisabled));
    shape->setSimulationFilterData(data);
    data = shape->getSimulationFilterData();
    const uint32_t continuous = collisionDetectionMode == kCollisionDetectionContinuous ? kFilterContinuousAgainstStatic
                                : collisionDetectionMode == kCollisionDetectionContinuousDynamic ? kFilterContinuousMask
                                                                                                 : 0u;
    // Word 2 is now complete. A dynamic body (2) with collisions off (16) and continuous dynamic
    // detection (12) gives 30; a static actor in mode 0 keeps just 1.
    data.word2 = (data.word2 & ~uint32_t(kFilterContinuousMask)) | continuous;
    shape->setSimulationFilterData(data);
}

// Puts the given geometry into the scene, either on the nearest body found or on a new static
// actor. Each failure path returns with m_Shape unset, so the collider simply has no shape; the
// limit and actor failures also log an error.
void Collider::FinalizeCreate(Collider& collider, const PxGeometry& geometry, Rigidbody* ignoreRigidbody)
{
    PxPhysics* physics = GetPxPhysics();
    PxScene* scene = GetDefaultPxScene();
    if (physics == nullptr || scene == nullptr)
        return;
    Rigidbody* body = FindAttachedRigidbody(collider, ignoreRigidbody);
    // The limit counts all shapes in the kit: with 262142 present one more is allowed, with 262143
    // it is refused.
    if (physics->getNbShapes() >= kMaximumShapeCount)
    {
        ErrorStringObject(kTooManyCollidersMessage, collider.GetInstanceID());
        return;
    }
    if (body != nullptr)
    {
        // The body's actor has to exist before a shape can be attached to it, and a collider may
        // be created before its body has one.
        body->CreateActor(true);
        PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActorMessage, collider.GetInstanceID());
            return;
        }
        // The last argument is inverted: the body stores whether it detects collisions, the filter
        // bit says that they are off.
        CreateShape(collider, geometry, *actor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (collider.m_Shape == nullptr)
            return;
        body->AddAttachedCollider(collider.m_AttachedNode);
        // The body's actor may have been made before this shape: the new shape reports contacts
        // as the body's game object asks, like the shapes the actor already had.
        if (GameObject* bodyObject = body->GetGameObjectPtr())
            body->SupportedMessagesDidChange(bodyObject->GetSupportedMessages());
        Matrix4x4f local;
        // When the matrix is not finite the error is already logged, and the shape keeps the local
        // pose it was created with.
        if (ComputeLocalPoseMatrix(collider, *body->GetGameObjectPtr()->GetTransform(), local))
        {
            Quaternionf rotation;
            MatrixToQuaternion(local, rotation);
            collider.m_Shape->setLocalPose(ToKitPose(local.GetPosition(), rotation));
        }
        // Runs after the local pose is set, because where a shape sits on the body affects the
        // centre of mass and inertia.
        body->UpdateMassDistribution();
        body->NotifyVehicleShapesChanged();
        return;
    }
    // The pose passed here does not matter, since SetStaticActorPose sets the real one before the
    // actor joins the scene.
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActorMessage, collider.GetInstanceID());
        return;
    }
    // Null marks the actor as the collider's own; RigidbodyOfActor, and through it Cleanup, depend
    // on this.
    actor->userData = nullptr;
    CreateShape(collider, geometry, *actor, 0, false);
    if (collider.m_Shape == nullptr)
    {
        // No shape refers to this actor yet and the collider keeps no pointer to it, so it has to
        // be released here.
        actor->release();
        return;
    }
    // Posing comes before addActor so the shape never appears in the scene at a wrong place.
    collider.SetStaticActorPose();
    scene->addActor(*actor);
    if (GameObject* gameObject = collider.GetGameObjectPtr())
        collider.SupportedMessagesDidChange(gameObject->GetSupportedMessages());
}

// Expresses the collider's world pose in the body's space: with both unrotated, a body at x = 10
// and a collider at x = 12 give a local x of 2. On false the matrix still holds the bad values and
// must not be used.
bool Collider::ComputeLocalPoseMatrix(const Collider& collider, const Transform& rigidbodyTransform, Matrix4x4f& out)
{
    out = rigidbodyTransform.GetWorldToLocalMatrixNoScale();
    out *= collider.GetGlobalPoseMatrix();
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(out[i]))
        {
            EngineString text(kNonFiniteColliderMatrixMessage);
            text += GetSceneHierarchyPathDescription(&collider);
            ErrorStringObject(text.c_str(), collider.GetInstanceID());
            return false;
        }
    }
    return true;
}

void Collider::SetShapeLocalPose(PxShape& shape, PxRigidActor& actor, const Matrix4x4f& matrix)
{
    Quaternionf rotation;
    MatrixToQuaternion(matrix, rotation);
    shape.setLocalPose(ToKitPose(matrix.GetPosition(), rotation));
    // setLocalPose does not wake a sleeping body, so it is done by hand. PhysX accepts wakeUp only
    // for a non-kinematic body that is in a scene, hence both tests.
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC && actor.getScene() != nullptr)
    {
        PxRigidDynamic& body = static_cast<PxRigidDynamic&>(actor);
        if ((body.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
            body.wakeUp();
    }
}

// Takes the shape out of the world but keeps the settings, so Create can build it again. Does
// nothing without a shape, so calling it twice is harmless.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // The vehicles module and the manager are told while the shape still exists, since both may
    // need to look it up.
    if (VehiclesModuleInterface* vehicles = GetVehiclesModule())
        vehicles->OnColliderRemoved(this);
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->ForgetTriggerPairsOfShape(m_Shape);
    PxShape* shape = m_Shape;
    m_Shape = nullptr;
    m_AttachedNode.Unlink();
    PxRigidActor* actor = shape->getActor();
    // A body's actor is shared with its other colliders, so only this shape is detached. A static
    // actor belongs to this collider alone, and releasing it takes the shape along. A shape
    // without an actor is released directly.
    if (RigidbodyOfActor(actor) != nullptr)
        actor->detachShape(*shape, true);
    else if (actor != nullptr)
        actor->release();
    else
        shape->release();
}

void Collider::Recreate()
{
    // A collider without a shape stays without one; use CreateIfNeeded to build a first one.
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Shape == nullptr && gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::RecreateIfRigidbodyChanged()
{
    // Compares the body the shape sits on with the one the hierarchy gives now, and rebuilds only
    // when they differ, for example after reparenting.
    if (m_Shape != nullptr && GetRigidbody() != FindAttachedRigidbody(*this, nullptr))
        Recreate();
}

void Collider::CreateIfActiveAndEnabled(Collider& collider, Rigidbody* ignoreRigidbody)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && collider.m_Enabled)
        collider.Create(ignoreRigidbody);
}

// World position and rotation only, without scale. SetStaticActorPose reads the transform directly
// instead of calling this, so a subclass that adds an offset to one has to add it to the other
// too.
Matrix4x4f Collider::GetGlobalPoseMatrix() const
{
    Matrix4x4f matrix;
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    matrix.SetTranslationRotation(transform->GetPosition(), transform->GetRotation());
    return matrix;
}

void Collider::UpdateShapePose(bool alsoUpdateMass)
{
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        SetStaticActorPose();
        return;
    }
    Matrix4x4f local;
    if (ComputeLocalPoseMatrix(*this, *body->GetGameObjectPtr()->GetTransform(), local))
        SetShapeLocalPose(*m_Shape, *m_Shape->getActor(), local);
    // A collider on the body's own object keeps its place relative to the body when that object
    // moves, so mass is refreshed only for a child object or on request.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || alsoUpdateMass)
        NotifyRigidbodyMassChanged(*this);
}

void Collider::ChangeCenter(Vector3f& stored, const Vector3f& center)
{
    if (center.x == stored.x && center.y == stored.y && center.z == stored.z)
        return;
    // Stored before TransformChanged, because the subclass works out the new pose from this value.
    // The base TransformChanged does nothing.
    stored = center;
    if (m_Shape != nullptr)
        TransformChanged(true);
}

// Moves the whole actor, so it is meant for a collider with its own static actor; on a body's
// actor it would move the body.
void Collider::SetStaticActorPose()
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    m_Shape->getActor()->setGlobalPose(ToKitPose(transform->GetPosition(), transform->GetRotation()), true);
}

void Collider::NotifyRigidbodyMassChanged(Collider& collider)
{
    if (Rigidbody* body = collider.GetRigidbody())
        body->UpdateMassDistribution();
}

// Brings the kit in line with the stored fields. An existing shape gets material and trigger state
// pushed again through the setters, a missing one is built, and an inactive or disabled collider
// loses its shape.
void Collider::OnLoaded()
{
    Component::OnLoaded();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // The flag keeps registration with the manager to one call, however often loading, enabling
    // and deactivation run.
    if (!m_Registered)
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->RegisterCollider(*this, true);
        m_Registered = true;
    }
    if (m_Shape != nullptr)
    {
        // SetMaterial logs an error for types without material support, so those are skipped.
        if (SupportsMaterial())
            SetMaterial(m_Material.GetInstanceID());
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before the final Cleanup and CreateIfNeeded, which reads it: enabling on an active
    // object builds a shape, disabling only removes it.
    m_Enabled = enabled;
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (gameObject != nullptr && gameObject->IsActive() && enabled && !m_Registered)
    {
        if (manager != nullptr)
            manager->RegisterCollider(*this, true);
        m_Registered = true;
    }
    if (!enabled)
    {
        if (m_Registered)
        {
            if (manager != nullptr)
                manager->RegisterCollider(*this, false);
            m_Registered = false;
        }
        // Trigger pairs are removed before Cleanup takes the shape away; Deactivate keeps the same
        // order.
        if (manager != nullptr)
            manager->RemoveTriggerPairsOfCollider(*this);
    }
    Cleanup();
    CreateIfNeeded();
}

void Collider::Deactivate(int deactivationMode)
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (m_Registered)
    {
        if (manager != nullptr && GetGameObjectPtr() != nullptr)
            manager->RegisterCollider(*this, false);
        m_Registered = false;
    }
    if (manager != nullptr)
        manager->RemoveTriggerPairsOfCollider(*this);
    Cleanup();
    Super::Deactivate(deactivationMode);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(TriggerShapeFlags(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(), m_Shape->getActor()));
    // The flags are written first, so the body's mass update sees the shape in its new role.
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// An unsupported type gets the error, but the id is stored all the same. Without a shape only the
// id is kept, and CreateShape resolves it later.
void Collider::SetMaterial(int32_t materialInstanceID)
{
    if (!SupportsMaterial())
        ErrorString(Format(kMaterialNotSupportedMessage, GetType()->GetName()).c_str());
    m_Material.SetInstanceID(materialInstanceID);
    if (m_Shape == nullptr)
        return;
    PxMaterial* material = GetPxMaterial();
    if (material == nullptr)
        material = FirstKitMaterial();
    if (material != nullptr)
        m_Shape->setMaterials(&material, 1);
}

void Collider::SetContactOffset(float offset)
{
    // Without a shape nothing happens, not even the check.
    if (m_Shape == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(offset > 0.0f))
    {
        ErrorStringObject(kContactOffsetMessage, GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // On a body, the report bits follow the messages of the body's object rather than the
    // collider's, so the body sets them for its shapes.
    if (m_Shape == nullptr || IsAttachedToRigidbody(*this))
        return;
    const uint32_t bits = ContactReportBits(mask);
    if ((mask & MessageMaskBit(kTriggerStayMessage)) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->PromoteTriggerPairsOfCollider(*this);
    PxFilterData data = m_Shape->getSimulationFilterData();
    // Replaces the report bits and keeps the layer byte: layer 5 with stay reporting gives
    // 0x21C05.
    data.word0 = (bits << 8) | (data.word0 & 0xFFu);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionsDisabledFilterFlag(Collider& collider, bool disabled)
{
    if (collider.m_Shape == nullptr)
        return;
    PxFilterData data = collider.m_Shape->getSimulationFilterData();
    // Touches only the disabled bit: a continuous dynamic shape at 6 becomes 22 and returns to 6
    // when collisions are on again.
    data.word2 = disabled ? (data.word2 | kFilterCollisionsDisabled) : (data.word2 & ~uint32_t(kFilterCollisionsDisabled));
    collider.m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionDetectionFilterMode(Collider& collider, int mode)
{
    if (collider.m_Shape == nullptr)
        return;
    PxFilterData data = collider.m_Shape->getSimulationFilterData();
    const uint32_t bits = mode == kCollisionDetectionContinuous ? kFilterContinuousAgainstStatic : mode == kCollisionDetectionContinuousDynamic ? kFilterContinuousMask : 0u;
    // Both continuous bits are cleared first, so going from mode 2 to mode 1 drops bit 3: 14
    // becomes 6 on a dynamic body. A mode other than 1 or 2 leaves both clear.
    data.word2 = (data.word2 & ~uint32_t(kFilterContinuousMask)) | bits;
    collider.m_Shape->setSimulationFilterData(data);
}

void Collider::UpdateLayerInFilterData(Collider& collider)
{
    if (collider.m_Shape == nullptr)
        return;
    PxFilterData simulation = collider.m_Shape->getSimulationFilterData();
    PxFilterData query = collider.m_Shape->getQueryFilterData();
    GameObject* gameObject = collider.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // Only the low byte changes, so report bits survive: 0x21C05 moved to layer 3 becomes 0x21C03.
    simulation.word0 = (simulation.word0 & ~0xFFu) | (layer & 0xFFu);
    query.word0 = simulation.word0;
    WriteFilterIdentity(&collider, simulation.word1, simulation.word3);
    WriteFilterIdentity(&collider, query.word1, query.word3);
    collider.m_Shape->setSimulationFilterData(simulation);
    collider.m_Shape->setQueryFilterData(query);
}

bool Collider::IgnoresCollisionWith(const Collider* other) const
{
    // The binary search needs the list sorted by pointer value, the order that SetIgnoreCollision
    // keeps.
    return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), const_cast<Collider*>(other));
}

// Changes only the first collider's list; the other direction takes a second call with the
// arguments swapped. Repeating a call leaves no duplicate, and removing an absent entry does
// nothing.
void Collider::SetIgnoreCollision(Collider& collider, Collider& other, bool ignore)
{
    if (&collider == &other)
        return;
    RewriteSimulationFilterData(collider.m_Shape);
    dynamic_array<Collider*>& list = collider.m_IgnoreList;
    Collider** position = std::lower_bound(list.begin(), list.end(), &other);
    const bool present = position != list.end() && *position == &other;
    if (ignore && !present)
        list.insert(position, &other);
    else if (!ignore && present)
        list.erase(position);
}

// Uses its own list to find the colliders that may point back here, so ignore entries must exist
// on both sides for every such pointer to be removed.
void Collider::CleanupBeforeDestroy()
{
    for (Collider* other : m_IgnoreList)
    {
        // Erasing from the list being walked would invalidate the loop, so a self entry is
        // skipped.
        if (other == this)
            continue;
        RewriteSimulationFilterData(other->m_Shape);
        dynamic_array<Collider*>& list = other->m_IgnoreList;
        Collider** position = std::lower_bound(list.begin(), list.end(), this);
        if (position != list.end() && *position == this)
            list.erase(position);
    }
    m_IgnoreList.clear();
    m_AttachedNode.Unlink();
    Super::CleanupBeforeDestroy();
}

// Without a shape the result is a box of zero size at the transform's position.
AABB Collider::GetBounds()
{
    if (m_Shape == nullptr)
        return AABB(GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(0, 0, 0));
    // Transform changes not yet passed to the kit would leave the actor at an old pose, so they
    // are synced before it is read.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->SyncTransformsIfAutoSync();
    const PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // An inflation factor of 1 leaves the box at its exact size.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    const PxVec3 centre = bounds.getCenter();
    const PxVec3 extents = bounds.getExtents();
    return AABB(Vector3f(centre.x, centre.y, centre.z), Vector3f(extents.x, extents.y, extents.z));
}

void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance)
{
    squaredDistance = INFINITY;
    if (m_Shape == nullptr)
    {
        closest = GetGameObjectPtr()->GetTransform()->GetPosition();
        const Vector3f d = point - closest;
        squaredDistance = d.x * d.x + d.y * d.y + d.z * d.z;
        return;
    }
    const AABB bounds = GetBounds();
    const Vector3f minimum = bounds.GetMin(), maximum = bounds.GetMax();
    // Clamps each axis on its own. With bounds from -1 to 1, the point (3, 0, 0) gives (1, 0, 0)
    // and a squared distance of 4; a point inside gives itself and 0.
    for (int axis = 0; axis < 3; ++axis)
        closest[axis] = std::min(std::max(point[axis], minimum[axis]), maximum[axis]);
    const Vector3f d = point - closest;
    squaredDistance = d.x * d.x + d.y * d.y + d.z * d.z;
}

// Tests this shape's geometry alone, without a scene query, so layers and other colliders in the
// way play no part. The hit is written only when the result is true.
bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit)
{
    if (m_Shape == nullptr)
        return false;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager != nullptr)
        manager->SyncTransformsIfAutoSync();
    const float distance = std::min(maxDistance, kMaximumQueryDistance);
    PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    // This flag affects mesh geometry only.
    if (manager != nullptr && manager->GetQueriesHitBackfaces())
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    PxRaycastHit kitHit;
    kitHit.distance = kMaximumQueryDistance;
    kitHit.faceIndex = 0xFFFFFFFFu;
    const PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    const Vector3f& o = ray.GetOrigin();
    const Vector3f& d = ray.GetDirection();
    const PxU32 count = PxGeometryQuery::raycast(PxVec3(o.x, o.y, o.z), PxVec3(d.x, d.y, d.z), m_Shape->getGeometry().any(), pose, distance, flags, 1, &kitHit);
    // A ray that starts inside or on the shape reports nothing.
    if (count == 0 || !(kitHit.distance > 0.0f))
        return false;
    // A geometry query does not know which shape it tested, so the shape is filled in before the
    // hit is converted.
    kitHit.shape = m_Shape;
    ConvertRaycastHit(kitHit, hit);
    return true;
}
