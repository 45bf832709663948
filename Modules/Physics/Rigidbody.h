// Rigidbody: the component that owns one dynamic kit actor for its whole life; the colliders of its
// game object and of its descendants (down to the next Rigidbody) attach their shapes to it. The
// actor's life, kinematic switching and the transform hooks are Rigidbody.cpp; mass, forces,
// velocities, moves and sleep are RigidbodyDynamics.cpp.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/PhysicsListNode.h"
#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class Collider;
class MeshCollider;
class MessageHandlers;
struct RaycastHit;
struct RigidbodyInterpolationInfo;
// The second parameter has no default here, since a default may be given just once in a
// translation unit; SweepTestAll therefore writes the 0 out.
template<typename T, size_t Alignment> class dynamic_array;

inline constexpr const char kInertiaTensorMessage[] = "Inertia tensor must be larger then zero in all coordinates.";
inline constexpr const char kRotationUnitLengthMessage[] = "Rotation quaternions must be unit length.";
// ClampedMass holds the mass to this range; CheckConsistency applies the lower bound alone.
inline constexpr float kMinimumMass = 1e-7f;
inline constexpr float kMaximumMass = 1e9f;
// A tensor component must be greater than this, not equal to it; otherwise CreateActor reports an
// error and does not carry the tensor over.
inline constexpr float kMinimumInertiaComponent = 1.1920929e-7f;

// A bit mask whose lowest bit has no name. The combined values are sums of the axis bits, 14 = 2 +
// 4 + 8 and 112 = 16 + 32 + 64, so 126 freezes the body completely.
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
};

// A nonzero value gives a body in the scene its interpolation record.
enum RigidbodyInterpolation : uint8_t
{
    kInterpolateNone = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

// 3 and 4 are not assigned; the conversions treat them, like other unknown values, as a plain
// force.
enum ForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

// Both nonzero values switch on the kit's continuous detection; what sets them apart is the filter
// mode the shapes receive.
enum CollisionDetectionMode : int32_t
{
    kCollisionDetectionDiscrete = 0,
    kCollisionDetectionContinuous = 1,
    kCollisionDetectionContinuousDynamic = 2,
};

// What the force operations hand the kit for a force mode, with the scale of the vector.
struct KitForceMode
{
    PxForceMode::Enum mode;
    // When set, the caller multiplies the vector by the mass first: an acceleration of 10 on mass
    // 3 is handed over as a force of 30.
    bool scaleByMass;
};
KitForceMode KitForceModeForForce(int forceMode);
PxForceMode::Enum KitForceModeForTorque(int forceMode);

// The data of "OnAnimatorMoveBuiltin" (Modules/Animation/RootMotionData.h).
struct RootMotionData;

// Settings live twice: in the serialised fields, and in the kit actor made from them. The actor is
// replaced when the body enters or leaves the scene, so a pointer from GetActor must not be held
// across activation or deactivation. Colliders link their own nodes into lists the body heads, and
// the body does not own them.
class Rigidbody : public Component
{
public:
    typedef Component Super;
    explicit Rigidbody(MemLabel label);
    ~Rigidbody() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivationMode) override;

    // Actor life.
    void CreateActor(bool addToScene);
    // Pass true if the body lives on and its colliders need shapes again, false when it is being
    // destroyed.
    void ReleaseActor(bool recreateColliders);
    PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    // The wanted mode, which can be ahead of the actor between loading and OnLoaded.
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(uint8_t mode);
    void AddAttachedCollider(PhysicsListNode<Collider>& node);
    void SyncFromTransform(bool teleport);
    void TeleportToTransform();
    void UpdateDepthOrdering();
    void NotifyVehicleShapesChanged();
    // Call after the mode or the presence in the scene changes.
    void UpdateInterpolationInfo();
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo; }
    bool GetKinematicTargetFromTransform() const { return m_KinematicTargetFromTransform; }
    PhysicsListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }
    PhysicsListNode<Collider>& GetAttachedColliders() { return m_AttachedColliders; }
    // Non-convex mesh colliders that belong to this body, with or without a shape: a kinematic
    // switch creates the shapes they may now have.
    void AddConcaveCollider(PhysicsListNode<MeshCollider>& node);
    PhysicsListNode<MeshCollider>& GetConcaveColliders() { return m_ConcaveColliders; }
    void WakeUpIfAsleep();

    // Mass and inertia.
    void UpdateMassDistribution();
    float GetMass() const;
    void SetMass(float mass);
    float GetStoredMass() const { return m_Mass; }
    void SetDensity(float density);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    void ResetCenterOfMass();
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void ResetInertiaTensor();

    // Constraints.
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    // True when all three rotation axes are frozen: 48, which is X and Y, gives false.
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    void ApplyConstraints();

    // Properties.
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    int GetSolverIterations() const;
    void SetSolverIterations(int iterations);
    int GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int iterations);

    // Forces, queries and moves.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& closest, float& squaredDistance) const;
    Vector3f GetPointVelocity(const Vector3f& point) const;
    Vector3f GetRelativePointVelocity(const Vector3f& point) const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPose(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void MovePose(const Vector3f& position, const Quaternionf& rotation);
    void SetKinematicTarget(const Vector3f& position, const Quaternionf& rotation);
    bool IsSleeping() const;
    void Sleep();
    void WakeUp() { WakeUpIfAsleep(); }
    bool SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, int queryTriggerInteraction);
    const dynamic_array<RaycastHit, 0>* SweepTestAll(const Vector3f& direction, float maxDistance, int queryTriggerInteraction);
    void OnAnimatorMoveBuiltin(RootMotionData& data);

    // The vehicle the vehicles module keeps for this body (null and -1 for none).
    void* m_Vehicle;
    int m_VehicleHandle;

private:
    void TellVehicleMass();
    float ClampedMass();
    void SetKinematicTargetPosition(const Vector3f& position);
    // Position, rotation or both (null leaves a part as it is) as the kinematic target.
    void SetKinematicTargetPart(const PxVec3* position, const PxQuat* rotation);
    // Sets (teleport) or moves a part of the pose; see RigidbodyDynamics.cpp.
    void ChangePosePart(const PxVec3* position, const PxQuat* rotation, bool teleport);
    uint32_t SweepLayerMask() const;

    // Links the body into the manager's order by transform depth; unlinked while the body is out
    // of the scene.
    PhysicsListNode<Rigidbody> m_DepthNode;
    PhysicsListNode<Collider> m_AttachedColliders;
    PhysicsListNode<MeshCollider> m_ConcaveColliders;
    // Null until CreateActor succeeds, and again after ReleaseActor.
    PxRigidDynamic* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    bool m_InScene;
    // When false, a hand-set tensor is carried from actor to actor; while true,
    // UpdateMassDistribution is called in its place.
    bool m_ImplicitTensor;
    bool m_ImplicitCenterOfMass;
    // What the actor and its shapes were last given. Kept apart from m_CollisionDetection because
    // loading overwrites that field without telling the actor, and the setter must still see the
    // difference.
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    // Set by the transform hooks for a kinematic body; cleared by a kinematic switch.
    bool m_KinematicTargetFromTransform;
    // Owned by the body; null unless interpolation is on, the actor is in a scene and a manager
    // exists.
    RigidbodyInterpolationInfo* m_InterpolationInfo;
};

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The same fields in the same order go to both this call and RestoreIfTruncated; a new field
    // must be added to both.
    const auto kept = KeepStoredValues(transfer, m_Mass, m_Drag, m_AngularDrag, m_UseGravity, m_IsKinematic, m_Interpolate, m_Constraints, m_CollisionDetection);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Three one-byte values come before this, so the stream is aligned again before the four-byte
    // ones.
    transfer.Align();
    bool constraintsRead = false;
    // Transfer classes that have no IsStoredVersion compile without this branch and go straight to
    // m_Constraints.
    if constexpr (requires { transfer.IsStoredVersion(1); })
    {
        if (transfer.IsStoredVersion(1))
        {
            // Version 1 stored a single flag in place of the mask: true becomes 112, all rotation
            // axes, and false becomes 0. The current field is then not read.
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
            constraintsRead = true;
        }
    }
    if (!constraintsRead)
        transfer.Transfer(m_Constraints, "m_Constraints", 0xC00001u);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0x800000u);
    kept.RestoreIfTruncated(transfer, m_Mass, m_Drag, m_AngularDrag, m_UseGravity, m_IsKinematic, m_Interpolate, m_Constraints, m_CollisionDetection);
}
