// The noise module's job record and its kernel over one job's range (inside the noise unit; the
// benchmarks time it against plain noise calls).
#pragma once

#include "Modules/ParticleSystem/CurlNoise.h"
#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Jobs/JobFence.h"

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

// Temporary memory of one call: on the stack below 2000 bytes, else under the temporary label
// (null when that fails); freed when it goes.
class NoiseTempBlock
{
public:
    explicit NoiseTempBlock(size_t bytes);
    ~NoiseTempBlock();
    NoiseTempBlock(const NoiseTempBlock&) = delete;
    NoiseTempBlock& operator=(const NoiseTempBlock&) = delete;
    void* Get() const { return m_Memory; }

private:
    static constexpr size_t kStackBytes = 2000;
    alignas(16) unsigned char m_Stack[kStackBytes];
    void* m_Memory;
};

// Runs entry on count records of recordSize bytes each: here when there is one or no job queue,
// else as one job group awaited here (the wait runs queued jobs itself).
void RunNoiseJobGroup(JobFunction entry, void* records, size_t recordSize, size_t count);

// The per-particle constants added to randomSeed for the module's values.
inline constexpr uint32_t kNoiseRandomStrength = 0x3EDCBA94u;
inline constexpr uint32_t kNoiseRandomPositionAmount = 0xB77CE39Au;
inline constexpr uint32_t kNoiseRandomRotationAmount = 0xA92BEDCBu;
inline constexpr uint32_t kNoiseRandomSizeAmount = 0x38683AAFu;

// One noise job: the particles [first, end) of one system.
struct CurlNoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* arrays;
    uint32_t first;
    uint32_t end;
    // The system's three offset draws; the field is shifted by 100 times them.
    float offsetX, offsetY, offsetZ;
    alignas(16) float dt[4];
    bool onCallingThread;
};

// The segment caches of one MinMaxCurve's two keyed curves, owned by one job so that concurrent
// jobs never share the curves' own caches.
struct MinMaxCurveEvaluationCache
{
    AnimationCurve::CurveCache minCache;
    AnimationCurve::CurveCache maxCache;

    void Init()
    {
        minCache.Invalidate();
        maxCache.Invalidate();
    }
};

// MinMaxCurve::Evaluate4 with the keyed fallback reading the given caches (max curve the second,
// min curve the first) instead of the curve's own.
inline __m128 Evaluate4WithCache(const MinMaxCurve& curve, const MinMaxCurveEvaluator& evaluator, MinMaxCurveEvaluationCache& cache, __m128 t,
    __m128 r)
{
    const MinMaxCurveEvaluationKind kind = evaluator.kind;
    if (kind != kMinMaxEvaluateCurveKeys && kind != kMinMaxEvaluateRandomBetweenCurveKeys)
        return evaluator.Evaluate4(t, r);
    alignas(16) float times[4];
    alignas(16) float hi[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float lo[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    _mm_store_ps(times, t);
    for (int k = 0; k < 4; ++k)
    {
        if (curve.maxCurve != nullptr)
            hi[k] = curve.maxCurve->curve.Evaluate(times[k], &cache.maxCache) * curve.scalar;
        if (kind == kMinMaxEvaluateRandomBetweenCurveKeys && curve.minCurve != nullptr)
            lo[k] = curve.minCurve->curve.Evaluate(times[k], &cache.minCache) * curve.scalar;
    }
    if (kind == kMinMaxEvaluateCurveKeys)
        return _mm_load_ps(hi);
    return LerpMinMax4(_mm_load_ps(lo), _mm_load_ps(hi), r);
}

// A curve as one job evaluates it: the prepared forms and the job's own caches.
struct NoiseJobCurve
{
    explicit NoiseJobCurve(const MinMaxCurve& c) : curve(c), evaluator(c) { cache.Init(); }
    __m128 Evaluate4(__m128 t, __m128 r) { return Evaluate4WithCache(curve, evaluator, cache, t, r); }
    // The constant and single-curve kinds read no random value: the kernel skips drawing it.
    bool UsesRandom() const
    {
        const MinMaxCurveEvaluationKind kind = evaluator.kind;
        return kind == kMinMaxEvaluateRandomBetweenScalars || kind == kMinMaxEvaluateRandomBetweenCurveForms || kind == kMinMaxEvaluateRandomBetweenCurveKeys;
    }

    const MinMaxCurve& curve;
    MinMaxCurveEvaluator evaluator;
    MinMaxCurveEvaluationCache cache;
};

template<int kDimension, bool kFractal, bool kSeparate>
void RunCurlNoiseKernel(const CurlNoiseJobData& job)
{
    const NoiseModule& m = *job.module;
    ParticleSystemParticles& p = *job.arrays;
    const float f = m.frequency > 1e-6f ? m.frequency : 1e-6f;
    const float invF = 1.0f / f;
    const __m128 damp = _mm_set1_ps(m.damping ? invF : 1.0f);
    const CurlNoiseParameters parameters{kDimension, f, kFractal ? m.octaves : 1, m.octaveScale, m.octaveMultiplier,
        {100.0f * job.offsetX, 100.0f * job.offsetY, 100.0f * job.offsetZ}, m.scrollOffset};
    NoiseJobCurve strengths[3] = {NoiseJobCurve(m.strength), NoiseJobCurve(kSeparate ? m.strengthY : m.strength),
        NoiseJobCurve(kSeparate ? m.strengthZ : m.strength)};
    NoiseJobCurve remaps[3] = {NoiseJobCurve(m.remap), NoiseJobCurve(kSeparate ? m.remapY : m.remap), NoiseJobCurve(kSeparate ? m.remapZ : m.remap)};
    NoiseJobCurve position(m.positionAmount);
    NoiseJobCurve rotation(m.rotationAmount);
    const bool rotate = m.rotationAmount.scalar != 0.0f;
    const bool strengthRandom = strengths[0].UsesRandom();
    const bool positionRandom = position.UsesRandom();
    const bool remapOn = m.remapEnabled;
    const __m128 dt = _mm_load_ps(job.dt);
    const __m128 ageScale = _mm_set1_ps(0.01f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 remapIn = _mm_set1_ps(0.5f * invF * 0.5f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 remapOut = _mm_set1_ps(2.0f * f);
    const __m128 degreesToHalfRadians = _mm_set1_ps(0.008726646f);
    for (size_t g = job.first; g < job.end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        const uint32_t* seeds = p.randomSeed.data() + g;
        __m128 s[3];
        if constexpr (kSeparate)
        {
            // x from the third draw, y the second, z the first.
            alignas(16) float draws[3][4];
            for (int k = 0; k < 4; ++k)
            {
                RandomState state;
                state.InitState(seeds[k] + kNoiseRandomStrength);
                for (int d = 0; d < 3; ++d)
                    draws[2 - d][k] = ParticleRandomWordToFloat(state.Get());
            }
            for (int c = 0; c < 3; ++c)
                s[c] = _mm_mul_ps(strengths[c].Evaluate4(t, _mm_load_ps(draws[c])), damp);
        }
        else
        {
            const __m128 r = strengthRandom ? ParticleRandom01x4(seeds, kNoiseRandomStrength) : _mm_setzero_ps();
            s[0] = _mm_mul_ps(strengths[0].Evaluate4(t, r), damp);
            s[1] = s[0];
            s[2] = s[0];
        }
        NoiseCoordinates at;
        for (int c = 0; c < 3; ++c)
            _mm_store_ps(at.c[c].v, _mm_load_ps(p.position[c].data() + g));
        NoiseCoordinates curl;
        SampleCurlNoise(curl, at, parameters);
        __m128 n[3];
        for (int c = 0; c < 3; ++c)
        {
            __m128 v = _mm_load_ps(curl.c[c].v);
            if (remapOn)
            {
                const __m128 x = _mm_min_ps(one, _mm_max_ps(zero, _mm_add_ps(_mm_mul_ps(v, remapIn), half)));
                v = _mm_mul_ps(remaps[c].Evaluate4(x, one), remapOut);
            }
            n[c] = _mm_mul_ps(v, s[c]);
        }
        const __m128 amount = position.Evaluate4(t, positionRandom ? ParticleRandom01x4(seeds, kNoiseRandomPositionAmount) : _mm_setzero_ps());
        const __m128 pushed[3] = {_mm_mul_ps(amount, n[0]), _mm_mul_ps(amount, n[1]), _mm_mul_ps(amount, n[2])};
        AddVector3x4ToArrays(p.animatedVelocity, g, pushed);
        if (rotate)
        {
            const __m128 k = _mm_mul_ps(_mm_mul_ps(degreesToHalfRadians, dt), rotation.Evaluate4(t, ParticleRandom01x4(seeds, kNoiseRandomRotationAmount)));
            for (int c = p.uses3DRotation ? 0 : 2; c < 3; ++c)
            {
                float* angle = p.rotation[c].data() + g;
                _mm_store_ps(angle, _mm_add_ps(_mm_load_ps(angle), _mm_mul_ps(k, n[c])));
            }
        }
        if (p.usesNoiseSum)
            for (int c = 0; c < 3; ++c)
            {
                float* sum = p.noiseSum[c].data() + g;
                _mm_store_ps(sum, _mm_add_ps(_mm_load_ps(sum), _mm_mul_ps(dt, n[c])));
            }
        if (p.usesNoiseImpulse)
            for (int c = 0; c < 3; ++c)
                _mm_store_ps(p.noiseImpulse[c].data() + g, n[c]);
    }
}
