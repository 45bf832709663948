// Shader property and kernel names given by scripts as managed strings, turned into handles.
#pragma once

#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Shaders/FastPropertyName.h"

// Names of at most this many ASCII units are converted on the stack.
inline constexpr int kStackPropertyNameLength = 255;

// Null gives the uninitialised handle (-1).
FastPropertyName ManagedStringToPropertyName(ScriptingStringPtr name);
