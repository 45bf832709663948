// Audio mixer benchmarks: the evaluation of a 256-parameter snapshot blend against a hand
// interpolation loop, and the capture sink's process against copying the block by hand (into the
// capture buffer and on to the output, the two copies a capture makes).
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Has to be even, since BlendWorld makes one group for every two parameters.
constexpr uint32_t kParameters = 256;

// The runtime's parameter arrays over a constant of 128 groups (two parameters each), blending
// two snapshots; no kit is needed to evaluate parameters.
struct BlendWorld
{
    BlendWorld()
    {
        AudioMixerGraphDescription d;
        // Group 0 is the root with parent -1, and the other 127 are its direct children. The GUIDs
        // count from 1, so each group has its own.
        for (uint32_t g = 0; g < kParameters / 2; ++g)
            d.groups.push_back({"G", g == 0 ? -1 : 0, false, false, false, GUID(g + 1, 0, 0, 0)});
        AudioMixerGraphDescription::Snapshot a{"A", {}, {}, GUID()}, b{"B", {}, {}, GUID()};
        // The two snapshots get different patterns. For parameter 50, A holds -(50 % 40) = -10 and
        // B holds -(350 % 60) = -50.
        for (uint32_t p = 0; p < kParameters; ++p)
        {
            a.values.push_back({p, -float(p % 40)});
            b.values.push_back({p, -float((p * 7) % 60)});
        }
        d.snapshots = {a, b};
        constant = BuildAudioMixerConstant(d, allocator);
        // Clears all fields, so those not set below are zero. It has to come before the
        // assignments, which it would otherwise wipe out.
        std::memset(&runtime, 0, sizeof(runtime));
        runtime.constant = constant;
        runtime.parameterCount = kParameters;
        previous.assign(kParameters, 0.0f);
        current.assign(kParameters, 0.0f);
        target.assign(kParameters, 0.0f);
        for (uint32_t p = 0; p < kParameters; ++p)
        {
            previous[p] = constant->snapshots[0].values[p];
            // The target is itself a mix, 30% of A and 70% of B. For parameter 50 that is 0.3 *
            // -10 + 0.7 * -50 = -38.
            target[p] = 0.3f * constant->snapshots[0].values[p] + 0.7f * constant->snapshots[1].values[p];
        }
        // The runtime holds bare pointers into the three vectors, so these must not be resized
        // from here on.
        runtime.previousValues = previous.data();
        runtime.currentValues = current.data();
        runtime.targetValues = target.data();
        runtime.blending = true;
        runtime.transitionProgress = 0.4f;
    }
    // The constant goes back to the allocator that built it, which is still alive because members
    // are destroyed after this body.
    ~BlendWorld() { DestroyAudioMixerConstant(constant, allocator); }

    MemLabelAllocatorAdapter allocator{kMemAudio};
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime runtime;
    std::vector<float> previous, current, target;
};

void MixerSnapshotBlend(benchmark::State& state)
{
    BlendWorld world;
    for (auto _ : state)
    {
        // The progress climbs in steps of 0.01 to about 0.9 and then returns to 0.1. It stays
        // below 1, so no iteration sees a finished transition.
        world.runtime.transitionProgress = world.runtime.transitionProgress < 0.9f ? world.runtime.transitionProgress + 0.01f : 0.1f;
        EvaluateAudioMixerParameters(world.runtime);
        benchmark::DoNotOptimize(world.current.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MixerSnapshotBlend);

void HandSnapshotBlend(benchmark::State& state)
{
    BlendWorld world;
    float t = 0.4f;
    for (auto _ : state)
    {
        t = t < 0.9f ? t + 0.01f : 0.1f;
        const float* start = world.previous.data();
        const float* target = world.target.data();
        float* current = world.current.data();
        // For parameter 50, with start -10, target -38 and t = 0.5, the result is -10 + 0.5 * -28
        // = -24.
        for (uint32_t i = 0; i < kParameters; ++i)
            current[i] = start[i] + t * (target[i] - start[i]);
        benchmark::DoNotOptimize(world.current.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(HandSnapshotBlend);

constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;

void MixerCaptureSink(benchmark::State& state)
{
    // The capture buffer holds 64 blocks: 2,048 floats each, 131,072 in all.
    std::vector<float> in(kFrames * kChannels, 0.25f), out(in.size()), captured(in.size() * 64);
    AudioMixerSinkTarget target{captured.data(), uint32_t(captured.size()), false};
    AudioMixerSink sink;
    // The sink keeps a pointer to the local target, which therefore has to outlive the loop.
    sink.target.store(&target);
    AudioEffectState effect{};
    effect.effectData = &sink;
    for (auto _ : state)
    {
        // Starts the buffer again once it is full, so the sink has room to capture.
        // HandCaptureCopy does the same with its own counter.
        if (sink.written.load(std::memory_order_relaxed) >= captured.size())
            sink.written.store(0, std::memory_order_relaxed);
        ProcessAudioMixerCaptureSink(&effect, in.data(), out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MixerCaptureSink);

void HandCaptureCopy(benchmark::State& state)
{
    std::vector<float> in(kFrames * kChannels, 0.25f), out(in.size()), captured(in.size() * 64);
    size_t written = 0;
    for (auto _ : state)
    {
        if (written >= captured.size())
            written = 0;
        // The block size divides the buffer size exactly, so written reaches the end without
        // passing it, and this copy stays within captured.
        std::memcpy(captured.data() + written, in.data(), in.size() * sizeof(float));
        written += in.size();
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(HandCaptureCopy);
}
