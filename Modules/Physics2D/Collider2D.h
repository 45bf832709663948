// Collider2D: the base of every 2D collider. It keeps the stored fields all colliders share,
// reacts to loading, enabling and deactivation, answers the collider messages, and (in
// Collider2DFixtures.cpp) turns its class's shapes into fixtures on the right body: its
// Rigidbody2D's, an ancestor's, or the world's ground body.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/ColliderClipper.h"
#include "Modules/Physics2D/Physics2DQueryTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class Rigidbody2D;
class Component;
class CompositeCollider2D;
class Polygon2D;
struct MessageIdentifier;

// The messages between colliders: a polygon handed to a collider, and a composite announcing
// itself to the colliders below it or leaving them.
extern MessageIdentifier kSetPolygon2D;
extern MessageIdentifier kCompositeColliderAdded;
extern MessageIdentifier kCompositeColliderRemoved;

enum DestroyShapesMode : int32_t
{
    kDestroyShapesRebuild = 0,
    kDestroyShapesDeactivate = 1,
    kDestroyShapesDisable = 2,
    kDestroyShapesRebuildDetached = 3,
};

enum ShapeStatus : int32_t
{
    kShapeStatusBuilt = 0,
    kShapeStatusNothingBuilt = 1,
    kShapeStatusPieceDropped = 2,
};

struct Collider2DStoredValues
{
    float m_Density = 1.0f;
    int32_t m_Material = 0; // PhysicsMaterial2D instance id
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
};

class Collider2D : public Behaviour, public Collider2DStoredValues
{
public:
    explicit Collider2D(MemLabel label);
    ~Collider2D() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivationMode) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // What each class adds.
    virtual void DestroyShapes(int32_t mode, bool sendCallbacks);
    virtual void Recreate(Rigidbody2D* detachFrom);
    virtual void SetOffset(const Vector2f& offset);
    virtual int GetCompositeCapability() const = 0;
    virtual bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) = 0;
    // The outline in body space as clipper paths, for a member that hands paths to its composite.
    virtual bool CreateCompositePaths(ClipperPaths& out, const Matrix4x4f& colliderToBody) { return false; }
    virtual void OnSetPolygon2D(const Polygon2D* polygon) {}

    // Properties.
    void SetDensity(float density);
    void SetIsTrigger(bool isTrigger);
    void SetUsedByEffector(bool value) { m_UsedByEffector = value; }
    void SetUsedByComposite(bool value);
    void SetSharedMaterial(int32_t materialInstanceID);
    int32_t GetSharedMaterial() const { return m_Material; }
    float GetFriction() const;
    float GetBounciness() const;
    int GetShapeCount() const { return int(m_Fixtures.size()); }
    int32_t GetErrorState() const { return errorState; }

    // Queries.
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    b2Body* GetBody() const;
    AABB GetBounds() const;
    bool GetShapeBounds(b2AABB& inOut) const;
    bool OverlapPoint(const Vector2f& point) const;
    bool IsTouching(Collider2D* other) const;
    bool IsTouching(Collider2D* other, const QueryFilter2D& filter) const;
    bool IsTouching(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(int layerMask) const;
    // A ray from the collider's offset point that skips the collider itself.
    int Raycast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* hits, int count);
    // The collider's shapes swept along the direction.
    int Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreSiblingColliders, RaycastHit2D* hits, int count);
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeToBody() const { return m_ShapeToBody; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    Component* GetEffector() const { return m_Effector; }
    CompositeCollider2D* GetComposite() const { return m_Composite; }
    // A composite member whose composite holds its entry.
    bool IsInComposite() const;

    // Fixtures (Collider2DFixtures.cpp).
    static void FindAttachedBody(const Collider2D& collider, b2Body*& body, Matrix4x4f& colliderToBody, const Rigidbody2D* excluded);
    bool CreateFixtures(Rigidbody2D* detachFrom);
    static void GetMaterialValues(const Collider2D& collider, float& friction, float& bounciness);
    // The Rigidbody2D of the material chain: the fixtures' one, else its own, else an ancestor's.
    static Rigidbody2D* FindMaterialRigidbody(const Collider2D& collider);
    void ApplyMaterial();
    void RefilterContacts();
    void WakeContactingBodies();
    void RefreshAttachedBody();
    void SetAttachedRigidbody(Rigidbody2D* rigidbody);
    // The fixtures went with their body or the world.
    void ForgetFixtures() { m_Fixtures.clear_dealloc(); }
    // Extra fixtures from shapes the caller keeps (the tilemap collider), and their removal.
    void AppendShapes(const dynamic_array<b2Shape*>& shapes, bool resetMass);
    void RemoveShapeRange(int first, int last, bool resetMass);
    // The names the tilemap collider knows these by.
    void AttachShapes(const dynamic_array<b2Shape*>& shapes, bool resetMass) { AppendShapes(shapes, resetMass); }
    void DestroyShapeRange(int first, int last, bool resetMass) { RemoveShapeRange(first, last, resetMass); }
    void RecreateShapes() { Recreate(nullptr); }
    static void GetShapeTransform(const Collider2D& collider, b2Body*& body, Matrix4x4f& colliderToBody, const Rigidbody2D* excluded)
    {
        FindAttachedBody(collider, body, colliderToBody, excluded);
    }

    // The message handlers.
    void OnLayersChanged();
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);
    void OnCompositeColliderAdded(CompositeCollider2D* composite);
    void OnCompositeColliderRemoved(CompositeCollider2D* composite);

protected:
    // The size setter of boxes and capsules: a change of more than 1e-5 stores the size (each side
    // at least 0.0001, NaN included) and rebuilds the shapes.
    void SetSizeAndRecreate(Vector2f& stored, const Vector2f& size);

    int32_t errorState;

private:
    float EffectiveDensity(const Rigidbody2D* rigidbody) const;

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeToBody;
    Vector3f m_BodyScale;
    Component* m_Effector;
    CompositeCollider2D* m_Composite;
};

// Shapes made in the world's shape allocator (null without a world), and their release. Polygons,
// chains and edges take the current polygon skin as their radius.
b2CircleShape* NewCircleShape(const b2CircleShape* source);
b2PolygonShape* NewPolygonShape(const b2PolygonShape* source);
b2CapsuleShape* NewCapsuleShape(const b2CapsuleShape* source);
b2SkinnedChainShape* NewChainShape();
b2EdgeShape* NewEdgeShape();
void DestroyShape(b2Shape* shape);
// Shapes a collider built but never turned into fixtures.
void DestroyShapeList(dynamic_array<b2Shape*>& shapes);

inline constexpr const char kDensityWithoutAutoMassMessage[] =
    "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
inline constexpr const char kUsedByCompositeNotCapableMessage[] =
    "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being composited.";
