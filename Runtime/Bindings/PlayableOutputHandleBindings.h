// The internal calls of KavriEngine.Playables.PlayableOutputHandle: every call but IsValid validates
// the output handle first, then runs the output's operation.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Playables/PlayableHandles.h"

#include <cstdint>

// The registrar of the core table's PlayableOutputHandle group (installed by static registration).
void RegisterPlayableOutputHandleBindings();

bool PlayableOutputHandle_IsValid_Injected(PlayableOutputHandle* self);
MonoObject* PlayableOutputHandle_GetPlayableOutputType_Injected(PlayableOutputHandle* self);
MonoObject* PlayableOutputHandle_GetReferenceObject_Injected(PlayableOutputHandle* self);
void PlayableOutputHandle_SetReferenceObject_Injected(PlayableOutputHandle* self, MonoObject* object);
void PlayableOutputHandle_GetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* ret);
void PlayableOutputHandle_SetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* playable);
int32_t PlayableOutputHandle_GetSourceInputPort_Injected(PlayableOutputHandle* self);
void PlayableOutputHandle_SetSourceInputPort_Injected(PlayableOutputHandle* self, int32_t port);
float PlayableOutputHandle_GetWeight_Injected(PlayableOutputHandle* self);
void PlayableOutputHandle_SetWeight_Injected(PlayableOutputHandle* self, float weight);
MonoObject* PlayableOutputHandle_GetInternalUserData_Injected(PlayableOutputHandle* self);
void PlayableOutputHandle_SetInternalUserData_Injected(PlayableOutputHandle* self, MonoObject* userData);
