// The velocity over lifetime and size over lifetime steps on 100,000 particles per kernel (0
// constant, 1 two constants, 2 curve through its forms, 3 two curves through their forms, 4 a
// five-key curve by its keys), each against a hand loop drawing the same random values in the same
// run.
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/SizeModule.h"
#include "Modules/ParticleSystem/VelocityModule.h"
#include "Runtime/Math/Random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace
{
// A single store of particles, built on first use, feeds both a module's Update and a hand-written
// loop. SetUpCurve turns the benchmark's argument, the kernel number, into a curve, and HandValue
// evaluates that curve for the hand loops, so the two functions have to change together. Nothing
// resets the store between iterations or benchmarks: the hand velocity loop adds to the animated
// velocities already there, while the hand size loop overwrites the sizes.
const size_t kCount = 100000;

struct BenchParticles
{
    BenchParticles() : p(ParticleSystemParticles::Create(kMemParticles))
    {
        // The size and speed modifier arrays are enabled first, so that they exist when the loop
        // below fills them.
        p->EnableSize();
        p->EnableSpeedModifier();
        p->Reserve(kCount);
        p->Resize(kCount);
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int c = 0; c < 3; ++c)
                p->animatedVelocity[c][i] = 0.0f;
            p->agePercent[i] = 100.0f * unit(random);
            // Multiplying by an odd constant is one-to-one modulo 2^32, so no two particles share
            // a seed.
            p->randomSeed[i] = uint32_t(i * 2654435761u);
            p->startSize[0][i] = 0.5f + unit(random);
            p->size[0][i] = 0.0f;
            p->speedModifier[i] = 1.0f;
        }
    }
    ~BenchParticles() { p->Release(); }
    ParticleSystemParticles* p;
};

// Callers fetch the store before their timed loop, so building it is not measured. They all write
// into the same arrays, and what one leaves behind the next one finds.
BenchParticles& Particles()
{
    static BenchParticles particles;
    return particles;
}

void SetUpCurve(MinMaxCurve& curve, int kernel, float scalar)
{
    // Indexed by the kernel number, so the entries must match the range 0 to 4 the benchmarks are
    // registered with. Kernels 2 and 4 share a mode and differ only in the keys set below.
    const MinMaxCurveMode modes[] = {kMinMaxCurveScalar, kMinMaxCurveRandomBetweenScalars, kMinMaxCurveCurve, kMinMaxCurveRandomBetweenCurves, kMinMaxCurveCurve};
    curve.Reset(modes[kernel], scalar);
    // The lower bound for kernel 1: with a scalar of 1 and a draw of 0.5 the value is 0.25 + 0.75
    // * 0.5 = 0.625.
    curve.minScalar = 0.25f;
    if (kernel == 4)
    {
        const Keyframe keys[5] = {Keyframe(0.0f, 0.0f, 0.0f, 0.0f), Keyframe(0.25f, 1.0f, 0.0f, 0.0f), Keyframe(0.5f, 0.2f, 0.0f, 0.0f),
            Keyframe(0.75f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 0.0f, 0.0f, 0.0f)};
        curve.GetOrCreateMaxCurve()->curve.Assign(keys, keys + 5);
        // The keys have just been replaced, so anything cached from the former ones has to go.
        curve.GetOrCreateMaxCurve()->curve.InvalidateCache();
    }
    // Comes last because the forms are derived from the curve's keys; refreshed any earlier, they
    // would describe the curve as it was before the five keys.
    curve.RefreshPolynomialForms();
}

// t is the age from 0 to 1 and r the particle's draw, which only kernels 1 and 3 use. The keyed
// curve is multiplied by the scalar here, while the polynomial forms are taken as they are.
inline float HandValue(int kernel, const MinMaxCurve& c, float t, float r)
{
    switch (kernel)
    {
        case 0: return c.scalar;
        case 1: return c.minScalar + (c.scalar - c.minScalar) * r;
        case 2: return c.maxCurve->polynomial.Evaluate(t);
        case 3:
        {
            const float lo = c.minCurve->polynomial.Evaluate(t), hi = c.maxCurve->polynomial.Evaluate(t);
            return lo + (hi - lo) * r;
        }
        default: return c.maxCurve->curve.Evaluate(t) * c.scalar;
    }
}

void SetUpVelocity(VelocityModule& module, int kernel)
{
    module.SetEnabled(true);
    SetUpCurve(module.x, kernel, 1.0f);
    SetUpCurve(module.y, kernel, 2.0f);
    SetUpCurve(module.z, kernel, 3.0f);
    SetUpCurve(module.speedModifier, kernel, 1.5f);
}

void BM_VelocityUpdate(benchmark::State& state)
{
    VelocityModule module(kMemParticles);
    SetUpVelocity(module, int(state.range(0)));
    ParticleSystemMainState main(kMemParticles);
    ParticleSystemRuntimeState runtime(kMemParticles);
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        module.Update(main, runtime, particles, 0, kCount);
        benchmark::DoNotOptimize(particles.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_VelocityUpdate)->DenseRange(0, 4);

// The same arithmetic a particle at a time: the axes' stream (z, y, x) and the speed modifier's draw.
void BM_VelocityHandLoop(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    VelocityModule module(kMemParticles);
    SetUpVelocity(module, kernel);
    ParticleSystemParticles& particles = *Particles().p;
    // Kernels 0, 2 and 4 need no random values, so their hand loop does not pay for the generator.
    const bool random = kernel == 1 || kernel == 3;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float t = particles.agePercent[i] * 0.01f;
            float r[3] = {0.0f, 0.0f, 0.0f};
            float m = 0.0f;
            if (random)
            {
                RandomState s;
                s.InitState(particles.randomSeed[i] + kParticleRandomVelocity);
                // The order of the draws decides which axis gets which value, so the loop must run
                // downwards. The low 23 bits are scaled to the range 0 to 1: 4194304 becomes about
                // 0.5.
                for (int a = 2; a >= 0; --a)
                    r[a] = float(s.Get() & 0x7FFFFFu) * 1.19209304e-7f;
                // Drawn from its own offset to the seed, apart from the stream of the axes.
                m = ParticleRandom01(particles.randomSeed[i] + kParticleRandomSpeedModifier);
            }
            // The axes accumulate while the speed modifier below is replaced: with kernel 0 each
            // iteration adds 1, 2 and 3 to the three axes.
            particles.animatedVelocity[0][i] += HandValue(kernel, module.x, t, r[0]);
            particles.animatedVelocity[1][i] += HandValue(kernel, module.y, t, r[1]);
            particles.animatedVelocity[2][i] += HandValue(kernel, module.z, t, r[2]);
            particles.speedModifier[i] = HandValue(kernel, module.speedModifier, t, m);
        }
        benchmark::DoNotOptimize(particles.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_VelocityHandLoop)->DenseRange(0, 4);

void BM_SizeUpdate(benchmark::State& state)
{
    SizeModule module(kMemParticles);
    SetUpCurve(module.curve, int(state.range(0)), 1.5f);
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        module.Update(particles, 0, kCount);
        benchmark::DoNotOptimize(particles.size[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_SizeUpdate)->DenseRange(0, 4);

void BM_SizeHandLoop(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    SizeModule module(kMemParticles);
    SetUpCurve(module.curve, kernel, 1.5f);
    ParticleSystemParticles& particles = *Particles().p;
    const bool random = kernel == 1 || kernel == 3;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float r = random ? ParticleRandom01(particles.randomSeed[i] + kParticleRandomSize) : 0.0f;
            const float f = HandValue(kernel, module.curve, particles.agePercent[i] * 0.01f, r);
            // Curve values below zero count as zero, so a size is never negative. A value of 1.5
            // on a start size of 0.5 gives 0.75.
            particles.size[0][i] = (f > 0.0f ? f : 0.0f) * particles.startSize[0][i];
        }
        benchmark::DoNotOptimize(particles.size[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_SizeHandLoop)->DenseRange(0, 4);
} // namespace
