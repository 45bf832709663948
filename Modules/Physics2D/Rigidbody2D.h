// Rigidbody2D: one body of the 2D world for its game object. It builds the body from its stored
// settings and its Transform's pose, keeps it in step with loading, activation, re-typing and the
// simulation switch, owns the body's mass rules (the layer asks it at every mass reset) and the
// freeze joints of its constraints, and destroys it again.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/Physics2DLists.h"
#include "Modules/Physics2D/Physics2DQueryTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class Collider2D;
class Rigidbody2D;
class Transform;
struct RootMotionData;

// The values are the stored ones and do not match b2BodyType, where static is 0 and dynamic is 2.
// A plain cast would swap the two, so conversions have to go through ToBox2DBodyType.
enum RigidbodyType2D : int32_t
{
    kRigidbodyDynamic = 0,
    kRigidbodyKinematic = 1,
    kRigidbodyStatic = 2,
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolateNone = 0,
    kInterpolateInterpolate = 1,
    kInterpolateExtrapolate = 2,
};

enum RigidbodySleepMode2D : int32_t
{
    kSleepNeverSleep = 0,
    kSleepStartAwake = 1,
    kSleepStartAsleep = 2,
};

// An impulse changes the body's velocity at once, while a force is gathered by Box2D and acts over
// the next step. The Add methods compare only with kForceModeImpulse, so any other value acts as a
// force.
enum Rigidbody2DForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
};

// Bits that combine in m_Constraints: 1 | 2 = 3 pins the position and leaves the body free to
// turn, 7 freezes it entirely. The position bits become joints, the rotation bit becomes the
// body's fixed-rotation flag.
enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX = 1,
    kFreezePositionY = 2,
    kFreezeRotation = 4,
};

struct Pose2D
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
};

// Holds what the body's current state alone cannot tell: the poses, and the velocities put aside
// while a move drives the body. The saved velocities mean something only while their pending flag
// is set.
struct Rigidbody2DPoseRecord
{
    Physics2DListLink m_Link;
    Rigidbody2D* m_Owner = nullptr;
    Pose2D m_PreviousPose;
    Pose2D m_CurrentPose;
    Pose2D m_TransformPose;
    // While m_MovePositionPending is set, the live body carries the speed of the move and this
    // holds the body's own velocity. SetVelocity then writes here, and ApplyRootMotion reads its
    // current velocity from here.
    Vector2f m_SavedVelocity = Vector2f(0.0f, 0.0f);
    // In radians per second, as Box2D has it, although the public setter takes degrees.
    float m_SavedAngularVelocity = 0.0f;
    // Cleared whenever the pose jumps or the interpolation mode changes, so that the old pose is
    // not used as the start of a blend.
    bool m_HasPreviousPose = false;
    bool m_MovePositionPending = false;
    bool m_MoveRotationPending = false;
};

// Setters for drag, gravity, sleep mode and constraints write here first and then to the body if
// there is one, so a value set without a body is kept. The enum fields are plain int32_t and can
// therefore hold numbers outside their enum.
struct Rigidbody2DStoredValues
{
    int32_t m_BodyType = kRigidbodyDynamic;
    bool m_Simulated = true;
    bool m_UseFullKinematicContacts = false;
    // While this is on, m_Mass is a result and not an input: SetMass refuses to write it and
    // SetAutoMass fills it in.
    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    int32_t m_Material = 0; // PhysicsMaterial2D instance id
    int32_t m_Interpolate = kInterpolateNone;
    int32_t m_SleepingMode = kSleepStartAwake;
    // Only the value 1 turns the body into a Box2D bullet; other values leave it a normal body.
    int32_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;
};

class Rigidbody2D : public Component, public Rigidbody2DStoredValues, public Box2DBodyOwner
{
public:
    explicit Rigidbody2D(MemLabel label);
    ~Rigidbody2D() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivationMode) override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Body lifecycle.
    void CreateBody();
    // Null while there is no body, so callers have to test it before use.
    b2Body* GetBody() const { return m_Body; }
    void SetBodyType(int32_t type, bool force);
    void SetSimulated(bool simulated, bool syncPose);
    void SetUseFullKinematicContacts(bool value);
    void SetSharedMaterial(int32_t materialInstanceID);
    int32_t GetSharedMaterial() const { return m_Material; }
    int GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    int GetAttachedColliderCount() const;
    void RefreshColliderContacts();
    static Rigidbody2D* FindAttachedRigidbody(GameObject* gameObject, const Rigidbody2D* excluded);
    void RecomputeParentRigidbody(const Rigidbody2D* excluded);
    void RelinkChildRigidbodies(bool excludeSelf);
    void RecreateAttachedJoints();
    // Before the body goes: its joint components drop their library joints.
    void DestroyAttachedJoints(bool destroying);
    void ResetAfterNonFinitePose();
    void WakeBody();
    void SetDragBehaviour(bool dragging);
    void ReattachCollidersInChildren();
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }
    Transform* GetTransformPtr() const;
    // The world went away with the body.
    void ForgetBody();

    // Pose record.
    Rigidbody2DPoseRecord& GetPoseRecord() { return m_PoseRecord; }
    void ResetPoses(bool all);
    void KeepPreviousPose();
    void FinishMovePosition();
    void FinishMoveRotation();

    // Mass, constraints and body settings.
    void SetMass(float mass);
    void SetUseAutoMass(bool value);
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetWorldCenterOfMass() const;
    float GetInertia() const;
    void SetInertia(float inertia);
    void SetLinearDrag(float drag);
    void SetAngularDrag(float drag);
    void SetGravityScale(float scale);
    void SetInterpolation(int32_t mode);
    void SetSleepMode(int32_t mode);
    void SetCollisionDetectionMode(int32_t mode);
    void SetConstraints(int32_t constraints);
    void SetFreezeRotation(bool freeze);
    // Passing true removes the freeze joints without building new ones; the rotation flag is still
    // brought up to date.
    void ReapplyConstraints(bool keepJointsDestroyed);
    void ResetMass();

    // Motion the step and the sync need.
    Vector2f GetVelocity() const;
    float GetAngularVelocity() const;
    void SetSleeping(bool sleep);
    // Without a body this is false, so IsAwake is true for a component that has no body at all.
    bool IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
    bool IsAwake() const { return !IsSleeping(); }

    // Motion, forces and queries (Rigidbody2DMotion.cpp). Angles in degrees.
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    void SetVelocity(const Vector2f& velocity);
    void SetAngularVelocity(float degreesPerSecond);
    void AddForce(const Vector2f& force, int32_t mode);
    void AddRelativeForce(const Vector2f& force, int32_t mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode);
    void AddTorque(float torque, int32_t mode);
    Vector2f GetPoint(const Vector2f& world) const;
    Vector2f GetRelativePoint(const Vector2f& local) const;
    Vector2f GetVector(const Vector2f& world) const;
    Vector2f GetRelativeVector(const Vector2f& local) const;
    Vector2f GetPointVelocity(const Vector2f& world) const;
    Vector2f GetRelativePointVelocity(const Vector2f& local) const;
    bool IsTouching(Collider2D* other) const;
    bool IsTouching(Collider2D* other, const QueryFilter2D& filter) const;
    bool IsTouching(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(int layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    int OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results);
    ColliderDistanceInfo2D Distance(Collider2D* other);
    // Without a filter each collider casts with its own layer's collision mask.
    int Cast(const Vector2f& direction, float distance, RaycastHit2D* results, int capacity);
    int Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* results, int capacity);
    // The Animator's root motion ("OnAnimatorMoveBuiltin").
    void ApplyRootMotion(RootMotionData& motion);

    // The layer's owner interface.
    Box2DMassSettings GetMassSettings() const override;
    // Writes the field directly because SetMass refuses while auto-mass is on, and because it
    // would start another mass reset.
    void SetAutoMass(float mass) override { m_Mass = mass; }
    // The freeze joints are anchored at the centre of mass. A reset can move that centre, so the
    // joints are built again around the new one.
    void OnMassDataReset() override { ReapplyConstraints(false); }

    Physics2DListLink m_DepthLink;

private:
    b2Body* m_Body;
    // Tells a chosen centre from an unset one, since (0, 0) is itself a valid centre.
    bool m_HasCustomCenterOfMass;
    Vector2f m_CustomCenterOfMass;
    // Until this is set, GetInertia reports the live body's value and not m_CustomInertia.
    bool m_HasCustomInertia;
    float m_CustomInertia;
    // Named after the frozen direction, not the joint's axis: this one stops movement along X. The
    // joints live in the world and are created and destroyed through it, and ReapplyConstraints
    // clears both pointers after destroying them so that none is left dangling.
    b2Joint* m_FreezeJointX;
    b2Joint* m_FreezeJointY;
    Rigidbody2DPoseRecord m_PoseRecord;
    Rigidbody2D* m_ParentRigidbody;
};

b2BodyType ToBox2DBodyType(int32_t bodyType);

inline constexpr const char kMassWithAutoMassMessage[] = "Mass cannot be set on the rigid-body when it is using auto-mass.";
inline constexpr const char kConstraintsOnStaticMessage[] = "Cannot use 'constraints' on a static body.";
inline constexpr const char kMovePositionOnStaticMessage[] = "Cannot use 'MovePosition' on a static body.";
inline constexpr const char kMoveRotationOnStaticMessage[] = "Cannot use 'MoveRotation' on a static body.";
inline constexpr const char kVelocityOnStaticMessage[] = "Cannot use 'velocity' on a static body.";
inline constexpr const char kAngularVelocityOnStaticMessage[] = "Cannot use 'angularVelocity' on a static body.";
