// A native plug-in's process through the effect adaptor (the kit's read callback: the state looked
// up from the unit, refreshed from the shared state, the plug-in called) against calling the
// plug-in's process directly, on one block of 1024 stereo frames of our test plug-in's gain.
#include "KavriAudioTestPlugins.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <vector>

namespace
{
constexpr unsigned kPluginFrames = 1024;
constexpr int kPluginChannels = 2;

// The lambda runs once, on the first call, and its result is kept, a null one included, so a
// failed load is not tried again. The library is left open, which keeps the definition and its
// function pointers valid.
const AudioEffectDefinition* GainDefinition()
{
    static const AudioEffectDefinition* s_Gain = [] {
        void* library = dlopen(KAVRI_AUDIO_EFFECT_TEST_PLUGIN, RTLD_NOW);
        if (library == nullptr)
            return static_cast<const AudioEffectDefinition*>(nullptr);
        auto entry = reinterpret_cast<int (*)(void***)>(dlsym(library, "KavriGetAudioEffectDefinitions"));
        void** definitions = nullptr;
        // The entry point returns a count and hands back an array. A missing symbol or a count of
        // zero gives null, which both benchmarks report as skipped.
        return entry != nullptr && entry(&definitions) > 0 ? static_cast<const AudioEffectDefinition*>(definitions[0]) : nullptr;
    }();
    return s_Gain;
}

FMOD::System* PluginSystem()
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    unsigned int handle = 0;
    system->registerOutput(AudioKit::GetManualOutputDescription(), &handle);
    system->setOutputByPlugin(handle);
    // Set before init, and equal to the frame count passed to the read callback below.
    system->setDSPBufferSize(kPluginFrames, 4);
    system->init(32, FMOD_INIT_NORMAL, nullptr);
    return system;
}

void PluginProcessThroughTheAdaptor(benchmark::State& state)
{
    const AudioEffectDefinition* gain = GainDefinition();
    if (gain == nullptr)
    {
        state.SkipWithError("the test plug-in did not load");
        return;
    }
    FMOD::System* system = PluginSystem();
    AudioEffectWrapper wrapper;
    wrapper.SetDefinition(*gain);
    FMOD::DSP* unit = wrapper.Instantiate(system, nullptr, nullptr, nullptr, nullptr);
    unit->setParameter(0, 0.5f);
    // The callback is called here without a running mix, so the state it takes is put together by
    // hand from the unit and its effect state.
    FMOD_DSP_STATE dspState{reinterpret_cast<FMOD_DSP*>(unit), GetAudioEffectStateOfUnit(unit)};
    const FMOD_DSP_READCALLBACK read = wrapper.GetDescription()->read;
    // Interleaved samples: 1,024 frames times 2 channels is 2,048 floats in each buffer.
    std::vector<float> in(kPluginFrames * kPluginChannels, 0.25f), out(in.size());
    for (auto _ : state)
    {
        read(&dspState, in.data(), out.data(), kPluginFrames, kPluginChannels, kPluginChannels);
        // These two calls keep the compiler from dropping the writes to out, which nothing else
        // here reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The unit was made on this system, so it is released first.
    unit->release();
    system->release();
}
BENCHMARK(PluginProcessThroughTheAdaptor);

void PluginProcessCalledDirectly(benchmark::State& state)
{
    const AudioEffectDefinition* gain = GainDefinition();
    if (gain == nullptr)
    {
        state.SkipWithError("the test plug-in did not load");
        return;
    }
    AudioEffectState effect{};
    effect.structSize = 80;
    // create comes before the parameter is set, and release after the last process call; no kit
    // system or unit takes part here.
    gain->create(&effect);
    // Parameter 0 at 0.5, as in the adaptor benchmark, so both runs do the same work on the same
    // input.
    gain->setFloatParameter(&effect, 0, 0.5f);
    std::vector<float> in(kPluginFrames * kPluginChannels, 0.25f), out(in.size());
    for (auto _ : state)
    {
        gain->process(&effect, in.data(), out.data(), kPluginFrames, kPluginChannels, kPluginChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    gain->release(&effect);
}
BENCHMARK(PluginProcessCalledDirectly);
}
