// The seed corpus of the decoder fuzzer, made by our own writer: WAV files of every PCM layout and
// Ogg Vorbis files, whole and cut short, each with its selector byte. Every seed opens or is
// refused cleanly. With KAVRI_WRITE_FUZZ_SEEDS set to the Kit folder, the test also writes them
// to FuzzCorpus/AudioDecoder/ there.
#include "Modules/Audio/Kit/AudioKitTestSupport.h"
#include "Tools/DataWriter/AudioData.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace AudioKitTest;

namespace
{
// Builds small encoded sound files in memory, each behind one selector byte, and opens them
// through the kit from memory. The selector modulo 3 picks sample, compressed sample or stream,
// and its bit of value 4 asks for a non-blocking open. A seed may be refused at once or fail later
// while it opens; both are accepted, and a count of the opened ones catches a decoder that refuses
// too much. Writing the seeds to disk comes last.
struct Seed
{
    std::string name;
    // The selector is at index 0 and the encoded file starts at index 1; the test below relies on
    // this order.
    std::vector<uint8_t> bytes;
};

std::vector<Seed> MakeSeeds()
{
    std::vector<Seed> seeds;
    const auto add = [&seeds](const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes) {
        Seed seed{name, std::vector<uint8_t>(bytes.size() + 1)};
        seed.bytes[0] = selector;
        std::memcpy(seed.bytes.data() + 1, bytes.data(), bytes.size());
        seeds.push_back(seed);
    };
    const struct
    {
        const char* name;
        WavSampleFormat format;
    } layouts[] = {{"pcm8", WavSampleFormat::kPCM8}, {"pcm16", WavSampleFormat::kPCM16}, {"pcm24", WavSampleFormat::kPCM24},
        {"pcm32", WavSampleFormat::kPCM32}, {"float", WavSampleFormat::kFloat}};
    uint8_t selector = 0;
    for (const auto& layout : layouts)
        for (int channels = 1; channels <= 2; ++channels)
        {
            const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(440.0, 0.01, 22050, channels, 0.7f), channels, 22050, layout.format);
            add(std::string("wav-") + layout.name + "-" + std::to_string(channels), selector++, wav);
            // The selector counts on through whole and cut files, so the open modes rotate. A cut
            // file also gets the value 16: 3 becomes 19, which is 1 modulo 3.
            add(std::string("wav-cut-") + layout.name + "-" + std::to_string(channels), uint8_t(selector++ | 16),
                std::vector<uint8_t>(wav.begin(), wav.begin() + long(wav.size() * 2 / 3)));
        }
    for (int channels = 1; channels <= 2; ++channels)
    {
        const std::vector<uint8_t> ogg = EncodeOggVorbis(SynthesizeTone(440.0, 0.05, 22050, channels, 0.5f), channels, 22050, 0.1f);
        // The three kinds reach all three open modes whichever bit is added: 16, 17, 18 give 1, 2,
        // 0 modulo 3, and 32, 33, 34 give 2, 0, 1.
        for (uint8_t kind = 0; kind < 3; ++kind)
            add("ogg-" + std::to_string(channels) + "-" + std::to_string(kind), uint8_t(kind | (channels == 2 ? 16 : 32)), ogg);
        add("ogg-cut-" + std::to_string(channels), uint8_t(4 | channels), std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(ogg.size() / 2)));
        add("ogg-headers-" + std::to_string(channels), 1, std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(ogg.size() / 8)));
    }
    return seeds;
}
}

TEST(AudioDecoderFuzzSeeds, EverySeedOpensOrIsRefusedCleanly)
{
    const std::vector<Seed> seeds = MakeSeeds();
    ManualSettings settings;
    settings.blockLength = 256;
    ManualSystem system(settings);
    int opened = 0;
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const FMOD_MODE kinds[] = {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM};
        FMOD_CREATESOUNDEXINFO exinfo;
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = sizeof(exinfo);
        // One less than the seed, because the selector is not part of the sound.
        exinfo.length = unsigned(seed.bytes.size() - 1);
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT result = system->createSound(reinterpret_cast<const char*>(seed.bytes.data() + 1),
            FMOD_OPENMEMORY | kinds[seed.bytes[0] % 3] | ((seed.bytes[0] & 4) ? FMOD_NONBLOCKING : 0u), &exinfo, &sound);
        if (result != FMOD_OK)
        {
            EXPECT_TRUE(result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << result;
            continue;
        }
        // A non-blocking open can return FMOD_OK before its outcome is known, so the open state
        // decides whether the seed counts.
        if (AwaitOpen(sound) == FMOD_OPENSTATE_READY)
            ++opened;
        sound->release();
    }
    // There are 10 whole WAV and 6 whole Ogg files, so 24 needs at least 8 of the 14 cut ones as
    // well.
    EXPECT_GE(opened, 24) << "the whole files and most cut WAV files open";
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const Seed& seed : seeds)
            WriteBytesToFile(std::string(folder) + "/FuzzCorpus/AudioDecoder/" + seed.name, seed.bytes);
}
