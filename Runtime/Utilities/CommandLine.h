// Queries over the process's command line: switches ("-" plus a name, whole arguments, ASCII case
// ignored), their values, the stored arguments and the start-up flags.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

class EngineString;

// The process's own argument count and array and the three start-up flags, filled once by
// SetupCommandLine (Runtime/Settings/CommandLineStore.h).
struct CommandLineStore
{
    int argc;
    const char* const* argv;
    bool batchmode;
    bool runningTests;
    bool automated;
};

// The store itself (read by the command-line queries).
CommandLineStore& GetCommandLineStore();

// The arguments that follow the first "-" plus name, up to an empty argument or a switch.
dynamic_array<EngineString> GetCommandLineOptionValues(const EngineString& name);
// An argument that starts with '-' followed by something other than a digit (so negative numbers
// and a lone "-" are values).
bool IsCommandLineSwitch(const char* argument);
// The argument text when argv[index] is a value (non-empty and not a switch), else null.
const char* GetCommandLineValueArgument(int index, const char* const* argv);

bool HasCommandLineFlag(const EngineString& name);
bool HasCommandLineFlag(const char* name);
// The first value after the switch, or the empty text (label String) when there is none.
EngineString GetCommandLineOptionValue(const EngineString& name);
EngineString GetCommandLineOptionValue(const char* name);

int GetArgc();
const char* const* GetArgv();

bool IsBatchmode();
bool IsRunningTests();
bool IsAutomated();
// True when none of batch mode, automated runs and test runs applies.
bool IsHumanControllingUs();
void SetBatchmodeFlag(bool batchmode);
