// The data builder's audio entries.
#include "Tools/DataBuilder/AudioDescription.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Tools/DataBuilder/DescriptionReading.h"
#include "Tools/DataWriter/AudioData.h"

#include <cmath>

namespace
{
using namespace DescriptionReading;

// The check runs on whatever out holds after ReadText, so a default that stays in place for a
// missing key is tested as well: "logarithmic", "pcm16" and "decompressOnLoad" pass because their
// lists contain them. Matching is exact and case-sensitive. On a mismatch out keeps the refused
// text, so callers must drop the description when this returns false.
bool ReadOneOf(const JsonValue& object, const char* key, std::string& out, const std::vector<std::string>& allowed, const std::string& where,
    std::string& error)
{
    if (!ReadText(object, key, out, where, error))
        return false;
    for (const std::string& candidate : allowed)
        if (candidate == out)
            return true;
    return Fail(error, where + "." + key, "expected one of the names listed in AudioDescription.h");
}
}

// A document without "audio" succeeds and leaves out as the caller passed it. The reads form one
// && chain that stops at the first bad value, so after a false return the fields before that value
// may already be overwritten.
bool ReadAudioSettings(const JsonValue& document, AudioSettingsDescription& out, std::string& error)
{
    // HasMember has to come before the indexing, because rapidjson's operator[] expects the member
    // to exist. It also expects document itself to be an object, which the caller ensures.
    if (!document.HasMember("audio"))
        return true;
    const JsonValue& audio = document["audio"];
    const std::string at = "description.audio";
    if (!audio.IsObject())
        return Fail(error, at, "expected an object");
    // The ranges are those a stored file may hold; the manager clamps them when it loads.
    return ReadFloat(audio, "volume", out.volume, -1e6, 1e6, at, error) && ReadFloat(audio, "rolloffScale", out.rolloffScale, -1e6, 1e6, at, error)
           && ReadFloat(audio, "dopplerFactor", out.dopplerFactor, -1e6, 1e6, at, error)
           && ReadInteger(audio, "speakerMode", out.speakerMode, -1000, 1000, at, error)
           && ReadInteger(audio, "sampleRate", out.sampleRate, -1, 1000000, at, error)
           && ReadInteger(audio, "dspBufferSize", out.dspBufferSize, -1, 1000000, at, error)
           && ReadInteger(audio, "virtualVoices", out.virtualVoices, -1, 100000, at, error)
           && ReadInteger(audio, "realVoices", out.realVoices, -1, 100000, at, error)
           && ReadText(audio, "spatializerPlugin", out.spatializerPlugin, at, error)
           && ReadText(audio, "ambisonicDecoderPlugin", out.ambisonicDecoderPlugin, at, error)
           && ReadBool(audio, "disableAudio", out.disableAudio, at, error) && ReadBool(audio, "virtualizeEffects", out.virtualizeEffects, at, error);
}

// The two entries are independent: an object may have a listener, a source, both or neither. The
// listener is read first because the function returns early when there is no "audioSource".
bool ReadAudioObject(const JsonValue& object, AudioObjectDescription& out, const std::string& where, std::string& error)
{
    if (object.HasMember("audioListener"))
    {
        if (!object["audioListener"].IsBool())
            return Fail(error, where + ".audioListener", "expected true or false");
        out.listener = object["audioListener"].GetBool();
    }
    if (!object.HasMember("audioSource"))
        return true;
    const JsonValue& source = object["audioSource"];
    const std::string at = where + ".audioSource";
    if (!source.IsObject())
        return Fail(error, at, "expected an object");
    // The short alias writes straight into out, so a failed read leaves a partly filled source
    // behind.
    AudioSourceDescription& s = out.source;
    // Presence is recorded apart from the values, so an empty "audioSource": {} still counts as a
    // source with its defaults.
    s.present = true;
    if (!ReadText(source, "clip", s.clip, at, error) || !ReadFloat(source, "volume", s.volume, 0.0, 1.0, at, error)
        || !ReadFloat(source, "pitch", s.pitch, -3.0, 3.0, at, error) || !ReadBool(source, "loop", s.loop, at, error)
        || !ReadBool(source, "playOnAwake", s.playOnAwake, at, error) || !ReadBool(source, "mute", s.mute, at, error)
        || !ReadInteger(source, "priority", s.priority, 0, 256, at, error) || !ReadFloat(source, "spatialBlend", s.spatialBlend, 0.0, 1.0, at, error)
        || !ReadFloat(source, "panStereo", s.panStereo, -1.0, 1.0, at, error) || !ReadFloat(source, "dopplerLevel", s.dopplerLevel, 0.0, 5.0, at, error)
        || !ReadFloat(source, "reverbZoneMix", s.reverbZoneMix, 0.0, 1.1, at, error)
        || !ReadOneOf(source, "rolloff", s.rolloff, {"logarithmic", "linear", "custom"}, at, error)
        || !ReadFloat(source, "minDistance", s.minDistance, 0.0, 1e9, at, error) || !ReadFloat(source, "maxDistance", s.maxDistance, 0.0, 1e9, at, error)
        || !ReadText(source, "outputMixerGroup", s.outputMixerGroup, at, error))
        return false;
    // The two ranges above cannot relate the distances to each other, so this runs once both are
    // known, and it covers defaults too: "minDistance": 600 alone fails against the default
    // maximum of 500. Equal distances pass.
    if (s.maxDistance < s.minDistance)
        return Fail(error, at + ".maxDistance", "expected at least the minimum distance");
    return true;
}

// Builds each clip in a local and appends it only after its last check, so out holds complete
// clips even after a failure; those before the bad entry stay in it. A document without
// "audioClips" gives an empty list and succeeds.
bool ReadAudioClips(const JsonValue& document, std::vector<AudioClipDescription>& out, std::string& error)
{
    out.clear();
    if (!document.HasMember("audioClips"))
        return true;
    const JsonValue& clips = document["audioClips"];
    if (!clips.IsArray())
        return Fail(error, "description.audioClips", "expected an array");
    for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
    {
        const JsonValue& entry = clips[i];
        const std::string at = "description.audioClips[" + std::to_string(i) + "]";
        if (!entry.IsObject())
            return Fail(error, at, "expected an object");
        AudioClipDescription clip;
        if (!ReadText(entry, "name", clip.name, at, error))
            return false;
        // A missing key and an explicit empty string both end here, since the default name is
        // empty.
        if (clip.name.empty())
            return Fail(error, at + ".name", "expected a name");
        // Comparing the two answers refuses both wrong cases at once: neither key gives false ==
        // false, both keys give true == true. Past this line exactly one of them exists, which
        // lets the else branch below index "clicks" without asking again.
        if (entry.HasMember("tone") == entry.HasMember("clicks"))
            return Fail(error, at, "expected either \"tone\" or \"clicks\"");
        if (entry.HasMember("tone"))
        {
            const JsonValue& tone = entry["tone"];
            if (!tone.IsObject())
                return Fail(error, at + ".tone", "expected an object");
            if (!ReadNumber(tone, "frequency", clip.frequency, 1.0, 48000.0, at + ".tone", error)
                || !ReadFloat(tone, "amplitude", clip.amplitude, 0.0, 1.0, at + ".tone", error))
                return false;
        }
        else
        {
            const JsonValue& clicks = entry["clicks"];
            if (!clicks.IsObject())
                return Fail(error, at + ".clicks", "expected an object");
            // This flag makes EncodeAudioClip choose the click synthesizer, which takes the
            // period; frequency and amplitude then keep their defaults and go unused.
            clip.clicks = true;
            if (!ReadNumber(clicks, "period", clip.period, 0.001, 3600.0, at + ".clicks", error))
                return false;
        }
        // The lower bounds of rate and channels matter later: EncodeAudioClip divides by both, so
        // neither may be zero.
        if (!ReadNumber(entry, "seconds", clip.seconds, 0.001, 600.0, at, error) || !ReadInteger(entry, "rate", clip.rate, 8000, 96000, at, error)
            || !ReadInteger(entry, "channels", clip.channels, 1, 8, at, error)
            || !ReadOneOf(entry, "encoding", clip.encoding, {"pcm8", "pcm16", "pcm24", "pcm32", "float", "vorbis"}, at, error)
            || !ReadOneOf(entry, "loadType", clip.loadType, {"decompressOnLoad", "compressedInMemory", "streaming"}, at, error)
            || !ReadBool(entry, "preload", clip.preload, at, error) || !ReadBool(entry, "loadInBackground", clip.loadInBackground, at, error))
            return false;
        // Sources refer to clips by name, so names must be unique. The new clip is not in out yet
        // and cannot match itself.
        for (const AudioClipDescription& earlier : out)
            if (earlier.name == clip.name)
                return Fail(error, at + ".name", "names another clip already");
        out.push_back(clip);
    }
    return true;
}

// Copies every field of the description without checking it, so the ranges must have been enforced
// by ReadAudioSettings. The struct's defaults are written too, replacing what the manager held
// even when the document had no "audio".
void ApplyAudioSettings(const AudioSettingsDescription& description, AudioManager& manager)
{
    manager.m_Volume = description.volume;
    manager.m_RolloffScale = description.rolloffScale;
    manager.m_DopplerFactor = description.dopplerFactor;
    manager.m_DefaultSpeakerMode = description.speakerMode;
    manager.m_SampleRate = description.sampleRate;
    manager.m_DSPBufferSize = description.dspBufferSize;
    manager.m_VirtualVoiceCount = description.virtualVoices;
    manager.m_RealVoiceCount = description.realVoices;
    manager.m_SpatializerPlugin = EngineString(description.spatializerPlugin.c_str());
    manager.m_AmbisonicDecoderPlugin = EngineString(description.ambisonicDecoderPlugin.c_str());
    manager.m_DisableAudio = description.disableAudio;
    manager.m_VirtualizeEffects = description.virtualizeEffects;
}

// Synthesizes the samples, derives the length from them, then encodes. It expects a description
// that passed ReadAudioClips. On false, lengthSeconds and loadType are already set, so out should
// be used only after true.
bool EncodeAudioClip(const AudioClipDescription& description, EncodedAudioClip& out, std::string& error)
{
    const std::vector<float> samples = description.clicks ? SynthesizeClicks(description.period, description.seconds, description.rate, description.channels)
                                                          : SynthesizeTone(description.frequency, description.seconds, description.rate, description.channels,
                                                              description.amplitude);
    // The sample count covers all channels, so dividing by the channels gives frames and dividing
    // by the rate gives seconds: 88200 samples in 2 channels at 44100 Hz are 44100 frames, or 1.0
    // s. Using the real count keeps the length true to the data rather than to the requested
    // seconds.
    out.lengthSeconds = float(samples.size() / size_t(description.channels)) / float(description.rate);
    // The last arm catches every other text, which after ReadOneOf can only be "decompressOnLoad".
    out.loadType = description.loadType == "streaming" ? kStreaming : description.loadType == "compressedInMemory" ? kCompressedInMemory : kDecompressOnLoad;
    // Vorbis is handled apart from the table below because it goes through another encoder, which
    // can refuse the input, and has its own compression format.
    if (description.encoding == "vorbis")
    {
        out.bytes = EncodeOggVorbis(samples, description.channels, description.rate);
        out.compressionFormat = 1;
        out.bitsPerSample = 16;
        // An empty result is the encoder's only sign of failure here.
        if (out.bytes.empty())
        {
            error = "audio clip " + description.name + ": the Vorbis encoder refuses this layout";
            return false;
        }
        return true;
    }
    // These names and "vorbis" must match the list in ReadAudioClips; a new encoding needs an
    // entry in both places. The format is stored beside the bits because 32 bits alone cannot tell
    // "pcm32" from "float".
    const struct
    {
        const char* name;
        WavSampleFormat format;
        int bits;
    } formats[] = {{"pcm8", WavSampleFormat::kPCM8, 8}, {"pcm16", WavSampleFormat::kPCM16, 16}, {"pcm24", WavSampleFormat::kPCM24, 24},
        {"pcm32", WavSampleFormat::kPCM32, 32}, {"float", WavSampleFormat::kFloat, 32}};
    for (const auto& format : formats)
        if (description.encoding == format.name)
        {
            out.bytes = EncodeWav(samples, description.channels, description.rate, format.format);
            out.compressionFormat = 0;
            out.bitsPerSample = format.bits;
            return true;
        }
    // A description read by ReadAudioClips does not get this far; one filled in by other code can.
    error = "audio clip " + description.name + ": unknown encoding " + description.encoding;
    return false;
}
