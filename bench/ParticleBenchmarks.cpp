// The particle value types and storage: MinMaxCurve::Evaluate4 over 100,000 particles in each mode
// against a hand loop of the same arithmetic and against the keyed AnimationCurve, the kernels'
// own specialised loop, four-wide gradients against a hand loop over the baked gradient,
// CopyParticle and Reserve against memcpy of the same bytes, and the binding table's lookup
// against std::lower_bound.
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Divisible by 4, so the four-wide loops need no tail, and by 32, so MakeParticles reserves
// exactly this many.
const int kParticles = 100000;

// Input arrays of times t and random factors r, with an output array of the same length. The fixed
// seed gives the same values to each benchmark, which keeps their timings comparable.
struct alignas(16) Inputs
{
    std::vector<float> t, r, out;
    Inputs() : t(kParticles), r(kParticles), out(kParticles)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kParticles; ++i)
        {
            t[i] = unit(random);
            r[i] = unit(random);
        }
    }
};

// The curve of each benchmarked kind: 0 Scalar, 1 RandomBetweenScalars, 2 Curve (form),
// 3 RandomBetweenCurves (forms), 4 Curve without its form.
void MakeCurve(MinMaxCurve& curve, int kind)
{
    // Kinds 2 and 4 share a mode; they part at the end of this function, where kind 4 gives up its
    // polynomial form.
    const MinMaxCurveMode modes[] = {kMinMaxCurveScalar, kMinMaxCurveRandomBetweenScalars, kMinMaxCurveCurve, kMinMaxCurveRandomBetweenCurves, kMinMaxCurveCurve};
    curve.Reset(modes[kind], 2.0f);
    curve.minScalar = -1.0f;
    if (curve.UsesMaxCurve())
    {
        // Three keys make two segments, as many as the polynomial form can hold. The lower curve
        // further down gets by with one segment.
        const Keyframe keys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 3.0f), Keyframe(0.4f, 1.0f, 0.5f, -1.0f), Keyframe(1.0f, 0.2f, -2.0f, 0.0f)};
        curve.maxCurve->curve.Assign(keys, keys + 3);
        // The keys were replaced directly, so whatever the curve cached from the old ones has to
        // go before it is evaluated.
        curve.maxCurve->curve.InvalidateCache();
        if (curve.UsesMinCurve())
        {
            const Keyframe lower[2] = {Keyframe(0.0f, -0.5f, 0.0f, 1.0f), Keyframe(1.0f, 0.5f, 1.0f, 0.0f)};
            curve.minCurve->curve.Assign(lower, lower + 2);
            curve.minCurve->curve.InvalidateCache();
        }
        // The forms are computed from the keys, so this has to wait until both curves are filled.
        curve.RefreshPolynomialForms();
    }
    // Has to come after the refresh above, so that the curve ends up evaluated from its keys.
    if (kind == 4)
        curve.SetPolynomialFormsUsable(false);
}

// Indexed by the kind that MakeCurve takes; the order of the two lists must match.
const char* const kKindNames[] = {"Scalar", "RandomBetweenScalars", "CurveForm", "RandomBetweenCurveForms", "CurveKeys"};

void BM_ParticleCurveEvaluate4(benchmark::State& state)
{
    Inputs inputs;
    MinMaxCurve curve(kMemParticles);
    MakeCurve(curve, int(state.range(0)));
    state.SetLabel(kKindNames[state.range(0)]);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
            curve.Evaluate4(&inputs.t[i], &inputs.r[i], &inputs.out[i]);
        benchmark::DoNotOptimize(inputs.out.data());
        benchmark::ClobberMemory();
    }
    // Reports a rate per particle. The product is formed in 64 bits because 32 would overflow
    // after about 21,000 iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
// Both ends are included, so this runs the five kinds 0 to 4.
BENCHMARK(BM_ParticleCurveEvaluate4)->DenseRange(0, 4);

// How a module kernel evaluates: one evaluator made per call, the loop specialised for its kind.
template<MinMaxCurveEvaluationKind kKind>
void EvaluateRange(const MinMaxCurve& curve, const float* t, const float* r, float* out, int count)
{
    // With the kind a template argument, the choice is made at compile time and the loop carries
    // no mode test. count must be a multiple of 4, because each step reads and writes four
    // elements.
    const MinMaxCurveEvaluator evaluator(curve);
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps(out + i, evaluator.Evaluate4<kKind>(_mm_loadu_ps(t + i), _mm_loadu_ps(r + i)));
}

void BM_ParticleCurveKernelLoop(benchmark::State& state)
{
    Inputs inputs;
    MinMaxCurve curve(kMemParticles);
    MakeCurve(curve, int(state.range(0)));
    state.SetLabel(kKindNames[state.range(0)]);
    for (auto _ : state)
    {
        // The kind is tested once per pass over the arrays, so its cost is spread over 100,000
        // particles.
        switch (GetMinMaxCurveEvaluationKind(curve))
        {
            case kMinMaxEvaluateScalar: EvaluateRange<kMinMaxEvaluateScalar>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
            case kMinMaxEvaluateRandomBetweenScalars: EvaluateRange<kMinMaxEvaluateRandomBetweenScalars>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
            case kMinMaxEvaluateCurveForm: EvaluateRange<kMinMaxEvaluateCurveForm>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
            case kMinMaxEvaluateRandomBetweenCurveForms: EvaluateRange<kMinMaxEvaluateRandomBetweenCurveForms>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
            case kMinMaxEvaluateCurveKeys: EvaluateRange<kMinMaxEvaluateCurveKeys>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
            default: EvaluateRange<kMinMaxEvaluateRandomBetweenCurveKeys>(curve, inputs.t.data(), inputs.r.data(), inputs.out.data(), kParticles); break;
        }
        benchmark::DoNotOptimize(inputs.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCurveKernelLoop)->DenseRange(0, 3);

// The baselines: the same arithmetic written as a plain loop per element, both segments evaluated
// and one chosen so that random inputs cost no mispredicted branches.
inline float HandCubic(const TwoSegmentPolynomial& p, float t)
{
    // The first segment is a cubic in t itself, the second in the time since the split. With a
    // split at 0.4, t = 0.5 evaluates the second at x = 0.1 and pick is 1, which selects it; at
    // exactly 0.4 the first segment is used.
    const float* a = p.segment0;
    const float* b = p.segment1;
    const float x = t - p.splitTime;
    const float first = ((a[0] * t + a[1]) * t + a[2]) * t + a[3];
    const float second = ((b[0] * x + b[1]) * x + b[2]) * x + b[3];
    const float pick = t > p.splitTime ? 1.0f : 0.0f;
    return first + (second - first) * pick;
}

void BM_ParticleCurveHandLoop(benchmark::State& state)
{
    Inputs inputs;
    MinMaxCurve curve(kMemParticles);
    const int kind = int(state.range(0));
    MakeCurve(curve, kind);
    state.SetLabel(kKindNames[kind]);
    // Local copies let the compiler keep the values in registers, instead of loading them again
    // after each write through out.
    const float scalar = curve.scalar, minScalar = curve.minScalar;
    // The scalar kinds may have no curves, so they get zeroed polynomials, which their cases don't
    // read.
    const TwoSegmentPolynomial max = curve.maxCurve != nullptr ? curve.maxCurve->polynomial : TwoSegmentPolynomial{};
    const TwoSegmentPolynomial min = curve.minCurve != nullptr ? curve.minCurve->polynomial : TwoSegmentPolynomial{};
    const float* t = inputs.t.data();
    const float* r = inputs.r.data();
    float* out = inputs.out.data();
    for (auto _ : state)
    {
        // The switch stands outside the particle loops, so each loop is free of branches on the
        // kind and can be vectorized.
        switch (kind)
        {
            case 0:
                for (int i = 0; i < kParticles; ++i)
                    out[i] = scalar;
                break;
            case 1:
                for (int i = 0; i < kParticles; ++i)
                    out[i] = (scalar - minScalar) * r[i] + minScalar;
                break;
            case 2:
                for (int i = 0; i < kParticles; ++i)
                    out[i] = HandCubic(max, t[i]);
                break;
            // Kind 3 evaluates both curves at the same time and blends from the lower to the upper
            // by r: with values -0.5 and 1 and r = 0.5 the result is 0.25.
            default:
                for (int i = 0; i < kParticles; ++i)
                {
                    const float lo = HandCubic(min, t[i]);
                    out[i] = (HandCubic(max, t[i]) - lo) * r[i] + lo;
                }
                break;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCurveHandLoop)->DenseRange(0, 3);

// The strongest baseline: the same select and cubics written directly in SSE, the coefficients
// broadcast once before the loop.
void BM_ParticleCurveHandSimdLoop(benchmark::State& state)
{
    Inputs inputs;
    MinMaxCurve curve(kMemParticles);
    const int kind = int(state.range(0));
    MakeCurve(curve, kind);
    state.SetLabel(kKindNames[kind]);
    // Read without a null check, so this benchmark can run only for the kinds with an upper curve;
    // the registered range of 2 to 3 ensures that.
    const TwoSegmentPolynomial max = curve.maxCurve->polynomial;
    // For kind 2 the lower curve falls back to the upper one. Its coefficients are still
    // broadcast, but the loop doesn't use them.
    const TwoSegmentPolynomial min = curve.minCurve != nullptr ? curve.minCurve->polynomial : max;
    const __m128 split = _mm_set1_ps(max.splitTime), minSplit = _mm_set1_ps(min.splitTime);
    // a and b hold the upper curve's two segments, c and d the lower curve's, with one coefficient
    // repeated across the four lanes of each register.
    __m128 a[4], b[4], c[4], d[4];
    for (int i = 0; i < 4; ++i)
    {
        a[i] = _mm_set1_ps(max.segment0[i]);
        b[i] = _mm_set1_ps(max.segment1[i]);
        c[i] = _mm_set1_ps(min.segment0[i]);
        d[i] = _mm_set1_ps(min.segment1[i]);
    }
    // Horner's scheme with the highest power first, in the same order as HandCubic.
    const auto cubic = [](const __m128* k, __m128 x) {
        return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(k[0], x), k[1]), x), k[2]), x), k[3]);
    };
    const auto form = [&](const __m128* first, const __m128* second, __m128 s, __m128 t) {
        // The comparison sets a lane to all ones where t is past the split, and the masks then
        // pick v1 there and v0 elsewhere. With a split at 0.4 and lanes 0.1, 0.4, 0.5 and 0.9, the
        // first two take v0 and the last two v1. Computing both sides avoids a branch per lane.
        const __m128 beyond = _mm_cmpgt_ps(t, s);
        const __m128 v0 = cubic(first, t);
        const __m128 v1 = cubic(second, _mm_sub_ps(t, s));
        return _mm_or_ps(_mm_and_ps(beyond, v1), _mm_andnot_ps(beyond, v0));
    };
    const float* t = inputs.t.data();
    const float* r = inputs.r.data();
    float* out = inputs.out.data();
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
        {
            const __m128 time = _mm_loadu_ps(t + i);
            __m128 value = form(a, b, split, time);
            // kind doesn't change during the loop, so this branch is easily predicted and costs
            // little.
            if (kind == 3)
            {
                const __m128 lo = form(c, d, minSplit, time);
                value = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(value, lo), _mm_loadu_ps(r + i)), lo);
            }
            _mm_storeu_ps(out + i, value);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
// Starts at 2 because the scalar kinds have no curve to broadcast.
BENCHMARK(BM_ParticleCurveHandSimdLoop)->DenseRange(2, 3);

void BM_ParticleCurveAnimationCurveEvaluate(benchmark::State& state)
{
    Inputs inputs;
    MinMaxCurve curve(kMemParticles);
    MakeCurve(curve, 2);
    // Evaluation goes straight to the keys here, past MinMaxCurve, so the curve's scalar has to be
    // multiplied in by hand.
    const AnimationCurve& keys = curve.maxCurve->curve;
    const float scalar = curve.scalar;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
            inputs.out[i] = keys.Evaluate(inputs.t[i]) * scalar;
        benchmark::DoNotOptimize(inputs.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCurveAnimationCurveEvaluate);

Gradient SampleGradient()
{
    // The alpha key at 0.5 falls between the colour keys at 0.3 and 0.7, so the intervals of
    // colour and alpha don't line up.
    const GradientColorKey colors[4] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 0.7f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 4, alphas, 3);
    return gradient;
}

void BM_ParticleGradientEvaluateBlend4(benchmark::State& state)
{
    Inputs inputs;
    const Gradient gradient = SampleGradient();
    std::vector<ColorRGBA8> out(kParticles);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
            GradientEvaluateBlend4(gradient, &inputs.t[i], &out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleGradientEvaluateBlend4);

// The baseline: each particle looked up in the baked samples and its packed colour blended.
void BM_ParticleGradientBakedHandLoop(benchmark::State& state)
{
    Inputs inputs;
    BakedGradient baked;
    // Baking happens once, before timing, so the loop measures lookup and blending alone.
    BakeGradient(SampleGradient(), &baked);
    std::vector<uint32_t> out(kParticles);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float t = inputs.t[i];
            // Finds the interval from k - 1 to k that contains t. It starts at 1 so that k - 1
            // exists and stops at the last sample, so times beyond the end stay in the last
            // interval.
            int k = 1;
            while (k < baked.count - 1 && baked.times[k] < t)
                ++k;
            float f = (t - baked.times[k - 1]) * baked.invIntervals[k];
            // Times before the first or after the last sample take that sample's colour instead of
            // extrapolating.
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            const uint32_t a = baked.colors[k - 1], b = baked.colors[k];
            uint32_t color = 0;
            // Blends the four 8-bit channels one at a time. Adding 0.5 before the cast rounds to
            // nearest: 10 and 20 at f = 0.25 give 12.5, then 13. The largest sum is 255.5, which
            // truncates to 255, so nothing carries into the next channel.
            for (int c = 0; c < 32; c += 8)
            {
                const float lo = float((a >> c) & 0xFF), hi = float((b >> c) & 0xFF);
                color |= uint32_t(lo + (hi - lo) * f + 0.5f) << c;
            }
            out[i] = color;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleGradientBakedHandLoop);

// The caller owns the result and ends with Release. The optional arrays are switched on first, so
// that the storage compared by the copy and reserve benchmarks includes them.
ParticleSystemParticles* MakeParticles(int count)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
    particles->EnableAngularVelocity();
    particles->EnableSize();
    particles->SetEmitAccumulatorCount(2);
    // Rounds the capacity up to a multiple of 32: 100 would become 131 & ~31 = 128, while 100,000
    // stays as it is.
    particles->Reserve(size_t((count + 31) & ~31));
    particles->Resize(size_t(count));
    // Writing to the arrays here gives the copies defined bytes to read and brings the memory in
    // before timing starts.
    particles->ForEachPresentArray([](auto& array) { std::memset(static_cast<void*>(array.data()), 1, array.size() * sizeof(array[0])); });
    return particles;
}

// Removal's copy: the last particles into the first slots, one CopyParticle each.
void BM_ParticleCopyParticle(benchmark::State& state)
{
    const int count = kParticles;
    ParticleSystemParticles* particles = MakeParticles(count);
    for (auto _ : state)
    {
        // Slot 0 receives particle 99,999 and slot 49,999 receives particle 50,000. Sources and
        // destinations lie in separate halves, so no copy reads a slot written earlier in the same
        // pass.
        for (int i = 0; i < count / 2; ++i)
            particles->CopyParticle(size_t(i), size_t(count - 1 - i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (count / 2));
    particles->Release();
}
BENCHMARK(BM_ParticleCopyParticle);

// The same bytes with memcpy: per particle, the element of every array.
void BM_ParticleCopyParticleMemcpyBaseline(benchmark::State& state)
{
    const int count = kParticles;
    ParticleSystemParticles* particles = MakeParticles(count);
    // One base pointer and element size per present array. The pointers hold as long as the
    // particles are not resized, and nothing here does so before Release.
    std::vector<std::pair<uint8_t*, size_t>> arrays;
    particles->ForEachPresentArray([&](auto& array) { arrays.push_back({reinterpret_cast<uint8_t*>(array.data()), sizeof(array[0])}); });
    for (auto _ : state)
    {
        // Goes particle by particle and then through the arrays, so that memory is touched in the
        // same pattern as by one CopyParticle call after another.
        for (int i = 0; i < count / 2; ++i)
            for (const auto& array : arrays)
                std::memcpy(array.first + size_t(i) * array.second, array.first + size_t(count - 1 - i) * array.second, array.second);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (count / 2));
    particles->Release();
}
BENCHMARK(BM_ParticleCopyParticleMemcpyBaseline);

void BM_ParticleReserve(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Creating and releasing the particles is kept out of the timing. Each pass needs new
        // ones, because a second Reserve on the same object would find the room already there.
        state.PauseTiming();
        ParticleSystemParticles* particles = MakeParticles(kParticles);
        state.ResumeTiming();
        // Twice the reserved 100,000, so the storage has to grow.
        particles->Reserve(size_t(2 * kParticles));
        benchmark::ClobberMemory();
        state.PauseTiming();
        particles->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleReserve)->Unit(benchmark::kMicrosecond);

// The same bytes: a new block per array of twice the size and the particles copied into it.
void BM_ParticleReserveMemcpyBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ParticleSystemParticles* particles = MakeParticles(kParticles);
        std::vector<std::pair<const void*, size_t>> arrays;
        particles->ForEachPresentArray([&](auto& array) { arrays.push_back({array.data(), array.size() * sizeof(array[0])}); });
        // The list of blocks is sized before the clock resumes, so the timed part holds just the
        // allocations and copies.
        std::vector<void*> blocks(arrays.size());
        state.ResumeTiming();
        for (size_t a = 0; a < arrays.size(); ++a)
        {
            // Allocates twice the bytes but copies only the filled half, as a growing array would.
            // The blocks are freed further down under the same memory label.
            blocks[a] = KavriMallocAligned(2 * arrays[a].second, kMemParticles, 16, __FILE__, __LINE__);
            std::memcpy(blocks[a], arrays[a].first, arrays[a].second);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (void* block : blocks)
            KavriFree(block, kMemParticles);
        particles->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleReserveMemcpyBaseline)->Unit(benchmark::kMicrosecond);

// 308 paths, as many as the modules register.
class BenchBinding : public ParticleModulePropertyBinding
{
public:
    // The module number repeats every 21 entries, but the property number is unique, so no two
    // paths are equal: entry 25 is BenchModule4.property25.
    BenchBinding()
    {
        for (int i = 0; i < 308; ++i)
            paths.push_back("BenchModule" + std::to_string(i % 21) + ".property" + std::to_string(i));
    }
    // The entries are given pointers into the strings of paths, so that vector must not change
    // once properties have been registered from it.
    void RegisterProperties(EntryList& entries) const override
    {
        std::vector<Property> properties;
        for (const std::string& path : paths)
            properties.push_back(Property{path.c_str(), nullptr});
        RegisterPropertyList(entries, properties.data(), int(properties.size()));
    }
    // Values are stubs, as the benchmarks look up entries and don't read or write properties
    // through them.
    float GetFloatValue(ParticleSystem&, int) const override { return 0.0f; }
    void SetFloatValue(ParticleSystem&, int, float) const override {}
    std::vector<std::string> paths;
};

// A do-nothing animation module that lets the table be created without the real one. The fence is
// a member because GetAnimatorJobFence returns a reference that must outlive the call.
class BenchAnimationModule : public IAnimationModule
{
public:
    void RegisterCustomBinding(const TypeRecord*, int, IAnimationBinding*) override {}
    bool MapBonesToSkeleton(Component&, const uint32_t*, uint32_t, uint16_t*) override { return false; }
    JobFence& GetAnimatorJobFence(Component&) override { return fence; }
    JobFence fence;
};

// Sets up the global binding table for one benchmark and undoes it afterwards. It replaces
// process-wide state, so two of these must not exist at the same time.
struct BenchTable
{
    BenchTable()
    {
        // The slot's previous binding is kept so that the destructor can put it back.
        saved = GetParticleModulePropertyBinding(kParticleBindingClampVelocityModule);
        SetParticleModulePropertyBinding(kParticleBindingClampVelocityModule, &binding);
        SetAnimationModule(&module);
        // Runs after the binding and the module are in place, so that both are there while the
        // table is being built.
        ParticleSystemPropertyBindingTable::Create();
        const auto& entries = ParticleSystemPropertyBindingTable::Get()->GetEntries();
        std::mt19937 random(3);
        // Keys are drawn from the table's own entries, so each lookup has a match; the random
        // order keeps the access pattern from being sequential.
        for (int i = 0; i < 4096; ++i)
            keys.push_back(entries[random() % entries.size()].key);
    }
    ~BenchTable()
    {
        // The table goes first, while the binding and the module it was created with are still
        // installed. Both are members, so they outlive this body.
        ParticleSystemPropertyBindingTable::Destroy();
        SetAnimationModule(nullptr);
        SetParticleModulePropertyBinding(kParticleBindingClampVelocityModule, saved);
    }
    BenchBinding binding;
    BenchAnimationModule module;
    const ParticleModulePropertyBinding* saved;
    std::vector<int32_t> keys;
};

void BM_ParticleBindingTableLookup(benchmark::State& state)
{
    // Has to stay alive through the loop, since its destructor destroys the table that is used
    // below.
    BenchTable bench;
    const ParticleSystemPropertyBindingTable* table = ParticleSystemPropertyBindingTable::Get();
    for (auto _ : state)
        for (int32_t key : bench.keys)
            benchmark::DoNotOptimize(table->FindEntry(key));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bench.keys.size()));
}
BENCHMARK(BM_ParticleBindingTableLookup);

void BM_ParticleBindingTableLowerBoundBaseline(benchmark::State& state)
{
    BenchTable bench;
    const auto& entries = ParticleSystemPropertyBindingTable::Get()->GetEntries();
    for (auto _ : state)
    {
        for (int32_t key : bench.keys)
        {
            // Binary search needs the entries in ascending key order. It yields the first entry
            // whose key is not below the wanted one.
            const auto* found = std::lower_bound(entries.begin(), entries.end(), key,
                [](const ParticleSystemPropertyBindingTable::Entry& entry, int32_t wanted) { return entry.key < wanted; });
            // That entry may be the end or hold a larger key, so both are checked before it counts
            // as found, with the end first because it can't be dereferenced.
            benchmark::DoNotOptimize(found != entries.end() && found->key == key ? found : nullptr);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bench.keys.size()));
}
BENCHMARK(BM_ParticleBindingTableLowerBoundBaseline);
} // namespace
