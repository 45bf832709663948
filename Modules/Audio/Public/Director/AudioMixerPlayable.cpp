// The mixer playable's unit lives from its first refresh until OnDestroy; a disconnect only takes
// it out of the network and the next refresh adds it to the group again.
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"

// Keeps one kit mixer unit in the playable's channel group and sets the node's weight on the
// connection leaving that unit. A refresh inserts the unit and drops the old connection,
// AcquireDSPConnection then fetches the new one, and ApplyAttenuation depends on it. The
// connection belongs to one placement of the unit, so it is forgotten whenever the unit is taken
// out.
#define MIXER_PLAYABLE_CHECK(call, text) CheckDirectorAudioResult((call), __LINE__, text, "AudioMixerPlayable")

AudioMixerPlayable::~AudioMixerPlayable() = default;

MonoClass* AudioMixerPlayable::GetManagedClass() const
{
    return FindModuleClass("AudioMixerPlayable", "Audio");
}

bool AudioMixerPlayable::IsManagedTypeOf(MonoClass* klass) const
{
    if (klass == nullptr)
        return Playable::IsManagedTypeOf(klass);
    return klass == GetManagedClass() || klass == GetCoreScriptingClasses().playable || Playable::IsManagedTypeOf(klass);
}

void AudioMixerPlayable::ReleaseDSP()
{
    // Without a manager the kit calls are skipped. After a release both pointers are null, so a
    // second call does nothing.
    if (m_DSP == nullptr || GetAudioManagerIfExists() == nullptr)
        return;
    MIXER_PLAYABLE_CHECK(m_DSP->remove(), "m_DSP->remove()");
    MIXER_PLAYABLE_CHECK(m_DSP->release(), "m_DSP->release()");
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::OnDestroy()
{
    // The unit leaves the group before the base class may release that group.
    ReleaseDSP();
    AudioPlayable::OnDestroy();
}

void AudioMixerPlayable::OnChannelGroupRefreshed(FMOD::System* fmodSystem)
{
    if (m_DSP == nullptr)
        MIXER_PLAYABLE_CHECK(fmodSystem != nullptr ? fmodSystem->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP) : FMOD_ERR_INVALID_HANDLE,
            "fmodSystem->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP)");
    // A unit kept from an earlier refresh may still sit in another group, so it is taken out
    // before it is added to the current one.
    MIXER_PLAYABLE_CHECK(m_DSP != nullptr ? m_DSP->remove() : FMOD_ERR_INVALID_HANDLE, "m_DSP->remove()");
    MIXER_PLAYABLE_CHECK(m_ChannelGroup != nullptr && m_DSP != nullptr ? m_ChannelGroup->addDSP(m_DSP, nullptr) : FMOD_ERR_INVALID_HANDLE,
        "m_ChannelGroup->addDSP(m_DSP, NULL)");
}

void AudioMixerPlayable::AcquireDSPConnection(FMOD::System*)
{
    int outputCount = 0;
    MIXER_PLAYABLE_CHECK(m_DSP != nullptr ? m_DSP->getNumOutputs(&outputCount) : FMOD_ERR_INVALID_HANDLE, "m_DSP->getNumOutputs(&outputCount)");
    // Cleared first, so that a failed query leaves null and not a connection from an earlier
    // placement.
    m_DSPConnection = nullptr;
    MIXER_PLAYABLE_CHECK(m_DSP != nullptr ? m_DSP->getOutput(0, nullptr, &m_DSPConnection) : FMOD_ERR_INVALID_HANDLE,
        "m_DSP->getOutput(0, NULL, &m_DSPConnection)");
}

void AudioMixerPlayable::DetachFromFMOD(FMOD::System* fmodSystem)
{
    // Without a kit system the unit went with it.
    if (m_DSP != nullptr && fmodSystem != nullptr)
        MIXER_PLAYABLE_CHECK(m_DSP->remove(), "m_DSP->remove()");
    // The unit itself is kept for the next refresh; its connection is not valid beyond the
    // removal.
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::ApplyAttenuation(float attenuation)
{
    // The weight goes on the unit's output connection, and so applies to the mixed signal as a
    // whole.
    MIXER_PLAYABLE_CHECK(m_DSPConnection != nullptr ? m_DSPConnection->setMix(attenuation) : FMOD_ERR_INVALID_HANDLE, "m_DSPConnection->setMix(attenuation)");
}
