// A mixer's sinks, snapshots and exposed parameters changed on the main thread while the kit's own
// mixer thread (SDL's dummy driver) runs the capture units and faders: the race checks run this
// under ThreadSanitizer. Sink targets are replaced by publishing new records, never rewritten.
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <vector>

using namespace AudioTest;

// Changes one mixer from the main thread over 3000 frames while the mixer thread plays a looping
// tone through its Music group. The graph is built by hand and linked before the mixer is loaded.
// Each pass then replaces the group's sink, publishes it and sets the exposed volume, with
// transitions, clears and resets mixed in at different intervals so that their combinations vary.
// The sound itself is not checked.
TEST(AudioMixerThreads, SinksSnapshotsAndOverridesAgainstTheRunningMixer)
{
    // The fixture is used as a plain local object. TestBody has to exist because the framework's
    // class leaves it abstract, and Run calls SetUp and TearDown itself since the framework does
    // not run this object.
    struct Test : AudioSourceTest
    {
        void TestBody() override {}
        void Run()
        {
            SetUp();
            StartManager(48000, 256, Output::kDefault);
            ASSERT_NE(nullptr, System());
            AudioMixerGraphDescription d;
            d.groups = {{"Master", -1, false, false, false, GUID(1, 0, 0, 0)}, {"Music", 0, false, false, false, GUID(2, 0, 0, 0)}};
            d.snapshots = {{"Normal", {{2, -6.0f}}, {}, GUID(3, 0, 0, 0)}, {"Quiet", {{2, -12.0f}}, {{2, 1}}, GUID(4, 0, 0, 0)}};
            d.exposed = {{"MusicVolume", 2}};
            AudioMixer* mixer = static_cast<AudioMixer*>(ProduceObject(AudioMixer::GetTypeRecord(), AudioMixer::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
            AudioMixerGroup* music = static_cast<AudioMixerGroup*>(ProduceObject(AudioMixerGroup::GetTypeRecord(), AudioMixerGroup::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
            std::vector<AudioMixerSnapshot*> snapshots;
            // The names must match the description's snapshots, because a snapshot is found in the
            // constant by its name.
            for (const char* name : {"Normal", "Quiet"})
            {
                AudioMixerSnapshot* snapshot = static_cast<AudioMixerSnapshot*>(ProduceObject(AudioMixerSnapshot::GetTypeRecord(), AudioMixerSnapshot::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
                snapshot->SetName(name);
                snapshot->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
                mixer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
                snapshots.push_back(snapshot);
            }
            music->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
            music->m_GroupID = GUID(2, 0, 0, 0);
            mixer->m_EnableSuspend = false;
            mixer->CheckConsistency();
            mixer->SetConstant(BuildAudioMixerConstant(d, mixer->GetBlobAllocator()));
            mixer->OnLoaded();
            ASSERT_TRUE(mixer->EnsureInitialized());

            GameObject* speaker = MakeObject("Speaker");
            AudioSource* source = AddSource(speaker, ToneClip(440.0, 0.5, 0.25f));
            source->SetLoop(true);
            source->SetSpatialBlend(0.0f);
            source->SetOutputAudioMixerGroup(music->GetInstanceID());
            source->Play(0.0);

            // Every buffer stays alive to the end: a block in flight may still fill a replaced one.
            std::vector<std::vector<float>> buffers(64, std::vector<float>(2048, 0.0f));
            for (int iteration = 0; iteration < 3000; ++iteration)
            {
                // The 64 buffers are used in turn, so one comes back as a target after 64 passes.
                std::vector<float>& buffer = buffers[size_t(iteration) % buffers.size()];
                ASSERT_TRUE(music->AddSink(buffer.data(), int(buffer.size()), iteration % 3 == 0));
                mixer->UpdateSinks();
                (void)mixer->GetSink(0)->written.load(std::memory_order_acquire);
                // Alternates between the snapshots: pass 0 goes to "Normal", pass 50 to "Quiet",
                // pass 100 to "Normal" again.
                if (iteration % 50 == 0)
                    mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(snapshots[size_t(iteration / 50) % 2]->GetInstanceID()), 0.1f);
                // The volume steps from 0 down to -29 dB and starts over. On every seventh pass
                // the override is cleared again at once, which uncovers the running transition.
                mixer->SetFloat("MusicVolume", -float(iteration % 30));
                if (iteration % 7 == 0)
                    mixer->ClearFloat("MusicVolume");
                if (iteration % 200 == 0)
                    mixer->ResetCaptureSinks();
                // No mixing is asked for here, as the mixer thread fetches its blocks by itself.
                FrameThenMix(0);
            }
            // The fixture's end destroys the objects, then the manager, which joins the mixer thread.
            m_Objects.push_back(mixer);
            m_Objects.push_back(music);
            m_Objects.insert(m_Objects.end(), snapshots.begin(), snapshots.end());
            TearDown();
        }
    } test;
    test.Run();
}
