// Managed string conversions over the runtime's function table and its string object layout.
#include "Runtime/Mono/ScriptingString.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Converts text between engine strings and managed string objects, in both directions. Towards the
// engine, short ASCII text is copied straight out of the object, and the rest goes through the
// runtime's UTF-8 conversion. Towards the runtime, empty input yields the shared empty string, and
// a null from the runtime's conversion is replaced with a new empty string, except in the
// formatting path. The table entry that makes the string is tested first, so without a bound
// runtime the result is null.
inline MonoString* AsMono(ScriptingStringPtr string) { return reinterpret_cast<MonoString*>(string); }
inline ScriptingStringPtr AsScripting(MonoString* string) { return reinterpret_cast<ScriptingStringPtr>(string); }

// The runtime's text of a string, copied, and its own copy released.
EngineString ConvertThroughRuntime(MonoString* string)
{
    char* utf8 = g_MonoFunctions.mono_string_to_utf8 != nullptr ? g_MonoFunctions.mono_string_to_utf8(string) : nullptr;
    if (utf8 == nullptr)
        return EngineString();
    // The copy must come before the free: utf8 belongs to the runtime's allocator and is gone
    // after the next line.
    EngineString result(utf8, kMemString);
    g_MonoFunctions.mono_kavri_g_free(utf8);
    return result;
}

ScriptingStringPtr SharedEmptyString()
{
    if (g_MonoFunctions.mono_kavri_string_empty_wrapper == nullptr)
        return nullptr;
    return AsScripting(g_MonoFunctions.mono_kavri_string_empty_wrapper());
}

// A null result of the runtime becomes a fresh empty string.
ScriptingStringPtr OrNewEmpty(MonoString* string)
{
    return string != nullptr ? AsScripting(string) : NewEmptyManagedString();
}
}

const uint16_t* GetManagedStringChars(ScriptingStringPtr string)
{
    // Points into the object itself, with no copy and no null check, so the caller must hold a
    // real string.
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kManagedStringCharsOffset);
}

int GetManagedStringLengthUnchecked(ScriptingStringPtr string)
{
    int32_t length;
    memcpy(&length, reinterpret_cast<const char*>(string) + kManagedStringLengthOffset, sizeof(length));
    return length;
}

int GetManagedStringLength(ScriptingStringPtr string)
{
    return string != nullptr ? GetManagedStringLengthUnchecked(string) : 0;
}

EngineString ManagedStringToString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return EngineString();
    const int length = GetManagedStringLengthUnchecked(string);
    if (length <= kManagedStringFastPathUnits)
    {
        // Needs no room for a terminator because the length is passed on: 256 units fill indexes 0
        // to 255 exactly.
        char buffer[kManagedStringFastPathUnits];
        const uint16_t* units = GetManagedStringChars(string);
        int i = 0;
        for (; i < length; ++i)
        {
            const uint16_t unit = units[i];
            // From 128 on, a unit takes more than one byte in UTF-8. "é" (233) stops the loop, the
            // partial buffer is dropped and the runtime converts the whole string.
            if (unit >= 128)
                break;
            buffer[i] = char(unit);
        }
        // NUL units are kept: the result is exactly the string's length.
        if (i == length)
            return EngineString(buffer, size_t(length), kMemString);
    }
    return ConvertThroughRuntime(AsMono(string));
}

ScriptingStringPtr NewEmptyManagedString()
{
    if (g_MonoFunctions.mono_string_new_wrapper == nullptr)
        return nullptr;
    // Returned as it comes, even null. Passing it through OrNewEmpty would call back into this
    // function.
    return AsScripting(g_MonoFunctions.mono_string_new_wrapper(""));
}

ScriptingStringPtr NewManagedString(const char* utf8)
{
    if (utf8 == nullptr || utf8[0] == '\0')
        return SharedEmptyString();
    if (g_MonoFunctions.mono_string_new_wrapper == nullptr)
        return nullptr;
    return OrNewEmpty(g_MonoFunctions.mono_string_new_wrapper(utf8));
}

ScriptingStringPtr NewManagedStringFromEngineString(const EngineString& text)
{
    // The length is not passed on, so the text ends at its first NUL: "ab\0cd" becomes "ab".
    return NewManagedString(text.c_str());
}

ScriptingStringPtr NewManagedStringFromBuffer(const char* utf8, size_t length)
{
    // The first byte is read before the length is considered, so a non-null buffer needs one
    // readable byte even for length 0.
    if (utf8 == nullptr || utf8[0] == '\0')
        return SharedEmptyString();
    if (g_MonoFunctions.mono_string_new_len == nullptr)
        return nullptr;
    return OrNewEmpty(g_MonoFunctions.mono_string_new_len(g_MonoFunctions.mono_domain_get(), utf8, unsigned(length)));
}

ScriptingStringPtr NewManagedStringFromUTF16(const uint16_t* units)
{
    if (units == nullptr || units[0] == 0)
        return SharedEmptyString();
    if (g_MonoFunctions.mono_string_from_utf16 == nullptr)
        return nullptr;
    // The cast just satisfies the runtime's non-const parameter.
    return OrNewEmpty(g_MonoFunctions.mono_string_from_utf16(const_cast<mono_unichar2*>(units)));
}

ScriptingStringPtr NewManagedStringFormat(const char* format, ...)
{
    char buffer[kManagedFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // The size counts the terminator: a message of 6000 characters keeps its first 5119.
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (g_MonoFunctions.mono_string_new_wrapper == nullptr)
        return nullptr;
    return AsScripting(g_MonoFunctions.mono_string_new_wrapper(buffer));
}

EngineString ManagedObjectToStringIfString(void* object)
{
    if (object == nullptr || g_MonoFunctions.mono_object_get_class == nullptr)
        return EngineString();
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(static_cast<MonoObject*>(object));
    // Element type 14: System.String.
    if (klass == nullptr || g_MonoFunctions.mono_type_get_type(g_MonoFunctions.mono_class_get_type(klass)) != 14)
        return EngineString();
    // The cast relies on the type code test above.
    return ConvertThroughRuntime(static_cast<MonoString*>(object));
}
