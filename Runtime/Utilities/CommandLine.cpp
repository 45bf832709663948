// Switch queries over the command-line store and the start-up flags.
#include "Runtime/Utilities/CommandLine.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/StringUtility.h"

bool HasCommandLineFlag(const EngineString& name)
{
    const CommandLineStore& store = GetCommandLineStore();
    if (store.argc <= 0 || store.argv == nullptr)
        return false;
    // Whole arguments only: "-name" in any ASCII case, never a prefix or "--name".
    EngineString flag("-", name.GetLabel());
    flag.Append(name);
    for (int i = 0; i < store.argc; ++i)
    {
        const char* argument = store.argv[i];
        if (argument != nullptr && StrICmp(flag.c_str(), argument) == 0)
            return true;
    }
    return false;
}

bool HasCommandLineFlag(const char* name)
{
    return HasCommandLineFlag(EngineString::MakeReference(name != nullptr ? name : ""));
}

EngineString GetCommandLineOptionValue(const EngineString& name)
{
    dynamic_array<EngineString> values = GetCommandLineOptionValues(name);
    if (values.empty())
        return EngineString(kMemString);
    return EngineString(values[0], kMemString);
}

EngineString GetCommandLineOptionValue(const char* name)
{
    return GetCommandLineOptionValue(EngineString::MakeReference(name != nullptr ? name : ""));
}

int GetArgc()
{
    return GetCommandLineStore().argc;
}

const char* const* GetArgv()
{
    return GetCommandLineStore().argv;
}

bool IsBatchmode()
{
    return GetCommandLineStore().batchmode;
}

bool IsRunningTests()
{
    return GetCommandLineStore().runningTests;
}

bool IsAutomated()
{
    return GetCommandLineStore().automated;
}

bool IsHumanControllingUs()
{
    const CommandLineStore& store = GetCommandLineStore();
    return !(store.batchmode || store.automated || store.runningTests);
}

void SetBatchmodeFlag(bool batchmode)
{
    GetCommandLineStore().batchmode = batchmode;
}
