// The legacy movie playback as the audio code sees it: the sound track's format and duration, the
// channel made for it, and the clip that plays it. The movie issue derives its playback from this.
#pragma once

class AudioClip;
class SoundChannel;

class MoviePlayback
{
public:
    virtual ~MoviePlayback() {}

    // 0 for a movie without a sound track.
    virtual int GetAudioChannelCount() const = 0;
    virtual int GetAudioFrequency() const = 0;
    // Seconds; may be negative while unknown.
    virtual float GetMovieDuration() const = 0;
    // The channel made for the movie's clip.
    virtual void SetAudioChannel(const SoundChannel& channel) = 0;

    // Stores the clip (or null) and tells it, so that it plays this movie's sound; a movie that
    // is detached clears the clip's link when the clip still points to it.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }

private:
    AudioClip* m_AudioClip = nullptr;
};
