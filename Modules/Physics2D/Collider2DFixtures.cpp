// Collider2D's fixtures: the body they go on and the collider-to-body matrix, building and
// removing them with one mass reset per batch, the material chain, refiltering, waking, and the
// shapes made in the world's shape allocator.
#include "Modules/Physics2D/Collider2D.h"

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
        if (q.w < 0.0f)
        {
            q.z = -q.z;
            q.w = -q.w;
        }
        return std::atan2(q.z, q.w);
    }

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

    // The collider's Rigidbody2D for the material chain: the fixtures' one, else its own, else the
    // nearest ancestor's.
    Rigidbody2D* MaterialRigidbody(const Collider2D& collider)
    {
        if (Rigidbody2D* fromFixtures = GetBodyRigidbody(collider.GetBody()))
            return fromFixtures;
        return collider.GetAttachedRigidbody(true);
    }

    void SetAwakeUnlessStatic(b2Body* body) { body->SetAwake(body->GetType() != b2_staticBody); }

    b2BlockAllocator* ShapeAllocator()
    {
        Box2DWorld* world = GetLayerWorld2D();
        return world != nullptr ? &world->GetShapeAllocator() : nullptr;
    }
}

void Collider2D::FindAttachedBody(const Collider2D& collider, b2Body*& body, Matrix4x4f& colliderToBody, const Rigidbody2D* excluded)
{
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
        if (collider.GetType() == &kTypeRecordCompositeCollider2D)
            return;
        Matrix4x4f rotationFree = localToWorld;
        rotationFree.Get(0, 3) = rotationFree.Get(1, 3) = rotationFree.Get(2, 3) = 0.0f;
        const float phi = HalfAngleAboutZ(transform->GetRotation());
        Matrix4x4f unturn;
        QuaternionToMatrix(Quaternionf(0.0f, 0.0f, -std::sin(phi), std::cos(phi)), unturn);
        MultiplyMatrices4x4(unturn, rotationFree, colliderToBody);
        return;
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* rigidbody = RigidbodyComponentOf(parent->GetGameObjectPtr());
        if (!UsableRigidbody(rigidbody, excluded))
            continue;
        body = rigidbody->GetBody();
        const float phi = HalfAngleAboutZ(parent->GetRotation());
        Matrix4x4f bodyInverse;
        bodyInverse.SetInverseTranslationRotation(parent->GetPosition(), Quaternionf(0.0f, 0.0f, std::sin(phi), std::cos(phi)));
        MultiplyMatrices4x4(bodyInverse, localToWorld, colliderToBody);
        return;
    }
    colliderToBody = localToWorld;
}

float Collider2D::EffectiveDensity(const Rigidbody2D* rigidbody) const
{
    return rigidbody != nullptr && rigidbody->m_UseAutoMass && rigidbody->m_BodyType == kRigidbodyDynamic ? m_Density : 1.0f;
}

bool Collider2D::CreateFixtures(Rigidbody2D* detachFrom)
{
    errorState = kShapeStatusBuilt;
    GameObject* gameObject = GetGameObjectPtr();
    Box2DWorld* world = GetLayerWorld2D();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled() || world == nullptr)
        return false;
    b2Body* body = nullptr;
    Matrix4x4f colliderToBody;
    FindAttachedBody(*this, body, colliderToBody, detachFrom);
    if (body == nullptr)
        return false;
    Rigidbody2D* rigidbody = GetBodyRigidbody(body);
    if (detachFrom != nullptr)
        m_Composite = nullptr;

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    if (!CreateShapes(shapes, colliderToBody))
    {
        for (b2Shape* shape : shapes)
            DestroyShape(shape);
        return false;
    }
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    Box2DFixtureDef def;
    def.owner = this;
    def.friction = friction;
    def.restitution = bounciness;
    def.density = EffectiveDensity(rigidbody);
    def.isSensor = m_IsTrigger;
    m_Fixtures.reserve(m_Fixtures.size() + shapes.size());
    for (b2Shape* shape : shapes)
    {
        def.shape = shape;
        if (b2Fixture* fixture = world->CreateFixture(body, def, false))
            m_Fixtures.push_back(fixture);
    }
    world->ResetMassData(body);
    for (b2Shape* shape : shapes)
        DestroyShape(shape);
    m_ShapeToBody = colliderToBody;
    Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
    m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

void Collider2D::Recreate(Rigidbody2D* detachFrom)
{
    WakeContactingBodies();
    DestroyShapes(detachFrom != nullptr ? kDestroyShapesRebuildDetached : kDestroyShapesRebuild, true);
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!CreateFixtures(detachFrom) && manager != nullptr)
        manager->RemoveContactsOf(this);
    if (Rigidbody2D* rigidbody = GetBodyRigidbody(GetBody()))
        rigidbody->SetSleeping(false);
}

void Collider2D::DestroyShapes(int32_t mode, bool sendCallbacks)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Box2DWorld* world = GetLayerWorld2D();
    if (!m_Fixtures.empty() && world != nullptr)
    {
        if (mode == kDestroyShapesRebuild && manager != nullptr)
            manager->ResetContactsOf(this);
        b2Body* body = m_Fixtures[0]->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            world->DestroyFixture(fixture, false);
        world->ResetMassData(body);
        m_Fixtures.clear_dealloc();
        if (manager != nullptr)
            manager->ResetContactsOutsidePlayMode();
    }
    m_Fixtures.clear_dealloc();
    errorState = kShapeStatusBuilt;
    m_ShapeToBody = Matrix4x4f::identity;
    if (mode == kDestroyShapesRebuild || manager == nullptr)
        return;
    if (mode == kDestroyShapesDisable)
    {
        Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        if (settings != nullptr && settings->m_CallbacksOnDisable)
            manager->ProcessContacts(this, sendCallbacks);
    }
    else
        manager->RemoveContactsOf(this);
    if (mode == kDestroyShapesDeactivate)
        m_Composite = nullptr;
}

void Collider2D::GetMaterialValues(const Collider2D& collider, float& friction, float& bounciness)
{
    const PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(collider.m_Material);
    if (material == nullptr)
        if (Rigidbody2D* rigidbody = MaterialRigidbody(collider))
            material = ResolvePhysicsMaterial2D(rigidbody->GetSharedMaterial());
    if (material == nullptr)
        if (Physics2DSettings* settings = GetPhysics2DSettingsOrNull())
            material = ResolvePhysicsMaterial2D(settings->m_DefaultMaterial);
    friction = material != nullptr ? material->GetFriction() : kDefaultFriction2D;
    bounciness = material != nullptr ? material->GetBounciness() : kDefaultBounciness2D;
}

void Collider2D::ApplyMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction, bounciness;
    GetMaterialValues(*this, friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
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
        if (world->IsSuppressed(edge->contact))
            continue;
        SetAwakeUnlessStatic(edge->contact->GetFixtureA()->GetBody());
        SetAwakeUnlessStatic(edge->contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::RefreshAttachedBody()
{
    Rigidbody2D* old = GetBodyRigidbody(GetBody());
    Rigidbody2D* attached = Rigidbody2D::FindAttachedRigidbody(GetGameObjectPtr(), nullptr);
    if (old == attached)
        return;
    m_Composite = nullptr;
    Recreate(old);
}

void Collider2D::SetAttachedRigidbody(Rigidbody2D*)
{
    m_Composite = nullptr;
    if (GetEnabled())
        Recreate(nullptr);
}

b2CircleShape* NewCircleShape(const b2CircleShape* source)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (allocator == nullptr)
        return nullptr;
    b2CircleShape* shape = new (allocator->Allocate(sizeof(b2CircleShape))) b2CircleShape();
    if (source != nullptr)
    {
        shape->m_radius = source->m_radius;
        shape->m_p = source->m_p;
    }
    return shape;
}

void DestroyShape(b2Shape* shape)
{
    b2BlockAllocator* allocator = ShapeAllocator();
    if (shape == nullptr || allocator == nullptr)
        return;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->~b2CircleShape();
        allocator->Free(shape, sizeof(b2CircleShape));
        break;
    case b2Shape::e_edge:
        static_cast<b2EdgeShape*>(shape)->~b2EdgeShape();
        allocator->Free(shape, sizeof(b2EdgeShape));
        break;
    case b2Shape::e_polygon:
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
