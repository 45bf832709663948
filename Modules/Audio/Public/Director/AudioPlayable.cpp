// The channel-group walk of audio playable trees and its steps. Every group touched by a rebuild is
// left at connection mix 0; the second rebuild walk gives owned groups mix 1 again in post order, so
// a shared group is restored by its owner after all its sharers are done.
#include "Modules/Audio/Public/Director/AudioPlayable.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Playables/PlayableConnectionPool.h"
#include "Runtime/Playables/PlayableFrameInfo.h"

#include <string>

// Maps a tree of playables onto kit channel groups through one recursive walk, TraverseAudioTree,
// which is given different step functions. EnsureChannelGroup decides which group each audio node
// uses and marks changed groups in their user data; RefreshIfRequired reads that mark and lets the
// node attach itself again. ApplyWeights and UpdateFMODStep then pass weights, play state and
// clock to the virtual methods of the nodes. Disconnecting an output walks the subtree with steps
// that detach the nodes and release owned groups.
#define AUDIO_PLAYABLE_CHECK(call, text) CheckDirectorAudioResult((call), __LINE__, text, "AudioPlayable")

void CheckDirectorAudioResult(FMOD_RESULT result, int line, const char* callText, const char* unit)
{
    // Success returns before the string is built, so the usual case costs no allocation.
    if (result == FMOD_OK)
        return;
    const std::string source = std::string("Modules/Audio/Public/Director/") + unit;
    CheckFMODResult(result, line, callText, source.c_str());
}

AudioPlayable::AudioPlayable() : Playable(kPlayableOutputAudio) {}

AudioPlayable::~AudioPlayable() = default;

MonoClass* AudioPlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().playable;
}

bool AudioPlayable::IsManagedTypeOf(MonoClass* klass) const
{
    return klass == GetManagedClass() || Playable::IsManagedTypeOf(klass);
}

// Goes from the group to its head unit and on to that unit's first output connection, where the
// mix is set. Each call is guarded by the result of an earlier one, so a failure is reported as an
// invalid handle further down and no null pointer is used.
void AudioPlayable::SetChannelGroupMix(FMOD::ChannelGroup* group, float mix)
{
    FMOD::DSP* headDSP = nullptr;
    AUDIO_PLAYABLE_CHECK(group != nullptr ? group->getDSPHead(&headDSP) : FMOD_ERR_INVALID_HANDLE, "group->getDSPHead(&headDSP)");
    int outputCount = 0;
    AUDIO_PLAYABLE_CHECK(headDSP != nullptr ? headDSP->getNumOutputs(&outputCount) : FMOD_ERR_INVALID_HANDLE, "headDSP->getNumOutputs(&outputCount)");
    FMOD::DSPConnection* outputConnection = nullptr;
    AUDIO_PLAYABLE_CHECK(headDSP != nullptr ? headDSP->getOutput(0, nullptr, &outputConnection) : FMOD_ERR_INVALID_HANDLE,
        "headDSP->getOutput(0, NULL, &outputConnection)");
    AUDIO_PLAYABLE_CHECK(outputConnection != nullptr ? outputConnection->setMix(mix) : FMOD_ERR_INVALID_HANDLE, "outputConnection->setMix(mix)");
}

void AudioPlayable::MuteChannelGroup()
{
    if (m_ChannelGroup != nullptr)
        SetChannelGroupMix(m_ChannelGroup, 0.0f);
}

void AudioPlayable::RequestChannelGroupRefresh()
{
    // The mark lies on the group, not on the playable, so that playables sharing the group can
    // each see it.
    AUDIO_PLAYABLE_CHECK(m_ChannelGroup != nullptr ? m_ChannelGroup->setUserData(CHANNELGROUP_REFRESH_REQUIRED) : FMOD_ERR_INVALID_HANDLE,
        "m_ChannelGroup->setUserData(CHANNELGROUP_REFRESH_REQUIRED)");
}

// Runs pre on the way down and post on the way up. Nodes of another output kind get no step but
// are still walked through, which is what makes the casts to AudioPlayable in the steps valid.
// Child records are copied from data and not from self, so a step cannot pass changes down through
// its record, only through the nodes.
void AudioPlayable::TraverseAudioTree(AudioTraversalStep pre, AudioTraversalStep post, const AudioPlayableTraversalData& data)
{
    Playable* node = data.playable;
    if (node == nullptr)
        return;
    const bool isAudio = node->GetOutputKind() == kPlayableOutputAudio;
    AudioPlayableTraversalData self = data;
    if (pre != nullptr && isAudio)
        pre(self);
    const int32_t count = node->GetInputCount();
    const bool mixes = count > 1;
    int32_t first = 0, end = count;
    // A port outside the inputs gives an empty range: port 3 with 2 inputs sets both first and end
    // to 3.
    if (data.outputPort != -1)
    {
        first = data.outputPort;
        end = data.outputPort >= 0 && data.outputPort < count ? data.outputPort + 1 : data.outputPort;
    }
    for (int32_t i = first; i < end; ++i)
    {
        const PlayableInputRecord& input = node->GetInput(i);
        Playable* source = input.source.GetPlayable();
        const float w = input.weight;
        AudioPlayableTraversalData child = data;
        child.playable = source;
        child.outputPort = -1;
        // A source with several outputs is walked only through the input with the same index as
        // the output leading here. The search runs from the last output, so the highest match
        // wins; a source with one output keeps -1 and walks all its inputs.
        if (source != nullptr && source->GetOutputCount() > 1)
            for (int32_t o = source->GetOutputCount(); o-- > 0;)
                if (source->GetOutputPlayable(o) == node)
                {
                    child.outputPort = o;
                    break;
                }
        // An audio node applies its own weight, so the product starts again below it. Other nodes
        // cannot, so their weights are multiplied on: 0.5 and then 0.5 reach the next audio node
        // as 0.25.
        if (isAudio)
        {
            child.audioParent = node;
            child.weight = w;
        }
        else
        {
            child.audioParent = data.audioParent;
            child.weight = data.weight * w;
        }
        // Through single-input nodes the chain weight keeps multiplying; a node with several
        // inputs starts it afresh. An input of weight 0.5 on a mixing audio node, followed by a
        // single input of 0.8, gives 0.4 there, while the plain weight is 0.8.
        child.chainWeight = mixes ? child.weight : data.chainWeight * w;
        // A node that is not audio has no group to separate its inputs, so the need is handed down
        // to the audio nodes below it.
        child.needsOwnGroup = isAudio ? mixes : (data.needsOwnGroup || mixes);
        // One paused playable makes its whole subtree count as not playing.
        child.isPlaying = data.isPlaying && source != nullptr && source->GetPlayState() == kPlayStatePlaying;
        TraverseAudioTree(pre, post, child);
    }
    if (post != nullptr && isAudio)
        post(self);
}

// Must run as a pre step, because it reads the group that the parent has just been given. The
// cases are: gain an own group, share the target group, give up an own group, or keep it.
void AudioPlayable::EnsureChannelGroup(AudioPlayableTraversalData& data)
{
    AudioPlayable& p = *static_cast<AudioPlayable*>(data.playable);
    AudioPlayable* parent = static_cast<AudioPlayable*>(data.audioParent);
    FMOD::ChannelGroup* targetChannelGroup = nullptr;
    // The target is the parent's group, else the source's dry group, else the manager's group.
    if (parent != nullptr && parent->m_ChannelGroup != nullptr)
        targetChannelGroup = parent->m_ChannelGroup;
    else
    {
        AudioManager* manager = GetAudioManagerIfExists();
        FMOD::ChannelGroup* noFX = manager != nullptr ? manager->GetChannelGroup_NoFX_UseVolume() : nullptr;
        if (data.targetSource != nullptr)
        {
            data.targetSource->SetupGroups();
            targetChannelGroup = data.targetSource->GetDryGroup();
            if (targetChannelGroup == nullptr)
                targetChannelGroup = noFX;
        }
        else
            targetChannelGroup = noFX;
    }
    const bool needs = data.needsOwnGroup;
    // Set on the parent from the child's need; ApplyWeights reads it to decide whether the
    // parent's group gets the chain weight as audibility factor.
    if (parent != nullptr)
        parent->m_ApplyChainWeight = needs;

    if (!p.m_OwnsChannelGroup && needs)
    {
        // The group being left is muted before the switch, as is the new one after it, so nothing
        // is heard half attached.
        p.MuteChannelGroup();
        FMOD::ChannelGroup* newGroup = nullptr;
        CheckDirectorAudioResult(data.fmodSystem != nullptr ? data.fmodSystem->createChannelGroup("AudioPlayable Group", &newGroup) : FMOD_ERR_INVALID_HANDLE,
            __LINE__, "data.fmodSystem->createChannelGroup(\"AudioPlayable Group\", &newGroup)", "AudioPlayable");
        AUDIO_PLAYABLE_CHECK(targetChannelGroup != nullptr ? targetChannelGroup->addGroup(newGroup) : FMOD_ERR_INVALID_HANDLE, "targetChannelGroup->addGroup(newGroup)");
        p.m_OwnsChannelGroup = true;
        p.m_ChannelGroup = newGroup;
        if (newGroup != nullptr)
            SetChannelGroupMix(newGroup, 0.0f);
        p.RequestChannelGroupRefresh();
    }
    else if (!p.m_OwnsChannelGroup)
    {
        // Already sharing the right group: no mute and no refresh, so playback goes on
        // undisturbed.
        if (p.m_ChannelGroup == targetChannelGroup)
            return;
        p.MuteChannelGroup();
        p.m_ChannelGroup = targetChannelGroup;
        if (targetChannelGroup != nullptr)
            SetChannelGroupMix(targetChannelGroup, 0.0f);
        p.RequestChannelGroupRefresh();
    }
    else if (!needs)
    {
        p.MuteChannelGroup();
        // The group is not released here, since channels and units may still be in it until their
        // playables are refreshed.
        if (p.m_ChannelGroup != nullptr && data.discardGroups != nullptr)
            data.discardGroups->push_back(p.m_ChannelGroup);
        p.m_OwnsChannelGroup = false;
        p.m_ChannelGroup = targetChannelGroup;
        if (targetChannelGroup != nullptr)
            SetChannelGroupMix(targetChannelGroup, 0.0f);
        p.RequestChannelGroupRefresh();
    }
    else
    {
        FMOD::ChannelGroup* existingParent = nullptr;
        AUDIO_PLAYABLE_CHECK(p.m_ChannelGroup->getParentGroup(&existingParent), "curr->m_ChannelGroup->getParentGroup(&existingParent)");
        // An own group that stays is at most moved under another parent. What is attached to it
        // remains valid, so no refresh is requested.
        if (existingParent != targetChannelGroup)
            AUDIO_PLAYABLE_CHECK(targetChannelGroup != nullptr ? targetChannelGroup->addGroup(p.m_ChannelGroup) : FMOD_ERR_INVALID_HANDLE,
                "targetChannelGroup->addGroup(curr->m_ChannelGroup)");
    }
}

void AudioPlayable::RefreshIfRequired(AudioPlayableTraversalData& data)
{
    AudioPlayable& p = *static_cast<AudioPlayable*>(data.playable);
    FMOD::ChannelGroup* group = p.m_ChannelGroup;
    void* check = nullptr;
    AUDIO_PLAYABLE_CHECK(group != nullptr ? group->getUserData(&check) : FMOD_ERR_INVALID_HANDLE, "group->getUserData(&check)");
    if (check != CHANNELGROUP_REFRESH_REQUIRED)
        return;
    p.OnChannelGroupRefreshed(data.fmodSystem);
    p.AfterChannelGroupRefreshed(data.fmodSystem);
    // Only the owner clears the mark. If a sharer did, the other playables using the group would
    // miss their refresh.
    if (p.m_OwnsChannelGroup)
        AUDIO_PLAYABLE_CHECK(group->setUserData(CHANNELGROUP_REFRESH_CLEARED), "group->setUserData(CHANNELGROUP_REFRESH_CLEARED)");
}

void AudioPlayable::AcquireDSPConnectionStep(AudioPlayableTraversalData& data)
{
    static_cast<AudioPlayable*>(data.playable)->AcquireDSPConnection(data.fmodSystem);
}

void AudioPlayable::ApplyWeights(AudioPlayableTraversalData& data)
{
    AudioPlayable& p = *static_cast<AudioPlayable*>(data.playable);
    p.ApplyAttenuation(data.weight);
    // The weight is the node's own share since its audio parent; the chain weight goes to the
    // group and also holds the single-input links above.
    if (p.m_ApplyChainWeight)
        AUDIO_PLAYABLE_CHECK(p.m_ChannelGroup != nullptr ? p.m_ChannelGroup->setAudibilityFactor(data.chainWeight) : FMOD_ERR_INVALID_HANDLE,
            "curr->m_ChannelGroup->setAudibilityFactor(data.chainWeight)");
    // Undoes the mix of 0 left by EnsureChannelGroup, in walks that ask for it; sharers leave the
    // mix to the owner.
    if (data.resetGroupMix && p.m_OwnsChannelGroup && p.m_ChannelGroup != nullptr)
        SetChannelGroupMix(p.m_ChannelGroup, 1.0f);
}

void AudioPlayable::UpdateFMODStep(AudioPlayableTraversalData& data)
{
    static_cast<AudioPlayable*>(data.playable)->UpdateFMOD(data.fmodSystem, data.targetSource, data.isPlaying, data.dspClock, data.sampleRate);
}

void AudioPlayable::DetachFromFMODStep(AudioPlayableTraversalData& data)
{
    static_cast<AudioPlayable*>(data.playable)->DetachFromFMOD(data.fmodSystem);
}

void AudioPlayable::ReleaseOwnedChannelGroup(AudioPlayableTraversalData& data)
{
    AudioPlayable& p = *static_cast<AudioPlayable*>(data.playable);
    // Without a kit system (the manager is gone) its groups went with it.
    if (p.m_OwnsChannelGroup && p.m_ChannelGroup != nullptr && data.fmodSystem != nullptr)
        AUDIO_PLAYABLE_CHECK(p.m_ChannelGroup->release(), "curr->m_ChannelGroup->release()");
    // Back to the initial state, so a later EnsureChannelGroup assigns a group afresh and requests
    // a refresh.
    p.m_ChannelGroup = nullptr;
    p.m_OwnsChannelGroup = false;
    p.m_ApplyChainWeight = false;
}

void AudioPlayable::DisconnectOutput(int32_t index)
{
    Playable::DisconnectOutput(index);
    AudioManager* manager = GetAudioManagerIfExists();
    FMOD::System* fmodSystem = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    // Ownership and group are saved before the walk, because its release step clears both members.
    const bool wasOwner = m_OwnsChannelGroup;
    FMOD::ChannelGroup* previous = m_ChannelGroup;
    if (previous != nullptr && fmodSystem != nullptr)
        SetChannelGroupMix(previous, 0.0f);
    // This playable is the root and all its inputs are walked. Both steps read just the playable
    // and the system, so the other fields hold neutral values.
    const AudioPlayableTraversalData data = {nullptr, fmodSystem, this, nullptr, -1, 1.0f, 1.0f, true, false, false, 0, 0, nullptr};
    // Detaching on the way down and releasing on the way up means a group is freed after the
    // walked nodes below it have let go.
    TraverseAudioTree(DetachFromFMODStep, ReleaseOwnedChannelGroup, data);
    // A shared group is not left muted.
    if (previous != nullptr && !wasOwner && fmodSystem != nullptr)
        SetChannelGroupMix(previous, 1.0f);
}

void AudioPlayable::OnDestroy()
{
    // Without a manager (shutdown) the group goes with the kit system.
    if (m_ChannelGroup != nullptr && m_OwnsChannelGroup && GetAudioManagerIfExists() != nullptr)
        AUDIO_PLAYABLE_CHECK(m_ChannelGroup->release(), "m_ChannelGroup->release()");
    // The members are cleared whether or not the group was released, so no stale group pointer or
    // ownership reaches the base class.
    m_ChannelGroup = nullptr;
    m_OwnsChannelGroup = false;
    m_ApplyChainWeight = false;
    Playable::OnDestroy();
}
