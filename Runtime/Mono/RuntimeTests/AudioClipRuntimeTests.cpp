// Script clips against the real latest runtime: KavriEngine.AudioClip.Create of
// "KavriEngine.AudioModule.dll" with readers of the fixtures, on an AudioManager whose manual
// output the test steps: a sample read once at creation, a stream read on the thread that mixes
// (attached to the runtime for the call), position changes handed to the script, and a reader
// that throws, which leaves the kit's buffer as it was.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioMixerTestSupport.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbPresets.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/MovieTexture.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/WebCamTexture.h"
#include "Tools/DataWriter/AudioData.h"
#include "Tools/DataWriter/MovieData.h"
#include "Runtime/Bindings/TextureBindings.h"
#include "Tools/AudioCheck/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Managed audio calls run here on a live Mono runtime, and their effects are checked on the native
// objects, in the mixed samples or in the log. Three fixtures build on one another: the first
// loads the module image and starts the audio manager, the second adds a hand-driven clock and the
// module's interface, and the third adds mixers and calls to managed methods by name. Tear-down
// runs in the reverse order, so objects go before the system they use. The runtime, the managed
// static counters and the clock outlive a single test, which is why several checks compare a count
// before and after an action.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
MonoClass* Fixtures()
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Audio", "AudioFixtures");
}

// Statics belong to a class within a domain, so the read goes through the class's vtable in the
// current domain. The runtime copies the field's own size into the buffer, so the field must be a
// 32-bit integer; a wider one would write past value. The field is looked up by name and has to
// exist.
int32_t StaticInt(const char* field)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClassField* found = runtime.Table().mono_class_get_field_from_name(Fixtures(), field);
    int32_t value = 0;
    MonoVTable* table = runtime.Table().mono_class_vtable(runtime.GetDomain(), Fixtures());
    runtime.Table().mono_field_static_get_value(table, found, &value);
    return value;
}

// Arguments follow Mono's invoke convention: a value type is passed as a pointer to its value, a
// reference type as the object pointer itself. The method is found by name and argument count, so
// the vector's size has to match the parameters. An exception is recorded as a test failure
// without stopping the test, so a caller that needs the result must check it.
MonoObject* CallFixture(const char* method, std::vector<void*> arguments)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string failure;
    MonoObject* result = runtime.Invoke(runtime.FindMethod(Fixtures(), method, int(arguments.size())), nullptr, arguments.data(), &failure);
    EXPECT_TRUE(failure.empty()) << method << ": " << failure;
    return result;
}

class AudioClipRuntimeTest : public AudioTest::AudioManagerTest
{
protected:
    // The runtime check comes before anything is built. If SetUp is left there, m_Manager is still
    // null, and both TearDown and the derived SetUp take that as the sign that there is nothing to
    // add or undo.
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        AudioTest::AudioManagerTest::SetUp();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The harness starts the runtime itself, without the module list: the module names its
        // classes and registers its calls here (with the core's curves, which audio calls hand out).
        static const bool registered = (RegisterAudioModule(), RegisterAudioBindings(), RegisterGradientBindings(), RegisterTextureBindings(), true);
        (void)registered;
        m_Manager = CreateFixtureScriptManager();
        // The image is opened once and kept for the whole process, while the script manager is new
        // for each test. If opening fails, the pointer stays null and the next test tries again.
        static MonoImage* s_ModuleImage = nullptr;
        if (s_ModuleImage == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_AUDIO_MODULE);
            ASSERT_NE(nullptr, assembly);
            s_ModuleImage = runtime.Table().mono_assembly_get_image(assembly);
        }
        // Slot 2 of the fixture image table is the audio module for the rest of the file:
        // ModuleClass looks its classes up there. The name and the image are parallel entries, and
        // both have to be in place before the type tables are rebuilt from the table.
        GetFixtureImageTable().names[2] = EngineString("KavriEngine.AudioModule.dll");
        GetFixtureImageTable().images[2] = s_ModuleImage;
        m_Manager->RebuildTypeTables();
        // The class cache may still come from an earlier test's manager, so it is dropped before
        // the two checks below, whose first access fills it again. A reader or position callback
        // that is not found ends SetUp here, before the audio manager starts.
        InvalidateAudioScriptingClasses();
        ASSERT_NE(nullptr, GetAudioScriptingClasses().invokePCMReaderCallback);
        ASSERT_NE(nullptr, GetAudioScriptingClasses().invokePCMSetPositionCallback);
        // The later numbers rest on these two: 48000 frames a second in blocks of 1024 frames,
        // about 21.3 ms each. With stereo output, Step(4) returns 4 * 1024 * 2 = 8192 interleaved
        // floats.
        StartManager(48000, 1024);
        CallFixture("Reset", {});
    }
    // The audio side is taken down while the script manager still exists, the reverse of SetUp.
    // Derived fixtures remove their own objects first and call this last.
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        AudioTest::AudioManagerTest::TearDown();
        DestroyFixtureScriptManager(m_Manager);
    }

    // The numbers and flags are passed as pointers to locals, and the flags are single bytes
    // because that is the size of a managed bool. The result is null when the managed call fails
    // or its object has no native half. Otherwise the clip also goes into the base fixture's
    // m_Objects, so a test does not keep track of it itself.
    AudioClip* MakeClip(const char* name, int32_t length, int32_t frequency, bool stream, bool throwing)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        uint8_t streamFlag = stream ? 1 : 0;
        uint8_t throwFlag = throwing ? 1 : 0;
        MonoObject* managed = CallFixture("Create", {runtime.NewString(name), &length, &frequency, &streamFlag, &throwFlag});
        Object* native = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        if (native != nullptr)
            m_Objects.push_back(native);
        return static_cast<AudioClip*>(native);
    }

    MonoManager* m_Manager = nullptr;
};

TEST_F(AudioClipRuntimeTest, ASampleClipReadsItsReaderOnceAtCreation)
{
    AudioClip* clip = MakeClip("ramp", 4800, 48000, false, false);
    ASSERT_NE(nullptr, clip);
    EXPECT_STREQ("ramp", clip->GetName());
    // The test asks for at least one call and not exactly one, since the kit may fetch the 4800
    // samples in several pieces. What matters later is that the count does not grow.
    EXPECT_GE(StaticInt("readerCalls"), 1);
    EXPECT_EQ(4800u, clip->GetSampleCount());
    EXPECT_EQ(1, clip->GetChannelCount());
    std::vector<float> samples(4800);
    ASSERT_TRUE(clip->GetData(samples.data(), 4800, 0));
    // The expected ramp repeats every 1000 samples and runs on through the whole clip: sample 999
    // is 0.999, sample 1000 is 0 again and sample 1500 is 0.5. A reader restarted at a wrong place
    // between two pieces would break the pattern.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(float(i % 1000) / 1000.0f, samples[i]) << i;
    const int calls = StaticInt("readerCalls");
    // Playing the sample does not ask the reader again.
    SoundChannel channel = clip->CreateChannel(false, 0, 0);
    ASSERT_TRUE(channel.IsValid());
    Step(2);
    EXPECT_EQ(calls, StaticInt("readerCalls"));
}

// The clip is ten seconds long (480000 / 48000) and the test mixes eight blocks, 8192 frames, so
// the stream cannot run out during the check.
TEST_F(AudioClipRuntimeTest, AStreamIsReadOnTheMixingThreadAndHearsPositionChanges)
{
    AudioClip* clip = MakeClip("stream", 480000, 48000, true, false);
    ASSERT_NE(nullptr, clip);
    SoundChannel channel = clip->CreateChannel(false, 0, 0);
    ASSERT_TRUE(channel.IsValid());
    const int mainThread = *static_cast<int32_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(CallFixture("CurrentThread", {})));
    // The count is taken after the channel is made, because creating the clip or the channel may
    // already have read ahead. A later increase can then come only from the mixing below.
    const int readsBefore = StaticInt("readerCalls");
    std::vector<float> mix;
    // The mixing thread is not the main thread: the callback attaches it to the runtime.
    std::thread mixer([&mix] { mix = Step(8); });
    // The join has to come before mix and the fixture's statics are read: the other thread writes
    // both, and joining is what orders those writes before the reads here.
    mixer.join();
    EXPECT_GT(StaticInt("readerCalls"), readsBefore);
    EXPECT_NE(0, StaticInt("readerThread"));
    EXPECT_NE(mainThread, StaticInt("readerThread"));
    // A rising call count alone would not show that the script's samples reached the output, so
    // the mix must also contain something clearly louder than silence.
    float peak = 0.0f;
    for (float value : mix)
        peak = std::max(peak, std::fabs(value));
    EXPECT_GT(peak, 0.1f);
    // No block is mixed between the seek and the two checks after it, so the position callback has
    // to have run by the time SetPositionPCM returns. The script must receive the same sample
    // position that was passed, 12345.
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(12345));
    EXPECT_GE(StaticInt("positionCalls"), 1);
    EXPECT_EQ(12345, StaticInt("lastPosition"));
    channel->Stop();
}

TEST_F(AudioClipRuntimeTest, AReaderThatThrowsLeavesTheBufferAsItWas)
{
    // The capture is opened before the clip is made because a sample clip calls its reader during
    // creation, and that is when the exception is logged.
    LogTestCapture capture;
    AudioClip* clip = MakeClip("throws", 2000, 48000, false, true);
    ASSERT_NE(nullptr, clip);
    EXPECT_GE(StaticInt("readerCalls"), 1);
    // The array starts at 1.0, so the zeros found afterwards must have been copied out by GetData;
    // an untouched array would fail the loop below.
    std::vector<float> samples(2000, 1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 2000, 0));
    for (float value : samples)
        ASSERT_EQ(0.0f, value);
    bool reported = false;
    for (const std::string& text : capture.ListenedTexts())
        reported = reported || text.find("the reader failed") != std::string::npos;
    EXPECT_TRUE(reported);
}

// This is the clock of the filter fixture, in seconds, moved forward by hand. It is not reset
// between tests, so time does not run backwards for a later one. Together with a sleep that
// returns at once, it makes frame timing independent of the machine's speed.
double s_FilterNow = 50.0;
double FilterNow() { return s_FilterNow; }
void FilterSleep(double) {}
bool FilterHuman() { return false; }

// The same read as StaticInt on another managed class, with the same need for a 32-bit field. The
// Reset call in SetUp goes to AudioFixtures and not to this class, so a test should compare a
// count with its earlier value rather than with zero.
int32_t FilterStatic(const char* field)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClass* klass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Audio", "FilterFixture");
    MonoClassField* found = runtime.Table().mono_class_get_field_from_name(klass, field);
    int32_t value = 0;
    runtime.Table().mono_field_static_get_value(runtime.Table().mono_class_vtable(runtime.GetDomain(), klass), found, &value);
    return value;
}

// Sources at game objects on top of the script clips' set-up, with the audio module's interface
// installed (behaviours reach their script filters through it).
class AudioFilterRuntimeTest : public AudioClipRuntimeTest
{
protected:
    // A failed assertion in the base SetUp leaves that function only, so this one has to look for
    // it and stop by itself. m_Time then stays null, and TearDown skips the module clean-up that
    // would have no matching start.
    void SetUp() override
    {
        AudioClipRuntimeTest::SetUp();
        if (m_Manager == nullptr || HasFatalFailure())
            return;
        m_Time = AudioTest::StartAudioSourceEngine(TimeManagerClock{FilterNow, FilterSleep, FilterHuman});
        AudioModuleInitialize();
    }
    // The game object goes first, while the module's interface and the audio manager its
    // components use are still there. Then the module is cleaned up before the source engine
    // stops, the reverse of the order in SetUp. A null m_Time means that neither was started.
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectImmediate(m_GameObject, true);
        if (m_Time != nullptr)
        {
            AudioModuleCleanup();
            AudioTest::StopAudioSourceEngine(m_Time);
        }
        AudioClipRuntimeTest::TearDown();
    }
    // A speaker with a source and a behaviour of the filter fixture after it.
    AudioSource* MakeSpeaker()
    {
        m_GameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
        m_GameObject->SetName("Speaker");
        AddComponent(*m_GameObject, &kTypeRecordTransform, nullptr, nullptr);
        m_GameObject->Activate();
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*m_GameObject, AudioSource::GetTypeRecord(), nullptr, nullptr));
        // The source is added to a game object that is already active, so it may have acted on its
        // default settings by now. Clearing the flag and stopping it gives the test an idle source
        // that plays only when told to.
        source->SetPlayOnAwake(false);
        source->Stop(true);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* klass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Audio", "FilterFixture");
        EXPECT_NE(nullptr, klass);
        // The behaviour is put together by hand, and the order counts: the script cache tells it
        // which class it is, the managed instance is made from that class, and only then does it
        // join the active game object, so it enters the scene with its script in place.
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        m_GameObject->AddComponentInternal(behaviour);
        // A plain pointer for the tests' use. The game object holds the component, and TearDown
        // destroys both together, so it is not deleted separately.
        m_Behaviour = behaviour;
        return source;
    }

    TimeManager* m_Time = nullptr;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};

// The source has no clip. What makes it play is the behaviour's script filter, which takes the
// place of the sound, so the source must have that filter's unit before Play is called.
TEST_F(AudioFilterRuntimeTest, AScriptFilterPlayedAsGeneratorRunsOnTheMixingThread)
{
    AudioSource* source = MakeSpeaker();
    ASSERT_NE(nullptr, m_Behaviour->GetAudioFilterDSP()) << "the behaviour has a script filter";
    source->Play(0.0);
    // Time has to advance, here by 20 ms, before the time manager and the audio frame are updated,
    // so that the started source is handled in a frame of its own before the mixing begins.
    s_FilterNow += 0.02;
    m_Time->Update();
    Frame();
    ASSERT_TRUE(source->IsPlaying());
    const int mainThread = *static_cast<int32_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(CallFixture("CurrentThread", {})));
    const int callsBefore = FilterStatic("calls");
    std::vector<float> mix;
    // The mixing thread is not the main thread: the filter's callback attaches it to the runtime.
    std::thread mixer([&mix] { mix = Step(4); });
    mixer.join();
    // Four blocks are mixed and at least three calls are asked for, which leaves room for one
    // block in which the filter does not run.
    EXPECT_GE(FilterStatic("calls") - callsBefore, 3);
    EXPECT_NE(mainThread, FilterStatic("thread"));
    EXPECT_EQ(2, FilterStatic("lastChannels"));
    // The length given to the script counts floats over both channels and not frames: 1024 frames
    // of stereo make 2048.
    EXPECT_EQ(2 * 1024, FilterStatic("lastLength"));
    // The generator's input is silence: every sample the script wrote is a quarter, heard as it
    // is by a 2D source at full volume.
    ASSERT_EQ(size_t(4 * 1024 * 2), mix.size());
    // The loop starts at index 4096, which is two blocks of 1024 stereo frames, and so checks the
    // last two of the four blocks. Whatever happens at the start of playback stays out of the
    // exact comparison.
    for (size_t i = 2 * 1024 * 2; i < mix.size(); ++i)
        ASSERT_NEAR(0.25f, mix[i], 1e-6f) << i;
    // Bypassed (the behaviour switched off), the unit writes nothing more.
    m_Behaviour->SetEnabled(false);
    // The count is read after the behaviour is disabled. Two more blocks are then mixed on another
    // thread, and even one further call would change it.
    const int callsOff = FilterStatic("calls");
    std::thread quiet([] { Step(2); });
    quiet.join();
    EXPECT_EQ(callsOff, FilterStatic("calls"));
    source->Stop(true);
}

// The scripting surface of sources and mixers, called through the module's managed classes on
// the real runtime: a source routed into a mixer group and the snapshots it hears, the checks and
// messages of the calls, and the object check of every call on an object without its native half.
class AudioMixerScriptingRuntimeTest : public AudioFilterRuntimeTest
{
protected:
    void TearDown() override
    {
        // The mixer goes first: its graph hangs below the manager's groups.
        for (AudioMixer* mixer : m_Mixers)
            DeleteObject(mixer);
        // Besides the mixers' groups and snapshots, tests put the clips, movies and cameras they
        // make themselves into this list. They are deleted here, before the base TearDown destroys
        // the game object and stops the audio manager.
        for (Object* object : m_MixerObjects)
            DeleteObject(object);
        AudioFilterRuntimeTest::TearDown();
    }
    // The graph behind the tests has a Music group with a Voice group below it, the snapshots
    // Normal and Quiet, and the exposed parameter MusicVolume. The list of groups is dropped on
    // return; the objects themselves are kept in m_MixerObjects for the tear-down.
    AudioMixer* MakeMixer(const char* name)
    {
        std::vector<AudioMixerGroup*> groups;
        AudioMixer* mixer = AudioMixerTestSupport::MakeMixer(name, AudioMixerTestSupport::MusicGraph(), m_MixerObjects, groups);
        m_Mixers.push_back(mixer);
        return mixer;
    }
    // Builds what MakeSpeaker builds without the behaviour, so m_Behaviour stays null. Call it
    // once per test: m_GameObject holds a single object, and TearDown destroys the one stored
    // there.
    AudioSource* MakeSource()
    {
        m_GameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
        m_GameObject->SetName("Speaker");
        AddComponent(*m_GameObject, &kTypeRecordTransform, nullptr, nullptr);
        m_GameObject->Activate();
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*m_GameObject, AudioSource::GetTypeRecord(), nullptr, nullptr));
        source->SetPlayOnAwake(false);
        source->Stop(true);
        return source;
    }
    // A missing class is recorded as a failure and null is returned, so the test goes on. A caller
    // that uses the class directly should assert on it first.
    static MonoClass* ModuleClass(const char* nameSpace, const char* name)
    {
        MonoClass* klass = MonoTestRuntime::Get().FindClass(GetFixtureImageTable().images[2], nameSpace, name);
        EXPECT_NE(nullptr, klass) << name;
        return klass;
    }
    // Calls the managed method on the target; the exception's description lands in `failure`.
    static MonoObject* Call(MonoObject* target, const char* nameSpace, const char* klass, const char* method, std::vector<void*> arguments,
        std::string* failure = nullptr)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The lookup uses the name and the argument count, without the argument types, so two
        // overloads with the same count are not told apart. Constructors can be reached too, under
        // the name .ctor.
        MonoMethod* found = runtime.FindMethod(ModuleClass(nameSpace, klass), method, int(arguments.size()));
        EXPECT_NE(nullptr, found) << klass << "." << method;
        if (found == nullptr)
            return nullptr;
        std::string own;
        MonoObject* result = runtime.Invoke(found, target, arguments.data(), failure != nullptr ? failure : &own);
        // Passing a failure string means that the caller expects, or wants to inspect, an
        // exception, so nothing is checked here. Without one, an exception fails the test and its
        // text is shown with the method's name.
        EXPECT_TRUE(failure != nullptr || own.empty()) << klass << "." << method << ": " << own;
        return result;
    }
    // Unboxing gives the address of the raw value, and the cast does not check the type. The
    // managed method must really return this type, and the box must not be null: a void method or
    // a thrown exception leaves nothing to read.
    static float Float(MonoObject* boxed) { return *static_cast<float*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)); }
    static int32_t Int(MonoObject* boxed) { return *static_cast<int32_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)); }
    // The vector holds interleaved stereo, so halving its size gives the number of frames: the
    // 16384 floats of Step(8) are 8192 frames. One channel is measured.
    static double LevelDB(const std::vector<float>& mix)
    {
        return AudioMeasure::Decibels(AudioMeasure::RootMeanSquare(mix, 2, 0, 0, mix.size() / 2));
    }
    // The frame passes changed settings on to the kit. Four blocks, about 85 ms, are then mixed
    // and thrown away so that volume ramps can settle, and the level is taken over the next eight,
    // about 171 ms. Measuring at once would mix the old level into the new one.
    double FrameThenLevel()
    {
        Frame();
        Step(4);
        return LevelDB(Step(8));
    }

    // Mixers are kept apart from the objects they are built of, because TearDown has to delete the
    // mixers before the rest.
    std::vector<AudioMixer*> m_Mixers;
    std::vector<Object*> m_MixerObjects;
};

TEST_F(AudioMixerScriptingRuntimeTest, AScriptRoutesASourceThroughAMixerGroupAndSwitchesItsSnapshot)
{
    AudioMixer* mixer = MakeMixer("Mixer");
    AudioSource* source = MakeSource();
    AudioClip* clip = MakeClip("ramp", 48000 * 4, 48000, false, false);
    ASSERT_NE(nullptr, clip);
    MonoObject* managedSource = GetOrCreateScriptingWrapper(source);
    MonoObject* managedMixer = GetOrCreateScriptingWrapper(mixer);
    Call(managedSource, "KavriEngine", "AudioSource", "set_clip", {GetOrCreateScriptingWrapper(clip)});
    uint8_t on = 1;
    Call(managedSource, "KavriEngine", "AudioSource", "set_loop", {&on});
    // A spatial blend of 0 makes the source 2D, so its level does not depend on where the game
    // object or a listener stands. The comparisons in decibels below need that.
    float blend = 0.0f;
    Call(managedSource, "KavriEngine", "AudioSource", "set_spatialBlend", {&blend});
    Call(managedSource, "KavriEngine", "AudioSource", "Play", {});
    EXPECT_EQ(1, *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(Call(managedSource, "KavriEngine", "AudioSource", "get_isPlaying", {}))));
    // This is the level without a mixer group, and the later expectations are relative to it. The
    // lower limit on the next line keeps silence from passing as a reference.
    const double reference = FrameThenLevel();
    EXPECT_GT(reference, -30.0);

    // source.outputAudioMixerGroup = mixer.FindMatchingGroups("Music")[0]
    MonoObject* groups = Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindMatchingGroups", {MonoTestRuntime::Get().NewString("Music")});
    ASSERT_NE(nullptr, groups);
    ASSERT_EQ(2u, GetManagedArrayLength(groups)) << "Music and the Voice group below it";
    // The array holds object references, so its elements are pointer-sized and the slot has to be
    // read once more to get the object. Music comes first in the result, before the group below
    // it.
    MonoObject* music = *static_cast<MonoObject**>(GetManagedArrayElementAddress(groups, 0, int(sizeof(void*))));
    Call(managedSource, "KavriEngine", "AudioSource", "set_outputAudioMixerGroup", {music});
    // Comparing pointers is a valid test of identity here: a native object keeps one managed
    // wrapper, and the Boehm collector of this runtime does not move objects.
    EXPECT_EQ(music, Call(managedSource, "KavriEngine", "AudioSource", "get_outputAudioMixerGroup", {}));
    EXPECT_EQ(managedMixer, Call(music, "KavriEngine.Audio", "AudioMixerGroup", "get_audioMixer", {}));
    // A drop of 6.02 dB is a gain of one half, as 20 * log10(0.5) = -6.02. The Quiet snapshot
    // further down gives -12.04 dB, a gain of one quarter. Half a decibel of tolerance keeps the
    // two well apart.
    EXPECT_NEAR(reference - 6.02, FrameThenLevel(), 0.5) << "the start snapshot, Normal";

    // mixer.FindSnapshot("Quiet").TransitionTo(0)
    MonoObject* quiet = Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindSnapshot", {MonoTestRuntime::Get().NewString("Quiet")});
    ASSERT_NE(nullptr, quiet);
    EXPECT_EQ(managedMixer, Call(quiet, "KavriEngine.Audio", "AudioMixerSnapshot", "get_audioMixer", {}));
    // A transition time of zero seconds makes the switch take effect with the next update, so the
    // measurement does not fall in the middle of a blend.
    float now = 0.0f;
    Call(quiet, "KavriEngine.Audio", "AudioMixerSnapshot", "TransitionTo", {&now});
    EXPECT_NEAR(reference - 12.04, FrameThenLevel(), 0.5);
    EXPECT_EQ(nullptr, Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindSnapshot", {MonoTestRuntime::Get().NewString("quiet")}))
        << "names are matched case by case";

    // Exposed parameters: an override wins over the snapshot until cleared.
    float silent = -80.0f;
    EXPECT_EQ(1, *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(
                     Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "SetFloat", {MonoTestRuntime::Get().NewString("MusicVolume"), &silent}))));
    // The limit is stricter than the number set. The ramp has an RMS of about 0.577, or -4.8 dB,
    // so a plain cut by 80 dB would leave roughly -85 dB. Staying below -100 dB requires that -80
    // is treated as silence.
    EXPECT_LT(FrameThenLevel(), -100.0);
    // The variable starts at 1.0 so that a GetFloat that writes nothing would show up in the
    // comparison.
    float read = 1.0f;
    Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "GetFloat", {MonoTestRuntime::Get().NewString("MusicVolume"), &read});
    EXPECT_EQ(-80.0f, read);
    Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "ClearFloat", {MonoTestRuntime::Get().NewString("MusicVolume")});
    // Clearing the override returns the parameter to the snapshot still in force, which is Quiet,
    // and so to -12.04 dB and not to the start snapshot's -6.02.
    EXPECT_NEAR(reference - 12.04, FrameThenLevel(), 0.5);
    {
        LogTestCapture capture;
        Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "SetFloat", {MonoTestRuntime::Get().NewString("Missing"), &silent});
        bool warned = false;
        for (const std::string& text : capture.ListenedTexts())
            warned = warned || text.find("Exposed name does not exist: Missing") != std::string::npos;
        EXPECT_TRUE(warned);
    }
    // Back on the master group the source is heard at its own level again.
    Call(managedSource, "KavriEngine", "AudioSource", "set_outputAudioMixerGroup", {nullptr});
    // The source stores its group as a reference that reads 0 when there is none, and the managed
    // getter turns that into null.
    EXPECT_EQ(0, source->GetOutputAudioMixerGroup());
    EXPECT_EQ(nullptr, Call(managedSource, "KavriEngine", "AudioSource", "get_outputAudioMixerGroup", {}));
    Call(managedSource, "KavriEngine", "AudioSource", "Stop", {});
}

TEST_F(AudioMixerScriptingRuntimeTest, SnapshotBlendsCheckTheirSnapshotsAndWeightsBeforeAnythingMoves)
{
    AudioMixer* mixer = MakeMixer("Mixer");
    AudioMixer* other = MakeMixer("Other");
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClass* snapshotClass = ModuleClass("KavriEngine.Audio", "AudioMixerSnapshot");
    MonoClass* single = runtime.Table().mono_get_single_class();
    // Object references are stored through StoreManagedReference so that the collector learns of
    // the write. The weights below are plain floats with nothing to track, so they are written
    // directly into their 4-byte slots.
    auto snapshots = [&](std::vector<MonoObject*> items) {
        MonoArray* array = runtime.Table().mono_array_new(runtime.GetDomain(), snapshotClass, items.size());
        for (size_t i = 0; i < items.size(); ++i)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))), items[i]);
        return array;
    };
    auto weights = [&](std::vector<float> items) {
        MonoArray* array = runtime.Table().mono_array_new(runtime.GetDomain(), single, items.size());
        for (size_t i = 0; i < items.size(); ++i)
            *static_cast<float*>(GetManagedArrayElementAddress(array, uint32_t(i), 4)) = items[i];
        return array;
    };
    MonoObject* normal = GetOrCreateScriptingWrapper(mixer->FindSnapshot("Normal").Get());
    MonoObject* quiet = GetOrCreateScriptingWrapper(mixer->FindSnapshot("Quiet").Get());
    // The foreign snapshot has the same name as one in the first mixer. A check by name would
    // accept it; the expected refusal needs a check of the mixer it belongs to.
    MonoObject* foreign = GetOrCreateScriptingWrapper(other->FindSnapshot("Quiet").Get());
    float time = 0.0f;
    struct Case
    {
        std::vector<MonoObject*> snapshots;
        std::vector<float> weights;
        const char* expected;
    };
    const Case cases[] = {
        {{normal, foreign}, {1.0f, 1.0f}, "Snapshot 'Quiet' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'Mixer'"},
        {{normal, nullptr}, {1.0f, 1.0f}, "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Mixer'"},
        {{normal, quiet}, {1.0f}, "Number of items in name and weight lists don't match!"},
    };
    // Each refused call must raise an ArgumentException and name the exact reason. The three cases
    // are a snapshot of another mixer, a null entry, and two snapshots with a single weight.
    for (const Case& c : cases)
    {
        std::string failure;
        Call(GetOrCreateScriptingWrapper(mixer), "KavriEngine.Audio", "AudioMixer", "TransitionToSnapshots", {snapshots(c.snapshots), weights(c.weights), &time},
            &failure);
        EXPECT_NE(std::string::npos, failure.find("ArgumentException")) << failure;
        EXPECT_NE(std::string::npos, failure.find(c.expected)) << failure;
    }
    // A valid blend reaches the runtime: half of each snapshot's Music volume.
    Call(GetOrCreateScriptingWrapper(mixer), "KavriEngine.Audio", "AudioMixer", "TransitionToSnapshots",
        {snapshots({normal, quiet}), weights({1.0f, 1.0f}), &time});
    // An update by zero seconds is enough to finish a transition of zero length, so the parameter
    // can be read without mixing any sound.
    mixer->Update(0.0f);
    float value = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    // Weights 1 and 1 count as one half each, and the blend is made in decibels: (-6.02 - 12.04) /
    // 2 = -9.03. Blending the gains 0.5 and 0.25 would give 0.375, or -8.52 dB, which the
    // tolerance of 0.01 rules out.
    EXPECT_NEAR(-9.03f, value, 0.01f);
}

TEST_F(AudioMixerScriptingRuntimeTest, SourcePropertiesKeepTheirRangesAndTheCallsSayWhatTheyIgnore)
{
    AudioSource* source = MakeSource();
    MonoObject* managed = GetOrCreateScriptingWrapper(source);
    struct Clamp
    {
        const char* property;
        float set;
        float read;
    };
    const Clamp floats[] = {
        {"volume", 2.0f, 1.0f}, {"volume", -1.0f, 0.0f}, {"panStereo", -3.0f, -1.0f}, {"spread", 400.0f, 360.0f},
        {"reverbZoneMix", 3.0f, 1.1f}, {"dopplerLevel", 9.0f, 5.0f}, {"spatialBlend", 2.0f, 1.0f}, {"minDistance", -4.0f, 0.0f},
    };
    // The accessor names are put together from the property, so volume becomes set_volume and
    // get_volume. Values outside a range come back as its nearest end, for example a spread of 400
    // as 360 and a reverb zone mix of 3 as 1.1.
    for (const Clamp& c : floats)
    {
        float value = c.set;
        Call(managed, "KavriEngine", "AudioSource", (std::string("set_") + c.property).c_str(), {&value});
        EXPECT_NEAR(c.read, Float(Call(managed, "KavriEngine", "AudioSource", (std::string("get_") + c.property).c_str(), {})), 1e-5f) << c.property;
    }
    // Priority has an integer range, and 300 is cut to its upper end, 256.
    int32_t priority = 300;
    Call(managed, "KavriEngine", "AudioSource", "set_priority", {&priority});
    EXPECT_EQ(256, Int(Call(managed, "KavriEngine", "AudioSource", "get_priority", {})));

    struct Said
    {
        const char* method;
        std::vector<float> argument;
        const char* text;
    };
    // A known pitch is set first. The infinite and NaN values tried below must be ignored, and
    // finding 1.5 again at the end shows that they were not stored.
    float pitch = 1.5f;
    Call(managed, "KavriEngine", "AudioSource", "set_pitch", {&pitch});
    const float inf = std::numeric_limits<float>::infinity();
    const Said said[] = {
        {"set_pitch", {inf}, "Attempt to set pitch to infinite value from script ignored!"},
        {"set_pitch", {-inf}, "Attempt to set pitch to infinite value from script ignored!"},
        {"set_pitch", {std::nanf("")}, "Attempt to set pitch to NaN value from script ignored!"},
        {"get_minVolume", {}, "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."},
        {"set_rolloffFactor", {1.0f}, "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead."},
    };
    for (const Said& s : said)
    {
        LogTestCapture capture;
        // The invoke takes pointers to values that are not const, so the case's argument is
        // copied. The pointers stay valid because the copy is not resized after they are taken. A
        // getter has an empty list, and the resulting count of 0 is what selects it.
        std::vector<float> argument = s.argument;
        std::vector<void*> arguments;
        for (float& value : argument)
            arguments.push_back(&value);
        Call(managed, "KavriEngine", "AudioSource", s.method, arguments);
        bool found = false;
        for (const std::string& text : capture.ListenedTexts())
            found = found || text.find(s.text) != std::string::npos;
        EXPECT_TRUE(found) << s.method << ": " << s.text;
    }
    EXPECT_EQ(1.5f, Float(Call(managed, "KavriEngine", "AudioSource", "get_pitch", {}))) << "the pitch stays";

    // Play(44100) is a delay of one second and warns; Play(0) does not.
    AudioClip* clip = MakeClip("ramp", 48000, 48000, false, false);
    Call(managed, "KavriEngine", "AudioSource", "set_clip", {GetOrCreateScriptingWrapper(clip)});
    for (uint64_t delay : {uint64_t(0), uint64_t(44100)})
    {
        LogTestCapture capture;
        Call(managed, "KavriEngine", "AudioSource", "Play", {&delay});
        bool warned = false;
        for (const std::string& text : capture.ListenedTexts())
            warned = warned || text.find("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!") != std::string::npos;
        EXPECT_EQ(delay != 0, warned) << delay;
        if (delay != 0)
        {
            // The argument counts samples at 44100 Hz whatever the clip's rate is: at this clip's
            // 48000 the delay would be 0.919 s and not 1. A relative delay is kept with a negative
            // sign, hence -1.
            EXPECT_NEAR(-1.0, source->GetScheduledDelay(), 1e-9);
        }
        Call(managed, "KavriEngine", "AudioSource", "Stop", {});
    }
    // A one-shot of a destroyed clip plays nothing and raises nothing.
    MonoObject* dead = GetOrCreateScriptingWrapper(clip);
    // The managed wrapper was fetched before the native clip is deleted and lives on without it.
    // That is the state a script is in when it still holds a destroyed clip.
    DeleteObject(clip);
    float scale = 1.0f;
    Call(managed, "KavriEngine", "AudioSource", "PlayOneShotHelper", {dead, &scale});
    EXPECT_EQ(0u, size_t(source->GetOneShots().Size()));
}

// Every call of the source, mixer, filter and reverb zone classes on a managed object that has no native object raises
// the null-object exception; the dropped properties only report.
TEST_F(AudioMixerScriptingRuntimeTest, EveryCallOnAnObjectWithoutItsNativeHalfRaisesTheNullObjectException)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    const struct
    {
        const char* nameSpace;
        const char* name;
    } classes[] = {{"KavriEngine", "AudioSource"}, {"KavriEngine.Audio", "AudioMixer"}, {"KavriEngine.Audio", "AudioMixerGroup"},
        {"KavriEngine.Audio", "AudioMixerSnapshot"}, {"KavriEngine", "AudioLowPassFilter"}, {"KavriEngine", "AudioHighPassFilter"},
        {"KavriEngine", "AudioEchoFilter"}, {"KavriEngine", "AudioChorusFilter"}, {"KavriEngine", "AudioDistortionFilter"},
        {"KavriEngine", "AudioReverbFilter"}, {"KavriEngine", "AudioReverbZone"}, {"KavriEngine", "MovieTexture"},
        {"KavriEngine", "WebCamTexture"}};
    // Calls that report and go on, and the camera list, which needs no texture.
    const std::string reports[] = {"minVolume", "maxVolume", "rolloffFactor", "devices"};
    // Counts the methods tried over all the classes, so that a listing that returned no methods at
    // all would not pass as success.
    int checked = 0;
    for (const auto& c : classes)
    {
        MonoClass* klass = ModuleClass(c.nameSpace, c.name);
        ASSERT_NE(nullptr, klass);
        // mono_object_new allocates a zeroed object without running a constructor, so no native
        // object is made for it. Constructors are left out of the loop below for the same reason:
        // running one could give the object its native half.
        MonoObject* orphan = runtime.Table().mono_object_new(runtime.GetDomain(), klass);
        void* iterator = nullptr;
        // The iterator starts at null and the runtime advances it until the list ends. It lists
        // the methods that the class itself declares, so inherited ones are not tried here.
        while (MonoMethod* method = runtime.Table().mono_class_get_methods(klass, &iterator))
        {
            const std::string name = runtime.Table().mono_method_get_name(method);
            if (name == ".ctor" || name == ".cctor")
                continue;
            bool reportsOnly = false;
            // A name is matched against both accessors, for example get_minVolume and
            // set_minVolume. These must finish without an exception, while the other methods have
            // to raise one.
            for (const std::string& r : reports)
                reportsOnly = reportsOnly || name == "get_" + r || name == "set_" + r;
            MonoMethodSignature* signature = runtime.Table().mono_method_signature(method);
            const bool instance = runtime.Table().mono_signature_is_instance(signature) != 0;
            // Value arguments are zero; reference arguments (and a static call's self) are null.
            alignas(16) uint8_t zero[8][16] = {};
            std::vector<void*> arguments;
            void* parameters = nullptr;
            while (MonoType* type = runtime.Table().mono_signature_get_params(signature, &parameters))
            {
                const int code = runtime.Table().mono_type_get_type(type);
                const bool reference = code == 0x0e || code == 0x12 || code == 0x1c || code == 0x1d || code == 0x15;
                // The argument is null for a reference type and otherwise points to a zeroed
                // 16-byte slot. There are eight slots, so a ninth argument shares the first one.
                // The block is declared inside the loop, so anything one method writes into it is
                // gone before the next call.
                arguments.push_back(reference ? nullptr : zero[arguments.size() % 8]);
            }
            LogTestCapture capture;
            std::string failure;
            // An instance method gets the orphan as its target. A static one gets no target, and
            // its first argument, the object itself, is already null from the loop above; both
            // routes must end in the same exception.
            runtime.Invoke(method, instance ? static_cast<void*>(orphan) : nullptr, arguments.data(), &failure);
            if (reportsOnly)
                EXPECT_TRUE(failure.empty()) << c.name << "." << name << ": " << failure;
            else
                EXPECT_NE(std::string::npos, failure.find("NullReferenceException")) << c.name << "." << name << ": " << failure;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(AudioMixerScriptingRuntimeTest, ClipDataCallsCheckTheirOffsetsAndArrays)
{
    AudioClip* clip = MakeClip("ramp", 4800, 48000, false, false);
    ASSERT_NE(nullptr, clip);
    MonoObject* managed = GetOrCreateScriptingWrapper(clip);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    // Makes a managed float array with one value throughout, so that a test can tell by the value
    // whether, and where, data was copied.
    auto floats = [&](size_t count, float value) {
        MonoArray* array = runtime.Table().mono_array_new(runtime.GetDomain(), runtime.Table().mono_get_single_class(), count);
        for (size_t i = 0; i < count; ++i)
            *static_cast<float*>(GetManagedArrayElementAddress(array, uint32_t(i), 4)) = value;
        return array;
    };
    struct Case
    {
        size_t length;
        int32_t offset;
        const char* raised;
    };
    // Valid offsets of a 4800-sample clip run from 0 to 4799, so -1 and 4800 lie just outside on
    // either side. An empty array is refused even at a valid offset. In the last case four samples
    // at 4796 fill 4796 to 4799 exactly.
    const Case cases[] = {
        {4, -1, "AudioClip.SetData failed; invalid offsetSamples"},
        {4, 4800, "AudioClip.SetData failed; invalid offsetSamples"},
        {0, 0, "AudioClip.SetData failed; invalid data"},
        {4, 4796, nullptr},
    };
    for (const Case& c : cases)
    {
        std::string failure;
        int32_t offset = c.offset;
        Call(managed, "KavriEngine", "AudioClip", "SetData", {floats(c.length, 0.75f), &offset}, &failure);
        if (c.raised == nullptr)
            EXPECT_TRUE(failure.empty()) << failure;
        else
            EXPECT_NE(std::string::npos, failure.find(c.raised)) << c.offset << ": " << failure;
    }
    std::vector<float> back(4);
    ASSERT_TRUE(clip->GetData(back.data(), 4, 4796));
    EXPECT_EQ(std::vector<float>(4, 0.75f), back) << "the valid write landed at the end";
    // Reading at or past the end copies nothing and answers false.
    MonoArray* untouched = floats(4, -2.0f);
    int32_t end = 4800;
    MonoObject* read = Call(managed, "KavriEngine", "AudioClip", "GetData", {untouched, &end});
    EXPECT_EQ(0, *static_cast<uint8_t*>(runtime.Table().mono_object_unbox(read)));
    EXPECT_EQ(-2.0f, *static_cast<float*>(GetManagedArrayElementAddress(untouched, 3, 4)));
    // A clip made by a script (through Init_Internal) is loaded once its sound exists.
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(2, Int(Call(managed, "KavriEngine", "AudioClip", "GetLoadState_Internal", {}))) << "Loaded";
}

TEST_F(AudioMixerScriptingRuntimeTest, ListenerAndSettingsStaticsReachTheManager)
{
    AudioManager& manager = GetAudioManager();
    float half = 0.5f;
    Call(nullptr, "KavriEngine", "AudioListener", "set_volume", {&half});
    EXPECT_EQ(0.5f, manager.GetVolume());
    EXPECT_EQ(0.5f, Float(Call(nullptr, "KavriEngine", "AudioListener", "get_volume", {})));
    uint8_t on = 1;
    Call(nullptr, "KavriEngine", "AudioListener", "set_pause", {&on});
    EXPECT_TRUE(manager.GetPause());
    uint8_t off = 0;
    Call(nullptr, "KavriEngine", "AudioListener", "set_pause", {&off});
    EXPECT_FALSE(manager.GetPause());
    // The volume is put back to full, and the pause was lifted above, so the manager is at its
    // usual state again for the remaining checks.
    float full = 1.0f;
    Call(nullptr, "KavriEngine", "AudioListener", "set_volume", {&full});
    auto boolean = [](MonoObject* boxed) { return *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)) != 0; };
    EXPECT_FALSE(boolean(Call(nullptr, "KavriEngine", "AudioSettings", "get_kavriAudioDisabled", {})));
    // A boxed enum carries its underlying 32-bit integer, so the speaker mode can be read with Int
    // and compared with the native value.
    EXPECT_EQ(manager.GetActiveSpeakerMode(), Int(Call(nullptr, "KavriEngine", "AudioSettings", "get_speakerMode", {})));
    EXPECT_EQ(0, Int(Call(nullptr, "KavriEngine", "AudioSettings", "get_profilerCaptureFlags", {})));
}
}


// The filters and the reverb zone as a script sets them: filter values are stored as given (the
// echo delay in whole milliseconds, the low-pass cutoff inside its curve) and reach the unit; the
// zone clamps all its properties together and hands them to its kit reverb.
TEST_F(AudioMixerScriptingRuntimeTest, FilterAndReverbZonePropertiesReadBackStoredOrClampedAndReachTheKit)
{
    MakeSource();
    struct Component
    {
        const char* name;
        const TypeRecord* type;
        Object* native;
    };
    // The order of this table matters: further down components[1] is cast to the high-pass filter
    // and components[6] to the reverb zone. Add new entries at the end, or adjust those indices.
    Component components[] = {{"AudioLowPassFilter", AudioLowPassFilter::GetTypeRecord(), nullptr},
        {"AudioHighPassFilter", AudioHighPassFilter::GetTypeRecord(), nullptr}, {"AudioEchoFilter", AudioEchoFilter::GetTypeRecord(), nullptr},
        {"AudioChorusFilter", AudioChorusFilter::GetTypeRecord(), nullptr}, {"AudioDistortionFilter", AudioDistortionFilter::GetTypeRecord(), nullptr},
        {"AudioReverbFilter", AudioReverbFilter::GetTypeRecord(), nullptr}, {"AudioReverbZone", AudioReverbZone::GetTypeRecord(), nullptr}};
    for (Component& c : components)
    {
        c.native = AddComponent(*m_GameObject, c.type, nullptr, nullptr);
        ASSERT_NE(nullptr, c.native) << c.name;
    }
    // Finds a component's managed wrapper by class name. An unknown name gives null, and a call on
    // that would raise an exception instead of testing a property.
    auto managed = [&](const char* name) {
        for (const Component& c : components)
            if (std::string(c.name) == name)
                return GetOrCreateScriptingWrapper(c.native);
        return static_cast<MonoObject*>(nullptr);
    };
    struct FloatCase
    {
        const char* klass;
        const char* property;
        float set;
        float read;
    };
    // Some results are not plain clamps. The echo delay is kept as an unsigned whole number: 10.9
    // becomes 10, -3.5 becomes 0 and 1e12 stops at 4294967295. The chorus feedback reads 0
    // although 0.7 was set. The rows run in order on the same objects, and the zone's last values,
    // such as a maximum distance of 30, are used again below.
    const FloatCase floats[] = {
        {"AudioLowPassFilter", "cutoffFrequency", 50000.0f, 22000.0f},
        {"AudioLowPassFilter", "cutoffFrequency", 0.0f, 10.0f},
        {"AudioLowPassFilter", "cutoffFrequency", 5000.0f, 5000.0f},
        {"AudioLowPassFilter", "lowpassResonanceQ", 3.5f, 3.5f},
        {"AudioHighPassFilter", "cutoffFrequency", 30000.0f, 30000.0f},
        {"AudioEchoFilter", "delay", 10.9f, 10.0f},
        {"AudioEchoFilter", "delay", -3.5f, 0.0f},
        {"AudioEchoFilter", "delay", 1e12f, 4294967295.0f},
        {"AudioEchoFilter", "wetMix", 0.25f, 0.25f},
        {"AudioChorusFilter", "feedback", 0.7f, 0.0f},
        {"AudioChorusFilter", "depth", 0.3f, 0.3f},
        {"AudioDistortionFilter", "distortionLevel", 0.8f, 0.8f},
        {"AudioReverbZone", "decayTime", 50.0f, 20.0f},
        {"AudioReverbZone", "reflectionsDelay", -1.0f, 0.0f},
        {"AudioReverbZone", "HFReference", 10.0f, 1000.0f},
        {"AudioReverbZone", "LFReference", 5000.0f, 1000.0f},
        {"AudioReverbZone", "diffusion", 150.0f, 100.0f},
        {"AudioReverbZone", "reverbDelay", 0.05f, 0.05f},
        {"AudioReverbZone", "maxDistance", 30.0f, 30.0f},
        {"AudioReverbZone", "minDistance", -2.0f, 0.0f},
    };
    for (const FloatCase& c : floats)
    {
        float value = c.set;
        Call(managed(c.klass), "KavriEngine", c.klass, (std::string("set_") + c.property).c_str(), {&value});
        // The tolerance grows with the value because floats grow coarser: about 0.023 at 22000 and
        // about 4295 at 4294967295. The fixed 0.001 covers an expected value of zero.
        EXPECT_NEAR(c.read, Float(Call(managed(c.klass), "KavriEngine", c.klass, (std::string("get_") + c.property).c_str(), {})), c.read * 1e-6f + 1e-3f)
            << c.klass << "." << c.property << " = " << c.set;
    }
    struct IntCase
    {
        const char* property;
        int32_t set;
        int32_t read;
    };
    // The zone's integer levels are clamped at both ends: 5 drops to 0 and -20000 rises to -10000.
    // The last row, -500, lies inside its range and has to come back unchanged.
    const IntCase ints[] = {{"room", 5, 0}, {"roomHF", -20000, -10000}, {"reflections", 1500, 1000}, {"reverb", 3000, 2000}, {"reverb", -500, -500}};
    MonoObject* zone = managed("AudioReverbZone");
    for (const IntCase& c : ints)
    {
        int32_t value = c.set;
        Call(zone, "KavriEngine", "AudioReverbZone", (std::string("set_") + c.property).c_str(), {&value});
        EXPECT_EQ(c.read, Int(Call(zone, "KavriEngine", "AudioReverbZone", (std::string("get_") + c.property).c_str(), {}))) << c.property << " = " << c.set;
    }
    // A minimum above the maximum raises the maximum.
    float far = 45.0f;
    Call(zone, "KavriEngine", "AudioReverbZone", "set_minDistance", {&far});
    // The table above left a minimum of 0 and a maximum of 30. Setting the minimum to 45 keeps the
    // new value and pulls the maximum up to 45, so the zone does not end up with its inner
    // distance beyond its outer one.
    EXPECT_EQ(45.0f, Float(Call(zone, "KavriEngine", "AudioReverbZone", "get_maxDistance", {})));

    // The zone's kit reverb got the clamped distances and, with the user preset, its own values.
    AudioReverbZone* nativeZone = static_cast<AudioReverbZone*>(components[6].native);
    // The user preset is chosen before the room level is set, so that the values sent to the kit
    // are the zone's own and not those of a built-in preset.
    int32_t user = kReverbPresetUser;
    Call(zone, "KavriEngine", "AudioReverbZone", "set_reverbPreset", {&user});
    int32_t room = -300;
    Call(zone, "KavriEngine", "AudioReverbZone", "set_room", {&room});
    ASSERT_NE(nullptr, nativeZone->GetReverb()) << "audio runs, so the zone has its reverb";
    FMOD_VECTOR position{};
    float inner = 0.0f;
    float outer = 0.0f;
    // The kit's own object is asked here, which shows that the setters passed their values on and
    // did not just store them. Both distances are 45 after the raise above.
    ASSERT_EQ(FMOD_OK, nativeZone->GetReverb()->get3DAttributes(&position, &inner, &outer));
    EXPECT_EQ(45.0f, inner);
    EXPECT_EQ(45.0f, outer);
    FMOD_REVERB_PROPERTIES sent{};
    ASSERT_EQ(FMOD_OK, nativeZone->GetReverb()->getProperties(&sent));
    EXPECT_EQ(-300, sent.Room);
    // The 20 is what remains of the decay time of 50 from the table, after clamping. It shows that
    // choosing the user preset did not reset the values set earlier.
    EXPECT_EQ(20.0f, sent.DecayTime);
    // A built-in preset replaces the zone's values.
    int32_t room3 = 3;
    Call(zone, "KavriEngine", "AudioReverbZone", "set_reverbPreset", {&room3});
    EXPECT_EQ(3, Int(Call(zone, "KavriEngine", "AudioReverbZone", "get_reverbPreset", {})));
    // The expected value comes from the native preset table, so the test keeps holding if the
    // numbers of a preset are changed there.
    EXPECT_EQ(GetReverbPreset(3)->Room, Int(Call(zone, "KavriEngine", "AudioReverbZone", "get_room", {})));

    // The reverb filter: a built-in preset copies its values, a later setter keeps the preset.
    MonoObject* reverb = managed("AudioReverbFilter");
    Call(reverb, "KavriEngine", "AudioReverbFilter", "set_reverbPreset", {&room3});
    // The preset holds this level as an integer and the filter as a float, hence the cast before
    // the exact comparison.
    EXPECT_EQ(float(GetReverbPreset(3)->RoomHF), Float(Call(reverb, "KavriEngine", "AudioReverbFilter", "get_roomHF", {})));
    float dry = -500.0f;
    Call(reverb, "KavriEngine", "AudioReverbFilter", "set_dryLevel", {&dry});
    EXPECT_EQ(-500.0f, Float(Call(reverb, "KavriEngine", "AudioReverbFilter", "get_dryLevel", {})));
    EXPECT_EQ(3, Int(Call(reverb, "KavriEngine", "AudioReverbFilter", "get_reverbPreset", {})));
    Call(reverb, "KavriEngine", "AudioReverbFilter", "set_reverbPreset", {&user});
    float decay = 7.5f;
    Call(reverb, "KavriEngine", "AudioReverbFilter", "set_decayTime", {&decay});
    EXPECT_EQ(7.5f, Float(Call(reverb, "KavriEngine", "AudioReverbFilter", "get_decayTime", {}))) << "the user preset keeps the filter's values";

    // A setter pushes the parameters to the filter's unit.
    AudioHighPassFilter* highPass = static_cast<AudioHighPassFilter*>(components[1].native);
    // The unit is created by hand, so that the setter that follows has something to push its value
    // to.
    ASSERT_NE(nullptr, highPass->GetOrCreateDSP());
    float cutoff = 1234.0f;
    Call(managed("AudioHighPassFilter"), "KavriEngine", "AudioHighPassFilter", "set_cutoffFrequency", {&cutoff});
    float unit = 0.0f;
    // Parameter 0 of this unit is the cutoff. The null pointer and zero length mean that the value
    // is not wanted as text.
    ASSERT_EQ(FMOD_OK, highPass->GetDSP()->getParameter(0, &unit, nullptr, 0));
    EXPECT_EQ(1234.0f, unit);
}

// Curves cross the binding as new managed AnimationCurve objects; a curve without keys, or none,
// is refused with the error and leaves the stored one; an unknown source curve type is refused.
TEST_F(AudioMixerScriptingRuntimeTest, CurvesAreCopiedBothWaysAndEmptyOrUnknownOnesAreRefused)
{
    AudioSource* source = MakeSource();
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(AddComponent(*m_GameObject, AudioLowPassFilter::GetTypeRecord(), nullptr, nullptr));
    ASSERT_NE(nullptr, filter);
    MonoObject* managedFilter = GetOrCreateScriptingWrapper(filter);
    MonoObject* managedSource = GetOrCreateScriptingWrapper(source);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClass* curveClass = runtime.FindClass(runtime.GetCoreModuleImage(), "KavriEngine", "AnimationCurve");
    ASSERT_NE(nullptr, curveClass);
    // The managed curve wraps a native one, and the keys are written straight into that. The
    // native curve's cache is invalidated afterwards, because it may still describe the old keys.
    auto newCurve = [&](std::vector<Keyframe> keys) {
        MonoObject* curve = CreateManagedObjectLoggingException(curveClass);
        AnimationCurve* native = GetWrappedNativeValue<AnimationCurve>(curve);
        native->Assign(keys.data(), keys.data() + keys.size());
        native->InvalidateCache();
        return curve;
    };
    auto hasError = [](const LogTestCapture& capture, const char* text) {
        for (const std::string& said : capture.ListenedTexts())
            if (said.find(text) != std::string::npos)
                return true;
        return false;
    };

    float hz = 11005.0f;
    Call(managedFilter, "KavriEngine", "AudioLowPassFilter", "set_cutoffFrequency", {&hz});
    MonoObject* read = Call(managedFilter, "KavriEngine", "AudioLowPassFilter", "get_customCutoffCurve", {});
    ASSERT_NE(nullptr, read);
    const AnimationCurve* copy = GetWrappedNativeValue<AnimationCurve>(read);
    ASSERT_NE(nullptr, copy);
    // The cutoff is stored as a curve with one key, scaled between 10 and 22000 Hz. 11005 lies
    // exactly halfway: (11005 - 10) / (22000 - 10) = 0.5.
    ASSERT_EQ(1, copy->GetKeyCount());
    EXPECT_NEAR(0.5f, copy->GetKey(0).value, 1e-6f);
    EXPECT_NE(copy, &filter->GetCurve()) << "a copy, not the filter's own curve";

    const char kFilterRefused[] = "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.";
    // Null and a curve without keys take the same path: the error is logged, nothing is raised,
    // and the cutoff of 11005 Hz set above is still in force.
    for (MonoObject* refused : {static_cast<MonoObject*>(nullptr), newCurve({})})
    {
        LogTestCapture capture;
        Call(managedFilter, "KavriEngine", "AudioLowPassFilter", "set_customCutoffCurve", {refused});
        EXPECT_TRUE(hasError(capture, kFilterRefused));
        EXPECT_NEAR(11005.0f, filter->GetCutoffFrequency(), 0.01f) << "the old curve stays";
    }
    // Key times are normalised to the last one.
    Call(managedFilter, "KavriEngine", "AudioLowPassFilter", "set_customCutoffCurve", {newCurve({Keyframe(0.0f, 1.0f), Keyframe(4.0f, 0.0f)})});
    ASSERT_EQ(2, filter->GetCurve().GetKeyCount());
    // Dividing by the last key's time of 4 moves that key to 1. The key values stay as they are,
    // and the first one, 1.0, corresponds to the 22000 Hz read on the next line.
    EXPECT_EQ(1.0f, filter->GetCurve().GetKey(1).time);
    EXPECT_EQ(22000.0f, filter->GetCutoffFrequency());

    struct SourceCase
    {
        int32_t type;
        bool known;
    };
    // Types 0 to 3 are the curves a source has; -1 and 7 lie below and above them. An unknown type
    // logs an error both when setting and when getting, and the getter then returns null.
    const SourceCase types[] = {{0, true}, {1, true}, {2, true}, {3, true}, {-1, false}, {7, false}};
    for (const SourceCase& c : types)
    {
        int32_t type = c.type;
        {
            LogTestCapture capture;
            Call(managedSource, "KavriEngine", "AudioSource", "SetCustomCurve", {&type, newCurve({Keyframe(0.0f, 0.25f), Keyframe(2.0f, 0.75f)})});
            EXPECT_EQ(!c.known, hasError(capture, "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.")) << c.type;
        }
        // The first capture ended with its block, so this one holds what the getter says and not
        // the setter's error.
        LogTestCapture capture;
        MonoObject* curve = Call(managedSource, "KavriEngine", "AudioSource", "GetCustomCurve", {&type});
        EXPECT_EQ(!c.known, hasError(capture, "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.")) << c.type;
        if (!c.known)
        {
            EXPECT_EQ(nullptr, curve);
            continue;
        }
        ASSERT_NE(nullptr, curve) << c.type;
        const AnimationCurve* native = GetWrappedNativeValue<AnimationCurve>(curve);
        ASSERT_EQ(2, native->GetKeyCount()) << c.type;
        // The same scaling as for the filter's curve: the key set at time 2 reads back at 1, while
        // its value of 0.75 is unchanged.
        EXPECT_EQ(1.0f, native->GetKey(1).time) << c.type;
        EXPECT_EQ(0.75f, native->GetKey(1).value) << c.type;
    }
    int32_t spatial = 1;
    LogTestCapture capture;
    Call(managedSource, "KavriEngine", "AudioSource", "SetCustomCurve", {&spatial, nullptr});
    EXPECT_TRUE(hasError(capture, "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."));
    // The 0.75 was stored for this curve in the loop above, type 1 being the spatial blend. A null
    // curve must not replace it.
    EXPECT_EQ(0.75f, source->GetCurve(kAudioSourceCurveSpatialBlend).GetKey(1).value) << "the curve stays";
}

// The extension property list of sources and listeners, read through the same seven calls; an
// index out of range reads 0.
TEST_F(AudioMixerScriptingRuntimeTest, ExtensionPropertiesOfSourcesAndListenersReadAndClear)
{
    AudioSource* source = MakeSource();
    AudioListener* listener = static_cast<AudioListener*>(AddComponent(*m_GameObject, AudioListener::GetTypeRecord(), nullptr, nullptr));
    ASSERT_NE(nullptr, listener);
    // The list is held by reference, so entries appended through it land in the component itself,
    // where the managed calls look for them.
    struct Owner
    {
        const char* klass;
        AudioExtensionProperties& list;
        MonoObject* managed;
    };
    Owner owners[] = {{"AudioSource", source->GetExtensionProperties(), GetOrCreateScriptingWrapper(source)},
        {"AudioListener", listener->GetExtensionProperties(), GetOrCreateScriptingWrapper(listener)}};
    for (Owner& o : owners)
    {
        // An entry consists of an extension, a property and a value. Two entries belong to
        // extension 11 and one to 12, so the total is 3 and the count for extension 11 is 2.
        o.list.Append(11, 100, 0.5f);
        o.list.Append(11, 101, 1.5f);
        o.list.Append(12, 100, 2.5f);
        EXPECT_EQ(3, Int(Call(o.managed, "KavriEngine", o.klass, "GetNumExtensionProperties", {}))) << o.klass;
        int32_t extension = 11;
        EXPECT_EQ(2, Int(Call(nullptr, "KavriEngine", o.klass, "INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension", {o.managed, &extension})));
        // Indices run over the whole list and not within an extension: index 2 is the single entry
        // of extension 12, and index 1 is property 101 of extension 11. These static calls take
        // the owner as their first argument and write the answer through the last.
        int32_t index = 2;
        int32_t name = 0;
        Call(nullptr, "KavriEngine", o.klass, "INTERNAL_CALL_ReadExtensionName", {o.managed, &index, &name});
        EXPECT_EQ(12, name) << o.klass;
        index = 1;
        Call(nullptr, "KavriEngine", o.klass, "INTERNAL_CALL_ReadExtensionPropertyName", {o.managed, &index, &name});
        EXPECT_EQ(101, name) << o.klass;
        // With three entries the valid indices are 0 to 2, so -1 and 3 are the nearest ones
        // outside.
        for (int32_t outside : {-1, 3})
            EXPECT_EQ(0.0f, Float(Call(o.managed, "KavriEngine", o.klass, "ReadExtensionPropertyValue", {&outside}))) << o.klass << " " << outside;
        int32_t property = 101;
        float value = 0.0f;
        MonoObject* found = Call(nullptr, "KavriEngine", o.klass, "INTERNAL_CALL_ReadExtensionProperty", {o.managed, &extension, &property, &value});
        EXPECT_EQ(1, *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(found)));
        EXPECT_EQ(1.5f, value);
        Call(nullptr, "KavriEngine", o.klass, "INTERNAL_CALL_ClearExtensionProperties", {o.managed, &extension});
        // Clearing extension 11 takes away its two entries and leaves the one that belongs to 12.
        EXPECT_EQ(1, Int(Call(o.managed, "KavriEngine", o.klass, "GetNumExtensionProperties", {}))) << o.klass;
    }
    // The listener's velocity update mode is its stored field.
    int32_t dynamic = 2;
    Call(owners[1].managed, "KavriEngine", "AudioListener", "set_velocityUpdateMode", {&dynamic});
    EXPECT_EQ(2, listener->GetVelocityUpdateMode());
    EXPECT_EQ(2, Int(Call(owners[1].managed, "KavriEngine", "AudioListener", "get_velocityUpdateMode", {})));
}

// Looks for a part of the text and not for the whole message, so whatever is logged around it does
// not matter.
static bool Said(const LogTestCapture& capture, const char* part)
{
    for (const std::string& text : capture.ListenedTexts())
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// Microphone calls from a script over the kit's test recording devices (they replace what SDL
// lists): a name picks its device, an unknown one the first, and a recording too large for the kit
// makes no clip.
TEST_F(AudioMixerScriptingRuntimeTest, MicrophoneCallsPickTheirDeviceByNameAndRefuseWhatCannotBeRecorded)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    auto name = [&](const char* text) { return runtime.NewString(text); };
    auto flag = [&](MonoObject* boxed) { return *static_cast<uint8_t*>(runtime.Table().mono_object_unbox(boxed)) != 0; };
    uint8_t once = 0;
    int32_t second = 1;
    int32_t rate = 44100;
    int32_t minimum = -7;
    int32_t maximum = -7;
    // One second of a 300 Hz tone at 44100 Hz, used as the sound that both test devices deliver.
    const std::vector<float> voice = SynthesizeTone(300.0, 1.0, 44100, 1, 0.5f);
    FMOD_GUID first = {1, 2, 3, {4}};
    FMOD_GUID second_ = {5, 6, 7, {8}};
    // The order of registration is the order of the devices: USB Mic is the first, which an
    // unknown name falls back to, and Headset is the second, at index 1 of the managed array.
    ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("USB Mic", &first, voice.data(), unsigned(voice.size()), 44100));
    ASSERT_EQ(FMOD_OK, System()->registerTestRecordDriver("Headset", &second_, voice.data(), unsigned(voice.size()), 44100));
    MonoObject* devices = Call(nullptr, "KavriEngine", "Microphone", "get_devices", {});
    ASSERT_EQ(2u, GetManagedArrayLength(devices));
    MonoObject* secondName = *static_cast<MonoObject**>(GetManagedArrayElementAddress(devices, 1, int(sizeof(void*))));
    EXPECT_EQ("Headset", ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(secondName)));

    MonoObject* clip = Call(nullptr, "KavriEngine", "Microphone", "Start", {name("Headset"), &once, &second, &rate});
    ASSERT_NE(nullptr, clip);
    AudioClip* native = static_cast<AudioClip*>(GetNativeObjectOfWrapper(clip));
    ASSERT_NE(nullptr, native);
    // This clip was made by the microphone call and not by MakeClip, so it has to be put on the
    // tear-down list here.
    m_MixerObjects.push_back(native);
    EXPECT_TRUE(flag(Call(nullptr, "KavriEngine", "Microphone", "IsRecording", {name("Headset")})));
    EXPECT_FALSE(flag(Call(nullptr, "KavriEngine", "Microphone", "IsRecording", {name("USB Mic")})));
    // The answer is false because the first device, USB Mic, is idle, although Headset is
    // recording. Had the unknown name matched the recording device, it would be true.
    EXPECT_FALSE(flag(Call(nullptr, "KavriEngine", "Microphone", "IsRecording", {name("Nobody")}))) << "an unknown name is the first device";
    Call(nullptr, "KavriEngine", "Microphone", "GetDeviceCaps", {name("Headset"), &minimum, &maximum});
    EXPECT_GT(maximum, 0);
    Call(nullptr, "KavriEngine", "Microphone", "End", {name("Headset")});
    EXPECT_FALSE(flag(Call(nullptr, "KavriEngine", "Microphone", "IsRecording", {name("Headset")})));

    // 30,000 s at 96 kHz does not fit the kit's sizes: an error and no clip, nothing raised.
    LogTestCapture capture;
    // 30000 * 96000 gives 2,880,000,000 samples, more than the 2,147,483,647 a signed 32-bit
    // number can hold.
    int32_t tooLong = 30000;
    int32_t high = 96000;
    EXPECT_EQ(nullptr, Call(nullptr, "KavriEngine", "Microphone", "Start", {name(""), &once, &tooLong, &high}));
    EXPECT_TRUE(Said(capture, "Failed to create sound clip for recording."));
    EXPECT_FALSE(flag(Call(nullptr, "KavriEngine", "Microphone", "IsRecording", {name("")})));
}

// The settings' configuration round trip, the deprecated setters that reset, the buffer query and
// the listener's whole-mix data with its channel check.
TEST_F(AudioMixerScriptingRuntimeTest, SettingsConfigurationResetsTheSystemAndTheListenerChecksItsChannel)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    // The managed call fills this native struct through a pointer, so its fields must be laid out
    // as in the managed configuration type.
    AudioConfiguration configuration{};
    Call(nullptr, "KavriEngine", "AudioSettings", "INTERNAL_CALL_GetConfiguration", {&configuration});
    EXPECT_EQ(GetAudioManager().GetConfiguration().sampleRate, configuration.sampleRate);
    EXPECT_GT(configuration.sampleRate, 0);
    // The changed copy has no effect until it is passed to Reset. The rate is then read back
    // through the settings, to see what the system really runs at.
    configuration.sampleRate = 22050;
    EXPECT_TRUE(*static_cast<uint8_t*>(runtime.Table().mono_object_unbox(Call(nullptr, "KavriEngine", "AudioSettings", "INTERNAL_CALL_Reset", {&configuration}))));
    EXPECT_EQ(22050, Int(Call(nullptr, "KavriEngine", "AudioSettings", "get_outputSampleRate", {})));
    {
        LogTestCapture capture;
        // The deprecated setter still does its work: it logs the warning and also resets the
        // system to the new rate, so both are checked.
        int32_t rate = 32000;
        Call(nullptr, "KavriEngine", "AudioSettings", "set_outputSampleRate", {&rate});
        EXPECT_TRUE(Said(capture, "Setting AudioSettings.outputSampleRate is deprecated"));
        EXPECT_EQ(32000, GetAudioManager().GetConfiguration().sampleRate);
    }
    int32_t length = 0;
    int32_t buffers = 0;
    Call(nullptr, "KavriEngine", "AudioSettings", "GetDSPBufferSize", {&length, &buffers});
    EXPECT_EQ(GetAudioManager().GetConfiguration().dspBufferSize, length);
    EXPECT_GT(buffers, 0);

    MonoArray* samples = runtime.Table().mono_array_new(runtime.GetDomain(), runtime.Table().mono_get_single_class(), 64);
    // The stereo output has channels 0 and 1, so -1 and 2 are the nearest invalid ones. The output
    // and the spectrum call each have to refuse them with their own message.
    for (int32_t channel : {-1, 2})
    {
        std::string failure;
        Call(nullptr, "KavriEngine", "AudioListener", "GetOutputDataHelper", {samples, &channel}, &failure);
        EXPECT_NE(std::string::npos, failure.find("AudioListener.GetOutputDataHelper failed; invalid channel")) << channel << ": " << failure;
        int32_t window = 0;
        Call(nullptr, "KavriEngine", "AudioListener", "GetSpectrumDataHelper", {samples, &channel, &window}, &failure);
        EXPECT_NE(std::string::npos, failure.find("AudioListener.GetSpectrumDataHelper failed; invalid channel")) << channel << ": " << failure;
    }
    int32_t left = 0;
    std::string failure;
    Call(nullptr, "KavriEngine", "AudioListener", "GetOutputDataHelper", {samples, &left}, &failure);
    EXPECT_TRUE(failure.empty()) << failure;
}

// The module's cache of managed classes goes before the assemblies unload and is built again on
// the next use; the calls keep working on the rebuilt table.
TEST_F(AudioMixerScriptingRuntimeTest, TheManagedClassCacheIsFreedBeforeAnUnloadAndRebuiltOnUse)
{
    ASSERT_NE(nullptr, GetAudioScriptingClasses().audioSettings);
    // The Has function just reports and does not build anything, while the Get function fills the
    // cache on use. That difference is what lets the test see the cache empty between the two
    // callbacks.
    EXPECT_TRUE(HasAudioScriptingClasses());
    // The runner clears the table it is given: a copy, so that the harness keeps its own.
    CommonManagedClasses table = GetCommonManagedClasses();
    // The callbacks are run directly and no assembly is really unloaded, so the class pointers
    // found again after the rebuild refer to the same loaded image.
    RunBeforeAssemblyUnloadCallbacks(table);
    EXPECT_FALSE(HasAudioScriptingClasses());
    RunAfterAssemblyLoadCallbacks(table);
    const AudioScriptingClasses& rebuilt = GetAudioScriptingClasses();
    EXPECT_TRUE(HasAudioScriptingClasses());
    EXPECT_NE(nullptr, rebuilt.invokeOnAudioSourcePlay);
    EXPECT_NE(nullptr, rebuilt.invokePCMReaderCallback);
    // A script clip's reader still runs through the rebuilt table.
    AudioClip* clip = MakeClip("ramp", 4800, 48000, false, false);
    ASSERT_NE(nullptr, clip);
    std::vector<float> data(4);
    ASSERT_TRUE(clip->GetData(data.data(), 4, 0));
}

namespace
{
// The enumerator is a plain function without a context argument, so the test passes its camera
// names through this list. Fill it before the enumerator is installed.
std::vector<std::string> s_PlatformCameras;

void ListPlatformCameras(dynamic_array<WebCamDeviceRecord>& out)
{
    for (const std::string& name : s_PlatformCameras)
        out.push_back(WebCamDeviceRecord{EngineString(name.c_str()), 1});
}

// The device name is ignored and a bare texture is made. The name, size and rate that the test
// reads back must therefore be set by the code that calls this function.
WebCamTexture* MakeRegisteredCamera(const EngineString&)
{
    return static_cast<WebCamTexture*>(ProduceObject(WebCamTexture::GetTypeRecord(), WebCamTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Joins the captured messages with line breaks, so that one search covers them all.
std::string LoggedText(const LogTestCapture& capture)
{
    std::string all;
    for (const std::string& text : capture.ListenedTexts())
        all += text + "\n";
    return all;
}
}

// A movie played, paused, looped and stopped from a script, with its sound track's clip and the
// duration its comments give.
TEST_F(AudioMixerScriptingRuntimeTest, MovieCallsDriveThePlaybackAndReadItsClipAndDuration)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MovieSettings settings;
    // The comment says 2.5 s, while the sound track encoded below lasts 0.4 s. A reported duration
    // of 2.5 can thus come only from the comment.
    settings.vorbisComments = {"DURATION=2.5"};
    const std::vector<uint8_t> bytes = EncodeOggMovie(settings, std::vector<MovieFrame>(10, FlatMovieFrame(32, 32, 128, 128, 128)),
        SynthesizeTone(440.0, 0.4, 44100, 1, 0.3f), 1, 44100);
    ASSERT_FALSE(bytes.empty());
    MovieTexture* movie = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    m_MixerObjects.push_back(movie);
    movie->SetMovieData(bytes.data(), bytes.size());
    // The run-time clip a stored movie names for its sound track.
    AudioClip* track = static_cast<AudioClip*>(ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    track->Reset();
    m_MixerObjects.push_back(track);
    // The clip is assigned before OnLoaded, so the movie already has it when it prepares its
    // playback.
    movie->SetAudioClip(track);
    movie->OnLoaded();
    MonoObject* managed = GetOrCreateScriptingWrapper(movie);
    ASSERT_NE(nullptr, managed);
    auto Bool = [&runtime](MonoObject* boxed) { return *static_cast<uint8_t*>(runtime.Table().mono_object_unbox(boxed)) != 0; };

    EXPECT_FLOAT_EQ(2.5f, Float(Call(managed, "KavriEngine", "MovieTexture", "get_duration", {})));
    EXPECT_TRUE(Bool(Call(managed, "KavriEngine", "MovieTexture", "get_isReadyToPlay", {}))) << "a whole file in memory";
    MonoObject* clip = Call(managed, "KavriEngine", "MovieTexture", "get_audioClip", {});
    ASSERT_NE(nullptr, clip) << "the sound track's clip";
    EXPECT_EQ(track, GetNativeObjectOfWrapper(clip));
    EXPECT_FALSE(Bool(Call(managed, "KavriEngine", "MovieTexture", "get_loop", {})));
    uint8_t on = 1;
    Call(managed, "KavriEngine", "MovieTexture", "set_loop", {&on});
    EXPECT_TRUE(movie->GetLoop());
    EXPECT_TRUE(movie->GetPlayback().GetLoop()) << "through the playback";
    EXPECT_TRUE(Bool(Call(managed, "KavriEngine", "MovieTexture", "get_loop", {})));

    struct Step
    {
        const char* method;
        bool playing;
    };
    // The steps build on one another: the second Play starts from the paused movie, and Stop then
    // acts on a playing one. After each, the native state and the managed property must agree.
    // From its declaration on, the local Step hides the fixture's Step function.
    for (const Step step : {Step{"Play", true}, Step{"Pause", false}, Step{"Play", true}, Step{"Stop", false}})
    {
        Call(managed, "KavriEngine", "MovieTexture", step.method, {});
        EXPECT_EQ(step.playing, movie->IsPlaying()) << step.method;
        EXPECT_EQ(step.playing, Bool(Call(managed, "KavriEngine", "MovieTexture", "get_isPlaying", {}))) << step.method;
    }

    // A movie without a duration comment says -1; one without a sound track has no clip.
    MovieTexture* silent = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetTypeRecord(), MovieTexture::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    m_MixerObjects.push_back(silent);
    // Default settings carry no duration comment and no sound is passed, which gives both missing
    // cases in one movie.
    const std::vector<uint8_t> plain = EncodeOggMovie(MovieSettings(), std::vector<MovieFrame>(3, FlatMovieFrame(32, 32, 128, 128, 128)));
    silent->SetMovieData(plain.data(), plain.size());
    silent->OnLoaded();
    MonoObject* managedSilent = GetOrCreateScriptingWrapper(silent);
    EXPECT_FLOAT_EQ(-1.0f, Float(Call(managedSilent, "KavriEngine", "MovieTexture", "get_duration", {})));
    EXPECT_EQ(nullptr, Call(managedSilent, "KavriEngine", "MovieTexture", "get_audioClip", {}));
}

// Cameras from a script: made through a registered device (no camera exists here), the device
// list that merges the platform's cameras with the registered ones, the request, and the pixel
// reads with their refusals.
TEST_F(AudioMixerScriptingRuntimeTest, CameraCallsMakeListAndReadTheirTexture)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    s_PlatformCameras = {"Front"};
    SetWebCamPlatformEnumerator(ListPlatformCameras);
    WebCamTexture::RegisterDevice(EngineString("Script Cam"), 0, MakeRegisteredCamera);
    MonoClass* cameraClass = ModuleClass("KavriEngine", "WebCamTexture");
    ASSERT_NE(nullptr, cameraClass);
    auto Bool = [&runtime](MonoObject* boxed) { return *static_cast<uint8_t*>(runtime.Table().mono_object_unbox(boxed)) != 0; };

    // WebCamTexture.devices: {name, flags} of the platform's camera, then the registered one.
    MonoObject* devices = Call(nullptr, "KavriEngine", "WebCamTexture", "get_devices", {});
    ASSERT_NE(nullptr, devices);
    ASSERT_EQ(2u, GetManagedArrayLength(devices));
    MonoClass* deviceClass = ModuleClass("KavriEngine", "WebCamDevice");
    // The elements are structs stored in the array itself, so the distance between them is asked
    // of the runtime and not assumed.
    const int elementSize = runtime.Table().mono_class_array_element_size(deviceClass);
    const struct
    {
        const char* name;
        int32_t flags;
    } expected[] = {{"Front", 1}, {"Script Cam", 0}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        uint8_t* element = static_cast<uint8_t*>(GetManagedArrayElementAddress(devices, i, elementSize));
        EXPECT_STREQ(expected[i].name, ManagedStringToString(*reinterpret_cast<ScriptingStringPtr*>(element)).c_str());
        // The name reference comes first in the struct and the flags follow one pointer further
        // on. The -1 to begin with matches neither expected value.
        int32_t flags = -1;
        std::memcpy(&flags, element + sizeof(void*), sizeof(flags));
        EXPECT_EQ(expected[i].flags, flags) << expected[i].name;
    }

    // new WebCamTexture("Script Cam", 4, 2, 30): the registered device makes the texture.
    MonoObject* managed = runtime.Table().mono_object_new(runtime.GetDomain(), cameraClass);
    int32_t width = 4, height = 2, fps = 30;
    Call(managed, "KavriEngine", "WebCamTexture", ".ctor", {runtime.NewString("Script Cam"), &width, &height, &fps});
    WebCamTexture* camera = static_cast<WebCamTexture*>(GetNativeObjectOfWrapper(managed));
    ASSERT_NE(nullptr, camera);
    m_MixerObjects.push_back(camera);
    EXPECT_EQ(4, Int(Call(managed, "KavriEngine", "WebCamTexture", "get_requestedWidth", {})));
    EXPECT_EQ(2, Int(Call(managed, "KavriEngine", "WebCamTexture", "get_requestedHeight", {})));
    EXPECT_FLOAT_EQ(30.0f, Float(Call(managed, "KavriEngine", "WebCamTexture", "get_requestedFPS", {})));
    EXPECT_STREQ("Script Cam", ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(Call(managed, "KavriEngine", "WebCamTexture", "get_deviceName", {}))).c_str());
    Call(managed, "KavriEngine", "WebCamTexture", "set_deviceName", {runtime.NewString("")});
    EXPECT_STREQ("Front", ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(Call(managed, "KavriEngine", "WebCamTexture", "get_deviceName", {}))).c_str())
        << "an empty name reads back as the default device";
    // This changes the request and not the picture: the frame made below is still 4 x 2, although
    // a width of 8 is asked for.
    int32_t wider = 8;
    Call(managed, "KavriEngine", "WebCamTexture", "set_requestedWidth", {&wider});
    EXPECT_EQ(8, camera->GetRequestedWidth());

    // A stopped camera refuses to be read: a zero colour and the message.
    int32_t x = 1, y = 0;
    {
        LogTestCapture capture;
        MonoObject* colour = Call(managed, "KavriEngine", "WebCamTexture", "GetPixel", {&x, &y});
        const float* rgba = static_cast<const float*>(runtime.Table().mono_object_unbox(colour));
        EXPECT_EQ(0.0f, rgba[0] + rgba[1] + rgba[2] + rgba[3]);
        EXPECT_NE(std::string::npos, LoggedText(capture).find("Cannot get pixels when webcam is not running"));
    }
    Call(managed, "KavriEngine", "WebCamTexture", "Play", {});
    EXPECT_TRUE(Bool(Call(managed, "KavriEngine", "WebCamTexture", "get_isPlaying", {})));
    // No camera delivers frames here, so the picture's memory is set up and filled by hand. Play
    // has to come first, because a stopped camera refuses the reads.
    camera->InitVideoMemory(4, 2);
    ASSERT_NE(nullptr, camera->GetImageBuffer());
    uint8_t* pixels = reinterpret_cast<uint8_t*>(camera->GetImageBuffer());
    for (int i = 0; i < 8; ++i)
    {
        // ARGB32 in memory: a, r, g, b.
        pixels[i * 4 + 0] = 255;
        // Red tells the eight pixels apart: pixel i has i * 30, from 0 to 210, which still fits a
        // byte. Pixel 1 reads 30 / 255 and pixel 3 has 90, values the checks below look for.
        pixels[i * 4 + 1] = uint8_t(i * 30);
        pixels[i * 4 + 2] = 20;
        pixels[i * 4 + 3] = 40;
    }
    {
        MonoObject* colour = Call(managed, "KavriEngine", "WebCamTexture", "GetPixel", {&x, &y});
        const float* rgba = static_cast<const float*>(runtime.Table().mono_object_unbox(colour));
        EXPECT_NEAR(30.0f / 255.0f, rgba[0], 1e-4f);
        EXPECT_NEAR(20.0f / 255.0f, rgba[1], 1e-4f);
        EXPECT_NEAR(1.0f, rgba[3], 1e-4f);
        int32_t outside = 5;
        colour = Call(managed, "KavriEngine", "WebCamTexture", "GetPixel", {&outside, &y});
        EXPECT_NEAR(30.0f / 255.0f, static_cast<const float*>(runtime.Table().mono_object_unbox(colour))[0], 1e-4f) << "repeat wraps 5 to 1";
    }
    // GetPixels: the block, or null when its count or its bytes do not fit 32 bits.
    struct Block
    {
        int32_t w, h;
        bool made;
    };
    // A float colour takes 16 bytes. 65536 * 65536 is 2^32 pixels, too many to count in 32 bits.
    // 16384 * 16384 is 2^28 pixels, which can be counted but need 2^32 bytes. A width of 0 gives
    // an empty array and not null, while a negative width gives null.
    for (const Block b : {Block{2, 1, true}, Block{0, 1, true}, Block{65536, 65536, false}, Block{16384, 16384, false}, Block{-1, 4, false}})
    {
        int32_t zero = 0, w = b.w, h = b.h;
        MonoObject* array = Call(managed, "KavriEngine", "WebCamTexture", "GetPixels", {&zero, &zero, &w, &h});
        EXPECT_EQ(b.made, array != nullptr) << b.w << " x " << b.h;
        if (array != nullptr && b.w == 2)
        {
            ASSERT_EQ(2u, GetManagedArrayLength(array));
            EXPECT_NEAR(30.0f / 255.0f, static_cast<const float*>(GetManagedArrayElementAddress(array, 1, 16))[0], 1e-4f);
        }
    }
    // GetPixels32: the whole picture as RGBA32; an array of the wrong length is refused.
    MonoObject* all = Call(managed, "KavriEngine", "WebCamTexture", "GetPixels32", {nullptr});
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(8u, GetManagedArrayLength(all));
    const uint8_t* rgba32 = static_cast<const uint8_t*>(GetManagedArrayElementAddress(all, 0, 4));
    // The buffer is stored with alpha first, so these reads show the reordering for pixel 3: red 3
    // * 30 = 90 at byte 0, blue 40 at byte 2 and alpha 255 at byte 3.
    EXPECT_EQ(90, rgba32[3 * 4 + 0]);
    EXPECT_EQ(40, rgba32[3 * 4 + 2]);
    EXPECT_EQ(255, rgba32[3 * 4 + 3]);
    {
        LogTestCapture capture;
        // The picture has 4 * 2 = 8 pixels, so an array of 3 does not match. The call returns null
        // and logs the message without raising an exception.
        void* wrong = NewManagedColor32Array(3);
        EXPECT_EQ(nullptr, Call(managed, "KavriEngine", "WebCamTexture", "GetPixels32", {wrong}));
        EXPECT_NE(std::string::npos, LoggedText(capture).find("Input color array length needs to match width * height, but 3 != 4 * 2"));
    }
    // A camera that keeps no pixels refuses too.
    camera->SetKeepsPixelBuffer(false);
    {
        LogTestCapture capture;
        Call(managed, "KavriEngine", "WebCamTexture", "GetPixel", {&x, &y});
        EXPECT_NE(std::string::npos, LoggedText(capture).find("Cannot get pixels when webcam is non-readable"));
    }
    Call(managed, "KavriEngine", "WebCamTexture", "Stop", {});
    EXPECT_FALSE(camera->IsPlaying());
    // The registered device and the enumerator are kept outside the fixture, so they are removed
    // here; otherwise a later test would still list these cameras.
    WebCamTexture::UnregisterDevice(EngineString("Script Cam"));
    SetWebCamPlatformEnumerator(nullptr);
}

// What a spatializer extension asks of the audio system: the scene's listener, or null while
// there is none.
TEST_F(AudioMixerScriptingRuntimeTest, TheExtensionManagerFindsTheSceneListener)
{
    EXPECT_EQ(nullptr, Call(nullptr, "KavriEngine", "AudioExtensionManager", "GetAudioListener", {})) << "no listener yet";
    MakeSource();
    AudioListener* listener = static_cast<AudioListener*>(AddComponent(*m_GameObject, AudioListener::GetTypeRecord(), nullptr, nullptr));
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ(GetOrCreateScriptingWrapper(listener), Call(nullptr, "KavriEngine", "AudioExtensionManager", "GetAudioListener", {}));
    // No frame runs between the destruction and the next query, so the listener has to be taken
    // off the manager as part of being destroyed.
    DestroyObjectHighLevel(listener);
    EXPECT_EQ(nullptr, Call(nullptr, "KavriEngine", "AudioExtensionManager", "GetAudioListener", {})) << "the listener is gone";
}
