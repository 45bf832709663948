// AudioMixer: registration, stored form, runtime life, output routing, snapshots, exposed
// parameters, mute and solo, and the capture sinks.
#include "Modules/Audio/Public/AudioMixer.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace
{
// Turns a stored mixer graph (m_MixerConstant) into a live FMOD graph (m_Runtime) on first use,
// then routes, updates, mutes and captures through it. Calls that need the live graph go through
// EnsureInitialized, which builds it and then attaches sinks, mute state and output. The runtime
// is built from the constant, so it is released before the constant is replaced or freed. Output
// groups chain mixers together, so waking, rerouting and releasing one mixer reaches others, and
// those walks must end on loops. Capture sinks share their targets with the mixing callback
// through atomics.
const char* const kUnit = "Modules/Audio/Public/AudioMixer";

// Factory for the type record: the object is built in place in aligned memory of the given label,
// and a failed allocation gives null instead of constructing.
Object* ProduceMixer(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioMixer), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioMixer(label) : nullptr;
}

// Runs during static initialization, so the factory and object size are attached to the type
// record before main starts.
const bool s_MixerFunctions = SetEngineClassFunctions(kTypeRecordAudioMixer, ProduceMixer, sizeof(AudioMixer));

// A missing manager or a missing FMOD system counts as disabled too. Code that has passed this
// check can therefore use GetAudioManager() and its system directly.
bool AudioIsDisabled()
{
    const AudioManager* manager = GetAudioManagerIfExists();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}

void ReportNotInitialized()
{
    ErrorString("Mixer is not initialized");
}

// The format must hold exactly one %s. Text beyond 511 characters is cut off, and instanceID is
// used only for warnings.
void ReportNamed(const char* format, const char* name, bool warning = false, int32_t instanceID = 0)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, name);
    if (warning)
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
    else
        ErrorString(message);
}

}

// Effect callback of a capture sink: it appends the incoming samples to the current target buffer,
// then either passes them on or silences them. Only the channels common to both sides count, so
// 1024 frames with 2 channels in and 6 out give 2048 values.
int ProcessAudioMixerCaptureSink(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    AudioMixerSink* sink = static_cast<AudioMixerSink*>(state->effectData);
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    const size_t values = size_t(frames) * size_t(channels > 0 ? channels : 0);
    // The acquire load pairs with the release in AddSink, so the target's buffer, capacity and
    // flag are visible once its pointer is.
    const AudioMixerSinkTarget* target = sink != nullptr ? sink->target.load(std::memory_order_acquire) : nullptr;
    if (target != nullptr && target->buffer != nullptr)
    {
        const uint32_t written = sink->written.load(std::memory_order_relaxed);
        // Room stops at zero, so a full buffer drops samples instead of wrapping. With capacity
        // 1000, 900 written and a block of 256, room is 100: 100 samples are copied and the next
        // block copies none.
        const size_t room = target->capacity > written ? target->capacity - written : 0;
        const size_t copied = values < room ? values : room;
        std::memcpy(target->buffer + written, in, copied * sizeof(float));
        // The count is published after the copy, with release order, so a reader that acquires it
        // also sees the samples it covers.
        sink->written.store(written + uint32_t(copied), std::memory_order_release);
    }
    // Exclusion applies even when the buffer is full or null. Without a target the block passes
    // through unchanged, and memmove allows the two buffers to overlap.
    if (target != nullptr && target->excludeFromMix)
        std::memset(out, 0, values * sizeof(float));
    else if (out != in)
        std::memmove(out, in, values * sizeof(float));
    return 0;
}

namespace
{
// The source routing seam: a source's output group resolves through its mixer, which wakes
// with every mixer downstream (the source is about to play into it).
FMOD::ChannelGroup* ResolveGroup(int32_t groupInstanceID)
{
    AudioMixerGroup* group = PPtr<AudioMixerGroup>(groupInstanceID).Get();
    AudioMixer* mixer = group != nullptr ? group->GetAudioMixer() : nullptr;
    FMOD::ChannelGroup* channelGroup = mixer != nullptr ? mixer->GetGroupChannelGroup(group->m_GroupID) : nullptr;
    if (channelGroup != nullptr)
        mixer->ResumeProcessing();
    return channelGroup;
}

// The mixer is cast to its AudioMixerMember base before the comparison, so both sides are pointers
// to the same subobject type.
bool GroupBelongsToMixer(int32_t groupInstanceID, const AudioMixerMember* member)
{
    AudioMixerGroup* group = PPtr<AudioMixerGroup>(groupInstanceID).Get();
    AudioMixer* mixer = group != nullptr ? group->GetAudioMixer() : nullptr;
    return mixer != nullptr && static_cast<const AudioMixerMember*>(mixer) == member;
}

bool AddSinkThroughGroup(int32_t groupInstanceID, void* buffer, void* capacity, void* excludeFromMix)
{
    AudioMixerGroup* group = PPtr<AudioMixerGroup>(groupInstanceID).Get();
    // The recorder passes the buffer, its capacity in samples and the exclude flag as words.
    return group != nullptr && group->AddSink(static_cast<float*>(buffer), int(reinterpret_cast<intptr_t>(capacity)), excludeFromMix != nullptr);
}

const AudioOutputGroupResolver s_Resolver = {ResolveGroup, GroupBelongsToMixer};

// Called from each mixer's constructor but effective once: the first mixer created installs the
// source routing and sink functions for the whole process.
void InstallSeams()
{
    static bool s_Installed = false;
    if (s_Installed)
        return;
    s_Installed = true;
    SetAudioOutputGroupResolver(&s_Resolver);
    SetAudioMixerGroupSinkFunction(AddSinkThroughGroup);
}
}

// Converts decibels to a linear power ratio, approximating 10^(dB/10) by a power of two. y is the
// base-2 exponent, whose whole part goes to ldexp while a quadratic approximates 2^f for the
// fraction. For -80 dB, y = -26.584, whole = -27 and f = 0.416, so the result is 1.3388 * 2^-27,
// about 1e-8.
float AudioMixerSuspendThreshold(float decibels)
{
    float y = 0.1f * decibels * 3.322996f;
    // The negated comparison also catches NaN. The limit of -127 is reached at about -382 dB and
    // keeps the result above zero.
    if (!(y > -127.0f))
        y = -127.0f;
    const float whole = std::floor(y);
    const float f = y - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.3177299f * f * f, int(whole));
}

const TypeRecord* AudioMixer::GetTypeRecord()
{
    (void)s_MixerFunctions;
    return &kTypeRecordAudioMixer;
}

AudioMixer::AudioMixer(MemLabel label)
    : NamedObject(label), m_Snapshots(kMemDynamicArray), m_SuspendThreshold(-80.0f), m_EnableSuspend(true), m_UpdateMode(0), m_BlobAllocator(label),
      m_Sinks(kMemDynamicArray), m_RetiredTargets(kMemDynamicArray)
{
    InstallSeams();
}

// Sinks are released again separately because AddSink works without a runtime, and
// ReleaseRuntimeOnly returns early when there is none.
AudioMixer::~AudioMixer()
{
    ReleaseRuntimeAndConstant();
    ReleaseSinks();
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Align();
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    // Pointer remapping needs only the object references above, so it stops before the settings
    // and the graph.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
        transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
        transfer.Align();
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Align();
        // The allocator is handed over before the constant is transferred, so it is available to
        // the transfer of the graph's arrays.
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_BlobAllocator));
        if constexpr (TransferFunction::IsReading())
        {
            // A read replaces the graph: the old runtime and constant go first.
            ReleaseRuntimeOnly();
            if (m_MixerConstant != nullptr)
            {
                DestroyAudioMixerConstant(m_MixerConstant, m_BlobAllocator);
                m_MixerConstant = nullptr;
            }
            EnsureConstant();
            // The read fills a fresh, empty constant, so nothing of the previous graph mixes with
            // the loaded one.
            if (m_MixerConstant != nullptr)
                transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            if (m_MixerConstant == nullptr)
            {
                ReportNamed("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
                EnsureConstant();
            }
            if (m_MixerConstant != nullptr)
                transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        }
        else
        {
            // Passes that neither read nor write only need the layout, so a shared empty constant
            // stands in and the mixer's own graph is left alone.
            static AudioMixerConstant s_Declared;
            transfer.Transfer(s_Declared, "m_MixerConstant");
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

void AudioMixer::EnsureConstant()
{
    if (m_MixerConstant == nullptr)
        m_MixerConstant = CreateEmptyAudioMixerConstant(m_BlobAllocator);
}

// Takes ownership of the constant, which is later destroyed through m_BlobAllocator and so must
// come from it. Passing the current constant again only drops the runtime, so the next use
// rebuilds from its edited contents.
void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    ReleaseRuntimeOnly();
    if (m_MixerConstant != nullptr && m_MixerConstant != constant)
        DestroyAudioMixerConstant(m_MixerConstant, m_BlobAllocator);
    m_MixerConstant = constant;
}

// The graph is released while the mixer is still registered, and the base class cleanup comes
// last.
void AudioMixer::CleanupBeforeDestroy()
{
    ReleaseRuntimeAndConstant();
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveAudioMixer(this);
    Super::CleanupBeforeDestroy();
}

void AudioMixer::OnLoaded()
{
    Super::OnLoaded();
    if (AudioManager* manager = GetAudioManagerIfExists())
    {
        // Removing before adding keeps a single registration when the same object is loaded again.
        manager->RemoveAudioMixer(this);
        manager->AddAudioMixer(this);
    }
}

// A start snapshot that is unset or no longer resolves is replaced by the first snapshot, or by a
// null pointer when the list is empty.
void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_StartSnapshot.IsNull() || m_StartSnapshot.Get() == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

bool AudioMixer::OutputFeeds(const AudioMixerMember* mixer) const
{
    AudioMixerGroup* group = m_OutputGroup.Get();
    AudioMixer* owner = group != nullptr ? group->GetAudioMixer() : nullptr;
    return owner != nullptr && static_cast<const AudioMixerMember*>(owner) == mixer;
}

// Compares the stored instance ID without resolving the mixer itself, unlike OutputFeeds, which
// needs the owner object.
bool AudioMixer::OutputFeedsMixerID(int32_t mixerInstanceID) const
{
    AudioMixerGroup* group = m_OutputGroup.Get();
    return group != nullptr && group->m_AudioMixer.GetInstanceID() == mixerInstanceID;
}

GUID AudioMixer::GetOutputGroupGUID() const
{
    AudioMixerGroup* group = m_OutputGroup.Get();
    return group != nullptr ? group->m_GroupID : GUID();
}

// Builds the runtime on first need and returns true when one exists. It returns false while audio
// is disabled, when there is no graph or one without groups, or when creation fails. Later calls
// try again, because a failure is not remembered.
bool AudioMixer::EnsureInitialized()
{
    if (AudioIsDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_MixerConstant == nullptr)
        m_MixerConstant = GenerateRuntimeData();
    if (m_MixerConstant == nullptr || m_MixerConstant->groupCount == 0)
        return false;
    m_Runtime = CreateAudioMixerRuntime(*m_MixerConstant, GetAudioManager().GetFMODSystem(), m_BlobAllocator, GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime is already set here, so calls below that enter EnsureInitialized again return at
    // once instead of building a second runtime.
    OnRuntimeCreated();
    UpdateSinks();
    UpdateMuteSoloState();
    // The steps above reach other mixers and the manager, so both conditions are checked again
    // before the runtime is used.
    if (!AudioIsDisabled() && m_Runtime != nullptr)
        UpdateAudioMixerEffectBypass(*m_Runtime);
    return m_Runtime != nullptr;
}

// Connects the mixer to its output group's channel group, or to the manager's effects group when
// no output is set. An output that cannot be resolved is logged and uses the same fallback, so the
// mixer stays connected.
void AudioMixer::ApplyOutputRouting()
{
    if (AudioIsDisabled())
        return;
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup.Get())
    {
        AudioMixer* owner = group->GetAudioMixer();
        FMOD::ChannelGroup* groupTarget = owner != nullptr ? owner->GetGroupChannelGroup(group->m_GroupID) : nullptr;
        if (groupTarget != nullptr)
            target = groupTarget;
        else
            ReportNamed("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    ConnectAudioMixerToOutputGroup(*m_Runtime, target);
}

// Routes this mixer first and then has the manager reroute outputs that concern it, since those
// depend on this mixer's graph.
void AudioMixer::ReconnectOutput()
{
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    ApplyOutputRouting();
    GetAudioManager().RerouteMixerOutputs(this);
}

AudioMixer* AudioMixer::NextMixerDownstream() const
{
    AudioMixerGroup* group = m_OutputGroup.Get();
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

// Tells whether sending mixer into group would lead back to mixer. If B already feeds A, testing A
// against a group of B visits B, follows B's output to A and returns true. A loop that does not
// contain mixer returns false.
bool AudioMixer::IsCircularRouting(const AudioMixer* mixer, const AudioMixerGroup* group)
{
    // Each mixer is visited once: a loop already present in loaded data ends the walk.
    dynamic_array<const AudioMixer*> visited(kMemTempAlloc);
    while (group != nullptr && mixer != nullptr)
    {
        const AudioMixer* owner = group->GetAudioMixer();
        if (owner == mixer)
            return true;
        if (owner == nullptr)
            return false;
        for (const AudioMixer* seen : visited)
            if (seen == owner)
                return false;
        visited.push_back(owner);
        group = owner->m_OutputGroup.Get();
    }
    return false;
}

void AudioMixer::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    // Compares instance IDs, so setting the same group again does no rerouting. While audio is
    // disabled the request is dropped, not stored for later.
    if (AudioIsDisabled() || group.GetInstanceID() == m_OutputGroup.GetInstanceID())
        return;
    if (IsCircularRouting(this, group.Get()))
    {
        ReportNamed("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        return;
    }
    m_OutputGroup = group;
    ReconnectOutput();
}

// Wakes this mixer and each one after it along the output chain, since sound entering here has to
// pass through them all. The walk ends at a mixer without an output, at one already visited, or at
// one that cannot be initialized.
void AudioMixer::ResumeProcessing()
{
    dynamic_array<AudioMixer*> visited(kMemTempAlloc);
    for (AudioMixer* current = this; current != nullptr && !AudioIsDisabled();)
    {
        for (AudioMixer* seen : visited)
            if (seen == current)
                return;
        visited.push_back(current);
        if (!current->EnsureInitialized())
        {
            ReportNotInitialized();
            return;
        }
        SetAudioMixerSuspended(*current->m_Runtime, false);
        current = current->NextMixerDownstream();
    }
}

void AudioMixer::Update(float deltaTime)
{
    if (AudioIsDisabled())
        return;
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    // Zero lies below each value the conversion can return, so it stands for suspension being
    // switched off.
    const float threshold = m_EnableSuspend ? AudioMixerSuspendThreshold(m_SuspendThreshold) : 0.0f;
    UpdateAudioMixerRuntime(*m_Runtime, deltaTime, threshold);
}

// Keeps the constant, so the next EnsureInitialized can rebuild the graph. Sinks go first because
// their units sit on channel groups of the runtime; captures must be added again afterwards.
void AudioMixer::ReleaseRuntimeOnly()
{
    if (m_Runtime == nullptr)
        return;
    ReleaseSinks();
    DestroyAudioMixerRuntime(m_Runtime, m_BlobAllocator);
    m_Runtime = nullptr;
}

// Returns early when there is no constant, which is also what ends the recursion: the field is
// cleared before the feeders are visited, so a mixer reached again through a loop stops here.
void AudioMixer::ReleaseRuntimeAndConstant()
{
    ReleaseRuntimeOnly();
    if (m_MixerConstant == nullptr)
        return;
    DestroyAudioMixerConstant(m_MixerConstant, m_BlobAllocator);
    m_MixerConstant = nullptr;
    // Mixers routed into this one lose their graph too; the walk releases each mixer once, so
    // routing loops in loaded data end.
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
        return;
    struct Context
    {
        AudioMixer* released;
        dynamic_array<AudioMixer*> feeders{kMemTempAlloc};
    } context{this};
    // Feeders are collected first and released after the walk, so the recursive release does not
    // run inside the manager's iteration.
    ForEachLiveAudioMixer(
        [](AudioMixerMember& member, void* data) {
            Context& c = *static_cast<Context*>(data);
            // Only mixers join the mixer list.
            AudioMixer& mixer = static_cast<AudioMixer&>(member);
            if (&mixer != c.released && mixer.OutputFeedsMixerID(c.released->GetInstanceID()))
                c.feeders.push_back(&mixer);
        },
        &context);
    for (AudioMixer* feeder : context.feeders)
        if (feeder != this)
            feeder->ReleaseRuntimeAndConstant();
}

// Snapshots are matched by name. An unknown name is logged and gives 0, the same value as the
// first snapshot, so callers that must detect a miss use FindAudioMixerSnapshotIndex directly.
int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot& snapshot)
{
    if (m_MixerConstant == nullptr)
        return 0;
    const int index = FindAudioMixerSnapshotIndex(*m_MixerConstant, snapshot.GetName());
    if (index < 0)
    {
        ReportNamed("Snapshot name does not exist: %s", snapshot.GetName());
        return 0;
    }
    return index;
}

PPtr<AudioMixerSnapshot> AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& pointer : m_Snapshots)
        if (const AudioMixerSnapshot* snapshot = pointer.Get())
            if (std::strcmp(snapshot->GetName(), name) == 0)
                return pointer;
    return PPtr<AudioMixerSnapshot>();
}

void AudioMixer::TransitionToSnapshot(PPtr<AudioMixerSnapshot> pointer, float timeToReach)
{
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    if (!CanChangeState())
        return;
    MoveToSnapshot(pointer, timeToReach);
}

// Needs an existing runtime, which both callers ensure. For a move to snapshot 2 that stands at
// progress 0.4, another request for 2 only changes the transition time; a request for 3, a running
// blend or a finished move starts a new transition.
void AudioMixer::MoveToSnapshot(PPtr<AudioMixerSnapshot> pointer, float timeToReach)
{
    AudioMixerSnapshot* snapshot = pointer.Get();
    if (snapshot == nullptr)
        return;
    const int index = GetSnapshotIndex(*snapshot);
    // The same single target keeps its start values: a repeated call does not restart the move.
    if (m_Runtime->blending || m_Runtime->currentSnapshot != index || m_Runtime->transitionProgress >= 1.0f)
        SetAudioMixerSnapshot(*m_Runtime, index, timeToReach);
    else
        m_Runtime->transitionTime = timeToReach;
    OnSnapshotApplied(pointer, timeToReach);
}

void AudioMixer::SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot)
{
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    // Zero time requests an immediate change. CanChangeState is not consulted here, unlike in
    // TransitionToSnapshot.
    MoveToSnapshot(snapshot, 0.0f);
}

// All or nothing: the names are resolved before the blend starts, so one null or unknown snapshot
// leaves the current state untouched. snapshots and weights must both hold count entries.
void AudioMixer::TransitionToSnapshots(const PPtr<AudioMixerSnapshot>* snapshots, const float* weights, int count, float timeToReach)
{
    if (!EnsureInitialized())
    {
        ReportNotInitialized();
        return;
    }
    if (!CanChangeState())
        return;
    dynamic_array<int> indices(kMemDynamicArray);
    for (int i = 0; i < count; ++i)
    {
        AudioMixerSnapshot* snapshot = snapshots[i].Get();
        const int index = snapshot != nullptr ? FindAudioMixerSnapshotIndex(*m_MixerConstant, snapshot->GetName()) : -1;
        if (index < 0)
        {
            ReportNamed("Snapshot name does not exist: %s", snapshot != nullptr ? snapshot->GetName() : "");
            return;
        }
        indices.push_back(index);
    }
    BlendAudioMixerSnapshots(*m_Runtime, indices.data(), weights, count, timeToReach);
    // OnSnapshotApplied receives only the first snapshot of a blend, and is skipped for an empty
    // list.
    if (count > 0)
        OnSnapshotApplied(snapshots[0], timeToReach);
}

int AudioMixer::GetStartSnapshotIndex()
{
    AudioMixerSnapshot* start = m_StartSnapshot.Get();
    return start != nullptr ? GetSnapshotIndex(*start) : 0;
}

// Overrides are cleared before the snapshot is applied, and the zero-length update then processes
// the new state without advancing time. Without a runtime there is nothing to reset.
void AudioMixer::ResetToStartSnapshot()
{
    if (m_Runtime == nullptr)
        return;
    ClearAudioMixerExposedParameters(*m_Runtime);
    SetCurrentSnapshot(m_StartSnapshot);
    Update(0.0f);
}

void AudioMixer::ClearAllExposedOverrides()
{
    if (m_Runtime != nullptr)
        ClearAudioMixerExposedParameters(*m_Runtime);
}

// Sets an exposed parameter by name and returns false if nothing was set. Disabled audio fails
// silently, while an unknown name logs a warning tied to this mixer's instance ID.
bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return false;
    }
    if (!CanChangeState())
        return false;
    const int index = FindAudioMixerExposedParameterIndex(*m_MixerConstant, name);
    if (index < 0)
    {
        ReportNamed("Exposed name does not exist: %s", name, true, GetInstanceID());
        return false;
    }
    SetAudioMixerExposedParameter(*m_Runtime, index, value);
    return true;
}

// Removes one override. Unlike SetFloat it does not ask CanChangeState, so it also works while
// changes are refused.
bool AudioMixer::ClearFloat(const char* name)
{
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return false;
    }
    const int index = FindAudioMixerExposedParameterIndex(*m_MixerConstant, name);
    if (index < 0)
    {
        ReportNamed("Exposed name does not exist: %s", name, true, GetInstanceID());
        return false;
    }
    ClearAudioMixerExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr)
        return false;
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return false;
    }
    const int index = FindAudioMixerExposedParameterIndex(*m_MixerConstant, name);
    if (index < 0)
    {
        ReportNamed("Exposed name does not exist: %s", name, true, GetInstanceID());
        return false;
    }
    const float read = GetAudioMixerExposedParameter(*m_Runtime, index);
    // The negated comparison rejects NaN as well as negative infinity. The caller's variable keeps
    // its old value in that case.
    if (!(read >= -std::numeric_limits<float>::max()))
        return false;
    *value = read;
    return true;
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& groupID)
{
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return nullptr;
    }
    return GetAudioMixerOutputChannelGroup(*m_Runtime, groupID);
}

// Collects the instance IDs of groups whose path contains subPath, matching case. GUIDs come from
// the constant and are then turned into objects through the master group, so without a master
// group the list stays empty. The output is cleared first, even when initialization fails.
void AudioMixer::FindMatchingGroups(const char* subPath, dynamic_array<int32_t>& groupInstanceIDs)
{
    groupInstanceIDs.clear_dealloc();
    if (!EnsureInitialized())
        return;
    dynamic_array<GUID> guids(kMemTempAlloc);
    char path[1024];
    for (uint32_t g = 0; g < m_MixerConstant->groupCount; ++g)
    {
        const GUID& guid = m_MixerConstant->groupGUIDs[g];
        GetAudioMixerGroupPath(*m_MixerConstant, guid, path, sizeof(path));
        if (std::strstr(path, subPath != nullptr ? subPath : "") != nullptr)
            guids.push_back(guid);
    }
    if (AudioMixerGroup* master = m_MasterGroup.Get())
        master->CollectGroupsWithIDs(guids.data(), guids.size(), groupInstanceIDs);
}

bool AudioMixer::GetGroupVUInfo(const GUID& groupID, bool fader, float levels[18])
{
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return false;
    }
    return GetAudioMixerGroupLevels(*m_Runtime, groupID, fader, levels) > 0;
}

// Reads only the constant, so names are available without a runtime and while audio is disabled.
EngineString AudioMixer::GetGroupNameByGUID(const GUID& groupID) const
{
    return EngineString(m_MixerConstant != nullptr ? GetAudioMixerGroupName(*m_MixerConstant, groupID) : "");
}

EngineString AudioMixer::GetGroupPathByGUID(const GUID& groupID) const
{
    char path[1024] = {};
    if (m_MixerConstant != nullptr)
        GetAudioMixerGroupPath(*m_MixerConstant, groupID, path, sizeof(path));
    return EngineString(path);
}

// A mixer without a runtime counts as suspended, and asking does not create one.
bool AudioMixer::IsSuspended() const
{
    if (AudioIsDisabled() || m_Runtime == nullptr)
        return true;
    return IsAudioMixerSuspended(*m_Runtime);
}

// Computes the muted flag of each group from the mute and solo flags along its parent chain. Once
// a group is soloed anywhere, mute flags are ignored and a group is muted unless it or an ancestor
// is soloed.
void AudioMixer::UpdateMuteSoloState()
{
    if (AudioIsDisabled() || m_Runtime == nullptr || m_MixerConstant == nullptr)
        return;
    const AudioMixerConstant& constant = *m_MixerConstant;
    bool soloActive = false;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        soloActive = soloActive || constant.groups[g].solo;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        bool found = false;
        int32_t index = int32_t(g);
        // At most one step per group: a parent loop in loaded data ends.
        for (uint32_t steps = 0; index >= 0 && uint32_t(index) < constant.groupCount && steps <= constant.groupCount; ++steps)
        {
            const AudioMixerConstant::GroupConstant& group = constant.groups[uint32_t(index)];
            // With solo on group 1, its child 2 finds it one step up and is not muted, while a
            // sibling walks past the root without a hit and is. Without solo, a mute on a parent
            // reaches its children by the same walk.
            if (soloActive ? group.solo : group.mute)
            {
                found = true;
                break;
            }
            index = group.parentConstantIndex;
        }
        SetAudioMixerGroupMuted(*m_Runtime, int(g), soloActive ? !found : found);
    }
    // The downstream mixer is brought up and reconnected first, so that the group this mixer feeds
    // can be resolved. A mixer routed into itself skips this step.
    if (AudioMixer* downstream = NextMixerDownstream())
        if (downstream != this)
            downstream->ReconnectOutput();
    ReconnectOutput();
}

// Edits the stored snapshot in place. Both indices are checked against the constant's counts, and
// false means nothing was written.
bool AudioMixer::SetSnapshotValue(uint32_t snapshotIndex, uint32_t parameterIndex, float value)
{
    if (m_MixerConstant == nullptr || snapshotIndex >= m_MixerConstant->snapshotCount)
        return false;
    AudioMixerConstant::SnapshotConstant& snapshot = m_MixerConstant->snapshots[snapshotIndex];
    if (parameterIndex >= snapshot.valueCount)
        return false;
    snapshot.values[parameterIndex] = value;
    return true;
}

// Registers or replaces the capture buffer of a group; a group has at most one sink here. The
// buffer stays the caller's, and a negative capacity is stored as 0. A new sink gets its unit only
// when UpdateSinks runs.
bool AudioMixer::AddSink(AudioMixerGroup* group, float* buffer, int capacity, bool excludeFromMix)
{
    void* memory = KavriMallocAligned(sizeof(AudioMixerSinkTarget), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    const AudioMixerSinkTarget* target = new (memory) AudioMixerSinkTarget{buffer, uint32_t(capacity > 0 ? capacity : 0), excludeFromMix};
    for (AudioMixerSink* sink : m_Sinks)
        if (sink->group == group)
        {
            // Written restarts before the new target is seen, so the callback never writes the
            // old count into the new buffer.
            sink->written.store(0, std::memory_order_relaxed);
            // The callback may still be using the old target, so it is set aside in
            // m_RetiredTargets instead of being freed.
            if (const AudioMixerSinkTarget* old = sink->target.exchange(target, std::memory_order_acq_rel))
                m_RetiredTargets.push_back(old);
            return true;
        }
    void* sinkMemory = KavriMallocAligned(sizeof(AudioMixerSink), kMemAudio, 16, __FILE__, __LINE__);
    if (sinkMemory == nullptr)
    {
        KavriFree(memory, kMemAudio);
        return false;
    }
    AudioMixerSink* sink = new (sinkMemory) AudioMixerSink();
    sink->group = group;
    // The group is filled in before the target is published, and the sink joins the list only when
    // complete.
    sink->target.store(target, std::memory_order_release);
    m_Sinks.push_back(sink);
    return true;
}

// Brings the effect units in line with the sink list: sinks without a buffer are torn down, and
// sinks that have one but no unit get a unit on their group's output.
void AudioMixer::UpdateSinks()
{
    if (!EnsureInitialized())
    {
        if (!AudioIsDisabled())
            ReportNotInitialized();
        return;
    }
    for (size_t i = 0; i < m_Sinks.size();)
    {
        AudioMixerSink* sink = m_Sinks[i];
        const AudioMixerSinkTarget* target = sink->target.load(std::memory_order_acquire);
        if (target == nullptr || target->buffer == nullptr)
        {
            if (sink->dsp != nullptr)
            {
                // The unit holds the sink as its effect data, so it is released before the target
                // and the sink are freed.
                const FMOD_RESULT result = sink->dsp->release();
                if (result != FMOD_OK)
                    CheckFMODResult(result, __LINE__, "sink->m_DSP->release()", kUnit);
            }
            if (target != nullptr)
                KavriFree(const_cast<AudioMixerSinkTarget*>(target), kMemAudio);
            sink->~AudioMixerSink();
            KavriFree(sink, kMemAudio);
            // The last sink fills the gap and i stays put, so the moved sink is examined next.
            m_Sinks[i] = m_Sinks.back();
            m_Sinks.pop_back();
            continue;
        }
        if (sink->dsp == nullptr)
        {
            AudioEffectDefinition definition{};
            definition.structSize = 100;
            definition.parameterStructSize = 56;
            // Copying one byte less than the array size leaves the zeroed last byte as the
            // terminator.
            std::strncpy(definition.name, "Mixer", sizeof(definition.name) - 1);
            definition.process = ProcessAudioMixerCaptureSink;
            AudioEffectWrapper wrapper;
            // The sink pointer passed to CreateDSP is what the callback reads back as its effect
            // data.
            if (wrapper.SetDefinition(definition))
                sink->dsp = wrapper.CreateDSP(GetAudioManager().GetFMODSystem(), sink, nullptr, nullptr, nullptr);
            FMOD::ChannelGroup* outputGroup = sink->group != nullptr ? GetAudioMixerOutputChannelGroup(*m_Runtime, sink->group->m_GroupID) : nullptr;
            if (sink->dsp != nullptr && outputGroup != nullptr)
            {
                const FMOD_RESULT result = outputGroup->addDSP(sink->dsp, nullptr);
                if (result != FMOD_OK)
                    CheckFMODResult(result, __LINE__, "outputGroup->addDSP(sink->m_DSP, NULL)", kUnit);
            }
        }
        ++i;
    }
}

void AudioMixer::ResetCaptureSinks()
{
    // The recorder's buffers belong to one frame: the sinks empty and leave the graph.
    for (AudioMixerSink* sink : m_Sinks)
    {
        // The count restarts and the target is withdrawn, which marks each sink for removal in
        // UpdateSinks. Without a runtime the emptied sinks stay listed until a later UpdateSinks
        // or ReleaseSinks.
        sink->written.store(0, std::memory_order_relaxed);
        if (const AudioMixerSinkTarget* old = sink->target.exchange(nullptr, std::memory_order_acq_rel))
            m_RetiredTargets.push_back(old);
    }
    if (m_Runtime != nullptr)
        UpdateSinks();
}

// Frees each unit, then its target, then the sink, and finally the retired targets. That order
// matters because the callback reads both sink and target while its unit exists.
void AudioMixer::ReleaseSinks()
{
    for (AudioMixerSink* sink : m_Sinks)
    {
        if (sink->dsp != nullptr)
        {
            const FMOD_RESULT result = sink->dsp->release();
            if (result != FMOD_OK)
                CheckFMODResult(result, __LINE__, "sink->m_DSP->release()", kUnit);
        }
        if (const AudioMixerSinkTarget* target = sink->target.load(std::memory_order_acquire))
            KavriFree(const_cast<AudioMixerSinkTarget*>(target), kMemAudio);
        sink->~AudioMixerSink();
        KavriFree(sink, kMemAudio);
    }
    m_Sinks.clear_dealloc();
    // The units are gone: nothing reads a retired target any more.
    for (const AudioMixerSinkTarget* target : m_RetiredTargets)
        KavriFree(const_cast<AudioMixerSinkTarget*>(target), kMemAudio);
    m_RetiredTargets.clear_dealloc();
}
