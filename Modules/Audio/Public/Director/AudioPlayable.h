// The base of the audio playables: one kit channel group per playable (its own when its audio
// parent mixes several inputs, shared otherwise), the walk that maps a tree of audio playables onto
// channel groups, and the per-node steps of the output's walks.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/Playable.h"

#include <cstdint>

class AudioSource;

// The refresh flag kept in a group's user data: the playables using it must re-attach to it.
#define CHANNELGROUP_REFRESH_REQUIRED reinterpret_cast<void*>(uintptr_t(1))
#define CHANNELGROUP_REFRESH_CLEARED nullptr

struct AudioPlayableTraversalData
{
    AudioSource* targetSource;
    FMOD::System* fmodSystem;
    Playable* playable;
    // Nearest ancestor of output kind audio; null at the root and below non-audio nodes without one.
    Playable* audioParent;
    // -1: every input; otherwise only this input.
    int32_t outputPort;
    // Product of the input weights from the audio parent down to this node.
    float weight;
    // The weight this node's group carries as audibility factor.
    float chainWeight;
    bool needsOwnGroup;
    bool resetGroupMix;
    bool isPlaying;
    uint64_t dspClock;
    uint32_t sampleRate;
    // Groups given up during a rebuild, released by the output after both walks; null otherwise.
    dynamic_array<FMOD::ChannelGroup*>* discardGroups;
};

typedef void (*AudioTraversalStep)(AudioPlayableTraversalData& data);

class AudioPlayable : public Playable
{
public:
    AudioPlayable();
    ~AudioPlayable() override;

    bool CanEvaluateOnWorkerThread() const override { return true; }
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    void OnDestroy() override;
    void DisconnectOutput(int32_t index) override;

    virtual void OnChannelGroupRefreshed(FMOD::System* fmodSystem) {}
    virtual void UpdateFMOD(FMOD::System* fmodSystem, AudioSource* targetSource, bool isPlaying, uint64_t dspClock, uint32_t sampleRate) {}
    virtual void AcquireDSPConnection(FMOD::System* fmodSystem) {}
    virtual void AfterChannelGroupRefreshed(FMOD::System* fmodSystem) {}
    virtual void DetachFromFMOD(FMOD::System* fmodSystem) {}
    virtual void ApplyAttenuation(float attenuation) = 0;

    FMOD::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsChannelGroup() const { return m_OwnsChannelGroup; }
    bool GetApplyChainWeight() const { return m_ApplyChainWeight; }

    // The gain of the connection that leaves the group's head unit.
    static void SetChannelGroupMix(FMOD::ChannelGroup* group, float mix);
    void MuteChannelGroup();
    void RequestChannelGroupRefresh();

    static void TraverseAudioTree(AudioTraversalStep pre, AudioTraversalStep post, const AudioPlayableTraversalData& data);
    // The steps of the walks (first rebuild, second rebuild, update, disconnect).
    static void EnsureChannelGroup(AudioPlayableTraversalData& data);
    static void RefreshIfRequired(AudioPlayableTraversalData& data);
    static void AcquireDSPConnectionStep(AudioPlayableTraversalData& data);
    static void ApplyWeights(AudioPlayableTraversalData& data);
    static void UpdateFMODStep(AudioPlayableTraversalData& data);
    static void DetachFromFMODStep(AudioPlayableTraversalData& data);
    static void ReleaseOwnedChannelGroup(AudioPlayableTraversalData& data);

protected:
    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsChannelGroup = false;
    bool m_ApplyChainWeight = false;
};

// Reports a failed kit call of a director unit ("Modules/Audio/Public/Director/<unit>").
void CheckDirectorAudioResult(FMOD_RESULT result, int line, const char* callText, const char* unit);
