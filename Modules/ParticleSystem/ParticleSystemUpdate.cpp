// The frame of all particle systems: the emitter transforms, the jobs scheduled along each tree of
// sub-emitters (a child's job after all of its parents'), the stop pass with its stop actions, and
// the deactivation of a system.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <new>

// Runs one frame of particle simulation in two halves. BeginUpdateAll refreshes emitter matrices,
// picks the active systems that no other system uses as sub-emitter, and turns each into a tree
// whose jobs are chained by fences. EndUpdateAll waits for those jobs, retires systems that have
// no particles and no longer emit, and picks up transforms that moved meanwhile. Between the
// halves m_UpdatePending marks a system whose job may still be writing, so code that touches its
// state first goes through WaitForPendingUpdate. Without a job queue the same path runs each
// update in place, parents first.
extern MessageIdentifier kParticleSystemStoppedMessage;

namespace
{
constexpr int kJobsPerKick = 100;
// Deep enough for any authored tree; cycles of sub-emitters end here.
constexpr int kMaxTreeDepth = 32;
// Entries emptied by a move to the end of the tree still count towards this limit, so a graph with
// many shared sub-emitters reaches it with fewer systems than the number suggests.
constexpr size_t kMaxTreeEntries = 4096;

// One system of a tree with the fences of all the systems that spawn into it.
struct TreeEntry
{
    // Null once the system has been moved to a later entry; both passes of ScheduleUpdateTree skip
    // such entries.
    ParticleSystem* system;
    // The parents are the slice [firstParent, firstParent + parentCount) of UpdateTree::parents.
    // They are indices because that array grows while the tree is gathered.
    uint32_t firstParent;
    uint32_t parentCount;
    int32_t depth;
};

// The last scheduled system that spawns into a sub-emitter: a later one that spawns into the same
// sub-emitter runs after it, so that no two jobs write one particle store at once.
struct Spawner
{
    ParticleSystem* child;
    // Points at the m_UpdateFence inside the spawning system, not at a copy, so that system must
    // stay alive while the trees of the frame are scheduled.
    JobFence* fence;
};

// Scratch data reused for one root after another. The entries are in scheduling order, with the
// root at index 0.
struct UpdateTree
{
    explicit UpdateTree(MemLabel label) : entries(label), parents(label), spawners(label) { entries.reserve(16); }

    // Leaves the spawners alone: a system in this tree may share a sub-emitter with one from an
    // earlier tree and must then run after it.
    void Reset(ParticleSystem& root)
    {
        entries.resize_uninitialized(0);
        parents.resize_uninitialized(0);
        entries.push_back(TreeEntry{&root, 0, 0, 0});
    }

    dynamic_array<TreeEntry> entries;
    dynamic_array<ParticleSystem*> parents;
    // Kept over all the trees of a frame.
    dynamic_array<Spawner> spawners;
};

// Gives null for a null transform, for one without a game object and for an object without a
// particle system, so callers can pass whatever a changed transform list holds.
ParticleSystem* ParticleSystemOf(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(&kTypeRecordParticleSystem)) : nullptr;
}

// The order itself has no meaning. It only brings equal references together for std::unique, so it
// must compare the same two fields as RefEqual.
bool RefLess(const TransformHierarchyRef& a, const TransformHierarchyRef& b)
{
    if (a.hierarchy != b.hierarchy)
        return a.hierarchy < b.hierarchy;
    return a.index < b.index;
}

bool RefEqual(const TransformHierarchyRef& a, const TransformHierarchyRef& b)
{
    return a.hierarchy == b.hierarchy && a.index == b.index;
}

// A sub-emitter that was scheduled on its own: its update is waited for and finished (its
// collision and trigger messages delivered) before the flag is cleared.
void CompletePendingUpdate(ParticleSystem& system)
{
    if (!system.IsUpdatePending())
        return;
    ParticleSystem::WaitForPendingUpdate(system, false);
}

// The systems on the changed transforms take their new emitter matrices, each after its pending
// update; the last position moves along so that distance emission measures from here.
void MoveEmitters(const dynamic_array<TransformHierarchyRef>& refs, bool keepStartMatrix)
{
    for (const TransformHierarchyRef& ref : refs)
    {
        Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
        ParticleSystem* system = ParticleSystemOf(transform);
        if (system == nullptr)
            continue;
        // The wait comes before the state is read or written, since a running job uses these
        // matrices.
        ParticleSystem::WaitForPendingUpdate(*system, false);
        ParticleSystemRuntimeState& state = system->GetState();
        state.lastUpdatePosition = state.localToWorld.GetPosition();
        system->UpdateEmitterTransform(*transform, keepStartMatrix);
    }
}

// The pushes of world collision, once per frame after the updates: each system's recorded forces
// go to the physics module of its collision mode and the lists are emptied.
void ApplyCollisionForces()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    for (ParticleSystem* system : manager->activeSystems)
    {
        ParticleSystemRuntimeState& state = system->GetState();
        if (!state.collisionForces.empty())
        {
            if (IRaycast* raycast = GetPhysicsRaycastModule())
                raycast->ApplyCollisionForces(state.collisionForces);
            // Emptied even when there is no physics module to take the forces; otherwise they
            // would pile up from frame to frame.
            state.collisionForces.resize_uninitialized(0);
        }
        if (!state.collisionForces2D.empty())
        {
            if (Physics2DModuleInterface* physics2D = GetPhysics2DModule())
                physics2D->ApplyForces(state.collisionForces2D.data(), int(state.collisionForces2D.size()));
            state.collisionForces2D.resize_uninitialized(0);
        }
    }
}
} // namespace

// Derives the matrices, scales and rotation that the simulation reads from one transform and the
// scaling mode. The caller must have finished any pending update of the system, as MoveEmitters
// does.
void ParticleSystem::UpdateEmitterTransform(Transform& transform, bool keepStartMatrix)
{
    ParticleSystemRuntimeState& state = *m_State;
    const ParticleSystemMainState& main = *m_MainState;
    Transform* used = &transform;
    int32_t scaling = LoadMainSetting(main.scalingMode);
    const ShapeModule& shape = m_Modules->shape;
    // A shape that emits from a renderer follows that renderer's transform instead of the system's
    // own, and always with the full hierarchy scale, whatever scaling mode is set.
    if (shape.GetEnabled() && shape.IsRendererShape())
    {
        if (Renderer* renderer = shape.ResolveRenderer())
        {
            if (Transform* effective = renderer->GetEffectiveTransform())
                used = effective;
            scaling = kParticleScalingHierarchy;
        }
    }
    Matrix4x4f simulation;
    // Take a parent scaled by 2 and an own scale of 3, without rotation. Hierarchy gives
    // emitterScale 6 and a matrix scaled by 6. Shape gives emitterScale 1, an unscaled matrix and
    // shapeScale 6, so only the shape grows. The default case gives emitterScale 3 and a matrix
    // scaled by 3, ignoring the parent's 2.
    switch (scaling)
    {
        case kParticleScalingHierarchy:
            state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
            simulation = used->GetLocalToWorldMatrix();
            state.emitterScale = used->GetLossyScale();
            break;
        case kParticleScalingShape:
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            simulation = used->GetLocalToWorldMatrixNoScale();
            state.shapeScale = used->GetLossyScale();
            break;
        default:
            state.emitterScale = used->GetLocalScale();
            state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
            simulation = used->GetLocalToWorldMatrixNoScale();
            simulation.Scale(state.emitterScale);
            break;
    }
    const Quaternionf rotation = used->GetRotation();
    state.emitterRotation[0] = rotation.x;
    state.emitterRotation[1] = rotation.y;
    state.emitterRotation[2] = rotation.z;
    state.emitterRotation[3] = rotation.w;
    state.emitterToSimulation = simulation;
    // Particles then live in the space of another transform. With that transform at x = 10 and the
    // emitter at x = 12, both unrotated and unscaled, emitterToSimulation moves by 2 and the
    // simulation matrix is the one at 10. If the reference does not lead to a Transform, the
    // custom matrix stays identity and the space equals world space.
    if (LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceCustom)
    {
        Matrix4x4f custom = Matrix4x4f::identity;
        Object* object = FindOrLoadPPtrTarget(LoadMainSetting(main.moveWithCustomTransform).GetInstanceID());
        if (object != nullptr && object->Is<Transform>())
            custom = static_cast<Transform*>(object)->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertAffine(custom, inverse))
            inverse.SetIdentity();
        MultiplyAffineMatrices(inverse, simulation, state.emitterToSimulation);
        simulation = custom;
    }
    state.simulationLocalToWorld = simulation;
    QuaternionToMatrix3x3(used->GetLocalRotation(), state.rotationMatrix);
    // With keepStartMatrix the other matrices are renewed but localToWorld stays as the update
    // used it, so the next frame can still measure the movement from that position.
    if (!keepStartMatrix)
        state.localToWorld = simulation;
    // Kept as the inverse of localToWorld even when that was not renewed. A matrix that cannot be
    // inverted, such as one with a zero scale, gives identity instead.
    if (!Matrix4x4f::InvertAffine(state.localToWorld, state.worldToLocal))
        state.worldToLocal.SetIdentity();
}

// Makes a sub-emitter active for the frame without letting it emit by itself: its particles come
// from the parents' jobs. ScheduleUpdateTree calls it every frame because EndUpdateAll retires a
// sub-emitter whenever it holds no particles. On an inactive game object it does nothing.
void ParticleSystem::StartAsSubEmitter()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (m_State->playbackState != kParticleSystemPlaying)
    {
        m_State->playbackState = kParticleSystemPlaying;
        m_State->stopEmitting = true;
        SetTransformInterest(true);
    }
    AddToManager();
}

// Collects the transforms reported as changed, adds those of systems that need new matrices for
// other reasons, and moves each emitter once. Outside play mode it leaves the matrices as they
// are.
void ParticleSystem::PrepareTransformsForUpdate()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (manager == nullptr || !IsInPlayMode())
        return;
    const ParticleSystemDispatchSystems& systems = GetParticleSystemDispatchSystems();
    dynamic_array<TransformHierarchyRef> refs(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // Without a dispatch or registered ids the list starts empty and only the systems added below
    // are moved.
    if (dispatch != nullptr && systems.transformSystems[0] >= 0 && systems.transformSystems[1] >= 0)
        dispatch->GetChangedTransformsAndMasks(TransformChangeDispatch::SystemBit(systems.transformSystems[0]) |
                TransformChangeDispatch::SystemBit(systems.transformSystems[1]),
            refs, masks);
    for (ParticleSystem* system : manager->activeSystems)
    {
        ParticleSystemRuntimeState& state = *system->m_State;
        // Set for every active system, moved or not: one that stays still then has equal old and
        // new positions and so a travelled distance of zero.
        state.lastUpdatePosition = state.localToWorld.GetPosition();
        Transform* transform = system->GetTransform();
        if (transform == nullptr)
            continue;
        // The custom transform can move while the system's own does not, which the change list
        // would not show for this system, so it is refreshed every frame.
        bool add = system->m_MainState->moveWithTransform == kParticleSimulationSpaceCustom;
        // A one-time request, set for instance by PostRead when the scaling mode changed; it is
        // cleared as it is taken.
        if (state.transformChanged)
        {
            state.transformChanged = false;
            add = true;
        }
        const ShapeModule& shape = system->m_Modules->shape;
        // The same applies to a renderer shape, whose renderer may sit on another transform that
        // moves independently.
        if (!add && shape.GetEnabled() && shape.IsRendererShape() && shape.ResolveRenderer() != nullptr)
            add = true;
        if (add && transform->GetHierarchy() != nullptr)
            refs.push_back(transform->GetTransformHierarchyRef());
    }
    // A system can be listed both by the dispatch and by the loop above, and must be moved only
    // once. If an emitter went from x = 0 to x = 3, the first visit records 0 as the last
    // position; a second would record 3 and lose the distance. The masks are not read afterwards,
    // so sorting only the references does no harm.
    std::sort(refs.begin(), refs.end(), RefLess);
    TransformHierarchyRef* last = std::unique(refs.begin(), refs.end(), RefEqual);
    refs.resize_uninitialized(size_t(last - refs.begin()));
    MoveEmitters(refs, false);
}

// Catches transforms that changed since PrepareTransformsForUpdate, for example through a stop
// action. It passes keepStartMatrix, so localToWorld is left for the next frame to measure from.
void ParticleSystem::UpdateChangedEmitterTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const ParticleSystemDispatchSystems& systems = GetParticleSystemDispatchSystems();
    if (dispatch == nullptr || systems.transformSystems[1] < 0)
        return;
    dynamic_array<TransformHierarchyRef> refs(kMemTempAlloc);
    if (dispatch->GetChangedTransforms(systems.transformSystems[1], refs) == 0)
        return;
    MoveEmitters(refs, true);
}

// Walks the sub-emitters depth first and appends them to the tree. Say R spawns into A and B, and
// A also into B. R, A and B (parent A) are entered first; when R reaches B directly, B's old entry
// is emptied and a new one added with parents A and R. The order is then R, A, B.
void ParticleSystem::GatherSubEmitterTree(ParticleSystem& system, void* treeData, int depth)
{
    UpdateTree& tree = *static_cast<UpdateTree*>(treeData);
    if (depth > kMaxTreeDepth)
        return;
    ParticleSystem* root = tree.entries[0].system;
    system.m_Modules->sub.ForEachSubEmitter([&](ParticleSystem& reached) {
        ParticleSystem* child = &reached;
        // Skipping the root keeps entry 0 in place, and skipping the system itself avoids a job
        // that depends on its own fence.
        if (child == &system || child == root || tree.entries.size() >= kMaxTreeEntries)
            return;
        // One entry per system, after all of its parents: a system reached again (from another
        // branch, at any depth) moves to the end with the parents of both entries, so that its job
        // depends on every system that spawns into it and never runs beside another job of it.
        const uint32_t firstParent = uint32_t(tree.parents.size());
        for (TreeEntry& entry : tree.entries)
        {
            if (entry.system != child)
                continue;
            // The old parents are copied to the end of the array so that the new slice is
            // contiguous. The current system is left out here because it is added once after the
            // loop.
            for (uint32_t p = 0; p < entry.parentCount; ++p)
            {
                ParticleSystem* parent = tree.parents[entry.firstParent + p];
                if (parent != &system)
                    tree.parents.push_back(parent);
            }
            entry.system = nullptr;
        }
        tree.parents.push_back(&system);
        tree.entries.push_back(TreeEntry{child, firstParent, uint32_t(tree.parents.size()) - firstParent, depth});
        // Repeated even for a system that was only moved, so that its own sub-emitters move behind
        // it again.
        GatherSubEmitterTree(*child, treeData, depth + 1);
    });
}

// Works in two passes over the gathered tree: the first starts, finishes and prepares every system
// on the main thread, the second schedules the jobs in entry order. Fences of systems that
// BeginUpdateAll must wait for are added to the wait list.
void ParticleSystem::ScheduleUpdateTree(void* treeData, void* waitListData, double time, void* batchData)
{
    UpdateTree& tree = *static_cast<UpdateTree*>(treeData);
    dynamic_array<JobFence*>& waitList = *static_cast<dynamic_array<JobFence*>*>(waitListData);
    JobBatch* batch = static_cast<JobBatch*>(batchData);
    GatherSubEmitterTree(*tree.entries[0].system, treeData, 1);

    // Every system of the tree is prepared before any job of it is scheduled: a parent's job writes
    // into its sub-emitters, which the main thread must be done with by then.
    dynamic_array<ParticleSystemUpdateData*> records(kMemTempAlloc);
    // Same indices as the entries. A record stays null for an emptied entry or a failed
    // allocation, and the second pass then schedules nothing for it.
    records.resize_initialized(tree.entries.size(), nullptr);
    for (size_t i = 0; i < tree.entries.size(); ++i)
    {
        ParticleSystem* system = tree.entries[i].system;
        if (system == nullptr)
            continue;
        // Everything but the root is a sub-emitter here, so its own emission is held off for this
        // frame even if it was already playing.
        if (i > 0)
        {
            system->StartAsSubEmitter();
            system->m_State->stopEmitting = true;
            system->m_State->stopTime = time;
        }
        // A sub-emitter already scheduled on its own (in an earlier tree of this frame): its update
        // is waited for and finished before this system reads it.
        system->m_Modules->sub.ForEachSubEmitter([system](ParticleSystem& child) {
            if (!child.IsUpdatePending())
                return;
            ErrorStringObject(kSubEmitterNotChildMessage, system->GetInstanceID());
            CompletePendingUpdate(child);
        });
        void* memory = KavriMallocAligned(sizeof(ParticleSystemUpdateData), kMemTempJobAlloc, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            continue;
        ParticleSystemUpdateData* data = new (memory) ParticleSystemUpdateData;
        data->Init(*system);
        PrepareUpdate(*data);
        records[i] = data;
    }

    for (size_t i = 0; i < tree.entries.size(); ++i)
    {
        const TreeEntry entry = tree.entries[i];
        ParticleSystemUpdateData* data = records[i];
        if (entry.system == nullptr || data == nullptr)
            continue;
        ParticleSystem& system = *entry.system;
        // Set without a job queue as well, so that WaitForPendingUpdate in EndUpdateAll also
        // finishes updates that ran in place.
        system.m_UpdatePending = 1;
        // After every parent in the tree, and after whichever job spawned into one of this
        // system's sub-emitters before it.
        dynamic_array<JobFence> dependencies(kMemTempAlloc);
        // Entry order puts parents first, so their fences have been set by the time they are
        // copied here.
        for (uint32_t p = 0; p < entry.parentCount; ++p)
            dependencies.push_back(tree.parents[entry.firstParent + p]->m_UpdateFence);
        // If A and B both spawn into C, A's job registers its fence for C; B then finds it,
        // depends on A and puts its own fence there. A and B so never write C's particles at the
        // same time, though neither is a parent of the other.
        for (int s = 0; s < data->subEmitterCount; ++s)
        {
            ParticleSystem* child = data->subEmitterEntries[s].emitter;
            bool known = false;
            for (Spawner& spawner : tree.spawners)
            {
                if (spawner.child != child)
                    continue;
                // The same child may be listed twice in one system; the second time the fence is
                // already this system's own, and a job must not wait for itself.
                if (spawner.fence != &system.m_UpdateFence)
                    dependencies.push_back(*spawner.fence);
                spawner.fence = &system.m_UpdateFence;
                known = true;
            }
            if (!known)
                tree.spawners.push_back(Spawner{child, &system.m_UpdateFence});
        }
        const ParticleSystemModules& modules = *system.m_Modules;
        // These systems have to be finished before BeginUpdateAll returns; the others may run on
        // until EndUpdateAll.
        const bool waited = modules.trigger.GetEnabled() || (modules.collision.GetEnabled() && modules.collision.type == 1);
        if (batch == nullptr)
        {
            // No job queue: the tree runs here, parents first.
            ParticleSystemUpdateJob(data);
        }
        else
        {
            JobFence dependency;
            if (dependencies.size() == 1)
                dependency = dependencies[0];
            else if (dependencies.size() > 1)
                CombineJobFences(dependency, batch, dependencies.data(), int(dependencies.size()));
            batch->ScheduleJob(system.m_UpdateFence, ParticleSystemUpdateJob, data, dependency);
        }
        if (waited)
            waitList.push_back(&system.m_UpdateFence);
    }
}

// The order matters: matrices and frame times are set before any update is prepared, and collision
// forces are handed over only after the jobs on the wait list are done.
void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    PrepareTransformsForUpdate();
    const ParticleFrameTime frame = GetParticleFrameTime();
    manager->deltaTime = frame.deltaTime;
    manager->unscaledDeltaTime = frame.unscaledDeltaTime;

    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    // The flags are rebuilt every frame, so a system that is no longer anyone's sub-emitter
    // becomes a root again.
    for (ParticleSystem* system : list)
        system->m_State->isSubEmitter = false;
    for (size_t i = 0; i < list.size(); ++i)
        FlagSubEmitters(*list[i]);
    // A separate list, because StartAsSubEmitter calls AddToManager and can change the active list
    // while the trees are being scheduled.
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (ParticleSystem* system : list)
        if (!system->m_State->isSubEmitter)
            roots.push_back(system);
    if (!roots.empty())
    {
        if (Physics2DModuleInterface* physics2D = GetPhysics2DModule())
            physics2D->AutoSyncTransforms();
        if (PhysicsModuleInterface* physics = GetPhysicsModule())
            physics->SyncTransformsIfAutoSync();
    }
    DistributeCollisionRaycastBudget();
    dynamic_array<JobFence*> waitList(kMemTempAlloc);
    waitList.reserve(list.size());
    UpdateTree tree(kMemTempAlloc);
    WaitForPendingGeometryJobs();
    const double time = frame.time;
    {
        JobBatch* batch = nullptr;
        alignas(JobBatch) unsigned char batchStorage[sizeof(JobBatch)];
        if (HasJobQueue())
            batch = new (batchStorage) JobBatch(0, kJobsPerKick);
        for (ParticleSystem* root : roots)
        {
            // A root that a previous tree of this frame already updated as a sub-emitter.
            if (root->m_UpdatePending != 0)
                continue;
            tree.Reset(*root);
            ScheduleUpdateTree(&tree, &waitList, time, batch);
        }
        // The batch was constructed in local storage only if a job queue exists, so it is
        // destroyed by hand under the same condition. The kick has to come before the waits below.
        if (batch != nullptr)
        {
            batch->KickJobs();
            batch->~JobBatch();
        }
    }
    // A fence without a group has no job to wait for, as when the updates ran in place.
    for (size_t i = waitList.size(); i-- > 0;)
        if (waitList[i]->group != nullptr)
            WaitForJobFence(*waitList[i]);
    ApplyCollisionForces();
}

void ParticleSystem::RunStopAction(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    switch (system.m_MainState->stopAction)
    {
        case kParticleSystemStopActionDisable:
            gameObject->SetActive(false);
            break;
        case kParticleSystemStopActionDestroy:
            DestroyObjectDelayed(gameObject, -100.0f);
            break;
        case kParticleSystemStopActionCallback:
        {
            MessageData arguments = {nullptr, 0, 0};
            system.SendMessage(kParticleSystemStoppedMessage, &arguments);
            break;
        }
        // EndUpdateAll filters out the "none" action before calling, so only an unknown stored
        // value gets here.
        default:
            ErrorStringObject(kUnexpectedStopActionMessage, system.GetInstanceID());
            break;
    }
}

void ParticleSystem::EndUpdateAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    // The size is read again on each pass, since removals and stop actions change the list. With
    // A, B, C and A ended, C moves to index 0 and is checked next, then B.
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        WaitForPendingUpdate(system, false);
        // Both conditions are needed: a stopped system stays until its last particle is gone, and
        // an emitting one stays while it has none.
        if (system.GetParticleCount() != 0 || !system.m_State->stopEmitting)
        {
            ++i;
            continue;
        }
        // Ended: the last entry takes this index, which is looked at again.
        system.SetStoppedAndReleaseLights();
        system.RemoveFromActiveList();
        if (ParticleSystemRenderer* renderer = system.GetRenderer())
            renderer->SetSceneRegistration(false);
        // Runs after the removal, so an action that deactivates the object finds the system
        // already off the list. Sub-emitters are excluded because they end each time they run
        // empty, not when the effect is over.
        if (system.m_MainState->stopAction != kParticleSystemStopActionNone && !system.m_State->isSubEmitter && IsInPlayMode())
            RunStopAction(system);
    }
    UpdateChangedEmitterTransforms();
}

// Runs both halves back to back, so all updates are complete on return; stop actions run here too.
void ParticleSystem::SyncAndRestartUpdate()
{
    BeginUpdateAll();
    EndUpdateAll();
}

// Waits for the job before clearing, since it may still be writing particles, then leaves the
// active list and drops the transform interest. needRestart and stopEmitting record that the
// system was interrupted.
void ParticleSystem::Deactivate(int deactivationMode)
{
    Component::Deactivate(deactivationMode);
    // Read before the wait, which clears the flag.
    const bool hadPending = m_UpdatePending != 0;
    WaitForPendingUpdate(*this, false);
    const ParticleFrameTime frame = GetParticleFrameTime();
    // Geometry jobs are waited for only if an update was pending and time advanced on the clock
    // this system uses, scaled or unscaled.
    if (hadPending && (m_MainState->useUnscaledTime ? frame.unscaledDeltaTime : frame.deltaTime) != 0.0f)
        WaitForPendingGeometryJobs();
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = frame.time;
    Clear();
    RemoveFromActiveList();
    SetTransformInterest(false);
}
