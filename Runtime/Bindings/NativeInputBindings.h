// KavriEngineInternal.Input.NativeInputSystem: the native half of the script-side input system,
// and the native input module (static module "Input") that installs its frame hooks and calls.
#pragma once

#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

void RegisterNativeInputBindings();
// The five frame hooks: before the fixed steps, at the start and end of each fixed step, before
// the scripts' Update and among the hooks after LateUpdate.
void InstallNativeInputPlayerLoopHooks();
void RemoveNativeInputPlayerLoopHooks();

double NativeInputSystem_get_zeroEventTime();
void NativeInputSystem_set_hasDeviceDiscoveredCallback(bool value);
void NativeInputSystem_SendInput(void* event);
int32_t NativeInputSystem_SendOutput(int32_t deviceId, int32_t code, int32_t size, void* data);
ScriptingStringPtr NativeInputSystem_GetControlConfiguration(int32_t deviceId, int32_t control);
void NativeInputSystem_SetPollingFrequencyInternal(float hertz);
void NativeInputSystem_SendEvents();
void NativeInputSystem_Update(int32_t updateType);
int32_t NativeInputSystem_ReportNewInputDevice(ScriptingStringPtr descriptor);
void NativeInputSystem_ReportInputDeviceDisconnect(int32_t deviceId);
void NativeInputSystem_ReportInputDeviceReconnect(int32_t deviceId);

// The polling frequency scripts set (30 at start); no back end of this player reads it.
float GetNativeInputPollingFrequency();
