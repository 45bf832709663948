/*
 * Numbers joysticks that another module drives by placing them after the platform's own. A lookup
 * finds or adds the name in the entry list, refreshes the cached platform names if they are old,
 * and adds their count to the entry's position. The platform names come through one installed
 * function pointer, shared by the cached lookup and by the full name listing. The single registry
 * is made by the runtime callback or on first use, whichever comes first.
 */
#include "Runtime/Input/ExternalJoystickRegistry.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

namespace
{
PlatformJoystickNamesFunction s_PlatformJoystickNames = nullptr;
ExternalJoystickRegistry* s_ExternalJoystickRegistry = nullptr;

void FetchPlatformJoystickNames(dynamic_array<EngineString>& names)
{
    // Clearing here lets the installed function simply append, and leaves an empty list when none
    // is installed.
    names.clear();
    if (s_PlatformJoystickNames != nullptr)
        s_PlatformJoystickNames(names);
}

void CreateExternalJoystickRegistry(void*)
{
    GetExternalJoystickRegistry();
}

void DestroyExternalJoystickRegistry(void*)
{
    KAVRI_DELETE(s_ExternalJoystickRegistry, kMemInput);
    // Back to null, so that a later GetExternalJoystickRegistry makes a new registry instead of
    // returning the deleted one.
    s_ExternalJoystickRegistry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ExternalJoystickRegistryRegistration(CreateExternalJoystickRegistry, DestroyExternalJoystickRegistry);
}

void SetPlatformJoystickNamesFunction(PlatformJoystickNamesFunction function)
{
    s_PlatformJoystickNames = function;
}

ExternalJoystickRegistry::ExternalJoystickRegistry()
    // Before any time, so that the first call refreshes.
    : m_LastRefreshTime(-2.0)
    , m_PlatformNames(kMemInput)
    , m_Entries(kMemInput)
    , m_Time(&GetElapsedRealtime)
{
}

void ExternalJoystickRegistry::SetTimeFunctionForTests(TimeFunction function)
{
    m_Time = function != nullptr ? function : &GetElapsedRealtime;
}

int ExternalJoystickRegistry::FindOrRegister(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    // Exact, case-sensitive match; names are unique here because an entry is added only after this
    // search fails.
    int position = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (std::strcmp(m_Entries[i].name.c_str(), name) == 0)
        {
            position = static_cast<int>(i);
            break;
        }
    }
    if (position < 0)
    {
        // A miss returns before the clock is read, so looking up an unknown name fetches nothing.
        if (!add)
            return -1;
        // Entries are only ever appended, so a position stays fixed once given.
        m_Entries.push_back(Entry{EngineString(name, kMemInput), true});
        position = static_cast<int>(m_Entries.size()) - 1;
    }
    double now = m_Time();
    if (now - m_LastRefreshTime > 1.0)
    {
        FetchPlatformJoystickNames(m_PlatformNames);
        m_LastRefreshTime = now;
    }
    // The position is stable but the result is not: entry 0 is 2 behind two platform joysticks and
    // becomes 3 once a refresh sees three.
    return position + static_cast<int>(m_PlatformNames.size());
}

int ExternalJoystickRegistry::RegisterExternalJoystick(const char* name)
{
    return FindOrRegister(name, true);
}

int ExternalJoystickRegistry::FindExternalJoystick(const char* name)
{
    return FindOrRegister(name, false);
}

void ExternalJoystickRegistry::SetExternalJoystickConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (Entry& entry : m_Entries)
    {
        if (std::strcmp(entry.name.c_str(), name) == 0)
            entry.connected = connected;
    }
}

void ExternalJoystickRegistry::AppendExternalJoystickNames(dynamic_array<EngineString>& names) const
{
    // The empty name holds the place of a disconnected entry, so the entries after it keep their
    // numbers.
    for (const Entry& entry : m_Entries)
        names.push_back(entry.connected ? entry.name : EngineString(kMemInput));
}

ExternalJoystickRegistry& GetExternalJoystickRegistry()
{
    if (s_ExternalJoystickRegistry == nullptr)
        s_ExternalJoystickRegistry = KAVRI_NEW(ExternalJoystickRegistry, kMemInput)();
    return *s_ExternalJoystickRegistry;
}

void GetAllJoystickNames(dynamic_array<EngineString>& names)
{
    // This clears names first, so the registry's names have to be appended after it.
    FetchPlatformJoystickNames(names);
    GetExternalJoystickRegistry().AppendExternalJoystickNames(names);
}
