// The colour, force and rotation passes on 100,000 particles, each against a hand loop of the same
// arithmetic in the same run: the colour buffer pass per gradient mode against a per-particle loop
// over a baked table, ForceModule::Update per kernel (with per-particle and with per-frame random
// values) and the rotation step against per-particle loops, and the force's closed form over age
// against stepping the same particles at 50 frames a second up to their age.
#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/ForceModule.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/RotationModule.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
const size_t kCount = 100000;

struct ColourForceParticles
{
    ColourForceParticles() : p(ParticleSystemParticles::Create(kMemParticles))
    {
        p->EnableAngularVelocity();
        p->Reserve(kCount);
        p->Resize(kCount);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                p->position[c][i] = 0.0f;
                p->velocity[c][i] = 4.0f * unit(random) - 2.0f;
                p->animatedVelocity[c][i] = 0.0f;
            }
            p->angularVelocity[2][i] = 0.0f;
            p->agePercent[i] = 100.0f * unit(random);
            p->invStartLifetime[i] = 0.5f;
            p->randomSeed[i] = uint32_t(i * 2654435761u);
            p->color[i] = ColorRGBA32(200, 180, 160, 255);
        }
    }
    ~ColourForceParticles() { p->Release(); }
    ParticleSystemParticles* p;
};

ColourForceParticles& Particles()
{
    static ColourForceParticles particles;
    return particles;
}

struct alignas(16) Buffer
{
    Buffer() : colors(kCount + 16) {}
    ColorRGBA32* data()
    {
        uintptr_t at = reinterpret_cast<uintptr_t>(colors.data());
        return reinterpret_cast<ColorRGBA32*>((at + 15) & ~uintptr_t(15));
    }
    std::vector<ColorRGBA32> colors;
};

void SetKeys(Gradient& gradient, int mode, float shift)
{
    const GradientColorKey colors[4] = {{ColorRGBAf(0, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 0.5f, 0, 1), 0.3f + shift}, {ColorRGBAf(0.2f, 0.2f, 1, 1), 0.7f},
        {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    gradient.SetKeys(colors, 4, alphas, 2);
    gradient.m_Mode = mode;
}

// 0 blend gradient, 1 fixed gradient, 2 two blend gradients, 3 one colour, 4 two colours; two
// gradients with 5 a fixed max and a blend min, 6 a blend max and a fixed min, 7 both fixed; a
// random time in one gradient with 8 a blend one and 9 a fixed one.
void SetUpColour(ColorModule& module, int mode)
{
    module.SetEnabled(true);
    const MinMaxGradientMode modes[] = {kMinMaxGradientOneGradient, kMinMaxGradientOneGradient, kMinMaxGradientRandomBetweenGradients,
        kMinMaxGradientOneColor, kMinMaxGradientRandomBetweenColors, kMinMaxGradientRandomBetweenGradients, kMinMaxGradientRandomBetweenGradients,
        kMinMaxGradientRandomBetweenGradients, kMinMaxGradientRandomFromGradient, kMinMaxGradientRandomFromGradient};
    module.gradient.SetMode(modes[mode]);
    module.gradient.minColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    module.gradient.maxColor = ColorRGBAf(0.9f, 0.8f, 0.7f, 1.0f);
    const bool maxFixed = mode == 1 || mode == 5 || mode == 7 || mode == 9;
    const bool minFixed = mode == 6 || mode == 7;
    SetKeys(*module.gradient.GetOrCreateMaxGradient(), maxFixed ? kGradientModeFixed : kGradientModeBlend, 0.0f);
    SetKeys(*module.gradient.GetOrCreateMinGradient(), minFixed ? kGradientModeFixed : kGradientModeBlend, 0.1f);
}
const int kColourSetUps = 10;

void BM_ColorModuleBuffer(benchmark::State& state)
{
    ColorModule module(kMemParticles);
    SetUpColour(module, int(state.range(0)));
    ParticleSystemParticles& particles = *Particles().p;
    Buffer buffer;
    ColorRGBA32* colors = buffer.data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            colors[i] = particles.color[i];
        module.ApplyToColorBuffer(particles, colors);
        benchmark::DoNotOptimize(colors);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ColorModuleBuffer)->DenseRange(0, kColourSetUps - 1);

inline uint8_t Lerp8(int a, int b, int w)
{
    return uint8_t(a + (((b - a) * w + 128) >> 8));
}

inline ColorRGBA32 Unpack(uint32_t word)
{
    return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
}

inline uint8_t Multiply(int o, int c)
{
    const int p = o * c + 128;
    return uint8_t((p + (p >> 8)) >> 8);
}

inline ColorRGBA32 LookupBlend(const BakedGradient& table, float t)
{
    int k = 1;
    while (k < table.count - 1 && !(t < table.times[k]))
        ++k;
    const float local = std::fmin(1.0f, std::fmax(0.0f, t - table.times[k - 1]));
    const float w = local * table.invIntervals[k] * 255.0f;
    const int u = w < 255.0f ? (w > 0.0f ? int(w) : 0) : 255;
    const ColorRGBA32 a = Unpack(table.colors[k - 1]), b = Unpack(table.colors[k]);
    return ColorRGBA32(Lerp8(a.r, b.r, u), Lerp8(a.g, b.g, u), Lerp8(a.b, b.b, u), Lerp8(a.a, b.a, u));
}

inline ColorRGBA32 LookupFixed(const BakedGradient& table, float t)
{
    int k = 0;
    while (k < table.count - 1 && !(t < table.times[k]))
        ++k;
    return Unpack(table.colors[k]);
}

// The same work per particle over tables baked once: look up, blend, multiply.
void BM_ColorHandLoop(benchmark::State& state)
{
    const int mode = int(state.range(0));
    ColorModule module(kMemParticles);
    SetUpColour(module, mode);
    BakedGradient tables[2];
    module.gradient.BuildFastGradients(tables);
    const ColorRGBA32 maxColor = ToColorRGBA8(module.gradient.maxColor), minColor = ToColorRGBA8(module.gradient.minColor);
    ParticleSystemParticles& particles = *Particles().p;
    Buffer buffer;
    ColorRGBA32* colors = buffer.data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const ColorRGBA32 o = particles.color[i];
            const float t = particles.agePercent[i] * 0.01f;
            ColorRGBA32 c;
            if (mode == 0)
                c = LookupBlend(tables[0], t);
            else if (mode == 1)
                c = LookupFixed(tables[0], t);
            else if (mode == 3)
                c = maxColor;
            else if (mode >= 8)
            {
                const float r = ParticleRandom01(particles.randomSeed[i] + kParticleRandomColor);
                c = mode == 8 ? LookupBlend(tables[0], r) : LookupFixed(tables[0], r);
            }
            else
            {
                const int f = int(ParticleRandom01(particles.randomSeed[i] + kParticleRandomColor) * 255.0f);
                const bool twoGradients = mode != 4;
                const bool maxFixed = mode == 5 || mode == 7, minFixed = mode == 6 || mode == 7;
                const ColorRGBA32 a = twoGradients ? (minFixed ? LookupFixed(tables[1], t) : LookupBlend(tables[1], t)) : minColor;
                const ColorRGBA32 b = twoGradients ? (maxFixed ? LookupFixed(tables[0], t) : LookupBlend(tables[0], t)) : maxColor;
                c = ColorRGBA32(Lerp8(a.r, b.r, f), Lerp8(a.g, b.g, f), Lerp8(a.b, b.b, f), Lerp8(a.a, b.a, f));
            }
            colors[i] = ColorRGBA32(Multiply(o.r, c.r), Multiply(o.g, c.g), Multiply(o.b, c.b), Multiply(o.a, c.a));
        }
        benchmark::DoNotOptimize(colors);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ColorHandLoop)->DenseRange(0, kColourSetUps - 1);

// 0 constant, 1 two constants, 2 curve (forms), 3 two curves (forms), 4 exact (a five-key curve).
void SetUpForce(ForceModule& module, int kernel)
{
    module.SetEnabled(true);
    const MinMaxCurveMode modes[] = {kMinMaxCurveScalar, kMinMaxCurveRandomBetweenScalars, kMinMaxCurveCurve, kMinMaxCurveRandomBetweenCurves, kMinMaxCurveCurve};
    MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
    for (int a = 0; a < 3; ++a)
    {
        MinMaxCurve& curve = *axes[a];
        curve.Reset(modes[kernel], 1.0f + float(a));
        curve.minScalar = -1.0f;
        if (kernel == 4)
        {
            const Keyframe keys[5] = {Keyframe(0.0f, 0.0f, 0.0f, 0.0f), Keyframe(0.25f, 1.0f, 0.0f, 0.0f), Keyframe(0.5f, -1.0f, 0.0f, 0.0f),
                Keyframe(0.75f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 0.0f, 0.0f, 0.0f)};
            curve.GetOrCreateMaxCurve()->curve.Assign(keys, keys + 5);
            curve.GetOrCreateMaxCurve()->curve.InvalidateCache();
        }
        curve.RefreshPolynomialForms();
    }
}

// ForceModule::Update over every particle, with per-particle or per-frame random values.
void RunForceUpdate(benchmark::State& state, bool perFrame)
{
    ForceModule module(kMemParticles);
    SetUpForce(module, int(state.range(0)));
    module.randomizePerFrame = perFrame;
    module.ResetRandom(12345u);
    ParticleSystemMainState main(kMemParticles);
    ParticleSystemRuntimeState runtime(kMemParticles);
    ParticleSystemParticles& particles = *Particles().p;
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        module.Update(main, runtime, particles, 0, kCount, steps);
        benchmark::DoNotOptimize(particles.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
void BM_ForceUpdate(benchmark::State& state)
{
    RunForceUpdate(state, false);
}
BENCHMARK(BM_ForceUpdate)->DenseRange(0, 4);

// The three per-particle random values of the force, by the scalar rule (x from the third).
inline void ForceRandoms(uint32_t seed, float out[3])
{
    RandomState s;
    s.InitState(seed + kParticleRandomForce);
    for (int i = 2; i >= 0; --i)
        out[i] = float(s.Get() & 0x7FFFFFu) * 1.19209304e-7f;
}

// One axis's force by the kernel's rule, r its random value.
inline float HandForce(int kernel, const MinMaxCurve& c, float t, float r)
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

void BM_ForceHandLoop(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    ForceModule module(kMemParticles);
    SetUpForce(module, kernel);
    ParticleSystemParticles& particles = *Particles().p;
    const MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float t = particles.agePercent[i] * 0.01f;
            float r[3] = {0.0f, 0.0f, 0.0f};
            if (kernel == 1 || kernel == 3)
                ForceRandoms(particles.randomSeed[i], r);
            for (int a = 0; a < 3; ++a)
                particles.velocity[a][i] += HandForce(kernel, *axes[a], t, r[a]) * 0.02f;
        }
        benchmark::DoNotOptimize(particles.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ForceHandLoop)->DenseRange(0, 4);

// The per-frame variants: the same kernels with randomizePerFrame, so every group steps the
// module's stream three times (x, y, z) whatever the kernel.
void BM_ForceUpdatePerFrame(benchmark::State& state)
{
    RunForceUpdate(state, true);
}
BENCHMARK(BM_ForceUpdatePerFrame)->DenseRange(0, 4);

// Four scalar generators from the module's stream, particle i drawing from generator i % 4: three
// draws for each particle, x first.
void BM_ForceHandLoopPerFrame(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    ForceModule module(kMemParticles);
    SetUpForce(module, kernel);
    module.ResetRandom(12345u);
    RandomState lanes[4] = {module.random.GetLane(0), module.random.GetLane(1), module.random.GetLane(2), module.random.GetLane(3)};
    ParticleSystemParticles& particles = *Particles().p;
    const MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float t = particles.agePercent[i] * 0.01f;
            RandomState& lane = lanes[i & 3];
            float r[3];
            for (int a = 0; a < 3; ++a)
                r[a] = lane.GetFloat();
            for (int a = 0; a < 3; ++a)
                particles.velocity[a][i] += HandForce(kernel, *axes[a], t, r[a]) * 0.02f;
        }
        benchmark::DoNotOptimize(particles.velocity[0].data());
        benchmark::DoNotOptimize(lanes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ForceHandLoopPerFrame)->DenseRange(0, 4);

// 0 constant, 1 curve (forms).
void SetUpRotation(RotationModule& module, int kernel)
{
    module.SetEnabled(true);
    if (kernel == 1)
    {
        module.curve.Reset(kMinMaxCurveCurve, 2.0f);
        module.curve.RefreshPolynomialForms();
    }
}

void BM_RotationUpdate(benchmark::State& state)
{
    RotationModule module(kMemParticles);
    SetUpRotation(module, int(state.range(0)));
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        module.UpdateAngularVelocity(particles, 0.5f, 0, kCount);
        benchmark::DoNotOptimize(particles.angularVelocity[2].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_RotationUpdate)->DenseRange(0, 1);

void BM_RotationHandLoop(benchmark::State& state)
{
    const int kernel = int(state.range(0));
    RotationModule module(kMemParticles);
    SetUpRotation(module, kernel);
    ParticleSystemParticles& particles = *Particles().p;
    float* out = particles.angularVelocity[2].data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const float sign = 0.5f < ParticleRandom01(particles.randomSeed[i] + kParticleRandomRotationSign) ? 1.0f : -1.0f;
            const float value = kernel == 0 ? module.curve.scalar : module.curve.maxCurve->polynomial.Evaluate(particles.agePercent[i] * 0.01f);
            out[i] += value * sign;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_RotationHandLoop)->DenseRange(0, 1);

// The closed form for the force in curve form over every particle's age.
void BM_ForceIntegrateOverAge(benchmark::State& state)
{
    ForceModule module(kMemParticles);
    SetUpForce(module, 2);
    ParticleSystemMainState main(kMemParticles);
    ParticleSystemRuntimeState runtime(kMemParticles);
    ParticleSystemParticles& particles = *Particles().p;
    for (auto _ : state)
    {
        module.IntegrateOverAge(main, runtime, particles);
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ForceIntegrateOverAge);

// The same particles stepped at 50 frames a second from birth to their age (a 2 s life: 50 steps
// on average), velocity by the force step and position by the velocity.
void BM_ForceStepToAge(benchmark::State& state)
{
    ForceModule module(kMemParticles);
    SetUpForce(module, 2);
    ParticleSystemMainState main(kMemParticles);
    ParticleSystemRuntimeState runtime(kMemParticles);
    ParticleSystemParticles& particles = *Particles().p;
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        // Ages are uniform over the life, so the number still stepping falls by one hundredth a
        // frame; each frame takes the force step and the position step of the live ones.
        for (int frame = 0; frame < 100; ++frame)
        {
            const size_t live = size_t(double(kCount) * (1.0 - double(frame) / 100.0)) & ~size_t(3);
            module.Update(main, runtime, particles, 0, live, steps);
            for (int c = 0; c < 3; ++c)
                for (size_t i = 0; i < live; ++i)
                    particles.position[c][i] += particles.velocity[c][i] * 0.02f;
        }
        benchmark::DoNotOptimize(particles.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_ForceStepToAge);
} // namespace
