// The inner node of an audio playable tree: it mixes its inputs and carries its own weight on a
// kit mixer unit inserted into its channel group.
#pragma once

#include "Modules/Audio/Public/Director/AudioPlayable.h"

class AudioMixerPlayable : public AudioPlayable
{
public:
    AudioMixerPlayable() = default;
    ~AudioMixerPlayable() override;

    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    void OnDestroy() override;

    void OnChannelGroupRefreshed(FMOD::System* fmodSystem) override;
    void AcquireDSPConnection(FMOD::System* fmodSystem) override;
    void AfterChannelGroupRefreshed(FMOD::System*) override { m_DSPConnection = nullptr; }
    void DetachFromFMOD(FMOD::System* fmodSystem) override;
    // Made also without an acquired connection: the failure is reported once per walk.
    void ApplyAttenuation(float attenuation) override;

    void SetCreationFlag(bool flag) { m_CreationFlag = flag; }
    bool GetCreationFlag() const { return m_CreationFlag; }
    FMOD::DSP* GetDSP() const { return m_DSP; }
    FMOD::DSPConnection* GetDSPConnection() const { return m_DSPConnection; }

private:
    void ReleaseDSP();

    FMOD::DSP* m_DSP = nullptr;
    FMOD::DSPConnection* m_DSPConnection = nullptr;
    bool m_CreationFlag = false;
};
