// Playback control: play, simulate (with restart and prewarm), the catch-up of a culled system that
// becomes visible, the start at load, and the recursive forms over the transform hierarchy and the
// sub-emitter lists.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// Moves particle systems between playing, paused and stopped and runs them forward in time. Each
// public call starts at the system's own transform with an empty sub-emitter list and passes both
// to a recursive form, which walks the hierarchy through Visit. PlayOne and SimulateOne act on a
// single system and call each other: a restart in SimulateOne starts the system through PlayOne,
// and a prewarm in PlayOne runs through SimulateOne. Catching up after culling and starting at
// load build on the same two functions.
ParticleSystem* ParticleSystemOf(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(&kTypeRecordParticleSystem)) : nullptr;
}

bool Contains(const ParticleSystem::SubEmitterList& list, const ParticleSystem* system)
{
    return std::find(list.begin(), list.end(), system) != list.end();
}

// The start delay drawn from the seed: the first output of its generator, 23 bits over 2^23.
float DrawStartDelay(const ParticleSystemMainState& main)
{
    // The draw depends only on the main seed, so PlayOne has to settle the seed before it asks for
    // the delay.
    const float r = ParticleRandomWordTo23BitFloat(ParticleRandomFirstOutput(main.randomSeed));
    return main.startDelay.Evaluate(0.0f, r);
}

// The visit of one recursive operation: the sub-emitter rule on every sub-emitter a visited system
// adds to the list, the own rule on visited systems that are not in it.
template<class SubEmitterRule, class OwnRule>
void Visit(Transform& transform, bool withChildren, ParticleSystem::SubEmitterList& list, SubEmitterRule& subRule, OwnRule& ownRule)
{
    // A transform without a particle system is passed over, but its children are still walked.
    if (ParticleSystem* system = ParticleSystemOf(transform))
    {
        // Sub-emitters are listed before the own rule runs and before the children are walked, so
        // one placed below its parent is already known when the walk reaches it. The sub-emitters
        // of a sub-emitter are added only if the walk visits that sub-emitter itself.
        system->GetModules().sub.ForEachSubEmitter([&](ParticleSystem& child) {
            list.push_back(&child);
            subRule(child);
        });
        ownRule(*system, Contains(list, system));
    }
    if (!withChildren)
        return;
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            Visit(*child, true, list, subRule, ownRule);
}
} // namespace

// Starts a system from the beginning when needRestart is set, and otherwise resumes it where it
// stands. Nothing happens on an inactive object. SimulateOne passes false for allowPrewarm, since
// a prewarm would call SimulateOne again without end.
void ParticleSystem::PlayOne(ParticleSystem& system, bool allowPrewarm)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ParticleSystemRuntimeState& state = *system.m_State;
    ParticleSystemMainState& main = *system.m_MainState;
    ParticleSystemManager* manager = GetParticleSystemManager();
    system.ReserveParticles();
    // A sub-emitter gets no delay, prewarm or emission setup here. It is only marked as playing
    // with a restart pending, and one that is already playing keeps its state and seed.
    if (state.isSubEmitter)
    {
        if (state.playbackState != kParticleSystemPlaying)
        {
            state.playbackState = kParticleSystemPlaying;
            state.needRestart = true;
            system.AddToManager();
            if (main.autoRandomSeed && manager != nullptr)
                main.randomSeed = manager->NextRandomSeed();
        }
        return;
    }
    if (state.needRestart)
    {
        // The new seed has to come first, because the emission state and the start delay below are
        // derived from it.
        if (main.autoRandomSeed && manager != nullptr)
            main.randomSeed = manager->NextRandomSeed();
        state.playbackState = kParticleSystemPlaying;
        state.playbackTime = 0.0f;
        state.loopCount = 0;
        state.proceduralInvalidated = false;
        state.scriptSet3DRotation = false;
        state.scriptSet3DSize = false;
        state.supportsProcedural = system.ComputeSupportsProcedural();
        state.timeAccumulator = 0.0f;
        state.emission.Init(main.randomSeed);
        system.ResetRandomSeeds();
        // The delay or the prewarm last: the prewarm's state is what playback continues from.
        if (!LoadMainSetting(main.prewarm))
            state.delayRemaining = DrawStartDelay(main);
        else if (allowPrewarm)
            PrewarmIfNeeded(system);
    }
    // Set again on purpose: a prewarm ends in SimulateOne, which leaves the system paused.
    state.playbackState = kParticleSystemPlaying;
    state.stopEmitting = false;
    state.firstUpdate = true;
    if (Transform* transform = system.GetTransform())
        system.UpdateEmitterTransform(*transform, false);
    system.SetTransformInterest(true);
    // The flag is read a second time because a prewarm may have cleared it in the meantime.
    // PlayOne itself does not clear it.
    if (state.needRestart && system.IsProcedural())
        system.UpdateBounds();
    // A culled procedural system goes back to being culled instead of joining the manager. Its
    // renderer is registered and its bounds are queued first.
    if (state.culled && system.IsProcedural())
    {
        if (ParticleSystemRenderer* renderer = system.GetRenderer())
        {
            renderer->QueueBoundsUpdate();
            renderer->SetSceneRegistration(true);
        }
        system.Cull();
    }
    else
        system.AddToManager();
}

// Advances one system by the given time and leaves it paused. Without the restart flag it
// continues from the current state. With it, the system is cleared, started again and brought to
// the requested time through Prewarm.
void ParticleSystem::SimulateOne(ParticleSystem& system, float time, uint32_t flags)
{
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    bool paused = true;
    if ((flags & kParticleSimulateRestart) == 0)
    {
        state.playbackState = kParticleSystemPlaying;
        // A negative collision budget becomes 0, since converting it directly to unsigned would
        // give a huge number.
        system.SimulateForSeconds(time, flags & kParticleSimulateFixedTimeStep, uint32_t(system.m_CollisionBudget > 0 ? system.m_CollisionBudget : 0));
    }
    else
    {
        system.ResetRandomSeeds();
        system.StopEmittingAndClearNow();
        PlayOne(system, false);
        float prewarmTime = time;
        // A looping system is first prewarmed as if at time 0, and the requested time is then
        // simulated on top in a second run below.
        if (LoadMainSetting(main.looping) && time > 0.0f)
            prewarmTime = 0.0f;
        else if (state.playbackTime == 0.0f && state.delayRemaining > 0.0f)
        {
            // The requested time first uses up the start delay, and only the rest is simulated.
            // With a delay of 2, a time of 5 leaves no delay and simulates 3, while a time of 0.5
            // leaves a delay of 1.5 and simulates 0.
            const float d = state.delayRemaining - time;
            state.delayRemaining = d > 0.0f ? d : 0.0f;
            prewarmTime = -d > 0.0f ? -d : 0.0f;
        }
        float duration = 0.0f;
        // Prewarm reports through duration how long to simulate. When it returns false the system
        // is stopped and cleared, and the pause below is skipped.
        if (!system.Prewarm(duration, prewarmTime))
        {
            system.StopAndClear();
            paused = false;
        }
        else
        {
            const uint32_t procedural = system.IsProcedural() ? kParticleUpdateProcedural : 0u;
            system.SimulateForSeconds(duration, (flags & kParticleSimulateFixedTimeStep) | procedural, 0);
            if (LoadMainSetting(main.looping) && time > 0.0f)
                system.SimulateForSeconds(time, flags & kParticleSimulateFixedTimeStep, 0);
        }
    }
    // Clearing needRestart lets a later Play continue from the simulated state instead of starting
    // over.
    if (paused)
    {
        state.playbackState = kParticleSystemPaused;
        state.needRestart = false;
        system.RemoveFromActiveList();
    }
    // The bounds of the sub-emitters are refreshed after the run. A system that lists itself is
    // skipped.
    system.m_Modules->sub.ForEachSubEmitter([&system](ParticleSystem& child) {
        if (&child == &system)
            return;
        child.UpdateBounds();
        if (ParticleSystemRenderer* renderer = child.GetRenderer())
            renderer->QueueBoundsUpdate();
    });
}

// Applies only when both prewarm and looping are on. The time of 0 means that nothing is simulated
// beyond the duration Prewarm asks for.
void ParticleSystem::PrewarmIfNeeded(ParticleSystem& system)
{
    if (system.m_MainState->prewarm && system.m_MainState->looping)
        SimulateOne(system, 0.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
}

// Brings a system that was culled up to the present by simulating the time it missed. A system
// that cannot have particles left is cleared instead, which saves the simulation.
void ParticleSystem::RestoreFromCulling(ParticleSystem& system)
{
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    if (!state.culled)
        return;
    // Cleared before anything else, because PlayOne would send a procedural system straight back
    // into culling if the flag were still set.
    state.culled = false;
    if (state.playbackState != kParticleSystemPlaying || !IsInPlayMode())
        return;
    const double now = GetParticleFrameTime().time;
    const double elapsed = now - state.cullTime;
    const double lifetime = double(system.m_Modules->initial.startLifetime.scalar);
    // Without looping, particles can exist until the length plus one lifetime has passed. With
    // length 5, lifetime 2 and playback time 4, being culled for 2 gives 6 <= 7 and catches up,
    // while 4 gives 8 and clears. A stopped system also counts as empty once the stop is more than
    // one lifetime ago.
    const bool mayHaveParticles = (LoadMainSetting(main.looping) || double(state.playbackTime) + elapsed <= double(LoadMainSetting(main.lengthInSec)) + lifetime) &&
        (!state.stopEmitting || now - state.stopTime <= lifetime);
    if (!mayHaveParticles)
    {
        system.StopEmittingAndClearNow();
        return;
    }
    // A looping system simulates only the remainder of a cycle: 13 seconds at a length of 5 become
    // 3, which limits the cost however long it was culled.
    const auto wrapped = [&](double seconds) { return float(LoadMainSetting(main.looping) ? std::fmod(seconds, double(LoadMainSetting(main.lengthInSec))) : seconds); };
    // These three are saved because SimulateOne clears needRestart and PlayOne clears
    // stopEmitting. They are put back at the end.
    const bool needRestart = state.needRestart;
    const bool stopEmitting = state.stopEmitting;
    const double stopTime = state.stopTime;
    if (state.stopTime <= state.cullTime)
    {
        if (elapsed > 0.0)
            SimulateOne(system, wrapped(elapsed), kParticleSimulateFixedTimeStep);
    }
    else
    {
        // The stop happened while culled: emission runs up to it, then stops.
        const double part = state.stopTime - state.cullTime;
        // Culled at 10, stopped at 12 and visible again at 15 gives 2 seconds with emission and
        // then 3 without.
        state.stopEmitting = false;
        SimulateOne(system, wrapped(part), kParticleSimulateFixedTimeStep);
        state.stopEmitting = true;
        SimulateOne(system, wrapped(elapsed - part), kParticleSimulateFixedTimeStep);
    }
    // Makes PlayOne resume rather than restart. SimulateOne has already cleared the flag, except
    // when no time had passed and it was not called.
    state.needRestart = false;
    PlayOne(system, true);
    state.needRestart = needRestart;
    state.stopEmitting = stopEmitting;
    state.stopTime = stopTime;
}

void ParticleSystem::OnLoaded()
{
    Component::OnLoaded();
    // The shape's mesh messages come to this system.
    m_Modules->shape.Initialize(this);
    // In these two modes the shape is connected, but no state is reset and nothing starts playing.
    const int32_t mode = GetAwakeModeInProgress();
    if (mode == kDefaultAwake || mode == kAnimationBindingAwake)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ReseedOwnParticleModules(*this);
    m_State->maxScriptSize = 0.0f;
    m_State->proceduralInvalidated = false;
    m_State->scriptSet3DRotation = false;
    m_State->scriptSet3DSize = false;
    if (IsInPlayMode() && m_MainState->playOnAwake)
        PlayOne(*this, true);
    // A system that was not started above still needs the manager if it already holds particles or
    // is marked as playing.
    if (GetParticleCount() != 0 || m_State->playbackState == kParticleSystemPlaying)
        AddToManager();
}

void ParticleSystem::ClearAsSubEmitter()
{
    ClearParticles();
    // Once emission has stopped and the particles are gone nothing more can appear, so the system
    // can go to the stopped state at once.
    if (m_State->stopEmitting)
        SetStoppedAndReleaseLights();
    UpdateBounds();
}

void ParticleSystem::PlayRecursive(Transform& transform, bool withChildren, SubEmitterList& list)
{
    // Sub-emitters are not started by this call. When the walk meets one, only its emitter
    // transform and transform interest are set up.
    auto sub = [](ParticleSystem&) {};
    auto own = [&](ParticleSystem& system, bool listed) {
        if (!listed)
        {
            PlayOne(system, true);
            return;
        }
        if (Transform* own = system.GetTransform())
            system.UpdateEmitterTransform(*own, false);
        system.SetTransformInterest(true);
    };
    Visit(transform, withChildren, list, sub, own);
}

void ParticleSystem::PauseRecursive(Transform& transform, bool withChildren, SubEmitterList& list)
{
    // Sub-emitters are paused as they are collected, which also reaches those outside the walked
    // hierarchy. The own rule skips listed systems so they are not paused again.
    auto sub = [](ParticleSystem& system) { system.Pause(); };
    auto own = [](ParticleSystem& system, bool listed) {
        if (!listed)
            system.Pause();
    };
    Visit(transform, withChildren, list, sub, own);
}

void ParticleSystem::StopRecursive(Transform& transform, bool withChildren, ParticleSystemStopBehavior behavior, SubEmitterList& list)
{
    auto sub = [behavior](ParticleSystem& system) {
        // With any other behavior, sub-emitters are left alone and keep the particles they have.
        if (behavior == kParticleSystemStopEmittingAndClear)
            system.StopEmittingAndClearNow();
    };
    auto own = [behavior](ParticleSystem& system, bool listed) {
        if (!listed)
            system.Stop(behavior);
    };
    Visit(transform, withChildren, list, sub, own);
}

void ParticleSystem::ClearRecursive(Transform& transform, bool withChildren, SubEmitterList& list)
{
    auto sub = [](ParticleSystem& system) { system.ClearAsSubEmitter(); };
    auto own = [](ParticleSystem& system, bool listed) {
        if (!listed)
            system.Clear();
    };
    Visit(transform, withChildren, list, sub, own);
}

void ParticleSystem::SimulateRecursive(Transform& transform, float time, bool withChildren, uint32_t flags, SubEmitterList& list)
{
    // Sub-emitters are simulated here only on a restart, and then before the system that lists
    // them, since Visit runs the own rule last.
    auto sub = [time, flags](ParticleSystem& system) {
        if ((flags & kParticleSimulateRestart) != 0)
            SimulateOne(system, time, flags);
    };
    auto own = [time, flags](ParticleSystem& system, bool listed) {
        if (!listed)
            SimulateOne(system, time, flags);
    };
    Visit(transform, withChildren, list, sub, own);
}

bool ParticleSystem::IsAliveRecursive(Transform& transform, bool withChildren, SubEmitterList& list)
{
    bool alive = false;
    const double now = GetParticleFrameTime().time;
    auto sub = [&](ParticleSystem& system) {
        // A culled sub-emitter has not been updated, so its stored state may be out of date. It
        // counts only if IsAliveAt says so for the current time.
        if (system.m_State->culled && !system.IsAliveAt(now))
            return;
        if (system.m_State->playbackState == kParticleSystemPlaying || system.GetParticleCount() != 0)
            alive = true;
    };
    auto own = [&](ParticleSystem& system, bool listed) {
        if (!listed && system.IsAliveQuery())
            alive = true;
    };
    Visit(transform, withChildren, list, sub, own);
    return alive;
}

namespace
{
template<class Operation>
void FromOwnTransform(ParticleSystem& system, Operation operation)
{
    Transform* transform = system.GetTransform();
    if (transform == nullptr)
        return;
    // The list lives for one operation only, so its storage comes from the temporary allocator.
    ParticleSystem::SubEmitterList list(kMemTempAlloc);
    operation(*transform, list);
}
} // namespace

void ParticleSystem::Play(bool withChildren)
{
    FromOwnTransform(*this, [withChildren](Transform& transform, SubEmitterList& list) { PlayRecursive(transform, withChildren, list); });
}

void ParticleSystem::Pause(bool withChildren)
{
    FromOwnTransform(*this, [withChildren](Transform& transform, SubEmitterList& list) { PauseRecursive(transform, withChildren, list); });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior)
{
    FromOwnTransform(*this, [withChildren, behavior](Transform& transform, SubEmitterList& list) { StopRecursive(transform, withChildren, behavior, list); });
}

void ParticleSystem::Clear(bool withChildren)
{
    FromOwnTransform(*this, [withChildren](Transform& transform, SubEmitterList& list) { ClearRecursive(transform, withChildren, list); });
}

void ParticleSystem::Simulate(float time, bool withChildren, uint32_t flags)
{
    FromOwnTransform(*this, [time, withChildren, flags](Transform& transform, SubEmitterList& list) {
        SimulateRecursive(transform, time, withChildren, flags, list);
    });
}

bool ParticleSystem::IsAlive(bool withChildren)
{
    // Stays false when the system has no transform, because the operation is then not run at all.
    bool alive = false;
    FromOwnTransform(*this, [&alive, withChildren](Transform& transform, SubEmitterList& list) { alive = IsAliveRecursive(transform, withChildren, list); });
    return alive;
}
