// Rigidbody2D's run-time interface: pose and velocity, the moves that drive the body for exactly
// one step, forces and impulses, local and world conversions, root motion, and the queries over
// every collider attached to the body.
#include "Modules/Physics2D/Rigidbody2D.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/Physics2DQueryRules.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cfloat>
#include <cmath>

namespace
{
    const float kDegreesToRadians = 0.017453292f;
    const float kRadiansToDegrees = 57.29578f;
    const float kPositionLimit = 1000000.0f;

    // Called before the body's pose is read, so the manager can first bring in Transform changes
    // when automatic syncing applies.
    void Sync()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->AutoSyncTransforms();
    }

    // The fallback of 0.02 seconds matches the 50 steps per second that InverseDeltaTime falls
    // back to.
    float FixedDeltaTime()
    {
        TimeManager* time = GetTimeManagerIfPresent();
        return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    }

    float InverseDeltaTime()
    {
        TimeManager* time = GetTimeManagerIfPresent();
        return time != nullptr ? time->GetInvDeltaTime() : 50.0f;
    }

    b2Vec2 ToB2(const Vector2f& v) { return b2Vec2(v.x, v.y); }
    Vector2f ToVector(const b2Vec2& v) { return Vector2f(v.x, v.y); }

    // The z part of the 3D cross product, positive for a counter-clockwise turn: an arm of (2, 0)
    // and a force of (0, 3) give a torque of 6.
    float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }

    // Wakes a dynamic or kinematic body, but puts a static one to sleep, since static bodies are
    // not simulated.
    void Wake(b2Body* body) { body->SetAwake(body->GetType() != b2_staticBody); }
}

// Without a body the Transform answers, so the position can be read even while no body exists.
Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body == nullptr)
    {
        Transform* transform = GetTransformPtr();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        return Vector2f(position.x, position.y);
    }
    Sync();
    return ToVector(m_Body->GetPosition());
}

// Teleports the body and keeps its angle. Nothing is swept on the way, unlike MovePosition, which
// travels by velocity.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    Box2DWorld* world = GetLayerWorld2D();
    if (m_Body == nullptr || world == nullptr)
        return;
    const Vector2f clamped(ClampPhysics2DValue(position.x, -kPositionLimit, kPositionLimit), ClampPhysics2DValue(position.y, -kPositionLimit, kPositionLimit));
    world->SetTransform(m_Body, ToB2(clamped), m_Body->GetAngle());
    Wake(m_Body);
    // The jump replaces a move still in progress, so that move is ended here. The previous pose is
    // dropped as well, or interpolation could show a slide between two places the body never
    // travelled between.
    FinishMovePosition();
    m_PoseRecord.m_HasPreviousPose = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body == nullptr)
    {
        Transform* transform = GetTransformPtr();
        if (transform == nullptr)
            return 0.0f;
        const Quaternionf rotation = transform->GetRotation();
        return QuaternionToAngle2D(rotation.z, rotation.w) * kRadiansToDegrees;
    }
    Sync();
    // Box2D does not wrap a body's angle, so after SetRotation(450) this gives about 450. The
    // Transform path above reads a quaternion, which keeps no count of full turns.
    return m_Body->GetAngle() * kRadiansToDegrees;
}

void Rigidbody2D::SetRotation(float degrees)
{
    Box2DWorld* world = GetLayerWorld2D();
    if (m_Body == nullptr || world == nullptr)
        return;
    const float clamped = ClampPhysics2DValue(degrees, -kPositionLimit, kPositionLimit);
    // The angle is clamped in degrees before it is converted, so the limit applies to the caller's
    // unit. The position is passed back unchanged.
    world->SetTransform(m_Body, m_Body->GetPosition(), clamped * kDegreesToRadians);
    Wake(m_Body);
    FinishMoveRotation();
    m_PoseRecord.m_HasPreviousPose = false;
}

// Gives the body the velocity that reaches the target in one fixed step and marks the move as
// pending. The body still moves through the simulation, so contacts can stop it on the way, and
// the saved velocity is there for when the move ends.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        ReportLogEntry(kMovePositionOnStaticMessage, 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    Sync();
    // Only the first call before the move finishes saves the velocity. A second call would
    // otherwise save the speed of the first move as if it were the body's own.
    if (!m_PoseRecord.m_MovePositionPending)
        m_PoseRecord.m_SavedVelocity = ToVector(m_Body->GetLinearVelocity());
    if (m_Body->GetType() != b2_staticBody)
    {
        // Distance divided by the step time: from (1, 0) to (2, 0) with a step of 0.02 seconds is
        // 50 units per second.
        const b2Vec2 velocity = (1.0f / FixedDeltaTime()) * (ToB2(target) - m_Body->GetPosition());
        if (velocity.LengthSquared() > 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetLinearVelocity(velocity);
    }
    // Damping would slow the body within the step and leave it short of the target. The real drag
    // stays in m_LinearDrag.
    m_Body->SetLinearDamping(0.0f);
    m_PoseRecord.m_MovePositionPending = true;
}

// The angular counterpart of MovePosition: it turns the body to the target angle within one fixed
// step, with its own saved velocity and pending flag, so both moves can run together.
void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        ReportLogEntry(kMoveRotationOnStaticMessage, 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    Sync();
    const float target = degrees * kDegreesToRadians;
    const float angle = m_Body->GetAngle();
    // The shortest signed turn.
    const float turn = std::atan2(std::sin(target - angle), std::cos(target - angle));
    // As with the position, a repeated call must not overwrite the saved value with the speed of
    // the turn. The turn itself takes the short way round: from 10 to 350 degrees it is -20 and
    // not 340, which at a step of 0.02 seconds gives -1000 degrees per second.
    if (!m_PoseRecord.m_MoveRotationPending)
        m_PoseRecord.m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        const float angularVelocity = turn * (1.0f / FixedDeltaTime());
        if (angularVelocity * angularVelocity > 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetAngularVelocity(angularVelocity);
    }
    m_Body->SetAngularDamping(0.0f);
    m_PoseRecord.m_MoveRotationPending = true;
}

// Changes the live body only when no MovePosition is pending; during a move, writing to the body
// would divert it from its target.
void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        ReportLogEntry(kVelocityOnStaticMessage, 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    if (m_PoseRecord.m_MovePositionPending)
    {
        // The move keeps this step; the velocity applies after it.
        m_PoseRecord.m_SavedVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    if (SqrMagnitude(velocity) > 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetLinearVelocity(ToB2(velocity));
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        ReportLogEntry(kAngularVelocityOnStaticMessage, 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    const float radians = degreesPerSecond * kDegreesToRadians;
    // The same rule as in SetVelocity. The value is already in radians here, the unit in which
    // MoveRotation saves it.
    if (m_PoseRecord.m_MoveRotationPending)
    {
        m_PoseRecord.m_SavedAngularVelocity = radians;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (radians * radians > 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetAngularVelocity(radians);
}

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    // Both the stored type and the live body's type have to be dynamic, since forces have no
    // effect on other bodies in Box2D.
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    // An impulse is divided by the mass and added to the velocity right away: (10, 0) on a mass of
    // 2 adds 5 units per second along X. A force is left for Box2D to integrate; its wake argument
    // is false because the body has just been woken.
    if (mode == kForceModeImpulse)
        m_Body->SetLinearVelocity(m_Body->GetLinearVelocity() + (1.0f / m_Body->GetMass()) * ToB2(force));
    else
        m_Body->ApplyForceToCenter(ToB2(force), false);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int32_t mode)
{
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    // Only the rotation is applied, as a force has a direction but no place: at 90 degrees a local
    // (1, 0) becomes a world (0, 1).
    AddForce(ToVector(b2Mul(b2Rot(m_Body->GetAngle()), ToB2(force))), mode);
}

// Splits the push into a part through the centre of mass and a turn about it, with the position
// given in world space. An impulse of (0, 8) one unit to the right of the centre, with mass 2 and
// inertia 4, adds 4 to the Y velocity and 8 / 4 = 2 radians per second.
void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode)
{
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    const b2Vec2 f = ToB2(force);
    const b2Vec2 arm = ToB2(position) - m_Body->GetWorldCenter();
    if (mode == kForceModeImpulse)
    {
        m_Body->SetLinearVelocity(m_Body->GetLinearVelocity() + (1.0f / m_Body->GetMass()) * f);
        const float inertia = Box2DWorld::GetInertia(m_Body);
        // Without rotational inertia the turn is skipped, which avoids a division by zero; the
        // linear part has already been applied.
        if (inertia > 0.0f)
            m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + Cross(arm, f) / inertia);
    }
    else
    {
        m_Body->ApplyForceToCenter(f, false);
        m_Body->ApplyTorque(Cross(arm, f), false);
    }
}

// The torque is not converted from degrees: an impulse of 6 on an inertia of 3 adds 2 radians per
// second. In force mode Box2D gathers the torque until the next step.
void Rigidbody2D::AddTorque(float torque, int32_t mode)
{
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == kForceModeImpulse)
    {
        const float inertia = Box2DWorld::GetInertia(m_Body);
        if (inertia > 0.0f)
            m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + torque / inertia);
    }
    else
        m_Body->ApplyTorque(torque, false);
}

// World to local, including the body's position: with the body at (5, 0) and unrotated, (7, 1)
// becomes (2, 1). GetRelativePoint is the inverse.
Vector2f Rigidbody2D::GetPoint(const Vector2f& world) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    Sync();
    return ToVector(m_Body->GetLocalPoint(ToB2(world)));
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& local) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    Sync();
    return ToVector(m_Body->GetWorldPoint(ToB2(local)));
}

// World to local for directions: only the rotation is undone, so the length is kept and the body's
// position plays no part. GetRelativeVector is the inverse.
Vector2f Rigidbody2D::GetVector(const Vector2f& world) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    Sync();
    return ToVector(m_Body->GetLocalVector(ToB2(world)));
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& local) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    Sync();
    return ToVector(m_Body->GetWorldVector(ToB2(local)));
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& world) const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    Sync();
    const b2Vec2 arm = ToB2(world) - m_Body->GetWorldCenter();
    // Linear velocity plus the share of the spin at that point. With a velocity of (3, 0), a spin
    // of 2 radians per second and a point one unit to the right of the centre of mass, the result
    // is (3, 0) + (0, 2) = (3, 2).
    return ToVector(m_Body->GetLinearVelocity() + b2Cross(m_Body->GetAngularVelocity(), arm));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& local) const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    // The sync has to come before the local point is converted, or the conversion could use a pose
    // that the sync inside GetPointVelocity then changes.
    Sync();
    return GetPointVelocity(ToVector(m_Body->GetWorldPoint(ToB2(local))));
}

// The body touches when at least one attached collider does; the loop stops at the first one.
// Without attached colliders the answer is false, which also holds for the overloads below.
bool Rigidbody2D::IsTouching(Collider2D* other) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (other == nullptr || manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (manager->IsTouching(collider, other))
            return true;
    return false;
}

bool Rigidbody2D::IsTouching(Collider2D* other, const QueryFilter2D& filter) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (other == nullptr || manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (manager->IsTouching(collider, other, filter))
            return true;
    return false;
}

bool Rigidbody2D::IsTouching(const QueryFilter2D& filter) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (manager->IsTouching(collider, filter))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(int layerMask) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (manager->IsTouchingLayers(collider, layerMask))
            return true;
    return false;
}

// Needs no manager, because each collider tests the point against itself.
bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* collider : colliders)
        if (collider->OverlapPoint(point))
            return true;
    return false;
}

// All colliders write into the same results array, and the returned count is that array's size
// after the last query. The early return leaves the array as the caller passed it.
int Rigidbody2D::OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (manager == nullptr || GetAttachedColliders(colliders) == 0)
        return 0;
    for (Collider2D* collider : colliders)
        manager->GetQueries().OverlapCollider2D(collider, this, filter, results);
    return int(results.size());
}

// Takes the smallest valid distance from any attached collider to the other one. If there is
// nothing to compare, the returned value has isValid at 0, so callers have to check that before
// using the distance.
ColliderDistanceInfo2D Rigidbody2D::Distance(Collider2D* other)
{
    ColliderDistanceInfo2D best{Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.0f, 0};
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (other == nullptr || other->GetShapeCount() == 0 || manager == nullptr)
        return best;
    // Starting from the largest float lets the first valid result win whatever its size. Invalid
    // results are passed over, as their distance carries no meaning.
    best.distance = FLT_MAX;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        const ColliderDistanceInfo2D distance = manager->GetQueries().ColliderDistance2D(collider, other);
        if (distance.isValid != 0 && distance.distance < best.distance)
            best = distance;
    }
    return best;
}

// Casts every attached collider along the same path and merges the hits into one list before
// copying them out.
int Rigidbody2D::Cast(const Vector2f& direction, float distance, RaycastHit2D* results, int capacity)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    const Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (manager == nullptr || GetAttachedColliders(colliders) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (Collider2D* collider : colliders)
    {
        QueryFilter2D filter = GetDefaultQueryFilter2D();
        const GameObject* gameObject = collider->GetGameObjectPtr();
        // The mask is set per collider because child objects attached to the same body can be on
        // different layers. Without settings or a game object the default filter's mask stays.
        if (settings != nullptr && gameObject != nullptr)
            filter.layerMask = int32_t(settings->GetLayerCollisionMask(int(gameObject->GetLayer())));
        manager->GetQueries().ColliderCastAll2D(collider, direction, distance, filter, true, hits);
    }
    // Hits arrive grouped by collider, so they are sorted only after the last cast. All casts
    // share one distance, which makes their fractions comparable across colliders.
    SortHitsByFraction(hits.begin(), hits.end());
    return CopyHits(hits, results, capacity, false);
}

// Here the caller's filter applies to every collider alike, and the layer collision masks are not
// consulted.
int Rigidbody2D::Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* results, int capacity)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (manager == nullptr || GetAttachedColliders(colliders) == 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        manager->GetQueries().ColliderCastAll2D(collider, direction, distance, filter, true, hits);
    SortHitsByFraction(hits.begin(), hits.end());
    return CopyHits(hits, results, capacity, false);
}

// Applies the Animator's motion in two ways: a kinematic body is placed directly, while a dynamic
// one gets a velocity and a MoveRotation so that it can still collide. Setting handled at the end,
// and testing it at the start, keeps the same motion from being applied twice.
void Rigidbody2D::ApplyRootMotion(RootMotionData& motion)
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic || motion.handled)
        return;
    Box2DWorld* world = GetLayerWorld2D();
    if (world == nullptr)
        return;
    // Despite its name this is used as a target angle, both by SetTransform and by MoveRotation,
    // whereas deltaPosition is added to the current position.
    const Quaternionf& delta = motion.rotation;
    if (m_BodyType == kRigidbodyKinematic)
        world->SetTransform(m_Body, m_Body->GetPosition() + b2Vec2(motion.deltaPosition.x, motion.deltaPosition.y), QuaternionToAngle2D(delta.z, delta.w));
    else
    {
        Transform* transform = GetTransformPtr();
        const Quaternionf q = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
        // During a pending move the live velocity belongs to that move, so the body's own is taken
        // from the pose record.
        const Vector2f current = m_PoseRecord.m_MovePositionPending ? m_PoseRecord.m_SavedVelocity : ToVector(m_Body->GetLinearVelocity());
        // Turns the displacement of the frame into a speed: 0.1 units at 50 updates per second is
        // 5 units per second.
        const Vector3f wanted = motion.deltaPosition * InverseDeltaTime();
        if (m_GravityScale > 0.0f && m_Body->GetType() == b2_dynamicBody)
        {
            if (!m_Body->IsAwake())
                m_Body->SetAwake(true);
            // The extra force cancels part of the gravity Box2D will add. With gravity (0, -10),
            // scale 1, mass 2 and a weight of 0.25 it is 20 * 0.75 = 15 upwards, which leaves 5 of
            // the 20. A weight of 1 adds nothing, a weight of 0 cancels gravity fully.
            const Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
            const Vector2f gravity = settings != nullptr ? settings->m_Gravity : Vector2f(0.0f, 0.0f);
            // Only the gravity weight's share of gravity is left for this step.
            m_Body->ApplyForceToCenter(ToB2(gravity * (m_GravityScale * m_Mass * (motion.gravityWeight - 1.0f))), false);
        }
        if (m_Body->GetType() != b2_staticBody)
        {
            // The blend is done in the object's own frame, so that its local Y is the axis shared
            // between physics and animation even when it is rotated. For a unit quaternion the
            // conjugate is the inverse.
            const Quaternionf inverse = Conjugate(q);
            const Vector3f localWanted = RotateVectorByQuat(inverse, wanted);
            const Vector3f localCurrent = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0.0f));
            // X comes from the animation alone, Y is weighted: with a weight of 0.25, a current Y
            // of -4 and a wanted Y of 2, the result is -1 + 1.5 = 0.5. At weight 1 the fall speed
            // is left to physics.
            const Vector3f local(localWanted.x, motion.gravityWeight * localCurrent.y + (1.0f - motion.gravityWeight) * localWanted.y, localWanted.z);
            const Vector3f velocity = RotateVectorByQuat(q, local);
            if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
                m_Body->SetAwake(true);
            m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
        }
        // MoveRotation expects degrees, hence the conversion. It spreads the turn over one fixed
        // step and takes the short way to the angle.
        MoveRotation(QuaternionToAngle2D(delta.z, delta.w) * kRadiansToDegrees);
    }
    Wake(m_Body);
    motion.handled = true;
}
