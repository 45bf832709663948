// BoxCollider2D: a rectangle about the collider's offset, rounded outside by an edge radius that the
// transform does not scale; following a tiled or sliced sprite it is the layout's set of rectangles.
// One polygon shape per rectangle; a composite member through those shapes.
#pragma once

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/ColliderAutoTiling.h"

class BoxCollider2D : public Collider2D, public ColliderAutoTiling
{
public:
    explicit BoxCollider2D(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetCompositeCapability() const override { return 1; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    void OnSetPolygon2D(const Polygon2D* polygon) override;
    void OnSpriteTilingChanged() override { Recreate(nullptr); }

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

private:
    Vector2f m_Size;
    float m_EdgeRadius;
};
