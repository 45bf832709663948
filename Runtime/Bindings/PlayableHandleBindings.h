// The internal calls of KavriEngine.Playables.PlayableHandle: every call but IsValid validates the
// handle it is called on (null not allowed), then runs the playable's operation.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Playables/PlayableHandles.h"

#include <cstdint>

// The registrar of the core table's PlayableHandle group (installed by static registration).
void RegisterPlayableHandleBindings();

// The extern matters: a const array at namespace scope would otherwise have internal linkage, and
// the definition in the .cpp gets external linkage because it sees this declaration first.
extern const char kLockedWeightsMessage[];

// The one call that accepts a null or stale handle and answers false instead of raising.
bool PlayableHandle_IsValid_Injected(PlayableHandle* self);
MonoObject* PlayableHandle_GetPlayableType_Injected(PlayableHandle* self);
MonoObject* PlayableHandle_GetScriptInstance_Injected(PlayableHandle* self);
void PlayableHandle_SetScriptInstance_Injected(PlayableHandle* self, MonoObject* instance);
// This and the next two queries only report the locks; they change nothing on the playable.
bool PlayableHandle_CanChangeInputs_Injected(PlayableHandle* self);
bool PlayableHandle_CanSetWeights_Injected(PlayableHandle* self);
bool PlayableHandle_CanDestroy_Injected(PlayableHandle* self);
void PlayableHandle_Play_Injected(PlayableHandle* self);
void PlayableHandle_Pause_Injected(PlayableHandle* self);
int32_t PlayableHandle_GetPlayState_Injected(PlayableHandle* self);
double PlayableHandle_GetSpeed_Injected(PlayableHandle* self);
void PlayableHandle_SetSpeed_Injected(PlayableHandle* self, double speed);
double PlayableHandle_GetTime_Injected(PlayableHandle* self);
void PlayableHandle_SetTime_Injected(PlayableHandle* self, double time);
bool PlayableHandle_IsDone_Injected(PlayableHandle* self);
// Takes a byte, not a bool; any nonzero value counts as true.
void PlayableHandle_SetDone_Injected(PlayableHandle* self, uint8_t done);
double PlayableHandle_GetDuration_Injected(PlayableHandle* self);
void PlayableHandle_SetDuration_Injected(PlayableHandle* self, double duration);
bool PlayableHandle_GetPropagateSetTime_Injected(PlayableHandle* self);
void PlayableHandle_SetPropagateSetTime_Injected(PlayableHandle* self, uint8_t propagate);
double PlayableHandle_GetPreviousTime_Injected(PlayableHandle* self);
// Writes the null graph handle to ret when the playable has no graph.
void PlayableHandle_GetGraph_Injected(PlayableHandle* self, PlayableGraphHandle* ret);
int32_t PlayableHandle_GetInputCount_Injected(PlayableHandle* self);
void PlayableHandle_SetInputCount_Injected(PlayableHandle* self, int32_t count);
int32_t PlayableHandle_GetOutputCount_Injected(PlayableHandle* self);
void PlayableHandle_SetOutputCount_Injected(PlayableHandle* self, int32_t count);
// Writes the null handle to ret when the playable reports nothing at that input.
void PlayableHandle_GetInputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* ret);
void PlayableHandle_GetOutputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* ret);
// Logs kLockedWeightsMessage and leaves the weight alone when the playable's weights are locked.
void PlayableHandle_SetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t index, float weight);
float PlayableHandle_GetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t index);
// Both handles must be valid and not null. If input is not connected to self, nothing happens.
void PlayableHandle_SetInputWeight_Injected(PlayableHandle* self, PlayableHandle* input, float weight);
void PlayableHandle_SetDelay_Injected(PlayableHandle* self, double delay);
double PlayableHandle_GetDelay_Injected(PlayableHandle* self);
bool PlayableHandle_IsDelayed_Injected(PlayableHandle* self);
