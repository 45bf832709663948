// The audio output's application: a rebuild of the channel-group tree only after a topology change
// or a new target, then every frame one update walk.
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/KitCallBatch.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutputTargets.h"
#include "Runtime/Playables/PlayableProcessLists.h"

#include <new>

// Connects a playable graph's audio output to the kit. PrepareOutput stores the frame's clock and
// sample rate, and OnApplyFMOD, called later through the process lists, walks each output's tree
// with those stored values. A topology change or a new target only raises m_NeedsRebuild; the
// channel groups are touched when OnApplyFMOD next runs with a clock. ClearFrame ends an
// application by zeroing the clock and the rebuild flag, so PrepareOutput must supply a clock
// again before the next one has an effect.
MonoClass* AudioPlayableOutput::GetManagedClass() const
{
    return FindModuleClass("AudioPlayableOutput", "Audio");
}

bool AudioPlayableOutput::IsManagedTypeOf(MonoClass* klass) const
{
    // A null klass is ruled out first, or it would match a class lookup that came back null.
    return (klass != nullptr && klass == GetManagedClass()) || PlayableOutput::IsManagedTypeOf(klass);
}

void AudioPlayableOutput::RegisterProcessFunctions(PlayableProcessLists& lists)
{
    lists.Add(OnApplyFMOD, 5, this);
}

void AudioPlayableOutput::PrepareOutput(PlayableFrameInfo& frame)
{
    m_DSPClock = frame.updateClock;
    m_OutputSampleRate = uint32_t(frame.updateValue);
}

void AudioPlayableOutput::SetTarget(AudioSource* source)
{
    SetTargetInstanceID(source != nullptr ? source->GetInstanceID() : 0);
}

void AudioPlayableOutput::SetTargetInstanceID(int32_t instanceID)
{
    m_Target = instanceID;
    m_NeedsRebuild = true;
}

AudioSource* AudioPlayableOutput::GetTarget() const
{
    // The target is kept as an id and looked up on each call, so no pointer to the source is held
    // between frames. Id 0 means no target, and an object of another class counts as none.
    Object* object = m_Target != 0 ? FindOrLoadObject(m_Target) : nullptr;
    return object != nullptr && object->IsDerivedFrom(AudioSource::GetTypeRecord()) ? static_cast<AudioSource*>(object) : nullptr;
}

void AudioPlayableOutput::OnApplyFMOD(dynamic_array<PlayableOutput*>& outputs)
{
    AudioManager* manager = GetAudioManagerIfExists();
    FMOD::System* fmodSystem = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (fmodSystem == nullptr)
    {
        ErrorString(kAudioOutputNoSystemMessage);
        return;
    }
    for (PlayableOutput* base : outputs)
    {
        AudioPlayableOutput& output = *static_cast<AudioPlayableOutput*>(base);
        Playable* root = output.GetSourcePlayable();
        // This skip and the next leave m_NeedsRebuild set, so a rebuild requested before a manual
        // evaluation still happens at the next one with a clock.
        if (root == nullptr)
            continue;
        // Not prepared with a clock in this evaluation (a manual evaluation): the kit is left alone.
        if (output.m_DSPClock == 0)
            continue;
        PlayableGraph* graph = output.GetGraph();
        // A root that the graph's current frame did not prepare is not walked; its stored clock
        // and rebuild request are dropped.
        if (graph == nullptr || root->GetLastPreparedFrameId() != graph->GetFrameId())
        {
            output.ClearFrame();
            continue;
        }
        AudioSource* targetSource = output.GetTarget();
        // The update walk runs even when this is false, so that the clip playables learn they must
        // not sound.
        const bool isPlaying = graph->IsPlaying() && graph->GetTimeUpdateMode() != 3 && root->GetPlayState() == kPlayStatePlaying;
        AudioPlayableTraversalData data = {targetSource, fmodSystem, root, nullptr, output.GetSourceInputPort(), 1.0f, 1.0f, true, true, isPlaying,
            output.m_DSPClock, output.m_OutputSampleRate, nullptr};
        if (output.m_NeedsRebuild)
        {
            dynamic_array<FMOD::ChannelGroup*> discardGroups(kMemAudio);
            data.discardGroups = &discardGroups;
            if (targetSource != nullptr)
                manager->AddAudioSource(targetSource);
            // The first walk sets up the groups and the second takes the connections and applies
            // the weights. Discarded groups are released only after both, so neither walk can meet
            // a released group.
            AudioPlayable::TraverseAudioTree(AudioPlayable::EnsureChannelGroup, AudioPlayable::RefreshIfRequired, data);
            AudioPlayable::TraverseAudioTree(AudioPlayable::AcquireDSPConnectionStep, AudioPlayable::ApplyWeights, data);
            for (size_t i = 0; i < discardGroups.size(); ++i)
                if (discardGroups[i] != nullptr)
                    CheckDirectorAudioResult(discardGroups[i]->release(), __LINE__, "discardGroups[i]->release()", "AudioPlayableOutput");
        }
        data.resetGroupMix = false;
        // The list lived in the block above, so the pointer must be cleared before the next walk
        // reads data.
        data.discardGroups = nullptr;
        {
            // Every clip's and mixer's calls of the walk under one hold of the kit's lock.
            AudioKit::KitCallBatch batch(fmodSystem);
            AudioPlayable::TraverseAudioTree(AudioPlayable::UpdateFMODStep, AudioPlayable::ApplyWeights, data);
        }
        output.ClearFrame();
    }
}

AudioPlayableOutput* CreateAudioPlayableOutput(PlayableGraph& graph, const char* name)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(AudioPlayableOutput), 16);
    AudioPlayableOutput* output = new (memory) AudioPlayableOutput(&graph, ComputeOutputNameHash(name));
    graph.AddOutput(*output);
    return output;
}

namespace
{
void SetAudioOutputTarget(PlayableOutput& output, int32_t targetInstanceID)
{
    static_cast<AudioPlayableOutput&>(output).SetTargetInstanceID(targetInstanceID);
}
}

void InstallAudioOutputTargetSetter()
{
    SetPlayableOutputTargetSetter(kPlayableOutputAudio, SetAudioOutputTarget);
}

namespace
{
// The setter table is constant-initialised, so installing from a static initialiser is safe.
const bool s_TargetSetterInstalled = (InstallAudioOutputTargetSetter(), true);
}
