// The legacy particles' per-frame work: the animator's update of 16250 particles (colour blend,
// damping, forces, random force, velocity rotation, movement, growth, bounds) against a hand loop
// of the same arithmetic over the same records.
#include "Modules/ParticlesLegacy/ParticleAnimator.h"

#include "Runtime/Memory/Allocation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{
const float kDt = 0.016f;

void FillParticles(LegacyParticleArray& particles)
{
    LegacyParticle p;
    std::memset(&p, 0, sizeof(p));
    particles.resize_initialized(kMaxLegacyParticles, p);
    for (uint32_t i = 0; i < kMaxLegacyParticles; ++i)
    {
        LegacyParticle& q = particles[i];
        q.position = Vector3f(float(i % 97), float(i % 13), float(i % 7));
        q.velocity = Vector3f(1, 2, 3);
        q.size = 0.1f;
        // Lives far longer than the run: no particle dies, so every pass sees them all.
        q.energy = q.startEnergy = 1e9f;
        q.color = ColorRGBA32(255, 255, 255, 255);
    }
}

void SetUpAnimator(ParticleAnimator& animator)
{
    animator.damping = 0.9f;
    animator.force = Vector3f(0, -9.8f, 0);
    animator.rndForce = Vector3f(1, 1, 1);
    animator.worldRotationAxis = Vector3f(0, 0.5f, 0);
    animator.sizeGrow = 0.1f;
}

void BM_LegacyAnimatorUpdate(benchmark::State& state)
{
    ParticleAnimator* animator = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    SetUpAnimator(*animator);
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    LegacyParticleInfo info;
    info.useWorldSpace = true;
    info.maxEmitterParticleSize = 0.1f;
    info.maxEnergy = 3.0f;
    for (auto _ : state)
    {
        animator->UpdateAnimator(particles, info, kDt);
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
    KAVRI_DELETE(animator, kMemBaseObject);
}
BENCHMARK(BM_LegacyAnimatorUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the same steps written out over the same records, no object and no per-call set-up.
void BM_LegacyAnimatorHandLoop(benchmark::State& state)
{
    ParticleAnimator* animator = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    SetUpAnimator(*animator);
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    BoundsMinMax bounds = EmptyLegacyParticleBounds();
    LegacyRandom random(2);
    uint32_t keys[5];
    for (int k = 0; k < 5; ++k)
        std::memcpy(&keys[k], &animator->colorAnimation[4 - k], 4);
    for (auto _ : state)
    {
        const Vector3f forceStep = animator->force * kDt;
        const Vector3f axis = animator->worldRotationAxis * kDt;
        const float dampFactor = std::pow(animator->damping, kDt);
        const float growFactor = std::pow(1.0f + animator->sizeGrow, kDt);
        const Vector3f rndStep = animator->rndForce * kDt;
        bounds = EmptyLegacyParticleBounds();
        LegacyParticle* p = particles.data();
        for (size_t i = 0, n = particles.size(); i < n; ++i)
        {
            p[i].energy -= kDt;
            float t = 4.0f * p[i].energy / p[i].startEnergy;
            if (!(t < 3.99999f))
                t = 3.99999f;
            const int s = int(t);
            const uint32_t w = uint32_t((t - float(s)) * 255.0f + 0.5f);
            const uint32_t blended = BlendLegacyColorWords(keys[s], keys[s + 1], w);
            std::memcpy(&p[i].color, &blended, 4);
            Vector3f v = p[i].velocity * dampFactor + forceStep;
            const float r1 = random.NextFloat(), r2 = random.NextFloat(), r3 = random.NextFloat();
            v.z += rndStep.z * (1.0f - r1) - rndStep.z * r1;
            v.y += rndStep.y * (1.0f - r2) - rndStep.y * r2;
            v.x += rndStep.x * (1.0f - r3) - rndStep.x * r3;
            v = v + Cross(axis, v);
            p[i].velocity = v;
            p[i].position += v * kDt;
            p[i].size *= growFactor;
            GrowLegacyParticleBounds(bounds, p[i].position);
            p[i].rotation += p[i].angularVelocity * kDt;
        }
        benchmark::DoNotOptimize(particles.data());
        benchmark::DoNotOptimize(bounds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
    KAVRI_DELETE(animator, kMemBaseObject);
}
BENCHMARK(BM_LegacyAnimatorHandLoop)->Unit(benchmark::kMicrosecond);
} // namespace
