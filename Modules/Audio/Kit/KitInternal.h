// The audio kit's inner records: memory, arrays, files, decoders, DSP units, groups, channels,
// sounds, reverbs, outputs and the system that owns them. Not for the kit's callers.
#pragma once

#include "AudioKit.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <utility>

namespace AudioKit
{
// ---- memory ----
void* Allocate(size_t size, FMOD_MEMORY_TYPE type);
void* Reallocate(void* pointer, size_t size, FMOD_MEMORY_TYPE type);
void Free(void* pointer, FMOD_MEMORY_TYPE type);
bool MemoryCallbacksLocked();
void LockMemoryCallbacks(bool locked);

template<class T, class... Args>
T* New(FMOD_MEMORY_TYPE type, Args&&... args)
{
    void* memory = Allocate(sizeof(T), type);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void Delete(T* object, FMOD_MEMORY_TYPE type)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object, type);
}

// A growable array of trivially copyable items in kit memory.
template<class T>
class KitArray
{
public:
    KitArray() = default;
    explicit KitArray(FMOD_MEMORY_TYPE type) : m_Type(type) {}
    ~KitArray() { Free(m_Data, m_Type); }
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;

    uint32_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    T* Data() { return m_Data; }
    const T* Data() const { return m_Data; }
    T& operator[](uint32_t index) { return m_Data[index]; }
    const T& operator[](uint32_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }

    bool Reserve(uint32_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        void* grown = Reallocate(m_Data, size_t(capacity) * sizeof(T), m_Type);
        if (grown == nullptr)
            return false;
        m_Data = static_cast<T*>(grown);
        m_Capacity = capacity;
        return true;
    }
    bool Push(const T& value)
    {
        if (m_Size == m_Capacity && !Reserve(m_Capacity < 8 ? 8 : m_Capacity * 2))
            return false;
        m_Data[m_Size++] = value;
        return true;
    }
    bool Insert(uint32_t index, const T& value)
    {
        if (!Push(value))
            return false;
        std::memmove(m_Data + index + 1, m_Data + index, sizeof(T) * (m_Size - 1 - index));
        m_Data[index] = value;
        return true;
    }
    void EraseAt(uint32_t index)
    {
        std::memmove(m_Data + index, m_Data + index + 1, sizeof(T) * (m_Size - index - 1));
        --m_Size;
    }
    int Find(const T& value) const
    {
        for (uint32_t i = 0; i < m_Size; ++i)
            if (m_Data[i] == value)
                return int(i);
        return -1;
    }
    bool Remove(const T& value)
    {
        const int index = Find(value);
        if (index < 0)
            return false;
        EraseAt(uint32_t(index));
        return true;
    }
    bool Resize(uint32_t size)
    {
        if (!Reserve(size))
            return false;
        m_Size = size;
        return true;
    }
    void Clear() { m_Size = 0; }

private:
    T* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
    FMOD_MEMORY_TYPE m_Type = FMOD_MEMORY_NORMAL;
};

struct SystemImpl;
struct SoundImpl;
struct ChannelImpl;
struct GroupImpl;
struct DSPImpl;
struct ConnectionImpl;
struct ReverbImpl;

// ---- files ----
// A window of bytes in a file (through file calls) or in memory, read from its start.
struct FileCalls
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};

class KitFile
{
public:
    KitFile() = default;
    ~KitFile() { Close(); }
    KitFile(const KitFile&) = delete;
    KitFile& operator=(const KitFile&) = delete;

    // calls without open use the C library. windowLength 0: to the end of the file.
    FMOD_RESULT OpenFile(const FileCalls& calls, const char* name, uint32_t windowOffset, uint32_t windowLength);
    FMOD_RESULT OpenMemory(const void* data, uint32_t length);
    void Close();
    // Fewer bytes than asked at the end of the window, FMOD_OK; an error of the file calls is passed on.
    FMOD_RESULT Read(void* buffer, uint32_t bytes, uint32_t* bytesRead);
    FMOD_RESULT Seek(uint32_t position);
    uint32_t Tell() const { return m_Position; }
    uint32_t Size() const { return m_Length; }
    bool IsOpen() const { return m_Open; }

private:
    bool m_Open = false;
    bool m_Memory = false;
    bool m_Stdio = false;
    const uint8_t* m_Data = nullptr;
    FileCalls m_Calls;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    uint32_t m_Base = 0;
    uint32_t m_Length = 0;
    uint32_t m_Position = 0;
    // Where the underlying file stands, relative to the window; UINT32_MAX: unknown.
    uint32_t m_FilePosition = 0;
};

// ---- decoders ----
struct StreamInfo
{
    int channels = 0;
    int rate = 0;
    uint32_t frames = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    // PCM data: where it starts in the file and its bytes.
    uint32_t dataOffset = 0;
    uint32_t dataBytes = 0;
    // WAV stores 8-bit samples unsigned; the kit's PCM8 is signed.
    bool unsignedBytes = false;
};

int BitsOfFormat(FMOD_SOUND_FORMAT format);
int BytesOfFormat(FMOD_SOUND_FORMAT format);
bool IsPCMFormat(FMOD_SOUND_FORMAT format);
// Frames of interleaved samples of format converted to floats.
void ConvertToFloat(const void* source, FMOD_SOUND_FORMAT format, uint32_t samples, float* out);
void ConvertFromFloat(const float* source, FMOD_SOUND_FORMAT format, uint32_t samples, void* out);

// Decodes frames of one sound into floats, sequentially with seeks.
class Decoder
{
public:
    virtual ~Decoder() {}
    // Fewer frames than asked only at the end (0 there); a read error gives 0 and sets failed.
    virtual uint32_t Read(float* out, uint32_t frames) = 0;
    virtual FMOD_RESULT Seek(uint32_t frame) = 0;
    const StreamInfo& Info() const { return m_Info; }
    bool Failed() const { return m_Failed; }

protected:
    StreamInfo m_Info;
    bool m_Failed = false;
};

// The type the first bytes of a sound announce, UNKNOWN when none; the tracker and MPEG types are
// named so that they can be refused with FMOD_ERR_FORMAT.
FMOD_SOUND_TYPE DetectSoundType(const uint8_t* bytes, uint32_t count);
// Parses a WAV header from the file's start; FORMAT when it is not a WAV the kit plays.
FMOD_RESULT ParseWav(KitFile& file, StreamInfo& info);
// PCM frames of a WAV or raw data at info.dataOffset (the file is owned by the decoder).
Decoder* CreatePCMDecoder(KitFile* file, const StreamInfo& info);
// An Ogg Vorbis decoder over the file (owned by the decoder); null with result set on failure.
Decoder* CreateVorbisDecoder(KitFile* file, FMOD_RESULT* result);
// Frames from a sound's PCM read callback; its seeks go to the set-position callback.
Decoder* CreateUserDecoder(SoundImpl* sound, int subsound);

// ---- DSP units ----
enum UnitKind : uint8_t
{
    kUnitEffect,        // createDSP: the description's callbacks
    kUnitBuiltin,       // createDSPByType
    kUnitChannelSource, // a channel's sound or generator
    kUnitGroupFader,    // a group's volume
    kUnitGroupMix,      // a group's sum of channels and child groups
    kUnitRoot,          // the output
    kUnitReverbSend,    // the sum of the channels' reverb sends
};

// The state of a built-in effect; each type has its own.
class BuiltinEffect
{
public:
    virtual ~BuiltinEffect() {}
    virtual int ParameterCount() const = 0;
    virtual const FMOD_DSP_PARAMETERDESC& ParameterInfo(int index) const = 0;
    virtual void SetParameter(int index, float value) = 0;
    virtual float GetParameter(int index) const = 0;
    virtual void Reset() = 0;
    // in and out hold frames x channels floats; in may be null for a generator.
    virtual void Process(const float* in, float* out, uint32_t frames, int channels) = 0;
    virtual const char* Name() const = 0;
    bool Generates() const { return m_Generates; }
    void SetRate(int rate) { m_Rate = rate; }

protected:
    int m_Rate = 48000;
    bool m_Generates = false;
};
BuiltinEffect* CreateBuiltinEffect(FMOD_DSP_TYPE type, int rate);

// The most channels a unit's block holds (generators of up to 16 channels).
inline constexpr uint32_t kMaxUnitChannels = 16;

struct ConnectionImpl : FMOD::DSPConnection
{
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

struct DSPImpl : FMOD::DSP
{
    explicit DSPImpl(SystemImpl* owner, UnitKind unitKind);
    ~DSPImpl();

    SystemImpl* system;
    UnitKind kind;
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    FMOD_DSP_DESCRIPTION description;
    FMOD_DSP_STATE state;
    BuiltinEffect* builtin = nullptr;
    void* userData = nullptr;
    KitArray<ConnectionImpl*> inputs;
    KitArray<ConnectionImpl*> outputs;
    bool active = true;
    bool bypass = false;
    // Made by the caller (createDSP, createDSPByType): released by the caller.
    bool callerOwned = false;
    GroupImpl* group = nullptr;
    ChannelImpl* channel = nullptr;
    ReverbImpl* reverb = nullptr;
    // The channel that plays this unit as its generator (playDSP).
    ChannelImpl* playingChannel = nullptr;
    char name[32];

    // One block of output, made once per mix tick.
    float* buffer = nullptr;
    float* inputBuffer = nullptr;
    uint64_t tick = 0;
    bool evaluating = false;
    // Direct sums of channels (group mix units, the reverb send).
    float* accumulator = nullptr;
    uint64_t accumulatorTick = 0;
    DSPImpl* next = nullptr;
    DSPImpl* previous = nullptr;
};

// ---- groups ----
struct GroupImpl : FMOD::ChannelGroup
{
    GroupImpl(SystemImpl* owner, const char* groupName);
    ~GroupImpl();

    SystemImpl* system;
    char name[64];
    GroupImpl* parent = nullptr;
    KitArray<GroupImpl*> children;
    DSPImpl* fader = nullptr;
    DSPImpl* mix = nullptr;
    DSPImpl* head = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibilityFactor = 1.0f;
    bool mute = false;
    bool paused = false;
    bool isMaster = false;
    void* userData = nullptr;
    // The fader's output history, kept once the wave data or spectrum was asked for.
    float* waveRing = nullptr;
    uint32_t waveWrite = 0;
    int waveChannels = 0;
    GroupImpl* nextGroup = nullptr;
    GroupImpl* previousGroup = nullptr;
};
inline constexpr uint32_t kWaveRingFrames = 16384;

// ---- sounds ----
enum SoundKind : uint8_t
{
    kSoundSample,     // PCM in memory
    kSoundCompressed, // encoded bytes in memory, decoded by each channel
    kSoundStream,     // decoded from its file while it plays
    kSoundParent,     // holds subsounds only
};

struct OpenRequest;

struct SoundImpl : FMOD::Sound
{
    explicit SoundImpl(SystemImpl* owner);
    ~SoundImpl();

    SystemImpl* system;
    SoundKind kind = kSoundSample;
    FMOD_MODE mode = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    // Samples keep their PCM format; compressed samples and streams report their encoding.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    float defaultFrequency = 0.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    uint32_t frames = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // included
    uint8_t* data = nullptr;
    uint32_t dataBytes = 0;
    FMOD_MEMORY_TYPE dataType = FMOD_MEMORY_SAMPLEDATA;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    KitArray<SoundImpl*> subsounds;
    SoundImpl* parent = nullptr;
    int subsoundIndex = -1;
    void* userData = nullptr;
    char name[256];
    // Streams: the one decoder and the channel that plays it.
    Decoder* decoder = nullptr;
    ChannelImpl* streamChannel = nullptr;
    // User sounds.
    FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPosition = nullptr;
    uint32_t decodeFrames = 0;
    // Where a stream or compressed sample comes from, for decoders made later.
    FileCalls fileCalls;
    bool fromMemory = false;
    const void* memorySource = nullptr;
    uint32_t memoryLength = 0;
    uint32_t fileOffset = 0;
    uint32_t fileLength = 0;
    bool locked = false;
    bool releaseRequested = false;
    OpenRequest* pendingOpen = nullptr;
    SoundImpl* nextSound = nullptr;
    SoundImpl* previousSound = nullptr;
};

// ---- channels ----
enum ChannelState : uint8_t
{
    kChannelFree,
    kChannelPlaying,
    kChannelEnded, // its end callback waits for the next update
};

// Decoded frames of a compressed sample or stream around where a channel reads.
struct ChannelReader
{
    Decoder* decoder = nullptr;
    bool ownsDecoder = false;
    float* cache = nullptr;
    uint32_t cacheFrames = 0;
    uint32_t cacheStart = 0;
    uint32_t cacheCount = 0;
    // The frame the decoder produces next.
    uint32_t decoderPosition = 0;
};

struct ChannelImpl : FMOD::Channel
{
    ChannelImpl();
    ~ChannelImpl();

    SystemImpl* system = nullptr;
    int index = 0;
    ChannelState state = kChannelFree;
    SoundImpl* sound = nullptr;
    DSPImpl* generator = nullptr;
    DSPImpl* source = nullptr;
    DSPImpl* head = nullptr;
    GroupImpl* group = nullptr;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    int priority = 128;
    FMOD_MODE mode = 0;
    // Frames in 32.32 fixed point.
    int64_t position = 0;
    unsigned int delayHi[FMOD_DELAYTYPE_MAX] = {};
    unsigned int delayLo[FMOD_DELAYTYPE_MAX] = {};
    bool delaySet[FMOD_DELAYTYPE_MAX] = {};
    uint64_t framesPlayed = 0;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FMOD_VECTOR position3D = {0, 0, 0};
    FMOD_VECTOR velocity3D = {0, 0, 0};
    FMOD_VECTOR coneOrientation = {0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    FMOD_REVERB_CHANNELPROPERTIES reverbProperties = {0, 0, 0, 0};
    bool isVirtual = false;
    float audibility = 1.0f;
    // From the rolloff callback and the listener, once per block.
    float rolloff = 1.0f;
    float pan3D = 0.0f;
    ChannelReader reader;
    // Set while a seek of its stream waits for data.
    bool seekPending = false;
};

// ---- reverbs ----
struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    DSPImpl* unit = nullptr;
    FMOD_VECTOR position = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties;
    bool active = false;
    void* userData = nullptr;
    // Gain from the listener's distance, set before each block.
    float gain = 0.0f;
    ReverbImpl* nextReverb = nullptr;
    ReverbImpl* previousReverb = nullptr;
};
// Sets the SFX reverb unit's parameters from reverb properties.
void ApplyReverbProperties(DSPImpl* unit, const FMOD_REVERB_PROPERTIES& properties);

// ---- outputs ----
class Output
{
public:
    virtual ~Output() {}
    virtual FMOD_OUTPUTTYPE Type() const = 0;
    virtual int DriverCount() = 0;
    virtual bool DriverInfo(int id, char* name, int length, FMOD_GUID* guid) = 0;
    virtual bool DriverCaps(int id, FMOD_CAPS* caps, int* rate, FMOD_SPEAKERMODE* speakerMode) = 0;
    // Starts pulling blocks through SystemImpl::ReadFromMixer; the output may change the rate.
    virtual FMOD_RESULT Open(int driver, int* rate, int channels, uint32_t blockLength) = 0;
    // Stops pulling; returns once no pull runs any more. Called without the system's lock.
    virtual void Close() = 0;
    virtual const char* Name() const = 0;
    // Plug-ins: their state, which the plug-in reads the mixer through, and their description.
    virtual FMOD_OUTPUT_STATE* State() { return nullptr; }
    virtual const FMOD_OUTPUT_DESCRIPTION* Description() const { return nullptr; }
};
Output* CreateNoSoundOutput(SystemImpl* system);
Output* CreatePluginOutput(SystemImpl* system, const FMOD_OUTPUT_DESCRIPTION& description);
// SDL2 audio; null when SDL's audio cannot start.
Output* CreateSDLOutput(SystemImpl* system);
// Brings SDL's audio up (counted) and down again; false when no SDL audio driver starts.
bool AcquireSDLAudio();
void ReleaseSDLAudio();

// ---- recording ----
struct RecordDriver
{
    char name[256];
    FMOD_GUID guid;
    int minRate = 8000;
    int maxRate = 48000;
    FMOD_CAPS caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
    // Test drivers: the frames they play.
    float* testSamples = nullptr;
    uint32_t testFrames = 0;
    int testRate = 0;
    uint32_t testPosition = 0;
    // SDL capture: the device while recording and the ring its thread fills.
    bool sdl = false;
    uint32_t sdlDevice = 0;
    std::mutex ringLock;
    uint8_t* ring = nullptr;
    uint32_t ringBytes = 0;
    uint32_t ringRead = 0;
    uint32_t ringWrite = 0;
    // The recording.
    SoundImpl* sound = nullptr;
    bool loop = false;
    bool recording = false;
    uint32_t recordPosition = 0;
};
// SDL capture devices, appended to drivers.
void ListSDLCaptureDevices(KitArray<RecordDriver*>& drivers);
FMOD_RESULT StartSDLCapture(SystemImpl* system, RecordDriver* driver);
void StopSDLCapture(RecordDriver* driver);
// Moves what SDL captured into the driver's sound (the system's lock held).
void DrainSDLCapture(RecordDriver* driver);

// A stable id for a device known only by name.
FMOD_GUID GuidFromName(const char* name);

// ---- the system ----
struct PendingEvent
{
    enum Kind : uint8_t
    {
        kChannelEnd,
        kSystem,
    } kind;
    ChannelImpl* channel;
    FMOD_SYSTEM_CALLBACKTYPE systemType;
};

struct RegisteredPlugin
{
    FMOD_OUTPUT_DESCRIPTION description;
};

struct SystemImpl : FMOD::System
{
    SystemImpl();
    ~SystemImpl();

    // The lock of everything below; the mixer holds it for a whole block. Recursive because the
    // callbacks the mixer runs may call back into the kit.
    std::recursive_mutex lock;
    bool initialized = false;
    void* userData = nullptr;

    // Settings.
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    int pluginOutput = -1;
    int driver = 0;
    int softwareChannels = 64;
    int requestedRate = 48000;
    FMOD_SOUND_FORMAT requestedFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    int maxInputChannels = 8;
    uint32_t blockLength = 1024;
    int bufferCount = 4;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    unsigned int streamBufferSize = 16384;
    FileCalls fileCalls;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_VECTOR listenerPosition = {0, 0, 0};
    FMOD_VECTOR listenerVelocity = {0, 0, 0};
    FMOD_VECTOR listenerForward = {0, 0, 1};
    FMOD_VECTOR listenerUp = {0, 1, 0};

    // Running state.
    int rate = 48000;
    int outputChannels = 2;
    std::atomic<uint64_t> dspClock{0};
    uint64_t mixTick = 0;
    float cpuUsage = 0.0f;
    KitArray<RegisteredPlugin*> plugins;
    // Every output made (the built-in one at init and the plug-in instances); the current one.
    KitArray<Output*> outputs;
    Output* output = nullptr;
    // Serialises opening and closing outputs, which happens without the lock.
    std::mutex outputLock;
    // Frames mixed but not yet taken by a pull that asked for part of a block.
    float* carry = nullptr;
    uint32_t carryOffset = 0;
    uint32_t carryCount = 0;

    ChannelImpl* channels = nullptr;
    int channelCount = 0;
    KitArray<ChannelImpl*> voiceScratch;
    // A block of silence at the widest layout a unit may have.
    float* silence = nullptr;
    GroupImpl* master = nullptr;
    DSPImpl* root = nullptr;
    DSPImpl* reverbSend = nullptr;
    DSPImpl* units = nullptr;
    GroupImpl* groups = nullptr;
    SoundImpl* sounds = nullptr;
    ReverbImpl* reverbs = nullptr;
    KitArray<PendingEvent> events;
    // Device lists seen at the last update, to notice changes.
    uint32_t outputDeviceSignature = 0;
    bool deviceSignatureKnown = false;

    KitArray<RecordDriver*> recordDrivers;
    bool recordDriversListed = false;
    bool testRecordDrivers = false;

    // The loader of non-blocking sounds.
    pthread_t loader;
    std::mutex loaderLock;
    std::condition_variable loaderWake;
    KitArray<OpenRequest*> loaderQueue;
    bool loaderRunning = false;
    bool loaderStop = false;
    uint32_t loaderBusy = 0;
    std::condition_variable loaderIdle;

    // ---- operations (the lock held unless said) ----
    FMOD_RESULT Init(int maxChannels);
    // Without the lock.
    void CloseOutput();
    FMOD_RESULT OpenOutput(Output* next);
    void Close();
    Output* CurrentOrProbeOutput();
    void DeleteProbeOutput();
    Output* probe = nullptr;

    // Mixes frames into buffer (outputChannels interleaved floats); takes the lock.
    void ReadFromMixer(float* buffer, uint32_t frames);
    void MixBlock(float* out);
    void RenderChannel(ChannelImpl& channel, uint64_t blockStart);
    float* Evaluate(DSPImpl* unit);
    void AdvanceVirtualChannel(ChannelImpl& channel, uint64_t blockStart);
    void ChooseVirtualVoices();

    void LinkUnit(DSPImpl* unit);
    void UnlinkUnit(DSPImpl* unit);
    bool EnsureUnitBuffers(DSPImpl* unit);
    void FreeUnitBuffers(DSPImpl* unit);
    FMOD_RESULT Connect(DSPImpl* output, DSPImpl* input, ConnectionImpl** connection, uint32_t position = UINT32_MAX);
    void Disconnect(ConnectionImpl* connection);
    bool Reaches(DSPImpl* from, DSPImpl* target);
    FMOD_RESULT InsertAtHead(DSPImpl*& head, DSPImpl* dsp, FMOD::DSPConnection** connection);
    void ReleaseUnit(DSPImpl* unit);
    void RemoveUnitFromChains(DSPImpl* unit);

    GroupImpl* CreateGroup(const char* name);
    void DestroyGroup(GroupImpl* group);
    void Reparent(GroupImpl* group, GroupImpl* parent);

    ChannelImpl* AllocateChannel();
    void StartChannel(ChannelImpl& channel, bool paused);
    // Ends a channel that played: from the mixer it is queued for the next update.
    void EndChannel(ChannelImpl& channel);
    void FreeChannel(ChannelImpl& channel);
    float EffectiveGroupPitch(const GroupImpl* group) const;
    bool GroupPaused(const GroupImpl* group) const;

    void LinkSound(SoundImpl* sound);
    void UnlinkSound(SoundImpl* sound);
    void DestroySound(SoundImpl* sound);
    void QueueEvent(const PendingEvent& event);

    void ListRecordDrivers();
    void DeliverTestRecording();

    void StartLoader();
    void StopLoader();
    void QueueOpen(OpenRequest* request);
};

inline SystemImpl* Impl(FMOD::System* system) { return static_cast<SystemImpl*>(system); }

// The system whose lock this thread holds through a KitCallBatch, null outside one.
extern thread_local SystemImpl* t_BatchedSystem;

// A call's hold of the system's lock; inside a batch of the same system the batch already holds it
// for this thread, so the call takes nothing.
class KitCallLock
{
public:
    explicit KitCallLock(SystemImpl* system) : m_System(t_BatchedSystem == system ? nullptr : system)
    {
        if (m_System != nullptr)
            m_System->lock.lock();
    }
    ~KitCallLock()
    {
        if (m_System != nullptr)
            m_System->lock.unlock();
    }
    KitCallLock(const KitCallLock&) = delete;
    KitCallLock& operator=(const KitCallLock&) = delete;

private:
    SystemImpl* m_System;
};
inline SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }
inline ChannelImpl* Impl(FMOD::Channel* channel) { return static_cast<ChannelImpl*>(channel); }
inline GroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<GroupImpl*>(group); }
inline DSPImpl* Impl(FMOD::DSP* dsp) { return static_cast<DSPImpl*>(dsp); }
inline ConnectionImpl* Impl(FMOD::DSPConnection* connection) { return static_cast<ConnectionImpl*>(connection); }
inline ReverbImpl* Impl(FMOD::Reverb* reverb) { return static_cast<ReverbImpl*>(reverb); }

// Sound opening (KitSound.cpp): a blocking open, or a request the loader finishes.
FMOD_RESULT CreateSound(SystemImpl* system, const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
    SoundImpl** out);
// Runs a queued open on the loader (without the system's lock).
void RunOpen(SystemImpl* system, OpenRequest* request);
void DeleteOpenRequest(OpenRequest* request);
// A channel's reader over a compressed sample or stream.
bool OpenChannelReader(ChannelImpl& channel);
void CloseChannelReader(ChannelImpl& channel);
// The frame of a compressed sample or stream, decoded when needed; null past the end or on error.
const float* ReaderFrame(ChannelImpl& channel, uint32_t frame);
FMOD_RESULT SeekChannelReader(ChannelImpl& channel, uint32_t frame);

// Small helpers.
void CopyName(char* to, int capacity, const char* from);
float MillibelsToGain(float millibels);
}
