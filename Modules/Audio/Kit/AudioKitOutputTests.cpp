// The kit's outputs and record drivers: SDL's disk driver read back sample by sample, output
// plug-ins polled and pulled, switching between output instances, the no-sound output, device
// list changes and the test record drivers.
#include "Modules/Audio/Kit/AudioKitTestSupport.h"
#include "Runtime/Testing/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace AudioKitTest;

namespace
{
// The raw file holds interleaved stereo floats at this rate, so one second of mix is 48000 frames
// or 96000 values.
constexpr int kRate = 48000;
// Frames in one mixer block. The instance-switching test counts a ManualSystem's clock in these
// blocks without setting a buffer size there, so the value has to match the block that
// ManualSystem steps by.
constexpr unsigned kBlock = 1024;

// Waits, bounded, until the system's clock has reached the frame.
bool AwaitClock(FMOD::System* system, uint64_t frame, double seconds = 30.0)
{
    // The steady clock keeps the bound right even if the wall clock is adjusted during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        unsigned int hi = 0;
        unsigned int lo = 0;
        system->getDSPClock(&hi, &lo);
        // The clock comes as two 32-bit halves. The high half is widened before the shift, so high
        // 1 and low 5 give 4294967301 rather than losing the high part.
        if ((uint64_t(hi) << 32 | lo) >= frame)
            return true;
        std::this_thread::yield();
    }
    // A mixer that has stalled ends here, and the callers turn the false into a test failure
    // instead of a hang.
    return false;
}

}

// Plays a ramp at a chosen clock through SDL's disk driver, then reads the raw file back and looks
// for the ramp at that frame, in both channels and with silence around it.
TEST(AudioKitOutput, SDLDiskDriverWritesTheMixSampleForSample)
{
    TemporaryFolder folder("AudioKitDisk");
    const std::string path = folder.Full("mix.raw");
    // The environment has to be in place before the system is created, because the output type and
    // driver name are queried right after that.
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment file("SDL_DISKAUDIOFILE", path.c_str());
    // SDL's own pace (one buffer's time per buffer), so that the start below lands ahead of the
    // mixer however slowly this thread runs.
    ScopedEnvironment delay("SDL_DISKAUDIODELAY", nullptr);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&type);
    EXPECT_EQ(FMOD_OUTPUTTYPE_SDL, type);
    int drivers = 0;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(1, drivers) << "a driver that only opens its default device lists one";
    char name[64] = {};
    system->getDriverInfo(0, name, sizeof(name), nullptr);
    EXPECT_STREQ("disk", name);
    ASSERT_EQ(FMOD_OK, system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(kBlock, 4));
    ASSERT_EQ(FMOD_OK, system->init(32, FMOD_INIT_NORMAL, nullptr));
    // A ramp of distinct values starting at a known clock, a fifth of a second ahead of the mixer:
    // the file, which starts at clock 0, must hold it at that frame.
    unsigned int clockHigh = 0;
    unsigned int clockLow = 0;
    system->getDSPClock(&clockHigh, &clockLow);
    // Ten blocks and 17 frames ahead: from clock 0 the onset is frame 10257, about 214 ms in. The
    // odd 17 puts the start inside a block, so a start rounded to a block edge would show.
    const uint64_t onset = (uint64_t(clockHigh) << 32 | clockLow) + 10 * uint64_t(kBlock) + 17;
    const size_t frames = 3000;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kRate;
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // The length is in bytes: 3000 mono floats take 12000.
    exinfo.length = unsigned(frames * 4);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_OFF | FMOD_2D, &exinfo, &sound));
    void* data = nullptr;
    void* unused = nullptr;
    unsigned int length = 0;
    unsigned int unusedLength = 0;
    sound->lock(0, exinfo.length, &data, &unused, &length, &unusedLength);
    // Counting from i + 1 keeps zero out of the ramp. It runs from 1/3000 to 1.0, so its first and
    // last frames can be found as the first and last that are not silent.
    for (size_t i = 0; i < frames; ++i)
        static_cast<float*>(data)[i] = float(i + 1) / float(frames);
    sound->unlock(data, unused, length, unusedLength);
    FMOD::Channel* channel = nullptr;
    // Started paused, so that the start clock is set before the mixer can take up the channel.
    ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    SetClockDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, onset);
    channel->setPaused(false);
    // The clock counts frames mixed, not frames in the file, so the wait goes four blocks past the
    // ramp's end to let its tail through.
    ASSERT_TRUE(AwaitClock(system, onset + frames + 4 * kBlock)) << "the disk driver stopped mixing";
    // The system goes before the file is read, so the driver has finished with the file by then.
    system->release();

    std::ifstream in(path, std::ios::binary);
    std::vector<float> written;
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof(value)))
        written.push_back(value);
    // SDL's thread writes silent buffers while the device it opened is still paused, before the
    // first pull: the file may start with whole blocks the mixer never made, never with part of one.
    const size_t first = FirstNonZeroFrame(written, 2);
    // Also keeps the unsigned subtraction below from wrapping.
    ASSERT_GE(first, size_t(onset));
    // An offset of 0 or 2048 frames passes, since those are whole silent blocks in front; an
    // offset of 100 would mean the start was misplaced inside the mix.
    EXPECT_EQ(0u, (first - size_t(onset)) % kBlock) << "the ramp lies " << first - size_t(onset) << " frames after its onset";
    // Checked before the loop, which indexes up to this many values without looking at the size.
    ASSERT_GE(written.size(), (first + frames) * 2);
    // The mono ramp must arrive at full value in both left and right.
    for (size_t i = 0; i < frames; ++i)
    {
        ASSERT_FLOAT_EQ(float(i + 1) / float(frames), written[(first + i) * 2]) << i;
        ASSERT_FLOAT_EQ(float(i + 1) / float(frames), written[(first + i) * 2 + 1]) << i;
    }
    // Nothing may follow the last ramp value, so the sound neither loops nor leaves a tail.
    EXPECT_EQ(first + frames - 1, LastNonZeroFrame(written, 2));
}

namespace
{
// What the plug-in's callbacks should answer (drivers, initResult) and what they saw (the rest).
// Each test that uses the plug-in starts by assigning a fresh record, or counts from an earlier
// test would leak in.
struct PluginRecord
{
    int drivers = 1;
    FMOD_RESULT initResult = FMOD_OK;
    // Null until PluginInit has run. A test pulls the mix through it with readfrommixer.
    FMOD_OUTPUT_STATE* state = nullptr;
    int initRate = 0;
    int initChannels = 0;
    uint64_t framesWritten = 0;
    int closes = 0;
};
PluginRecord s_Plugin;

// Reads the record on each call, so a test that changes drivers halfway looks to the system like
// devices coming or going.
FMOD_RESULT PluginDrivers(FMOD_OUTPUT_STATE*, int* count)
{
    *count = s_Plugin.drivers;
    return FMOD_OK;
}

FMOD_RESULT PluginDriverName(FMOD_OUTPUT_STATE*, int id, char* name, int length)
{
    std::snprintf(name, size_t(length), "Plug-in driver %d", id);
    return FMOD_OK;
}

// Leaves the rate as offered and sets the format to float, which is what PluginWrite takes. The
// state is kept even when the answer is a failure.
FMOD_RESULT PluginInit(FMOD_OUTPUT_STATE* state, int, FMOD_INITFLAGS, int* rate, int channels, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    s_Plugin.state = state;
    s_Plugin.initRate = *rate;
    s_Plugin.initChannels = channels;
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return s_Plugin.initResult;
}

FMOD_RESULT PluginClose(FMOD_OUTPUT_STATE*)
{
    ++s_Plugin.closes;
    return FMOD_OK;
}

// Counts frames only; the samples themselves are not looked at.
FMOD_RESULT PluginWrite(FMOD_OUTPUT_STATE*, const float*, unsigned int frames, int)
{
    s_Plugin.framesWritten += frames;
    return FMOD_OK;
}

// With polling 1 the system hands each block to PluginWrite; with 0 the plug-in has to pull
// through its state. The initialiser is positional, so the callbacks must keep the order of the
// structure's fields.
FMOD_OUTPUT_DESCRIPTION PluginDescription(int polling)
{
    return FMOD_OUTPUT_DESCRIPTION{"Test output", 0x10000, polling, PluginDrivers, PluginDriverName, PluginInit, PluginClose, PluginWrite};
}

int s_DeviceListChanges = 0;

// Other callback types are accepted without being counted.
FMOD_RESULT CountDeviceChanges(FMOD_SYSTEM*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        ++s_DeviceListChanges;
    return FMOD_OK;
}
}

TEST(AudioKitOutput, PollingPluginsGetEveryMixedBlock)
{
    s_Plugin = PluginRecord();
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    FMOD_OUTPUT_DESCRIPTION description = PluginDescription(1);
    unsigned int handle = 0;
    ASSERT_EQ(FMOD_OK, system->registerOutput(&description, &handle));
    ASSERT_EQ(FMOD_OK, system->setOutputByPlugin(handle));
    // Only one output was registered, so the next handle belongs to none.
    EXPECT_EQ(FMOD_ERR_PLUGIN_MISSING, system->setOutputByPlugin(handle + 1));
    char name[64] = {};
    system->getDriverInfo(0, name, sizeof(name), nullptr);
    EXPECT_STREQ("Plug-in driver 0", name);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setDSPBufferSize(256, 4);
    ASSERT_EQ(FMOD_OK, system->init(16, FMOD_INIT_NORMAL, nullptr));
    EXPECT_EQ(kRate, s_Plugin.initRate);
    EXPECT_EQ(2, s_Plugin.initChannels);
    // The buffer size is fixed once the system runs.
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system->setDSPBufferSize(512, 4));
    ASSERT_TRUE(AwaitClock(system, 8 * 256));
    // Closing first stops the mixing, so the counters read below no longer move.
    system->close();
    EXPECT_EQ(1, s_Plugin.closes);
    // The clock had passed 2048 frames, so at least that many must have been written, and in whole
    // blocks of 256.
    EXPECT_GE(s_Plugin.framesWritten, uint64_t(8 * 256));
    EXPECT_EQ(0u, s_Plugin.framesWritten % 256);
    system->release();
}

TEST(AudioKitOutput, FailingOutputsRefuseInitAndTheNoSoundOutputTakesOver)
{
    s_Plugin = PluginRecord();
    s_Plugin.initResult = FMOD_ERR_OUTPUT_DRIVERCALL;
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    FMOD_OUTPUT_DESCRIPTION description = PluginDescription(0);
    unsigned int handle = 0;
    system->registerOutput(&description, &handle);
    system->setOutputByPlugin(handle);
    // The plug-in's own error code is not passed on; the caller sees that the output failed to
    // initialise.
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->init(16, FMOD_INIT_NORMAL, nullptr));
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, system->getMasterChannelGroup(&master));
    // A failed init leaves the system uninitialised but usable: another output can be chosen and
    // init called again.
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system->init(16, FMOD_INIT_NORMAL, nullptr));
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    system->getOutput(&type);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, type);
    // The no-sound output mixes in real time: the clock moves and sounds end.
    ASSERT_TRUE(AwaitClock(system, 4 * 1024));
    system->release();

    // The same description serves again, since its callbacks read whatever the record now holds.
    s_Plugin = PluginRecord();
    s_Plugin.drivers = 0;
    FMOD::System_Create(&system);
    system->registerOutput(&description, &handle);
    system->setOutputByPlugin(handle);
    // Starts at -1 so that a real answer of zero differs from no answer.
    int drivers = -1;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(0, drivers);
    system->release();
}

TEST(AudioKitOutput, OutputInstancesSwitchARunningSystemAndBack)
{
    s_Plugin = PluginRecord();
    ManualSystem system;
    FMOD_OUTPUT_DESCRIPTION recorder = PluginDescription(0);
    unsigned int handle = 0;
    ASSERT_EQ(FMOD_OK, system->registerOutput(&recorder, &handle));
    void* recorderOutput = nullptr;
    unsigned int recorderInfo = 0;
    ASSERT_EQ(FMOD_OK, system->createOutputInstance(handle, &recorderOutput, &recorderInfo));
    void* saved = nullptr;
    unsigned int savedInfo = 0;
    ASSERT_EQ(FMOD_OK, system->getOutputInstance(&saved, &savedInfo));
    // The manual clock stands at two blocks, 2048 frames, when the output is switched.
    system.Step(2);
    ASSERT_EQ(FMOD_OK, system->setOutputInstance(recorderOutput, recorderInfo));
    // Switching has run PluginInit, which stored the state used for the pulls below.
    ASSERT_NE(nullptr, s_Plugin.state);
    // The manual output is not the current one now, so stepping it is refused.
    EXPECT_EQ(FMOD_ERR_BADCOMMAND, AudioKit::StepManualOutput(system.Get(), 1, std::vector<float>(2048).data()));
    // The plug-in pulls the mix itself; the clock goes on from where the manual output left it.
    std::vector<float> pulled(3 * kBlock * 2);
    ASSERT_EQ(FMOD_OK, s_Plugin.state->readfrommixer(s_Plugin.state, pulled.data(), 3 * kBlock));
    // Two stepped blocks and three pulled ones make 5120 frames.
    EXPECT_EQ(uint64_t(5 * kBlock), system.Clock());
    ASSERT_EQ(FMOD_OK, system->setOutputInstance(saved, savedInfo));
    EXPECT_EQ(1, s_Plugin.closes);
    system.Step(1);
    EXPECT_EQ(uint64_t(6 * kBlock), system.Clock());
    // A pull of part of a block keeps the rest for the next pull.
    ASSERT_EQ(FMOD_OK, system->setOutputInstance(recorderOutput, recorderInfo));
    // The mixer works in whole blocks: these 100 frames cost a full one, moving the clock from 6
    // to 7 blocks and leaving 924 frames over.
    s_Plugin.state->readfrommixer(s_Plugin.state, pulled.data(), 100);
    EXPECT_EQ(uint64_t(7 * kBlock), system.Clock());
    // Exactly the 924 frames left over, so nothing new is mixed and the clock stays.
    s_Plugin.state->readfrommixer(s_Plugin.state, pulled.data(), kBlock - 100);
    EXPECT_EQ(uint64_t(7 * kBlock), system.Clock());
    // A pointer that is no output instance is turned down.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setOutputInstance(&pulled, 0));
}

TEST(AudioKitOutput, DeviceListChangesReachTheSystemCallbackOnUpdate)
{
    s_Plugin = PluginRecord();
    s_DeviceListChanges = 0;
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    FMOD_OUTPUT_DESCRIPTION description = PluginDescription(0);
    unsigned int handle = 0;
    system->registerOutput(&description, &handle);
    system->setOutputByPlugin(handle);
    system->setCallback(CountDeviceChanges);
    ASSERT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    system->update();
    EXPECT_EQ(0, s_DeviceListChanges);
    s_Plugin.drivers = 3;
    EXPECT_EQ(0, s_DeviceListChanges) << "only inside update";
    system->update();
    // Going from 1 driver to 3 is one change, not one for each device.
    EXPECT_EQ(1, s_DeviceListChanges);
    // The new count has been remembered, so an update without a further change stays quiet.
    system->update();
    EXPECT_EQ(1, s_DeviceListChanges);
    system->release();
}

TEST(AudioKitOutput, TestRecordDriversPlayTheirBufferIntoTheSound)
{
    ManualSystem system;
    std::vector<float> spoken(2000);
    // A sawtooth of 200 samples from -100/128 to 99/128. The cast to int comes before the
    // subtraction, which would wrap in size_t, and dividing by 128 is exact in float.
    for (size_t i = 0; i < spoken.size(); ++i)
        spoken[i] = float(int(i % 200) - 100) / 128.0f;
    const FMOD_GUID first = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Both drivers carry the same name, so only the first field of the GUID tells them apart.
    const FMOD_GUID second = {2, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(FMOD_OK, system->registerTestRecordDriver("USB Mic", &first, spoken.data(), unsigned(spoken.size()), 10000));
    ASSERT_EQ(FMOD_OK, system->registerTestRecordDriver("USB Mic", &second, spoken.data(), unsigned(spoken.size()), 10000));
    int count = 0;
    system->getRecordNumDrivers(&count);
    EXPECT_EQ(2, count);
    FMOD_GUID guid = {};
    char name[64] = {};
    system->getRecordDriverInfo(1, name, sizeof(name), &guid);
    EXPECT_STREQ("USB Mic", name);
    EXPECT_EQ(0, std::memcmp(&guid, &second, sizeof(guid)));
    short wide[64] = {};
    system->getRecordDriverInfoW(0, wide, 64, nullptr);
    EXPECT_EQ('U', wide[0]);
    EXPECT_EQ('c', wide[6]);
    // "USB Mic" has seven characters, so the terminator sits at index 7.
    EXPECT_EQ(0, wide[7]);
    FMOD::Sound* sound = system.MakeSample(Constant(0.0f, 1500), 1, 10000, FMOD_SOUND_FORMAT_PCM16);
    ASSERT_EQ(FMOD_OK, system->recordStart(1, sound, false));
    bool recording = false;
    system->isRecording(1, &recording);
    EXPECT_TRUE(recording);
    system->update();
    unsigned int position = 0;
    system->getRecordPosition(1, &position);
    EXPECT_EQ(1000u, position) << "a tenth of a second per update";
    // Four updates in all offer 4000 frames, well past the 1500 the sound holds.
    for (int i = 0; i < 3; ++i)
        system->update();
    system->isRecording(1, &recording);
    EXPECT_FALSE(recording) << "a recording that does not loop ends with its sound";
    void* data = nullptr;
    void* unused = nullptr;
    unsigned int length = 0;
    unsigned int unusedLength = 0;
    sound->lock(0, 3000, &data, &unused, &length, &unusedLength);
    // The expected value is scaled by 32767 and cut towards zero: the first, -0.78125, becomes
    // -25599.
    for (size_t i = 0; i < 1500; ++i)
        ASSERT_EQ(int16_t(spoken[i] * 32767.0f), static_cast<int16_t*>(data)[i]) << i;
    sound->unlock(data, unused, length, unusedLength);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->recordStart(2, sound, false));
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 10000;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &exinfo, &stream));
    // A stream has no sample buffer to record into.
    EXPECT_EQ(FMOD_ERR_BADCOMMAND, system->recordStart(0, stream, true));
    // Looping goes round; stop ends it; a released sound is no longer recorded into.
    ASSERT_EQ(FMOD_OK, system->recordStart(0, sound, true));
    for (int i = 0; i < 4; ++i)
        system->update();
    system->getRecordPosition(0, &position);
    // Four updates record 4000 frames; after two rounds of 1500 the position is 1000.
    EXPECT_EQ(1000u, position);
    system->isRecording(0, &recording);
    EXPECT_TRUE(recording);
    sound->release();
    system->isRecording(0, &recording);
    EXPECT_FALSE(recording);
    // An update after the release must cope with the recording's target being gone.
    system->update();
}
