// The internal calls of KavriEngine.Audio.AudioMixer, AudioMixerSnapshot and AudioMixerGroup:
// routing, snapshots and their weighted blends, exposed parameters and group lookups by path.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioMixerSnapshot.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdio>

using namespace AudioBindings;

namespace
{
// Raises when the wrapper has no native mixer, so callers use the result unchecked. A raise runs
// no destructors, hence callers invoke this before they build strings or arrays.
AudioMixer* Mixer(MonoObject* self)
{
    return NativeOrRaise<AudioMixer>(self);
}

MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    return WrapperOf(Mixer(self)->GetOutputAudioMixerGroup());
}

void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    AudioMixer* mixer = Mixer(self);
    AudioMixerGroup* native = NativeOrNull<AudioMixerGroup>(group);
    // A null group becomes instance ID 0, an empty reference, which clears the routing.
    mixer->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(native != nullptr ? native->GetInstanceID() : 0));
}

int32_t AudioMixer_get_updateMode(MonoObject* self)
{
    // The mode is read from the field directly, and the setter below writes it the same way, with
    // no range check or other side effect.
    return Mixer(self)->m_UpdateMode;
}

void AudioMixer_set_updateMode(MonoObject* self, int32_t mode)
{
    Mixer(self)->m_UpdateMode = mode;
}

bool AudioMixer_GetFloat(MonoObject* self, ScriptingStringPtr name, float* value)
{
    // The mixer is resolved before the name is converted: if this raised while the string was
    // alive, the string's memory would not be released.
    AudioMixer* mixer = Mixer(self);
    const EngineString text = ManagedStringToString(name);
    return mixer->GetFloat(text.c_str(), value);
}

bool AudioMixer_SetFloat(MonoObject* self, ScriptingStringPtr name, float value)
{
    AudioMixer* mixer = Mixer(self);
    const EngineString text = ManagedStringToString(name);
    return mixer->SetFloat(text.c_str(), value);
}

bool AudioMixer_ClearFloat(MonoObject* self, ScriptingStringPtr name)
{
    AudioMixer* mixer = Mixer(self);
    const EngineString text = ManagedStringToString(name);
    return mixer->ClearFloat(text.c_str());
}

// Wraps the mixer's result directly, so a name that matches nothing is left to WrapperOf and
// raises nothing here.
MonoObject* AudioMixer_FindSnapshot(MonoObject* self, ScriptingStringPtr name)
{
    AudioMixer* mixer = Mixer(self);
    const EngineString text = ManagedStringToString(name);
    return WrapperOf(mixer->FindSnapshot(text.c_str()));
}

void* AudioMixer_FindMatchingGroups(MonoObject* self, ScriptingStringPtr subPath)
{
    AudioMixer* mixer = Mixer(self);
    const EngineString text = ManagedStringToString(subPath);
    // The mixer fills this list with instance IDs, not pointers; each one is turned into a
    // reference and then a wrapper in the loop below.
    dynamic_array<int32_t> found(kMemTempAlloc);
    mixer->FindMatchingGroups(text.c_str(), found);
    MonoClass* klass = GetManagedClassForEngineType(AudioMixerGroup::GetTypeRecord());
    // The array needs the managed class of its elements, so without that class the result is null.
    // No match at all is different: it gives an array of length 0.
    if (klass == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), int(sizeof(void*)), uint32_t(found.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < found.size(); ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))),
            WrapperOf(PPtr<AudioMixerGroup>(found[i])));
    return array;
}

// Every snapshot is checked before the weights, and nothing moves unless all pass. The messages
// are formatted into engine strings before the raise, which leaves the frame without destructors.
void AudioMixer_TransitionToSnapshots(MonoObject* self, void* snapshots, void* weights, float timeToReach)
{
    AudioMixer* mixer = Mixer(self);
    // A null array counts as empty, for snapshots here and for weights below, so two nulls agree
    // at 0 and pass the length check.
    const uint32_t count = snapshots != nullptr ? GetManagedArrayLength(snapshots) : 0;
    dynamic_array<PPtr<AudioMixerSnapshot>> references(kMemTempAlloc);
    // Space for all entries is taken up front, so the push_back calls in the loop need no further
    // allocation.
    references.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = *static_cast<MonoObject**>(GetManagedArrayElementAddress(snapshots, i, int(sizeof(void*))));
        AudioMixerSnapshot* snapshot = NativeOrNull<AudioMixerSnapshot>(element);
        if (snapshot == nullptr)
        {
            char text[512];
            // snprintf cuts a long mixer name to fit and still terminates the text. The stack
            // buffer needs no cleanup when the raise abandons the frame.
            snprintf(text, sizeof(text), "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer->GetName());
            // The list is released by hand before each raise, since its destructor will not run.
            references.clear_dealloc();
            RaiseArgumentException("%s", text);
        }
        // A snapshot belongs to one mixer, so one from a different mixer is refused even though it
        // is a valid object.
        if (snapshot->GetAudioMixer() != mixer)
        {
            char text[768];
            snprintf(text, sizeof(text), "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer->GetName());
            references.clear_dealloc();
            RaiseArgumentException("%s", text);
        }
        references.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
    }
    const uint32_t weightCount = weights != nullptr ? GetManagedArrayLength(weights) : 0;
    // Three snapshots with two weights raise here, as do three snapshots with null weights, which
    // count as 0.
    if (weightCount != count)
    {
        references.clear_dealloc();
        RaiseArgumentException("Number of items in name and weight lists don't match!");
    }
    // Element 0 exists only in a non-empty array, so an empty transition passes null. Otherwise
    // the mixer reads the 4-byte floats in place from the managed array.
    const float* values = count > 0 ? static_cast<const float*>(GetManagedArrayElementAddress(weights, 0, 4)) : nullptr;
    mixer->TransitionToSnapshots(references.data(), values, int(count), timeToReach);
}

void AudioMixerSnapshot_TransitionTo(MonoObject* self, float timeToReach)
{
    NativeOrRaise<AudioMixerSnapshot>(self)->TransitionTo(timeToReach);
}

MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    return WrapperOf(NativeOrRaise<AudioMixerSnapshot>(self)->m_AudioMixer);
}

MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    return WrapperOf(NativeOrRaise<AudioMixerGroup>(self)->m_AudioMixer);
}

struct Entry
{
    const char* name;
    const void* function;
};
// Builds the name and the function from the same two words: AudioMixer and GetFloat give
// "KavriEngine.Audio.AudioMixer::GetFloat" and &AudioMixer_GetFloat. A binding must therefore be
// named type, underscore, method, or the table does not compile.
#define KAVRI_CALL(type, name) {"KavriEngine.Audio." #type "::" #name, reinterpret_cast<const void*>(&type##_##name)}
const Entry kMixerCalls[] = {
    KAVRI_CALL(AudioMixer, get_outputAudioMixerGroup),
    KAVRI_CALL(AudioMixer, set_outputAudioMixerGroup),
    KAVRI_CALL(AudioMixer, get_updateMode),
    KAVRI_CALL(AudioMixer, set_updateMode),
    KAVRI_CALL(AudioMixer, GetFloat),
    KAVRI_CALL(AudioMixer, SetFloat),
    KAVRI_CALL(AudioMixer, ClearFloat),
    KAVRI_CALL(AudioMixer, FindSnapshot),
    KAVRI_CALL(AudioMixer, FindMatchingGroups),
    KAVRI_CALL(AudioMixer, TransitionToSnapshots),
};
const Entry kSnapshotCalls[] = {
    KAVRI_CALL(AudioMixerSnapshot, TransitionTo),
    KAVRI_CALL(AudioMixerSnapshot, get_audioMixer),
};
const Entry kGroupCalls[] = {
    KAVRI_CALL(AudioMixerGroup, get_audioMixer),
};
#undef KAVRI_CALL

// Taking the table by reference lets the compiler deduce N, so a new row is registered without any
// count to update.
template<size_t N>
void Register(const Entry (&table)[N])
{
    for (const Entry& entry : table)
        RegisterInternalCall(entry.name, entry.function);
}
}

void RegisterAudioMixerBindings()
{
    Register(kMixerCalls);
    Register(kSnapshotCalls);
    Register(kGroupCalls);
}
