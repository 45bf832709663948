// The audio module's registration (its classes, their module name, the three module callbacks),
// the interface object it publishes with its player-loop slots, and the kit's system callback.
#include "Modules/Audio/AudioModule.h"

#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/MovieTexture.h"
#include "Modules/Audio/Public/VideoTexturePass.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>
#include <new>

namespace
{
// The concrete object behind the published interface. AudioModuleInitialize makes it and
// AudioModuleCleanup destroys it; this pointer keeps the exact type needed for that. The slot
// functions below don't use it but ask GetAudioModule, which lets them cope with a module that is
// not there.
AudioModule* s_Interface = nullptr;

void AudioFixedUpdateSlot()
{
    // Listeners and sources get their fixed step only in frames that play. The update slot below
    // has no such test, so the manager and the sounds are updated in the other frames too.
    if (!IsPlayingThisFrame())
        return;
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->FixedUpdate();
}

void AudioUpdateSlot()
{
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->Update();
}

// Given out as the driver count provider during start-up. It answers 0 when no interface is
// published, and the interface answers 0 when no FMOD system exists.
int CountOutputDrivers()
{
    AudioModuleInterface* audio = GetAudioModule();
    return audio != nullptr ? audio->GetOutputDriverCount() : 0;
}

// Runs after script assemblies are reloaded, when managed classes looked up earlier no longer
// apply. RegisterAudioBindings drops the same lookups.
void ForgetScriptingClasses()
{
    InvalidateAudioScriptingClasses();
}

// SetModuleOfTypes marks each class in this list as belonging to the "Audio" module.
TypeRecord* const kAudioModuleTypes[] = {
    &kTypeRecordAudioManager,
    &kTypeRecordAudioListener,
    &kTypeRecordAudioSource,
    &kTypeRecordAudioClip,
    &kTypeRecordAudioBehaviour,
    &kTypeRecordSampleClip,
    &kTypeRecordAudioReverbFilter,
    &kTypeRecordAudioHighPassFilter,
    &kTypeRecordAudioChorusFilter,
    &kTypeRecordAudioReverbZone,
    &kTypeRecordAudioEchoFilter,
    &kTypeRecordAudioLowPassFilter,
    &kTypeRecordAudioDistortionFilter,
    &kTypeRecordAudioFilter,
    &kTypeRecordAudioMixer,
    &kTypeRecordAudioMixerGroup,
    &kTypeRecordAudioMixerSnapshot,
    &kTypeRecordBaseVideoTexture,
    &kTypeRecordMovieTexture,
    &kTypeRecordWebCamTexture,
};
// The count passed on registration is computed from the array, so this check serves to catch a
// class added or dropped by accident. A deliberate change has to update the 20.
static_assert(sizeof(kAudioModuleTypes) / sizeof(kAudioModuleTypes[0]) == 20, "the module's twenty classes");

// The constructor of this static hands RegisterAudioModule to the registrar during static
// initialisation, so no other code here needs to call it.
StaticModuleRegistrar s_AudioModule(kStaticModuleAudio, RegisterAudioModule);
}

// ---- interface ----

void* AudioModule::CreateCustomFilter(Behaviour* behaviour)
{
    // The cast to MonoBehaviour further down relies on this type test.
    if (behaviour == nullptr || !behaviour->Is<MonoBehaviour>())
        return nullptr;
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    // The arrays the callback uses exist before its first block.
    manager->GetScriptBufferManager();
    // The filter is built in place in aligned memory, so a plain delete would be wrong for it. The
    // caller owns the result and gives it back through DestroyCustomFilter, which uses the same
    // kMemAudio label.
    void* memory = KavriMallocAligned(sizeof(AudioCustomFilter), kMemAudio, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioCustomFilter(static_cast<MonoBehaviour*>(behaviour)) : nullptr;
}

// May create the DSP on first use. Callers that only want to look should use
// GetExistingCustomFilterDSP.
void* AudioModule::GetCustomFilterDSP(void* filter)
{
    return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetOrCreateDSP() : nullptr;
}

// Never creates anything: null means either no filter or a filter whose DSP has not been made yet.
void* AudioModule::GetExistingCustomFilterDSP(void* filter)
{
    return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr;
}

void AudioModule::DestroyCustomFilter(void* filter)
{
    if (filter == nullptr)
        return;
    AudioCustomFilter* custom = static_cast<AudioCustomFilter*>(filter);
    // The counterpart of the placement new in CreateCustomFilter: the destructor runs by hand,
    // then the memory is freed.
    custom->~AudioCustomFilter();
    KavriFree(custom, kMemAudio);
}

void AudioModule::SetDSPBypass(void* dsp, bool bypass)
{
    if (dsp == nullptr)
        return;
    FMOD::DSP* unit = static_cast<FMOD::DSP*>(dsp);
    // The bypass applies to whatever DSP is passed in; only one that belongs to a custom filter
    // goes on to the step below.
    unit->setBypass(bypass);
    // The filter counts as enabled only if its behaviour exists, is enabled and is not bypassed.
    // Lifting the bypass on a disabled behaviour therefore still leaves the filter off.
    if (AudioCustomFilter* filter = GetCustomFilterOfDSP(unit))
        filter->SetBehaviourEnabled(filter->GetBehaviour() != nullptr && filter->GetBehaviour()->GetEnabled() && !bypass);
}

void AudioModule::Update()
{
    AudioManager* audio = GetAudioManagerIfExists();
    if (audio == nullptr)
        return;
    // The manager is updated before the sounds, and without a manager the sounds are not updated
    // at all.
    audio->Update();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->FixedUpdateListenersAndSources();
}

// This is a separate call on the manager from SetListenerPaused, which goes to the same SetPause
// that a script's AudioListener.pause reaches.
void AudioModule::SetApplicationPaused(bool paused)
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->SetApplicationPause(paused);
}

void AudioModule::SetListenerPaused(bool paused)
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->SetPause(paused);
}

Object* AudioModule::CreateAudioClipFromStream(DownloadStream* stream, const char* url, bool stream3D, bool compressed, int audioType)
{
    return CreateDownloadClip(stream, url, stream3D, compressed, audioType);
}

bool AudioModule::IsSupportedAudioFileName(const char* name)
{
    // A null name is read as an empty one, so the extension lookup has a string to work on.
    const EngineString extension = GetPathExtension(EngineString(name != nullptr ? name : ""));
    return AudioClip::IsStreamableAudioType(extension.c_str());
}

bool AudioModule::IsAudioDisabled()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio == nullptr || audio->IsAudioDisabled();
}

// The leading :: picks the free function of the same name; without it the member would call itself
// without end. The same holds for the four forwards that follow.
void AudioModule::StopVideoTextures()
{
    ::StopVideoTextures();
}

void AudioModule::UpdateVideoTextures()
{
    ::UpdateVideoTextures();
}

void AudioModule::PauseVideoTextures()
{
    ::PauseVideoTextures();
}

void AudioModule::NotifyVideoTexturesBeforeRender()
{
    ::NotifyVideoTexturesBeforeRender();
}

void AudioModule::NotifyVideoTexturesAfterRender()
{
    ::NotifyVideoTexturesAfterRender();
}

Object* AudioModule::CreateMovieTextureFromStream(MovieDataStream* stream)
{
    return MovieTexture::CreateFromStream(stream);
}

// The argument is ignored. The call runs the manager's OnLoaded step if there is a manager.
void AudioModule::AwakeAudioManager(int32_t)
{
    if (AudioManager* audio = GetAudioManagerIfExists())
        audio->OnLoaded();
}

// A manager can exist without an FMOD system, so both are tested before the clock is read. The
// three getters after this one keep the same rule and also fall back to 0.
uint64_t AudioModule::GetDSPClock()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio->GetDSPClock() : 0;
}

uint32_t AudioModule::GetOutputSampleRate()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? uint32_t(audio->GetOutputSampleRate()) : 0;
}

uint32_t AudioModule::GetDSPBufferSize()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio->GetDSPBufferSize() : 0;
}

int AudioModule::GetOutputDriverCount()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio->GetNumOutputDrivers() : 0;
}

// The 16 bytes are the kit's id in its own field order; null stays null (the default driver).
namespace
{
FMOD_GUID GUIDFromBytes(const uint8_t* id)
{
    FMOD_GUID guid{};
    static_assert(sizeof(FMOD_GUID) == 16, "the id is 16 bytes");
    // The bytes are copied, not cast, because a byte pointer need not be aligned for the struct.
    memcpy(&guid, id, sizeof(guid));
    return guid;
}
}

// False means either that there is no manager or that it refused the device.
bool AudioModule::SetOutputDriverByGUID(const uint8_t* id)
{
    AudioManager* audio = GetAudioManagerIfExists();
    if (audio == nullptr)
        return false;
    if (id == nullptr)
        return audio->SetOutputDevice(nullptr);
    const FMOD_GUID guid = GUIDFromBytes(id);
    return audio->SetOutputDevice(&guid);
}

void AudioModule::SetPreferredRecordDeviceGUID(const uint8_t* id)
{
    AudioManager* audio = GetAudioManagerIfExists();
    if (audio == nullptr)
        return;
    if (id == nullptr)
    {
        audio->SetPreferredRecordDevice(nullptr);
        return;
    }
    const FMOD_GUID guid = GUIDFromBytes(id);
    audio->SetPreferredRecordDevice(&guid);
}

// Makes a clip and starts it on a download stream. The caller gets a clip whose stream was
// accepted, or null; a clip that fails half way is not handed out.
AudioClip* AudioModule::CreateDownloadClip(DownloadStream* stream, const char* url, bool stream3D, bool compressed, int audioType)
{
    Object* made = ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
        return nullptr;
    AudioClip* clip = static_cast<AudioClip*>(made);
    // The legacy data is what makes the script's load state treat the clip as a run-time one. It
    // is created before Reset and InitStream work on the clip.
    clip->CreateLegacyData();
    clip->Reset();
    if (!clip->InitStream(stream, url, nullptr, stream3D, compressed, audioType))
    {
        // The clip is already a full engine object from ProduceObject, so it goes through the
        // engine's destroy call. Returning null alone would leave it behind with no owner.
        DestroyObjectHighLevel(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsStreamableAudioType(const char* extension)
{
    return AudioClip::IsStreamableAudioType(extension);
}

// FMOD calls this, so the result goes back to FMOD. Of the event types, a changed device list is
// the one that touches the manager.
FMOD_RESULT AudioModule::FMODSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commandData1, void* commandData2)
{
    (void)commandData1;
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int numDrivers = 0;
        const FMOD_RESULT result = reinterpret_cast<FMOD::System*>(system)->getNumDrivers(&numDrivers);
        if (result != FMOD_OK)
            return result;
        // With no driver left there is nothing to switch to, so the manager keeps its present
        // device setting.
        if (numDrivers == 0)
            return FMOD_OK;
        AudioManager* audio = GetAudioManagerIfExists();
        if (audio == nullptr)
            return FMOD_OK;
        // The id is copied to a local first, so the pointer passed on doesn't point into the
        // manager's own field while SetOutputDevice is working.
        const FMOD_GUID device = audio->m_OutputDevice;
        if (audio->SetOutputDevice(&device))
        {
            // The callback only raises flags on the manager: the device and configuration change
            // on success, a reset request on failure.
            audio->m_DeviceWasChanged = true;
            audio->m_ConfigurationChangePending = true;
        }
        else
        {
            WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
            // The reset is asked for, not carried out here, as this code is still running inside a
            // callback of the system to be reset.
            audio->m_ResetRequested = true;
        }
        return FMOD_OK;
    }
    if (type == FMOD_SYSTEM_CALLBACKTYPE_OUTPUTUNDERRUN)
        return commandData2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

// ---- module callbacks ----

void AudioModuleInitialize()
{
    void* memory = KavriMallocAligned(sizeof(AudioModule), kMemAudio, 16, __FILE__, __LINE__);
    // If the allocation fails, no slot, event callback or driver count provider is set up.
    if (memory == nullptr)
        return;
    s_Interface = new (memory) AudioModule();
    // The interface is published before the slots are filled, because the slot functions find it
    // through GetAudioModule.
    SetAudioModule(s_Interface);
    PlayerLoopSlot(kPlayerLoopAudioFixedUpdate) = AudioFixedUpdateSlot;
    PlayerLoopSlot(kPlayerLoopAudioUpdate) = AudioUpdateSlot;
    PlayerLoopSlot(kPlayerLoopMovieTextures) = VideoTexturesPlayerLoopHook;
    GetEngineEventCallbacks().didReloadScriptAssemblies.Register(ForgetScriptingClasses);
    SetAudioOutputDriverCountProvider(CountOutputDrivers);
}

// Undoes the start-up. The slots, the event callback, the provider and the published pointer all
// go first, so none of them can lead to the object once it is destroyed.
void AudioModuleCleanup()
{
    PlayerLoopSlot(kPlayerLoopAudioFixedUpdate) = nullptr;
    PlayerLoopSlot(kPlayerLoopAudioUpdate) = nullptr;
    PlayerLoopSlot(kPlayerLoopMovieTextures) = nullptr;
    GetEngineEventCallbacks().didReloadScriptAssemblies.Unregister(ForgetScriptingClasses);
    SetAudioOutputDriverCountProvider(nullptr);
    SetAudioModule(nullptr);
    // The pointer is null if the allocation at start-up failed or a clean-up has already run.
    if (s_Interface != nullptr)
    {
        s_Interface->~AudioModule();
        KavriFree(s_Interface, kMemAudio);
        // Cleared so that a second clean-up can't free the same memory again.
        s_Interface = nullptr;
    }
}

void RegisterAudioModule()
{
    SetModuleOfTypes("Audio", kAudioModuleTypes, int(sizeof(kAudioModuleTypes) / sizeof(kAudioModuleTypes[0])));
    // The three callbacks go in by position: script bindings, start-up, clean-up. The last two
    // have the same signature, so swapping them would still compile.
    RegisterModuleCallbacks(RegisterAudioBindings, AudioModuleInitialize, AudioModuleCleanup);
}
