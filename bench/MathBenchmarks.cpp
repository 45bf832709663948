// Throughput of the math core: matrix products, point transforms, quaternion slerp and curve
// evaluation.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // The seed moves only the x translation and the quaternion's x, so different seeds give
    // different matrices with the same scale. The raw quaternion is not of unit length, hence
    // Normalize before SetTRS.
    Matrix4x4f SampleTransform(float seed)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(seed, 2.0f, -3.0f), Normalize(Quaternionf(0.1f * seed, 0.3f, -0.2f, 0.9f)), Vector3f(1.5f, 0.5f, 2.0f));
        return m;
    }

    // Keys lie one unit apart from time 0 to keyCount - 1. The slopes are computed once, after the
    // last key is in, because they depend on neighbouring keys.
    AnimationCurve SampleCurve(int keyCount)
    {
        AnimationCurve curve;
        for (int i = 0; i < keyCount; ++i)
            curve.AddKey(Keyframe(float(i), std::sin(float(i) * 0.7f)));
        curve.RecalculateAllSplineSlopes();
        curve.SetPreWrapMode(2);
        curve.SetPostWrapMode(2);
        return curve;
    }
}

static void BM_MathMatrixMultiply(benchmark::State& state)
{
    Matrix4x4f a = SampleTransform(1.0f), b = SampleTransform(2.0f), out;
    for (auto _ : state)
    {
        MultiplyMatrices4x4(a, b, out);
        benchmark::DoNotOptimize(out);
        // Makes the compiler treat memory as read and written here, so the stores into out cannot
        // be dropped or merged across passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathMatrixMultiply);

static void BM_MathMatrixMultiplyScalar(benchmark::State& state)
{
    Matrix4x4f a = SampleTransform(1.0f), b = SampleTransform(2.0f), out;
    for (auto _ : state)
    {
        // The inputs match those of BM_MathMatrixMultiply, so the two timings compare directly;
        // keep the seeds equal in both.
        MultiplyMatrices4x4Scalar(a, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathMatrixMultiplyScalar);

static void BM_MathTransformPoints1M(benchmark::State& state)
{
    const size_t count = 1000000;
    std::vector<Vector3f> input(count), output(count);
    // The three remainders keep coordinates small but varied: index 1000 gives (0, 1, 10).
    for (size_t i = 0; i < count; ++i)
        input[i] = Vector3f(float(i % 1000), float(i % 37), float(i % 11));
    Matrix4x4f m = SampleTransform(3.0f);
    for (auto _ : state)
    {
        TransformPointsPacked(m, input.data(), output.data(), count);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Counts points rather than calls, so the reported rate is per point.
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_MathTransformPoints1M)->Unit(benchmark::kMillisecond);

static void BM_MathQuaternionSlerp(benchmark::State& state)
{
    Quaternionf a = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Quaternionf b = Normalize(Quaternionf(-0.5f, 0.1f, 0.4f, 0.3f));
    float t = 0.0f;
    for (auto _ : state)
    {
        Quaternionf q = Slerp(a, b, t);
        benchmark::DoNotOptimize(q);
        // The test comes before the step, so one value just above 1 reaches Slerp before t returns
        // to 0.
        t = t > 1.0f ? 0.0f : t + 0.001f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathQuaternionSlerp);

// Playback: small forward steps that mostly hit the segment cache.
static void BM_MathCurveEvaluatePlayback(benchmark::State& state)
{
    AnimationCurve curve = SampleCurve(int(state.range(0)));
    float time = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(time));
        // Time is not reset: with 8 keys it passes the last key, at 7, after about 420 passes, and
        // the wrap mode governs from there.
        time += 0.0167f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathCurveEvaluatePlayback)->Arg(8)->Arg(256);

// Jumps across the curve: a segment search and a cache rebuild every time.
static void BM_MathCurveEvaluateRandomAccess(benchmark::State& state)
{
    AnimationCurve curve = SampleCurve(int(state.range(0)));
    const float length = float(state.range(0) - 1);
    uint32_t seed = 12345;
    for (auto _ : state)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, and the factor is 1/2^24, so time
        // stays in [0, length). With 8 keys, a shifted value of 8388608 gives 0.5 * 7 = 3.5.
        float time = float(seed >> 8) * (1.0f / 16777216.0f) * length;
        benchmark::DoNotOptimize(curve.Evaluate(time));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathCurveEvaluateRandomAccess)->Arg(8)->Arg(256);

static void BM_MathEulerToQuaternionAndBack(benchmark::State& state)
{
    Vector3f euler(0.3f, -0.9f, 1.7f);
    for (auto _ : state)
    {
        Quaternionf q = EulerToQuaternion(euler, kOrderZXY);
        benchmark::DoNotOptimize(QuaternionToEuler(q, kOrderZXY));
        // A changing input keeps the compiler from computing the conversion once outside the loop.
        euler.x += 0.001f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MathEulerToQuaternionAndBack);
