// Script clips against the real latest runtime: KavriEngine.AudioClip.Create of
// "KavriEngine.AudioModule.dll" with readers of the fixtures, on an AudioManager whose manual
// output the test steps: a sample read once at creation, a stream read on the thread that mixes
// (attached to the runtime for the call), position changes handed to the script, and a reader
// that throws, which leaves the kit's buffer as it was.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioMixerTestSupport.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Tools/AudioCheck/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
MonoClass* Fixtures()
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Audio", "AudioFixtures");
}

int32_t StaticInt(const char* field)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClassField* found = runtime.Table().mono_class_get_field_from_name(Fixtures(), field);
    int32_t value = 0;
    MonoVTable* table = runtime.Table().mono_class_vtable(runtime.GetDomain(), Fixtures());
    runtime.Table().mono_field_static_get_value(table, found, &value);
    return value;
}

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
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        AudioTest::AudioManagerTest::SetUp();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The harness starts the runtime itself, without the module list: the module names its
        // classes and registers its calls here.
        static const bool registered = (RegisterAudioModule(), RegisterAudioBindings(), true);
        (void)registered;
        m_Manager = CreateFixtureScriptManager();
        static MonoImage* s_ModuleImage = nullptr;
        if (s_ModuleImage == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_AUDIO_MODULE);
            ASSERT_NE(nullptr, assembly);
            s_ModuleImage = runtime.Table().mono_assembly_get_image(assembly);
        }
        GetFixtureImageTable().names[2] = EngineString("KavriEngine.AudioModule.dll");
        GetFixtureImageTable().images[2] = s_ModuleImage;
        m_Manager->RebuildTypeTables();
        InvalidateAudioScriptingClasses();
        ASSERT_NE(nullptr, GetAudioScriptingClasses().invokePCMReaderCallback);
        ASSERT_NE(nullptr, GetAudioScriptingClasses().invokePCMSetPositionCallback);
        StartManager(48000, 1024);
        CallFixture("Reset", {});
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        AudioTest::AudioManagerTest::TearDown();
        DestroyFixtureScriptManager(m_Manager);
    }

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
    EXPECT_GE(StaticInt("readerCalls"), 1);
    EXPECT_EQ(4800u, clip->GetSampleCount());
    EXPECT_EQ(1, clip->GetChannelCount());
    std::vector<float> samples(4800);
    ASSERT_TRUE(clip->GetData(samples.data(), 4800, 0));
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(float(i % 1000) / 1000.0f, samples[i]) << i;
    const int calls = StaticInt("readerCalls");
    // Playing the sample does not ask the reader again.
    SoundChannel channel = clip->CreateChannel(false, 0, 0);
    ASSERT_TRUE(channel.IsValid());
    Step(2);
    EXPECT_EQ(calls, StaticInt("readerCalls"));
}

TEST_F(AudioClipRuntimeTest, AStreamIsReadOnTheMixingThreadAndHearsPositionChanges)
{
    AudioClip* clip = MakeClip("stream", 480000, 48000, true, false);
    ASSERT_NE(nullptr, clip);
    SoundChannel channel = clip->CreateChannel(false, 0, 0);
    ASSERT_TRUE(channel.IsValid());
    const int mainThread = *static_cast<int32_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(CallFixture("CurrentThread", {})));
    const int readsBefore = StaticInt("readerCalls");
    std::vector<float> mix;
    // The mixing thread is not the main thread: the callback attaches it to the runtime.
    std::thread mixer([&mix] { mix = Step(8); });
    mixer.join();
    EXPECT_GT(StaticInt("readerCalls"), readsBefore);
    EXPECT_NE(0, StaticInt("readerThread"));
    EXPECT_NE(mainThread, StaticInt("readerThread"));
    float peak = 0.0f;
    for (float value : mix)
        peak = std::max(peak, std::fabs(value));
    EXPECT_GT(peak, 0.1f);
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(12345));
    EXPECT_GE(StaticInt("positionCalls"), 1);
    EXPECT_EQ(12345, StaticInt("lastPosition"));
    channel->Stop();
}

TEST_F(AudioClipRuntimeTest, AReaderThatThrowsLeavesTheBufferAsItWas)
{
    LogTestCapture capture;
    AudioClip* clip = MakeClip("throws", 2000, 48000, false, true);
    ASSERT_NE(nullptr, clip);
    EXPECT_GE(StaticInt("readerCalls"), 1);
    std::vector<float> samples(2000, 1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 2000, 0));
    for (float value : samples)
        ASSERT_EQ(0.0f, value);
    bool reported = false;
    for (const std::string& text : capture.ListenedTexts())
        reported = reported || text.find("the reader failed") != std::string::npos;
    EXPECT_TRUE(reported);
}

double s_FilterNow = 50.0;
double FilterNow() { return s_FilterNow; }
void FilterSleep(double) {}
bool FilterHuman() { return false; }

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
    void SetUp() override
    {
        AudioClipRuntimeTest::SetUp();
        if (m_Manager == nullptr || HasFatalFailure())
            return;
        m_Time = AudioTest::StartAudioSourceEngine(TimeManagerClock{FilterNow, FilterSleep, FilterHuman});
        AudioModuleInitialize();
    }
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
        source->SetPlayOnAwake(false);
        source->Stop(true);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* klass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Audio", "FilterFixture");
        EXPECT_NE(nullptr, klass);
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        m_GameObject->AddComponentInternal(behaviour);
        m_Behaviour = behaviour;
        return source;
    }

    TimeManager* m_Time = nullptr;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};

TEST_F(AudioFilterRuntimeTest, AScriptFilterPlayedAsGeneratorRunsOnTheMixingThread)
{
    AudioSource* source = MakeSpeaker();
    ASSERT_NE(nullptr, m_Behaviour->GetAudioFilterDSP()) << "the behaviour has a script filter";
    source->Play(0.0);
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
    EXPECT_GE(FilterStatic("calls") - callsBefore, 3);
    EXPECT_NE(mainThread, FilterStatic("thread"));
    EXPECT_EQ(2, FilterStatic("lastChannels"));
    EXPECT_EQ(2 * 1024, FilterStatic("lastLength"));
    // The generator's input is silence: every sample the script wrote is a quarter, heard as it
    // is by a 2D source at full volume.
    ASSERT_EQ(size_t(4 * 1024 * 2), mix.size());
    for (size_t i = 2 * 1024 * 2; i < mix.size(); ++i)
        ASSERT_NEAR(0.25f, mix[i], 1e-6f) << i;
    // Bypassed (the behaviour switched off), the unit writes nothing more.
    m_Behaviour->SetEnabled(false);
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
        for (Object* object : m_MixerObjects)
            DeleteObject(object);
        AudioFilterRuntimeTest::TearDown();
    }
    AudioMixer* MakeMixer(const char* name)
    {
        std::vector<AudioMixerGroup*> groups;
        AudioMixer* mixer = AudioMixerTestSupport::MakeMixer(name, AudioMixerTestSupport::MusicGraph(), m_MixerObjects, groups);
        m_Mixers.push_back(mixer);
        return mixer;
    }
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
        MonoMethod* found = runtime.FindMethod(ModuleClass(nameSpace, klass), method, int(arguments.size()));
        EXPECT_NE(nullptr, found) << klass << "." << method;
        if (found == nullptr)
            return nullptr;
        std::string own;
        MonoObject* result = runtime.Invoke(found, target, arguments.data(), failure != nullptr ? failure : &own);
        EXPECT_TRUE(failure != nullptr || own.empty()) << klass << "." << method << ": " << own;
        return result;
    }
    static float Float(MonoObject* boxed) { return *static_cast<float*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)); }
    static int32_t Int(MonoObject* boxed) { return *static_cast<int32_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)); }
    static double LevelDB(const std::vector<float>& mix)
    {
        return AudioMeasure::Decibels(AudioMeasure::RootMeanSquare(mix, 2, 0, 0, mix.size() / 2));
    }
    double FrameThenLevel()
    {
        Frame();
        Step(4);
        return LevelDB(Step(8));
    }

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
    float blend = 0.0f;
    Call(managedSource, "KavriEngine", "AudioSource", "set_spatialBlend", {&blend});
    Call(managedSource, "KavriEngine", "AudioSource", "Play", {});
    EXPECT_EQ(1, *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(Call(managedSource, "KavriEngine", "AudioSource", "get_isPlaying", {}))));
    const double reference = FrameThenLevel();
    EXPECT_GT(reference, -30.0);

    // source.outputAudioMixerGroup = mixer.FindMatchingGroups("Music")[0]
    MonoObject* groups = Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindMatchingGroups", {MonoTestRuntime::Get().NewString("Music")});
    ASSERT_NE(nullptr, groups);
    ASSERT_EQ(2u, GetManagedArrayLength(groups)) << "Music and the Voice group below it";
    MonoObject* music = *static_cast<MonoObject**>(GetManagedArrayElementAddress(groups, 0, int(sizeof(void*))));
    Call(managedSource, "KavriEngine", "AudioSource", "set_outputAudioMixerGroup", {music});
    EXPECT_EQ(music, Call(managedSource, "KavriEngine", "AudioSource", "get_outputAudioMixerGroup", {}));
    EXPECT_EQ(managedMixer, Call(music, "KavriEngine.Audio", "AudioMixerGroup", "get_audioMixer", {}));
    EXPECT_NEAR(reference - 6.02, FrameThenLevel(), 0.5) << "the start snapshot, Normal";

    // mixer.FindSnapshot("Quiet").TransitionTo(0)
    MonoObject* quiet = Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindSnapshot", {MonoTestRuntime::Get().NewString("Quiet")});
    ASSERT_NE(nullptr, quiet);
    EXPECT_EQ(managedMixer, Call(quiet, "KavriEngine.Audio", "AudioMixerSnapshot", "get_audioMixer", {}));
    float now = 0.0f;
    Call(quiet, "KavriEngine.Audio", "AudioMixerSnapshot", "TransitionTo", {&now});
    EXPECT_NEAR(reference - 12.04, FrameThenLevel(), 0.5);
    EXPECT_EQ(nullptr, Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "FindSnapshot", {MonoTestRuntime::Get().NewString("quiet")}))
        << "names are matched case by case";

    // Exposed parameters: an override wins over the snapshot until cleared.
    float silent = -80.0f;
    EXPECT_EQ(1, *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(
                     Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "SetFloat", {MonoTestRuntime::Get().NewString("MusicVolume"), &silent}))));
    EXPECT_LT(FrameThenLevel(), -100.0);
    float read = 1.0f;
    Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "GetFloat", {MonoTestRuntime::Get().NewString("MusicVolume"), &read});
    EXPECT_EQ(-80.0f, read);
    Call(managedMixer, "KavriEngine.Audio", "AudioMixer", "ClearFloat", {MonoTestRuntime::Get().NewString("MusicVolume")});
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
    mixer->Update(0.0f);
    float value = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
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
    for (const Clamp& c : floats)
    {
        float value = c.set;
        Call(managed, "KavriEngine", "AudioSource", (std::string("set_") + c.property).c_str(), {&value});
        EXPECT_NEAR(c.read, Float(Call(managed, "KavriEngine", "AudioSource", (std::string("get_") + c.property).c_str(), {})), 1e-5f) << c.property;
    }
    int32_t priority = 300;
    Call(managed, "KavriEngine", "AudioSource", "set_priority", {&priority});
    EXPECT_EQ(256, Int(Call(managed, "KavriEngine", "AudioSource", "get_priority", {})));

    struct Said
    {
        const char* method;
        std::vector<float> argument;
        const char* text;
    };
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
            EXPECT_NEAR(-1.0, source->GetScheduledDelay(), 1e-9);
        }
        Call(managed, "KavriEngine", "AudioSource", "Stop", {});
    }
    // A one-shot of a destroyed clip plays nothing and raises nothing.
    MonoObject* dead = GetOrCreateScriptingWrapper(clip);
    DeleteObject(clip);
    float scale = 1.0f;
    Call(managed, "KavriEngine", "AudioSource", "PlayOneShotHelper", {dead, &scale});
    EXPECT_EQ(0u, size_t(source->GetOneShots().Size()));
}

// Every call of the source and mixer classes on a managed object that has no native object raises
// the null-object exception; the dropped properties only report.
TEST_F(AudioMixerScriptingRuntimeTest, EveryCallOnAnObjectWithoutItsNativeHalfRaisesTheNullObjectException)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    const struct
    {
        const char* nameSpace;
        const char* name;
    } classes[] = {{"KavriEngine", "AudioSource"}, {"KavriEngine.Audio", "AudioMixer"}, {"KavriEngine.Audio", "AudioMixerGroup"},
        {"KavriEngine.Audio", "AudioMixerSnapshot"}};
    const std::string reports[] = {"minVolume", "maxVolume", "rolloffFactor"};
    int checked = 0;
    for (const auto& c : classes)
    {
        MonoClass* klass = ModuleClass(c.nameSpace, c.name);
        ASSERT_NE(nullptr, klass);
        MonoObject* orphan = runtime.Table().mono_object_new(runtime.GetDomain(), klass);
        void* iterator = nullptr;
        while (MonoMethod* method = runtime.Table().mono_class_get_methods(klass, &iterator))
        {
            const std::string name = runtime.Table().mono_method_get_name(method);
            if (name == ".ctor" || name == ".cctor")
                continue;
            bool reportsOnly = false;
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
                arguments.push_back(reference ? nullptr : zero[arguments.size() % 8]);
            }
            LogTestCapture capture;
            std::string failure;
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
    float full = 1.0f;
    Call(nullptr, "KavriEngine", "AudioListener", "set_volume", {&full});
    auto boolean = [](MonoObject* boxed) { return *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(boxed)) != 0; };
    EXPECT_FALSE(boolean(Call(nullptr, "KavriEngine", "AudioSettings", "get_kavriAudioDisabled", {})));
    EXPECT_EQ(manager.GetActiveSpeakerMode(), Int(Call(nullptr, "KavriEngine", "AudioSettings", "get_speakerMode", {})));
    EXPECT_EQ(0, Int(Call(nullptr, "KavriEngine", "AudioSettings", "get_profilerCaptureFlags", {})));
}
}

