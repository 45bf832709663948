// The birth sub-emitters' scheduling: which parent particles emit into each birth sub-emitter in
// this step, and over which interval of their lives.
#include "Modules/ParticleSystem/SubModule.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"

#include <bit>
#include <cmath>
#include <cstdint>

// For each birth sub-emitter, finds the parent particles in [from, to) that are past the child's
// start delay and within its duration, and hands each to TriggerSubEmitters with its time
// interval. The random state is seeded anew for each pair of child and parent; the emission carry
// is what lasts between steps, kept in the parent container's accumulators where there is one for
// the child.
void SubModule::UpdateBirthEmission(ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, size_t to, float deltaTime)
{
    const size_t count = particles.GetParticleCount();
    if (to > count)
        to = count;
    for (int k = 0; k < context.birthSubEmitterCount; ++k)
    {
        const SubEmitterEntry& entry = context.birthSubEmitters[k];
        ParticleSystem* child = entry.emitter;
        if (child == nullptr || child == context.system)
            continue;
        const ParticleSystemMainState& childMain = child->GetMainState();
        // The child's own settings, which scripts store without waiting for this system's job.
        const float durationLimit = LoadMainSetting(childMain.looping) ? std::bit_cast<float>(0x7F7FFFFFu) : LoadMainSetting(childMain.lengthInSec);
        const EmissionModule& childEmission = child->GetModules().emission;
        const float rate = childEmission.rateOverTime.scalar + childEmission.rateOverDistance.scalar;
        const bool carried = k < ParticleSystemParticles::kMaxEmitAccumulators && k < particles.emitAccumulatorCount;
        for (size_t p = from; p < to; ++p)
        {
            // Drawn from the particle's own seed and a fixed offset, so a random start delay stays
            // the same for this parent from step to step.
            const float r = ParticleRandom01(particles.randomSeed[p] + kParticleRandomSubEmitterBirth);
            const float delay = childMain.startDelay.Evaluate(0.0f, r);
            const float age = particles.agePercent[p] * 0.01f;
            const float inverse = particles.invStartLifetime[p];
            // d is the time since the delay as a fraction of the parent's life, t the same in
            // seconds, tPrevious its value one step earlier. With a 2 s life (inverse 0.5), age 50
            // %, delay 0.4 s and a 0.1 s step: d = 0.5 - 0.2 = 0.3, t = 0.6 and tPrevious = (0.45
            // - 0.2) / 0.5 = 0.5.
            const float d = age - delay * inverse;
            const float t = d / inverse;
            const float tPrevious = (0.01f * (particles.agePercent[p] - 100.0f * deltaTime * inverse) - delay * inverse) / inverse;
            // The negated form also skips the particle when a value is NaN.
            if (!(d >= 0.0f && d < 1.0f && t < durationLimit))
                continue;
            SubEmitterRandom random;
            // Seeding comes first; carry0 is set after it in both branches below.
            ParticleSystem::SeedSubEmitterRandom(random, context, particles, p);
            if (carried)
                random.carry0 = particles.emitAccumulator[k][p];
            else
            {
                // Without an accumulator the carry is rebuilt from the total emitted so far: rate
                // 50 at t = 0.25 gives 12.5, so the carry is 0.5.
                const float emitted = rate * t;
                random.carry0 = emitted - std::floor(emitted);
            }
            ParticleSystem::TriggerSubEmitters(random, entry, context, particles, kSubEmitterBirth, k, p, tPrevious, t, d, durationLimit);
            // The next step goes on from this fraction. A parent outside the window does not get
            // here and keeps its old carry.
            if (carried)
                particles.emitAccumulator[k][p] = random.carry0;
        }
    }
}
