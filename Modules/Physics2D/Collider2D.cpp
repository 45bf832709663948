// Collider2D: the shared stored fields and their repairs, the reactions to loading, enabling and
// deactivation, the collider messages, the property setters and the small queries.
#include "Modules/Physics2D/Collider2D.h"

#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/Physics2DQuery.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

// Carries the state that the collider kinds share and decides when their Box2D fixtures are made,
// rebuilt or destroyed. Loading, enabling, setters and object messages end in CreateFixtures,
// Recreate or DestroyShapes, and the derived classes supply the shapes through CreateShapes. The
// fixture list is the common thread: it gives the body, friction, bounds and point tests, and an
// empty list means the collider has no physical presence of its own. A collider used by a
// composite hands its geometry over, so the composite pointer must be current before fixtures are
// created. Queries that depend on positions sync transforms first.
MessageIdentifier kSetPolygon2D("OnSetPolygon2D", 0, &kTypeRecordPolygon2D);
MessageIdentifier kCompositeColliderAdded("OnCompositeColliderAdded", 0, &kTypeRecordCompositeCollider2D);
MessageIdentifier kCompositeColliderRemoved("OnCompositeColliderRemoved", 0, &kTypeRecordCompositeCollider2D);

namespace
{
    // Abstract: the factory produces nothing.
    Object* ProduceNoCollider2D(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_Collider2DFunctions =
        SetEngineClassFunctions(kTypeRecordCollider2D, ProduceNoCollider2D, sizeof(Collider2D), Collider2D::InitializeClass, nullptr, nullptr);

    Collider2D* AsCollider(Object* receiver) { return static_cast<Collider2D*>(receiver); }
    // The message's data word carries the component pointer itself; a message without data yields
    // null, which the receiving methods accept.
    Component* ComponentArgument(MessageData* data) { return data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr; }

    void HandleLayersChanged(Object* receiver, int, MessageData*) { AsCollider(receiver)->OnLayersChanged(); }
    void HandleDidAddComponent(Object* receiver, int, MessageData* data) { AsCollider(receiver)->OnDidAddComponent(ComponentArgument(data)); }
    void HandleDidRemoveComponent(Object* receiver, int, MessageData* data) { AsCollider(receiver)->OnDidRemoveComponent(ComponentArgument(data)); }
    void HandleSetPolygon2D(Object* receiver, int, MessageData* data)
    {
        AsCollider(receiver)->OnSetPolygon2D(data != nullptr ? reinterpret_cast<const Polygon2D*>(data->data) : nullptr);
    }
    CompositeCollider2D* CompositeArgument(MessageData* data)
    {
        Object* object = data != nullptr ? reinterpret_cast<Object*>(data->data) : nullptr;
        // The type is checked before the cast, so data of another kind becomes null and the
        // handlers below ignore the message.
        return object != nullptr && object->Is<CompositeCollider2D>() ? static_cast<CompositeCollider2D*>(object) : nullptr;
    }
    void HandleCompositeColliderAdded(Object* receiver, int, MessageData* data)
    {
        if (CompositeCollider2D* composite = CompositeArgument(data))
            AsCollider(receiver)->OnCompositeColliderAdded(composite);
    }
    void HandleCompositeColliderRemoved(Object* receiver, int, MessageData* data)
    {
        if (CompositeCollider2D* composite = CompositeArgument(data))
            AsCollider(receiver)->OnCompositeColliderRemoved(composite);
    }
}

const TypeRecord* Collider2D::GetTypeRecord() { return &kTypeRecordCollider2D; }

void Collider2D::InitializeClass()
{
    MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return;
    // The last argument names the type of object the message carries; a layer change carries none.
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kLayersChanged, HandleLayersChanged, nullptr);
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kDidRemoveComponent, HandleDidRemoveComponent, &kTypeRecordComponent);
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kSetPolygon2D, HandleSetPolygon2D, &kTypeRecordPolygon2D);
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kCompositeColliderAdded, HandleCompositeColliderAdded, &kTypeRecordCompositeCollider2D);
    table->RegisterMessageHandler(&kTypeRecordCollider2D, kCompositeColliderRemoved, HandleCompositeColliderRemoved, &kTypeRecordCompositeCollider2D);
}

Collider2D::Collider2D(MemLabel label)
    : Behaviour(label)
    , errorState(kShapeStatusBuilt)
    , m_Fixtures(kMemPhysics2D)
    , m_ShapeToBody(Matrix4x4f::identity)
    , m_BodyScale(0.0f, 0.0f, 0.0f)
    , m_Effector(nullptr)
    , m_Composite(nullptr)
{
}

// The qualified call picks this class's DestroyShapes without virtual dispatch, as the derived
// part is already gone by now. Contacts and ignored pairs are then dropped from the manager, which
// would otherwise keep records of a dead collider.
Collider2D::~Collider2D()
{
    // Destroyed without a deactivation: its fixtures and contact records go with it.
    if (!m_Fixtures.empty())
        Collider2D::DestroyShapes(kDestroyShapesDeactivate, false);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->RemoveContactsOf(this);
        manager->RemoveIgnoredPairsOf(this);
    }
}

void Collider2D::Reset()
{
    Behaviour::Reset();
    // Assigns only the block of shared stored values. Fixtures, effector and composite are live
    // state and are not touched.
    static_cast<Collider2DStoredValues&>(*this) = Collider2DStoredValues();
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Density stays between 0 and 1000000, the same range that SetDensity applies.
    m_Density = ClampPhysics2DValue(m_Density, 0.0f, 1000000.0f);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    // Capability comes from the derived class: a box reports 1, a circle or capsule 0. A stored
    // flag on a kind that cannot join is cleared, so it does not go on looking for a composite.
    if (m_UsedByComposite && GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

// Reads into a copy of the stored values and commits it in one assignment, so a failed read
// changes none of them. Derived classes call this first and add their own fields after it, so the
// order of the calls here is the stored order.
template<typename TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    Collider2DStoredValues values = *this;
    // The member holds an instance ID, while the transfer works on a typed reference; it is
    // converted here and back after reading.
    PPtr<PhysicsMaterial2D> material(values.m_Material);
    // The remapping pass is concerned with references alone, and the material is the only one
    // among these fields. It is written back only if the pass stores its results.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_Material");
        if (StoresReferences(transfer))
            m_Material = material.GetInstanceID();
        return;
    }
    else
    {
        transfer.Transfer(values.m_Density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(values.m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(values.m_UsedByEffector, "m_UsedByEffector");
        transfer.Transfer(values.m_UsedByComposite, "m_UsedByComposite", kReferenceMemberFlag);
        // The bools above take single bytes; this brings the stream back to alignment before the
        // offset.
        transfer.Align();
        transfer.Transfer(values.m_Offset, "m_Offset", kCompactValueFlag);
        // A stored form that ends early is refused whole: the collider keeps what it had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            values.m_Material = material.GetInstanceID();
            static_cast<Collider2DStoredValues&>(*this) = values;
        }
    }
}

template void Collider2D::Transfer(StreamWriteTransfer& transfer);
template void Collider2D::Transfer(StreamReadTransfer& transfer);
template void Collider2D::Transfer(PPtrRemapTransfer& transfer);
template void Collider2D::Transfer(TypeTreeBuildTransfer& transfer);
template void Collider2D::Transfer(TypeTreeReadTransfer& transfer);

void Collider2D::OnLoaded()
{
    Behaviour::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // The effector and composite are looked up afresh on each load of an active object.
    // IsInComposite reads m_Composite, so the lookup has to come before it.
    m_Effector = gameObject->GetComponentOfType(&kTypeRecordEffector2D);
    m_Composite = CompositeCollider2D::FindComposite(this, nullptr);
    const bool inComposite = IsInComposite();
    // Creation from code and activation take the full path whether or not a composite is involved.
    // For the modes in the low two bits, only a collider outside a composite does.
    if ((mode & (kInstantiateOrCreateFromCodeAwake | kActivateAwake)) != 0 || (!inComposite && (mode & 3) != 0))
    {
        // Old fixtures go first, otherwise creating would add a second set beside them.
        if (!m_Fixtures.empty())
            DestroyShapes(kDestroyShapesRebuild, true);
        CreateFixtures(nullptr);
        return;
    }
    if (inComposite && (mode & 3) != 0)
    {
        // The composite carries the geometry: only the body's scale is taken again.
        Rigidbody2D* rigidbody = GetBodyRigidbody(m_Composite->GetBody());
        Transform* transform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
        // With no rigidbody, or one without a transform, the scale counts as 1 on each axis.
        m_BodyScale = transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
        return;
    }
    // A plain change of values, with mode 0, or an animated one: the enabled flag may have changed
    // along with the others, so it decides between rebuilding and removing.
    if ((mode & kAnimationBindingAwake) != 0 || mode == 0)
    {
        if (GetEnabled())
            Recreate(nullptr);
        else
            DestroyShapes(kDestroyShapesDisable, true);
    }
}

void Collider2D::SetEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    Behaviour::SetEnabled(enabled);
    GameObject* gameObject = GetGameObjectPtr();
    if (enabled)
    {
        // Enabling on an inactive object records the flag only. Activation later builds the
        // fixtures through OnLoaded.
        if (gameObject != nullptr && gameObject->IsActive())
            CreateFixtures(nullptr);
    }
    else
        DestroyShapes(kDestroyShapesDisable, true);
}

// Fixtures are removed before the base class deactivates. Mode 2 passes false as the second
// argument to DestroyShapes, as the destructor does. Ignored pairs do not survive deactivation.
void Collider2D::Deactivate(int deactivationMode)
{
    DestroyShapes(kDestroyShapesDeactivate, deactivationMode != 2);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RemoveIgnoredPairsOf(this);
    Behaviour::Deactivate(deactivationMode);
}

// Registers the collider for transform changes; RemoveFromManager is its counterpart, and both do
// nothing without a physics manager.
void Collider2D::AddToManager()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddColliderTransformInterest(*this);
}

void Collider2D::RemoveFromManager()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RemoveColliderTransformInterest(*this);
}

// Density matters only where the mass is computed from the shapes, so this needs a dynamic
// rigidbody with automatic mass and existing fixtures. Otherwise it warns and leaves the stored
// density unchanged.
void Collider2D::SetDensity(float density)
{
    b2Body* body = GetBody();
    Rigidbody2D* rigidbody = GetBodyRigidbody(body);
    Box2DWorld* world = GetLayerWorld2D();
    if (body == nullptr || rigidbody == nullptr || !rigidbody->m_UseAutoMass || rigidbody->m_BodyType != kRigidbodyDynamic || world == nullptr)
    {
        ReportLogEntry(kDensityWithoutAutoMassMessage, 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    m_Density = ClampPhysics2DValue(density, 0.0f, 1000000.0f);
    for (b2Fixture* fixture : m_Fixtures)
        Box2DWorld::SetFixtureDensity(fixture, m_Density);
    // Setting a fixture's density does not update the body's mass in Box2D. One recalculation
    // after the loop covers all the fixtures.
    world->ResetMassData(body);
    body->SetAwake(body->GetType() != b2_staticBody);
}

void Collider2D::SetIsTrigger(bool isTrigger)
{
    if (m_IsTrigger == isTrigger)
        return;
    m_IsTrigger = isTrigger;
    // The flag takes effect through new fixtures, not by altering the present ones.
    Recreate(nullptr);
}

// A kind that cannot join a composite reports an error and keeps its flag, even when asked to
// clear it. For the others a rebuild follows each call, including one that repeats the current
// value.
void Collider2D::SetUsedByComposite(bool value)
{
    if (GetCompositeCapability() == 0)
    {
        const EngineString text = Format(kUsedByCompositeNotCapableMessage, GetType()->className, GetName());
        ReportLogEntry(text.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    m_UsedByComposite = value;
    Recreate(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // Compares squared distances: 1e-10 is a move of 0.00001. A shift of 0.000005 is ignored, one
    // of 0.00002 rebuilds.
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Offset = offset;
    Recreate(nullptr);
}

void Collider2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material = materialInstanceID;
    // The material is applied to the fixtures in place, so no rebuild is needed. Without fixtures
    // only the ID is stored.
    if (!m_Fixtures.empty())
        ApplyMaterial();
}

// Live fixtures answer first, since they hold the values the simulation uses. Without any, the
// values are worked out from the material. GetBounciness follows the same rule.
float Collider2D::GetFriction() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetFriction();
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetRestitution();
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    return bounciness;
}

// Looks at the body behind the fixtures first. Only when asked does it go on to the object's own
// rigidbody and then up through the parents, where the nearest one wins.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (Rigidbody2D* fromFixtures = GetBodyRigidbody(GetBody()))
        return fromFixtures;
    if (!searchHierarchy)
        return nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    if (Component* own = gameObject->GetComponentOfType(&kTypeRecordRigidbody2D))
        return static_cast<Rigidbody2D*>(own);
    Transform* transform = gameObject->GetTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
        if (GameObject* parentObject = parent->GetGameObjectPtr())
            if (Component* rigidbody = parentObject->GetComponentOfType(&kTypeRecordRigidbody2D))
                return static_cast<Rigidbody2D*>(rigidbody);
    return nullptr;
}

// The first fixture speaks for the whole collider. Null means there are no fixtures, and callers
// rely on that.
b2Body* Collider2D::GetBody() const { return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody(); }

// Returns the union of the boxes of all fixtures in world space. Despite the parameter's name, its
// incoming value is not merged in: the first box overwrites it. With no fixtures it returns false
// and leaves the parameter alone.
bool Collider2D::GetShapeBounds(b2AABB& inOut) const
{
    if (m_Fixtures.empty())
        return false;
    bool first = true;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        // One shape can have several children, as a chain has one per edge, and each has its own
        // box.
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            ComputeShapeAABB(*shape, box, fixture->GetBody()->GetTransform(), child, false);
            if (first)
                inOut = box;
            else
                inOut.Combine(box);
            first = false;
        }
    }
    return true;
}

AABB Collider2D::GetBounds() const
{
    // Moved transforms are passed on to the bodies first, as the boxes are computed from body
    // transforms.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    b2AABB box;
    // A collider without fixtures reports an empty box at its object's position, or at the origin
    // without a transform.
    if (!GetShapeBounds(box))
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    // Turns corners into centre and half size: a box from (0, 0) to (4, 2) gives centre (2, 1) and
    // extent (2, 1). The depth is flat, with z taken from the transform.
    return AABB(Vector3f((box.lowerBound.x + box.upperBound.x) * 0.5f, (box.lowerBound.y + box.upperBound.y) * 0.5f, position.z),
        Vector3f((box.upperBound.x - box.lowerBound.x) * 0.5f, (box.upperBound.y - box.lowerBound.y) * 0.5f, 0.0f));
}

// The point is in world space; each shape tests it through its body's transform, and the first hit
// ends the search.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    return false;
}

bool Collider2D::IsTouching(Collider2D* other) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // The manager takes a non-const collider, so constness is cast away here and in the overloads
    // below. Without a manager nothing touches.
    return manager != nullptr && manager->IsTouching(const_cast<Collider2D*>(this), other);
}

bool Collider2D::IsTouching(Collider2D* other, const QueryFilter2D& filter) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouching(const_cast<Collider2D*>(this), other, filter);
}

bool Collider2D::IsTouching(const QueryFilter2D& filter) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouching(const_cast<Collider2D*>(this), filter);
}

bool Collider2D::IsTouchingLayers(int layerMask) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouchingLayers(const_cast<Collider2D*>(this), layerMask);
}

bool Collider2D::IsInComposite() const
{
    // The flag alone is not enough: the composite must also list this collider among its own, so
    // one that has been found but not yet joined counts as outside.
    return m_Composite != nullptr && m_UsedByComposite && GetCompositeCapability() != 0 && m_Composite->FindSubCollider(this) != nullptr;
}

int Collider2D::Raycast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* hits, int count)
{
    if (count == 0)
        return 0;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return 0;
    manager->AutoSyncTransforms();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return 0;
    // The ray starts at the collider's offset in world space, not at the object's position.
    const Vector3f origin = transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    return manager->GetQueries().Raycast2D(Vector2f(origin.x, origin.y), direction, distance, filter, this, true, hits, count);
}

int Collider2D::Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreSiblingColliders, RaycastHit2D* hits, int count)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return 0;
    // The sync comes before the fixtures are looked at, so the test below sees whatever the sync
    // left behind.
    manager->AutoSyncTransforms();
    if (count == 0 || m_Fixtures.empty())
        return 0;
    return manager->GetQueries().ColliderCast2D(this, direction, distance, filter, ignoreSiblingColliders, hits, count);
}

// Sent to the colliders that might join. The composite already known is ignored, and a composite
// never joins another.
void Collider2D::OnCompositeColliderAdded(CompositeCollider2D* composite)
{
    if (composite == m_Composite || GetType() == &kTypeRecordCompositeCollider2D)
        return;
    // Only colliders that resolve to the same rigidbody as the composite belong to it.
    if (FindMaterialRigidbody(*this) != FindMaterialRigidbody(*composite))
        return;
    // Removal runs while m_Composite still has its old value and creation runs after the change,
    // so each sees the composite that applies to it. Keep this order.
    if (m_UsedByComposite)
        DestroyShapes(kDestroyShapesRebuild, true);
    m_Composite = composite;
    GameObject* gameObject = GetGameObjectPtr();
    // A collider not used by a composite only remembers the pointer and keeps its fixtures, ready
    // for SetUsedByComposite.
    if (m_UsedByComposite && GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        CreateFixtures(nullptr);
}

void Collider2D::OnCompositeColliderRemoved(CompositeCollider2D* composite)
{
    if (GetType() == &kTypeRecordCompositeCollider2D)
        return;
    if (FindMaterialRigidbody(*this) != FindMaterialRigidbody(*composite))
        return;
    if (m_UsedByComposite)
        DestroyShapes(kDestroyShapesRebuild, true);
    // With the pointer cleared, IsInComposite is false, so the creation below no longer treats the
    // collider as a member.
    m_Composite = nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    if (m_UsedByComposite && GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        CreateFixtures(nullptr);
}

void Collider2D::OnLayersChanged()
{
    // Fixtures stay as they are on a layer change; only their contact filtering is redone.
    if (!m_Fixtures.empty())
        RefilterContacts();
}

void Collider2D::OnDidAddComponent(Component* component)
{
    // Any component derived from the effector type is accepted. The pointer is a cached lookup,
    // refreshed in OnLoaded and kept current by these two messages.
    if (component != nullptr && component->IsDerivedFrom(&kTypeRecordEffector2D))
        m_Effector = component;
}

void Collider2D::OnDidRemoveComponent(Component* component)
{
    if (m_Effector != nullptr && component != nullptr && component->IsDerivedFrom(&kTypeRecordEffector2D))
        m_Effector = nullptr;
}

// Shared by the box and capsule setters, which pass their own size member as the reference to
// write. Changes up to 0.00001 in length are ignored. Each axis is raised separately, so a request
// for (0, 3) stores (0.0001, 3).
void Collider2D::SetSizeAndRecreate(Vector2f& stored, const Vector2f& size)
{
    const float dx = size.x - stored.x, dy = size.y - stored.y;
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    // Below the smallest size (and for NaN) the smallest size.
    stored = Vector2f(size.x >= 0.0001f ? size.x : 0.0001f, size.y >= 0.0001f ? size.y : 0.0001f);
    Recreate(nullptr);
}
