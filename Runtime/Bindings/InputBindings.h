// The internal calls of KavriEngine.Input that read keys and axes from the input manager of slot
// 1; without the manager every key reads up and every axis 0.
#pragma once

#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrar of the core table's Gyroscope group, which carries the input calls (installed by
// static registration).
void RegisterInputBindings();

// Code 0 is false; a code outside 1 to 669 raises ArgumentException "Invalid KeyCode enum.".
bool Input_GetKeyInt(int32_t keyCode);
// A name that is no key raises ArgumentException "Input Key named: %s is unknown".
bool Input_GetKeyDownString(ScriptingStringPtr name);
// The value of largest magnitude among the axes of that name; 0 for a name no axis has.
float Input_GetAxis(ScriptingStringPtr axisName);
