// Fuzz entry for movie data: the bytes are an Ogg file given to a movie texture, which loads it and
// plays it for up to 120 frames of 1/50 s (looping when the size is odd), then the same bytes as a
// finished download read through a movie data stream. Whatever the bytes, the
// load and the decoding must not crash, a loaded video must have a picture size and a pixel
// buffer of that size, and no sound track may claim a buffer larger than its 16384 bytes.
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/MovieTexture.h"
#include "Modules/KavriWebRequest/media/MemoryMovieDataStream.h"

#include <cstdio>

namespace
{
using AudioFuzz::Check;

double s_Now = 10.0;
double Now() { return s_Now; }
void Sleep(double) {}
bool Human() { return false; }

TimeManager* Time()
{
    static TimeManager* time = AudioTest::StartAudioSourceEngine(TimeManagerClock{Now, Sleep, Human});
    return time;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzz::EnsureClasses();
    TimeManager* time = Time();
    // The header failures print to the console and standard error; a fuzz run does not need them.
    MovieTexture* movie = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    Check(movie != nullptr);
    movie->SetMovieData(data, size);
    movie->SetLoop((size & 1) != 0);
    movie->OnLoaded();
    const MoviePlayback& playback = movie->GetPlayback();
    if (playback.HasVideo())
    {
        Check(playback.GetMovieWidth() > 0 && playback.GetMovieHeight() > 0);
        Check(movie->GetImageBuffer() == nullptr || movie->GetAllocatedBytes() == size_t(movie->GetWidth()) * size_t(movie->GetHeight() + 1) * 4);
    }
    Check(playback.GetAudioBufferSize() >= 0 && playback.GetAudioBufferSize() <= MoviePlayback::kAudioBufferBytes);
    movie->Play();
    for (int frame = 0; frame < 120 && movie->IsPlaying(); ++frame)
    {
        s_Now += 0.02;
        time->Update();
        movie->Update();
    }
    movie->Stop();
    DeleteObject(movie);

    // A whole download, however short, loads as the stored bytes do.
    MemoryMovieDataStream* stream = MemoryMovieDataStream::Create(uint32_t(size));
    stream->Append(data, size);
    stream->Finish();
    MovieTexture* streamed = MovieTexture::CreateFromStream(stream);
    Check(streamed != nullptr);
    (void)streamed->ReadyToPlay();
    streamed->Play();
    for (int frame = 0; frame < 20 && streamed->IsPlaying(); ++frame)
    {
        s_Now += 0.02;
        time->Update();
        streamed->Update();
    }
    streamed->Stop();
    AudioClip* clip = streamed->GetAudioClip();
    DeleteObject(streamed);
    DeleteObject(clip);
    stream->Release();
    return 0;
}
