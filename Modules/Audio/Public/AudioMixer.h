// AudioMixer: the asset of a mixing graph. It stores its compiled constant, builds the kit graph
// from it on first use (the runtime), routes its master output into another mixer's group or the
// engine's group, and offers snapshots, exposed parameters, mute and solo and capture sinks.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioListMembers.h"
#include "Modules/Audio/Public/AudioMixerPPtrs.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/GUID.h"

#include <atomic>
#include <cstdint>

struct AudioMixerConstant;
struct AudioMixerRuntime;
class AudioMixerGroup;
class AudioMixerSnapshot;

// A capture sink of one group. The capture callback on the kit's mixer thread reads the target
// through one atomic load; AddSink publishes a new immutable target instead of rewriting fields.
struct AudioMixerSinkTarget
{
    float* buffer;
    uint32_t capacity;
    bool excludeFromMix;
};
struct AudioMixerSink
{
    AudioMixerGroup* group = nullptr;
    std::atomic<const AudioMixerSinkTarget*> target{nullptr};
    std::atomic<uint32_t> written{0};
    FMOD::DSP* dsp = nullptr;
};

// The capture unit's process on the kit's mixer thread (effect data: the sink): the target is read
// once per block; a full buffer stops capturing and the input passes on (silence when excluded).
struct AudioEffectState;
int ProcessAudioMixerCaptureSink(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);

// The linear power ratio of a level in dB by the fast power of two (-80 dB -> about 9.975e-9).
float AudioMixerSuspendThreshold(float decibels);

class AudioMixer : public NamedObject, public AudioMixerMember
{
public:
    typedef NamedObject Super;

    explicit AudioMixer(MemLabel label);
    ~AudioMixer() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;

    // The audio manager's hooks.
    void AudioUpdate(float deltaTime) override { Update(deltaTime); }
    bool UsesUnscaledTime() const override { return m_UpdateMode != 0; }
    void ReleaseRuntime() override { ReleaseRuntimeOnly(); }
    void RefreshOutputConnection() override { ApplyOutputRouting(); }
    bool OutputFeeds(const AudioMixerMember* mixer) const override;
    GUID GetOutputGroupGUID() const override;
    void ReturnToStartState() override { ResetToStartSnapshot(); }
    void ClearExposedOverrides() override { ClearAllExposedOverrides(); }
    void PrepareCaptureSinks() override { UpdateSinks(); }
    void ResetCaptureSinks() override;

    // Life and routing.
    bool EnsureInitialized();
    void ApplyOutputRouting();
    void ReconnectOutput();
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);
    PPtr<AudioMixerGroup> GetOutputAudioMixerGroup() const { return m_OutputGroup; }
    void ResumeProcessing();
    void Update(float deltaTime);
    void ReleaseRuntimeOnly();
    void ReleaseRuntimeAndConstant();
    static bool IsCircularRouting(const AudioMixer* mixer, const AudioMixerGroup* group);

    // Hooks a derived mixer may take over; the player's own mixer keeps these answers.
    // After a snapshot was applied (a transition or a blend's first snapshot).
    virtual void OnSnapshotApplied(PPtr<AudioMixerSnapshot> snapshot, float timeToReach) {}
    // Transitions and exposed writes ask first and do nothing when it answers false.
    virtual bool CanChangeState() const { return true; }
    // After the runtime was built.
    virtual void OnRuntimeCreated() {}
    // The player never compiles a constant from the authored graph, so a mixer without a loaded
    // constant cannot be initialised.
    virtual AudioMixerConstant* GenerateRuntimeData() { return nullptr; }

    // Snapshots.
    int GetSnapshotIndex(const AudioMixerSnapshot& snapshot);
    PPtr<AudioMixerSnapshot> FindSnapshot(const char* name) const;
    void TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach);
    void SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot);
    void TransitionToSnapshots(const PPtr<AudioMixerSnapshot>* snapshots, const float* weights, int count, float timeToReach);
    virtual int GetStartSnapshotIndex();
    virtual void ResetToStartSnapshot();
    virtual void ClearAllExposedOverrides();

    // Exposed parameters.
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    bool GetFloat(const char* name, float* value);

    // Groups.
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& groupID);
    void FindMatchingGroups(const char* subPath, dynamic_array<int32_t>& groupInstanceIDs);
    bool GetGroupVUInfo(const GUID& groupID, bool fader, float levels[18]);
    EngineString GetGroupNameByGUID(const GUID& groupID) const;
    EngineString GetGroupPathByGUID(const GUID& groupID) const;
    bool IsSuspended() const;
    void UpdateMuteSoloState();

    // The constant.
    bool HasConstant() { return m_MixerConstant != nullptr || (m_MixerConstant = GenerateRuntimeData()) != nullptr; }
    const AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    // Takes a constant allocated through GetBlobAllocator (the old one is released).
    void SetConstant(AudioMixerConstant* constant);
    AnimationAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    bool SetSnapshotValue(uint32_t snapshotIndex, uint32_t parameterIndex, float value);
    const AudioMixerRuntime* GetRuntime() const { return m_Runtime; }

    // Capture sinks.
    bool AddSink(AudioMixerGroup* group, float* buffer, int capacity, bool excludeFromMix);
    void UpdateSinks();
    void ReleaseSinks();
    size_t GetSinkCount() const { return m_Sinks.size(); }
    const AudioMixerSink* GetSink(size_t index) const { return m_Sinks[index]; }

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    int32_t m_UpdateMode;

private:
    void EnsureConstant();
    // A transition without the can-change-state question (the runtime exists).
    void MoveToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach);
    AudioMixer* NextMixerDownstream() const;
    // Whether this mixer's output group belongs to the mixer of that instance id (compared by id:
    // a mixer being destroyed no longer resolves).
    bool OutputFeedsMixerID(int32_t mixerInstanceID) const;

    MemLabelAllocatorAdapter m_BlobAllocator;
    AudioMixerConstant* m_MixerConstant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    dynamic_array<AudioMixerSink*> m_Sinks;
    // Targets replaced while the mixer thread may still read them: freed with the sinks' units.
    dynamic_array<const AudioMixerSinkTarget*> m_RetiredTargets;
};
