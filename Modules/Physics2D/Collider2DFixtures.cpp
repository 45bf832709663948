// Collider2D's fixtures: the body they go on and the collider-to-body matrix, building and
// removing them with one mass reset per batch, the material chain, refiltering, waking, and the
// shapes made in the world's shape allocator.
#include "Modules/Physics2D/Collider2D.h"

#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <new>

namespace
{
    // The turn about Z of a world rotation: φ = atan2(z, w) after negating z and w when w < 0.
    float HalfAngleAboutZ(Quaternionf q)
    {
        // q and -q are the same rotation, so making w non-negative picks the short turn. A turn of
        // 270° has z = 0.707 and w = -0.707; negated, it gives atan2(-0.707, 0.707) = -45°, half
        // of the equivalent -90°.
        if (q.w < 0.0f)
        {
            q.z = -q.z;
            q.w = -q.w;
        }
        // The result is half the turn, which is what a quaternion about Z needs: callers pass its
        // sine and cosine straight in as z and w, without halving again.
        return std::atan2(q.z, q.w);
    }

    // Decides whether a Rigidbody2D may carry fixtures now. One without a b2Body, or on an
    // inactive GameObject, is passed over, so the search in FindAttachedBody goes on to the next
    // ancestor.
    bool UsableRigidbody(const Rigidbody2D* rigidbody, const Rigidbody2D* excluded)
    {
        if (rigidbody == nullptr || rigidbody == excluded || rigidbody->GetBody() == nullptr)
            return false;
        GameObject* gameObject = rigidbody->GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActive();
    }

    Rigidbody2D* RigidbodyComponentOf(GameObject* gameObject)
    {
        return gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->GetComponentOfType(&kTypeRecordRigidbody2D)) : nullptr;
    }

    // A static body gets SetAwake(false), every other type SetAwake(true), so callers can hand
    // over both bodies of a contact without checking their types.
    void SetAwakeUnlessStatic(b2Body* body) { body->SetAwake(body->GetType() != b2_staticBody); }

    b2BlockAllocator* ShapeAllocator()
    {
        Box2DWorld* world = GetLayerWorld2D();
        return world != nullptr ? &world->GetShapeAllocator() : nullptr;
    }
}

void Collider2D::FindAttachedBody(const Collider2D& collider, b2Body*& body, Matrix4x4f& colliderToBody, const Rigidbody2D* excluded)
{
    // The ground body with an identity matrix is the answer until something better is found.
    // Without a transform it stays the answer, and body can be null here, so callers have to check
    // it.
    body = GetGroundBody2D();
    colliderToBody = Matrix4x4f::identity;
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    Rigidbody2D* own = RigidbodyComponentOf(gameObject);
    if (UsableRigidbody(own, excluded))
    {
        body = own->GetBody();
        // A composite on its own rigidbody keeps the identity matrix, because its members deliver
        // their geometry already in body space.
        if (collider.GetType() == &kTypeRecordCompositeCollider2D)
            return;
        // The body sits at this object's position and carries its Z turn, so both are taken out of
        // the matrix and scale and any tilt remain. With a 90° turn and scale (2, 1), phi is 45°,
        // unturn rotates by -90°, and the result is the plain scale (2, 1).
        Matrix4x4f rotationFree = localToWorld;
        rotationFree.Get(0, 3) = rotationFree.Get(1, 3) = rotationFree.Get(2, 3) = 0.0f;
        const float phi = HalfAngleAboutZ(transform->GetRotation());
        Matrix4x4f unturn;
        QuaternionToMatrix(Quaternionf(0.0f, 0.0f, -std::sin(phi), std::cos(phi)), unturn);
        MultiplyMatrices4x4(unturn, rotationFree, colliderToBody);
        return;
    }
    // Walks from the nearest ancestor upwards and stops at the first usable rigidbody, so a nearer
    // one hides those above it.
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* rigidbody = RigidbodyComponentOf(parent->GetGameObjectPtr());
        if (!UsableRigidbody(rigidbody, excluded))
            continue;
        body = rigidbody->GetBody();
        const float phi = HalfAngleAboutZ(parent->GetRotation());
        Matrix4x4f bodyInverse;
        // Only the ancestor's position and Z turn are undone; its scale stays in the matrix,
        // because a b2Body has none. With an unrotated body at (3, 0) and a collider at (5, 1),
        // the matrix places the shapes at (2, 1).
        bodyInverse.SetInverseTranslationRotation(parent->GetPosition(), Quaternionf(0.0f, 0.0f, std::sin(phi), std::cos(phi)));
        MultiplyMatrices4x4(bodyInverse, localToWorld, colliderToBody);
        return;
    }
    // No rigidbody was found, so the shapes go on the ground body at their world placement.
    colliderToBody = localToWorld;
}

float Collider2D::EffectiveDensity(const Rigidbody2D* rigidbody) const
{
    // The stored density counts only on a dynamic body with auto-mass. A density of 3 on a
    // kinematic body, or on the ground body where rigidbody is null, becomes 1.
    return rigidbody != nullptr && rigidbody->m_UseAutoMass && rigidbody->m_BodyType == kRigidbodyDynamic ? m_Density : 1.0f;
}

Rigidbody2D* Collider2D::FindMaterialRigidbody(const Collider2D& collider)
{
    if (Rigidbody2D* fromFixtures = GetBodyRigidbody(collider.GetBody()))
        return fromFixtures;
    return collider.GetAttachedRigidbody(true);
}

// Builds the fixtures, or hands the geometry to the composite. False means nothing was built, and
// Recreate then removes the collider's contacts. Existing fixtures are not removed here, so a
// rebuild has to call DestroyShapes first.
bool Collider2D::CreateFixtures(Rigidbody2D* detachFrom)
{
    errorState = kShapeStatusBuilt;
    GameObject* gameObject = GetGameObjectPtr();
    Box2DWorld* world = GetLayerWorld2D();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled() || world == nullptr)
        return false;
    b2Body* body = nullptr;
    Matrix4x4f colliderToBody;
    // detachFrom is excluded from the search, so a rigidbody being left is not chosen again while
    // it still has its body.
    FindAttachedBody(*this, body, colliderToBody, detachFrom);
    if (body == nullptr)
        return false;
    Rigidbody2D* rigidbody = GetBodyRigidbody(body);
    // After a detach the old composite may belong to the body being left, so it is looked up again
    // for the new one. Otherwise m_Composite is used as the caller left it.
    if (detachFrom != nullptr)
        m_Composite = CompositeCollider2D::FindComposite(this, rigidbody);

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    const int capability = GetCompositeCapability();
    // Capability 0 cannot be composited, 2 delivers clipper paths, and other values deliver
    // b2Shapes.
    if (m_Composite != nullptr && m_UsedByComposite && capability != 0)
    {
        // The composite carries the geometry: no fixtures of the member's own.
        if (capability == 2)
        {
            ClipperPaths paths(kMemTempAlloc);
            const bool made = CreateCompositePaths(paths, colliderToBody);
            // The entry is set before the result is checked, so a failed build also replaces what
            // the composite held for this member.
            m_Composite->SetSubColliderPaths(this, paths);
            if (!made)
                return false;
        }
        else
        {
            const bool made = CreateShapes(shapes, colliderToBody);
            m_Composite->SetSubColliderShapes(this, shapes);
            if (!made)
            {
                DestroyShapeList(shapes);
                return false;
            }
        }
        // The member stays owner of the shapes it showed to the composite and releases them on
        // success and on failure alike.
        DestroyShapeList(shapes);
        m_ShapeToBody = colliderToBody;
        Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
        m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
        return true;
    }

    if (!CreateShapes(shapes, colliderToBody))
    {
        DestroyShapeList(shapes);
        return false;
    }
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    Box2DFixtureDef def;
    // One definition serves the whole batch; only the shape changes in the loop. The owner leads
    // from a fixture back to its collider.
    def.owner = this;
    def.friction = friction;
    def.restitution = bounciness;
    def.density = EffectiveDensity(rigidbody);
    def.isSensor = m_IsTrigger;
    m_Fixtures.reserve(m_Fixtures.size() + shapes.size());
    for (b2Shape* shape : shapes)
    {
        def.shape = shape;
        // The false puts off the mass reset, so a collider with many shapes pays for it once,
        // after the loop. A fixture that could not be made is left out, so m_Fixtures holds no
        // null.
        if (b2Fixture* fixture = world->CreateFixture(body, def, false))
            m_Fixtures.push_back(fixture);
    }
    world->ResetMassData(body);
    // Box2D fixtures keep their own clone of a shape, so the templates can go once the fixtures
    // exist.
    DestroyShapeList(shapes);
    m_ShapeToBody = colliderToBody;
    Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
    m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

void Collider2D::Recreate(Rigidbody2D* detachFrom)
{
    // A member re-creating itself keeps its composite from rebuilding while its entry changes.
    CompositeCollider2D* busyComposite = IsInComposite() ? m_Composite : nullptr;
    // Outside a composite, the bodies touching this collider are woken before its fixtures go,
    // because the contacts that lead to them disappear with the fixtures.
    if (busyComposite != nullptr)
        busyComposite->SetCollectingSubColliders(true);
    else
        WakeContactingBodies();
    // The detached mode removes the collider's contacts and its composite entry, as it is leaving
    // its body. The plain rebuild keeps the entry, to be replaced by CreateFixtures.
    DestroyShapes(detachFrom != nullptr ? kDestroyShapesRebuildDetached : kDestroyShapesRebuild, true);
    if (busyComposite != nullptr)
        busyComposite->SetCollectingSubColliders(false);
    // Catches a collider whose m_UsedByComposite was just switched off: the rebuild mode returns
    // before dropping the entry, so its geometry would otherwise stay in the composite as well as
    // in its own fixtures.
    if (!m_UsedByComposite && m_Composite != nullptr && m_Composite->FindSubCollider(this) != nullptr)
        m_Composite->RemoveSubCollider(this);
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!CreateFixtures(detachFrom) && manager != nullptr)
        manager->RemoveContactsOf(this);
    // GetBody is asked again after the build, so it is the rigidbody now carrying the fixtures
    // that is woken.
    if (Rigidbody2D* rigidbody = GetBodyRigidbody(GetBody()))
        rigidbody->SetSleeping(false);
}

void Collider2D::DestroyShapes(int32_t mode, bool sendCallbacks)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Box2DWorld* world = GetLayerWorld2D();
    if (!m_Fixtures.empty() && world != nullptr)
    {
        // A plain rebuild resets the contacts while the fixtures still exist; the other modes deal
        // with them further down, after the fixtures are gone.
        if (mode == kDestroyShapesRebuild && manager != nullptr)
            manager->ResetContactsOf(this);
        // The body is read before the loop, since no fixture may be touched after its destruction.
        // One body is enough, as a collider's fixtures all share it.
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            world->DestroyFixture(fixture, false);
        world->ResetMassData(body);
        m_Fixtures.clear_dealloc();
        if (manager != nullptr)
            manager->ResetContactsOutsidePlayMode();
    }
    // Also covers a missing world: the pointers are then dropped without being destroyed.
    m_Fixtures.clear_dealloc();
    errorState = kShapeStatusBuilt;
    m_ShapeToBody = Matrix4x4f::identity;
    if (mode == kDestroyShapesRebuild || manager == nullptr)
        return;
    // sendCallbacks has an effect in this mode alone, and only when the settings ask for callbacks
    // on disable.
    if (mode == kDestroyShapesDisable)
    {
        Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        if (settings != nullptr && settings->m_CallbacksOnDisable)
            manager->ProcessContacts(this, sendCallbacks);
    }
    else
        manager->RemoveContactsOf(this);
    if (m_Composite != nullptr && m_Composite->FindSubCollider(this) != nullptr)
        m_Composite->RemoveSubCollider(this);
    // Only deactivation forgets the composite. A disabled collider keeps the pointer, so
    // CreateFixtures can join it again without a new lookup.
    if (mode == kDestroyShapesDeactivate)
        m_Composite = nullptr;
}

// Takes the first material that resolves: the collider's own, its rigidbody's, the settings'
// default, then the built-in constants. Both values come from that one material, so a collider
// never mixes its own friction with its rigidbody's bounciness.
void Collider2D::GetMaterialValues(const Collider2D& collider, float& friction, float& bounciness)
{
    const PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(collider.m_Material);
    if (material == nullptr)
        if (Rigidbody2D* rigidbody = FindMaterialRigidbody(collider))
            material = ResolvePhysicsMaterial2D(rigidbody->GetSharedMaterial());
    if (material == nullptr)
        if (Physics2DSettings* settings = GetPhysics2DSettingsOrNull())
            material = ResolvePhysicsMaterial2D(settings->m_DefaultMaterial);
    friction = material != nullptr ? material->GetFriction() : kDefaultFriction2D;
    bounciness = material != nullptr ? material->GetBounciness() : kDefaultBounciness2D;
}

void Collider2D::ApplyMaterial()
{
    // Without fixtures there is nothing to update; the next CreateFixtures reads the material
    // chain afresh.
    if (m_Fixtures.empty())
        return;
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    // A Box2D contact stores its mixed friction and restitution when it is created, so existing
    // contacts would keep the old values without this.
    RefilterContacts();
}

void Collider2D::RefilterContacts()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    b2Body* body = GetBody();
    if (body == nullptr)
        return;
    SetAwakeUnlessStatic(body);
    // The list belongs to the body, so contacts of sibling colliders are recomputed too; their
    // values come out of their own fixtures again.
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        contact->ResetFriction();
        contact->ResetRestitution();
    }
}

void Collider2D::WakeContactingBodies()
{
    b2Body* body = GetBody();
    Box2DWorld* world = GetLayerWorld2D();
    if (body == nullptr || world == nullptr)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        // Contacts the world suppresses wake nobody.
        if (world->IsSuppressed(edge->contact))
            continue;
        SetAwakeUnlessStatic(edge->contact->GetFixtureA()->GetBody());
        SetAwakeUnlessStatic(edge->contact->GetFixtureB()->GetBody());
    }
}

// Called when the rigidbody above the collider may have changed. A collider with its own fixtures
// stops early if the body is the same, while a composite member always leaves its composite and is
// rebuilt.
void Collider2D::RefreshAttachedBody()
{
    Rigidbody2D* attached = Rigidbody2D::FindAttachedRigidbody(GetGameObjectPtr(), nullptr);
    Rigidbody2D* detachFrom = nullptr;
    if (m_Composite != nullptr && m_UsedByComposite && GetCompositeCapability() != 0)
    {
        // A member has no fixtures of its own, so its old body is read from the composite, before
        // the entry is removed.
        Rigidbody2D* old = GetBodyRigidbody(m_Composite->GetBody());
        m_Composite->RemoveSubCollider(this);
        // Moving from rigidbody A to B gives detachFrom = A, which selects the detached mode. With
        // the same body it is null and a plain rebuild follows.
        detachFrom = old != attached ? old : nullptr;
    }
    else
    {
        Rigidbody2D* old = GetBodyRigidbody(GetBody());
        if (old == attached)
            return;
        detachFrom = old;
    }
    // Has to come before Recreate, which looks up the composite only when detachFrom is set.
    m_Composite = CompositeCollider2D::FindComposite(this, attached);
    Recreate(detachFrom);
}

void Collider2D::SetAttachedRigidbody(Rigidbody2D* rigidbody)
{
    // The entry is removed while m_Composite still points to the old composite. The rigidbody
    // argument only chooses the new one; the body itself is found again by FindAttachedBody during
    // the rebuild. A disabled collider just stores the composite.
    if (m_Composite != nullptr)
        m_Composite->RemoveSubCollider(this);
    m_Composite = CompositeCollider2D::FindComposite(this, rigidbody);
    if (GetEnabled())
        Recreate(nullptr);
}

// Adds fixtures beside the existing ones. No matrix is applied and m_ShapeToBody is not touched,
// so the shapes must already be in the space of the body they go on.
void Collider2D::AppendShapes(const dynamic_array<b2Shape*>& shapes, bool resetMass)
{
    Box2DWorld* world = GetLayerWorld2D();
    if (shapes.empty() || world == nullptr)
        return;
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    Rigidbody2D* rigidbody = FindMaterialRigidbody(*this);
    b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
    float density = EffectiveDensity(rigidbody);
    if (body == nullptr)
    {
        // A rigidbody without a b2Body also ends up here, so the density computed from it is
        // replaced by the ground body's 1.
        body = GetGroundBody2D();
        density = 1.0f;
    }
    if (body == nullptr)
        return;
    Box2DFixtureDef def;
    def.owner = this;
    def.friction = friction;
    def.restitution = bounciness;
    def.density = density;
    def.isSensor = m_IsTrigger;
    m_Fixtures.reserve(m_Fixtures.size() + shapes.size());
    for (b2Shape* shape : shapes)
    {
        def.shape = shape;
        if (b2Fixture* fixture = world->CreateFixture(body, def, false))
            m_Fixtures.push_back(fixture);
    }
    // A caller adding several batches can pass false until the last one and pay for a single mass
    // reset.
    if (resetMass)
        world->ResetMassData(body);
}

// Both ends are included: first 2 and last 4 destroy three fixtures, and the one at index 5 moves
// to index 2. Callers that keep indices must shift theirs in the same way.
void Collider2D::RemoveShapeRange(int first, int last, bool resetMass)
{
    Box2DWorld* world = GetLayerWorld2D();
    // Out of range is refused rather than trusted: the range comes from another module's counts.
    if (world == nullptr || first < 0 || last < first || size_t(last) >= m_Fixtures.size())
        return;
    // Read before the loop, because fixture 0 may be among those destroyed. The range check has
    // already ruled out an empty list.
    b2Body* body = m_Fixtures[0]->GetBody();
    for (int i = first; i <= last; ++i)
        world->DestroyFixture(m_Fixtures[size_t(i)], false);
    m_Fixtures.erase(m_Fixtures.begin() + first, m_Fixtures.begin() + last + 1);
    if (resetMass)
        world->ResetMassData(body);
}

b2CircleShape* NewCircleShape(const b2CircleShape* source)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    // The block allocator finds its free list by size, so the size asked for here must equal the
    // one DestroyShape passes to Free.
    b2CircleShape* shape = new (allocator->Allocate(sizeof(b2CircleShape))) b2CircleShape();
    if (source != nullptr)
    {
        shape->m_radius = source->m_radius;
        shape->m_p = source->m_p;
    }
    return shape;
}

b2PolygonShape* NewPolygonShape(const b2PolygonShape* source)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    b2PolygonShape* shape = new (allocator->Allocate(sizeof(b2PolygonShape))) b2PolygonShape();
    shape->m_radius = b2_polygonRadius;
    // The copy comes after the default radius and overwrites it, so a duplicated polygon keeps its
    // source's radius.
    if (source != nullptr)
        *shape = *source;
    return shape;
}

b2CapsuleShape* NewCapsuleShape(const b2CapsuleShape* source)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    // Allocated with the polygon's size because DestroyShape sees a capsule as e_polygon and frees
    // that many bytes. b2CapsuleShape must therefore not grow beyond b2PolygonShape.
    b2CapsuleShape* shape = new (allocator->Allocate(sizeof(b2PolygonShape))) b2CapsuleShape();
    if (source != nullptr)
        *shape = *source;
    return shape;
}

b2SkinnedChainShape* NewChainShape()
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    // The same rule as for capsules: it is freed as e_chain with the size of b2ChainShape, so the
    // skinned class must fit in that.
    b2SkinnedChainShape* shape = new (allocator->Allocate(sizeof(b2ChainShape))) b2SkinnedChainShape();
    shape->m_radius = b2_polygonRadius;
    return shape;
}

b2EdgeShape* NewEdgeShape()
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    b2EdgeShape* shape = new (allocator->Allocate(sizeof(b2EdgeShape))) b2EdgeShape();
    shape->m_radius = b2_polygonRadius;
    return shape;
}

void DestroyShapeList(dynamic_array<b2Shape*>& shapes)
{
    for (b2Shape* shape : shapes)
        DestroyShape(shape);
    // Emptying the list keeps the released pointers from being freed a second time.
    shapes.clear();
}

void DestroyShape(b2Shape* shape)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (shape == nullptr || allocator == nullptr)
        return;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        // Free only takes back the memory, so the destructor has to be called by hand first.
        static_cast<b2CircleShape*>(shape)->~b2CircleShape();
        allocator->Free(shape, sizeof(b2CircleShape));
        break;
    case b2Shape::e_edge:
        static_cast<b2EdgeShape*>(shape)->~b2EdgeShape();
        allocator->Free(shape, sizeof(b2EdgeShape));
        break;
    case b2Shape::e_polygon:
        // A capsule's own destructor runs through the virtual call; it is a polygon in size.
        static_cast<b2PolygonShape*>(shape)->~b2PolygonShape();
        allocator->Free(shape, sizeof(b2PolygonShape));
        break;
    case b2Shape::e_chain:
        static_cast<b2ChainShape*>(shape)->~b2ChainShape();
        allocator->Free(shape, sizeof(b2ChainShape));
        break;
    default:
        // Other kinds are not ours to free.
        break;
    }
}
