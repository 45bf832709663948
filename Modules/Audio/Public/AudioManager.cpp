// AudioManager: creating, configuring, initialising, closing and reloading the kit system, the
// per-frame update, the kit's memory and file calls, and the manager's life cycle.
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioEffectRegistry.h"

#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/ScriptBufferManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioManager";
// No message levels, only the time and thread of each line.
const FMOD_DEBUGLEVEL kWantedDebugLevel = FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD;
const unsigned int kStreamBufferSize = 64000;
const int kMaximumInputChannels = 8;
const int32_t kSpeakerModePrologic = 7;

AudioManager* s_AudioManager = nullptr;
AudioSystemCreatedFunction s_SystemCreatedForTests = nullptr;

Object* ProduceAudioManager(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioManager), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioManager(label) : nullptr;
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordAudioManager, ProduceAudioManager, sizeof(AudioManager));

void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type)
{
    return KavriMallocAligned(size, AudioKitMemoryLabel(type), 16, __FILE__, __LINE__);
}

void* FMODMemoryRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type)
{
    return KavriRealloc(pointer, size, 16, AudioKitMemoryLabel(type), kAllocateOptionNone, __FILE__, __LINE__);
}

void FMODMemoryFree(void* pointer, FMOD_MEMORY_TYPE type)
{
    KavriFree(pointer, AudioKitMemoryLabel(type));
}

// The offline recorder's output plug-in: registered at every start so that capture can switch to
// it; it only mixes when its reader pulls.
AudioCaptureState s_Capture;

FMOD_RESULT RecorderDriverCount(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 1;
    return FMOD_OK;
}

FMOD_RESULT RecorderDriverName(FMOD_OUTPUT_STATE*, int, char* name, int length)
{
    const char text[] = "KavriAudioRenderer";
    if (length > 0)
    {
        const int copy = length - 1 < int(sizeof(text)) - 1 ? length - 1 : int(sizeof(text)) - 1;
        std::memcpy(name, text, size_t(copy));
        name[copy] = 0;
    }
    return FMOD_OK;
}

FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int, FMOD_INITFLAGS, int* rate, int channels, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    s_Capture.output = state;
    s_Capture.rate = *rate;
    s_Capture.channels = channels;
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

FMOD_OUTPUT_DESCRIPTION s_RecorderDescription = {"KavriAudioRenderer", 0x10000, 0, RecorderDriverCount, RecorderDriverName, RecorderInit, nullptr, nullptr};

// The master clock unit: its input unchanged, and the shared clock on by one block.
int MasterClockProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    (void)inChannels;
    std::memcpy(out, in, sizeof(float) * frames * unsigned(outChannels));
    state->sharedState->dspClock.fetch_add(frames, std::memory_order_relaxed);
    return 0;
}

const char* OutputTypeName(FMOD_OUTPUTTYPE type)
{
    switch (int(type))
    {
    case 10: return "OSS";
    case 11: return "ALSA";
    case 12: return "ESD";
    case 13: return "PulseAudio";
    default: return "Unknown";
    }
}

// The script arrays are made again in the new domain after an assembly reload.
void RefreshScriptBuffers()
{
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->GetScriptBufferManager().AllocateArrays();
}

template<class Visit>
void ForEachLiveClip(Visit visit)
{
    dynamic_array<Object*> clips(kMemTempAlloc);
    CollectObjectsOfType(AudioClip::GetTypeRecord(), clips);
    for (Object* clip : clips)
        visit(static_cast<AudioClip*>(clip));
}
}

AudioCaptureState& GetAudioCaptureState()
{
    return s_Capture;
}

MemLabel AudioKitMemoryLabel(FMOD_MEMORY_TYPE type)
{
    switch (type & 0xFFFFu)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE:
        return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA:
        return kMemFMODSample;
    case FMOD_MEMORY_DSP_CODEC:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* size, void** handle, void** userData)
{
    (void)unicode;
    (void)userData;
    void* memory = KavriMallocAligned(sizeof(FileHandle), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    FileHandle* file = new (memory) FileHandle();
    const EngineString path = MakeAbsolutePath(EngineString(name, kMemTempAlloc));
    if (!file->Open(path.c_str(), kFileOpenRead, 0))
    {
        file->~FileHandle();
        KavriFree(file, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    const uint64_t length = file->GetSize();
    // The kit counts file sizes in 32 bits: a file of 4 GiB or more is refused rather than cut.
    if (length > 0xFFFFFFFFull)
    {
        file->Close();
        file->~FileHandle();
        KavriFree(file, kMemAudio);
        return FMOD_ERR_FILE_BAD;
    }
    *size = static_cast<unsigned int>(length);
    *handle = file;
    return FMOD_OK;
}

FMOD_RESULT FMODFileClose(void* handle, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileHandle* file = static_cast<FileHandle*>(handle);
    const bool closed = file->Close();
    file->~FileHandle();
    KavriFree(file, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t count = 0;
    if (!static_cast<FileHandle*>(handle)->Read(size, buffer, &count))
        return FMOD_ERR_FILE_BAD;
    *read = static_cast<unsigned int>(count);
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileHandle*>(handle)->Seek(int64_t(position), kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

void SetAudioSystemCreatedFunctionForTests(AudioSystemCreatedFunction function)
{
    s_SystemCreatedForTests = function;
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

const TypeRecord* AudioManager::GetTypeRecord()
{
    return &kTypeRecordAudioManager;
}

AudioManager& GetAudioManager()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
    {
        // Made on demand, so that there always is one after start-up.
        Object* made = ProduceObject(&kTypeRecordAudioManager, &kTypeRecordAudioManager, 0, kMemManager, kCreateObjectDefault);
        manager = static_cast<AudioManager*>(made);
        if (manager != nullptr)
        {
            manager->Reset();
            SetManagerByIndex(kManagerAudioManager, manager);
        }
    }
    return *manager;
}

AudioManager* GetAudioManagerIfExists()
{
    return GetManagerAs<AudioManager>(kManagerAudioManager);
}

bool IsAudioDisabledForClips()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && audio->IsAudioDisabled();
}

bool IsAudioRunningForClips()
{
    const AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr && !audio->IsAudioDisabled();
}

AudioManager::AudioManager(MemLabel label)
    : GlobalGameManager(label)
    , m_Volume(1.0f)
    , m_RolloffScale(1.0f)
    , m_DopplerFactor(1.0f)
    , m_DefaultSpeakerMode(kAudioDefaultSpeakerMode)
    , m_SampleRate(0)
    , m_DSPBufferSize(0)
    , m_VirtualVoiceCount(kAudioDefaultVirtualVoices)
    , m_RealVoiceCount(kAudioDefaultRealVoices)
    , m_SpatializerPlugin(label)
    , m_AmbisonicDecoderPlugin(label)
    , m_DisableAudio(false)
    , m_VirtualizeEffects(true)
    , m_ConfigurationChangePending(false)
    , m_DeviceWasChanged(false)
    , m_ResetRequested(false)
    , m_OutputDevice{}
    , m_ActiveVolume(1.0f)
    , m_IsPaused(false)
    , m_IsApplicationPaused(false)
    , m_HasPendingDeviceChange(false)
    , m_PendingDevice{}
    , m_RecordDeviceNames(kMemAudio)
    , m_ClipsByKey(kMemAudio)
    , m_FMODSystem(nullptr)
    , m_ChannelGroup_FMODMaster(nullptr)
    , m_ChannelGroup_FX_IgnoreVolume(nullptr)
    , m_ChannelGroup_FX_UseVolume(nullptr)
    , m_ChannelGroup_NoFX_IgnoreVolume(nullptr)
    , m_ChannelGroup_NoFX_UseVolume(nullptr)
    , m_DriverCaps(0)
    , m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO)
    , m_CachedSpatializerName(label)
    , m_CachedAmbisonicDecoderName(label)
    , m_ActiveSpeakerMode(kAudioDefaultSpeakerMode)
    , m_ActiveSampleRate(0)
    , m_ActiveDSPBufferSize(0)
    , m_ActiveVirtualVoiceCount(kAudioDefaultVirtualVoices)
    , m_ActiveRealVoiceCount(kAudioDefaultRealVoices)
    , m_LastErrorString(label)
    , m_LastFMODErrorResult(FMOD_OK)
    , m_PausedDSPClock(0)
    , m_PauseStartDSPClock(0)
    , m_PauseStarted(false)
    , m_DefaultDSPBufferLength(0)
    , m_SoundManager(nullptr)
    , m_ConfigurationChangeDepth(0)
    , m_MasterDSP(nullptr)
    , m_PreferredRecordDevice{}
    , m_IsRecording(false)
    , m_RecorderPluginHandle(0)
    , m_RecorderOutput(nullptr)
    , m_RecorderOutputInfo(1)
    , m_SavedOutput(nullptr)
    , m_SavedOutputInfo(1)
    , m_CaptureTime(0.0)
    , m_ScriptBufferManager(nullptr)
{
    (void)s_ClassFunctionsInstalled;
    s_AudioManager = this;
    GetEngineEventCallbacks().didReloadScriptAssemblies.Register(RefreshScriptBuffers);
}

AudioManager::~AudioManager()
{
    if (s_AudioManager == this)
        s_AudioManager = nullptr;
}

int AudioManager::GetFMODMemoryUsage() const
{
    int current = 0;
    FMOD::Memory_GetStats(&current, nullptr, true);
    return current;
}

bool AudioManager::ReportInitError(FMOD_RESULT result, const char* message)
{
    m_LastErrorString = AudioKitErrorText(result);
    m_LastFMODErrorResult = result;
    const EngineString text = Format("%s%s", message, m_LastErrorString.c_str());
    ErrorString(text.c_str());
    return false;
}

bool AudioManager::CheckInitResult(FMOD_RESULT result, const char* message)
{
    return result == FMOD_OK || ReportInitError(result, message);
}

void AudioManager::PrintOutputInfo(FMOD::System* system, int driver)
{
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&type);
    char name[8192] = {};
    system->getDriverInfo(driver, name, int(sizeof(name)), nullptr);
    name[sizeof(name) - 1] = 0;
    PrintConsole("AudioManager: Using %s: %s\n", OutputTypeName(type), name);
}

bool AudioManager::StartFMOD(bool allowOutput)
{
    if (m_DisableAudio)
        return false;
    return InitFMOD(allowOutput);
}

bool AudioManager::InitFMOD(bool allowOutput)
{
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != kWantedDebugLevel)
    {
        if (FMOD::Debug_SetLevel(kWantedDebugLevel) == FMOD_ERR_UNSUPPORTED)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Kavri with the Debug (-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    }
    if (m_FMODSystem == nullptr)
    {
        FMOD::Memory_Initialize(nullptr, 0, FMODMemoryAlloc, FMODMemoryRealloc, FMODMemoryFree, FMOD_MEMORY_ALL);
        if (!CheckInitResult(FMOD::System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        m_FMODSystem->setFileSystem(FMODFileOpen, FMODFileClose, FMODFileRead, FMODFileSeek, nullptr, nullptr, -1);
        if (s_SystemCreatedForTests != nullptr)
            s_SystemCreatedForTests(m_FMODSystem);
    }
    unsigned int version = 0;
    FMOD_RESULT result = m_FMODSystem->getVersion(&version);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_FMODSystem->getVersion(&version)", kUnit);
    if (!CheckInitResult(m_FMODSystem->registerOutput(&s_RecorderDescription, &m_RecorderPluginHandle), "FMOD failed to register internal output recorder ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->createOutputInstance(m_RecorderPluginHandle, &m_RecorderOutput, &m_RecorderOutputInfo),
            "FMOD failed to create internal output recorder ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->setStreamBufferSize(kStreamBufferSize, FMOD_TIMEUNIT_RAWBYTES), "FMOD failed to initialize ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->setCallback(AudioModule::FMODSystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->set3DRolloffCallback(CustomRolloffCallback), "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!ConfigureAndInitSystem(allowOutput))
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckInitResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup channel groups ... "))
        return false;

    AudioEffectSharedState& state = GetGlobalAudioState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int blockLength = 0;
    m_FMODSystem->getDSPBufferSize(&blockLength, nullptr);
    unsigned int hi = 0;
    unsigned int lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    state.sampleRate.store(uint32_t(rate), std::memory_order_relaxed);
    state.dspBufferSize.store(blockLength, std::memory_order_relaxed);
    state.dspClock.store((uint64_t(hi) << 32) + lo, std::memory_order_relaxed);

    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = 100;
    definition.parameterStructSize = 56;
    std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
    definition.process = MasterClockProcess;
    AudioEffectWrapper wrapper;
    wrapper.SetDefinition(definition);
    m_MasterDSP = wrapper.CreateDSP(m_FMODSystem, &state, nullptr, nullptr, nullptr);
    if (m_MasterDSP != nullptr)
    {
        result = m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr);
        if (result != FMOD_OK)
            CheckFMODResult(result, __LINE__, "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)", kUnit);
    }

    const char* const failedGroups = "FMOD failed to setup channel groups ... ";
    if (!CheckInitResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume), failedGroups)
        || !CheckInitResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), failedGroups)
        || !CheckInitResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume), failedGroups)
        || !CheckInitResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), failedGroups)
        || !CheckInitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), failedGroups)
        || !CheckInitResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), failedGroups)
        || !CheckInitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), failedGroups)
        || !CheckInitResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), failedGroups))
        return false;

    RerouteSFXReverb();
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    void* memory = KavriMallocAligned(sizeof(SoundManager), kMemAudio, 16, __FILE__, __LINE__);
    m_SoundManager = memory != nullptr ? new (memory) SoundManager() : nullptr;
    // On the main thread, before a script filter or clip reader asks for it on another.
    GetScriptBufferManager();
    return true;
}

ScriptBufferManager& AudioManager::GetScriptBufferManager()
{
    if (m_ScriptBufferManager == nullptr)
    {
        void* memory = KavriMallocAligned(sizeof(ScriptBufferManager), kMemAudio, 16, __FILE__, __LINE__);
        m_ScriptBufferManager = new (memory) ScriptBufferManager();
        m_ScriptBufferManager->AllocateArrays();
    }
    return *m_ScriptBufferManager;
}

void AudioManager::ReleaseScriptBuffers()
{
    if (m_ScriptBufferManager != nullptr)
        m_ScriptBufferManager->ReleaseArrays();
}

bool AudioManager::ConfigureAndInitSystem(bool allowOutput)
{
    CheckConsistency();
    int numDrivers = 0;
    FMOD_RESULT result = m_FMODSystem->getNumDrivers(&numDrivers);
    if (result != FMOD_OK)
    {
        ReportInitError(result, "FMOD failed to get number of drivers ... ");
        numDrivers = 0;
    }
    if (!allowOutput || numDrivers == 0 || m_DisableAudio)
    {
        if (!CheckInitResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE(m_DriverSpeakerMode);
    if (!CheckInitResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &driverMode), "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverMode;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // A driver with fewer speakers plays the requested layout folded down, except Prologic.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kSpeakerModePrologic)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;
    // Looked up for the kit's profiler, which this player does not connect.
    (void)HasCommandLineFlag("fmodprofiler");
    if (m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE(m_ActiveSpeakerMode)) != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!CheckInitResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
    }
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int numBuffers = 0;
    if (!CheckInitResult(m_FMODSystem->getDSPBufferSize(nullptr, &numBuffers), "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned int bufferLength = m_DSPBufferSize != 0 ? unsigned(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckInitResult(m_FMODSystem->setDSPBufferSize(bufferLength, numBuffers), "FMOD failed to set DSP Buffer size ... "))
        return false;
    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!CheckInitResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get driver capabilities ... "))
        return false;
    result = m_FMODSystem->setSoftwareFormat(m_ActiveSampleRate != 0 ? m_ActiveSampleRate : rate, format, 0, kMaximumInputChannels, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, kMaximumInputChannels, resampler);
    if (!CheckInitResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    if (m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (!CheckInitResult(m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr), "FMOD failed to initialize ... "))
            return false;
    }
    PrintOutputInfo(m_FMODSystem, driver);
    return true;
}

void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // The components give up their kit objects, whether or not they are listed.
    ForEachLiveAudioSource([](AudioSourceMember& source, void*) { source.ReleaseKitObjects(); }, nullptr);
    ForEachLiveAudioListener([](AudioListenerMember& listener, void*) { listener.ReleaseFilterDSPs(); }, nullptr);
    ForEachLiveAudioReverbZone([](AudioReverbZoneMember& zone, void*) { zone.ReleaseReverb(); }, nullptr);
    ForEachLiveAudioMixer([](AudioMixerMember& mixer, void*) { mixer.ReleaseRuntime(); }, nullptr);
    // Units made from registered definitions keep their own references.
    ReleaseRegisteredAudioEffects();
    for (FMOD::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
             &m_ChannelGroup_NoFX_UseVolume})
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
    ForEachLiveClip([](AudioClip* clip) { clip->ReleaseSound(); });
    if (m_SoundManager != nullptr)
    {
        m_SoundManager->~SoundManager();
        KavriFree(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_FMODSystem->close();
}

void AudioManager::ReloadFMOD(bool allowOutput)
{
    CloseFMOD();
    if (!m_DisableAudio)
        InitFMOD(allowOutput);
    ForEachLiveClip([](AudioClip* clip) { clip->ReloadFromDisk(); });
    ForEachLiveAudioSource([](AudioSourceMember& source, void*) { source.AwakeAfterReload(); }, nullptr);
    for (AudioListNode<AudioListenerMember>* node = m_Listeners.First(); node != nullptr;)
    {
        AudioListNode<AudioListenerMember>* next = m_Listeners.After(node);
        node->owner->ApplyFilters();
        node = next;
    }
    for (AudioListNode<AudioReverbZoneMember>* node = m_ReverbZones.First(); node != nullptr;)
    {
        AudioListNode<AudioReverbZoneMember>* next = m_ReverbZones.After(node);
        node->owner->RecreateReverb();
        node = next;
    }
    m_ConfigurationChangePending = true;
    NotifyConfigurationChanged();
}

void AudioManager::ReloadFMODIfRunning(bool allowOutput)
{
    if (m_FMODSystem != nullptr)
        ReloadFMOD(allowOutput);
}

void AudioManager::OnLoaded()
{
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD(true);
        m_IsPaused = false;
    }
    else if (m_SampleRate != m_ActiveSampleRate || m_DSPBufferSize != m_ActiveDSPBufferSize || m_DefaultSpeakerMode != m_ActiveSpeakerMode
        || m_VirtualVoiceCount != m_ActiveVirtualVoiceCount || m_RealVoiceCount != m_ActiveRealVoiceCount)
        ReloadFMOD(true);
    if (m_FMODSystem == nullptr)
        return;
    m_ActiveVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(m_ActiveVolume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(m_ActiveVolume);
    // The kit's own Doppler stays off: the sources compute it.
    m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale);
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = GetTimeManagerIfPresent();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaledDeltaTime = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
    for (AudioListNode<AudioMixerMember>* node = m_Mixers.First(); node != nullptr;)
    {
        AudioListNode<AudioMixerMember>* next = m_Mixers.After(node);
        node->owner->AudioUpdate(node->owner->UsesUnscaledTime() ? unscaledDeltaTime : deltaTime);
        node = next;
    }
    ProcessScheduledSources();
    for (AudioListNode<AudioListenerMember>* node = m_Listeners.First(); node != nullptr;)
    {
        AudioListNode<AudioListenerMember>* next = m_Listeners.After(node);
        node->owner->AudioUpdate();
        node = next;
    }
    for (AudioListNode<AudioSourceMember>* node = m_Sources.First(); node != nullptr;)
    {
        AudioListNode<AudioSourceMember>* next = m_Sources.After(node);
        node->owner->AudioUpdate();
        node = next;
    }
    for (AudioListNode<AudioReverbZoneMember>* node = m_ReverbZones.First(); node != nullptr;)
    {
        AudioListNode<AudioReverbZoneMember>* next = m_ReverbZones.After(node);
        node->owner->AudioUpdate();
        node = next;
    }
    AudioEffectSharedState& state = GetGlobalAudioState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    state.sampleRate.store(uint32_t(rate), std::memory_order_relaxed);
    const uint32_t paused = GetPlayerState() != kPlayerRunning ? kAudioStatePaused : 0u;
    state.flags.store((state.flags.load(std::memory_order_relaxed) & ~(kAudioStatePlaying | kAudioStatePaused)) | kAudioStatePlaying | paused,
        std::memory_order_relaxed);
    m_FMODSystem->update();
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        if (m_FMODSystem != nullptr)
            ReloadFMOD(true);
    }
    if (m_ConfigurationChangePending)
        NotifyConfigurationChanged();
    InvokeAudioSettingsStatic(kAudioSettingsOnAudioManagerUpdate, nullptr);
}

void AudioManager::CleanupBeforeDestroy()
{
    m_Listeners.Clear();
    m_Sources.Clear();
    m_ScheduledSources.Clear();
    m_Mixers.Clear();
    m_ReverbZones.Clear();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    if (m_ScriptBufferManager != nullptr)
    {
        m_ScriptBufferManager->~ScriptBufferManager();
        KavriFree(m_ScriptBufferManager, kMemAudio);
        m_ScriptBufferManager = nullptr;
    }
    GetEngineEventCallbacks().didReloadScriptAssemblies.Unregister(RefreshScriptBuffers);
    GlobalGameManager::CleanupBeforeDestroy();
    if (s_AudioManager == this)
        s_AudioManager = nullptr;
}

PPtr<AudioClip> AudioManager::GetClipForKey(int key)
{
    for (const ClipForKey& entry : m_ClipsByKey)
        if (entry.key == key && FindObjectByInstanceID(entry.instanceID) != nullptr)
            return PPtr<AudioClip>(entry.instanceID);
    Object* made = ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
        return PPtr<AudioClip>();
    for (ClipForKey& entry : m_ClipsByKey)
        if (entry.key == key)
        {
            entry.instanceID = made->GetInstanceID();
            return PPtr<AudioClip>(made->GetInstanceID());
        }
    m_ClipsByKey.push_back(ClipForKey{key, made->GetInstanceID()});
    return PPtr<AudioClip>(made->GetInstanceID());
}
