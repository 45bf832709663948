// The audio parts of a game description: the "audio" settings, written as the AudioManager of
// "globalgamemanagers", and the "audioClips" entries, clips of tones or clicks synthesized here,
// encoded as WAV or Ogg Vorbis into the companion resource file of "sharedassets0.assets".
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

class AudioManager;

// "audio": {"volume": n, "rolloffScale": n, "dopplerFactor": n, "speakerMode": 1..7,
// "sampleRate": Hz, "dspBufferSize": frames, "virtualVoices": n, "realVoices": n,
// "spatializerPlugin": "", "ambisonicDecoderPlugin": "", "disableAudio": bool,
// "virtualizeEffects": bool}; what is left out keeps the manager's default.
struct AudioSettingsDescription
{
    float volume = 1.0f;
    float rolloffScale = 1.0f;
    float dopplerFactor = 1.0f;
    int speakerMode = 2;
    int sampleRate = 0;
    int dspBufferSize = 0;
    int virtualVoices = 512;
    int realVoices = 32;
    std::string spatializerPlugin;
    std::string ambisonicDecoderPlugin;
    bool disableAudio = false;
    bool virtualizeEffects = true;
};

// An "audioClips" entry: {"name": "Beep", "tone": {"frequency": Hz, "amplitude": 0..1} or
// "clicks": {"period": s}, "seconds": s, "rate": Hz, "channels": 1..8, "encoding": "pcm8" |
// "pcm16" | "pcm24" | "pcm32" | "float" | "vorbis", "loadType": "decompressOnLoad" |
// "compressedInMemory" | "streaming", "preload": bool, "loadInBackground": bool}.
struct AudioClipDescription
{
    std::string name;
    bool clicks = false;
    double frequency = 440.0;
    float amplitude = 0.5f;
    double period = 0.5;
    double seconds = 1.0;
    int rate = 44100;
    int channels = 1;
    std::string encoding = "pcm16";
    std::string loadType = "decompressOnLoad";
    bool preload = true;
    bool loadInBackground = false;
};

// An object's audio components: "audioSource": {"clip": "<an audioClips name>", "volume": 0..1,
// "pitch": n, "loop": bool, "playOnAwake": bool, "mute": bool, "priority": 0..256,
// "spatialBlend": 0..1, "panStereo": -1..1, "dopplerLevel": 0..5, "reverbZoneMix": 0..1.1,
// "rolloff": "logarithmic" | "linear" | "custom", "minDistance": n, "maxDistance": n}, and
// "audioListener": true; the source comes before the listener, both after the physics components.
struct AudioSourceDescription
{
    bool present = false;
    std::string clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    int priority = 128;
    float spatialBlend = 0.0f;
    float panStereo = 0.0f;
    float dopplerLevel = 1.0f;
    float reverbZoneMix = 1.0f;
    std::string rolloff = "logarithmic";
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    // "outputMixerGroup": "<mixer>/<group>" of the description's audioMixers; empty plays into the engine groups.
    std::string outputMixerGroup;
};
struct AudioObjectDescription
{
    AudioSourceDescription source;
    bool listener = false;
};

bool ReadAudioSettings(const rapidjson::Value& document, AudioSettingsDescription& out, std::string& error);
bool ReadAudioClips(const rapidjson::Value& document, std::vector<AudioClipDescription>& out, std::string& error);
// The object's "audioSource" and "audioListener" entries; where names the object in errors.
bool ReadAudioObject(const rapidjson::Value& object, AudioObjectDescription& out, const std::string& where, std::string& error);
void ApplyAudioSettings(const AudioSettingsDescription& description, AudioManager& manager);
// The clip's encoded bytes, and its clip fields beside them (load type, compression, length).
struct EncodedAudioClip
{
    std::vector<uint8_t> bytes;
    int32_t loadType = 0;
    int32_t compressionFormat = 0;
    int32_t bitsPerSample = 16;
    float lengthSeconds = 0.0f;
};
bool EncodeAudioClip(const AudioClipDescription& description, EncodedAudioClip& out, std::string& error);
