// Collider2D: the base of every 2D collider. It keeps the stored fields all colliders share,
// reacts to loading, enabling and deactivation, answers the collider messages, and (in
// Collider2DFixtures.cpp) turns its class's shapes into fixtures on the right body: its
// Rigidbody2D's, an ancestor's, or the world's ground body.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class Rigidbody2D;
class Component;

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
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeToBody() const { return m_ShapeToBody; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    Component* GetEffector() const { return m_Effector; }

    // Fixtures (Collider2DFixtures.cpp).
    static void FindAttachedBody(const Collider2D& collider, b2Body*& body, Matrix4x4f& colliderToBody, const Rigidbody2D* excluded);
    bool CreateFixtures(Rigidbody2D* detachFrom);
    static void GetMaterialValues(const Collider2D& collider, float& friction, float& bounciness);
    void ApplyMaterial();
    void RefilterContacts();
    void WakeContactingBodies();
    void RefreshAttachedBody();
    void SetAttachedRigidbody(Rigidbody2D* rigidbody);
    // The fixtures went with their body or the world.
    void ForgetFixtures() { m_Fixtures.clear_dealloc(); }

    // The message handlers.
    void OnLayersChanged();
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);

protected:
    int32_t errorState;

private:
    float EffectiveDensity(const Rigidbody2D* rigidbody) const;

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeToBody;
    Vector3f m_BodyScale;
    Component* m_Effector;
    Component* m_Composite;
};

// Shapes made in the world's shape allocator, and their release.
b2CircleShape* NewCircleShape(const b2CircleShape* source);
void DestroyShape(b2Shape* shape);

inline constexpr const char kDensityWithoutAutoMassMessage[] =
    "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
inline constexpr const char kUsedByCompositeNotCapableMessage[] =
    "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being composited.";
