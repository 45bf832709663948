// The command-line store and the switch queries over it and the start-up flags.
#include "Runtime/Utilities/CommandLine.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/StringUtility.h"

// Holds the process's command line in one static store and answers questions about it. Every query
// reads the store through GetCommandLineStore, apart from the two that work only on their
// arguments. Option and flag lookups scan the stored arguments afresh on each call, while the mode
// queries read start-up flags kept beside them, so the store has to be filled first.
static CommandLineStore s_CommandLineStore;

CommandLineStore& GetCommandLineStore()
{
    return s_CommandLineStore;
}

bool IsCommandLineSwitch(const char* argument)
{
    if (argument == nullptr || argument[0] != '-')
        return false;
    char next = argument[1];
    // Only the first character after the dash decides: "-5" and "-5x" are values, "-x" is a
    // switch.
    return next != 0 && !(next >= '0' && next <= '9');
}

dynamic_array<EngineString> GetCommandLineOptionValues(const EngineString& name)
{
    const CommandLineStore& store = GetCommandLineStore();
    dynamic_array<EngineString> values(kMemDynamicArray);
    // There can be no more values than arguments, so this capacity covers the pushes below.
    if (store.argc > 0)
        values.reserve(static_cast<size_t>(store.argc));

    EngineString flag("-", name.GetLabel());
    flag.Append(name);

    int index = 0;
    for (; index < store.argc; ++index)
    {
        const char* argument = store.argv[index];
        if (argument != nullptr && StrICmp(flag.c_str(), argument) == 0)
            break;
    }
    // Steps past the switch itself. Without a match index already equals argc, so the loop does
    // not run and the list stays empty. For "player -list a b -x c" the name "list" yields a and
    // b; a later repeat of the switch is not looked at.
    for (++index; index < store.argc; ++index)
    {
        const char* argument = store.argv[index];
        if (argument == nullptr || argument[0] == 0 || IsCommandLineSwitch(argument))
            break;
        values.push_back(EngineString(argument, kMemString));
    }
    return values;
}

const char* GetCommandLineValueArgument(int index, const char* const* argv)
{
    if (argv == nullptr || index < 0)
        return nullptr;
    // No count is passed in, so the caller must keep index within the array or on its null
    // terminator.
    const char* argument = argv[index];
    if (argument == nullptr || argument[0] == 0 || IsCommandLineSwitch(argument))
        return nullptr;
    return argument;
}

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
    // Changes the flag alone; the stored arguments stay, so HasCommandLineFlag answers as before.
    GetCommandLineStore().batchmode = batchmode;
}
