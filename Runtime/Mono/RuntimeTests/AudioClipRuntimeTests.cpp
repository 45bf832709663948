// Script clips against the real latest runtime: KavriEngine.AudioClip.Create of
// "KavriEngine.AudioModule.dll" with readers of the fixtures, on an AudioManager whose manual
// output the test steps: a sample read once at creation, a stream read on the thread that mixes
// (attached to the runtime for the call), position changes handed to the script, and a reader
// that throws, which leaves the kit's buffer as it was.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioSourceTestEngine.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/MonoTestRuntime.h"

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
}
