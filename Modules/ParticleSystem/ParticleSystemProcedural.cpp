// The closed-form (procedural) mode: the test that a configuration allows it, the regeneration of
// every live particle from the emission history, and the prewarm window with its replay of the
// emission counts.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
// Bounds the recursion of MaxSubEmitterLifetime. Sub-emitters can refer to each other in a ring,
// and without a limit such a ring would recurse until the stack ran out.
constexpr int kMaxSubEmitterDepth = 32;

// Adding 3 and clearing the two low bits gives the next multiple of four: 5 becomes 8, while 0 and
// 8 stay as they are.
inline size_t RoundUp4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Works like RoundUp4 with the five low bits: 33 becomes 64, 32 stays 32.
inline size_t RoundUp32(size_t value)
{
    return (value + 31) & ~size_t(31);
}

// A curve the closed form can integrate: a constant form, or curves that fit the segmented form.
bool IsSafeCurve(const MinMaxCurve& curve)
{
    switch (curve.minMaxState)
    {
        // A missing curve passes, since there is nothing to fit to the segmented form.
        case kMinMaxCurveCurve:
            return curve.maxCurve == nullptr || SegmentedPolynomial::CheckCurve(curve.maxCurve->curve) == kSegmentedPolynomialSupported;
        // Both bounds have to fit, because a particle's value can lie anywhere between the two
        // curves.
        case kMinMaxCurveRandomBetweenCurves:
            return (curve.maxCurve == nullptr || SegmentedPolynomial::CheckCurve(curve.maxCurve->curve) == kSegmentedPolynomialSupported) &&
                (curve.minCurve == nullptr || SegmentedPolynomial::CheckCurve(curve.minCurve->curve) == kSegmentedPolynomialSupported);
        default:
            return true;
    }
}

// The remainder of a by b in extended precision, the single-precision one when that is not a
// number.
float Remainder(float a, float b)
{
    const long double wide = std::fmod(static_cast<long double>(a), static_cast<long double>(b));
    return std::isnan(wide) ? std::fmod(a, b) : float(wide);
}

// Walks the sub-emitter tree depth first, with start as the time already used up by the chain
// above. With start 5, a child living 2 and its own child living 3, the child gives 7, the
// grandchild 10, and the result is 10. The result includes start, but it is 0 when there are no
// children or the depth limit is reached.
float MaxSubEmitterLifetime(const ParticleSystem& system, float start, int depth)
{
    if (depth >= kMaxSubEmitterDepth)
        return 0.0f;
    float result = 0.0f;
    system.GetModules().sub.ForEachSubEmitter([&](const ParticleSystem& child) {
        // A system listed as its own sub-emitter is skipped; longer rings end at the depth limit.
        if (&child == &system)
            return;
        const float lifetime = start + child.GetModules().initial.GetMaxStartLifetime();
        const float deeper = MaxSubEmitterLifetime(child, lifetime, depth + 1);
        const float larger = lifetime > deeper ? lifetime : deeper;
        result = larger > result ? larger : result;
    });
    return result;
}
} // namespace

// Each test rejects a setting that SimulateProcedural can't express as a function of a particle's
// age and its emission record. A new module, or a new mode of an old one, that depends on earlier
// frames needs its own test here, or the regenerated particles will ignore it.
bool ParticleSystem::ComputeSupportsProcedural() const
{
    const ParticleSystemModules& modules = *m_Modules;
    if (m_MainState->moveWithTransform != kParticleSimulationSpaceLocal || m_MainState->stopAction != kParticleSystemStopActionNone)
        return false;
    if (modules.emission.rateOverDistance.scalar != 0.0f || modules.externalForces.GetEnabled() || modules.clampVelocity.GetEnabled() ||
        modules.rotationBySpeed.GetEnabled() || modules.collision.GetEnabled() || modules.trigger.GetEnabled() || modules.sub.GetEnabled() ||
        modules.noise.GetEnabled())
        return false;
    if (modules.trail.GetEnabled() && modules.trail.mode == 0)
        return false;
    // SimulateProcedural reads only the scalar of the gravity modifier, so any curve form has to
    // be refused here.
    if (modules.initial.GetEnabled() &&
        (modules.initial.gravityModifier.minMaxState != kMinMaxCurveScalar || modules.initial.startLifetime.scalar == INFINITY))
        return false;
    if (modules.shape.GetEnabled() && (modules.shape.radius.mode != 0 || modules.shape.arc.mode != 0))
        return false;
    // The x and y curves count only with separate axes; otherwise unsuitable curves left in them
    // don't block the mode.
    if (modules.rotation.GetEnabled() &&
        (!IsSafeCurve(modules.rotation.curve) || (modules.rotation.separateAxes && (!IsSafeCurve(modules.rotation.x) || !IsSafeCurve(modules.rotation.y)))))
        return false;
    if (modules.velocity.GetEnabled() && (!IsSafeCurve(modules.velocity.x) || !IsSafeCurve(modules.velocity.y) || !IsSafeCurve(modules.velocity.z)))
        return false;
    if (modules.force.GetEnabled() &&
        (!IsSafeCurve(modules.force.x) || !IsSafeCurve(modules.force.y) || !IsSafeCurve(modules.force.z) || modules.force.randomizePerFrame))
        return false;
    return true;
}

// Rebuilds the whole particle set from state.emissionBatches instead of advancing the old one.
// Each batch is spawned and its expired particles dropped, then the shape sets places and
// directions, and finally start speed, gravity and the module closed forms are applied for each
// particle's age. Batches that no longer yield a particle are removed from the history, so the
// work doesn't grow with the age of the system.
void ParticleSystem::SimulateProcedural(ParticleSystemUpdateData& data, ParticleSystemParticles& particles)
{
    ParticleSystem& system = *data.system;
    ParticleSystemRuntimeState& state = *system.m_State;
    const ParticleSystemMainState& main = *system.m_MainState;
    ParticleSystemModules& modules = *system.m_Modules;
    dynamic_array<ParticleQueuedEmission>& batches = state.emissionBatches;
    if (batches.empty())
        return;
    // data.gravity comes without the modifier. Taking just its scalar is valid because
    // ComputeSupportsProcedural demands the scalar form.
    const Vector3f gravity = data.gravity * modules.initial.gravityModifier.scalar;

    size_t total = 0;
    for (const ParticleQueuedEmission& batch : batches)
        total += batch.count;
    // Room for the records' particles and a padded group: the spawn writes whole groups.
    particles.Reserve(RoundUp32(RoundUp4(total) + 4));
    // A total of 10 gives 12 + 4 = 16 slots out of a reserve of 32. If the reserve fell short, the
    // size stops at the capacity.
    particles.Resize(RoundUp4(total) + 4 <= particles.GetCapacity() ? RoundUp4(total) + 4 : particles.GetCapacity());
    // The regeneration draws the same start values and shapes every time: the streams start from
    // the seed.
    modules.initial.ResetRandom(main.randomSeed);
    if (modules.shape.GetEnabled())
        modules.shape.ResetSeed(main.randomSeed);

    dynamic_array<float> times(kMemTempJobAlloc);
    dynamic_array<float> ages(kMemTempJobAlloc);
    times.resize_uninitialized(particles.GetParticleCount());
    ages.resize_uninitialized(particles.GetParticleCount());
    // When either temporary array did not get its size, the system ends up with no particles
    // rather than indexing past the arrays. The emission history is left as it was.
    if (times.size() != particles.GetParticleCount() || ages.size() != particles.GetParticleCount())
    {
        particles.Resize(0);
        return;
    }
    size_t count = 0;
    for (size_t b = 0; b < batches.size();)
    {
        const ParticleQueuedEmission& batch = batches[b];
        const size_t first = count;
        // Local space only: the identity emitter and no emitter velocity.
        modules.initial.SpawnQueuedEmission(particles, Matrix4x4f::identity, Vector3f(0.0f, 0.0f, 0.0f), batch, LoadMainSetting(main.lengthInSec), count,
            ages.data());
        // All particles of a batch share this fraction of the system's length, at which the start
        // speed curve is read later: a batch at 1.5 in a length of 5 gives 0.3.
        const float normalizedTime = batch.time / LoadMainSetting(main.lengthInSec);
        for (size_t p = first; p < count; ++p)
            times[p] = normalizedTime;
        // Particles past their life in a group that still lives are not regenerated either.
        size_t live = count;
        // Removal swaps in the last live particle and doesn't advance p, because the one moved in
        // has to be tested too. With particles 8 to 11 and 9 expired, 11 is copied to 9, live
        // becomes 11 and slot 9 is tested again. The times and ages move along to stay matched
        // with their particles.
        for (size_t p = first; p < live;)
        {
            if (particles.agePercent[p] > 100.0f)
            {
                --live;
                if (p != live)
                {
                    particles.CopyParticle(p, live);
                    times[p] = times[live];
                    ages[p] = ages[live];
                }
            }
            else
                ++p;
        }
        count = live;
        if (live == first)
        {
            // The batch produces nothing any more: the last batch takes its place.
            batches[b] = batches.back();
            batches.pop_back();
            // b stays put, so the batch moved into this slot is handled next. If the removed batch
            // was the last, the loop ends.
            continue;
        }
        ++b;
    }
    if (count == 0)
    {
        particles.Resize(0);
        return;
    }
    // The shape places and directs them all at once, as a live emission would; the group past the
    // last particle repeats it so that whole groups read values.
    for (size_t p = count; p < RoundUp4(count); ++p)
        particles.CopyParticle(p, count - 1);
    if (modules.shape.GetEnabled())
        modules.shape.Emit(particles, state.shapeScale, Matrix4x4f::identity, 0, count, true, uint32_t(count));
    // From here the particle count is the number of live particles. The padding slots lie beyond
    // it but within the capacity, so they can still be written.
    particles.Resize(count);
    if (modules.lights.GetEnabled())
        modules.lights.SelectParticles(particles, 0, count);
    // The last group's spare slots repeat the last particle.
    const size_t groups = RoundUp4(count) < particles.GetCapacity() ? RoundUp4(count) : particles.GetCapacity();
    // Done again after the shape, since the earlier copies don't hold what it gave the last
    // particle. The times and ages need the padding too, as the loop below reads them in fours.
    for (size_t p = count; p < groups; ++p)
    {
        particles.CopyParticle(p, count - 1);
        times[p] = times[count - 1];
        ages[p] = ages[count - 1];
    }
    const MinMaxCurveEvaluator speed(modules.initial.startSpeed);
    for (size_t group = 0; group < groups; group += 4)
    {
        alignas(16) float factors[4];
        // The random factor comes from each particle's own seed, so a particle keeps its start
        // speed from one regeneration to the next.
        _mm_store_ps(factors, speed.Evaluate4(_mm_loadu_ps(times.data() + group), ParticleRandom01x4(particles.randomSeed.data() + group, kParticleRandomStartSpeed)));
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t p = group + k;
            const float t = ages[p];
            for (int c = 0; c < 3; ++c)
            {
                // velocity holds the direction until this line scales it by the start speed. The
                // position then follows v·t + ½·g·t² and the velocity v + g·t: with v = 5, g = -10
                // and t = 1 the particle is back at its start, moving at -5. The position has to
                // use v from before gravity is added.
                const float v = factors[k] * particles.velocity[c][p];
                particles.position[c][p] += v * t + 0.5f * gravity[c] * t * t;
                particles.velocity[c][p] = v + gravity[c] * t;
            }
        }
    }
    // The rotation, velocity and force modules add their closed forms; then the sizes.
    if (modules.rotation.GetEnabled())
        modules.rotation.IntegrateOverAge(particles, modules.initial.randomizeRotationDirection);
    if (modules.velocity.GetEnabled())
        modules.velocity.UpdateProcedural(main, state, particles);
    if (modules.force.GetEnabled())
        modules.force.IntegrateOverAge(main, state, particles);
    UpdateSizeModules(data, particles, 0, particles.GetParticleCount());
}

// Pass the system's own longest lifetime as start; the result is then measured from the birth of
// the root particle. It is 0 without sub-emitters, so callers have to take the larger of the two.
float ParticleSystem::GetMaxSubEmitterLifetime(float start) const
{
    return MaxSubEmitterLifetime(*this, start, 0);
}

bool ParticleSystem::Prewarm(float& outDuration, float T)
{
    const ParticleSystemModules& modules = *m_Modules;
    const ParticleSystemMainState& main = *m_MainState;
    ParticleSystemRuntimeState& state = *m_State;
    const float L0 = modules.initial.GetMaxStartLifetime();
    const float D = LoadMainSetting(main.lengthInSec);
    const float step = GetParticleFrameTime().fixedDeltaTime;
    // A system that doesn't loop has emitted its last particle by D, and that one is dead by D +
    // L0. With D = 5 and L0 = 2, a T of 8 leaves nothing to show.
    if (!LoadMainSetting(main.looping) && T > D + L0)
        return false;
    float L = L0 > 0.0f ? L0 : 0.0f;
    if (modules.sub.GetEnabled())
    {
        const float deeper = GetMaxSubEmitterLifetime(L0);
        L = L0 > deeper ? L0 : deeper;
    }
    const float g = Remainder(T, step);
    float span = L + g;
    float m = T - L - g;
    // Without prewarm nothing exists before time 0. For T = 2 and L = 3 the span is cut to 2 and m
    // is raised from -1 to 0, so a negative m gets past here only with prewarm on.
    if (!LoadMainSetting(main.prewarm))
    {
        span = span < T ? span : T;
        m = m > 0.0f ? m : 0.0f;
    }
    // The floor keeps the division finite for a speed of zero. A span of 3 at speed 2 gives a
    // duration of 1.5.
    const float speed = LoadMainSetting(main.simulationSpeed) > 0.001f ? LoadMainSetting(main.simulationSpeed) : 0.001f;
    outDuration = span / speed;
    float sign = 1.0f;
    float r = m;
    // A start before time 0 is moved forward by whole loops: m = -1 with D = 5 becomes 4, and r
    // keeps the distance 1.
    if (m < 0.0f)
    {
        sign = -1.0f;
        r = -m;
        m = m + D * std::ceil(-m / D);
    }
    state.playbackTime = Remainder(m, D);

    EmissionState emission;
    emission.Init(main.randomSeed);
    // In single precision a small step can vanish in a large time: at 1048576 adding 0.02 changes
    // nothing, and the loop below would never end. Both ends are tested because the spacing of
    // floats grows with the value. On this return outDuration and playbackTime are already
    // written, but state.emission is not.
    if (!(m + step > m) || !((m + r) + step > m + r))
    {
        ErrorStringObject(kPrewarmPrecisionMessage, GetInstanceID());
        return false;
    }
    const EmissionModule& emitter = modules.emission;
    float c = m;
    const float end = m + r;
    while (end > c + 0.0001f)
    {
        const float n = c + step;
        if (emitter.GetEnabled())
        {
            emitter.ComputeEmissionCountOverDistance(emission, Vector3f(0.0f, 0.0f, 0.0f), std::fmod(n, D), step, D);
            // The count is thrown away; the calls are made for what they leave in the local
            // emission state. Times are wrapped by D, so a step over the loop's end passes a later
            // time smaller than the earlier one.
            uint32_t continuous = 0;
            emitter.ComputeEmissionCountOverTime(emission, continuous, std::fmod(c, D), std::fmod(n, D), D);
        }
        if (!(end > n + 0.0001f))
            break;
        c = n;
    }
    // Only the carry reaches the live state. After a start before time 0 its complement is taken:
    // a carry of 0.25 gives 0.7501 there and 0.2501 otherwise.
    state.emission.carry1 = sign > 0.0f ? emission.carry1 + 0.0001f : 1.0f - emission.carry1 + 0.0001f;
    return true;
}
