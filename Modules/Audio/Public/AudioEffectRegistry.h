// The registry of audio effect definitions: every definition the loaded native plug-ins export,
// brought in line with the plug-ins each time it is asked (a definition is registered once by its
// name; those whose plug-in went leave, units already made keep theirs).
#pragma once

#include "Modules/Audio/Public/AudioEffectWrapper.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

// The registered wrappers and their count; null and 0 while audio is disabled or no manager runs.
AudioEffectWrapper** GetRegisteredAudioEffects(int* count);
// The first wrapper whose definition has that name (case-sensitive); the registry's own when the
// array is null or empty.
AudioEffectWrapper* FindAudioEffectDefinition(const char* name, AudioEffectWrapper** wrappers, int count);
// Appends every registered wrapper whose definition flags share a bit with the flags.
void GetRegisteredAudioEffectsWithFlags(dynamic_array<AudioEffectWrapper*>& out, uint32_t flags);
// Forgets every wrapper (the manager's shutdown).
void ReleaseRegisteredAudioEffects();
