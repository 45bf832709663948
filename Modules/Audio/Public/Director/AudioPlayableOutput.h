// The output that hands a tree of audio playables to the kit: after each evaluation with a clock,
// its process function maps the tree onto channel groups under the target source's dry group (or
// the manager's "NoFX_UseVol"), applies the weights and lets every clip playable start, restart or
// pause its channel on the frame's DSP clock.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/PlayableOutput.h"

#include <cstdint>

class AudioSource;

inline constexpr char kAudioOutputNoSystemMessage[] = "AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.";

class AudioPlayableOutput : public PlayableOutput
{
public:
    AudioPlayableOutput(PlayableGraph* graph, uint32_t nameHash) : PlayableOutput(graph, nameHash) {}

    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    int32_t GetOutputKind() const override { return kPlayableOutputAudio; }
    void RegisterProcessFunctions(PlayableProcessLists& lists) override;
    void OnTopologyChanged() override { m_NeedsRebuild = true; }
    void PrepareOutput(PlayableFrameInfo& frame) override;

    // The next application rebuilds the channel groups under the new target.
    void SetTarget(AudioSource* source);
    void SetTargetInstanceID(int32_t instanceID);
    AudioSource* GetTarget() const;
    int32_t GetTargetInstanceID() const { return m_Target; }
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    uint64_t GetDSPClock() const { return m_DSPClock; }
    uint32_t GetOutputSampleRate() const { return m_OutputSampleRate; }

    // The process function of phase 5, with every audio output of the evaluated graphs.
    static void OnApplyFMOD(dynamic_array<PlayableOutput*>& outputs);

private:
    void ClearFrame()
    {
        m_DSPClock = 0;
        m_OutputSampleRate = 0;
        m_NeedsRebuild = false;
    }

    int32_t m_Target = 0;
    bool m_NeedsRebuild = false;
    uint64_t m_DSPClock = 0;
    uint32_t m_OutputSampleRate = 0;
};

// An audio output (label "Director") linked as the newest output of the graph.
AudioPlayableOutput* CreateAudioPlayableOutput(PlayableGraph& graph, const char* name);
// Lets the director bind audio outputs to sources (installed with the audio module).
void InstallAudioOutputTargetSetter();
