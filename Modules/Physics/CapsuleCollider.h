// CapsuleCollider: a capsule shape laid along the X, Y or Z axis of the game object; radius from
// the larger cross axis of the world scale, height from the direction axis.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/SphereCollider.h"

struct CapsuleRadiusAndHeight
{
    float radius;
    float cylinderLength;
};

// The direction as an axis index: anything outside 0..2 is X, so no value indexes past the scale.
inline int CapsuleAxisIndex(int direction)
{
    return direction == 1 || direction == 2 ? direction : 0;
}

class CapsuleCollider : public Collider
{
public:
    typedef Collider Super;
    explicit CapsuleCollider(MemLabel label);
    ~CapsuleCollider() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void ScriptReset() override;
    void OnLoaded() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void TransformChanged(bool alsoUpdateMass) override;
    Matrix4x4f GetGlobalPoseMatrix() const override;
    void SetStaticActorPose() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    CapsuleRadiusAndHeight GetScaledRadiusAndHeight(const Vector3f& scaleMultiplier) const;
    Quaternionf GetDirectionRotation() const;
    Matrix4x4f GetCapsuleWorldMatrix() const;
    Vector3f GetWorldCenter() const;

private:
    void RefreshGeometry();
    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const auto kept = KeepStoredValues(transfer, m_Radius, m_Height, m_Direction, m_Center);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_Center, "m_Center");
    kept.RestoreIfTruncated(transfer, m_Radius, m_Height, m_Direction, m_Center);
}
