// The 2D physics manager: its world and ground body, the registries the components fill, the
// ignored pairs, the hierarchy callbacks and the module interface's small services.
#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Physics2DQueryTypes.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <algorithm>
#include <cmath>
#include <new>

// Owns the Box2D world from CreateWorld to DestroyWorld and keeps its bodies and colliders in step
// with the scene hierarchy. Components register through AddBody and the transform-interest calls.
// The dispatchers then report reparenting to the two static callbacks, which find the manager
// through the global accessor and re-sort bodies or reattach colliders. CreateWorld registers the
// change systems, so interest set before it marks nothing. DestroyWorld has to run before the
// manager is deleted, because the destructor only empties the lists and maps.
MessageIdentifier kCollisionEnter2D("OnCollisionEnter2D", 9, &kTypeRecordCollision2D, "Collision2D");
MessageIdentifier kCollisionExit2D("OnCollisionExit2D", 9, &kTypeRecordCollision2D, "Collision2D");
MessageIdentifier kCollisionStay2D("OnCollisionStay2D", 9, &kTypeRecordCollision2D, "Collision2D");
MessageIdentifier kTriggerEnter2D("OnTriggerEnter2D", 1, &kTypeRecordCollider2D);
MessageIdentifier kTriggerExit2D("OnTriggerExit2D", 1, &kTypeRecordCollider2D);
MessageIdentifier kTriggerStay2D("OnTriggerStay2D", 1, &kTypeRecordCollider2D);
MessageIdentifier kJointBreak2D("OnJointBreak2D", 1, &kTypeRecordJoint2D);

namespace
{
    // Bodies get one change system per kind, so a move, a turn, a scale and an animation write can
    // be told apart. Colliders share a single system over a combined mask. The order here fixes
    // which entry of m_BodyTransformSystems stands for which kind.
    const uint32_t kBodyInterestKinds[4] = {kTransformInterestPosition, kTransformInterestRotation, kTransformInterestScale,
        kTransformInterestWrittenByAnimation};
    const uint32_t kColliderInterestKinds = kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale;

    Transform* TransformOfRef(const TransformHierarchyRef& ref)
    {
        // An empty reference gives null, which both hierarchy callbacks skip.
        return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
    }

    // Depths past the last list are clamped into it, so the result is a valid index however deep
    // the hierarchy goes. A body without a Transform goes to list 0.
    int DepthListOf(const Transform* transform) { return transform != nullptr ? std::min(transform->GetDepth(), kPhysics2DDepthListCount - 1) : 0; }
}

PhysicsManager2D::PhysicsManager2D(MemLabel label)
    : m_IgnoredPairs(label)
    , m_MemLabel(label)
    , m_World(nullptr)
    , m_GroundBody(nullptr)
    , m_ContactFilter(nullptr)
    , m_ContactListener(nullptr)
    , m_Contacts(label)
    , m_LastStepTime(0.0)
    , m_LastStepDelta(0.0f)
    , m_InterpolationListDirty(true)
    , m_Simulating(false)
    , m_DispatchingMessages(false)
    , m_ColliderTransformSystem(-1)
    , m_BodyHierarchySystem(-1)
    , m_ColliderHierarchySystem(-1)
    , m_ColliderObjectCounts(label)
{
    // -1 marks a system as unregistered; zero can be a real id, so the checks elsewhere test for
    // >= 0.
    for (int& system : m_BodyTransformSystems)
        system = -1;
}

// Neither the world nor its listener and filter are freed here: that is DestroyWorld's work, and
// it must come first.
PhysicsManager2D::~PhysicsManager2D()
{
    m_ColliderObjectCounts.clear();
    m_Contacts.clear();
    m_IgnoredPairs.clear();
    for (Physics2DList& list : m_BodiesByDepth)
        list.Clear();
    m_Effectors.Clear();
    m_BreakableJoints.Clear();
    m_InterpolatedBodies.Clear();
}

void PhysicsManager2D::CreateWorld(const Vector2f& gravity)
{
    // A second call changes nothing, not even the gravity; a new world needs DestroyWorld first.
    if (m_World != nullptr)
        return;
    // Aligned allocation and placement new go together with the explicit destructor call and
    // KAVRI_FREE in DestroyWorld; a plain delete would not match.
    void* memory = KAVRI_MALLOC_ALIGNED(m_MemLabel, sizeof(Box2DWorld), 16);
    m_World = new (memory) Box2DWorld(b2Vec2(gravity.x, gravity.y));
    // Box2D keeps a bare pointer to its listener and filter and does not own them, so the manager
    // holds both and deletes them itself.
    m_ContactListener = KAVRI_NEW(Physics2DContactListener, m_MemLabel)(*this);
    m_World->SetContactListener(m_ContactListener);
    m_ContactFilter = KAVRI_NEW(Physics2DContactFilter, m_MemLabel)();
    m_World->SetContactFilter(m_ContactFilter);

    // One static body at the origin carries the colliders that have no Rigidbody2D. It is the
    // single body IsWorldEmpty2D expects in an empty world.
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    m_GroundBody = m_World->CreateBody(ground, nullptr, nullptr);

    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // Index i ties each system id to its kind in kBodyInterestKinds, so both arrays must keep
        // the same length and order.
        for (int i = 0; i < 4; ++i)
            m_BodyTransformSystems[i] = dispatch->RegisterSystem(kBodyInterestKinds[i]);
        m_ColliderTransformSystem = dispatch->RegisterSystem(kColliderInterestKinds);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
    {
        m_BodyHierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeReparented, OnBodyHierarchyChanged);
        m_ColliderHierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeReparented, OnColliderHierarchyChanged);
    }
}

void PhysicsManager2D::DestroyWorld()
{
    // The systems are released before the check for a world, so a call without one still clears
    // the registrations.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        for (int& system : m_BodyTransformSystems)
            if (system >= 0)
                dispatch->UnregisterSystem(system);
        if (m_ColliderTransformSystem >= 0)
            dispatch->UnregisterSystem(m_ColliderTransformSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
    {
        if (m_BodyHierarchySystem >= 0)
            hierarchy->UnregisterSystem(m_BodyHierarchySystem);
        if (m_ColliderHierarchySystem >= 0)
            hierarchy->UnregisterSystem(m_ColliderHierarchySystem);
    }
    // Ids are reset even if a dispatcher is already gone. Stale ids would pass the >= 0 tests and
    // mark transforms for a system that no longer exists.
    for (int& system : m_BodyTransformSystems)
        system = -1;
    m_ColliderTransformSystem = m_BodyHierarchySystem = m_ColliderHierarchySystem = -1;
    if (m_World == nullptr)
        return;
    // The world lets go of the listener before it is deleted, because destroying the ground body
    // further down can end touching contacts, which Box2D reports to its listener.
    m_World->SetContactListener(nullptr);
    KAVRI_DELETE(m_ContactListener, m_MemLabel);
    m_World->SetContactFilter(nullptr);
    KAVRI_DELETE(m_ContactFilter, m_MemLabel);
    m_ContactListener = nullptr;
    m_ContactFilter = nullptr;
    // Components still holding library objects forget them: the world takes them all along.
    for (b2Joint* joint = m_World->GetWorld().GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (Joint2D* component = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer))
            component->ForgetJoint();
    // The walk reads GetNext after the forget calls, so those may drop pointers but must not
    // destroy the body or fixture they are called for.
    for (b2Body* body = m_World->GetWorld().GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (Collider2D* collider = GetFixtureCollider(fixture))
            {
                // Disabled effectors too: they keep their records while off the manager's list.
                if (Effector2D* effector = Effector2D::EffectorOf(collider))
                    effector->ForgetContacts();
                // A collider with three fixtures is reached three times here, so forgetting has to
                // be harmless when repeated.
                collider->ForgetFixtures();
            }
        if (Rigidbody2D* rigidbody = GetBodyRigidbody(body))
            rigidbody->ForgetBody();
    }
    // By now the colliders on the ground body hold no fixtures, so destroying it leaves them no
    // dangling pointers. Other bodies go with the world's destructor.
    m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    m_World->~Box2DWorld();
    KAVRI_FREE(m_MemLabel, m_World);
    m_World = nullptr;
    m_Contacts.clear();
}

void PhysicsManager2D::AddBody(Rigidbody2D& rigidbody)
{
    // The list is chosen from the depth at this moment. A later reparent does not move the link by
    // itself; OnBodyHierarchyChanged does that by removing and adding the body again.
    m_BodiesByDepth[DepthListOf(rigidbody.GetTransformPtr())].Append(rigidbody.m_DepthLink);
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::RemoveBody(Rigidbody2D& rigidbody)
{
    // Unlinking needs no depth, which matters after a reparent: the Transform already reports its
    // new depth while the link still sits in the old list.
    rigidbody.m_DepthLink.Unlink();
    rigidbody.GetPoseRecord().m_Link.Unlink();
    // The body may have left or changed its place, so the interpolation list is marked stale here
    // just as in AddBody.
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::SetBodyTransformInterest(Rigidbody2D& rigidbody, bool interested)
{
    Transform* transform = rigidbody.GetTransformPtr();
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    // A negative id means no dispatcher existed when the world was made, so there is nothing to
    // mark.
    for (int system : m_BodyTransformSystems)
        if (system >= 0)
            transform->SetChangeSystemInterested(system, interested);
    if (m_BodyHierarchySystem >= 0)
        transform->SetHierarchyChangeSystemInterested(m_BodyHierarchySystem, interested);
}

namespace
{
    // A game object's transform watched (or no longer) for the collider systems.
    void SetColliderObjectInterest(GameObject& gameObject, int transformSystem, int hierarchySystem, bool interested)
    {
        Transform* transform = gameObject.GetTransform();
        if (transform == nullptr || transform->GetHierarchy() == nullptr)
            return;
        if (transformSystem >= 0)
            transform->SetChangeSystemInterested(transformSystem, interested);
        if (hierarchySystem >= 0)
            transform->SetHierarchyChangeSystemInterested(hierarchySystem, interested);
    }
}

void PhysicsManager2D::AddColliderTransformInterest(Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    bool inserted = false;
    // Interest is a flag on the Transform, shared by the colliders of one game object, so it is
    // counted per object. With two colliders the count goes 1, 2 on adding; removing one leaves 1
    // and the flag stays, and removing the other reaches 0 and clears it.
    auto* slot = m_ColliderObjectCounts.Insert(gameObject->GetInstanceID(), &inserted);
    if (!inserted)
    {
        ++slot->value;
        return;
    }
    slot->value = 1;
    SetColliderObjectInterest(*gameObject, m_ColliderTransformSystem, m_ColliderHierarchySystem, true);
}

void PhysicsManager2D::RemoveColliderTransformInterest(Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    auto* slot = m_ColliderObjectCounts.Find(gameObject->GetInstanceID());
    // An object without a record returns before the decrement, so an unmatched removal cannot push
    // a count below zero.
    if (slot == nullptr || --slot->value > 0)
        return;
    // The record is erased at zero, so the next collider added counts as the first again and turns
    // the interest back on.
    m_ColliderObjectCounts.Erase(slot);
    SetColliderObjectInterest(*gameObject, m_ColliderTransformSystem, m_ColliderHierarchySystem, false);
}

int PhysicsManager2D::GetColliderObjectCount(int32_t gameObjectInstanceID) const
{
    auto* slot = m_ColliderObjectCounts.Find(gameObjectInstanceID);
    return slot != nullptr ? slot->value : 0;
}

void PhysicsManager2D::IgnoreCollision(Collider2D* colliderA, Collider2D* colliderB, bool ignore)
{
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return;
    const ColliderPair pair = MakeColliderPair(colliderA, colliderB);
    // Being in the map is what makes a pair ignored; GetIgnoreCollision looks for the key and does
    // not read the stored 1. Lifting a pair that was not ignored returns early and refilters
    // nothing.
    if (ignore)
        m_IgnoredPairs[pair] = 1;
    else if (!m_IgnoredPairs.Erase(pair))
        return;
    // Contacts that already exist were filtered under the old rule, so both colliders have theirs
    // judged again.
    pair.first->RefilterContacts();
    pair.second->RefilterContacts();
}

bool PhysicsManager2D::GetIgnoreCollision(Collider2D* colliderA, Collider2D* colliderB) const
{
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return false;
    return m_IgnoredPairs.Find(MakeColliderPair(colliderA, colliderB)) != nullptr;
}

// Pairs are keyed by collider address, so a collider's pairs have to go before its memory does.
// Otherwise a new collider at the same address would inherit them. Unlike IgnoreCollision, this
// refilters no contacts.
void PhysicsManager2D::RemoveIgnoredPairsOf(Collider2D* collider)
{
    if (collider == nullptr || m_IgnoredPairs.empty())
        return;
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if (it->key.first == collider || it->key.second == collider)
            m_IgnoredPairs.Erase(&*it);
}

void PhysicsManager2D::OnBodyHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfRef(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr || component->GetType() != &kTypeRecordRigidbody2D)
                continue;
            Rigidbody2D& rigidbody = *static_cast<Rigidbody2D*>(component);
            // The parent body is recomputed even when the component has no library body; the depth
            // list below concerns only those that have one.
            rigidbody.RecomputeParentRigidbody(nullptr);
            if (rigidbody.GetBody() == nullptr)
                continue;
            // Removing first takes the link out of the old depth's list, and adding files it under
            // the new depth. This keeps parents ahead of their children at write-back.
            manager->RemoveBody(rigidbody);
            manager->AddBody(rigidbody);
        }
    }
}

void PhysicsManager2D::OnColliderHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfRef(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr || !component->Is<Collider2D>())
                continue;
            Collider2D& collider = *static_cast<Collider2D*>(component);
            // A new parent can mean another attached body, or the ground body if there is none
            // above. Colliders that are disabled or not added are left alone.
            if (collider.GetEnabled() && collider.IsAddedToManager())
                collider.RefreshAttachedBody();
        }
    }
}

// --- The module interface's small services ---

bool PhysicsManager2D::GetRayIntersection(const Ray& ray, float distance, int layerMask, RaycastHit2D* hit)
{
    // Other modules cast from worker threads too (lens flares): the query only reads the world.
    RaycastHit2D local;
    // A caller who wants only a yes or no may pass null; the result then goes to the local. The
    // capacity of 1 matches that single slot.
    return m_Queries.GetRayIntersection2D(ray.GetOrigin(), ray.GetDirection(), distance, layerMask, nullptr, hit != nullptr ? hit : &local, 1) > 0;
}

GameObject* PhysicsManager2D::GetHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // The body's object wins over the collider's: a hit on a child's collider attached to its
    // parent's body returns the parent.
    Rigidbody2D* rigidbody = hit.collider->GetAttachedRigidbody(false);
    return rigidbody != nullptr ? rigidbody->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

void PhysicsManager2D::ApplyForces(const Physics2DForceRecord* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Component* component = records[i].rigidbody;
        if (component == nullptr || !component->Is<Rigidbody2D>())
            continue;
        b2Body* body = static_cast<Rigidbody2D*>(component)->GetBody();
        // Static and kinematic bodies do not respond to forces in Box2D, so their records are
        // skipped, as are those of components without a library body.
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        // The force acts at a world point, so off-centre it also turns the body: (0, 10) applied 2
        // units right of the centre of mass adds a torque of 20. The last argument wakes a
        // sleeping body. Several records for one body add up.
        body->ApplyForce(b2Vec2(records[i].force[0], records[i].force[1]), b2Vec2(records[i].position[0], records[i].position[1]), true);
    }
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(Component* rigidbody)
{
    if (rigidbody == nullptr || !rigidbody->Is<Rigidbody2D>())
        return Vector2f(0.0f, 0.0f);
    return static_cast<Rigidbody2D*>(rigidbody)->GetVelocity();
}

bool PhysicsManager2D::IsRigidbodyKinematic(Component* rigidbody)
{
    // Reads the component's own setting, so the answer does not depend on a library body existing.
    return rigidbody != nullptr && rigidbody->Is<Rigidbody2D>() && static_cast<Rigidbody2D*>(rigidbody)->m_BodyType == kRigidbodyKinematic;
}

void PhysicsManager2D::AutoSyncTransforms()
{
    // Without settings nothing is synced, which agrees with GetAutoSyncTransforms returning false.
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    if (settings != nullptr && settings->m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager2D::SetAutoSyncTransforms(bool enabled)
{
    // Without settings the value is dropped, not kept for later.
    if (Physics2DSettings* settings = GetPhysics2DSettingsOrNull())
        settings->m_AutoSyncTransforms = enabled;
}

bool PhysicsManager2D::GetAutoSyncTransforms()
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    return settings != nullptr && settings->m_AutoSyncTransforms;
}

// --- Free functions ---

PhysicsManager2D* GetPhysicsManager2D() { return static_cast<PhysicsManager2D*>(GetPhysics2DModule()); }

b2World* GetWorld2D()
{
    // Null both without a manager and between DestroyWorld and the next CreateWorld, so callers
    // must check.
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

Box2DWorld* GetLayerWorld2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetLayerWorld() : nullptr;
}

b2Body* GetGroundBody2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetGroundBody() : nullptr;
}

PhysicsQuery2D* GetPhysicsQuery2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? &manager->GetQueries() : nullptr;
}

bool IsWorldEmpty2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    b2World* world = manager != nullptr ? manager->GetWorld() : nullptr;
    // No manager or no world counts as empty.
    if (world == nullptr)
        return true;
    const b2Body* ground = manager->GetGroundBody();
    // The count of 1 is the ground body itself. Its fixtures are checked separately because
    // colliders without a Rigidbody2D hang there and do not raise the body count.
    return world->GetBodyCount() == 1 && world->GetJointCount() == 0 && ground != nullptr && ground->GetFixtureList() == nullptr &&
           ground->GetJointList() == nullptr;
}

void InitializePhysics2DWorld()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    // The world starts without gravity, as the settings are not read here. If a world exists
    // already, it and its gravity stay, and just the loop slots are set.
    manager->CreateWorld(Vector2f(0.0f, 0.0f));
    PlayerLoopSlot(kPlayerLoopPhysics2DSimulation) = Physics2DFixedUpdate;
    PlayerLoopSlot(kPlayerLoopPhysics2DAfterStep) = Physics2DInterpolationUpdate;
}

void DestroyPhysics2DWorld()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->DestroyWorld();
}

void RecreatePhysics2DWorldIfEmpty()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // A missing world passes this test and is created below. A world in use is kept, since
    // replacing it would strip components of their bodies and fixtures.
    if (manager == nullptr || (manager->GetWorld() != nullptr && !IsWorldEmpty2D()))
        return;
    // Has to come before CreateWorld, which returns at once while a world exists.
    manager->DestroyWorld();
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    manager->CreateWorld(settings != nullptr ? settings->m_Gravity : Vector2f(0.0f, 0.0f));
}

float QuaternionToAngle2D(float z, float w)
{
    // q and -q are the same rotation, so the sign is flipped to make w non-negative, which keeps
    // the result within -pi to pi. For a turn of 0.25, z = 0.1247 and w = 0.9922 give 0.25; the
    // negated pair would give about -6.03 without the flip.
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}
