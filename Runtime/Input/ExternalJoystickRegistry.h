// Joystick numbers for devices another module drives (say the controllers of an XR device), known
// by name and numbered after the platform's joysticks, so that scripts see them as joysticks.
// Main thread only.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

// The platform's joystick names (position i is joystick number i + 1); installed by the player's
// controller layer, none without it.
typedef void (*PlatformJoystickNamesFunction)(dynamic_array<EngineString>& names);
void SetPlatformJoystickNamesFunction(PlatformJoystickNamesFunction function);

class ExternalJoystickRegistry
{
public:
    ExternalJoystickRegistry();

    // 0-based index over the full joystick name list (platform names first); -1 for a null name.
    // Register adds a missing name, connected; Find answers -1 for it. Both refresh the platform
    // names when more than a second has passed since the last refresh.
    int RegisterExternalJoystick(const char* name);
    int FindExternalJoystick(const char* name);
    // Every entry of that name; an unknown name changes nothing.
    void SetExternalJoystickConnected(const char* name, bool connected);
    // One name per entry in registration order, empty for a disconnected one.
    void AppendExternalJoystickNames(dynamic_array<EngineString>& names) const;

    // The time source of the refresh rule (seconds); tests set their own, null restores the
    // elapsed real time.
    typedef double (*TimeFunction)();
    void SetTimeFunctionForTests(TimeFunction function);
    size_t GetPlatformNameCount() const { return m_PlatformNames.size(); }

private:
    struct Entry
    {
        EngineString name;
        bool connected;
    };

    int FindOrRegister(const char* name, bool add);

    double m_LastRefreshTime;
    dynamic_array<EngineString> m_PlatformNames;
    dynamic_array<Entry> m_Entries;
    TimeFunction m_Time;
};

// The one registry, made by a runtime initialise callback (made on first use where none ran).
ExternalJoystickRegistry& GetExternalJoystickRegistry();

// The names scripts see as joysticks: the platform's current names followed by the registry's.
void GetAllJoystickNames(dynamic_array<EngineString>& names);
