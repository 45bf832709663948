// Property names: the 32-bit identifier of a named property is the CRC-32 of its UTF-8 text, so
// native code and scripts compute it alike without a registry.
#pragma once

#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

class EngineString;

// 0 for a null string (and, indistinguishably, for the empty one).
int32_t PropertyNameFromManagedString(const ScriptingStringPtr* string);
int32_t PropertyNameFromCString(const char* text);
// The text is not kept: "UNKNOWN:<identifier>".
EngineString PropertyNameToString(const int32_t* identifier);
