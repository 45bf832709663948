// SphereCollider: a sphere shape whose radius takes the largest axis of the world scale.
#pragma once

#include "Modules/Physics/Collider.h"

// Declares a collider described by a center and a radius, both private and changed through
// setters, with overrides that let the Collider base create it and tell it of scale and transform
// changes. Transfer stores the base state first and then the two fields under their names.
// GetRadius gives the plain stored radius, while GetScaledRadius takes the scale to apply as an
// argument.
inline constexpr float kMinimumPrimitiveSize = 0.00001f;

class SphereCollider : public Collider
{
public:
    typedef Collider Super;
    explicit SphereCollider(MemLabel label);
    ~SphereCollider() override;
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
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledRadius(const Vector3f& scaleMultiplier) const;
    Vector3f GetWorldCenter() const;

private:
    void RefreshGeometry();
    float m_Radius;
    Vector3f m_Center;
};

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Has to come before the two transfers, since they may overwrite the fields it is given.
    const auto kept = KeepStoredValues(transfer, m_Radius, m_Center);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
    kept.RestoreIfTruncated(transfer, m_Radius, m_Center);
}
