// EdgeCollider2D: an open line of connected segments, thickened by an optional edge radius, built as
// one open chain that collides from both sides.
#pragma once

#include "Modules/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
public:
    explicit EdgeCollider2D(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    void OnSetPolygon2D(const Polygon2D* polygon) override;

    // False, changing nothing, for fewer than 2 points; non-finite points are stored as (0, 0).
    bool SetPoints(const Vector2f* points, int count);
    // The scripts' assignment: a refusal is logged as an error.
    void SetPointsFromScript(const Vector2f* points, int count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return int(m_Points.size()); }
    int GetEdgeCount() const { return int(m_Points.size()) - 1; }
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

private:
    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points;
};

inline constexpr const char kInvalidEdgePointsMessage[] = "Invalid points assigned to 2D edge collider.";
// Consecutive points closer than this (squared) weld into one.
inline constexpr float kEdgeWeldDistanceSquared = 5.025e-5f;
