// A source's parameters, filters and routing changed on the main thread while the kit's own
// mixer thread mixes it (SDL's dummy driver): the race checks run this under ThreadSanitizer. The
// main thread never waits on the mixer; the manager's end joins the mixer thread.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Modules/Audio/Public/AudioSpatialData.h"
#include "Runtime/Math/Matrix4x4.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace AudioTest;

// Four looping sources and a listener are moved, retuned, toggled and restarted for 3000 frames
// while the mixer thread runs. No sound is compared: the value of the test lies in the accesses of
// the two threads overlapping.
TEST(AudioSourceThreads, ParameterUpdatesFiltersAndRoutingAgainstTheRunningMixer)
{
    // Deriving from the fixture inside a plain TEST gives access to its protected helpers and
    // keeps this test under its own suite name. SetUp and TearDown must then be called by hand.
    struct Test : AudioSourceTest
    {
        // The base test class is abstract until this is defined; the work is done in Run.
        void TestBody() override {}
        void Run()
        {
            SetUp();
            // The default output mixes on its own thread, in small blocks of 256 frames, instead
            // of waiting for Step.
            StartManager(48000, 256, Output::kDefault);
            ASSERT_NE(nullptr, System());
            GameObject* ears = MakeObject("Ears");
            AudioListener* listener = Add<AudioListener>(ears);
            AudioLowPassFilter* listenerLowPass = Add<AudioLowPassFilter>(ears);
            AudioClip* tone = ToneClip(440.0, 0.5, 0.25f);
            std::vector<AudioSource*> sources;
            std::vector<AudioLowPassFilter*> filters;
            for (int i = 0; i < 4; ++i)
            {
                GameObject* speaker = MakeObject("Speaker", Vector3f(float(i), 0.0f, 3.0f));
                AudioSource* source = AddSource(speaker, tone);
                source->SetLoop(true);
                source->SetSpatialBlend(1.0f);
                filters.push_back(Add<AudioLowPassFilter>(speaker));
                Add<AudioEchoFilter>(speaker);
                source->Play(0.0);
                sources.push_back(source);
            }
            for (int iteration = 0; iteration < 3000; ++iteration)
            {
                const float phase = float(iteration) * 0.01f;
                ears->GetTransform()->SetPosition(Vector3f(std::sin(phase), 0.0f, std::cos(phase)));
                listenerLowPass->SetCutoffFrequency(1000.0f + 500.0f * std::sin(phase));
                for (size_t i = 0; i < sources.size(); ++i)
                {
                    AudioSource* source = sources[i];
                    source->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(float(i), std::sin(phase * 3.0f), 3.0f + float(iteration % 7)));
                    source->SetPitch(1.0f + 0.2f * std::sin(phase + float(i)));
                    source->SetVolume(0.5f + 0.5f * std::cos(phase));
                    source->SetPanStereo(std::sin(phase * 2.0f));
                    source->SetSpatialBlend(0.5f + 0.5f * std::sin(phase));
                    filters[i]->SetCutoffFrequency(500.0f + 100.0f * float(i));
                    // The periods 97, 211, 503, 149 and 331 are primes, so the toggles and
                    // restarts keep meeting in new combinations. Comparing with the source's index
                    // lets each of these events hit one source at a time.
                    if (iteration % 97 == int(i))
                        source->SetBypassEffects(!source->GetBypassEffects());
                    if (iteration % 211 == int(i))
                        filters[i]->SetEnabled(!filters[i]->GetEnabled());
                    if (iteration % 503 == int(i))
                        source->Play(0.0);
                    if (iteration % 149 == int(i))
                        source->PlayOneShot(*tone, 0.5f);
                }
                // Iteration 0 already matches, so the listener is switched over in the very first
                // frame.
                if (iteration % 331 == 0)
                    listener->SetEnabled(!listener->GetEnabled());
                // Zero blocks: the audio update runs, but nothing is mixed by hand because the
                // mixer thread does that. Every second frame also takes the fixed-step path.
                FrameThenMix(0, iteration % 2 == 0);
            }
            for (AudioSource* source : sources)
                source->Stop(true);
            // One more update after the stops, so the sources are processed in their stopped state
            // before anything is destroyed.
            FrameThenMix(0);
            TearDown();
        }
    } test;
    test.Run();
}

// One thread publishes matrices of whole numbers while another reads them. Each value is checked
// by itself, so a read may mix elements of different steps, but a half-written float would show.
TEST(AudioSourceThreads, PluginMatricesArePublishedWhileTheMixerReadsThem)
{
    SpatializerData data;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    std::thread mixer([&] {
        float listener[16];
        float source[16];
        while (!done.load(std::memory_order_acquire))
        {
            data.ReadMatrices(listener, source);
            // Every value read is one the main thread wrote: a whole number of the steps so far
            // (the identity's 0 and 1 before the first).
            for (int i = 0; i < 16; ++i)
                if (listener[i] != std::floor(listener[i]) || source[i] != -std::floor(-source[i]) || listener[i] < 0.0f)
                    badReads.fetch_add(1);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Matrix4x4f listener;
    Matrix4x4f source;
    const int steps = 20000;
    for (int step = 1; step <= steps; ++step)
    {
        for (int i = 0; i < 16; ++i)
        {
            listener.m_Data[i] = float(step);
            // The opposite sign tells the matrices apart: a source value that turned up in the
            // listener's matrix would be negative and counted as bad.
            source.m_Data[i] = -float(step);
        }
        data.PublishMatrices(listener, source);
    }
    // The mixer has read at least once before it stops.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    // The thread uses the locals of this function by reference, so it must end before they go.
    mixer.join();
    EXPECT_EQ(0, badReads.load());
    float readListener[16];
    float readSource[16];
    // With the mixer gone, the final read must return the last step, 20000 and -20000, in every
    // element.
    data.ReadMatrices(readListener, readSource);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(float(steps), readListener[i]);
        EXPECT_EQ(-float(steps), readSource[i]);
    }
}
