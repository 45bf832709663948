// Fuzz entry for the stored forms of audio clips and of the audio settings. Byte 0 picks the
// object (bit 0: settings, else a clip) and the form (bit 1: a whole serialized file whose object 1
// is read through its type tree, else the object's fields read directly). A clip read from damaged
// bytes must give a mode and its queries without crashing; settings must end inside their clamps.
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using AudioFuzz::Check;
using AudioFuzz::EnsureClasses;
using AudioFuzz::ReadFields;
using AudioFuzz::ReadFile;

template<class T>
T* Produce(const TypeRecord* type)
{
    return static_cast<T*>(ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    EnsureClasses();
    const uint8_t selector = data[0];
    const bool wholeFile = (selector & 2) != 0;
    if (selector & 1)
    {
        AudioManager* settings = Produce<AudioManager>(&kTypeRecordAudioManager);
        if (settings == nullptr)
            return 0;
        settings->Reset();
        wholeFile ? ReadFile(*settings, data + 1, size - 1) : ReadFields(*settings, data + 1, size - 1);
        settings->PostRead();
        Check(std::isnan(settings->m_Volume) || (settings->m_Volume >= 0.0f && settings->m_Volume <= 1.0f));
        Check(settings->m_DefaultSpeakerMode >= 1 && settings->m_DefaultSpeakerMode <= 7);
        Check(settings->m_SampleRate >= 0 && settings->m_SampleRate <= 96000);
        Check(settings->m_DSPBufferSize >= 0 && settings->m_DSPBufferSize <= 8192);
        Check(settings->m_VirtualVoiceCount >= 1 && settings->m_VirtualVoiceCount <= 4095);
        Check(settings->m_RealVoiceCount >= 1 && settings->m_RealVoiceCount <= 255);
        DeleteObject(settings);
        return 0;
    }
    AudioClip* clip = Produce<AudioClip>(AudioClip::GetTypeRecord());
    if (clip == nullptr)
        return 0;
    wholeFile ? ReadFile(*clip, data + 1, size - 1) : ReadFields(*clip, data + 1, size - 1);
    // No audio manager exists here: the load hooks open nothing.
    clip->PostRead();
    const FMOD_MODE mode = clip->CalculateFMODMode();
    Check((mode & (FMOD_SOFTWARE | FMOD_HARDWARE)) != 0);
    Check(clip->IsFMODStream() == ((clip->GetSoundFlags() & kSoundFlagInstancePerChannel) != 0));
    (void)clip->GetSampleCount();
    (void)clip->GetLengthMS();
    (void)clip->GetDataRate();
    (void)AudioResourceFitsKit(clip->m_Resource);
    Check(clip->GetPendingInstance() == nullptr);
    DeleteObject(clip);
    return 0;
}
