// The AudioManager's runtime services: the component lists, the two pauses and pause-compensated
// DSP time, scheduled sources, the output configuration and device, the configuration-changed
// notification, the rerouting of the 3D reverb units, plug-in lookups, mixer routing and the
// sounds of legacy clips.
#include "Modules/Audio/Public/AudioManager.h"

#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectRegistry.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cstring>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioManager";
const char kSFXReverbName[] = "SFX Reverb";

// Compares all 16 bytes at once. FMOD_GUID is one 32-bit field, two 16-bit fields and eight single
// bytes, so there is no padding that could make equal ids differ.
bool SameGUID(const FMOD_GUID& a, const FMOD_GUID& b)
{
    return std::memcmp(&a, &b, sizeof(FMOD_GUID)) == 0;
}

bool IsZero(const FMOD_GUID& guid)
{
    const FMOD_GUID zero = {};
    return SameGUID(guid, zero);
}

// Pins the sum at UINT64_MAX. The test subtracts because the sum itself could wrap: with a =
// UINT64_MAX - 1 and b = 3 the limit is UINT64_MAX - 3, a lies above it and the result is
// UINT64_MAX, where a plain addition would give 1.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Calls visit with the owner of each node in list order. The successor is fetched before the call,
// so a visit may unlink the node it was given; it must not unlink that successor, because the loop
// steps to it next.
template<class T, class Visit>
void Walk(AudioList<T>& list, Visit visit)
{
    for (AudioListNode<T>* node = list.First(); node != nullptr;)
    {
        AudioListNode<T>* next = list.After(node);
        visit(node->owner);
        node = next;
    }
}
}

// A null pointer counts as the zero id, so a caller can pass an optional id without testing it
// first.
bool IsZeroGUID(const FMOD_GUID* guid)
{
    return guid == nullptr || IsZero(*guid);
}

// ---- clock and queries ----

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0;
    unsigned int lo = 0;
    if (m_FMODSystem->getDSPClock(&hi, &lo) != FMOD_OK)
        return 0;
    // The kit hands over the 64-bit frame count as two 32-bit halves. The high half is widened
    // before the shift, since shifting a 32-bit value by 32 is undefined; hi = 1 and lo = 5 give
    // 4294967301.
    return (uint64_t(hi) << 32) + lo;
}

// Seconds of output without the paused stretches: the frame clock minus m_PausedDSPClock, divided
// by the output rate. At 48000 Hz a clock of 22080 with 9600 paused frames gives 12480 / 48000 =
// 0.26 s. Without a system or a positive rate the answer is 0.
double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    const int rate = GetOutputSampleRate();
    if (rate <= 0)
        return 0.0;
    // While either pause holds, the clock is taken as it stood when the pause began. The raw clock
    // goes on counting, and the frames of the current pause reach m_PausedDSPClock only when it
    // ends, so using the raw clock here would let the time creep forward.
    const uint64_t clock = (m_IsPaused || m_IsApplicationPaused) ? m_PauseStartDSPClock : GetDSPClock();
    return double(clock - m_PausedDSPClock) / double(rate);
}

// Asks the kit for the rate it runs at; m_SampleRate is only the requested setting and may be 0. A
// result of 0 means no answer, so whoever divides by it has to check first, as GetDSPTime does.
int AudioManager::GetOutputSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return rate;
}

unsigned int AudioManager::GetDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    const FMOD_RESULT result = m_FMODSystem->getDSPBufferSize(&blockSize, nullptr);
    if (result != FMOD_OK)
    {
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getDSPBufferSize(&blockSize, NULL)", kUnit);
        return 0;
    }
    return blockSize;
}

// A failed query is logged, and the count is then returned as the call left it, starting from 0.
int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    const FMOD_RESULT result = m_FMODSystem->getNumDrivers(&numDrivers);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getNumDrivers(&numDrivers)", kUnit);
    return numDrivers;
}

// Speaker modes 1 to 6 index the table at mode - 1, so 5.1 (mode 5) reads entry 4 and gives 6
// channels. Raw (0) and Prologic (7) lie outside the table and take the fallback of 2, as does a
// manager without a system.
int AudioManager::GetSpeakerModeChannelCount() const
{
    if (m_FMODSystem == nullptr)
        return 2;
    static const int kChannels[] = {1, 2, 4, 5, 6, 8};
    if (m_ActiveSpeakerMode >= 1 && m_ActiveSpeakerMode <= 6)
        return kChannels[m_ActiveSpeakerMode - 1];
    return 2;
}

float AudioManager::GetCPUUsage() const
{
    if (m_FMODSystem == nullptr)
        return 0.0f;
    float total = 0.0f;
    // The result code is not looked at; total starts at 0, so a call that writes nothing reads as
    // no load.
    m_FMODSystem->getCPUUsage(nullptr, nullptr, nullptr, nullptr, &total);
    return total;
}

int AudioManager::CountPlayingSources()
{
    int count = 0;
    Walk(m_Sources, [&count](AudioSourceMember* source) { count += source->IsPlaying() ? 1 : 0; });
    return count;
}

AudioListenerMember* AudioManager::GetFirstListener()
{
    AudioListNode<AudioListenerMember>* first = m_Listeners.First();
    return first != nullptr ? first->owner : nullptr;
}

// Gives 1 when the object or one of its ancestors carries a Rigidbody, and 2 otherwise, also for a
// null object. The object's own components are tested first, so the climb through the transforms
// begins at the parent.
int GetAutomaticVelocityUpdateMode(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return 2;
    if (gameObject->GetComponentOfType(&kTypeRecordRigidbody) != nullptr)
        return 1;
    Component* transform = gameObject->GetComponentOfType(&kTypeRecordTransform);
    for (Transform* parent = transform != nullptr ? static_cast<Transform*>(transform)->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* owner = parent->GetGameObjectPtr();
        if (owner != nullptr && owner->GetComponentOfType(&kTypeRecordRigidbody) != nullptr)
            return 1;
    }
    return 2;
}

// The application pause holds for every caller. The flag argument lifts only the pause made by
// SetPause, so a source that ignores the listener pause still stops when the application is
// paused.
bool AudioManager::IsPausedFor(bool ignoreListenerPause) const
{
    if (m_IsApplicationPaused)
        return true;
    return m_IsPaused && !ignoreListenerPause;
}

// ---- commands ----

void AudioManager::SetPause(bool pause)
{
    if (m_IsPaused == pause)
        return;
    m_IsPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (m_IsApplicationPaused == pause)
        return;
    m_IsApplicationPaused = pause;
    UpdatePauseState();
}

// Folds the two pause flags into one stretch of paused frames, so it must run after either flag
// changes. If SetPause begins at clock 9600, the application pause overlaps it and the last of
// them ends at 19200, the stretch counts once and adds 9600.
void AudioManager::UpdatePauseState()
{
    const uint64_t now = GetDSPClock();
    const bool paused = m_IsPaused || m_IsApplicationPaused;
    // Whether a pause is under way is kept apart from its start, so that a pause that begins at
    // clock 0 still counts.
    if (paused && !m_PauseStarted)
    {
        m_PauseStartDSPClock = now;
        m_PauseStarted = true;
    }
    else if (!paused && m_PauseStarted)
    {
        // Adding the whole stretch at its end keeps GetDSPTime continuous: just before it read
        // 9600 - 0 frames, just after it reads 19200 - 9600, which is 9600 again.
        m_PausedDSPClock += now - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
        m_PauseStarted = false;
    }
    // The sources are told even if the combined state did not change, because IsPausedFor can
    // answer differently depending on which of the two flags is set.
    Walk(m_Sources, [](AudioSourceMember* source) { source->UpdatePauseState(); });
}

// Scales only the two UseVolume groups, so sounds routed to the IgnoreVolume groups keep their
// level. m_ActiveVolume records what was handed to the kit and therefore stays as it was when
// there is no system. The value is not clamped here.
void AudioManager::SetVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(volume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(volume);
    m_ActiveVolume = volume;
}

void AudioManager::SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    // The kit takes forward before up, the reverse of this method's parameters. Both have the same
    // type, so the compiler would not notice a swap.
    m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// Listeners are stepped before sources, so a source that looks at listener state during its own
// step finds it already updated.
void AudioManager::FixedUpdateListenersAndSources()
{
    Walk(m_Listeners, [](AudioListenerMember* listener) { listener->AudioFixedUpdate(); });
    Walk(m_Sources, [](AudioSourceMember* source) { source->AudioFixedUpdate(); });
}

void AudioManager::StopAllSources()
{
    Walk(m_Sources, [](AudioSourceMember* source) { source->Stop(true); });
}

void AudioManager::ResetMixers()
{
    Walk(m_Mixers, [](AudioMixerMember* mixer) { mixer->ReturnToStartState(); });
}

// Lifts only the pause made by SetPause. If the application pause is still on, UpdatePauseState
// finds the combined state unchanged and the paused stretch runs on.
void AudioManager::ClearPauseAndMixerOverrides()
{
    if (m_IsPaused)
    {
        m_IsPaused = false;
        UpdatePauseState();
    }
    Walk(m_Mixers, [](AudioMixerMember* mixer) { mixer->ClearExposedOverrides(); });
}

// ---- lists ----

void AudioManager::AddAudioSource(AudioSourceMember* source)
{
    m_Sources.PushBack(source->m_SourceNode);
}

// Leaves both lists, since a source may still be waiting for its scheduled start. A node left in
// m_ScheduledSources would make ProcessScheduledSources put the removed source back among the
// playing ones.
void AudioManager::RemoveAudioSource(AudioSourceMember* source)
{
    source->m_SourceNode.Unlink();
    source->m_ScheduledNode.Unlink();
}

void AudioManager::AddAudioListener(AudioListenerMember* listener)
{
    m_Listeners.PushBack(listener->m_ListenerNode);
}

void AudioManager::RemoveAudioListener(AudioListenerMember* listener)
{
    listener->m_ListenerNode.Unlink();
}

// Only records the request; the time is read when ProcessScheduledSources next runs. A positive
// time is a point on the GetDSPTime scale, a negative one is a delay counted from that run, and 0
// asks for no delay.
void AudioManager::ScheduleSource(AudioSourceMember* source, double time)
{
    source->m_ScheduledStartTime = time;
    m_ScheduledSources.PushBack(source->m_ScheduledNode);
}

void AudioManager::UnscheduleSource(AudioSourceMember* source)
{
    source->m_ScheduledNode.Unlink();
}

void AudioManager::AddAudioMixer(AudioMixerMember* mixer)
{
    m_Mixers.PushBack(mixer->m_MixerNode);
}

void AudioManager::RemoveAudioMixer(AudioMixerMember* mixer)
{
    mixer->m_MixerNode.Unlink();
}

void AudioManager::AddAudioReverbZone(AudioReverbZoneMember* zone)
{
    m_ReverbZones.PushBack(zone->m_ZoneNode);
}

void AudioManager::RemoveAudioReverbZone(AudioReverbZoneMember* zone)
{
    zone->m_ZoneNode.Unlink();
}

// Empties the waiting list into m_Sources, giving each channel its start frame on the way. Clock
// and rate are read once before the loop, so sources waiting with the same negative time get the
// same start frame.
void AudioManager::ProcessScheduledSources()
{
    const uint64_t now = GetDSPClock();
    const double rate = double(GetOutputSampleRate());
    for (AudioListNode<AudioSourceMember>* node = m_ScheduledSources.First(); node != nullptr;)
    {
        AudioListNode<AudioSourceMember>* next = m_ScheduledSources.After(node);
        AudioSourceMember* source = node->owner;
        const double time = source->m_ScheduledStartTime;
        // A positive time lacks the paused frames while the kit compares against the raw clock, so
        // they are added back: at 48000 Hz with 48000 frames paused, 1.5 becomes 72000 + 48000 =
        // 120000. A time of -0.5 becomes now + 24000 and needs no correction, because now is
        // already raw.
        if (time != 0.0)
        {
            // Rounded, not cut: t x rate just below a whole frame must not start one frame early,
            // and a product beyond 64 bits saturates instead of wrapping.
            const uint64_t start = time > 0.0 ? SaturatingAdd(SaturatingRoundToUInt64(time * rate), m_PausedDSPClock)
                                              : SaturatingAdd(now, SaturatingRoundToUInt64(-time * rate));
            SoundChannel channel = source->GetScheduledChannel();
            if (SoundChannelInstance* instance = channel.operator->())
                instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Kavri_HiWord(start), Kavri_LoWord(start));
            // Has to follow setDelay. An override may release the paused channel here, and a
            // channel released without its delay could sound before its frame.
            source->MarkScheduledStart();
        }
        AddAudioSource(source);
        // Brings the source in line with a pause that is already in force when it joins the list.
        source->UpdatePauseState();
        node = next;
    }
    m_ScheduledSources.Clear();
}

// ---- configuration ----

AudioConfiguration AudioManager::GetConfiguration() const
{
    // Without a system all five fields stay 0. Otherwise the buffer size and sample rate come from
    // the kit itself, while the speaker mode and voice counts are the manager's active values, so
    // a mode the kit folded to fewer speakers is still reported as requested.
    AudioConfiguration configuration = {0, 0, 0, 0, 0};
    if (m_FMODSystem == nullptr)
        return configuration;
    configuration.speakerMode = m_ActiveSpeakerMode;
    FMOD_RESULT result = m_FMODSystem->getDSPBufferSize(reinterpret_cast<unsigned int*>(&configuration.dspBufferSize), nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL)", kUnit);
    result = m_FMODSystem->getSoftwareFormat(&configuration.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL)", kUnit);
    configuration.numRealVoices = m_ActiveRealVoiceCount;
    configuration.numVirtualVoices = m_ActiveVirtualVoiceCount;
    return configuration;
}

// Stores the request, clamps it and restarts the kit with the result: 300 real voices become 255
// and 0 virtual voices become 1. The clamp must come before the reload, which would otherwise
// start from unchecked values. The caller's structure is not changed, so the values in force have
// to be read back with GetConfiguration.
bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SampleRate = configuration.sampleRate;
    m_RealVoiceCount = configuration.numRealVoices;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    CheckConsistency();
    ReloadFMOD(true);
    // The pointer is tested again because the reload can end without a system.
    if (m_FMODSystem == nullptr)
        return false;
    return m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

// Selects an output by id, where null or the zero id means driver 0. True means the request was
// accepted, which during a recording only says that it was stored for ApplyPendingDeviceChange.
bool AudioManager::SetOutputDevice(const FMOD_GUID* guid)
{
    if (m_IsRecording)
    {
        m_HasPendingDeviceChange = true;
        m_PendingDevice = guid != nullptr ? *guid : FMOD_GUID{};
        return true;
    }
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr || IsZero(*guid))
    {
        m_OutputDevice = FMOD_GUID{};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int numDrivers = 0;
    int current = -1;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID found = {};
    // The device already in use needs no switch, so no configuration change is announced for it.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &found) == FMOD_OK && SameGUID(found, *guid))
        return true;
    for (int i = 0; i < numDrivers; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &found) != FMOD_OK || !SameGUID(found, *guid))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        // A device that was found but cannot be opened ends the search, and the former driver is
        // selected again. Other errors let the loop go on to the next driver with the same id.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
        if (result == FMOD_OK)
        {
            m_DeviceWasChanged = true;
            m_ConfigurationChangePending = true;
            m_OutputDevice = *guid;
            return true;
        }
    }
    return false;
}

void AudioManager::ApplyPendingDeviceChange()
{
    if (!m_HasPendingDeviceChange)
        return;
    // Cleared before the call, because SetOutputDevice sets it again if a recording is still
    // running; clearing it afterwards would lose that request.
    m_HasPendingDeviceChange = false;
    if (SetOutputDevice(&m_PendingDevice))
    {
        m_DeviceWasChanged = true;
        m_ConfigurationChangePending = true;
    }
    else
    {
        WarningString("Default audio device was changed while the system was recording, but the audio system failed to initialize it. Attempting to reset sound system.");
        m_ResetRequested = true;
    }
}

// Tells the engine's callbacks first and the scripts second. Both flags are cleared and the device
// flag is copied beforehand, so a change that a callback causes is kept for the next notification
// instead of being wiped when this one returns.
void AudioManager::NotifyConfigurationChanged()
{
    m_ConfigurationChangePending = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // Callbacks may notify again, directly or through a new configuration. Depths 1 and 2 run,
    // while the call that reaches 3 logs, steps back to 2 and returns without invoking anything.
    // Each way out lowers the depth, so later notifications work again.
    if (++m_ConfigurationChangeDepth > 2)
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
        --m_ConfigurationChangeDepth;
        return;
    }
    GetEngineEventCallbacks().audioConfigurationChanged.Invoke();
    InvokeAudioSettingsStatic(kAudioSettingsOnAudioConfigurationChanged, &deviceWasChanged);
    --m_ConfigurationChangeDepth;
}

void AudioManager::NotifyConfigurationChangedIfPending()
{
    if (m_ConfigurationChangePending)
        NotifyConfigurationChanged();
}

// Moves reverb units that sit beside the master group's head, as inputs of the same parent, to the
// unit two levels below that head. A reverb there feeds into the master's own chain instead of
// bypassing it. If a unit on the path is missing, nothing is moved.
void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    // The kit is updated first so that the graph is walked with pending connection changes
    // applied.
    FMOD_RESULT result = m_FMODSystem->update();
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->update()", kUnit);
    FMOD::DSP* dspMaster = nullptr;
    result = m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)", kUnit);
    if (dspMaster == nullptr)
        return;
    FMOD::DSP* dspMasterParent = nullptr;
    result = dspMaster->getOutput(0, &dspMasterParent, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "dspMaster->getOutput(0, &dspMasterParent, NULL)", kUnit);
    if (dspMasterParent == nullptr)
        return;
    FMOD::DSP* dspTarget = nullptr;
    result = dspMaster->getInput(0, &dspTarget, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "dspMaster->getInput(0, &dspTarget, NULL)", kUnit);
    if (dspTarget == nullptr)
        return;
    result = dspTarget->getInput(0, &dspTarget, nullptr);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "dspTarget->getInput(0, &dspTarget, NULL)", kUnit);
    if (dspTarget == nullptr)
        return;
    int numInputs = 0;
    result = dspMasterParent->getNumInputs(&numInputs);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "dspMasterParent->getNumInputs(&numInputs)", kUnit);
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        result = dspMasterParent->getInput(n, &dspToBeRerouted, nullptr);
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)", kUnit);
        if (dspToBeRerouted == nullptr)
            continue;
        char namebuf[32] = {};
        result = dspToBeRerouted->getInfo(namebuf, nullptr, nullptr, nullptr, nullptr);
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)", kUnit);
        // The compared size includes the terminating zero, so only the exact name matches and a
        // longer name that begins the same way does not.
        if (std::memcmp(namebuf, kSFXReverbName, sizeof(kSFXReverbName)) != 0)
            continue;
        // Cuts the outputs only; the unit's inputs stay connected and move along with it.
        result = dspToBeRerouted->disconnectAll(false, true);
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "dspToBeRerouted->disconnectAll(false, true)", kUnit);
        result = dspTarget->addInput(dspToBeRerouted, nullptr);
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "dspTarget->addInput(dspToBeRerouted, NULL)", kUnit);
        // The unit left the parent's inputs: the one after it moved into its place.
        --n;
        --numInputs;
    }
}

// ---- plug-in lookups ----

namespace
{
// Among the registered plug-in definitions whose flags name the kind.
const AudioEffectDefinition* FindDefinition(const EngineString& name, int kind)
{
    // An empty setting means that no plug-in was chosen, so nothing is looked up.
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectWrapper*> wrappers(kMemTempAlloc);
    GetRegisteredAudioEffectsWithFlags(wrappers, uint32_t(kind));
    for (AudioEffectWrapper* wrapper : wrappers)
    {
        const AudioEffectDefinition* definition = wrapper->GetDefinition();
        // The comparison is exact and case-sensitive, and the first match in registration results
        // wins.
        if (definition != nullptr && std::strcmp(definition->name, name.c_str()) == 0)
            return definition;
    }
    return nullptr;
}
}

const AudioEffectDefinition* AudioManager::GetSpatializerDefinition() const
{
    return FindDefinition(m_SpatializerPlugin, kAudioEffectKindSpatializer);
}

const AudioEffectDefinition* AudioManager::GetAmbisonicDecoderDefinition(int kind) const
{
    return FindDefinition(m_AmbisonicDecoderPlugin, kind);
}

// Remembers the last name that was found, so repeated calls skip the search until the setting
// changes. The pointer belongs to the setting's string or to the definition, so it must not be
// kept beyond either; with no match the result is an empty string, never null.
const char* AudioManager::GetSpatializerPluginName()
{
    if (!m_SpatializerPlugin.empty() && m_SpatializerPlugin == m_CachedSpatializerName)
        return m_SpatializerPlugin.c_str();
    const AudioEffectDefinition* definition = GetSpatializerDefinition();
    if (definition == nullptr)
        return "";
    m_CachedSpatializerName = m_SpatializerPlugin;
    return definition->name;
}

const char* AudioManager::GetAmbisonicDecoderPluginName(int kind)
{
    if (!m_AmbisonicDecoderPlugin.empty() && m_AmbisonicDecoderPlugin == m_CachedAmbisonicDecoderName)
        return m_AmbisonicDecoderPlugin.c_str();
    const AudioEffectDefinition* definition = GetAmbisonicDecoderDefinition(kind);
    if (definition == nullptr)
        return "";
    m_CachedAmbisonicDecoderName = m_AmbisonicDecoderPlugin;
    return definition->name;
}

// ---- mixer routing ----

void AudioManager::RerouteMixerOutputs(AudioMixerMember* mixer)
{
    Walk(m_Sources, [mixer](AudioSourceMember* source) {
        if (source->RoutesIntoMixer(mixer))
            source->ApplyOutputRouting();
    });
    Walk(m_Mixers, [mixer](AudioMixerMember* other) {
        if (mixer == nullptr || other->OutputFeeds(mixer))
            other->RefreshOutputConnection();
    });
}

void AudioManager::RerouteAllMixerOutputs()
{
    Walk(m_Mixers, [](AudioMixerMember* mixer) { mixer->RefreshOutputConnection(); });
    RerouteMixerOutputs(nullptr);
}

void AudioManager::RefreshMixersFedBy(AudioMixerMember* mixer)
{
    Walk(m_Mixers, [mixer](AudioMixerMember* other) {
        if (other->OutputFeeds(mixer))
            other->RefreshOutputConnection();
    });
}

bool AudioManager::IsMixerGroupActive(const GUID& guid)
{
    bool active = false;
    // The walk cannot be left early, but once a match is found the short circuit keeps the
    // remaining mixers from being asked.
    Walk(m_Mixers, [&](AudioMixerMember* mixer) { active = active || mixer->GetOutputGroupGUID() == guid; });
    return active;
}

// ---- sounds of legacy clips ----

namespace
{
// The instance of a sound the manager makes for a clip; on failure the kit's text and code are
// kept on the manager and nothing is logged.
SoundHandle::Instance* MakeQuietInstance(AudioManager& manager, const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO& exinfo,
    SampleClip* clip, EngineString& lastError, int32_t& lastResult)
{
    FMOD::System* system = manager.GetFMODSystem();
    void* memory = KavriMallocAligned(sizeof(SoundHandle::Instance), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        lastError = AudioKitErrorText(FMOD_ERR_MEMORY);
        lastResult = FMOD_ERR_MEMORY;
        return nullptr;
    }
    SoundHandle::Instance* instance = new (memory) SoundHandle::Instance();
    // With a non-blocking open, createSound returns before the sound is ready, so the instance
    // begins in the loading state; a blocking open goes straight on to the subsound stage.
    instance->m_LoadState = (mode & FMOD_NONBLOCKING) ? SoundHandleShared::kLoadStateLoading : SoundHandleShared::kLoadStateLoadingSubSound;
    instance->m_Mode = mode;
    // The callbacks find the clip through the sound's user data and the instance.
    instance->SetClip(clip);
    // The kit keeps this address, so the instance must stay where it is for as long as the sound
    // lives. Clip and user data are set before createSound because the open and read callbacks can
    // already run inside that call.
    exinfo.userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = system->createSound(nameOrData, mode, &exinfo, &sound);
    if (result != FMOD_OK)
    {
        lastError = AudioKitErrorText(result);
        lastResult = result;
        // The instance came from placement new on the kit's heap, so it is destroyed and freed in
        // two separate steps.
        instance->~Instance();
        KavriFree(instance, kMemAudio);
        return nullptr;
    }
    instance->m_FSB = sound;
    return instance;
}
}

// Opens a clip through the clip's own file callbacks. Channels, frequency and format are passed
// along because raw data has no header to read them from.
SoundHandle::Instance* AudioManager::CreateUserStreamSound(const void* nameOrData, FMOD_SOUND_TYPE suggestedType, FMOD_SOUND_FORMAT format, int frequency,
    int channels, bool stream, bool compressed, AudioClip* clip)
{
    if (m_FMODSystem == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.format = format;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = suggestedType;
    exinfo.useropen = AudioClip::StreamCallbacks::Open;
    exinfo.userclose = AudioClip::StreamCallbacks::Close;
    exinfo.userread = AudioClip::StreamCallbacks::Read;
    exinfo.userseek = AudioClip::StreamCallbacks::Seek;
    FMOD_MODE mode = FMOD_3D | FMOD_SOFTWARE | FMOD_LOOP_OFF;
    mode |= suggestedType == FMOD_SOUND_TYPE_MPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    // Streaming takes precedence over the compressed flag: a stream is never also opened as a
    // compressed sample.
    mode |= stream ? FMOD_CREATESTREAM : (compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
    if (suggestedType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    return MakeQuietInstance(*this, static_cast<const char*>(nameOrData), mode, exinfo, clip, m_LastErrorString, m_LastFMODErrorResult);
}

// Makes a sound with no file behind it: the kit pulls PCM16 data from the movie callback, so the
// name is null and the format has to be given here. Without a movie, frequency and channel count
// are passed as 0.
SoundHandle::Instance* AudioManager::CreateMovieStreamSound(AudioClip* clip)
{
    if (m_FMODSystem == nullptr || clip == nullptr)
        return nullptr;
    MoviePlayback* movie = clip->PeekMoviePlayback();
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // A user-created sound must state its length; the largest 32-bit value keeps the stream from
    // ending at a guessed size.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.decodebuffersize = 4096;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.defaultfrequency = movie != nullptr ? movie->GetAudioFrequency() : 0;
    exinfo.numchannels = movie != nullptr ? movie->GetAudioChannelCount() : 0;
    exinfo.pcmreadcallback = AudioClip::moviepcmread;
    const FMOD_MODE mode = FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    return MakeQuietInstance(*this, nullptr, mode, exinfo, clip, m_LastErrorString, m_LastFMODErrorResult);
}

// Unlike the two methods above, this one goes through the sound manager, which fills the caller's
// handle, and the kit's code is returned instead of being kept on the manager.
FMOD_RESULT AudioManager::CreateSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, AudioClip* clip)
{
    if (m_SoundManager == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    return m_SoundManager->CreateSoundInternal(nameOrData, mode, exinfo, out, 0, clip);
}
