// Mixers for tests, made in code: the objects of a graph description (the mixer, its groups and
// snapshots) with the constant built by our writer, and the music graph most tests play through.
#pragma once

#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Runtime/Objects/BaseObject.h"
#include "Tools/DataWriter/AudioMixerData.h"

#include <vector>

namespace AudioMixerTestSupport
{
inline GUID Id(uint32_t n)
{
    return GUID(n, 0x10u, 0x20u, 0x30u);
}

// Master -> (Music -> (Voice), Effects); snapshots "Normal" (Music -6.02 dB) and "Quiet"
// (Music -12.04 dB); the Music volume exposed as "MusicVolume".
inline AudioMixerGraphDescription MusicGraph()
{
    AudioMixerGraphDescription d;
    d.groups = {{"Master", -1, false, false, false, Id(1)}, {"Music", 0, false, false, false, Id(2)}, {"Voice", 1, false, false, false, Id(3)},
                {"Effects", 0, false, false, false, Id(4)}};
    const uint32_t music = AudioMixerGraphDescription::VolumeIndex(1);
    d.snapshots = {{"Normal", {{music, -6.02f}}, {}, Id(10)}, {"Quiet", {{music, -12.04f}}, {}, Id(11)}};
    d.exposed = {{"MusicVolume", music}};
    return d;
}

template<class T>
T* ProduceNamed(const char* name)
{
    T* object = static_cast<T*>(ProduceObject(T::GetTypeRecord(), T::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    object->SetName(name);
    return object;
}

// A mixer of the description that joined the manager; its groups (in description order) and
// snapshots are appended to `objects` for the caller to destroy after the mixer.
inline AudioMixer* MakeMixer(const char* name, const AudioMixerGraphDescription& d, std::vector<Object*>& objects, std::vector<AudioMixerGroup*>& groups)
{
    AudioMixer* mixer = ProduceNamed<AudioMixer>(name);
    groups.clear();
    for (const AudioMixerGraphDescription::Group& g : d.groups)
    {
        AudioMixerGroup* group = ProduceNamed<AudioMixerGroup>(g.name.c_str());
        group->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
        group->m_GroupID = g.guid;
        if (g.parent >= 0)
            groups[size_t(g.parent)]->m_Children.push_back(PPtr<AudioMixerGroup>(group->GetInstanceID()));
        groups.push_back(group);
        objects.push_back(group);
    }
    for (const AudioMixerGraphDescription::Snapshot& s : d.snapshots)
    {
        AudioMixerSnapshot* snapshot = ProduceNamed<AudioMixerSnapshot>(s.name.c_str());
        snapshot->m_AudioMixer = PPtr<AudioMixer>(mixer->GetInstanceID());
        snapshot->m_SnapshotID = s.guid;
        mixer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
        objects.push_back(snapshot);
    }
    mixer->m_MasterGroup = PPtr<AudioMixerGroup>(groups.empty() ? 0 : groups[0]->GetInstanceID());
    mixer->m_EnableSuspend = false;
    mixer->CheckConsistency();
    mixer->SetConstant(BuildAudioMixerConstant(d, mixer->GetBlobAllocator()));
    mixer->OnLoaded();
    return mixer;
}
}
