// The internal calls of KavriEngine.Playables.PlayableGraph: the graph handle travels by reference
// and is checked first (every call but Create and IsValid), then the playables it names; the call
// then runs the graph operation. Invalid handles raise the validators' exceptions; refused changes
// on locked playables are logged and return normally.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Playables/PlayableHandles.h"

#include <cstdint>

// The registrar of the core table's PlayableGraph group (installed by static registration).
void RegisterPlayableGraphBindings();

extern const char kLockedInputsMessage[];

void PlayableGraph_Create_Injected(PlayableGraphHandle* ret);
void PlayableGraph_Destroy_Injected(PlayableGraphHandle* self);
bool PlayableGraph_IsValid_Injected(PlayableGraphHandle* self);
bool PlayableGraph_IsPlaying_Injected(PlayableGraphHandle* self);
bool PlayableGraph_IsDone_Injected(PlayableGraphHandle* self);
void PlayableGraph_Play_Injected(PlayableGraphHandle* self);
void PlayableGraph_Stop_Injected(PlayableGraphHandle* self);
void PlayableGraph_Evaluate_Injected(PlayableGraphHandle* self, float deltaTime);
int32_t PlayableGraph_GetTimeUpdateMode_Injected(PlayableGraphHandle* self);
void PlayableGraph_SetTimeUpdateMode_Injected(PlayableGraphHandle* self, int32_t mode);
MonoObject* PlayableGraph_GetResolver_Injected(PlayableGraphHandle* self);
void PlayableGraph_SetResolver_Injected(PlayableGraphHandle* self, MonoObject* resolver);
int32_t PlayableGraph_GetPlayableCount_Injected(PlayableGraphHandle* self);
int32_t PlayableGraph_GetRootPlayableCount_Injected(PlayableGraphHandle* self);
void PlayableGraph_GetRootPlayableInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableHandle* ret);
int32_t PlayableGraph_GetOutputCount_Injected(PlayableGraphHandle* self);
bool PlayableGraph_GetOutputInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableOutputHandle* handle);
int32_t PlayableGraph_GetOutputCountByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType);
bool PlayableGraph_GetOutputByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType, int32_t index, PlayableOutputHandle* handle);
void PlayableGraph_CreatePlayableHandle_Injected(PlayableGraphHandle* self, PlayableHandle* ret);
bool PlayableGraph_CreateScriptOutputInternal_Injected(PlayableGraphHandle* self, MonoString* name, PlayableOutputHandle* handle);
bool PlayableGraph_ConnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* source, int32_t sourceOutputPort, PlayableHandle* destination,
    int32_t destinationInputPort);
void PlayableGraph_DisconnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable, int32_t inputPort);
void PlayableGraph_DestroyPlayableInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable);
void PlayableGraph_DestroySubgraphInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable);
void PlayableGraph_DestroyOutputInternal_Injected(PlayableGraphHandle* self, PlayableOutputHandle* output);
