// The managed side of native input: the three static methods of "NativeInputSystem" in
// "KavriEngine.InputModule.dll" that receive discovered devices, event hand-overs and update
// notifications. Looked up once per scripting domain (freed before it unloads); while the
// assembly is not loaded nothing is looked up, so a game without it logs nothing and drops its
// native events. Main thread.
#pragma once

#include <cstdint>

// The record for the current domain (made on first use).
void EnsureNativeInputManagedCallbacks();
void ReleaseNativeInputManagedCallbacks();
bool HasNativeInputManagedCallbacks();

// "NotifyUpdate" with the update type, when it exists.
void NotifyNativeInputUpdate(int32_t updateType);
// The discoveries, then (when "NotifyEvents" exists) the queued events, to managed code.
void SendNativeInputEventsToManaged();

// The managed class that receives them.
inline constexpr const char* kNativeInputAssembly = "KavriEngine.InputModule.dll";
inline constexpr const char* kNativeInputNamespace = "KavriEngineInternal.Input";
inline constexpr const char* kNativeInputClass = "NativeInputSystem";
