// Property-name identifiers from C strings and managed strings.
#include "Runtime/Mono/PropertyName.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstring>

namespace
{
    // The argument forms of the managed-string calls: the address of a variable holding the string.
    int GetManagedStringArgLength(const ScriptingStringPtr* string)
    {
        // Only a string that is not null is asked for its length; a null one counts as empty.
        return *string == nullptr ? 0 : GetManagedStringLength(*string);
    }

    const uint16_t* GetManagedStringArgChars(const ScriptingStringPtr* string)
    {
        return GetManagedStringChars(*string);
    }

    EngineString ManagedStringArgToString(const ScriptingStringPtr* string)
    {
        return ManagedStringToString(*string);
    }
}

int32_t PropertyNameFromManagedString(const ScriptingStringPtr* string)
{
    if (string == nullptr || *string == nullptr)
        return 0;
    const uint16_t* units = GetManagedStringArgChars(string);
    int length = GetManagedStringArgLength(string);
    uint32_t crc = CRC32Init();
    // No bytes have been added yet, so the finished value is the CRC-32 of empty text, which is 0.
    if (units == nullptr || length == 0)
        return static_cast<int32_t>(CRC32Finish(crc));
    // ASCII text needs no conversion to a temporary string; its bytes are fed to the checksum
    // directly. Other text must go through UTF-8 first, or its identifier would differ from that
    // of the same C string.
    if (IsUTF16ASCII(units, length))
    {
        // Every unit is below 128, so its low byte is the UTF-8 text.
        for (int i = 0; i < length; ++i)
        {
            uint8_t byte = static_cast<uint8_t>(units[i]);
            crc = CRC32Update(crc, &byte, 1);
        }
        return static_cast<int32_t>(CRC32Finish(crc));
    }
    EngineString utf8 = ManagedStringArgToString(string);
    crc = CRC32Update(crc, utf8.c_str(), strlen(utf8.c_str()));
    return static_cast<int32_t>(CRC32Finish(crc));
}

int32_t PropertyNameFromCString(const char* text)
{
    if (text == nullptr)
        return 0;
    // The cast keeps the bits and only changes the sign reading: "123456789" has the checksum
    // 0xCBF43926, which is returned as -873187034.
    return static_cast<int32_t>(ComputeCRC32(text, strlen(text)));
}

EngineString PropertyNameToString(const int32_t* identifier)
{
    // The identifier is printed as signed, so -5 gives "UNKNOWN:-5". The pointer is read without a
    // test and must not be null.
    return Format("UNKNOWN:%i", *identifier);
}
