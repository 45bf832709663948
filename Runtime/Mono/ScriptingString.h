// Managed strings of the scripting runtime as the core sees them: a table of the runtime's string
// calls, installed by the runtime when it loads (tests install a double). Without a runtime every
// string is null and empty.
#pragma once

#include <cstdint>

class EngineString;

// The runtime's immutable UTF-16 string object; only its characters and length are touched.
struct ScriptingStringObject;
typedef ScriptingStringObject* ScriptingStringPtr;

struct ScriptingStringProvider
{
    // UTF-8 copy of the string's text (empty for null).
    EngineString (*managedStringToString)(ScriptingStringPtr string);
    // New string from NUL-terminated UTF-8 text; the runtime copies the text.
    ScriptingStringPtr (*newManagedString)(const char* utf8);
    // The string's own UTF-16 units and their count (string not null).
    const uint16_t* (*getChars)(ScriptingStringPtr string);
    int (*getLength)(ScriptingStringPtr string);
};

// null restores the built-in table of a process without a scripting runtime.
void SetScriptingStringProvider(const ScriptingStringProvider* functions);

EngineString ManagedStringToString(ScriptingStringPtr string);
ScriptingStringPtr NewManagedString(const char* utf8);
const uint16_t* GetManagedStringChars(ScriptingStringPtr string);
int GetManagedStringLength(ScriptingStringPtr string);
