// AudioMixerSnapshot: one stored set of mixer parameter values, found in its mixer's constant by
// the CRC-32 of its name.
#pragma once

#include "Modules/Audio/Public/AudioMixerPPtrs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Utilities/GUID.h"

class AudioMixerSnapshot : public NamedObject
{
public:
    typedef NamedObject Super;

    explicit AudioMixerSnapshot(MemLabel label);
    ~AudioMixerSnapshot() override = default;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Made or copied at run time, the object takes a GUID of its own; loaded ones keep theirs.
    void OnLoaded() override;

    AudioMixer* GetAudioMixer() const;
    // The owning mixer moves towards this snapshot over the time in seconds.
    void TransitionTo(float timeToReach);

    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};
