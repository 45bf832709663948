// AudioMixerGroup: one node of a mixer's group tree, known to its mixer by GUID. A source's output
// group resolves through it to a kit channel group of the mixer's runtime.
#pragma once

#include "Modules/Audio/Public/AudioMixerPPtrs.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
public:
    typedef NamedObject Super;

    explicit AudioMixerGroup(MemLabel label);
    ~AudioMixerGroup() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Made or copied at run time, the object takes a GUID of its own; loaded ones keep theirs.
    void OnLoaded() override;

    AudioMixer* GetAudioMixer() const;
    // The mixer registers a capture sink for this group; false when the mixer does not resolve.
    bool AddSink(float* buffer, int capacity, bool excludeFromMix);
    // Appends this group's instance id for every equal GUID of the list, then its children's,
    // depth first, parent before children. A child seen before on the walk is not visited again.
    void CollectGroupsWithIDs(const GUID* ids, size_t count, dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
};
