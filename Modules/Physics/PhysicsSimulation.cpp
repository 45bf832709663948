// The simulation step of PhysicsManager: transform changes into the kit, the step as one task with
// the completion task, poses written back parent before child, event dispatch inside the
// in-simulation window, and interpolation between steps.
#include "Modules/Physics/PhysicsManager.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsCompletionTask.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Settings/LogOnce.h"

#include <algorithm>
#include <cmath>

namespace
{
// Moves poses both ways between scene transforms and the physics kit around a fixed step. Simulate
// pushes pending transform changes into the kit, stores the old poses for interpolation, runs the
// step, then writes the new poses back and dispatches events. Between steps InterpolateAt shows
// blended or predicted poses on the transforms, and RestoreInterpolatedPoses puts the kit's poses
// back. Whenever this code has written poses it consumes the resulting change flags, so that
// SyncTransforms does not mistake them for moves made by the user.
constexpr int kPreviousPoseRecordsPerJob = 256;

Transform* TransformOf(const TransformHierarchyRef& ref)
{
    return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
}

// A negative index means no registered system; it gives an empty mask, which can be combined with
// the others harmlessly.
uint64_t Bit(int system)
{
    return system >= 0 ? TransformChangeDispatch::SystemBit(system) : 0;
}

// Drops the move and scale flags raised by this code's own pose writes. It drops any other pending
// move or scale as well, so callers run SyncTransforms before they start writing. Reparent flags
// are not consumed here.
void ConsumePhysicsWrites()
{
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->ConsumeChanges(Bit(systems.bodyMove) | Bit(systems.colliderMove) | Bit(systems.colliderScale));
}

// One batch index handles one range: it starts at first[index] and follows the list for rangeSize
// nodes.
struct PreviousPoseJob
{
    BlockRange ranges[16];
    RigidbodyInterpolationInfo* first[16];
};

void StorePreviousPoses(void* userData, unsigned index)
{
    PreviousPoseJob* job = static_cast<PreviousPoseJob*>(userData);
    PhysicsListNode<RigidbodyInterpolationInfo>* node = &job->first[index]->node;
    for (int32_t i = 0; i < job->ranges[index].rangeSize; ++i, node = node->next)
    {
        RigidbodyInterpolationInfo* info = node->owner;
        // A set skip holds interpolation off only until the next step stores a fresh previous
        // pose.
        info->skip = 0;
        if (info->body->GetInterpolation() == kInterpolate)
            info->body->GetPose(info->previousPosition, info->previousRotation);
    }
}

void FreePreviousPoseJob(void* userData)
{
    KavriFree(userData, kMemTempJobAlloc);
}

// Writes a display pose to the transform and leaves the body's own pose alone. Interpolation
// blends from the stored pose to the current one: at fraction 0.25 it takes 0.75 of the previous
// position and 0.25 of the current. Extrapolation carries the current pose on by its velocity for
// the elapsed seconds.
void InterpolateBody(RigidbodyInterpolationInfo& info, float fraction, float elapsed)
{
    Rigidbody& body = *info.body;
    if (info.skip != 0 || body.IsSleeping())
        return;
    Vector3f p;
    Quaternionf q;
    body.GetPose(p, q);
    Vector3f position;
    Quaternionf rotation;
    if (body.GetInterpolation() == kInterpolate)
    {
        position = info.previousPosition * (1.0f - fraction) + p * fraction;
        rotation = Slerp(info.previousRotation, q, fraction);
    }
    else if (body.GetInterpolation() == kExtrapolate)
    {
        position = p + body.GetVelocity() * elapsed;
        const Vector3f w = body.GetAngularVelocity();
        const float speed = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        rotation = q;
        if (speed > 1e-5f)
        {
            const float angle = speed * elapsed;
            // Dividing by speed here also normalises w, so w * s is the unit axis times the sine
            // of the half angle. For w = (0, 2, 0) and 0.01 s the angle is 0.02 and delta is about
            // (0, 0.01, 0, 0.99995). The speed test above keeps the divisor away from zero.
            const float s = std::sin(angle * 0.5f) / speed;
            Quaternionf delta(w.x * s, w.y * s, w.z * s, std::cos(angle * 0.5f));
            const float norm = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z + delta.w * delta.w);
            delta = norm < 1e-5f ? Quaternionf(0, 0, 0, 1) : Quaternionf(delta.x / norm, delta.y / norm, delta.z / norm, delta.w / norm);
            rotation = delta * q;
        }
    }
    else
        return;
    body.GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(position, rotation);
}
}

// Simulate walks these lists from index 0 upwards, so a body's depth decides when its pose is
// written. The last list is reserved for bodies that are too deep: depths up to
// kPhysicsDepthListCount - 2 get their own list, and greater ones log an error and share the last.
void PhysicsManager::AddBodyAtDepth(PhysicsListNode<Rigidbody>& node, int depth)
{
    if (depth > kPhysicsDepthListCount - 2)
    {
        ErrorString(kPhysicsTooDeepHierarchyMessage);
        depth = kPhysicsDepthListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    m_BodiesByDepth[depth].PushBack(node);
}

// Links the caller's record without copying it, so it must stay alive until Simulate logs and
// unlinks it. The newest record is logged first.
void PhysicsManager::QueueColliderWarning(ColliderWarningRecord& record)
{
    m_DeferredWarnings.PushFront(record.node);
}

void PhysicsManager::SyncTransformsIfAutoSync()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

// Feeds changed transforms to bodies first and colliders second. The second query reuses refs and
// masks, so the body results are gone after it.
void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    if (dispatch == nullptr || systems.bodyMove < 0)
        return;
    dynamic_array<TransformHierarchyRef> refs(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    const uint64_t reparentBit = Bit(systems.bodyReparent);
    const int bodies = dispatch->GetChangedTransformsAndMasks(Bit(systems.bodyMove) | reparentBit, refs, masks);
    for (int i = 0; i < bodies; ++i)
    {
        Transform* transform = TransformOf(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // The argument is true for a plain move and false when the transform was also reparented.
        if (Rigidbody* body = static_cast<Rigidbody*>(gameObject->GetComponentOfType(&kTypeRecordRigidbody)))
            body->SyncFromTransform((masks[i] & reparentBit) == 0);
    }
    const uint64_t scaleBit = Bit(systems.colliderScale);
    const uint64_t moveBit = Bit(systems.colliderMove);
    const int colliders = dispatch->GetChangedTransformsAndMasks(scaleBit | moveBit, refs, masks);
    for (int i = 0; i < colliders; ++i)
    {
        Transform* transform = TransformOf(refs[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // A game object can carry several colliders, and each of them has to hear of the change.
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr || !component->IsDerivedFrom(&kTypeRecordCollider))
                continue;
            Collider* collider = static_cast<Collider*>(component);
            if ((masks[i] & scaleBit) != 0)
                collider->ScaleChanged();
            if ((masks[i] & moveBit) != 0)
                collider->TransformChanged(false);
        }
    }
}

// Undoes the display poses of InterpolateAt. The sync comes first, so that moves made by the user
// reach the bodies before their poses overwrite the transforms.
void PhysicsManager::RestoreInterpolatedPoses()
{
    if (m_InterpolatedBodies.IsEmptyList())
        return;
    SyncTransforms();
    m_InterpolatedBodies.ForEach([](RigidbodyInterpolationInfo* info) {
        if (info->body->IsSleeping())
            return;
        Vector3f position;
        Quaternionf rotation;
        info->body->GetPose(position, rotation);
        info->body->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(position, rotation);
    });
    ConsumePhysicsWrites();
}

void PhysicsManager::Simulate(float step)
{
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(step > 0.0f))
    {
        WarningString(kPhysicsSimulateNegativeTimeMessage);
        return;
    }
    if (m_InSimulation)
    {
        WarningString(kPhysicsSimulateFromCallbackMessage);
        return;
    }
    // Logged ahead of the kit and scene checks, so the warnings appear even when no step can run.
    m_DeferredWarnings.ForEach([](ColliderWarningRecord* record) {
        EngineString text = record->message;
        text += " ";
        text += GetSceneHierarchyPathDescription(record->collider);
        LogOnce(text, record->isWarning ? kLogModeWarning : kLogModeError, record->collider != nullptr ? record->collider->GetInstanceID() : 0);
    });
    m_DeferredWarnings.UnlinkAll();
    PxScene* scene = GetDefaultPxScene();
    if (GetPxPhysics() == nullptr || scene == nullptr)
        return;
    PxSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    VehiclesModuleInterface* vehicles = GetVehiclesModule();
    // With no dynamic bodies and no vehicle work the step is skipped entirely: transform changes
    // stay pending and the time of the last step is unchanged.
    if (statistics.nbDynamicBodies == 0 && (vehicles == nullptr || !vehicles->HasPendingWork()))
        return;
    SyncTransforms();

    JobFence previousPoses;
    int recordCount = 0;
    m_InterpolatedBodies.ForEach([&recordCount](RigidbodyInterpolationInfo*) { ++recordCount; });
    if (recordCount > 0)
    {
        PreviousPoseJob* job = static_cast<PreviousPoseJob*>(KavriMalloc(sizeof(PreviousPoseJob), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
        if (job != nullptr)
        {
            const int ranges = SplitIntoJobRanges(job->ranges, recordCount, kPreviousPoseRecordsPerJob);
            // A linked list cannot be indexed, so this walk finds the start node of each range.
            // With ranges of 256 and 44 records, first[1] is the 257th node.
            PhysicsListNode<RigidbodyInterpolationInfo>* node = m_InterpolatedBodies.next;
            for (int r = 0; r < ranges; ++r)
            {
                job->first[r] = node->owner;
                for (int32_t i = 0; i < job->ranges[r].rangeSize; ++i)
                    node = node->next;
            }
            // A scheduled batch is handed the function that frees the job; the inline path has to
            // free it itself.
            if (HasJobQueue())
                ScheduleJobBatch(previousPoses, StorePreviousPoses, job, ranges, FreePreviousPoseJob);
            else
            {
                for (int r = 0; r < ranges; ++r)
                    StorePreviousPoses(job, unsigned(r));
                FreePreviousPoseJob(job);
            }
        }
    }

    // Stays set through event dispatch, which is how a Simulate call from a callback gets refused.
    m_InSimulation = true;
    if (TimeManager* time = GetTimeManagerIfPresent())
        m_TimeOfLastStep = time->GetFixedTime();
    m_LengthOfLastStep = step;
    if (vehicles != nullptr)
        vehicles->OnStepBegins(step);
    PhysicsCompletionTask& completion = GetPhysicsCompletionTask();
    completion.Prepare(scene);
    scene->simulate(step, &completion, nullptr, 0, true);
    // The scene holds its own reference on the task during the step; this gives up ours, so that
    // the task can run and Wait can return.
    completion.removeReference();
    completion.Wait();
    scene->fetchResults(true);
    WaitForJobFence(previousPoses);

    // Parents come before children: setting a parent's pose moves its children too, so a child
    // written earlier would be dragged off its simulated pose.
    for (PhysicsListNode<Rigidbody>& list : m_BodiesByDepth)
    {
        list.ForEach([](Rigidbody* body) {
            PxRigidDynamic* actor = body->GetActor();
            if (actor == nullptr)
                return;
            // For these kinematic bodies the transform leads, so the pose goes into the kit
            // instead of back.
            if (body->GetKinematicTargetFromTransform() && body->GetIsKinematic())
            {
                body->SyncFromTransform(true);
                return;
            }
            if (actor->isSleeping())
                return;
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            const PxTransform pose = actor->getGlobalPose();
            GameObject* gameObject = body->GetGameObjectPtr();
            gameObject->GetTransform()->SetPositionAndRotation(Vector3f(pose.p.x, pose.p.y, pose.p.z), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
            if ((gameObject->GetSupportedMessages() & MessageMaskBit(kDidVelocityChangeMessage)) != 0)
            {
                const PxVec3 v = actor->getLinearVelocity();
                Vector3f velocity(v.x, v.y, v.z);
                // The message carries the address of a local, so receivers must not keep it beyond
                // the call.
                MessageData data = {nullptr, reinterpret_cast<intptr_t>(&velocity), 0};
                gameObject->SendMessage(kDidVelocityChangeMessage, &data);
            }
        });
    }
    // Done before the events, so that transforms moved by event callbacks stay flagged for the
    // next SyncTransforms.
    ConsumePhysicsWrites();
    DispatchEvents();
    m_StayTriggerPairs.EraseQueued();
    m_PlainTriggerPairs.EraseQueued();
    m_InSimulation = false;
}

void PhysicsManager::Interpolate()
{
    TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager the elapsed time is zero: interpolated bodies show their previous
    // pose and extrapolated ones their current pose.
    InterpolateAt(time != nullptr ? time->GetCurTime() : m_TimeOfLastStep);
}

void PhysicsManager::InterpolateAt(double now)
{
    if (!m_InterpolationEnabled)
        return;
    SyncTransforms();
    // Subtracted in double and narrowed afterwards, which keeps small differences exact enough
    // when the clock is large.
    const double elapsed = now - m_TimeOfLastStep;
    // With a step of 0.02 and 0.005 elapsed the fraction is 0.25. Without a positive step length
    // it is 1, the current pose. The clamp covers only this fraction; extrapolation uses the raw
    // elapsed time.
    float fraction = m_LengthOfLastStep > 0 ? float(elapsed / double(m_LengthOfLastStep)) : 1.0f;
    fraction = std::min(std::max(fraction, 0.0f), 1.0f);
    struct Entry
    {
        int depth;
        RigidbodyInterpolationInfo* info;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    m_InterpolatedBodies.ForEach([&entries](RigidbodyInterpolationInfo* info) {
        GameObject* gameObject = info->body->GetGameObjectPtr();
        if (gameObject != nullptr)
            entries.push_back(Entry{gameObject->GetTransform()->GetDepth(), info});
    });
    // The interpolation list is not kept by depth, so it is sorted here to write parents before
    // children.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries)
        InterpolateBody(*entry.info, fraction, float(elapsed));
    ConsumePhysicsWrites();
}
