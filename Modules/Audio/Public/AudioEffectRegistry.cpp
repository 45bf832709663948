// The effect registry over the loaded native plug-ins.
#include "Modules/Audio/Public/AudioEffectRegistry.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/NativePlugins.h"

#include <cstring>
#include <new>

namespace
{
// Owns its wrappers. No lock guards the array, so calls that query or release the registry must
// not overlap.
dynamic_array<AudioEffectWrapper*>* s_Registry = nullptr;

// Made on first use, gone again when the manager shuts down.
dynamic_array<AudioEffectWrapper*>& Registry()
{
    // The array object itself is placed in audio memory, which is why its release calls the
    // destructor and KavriFree in place of delete.
    if (s_Registry == nullptr)
        s_Registry = new (KavriMallocAligned(sizeof(dynamic_array<AudioEffectWrapper*>), kMemAudio, 16, __FILE__, __LINE__))
            dynamic_array<AudioEffectWrapper*>(kMemAudio);
    return *s_Registry;
}

void FreeWrapper(AudioEffectWrapper* wrapper)
{
    wrapper->~AudioEffectWrapper();
    KavriFree(wrapper, kMemAudio);
}

// Compares at most the size of the name field, so a name that fills it entirely still ends the
// comparison. Wrappers without a definition are passed over.
AudioEffectWrapper* FindByName(dynamic_array<AudioEffectWrapper*>& list, const char* name)
{
    for (AudioEffectWrapper* wrapper : list)
    {
        const AudioEffectDefinition* definition = wrapper->GetDefinition();
        if (definition != nullptr && std::strncmp(definition->name, name, sizeof(definition->name)) == 0)
            return wrapper;
    }
    return nullptr;
}
}

// Works by mark and sweep: wrappers are unmarked, those a plug-in still exports are marked again,
// new ones are added, and the unmarked ones are freed. The returned array is the registry's own
// storage, so a later call that adds or removes wrappers can invalidate it.
AudioEffectWrapper** GetRegisteredAudioEffects(int* count)
{
    *count = 0;
    const AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    dynamic_array<AudioEffectWrapper*>& list = Registry();
    // A wrapper of a kit type has no plug-in to export it, so it counts as seen from the start and
    // survives the sweep.
    for (AudioEffectWrapper* wrapper : list)
        wrapper->m_Seen = wrapper->GetFMODType() != 0;
    const int plugins = GetNativePluginCount();
    for (int p = 0; p < plugins; ++p)
    {
        void** definitions = nullptr;
        const int found = GetNativePluginAudioEffectDefinitions(p, &definitions);
        for (int d = 0; d < found; ++d)
        {
            const AudioEffectDefinition* definition = static_cast<const AudioEffectDefinition*>(definitions[d]);
            if (definition == nullptr)
                continue;
            // The name field may lack its terminator: it is compared within its 32 bytes.
            char name[sizeof(definition->name) + 1] = {};
            std::memcpy(name, definition->name, sizeof(definition->name));
            // This covers both a definition registered by an earlier query and a second one of the
            // same name: the existing wrapper stays as it is.
            if (AudioEffectWrapper* known = FindByName(list, name))
            {
                known->m_Seen = true;
                continue;
            }
            void* memory = KavriMallocAligned(sizeof(AudioEffectWrapper), kMemAudio, 16, __FILE__, __LINE__);
            if (memory == nullptr)
                continue;
            AudioEffectWrapper* wrapper = new (memory) AudioEffectWrapper();
            if (!wrapper->InitWithDefinition(*definition))
            {
                // Nothing is remembered about the failure, so the next query tries this definition
                // again.
                FreeWrapper(wrapper);
                continue;
            }
            wrapper->m_Seen = true;
            list.push_back(wrapper);
        }
    }
    for (size_t i = 0; i < list.size();)
    {
        if (list[i]->m_Seen)
        {
            ++i;
            continue;
        }
        // The last wrapper fills the gap and i stays, so that the moved one is checked too. Order
        // is not kept: dropping A from A, B, C leaves C, B.
        FreeWrapper(list[i]);
        list[i] = list.back();
        list.pop_back();
    }
    *count = int(list.size());
    return list.empty() ? nullptr : list.data();
}

AudioEffectWrapper* FindAudioEffectDefinition(const char* name, AudioEffectWrapper** wrappers, int count)
{
    if (name == nullptr)
        return nullptr;
    // The count passed in is replaced by the registry's, so both always describe the same array.
    if (wrappers == nullptr || count <= 0)
        wrappers = GetRegisteredAudioEffects(&count);
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = wrappers[i]->GetDefinition();
        if (definition != nullptr && std::strncmp(definition->name, name, sizeof(definition->name)) == 0)
            return wrappers[i];
    }
    return nullptr;
}

void GetRegisteredAudioEffectsWithFlags(dynamic_array<AudioEffectWrapper*>& out, uint32_t flags)
{
    int count = 0;
    AudioEffectWrapper** wrappers = GetRegisteredAudioEffects(&count);
    // The flags are compared as a sign-extended 64-bit word.
    const uint64_t mask = uint64_t(int64_t(int32_t(flags)));
    // With bit 31 set the mask widens: 0x80000000 becomes 0xFFFFFFFF80000000 and matches a
    // definition with any bit from 31 upwards.
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = wrappers[i]->GetDefinition();
        if (definition != nullptr && (definition->flags & mask) != 0)
            out.push_back(wrappers[i]);
    }
}

void ReleaseRegisteredAudioEffects()
{
    if (s_Registry == nullptr)
        return;
    // Units still alive hold their own reference to the descriptor, so freeing the wrappers does
    // not pull it from under them.
    for (AudioEffectWrapper* wrapper : *s_Registry)
        FreeWrapper(wrapper);
    s_Registry->~dynamic_array<AudioEffectWrapper*>();
    KavriFree(s_Registry, kMemAudio);
    // Null again, so that a later query starts a new registry.
    s_Registry = nullptr;
}
