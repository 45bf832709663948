// The 2D simulation step and the transform synchronisation around it: moved transforms into the
// world, one (capped, sub-stepped) step of the layer, poses written back parent before child,
// effectors, joint breaks, the step's contacts into messages; and the per-frame interpolation.
#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Physics2DBreakableJoint.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Body angles are in radians here, but InterpolateAt scales the rigidbody's angular velocity
    // by this factor, so that value is in degrees per second.
    const float kDegreesToRadians = 0.017453292f;

    bool IsFinite(float value) { return std::isfinite(value); }

    // Takes radians and puts the sine and cosine of half the angle into z and w: a quarter turn
    // (1.5708) gives (0, 0, 0.7071, 0.7071).
    Quaternionf RotationAboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

    // RotZ(angle − θ), θ the turn about Z of q (q.w ≥ 0): RotZ(angle) times the inverse of q's own
    // turn, (0, 0, z, w) of q made unit ((0, 0, 0, 1) when q has none).
    Quaternionf RotationAboutZ(float angle, const Quaternionf& q)
    {
        // Measured over z and w alone, so it drops below 1 when q is tilted about X or Y; the
        // division below makes the turn about Z unit length again.
        const float lengthSquared = q.z * q.z + q.w * q.w;
        // This default also covers a q whose z and w are both 0, such as a half turn about X, (1,
        // 0, 0, 0). Dividing by its length would give NaN; with (0, 1) the result is RotZ(angle).
        float z = 0.0f, w = 1.0f;
        if (lengthSquared > 0.0f)
        {
            const float inverse = 1.0f / std::sqrt(lengthSquared);
            z = q.z * inverse;
            w = q.w * inverse;
        }
        const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
        // These are the sine and cosine of a difference of half angles. With angle and q both at
        // 90 degrees, s, c, z and w are all 0.7071, so z becomes 0 and w becomes 1: no turn is
        // left to add.
        return Quaternionf(0.0f, 0.0f, s * w - c * z, c * w + s * z);
    }

    // A root transform's world pose is its slot's local values: read them in place instead of
    // walking the (empty) parent chain through the call, which the write-back pays per body.
    void ReadWorldPose(const Transform& transform, Vector3f& position, Quaternionf& rotation)
    {
        const TransformHierarchyRef ref = transform.GetTransformHierarchyRef();
        // Index 0 is the root slot. The slots below it hold values relative to their parents, so
        // those transforms take the full call.
        if (ref.hierarchy != nullptr && ref.index == 0)
        {
            const TransformLocalTRS& local = ref.hierarchy->m_LocalTransforms[0];
            position = Vector3f(local.position.x, local.position.y, local.position.z);
            rotation = local.rotation;
            return;
        }
        transform.GetPositionAndRotation(position, rotation);
    }

    double FixedStepTime()
    {
        TimeManager* time = GetTimeManagerIfPresent();
        return time != nullptr ? time->GetFixedTime() : 0.0;
    }

    // Restores the call restrictions whatever the dispatch does.
    struct ScopedDisallowDestroyImmediate
    {
        // The flag is added to whatever restrictions were already set, and the destructor puts
        // back the whole saved word, so a restriction set by an outer scope survives a nested
        // guard.
        ScopedDisallowDestroyImmediate() : previous(SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate)) {}
        ~ScopedDisallowDestroyImmediate() { SetDisallowedCallFlags(previous); }
        uint32_t previous;
    };
}

// Entry point for automatic simulation: it does nothing unless the settings exist and have auto
// simulation on, the very case in which Simulate refuses to run.
void PhysicsManager2D::SimulateFixedStep()
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    if (settings == nullptr || !settings->m_AutoSimulation)
        return;
    TimeManager* time = GetTimeManagerIfPresent();
    const float timeStep = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    // Checked before the time and re-entry tests, so a missing or empty world returns without a
    // warning.
    if (m_World == nullptr || IsWorldEmpty2D())
        return;
    if (timeStep < 0.0f)
    {
        WarningString(kSimulateNegativeTimeMessage);
        return;
    }
    if (m_Simulating)
    {
        WarningString(kSimulateFromCallbackMessage);
        return;
    }
    Step(timeStep);
}

// Manual entry point. False means the step was refused with a warning. Missing settings count as
// auto simulation being off, so the call may go ahead.
bool PhysicsManager2D::Simulate(float step)
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    if (settings != nullptr && settings->m_AutoSimulation)
    {
        WarningString(kSimulateAutoSimulationMessage);
        return false;
    }
    // Nothing to simulate counts as success. Since this comes before the step is checked, a
    // negative step on an empty world also returns true without a warning.
    if (m_World == nullptr || IsWorldEmpty2D())
        return true;
    // Also refuses a NaN step.
    if (!(step >= 0.0f))
    {
        WarningString(kSimulateNegativeTimeMessage);
        return false;
    }
    // Step keeps this flag set while it sends joint and contact messages, so a script that calls
    // Simulate from one of them ends up here instead of stepping the world from inside a step.
    if (m_Simulating)
    {
        WarningString(kSimulateFromCallbackMessage);
        return false;
    }
    return Step(step);
}

// Runs one complete step and returns true. It tests neither the world pointer nor the step value,
// so the caller must have a world and a non-negative step; SimulateFixedStep and Simulate check
// for both the missing world and re-entry first.
bool PhysicsManager2D::Step(float timeStep)
{
    m_Simulating = true;
    // Transforms moved since the last step must reach their bodies before the solver runs. Later,
    // ConsumeTransformChanges would discard those changes and the write-back would overwrite the
    // moves.
    SyncTransforms();
    // This time and the step length are the base from which InterpolateAt works out how far the
    // frame lies past the step.
    m_LastStepTime = FixedStepTime();
    m_LastStepDelta = timeStep;

    // Runs before the world step and the write-back, because WriteBackPoses overwrites the
    // recorded poses that interpolation starts from. Links in this list are owned by the pose
    // record, not by the rigidbody as in the depth lists, hence the extra hop through m_Owner.
    for (Physics2DListLink* link = m_InterpolatedBodies.First(); link != m_InterpolatedBodies.End(); link = link->next)
    {
        Rigidbody2D& rigidbody = *static_cast<Rigidbody2DPoseRecord*>(link->owner)->m_Owner;
        if (!rigidbody.m_Simulated)
            continue;
        if (rigidbody.m_Interpolate != kInterpolateNone)
            rigidbody.KeepPreviousPose();
        else
            rigidbody.ResetPoses(false);
    }

    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    const int velocityIterations = settings != nullptr ? settings->m_VelocityIterations : 8;
    const int positionIterations = settings != nullptr ? settings->m_PositionIterations : 3;
    m_World->Step(timeStep, velocityIterations, positionIterations);

    // A dirty list is rebuilt rather than patched: it is emptied here and WriteBackPoses appends
    // the interpolating bodies again. The flag may be lowered only after that call, which reads
    // it.
    if (m_InterpolationListDirty)
        m_InterpolatedBodies.Clear();
    WriteBackPoses();
    m_InterpolationListDirty = false;
    // The write-back has just moved transforms itself. Without dropping those changes, the next
    // SyncTransforms would push them into the bodies as if a script had moved them. It also has to
    // come before the effectors and messages below, so that moves made by scripts there stay
    // queued for the next sync.
    ConsumeTransformChanges();

    UpdateEffectors(timeStep);
    BreakJoints(timeStep);
    // Messages go out in play mode only. They are sent while m_Simulating is still true, which is
    // what makes a nested Simulate call fail.
    ProcessContacts(nullptr, IsInPlayMode());
    m_Simulating = false;
    return true;
}

// Walks the depth lists from 0 upwards because writing a parent's transform also carries its
// children along. A child written first would be dragged off its body's pose by the parent's later
// write.
void PhysicsManager2D::WriteBackPoses()
{
    for (int depth = 0; depth < kPhysics2DDepthListCount; ++depth)
    {
        Physics2DList& list = m_BodiesByDepth[depth];
        for (Physics2DListLink* link = list.First(); link != list.End(); link = link->next)
        {
            Rigidbody2D& rigidbody = *static_cast<Rigidbody2D*>(link->owner);
            b2Body* body = rigidbody.GetBody();
            Transform* transform = rigidbody.GetTransformPtr();
            Rigidbody2D* parent = rigidbody.GetParentRigidbody();
            // A sleeping body with no parent body has not been moved by the solver, so its
            // transform can stay. One with a parent body is still written, as the parent's write
            // may have moved its transform. Skipped bodies still reach the pending-move and list
            // code below.
            const bool skipped = !rigidbody.m_Simulated || body == nullptr || transform == nullptr ||
                                 (parent == nullptr && rigidbody.IsSleeping() && !(rigidbody.m_BodyType == kRigidbodyStatic && depth > 0));
            if (!skipped)
            {
                Rigidbody2DPoseRecord& poses = rigidbody.GetPoseRecord();
                if (parent != nullptr && rigidbody.m_BodyType == kRigidbodyKinematic && !parent->IsSleeping())
                {
                    // The Transform drives a kinematic body under a moving parent.
                    Vector3f position;
                    Quaternionf rotation;
                    transform->GetPositionAndRotation(position, rotation);
                    // The pose flows the other way here, from transform to body. Thanks to the
                    // depth order the parent has already been written, so the world pose read
                    // above includes its movement in this step.
                    m_World->SetTransform(body, b2Vec2(position.x, position.y), QuaternionToAngle2D(rotation.z, rotation.w));
                    body->SetAwake(true);
                    poses.m_CurrentPose = poses.m_TransformPose = Pose2D{position, rotation};
                }
                else
                {
                    b2Vec2 p = body->GetPosition();
                    float angle = body->GetAngle();
                    // NaN or infinity must not be written to the transform. After the reset the
                    // pose is read again, because p and angle still hold the bad values.
                    if (!IsFinite(p.x) || !IsFinite(p.y) || !IsFinite(angle))
                    {
                        rigidbody.ResetAfterNonFinitePose();
                        p = body->GetPosition();
                        angle = body->GetAngle();
                    }
                    Vector3f position;
                    Quaternionf q;
                    ReadWorldPose(*transform, position, q);
                    // q and -q are the same rotation; this picks the sign with w at or above 0, as
                    // the two-argument RotationAboutZ expects.
                    if (q.w < 0.0f)
                        q = -q;
                    // Whatever the Transform has besides its turn about Z is kept: the new rotation
                    // is RotZ(angle − θ)·q with θ = 2·atan2(q.z, q.w). RotZ(θ) is (z, w) of q made
                    // unit, so RotZ(angle)·RotZ(−θ) needs only the half-angle sine and cosine of
                    // the body angle, no arc tangent.
                    // Without a tilt (q turns about Z alone) that product is RotZ(angle) itself.
                    const Quaternionf rotation = q.x == 0.0f && q.y == 0.0f ? RotationAboutZ(angle) : RotationAboutZ(angle, q) * q;
                    // The simulation has no depth, so z stays as the transform had it.
                    const Vector3f newPosition(p.x, p.y, position.z);
                    transform->SetPositionAndRotation(newPosition, rotation);
                    // Both from the local value: copying one record from the other just after
                    // storing it reads across the stores and stalls.
                    const Pose2D pose{newPosition, rotation};
                    poses.m_CurrentPose = pose;
                    poses.m_TransformPose = pose;
                }
            }
            // Outside the skip test on purpose: a move requested on a body that was not written
            // back must still be finished, or it would stay pending.
            Rigidbody2DPoseRecord& record = rigidbody.GetPoseRecord();
            if (record.m_MovePositionPending)
                rigidbody.FinishMovePosition();
            if (record.m_MoveRotationPending)
                rigidbody.FinishMoveRotation();
            // Step has emptied the list before this runs. Appending in depth order means a rebuilt
            // list also has parents before children, which InterpolateAt needs for its own
            // transform writes.
            if (m_InterpolationListDirty && rigidbody.m_Interpolate != kInterpolateNone && body != nullptr)
                m_InterpolatedBodies.Append(rigidbody.GetPoseRecord().m_Link);
        }
    }
}

// Discards the queued changes of this module's body and collider systems without applying them.
// Call it just after the module's own transform writes; any script move still queued at that point
// is lost. A negative index marks a system that is not registered.
void PhysicsManager2D::ConsumeTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    uint64_t systems = 0;
    for (int system : m_BodyTransformSystems)
        if (system >= 0)
            systems |= TransformChangeDispatch::SystemBit(system);
    if (m_ColliderTransformSystem >= 0)
        systems |= TransformChangeDispatch::SystemBit(m_ColliderTransformSystem);
    if (systems != 0)
        dispatch->ConsumeChanges(systems);
}

void PhysicsManager2D::UpdateEffectors(float timeStep)
{
    // Forces applied here are consumed by the next step.
    for (Physics2DListLink* link = m_Effectors.First(); link != m_Effectors.End();)
    {
        // Fetched before the update, so the walk can go on if the effector unlinks itself
        // meanwhile.
        Physics2DListLink* next = link->next;
        Effector2D& effector = *static_cast<Effector2D*>(link->owner);
        if (!effector.GetContacts().empty())
            effector.UpdateEffector(timeStep);
        link = next;
    }
}

// Compares the load each joint carried in the step just run with its limits, sends the break
// message and then destroys the joint. It must follow the world step, whose reactions it reads
// using the same time step.
void PhysicsManager2D::BreakJoints(float timeStep)
{
    if (m_BreakableJoints.IsEmpty())
        return;
    // Scripts reached by "OnJointBreak2D" may unlink or destroy any joint of the list: the walk
    // goes over the instance ids of a snapshot and finds each joint in the list again.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (Physics2DListLink* link = m_BreakableJoints.First(); link != m_BreakableJoints.End(); link = link->next)
        ids.push_back(static_cast<BreakableJoint2D*>(link->owner)->GetJointComponent().GetInstanceID());
    for (int32_t id : ids)
    {
        BreakableJoint2D* joint = nullptr;
        for (Physics2DListLink* link = m_BreakableJoints.First(); link != m_BreakableJoints.End(); link = link->next)
            if (static_cast<BreakableJoint2D*>(link->owner)->GetJointComponent().GetInstanceID() == id)
            {
                joint = static_cast<BreakableJoint2D*>(link->owner);
                break;
            }
        // Gone from the list, so a message sent for an earlier joint has unlinked or destroyed
        // this one.
        if (joint == nullptr)
            continue;
        const float breakForce = joint->GetBreakForce();
        const float breakTorque = joint->GetBreakTorque();
        bool breaks = false;
        // Infinity means the limit is off, and the reaction is then not even computed. The
        // comparison is strict: with a limit of 100, a reaction of 100 holds and 100.1 breaks.
        // Torque is looked at only when force has not already broken the joint.
        if (breakForce != INFINITY && joint->GetReactionForceMagnitude(timeStep) > breakForce)
            breaks = true;
        else if (breakTorque != INFINITY && joint->GetReactionTorque(timeStep) > breakTorque)
            breaks = true;
        if (!breaks)
            continue;
        Component& component = joint->GetJointComponent();
        if (GameObject* gameObject = component.GetGameObjectPtr())
        {
            // Lives only for the message, so the block must close before DestroyObjectImmediate is
            // called below.
            ScopedDisallowDestroyImmediate guard;
            MessageData data{&kTypeRecordJoint2D, reinterpret_cast<intptr_t>(&component), 0};
            gameObject->SendMessage(kJointBreak2D, &data);
        }
        // The message may have destroyed the joint, so neither joint nor component may be used
        // from here on. The object is looked up afresh by id and destroyed only if it is still a
        // component on a game object.
        Object* again = FindObjectByInstanceID(id);
        if (again == nullptr)
            again = LoadObjectByInstanceID(id);
        if (again != nullptr && again->Is<Component>() && static_cast<Component*>(again)->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(again, false);
    }
}

// Carries queued transform changes into the world in two passes: bodies first, then colliders
// whose placement relative to their body has changed. Step and InterpolateAt both call it before
// they write transforms themselves.
void PhysicsManager2D::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || m_World == nullptr)
        return;
    uint64_t bodySystems = 0;
    // One bit per kind of change, in the order the loop reads them: position, rotation, scale, and
    // a fourth that makes a non-static body keep its poses and pending moves.
    uint64_t kindBits[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (m_BodyTransformSystems[i] >= 0)
        {
            kindBits[i] = TransformChangeDispatch::SystemBit(m_BodyTransformSystems[i]);
            bodySystems |= kindBits[i];
        }
    // Queries sync before they read the world: when no hierarchy holds a change for these systems,
    // the walk over every queued hierarchy is skipped (it would deliver nothing).
    if ((dispatch->GetChangedSystems() & bodySystems) != 0)
    {
        dynamic_array<TransformHierarchyRef> refs(kMemTempAlloc);
        dynamic_array<uint64_t> masks(kMemTempAlloc);
        const int count = dispatch->GetChangedTransformsAndMasks(bodySystems, refs, masks);
        for (int i = 0; i < count; ++i)
        {
            // A change names a hierarchy and a slot, so the way to the rigidbody leads through the
            // slot's transform and its game object. Objects without a rigidbody or a created body
            // are passed over.
            Transform* transform = refs[i].hierarchy != nullptr ? refs[i].hierarchy->m_Transforms[refs[i].index] : nullptr;
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordRigidbody2D) : nullptr;
            Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(component);
            if (rigidbody == nullptr || rigidbody->GetBody() == nullptr)
                continue;
            b2Body* body = rigidbody->GetBody();
            Rigidbody2DPoseRecord& poses = rigidbody->GetPoseRecord();
            const bool position = (masks[i] & kindBits[0]) != 0;
            const bool rotation = (masks[i] & kindBits[1]) != 0;
            const bool scale = (masks[i] & kindBits[2]) != 0;
            const bool keepPoses = (masks[i] & kindBits[3]) != 0 && body->GetType() != b2_staticBody;
            Vector3f worldPosition;
            Quaternionf worldRotation;
            transform->GetPositionAndRotation(worldPosition, worldRotation);
            // Starting from the body's own pose lets a change of one part leave the other alone: a
            // pure rotation keeps the body's position, and a pure move keeps its angle.
            b2Vec2 target = body->GetPosition();
            float angle = body->GetAngle();
            if (position)
            {
                // Compared with m_CurrentPose, where InterpolateAt stored what it last wrote, so
                // this must come before the assignment below. If 1.25 was written, reading 1.25005
                // is no move, while 1.2502 is one.
                bool moved = true;
                // A write of the interpolation itself is no teleport.
                if (poses.m_HasPreviousPose && rigidbody->m_Interpolate == kInterpolateInterpolate &&
                    std::fabs(worldPosition.x - poses.m_CurrentPose.position.x) <= 0.0001f &&
                    std::fabs(worldPosition.y - poses.m_CurrentPose.position.y) <= 0.0001f)
                    moved = false;
                poses.m_CurrentPose = Pose2D{worldPosition, worldRotation};
                target = b2Vec2(worldPosition.x, worldPosition.y);
                if (rotation)
                    angle = QuaternionToAngle2D(worldRotation.z, worldRotation.w);
                else if (!moved)
                {
                    // The body keeps its simulated position; setting it to an interpolated one
                    // would pull it back towards the previous step.
                    if (!keepPoses)
                        rigidbody->FinishMovePosition();
                    continue;
                }
            }
            else if (rotation)
            {
                poses.m_CurrentPose = Pose2D{worldPosition, worldRotation};
                angle = QuaternionToAngle2D(worldRotation.z, worldRotation.w);
            }
            else
            {
                // Scale alone does not change the body's pose, so SetTransform is not needed and
                // only the attached joints are rebuilt. Colliders compare the scale for themselves
                // in the second pass.
                if (scale && !keepPoses)
                    rigidbody->RecreateAttachedJoints();
                continue;
            }
            m_World->SetTransform(body, target, angle);
            rigidbody->RefreshColliderContacts();
            rigidbody->ReapplyConstraints(false);
            if (!keepPoses)
            {
                rigidbody->ResetPoses(true);
                // Only the part that was changed ends its pending move: turning the transform
                // leaves a pending position move running, and the reverse.
                if (position)
                    rigidbody->FinishMovePosition();
                if (rotation)
                    rigidbody->FinishMoveRotation();
            }
        }
    }

    if (m_ColliderTransformSystem < 0 || (dispatch->GetChangedSystems() & TransformChangeDispatch::SystemBit(m_ColliderTransformSystem)) == 0)
        return;
    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    const int count = dispatch->GetChangedTransforms(m_ColliderTransformSystem, changed);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = changed[i].hierarchy != nullptr ? changed[i].hierarchy->m_Transforms[changed[i].index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // One array serves all the objects, so it is emptied for each. Disabled colliders are left
        // out and are not rebuilt here.
        colliders.clear();
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component != nullptr && component->Is<Collider2D>() && static_cast<Collider2D*>(component)->GetEnabled())
                colliders.push_back(static_cast<Collider2D*>(component));
        }
        for (Collider2D* collider : colliders)
        {
            b2Body* body = nullptr;
            Matrix4x4f colliderToBody;
            Collider2D::FindAttachedBody(*collider, body, colliderToBody, nullptr);
            Rigidbody2D* rigidbody = GetBodyRigidbody(body);
            Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
            // A collider without a rigidbody is compared against unit scale.
            const Vector3f scale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            const Vector3f cached = collider->GetBodyScale();
            const float dx = scale.x - cached.x, dy = scale.y - cached.y, dz = scale.z - cached.z;
            // Rebuilding is needed only when the shape differs relative to its body. A collider
            // that moved along with its body has the same matrix and is skipped. The scale limit
            // is a squared length: going from 1 to 1.001 on one axis gives 0.000001, well above
            // 1e-10, so the collider is rebuilt.
            if (dx * dx + dy * dy + dz * dz <= 1e-10f && Matrix4x4f::NearlyEqual(colliderToBody, collider->GetShapeToBody(), 1e-5f))
                continue;
            collider->Recreate(nullptr);
        }
    }
}

void PhysicsManager2D::Interpolate()
{
    TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager the elapsed time is 0: interpolating bodies show their previous pose
    // and extrapolating ones the pose of the last step.
    InterpolateAt(time != nullptr ? time->GetCurTime() : m_LastStepTime);
}

void PhysicsManager2D::InterpolateAt(double currentTime)
{
    // Written as a negated test so that a step length of 0 or NaN also returns, since the code
    // below divides by it.
    if (m_World == nullptr || IsWorldEmpty2D() || m_InterpolatedBodies.IsEmpty() || !(m_LastStepDelta > 0.0f))
        return;
    // Script moves have to reach the bodies first; the writes below would cover them and the final
    // ConsumeTransformChanges would drop them.
    SyncTransforms();
    const double elapsed = currentTime - m_LastStepTime;
    // With a step of 0.02 made at time 1.00, a frame at 1.005 gives 0.25, and one at 1.05 is held
    // at 1.
    const float t = std::min(std::max(float(elapsed / double(m_LastStepDelta)), 0.0f), 1.0f);
    for (Physics2DListLink* link = m_InterpolatedBodies.First(); link != m_InterpolatedBodies.End(); link = link->next)
    {
        Rigidbody2D& rigidbody = *static_cast<Rigidbody2DPoseRecord*>(link->owner)->m_Owner;
        Rigidbody2DPoseRecord& poses = rigidbody.GetPoseRecord();
        Transform* transform = rigidbody.GetTransformPtr();
        if (transform == nullptr || !rigidbody.m_Simulated || !poses.m_HasPreviousPose || rigidbody.m_Interpolate == kInterpolateNone ||
            rigidbody.IsSleeping())
            continue;
        const Vector3f current = transform->GetPosition();
        Vector3f position;
        Quaternionf rotation;
        if (rigidbody.m_Interpolate == kInterpolateInterpolate)
        {
            // Blends between the last two stepped poses, so the picture trails the simulation by
            // up to one step. From x = 2 to x = 4 with t = 0.25 this gives 2.5. The transform's
            // own z is kept.
            position = Vector3f(poses.m_PreviousPose.position.x * (1.0f - t) + poses.m_TransformPose.position.x * t,
                poses.m_PreviousPose.position.y * (1.0f - t) + poses.m_TransformPose.position.y * t, current.z);
            rotation = Slerp(poses.m_PreviousPose.rotation, poses.m_TransformPose.rotation, t);
        }
        else
        {
            const Vector2f velocity = rigidbody.GetVelocity();
            // Extrapolation uses the real elapsed time, not the clamped t, so the body keeps
            // moving past one step length: at a velocity of 3, 0.01 seconds puts it 0.03 ahead.
            const float seconds = float(elapsed);
            position = Vector3f(poses.m_TransformPose.position.x + velocity.x * seconds, poses.m_TransformPose.position.y + velocity.y * seconds,
                current.z);
            // Multiplying from the left applies the extra turn about the world's Z axis, whatever
            // the tilt: 90 degrees per second over 0.01 seconds adds 0.9 degrees. Very slow turns
            // reuse the stepped rotation as it is.
            const float angularVelocity = rigidbody.GetAngularVelocity();
            rotation = std::fabs(angularVelocity) > 0.00001f
                           ? RotationAboutZ(angularVelocity * kDegreesToRadians * seconds) * poses.m_TransformPose.rotation
                           : poses.m_TransformPose.rotation;
        }
        transform->SetPositionAndRotation(position, rotation);
        // Lets SyncTransforms recognise this write as interpolation. m_TransformPose stays at the
        // stepped pose, because the next frame blends or extrapolates from it again.
        poses.m_CurrentPose = Pose2D{position, rotation};
    }
    // Drops the changes caused by the writes above, so that the next sync does not set the bodies
    // to display poses.
    ConsumeTransformChanges();
}
