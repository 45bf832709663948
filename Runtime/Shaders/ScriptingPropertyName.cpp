// Managed strings to property handles: short ASCII names through a stack buffer, others as UTF-8.
#include "Runtime/Shaders/ScriptingPropertyName.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/UnicodeConversion.h"

// Turns a managed string into a property handle, avoiding a heap string for short ASCII names.
// Anything the stack path rejects, whether too long or not ASCII, falls through to the UTF-8
// conversion, and both paths end in the same InitFromName, so equal text gives equal handles.
FastPropertyName ManagedStringToPropertyName(ScriptingStringPtr name)
{
    FastPropertyName handle;
    if (name == nullptr)
        return handle;
    const int length = GetManagedStringLength(name);
    const uint16_t* units = GetManagedStringChars(name);
    char buffer[kStackPropertyNameLength + 1];
    // The length is checked before converting because the converter writes into the fixed buffer;
    // null units are accepted only for an empty string.
    if (length >= 0 && length <= kStackPropertyNameLength && (length == 0 || units != nullptr)
        && ConvertUTF16ToASCII(buffer, units, length))
    {
        // With 255 units the terminator lands at index 255, the last byte of the buffer.
        buffer[length] = 0;
        handle.InitFromName(buffer);
        return handle;
    }
    EngineString utf8 = ManagedStringToString(name);
    handle.InitFromName(utf8.c_str());
    return handle;
}
