// CharacterController: a capsule that scripts move explicitly through a kit character controller
// (sliding, steps and slopes are the kit's), with "OnControllerColliderHit" for what a move
// touched, SimpleMove's gravity and ground handling, and root motion moved through the controller.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"

#include <cstdint>

class CharacterController;
struct RootMotionData;
typedef struct _MonoObject MonoObject;

inline constexpr const char kControllerTriggerMessage[] = "A Character Controller cannot be a trigger.";
inline constexpr const char kStepOffsetNegativeMessage[] = "Step offset can't be negative";
inline constexpr const char kStepOffsetAboveHeightMessage[] = "Step offset can't be greater than the height of the character controller";
inline constexpr const char kSkinWidthMessage[] = "Skin Width must be positive.";
inline constexpr const char kSlopeLimitAbove90Message[] = "Slope Limit must be smaller than 90 degrees.";
inline constexpr const char kSlopeLimitNegativeMessage[] = "Slope Limit should be positive or zero, clamping to zero.";
inline constexpr const char kStepOffsetPositiveMessage[] = "Step Offset must be positive.";
inline constexpr const char kStepOffsetTooLargeMessage[] = "Step Offset must be less or equal to %g + %g * 2";
inline constexpr const char kUncaughtControllerErrorMessage[] = "Uncaught error";
inline constexpr const char kControllerOffMainThreadMessage[] = "Character controllers move on the main thread only";

// Collision flags of a move.
enum ControllerCollisionFlags : uint32_t
{
    kControllerCollidedSides = 1,
    kControllerCollidedAbove = 2,
    kControllerCollidedBelow = 4,
};

// One touch of a move, as the kit reported it.
struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

// The capsule the kit gets: radius and the distance between the cap centres.
struct CharacterCapsuleSize
{
    float radius;
    float height;
};
CharacterCapsuleSize ScaledCharacterCapsule(float height, float radius, const Vector3f& lossyScale);

// The managed "ControllerColliderHit" of one record; installed by the physics bindings. Without
// one the message carries no managed object.
typedef MonoObject* (*ControllerColliderHitProvider)(CharacterController& controller, const ControllerHitRecord& record);
void SetControllerColliderHitProvider(ControllerColliderHitProvider provider);

// The scene-query filter of a controller's moves: its own shape, colliders on its own game object
// or below it, and layers or pairs the manager ignores are left out.
class CharacterControllerQueryFilter final : public PxQueryFilterCallback
{
public:
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
    PxShape* ownShape = nullptr;
};

// The shared controller manager of the default scene: made with the scene and released with it
// (start-up, scene re-creation, shutdown). Releasing it releases the controllers, so their
// components forget them first.
void CreateControllerManager();
void ReleaseControllerManager();
PxControllerManager* GetControllerManager();

class CharacterController : public Collider
{
public:
    typedef Collider Super;
    explicit CharacterController(MemLabel label);
    ~CharacterController() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void ScriptReset() override;
    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void CreateIfNeeded() override;
    void Cleanup() override;
    void RecreateIfRigidbodyChanged() override {}
    void ScaleChanged() override;
    void TransformChanged(bool alsoUpdateMass) override;

    uint8_t Move(const Vector3f& motion);
    bool SimpleMove(const Vector3f& speed);
    void OnAnimatorMoveBuiltin(RootMotionData& data);
    bool IsGrounded() const { return (m_CollisionFlags & kControllerCollidedBelow) != 0; }
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    Vector3f GetWorldCenter() const;
    PxController* GetController() const { return m_Controller; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    void SetEnableOverlapRecovery(bool enabled);

    // The controller was released with its manager: only the pointers go.
    void ForgetController();

private:
    CharacterCapsuleSize ScaledCapsule() const;
    void ResizeController();
    void ReportInvalidDescription(const CharacterCapsuleSize& size);

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    PxController* m_Controller;
    CharacterControllerQueryFilter m_QueryFilter;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    Vector3f m_SimpleMoveSpeed;
    uint32_t m_CollisionFlags;
    double m_LastMoveTime;
    bool m_EnableOverlapRecovery;
    bool m_CreatedByLoad;
};

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    const auto kept = KeepStoredValues(transfer, m_Height, m_Radius, m_SlopeLimit, m_StepOffset, m_SkinWidth, m_MinMoveDistance, m_Center);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", kPhysicsVectorFieldFlags);
    kept.RestoreIfTruncated(transfer, m_Height, m_Radius, m_SlopeLimit, m_StepOffset, m_SkinWidth, m_MinMoveDistance, m_Center);
}
