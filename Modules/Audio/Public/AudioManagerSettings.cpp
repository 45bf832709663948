// The AudioManager's settings: their defaults and the clamps applied before use.
#include "Modules/Audio/Public/AudioManager.h"

namespace
{
template<typename T>
void ClampBetween(T& value, T low, T high)
{
    // A value that is not a number passes unchanged: neither comparison holds for it.
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

const int32_t kMinimumSpeakerMode = 1;
const int32_t kMaximumSpeakerMode = 7;
const int32_t kMaximumSampleRate = 96000;
const int32_t kMaximumDSPBufferSize = 8192;
const int32_t kMaximumVirtualVoices = 4095;
const int32_t kMaximumRealVoices = 255;
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = kAudioDefaultSpeakerMode;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = kAudioDefaultVirtualVoices;
    m_RealVoiceCount = kAudioDefaultRealVoices;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_PreferredRecordDevice = FMOD_GUID{};
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    ClampBetween(m_Volume, 0.0f, 1.0f);
    ClampBetween(m_RolloffScale, 0.0f, 10.0f);
    ClampBetween(m_DopplerFactor, 0.0f, 10.0f);
    // Speaker mode 0 (raw) is not taken: it becomes mono.
    ClampBetween(m_DefaultSpeakerMode, kMinimumSpeakerMode, kMaximumSpeakerMode);
    ClampBetween(m_SampleRate, 0, kMaximumSampleRate);
    ClampBetween(m_DSPBufferSize, 0, kMaximumDSPBufferSize);
    ClampBetween(m_VirtualVoiceCount, 1, kMaximumVirtualVoices);
    ClampBetween(m_RealVoiceCount, 1, kMaximumRealVoices);
}
