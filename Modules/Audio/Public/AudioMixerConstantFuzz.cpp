// Fuzz entry for the mixer's stored forms: AudioMixer with its constant, AudioMixerGroup and
// AudioMixerSnapshot. Byte 0 picks the class (bits 1 and up, modulo three) and the form (bit 0:
// object 1 of a whole serialized file read through its type tree, else the fields read directly).
// Whatever the bytes, the read must not crash, and every lookup over the constant (groups by GUID
// with their names and paths, snapshots and exposed parameters by name) must stay inside its
// arrays; the constant is released through the mixer's allocator at the end.
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"

#include <cstring>

namespace
{
using AudioFuzz::Check;

const TypeRecord* ClassAt(uint8_t index)
{
    const TypeRecord* const classes[] = {AudioMixer::GetTypeRecord(), AudioMixerGroup::GetTypeRecord(), AudioMixerSnapshot::GetTypeRecord()};
    return classes[index % 3];
}

void WalkConstant(const AudioMixerConstant& constant)
{
    char path[256];
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        Check(!constant.groups.IsNull() && !constant.groupGUIDs.IsNull());
        const GUID& guid = constant.groupGUIDs[g];
        const int index = FindAudioMixerGroupIndex(constant, guid);
        Check(index >= 0 && uint32_t(index) <= g);
        const char* name = GetAudioMixerGroupName(constant, guid);
        Check(name != nullptr && std::strlen(name) <= constant.groupNameBufferSize);
        GetAudioMixerGroupPath(constant, guid, path, sizeof(path));
        Check(std::strlen(path) < sizeof(path));
    }
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        Check(!constant.effects.IsNull() && !constant.effectGUIDs.IsNull());
        const AudioMixerConstant::EffectConstant& effect = constant.effects[e];
        for (uint32_t p = 0; p < effect.parameterIndexCount; ++p)
            (void)effect.parameterIndices[p];
        Check(FindAudioMixerEffectIndex(constant, constant.effectGUIDs[e]) >= 0);
    }
    for (uint32_t s = 0; s < constant.snapshotCount; ++s)
    {
        const AudioMixerConstant::SnapshotConstant& snapshot = constant.snapshots[s];
        float sum = 0.0f;
        for (uint32_t v = 0; v < snapshot.valueCount; ++v)
            sum += snapshot.values[v];
        for (uint32_t t = 0; t < snapshot.transitionCount; ++t)
            sum += float(snapshot.transitionTypes[t] + snapshot.transitionIndices[t]);
        (void)sum;
        const char* name = AudioMixerNameAt(constant.snapshotNameBuffer.Get(), constant.snapshotNameBufferSize, s);
        Check(FindAudioMixerSnapshotIndex(constant, name) >= -1);
    }
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        (void)(constant.exposedParameterNames[x] + constant.exposedParameterIndices[x]);
    Check(FindAudioMixerExposedParameterIndex(constant, "Volume") >= -1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    AudioFuzz::EnsureClasses();
    const uint8_t selector = data[0];
    const TypeRecord* type = ClassAt(uint8_t(selector >> 1));
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    object->Reset();
    (selector & 1) ? AudioFuzz::ReadFile(*object, data + 1, size - 1) : AudioFuzz::ReadFields(*object, data + 1, size - 1);
    object->PostRead();
    if (type == AudioMixer::GetTypeRecord())
    {
        AudioMixer* mixer = static_cast<AudioMixer*>(object);
        if (const AudioMixerConstant* constant = mixer->GetConstant())
            WalkConstant(*constant);
        // Without an audio manager nothing builds a runtime: every operation answers quietly.
        Check(!mixer->EnsureInitialized());
        Check(mixer->IsSuspended());
    }
    else if (type == AudioMixerGroup::GetTypeRecord())
    {
        dynamic_array<int32_t> found(kMemTempAlloc);
        const AudioMixerGroup* group = static_cast<AudioMixerGroup*>(object);
        group->CollectGroupsWithIDs(&group->m_GroupID, 1, found);
        Check(found.size() == 1);
    }
    DeleteObject(object);
    return 0;
}
