// The kit's threads against the caller's: the mixer thread of the no-sound output while the main
// thread plays, changes and stops channels and rebuilds the graph; the loader thread while sounds
// are made and dropped; the clock read from another thread.
#include "Modules/Audio/Kit/AudioKitTestSupport.h"
#include "Modules/Audio/Kit/KitCallBatch.h"
#include "Tools/DataWriter/AudioData.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace AudioKitTest;

namespace
{
// The tests run the kit on the no-sound output, where the mixer advances on its own thread while
// the test thread makes its calls. The DSP clock serves as the measure of how far the mixer has
// come, so loops wait on it, with a bound on rounds or time that turns a stalled mixer into an end
// rather than a hang. Sounds loop where a test needs channels that stay alive, and each test
// releases its sounds before the system.
FMOD::System* MakeRunningSystem(unsigned blockLength)
{
    FMOD::System* system = nullptr;
    EXPECT_EQ(FMOD_OK, FMOD::System_Create(&system));
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    // Output, block size and software channels are set before init, which starts the system with
    // them.
    system->setDSPBufferSize(blockLength, 4);
    system->setSoftwareChannels(8);
    EXPECT_EQ(FMOD_OK, system->init(32, FMOD_INIT_NORMAL, nullptr));
    return system;
}

// One second of silent 48 kHz PCM16 made by the caller's callbacks, looping.
FMOD::Sound* MakeLoopingUserSound(FMOD::System* system, int channels)
{
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = 48000;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    // The length is in bytes. At two bytes a sample, 48000 bytes hold 24000 frames in mono and
    // 12000 in stereo.
    exinfo.length = 48000;
    FMOD::Sound* sound = nullptr;
    // Looping keeps a channel playing until it is stopped. The batch test relies on this when it
    // expects isPlaying to be true in every round.
    EXPECT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &exinfo, &sound));
    return sound;
}

uint64_t ClockOf(FMOD::System* system)
{
    unsigned int hi = 0;
    unsigned int lo = 0;
    system->getDSPClock(&hi, &lo);
    return uint64_t(hi) << 32 | lo;
}

// Atomic because the mixer thread adds to it while the main thread reads it.
std::atomic<int> s_UnitCalls{0};

// Passes the signal through unchanged and counts the calls in which the kit answered the user data
// from the description. The copy is sized by the input channels: 64 stereo frames are 128 floats.
FMOD_RESULT AskForUserData(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    // The mixer thread calls back into the kit from inside the mix.
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    if (userData != nullptr)
        s_UnitCalls.fetch_add(1);
    std::memcpy(out, in, sizeof(float) * length * unsigned(inchannels));
    return FMOD_OK;
}
}

// Each round builds a group with its own unit, moves six playing channels into it and changes
// them. It then takes the group apart while half of the channels still play, so the mixer meets
// the graph in every stage of change.
TEST(AudioKitThreads, MixerThreadAgainstMainThreadChannelCalls)
{
    FMOD::System* system = MakeRunningSystem(64);
    FMOD::Sound* sound = MakeLoopingUserSound(system, 2);
    ASSERT_NE(nullptr, sound);
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    description.read = AskForUserData;
    // Only a non-null address matters to AskForUserData; static storage keeps it valid for as long
    // as units may hold it.
    static int marker = 1;
    description.userdata = &marker;
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    // At least 400 rounds, and on until the mixer has run 200 blocks beside them.
    const auto clock = [system] { return ClockOf(system); };
    // The clock counts frames, so 200 blocks of 64 are 12800. The upper limit on rounds ends the
    // loop if the clock stands still.
    for (int iteration = 0; iteration < 400 || (clock() < 200 * 64 && iteration < 2000000); ++iteration)
    {
        FMOD::ChannelGroup* group = nullptr;
        system->createChannelGroup("racing", &group);
        FMOD::DSP* unit = nullptr;
        system->createDSP(&description, &unit);
        group->addDSP(unit, nullptr);
        FMOD::Channel* channels[6] = {};
        for (FMOD::Channel*& channel : channels)
        {
            // The sound starts unpaused, so the mixer may already be playing the channel when it
            // is moved to the group and changed.
            system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
            if (channel == nullptr)
                continue;
            channel->setChannelGroup(group);
            // The periods 7, 5 and 3 share no factor, so a mix of volume, frequency and pan
            // repeats only after 105 rounds. Round 9 gives 2/7, 72000 Hz and pan -1.
            channel->setVolume(float(iteration % 7) / 7.0f);
            channel->setFrequency(24000.0f + float(iteration % 5) * 12000.0f);
            channel->setPan(float(iteration % 3) - 1.0f);
        }
        // Channels 0, 2 and 4 stop while their group still exists; 1, 3 and 5 play on until after
        // it is released.
        for (int i = 0; i < 6; i += 2)
            if (channels[i] != nullptr)
            {
                channels[i]->setPosition(unsigned(iteration * 37 % 20000), FMOD_TIMEUNIT_PCM);
                // Even rounds pause the channel and odd rounds let it run, so stop meets both
                // states.
                channels[i]->setPaused(iteration % 2 == 0);
                bool playing = false;
                channels[i]->isPlaying(&playing);
                channels[i]->stop();
            }
        group->setVolume(0.5f);
        master->setPitch(iteration % 2 == 0 ? 1.0f : 1.5f);
        system->update();
        // The unit leaves the group before it is released, and then the group goes, all with the
        // odd channels still playing.
        unit->remove();
        unit->release();
        group->release();
        for (int i = 1; i < 6; i += 2)
            if (channels[i] != nullptr)
                channels[i]->stop();
    }
    sound->release();
    system->release();
    // Shows that the unit really was mixed and got its user data back at least once.
    EXPECT_GT(s_UnitCalls.load(), 0);
}

// Channel calls batched under one hold of the lock, against the mixer thread: inside a batch the
// calls work without taking the lock again and the mixer mixes no block; between batches it goes on.
TEST(AudioKitThreads, ABatchOfChannelCallsKeepsTheMixerOutUntilItEnds)
{
    FMOD::System* system = MakeRunningSystem(64);
    FMOD::Sound* sound = MakeLoopingUserSound(system, 1);
    ASSERT_NE(nullptr, sound);
    FMOD::Channel* channels[4] = {};
    for (FMOD::Channel*& channel : channels)
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    const auto clock = [system] { return ClockOf(system); };
    for (int round = 0; round < 2000; ++round)
    {
        // The batch lasts until the end of the round, so the mixer gets a chance to run between
        // rounds. inner is destroyed first, and the outer batch lets go last.
        AudioKit::KitCallBatch batch(system);
        // A nested batch of the same thread changes nothing.
        AudioKit::KitCallBatch inner(system);
        for (FMOD::Channel* channel : channels)
        {
            bool playing = false;
            ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
            EXPECT_TRUE(playing);
            ASSERT_EQ(FMOD_OK, channel->setVolume(float(round % 5) / 5.0f));
            ASSERT_EQ(FMOD_OK, channel->setPan(float(round % 3) - 1.0f));
            // Starts at -1, which is outside the 0 to 0.8 that is set, so a getVolume that wrote
            // nothing would fail the comparison.
            float volume = -1.0f;
            ASSERT_EQ(FMOD_OK, channel->getVolume(&volume));
            EXPECT_FLOAT_EQ(float(round % 5) / 5.0f, volume);
        }
    }
    {
        // Many blocks' worth of time inside one batch: the clock stands still.
        AudioKit::KitCallBatch batch(system);
        // At 48 kHz a block of 64 frames lasts about 1.3 ms, so the 30 ms below would be time for
        // some 22 blocks if the mixer could run.
        const uint64_t held = clock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < until)
            EXPECT_EQ(FMOD_OK, channels[0]->setVolume(0.5f));
        EXPECT_EQ(held, clock());
    }
    // Once it ends the mixer goes on.
    const uint64_t released = clock();
    // The limit on spins lets a mixer that never resumes fail the check below instead of hanging
    // the test.
    for (int spins = 0; clock() == released && spins < 50000000; ++spins)
        std::this_thread::yield();
    EXPECT_GT(clock(), released);
    // A null system holds nothing.
    AudioKit::KitCallBatch none(nullptr);
    for (FMOD::Channel* channel : channels)
        channel->stop();
    sound->release();
    system->release();
}

TEST(AudioKitThreads, LoaderThreadAgainstMakingAndDroppingSounds)
{
    FMOD::System* system = MakeRunningSystem(128);
    // Both buffers are declared ahead of the loop and outlive the sounds opened from them, so the
    // bytes stay valid for opens still under way.
    const std::vector<uint8_t> ogg = EncodeOggVorbis(SynthesizeTone(500.0, 0.1, 48000, 1, 0.5f), 1, 48000);
    const std::vector<uint8_t> wav = EncodeWav(SynthesizeTone(500.0, 0.05, 48000, 2, 0.5f), 2, 48000, WavSampleFormat::kPCM16);
    std::vector<FMOD::Sound*> opening;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        const std::vector<uint8_t>& bytes = iteration % 2 == 0 ? ogg : wav;
        FMOD_CREATESOUNDEXINFO exinfo;
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        // With the data chosen by iteration % 2 and the kind by % 3, six rounds cover every
        // pairing. Round 5 opens the WAV as a plain sample.
        const FMOD_MODE kind = iteration % 3 == 0 ? FMOD_CREATESTREAM : (iteration % 3 == 1 ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
        ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_NONBLOCKING | kind, &exinfo, &sound));
        opening.push_back(sound);
        // Some are dropped while they open, some play once ready.
        if (iteration % 4 == 0)
        {
            // Released right after the call that began the open, when the loader may still be busy
            // with it. Rounds 0, 4 and 8 drop a stream, a compressed sample and a sample in turn.
            opening.back()->release();
            opening.pop_back();
        }
        // The index moves on only past sounds still loading, because erase shifts the next sound
        // into slot i.
        for (size_t i = 0; i < opening.size();)
        {
            FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
            opening[i]->getOpenState(&state, nullptr, nullptr, nullptr);
            if (state == FMOD_OPENSTATE_LOADING)
            {
                ++i;
                continue;
            }
            EXPECT_EQ(FMOD_OPENSTATE_READY, state);
            system->playSound(FMOD_CHANNEL_FREE, opening[i], false, nullptr);
            // The sound is released as soon as it has been started, so dropping it also meets the
            // mixer.
            opening[i]->release();
            opening.erase(opening.begin() + long(i));
        }
        system->update();
    }
    for (FMOD::Sound* sound : opening)
    {
        // Waits up to 20 seconds for each sound. LOADING here can only mean that the wait ran out.
        EXPECT_NE(FMOD_OPENSTATE_LOADING, AwaitOpen(sound));
        sound->release();
    }
    system->release();
}

TEST(AudioKitThreads, ClockReadFromAnotherThreadOnlyMovesForward)
{
    FMOD::System* system = MakeRunningSystem(32);
    std::atomic<bool> stop{false};
    std::atomic<bool> backwards{false};
    std::atomic<uint64_t> last{0};
    std::thread reader([&] {
        uint64_t previous = 0;
        while (!stop.load())
        {
            unsigned int hi = 0;
            unsigned int lo = 0;
            system->getDSPClock(&hi, &lo);
            const uint64_t clock = uint64_t(hi) << 32 | lo;
            // Equal readings are normal between blocks, so only a smaller one counts. The flag is
            // never cleared, so one step back is enough to fail.
            if (clock < previous)
                backwards.store(true);
            previous = clock;
            last.store(clock);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Goes on until the reader itself has seen 200 blocks of 32 frames, which is 6400, or 20
    // seconds have passed.
    while (last.load() < 32 * 200 && std::chrono::steady_clock::now() < deadline)
        system->update();
    stop.store(true);
    // The reader uses the system and these locals by reference, so it has to end before the
    // results are judged and the system is released.
    reader.join();
    EXPECT_FALSE(backwards.load());
    // Without this check a clock that never moved would pass as one that never ran backwards.
    EXPECT_GE(last.load(), uint64_t(32 * 200));
    system->release();
}
