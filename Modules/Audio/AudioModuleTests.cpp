// The audio module's registration (its slot in the static module list, the twenty classes it names
// "Audio", its three module callbacks) and its initialise and cleanup functions (the interface
// object, the two player-loop slots, the pause hook), and the audio update the slots run.
#include "Modules/Audio/AudioModule.h"

#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/VideoTexturePass.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace AudioTest;

namespace
{
// Exercises the module in two ways: through its free registration, initialise and cleanup
// functions, and through the interface object, either the published one or a local AudioModule.
// The callback lists, the published interface pointer and the player-loop slots are state shared
// by the whole process, so the tests take their callbacks out again and put a saved interface
// pointer back. StartManager and DestroyManager decide whether a manager exists, and most answers
// of the interface depend on that.
TEST(AudioModuleRegistration, NamesItsTwentyClassesAndAppendsItsThreeCallbacks)
{
    EXPECT_EQ(&RegisterAudioModule, GetStaticModuleRegistration(kStaticModuleAudio));
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Taken before the call, because the lists may already hold entries of other modules; each
    // must then grow by exactly one.
    const uint32_t counts[3] = {callbacks.registerInternalCalls.GetCount(), callbacks.initialize.GetCount(), callbacks.cleanup.GetCount()};
    RegisterAudioModule();
    TypeRecord* const classes[] = {&kTypeRecordAudioManager, &kTypeRecordAudioListener, &kTypeRecordAudioSource, &kTypeRecordAudioClip,
        &kTypeRecordAudioBehaviour, &kTypeRecordSampleClip, &kTypeRecordAudioReverbFilter, &kTypeRecordAudioHighPassFilter,
        &kTypeRecordAudioChorusFilter, &kTypeRecordAudioReverbZone, &kTypeRecordAudioEchoFilter, &kTypeRecordAudioLowPassFilter,
        &kTypeRecordAudioDistortionFilter, &kTypeRecordAudioFilter, &kTypeRecordAudioMixer, &kTypeRecordAudioMixerGroup,
        &kTypeRecordAudioMixerSnapshot, &kTypeRecordBaseVideoTexture, &kTypeRecordMovieTexture, &kTypeRecordWebCamTexture};
    for (const TypeRecord* type : classes)
        EXPECT_STREQ("Audio", type->module) << type->className;
    // A neighbour keeps its own module name.
    EXPECT_STRNE("Audio", kTypeRecordAudioMixerLiveUpdateFloat.module);
    EXPECT_EQ(counts[0] + 1, callbacks.registerInternalCalls.GetCount());
    EXPECT_EQ(counts[1] + 1, callbacks.initialize.GetCount());
    EXPECT_EQ(counts[2] + 1, callbacks.cleanup.GetCount());
    // The counts show only that something was appended; these checks show that it was the module's
    // own three functions.
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(RegisterAudioBindings));
    EXPECT_TRUE(callbacks.initialize.IsRegistered(AudioModuleInitialize));
    EXPECT_TRUE(callbacks.cleanup.IsRegistered(AudioModuleCleanup));
    // The lists outlive the test, so the entries added above are taken out again.
    callbacks.registerInternalCalls.Unregister(RegisterAudioBindings);
    callbacks.initialize.Unregister(AudioModuleInitialize);
    callbacks.cleanup.Unregister(AudioModuleCleanup);
}

// Adds no members to AudioManagerTest; the separate name gives the module's tests a suite of their
// own.
class AudioModuleLifeTest : public AudioManagerTest
{
};

// Walks one life of the module in order: initialise, an update with a live manager, pause and
// resume, cleanup. The three loop slots and the interface pointer must be set after the first step
// and null after the last.
TEST_F(AudioModuleLifeTest, InitialiseFillsTheSlotsAndPublishesTheInterfaceAndCleanupTakesThemBack)
{
    // Starting from null proves that the pointer found after the initialise was published by it.
    AudioModuleInterface* saved = GetAudioModule();
    SetAudioModule(nullptr);
    AudioModuleInitialize();
    AudioModuleInterface* module = GetAudioModule();
    ASSERT_NE(nullptr, module);
    // The object must lie on a 16-byte boundary: an address ending in hexadecimal 0 passes, one
    // ending in 8 leaves a remainder of 8 and fails.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(module) % 16);
    ASSERT_NE(nullptr, PlayerLoopSlot(kPlayerLoopAudioFixedUpdate));
    ASSERT_NE(nullptr, PlayerLoopSlot(kPlayerLoopAudioUpdate));
    EXPECT_EQ(&VideoTexturesPlayerLoopHook, PlayerLoopSlot(kPlayerLoopMovieTextures));

    // The audio update runs the manager's update and the sound manager's: a channel that ended
    // in the mix is gone after the slot ran.
    AudioManager& manager = StartManager();
    EXPECT_TRUE(SupportsAudio());
    // The tone holds 0.05 * 48000 = 2400 samples, short enough for the four steps below to mix
    // past its end. The steps must come before the slot is called, or the channel would still be
    // playing when the update looks at it.
    SoundHandle sound = MemorySound(EncodeWav(SynthesizeTone(440.0, 0.05, 48000, 1, 0.5f), 1, 48000, WavSampleFormat::kPCM16),
        FMOD_SOFTWARE | FMOD_2D | FMOD_CREATESAMPLE, nullptr);
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    Step(4);
    PlayerLoopSlot(kPlayerLoopAudioUpdate)();
    EXPECT_FALSE(channel.IsValid());
    // No step lies between the two reads, so the interface must report exactly the manager's
    // value.
    EXPECT_EQ(manager.GetDSPClock(), module->GetDSPClock());
    // The player's pause (the main loop's pause path calls it).
    module->SetApplicationPaused(true);
    EXPECT_TRUE(manager.IsPausedFor(true));
    module->SetApplicationPaused(false);
    EXPECT_FALSE(manager.IsPausedFor(true));
    module->SetListenerPaused(true);
    EXPECT_TRUE(manager.GetPause());
    module->SetListenerPaused(false);

    AudioModuleCleanup();
    EXPECT_EQ(nullptr, GetAudioModule());
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopAudioFixedUpdate));
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopAudioUpdate));
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopMovieTextures));
    // SupportsAudio was true while the interface was published and must turn false with its
    // removal.
    EXPECT_FALSE(SupportsAudio());
    SetAudioModule(saved);
}

// A refused download must leave nothing behind: as many clips as before and no reference on the
// download. The accepted one shows the counterpart, a single reference held for as long as the
// clip lives.
TEST_F(AudioModuleLifeTest, ADownloadClipOfAnUnstreamableTypeIsDestroyed)
{
    StartManager();
    // Both creations share this download and pass audio type 0; they differ in the extension and
    // in the stream3D flag.
    TestDownload download(std::vector<uint8_t>(10, 0));
    dynamic_array<Object*> before(kMemTempAlloc);
    // Clips are counted before and after instead of being expected at zero, since others may be
    // alive already.
    CollectObjectsOfType(AudioClip::GetTypeRecord(), before);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, AudioModule::CreateDownloadClip(&download, "http://host/a.mp3", false, false, 0));
    dynamic_array<Object*> after(kMemTempAlloc);
    CollectObjectsOfType(AudioClip::GetTypeRecord(), after);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_EQ(0, download.references);
    AudioClip* clip = AudioModule::CreateDownloadClip(&download, "http://host/a.ogg", true, false, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(1, download.references);
    // Destroyed while its download lives: the clip gives its reference back.
    DeleteObject(clip);
    EXPECT_EQ(0, download.references);
    EXPECT_TRUE(AudioModule::IsStreamableAudioType("ogg"));
    EXPECT_FALSE(AudioModule::IsStreamableAudioType("mp3"));
}

// A local module object is enough here, because the answers follow the manager and not the object
// asked: the same object goes from disabled with 0 drivers to enabled with 1 once a manager has
// started.
TEST_F(AudioModuleLifeTest, WithoutAManagerAudioIsDisabledAndNoDriverIsCounted)
{
    AudioModule module;
    DestroyManager();
    EXPECT_TRUE(module.IsAudioDisabled());
    EXPECT_EQ(0, module.GetOutputDriverCount());
    EXPECT_EQ(0u, module.GetDSPClock());
    struct Name
    {
        const char* name;
        bool supported;
    };
    // Asked while no manager exists, so the answer rests on the name alone. "Music.OGG" shows that
    // the case of the extension does not matter, and "music" that a name without one is refused.
    for (const Name n : {Name{"music.ogg", true}, Name{"Music.OGG", true}, Name{"music.mp3", false}, Name{"music.unknown", false}, Name{"music", false}})
        EXPECT_EQ(n.supported, module.IsSupportedAudioFileName(n.name)) << n.name;
    StartManager();
    EXPECT_FALSE(module.IsAudioDisabled());
    EXPECT_EQ(1, module.GetOutputDriverCount()) << "the manual output";
    // Paused by the listener (scripts) and by the player are two flags of their own.
    module.SetListenerPaused(true);
    EXPECT_TRUE(GetAudioManager().GetPause());
    EXPECT_FALSE(GetAudioManager().IsPausedFor(true));
    module.SetListenerPaused(false);
}
}

// Device ids through the interface: 16 bytes in the kit's field order, null for the defaults.
TEST_F(AudioModuleLifeTest, DeviceIdsThroughTheInterfaceReachTheManager)
{
    AudioModule module;
    // The first four bytes are 9 and the language fills the other twelve with zero, which gives an
    // id that none of the drivers used here has.
    const uint8_t unknown[16] = {9, 9, 9, 9};
    DestroyManager();
    EXPECT_FALSE(module.SetOutputDriverByGUID(nullptr)) << "no manager";
    // Nothing is returned to check; the call just has to come back with no manager present.
    module.SetPreferredRecordDeviceGUID(unknown);
    StartManager();
    AudioManager& manager = GetAudioManager();
    const std::vector<float> voice = SynthesizeTone(300.0, 0.1, 44100, 1, 0.5f);
    const FMOD_GUID first = {1, 2, 3, {4}};
    const FMOD_GUID second = {5, 6, 7, {8}};
    ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("Built-in", &first, voice.data(), unsigned(voice.size()), 44100));
    ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("Headset", &second, voice.data(), unsigned(voice.size()), 44100));
    // No device has this name, so the choice falls to the preferred device, or to index 0 when
    // there is none that fits. Registration order makes "Built-in" index 0 and "Headset" index 1.
    EXPECT_EQ(0, manager.GetRecordDeviceIndex(EngineString("Somebody")));
    uint8_t bytes[16];
    // An FMOD_GUID is 4 + 2 + 2 + 8 = 16 bytes, so the copy takes the whole structure as it lies
    // in memory. On a little-endian machine its first field, 5, becomes the bytes 5, 0, 0, 0.
    memcpy(bytes, &second, sizeof(bytes));
    module.SetPreferredRecordDeviceGUID(bytes);
    EXPECT_EQ(1, manager.GetRecordDeviceIndex(EngineString("Somebody"))) << "the preferred device";
    EXPECT_EQ(0, manager.GetRecordDeviceIndex(EngineString("Built-in"))) << "a name wins";
    // Null drops the preference, so the same unknown name goes from index 1 back to 0.
    module.SetPreferredRecordDeviceGUID(nullptr);
    EXPECT_EQ(0, manager.GetRecordDeviceIndex(EngineString("Somebody")));

    char name[64] = {};
    FMOD_GUID output{};
    // The id is read from the kit, so the test does not depend on what the output driver reports.
    ASSERT_EQ(FMOD_OK, System()->getDriverInfo(0, name, sizeof(name), &output));
    memcpy(bytes, &output, sizeof(bytes));
    EXPECT_TRUE(module.SetOutputDriverByGUID(bytes)) << "the current driver";
    EXPECT_TRUE(module.SetOutputDriverByGUID(nullptr)) << "the default driver";
    EXPECT_FALSE(module.SetOutputDriverByGUID(unknown)) << "no driver has that id";
}

namespace
{
// Counts what the slots forward (call order only).
struct CountingAudioModule : AudioModuleInterface
{
    void FixedUpdate() override { ++fixedUpdates; }
    void Update() override { ++updates; }
    // These stubs play no part in the test. An interface method that is not overridden here needs
    // a body in the base, or the struct could not be instantiated.
    void* GetCustomFilterDSP(void*) override { return nullptr; }
    void* CreateCustomFilter(Behaviour*) override { return nullptr; }
    void DestroyCustomFilter(void*) override {}
    void* GetExistingCustomFilterDSP(void*) override { return nullptr; }
    void SetDSPBypass(void*, bool) override {}
    int fixedUpdates = 0;
    int updates = 0;
};

// Slot functions take no arguments, so the wrapper below gets the real slot, and hands back the
// flag it saw, through these two variables.
PlayerLoopFunction s_FixedSlot = nullptr;
bool s_PlayingInPass = false;
// Runs in a frame's first positions, so it sees the flag of the pass.
void FixedSlotInsideAPass()
{
    s_PlayingInPass = IsPlayingThisFrame();
    s_FixedSlot();
}
}

// Inside a frame (the play flag set) the fixed-step slot forwards; the per-frame slot always does.
TEST_F(AudioModuleLifeTest, TheSlotsForwardToThePublishedInterfaceDuringAFrame)
{
    AudioModuleInterface* saved = GetAudioModule();
    // A copy by value, as the accessor returns the live table. Clearing that table next leaves
    // PlayerLoop with just the functions installed by this test.
    const PlayerLoopSlots slots = GetPlayerLoopSlots();
    for (PlayerLoopFunction& slot : GetPlayerLoopSlots().loop)
        slot = nullptr;
    SetAudioModule(nullptr);
    AudioModuleInitialize();
    CountingAudioModule counting;
    // Swapped in after the initialise, so the counts rise only if the slots look the interface up
    // when they run and do not hold on to the object that was published first.
    SetAudioModule(&counting);
    s_FixedSlot = PlayerLoopSlot(kPlayerLoopAudioFixedUpdate);
    ASSERT_NE(nullptr, s_FixedSlot);
    // The one fixed update expected below is the call this wrapper makes from position 1.
    PlayerLoopSlot(1) = FixedSlotInsideAPass;
    PlayerLoop();
    EXPECT_TRUE(s_PlayingInPass);
    EXPECT_EQ(1, counting.fixedUpdates);
    EXPECT_EQ(1, counting.updates);
    // Without an interface the slots do nothing.
    SetAudioModule(nullptr);
    PlayerLoop();
    EXPECT_EQ(1, counting.fixedUpdates);
    EXPECT_EQ(1, counting.updates);
    GetPlayerLoopSlots() = slots;
    AudioModuleCleanup();
    SetAudioModule(saved);
}

// The manager's awake applies changed settings (here the output rate) to the running system; the
// three reserved operations leave everything as it was.
TEST_F(AudioModuleLifeTest, TheManagerAwakeAppliesItsSettingsAndTheReservedOperationsDoNothing)
{
    AudioModule module;
    DestroyManager();
    module.AwakeAudioManager(4);
    EXPECT_EQ(nullptr, GetAudioManagerIfExists()) << "the awake makes no manager";
    AudioManager& manager = StartManager(48000, 1024);
    EXPECT_EQ(48000u, module.GetOutputSampleRate());
    module.ReservedOperation0();
    module.ReservedOperation1();
    module.ReservedOperation2();
    EXPECT_EQ(48000u, module.GetOutputSampleRate());
    EXPECT_FALSE(module.IsAudioDisabled());
    // Written straight to the field; the awake that follows has to carry it to the output, taking
    // the reported rate from 48000 to 44100.
    manager.m_SampleRate = 44100;
    module.AwakeAudioManager(4);
    EXPECT_EQ(44100u, module.GetOutputSampleRate());
}
