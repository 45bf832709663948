// A source's parameters, filters and routing changed on the main thread while the kit's own
// mixer thread mixes it (SDL's dummy driver): the race checks run this under ThreadSanitizer. The
// main thread never waits on the mixer; the manager's end joins the mixer thread.
#include "Modules/Audio/Public/AudioSourceTestSupport.h"

#include <cmath>

using namespace AudioTest;

TEST(AudioSourceThreads, ParameterUpdatesFiltersAndRoutingAgainstTheRunningMixer)
{
    struct Test : AudioSourceTest
    {
        void TestBody() override {}
        void Run()
        {
            SetUp();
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
                    if (iteration % 97 == int(i))
                        source->SetBypassEffects(!source->GetBypassEffects());
                    if (iteration % 211 == int(i))
                        filters[i]->SetEnabled(!filters[i]->GetEnabled());
                    if (iteration % 503 == int(i))
                        source->Play(0.0);
                    if (iteration % 149 == int(i))
                        source->PlayOneShot(*tone, 0.5f);
                }
                if (iteration % 331 == 0)
                    listener->SetEnabled(!listener->GetEnabled());
                FrameThenMix(0, iteration % 2 == 0);
            }
            for (AudioSource* source : sources)
                source->Stop(true);
            FrameThenMix(0);
            TearDown();
        }
    } test;
    test.Run();
}
