// CircleCollider2D: one circle, a radius about the collider's offset, scaled by the larger of the
// transform's two scale factors so that it stays a circle.
#pragma once

#include "Modules/Physics2D/Collider2D.h"

class CircleCollider2D : public Collider2D
{
public:
    explicit CircleCollider2D(MemLabel label);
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

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};
