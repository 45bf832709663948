// The kit's mixer on the manual output at 48,000 Hz in blocks of 1024: the clock, start, end and
// pause delays at their exact frames across block boundaries, loops, pitch, backwards play,
// virtual voices, end callbacks on update, rolloff and panning.
#include "Modules/Audio/Kit/AudioKitTestSupport.h"

#include <algorithm>

using namespace AudioKitTest;

namespace
{
// Drives the mixer by hand and checks single output frames. The tests make their own ManualSystem,
// play a constant, a ramp or a sine, mix a number of blocks with Step and read the interleaved
// stereo floats it returns, where frame n is at 2n and 2n + 1. A ramp has a different value in
// each frame, so an output value tells which source frame was played. Callbacks are plain
// functions and reach the running test through file-level variables; the pointers among them are
// set before mixing and cleared before the test's locals go away.
constexpr int kRate = 48000;
// Must equal the block length ManualSystem uses by default, since the tests work out frame
// positions and step counts from it; the first test checks this.
constexpr unsigned kBlock = 1024;

// What RecordEnd has seen: how many end callbacks came and the channel handle of the latest one.
struct EndRecord
{
    int calls = 0;
    FMOD_CHANNEL* channel = nullptr;
};
// The record of the running test. While it is null, RecordEnd counts nothing, so a late callback
// cannot write to a record that is gone.
EndRecord* s_EndRecord = nullptr;

// Counts end callbacks only; other callback types are accepted and ignored. It runs inside update
// or stop, on the thread of the test, so the counter needs no lock.
FMOD_RESULT RecordEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END && s_EndRecord != nullptr)
    {
        ++s_EndRecord->calls;
        s_EndRecord->channel = channel;
    }
    return FMOD_OK;
}
}

TEST(AudioKitMixer, ClockAdvancesOneBlockPerMix)
{
    ManualSystem system;
    EXPECT_EQ(0u, system.Clock());
    system.Step(1);
    EXPECT_EQ(uint64_t(kBlock), system.Clock());
    system.Step(3);
    EXPECT_EQ(uint64_t(4 * kBlock), system.Clock());
    unsigned int length = 0;
    int count = 0;
    system->getDSPBufferSize(&length, &count);
    EXPECT_EQ(kBlock, length);
}

// A constant sound makes the first non-zero output frame the onset itself. Start 3000, for
// example, is 2 x 1024 + 952, so two whole blocks stay silent and the third begins sounding at its
// frame 952. Four blocks cover the latest start, and the sound lasts eight, so it cannot run out
// first.
TEST(AudioKitMixer, StartDelaysBeginAtTheirExactFrame)
{
    // Onsets inside the first block, at and around block boundaries, and late in a block.
    const uint64_t starts[] = {1, 511, 1023, 1024, 1025, 2047, 2048, 3000};
    for (uint64_t start : starts)
    {
        SCOPED_TRACE(start);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeSample(Constant(0.5f, 8 * kBlock), 1, kRate);
        system.Play(sound, [&](FMOD::Channel* channel) { SetClockDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, start); });
        const std::vector<float> out = system.Step(4);
        EXPECT_EQ(size_t(start), FirstNonZeroFrame(out, system.Channels()));
        // The mono sound reaches both sides at full level, and already in its first frame: the
        // onset has no fade-in.
        EXPECT_FLOAT_EQ(0.5f, out[size_t(start) * 2]);
        EXPECT_FLOAT_EQ(0.5f, out[size_t(start) * 2 + 1]);
    }
}

// Both delays name the first frame that is no longer heard: with 10, frames 0 to 9 sound and the
// last non-zero one is 9. The value 1024 stops exactly with the first block, and 2049 lets a
// single frame of the third block through.
TEST(AudioKitMixer, EndAndPauseDelaysStopAtTheirExactFrame)
{
    const uint64_t ends[] = {10, 1023, 1024, 1500, 2049};
    for (uint64_t end : ends)
    {
        SCOPED_TRACE(end);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeSample(Constant(0.25f, 8 * kBlock), 1, kRate);
        FMOD::Channel* channel = system.Play(sound, [&](FMOD::Channel* c) { SetClockDelay(c, FMOD_DELAYTYPE_DSPCLOCK_END, end); });
        const std::vector<float> out = system.Step(4);
        EXPECT_EQ(0u, FirstNonZeroFrame(out, 2));
        EXPECT_EQ(size_t(end - 1), LastNonZeroFrame(out, 2));
        // Starts as the opposite of the expected answer, so the check fails if isPlaying writes
        // nothing.
        bool playing = true;
        channel->isPlaying(&playing);
        EXPECT_FALSE(playing);
    }
    // Unlike an ended channel, a paused one stays valid and can be asked for its state and
    // position.
    for (uint64_t pause : ends)
    {
        SCOPED_TRACE(pause);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeSample(Constant(0.25f, 8 * kBlock), 1, kRate);
        FMOD::Channel* channel = system.Play(sound, [&](FMOD::Channel* c) { SetClockDelay(c, FMOD_DELAYTYPE_DSPCLOCK_PAUSE, pause); });
        const std::vector<float> out = system.Step(4);
        EXPECT_EQ(size_t(pause - 1), LastNonZeroFrame(out, 2));
        bool paused = false;
        EXPECT_EQ(FMOD_OK, channel->getPaused(&paused));
        EXPECT_TRUE(paused);
        unsigned int position = 0;
        channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
        // The sound has the output's rate, so one source frame goes by per output frame and the
        // position stops at the pause clock itself, for example at 1500 after frames 0 to 1499.
        EXPECT_EQ(unsigned(pause), position);
    }
}

// The 100 frames between the two delays cross the block boundary at 1024: 24 of them fall in the
// first block and 76 in the second. The ramp shows that waiting for the start uses up no source
// frames, as output frame 1000 carries ramp frame 0 and output frame 1099 carries ramp frame 99.
TEST(AudioKitMixer, StartAndEndDelaysInOneBlockPlayTheFramesBetween)
{
    ManualSystem system;
    FMOD::Sound* sound = system.MakeSample(Ramp(4096), 1, kRate);
    system.Play(sound, [](FMOD::Channel* c) {
        SetClockDelay(c, FMOD_DELAYTYPE_DSPCLOCK_START, 1000);
        SetClockDelay(c, FMOD_DELAYTYPE_DSPCLOCK_END, 1100);
    });
    const std::vector<float> out = system.Step(2);
    EXPECT_EQ(1000u, FirstNonZeroFrame(out, 2));
    EXPECT_EQ(1099u, LastNonZeroFrame(out, 2));
    // The sound starts from its first frame at the onset.
    EXPECT_FLOAT_EQ(1.0f / 4096.0f, out[1000 * 2]);
    EXPECT_FLOAT_EQ(100.0f / 4096.0f, out[1099 * 2]);
}

// Play runs from frame 0 to the loop end and then repeats from the loop start. With {20, 59} the
// output is frames 0 to 59 once, then the 40 frames 20 to 59 again and again; with {99, 99} the
// last frame is held. The part after the loop end is never heard.
TEST(AudioKitMixer, LoopsReplayTheirLoopRegion)
{
    struct Case
    {
        unsigned loopStart;
        unsigned loopEnd;
    };
    const Case cases[] = {{0, 99}, {20, 59}, {99, 99}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loopStart);
        ManualSystem system;
        const std::vector<float> ramp = Ramp(100);
        FMOD::Sound* sound = system.MakeSample(ramp, 1, kRate, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_LOOP_NORMAL | FMOD_2D);
        ASSERT_EQ(FMOD_OK, sound->setLoopPoints(c.loopStart, FMOD_TIMEUNIT_PCM, c.loopEnd, FMOD_TIMEUNIT_PCM));
        system.Play(sound);
        const std::vector<float> out = system.Step(1);
        size_t frame = 0;
        for (size_t i = 0; i < kBlock; ++i)
        {
            ASSERT_FLOAT_EQ(ramp[frame], out[i * 2]) << "output frame " << i;
            // Follows the expected source frame. The end frame itself is played before the jump,
            // because the loop includes both of its ends.
            frame = frame == c.loopEnd ? c.loopStart : frame + 1;
        }
    }
    ManualSystem system;
    FMOD::Sound* once = system.MakeSample(Ramp(100), 1, kRate);
    system.Play(once);
    const std::vector<float> out = system.Step(1);
    EXPECT_EQ(99u, LastNonZeroFrame(out, 2));
    // The sound's last frame is 99, so a loop end of 100 is one too far and is refused.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, once->setLoopPoints(50, FMOD_TIMEUNIT_PCM, 100, FMOD_TIMEUNIT_PCM));
}

// Playing at 1.01 times the sound's rate must move a 1000 Hz tone to 1010 Hz. The energy there is
// compared with that of a nearby frequency, so the test depends on pitch and not on level. The
// one-second sine does not run out: 32 blocks at 1.01 use about 33,100 of its 48,000 frames.
TEST(AudioKitMixer, PitchResamplesTheTone)
{
    const double tone = 1000.0;
    const std::vector<float> sine = [&] {
        std::vector<float> s(kRate);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = float(std::sin(2.0 * 3.14159265358979323846 * tone * double(i) / kRate));
        return s;
    }();
    struct Case
    {
        float pitch;
        double expected;
        double other;
    };
    const Case cases[] = {{1.01f, 1010.0, 990.0}, {0.99f, 990.0, 1010.0}, {1.0f, 1000.0, 1010.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeSample(sine, 1, kRate);
        system.Play(sound, [&](FMOD::Channel* channel) { channel->setFrequency(float(kRate) * c.pitch); });
        const std::vector<float> out = system.Step(32);
        // Half a second of output, in which 990, 1000 and 1010 Hz make 495, 500 and 505 whole
        // cycles. Whole cycles keep one tone from leaking into the measurement of another.
        const size_t count = 24000;
        const double wanted = Goertzel(out, 2, 0, 1024, count, c.expected, kRate);
        EXPECT_GT(wanted, 100.0 * Goertzel(out, 2, 0, 1024, count, c.other, kRate));
        // At pitch 1 the expected tone is the source tone, and it cannot be 100 times stronger
        // than itself.
        if (c.expected != tone)
        {
            EXPECT_GT(wanted, 100.0 * Goertzel(out, 2, 0, 1024, count, tone, kRate));
        }
    }
}

// Play starts on the last frame so that the whole ramp is heard in reverse: output frame 0 carries
// ramp frame 499 and output frame 499 carries ramp frame 0. Going below frame 0 ends the channel
// just as passing the last frame does in forward play.
TEST(AudioKitMixer, NegativeFrequencyPlaysBackwards)
{
    ManualSystem system;
    const std::vector<float> ramp = Ramp(500);
    FMOD::Sound* sound = system.MakeSample(ramp, 1, kRate);
    FMOD::Channel* channel = system.Play(sound, [](FMOD::Channel* c) {
        c->setPosition(499, FMOD_TIMEUNIT_PCM);
        c->setFrequency(-float(kRate));
    });
    const std::vector<float> out = system.Step(1);
    for (size_t i = 0; i < 500; ++i)
        ASSERT_FLOAT_EQ(ramp[499 - i], out[i * 2]) << i;
    EXPECT_EQ(499u, LastNonZeroFrame(out, 2));
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

// Three channels share two mixed voices. The volumes are chosen so that the sum tells which two
// are heard: 0.5 + 0.25 = 0.75 at first, then 0.5 + 0.125 = 0.625 once the quiet channel outranks
// the middle one.
TEST(AudioKitMixer, VirtualVoicesGoByPriorityThenAudibility)
{
    ManualSettings settings;
    settings.softwareChannels = 2;
    settings.maxChannels = 3;
    ManualSystem system(settings);
    FMOD::Sound* sound = system.MakeSample(Constant(1.0f, 8 * kBlock), 1, kRate);
    FMOD::Channel* loud = system.Play(sound, [](FMOD::Channel* c) { c->setVolume(0.5f); });
    FMOD::Channel* middle = system.Play(sound, [](FMOD::Channel* c) { c->setVolume(0.25f); });
    FMOD::Channel* quiet = system.Play(sound, [](FMOD::Channel* c) { c->setVolume(0.125f); });
    std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(0.75f, out[100 * 2]);
    // Each entry starts as the opposite of the expected answer, so a call that writes nothing is
    // noticed.
    bool isVirtual[3] = {true, true, false};
    loud->isVirtual(&isVirtual[0]);
    middle->isVirtual(&isVirtual[1]);
    quiet->isVirtual(&isVirtual[2]);
    EXPECT_FALSE(isVirtual[0]);
    EXPECT_FALSE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    // Priority outranks loudness; the virtual voice kept its place in the sound meanwhile.
    quiet->setPriority(0);
    out = system.Step(1);
    EXPECT_FLOAT_EQ(0.625f, out[100 * 2]);
    unsigned int position = 0;
    quiet->getPosition(&position, FMOD_TIMEUNIT_PCM);
    // Two blocks have been mixed, and the position counts both, although the channel was heard in
    // the second alone.
    EXPECT_EQ(2 * kBlock, position);
    // Every virtual voice taken: the next play is refused.
    FMOD::Channel* none = nullptr;
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, system->playSound(FMOD_CHANNEL_FREE, sound, false, &none));
    EXPECT_EQ(nullptr, none);
}

// The 100-frame sound ends within the first mixed block, yet its callback waits for update. Stop,
// by contrast, calls back directly, and a later update must not deliver that end a second time.
TEST(AudioKitMixer, EndCallbacksArriveOnlyInUpdateOrStop)
{
    EndRecord record;
    s_EndRecord = &record;
    ManualSystem system;
    FMOD::Sound* sound = system.MakeSample(Constant(0.5f, 100), 1, kRate);
    FMOD::Channel* ended = system.Play(sound, [](FMOD::Channel* c) { c->setCallback(RecordEnd); });
    int marker = 7;
    ended->setUserData(&marker);
    system.Step(2);
    EXPECT_EQ(0, record.calls) << "no callback on the mixing thread";
    EXPECT_EQ(FMOD_OK, system->update());
    EXPECT_EQ(1, record.calls);
    // The callback receives the C handle type, which is the same pointer as the FMOD::Channel
    // under another type.
    EXPECT_EQ(reinterpret_cast<FMOD_CHANNEL*>(ended), record.channel);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, ended->setVolume(1.0f)) << "the channel is free again";
    system->update();
    EXPECT_EQ(1, record.calls);

    FMOD::Channel* stopped = system.Play(sound, [](FMOD::Channel* c) { c->setCallback(RecordEnd); });
    EXPECT_EQ(FMOD_OK, stopped->stop());
    EXPECT_EQ(2, record.calls) << "stop calls back before it returns";
    system.Step(1);
    system->update();
    EXPECT_EQ(2, record.calls);
    // Cleared while the record still exists; the system is destroyed after this line, and an end
    // callback from there would find no record.
    s_EndRecord = nullptr;
}

// Settings multiply down the tree: 0.5 of the parent times 0.5 of the child gives 0.25 for a sound
// of constant 1. Mute and pitch are set on the parent alone, so they must pass through the child
// to reach the channel.
TEST(AudioKitMixer, GroupsCarryVolumeMuteAndPitchToTheirChannels)
{
    ManualSystem system;
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* child = nullptr;
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("child", &child));
    ASSERT_EQ(FMOD_OK, parent->addGroup(child));
    parent->setVolume(0.5f);
    child->setVolume(0.5f);
    FMOD::Sound* sound = system.MakeSample(Constant(1.0f, 8 * kBlock), 1, kRate);
    FMOD::Channel* channel = system.Play(sound, [&](FMOD::Channel* c) { c->setChannelGroup(child); });
    std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(0.25f, out[10]);
    parent->setMute(true);
    out = system.Step(1);
    EXPECT_FLOAT_EQ(0.0f, out[10]);
    parent->setMute(false);
    // Group pitch speeds up every channel below it.
    parent->setPitch(2.0f);
    unsigned int before = 0;
    channel->getPosition(&before, FMOD_TIMEUNIT_PCM);
    system.Step(1);
    unsigned int after = 0;
    channel->getPosition(&after, FMOD_TIMEUNIT_PCM);
    // A pitch of 2 uses two source frames per output frame, thus 2048 in one block. The difference
    // is taken because the earlier blocks have already moved the position.
    EXPECT_EQ(2 * kBlock, after - before);
}

// A group has one parent at a time, so adding c to b must also take it out of a. With a at volume
// 0, a leftover link to a would silence the channel and the output would not be 0.5.
TEST(AudioKitMixer, AddGroupMovesAGroupAwayFromItsParent)
{
    ManualSystem system;
    FMOD::ChannelGroup* a = nullptr;
    FMOD::ChannelGroup* b = nullptr;
    FMOD::ChannelGroup* c = nullptr;
    system->createChannelGroup("a", &a);
    system->createChannelGroup("b", &b);
    system->createChannelGroup("c", &c);
    ASSERT_EQ(FMOD_OK, a->addGroup(c));
    ASSERT_EQ(FMOD_OK, b->addGroup(c));
    FMOD::ChannelGroup* parent = nullptr;
    c->getParentGroup(&parent);
    EXPECT_EQ(b, parent);
    int count = -1;
    a->getNumGroups(&count);
    EXPECT_EQ(0, count);
    b->getNumGroups(&count);
    EXPECT_EQ(1, count);
    // Only the new parent's volume reaches the group's channels.
    a->setVolume(0.0f);
    b->setVolume(0.5f);
    FMOD::Sound* sound = system.MakeSample(Constant(1.0f, 4 * kBlock), 1, kRate);
    system.Play(sound, [&](FMOD::Channel* channel) { channel->setChannelGroup(c); });
    const std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(0.5f, out[10]);
    // A group cannot go below itself.
    EXPECT_EQ(FMOD_ERR_DSP_CONNECTION, c->addGroup(b));
    EXPECT_EQ(FMOD_ERR_DSP_CONNECTION, c->addGroup(c));
}

namespace
{
// Where AddOne and Double note their calls, as 1 and 2. While it is null they still process sound
// but note nothing.
std::vector<int>* s_DSPOrder = nullptr;

// Turns silence into a constant 1, which makes the unit's effect visible without any sound
// playing. The buffers are interleaved, so a block holds length x inchannels floats, and it writes
// as many channels as it reads.
FMOD_RESULT AddOne(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels, int)
{
    if (s_DSPOrder != nullptr)
        s_DSPOrder->push_back(1);
    for (unsigned i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = in[i] + 1.0f;
    return FMOD_OK;
}

// Paired with AddOne because the two do not commute: from silence, adding first gives (0 + 1) x 2
// = 2, while doubling first would give 0 x 2 + 1 = 1. The output value thus shows the order of the
// chain.
FMOD_RESULT Double(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels, int)
{
    if (s_DSPOrder != nullptr)
        s_DSPOrder->push_back(2);
    for (unsigned i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = in[i] * 2.0f;
    return FMOD_OK;
}

// Makes a unit with a read callback and nothing else. The description is zeroed first, which
// leaves the other callbacks null and guarantees the end of the name, since strncpy copies at most
// one character less than the array holds. EXPECT_EQ is used because ASSERT_EQ works only in
// functions that return void.
FMOD::DSP* MakeReadDSP(FMOD::System* system, FMOD_DSP_READCALLBACK read, const char* name)
{
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.read = read;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(FMOD_OK, system->createDSP(&description, &dsp));
    return dsp;
}
}

// Sound flows from the inputs towards the head, so the unit added last is processed last. The
// output value and the noted calls check the same order in two ways, and two notes for one block
// show that each unit ran once.
TEST(AudioKitMixer, AddDSPInsertsAtTheHeadOfTheChain)
{
    std::vector<int> order;
    s_DSPOrder = &order;
    ManualSystem system;
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("chain", &group);
    FMOD::DSP* add = MakeReadDSP(system.Get(), AddOne, "add");
    FMOD::DSP* twice = MakeReadDSP(system.Get(), Double, "twice");
    ASSERT_EQ(FMOD_OK, group->addDSP(add, nullptr));
    ASSERT_EQ(FMOD_OK, group->addDSP(twice, nullptr));
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    EXPECT_EQ(twice, head);
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(add, below);
    // The group's silence goes through the first unit added, then the head: (0 + 1) x 2.
    const std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(1, order[0]);
    EXPECT_EQ(2, order[1]);
    // Taking a unit out closes the chain over it.
    order.clear();
    ASSERT_EQ(FMOD_OK, add->remove());
    EXPECT_FLOAT_EQ(0.0f, system.Step(1)[0]);
    // The braces make a list with the single element 2, not two zeros: after the removal only
    // Double was called, and it doubled silence.
    EXPECT_EQ(std::vector<int>{2}, order);
    twice->setBypass(true);
    order.clear();
    system.Step(1);
    EXPECT_TRUE(order.empty()) << "a bypassed unit is not called";
    // Cleared before the units are released and before the order list goes away, so no later call
    // can write to it.
    s_DSPOrder = nullptr;
    twice->release();
    add->release();
}

// An active AddOne would feed 1 into Double and give 2. Set inactive, it is not called at all and
// its output counts as silence, so Double still runs and gives 0.
TEST(AudioKitMixer, InactiveUnitsAreSilentAndDoNotPullTheirInputs)
{
    std::vector<int> order;
    s_DSPOrder = &order;
    ManualSystem system;
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    FMOD::DSP* add = MakeReadDSP(system.Get(), AddOne, "add");
    FMOD::DSP* twice = MakeReadDSP(system.Get(), Double, "twice");
    master->addDSP(add, nullptr);
    master->addDSP(twice, nullptr);
    add->setActive(false);
    const std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_EQ(std::vector<int>{2}, order);
    s_DSPOrder = nullptr;
}

// Gain is the output level divided by the level of the source over the same frames. With the
// cutoff at 1000 Hz, a 200 Hz tone must keep its level within a tenth, and an 8000 Hz tone must
// fall to a twentieth or less. The filter sits on the master group, which the sound passes
// through.
TEST(AudioKitMixer, LowPassAttenuatesAboveItsCutoff)
{
    struct Case
    {
        double tone;
        double minimumGain;
        double maximumGain;
    };
    const Case cases[] = {{200.0, 0.9, 1.1}, {8000.0, 0.0, 0.05}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tone);
        ManualSystem system;
        FMOD::DSP* lowpass = nullptr;
        ASSERT_EQ(FMOD_OK, system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass));
        ASSERT_EQ(FMOD_OK, lowpass->setParameter(0, 1000.0f));
        float cutoff = 0.0f;
        lowpass->getParameter(0, &cutoff, nullptr, 0);
        EXPECT_FLOAT_EQ(1000.0f, cutoff);
        FMOD::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        master->addDSP(lowpass, nullptr);
        std::vector<float> sine(kRate);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = float(std::sin(2.0 * 3.14159265358979323846 * c.tone * double(i) / kRate));
        FMOD::Sound* sound = system.MakeSample(sine, 1, kRate);
        system.Play(sound);
        const std::vector<float> out = system.Step(20);
        // Skips the first 4096 frames so that the filter's settling is not measured; the window
        // ends at frame 12,288, well inside the 20 blocks mixed.
        const double gain = RootMeanSquare(out, 2, 0, 4096, 8192) / RootMeanSquare(sine, 1, 0, 4096, 8192);
        EXPECT_GE(gain, c.minimumGain);
        EXPECT_LE(gain, c.maximumGain);
    }
}

namespace
{
// The gain FixedRolloff returns, whatever the distance. The test changes it between steps, when no
// block is being mixed.
float s_Attenuation = 1.0f;
// The distance last passed to FixedRolloff; it starts at a value no real distance has.
float s_LastDistance = -1.0f;

// Separates the two things under test: the distance the mixer works out is kept for checking, and
// the gain it applies is set by the test.
float FixedRolloff(FMOD_CHANNEL*, float distance)
{
    s_LastDistance = distance;
    return s_Attenuation;
}
}

// One channel is kept playing while its settings change between blocks. Six blocks are mixed in
// all and the sound lasts sixteen, so it does not end on the way. At 500 units straight along the
// z axis the source is centred, and the left sample alone is enough to read the gain.
TEST(AudioKitMixer, ThreeDimensionalChannelsAreAttenuatedOnlyByTheRolloffCallbackAsFarAsTheir3DLevelGoes)
{
    ManualSystem system;
    FMOD::Sound* sound = system.MakeSample(Constant(1.0f, 16 * kBlock), 1, kRate, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_3D | FMOD_LOOP_OFF);
    const FMOD_VECTOR far = {0, 0, 500.0f};
    FMOD::Channel* channel = system.Play(sound, [&](FMOD::Channel* c) {
        c->set3DAttributes(&far, nullptr);
        c->set3DPanLevel(1.0f);
    });
    // Without a callback, distance changes nothing.
    EXPECT_FLOAT_EQ(1.0f, system.Step(1)[10]);
    s_Attenuation = 0.25f;
    system->set3DRolloffCallback(FixedRolloff);
    EXPECT_FLOAT_EQ(0.25f, system.Step(1)[10]);
    EXPECT_FLOAT_EQ(500.0f, s_LastDistance);
    // The 3D level blends towards the 2D sound, which no distance attenuates.
    const struct
    {
        float level;
        float gain;
    } levels[] = {{0.0f, 1.0f}, {0.5f, 0.625f}, {1.0f, 0.25f}};
    for (const auto& c : levels)
    {
        channel->set3DPanLevel(c.level);
        EXPECT_FLOAT_EQ(c.gain, system.Step(1)[10]) << c.level;
    }
    // Fully 3D, a source to the listener's right plays on the right only.
    s_Attenuation = 1.0f;
    const FMOD_VECTOR right = {10.0f, 0, 0};
    channel->set3DAttributes(&right, nullptr);
    channel->set3DPanLevel(1.0f);
    const std::vector<float> out = system.Step(1);
    EXPECT_FLOAT_EQ(0.0f, out[10]);
    EXPECT_FLOAT_EQ(1.0f, out[11]);
}

// Pan lowers the side it moves away from and leaves the other at full level: at -0.5 the left
// stays 1 and the right becomes 0.5. In the centre both sides are at 1, so there is no centre dip.
TEST(AudioKitMixer, StereoPanBalancesTheChannels)
{
    const float pans[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    for (float pan : pans)
    {
        SCOPED_TRACE(pan);
        ManualSystem system;
        FMOD::Sound* sound = system.MakeSample(Constant(1.0f, 2 * kBlock), 1, kRate);
        system.Play(sound, [&](FMOD::Channel* c) { c->setPan(pan); });
        const std::vector<float> out = system.Step(1);
        EXPECT_FLOAT_EQ(pan > 0 ? 1.0f - pan : 1.0f, out[0]);
        EXPECT_FLOAT_EQ(pan < 0 ? 1.0f + pan : 1.0f, out[1]);
    }
}

// The unit takes the place of a sound and plays on a channel. The 8000 frames measured hold 125
// whole cycles of 750 Hz and 250 of 1500 Hz, so the second harmonic can be compared cleanly with
// the tone.
TEST(AudioKitMixer, PlayDSPPlaysAGeneratorAsAChannel)
{
    ManualSystem system;
    FMOD::DSP* oscillator = nullptr;
    ASSERT_EQ(FMOD_OK, system->createDSPByType(FMOD_DSP_TYPE_OSCILLATOR, &oscillator));
    oscillator->setParameter(0, 750.0f);
    oscillator->setParameter(1, 0.5f);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, system->playDSP(FMOD_CHANNEL_FREE, oscillator, true, &channel));
    channel->setPaused(false);
    const std::vector<float> out = system.Step(8);
    EXPECT_GT(Goertzel(out, 2, 0, 0, 8000, 750.0, kRate), 1000.0 * Goertzel(out, 2, 0, 0, 8000, 1500.0, kRate));
    // The unit is already playing on a channel, and a second play of the same unit is refused.
    EXPECT_EQ(FMOD_ERR_DSP_CONNECTION, system->playDSP(FMOD_CHANNEL_FREE, oscillator, false, nullptr));
    // The channel is stopped first, so the unit is no longer playing when it is released.
    channel->stop();
    oscillator->release();
}

// Walks from the master group's head to the unit it feeds and looks at that unit's inputs: the
// master group and, at index 1, the reverb. The second half then listens for the reverb's tail.
TEST(AudioKitMixer, ThreeDimensionalReverbsAreSFXReverbUnitsBesideTheMasterGroup)
{
    ManualSystem system;
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, system->createReverb(&reverb));
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &output, nullptr));
    int inputs = 0;
    output->getNumInputs(&inputs);
    // Stops the test here if there is no second input, since the next lines use the unit found at
    // index 1.
    ASSERT_EQ(2, inputs);
    FMOD::DSP* beside = nullptr;
    output->getInput(1, &beside, nullptr);
    char name[32] = {};
    beside->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("SFX Reverb", name);
    // Active around the listener, the reverb keeps sounding after a click.
    FMOD_REVERB_PROPERTIES properties;
    // Reads the current properties first, so that the fields not set below keep valid values.
    reverb->getProperties(&properties);
    properties.Room = 0;
    properties.Reverb = 0;
    properties.DecayTime = 2.0f;
    reverb->setProperties(&properties);
    const FMOD_VECTOR origin = {0, 0, 0};
    reverb->set3DAttributes(&origin, 10.0f, 20.0f);
    reverb->setActive(true);
    FMOD::Sound* click = system.MakeSample(Constant(1.0f, 64), 1, kRate);
    system.Play(click);
    const std::vector<float> out = system.Step(8);
    // The click lasts 64 frames and the window starts at frame 2048, so whatever sounds there
    // comes from the reverb and not from the click itself.
    EXPECT_GT(RootMeanSquare(out, 2, 0, 2048, 4096), 1e-4);
    reverb->release();
}
