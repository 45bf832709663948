// AudioSource routing: the dry group its channels play into, the wet group with the game object's
// filter units, the output group (a mixer group or one of the four engine groups), the
// spatializer unit, effects switched off for virtual sources, and the spatializer and ambisonic
// decoder parameters.
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSpatialData.h"
#include "Modules/Audio/Public/AudioWarnings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Scene/GameObject.h"

#include <limits>
#include <new>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioSource";

// Only failed results go on to CheckFMODResult, with the caller's line and call text. The result
// is not handed back, so the caller carries on after a failed call and must cope with an unchanged
// output pointer.
void Report(FMOD_RESULT result, int line, const char* callText)
{
    if (result != FMOD_OK)
        CheckFMODResult(result, line, callText, kUnit);
}

// Marks a decoder parameter that has no value yet. Infinity equals itself, so a plain == finds the
// marker, which would not work with NaN.
const float kUnsetParameter = std::numeric_limits<float>::infinity();
}

// The mixer group wins when the resolver can find it. With no resolver, or when the lookup gives
// null, the source falls back to the engine groups, so it is still heard without its mixer. Null
// comes back only when there is no manager either.
FMOD::ChannelGroup* AudioSource::GetOutputGroup() const
{
    if (!OutputAudioMixerGroup.IsNull())
        if (const AudioOutputGroupResolver* resolver = GetAudioOutputGroupResolver())
            if (resolver->resolve != nullptr)
                if (FMOD::ChannelGroup* group = resolver->resolve(OutputAudioMixerGroup.GetInstanceID()))
                    return group;
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    // Two flags pick one of four groups: BypassListenerEffects chooses between the FX and NoFX
    // pairs, and m_IgnoreListenerVolume chooses within the pair. With bypass on and the volume
    // flag off, the result is the NoFX_UseVolume group.
    if (!BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume();
}

// A null mixer stands for no restriction and matches any source. For a real mixer, a source
// without a mixer group never matches, and neither does one whose group cannot be looked up
// because the resolver is not there.
bool AudioSource::RoutesIntoMixer(const AudioMixerMember* mixer)
{
    if (mixer == nullptr)
        return true;
    if (OutputAudioMixerGroup.IsNull())
        return false;
    const AudioOutputGroupResolver* resolver = GetAudioOutputGroupResolver();
    return resolver != nullptr && resolver->belongsToMixer != nullptr && resolver->belongsToMixer(OutputAudioMixerGroup.GetInstanceID(), mixer);
}

// Makes what is missing and leaves the rest alone, so Play, PlayOneShot, SetSpatialize and
// ApplyAllParameters can call it repeatedly. Without an FMOD system it returns early and the
// groups stay as they are, so callers must still check them for null.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerIfExists();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_dryGroup == nullptr)
        Report(system->createChannelGroup("ASrcDryGroup", &m_dryGroup), __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_wetGroup == nullptr)
        Report(system->createChannelGroup("ASrcWetGroup", &m_wetGroup), __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    // The data pointer came out of CreateDSP together with the unit, so both are dropped together.
    // Keeping it past release() would let CopyMatricesIntoPluginRecords write through a stale
    // pointer.
    if (!Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPlugin())
    {
        // This branch runs while the unit is missing, so a creation that failed is tried again at
        // the next call.
        if (const AudioEffectDefinition* definition = manager->GetSpatializerDefinition())
        {
            AudioEffectWrapper wrapper;
            void* data = nullptr;
            // A rejected definition leaves the unit null and ends in the same warning as a failed
            // CreateDSP.
            if (wrapper.SetDefinition(*definition))
                m_SpatializerDSP = wrapper.CreateDSP(system, nullptr, nullptr, nullptr, &data);
            if (m_SpatializerDSP == nullptr)
                AudioWarning("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that the selected spatializer is compatible with the target.",
                    GetInstanceID());
            else
            {
                m_SpatializerData = static_cast<SpatializerData*>(data);
                // The new unit is in no chain until ApplyFilters inserts it into the dry or the
                // wet group.
                if (m_wetGroup != nullptr)
                    ApplyFilters();
            }
        }
        else
            AudioWarning("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, but the associated plugin was not found or initialized properly. Please make sure that the selected spatializer is compatible with the target.",
                GetInstanceID());
    }
    // Either creation above may have failed, and the routing needs both groups.
    if (m_dryGroup != nullptr && m_wetGroup != nullptr)
        ApplyOutputRouting();
    // The output mixer group's graph is made when the resolver finds its group.
}

// Connects the groups. Normally the dry group feeds the wet group, which feeds the output group.
// With BypassEffects the dry group feeds the output group directly. A group is moved only when its
// parent differs, so calling this with nothing changed leaves the connections alone.
void AudioSource::ApplyOutputRouting()
{
    if (m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* target = GetOutputGroup();
    // Without a target the present connections stay as they are.
    if (target == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    Report(m_dryGroup->getParentGroup(&parent), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
    if (BypassEffects)
    {
        // The wet group with its filters is then no longer in the path of the sound, though it
        // stays attached to the output group below.
        if (parent != target)
            Report(target->addGroup(m_dryGroup), __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (parent != m_wetGroup)
        Report(m_wetGroup->addGroup(m_dryGroup), __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    // Reset so that a failed query reads as no parent and leads to a new connection, instead of
    // reusing the dry group's answer.
    parent = nullptr;
    Report(m_wetGroup->getParentGroup(&parent), __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != target)
        Report(target->addGroup(m_wetGroup), __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    // The place of the spatializer unit depends on BypassEffects, so the chains are rebuilt after
    // each routing pass.
    ApplyFilters();
}

// Collects the units of built-in and script filters in component order. That order matters to the
// callers: ApplyFilters builds the chain from it, and Play takes the first entry as its generator.
// The list is emptied first, and false means that no unit was found.
bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create)
{
    out.clear();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        FMOD::DSP* dsp = nullptr;
        if (component == nullptr)
            continue;
        if (component->Is<AudioFilter>())
        {
            AudioFilter* filter = static_cast<AudioFilter*>(component);
            // With create off, only units that exist already are returned, so taking filters out
            // of a chain does not first make new ones.
            dsp = create ? filter->GetOrCreateDSP() : filter->GetDSP();
        }
        else if (component->Is<MonoBehaviour>())
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            dsp = static_cast<FMOD::DSP*>(create ? behaviour->GetAudioFilterDSP() : behaviour->GetExistingAudioFilterDSP());
        }
        if (dsp != nullptr)
            out.push_back(dsp);
    }
    return !out.empty();
}

// Rebuilds the filter chain. Units are removed before they are added, so repeated calls neither
// insert a unit twice nor keep an outdated order after components have changed.
void AudioSource::ApplyFilters()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> filters(kMemTempAlloc);
    GetFilterDSPs(filters, true);
    for (FMOD::DSP* dsp : filters)
    {
        // In generator mode this unit already produces the channel's sound through playDSP, so it
        // must not be inserted as an effect as well.
        if (dsp == m_PlayingDSP)
            continue;
        // Each goes to the head of the chain: the first component processes first.
        Report(dsp->remove(), __LINE__, "dsp->remove()");
        Report(m_wetGroup->addDSP(dsp, nullptr), __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP != nullptr)
    {
        Report(m_SpatializerDSP->remove(), __LINE__, "m_SpatializerDSP->remove()");
        // With effects bypassed, the sound does not pass the wet group, so the unit has to sit in
        // the dry group to have an effect. The dry group is also right when spatializing comes
        // before the filters. Otherwise the unit goes into the wet group, at the head like the
        // filters before it.
        if (BypassEffects || !SpatializePostEffects)
            Report(m_dryGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__, "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        else
            Report(m_wetGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__, "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
    }
    // Brings the units, including any created just now, in line with the present virtual state.
    SetEffectsActive(!m_AllChannelsVirtual);
}

// The spatializer follows the argument alone, while built-in filters also need BypassEffects to be
// off. Script filters are not touched here, and a filter without a unit does not get one.
void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        m_SpatializerDSP->setActive(active);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<AudioFilter>())
            continue;
        if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
            dsp->setActive(active && !BypassEffects);
    }
}

// The source is idle when it has no main channel, no one-shots and no sample providers. The filter
// units are then taken out of their chains but not released, and the manager drops the source.
// RemoveFromManager ignores the providers, because they stay listed while the source is disabled.
void AudioSource::ReleaseFilterDSPsIfIdle(bool ignoreProviders)
{
    if (m_Channel.IsValid() || !m_OneShots.Empty() || (!ignoreProviders && !m_SampleProviders.Empty()))
        return;
    dynamic_array<FMOD::DSP*> filters(kMemTempAlloc);
    GetFilterDSPs(filters, false);
    for (FMOD::DSP* dsp : filters)
        Report(dsp->remove(), __LINE__, "dsp->remove()");
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveAudioSource(this);
}

// ---- spatializer ----

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool hasDSP = m_SpatializerDSP != nullptr;
    // Both the flag and the unit must agree with the request. A source with the flag on but no
    // unit goes on and tries to create one.
    if (spatialize == Spatialize && spatialize == hasDSP)
        return;
    Spatialize = spatialize;
    if (spatialize != hasDSP)
        SetupGroups();
    // Also counts up when the unit could not be created.
    ++m_Cache.m_RefreshCounter;
}

void AudioSource::SetSpatializePostEffects(bool postEffects)
{
    const bool changed = postEffects != SpatializePostEffects;
    SpatializePostEffects = postEffects;
    // With a unit in place, the chains are rebuilt and the counter moves even when the value is
    // the same. Without one, only a real change counts.
    if (m_SpatializerDSP != nullptr)
    {
        if (m_wetGroup != nullptr)
            ApplyFilters();
        ++m_Cache.m_RefreshCounter;
    }
    else if (changed)
        ++m_Cache.m_RefreshCounter;
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    // The index is not checked here. A refusal by FMOD gives false, and so does a missing unit.
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value)
{
    return m_SpatializerDSP != nullptr && value != nullptr && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == FMOD_OK;
}

// ---- ambisonic decoder ----

AmbisonicData* AudioSource::GetOrCreateAmbisonicData()
{
    if (m_AmbisonicData == nullptr)
    {
        // Raw memory plus placement new: ReleasePluginRecords has to run the destructor itself and
        // free with the same kMemAudio label. If the allocation fails, the pointer stays null,
        // which callers must check.
        void* memory = KavriMallocAligned(sizeof(AmbisonicData), kMemAudio, 16, __FILE__, __LINE__);
        if (memory != nullptr)
            m_AmbisonicData = new (memory) AmbisonicData();
    }
    return m_AmbisonicData;
}

// Fits the stored array to the selected decoder. It does not create the record, so callers do that
// first. With no decoder definition the array keeps its size and values.
void AudioSource::SynchronizeAmbisonicParameters()
{
    AudioManager* manager = GetAudioManagerIfExists();
    const AudioEffectDefinition* definition = manager != nullptr ? manager->GetAmbisonicDecoderDefinition(kAudioEffectKindAmbisonicDecoder) : nullptr;
    if (definition == nullptr || m_AmbisonicData == nullptr)
        return;
    dynamic_array<float>& parameters = m_AmbisonicData->parameters;
    if (parameters.size() == definition->parameterCount)
        return;
    // A decoder with another parameter count: the stored values are lost.
    parameters.clear();
    // Going from a decoder with three parameters to one with five gives five unset slots, not
    // three kept values and two new ones.
    parameters.resize_initialized(definition->parameterCount, kUnsetParameter);
}

void AudioSource::SetupAmbisonicDecoder(const SoundChannel& handle)
{
    if (GetOrCreateAmbisonicData() == nullptr)
        return;
    // The array must have the decoder's size before the loop below pushes it to the channel.
    SynchronizeAmbisonicParameters();
    SoundChannelInstance* channel = handle.GetInstance();
    if (channel == nullptr)
        return;
    if (channel->m_PluginDSP == nullptr)
    {
        if (channel->GetOrCreatePluginDSP(kAudioEffectKindAmbisonicDecoder, m_AmbisonicData) == nullptr)
        {
            AudioWarning("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure an ambisonic decoder is selected in the audio settings.",
                GetInstanceID());
            return;
        }
    }
    dynamic_array<float>& parameters = m_AmbisonicData->parameters;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // A stored value wins over the decoder's own. An unset slot is filled from the decoder
        // instead, and from then on later channels receive that value as if it had been set. If
        // the read fails, the slot stays unset and the next channel tries again.
        if (parameters[i] != kUnsetParameter)
            channel->m_PluginDSP->setParameter(int(i), parameters[i]);
        else
        {
            // The array then mirrors the decoder's own defaults.
            float value = 0.0f;
            if (channel->m_PluginDSP->getParameter(int(i), &value, nullptr, 0) == FMOD_OK)
                parameters[i] = value;
        }
    }
}

// Stores the value for channels to come and sends it to the decoders of the main channel and the
// one-shots. The value can therefore be set before anything plays, as long as a decoder definition
// gives the array its size.
bool AudioSource::SetAmbisonicDecoderFloat(int index, float value)
{
    if (GetOrCreateAmbisonicData() == nullptr)
        return false;
    SynchronizeAmbisonicParameters();
    dynamic_array<float>& parameters = m_AmbisonicData->parameters;
    bool ok = index >= 0 && size_t(index) < parameters.size();
    if (ok)
        parameters[size_t(index)] = value;
    // A refusal by one channel makes the result false, but the stored value stays and the
    // remaining channels still get theirs.
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        if (channel->m_PluginDSP != nullptr && channel->m_PluginDSP->setParameter(index, value) != FMOD_OK)
            ok = false;
    for (AudioListNode<OneShot>* node = m_OneShots.First(); node != nullptr; node = m_OneShots.After(node))
        if (SoundChannelInstance* channel = node->owner->channel.GetInstance())
            if (channel->m_PluginDSP != nullptr && channel->m_PluginDSP->setParameter(index, value) != FMOD_OK)
                ok = false;
    return ok;
}

bool AudioSource::GetAmbisonicDecoderFloat(int index, float* value)
{
    // Reads the stored array and not a playing channel, so it also answers while nothing plays.
    if (m_AmbisonicData == nullptr || value == nullptr || index < 0 || size_t(index) >= m_AmbisonicData->parameters.size())
        return false;
    const float stored = m_AmbisonicData->parameters[size_t(index)];
    // Neither a script nor a decoder has given this slot a value, so the output is left untouched.
    if (stored == kUnsetParameter)
        return false;
    *value = stored;
    return true;
}
