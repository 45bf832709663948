// The kit's sounds: WAV in every PCM layout and Ogg Vorbis as samples, compressed samples and
// streams, the formats it refuses, file calls and windows, lock and unlock, subsounds, PCM
// callbacks, non-blocking opens and memory.
#include "Modules/Audio/Kit/AudioKitTestSupport.h"
#include "Tools/DataWriter/AudioData.h"

#include <cstdio>
#include <map>
#include <string>

using namespace AudioKitTest;

namespace
{
constexpr int kRate = 48000;

// Maps the encoder's format to the one the kit should report; float falls under the default.
FMOD_SOUND_FORMAT KitFormat(WavSampleFormat format)
{
    switch (format)
    {
    case WavSampleFormat::kPCM8: return FMOD_SOUND_FORMAT_PCM8;
    case WavSampleFormat::kPCM16: return FMOD_SOUND_FORMAT_PCM16;
    case WavSampleFormat::kPCM24: return FMOD_SOUND_FORMAT_PCM24;
    case WavSampleFormat::kPCM32: return FMOD_SOUND_FORMAT_PCM32;
    default: return FMOD_SOUND_FORMAT_PCMFLOAT;
    }
}
}

// Encodes a tone in each layout, opens it as a sample and compares the mix with the values the
// file can hold, so neither the decoder nor the mixer may alter them.
TEST(AudioKitSound, WavSamplesPlayBackTheirStoredValues)
{
    struct Case
    {
        WavSampleFormat format;
        int channels;
        int bits;
    };
    // Both mono and stereo occur among the layouts, so the one-to-two channel path and the
    // straight path are both covered.
    const Case cases[] = {{WavSampleFormat::kPCM8, 1, 8}, {WavSampleFormat::kPCM16, 2, 16}, {WavSampleFormat::kPCM24, 1, 24},
        {WavSampleFormat::kPCM32, 2, 32}, {WavSampleFormat::kFloat, 2, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        ManualSystem system;
        std::vector<float> tone = SynthesizeTone(440.0, 0.05, kRate, c.channels, 0.8f);
        // Different values in the two channels, so a swap shows.
        if (c.channels == 2)
            for (size_t i = 1; i < tone.size(); i += 2)
                tone[i] *= -0.5f;
        const std::vector<uint8_t> wav = EncodeWav(tone, c.channels, kRate, c.format);
        FMOD::Sound* sound = system.MakeMemorySound(wav, FMOD_CREATESAMPLE | FMOD_LOOP_OFF | FMOD_2D);
        ASSERT_NE(nullptr, sound);
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int channels = 0;
        int bits = 0;
        ASSERT_EQ(FMOD_OK, sound->getFormat(&type, &format, &channels, &bits));
        EXPECT_EQ(FMOD_SOUND_TYPE_WAV, type);
        EXPECT_EQ(KitFormat(c.format), format);
        EXPECT_EQ(c.channels, channels);
        EXPECT_EQ(c.bits, bits);
        unsigned int frames = 0;
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        // The tone is interleaved, so its size is divided by the channels: 0.05 s gives 2400
        // frames either way.
        EXPECT_EQ(unsigned(tone.size() / size_t(c.channels)), frames);
        float frequency = 0.0f;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(float(kRate), frequency);
        system.Play(sound);
        // Three blocks of 1024 are 3072 frames, enough for all 2400.
        const std::vector<float> out = system.Step(3);
        // The comparison is with the tone as rounded by the file format, not with the original
        // floats, which 8 bits could not hold.
        const std::vector<float> stored = QuantizeLikeWav(tone, c.format);
        for (size_t f = 0; f < frames; ++f)
        {
            const float left = stored[f * size_t(c.channels)];
            // The last channel of the frame: index 1 in stereo, index 0 in mono, where both
            // speakers must get the same value.
            const float right = stored[f * size_t(c.channels) + size_t(c.channels - 1)];
            ASSERT_FLOAT_EQ(left, out[f * 2]) << f;
            ASSERT_FLOAT_EQ(right, out[f * 2 + 1]) << f;
        }
    }
}

// Opens one Ogg file in three ways, each in its own system, and keeps the mixes so they can be
// compared with the tone and with each other.
TEST(AudioKitSound, VorbisPlaysAsSampleCompressedSampleAndStream)
{
    const std::vector<float> tone = SynthesizeTone(660.0, 0.5, kRate, 2, 0.5f);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(tone, 2, kRate);
    ASSERT_FALSE(ogg.empty());
    struct Case
    {
        FMOD_MODE mode;
        FMOD_SOUND_FORMAT format;
    };
    // A plain sample is decoded to 16 bits when opened and reports PCM16; the other two keep the
    // compressed data and report Vorbis.
    const Case cases[] = {{FMOD_CREATESAMPLE, FMOD_SOUND_FORMAT_PCM16}, {FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_FORMAT_VORBIS},
        {FMOD_CREATESTREAM, FMOD_SOUND_FORMAT_VORBIS}};
    std::vector<std::vector<float>> outputs;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeMemorySound(ogg, c.mode | FMOD_LOOP_OFF | FMOD_2D);
        ASSERT_NE(nullptr, sound);
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        sound->getFormat(&type, &format, nullptr, nullptr);
        EXPECT_EQ(FMOD_SOUND_TYPE_OGGVORBIS, type);
        EXPECT_EQ(c.format, format);
        unsigned int frames = 0;
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(unsigned(tone.size() / 2), frames);
        unsigned int milliseconds = 0;
        sound->getLength(&milliseconds, FMOD_TIMEUNIT_MS);
        // 24000 frames at 48000 Hz.
        EXPECT_EQ(500u, milliseconds);
        system.Play(sound);
        // 24 blocks are 24576 frames, just past the end of the sound.
        outputs.push_back(system.Step(24));
    }
    // The decoded tone is the tone, whichever way it was opened.
    for (const std::vector<float>& out : outputs)
    {
        // Vorbis is lossy, so the level is compared within a tolerance instead of sample by
        // sample.
        EXPECT_NEAR(RootMeanSquare(tone, 2, 0, 2000, 16000), RootMeanSquare(out, 2, 0, 2000, 16000), 0.02);
        // 1320 Hz is twice the tone's frequency; clipping or a wrong decode would put energy
        // there.
        EXPECT_GT(Goertzel(out, 2, 1, 2000, 16000, 660.0, kRate), 1000.0 * Goertzel(out, 2, 1, 2000, 16000, 1320.0, kRate));
    }
    // Counts interleaved values, so this covers the first 8000 stereo frames.
    for (size_t i = 0; i < 16000; ++i)
    {
        ASSERT_NEAR(outputs[1][i], outputs[2][i], 1e-6f) << "compressed and stream decode alike";
        // The tolerance is two steps of a 16-bit sample, which leaves room for rounding.
        ASSERT_NEAR(outputs[0][i], outputs[1][i], 1.0f / 16384.0f) << "the sample is the decode in 16 bits";
    }
}

// Feeds the kit damaged WAVs, other formats' signatures and noise, and checks both the error code
// and that no sound comes back.
TEST(AudioKitSound, UnplayableDataIsRefusedWithFormatOrFileBad)
{
    const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(440.0, 0.01, kRate, 1, 0.5f), 1, kRate, WavSampleFormat::kPCM16);
    // The first 36 bytes are the RIFF header and the format chunk, so the file stops right before
    // its data chunk.
    std::vector<uint8_t> noDataChunk(wav.begin(), wav.begin() + 36);
    std::vector<uint8_t> adpcm = wav;
    adpcm[20] = 2; // a compressed WAV layout the kit does not decode
    std::vector<uint8_t> badAlign = wav;
    // Byte 32 holds the block align, which is 2 for 16-bit mono; 7 contradicts the rest of the
    // header.
    badAlign[32] = 7;
    // The module formats carry their signatures at different offsets: 0 for the first two, then 44
    // and 1080. The buffers are 2048 bytes long so that each offset lies inside.
    std::vector<uint8_t> tracker(2048, 0);
    std::memcpy(tracker.data(), "IMPM", 4);
    std::vector<uint8_t> extended(2048, 0);
    std::memcpy(extended.data(), "Extended Module: ", 17);
    std::vector<uint8_t> scream(2048, 0);
    std::memcpy(scream.data() + 44, "SCRM", 4);
    std::vector<uint8_t> module(2048, 0);
    std::memcpy(module.data() + 1080, "M.K.", 4);
    std::vector<uint8_t> mpeg = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> oggHeaderOnly = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    // A fixed pattern rather than random bytes, so that each run sees the same data.
    std::vector<uint8_t> noise(600);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + 11);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        FMOD_RESULT result;
    };
    // A WAV whose structure is broken gives FILE_BAD; content the kit does not play, whether
    // recognised or not, gives FORMAT.
    const Case cases[] = {{"no data chunk", &noDataChunk, FMOD_ERR_FILE_BAD}, {"adpcm", &adpcm, FMOD_ERR_FORMAT},
        {"block align", &badAlign, FMOD_ERR_FILE_BAD}, {"it", &tracker, FMOD_ERR_FORMAT}, {"xm", &extended, FMOD_ERR_FORMAT},
        {"s3m", &scream, FMOD_ERR_FORMAT}, {"mod", &module, FMOD_ERR_FORMAT}, {"mpeg", &mpeg, FMOD_ERR_FORMAT},
        {"id3", &tagged, FMOD_ERR_FORMAT}, {"ogg without vorbis", &oggHeaderOnly, FMOD_ERR_FORMAT}, {"noise", &noise, FMOD_ERR_FORMAT}};
    ManualSystem system;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD_CREATESOUNDEXINFO exinfo;
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = sizeof(exinfo);
        // A memory sound is only a pointer, so the length has to say how many bytes may be read.
        exinfo.length = unsigned(c.bytes->size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(c.result, system->createSound(reinterpret_cast<const char*>(c.bytes->data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &exinfo, &sound));
        EXPECT_EQ(nullptr, sound);
    }
    // A WAV cut inside its samples keeps the whole frames that are there.
    std::vector<uint8_t> cut(wav.begin(), wav.end() - 101);
    FMOD::Sound* shortened = system.MakeMemorySound(cut, FMOD_CREATESAMPLE);
    ASSERT_NE(nullptr, shortened);
    unsigned int frames = 0;
    shortened->getLength(&frames, FMOD_TIMEUNIT_PCM);
    // The whole file is 44 + 960 bytes. Cutting 101 leaves 859 bytes of samples, which is 429
    // frames and half a sample that is dropped.
    EXPECT_EQ(unsigned((cut.size() - 44) / 2), frames);
    // A creation record of another size is refused rather than read past its end.
    FMOD_CREATESOUNDEXINFO wrongSize;
    std::memset(&wrongSize, 0, sizeof(wrongSize));
    // Four bytes short of the structure's real size.
    wrongSize.cbsize = sizeof(wrongSize) - 4;
    wrongSize.length = unsigned(wav.size());
    FMOD::Sound* refused = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &wrongSize, &refused));
}

namespace
{
// File calls over an in-memory map of named files, counting what they are asked.
std::map<std::string, std::vector<uint8_t>> s_Files;
int s_Opens = 0;
int s_Closes = 0;

// The handle the file calls pass around. It points at bytes it does not own, so the vector must
// stay in place while the file is open; the position stays within what the seek calls allow.
struct OpenFile
{
    const std::vector<uint8_t>* bytes;
    unsigned int position;
};

// Only a successful open is counted and allocates a handle, so opens and closes can be matched one
// to one.
FMOD_RESULT TestOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    auto found = s_Files.find(name);
    if (found == s_Files.end())
        return FMOD_ERR_FILE_NOTFOUND;
    ++s_Opens;
    *size = unsigned(found->second.size());
    *handle = new OpenFile{&found->second, 0};
    return FMOD_OK;
}

// Frees the OpenFile that the open call made. The growing file below uses it too, as its handles
// are of the same type.
FMOD_RESULT TestClose(void* handle, void*)
{
    ++s_Closes;
    delete static_cast<OpenFile*>(handle);
    return FMOD_OK;
}

// Copies what is left and reports the end of the file when that is less than asked: at byte 90 of
// 100, a request for 20 gives 10 bytes and EOF.
FMOD_RESULT TestRead(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    OpenFile* file = static_cast<OpenFile*>(handle);
    // Cannot wrap, because TestSeek refuses positions past the end and reads advance only by what
    // they copied.
    const size_t left = file->bytes->size() - file->position;
    *read = unsigned(bytes < left ? bytes : left);
    std::memcpy(buffer, file->bytes->data() + file->position, *read);
    file->position += *read;
    return *read < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT TestSeek(void* handle, unsigned int position, void*)
{
    OpenFile* file = static_cast<OpenFile*>(handle);
    // Seeking exactly to the end is allowed; the next read then finds nothing left.
    if (position > file->bytes->size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return FMOD_OK;
}
}

// Opens a WAV embedded in a larger file by offset and length, as a sample and as a stream, and
// counts opens against closes.
TEST(AudioKitSound, SoundsOpenThroughTheFileCallsWithinTheirWindow)
{
    const std::vector<float> tone = SynthesizeTone(300.0, 0.02, kRate, 1, 0.5f);
    const std::vector<uint8_t> wav = EncodeWav(tone, 1, kRate, WavSampleFormat::kPCM16);
    // The WAV in the middle of a larger resource file.
    std::vector<uint8_t> packed(1000 + wav.size() + 500, 0xCD);
    std::memset(packed.data(), 0xAB, 1000);
    std::memcpy(packed.data() + 1000, wav.data(), wav.size());
    s_Files["resources.resS"] = packed;
    s_Opens = 0;
    s_Closes = 0;
    ManualSystem system;
    ASSERT_EQ(FMOD_OK, system->setFileSystem(TestOpen, TestClose, TestRead, TestSeek, nullptr, nullptr, -1));
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // From here on, offset and length describe the window, and the WAV's own header starts at byte
    // 1000 of the file.
    exinfo.fileoffset = 1000;
    exinfo.length = unsigned(wav.size());
    for (FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(kind);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound("resources.resS", kind | FMOD_LOOP_OFF, &exinfo, &sound));
        unsigned int frames = 0;
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(unsigned(tone.size()), frames);
        system.Play(sound);
        // One block of 1024 frames holds the whole 960-frame tone.
        const std::vector<float> out = system.Step(1);
        const std::vector<float> stored = QuantizeLikeWav(tone, WavSampleFormat::kPCM16);
        for (size_t f = 0; f < tone.size(); ++f)
            ASSERT_FLOAT_EQ(stored[f], out[f * 2]) << f;
        // A stream keeps its file open while it lives, so the release has to come before the close
        // count is checked.
        sound->release();
    }
    // Checked before the failing opens below, which could change the counts.
    EXPECT_EQ(2, s_Opens);
    EXPECT_EQ(2, s_Closes) << "every file opened is closed, the stream's when the sound goes";
    FMOD::Sound* missing = nullptr;
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, system->createSound("absent.resS", FMOD_CREATESAMPLE, nullptr, &missing));
    // A window that starts beyond the file is refused.
    exinfo.fileoffset = unsigned(packed.size() + 1);
    // The file exists this time, so the window is at fault and the error is FILE_BAD, not
    // FILE_NOTFOUND.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, system->createSound("resources.resS", FMOD_CREATESAMPLE, &exinfo, &missing));
    s_Files.clear();
}

// Offsets and lengths of a lock are in bytes, while the sound is made in frames: 600 frames of
// 16-bit mono are 1200 bytes.
TEST(AudioKitSound, LockGivesASecondRegionPastTheEnd)
{
    ManualSystem system;
    FMOD::Sound* sound = system.MakeSample(Constant(0.0f, 600), 1, kRate, FMOD_SOUND_FORMAT_PCM16);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0;
    unsigned int secondLength = 0;
    // 400 bytes from byte 1000 run past the end, so 200 come from the tail and the other 200 from
    // the start of the sound.
    ASSERT_EQ(FMOD_OK, sound->lock(500 * 2, 200 * 2, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(200u, firstLength);
    EXPECT_EQ(200u, secondLength);
    void* again = nullptr;
    unsigned int againLength = 0;
    // A sound takes one lock at a time, even when the ranges do not overlap.
    EXPECT_EQ(FMOD_ERR_ALREADYLOCKED, sound->lock(0, 2, &again, nullptr, &againLength, nullptr));
    // The second region starts where the first one's sound starts.
    EXPECT_EQ(static_cast<uint8_t*>(first) - 1000, static_cast<uint8_t*>(second));
    EXPECT_EQ(FMOD_OK, sound->unlock(first, second, firstLength, secondLength));
    // A range that ends exactly at the end needs no second region, so its pointer is null and its
    // length 0.
    ASSERT_EQ(FMOD_OK, sound->lock(0, 1200, &first, &second, &firstLength, &secondLength));
    EXPECT_EQ(1200u, firstLength);
    EXPECT_EQ(0u, secondLength);
    EXPECT_EQ(nullptr, second);
    sound->unlock(first, second, firstLength, secondLength);
    // 1200 is one past the last byte, so no lock can start there.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, sound->lock(1200, 2, &first, &second, &firstLength, &secondLength));
    // Streams and compressed samples have no PCM to lock.
    const std::vector<uint8_t> ogg = EncodeOggVorbis(SynthesizeTone(440.0, 0.1, kRate, 1, 0.5f), 1, kRate);
    FMOD::Sound* compressed = system.MakeMemorySound(ogg, FMOD_CREATECOMPRESSEDSAMPLE);
    EXPECT_EQ(FMOD_ERR_BADCOMMAND, compressed->lock(0, 2, &first, &second, &firstLength, &secondLength));
}

// Creates an empty parent with three subsounds, then tries sizes and a format that a user-made
// sample cannot have.
TEST(AudioKitSound, UserSoundsMakeSubsoundsAndRefuseSizesThatDoNotFit)
{
    ManualSystem system;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 22050;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.length = 88200;
    exinfo.numsubsounds = 3;
    FMOD::Sound* parent = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &exinfo, &parent));
    int count = 0;
    parent->getNumSubSounds(&count);
    EXPECT_EQ(3, count);
    FMOD::Sound* sub = nullptr;
    ASSERT_EQ(FMOD_OK, parent->getSubSound(2, &sub));
    unsigned int frames = 0;
    sub->getLength(&frames, FMOD_TIMEUNIT_PCM);
    // Each subsound gets the full length: 88200 bytes of 16-bit mono are 44100 frames.
    EXPECT_EQ(44100u, frames);
    // Valid indices run from 0 to 2.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, parent->getSubSound(3, &sub));
    // A parent with subsounds only holds them and cannot be played itself.
    EXPECT_EQ(FMOD_ERR_BADCOMMAND, system->playSound(FMOD_CHANNEL_FREE, parent, false, nullptr));
    unsigned int memory = 0;
    parent->getMemoryInfo(FMOD_MEMORY_ALL, 0, &memory, nullptr);
    // The parent's figure includes its subsounds' samples, at least 264600 bytes.
    EXPECT_GE(memory, 3u * 88200u);
    // No sample larger than 2 GiB is made; the size is refused, not cut.
    exinfo.numsubsounds = 0;
    exinfo.length = 0xFFFFFFFFu;
    FMOD::Sound* huge = nullptr;
    EXPECT_EQ(FMOD_ERR_MEMORY, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &exinfo, &huge));
    EXPECT_EQ(nullptr, huge);
    exinfo.length = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &exinfo, &huge));
    exinfo.length = 100;
    // The length is acceptable here; it is the compressed format that a sample without source data
    // cannot have.
    exinfo.format = FMOD_SOUND_FORMAT_VORBIS;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &exinfo, &huge));
}

namespace
{
// Frame number the next generated sample will carry. It also tells how many frames have been asked
// for since it was last set.
int s_NextValue = 0;
std::vector<unsigned int> s_Positions;

// Fills the buffer with each frame's own number over 65536. Division by a power of two keeps these
// values exact, so the mix shows which frame was played.
FMOD_RESULT CountingRead(FMOD_SOUND*, void* data, unsigned int bytes)
{
    float* samples = static_cast<float*>(data);
    for (unsigned i = 0; i < bytes / 4; ++i)
        samples[i] = float(s_NextValue++) / 65536.0f;
    return FMOD_OK;
}

// Notes the seek and moves the counter with it; without that, the data after a seek would go on
// from the old frame.
FMOD_RESULT RecordPosition(FMOD_SOUND*, int, unsigned int position, FMOD_TIMEUNIT)
{
    s_Positions.push_back(position);
    s_NextValue = int(position);
    return FMOD_OK;
}
}

// Uses the same description for a sample and a stream, whose callbacks are called at different
// times.
TEST(AudioKitSound, PCMCallbacksFeedSamplesAndStreams)
{
    ManualSystem system;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kRate;
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // Length in bytes, for 4096 mono floats.
    exinfo.length = 4096 * 4;
    exinfo.pcmreadcallback = CountingRead;
    exinfo.pcmsetposcallback = RecordPosition;
    // A sample asks once, up front.
    s_NextValue = 0;
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_OFF, &exinfo, &sample));
    // All 4096 frames were requested during createSound, before anything played.
    EXPECT_EQ(4096, s_NextValue);
    // A stream asks as it plays, and a seek is announced to the set-position callback.
    s_NextValue = 0;
    s_Positions.clear();
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_LOOP_OFF, &exinfo, &stream));
    // Opening the stream has not read anything yet, so the first value played is frame 0.
    EXPECT_EQ(0, s_NextValue);
    FMOD::Channel* channel = system.Play(stream);
    std::vector<float> out = system.Step(1);
    for (size_t f = 0; f < 1024; ++f)
        ASSERT_FLOAT_EQ(float(f) / 65536.0f, out[f * 2]) << f;
    ASSERT_EQ(FMOD_OK, channel->setPosition(3000, FMOD_TIMEUNIT_PCM));
    ASSERT_FALSE(s_Positions.empty());
    // Only the latest position is checked, since earlier announcements are allowed.
    EXPECT_EQ(3000u, s_Positions.back());
    out = system.Step(1);
    // Frame 3000 must come first. Data read ahead before the seek would show up here as a lower
    // number.
    EXPECT_FLOAT_EQ(3000.0f / 65536.0f, out[0]);
}

// Checks that a non-blocking open settles in READY or ERROR, and that a sound may be released at
// any point of it.
TEST(AudioKitSound, NonBlockingOpensAlwaysEndReadyOrError)
{
    const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(440.0, 0.05, kRate, 1, 0.5f), 1, kRate, WavSampleFormat::kPCM16);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(SynthesizeTone(440.0, 0.2, kRate, 2, 0.5f), 2, kRate);
    std::vector<uint8_t> garbage(700, 0x5A);
    s_Files["good.wav"] = wav;
    s_Files["good.ogg"] = ogg;
    s_Files["garbage.bin"] = garbage;
    ManualSystem system;
    system->setFileSystem(TestOpen, TestClose, TestRead, TestSeek, nullptr, nullptr, -1);
    struct Case
    {
        const char* name;
        FMOD_MODE kind;
        FMOD_OPENSTATE ends;
    };
    // The last two cases fail for different reasons, bad content and a missing file, yet both must
    // end in ERROR.
    const Case cases[] = {{"good.wav", FMOD_CREATESAMPLE, FMOD_OPENSTATE_READY}, {"good.ogg", FMOD_CREATECOMPRESSEDSAMPLE, FMOD_OPENSTATE_READY},
        {"good.ogg", FMOD_CREATESTREAM, FMOD_OPENSTATE_READY}, {"garbage.bin", FMOD_CREATESAMPLE, FMOD_OPENSTATE_ERROR},
        {"missing.wav", FMOD_CREATESAMPLE, FMOD_OPENSTATE_ERROR}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::Sound* sound = nullptr;
        // Creation succeeds even for the missing file; a failure shows only in the open state.
        ASSERT_EQ(FMOD_OK, system->createSound(c.name, c.kind | FMOD_NONBLOCKING, nullptr, &sound));
        ASSERT_NE(nullptr, sound);
        // The sound is not played until its state has settled, since the loader works in the
        // background.
        EXPECT_EQ(c.ends, AwaitOpen(sound));
        if (c.ends == FMOD_OPENSTATE_READY)
            EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
        else
            EXPECT_EQ(FMOD_ERR_FILE_BAD, system->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
        EXPECT_EQ(FMOD_OK, sound->release());
    }
    // Released while it loads: the loader finishes the open and then lets the sound go.
    for (int i = 0; i < 20; ++i)
    {
        // Repeated because the release may fall before, during or after the load, and each order
        // has to work.
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, system->createSound("good.ogg", FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, &sound));
        EXPECT_EQ(FMOD_OK, sound->release());
    }
    // A non-blocking parent's subsounds are there once it is ready.
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kRate;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.length = 2000;
    exinfo.numsubsounds = 2;
    FMOD::Sound* parent = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &exinfo, &parent));
    ASSERT_EQ(FMOD_OPENSTATE_READY, AwaitOpen(parent));
    FMOD::Sound* sub = nullptr;
    ASSERT_EQ(FMOD_OK, parent->getSubSound(1, &sub));
    // Starts as ERROR, so the check below fails if the call leaves it untouched.
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    sub->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(FMOD_OPENSTATE_READY, state);
    s_Files.clear();
}

namespace
{
// A file that grows: bytes beyond what has arrived answer "not ready".
std::vector<uint8_t> s_Growing;
// How many bytes of s_Growing can be read so far. The test raises it to play the part of a
// download.
size_t s_Arrived = 0;

// Announces the full final size even when only part has arrived, and refuses to open while there
// is nothing at all.
FMOD_RESULT GrowingOpen(const char*, int, unsigned int* size, void** handle, void**)
{
    if (s_Arrived == 0)
        return FMOD_ERR_NOTREADY;
    *size = unsigned(s_Growing.size());
    *handle = new OpenFile{&s_Growing, 0};
    return FMOD_OK;
}

// Reads up to the arrived mark. With 20000 bytes there and the position at 19000, a request for
// 4096 gives 1000 and EOF; a position beyond the mark gives NOTREADY.
FMOD_RESULT GrowingRead(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    OpenFile* file = static_cast<OpenFile*>(handle);
    // Comes before the subtraction, which would wrap for a position past the mark.
    if (file->position > s_Arrived)
        return FMOD_ERR_NOTREADY;
    const size_t left = s_Arrived - file->position;
    *read = unsigned(bytes < left ? bytes : left);
    std::memcpy(buffer, file->bytes->data() + file->position, *read);
    file->position += *read;
    return *read < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

// Moves only within the arrived bytes; a refused seek leaves the old position as it was.
FMOD_RESULT GrowingSeek(void* handle, unsigned int position, void*)
{
    if (position > s_Arrived)
        return FMOD_ERR_NOTREADY;
    static_cast<OpenFile*>(handle)->position = position;
    return FMOD_OK;
}
}

// Opens a stream with nothing, part and finally all of its file present, and expects NOTREADY to
// reach the caller where bytes are lacking.
TEST(AudioKitSound, StreamsOverAGrowingFileWaitForTheirBytes)
{
    s_Growing = EncodeWav(SynthesizeTone(440.0, 1.0, kRate, 1, 0.5f), 1, kRate, WavSampleFormat::kPCM16);
    ManualSystem system;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // These calls go with the one sound through its creation record, so no file system is set for
    // the whole system.
    exinfo.useropen = GrowingOpen;
    exinfo.userclose = TestClose;
    exinfo.userread = GrowingRead;
    exinfo.userseek = GrowingSeek;
    s_Arrived = 0;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_ERR_NOTREADY, system->createSound("stream", FMOD_CREATESTREAM, &exinfo, &sound));
    // A non-blocking open that meets the same refusal ends in ERROR rather than waiting.
    ASSERT_EQ(FMOD_OK, system->createSound("stream", FMOD_CREATESTREAM | FMOD_NONBLOCKING, &exinfo, &sound));
    EXPECT_EQ(FMOD_OPENSTATE_ERROR, AwaitOpen(sound));
    sound->release();
    // Enough for the header and 9978 frames, so the stream can open and start.
    s_Arrived = 20000;
    ASSERT_EQ(FMOD_OK, system->createSound("stream", FMOD_CREATESTREAM | FMOD_LOOP_OFF, &exinfo, &sound));
    FMOD::Channel* channel = system.Play(sound);
    // Frame 40000 lies at byte 44 + 80000, far beyond the 20000 that have arrived.
    EXPECT_EQ(FMOD_ERR_NOTREADY, channel->setPosition(40000, FMOD_TIMEUNIT_PCM));
    s_Arrived = s_Growing.size();
    // The refused seek did no lasting harm: the same call works once the bytes are there.
    EXPECT_EQ(FMOD_OK, channel->setPosition(40000, FMOD_TIMEUNIT_PCM));
    unsigned int position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(40000u, position);
    sound->release();
}
