// Maker, product and version texts of a game controller from the system's USB ID database,
// read once on the first controller announced.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>

// SDL's 16-byte joystick GUID: vendor, product and version are little-endian 16-bit words at
// bytes 4, 8 and 12.
struct JoystickGuid
{
    uint8_t data[16];
};
static_assert(sizeof(JoystickGuid) == 16, "a joystick GUID is SDL's 16 bytes");

// False, the texts untouched, when no database file could be read; otherwise sets all three
// (empty names for ids the database does not list) and answers true.
bool LookupUsbDeviceNames(const JoystickGuid& joystickGuid, EngineString& manufacturer, EngineString& product, EngineString& version);

// Empties both tables; the next lookup reads the database again.
void ReleaseUsbDeviceNames();

// The database paths tried in order, first existing one wins. Tests point it at their own file;
// null restores the system's three paths.
typedef const char* const* (*UsbIdsPathsFunction)(size_t& count);
void SetUsbIdsPathsFunction(UsbIdsPathsFunction function);

// Reads database text into the tables (what a lookup does after reading the file); the text ends
// at its first zero byte or at length.
void LoadUsbIdsText(const char* text, size_t length);
// Entries in the tables (for tests and benchmarks).
size_t GetUsbVendorCount();
size_t GetUsbProductCount();
