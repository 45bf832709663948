// The clip side of a movie's sound track.
#include "Modules/Audio/Public/MoviePlayback.h"

#include "Modules/Audio/Public/AudioClip.h"

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    AudioClip* previous = m_AudioClip;
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
    else if (previous != nullptr && previous->PeekMoviePlayback() == this)
        previous->SetMoviePlayback(nullptr);
}
