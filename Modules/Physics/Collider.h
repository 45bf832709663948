// Collider: the abstract component that puts one kit shape of its game object into the default
// scene, on the nearest active ancestor's Rigidbody or on a static actor of its own; its filter
// data (layer, report bits, identity, body kind, continuous detection, collisions off), the
// ignore list behind IgnoreCollision, and the single-collider bounds and ray queries.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsListNode.h"
#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class Collider;
class MessageHandlers;
class Rigidbody;
class Transform;
struct Ray;
struct RaycastHit;

inline constexpr const char kTooManyCollidersMessage[] =
    "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.";
inline constexpr const char kCouldNotCreateActorMessage[] = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
inline constexpr const char kNonFiniteColliderMatrixMessage[] = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
inline constexpr const char kMaterialNotSupportedMessage[] = "Setting the Material property is not supported for Colliders of type %s.";
inline constexpr const char kContactOffsetMessage[] = "Contact offset must be greater than zero";
inline constexpr PxU32 kMaximumShapeCount = 262143;

// Word 2 of the simulation filter data.
enum ColliderFilterWord2 : uint32_t
{
    kFilterBodyKindStatic = 1,
    kFilterBodyKindDynamic = 2,
    kFilterBodyKindMask = 3,
    // Mode 1 (continuous) sets bit 2, mode 2 (continuous dynamic) bits 2 and 3; the pair filter
    // matches bit 2 with a static kind and bit 3 with a dynamic one.
    kFilterContinuousAgainstStatic = 4,
    kFilterContinuousAgainstDynamic = 8,
    kFilterContinuousMask = 12,
    kFilterCollisionsDisabled = 16,
};

// Contact report bits (shifted left by 8 into word 0).
inline constexpr uint32_t kContactReportStay = 0x21C;
inline constexpr uint32_t kContactReportEnterExit = 0x214;

// The collider's identity in filter data: a 32-bit handle in word 1, word 3 always 0, on both
// builds. The handle is the collider's slot in the module's collider table (made at construction,
// freed at destruction), which every reader resolves through ReadFilterIdentity; 0 names none.
void WriteFilterIdentity(const Collider* collider, PxU32& word1, PxU32& word3);
Collider* ReadFilterIdentity(PxU32 word1, PxU32 word3);

class Collider : public Component
{
public:
    typedef Component Super;
    explicit Collider(MemLabel label);
    ~Collider() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds();
    virtual void Create(Rigidbody* ignoreRigidbody) = 0;
    virtual void Cleanup();
    virtual void Recreate();
    virtual void CreateIfNeeded();
    virtual void RecreateIfRigidbodyChanged();
    virtual void ScaleChanged() {}
    virtual void TransformChanged(bool alsoUpdateMass) {}
    virtual Matrix4x4f GetGlobalPoseMatrix() const;
    virtual void SetStaticActorPose();

    PxShape* GetShape() const { return m_Shape; }
    void SetMaterial(int32_t materialInstanceID);
    int32_t GetMaterial() const { return m_Material.GetInstanceID(); }
    PxMaterial* GetPxMaterial() const;
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance);
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);
    bool IgnoresCollisionWith(const Collider* other) const;
    static void SetIgnoreCollision(Collider& collider, Collider& other, bool ignore);
    const dynamic_array<Collider*>& GetIgnoreList() const { return m_IgnoreList; }
    bool IsRegistered() const { return m_Registered; }
    PxU32 GetFilterHandle() const { return m_FilterHandle; }

    // The creation pipeline and its pieces.
    static void FinalizeCreate(Collider& collider, const PxGeometry& geometry, Rigidbody* ignoreRigidbody);
    static void CreateShape(Collider& collider, const PxGeometry& geometry, PxRigidActor& actor, int collisionDetectionMode, bool collisionsDisabled);
    static Rigidbody* FindAttachedRigidbody(const Collider& collider, const Rigidbody* ignoreRigidbody);
    static bool ComputeLocalPoseMatrix(const Collider& collider, const Transform& rigidbodyTransform, Matrix4x4f& out);
    static void SetShapeLocalPose(PxShape& shape, PxRigidActor& actor, const Matrix4x4f& matrix);
    static void NotifyRigidbodyMassChanged(Collider& collider);
    static void CreateIfActiveAndEnabled(Collider& collider, Rigidbody* ignoreRigidbody);
    static bool IsAttachedToRigidbody(const Collider& collider);
    static void SetCollisionsDisabledFilterFlag(Collider& collider, bool disabled);
    static void SetCollisionDetectionFilterMode(Collider& collider, int mode);
    static void UpdateLayerInFilterData(Collider& collider);
    // The shape flags for a trigger or not, on this geometry and actor.
    static PxShapeFlags TriggerShapeFlags(PxShapeFlags flags, bool trigger, PxGeometryType::Enum geometry, const PxRigidActor* actor);
    static uint32_t ContactReportBits(uint32_t supportedMessages);

    // The node that links this collider into its rigidbody's attached-collider list.
    PhysicsListNode<Collider>& GetAttachedNode() { return m_AttachedNode; }

protected:
    // The primitives' shared moves: a shape on a rigidbody takes its pose relative to the body (and,
    // on a child or when asked, the body's mass again), one without follows the static actor.
    void UpdateShapePose(bool alsoUpdateMass);
    // Stores a new centre and poses the shape again; an unchanged centre does nothing.
    void ChangeCenter(Vector3f& stored, const Vector3f& center);

    PxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    PPtr<PhysicMaterial> m_Material;

private:
    dynamic_array<Collider*> m_IgnoreList;
    float m_ContactOffset;
    bool m_Registered;
    PxU32 m_FilterHandle;
    PhysicsListNode<Collider> m_AttachedNode;
};

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const auto kept = KeepStoredValues(transfer, m_Material, m_IsTrigger, m_Enabled);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101u);
    transfer.Align();
    kept.RestoreIfTruncated(transfer, m_Material, m_IsTrigger, m_Enabled);
}
