// Sound channels: every playing (or waiting) sound is one SoundChannelInstance wrapping a kit
// channel, reached through SoundChannel handles. Values set before the kit channel exists wait in
// the parameter buffer and are applied in a fixed order when it is attached.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"

#include <atomic>
#include <cstdint>

class SoundChannelInstance;
class WeakTargetBlock;

class SoundChannel
{
public:
    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    ~SoundChannel();
    SoundChannel& operator=(const SoundChannel& other);

    // A new channel object (label Audio) for the sound, waiting for its kit channel.
    static SoundChannel Create(SoundHandle handle, bool paused);
    SoundChannelInstance* operator->() const;
    // The object without the main-thread check, null when none.
    SoundChannelInstance* GetInstance() const;
    bool IsNull() const { return m_Block == nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }

private:
    explicit SoundChannel(WeakTargetBlock* block);
    WeakTargetBlock* m_Block = nullptr;
};

// The channel flags an owner sets: bit 0 marks a one-shot.
inline constexpr uint32_t kSoundChannelOneShot = 1;

class SoundChannelInstance
{
public:
    // Values waiting for the kit channel; each has a flag bit, the pending bit says any waits.
    struct ParameterBuffer
    {
        // Byte 0.
        static constexpr uint32_t kPosition = 1u << 0;
        static constexpr uint32_t kVelocity = 1u << 1;
        static constexpr uint32_t kOrientation = 1u << 2;
        static constexpr uint32_t kInsideConeAngle = 1u << 3;
        static constexpr uint32_t kOutsideConeAngle = 1u << 4;
        static constexpr uint32_t kOutsideVolume = 1u << 5;
        static constexpr uint32_t kMinDistance = 1u << 6;
        static constexpr uint32_t kMaxDistance = 1u << 7;
        // Byte 1.
        static constexpr uint32_t kPanLevel = 1u << 8;
        static constexpr uint32_t kSpread = 1u << 9;
        static constexpr uint32_t kCallback = 1u << 10;
        static constexpr uint32_t kGroup = 1u << 11;
        static constexpr uint32_t kDelayHighFirst = 1u << 12; // four bits, by delay type
        // Byte 2.
        static constexpr uint32_t kDelayLowFirst = 1u << 16; // four bits, by delay type
        static constexpr uint32_t kPan = 1u << 20;
        static constexpr uint32_t kPositionPCM = 1u << 21;
        static constexpr uint32_t kPriority = 1u << 22;
        static constexpr uint32_t kReverbProperties = 1u << 23;
        // Byte 3.
        static constexpr uint32_t kMute = 1u << 24;
        static constexpr uint32_t kLoop = 1u << 25;
        static constexpr uint32_t kPending = 1u << 26;

        static uint32_t DelayBits(int type) { return (kDelayHighFirst << type) | (kDelayLowFirst << type); }

        FMOD_VECTOR pos = {0, 0, 0};
        FMOD_VECTOR vel = {0, 0, 0};
        FMOD_VECTOR orientation = {0, 0, 0};
        float insideconeangle = 0.0f;
        float outsideconeangle = 0.0f;
        float outsidevolume = 0.0f;
        float minDist = 0.0f;
        float maxDist = 0.0f;
        float panlevel = 0.0f;
        float spread = 0.0f;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        FMOD::ChannelGroup* group = nullptr;
        uint32_t delayhi[FMOD_DELAYTYPE_MAX] = {};
        uint32_t delaylo[FMOD_DELAYTYPE_MAX] = {};
        float pan = 0.0f;
        uint32_t position_pcm = 0;
        int priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties = {0, 0, 0, 0};
        bool mute = false;
        bool loop = false;
        uint8_t flags[4] = {};

        bool Has(uint32_t bits) const { return (Flags() & bits) != 0; }
        void Set(uint32_t bits) { SetFlags(Flags() | bits); }
        void Clear(uint32_t bits) { SetFlags(Flags() & ~bits); }
        uint32_t Flags() const { return uint32_t(flags[0]) | uint32_t(flags[1]) << 8 | uint32_t(flags[2]) << 16 | uint32_t(flags[3]) << 24; }
        void SetFlags(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                flags[i] = uint8_t(value >> (8 * i));
        }
        // Sends the flagged values in the fixed order, each flag cleared after its call.
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(SoundHandle handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    // delaytype 0 to 3; callers keep to that range.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetPositionPCM(uint32_t position);
    FMOD_RESULT SetLoop(bool loop);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);
    FMOD_RESULT GetPositionPCM(uint32_t* position);
    FMOD_RESULT GetPositionMS(uint32_t* position);

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    void Update();
    void ApplyRefreshCounter(int counter);
    FMOD::DSP* GetOrCreatePluginDSP(int pluginKind, void* userData);
    void ReleasePluginDSP();
    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    WeakTargetBlock* GetHandleBlock() const { return m_HandleBlock; }
    const ParameterBuffer& GetParameterBuffer() const { return m_ParameterBuffer; }

    ParameterBuffer m_ParameterBuffer;
    SoundUserData m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    AudioListNode<SoundChannelInstance> m_InstanceNode;
    AudioListNode<SoundChannelInstance> m_PendingNode;
    AudioListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    // Written by the owner each update, read by the rolloff callback on the mixer thread.
    std::atomic<float> m_DistanceAttenuation{1.0f};
    int m_LastRefreshCounter = 0;
    bool m_Paused = false;
    FMOD::DSP* m_PluginDSP = nullptr;
    float m_AmbisonicAttenuation = 1.0f;
    uint32_t m_ChannelFlags = 0;
    WeakTargetBlock* m_HandleBlock = nullptr;

private:
    // A setter's value waits in the buffer while there is no kit channel (true); with one, its bits
    // are cleared and the setter sends it.
    bool BufferUntilChannel(uint32_t bits);
    // The kit's answer, reported when it is a failure.
    static FMOD_RESULT Sent(FMOD_RESULT result, int line, const char* callText);
};

// The 3D rolloff callback of the kit: a channel object's distance attenuation, 1 for any other
// channel.
float CustomRolloffCallback(FMOD_CHANNEL* channel, float distance);
