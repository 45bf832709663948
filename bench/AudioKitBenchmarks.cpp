// The audio kit against plain code doing the same work: 64 looping mono float sounds mixed into
// stereo through two channel groups on the manual output (48,000 Hz, 1,024-frame blocks), against a
// loop that sums the same buffers with the same gains; and a 10 s stereo Ogg Vorbis file decoded
// into a sample by the kit, against libvorbisfile's ov_read_float over the same bytes.
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Kit/ManualOutput.h"
#include "Tools/DataWriter/AudioData.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
constexpr int kVoices = 64;
// One iteration covers 16 blocks of 1,024 frames, which is 16,384 frames or about 0.34 s of sound
// at 48,000 Hz.
constexpr unsigned int kBlocksPerRun = 16;

// The output, format, buffer size, channel count and speaker mode all have to be set before init,
// which opens the system with them.
FMOD::System* ManualSystem()
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    unsigned int handle = 0;
    system->registerOutput(AudioKit::GetManualOutputDescription(), &handle);
    system->setOutputByPlugin(handle);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setDSPBufferSize(kBlock, 4);
    // As many mixed channels as voices, so that all 64 are really mixed. With fewer, the kit would
    // make some virtual and do less work than the plain loop.
    system->setSoftwareChannels(kVoices);
    system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    system->init(kVoices, FMOD_INIT_NORMAL, nullptr);
    return system;
}

// One second of each voice's tone, its own frequency.
std::vector<std::vector<float>> VoiceBuffers()
{
    // The frequencies run from 110 Hz for voice 0 to 110 + 17 * 63 = 1,181 Hz for voice 63. Each
    // is a whole number, so one second holds whole cycles and the loop joins without a jump.
    std::vector<std::vector<float>> voices;
    for (int v = 0; v < kVoices; ++v)
        voices.push_back(SynthesizeTone(110.0 + 17.0 * v, 1.0, kRate, 1, 0.25f));
    return voices;
}

// Shared by both mixes so that their gains agree: 0.2 for voice 0, rising to 0.83 for voice 63.
float VoiceGain(int voice)
{
    return 0.2f + 0.01f * float(voice);
}

void KitMix(benchmark::State& state)
{
    FMOD::System* system = ManualSystem();
    FMOD::ChannelGroup* groups[2] = {};
    system->createChannelGroup("A", &groups[0]);
    system->createChannelGroup("B", &groups[1]);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addGroup(groups[0]);
    master->addGroup(groups[1]);
    // The same two volumes stand in groupVolume in PlainMix and have to change together with it.
    groups[0]->setVolume(0.9f);
    groups[1]->setVolume(0.8f);
    std::vector<FMOD::Sound*> sounds;
    const std::vector<std::vector<float>> voices = VoiceBuffers();
    for (int v = 0; v < kVoices; ++v)
    {
        const std::vector<uint8_t> wav = EncodeWav(voices[size_t(v)], 1, kRate, WavSampleFormat::kFloat);
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        // The kit checks the structure by this size; the fields left at zero take their defaults.
        // With FMOD_OPENMEMORY the length is needed too, since a bare pointer does not carry it.
        info.cbsize = sizeof(info);
        info.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        // FMOD_OPENMEMORY makes the kit take its own copy, so wav may go out of scope at the end
        // of this pass.
        system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D, &info, &sound);
        sounds.push_back(sound);
        FMOD::Channel* channel = nullptr;
        // Started paused, so that the group and the volume are set before the first sample is
        // mixed.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // Even voices go to group A and odd ones to group B, as v % 2 picks the volume in
        // PlainMix.
        channel->setChannelGroup(groups[v % 2]);
        channel->setVolume(VoiceGain(v));
        channel->setPaused(false);
    }
    std::vector<float> out(size_t(kBlocksPerRun) * kBlock * 2);
    for (auto _ : state)
    {
        AudioKit::StepManualOutput(system, kBlocksPerRun, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // An item is one frame of one voice: 16 * 1,024 * 64 = 1,048,576 for each iteration, counted
    // the same way in PlainMix.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlock * kVoices);
    // The sounds belong to the system, so they are released before it.
    for (FMOD::Sound* sound : sounds)
        sound->release();
    system->release();
}
BENCHMARK(KitMix);

// The same sum written directly: each voice's samples, its gain and its group's volume, panned to
// both sides with the kit's centre gain, the read position wrapping at the loop.
void PlainMix(benchmark::State& state)
{
    const std::vector<std::vector<float>> voices = VoiceBuffers();
    const float groupVolume[2] = {0.9f, 0.8f};
    const float centre = std::sqrt(0.5f);
    // The read positions live outside the timed loop, so each voice goes on from where the last
    // block ended, as a playing channel does.
    std::vector<size_t> positions(kVoices, 0);
    std::vector<float> out(size_t(kBlocksPerRun) * kBlock * 2);
    for (auto _ : state)
    {
        for (unsigned int block = 0; block < kBlocksPerRun; ++block)
        {
            float* into = out.data() + size_t(block) * kBlock * 2;
            // The voices add into the block, so it has to start from silence or the sum of the
            // last iteration would remain in it.
            std::memset(into, 0, sizeof(float) * kBlock * 2);
            for (int v = 0; v < kVoices; ++v)
            {
                const std::vector<float>& samples = voices[size_t(v)];
                // All three factors are constant over a block, so they are multiplied once. Voice
                // 1 gets 0.21 * 0.8 * 0.7071, about 0.119.
                const float gain = VoiceGain(v) * groupVolume[v % 2] * centre;
                size_t position = positions[size_t(v)];
                for (unsigned int i = 0; i < kBlock; ++i)
                {
                    const float value = samples[position] * gain;
                    into[2 * i] += value;
                    into[2 * i + 1] += value;
                    // The wrap is tested at each frame because 48,000 is not a multiple of 1,024:
                    // the first loop point falls 896 frames into the 47th block.
                    if (++position == samples.size())
                        position = 0;
                }
                positions[size_t(v)] = position;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlock * kVoices);
}
BENCHMARK(PlainMix);

// Encoded once, on the first call. Both decoders fetch it before their timed loop, so the encoding
// is not measured.
const std::vector<uint8_t>& OggFile()
{
    static const std::vector<uint8_t> file = EncodeOggVorbis(SynthesizeTone(440.0, 10.0, 44100, 2, 0.5f), 2, 44100, 0.4f);
    return file;
}

void KitVorbisDecode(benchmark::State& state)
{
    FMOD::System* system = ManualSystem();
    const std::vector<uint8_t>& file = OggFile();
    for (auto _ : state)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(file.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(file.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound);
        benchmark::DoNotOptimize(sound);
        // Released within the loop, so each iteration decodes the whole file again and the samples
        // do not pile up.
        sound->release();
    }
    // Counts the compressed bytes, not the decoded floats; PlainVorbisDecode does the same, so the
    // two rates can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    system->release();
}
BENCHMARK(KitVorbisDecode)->Unit(benchmark::kMillisecond);

// A read cursor over bytes it does not own. ReadMemory and SeekMemory keep position between 0 and
// the size, so the subtraction in ReadMemory cannot wrap around.
struct MemoryFile
{
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// Works like fread: near the end it copies only what is left, and at the end it returns 0, which
// libvorbisfile takes as end of file.
size_t ReadMemory(void* buffer, size_t size, size_t count, void* source)
{
    MemoryFile* file = static_cast<MemoryFile*>(source);
    const size_t wanted = size * count;
    const size_t left = file->bytes->size() - file->position;
    const size_t copied = wanted < left ? wanted : left;
    std::memcpy(buffer, file->bytes->data() + file->position, copied);
    file->position += copied;
    return size != 0 ? copied / size : 0;
}

// Seeking exactly to the end is allowed. A target outside the file returns -1 and leaves the
// position as it was.
int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile* file = static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(file->position) : ogg_int64_t(file->bytes->size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(file->bytes->size()))
        return -1;
    file->position = size_t(to);
    return 0;
}

long TellMemory(void* source)
{
    return long(static_cast<MemoryFile*>(source)->position);
}

// The same file to interleaved floats in one buffer, as a sample holds it.
void PlainVorbisDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = OggFile();
    // There is no close callback, because the bytes belong to OggFile and outlive each decoder.
    // With seek and tell given, the stream is seekable, which ov_pcm_total needs.
    const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    for (auto _ : state)
    {
        MemoryFile source{&file, 0};
        OggVorbis_File vorbis;
        if (ov_open_callbacks(&source, &vorbis, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("the encoded file does not open");
            // After SkipWithError the loop has to be left by hand.
            break;
        }
        const int channels = ov_info(&vorbis, -1)->channels;
        // ov_pcm_total counts frames for one channel, so it is multiplied by the channels: 10 s at
        // 44,100 Hz in stereo is 882,000 floats.
        std::vector<float> samples(size_t(ov_pcm_total(&vorbis, -1)) * size_t(channels));
        size_t frame = 0;
        int section = 0;
        for (;;)
        {
            float** pcm = nullptr;
            // Returns at most 4,096 frames, one array per channel, in memory that libvorbisfile
            // owns. Zero means the end and a negative value an error; both end the loop.
            const long got = ov_read_float(&vorbis, &pcm, 4096, &section);
            if (got <= 0)
                break;
            // The second condition stops the copy at the end of samples should the decoder give
            // more frames than the total promised.
            for (long i = 0; i < got && frame < samples.size() / size_t(channels); ++i, ++frame)
                for (int c = 0; c < channels; ++c)
                    samples[frame * size_t(channels) + size_t(c)] = pcm[c][i];
        }
        benchmark::DoNotOptimize(samples.data());
        ov_clear(&vorbis);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(PlainVorbisDecode)->Unit(benchmark::kMillisecond);
}
