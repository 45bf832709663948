// Audio playables against the kit calls they make. The audio output's application to a 64-clip
// mixer tree without a topology change (one update walk: every clip's update and attenuation, the
// mixer's connection mix and audibility factor) against the same kit calls made directly in a loop,
// each taking the kit's lock, and the same calls under one batch as the walk makes them.
#include "bench/AudioBenchEngine.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/KitCallBatch.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableProcessLists.h"

#include <benchmark/benchmark.h>

#include <new>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kClips = 64;

double s_Now = 100.0;
double BenchNow() { return s_Now; }
void BenchSleep(double) {}
bool BenchHuman() { return false; }

// The manager on the manual output, and a playing graph: a mixer of 64 looping clips into an
// audio output, evaluated once on the kit's clock so that every group and channel exists.
class PlayableWorld
{
public:
    PlayableWorld() : m_Engine(kRate, kBlock, 128, 512, TimeManagerClock{BenchNow, BenchSleep, BenchHuman})
    {
        AudioManager& manager = GetAudioManager();
        m_Clip = m_Engine.Clip();
        if (GetDirectorManager() == nullptr)
            CreateDirectorManager();
        m_Graph = GetDirectorManager()->CreateGraph();
        PlayableGraph& graph = *m_Graph.Resolve();
        graph.SetTimeUpdateMode(0);
        graph.Play();
        GetDirectorManager()->ProcessCommands();
        m_Mixer = Add<AudioMixerPlayable>();
        m_Mixer->SetInputCount(kClips);
        for (int i = 0; i < kClips; ++i)
        {
            AudioClipPlayable* clip = Add<AudioClipPlayable>();
            clip->SetClip(m_Clip);
            clip->SetLooped(true);
            PlayableConnections::Connect(clip, -1, m_Mixer, i);
            m_Mixer->SetInputWeight(i, 1.0f / kClips);
            m_ClipPlayables.push_back(clip);
        }
        m_Output = CreateAudioPlayableOutput(graph, "bench");
        m_Output->SetSourcePlayable(m_Mixer);
        FMOD::System* system = manager.GetFMODSystem();
        AudioKit::StepManualOutput(system, 1, m_Mix.data());
        graph.IncrementFrameId();
        graph.EvaluateOutputs(kEvaluationUpdate, double(kBlock) / kRate, manager.GetDSPClock(), kRate, 0);
        graph.NotifyOutputsOfTopologyChange();
        m_Outputs.push_back(m_Output);
        AudioPlayableOutput::OnApplyFMOD(m_Outputs);
        manager.Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
        m_Mix.resize(size_t(kBlock) * 8);
        AudioKit::StepManualOutput(system, 1, m_Mix.data());
    }
    ~PlayableWorld()
    {
        GetDirectorManager()->DestroyGraph(m_Graph);
        GetDirectorManager()->ProcessCommands();
    }

    template<class T>
    T* Add()
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(T), 16);
        T* playable = new (memory) T();
        m_Graph.Resolve()->AddPlayable(*playable);
        return playable;
    }
    // The output prepared on the clock as the prepare pass leaves it.
    void Prepare()
    {
        PlayableFrameInfo frame = MakeFrameInfo(m_Graph.Resolve()->GetFrameId(), 0.0, GetAudioManager().GetDSPClock() + 1, kRate, kEvaluationUpdate, 0);
        m_Output->PrepareOutput(frame);
    }

    AudioBench::ManualAudioEngine m_Engine;
    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    AudioMixerPlayable* m_Mixer = nullptr;
    std::vector<AudioClipPlayable*> m_ClipPlayables;
    AudioPlayableOutput* m_Output = nullptr;
    dynamic_array<PlayableOutput*> m_Outputs{kMemTempAlloc};
    AudioClip* m_Clip = nullptr;
    std::vector<float> m_Mix = std::vector<float>(size_t(kBlock) * 8);
};

void BM_AudioOutputApplyWithoutTopologyChange(benchmark::State& state)
{
    PlayableWorld world;
    for (auto _ : state)
    {
        world.Prepare();
        AudioPlayableOutput::OnApplyFMOD(world.m_Outputs);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClips);
}
BENCHMARK(BM_AudioOutputApplyWithoutTopologyChange);

// The kit calls of one update walk, made directly; with batched, under one hold of the kit's lock
// as the output's walk makes them.
void IssueKitCallsDirectly(benchmark::State& state, bool batched)
{
    PlayableWorld world;
    std::vector<SoundChannelInstance*> channels;
    for (AudioClipPlayable* clip : world.m_ClipPlayables)
        channels.push_back(clip->GetChannel().GetInstance());
    FMOD::DSPConnection* connection = world.m_Mixer->GetDSPConnection();
    FMOD::ChannelGroup* group = world.m_Mixer->GetChannelGroup();
    const float weight = 1.0f / kClips;
    FMOD::System* system = batched ? GetAudioManager().GetFMODSystem() : nullptr;
    for (auto _ : state)
    {
        AudioKit::KitCallBatch batch(system);
        for (SoundChannelInstance* channel : channels)
        {
            if (channel == nullptr)
                continue;
            bool playing = false;
            channel->isPlaying(&playing);
            channel->set3DPanLevel(0.0f);
            channel->setPan(0.0f);
            FMOD_REVERB_CHANNELPROPERTIES props = {};
            channel->getReverbProperties(&props);
            props.Room = -10000;
            channel->setReverbProperties(&props);
            channel->isPlaying(&playing);
            channel->m_Volume = weight;
            channel->UpdateVolume();
        }
        if (connection != nullptr)
            connection->setMix(1.0f);
        if (group != nullptr)
            group->setAudibilityFactor(1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClips);
}

// The baseline: each call takes the kit's lock by itself.
void BM_AudioOutputKitCallsDirectBaseline(benchmark::State& state)
{
    IssueKitCallsDirectly(state, false);
}
BENCHMARK(BM_AudioOutputKitCallsDirectBaseline);

// The same calls under one batch: what the walk adds over the calls alone.
void BM_AudioOutputKitCallsDirectBatchedBaseline(benchmark::State& state)
{
    IssueKitCallsDirectly(state, true);
}
BENCHMARK(BM_AudioOutputKitCallsDirectBatchedBaseline);
}
