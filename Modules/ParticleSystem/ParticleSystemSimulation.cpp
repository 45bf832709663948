// The simulation of one particle system by one frame: the sub-steps with their catch-up
// coarsening, the start delay, the playback time through the cycle, emission by time and by
// distance, the integration of the particles with their deaths and death sub-emitters, the
// emission into sub-emitters, and the direct simulation that playback control uses.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>

namespace
{
// The float just above 100: a particle at exactly 100 percent lives through its step.
constexpr float kMaxAgePercent = 100.00001f;
// A step runs while this share of it is still owed, so that float rounding of the owed time never
// drops the last step of a frame.
constexpr float kStepTolerance = 1.0f - 1e-5f;

// Gives the end of the group of four that holds the last particle: 13 becomes 16, 16 stays 16.
inline size_t RoundUp4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Gives b when the comparison is false, so a NaN in a yields b.
inline float Larger(float a, float b)
{
    return a > b ? a : b;
}

// Every update of the system starts from the frame the record was prepared for.
float FixedStep(const ParticleSystemUpdateData& data)
{
    // Outside play mode the step is a constant 0.02 s, so the result does not depend on the
    // record's time values.
    if (!data.inPlayMode)
        return 0.02f;
    return LoadMainSetting(data.mainState->useUnscaledTime) ? data.fixedUnscaledDeltaTime : data.fixedDeltaTime;
}

// Stop with the emitting-only kind, from inside the update (no clock read: the record's time).
void StopEmittingFromUpdate(ParticleSystemUpdateData& data, ParticleSystemParticles& particles)
{
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& state = *data.runtimeState;
    // Set before the early return below: emission ends at once even while particles live on.
    state.needRestart = true;
    state.stopEmitting = true;
    state.stopTime = data.time;
    // Particles or recorded emissions that are still there keep the system going; with neither
    // left it is cleared and stopped right here.
    if (particles.GetParticleCount() != 0 || !state.emissionBatches.empty())
        return;
    system.ClearParticles();
    system.SetStoppedAndReleaseLights();
    system.UpdateBounds();
}

// A particle past its life under a trail that outlives it stays until its trail is empty.
bool TrailKeepsDeadParticle(const ParticleSystemModules& modules, const ParticleSystemParticles& particles, size_t p)
{
    // Applies to trails in mode 0 that do not die with their particle. For any other setting the
    // particle is removed at the end of its life.
    if (!modules.trail.GetEnabled() || modules.trail.mode != 0 || modules.trail.dieWithParticles || !particles.usesTrailHistory)
        return false;
    // Particles beyond the laid-out number have no trail count to read yet, so the index is
    // checked before the array.
    return p < particles.trailLaidOutParticles && particles.trailCounts[p] != 0;
}

// The birth-time step of one group of new particles, each with its own time since birth.
void UpdateNewParticleGroup(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t group, const float steps[4])
{
    ParticleSystemModules& modules = data.system->GetModules();
    const bool rotationModulesOn = modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled();
    const ParticleSystemMainState& main = data.system->GetMainState();
    // A length of zero gives the time 0 instead of a division by zero.
    const float normalizedTime = LoadMainSetting(main.lengthInSec) > 0.0f ? data.system->GetState().playbackTime / LoadMainSetting(main.lengthInSec) : 0.0f;
    modules.initial.UpdateGroup(particles, group, steps, data.gravity, normalizedTime, rotationModulesOn);
    // Then each enabled module's birth step: rotation, velocity, noise, inherit velocity, force,
    // external forces, velocity limit, rotation by speed, custom data.
    const float direction = modules.initial.randomizeRotationDirection;
    if (modules.rotation.GetEnabled())
        modules.rotation.UpdateAngularVelocity(particles, direction, group, group + 4);
    if (modules.velocity.GetEnabled())
        modules.velocity.Update(main, data.system->GetState(), particles, group, group + 4);
    if (modules.noise.GetEnabled() || modules.inheritVelocity.GetEnabled())
    {
        // On the aligned groups the new particles span, lanes outside them without a step; the
        // noise leaves its scroll where the regular step put it.
        for (size_t aligned = group & ~size_t(3); aligned < group + 4; aligned += 4)
        {
            alignas(16) float laneSteps[4];
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t p = aligned + k;
                laneSteps[k] = p >= group && p < group + 4 ? steps[p - group] : 0.0f;
            }
            if (modules.noise.GetEnabled())
                modules.noise.Update(main, particles, aligned, aligned + 4, data.system->GetState().playbackTime, laneSteps, false);
            if (modules.inheritVelocity.GetEnabled())
                modules.inheritVelocity.Update(main, data.system->GetState(), particles, aligned, aligned + 4);
        }
    }
    if (modules.force.GetEnabled())
    {
        // The force kernels read lane k's step for particle a + k of an aligned group a; the
        // group of new particles may start inside one.
        for (size_t aligned = group & ~size_t(3); aligned < group + 4; aligned += 4)
        {
            float laneSteps[4];
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t p = aligned + k;
                laneSteps[k] = p >= group && p < group + 4 ? steps[p - group] : 0.0f;
            }
            // The range is cut to the new particles: for a group at slot 6 the calls cover 6 to 8
            // and then 8 to 10.
            modules.force.Update(main, data.system->GetState(), particles, aligned > group ? aligned : group,
                aligned + 4 < group + 4 ? aligned + 4 : group + 4, laneSteps);
        }
    }
    if (modules.externalForces.GetEnabled())
        for (size_t aligned = group & ~size_t(3); aligned < group + 4; aligned += 4)
        {
            float laneSteps[4];
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t p = aligned + k;
                laneSteps[k] = p >= group && p < group + 4 ? steps[p - group] : 0.0f;
            }
            // Called on whole aligned groups, unlike the force module above; the zero steps stand
            // for the lanes that are not part of the new group.
            modules.externalForces.Update(data, particles, aligned, aligned + 4, laneSteps);
        }
    // Comes after the modules that change the velocity, because the spin it sets depends on the
    // speed.
    if (modules.rotationBySpeed.GetEnabled())
        modules.rotationBySpeed.UpdateAngularVelocity(particles, direction, group, group + 4);
    if (modules.customData.GetEnabled())
        modules.customData.Update(particles, group, group + 4);
}
} // namespace

// The job owns its record: it runs the update, then destroys the record and returns the memory
// under the temp job label, so the pointer must not be used afterwards. Without a manager the time
// is zero and no step is simulated.
void ParticleSystemUpdateJob(void* updateData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(updateData);
    ParticleSystem& system = *data->system;
    const ParticleSystemManager* manager = GetParticleSystemManager();
    float deltaTime = 0.0f;
    if (manager != nullptr)
        deltaTime = LoadMainSetting(data->mainState->useUnscaledTime) ? manager->unscaledDeltaTime : manager->deltaTime;
    // A negative budget becomes zero before the cast, which would otherwise turn it into a huge
    // number.
    ParticleSystem::UpdateSystem(*data, deltaTime, 0, uint32_t(system.m_CollisionBudget > 0 ? system.m_CollisionBudget : 0));
    data->~ParticleSystemUpdateData();
    KavriFree(data, kMemTempJobAlloc);
}

// Prepares budget, start delay and emitter velocity, chooses a step length, then lets UpdateSteps
// work off the owed time. Lights, bounds and mesh release follow once. The record is released at
// the end on each path, so the caller must fill it anew for another update.
void ParticleSystem::UpdateSystem(ParticleSystemUpdateData& data, float deltaTime, uint32_t flags, uint32_t collisionBudget)
{
    ParticleSystem& system = *data.system;
    if (ParticleSystemUpdateObserverFunction observer = GetParticleSystemUpdateObserverFunction())
        observer(system);
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    ParticleSystemModules& modules = *system.m_Modules;
    ParticleSystemParticles& particles = *system.m_Particles;

    if (modules.sub.GetEnabled() && data.subEmitterCount > 0)
    {
        // At most two accumulators are requested however many sub-emitters there are, and an
        // existing larger number is left alone.
        const int wanted = data.subEmitterCount < 2 ? data.subEmitterCount : 2;
        if (particles.emitAccumulatorCount < wanted)
            particles.SetEmitAccumulatorCount(wanted);
    }
    // Rounds up to whole groups of four, so 10 becomes 12. The 64-bit sum keeps the added 3 from
    // wrapping.
    state.collisionQueryBudget = uint32_t((uint64_t(collisionBudget) + 3) / 4 * 4);

    if (state.firstUpdate)
    {
        // Starting from the current position makes the first velocity zero. The initial origin
        // would count as one large jump.
        state.lastUpdatePosition = state.localToWorld.GetPosition();
        // The delay is drawn at the true start of playback, not when a system comes back with time
        // already played or a cull time set. It comes from the random seed, so the same seed gives
        // the same delay.
        if (state.playbackTime == 0.0f && state.cullTime == 0.0)
        {
            const float r = ParticleRandomWordTo23BitFloat(ParticleRandomFirstOutput(main.randomSeed));
            state.delayRemaining = main.startDelay.Evaluate(0.0f, r);
        }
        state.firstUpdate = false;
    }

    // A very short frame keeps the previous velocity, since dividing by a tiny time would blow up
    // small movements.
    if (state.playbackState == kParticleSystemPlaying && deltaTime > 0.0001f)
    {
        const Vector3f moved = state.localToWorld.GetPosition() - state.lastUpdatePosition;
        // The body's own path is taken out and its velocity added instead. If emitter and body
        // both moved 0.5 in 0.1 s and the body reports 5, the result is 0 / 0.1 + 5 = 5; movement
        // apart from the body still counts.
        if (state.rigidbodyVelocityValid)
            state.emitterVelocity = (moved - (state.currentPosition - state.previousPosition)) / deltaTime + state.rigidbodyVelocity;
        else
            state.emitterVelocity = moved / deltaTime;
    }

    // Clears the last update's events before the first sub-step can record new ones.
    particles.ClearCollisionEvents();
    if (!data.streamsPrepared)
        system.EnsureParticleStreams();

    // A negative speed counts as zero, so time does not run backwards. The emitter velocity above
    // uses the unscaled frame time.
    const float scaledDeltaTime = deltaTime * Larger(LoadMainSetting(main.simulationSpeed), 0.0f);
    float step = scaledDeltaTime;
    if ((flags & kParticleUpdateFixedTimeStep) == 0)
    {
        const float maximum = data.maximumParticleDeltaTime;
        if (maximum > 0.0f && scaledDeltaTime > maximum)
        {
            // Splits the time into equal steps no longer than the maximum: 0.05 with a maximum of
            // 0.03 gives 2 steps of 0.025, so no short remainder is left over.
            const float steps = std::ceil(scaledDeltaTime / maximum);
            step = scaledDeltaTime / steps;
        }
    }
    else
        step = FixedStep(data);

    // Also protects the loop in UpdateSteps: with a step of zero its condition would hold forever.
    if (step >= 0.00001f)
    {
        if (state.playbackState == kParticleSystemPlaying)
        {
            // The time owed from earlier updates, read before this frame's share is added, because
            // the distance emission below needs the two apart.
            const float owedBefore = state.timeAccumulator;
            state.timeAccumulator += scaledDeltaTime;
            const EmissionModule& emission = modules.emission;
            if (!state.stopEmitting && emission.GetEnabled() && emission.rateOverDistance.scalar > 0.0f)
            {
                // The playback time this update is heading for. With a length of 5, a time of 4.9
                // and 0.2 to run, a looping system uses 0.1 and one that does not loop uses 5.
                float t = owedBefore + scaledDeltaTime + state.playbackTime;
                t = LoadMainSetting(main.looping) ? std::fmod(t, LoadMainSetting(main.lengthInSec)) : (t < LoadMainSetting(main.lengthInSec) ? t : LoadMainSetting(main.lengthInSec));
                // Emission over distance is counted once for the whole update, not per sub-step.
                // The count is also passed as the spread, so the particles are distributed over
                // the whole time and with it over the emitter's path.
                const uint32_t count = emission.ComputeEmissionCountOverDistance(state.emission, state.emitterVelocity, t, scaledDeltaTime, LoadMainSetting(main.lengthInSec));
                EmitParticles(data, particles, t, scaledDeltaTime, count, count, 0.0f);
            }
            UpdateSteps(data, particles, step, flags);
            // The sub-steps have recorded and aged the batches by now, and the particles are
            // computed from them in one go.
            if ((flags & kParticleUpdateProcedural) != 0)
                SimulateProcedural(data, particles);
        }
        // The post-simulation stage: the lights follow the particles where they now are.
        if (modules.lights.GetEnabled())
            modules.lights.Update(system, particles);
        UpdateBounds(system, particles, state);
        // Birth, collision and death emissions of the sub-steps may have used the children's
        // shapes, so their mesh data is released after the last step.
        for (int i = 0; i < data.subEmitterCount; ++i)
            if (data.subEmitterEntries[i].emitter != nullptr)
                data.subEmitterEntries[i].emitter->GetModules().shape.ReleaseMeshData();
        modules.shape.ReleaseMeshData();
        if (modules.trail.GetEnabled() && modules.trail.mode == kParticleTrailPerParticle)
            particles.trailVertexTotal = TrailModule::CountTrailVertices(particles);
    }
    data.Release();
}

// Works off the owed time in steps. Each step moves the clock, simulates the existing particles,
// emits new ones and pays its length from the accumulator. A remainder shorter than a step waits
// for the next update.
void ParticleSystem::UpdateSteps(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, float step, uint32_t flags)
{
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    const ParticleSystemModules& modules = *system.m_Modules;
    const bool procedural = (flags & kParticleUpdateProcedural) != 0;
    // Read once before the loop. While a start delay runs the clock stands still, so this holds
    // for all steps of the delay.
    const bool startedAtZero = state.playbackTime == 0.0f;
    // With a step of 0.02 a step runs from about 0.0199998 owed, so 0.06 gives three steps even if
    // rounding leaves the last a little short.
    while (state.timeAccumulator >= step * kStepTolerance)
    {
        const float owed = state.timeAccumulator;
        float current = step;
        // Large debts are paid in coarse steps. With 12 s owed, a step of 0.02 and a long cycle,
        // steps of 1 s run down to 10, steps of 0.2 down to 5, then the normal step: about 277
        // steps instead of 600. A cycle shorter than the coarse step limits it.
        if (owed > 10.0f && step <= 1.0f)
            current = LoadMainSetting(main.lengthInSec) < 1.0f ? LoadMainSetting(main.lengthInSec) : 1.0f;
        else if (owed > 5.0f && step <= 0.2f)
            current = LoadMainSetting(main.lengthInSec) < 0.2f ? LoadMainSetting(main.lengthInSec) : 0.2f;

        const float t0 = state.playbackTime;
        // The clock waits until the delay is over. The exact comparison works because the code
        // below sets the delay to exactly zero when it runs out.
        if (state.delayRemaining == 0.0f)
            state.AdvancePlaybackTime(main, current);
        const float t1 = state.playbackTime;
        // How many steps of this length follow in this update: 0.06 owed at 0.02 gives 2. The
        // emission uses it to place particles where the emitter was at that earlier moment.
        const float stepsLeft = state.timeAccumulator / current - 1.0f;

        // Checked before the emission below, which a stop turns off for this step too. The
        // particles already there are still simulated.
        if (!LoadMainSetting(main.looping) && !state.stopEmitting && t1 >= LoadMainSetting(main.lengthInSec))
            StopEmittingFromUpdate(data, particles);

        // Existing particles move before new ones are added. A new particle gets its own partial
        // step at birth and would otherwise be moved by the full step as well. Batches are aged in
        // the same order, so a new one starts at age 0.
        if (!procedural)
            SimulateStep(data, particles, 0, current);
        else
            for (ParticleQueuedEmission& batch : state.emissionBatches)
                batch.baseAge += current;

        if (!state.stopEmitting)
        {
            float emitTime = current;
            if (startedAtZero && state.delayRemaining > 0.0f)
            {
                // The part of the step beyond the delay is left for emission. With 0.03 of delay
                // and a step of 0.05, emission gets 0.02 and the delay becomes 0; with 0.1 of
                // delay, 0.05 stays and nothing is emitted.
                const float d = state.delayRemaining - current;
                emitTime = -d > 0.0f ? -d : 0.0f;
                state.delayRemaining = d > 0.0f ? d : 0.0f;
            }
            if (emitTime > 0.0f && modules.emission.GetEnabled())
            {
                uint32_t rateCount = 0;
                const uint32_t total = modules.emission.ComputeEmissionCountOverTime(state.emission, rateCount, t0, t1, LoadMainSetting(main.lengthInSec));
                // The tolerance of the loop can make the steps left slightly negative, so the
                // direct path raises them to zero. The recorded path stores the counts without
                // creating particles.
                if (!procedural)
                    EmitParticles(data, particles, t1, emitTime, rateCount, total, Larger(stepsLeft, 0.0f));
                else
                    AddEmissionBatch(system, particles, t1, emitTime, rateCount, total);
            }
        }

        state.timeAccumulator -= current;
        // A step that ran on the tolerance takes a little more than was owed; without this the
        // debt would start the next frame below zero.
        if (state.timeAccumulator < 0.0f)
            state.timeAccumulator = 0.0f;
        // External forces get bounds that follow the particles between steps. After the last step
        // this is left out, since UpdateSystem updates the bounds anyway.
        if (modules.externalForces.GetEnabled() && !procedural && state.timeAccumulator >= step * kStepTolerance)
            UpdateBounds(system, particles, state);
    }
    // When no module reads sizes during the steps, computing them once at the end gives the same
    // picture for less work.
    if (!system.NeedsSizeEveryStep())
        UpdateSizeModules(data, particles, 0, particles.GetParticleCount());
}

// One full step for the particles from first on: the modules set velocities, the integration
// applies them and removes the dead, and the event modules work on the survivors at their new
// places. The optional counter goes down with each removal.
void ParticleSystem::SimulateStep(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step, size_t* newParticleCounter)
{
    UpdateModuleChain(data, particles, first, particles.GetParticleCount(), step, true);
    IntegrateParticles(data, particles, first, step, newParticleCounter);
    UpdateEventModules(data, particles, first, step);
}

// Ages the particles, moves them, removes those past their life and turns the rest. Ageing and
// moving cover whole groups, padding included; the removal looks at live particles alone.
void ParticleSystem::IntegrateParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step, size_t* newParticleCounter)
{
    const ParticleSystemModules& modules = *data.system->m_Modules;
    size_t count = particles.GetParticleCount();
    // Whole groups, never past the arrays' room.
    const size_t end = RoundUp4(count) < particles.GetCapacity() ? RoundUp4(count) : particles.GetCapacity();
    // Ages are percentages: a lifetime of 2 s has the inverse 0.5, so a step of 0.02 adds 0.5 * 2
    // = 1 percent.
    const float ageStep = step * 100.0f;
    // Whole groups from the first group boundary on (the arrays are 16-byte aligned); a first
    // particle inside a group gets the scalar form up to that boundary.
    const size_t firstGroup = RoundUp4(first) < end ? RoundUp4(first) : end;
    // With first 6 and count 13 in a large enough container, end is 16 and firstGroup is 8: slots
    // 6 and 7 take the scalar loop, 8 to 15 the vector loop. The aligned loads and stores need an
    // index at a group boundary.
    const size_t groupsEnd = firstGroup + ((end - firstGroup) & ~size_t(3));
    {
        float* age = particles.agePercent.data();
        const float* inverse = particles.invStartLifetime.data();
        for (size_t p = first; p < firstGroup; ++p)
        {
            const float a = age[p] + inverse[p] * ageStep;
            // The cap lies just above 100, so an expired particle stays recognizable while one
            // kept for its trail does not age without limit.
            age[p] = a < kMaxAgePercent ? a : kMaxAgePercent;
        }
        const __m128 step4 = _mm_set1_ps(ageStep);
        const __m128 cap4 = _mm_set1_ps(kMaxAgePercent);
        for (size_t p = firstGroup; p < groupsEnd; p += 4)
            _mm_store_ps(age + p, _mm_min_ps(_mm_add_ps(_mm_load_ps(age + p), _mm_mul_ps(_mm_load_ps(inverse + p), step4)), cap4));
        // Has work just when the capacity cuts the last group short.
        for (size_t p = groupsEnd; p < end; ++p)
        {
            const float a = age[p] + inverse[p] * ageStep;
            age[p] = a < kMaxAgePercent ? a : kMaxAgePercent;
        }
    }
    // A particle that outlives its life for its trail must stand still. Both velocities are
    // cleared before the positions are moved, so it does not travel on in this step.
    if (modules.trail.GetEnabled() && modules.trail.mode == 0 && !modules.trail.dieWithParticles)
    {
        for (size_t p = first; p < count; ++p)
            if (particles.agePercent[p] > 100.0f)
                for (int c = 0; c < 3; ++c)
                    particles.velocity[c][p] = particles.animatedVelocity[c][p] = 0.0f;
    }
    const __m128 step4 = _mm_set1_ps(step);
    for (int c = 0; c < 3; ++c)
    {
        float* position = particles.position[c].data();
        const float* velocity = particles.velocity[c].data();
        const float* animated = particles.animatedVelocity[c].data();
        // The modifier scales the sum of both velocities per particle. The choice is made outside
        // the loops, so systems without it do not read its array.
        if (particles.usesSpeedModifier)
        {
            const float* scale = particles.speedModifier.data();
            for (size_t p = first; p < firstGroup; ++p)
                position[p] += (velocity[p] + animated[p]) * step * scale[p];
            for (size_t p = firstGroup; p < groupsEnd; p += 4)
                _mm_store_ps(position + p, _mm_add_ps(_mm_load_ps(position + p),
                    _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_load_ps(velocity + p), _mm_load_ps(animated + p)), step4), _mm_load_ps(scale + p))));
            for (size_t p = groupsEnd; p < end; ++p)
                position[p] += (velocity[p] + animated[p]) * step * scale[p];
        }
        else
        {
            for (size_t p = first; p < firstGroup; ++p)
                position[p] += (velocity[p] + animated[p]) * step;
            for (size_t p = firstGroup; p < groupsEnd; p += 4)
                _mm_store_ps(position + p,
                    _mm_add_ps(_mm_load_ps(position + p), _mm_mul_ps(_mm_add_ps(_mm_load_ps(velocity + p), _mm_load_ps(animated + p)), step4)));
            for (size_t p = groupsEnd; p < end; ++p)
                position[p] += (velocity[p] + animated[p]) * step;
        }
    }
    // Groups without a dead particle are passed over whole; a removal moves the last particle
    // into the slot, which is looked at again.
    const __m128 hundred = _mm_set1_ps(100.0f);
    for (size_t p = first; p < count;)
    {
        const float* age = particles.agePercent.data();
        // The shortcut needs a whole group of live particles; slots past the count hold padding,
        // whose age must not decide anything.
        if ((p & 3) == 0 && p + 4 <= count && _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(age + p), hundred)) == 0)
        {
            p += 4;
            continue;
        }
        if (age[p] > 100.0f && !TrailKeepsDeadParticle(modules, particles, p))
        {
            // Lowers the local count through the reference. The slot index stays, so the particle
            // moved in is tested next.
            KillParticle(data, particles, p, count);
            // Tells the catch-up loop for sub-emitter particles how many of its new ones are left.
            if (newParticleCounter != nullptr && *newParticleCounter != 0)
                --*newParticleCounter;
        }
        else
            ++p;
    }
    // Applied after the removal loop, so that the container keeps its old size while particles are
    // still copied from its end.
    particles.Resize(count);
    if (particles.usesAngularVelocity)
    {
        const size_t rotated = RoundUp4(count) < particles.GetCapacity() ? RoundUp4(count) : particles.GetCapacity();
        // Without 3D rotation just the z array is in use, so the loop starts at axis 2.
        for (int c = particles.uses3DRotation ? 0 : 2; c < 3; ++c)
            for (size_t p = first; p < rotated; ++p)
                particles.rotation[c][p] += particles.angularVelocity[c][p] * step;
    }
}

// Runs after the integration, on particles at their new positions. The count is read again for the
// later calls, because the integration or an earlier module may have changed it.
void ParticleSystem::UpdateEventModules(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, float step)
{
    ParticleSystem& system = *data.system;
    const ParticleSystemModules& modules = *system.m_Modules;
    // The collision, trigger and lights modules' steps come first.
    if (modules.collision.GetEnabled())
        system.m_Modules->collision.Update(data, particles, first, step);
    if (modules.trigger.GetEnabled())
        modules.trigger.Update(data, particles, first, step);
    if (modules.trail.GetEnabled() && modules.trail.mode == kParticleTrailPerParticle)
        system.m_Modules->trail.Update(data, particles, first, step);
    else
        TrailModule::EmptyTrails(particles);
    // Sizes come before the births below, since a sub-emitter may take its size from the parent
    // particle.
    if (system.NeedsSizeEveryStep())
        UpdateSizeModules(data, particles, first, particles.GetParticleCount());
    if (modules.sub.GetEnabled())
        UpdateSubEmitterBirths(data, particles, first, particles.GetParticleCount(), step);
}

// Tells whether something reads particle sizes in the middle of an update: drag scaled by size,
// collision, trigger, light ranges, trail lifetimes or inheriting sub-emitters. If not,
// UpdateSteps and EmitCount compute the sizes once afterwards. A new module that reads sizes
// during a step has to be added here.
bool ParticleSystem::NeedsSizeEveryStep() const
{
    const ParticleSystemModules& modules = *m_Modules;
    if (modules.clampVelocity.GetEnabled() && modules.clampVelocity.drag.scalar != 0.0f && modules.clampVelocity.multiplyDragByParticleSize)
        return true;
    if (modules.collision.GetEnabled() || modules.trigger.GetEnabled())
        return true;
    if (modules.lights.GetEnabled() && modules.lights.sizeAffectsRange)
        return true;
    if (modules.trail.GetEnabled() && modules.trail.sizeAffectsLifetime)
        return true;
    return modules.sub.GetEnabled() && modules.sub.InheritsSize();
}

// Adds up to total particles and returns how many are alive afterwards. The first spread of them
// get birth times distributed over the step; the others, such as bursts, are born at its end.
size_t ParticleSystem::EmitParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, float time, float step, uint32_t spread,
    uint32_t total, float stepsLeft)
{
    if (total == 0)
        return 0;
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    size_t count = total;
    size_t oldCount = 0;
    // Takes the wanted count and may lower it. It returns the first new slot and, in oldCount, the
    // number of particles before the call.
    const size_t first = system.PrepareEmissionSlots(count, oldCount);
    if (count == 0)
    {
        particles.Resize(oldCount);
        return 0;
    }
    Matrix4x4f matrix = Matrix4x4f::identity;
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    bool world = false;
    // Local space keeps the identity and no velocity, since its particles move along with the
    // emitter. World space needs both the matrix and the emitter velocity; custom space takes the
    // matrix alone.
    if (LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld)
    {
        matrix = state.emitterToSimulation;
        velocity = state.emitterVelocity;
        world = true;
    }
    else if (LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceCustom)
        matrix = state.emitterToSimulation;
    const size_t emitted = InitializeNewParticles(data, state.emission, world, velocity, matrix, particles, first, count, time / LoadMainSetting(main.lengthInSec), step,
        spread, stepsLeft);
    // The new particles start at a group boundary; the last of them fill the gap behind the old.
    if (first > oldCount)
    {
        const size_t gap = first - oldCount;
        // With 6 old particles and 5 new ones from slot 8, the gap is 2: slots 11 and 12 are
        // copied to 6 and 7 and the count becomes 11. A single new particle would move from 8 to 6
        // alone.
        const size_t moved = emitted < gap ? emitted : gap;
        for (size_t i = 0; i < moved; ++i)
            particles.CopyParticle(oldCount + i, first + emitted - moved + i);
    }
    particles.Resize(oldCount + emitted);
    return emitted;
}

// Creates the particles in their slots, lets shape, speed and lights act on them, then gives each
// group of four its partial step since birth. Particles that are already over at the end are
// killed, and the number left is returned. The caller sets the final count.
size_t ParticleSystem::InitializeNewParticles(ParticleSystemUpdateData& data, const SubEmitterRandom& emission, bool worldSpace,
    const Vector3f& emitterVelocity, const Matrix4x4f& emissionMatrix, ParticleSystemParticles& particles, size_t first, size_t count,
    float normalizedTime, float step, uint32_t spread, float stepsLeft)
{
    (void)worldSpace;
    ParticleSystem& system = *data.system;
    ParticleSystemModules& modules = *system.m_Modules;
    modules.initial.SpawnParticles(particles, first, count, emissionMatrix, normalizedTime);
    // The group past the last new particle holds copies of it, so that whole groups read values.
    const size_t end = first + count;
    const size_t groupEnd = RoundUp4(end) < particles.GetParticleCount() ? RoundUp4(end) : particles.GetParticleCount();
    for (size_t p = end; p < groupEnd; ++p)
        particles.CopyParticle(p, end - 1);
    // The shape places and turns them, then the lights module assigns its lights.
    if (modules.shape.GetEnabled())
        modules.shape.Emit(particles, system.m_State->shapeScale, emissionMatrix, first, end, true, uint32_t(count), emission.carry0, emission.carry1);
    const float times[4] = {normalizedTime, normalizedTime, normalizedTime, normalizedTime};
    ApplyStartSpeedAndInheritVelocity(data, particles, first, emitterVelocity, times, true, true);
    if (modules.lights.GetEnabled())
        modules.lights.SelectParticles(particles, first, count);

    const bool perStepSizes = system.NeedsSizeEveryStep();
    const float fraction = emission.carry1;
    const float spacing = emission.carry0;
    for (size_t group = first; group < end; group += 4)
    {
        float share[4];
        float steps[4];
        for (size_t k = 0; k < 4; ++k)
        {
            // The index among the new particles, not the slot: the spread and the offsets count
            // from the first new one.
            const size_t index = group + k - first;
            float part = 0.0f;
            if (index < spread)
            {
                // The share of the step since this particle's birth. With a fraction of 0.25 and a
                // spacing of 0.4 the first three get 0.1, 0.5 and 0.9, so in a step of 0.02 they
                // are 0.002, 0.01 and 0.018 s old.
                part = (float(index) + fraction) * spacing;
                // Keeps each birth inside the step even when rounding or the spacing leads past
                // its ends.
                part = part > 0.0f ? (part < 1.0f ? part : 1.0f) : 0.0f;
            }
            share[k] = part;
            steps[k] = part * step;
        }
        UpdateNewParticleGroup(data, particles, group, steps);
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t p = group + k;
            // A particle 0.01 s old with a lifetime of 2 s starts at 0.5 percent.
            particles.agePercent[p] += steps[k] * 100.0f * particles.invStartLifetime[p];
            // Adds the particle's own motion since birth and goes back along the emitter's path.
            // At a velocity of 10, a step of 0.02, a share of 0.5 and 2 steps left, the offset is
            // 10 * 2.5 * 0.02 = 0.5. This keeps the particles of a moving emitter evenly laid out.
            for (int c = 0; c < 3; ++c)
                particles.position[c][p] +=
                    (particles.velocity[c][p] + particles.animatedVelocity[c][p]) * steps[k] - emitterVelocity[c] * (share[k] + stepsLeft) * step;
            if (particles.usesAngularVelocity)
                for (int c = particles.uses3DRotation ? 0 : 2; c < 3; ++c)
                    particles.rotation[c][p] += particles.angularVelocity[c][p] * steps[k];
        }
        // The sizes must be set before the births below, which may hand them on.
        if (perStepSizes)
            UpdateSizeModules(data, particles, group, group + 4);
        // The range is cut at the last real particle: the copies that fill the group must not
        // spawn children of their own.
        if (modules.sub.GetEnabled())
            UpdateSubEmitterBirths(data, particles, group, group + 4 < end ? group + 4 : end, step);
    }
    // Particles already past their life at birth go at once.
    size_t live = end;
    // Can happen with a lifetime shorter than the share of the step already lived. They go through
    // KillParticle, so their death sub-emitters still fire.
    for (size_t p = first; p < live;)
    {
        if (particles.agePercent[p] > 100.0f)
            KillParticle(data, particles, p, live);
        else
            ++p;
    }
    return live - first;
}

// Records an emission without creating particles. UpdateSteps adds later steps to the batch's age,
// and SimulateProcedural works with the records afterwards.
void ParticleSystem::AddEmissionBatch(ParticleSystem& system, ParticleSystemParticles&, float time, float step, uint32_t rateCount, uint32_t totalCount)
{
    ParticleSystemRuntimeState& state = *system.m_State;
    uint64_t recorded = 0;
    for (const ParticleQueuedEmission& batch : state.emissionBatches)
        recorded += batch.count;
    const uint64_t cap = system.GetEffectiveMaxParticles();
    // The particles recorded so far count against the maximum: with a limit of 100 and 95
    // recorded, a step asking for 10 gets 5. The test before the subtraction avoids an unsigned
    // wrap.
    const uint64_t room = cap > recorded ? cap - recorded : 0;
    const uint32_t count = uint32_t(uint64_t(totalCount) < room ? totalCount : room);
    if (count == 0)
        return;
    ParticleQueuedEmission batch;
    batch.time = time;
    batch.baseAge = 0.0f;
    batch.indexOffset = state.emission.carry1;
    // Turns the spacing from a share of the step into seconds, so the record does not depend on
    // the step's length later.
    batch.spacing = state.emission.carry0 * step;
    batch.count = count;
    // A limit cuts the burst particles first: with 4 continuous of 10 and room for 5, all 4
    // continuous ones stay and one burst particle remains.
    batch.recordedCount = rateCount < count ? rateCount : count;
    state.emissionBatches.push_back(batch);
}

namespace
{
// The inherited fields of a request for one parent particle, by the entry's properties.
void FillInheritedRequest(SubEmitterEmitRequest& request, const SubEmitterEntry& entry, const ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, size_t index)
{
    // Values that are not inherited become neutral: white, size and lifetime 1, rotation 0. The
    // request is therefore filled completely whatever the entry's properties are.
    const ParticleSystemRuntimeState& parentState = *data.runtimeState;
    ParticleWorldPositionAndVelocity(request.position, request.velocity, *data.mainState, parentState, particles, index);
    const bool inheritColor = (entry.properties & kSubEmitterInheritColor) != 0;
    const bool inheritSize = (entry.properties & kSubEmitterInheritSize) != 0;
    const bool inheritRotation = (entry.properties & kSubEmitterInheritRotation) != 0;
    const bool inheritLifetime = (entry.properties & kSubEmitterInheritLifetime) != 0;
    request.color = inheritColor ? particles.color[index] : ColorRGBA32(255, 255, 255, 255);
    if (inheritSize)
    {
        // The current sizes if the size arrays are in use, else the start sizes, which then are
        // the sizes.
        const ParticleSystemParticles::FloatArray* sizes = particles.usesSize ? particles.size : particles.startSize;
        const float x = sizes[0][index];
        request.size = particles.uses3DSize ? Vector3f(x, sizes[1][index], sizes[2][index]) : Vector3f(x, x, x);
    }
    else
        request.size = Vector3f(1.0f, 1.0f, 1.0f);
    if (inheritRotation)
    {
        const float z = particles.rotation[2][index];
        request.rotation = particles.uses3DRotation ? Vector3f(particles.rotation[0][index], particles.rotation[1][index], z) : Vector3f(z, z, z);
        request.axisOfRotation = particles.usesAxisOfRotation
            ? Vector3f(particles.axisOfRotation[0][index], particles.axisOfRotation[1][index], particles.axisOfRotation[2][index])
            : Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        request.rotation = Vector3f(0.0f, 0.0f, 0.0f);
        request.axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // The parent's remaining life in seconds: at 25 percent of a 2 s lifetime this is 0.75 / 0.5 =
    // 1.5.
    request.lifetime = inheritLifetime ? (1.0f - 0.01f * particles.agePercent[index]) / particles.invStartLifetime[index] : 1.0f;
    request.parentRandomSeed = particles.randomSeed[index];
    // The time the parent still owes in this update; the child's new particles are simulated
    // forward by it.
    request.parentTime = parentState.timeAccumulator;
}
} // namespace

void ParticleSystem::SeedSubEmitterRandom(SubEmitterRandom& random, const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles,
    size_t index)
{
    // A single event carries no fraction over from an earlier count, so both carries start at
    // zero.
    random.carry0 = random.carry1 = 0.0f;
    // The seed combines the parent particle's own seed with the system's generator state. It does
    // not depend on the particle's slot, which changes when others are removed.
    random.random.InitState(particles.randomSeed[index] + data.runtimeState->emission.random.x);
}

// Counts what one parent particle emits into one child and sends up to two requests. Births use
// the child's rates and bursts over the interval, with the carries kept in random for the next
// call. Other kinds take the child's first burst alone.
void ParticleSystem::TriggerSubEmitters(SubEmitterRandom& random, const SubEmitterEntry& entry, ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, int kind, int indexInKind, size_t parent, float intervalStart, float intervalEnd, float ageFraction,
    float normalizingTime)
{
    ParticleSystem* child = entry.emitter;
    // A system never emits into itself: its own step is resizing the container it would write.
    if (child == nullptr || child == data.system)
        return;
    const EmissionModule& childEmission = child->m_Modules->emission;
    SubEmitterEmitRequest request;
    SubEmitterRandom first = random;
    uint32_t rateCount = 0;
    int32_t burstCount = 0;
    int32_t secondaryCount = 0;
    if (kind == kSubEmitterBirth)
    {
        Vector3f position, velocity;
        ParticleWorldPositionAndVelocity(position, velocity, *data.mainState, *data.runtimeState, particles, parent);
        uint32_t continuous = 0;
        // The result includes bursts, while continuous receives the part from the rate; the
        // difference is the burst count used below.
        const uint32_t overTime = childEmission.ComputeEmissionCountOverTime(random, continuous, intervalStart, intervalEnd, normalizingTime);
        rateCount = continuous + childEmission.ComputeEmissionCountOverDistance(random, velocity, intervalStart, intervalEnd - intervalStart,
            normalizingTime);
        // Copied after the counting, so that the continuous request sees the spacing and fraction
        // this count produced.
        first = random;
        burstCount = int32_t(overTime - continuous);
        secondaryCount = 0;
    }
    else
    {
        if (childEmission.m_BurstCount <= 0)
            return;
        burstCount = EmissionModule::EvaluateBurstCount(random, childEmission.m_Bursts[0].countCurve, ageFraction);
    }
    if (burstCount <= 0 && rateCount == 0 && secondaryCount == 0)
        return;
    FillInheritedRequest(request, entry, data, particles, parent);
    // Sub-emitters are numbered across the kinds: births first, then collisions, then deaths. With
    // 2 births and 1 collision the first death entry is number 3.
    request.subEmitterIndex = indexInKind + (kind >= kSubEmitterCollision ? data.birthSubEmitterCount : 0) +
        (kind >= kSubEmitterDeath ? data.collisionSubEmitterCount : 0);
    request.deltaTime = intervalEnd - intervalStart;
    request.ageFraction = ageFraction;
    request.random = &first;
    request.emitCount = int32_t(rateCount);
    // The continuous particles are spread over the interval, all of them. The burst request that
    // follows has a spread of zero, so its particles are born together. A request with no
    // particles returns at once.
    request.secondaryCount = int32_t(rateCount);
    SpawnSubEmitterParticles(*child, request, &data);
    request.random = &random;
    request.emitCount = burstCount;
    request.secondaryCount = secondaryCount;
    SpawnSubEmitterParticles(*child, request, &data);
}

// Fires the death sub-emitters, then removes the particle by moving the last one into its slot.
// The order matters, since the requests read the dying particle's values. The caller's count is
// lowered, but the container is not resized here.
void ParticleSystem::KillParticle(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t& count)
{
    if (index >= count)
        return;
    for (int i = 0; i < data.deathSubEmitterCount; ++i)
    {
        const SubEmitterEntry& entry = data.deathSubEmitters[i];
        ParticleSystem* child = entry.emitter;
        if (child == nullptr || child == data.system)
            continue;
        const EmissionModule& childEmission = child->m_Modules->emission;
        if (childEmission.m_BurstCount <= 0)
            continue;
        SubEmitterRandom random;
        // Seeded anew for each entry, so one child's draws do not shift those of the next.
        SeedSubEmitterRandom(random, data, particles, index);
        const int32_t burst = EmissionModule::EvaluateBurstCount(random, childEmission.m_Bursts[0].countCurve, 1.0f);
        if (burst <= 0)
            continue;
        SubEmitterEmitRequest request;
        request.random = &random;
        FillInheritedRequest(request, entry, data, particles, index);
        request.emitCount = burst;
        request.secondaryCount = 0;
        request.subEmitterIndex = data.birthSubEmitterCount + data.collisionSubEmitterCount + i;
        request.deltaTime = 0.0f;
        request.ageFraction = 1.0f;
        SpawnSubEmitterParticles(*child, request, &data);
    }
    --count;
    // When the last particle dies there is nothing to move.
    if (index != count)
        particles.CopyParticle(index, count);
}

// Emits into the child straight from the parent's update. The new particles are oriented along the
// parent's motion, then simulated forward by the time the parent still owes, apart from the
// child's older particles. Closing the gap at the end joins them.
void ParticleSystem::SpawnSubEmitterParticles(ParticleSystem& child, const SubEmitterEmitRequest& request, const ParticleSystemUpdateData* parentData)
{
    ParticleSystemModules& modules = *child.m_Modules;
    // Particles that would be dead before they catch up are not created: with 3 s owed and a
    // lifetime of 2 s nothing is emitted.
    if (request.emitCount <= 0 || !(request.parentTime < modules.initial.startLifetime.scalar))
        return;
    ParticleSystemRuntimeState& state = *child.m_State;
    const ParticleSystemMainState& main = *child.m_MainState;
    ParticleSystemParticles& particles = *child.m_Particles;

    ParticleSystemUpdateData data;
    data.Init(child);
    // Inside a parent's update the frame values come from the parent's record and the gravity from
    // the child's prepared value. Without a parent record they are read fresh.
    if (parentData != nullptr)
    {
        data.inPlayMode = parentData->inPlayMode;
        data.fixedDeltaTime = parentData->fixedDeltaTime;
        data.fixedUnscaledDeltaTime = parentData->fixedUnscaledDeltaTime;
        data.maximumParticleDeltaTime = parentData->maximumParticleDeltaTime;
        data.time = parentData->time;
        data.gravity = state.preparedGravity;
    }
    else
        FillParticleFrameValues(data, child);
    data.streamsPrepared = true;

    // The emission looks along the parent's motion.
    const float speed = Magnitude(request.velocity);
    // A parent nearly at rest has no direction; the zero vector avoids dividing by a tiny speed.
    const Vector3f direction = speed >= 0.00001f ? request.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float alongZ = std::fabs(direction.z);
    // The up vector moves from z towards y the more the direction follows z. A motion along x uses
    // (0, 0, 1) and one along z uses (0, 1, 0), so up is not parallel to the direction.
    const Vector3f up = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - alongZ) + Vector3f(0.0f, 1.0f, 0.0f) * alongZ;
    Matrix3x3f look;
    if (!MatrixFromLookDirection(direction, up, look))
        look.SetIdentity();
    // The child's own rotation is applied within the look frame, so a turned child emits at that
    // angle to the parent's motion.
    look *= state.rotationMatrix;
    Matrix4x4f emission(look);
    emission.Get(0, 3) = request.position.x;
    emission.Get(1, 3) = request.position.y;
    emission.Get(2, 3) = request.position.z;
    const bool world = LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld;
    // The matrix was built from a world position and direction, so a child that does not simulate
    // in world space needs it in its own frame.
    if (!world)
    {
        Matrix4x4f local;
        MultiplyAffineMatrices(state.worldToLocal, emission, local);
        emission = local;
    }
    emission.Scale(state.emitterScale);

    float step = FixedStep(data);
    // The same limits as in UpdateSteps: after a long pause the child catches up in coarse steps
    // as the parent does.
    if (request.parentTime > 10.0f && step <= 1.0f)
        step = LoadMainSetting(main.lengthInSec) < 1.0f ? LoadMainSetting(main.lengthInSec) : 1.0f;
    if (request.parentTime > 5.0f && step <= 0.2f)
        step = LoadMainSetting(main.lengthInSec) < 0.2f ? LoadMainSetting(main.lengthInSec) : 0.2f;

    // The inherited values lie in the child's initial module while the particles are created. They
    // are reset below even when no slot was free, so that they do not leak into the child's next
    // emission.
    modules.initial.SetInheritedProperties(request.color, request.size, request.rotation, request.axisOfRotation, request.lifetime, request.parentRandomSeed);
    size_t count = size_t(request.emitCount);
    size_t oldCount = 0;
    const size_t first = child.PrepareEmissionSlots(count, oldCount);
    SubEmitterRandom random;
    if (request.random != nullptr)
        random = *request.random;
    else
        random.Init(0);
    size_t emitted = 0;
    if (count != 0)
        emitted = InitializeNewParticles(data, random, world, world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f), emission, particles, first,
            count, state.playbackTime / LoadMainSetting(main.lengthInSec), request.deltaTime, uint32_t(request.secondaryCount > 0 ? request.secondaryCount : 0), 0.0f);
    modules.initial.ResetInheritedProperties();

    // The count ends right behind the new particles while they still start at their own group, so
    // the steps below can reach them through first without moving the older ones again.
    particles.Resize(first + emitted);
    float remaining = request.parentTime;
    // Runs whole steps: 0.05 owed at a step of 0.02 gives two and leaves 0.01 unsimulated. It ends
    // early once all new particles have died.
    while (emitted != 0 && step > 0.0001f && step <= remaining)
    {
        remaining -= step;
        // Each removal lowers emitted, so the gap is closed with the number that survived.
        SimulateStep(data, particles, first, step, &emitted);
    }
    CloseEmissionGap(particles, first, oldCount, emitted);
    data.Release();
}

// Runs one update directly on the calling thread, through the same stages as a frame's: refresh
// the transform, prepare, update, finish. The transform comes first because the update takes the
// emitter's matrices from the runtime state. UpdateSystem releases the record.
void ParticleSystem::SimulateForSeconds(float time, uint32_t flags, uint32_t collisionBudget)
{
    ParticleSystemUpdateData data;
    data.Init(*this);
    if (Transform* transform = GetTransform())
        UpdateEmitterTransform(*transform, false);
    PrepareUpdate(data);
    UpdateSystem(data, time, flags, collisionBudget);
    FinishUpdate(*this);
}
