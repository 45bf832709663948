// Managed strings: engine text to managed strings and back, over the runtime's function table.
// Short ASCII strings are converted by reading the string object directly; without a bound
// runtime every managed string is null and empty.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineString;

// The runtime's immutable UTF-16 string object (the runtime's MonoString).
struct ScriptingStringObject;
typedef ScriptingStringObject* ScriptingStringPtr;

// Strings of up to this many units that are entirely ASCII convert without a runtime call.
inline constexpr int kManagedStringFastPathUnits = 256;
// Formatted managed text is cut at kManagedFormatBufferSize - 1 characters.
inline constexpr size_t kManagedFormatBufferSize = 5120;

// Null gives an empty string (label String).
EngineString ManagedStringToString(ScriptingStringPtr string);
// An empty engine text gives the runtime's shared empty string; a runtime failure a new empty
// string, so the result is never null while a runtime is bound.
ScriptingStringPtr NewManagedString(const char* utf8);
ScriptingStringPtr NewManagedStringFromEngineString(const EngineString& text);
// Text whose first byte is 0 gives the shared empty string, whatever the length.
ScriptingStringPtr NewManagedStringFromBuffer(const char* utf8, size_t length);
// NUL-terminated UTF-16 text.
ScriptingStringPtr NewManagedStringFromUTF16(const uint16_t* units);
ScriptingStringPtr NewManagedStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingStringPtr NewEmptyManagedString();
// For any object: its text when it is a string (type code 14), otherwise empty.
EngineString ManagedObjectToStringIfString(void* object);

// Null gives 0.
int GetManagedStringLength(ScriptingStringPtr string);
int GetManagedStringLengthUnchecked(ScriptingStringPtr string);
const uint16_t* GetManagedStringChars(ScriptingStringPtr string);
