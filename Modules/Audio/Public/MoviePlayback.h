// The legacy movie playback: an Ogg file with one Theora video stream and optionally one Vorbis
// sound track, held in memory (or growing while it downloads), decoded on the main thread into a
// video texture's pixel buffer while its sound is queued to the movie's clip. Video keeps in time
// with the clip's channel when it plays, else with the game clock (advanced at most 0.1 s a query).
#pragma once

#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class MovieDataStream;

inline constexpr const char* kMovieNullDataError = "MoviePlayback::LoadMovieData got NULL!";
inline constexpr const char* kMovieTheoraHeaderError = "Error parsing Theora stream headers; corrupt stream?\n";
inline constexpr const char* kMovieVorbisHeaderError = "Error parsing Vorbis stream headers; corrupt stream?\n";
inline constexpr const char* kMovieEndOfFileError = "End of file while searching for codec headers.\n";

class MoviePlayback
{
public:
    static constexpr int32_t kAudioBufferBytes = 16384;
    static constexpr int32_t kReadChunkBytes = 4096;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool LoadMovieData(const uint8_t* bytes, int32_t length);
    // Needs 16384 bytes received; fewer: false (the next Play or ReadyToPlay tries again).
    bool LoadMovieStream(MovieDataStream* stream);
    // One frame's decoding; true when a frame went into the target's pixel buffer.
    bool Update();
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetAudioChannel(const SoundChannel& channel);
    // Stores the clip (or null) and tells it to take its sound from this playback.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void DetachAudioClip();
    void Cleanup();
    double GetMovieTime(bool useAudioClock);
    int32_t GetMovieBitrate() const;
    void SetTargetTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    MovieDataStream* GetMovieStream() const { return m_Stream; }

    int32_t GetMovieWidth() const;
    int32_t GetMovieHeight() const;
    int32_t GetAudioFrequency() const;
    int32_t GetAudioChannelCount() const;
    // Seconds; -1 while unknown.
    float GetMovieDuration() const { return m_Duration; }
    void SetMovieDuration(float seconds) { m_Duration = seconds; }
    bool HasVideo() const { return m_HasVideo; }
    bool HasAudio() const { return m_HasAudio; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsPlaying() const { return m_Playing; }
    bool IsEndOfData() const { return m_EndOfData; }
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    double GetStartTime() const { return m_StartTime; }

    // The PCM sample a decoded float becomes (x 32767, rounded down after + 0.5, clamped).
    static int16_t FloatToPCM16(float sample);
    // The largest multiple of one frame's bytes (2 x channels) not above 16384.
    static int32_t AudioBufferSizeFor(int32_t channels);

private:
    struct CodecState;

    bool ReadChunk();
    void QueuePage();
    bool ScanStreamHeaders();
    bool PumpDecoders();
    bool IsAudioPlaying() const;
    void ReadDurationComments();
    void StopChannelAndClearQueue();

    CodecState* m_Codec = nullptr;
    bool m_ClockStarted = false;
    bool m_VideoFrameReady = false;
    double m_VideoFrameTime = 0.0;
    int32_t m_AudioBufferSize = 0;
    int32_t m_AudioBufferFill = 0;
    bool m_AudioBufferReady = false;
    uint8_t* m_AudioBuffer = nullptr;
    int64_t m_AudioSamplePosition = -1;
    double m_LastAudioDecodeTime = 0.0;
    bool m_EndOfData = false;
    const uint8_t* m_Data = nullptr;
    int32_t m_DataSize = 0;
    int32_t m_ReadPosition = 0;
    double m_StartTime = 0.0;
    double m_LastMovieTime = 0.0;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Loaded = false;
    bool m_HasAudio = false;
    bool m_VorbisStreamFound = false;
    bool m_HasVideo = false;
    bool m_TheoraStreamFound = false;
    int m_TheoraHeaders = 0;
    int m_VorbisHeaders = 0;
    float m_Duration = -1.0f;
    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    MovieDataStream* m_Stream = nullptr;
    SoundChannel m_Channel;
};
