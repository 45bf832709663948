// MovieTexture: the legacy movie asset. It holds a whole Ogg Theora file (with an optional Vorbis
// sound track played through its AudioClip), or a stream that grows while the movie downloads,
// and shows the decoded frames as a texture while it plays.
#pragma once

#include "Modules/Audio/Public/MoviePlayback.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <cstdint>

class AudioClip;
class MovieDataStream;

class MovieTexture : public BaseVideoTexture
{
public:
    MovieTexture(MemLabel label, ObjectCreationMode mode);
    ~MovieTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    size_t GetRuntimeMemorySize() const override { return size_t(GetWidth()) * size_t(GetHeight()) * 4u; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;
    int32_t GetBufferTextureFormat() const override { return 4; }

    void SetMovieData(const uint8_t* bytes, size_t length);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void Rewind();
    // Loads the movie first when needed. A download is ready when its estimated remaining time is
    // below 1.1 x the movie's duration; without a usable estimate it is not ready.
    bool ReadyToPlay();
    void SetMovieStream(MovieDataStream* stream);
    // A new movie reading the stream as it grows, its sound track a new clip; loaded and listed.
    static MovieTexture* CreateFromStream(MovieDataStream* stream);
    MovieDataStream* GetMovieStream() const { return m_Stream; }
    MoviePlayback& GetPlayback() { return m_Playback; }
    const MoviePlayback& GetPlayback() const { return m_Playback; }

private:
    bool IsSetUp() const { return m_Playback.HasAudio() || m_Playback.HasVideo(); }
    // From the stream when there is one, else from the stored bytes.
    void LoadMovie();

    bool m_Loop = false;
    PPtr<AudioClip> m_AudioClipPtr;
    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_Playback;
    MovieDataStream* m_Stream = nullptr;
};
