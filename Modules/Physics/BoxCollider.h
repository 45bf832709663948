// BoxCollider: a box shape sized by the game object's world scale, with the deferred warnings of
// negative scale and of runtime boxes on statically combined meshes.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"

// Declares a box collider that stores a full local size and centre and derives its physics
// dimensions from the world scale on demand. The setters and the engine callbacks lead to the same
// geometry and pose updates, so stored values and shape stay together. Transfer moves the stored
// values through serialization and converts the older half-extent layout to full size.
inline constexpr const char kBoxNegativeScaleMessage[] =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
inline constexpr const char kBoxStaticBatchingMessage[] =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to Static.";
// Lower bound for each half extent, so a box flattened to zero on one axis still has valid
// geometry.
inline constexpr float kMinimumBoxHalfExtent = 1.1920929e-7f;

class BoxCollider : public Collider
{
public:
    typedef Collider Super;
    explicit BoxCollider(MemLabel label);
    ~BoxCollider() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void ScriptReset() override;
    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(bool alsoUpdateMass) override;
    Matrix4x4f GetGlobalPoseMatrix() const override;
    void SetStaticActorPose() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Not const, because each call also unlinks and possibly requeues the negative scale warning.
    Vector3f GetScaledHalfExtents(const Vector3f& scaleMultiplier);
    Vector3f GetWorldCenter() const;
    const ColliderWarningRecord& GetNegativeScaleWarning() const { return m_NegativeScaleWarning; }

private:
    void RefreshGeometry();
    Vector3f m_Size;
    Vector3f m_Center;
    // Both records live inside the collider, so queueing needs no allocation but ties their
    // lifetime to this object.
    ColliderWarningRecord m_NegativeScaleWarning;
    ColliderWarningRecord m_StaticBatchingWarning;
};

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Captured before any box field is transferred, because the restore at the end needs the
    // earlier values.
    const auto kept = KeepStoredValues(transfer, m_Size, m_Center);
    bool sizeRead = false;
    // Only transfer types that offer a version query compile this branch; the others go straight
    // to the current layout.
    if constexpr (requires { transfer.IsStoredVersion(1); })
    {
        if (transfer.IsStoredVersion(1))
        {
            // Version 1 stored half sizes: extents of 0.5 become a size of 1. Starting from half
            // the current size means that untouched extents double back to the same size.
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents", kPhysicsVectorFieldFlags);
            m_Size = extents * 2.0f;
            sizeRead = true;
        }
    }
    // Exactly one of the two size fields is transferred, so a converted size is not overwritten.
    if (!sizeRead)
        transfer.Transfer(m_Size, "m_Size", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_Center, "m_Center", kPhysicsVectorFieldFlags);
    kept.RestoreIfTruncated(transfer, m_Size, m_Center);
}
