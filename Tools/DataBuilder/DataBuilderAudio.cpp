// Writing an object's audio entries.
#include "Tools/DataBuilder/DataBuilderAudio.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Tools/DataBuilder/AudioMixerDescription.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"

#include <cstring>

namespace
{
// The clips the builder wrote for the description are the only ones alive while it runs.
AudioClip* FindBuiltClip(const std::string& name)
{
    // An exact, case-sensitive comparison over the live clips; the first match wins, so clip names
    // need to be unique within a description. Null means no match, which the caller turns into its
    // error.
    dynamic_array<Object*> clips(kMemTempAlloc);
    CollectObjectsOfType(AudioClip::GetTypeRecord(), clips, true);
    for (Object* clip : clips)
        if (std::strcmp(clip->GetName(), name.c_str()) == 0)
            return static_cast<AudioClip*>(clip);
    return nullptr;
}

// Names other than "linear" and "custom", an empty or misspelt one included, fall through to
// logarithmic without an error.
int32_t RolloffMode(const std::string& name)
{
    if (name == "linear")
        return kRolloffLinear;
    if (name == "custom")
        return kRolloffCustom;
    return kRolloffLogarithmic;
}
}

// A false return undoes nothing: if the listener cannot be made, a source appended before it stays
// on the game object and in added.
bool AddAudioComponents(const AudioObjectDescription& description, GameObject& gameObject, const BuilderObjectMaker& make,
    std::vector<Component*>& added, std::string& error)
{
    if (description.source.present)
    {
        const AudioSourceDescription& d = description.source;
        AudioClip* clip = nullptr;
        // An empty name is a valid source without a clip and is stored as instance ID 0. A name
        // that is given has to resolve before the source is made, so a wrong one fails with
        // nothing created.
        if (!d.clip.empty())
        {
            clip = FindBuiltClip(d.clip);
            if (clip == nullptr)
            {
                error = "audioSource.clip: no audio clip named \"" + d.clip + "\" in the description's audioClips";
                return false;
            }
        }
        AudioSource* source = static_cast<AudioSource*>(make(AudioSource::GetTypeRecord()));
        if (source == nullptr)
        {
            error = "the engine cannot make audio sources";
            return false;
        }
        // Stored straight into the members the file holds: the setters talk to channels, and the
        // builder has none.
        source->m_audioClip.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
        source->m_Volume = d.volume;
        source->m_Pitch = d.pitch;
        source->Loop = d.loop;
        source->m_PlayOnAwake = d.playOnAwake;
        source->Mute = d.mute;
        source->Priority = d.priority;
        source->Pan2D = d.panStereo;
        source->DopplerLevel = d.dopplerLevel;
        source->rolloffMode = RolloffMode(d.rolloff);
        source->MinDistance = d.minDistance;
        source->MaxDistance = d.maxDistance;
        source->SetSpatialBlend(d.spatialBlend);
        source->SetReverbZoneMix(d.reverbZoneMix);
        // Resolved before the append below, so an unknown group leaves the source out of both the
        // game object and added. An empty name leaves the source's output reference as it was
        // made.
        if (!d.outputMixerGroup.empty())
        {
            AudioMixerGroup* group = FindBuiltAudioMixerGroup(d.outputMixerGroup);
            if (group == nullptr)
            {
                error = "audioSource.outputMixerGroup: no group \"" + d.outputMixerGroup + "\" among the description's audioMixers";
                return false;
            }
            source->OutputAudioMixerGroup.SetInstanceID(group->GetInstanceID());
        }
        // The game object and added receive the component together, so both hold the same
        // components in the same order.
        gameObject.AppendComponentWithoutNotification(source);
        added.push_back(source);
    }
    // The listener is only a flag in the description: it has no settings to copy.
    if (description.listener)
    {
        AudioListener* listener = static_cast<AudioListener*>(make(AudioListener::GetTypeRecord()));
        if (listener == nullptr)
        {
            error = "the engine cannot make audio listeners";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(listener);
        added.push_back(listener);
    }
    return true;
}
