// The game controllers of the legacy input manager: every joystick SDL knows a controller mapping
// for is opened when SDL reports it, and its axes and buttons are written into the input manager
// under joystick number = SDL instance id + 1. Main thread only.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

struct PlatformEvent;

// Device added (which = device index): opened and stored under its instance id.
void OnControllerAdded(const PlatformEvent& event);
// Device removed (which = instance id): closed and forgotten.
void OnControllerRemoved(const PlatformEvent& event);
void OnControllerAxis(const PlatformEvent& event);
void OnControllerButton(const PlatformEvent& event, bool down);
// The any-joystick buttons of the drain into the input manager, ascending by name; the list empties.
void ApplyPendingJoystickButtons();

// Position i names joystick number i + 1 (SDL instance id i); an id without an open controller
// has an empty name, so that the positions of the others do not move after a re-plug.
void GetJoystickNames(dynamic_array<EngineString>& names);
// The name of some open controller equals this one byte for byte.
bool IsJoystickPreconfigured(const EngineString& name);
// Forgets the open controllers without closing them (SDL closes them when it stops).
void ForgetOpenControllers();
