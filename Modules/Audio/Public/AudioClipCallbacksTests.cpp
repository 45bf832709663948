// The kit's callbacks of engine-fed sounds: the file calls over a download that is still arriving,
// a legacy movie's sound read from the clip's sample queue (the seam a movie feeds), and sounds
// whose user data is not the engine's.
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/MoviePlayback.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Tools/DataWriter/MovieData.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AudioTest;

namespace
{
// A movie holding only a stereo sound track at 48 kHz, from our own writer; the test never lets
// it decode, so the clip's queue holds exactly what the test puts there.
std::vector<uint8_t> StereoSoundOnlyMovie()
{
    // 4800 frames times 2 channels, at 48000 Hz, give a tenth of a second of constant sound.
    return EncodeOggMovie(MovieSettings(), {}, std::vector<float>(4800 * 2, 0.25f), 2, 48000);
}

class AudioClipCallbacksTest : public AudioManagerTest
{
};
}

TEST_F(AudioClipCallbacksTest, FileCallsReadADownloadOnlyAsFarAsItHasArrived)
{
    TestDownload download(std::vector<uint8_t>(100, 7));
    // The callbacks take the name as the address of the download, not as text, so the download has
    // to stay alive until the handle is closed at the end of the test.
    const char* name = reinterpret_cast<const char*>(&download);
    unsigned int size = 0;
    void* handle = nullptr;
    void* state = nullptr;
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::StreamCallbacks::Open(name, 0, &size, &handle, &state)) << "nothing has arrived";
    // A null name is a wrong call, while a download with no bytes yet is only not ready; the two
    // errors differ so that a caller can tell when trying again makes sense.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::StreamCallbacks::Open(nullptr, 0, &size, &handle, &state));
    download.Arrive(60);
    ASSERT_EQ(FMOD_OK, AudioClip::StreamCallbacks::Open(name, 0, &size, &handle, &state));
    EXPECT_EQ(100u, size) << "the size the whole download will have";

    struct Step
    {
        const char* what;
        size_t arrived;
        int seekTo; // -1: no seek
        FMOD_RESULT seekResult;
        unsigned int ask;
        // Bytes really delivered; this can be above zero even when the result is the end-of-file
        // error.
        unsigned int got;
        FMOD_RESULT readResult;
    };
    // The rows share one handle, so each starts where the row before left the position. Row one
    // reads 60 bytes and stops at 60, which is why row two gets nothing. The refused seek to 61
    // leaves the position at 60, so that row reads nothing either. Row four goes back to 50 and
    // takes 5 of the 10 bytes left there, a full read and so the only FMOD_OK. Seeking to 100 of
    // 100 is allowed, to 101 is not.
    const Step steps[] = {
        {"100 asked at 0 with 60 arrived", 60, -1, FMOD_OK, 100, 60, FMOD_ERR_FILE_EOF},
        {"at the end of what arrived", 60, -1, FMOD_OK, 10, 0, FMOD_ERR_FILE_EOF},
        {"beyond what arrived", 60, 61, FMOD_ERR_FILE_COULDNOTSEEK, 10, 0, FMOD_ERR_FILE_EOF},
        {"back within it", 60, 50, FMOD_OK, 5, 5, FMOD_OK},
        {"to the total of a complete download", 100, 100, FMOD_OK, 1, 0, FMOD_ERR_FILE_EOF},
        {"one beyond the total", 100, 101, FMOD_ERR_FILE_COULDNOTSEEK, 1, 0, FMOD_ERR_FILE_EOF},
    };
    for (const Step& s : steps)
    {
        // Arrive takes the total so far, not an increase: rows that repeat 60 leave the download
        // as it was.
        download.Arrive(s.arrived);
        if (s.seekTo >= 0)
            EXPECT_EQ(s.seekResult, AudioClip::StreamCallbacks::Seek(handle, unsigned(s.seekTo), state)) << s.what;
        std::vector<uint8_t> buffer(s.ask, 0);
        // A count no row expects, so a Read that returned without writing it would show up, also
        // in the rows that deliver 0 bytes.
        unsigned int read = 12345;
        EXPECT_EQ(s.readResult, AudioClip::StreamCallbacks::Read(handle, buffer.data(), s.ask, &read, state)) << s.what;
        EXPECT_EQ(s.got, read) << s.what;
        for (unsigned int i = 0; i < s.got; ++i)
            ASSERT_EQ(7, buffer[i]) << s.what;
    }
    // The handle is checked first: buffer and count are null here too, and the call must still
    // return an error instead of writing through them.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::StreamCallbacks::Read(nullptr, nullptr, 1, nullptr, state));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::StreamCallbacks::Close(nullptr, state));
    EXPECT_EQ(FMOD_OK, AudioClip::StreamCallbacks::Close(handle, state));
}

TEST_F(AudioClipCallbacksTest, AMovieSoundTakesWholeRequestsFromTheQueueAndLeavesAShortQueueAlone)
{
    StartManager();
    AudioClip* clip = NewClip();
    const std::vector<uint8_t> bytes = StereoSoundOnlyMovie();
    MoviePlayback movie;
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int32_t(bytes.size())));
    ASSERT_EQ(2, movie.GetAudioChannelCount());
    ASSERT_EQ(48000, movie.GetAudioFrequency());
    // With no download the audio type 0 is not looked at. InitStream links movie and clip in both
    // directions and then makes the sound.
    ASSERT_TRUE(clip->InitStream(nullptr, nullptr, &movie, true, false, 0));
    SoundHandle::Instance* instance = clip->GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance) << "the movie's clip has a sound fed by the movie callback";
    // The test calls the callback itself, in the place of the kit, and so needs the C form of the
    // sound pointer.
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(instance->m_Sound);

    std::vector<uint8_t> queued(4000);
    // Since 3 is odd, any 256 bytes in a row all differ, so data that was shifted or reordered on
    // its way through the queue fails the comparison below.
    for (size_t i = 0; i < queued.size(); ++i)
        queued[i] = uint8_t(i * 3);
    ASSERT_TRUE(clip->QueueAudioData(queued.data(), uint32_t(queued.size())));
    // The fill value differs from queued[0], which is 0, so out[0] shows whether a refused request
    // wrote to the buffer.
    std::vector<uint8_t> out(4096, 0xAB);
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::moviepcmread(sound, out.data(), 4096)) << "4000 bytes queued, 4096 asked";
    EXPECT_EQ(0xAB, out[0]);
    // 4000 + 96 is exactly the 4096 asked for, so the next request must empty the queue.
    ASSERT_TRUE(clip->QueueAudioData(queued.data(), 96));
    EXPECT_EQ(FMOD_OK, AudioClip::moviepcmread(sound, out.data(), 4096)) << "the short queue was kept whole";
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ(queued[i], out[i]) << i;
    // The second batch has to follow the first at offset 4000; the queue keeps the order of the
    // calls.
    for (size_t i = 0; i < 96; ++i)
        ASSERT_EQ(queued[i], out[4000 + i]) << i;
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::moviepcmread(sound, out.data(), 1)) << "now empty";
    // Parts clip and movie while both are alive; the movie is a local and ends with this test.
    movie.SetAudioClip(nullptr);
}

TEST_F(AudioClipCallbacksTest, AMovieThatTakesNoClipOrGoesAwayLeavesNoPointerInItsClips)
{
    StartManager();
    AudioClip* first = NewClip();
    AudioClip* second = NewClip();
    const std::vector<uint8_t> bytes = StereoSoundOnlyMovie();
    {
        // The inner scope ends the movie before the clips, so the last check sees a clip that has
        // outlived its movie.
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int32_t(bytes.size())));
        ASSERT_TRUE(first->InitStream(nullptr, nullptr, &movie, true, false, 0));
        EXPECT_EQ(&movie, first->PeekMoviePlayback());
        // Taking no clip must also clear the pointer held by the clip the movie had, not just the
        // movie's own.
        movie.SetAudioClip(nullptr);
        EXPECT_EQ(nullptr, first->PeekMoviePlayback());
        ASSERT_TRUE(second->InitStream(nullptr, nullptr, &movie, true, false, 0));
        EXPECT_EQ(&movie, second->PeekMoviePlayback());
    }
    EXPECT_EQ(nullptr, second->PeekMoviePlayback()) << "the movie left its clip when it went away";
}

TEST_F(AudioClipCallbacksTest, ASoundWhoseUserDataCarriesAnotherTagHasNoClip)
{
    StartManager();
    SoundHandle handle = MemorySound(EncodeWav(std::vector<float>(480, 0.1f), 1, 48000, WavSampleFormat::kFloat), FMOD_SOFTWARE | FMOD_2D | FMOD_CREATESAMPLE, nullptr);
    ASSERT_TRUE(handle.IsValid());
    FMOD::Sound* kitSound = handle.GetInstance()->m_Sound;
    void* saved = nullptr;
    ASSERT_EQ(FMOD_OK, kitSound->getUserData(&saved));
    AudioClip* clip = NewClip();
    clip->CreateLegacyData();
    // The tag differs from the engine's in a single bit and the instance is the real one, so
    // nothing but the tag comparison can make the lookup fail.
    SoundUserData foreign{GetSoundInstanceUserDataTag() ^ 1u, handle.GetInstance(), "another"};
    ASSERT_EQ(FMOD_OK, kitSound->setUserData(&foreign));
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(kitSound);
    float data[4] = {};
    // Without a clip each callback answers with an error of its own kind and must not follow the
    // foreign data to the instance.
    EXPECT_EQ(nullptr, GetAudioClipOfSound(sound));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::ScriptPCMReadCallback(sound, data, sizeof(data)));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 0, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, AudioClip::moviepcmread(sound, data, sizeof(data)));
    // The foreign record is a local; the sound must have its own record back before that one goes
    // out of scope.
    ASSERT_EQ(FMOD_OK, kitSound->setUserData(saved));
}
