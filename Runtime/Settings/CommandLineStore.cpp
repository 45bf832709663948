// The command-line store, SetupCommandLine and the values that follow a switch.
#include "Runtime/Settings/CommandLineStore.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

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
    return next != 0 && !(next >= '0' && next <= '9');
}

void SetupCommandLine(int argc, const char* const* argv)
{
    CommandLineStore& store = s_CommandLineStore;
    store.argc = argc;
    store.argv = argv;
    store.batchmode = HasCommandLineFlag("batchmode");
    store.runningTests = HasCommandLineFlag("runTests") || HasCommandLineFlag("runEditorTests");
    store.automated = HasCommandLineFlag("automated");

    if (HasCommandLineFlag("stackTraceLogType"))
    {
        EngineString value = GetCommandLineOptionValue("stackTraceLogType");
        // Case-sensitive on purpose: only the exact names are accepted.
        static const struct { const char* name; StackTraceLogType type; } kStackTraceNames[] = {
            { "None", kStackTraceLogNone },
            { "ScriptOnly", kStackTraceLogScriptOnly },
            { "Full", kStackTraceLogFull },
        };
        for (const auto& candidate : kStackTraceNames)
        {
            if (strcmp(value.c_str(), candidate.name) == 0)
            {
                SetStackTraceLogTypeForAll(candidate.type);
                break;
            }
        }
    }
}

dynamic_array<EngineString> GetCommandLineOptionValues(const EngineString& name)
{
    const CommandLineStore& store = s_CommandLineStore;
    dynamic_array<EngineString> values(kMemDynamicArray);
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
    for (++index; index < store.argc; ++index)
    {
        const char* argument = store.argv[index];
        if (argument == nullptr || argument[0] == 0 || IsCommandLineSwitch(argument))
            break;
        values.push_back(EngineString(argument, kMemString));
    }
    return values;
}
