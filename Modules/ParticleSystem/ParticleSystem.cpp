// The particle system component: construction and destruction of its records, reset and
// consistency, the playback states and their queries, the manager's active list, and the
// synchronisation of the main thread with the update jobs and their finishing.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cmath>
#include <new>

namespace
{
// Allocates and constructs in two steps, so a record made here can't go to plain delete: it needs
// its destructor called and then KavriFree with the same label, as DeleteRecord does.
template<class T>
T* NewRecord(MemLabel label)
{
    void* memory = KavriMallocAligned(sizeof(T), label, 16, __FILE__, __LINE__);
    return new (memory) T(label);
}

// Takes the pointer by reference to null the caller's copy, which makes a second call on the same
// field do nothing.
template<class T>
void DeleteRecord(T*& record, MemLabel label)
{
    if (record == nullptr)
        return;
    record->~T();
    KavriFree(record, label);
    record = nullptr;
}

// What the last holder of a particle store frees with it: the modules.
void DestroyModulesWithStore(void* moduleState)
{
    ParticleSystemModules* modules = static_cast<ParticleSystemModules*>(moduleState);
    // Copied out first because the label is stored inside the modules: after the destructor has
    // run it could no longer be read for the free.
    const MemLabel label = modules->initial.startLifetime.label;
    modules->~ParticleSystemModules();
    KavriFree(modules, label);
}

// The delta time the system's clock uses this frame.
float SystemDeltaTime(const ParticleSystem& system)
{
    const ParticleFrameTime frame = GetParticleFrameTime();
    return system.GetMainState().useUnscaledTime ? frame.unscaledDeltaTime : frame.deltaTime;
}

// Not 0; a NaN counts as not 0.
inline bool SimulatedSomething(float deltaTime)
{
    return !(deltaTime == 0.0f);
}
} // namespace

// Starts the system off the active list (index -1) and with no update pending. The four records
// are made here, so later methods use their pointers without null checks.
ParticleSystem::ParticleSystem(MemLabel label)
    : Component(label)
    , m_CollisionQualitySeen(0)
    , m_CollisionSkipInterval(0)
    , m_CollisionSkipCountdown(0)
    , m_CollisionBudget(0)
    , m_Particles(nullptr)
    , m_MainState(nullptr)
    , m_State(nullptr)
    , m_Modules(nullptr)
    , m_ActiveListIndex(-1)
    , m_UpdatePending(0)
{
    const MemLabel own = GetMemoryLabel();
    m_State = NewRecord<ParticleSystemRuntimeState>(own);
    m_MainState = NewRecord<ParticleSystemMainState>(own);
    m_Modules = NewRecord<ParticleSystemModules>(own);
    m_Particles = ParticleSystemParticles::Create(own);
    // The modules live as long as the store: a geometry job still reading the store after the
    // component is gone reads them too, and the last holder frees both.
    m_Particles->SetModuleState(m_Modules, DestroyModulesWithStore);
}

ParticleSystem::~ParticleSystem()
{
    // A system destroyed without its clean-up: no job may still write it and the frame must not
    // visit it again.
    if (m_UpdatePending != 0 && m_UpdateFence.group != nullptr)
        WaitForJobFence(m_UpdateFence);
    // Dropped without FinishUpdate: the job's results are thrown away, so no messages go out from
    // a component that is half destroyed.
    m_UpdatePending = 0;
    RemoveFromActiveList();
    const MemLabel own = GetMemoryLabel();
    DeleteRecord(m_State, own);
    DeleteRecord(m_MainState, own);
    // Only forgotten here, not freed. DestroyModulesWithStore frees the modules when the last
    // holder lets go of the store, which may be later than the Release below.
    m_Modules = nullptr;
    if (m_Particles != nullptr)
        m_Particles->Release();
    m_Particles = nullptr;
}

// Looked up on each call rather than cached, and null without a game object or a renderer on it,
// so callers test the result.
ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystemRenderer*>(gameObject->GetComponentOfType(&kTypeRecordParticleSystemRenderer)) : nullptr;
}

Transform* ParticleSystem::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void ParticleSystem::EnsureRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentOfType(&kTypeRecordParticleSystemRenderer) != nullptr)
        return;
    // Receives the reason when the component can't be added; the system then goes on without a
    // renderer and the failure is only logged.
    EngineString error(kMemTempAlloc);
    if (AddComponent(*gameObject, &kTypeRecordParticleSystemRenderer, nullptr, &error) == nullptr)
        LogString(Format("%s", error.c_str()).c_str());
}

void ParticleSystem::ScriptReset()
{
    EnsureRenderer();
    // Comes before the seed is drawn, so that the defaults can't overwrite the new seed. Without a
    // manager the seed stays as SetDefaults leaves it.
    m_MainState->SetDefaults();
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        m_MainState->randomSeed = manager->NextRandomSeed();
    m_Modules->Reset();
}

void ParticleSystem::CheckConsistency()
{
    Component::CheckConsistency();
    // Goes ahead of the modules because the emission check below takes lengthInSec and should see
    // the corrected value.
    m_MainState->CheckConsistency();
    m_Modules->shape.CheckConsistency();
    m_Modules->emission.CheckConsistency(m_MainState->lengthInSec);
    m_Modules->uv.CheckConsistency();
    m_Modules->uv.ClampRowIndex();
    m_Modules->customData.CheckConsistency();
}

void ParticleSystem::CleanupBeforeDestroy()
{
    // Whatever runs on the system's data must be done before it goes.
    WaitForPendingUpdate(*this, true);
    RemoveFromActiveList();
    m_Modules->shape.DetachMeshUser();
    m_Modules->lights.ReleaseAllLights();
    Component::CleanupBeforeDestroy();
}

// Looping systems wrap into one cycle: with lengthInSec 5, a time of 12.5 gives 2.5 and exactly 10
// gives 0. A negative time keeps its sign, so -1 stays -1. Needs a length other than 0, for which
// fmod gives NaN.
double ParticleSystem::WrapTime(double time) const
{
    if (!m_MainState->looping)
        return time;
    const long double wrapped = std::fmod(static_cast<long double>(time), static_cast<long double>(m_MainState->lengthInSec));
    if (std::isnan(wrapped))
        return std::fmod(static_cast<float>(time), m_MainState->lengthInSec);
    return static_cast<double>(wrapped);
}

size_t ParticleSystem::GetParticleCount() const
{
    return m_Particles->GetParticleCount();
}

void ParticleSystem::ClearParticles()
{
    // The particles go first; the custom data below is then zeroed over its whole capacity, not
    // its size, so that slots kept allocated hold no values of old particles.
    m_Particles->Resize(0);
    m_Particles->ClearTriggerParticles();
    for (int stream = 0; stream < ParticleSystemParticles::kCustomDataStreamCount; ++stream)
        if (m_Particles->usesCustomData[stream])
            for (ParticleSystemParticles::FloatArray& component : m_Particles->customData[stream])
                for (size_t i = 0; i < component.capacity(); ++i)
                    component.data()[i] = 0.0f;
    m_State->emissionBatches.resize_uninitialized(0);
    // Stop writes stopTime before it calls this, so a clearing stop ends with 0 here; a stop of
    // the emission alone returns earlier and keeps its moment.
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
}

void ParticleSystem::SetStoppedAndReleaseLights()
{
    m_State->playbackState = kParticleSystemStopped;
    m_Modules->lights.RecycleUnusedLights();
}

// A system that still emits loses its particles but keeps its playback state and goes on. One
// whose emission had already stopped has nothing left to wait for and becomes stopped.
void ParticleSystem::Clear()
{
    ClearParticles();
    if (m_State->stopEmitting)
        SetStoppedAndReleaseLights();
    UpdateBounds();
}

void ParticleSystem::StopEmittingAndClearNow()
{
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = GetParticleFrameTime().time;
    ClearParticles();
    if (m_State->stopEmitting)
        SetStoppedAndReleaseLights();
    UpdateBounds();
}

void ParticleSystem::Stop(ParticleSystemStopBehavior behavior)
{
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = GetParticleFrameTime().time;
    // Stopping the emission only: the living particles go on.
    if (behavior == kParticleSystemStopEmitting && (GetParticleCount() != 0 || !m_State->emissionBatches.empty()))
        return;
    // Reached by a clearing stop, and also by an emission-only stop that finds neither particles
    // nor batches. With 10 living particles the latter has returned above, still in its playing
    // state.
    ClearParticles();
    SetStoppedAndReleaseLights();
    UpdateBounds();
}

// Leaves the particles and stopEmitting as they are; off the active list, the system is not
// visited by the frame until it is added again.
void ParticleSystem::Pause()
{
    m_State->playbackState = kParticleSystemPaused;
    m_State->needRestart = false;
    RemoveFromActiveList();
}

namespace
{
// A culled system whose particles would all be dead by now.
bool CulledAndFinished(const ParticleSystem& system, double now)
{
    const ParticleSystemRuntimeState& state = system.GetState();
    if (!state.culled)
        return false;
    // Cull takes the system off the active list, so its particle count no longer changes with
    // time; the answer has to come from the clock instead.
    return !system.IsAliveAt(now);
}
} // namespace

bool ParticleSystem::IsAliveAt(double time) const
{
    const float lifetime = m_Modules->initial.startLifetime.scalar;
    // Playback time stands still from cullTime on, so the time since is added. With length 5,
    // lifetime 2 and a cull at playback 3 and time 10, time 14 gives 7, not above 7, so still
    // alive; 14.5 gives 7.5 and is over. A looping system skips this test.
    if (!m_MainState->looping && double(m_State->playbackTime) + (time - m_State->cullTime) > double(m_MainState->lengthInSec) + double(lifetime))
        return false;
    if (!m_State->stopEmitting)
        return true;
    // The last particle is taken as born at the stop: stopped at 10 with lifetime 2, the system is
    // alive at 12 and dead at 12.5.
    return !(time - m_State->stopTime > double(lifetime));
}

bool ParticleSystem::IsPlayingQuery() const
{
    return m_State->playbackState == kParticleSystemPlaying && !CulledAndFinished(*this, GetParticleFrameTime().time);
}

bool ParticleSystem::IsEmitting() const
{
    return m_State->stopEmitting ? false : IsPlayingQuery();
}

bool ParticleSystem::IsPaused() const
{
    return m_State->playbackState == kParticleSystemPaused;
}

// Cull leaves playbackState at playing, so a culled system that has run out is reported as stopped
// here although its stored state says otherwise. IsPlayingQuery makes the matching exception.
bool ParticleSystem::IsStopped() const
{
    return m_State->playbackState == kParticleSystemStopped || CulledAndFinished(*this, GetParticleFrameTime().time);
}

bool ParticleSystem::IsAliveQuery() const
{
    // Must come before the state test, since a culled system may still be marked as playing. Past
    // both, a stopped system is alive while particles remain.
    if (CulledAndFinished(*this, GetParticleFrameTime().time))
        return false;
    if (m_State->playbackState == kParticleSystemPlaying || m_State->playbackState == kParticleSystemPaused)
        return true;
    return GetParticleCount() != 0;
}

bool ParticleSystem::IsProcedural() const
{
    // Read by update jobs while a script's main-settings setter, which does not wait, may set it.
    return m_State->supportsProcedural && !LoadMainSetting(m_State->proceduralInvalidated);
}

bool ParticleSystem::IsCulled() const
{
    return m_State->culled;
}

void ParticleSystem::AddToManager()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr || m_ActiveListIndex >= 0)
        return;
    // Taken before the push, so it is the slot the system gets: 3 in a list of three. The index
    // test above keeps a system from being listed twice.
    m_ActiveListIndex = int32_t(manager->activeSystems.size());
    manager->activeSystems.push_back(this);
}

void ParticleSystem::RemoveFromActiveList()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr || m_ActiveListIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    const size_t index = size_t(m_ActiveListIndex);
    // The slot is checked to hold this system before it is overwritten, so a stale index can't
    // evict another one.
    if (index < list.size() && list[index] == this)
    {
        // The last entry fills the gap: removing A from A, B, C leaves C, B, with C now at index
        // 0. The order changes, which matters to code that walks the list while systems leave it.
        ParticleSystem* last = list.back();
        list[index] = last;
        last->m_ActiveListIndex = int32_t(index);
        list.pop_back();
    }
    // Has to follow the swap: when this system is itself the last entry, the swap has just written
    // its old index back.
    m_ActiveListIndex = -1;
}

namespace
{
std::atomic<uint32_t> s_WaitCount{0};
}

uint32_t GetParticleSystemWaitCountForTests() { return s_WaitCount.load(std::memory_order_relaxed); }

void ParticleSystem::WaitForPendingUpdate(ParticleSystem& system, bool alsoWaitForGeometry)
{
    s_WaitCount.fetch_add(1, std::memory_order_relaxed);
    if (system.m_UpdatePending != 0)
    {
        // Cleared before finishing, because the messages sent by FinishUpdate may lead back here;
        // the nested call then finds nothing pending and the update isn't finished twice.
        system.m_UpdatePending = 0;
        if (system.m_UpdateFence.group != nullptr)
            WaitForJobFence(system.m_UpdateFence);
        // With a delta time of 0 the job is still waited for, but no messages, bounds or culling
        // follow.
        if (SimulatedSomething(SystemDeltaTime(system)))
            FinishUpdate(system);
    }
    if (alsoWaitForGeometry)
        WaitForPendingGeometryJobs();
}

void ParticleSystem::WaitForPendingGeometryJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (manager->hasGeometryJobA)
    {
        // The CPU fence orders this wait after a threaded device's render thread scheduled the jobs.
        if (device != nullptr)
            device->WaitOnCPUFence(manager->geometryJobA);
        // Cleared so that later calls don't wait again. The job fence is looked at only after the
        // CPU fence, as the jobs may not have been scheduled before that.
        manager->hasGeometryJobA = false;
        if (manager->geometryFenceA.group != nullptr)
            WaitForJobFence(manager->geometryFenceA);
    }
    if (manager->hasGeometryJobB)
    {
        if (device != nullptr)
            device->WaitOnCPUFence(manager->geometryJobB);
        manager->hasGeometryJobB = false;
        if (manager->geometryFenceB.group != nullptr)
            WaitForJobFence(manager->geometryFenceB);
    }
}

void ParticleSystem::SendCollisionAndTriggerMessages(ParticleSystem& system, void*, void*)
{
    // Added to the flags already set and restored at the end, so restrictions of an outer caller
    // survive. It holds while message handlers run, as this method keeps references into the
    // system.
    const uint32_t previous = SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate);
    ParticleSystemModules& modules = *system.m_Modules;
    ParticleSystemParticles& particles = *system.m_Particles;
    if (modules.collision.GetEnabled() && modules.collision.collisionMessages)
        SendCollisionMessages(particles.collisionEvents, system);
    // Sent before the lists are cleared, since the handler reads its trigger particles from them.
    if (modules.trigger.GetEnabled())
        SendTriggerMessage(system, particles);
    // The trigger lists are emptied either way.
    particles.ClearTriggerParticles();
    SetDisallowedCallFlags(previous);
}

// The main-thread half of an update. It needs the job to be over, since it reads the events the
// job left and then decides on culling and transform interest.
void ParticleSystem::FinishUpdate(ParticleSystem& system)
{
    if (ParticleSystemUpdateObserverFunction observer = GetParticleSystemFinishObserverFunction())
        observer(system);
    SendCollisionAndTriggerMessages(system, nullptr, nullptr);
    ParticleSystemRuntimeState& state = *system.m_State;
    if (ParticleSystemRenderer* renderer = system.GetRenderer())
    {
        // The bounds are queued before the visibility decides on culling.
        renderer->QueueBoundsUpdate();
        if (!renderer->IsVisibleInScene() && !state.culled)
            system.CullIfInvisibleAndProcedural();
        renderer->SetSceneRegistration(true);
    }
    if (system.m_Modules->lights.GetEnabled())
        RegisterParticleLightsCallback();
    // The state is a reference, so a cull made just above already shows here. Its cullTime is then
    // the current frame time, and no culled time is added yet.
    if (state.culled)
    {
        if (!system.IsAliveAt(GetParticleFrameTime().time))
        {
            // Nothing is left for transform changes to affect. A culled system that is still alive
            // keeps its interest, as does a paused one.
            system.SetTransformInterest(false);
            return;
        }
    }
    if (state.playbackState == kParticleSystemStopped)
        system.SetTransformInterest(false);
}

void ParticleSystem::SetTransformInterest(bool interested)
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
    const ParticleSystemDispatchSystems& systems = GetParticleSystemDispatchSystems();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    if (ref.hierarchy == nullptr || dispatch == nullptr || hierarchyDispatch == nullptr || systems.hierarchySystem < 0)
        return;
    // The hierarchy system's flag stands for all of them: if it already matches, the others are
    // taken to match too. They must therefore be changed together, as below.
    if (hierarchyDispatch->GetSystemInterested(ref.hierarchy, ref.index, systems.hierarchySystem) == interested)
        return;
    for (int system : systems.transformSystems)
        if (system >= 0)
            dispatch->SetSystemInterested(ref.hierarchy, ref.index, system, interested);
    hierarchyDispatch->SetSystemInterested(ref.hierarchy, ref.index, systems.hierarchySystem, interested);
}

void ParticleSystem::Cull()
{
    // Outside play mode this does nothing, so callers can't assume the system is culled
    // afterwards.
    if (!IsInPlayMode())
        return;
    m_State->culled = true;
    m_State->cullTime = GetParticleFrameTime().time;
    RemoveFromActiveList();
}

// Limited to procedural systems, whose state has a closed form and can be worked out for a later
// time; a system simulated step by step would miss the steps skipped while culled.
void ParticleSystem::CullIfInvisibleAndProcedural()
{
    ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr || !renderer->IsInScene() || m_State->culled || !IsProcedural())
        return;
    Cull();
}

void ParticleSystem::OnMeshModified()
{
    m_Modules->shape.RebuildMeshTables();
}

void ParticleSystem::OnMeshDeleted()
{
    m_Modules->shape.ForgetMesh();
}
