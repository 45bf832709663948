// The one report of a failed audio kit call, the console form the mixer runtime uses, and the text
// chosen for a result code.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"

// The kit's text for codes 0 to 95, "Unknown error." for any other value.
const char* AudioKitErrorText(FMOD_RESULT result);

// Reports "<source file>(<line>) : Error executing <call text> (<kit text>)" as an error; the caller
// goes on as if the call had succeeded. sourceFile is the calling unit's path without extension.
void CheckFMODResult(FMOD_RESULT result, int line, const char* callText, const char* sourceFile);

// Prints "FMOD error in <unit> line <line>: code=<text> (<code>)" to the console when result is
// not FMOD_OK (the mixer runtime's form for failures that must not fill the log every frame).
void PrintFMODResult(FMOD_RESULT result, int line);
