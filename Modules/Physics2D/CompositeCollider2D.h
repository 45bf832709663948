// CompositeCollider2D: merges the outlines of the colliders of its body that are used by a
// composite. Each member hands over its outline as clipper paths in the body's space; the composite
// unites them (non-zero fill) and builds closed chains along the result (Outlines) or convex
// polygons filling it (Polygons).
#pragma once

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Math/Polygon2D.h"

class Transform;

enum CompositeGeometryType : int32_t
{
    kCompositeGeometryOutlines = 0,
    kCompositeGeometryPolygons = 1,
};

enum CompositeGenerationType : int32_t
{
    kCompositeGenerationSynchronous = 0,
    kCompositeGenerationManual = 1,
};

// One member's outline in the body's space, scaled into the clipper's integers.
struct SubCollider
{
    SubCollider() : m_Collider(0), m_ColliderPaths(kMemPhysics2D) {}
    int32_t m_Collider; // instance id
    ClipperPaths m_ColliderPaths;

    static const char* GetTypeString() { return "SubCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

inline constexpr float kCompositeMinimumVertexDistance = 0.0005f;
inline constexpr float kCompositeWeldDistance = 0.005f;

class CompositeCollider2D : public Collider2D
{
public:
    explicit CompositeCollider2D(MemLabel label);
    ~CompositeCollider2D() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return false; }
    bool GetEnabled() const override { return true; }
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Recreate(Rigidbody2D* detachFrom) override;
    void SetOffset(const Vector2f& offset) override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;

    // The members' side.
    static CompositeCollider2D* FindComposite(const Collider2D* collider, Rigidbody2D* rigidbody);
    SubCollider* FindSubCollider(const Collider2D* collider);
    void SetSubColliderShapes(const Collider2D* collider, const dynamic_array<b2Shape*>& shapes);
    void SetSubColliderPaths(const Collider2D* collider, const ClipperPaths& paths);
    // The name the tilemap collider knows it by.
    void SetColliderPaths(const Collider2D* collider, const ClipperPaths& paths) { SetSubColliderPaths(collider, paths); }
    void RemoveSubCollider(const Collider2D* collider);
    void SetCollectingSubColliders(bool collecting) { m_CollectingSubColliders = collecting; }
    bool IsCollectingSubColliders() const { return m_CollectingSubColliders; }

    // The scripts' side.
    int32_t GetGeometryType() const { return m_GeometryType; }
    void SetGeometryType(int32_t type);
    int32_t GetGenerationType() const { return m_GenerationType; }
    void SetGenerationType(int32_t type);
    float GetVertexDistance() const { return m_VertexDistance; }
    void SetVertexDistance(float distance);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    void GenerateGeometry();
    const Polygon2D& GetCompositePaths() const { return m_CompositePaths; }
    // The united outline as loading brings it: used as it is until the members regenerate it.
    void SetCompositePaths(const Polygon2D& paths) { m_CompositePaths = paths; }
    int GetPathCount() const { return int(m_CompositePaths.GetPathCount()); }
    int GetPointCount() const { return int(m_CompositePaths.GetTotalPointCount()); }
    const dynamic_array<SubCollider>& GetSubColliders() const { return m_ColliderPaths; }
    bool NeedsRegeneration() const { return m_RegenerateCompositePaths; }

private:
    void CollectSubColliders(Transform& transform);
    void ClearSubColliders();
    void SendToSelfAndChildren(const MessageIdentifier& message);
    bool CreateOutlineShapes(dynamic_array<b2Shape*>& shapes);
    SubCollider& FindOrAddSubCollider(const Collider2D* collider);

    int32_t m_GeometryType;
    int32_t m_GenerationType;
    float m_VertexDistance;
    float m_EdgeRadius;
    dynamic_array<SubCollider> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    bool m_RegenerateCompositePaths;
    bool m_CollectingSubColliders;
};
