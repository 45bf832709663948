// GUID: the engine's 16-byte identifier (four 32-bit words), its random creation and text forms.
// The text writes each word from its least significant nibble up (unlike Hash128 text).
#pragma once

#include <cstdint>

class EngineString;

struct GUID
{
    uint32_t data[4];

    GUID() : data{0, 0, 0, 0} {}
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline constexpr int kGUIDStringLength = 32;

// A random (version 4, RFC 4122 variant) identifier.
void GenerateGUID(GUID* out);
void NewGUID(GUID* out);

EngineString GUIDToString(const GUID& guid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
EngineString GUIDToDashedString(const GUID& guid);
// Writes exactly 32 digits (no terminator); returns out + 32.
char* GUIDToChars(const GUID& guid, char* out);
// Malformed text (length other than 32, a non-hex character) gives the zero GUID.
GUID StringToGUID(const char* text, int length);
GUID StringToGUID(const EngineString& text);
// True when a's text form sorts before b's.
bool GUIDLessByText(const GUID& a, const GUID& b);
