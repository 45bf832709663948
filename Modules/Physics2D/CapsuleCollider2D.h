// CapsuleCollider2D: a rectangle of the collider's size whose two short ends are rounded, upright or
// on its side, built as one shape of the capsule kind that follows the transform's scale and turn.
#pragma once

#include "Modules/Physics2D/Collider2D.h"

enum CapsuleDirection2D : int32_t
{
    kCapsuleDirectionVertical = 0,
    kCapsuleDirectionHorizontal = 1,
};

class CapsuleCollider2D : public Collider2D
{
public:
    explicit CapsuleCollider2D(MemLabel label);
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

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size;
    int32_t m_Direction;
};

// The rounded segment of a capsule of the given size and direction about the origin: radius and the
// two centres on its long axis (sizes raised to 1e-4, centres at least 1e-4 apart), as the queries
// build their own capsules.
void GetQueryCapsuleGeometry(const Vector2f& size, int32_t direction, float& radius, Vector2f& center1, Vector2f& center2);
