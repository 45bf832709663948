// MovieTexture: registration, stored form, loading from the stored bytes or a download stream,
// the transport that moves its playback, and the readiness of a streamed movie.
#include "Modules/Audio/Public/MovieTexture.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/KavriWebRequest/media/MovieDataStream.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// Connects a movie asset to its playback, which decodes into the texture this class owns. Movie
// data comes from a download stream if one is set, otherwise from the stored bytes, and is loaded
// either in OnLoaded or on the first Play or ReadyToPlay that finds nothing set up. Finding sound
// or video in the data is what counts as set up, and most transport calls do nothing before that.
// Once playing, Update has the playback decode and uploads the texture when a new frame arrives.
Object* ProduceMovieTexture(MemLabel label, ObjectCreationMode mode)
{
    return KAVRI_NEW(MovieTexture, label)(label, mode);
}

const bool s_MovieTextureFunctions = SetEngineClassFunctions(kTypeRecordMovieTexture, ProduceMovieTexture, sizeof(MovieTexture));
}

const TypeRecord* MovieTexture::GetTypeRecord()
{
    (void)s_MovieTextureFunctions;
    return &kTypeRecordMovieTexture;
}

MovieTexture::MovieTexture(MemLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode), m_MovieData(kMemVideo)
{
    m_Playback.SetTargetTexture(this);
    m_TextureSettings.m_WrapU = 1;
    m_TextureSettings.m_WrapV = 1;
    m_TextureSettings.m_WrapW = 1;
}

MovieTexture::~MovieTexture()
{
    ReplaceMovieDataStream(m_Stream, nullptr);
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // The remap pass visits only the clip reference, the one stored field that points to another
    // object.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_AudioClipPtr, "m_AudioClip");
        m_Playback.SetLoop(m_Loop);
    }
    else
    {
        // The order of these calls is the stored layout, so moving one breaks reading of existing
        // data. The one-byte flag and the byte array are each followed by an align, so the next
        // field starts on a boundary.
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_Playback.SetLoop(m_Loop);
        transfer.Transfer(m_AudioClipPtr, "m_AudioClip");
        transfer.Transfer(m_MovieData, "m_MovieData");
        transfer.Align();
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

void MovieTexture::LoadMovie()
{
    if (m_Stream != nullptr)
        m_Playback.LoadMovieStream(m_Stream);
    else
        m_Playback.LoadMovieData(m_MovieData.data(), int32_t(m_MovieData.size() > size_t(INT32_MAX) ? INT32_MAX : m_MovieData.size()));
    // A movie with only sound still counts as set up but gets no video memory.
    if (m_Playback.HasVideo())
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
}

void MovieTexture::CleanupBeforeDestroy()
{
    m_Playback.Cleanup();
    m_Playback.DetachAudioClip();
    BaseVideoTexture::CleanupBeforeDestroy();
}

void MovieTexture::OnLoaded()
{
    BaseVideoTexture::OnLoaded();
    m_Playback.SetAudioClip(m_AudioClipPtr.Get());
    m_Playback.SetLoop(m_Loop);
    // Unlike LoadMovie, this skips the loader when there is neither a stream nor any stored bytes.
    if (m_Stream != nullptr)
        m_Playback.LoadMovieStream(m_Stream);
    else if (!m_MovieData.empty())
        m_Playback.LoadMovieData(m_MovieData.data(), int32_t(m_MovieData.size() > size_t(INT32_MAX) ? INT32_MAX : m_MovieData.size()));
    if (IsSetUp() && m_Playback.HasVideo())
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (!IsSetUp())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(GetOwnTextureID());
}

void MovieTexture::UploadToGfxDevice()
{
    if (!IsSetUp())
        return;
    // The pixel buffer is kept only if it matches the movie's size; a 320x240 buffer for a 640x480
    // movie is released and rebuilt before the upload.
    if (GetImageBuffer() != nullptr && m_Playback.GetMovieWidth() == GetWidth() && m_Playback.GetMovieHeight() == GetHeight())
        UploadInitialData();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
    }
    UploadTextureData();
}

void MovieTexture::Update()
{
    if (IsSetUp() && m_Playback.Update())
        UploadTextureData();
}

void MovieTexture::Play()
{
    if (!IsSetUp())
        LoadMovie();
    // LoadMovie returns no result, so this second test tells whether it worked. A stream with too
    // few bytes fails here, and a later call tries again.
    if (!IsSetUp())
        return;
    m_Playback.Play();
    SetPlayingFlag(true);
}

void MovieTexture::Pause()
{
    if (!IsSetUp())
        return;
    m_Playback.Pause();
    SetPlayingFlag(false);
}

void MovieTexture::Stop()
{
    if (!IsSetUp())
        return;
    m_Playback.Stop();
    SetPlayingFlag(false);
}

bool MovieTexture::IsPlaying() const
{
    return IsSetUp() && m_Playback.IsPlaying();
}

void MovieTexture::SetMovieData(const uint8_t* bytes, size_t length)
{
    // Null bytes empty the array whatever the length. New elements can stay uninitialized because
    // the copy overwrites all of them.
    m_MovieData.resize_uninitialized(bytes != nullptr ? length : 0);
    if (bytes != nullptr && length != 0)
        std::memcpy(m_MovieData.data(), bytes, length);
}

void MovieTexture::SetAudioClip(AudioClip* clip)
{
    m_AudioClipPtr.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
    m_Playback.SetAudioClip(clip);
}

AudioClip* MovieTexture::GetAudioClip() const
{
    return m_AudioClipPtr.Get();
}

void MovieTexture::SetLoop(bool loop)
{
    m_Loop = loop;
    m_Playback.SetLoop(loop);
}

void MovieTexture::Rewind()
{
    if (IsSetUp())
        m_Playback.Rewind();
}

bool MovieTexture::ReadyToPlay()
{
    if (!IsSetUp())
        LoadMovie();
    if (!IsSetUp())
        return false;
    if (m_Stream == nullptr)
        return true;
    // The lock spans every stream read below, so an early return added before Unlock would leave
    // the stream locked.
    m_Stream->Lock();
    // The negated test also catches NaN and the -1 of an unknown duration. A stored estimate is
    // reused by later calls.
    if (!(m_Playback.GetMovieDuration() > 0.0f))
    {
        // Without progress or a bit rate there is no estimate: the quotient would be infinite,
        // and converting it to an integer is undefined.
        const float progress = m_Stream->GetProgress();
        const int32_t bitrate = m_Playback.GetMovieBitrate();
        if (progress > 0.0f && bitrate > 0)
        {
            // With 1,000,000 bytes received at progress 0.25 the total is 4,000,000; at 800,000
            // bits per second, which is 100,000 bytes, the duration becomes 40 seconds.
            const float total = float(m_Stream->GetReceivedSize()) / progress;
            if (std::isfinite(total) && total < 2147483647.0f)
                m_Playback.SetMovieDuration(float(int32_t(total)) / (float(bitrate) * 0.125f));
        }
    }
    const float duration = m_Playback.GetMovieDuration();
    const float left = m_Stream->GetEstimatedSecondsLeft();
    m_Stream->Unlock();
    // For a 40 second movie the limit is 44, so 43 seconds left is ready and 45 is not.
    return duration > 0.0f && left < duration * 1.1f;
}

void MovieTexture::SetMovieStream(MovieDataStream* stream)
{
    ReplaceMovieDataStream(m_Stream, stream);
    if (stream == nullptr)
    {
        m_AudioClipPtr.SetInstanceID(0);
        return;
    }
    AudioClip* clip = static_cast<AudioClip*>(ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return;
    clip->Reset();
    m_AudioClipPtr.SetInstanceID(clip->GetInstanceID());
    m_Playback.SetAudioClip(clip);
}

MovieTexture* MovieTexture::CreateFromStream(MovieDataStream* stream)
{
    MovieTexture* movie = static_cast<MovieTexture*>(ProduceObject(GetTypeRecord(), GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    if (movie == nullptr)
        return nullptr;
    movie->Reset();
    // The stream must be set before OnLoaded, which would otherwise find no data to load in a new
    // movie.
    movie->SetMovieStream(stream);
    movie->OnLoaded();
    return movie;
}
